#include "game/golf/play/CourseGame.h"

#include "game/golf/course/CourseData.h"
#include "game/golf/play/GameMode.h"
#include "game/golf/ball/GolfBall.h"
#include "game/golf/ball/GolfServices.h"
#include "game/golf/ball/BallPath.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/play/Minimap.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/SavedGame.h"
#include "game/golf/play/ShotCamera.h"
#include "game/golf/play/StrokeReport.h"
#include "game/golf/course/RingDecal.h"

#include "engine/core/File.h"
#include "engine/core/FrameTime.h"
#include "engine/framework/Input.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrameText.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Decal.h"
#include "engine/scene/Entity.h"
#include "engine/scene/GolfPin.h"
#include "engine/scene/Scene.h"
#include "tests/engine/landscape/LandscapeTestSupport.h"
#include "tests/game/golf/play/GolfLogicTestSupport.h"
#include "tests/support/GlRecorder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Scratch.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

extern CConsoleVar sc_PhysicsTimeScale;

namespace
{
const ::testing::Environment* const gRendererEnvironment =
    ::testing::AddGlobalTestEnvironment(new GolfRendererEnvironment());

constexpr float kH = 1.0f / 60.0f;
constexpr float kGround = 10.0f;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}


// The demo course's holes over flat ground at 10 m, a recording HUD and provider, and the user folder
// in a scratch folder.
class CourseGameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SetUpFlatCourseGround(kGround));
        StartCourseGameWorld(mUser.Path(), &mProvider, &mHud);
        mLog.Start();
    }
    void TearDown() override
    {
        if (mGame)
        {
            mGame->Exit();
            delete mGame;
            gGolfLogic = nullptr;
        }
        mLog.Stop();
        ClearCourseGameGlobals();
        gScene.CompactEntities();
    }

    void Start(const char* setup, bool resume = false)
    {
        mGame = new CGolfLogicCourseGame();
        gGolfLogic = mGame;
        mGame->Init("Course.xml", nullptr, nullptr, setup, resume);
    }

    // One frame as the game runs it: the scene steps each flying ball once (a scramble's players share one),
    // then the logic.
    void Frame(float dt = kH)
    {
        std::vector<CPlayerBall*> stepped;
        for (int i = 0; i < gPlayerRoster.mPlayers.Count(); ++i)
        {
            CPlayerBall* ball = gPlayerRoster.mPlayers[i].ball;
            if (!ball || !ball->GetGolfBall() || std::find(stepped.begin(), stepped.end(), ball) != stepped.end())
                continue;
            stepped.push_back(ball);
            ball->GetGolfBall()->UpdateFrame(dt);
        }
        mGame->Update(dt);
    }

    bool RunUntilStep(int step, int frames)
    {
        for (int i = 0; i < frames && mGame->GetStep() != step; ++i)
            Frame();
        return mGame->GetStep() == step;
    }

    CGolfPlayer& Current() { return *gPlayerRoster.GetCurrentPlayer(); }

    // The round left, its entities gone and the HUD's record cleared, for the next to start.
    void Leave()
    {
        mGame->Exit();
        delete mGame;
        mGame = nullptr;
        gScene.CompactEntities();
        mHud.Clear();
    }

    // The first shot of the round the setup gives, a drive side degrees off line; the round as it saves itself at
    // the next player's turn (next), which offers the drive back.
    std::string FirstShotSavedAtTheNextTurn(const char* setup, const char* next, float side = 0.0f)
    {
        Start(setup);
        EXPECT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
        mProvider.ReplaceShot(MakeShot(45.0f, 14.0f, side, 1));
        EXPECT_TRUE(RunUntilStep(CGSTEP_BALL_IN_PLAY, 60 * 10));
        EXPECT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
        EXPECT_STREQ(Current().name.GetBuffer(), next);
        return mGame->GetSavedGameText().GetBuffer();
    }
    // Sam's drive off line (Sam and Kim), saved at Kim's turn.
    std::string DriveSavedAtKimsTurn(const char* setup) { return FirstShotSavedAtTheNextTurn(setup, "Kim", 20.0f); }

    // The current ball at rest at the point, as after a shot.
    void RestAt(const Zek::Vector3& p)
    {
        CPlayerBall* ball = mGame->mBall;
        ball->SetLiePosition(p);
        ball->SetState(PLAYERBALL_AT_REST);
    }

    Zek::Vector3 Pin(int hole) const { return gCourse.mHoles[hole - 1].pin; }

    ScratchDir mUser{"zel_course_game_"};
    CRecordingProvider mProvider;
    CGolfHudRecorder mHud;
    LogCapture mLog;
    CGolfLogicCourseGame* mGame = nullptr;
};

// Sam and Kim on a round of hole 2 alone.
const char kSamAndKim[] = "<setup><players><p name=\"Sam\"/><p name=\"Kim\"/></players>"
                          "<info type=\"stroke\" course=\"zel_demo\" gimmie=\"3\" pinseed=\"7\"/><holes h2=\"1\"/>"
                          "</setup>";

const char kTwoPlayers[] = "<setup><players><p name=\"Ann\" tee=\"white\"/><p name=\"Bo\" tee=\"red\"/></players>"
                           "<info type=\"stroke\" course=\"zel_demo\" gimmie=\"99\" pinseed=\"7\"/></setup>";

TEST_F(CourseGameTest, GimmeRingHasTheGimmeRadiusAndLiesAtThePin)
{
    struct Case
    {
        const char* gimme;
        float radius;
        bool shown;
    };
    const Case cases[] = {{"3", 0.9144f, true}, {"99", 3.048f, true}, {"10", 3.048f, true}, {"0", 0.0f, false}};
    for (const Case& c : cases)
    {
        const std::string setup = "<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\" gimmie=\"" +
                                  std::string(c.gimme) + "\"/></setup>";
        Start(setup.c_str());
        ASSERT_NE(mGame->mRingDecal, nullptr) << c.gimme;
        EXPECT_NEAR(mGame->mRingDecal->GetRadius(), c.radius, 1e-4f) << c.gimme;
        EXPECT_EQ(mGame->mRingDecal->IsShown(), c.shown) << c.gimme;
        Frame();
        const Zek::Vector3 at = mGame->mRingDecal->GetEntity()->GetWorldPosition();
        EXPECT_NEAR(at.x, Pin(1).x, 1e-3f);
        EXPECT_NEAR(at.z, Pin(1).z, 1e-3f);
        EXPECT_NEAR(at.y, kGround, 1e-3f);
        mGame->Exit();
        delete mGame;
        mGame = nullptr;
        gGolfLogic = nullptr;
    }
}

// The turn reads the lie, so it waits for the ground under the ball to stream in, however long that takes.
bool gGroundReady = false;
bool GroundReadyAt(const Zek::Vector3&)
{
    return gGroundReady;
}

TEST_F(CourseGameTest, TurnWaitsForTheGroundUnderTheBall)
{
    const CourseGameTerrain streaming = {AlwaysLoaded, AlwaysReady, GroundReadyAt};
    CourseGame_SetTerrain(&streaming);
    // The players carry the standard bags.
    ClubTable_Build(gClubBags);
    // Frame 0 would count every key as pressed in it, and the club keys would turn the bag each frame.
    gFrameNumber = 1;
    gGroundReady = false;
    Start(kTwoPlayers);
    // The whole course is tee ground once it is there (the course's loading classified the surfaces).
    gSurfaceInfo[0].kind = SURFACE_TEE;
    ASSERT_TRUE(RunUntilStep(CGSTEP_TURN_SETUP, 60 * 60));
    // Two minutes of game time: far longer than any fixed wait would last.
    for (int i = 0; i < 120 * 60; ++i)
        Frame();
    EXPECT_EQ(mGame->GetStep(), CGSTEP_TURN_SETUP);
    EXPECT_EQ(mHud.Count("ShowClubName"), 0) << "no club was chosen on ground that is not there";
    gGroundReady = true;
    Frame();
    EXPECT_NE(mGame->GetStep(), CGSTEP_TURN_SETUP);
    // The first tee of the long first hole: the driver.
    EXPECT_EQ(mGame->GetClub(), 0);
    EXPECT_EQ(mHud.Count("ShowClubName Driver"), 1);
    gFrameNumber = 0;
}

TEST_F(CourseGameTest, GimmeCountsPuttsOrHolesOrPicksUp)
{
    struct Case
    {
        float gimme;
        float distance;  // metres from the pin
        int kind;        // surface kind under the ball
        int strokes;     // before
        bool holed;
        int strokesAfter;
        int putts;
    };
    const Case cases[] = {
        {99.0f, 12.0f, SURFACE_OTHER, 2, true, 5, 3},  // off the green, test mode: three putts
        {99.0f, 2.0f, SURFACE_OTHER, 2, true, 3, 1},
        {99.0f, 40.0f, SURFACE_OTHER, 2, false, 2, -1},  // too far: the hole goes on
        {99.0f, 30.0f, SURFACE_GREEN, 2, true, 5, 3},
        {0.0f, 15.0f, SURFACE_GREEN, 3, true, 4, -1},  // gimme 0: any ball on the green
        {0.0f, 15.0f, SURFACE_OTHER, 3, false, 3, -1},
        {3.0f, 0.5f, SURFACE_GREEN, 3, true, 4, 1},  // inside 3 ft
        {3.0f, 2.0f, SURFACE_GREEN, 3, false, 3, -1},
        {3.0f, 60.0f, SURFACE_OTHER, 9, true, 9, -1},  // par + 5 on a par 4: picked up
    };
    Start("<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\"/></setup>");
    ASSERT_EQ(gCourse.mHoles[0].par, 4);
    for (const Case& c : cases)
    {
        gGimme = c.gimme;
        gSurfaceInfo[0].kind = c.kind;
        CGolfPlayer& player = Current();
        player.strokes = c.strokes;
        player.holeDone = 0;
        const Zek::Vector3 pin = Pin(1);
        RestAt(Zek::Vector3(pin.x + c.distance, kGround + 0.02f, pin.z));
        int putts = -1;
        bool onGreen = false;
        mGame->ApplyGimme(putts, onGreen);
        EXPECT_EQ(player.holeDone != 0, c.holed) << c.gimme << " " << c.distance;
        EXPECT_EQ(player.strokes, c.strokesAfter) << c.gimme << " " << c.distance;
        EXPECT_EQ(putts, c.putts) << c.gimme << " " << c.distance;
    }
}

TEST_F(CourseGameTest, OutOfBoundsCostsAStrokeAndReplaysFromTheLie)
{
    Start("<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\"/><holes h1=\"1\"/></setup>");
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    const Zek::Vector3 lie = mGame->mBall->GetPosition();
    gSurfaceInfo[0].lie = LIE_OUT;
    mProvider.ReplaceShot(MakeShot(45.0f, 14.0f, 0.0f, 1));
    ASSERT_TRUE(RunUntilStep(CGSTEP_OUT_OF_BOUNDS, 60 * 60));
    Frame();
    EXPECT_STREQ(mHud.mMessage[HUDMSG_TEXT].GetBuffer(), "OB");
    ASSERT_TRUE(RunUntilStep(CGSTEP_SHOT_OVER, 6 * 60));
    EXPECT_EQ(Current().strokes, 2);
    EXPECT_EQ(Current().strokeReason, STROKE_REASON_OUT);
    EXPECT_NEAR(mGame->mBall->GetPosition().x, lie.x, 1e-3f);
    EXPECT_NEAR(mGame->mBall->GetPosition().z, lie.z, 1e-3f);
}

TEST_F(CourseGameTest, TiedPlayersKeepTheirOrderForTheNextHole)
{
    Start("<setup><players><p name=\"A\"/><p name=\"B\"/><p name=\"C\"/></players><info course=\"zel_demo\"/>"
          "<holes h1=\"1\" h3=\"1\"/></setup>");
    Zek::TArray<CGolfPlayer>& players = gPlayerRoster.mPlayers;
    const int strokes[] = {5, 4, 5};
    for (int i = 0; i < 3; ++i)
    {
        players[i].strokes = strokes[i];
        players[i].holeDone = 1;
    }
    EXPECT_TRUE(mGame->EndHoleCheck());
    EXPECT_EQ(mGame->GetHole(), 3);  // hole 2 is not played
    ASSERT_EQ(gPlayerRoster.mTeeOrder.Count(), 3);
    EXPECT_EQ(gPlayerRoster.mTeeOrder[0], 1);
    EXPECT_EQ(gPlayerRoster.mTeeOrder[1], 0);
    EXPECT_EQ(gPlayerRoster.mTeeOrder[2], 2);
    EXPECT_EQ(players[0].holeStrokes[0], 5);
    EXPECT_EQ(players[1].strokes, 0);
    players[0].holeDone = 1;
    EXPECT_FALSE(mGame->EndHoleCheck());  // the others are still playing
}

TEST_F(CourseGameTest, MulliganNeedsTwoSnapshotsAndRestoresTheOlder)
{
    Start(kTwoPlayers);
    mGame->Mulligan();
    EXPECT_EQ(Current().mulligans, 0);
    mGame->RecordShotSnapshot(false);
    // A shot struck: a stroke and a shot.
    Current().strokes = 1;
    Current().holeShots = 1;
    RestAt(Zek::Vector3(300.0f, kGround, 300.0f));
    mGame->RecordShotSnapshot(false);
    mGame->Mulligan();
    EXPECT_EQ(Current().mulligans, 1);
    EXPECT_EQ(Current().strokes, 0);
    EXPECT_EQ(gPlayerRoster.mSnapshots.Count(), 0);
    EXPECT_NE(mGame->mBall->GetPosition().x, 300.0f);
}

TEST_F(CourseGameTest, BeforeTheFirstShotTheMulliganButtonSaysThereIsNoShotToTakeBack)
{
    // The options' choices: none (nothing to say), one, three, ten, unlimited; none names a player.
    const int shown[] = {0, kMulligansNoShot, kMulligansNoShot, kMulligansNoShot, kMulligansNoShot};
    for (int allowance = 0; allowance < 5; ++allowance)
    {
        SCOPED_TRACE(allowance);
        gMulliganAllowance = allowance;
        Start(kTwoPlayers);
        mHud.Clear();
        ASSERT_TRUE(RunUntilStep(CGSTEP_TURN_SETUP, 60 * 60));
        Frame();
        const std::string line = "ShowMulligans " + std::to_string(shown[allowance]) + " ";
        EXPECT_EQ(mHud.Count(line.c_str()), 1) << mHud.mCalls.Count();
        EXPECT_EQ(mHud.Count((line + "Ann").c_str()), 0) << "no player's stroke is at stake";
        mGame->Exit();
        delete mGame;
        mGame = nullptr;
        gGolfLogic = nullptr;
    }
    gMulliganAllowance = 4;
}

// The mulligan panel at a turn: mid-hole it offers to take back the last shot, named for the player who
// played it, whoever's turn it is now; on a hole's first turn the last shot belongs to the hole before, so the
// button stays off and says there is no shot to take back, naming nobody.
TEST_F(CourseGameTest, TheMulliganPanelStartsAfreshOnEveryHole)
{
    struct Case
    {
        int olderHole;   // of the snapshot before the newest; 0: the newest's
        int olderIndex;  // whose turn it was then
        const char* shown;
        bool allowed;
    };
    const Case cases[] = {
        {0, 1, "ShowMulligans 1 Bo", true},
        {0, 0, "ShowMulligans 1 Ann", true},
        {18, 1, "ShowMulligans -2 ", false},
        {5, 0, "ShowMulligans -2 ", false},
    };
    gMulliganAllowance = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shown);
        Start(kTwoPlayers);
        ASSERT_TRUE(RunUntilStep(CGSTEP_TURN_SETUP, 60 * 60));
        Zek::TArray<ShotSnapshot>& log = gPlayerRoster.mSnapshots;
        ASSERT_GE(log.Count(), 1);
        ShotSnapshot newest = log[log.Count() - 1];
        ShotSnapshot older = newest;
        older.hole = c.olderHole ? c.olderHole : newest.hole;
        older.currentIndex = c.olderIndex;
        // That player's shot lies between the two.
        ++newest.entries[c.olderIndex].strokes;
        ++newest.entries[c.olderIndex].shots;
        log.Clear();
        log.Add(older);
        log.Add(newest);
        mHud.Clear();
        mGame->mMulliganOffered = !c.allowed;
        Frame();
        EXPECT_EQ(mHud.Count(c.shown), 1);
        // The offer of the turn; the button follows it while the turn waits for its shot.
        EXPECT_EQ(mGame->mMulliganOffered, c.allowed);
        mGame->Exit();
        delete mGame;
        mGame = nullptr;
        gGolfLogic = nullptr;
    }
    gMulliganAllowance = 4;
}

TEST_F(CourseGameTest, ResumeReadsTheSavedRound)
{
    const char saved[] =
        "<gamestate><info course=\"zel_demo\" type=\"scramble\" hole=\"3\" gimmie=\"2\" pinseed=\"5\"/>"
        "<holes h1=\"1\" h2=\"1\" h3=\"1\"/><players>"
        "<p name=\"A\" tee=\"white\" shots=\"4\" hand=\"left\" pos=\"100 10 120\"><scorecard s0=\"0\" s1=\"15\"/></p>"
        "<p name=\"B\" tee=\"black\" shots=\"3\"><scorecard s0=\"4\" s1=\"5\"/></p>"
        "<p name=\"C\" shots=\"3\"><scorecard s0=\"4\"/></p></players></gamestate>";
    Start(saved, true);
    ASSERT_EQ(gPlayerRoster.mPlayers.Count(), 3);
    const CGolfPlayer& a = gPlayerRoster.mPlayers[0];
    EXPECT_EQ(a.tee, TEE_WHITE);
    EXPECT_TRUE(a.leftHanded);
    EXPECT_EQ(a.holeStrokes[0], 10);
    EXPECT_EQ(a.holeStrokes[1], 10);
    EXPECT_EQ(gPlayerRoster.mPlayers[1].tee, TEE_BLACK);
    EXPECT_EQ(gPlayerRoster.mPlayers[2].holeStrokes[1], 10);
    EXPECT_EQ(gScrambleHitter, 1);
    EXPECT_EQ(mGame->GetHole(), 3);
    EXPECT_FLOAT_EQ(gGimme, 2.0f);
    ASSERT_NE(gGolfGameMode, nullptr);
    EXPECT_EQ(gGolfGameMode->mKind, GAMEKIND_SCRAMBLE);
    // A resumed round shows the hole without the fly-over.
    ASSERT_TRUE(RunUntilStep(CGSTEP_HOLE_INTRO, 60 * 10));
    EXPECT_EQ(mHud.Count("ShowMessage 0 $$Hole 3"), 1);
}

