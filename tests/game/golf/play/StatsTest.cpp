/*
 * Checks the statistics hints shown before a shot, the lookup of round statistics from a JSON
 * file, and the summary computed from recorded shots. The fixture gives each test its own working
 * directory with a small results file, a recording HUD, a fixed current hole and a one-player
 * roster. Tests then change the file or the global course, surface and roster data, call the code,
 * and compare the recorded HUD lines or the per-hole results. Course and surface globals outlive
 * the fixture, so the tests that change them put them back themselves.
 */
#include "game/golf/play/Stats.h"

#include <gtest/gtest.h>

#include "engine/core/File.h"
#include "game/golf/play/GameMode.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/PlayerRoster.h"
#include "tests/support/Mutate.h"
#include "tests/support/Scratch.h"

namespace
{
// Stays on hole 1, which is why the hint test sets the par in gCourse.mHoles[0].
struct Hole : IGolfTurnHost
{
    int hole = 1;
    int GetCurrentHole() const override { return hole; }
};

class StatsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mCwd.Enter("zel_stats_");
        std::filesystem::create_directories("content_parvane/hv");
        WriteResults(R"({"stat_228_value": "42%", "stat_174_value": "2.9", "stat_22_value": "31 m",
                         "stat_225_value": "5%", "stat_176_value": 7})");
        GolfHud_Set(&mHud);
        GolfTurnHost_Set(&mHole);
        gPlayerRoster.Load("<s><players><p name=\"A\"/></players></s>");
    }
    // The HUD and turn host are members of the fixture, so the global pointers to them must be
    // cleared before it is destroyed.
    void TearDown() override
    {
        gPlayerRoster.Clear();
        GolfHud_Set(nullptr);
        GolfTurnHost_Set(nullptr);
        RoundStats_Unload();
        mCwd.Leave();
    }
    void WriteResults(const std::string& text)
    {
        // Unloading makes the next lookup read the new text instead of results loaded earlier in
        // the same test.
        RoundStats_Unload();
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // any lookup.
        std::ofstream("content_parvane/hv/AllRounds_results.json.json") << text;
    }

    ScratchCwd mCwd;
    CGolfHudRecorder mHud;
    Hole mHole;
};
}  // namespace

TEST_F(StatsTest, HintByDistanceLieAndStroke)
{
    struct Case
    {
        float distance;
        int kind;
        int strokes;
        int par;
        int line;
        const char* title;
        const char* text;
    };
    // Rows sit on range edges too: 30 from the fairway already belongs to 27 - 46 rather than < 30
    // m, and 260 still takes the 229 - 251 band although it lies beyond it.
    const Case cases[] = {
        {12.0f, SURFACE_GREEN, 1, 4, 1, "Green Make perc", "42%"},
        {40.0f, SURFACE_GREEN, 1, 4, 1, "Green Make perc", "5%"},
        {2.0f, SURFACE_GREEN, 1, 4, 1, "Green Make perc", "-"},  // member -1: not known
        {25.0f, SURFACE_FAIRWAY, 1, 4, 0, "< 30 m Score", "2.9"},
        {5.0f, SURFACE_OTHER, 1, 4, 0, "< 30 m Score", "-"},  // a number, not a text
        {260.0f, SURFACE_FAIRWAY, 1, 4, 0, "Avg prox in Range 229 - 251", "31 m"},
        {30.0f, SURFACE_FAIRWAY, 1, 4, 0, "Avg prox in Range 27 - 46", "-"},
        {180.0f, SURFACE_TEE, 0, 3, 0, "Par 3 Tee stats", "You hit green 60%"},
        {380.0f, SURFACE_TEE, 0, 4, 0, "Tee stats", "You hit fairway 85%"},
    };
    for (const Case& c : cases)
    {
        // Strokes and par reach the hint through globals, so both must be set before the call.
        gPlayerRoster.GetPlayer(0).strokes = c.strokes;
        gCourse.mHoles[0].par = c.par;
        ShowShotStatsHint(c.distance, c.kind);
        EXPECT_STREQ(mHud.mStatsTitle[c.line].GetBuffer(), c.title) << c.distance;
        EXPECT_STREQ(mHud.mStatsText[c.line].GetBuffer(), c.text) << c.distance;
        // The HUD is shared by all rows, so a hint must also leave the other line empty when the
        // previous row filled it.
        EXPECT_TRUE(mHud.mStatsTitle[1 - c.line].IsEmpty()) << c.distance;
    }
    gCourse.mHoles[0].par = -1;
}

