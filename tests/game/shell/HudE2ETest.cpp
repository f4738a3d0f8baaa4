// What a player meets on the HUD at 1024 x 768, in the running game:
// - "Leave the round?" asked while a ball is in the air stays whole when the ball comes to rest: the shot-data
//   panel, whose time comes then, waits under it and shows once the question is answered "No"; it steps aside
//   for the notice of a swing not played, too;
// - the smartphone app's server that cannot listen: the HUD's status line says so in words that read, on red;
// - the smartphone app (a stand-in on loopback) connected from the main menu and swinging the moment it is armed:
//   every swing is played, none is told as not played.
// The pictures are kept as "hud_*.png" (ZEL_E2E_DUMP) for looking at.
#include "tests/game/shell/ZELClubE2E.h"
#include "tests/support/StandInApp.h"

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <thread>

namespace
{
using namespace standin;

using Box = WindowRect;

// A dark panel over the course at the box.
bool PanelShown(const PngInfo& png, const Box& b)
{
    return png.DarkPanelAt(b.x0, b.y0, b.x1, b.y1);
}

// A round of one player on the demo course's first hole, saved as the game saves it, to resume.
void SaveARoundToResume(const std::string& userFolder)
{
    std::ofstream saved(userFolder + "lastgame.xml");
    saved << "<gamestate><info course=\"courses/zel_demo/Course.xml\" type=\"stroke\" hole=\"1\" par=\"4\" "
             "gimmie=\"3\" pinseed=\"7\" mulliganlimit=\"1\"/><holes h1=\"1\" h2=\"1\"/><players>"
             "<p name=\"Anna\" tee=\"yellow\" shots=\"0\" pos=\"0 0 0\"/></players></gamestate>";
}

class HudE2E : public ZELClubE2E
{
protected:
    // The game at 1024 x 768 with the settings, through the splash to the main menu, and on into the saved round.
    void IntoTheRound(const std::string& settings, const std::vector<std::string>& args, pid_t& program,
                      std::string& window)
    {
        WriteSettings("Window=\"0 0 1024 768\" " + settings);
        SaveARoundToResume(mUserFolder);
        program = StartProgram(args);
        ASSERT_GT(program, 0);
        window = FindWindow();
        ASSERT_FALSE(window.empty()) << Log();
        ASSERT_TRUE(Focus(window));
        ASSERT_NO_FATAL_FAILURE(ToTheMainMenu(window));
        ASSERT_EQ(mWindowW, 1024);
        ASSERT_EQ(mWindowH, 768);
        if (mBeforeTheRound)
        {
            ASSERT_NO_FATAL_FAILURE(mBeforeTheRound());
        }
        ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "Frame_Resume", "Loading")) << GameLog() << Log();
        ASSERT_TRUE(WaitFor([&] { return Entered("Game") > 0; }, 240000ms)) << GameLog() << Log();
        // The round is in view once the player's panel shows over the course (the loading screen has none).
        guiprobe::LaidOutGui game("content_parvane/guis/HV/game.gui", mWindowW, mWindowH);
        Box player;
        ASSERT_TRUE(LaidOutRect(game, "FramePlayer", player));
        const PngInfo tee = ScreenshotUntil(
            window, "hud_round", [&](const PngInfo& png) { return PanelShown(png, player); }, 300s);
        ASSERT_TRUE(PanelShown(tee, player)) << "the round in view";
    }

    std::string ProviderLog(const char* prefix)
    {
        for (const std::string& name : ListFolder(mUserFolder + "Logs"))
            if (name.find(prefix) == 0)
                return ReadWholeFile(mUserFolder + "Logs/" + name);
        return std::string();
    }

    std::function<void()> mBeforeTheRound;
};

