// The driving range's frames of the generated "game.gui": each frame the range screen looks up is there once
// with the type it is written as; the frame under the top view takes presses and lies in the window's
// bottom-right corner at every window size, with the statistics beside it and the tee-offset buttons over
// its bottom edge (behind the ball);
// the range screen's pictures are written and its keys have English texts.

#include "engine/core/Localization.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrameText.h"
#include "tests/support/GuiProbe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace
{

const std::string kGame = "content_parvane/guis/HV/game.gui";

int CountFramesNamed(Zek::CGuiFrame* frame, const char* name)
{
    int n = std::strcmp(frame->GetName().GetBuffer(), name) == 0 ? 1 : 0;
    for (int i = 0; i < frame->GetChildCount(); ++i)
        n += CountFramesNamed(frame->GetChild(i), name);
    return n;
}

TEST(GuiContentRange, TheRangeFramesAreThereOnce)
{
    Zek::CGui game;
    ASSERT_TRUE(game.Load(kGame.c_str()));
    for (const char* name : {"ShotviewFrame", "FrameSelTarget", "FrameClearTraces", "FrameView", "TeeOffsetFwd",
                             "TeeOffsetBwd", "TeeOffsetFwd5", "TeeOffsetBwd5", "PrevTarget", "NextTarget",
                             "RangeStatsNear", "RangeStatsMid", "RangeStatsFar", "RangeStatsOutside",
                             "TextStatsNumShots", "TextStatsSummary1", "TextStatsSummary2", "FrameSelElevation"})
        EXPECT_EQ(CountFramesNamed(game.GetRoot(), name), 1) << name;
    for (const char* row : {"RangeStatsNear", "RangeStatsMid", "RangeStatsFar", "RangeStatsOutside"})
    {
        Zek::CGuiFrame* frame = game.FindFrame(row, Zek::GUI_ANY, false);
        ASSERT_NE(frame, nullptr) << row;
        for (const char* child : {"TextStatsLength", "TextStatsPerc"})
        {
            Zek::CGuiFrame* text = frame->FindChild(child, Zek::GUI_ANY);
            ASSERT_NE(text, nullptr) << row << "/" << child;
            EXPECT_EQ(text->GetType(), Zek::GUI_TEXT) << row << "/" << child;
        }
    }
    for (const char* name : {"TextStatsNumShots", "TextStatsSummary1", "TextStatsSummary2"})
        EXPECT_EQ(game.FindFrame(name, Zek::GUI_ANY, false)->GetType(), Zek::GUI_TEXT) << name;
    // The buttons' labels, which the range screen writes in the unit in use.
    for (const char* name : {"TeeOffsetFwd", "TeeOffsetBwd", "TeeOffsetFwd5", "TeeOffsetBwd5"})
    {
        Zek::CGuiFrame* button = game.FindFrame(name, Zek::GUI_ANY, false);
        ASSERT_NE(button->FindChild("Text", Zek::GUI_TEXT), nullptr) << name;
        EXPECT_TRUE(button->HasFlag(Zek::GFF_INTERACTIVE)) << name;
        EXPECT_FALSE(button->IsVisible()) << name;
    }
    // Pressed and clicked: the view and the frame that opens the target view.
    for (const char* name : {"ShotviewFrame", "FrameSelTarget", "FrameClearTraces", "FrameView"})
        EXPECT_TRUE(game.FindFrame(name, Zek::GUI_ANY, false)->HasFlag(Zek::GFF_INTERACTIVE)) << name;
    // The view is drawn by the game: its frame draws nothing and starts hidden.
    Zek::CGuiFrame* view = game.FindFrame("ShotviewFrame", Zek::GUI_ANY, false);
    EXPECT_FALSE(view->HasFlag(Zek::GFF_DRAWS));
    EXPECT_FALSE(view->IsVisible());
}

TEST(GuiContentRange, TheViewFrameIsInTheBottomRightCornerWithItsStatisticsBesideIt)
{
    for (const auto& size : {std::pair<int, int>{1920, 1080}, {1280, 720}, {1024, 768}})
    {
        guiprobe::LaidOutGui doc(kGame, size.first, size.second);
        ASSERT_TRUE(doc.Loaded());
        Zek::Vector2i pos, box;
        Zek::CGuiFrame* view = doc.Find("ShotviewFrame");
        // As the range screen places it: at (0, 0) from its corner, a quarter of the height wide.
        const int side = size.second / 2;
        view->SetPosPixels(Zek::Vector2i(0, 0));
        view->SetSizePixels(Zek::Vector2i(side / 2, side));
        view->GetScreenRect(pos, box);
        EXPECT_EQ(pos.x + box.x, size.first) << size.first;
        EXPECT_EQ(pos.y, 0) << size.first;
        // The statistics beside it, the tee-offset buttons beside its bottom edge, under the statistics: over
        // the view they covered the tee and the ball.
        Zek::Vector2i p, b;
        doc.Find("RangeStats")->GetScreenRect(p, b);
        EXPECT_LE(p.x + b.x, pos.x) << size.first;
        EXPECT_GE(p.x, 0) << size.first;
        EXPECT_LE(p.y + b.y, size.second) << size.first;
        for (const char* name : {"TeeOffsetFwd", "TeeOffsetBwd", "TeeOffsetFwd5", "TeeOffsetBwd5"})
        {
            Zek::Vector2i s, c;
            doc.Find("RangeStats")->GetScreenRect(s, c);
            doc.Find(name)->GetScreenRect(p, b);
            EXPECT_LE(p.x + b.x, pos.x) << name << " at " << size.first;
            EXPECT_GE(p.x, s.x) << name << " at " << size.first;
            EXPECT_LE(p.y + b.y, s.y) << name << " at " << size.first;
            EXPECT_GE(p.y, 0) << name << " at " << size.first;
            EXPECT_LT(p.y + b.y, side / 4) << name << " at " << size.first;
            EXPECT_GE(b.y, 20) << name << " at " << size.first;
        }
    }
}

TEST(GuiContentRange, ThePicturesAreWrittenAndTheKeysHaveEnglishTexts)
{
    for (const char* file :
         {"content_parvane/textures/minimap/Map_icon_flag_red.png",
          "content_parvane/textures/minimap/Map_icon_flag_yellow.png",
          "content_parvane/textures/minimap/Map_icon_flag_blue.png", "content_parvane/textures/circle_10.png"})
        EXPECT_GT(std::filesystem::file_size(file), 100u) << file;
    gLocalization.Clear();
    ASSERT_TRUE(Localization_Load("content_parvane/localization/eng.xml"));
    EXPECT_STREQ(Localization_Expand("$$Dev: -").GetBuffer(), "Dev: -");
    EXPECT_STREQ(Localization_Expand("$$Avg: -").GetBuffer(), "Avg: -");
    EXPECT_STREQ(Localization_Expand("$$TotalShots: 3").GetBuffer(), "Total shots: 3");
    for (const char* key : {"$$ClickTeeSelectTarget", "$$ClickTeeSelect"})
        EXPECT_FALSE(Localization_Expand(key).IsEmpty()) << key;
    gLocalization.Clear();
}

}  // namespace
