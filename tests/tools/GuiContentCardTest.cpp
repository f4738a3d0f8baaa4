// The score card, hole score, second-player and warning frames of the generated "game.gui": each frame the
// HUD looks up is there once, inside the frame it belongs to and with the type it is written as; the score
// card's row template holds exactly one cell; the hole score sits in the middle of the screen; the keys these
// panels show have English texts.

#include "engine/core/Localization.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrameText.h"
#include "tests/support/GuiProbe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

const std::string kGame = "content_parvane/guis/HV/game.gui";

int CountNamed(Zek::CGuiFrame* frame, const char* name)
{
    int n = std::strcmp(frame->GetName().GetBuffer(), name) == 0 ? 1 : 0;
    for (int i = 0; i < frame->GetChildCount(); ++i)
        n += CountNamed(frame->GetChild(i), name);
    return n;
}

// "A/B/C": C inside B inside the first A of the document.
Zek::CGuiFrame* Path(Zek::CGui& gui, const std::string& path)
{
    size_t slash = path.find('/');
    Zek::CGuiFrame* frame = gui.FindFrame(path.substr(0, slash).c_str(), Zek::GUI_ANY, false);
    while (frame && slash != std::string::npos)
    {
        const size_t next = path.find('/', slash + 1);
        frame = frame->FindChild(path.substr(slash + 1, next - slash - 1).c_str(), Zek::GUI_ANY);
        slash = next;
    }
    return frame;
}

TEST(GuiContentCard, TheCardAndPlayerPanelsHaveTheirFramesOnce)
{
    Zek::CGui game;
    ASSERT_TRUE(game.Load(kGame.c_str()));
    const struct
    {
        const char* path;
        int type;
    } frames[] = {
        {"FullScoreCard/SC_CourseInfo/Text", Zek::GUI_TEXT},
        {"FullScoreCard/SC_Row", 0},
        {"FullScoreCard/SC_Left", 0},
        {"FullScoreCard/SC_Total", 0},
        {"FullScoreCard/SC_RowAlt", 0},
        {"FullScoreCard/SC_RowTemplate/Left/Text", Zek::GUI_TEXT},
        {"FullScoreCard/SC_RowTemplate/Mid/bg/Text", Zek::GUI_TEXT},
        {"FullScoreCard/SC_RowTemplate/Right/Text", Zek::GUI_TEXT},
        {"FullScoreCard/ScorecardHolder", 0},
        {"HoleScore/HS_Name", 0},
        {"HoleScore/HS_Result", 0},
        {"HoleScore/HS_Score", 0},
        {"FramePlayer2/CurrentPlayer2", Zek::GUI_TEXT},
        {"FramePlayer2/CurrentShot2", Zek::GUI_TEXT},
        {"FlagInfo/HeightDiff", Zek::GUI_TEXT},
        {"WarningLoft/PulseFrame", 0},
        {"WarningLoft/PulseFrame_Pointer", 0},
        {"WarningBunker/PulseFrame", 0},
        {"WarningBunker/PulseFrame_Pointer", 0},
    };
    for (const auto& f : frames)
    {
        Zek::CGuiFrame* frame = Path(game, f.path);
        ASSERT_NE(frame, nullptr) << f.path;
        if (f.type)
        {
            EXPECT_EQ(frame->GetType(), f.type) << f.path;
        }
    }
    // Names the HUD finds from the top of the document must not be found twice.
    for (const char* name : {"FullScoreCard", "SC_RowTemplate", "ScorecardHolder", "SC_CourseInfo", "HoleScore",
                             "HS_Name", "HS_Result", "HS_Score", "FramePlayer2", "CurrentPlayer2", "CurrentShot2",
                             "FlagInfo", "HeightDiff", "WarningLoft", "WarningBunker", "IndividualScorecard"})
        EXPECT_LE(CountNamed(game.GetRoot(), name), 1) << name;

    Zek::CGuiFrame* mid = Path(game, "FullScoreCard/SC_RowTemplate/Mid");
    EXPECT_EQ(mid->GetChildCount(), 1);
    EXPECT_EQ(Path(game, "FullScoreCard/ScorecardHolder")->GetChildCount(), 0);
    // Frames the HUD shows only now and then start hidden.
    for (const char* hidden :
         {"FullScoreCard", "HoleScore", "FramePlayer2", "FlagInfo", "WarningLoft", "WarningBunker", "SC_RowTemplate"})
        EXPECT_FALSE(game.FindFrame(hidden, Zek::GUI_ANY, false)->IsVisible()) << hidden;
}

TEST(GuiContentCard, TheHoleScoreSitsInTheMiddleOfEveryWindow)
{
    for (const auto& size : {std::pair<int, int>{1920, 1080}, {1280, 720}, {1024, 768}})
    {
        guiprobe::LaidOutGui doc(kGame, size.first, size.second);
        ASSERT_TRUE(doc.Loaded());
        // The HUD puts the frame's key at the origin before it draws the lines.
        Zek::CGuiFrame* holeScore = doc.Find("HoleScore");
        holeScore->SetPosKey(Zek::Vector2(0.0f, 0.0f));
        Zek::Vector2i pos, box;
        holeScore->GetScreenRect(pos, box);
        EXPECT_NEAR(pos.x + box.x / 2, size.first / 2, 2) << size.first;
        EXPECT_NEAR(pos.y + box.y / 2, size.second / 2, 2) << size.first;
        // Four lines fit above and below it.
        EXPECT_LT(box.y * 4 + 8, size.second / 2) << size.first;
    }
}

TEST(GuiContentCard, TheirKeysHaveEnglishTexts)
{
    gLocalization.Clear();
    ASSERT_TRUE(Localization_Load("content_parvane/localization/eng.xml"));
    for (const char* key :
         {"$$UpNext", "$$Conceded", "$$InHole", "$$ToHole:", "$$c_Strokes:", "$$c_uphill", "$$c_downhill"})
        EXPECT_FALSE(Localization_Expand(key).IsEmpty()) << key;
    // After a name as after the lie ("Bob - Green"), and alone as the round's banner.
    EXPECT_STREQ(Localization_Expand("Bob - $$UpNext").GetBuffer(), "Bob - Up next");
    EXPECT_STREQ(Localization_Expand("Bob - $$Conceded").GetBuffer(), "Bob - Conceded");
    EXPECT_STREQ(Localization_Expand("$$Conceded").GetBuffer(), "Conceded");
    gLocalization.Clear();
}

}  // namespace
