// A closest-to-the-pin contest of one shot through the menus: the sign-in frame opens on the tee, a name
// typed into it and Return sign the player in and close it, a test-mode shot is taken, and when the contest
// ends the name stands in today's top list, which the HUD shows. The sign-in, the shot's result and the top
// list are photographed on the way.
#include "tests/game/shell/ZELClubE2E.h"

#include <filesystem>

namespace
{

class ListsE2E : public ZELClubE2E
{
protected:
    // Pixels of the box near white (text over a dark panel).
    static int WhitePixels(const PngInfo& png, const GuiBox& b)
    {
        int n = 0;
        for (int y = std::max(0, b.y0); y < std::min(png.height, b.y1); ++y)
            for (int x = std::max(0, b.x0); x < std::min(png.width, b.x1); ++x)
            {
                const uint8_t* p = &png.pixels[(size_t(y) * png.width + x) * png.channels];
                n += p[0] > 200 && p[1] > 200 && p[2] > 200 ? 1 : 0;
            }
        return n;
    }
    // A top list of the user folder that holds the name.
    std::string TopListWith(const std::string& name)
    {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(mUserFolder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        {
            const std::string path = it->path().string();
            if (path.size() < 9 || path.compare(path.size() - 9, 9, "today.xml") != 0)
                continue;
            if (ReadWholeFile(path).find("name=\"" + name + "\"") != std::string::npos)
                return path;
        }
        return std::string();
    }
};

TEST_F(ListsE2E, AClosestToThePinShotSignsInAndEntersTheTopList)
{
    WriteSettings("Window=\"0 0 800 450\" DistUnit=\"1\" CTPNumShots=\"1\"");
    const pid_t program = StartProgram({"./ZELClub", "-legacy", "-pc"});
    ASSERT_GT(program, 0);
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << Log();
    ASSERT_TRUE(Focus(window));
    ASSERT_NO_FATAL_FAILURE(ToTheMainMenu(window));
    ASSERT_NO_FATAL_FAILURE(StartTheContest(window));
    ASSERT_TRUE(WaitFor([&] { return Entered("Game") > 0; }, 240000ms)) << GameLog() << Log();

    std::string providerLog;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            for (const std::string& name : ListFolder(mUserFolder + "Logs"))
                if (name.find("PC_Log_") == 0)
                    providerLog = mUserFolder + "Logs/" + name;
            return !providerLog.empty();
        },
        30000ms));

    // The sign-in frame opens in the middle: a dark panel over the bright course (which reads above 95 there,
    // the panel below 85, a screen faded to black below 40).
    GuiBox signIn;
    ASSERT_TRUE(GuiBoxOf("game.gui", "Frame_SignIn", signIn));
    const PngInfo open = ScreenshotUntil(
        window, "ctp_sign_in",
        [&](const PngInfo& png) { return MeanBrightness(png, signIn) > 40.0 && MeanBrightness(png, signIn) < 85.0; }, 240s);
    ASSERT_LT(MeanBrightness(open, signIn), 85.0) << "the sign-in frame on the tee";
    ASSERT_GT(MeanBrightness(open, signIn), 40.0) << "the sign-in frame on the tee";

    // The name goes into the focused name box; "Play" signs in and closes the frame (a click in a slow frame
    // may be lost, so it is repeated until the frame has gone).
    ASSERT_TRUE(Focus(window));
    Xdo({"type", "Maja"});
    PngInfo closed;
    for (int i = 0; i < 10; ++i)
    {
        ASSERT_TRUE(ClickFrame(window, "game.gui", "Button_SignIn"));
        closed = Screenshot(window, "ctp_signed_in");
        if (closed.pixelsComplete && MeanBrightness(closed, signIn) > 95.0)
            break;
    }
    EXPECT_GT(MeanBrightness(closed, signIn), 95.0) << "the course where the sign-in frame was";

    // One test-mode shot from the console ends the contest of one shot.
    ASSERT_TRUE(SetConsole(window, true));
    Xdo({"type", "shot_simulate 1"});
    Xdo({"key", "Return"});
    ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(providerLog).find("SHOT taken") != std::string::npos; }, 60000ms))
        << ReadWholeFile(providerLog);
    EXPECT_TRUE(SetConsole(window, false));
    Screenshot(window, "ctp_shot");

    // The contest's best enters the lists under the name typed; the HUD's top list, which turns between the
    // best ever and today's best every five seconds, then shows it in its first row.
    ASSERT_TRUE(WaitFor([&] { return !TopListWith("Maja").empty(); }, 300000ms)) << GameLog() << Log();
    GuiBox list, firstRow;
    ASSERT_TRUE(GuiBoxOf("game.gui", "Toplist", list));
    ASSERT_TRUE(GuiBoxOf("game.gui", "Template", firstRow));
    const PngInfo shown = ScreenshotUntil(
        window, "ctp_top_list",
        [&](const PngInfo& png) { return MeanBrightness(png, list) < 110.0 && WhitePixels(png, firstRow) > 40; }, 90s);
    EXPECT_LT(MeanBrightness(shown, list), 110.0) << "the top-list panel";
    EXPECT_GT(WhitePixels(shown, firstRow), 40) << "a name and distance in the first row";

    CloseWindow(window);
    EXPECT_EQ(WaitExit(program, 120000ms), 0);
    mPrograms.clear();
    const std::string log = Log();
    EXPECT_EQ(log.find("was not released"), std::string::npos) << log;
}

}  // namespace
