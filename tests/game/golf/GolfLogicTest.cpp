/*
 * Runs the golf logic through a game mode whose own step is empty and reads the outcome from a
 * recording data provider, a recording HUD and the player roster. A shot test appends records to
 * the provider, calls TakeShot to consume them, then checks the strokes, the last shot id and the
 * recorded calls. The logic finds its partners through globals, so they must be installed before a
 * test and cleared after it. The other tests step the club choice, the swing meter and the queue
 * of web commands by hand.
 */
#include "game/golf/GolfLogic.h"

#include "game/golf/CourseData.h"
#include "game/golf/PlayerBall.h"

#include "engine/scene/Entity.h"
#include "engine/scene/ParticleFX.h"

#include "tests/game/golf/GolfLogicTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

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
        // Built anew for each test, because one of them shortens the fourth bag.
        ClubTable_Build(gClubBags);
        gDataProvider = &mProvider;
        GolfHud_Set(&mHud);
        gPlayerRoster.Load("<s><players><p name=\"A\"/><p name=\"B\"/></players></s>");
        // The ball belongs to the roster's player, so the roster has to be loaded first.
        mLogic.mBall = gPlayerRoster.GetCurrentPlayer()->ball;
        mLogic.mClub = 4;
        gGolfLogicSettings = GolfLogicSettings();
    }
    void TearDown() override
    {
        // The globals point at members of this fixture and must let go of them before it is
        // destroyed.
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
    // The id is still -1, the value it has before a shot is accepted.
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

TEST_F(GolfLogicTest, ClubDataOnlyBeforeAnyLaunchTouchesNoRecord)
{
    CShotData* club = MakeShot(0, 0, 0, 9);
    club->clubDataOnly = 1;
    club->launch.clubSpeed = 40.0f;
    mProvider.AppendShot(club);
    // The record is taken from the queue but dropped, as there is no launched shot yet that its
    // club data could complete.
    mLogic.TakeShot(true, false);
    EXPECT_EQ(gPlayerRoster.GetCurrentPlayer()->strokes, 0);
    EXPECT_EQ(mLogic.mLastShotId, -1);
    EXPECT_EQ(mHud.Count("ShowShotData"), 0);

    mProvider.AppendShot(MakeShot(60, 14, 0, 10));
    CShotData* late = MakeShot(0, 0, 0, 11);
    late->clubDataOnly = 1;
    late->launch.clubSpeed = 41.5f;
    mProvider.AppendShot(late);
    // Each call consumes one record: the first launches shot 10, the second takes the late club
    // data.
    mLogic.TakeShot(true, false);
    mLogic.TakeShot(true, false);
    EXPECT_EQ(gPlayerRoster.GetCurrentPlayer()->strokes, 1);
    EXPECT_EQ(mLogic.mLastShotId, 10);
    ASSERT_NE(mLogic.mBall->GetShot(), nullptr);
    // The late club speed is merged into the shot already on the ball, so neither the stroke count
    // nor the last id moves.
    EXPECT_FLOAT_EQ(mLogic.mBall->GetShot()->launch.clubSpeed, 41.5f);
}

TEST_F(GolfLogicTest, ABallPlayedFromABunkerThrowsUpSandAtItsLie)
{
    // The course's effect: a burst on the first child of the "SandFX" entity.
    Entity* root = new Entity("SandFX");
    Entity* child = new Entity("SandBurst");
    root->InsertChild(child, false);
    ParticleFX* sand = new ParticleFX();
    // A single burst of 12 particles within 0.1 seconds. The update of 0.2 seconds below runs past
    // its end, so a burst that was started has emitted by the time of the check.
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
    // The plain lie comes first; after the bunker shot, particles still alive could pass for newly
    // thrown ones.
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
            // The effect is placed by moving the parent entity, not the child that carries the
            // particles.
            const Zek::Vector3 at = root->GetWorldPosition();
            EXPECT_NEAR(at.x, lie.x, 1e-3f);
            EXPECT_NEAR(at.y, lie.y, 1e-3f);
            EXPECT_NEAR(at.z, lie.z, 1e-3f);
        }
    }
    // The global points at a component inside this tree, so it is cleared before the tree is
    // deleted.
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
        // Calls from the previous case are dropped, so the count is 1 and the first recorded call
        // is this case's own.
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
    // Stepping back from the first club must land on the last one, which is the putter, and
    // stepping on from there returns to the first.
    mLogic.mClub = bag.clubs[0]->id;
    mLogic.CycleClub(-1, true);
    EXPECT_EQ(mLogic.GetClub(), bag.clubs[bag.count - 1]->id);
    EXPECT_EQ(mLogic.GetClub(), kClubPutter);
    mLogic.CycleClub(+1, false);
    EXPECT_EQ(mLogic.GetClub(), bag.clubs[0]->id);
    // The number in the command is a position in the bag, while the provider is told the id of the
    // club found there.
    mLogic.OnRemoteCommand("CLUB_SELECT", "2");
    EXPECT_EQ(mLogic.GetClub(), bag.clubs[2]->id);
    EXPECT_EQ(mProvider.params.back(), "club=" + std::to_string(bag.clubs[2]->id));
}