// Rounds handed over by the online lobby or a saved game with numbers no round has: strokes and mulligans
// are kept to 0..99 (a saved stroke count outside it starts the hole afresh), positions and launch values that
// are not numbers are refused (the ball waits on its tee), and the round starts and plays its turn set-up (where
// the strokes are summed) with every player.
TEST_F(CourseGameTest, HandedOverRoundsWithUnboundedNumbersStart)
{
    const struct
    {
        const char* text;
        bool resume;
        const char* line;
    } cases[] = {
        {"<setup><players><p name=\"A\"><resume shots=\"2147483647\" mulligans=\"-2147483648\" hole=\"1\" "
         "pos=\"300 12 700\"/></p><p name=\"B\"><resume shots=\"2147483647\" hole=\"1\" pos=\"nan 0 0\"/></p>"
         "</players><info type=\"stroke\" course=\"zel_demo\" gimmie=\"inf\"/></setup>",
         false, "<resume shots=\"2147483647\"> is outside 0..99; 99 is used"},
        {"<setup><players><p name=\"A\"><resume shots=\"3\" hole=\"1\" pos=\"inf -inf nan\"/></p></players>"
         "<info type=\"stroke\" course=\"zel_demo\"/><pending id=\"4\" aim_at_launch=\"nan\" ball_speed=\"inf\" "
         "azimuth=\"nan\" back_spin=\"-inf\" side_spin=\"nan\" launch_angle=\"nan\"/></setup>",
         false, "<pending ball_speed=\"inf\"> is not a number; 0 is used"},
        {"<gamestate><info type=\"stroke\" hole=\"2\" par=\"-2147483648\"/><holes h1=\"1\" h2=\"1\"/><players>"
         "<p name=\"A\" shots=\"2147483647\" pos=\"3e38 0 0\"/><p name=\"B\" shots=\"2147483647\" "
         "mulligans=\"2147483647\" pos=\"nan nan nan\"/></players></gamestate>",
         true, "<p shots=\"2147483647\"> is no count within 0..99: player 1's hole is read as not begun"},
    };
    for (const auto& c : cases)
    {
        mLog.Start();
        Start(c.text, c.resume);
        ASSERT_GE(gPlayerRoster.mPlayers.Count(), 1);
        for (const CGolfPlayer& p : gPlayerRoster.mPlayers)
        {
            EXPECT_TRUE(p.strokes >= 0 && p.strokes <= 99) << c.text;
            EXPECT_TRUE(p.mulligans >= 0 && p.mulligans <= kSavedGameMaxMulligans) << c.text;
            const Zek::Vector3 lie = p.ball->GetPosition();
            EXPECT_TRUE(std::isfinite(lie.x + lie.y + lie.z)) << c.text;
            EXPECT_GT(std::fabs(lie.x) + std::fabs(lie.z), 1.0f) << "at the course's origin: " << c.text;
        }
        EXPECT_TRUE(std::isfinite(gGimme)) << c.text;
        EXPECT_TRUE(mLog.Has(c.line)) << c.text << "\n" << mLog.Text();
        // The turn set-up sums every player's strokes.
        EXPECT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60)) << c.text;
        // The round writes itself back with every number in range.
        mGame->WriteSavedGame();
        SavedGame saved;
        ASSERT_TRUE(SavedGame_Parse(mGame->GetSavedGameText().GetBuffer(), saved));
        for (const SavedGamePlayer& p : saved.players)
            EXPECT_LE(std::abs(SavedGame_PlayerScore(saved, p)), kSavedGameMaxScore);
        mGame->Exit();
        delete mGame;
        mGame = nullptr;
        gGolfLogic = nullptr;
        gScene.CompactEntities();
    }
}

TEST_F(CourseGameTest, WebMulliganWithoutAnAnswerIsRefused)
{
    Start(kTwoPlayers);
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    Current().strokes = 1;
    Current().holeShots = 1;
    mGame->RecordShotSnapshot(false);
    mGame->OnWebCommand(WEBCMD_MULLIGAN);
    Frame();
    Frame();
    EXPECT_NE(mGame->GetStep(), CGSTEP_MULLIGAN);
    EXPECT_FALSE(mGame->mMulliganRequest);
    EXPECT_TRUE(mLog.Has("refused"));
}

// The shot-data panel shows the shot's length, from where it was played to where it came to rest.
TEST_F(CourseGameTest, TheShotDataPanelGetsTheLengthOfTheShot)
{
    gGolfLogicSettings.ShowShotData = 1;
    Start(kTwoPlayers);
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    const Zek::Vector3 lie = mGame->mBall->GetPosition();
    mProvider.ReplaceShot(MakeShot(60.0f, 13.0f, 0.0f, 1));
    mHud.Clear();
    ASSERT_TRUE(RunUntilStep(CGSTEP_SCORE, 60 * 60));
    Zek::Vector3 rest, aim;
    mGame->mBall->GetPositionAndAim(rest, aim, true);
    const float length = (rest - lie).Length();
    EXPECT_GT(length, 100.0f);
    EXPECT_FLOAT_EQ(mHud.mTotalDistance, length);
    ASSERT_EQ(mHud.Count("ShowTotalDistance"), 1);
    char expected[32];
    std::snprintf(expected, sizeof(expected), "ShowTotalDistance %.2f", length);
    EXPECT_EQ(mHud.Count(expected), 1) << expected;
}

// A shot taken in a frame has moved the ball by the end of that frame, so the frame's picture shows it leave.
TEST_F(CourseGameTest, TheBallLeavesInTheFrameItsShotIsTaken)
{
    Start(kTwoPlayers);
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    // Past the wait before shots are taken.
    for (int i = 0; i < 4 * 60 && mGame->mStepTimer < 3.0f; ++i)
        Frame();
    ASSERT_EQ(mGame->GetStep(), CGSTEP_WAIT_SHOT);
    const Zek::Vector3 lie = mGame->mBall->GetPosition();
    mProvider.ReplaceShot(MakeShot(60.0f, 13.0f, 0.0f, 1));
    Frame();
    ASSERT_EQ(mGame->GetStep(), CGSTEP_BALL_IN_PLAY);
    const CGolfBall* flight = mGame->mBall->GetGolfBall();
    ASSERT_NE(flight, nullptr);
    EXPECT_GT(flight->GetSamples().Count(), 1);
    EXPECT_GT((flight->GetPosition() - lie).Length(), 0.1f);
}

// The top view rises over the ball whenever the player asks for it, also on the second player's first shot
// right after the turn change, while the camera is still the one that followed the first player's flight
// (the chase camera of the hybrid or follow cameras, the fixed one without them); off and on again it rises
// again, and off it comes down to the player's eye.
TEST_F(CourseGameTest, TheTopViewRisesOnEveryTurn)
{
    Entity* cameraEntity = new Entity("Game Camera");
    CCamera* camera = new CCamera();
    cameraEntity->AddComponent(camera);
    gGolfCamera = camera;
    struct Case
    {
        const char* what;
        bool follow, hybrid;
    };
    const Case cases[] = {{"hybrid", true, true}, {"follow", true, false}, {"fixed", false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        gGolfLogicSettings.CamModeFollow = c.follow;
        gGolfLogicSettings.CamModeHybrid = c.hybrid;
        Start(kTwoPlayers);
        ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
        const CGolfPlayer* first = &Current();
        mProvider.ReplaceShot(MakeShot(40.0f, 13.0f, 0.0f, 1));
        ASSERT_TRUE(RunUntilStep(CGSTEP_BALL_IN_PLAY, 60 * 10));
        ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60)) << "stuck in step " << mGame->GetStep();
        ASSERT_NE(&Current(), first) << "the turn goes to the second player";
        const auto height = [&] { return gShotCamera.GetPosition().y - mGame->mBall->GetPosition().y; };
        for (int asked = 1; asked <= 2; ++asked)
        {
            mGame->OnGuiEvent("TopView", 0);
            for (int i = 0; i < 3 * 60; ++i)
                Frame();
            EXPECT_EQ(mGame->GetStep(), CGSTEP_TOPVIEW_UP) << asked;
            EXPECT_GT(height(), 15.0f) << "asked " << asked;
            mGame->OnGuiEvent("TopView", 0);
            ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 10));
            for (int i = 0; i < 2 * 60; ++i)
                Frame();
            EXPECT_LT(height(), 4.0f) << "asked " << asked;
        }
        mGame->Exit();
        delete mGame;
        mGame = nullptr;
        gGolfLogic = nullptr;
    }
    gGolfCamera = nullptr;
    cameraEntity->Delete();
}

// Terrain whose loading the test holds back.
float gHeldProgress = 1.0f;
float HeldProgress()
{
    return gHeldProgress;
}

// A shot that comes while the hole is flown over ends the fly-over and is played from the tee at once, not
// after the hole's introduction; a newer shot before it is taken replaces it.
TEST_F(CourseGameTest, AShotDuringTheFlyOverEndsItAndIsPlayed)
{
    const CourseGameTerrain held = {HeldProgress, AlwaysReady, nullptr};
    struct Case
    {
        const char* when;
        bool viewLoading;   // the shot comes while the fly-over waits for the ground of its view
        bool newerShot;     // a second shot comes in the frame after the first
    };
    const Case cases[] = {
        {"in the flight", false, false},
        {"while the view loads", true, false},
        {"followed by a newer one", false, true},
    };
    // Frame 0 would count the mouse button as pressed in it, which skips the fly-over.
    gFrameNumber = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.when);
        gHeldProgress = 1.0f;
        CourseGame_SetTerrain(&held);
        Start("<setup><players><p name=\"Ann\"/></players><info type=\"stroke\" course=\"zel_demo\"/></setup>");
        if (c.viewLoading)
        {
            ASSERT_TRUE(RunUntilStep(CGSTEP_FLYOVER_SETUP, 60 * 60));
            gHeldProgress = 0.5f;
            Frame();
            ASSERT_EQ(mGame->GetStep(), CGSTEP_FLYOVER_LOAD);
        }
        else
        {
            ASSERT_TRUE(RunUntilStep(CGSTEP_FLYOVER, 60 * 60));
            for (int i = 0; i < 30; ++i)
                Frame();
            ASSERT_EQ(mGame->GetStep(), CGSTEP_FLYOVER) << "the fly-over lasts longer than half a second";
        }
        mProvider.ReplaceShot(MakeShot(60.0f, 13.0f, 0.0f, 1));
        Frame();
        gHeldProgress = 1.0f;
        if (c.newerShot)
            mProvider.ReplaceShot(MakeShot(50.0f, 20.0f, 0.0f, 2));
        // The turn is set up (ball on the tee, club chosen) and the shot played within a few frames: far
        // less than the introduction's three seconds.
        bool flewOn = false;
        for (int i = 0; i < 10 && mGame->GetStep() != CGSTEP_BALL_IN_PLAY; ++i)
        {
            Frame();
            flewOn = flewOn || mGame->GetStep() == CGSTEP_FLYOVER;
        }
        EXPECT_FALSE(flewOn);
        ASSERT_EQ(mGame->GetStep(), CGSTEP_BALL_IN_PLAY);
        EXPECT_EQ(Current().strokes, 1);
        EXPECT_FALSE(mProvider.HasQueuedShot());
        ASSERT_NE(mGame->mBall->GetShot(), nullptr);
        EXPECT_EQ(mGame->mBall->GetShot()->shotId, c.newerShot ? 2 : 1);

        mGame->Exit();
        delete mGame;
        mGame = nullptr;
        gGolfLogic = nullptr;
    }
    gFrameNumber = 0;
}

// A click skips the hole's fly-over wherever in it the click comes, also when it is pressed and let go within
// one slow frame, and also while the fly-over is set up or waits for the ground of its view.
TEST_F(CourseGameTest, AQuickClickSkipsTheFlyOverAtEveryStepOfIt)
{
    const CourseGameTerrain held = {HeldProgress, AlwaysReady, nullptr};
    struct Case
    {
        const char* when;
        int step;         // the click comes in the frame that runs this step
        int frameInStep;  // that step's frame: 0 its first
        bool click;
    };
    const Case cases[] = {
        {"as it is set up", CGSTEP_FLYOVER_SETUP, 0, true},
        {"while its view loads", CGSTEP_FLYOVER_LOAD, 5, true},
        {"in its first frame", CGSTEP_FLYOVER, 0, true},
        {"in its flight", CGSTEP_FLYOVER, 20, true},
        {"never", CGSTEP_FLYOVER, 20, false},
    };
    uint32_t frame = 1;
    const auto step = [&]
    {
        gFrameNumber = ++frame;
        Frame();
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.when);
        gHeldProgress = 1.0f;
        CourseGame_SetTerrain(&held);
        Input_Reset();
        Start("<setup><players><p name=\"Ann\"/></players><info type=\"stroke\" course=\"zel_demo\"/></setup>");
        for (int i = 0; i < 60 * 60 && mGame->GetStep() != CGSTEP_FLYOVER_SETUP; ++i)
            step();
        ASSERT_EQ(mGame->GetStep(), CGSTEP_FLYOVER_SETUP);
        if (c.step == CGSTEP_FLYOVER_LOAD)
            gHeldProgress = 0.5f;  // the view's ground is not there yet
        // Up to the frame that runs the step for the given time.
        int ran = 0;
        for (int guard = 0; mGame->GetStep() != c.step || ran < c.frameInStep; ++guard)
        {
            ASSERT_LT(guard, 600);
            ran += mGame->GetStep() == c.step ? 1 : 0;
            step();
        }
        // Pressed and let go before the frame takes its events.
        gFrameNumber = ++frame;
        if (c.click)
        {
            Input_OnMouseEvent(INPUT_LBUTTON_DOWN, 0, 0, 0);
            Input_OnMouseEvent(INPUT_LBUTTON_UP, 0, 0, 0);
        }
        Frame();
        gHeldProgress = 1.0f;
        int frames = 0;
        while (frames < 60 && (mGame->GetStep() == CGSTEP_FLYOVER_SETUP || mGame->GetStep() == CGSTEP_FLYOVER_LOAD ||
                               mGame->GetStep() == CGSTEP_FLYOVER))
        {
            step();
            ++frames;
        }
        if (c.click)
            EXPECT_LE(frames, 3) << "the fly-over ends at once, in step " << mGame->GetStep();
        else
            EXPECT_EQ(mGame->GetStep(), CGSTEP_FLYOVER) << "a fly-over without a click lasts its time";
        mGame->Exit();
        delete mGame;
        mGame = nullptr;
        gGolfLogic = nullptr;
    }
    Input_Reset();
    gFrameNumber = 0;
}

