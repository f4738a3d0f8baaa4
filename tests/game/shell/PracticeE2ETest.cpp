// The contest and practice choices through the menus: the closest-to-the-pin options list the demo course's
// holes, a tee of its first par-3 hole starts the contest; on the driving range the statistics page lists
// the shots played; after a session of a two-player round, a contest and the long drive every practice
// area offers its choices inside its view, takes a click on a drawn flag and gives the view up to the
// flight of its shot. The option screens, the statistics page and the areas are photographed on the way.
//
// The practice areas' walk runs at 800 x 450 unless ZEL_PRACTICE_E2E_WINDOW says otherwise ("1024x768");
// ZEL_PRACTICE_E2E_SESSION=0 walks the areas straight after the start, without the session before them;
// with ZEL_PRACTICE_E2E_PICTURES naming a folder its photographs are copied there.
#include "tests/game/shell/ZELClubE2E.h"

namespace
{

class PracticeE2E : public ZELClubE2E
{
protected:
    // One test shot typed into the console.
    void SimulateShot(const std::string& window)
    {
        ASSERT_TRUE(Focus(window));
        ASSERT_TRUE(SetConsole(window, true));
        Xdo({"type", "shot_simulate 1"});
        Xdo({"key", "Return"});
        EXPECT_TRUE(SetConsole(window, false));
    }

    // F11 until the screen has faded in from black (the sky blue at the top, and the grass green at the bottom
    // when asked), or the time is up.
    PngInfo ScreenshotFadedIn(const std::string& window, const std::string& name, bool grass)
    {
        PngInfo png;
        const auto deadline = WaitDeadline(60s);
        do
        {
            png = Screenshot(window, name);
            if (png.pixelsComplete)
            {
                const std::array<double, 3> top = png.MeanOfRows(0, png.height / 20);
                const std::array<double, 3> bottom = png.MeanOfRows(png.height * 19 / 20, png.height);
                if (top[2] > top[0] + 30.0 && (!grass || bottom[1] > bottom[0] + 20.0))
                    break;
            }
        } while (std::chrono::steady_clock::now() < deadline);
        return png;
    }

    // The game log's first entry of a game mode the game state started (or its newest), with its setup on
    // one line.
    std::string GameModeLine(bool newest = false)
    {
        const std::string log = GameLog();
        const size_t at = newest ? log.rfind("GolfLogic init mode") : log.find("GolfLogic init mode");
        const size_t end = at == std::string::npos ? at : log.find("</setup>", at);
        if (end == std::string::npos)
            return std::string();
        std::string line;
        for (size_t i = at; i < end; ++i)
        {
            if (log[i] == '\n')
                while (i + 1 < end && log[i + 1] == ' ')
                    ++i;
            else
                line += log[i];
        }
        return line;
    }
};

TEST_F(PracticeE2E, AHoleAndTeeOfTheClosestToThePinOptionsStartTheContest)
{
    pid_t program = 0;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(StartAtTheMainMenu("Window=\"0 0 800 450\" DistUnit=\"1\"", program, window));
    ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "CTP", "OptionsCTP")) << GameLog() << Log();

    // The first par-3 hole's row stands where the row template is: its back tee, then "Frame_Play". A click
    // during the fade-in is not taken, so both are repeated until the contest loads.
    const int before = Entered("Loading");
    bool loading = false;
    for (int i = 0; i < 12 && !loading; ++i)
    {
        ASSERT_TRUE(ClickFrame(window, "options_ctp.gui", "CheckBack"));
        if (i == 0)
        {
            // The hole list reaches down nearly to the bottom edge: only the sky shows the course picture.
            const PngInfo shot = ScreenshotFadedIn(window, "options_ctp", false);
            ASSERT_TRUE(shot.pixelsComplete);
            const std::array<double, 3> top = shot.MeanOfRows(0, shot.height / 20);
            EXPECT_GT(top[2], top[0] + 30.0) << "sky";
        }
        ASSERT_TRUE(ClickFrame(window, "options_ctp.gui", "Frame_Play"));
        loading = WaitFor([&] { return Entered("Loading") > before; }, 10000ms);
    }
    ASSERT_TRUE(loading) << GameLog() << Log();
    EXPECT_NE(GameLog().find("State_Base CTP Loading"), std::string::npos) << GameLog();
    ASSERT_TRUE(WaitFor([&] { return !GameModeLine().empty(); }, 240000ms)) << GameLog() << Log();
    const std::string line = GameModeLine();
    EXPECT_NE(line.find("mode 1 "), std::string::npos) << line;
    EXPECT_NE(line.find("Par3tee=\"black\" type=\"ctp\""), std::string::npos) << line;
    EXPECT_GT(Entered("Game"), 0) << GameLog();
    Screenshot(window, "ctp_contest");

    CloseAndExit(window, program);
}