TEST_F(HudE2E, TheLeaveQuestionStaysWholeWhenTheBallComesToRestUnderIt)
{
    // The shot-data panel stays until the player closes it (setting 3): its time comes at the ball's rest.
    pid_t program = 0;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(IntoTheRound("ShowShotData=\"3\" DistUnit=\"1\" Hardware=\"0\"",
                                         {"./ZELClub", "-legacy", "-pc"}, program, window));
    guiprobe::LaidOutGui game("content_parvane/guis/HV/game.gui", mWindowW, mWindowH);
    guiprobe::LaidOutGui shotData("content_parvane/guis/HV/shotdata_3x3.gui", mWindowW, mWindowH);
    ASSERT_TRUE(game.Loaded());
    ASSERT_TRUE(shotData.Loaded());
    Box confirm, centre;
    ASSERT_TRUE(LaidOutRect(game, "Frame_Confirm", confirm));
    ASSERT_TRUE(LaidOutRect(shotData, "ShotInfoCenter", centre));
    // The panel's part above the question: what the question cannot hide of it.
    const Box panelTop{centre.x0, centre.y0, centre.x1, confirm.y0 - 4};
    ASSERT_GT(panelTop.y1 - panelTop.y0, 40);

    // "Exit" while the turn waits: the question opens.
    int exitX = 0, exitY = 0;
    ASSERT_TRUE(game.Centre("Exit", exitX, exitY));
    PngInfo asked;
    const auto deadline = WaitDeadline(180s);
    do
    {
        Xdo({"mousemove", "--window", window, std::to_string(exitX), std::to_string(exitY), "click", "1"});
        asked = ScreenshotUntil(
            window, "hud_question", [&](const PngInfo& png) { return PanelShown(png, confirm); }, 20s);
    } while (!(asked.pixelsComplete && PanelShown(asked, confirm)) && std::chrono::steady_clock::now() < deadline);
    ASSERT_TRUE(PanelShown(asked, confirm)) << "the leave question";
    Stage("the question is open");

    // The swing comes while it is open; the ball flies and comes to rest, and the panel's time comes.
    ASSERT_NO_FATAL_FAILURE(Console(window, {"shot_simulate 1"}));
    ASSERT_TRUE(
        WaitFor([&] { return ProviderLog("PC_Log_").find("PARAM SET end_shot") != std::string::npos; }, 300000ms))
        << ProviderLog("PC_Log_") << Log();
    Stage("the ball is at rest");
    const PngInfo rest = Photograph(window, "hud_question_at_rest");
    ASSERT_TRUE(rest.pixelsComplete);
    EXPECT_TRUE(PanelShown(rest, confirm)) << "the question stays whole";
    EXPECT_FALSE(PanelShown(rest, panelTop)) << "no shot-data panel while the question is open";

    // Answered "No": the round goes on, and the panel shows.
    int noX = 0, noY = 0;
    ASSERT_TRUE(game.Centre("Confirm_Cancel", noX, noY));
    Xdo({"mousemove", "--window", window, std::to_string(noX), std::to_string(noY), "click", "1"});
    const PngInfo panel = ScreenshotUntil(
        window, "hud_panel_after_no", [&](const PngInfo& png) { return PanelShown(png, panelTop); }, 120s);
    EXPECT_TRUE(PanelShown(panel, panelTop)) << "the panel after \"No\"";
    EXPECT_FALSE(PanelShown(panel, confirm)) << "the question answered";

    // A swing while the shot is still reviewed is not played: its notice shows, held while the test looks, and
    // the panel steps aside for it (the panel's rows under the notice show nothing of it), coming back after.
    Box notice;
    ASSERT_TRUE(LaidOutRect(game, "Frame_Info", notice));
    const Box panelRows{centre.x0, notice.y1 + 8, centre.x1, centre.y1 - 4};
    ASSERT_GT(panelRows.y1 - panelRows.y0, 40);
    ASSERT_NO_FATAL_FAILURE(Console(window, {"golf_shot_notice_hold 1", "shot_simulate 1"}));
    ASSERT_TRUE(LogShows(" not played: ")) << Log();
    const PngInfo told = Photograph(window, "hud_notice_over_the_review");
    ASSERT_TRUE(told.pixelsComplete);
    EXPECT_FALSE(PanelShown(told, panelRows)) << "the panel steps aside for the notice";
    ASSERT_NO_FATAL_FAILURE(Console(window, {"golf_shot_notice_hold 0"}));
    const PngInfo back = ScreenshotUntil(
        window, "hud_panel_after_the_notice", [&](const PngInfo& png) { return PanelShown(png, panelRows); }, 120s);
    EXPECT_TRUE(PanelShown(back, panelRows)) << "the panel comes back";
    CloseAndExit(window, program);
}

