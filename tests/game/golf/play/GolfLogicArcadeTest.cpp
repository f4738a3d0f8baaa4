#include "game/golf/play/GolfLogicArcade.h"

#include "game/golf/course/CourseData.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/course/CourseSettings.h"
#include "game/golf/ball/GolfBall.h"
#include "game/golf/course/GolfContent.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/play/PlayerRoster.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/File.h"
#include "engine/core/FrameTime.h"
#include "engine/framework/Input.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrameControls.h"
#include "engine/gui/GuiFrameText.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Renderer.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/ShaderSource.h"
#include "engine/scene/Scene.h"
#include "tests/engine/landscape/LandscapeTestSupport.h"
#include "tests/game/golf/play/GolfLogicTestSupport.h"
#include "tests/game/golf/play/GolfModeFixture.h"
#include "tests/support/GlRecorder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern CConsoleVar sc_PhysicsTimeScale;
extern CConsoleVar golf_putt_speed_threshold;

namespace
{
const ::testing::Environment* const gRendererEnvironment =
    ::testing::AddGlobalTestEnvironment(new GolfRendererEnvironment());

// A par-3 game on the demo course over flat ground; each shot is launched through the provider's queue
// and then laid at a chosen distance from the pin, so the round results are exact.
class ArcadeTest : public GolfModeTest<CGolfLogicArcade>
{
protected:
    ArcadeTest() : GolfModeTest("arcade") {}

    void Install() override
    {
        gDataProvider = &mProvider;
        GolfHud_Set(&mHud);
        GolfSettings_Set(&mMetric);
        GameMode = GAMEMODE_ARCADE;
        gArcadePlayerNames.Clear();
        gArcadeTotals.Clear();
        gArcadeRound = 0;
        gArcadeShotsPerRound = 1;
    }
    void TearDown() override
    {
        GolfModeTest::TearDown();
        golf_putt_speed_threshold.SetFloat(3.0f);
    }

    void Start(const std::vector<const char*>& players)
    {
        for (const char* p : players)
        {
            gArcadePlayerNames.Add(Zek::CStr(p));
            gArcadeTotals.Add(0.0f);
        }
        StartGame(new CGolfLogicArcade(), "<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\" "
                                          "mode=\"2\" hole_1=\"2\" hole_2=\"5\" hole_3=\"8\"/></setup>");
        ASSERT_TRUE(RunUntilStep(1, 10));
        mHud.mSignInName = players[0];
        mGame->OnGuiEvent("Button_SignIn", 0);
        ASSERT_EQ(mGame->GetStep(), 2);
    }

    // One frame; a key pressed before it counts as pressed in it, and the next frame is another.
    void Frame() override
    {
        GolfModeTest::Frame();
        ++gFrameNumber;
    }

    // Launches a shot and lays the ball to rest the distance beside the pin (0: in the cup).
    void ShotTo(float distance)
    {
        ASSERT_TRUE(RunUntilStep(7, 60 * 20)) << "stuck in step " << mGame->GetStep();
        mProvider.ReplaceShot(MakeShot(20.0f, 20.0f, 0.0f, 1));
        ASSERT_TRUE(RunUntilStep(8, 5));
        CPlayerBall* ball = mGame->mBall;
        ball->GetGolfBall()->Stop();
        Zek::Vector3 p = mGame->mTarget + Zek::Vector3(distance, 0.0f, 0.0f);
        // Level with the pin, so the distance is the offset; in the cup, on the ground.
        p.y = distance == 0.0f ? kGround : mGame->mTarget.y;
        ball->GetGolfBall()->SetPosition(p);
        if (distance == 0.0f)
            golf_putt_speed_threshold.SetFloat(1000.0f);
        ASSERT_TRUE(RunUntilStep(10, 10));
        golf_putt_speed_threshold.SetFloat(3.0f);
    }

