#include "game/golf/play/GolfLogicRange.h"

#include "game/golf/ball/GolfBall.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/course/CourseSettings.h"
#include "game/golf/course/FlagMarker.h"
#include "game/golf/course/GolfContent.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfLogicCTPOnline.h"
#include "game/golf/play/GolfLogicRangeScreen.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/StrokeReport.h"

#include "engine/core/File.h"
#include "engine/core/FileWriter.h"
#include "engine/core/FrameTime.h"
#include "engine/core/Platform.h"
#include "engine/framework/Input.h"
#include "engine/gui/Gui.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/ShaderSource.h"
#include "engine/scene/Entity.h"
#include "engine/scene/GolfPin.h"
#include "engine/scene/LegacyObjects.h"
#include "engine/scene/Scene.h"
#include "tests/engine/landscape/LandscapeTestSupport.h"
#include "tests/game/golf/play/GolfLogicTestSupport.h"
#include "tests/game/golf/play/GolfModeFixture.h"
#include "tests/support/GlRecorder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

extern CConsoleVar sc_PhysicsTimeScale;

namespace
{
const ::testing::Environment* const gRendererEnvironment =
    ::testing::AddGlobalTestEnvironment(new GolfRendererEnvironment());

std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class MetricSettings : public IGolfSettings
{
public:
    bool Metric() const override { return metric; }
    bool metric = false;
};

// Answers the statistics page's selection once, as the page does.
class RangeHud : public CGolfHudRecorder
{
public:
    int GetSelectedStatsRow() override
    {
        const int row = mSelectedStatsRow;
        mSelectedStatsRow = -1;
        return row;
    }
    int mSelectedStatsRow = -1;
};

// Keeps what the range screen shows as the screens' one does: a trace per launched shot (its ball) and the
// landings beside them, trace n and landing n of the same shot; a clear empties both.
class TracingRangeScreen : public CRangeScreenRecorder
{
public:
    void AddTrace(CGolfBall* ball) override
    {
        CRangeScreenRecorder::AddTrace(ball);
        traces.push_back(ball);
    }
    void RemoveTrace(int n) override
    {
        CRangeScreenRecorder::RemoveTrace(n);
        if (n >= 0 && n < static_cast<int>(traces.size()))
            traces.erase(traces.begin() + n);
        if (n >= 0 && n < static_cast<int>(landings.size()))
            landings.erase(landings.begin() + n);
    }
    void ShowStats() override
    {
        CRangeScreenRecorder::ShowStats();
        traces.clear();
        landings.clear();
    }
    void UpdateStats(const Zek::Vector3& rest, float distance) override
    {
        CRangeScreenRecorder::UpdateStats(rest, distance);
        if (distance != -1.0f)
            landings.push_back(distance);
    }
    std::vector<CGolfBall*> traces;
    std::vector<float> landings;
};

// The demo course over flat ground at 10 m; the range's tee and six targets laid out along -z from a
// known tee, a recording HUD, range screen and provider, the common data folder in a scratch folder.
class RangeTest : public GolfModeTest<CGolfLogicRange>
{
protected:
    RangeTest() : GolfModeTest("range") {}

    void Install() override
    {
        Platform_SetCommonDataFolder((mCommon.Path() + "/").c_str());
        gDataProvider = &mProvider;
        GolfHud_Set(&mHud);
        RangeScreen_Set(&mScreen);
        GolfSettings_Set(&mSettings);
    }

    // The range of the set-up as the game starts it, with the course's own targets.
    void StartRange(const std::string& setup)
    {
        GameMode = GAMEMODE_RANGE;
        StartGame(new CGolfLogicRange(), setup);
    }
    // targets: how many range flags, 50 m apart from 50 m on (given out of order to be sorted).
    void Start(const char* setup, int targets = 6)
    {
        StartRange(setup);
        gCourse.mPracticeTee = kTee;
        gCourse.mPracticePins.Clear();
        for (int i = targets - 1; i >= 0; --i)
            gCourse.mPracticePins.Add(
                HoleObject{kPracticeHole, 0, kTee + Zek::Vector3(0.0f, 0.0f, -50.0f * (i + 1)), nullptr});
    }

    // Plays the shots through the provider's queue, each to the end of its review.
    void PlayShots(const std::vector<float>& speeds)
    {
        ASSERT_TRUE(RunUntilStep(RSTEP_WAIT_SHOT, 60));
        int id = 100;
        for (float speed : speeds)
        {
            mProvider.ReplaceShot(MakeShot(speed, 14.0f, 0.0f, id++));
            ASSERT_TRUE(RunUntilStep(RSTEP_FLIGHT, 10));
            ASSERT_TRUE(RunUntilStep(RSTEP_WAIT_SHOT, 60 * 60)) << "stuck in step " << mGame->GetStep();
        }
    }

    std::vector<std::string> CsvFiles() const
    {
        std::vector<std::string> files;
        const std::string folder = mCommon.File("Zentrica/UlmarLive/Range");
        if (std::filesystem::exists(folder))
            for (const auto& e : std::filesystem::directory_iterator(folder))
                files.push_back(e.path().string());
        return files;
    }

