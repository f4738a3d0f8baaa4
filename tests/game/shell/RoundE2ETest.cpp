// A round of the demo course played through the menus with a test-mode shot: the HUD on the first tee, the
// shot-data panel with the shot's values until its own button closes it, the stroke counted, and the way out
// through the exit question. The pictures are kept as "round_*.png" (ZEL_E2E_DUMP) for looking at.
#include "tests/game/shell/ZELClubE2E.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <map>

namespace
{

using Rect = WindowRect;

class RoundE2E : public ZELClubE2E
{
protected:
    // The mean brightness of the inner part of a frame's rectangle, clear of the rounded corners.
    static double Inner(const PngInfo& png, const Rect& r)
    {
        const int dx = (r.x1 - r.x0) / 8, dy = (r.y1 - r.y0) / 8;
        return PngInfo::Brightness(png.MeanOfRect(r.x0 + dx, r.y0 + dy, r.x1 - dx, r.y1 - dy));
    }
    static bool PanelShown(const PngInfo& png, const Rect& r) { return png.DarkPanelAt(r.x0, r.y0, r.x1, r.y1); }
    static std::string Edge(const PngInfo& png, const Rect& r)
    {
        std::string text;
        for (const bool left : {true, false})
        {
            const auto [inside, outside] = png.SideEdge(r.x0, r.y0, r.x1, r.y1, left);
            text += std::string(left ? "left " : "; right ") + std::to_string(inside) + " inside, " +
                    std::to_string(outside) + " outside";
        }
        return text;
    }
};

TEST_F(RoundE2E, AShotShowsItsDataCountsTheStrokeAndTheRoundIsLeftThroughTheExitQuestion)
{
    // The shot-data panel stays until the player closes it (setting 3), so the test cannot miss it.
    WriteSettings("Window=\"0 0 800 450\" ShowShotData=\"3\" DistUnit=\"1\"");
    const pid_t program = StartProgram({"./ZELClub", "-legacy", "-pc"});
    ASSERT_GT(program, 0);
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << Log();
    ASSERT_TRUE(Focus(window));
    ASSERT_NO_FATAL_FAILURE(ThroughTheMenusToTheRound(window, false));
    Stage("the menus led to the round");

    guiprobe::LaidOutGui game("content_parvane/guis/HV/game.gui", mWindowW, mWindowH);
    guiprobe::LaidOutGui shotData("content_parvane/guis/HV/shotdata_3x3.gui", mWindowW, mWindowH);
    ASSERT_TRUE(game.Loaded());
    ASSERT_TRUE(shotData.Loaded());
    Rect player, centre, confirm;
    ASSERT_TRUE(LaidOutRect(game, "FramePlayer", player));
    ASSERT_TRUE(LaidOutRect(game, "Frame_Confirm", confirm));
    ASSERT_TRUE(LaidOutRect(shotData, "ShotInfoCenter", centre));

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
    const std::string saved = mUserFolder + "lastgame.xml";
    ASSERT_FALSE(WaitForTheRoundToStart(saved,
                                        [&] {
                                            Xdo({"mousemove", "--window", window, "640", "400", "click", "1"});
                                        })
                     .empty())
        << Log();
    Stage("the round has started");

    // On the first tee the player's panel shows: a dark panel over the sky at the top left.
    const PngInfo tee = ScreenshotUntil(
        window, "round_first_tee", [&](const PngInfo& png) { return Inner(png, player) < 100.0; }, 180s);
    ASSERT_TRUE(tee.pixelsComplete);
    EXPECT_LT(Inner(tee, player), 100.0) << "the player panel on the first tee";

    // A test-mode shot typed into the console.
    ASSERT_TRUE(Focus(window));
    ASSERT_TRUE(SetConsole(window, true));
    Xdo({"type", "shot_simulate 1"});
    Xdo({"key", "Return"});
    ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(providerLog).find("SHOT taken") != std::string::npos; }, 60000ms))
        << ReadWholeFile(providerLog);
    EXPECT_TRUE(SetConsole(window, false));
    Stage("the test shot is taken");

    // The ball flies and comes to rest; the panel with the shot's values opens in the middle at the top.
    EXPECT_FALSE(PanelShown(tee, centre)) << "no shot-data panel before the shot: " << Edge(tee, centre);
    EXPECT_FALSE(PanelShown(tee, confirm)) << "no question before the exit: " << Edge(tee, confirm);
    const PngInfo data = ScreenshotUntil(
        window, "round_shot_data", [&](const PngInfo& png) { return PanelShown(png, centre); }, 300s);
    ASSERT_TRUE(data.pixelsComplete);
    EXPECT_TRUE(PanelShown(data, centre)) << "the shot-data panel after the shot: " << Edge(data, centre);
    Stage("the shot-data panel shows");

    // The panel's own button closes it (its document takes the click the game's document leaves), and the
    // round goes on to the next shot: it is saved with the stroke counted.
    int okX = 0, okY = 0;
    ASSERT_TRUE(shotData.Centre("CloseShotdata", okX, okY));
    PngInfo closed;
    auto deadline = WaitDeadline(120s);
    do
    {
        // A click can fall between two frames of a slow machine, or come before the round looks at it: it is
        // given again until the panel has gone.
        Xdo({"mousemove", "--window", window, std::to_string(okX), std::to_string(okY), "click", "1"});
        closed = ScreenshotUntil(
            window, "round_panel_closed", [&](const PngInfo& png) { return !PanelShown(png, centre); }, 20s);
    } while (!(closed.pixelsComplete && !PanelShown(closed, centre)) && std::chrono::steady_clock::now() < deadline);
    EXPECT_FALSE(PanelShown(closed, centre)) << "the panel's button closes it: " << Edge(closed, centre);
    EXPECT_TRUE(WaitFor([&] { return ReadWholeFile(saved).find("shots=\"1\"") != std::string::npos; }, 120000ms))
        << ReadWholeFile(saved);
    Stage("the panel is closed and the stroke saved");

    // "Exit" asks; "Confirm_Ok" leaves through "Exiting" to the main menu.
    int exitX = 0, exitY = 0;
    ASSERT_TRUE(game.Centre("Exit", exitX, exitY));
    PngInfo asked;
    deadline = WaitDeadline(120s);
    do
    {
        Xdo({"mousemove", "--window", window, std::to_string(exitX), std::to_string(exitY), "click", "1"});
        asked = ScreenshotUntil(
            window, "round_exit_question", [&](const PngInfo& png) { return PanelShown(png, confirm); }, 20s);
    } while (!(asked.pixelsComplete && PanelShown(asked, confirm)) && std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(PanelShown(asked, confirm)) << "the exit question: " << Edge(asked, confirm);
    const int menus = Entered("MainMenu");
    ASSERT_TRUE(ClickUntilEntered(window, "game.gui", "Confirm_Ok", "Exiting")) << GameLog();
    Stage("the exit is confirmed");
    EXPECT_TRUE(WaitFor([&] { return Entered("MainMenu") > menus; }, 120000ms)) << GameLog();
    const std::string log = GameLog();
    EXPECT_NE(log.find("From State Game to Exiting"), std::string::npos) << log;
    EXPECT_NE(log.find("From State Exiting to MainMenu"), std::string::npos) << log;
    Screenshot(window, "round_back_in_the_menu");

    CloseWindow(window);
    EXPECT_EQ(WaitExit(program, 120000ms), 0);
    mPrograms.clear();
    const std::string text = Log();
    EXPECT_EQ(text.find("Could not load the shot-data panel"), std::string::npos) << text;
    EXPECT_EQ(text.find("was not released"), std::string::npos) << text;
}


