/*
 * Drives the one global console as a player would, feeding it characters and key codes and then
 * reading back the text, colour and position of its lines. Lines sit in a ring of 1024 whose write
 * index moves down as lines are added, so the line n steps older than the input line is at write
 * index + n. The tests share that console and its variables, so the fixture resets both before
 * each test, while the commands are registered once for the suite. Most expectations read the
 * newest finished line, which is where a command's reply or error lands.
 */
#include "engine/framework/Console.h"
#include "engine/core/ConsoleVar.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// One int and one float variable, so the printed form of both kinds is checked: 42 and 0.25.
CConsoleVar test_value("test_value", 42, 1, 0);
CConsoleVar test_ratio("test_ratio", 0.25f, 1.0f, 0.0f);

namespace
{

// Shared by all the zz commands and never reset by the fixture, so a test must zero it before
// counting.
int gZzCalls = 0;
void ZzCommand(const char**, int)
{
    ++gZzCalls;
}

class ConsoleTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Console_RegisterCommands();
        RegisterCommand("zz_alpha", ZzCommand, 0);
        RegisterCommand("zz_beta", ZzCommand, 0);
        // The upper-case prefix is deliberate: typing "zz_" must offer this name too.
        RegisterCommand("ZZ_delta", ZzCommand, 0);
        RegisterCommand("zz_gamma", ZzCommand, 0);
    }
    void SetUp() override
    {
        mConsole.Clear();
        mConsole.NewLine();
        mConsole.ResetInputLine();
        test_value.SetInt(42);
    }
    void Type(const char* text)
    {
        for (const char* p = text; *p; ++p)
            mConsole.OnChar(*p);
    }
    void Enter(const char* text)
    {
        // Key 257 runs whatever the input line holds, so text typed earlier in the same test would
        // become part of the command.
        Type(text);
        mConsole.OnKey(257);
    }
    // The result includes the ']' prompt and the '_' cursor, so an empty input line reads "]_".
    std::string Input() const { return mConsole.GetLine(mConsole.GetWriteLine()).text; }
    // The line written n lines before the input line.
    const CConsole::Line& Recent(int n) const { return mConsole.GetLine(mConsole.GetWriteLine() + n); }

    // The built-in commands work on the one console.
    CConsole& mConsole = gConsole;
};

TEST_F(ConsoleTest, LongTextWrapsAt126Characters)
{
    // 300 characters split as 126 + 126 + 48. Each of the two full lines gains a '>' continuation
    // mark, which makes it 127 long.
    const std::string text(300, 'x');
    mConsole.Print("%s", text.c_str());
    EXPECT_EQ(Input(), "]_");
    const std::string first = Recent(3).text;
    EXPECT_EQ(first.size(), 127u);
    EXPECT_EQ(first.back(), '>');
    EXPECT_EQ(std::string(Recent(2).text).size(), 127u);
    EXPECT_EQ(std::string(Recent(1).text), std::string(48, 'x'));
    EXPECT_EQ(Recent(1).color, Zek::Color(255, 255, 255, 255));
}

TEST_F(ConsoleTest, LineBreaksSplitAndHighBytesEnd)
{
    mConsole.Printf(Zek::Color::Red, "one\ntwo");
    EXPECT_STREQ(Recent(2).text, "one");
    EXPECT_STREQ(Recent(1).text, "two");
    EXPECT_EQ(Recent(1).color, Zek::Color::Red);
    // The literal is split in two because a hex escape takes every hex digit after it: "\xa9def"
    // would be read as one oversized escape. The text stops at the first high byte, so even the
    // final line break is not acted on and "abc" stays on the write line.
    mConsole.AddLine("abc\xc3\xa9"
                     "def\n",
                     1, 2, 3);
    EXPECT_STREQ(mConsole.GetLine(mConsole.GetWriteLine()).text, "abc");
}

TEST_F(ConsoleTest, VariablesShowAndSet)
{
    Enter("test_value");
    EXPECT_STREQ(Recent(1).text, "Current value: 42");
    EXPECT_STREQ(Recent(2).text, "]test_value");  // the executed line stays, in grey
    EXPECT_EQ(Recent(2).color, Zek::Color(135, 135, 135, 255));
    const int before = mConsole.GetWriteLine();
    Enter("test_value 7");
    EXPECT_EQ(test_value.GetInt(), 7);
    // Adding 1023 modulo 1024 is one step down without going negative: from 0 it gives 1023. A
    // single step shows that setting a value prints no reply.
    EXPECT_EQ(mConsole.GetWriteLine(), (before + 1023) % 1024);  // only the command line itself
    // The upper-case spelling finds test_ratio, so names are matched without regard to case.
    Enter("TEST_RATIO");
    EXPECT_STREQ(Recent(1).text, "Current value: 0.25");
}

