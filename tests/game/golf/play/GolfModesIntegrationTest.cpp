// The practice and skill game modes played end to end on the demo course: test-mode shots from the test
// provider's own queue, flown by the real ball flight over flat ground, scored by the modes, and what the
// player gets out of it (the range CSV, top lists and messages) checked against independent measures.
#include "game/golf/ball/GolfBall.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/course/CourseSettings.h"
#include "game/golf/course/GolfContent.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfLogicArcade.h"
#include "game/golf/play/GolfLogicCTP.h"
#include "game/golf/play/GolfLogicRange.h"
#include "game/golf/play/GolfLogicRangeScreen.h"
#include "game/golf/play/HudValues.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/shotinput/DataProvider_PC.h"
#include "game/shotinput/ShotInputSettings.h"

#include "engine/core/File.h"
#include "engine/core/FrameTime.h"
#include "engine/core/Platform.h"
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
#include "tests/support/ResetShotInput.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern CConsoleVar sc_PhysicsTimeScale;
extern CConsoleVar golf_putt_speed_threshold;

namespace
{
constexpr float kH = 1.0f / 60.0f;

const ::testing::Environment* const gRendererEnvironment =
    ::testing::AddGlobalTestEnvironment(new GolfRendererEnvironment());

// The provider writes its log into the user's data folder ($XDG_DATA_HOME): a scratch folder for the run.
const std::string& gDataHome = ScratchEnvFolder("XDG_DATA_HOME", "zel_modes_data_");

std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A test-mode launch: percent of the reference ball speed, launch angle, back spin.
struct Launch
{
    float strength;
    float launch;
    float backSpin;
};

// The same launch flown alone by a bare player ball from the same lie along the same aim, as the ball
// flight alone would fly it.
struct BareFlight
{
    float carry = 0.0f;
    float total = 0.0f;
};

BareFlight FlyBare(const CShotData& record, const Zek::Vector3& lie, const Zek::Vector3& aim)
{
    CPlayerBall ball;
    CShotData shot = record;
    ball.SetLiePosition(lie);
    ball.SetAimDirection(aim);
    ball.Shoot(&shot, Zek::Vector3(0.0f, 0.0f, -1.0f), Zek::Vector3(1.0f, 0.0f, 0.0f));
    for (int i = 0; i < 60 * 60 && ball.GetState() == PLAYERBALL_FLYING; ++i)
    {
        ball.GetGolfBall()->UpdateFrame(kH);
        ball.Update(kH);
    }
    BareFlight r;
    r.carry = ball.GetCarry();
    r.total = (ball.GetGolfBall()->GetPosition() - lie).Length();
    return r;
}

// The demo course's record over flat ground at 10 m, with the shared game-mode fixture.
class GolfModesIntegrationTest : public GolfModeFixture
{
protected:
    GolfModesIntegrationTest() : GolfModeFixture("modes") {}

    template <typename Game>
    bool RunUntilStep(Game* game, int step, int frames)
    {
        for (int i = 0; i < frames && game->GetStep() != step; ++i)
            Frame();
        return game->GetStep() == step;
    }

    // A test shot as the test-mode provider makes it, into its own queue.
    void Hit(const Launch& l)
    {
        mProvider.SetLaunchAngle(l.launch);
        shot_backspin_neg.SetFloat(l.backSpin);
        shot_sidespin.SetFloat(0.0f);
        shot_azimuth.SetFloat(0.0f);
        mProvider.TestShot(l.strength);
        ASSERT_TRUE(mProvider.HasQueuedShot());
    }

