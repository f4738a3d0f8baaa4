// The secret registry: every registered value is masked in every log, however a line spells it; the
// registry stays within its cap, forgetting the value registered least recently; a value too short is
// refused with one warning; threads that register and log at once never write a value in clear.

#include "engine/core/Secrets.h"

#include "engine/core/Log.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{

const char kToken[] = "5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c";
const char kSlashed[] = "tok/en+abc=xyz";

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

    // The piece as a log without a filter of its own writes it.
    std::string Written(const std::string& piece)
    {
        Zek::CLog log;
        const std::string path = mScratch.File("plain.log");
        log.Open(path.c_str());
        log.Write(piece.c_str());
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
        // Twice in one line, and back to back.
        {"5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c,tok/en+abc=xyz", "****,****"},
        // Cut by the line's end: in the value, inside an escape of it; a beginning of fewer than four bytes
        // could be anything and stays.
        {"cut 5e0c2a71-3b9d", "cut ****"},
        {"cut 5e0c2a71-3b9d\\u00", "cut ****"},
        {"cut 5e0c2a71-3b9d%2", "cut ****"},
        {"cut 5e0", "cut 5e0"},
        // Near misses stay.
        {"5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9d", "5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9d"},
        {"tok/en abc=xyz", "tok/en abc=xyz"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Written(c.in), c.out) << c.in;
}

// At the cap the value registered least recently goes; registering a known value makes it the newest.
// Values too short are refused (one warning a run), values too long are cut to the cap's length.
TEST_F(SecretsTest, TheRegistryKeepsItsCap)
{
    LogCapture engine;
    engine.Start();
    const size_t cap = Zek::CSecretRegistry::kMaxValues;
    for (unsigned n = 0; n < cap; ++n)
        ASSERT_TRUE(gSecrets.Register(TokenNumber(n).c_str()));
    EXPECT_EQ(gSecrets.Count(), cap);
    ASSERT_TRUE(gSecrets.Register(TokenNumber(0).c_str()));  // known: the newest now, nothing added
    EXPECT_EQ(gSecrets.Count(), cap);
    ASSERT_TRUE(gSecrets.Register(TokenNumber(cap).c_str()));
    EXPECT_EQ(gSecrets.Count(), cap);
    EXPECT_EQ(Written(TokenNumber(0)), "****");
    EXPECT_EQ(Written(TokenNumber(1)), TokenNumber(1)) << "the least recent one is forgotten";
    EXPECT_EQ(Written(TokenNumber(cap)), "****");
    EXPECT_TRUE(engine.Has("no longer masked")) << engine.Text();

    gSecrets.Clear();
    EXPECT_FALSE(gSecrets.Register("1234567"));
    EXPECT_FALSE(gSecrets.Register("abcdefg"));
    EXPECT_FALSE(gSecrets.Register(""));
    EXPECT_FALSE(gSecrets.Register(nullptr));
    EXPECT_EQ(gSecrets.Count(), 0u);
    EXPECT_EQ(Written("1234567 abcdefg"), "1234567 abcdefg");
    const std::string text = engine.Text();
    const size_t warning = text.find("too short");
    EXPECT_NE(warning, std::string::npos) << text;
    EXPECT_EQ(text.find("too short", warning + 1), std::string::npos) << "one warning a run";
    EXPECT_EQ(text.find("1234567"), std::string::npos) << "the warning does not show the value";

    // A round of more players than the cap, registered at once: the last ones are kept.
    std::vector<std::string> round;
    for (unsigned n = 0; n < cap + 10; ++n)
        round.push_back(TokenNumber(500 + n));
    round.push_back("short");
    EXPECT_EQ(gSecrets.RegisterAll(round), cap + 10);
    EXPECT_EQ(gSecrets.Count(), cap);
    EXPECT_EQ(Written(TokenNumber(500 + 9)), TokenNumber(500 + 9));
    EXPECT_EQ(Written(TokenNumber(500 + 10)), "****");
    EXPECT_EQ(Written(TokenNumber(500 + unsigned(cap) + 9)), "****");
    gSecrets.Clear();

    const std::string longValue = std::string(Zek::CSecretRegistry::kMaxLength, 'k') + "0123456789";
    ASSERT_TRUE(gSecrets.Register(longValue.c_str()));
    EXPECT_EQ(Written("<" + longValue + ">"), "<****0123456789>");
}

// Threads log lines holding values while others register new ones (each registration builds the next
// matcher): every value registered before a line was written is masked in it, whole. The values stay
// within the cap, so none is forgotten.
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
    EXPECT_EQ(gSecrets.Count(), size_t(kThreads * kValues));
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
