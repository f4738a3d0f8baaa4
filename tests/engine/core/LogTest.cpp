#include "engine/core/Log.h"

#include "engine/core/CourseNames.h"
#include "tests/support/FullDisk.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using Zek::CLog;

namespace
{

class LogTest : public ::testing::Test
{
protected:
    ScratchDir mScratch{"zel_log_"};
    std::filesystem::path dir = mScratch.Path();
    std::filesystem::path path = dir / "test.log";
};

}  // namespace

TEST_F(LogTest, PrefixesAndLineEnds)
{
    struct Case
    {
        const char* text;
        int flags;
        const char* expected;
    };
    const Case cases[] = {
        {"plain", 0, "plain"},
        {"line", 0x10, "line\n"},
        {"careful", 0x12, "- Warning -\t: careful\n"},
        {"broken", 0x14, "**** ERROR **** : broken\n"},
        {"both", 0x16, "**** ERROR **** : both\n"},
        {"", 0x14, "**** ERROR **** : \n"},
        {nullptr, 0x02, "- Warning -\t: "},
        {"", 0, ""},
        {nullptr, 0, ""},
    };
    for (const Case& c : cases)
    {
        CLog log;
        log.Open(path.c_str());
        log.Write(c.text, c.flags);
        EXPECT_EQ(ReadWholeFile(path), c.expected) << "flags " << c.flags;
    }
}

TEST_F(LogTest, IndentsAtLineStartOnly)
{
    CLog log;
    log.Open(path.c_str());
    EXPECT_EQ(log.Indent(), 1);
    EXPECT_EQ(log.Indent(), 2);
    log.WriteLine("abc");
    log.WriteLine("def");
    log.Write("x");
    log.Write("y");
    log.Write("", 0);  // nothing written, still in the middle of the line
    log.WriteLine("z");
    EXPECT_EQ(log.Unindent(), 1);
    log.Warning("w%d", 1);
    log.Unindent();
    log.Error("e");
    EXPECT_EQ(log.Unindent(), 255);  // 8-bit wrap-around
    log.Indent();
    log.Printf("%s-%d\n", "p", 2);
    EXPECT_EQ(ReadWholeFile(path), "      abc\n"
                                   "      def\n"
                                   "      xyz\n"
                                   "   - Warning -\t: w1\n"
                                   "**** ERROR **** : e\n"
                                   "p-2\n");
}

TEST_F(LogTest, StopsBeforeTheSizeLimit)
{
    const std::string bulk(1048570, 'a');
    // The stop is told once, in the engine log: what is left out of a shot file is never left out without a word.
    LogPieces engine;
    const std::string told = "'" + path.string() + "' has reached its size limit of 1048576 bytes";
    {
        CLog log;
        log.Open(path.c_str());
        log.Write(bulk.c_str());
        log.Write("123456");  // exactly 1,048,576 bytes
        EXPECT_EQ(std::filesystem::file_size(path), 1048576u);
        EXPECT_FALSE(engine.Has(told)) << engine.Text();
        log.Write("7");  // would cross: the log stops
        log.Write("8");
        EXPECT_TRUE(log.GetName().IsEmpty());
        EXPECT_EQ(std::filesystem::file_size(path), 1048576u);
        EXPECT_TRUE(engine.Has(told)) << engine.Text();
        EXPECT_EQ(engine.Text().find(told), engine.Text().rfind(told)) << "told once";
    }
    {
        CLog log;
        log.Open(path.c_str());
        log.Write(bulk.c_str());
        log.Write("1234567");  // would cross by one byte: not written at all
        log.Write("1");        // everything after is dropped
        EXPECT_EQ(std::filesystem::file_size(path), 1048570u);

        // Reopening starts over.
        auto other = dir / "other.log";
        log.Open(other.c_str());
        log.WriteLine("again");
        EXPECT_EQ(ReadWholeFile(other), "again\n");
    }
}