// An attribute of a player of the saved round ("" when there is none).
std::string SavedPlayer(const std::string& saved, const std::string& name, const std::string& attribute)
{
    const size_t at = saved.find("<p name=\"" + name + "\"");
    const size_t end = at == std::string::npos ? std::string::npos : saved.find('>', at);
    const size_t a = at == std::string::npos ? std::string::npos : saved.find(" " + attribute + "=\"", at);
    if (a == std::string::npos || a > end)
        return "";
    const size_t from = a + attribute.size() + 3;
    return saved.substr(from, saved.find('"', from) - from);
}

// A saved position ("x y z"); zeros for a text that is none.
std::array<double, 3> Position(const std::string& text)
{
    std::array<double, 3> p{0.0, 0.0, 0.0};
    std::sscanf(text.c_str(), "%lf %lf %lf", &p[0], &p[1], &p[2]);
    return p;
}

// The round on the second hole, as a player meets it: Anna slices, Ben's turn takes the mulligan
// back for her, she swings again and once more while the ball is away. One swing counts: her card holds one
// stroke and the mulligan; the other is told on the screen (the message panel at the top) and in the log.
TEST_F(RoundE2E, AMulliganCostsNothingAndASwingThatIsNotPlayedIsTold)
{
    WriteSettings("Window=\"0 0 800 450\" ShowShotData=\"0\" DistUnit=\"1\" Hardware=\"0\"");
    {
        std::ofstream saved(mUserFolder + "lastgame.xml");
        saved << "<gamestate><info course=\"courses/zel_demo/Course.xml\" type=\"stroke\" hole=\"2\" par=\"3\" "
                 "gimmie=\"3\" pinseed=\"7\" mulliganlimit=\"1\"/><holes h1=\"1\" h2=\"1\"/><players>"
                 "<p name=\"Anna\" tee=\"yellow\" shots=\"0\" pos=\"0 0 0\"><scorecard s0=\"4\"/></p>"
                 "<p name=\"Ben\" tee=\"yellow\" shots=\"0\" pos=\"0 0 0\"><scorecard s0=\"4\"/></p>"
                 "</players></gamestate>";
    }
    pid_t program = 0;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(StartAtTheMainMenu("Window=\"0 0 800 450\" ShowShotData=\"0\" DistUnit=\"1\" Hardware=\"0\"",
                                               program, window));
    ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "Frame_Resume", "Loading")) << GameLog() << Log();
    ASSERT_TRUE(WaitFor([&] { return Entered("Game") > 0; }, 240000ms)) << GameLog() << Log();
    const std::string saved = mUserFolder + "lastgame.xml";
    const auto console = [&](std::initializer_list<std::string> commands) { Console(window, commands); };
    const auto shot = [&](const char* azimuth)
    { console({std::string("shot_simulate_azimuth ") + azimuth, "shot_simulate 1"}); };
    // Anna slices; the turn goes to Ben.
    ASSERT_NO_FATAL_FAILURE(shot("12"));
    ASSERT_TRUE(WaitFor([&] { return SavedPlayer(ReadWholeFile(saved), "Ben", "next") == "true"; }, 300000ms))
        << ReadWholeFile(saved) << Log();
    Stage("Anna has sliced");
    EXPECT_EQ(SavedPlayer(ReadWholeFile(saved), "Anna", "shots"), "1");

    // Ben's turn offers the mulligan for Anna; the question's OK takes it.
    guiprobe::LaidOutGui game("content_parvane/guis/HV/game.gui", mWindowW, mWindowH);
    int mx = 0, my = 0, ox = 0, oy = 0;
    ASSERT_TRUE(game.Centre("Mulligan", mx, my));
    ASSERT_TRUE(game.Centre("Confirm_Ok", ox, oy));
    const auto taken = [&] { return SavedPlayer(ReadWholeFile(saved), "Anna", "mulligans") == "1"; };
    for (int i = 0; i < 30 && !taken(); ++i)
    {
        // Clicked again until it is taken: the button is on only once the turn waits for its shot.
        Xdo({"mousemove", "--window", window, std::to_string(mx), std::to_string(my), "click", "1"});
        Photograph(window, "round_mulligan_question", 20000ms);
        Xdo({"mousemove", "--window", window, std::to_string(ox), std::to_string(oy), "click", "1"});
        WaitFor(taken, 5000ms);
    }
    ASSERT_TRUE(taken()) << ReadWholeFile(saved) << Log();
    Stage("the mulligan is taken");
    EXPECT_EQ(SavedPlayer(ReadWholeFile(saved), "Anna", "shots"), "0");

    // Anna swings again, and again soon after: one of the two is played, the other told. The notice is held while
    // the test looks for it: its seconds can pass in a few frames of a slow machine before a picture is taken.
    ASSERT_NO_FATAL_FAILURE(console({"golf_shot_notice_hold 1"}));
    ASSERT_NO_FATAL_FAILURE(shot("0"));
    ASSERT_NO_FATAL_FAILURE(shot("0"));
    ASSERT_TRUE(WaitFor([&] { return Log().find(" not played: ") != std::string::npos; }, 300000ms)) << Log();
    // The panel where the HUD fitted it to the reason's text, narrower and shorter than the document lays it out
    // (by how much depends on the reason, which depends on how far the ball had come): the document the game
    // shows, written while the notice is held.
    std::remove("curr_gui.gui");
    ASSERT_NO_FATAL_FAILURE(console({"gui_SaveCurrent 1"}));
    ASSERT_TRUE(WaitFor([&] { return ReadWholeFile("curr_gui.gui").find("</Gui>") != std::string::npos; }, 120000ms));
    guiprobe::LaidOutGui shown("curr_gui.gui", mWindowW, mWindowH);
    ASSERT_TRUE(shown.Loaded());
    Rect notice;
    ASSERT_TRUE(LaidOutRect(shown, "Frame_Info", notice));
    const PngInfo told = ScreenshotUntil(
        window, "round_shot_not_played", [&](const PngInfo& png) { return PanelShown(png, notice); }, 60s);
    EXPECT_TRUE(PanelShown(told, notice)) << "the notice: " << Edge(told, notice);
    ASSERT_NO_FATAL_FAILURE(console({"golf_shot_notice_hold 0"}));
    Stage("a swing is told as not played");
    ASSERT_TRUE(WaitFor([&] { return SavedPlayer(ReadWholeFile(saved), "Ben", "next") == "true"; }, 300000ms))
        << ReadWholeFile(saved) << Log();
    const std::string round = ReadWholeFile(saved);
    EXPECT_EQ(SavedPlayer(round, "Anna", "shots"), "1") << round;
    EXPECT_EQ(SavedPlayer(round, "Anna", "mulligans"), "1") << round;
    const std::string log = Log();
    EXPECT_EQ(Occurrences(log, " not played: "), 1) << log;
    CloseAndExit(window, program);
}

