/*
 * Tests how the global gPlayerRoster turns a setup XML string into players, a game type, a course
 * name and a drag factor, and how Clear undoes a load. The fixture installs its own golf settings
 * before each test and takes them out afterwards. Because roster, course, drag and club bags are
 * globals shared by the tests, teardown clears the roster, and tests that load repeatedly with
 * players clear it between loads.
 */
#include "game/golf/PlayerRoster.h"

#include <gtest/gtest.h>

#include "game/golf/CourseSettings.h"
#include "game/golf/GolfContent.h"
#include "tests/support/Mutate.h"

namespace
{
// The values are plain fields so that a test can change them between loads, as the drag test does
// with altitude.
struct RosterSettings : IGolfSettings
{
    int altitude = 1;
    int hardware = 2;
    int Altitude() const override { return altitude; }
    int Hardware() const override { return hardware; }
};

class PlayerRosterTest : public ::testing::Test
{
protected:
    void SetUp() override { GolfSettings_Set(&mSettings); }
    void TearDown() override
    {
        // The balls go first, while the materials they loaded still exist.
        gPlayerRoster.Clear();
        // The balls loaded the golf materials; the game's shutdown unloads them.
        Golf_UnloadContent();
        // The installed pointer refers to a member of this fixture, so it must be withdrawn before
        // the fixture is destroyed.
        GolfSettings_Set(nullptr);
    }
    RosterSettings mSettings;
};
}  // namespace

TEST_F(PlayerRosterTest, PlayersComeFromTheSetup)
{
    const char* setup = R"(<setup><players>
        <p name="Ann" tee="black" uuid="u-1" gameid="g1" hand="left" clubdist="2" BallType="3"/>
        <p name="Bob" tee="Red"/>
        <p name="Cy" tee="white"/>
        <p name="Di" tee="red" hand="Left"/>
      </players><info type="match" course="dunes"/></setup>)";
    ASSERT_TRUE(gPlayerRoster.Load(setup));
    ASSERT_EQ(gPlayerRoster.GetPlayerCount(), 4);
    // Tee names match by exact case: Bob's "Red" is not recognised and falls back to TEE_YELLOW,
    // while Di's "red" gives TEE_RED.
    const int tees[] = {TEE_BLACK, TEE_YELLOW, TEE_WHITE, TEE_RED};
    for (int i = 0; i < 4; ++i)
    {
        const CGolfPlayer& p = gPlayerRoster.GetPlayer(i);
        EXPECT_EQ(p.tee, tees[i]) << i;
        EXPECT_EQ(p.index, i);
        EXPECT_NE(p.ball, nullptr);
        EXPECT_EQ(p.onlineStrokeId, -1);
        EXPECT_EQ(gPlayerRoster.mTeeOrder[i], i);
    }
    const CGolfPlayer& ann = gPlayerRoster.GetPlayer(0);
    EXPECT_STREQ(ann.uuid.GetBuffer(), "u-1");
    EXPECT_STREQ(ann.gameId.GetBuffer(), "g1");
    EXPECT_TRUE(ann.leftHanded);
    EXPECT_FALSE(gPlayerRoster.GetPlayer(3).leftHanded);  // the hand test is exact
    EXPECT_EQ(ann.clubDistTable, 2);
    EXPECT_EQ(ann.ballType, 3);
    EXPECT_EQ(gPlayerRoster.GetPlayer(1).clubDistTable, -1);
    EXPECT_EQ(GetCurrentPlayer(), &gPlayerRoster.GetPlayer(0));
    EXPECT_STREQ(gPlayerRoster.mGameType.GetBuffer(), "match");
    EXPECT_STREQ(gCourse.mCourseName.GetBuffer(), "dunes");
    EXPECT_EQ(gPlayerRoster.mScramble.ball, nullptr);
}

