// Every shot the launch monitor delivers is played, or the player is told it was not (on the screen and in
// the log): in the steps of every game mode, at sixty frames a second and at one frame a second (each frame
// counted as the engine's cap on a frame's time), and for the shots the provider's queue itself drops.
#include "game/golf/ball/GolfBall.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/course/CourseSettings.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfLogicArcade.h"
#include "game/golf/play/GolfLogicArcade2.h"
#include "game/golf/play/GolfLogicCTP.h"
#include "game/golf/play/GolfLogicCTPOnline.h"
#include "game/golf/play/GolfLogicRange.h"
#include "game/golf/play/GolfLogicRangeScreen.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/WebGui.h"

#include "engine/core/File.h"
#include "engine/core/FrameTime.h"
#include "engine/core/Platform.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrameControls.h"
#include "engine/gui/GuiFrameText.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/scene/Scene.h"
#include "tests/game/golf/play/GolfLogicTestSupport.h"
#include "tests/game/golf/play/GolfModeFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
const ::testing::Environment* const gRendererEnvironment =
    ::testing::AddGlobalTestEnvironment(new GolfRendererEnvironment());

struct FrameRate
{
    const char* name;
    float dt;    // the frame time the engine hands the game (capped at 0.2 s)
    float wall;  // the wall clock's time of a frame
};
const FrameRate kRates[] = {{"sixty frames a second", 1.0f / 60.0f, 1.0f / 60.0f},
                            {"one frame a second", 0.2f, 1.0f}};

// A text frame of the GUI under the root.
Zek::CGuiFrame* AddText(Zek::CGui& gui, Zek::CGuiFrame* parent, const char* name)
{
    Zek::CGuiFrame_Text* text = new Zek::CGuiFrame_Text(&gui);
    text->SetName(name);
    Zek::CGuiFrame::AddChild(parent, text);
    return text;
}

// The HUD's message panel with its text, as the game screen has them.
void BuildHudGui(Zek::CGui& gui)
{
    Zek::CGuiFrame* root = new Zek::CGuiFrame(&gui);
    root->SetName("Desktop");
    gui.SetRoot(root);
    Zek::CGuiFrame* info = new Zek::CGuiFrame(&gui);
    info->SetName("Frame_Info");
    info->SetVisible(false);
    Zek::CGuiFrame::AddChild(root, info);
    AddText(gui, info, "Text");
}

// The target game's own screen with the frames it names.
void BuildTargetGui(Zek::CGui& gui)
{
    Zek::CGuiFrame* root = new Zek::CGuiFrame(&gui);
    root->SetName("Desktop");
    gui.SetRoot(root);
    for (const char* name : {"Info", "Points", "ListLeft", "ListRight", "ListCenter", "Header", "PlayerListText",
                             "TextClubName", "HitPercent", "HitClickPercent", "SpinText"})
        AddText(gui, root, name);
    for (const char* name : {"PlayerSetup", "Menu", "FrameSelClub", "StartRound", "AddPlayer", "ClearPlayerlist",
                             "HitButton", "HitPcInterface", "PowerMarker"})
    {
        Zek::CGuiFrame* frame = new Zek::CGuiFrame(&gui);
        frame->SetName(name);
        Zek::CGuiFrame::AddChild(root, frame);
    }
    for (const char* name : {"CheckBoxRightHand", "CheckBoxLeftHand"})
    {
        Zek::CGuiFrame_CheckBox* box = new Zek::CGuiFrame_CheckBox(&gui);
        box->SetName(name);
        Zek::CGuiFrame::AddChild(root, box);
    }
    Zek::CGuiFrame_EditBox* edit = new Zek::CGuiFrame_EditBox(&gui);
    edit->SetName("NameEditBox");
    AddText(gui, edit, "Text");
    Zek::CGuiFrame::AddChild(root, edit);
}

// Terrain whose loading the test holds back.
bool gTerrainHeld = false;
float HeldProgress()
{
    return gTerrainHeld ? 0.5f : 1.0f;
}
const CourseGameTerrain kHeldTerrain = {HeldProgress, AlwaysReady, nullptr};

enum Outcome
{
    PLAYED,
    TOLD,
};

// What is expected of a shot delivered at a moment of a mode's game.
struct Case
{
    const char* when;
    std::function<void()> reach;  // starts the game and brings it to the moment
    Outcome outcome;
    ShotRefusal reason = SHOTREFUSED_COUNT;
};

class ShotIntakeTest : public GolfModeTest<CGolfLogic>
{
protected:
    ShotIntakeTest() : GolfModeTest("intake") {}

    void Install() override
    {
        Platform_SetCommonDataFolder((mCommon.Path() + "/").c_str());
        gRoundStatsFolder = (mUser.Path() + "/Stats/").c_str();
        UseTeesAndClubs();
        gDataProvider = &mProvider;
        BuildHudGui(mHudGui);
        mHud.mFrames = &mHudGui;
        GolfHud_Set(&mHud);
        RangeScreen_Set(&mScreen);
        GolfSettings_Set(&mMetric);
        WebGui_Set(&mWeb);
        CourseGame_SetTerrain(&kHeldTerrain);
        gTerrainHeld = false;
        gGolfLogicSettings.ShowShotData = 2;
        gMulliganAllowance = 4;
        gFrameStartTime = 1000.0f;
    }
    void TearDown() override
    {
        GolfModeTest::TearDown();
        mHud.mFrames = nullptr;
        gFrameStartTime = 0.0f;
    }

