// Starts the built program on an X display (its own Xvfb when there is none), drives it with xdotool
// and checks what it leaves behind: the log, a screenshot, a console command's effect, the saved
// settings, and the single-instance guard.

#include "tests/game/shell/ZELClubE2E.h"

namespace
{

TEST_F(ZELClubE2E, RunsTakesInputAndSavesSettingsOnClose)
{
    // A stored windowed size that fits the desktop stands (and keeps the software renderer quick).
    WriteSettings("");
    const pid_t first = StartProgram();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitFor([&] { return Log().find("Created window: <") != std::string::npos; }, 120000ms))
        << Log() << ReadWholeFile(mRoot + "/stdout.txt");
    const std::string log = Log();
    EXPECT_NE(log.find("| Initializing Halvek Engine ("), std::string::npos);
    EXPECT_NE(log.find("ZoviRare 34442.1.8"), std::string::npos);
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + log.find("Created window: <"), "Created window: <%d x %d>", &width, &height),
              2);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 450);

    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(Focus(window));

    // F11: a screenshot of the whole window.
    Xdo({"key", "F11"});
    std::string shot;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            for (const std::string& name : ListFolder("ScreenShots"))
                if (IsGameScreenshot(name))
                    shot = "ScreenShots/" + name;
            return !shot.empty();
        },
        60000ms));
    const PngInfo png = WaitForPng(shot);
    EXPECT_EQ(png.width, width);
    EXPECT_EQ(png.height, height);
    EXPECT_TRUE(png.pixelsComplete);

    // The back-quote key opens the console; a typed command changes the renderer's texture filter,
    // which the renderer logs when it applies it.
    Xdo({"key", "grave"});
    Xdo({"type", "--delay", "80", "r_textureFilter bilinear"});
    Xdo({"key", "Return"});
    EXPECT_TRUE(
        WaitFor([&] { return Log().find("Using 'bilinear' filtering by default") != std::string::npos; }, 60000ms))
        << Log();

    // A second start leaves at once and brings the first to the front.
    const pid_t second = Spawn({"./ZELClub", "-legacy"}, mEnv, "/dev/null");
    ASSERT_GT(second, 0);
    EXPECT_EQ(WaitExit(second, 120000ms), 0);
    EXPECT_TRUE(WaitFor(
        [&] { return Log().find("A second start asked this window to come to the front") != std::string::npos; },
        5000ms));
    EXPECT_NE(Log().find("| Initializing Halvek Engine ("), std::string::npos) << "the second start touched the log";

    CloseWindow(window);
    EXPECT_EQ(WaitExit(first, 120000ms), 0);
    mPrograms.clear();
    const std::string settings = ReadWholeFile(mUserFolder + "settings.xml");
    EXPECT_NE(settings.find("Window=\"0 0 800 450\""), std::string::npos) << settings;
    // The engine started with its own materials, the batcher and the debug font, and its shutdown gave
    // every resource back.
    const std::string closed = Log();
    EXPECT_EQ(closed.find("Failed to load engine materials"), std::string::npos) << closed;
    EXPECT_EQ(closed.find("Could not load debug font"), std::string::npos) << closed;
    EXPECT_EQ(closed.find("was not released"), std::string::npos) << closed;
    EXPECT_EQ(closed.find("was never destroyed"), std::string::npos) << closed;
}

