/*
 * Runs the golf rule objects frame by frame without a real course, ball or screen. The rules reach
 * the game through three installed globals, which here are a settable turn host and two recorders,
 * so a test sets strokes and ball positions, calls the rules, then reads back the step, message or
 * question they produced. Players live in the global roster and holes in the global course, both
 * of which outlast a test. Players must therefore be loaded before a test touches them, and
 * teardown must put the globals back.
 */
#include "game/golf/play/GameMode.h"

#include <gtest/gtest.h>

#include "game/golf/course/GolfContent.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/WebGui.h"

namespace
{
// Balls at positions the test sets, all idle unless told otherwise.
struct TurnHost : IGolfTurnHost
{
    // Counted from 1, while the course and stroke arrays count from 0: on hole 3 the finished
    // holes are at indices 0 and 1.
    int hole = 1;
    Zek::Vector3 positions[4];
    int states[4] = {};
    int step = -1;
    int placed = 0;
    int GetCurrentHole() const override { return hole; }
    int GetBallState(const CGolfPlayer& p) const override { return states[p.index]; }
    void GetBallPositionAndAim(const CGolfPlayer& p, Zek::Vector3& position, Zek::Vector3& aim, bool) const override
    {
        position = positions[p.index];
        aim = Zek::Vector3(1.0f, 0.0f, 0.0f);
    }
    void PlaceBall() override { ++placed; }
    void SetGameStep(int s) override { step = s; }
    void SelectClubForDistance(float, int c) override { column = c; }
    // Starts at a value no case expects, because -1 is a real answer here: the player has no
    // distance table of their own.
    int column = -99;
};

class GameModeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The globals keep pointers to members of this fixture, so they hold just until TearDown
        // resets them.
        GolfTurnHost_Set(&mHost);
        GolfHud_Set(&mHud);
        WebGui_Set(&mWeb);
        for (CourseHole& h : gCourse.mHoles)
        {
            h = CourseHole();
            h.par = 4;
            h.Played = 1;
            h.tees[TEE_YELLOW] = Zek::Vector3(0.0f, 0.0f, 0.0f);
            h.tees[TEE_RED] = Zek::Vector3(1.0f, 0.0f, 0.0f);
            // The pin lies 100 along z from the yellow tee, so a ball at z = 10 is 90 away from
            // it.
            h.pin = Zek::Vector3(0.0f, 0.0f, 100.0f);
        }
    }
    void TearDown() override
    {
        // The roster is emptied first, while the host and the recorders are still installed and
        // the materials its balls use are still loaded.
        gPlayerRoster.Clear();
        // The balls loaded the golf materials; the game's shutdown unloads them.
        Golf_UnloadContent();
        GolfTurnHost_Set(nullptr);
        GolfHud_Set(nullptr);
        WebGui_Set(nullptr);
        for (CourseHole& h : gCourse.mHoles)
            h = CourseHole();
    }
    // Builds the roster through its own XML loader. n may be at most 4, the number of names here
    // and of slots in the host; extra goes in after the player list.
    void Players(int n, const char* extra = "")
    {
        std::string setup = "<s><players>";
        const char* names[] = {"Ann", "Bob", "Cy", "Di"};
        for (int i = 0; i < n; ++i)
            setup += std::string("<p name=\"") + names[i] + "\" uuid=\"id-" + names[i] + "\"/>";
        setup += std::string("</players>") + extra + "</s>";
        gPlayerRoster.Load(setup.c_str());
    }

    // A match of two that the end of hole 16 decides, hole 17 not played: Bob won the first 15 holes, Ann the 16th.
    void DecideTheMatchOnHole16(CGolfGameModeMatch& rules)
    {
        // Hole 18 is current, so indices 0 to 16 lie behind it. With index 16 out of the round,
        // index 15 is the last hole finished.
        mHost.hole = 18;
        gCourse.mHoles[16].Played = 0;
        gPlayerRoster.GetPlayer(0).holeStrokes[15] = 3;
        gPlayerRoster.GetPlayer(1).holeStrokes[15] = 5;
        for (int j = 0; j < 15; ++j)
        {
            gPlayerRoster.GetPlayer(0).holeStrokes[j] = 2;
            gPlayerRoster.GetPlayer(1).holeStrokes[j] = 1;
        }
        // Strokes must become hole results before the hole is ended, since the match is counted
        // from results. Bob has 15 holes and Ann 1, so he is 14 up with one hole left, and the
        // hole and the match have different winners.
        rules.UpdateHoleScores();
        rules.EndHole();
    }

    TurnHost mHost;
    CGolfHudRecorder mHud;
    CWebGuiRecorder mWeb;
};
}  // namespace