// The window closed right after Sam's drive: after "Resume round" Kim's turn offers the drive back to Sam, as it
// did before the window closed, and the mulligan takes it back (Sam's turn again, no stroke, one mulligan
// used). A round saved by an older game does not keep what that needs: after its resume the greyed button says
// that the shot was played before the resume. The pictures of the HUD are kept as "resume_*.png".
TEST_F(RoundE2E, AShotJustBeforeTheWindowClosedIsTakenBackAfterTheResume)
{
    const std::string settings = "Window=\"0 0 800 450\" ShowShotData=\"0\" DistUnit=\"1\" Hardware=\"0\"";
    const std::string saved = mUserFolder + "lastgame.xml";
    WriteSettings(settings);
    {
        std::ofstream file(saved);
        file << "<gamestate><info course=\"courses/zel_demo/Course.xml\" type=\"stroke\" hole=\"2\" par=\"3\" "
                "gimmie=\"3\" pinseed=\"7\" mulliganlimit=\"3\"/><holes h1=\"1\" h2=\"1\"/><players>"
                "<p name=\"Sam\" tee=\"yellow\" shots=\"0\" pos=\"0 0 0\"><scorecard s0=\"4\"/></p>"
                "<p name=\"Kim\" tee=\"yellow\" shots=\"0\" pos=\"0 0 0\"><scorecard s0=\"5\"/></p>"
                "</players></gamestate>";
    }
    const auto resume = [&](pid_t& program, std::string& window)
    {
        // Each start's states are told in a game log of its own: the last start's goes (its game is closed).
        for (const std::string& name : ListFolder(mUserFolder + "Logs"))
            if (name.find("Game_Log_") == 0)
                std::filesystem::remove(mUserFolder + "Logs/" + name);
        ASSERT_NO_FATAL_FAILURE(StartAtTheMainMenu(settings, program, window));
        ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "Frame_Resume", "Loading")) << GameLog() << Log();
        ASSERT_TRUE(WaitFor([&] { return Entered("Game") > 0; }, 240000ms)) << GameLog() << Log();
    };
    const auto shot = [&](const std::string& window, const char* azimuth)
    {
        ASSERT_TRUE(Focus(window));
        ASSERT_TRUE(SetConsole(window, true));
        Xdo({"type", std::string("shot_simulate_azimuth ") + azimuth});
        Xdo({"key", "Return"});
        Xdo({"type", "shot_simulate 1"});
        Xdo({"key", "Return"});
        ASSERT_TRUE(SetConsole(window, false));
    };
    const auto turnOf = [&](const char* name)
    { return WaitFor([&] { return SavedPlayer(ReadWholeFile(saved), name, "next") == "true"; }, 300000ms); };

    // Sam drives; the round is saved at Kim's turn, and the window closes.
    pid_t program = 0;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(resume(program, window));
    ASSERT_NO_FATAL_FAILURE(shot(window, "12"));
    ASSERT_TRUE(turnOf("Kim")) << ReadWholeFile(saved) << Log();
    Stage("Sam has driven");
    const std::string closed = ReadWholeFile(saved);
    ASSERT_EQ(SavedPlayer(closed, "Sam", "shots"), "1") << closed;
    const std::string tee = SavedPlayer(closed, "Sam", "liebefore");
    ASSERT_FALSE(tee.empty()) << closed;
    CloseAndExit(window, program);

    // Resumed: the mulligan takes the drive back for Sam.
    ASSERT_NO_FATAL_FAILURE(resume(program, window));
    Stage("the round is resumed");
    guiprobe::LaidOutGui game("content_parvane/guis/HV/game.gui", mWindowW, mWindowH);
    int mx = 0, my = 0, ox = 0, oy = 0;
    ASSERT_TRUE(game.Centre("Mulligan", mx, my));
    ASSERT_TRUE(game.Centre("Confirm_Ok", ox, oy));
    const auto taken = [&] { return SavedPlayer(ReadWholeFile(saved), "Sam", "mulligans") == "1"; };
    for (int i = 0; i < 30 && !taken(); ++i)
    {
        // Clicked again until it is taken: the button is on only once the turn waits for its shot.
        Photograph(window, "resume_offered", 20000ms);
        Xdo({"mousemove", "--window", window, std::to_string(mx), std::to_string(my), "click", "1"});
        Xdo({"mousemove", "--window", window, std::to_string(ox), std::to_string(oy), "click", "1"});
        WaitFor(taken, 5000ms);
    }
    ASSERT_TRUE(taken()) << ReadWholeFile(saved) << Log();
    Stage("the drive is taken back");
    const std::string back = ReadWholeFile(saved);
    EXPECT_EQ(SavedPlayer(back, "Sam", "next"), "true") << back;
    EXPECT_EQ(SavedPlayer(back, "Sam", "shots"), "0") << back;
    // Back on the tee it was struck from (the lie set on the ground there again).
    const std::array<double, 3> from = Position(tee), now = Position(SavedPlayer(back, "Sam", "pos"));
    EXPECT_NEAR(now[0], from[0], 0.001) << back;
    EXPECT_NEAR(now[1], from[1], 0.05) << back;
    EXPECT_NEAR(now[2], from[2], 0.001) << back;

    // Sam drives again: one stroke stands. The file then loses what the mulligan needs, as an older game wrote
    // it, and the window closes.
    ASSERT_NO_FATAL_FAILURE(shot(window, "0"));
    ASSERT_TRUE(turnOf("Kim")) << ReadWholeFile(saved) << Log();
    EXPECT_EQ(SavedPlayer(ReadWholeFile(saved), "Sam", "shots"), "1");
    CloseAndExit(window, program);
    std::string older = ReadWholeFile(saved);
    for (size_t at = older.find("before=\""); at != std::string::npos; at = older.find("before=\"", at))
    {
        const size_t from = older.rfind(' ', at);
        older.erase(from, older.find('"', at + 8) + 1 - from);
        at = from;
    }
    ASSERT_EQ(older.find("before"), std::string::npos) << older;
    std::ofstream(saved) << older;

    ASSERT_NO_FATAL_FAILURE(resume(program, window));
    ASSERT_TRUE(LogShows("was played before the round was resumed")) << Log();
    Photograph(window, "resume_greyed", 20000ms);
    CloseAndExit(window, program);
}

