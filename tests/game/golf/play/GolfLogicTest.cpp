#include "game/golf/play/GolfLogic.h"

#include "game/golf/ball/GolfBall.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/CourseData.h"

#include "engine/core/FrameTime.h"
#include "engine/framework/Input.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrame.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"
#include "engine/scene/ParticleFX.h"
#include "game/golf/play/StrokeReport.h"
#include "game/shotinput/DataProvider_PC.h"
#include "tests/support/ResetShotInput.h"

#include "tests/game/golf/play/GolfLogicTestSupport.h"
#include "tests/support/LogCapture.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The base's shot intake, club choice and swing meter, driven through a minimal game mode.
class CTestLogic : public CGolfLogic
{
public:
    void GameStep(float) override {}
};

class GolfLogicTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClubTable_Build(gClubBags);
        gDataProvider = &mProvider;
        GolfHud_Set(&mHud);
        gPlayerRoster.Load("<s><players><p name=\"A\"/><p name=\"B\"/></players></s>");
        mLogic.mBall = gPlayerRoster.GetCurrentPlayer()->ball;
        mLogic.mClub = 4;
        gGolfLogicSettings = GolfLogicSettings();
    }
    void TearDown() override
    {
        gDataProvider = nullptr;
        GolfHud_Set(nullptr);
        gPlayerRoster.Clear();
        // The balls loaded the golf materials; the game's shutdown unloads them.
        Golf_UnloadContent();
    }

    CRecordingProvider mProvider;
    CGolfHudRecorder mHud;
    CTestLogic mLogic;
};

TEST_F(GolfLogicTest, InvalidRecordAsksForOneRearmAndChangesNothing)
{
    CShotData* invalid = MakeShot(50, 12, 0, 3);
    invalid->valid = 0;
    mProvider.AppendShot(invalid);
    mLogic.TakeShot(true, true);
    EXPECT_EQ(mProvider.Count("rearm="), 1);
    EXPECT_EQ(gPlayerRoster.GetCurrentPlayer()->strokes, 0);
    EXPECT_EQ(mLogic.mLastShotId, -1);
    mLogic.TakeShot(true, true);  // an empty queue asks for nothing
    EXPECT_EQ(mProvider.Count("rearm="), 1);
}

TEST_F(GolfLogicTest, ValidRecordLaunchesAndCountsAStroke)
{
    mProvider.AppendShot(MakeShot(60, 14, -2, 7));
    mLogic.TakeShot(true, false);
    EXPECT_EQ(gPlayerRoster.GetCurrentPlayer()->strokes, 1);
    EXPECT_EQ(mLogic.mLastShotId, 7);
    EXPECT_EQ(mHud.Count("ShowShotData"), 1);
    EXPECT_EQ(mLogic.GetClub(), 4);  // a shot never changes the club
}