    std::string Messages() const
    {
        std::string all;
        for (int i = 0; i < mHud.mCalls.Count(); ++i)
            if (mHud.mCalls[i].StartsWith("ShowMessage"))
                all += std::string("\n") + mHud.mCalls[i].GetBuffer();
        return all;
    }
    Zek::Vector3 Pin(int hole) const { return gCourse.mHoles[hole - 1].pin; }
};

// The demo course's own practice area: its range tee and five flags. Every shot's CSV line is the line the
// same launch gives when flown alone, with the elevation factor of the moment.
TEST_F(GolfModesIntegrationTest, RangeSessionWritesTheShotsItFlew)
{
    auto* range = new CGolfLogicRange();
    Start(range, GAMEMODE_RANGE,
          "<setup><players><p name=\"Ann\"/></players><info course=\"courses/zel_demo/Course.xml\"/></setup>");
    EXPECT_STREQ(gCourse.mDisplayName.GetBuffer(), "ZEL Demo Links");
    ASSERT_EQ(gCourse.mPracticePins.Count(), 5);
    ASSERT_TRUE(RunUntilStep(range, RSTEP_WAIT_SHOT, 60));
    // Sorted nearest first: the first flag 50 m out.
    EXPECT_NEAR(range->mTargetDistance, 50.0f, 0.5f);

    const Launch launches[] = {{35.0f, 24.0f, 8000.0f}, {55.0f, 18.0f, 6000.0f}, {80.0f, 13.0f, 3500.0f}};
    struct Played
    {
        Zek::Vector3 lie, aim;
        float drag;
        std::string club;
    };
    std::vector<Played> played;
    for (int i = 0; i < 3; ++i)
    {
        if (i == 1)
            range->OnGuiEvent("NextTarget", 0);
        if (i == 2)
        {
            // Up to 2000 ft whatever the start, then one step down: 1500 ft.
            for (int k = 0; k < 3; ++k)
                range->OnGuiEvent("NextElevation", 0);
            range->OnGuiEvent("PrevElevation", 0);
        }
        // The club chosen for the flag's distance names the shot's line.
        played.push_back({range->mBall->GetPosition(), range->mBall->GetAimDirection(), gMasterDrag,
                          gClubTable[range->GetClub()].name});
        Hit(launches[i]);
        ASSERT_TRUE(RunUntilStep(range, RSTEP_FLIGHT, 5));
        ASSERT_TRUE(RunUntilStep(range, RSTEP_WAIT_SHOT, 60 * 60)) << "stuck in step " << range->GetStep();
    }
    EXPECT_FLOAT_EQ(gMasterDrag, 0.85f);
    EXPECT_EQ(played[0].club, "LW");  // 50 m
    EXPECT_EQ(played[1].club, "GW");  // 100 m
    EXPECT_EQ(range->mTargetIndex, 1);
    ASSERT_EQ(range->mStats.Count(), 3);
    const Zek::CStrL csv = range->mCsvPath;
    // The balls lie where they came to rest; the change of target cleared the first.
    EXPECT_EQ(range->mLyingBalls.Count(), 2);
    std::vector<RangeShotRecord> stats;
    for (int i = 0; i < 3; ++i)
        stats.push_back(range->mStats[i]);
    End();

    const std::vector<std::string> lines = ReadLines(csv.GetBuffer());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "id,club,carry,total,elevation_factor");
    for (int i = 0; i < 3; ++i)
    {
        const RangeShotRecord& r = stats[i];
        EXPECT_EQ(r.shotId, i);  // the provider's counter
        char expected[128];
        std::snprintf(expected, sizeof(expected), "%d,%s,%.2f,%.2f,%.2f", i, played[i].club.c_str(), r.carry, r.total,
                      played[i].drag);
        EXPECT_EQ(lines[1 + i], expected);

        CShotData record;
        record.valid = 1;
        record.launch = r.launch;
        gMasterDrag = played[i].drag;
        const BareFlight bare = FlyBare(record, played[i].lie, played[i].aim);
        EXPECT_NEAR(r.carry, bare.carry, 0.01f) << "shot " << i;
        EXPECT_NEAR(r.total, bare.total, 0.01f) << "shot " << i;
        EXPECT_GT(r.carry, 20.0f) << "shot " << i;
    }
    gMasterDrag = 1.0f;
    // The thin air of 1500 ft carries the third ball further than sea level would.
    CShotData third;
    third.valid = 1;
    third.launch = stats[2].launch;
    EXPECT_GT(stats[2].carry, FlyBare(third, played[2].lie, played[2].aim).carry + 1.0f);