// The turn's questions (concede, mulligan, drop the player) are answered only while the turn waits for its
// shot. A shot played while one is open goes ahead and closes it as "Cancel" (the struck ball stands); its
// "OK", on its way as the shot came, then does nothing, and the buttons open no question while the ball
// flies. At the next turn the same question is asked and its "OK" does what it asks.
TEST_F(CourseGameTest, AShotClosesTheOpenQuestionOfTheTurn)
{
    struct Case
    {
        const char* button;
        const char* kind;
        int answeredStep;  // where the round goes when the question is answered while the shot is awaited
    };
    const Case cases[] = {
        {"Concede", "concede", CGSTEP_CONCEDED},
        {"Mulligan", "mulligan", CGSTEP_MULLIGAN},
        {"DropPlayer", "dropplayer", -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        mLog.Start();
        Start(kTwoPlayers);
        ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
        CGolfPlayer* ann = &Current();
        // Ann's tee shot, so that Bo's turn has a shot to take back.
        mProvider.ReplaceShot(MakeShot(40.0f, 13.0f, 0.0f, 1));
        ASSERT_TRUE(RunUntilStep(CGSTEP_BALL_IN_PLAY, 60 * 10));
        ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
        CGolfPlayer* bo = &Current();
        ASSERT_NE(bo, ann);
        Frame();
        EXPECT_TRUE(mHud.mCanConcede);
        EXPECT_TRUE(mHud.mMulliganAllowed) << "Ann's shot may be taken back";

        mGame->OnGuiEvent(c.button, 0);
        ASSERT_STREQ(mHud.GetConfirmKind(), c.kind);
        mProvider.ReplaceShot(MakeShot(40.0f, 13.0f, 0.0f, 2));
        ASSERT_TRUE(RunUntilStep(CGSTEP_BALL_IN_PLAY, 60 * 10));
        EXPECT_STREQ(mHud.GetConfirmKind(), "") << "the shot closed the question";
        EXPECT_TRUE(mLog.Has("closes unanswered")) << mLog.Text();
        mGame->OnGuiEvent("Confirm_Ok", 0);
        Frame();
        EXPECT_EQ(mGame->GetStep(), CGSTEP_BALL_IN_PLAY);
        EXPECT_EQ(bo->strokes, 1);
        EXPECT_EQ(ann->mulligans + bo->mulligans, 0);
        EXPECT_FALSE(ann->dropped || bo->dropped);
        EXPECT_FALSE(ann->holeDone || bo->holeDone);
        // While the ball flies no question opens.
        mGame->OnGuiEvent(c.button, 0);
        EXPECT_STREQ(mHud.GetConfirmKind(), "");
        EXPECT_FALSE(mHud.mCanConcede);
        EXPECT_FALSE(mHud.mMulliganAllowed);

        // The next turn asks again and takes the answer.
        ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
        CGolfPlayer* up = &Current();
        Frame();
        mGame->OnGuiEvent(c.button, 0);
        ASSERT_STREQ(mHud.GetConfirmKind(), c.kind);
        mGame->OnGuiEvent("Confirm_Ok", 0);
        EXPECT_STREQ(mHud.GetConfirmKind(), "");
        if (c.answeredStep >= 0)
        {
            Frame();
            EXPECT_EQ(mGame->GetStep(), c.answeredStep);
        }
        else
            EXPECT_TRUE(up->dropped);
        mGame->Exit();
        delete mGame;
        mGame = nullptr;
        gGolfLogic = nullptr;
    }
}

// The page's concession or mulligan belongs to the turn it was asked in: asked while the ball flies, it is
// dropped at the turn change instead of conceding the next player's hole or taking back his turn.
TEST_F(CourseGameTest, APageRequestDuringTheFlightDoesNotReachTheNextTurn)
{
    for (const int command : {int(WEBCMD_CONCEDE), int(WEBCMD_MULLIGAN)})
    {
        SCOPED_TRACE(command);
        mLog.Start();
        Start(kTwoPlayers);
        ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
        mProvider.ReplaceShot(MakeShot(40.0f, 13.0f, 0.0f, 1));
        ASSERT_TRUE(RunUntilStep(CGSTEP_BALL_IN_PLAY, 60 * 10));
        mGame->OnWebCommand(command);
        ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
        for (int i = 0; i < 10; ++i)
            Frame();
        EXPECT_EQ(mGame->GetStep(), CGSTEP_WAIT_SHOT);
        EXPECT_FALSE(Current().holeDone);
        EXPECT_EQ(Current().mulligans, 0);
        EXPECT_TRUE(mLog.Has("request is dropped: it came after the turn's shot")) << mLog.Text();
        mGame->Exit();
        delete mGame;
        mGame = nullptr;
        gGolfLogic = nullptr;
    }
}

// A mulligan puts every player back where the snapshot before the shot had him, also when a player was
// dropped since: the entries go to the players they were taken of, not shifted onto the next ones.
TEST_F(CourseGameTest, AMulliganRestoresEachPlayerAfterAnotherWasDropped)
{
    Start("<setup><players><p name=\"A\"/><p name=\"B\"/><p name=\"C\"/></players><info course=\"zel_demo\"/>"
          "</setup>");
    Zek::TArray<CGolfPlayer>& players = gPlayerRoster.mPlayers;
    gPlayerRoster.SetCurrentPlayer(&players[2]);
    const int strokes[] = {2, 3, 4};
    for (int i = 0; i < 3; ++i)
        players[i].strokes = strokes[i];
    mGame->RecordShotSnapshot(false);
    // C plays; A leaves the round before the next turn.
    players[2].strokes = 5;
    players[2].holeShots = 1;
    players[0].dropped = true;
    gPlayerRoster.SetCurrentPlayer(&players[1]);
    mGame->RecordShotSnapshot(false);
    players[1].strokes = 9;  // whatever happened since goes
    mGame->Mulligan();
    EXPECT_EQ(players[1].strokes, 3);
    EXPECT_EQ(players[2].strokes, 4);
    EXPECT_EQ(players[2].mulligans, 1) << "C's shot was taken back";
    EXPECT_EQ(players[1].mulligans, 0);
}

// At the turn change the meter of the test mode starts at rest, and the side read-outs of the last shot are
// emptied when the turn goes to another player (one player keeps his last shot's numbers in view).
TEST_F(CourseGameTest, TheTurnChangeClearsThePreviousPlayersShot)
{
    struct Case
    {
        const char* setup;
        int clears;
    };
    const Case cases[] = {
        {kTwoPlayers, 1},
        {"<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\"/></setup>", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.clears);
        Start(c.setup);
        ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
        mProvider.ReplaceShot(MakeShot(40.0f, 13.0f, 0.0f, 1));
        ASSERT_TRUE(RunUntilStep(CGSTEP_BALL_IN_PLAY, 60 * 10));
        // The meter where the swing left it.
        mGame->mMeterState = 4;
        mGame->mMeterValue = -0.3f;
        mGame->mMeterPower = 0.9f;
        mGame->mMeterSide = 0.2f;
        mHud.Clear();
        ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
        EXPECT_EQ(mHud.Count("ClearShotData"), c.clears);
        EXPECT_EQ(mGame->GetMeterState(), 0);
        EXPECT_FLOAT_EQ(mGame->GetMeterValue(), 0.0f);
        EXPECT_FLOAT_EQ(mGame->GetMeterPower(), 0.0f);
        EXPECT_FLOAT_EQ(mGame->mMeterSide, 0.0f);
        std::string meter;
        for (int i = 0; i < mHud.mCalls.Count(); ++i)
            if (std::strncmp(mHud.mCalls[i].GetBuffer(), "ShowSwingMeter", 14) == 0)
                meter = mHud.mCalls[i].GetBuffer();
        EXPECT_EQ(meter, "ShowSwingMeter 0.00 0.00 0 0.00") << "the meter shows nothing of the last swing";
        // The lie panel reads the new player's ball from the turn's first step on: the tee, for a player who
        // has not played.
        if (c.clears > 0)
        {
            int lie = -1;
            for (int i = 0; i < mHud.mCalls.Count() && lie < 0; ++i)
                if (std::strncmp(mHud.mCalls[i].GetBuffer(), "ShowTeeSurface", 14) == 0 ||
                    std::strncmp(mHud.mCalls[i].GetBuffer(), "ShowSurface", 11) == 0)
                    lie = i;
            ASSERT_GE(lie, 0);
            EXPECT_STREQ(mHud.mCalls[lie].GetBuffer(), "ShowTeeSurface");
        }

        // The shot taken back by a mulligan leaves the panels with it: they read "-" until it is played again.
        mHud.Clear();
        const int strokes = Current().strokes;
        if (strokes > 0)
        {
            mGame->mMulliganClicked = true;
            ASSERT_TRUE(RunUntilStep(CGSTEP_MULLIGAN, 10));
            ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
            EXPECT_EQ(Current().strokes, strokes - 1);
            EXPECT_EQ(mHud.Count("ClearShotData"), 1) << "after the mulligan";
        }
        mGame->Exit();
        delete mGame;
        mGame = nullptr;
        gGolfLogic = nullptr;
    }
}

// The turn a concession hands on shows that turn's panels from its first frame, however long its set-up waits
// for the ground under the ball: nothing to aim or swing with (the conceding turn's club and aim frames) from
// the concession until the next turn awaits its shot, the lie of the turn's own ball, and no shot of another player or another hole. The
// next player on the same hole in stroke play, the next hole of a match (no fly-over), and the next hole of a
// player alone.
TEST_F(CourseGameTest, AConcessionsTurnChangeShowsOnlyTheNextTurnsPanels)
{
    const CourseGameTerrain streaming = {AlwaysLoaded, AlwaysReady, GroundReadyAt};
    CourseGame_SetTerrain(&streaming);
    ClubTable_Build(gClubBags);
    gFrameNumber = 1;
    struct Case
    {
        const char* what;
        const char* setup;
        int shotsBefore;  // shots played before the turn that concedes
    };
    const Case cases[] = {
        {"stroke play, the other player's turn", kTwoPlayers, 2},
        {"match play, the next hole",
         "<setup><players><p name=\"Ann\"/><p name=\"Bo\"/></players><info type=\"match\" course=\"zel_demo\" "
         "gimmie=\"3\" pinseed=\"7\"/></setup>",
         2},
        {"one player, the next hole", "<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\"/></setup>",
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        gGroundReady = true;
        Start(c.setup);
        int shots = 0;
        for (int frame = 0; frame < 60 * 60 * 5 && mGame->GetStep() != CGSTEP_CONCEDED; ++frame)
        {
            if (mGame->GetStep() == CGSTEP_WAIT_SHOT && !mProvider.HasQueuedShot())
            {
                if (shots < c.shotsBefore)
                    mProvider.ReplaceShot(MakeShot(30.0f, 13.0f, 0.0f, ++shots));
                else
                    mGame->mConcedeClicked = true;
            }
            Frame();
        }
        ASSERT_EQ(mGame->GetStep(), CGSTEP_CONCEDED);
        const CGolfPlayer* conceding = &Current();
        const int concededHole = mGame->GetHole();

        // From the concession on, until the next turn awaits its shot, nothing is offered to aim or swing with.
        int phase = -1, seen = 0, turnStart = -1, firstFrameEnd = -1, waited = 0, aimShown = 0;
        for (; seen < mHud.mCalls.Count(); ++seen)
            std::sscanf(mHud.mCalls[seen].GetBuffer(), "SetShotPhase %d", &phase);
        aimShown += phase > 1 ? 1 : 0;
        for (int frame = 0; frame < 60 * 60 * 5 && mGame->GetStep() != CGSTEP_WAIT_SHOT; ++frame)
        {
            if (turnStart < 0 && mGame->GetStep() == CGSTEP_NEXT_PLAYER)
            {
                turnStart = mHud.mCalls.Count();
                gGroundReady = false;  // the set-up waits for the ground under the turn's ball
            }
            Frame();
            if (turnStart >= 0 && firstFrameEnd < 0)
                firstFrameEnd = mHud.mCalls.Count();
            for (; seen < mHud.mCalls.Count(); ++seen)
                std::sscanf(mHud.mCalls[seen].GetBuffer(), "SetShotPhase %d", &phase);
            if (mGame->GetStep() == CGSTEP_WAIT_SHOT)
                continue;
            aimShown += phase > 1 ? 1 : 0;
            if (turnStart < 0)
                continue;
            if (mGame->GetStep() == CGSTEP_TURN_SETUP && ++waited == 30)
                gGroundReady = true;
        }
        ASSERT_EQ(mGame->GetStep(), CGSTEP_WAIT_SHOT);
        Frame();  // the turn awaits its shot
        ASSERT_GE(turnStart, 0);
        EXPECT_EQ(aimShown, 0) << "frames with something to aim or swing with from the concession to the next turn";
        EXPECT_GE(waited, 30) << "the set-up waited for the ground";
        const bool otherTurn = &Current() != conceding || mGame->GetHole() != concededHole;
        EXPECT_TRUE(otherTurn);
        int lie = -1, club = -1, clear = -1, aim = -1;
        for (int i = turnStart; i < mHud.mCalls.Count(); ++i)
        {
            const char* call = mHud.mCalls[i].GetBuffer();
            if (lie < 0 &&
                (std::strncmp(call, "ShowSurface", 11) == 0 || std::strncmp(call, "ShowTeeSurface", 14) == 0))
                lie = i;
            if (club < 0 && std::strncmp(call, "ShowClubName", 12) == 0)
                club = i;
            if (clear < 0 && std::strcmp(call, "ClearShotData") == 0)
                clear = i;
            if (aim < 0 && std::strcmp(call, "SetShotPhase 2") == 0)
                aim = i;
        }
        ASSERT_GE(aim, 0);
        EXPECT_GE(lie, 0);
        EXPECT_LT(lie, firstFrameEnd) << "the lie is the turn's from its first frame";
        EXPECT_GE(club, 0);
        EXPECT_LT(club, aim) << "the club is the turn's before it is shown";
        EXPECT_GE(clear, 0) << "the last turn's shot is not shown as this one's";
        EXPECT_LT(clear, aim);
        mGame->Exit();
        delete mGame;
        mGame = nullptr;
        gGolfLogic = nullptr;
    }
    gFrameNumber = 0;
}

// Scripted shots through the provider's queue play a two-player round of the demo course to its end.
TEST_F(CourseGameTest, TwoPlayersPlayTheDemoCourseToTheEnd)
{
    Start(kTwoPlayers);
    int shots = 0;
    for (int frame = 0; frame < 60 * 60 * 120 && mGame->GetHole() != 19; ++frame)
    {
        if (mGame->GetStep() == CGSTEP_WAIT_SHOT && !mProvider.HasQueuedShot())
        {
            // Aimed at the pin by the logic; the speed grows with the distance.
            const float d = mGame->GetDistanceToPin();
            const float speed = std::fmin(6.0f + 0.28f * d, 75.0f);
            mProvider.ReplaceShot(MakeShot(speed, d > 40.0f ? 13.0f : 3.0f, 0.0f, ++shots));
        }
        Frame();
    }
    ASSERT_EQ(mGame->GetHole(), 19) << "stuck in step " << mGame->GetStep();
    RunUntilStep(CGSTEP_ROUND_OVER, 60 * 60);
    EXPECT_EQ(mGame->GetStep(), CGSTEP_ROUND_OVER);

    for (int i = 0; i < 2; ++i)
    {
        const CGolfPlayer& p = gPlayerRoster.mPlayers[i];
        for (int h = 0; h < 18; ++h)
        {
            EXPECT_GE(p.holeStrokes[h], 2) << p.name.GetBuffer() << " hole " << h + 1;
            // Picked up at par + 5, or holed with up to three counted putts on top.
            EXPECT_LE(p.holeStrokes[h], gCourse.mHoles[h].par + 8) << p.name.GetBuffer() << " hole " << h + 1;
            EXPECT_EQ(p.holeResults[h], p.holeStrokes[h] - gCourse.mHoles[h].par);
        }
    }
    const std::string saved = ReadFile(mUser.File("lastgame.xml"));
    EXPECT_NE(saved.find("hole=\"19\""), std::string::npos);
    EXPECT_NE(saved.find("<p name=\"Ann\" tee=\"white\""), std::string::npos);
    EXPECT_NE(saved.find("s17=\""), std::string::npos);

    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(mUser.File("Stats")))
    {
        ++files;
        cJSON* tree = cJSON_Parse(ReadFile(entry.path().string()).c_str());
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(tree, "Shots")), gPlayerRoster.mSnapshots.Count());
        cJSON_Delete(tree);
    }
    EXPECT_EQ(files, 1);
    EXPECT_GE(mHud.Count("ShowMessage 0 $$Hole 18"), 1);
}

// Every mode's round ends as a stroke round does: a round of two chosen holes in stroke play, in a scramble,
// and a match decided on its last hole. At its end the final card is in front (one click closes it), the message
// tells the match's result or that the round is over, nothing is left to swing at (the shot phase is 0, no button of the turn is live and a shot is not
// played), the saved round is over (no round to resume) and "Exit" leaves at once, without asking about a round
// that is over.
TEST_F(CourseGameTest, EveryModesRoundEndsWithItsCardAndNothingToSwingAt)
{
    struct Case
    {
        const char* type;
        const char* holes;
        int turns;            // the turns the round takes, each conceding its hole
        const char* message;  // what the end says: the match's result, or that the round is over
    };
    // The match's one hole: Ann tees off first and concedes it, which gives the hole and the match to Bo
    // without a turn of his. The scramble's side plays one ball: the turn that concedes it ends the hole.
    const Case cases[] = {{"stroke", "h1=\"1\" h2=\"1\"", 4, "$$round_over"},
                          {"scramble", "h1=\"1\" h2=\"1\"", 2, "$$round_over"},
                          {"match", "h1=\"1\"", 1, "Bo wins match"}};
    // At 60 frames a second and at one: the round's waits are the wall clock's or the frame's, whichever is
    // longer, and its end comes the same.
    for (const float dt : {kH, 1.0f})
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.type) + (dt < 1.0f ? " at 60 frames a second" : " at one frame a second"));
        const std::string setup = std::string("<setup><players><p name=\"Ann\"/><p name=\"Bo\"/></players>"
                                              "<info type=\"") +
                                  c.type + "\" course=\"zel_demo\" gimmie=\"3\" pinseed=\"7\"/><holes " + c.holes +
                                  "/></setup>";
        Start(setup.c_str());
        mHud.Clear();
        // Every turn concedes its hole.
        int turns = 0;
        for (int frame = 0; frame < 60 * 60 * 10 && mGame->GetStep() != CGSTEP_ROUND_OVER; ++frame)
        {
            if (mGame->GetStep() == CGSTEP_WAIT_SHOT)
            {
                mGame->mConcedeClicked = true;
                Frame(dt);
                turns += mGame->GetStep() == CGSTEP_CONCEDED ? 1 : 0;
                continue;
            }
            Frame(dt);
        }
        ASSERT_EQ(mGame->GetStep(), CGSTEP_ROUND_OVER);
        EXPECT_EQ(turns, c.turns) << "a hole decided is not played on";
        for (int i = 0; i < 3; ++i)
            Frame(dt);

        int phase = -1;
        for (int i = 0; i < mHud.mCalls.Count(); ++i)
            std::sscanf(mHud.mCalls[i].GetBuffer(), "SetShotPhase %d", &phase);
        EXPECT_EQ(phase, 0) << "the last shot phase of the round";
        EXPECT_TRUE(mHud.mScorecardShown) << "the final card";
        EXPECT_FALSE(mHud.mCanDropPlayer || mHud.mCanConcede || mHud.mMulliganAllowed || mHud.mFlagInfo);
        EXPECT_STREQ(mHud.mMessage[HUDMSG_TEXT].GetBuffer(), c.message);
        // The final card is open: each click on "Scorecard" closes or opens it, the first one included.
        for (const bool shown : {false, true, false})
        {
            mGame->OnGuiEvent("Scorecard", 0);
            Frame(dt);
            EXPECT_EQ(mHud.mScorecardShown, shown) << "after a click";
        }
        ShotRefusal reason = SHOTREFUSED_COUNT;
        EXPECT_EQ(mGame->GetShotIntake(reason), SHOT_REFUSED);
        EXPECT_EQ(reason, SHOTREFUSED_ROUND_OVER);

        // The saved round is over too: the main menu offers no round to resume.
        SavedGameSummary saved;
        EXPECT_TRUE(SavedGame_Summarize(ReadFile(mUser.File("lastgame.xml")).c_str(), saved));
        EXPECT_EQ(saved.hole, kSavedGameHoles + 1) << "the saved round is over";

        EXPECT_FALSE(mGame->LeavingLosesPlay());
        mGame->OnGuiEvent("Exit", 0);
        EXPECT_TRUE(mGame->IsExitRequested()) << "left at once";
        EXPECT_STREQ(mHud.GetConfirmKind(), "") << "no question about a round that is over";

        mGame->Exit();
        delete mGame;
        mGame = nullptr;
        gGolfLogic = nullptr;
    }
}

