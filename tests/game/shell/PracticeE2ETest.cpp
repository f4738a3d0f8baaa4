// The contest and practice choices through the menus: the closest-to-the-pin options list the demo course's
// holes, a tee of its first par-3 hole starts the contest; the practice options start the chipping practice
// on the practice course; on the driving range the statistics page lists the shots played. The option
// screens and the statistics page are photographed on the way.
#include "tests/game/shell/ZELClubE2E.h"

namespace
{

class PracticeE2E : public ZELClubE2E
{
protected:
    // Clicks the frame's middle as the document lays it out for the window.
    bool ClickFrame(const std::string& window, const char* document, const char* frame)
    {
        guiprobe::LaidOutGui gui(std::string("content_parvane/guis/HV/") + document, mWindowW, mWindowH);
        int x = 0, y = 0;
        if (!gui.Loaded() || !gui.Centre(frame, x, y))
            return false;
        Xdo({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
        return true;
    }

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
        const auto deadline = std::chrono::steady_clock::now() + 60s;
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

    // Lines of the range's shot data files (one a shot, after the header).
    int RangeShotLines()
    {
        const std::string folder = mRoot + "/data/zelclub-common/Zentrica/UlmarLive/Range/";
        int lines = 0;
        for (const std::string& name : ListFolder(folder))
        {
            const std::string text = ReadWholeFile(folder + name);
            lines += static_cast<int>(std::count(text.begin(), text.end(), '\n')) - 1;
        }
        return lines;
    }

    // The game log's entry of the game mode the game state started, with its setup on one line.
    std::string GameModeLine()
    {
        const std::string log = GameLog();
        const size_t at = log.find("GolfLogic init mode");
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
    ASSERT_NO_FATAL_FAILURE(StartAtTheMainMenu("Window=\"0 0 960 540\" DistUnit=\"1\"", program, window));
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

TEST_F(PracticeE2E, ThePracticeOptionsStartTheChippingPractice)
{
    pid_t program = 0;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(StartAtTheMainMenu("Window=\"0 0 960 540\" DistUnit=\"1\"", program, window));
    ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "Range", "OptionsPractice")) << GameLog() << Log();
    ExpectMenuShown(ScreenshotFadedIn(window, "options_practice", true));
    ASSERT_TRUE(ClickUntilEntered(window, "options_practice.gui", "Frame_Chip", "Loading")) << GameLog() << Log();
    EXPECT_NE(GameLog().find("State_Base Practice Loading"), std::string::npos) << GameLog();
    ASSERT_TRUE(WaitFor([&] { return !GameModeLine().empty(); }, 240000ms)) << GameLog() << Log();
    const std::string line = GameModeLine();
    EXPECT_NE(line.find("mode 3 "), std::string::npos) << line;
    EXPECT_NE(line.find("hole_starts=\"10\" num_pins=\"5\" num_tees=\"5\" center_pole=\"1\""), std::string::npos)
        << line;
    Screenshot(window, "chipping_practice");

    CloseAndExit(window, program);
    EXPECT_EQ(Log().find("was not released"), std::string::npos) << Log();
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
    const auto deadline = std::chrono::steady_clock::now() + 120s;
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

// "Practice ground": the target view opens over the ground with its targets inside it; a click on one picks
// it and closes the view, and a test shot is played to it.
TEST_F(PracticeE2E, OnThePracticeGroundATargetIsPickedAndPlayedTo)
{
    pid_t program = 0;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(
        StartAtTheMainMenu("Window=\"0 0 1280 720\" DistUnit=\"1\" ShowShotData=\"0\"", program, window));
    ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "Range", "OptionsPractice")) << GameLog() << Log();
    ASSERT_TRUE(ClickUntilEntered(window, "options_practice.gui", "Frame_Range2", "Loading")) << GameLog() << Log();
    ASSERT_TRUE(WaitFor([&] { return Entered("Game") > 0; }, 240000ms)) << GameLog() << Log();

    // The view logs where its choices are (window pixels from the top-left corner) each time it is laid out.
    const auto lastPlaceOf = [&](int target, int& x, int& y)
    {
        const std::string log = Log();
        const std::string mark = "Range screen: target " + std::to_string(target) + " at ";
        const size_t at = log.rfind(mark);
        return at != std::string::npos && std::sscanf(log.c_str() + at + mark.size(), "%d %d", &x, &y) == 2;
    };
    int x = 0, y = 0;
    ASSERT_TRUE(WaitFor([&] { return lastPlaceOf(0, x, y); }, 360000ms)) << Log();
    const size_t opened = Log().rfind("Range screen: target view");
    ASSERT_NE(opened, std::string::npos) << Log();
    // Every target offered lies inside the window's middle, where the view is.
    for (int i = 0; lastPlaceOf(i, x, y) && i < 9; ++i)
    {
        EXPECT_GT(x, mWindowW / 8) << i;
        EXPECT_LT(x, mWindowW * 7 / 8) << i;
        EXPECT_GT(y, mWindowH / 8) << i;
        EXPECT_LT(y, mWindowH * 7 / 8) << i;
    }
    ScreenshotFadedIn(window, "practice_ground_targets", true);

    // A click on the third target picks it: the view closes into the shot view.
    ASSERT_TRUE(lastPlaceOf(2, x, y));
    bool closed = false;
    for (int i = 0; i < 6 && !closed; ++i)
    {
        Xdo({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
        closed = WaitFor([&] { return Log().find("Range screen: shot view", opened) != std::string::npos; }, 10000ms);
    }
    ASSERT_TRUE(closed) << Log();

    ASSERT_NO_FATAL_FAILURE(SimulateShot(window));
    ASSERT_TRUE(WaitFor([&] { return RangeShotLines() >= 1; }, 300000ms)) << Log();
    // The shot was played with the view closed, and the view did not open again.
    const std::string log = Log();
    EXPECT_EQ(log.find("Range screen: target view", opened + 1), std::string::npos) << log;
    Screenshot(window, "practice_ground_shot");

    CloseAndExit(window, program);
}

// The main menu's long drive: the drivers' range with its view, a test shot played and counted.
TEST_F(PracticeE2E, TheLongDriveIsPlayedWithTheDriver)
{
    pid_t program = 0;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(StartAtTheMainMenu("Window=\"0 0 1280 720\" ShowShotData=\"0\"", program, window));
    ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "Frame_LD", "Longdrive")) << GameLog() << Log();
    ASSERT_TRUE(WaitFor([&] { return Log().find("Range screen: shot view") != std::string::npos; }, 360000ms)) << Log();
    ScreenshotFadedIn(window, "longdrive_tee", true);
    ASSERT_NO_FATAL_FAILURE(SimulateShot(window));
    ASSERT_TRUE(WaitFor([&] { return RangeShotLines() >= 1; }, 300000ms)) << Log();
    Screenshot(window, "longdrive_shot");
    // The shot's line names the club it was played with: the driver, chosen for the range's length.
    std::string lines;
    const std::string folder = mRoot + "/data/zelclub-common/Zentrica/UlmarLive/Range/";
    for (const std::string& name : ListFolder(folder))
        lines += ReadWholeFile(folder + name);
    EXPECT_NE(lines.find(",Driver,"), std::string::npos) << lines;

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

}  // namespace