// The screens a player goes through to the first tee: the splash, the main menu with the demo course, its
// round options and hole choice, loading, the round. Each button is clicked where the GUI library lays it out
// for the window; the main menu, the options and the first tee are photographed (kept with ZEL_E2E_DUMP).
TEST_F(ZELClubE2E, TheGameShowsTheDemoCourseFromItsFirstTee)
{
    // The pictures are judged by their means: a small window keeps the software renderer's frames short.
    // The frames are drawn as a player's are, with every pass of the renderer.
    mFullQualityFrames = true;
    WriteSettings("Window=\"0 0 480 270\"");
    const pid_t pid = StartProgram({"./ZELClub", "-legacy", "-pc"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return Log().find("Created window: <") != std::string::npos; }, 120000ms)) << Log();
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(Focus(window));
    ASSERT_NO_FATAL_FAILURE(ThroughTheMenusToTheRound(window, true));
    EXPECT_NE(Log().find("Loading course: courses/zel_demo/Course.xml"), std::string::npos) << Log();
    // The game mode writes its line once the round's documents are loaded, a moment after "Game" is entered.
    EXPECT_TRUE(WaitFor(
        [&] { return GameLog().find("GolfLogic init mode 0 , course Course.xml, setup_xml ") != std::string::npos; },
        60000ms))
        << GameLog();
    // The zones around the tee stream in and the start fades in, slower in a sanitizer build: shots are
    // taken until the view shows them or three minutes have passed.
    std::set<std::string> seen = ListFolder("ScreenShots");
    std::string shot;
    std::array<double, 3> sky{}, ground{};
    const auto deadline = WaitDeadline(180s);
    do
    {
        std::this_thread::sleep_for(2000ms);
        Xdo({"windowfocus", window});
        Xdo({"key", "F11"});
        shot.clear();
        ASSERT_TRUE(WaitFor(
            [&]
            {
                for (const std::string& name : ListFolder("ScreenShots"))
                    if (!seen.count(name) && IsGameScreenshot(name))
                        shot = name;
                return !shot.empty();
            },
            kFrameNet));
        seen.insert(shot);
        const PngInfo png = WaitForPng("ScreenShots/" + shot);
        ASSERT_TRUE(png.pixelsComplete);
        // The top quarter is sky, the bottom quarter the fairway in front of the tee.
        sky = png.MeanOfRows(0, png.height / 4);
        ground = png.MeanOfRows(png.height * 3 / 4, png.height);
    } while (!(sky[2] > sky[0] && ground[1] > ground[0] + 20.0 && ground[1] > ground[2] + 20.0) &&
             std::chrono::steady_clock::now() < deadline);
    std::filesystem::copy_file("ScreenShots/" + shot, mRoot + "/first_tee.png");
    mDumps.push_back("first_tee.png");
    EXPECT_GT(sky[2], sky[0]) << "blue sky";
    EXPECT_GT(ground[1], ground[0] + 20.0) << "green ground";
    EXPECT_GT(ground[1], ground[2] + 20.0) << "green ground";
    // The round begins on hole 1 of the demo course once a click has skipped the hole's fly-over.
    const std::string saved =
        WaitForTheRoundToStart(mUserFolder + "lastgame.xml",
                               [&] {
                                   Xdo({"mousemove", "--window", window, "100", "100", "click", "1"});
                               });
    EXPECT_NE(saved.find("<info course=\"courses/zel_demo/Course.xml\" type=\"stroke\" hole=\"1\""), std::string::npos)
        << saved;
    CloseWindow(window);
    EXPECT_EQ(WaitExit(pid, 120000ms), 0);
    mPrograms.clear();
    const std::string log = Log();
    EXPECT_EQ(log.find("Could not"), std::string::npos) << log;
    EXPECT_EQ(log.find("not found"), std::string::npos) << log;
    EXPECT_EQ(log.find("was not released"), std::string::npos) << log;
}

// The main menu's long drive: straight through loading onto the drivers' range, a range game on hole 19.
TEST_F(ZELClubE2E, TheLongDriveButtonLeadsToTheLongDriveTee)
{
    WriteSettings("Window=\"0 0 800 450\"");
    const pid_t pid = StartProgram({"./ZELClub", "-legacy", "-pc"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return Log().find("Created window: <") != std::string::npos; }, 120000ms)) << Log();
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(Focus(window));
    ASSERT_NO_FATAL_FAILURE(ToTheMainMenu(window));
    ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "Frame_LD", "Longdrive")) << GameLog() << Log();
    ASSERT_TRUE(WaitFor([&] { return Entered("Game") > 0; }, 240000ms)) << GameLog() << Log();
    // The game state logs its set-up once its GUI is loaded, a moment after it was entered.
    EXPECT_TRUE(WaitFor([&] { return GameLog().find("GolfLogic init mode") != std::string::npos; }, 60000ms))
        << GameLog();
    const std::string game = GameLog();
    EXPECT_NE(game.find("From State Longdrive to Loading"), std::string::npos) << game;
    EXPECT_NE(game.find("GolfLogic init mode 3 , course Course.xml, setup_xml "), std::string::npos) << game;
    EXPECT_NE(game.find("<ply name=\"Vevede\" tee=\"yellow\"/>"), std::string::npos) << game;
    EXPECT_NE(game.find("course=\"courses/vevede_drivers_range/Course.xml\" hole=\"19\""), std::string::npos) << game;
    EXPECT_NE(Log().find("Loading course: courses/vevede_drivers_range/Course.xml"), std::string::npos) << Log();
    std::string shot;
    ExpectTheCourseInView(
        window,
        [&](const char* key) {
            Xdo({"key", key});
        },
        &shot);
    if (!shot.empty())
    {
        std::filesystem::copy_file("ScreenShots/" + shot, mRoot + "/longdrive_tee.png");
        mDumps.push_back("longdrive_tee.png");
    }
    CloseWindow(window);
    EXPECT_EQ(WaitExit(pid, 120000ms), 0);
    mPrograms.clear();
    EXPECT_EQ(Log().find("Could not"), std::string::npos) << Log();
}

