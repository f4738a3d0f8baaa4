/*
 * Checks how a set-up text becomes the state of a round, and how that state is emptied again. Load
 * parses the XML, appends a player with a ball for each entry it accepts, and fills in the game
 * type, the course name and the master drag, which the tests read back from globals. That state
 * outlives a single test, so the fixture installs its own settings before each one and clears the
 * roster after it. Because Load appends, the loops that load players also call Clear at the end of
 * each pass.
 */
#include "game/golf/play/PlayerRoster.h"

#include <gtest/gtest.h>

#include "game/golf/course/CourseSettings.h"
#include "game/golf/course/GolfContent.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Mutate.h"

#include <string>

namespace
{
// Stands in for the game's settings with plain fields, so a test can change the altitude between
// two loads.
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
        // The roster goes first, so its balls are freed before the materials they loaded are.
        gPlayerRoster.Clear();
        // The balls loaded the golf materials; the game's shutdown unloads them.
        Golf_UnloadContent();
        // mSettings dies with the fixture, so the global pointer to it must be dropped here or it
        // would dangle into the next test.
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
    // Tee names match by exact case: Bob's "Red" is not "red" and ends up on yellow, while Di's
    // "red" gives the red tee.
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
    // Bob has no clubdist attribute, which reads as -1, meaning no table of his own.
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
    // A master_drag other than -1 is taken as it stands, even -2. With -1 or no attribute the
    // altitude decides: 0 gives 1.0, 2 gives 0.90, 4 gives 0.80. Without an info element the
    // altitude is ignored, so altitude 3 still gives 1.0.
    const Case cases[] = {
        {R"(<info master_drag="0.9"/>)", 4, 0.9f}, {R"(<info/>)", 2, 0.90f},
        {R"(<info master_drag="-1"/>)", 0, 1.0f},  {R"(<info master_drag="-1"/>)", 4, 0.80f},
        {R"(<info master_drag="-2"/>)", 1, -2.0f}, {"", 3, 1.0f},
    };
    for (const Case& c : cases)
    {
        mSettings.altitude = c.altitude;
        // A value no case expects, so a load that left the drag untouched would fail the check.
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
    // Added by hand, since otherwise the snapshot list could be empty already and the count after
    // Clear would prove nothing.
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
    for (const char* setup : {"<s><info/></s>", "not xml at all", "", "<s><players/></s>"})
    {
        // Load reports success even for text that is not XML; the outcome is an empty roster with
        // no current player and the game type "stroke".
        EXPECT_TRUE(gPlayerRoster.Load(setup));
        EXPECT_EQ(gPlayerRoster.GetPlayerCount(), 0);
        EXPECT_EQ(GetCurrentPlayer(), nullptr);
        EXPECT_STREQ(gPlayerRoster.mGameType.GetBuffer(), "stroke");
    }
}

TEST_F(PlayerRosterTest, PlayersPastTheFourBagsGetTheStandardBag)
{
    ClubTable_Build(gClubBags);
    // Makes the fourth bag differ from a full one, so the count check below shows that players
    // five and six get a standard bag and not the last player's.
    gClubBags[3].count = 1;  // as the lobby may have filled it
    gPlayerRoster.Load(R"(<s><players><p/><p/><p/><p/><p/><p/></players></s>)");
    EXPECT_EQ(&PlayerRoster_GetBag(gPlayerRoster.GetPlayer(3)), &gClubBags[3]);
    const ClubBag& fifth = PlayerRoster_GetBag(gPlayerRoster.GetPlayer(4));
    EXPECT_EQ(&fifth, &PlayerRoster_GetBag(gPlayerRoster.GetPlayer(5)));
    ASSERT_EQ(fifth.count, kClubBagSize);
    EXPECT_EQ(fifth.clubs[0]->id, 0);
    EXPECT_EQ(fifth.clubs[13]->id, kClubPutter);
}

// A set-up names as many players as its writer liked; the game reads the first 64 and says once how many
// were left out. A second load appends only up to the limit.
TEST_F(PlayerRosterTest, SetupsPastTheLimitGiveSixtyFourPlayersAndOneLine)
{
    const struct
    {
        // The last case loads 60 players first and then lists 10: 4 fit under the limit of 64 and
        // 6 are left out.
        int listed, before, players;
    } cases[] = {{8, 0, 8}, {64, 0, 64}, {65, 0, 64}, {5000, 0, 64}, {10, 60, 64}};
    for (const auto& c : cases)
    {
        LogCapture log;
        log.Start();
        auto setup = [](int n)
        {
            std::string text = "<setup><players>";
            for (int i = 0; i < n; ++i)
                text += "<p name=\"P" + std::to_string(i) + "\" tee=\"white\"/>";
            return text + "</players><info type=\"stroke\" course=\"zel_demo\"/></setup>";
        };
        if (c.before > 0)
            gPlayerRoster.Load(setup(c.before).c_str());
        gPlayerRoster.Load(setup(c.listed).c_str());
        EXPECT_EQ(gPlayerRoster.GetPlayerCount(), c.players) << c.listed;
        EXPECT_EQ(gPlayerRoster.mTeeOrder.Count(), c.players) << c.listed;
        for (int i = 0; i < gPlayerRoster.GetPlayerCount(); ++i)
            ASSERT_NE(gPlayerRoster.GetPlayer(i).ball, nullptr);
        // Players already present are taken off first, since only the second load's share counts:
        // 10 - (64 - 60) = 6, and 65 - (64 - 0) = 1.
        const int leftOut = c.listed - (c.players - c.before);
        const std::string line = "The game set-up names " + std::to_string(c.listed) +
                                 " players: " + std::to_string(c.players - c.before) + " play, " +
                                 std::to_string(leftOut) + " are left out";
        EXPECT_EQ(log.Has(line), leftOut > 0) << log.Text();
        const std::string all = log.Text();
        // The first and last match coincide when the words occur once, and also when they are
        // missing, as both searches then return npos.
        EXPECT_EQ(all.find("left out"), all.rfind("left out")) << "one line";
        gPlayerRoster.Clear();
    }
}

TEST_F(PlayerRosterTest, MutatedSetupsLoadWithoutHarm)
{
    const std::string seed = R"(<setup><players><p name="A" tee="red" uuid="x" hand="left" clubdist="1"/>
        <p name="B"/></players><info type="scramble" course="c" master_drag="0.95"/></setup>)";
    // Among the fragments are numbers at the edge of their types: 2147483647 is the largest 32-bit
    // int, and 1e39 is beyond the range of a float.
    zeltest::Mutator mutator(126, {"<", ">", "/>", "\"", "players", "info", "tee=", "-1", "<p name=\"C\"/>",
                                   "master_drag=\"nan\"", "clubdist=\"2147483647\"", "1e39"});
    for (int i = 0; i < zeltest::FuzzCount(400); ++i)
    {
        gPlayerRoster.Load(mutator.Mutate(seed).c_str());
        // A mutated text has no predictable players, so the limit is the one result that can be
        // checked; the Clear after it also exercises freeing whatever was loaded.
        EXPECT_LE(gPlayerRoster.GetPlayerCount(), kMaxGamePlayers);
        gPlayerRoster.Clear();
    }
}

// A club distance table the club table does not have is named in the log and the settings' table is used.
TEST_F(PlayerRosterTest, UnknownClubDistanceTableFallsBackToTheSettings)
{
    const struct
    {
        const char* clubdist;
        int table;
        // Tables 0 to 4 are accepted. Both 5 and -2 become -1 with a log line, while a written -1
        // is a valid way to ask for the settings' table and logs nothing.
        bool logged;
    } cases[] = {{"-1", -1, false}, {"0", 0, false}, {"4", 4, false}, {"5", -1, true}, {"-2", -1, true}};
    for (const auto& c : cases)
    {
        LogCapture log;
        log.Start();
        const std::string setup = std::string("<setup><players><p name=\"Ann\" clubdist=\"") + c.clubdist +
                                  "\"/></players></setup>";
        gPlayerRoster.Load(setup.c_str());
        ASSERT_EQ(gPlayerRoster.GetPlayerCount(), 1);
        EXPECT_EQ(gPlayerRoster.GetPlayer(0).clubDistTable, c.table) << c.clubdist;
        EXPECT_EQ(log.Has("Player \"Ann\": no club distance table"), c.logged) << log.Text();
        gPlayerRoster.Clear();
    }
}
