// The secret registry: every registered value is masked in every log, however a line spells it; the
// registry stays within its cap, forgetting the value registered least recently; a value too short is
// refused with one warning; threads that register and log at once never write a value in clear.

#include "engine/core/Secrets.h"

#include "engine/core/Log.h"
#include "tests/support/FullDisk.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{

const char kToken[] = "5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c";
const char kSlashed[] = "tok/en+abc=xyz";
// A password with what forms, XML, JSON and addresses escape, and one that looks escaped itself.
const char kPassword[] = "pa ss&wo<rd\\x1";
const char kLooksEscaped[] = "50%41bcdefgh";

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string TokenNumber(unsigned n)
{
    char text[40];
    std::snprintf(text, sizeof(text), "%08x-7b4d-4e8a-9f0c-%012x", n * 2654435761u, n);
    return text;
}

class SecretsTest : public ::testing::Test
{
protected:
    void SetUp() override { gSecrets.Clear(); }
    void TearDown() override { gSecrets.Clear(); }

    // The text as a log without a filter of its own writes it; a '|' in it ends a piece there (a value two
    // pieces share).
    std::string Written(const std::string& text)
    {
        Zek::CLog log;
        const std::string path = mScratch.File("plain.log");
        log.Open(path.c_str());
        size_t from = 0;
        for (size_t bar = text.find('|'); bar != std::string::npos; from = bar + 1, bar = text.find('|', from))
            log.Write(text.substr(from, bar - from).c_str());
        log.Write(text.substr(from).c_str());
        log.Open("/dev/null");
        return ReadWholeFile(path);
    }

    ScratchDir mScratch{"zel_secrets_"};
};

}  // namespace

// Every spelling a log line may give a registered value, in a log that has no filter: the value goes, what
// stands around it stays.
TEST_F(SecretsTest, ARegisteredValueIsMaskedInEverySpelling)
{
    ASSERT_TRUE(gSecrets.Register(kToken));
    ASSERT_TRUE(gSecrets.Register(kSlashed));
    ASSERT_TRUE(gSecrets.Register(kPassword));
    ASSERT_TRUE(gSecrets.Register(kLooksEscaped));
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"id 5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c.", "id ****."},
        {"{\"identifier\": \"5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c\"}", "{\"identifier\": \"****\"}"},
        // Letters in the other case, escaped (once, twice, as a surrogate-free \u of any digit case) or
        // percent-encoded, one character or all of them.
        {"5E0C2A71-3B9D-4F6E-8A1C-0D2E4F6A8B9C", "****"},
        {"x\\u0035e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9\\u0063x", "x****x"},
        {"\"\\\\u0035e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c\"", "\"****\""},
        {"q=%35%65%30%63%32%61%37%31%2D3b9d-4f6e-8a1c-0d2e4f6a8b9c&r=1", "q=****&r=1"},
        {"tok\\/en\\u002Babc\\u003dxyz", "****"},
        {"tok\\\\\\/en+abc=xyz", "****"},
        {"a=tok%2Fen%2babc%3Dxyz&", "a=****&"},
        // A JSON text in an address: escaped, then percent-encoded.
        {"state=%7B%22k%22%3A%22tok%5C%2Fen%5Cu002Babc%3Dxyz%22%7D", "state=%7B%22k%22%3A%22****%22%7D"},
        {"q=%5C%5Cu0035e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c&", "q=****&"},
        {"Authorization: Bearer tok/en+abc=xyz\r\n", "Authorization: Bearer ****\r\n"},
        // Escaped as XML and HTML write text: named and numeric references, escaped again.
        {"&#x35;e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c", "****"},
        {"<i v=\"&#53;e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c\">", "<i v=\"****\">"},
        {"&amp;#X35;e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c", "****"},
        {"<ply pw=\"pa ss&amp;wo&LT;rd\\x1\"/>", "<ply pw=\"****\"/>"},
        // Percent-encoded twice or more (an address inside an address), a blank as a form writes it.
        {"next=%2Fa%3Fk%3Dtok%252Fen%252Babc%253Dxyz%26", "next=%2Fa%3Fk%3D****%26"},
        {"q=%2535e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c", "q=****"},
        {"pw=pa+ss%26wo%3Crd%5Cx1&n=1", "pw=****&n=1"},
        // A backslash of the value escaped by JSON, once or twice.
        {"{\"pw\":\"pa ss&wo<rd\\\\x1\"}", "{\"pw\":\"****\"}"},
        {"\"{\\\"pw\\\":\\\"pa ss\\u0026wo<rd\\\\\\\\x1\\\"}\"", "\"{\\\"pw\\\":\\\"****\\\"}\""},
        // A value that looks escaped, as it is and escaped; a value right after what an escape would take
        // for its own ("%5e", "\u005e").
        {"rate 50%41bcdefgh.", "rate ****."},
        {"q=50%2541bcdefgh&", "q=****&"},
        {"50%5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c", "50%****"},
        {"\\u005e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c", "\\u00****"},
        // Inside a longer run of hex digits.
        {"005e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c0d2e", "00****0d2e"},
        // Split between two pieces of a log, or three: both sides go.
        {"id 5e0c2a71-3b9d-|4f6e-8a1c-0d2e4f6a8b9c.\n", "id ********.\n"},
        {"id 5e0|c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c.\n", "id 5e0****.\n"},
        {"id 5e0c2a71|-3b9d-4f6e|-8a1c-0d2e4f6a8b9c.\n", "id ************.\n"},
        {"k=tok%2F|en%2Babc%3Dxyz&\n", "k=********&\n"},
        {"id 5e0c2a71-3b9d-|hello 5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c", "id ****hello ****"},
        // Twice in one line, and back to back.
        {"5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c,tok/en+abc=xyz", "****,****"},
        // Cut by the line's end: in the value, inside an escape of it; a beginning of fewer than four bytes
        // could be anything and stays.
        {"cut 5e0c2a71-3b9d", "cut ****"},
        {"cut 5e0c2a71-3b9d\\u00", "cut ****"},
        {"cut 5e0c2a71-3b9d%2", "cut ****"},
        {"cut 5e0c2a71-3b9d%25", "cut ****"},
        {"cut 5e0c2a71-3b9d&#x3", "cut ****"},
        {"cut 5e0c2a71-3b9d&am", "cut ****"},
        {"cut 5e0", "cut 5e0"},
        // Near misses stay.
        {"5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9d", "5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9d"},
        {"tok/en-abc=xyz", "tok/en-abc=xyz"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Written(c.in), c.out) << c.in;
}