TEST_F(LogTest, OpenCreatesFoldersAndRefusesEmptyNames)
{
    auto nested = dir / "a" / "b" / "nested.log";
    CLog log;
    log.Open(nested.c_str());
    log.WriteLine("hello");
    EXPECT_EQ(ReadWholeFile(nested), "hello\n");

    // gLog reports the empty name; the log keeps its file.
    LogCapture global;
    global.Start();
    log.Open("");
    log.Open(nullptr);
    log.WriteLine("still open");
    EXPECT_EQ(ReadWholeFile(nested), "hello\nstill open\n");
    EXPECT_EQ(global.Text(), "- Warning -\t: Illegal (empty) filename\n- Warning -\t: Illegal (empty) filename\n");

    // A path that cannot be created leaves the log closed.
    log.Open(dir.c_str());
    EXPECT_TRUE(log.GetName().IsEmpty());
    log.WriteLine("dropped");
    EXPECT_EQ(ReadWholeFile(nested), "hello\nstill open\n");
}

TEST_F(LogTest, FormattedTextIsCut)
{
    const std::string longText(3000, 'q');
    CLog log;
    log.Open(path.c_str());
    log.Warning("%s", longText.c_str());
    EXPECT_EQ(ReadWholeFile(path), "- Warning -\t: " + std::string(1023, 'q') + "\n");

    log.Open(path.c_str());
    log.Error("%s", longText.c_str());
    EXPECT_EQ(ReadWholeFile(path), "**** ERROR **** : " + std::string(1023, 'q') + "\n");

    const std::string huge(20000, 'r');
    log.Open(path.c_str());
    log.Printf("%s", huge.c_str());
    EXPECT_EQ(ReadWholeFile(path), std::string(12287, 'r'));
}

TEST_F(LogTest, ReportFlags)
{
    struct Case
    {
        int flags;
        int result;
        const char* expected;
    };
    const Case cases[] = {
        {0x02, 1, "- Warning -\t: msg 5\n"},
        {0x04, 1, "**** ERROR **** : msg 5\n"},
        {0x06, 1, "- Warning -\t: msg 5\n"},  // the warning flag is tested first
        {0x08, 1, "msg 5\n"},
        {0x10, 0, ""},
        {0x00, 0, ""},
    };
    for (const Case& c : cases)
    {
        CLog log;
        log.Open(path.c_str());
        EXPECT_EQ(log.Report(c.flags, "msg %d", 5), c.result) << "flags " << c.flags;
        EXPECT_EQ(ReadWholeFile(path), c.expected) << "flags " << c.flags;
    }
}

