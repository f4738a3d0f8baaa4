// The three table documents of the shot-data panel as the golf logic loads them over the game screen: the
// panel under a header with the launch monitor's name and the button that closes it, its cells side by side
// inside it, and the whole panel clear of the round's buttons and the player's panel of "game.gui" at every
// window size the game runs in.

#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrame.h"
#include "tests/support/GuiProbe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Compares laid-out frames as plain pixel rectangles. RectOf turns a frame's position and size
// into edges, and ScreenRect answers whether two such rectangles overlap or one contains the
// other. Both tests run over kTables: the first collects the parts of each panel at one window
// size and compares them pairwise, the second lays the panel and "game.gui" out separately at each
// size of kSizes and compares their rectangles in the shared screen coordinates.
struct ScreenRect
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Strict comparisons let neighbours touch: x ranges 0..10 and 10..20 do not overlap, because
    // 10 < 10 is false.
    bool Overlaps(const ScreenRect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    // Edges may coincide here, so a part that fills the panel to its border still counts as
    // inside.
    bool Inside(const ScreenRect& o) const { return x0 >= o.x0 && x1 <= o.x1 && y0 >= o.y0 && y1 <= o.y1; }
};

// Position (100, 50) with size (200, 40) becomes the edges 100, 50, 300, 90. The frame is
// dereferenced at once and must not be null.
ScreenRect RectOf(Zek::CGuiFrame* frame)
{
    Zek::Vector2i pos, size;
    frame->GetScreenRect(pos, size);
    return ScreenRect{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
}

struct Table
{
    const char* file;
    // Only the rows vary; the tests take three columns for granted.
    int rows;
    bool clubLine;  // the line of club values under the table
};
const Table kTables[] = {
    {"shotdata_zt3.gui", 3, true},
    {"shotdata_3x4.gui", 4, false},
    {"shotdata_3x3.gui", 3, false},
};

struct WindowSize
{
    int w, h;
};
const WindowSize kSizes[] = {{1920, 1080}, {1280, 720}, {1024, 768}};

TEST(GuiContentShotData, ThePanelHoldsItsHeaderCloseButtonAndCells)
{
    for (const Table& t : kTables)
    {
        SCOPED_TRACE(t.file);
        guiprobe::LaidOutGui doc(std::string("content_parvane/guis/HV/") + t.file, 1920, 1080);
        ASSERT_TRUE(doc.Loaded());
        Zek::CGuiFrame* desktop = doc.Find("Desktop");
        Zek::CGuiFrame* centre = doc.Find("ShotInfoCenter");
        ASSERT_NE(desktop, nullptr);
        ASSERT_NE(centre, nullptr);
        // Being found in the document is not enough: the panel must hang directly under the
        // desktop.
        EXPECT_EQ(centre->GetParent(), desktop);
        const ScreenRect panel = RectOf(centre);

        Zek::CGuiFrame* header = centre->FindChild("Header", Zek::GUI_TEXT);
        Zek::CGuiFrame* close = centre->FindChild("CloseShotdata", Zek::GUI_ANY);
        ASSERT_NE(header, nullptr);
        ASSERT_NE(close, nullptr);
        EXPECT_TRUE(close->HasFlag(Zek::GFF_INTERACTIVE));
        EXPECT_TRUE(close->HasFlag(Zek::GFF_ENABLED));
        EXPECT_GE(RectOf(close).y1 - RectOf(close).y0, 48) << "a button to hit";

        // Collects each part that must lie in the panel without covering another; the cells and
        // any club line are added below.
        std::vector<ScreenRect> parts = {RectOf(header), RectOf(close)};
        for (int r = 0; r < t.rows; ++r)
            for (int c = 0; c < 3; ++c)
            {
                // Row 2, column 1 gives "C21". One digit each for row and column keeps the names
                // unambiguous.
                const std::string name = "C" + std::to_string(r) + std::to_string(c);
                Zek::CGuiFrame* cell = centre->FindChild(name.c_str(), Zek::GUI_ANY);
                ASSERT_NE(cell, nullptr) << name;
                EXPECT_NE(cell->FindChild("Title", Zek::GUI_TEXT), nullptr) << name;
                EXPECT_NE(cell->FindChild("Value", Zek::GUI_TEXT), nullptr) << name;
                EXPECT_NE(cell->FindChild("Measured", Zek::GUI_ANY), nullptr) << name;
                parts.push_back(RectOf(cell));
            }
        // No cell of a layout the panel does not have.
        EXPECT_EQ(centre->FindChild(("C" + std::to_string(t.rows) + "0").c_str(), Zek::GUI_ANY), nullptr);
        for (const char* line : {"TextAzimuth", "TextFaceAngle", "TextClubPath"})
        {
            Zek::CGuiFrame* frame = centre->FindChild(line, Zek::GUI_TEXT);
            // Works both ways: the club line must exist where the table has it and must be missing
            // where it does not.
            EXPECT_EQ(frame != nullptr, t.clubLine) << line;
            if (frame)
                parts.push_back(RectOf(frame));
        }
        for (size_t i = 0; i < parts.size(); ++i)
        {
            EXPECT_TRUE(parts[i].Inside(panel)) << "part " << i;
            // Starting at i + 1 compares each pair once and no part with itself. Nine cells, three
            // club texts, header and button make 14 parts, so 91 pairs.
            for (size_t j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE(parts[i].Overlaps(parts[j])) << "parts " << i << " and " << j;
        }
    }
}

TEST(GuiContentShotData, ThePanelLeavesTheRoundsButtonsAndThePlayerFree)
{
    for (const WindowSize& size : kSizes)
    {
        SCOPED_TRACE(::testing::Message() << size.w << " x " << size.h);
        // Laid out once per window size and kept alive while the three tables are compared with
        // it.
        guiprobe::LaidOutGui game("content_parvane/guis/HV/game.gui", size.w, size.h);
        ASSERT_TRUE(game.Loaded());
        std::vector<ScreenRect> taken;
        for (const char* name :
             {"Exit", "OpenHelp", "SettingsFrame", "FramePlayer", "Scorecard", "Mulligan", "Concede", "TopView"})
        {
            Zek::CGuiFrame* frame = game.Find(name);
            ASSERT_NE(frame, nullptr) << name;
            taken.push_back(RectOf(frame));
        }
        const ScreenRect screen{0, 0, size.w, size.h};
        for (const Table& t : kTables)
        {
            SCOPED_TRACE(t.file);
            guiprobe::LaidOutGui doc(std::string("content_parvane/guis/HV/") + t.file, size.w, size.h);
            ASSERT_TRUE(doc.Loaded());
            const ScreenRect panel = RectOf(doc.Find("ShotInfoCenter"));
            EXPECT_TRUE(panel.Inside(screen));
            // The index follows the order of the names above, so "frame 3" in a failure is
            // "FramePlayer".
            for (size_t i = 0; i < taken.size(); ++i)
                EXPECT_FALSE(panel.Overlaps(taken[i])) << "frame " << i;
        }
    }
}

}  // namespace