// A value something holds is never forgotten, however many others come; the values nothing holds make room,
// the least recently used first; when the values held leave no room (in number or in bytes, or without the
// room a hold must leave), a new value is refused, the hold keeps what it held, and the engine log says so
// once until a value is taken again. Values too short are refused (one warning a run), values too long are
// held as pieces, and a value held that pieces cannot cover whole is refused.
TEST_F(SecretsTest, ValuesInUseAreNeverForgotten)
{
    LogCapture engine;
    engine.Start();
    const size_t cap = Zek::CSecretRegistry::kMaxValues;
    const size_t room = Zek::CSecretRegistry::kRoomForTheGame;

    // Held values, then a flood of values nothing holds, many times the cap.
    Zek::CSecretHold identifier, round;
    ASSERT_TRUE(identifier.Set(kToken));
    std::vector<std::string> players;
    for (unsigned n = 0; n < 64; ++n)
        players.push_back(TokenNumber(100 + n));
    ASSERT_TRUE(round.Set(players, room));
    for (unsigned n = 0; n < 2 * cap; ++n)
        ASSERT_TRUE(gSecrets.Register(TokenNumber(1000 + n).c_str())) << n;
    EXPECT_EQ(gSecrets.Count(), cap);
    EXPECT_EQ(gSecrets.HeldCount(), 65u);
    EXPECT_EQ(Written(kToken), "****");
    EXPECT_EQ(Written(TokenNumber(100)), "****");
    EXPECT_EQ(Written(TokenNumber(163)), "****");
    EXPECT_EQ(Written(TokenNumber(1000 + 2 * unsigned(cap) - 1)), "****") << "the newest stays";
    EXPECT_EQ(Written(TokenNumber(1000)), TokenNumber(1000)) << "the least recently used goes";
    EXPECT_FALSE(engine.Has("refused")) << engine.Text();

    // A hold set to other values gives up the old ones, keeping what both name; a copy holds them too.
    Zek::CSecretHold copy = round;
    std::vector<std::string> next = {TokenNumber(100), TokenNumber(200)};
    ASSERT_TRUE(round.Set(next, room));
    EXPECT_EQ(gSecrets.HeldCount(), 66u) << "the copy holds the round's tokens";
    copy.Release();
    EXPECT_EQ(gSecrets.HeldCount(), 3u);
    for (unsigned n = 0; n < cap; ++n)
        ASSERT_TRUE(gSecrets.Register(TokenNumber(5000 + n).c_str()));
    EXPECT_EQ(Written(TokenNumber(100)), "****");
    EXPECT_EQ(Written(TokenNumber(200)), "****");
    EXPECT_EQ(Written(TokenNumber(101)), TokenNumber(101)) << "given up, then made room";
    round.Release();
    identifier.Release();

    // Held values that fill the registry, in number or in bytes: a new value is refused (said once until one
    // is taken), the values held stay, and a refused hold keeps what it held.
    const struct
    {
        const char* name;
        size_t length;  // of each value
        size_t fill;    // values held
    } fills[] = {
        {"in number", 36, cap},
        {"in bytes", Zek::CSecretRegistry::kMaxLength,
         Zek::CSecretRegistry::kMaxBytes / Zek::CSecretRegistry::kMaxLength},
    };
    for (const auto& f : fills)
    {
        SCOPED_TRACE(f.name);
        gSecrets.Clear();
        const size_t logged = engine.Text().size();
        const auto value = [&](unsigned n) { return (TokenNumber(n) + std::string(f.length, 'v')).substr(0, f.length); };
        std::vector<std::string> first, last;
        for (unsigned n = 0; n < f.fill; ++n)
            (n < f.fill / 2 ? first : last).push_back(value(n));
        Zek::CSecretHold a, b;
        ASSERT_TRUE(a.Set(first));
        ASSERT_TRUE(b.Set(last));
        EXPECT_EQ(gSecrets.HeldCount(), f.fill);
        Zek::CSecretHold more = b;
        EXPECT_FALSE(gSecrets.Register(value(9001).c_str()));
        EXPECT_FALSE(more.Set(value(9002).c_str()));
        EXPECT_FALSE(more.Set(std::vector<std::string>{value(0), value(9003)}));
        EXPECT_EQ(gSecrets.HeldCount(), f.fill) << "a refused hold keeps what it held";
        EXPECT_EQ(Written("<" + value(0) + ">" + last.back()), "<****>****");
        EXPECT_EQ(Written(value(9001)), value(9001));
        const std::string lines = engine.Text().substr(logged);
        EXPECT_EQ(Count(lines, "A secret is refused"), 1u) << lines;
        // Known values are taken whatever the room; a value given up makes room again.
        EXPECT_TRUE(more.Set(value(0).c_str()));
        last.pop_back();
        ASSERT_TRUE(b.Set(last));
        more.Release();
        EXPECT_TRUE(more.Set(value(9004).c_str()));
        EXPECT_EQ(Written(value(9004)), "****");
    }

    // A hold of values a page hands over leaves room for the game's own.
    gSecrets.Clear();
    std::vector<std::string> page;
    for (unsigned n = 0; n + room < cap; ++n)
        page.push_back(TokenNumber(n));
    Zek::CSecretHold pageHold, gameHold;
    EXPECT_FALSE(pageHold.Set(page + std::vector<std::string>{TokenNumber(7000)}, room));
    ASSERT_TRUE(pageHold.Set(page, room));
    EXPECT_FALSE(gameHold.Set(TokenNumber(7001).c_str(), room));
    EXPECT_TRUE(gameHold.Set(TokenNumber(7001).c_str()));
    gSecrets.Clear();

    EXPECT_FALSE(gSecrets.Register("1234567"));
    EXPECT_FALSE(gSecrets.Register("abcdefg"));
    EXPECT_FALSE(gSecrets.Register(""));
    EXPECT_FALSE(gSecrets.Register(nullptr));
    Zek::CSecretHold shortOnes;
    EXPECT_TRUE(shortOnes.Set(std::vector<std::string>{"1234567", ""})) << "nothing to hold is no refusal";
    EXPECT_EQ(gSecrets.Count(), 0u);
    EXPECT_EQ(Written("1234567 abcdefg"), "1234567 abcdefg");
    const std::string text = engine.Text();
    const size_t warning = text.find("too short");
    EXPECT_NE(warning, std::string::npos) << text;
    EXPECT_EQ(text.find("too short", warning + 1), std::string::npos) << "one warning a run";
    EXPECT_EQ(text.find("1234567"), std::string::npos) << "the warning does not show the value";

    // Values at the shortest and longest a piece may be, and longer ones, held as pieces: no byte of them
    // stays, up to the longest value taken whole; that a value is longer is said once.
    const size_t piece = Zek::CSecretRegistry::kMaxLength;
    const size_t whole = piece * Zek::CSecretRegistry::kMaxPieces;
    const std::string sizes[] = {"k1234567", std::string(piece, 'a'), std::string(piece, 'b') + "0123456789",
                                 std::string(piece + 1, 'c'), std::string(whole - 7, 'd') + "1234567"};
    for (const std::string& value : sizes)
    {
        ASSERT_TRUE(gSecrets.Register(value.c_str())) << value.size();
        EXPECT_EQ(Written("<" + value + ">"), "<****>") << value.size();
    }
    const std::string longest = std::string(whole, 'e') + "0123456789";
    ASSERT_TRUE(gSecrets.Register(longest.c_str()));
    EXPECT_EQ(Written("<" + longest + ">"), "<****0123456789>");
    EXPECT_TRUE(engine.Has("masked in its first 4096 bytes only")) << engine.Text();
    // One the program would keep is masked whole or refused: its end never stays in clear.
    Zek::CSecretHold kept;
    ASSERT_TRUE(kept.Set(sizes[4].c_str()));
    EXPECT_FALSE(kept.Set(std::vector<std::string>{kToken, std::string(whole + 1, 'f')}));
    EXPECT_TRUE(engine.Has("A secret of 4097 bytes is refused")) << engine.Text();
    EXPECT_EQ(Written(sizes[4]), "****") << "a refused hold keeps what it held";
}