    void Begin(CGolfLogic* game, int mode, const std::string& setup, Zek::CGui* gui = nullptr)
    {
        GameMode = mode;
        StartGame(game, setup, gui);
    }
    // The game ended, and what a case changed of the course and the provider put back.
    void End() override
    {
        GolfModeTest::End();
        for (SurfaceInfo& s : gSurfaceInfo)
            s = SurfaceInfo();
        gTerrainHeld = false;
        mProvider.params.clear();
        gScene.CompactEntities();
    }

    // One frame at the case's rate: the wall clock moves, the scene steps the balls, then the game.
    void Frame() override
    {
        gFrameStartTime += mRate->wall;
        ++gFrameNumber;
        for (int i = 0; i < gPlayerRoster.mPlayers.Count(); ++i)
            if (CPlayerBall* ball = gPlayerRoster.mPlayers[i].ball)
                if (ball->GetGolfBall())
                    ball->GetGolfBall()->UpdateFrame(mRate->dt);
        mGame->Update(mRate->dt);
    }
    // Frames until the condition holds, for at most that many seconds of the wall clock.
    bool Until(const std::function<bool()>& done, float seconds = 120.0f)
    {
        for (float t = 0.0f; t < seconds && !done(); t += mRate->wall)
            Frame();
        return done();
    }
    template <class Game>
    bool UntilStep(Game* game, int step, float seconds = 120.0f)
    {
        return Until([&] { return game->GetStep() == step; }, seconds);
    }

    int NextId() { return ++mLastId; }
    // A shot that flies a fair way straight ahead.
    CShotData* Drive() { return MakeShot(45.0f, 14.0f, 0.0f, NextId()); }
    // A putt of a few metres.
    CShotData* Putt() { return MakeShot(0.8f, 0.0f, 0.0f, NextId()); }
    bool Told(int id) const { return mLog.Has(("Shot " + std::to_string(id) + " not played:").c_str()); }

    // The shot, delivered now, is played (launched as the current ball's shot) or told as not played for the
    // reason, with its line in the log and its text on the screen.
    void ExpectShot(CShotData* shot, const Case& c, Zek::CGuiFrame* noticePanel, Zek::CGuiFrame* noticeText)
    {
        const int id = shot->shotId;
        mProvider.ReplaceShot(shot);
        ASSERT_TRUE(Until([&] { return mGame->mLastShotId == id || Told(id); }, 60.0f))
            << "neither played nor told; step " << Step();
        if (c.outcome == PLAYED)
        {
            EXPECT_EQ(mGame->mLastShotId, id) << "told: " << mLog.Text();
            EXPECT_FALSE(Told(id));
            return;
        }
        EXPECT_NE(mGame->mLastShotId, id) << "played";
        EXPECT_TRUE(mLog.Has(ShotRefusal_LogText(c.reason))) << mLog.Text();
        ASSERT_NE(noticeText, nullptr);
        EXPECT_TRUE(noticePanel->IsVisible());
        EXPECT_STREQ(noticeText->GetText(), ShotRefusal_Text(c.reason));
    }

    // Runs every case at both frame rates; notices in the HUD's panel, or the mode's own.
    void RunCases(const std::vector<Case>& cases, Zek::CGui* ownGui = nullptr, const char* ownFrame = nullptr)
    {
        for (const FrameRate& rate : kRates)
        {
            mRate = &rate;
            for (const Case& c : cases)
            {
                SCOPED_TRACE(std::string(c.when) + ", " + rate.name);
                mLog.Start();
                c.reach();
                if (HasFatalFailure())
                    return;
                ASSERT_NE(mGame, nullptr);
                Zek::CGuiFrame* panel = ownGui ? ownGui->FindFrame(ownFrame, Zek::GUI_ANY, false) : NoticePanel();
                Zek::CGuiFrame* text = ownGui ? panel : panel->FindChild("Text", Zek::GUI_ANY);
                ExpectShot(Drive(), c, panel, text);
                End();
            }
        }
    }

    int Step() const { return mStepOf ? mStepOf() : -1; }

    // The HUD's panel of the notice of a shot not played.
    Zek::CGuiFrame* NoticePanel() { return mHudGui.FindFrame("Frame_Info", Zek::GUI_ANY, false); }
    // A round of one player in which a second drive comes while the first is in play: it is told as not played.
    void TellASecondDrive()
    {
        CGolfLogicCourseGame* game = new CGolfLogicCourseGame();
        game->mWriteSavedGame = false;
        Begin(game, GAMEMODE_COURSE,
              "<setup><players><p name=\"Anna\"/></players><info course=\"zel_demo\" pinseed=\"7\"/></setup>");
        ASSERT_TRUE(UntilStep(game, CGSTEP_WAIT_SHOT));
        mProvider.ReplaceShot(Drive());
        ASSERT_TRUE(UntilStep(game, CGSTEP_BALL_IN_PLAY));
        mProvider.ReplaceShot(Drive());
        Frame();
        ASSERT_TRUE(Told(mLastId));
    }