TEST_F(GameModeTest, TeeOrderThenFarthestFromThePin)
{
    Players(3);
    // Nobody has a stroke yet, so this order decides: player 2 tees off and player 0 is announced
    // as next.
    gPlayerRoster.mTeeOrder[0] = 2;
    gPlayerRoster.mTeeOrder[1] = 0;
    gPlayerRoster.mTeeOrder[2] = 1;
    CGolfGameMode rules;
    ASSERT_TRUE(rules.SelectNextPlayer());
    EXPECT_EQ(GetCurrentPlayer()->index, 2);
    ASSERT_NE(gPlayerRoster.mNext, nullptr);
    EXPECT_EQ(gPlayerRoster.mNext->index, 0);

    // Everyone has played: farthest first, ties to the earlier player, dropped players never.
    for (int k = 0; k < 3; ++k)
        gPlayerRoster.GetPlayer(k).strokes = 1;
    // Players 0 and 1 are both 90 from the pin and player 2 is 40 away, so the tie at the front is
    // between 0 and 1.
    mHost.positions[0] = Zek::Vector3(0.0f, 0.0f, 10.0f);
    mHost.positions[1] = Zek::Vector3(0.0f, 0.0f, 10.0f);
    mHost.positions[2] = Zek::Vector3(0.0f, 0.0f, 60.0f);
    ASSERT_TRUE(rules.SelectNextPlayer());
    EXPECT_EQ(GetCurrentPlayer()->index, 0);
    EXPECT_EQ(gPlayerRoster.mNext->index, 1);
    gPlayerRoster.GetPlayer(0).dropped = 1;
    ASSERT_TRUE(rules.SelectNextPlayer());
    EXPECT_EQ(GetCurrentPlayer()->index, 1);
    EXPECT_TRUE(gPlayerRoster.GetPlayer(0).holeDone);

    // A ball in flight stops the choice.
    mHost.states[2] = 1;
    EXPECT_FALSE(rules.SelectNextPlayer());
}

TEST_F(GameModeTest, UuidReachesThePageAsOneString)
{
    gPlayerRoster.Load(R"(<s><players><p name="A" uuid="x');alert(1);('"/></players></s>)");
    CGolfGameMode rules;
    ASSERT_TRUE(rules.SelectNextPlayer());
    ASSERT_EQ(mWeb.mJsCalls.Count(), 1);
    EXPECT_STREQ(mWeb.mJsCalls[0].GetBuffer(), "window.showPlayerInHUD(\"x\\u0027);alert(1);(\\u0027\")");
    EXPECT_EQ(mHud.Count("UpdateCurrentScore"), 1);
}

TEST_F(GameModeTest, RuleObjectByGameType)
{
    struct Case
    {
        const char* type;
        int kind;
    };
    for (const Case& c : {Case{"stroke", GAMEKIND_STROKE}, Case{"match", GAMEKIND_MATCH},
                          Case{"scramble", GAMEKIND_SCRAMBLE}, Case{"other", GAMEKIND_STROKE}})
    {
        // The caller owns the returned object. An unknown type such as "other" gives stroke play,
        // not null.
        CGolfGameMode* rules = GolfGameMode_Create(c.type);
        EXPECT_EQ(rules->mKind, c.kind) << c.type;
        delete rules;
    }
}