// Threads log lines holding values while others register new ones (each registration builds the next
// matcher): every value registered before a line was written is masked in it, whole, and a thread that logs
// the values before they are registered leaves none of them in the file either. The values stay within the
// cap, so none is forgotten.
TEST_F(SecretsTest, ThreadsThatRegisterAndLogAtOnceWriteNoValue)
{
    const std::string path = mScratch.File("threads.log");
    Zek::CLog log;
    log.Open(path.c_str());
    const int kThreads = 4;
    const int kValues = int(Zek::CSecretRegistry::kMaxValues) / kThreads;
    const int kLines = 120;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                while (!go.load())
                    std::this_thread::yield();
                for (int i = 0; i < kLines; ++i)
                {
                    // The thread's values, each registered before its first line, while the other threads
                    // register theirs.
                    const std::string value = TokenNumber(unsigned(1000 * (t + 1) + i % kValues));
                    if (i < kValues)
                    {
                        ASSERT_TRUE(gSecrets.Register(value.c_str()));
                    }
                    log.Printf("thread %d line %d: %s and again \"%s\"\n", t, i, value.c_str(), value.c_str());
                }
            });
    // Every value, logged from the start, most of them before their registration.
    threads.emplace_back(
        [&]
        {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < kThreads * kValues; ++i)
                log.Printf("early %d: %s\n", i, TokenNumber(unsigned(1000 * (i / kValues + 1) + i % kValues)).c_str());
        });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    log.Open("/dev/null");
    const std::string text = ReadWholeFile(path);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLines; ++i)
        {
            const std::string value = TokenNumber(unsigned(1000 * (t + 1) + i % kValues));
            ASSERT_EQ(text.find(value.substr(0, 8)), std::string::npos) << value;
            const std::string line =
                "thread " + std::to_string(t) + " line " + std::to_string(i) + ": **** and again \"****\"\n";
            ASSERT_NE(text.find(line), std::string::npos) << line;
        }
    for (int i = 0; i < kThreads * kValues; ++i)
        ASSERT_NE(text.find("early " + std::to_string(i) + ": ****\n"), std::string::npos) << i;
    EXPECT_EQ(gSecrets.Count(), size_t(kThreads * kValues));
}