// The mean brightness of a rectangle of the picture (window pixels, top-left origin).
double Brightness(const PngInfo& png, int x0, int y0, int x1, int y1)
{
    double sum = 0.0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                sum += png.pixels[(size_t(y) * png.width + x) * png.channels + c];
    return sum / (3.0 * double(y1 - y0) * double(x1 - x0));
}

TEST_F(PracticeE2E, TheStatisticsPageListsTheRangeShots)
{
    // The shot data closes by itself, so every shot is written and counted at once. The page is judged by
    // its mean brightness: a small window keeps the software renderer's frames short.
    pid_t program = 0;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(
        StartAtTheMainMenu("Window=\"0 0 480 270\" DistUnit=\"1\" ShowShotData=\"0\"", program, window));
    ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "Range", "OptionsPractice")) << GameLog() << Log();
    ASSERT_TRUE(ClickUntilEntered(window, "options_practice.gui", "Frame_Range", "Loading")) << GameLog() << Log();
    ASSERT_TRUE(WaitFor([&] { return Entered("Game") > 0; }, 240000ms)) << GameLog() << Log();

    // Three test shots typed into the console once the range shows its view.
    ASSERT_TRUE(WaitFor([&] { return Log().find("Range screen: shot view") != std::string::npos; }, 360000ms)) << Log();
    for (int shot = 1; shot <= 3; ++shot)
    {
        ASSERT_NO_FATAL_FAILURE(SimulateShot(window));
        ASSERT_TRUE(WaitFor([&] { return RangeShotLines() >= shot; }, 300000ms))
            << "shot " << shot << "\n"
            << RunCommand({"find", mRoot + "/data"}, mEnv) << Log();
    }

    // "ShowStats" opens the page over the range: a dark panel in the middle of the screen.
    guiprobe::LaidOutGui game("content_parvane/guis/HV/game.gui", mWindowW, mWindowH);
    ASSERT_TRUE(game.Loaded());
    Zek::CGuiFrame* list = game.Find("StatsList");
    ASSERT_NE(list, nullptr);
    Zek::Vector2i pos, size;
    list->GetScreenRect(pos, size);
    const int x0 = pos.x + size.x / 4, x1 = pos.x + size.x * 3 / 4;
    const int y0 = mWindowH - (pos.y + size.y) + size.y / 2, y1 = mWindowH - pos.y - size.y / 8;
    int x = 0, y = 0;
    ASSERT_TRUE(game.Centre("ShowStats", x, y));
    PngInfo page;
    const auto deadline = WaitDeadline(120s);
    do
    {
        Xdo({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
        page = Screenshot(window, "range_statistics");
    } while (!(page.pixelsComplete && Brightness(page, x0, y0, x1, y1) < 70.0) &&
             std::chrono::steady_clock::now() < deadline);
    ASSERT_TRUE(page.pixelsComplete);
    // The lower half of the list is empty with three rows: the page's dark panel shows through.
    EXPECT_LT(Brightness(page, x0, y0, x1, y1), 70.0) << "the statistics page";

    CloseAndExit(window, program);
}

// The round options with scramble chosen, and the hole choice with no hole ticked: "Tee off" starts nothing
// until a hole is ticked, then the round starts on the ticked holes. Both screens are photographed.
TEST_F(PracticeE2E, ScrambleIsNamedAndTeeOffWaitsForATickedHole)
{
    pid_t program = 0;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(StartAtTheMainMenu("Window=\"0 0 1280 720\"", program, window));
    ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "CoursePlay", "Options")) << GameLog() << Log();
    ScreenshotFadedIn(window, "options", true);
    ASSERT_TRUE(ClickFrame(window, "options.gui", "CheckBoxScramble"));
    Screenshot(window, "options_scramble");
    ASSERT_TRUE(ClickUntilEntered(window, "options.gui", "Frame_Play", "OptionsHoles")) << GameLog() << Log();
    ScreenshotFadedIn(window, "options_holes", true);

    // "None", then "Tee off": nothing starts; "Front 9", then "Tee off": the round on the front nine.
    ASSERT_TRUE(ClickFrame(window, "options_holes.gui", "Clear"));
    Screenshot(window, "options_holes_none");
    ASSERT_TRUE(ClickFrame(window, "options_holes.gui", "Frame_Play"));
    ASSERT_TRUE(ClickFrame(window, "options_holes.gui", "Front9"));
    ASSERT_TRUE(ClickUntilEntered(window, "options_holes.gui", "Frame_Play", "Loading")) << GameLog() << Log();
    EXPECT_EQ(Entered("Loading"), 1) << GameLog();
    ASSERT_TRUE(WaitFor([&] { return !GameModeLine().empty(); }, 240000ms)) << GameLog() << Log();
    const std::string line = GameModeLine();
    EXPECT_NE(line.find("type=\"scramble\""), std::string::npos) << line;
    EXPECT_NE(line.find("h9=\"true\""), std::string::npos) << line;
    EXPECT_EQ(line.find("h10="), std::string::npos) << line;

    CloseAndExit(window, program);
}