TEST_F(ZELClubE2E, HiResShotWritesAPngOfTheAskedSize)
{
    WriteSettings("");
    const pid_t pid = StartProgram();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return Log().find("Created window: <") != std::string::npos; }, 120000ms)) << Log();
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(Focus(window));
    Xdo({"key", "grave"});
    Xdo({"type", "--delay", "80", "sc_HiResShot 640 360"});
    Xdo({"key", "Return"});
    std::string shot;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            for (const std::string& name : ListFolder("ScreenShots"))
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
                    shot = "ScreenShots/" + name;
            return !shot.empty();
        },
        20000ms))
        << Log();
    const PngInfo png = WaitForPng(shot);
    EXPECT_EQ(png.width, 640);
    EXPECT_EQ(png.height, 360);
    EXPECT_TRUE(png.pixelsComplete);
    CloseWindow(window);
    EXPECT_EQ(WaitExit(pid, 120000ms), 0);
    mPrograms.clear();
}

// The harness finds the console open or closed by the grey of the window's top half, and a step that types
// into the console or into the game relies on it. While a command's name is half typed the console lists the
// names it could complete in a dark box over its right side; a frame drawn then is still on the screen when
// the next step looks, so the console reads open with that box as without it, and closed once closed.
TEST_F(ZELClubE2E, TheConsoleReadsOpenWhileItListsCompletionsAndClosedOnceClosed)
{
    pid_t program = 0;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(StartAtTheMainMenu("Window=\"0 0 640 360\"", program, window));
    const auto judged = [&](const char* state, const char* typed, bool open)
    {
        SCOPED_TRACE(state);
        if (typed)
            Xdo({"type", typed});
        // The second picture's key is taken a frame after the first's: the frame that took the keys is shown.
        ASSERT_TRUE(Photograph(window, std::string("console_") + state + "_1").pixelsComplete);
        ASSERT_TRUE(Photograph(window, std::string("console_") + state).pixelsComplete);
        const std::vector<uint8_t> area = GrabConsoleArea(window);
        std::printf("%dx%d, %s: %.1f%% of the judged area grey\n", mWindowW, mWindowH, state, 100.0 * GreyShare(area));
        if (ConsoleShown(area) != open)
            DumpArea(area, state);
        EXPECT_EQ(ConsoleShown(area), open) << 100.0 * GreyShare(area) << "% grey";
    };
    ASSERT_TRUE(SetConsole(window, true));
    ASSERT_NO_FATAL_FAILURE(judged("open", nullptr, true));
    // "e": every name beginning with it is listed.
    ASSERT_NO_FATAL_FAILURE(judged("completions", "e", true));
    Xdo({"key", "BackSpace"});
    ASSERT_NO_FATAL_FAILURE(judged("open_again", nullptr, true));
    ASSERT_TRUE(SetConsole(window, false));
    ASSERT_NO_FATAL_FAILURE(judged("closed", nullptr, false));
    CloseAndExit(window, program);
}