// A value the registry learns after a log took it (a page logs a round before it hands the round over) is
// masked in every open log by the logs' thread, from the file's first byte, in whatever spelling and pieces
// it stands there: a log opened afresh, a private one (which stays private), one kept across runs with what
// it held before, one that stopped at its size, and one whose masked copy a folder stands in the way of (the
// value is overwritten where it lies). The log goes on after it, and the next piece finishes a
// value cut at the file's end.
TEST_F(SecretsTest, AValueLearntLateIsMaskedInWhatTheLogsHold)
{
    enum Kind
    {
        kFresh,
        kPrivate,
        kKept,
        kStopped,
        kBlocked,  // a folder named as the masked copy stands in the way: the file is masked where it lies
    };
    const struct
    {
        Kind kind;
        const char* held;  // what the file held before the log opened it (a log kept across runs)
        std::vector<std::string> pieces;
        const char* masked;  // after the registration
        const char* next;    // a piece written after it
        const char* after;   // the file then
    } cases[] = {
        {kFresh, "", {"round 5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c\n", "again \"\\u0035E0C2A71-3b9d-4f6e-8a1c-0d2e4f6a8b9c\"\n"},
         "round ****\nagain \"****\"\n", "after 5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c\n",
         "round ****\nagain \"****\"\nafter ****\n"},
        {kPrivate, "", {"split 5e0c2a71-3b9d-", "4f6e-8a1c-0d2e4f6a8b9c.\n"}, "split ****.\n", "b\n", "split ****.\nb\n"},
        {kKept, "last run: 5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c\n", {"this run: %35e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c\n"},
         "last run: ****\nthis run: ****\n", "", "last run: ****\nthis run: ****\n"},
        {kStopped, "", {"stopped 5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c\n", std::string(Zek::CLog::kMaxFileSize, 'x')},
         "stopped ****\n", "not written\n", "stopped ****\n"},
        // Cut at the file's end: the next piece ends the value.
        {kFresh, "", {"cut 5e0c2a71-3b9d"}, "cut ****", "-4f6e-8a1c-0d2e4f6a8b9c\n", "cut ********\n"},
        // A folder in the masked copy's way: each value is overwritten where it stands, as long as it is.
        {kBlocked, "", {"round 5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c\n", "again \"5E0C2A71-3b9d-4f6e-8a1c-0d2e4f6a8b9c\"\n"},
         "round ************************************\nagain \"************************************\"\n",
         "after 5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c\n",
         "round ************************************\nagain \"************************************\"\nafter ****\n"},
    };
    for (const auto& c : cases)
    {
        gSecrets.Clear();
        const std::string path = mScratch.File("late.log");
        std::remove(path.c_str());
        if (c.held[0])
        {
            std::FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(file, nullptr);
            std::fputs(c.held, file);
            std::fclose(file);
        }
        std::filesystem::remove(path + ".masking");
        if (c.kind == kBlocked)
        {
            ASSERT_TRUE(std::filesystem::create_directory(path + ".masking"));
        }
        Zek::CLog log;
        if (c.kind == kFresh || c.kind == kStopped || c.kind == kBlocked)
            log.Open(path.c_str());
        else if (c.kind == kPrivate)
            log.OpenPrivate(path.c_str());
        else
            log.AppendPrivate(path.c_str());
        for (const std::string& piece : c.pieces)
            log.Write(piece.c_str());
        if (c.kind == kStopped)
        {
            ASSERT_TRUE(log.GetName().IsEmpty());
        }

        ASSERT_TRUE(gSecrets.Register(kToken));
        Zek::CLog::WaitForMasking();
        EXPECT_EQ(ReadWholeFile(path), c.masked) << c.masked;
        if (c.kind == kPrivate || c.kind == kKept)
        {
            EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
                << c.masked;
        }
        log.Write(c.next);
        EXPECT_EQ(ReadWholeFile(path), c.after) << c.masked;
        if (c.kind == kBlocked)
        {
            EXPECT_TRUE(std::filesystem::is_directory(path + ".masking")) << c.masked;
            std::filesystem::remove(path + ".masking");
        }
        log.Open("/dev/null");
    }
}