    ScratchDir mCommon{"zel_intake_common_"};
    CRecordingProvider mProvider;
    Zek::CGui mHudGui;
    CGolfHudRecorder mHud;
    CRangeScreenRecorder mScreen;
    CWebGuiRecorder mWeb;
    GolfModeMetricSettings mMetric;
    std::function<int()> mStepOf;
    const FrameRate* mRate = &kRates[0];
    int mLastId = 100;
};

// The course round: the shot is played wherever the turn it belongs to is coming or waiting (the course
// loading, the fly-over, the hole's introduction, the turn's wait, its top view and score card); from the
// swing on until the next turn is readied it is told (the ball in play, out of bounds, the shot's score, a
// concession, a mulligan, the hole's and the round's end), as it is while a held stroke is replayed.
TEST_F(ShotIntakeTest, TheCourseRoundPlaysOrTellsEveryShot)
{
    CGolfLogicCourseGame* game = nullptr;
    const auto start = [&](const std::string& setup)
    {
        game = new CGolfLogicCourseGame();
        game->mWriteSavedGame = false;
        mStepOf = [&] { return game->GetStep(); };
        Begin(game, GAMEMODE_COURSE, setup);
    };
    const std::string two = "<setup><players><p name=\"Anna\"/><p name=\"Ben\"/></players>"
                            "<info type=\"stroke\" course=\"zel_demo\" gimmie=\"99\" pinseed=\"7\"/><holes h2=\"1\"/>"
                            "</setup>";
    const std::string solo = "<setup><players><p name=\"Solo\"/></players>"
                             "<info type=\"stroke\" course=\"zel_demo\" gimmie=\"99\" pinseed=\"7\"/>"
                             "<holes h1=\"1\" h2=\"1\"/></setup>";
    const std::string last = "<setup><players><p name=\"Solo\"/></players>"
                             "<info type=\"stroke\" course=\"zel_demo\" gimmie=\"99\" pinseed=\"7\"/>"
                             "<holes h18=\"1\"/></setup>";
    // The player's ball a few metres from the pin, and a putt that ends the hole with its counted putts.
    const auto holeOut = [&]
    {
        // At one frame a second the last putt's roll and the hole's words take minutes of frames.
        ASSERT_TRUE(UntilStep(game, CGSTEP_WAIT_SHOT, 600.0f));
        const Zek::Vector3 pin = gCourse.mHoles[game->GetHole() - 1].pin;
        game->mBall->SetLiePosition(Zek::Vector3(pin.x + 2.0f, kGround + 0.021f, pin.z));
        mProvider.ReplaceShot(Putt());
    };
    const std::string twoHoles = "<setup><players><p name=\"Anna\"/><p name=\"Ben\"/></players>"
                                 "<info type=\"stroke\" course=\"zel_demo\" gimmie=\"99\" pinseed=\"7\"/>"
                                 "<holes h1=\"1\" h2=\"1\"/></setup>";
    const std::string match = "<setup><players><p name=\"Anna\"/><p name=\"Ben\"/></players>"
                              "<info type=\"match\" course=\"zel_demo\" gimmie=\"99\" pinseed=\"7\"/>"
                              "<holes h1=\"1\" h2=\"1\"/></setup>";
    // The player whose turn it is leaves the round (the drop button's question answered).
    const auto dropCurrent = [&]
    {
        game->OnGuiEvent("DropPlayer", 0);
        game->OnGuiEvent("Confirm_Ok", 0);
    };
    const auto anneShoots = [&]
    {
        start(two);
        ASSERT_TRUE(UntilStep(game, CGSTEP_WAIT_SHOT));
        mProvider.ReplaceShot(Drive());
        ASSERT_TRUE(UntilStep(game, CGSTEP_BALL_IN_PLAY));
        ASSERT_TRUE(UntilStep(game, CGSTEP_WAIT_SHOT));
    };
    const std::vector<Case> cases = {
        {"while the course loads",
         [&]
         {
             gTerrainHeld = true;
             start(two);
             ASSERT_TRUE(UntilStep(game, CGSTEP_LOAD, 5.0f));
             gTerrainHeld = false;
         },
         PLAYED},
        {"during the fly-over",
         [&]
         {
             start(two);
             ASSERT_TRUE(UntilStep(game, CGSTEP_FLYOVER));
         },
         PLAYED},
        {"during the hole's introduction",
         [&]
         {
             start(two);
             ASSERT_TRUE(UntilStep(game, CGSTEP_HOLE_INTRO));
         },
         PLAYED},
        {"as the turn waits for its shot",
         [&]
         {
             start(two);
             ASSERT_TRUE(UntilStep(game, CGSTEP_WAIT_SHOT));
         },
         PLAYED},
        {"over the top view",
         [&]
         {
             start(two);
             ASSERT_TRUE(UntilStep(game, CGSTEP_WAIT_SHOT));
             game->OnGuiEvent("TopView", 0);
             ASSERT_TRUE(UntilStep(game, CGSTEP_TOPVIEW_UP));
         },
         PLAYED},
        {"over the score card",
         [&]
         {
             start(two);
             ASSERT_TRUE(UntilStep(game, CGSTEP_WAIT_SHOT));
             game->OnGuiEvent("Scorecard", 0);
             ASSERT_TRUE(UntilStep(game, CGSTEP_SCORECARD));
         },
         PLAYED},
        {"while the ball flies",
         [&]
         {
             start(two);
             ASSERT_TRUE(UntilStep(game, CGSTEP_WAIT_SHOT));
             mProvider.ReplaceShot(Drive());
             ASSERT_TRUE(UntilStep(game, CGSTEP_BALL_IN_PLAY));
         },
         TOLD, SHOTREFUSED_IN_PLAY},
        {"while the ball is out of bounds",
         [&]
         {
             start(two);
             ASSERT_TRUE(UntilStep(game, CGSTEP_WAIT_SHOT));
             gSurfaceInfo[0].lie = LIE_OUT;
             mProvider.ReplaceShot(Drive());
             ASSERT_TRUE(UntilStep(game, CGSTEP_OUT_OF_BOUNDS));
         },
         TOLD, SHOTREFUSED_IN_PLAY},
        {"while the shot's data is shown",
         [&]
         {
             start(two);
             ASSERT_TRUE(UntilStep(game, CGSTEP_WAIT_SHOT));
             mProvider.ReplaceShot(Drive());
             ASSERT_TRUE(UntilStep(game, CGSTEP_REVIEW));
         },
         TOLD, SHOTREFUSED_SCORING},
        {"while the hole's score is shown",
         [&]
         {
             start(solo);
             holeOut();
             ASSERT_TRUE(UntilStep(game, CGSTEP_HOLE_SCORE_SHOWN));
         },
         TOLD, SHOTREFUSED_SCORING},
        {"between the holes",
         [&]
         {
             start(solo);
             holeOut();
             ASSERT_TRUE(UntilStep(game, CGSTEP_BETWEEN_HOLES));
         },
         TOLD, SHOTREFUSED_HOLE_OVER},
        {"after the round",
         [&]
         {
             start(last);
             holeOut();
             ASSERT_TRUE(UntilStep(game, CGSTEP_ROUND_OVER));
         },
         TOLD, SHOTREFUSED_ROUND_OVER},
        {"as the hole is conceded",
         [&]
         {
             anneShoots();
             game->OnGuiEvent("Concede", 0);
             game->OnGuiEvent("Confirm_Ok", 0);
             ASSERT_TRUE(UntilStep(game, CGSTEP_CONCEDED, 1.0f));
         },
         TOLD, SHOTREFUSED_CONCEDED},
        {"as a mulligan is taken",
         [&]
         {
             // The shot comes with the answer to the question, before the frame that takes both.
             anneShoots();
             game->OnGuiEvent("Mulligan", 0);
             game->OnGuiEvent("Confirm_Ok", 0);
         },
         TOLD, SHOTREFUSED_MULLIGAN},
        {"while the match's word for the turn is shown",
         [&]
         {
             start(match);
             holeOut();
             ASSERT_TRUE(UntilStep(game, CGSTEP_RULE_PHASE, 600.0f));
         },
         PLAYED},
        {"while the match's result of the hole is shown",
         [&]
         {
             start(match);
             for (int i = 0; i < 2; ++i)
             {
                 holeOut();
                 ASSERT_TRUE(UntilStep(game, CGSTEP_BALL_IN_PLAY));
             }
             ASSERT_TRUE(UntilStep(game, CGSTEP_RULE_PHASE, 600.0f));
         },
         TOLD, SHOTREFUSED_HOLE_OVER},
        {"as the last player still on the hole is dropped",
         [&]
         {
             start(twoHoles);
             holeOut();
             ASSERT_TRUE(UntilStep(game, CGSTEP_BALL_IN_PLAY));
             ASSERT_TRUE(UntilStep(game, CGSTEP_WAIT_SHOT));
             ASSERT_FALSE(gPlayerRoster.GetCurrentPlayer()->holeDone);
             dropCurrent();
         },
         TOLD, SHOTREFUSED_HOLE_OVER},
        {"as the first player of the next hole is dropped",
         [&]
         {
             start(twoHoles);
             for (int i = 0; i < 2; ++i)
             {
                 holeOut();
                 ASSERT_TRUE(UntilStep(game, CGSTEP_BALL_IN_PLAY));
             }
             // At one frame a second the putts roll and the hole's end waits for most of two minutes.
             ASSERT_TRUE(UntilStep(game, CGSTEP_HOLE_INTRO, 600.0f));
             ASSERT_TRUE(UntilStep(game, CGSTEP_WAIT_SHOT));
             ASSERT_EQ(game->GetHole(), 2);
             dropCurrent();
         },
         PLAYED},
        {"while a held stroke waits to be replayed",
         [&]
         {
             start("<setup><players><p name=\"Anna\"><resume shots=\"1\" hole=\"1\" pos=\"300 10 700\"/></p>"
                   "</players><info type=\"stroke\" course=\"zel_demo\" pinseed=\"7\"/><holes h1=\"1\"/>"
                   "<pending id=\"5\" ball_speed=\"30\" launch_angle=\"12\"/></setup>");
             ASSERT_TRUE(UntilStep(game, CGSTEP_HOLE_INTRO));
         },
         TOLD, SHOTREFUSED_REPLAY},
    };
    RunCases(cases);
}