// The offset from the aim line is measured from where the shot left, along the aim it left with: whatever
// the player or the mode does with the lie and the aim once the ball is away, and however far along or
// behind the line the ball ends. A ball in the water, or taken back after water or out of bounds, has none.
TEST_F(GolfLogicTest, TheOffsetIsMeasuredFromTheLieAndAimOfTheLaunch)
{
    const Zek::Vector3 lie(10.0f, 5.0f, 20.0f);
    const float d = std::sqrt(0.5f);
    struct Case
    {
        const char* what;
        Zek::Vector3 aim;
        Zek::Vector3 rest;  // from the lie
        int after;     // 0 nothing, 1 aim turned, 2 lie moved to the rest, 3 water, 4 out of bounds, 5 dropped, 6 the
                       // other player's ball is the current one
        float offset;  // right positive; NaN for none
    };
    const Case cases[] = {
        {"right", {0.0f, 0.0f, 1.0f}, {-3.0f, 0.0f, 100.0f}, 0, 3.0f},
        {"left", {0.0f, 0.0f, 1.0f}, {4.0f, 2.0f, 80.0f}, 0, -4.0f},
        {"on the line", {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 150.0f}, 0, 0.0f},
        {"aimed askew", {d, 0.0f, d}, {100.0f * d - 3.0f * d, 0.0f, 100.0f * d + 3.0f * d}, 0, 3.0f},
        {"aim turned in flight", {0.0f, 0.0f, 1.0f}, {-3.0f, 0.0f, 100.0f}, 1, 3.0f},
        {"lie moved to the rest", {0.0f, 0.0f, 1.0f}, {-3.0f, 0.0f, 100.0f}, 2, 3.0f},
        {"behind the lie", {0.0f, 0.0f, 1.0f}, {-2.0f, 0.0f, -10.0f}, 0, 2.0f},
        {"past 512 m", {0.0f, 0.0f, 1.0f}, {5.0f, 0.0f, 600.0f}, 0, -5.0f},
        {"in the water", {0.0f, 0.0f, 1.0f}, {-3.0f, 0.0f, 100.0f}, 3, kUnknownValue},
        {"back after out of bounds", {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, 4, kUnknownValue},
        {"dropped after water", {0.0f, 0.0f, 1.0f}, {-6.0f, 0.0f, 90.0f}, 5, kUnknownValue},
        {"another player's ball", {0.0f, 0.0f, 1.0f}, {-3.0f, 0.0f, 100.0f}, 6, kUnknownValue},
    };
    CPlayerBall* const own = mLogic.mBall;
    for (const Case& c : cases)
    {
        CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
        player->strokeReason = STROKE_REASON_NONE;
        mLogic.mBall = own;
        CPlayerBall* ball = own;
        ball->SetState(PLAYERBALL_IDLE);
        ball->SetLiePosition(lie);
        ball->SetAimDirection(c.aim);
        mProvider.AppendShot(MakeShot(60, 14, 0, 1));
        mLogic.TakeShot(true, false);
        ball->GetGolfBall()->Stop();
        const Zek::Vector3 rest = lie + c.rest;
        ball->GetGolfBall()->SetPosition(rest);
        ball->SetState(PLAYERBALL_AT_REST);
        if (c.after == 1)
            ball->SetAimDirection(Zek::Vector3(1.0f, 0.0f, 0.0f));
        else if (c.after == 2)
            ball->SetLiePosition(rest);
        else if (c.after == 3)
            ball->EnterWater(rest.y + 1.0f);
        else if (c.after == 4 || c.after == 5)
        {
            ball->Park();
            player->strokeReason = c.after == 4 ? STROKE_REASON_OUT : STROKE_REASON_WATER;
        }
        else if (c.after == 6)
            mLogic.mBall = gPlayerRoster.mPlayers[1].ball;
        const float offset = mLogic.MeasureOffline();
        if (std::isnan(c.offset))
            EXPECT_TRUE(std::isnan(offset)) << c.what << ": " << offset;
        else
            EXPECT_NEAR(offset, c.offset, 1e-3f) << c.what;

        // What the ball-flight program and the HUD are told: the two sides and the end of the shot.
        mProvider.floats.clear();
        mHud.Clear();
        mLogic.ReportEndOfShotOffset();
        ASSERT_EQ(mProvider.floats.size(), 3u) << c.what;
        const float size = std::isnan(c.offset) ? 0.0f : std::fabs(c.offset);
        EXPECT_NEAR(mProvider.floats[0].second, c.offset < 0.0f ? size : 0.0f, 1e-3f) << c.what;
        EXPECT_NEAR(mProvider.floats[1].second, c.offset < 0.0f ? 0.0f : size, 1e-3f) << c.what;
        EXPECT_EQ(mProvider.floats[2].first, "end_shot") << c.what;
        EXPECT_EQ(mHud.Count("ShowOfflineOrToPin "), 1) << c.what;
    }
    mLogic.mBall = own;
    gPlayerRoster.GetCurrentPlayer()->strokeReason = STROKE_REASON_NONE;
}

TEST_F(GolfLogicTest, ClubDataOnlyBeforeAnyLaunchTouchesNoRecord)
{
    CShotData* club = MakeShot(0, 0, 0, 9);
    club->clubDataOnly = 1;
    club->launch.clubSpeed = 40.0f;
    mProvider.AppendShot(club);
    mLogic.TakeShot(true, false);
    EXPECT_EQ(gPlayerRoster.GetCurrentPlayer()->strokes, 0);
    EXPECT_EQ(mLogic.mLastShotId, -1);
    EXPECT_EQ(mHud.Count("ShowShotData"), 0);

    mProvider.AppendShot(MakeShot(60, 14, 0, 10));
    CShotData* late = MakeShot(0, 0, 0, 11);
    late->clubDataOnly = 1;
    late->launch.clubSpeed = 41.5f;
    mProvider.AppendShot(late);
    mLogic.TakeShot(true, false);
    mLogic.TakeShot(true, false);
    EXPECT_EQ(gPlayerRoster.GetCurrentPlayer()->strokes, 1);
    EXPECT_EQ(mLogic.mLastShotId, 10);
    ASSERT_NE(mLogic.mBall->GetShot(), nullptr);
    EXPECT_FLOAT_EQ(mLogic.mBall->GetShot()->launch.clubSpeed, 41.5f);
}

TEST_F(GolfLogicTest, ABallPlayedFromABunkerThrowsUpSandAtItsLie)
{
    // The course's effect: a burst on the first child of the "SandFX" entity.
    Entity* root = new Entity("SandFX");
    Entity* child = new Entity("SandBurst");
    root->InsertChild(child, false);
    ParticleFX* sand = new ParticleFX();
    sand->looped = false;
    sand->numParticles = 12;
    sand->burstLength = 0.1f;
    ASSERT_TRUE(child->AddComponent(sand));
    gSandFX = sand;

    struct Case
    {
        int lieKind;
        bool thrown;
    };
    const Case cases[] = {{0, false}, {kLieKindBunker, true}};
    const Zek::Vector3 lie(120.0f, 8.0f, 340.0f);
    for (const Case& c : cases)
    {
        mLogic.mBall->SetLiePosition(lie);
        mLogic.mBall->SetLieSurface(c.lieKind, 0);
        mProvider.AppendShot(MakeShot(30, 40, 0, 5));
        mLogic.TakeShot(false, false);
        sand->Update(0.2f);
        EXPECT_EQ(sand->GetLiveCount() > 0, c.thrown) << c.lieKind;
        if (c.thrown)
        {
            const Zek::Vector3 at = root->GetWorldPosition();
            EXPECT_NEAR(at.x, lie.x, 1e-3f);
            EXPECT_NEAR(at.y, lie.y, 1e-3f);
            EXPECT_NEAR(at.z, lie.z, 1e-3f);
        }
    }
    gSandFX = nullptr;
    root->Delete();
}

TEST_F(GolfLogicTest, LaunchCheckWordsAgainstTheClubsRange)
{
    struct Case
    {
        int club;
        float launch;
        const char* text;
    };
    // Club 4 has a launch range; the putter has none and never reports "Above Max".
    const Case cases[] = {{4, gClubTable[4].launch, "In range"},
                          {4, gClubTable[4].launchMin - 1.0f, "Below Min"},
                          {4, gClubTable[4].launchMax + 1.0f, "Above Max"},
                          {kClubPutter, 45.0f, "In range"}};
    for (const Case& c : cases)
    {
        mHud.Clear();
        mLogic.mClub = c.club;
        mProvider.AppendShot(MakeShot(40, c.launch, 0, 1));
        mLogic.TakeShot(false, true);
        ASSERT_EQ(mHud.Count("ShowLaunchCheck"), 1);
        EXPECT_NE(std::string(mHud.mCalls[0].GetBuffer()).find(c.text), std::string::npos)
            << mHud.mCalls[0].GetBuffer();
    }
}

TEST_F(GolfLogicTest, CycleClubWrapsAroundTheBag)
{
    const ClubBag& bag = gClubBags[0];
    mLogic.mClub = bag.clubs[0]->id;
    mLogic.CycleClub(-1, true);
    EXPECT_EQ(mLogic.GetClub(), bag.clubs[bag.count - 1]->id);
    EXPECT_EQ(mLogic.GetClub(), kClubPutter);
    mLogic.CycleClub(+1, false);
    EXPECT_EQ(mLogic.GetClub(), bag.clubs[0]->id);
    mLogic.OnRemoteCommand("CLUB_SELECT", "2");
    EXPECT_EQ(mLogic.GetClub(), bag.clubs[2]->id);
    EXPECT_EQ(mProvider.params.back(), "club=" + std::to_string(bag.clubs[2]->id));
}

TEST_F(GolfLogicTest, PlayersPastTheFourBagsUseTheLastBag)
{
    gPlayerRoster.Load("<s><players><p/><p/><p/><p/><p/><p/></players></s>");
    gPlayerRoster.SetCurrentPlayer(&gPlayerRoster.mPlayers[5]);
    gClubBags[3].count = 2;
    mLogic.mClub = gClubBags[3].clubs[1]->id;
    mLogic.CycleClub(+1, false);
    EXPECT_EQ(mLogic.GetClub(), gClubBags[3].clubs[0]->id);
}

TEST_F(GolfLogicTest, SwingMeterClampsTheBackSwingAndStrikes)
{
    mLogic.mClub = 4;
    mLogic.TriggerMeter();
    mLogic.UpdateSwingMeter(0.0f, true);
    EXPECT_EQ(mLogic.GetMeterState(), 1);
    for (int i = 0; i < 400 && mLogic.GetMeterState() == 1; ++i)
        mLogic.UpdateSwingMeter(0.01f, true);
    EXPECT_EQ(mLogic.GetMeterState(), 2);
    EXPECT_FLOAT_EQ(mLogic.GetMeterValue(), 1.25f);
    EXPECT_NEAR(mLogic.GetMeterPower(), 1.1f, 1e-6f);
    for (int i = 0; i < 400 && mLogic.GetMeterState() == 2; ++i)
        mLogic.UpdateSwingMeter(0.01f, false);
    mLogic.UpdateSwingMeter(0.01f, false);
    EXPECT_EQ(mLogic.GetMeterState(), 4);
    ASSERT_EQ(mProvider.testShots.size(), 1u);
    EXPECT_LE(mProvider.testShots[0], gClubTable[4].ballSpeed * 1.1f / 1.67f + 1e-3f);
    EXPECT_GT(mProvider.testShots[0], 0.0f);
    ASSERT_EQ(mProvider.launchAngles.size(), 1u);
    EXPECT_FLOAT_EQ(mProvider.launchAngles[0], gClubTable[4].launch);
    // The down swing ran out past its end: the full side error reaches the HUD, not its integer part.
    mHud.Clear();
    mLogic.UpdateSwingMeter(0.0f, true);
    ASSERT_EQ(mHud.mCalls.Count(), 1);
    const std::string shown = mHud.mCalls[0].GetBuffer();
    EXPECT_EQ(shown.substr(shown.size() - 6), " -0.40") << shown;
}

// The keyboard swing of each club, on the range and on the green (where the test mode halves a putt's speed),
// struck from a half and from a full back swing: the ball the test mode launches is within the club's speed
// (up to the meter's top power), a full swing near it, and the meter reads its swing from 0 to 100 %.
TEST_F(GolfLogicTest, KeyboardSwingsLaunchEachClubWithinItsSpeed)
{
    TestReset_ProviderLog();
    CDataProvider_PC pc;
    gDataProvider = &pc;
    struct Case
    {
        const char* where;
        bool green;
    };
    const Case places[] = {{"range", false}, {"green", true}};
    const int clubs[] = {0, 4, 14, 17, 20, 23, kClubPutter};
    const float backSwings[] = {0.5f, 2.0f};  // stopped half way, and run out to the meter's top
    for (const Case& place : places)
        for (const int club : clubs)
            for (const float back : backSwings)
            {
                SCOPED_TRACE(std::string(place.where) + ", " + gClubTable[club].name + ", back swing " +
                             std::to_string(back));
                mLogic.SetPuttingMode(place.green);
                mLogic.HandClub(club, false);
                delete pc.TakeShot();
                mHud.Clear();
                mLogic.TriggerMeter();
                mLogic.UpdateSwingMeter(0.0f, true);
                ASSERT_EQ(mLogic.GetMeterState(), 1);
                for (int i = 0; i < 1000 && mLogic.GetMeterState() == 1; ++i)
                {
                    if (mLogic.GetMeterValue() >= back)
                        mLogic.TriggerMeter();
                    mLogic.UpdateSwingMeter(0.01f, true);
                }
                // Struck square: the club comes down to the start of the swing.
                for (int i = 0; i < 1000 && mLogic.GetMeterState() == 2; ++i)
                {
                    if (mLogic.GetMeterValue() <= -0.25f)
                        mLogic.TriggerMeter();
                    mLogic.UpdateSwingMeter(0.01f, true);
                }
                mLogic.UpdateSwingMeter(0.01f, true);
                ASSERT_EQ(mLogic.GetMeterState(), 4);
                std::unique_ptr<CShotData> shot(pc.TakeShot());
                ASSERT_TRUE(shot);
                const float mph = shot->launch.ballSpeed / 0.44704f;
                const float top = gClubTable[club].ballSpeed * kSwingMeterTopPower;
                EXPECT_GT(mph, 0.0f);
                EXPECT_LE(mph, top + 0.01f);
                if (back > 1.25f)
                {
                    EXPECT_GE(mph, top * 0.9f);
                }
                // What the meter read on the way: its swing's power as a share within 0 to 100 %.
                for (int i = 0; i < mHud.mCalls.Count(); ++i)
                {
                    float value = 0.0f, power = 0.0f, side = 0.0f;
                    int state = 0;
                    if (std::sscanf(mHud.mCalls[i].GetBuffer(), "ShowSwingMeter %f %f %d %f", &value, &power, &state,
                                    &side) != 4)
                        continue;
                    const float share = state == 1 ? SwingMeter_Share(SwingMeter_Power(value)) : SwingMeter_Share(power);
                    EXPECT_GE(share, 0.0f);
                    EXPECT_LE(share, 1.0f);
                }
                EXPECT_NEAR(SwingMeter_Share(mLogic.GetMeterPower()), back > 1.25f ? 1.0f : back / kSwingMeterTopPower,
                            0.02f);
                // The next swing starts from rest.
                mLogic.mMeterState = 0;
            }
    gDataProvider = &mProvider;
}

// Every side the keyboard test mode is handed is a share of its widest side spin, -1 .. 1: the meter's strike
// timed square, early, late and run out past its end, for a wood, an iron and a wedge; the hit button's click
// across it, dragged off either end and at no number. The test mode spins the shot within its 3000 rpm and
// has nothing to take in its place (no "outside" line).
TEST_F(GolfLogicTest, EverySwingHandsTheTestModeASideShareWithinItsRange)
{
    TestReset_ProviderLog();
    struct Recording : CDataProvider_PC
    {
        bool SetParam(const Zek::CStr& name, const Zek::CStr& value) override
        {
            if (name == "sidespin")
                shares.push_back(value.ToFloat());
            return CDataProvider_PC::SetParam(name, value);
        }
        std::vector<float> shares;
    } pc;
    gDataProvider = &pc;
    LogCapture log;
    log.Start();
    const auto spin = [&]
    {
        std::unique_ptr<CShotData> shot(pc.TakeShot());
        return shot ? shot->launch.sideSpin : 0.0f;
    };

    struct Strike
    {
        const char* what;
        float at;     // the meter's value the down swing is stopped at (below -0.5: run out to its end)
        float share;  // the share handed
    };
    const Strike strikes[] = {{"square", -0.25f, 0.0f},
                              {"early by a quarter of the window", -0.1875f, 0.25f},
                              {"early by half the window", -0.125f, 1.0f},
                              {"early past the window", 0.3f, 1.0f},
                              {"late by a quarter of the window", -0.3125f, -0.25f},
                              {"late by half the window", -0.375f, -1.0f},
                              {"run out past the end", -1.0f, -1.0f}};
    const int clubs[] = {0, 14, 20};
    for (const int club : clubs)
        for (const Strike& strike : strikes)
        {
            SCOPED_TRACE(std::string(gClubTable[club].name) + ", " + strike.what);
            mLogic.mClub = club;
            mLogic.mMeterState = 0;
            pc.shares.clear();
            mLogic.TriggerMeter();
            mLogic.UpdateSwingMeter(0.0f, false);
            for (int i = 0; i < 1000 && mLogic.GetMeterState() == 1; ++i)
            {
                if (mLogic.GetMeterValue() >= 0.8f)
                    mLogic.TriggerMeter();
                mLogic.UpdateSwingMeter(0.01f, false);
            }
            for (int i = 0; i < 100000 && mLogic.GetMeterState() == 2; ++i)
            {
                if (mLogic.GetMeterValue() <= strike.at)
                    mLogic.TriggerMeter();
                mLogic.UpdateSwingMeter(0.001f, false);
            }
            mLogic.UpdateSwingMeter(0.001f, false);
            ASSERT_EQ(mLogic.GetMeterState(), 4);
            ASSERT_EQ(pc.shares.size(), 1u);
            EXPECT_NEAR(pc.shares[0], strike.share, 0.03f);
            EXPECT_LE(std::fabs(spin()), 3000.0f);
        }

    Zek::CGui gui;
    auto* button = new Zek::CGuiFrame(&gui);
    button->SetName("HitButton");
    button->SetPosKeyInt(Zek::Vector2i(100, 50));
    button->SetSizeKeyInt(Zek::Vector2i(400, 80));
    gui.SetRoot(button);
    mLogic.mClub = 4;
    struct Click
    {
        int x;
        float share;
    };
    const Click clicks[] = {{100, -1.0f}, {300, 0.0f}, {400, 0.5f}, {-5000, -1.0f}, {9000, 1.0f}};
    for (const Click& click : clicks)
    {
        SCOPED_TRACE("a click at " + std::to_string(click.x));
        pc.shares.clear();
        gInputState.mouseX = click.x;
        mLogic.HitFromClick(button, 1.0f);
        ASSERT_EQ(pc.shares.size(), 1u);
        EXPECT_FLOAT_EQ(pc.shares[0], click.share);
    }
    for (const float odd : {std::nanf(""), 7.5f, -40.0f})
    {
        pc.shares.clear();
        mLogic.HandSideShare(odd);
        ASSERT_EQ(pc.shares.size(), 1u);
        EXPECT_GE(pc.shares[0], -1.0f);
        EXPECT_LE(pc.shares[0], 1.0f);
    }
    gInputState.mouseX = 0;
    EXPECT_FALSE(log.Has("outside -1..1")) << log.Text();
    gDataProvider = &mProvider;
}

// The keyboard swing's follow-through ends once the shot it struck has been played and its ball rests,
// whether the ball was seen moving or rested within the frame it left in (a swing of a few yards); a shot
// that is not played leaves it to the Space key, and so does a ball still moving.
TEST_F(GolfLogicTest, TheFollowThroughEndsWhenItsShotRestsHoweverShort)
{
    struct Case
    {
        const char* what;
        bool launched;
        bool seenMoving;
        int stateAfter;
    };
    const Case cases[] = {{"a shot seen flying, then at rest", true, true, 0},
                          {"a shot at rest within its launch frame", true, false, 0},
                          {"a shot not played", false, false, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CPlayerBall* ball = mLogic.mBall;
        ball->SetState(PLAYERBALL_IDLE);
        mLogic.mMeterState = 3;
        mLogic.mMeterPower = 0.2f;
        mLogic.UpdateSwingMeter(0.01f, true);
        ASSERT_EQ(mLogic.GetMeterState(), 4);
        mProvider.AppendShot(MakeShot(3.0f, 2.0f, 0.0f, 11));
        if (c.launched)
            mLogic.TakeShot(true, false);
        else
            delete mProvider.TakeShot();
        if (c.seenMoving)
        {
            mLogic.UpdateSwingMeter(0.01f, true);
            EXPECT_EQ(mLogic.GetMeterState(), 4) << "the ball is still moving";
        }
        // The ball has come to rest and the game waits for the next shot.
        ball->SetState(PLAYERBALL_AT_REST);
        mHud.Clear();
        mLogic.UpdateSwingMeter(0.01f, true);
        EXPECT_EQ(mLogic.GetMeterState(), c.stateAfter);
        ASSERT_EQ(mHud.mCalls.Count(), 1);
        int state = -1;
        float value = 0.0f, power = 0.0f, side = 0.0f;
        ASSERT_EQ(std::sscanf(mHud.mCalls[0].GetBuffer(), "ShowSwingMeter %f %f %d %f", &value, &power, &state, &side),
                  4);
        EXPECT_EQ(state, c.stateAfter) << "what the panel is told";
        mLogic.mMeterState = 0;
    }
}

TEST_F(GolfLogicTest, WebThreadCommandsReachTheMainThreadThroughTheQueue)
{
    std::thread web(
        [this]
        {
            for (int i = 0; i < 1000; ++i)
            {
                mLogic.OnWebCommand(WEBCMD_MINIMAP_ON);
                (void)mLogic.CanMakeMulligan();
            }
            mLogic.OnWebCommand(WEBCMD_BLOCK_INPUT);
            mLogic.OnWebCommand(99);
        });
    for (int i = 0; i < 200; ++i)
        mLogic.Update(0.01f);
    web.join();
    mLogic.Update(0.01f);
    EXPECT_TRUE(mLogic.mMinimapOn);
    EXPECT_TRUE(mLogic.IsInputBlocked());
    mLogic.OnWebCommand(WEBCMD_UNBLOCK_INPUT);
    EXPECT_TRUE(mLogic.IsInputBlocked());  // not before the main thread's next frame
    mLogic.Update(0.01f);
    EXPECT_FALSE(mLogic.IsInputBlocked());
}

// The page is offered a mulligan only of the stroke the game would take back: the newest shot, played
// from the snapshot before the newest by that snapshot's player (not the player now up), once the service
// has named that stroke with an id of its own.
TEST_F(GolfLogicTest, MulliganPossibleOnlyAfterAReportedStroke)
{
    struct Case
    {
        const char* what;
        bool turnStart;  // a snapshot was recorded as the shot's turn began
        int idBefore, idAfter;
        bool nextPlayerUp;  // the newest snapshot is the other player's turn
        bool topView;
        bool possible;
        bool droppedSince = false;  // the shot's player left the round after the newest snapshot
        int mode = GAMEMODE_COURSE;
    };
    const Case cases[] = {
        {"the shot's stroke named", true, -1, 12, false, false, true},
        {"the other player is up", true, -1, 12, true, false, true},
        {"no snapshot before the shot", false, -1, 12, false, false, false},
        {"the stroke not named yet", true, -1, -1, true, false, false},
        {"only the stroke before is named", true, 11, 11, true, false, false},
        {"top view", true, -1, 12, false, true, false},
        {"the shot's player dropped since", true, -1, 12, true, false, false, true},
        {"the range takes no mulligan", true, -1, 12, false, false, false, false, GAMEMODE_RANGE},
        {"closest to the pin takes no mulligan", true, -1, 12, false, false, false, false, GAMEMODE_CTP},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        gPlayerRoster.mSnapshots.Clear();
        mLogic.mTopView = false;
        GameMode = GAMEMODE_COURSE;
        CGolfPlayer& a = gPlayerRoster.GetPlayer(0);
        a.dropped = false;
        gPlayerRoster.SetCurrentPlayer(&a);
        a.strokes = 0;
        a.holeShots = 0;
        a.onlineStrokeId = c.idBefore;
        mLogic.Update(0.01f);
        EXPECT_FALSE(mLogic.CanMakeMulligan());
        if (c.turnStart)
            mLogic.RecordShotSnapshot(false);
        // The shot: a stroke struck.
        a.strokes = 1;
        a.holeShots = 1;
        a.onlineStrokeId = c.idAfter;
        if (c.nextPlayerUp)
            gPlayerRoster.SetCurrentPlayer(&gPlayerRoster.GetPlayer(1));
        mLogic.RecordShotSnapshot(false);
        mLogic.mTopView = c.topView;
        a.dropped = c.droppedSince;
        GameMode = c.mode;
        mLogic.Update(0.01f);
        EXPECT_EQ(mLogic.CanMakeMulligan(), c.possible);
    }
    mLogic.mTopView = false;
    gPlayerRoster.GetPlayer(0).dropped = false;
    GameMode = GAMEMODE_COURSE;
}

// The hit button's test shot: where the button was released gives the side (none with the putter), the club
// the launch angle and the strength factor; only Control and Shift held together let the ball go.
TEST_F(GolfLogicTest, HitButtonShotTakesItsSideFromTheClickAndItsLaunchFromTheClub)
{
    Zek::CGui gui;
    auto* button = new Zek::CGuiFrame(&gui);
    button->SetName("HitButton");
    button->SetPosKeyInt(Zek::Vector2i(800, 100));
    button->SetSizeKeyInt(Zek::Vector2i(200, 60));
    gui.SetRoot(button);
    mHud.mFrames = &gui;
    // Frame 0 would leave every key up.
    gFrameNumber = 1;

    struct Case
    {
        int club;
        int mouseX;
        const char* side;
        float launch;
        float factor;
    };
    const float iron7 = 120.0f / 167.0f + 0.05f;  // the 7-iron's ball speed against the test shot's 167 mph
    const Case cases[] = {
        {17, 800, "-1", 44.0f, iron7}, {17, 900, "0", 44.0f, iron7},  {17, 1000, "1", 44.0f, iron7},
        {0, 800, "-1", 10.0f, 1.0f},   {0, 900, "0", 10.0f, 1.0f},    {0, 1000, "1", 10.0f, 1.0f},
        {24, 800, "0", 0.0f, 1.0f},    {24, 900, "0", 0.0f, 1.0f},    {24, 1000, "0", 0.0f, 1.0f},
        {22, 950, "0.5", 54.0f, 0.4f}, {17, 1300, "1", 44.0f, iron7},  // released past the right edge
    };
    const int heldKeys[][2] = {{0, 0}, {KEY_LEFT_CONTROL, 0}, {340, 0}, {KEY_LEFT_CONTROL, 340}, {345, 344}};
    for (const Case& c : cases)
        for (const auto& held : heldKeys)
        {
            Input_Reset();
            for (int key : held)
                if (key)
                    Input_OnKeyDown(key);
            const bool shoots = held[0] && held[1];
            mProvider.params.clear();
            mProvider.launchAngles.clear();
            mProvider.testShots.clear();
            mLogic.mClub = c.club;
            mLogic.mMeterValue = 1.0f;
            gInputState.mouseX = c.mouseX;
            mLogic.HitFromClick(mHud.FindFrame("HitButton"));
            const std::string where = "club " + std::to_string(c.club) + " at " + std::to_string(c.mouseX) +
                                      (shoots ? " with Control and Shift" : " without both keys");
            ASSERT_EQ(mProvider.params.size(), 1u) << where;
            EXPECT_EQ(mProvider.params[0], std::string("sidespin=") + c.side) << where;
            ASSERT_EQ(mProvider.launchAngles.size(), 1u) << where;
            EXPECT_FLOAT_EQ(mProvider.launchAngles[0], c.launch) << where;
            ASSERT_EQ(mProvider.testShots.size(), shoots ? 1u : 0u) << where;
            if (shoots)
            {
                EXPECT_NEAR(mProvider.testShots[0], c.factor, 1e-5f) << where;
            }
        }

    // The modes with a hit power of their own give it.
    Input_Reset();
    Input_OnKeyDown(KEY_LEFT_CONTROL);
    Input_OnKeyDown(340);
    mProvider.testShots.clear();
    mLogic.mClub = 0;
    mLogic.HitFromClick(mHud.FindFrame("HitButton"), 80.0f);
    ASSERT_EQ(mProvider.testShots.size(), 1u);
    EXPECT_FLOAT_EQ(mProvider.testShots[0], 80.0f);
    Input_Reset();
    gFrameNumber = 0;
    mHud.mFrames = nullptr;
}

TEST_F(GolfLogicTest, PuttingModeReachesTheHudAndTheProvider)
{
    for (const bool on : {true, false})
    {
        mLogic.SetPuttingMode(on);
        EXPECT_EQ(mHud.mPutting, on);
        EXPECT_EQ(mProvider.params.back(), on ? "putting=1" : "putting=0");
    }
}

// The club choice reads the column it is given, or the settings' column for -1; off the tee never the
// driver.
TEST_F(GolfLogicTest, ClubChoiceReadsTheDistanceTableItIsGiven)
{
    CourseHole& hole = gCourse.mHoles[0];
    const CourseHole saved = hole;
    hole.par = 4;
    hole.tees[TEE_YELLOW] = Zek::Vector3(0.0f, 0.0f, 10.0f);
    hole.pin = Zek::Vector3(0.0f, 0.0f, -150.0f);
    mLogic.mBall->SetLiePosition(Zek::Vector3(0.0f, 0.0f, 0.0f));
    gGolfLogicSettings.DistTable = 2;
    struct Case
    {
        int column;
        const char* club;
    };
    // 150 m: FW 5 (160) in the first table, I 9 (149) in the last, I 6 (145) in the settings' third.
    const Case cases[] = {{0, "FW 5"}, {4, "I 9"}, {-1, "I 6"}, {2, "I 6"}};
    for (const Case& c : cases)
    {
        mLogic.SelectClubForDistance(c.column, false, false);
        EXPECT_STREQ(gClubTable[mLogic.GetClub()].name, c.club) << c.column;
        EXPECT_EQ(mProvider.params.back(), "club=" + std::to_string(mLogic.GetClub()));
    }
    hole = saved;
}

// The keys of the fly-over are re-timed by the length of each leg with the spline's own measure.
TEST_F(GolfLogicTest, FlyoverLegsLastInProportionToTheirLength)
{
    CourseHole& hole = gCourse.mHoles[0];
    const CourseHole saved = hole;
    hole = CourseHole();
    hole.par = 4;
    hole.tees[TEE_YELLOW] = Zek::Vector3(100.0f, 10.0f, 100.0f);  // no black and no white tee
    hole.aim = Zek::Vector3(100.0f, 10.0f, 300.0f);
    hole.pin = Zek::Vector3(200.0f, 10.0f, 400.0f);
    mLogic.mHole = 1;
    const float total = mLogic.BuildFlyoverPath();

    // The aim point is raised to 5 m above the pin; the camera starts 10 m behind the tee, 2 m up.
    const Zek::Vector3 aim(100.0f, 15.0f, 300.0f);
    Zek::Vector3 d = aim - hole.tees[TEE_YELLOW];
    d = d * (1.0f / d.Length());
    const Zek::Vector3 camera = hole.tees[TEE_YELLOW] + Zek::Vector3(0.0f, 2.0f, 0.0f) - d * 10.0f;
    Zek::Vector3 lastLeg = hole.pin - aim;
    lastLeg = lastLeg * (1.0f / lastLeg.Length());
    EXPECT_NEAR(total, (hole.pin - camera).Length() / 60.0f, 1e-4f);

    Zek::TSpline_CatmullRom<Zek::Vector3> expected(Zek::TSpline<Zek::Vector3>::Mode_Extrapolate, 8);
    expected.AddKey(0.0f, camera);
    expected.AddKey(total * 0.5f, aim);
    expected.AddKey(total, hole.pin - lastLeg * 20.0f);
    expected.ReparameterizeByLength(total);
    const Zek::TSpline_CatmullRom<Zek::Vector3>& path = mLogic.mFlyoverPath;
    ASSERT_EQ(path.GetNumKeys(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(path.GetTimes()[i], expected.GetTimes()[i]) << i;
        EXPECT_NEAR((path.GetPoints()[i] - expected.GetPoints()[i]).Length(), 0.0f, 1e-3f) << i;
    }
    EXPECT_FLOAT_EQ(path.GetTimes()[2], total);
    // The legs differ in length, so an even split of the time would not be it.
    EXPECT_GT(std::fabs(path.GetTimes()[1] - total * 0.5f), 0.01f);
    hole = saved;
}

// Trees of the fly-over test: boxes standing on the flat ground at 10 m.
std::vector<Zek::AABB> gTestTrees;
int TestTreesIn(const Zek::AABB& area, Zek::AABB* out, int maxCount)
{
    int n = 0;
    for (const Zek::AABB& tree : gTestTrees)
        if (n < maxCount && tree.max.x >= area.min.x && tree.min.x <= area.max.x && tree.max.z >= area.min.z &&
            tree.min.z <= area.max.z)
            out[n++] = tree;
    return n;
}
Zek::AABB Tree(float x, float z, float radius, float height)
{
    return Zek::AABB(Zek::Vector3(x - radius, 10.0f, z - radius), Zek::Vector3(x + radius, 10.0f + height, z + radius));
}

// No camera path of a hole's fly-over passes through a tree: the camera climbs over the trees that stand on its
// way (along the tee's line, at the aim point, by the green, behind the tee where it starts), at a smooth frame
// rate and at one frame a second, and keeps its path where nothing stands in it.
TEST_F(GolfLogicTest, TheFlyOverPassesOverEveryTreeOnItsWay)
{
    Entity* cameraEntity = new Entity("Game Camera");
    CCamera* camera = new CCamera();
    cameraEntity->AddComponent(camera);
    gGolfCamera = camera;
    GolfLogic_SetFlyoverTrees(TestTreesIn);
    CourseHole& hole = gCourse.mHoles[0];
    const CourseHole saved = hole;
    hole = CourseHole();
    hole.par = 4;
    hole.tees[TEE_BLACK] = Zek::Vector3(100.0f, 10.0f, 100.0f);
    hole.aim = Zek::Vector3(100.0f, 10.0f, 300.0f);
    hole.pin = Zek::Vector3(200.0f, 10.0f, 400.0f);
    mLogic.mHole = 1;

    struct Case
    {
        const char* what;
        std::vector<Zek::AABB> trees;
    };
    std::vector<Zek::AABB> row;
    for (float z = 130.0f; z < 300.0f; z += 20.0f)
        row.push_back(Tree(100.0f + (static_cast<int>(z) % 40 == 10 ? 3.0f : -3.0f), z, 4.0f, 14.0f + z * 0.02f));
    // A forest denser than one ask for the trees around the camera takes, the trees nearest the path last.
    std::vector<Zek::AABB> forest;
    for (float x = 40.0f; x <= 160.0f; x += 6.0f)
        for (float z = 120.0f; z <= 320.0f; z += 6.0f)
            forest.push_back(Tree(x, z, 2.5f, 15.0f));
    std::stable_sort(forest.begin(), forest.end(),
                     [](const Zek::AABB& a, const Zek::AABB& b)
                     { return std::fabs(a.min.x - 97.5f) > std::fabs(b.min.x - 97.5f); });
    const Case cases[] = {
        {"nothing in the way", {}},
        {"a forest", forest},
        {"a row of trees along the tee's line", row},
        {"one tall tree at the aim point", {Tree(100.0f, 300.0f, 8.0f, 35.0f)}},
        {"one tree by the green", {Tree(180.0f, 382.0f, 6.0f, 22.0f)}},
        {"trees behind the tee and by the green",
         {Tree(100.0f, 88.0f, 5.0f, 18.0f), Tree(180.0f, 382.0f, 6.0f, 22.0f), Tree(150.0f, 350.0f, 3.0f, 12.0f)}},
    };
    std::vector<Zek::Vector3> open;  // the camera's positions with nothing in the way, at the smooth rate
    // The game's first fly-over blends in from wherever the camera was: one is flown before the cases.
    mLogic.mFlyoverTime = 0.0f;
    mLogic.BuildFlyoverPath();
    for (int frame = 0; frame < 20000 && !mLogic.UpdateFlyover(1.0f / 60.0f); ++frame)
    {
    }
    for (const float dt : {1.0f / 60.0f, 1.0f})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (dt < 1.0f ? " at 60 frames a second" : " at one frame a second"));
            gTestTrees = c.trees;
            cameraEntity->SetLocalPosition(Zek::Vector3(100.0f, 12.0f, 90.0f));
            mLogic.mFlyoverTime = 0.0f;
            mLogic.BuildFlyoverPath();
            mLogic.UpdateFlyover(0.0f);
            int frames = 0, through = 0;
            std::vector<Zek::Vector3> path;
            for (; frames < 20000 && !mLogic.UpdateFlyover(dt); ++frames)
            {
                const Zek::Vector3 p = cameraEntity->GetWorldPosition();
                path.push_back(p);
                for (const Zek::AABB& tree : c.trees)
                    if (p.x >= tree.min.x - 1.0f && p.x <= tree.max.x + 1.0f && p.z >= tree.min.z - 1.0f &&
                        p.z <= tree.max.z + 1.0f && p.y <= tree.max.y + 1.0f)
                        ++through;
            }
            ASSERT_LT(frames, 20000) << "the fly-over ends";
            EXPECT_EQ(through, 0) << "frames with the camera inside a tree";
            if (dt < 1.0f && c.trees.empty())
                open = path;
            else if (dt < 1.0f && !open.empty())
            {
                // Trees raise the camera as it nears them: until then it keeps its path.
                ASSERT_EQ(path.size(), open.size());
                size_t near = 0;
                const auto nearATree = [&](const Zek::Vector3& p)
                {
                    for (const Zek::AABB& tree : c.trees)
                        if (std::fabs(p.x - (tree.min.x + tree.max.x) * 0.5f) < 90.0f &&
                            std::fabs(p.z - (tree.min.z + tree.max.z) * 0.5f) < 90.0f)
                            return true;
                    return false;
                };
                while (near < open.size() && !nearATree(open[near]))
                    ++near;
                int lifted = 0;
                for (size_t i = 0; i < path.size(); ++i)
                {
                    lifted += path[i].y > open[i].y + 0.01f ? 1 : 0;
                    if (i < near)
                    {
                        EXPECT_NEAR((path[i] - open[i]).Length(), 0.0f, 1e-3f) << "frame " << i;
                    }
                }
                EXPECT_GT(lifted, 0);
            }
        }
    gTestTrees.clear();
    GolfLogic_SetFlyoverTrees(nullptr);
    hole = saved;
    gGolfCamera = nullptr;
    cameraEntity->Delete();
}

// The online report sends the club block's centredness as the block holds it.
TEST_F(GolfLogicTest, StrokeReportSendsTheCentrednessAsTheClubBlockHoldsIt)
{
    struct Online : IGolfOnline
    {
        bool IsLoggedIn() const override { return true; }
        bool Request(const char*, const char* body, Zek::CStr& response, const char*, int) override
        {
            bodies.push_back(body ? body : "");
            response = "{\"success\":true,\"data\":{\"id\":3}}";
            return true;
        }
        std::vector<std::string> bodies;
    } online;
    GolfOnline_Set(&online);
    CShotData shot;
    shot.valid = 1;
    shot.club.faceOffset = 12.5f;
    mHud.ShowShotData(shot);
    mLogic.RecordShotSnapshot(false);
    mLogic.ReportStroke(true);
    GolfOnline_Set(nullptr);
    ASSERT_EQ(online.bodies.size(), 1u);
    cJSON* body = cJSON_Parse(online.bodies[0].c_str());
    ASSERT_NE(body, nullptr) << online.bodies[0];
    const cJSON* stroke = cJSON_GetObjectItem(cJSON_GetObjectItem(body, "data"), "stroke_data");
    ASSERT_NE(stroke, nullptr);
    EXPECT_DOUBLE_EQ(cJSON_GetObjectItem(stroke, "club_centeredness_mm")->valuedouble, 12.5);
    cJSON_Delete(body);
}
}  // namespace