namespace
{
void TheLogsGoOnWhileAValueLearntLateIsMaskedIn(const std::string& path)
{
    Zek::CLog log;
    log.OpenPrivate(path.c_str());
    const std::string token = kToken;
    // Half a log's limit of lines, some of them with the value, before it is known.
    int lines = 0;
    const auto line = [&](int n)
    {
        if (n % 7 == 3)
        {
            log.Write(("line " + std::to_string(n) + " " + token.substr(0, 13)).c_str());
            log.Write((token.substr(13) + "\n").c_str());
        }
        else
            log.Write(("line " + std::to_string(n) + (n % 5 == 0 ? " " + token : std::string(" x")) + "\n").c_str());
    };
    while (lines < 12000)
        line(lines++);
    std::atomic<bool> masked{false};
    std::thread writer(
        [&]
        {
            // Until the masking has ended, within what the log may still take.
            for (int more = 0; (!masked.load() || more < 200) && lines < 30000; ++more)
                line(lines++);
        });
    ASSERT_TRUE(gSecrets.Register(kToken));
    Zek::CLog::WaitForMasking();
    masked = true;
    writer.join();
    log.Open("/dev/null");
    const std::string text = ReadWholeFile(path);
    EXPECT_EQ(text.find(token.substr(0, 8)), std::string::npos);
    size_t at = 0;
    for (int n = 0; n < lines; ++n)
    {
        // A value split between two pieces is one stretch when it was masked in the file, two when each piece
        // was masked as it went down.
        std::string expected = "line " + std::to_string(n) + (n % 7 == 3 || n % 5 == 0 ? " ****\n" : " x\n");
        if (n % 7 == 3 && text.compare(at, expected.size(), expected) != 0)
            expected = "line " + std::to_string(n) + " ********\n";
        ASSERT_EQ(text.compare(at, expected.size(), expected), 0) << n << ": " << text.substr(at, 80);
        at += expected.size();
    }
    EXPECT_EQ(at, text.size());

    // Closed before the logs' thread comes to it: masked as it closes.
    gSecrets.Clear();
    Zek::CLog closing;
    closing.Open(path.c_str());
    closing.Write(("closing " + token + "\n").c_str());
    ASSERT_TRUE(gSecrets.Register(kToken));
    closing.Open("/dev/null");
    EXPECT_EQ(ReadWholeFile(path), "closing ****\n");
}
}  // namespace