    EXPECT_EQ(mScreen.Count("AddTrace"), 3);
    EXPECT_EQ(mScreen.Count("UpdateStats"), 3);
    EXPECT_EQ(mHud.Count("AddShotListLine Spd:"), 3);
    EXPECT_GE(mHud.Count("ShowElevation 0.85"), 1);
}

// The practice grounds laid out on the demo course's holes: a range on the holes themselves with the tee moved
// 5 m towards the flag, the chipping green of hole 10 and the putting green of hole 4. The greens' flags stand
// at their fixed distances; the putting green keeps nothing.
TEST_F(GolfModesIntegrationTest, PracticeOnTheCoursesHoles)
{
    struct Case
    {
        const char* mode;
        Launch launch;
        float flag;   // metres from the tee to the first flag; 0: the hole's own pin
        int records;  // statistics records (and CSV lines) after two shots
    };
    const Case cases[] = {
        {"range2", {60.0f, 18.0f, 6000.0f}, 0.0f, 2},
        {"chip", {14.0f, 30.0f, 4000.0f}, 10.0f, 2},
        {"putting", {3.0f, 0.0f, 0.0f}, 1.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        auto* range = new CGolfLogicRange();
        Start(range, GAMEMODE_RANGE,
              std::string("<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\" mode=\"") + c.mode +
                  "\" hole_starts=\"1\"/></setup>");
        ASSERT_TRUE(RunUntilStep(range, RSTEP_WAIT_SHOT, 60));
        if (c.flag == 0.0f)
        {
            range->OnGuiEvent("TeeOffsetFwd5", 0);
            const Zek::Vector3 tee = gCourse.mHoles[0].tees[TEE_YELLOW];
            const Zek::Vector3 ball = range->mBall->GetPosition();
            EXPECT_NEAR(std::hypot(ball.x - tee.x, ball.z - tee.z), 5.0f, 1e-3f);
            EXPECT_NEAR(std::hypot(range->mTarget.x - Pin(1).x, range->mTarget.z - Pin(1).z), 0.0f, 1e-3f);
        }
        else
            EXPECT_NEAR(std::hypot(range->mTarget.x - range->mTee.x, range->mTarget.z - range->mTee.z), c.flag, 0.05f);

        std::vector<Zek::Vector3> lies, aims;
        for (int i = 0; i < 2; ++i)
        {
            lies.push_back(range->mBall->GetPosition());
            aims.push_back(range->mBall->GetAimDirection());
            Hit(c.launch);
            ASSERT_TRUE(RunUntilStep(range, RSTEP_FLIGHT, 5));
            ASSERT_TRUE(RunUntilStep(range, RSTEP_WAIT_SHOT, 60 * 60)) << "stuck in step " << range->GetStep();
        }
        ASSERT_EQ(range->mStats.Count(), c.records);
        const std::vector<std::string> lines = ReadLines(range->mCsvPath.GetBuffer());
        ASSERT_EQ(lines.size(), 1u + c.records);
        for (int i = 0; i < c.records; ++i)
        {
            const RangeShotRecord& r = range->mStats[i];
            char expected[128];
            std::snprintf(expected, sizeof(expected), "%d,%s,%.2f,%.2f,%.2f", r.shotId,
                          gClubTable[range->GetClub()].name, r.carry, r.total, gMasterDrag);
            EXPECT_EQ(lines[1 + i], expected);
            CShotData record;
            record.valid = 1;
            record.launch = r.launch;
            const BareFlight bare = FlyBare(record, lies[i], aims[i]);
            EXPECT_NEAR(r.carry, bare.carry, 0.01f) << "shot " << i;
            EXPECT_NEAR(r.total, bare.total, 0.01f) << "shot " << i;
        }
        EXPECT_EQ(mHud.Count("AddShotListLine Spd:"), 2);
        End();
        mHud.Clear();
    }
}

// Closest to the pin on the demo course's par-3 second hole: three tries, the best of them in both top
// lists under the player's name, beside what another game on the user folder entered meanwhile, and the
// contest's closing messages.
TEST_F(GolfModesIntegrationTest, ClosestToThePinContestOnAPar3)
{
    auto* ctp = new CGolfLogicCTP();
    Start(ctp, GAMEMODE_CTP,
          "<setup><players><p name=\"Ann\"/></players><info course=\"courses/zel_demo/Course.xml\" hole=\"2\" "
          "type=\"ctp\" tries=\"3\" Par3tee=\"yellow\"/></setup>");
    ASSERT_EQ(gCourse.mHoles[1].par, 3);
    // Another game on the same user folder enters its contest's result after this one has read the lists.
    for (const bool today : {false, true})
    {
        TopList other;
        ASSERT_TRUE(TopList_BuildPath("ctp", "courses/zel_demo/Course2", today, other.path));
        ASSERT_TRUE(TopList_Merge(other, "Bo", 0.01f, false, today, TopList_TodayStamp().GetBuffer()));
    }
    const Launch launches[] = {{60.0f, 20.0f, 6500.0f}, {66.0f, 19.0f, 6500.0f}, {72.0f, 18.0f, 6500.0f}};
    float best = -1.0f;
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(RunUntilStep(ctp, CTPSTEP_WAIT_SHOT, 60 * 10)) << "stuck in step " << ctp->GetStep();
        Hit(launches[i]);
        ASSERT_TRUE(RunUntilStep(ctp, CTPSTEP_FLIGHT, 5));
        ASSERT_TRUE(RunUntilStep(ctp, CTPSTEP_PAUSE, 60 * 60));
        Zek::Vector3 rest, aim;
        ctp->mBall->GetPositionAndAim(rest, aim, true);
        const float d = (rest - Pin(2)).Length();
        best = best < 0.0f ? d : std::fmin(best, d);
    }
    ASSERT_TRUE(RunUntilStep(ctp, CTPSTEP_CONTEST_RESULT, 60 * 3));
    EXPECT_NEAR(ctp->mBest, best, 0.05f);
    // The strip as the contest starts ("Shots: 0 of 3", no best) and after each review.
    EXPECT_EQ(mHud.Count("ShowCtpShots "), 4);
    EXPECT_EQ(mHud.Count("AddResultLine No result"), 0);
    for (const TopList* list : {&ctp->mTopList, &ctp->mTodayList})
    {
        ASSERT_EQ(list->entries.Count(), 2);
        EXPECT_STREQ(list->entries[0].name.GetBuffer(), "Bo");
        EXPECT_STREQ(list->entries[1].name.GetBuffer(), "Ann");
        EXPECT_FLOAT_EQ(list->entries[1].distance, ctp->mBest);
        TopList file;
        file.path = list->path;
        ASSERT_TRUE(TopList_Load(file, list == &ctp->mTodayList, TopList_TodayStamp().GetBuffer()));
        EXPECT_EQ(file.entries.Count(), 2) << "the file holds both games' results";
    }
    EXPECT_TRUE(std::filesystem::exists(mUser.File("ctp/courses/zel_demo/Course2.xml")));

    // "Best result:" with the best itself from the start.
    for (int i = 0; i < 3 * 60; ++i)
        Frame();
    EXPECT_EQ(mHud.Count("ShowMessage 0 Best result:"), 1);
    // Spelled as every other screen spells the contest's result.
    EXPECT_EQ(std::string(mHud.mMessage[0].GetBuffer()),
              std::string("Best result: ") + FormatContestResult(ctp->mBest, false).GetBuffer());
    // Held 8 s, then a new contest.
    EXPECT_TRUE(RunUntilStep(ctp, CTPSTEP_NEW, 8 * 60));
}