// The contests on one hole: one player tees up again and again, so a shot while the last one is measured
// and shown is the next try; it is told before the player has signed in, while the ball flies and once the
// contest's result is shown.
TEST_F(ShotIntakeTest, TheContestsPlayOrTellEveryShot)
{
    CGolfLogicCTP* game = nullptr;
    const auto start = [&](const std::string& info, const char* players = "<p name=\"Ann\"/>")
    {
        game = new CGolfLogicCTP();
        mStepOf = [&] { return game->GetStep(); };
        Begin(game, GAMEMODE_CTP,
              std::string("<setup><players>") + players + "</players><info course=\"zel_demo\" hole=\"3\" " + info +
                  "/></setup>");
    };
    const auto flying = [&](const std::string& info)
    {
        start(info);
        ASSERT_TRUE(UntilStep(game, CTPSTEP_WAIT_SHOT));
        mProvider.ReplaceShot(Drive());
        ASSERT_TRUE(UntilStep(game, CTPSTEP_FLIGHT));
    };
    const std::vector<Case> cases = {
        {"before the player signs in",
         [&]
         {
             start("type=\"ctp\"", "<p/>");
             ASSERT_TRUE(UntilStep(game, CTPSTEP_SIGN_IN));
         },
         TOLD, SHOTREFUSED_SIGN_IN},
        {"as the closest-to-the-pin try waits",
         [&]
         {
             start("type=\"ctp\"");
             ASSERT_TRUE(UntilStep(game, CTPSTEP_WAIT_SHOT));
         },
         PLAYED},
        {"while the try flies", [&] { flying("type=\"ctp\""); }, TOLD, SHOTREFUSED_IN_PLAY},
        {"while the try is shown",
         [&]
         {
             flying("type=\"ctp\" tries=\"3\"");
             ASSERT_TRUE(UntilStep(game, CTPSTEP_REVIEW));
         },
         PLAYED},
        {"while the contest's result is shown",
         [&]
         {
             flying("type=\"ctp\" tries=\"1\"");
             ASSERT_TRUE(UntilStep(game, CTPSTEP_CONTEST_RESULT));
         },
         TOLD, SHOTREFUSED_RESULTS},
        {"as the long drive waits",
         [&]
         {
             start("type=\"ld\"");
             ASSERT_TRUE(UntilStep(game, CTPSTEP_WAIT_SHOT));
         },
         PLAYED},
        {"while the drive flies", [&] { flying("type=\"ld\""); }, TOLD, SHOTREFUSED_IN_PLAY},
    };
    RunCases(cases);
}