// A match decided before its last hole ends as any round does; when the players go on with the holes left,
// the card gives way to the next turn and the round takes shots again; while it is over, leaving asks nothing,
// and a round under way asks before it is left. The saved round follows: over (the hole after the last, which
// the main menu does not offer to resume) while the match is decided, the hole played again once it goes on.
TEST_F(CourseGameTest, ADecidedMatchEndsAndGoesOnOnlyWhenThePlayersChooseTo)
{
    Start("<setup><players><p name=\"Ann\"/><p name=\"Bo\"/></players>"
          "<info type=\"match\" course=\"zel_demo\" gimmie=\"3\" pinseed=\"7\"/></setup>");
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    EXPECT_TRUE(mGame->LeavingLosesPlay());
    mGame->OnGuiEvent("Exit", 0);
    EXPECT_STREQ(mHud.GetConfirmKind(), "exit") << "a round under way asks";
    mGame->OnGuiEvent("Confirm_Cancel", 0);
    EXPECT_FALSE(mGame->IsExitRequested());

    // As the match rule ends the round when it is decided with holes to spare.
    mGame->SetGameStepFromRules(CGSTEP_ROUND_OVER);
    mHud.ShowConfirm("continuematch");
    Frame();
    EXPECT_EQ(mGame->GetStep(), CGSTEP_ROUND_OVER);
    EXPECT_TRUE(mHud.mScorecardShown);
    EXPECT_FALSE(mGame->LeavingLosesPlay());
    const auto savedHole = [&]
    {
        SavedGameSummary saved;
        EXPECT_TRUE(SavedGame_Summarize(ReadFile(mUser.File("lastgame.xml")).c_str(), saved));
        return saved.hole;
    };
    EXPECT_EQ(savedHole(), kSavedGameHoles + 1) << "the decided match is saved as over";
    mGame->OnGuiEvent("Confirm_Ok", 0);
    EXPECT_FALSE(mHud.mScorecardShown) << "the card gives way to the next turn";
    EXPECT_EQ(savedHole(), mGame->GetHole()) << "the round going on is saved on its hole";
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    ShotRefusal reason = SHOTREFUSED_COUNT;
    EXPECT_EQ(mGame->GetShotIntake(reason), SHOT_TAKEN);
    EXPECT_TRUE(mGame->LeavingLosesPlay());
}

// The course's name and location come from the course file the setup names, or, when the setup names the
// course by its folder, from the course file the round loaded; the "Halvekname" stands for the name.
TEST_F(CourseGameTest, CourseNameAndLocationComeFromTheCourseFile)
{
    const std::string own = mUser.File("own_course.xml");
    {
        std::ofstream out(own);
        out << "<CourseInfo><Info CourseName=\"Long Name\" Halvekname=\"Short\" Location=\"Hill Side\"/></CourseInfo>";
    }
    // A course file larger than other documents may be is read as a course's file, under its own cap.
    const std::string large = mUser.File("large_course.xml");
    {
        std::ofstream out(large);
        out << "<CourseInfo><Info CourseName=\"Large\" Location=\"Wide\"/></CourseInfo>" << std::string(96 << 10, ' ');
    }
    Zek::FileKind_SetMaxBytes(Zek::FILE_KIND_XML, 64 << 10);
    const struct
    {
        std::string course;
        const char* name;
        const char* location;
    } cases[] = {{"zel_demo", "ZEL Demo Links", "Demo Valley"},
                 {"courses/zel_demo/Course.xml", "ZEL Demo Links", "Demo Valley"},
                 {own, "Short", "Hill Side"},
                 {large, "Large", "Wide"}};
    for (const auto& c : cases)
    {
        gCourse.mDisplayName = "before";
        gCourse.mLocation = "before";
        const std::string setup =
            "<setup><players><p name=\"Ann\"/></players><info course=\"" + c.course + "\"/></setup>";
        Start(setup.c_str());
        EXPECT_STREQ(gCourse.mDisplayName.GetBuffer(), c.name) << c.course;
        EXPECT_STREQ(gCourse.mLocation.GetBuffer(), c.location) << c.course;
        mGame->Exit();
        delete mGame;
        mGame = nullptr;
        gGolfLogic = nullptr;
    }
    Zek::FileKind_SetMaxBytes(Zek::FILE_KIND_XML, -1);
}

// The green-view check box sets the green view as the player left the box, and the minimap follows at once.
TEST_F(CourseGameTest, GreenViewFollowsItsCheckBox)
{
    CMinimapRecorder minimap;
    Minimap_Set(&minimap);
    Start("<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\"/></setup>");
    for (const bool checked : {true, false, true})
    {
        mHud.SetGreenViewChecked(checked);
        minimap.mCalls.Clear();
        mGame->OnGuiEvent("CheckBoxGreenView", 0);
        EXPECT_EQ(mGame->mGreenView, checked);
        EXPECT_EQ(minimap.mCalls.Count(), 1) << "the map is updated with the click";
    }
    mGame->Exit();
    delete mGame;
    mGame = nullptr;
    gGolfLogic = nullptr;
    Minimap_Set(nullptr);
}

// A player's drop button first asks ("Confirm Drop"); the second click drops that player.
TEST_F(CourseGameTest, DropButtonAsksBeforeItDropsThePlayer)
{
    Zek::CGui gui;
    auto* root = new Zek::CGuiFrame(&gui);
    gui.SetRoot(root);
    auto* button = new Zek::CGuiFrame(&gui);
    button->SetName("drop_player1");
    auto* text = new Zek::CGuiFrame_Text(&gui);
    text->SetName("Text");
    text->SetText("Drop");
    Zek::CGuiFrame::AddChild(button, text);
    Zek::CGuiFrame::AddChild(root, button);
    mHud.mFrames = &gui;
    Start(kTwoPlayers);
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));

    mGame->OnGuiEvent("drop_player1", 0);
    EXPECT_STREQ(text->GetText(), "Confirm Drop");
    EXPECT_FALSE(gPlayerRoster.mPlayers[1].dropped);
    mGame->OnGuiEvent("drop_player1", 0);
    EXPECT_TRUE(gPlayerRoster.mPlayers[1].dropped);
    EXPECT_FALSE(gPlayerRoster.mPlayers[0].dropped);
    mHud.mFrames = nullptr;
}

// The hit button of the course game: pressed it holds the hit power at full, released it fires the test
// shot from where it was let go (with Control and Shift held) and the power falls back to nothing.
TEST_F(CourseGameTest, HitButtonFiresTheTestShotFromTheClick)
{
    Zek::CGui gui;
    auto* button = new Zek::CGuiFrame(&gui);
    button->SetName("HitButton");
    button->SetPosKeyInt(Zek::Vector2i(100, 50));
    button->SetSizeKeyInt(Zek::Vector2i(400, 80));
    gui.SetRoot(button);
    mHud.mFrames = &gui;
    gFrameNumber = 1;
    Input_Reset();
    Input_OnKeyDown(KEY_LEFT_CONTROL);
    Input_OnKeyDown(340);  // left Shift
    Start("<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\"/></setup>");
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    mGame->SetClub(0);
    mProvider.params.clear();
    mProvider.testShots.clear();

    mGame->OnGuiEvent("HitButton", 2);
    Frame();
    EXPECT_FLOAT_EQ(mGame->GetMeterValue(), 1.0f);
    gInputState.mouseX = 400;  // three quarters across: side 0.5
    mGame->OnGuiEvent("HitButton", 0);
    EXPECT_EQ(mProvider.Count("sidespin=0.5"), 1);
    ASSERT_EQ(mProvider.testShots.size(), 1u);
    EXPECT_FLOAT_EQ(mProvider.testShots[0], 1.0f);
    EXPECT_FLOAT_EQ(mGame->GetMeterValue(), 0.0f);
    // A click that was never pressed is no shot.
    mGame->OnGuiEvent("HitButton", 0);
    EXPECT_EQ(mProvider.testShots.size(), 1u);
    // Pressed and let go within one slow frame: the same full hit.
    mGame->OnGuiEvent("HitButton", 2);
    mGame->OnGuiEvent("HitButton", 0);
    ASSERT_EQ(mProvider.testShots.size(), 2u);
    EXPECT_FLOAT_EQ(mProvider.testShots[1], 1.0f);
    Input_Reset();
    gFrameNumber = 0;
    mHud.mFrames = nullptr;
}

// While putting, the ball shows no path.
TEST_F(CourseGameTest, PuttingClearsThePathTube)
{
    Start("<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\"/></setup>");
    CGolfBall* ball = mGame->mBall ? mGame->mBall->GetGolfBall() : nullptr;
    ASSERT_NE(ball, nullptr);
    CBallPath* path = ball->GetPath();
    ASSERT_NE(path, nullptr);
    for (const bool putting : {false, true})
    {
        path->Start(Zek::Vector3(10.0f, 10.0f, 10.0f), Zek::Vector3(0.0f, 0.0f, -1.0f));
        for (int i = 1; i <= 4; ++i)
            path->AddPoint(true, 0.0f, Zek::Vector3(10.0f, 10.0f + i, 10.0f - 5.0f * i), 0.1f);
        ASSERT_GT(path->GetKeyCount(), 0);
        mGame->SetPuttingMode(putting);
        mGame->Update(kH);
        EXPECT_EQ(path->GetKeyCount() == 0, putting) << putting;
    }
}

// The pins of a round: the pole's material is biased so the thin pole keeps its shadow, and the flags carry
// the game's logo from the generated content.
TEST_F(CourseGameTest, PinPoleKeepsItsShadowAndTheFlagsCarryTheLogo)
{
    Start("<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\"/></setup>");
    Entity* zone = new Entity("Zone <0, 0>");
    Entity* flagEntity = new Entity("golf_pin");
    GolfPin* pin = flagEntity->AddGolfPin();
    ASSERT_NE(pin, nullptr);
    pin->pinId = gCourse.mHoles[0].number;
    Material* pole = Material_Create();
    Material* flag = Material_Create();
    ASSERT_TRUE(pole && flag);
    pin->pinMaterial = pole;
    pin->flagMaterial = flag;
    zone->InsertChild(flagEntity, false, Entity::INSERT_BACK);
    flagEntity->SetWorldPosition(Pin(1));
    gScene.AddEntity(zone);

    mGame->PlaceCourseFlags(false);
    EXPECT_FLOAT_EQ(pole->shadowBiasScale, -0.5f);
    ASSERT_EQ(flag->textureCount, 1);
    EXPECT_EQ(flag->textureKinds[0], TEXKIND_ALBEDO);
    ASSERT_NE(flag->textures[0], nullptr);
    EXPECT_STREQ(flag->textures[0]->GetName().GetBuffer(), "content_parvane/textures/HV/KelvaneLogo.png");
    EXPECT_FALSE(mLog.Has("Failed to load texture: content_parvane/textures/HV/KelvaneLogo.png")) << mLog.Text();
    EXPECT_EQ(gCourse.mHoles[0].pinObject, pin);

    mGame->Exit();
    delete mGame;
    mGame = nullptr;
    gGolfLogic = nullptr;
    pin->pinMaterial = nullptr;
    pin->flagMaterial = nullptr;
    // As the factory releases a material: the logo's reference goes with the flag's.
    flag->ReleaseResources();
    Material_Destroy(pole);
    Material_Destroy(flag);
    gScene.RemoveEntity(zone);
    zone->Delete();
}

// The HUD's round flags follow the steps: concede, the score card and the flag panel while a shot is awaited;
// the hole score between holes, once the round has moved on, and the green view of the hole before gone by the
// next fly-over; nothing after the round ends.
TEST_F(CourseGameTest, TheHudsRoundFlagsFollowTheSteps)
{
    Start(kTwoPlayers);
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    Frame();
    EXPECT_TRUE(mHud.mCanConcede);
    EXPECT_TRUE(mHud.mCanShowScorecard);
    EXPECT_TRUE(mHud.mFlagInfo);
    EXPECT_FALSE(mHud.mShowHoleScore);
    EXPECT_FALSE(mHud.mWarnLoft);
    EXPECT_FALSE(mHud.mWarnBunker);

    // The score card stays closable while it is open.
    mGame->mScorecardClicked = true;
    mGame->GameStep(0.0f);
    mGame->mScorecardClicked = false;
    ASSERT_EQ(mGame->GetStep(), CGSTEP_SCORECARD);
    Frame();
    EXPECT_TRUE(mHud.mCanShowScorecard);
    EXPECT_FALSE(mHud.mCanConcede);
    mGame->mScorecardClicked = true;
    mGame->GameStep(0.0f);
    mGame->mScorecardClicked = false;
    ASSERT_EQ(mGame->GetStep(), CGSTEP_WAIT_SHOT);

    // The green view chosen on this hole; then both players concede it.
    mHud.SetGreenViewChecked(true);
    mGame->OnGuiEvent("CheckBoxGreenView", 0);
    ASSERT_TRUE(mGame->mGreenView);
    for (int frame = 0; frame < 60 * 60 && mGame->GetStep() != CGSTEP_BETWEEN_HOLES; ++frame)
    {
        if (mGame->GetStep() == CGSTEP_WAIT_SHOT)
            mGame->mConcedeClicked = true;
        Frame();
        if (mGame->GetStep() != CGSTEP_WAIT_SHOT)
        {
            EXPECT_FALSE(mHud.mCanConcede) << "step " << mGame->GetStep();
            EXPECT_FALSE(mHud.mFlagInfo) << "step " << mGame->GetStep();
        }
    }
    ASSERT_EQ(mGame->GetStep(), CGSTEP_BETWEEN_HOLES);
    EXPECT_EQ(mGame->GetHole(), 2);
    EXPECT_TRUE(mHud.mShowHoleScore);
    EXPECT_FALSE(mHud.mCanShowScorecard);
    ASSERT_TRUE(RunUntilStep(CGSTEP_FLYOVER_SETUP, 60 * 10) || mGame->GetStep() != CGSTEP_BETWEEN_HOLES);
    EXPECT_FALSE(mHud.mShowHoleScore);
    // The next hole's fly-over and tee start in the usual view, and its box says so.
    EXPECT_FALSE(mGame->mGreenView);
    EXPECT_FALSE(mHud.IsGreenViewChecked());

    mGame->Exit();
    delete mGame;
    mGame = nullptr;
    gGolfLogic = nullptr;
    EXPECT_FALSE(mHud.mCanConcede || mHud.mCanShowScorecard || mHud.mShowHoleScore || mHud.mFlagInfo);
}

// The mulligan panel speaks of the turn it is shown at: after another player's holed putt (which stands) it
// offers nothing and says there is no shot to take back, naming nobody; a resumed round keeps the allowance
// it was started with, however the options stand when it resumes.
// A ball holed by the gimme stands: at the next turn the greyed button says that the player holed out, and so it
// does after the round is resumed there.
TEST_F(CourseGameTest, AfterAHoledPuttTheMulliganPanelSaysHoledOut)
{
    gMulliganAllowance = 1;
    FirstShotSavedAtTheNextTurn(
        "<setup><players><p name=\"Anna\"/><p name=\"Ben\"/></players>"
        "<info type=\"stroke\" course=\"zel_demo\" gimmie=\"99\" pinseed=\"7\"/><holes h1=\"1\"/></setup>",
        "Ben");
    ASSERT_FALSE(HasFailure());
    // Ben putts in from two metres.
    const Zek::Vector3 pin = Pin(1);
    mGame->mBall->SetLiePosition(Zek::Vector3(pin.x + 2.0f, kGround + 0.021f, pin.z));
    mProvider.ReplaceShot(MakeShot(0.8f, 0.0f, 0.0f, 2));
    ASSERT_TRUE(RunUntilStep(CGSTEP_BALL_IN_PLAY, 60 * 10));
    mHud.Clear();
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    ASSERT_STREQ(Current().name.GetBuffer(), "Anna");
    EXPECT_TRUE(gPlayerRoster.mPlayers[1].holeDone);
    EXPECT_EQ(gPlayerRoster.mPlayers[1].strokeReason, STROKE_REASON_GIMME);
    EXPECT_EQ(mHud.Count("ShowMulligans -1 Ben"), 1) << "Ben's holed putt stands";
    EXPECT_EQ(mHud.Count("ShowMulligans -2"), 0);
    EXPECT_FALSE(mGame->mMulliganOffered);

    // Saved at Anna's turn; the options are back at their unlimited choice when the round resumes.
    const std::string saved = mGame->GetSavedGameText().GetBuffer();
    EXPECT_NE(saved.find("mulliganlimit=\"1\""), std::string::npos) << saved;
    mGame->Exit();
    delete mGame;
    gScene.CompactEntities();
    gMulliganAllowance = 4;
    mHud.Clear();
    Start(saved.c_str(), true);
    EXPECT_EQ(gMulliganAllowance, 1);
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    EXPECT_EQ(mHud.Count("ShowMulligans -1 Ben"), 1) << "the panel's line after the resume";
    EXPECT_FALSE(mGame->mMulliganOffered);
    gMulliganAllowance = 4;
}