// ---- The practice areas after a longer session ----

// A choice of the range screen's target view as the game logged it: its place in the window (a flag
// stands on it, a tee's icon is centred on it), from the top-left corner.
struct ViewChoice
{
    std::string kind;
    int index = -1;
    int x = 0, y = 0;
};

// The newest layout of the range screen after a point of the log: its kind ("target" or "shot"), the
// target aimed at, the view's rectangle (top-left corner, size) and the choices listed after it.
struct ViewLayout
{
    std::string kind;
    int target = -1;
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<ViewChoice> choices;
    size_t at = std::string::npos;
};

class PracticeWalkE2E : public PracticeE2E
{
protected:
    void SetUp() override
    {
        PracticeE2E::SetUp();
        if (IsSkipped())
            return;
        if (const char* size = std::getenv("ZEL_PRACTICE_E2E_WINDOW"))
        {
            ASSERT_EQ(std::sscanf(size, "%dx%d", &mAskedW, &mAskedH), 2) << size;
        }
        if (const char* session = std::getenv("ZEL_PRACTICE_E2E_SESSION"))
            mSession = std::string(session) != "0";
    }

    static ViewLayout NewestLayout(const std::string& log, size_t from)
    {
        ViewLayout v;
        const std::string mark = "Range screen: ";
        for (size_t p = log.find(mark, from); p != std::string::npos; p = log.find(mark, p + 1))
        {
            char kind[16] = {};
            int target = 0, l = 0, t = 0, w = 0, h = 0;
            const char* line = log.c_str() + p + mark.size();
            if (std::sscanf(line, "%15s view, %*f m across, %*d traces, %*d landings, target %d, in %d %d %d %d", kind,
                            &target, &l, &t, &w, &h) == 6)
            {
                v = ViewLayout{kind, target, l, t, w, h, {}, p};
                continue;
            }
            ViewChoice c;
            char what[16] = {};
            if (v.at != std::string::npos && std::sscanf(line, "%15s %d at %d %d", what, &c.index, &c.x, &c.y) == 4)
            {
                c.kind = what;
                v.choices.push_back(c);
            }
        }
        return v;
    }

    std::string ProviderLog()
    {
        for (const std::string& name : ListFolder(mUserFolder + "Logs"))
            if (name.find("PC_Log_") == 0)
                return ReadWholeFile(mUserFolder + "Logs/" + name);
        return std::string();
    }
    static int Occurrences(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
            ++n;
        return n;
    }