// Closest to the pin online: the players take turns, so a shot is played only in the turn that waits for it
// (or is coming) and told while the last one flies or is shown.
TEST_F(ShotIntakeTest, TheOnlineContestPlaysOrTellsEveryShot)
{
    CGolfLogicCTPOnline* game = nullptr;
    const auto start = [&]
    {
        game = new CGolfLogicCTPOnline();
        mStepOf = [&] { return game->GetStep(); };
        Begin(game, GAMEMODE_CTP,
              "<setup><players><p name=\"Ann\" uuid=\"u-ann\"/><p name=\"Bob\" uuid=\"u-bob\"/></players>"
              "<info course=\"zel_demo\" hole=\"3\" Par3tee=\"yellow\"/></setup>");
    };
    const std::vector<Case> cases = {
        {"as the turn is announced",
         [&]
         {
             start();
             ASSERT_TRUE(UntilStep(game, CTPOSTEP_ANNOUNCE_PAUSE));
         },
         PLAYED},
        {"as the turn waits",
         [&]
         {
             start();
             ASSERT_TRUE(UntilStep(game, CTPOSTEP_WAIT_SHOT));
         },
         PLAYED},
        {"while the ball flies",
         [&]
         {
             start();
             ASSERT_TRUE(UntilStep(game, CTPOSTEP_WAIT_SHOT));
             mProvider.ReplaceShot(Drive());
             ASSERT_TRUE(UntilStep(game, CTPOSTEP_FLIGHT));
         },
         TOLD, SHOTREFUSED_IN_PLAY},
        {"while the shot is shown",
         [&]
         {
             start();
             ASSERT_TRUE(UntilStep(game, CTPOSTEP_WAIT_SHOT));
             mProvider.ReplaceShot(Drive());
             ASSERT_TRUE(UntilStep(game, CTPOSTEP_REVIEW));
         },
         TOLD, SHOTREFUSED_SCORING},
    };
    RunCases(cases);
}

