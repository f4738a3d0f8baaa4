// A round of the demo course through the menus: the flag panel over the course on the first tee, the hole
// conceded (par + 5 strokes in stroke play: the quickest way to finish a hole), the hole score between the
// holes, and the score card opened on the next tee with the first hole's strokes. (A test-mode shot's flight
// takes minutes on a busy machine's software renderer; RoundE2ETest plays one.)
#include "tests/game/shell/ZELClubE2E.h"

namespace
{

// A frame's rectangle in window pixels (top-left origin) where the GUI library lays it out for the window.
struct Rect
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int W() const { return x1 - x0; }
    int H() const { return y1 - y0; }
};

bool FrameRect(guiprobe::LaidOutGui& gui, const char* name, Rect& rect)
{
    Zek::CGuiFrame* frame = gui.Find(name);
    if (!frame)
        return false;
    Zek::Vector2i pos, size;
    frame->GetScreenRect(pos, size);
    rect.x0 = pos.x;
    rect.x1 = pos.x + size.x;
    rect.y0 = gui.Height() - (pos.y + size.y);
    rect.y1 = gui.Height() - pos.y;
    return true;
}

// The mean colour of the inner part of a rectangle (clear of rounded corners).
std::array<double, 3> InnerColour(const PngInfo& png, const Rect& r)
{
    std::array<double, 3> sum{0.0, 0.0, 0.0};
    const int dx = r.W() / 8, dy = r.H() / 8;
    const int x0 = std::max(0, r.x0 + dx), y0 = std::max(0, r.y0 + dy);
    const int x1 = std::min(png.width, r.x1 - dx), y1 = std::min(png.height, r.y1 - dy);
    if (x1 <= x0 || y1 <= y0)
        return {255.0, 255.0, 255.0};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                sum[c] += png.pixels[(size_t(y) * png.width + x) * png.channels + c];
    for (double& v : sum)
        v /= double(x1 - x0) * double(y1 - y0);
    return sum;
}

double InnerBrightness(const PngInfo& png, const Rect& r)
{
    const std::array<double, 3> c = InnerColour(png, r);
    return (c[0] + c[1] + c[2]) / 3.0;
}

// The panels are dark over the bright course.
bool DarkPanel(const PngInfo& png, const Rect& r)
{
    return InnerBrightness(png, r) < 70.0;
}

// The hole score's line carries the player's name in large white letters, which lift its mean above a bare
// panel's: it shows when it is both darker than a lettered panel gets and well below the course in the gap
// beside it.
bool DarkLine(const PngInfo& png, const Rect& line, const Rect& gap)
{
    const double brightness = InnerBrightness(png, line);
    return brightness < 85.0 && InnerBrightness(png, gap) - brightness > 40.0;
}