TEST_F(PlayerRosterTest, DragFactorFromSetupOrAltitude)
{
    struct Case
    {
        const char* info;
        int altitude;
        float drag;
    };
    // A master_drag other than -1 wins over altitude, even -2. With -1 or no attribute the
    // altitude decides: 0 gives 1.0, 2 gives 0.90, 4 gives 0.80. Without an info element the drag
    // is 1.0, although altitude is 3.
    const Case cases[] = {
        {R"(<info master_drag="0.9"/>)", 4, 0.9f}, {R"(<info/>)", 2, 0.90f},
        {R"(<info master_drag="-1"/>)", 0, 1.0f},  {R"(<info master_drag="-1"/>)", 4, 0.80f},
        {R"(<info master_drag="-2"/>)", 1, -2.0f}, {"", 3, 1.0f},
    };
    for (const Case& c : cases)
    {
        mSettings.altitude = c.altitude;
        // An absurd start value exposes a load that leaves the drag untouched.
        gMasterDrag = 123.0f;
        gPlayerRoster.Load((std::string("<s><players><p/></players>") + c.info + "</s>").c_str());
        EXPECT_FLOAT_EQ(gMasterDrag, c.drag) << c.info;
        gPlayerRoster.Clear();
    }
}

TEST_F(PlayerRosterTest, ScrambleGetsItsOwnBallAndClearFreesEveryBall)
{
    gPlayerRoster.Load(R"(<s><players><p/><p/></players><info type="scramble"/></s>)");
    EXPECT_NE(gPlayerRoster.mScramble.ball, nullptr);
    // Without an entry here, the zero count after Clear would prove nothing.
    gPlayerRoster.mSnapshots.Add(ShotSnapshot());
    gPlayerRoster.Clear();
    EXPECT_EQ(gPlayerRoster.GetPlayerCount(), 0);
    EXPECT_EQ(gPlayerRoster.mScramble.ball, nullptr);
    EXPECT_EQ(gPlayerRoster.mSnapshots.Count(), 0);
    EXPECT_EQ(gPlayerRoster.mTeeOrder.Count(), 0);
    EXPECT_EQ(GetCurrentPlayer(), nullptr);
    gPlayerRoster.Clear();  // twice frees nothing twice (ASan would tell)
}

TEST_F(PlayerRosterTest, SetupWithoutPlayersGivesNone)
{
    // Even text that is not XML counts as a successful load, with no players and the type
    // "stroke".
    for (const char* setup : {"<s><info/></s>", "not xml at all", "", "<s><players/></s>"})
    {
        EXPECT_TRUE(gPlayerRoster.Load(setup));
        EXPECT_EQ(gPlayerRoster.GetPlayerCount(), 0);
        EXPECT_EQ(GetCurrentPlayer(), nullptr);
        EXPECT_STREQ(gPlayerRoster.mGameType.GetBuffer(), "stroke");
    }
}

TEST_F(PlayerRosterTest, PlayersPastTheFourBagsGetTheStandardBag)
{
    ClubTable_Build(gClubBags);
    // The odd count also tells the bags apart: if players 4 and 5 were given this last bag, the
    // kClubBagSize check below would fail.
    gClubBags[3].count = 1;  // as the lobby may have filled it
    gPlayerRoster.Load(R"(<s><players><p/><p/><p/><p/><p/><p/></players></s>)");
    EXPECT_EQ(&PlayerRoster_GetBag(gPlayerRoster.GetPlayer(3)), &gClubBags[3]);
    const ClubBag& fifth = PlayerRoster_GetBag(gPlayerRoster.GetPlayer(4));
    EXPECT_EQ(&fifth, &PlayerRoster_GetBag(gPlayerRoster.GetPlayer(5)));
    ASSERT_EQ(fifth.count, kClubBagSize);
    EXPECT_EQ(fifth.clubs[0]->id, 0);
    EXPECT_EQ(fifth.clubs[13]->id, kClubPutter);
}

TEST_F(PlayerRosterTest, MutatedSetupsLoadWithoutHarm)
{
    // The scramble type takes the mutated loads through the extra team ball as well.
    const std::string seed = R"(<setup><players><p name="A" tee="red" uuid="x" hand="left" clubdist="1"/>
        <p name="B"/></players><info type="scramble" course="c" master_drag="0.95"/></setup>)";
    zeltest::Mutator mutator(126, {"<", ">", "/>", "\"", "players", "info", "tee=", "-1"});
    // Nothing is asserted about the results; the test passes if no load or clear crashes.
    for (int i = 0; i < zeltest::FuzzCount(400); ++i)
    {
        gPlayerRoster.Load(mutator.Mutate(seed).c_str());
        gPlayerRoster.Clear();
    }
}
