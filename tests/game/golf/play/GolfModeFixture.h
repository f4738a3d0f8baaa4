#pragma once
// What the tests that play whole game modes on a course's record share.
//
// GolfModeTest<Game>: the demo course's record over flat ground at 10 m, the user folder in a scratch folder,
// the terrain ready, the default logic settings without the shot-data panel, and a game of the mode started,
// played a frame at a time as the game runs it, and ended. What differs from test to test (the provider, the
// HUD, the screens, the settings, the mode's own globals) the test puts in through Install. TearDown ends the
// game and puts back every global the modes and the tests' set-ups change.
//
// GolfModeFixture: a GolfModeTest for games of any mode, on the test-mode provider (its serial sensor absent)
// with a recording HUD and range screen, metric units and the common data folder in a scratch folder.

#include "game/golf/ball/GolfBall.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/course/CourseSettings.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfLogicArcade.h"
#include "game/golf/play/GolfLogicRangeScreen.h"
#include "game/golf/play/StrokeReport.h"
#include "game/golf/play/WebGui.h"
#include "game/shotinput/ClubTable.h"
#include "game/shotinput/DataProvider_PC.h"
#include "game/shotinput/ShotInputSettings.h"

#include "engine/core/File.h"
#include "engine/core/FrameTime.h"
#include "engine/core/Platform.h"
#include "engine/scene/Scene.h"
#include "tests/game/golf/play/GolfLogicTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ResetShotInput.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <string>

template <class Game>
class GolfModeTest : public ::testing::Test
{
protected:
    static constexpr float kGround = 10.0f;
    static constexpr float kFrameTime = 1.0f / 60.0f;

    // tag names the user's scratch folder: "zel_<tag>_user_...".
    explicit GolfModeTest(const std::string& tag) : mUser(("zel_" + tag + "_user_").c_str()) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SetUpFlatCourseGround(kGround));
        Zek::SetDataPaths("", (mUser.Path() + "/").c_str());
        SetCoursePath("courses/zel_demo/Course.xml");
        CourseGame_SetTerrain(&kReadyTerrain);
        gGolfLogicSettings = GolfLogicSettings();
        gGolfLogicSettings.ShowShotData = 0;
        gMasterDrag = 1.0f;
        ASSERT_NO_FATAL_FAILURE(Install());
        // Frame 0 would count every key as pressed in this frame.
        gFrameNumber = 1;
        mLog.Start();
    }
    void TearDown() override
    {
        End();
        mLog.Stop();
        RangeScreen_Set(nullptr);
        GolfSettings_Set(nullptr);
        WebGui_Set(nullptr);
        GolfOnline_Set(nullptr);
        Platform_SetCommonDataFolder("");
        ClearCourseGameGlobals();
        gDistanceInFeet = false;
        gMasterDrag = 1.0f;
        gArcadePlayerNames.Clear();
        gArcadeTotals.Clear();
        gArcadeRound = 0;
        gArcadeShotsPerRound = 3;
        GameMode = GAMEMODE_COURSE;
        gFrameNumber = 0;
        TestReset_ProviderLog();
        TestReset_ShotInputSettings();
        gScene.CompactEntities();
    }

    // Puts in what the test plays with beside the shared set-up, before the log starts: at least the provider
    // (gDataProvider); the HUD, the screens, the settings and the mode's globals as the test needs them.
    // TearDown takes them all out again.
    virtual void Install() = 0;

    // The game as the game state starts it, on the course path set before; End, or TearDown, ends it.
    void StartGame(Game* game, const std::string& setup, Zek::CGui* gui = nullptr,
                   const char* courseFile = "Course.xml")
    {
        mGame = game;
        gGolfLogic = game;
        game->Init(courseFile, nullptr, gui, setup.c_str(), false);
    }
    virtual void End()
    {
        if (!mGame)
            return;
        mGame->Exit();
        delete mGame;
        mGame = nullptr;
        gGolfLogic = nullptr;
    }

    // One frame as the game runs it: the provider, the scene's flying ball, then the logic.
    virtual void Frame()
    {
        if (gDataProvider)
            gDataProvider->Update(kFrameTime);
        if (CGolfBall* ball = mGame->mBall ? mGame->mBall->GetGolfBall() : nullptr)
            ball->UpdateFrame(kFrameTime);
        mGame->Update(kFrameTime);
    }
    // Frames until the game's step is the one asked for, at most that many.
    bool RunUntilStep(int step, int frames)
    {
        for (int i = 0; i < frames && mGame->GetStep() != step; ++i)
            Frame();
        return mGame->GetStep() == step;
    }

    // The tee types the demo course names and the club table, as the game has them before a round.
    static void UseTeesAndClubs()
    {
        const char* const teeTypes[] = {"golf_tee_red", "golf_tee", "golf_tee_white", "golf_tee_black"};
        for (int i = 0; i < TEE_SLOTS; ++i)
            gTeeTypeNames[i] = teeTypes[i];
        ClubTable_Build(gClubBags);
    }

    ScratchDir mUser;
    LogCapture mLog;
    Game* mGame = nullptr;
};

class GolfModeMetricSettings : public IGolfSettings
{
public:
    bool Metric() const override { return true; }
};

class GolfModeFixture : public GolfModeTest<CGolfLogic>
{
protected:
    // tag names the scratch folders: "zel_<tag>_user_...", "zel_<tag>_common_...".
    explicit GolfModeFixture(const std::string& tag) : GolfModeTest(tag), mCommon(("zel_" + tag + "_common_").c_str())
    {
    }

    void Install() override
    {
        Platform_SetCommonDataFolder((mCommon.Path() + "/").c_str());
        UseTeesAndClubs();
        gShotInputSettings.SerialDevice = "/nonexistent/zel-serial";
        ASSERT_TRUE(mProvider.Init());
        gDataProvider = &mProvider;
        GolfHud_Set(&mHud);
        RangeScreen_Set(&mScreen);
        GolfSettings_Set(&mMetric);
    }

    // The mode as the game state starts it, on the course path set before.
    void Start(CGolfLogic* game, int mode, const std::string& setup, const char* courseFile = "Course.xml")
    {
        GameMode = mode;
        StartGame(game, setup, nullptr, courseFile);
    }

    ScratchDir mCommon;
    CDataProvider_PC mProvider;
    CGolfHudRecorder mHud;
    CRangeScreenRecorder mScreen;
    GolfModeMetricSettings mMetric;
};