// Another program holds the port: the server cannot listen, and the HUD's status line says so, on red.
TEST_F(HudE2E, TheStatusLineSaysTheServerCannotListenInWordsThatRead)
{
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    const int port = BoundPort(holder);
    pid_t program = 0;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(IntoTheRound("Hardware=\"7\" KormlundPort=\"" + std::to_string(port) +
                                             "\" KormlundBroadcastPort=\"" + std::to_string(FreeTcpPort()) + "\"",
                                         {"./ZELClub", "-legacy"}, program, window));
    EXPECT_TRUE(LogShows("cannot listen on 127.0.0.1:" + std::to_string(port))) << Log();
    guiprobe::LaidOutGui game("content_parvane/guis/HV/game.gui", mWindowW, mWindowH);
    Box status;
    ASSERT_TRUE(LaidOutRect(game, "StatusPanel", status));
    // The line on the red of no connection: its panel is red, whatever the course shows behind it.
    const auto red = [&](const PngInfo& png)
    {
        const std::array<double, 3> c = png.MeanOfRect(status.x0 + 4, status.y0 + 4, status.x0 + 12, status.y1 - 4);
        return c[0] > c[1] + 30.0 && c[0] > c[2] + 30.0;
    };
    const PngInfo shown = ScreenshotUntil(window, "hud_status_cannot_listen", red, 240s);
    EXPECT_TRUE(red(shown)) << "the status line on red";
    close(holder);
    CloseAndExit(window, program);
}

// The stand-in app connects while the main menu shows and, from then on, swings the moment it is armed, three times
// (its own thread reads the game's messages as they come, as a phone does): every swing is played (the saved
// round counts it), none is told as not played. The app's log of its "Arm"s, with the strokes the saved round
// held at each, is written to the test's output.
TEST_F(HudE2E, TheAppSwingingTheMomentItIsArmedHasEverySwingPlayed)
{
    const int port = FreeTcpPort();
    const std::string saved = mUserFolder + "lastgame.xml";
    std::unique_ptr<SimulatedApp> app;
    std::atomic<bool> stop{false};
    std::atomic<int> swings{0};
    std::mutex logLock;
    std::vector<std::string> appLog;
    std::thread appThread;
    mBeforeTheRound = [&]
    {
        ASSERT_TRUE(WaitFor(
            [&]
            {
                app = std::make_unique<SimulatedApp>(port);
                return app->Connected();
            },
            60000ms));
        app->Send(StartSession(kBuiltInKey));
        // From here on the app's own thread reads and swings.
        appThread = std::thread(
            [&]
            {
                const auto begin = std::chrono::steady_clock::now();
                size_t read = 0;
                while (!stop)
                {
                    app->Collect();
                    for (; read < app->messages.size(); ++read)
                    {
                        if (app->messages[read].find(R"("msg_type": "Arm")") == std::string::npos)
                            continue;
                        const std::string round = ReadWholeFile(saved);
                        const size_t at = round.find(" shots=\"");
                        const std::string shots = at == std::string::npos ? "-" : round.substr(at + 8, 1);
                        const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - begin)
                                                 .count());
                        std::lock_guard<std::mutex> lock(logLock);
                        appLog.push_back(std::to_string(ms) + " ms: Arm, the saved round's strokes " + shots +
                                         (swings < 3 ? ", swing" : ""));
                        if (swings < 3)
                        {
                            ++swings;
                            app->Send(Shot(110, R"(, "back_spin": 5000, "side_spin": 0)"));
                        }
                    }
                    std::this_thread::sleep_for(5ms);
                }
            });
    };
    pid_t program = 0;
    std::string window;
    IntoTheRound("ShowShotData=\"0\" DistUnit=\"1\" Hardware=\"7\" KormlundPort=\"" + std::to_string(port) +
                     "\" KormlundBroadcastPort=\"" + std::to_string(FreeTcpPort()) + "\"",
                 {"./ZELClub", "-legacy"}, program, window);
    if (!HasFatalFailure())
    {
        Photograph(window, "hud_round_with_the_app");
        EXPECT_TRUE(WaitFor(
            [&]
            {
                return ReadWholeFile(saved).find("shots=\"3\"") != std::string::npos ||
                       Log().find(" not played: ") != std::string::npos;
            },
            600000ms))
            << ReadWholeFile(saved) << Log();
    }
    stop = true;
    if (appThread.joinable())
        appThread.join();
    {
        std::lock_guard<std::mutex> lock(logLock);
        for (const std::string& line : appLog)
            std::fprintf(stderr, "app: %s\n", line.c_str());
    }
    EXPECT_EQ(swings.load(), 3);
    EXPECT_EQ(Log().find(" not played: "), std::string::npos) << Log();
    EXPECT_NE(ReadWholeFile(saved).find("shots=\"3\""), std::string::npos) << ReadWholeFile(saved);
    if (program > 0)
        CloseAndExit(window, program);
}

}  // namespace
