// The minimap in the running game: on the first tee of the demo course it shows the top view of the hole at
// the right edge with the flag near its top and the ball near its bottom, and the green view brings the flag
// to its middle; two rounds and a closest-to-the-pin contest started and left one after the other in one run
// leave nothing unreleased at exit.
#include "tests/game/shell/ZELClubE2E.h"

namespace
{

// A rectangle in window pixels, top-left origin.
struct Rect
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class MinimapE2E : public ZELClubE2E
{
protected:
    // Where the HUD draws the map: half as wide as the map frame is high, flush with the right edge, from the
    // frame's top down to the hole panel under it.
    bool MapRect(Rect& map)
    {
        guiprobe::LaidOutGui game("content_parvane/guis/HV/game.gui", mWindowW, mWindowH);
        Zek::CGuiFrame* frame = game.Find("MapFrame");
        if (!game.Loaded() || !frame)
            return false;
        Zek::Vector2i pos, size;
        frame->GetScreenRect(pos, size);
        map.x0 = mWindowW - size.y / 2;
        map.x1 = mWindowW;
        map.y0 = mWindowH - (pos.y + size.y);
        map.y1 = mWindowH - pos.y;
        return true;
    }

    // A click in the middle of a frame of a document, where the GUI library lays it out for the window.
    void ClickFrame(const std::string& window, const char* document, const char* frame)
    {
        guiprobe::LaidOutGui gui(std::string("content_parvane/guis/HV/") + document, mWindowW, mWindowH);
        int x = 0, y = 0;
        if (gui.Loaded() && gui.Centre(frame, x, y))
            Xdo({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
    }
    void Click(const std::string& window, const char* frame) { ClickFrame(window, "game.gui", frame); }

    // "Exit", then "Confirm_Ok", until the game is left for "Exiting" and the main menu is back.
    bool LeaveTheGame(const std::string& window)
    {
        const int exits = Entered("Exiting");
        const int menus = Entered("MainMenu");
        const bool left = WaitFor(
            [&]
            {
                Click(window, "Exit");
                if (WaitFor([&] { return Entered("Exiting") > exits; }, 1500ms))
                    return true;
                Click(window, "Confirm_Ok");
                return WaitFor([&] { return Entered("Exiting") > exits; }, 3000ms);
            },
            180000ms);
        return left && WaitFor([&] { return Entered("MainMenu") > menus; }, 120000ms);
    }

    // The minimap logs each top view it renders.
    int MapsRendered()
    {
        const std::string log = Log();
        int n = 0;
        for (size_t p = log.find("Minimap: hole"); p != std::string::npos; p = log.find("Minimap: hole", p + 1))
            ++n;
        return n;
    }

    // The game state logs each game mode it starts.
    int GamesStarted()
    {
        const std::string log = GameLog();
        int n = 0;
        for (size_t p = log.find("GolfLogic init mode"); p != std::string::npos;
             p = log.find("GolfLogic init mode", p + 1))
            ++n;
        return n;
    }
};

enum Paint
{
    PAINT_PENNANT,  // the flag icon's red (222, 30, 30)
    PAINT_WHITE,    // the ball icon
    PAINT_YELLOW,   // the 150 arc
};

// Pixels of one paint in the rows of the rectangle.
int CountPixels(const PngInfo& png, const Rect& r, int y0, int y1, Paint paint)
{
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(png.height, y1); ++y)
        for (int x = std::max(0, r.x0); x < std::min(png.width, r.x1); ++x)
        {
            const uint8_t* p = &png.pixels[(size_t(y) * png.width + x) * png.channels];
            bool match = false;
            if (paint == PAINT_PENNANT)
                match = p[0] > 195 && p[0] < 240 && p[1] > 12 && p[1] < 50 && p[2] > 12 && p[2] < 50;
            else if (paint == PAINT_WHITE)
                match = p[0] > 215 && p[1] > 215 && p[2] > 215;
            else
                match = p[0] > 200 && p[1] > 200 && p[2] < 70;
            n += match ? 1 : 0;
        }
    return n;
}

// The mean brightness of a rectangle.
double Darkness(const PngInfo& png, const Rect& r)
{
    double sum = 0.0;
    int n = 0;
    for (int y = std::max(0, r.y0); y < std::min(png.height, r.y1); ++y)
        for (int x = std::max(0, r.x0); x < std::min(png.width, r.x1); ++x, ++n)
            for (int c = 0; c < 3; ++c)
                sum += png.pixels[(size_t(y) * png.width + x) * png.channels + c] / 3.0;
    return n ? sum / n : 255.0;
}

TEST_F(MinimapE2E, TheMapShowsTheBallAndTheFlagOnTheFirstTee)
{
    WriteSettings("Window=\"0 0 1280 720\" DistUnit=\"1\"");
    const pid_t program = StartProgram({"./ZELClub", "-legacy", "-pc"});
    ASSERT_GT(program, 0);
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << Log();
    ASSERT_TRUE(Focus(window));
    ASSERT_NO_FATAL_FAILURE(ThroughTheMenusToTheRound(window, false));
    Rect map;
    ASSERT_TRUE(MapRect(map));
    const int h = map.y1 - map.y0;
    ASSERT_GT(h, 100);

    // Past the fly-over (a click skips it) the tee shot is awaited and the map of the hole is up: the flag in
    // its upper half, the ball in its lower half.
    const std::string saved = mUserFolder + "lastgame.xml";
    const std::string middleX = std::to_string(mWindowW / 2), middleY = std::to_string(mWindowH * 11 / 20);
    ASSERT_FALSE(WaitForTheRoundToStart(saved,
                                        [&] {
                                            Xdo({"mousemove", "--window", window, middleX, middleY, "click", "1"});
                                        })
                     .empty())
        << Log();
    PngInfo png;
    int flag = 0, ball = 0, arcs = 0;
    double panel = 255.0;
    const auto deadline = WaitDeadline(240s);
    do
    {
        png = Screenshot(window, "minimap_first_tee");
        if (!png.pixelsComplete)
            continue;
        flag = CountPixels(png, map, map.y0, map.y0 + h / 2, PAINT_PENNANT);
        ball = CountPixels(png, map, map.y0 + h / 2, map.y1, PAINT_WHITE);
        arcs = CountPixels(png, map, map.y0, map.y1, PAINT_YELLOW);
        panel = Darkness(png, Rect{map.x0, map.y1 + 4, map.x1, map.y1 + 16});
    } while ((flag < 20 || ball < 20 || arcs < 10 || panel > 90.0) && std::chrono::steady_clock::now() < deadline);
    ASSERT_TRUE(png.pixelsComplete);
    EXPECT_GE(flag, 20) << "the flag in the upper half of the map";
    EXPECT_GE(ball, 20) << "the ball in the lower half of the map";
    EXPECT_GE(arcs, 10) << "the yellow 150 m arc on the first tee";
    EXPECT_LT(panel, 90.0) << "the dark hole panel under the map";
    // The picture is the course seen from above: mostly green.
    const std::array<double, 3> mean = [&]
    {
        std::array<double, 3> sum{0.0, 0.0, 0.0};
        for (int y = map.y0; y < map.y1; ++y)
            for (int x = map.x0; x < map.x1; ++x)
                for (int c = 0; c < 3; ++c)
                    sum[c] += png.pixels[(size_t(y) * png.width + x) * png.channels + c];
        for (double& v : sum)
            v /= double(map.x1 - map.x0) * double(h);
        return sum;
    }();
    EXPECT_GT(mean[1], mean[0]) << "green from above";
    EXPECT_GT(mean[1], mean[2]) << "green from above";

    // The green view frames the green around the pin: the flag comes to the middle of the map and the arcs
    // go. A click that fell between two frames is given again once five pictures did not show it.
    guiprobe::LaidOutGui game("content_parvane/guis/HV/game.gui", mWindowW, mWindowH);
    int greenX = 0, greenY = 0;
    ASSERT_TRUE(game.Centre("CheckBoxGreenView", greenX, greenY));
    int middle = 0;
    bool green = false;
    const auto greenDeadline = WaitDeadline(240s);
    do
    {
        Xdo({"mousemove", "--window", window, std::to_string(greenX), std::to_string(greenY), "click", "1"});
        for (int look = 0; look < 5 && !green; ++look)
        {
            png = Screenshot(window, "minimap_green_view");
            if (!png.pixelsComplete)
                continue;
            middle = CountPixels(png, map, map.y0 + h / 3, map.y0 + 2 * h / 3, PAINT_PENNANT);
            arcs = CountPixels(png, map, map.y0, map.y1, PAINT_YELLOW);
            green = middle >= 20 && arcs == 0;
        }
    } while (!green && std::chrono::steady_clock::now() < greenDeadline);
    EXPECT_GE(middle, 20) << "the flag in the middle of the green view";
    EXPECT_EQ(arcs, 0) << "no arcs in the green view";

    CloseWindow(window);
    EXPECT_EQ(WaitExit(program, 120000ms), 0);
    mPrograms.clear();
}

TEST_F(MinimapE2E, RoundsAndAContestStartedAndLeftReleaseEverything)
{
    // The checks read the logs: a small window keeps the software renderer's frames short.
    WriteSettings("Window=\"0 0 480 270\"");
    const pid_t program = StartProgram({"./ZELClub", "-legacy", "-pc"});
    ASSERT_GT(program, 0);
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << Log();
    ASSERT_TRUE(Focus(window));
    ASSERT_NO_FATAL_FAILURE(ToTheMainMenu(window));
    const std::string middleX = std::to_string(mWindowW / 2), middleY = std::to_string(mWindowH * 11 / 20);

    // Two course rounds started and left (each shuts its map down), then a closest-to-the-pin contest, which
    // never shuts its map down, left by closing the window: the shell releases the last map.
    for (int round = 1; round <= 2; ++round)
    {
        ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "CoursePlay", "Options")) << GameLog();
        ASSERT_TRUE(ClickUntilEntered(window, "options.gui", "Frame_Play", "OptionsHoles")) << GameLog();
        ASSERT_TRUE(ClickUntilEntered(window, "options_holes.gui", "Frame_Play", "Loading")) << GameLog();
        ASSERT_TRUE(WaitFor([&] { return GamesStarted() == round; }, 240000ms)) << GameLog() << Log();
        // The round's map is up once the first tee shot is awaited; a click skips the hole's fly-over, as a
        // player does, instead of sitting through it.
        ASSERT_TRUE(WaitFor(
            [&]
            {
                Xdo({"mousemove", "--window", window, middleX, middleY, "click", "1"});
                return WaitFor([&] { return MapsRendered() >= round; }, 3000ms);
            },
            300000ms))
            << Log();
        Stage(round == 1 ? "the first round's map is up" : "the second round's map is up");
        const bool left = LeaveTheGame(window);
        if (!left)
            Screenshot(window, "not_left");
        ASSERT_TRUE(left) << "round " << round << "\n" << GameLog();
        Stage(round == 1 ? "the first round is left" : "the second round is left");
    }
    ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "CTP", "OptionsCTP")) << GameLog();
    // The first hole's back tee, then "Frame_Play", until the contest loads.
    const int loadings = Entered("Loading");
    ASSERT_TRUE(WaitFor(
        [&]
        {
            ClickFrame(window, "options_ctp.gui", "CheckBack");
            ClickFrame(window, "options_ctp.gui", "Frame_Play");
            return WaitFor([&] { return Entered("Loading") > loadings; }, 10000ms);
        },
        180000ms))
        << GameLog();
    ASSERT_TRUE(WaitFor([&] { return GamesStarted() == 3; }, 240000ms)) << GameLog() << Log();
    EXPECT_NE(GameLog().find("GolfLogic init mode 1 "), std::string::npos) << GameLog();
    // The contest made its map when it started (its tee waits for the player to sign in).
    ASSERT_TRUE(WaitFor([&] { return Entered("Game") == 3; }, 60000ms)) << GameLog();

    CloseWindow(window);
    EXPECT_EQ(WaitExit(program, 120000ms), 0);
    mPrograms.clear();
    const std::string log = Log();
    EXPECT_EQ(log.find("was not released"), std::string::npos) << log;
    EXPECT_EQ(log.find("was never destroyed"), std::string::npos) << log;
    EXPECT_EQ(log.find("Did you destroy a texture"), std::string::npos) << log;
}

}  // namespace