    // The newest line of the range's shot files.
    std::string NewestShotLine()
    {
        const std::string folder = RangeShotFolder();
        std::string newest;
        std::filesystem::file_time_type when{};
        for (const std::string& name : ListFolder(folder))
        {
            const auto time = std::filesystem::last_write_time(folder + name);
            const std::string text = ReadWholeFile(folder + name);
            if (std::count(text.begin(), text.end(), '\n') < 2 || (!newest.empty() && time < when))
                continue;
            const size_t end = text.find_last_not_of('\n');
            newest = text.substr(text.rfind('\n', end) + 1, end - text.rfind('\n', end));
            when = time;
        }
        return newest;
    }

    void Console(const std::string& window, const std::string& command)
    {
        ASSERT_TRUE(Focus(window));
        ASSERT_TRUE(SetConsole(window, true));
        Xdo({"type", command});
        Xdo({"key", "Return"});
        EXPECT_TRUE(SetConsole(window, false));
    }

    void Click(const std::string& window, int x, int y)
    {
        Xdo({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
    }

    // A photograph kept beside the test's output, and in ZEL_PRACTICE_E2E_PICTURES when that names a folder.
    void Picture(const std::string& window, const std::string& name)
    {
        const PngInfo png = Photograph(window, name, 60000ms);
        EXPECT_TRUE(png.pixelsComplete) << "no picture of " << name;
        if (const char* folder = std::getenv("ZEL_PRACTICE_E2E_PICTURES"); folder && png.pixelsComplete)
            std::filesystem::copy_file(mRoot + "/" + name + ".png",
                                       std::string(folder) + "/" + name + "_" + std::to_string(mWindowW) + "x" +
                                           std::to_string(mWindowH) + ".png",
                                       std::filesystem::copy_options::overwrite_existing);
    }

    // A test shot of the console, as the console variables give it, and the wait until it is taken. The
    // variables go through a file the console runs: a long line typed at once comes faster than the frames
    // take its keys.
    void Shot(const std::string& window, const std::vector<std::string>& launch)
    {
        const int taken = Occurrences(ProviderLog(), "SHOT taken");
        std::ofstream file("walk_shot.cfg");
        for (const std::string& line : launch)
            file << line << "\n";
        file << "shot_simulate 1\n";
        file.close();
        ASSERT_NO_FATAL_FAILURE(Console(window, "execfile walk_shot.cfg"));
        ASSERT_TRUE(WaitFor([&] { return Occurrences(ProviderLog(), "SHOT taken") > taken; }, 120000ms))
            << ProviderLog();
    }

    // The target view's choices lie inside it: a flag with its pennant above its place, a tee's icon
    // around it.
    void ExpectInsideTheView(const ViewLayout& v, const std::string& what)
    {
        EXPECT_FALSE(v.choices.empty()) << what;
        for (const ViewChoice& c : v.choices)
        {
            const bool flag = c.kind == "target";
            const int above = flag ? 30 : 15, below = flag ? 0 : 15;
            EXPECT_TRUE(c.x - 15 >= v.left && c.x + 15 <= v.left + v.width && c.y - above >= v.top &&
                        c.y + below <= v.top + v.height)
                << what << ": " << c.kind << " " << c.index << " at " << c.x << " " << c.y << " outside the view "
                << v.left << " " << v.top << " " << v.width << " x " << v.height;
            EXPECT_TRUE(c.x >= 0 && c.x < mWindowW && c.y >= 0 && c.y < mWindowH) << what;
        }
    }

    // The two-player round: the first player's shot, then the second player's turn, then back.
    void PlayARoundForTwo(const std::string& window)
    {
        ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "CoursePlay", "Options")) << GameLog() << Log();
        ScreenshotFadedIn(window, "walk_options", true);
        ASSERT_TRUE(ClickFrame(window, "options.gui", "Frame_MorePlayers"));
        ASSERT_TRUE(ClickUntilEntered(window, "options.gui", "Frame_Play", "OptionsHoles")) << GameLog() << Log();
        ASSERT_TRUE(ClickUntilEntered(window, "options_holes.gui", "Frame_Play", "Loading")) << GameLog() << Log();
        ASSERT_TRUE(WaitFor([&] { return Entered("Game") > 0; }, 360000ms)) << GameLog() << Log();
        const std::string saved = mUserFolder + "lastgame.xml";
        const std::string round =
            WaitForTheRoundToStart(saved, [&] { Click(window, mWindowW / 2, mWindowH * 11 / 20); });
        ASSERT_FALSE(round.empty()) << Log();
        EXPECT_EQ(Occurrences(round, "<p name=\""), 2) << "two players: " << round;
        ASSERT_NO_FATAL_FAILURE(Shot(window, {}));
        ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(saved).find("shots=\"1\"") != std::string::npos; }, 300000ms))
            << ReadWholeFile(saved);
        Stage("the round's first shot is played");
        ASSERT_NO_FATAL_FAILURE(BackToTheMainMenu(window));
    }

    // The contest on the first par-3 hole: signed in, one shot, then back.
    void PlayTheContest(const std::string& window)
    {
        const int games = Entered("Game");
        ASSERT_NO_FATAL_FAILURE(StartTheContest(window));
        ASSERT_TRUE(WaitFor([&] { return Entered("Game") > games; }, 360000ms)) << GameLog() << Log();
        EXPECT_TRUE(WaitFor([&] { return GameModeLine(true).find("type=\"ctp\"") != std::string::npos; }, 120000ms))
            << GameModeLine(true);
        // The sign-in frame: a dark panel in the middle over the bright course; a name, then "Play".
        guiprobe::LaidOutGui game("content_parvane/guis/HV/game.gui", mWindowW, mWindowH);
        ASSERT_TRUE(game.Loaded());
        Zek::CGuiFrame* frame = game.Find("Frame_SignIn");
        ASSERT_NE(frame, nullptr);
        Zek::Vector2i pos, size;
        frame->GetScreenRect(pos, size);
        const int x0 = pos.x + size.x / 4, x1 = pos.x + size.x * 3 / 4;
        const int y0 = mWindowH - (pos.y + size.y) + size.y / 4, y1 = mWindowH - pos.y - size.y / 4;
        const auto inner = [&](const PngInfo& png) { return Brightness(png, x0, y0, x1, y1); };
        const PngInfo open = ScreenshotUntil(
            window, "walk_ctp_sign_in", [&](const PngInfo& png) { return inner(png) > 40.0 && inner(png) < 85.0; },
            300s);
        ASSERT_LT(inner(open), 85.0) << "the sign-in frame";
        ASSERT_TRUE(Focus(window));
        Xdo({"type", "Ann"});
        PngInfo closed;
        for (int i = 0; i < 10; ++i)
        {
            ASSERT_TRUE(ClickFrame(window, "game.gui", "Button_SignIn"));
            closed = Screenshot(window, "walk_ctp_signed_in");
            if (closed.pixelsComplete && inner(closed) > 95.0)
                break;
        }
        ASSERT_GT(inner(closed), 95.0) << "signed in";
        ASSERT_NO_FATAL_FAILURE(Shot(window, {}));
        Stage("the contest's shot is played");
        ASSERT_NO_FATAL_FAILURE(BackToTheMainMenu(window));
    }

    // The long drive: its shot with the driver.
    void PlayTheLongDrive(const std::string& window)
    {
        const size_t mark = Log().size();
        const int lines = RangeShotLines();
        ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "Frame_LD", "Longdrive")) << GameLog() << Log();
        ASSERT_TRUE(WaitFor([&] { return NewestLayout(Log(), mark).kind == "shot"; }, 360000ms)) << Log();
        ASSERT_NO_FATAL_FAILURE(Shot(window, {}));
        Picture(window, "walk_long_drive_flight");
        ASSERT_TRUE(WaitFor([&] { return RangeShotLines() > lines; }, 300000ms)) << Log();
        // The shot's line names the club it was played with: the driver, the long drive's club.
        EXPECT_NE(NewestShotLine().find(",Driver,"), std::string::npos) << NewestShotLine();
        Picture(window, "walk_long_drive_landed");
        Stage("the long drive's shot is played");
        ASSERT_NO_FATAL_FAILURE(BackToTheMainMenu(window));
    }

    // One practice area: into it; its target view (opening by itself, or from "FrameSelTarget") with every
    // choice inside it; a click on the pennant of a flag picks that flag; the view opened again and a shot
    // taken over it: the view makes room for the flight; back to the main menu.
    void PlayTheArea(const std::string& window, const char* area, const char* name, bool opensItsView,
                     const std::vector<std::string>& launch)
    {
        SCOPED_TRACE(name);
        const size_t mark = Log().size();
        const int games = Entered("Game");
        const int modes = Occurrences(GameLog(), "GolfLogic init mode");
        const int lines = RangeShotLines();
        ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "Range", "OptionsPractice")) << GameLog() << Log();
        ASSERT_TRUE(ClickUntilEntered(window, "options_practice.gui", area, "Loading")) << GameLog() << Log();
        ASSERT_TRUE(WaitFor([&] { return Entered("Game") > games; }, 360000ms)) << GameLog() << Log();
        ASSERT_TRUE(WaitFor([&] { return Occurrences(GameLog(), "GolfLogic init mode") > modes; }, 120000ms))
            << GameLog();
        mSetups.push_back(GameModeLine(true));
        ASSERT_TRUE(WaitFor([&] { return NewestLayout(Log(), mark).at != std::string::npos; }, 360000ms)) << Log();

        guiprobe::LaidOutGui game("content_parvane/guis/HV/game.gui", mWindowW, mWindowH);
        ASSERT_TRUE(game.Loaded());
        int selX = 0, selY = 0;
        ASSERT_TRUE(game.Centre("FrameSelTarget", selX, selY));
        // Opens the target view (the driving range starts without it) and waits for its choices, its flags
        // when asked (a range on holes lists its tees first while the course comes in).
        const auto openTheTargetView = [&](size_t after, bool byItself, bool withFlags)
        {
            ViewLayout v;
            for (int i = 0; i < 10; ++i)
            {
                if (!byItself || i > 0)
                    Click(window, selX, selY);
                if (WaitFor(
                        [&]
                        {
                            v = NewestLayout(Log(), after);
                            bool flags = false;
                            for (const ViewChoice& c : v.choices)
                                flags = flags || c.kind == "target";
                            return v.kind == "target" && !v.choices.empty() && (flags || !withFlags);
                        },
                        byItself && i == 0 ? 60000ms : 10000ms))
                    return v;
            }
            return v;
        };
        ViewLayout view = openTheTargetView(mark, opensItsView, true);
        ASSERT_EQ(view.kind, "target") << Log().substr(mark);
        ExpectInsideTheView(view, std::string(name) + " on entering");
        std::this_thread::sleep_for(1000ms);
        Picture(window, std::string("walk_") + name + "_targets");

        // The flags offered, each inside; a press on the pennant of the last one picks it.
        std::vector<ViewChoice> flags;
        for (const ViewChoice& c : view.choices)
            if (c.kind == "target")
                flags.push_back(c);
        ASSERT_FALSE(flags.empty()) << Log().substr(view.at);
        const ViewChoice pick = flags.back();
        ViewLayout after;
        for (int i = 0; i < 10 && after.kind != "shot"; ++i)
        {
            Click(window, pick.x, pick.y - 18);
            WaitFor(
                [&]
                {
                    after = NewestLayout(Log(), view.at + 1);
                    return after.kind == "shot";
                },
                10000ms);
        }
        ASSERT_EQ(after.kind, "shot") << "a press on the pennant of flag " << pick.index << "\n"
                                      << Log().substr(view.at);
        EXPECT_EQ(after.target, pick.index) << Log().substr(view.at);

        // The view once more, then the shot over it.
        view = openTheTargetView(after.at + 1, false, false);
        ASSERT_EQ(view.kind, "target") << Log().substr(after.at);
        ExpectInsideTheView(view, std::string(name) + " opened again");
        ASSERT_NO_FATAL_FAILURE(Shot(window, launch));
        ViewLayout flight;
        EXPECT_TRUE(WaitFor(
            [&]
            {
                flight = NewestLayout(Log(), view.at + 1);
                return flight.kind == "shot";
            },
            60000ms))
            << "the view gives way to the flight\n"
            << Log().substr(view.at);
        Picture(window, std::string("walk_") + name + "_flight");
        ASSERT_TRUE(WaitFor([&] { return RangeShotLines() > lines; }, 300000ms)) << Log().substr(view.at);
        mShotLines.push_back(NewestShotLine());
        Stage((std::string("the ") + name + " is played").c_str());
        ASSERT_NO_FATAL_FAILURE(BackToTheMainMenu(window));
    }

    int mAskedW = 800;
    int mAskedH = 450;
    bool mSession = true;
    std::vector<std::string> mSetups;     // each area's setup line
    std::vector<std::string> mShotLines;  // each area's shot line
};