    CRecordingProvider mProvider;
    CGolfHudRecorder mHud;
    GolfModeMetricSettings mMetric;
};

TEST_F(ArcadeTest, OnePlayerTotalsTheBestOfEachRound)
{
    Start({"Ann"});
    const float results[] = {1.2f, 0.8f, 2.0f};
    const int holes[] = {2, 5, 8};
    for (int round = 0; round < 3; ++round)
    {
        ShotTo(results[round]);
        EXPECT_EQ(mGame->GetHole(), holes[round]);
        EXPECT_NEAR(mGame->mBest, results[round], 0.02f);
    }
    ASSERT_TRUE(RunUntilStep(16, 60 * 20));
    EXPECT_NEAR(gArcadeTotals[0], 4.0f, 0.05f);
    EXPECT_EQ(mHud.Count("ShowMessage 0 Your total is 4.0 m"), 1);
    EXPECT_EQ(mHud.Count("ShowMessage 1 Final round"), 1);
    // An empty list gives no place; the total enters both lists.
    ASSERT_TRUE(RunUntilStep(15, 60 * 10));
    EXPECT_EQ(mHud.Count("ShowMessage 1 End of game"), 1);
    EXPECT_EQ(mGame->mTodayList.entries.Count(), 1);
    EXPECT_EQ(mGame->mTopList.entries.Count(), 1);
}

TEST_F(ArcadeTest, HoledBallIsTheBestPossible)
{
    Start({"Ann"});
    ShotTo(0.0f);
    EXPECT_FLOAT_EQ(mGame->mBest, 0.0f);
    EXPECT_EQ(mHud.Count("ShowMessage 0 In the hole!"), 1);
}

TEST_F(ArcadeTest, SmallerResultWinsTheLeg)
{
    Start({"Ann", "Bo"});
    ShotTo(1.5f);
    ShotTo(0.7f);
    ASSERT_TRUE(RunUntilStep(14, 60 * 20));
    EXPECT_EQ(mHud.Count("ShowMessage 0 Bo wins leg with 0.7 m"), 1);
    EXPECT_EQ(mHud.Count("AddResultLine 1.5 m"), 1);
}

TEST_F(ArcadeTest, RoundWithoutAResultAddsNothing)
{
    gArcadeShotsPerRound = 1;
    Start({"Ann"});
    ASSERT_TRUE(RunUntilStep(7, 60 * 20));
    mProvider.ReplaceShot(MakeShot(20.0f, 20.0f, 0.0f, 1));
    ASSERT_TRUE(RunUntilStep(8, 5));
    mGame->mKind = ARCADE_DRIVER;  // outside par 3 a ball in the water has no result
    mGame->mBall->GetGolfBall()->Stop();
    mGame->mBall->SetState(PLAYERBALL_IN_WATER);
    ASSERT_TRUE(RunUntilStep(11, 10) || RunUntilStep(12, 10));
    EXPECT_FLOAT_EQ(mGame->mBest, -1.0f);
    EXPECT_FLOAT_EQ(gArcadeTotals[0], 0.0f);
}

TEST_F(ArcadeTest, SetupVariantsStartWithoutACrash)
{
    const char* const setups[] = {
        "",
        "<x",
        "<setup/>",
        "<setup><info mode=\"77\" hole=\"-9\" hole_2=\"500\"/></setup>",
        "<setup><players><p name=\"A\"/></players><info mode=\"0\" hole=\"3\"/></setup>",
        "<setup><players><p name=\"A\"/></players><info mode=\"3\"/></setup>",
    };
    for (const char* setup : setups)
    {
        gArcadePlayerNames.Clear();
        gArcadeTotals.Clear();
        StartGame(new CGolfLogicArcade(), setup);
        for (int i = 0; i < 30; ++i)
            Frame();
        End();
    }
}

// Return in the sign-in name box signs in as the button does, and only while the game waits for it.
TEST_F(ArcadeTest, ReturnInTheNameBoxSignsIn)
{
    Zek::CGui gui;
    auto* root = new Zek::CGuiFrame(&gui);
    gui.SetRoot(root);
    auto* box = new Zek::CGuiFrame_EditBox(&gui);
    box->SetName("EditBox");
    auto* text = new Zek::CGuiFrame_Text(&gui);
    text->SetName("Text");
    Zek::CGuiFrame::AddChild(box, text);
    Zek::CGuiFrame::AddChild(root, box);
    auto* other = new Zek::CGuiFrame(&gui);
    other->SetName("Other");
    Zek::CGuiFrame::AddChild(root, other);

    gArcadePlayerNames.Add(Zek::CStr("Guest"));
    gArcadeTotals.Add(0.0f);
    StartGame(new CGolfLogicArcade(),
              "<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\" mode=\"2\" hole=\"2\"/></setup>",
              &gui);
    ASSERT_TRUE(RunUntilStep(1, 10));
    mHud.mSignInName = "Zed";
    const InputEvent enter = {INPUT_KEY_DOWN, KEY_ENTER, 0, 0};

    // Return elsewhere signs nobody in.
    gui.SetFocus(other);
    Frame();
    Input_OnKeyDown(KEY_ENTER);
    Frame();
    EXPECT_EQ(mGame->GetStep(), 1);
    Input_OnKeyUp(KEY_ENTER);

    // In the name box: the box drops the focus on Return before the game sees the key.
    gui.SetFocus(box);
    Frame();
    gui.HandleInput(enter);
    EXPECT_EQ(gui.GetFocusFrame(), nullptr);
    Input_OnKeyDown(KEY_ENTER);
    Frame();
    EXPECT_EQ(mGame->GetStep(), 2);
    EXPECT_STREQ(gArcadePlayerNames[0].GetBuffer(), "Zed");
    ASSERT_NE(gPlayerRoster.GetCurrentPlayer(), nullptr);
    EXPECT_STREQ(gPlayerRoster.GetCurrentPlayer()->name.GetBuffer(), "Zed");

    // Held on into the round, the key signs in nobody again.
    mHud.mSignInName = "Again";
    gui.SetFocus(box);
    for (int i = 0; i < 5; ++i)
        Frame();
    Input_OnKeyUp(KEY_ENTER);
    EXPECT_STREQ(gArcadePlayerNames[0].GetBuffer(), "Zed");
    Input_Reset();
}

// "ClearTop", and the confirmation of "cleartop", empty both top lists and write them back empty.
TEST_F(ArcadeTest, ClearTopEmptiesBothListsOnDisk)
{
    Start({"Ann"});
    for (const bool confirmed : {false, true})
    {
        mGame->SubmitToTopList("Ann", 1.5f, false, false);
        mGame->SubmitToTopList("Ann", 1.5f, true, false);
        TopList all, today;
        all.path = mGame->mTopList.path;
        today.path = mGame->mTodayList.path;
        ASSERT_FALSE(all.path.IsEmpty());
        ASSERT_TRUE(TopList_Load(all, false, ""));
        ASSERT_TRUE(TopList_Load(today, true, TopList_TodayStamp().GetBuffer()));
        ASSERT_EQ(all.entries.Count(), 1);
        ASSERT_EQ(today.entries.Count(), 1);
        if (confirmed)
        {
            mHud.ShowConfirm("cleartop");
            mGame->OnGuiEvent("Confirm_Ok", 0);
            EXPECT_STREQ(mHud.GetConfirmKind(), "") << "the confirmation closes";
        }
        else
            mGame->OnGuiEvent("ClearTop", 0);
        EXPECT_EQ(mGame->mTopList.entries.Count(), 0) << confirmed;
        EXPECT_EQ(mGame->mTodayList.entries.Count(), 0) << confirmed;
        ASSERT_TRUE(TopList_Load(all, false, ""));
        ASSERT_TRUE(TopList_Load(today, true, TopList_TodayStamp().GetBuffer()));
        EXPECT_EQ(all.entries.Count(), 0) << confirmed;
        EXPECT_EQ(today.entries.Count(), 0) << confirmed;
    }
}
}  // namespace