TEST_F(GameModeTest, StrokePlayScoresAgainstPar)
{
    Players(2);
    mHost.hole = 3;
    gPlayerRoster.GetPlayer(0).holeStrokes[0] = 5;
    gPlayerRoster.GetPlayer(0).holeStrokes[1] = 3;
    // If this hole were scored now it would read 5 over par, so a result of 0 shows it was left
    // out.
    gPlayerRoster.GetPlayer(0).holeStrokes[2] = 9;
    CGolfGameMode rules;
    rules.UpdateHoleScores();
    EXPECT_EQ(gPlayerRoster.GetPlayer(0).holeResults[0], 1);
    EXPECT_EQ(gPlayerRoster.GetPlayer(0).holeResults[1], -1);
    EXPECT_EQ(gPlayerRoster.GetPlayer(0).holeResults[2], 0);  // the current hole is not scored yet
}

TEST_F(GameModeTest, MatchMessagesWhileOnePlayerHasFinished)
{
    Players(2);
    CGolfGameModeMatch rules;
    rules.StartHole();
    EXPECT_EQ(mHost.step, COURSESTEP_RULES);
    struct Case
    {
        int taken;
        const char* message;
    };
    // Ann is in with 4. After 2 strokes Bob's next makes 3 and wins; after 1 he has two strokes to
    // get there; after 3 his next makes 4 and halves.
    const Case cases[] = {{2, "To win hole"}, {1, "2 strokes to win hole"}, {3, "To halve hole"}};
    gPlayerRoster.GetPlayer(0).strokes = 4;
    gPlayerRoster.GetPlayer(0).holeDone = 1;
    for (const Case& c : cases)
    {
        gPlayerRoster.GetPlayer(1).strokes = c.taken;
        mHost.step = -1;
        // A spent timer makes the next Update put up a new message. The step moves on to the shot
        // only once that message has had its time.
        rules.mTimer = 0.0f;
        rules.Update(0.1f);
        EXPECT_STREQ(mHud.mMessage[HUDMSG_TEXT].GetBuffer(), c.message);
        EXPECT_EQ(mHost.step, -1);
        rules.Update(3.0f);
        EXPECT_EQ(mHost.step, COURSESTEP_TAKE_SHOT);
        EXPECT_FALSE(rules.CheckHoleDecided());
        EXPECT_FALSE(gPlayerRoster.GetPlayer(1).holeDone);
    }
    // Level with Ann's 4 but not in, Bob can finish with 5 at best, so the hole is lost. The check
    // itself closes it for him and replaces his stroke count.
    gPlayerRoster.GetPlayer(1).strokes = 4;
    EXPECT_TRUE(rules.CheckHoleDecided());
    EXPECT_EQ(gPlayerRoster.GetPlayer(1).strokes, 98);
    EXPECT_TRUE(gPlayerRoster.GetPlayer(1).holeDone);
}

