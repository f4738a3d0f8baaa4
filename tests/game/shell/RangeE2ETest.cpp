// The practice ranges played through the menus: test-mode shots on the driving range show as traces and
// landing points in the range screen, its target view opens from "FrameSelTarget" and a click picks a
// target; on the chipping range laid out on course holes the target view opens by itself, a click picks a
// target and a tee-offset button moves the tee.
#include "tests/game/shell/ZELClubE2E.h"

namespace
{

// The range screen's log lines: one per layout ("Range screen: shot view, ...") and, while the target view
// is open, one per choice with its place in the window from the top-left corner.
struct Choice
{
    int index = -1;
    int x = 0, y = 0;
};

class RangeE2E : public ZELClubE2E
{
protected:
    // From the splash through the main menu's "Range" and the practice options into the game.
    void IntoTheRange(const std::string& window, const char* area)
    {
        ASSERT_NO_FATAL_FAILURE(ToTheMainMenu(window));
        ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "Range", "OptionsPractice")) << GameLog() << Log();
        ASSERT_TRUE(ClickUntilEntered(window, "options_practice.gui", area, "Loading")) << GameLog() << Log();
        ASSERT_TRUE(WaitFor([&] { return Entered("Game") > 0; }, 240000ms)) << GameLog() << Log();
    }

    int Count(const std::string& text) const
    {
        const std::string log = ReadWholeFile(mUserFolder + "default.log");
        int n = 0;
        for (size_t p = log.find(text); p != std::string::npos; p = log.find(text, p + 1))
            ++n;
        return n;
    }

    // The choices listed after the newest "target view" line.
    std::vector<Choice> Choices(const char* kind)
    {
        const std::string log = Log();
        const size_t last = log.rfind("Range screen: target view");
        std::vector<Choice> choices;
        if (last == std::string::npos)
            return choices;
        const std::string prefix = std::string("Range screen: ") + kind + " ";
        for (size_t p = log.find(prefix, last); p != std::string::npos; p = log.find(prefix, p + 1))
        {
            Choice c;
            if (std::sscanf(log.c_str() + p + prefix.size(), "%d at %d %d", &c.index, &c.x, &c.y) == 3)
                choices.push_back(c);
        }
        return choices;
    }

    void Shot(const std::string& window)
    {
        ASSERT_TRUE(Focus(window));
        ASSERT_TRUE(SetConsole(window, true));
        Xdo({"type", "shot_simulate 1"});
        Xdo({"key", "Return"});
        EXPECT_TRUE(SetConsole(window, false));
    }

    // Pixels of the picture's rectangle (top-left origin) that are yellow (the line is blended into the view).
    static int YellowPixels(const PngInfo& png, int x0, int y0, int x1, int y1)
    {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(png.height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(png.width, x1); ++x)
            {
                const uint8_t* p = &png.pixels[(size_t(y) * png.width + x) * png.channels];
                n += p[0] > 140 && p[1] > 140 && p[2] < 70 ? 1 : 0;
            }
        return n;
    }

    void Click(const std::string& window, int x, int y)
    {
        Xdo({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
    }
};

TEST_F(RangeE2E, ShotsShowAsTracesAndTheTargetViewPicksATarget)
{
    // No shot-data review: the range takes the next shot as soon as the ball lies.
    WriteSettings("Window=\"0 0 800 450\" ShowShotData=\"0\" DistUnit=\"1\"");
    const pid_t program = StartProgram({"./ZELClub", "-legacy", "-pc"});
    ASSERT_GT(program, 0);
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << Log();
    ASSERT_TRUE(Focus(window));
    ASSERT_NO_FATAL_FAILURE(IntoTheRange(window, "Frame_Range"));
    ASSERT_TRUE(WaitFor([&] { return Count("Range screen: shot view") > 0; }, 360000ms)) << Log();

    // Three shots: after each the view is laid out again with one trace and one landing more.
    for (int shot = 1; shot <= 3; ++shot)
    {
        ASSERT_NO_FATAL_FAILURE(Shot(window));
        const std::string line = std::to_string(shot) + " traces, " + std::to_string(shot) + " landings";
        ASSERT_TRUE(WaitFor([&] { return Count(line) > 0; }, 300000ms)) << line << "\n" << Log();
    }

    // The view in the bottom-right corner: the newest flight line in yellow over the top view.
    const int side = mWindowH / 2;
    PngInfo shots;
    const auto deadline = WaitDeadline(120s);
    do
        shots = Screenshot(window, "range_shots");
    while (
        !(shots.pixelsComplete && YellowPixels(shots, mWindowW - side / 2, mWindowH - side, mWindowW, mWindowH) > 10) &&
        std::chrono::steady_clock::now() < deadline);
    ASSERT_TRUE(shots.pixelsComplete);
    EXPECT_GT(YellowPixels(shots, mWindowW - side / 2, mWindowH - side, mWindowW, mWindowH), 10) << "the flight line";

    // "FrameSelTarget" opens the target view with the range's targets to choose from.
    guiprobe::LaidOutGui game("content_parvane/guis/HV/game.gui", mWindowW, mWindowH);
    ASSERT_TRUE(game.Loaded());
    int selX = 0, selY = 0;
    ASSERT_TRUE(game.Centre("FrameSelTarget", selX, selY));
    const int targetViews = Count("Range screen: target view");
    for (int i = 0; i < 10 && Count("Range screen: target view") == targetViews; ++i)
    {
        Click(window, selX, selY);
        WaitFor([&] { return Count("Range screen: target view") > targetViews; }, 10000ms);
    }
    ASSERT_GT(Count("Range screen: target view"), targetViews) << Log();
    const std::vector<Choice> targets = Choices("target");
    ASSERT_GE(targets.size(), 2u) << Log();
    Screenshot(window, "range_target_view");

    // A click on the second flag picks it: the shot view comes back, its traces cleared.
    const int shotViews = Count("Range screen: shot view, ");
    for (int i = 0; i < 10 && Count("Range screen: shot view, ") == shotViews; ++i)
    {
        Click(window, targets[1].x, targets[1].y);
        WaitFor([&] { return Count("Range screen: shot view, ") > shotViews; }, 10000ms);
    }
    EXPECT_GT(Count("Range screen: shot view, "), shotViews) << Log();
    Screenshot(window, "range_second_target");

    CloseWindow(window);
    EXPECT_EQ(WaitExit(program, 120000ms), 0);
    mPrograms.clear();
    const std::string text = Log();
    EXPECT_EQ(text.find("was not released"), std::string::npos) << text;
}

TEST_F(RangeE2E, OnTheHolesRangeATargetIsPickedAndTheTeeMoves)
{
    WriteSettings("Window=\"0 0 800 450\" ShowShotData=\"0\" DistUnit=\"1\"");
    const pid_t program = StartProgram({"./ZELClub", "-legacy", "-pc"});
    ASSERT_GT(program, 0);
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << Log();
    ASSERT_TRUE(Focus(window));
    ASSERT_NO_FATAL_FAILURE(IntoTheRange(window, "Frame_Chip"));

    // The target view opens by itself once the course is in, large in the middle of the window.
    ASSERT_TRUE(WaitFor([&] { return Count("Range screen: target view") > 0; }, 360000ms)) << Log();
    std::vector<Choice> targets;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            targets = Choices("target");
            return !targets.empty();
        },
        30000ms))
        << Log();
    Screenshot(window, "range_holes_target_view");

    // A target inside the view, which lies in the middle of the window.
    const int side = mWindowH / 2, viewW = side * 3 / 2;
    const int left = (mWindowW - viewW) / 2, top = (mWindowH - side) / 2 + side / 20;
    const auto reachable =
        std::find_if(targets.begin(), targets.end(),
                     [&](const Choice& c)
                     { return c.x >= left + 4 && c.x < left + viewW - 4 && c.y >= top + 4 && c.y < top + side - 4; });
    ASSERT_NE(reachable, targets.end()) << Log();
    const int shotViews = Count("Range screen: shot view, ");
    for (int i = 0; i < 10 && Count("Range screen: shot view, ") == shotViews; ++i)
    {
        Click(window, reachable->x, reachable->y);
        WaitFor([&] { return Count("Range screen: shot view, ") > shotViews; }, 10000ms);
    }
    ASSERT_GT(Count("Range screen: shot view, "), shotViews) << Log();

    // A tee-offset button, drawn beside the view, moves the tee one metre.
    guiprobe::LaidOutGui game("content_parvane/guis/HV/game.gui", mWindowW, mWindowH);
    ASSERT_TRUE(game.Loaded());
    int x = 0, y = 0;
    ASSERT_TRUE(game.Centre("TeeOffsetFwd", x, y));
    for (int i = 0; i < 10 && Count("Range: the tee is") == 0; ++i)
    {
        Click(window, x, y);
        WaitFor([&] { return Count("Range: the tee is") > 0; }, 10000ms);
    }
    EXPECT_GT(Count("Range: the tee is 1.00 m from its place"), 0) << Log();
    Screenshot(window, "range_holes_shot_view");

    CloseWindow(window);
    EXPECT_EQ(WaitExit(program, 120000ms), 0);
    mPrograms.clear();
    const std::string text = Log();
    EXPECT_EQ(text.find("was not released"), std::string::npos) << text;
}

}  // namespace