// The range, the chipping and the putting greens: one player hits from one tee, so a shot while the last one
// is measured and shown is the next one; only one while the ball flies is told.
TEST_F(ShotIntakeTest, ThePracticeGroundsPlayOrTellEveryShot)
{
    CGolfLogicRange* game = nullptr;
    const auto start = [&](const char* mode)
    {
        game = new CGolfLogicRange();
        mStepOf = [&] { return game->GetStep(); };
        Begin(game, GAMEMODE_RANGE,
              std::string("<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\" ") + mode +
                  "/></setup>");
        gCourse.mPracticeTee = Zek::Vector3(300.0f, kGround, 700.0f);
        gCourse.mPracticePins.Clear();
        for (int i = 0; i < 3; ++i)
            gCourse.mPracticePins.Add(
                HoleObject{kPracticeHole, 0, Zek::Vector3(300.0f, kGround, 650.0f - 50.0f * i), nullptr});
    };
    const auto flying = [&](const char* mode, int step)
    {
        start(mode);
        ASSERT_TRUE(UntilStep(game, RSTEP_WAIT_SHOT));
        mProvider.ReplaceShot(Drive());
        ASSERT_TRUE(UntilStep(game, step));
    };
    const std::vector<Case> cases = {
        {"as the range waits",
         [&]
         {
             start("");
             ASSERT_TRUE(UntilStep(game, RSTEP_WAIT_SHOT));
         },
         PLAYED},
        {"while the range ball flies", [&] { flying("", RSTEP_FLIGHT); }, TOLD, SHOTREFUSED_IN_PLAY},
        {"while the range shot is shown", [&] { flying("", RSTEP_REVIEW); }, PLAYED},
        {"as the chipping green waits",
         [&]
         {
             start("mode=\"chip\"");
             ASSERT_TRUE(UntilStep(game, RSTEP_WAIT_SHOT));
         },
         PLAYED},
        {"while the putt rolls", [&] { flying("mode=\"putting\"", RSTEP_FLIGHT); }, TOLD, SHOTREFUSED_IN_PLAY},
    };
    RunCases(cases);
}

// The arcade skill games: the players take turns over three rounds; a shot is played in the turn that waits
// for it and told before the sign-in, while the ball flies, while a shot's result and the round's and game's
// results are shown.
TEST_F(ShotIntakeTest, TheArcadePlaysOrTellsEveryShot)
{
    CGolfLogicArcade* game = nullptr;
    const auto start = [&](bool signIn)
    {
        gArcadePlayerNames.Clear();
        gArcadeTotals.Clear();
        gArcadeRound = 0;
        gArcadePlayerNames.Add(Zek::CStr("Ann"));
        gArcadeTotals.Add(0.0f);
        game = new CGolfLogicArcade();
        mStepOf = [&] { return game->GetStep(); };
        Begin(game, GAMEMODE_ARCADE,
              "<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\" mode=\"2\" hole_1=\"2\" "
              "hole_2=\"5\" hole_3=\"8\"/></setup>");
        ASSERT_TRUE(UntilStep(game, 1));
        if (!signIn)
            return;
        mHud.mSignInName = "Ann";
        game->OnGuiEvent("Button_SignIn", 0);
    };
    const auto shot = [&](int step)
    {
        start(true);
        ASSERT_TRUE(UntilStep(game, 7));
        mProvider.ReplaceShot(Drive());
        ASSERT_TRUE(UntilStep(game, step));
    };
    const std::vector<Case> cases = {
        {"before the sign-in", [&] { start(false); }, TOLD, SHOTREFUSED_SIGN_IN},
        {"as the round is announced",
         [&]
         {
             start(true);
             ASSERT_TRUE(UntilStep(game, 3));
         },
         PLAYED},
        {"as the turn waits",
         [&]
         {
             start(true);
             ASSERT_TRUE(UntilStep(game, 7));
         },
         PLAYED},
        {"while the ball flies", [&] { shot(8); }, TOLD, SHOTREFUSED_IN_PLAY},
        {"while the shot's result is shown", [&] { shot(11); }, TOLD, SHOTREFUSED_SCORING},
    };
    RunCases(cases);
}