TEST_F(GolfLogicTest, PlayersPastTheFourBagsUseTheLastBag)
{
    gPlayerRoster.Load("<s><players><p/><p/><p/><p/><p/><p/></players></s>");
    gPlayerRoster.SetCurrentPlayer(&gPlayerRoster.mPlayers[5]);
    // The sixth player has index 5, past the last of the four bags. With this bag cut to two
    // clubs, a step from its second club wraps to its first, which shows that this bag and its
    // count were used.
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
    // The step limit makes a meter that is stuck in a state fail the test instead of hanging it.
    for (int i = 0; i < 400 && mLogic.GetMeterState() == 1; ++i)
        mLogic.UpdateSwingMeter(0.01f, true);
    EXPECT_EQ(mLogic.GetMeterState(), 2);
    // The two limits differ: the meter's value may swing up to 1.25, but the power taken from it
    // stops at 1.1.
    EXPECT_FLOAT_EQ(mLogic.GetMeterValue(), 1.25f);
    EXPECT_NEAR(mLogic.GetMeterPower(), 1.1f, 1e-6f);
    for (int i = 0; i < 400 && mLogic.GetMeterState() == 2; ++i)
        mLogic.UpdateSwingMeter(0.01f, false);
    // The loop stops as soon as state 2 is left, so one more step is made before the strike is
    // checked.
    mLogic.UpdateSwingMeter(0.01f, false);
    EXPECT_EQ(mLogic.GetMeterState(), 4);
    ASSERT_EQ(mProvider.testShots.size(), 1u);
    EXPECT_LE(mProvider.testShots[0], gClubTable[4].ballSpeed * 1.1f / 1.67f + 1e-3f);
    EXPECT_GT(mProvider.testShots[0], 0.0f);
    ASSERT_EQ(mProvider.launchAngles.size(), 1u);
    EXPECT_FLOAT_EQ(mProvider.launchAngles[0], gClubTable[4].launch);
}

TEST_F(GolfLogicTest, WebThreadCommandsReachTheMainThreadThroughTheQueue)
{
    // The second thread posts commands and asks about the mulligan while this thread runs its
    // frames, so both sides use the logic at the same time.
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
    // Commands posted after the last of the 200 frames are still queued once the thread has ended,
    // so one more Update has to carry them out.
    web.join();
    mLogic.Update(0.01f);
    EXPECT_TRUE(mLogic.mMinimapOn);
    EXPECT_TRUE(mLogic.IsInputBlocked());
    mLogic.OnWebCommand(WEBCMD_UNBLOCK_INPUT);
    EXPECT_TRUE(mLogic.IsInputBlocked());  // not before the main thread's next frame
    mLogic.Update(0.01f);
    EXPECT_FALSE(mLogic.IsInputBlocked());
}

TEST_F(GolfLogicTest, MulliganPossibleOnlyAfterAReportedStroke)
{
    EXPECT_FALSE(mLogic.CanMakeMulligan());
    gPlayerRoster.GetCurrentPlayer()->strokes = 1;
    gPlayerRoster.GetCurrentPlayer()->onlineStrokeId = 12;
    // The stroke count and the reported id are not enough by themselves; the snapshot is recorded
    // too before a mulligan is expected.
    mLogic.RecordShotSnapshot(false);
    mLogic.Update(0.01f);
    EXPECT_TRUE(mLogic.CanMakeMulligan());
    mLogic.mTopView = true;
    // The answer is read after a frame has run, here with the top view on, which rules the
    // mulligan out.
    mLogic.Update(0.01f);
    EXPECT_FALSE(mLogic.CanMakeMulligan());
}
}  // namespace