TEST_F(ZELClubE2E, TestModeStartsTheTestProviderAndKeepsItsType)
{
    WriteSettings("Hardware=\"3\"");
    const pid_t program = StartProgram({"./ZELClub", "-pc", "-legacy"});
    ASSERT_GT(program, 0);
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << Log() << ReadWholeFile(mRoot + "/stdout.txt");
    bool providerLog = false;
    EXPECT_TRUE(WaitFor(
        [&]
        {
            for (const std::string& name : ListFolder(mUserFolder + "Logs"))
                providerLog = providerLog || name.find("PC_Log_") == 0;
            return providerLog;
        },
        5000ms))
        << "the test provider did not open its log";
    CloseWindow(window);
    EXPECT_EQ(WaitExit(program, 120000ms), 0);
    mPrograms.clear();
    EXPECT_NE(ReadWholeFile(mUserFolder + "settings.xml").find("Hardware=\"0\""), std::string::npos)
        << "the type in use is what is saved";
}

TEST_F(ZELClubE2E, BallFlightBlockFromAnotherProgramIsRefused)
{
    // The ball-flight provider without its program: nothing but the program may feed it.
    WriteSettings("Hardware=\"1\" BFPath=\"" + mRoot + "/missing.exe\"");
    const pid_t program = StartProgram();
    ASSERT_GT(program, 0);
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << Log() << ReadWholeFile(mRoot + "/stdout.txt");

    std::vector<uint8_t> shot(488, 0);
    shot[0] = 4;  // SHOT DETECTED
    ASSERT_TRUE(WaitFor([&] { return SendToGameWindow(0, shot); }, 60000ms));
    const std::string refused = "Ball-flight block from process " + std::to_string(getpid()) + " refused";
    EXPECT_TRUE(WaitFor([&] { return Log().find(refused) != std::string::npos; }, 60000ms)) << Log();
    EXPECT_EQ(Log().find("BF version"), std::string::npos) << "the stranger's block was read";

    CloseWindow(window);
    EXPECT_EQ(WaitExit(program, 120000ms), 0);
    mPrograms.clear();
}

TEST_F(ZELClubE2E, FatalSignalWritesACrashDumpIntoTheUserFolder)
{
    WriteSettings("");
    const pid_t program = StartProgram();
    ASSERT_GT(program, 0);
    ASSERT_TRUE(WaitFor([&] { return Log().find("Created window: <") != std::string::npos; }, 120000ms));
    ASSERT_FALSE(FindWindow().empty());  // well into its frames
    kill(program, SIGSEGV);
    EXPECT_EQ(WaitExit(program, 120000ms), -2);  // ended by the signal, not by an exit
    mPrograms.clear();
    const std::string dump = ReadWholeFile(mUserFolder + "minidump.dmp");
    EXPECT_NE(dump.find("signal 11"), std::string::npos) << dump;
}

TEST_F(ZELClubE2E, TestModeShotFromTheConsoleIsTaken)
{
    WriteSettings("Hardware=\"3\"");
    const pid_t program = StartProgram({"./ZELClub", "-pc", "-legacy"});
    ASSERT_GT(program, 0);
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << Log() << ReadWholeFile(mRoot + "/stdout.txt");
    std::string providerLog;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            for (const std::string& name : ListFolder(mUserFolder + "Logs"))
                if (name.find("PC_Log_") == 0)
                    providerLog = mUserFolder + "Logs/" + name;
            return !providerLog.empty();
        },
        5000ms));
    ASSERT_TRUE(Focus(window));
    Xdo({"key", "grave"});
    Xdo({"type", "--delay", "80", "shot_simulate 1"});
    Xdo({"key", "Return"});
    EXPECT_TRUE(
        WaitFor([&] { return ReadWholeFile(providerLog).find("SHOT taken id 0") != std::string::npos; }, 5000ms))
        << ReadWholeFile(providerLog);
    CloseWindow(window);
    EXPECT_EQ(WaitExit(program, 120000ms), 0);
    mPrograms.clear();
}

