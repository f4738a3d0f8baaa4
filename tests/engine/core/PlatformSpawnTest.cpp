// Starting helper programs: which links are opened and with what argument vector, the file dialog through
// zenity or kdialog, and the platform's own spawner running a program without a shell.

#include "engine/core/Platform.h"
#include "engine/core/PlatformShell.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

// Answers for the programs it is told about and records every start.
class FakeSpawner : public IProgramSpawner
{
public:
    // Presence in the map decides, not the stored bool, so a test uninstalls a program by erasing
    // its entry.
    std::string Find(const char* program) override
    {
        return installed.count(program) ? "/fake/bin/" + std::string(program) : std::string();
    }
    // The answer is handed over whatever the status is, so a test can pair any exit status with
    // any output.
    int Run(const std::string& path, const std::vector<std::string>& argv, std::string* output) override
    {
        paths.push_back(path);
        runs.push_back(argv);
        if (output)
            *output = answer;
        return status;
    }

    std::map<std::string, bool> installed;
    std::vector<std::string> paths;
    std::vector<std::vector<std::string>> runs;
    std::string answer;
    int status = 0;
};

class PlatformSpawnTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mLog.Start();
        Platform_SetSpawner(&mFake);
    }
    void TearDown() override
    {
        // The fake dies with the fixture, so it is withdrawn here before the platform could be
        // left with a dangling pointer.
        Platform_SetSpawner(nullptr);
        mLog.Stop();
    }

    FakeSpawner mFake;
    LogCapture mLog;
};

TEST_F(PlatformSpawnTest, WebLinksGoToXdgOpenAsOneArgument)
{
    mFake.installed["xdg-open"] = true;
    // The second link has an upper-case scheme and characters a shell would act on; both links
    // must arrive unchanged as one argument.
    const char* const links[] = {"https://www.example.org/bug-report?game=zel&v=1", "HTTP://example.org/a;b|c$(d)"};
    for (const char* link : links)
    {
        // Only the runs are cleared, so the count covers this link alone, while the path is read
        // from the end of its list.
        mFake.runs.clear();
        EXPECT_TRUE(Platform_OpenUrl(link)) << link;
        ASSERT_EQ(mFake.runs.size(), 1u) << link;
        EXPECT_EQ(mFake.paths.back(), "/fake/bin/xdg-open");
        EXPECT_EQ(mFake.runs[0], (std::vector<std::string>{"xdg-open", link}));
    }
}

TEST_F(PlatformSpawnTest, OtherLinksAreRefused)
{
    // The opener is installed, so each refusal comes from the link itself. The long link has 2120
    // characters.
    mFake.installed["xdg-open"] = true;
    const std::string tooLong = "https://example.org/" + std::string(2100, 'a');
    const char* const refused[] = {
        "",     "file:///etc/passwd", "javascript:alert(1)", "--help",          "https://example.org/a b",
        "http", "https://",           "ftp://example.org/",  "http://x\ny.org", tooLong.c_str(),
    };
    for (const char* link : refused)
        EXPECT_FALSE(Platform_OpenUrl(link)) << link;
    EXPECT_FALSE(Platform_OpenUrl(nullptr));
    EXPECT_TRUE(mFake.runs.empty());
    EXPECT_TRUE(mLog.Has("only http and https links are opened"));
}

TEST_F(PlatformSpawnTest, WithoutXdgOpenTheLinkIsLoggedAndNothingStarts)
{
    EXPECT_FALSE(Platform_OpenUrl("https://example.org/"));
    EXPECT_TRUE(mFake.runs.empty());
    EXPECT_TRUE(mLog.Has("xdg-open is not installed"));
}