TEST_F(PracticeWalkE2E, AfterARoundAContestAndTheLongDriveEveryPracticeAreaIsPlayedInItsView)
{
    pid_t program = 0;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(StartAtTheMainMenu("Window=\"0 0 " + std::to_string(mAskedW) + " " +
                                                   std::to_string(mAskedH) + "\" ShowShotData=\"0\"",
                                               program, window));
    ASSERT_EQ(mWindowW, mAskedW);
    ASSERT_EQ(mWindowH, mAskedH);
    if (mSession)
    {
        ASSERT_NO_FATAL_FAILURE(PlayARoundForTwo(window));
        ASSERT_NO_FATAL_FAILURE(PlayTheContest(window));
        ASSERT_NO_FATAL_FAILURE(PlayTheLongDrive(window));
    }

    // Each area with a shot of its kind: full shots on the grounds, chips, a putt.
    const std::vector<std::string> full = {"shot_simulate_speed_mph 100", "shot_simulate_launchangle 18",
                                           "shot_simulate_backspin_neg 4000"};
    const std::vector<std::string> chip = {"shot_simulate_speed_mph 38", "shot_simulate_launchangle 30",
                                           "shot_simulate_backspin_neg 5000"};
    const std::vector<std::string> putt = {"shot_simulate_speed_mph 6", "shot_simulate_launchangle 0",
                                           "shot_simulate_backspin_neg 0"};
    ASSERT_NO_FATAL_FAILURE(PlayTheArea(window, "Frame_Range", "range", false, full));
    ASSERT_NO_FATAL_FAILURE(PlayTheArea(window, "Frame_Range2", "practice_ground", true, full));
    ASSERT_NO_FATAL_FAILURE(PlayTheArea(window, "Frame_Chip", "chipping", true, chip));
    ASSERT_NO_FATAL_FAILURE(PlayTheArea(window, "Frame_Putting", "putting", true, putt));
    ASSERT_NO_FATAL_FAILURE(PlayTheArea(window, "Frame_DynChip", "short_game", true, chip));

    // The areas' setups as the practice options write them.
    ASSERT_EQ(mSetups.size(), 5u);
    EXPECT_NE(mSetups[2].find("mode 3 "), std::string::npos) << mSetups[2];
    EXPECT_NE(mSetups[2].find("hole_starts=\"10\" num_pins=\"5\" num_tees=\"5\" center_pole=\"1\""), std::string::npos)
        << mSetups[2];
    EXPECT_NE(mSetups[4].find("course.xml\""), std::string::npos) << mSetups[4];
    // The putt is played with the putter and rolls: no carry, a few metres on the green.
    ASSERT_EQ(mShotLines.size(), 5u);
    float carry = -1.0f, total = -1.0f;
    const std::string& putting = mShotLines[3];
    const size_t club = putting.find(',');
    ASSERT_NE(club, std::string::npos) << putting;
    EXPECT_EQ(putting.compare(club, 9, ",$$Putter"), 0) << putting;
    ASSERT_EQ(std::sscanf(putting.c_str() + putting.find(',', club + 1), ",%f,%f", &carry, &total), 2) << putting;
    EXPECT_LT(carry, 0.5f) << putting;
    EXPECT_GT(total, 1.0f) << putting;
    EXPECT_LT(total, 20.0f) << putting;

    CloseAndExit(window, program);
    EXPECT_EQ(Log().find("was not released"), std::string::npos) << Log();
}

}  // namespace