TEST_F(ZELClubE2E, TerminationSignalClosesLikeTheCloseButton)
{
    for (int sig : {SIGTERM, SIGINT})
    {
        WriteSettings("");
        const pid_t program = StartProgram();
        ASSERT_GT(program, 0);
        ASSERT_FALSE(FindWindow().empty()) << Log() << ReadWholeFile(mRoot + "/stdout.txt");
        ASSERT_TRUE(WaitFor([&] { return Entered("Splash") > 0; }, 30000ms)) << GameLog() << Log();
        // A peer that closed its end of a connection raises SIGPIPE on the next write: ignored, it never
        // ends the game (a program it ended would not exit with 0 below).
        kill(program, SIGPIPE);
        kill(program, sig);
        EXPECT_EQ(WaitExit(program, 120000ms), 0) << "signal " << sig;
        mPrograms.clear();
        // The settings were saved on the way out: the stored file is the program's, not the test's.
        const std::string settings = ReadWholeFile(mUserFolder + "settings.xml");
        EXPECT_NE(settings.find("DistUnit=\""), std::string::npos) << settings;
    }
}

// The round streams the terrain around the tee and flies over the hole before the first shot; the
// software renderer on a busy machine draws few frames a second, so every step waits on what the program
// shows or writes rather than on time.
TEST_F(ZELClubE2E, ShotSimulatePlaysTheFirstStrokeOfTheDemoCourse)
{
    // A small window keeps the software renderer's frames short; 480 pixels leave the console's input
    // line clear of the name completions drawn over its right side.
    WriteSettings("Window=\"0 0 480 270\"");
    const pid_t program = StartProgram({"./ZELClub", "-legacy", "-pc"});
    ASSERT_GT(program, 0);
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << Log() << ReadWholeFile(mRoot + "/stdout.txt");
    ASSERT_TRUE(Focus(window));
    ASSERT_NO_FATAL_FAILURE(ThroughTheMenusToTheRound(window, false));
    Stage("the menus led to the round");
    std::string providerLog;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            for (const std::string& name : ListFolder(mUserFolder + "Logs"))
                if (name.find("PC_Log_") == 0)
                    providerLog = mUserFolder + "Logs/" + name;
            return !providerLog.empty();
        },
        30000ms))
        << Log();

    // The round saves itself before the first player's first shot, once the terrain around the tee is in;
    // a click skips the hole's fly-over.
    const std::string saved = mUserFolder + "lastgame.xml";
    ASSERT_TRUE(Focus(window));
    const std::string first =
        WaitForTheRoundToStart(saved,
                               [&] {
                                   Xdo({"mousemove", "--window", window, "100", "100", "click", "1"});
                               });
    ASSERT_FALSE(first.empty()) << Log();
    Stage("the round has started");
    EXPECT_NE(ReadWholeFile(saved).find("shots=\"0\""), std::string::npos) << ReadWholeFile(saved);

    // "shot_simulate 1" typed into the console at xdotool's own pace, once: every key reaches the console
    // however few frames a second the software renderer draws, and the test provider takes a shot.
    ASSERT_TRUE(Focus(window));
    ASSERT_TRUE(SetConsole(window, true));
    Xdo({"type", "shot_simulate 1"});
    Xdo({"key", "Return"});
    ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(providerLog).find("SHOT taken") != std::string::npos; }, 60000ms))
        << ReadWholeFile(providerLog);
    Stage("the test shot is taken");
    EXPECT_TRUE(SetConsole(window, false));

    // The ball flies, comes to rest, the stroke counts and the round is saved again before the next shot.
    // That is some twenty seconds of game time, and a frame counts at most a fifth of a second of it: at
    // a frame or two a second on a saturated machine it takes minutes.
    ASSERT_TRUE(WaitFor(
        [&]
        {
            const std::string text = ReadWholeFile(saved);
            return text.find("shots=\"0\"") == std::string::npos && text.find("shots=\"1\"") != std::string::npos;
        },
        300000ms))
        << ReadWholeFile(saved) << Log();
    Stage("the stroke is counted and saved");
    const std::string text = ReadWholeFile(saved);
    EXPECT_NE(text.find("<info course=\"courses/zel_demo/Course.xml\" type=\"stroke\" hole=\"1\""), std::string::npos)
        << text;
    EXPECT_EQ(text.find("<gamestate>", 1), std::string::npos) << "one saved game, not several: " << text;

    EXPECT_EQ(Log().find("GL_INVALID"), std::string::npos) << Log();
    CloseWindow(window);
    EXPECT_EQ(WaitExit(program, 120000ms), 0);
    mPrograms.clear();
}