// lastgame.xml edited by hand, resumed at 1024x768: Sam's lie written as words and his lie before his drive as
// NaNs. Each is refused with one line of "default.log" naming it; the round resumes with Sam's ball on his tee
// (never at the course's origin) and the drive standing, which the greyed "Mulligan" says ("Shot before resume");
// the round's other files stay as they were. The picture of the HUD is kept as "handedit_greyed.png".
TEST_F(RoundE2E, AHandEditedSavedRoundResumesWithoutWhatItCannotRead)
{
    const std::string settings = "Window=\"0 0 1024 768\" ShowShotData=\"0\" DistUnit=\"1\" Hardware=\"0\"";
    const std::string saved = mUserFolder + "lastgame.xml";
    WriteSettings(settings);
    {
        std::ofstream file(saved);
        file << "<gamestate><info course=\"courses/zel_demo/Course.xml\" type=\"stroke\" hole=\"2\" par=\"3\" "
                "gimmie=\"three feet\" pinseed=\"7\" mulliganlimit=\"3\" counter=\"1\" turnbefore=\"0\" "
                "counterbefore=\"0\"/>"
                "<holes h1=\"1\" h2=\"1\"/><players>"
                "<p name=\"Sam\" tee=\"yellow\" shots=\"1\" struck=\"1\" pos=\"by the bunker\" "
                "liebefore=\"nan nan nan\" strokesbefore=\"0\" struckbefore=\"0\"><scorecard s0=\"4\"/></p>"
                "<p name=\"Kim\" tee=\"yellow\" shots=\"0\" pos=\"0 0 0\" liebefore=\"0 0 0\"><scorecard s0=\"5\"/></p>"
                "</players></gamestate>";
    }
    pid_t program = 0;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(StartAtTheMainMenu(settings, program, window));
    // What else the game keeps in the user folder, as the round begins.
    std::map<std::string, std::string> kept;
    for (const std::string& name : ListFolder(mUserFolder))
        if (name != "lastgame.xml" && name != "default.log" && std::filesystem::is_regular_file(mUserFolder + name))
            kept[name] = ReadWholeFile(mUserFolder + name);
    ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "Frame_Resume", "Loading")) << GameLog() << Log();
    ASSERT_TRUE(WaitFor([&] { return Entered("Game") > 0; }, 240000ms)) << GameLog() << Log();
    // Kim's turn saves the round as it resumed.
    ASSERT_TRUE(WaitFor([&] { return SavedPlayer(ReadWholeFile(saved), "Kim", "next") == "true"; }, 300000ms))
        << ReadWholeFile(saved) << Log();
    ASSERT_TRUE(LogShows("was played before the round was resumed")) << Log();
    Stage("the round is resumed");
    const std::string log = Log();
    EXPECT_EQ(Occurrences(log, "<p pos=\"by the bunker\"> is not a position (three finite numbers); the ball is put "
                               "on the player's tee of the hole"),
              1)
        << log;
    EXPECT_EQ(Occurrences(log, "<p liebefore=\"nan nan nan\"> is not a position (three finite numbers); the last "
                               "shot cannot be taken back"),
              1)
        << log;
    // Told once: the menu's look at the file before the round reads it says nothing.
    EXPECT_EQ(Occurrences(log, "<info gimmie=\"three feet\"> is not a number; 3 is used"), 1) << log;
    EXPECT_EQ(Occurrences(log, "<p pos="), 1) << log;
    EXPECT_EQ(Occurrences(log, "<p liebefore="), 1) << log;
    const std::string round = ReadWholeFile(saved);
    EXPECT_EQ(SavedPlayer(round, "Sam", "shots"), "1") << round;
    for (const char* name : {"Sam", "Kim"})
    {
        const std::array<double, 3> lie = Position(SavedPlayer(round, name, "pos"));
        EXPECT_GT(std::fabs(lie[0]) + std::fabs(lie[2]), 1.0) << name << " at the origin: " << round;
    }
    EXPECT_EQ(round.find("before"), std::string::npos) << "no shot kept to take back: " << round;
    Photograph(window, "handedit_greyed", 20000ms);
    for (const auto& [name, text] : kept)
        EXPECT_EQ(ReadWholeFile(mUserFolder + name), text) << name;
    CloseAndExit(window, program);
}

}  // namespace