TEST_F(LogTest, ThreadsNeverInterleaveWithinALine)
{
    constexpr int kLines = 3000;
    CLog log;
    log.Open(path.c_str());
    auto writer = [&log](char fill)
    {
        std::string line(100, fill);  // 3 threads x 3000 lines stay below the size limit
        for (int i = 0; i < kLines; ++i)
        {
            if (i % 2)
                log.WriteLine(line.c_str());
            else
                log.Printf("%s\n", line.c_str());
        }
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    writer('c');
    a.join();
    b.join();

    std::istringstream in(ReadWholeFile(path));
    std::string line;
    int counts[3] = {};
    while (std::getline(in, line))
    {
        ASSERT_EQ(line.size(), 100u);
        ASSERT_EQ(line.find_first_not_of(line[0]), std::string::npos) << "mixed line";
        ASSERT_TRUE(line[0] >= 'a' && line[0] <= 'c');
        ++counts[line[0] - 'a'];
    }
    EXPECT_EQ(counts[0], kLines);
    EXPECT_EQ(counts[1], kLines);
    EXPECT_EQ(counts[2], kLines);
}

TEST_F(LogTest, APrivateLogIsTheOwnersAloneAndAFilterSeesEveryPiece)
{
    // Made new, and an existing file whose rights were wider: both end readable by the owner alone.
    const auto existing = dir / "wide.log";
    WriteWholeFile(existing.string(), "old");
    std::filesystem::permissions(existing, std::filesystem::perms(0644));
    for (const auto& file : {path, existing})
    {
        CLog log;
        log.OpenPrivate(file.c_str());
        log.SetFilter(
            [](Zek::CStrL& piece)
            {
                std::string text(piece.GetBuffer());
                for (size_t at = text.find("secret"); at != std::string::npos; at = text.find("secret"))
                    text.replace(at, 6, "******");
                piece.Assign(text.c_str(), int(text.size()));
            });
        log.Printf("a secret %d\n", 1);
        log.Warning("another secret");
        EXPECT_EQ(ReadWholeFile(file.string()), "a ****** 1\n- Warning -\t: another ******\n") << file;
        EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << file;
    }
    // A device is opened as it is (its rights untouched): a log sent to "/dev/null" stays quiet.
    CLog quiet;
    quiet.OpenPrivate("/dev/null");
    EXPECT_TRUE(quiet.GetName().IsEmpty());
}

// On a full disc a piece goes in whole or not at all: what part of it the disc took is cut off again, so the
// lines already there stay whole and no half line is left; one warning (in the engine log) says so however
// many pieces are left out, and once there is room the lines go on from the last whole one.
TEST_F(LogTest, APieceTheDiscCannotTakeWholeIsLeftOut)
{
    LogPieces engine;
    CLog log;
    log.Open(path.c_str());
    log.WriteLine("id,club,speed");
    log.WriteLine("1,Driver,70.00");
    const std::string before = ReadWholeFile(path);
    {
        FileSizeLimit full(before.size() + 10);  // room for ten more bytes
        ASSERT_TRUE(full.IsSet());
        log.WriteLine("2,Iron 7,45.00 and more than ten bytes");
        EXPECT_EQ(ReadWholeFile(path), before);
        log.WriteLine("3,Wedge,30.00, also too long");
        EXPECT_EQ(ReadWholeFile(path), before);
    }
    const std::string warning = "Could not write to '" + path.string() + "': File too large";
    EXPECT_TRUE(engine.Has(warning)) << engine.Text();
    EXPECT_EQ(engine.Text().find(warning), engine.Text().rfind(warning)) << "said once";

    log.WriteLine("4,Putter,2.00");
    EXPECT_EQ(ReadWholeFile(path), before + "4,Putter,2.00\n");
}

// A log kept across runs: what the file holds stays and the pieces follow it, the size limit counting it; a
// file that holds the start-over size or more is started over. The file is the owner's alone.
TEST_F(LogTest, ALogKeptAcrossRunsStaysWithinTheLimit)
{
    const int64_t limit = CLog::kMaxFileSize;
    const std::string nearLimit(size_t(limit) - 2, 'o');
    const struct
    {
        const char* name;
        std::string held;  // what the file holds before the run; "-" for no file
        int64_t startOverAt;
        std::string expected;  // after "abc\n" and "x"
    } cases[] = {
        {"no file yet", "-", limit / 2, "abc\nx"},
        {"a small file", "old\n", limit / 2, "old\nabc\nx"},
        {"one byte short of starting over", std::string(99, 'o'), 100, std::string(99, 'o') + "abc\nx"},
        {"at the start-over size", std::string(100, 'o'), 100, "abc\nx"},
        {"over it", std::string(150, 'o'), 100, "abc\nx"},
        // "abc\n" would cross the limit: the log stops, and "x" is dropped too.
        {"the limit counts what was held", nearLimit, limit + 1, nearLimit},
    };
    for (const auto& c : cases)
    {
        std::filesystem::remove(path);
        if (c.held != "-")
            WriteWholeFile(path.string(), c.held);
        CLog log;
        log.AppendPrivate(path.c_str(), c.startOverAt);
        log.Write("abc\n");
        log.Write("x");
        EXPECT_EQ(ReadWholeFile(path), c.expected) << c.name;
        EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << c.name;
    }
}

// A warning that comes again and again is told once, with its count: the same text at once, other texts of one
// format after sixteen of them; plain lines are never counted; the counts are told when the log stops
// collapsing, and from then on every line is written again.
TEST_F(LogTest, RepeatedWarningsAreToldOnceWithTheirCount)
{
    struct Case
    {
        const char* name;
        std::function<void(CLog&)> write;
        std::vector<std::string> lines;  // the file's lines, in order
    };
    const Case cases[] = {
        {"one text ten thousand times",
         [](CLog& log)
         {
             for (int i = 0; i < 10000; ++i)
                 log.Warning("Could not find entity template for '%s'", "ghost");
         },
         {"- Warning -\t: Could not find entity template for 'ghost'",
          "- Warning -\t: Could not find entity template for 'ghost' (repeated 9999 more times)"}},
        {"a hundred texts of one format",
         [](CLog& log)
         {
             for (int i = 0; i < 100; ++i)
                 log.Error("Record %d is broken", i);
         },
         [] {
             std::vector<std::string> lines;
             for (int i = 0; i < CLog::kFormatLinesTold; ++i)
                 lines.push_back("**** ERROR **** : Record " + std::to_string(i) + " is broken");
             lines.push_back("**** ERROR **** : 84 more like: Record %d is broken");
             return lines;
         }()},
        {"two warnings in turns, and plain lines between",
         [](CLog& log)
         {
             for (int i = 0; i < 3; ++i)
             {
                 log.Warning("Zone <%d, %d> has no trees", 1, 2);
                 log.Printf("Loading\n");
                 log.Warning("Missing objectset2.xml");
             }
         },
         {"- Warning -\t: Zone <1, 2> has no trees", "Loading", "- Warning -\t: Missing objectset2.xml", "Loading",
          "Loading", "- Warning -\t: Zone <1, 2> has no trees (repeated 2 more times)",
          "- Warning -\t: Missing objectset2.xml (repeated 2 more times)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CLog log;
        log.Open(path.c_str());
        log.CollapseRepeats(true);
        c.write(log);
        log.CollapseRepeats(false);
        // Collapsing no more: each line is written.
        log.Warning("After");
        log.Warning("After");
        std::vector<std::string> expected = c.lines;
        expected.insert(expected.end(), {"- Warning -\t: After", "- Warning -\t: After"});
        std::vector<std::string> lines;
        std::istringstream text(ReadWholeFile(path));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        EXPECT_EQ(lines, expected);
    }
}

// The counts belong to the file they were counted for: opening another tells them into the first.
TEST_F(LogTest, OpeningAnotherFileTellsTheCountsFirst)
{
    CLog log;
    log.Open(path.c_str());
    log.CollapseRepeats(true);
    for (int i = 0; i < 5; ++i)
        log.Warning("Again");
    const std::filesystem::path second = dir / "second.log";
    log.Open(second.c_str());
    log.Warning("Again");
    EXPECT_EQ(ReadWholeFile(path), "- Warning -\t: Again\n- Warning -\t: Again (repeated 4 more times)\n");
    EXPECT_EQ(ReadWholeFile(second), "- Warning -\t: Again\n");
}

namespace
{
// The pieces go to the logs' thread from here to the end of the scope, and are on the disc after it.
class QueuedWriting
{
public:
    QueuedWriting() { CLog::StartWriting(); }
    ~QueuedWriting() { CLog::StopWriting(); }
    QueuedWriting(const QueuedWriting&) = delete;
    QueuedWriting& operator=(const QueuedWriting&) = delete;
};
}  // namespace

// While the logs' thread writes, no writer waits for the disc: with the thread held at a log whose pipe is full,
// three threads write to another log and every write returns, nothing of it on the disc yet. Once the pipe is
// read, every line goes down whole, each writer's in its order.
TEST_F(LogTest, QueuedPiecesLeaveNoWriterWaitingAndKeepTheirOrder)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    CLog stuck;
    stuck.Open(("/proc/self/fd/" + std::to_string(pipeEnds[1])).c_str());
    ASSERT_FALSE(stuck.GetName().IsEmpty());
    // The pipe is filled up to its last byte: the next write waits for a reader.
    ASSERT_EQ(fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK), 0);
    const std::string fill(4096, 'p');
    while (write(pipeEnds[1], fill.data(), fill.size()) > 0 || write(pipeEnds[1], fill.data(), 1) > 0)
    {
    }
    CLog log;
    log.Open(path.c_str());
    constexpr int kLines = 300;
    std::thread reader;
    {
        QueuedWriting queued;
        stuck.WriteLine("held");
        const auto writer = [&log](char who)
        {
            for (int i = 0; i < kLines; ++i)
                log.Printf("%c %04d\n", who, i);
        };
        std::thread a(writer, 'a');
        std::thread b(writer, 'b');
        writer('c');
        a.join();
        b.join();
        EXPECT_EQ(ReadWholeFile(path), "") << "the logs' thread is held at the pipe";
        reader = std::thread(
            [&]
            {
                char buffer[65536];
                while (read(pipeEnds[0], buffer, sizeof(buffer)) > 0)
                {
                }
            });
        // The end of the scope waits for every piece queued; the pipe closes after.
    }
    stuck.Open("/dev/null");
    close(pipeEnds[1]);
    // With every writing end closed the reader meets the pipe's end; its own end closes once it has.
    reader.join();
    std::istringstream in(ReadWholeFile(path));
    std::string line;
    int next[3] = {};
    while (std::getline(in, line))
    {
        ASSERT_EQ(line.size(), 6u) << line;
        const int who = line[0] - 'a';
        ASSERT_TRUE(who >= 0 && who < 3) << line;
        EXPECT_EQ(std::stoi(line.substr(2)), next[who]++) << line;
    }
    EXPECT_EQ(next[0], kLines);
    EXPECT_EQ(next[1], kLines);
    EXPECT_EQ(next[2], kLines);
    close(pipeEnds[0]);
}

// Queued or written by each writer, a log's file ends the same: the size limit stops it at the same piece, a
// piece the disc cannot take whole is left out and told once, and the lines go on after.
TEST_F(LogTest, QueuedOrWrittenAtOnceTheFileIsTheSame)
{
    const std::string bulk(1048570, 'a');
    const struct
    {
        const char* name;
        std::function<void(CLog&)> write;
    } cases[] = {
        {"the size limit",
         [&](CLog& log)
         {
             log.Write(bulk.c_str());
             log.Write("1234567");  // would cross: not written, and the log stops
             log.Write("1");
         }},
        {"at the size limit",
         [&](CLog& log)
         {
             log.Write(bulk.c_str());
             log.Write("123456");
         }},
        {"a full disc",
         [&](CLog& log)
         {
             log.WriteLine("id,club,speed");
             {
                 FileSizeLimit full(20);
                 log.WriteLine("2,Iron 7,45.00 and more than ten bytes");
                 log.WriteLine("3,Wedge,30.00, also too long");
                 // Written before the limit goes.
                 CLog::WaitForMasking();
             }
             log.WriteLine("4,Putter,2.00");
         }},
    };
    for (const auto& c : cases)
    {
        std::string files[2];
        std::string told[2];
        for (int queuedRun = 0; queuedRun < 2; ++queuedRun)
        {
            LogPieces engine;
            std::filesystem::remove(path);
            CLog log;
            log.Open(path.c_str());
            {
                std::optional<QueuedWriting> queued;
                if (queuedRun)
                    queued.emplace();
                c.write(log);
            }
            files[queuedRun] = ReadWholeFile(path);
            told[queuedRun] = engine.Text();
        }
        EXPECT_EQ(files[0].size(), files[1].size()) << c.name;
        EXPECT_TRUE(files[0] == files[1]) << c.name;
        EXPECT_EQ(told[0], told[1]) << c.name;
    }
}

namespace
{
const char kPageFull[] =
    "- Warning -\t: The web page has filled the room this log keeps for what a page makes the game "
    "write; the rest is counted and told when the page closes";

std::string PageLeftOut(int64_t lines, int64_t bytes)
{
    return "- Warning -\t: The web page made the game write " + std::to_string(lines) + " more lines (" +
           std::to_string(bytes) + " bytes) than this log keeps room for; they were left out";
}

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// A line a page makes the game write, of a fixed length: "page <n> ..." padded to `length` with its line feed.
std::string PageLine(int page, size_t length)
{
    std::string line = "page " + std::to_string(page) + " called \"quitGame\" from a site that is not the game's: ";
    line.resize(length - 1, 'x');
    return line + "\n";
}

// What a case wrote: the game's own lines, and for each page the bytes of its lines and how many it wrote.
struct PageWrites
{
    std::vector<std::string> own;
    std::vector<std::pair<size_t, int64_t>> pages;  // (line length, lines) for page 1, 2, ...
    void Own(CLog& log, const std::string& line)
    {
        own.push_back(line);
        log.WriteLine(line.c_str());
    }
    // The page writes `lines` lines of `length` bytes (each one piece) in its scope.
    void Page(CLog& log, int64_t lines, size_t length)
    {
        if (pages.empty())
            pages.emplace_back(length, 0);
        const Zek::CPageLines forThePage;
        const std::string line = PageLine(int(pages.size()), length);
        for (int64_t i = 0; i < lines; ++i)
            log.Write(line.c_str());
        pages.back().second += lines;
    }
    void NextPage(size_t length)
    {
        CLog::EndPage();
        pages.emplace_back(length, 0);
    }
};
}  // namespace

// No line the game writes of its own is lost to lines a page made it write: a page's lines take at most its room
// of the file (kPageShare), the pages of a run together at most kPagesShare, save that every page keeps its first
// lines (kPageFirstRoom) past the run's share while the run's first rooms last (kPagesFirstShare), so that noisy
// pages never leave a later one without a word; the rest are left out, told once
// as the page fills its room and counted in one line as it closes; the log never stops for them. The neighbours:
// how many lines and how long, one page or many, the game's lines near the file's limit, another thread, and
// the pieces queued for the logs' thread.
TEST_F(LogTest, APageNeverCrowdsOutTheGamesOwnLines)
{
    const int64_t share = CLog::kPageShare;
    const struct Case
    {
        const char* name;
        std::function<void(CLog&, PageWrites&)> write;
        bool queued = false;
    } cases[] = {
        {"46,000 refused calls",
         [](CLog& log, PageWrites& w)
         {
             w.Own(log, "Open URL: https://game.example/lobby");
             w.Page(log, 46000, 100);
             w.Own(log, "The online page is closed: the game goes to MainMenu");
         }},
        {"46,000 refused calls, queued for the logs' thread",
         [](CLog& log, PageWrites& w)
         {
             w.Page(log, 46000, 100);
             w.Own(log, "The online page is closed: the game goes to MainMenu");
         },
         true},
        {"the game's lines between the page's",
         [](CLog& log, PageWrites& w)
         {
             for (int i = 0; i < 20; ++i)
             {
                 w.Page(log, 500, 120);
                 w.Own(log, "Stroke report /v1/rounds/7/pending-strokes/" + std::to_string(i) + " failed (kind 1)");
             }
         }},
        {"one page within its room",
         [share](CLog& log, PageWrites& w)
         {
             w.Page(log, share / 128, 128);
             w.Own(log, "after the page");
         }},
        {"one line more than its room",
         [share](CLog& log, PageWrites& w)
         {
             w.Page(log, share / 128 + 1, 128);
             w.Own(log, "after the page");
         }},
        {"pieces of 12 KB, the longest a Printf writes",
         [](CLog& log, PageWrites& w)
         {
             w.Page(log, 40, 12287);
             w.Own(log, "after the page");
         }},
        {"a piece longer than the page's whole room",
         [share](CLog& log, PageWrites& w)
         {
             w.Page(log, 2, size_t(share) + 1);
             w.Own(log, "after the page");
         }},
        {"six pages one after another, each past its room",
         [](CLog& log, PageWrites& w)
         {
             for (int page = 0; page < 6; ++page)
             {
                 if (page > 0)
                     w.NextPage(100);
                 w.Page(log, 1000, 100);
                 w.Own(log, "Close page " + std::to_string(page + 1));
             }
         }},
        {"forty pages one after another, each past its room: the later ones keep their first lines",
         [](CLog& log, PageWrites& w)
         {
             for (int page = 0; page < 40; ++page)
             {
                 if (page > 0)
                     w.NextPage(100);
                 w.Page(log, 1000, 100);
                 w.Own(log, "Close page " + std::to_string(page + 1));
             }
         }},
        {"the game's lines near the file's limit",
         [](CLog& log, PageWrites& w)
         {
             const std::string bulk(size_t(CLog::kMaxFileSize) - 1000, 'g');
             w.Own(log, bulk);
             // Room for it as it is, but not for what masking could make of it: left out, the log goes on.
             w.Page(log, 1, 300);
             w.Own(log, std::string(200, 'o'));
         }},
        {"a page's thread beside the game's",
         [](CLog& log, PageWrites& w)
         {
             w.pages.emplace_back(90, 20000);
             std::thread page(
                 [&log]
                 {
                     const Zek::CPageLines forThePage;
                     const std::string line = PageLine(1, 90);
                     for (int i = 0; i < 20000; ++i)
                         log.Write(line.c_str());
                 });
             for (int i = 0; i < 2000; ++i)
                 w.Own(log, "own line " + std::to_string(i));
             page.join();
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CLog::EndPage();  // a page of its own for each case
        std::filesystem::remove(path);
        PageWrites w;
        {
            CLog log;
            log.Open(path.c_str());
            {
                std::optional<QueuedWriting> queued;
                if (c.queued)
                    queued.emplace();
                c.write(log, w);
            }
            CLog::EndPage();
            EXPECT_FALSE(log.GetName().IsEmpty()) << "the log goes on";
            log.WriteLine("the last line");
        }
        w.own.push_back("the last line");
        const std::string text = ReadWholeFile(path);
        EXPECT_LE(int64_t(text.size()), CLog::kMaxFileSize);
        for (const std::string& own : w.own)
            EXPECT_EQ(Occurrences(text, own + "\n"), 1u) << own.substr(0, 80);
        int64_t pagesBytes = 0;
        int64_t firstRooms = 0;  // bytes the pages kept past the run's share
        std::map<std::string, size_t> summed;  // each page's line of what it left out: how many pages give it
        for (size_t page = 0; page < w.pages.size(); ++page)
        {
            const auto [length, lines] = w.pages[page];
            const std::string line = PageLine(int(page + 1), length);
            const int64_t kept = int64_t(Occurrences(text, line));
            const int64_t bytes = kept * int64_t(length);
            const int64_t pastShare = std::min(bytes, std::max<int64_t>(0, pagesBytes + bytes - CLog::kPagesShare));
            // Each page keeps its first lines while the run's first rooms last.
            const bool firstRoomLeft = firstRooms + CLog::kPageFirstRoom <= CLog::kPagesFirstShare;
            if (firstRoomLeft && std::string(c.name).find("limit") == std::string::npos)
            {
                EXPECT_GE(kept, std::min(lines, CLog::kPageFirstRoom / int64_t(length))) << "page " << page + 1;
            }
            firstRooms += pastShare;
            pagesBytes += bytes - pastShare;
            EXPECT_LE(bytes, share) << "page " << page + 1;
            const int64_t left = lines - kept;
            if (left == 0)
                continue;
            ++summed[PageLeftOut(left, left * int64_t(length))];
            // The page's room is used up before a line is left out, save what the file's limit keeps out.
            if (std::string(c.name).find("limit") == std::string::npos)
            {
                EXPECT_GT(bytes + int64_t(length),
                          std::min(share, CLog::kPagesShare - (pagesBytes - (bytes - pastShare))))
                    << "page " << page + 1;
            }
        }
        for (const auto& [line, pages] : summed)
            EXPECT_EQ(Occurrences(text, line), pages) << line;
        EXPECT_LE(pagesBytes, CLog::kPagesShare);
        EXPECT_LE(firstRooms, CLog::kPagesFirstShare);
        EXPECT_EQ(Occurrences(text, kPageFull), Occurrences(text, "more lines (")) << "told once for each page";
    }
}

// A page's count belongs to the file it was counted for: opening another tells it into the first, and the lines
// left out are counted as a reader counts lines (a piece of three lines counts three, an unfinished one one).
TEST_F(LogTest, OpeningAnotherFileTellsThePagesCountFirst)
{
    CLog::EndPage();
    CLog log;
    log.Open(path.c_str());
    {
        const Zek::CPageLines forThePage;
        const std::string block(size_t(CLog::kPageShare), 'b');
        log.Write(block.c_str());  // the page's whole room
        log.Write("src: JS \nmsg: hello \n################ \n");
        log.Write("unfinished");
    }
    const std::filesystem::path second = dir / "second.log";
    log.Open(second.c_str());
    const std::string told = ReadWholeFile(path);
    EXPECT_TRUE(told == std::string(size_t(CLog::kPageShare), 'b') + kPageFull + "\n" + PageLeftOut(4, 49) + "\n")
        << told.substr(size_t(CLog::kPageShare));
    CLog::EndPage();
    EXPECT_EQ(ReadWholeFile(second), "") << "nothing left to tell";
}

// While a course is loaded the engine log collapses only what the course's own work says again and again (its
// files, its zones, its pieces): every outcome of a stroke report, every refusal of a player's or a page's ask
// is a line of its own, on the game's thread or any other, however often it comes.
TEST_F(LogTest, TheEngineLogCollapsesOnlyACoursesOwnWork)
{
    LogCapture capture;
    capture.Start();
    const auto onThread = [](const std::function<void()>& body) { std::thread(body).join(); };
    struct Row
    {
        const char* name;
        std::function<void()> write;
        std::vector<std::pair<std::string, size_t>> lines;  // a text and how often the log holds it
    };
    std::vector<std::pair<std::string, size_t>> reports;
    for (int i = 0; i < 20; ++i)
        reports.emplace_back(
            "Stroke report /v1/rounds/7/pending-strokes/" + std::to_string(100 + i) + "/finalize failed (kind 1)\n", 1);
    const Row rows[] = {
        {"twenty failed stroke reports, each with its path",
         []
         {
             for (int i = 0; i < 20; ++i)
                 gLog.Warning("Stroke report %s failed (kind %d)",
                              ("/v1/rounds/7/pending-strokes/" + std::to_string(100 + i) + "/finalize").c_str(), 1);
         },
         reports},
        {"three refused mulligans",
         []
         {
             for (int i = 0; i < 3; ++i)
                 gLog.Warning("Mulligan refused: the game service gave %s's last stroke no id to cancel", "Bob");
         },
         {{"Mulligan refused: the game service gave Bob's last stroke no id to cancel\n", 3}}},
        {"a shot refused again and again, an error",
         []
         {
             for (int i = 0; i < 5; ++i)
                 gLog.Error("Shot %d not played: the ball is still in play", 3);
         },
         {{"**** ERROR **** : Shot 3 not played: the ball is still in play\n", 5}}},
        {"a page's calls refused on the bridge's thread",
         [onThread]
         {
             onThread(
                 []
                 {
                     const Zek::CPageLines forThePage;
                     for (int i = 0; i < 40; ++i)
                         gLog.Warning("\"%s\" called by a page of %s, which is not the game's site: answered null",
                                      "quitGame", "https://elsewhere.example");
                 });
         },
         {{"\"quitGame\" called by a page of https://elsewhere.example, which is not the game's site: answered null\n",
           40}}},
        {"the course's own work, on its streamer's thread",
         [onThread]
         {
             onThread(
                 []
                 {
                     const Zek::CourseNaming naming(Zek::CourseNamer{"courses/c/"});
                     for (int i = 0; i < 1000; ++i)
                         gLog.Warning("Could not find entity template for '%s'", "ghost");
                 });
         },
         {{"Could not find entity template for 'ghost'\n", 1}}},
    };
    gLog.CollapseRepeats(true);  // a course is loaded
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        capture.Start();
        row.write();
        const std::string text = capture.Text();
        for (const auto& [line, times] : row.lines)
            EXPECT_EQ(Occurrences(text, line), times) << line << text.substr(0, 2000);
    }
    // The course goes: its work's count is told.
    gLog.CollapseRepeats(false);
    EXPECT_TRUE(capture.Has("Could not find entity template for 'ghost' (repeated 999 more times)")) << capture.Text();
}