// The writers go on while a value learnt late is masked in what their logs hold: every line written before,
// during and after it is there once, in its order, with the value masked in it, a value split between two
// pieces of a writer too; and a log that closes before the logs' thread came to it is masked as it closes.
// Alike whether each writer writes its pieces or the logs' thread does (pieces still queued when the value is
// learnt are masked as they go down).
TEST_F(SecretsTest, TheLogsGoOnWhileAValueLearntLateIsMasked)
{
    struct Queued
    {
        explicit Queued(bool on) : on(on)
        {
            if (on)
                Zek::CLog::StartWriting();
        }
        ~Queued()
        {
            if (on)
                Zek::CLog::StopWriting();
        }
        bool on;
    };
    for (const bool queuedRun : {false, true})
    {
        SCOPED_TRACE(queuedRun ? "queued for the logs' thread" : "written by each writer");
        gSecrets.Clear();
        const Queued queued(queuedRun);
        TheLogsGoOnWhileAValueLearntLateIsMaskedIn(mScratch.File(queuedRun ? "busy_queued.log" : "busy.log"));
    }
}

// A value learnt while a log's pieces wait for the logs' thread, begun by the piece before and finished by the
// next, is masked in the file where it stands, whatever of its beginning went down masked already (cut off at
// its piece's end, as the end of another value, or by a masking of the file since): the value's bytes become
// stars and the text around them stays.
TEST_F(SecretsTest, AValueLearntBetweenTwoQueuedPiecesIsMaskedWhereItStands)
{
    struct Case
    {
        const char* known;    // registered before the pieces ("": none)
        const char* before;   // the piece that begins the value
        const char* settled;  // registered after it, the file masked with it ("": none)
        const char* learnt;   // registered while the logs' thread cannot take the pieces
        const char* after;    // the piece that finishes the value
        const char* masked;
    };
    const Case cases[] = {
        // The beginning went down masked, cut off at its piece's end.
        {kToken, "keep\nline 5e0c2a71-3b9d", "", kSlashed, "-4f6e-8a1c-0d2e4f6a8b9c\nnext\n",
         "keep\nline ********\nnext\n"},
        // Too short to be masked at its piece's end: it went down as it was.
        {kToken, "keep\nline 5e0", "", kSlashed, "c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c\nnext\n",
         "keep\nline ********\nnext\n"},
        // The value learnt begins with the end of a known one, masked whole before it.
        {kSlashed, "keep\nsent tok/en+abc=xyz", "", "abc=xyz-late-value", "-late-value\nnext\n",
         "keep\nsent ********\nnext\n"},
        // The beginning went down as it was, and the file's masking with the value cut it off since.
        {"", "keep\nline 5e0c2a71-3b9d", kToken, kSlashed, "-4f6e-8a1c-0d2e4f6a8b9c\nnext\n",
         "keep\nline ********\nnext\n"},
    };
    // The logs' thread is held writing to a pipe until its other end is read: the pieces queued meanwhile wait.
    const std::string pipe = mScratch.File("held.pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string path = mScratch.File("between.log");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.masked);
        gSecrets.Clear();
        if (c.known[0])
        {
            ASSERT_TRUE(gSecrets.Register(c.known));
        }
        Zek::CLog::WaitForMasking();
        const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        ASSERT_EQ(fcntl(reader, F_SETFL, 0), 0);
        Zek::CLog held;
        held.Open(pipe.c_str());
        ASSERT_FALSE(held.GetName().IsEmpty());
        Zek::CLog log;
        log.Open(path.c_str());

        Zek::CLog::StartWriting();
        log.Write(c.before);
        if (c.settled[0])
        {
            EXPECT_TRUE(gSecrets.Register(c.settled));
            Zek::CLog::WaitForMasking();
        }
        // More than the pipe takes.
        const std::string load(Zek::CLog::kMaxFileSize / 2, 'p');
        held.Write(load.c_str());
        EXPECT_TRUE(gSecrets.Register(c.learnt));
        log.Write(c.after);
        size_t drained = 0;
        char buffer[65536];
        for (ssize_t n; drained < load.size() && (n = read(reader, buffer, sizeof(buffer))) > 0;)
            drained += size_t(n);
        EXPECT_EQ(drained, load.size());
        Zek::CLog::WaitForMasking();
        Zek::CLog::StopWriting();

        EXPECT_EQ(ReadWholeFile(path), c.masked);
        held.Open("/dev/null");
        log.Open("/dev/null");
        close(reader);
    }
}