TEST_F(GameModeTest, MatchDecidedWhenTheLeadExceedsTheHolesLeft)
{
    Players(2);
    CGolfGameModeMatch rules;
    struct Case
    {
        int hole;  // current hole; holes before it give the lead
        int lead;
        // An index from 0, unlike hole: 17 here is hole 18. Taking it out leaves one hole, so a
        // lead of 2 is enough.
        int unplayed;  // a hole from the current one on that is not part of the round
        bool decided;
        bool allSquare;
        const char* winner;
    };
    const Case cases[] = {
        {16, 3, -1, false, false, ""},                                      // 3 up with 3 left
        {17, 3, -1, true, false, "Ann"},                                    // 3 up with 2 left
        {17, -3, -1, true, false, "Bob"}, {17, 2, 17, true, false, "Ann"},  // an unplayed hole does not count as left
        {19, 0, -1, true, true, ""},                                        // level with no holes left
    };
    for (const Case& c : cases)
    {
        for (CourseHole& h : gCourse.mHoles)
            h.Played = 1;
        if (c.unplayed >= 0)
            gCourse.mHoles[c.unplayed].Played = 0;
        for (int j = 0; j < kCourseHoles; ++j)
            gPlayerRoster.GetPlayer(0).holeResults[j] = 0;
        // The lead is written as won (1) or lost (-1) holes of the first player alone; a negative
        // sum makes the second player the winner.
        for (int j = 0; j < std::abs(c.lead); ++j)
            gPlayerRoster.GetPlayer(0).holeResults[j] = c.lead > 0 ? 1 : -1;
        mHost.hole = c.hole;
        Zek::CStr winner;
        bool allSquare = false;
        EXPECT_EQ(rules.IsMatchDecided(winner, allSquare), c.decided) << c.hole << " " << c.lead;
        EXPECT_EQ(allSquare, c.allSquare);
        if (c.decided && !c.allSquare)
        {
            EXPECT_STREQ(winner.GetBuffer(), c.winner);
        }
    }
}

TEST_F(GameModeTest, MatchHoleEndsWithWinnerAndMatchOver)
{
    Players(2);
    CGolfGameModeMatch rules;
    DecideTheMatchOnHole16(rules);  // hole 17 is not played: hole 16 is the last one
    EXPECT_STREQ(mHud.mMessage[HUDMSG_TEXT].GetBuffer(), "Ann wins hole");
    // The hole's message has run out by now and the match result takes its place, but the step
    // stays until that has been shown too.
    rules.Update(3.5f);
    EXPECT_STREQ(mHud.mMessage[HUDMSG_TEXT].GetBuffer(), "Bob wins match");
    EXPECT_EQ(mHost.step, COURSESTEP_RULES);
    rules.Update(5.0f);
    EXPECT_EQ(mHost.step, COURSESTEP_MATCH_OVER);
    EXPECT_STREQ(mHud.GetConfirmKind(), "continuematch");
}

// "Leave the round?" asked just before the match is decided is answered first: the match's own question would
// take its place, and a "Yes" meant for leaving would play the remaining holes. Answered "No", the match's comes.
TEST_F(GameModeTest, TheDecidedMatchsQuestionWaitsForTheLeaveQuestion)
{
    Players(2);
    CGolfGameModeMatch rules;
    DecideTheMatchOnHole16(rules);
    mHud.ShowConfirm("exit");
    rules.Update(3.5f);
    // The same times that end the match in the test above, so the open question is all that holds
    // it back.
    rules.Update(5.0f);
    EXPECT_EQ(mHost.step, COURSESTEP_RULES) << "the match waits";
    EXPECT_STREQ(mHud.GetConfirmKind(), "exit");
    mHud.HideConfirm();
    // A short frame is enough, as the message time has already passed.
    rules.Update(0.1f);
    EXPECT_EQ(mHost.step, COURSESTEP_MATCH_OVER);
    EXPECT_STREQ(mHud.GetConfirmKind(), "continuematch");
}

// Each player's own club distance table chooses the club; without one the settings' table does (-1).
TEST_F(GameModeTest, TurnChoosesTheClubFromThePlayersOwnTable)
{
    gPlayerRoster.Load("<s><players><p name=\"Ann\" clubdist=\"4\"/><p name=\"Bob\"/><p name=\"Cy\" clubdist=\"0\"/>"
                       "</players></s>");
    CGolfGameMode rules;
    // A table numbered 0 is a real choice and must not be taken for a missing one, which gives -1.
    const int columns[] = {4, -1, 0};
    for (int i = 0; i < 3; ++i)
    {
        gPlayerRoster.SetCurrentPlayer(&gPlayerRoster.GetPlayer(i));
        mHost.column = -99;
        PrepareTurn(&rules);
        EXPECT_EQ(mHost.column, columns[i]) << i;
    }
}