// The player's online link as a logged-in player has it; the service itself is never reached here.
struct LoggedInLink : IGolfOnline
{
    bool IsLoggedIn() const override { return true; }
};

// A saved round's text without the attributes named, as a file that does not keep them; a name "*x" stands for
// every attribute whose name ends in x ("*before": the state before the hole's newest shot).
std::string WithoutAttributes(const std::string& text, std::initializer_list<std::string> names)
{
    std::string out = text;
    for (const std::string& name : names)
    {
        const std::string pattern =
            name[0] == '*' ? " [a-z]*" + name.substr(1) + "=\"[^\"]*\"" : " " + name + "=\"[^\"]*\"";
        out = std::regex_replace(out, std::regex(pattern), "");
    }
    return out;
}

// A player's "pos" in a saved round's text.
std::string SavedPosition(const std::string& saved, const char* name)
{
    const size_t at = saved.find(" pos=\"", saved.find(std::string("<p name=\"") + name + "\""));
    return at == std::string::npos ? std::string() : saved.substr(at + 6, saved.find('"', at + 6) - at - 6);
}

// The round as a mulligan leaves it: whose turn, and each player's lie, strokes, shots and mulligans; the saved
// round written at that turn.
struct AfterMulligan
{
    std::string current;
    std::vector<Zek::Vector3> lies;
    std::vector<int> strokes, shots, mulligans;
    std::string saved;
};

// The window closed right after a shot and the round resumed: the turn's mulligan takes the shot back as it
// would have without the resume, or, where the resume could not carry what that needs (a file of an older game,
// or online, where the service's stroke of the shot is not kept), the greyed button says that the shot was
// played before the resume.
TEST_F(CourseGameTest, AShotJustBeforeAResumeIsTakenBackOrTheButtonSaysWhy)
{
    // The round leaves the first hole out: the saved round holds it as not played, before and after the resume.
    const char setup[] = "<setup><players><p name=\"Sam\"/><p name=\"Kim\"/></players>"
                         "<info type=\"stroke\" course=\"zel_demo\" gimmie=\"3\" pinseed=\"7\"/>"
                         "<holes h2=\"1\" h3=\"1\"/></setup>";
    gMulliganAllowance = 2;
    const auto takeMulligan = [&]
    {
        mGame->OnGuiEvent("Mulligan", 0);
        mGame->OnGuiEvent("Confirm_Ok", 0);
        Frame();
    };
    const auto state = [&]
    {
        AfterMulligan after;
        after.current = Current().name.GetBuffer();
        for (const CGolfPlayer& p : gPlayerRoster.mPlayers)
        {
            after.lies.push_back(p.ball->GetPosition());
            after.strokes.push_back(p.strokes);
            after.shots.push_back(p.holeShots);
            after.mulligans.push_back(p.mulligans);
        }
        after.saved = mGame->GetSavedGameText().GetBuffer();
        return after;
    };
    const auto restart = [&](const std::string& text, bool resume)
    {
        Leave();
        Start(text.c_str(), resume);
    };

    // Sam's drive; the window closes at Kim's turn, which offers it back to him.
    Start(setup);
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    mProvider.ReplaceShot(MakeShot(45.0f, 14.0f, 20.0f, 1));
    ASSERT_TRUE(RunUntilStep(CGSTEP_BALL_IN_PLAY, 60 * 10));
    mHud.Clear();
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    ASSERT_STREQ(Current().name.GetBuffer(), "Kim");
    EXPECT_EQ(mHud.Count("ShowMulligans 3 Sam"), 1);
    const std::string saved = mGame->GetSavedGameText().GetBuffer();
    ASSERT_NE(saved.find("<scorecard h0=\"0\" s0=\"0\"/>"), std::string::npos) << saved;

    // Taken without the resume.
    takeMulligan();
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    const AfterMulligan reference = state();
    ASSERT_EQ(reference.current, "Sam");
    ASSERT_EQ(reference.strokes[0], 0);
    ASSERT_EQ(reference.mulligans[0], 1);

    // The same file as an older game wrote it: none of what the mulligan needs.
    const std::string older = WithoutAttributes(saved, {"*before", "struck", "counter", "teeorder", "masterdrag"});
    ASSERT_EQ(older.find("before"), std::string::npos) << older;

    // The game service hands an online round over where its hole stands, Sam's drive played.
    const std::string service = "<setup><players><p name=\"Sam\"><resume shots=\"1\" hole=\"2\" pos=\"" +
                                SavedPosition(saved, "Sam") +
                                "\"/></p><p name=\"Kim\"/></players>"
                                "<info type=\"stroke\" course=\"zel_demo\" gimmie=\"3\" pinseed=\"7\"/>"
                                "<holes h2=\"1\" h3=\"1\" hid2=\"2\" hid3=\"3\"/></setup>";

    LoggedInLink online;
    const struct
    {
        const char* what;
        const std::string& text;
        bool resume;  // a saved round resumed, else a set-up
        bool online;
        const char* shown;  // the panel at Kim's turn after the resume
        bool offered;
    } cases[] = {
        {"the saved round", saved, true, false, "ShowMulligans 3 Sam", true},
        {"a round saved by an older game", older, true, false, "ShowMulligans -3 ", false},
        {"online", saved, true, true, "ShowMulligans -3 ", false},
        {"online, resumed by the service", service, false, true, "ShowMulligans -3 ", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        GolfOnline_Set(c.online ? &online : nullptr);
        restart(c.text, c.resume);
        ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
        ASSERT_STREQ(Current().name.GetBuffer(), "Kim");
        // The resumed round saves itself at the turn as it was saved: the hole left out is still not played.
        if (&c.text == &saved)
        {
            EXPECT_EQ(std::string(mGame->GetSavedGameText().GetBuffer()), saved);
        }
        EXPECT_EQ(mHud.Count(c.shown), 1) << mHud.Count("ShowMulligans");
        EXPECT_EQ(mGame->mMulliganOffered, c.offered);
        GolfOnline_Set(nullptr);
        takeMulligan();
        if (!c.offered)
        {
            // The shot stands: Kim's turn goes on.
            EXPECT_EQ(mGame->GetStep(), CGSTEP_WAIT_SHOT);
            EXPECT_EQ(gPlayerRoster.mPlayers[0].strokes, 1);
            EXPECT_EQ(gPlayerRoster.mPlayers[0].mulligans, 0);
            continue;
        }
        ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
        const AfterMulligan after = state();
        EXPECT_EQ(after.current, reference.current);
        EXPECT_EQ(after.strokes, reference.strokes);
        EXPECT_EQ(after.shots, reference.shots);
        EXPECT_EQ(after.mulligans, reference.mulligans);
        for (size_t i = 0; i < after.lies.size(); ++i)
            EXPECT_LT((after.lies[i] - reference.lies[i]).Length(), 0.001f) << i;
        EXPECT_EQ(after.saved, reference.saved);
        // Played again from the tee, the shot counts once.
        mProvider.ReplaceShot(MakeShot(45.0f, 14.0f, 0.0f, 2));
        ASSERT_TRUE(RunUntilStep(CGSTEP_BALL_IN_PLAY, 60 * 10));
        EXPECT_EQ(gPlayerRoster.mPlayers[0].strokes, 1);
    }
    gMulliganAllowance = 4;
}

// A saved round's text with one player's attribute set to the text given, as a hand edit leaves it.
std::string Edited(const std::string& saved, const char* player, const char* attribute, const std::string& value)
{
    const size_t element = saved.find(std::string("<p name=\"") + player + "\"");
    const size_t at = saved.find(std::string(" ") + attribute + "=\"", element);
    if (element == std::string::npos || at == std::string::npos || at > saved.find('>', element))
        return saved;
    const size_t from = at + std::strlen(attribute) + 3;
    return saved.substr(0, from) + value + saved.substr(saved.find('"', from));
}

// lastgame.xml edited by hand: a lie or the lie before the hole's newest shot that is not three finite numbers,
// or a stroke count no hole has, is refused with one line naming it, and the round resumes without it: the ball
// on its player's tee (never at the course's origin), the newest shot taken back only where every lie before it
// reads, and a hole read as not begun with nothing to take back. The rows are what a player might type.
TEST_F(CourseGameTest, AHandEditedSavedRoundResumesWithoutWhatItCannotRead)
{
    gMulliganAllowance = 2;
    const std::string saved = DriveSavedAtKimsTurn(kSamAndKim);
    ASSERT_FALSE(HasFailure());
    const Zek::Vector3 drive = gPlayerRoster.mPlayers[0].ball->GetPosition();
    Zek::Vector3 samTee, kimTee, aim, pin;
    ASSERT_TRUE(gCourse.GetTeeAndPin(2, &samTee, gPlayerRoster.mPlayers[0].tee, &aim, &pin));
    ASSERT_TRUE(gCourse.GetTeeAndPin(2, &kimTee, gPlayerRoster.mPlayers[1].tee, &aim, &pin));
    ASSERT_GT((drive - samTee).Length(), 20.0f);

    enum Where
    {
        AT_DRIVE,  // Sam's ball where his drive came to rest
        AT_TEE,    // on his tee
    };
    const char* const kTee = "; the ball is put on the player's tee of the hole";
    const char* const kBefore = "; the last shot cannot be taken back";
    const char* const kNotBegun = ": player 1's hole is read as not begun, his ball on his tee, and its last shot "
                                  "cannot be taken back";
    const struct
    {
        const char* player;
        const char* attribute;
        const char* text;  // null: the saved round untouched
        const char* line;  // the one line's end
        Where sam;
        const char* shown;  // the mulligan panel at the turn
        bool offered;
        const char* turn = "Kim";
    } rows[] = {
        {"Sam", "pos", nullptr, nullptr, AT_DRIVE, "ShowMulligans 3 Sam", true},
        {"Sam", "pos", "by the bunker", kTee, AT_TEE, "ShowMulligans 3 Sam", true},
        {"Sam", "pos", "nan nan nan", kTee, AT_TEE, "ShowMulligans 3 Sam", true},
        {"Sam", "pos", "inf 10 300", kTee, AT_TEE, "ShowMulligans 3 Sam", true},
        {"Sam", "pos", "250 10", kTee, AT_TEE, "ShowMulligans 3 Sam", true},
        {"Sam", "liebefore", "left of the tree", kBefore, AT_DRIVE, "ShowMulligans -3 ", false},
        {"Sam", "liebefore", "nan nan nan", kBefore, AT_DRIVE, "ShowMulligans -3 ", false},
        {"Kim", "liebefore", "-inf 10 300", kBefore, AT_DRIVE, "ShowMulligans -3 ", false},
        {"Sam", "liebefore", "250 10", kBefore, AT_DRIVE, "ShowMulligans -3 ", false},
        // Sam's hole not begun: his tee shot is the turn's.
        {"Sam", "shots", "-4", kNotBegun, AT_TEE, "ShowMulligans -2 ", false, "Sam"},
    };
    int untouched = -1;  // the warnings of the untouched round's resume
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.text ? std::string(row.player) + " " + row.attribute + "=\"" + row.text + "\"" : "untouched");
        const std::string text = row.text ? Edited(saved, row.player, row.attribute, row.text) : saved;
        ASSERT_TRUE(!row.text || text != saved);
        Leave();
        mLog.Start();
        Start(text.c_str(), true);
        ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
        ASSERT_STREQ(Current().name.GetBuffer(), row.turn);
        const std::string all = mLog.Text();
        int warnings = 0;
        for (size_t at = all.find("- Warning -"); at != std::string::npos; at = all.find("- Warning -", at + 1))
            ++warnings;
        if (!row.text)
            untouched = warnings;
        else
        {
            EXPECT_EQ(warnings, untouched + 1) << all;
            const std::string line = std::string("<p ") + row.attribute + "=\"" + row.text + "\"> ";
            EXPECT_EQ(all.find(line), all.rfind(line)) << all;
            EXPECT_NE(all.find(line), std::string::npos) << all;
            EXPECT_NE(all.find(row.line, all.find(line)), std::string::npos) << all;
        }
        // No ball at the course's origin: Sam's where the file or his tee puts it, Kim's on her tee.
        const Zek::Vector3 sam = gPlayerRoster.mPlayers[0].ball->GetPosition();
        const Zek::Vector3 kim = gPlayerRoster.mPlayers[1].ball->GetPosition();
        const Zek::Vector3 expected = row.sam == AT_DRIVE ? drive : samTee;
        EXPECT_LT(Zek::Vector3(sam.x - expected.x, 0.0f, sam.z - expected.z).Length(), 0.01f) << sam.x << " " << sam.z;
        EXPECT_LT(Zek::Vector3(kim.x - kimTee.x, 0.0f, kim.z - kimTee.z).Length(), 0.5f);
        EXPECT_EQ(gPlayerRoster.mPlayers[0].strokes, row.sam == AT_TEE && row.line == kNotBegun ? 0 : 1);
        EXPECT_EQ(mHud.Count(row.shown), 1) << mHud.Count("ShowMulligans");
        EXPECT_EQ(mGame->mMulliganOffered, row.offered);

        // The mulligan asked for: taken back to Sam's tee where it is offered, nothing changes where not.
        mGame->OnGuiEvent("Mulligan", 0);
        mGame->OnGuiEvent("Confirm_Ok", 0);
        Frame();
        if (row.offered)
        {
            ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
            EXPECT_STREQ(Current().name.GetBuffer(), "Sam");
            EXPECT_EQ(Current().strokes, 0);
        }
        else
        {
            EXPECT_EQ(mGame->GetStep(), CGSTEP_WAIT_SHOT);
            EXPECT_STREQ(Current().name.GetBuffer(), row.turn);
            EXPECT_EQ(gPlayerRoster.mPlayers[0].mulligans, 0);
        }
        for (const CGolfPlayer& p : gPlayerRoster.mPlayers)
            EXPECT_GT(std::fabs(p.ball->GetPosition().x) + std::fabs(p.ball->GetPosition().z), 1.0f) << "at the origin";
    }
    gMulliganAllowance = 4;
}

// lastgame.xml edited by hand so that the state before the hole's newest shot contradicts the hole as it stands: the
// striker had more strokes before his shot than after it, or a player who did not strike it stood elsewhere, had
// other strokes or had holed out. A mulligan takes back the newest shot and nothing else: it is either refused with
// one line naming the attribute (the shot stands), or it puts the striker back on his tee with no stroke and leaves
// the other player as she is. It never adds strokes, holes anybody out or moves a ball that was not struck.
TEST_F(CourseGameTest, AMulliganAfterAResumeTakesBackTheNewestShotAndNothingElse)
{
    gMulliganAllowance = 2;
    const std::string saved = DriveSavedAtKimsTurn(kSamAndKim);
    ASSERT_FALSE(HasFailure());
    Zek::Vector3 samTee, kimTee, aim, pin;
    ASSERT_TRUE(gCourse.GetTeeAndPin(2, &samTee, gPlayerRoster.mPlayers[0].tee, &aim, &pin));
    ASSERT_TRUE(gCourse.GetTeeAndPin(2, &kimTee, gPlayerRoster.mPlayers[1].tee, &aim, &pin));
    const Zek::Vector3 elsewhere = samTee + Zek::Vector3(60.0f, 0.0f, 60.0f);
    const std::string elsewhereText =
        std::to_string(elsewhere.x) + " " + std::to_string(elsewhere.y) + " " + std::to_string(elsewhere.z);

    const struct
    {
        const char* player;
        const char* attribute;
        std::string text;
    } rows[] = {
        {"Sam", "strokesbefore", "40"},
        {"Kim", "strokesbefore", "9"},
        {"Kim", "holedbefore", "true"},
        {"Kim", "liebefore", elsewhereText},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.player) + " " + row.attribute + "=\"" + row.text + "\"");
        const std::string text = Edited(saved, row.player, row.attribute, row.text);
        ASSERT_NE(text, saved);
        Leave();
        mLog.Start();
        Start(text.c_str(), true);
        ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
        ASSERT_STREQ(Current().name.GetBuffer(), "Kim");
        if (!mGame->mMulliganOffered)
        {
            // Refused: one line names what does not agree.
            EXPECT_NE(mLog.Text().find(std::string(row.attribute) + "=\""), std::string::npos) << mLog.Text();
            continue;
        }
        mGame->OnGuiEvent("Mulligan", 0);
        mGame->OnGuiEvent("Confirm_Ok", 0);
        Frame();
        ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
        const CGolfPlayer& sam = gPlayerRoster.mPlayers[0];
        const CGolfPlayer& kim = gPlayerRoster.mPlayers[1];
        EXPECT_STREQ(Current().name.GetBuffer(), "Sam");
        EXPECT_EQ(sam.strokes, 0);
        EXPECT_EQ(kim.strokes, 0);
        EXPECT_FALSE(kim.holeDone);
        const Zek::Vector3 k = kim.ball->GetPosition();
        EXPECT_LT(Zek::Vector3(k.x - kimTee.x, 0.0f, k.z - kimTee.z).Length(), 0.5f) << k.x << " " << k.z;
    }
    gMulliganAllowance = 4;
}

