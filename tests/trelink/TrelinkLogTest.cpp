#include "trelink/TrelinkLog.h"

#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

// Keeps the library's log file of a test run out of the user's Documents folder.
static const std::string& gDocumentsFolder = ScratchEnvFolder("XDG_DOCUMENTS_DIR", "trelink-test-documents-");

using namespace trlk;

namespace
{

LogConfig ReadText(const std::string& text)
{
    ScratchDir scratch("trelink_logconfig_");
    return ReadLogConfig(scratch.WriteText("logconfig.ini", text));
}

}  // namespace

// A file the library cannot take gives the defaults, as a missing one does, at once: a FIFO (which would
// hold the first log line until something wrote into it), a folder, a device and a file past the cap.
TEST(TrelinkLogConfig, MissingFileGivesFileLoggingAtInfo)
{
    ScratchDir scratch("trelink_logconfig_");
    const std::string pipe = scratch.File("pipe.ini");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string settings = "[SPDLOG]\nlogto=1\nlogLevel=4\n";
    const std::string large = scratch.WriteText("large.ini", settings + std::string(64 << 10, ';'));
    const std::string within =
        scratch.WriteText("within.ini", settings + std::string((64 << 10) - settings.size(), ';'));
    for (const std::string& path :
         {std::string("/nonexistent/logconfig.ini"), pipe, scratch.Path(), std::string("/dev/zero"), large})
    {
        const LogConfig config = ReadLogConfig(path);
        EXPECT_EQ(config.logTo, 0) << path;
        EXPECT_EQ(config.level, 2) << path;
        EXPECT_EQ(config.flushInterval, 5) << path;
    }
    const LogConfig config = ReadLogConfig(within);
    EXPECT_EQ(config.logTo, 1) << "at the cap";
    EXPECT_EQ(config.level, 4);
}

TEST(TrelinkLogConfig, ValuesAreReadFromTheSpdlogSection)
{
    struct Case
    {
        const char* text;
        int logTo, level, flush;
    };
    const Case cases[] = {
        {"[SPDLOG]\nlogto=1\nlogLevel=0\nflushinterval=2\n", 1, 0, 2},
        {"[spdlog]\r\nLOGLEVEL = 1\r\n", 0, 1, 5},
        {"[SPDLOG]\nlogLevel=7\n", 0, 2, 5},
        {"[SPDLOG]\nlogLevel=-1\n", 0, 2, 5},
        {"[OTHER]\nlogto=1\nlogLevel=4\n[SPDLOG]\nflushinterval=9\n", 0, 2, 9},
        {"[SPDLOG]\nlogLevel=abc\n", 0, 0, 5},
        {"; comment\n[SPDLOG]\nlogto\nlogLevel=5\n", 0, 5, 5},
    };
    for (const Case& c : cases)
    {
        const LogConfig config = ReadText(c.text);
        EXPECT_EQ(config.logTo, c.logTo) << c.text;
        EXPECT_EQ(config.level, c.level) << c.text;
        EXPECT_EQ(config.flushInterval, c.flush) << c.text;
    }
}

TEST(TrelinkLogConfig, FileGoesUnderDocumentsOrTheLocalLogFolder)
{
    EXPECT_EQ(LogFilePath("/home/u/Documents"), "/home/u/Documents/FlorventLog/Trelink.log");
    EXPECT_EQ(LogFilePath(""), "./Log/trelink.log");
}