    const Zek::Vector3 kTee{300.0f, kGround, 700.0f};
    ScratchDir mCommon{"zel_range_common_"};
    CRecordingProvider mProvider;
    RangeHud mHud;
    TracingRangeScreen mScreen;
    MetricSettings mSettings;
};

const char kDriving[] = "<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\"/></setup>";
const char kPutting[] =
    "<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\" mode=\"putting\"/></setup>";
const char kChipping[] = "<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\" mode=\"chip\"/></setup>";
const char kRange2[] =
    "<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\" mode=\"range2\" hole_starts=\"1\"/></setup>";

TEST_F(RangeTest, TeeOffsetMovesInWholeUnitsAndStaysWithinTenUnits)
{
    struct Case
    {
        bool metric;
        const char* button;
        int presses;
        float offset;
    };
    const Case cases[] = {
        {false, "TeeOffsetFwd5", 5, 9.144f},  // yards: 22.86 m asked, 10 yd kept
        {false, "TeeOffsetFwd", 3, 2.7432f}, {false, "TeeOffsetBwd5", 1, -4.572f},
        {true, "TeeOffsetFwd5", 5, 10.0f},   {true, "TeeOffsetBwd", 12, -10.0f},
    };
    Start(kRange2);
    for (const Case& c : cases)
    {
        mSettings.metric = c.metric;
        mGame->mTeeOffset = 0.0f;
        // Far from the flag, so only the ten-unit limit acts.
        gCourse.mHoles[0].tees[TEE_YELLOW] = kTee;
        gCourse.mHoles[0].pin = kTee + Zek::Vector3(0.0f, 0.0f, -200.0f);
        for (int i = 0; i < c.presses; ++i)
            mGame->OnGuiEvent(c.button, 0);
        EXPECT_NEAR(mGame->mTeeOffset, c.offset, 1e-4f) << c.button << " x" << c.presses;
    }
}

TEST_F(RangeTest, CourseHoleRangeNeverStartsTheBallNearerThanTwoMetres)
{
    Start(kRange2);
    mSettings.metric = true;
    gCourse.mHoles[0].tees[TEE_YELLOW] = kTee;
    gCourse.mHoles[0].pin = kTee + Zek::Vector3(5.0f, 0.0f, 0.0f);
    mGame->mTeeOffset = 10.0f;
    mGame->PlaceBall(true);
    EXPECT_NEAR(mGame->mTeeOffset, 3.0f, 1e-4f);
    const Zek::Vector3 ball = mGame->mBall->GetPosition();
    EXPECT_NEAR(std::hypot(ball.x - gCourse.mHoles[0].pin.x, ball.z - gCourse.mHoles[0].pin.z), 2.0f, 1e-3f);
    EXPECT_NEAR(ball.y, kGround + 0.021f, 1e-3f);
}

// The lie panel names the ground each area puts the ball on (the short game's spots lie in grass, on the
// fringe or in sand), read where the ball lies, never a tee taken for granted.
TEST_F(RangeTest, TheLiePanelShowsTheGroundUnderTheBallInEveryArea)
{
    const char kShortGame[] =
        "<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\" mode=\"range2\"/></setup>";
    for (const char* setup : {kDriving, kChipping, kPutting, kRange2, kShortGame})
    {
        SCOPED_TRACE(setup);
        Start(setup);
        mHud.Clear();
        mGame->PlaceBall(true);
        const SurfaceInfo under = Course_GetSurfaceName(mGame->mBall->GetPosition());
        char line[128];
        std::snprintf(line, sizeof(line), "ShowSurface %s %d %d", under.name.GetBuffer(), under.kind, under.lie);
        EXPECT_EQ(mHud.Count(line), 1);
        EXPECT_EQ(mHud.Count("ShowTeeSurface"), 0);
        End();
    }
}

TEST_F(RangeTest, TargetsWrapOnTheRangeAndStopAtTheEndsOfTheGreens)
{
    struct Case
    {
        const char* setup;
        int from;
        int delta;
        int to;
        float distance;  // from the tee to the target, metres; 0: not checked
    };
    const Case cases[] = {
        {kDriving, 5, +1, 0, 50.0f}, {kDriving, 0, -1, 5, 300.0f}, {kDriving, 2, +1, 3, 200.0f},
        {kPutting, 5, +1, 5, 16.0f}, {kPutting, 0, -1, 0, 1.0f},   {kChipping, 2, +1, 2, 30.0f},
    };
    for (const Case& c : cases)
    {
        Start(c.setup);
        ASSERT_TRUE(RunUntilStep(RSTEP_WAIT_SHOT, 60));
        mGame->mTargetIndex = c.from;
        mGame->ChangeTarget(c.delta);
        EXPECT_EQ(mGame->mTargetIndex, c.to) << c.setup << " " << c.from;
        const Zek::Vector3 t = mGame->mTarget, b = mGame->mTee;
        EXPECT_NEAR(std::hypot(t.x - b.x, t.z - b.z), c.distance, 0.05f) << c.setup << " " << c.from;
        End();
    }
}

// The Space key is the keyboard test mode's swing key: there it ends a swing and leaves the target and the
// sitting's rings as they are. With a launch monitor it steps to the previous target, which starts the rings
// afresh, and a step that finds no other target (the putting green's first flag) keeps them.
TEST_F(RangeTest, SpaceKeepsTheRingsWhereItMovesNoTarget)
{
    struct Case
    {
        const char* what;
        const char* setup;
        int hardware;
        int from;
        int to;
        bool cleared;
    };
    const Case cases[] = {
        {"keyboard test mode, driving range", kDriving, 0, 2, 2, false},
        {"launch monitor, driving range", kDriving, 4, 2, 1, true},
        {"launch monitor, putting green's first flag", kPutting, 4, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        gGolfLogicSettings.Hardware = c.hardware;
        Start(c.setup);
        ASSERT_TRUE(RunUntilStep(RSTEP_WAIT_SHOT, 60));
        mGame->mTargetIndex = c.from;
        mGame->ChangeTarget(0);
        ASSERT_NO_FATAL_FAILURE(PlayShots({30.0f}));
        const int clears = mScreen.Count("ShowStats");
        const size_t landings = mScreen.landings.size();
        Input_OnKeyDown(' ');
        Frame();
        Input_OnKeyUp(' ');
        Input_Reset();
        EXPECT_EQ(mGame->mTargetIndex, c.to);
        EXPECT_EQ(mScreen.Count("ShowStats") > clears, c.cleared);
        if (!c.cleared)
        {
            EXPECT_EQ(mScreen.landings.size(), landings);
        }
        End();
    }
    gGolfLogicSettings.Hardware = GolfLogicSettings().Hardware;
}

// The driving range plays on the practice hole, which no round plays: the distance to the pin is still the
// one to the flag the player aims at, which the shot panel shows as to the pin or beside the target line.
TEST_F(RangeTest, TheDistanceToThePinIsTheOneToTheChosenFlag)
{
    struct Case
    {
        int target;
        float distance;  // tee to flag, metres
    };
    const Case cases[] = {{0, 50.0f}, {3, 200.0f}, {5, 300.0f}};
    for (const Case& c : cases)
    {
        Start(kDriving);
        ASSERT_TRUE(RunUntilStep(RSTEP_WAIT_SHOT, 60));
        mGame->mTargetIndex = c.target;
        mGame->ChangeTarget(0);
        Frame();
        EXPECT_NEAR(mGame->GetDistanceToPin(), c.distance, 0.1f) << c.target;
        End();
    }
}

TEST_F(RangeTest, ElevationStaysWithinItsStepsAndReachesTheCsv)
{
    Start(kDriving);
    for (int i = 0; i < 9; ++i)
        mGame->OnGuiEvent("PrevElevation", 0);
    EXPECT_FLOAT_EQ(gMasterDrag, 1.0f);
    for (int i = 0; i < 9; ++i)
        mGame->OnGuiEvent("NextElevation", 0);
    EXPECT_FLOAT_EQ(gMasterDrag, 0.8f);
    mGame->OnGuiEvent("PrevElevation", 0);
    EXPECT_FLOAT_EQ(gMasterDrag, 0.85f);
    EXPECT_GE(mHud.Count("ShowElevation 0.85"), 1);

    PlayShots({35.0f, 45.0f});
    ASSERT_EQ(mGame->mStats.Count(), 2);
    const std::vector<std::string> files = CsvFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::vector<std::string> lines = ReadLines(files[0]);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "id,club,carry,total,elevation_factor");
    for (int i = 0; i < 2; ++i)
    {
        const RangeShotRecord& r = mGame->mStats[i];
        char expected[128];
        std::snprintf(expected, sizeof(expected), "%d,%s,%.2f,%.2f,0.85", 100 + i, gClubTable[mGame->GetClub()].name,
                      r.carry, r.total);
        EXPECT_EQ(lines[1 + i], expected);
        EXPECT_EQ(r.shotId, 100 + i);
        EXPECT_GT(r.carry, 20.0f);
        EXPECT_GE(r.total, r.carry);
    }
    // Each trace follows the ball of its shot.
    EXPECT_EQ(mScreen.Count("AddTrace ball"), 2);
    EXPECT_EQ(mScreen.Count("UpdateStats"), 2);
    EXPECT_EQ(mHud.Count("AddShotListLine Spd:"), 2);
    // Each finished ball stays lying on the range until the traces are cleared.
    EXPECT_EQ(mGame->mLyingBalls.Count(), 2);
    mGame->OnGuiEvent("FrameClearTraces", 0);
    EXPECT_EQ(mGame->mLyingBalls.Count(), 0);
}

TEST_F(RangeTest, TheRangeScreenIsDrawnUnlessTheStatisticsPageIsOpenAndPickedWhereThePointerWas)
{
    Start(kDriving);
    mScreen.mCalls.Clear();
    mGame->DrawOverlay();
    EXPECT_EQ(mScreen.Count("Draw"), 1);
    mHud.mStatsPageOpen = true;
    mGame->DrawOverlay();
    EXPECT_EQ(mScreen.Count("Draw"), 1);
    EXPECT_TRUE(mScreen.mStatsPageOpen);
    mHud.mStatsPageOpen = false;

    // The pointer's place, as the window gives it (from the bottom-left corner); a key says nothing of it.
    mGame->OnInput(InputEvent{INPUT_MOUSE_MOVE, 0, 1700, 200});
    mGame->OnInput(InputEvent{INPUT_LBUTTON_DOWN, 0, 1710, 210});
    mGame->OnInput(InputEvent{INPUT_KEY_DOWN, 65, 0, 0});
    mGame->OnGuiEvent("ShotviewFrame", Zek::GUI_EVENT_PRESS);
    EXPECT_EQ(mScreen.Count("HitTestTarget 1710 210"), 1);
}

TEST_F(RangeTest, PuttingGreenKeepsNoRecordsAndWritesNoLines)
{
    Start(kPutting);
    PlayShots({3.0f, 4.0f});
    EXPECT_EQ(mGame->mStats.Count(), 0);
    const std::vector<std::string> files = CsvFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ReadLines(files[0]).size(), 1u);
    EXPECT_TRUE(gDistanceInFeet);
}