// The greyed Mulligan says why there is nothing to take back, and the reason that holds now comes first, with or
// without a resume between: on a tee where no shot has been struck on the hole (a hole's first turn, or after a
// concession) "No shot to take back"; where the one shot there was was played before the resume and the file
// cannot take it back, "Shot before resume"; where the shot's player has used his mulligans, "None left", after a
// mulligan taken after a resume as without one.
TEST_F(CourseGameTest, TheGreyedMulligansReasonIsTheOneThatHoldsNow)
{
    const auto takeMulligan = [&]
    {
        mGame->OnGuiEvent("Mulligan", 0);
        mGame->OnGuiEvent("Confirm_Ok", 0);
        Frame();
        ASSERT_EQ(mGame->GetStep(), CGSTEP_MULLIGAN);
        ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    };
    const auto shoot = [&](int id)
    {
        mProvider.ReplaceShot(MakeShot(30.0f, 14.0f, 0.0f, id));
        ASSERT_TRUE(RunUntilStep(CGSTEP_BALL_IN_PLAY, 60 * 10));
        ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    };
    const auto restart = [&](const std::string& text)
    {
        Leave();
        Start(text.c_str(), true);
        ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    };
    enum Resume
    {
        NO_RESUME,
        RESUME,              // the round as saved
        RESUME_LIE_REFUSED,  // its lie before the newest shot hand-edited to text
    };
    const char* const kOne = "<setup><players><p name=\"Sam\"/></players><info type=\"stroke\" course=\"zel_demo\" "
                             "gimmie=\"3\" pinseed=\"7\"/><holes h2=\"1\"/></setup>";
    const char* const kTwo = "<setup><players><p name=\"Sam\"/><p name=\"Kim\"/></players><info type=\"stroke\" "
                             "course=\"zel_demo\" gimmie=\"3\" pinseed=\"7\"/><holes h2=\"1\"/></setup>";
    enum Script
    {
        FIRST_TEE,            // the hole's first turn
        AFTER_CONCESSION,     // Kim's tee after Sam gave the hole up on his
        ONE_SHOT,             // Sam's second turn after his drive
        AFTER_LAST_MULLIGAN,  // Sam's second shot taken back with his one mulligan: his drive is the newest
    };
    const struct
    {
        const char* what;
        Script script;
        Resume resume;
        int allowance;  // the options' choice
        const char* shown;
    } rows[] = {
        {"a tee, no resume", FIRST_TEE, NO_RESUME, 2, "ShowMulligans -2 "},
        {"a tee, resumed", FIRST_TEE, RESUME, 2, "ShowMulligans -2 "},
        {"a tee after a concession, no resume", AFTER_CONCESSION, NO_RESUME, 2, "ShowMulligans -2 "},
        {"a tee after a concession, resumed", AFTER_CONCESSION, RESUME, 2, "ShowMulligans -2 "},
        {"a tee after a concession, resumed without the lie before", AFTER_CONCESSION, RESUME_LIE_REFUSED, 2,
         "ShowMulligans -2 "},
        {"one shot, resumed without the lie before", ONE_SHOT, RESUME_LIE_REFUSED, 2, "ShowMulligans -3 "},
        {"none left, no resume", AFTER_LAST_MULLIGAN, NO_RESUME, 1, "ShowMulligans 0 Sam"},
        {"none left after the mulligan taken after a resume", AFTER_LAST_MULLIGAN, RESUME, 1, "ShowMulligans 0 Sam"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        gMulliganAllowance = row.allowance;
        if (mGame)
        {
            mGame->Exit();
            delete mGame;
            mGame = nullptr;
            gScene.CompactEntities();
        }
        Start(row.script == AFTER_CONCESSION ? kTwo : kOne);
        ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
        if (row.script == AFTER_CONCESSION)
        {
            mGame->OnGuiEvent("Concede", 0);
            mGame->OnGuiEvent("Confirm_Ok", 0);
            Frame();
            ASSERT_EQ(mGame->GetStep(), CGSTEP_CONCEDED);
            ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
            ASSERT_STREQ(Current().name.GetBuffer(), "Kim");
        }
        if (row.script == ONE_SHOT || row.script == AFTER_LAST_MULLIGAN)
        {
            ASSERT_NO_FATAL_FAILURE(shoot(1));
        }
        if (row.script == AFTER_LAST_MULLIGAN)
        {
            ASSERT_NO_FATAL_FAILURE(shoot(2));
        }
        std::string saved = mGame->GetSavedGameText().GetBuffer();
        if (row.resume == RESUME_LIE_REFUSED)
        {
            saved = Edited(saved, "Sam", "liebefore", "by the bunker");
            ASSERT_NE(saved.find("liebefore=\"by the bunker\""), std::string::npos) << saved;
        }
        if (row.resume != NO_RESUME)
        {
            ASSERT_NO_FATAL_FAILURE(restart(saved));
        }
        if (row.script == AFTER_LAST_MULLIGAN)
        {
            EXPECT_EQ(Current().strokes, 2);
            EXPECT_TRUE(mGame->mMulliganOffered);
            mHud.Clear();
            ASSERT_NO_FATAL_FAILURE(takeMulligan());
            EXPECT_EQ(Current().strokes, 1);
            EXPECT_EQ(Current().mulligans, 1);
            EXPECT_EQ(mHud.Count(row.shown), 1) << "the turn after the mulligan";
        }
        // The turn's panel as the round stands now.
        mHud.Clear();
        mGame->SetStep(CGSTEP_TURN_SETUP);
        Frame();
        EXPECT_EQ(mHud.Count(row.shown), 1) << mHud.Count("ShowMulligans");
        EXPECT_FALSE(mGame->mMulliganOffered);
    }
    gMulliganAllowance = 4;
}

// The round's drag factor goes with it: after the program starts again (the factor back at 1) a resumed round
// flies its balls as it did; a round saved by an older game leaves the factor as it finds it.
TEST_F(CourseGameTest, AResumedRoundFliesWithItsDragFactor)
{
    Start("<setup><players><p name=\"Ann\"/></players><info type=\"stroke\" course=\"zel_demo\" "
          "master_drag=\"0.85\"/></setup>");
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    ASSERT_FLOAT_EQ(gMasterDrag, 0.85f);
    const std::string saved = mGame->GetSavedGameText().GetBuffer();
    ASSERT_NE(saved.find(" masterdrag=\""), std::string::npos) << saved;
    const std::string older = WithoutAttributes(saved, {"masterdrag"});
    for (const auto& [text, drag] : {std::pair<std::string, float>{saved, 0.85f}, {older, 1.0f}})
    {
        mGame->Exit();
        delete mGame;
        mGame = nullptr;
        gScene.CompactEntities();
        gMasterDrag = 1.0f;
        Start(text.c_str(), true);
        EXPECT_FLOAT_EQ(gMasterDrag, drag) << text;
    }
    gMasterDrag = 1.0f;
}

// The window closed once every player had finished the hole (saved as its last ball's score shows, before the
// next hole's first turn is): the resumed round ends that hole with its strokes on the card and goes on at the
// next hole's first turn, as the round did; it has no turn on the finished hole.
TEST_F(CourseGameTest, ARoundSavedAsItsHoleEndedGoesOnAtTheNextHole)
{
    Start("<setup><players><p name=\"Sam\"/><p name=\"Kim\"/></players><info type=\"stroke\" course=\"zel_demo\" "
          "gimmie=\"99\" pinseed=\"7\"/><holes h2=\"1\" h3=\"1\"/></setup>");
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    // Kim has holed out in three; Sam, on two, putts from five metres and the gimme counts his putts.
    gPlayerRoster.mPlayers[1].holeDone = true;
    gPlayerRoster.mPlayers[1].strokes = 3;
    Current().strokes = 2;
    const Zek::Vector3 pin = Pin(2);
    mGame->mBall->SetLiePosition(Zek::Vector3(pin.x + 5.0f, kGround + 0.021f, pin.z));
    mProvider.ReplaceShot(MakeShot(0.5f, 0.0f, 0.0f, 2));
    ASSERT_TRUE(RunUntilStep(CGSTEP_HOLE_SCORE_SHOWN, 60 * 60));
    ASSERT_TRUE(RunUntilStep(CGSTEP_SHOT_OVER, 60 * 10));
    const std::string saved = mGame->GetSavedGameText().GetBuffer();
    ASSERT_NE(saved.find("hole=\"2\""), std::string::npos) << saved;
    SavedGameSummary summary;
    ASSERT_TRUE(SavedGame_Summarize(saved.c_str(), summary));
    EXPECT_FALSE(summary.over) << "the third hole is still to play";

    // On without the resume, to the next hole's first turn.
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    ASSERT_EQ(mGame->GetHole(), 3);
    const std::string next = mGame->GetSavedGameText().GetBuffer();
    const int sam = gPlayerRoster.mPlayers[0].holeStrokes[1];
    ASSERT_GT(sam, 3);

    mGame->Exit();
    delete mGame;
    mGame = nullptr;
    gScene.CompactEntities();
    Start(saved.c_str(), true);
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    EXPECT_EQ(mGame->GetHole(), 3);
    EXPECT_EQ(gPlayerRoster.mPlayers[0].holeStrokes[1], sam);
    EXPECT_EQ(gPlayerRoster.mPlayers[1].holeStrokes[1], 3);
    EXPECT_EQ(Current().strokes, 0);
    // Saved as the round saved it, but for where the holed balls lay: each is teed up on the next hole.
    EXPECT_EQ(WithoutAttributes(mGame->GetSavedGameText().GetBuffer(), {"pos"}), WithoutAttributes(next, {"pos"}));
}

// A match's hole lost by a pick-up (99 strokes) is read back as 10 strokes after a resume, as every count
// outside 1..10 is; whatever the winner's strokes, the hole stays lost, and so it does over a second resume.
TEST_F(CourseGameTest, AMatchHoleLostByAPickUpStaysLostAfterAResume)
{
    const char setup[] = "<setup><players><p name=\"Ann\"/><p name=\"Bo\"/></players>"
                         "<info type=\"match\" course=\"zel_demo\" gimmie=\"3\" pinseed=\"7\"/>"
                         "<holes h1=\"1\" h2=\"1\" h3=\"1\"/></setup>";
    const struct
    {
        int winnersStrokes;
        int winnersCard;  // read back
    } cases[] = {{4, 4}, {10, 10}, {12, 10}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.winnersStrokes);
        Start(setup);
        ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
        ASSERT_STREQ(Current().name.GetBuffer(), "Ann");
        // Bo has played his strokes; Ann gives the hole up.
        gPlayerRoster.mPlayers[1].strokes = c.winnersStrokes;
        mGame->OnGuiEvent("Concede", 0);
        mGame->OnGuiEvent("Confirm_Ok", 0);
        for (int i = 0; i < 60 * 60 * 5 && !(mGame->GetHole() == 2 && mGame->GetStep() == CGSTEP_WAIT_SHOT); ++i)
        {
            if (mGame->GetStep() == CGSTEP_RULE_PHASE && !std::string(mHud.GetConfirmKind()).empty())
                mGame->OnGuiEvent("Confirm_Ok", 0);
            Frame(0.1f);
        }
        ASSERT_EQ(mGame->GetHole(), 2);
        ASSERT_EQ(mGame->GetStep(), CGSTEP_WAIT_SHOT);
        ASSERT_EQ(gPlayerRoster.mPlayers[0].holeStrokes[0], 99);
        ASSERT_EQ(gPlayerRoster.mPlayers[0].holeResults[0], -1);
        for (int resume = 1; resume <= 2; ++resume)
        {
            SCOPED_TRACE(resume);
            const std::string saved = mGame->GetSavedGameText().GetBuffer();
            // Ann's card, the first one written, has the hole lost.
            EXPECT_NE(saved.find("<scorecard h0=\"-1\" s0=\""), std::string::npos) << saved;
            mGame->Exit();
            delete mGame;
            gScene.CompactEntities();
            Start(saved.c_str(), true);
            ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
            EXPECT_EQ(gPlayerRoster.mPlayers[0].holeResults[0], -1);
            EXPECT_EQ(gPlayerRoster.mPlayers[1].holeResults[0], 1);
            EXPECT_EQ(gPlayerRoster.mPlayers[1].holeStrokes[0], c.winnersCard);
            EXPECT_GT(gPlayerRoster.mPlayers[0].holeStrokes[0], gPlayerRoster.mPlayers[1].holeStrokes[0]);
            // Her card keeps the match's mark of the hole lost (its "X"), never a ten she did not play.
            EXPECT_GE(gPlayerRoster.mPlayers[0].holeStrokes[0], 98);
        }
        mGame->Exit();
        delete mGame;
        mGame = nullptr;
        gGolfLogic = nullptr;
        gScene.CompactEntities();
    }
}

// A round driven by a script of turn actions, each done as the turn's wait for its shot begins: shots at the
// pin (their speed from the distance, so that the same lie gives the same shot), a slice to take back, the
// HUD's mulligan, a concession, the round saved and resumed. At every wait the round's standing (strokes,
// hole scores and the saved round without its mulligan counts) is kept by the number of shots that stand.
enum TurnAction
{
    TURN_SHOT,        // at the pin
    TURN_SHOT_INTRO,  // at the pin, delivered while the hole is introduced
    TURN_SHOT_AGAIN,  // a second swing while the last shot flies, which must not be played
    TURN_SLICE,       // the shot a mulligan takes back
    TURN_SLICE_OUT,   // the same, out of bounds: a penalty stroke with it
    TURN_MULLIGAN,
    TURN_MULLIGAN_TWICE,  // the HUD's and the companion's in one frame
    TURN_CONCEDE,
    TURN_RESUME,
    TURN_RESUME_WITHOUT_SHOT,  // resumed from the saved round without the state before its newest shot
};

struct RoundStanding
{
    std::string saved;  // the saved round, its mulligan counts left out
    std::vector<int> strokes, holeStrokes, holeResults;
    std::vector<int> side;  // the scramble side's strokes on each hole
    bool operator==(const RoundStanding& o) const
    {
        return saved == o.saved && strokes == o.strokes && holeStrokes == o.holeStrokes &&
               holeResults == o.holeResults && side == o.side;
    }
};

class CourseGameMulliganTest : public CourseGameTest
{
protected:
    // Rounds played in frames of a tenth of a second: the flights are stepped as finely, the waits go
    // in fewer frames.
    static constexpr float kMulliganFrame = 0.1f;
    int mSwingsAgain = 0;
    int mOutOfBounds = 0;

    CShotData* PinShot(int id)
    {
        const float d = mGame->GetDistanceToPin();
        return MakeShot(std::fmin(6.0f + 0.28f * d, 75.0f), d > 40.0f ? 13.0f : 3.0f, 0.0f, id);
    }

    RoundStanding Standing() const
    {
        RoundStanding s;
        s.saved = WithoutAttributes(mGame->GetSavedGameText().GetBuffer(), {"mulligans"});
        for (int i = 0; i < gPlayerRoster.mPlayers.Count(); ++i)
        {
            const CGolfPlayer& p = gPlayerRoster.mPlayers[i];
            s.strokes.push_back(p.strokes);
            s.holeStrokes.insert(s.holeStrokes.end(), p.holeStrokes, p.holeStrokes + kCourseHoles);
            s.holeResults.insert(s.holeResults.end(), p.holeResults, p.holeResults + kCourseHoles);
        }
        if (gGolfGameMode && gGolfGameMode->mKind == GAMEKIND_SCRAMBLE)
            s.side.assign(gPlayerRoster.mScramble.holeStrokes, gPlayerRoster.mScramble.holeStrokes + kCourseHoles);
        return s;
    }

