// "game.gui": the driving range's controls, the place of its top view and the landing statistics beside it.
//
// The top view itself is drawn by the game over the document in the bottom-right corner of the screen (a
// quarter of the screen's height wide, half of it high); the document holds the frame that takes the
// presses on it, the statistics to its left and the tee-offset buttons over its bottom edge.

#include "tools/guigen/GuiHudPieces.h"
#include "tools/guigen/GuiScreens.h"

namespace GuiGen
{

namespace
{

// The view at 1080 lines: the game sizes it from the window's height.
constexpr int kViewW = 270;
constexpr int kViewH = 540;

// The range's choices down the right edge: target, elevation, traces and the view.
void RangeChoices(Zek::CGuiFrame* root)
{
    Zek::CGuiFrame* target = Hidden(Panel(root, "FrameSelTarget", Box{1440, 136, 440, 80}));
    target->SetFlag(Zek::GFF_INTERACTIVE, true);
    HudArrow(target, "PrevTarget", "arrow_left", Box{8, 8, 64, 64});
    // The arrows step through the targets; the game writes nothing here, so the label names what they change.
    Label(target, "TextTarget", "$$hud_target", Box{80, 0, 280, 80}, kBodySize, true, Align::Centre);
    HudArrow(target, "NextTarget", "arrow_right", Box{368, 8, 64, 64});
    Zek::CGuiFrame* elevation = Hidden(Panel(root, "FrameSelElevation", Box{1440, 224, 440, 64}));
    HudArrow(elevation, "PrevElevation", "arrow_left", Box{8, 4, 56, 56});
    Label(elevation, "TextElevation", "$$SeaLevel", Box{80, 0, 280, 64}, kBodySize, true, Align::Centre);
    HudArrow(elevation, "NextElevation", "arrow_right", Box{376, 4, 56, 56});
    Hidden(HudButton(root, "FrameClearTraces", "$$hud_cleartraces", Box{1440, 296, 212, 48}));
    Hidden(HudButton(root, "FrameView", "$$hud_view", Box{1668, 296, 212, 48}));
}

// The frame under the top view: invisible, it only takes the presses. Anchored at the bottom-right corner,
// where the game places it at position (0, 0). The statistics and the tee-offset buttons are its children,
// so that they keep their place beside and over the view, which the game sizes from the window's height.
Zek::CGuiFrame* ShotView(Zek::CGuiFrame* root)
{
    Zek::CGuiFrame* view =
        Hidden(Group(root, "ShotviewFrame", Box{kScreenW - kViewW, kScreenH - kViewH, kViewW, kViewH}));
    view->SetFlag(Zek::GFF_INTERACTIVE, true);
    view->SetKeyFlag(Zek::GKF_LEFT, false);
    view->SetKeyFlag(Zek::GKF_TOP, false);
    view->SetKeyFlag(Zek::GKF_RIGHT, true);
    view->SetKeyFlag(Zek::GKF_BOTTOM, true);
    view->SetPosKey(Zek::Vector2(0.0f, 0.0f));
    view->SaveLayoutKey();
    return view;
}

// Left of the view: the share of the landings in each ring around the target, the ring's size beside it in
// the ring's colour (the game writes both), then the number of shots, the deviation and the average
// distance from the target. The game shows the panel with the view on the driving range.
void Statistics(Zek::CGuiFrame* view)
{
    // Between the range's "To target" panel above and the status line below.
    // Narrow enough to stay clear of the keyboard meter where a 4:3 window widens the view.
    const int w = 260, rowH = 34, top = 72;
    const char* const rows[4] = {"RangeStatsNear", "RangeStatsMid", "RangeStatsFar", "RangeStatsOutside"};
    const int h = 12 + 4 * rowH + 4 + 3 * 32 + 12;
    Zek::CGuiFrame* panel = Panel(view, "RangeStats", Box{-8 - w, top, w, h});
    for (int i = 0; i < 4; ++i)
    {
        Zek::CGuiFrame* row = Group(panel, rows[i], Box{16, 12 + i * rowH, w - 32, rowH});
        Label(row, "TextStatsLength", "", Box{0, 0, 120, rowH}, kSmallSize, true);
        Label(row, "TextStatsPerc", "", Box{120, 0, w - 32 - 120, rowH}, kSmallSize, true, Align::Right);
    }
    const int y = 12 + 4 * rowH + 4;
    Label(panel, "TextStatsNumShots", "$$TotalShots: 0", Box{16, y, w - 32, 32}, kSmallSize, false, Align::Left,
          kTextDim);
    Label(panel, "TextStatsSummary1", "$$Dev: -", Box{16, y + 32, w - 32, 32}, kSmallSize, false, Align::Left,
          kTextDim);
    Label(panel, "TextStatsSummary2", "$$Avg: -", Box{16, y + 64, w - 32, 32}, kSmallSize, false, Align::Left,
          kTextDim);
    Hidden(panel);
}

// Beside the bottom of the view, left of it, where the ball and the tee are seen: the tee of a range laid out
// on course holes moves forward or back by one or five yards (or metres); the game writes the labels in the
// unit in use and draws the buttons after the view. Under the statistics and the status line, and narrow
// enough to stay clear of the aim arrow where a 4:3 window widens the view.
void TeeOffsetButtons(Zek::CGuiFrame* view)
{
    const char* const names[2][2] = {{"TeeOffsetFwd", "TeeOffsetBwd"}, {"TeeOffsetFwd5", "TeeOffsetBwd5"}};
    const char* const labels[2][2] = {{"-1 yd", "+1 yd"}, {"-5 yd", "+5 yd"}};
    const int margin = 8, gap = 6, h = 56, w = 100;
    const int left = -margin - 2 * w - gap, top = kViewH - margin - 2 * h - gap;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            Hidden(HudButton(view, names[r][c], labels[r][c], Box{left + c * (w + gap), top + r * (h + gap), w, h}));
}

}  // namespace

void HudRangePanels(Zek::CGuiFrame* root)
{
    RangeChoices(root);
    Zek::CGuiFrame* view = ShotView(root);
    Statistics(view);
    TeeOffsetButtons(view);
}

const char* const kHudRangeTexts[][2] = {
    {"TotalShots:", "Total shots:"},
    {"Dev:", "Dev:"},
    {"Avg:", "Avg:"},
    {"ClickTeeSelectTarget", "Click a flag to aim at"},
    {"ClickTeeSelect", "Click a tee to play from"},
    {nullptr, nullptr},
};

}  // namespace GuiGen