// ---- Damaged courses, set-ups and a lost display: the game stays up, or closes the ordinary way. ----

TEST_F(ZELClubE2E, TreesClaimingHugeSidesWithoutCachesLeaveTheCourseUpAndDrawn)
{
    WriteSettings("");
    CopyDemoCourse();
    // Files the game has to generate from (no cache, a version it still generates) whose levels claim
    // more sides than an int can count past.
    for (const char* tree : {"oak", "pine", "birch"})
    {
        const std::string xml = std::string("courses/zel_demo/trees/") + tree + ".xml";
        ReplaceInFile(xml, "Ver=\"7\"", "Ver=\"6\"");
        for (const char* sides : {"3", "4", "5", "6", "8", "10"})
            ReplaceInFile(xml, std::string("Sides=\"") + sides + "\"", "Sides=\"2147483647\"");
        std::filesystem::remove(std::string("courses/zel_demo/trees/") + tree + ".bin");
    }
    const pid_t pid = StartProgram({"./ZELClub", "-legacy", "-pc"});
    ASSERT_GT(pid, 0);
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << Log() << ReadWholeFile(mRoot + "/stdout.txt");
    ASSERT_TRUE(Focus(window));
    ASSERT_NO_FATAL_FAILURE(ThroughTheMenusToTheRound(window, false));
    ASSERT_TRUE(WaitFor([&] { return Log().find("the tree cannot be built") != std::string::npos; }, 60000ms))
        << Log() << ReadWholeFile(mRoot + "/stdout.txt");
    ExpectTheCourseInView(window, [&](const char* key) { Xdo({"key", key}); });
    EXPECT_NE(Log().find("level 0 has 2147483647 sides, more than a branch mesh holds"), std::string::npos);
    EXPECT_NE(Log().find("correctly named in 'foliage.xml'"), std::string::npos) << "the loader skips the tree";
    CloseWindow(window);
    EXPECT_EQ(WaitExit(pid, 120000ms), 0);
    mPrograms.clear();
    ExpectNoSanitizerReport(ReadWholeFile(mRoot + "/stdout.txt"));
}

TEST_F(ZELClubE2E, AFirstTeeThatIsNoNumberStillStartsTheRoundOnTheTee)
{
    WriteSettings("Window=\"0 0 480 270\"");
    CopyDemoCourse();
    ReplaceInFile("courses/zel_demo/Course.xml", "ValidPos=\"300 12 700\"", "ValidPos=\"3e38 -3e38 nan\"");
    const pid_t pid = StartProgram({"./ZELClub", "-legacy", "-pc"});
    ASSERT_GT(pid, 0);
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << Log() << ReadWholeFile(mRoot + "/stdout.txt");
    ASSERT_TRUE(Focus(window));
    ASSERT_NO_FATAL_FAILURE(ThroughTheMenusToTheRound(window, false));
    const std::string text =
        WaitForTheRoundToStart(mUserFolder + "lastgame.xml",
                               [&] {
                                   Xdo({"mousemove", "--window", window, "100", "100", "click", "1"});
                               });
    ASSERT_FALSE(text.empty()) << Log();
    EXPECT_NE(Log().find("<Info ValidPos=\"3e38 -3e38 nan\"> is not a position on a course"), std::string::npos)
        << Log();
    // Hole 1's yellow tee of the demo course, (480, 96, 3552) in editor units, the ball on the ground there.
    EXPECT_NE(text.find("pos=\"316.000 12.021 700.000\""), std::string::npos) << text;
    CloseWindow(window);
    EXPECT_EQ(WaitExit(pid, 120000ms), 0);
    mPrograms.clear();
    ExpectNoSanitizerReport(ReadWholeFile(mRoot + "/stdout.txt"));
}