class ScorecardE2E : public ZELClubE2E
{
protected:
    void Click(const std::string& window, int x, int y)
    {
        Xdo({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
    }
};

// A box of the flag panel's size much darker than the course on all four sides of it, between the panels at
// the left (and the notices of the screenshots over them) and the round's buttons at the right, in the upper
// part of the picture: where the flag panel was placed. Its top-left corner, or (-1, -1).
std::pair<int, int> FindFlagPanel(const PngInfo& png, const Rect& size, int buttonsX)
{
    const int w = size.W(), h = size.H(), m = 6, strip = 8;
    for (int y = strip + m; y + h + m + strip <= png.height * 3 / 5; y += 2)
        for (int x = png.width * 2 / 5; x + w + m + strip <= buttonsX; x += 2)
        {
            const double inside = InnerBrightness(png, Rect{x, y, x + w, y + h});
            if (inside > 120.0)
                continue;
            const double around = std::min({InnerBrightness(png, Rect{x, y - m - strip, x + w, y - m}),
                                            InnerBrightness(png, Rect{x, y + h + m, x + w, y + h + m + strip}),
                                            InnerBrightness(png, Rect{x - m - strip, y, x - m, y + h}),
                                            InnerBrightness(png, Rect{x + w + m, y, x + w + m + strip, y + h})});
            if (inside < 0.65 * around)
                return {x, y};
        }
    return {-1, -1};
}

TEST_F(ScorecardE2E, FlagPanelHoleScoreAndTheScoreCardOfARound)
{
    // No shot-data panel after a shot, so that the round moves on by itself; metres.
    WriteSettings("Window=\"0 0 800 450\" ShowShotData=\"0\" DistUnit=\"1\"");
    const pid_t program = StartProgram({"./ZELClub", "-legacy", "-pc"});
    ASSERT_GT(program, 0);
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << Log();
    ASSERT_TRUE(Focus(window));
    ASSERT_NO_FATAL_FAILURE(ThroughTheMenusToTheRound(window, false));
    Stage("the menus led to the round");

    guiprobe::LaidOutGui game("content_parvane/guis/HV/game.gui", mWindowW, mWindowH);
    ASSERT_TRUE(game.Loaded());
    Rect flag, buttons, confirm, ok, card, holeName, holeResult;
    ASSERT_TRUE(FrameRect(game, "FlagPanel", flag));
    ASSERT_TRUE(FrameRect(game, "Scorecard", buttons));
    ASSERT_TRUE(FrameRect(game, "Frame_Confirm", confirm));
    ASSERT_TRUE(FrameRect(game, "Confirm_Ok", ok));
    ASSERT_TRUE(FrameRect(game, "FullScoreCard", card));
    ASSERT_TRUE(FrameRect(game, "HS_Name", holeName));
    ASSERT_TRUE(FrameRect(game, "HS_Result", holeResult));
    // One player: his line lies half a line below the frame's place in the middle. Between its first two
    // boxes the course shows through (a dialog in the middle would be dark there).
    const int half = holeName.H() / 2;
    const Rect holeLine{holeName.x0, holeName.y0 + half, holeName.x1, holeName.y1 + half};
    const Rect holeGap{holeName.x1 + 1, holeName.y0 + half, holeResult.x0 - 1, holeName.y1 + half};
    // The card ends under its rows, so it is found at its top, where the sky is without it: dark across the
    // title's row, left of the middle (past the course's name) and right of it.
    const Rect cardFoot{card.x0 + card.W() * 2 / 5, card.y0 + 4, card.x0 + card.W() / 2, card.y0 + card.H() / 8};
    const Rect cardTop{card.x0 + card.W() / 2, card.y0 + 4, card.x1 - card.W() / 20, card.y0 + card.H() / 8};
    int middleX = mWindowW / 2, middleY = mWindowH * 11 / 20;
    int concedeX = 0, concedeY = 0, okX = 0, okY = 0, cardX = 0, cardY = 0;
    ASSERT_TRUE(game.Centre("Concede", concedeX, concedeY));
    ASSERT_TRUE(game.Centre("Confirm_Ok", okX, okY));
    ASSERT_TRUE(game.Centre("Scorecard", cardX, cardY));

    const std::string saved = mUserFolder + "lastgame.xml";
    ASSERT_FALSE(WaitForTheRoundToStart(saved, [&] { Click(window, middleX, middleY); }).empty()) << Log();
    Stage("the round has started");

    // On the first tee the flag panel sits over the course above the flag, not at its place in the document.
    std::pair<int, int> at{-1, -1};
    const PngInfo tee = ScreenshotUntil(
        window, "scorecard_flag_panel",
        [&](const PngInfo& png)
        {
            at = FindFlagPanel(png, flag, buttons.x0);
            return at.first >= 0;
        },
        180s);
    ASSERT_TRUE(tee.pixelsComplete);
    ASSERT_GE(at.first, 0) << "no flag panel over the course";
    EXPECT_LT(at.second + flag.H(), mWindowH - 10);
    std::fprintf(stderr, "the flag panel at %d, %d\n", at.first, at.second);
    Stage("the flag panel shows");

    // "Concede" asks, "Confirm_Ok" gives the hole up: par + 5 in stroke play.
    const PngInfo asked = ScreenshotUntil(
        window, "scorecard_concede_question", [&](const PngInfo& png) { return DarkPanel(png, confirm); }, 180s,
        [&] { Click(window, concedeX, concedeY); });
    ASSERT_TRUE(DarkPanel(asked, confirm)) << "the concede question";
    Stage("the concede question shows");

    // Between the holes the hole score shows in the middle of the screen, for five seconds (at least a frame):
    // pictures are taken in nearly every frame until one shows it. "Confirm_Ok" is clicked until a picture
    // shows the question gone.
    bool answered = false;
    const PngInfo score = WatchPictures(
        window, "scorecard_hole_score",
        [&](const PngInfo& png)
        {
            // The question is gone (its blue button), the line is there.
            const std::array<double, 3> button = InnerColour(png, ok);
            answered = answered || button[2] < button[1];
            return button[2] < button[1] && DarkLine(png, holeLine, holeGap) && InnerBrightness(png, holeGap) > 90.0;
        },
        360s,
        [&]
        {
            if (!answered)
                Click(window, okX, okY);
        });
    EXPECT_TRUE(DarkLine(score, holeLine, holeGap)) << "the hole score";
    EXPECT_GT(InnerBrightness(score, holeGap), 90.0) << "the course between the hole score's boxes";
    Stage("the hole score shows");

    // On the second tee "Scorecard" opens the card; the first hole is in it.
    const PngInfo opened = ScreenshotUntil(
        window, "scorecard_card",
        [&](const PngInfo& png) { return DarkPanel(png, cardFoot) && DarkPanel(png, cardTop); }, 360s,
        [&]
        {
            Click(window, middleX, middleY);  // skips the next hole's fly-over
            Click(window, cardX, cardY);
        });
    EXPECT_TRUE(DarkPanel(opened, cardFoot)) << "the score card";
    EXPECT_TRUE(DarkPanel(opened, cardTop)) << "the score card's top";
    Stage("the score card shows");
    const std::string text = ReadWholeFile(saved);
    EXPECT_NE(text.find("s0=\"9\""), std::string::npos) << text;

    CloseWindow(window);
    EXPECT_EQ(WaitExit(program, 120000ms), 0);
    mPrograms.clear();
    EXPECT_EQ(Log().find("Could not find frame 'SC_"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Could not find frame 'HS_"), std::string::npos) << Log();
}

}  // namespace
