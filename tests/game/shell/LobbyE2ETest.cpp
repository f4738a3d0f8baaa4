// The built program's normal start, without "legacy": the online lobby. With no game service to reach it
// shows its offline screen, whose "GoOffline" leads to the main menu, and the program still closes cleanly,
// the web view's thread and engine ended with it.

#include "tests/game/shell/ZELClubE2E.h"
#include "tests/support/HttpTestServer.h"

namespace
{

// The colour of the picture at a pixel (x, y from the top).
std::array<int, 3> PixelAt(const PngInfo& png, int x, int y)
{
    const size_t at = (size_t(y) * png.width + x) * png.channels;
    return {png.pixels[at], png.pixels[at + 1], png.pixels[at + 2]};
}

TEST_F(ZELClubE2E, TheNormalStartIsTheLobbyAndGoesOfflineToTheMainMenu)
{
    const std::string dead = HttpTestServer::DeadUrl();
    WriteSettings("OnlineServiceUrl=\"" + dead + "\" OnlineStagingUrl=\"" + dead + "/staging\"");
    const pid_t pid = StartProgram({"./ZELClub", "-pc"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return Log().find("Created window: <") != std::string::npos; }, 30000ms)) << Log();
    ASSERT_TRUE(ReadWindowSize()) << Log();
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty());

    ASSERT_TRUE(WaitFor([&] { return Entered("OnlineMenu") > 0; }, 60000ms)) << GameLog() << Log();
    EXPECT_EQ(Entered("Splash"), 0);
    EXPECT_NE(GameLog().find("From no state to OnlineMenu\n"), std::string::npos) << GameLog();

    // The offline screen: its blue "Play offline" button where the document lays "GoOffline" out, over the
    // grass of the picture behind.
    guiprobe::LaidOutGui lobby("content_parvane/guis/HV/online_web.gui", mWindowW, mWindowH);
    int buttonX = 0, buttonY = 0;
    ASSERT_TRUE(lobby.Loaded() && lobby.Centre("GoOffline", buttonX, buttonY));
    const auto buttonShown = [&](const PngInfo& png)
    {
        if (!png.pixelsComplete || buttonX >= png.width || buttonY >= png.height)
            return false;
        const std::array<int, 3> c = PixelAt(png, buttonX, buttonY);
        return c[2] > c[0] + 80 && c[2] > c[1] + 30;
    };
    const PngInfo shot = ScreenshotUntil(window, "lobby_offline", buttonShown, 60s);
    EXPECT_TRUE(buttonShown(shot)) << "the offline screen's button at " << buttonX << ", " << buttonY;

    ASSERT_TRUE(ClickUntilEntered(window, "online_web.gui", "GoOffline", "MainMenu")) << GameLog() << Log();
    EXPECT_NE(GameLog().find("From State OnlineMenu to MainMenu\n"), std::string::npos) << GameLog();
    // The notes of the lobby's pictures must not cover the menu's sky in the next.
    ASSERT_NO_FATAL_FAILURE(HideNotices(window));
    const PngInfo menu = Screenshot(window, "mainmenu");
    ExpectMenuShown(menu);
    EXPECT_FALSE(buttonShown(menu)) << "the offline screen is gone";

    CloseWindow(window);
    // A web thread still running at the end would abort the program (a joinable thread destroyed).
    EXPECT_EQ(WaitExit(pid, 60000ms), 0);
    mPrograms.clear();
    const std::string log = Log();
    EXPECT_NE(log.find("Online request GET /storage/health.json failed"), std::string::npos) << log;
    EXPECT_EQ(log.find("was not released"), std::string::npos) << log;
    EXPECT_EQ(log.find("Could not"), std::string::npos) << log;
    const std::string output = ReadWholeFile(mRoot + "/stdout.txt");
    EXPECT_EQ(output.find("terminate called"), std::string::npos) << output;
    ExpectNoSanitizerReport(output);
}

}  // namespace