    // Plays the script, then shots at the pin to the round's end. The standing at each wait, by the count of
    // shots that stand then; the mulligans taken.
    void Play(const std::string& setup, std::vector<TurnAction> script, std::map<int, RoundStanding>& standings,
              int& mulligans)
    {
        Start(setup.c_str());
        int id = 0, standing = 0, last = -1, launched = -1;
        size_t next = 0;
        for (int frame = 0; frame < 60 * 60 * 60 && mGame->GetStep() != CGSTEP_ROUND_OVER; ++frame)
        {
            // A shot stands from its launch until a mulligan takes it back.
            if (mGame->mLastShotId != launched)
            {
                launched = mGame->mLastShotId;
                ++standing;
            }
            const int step = mGame->GetStep();
            const TurnAction action = next < script.size() ? script[next] : TURN_SHOT;
            if (step == CGSTEP_HOLE_INTRO && last != CGSTEP_HOLE_INTRO && action == TURN_SHOT_INTRO)
            {
                mProvider.ReplaceShot(PinShot(++id));
                ++next;
            }
            else if (step == CGSTEP_BALL_IN_PLAY && last != CGSTEP_BALL_IN_PLAY && action == TURN_SHOT_AGAIN)
            {
                mProvider.ReplaceShot(MakeShot(40.0f, 14.0f, 0.0f, ++id));
                ++next;
                ++mSwingsAgain;
            }
            else if (step == CGSTEP_WAIT_SHOT && last != CGSTEP_WAIT_SHOT)
            {
                standings[standing] = Standing();
                if (mProvider.HasQueuedShot())
                    ;  // the shot delivered during the introduction is the turn's
                else if (action == TURN_MULLIGAN || action == TURN_MULLIGAN_TWICE)
                {
                    ++next;
                    mGame->OnGuiEvent("Mulligan", 0);
                    mGame->OnGuiEvent("Confirm_Ok", 0);
                    if (action == TURN_MULLIGAN_TWICE)
                        mGame->OnRemoteCommand("MULLIGAN", "");
                    Frame(kMulliganFrame);
                    if (mGame->GetStep() == CGSTEP_MULLIGAN)
                    {
                        // The newest shot is taken back: it no longer stands.
                        --standing;
                        ++mulligans;
                    }
                    last = -1;
                    continue;
                }
                else if (action == TURN_CONCEDE)
                {
                    ++next;
                    mGame->OnGuiEvent("Concede", 0);
                    mGame->OnGuiEvent("Confirm_Ok", 0);
                }
                else if (action == TURN_RESUME || action == TURN_RESUME_WITHOUT_SHOT)
                {
                    ++next;
                    std::string saved = mGame->GetSavedGameText().GetBuffer();
                    if (action == TURN_RESUME_WITHOUT_SHOT)
                        saved = WithoutAttributes(saved, {"*before"});
                    mGame->Exit();
                    delete mGame;
                    gScene.CompactEntities();
                    Start(saved.c_str(), true);
                    launched = mGame->mLastShotId;
                    last = -1;
                    continue;
                }
                else
                {
                    if (next < script.size())
                        ++next;
                    const bool slice = action == TURN_SLICE || action == TURN_SLICE_OUT;
                    // The whole course lies out of bounds while this shot is played.
                    if (action == TURN_SLICE_OUT)
                        gSurfaceInfo[0].lie = LIE_OUT;
                    mProvider.ReplaceShot(slice ? MakeShot(45.0f, 14.0f, 25.0f, ++id) : PinShot(++id));
                }
            }
            else if (step == CGSTEP_OUT_OF_BOUNDS && last != CGSTEP_OUT_OF_BOUNDS)
                ++mOutOfBounds;
            else if (step == CGSTEP_SHOT_OVER && gSurfaceInfo[0].lie == LIE_OUT)
            {
                gSurfaceInfo[0].lie = SurfaceInfo().lie;
            }
            last = step;
            Frame(kMulliganFrame);
        }
        ASSERT_EQ(mGame->GetStep(), CGSTEP_ROUND_OVER) << "stuck in step " << mGame->GetStep();
        standings[-1] = Standing();
        if (gGolfGameMode && gGolfGameMode->mKind == GAMEKIND_SCRAMBLE)
        {
            // The side scores the strokes of its one ball, every player's, on the HUD's score and in the saved
            // round; a side that picked up counts par + 5, as in stroke play, not a player's 99.
            const CGolfPlayer& side = gPlayerRoster.mScramble;
            EXPECT_EQ(gPlayerRoster.mPlayers[0].holeStrokes[1], gPlayerRoster.mPlayers[1].holeStrokes[1]);
            const int best = std::min(gPlayerRoster.mPlayers[0].holeStrokes[1], gCourse.mHoles[1].par + 5);
            EXPECT_GT(best, 0);
            EXPECT_EQ(side.holeStrokes[1], best);
            EXPECT_EQ(side.holeResults[1], best - gCourse.mHoles[1].par);
            EXPECT_NE(standings[-1].saved.find(" s1=\"" + std::to_string(best) + "\""), std::string::npos)
                << standings[-1].saved;
        }
        mGame->Exit();
        delete mGame;
        mGame = nullptr;
        gGolfLogic = nullptr;
        gScene.CompactEntities();
    }
};

// A mulligan costs nothing: whoever played the shot, on whichever turn it is taken, after a concession, with
// the shot played again during the hole's introduction or after it, after a resume, of the shot played just
// before a resume (or two), in stroke play, match play and scramble, the strokes, the hole scores and the saved
// round at every turn and at the round's end are those of the same round played without the shot taken back.
// (A round resumed plays on from lies read back to the millimetre, as the saved round keeps them, and with the
// log of the hole's shots begun anew: where the shot is taken back after a resume, it is compared with a round
// resumed where the shot was struck.)
TEST_F(CourseGameMulliganTest, AMulliganCostsNothing)
{
    struct Row
    {
        const char* what;
        std::vector<TurnAction> withMulligan;
        std::vector<TurnAction> without;
        int mulligans;
    };
    const Row rows[] = {
        {"the first player's tee shot, played again during the hole's introduction, swung again in its flight",
         {TURN_SLICE, TURN_MULLIGAN, TURN_SHOT_INTRO, TURN_SHOT_AGAIN}, {TURN_SHOT}, 1},
        {"the first player's tee shot, played again after the introduction",
         {TURN_SLICE, TURN_MULLIGAN, TURN_SHOT}, {TURN_SHOT}, 1},
        {"the second player's tee shot", {TURN_SHOT, TURN_SLICE, TURN_MULLIGAN, TURN_SHOT}, {TURN_SHOT, TURN_SHOT}, 1},
        {"a shot out of bounds, with its penalty", {TURN_SHOT, TURN_SLICE_OUT, TURN_MULLIGAN, TURN_SHOT},
         {TURN_SHOT, TURN_SHOT}, 1},
        {"two in a row", {TURN_SHOT, TURN_SLICE, TURN_MULLIGAN, TURN_MULLIGAN, TURN_SHOT}, {TURN_SHOT}, 2},
        {"asked twice in one frame", {TURN_SHOT, TURN_SLICE, TURN_MULLIGAN_TWICE, TURN_SHOT}, {TURN_SHOT, TURN_SHOT},
         1},
        {"after a concession", {TURN_SHOT, TURN_CONCEDE, TURN_MULLIGAN, TURN_SHOT}, {TURN_SHOT, TURN_CONCEDE, TURN_SHOT},
         0},
        {"after a resume", {TURN_SHOT, TURN_RESUME, TURN_SLICE, TURN_MULLIGAN, TURN_SHOT},
         {TURN_SHOT, TURN_RESUME, TURN_SHOT}, 1},
        {"the shot just before a resume", {TURN_SHOT, TURN_SLICE, TURN_RESUME, TURN_MULLIGAN, TURN_SHOT},
         {TURN_SHOT, TURN_RESUME_WITHOUT_SHOT, TURN_SHOT}, 1},
        {"the shot just before two resumes, out of bounds",
         {TURN_SHOT, TURN_SLICE_OUT, TURN_RESUME, TURN_RESUME, TURN_MULLIGAN, TURN_SHOT},
         {TURN_SHOT, TURN_RESUME_WITHOUT_SHOT, TURN_SHOT}, 1},
    };
    for (const char* type : {"stroke", "match", "scramble"})
    {
        const std::string setup = std::string("<setup><players><p name=\"Anna\"/><p name=\"Ben\"/></players>") +
                                  "<info type=\"" + type + "\" course=\"zel_demo\" gimmie=\"99\" pinseed=\"7\"/><holes h2=\"1\"/>" +
                                  "</setup>";
        for (const Row& row : rows)
        {
            SCOPED_TRACE(std::string(type) + ": " + row.what);
            gMulliganAllowance = 4;
            std::map<int, RoundStanding> with, without;
            int taken = 0, none = 0;
            ASSERT_NO_FATAL_FAILURE(Play(setup, row.withMulligan, with, taken));
            ASSERT_NO_FATAL_FAILURE(Play(setup, row.without, without, none));
            EXPECT_EQ(taken, row.mulligans);
            const int again = int(std::count(row.withMulligan.begin(), row.withMulligan.end(), TURN_SHOT_AGAIN));
            EXPECT_EQ(mSwingsAgain, again);
            if (again > 0)
            {
                EXPECT_TRUE(mLog.Has("not played: the ball of the last shot was still in play")) << mLog.Text();
            }
            mSwingsAgain = 0;
            const int out = int(std::count(row.withMulligan.begin(), row.withMulligan.end(), TURN_SLICE_OUT));
            EXPECT_EQ(mOutOfBounds, out);
            mOutOfBounds = 0;
            EXPECT_EQ(with.size(), without.size());
            for (const auto& [shots, standing] : without)
            {
                SCOPED_TRACE(shots < 0 ? std::string("at the round's end") : std::to_string(shots) + " shots standing");
                ASSERT_TRUE(with.count(shots));
                EXPECT_EQ(with[shots].strokes, standing.strokes);
                EXPECT_EQ(with[shots].holeStrokes, standing.holeStrokes);
                EXPECT_EQ(with[shots].holeResults, standing.holeResults);
                EXPECT_EQ(with[shots].side, standing.side);
                EXPECT_EQ(with[shots].saved, standing.saved);
            }
        }
    }
}

// A scramble's side plays one ball: its players hit it by turns, the first of them teeing off every hole; a
// mulligan gives the shot back to the player who played it; a player who leaves is passed over; a resumed round
// goes on with the player whose turn it was, and with every stroke the ball had (those of a player who left,
// a penalty's); the side's strokes on the card, every player's and the saved round's, are the ball's.
TEST_F(CourseGameMulliganTest, AScrambleSidePlaysOneBallByTurns)
{
    struct Case
    {
        const char* what;
        int players;
        int mulliganAt;  // at this wait for a shot (counted from 1 over the round) a mulligan is taken; 0 never
        int resumeAt;    // at this wait the round is left and resumed from its saved game; 0 never
        int dropAt = 0;  // at this wait the first player (who teed off) leaves the round; 0 never
        int outAt = 0;   // the shot at this wait goes out of bounds; 0 never
    };
    const Case cases[] = {
        {"two players", 2, 0, 0},
        {"three players", 3, 0, 0},
        {"two players, the first tee shot taken back", 2, 2, 0},
        {"three players, the second shot taken back", 3, 3, 0},
        {"two players, resumed before the second shot", 2, 0, 2},
        {"three players, resumed before the third shot", 3, 0, 3},
        {"three players, resumed, then the shot after it taken back", 3, 5, 3},
        {"three players, the first leaves at the third's turn", 3, 0, 0, 3},
        {"three players, the first leaves at the third's turn, resumed at the next", 3, 0, 4, 3},
        {"three players, the tee shot out of bounds", 3, 0, 0, 0, 1},
        {"three players, the tee shot out of bounds, resumed at its hitter's next turn", 3, 0, 4, 0, 1},
    };
    const char* const names[] = {"Anna", "Ben", "Cleo"};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string setup = "<setup><players>";
        for (int i = 0; i < c.players; ++i)
            setup += std::string("<p name=\"") + names[i] + "\"/>";
        setup += "</players><info type=\"scramble\" course=\"zel_demo\" gimmie=\"99\" pinseed=\"7\"/>"
                 "<holes h1=\"1\" h2=\"1\"/></setup>";
        Start(setup.c_str());
        int id = 0, waits = 0, last = -1, hole = mGame->GetHole(), rotation = 0, lastTurn = 0;
        std::vector<bool> left(c.players, false);
        std::map<int, int> ballStrokes;  // by hole: the ball's strokes when its last shot was scored
        std::map<int, int> struck;       // by hole: the shots that stand and their penalties
        std::vector<std::string> hitters, turns;  // who hit each shot; whose turn it was by the rotation
        for (int frame = 0; frame < 60 * 60 * 60 && mGame->GetStep() != CGSTEP_ROUND_OVER; ++frame)
        {
            const int step = mGame->GetStep();
            if (step == CGSTEP_SCORE && last != CGSTEP_SCORE)
                ballStrokes[mGame->GetHole()] = Current().strokes;
            if (step == CGSTEP_WAIT_SHOT && last != CGSTEP_WAIT_SHOT)
            {
                ++waits;
                if (mGame->GetHole() != hole)
                {
                    hole = mGame->GetHole();
                    rotation = 0;
                }
                for (int i = 0; i < gPlayerRoster.mPlayers.Count(); ++i)
                    EXPECT_EQ(gPlayerRoster.mPlayers[i].ball, gPlayerRoster.mScramble.ball);
                EXPECT_EQ(mGame->mBall, gPlayerRoster.mScramble.ball);
                // The turn's message names the hitter.
                std::string message;
                for (int k = mHud.mCalls.Count() - 1; k >= 0 && message.empty(); --k)
                    if (mHud.mCalls[k].StartsWith("ShowMessage 0 ") && mHud.mCalls[k].Length() > 14)
                        message = mHud.mCalls[k].GetBuffer() + 14;
                EXPECT_EQ(message, Current().name.GetBuffer());
                if (waits == c.dropAt)
                {
                    mGame->OnGuiEvent("drop_player0", 0);
                    ASSERT_TRUE(gPlayerRoster.mPlayers[0].dropped);
                    left[0] = true;
                }
                if (waits == c.mulliganAt)
                {
                    mGame->OnGuiEvent("Mulligan", 0);
                    mGame->OnGuiEvent("Confirm_Ok", 0);
                    Frame(kMulliganFrame);
                    ASSERT_EQ(mGame->GetStep(), CGSTEP_MULLIGAN);
                    rotation = lastTurn;
                    --struck[hole];
                    last = -1;
                    continue;
                }
                if (waits == c.resumeAt)
                {
                    const std::string saved = mGame->GetSavedGameText().GetBuffer();
                    mGame->Exit();
                    delete mGame;
                    gScene.CompactEntities();
                    Start(saved.c_str(), true);
                    last = -1;
                    continue;
                }
                int turn = rotation % c.players;
                while (left[turn])
                    turn = (turn + 1) % c.players;
                turns.push_back(names[turn]);
                lastTurn = turn;
                rotation = turn + 1;
                hitters.push_back(Current().name.GetBuffer());
                ++struck[hole];
                if (waits == c.outAt)
                {
                    gSurfaceInfo[0].lie = LIE_OUT;
                    ++struck[hole];  // its penalty
                    mProvider.ReplaceShot(MakeShot(45.0f, 14.0f, 25.0f, ++id));
                }
                else
                    mProvider.ReplaceShot(PinShot(++id));
            }
            else if (step == CGSTEP_SHOT_OVER && gSurfaceInfo[0].lie == LIE_OUT)
                gSurfaceInfo[0].lie = SurfaceInfo().lie;
            last = step;
            Frame(kMulliganFrame);
        }
        ASSERT_EQ(mGame->GetStep(), CGSTEP_ROUND_OVER) << "stuck in step " << mGame->GetStep();
        EXPECT_EQ(hitters, turns);
        const std::string saved = mGame->GetSavedGameText().GetBuffer();
        for (int h = 1; h <= 2; ++h)
        {
            SCOPED_TRACE("hole " + std::to_string(h));
            ASSERT_TRUE(ballStrokes.count(h));
            // Every shot and penalty is the ball's: a ball picked up at the limit was struck to it; a holed
            // one counts them and the putts its gimme gave.
            if (ballStrokes[h] == 99)
                EXPECT_EQ(struck[h], gCourse.mHoles[h - 1].par + 5);
            else
                EXPECT_GE(ballStrokes[h], struck[h]);
            const int strokes = std::min(ballStrokes[h], gCourse.mHoles[h - 1].par + 5);
            EXPECT_GT(strokes, 0);
            EXPECT_EQ(gPlayerRoster.mScramble.holeStrokes[h - 1], strokes);
            EXPECT_EQ(gPlayerRoster.mScramble.holeResults[h - 1], strokes - gCourse.mHoles[h - 1].par);
            for (int i = 0; i < gPlayerRoster.mPlayers.Count(); ++i)
            {
                if (!gPlayerRoster.mPlayers[i].dropped)
                {
                    EXPECT_EQ(gPlayerRoster.mPlayers[i].holeStrokes[h - 1], ballStrokes[h]);
                }
            }
            EXPECT_NE(saved.find(" s" + std::to_string(h - 1) + "=\"" + std::to_string(strokes) + "\""),
                      std::string::npos)
                << saved;
        }
        mGame->Exit();
        delete mGame;
        mGame = nullptr;
        gGolfLogic = nullptr;
        gScene.CompactEntities();
    }
}

}  // namespace

// The setup is always the text itself: a text that names a file (as a round from the service could) is
// never read, and the round starts with the defaults.
TEST_F(CourseGameTest, ASetupThatNamesAFileIsNotRead)
{
    const std::string path = mUser.File("setup.xml");
    {
        std::ofstream out(path);
        out << "<setup><players><p name=\"FromFile\"/></players><info course=\"zel_demo\"/></setup>";
    }
    for (const std::string& setup : {path, std::string("  ") + path, std::string("../../etc/passwd")})
    {
        mLog.Start();
        Start(setup.c_str());
        for (const CGolfPlayer& p : gPlayerRoster.mPlayers)
            EXPECT_STRNE(p.name.GetBuffer(), "FromFile") << setup;
        EXPECT_TRUE(mLog.Has("The setup is not XML text (a setup is never read from a file)")) << setup;
        mGame->Exit();
        delete mGame;
        mGame = nullptr;
        gGolfLogic = nullptr;
        gScene.CompactEntities();
    }
}

// The setup the online lobby writes for a course round on holes 1 to 3 (its golden text): the played holes
// with their online ids, the resumed player on his hole, the pending stroke to replay.
TEST_F(CourseGameTest, TheOnlineRoundsSetupStartsWhereTheServiceLeftIt)
{
    Start("<setup>\n"
          "  <players>\n"
          "    <ply name=\"Ann\" clubdist=\"2\" tee=\"yellow\" uuid=\"a\" gameid=\"ga\" hand=\"right\"/>\n"
          "    <ply name=\"Bob\" clubdist=\"2\" tee=\"red\" uuid=\"b\" gameid=\"gb\" hand=\"left\">\n"
          "      <resume inhole=\"false\" pos=\"1,2,3\" hole=\"102\" shots=\"5\"/>\n"
          "    </ply>\n"
          "  </players>\n"
          "  <info course=\"zel_demo\" gimmie=\"0x00002041 10\" pinseed=\"-1\" stimp=\"-1\" master_drag=\"0.95\"/>\n"
          "  <holes h1=\"true\" hid1=\"101\" h2=\"true\" hid2=\"102\" h3=\"true\" hid3=\"103\"/>\n"
          "  <pending id=\"77\" aim_at_launch=\"-2\" azimuth=\"1.5\" back_spin=\"2500\" ball_speed=\"50.5\" "
          "club=\"3\" launch_angle=\"14\" side_spin=\"100.25\"/>\n"
          "</setup>");
    ASSERT_EQ(gPlayerRoster.mPlayers.Count(), 2);
    EXPECT_STREQ(gPlayerRoster.mPlayers[0].gameId.GetBuffer(), "ga");
    EXPECT_EQ(gPlayerRoster.mPlayers[1].tee, TEE_RED);
    EXPECT_TRUE(gPlayerRoster.mPlayers[1].leftHanded);
    EXPECT_EQ(gPlayerRoster.mPlayers[1].strokes, 5);
    EXPECT_FLOAT_EQ(gGimme, 10.0f);
    EXPECT_EQ(mGame->GetHole(), 2);
    for (int h = 1; h <= 18; ++h)
    {
        EXPECT_EQ(gCourse.mHoles[h - 1].Played != 0, h <= 3) << h;
        if (h <= 3)
        {
            EXPECT_EQ(gCourse.mHoles[h - 1].OnlineId, 100 + h) << h;
        }
    }
    EXPECT_EQ(Current().pendingStrokeId, 77);
}