TEST_F(RangeTest, ReenteringWithinTheMinuteKeepsTheFirstFile)
{
    ASSERT_FALSE(std::filesystem::exists(mCommon.File("Zentrica/UlmarLive/Range")));
    Start(kDriving);
    PlayShots({35.0f});
    End();
    Start(kDriving);
    const std::vector<std::string> files = CsvFiles();
    ASSERT_EQ(files.size(), 2u);
    size_t lines = 0;
    for (const std::string& f : files)
        lines += ReadLines(f).size();
    EXPECT_EQ(lines, 3u);  // two headers and the first visit's shot
}

TEST_F(RangeTest, RangeWithoutTargetsPlaysOnWithALogLine)
{
    Start(kDriving, 0);
    PlayShots({35.0f});
    mGame->ChangeTarget(+1);
    mGame->ChangeTarget(-1);
    EXPECT_EQ(mGame->mStats.Count(), 1);
    EXPECT_EQ(mScreen.Count("UpdateStats"), 0);
    EXPECT_EQ(mHud.Count("ShowTotalDistance"), 1);
    EXPECT_TRUE(mLog.Has("no range targets"));
}

TEST_F(RangeTest, StatisticsRowsLeaveWithTheirBalls)
{
    Start(kDriving);
    PlayShots({35.0f, 40.0f, 45.0f});
    ASSERT_EQ(mGame->mStats.Count(), 3);
    // Nothing selected: nothing happens.
    mGame->OnGuiEvent("FrameStatsRemove", 0);
    EXPECT_EQ(mGame->mStats.Count(), 3);
    mHud.mSelectedStatsRow = 1;
    mGame->OnGuiEvent("FrameStatsRemove", 0);
    ASSERT_EQ(mGame->mStats.Count(), 2);
    EXPECT_EQ(mGame->mStats[1].shotId, 102);
    EXPECT_EQ(mGame->mLyingBalls.Count(), 2);
    EXPECT_EQ(mGame->mRemovedBalls.Count(), 1);
    EXPECT_EQ(mScreen.Count("RemoveTrace 1"), 1);
}

