#include "trelink/TrelinkLog.h"

#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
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

TEST(TrelinkLogConfig, MissingFileGivesFileLoggingAtInfo)
{
    const LogConfig config = ReadLogConfig("/nonexistent/logconfig.ini");
    EXPECT_EQ(config.logTo, 0);
    EXPECT_EQ(config.level, 2);
    EXPECT_EQ(config.flushInterval, 5);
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