TEST_F(StatsTest, UnreadableResultsGiveNotAvailableUntilTheyAppear)
{
    std::remove("content_parvane/hv/AllRounds_results.json.json");
    RoundStats_Unload();
    EXPECT_STREQ(GetRoundStatText(228).GetBuffer(), "n/a");
    // The hint the HUD shows knows no value either, and says so as every unknown value reads.
    ShowShotStatsHint(12.0f, SURFACE_GREEN);
    EXPECT_STREQ(mHud.mStatsTitle[1].GetBuffer(), "Green Make perc");
    EXPECT_STREQ(mHud.mStatsText[1].GetBuffer(), "-");
    // Valid JSON, but an array at the top level holds no named values, so the lookup answers as if
    // there were no file.
    WriteResults("[1, 2]");
    EXPECT_STREQ(GetRoundStatText(228).GetBuffer(), "n/a");
    WriteResults(R"({"stat_228_value": "42%"})");
    EXPECT_STREQ(GetRoundStatText(228).GetBuffer(), "42%");

    zeltest::Mutator mutator(127, {"{", "}", "\"", ":", ",", "stat_228_value", "[", "null"});
    for (int i = 0; i < zeltest::FuzzCount(200); ++i)
    {
        // Nothing is asserted about the result: the loop passes as long as damaged text, or an
        // array where a string is expected, does not crash the lookup.
        WriteResults(mutator.Mutate(std::string(R"({"stat_228_value": "42%", "stat_1_value": ["x"]})")));
        GetRoundStatText(228);
        GetRoundStatText(1);
    }
}

TEST_F(StatsTest, SummaryCountsFairwaysAndGreensInRegulation)
{
    gSurfaceInfo[1] = Course_ClassifySurface("fairway");
    gSurfaceInfo[2] = Course_ClassifySurface("green");
    gCourse.mHoles[0].par = 4;
    gCourse.mHoles[1].par = 4;
    // The strokes argument is the running count on the hole, not a count to be added up: 1 then 4
    // gives a total of 4.
    auto shot = [](int hole, int strokes, int surface, bool inHole)
    {
        ShotSnapshot& s = gPlayerRoster.mSnapshots[gPlayerRoster.mSnapshots.Add(ShotSnapshot())];
        s.hole = hole;
        ShotSnapshotEntry& e = s.entries[s.entries.Add(ShotSnapshotEntry())];
        e.strokes = strokes;
        e.surface = surface;
        e.inHole = inHole;
    };
    // Hole 1: fairway hit, holed in 4. Hole 2: rough, green with stroke 2, holed in 4.
    shot(1, 1, 1, false);
    shot(1, 4, 2, true);
    shot(2, 1, 0, false);
    shot(2, 2, 2, false);
    shot(2, 4, 2, true);
    PrintRoundSummary();
    EXPECT_TRUE(gHoleStats[0].fairwayHit);
    // Par 4 allows two strokes to reach the green; hole 1 is first on it at stroke 4, hole 2 at
    // stroke 2.
    EXPECT_FALSE(gHoleStats[0].greenInRegulation);
    EXPECT_EQ(gHoleStats[0].strokes, 4);
    EXPECT_FALSE(gHoleStats[1].fairwayHit);
    EXPECT_TRUE(gHoleStats[1].greenInRegulation);
    // Hole 3 has no recorded shot, so its stroke count stays at -1 rather than 0.
    EXPECT_EQ(gHoleStats[2].strokes, -1);
    gCourse.mHoles[0].par = gCourse.mHoles[1].par = -1;
    gSurfaceInfo[1] = gSurfaceInfo[2] = SurfaceInfo();
}