// A row of the statistics page, the trace and landing the range screen counts (its rings, "Avg" and "Dev")
// and the ball left lying are one shot's. The player clears them apart: a new target clears the traces and
// the balls, "Clear traces" the traces and the balls, the target view the traces, the page only its rows.
// Taking a row off takes off its own shot's trace, landing and ball, and nothing of another shot; a landing is
// counted only beside its trace, for the target it was played to.
TEST_F(RangeTest, ARowTakesOffItsOwnShotsTraceLandingAndBall)
{
    struct Case
    {
        // s: a shot; f: a shot whose target changes while it flies; v: a shot whose row is taken off while it
        // is under review; n: the next target; c: "Clear all" on the page; x: "Clear traces"; o: the target
        // view opened; 0-9: that row taken off.
        const char* script;
        std::vector<int> rows;    // the shots (counted from 0) of the rows left, in order
        std::vector<int> traces;  // the shots traced, and counted, on the range screen
        std::vector<int> lying;   // the shots whose balls lie on the range
    };
    const Case cases[] = {
        {"sss1", {0, 2}, {0, 2}, {0, 2}}, {"ssns0", {1, 2}, {2}, {2}},     {"ssns2", {0, 1}, {}, {}},
        {"sscs0", {}, {0, 1}, {0, 1}},    {"ssxs0", {1, 2}, {2}, {2}},     {"ssos1", {0, 2}, {2}, {0, 2}},
        {"sfs", {0, 1, 2}, {2}, {1, 2}},  {"ssv", {0, 1}, {0, 1}, {0, 1}}, {"svs1", {0}, {0}, {0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.script);
        gGolfLogicSettings.ShowShotData = 2;
        mScreen.traces.clear();
        mScreen.landings.clear();
        Start(kDriving);
        ASSERT_TRUE(RunUntilStep(RSTEP_WAIT_SHOT, 60));
        std::vector<int> shotIds;
        std::vector<CGolfBall*> balls;
        std::vector<float> landings;  // -1 when the shot was counted for no target
        for (const char* p = c.script; *p; ++p)
        {
            const char a = *p;
            if (a == 's' || a == 'f' || a == 'v')
            {
                const int id = 300 + static_cast<int>(shotIds.size());
                shotIds.push_back(id);
                mProvider.ReplaceShot(MakeShot(30.0f + 2.0f * static_cast<float>(shotIds.size()), 14.0f, 0.0f, id));
                ASSERT_TRUE(RunUntilStep(RSTEP_FLIGHT, 10));
                balls.push_back(mGame->mBall->GetGolfBall());
                if (a == 'f')
                    mGame->OnGuiEvent("NextTarget", 0);
                const size_t counted = mScreen.landings.size();
                ASSERT_TRUE(RunUntilStep(RSTEP_REVIEW, 60 * 60));
                landings.push_back(mScreen.landings.size() > counted ? mScreen.landings.back() : -1.0f);
                if (a == 'v')
                {
                    mHud.mSelectedStatsRow = mGame->mStats.Count() - 1;
                    mGame->OnGuiEvent("FrameStatsRemove", 0);
                }
                mGame->OnGuiEvent("CloseShotdata", 0);
                ASSERT_TRUE(RunUntilStep(RSTEP_WAIT_SHOT, 60 * 60));
            }
            else if (a == 'n')
                mGame->OnGuiEvent("NextTarget", 0);
            else if (a == 'c')
                mGame->OnGuiEvent("FrameStatsClear", 0);
            else if (a == 'x')
                mGame->OnGuiEvent("FrameClearTraces", 0);
            else if (a == 'o')
                mGame->OnGuiEvent("FrameSelTarget", 0);
            else
            {
                mHud.mSelectedStatsRow = a - '0';
                mGame->OnGuiEvent("FrameStatsRemove", 0);
            }
        }
        std::vector<int> rows, traced, lying;
        for (int i = 0; i < mGame->mStats.Count(); ++i)
            rows.push_back(mGame->mStats[i].shotId - 300);
        EXPECT_EQ(rows, c.rows);
        std::vector<CGolfBall*> tracedBalls, lyingBalls;
        std::vector<float> tracedLandings;
        for (int shot : c.traces)
        {
            tracedBalls.push_back(balls[shot]);
            tracedLandings.push_back(landings[shot]);
        }
        for (int shot : c.lying)
            lyingBalls.push_back(balls[shot]);
        EXPECT_EQ(mScreen.traces, tracedBalls);
        EXPECT_EQ(mScreen.landings, tracedLandings);
        std::vector<CGolfBall*> lyingNow;
        for (int i = 0; i < mGame->mLyingBalls.Count(); ++i)
            lyingNow.push_back(mGame->mLyingBalls[i]);
        EXPECT_EQ(lyingNow, lyingBalls);
        // A ball leaves the range with its row and stays gone.
        for (int i = 0; i < mGame->mRemovedBalls.Count(); ++i)
            EXPECT_FALSE(mGame->mRemovedBalls[i]->GetRoot()->IsActive()) << i;
        End();
    }
}

TEST_F(RangeTest, SetupVariantsStartWithoutACrash)
{
    const char* const setups[] = {
        "",
        "not xml",
        "<setup><players><p name=\"Ann\"/></players></setup>",
        "<setup><info mode=\"range2\" hole_starts=\"9999999\" num_tees=\"-5\" num_pins=\"1e9\"/></setup>",
        "<setup><players><p name=\"Ann\"/></players><info mode=\"range2\" hole_starts=\"-3\"/></setup>",
        "<setup><players><p name=\"Ann\"/></players><info type=\"ld\" hole=\"400\"/></setup>",
        "<setup><players><p name=\"Ann\"/></players><info mode=\"chip\" hole=\"abc\"/></setup>",
    };
    for (const char* setup : setups)
    {
        Start(setup);
        for (int i = 0; i < 5; ++i)
            Frame();
        mGame->ChangeTarget(+1);
        mGame->OnGuiEvent("TeeOffsetFwd5", 0);
        End();
    }
}
}  // namespace

TEST_F(RangeTest, RangeFlagMarkerWearsItsOwnMaterial)
{
    Start(kDriving);
    ASSERT_NE(mGame->mFlagMarker, nullptr);
    auto* marker = static_cast<FlagMarker*>(mGame->mFlagMarker->FindComponent(FlagMarker::kTypeId));
    ASSERT_NE(marker, nullptr);
    Material* alt = gResourceFactory.FindMaterial(kRangeFlagMarkerMaterial);
    ASSERT_NE(alt, nullptr);
    EXPECT_EQ(marker->GetMaterial(0), alt);
}