TEST_F(PlatformSpawnTest, TheFileDialogIsZenityThenKdialog)
{
    char buffer[200] = "old";
    // Quotes and a semicolon in the title must stay inside one argument instead of ending it.
    const char* title = "Select \"SwingBetterPrizm.exe\"; rm -rf ~";

    mFake.installed["zenity"] = true;
    mFake.installed["kdialog"] = true;
    // The line break that ends the program's output must not become part of the path.
    mFake.answer = "/home/player/SwingBetterCygnus.exe\n";
    ASSERT_TRUE(ChooseFileDialog(buffer, sizeof(buffer), nullptr, nullptr, false, title, nullptr));
    EXPECT_STREQ(buffer, "/home/player/SwingBetterCygnus.exe");
    EXPECT_EQ(mFake.runs.back(),
              (std::vector<std::string>{"zenity", "--file-selection", std::string("--title=") + title}));
    ASSERT_TRUE(ChooseFileDialog(buffer, sizeof(buffer), nullptr, "/opt/games", false, title, nullptr));
    // The folder gets a closing slash, which tells zenity to open it rather than preselect an
    // entry named games.
    EXPECT_EQ(mFake.runs.back().back(), "--filename=/opt/games/");

    mFake.installed.erase("zenity");
    // A start folder beginning with a dash would read as an option, so kdialog gets "--" ahead of
    // it. Zenity needs none, because its value is joined to the option by "=".
    ASSERT_TRUE(ChooseFileDialog(buffer, sizeof(buffer), nullptr, "-weird", false, title, nullptr));
    EXPECT_EQ(mFake.paths.back(), "/fake/bin/kdialog");
    EXPECT_EQ(mFake.runs.back(),
              (std::vector<std::string>{"kdialog", "--title", title, "--getopenfilename", "--", "-weird"}));
}

TEST_F(PlatformSpawnTest, ACancelledOrUnfitAnswerLeavesTheBufferEmpty)
{
    mFake.installed["zenity"] = true;
    struct Case
    {
        int status;
        std::string answer;
        int bufferSize;
    };
    // Status 0 alone is not success: the answer must also be non-empty and fit with its
    // terminator. "/a/b.exe" has 8 characters and needs 9 bytes.
    const Case cases[] = {
        {1, "", 200},                     // cancelled
        {0, "\n", 200},                   // nothing chosen
        {-1, "", 200},                    // could not start
        {0, std::string(250, 'a'), 200},  // longer than the buffer
        {0, "/a/b.exe", 8},               // exactly one too long for its terminator
    };
    for (const Case& c : cases)
    {
        mFake.status = c.status;
        mFake.answer = c.answer;
        // Old text in the buffer shows that a failure clears it, so a caller cannot mistake a
        // former path for a new choice.
        char buffer[256] = "old";
        EXPECT_FALSE(ChooseFileDialog(buffer, c.bufferSize, nullptr, nullptr, false, "t", nullptr)) << c.answer;
        EXPECT_EQ(buffer[0], 0) << c.answer;
    }

    mFake.installed.clear();
    char buffer[8] = "junk";
    EXPECT_FALSE(ChooseFileDialog(buffer, sizeof(buffer), nullptr, nullptr, false, "t", nullptr));
    EXPECT_EQ(buffer[0], 0);
    EXPECT_TRUE(mLog.Has("neither zenity nor kdialog is installed"));
}

// Stands outside the fixture, so the platform's real spawner is in place and real programs run.
TEST(PlatformSpawner, RunsAProgramWithoutAShell)
{
    IProgramSpawner& spawner = Platform_GetSpawner();
    const std::string printf = spawner.Find("printf");
    ASSERT_FALSE(printf.empty());
    EXPECT_TRUE(spawner.Find("no-such-program-zel").empty());
    // A name with a folder in it is not looked up, even where such a file may exist.
    EXPECT_TRUE(spawner.Find("../bin/printf").empty());

    // Characters a shell would act on arrive as they are.
    std::string output;
    // printf reuses its format for each further argument, so every "|" marks where one argument
    // ended.
    EXPECT_EQ(spawner.Run(printf, {"printf", "%s|", "a b;c", "$(id)", "`x`"}, &output), 0);
    EXPECT_EQ(output, "a b;c|$(id)|`x`|");

    const std::string falseProgram = spawner.Find("false");
    ASSERT_FALSE(falseProgram.empty());
    EXPECT_EQ(spawner.Run(falseProgram, {"false"}, &output), 1);
    // A program that could not start gives -1, distinct from the 1 that a program returned itself.
    EXPECT_EQ(spawner.Run("/no/such/program", {"program"}, &output), -1);
}

}  // namespace