// A disc that cannot take the masked file leaves the log's file as it was, whole, with one line in the engine
// log; the log goes on, and the next value learnt once there is room masks what it holds.
TEST_F(SecretsTest, AFileTheDiscCannotTakeMaskedStaysWhole)
{
    LogPieces engine;
    const std::string path = mScratch.File("full.log");
    Zek::CLog log;
    log.Open(path.c_str());
    log.Write(("round " + std::string(kToken) + "\n").c_str());
    const std::string before = ReadWholeFile(path);
    {
        FileSizeLimit full(4);
        ASSERT_TRUE(full.IsSet());
        ASSERT_TRUE(gSecrets.Register(kToken));
        Zek::CLog::WaitForMasking();
        EXPECT_EQ(ReadWholeFile(path), before);
    }
    EXPECT_TRUE(engine.Has("Could not mask a secret learnt late in '" + path + "'")) << engine.Text();
    EXPECT_FALSE(std::filesystem::exists(path + ".masking"));
    log.Write("after\n");
    EXPECT_EQ(ReadWholeFile(path), before + "after\n");
    ASSERT_TRUE(gSecrets.Register(kSlashed));
    Zek::CLog::WaitForMasking();
    EXPECT_EQ(ReadWholeFile(path), "round ****\nafter\n");
    log.Open("/dev/null");
}

// A report's message box (which also goes to standard error) says what the log says: the value masked.
TEST_F(SecretsTest, AReportShowsNoRegisteredValue)
{
    ASSERT_TRUE(gSecrets.Register(kToken));
    const std::string path = mScratch.File("report.log");
    Zek::CLog log;
    log.Open(path.c_str());
    std::string shown;
    {
        OutputCapture box(stderr);
        log.Report(Zek::CLog::Report_Warning, "the page sent %s", kToken);
        shown = box.Text();
    }
    log.Open("/dev/null");
    EXPECT_EQ(ReadWholeFile(path), "- Warning -\t: the page sent ****\n");
    EXPECT_NE(shown.find("[Warning] the page sent ****"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("5e0c2a71"), std::string::npos) << shown;
}