// The course's tee markers stand in the zones as objects named by the tee type, each knowing its hole.
TEST_F(RangeTest, CourseHoleRangeMovesTheHolesTeeMarkerWithTheTee)
{
    Start(kRange2);
    mSettings.metric = true;
    ASSERT_FALSE(gCourse.mTeeNames[TEE_YELLOW].IsEmpty());
    PlacedObject records[2];
    records[0].number = 1;
    records[1].number = 2;
    Entity* zone = new Entity("Zone <0, 0>");
    // Placed objects keep world positions under a zone that may stand anywhere.
    zone->SetLocalPosition(Zek::Vector3(40.0f, 0.0f, 0.0f));
    Entity* markers[2];
    for (int i = 0; i < 2; ++i)
    {
        markers[i] = new Entity(gCourse.mTeeNames[TEE_YELLOW].GetBuffer());
        markers[i]->AddLegacyObject()->source = &records[i];
        markers[i]->SetLocalPosition(Zek::Vector3(1.0f, 2.0f, 3.0f));
        zone->InsertChild(markers[i], false, Entity::INSERT_BACK);
    }
    gScene.AddEntity(zone);

    gCourse.mHoles[0].tees[TEE_YELLOW] = kTee;
    gCourse.mHoles[0].pin = kTee + Zek::Vector3(0.0f, 0.0f, -100.0f);
    mGame->mTeeOffset = 4.0f;
    mGame->PlaceBall(true);
    const Zek::Vector3 ball = mGame->mBall->GetPosition();
    const Zek::Vector3 at = markers[0]->GetWorldPosition();
    EXPECT_NEAR(at.x, ball.x, 1e-3f);
    EXPECT_NEAR(at.z, ball.z, 1e-3f);
    EXPECT_NEAR(at.z, kTee.z - 4.0f, 1e-3f);
    EXPECT_NEAR(at.y, kGround, 1e-3f);
    // Turned away from the flag: it looks down its -z axis, so its z axis points at the flag.
    EXPECT_NEAR(markers[0]->GetWorldAxisZ().z, -1.0f, 1e-4f);
    // Another hole's marker stays.
    EXPECT_NEAR(markers[1]->GetWorldPosition().x, 41.0f, 1e-4f);

    gScene.RemoveEntity(zone);
    zone->Delete();
}

// The course's pins stand under their zone's entity, as the zone streamer places them: the chipping green
// moves hole 1's pin to its target, hides its own hole's pin and measures each shot to that target.
TEST_F(RangeTest, ChippingGreenMeasuresToTheTargetFlagItMoved)
{
    Start(kChipping);
    Entity* zone = new Entity("Zone <0, 0>");
    zone->SetLocalPosition(Zek::Vector3(40.0f, 0.0f, 0.0f));
    Entity* pins[2] = {};
    const int holes[2] = {1, 10};
    for (int i = 0; i < 2; ++i)
    {
        pins[i] = new Entity("golf_pin");
        GolfPin* pin = pins[i]->AddGolfPin();
        ASSERT_NE(pin, nullptr);
        pin->pinId = holes[i];
        zone->InsertChild(pins[i], false, Entity::INSERT_BACK);
        pins[i]->SetWorldPosition(gCourse.mHoles[holes[i] - 1].pin);
    }
    gScene.AddEntity(zone);
    const Zek::Vector3 hole1Pin = gCourse.mHoles[0].pin;

    ASSERT_TRUE(RunUntilStep(RSTEP_WAIT_SHOT, 60));
    const Zek::Vector3 target = mGame->mTarget;
    ASSERT_GT(std::hypot(hole1Pin.x - target.x, hole1Pin.z - target.z), 50.0f) << "the course's hole 1 is elsewhere";
    const Zek::Vector3 shown = pins[0]->GetWorldPosition();
    EXPECT_NEAR(std::hypot(shown.x - target.x, shown.z - target.z), 0.0f, 1e-3f) << "hole 1's flag stands there";
    EXPECT_TRUE(pins[0]->IsActive());
    EXPECT_FALSE(pins[1]->IsActive()) << "the green's own pin is hidden";

    mProvider.ReplaceShot(MakeShot(8.0f, 30.0f, 0.0f, 300));
    ASSERT_TRUE(RunUntilStep(RSTEP_REVIEW, 60 * 60));
    Zek::Vector3 rest, aim;
    mGame->mBall->GetPositionAndAim(rest, aim, true);
    float length = 0.0f, carry = 0.0f, toTarget = -1.0f;
    int found = 0;
    for (const Zek::CStr& call : mHud.mCalls)
        if (call.StartsWith("ShowTotalDistance"))
            found = std::sscanf(call.GetBuffer(), "ShowTotalDistance %f %f %f", &length, &carry, &toTarget);
    ASSERT_EQ(found, 3);
    EXPECT_NEAR(toTarget, std::hypot(rest.x - target.x, rest.z - target.z), 0.01f);

    End();
    gScene.RemoveEntity(zone);
    zone->Delete();
}

TEST_F(RangeTest, CourseInformationGivesTheDisplayName)
{
    struct Case
    {
        const char* info;  // the course information file's content; null: no file
        const char* name;
    };
    const Case cases[] = {
        {"<CourseInfo><Info CourseName=\"North Links\" Halvekname=\"\" Location=\"x\"/></CourseInfo>", "North Links"},
        {"<CourseInfo><Info CourseName=\"North Links\" Halvekname=\"Nordic\"/></CourseInfo>", "Nordic"},
        {nullptr, "Nordic"},  // a missing file keeps the name
    };
    gCourse.mDisplayName = "";
    int n = 0;
    for (const Case& c : cases)
    {
        const std::string path = mUser.File("info" + std::to_string(n++) + ".xml");
        if (c.info)
            std::ofstream(path) << c.info;
        gCourse.mLocation = "Somewhere";
        const std::string setup = "<setup><players><p name=\"Ann\"/></players><info course=\"" + path + "\"/></setup>";
        Start(setup.c_str());
        EXPECT_STREQ(gCourse.mDisplayName.GetBuffer(), c.name) << n;
        EXPECT_EQ(gCourse.mLocation.IsEmpty(), c.info != nullptr) << n;
        End();
    }
    EXPECT_TRUE(mLog.Has("could not be read"));
}