// A saved round that names five thousand players, resumed from the main menu: the round goes on with the
// players a game holds, says once how many were left out, and saves itself with them.
TEST_F(ZELClubE2E, ASavedRoundOfFiveThousandPlayersResumesWithTheCappedRoster)
{
    WriteSettings("Window=\"0 0 480 270\"");
    const std::string saved = mUserFolder + "lastgame.xml";
    {
        std::ofstream round(saved);
        round << "<gamestate><info course=\"courses/zel_demo/Course.xml\" type=\"stroke\" hole=\"1\" par=\"4\" "
                 "gimmie=\"3\"/><players>";
        for (int i = 0; i < 5000; ++i)
            round << "<p name=\"Player " << i << "\" tee=\"yellow\" next=\"" << (i == 0 ? "true" : "false")
                  << "\" score=\"0\" shots=\"0\" inhole=\"false\" pos=\"316.000 12.021 700.000\" hand=\"right\"/>";
        round << "</players></gamestate>";
    }
    const pid_t pid = StartProgram({"./ZELClub", "-legacy", "-pc"});
    ASSERT_GT(pid, 0);
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << Log() << ReadWholeFile(mRoot + "/stdout.txt");
    ASSERT_TRUE(Focus(window));
    ASSERT_NO_FATAL_FAILURE(ToTheMainMenu(window));
    ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "Frame_Resume", "Loading")) << GameLog() << Log();
    EXPECT_NE(GameLog().find("State_Base Resume Loading"), std::string::npos) << GameLog();
    // The round saves itself again (with a pin of its own) once it goes on.
    std::string text;
    for (int i = 0; i < 60 && text.empty(); ++i)
    {
        Xdo({"mousemove", "--window", window, "100", "100", "click", "1"});
        if (WaitFor([&] { return ReadWholeFile(saved).find("pinseed=") != std::string::npos; }, 3000ms))
            text = ReadWholeFile(saved);
    }
    ASSERT_FALSE(text.empty()) << Log();
    int players = 0;
    for (size_t p = text.find("<p "); p != std::string::npos; p = text.find("<p ", p + 1))
        ++players;
    EXPECT_EQ(players, 64) << text;
    const std::string log = Log();
    const size_t said = log.find("names 5000 players");
    EXPECT_NE(said, std::string::npos) << log;
    EXPECT_EQ(said, log.rfind("names 5000 players")) << "said once";
    EXPECT_NE(log.find("4936 are left out"), std::string::npos) << log;
    EXPECT_EQ(log.find("Too many materials"), std::string::npos);
    CloseWindow(window);
    EXPECT_EQ(WaitExit(pid, 120000ms), 0);
    mPrograms.clear();
    ExpectNoSanitizerReport(ReadWholeFile(mRoot + "/stdout.txt"));
}

TEST_F(ZELClubE2E, LosingTheDisplayClosesLikeTheCloseButton)
{
    // The test's own X server, whatever display the test itself runs on: it is the one that goes away.
    if (mXvfb <= 0)
    {
        ASSERT_TRUE(StartXvfb());
        for (std::string& e : mEnv)
            if (e.rfind("DISPLAY=", 0) == 0)
                e = "DISPLAY=" + mDisplay;
        mEnv.erase(std::remove_if(mEnv.begin(), mEnv.end(),
                                  [](const std::string& e) { return e.rfind("XAUTHORITY=", 0) == 0; }),
                   mEnv.end());
    }
    WriteSettings("");
    const pid_t program = StartProgram({"./ZELClub", "-legacy", "-pc"});
    ASSERT_GT(program, 0);
    ASSERT_FALSE(FindWindow().empty()) << Log() << ReadWholeFile(mRoot + "/stdout.txt");
    // Well into the frames: the splash is shown.
    ASSERT_TRUE(WaitFor([&] { return Entered("Splash") > 0; }, 60000ms)) << GameLog() << Log();
    kill(mXvfb, SIGTERM);
    WaitExit(mXvfb, 10000ms);
    mXvfb = -1;
    EXPECT_EQ(WaitExit(program, 120000ms), 0) << Log() << ReadWholeFile(mRoot + "/stdout.txt");
    mPrograms.clear();
    EXPECT_NE(Log().find("The connection to the display was lost: the game closes"), std::string::npos) << Log();
    // The settings were saved on the way out: the stored file is the program's, not the test's.
    const std::string settings = ReadWholeFile(mUserFolder + "settings.xml");
    EXPECT_NE(settings.find("DistUnit=\""), std::string::npos) << settings;
    ExpectNoSanitizerReport(ReadWholeFile(mRoot + "/stdout.txt"));
}

}  // namespace