// A one-player par-3 arcade game over the demo course's three par 3s, two shots a round: each round keeps
// its best shot, the total is their sum, and it enters the game's top lists.
TEST_F(GolfModesIntegrationTest, ArcadePar3GameOverThreeRounds)
{
    gArcadeShotsPerRound = 2;
    gArcadePlayerNames.Add(Zek::CStr("Ann"));
    gArcadeTotals.Add(0.0f);
    auto* arcade = new CGolfLogicArcade();
    Start(arcade, GAMEMODE_ARCADE,
          "<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\" mode=\"2\" hole_1=\"2\" "
          "hole_2=\"5\" hole_3=\"8\"/></setup>");
    ASSERT_TRUE(RunUntilStep(arcade, 1, 10));
    mHud.mSignInName = "Ann";
    arcade->OnGuiEvent("Button_SignIn", 0);

    const int holes[] = {2, 5, 8};
    const Launch launches[] = {{62.0f, 20.0f, 6500.0f}, {70.0f, 18.0f, 6500.0f}};
    float total = 0.0f;
    int holes_made = 0;
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_EQ(gCourse.mHoles[holes[round] - 1].par, 3);
        float best = -1.0f;
        for (const Launch& l : launches)
        {
            ASSERT_TRUE(RunUntilStep(arcade, 7, 60 * 20)) << "stuck in step " << arcade->GetStep();
            EXPECT_EQ(arcade->GetHole(), holes[round]);
            Hit(l);
            ASSERT_TRUE(RunUntilStep(arcade, 8, 5));
            ASSERT_TRUE(RunUntilStep(arcade, 10, 60 * 60));
            Zek::Vector3 rest, aim;
            arcade->mBall->GetPositionAndAim(rest, aim, true);
            // Measured to the pin as the course records it; a ball that rolls over the cup slowly drops.
            const Zek::Vector3 pin = arcade->mTarget;
            const bool holed = std::hypot(rest.x - pin.x, rest.z - pin.z) < 0.1f;
            const float d = holed ? 0.0f : (rest - pin).Length();
            holes_made += holed ? 1 : 0;
            best = best < 0.0f ? d : std::fmin(best, d);
        }
        EXPECT_NEAR(arcade->mBest, best, 0.01f) << "round " << round + 1 << Messages();
        total += arcade->mBest;
    }
    ASSERT_TRUE(RunUntilStep(arcade, 16, 60 * 20));
    EXPECT_NEAR(gArcadeTotals[0], total, 1e-3f);
    EXPECT_EQ(mHud.Count("ShowMessage 0 Your total is"), 1);
    Zek::CStr totalText("ShowMessage 0 Your total is ");
    totalText += FormatShortDistance(gArcadeTotals[0]);
    EXPECT_EQ(mHud.Count(totalText.GetBuffer()), 1);
    EXPECT_GE(mHud.Count("ShowMessage 2 Shot 1 of 3"), 1);
    EXPECT_GE(mHud.Count("ShowMessage 2 Shot 2 of 3. Total is"), 1);
    EXPECT_GE(mHud.Count("ShowMessage 1 Final round"), 1);
    EXPECT_EQ(mHud.Count("ShowMessage 0 In the hole!"), holes_made);
    int measured = 0;
    for (int i = 0; i < mHud.mCalls.Count(); ++i)
    {
        const std::string call = mHud.mCalls[i].GetBuffer();
        measured +=
            call.rfind("ShowMessage 0 ", 0) == 0 && call.size() > 8 && call.compare(call.size() - 8, 8, " to hole") == 0
                ? 1
                : 0;
    }
    EXPECT_EQ(measured + holes_made, 6);

    // An empty list of today ranks nothing: the first game ends without a place.
    ASSERT_TRUE(RunUntilStep(arcade, 15, 60 * 10));
    EXPECT_EQ(mHud.Count("ShowMessage 1 End of game"), 1);
    ASSERT_EQ(arcade->mTodayList.entries.Count(), 1);
    EXPECT_STREQ(arcade->mTodayList.entries[0].name.GetBuffer(), "Ann");
    EXPECT_NEAR(arcade->mTodayList.entries[0].distance, total, 1e-3f);
    ASSERT_EQ(arcade->mTopList.entries.Count(), 1);
    EXPECT_TRUE(std::filesystem::exists(mUser.File("arcade_par3/zel_demo_2.xml")));
}
}  // namespace

