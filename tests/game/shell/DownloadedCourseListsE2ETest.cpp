// A closest-to-the-pin contest on a course that came as a download (the demo course packed into one ".qpk"
// archive of the download folder, under a name and online id of its own that sort it first in the main
// menu): the contest's best enters the course's top lists inside the user folder, and once the game is
// started again the lists are read back, so the next contest's best stands beside the first one's.
#include "tests/engine/core/QpkBuilder.h"
#include "tests/game/shell/ZELClubE2E.h"

#include <filesystem>

namespace
{

namespace fs = std::filesystem;

class DownloadedCourseListsE2E : public ZELClubE2E
{
protected:
    std::string DownloadFolder() const { return mRoot + "/data/zelclub-common/Halvek/Golf/download/"; }

    // The demo course as one archive of the download folder: its files stored as they are, its course XML
    // under another name and online id.
    void PackTheDemoCourse(const std::string& archive)
    {
        const fs::path source = fs::read_symlink("courses") / "zel_demo";
        std::vector<QpkTestEntry> entries;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(source))
        {
            if (!e.is_regular_file())
                continue;
            const std::string name = fs::relative(e.path(), source).generic_string();
            std::string data = ReadWholeFile(e.path().string());
            if (name == "Course.xml")
            {
                ReplaceText(data, "CourseName=\"ZEL Demo Links\"", "CourseName=\"A Downloaded Links\"");
                ReplaceText(data, "online_id=\"9001\"", "online_id=\"9002\"");
            }
            entries.push_back({name, data});
        }
        ASSERT_GT(entries.size(), 10u);
        const std::vector<uint8_t> bytes = BuildQpk(entries);
        fs::create_directories(DownloadFolder());
        std::ofstream(archive, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_EQ(fs::file_size(archive), bytes.size());
    }

    static void ReplaceText(std::string& text, const std::string& from, const std::string& to)
    {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }

    // The user folder's closest-to-the-pin lists (of today, or of all time) that hold the name.
    std::vector<std::string> ListsWith(const std::string& name, bool today)
    {
        std::vector<std::string> found;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(mUserFolder + "ctp", ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        {
            const std::string path = it->path().string();
            if (path.size() < 4 || path.compare(path.size() - 4, 4, ".xml") != 0 ||
                (path.size() >= 9 && path.compare(path.size() - 9, 9, "today.xml") == 0) != today)
                continue;
            if (ReadWholeFile(path).find("name=\"" + name + "\"") != std::string::npos)
                found.push_back(path);
        }
        return found;
    }

    // One contest of one shot on the chosen course: the player signs in under the name and plays; back when
    // the name stands in today's list.
    void PlayAContestAs(const std::string& name, const std::string& archive)
    {
        pid_t program = 0;
        std::string window;
        ASSERT_NO_FATAL_FAILURE(
            StartAtTheMainMenu("Window=\"0 0 800 450\" DistUnit=\"1\" CTPNumShots=\"1\"", program, window));
        ASSERT_NO_FATAL_FAILURE(StartTheContest(window));
        ASSERT_TRUE(WaitFor([&] { return Entered("Game") > 0; }, 240000ms)) << GameLog() << Log();
        EXPECT_NE(Log().find("Loading course: " + archive + "/Course.xml"), std::string::npos) << Log();

        std::string providerLog;
        ASSERT_TRUE(WaitFor(
            [&]
            {
                for (const std::string& file : ListFolder(mUserFolder + "Logs"))
                    if (file.find("PC_Log_") == 0)
                        providerLog = mUserFolder + "Logs/" + file;
                return !providerLog.empty();
            },
            30000ms));

        // The sign-in frame: a dark panel over the bright course.
        GuiBox signIn;
        ASSERT_TRUE(GuiBoxOf("game.gui", "Frame_SignIn", signIn));
        ScreenshotUntil(
            window, "sign_in_" + name,
            [&](const PngInfo& png) { return MeanBrightness(png, signIn) > 40.0 && MeanBrightness(png, signIn) < 85.0; }, 240s);
        ASSERT_TRUE(Focus(window));
        Xdo({"type", name});
        bool closed = false;
        for (int i = 0; i < 10 && !closed; ++i)
        {
            ASSERT_TRUE(ClickFrame(window, "game.gui", "Button_SignIn"));
            const PngInfo png = Screenshot(window, "signed_in_" + name);
            closed = png.pixelsComplete && MeanBrightness(png, signIn) > 95.0;
        }
        ASSERT_TRUE(closed) << "the sign-in frame closes";

        ASSERT_TRUE(SetConsole(window, true));
        Xdo({"type", "shot_simulate 1"});
        Xdo({"key", "Return"});
        ASSERT_TRUE(
            WaitFor([&] { return ReadWholeFile(providerLog).find("SHOT taken") != std::string::npos; }, 60000ms))
            << ReadWholeFile(providerLog);
        EXPECT_TRUE(SetConsole(window, false));
        ASSERT_TRUE(WaitFor([&] { return !ListsWith(name, true).empty(); }, 300000ms)) << GameLog() << Log();
        ASSERT_NO_FATAL_FAILURE(CloseAndExit(window, program));
        EXPECT_EQ(Log().find("names must stay inside the user folder"), std::string::npos) << Log();
    }
};

TEST_F(DownloadedCourseListsE2E, AContestOnADownloadedCourseKeepsItsTopListsOverARestart)
{
    const std::string archive = DownloadFolder() + "A_Downloaded_Links.qpk";
    ASSERT_NO_FATAL_FAILURE(PackTheDemoCourse(archive));

    ASSERT_NO_FATAL_FAILURE(PlayAContestAs("Maja", archive));
    const std::vector<std::string> today = ListsWith("Maja", true);
    const std::vector<std::string> allTime = ListsWith("Maja", false);
    ASSERT_EQ(today.size(), 1u);
    ASSERT_EQ(allTime.size(), 1u);
    // The course's own lists, in the user folder's closest-to-the-pin folder.
    const std::string lists = mUserFolder + "ctp/by_path/A_Downloaded_Links.qpk_Course";
    EXPECT_EQ(today[0].rfind(lists, 0), 0u) << today[0];
    EXPECT_EQ(allTime[0].rfind(lists, 0), 0u) << allTime[0];

    // The game started again reads the lists: the next contest's best enters beside the first one's.
    fs::rename(mUserFolder + "Logs", mUserFolder + "Logs.first");
    ASSERT_NO_FATAL_FAILURE(PlayAContestAs("Ola", archive));
    EXPECT_EQ(ListsWith("Maja", true), today);
    EXPECT_EQ(ListsWith("Ola", true), today);
    EXPECT_EQ(ListsWith("Maja", false), allTime);
    EXPECT_EQ(ListsWith("Ola", false), allTime);
}

}  // namespace