// The target game keeps the HUD hidden: its own screen's info line tells the player. A shot is played only
// in a player's turn; before the game and its players are chosen, while the ball flies and while its points
// are shown it is told.
TEST_F(ShotIntakeTest, TheTargetGamePlaysOrTellsEveryShot)
{
    CGolfLogicArcade2* game = nullptr;
    Zek::CGui gui;
    BuildTargetGui(gui);
    const auto start = [&]
    {
        game = new CGolfLogicArcade2();
        mStepOf = [&] { return game->GetStep(); };
        Begin(game, GAMEMODE_TARGET, "<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\"/></setup>",
              &gui);
    };
    const auto playing = [&]
    {
        start();
        ASSERT_TRUE(UntilStep(game, 2));
        game->OnGuiEvent("Button2", 0);
        ASSERT_TRUE(UntilStep(game, 5));
        static_cast<Zek::CGuiFrame_EditBox*>(gui.FindFrame("NameEditBox", Zek::GUI_EDITBOX, false))->Paste("Ann");
        game->OnGuiEvent("AddPlayer", 0);
        game->OnGuiEvent("StartRound", 0);
        ASSERT_TRUE(UntilStep(game, 8));
    };
    const std::vector<Case> cases = {
        {"as the game is chosen",
         [&]
         {
             start();
             ASSERT_TRUE(UntilStep(game, 2));
         },
         TOLD, SHOTREFUSED_SETUP},
        {"as the players are entered",
         [&]
         {
             start();
             ASSERT_TRUE(UntilStep(game, 2));
             game->OnGuiEvent("Button2", 0);
             ASSERT_TRUE(UntilStep(game, 5));
         },
         TOLD, SHOTREFUSED_SETUP},
        {"as the turn waits", [&] { playing(); }, PLAYED},
        {"while the ball flies",
         [&]
         {
             playing();
             mProvider.ReplaceShot(Drive());
             ASSERT_TRUE(UntilStep(game, 9));
         },
         TOLD, SHOTREFUSED_IN_PLAY},
        {"while the points are shown",
         [&]
         {
             playing();
             mProvider.ReplaceShot(Drive());
             ASSERT_TRUE(UntilStep(game, 11));
         },
         TOLD, SHOTREFUSED_SCORING},
    };
    RunCases(cases, &gui, "Info");
}

// What the provider's queue drops never reaches a step, and is told all the same: a shot a newer one
// replaced before the game took it, one whose values no golf shot has, one the launch monitor marked as not
// measured (the provider is asked to arm again), and one that came before the game began.
TEST_F(ShotIntakeTest, TheShotsTheQueueDropsAreTold)
{
    mRate = &kRates[1];
    CGolfLogicCourseGame* game = nullptr;
    const auto start = [&]
    {
        game = new CGolfLogicCourseGame();
        game->mWriteSavedGame = false;
        mStepOf = [&] { return game->GetStep(); };
        Begin(game, GAMEMODE_COURSE,
              "<setup><players><p name=\"Anna\"/></players><info course=\"zel_demo\" pinseed=\"7\"/></setup>");
    };
    Zek::CGuiFrame* text = mHudGui.FindFrame("Text", Zek::GUI_ANY, false);
    struct Row
    {
        const char* what;
        ShotRefusal reason;
    };
    const Row rows[] = {{"replaced", SHOTREFUSED_REPLACED},
                        {"implausible", SHOTREFUSED_IMPLAUSIBLE},
                        {"not measured", SHOTREFUSED_UNREADABLE},
                        {"before the game", SHOTREFUSED_BEFORE_GAME}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        mLog.Start();
        CShotData* first = Drive();
        const int id = first->shotId;
        if (row.reason == SHOTREFUSED_BEFORE_GAME)
        {
            mProvider.ReplaceShot(first);
            start();
        }
        else
        {
            start();
            ASSERT_TRUE(UntilStep(game, CGSTEP_WAIT_SHOT));
            if (row.reason == SHOTREFUSED_IMPLAUSIBLE)
                first->launch.ballSpeed = std::numeric_limits<float>::quiet_NaN();
            if (row.reason == SHOTREFUSED_UNREADABLE)
                first->valid = 0;
            mProvider.ReplaceShot(first);
            // The newer shot, in the same frame, is played.
            if (row.reason == SHOTREFUSED_REPLACED)
                mProvider.ReplaceShot(Drive());
            Frame();
        }
        ASSERT_TRUE(Until([&] { return Told(id); }, 10.0f)) << mLog.Text();
        EXPECT_TRUE(mLog.Has(ShotRefusal_LogText(row.reason))) << mLog.Text();
        EXPECT_STREQ(text->GetText(), ShotRefusal_Text(row.reason));
        EXPECT_NE(mGame->mLastShotId, id);
        if (row.reason == SHOTREFUSED_UNREADABLE)
        {
            EXPECT_EQ(mProvider.Count("rearm="), 1);
        }
        if (row.reason == SHOTREFUSED_REPLACED)
        {
            EXPECT_TRUE(Until([&] { return mGame->mLastShotId == mLastId; }, 10.0f)) << "the newer shot is played";
        }
        End();
    }
}