// Setups as damaged menus, edited files or a hostile lobby could write them: without "info", with numbers
// that are not numbers or do not fit, with thousands of players. Every mode starts, takes a shot and ends.
TEST_F(GolfModesIntegrationTest, DamagedSetupsStartPlayAndEnd)
{
    std::string crowd = "<players>";
    for (int i = 0; i < 3000; ++i)
        crowd += "<p name=\"P" + std::to_string(i) + "\" tee=\"black\" hand=\"left\"/>";
    crowd += "</players>";
    const char* const badNumbers =
        " hole=\"nan\" hole_id=\"1e40\" hole_1=\"2147483648\" hole_2=\"-2147483649\" hole_3=\"0x7fffffff\""
        " tries=\"1e40\" resume_shots=\"-99999999999\" mode=\"inf\" hole_starts=\"nan\" num_tees=\"99999999999\""
        " num_pins=\"-1e9\" center_pole=\"x\" ";
    struct Variant
    {
        const char* name;
        std::string setup;
    };
    const Variant variants[] = {
        {"no info", "<setup><players><p name=\"Ann\"/></players></setup>"},
        {"cut short", "<setup><players><p name=\"Ann\"/></players><info hole=\"3"},
        {"bad numbers", std::string("<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\"") +
                            badNumbers +
                            "type=\"ctp\"/><pending ball_speed=\"nan\" launch_angle=\"inf\" "
                            "azimuth=\"-inf\" back_spin=\"1e39\" aim_at_launch=\"nan\" id=\"x\"/></setup>"},
        {"huge counts", "<setup>" + crowd +
                            "<info course=\"zel_demo\" hole=\"2\" hole_1=\"2\" hole_2=\"5\" hole_3=\"8\" mode=\"2\" "
                            "tries=\"2147483647\" num_tees=\"2147483647\" num_pins=\"2147483647\"/></setup>"},
        {"range2 huge counts", "<setup>" + crowd +
                                   "<info mode=\"range2\" hole_starts=\"18\" num_tees=\"2147483647\" "
                                   "num_pins=\"2147483647\"/></setup>"},
    };
    for (const Variant& v : variants)
    {
        for (int mode : {GAMEMODE_CTP, GAMEMODE_RANGE, GAMEMODE_ARCADE})
        {
            SCOPED_TRACE(std::string(v.name) + " in mode " + std::to_string(mode));
            gArcadePlayerNames.Clear();
            gArcadeTotals.Clear();
            gArcadeRound = 0;
            CGolfLogic* game = mode == GAMEMODE_CTP     ? static_cast<CGolfLogic*>(new CGolfLogicCTP())
                               : mode == GAMEMODE_RANGE ? static_cast<CGolfLogic*>(new CGolfLogicRange())
                                                        : static_cast<CGolfLogic*>(new CGolfLogicArcade());
            Start(game, mode, v.setup);
            for (int i = 0; i < 90; ++i)
                Frame();
            mHud.mSignInName = "Ann";
            game->OnGuiEvent("Button_SignIn", 0);
            for (int i = 0; i < 6 * 60; ++i)
                Frame();
            Hit({50.0f, 18.0f, 5000.0f});
            for (int i = 0; i < 20 * 60; ++i)
                Frame();
            game->OnGuiEvent("NextTarget", 0);
            game->OnGuiEvent("CTPMoreShots", 0);
            game->OnGuiEvent("TeeOffsetFwd5", 0);
            game->OnGuiEvent("Restart", 0);
            for (int i = 0; i < 30; ++i)
                Frame();
            End();
            delete mProvider.TakeShot();
            gPlayerRoster.Clear();
        }
    }
}