// The player may take rows off the statistics, or clear them, while a shot is still under review: its line
// still describes that shot.
TEST_F(RangeTest, ShotUnderReviewKeepsItsLineWhenItsRowGoes)
{
    gGolfLogicSettings.ShowShotData = 2;
    Start(kDriving);
    PlayShots({35.0f});  // reviewed for 10 s, then the next shot is awaited
    ASSERT_EQ(mGame->mStats.Count(), 1);
    struct Case
    {
        const char* event;  // what the player does while the shot is under review
        int selectedRow;    // -1: the newest
    };
    const Case cases[] = {{"FrameStatsRemove", -1}, {"FrameStatsClear", 0}};
    int id = 200;
    for (const Case& c : cases)
    {
        mProvider.ReplaceShot(MakeShot(40.0f, 14.0f, 0.0f, id));
        ASSERT_TRUE(RunUntilStep(RSTEP_REVIEW, 60 * 60));
        mHud.mSelectedStatsRow = c.selectedRow < 0 ? mGame->mStats.Count() - 1 : c.selectedRow;
        mGame->OnGuiEvent(c.event, 0);
        mGame->OnGuiEvent("CloseShotdata", 0);
        ASSERT_TRUE(RunUntilStep(RSTEP_WAIT_SHOT, 10));
        const std::vector<std::string> lines = ReadLines(CsvFiles()[0]);
        EXPECT_EQ(lines.back().rfind(std::to_string(id) + ",", 0), 0u) << c.event << ": " << lines.back();
        ++id;
    }
    EXPECT_EQ(ReadLines(CsvFiles()[0]).size(), 4u);
}

// Leaving the range loses no shot played: left while the last shot is under review (its panel shown), the shot's
// line is in the file after the lines of the shots before it; left while a ball flies, that shot was not played to
// its end and leaves no line. The window closed and a signal end the game state, which takes the range's Exit.
TEST_F(RangeTest, LeavingTheRangeKeepsTheLineOfEveryShotPlayed)
{
    struct Case
    {
        const char* when;
        int step;     // the step the range is left in
        size_t lines; // the header, the first shot's, and the second's when it was played
    };
    const Case cases[] = {{"under review", RSTEP_REVIEW, 3u}, {"in flight", RSTEP_FLIGHT, 2u}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.when);
        for (const std::string& file : CsvFiles())
            std::filesystem::remove(file);
        gGolfLogicSettings.ShowShotData = 0;
        Start(kDriving);
        PlayShots({35.0f});
        // The next shot's panel stays until the player dismisses it.
        gGolfLogicSettings.ShowShotData = 2;
        mProvider.ReplaceShot(MakeShot(40.0f, 14.0f, 0.0f, 300));
        ASSERT_TRUE(RunUntilStep(c.step, 60 * 60));
        End();

        const std::vector<std::string> files = CsvFiles();
        ASSERT_EQ(files.size(), 1u);
        const std::vector<std::string> lines = ReadLines(files[0]);
        ASSERT_EQ(lines.size(), c.lines);
        EXPECT_EQ(lines[1].rfind("100,", 0), 0u) << lines[1];
        if (c.lines > 2)
        {
            EXPECT_EQ(lines[2].rfind("300,", 0), 0u) << lines[2];
        }
    }
}

// The long drive is set up on hole 19, the practice hole: it tees off from the course's practice tee towards
// its practice aim (a drivers' range has no course holes); a course hole number still picks that hole.
TEST_F(RangeTest, LongDriveOnThePracticeHoleUsesThePracticeTeeAndAim)
{
    struct Case
    {
        const char* hole;
        bool practice;
    };
    const Case cases[] = {{"19", true}, {"25", true}, {"18", false}, {"3", false}};
    for (const Case& c : cases)
    {
        const std::string setup = std::string("<setup><players><ply name=\"Vevede\" tee=\"yellow\"/></players>"
                                              "<info course=\"zel_demo\" hole=\"") +
                                  c.hole + "\" type=\"ld\"/></setup>";
        StartRange(setup);
        ASSERT_TRUE(mGame->mLongDrive) << c.hole;
        ASSERT_EQ(gCourse.mPracticePins.Count(), 1) << c.hole;
        const Zek::Vector3 target = gCourse.mPracticePins[0].position;
        const Zek::Vector3 tee = gCourse.mPracticeTee;
        if (c.practice)
        {
            // The demo course's practice tee and aim, from its objects list (index 19).
            EXPECT_NEAR(tee.x, -1608.0f * 0.125f + 256.0f, 1e-3f) << c.hole;
            EXPECT_NEAR(tee.z, -1248.0f * 0.125f + 256.0f, 1e-3f) << c.hole;
            EXPECT_NEAR(target.x, gCourse.mPracticeAim.x, 1e-3f) << c.hole;
            EXPECT_NEAR(target.z, gCourse.mPracticeAim.z, 1e-3f) << c.hole;
        }
        else
        {
            const CourseHole& hole = gCourse.mHoles[std::atoi(c.hole) - 1];
            EXPECT_NEAR(tee.x, hole.tees[TEE_YELLOW].x, 1e-3f) << c.hole;
            EXPECT_NEAR(tee.z, hole.tees[TEE_YELLOW].z, 1e-3f) << c.hole;
            EXPECT_NEAR(target.x, hole.aim.x, 1e-3f) << c.hole;
            EXPECT_NEAR(target.z, hole.aim.z, 1e-3f) << c.hole;
        }
        ASSERT_NE(mGame->mBall, nullptr);
        EXPECT_NEAR(mGame->mBall->GetPosition().x, tee.x, 1e-3f) << c.hole;
        EXPECT_NEAR(mGame->mBall->GetPosition().z, tee.z, 1e-3f) << c.hole;
        End();
    }
}

// Entering the range starts a local session with the game id "range": today's date as its uuid, the date
// and time as its name.
TEST_F(RangeTest, RangeStartsALocalSession)
{
    gLocalPlayerId = OnlinePlayerId();
    gLocalPlayerId.gameid = "round-77";
    const Zek::CStr today = GetTimeStamp(TIMESTAMP_NO_TIME);
    Start(kDriving);
    EXPECT_STREQ(gLocalPlayerId.gameid.GetBuffer(), "range");
    EXPECT_STREQ(gLocalPlayerId.uuid.GetBuffer(), today.GetBuffer());
    EXPECT_NE(strchr(gLocalPlayerId.name.GetBuffer(), ':'), nullptr);
}

