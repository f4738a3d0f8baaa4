#pragma once
// What the tests that play whole game modes on a course's record share: the course over flat ground at
// 10 m, the test-mode provider (its serial sensor absent), a recording HUD and range screen, metric units,
// the user and common data folders in scratch folders, and a mode started, played a frame at a time as the
// game runs it, and ended. TearDown puts back every global the modes and the set-up change.

#include "game/golf/ball/GolfBall.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/course/CourseSettings.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfLogicArcade.h"
#include "game/golf/play/GolfLogicRangeScreen.h"
#include "game/shotinput/DataProvider_PC.h"
#include "game/shotinput/ShotInputSettings.h"

#include "engine/core/File.h"
#include "engine/core/FrameTime.h"
#include "engine/core/Platform.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/ResourceFactory.h"
#include "engine/scene/Scene.h"
#include "tests/game/golf/play/GolfLogicTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ResetShotInput.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <string>

class GolfModeMetricSettings : public IGolfSettings
{
public:
    bool Metric() const override { return true; }
};

class GolfModeFixture : public ::testing::Test
{
protected:
    static constexpr float kFrameTime = 1.0f / 60.0f;

    // tag names the scratch folders: "zel_<tag>_user_...", "zel_<tag>_common_...".
    explicit GolfModeFixture(const std::string& tag)
        : mUser(("zel_" + tag + "_user_").c_str()), mCommon(("zel_" + tag + "_common_").c_str())
    {
    }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SetUpFlatCourseGround(10.0f));
        Zek::SetDataPaths("", (mUser.Path() + "/").c_str());
        Platform_SetCommonDataFolder((mCommon.Path() + "/").c_str());
        const char* const teeTypes[] = {"golf_tee_red", "golf_tee", "golf_tee_white", "golf_tee_black"};
        for (int i = 0; i < TEE_SLOTS; ++i)
            gTeeTypeNames[i] = teeTypes[i];
        ClubTable_Build(gClubBags);
        gShotInputSettings.SerialDevice = "/nonexistent/zel-serial";
        ASSERT_TRUE(mProvider.Init());
        gDataProvider = &mProvider;
        GolfHud_Set(&mHud);
        RangeScreen_Set(&mScreen);
        GolfSettings_Set(&mMetric);
        CourseGame_SetTerrain(&kReadyTerrain);
        gGolfLogicSettings = GolfLogicSettings();
        gGolfLogicSettings.ShowShotData = 0;
        gMasterDrag = 1.0f;
        gFrameNumber = 1;
        mLog.Start();
    }
    void TearDown() override
    {
        End();
        mLog.Stop();
        gDataProvider = nullptr;
        GolfHud_Set(nullptr);
        RangeScreen_Set(nullptr);
        GolfSettings_Set(nullptr);
        CourseGame_SetTerrain(nullptr);
        Platform_SetCommonDataFolder("");
        Zek::SetDataPaths("", "");
        SetCoursePath("");
        gZoneManager.UnloadCourse();
        gLandscapeSettings.heightScale = 1.0f;
        gLandscapeSettings.seaLevel = 50.0f;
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

    // The mode as the game state starts it, on the course path set before.
    void Start(CGolfLogic* game, int mode, const std::string& setup, const char* courseFile = "Course.xml")
    {
        GameMode = mode;
        mGame = game;
        gGolfLogic = game;
        game->Init(courseFile, nullptr, nullptr, setup.c_str(), false);
    }
    void End()
    {
        if (!mGame)
            return;
        mGame->Exit();
        delete mGame;
        mGame = nullptr;
        gGolfLogic = nullptr;
    }

    // One frame as the game runs it: the provider, the scene's flying ball, then the logic.
    void Frame()
    {
        mProvider.Update(kFrameTime);
        if (CGolfBall* ball = mGame->mBall ? mGame->mBall->GetGolfBall() : nullptr)
            ball->UpdateFrame(kFrameTime);
        mGame->Update(kFrameTime);
    }

    ScratchDir mUser;
    ScratchDir mCommon;
    CDataProvider_PC mProvider;
    CGolfHudRecorder mHud;
    CRangeScreenRecorder mScreen;
    GolfModeMetricSettings mMetric;
    LogCapture mLog;
    CGolfLogic* mGame = nullptr;
};