// Whatever a round writes of itself, it reads back whole: at every turn where the running game offers the newest
// shot back, its saved round keeps the state before that shot without a line, in each kind of round the file
// saves and whatever the shots did (a drive, a slice off the fairway, a chip, a putt that holes or stops short).
TEST_F(CourseGameTest, EveryRoundTheGameSavesKeepsTheShotItOffersBack)
{
    const struct
    {
        const char* type;
        int players;
    } rounds[] = {{"stroke", 2}, {"stroke", 3}, {"match", 2}, {"scramble", 2}, {"scramble", 3}};
    const struct
    {
        float speed, launch, side;
    } shots[] = {{60.0f, 13.0f, 0.0f}, {45.0f, 14.0f, 20.0f},  {20.0f, 6.0f, 0.0f},
                 {6.0f, 1.0f, 0.0f},   {70.0f, 12.0f, -25.0f}, {3.0f, 0.5f, 0.0f}};
    const char* const names[] = {"Ann", "Bo", "Cy"};
    gMulliganAllowance = 99;
    for (const auto& round : rounds)
    {
        std::string setup = "<setup><players>";
        for (int i = 0; i < round.players; ++i)
            setup += std::string("<p name=\"") + names[i] + "\"/>";
        setup += std::string("</players><info type=\"") + round.type +
                 "\" course=\"zel_demo\" gimmie=\"3\" pinseed=\"7\"/><holes h1=\"1\" h2=\"1\"/></setup>";
        if (mGame)
            Leave();
        Start(setup.c_str());
        int offered = 0;
        for (int shot = 0; shot < 14 && mGame->GetStep() != CGSTEP_ROUND_OVER; ++shot)
        {
            SCOPED_TRACE(std::string(round.type) + " of " + std::to_string(round.players) + ", shot " +
                         std::to_string(shot));
            ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60)) << mGame->GetStep() << "\n" << mLog.Text();
            if (shot > 0 && mGame->mMulliganOffered)
            {
                ++offered;
                const std::string saved = mGame->GetSavedGameText().GetBuffer();
                LogCapture log;
                log.Start();
                SavedGame game;
                ASSERT_TRUE(SavedGame_Parse(saved.c_str(), game));
                EXPECT_TRUE(game.before.IsKept(game.players.Count())) << saved << "\n" << log.Text();
                EXPECT_EQ(log.Text(), "") << saved;
            }
            const auto& s = shots[shot % (sizeof(shots) / sizeof(shots[0]))];
            mProvider.ReplaceShot(MakeShot(s.speed, s.launch, s.side, shot + 1));
            ASSERT_TRUE(RunUntilStep(CGSTEP_BALL_IN_PLAY, 60 * 10));
            ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60) || mGame->GetStep() == CGSTEP_ROUND_OVER);
        }
        EXPECT_GT(offered, 3);
    }
    gMulliganAllowance = 4;
}

// The launch monitor's mulligan waits for the player's answer to "Leave the round?": while it is open the shot
// stands and the question stays; once answered (the round stays) the same mulligan takes the shot back.
TEST_F(CourseGameTest, TheLaunchMonitorsMulliganNeverAnswersTheLeaveQuestion)
{
    FirstShotSavedAtTheNextTurn(kTwoPlayers, "Bo");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(mGame->mMulliganOffered);

    mGame->OnGuiEvent("Exit", 0);
    ASSERT_STREQ(mHud.GetConfirmKind(), "exit");
    mGame->OnRemoteCommand("MULLIGAN", "");
    for (int i = 0; i < 60; ++i)
        Frame();
    EXPECT_STREQ(mHud.GetConfirmKind(), "exit") << "the question is still asked";
    EXPECT_EQ(mGame->GetStep(), CGSTEP_WAIT_SHOT);
    EXPECT_EQ(gPlayerRoster.mPlayers[0].strokes, 1) << "the shot stands";
    EXPECT_FALSE(mGame->IsExitRequested());
    EXPECT_NE(mLog.Text().find("The launch monitor's mulligan is not taken: \"Leave the round?\" is open"),
              std::string::npos)
        << mLog.Text();

    mGame->OnGuiEvent("Confirm_Cancel", 0);
    mGame->OnRemoteCommand("MULLIGAN", "");
    Frame();
    ASSERT_NE(mGame->GetStep(), CGSTEP_WAIT_SHOT) << mLog.Text();
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    EXPECT_STREQ(Current().name.GetBuffer(), "Ann");
    EXPECT_EQ(gPlayerRoster.mPlayers[0].strokes, 0) << "taken back";
    EXPECT_FALSE(mGame->IsExitRequested());
}

// A hand-edited lie before the newest shot that puts the next player's ball far above where the hole has it: a
// mulligan after the resume gives the turn to the player whose shot it took back, as without the resume, and
// leaves the other ball on the ground where it lay; it never hands the turn to the player it did not concern.
TEST_F(CourseGameTest, AMulliganAfterAResumeGivesTheTurnBackToItsStriker)
{
    const char setup[] = "<setup><players><p name=\"Sam\"/><p name=\"Kim\"/></players>"
                         "<info type=\"stroke\" course=\"zel_demo\" gimmie=\"3\" pinseed=\"7\"/><holes h2=\"1\"/>"
                         "</setup>";
    gMulliganAllowance = 2;
    Start(setup);
    // Sam long, Kim short, Sam again: it is Kim's turn with a stroke behind her, and Sam's shot is offered back.
    int id = 0;
    for (float speed : {45.0f, 20.0f, 10.0f})
    {
        ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
        mProvider.ReplaceShot(MakeShot(speed, 14.0f, 0.0f, ++id));
        ASSERT_TRUE(RunUntilStep(CGSTEP_BALL_IN_PLAY, 60 * 10));
    }
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    ASSERT_STREQ(Current().name.GetBuffer(), "Kim");
    ASSERT_GT(gPlayerRoster.mPlayers[1].strokes, 0);
    ASSERT_TRUE(mGame->mMulliganOffered);
    const std::string saved = mGame->GetSavedGameText().GetBuffer();
    const Zek::Vector3 kim = gPlayerRoster.mPlayers[1].ball->GetPosition();

    // Without the resume the mulligan gives Sam his turn back.
    mGame->OnGuiEvent("Mulligan", 0);
    mGame->OnGuiEvent("Confirm_Ok", 0);
    Frame();
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    ASSERT_STREQ(Current().name.GetBuffer(), "Sam");

    // Kim's lie before Sam's shot, where the ground under it is, edited to five kilometres above it.
    const std::string raised =
        Edited(saved, "Kim", "liebefore",
               std::to_string(kim.x) + " " + std::to_string(kim.y + 5000.0f) + " " + std::to_string(kim.z));
    ASSERT_NE(raised, saved);
    Leave();
    Start(raised.c_str(), true);
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    ASSERT_STREQ(Current().name.GetBuffer(), "Kim");
    if (!mGame->mMulliganOffered)
        return;  // refused: the shot stands
    mGame->OnGuiEvent("Mulligan", 0);
    mGame->OnGuiEvent("Confirm_Ok", 0);
    Frame();
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    EXPECT_STREQ(Current().name.GetBuffer(), "Sam") << "the turn went to the player whose shot was not taken back";
    EXPECT_EQ(gPlayerRoster.mPlayers[0].strokes, 1);
    EXPECT_EQ(gPlayerRoster.mPlayers[1].strokes, 1);
    EXPECT_LT(std::fabs(gPlayerRoster.mPlayers[1].ball->GetPosition().y - kim.y), 1.0f);
    gMulliganAllowance = 4;
}

// lastgame.xml with a drag factor edited to one no round has (the ball's flight turns to not-a-number, and the next
// turn waits for ground under it for ever): it is told in one line and not used, and the resumed round's shot comes
// to rest on the course.
TEST_F(CourseGameTest, AnUnsoundDragInTheSavedRoundIsToldAndEveryShotComesToRest)
{
    Start("<setup><players><p name=\"Ann\"/></players><info type=\"stroke\" course=\"zel_demo\"/>"
          "<holes h2=\"1\"/></setup>");
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    const std::string saved = mGame->GetSavedGameText().GetBuffer();
    ASSERT_NE(saved.find(" masterdrag=\""), std::string::npos) << saved;
    for (const char* drag : {"-50", "100000"})
    {
        SCOPED_TRACE(drag);
        const std::string text = std::regex_replace(saved, std::regex(" masterdrag=\"[^\"]*\""),
                                                    std::string(" masterdrag=\"") + drag + "\"");
        mGame->Exit();
        delete mGame;
        mGame = nullptr;
        gScene.CompactEntities();
        gMasterDrag = 1.0f;
        mLog.Start();
        Start(text.c_str(), true);
        ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
        const std::string all = mLog.Text();
        const std::string named = std::string("masterdrag=\"") + drag + "\"";
        EXPECT_NE(all.find(named), std::string::npos) << all;
        EXPECT_EQ(all.find(named), all.rfind(named)) << all;
        mProvider.ReplaceShot(MakeShot(60.0f, 14.0f, 0.0f, 1));
        ASSERT_TRUE(RunUntilStep(CGSTEP_BALL_IN_PLAY, 60 * 10));
        EXPECT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 120))
            << "the round never reaches its next turn: step " << mGame->GetStep();
        const Zek::Vector3 p = mGame->mBall->GetPosition();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << p.x << " " << p.y << " " << p.z;
    }
    gMasterDrag = 1.0f;
}

// A player dropped while another player waits to swing has left the round: closed there and resumed, the round goes
// on without him, as it would have without the resume.
TEST_F(CourseGameTest, APlayerDroppedAtAnotherPlayersTurnStaysDroppedAfterAResume)
{
    Start("<setup><players><p name=\"Sam\"/><p name=\"Kim\"/><p name=\"Lee\"/></players><info type=\"stroke\" "
          "course=\"zel_demo\" gimmie=\"3\" pinseed=\"7\"/><holes h2=\"1\"/></setup>");
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    ASSERT_STREQ(Current().name.GetBuffer(), "Sam");
    mGame->OnGuiEvent("drop_player2", 0);
    ASSERT_TRUE(gPlayerRoster.mPlayers[2].dropped);
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    const std::string saved = mGame->GetSavedGameText().GetBuffer();
    Leave();
    Start(saved.c_str(), true);
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    for (const CGolfPlayer& p : gPlayerRoster.mPlayers)
        EXPECT_TRUE(p.name != "Lee" || p.dropped) << "the dropped player is back in the round";

    // Dropped after a shot, at the next player's turn: the save the drop writes reads back without a line and keeps
    // the shot to take back.
    Leave();
    FirstShotSavedAtTheNextTurn("<setup><players><p name=\"Sam\"/><p name=\"Kim\"/><p name=\"Lee\"/></players>"
                                "<info type=\"stroke\" course=\"zel_demo\" gimmie=\"3\" pinseed=\"7\"/>"
                                "<holes h2=\"1\"/></setup>",
                                "Kim");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(mGame->mMulliganOffered);
    mGame->OnGuiEvent("drop_player2", 0);
    ASSERT_TRUE(gPlayerRoster.mPlayers[2].dropped);
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    LogCapture log;
    log.Start();
    SavedGame read;
    ASSERT_TRUE(SavedGame_Parse(mGame->GetSavedGameText().GetBuffer(), read));
    EXPECT_EQ(read.players.Count(), 2);
    EXPECT_TRUE(read.before.IsKept(read.players.Count())) << mGame->GetSavedGameText().GetBuffer() << log.Text();
    EXPECT_EQ(log.Text(), "");
}

// A scramble's first player's share of the side's strokes hand-edited to a word: the side's ball either stays where
// the file saves it, with its strokes, or goes back to the tee with none; never to the tee with the strokes that
// took it away from there.
TEST_F(CourseGameTest, AScrambleShareThatDoesNotReadKeepsTheSidesBallWithItsStrokes)
{
    Start("<setup><players><p name=\"Anna\"/><p name=\"Ben\"/></players><info type=\"scramble\" "
          "course=\"zel_demo\" gimmie=\"3\" pinseed=\"7\"/><holes h2=\"1\"/></setup>");
    int id = 0;
    for (float speed : {45.0f, 20.0f})
    {
        ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
        mProvider.ReplaceShot(MakeShot(speed, 14.0f, 0.0f, ++id));
        ASSERT_TRUE(RunUntilStep(CGSTEP_BALL_IN_PLAY, 60 * 10));
    }
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    const std::string saved = mGame->GetSavedGameText().GetBuffer();
    const Zek::Vector3 ball = mGame->mBall->GetPosition();
    const int strokes = gPlayerRoster.mScramble.strokes;
    Zek::Vector3 tee, aim, pin;
    ASSERT_TRUE(gCourse.GetTeeAndPin(2, &tee, Current().tee, &aim, &pin));
    ASSERT_GT(strokes, 0);
    ASSERT_GT((ball - tee).Length(), 20.0f);

    const std::string text = Edited(saved, "Anna", "shots", "lots");
    ASSERT_NE(text, saved);
    Leave();
    Start(text.c_str(), true);
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    const Zek::Vector3 now = mGame->mBall->GetPosition();
    const bool onTee = Zek::Vector3(now.x - tee.x, 0.0f, now.z - tee.z).Length() < 0.5f;
    if (onTee)
    {
        EXPECT_EQ(gPlayerRoster.mScramble.strokes, 0)
            << "the side plays from the tee with the strokes it took to leave it";
    }
    else
    {
        EXPECT_LT(Zek::Vector3(now.x - ball.x, 0.0f, now.z - ball.z).Length(), 0.01f);
        EXPECT_EQ(gPlayerRoster.mScramble.strokes, strokes);
    }
}

// With unlimited mulligans a player may take a hundred in a round: the game's own save keeps the count, and the
// resume reads it back as written, without a line.
TEST_F(CourseGameTest, AHundredMulligansOfAnUnlimitedRoundAreReadBackAsSaved)
{
    gMulliganAllowance = 4;  // unlimited
    FirstShotSavedAtTheNextTurn(kTwoPlayers, "Bo");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(mGame->mMulliganOffered);
    // Ann has taken 99 before this one.
    gPlayerRoster.mPlayers[0].mulligans = 99;
    mGame->OnGuiEvent("Mulligan", 0);
    mGame->OnGuiEvent("Confirm_Ok", 0);
    Frame();
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    ASSERT_STREQ(Current().name.GetBuffer(), "Ann");
    ASSERT_EQ(gPlayerRoster.mPlayers[0].mulligans, 100);
    const std::string saved = mGame->GetSavedGameText().GetBuffer();
    ASSERT_NE(saved.find(" mulligans=\"100\""), std::string::npos) << saved;

    mGame->Exit();
    delete mGame;
    mGame = nullptr;
    gScene.CompactEntities();
    mLog.Start();
    Start(saved.c_str(), true);
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    EXPECT_EQ(gPlayerRoster.mPlayers[0].mulligans, 100);
    EXPECT_FALSE(mLog.Has("mulligans=")) << mLog.Text();
}

// lastgame.xml with a lie hand-edited off the ground the course has (a digit too many, or far out), yet within the
// reader's bounds: the resumed round does not wait for ever for ground that never comes under that ball; it reaches
// the player's turn with his ball on the ground (or told and on his tee).
TEST_F(CourseGameTest, AResumedLieWithNoGroundUnderItDoesNotHoldTheRoundForEver)
{
    FirstShotSavedAtTheNextTurn(
        "<setup><players><p name=\"Ann\"/><p name=\"Bo\"/></players><info type=\"stroke\" course=\"zel_demo\" "
        "gimmie=\"3\" pinseed=\"7\"/><holes h2=\"1\"/></setup>",
        "Bo");
    ASSERT_FALSE(HasFailure());
    const std::string saved = mGame->GetSavedGameText().GetBuffer();
    ASSERT_EQ(SavedPosition(saved, "Ann").substr(0, 4), "849.") << saved;
    for (const char* pos : {"8490.696 10.021 700.000", "900000 10 900000"})
    {
        SCOPED_TRACE(pos);
        const std::string text = Edited(saved, "Ann", "pos", pos);
        ASSERT_NE(text, saved);
        Leave();
        Start(text.c_str(), true);
        // The round goes on: a turn is reached, and Ann's in her turn.
        EXPECT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60)) << "held at step " << mGame->GetStep();
        for (int turn = 0; turn < 3 && mGame->GetStep() == CGSTEP_WAIT_SHOT && Current().name != "Ann"; ++turn)
        {
            const float d = mGame->GetDistanceToPin();
            mProvider.ReplaceShot(MakeShot(std::fmin(6.0f + 0.28f * d, 75.0f), 13.0f, 0.0f, 10 + turn));
            ASSERT_TRUE(RunUntilStep(CGSTEP_BALL_IN_PLAY, 60 * 10));
            EXPECT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60)) << "held at step " << mGame->GetStep();
        }
    }
    EXPECT_TRUE(mLog.Has("Ann's ball at (900000.000 10.000 900000.000) has no ground of the course under it: it is "
                         "put on the tee"))
        << mLog.Text();
}
