// The built program with a downloaded course archive whose course XML unpacks to 16 MB (about 70 KB on
// disc): the start-up's course catalogue reads it once, whole, and the splash comes about as soon as
// without it.

#include "tests/engine/core/QpkBuilder.h"
#include "tests/game/shell/ZELClubE2E.h"

namespace
{

std::string HugeCourseXml(size_t bytes)
{
    std::string xml = "<CourseInfo Ver=\"7\">\n  <Info CourseName=\"Huge Links\" Location=\"Here\" online_id=\"777\" "
                      "Build=\"1\"/>\n  <Course Hole1=\"4 1 0\"/>\n";
    while (xml.size() < bytes)
        xml += "  <Filler Text=\"the quick brown fox jumps over the lazy dog\"/>\n";
    return xml + "</CourseInfo>";
}

std::string FullObjectsList()
{
    std::string s = "<Objects>\n";
    for (int hole = 1; hole <= 18; ++hole)
        s += "  <tee type=\"golf_tee_red\" index=\"" + std::to_string(hole) + "\" pos=\"1 2 3\"/>\n";
    return s + "</Objects>";
}

class CourseArchiveE2E : public ZELClubE2E
{
protected:
    // Starts the program at the splash and closes it again; the time from the start to the splash.
    std::chrono::milliseconds TimeToSplash()
    {
        // Each start writes a game log of its own: the last start's are taken away first.
        std::filesystem::remove_all(mUserFolder + "Logs");
        std::filesystem::remove(mUserFolder + "default.log");
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = StartProgram({"./ZELClub", "-legacy", "-pc"});
        EXPECT_GT(pid, 0);
        if (pid <= 0)
            return std::chrono::milliseconds::max();
        const bool splash = WaitFor([&] { return Entered("Splash") > 0; }, 600000ms);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_TRUE(splash) << GameLog() << Log();
        const std::string window = FindWindow();
        if (!window.empty())
            CloseWindow(window);
        EXPECT_EQ(WaitExit(pid, 30000ms), 0);
        mPrograms.clear();
        return splash ? took : std::chrono::milliseconds::max();
    }
};

TEST_F(CourseArchiveE2E, AHugeCourseXmlInTheDownloadFolderDoesNotHoldUpTheStart)
{
    WriteSettings("");
    const std::chrono::milliseconds without = TimeToSplash();
    ASSERT_FALSE(HasFailure());

    const std::string download = mRoot + "/data/zelclub-common/Halvek/Golf/download/";
    std::filesystem::create_directories(download);
    const std::vector<uint8_t> image = BuildQpk({{"Course.xml", HugeCourseXml(16u << 20), true},
                                                 {"LandscapeSettings.xml", "<LandscapeSettings Ver=\"9\"/>"},
                                                 {"objects_list.xml", FullObjectsList(), true}});
    ASSERT_LT(image.size(), 100u * 1024);
    ASSERT_TRUE(WriteBytes((download + "huge.qpk").c_str(), image));
    const std::chrono::milliseconds with = TimeToSplash();

    RecordProperty("splash_ms_without", std::to_string(without.count()));
    RecordProperty("splash_ms_with", std::to_string(with.count()));
    std::printf("to the splash: %lld ms without the archive, %lld ms with it (%zu bytes)\n",
                static_cast<long long>(without.count()), static_cast<long long>(with.count()), image.size());
    // Start-up times vary on a loaded machine; reading the 16 MB takes a fraction of a second.
    EXPECT_LE(with.count(), without.count() * 3 / 2 + 3000);
    // The course is read, and kept: nothing about it was left out.
    EXPECT_EQ(Log().find("huge.qpk"), std::string::npos) << Log();
}

}  // namespace