// The range screen outlives the modes: a practice area starts from its own set-up whatever the area before
// it left there (a chosen step, nine pins, a centre hole, the putting green's flag spacing).
TEST_F(RangeTest, AnAreaStartsFromItsOwnSetupNotTheLastAreas)
{
    mScreen.mSelection = 1;
    mScreen.mNumTees = 3;
    mScreen.mNumPins = 9;
    mScreen.mCenterPole = 2;
    mScreen.mStartOffset = 2.0f;
    mScreen.mFirstFlag = 1.0f;
    mScreen.mSpacing = 3.0f;
    mScreen.mVisible = true;
    mScreen.mStatsPageOpen = true;
    Start(kDriving);
    EXPECT_EQ(mScreen.mSelection, -1);
    EXPECT_EQ(mScreen.mNumTees, 6);
    EXPECT_EQ(mScreen.mNumPins, 3);
    EXPECT_EQ(mScreen.mCenterPole, 0);
    EXPECT_EQ(mScreen.mStartOffset, 0.0f);
    EXPECT_EQ(mScreen.mFirstFlag, 0.0f);
    EXPECT_EQ(mScreen.mSpacing, 0.0f);
    EXPECT_FALSE(mScreen.mVisible);
    EXPECT_FALSE(mScreen.mStatsPageOpen);
}

// A shot taken while the target view is open (a range on holes opens with it) gives the choice up: the view
// is laid out again for the flight, closed, before the flight's trace begins.
TEST_F(RangeTest, AShotOverTheTargetViewClosesIt)
{
    Start(kRange2);
    ASSERT_TRUE(RunUntilStep(RSTEP_WAIT_SHOT, 60));
    ASSERT_TRUE(mScreen.IsTargetViewOpen());
    mScreen.mCalls.Clear();
    mProvider.ReplaceShot(MakeShot(40.0f, 14.0f, 0.0f, 1));
    ASSERT_TRUE(RunUntilStep(RSTEP_FLIGHT, 10));
    EXPECT_FALSE(mScreen.IsTargetViewOpen());
    EXPECT_EQ(mScreen.mSelection, -1);
    ASSERT_GE(mScreen.mCalls.Count(), 2);
    EXPECT_STREQ(mScreen.mCalls[0].GetBuffer(), "Refresh 0 0 0");
    EXPECT_STREQ(mScreen.mCalls[1].GetBuffer(), "AddTrace ball");

    // With the view closed a shot leaves it as it is.
    ASSERT_TRUE(RunUntilStep(RSTEP_WAIT_SHOT, 60 * 60));
    mScreen.mCalls.Clear();
    mProvider.ReplaceShot(MakeShot(40.0f, 14.0f, 0.0f, 2));
    ASSERT_TRUE(RunUntilStep(RSTEP_FLIGHT, 10));
    EXPECT_EQ(mScreen.Count("Refresh"), 0);
}

// The target view opened while a shot is reviewed stays open for the next shot: the address that ends the
// review keeps it, as it keeps the view a range on holes opens with; opened while a shot is awaited, the
// next address (after a shot) closes it as before. The view ends the review (the shot-data panel it would
// lie over goes), whether or not the panel's own button is pressed.
TEST_F(RangeTest, TheTargetViewOpenedDuringAReviewStaysOpenForTheNextShot)
{
    gGolfLogicSettings.ShowShotData = 2;
    Start(kRange2);
    for (const char* closes : {"CloseShotdata", ""})
    {
        SCOPED_TRACE(closes);
        ASSERT_TRUE(RunUntilStep(RSTEP_WAIT_SHOT, 60));
        mProvider.ReplaceShot(MakeShot(40.0f, 14.0f, 0.0f, 1));
        ASSERT_TRUE(RunUntilStep(RSTEP_REVIEW, 60 * 60));
        ASSERT_TRUE(gGolfHud->mShotDataShown);
        ASSERT_FALSE(mScreen.IsTargetViewOpen());
        mGame->OnGuiEvent("FrameSelTarget", 0);
        ASSERT_TRUE(mScreen.IsTargetViewOpen());
        if (*closes)
            mGame->OnGuiEvent(closes, 0);
        ASSERT_TRUE(RunUntilStep(RSTEP_WAIT_SHOT, 10));
        EXPECT_FALSE(gGolfHud->mShotDataShown);
        EXPECT_TRUE(mScreen.IsTargetViewOpen()) << "the address kept the view the player opened";
    }
}

