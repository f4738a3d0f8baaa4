// The score card and the hole score drawn on the generated "game.gui" at 1920 x 1080 on a GL 4.6 core context
// (Mesa under Xvfb): four players after four holes, their scores in the card's colours, and the hole score's
// lines over it. With GUISHOT_DIR set, the picture is written there as "scorecard.png" to be looked at.

#include "game/screens/GolfHud.h"
#include "game/screens/Settings.h"
#include "game/screens/StateBase.h"

#include "game/golf/course/CourseData.h"
#include "game/golf/play/GameMode.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/PlayerRoster.h"

#include "engine/gui/Gui.h"
#include "engine/gui/GuiStateHooks.h"
#include "engine/render/Batcher.h"
#include "engine/render/Image.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "tests/engine/render/GlDrawStack.h"
#include "tests/engine/render/GlTestContext.h"
#include "tests/support/Built.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The game's document entered the way every state enters its own.
struct GameDocument : CState_Base
{
    GameDocument() : CState_Base("Game", "content_parvane/guis/HV/game.gui") {}
    bool Init() override { return InitCommon(); }
};

struct HoleLogic : CGolfLogic
{
    void GameStep(float) override {}
};

class GolfHudCardGlTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sReady = GlDrawStack::Open("score card test", true);
        Gui_InstallStateHooks();
    }
    static void TearDownTestSuite()
    {
        StateGui_Set(nullptr);
        GlDrawStack::Close();
    }
    void SetUp() override
    {
        GL_TEST_SKIP_WITHOUT_CONTEXT();
        ASSERT_TRUE(sReady);
        ASSERT_TRUE(Built("content_parvane/guis/HV/game.gui"));
        gRenderer->SetSize(kWidth, kHeight);
        gSettings = GameSettings();
        gSettings.DistUnit = 1;
    }
    void TearDown() override
    {
        mHud.ClearDynamicFrames();
        mDocument.Exit();
        gGolfLogic = nullptr;
        gGolfGameMode = nullptr;
        gPlayerRoster.Clear();
        for (CourseHole& h : gCourse.mHoles)
            h = CourseHole();
        gCourse.mDisplayName.Clear();
        gCourse.mLocation.Clear();
        gSettings = GameSettings();
    }

    // The document with the HUD's drawing after it; the pixels, row 0 at the bottom.
    std::vector<uint8_t> Draw(const char* name, bool holeScore)
    {
        return GlDrawStack::Picture(name, kWidth, kHeight, Zek::Vector4(0.55f, 0.75f, 0.45f, 1.0f),
                                    [&]
                                    {
                                        mDocument.mGui->Update(0.016f);
                                        mDocument.mGui->Render();
                                        if (holeScore)
                                            mHud.DrawHoleScore();
                                    });
    }
    // The colour in the middle of a frame (GUI units: row 0 at the bottom, as the pixels).
    static Zek::Color Middle(const std::vector<uint8_t>& pixels, Zek::CGuiFrame* frame)
    {
        Zek::Vector2i pos, size;
        frame->GetScreenRect(pos, size);
        const size_t at = (static_cast<size_t>(pos.y + size.y / 2) * kWidth + pos.x + 3) * 4;
        return Zek::Color(pixels[at], pixels[at + 1], pixels[at + 2], 255);
    }

    static inline bool sReady = false;
    GameDocument mDocument;
    CGolfHudScreen mHud;
    HoleLogic mLogic;
    CGolfGameMode mRules{GAMEKIND_STROKE};
};

TEST_F(GolfHudCardGlTest, FourPlayersAfterFourHoles)
{
    ASSERT_TRUE(mDocument.Init());
    mHud.Init(mDocument.mGui);
    gCourse.mDisplayName = "ZEL Demo Links";
    gCourse.mLocation = "Demo Valley";
    const int pars[18] = {4, 3, 4, 5, 3, 4, 4, 3, 5, 4, 3, 4, 5, 3, 4, 4, 3, 5};
    for (int j = 0; j < kCourseHoles; ++j)
    {
        CourseHole& h = gCourse.mHoles[j];
        h.par = pars[j];
        h.value = (j * 7) % 18 + 1;
        h.Played = 1;
        h.lengths[TEE_YELLOW] = 90 + 30 * pars[j] + j;
        h.lengths[TEE_BLACK] = 120 + 35 * pars[j] + j;
    }
    const char* const names[4] = {"Ann", "Bob", "Cid", "Dan"};
    const int results[4][4] = {{-2, 0, 1, -1}, {0, 1, 2, 0}, {3, -1, 0, 1}, {1, 1, -3, 0}};
    for (int i = 0; i < 4; ++i)
    {
        CGolfPlayer& p = gPlayerRoster.mPlayers[gPlayerRoster.mPlayers.Add(CGolfPlayer())];
        p.name = names[i];
        p.tee = i == 3 ? TEE_BLACK : TEE_YELLOW;
        for (int j = 0; j < 4; ++j)
        {
            p.holeResults[j] = results[i][j];
            p.holeStrokes[j] = pars[j] + results[i][j];
        }
    }
    gGolfGameMode = &mRules;
    mLogic.mHole = 5;
    gGolfLogic = &mLogic;

    mHud.ShowFullScorecard(true);
    const std::vector<uint8_t> card = Draw("scorecard", false);
    Zek::CGuiFrame* holder = mDocument.mGui->FindFrame("ScorecardHolder", Zek::GUI_ANY, false);
    ASSERT_EQ(holder->GetChildCount(), 9);
    // Ann's first hole, two under par: gold; Bob's third, two over: dark blue; the card's panel dark.
    auto cell = [&](int row, int m) { return holder->GetChild(row)->FindChild("Mid", 0)->GetChild(m); };
    const Zek::Color gold = Middle(card, cell(5, 0));
    EXPECT_GT(gold.r, 200);
    EXPECT_GT(gold.g, 160);
    EXPECT_LT(gold.b, 80);
    const Zek::Color blue = Middle(card, cell(6, 2));
    EXPECT_GT(blue.b, 120);
    EXPECT_LT(blue.r, 60);
    const Zek::Color par = Middle(card, cell(3, 7));
    EXPECT_LT(par.r + par.g + par.b, 3 * 60);

    // The hole score of the fourth hole over the card, in the middle of the screen.
    const std::vector<uint8_t> both = Draw("scorecard_hole_score", true);
    size_t differ = 0;
    for (size_t i = 0; i < both.size(); i += 4)
        differ += both[i] != card[i] ? 1 : 0;
    EXPECT_GT(differ, 10000u) << "the hole score's lines and texts";
}

}  // namespace
