#include "engine/core/Log.h"

#include "tests/support/FullDisk.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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
    {
        CLog log;
        log.Open(path.c_str());
        log.Write(bulk.c_str());
        log.Write("123456");  // exactly 1,048,576 bytes
        EXPECT_EQ(std::filesystem::file_size(path), 1048576u);
        log.Write("7");  // would cross: the log stops
        EXPECT_TRUE(log.GetName().IsEmpty());
        EXPECT_EQ(std::filesystem::file_size(path), 1048576u);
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