// The side panel before, after and between shots on the range and the long drive: a carry it does not
// know is never written as 0; after a shot it keeps the carry beside the total until the next shot; the
// long drive hands out the driver, the range the club for its target.
TEST_F(RangeTest, TheSidePanelKeepsNoCarryOfZeroAndTheLongDriveHandsOutTheDriver)
{
    struct Case
    {
        const char* what;
        std::string setup;
        const char* club;
    };
    const Case cases[] = {
        {"range", kDriving, nullptr},
        {"long drive",
         "<setup><players><ply name=\"Vevede\" tee=\"yellow\"/></players><info course=\"zel_demo\" "
         "hole=\"19\" Par3tee=\"yellow\" type=\"ld\" special=\"vevede\"/></setup>",
         "Driver"},
    };
    ClubTable_Build(gClubBags);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mHud.Clear();
        StartRange(c.setup);
        ASSERT_TRUE(RunUntilStep(RSTEP_WAIT_SHOT, 60));
        EXPECT_EQ(mHud.Count("ShowBallCarry"), 0) << "before a shot";
        if (c.club)
        {
            EXPECT_EQ(mGame->GetClub(), kClubDriver);
            EXPECT_GE(mHud.Count((std::string("ShowClubName ") + c.club).c_str()), 1);
        }
        else
        {
            EXPECT_NE(mGame->GetClub(), kClubDriver) << "the driver is kept for a tee";
        }

        for (int shot = 1; shot <= 2; ++shot)
        {
            mHud.Clear();
            mProvider.ReplaceShot(MakeShot(60.0f, 14.0f, 0.0f, shot));
            ASSERT_TRUE(RunUntilStep(RSTEP_FLIGHT, 10));
            ASSERT_TRUE(RunUntilStep(RSTEP_WAIT_SHOT, 60 * 60)) << "stuck in step " << mGame->GetStep();
            const RangeShotRecord& record = mGame->mStats[mGame->mStats.Count() - 1];
            ASSERT_GT(record.carry, 0.0f);
            char carry[64], total[96];
            std::snprintf(carry, sizeof(carry), "ShowBallCarry %.2f", record.carry);
            std::snprintf(total, sizeof(total), "ShowTotalDistance %.2f %.2f", record.total, record.carry);
            // The carry shown last is the shot's, as the statistics page lists it; none of 0 after it.
            int lastCarry = -1;
            for (int i = 0; i < mHud.mCalls.Count(); ++i)
                if (mHud.mCalls[i].StartsWith("ShowBallCarry"))
                    lastCarry = i;
            ASSERT_GE(lastCarry, 0) << shot;
            EXPECT_STREQ(mHud.mCalls[lastCarry].GetBuffer(), carry) << shot;
            EXPECT_EQ(mHud.Count("ShowBallCarry 0.00"), 0) << shot;
            EXPECT_EQ(mHud.Count(total), 1) << shot;
            if (c.club)
            {
                EXPECT_EQ(mGame->GetClub(), kClubDriver) << shot;
            }
        }
        End();
    }
}

// The shot file is the file writer's: while its thread waits for a slow disc, entering the range, a shot and
// leaving make no file at all (the frame never waits for the disc); once the disc answers, the file is there with
// its header and the shot's line, whole, though the range had ended meanwhile.
TEST_F(RangeTest, TheShotFileIsWrittenOffTheFrameInItsOrder)
{
    // The writer's thread held in a job of the test's until the disc "answers"; stopped whatever the test's end.
    struct SlowDisc
    {
        SlowDisc() { gFileWriter.Start(); }
        ~SlowDisc()
        {
            Answer();
            gFileWriter.Stop();
        }
        void Answer()
        {
            if (!answered)
                promise.set_value();
            answered = true;
        }
        std::promise<void> promise;
        bool answered = false;
    } disc;
    std::atomic<bool> waiting{false};
    gFileWriter.Queue(
        [&waiting, answer = disc.promise.get_future().share()]
        {
            waiting = true;
            answer.wait();
        });
    ASSERT_TRUE(WaitFor([&] { return waiting.load(); }, std::chrono::milliseconds(60000)));

    Start(kDriving);
    PlayShots({35.0f});
    ASSERT_EQ(mGame->mStats.Count(), 1);
    EXPECT_FALSE(std::filesystem::exists(mCommon.File("Zentrica"))) << "no folder made on the frame";
    EXPECT_TRUE(mGame->mCsvPath.IsEmpty());
    End();

    disc.Answer();
    gFileWriter.Flush();
    gFileWriter.Stop();
    const std::vector<std::string> files = CsvFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::vector<std::string> lines = ReadLines(files[0]);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "id,club,carry,total,elevation_factor");
    EXPECT_EQ(lines[1].rfind("100,", 0), 0u) << lines[1];
}

// A shot file that cannot be made (a file where its folder would be) is told once in the log, and the range
// plays on with its statistics, writing nowhere.
TEST_F(RangeTest, AShotFileThatCannotBeMadeIsToldAndTheRangePlaysOn)
{
    WriteWholeFile(mCommon.File("Zentrica"), "in the way");
    Start(kDriving);
    PlayShots({35.0f, 45.0f});
    EXPECT_EQ(mGame->mStats.Count(), 2);
    EXPECT_TRUE(mGame->mCsvPath.IsEmpty());
    const std::string log = mLog.Text();
    const std::string told = "Range: cannot open " + mCommon.File("Zentrica/UlmarLive/Range/Shotdata_");
    const size_t at = log.find(told);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(told, at + 1), std::string::npos) << "told once: " << log;
    EXPECT_EQ(ReadWholeFile(mCommon.File("Zentrica")), "in the way");
}

namespace
{
// A service in the game's own process that says yes to every report at once, naming a new stroke, and keeps the
// bodies the game sent.
class RecordingService : public IGolfOnline
{
public:
    bool IsLoggedIn() const override { return true; }
    int GetRoundId() const override { return 5; }
    bool Request(const char* path, const char* body, Zek::CStr& response, const char*, int) override
    {
        sent.emplace_back(path, body ? body : "");
        response.Format("{\"success\": true, \"data\": {\"id\": %d}}", ++mId);
        return true;
    }
    std::vector<std::pair<std::string, std::string>> sent;

private:
    int mId = 7000;
};
}  // namespace

// Online, the range's finalize sends the shot's length (teed position to rest) as its total distance, whether or not
// the shot-data panel shows it, never what the HUD held before the shot.
TEST_F(RangeTest, TheFinalizeSendsTheShotsLength)
{
    RecordingService service;
    GolfOnline_Set(&service);
    const int shown = gGolfLogicSettings.ShowShotData;
    for (const int show : {1, 0})
    {
        SCOPED_TRACE("ShowShotData " + std::to_string(show));
        gGolfLogicSettings.ShowShotData = show;
        service.sent.clear();
        Start(kDriving);
        gGolfHud->mTotalDistance = 777.0f;  // a shot before's
        ASSERT_NO_FATAL_FAILURE(PlayShots({35.0f}));
        int total = -1;
        for (const auto& [path, text] : service.sent)
            if (path.find("/finalize") != std::string::npos)
            {
                cJSON* body = cJSON_Parse(text.c_str());
                const cJSON* value = cJSON_GetObjectItemCaseSensitive(
                    cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(body, "data"), "stroke_result"),
                    "total_distance");
                total = cJSON_IsNumber(value) ? value->valueint : -1;
                cJSON_Delete(body);
            }
        EXPECT_GT(total, 1000) << "a shot of tens of metres, in centimetres";
        EXPECT_NE(total, 77700);
    }
    gGolfLogicSettings.ShowShotData = shown;
    GolfOnline_Set(nullptr);
}