// A file to run is a regular file of a few lines: a FIFO (which would hold the game until something wrote
// into it), a device that never ends, a folder and a file longer than any typed by hand are refused, and
// none of their commands runs.
TEST_F(ConsoleTest, ErrorsAreRed)
{
    ScratchDir dir("zel_console_errors");
    const std::string pipe = dir.File("pipe.cfg");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string lines;
    // Each line is 13 characters, so the loop stops at 80660 lines, 1048580 bytes, just over 1
    // MiB.
    while (lines.size() <= (1u << 20))
        lines += "test_value 3\n";
    const std::string longFile = dir.WriteText("long.cfg", lines);
    struct Case
    {
        std::string line;
        std::string message;
    };
    const Case cases[] = {
        {"nope", "Unknown command : 'nope'"},
        {"echo", "Too few arguments"},
        {"execfile /nonexistent/file.cfg", "Unable to open file: /nonexistent/file.cfg"},
        {"execfile " + pipe, "Unable to open file: " + pipe},
        {"execfile /dev/zero", "Unable to open file: /dev/zero"},
        {"execfile " + dir.Path(), "Unable to open file: " + dir.Path()},
        {"execfile " + longFile, "File too long: " + longFile},
    };
    // 1 differs from the 3 that the long file would set, so the check after the loop shows whether
    // any of its lines ran.
    test_value.SetInt(1);
    for (const Case& c : cases)
    {
        Enter(c.line.c_str());
        EXPECT_EQ(std::string(Recent(1).text), c.message) << c.line;
        EXPECT_EQ(Recent(1).color, Zek::Color::Red) << c.line;
    }
    EXPECT_EQ(test_value.GetInt(), 1);
    mConsole.ExecFile(nullptr);
    EXPECT_STREQ(Recent(1).text, "No file specified");
}

TEST_F(ConsoleTest, ExecFileRunsLinesAndDropsTheWholeOfAnOverlongOne)
{
    ScratchDir dir("zel_console_test");
    // 200 characters whose last 72 would make a command of their own.
    const std::string longLine = std::string(128, 'x') + std::string(59, ' ') + "test_value 99";
    const std::string path = dir.WriteText("exec.cfg", "test_value 5\n" + longLine + "\n" + "zz_alpha\n");

    gZzCalls = 0;
    mConsole.ExecFile(path.c_str());
    // Were the tail of the long line taken as a line of its own, this would be 99.
    EXPECT_EQ(test_value.GetInt(), 5);
    // The command after the overlong line still runs, so dropping that line does not end the file.
    EXPECT_EQ(gZzCalls, 1);
    bool reported = false;
    for (int i = 1; i < 6; ++i)
        reported |= std::strcmp(Recent(i).text, "Command too long in file") == 0;
    EXPECT_TRUE(reported);
}

TEST_F(ConsoleTest, HistoryKeepsTheLast64)
{
    // 70 entries are more than the ring holds, so whatever earlier tests left in the history is
    // pushed out and 6 to 69 remain.
    for (int i = 0; i < 70; ++i)
    {
        char line[32];
        std::snprintf(line, sizeof(line), "test_value %d", i);
        Enter(line);
    }
    EXPECT_EQ(mConsole.GetHistoryCount(), 64);
    mConsole.OnKey(265);
    EXPECT_EQ(Input(), "]test_value 69_");
    // More presses than there are entries: the walk must stop at the oldest instead of wrapping
    // round to the newest.
    for (int i = 0; i < 70; ++i)
        mConsole.OnKey(265);
    EXPECT_EQ(Input(), "]test_value 6_");  // the oldest kept
    for (int i = 0; i < 70; ++i)
        mConsole.OnKey(264);
    EXPECT_EQ(Input(), "]test_value 6_");  // position 0 in a full ring is the oldest entry
}

TEST_F(ConsoleTest, TabCyclesThroughCompletions)
{
    Type("zz_");
    ASSERT_EQ(mConsole.GetCompletionCount(), 4);
    mConsole.OnKey(258);
    EXPECT_EQ(Input(), std::string("]") + mConsole.GetCompletion(0) + "_");
    mConsole.OnKey(258);
    mConsole.OnKey(258);
    EXPECT_EQ(Input(), std::string("]") + mConsole.GetCompletion(2) + "_");
    mConsole.OnKey(259);  // backspace rebuilds from what is typed
    EXPECT_GE(mConsole.GetCompletionCount(), 1);
    // Whichever zz name the completion picks, it runs the same function, so the count is 1 without
    // knowing the order of the completions.
    gZzCalls = 0;
    mConsole.OnKey(258);
    mConsole.OnKey(257);
    EXPECT_EQ(gZzCalls, 1);
}

TEST_F(ConsoleTest, TypingAcceptsASetOfCharactersUpTo125)
{
    Type("a%b$c");
    EXPECT_EQ(Input(), "]abc_");
    // Three characters are already in, so only 122 of these 200 fit.
    for (int i = 0; i < 200; ++i)
        mConsole.OnChar('q');
    EXPECT_EQ(Input().size(), 127u);  // prompt, 125 characters, cursor
}

TEST_F(ConsoleTest, ScrollAndClear)
{
    for (int i = 0; i < 10; ++i)
        mConsole.Print("line %d", i);
    const int write = mConsole.GetWriteLine();
    // One press moves the view three lines towards the older ones, which have the higher indices.
    mConsole.OnKey(266);
    EXPECT_EQ(mConsole.GetView(), (write + 3) % 1024);
    mConsole.OnKey(267);
    EXPECT_EQ(mConsole.GetView(), write);
    Enter("cls");
    EXPECT_EQ(mConsole.GetWriteLine(), 0);
    EXPECT_EQ(Input(), "]_");
}

TEST(ConsoleToggle, OpensAndCloses)
{
    // Two toggles bring the console back to the state it was found in, so the test works from
    // either one.
    const bool before = Console_IsOpen();
    EXPECT_EQ(Console_Toggle(), !before);
    EXPECT_EQ(Console_Toggle(), before);
}

}  // namespace