// The waits a player watches last their seconds by the wall clock at any frame rate, not a number of frames:
// the hole's introduction, the turn's wait before its shot is taken, the contest's pause after a try.
TEST_F(ShotIntakeTest, TheWaitsLastTheirSecondsAtAnyFrameRate)
{
    for (const FrameRate& rate : kRates)
    {
        SCOPED_TRACE(rate.name);
        mRate = &rate;
        // Wall-clock seconds from entering the step to leaving it.
        const auto lasted = [&](const std::function<int()>& step, int which)
        {
            // At one frame a second a putt rolls for well over a minute of frames.
            Until([&] { return step() == which; }, 600.0f);
            const float entered = gFrameStartTime;
            Until([&] { return step() != which; });
            return gFrameStartTime - entered;
        };
        CGolfLogicCourseGame* game = new CGolfLogicCourseGame();
        game->mWriteSavedGame = false;
        Begin(game, GAMEMODE_COURSE,
              "<setup><players><p name=\"Anna\"/></players><info course=\"zel_demo\" pinseed=\"7\"/></setup>");
        const auto step = [&] { return game->GetStep(); };
        EXPECT_NEAR(lasted(step, CGSTEP_HOLE_INTRO), 3.0f, rate.wall + 0.01f);
        // A shot waiting from the turn's start is taken once the turn's wait has passed.
        ASSERT_EQ(game->GetStep(), CGSTEP_WAIT_SHOT);
        mProvider.ReplaceShot(Drive());
        const float waiting = gFrameStartTime;
        ASSERT_TRUE(Until([&] { return game->GetStep() == CGSTEP_BALL_IN_PLAY; }));
        EXPECT_NEAR(gFrameStartTime - waiting, 3.0f, rate.wall + 0.01f);
        End();

        // The match's word at a turn ("To halve hole" once the other player has holed out) and after the hole
        // ("Hole halved"), before the round goes on.
        CGolfLogicCourseGame* match = new CGolfLogicCourseGame();
        match->mWriteSavedGame = false;
        Begin(match, GAMEMODE_COURSE,
              "<setup><players><p name=\"Anna\"/><p name=\"Ben\"/></players><info type=\"match\" "
              "course=\"zel_demo\" gimmie=\"99\" pinseed=\"7\"/><holes h1=\"1\" h2=\"1\"/></setup>");
        const auto matchStep = [&] { return match->GetStep(); };
        for (const char* word : {"to halve the hole", "the hole halved"})
        {
            SCOPED_TRACE(word);
            ASSERT_TRUE(UntilStep(match, CGSTEP_WAIT_SHOT));
            const Zek::Vector3 pin = gCourse.mHoles[match->GetHole() - 1].pin;
            match->mBall->SetLiePosition(Zek::Vector3(pin.x + 2.0f, kGround + 0.021f, pin.z));
            mProvider.ReplaceShot(Putt());
            // The words stay more than their three seconds: a frame over them.
            EXPECT_NEAR(lasted(matchStep, CGSTEP_RULE_PHASE), 3.0f + rate.wall, rate.wall + 0.01f);
        }
        End();

        CGolfLogicCTP* contest = new CGolfLogicCTP();
        Begin(contest, GAMEMODE_CTP,
              "<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\" hole=\"3\" type=\"ctp\"/>"
              "</setup>");
        ASSERT_TRUE(UntilStep(contest, CTPSTEP_WAIT_SHOT));
        mProvider.ReplaceShot(Drive());
        EXPECT_NEAR(lasted([&] { return contest->GetStep(); }, CTPSTEP_PAUSE), 2.0f, rate.wall + 0.01f);
        End();
    }
}

// The notice stays up for its seconds by the wall clock, whatever the frame rate and whatever the round's
// own messages do meanwhile, and then the panel is as it was.
TEST_F(ShotIntakeTest, TheNoticeStaysForItsSecondsAndThenGoes)
{
    for (const FrameRate& rate : kRates)
    {
        SCOPED_TRACE(rate.name);
        mRate = &rate;
        ASSERT_NO_FATAL_FAILURE(TellASecondDrive());
        Zek::CGuiFrame* panel = NoticePanel();
        const float start = gFrameStartTime;
        // The round's own message hides every message place; the notice comes back in the same frame.
        bool shownThroughout = true;
        while (gFrameStartTime - start < kShotNoticeSeconds - 2.0f * rate.wall)
        {
            gGolfHud->ShowMessage("Anna", HUDMSG_TEXT);
            panel->SetVisible(false);
            Frame();
            shownThroughout = shownThroughout && panel->IsVisible();
        }
        EXPECT_TRUE(shownThroughout);
        EXPECT_TRUE(Until([&] { return !panel->IsVisible(); }, 3.0f * rate.wall + 0.1f))
            << "gone after its seconds";
        End();
    }
}

// Held (golf_shot_notice_hold, for a look at it on a slow machine), the notice stays past its seconds; let go, it
// stays its seconds more and goes.
TEST_F(ShotIntakeTest, AHeldNoticeStaysUntilItIsLetGo)
{
    struct LetGo
    {
        ~LetGo() { golf_shot_notice_hold.SetBool(false); }
    } letGoAtTheEnd;
    golf_shot_notice_hold.SetBool(true);
    ASSERT_NO_FATAL_FAILURE(TellASecondDrive());
    Zek::CGuiFrame* panel = NoticePanel();
    EXPECT_FALSE(Until([&] { return !panel->IsVisible(); }, kShotNoticeSeconds + 1.0f)) << "held past its seconds";
    golf_shot_notice_hold.SetBool(false);
    const float letGo = gFrameStartTime;
    EXPECT_TRUE(Until([&] { return !panel->IsVisible(); }, kShotNoticeSeconds + 0.1f)) << "gone once let go";
    EXPECT_GE(gFrameStartTime - letGo, kShotNoticeSeconds - 2.0f * mRate->wall) << "its seconds after it was let go";
    End();
}
}  // namespace
