// Closest to the pin online: turn order, the round banner, the web page's calls, the end of the game, and
// (built as its own program with ZEL_CTPONLINE_PEER) a whole game through the service client against a
// scripted HTTP server on loopback.
#include "game/golf/play/GolfLogicCTPOnline.h"

#include "game/golf/course/CourseData.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/ball/GolfBall.h"
#include "game/golf/course/GolfContent.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/StrokeReport.h"
#include "game/golf/play/WebGui.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/File.h"
#include "engine/core/FrameTime.h"
#include "engine/gui/Gui.h"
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
#include "tests/support/Scratch.h"

#if ZEL_CTPONLINE_PEER
#include "game/online/OnlineClient.h"
#include "tests/game/online/GameServiceDouble.h"
#include "tests/game/online/OnlineTestSupport.h"
#include "tests/game/online/ServiceProxy.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/Wait.h"

#include <cjson/cJSON.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

extern CConsoleVar sc_PhysicsTimeScale;

namespace
{
const ::testing::Environment* const gRendererEnvironment =
    ::testing::AddGlobalTestEnvironment(new GolfRendererEnvironment());

// Logged in; every stroke report succeeds. Counts the strokes opened (POST) and the log-outs.
class RecordingOnline : public IGolfOnline
{
public:
    bool IsLoggedIn() const override { return mLoggedIn; }
    void LogOut() override { mLoggedIn = false; }
    bool Request(const char*, const char*, Zek::CStr& response, const char*, int verb) override
    {
        posts += verb == ONLINE_POST ? 1 : 0;
        response = "{\"success\":true,\"data\":{\"id\":7}}";
        return true;
    }
    bool mLoggedIn = true;
    int posts = 0;
};

class CtpOnlineTest : public GolfModeTest<CGolfLogicCTPOnline>
{
protected:
    CtpOnlineTest() : GolfModeTest("ctponline") {}

    void Install() override
    {
        gDataProvider = &mProvider;
        GolfHud_Set(&mHud);
        WebGui_Set(&mWeb);
        GolfOnline_Set(&mOnline);
        GameMode = GAMEMODE_CTP;
        ctponline_SetUUID.SetInt(-1);
    }
    void TearDown() override
    {
        GolfModeTest::TearDown();
        ctponline_SetUUID.SetInt(-1);
    }

    // players: the children of "players"; info: attributes of "info" beyond course and hole.
    void Start(const std::string& players, const std::string& info = "", const std::string& extra = "")
    {
        const std::string setup = "<setup><players>" + players +
                                  "</players><info course=\"zel_demo\" hole=\"3\" Par3tee=\"yellow\" " + info + "/>" +
                                  extra + "</setup>";
        StartWith(setup);
    }
    void StartWith(const std::string& setup) { StartGame(new CGolfLogicCTPOnline(), setup); }

    void Frames(float seconds)
    {
        for (int i = 0; i < int(seconds * 60.0f + 0.5f); ++i)
            Frame();
    }
#if ZEL_CTPONLINE_PEER
    // Frames until done, the service's answers coming in their own time on the wall clock (two minutes at most:
    // a hang's safety net).
    bool UntilServiced(const std::function<bool()>& done)
    {
        const auto end = WaitDeadline(std::chrono::seconds(120));
        while (!done() && std::chrono::steady_clock::now() < end)
        {
            Frame();
            gOnlineClient.WaitIdle(2);
        }
        return done();
    }
#endif
    // One turn from its start to the end of its review; water puts the ball in the water in flight.
    int PlayShot(bool water = false)
    {
        EXPECT_TRUE(RunUntilStep(CTPOSTEP_WAIT_SHOT, 60 * 20));
        mProvider.ReplaceShot(MakeShot(40.0f, 14.0f, 0.0f, 1));
        EXPECT_TRUE(RunUntilStep(CTPOSTEP_FLIGHT, 10));
        if (water)
        {
            mGame->mBall->GetGolfBall()->Stop();
            mGame->mBall->SetState(PLAYERBALL_IN_WATER);
        }
        for (int i = 0; i < 60 * 60; ++i)
        {
            Frame();
            if (mGame->GetStep() == CTPOSTEP_NEXT_TURN || mGame->GetStep() == CTPOSTEP_FINAL)
                break;
        }
        return mGame->GetStep();
    }
    std::string Current() const
    {
        const CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
        return player ? player->name.GetBuffer() : "";
    }

    CRecordingProvider mProvider;
    CGolfHudRecorder mHud;
    CWebGuiRecorder mWeb;
    RecordingOnline mOnline;
};

const char kTwoPlayers[] = "<p name=\"Ann\" uuid=\"u-ann\" gameid=\"g-ann\"/><p name=\"Bob\" uuid=\"u-bob\" "
                           "gameid=\"g-bob\"/>";

#if !ZEL_CTPONLINE_PEER

TEST_F(CtpOnlineTest, FirstRoundAnnouncesItselfThenTakesThePlayersInSetupOrder)
{
    Start(kTwoPlayers, "tries=\"2\"");
    EXPECT_EQ(mGame->mRound, 0);
    ASSERT_TRUE(RunUntilStep(CTPOSTEP_ANNOUNCE, 60 * 5));
    EXPECT_EQ(Current(), "Ann");
    ASSERT_GE(mWeb.mJsCalls.Count(), 1);
    EXPECT_STREQ(mWeb.mJsCalls[mWeb.mJsCalls.Count() - 1].GetBuffer(), "window.showPlayerInHUD(\"u-ann\")");
    // "Round 1" stands for 5 s, the frame is empty for one more, then the player on turn is named.
    Frames(4.9f);
    EXPECT_EQ(std::string(mHud.mMessage[0].GetBuffer()), "Round 1");
    Frames(0.5f);
    EXPECT_EQ(std::string(mHud.mMessage[0].GetBuffer()), "");
    Frames(0.7f);
    EXPECT_EQ(std::string(mHud.mMessage[0].GetBuffer()), "Next up: Ann");
    EXPECT_EQ(mHud.Count("ShowMessage 0 Round 1"), 1);

    // Bob's turn of the same round comes without a banner.
    EXPECT_EQ(PlayShot(), CTPOSTEP_NEXT_TURN);
    EXPECT_EQ(mGame->mRound, 0);
    ASSERT_TRUE(RunUntilStep(CTPOSTEP_ANNOUNCE_PAUSE, 60 * 10));
    EXPECT_EQ(Current(), "Bob");
    EXPECT_EQ(std::string(mHud.mMessage[0].GetBuffer()), "Next up: Bob");
    EXPECT_EQ(mHud.Count("ShowMessage 0 Round"), 1);

    // Only after both have shot is the next round announced.
    EXPECT_EQ(PlayShot(), CTPOSTEP_NEXT_TURN);
    EXPECT_EQ(mGame->mRound, 1);
    ASSERT_TRUE(RunUntilStep(CTPOSTEP_ANNOUNCE, 60 * 5));
    Frame();
    EXPECT_EQ(mHud.Count("ShowMessage 0 Round 2"), 1);
    EXPECT_EQ(mOnline.posts, 2);
}

TEST_F(CtpOnlineTest, TurnOrderFollowsShotsThenTheNearerBest)
{
    struct Case
    {
        const char* players;
        int round;
        const char* first;
    };
    const Case cases[] = {
        // Resuming with 2 and 1 shots: round 1, the one-shot player first.
        {"<p name=\"A\" uuid=\"a\" resume_shots=\"2\" resume_distance=\"1.0\"/>"
         "<p name=\"B\" uuid=\"b\" resume_shots=\"1\" resume_distance=\"9.0\"/>",
         1, "B"},
        // Equal shots: the nearer best first.
        {"<p name=\"A\" uuid=\"a\" resume_shots=\"2\" resume_distance=\"5.5\"/>"
         "<p name=\"B\" uuid=\"b\" resume_shots=\"2\" resume_distance=\"1.5\"/>",
         2, "B"},
        // A player without a result yet comes after one with a result.
        {"<p name=\"A\" uuid=\"a\" resume_shots=\"1\"/><p name=\"B\" uuid=\"b\" resume_shots=\"1\" "
         "resume_distance=\"30\"/>",
         1, "B"},
        // Equal bests and no shots keep the setup order.
        {"<p name=\"A\" uuid=\"a\" resume_shots=\"2\" resume_distance=\"3\"/>"
         "<p name=\"B\" uuid=\"b\" resume_shots=\"2\" resume_distance=\"3\"/>",
         2, "A"},
        {"<p name=\"A\" uuid=\"a\" resume_distance=\"8\"/><p name=\"B\" uuid=\"b\" resume_distance=\"1\"/>", 0, "A"},
        // Players without a uuid are told apart by their place.
        {"<p name=\"A\" resume_shots=\"1\"/><p name=\"B\" resume_shots=\"0\"/>", 0, "B"},
        // Counts from 100 on never take a turn.
        {"<p name=\"A\" uuid=\"a\" resume_shots=\"150\"/><p name=\"B\" uuid=\"b\" resume_shots=\"99\"/>", 99, "B"},
    };
    for (const Case& c : cases)
    {
        Start(c.players, "tries=\"99\"");
        EXPECT_EQ(mGame->mRound, c.round) << c.players;
        ASSERT_TRUE(mGame->SelectNextPlayer());
        EXPECT_EQ(Current(), c.first) << c.players;
        EXPECT_EQ(mGame->mBall, gPlayerRoster.GetCurrentPlayer()->ball);
        End();
    }
}

TEST_F(CtpOnlineTest, AllWaterPlayerHasNoResult)
{
    // Ann's shot is measured, Bob's goes into the water: only Ann enters the lists; the game ends on Bob.
    Start(kTwoPlayers, "tries=\"1\"");
    EXPECT_EQ(PlayShot(), CTPOSTEP_NEXT_TURN);
    EXPECT_EQ(PlayShot(true), CTPOSTEP_FINAL);
    EXPECT_EQ(mHud.Count("AddResultLine No result"), 1);
    EXPECT_EQ(gPlayerRoster.GetCurrentPlayer()->strokeReason, 0);
    ASSERT_EQ(mGame->mTopList.entries.Count(), 1);
    EXPECT_STREQ(mGame->mTopList.entries[0].name.GetBuffer(), "Ann");
    EXPECT_LT(mGame->mTopList.entries[0].distance, 1000.0f);
    EXPECT_EQ(mGame->mTodayList.entries.Count(), 1);
    Frame();
    EXPECT_EQ(mHud.Count("ShowMessage 0 Sorry, no results"), 1);
    EXPECT_EQ(mHud.Count("ShowMessage 0 Best result:"), 0);
    EXPECT_EQ(mWeb.mCommands.Count(), 0);
    // Held 3 s; then the game is over and the page hears of it once.
    ASSERT_TRUE(RunUntilStep(CTPOSTEP_IDLE, 3 * 60 + 5));
    EXPECT_TRUE(mGame->IsExitRequested());
    ASSERT_EQ(mWeb.mCommands.Count(), 1);
    EXPECT_EQ(mWeb.mCommands[0], int(WEBGUI_ROUND_COMPLETED));
    Frames(1.0f);
    EXPECT_EQ(mWeb.mCommands.Count(), 1);
}

TEST_F(CtpOnlineTest, FinalShowsTheBestOfThePlayerOnTurn)
{
    Start("<p name=\"Ann\" uuid=\"u-ann\"/>", "tries=\"1\"");
    EXPECT_EQ(PlayShot(), CTPOSTEP_FINAL);
    const float best = mGame->mPlayers[0].best;
    EXPECT_TRUE(mGame->mPlayers[0].HasResult());
    ASSERT_EQ(mGame->mTopList.entries.Count(), 1);
    EXPECT_FLOAT_EQ(mGame->mTopList.entries[0].distance, best);
    EXPECT_TRUE(std::filesystem::exists(mUser.File("ctp/zel_demo_3.xml")));
    Frames(2.5f);
    // With its caption at once, spelled as the result after the shot was (its way to the pin).
    const std::string value = FormatToPin(best).GetBuffer();
    EXPECT_EQ(mHud.Count("ShowMessage 0 Best result:"), 1);
    EXPECT_EQ(mHud.Count(("ShowMessage 0 Best result: " + value).c_str()), 1);
    EXPECT_EQ(mHud.Count(("ShowMessage 0 " + value).c_str()), 1);
    EXPECT_EQ(mWeb.mCommands.Count(), 0);
    ASSERT_TRUE(RunUntilStep(CTPOSTEP_IDLE, 6 * 60 + 5));
    EXPECT_EQ(mWeb.mCommands.Count(), 1);
}

TEST_F(CtpOnlineTest, ConsoleShowsAPlayerInTheWebHudOnce)
{
    Start("<p name=\"Ann\" uuid=\"u-ann\"/><p name=\"Bob\" uuid=\"x');alert(1);('\"/>");
    Frame();
    mWeb.mJsCalls.Clear();
    ctponline_SetUUID.SetInt(1);
    Frame();
    Frame();
    ASSERT_EQ(mWeb.mJsCalls.Count(), 1);
    // The uuid is a string literal in the page, never script.
    EXPECT_STREQ(mWeb.mJsCalls[0].GetBuffer(), "window.showPlayerInHUD(\"x\\u0027);alert(1);(\\u0027\")");
    EXPECT_EQ(ctponline_SetUUID.GetInt(), -1);

    // An index outside the players is ignored with a log line.
    for (int index : {2, -7})
    {
        ctponline_SetUUID.SetInt(index);
        Frame();
        EXPECT_EQ(ctponline_SetUUID.GetInt(), -1);
    }
    EXPECT_EQ(mWeb.mJsCalls.Count(), 1);
    EXPECT_TRUE(mLog.Has("ctponline_SetUUID: no player 2"));
}

TEST_F(CtpOnlineTest, WithoutPlayersNoTurnStarts)
{
    for (const char* setup :
         {"<setup><info hole=\"3\"/></setup>", "<setup><players/><info hole=\"3\"/></setup>", "", "<<<"})
    {
        StartWith(setup);
        Frames(20.0f);
        EXPECT_EQ(mGame->GetStep(), CTPOSTEP_IDLE) << setup;
        EXPECT_EQ(mGame->GetCurrentRecord(), nullptr);
        ctponline_SetUUID.SetInt(0);
        Frame();
        End();
    }
    EXPECT_EQ(mWeb.mJsCalls.Count(), 0);
    EXPECT_EQ(mWeb.mCommands.Count(), 0);
    EXPECT_TRUE(mLog.Has("no players"));
}

TEST_F(CtpOnlineTest, SetupVariantsStartWithoutACrash)
{
    const char* const setups[] = {
        "<setup><players><p name=\"A\" resume_shots=\"-5\" resume_distance=\"-1\"/></players>"
        "<info hole=\"77\" tries=\"-4\"/></setup>",
        "<setup><players><p name=\"A\" resume_shots=\"2000000000\" resume_distance=\"nan\"/>"
        "<p name=\"B\" resume_distance=\"inf\"/></players><info hole=\"3\" tries=\"1e9\" Par3tee=\"white\"/>"
        "</setup>",
        "<setup><players><p name=\"A\"/></players><info course=\"../../escape\" hole=\"2\"/></setup>",
        "<setup><players><p name=\"A\"/></players><info hole=\"1\"/><pending ball_speed=\"zz\"/></setup>",
        "<setup><players><p/><p/><p/><p/><p/><p/><p/><p/><p/><p/><p/><p/></players><info hole=\"3\"/></setup>",
    };
    for (const char* setup : setups)
    {
        StartWith(setup);
        for (const OnlinePlayerId& record : mGame->mPlayers)
        {
            EXPECT_GE(record.shotsTaken, 0) << setup;
            EXPECT_FLOAT_EQ(record.best, OnlinePlayerId::kNoResult) << setup;
        }
        EXPECT_GE(mGame->mTries, 1);
        EXPECT_LE(mGame->mTries, 99);
        Frames(15.0f);
        End();
    }
    // The top list of a course text that would leave the user folder is kept inside it.
    EXPECT_FALSE(std::filesystem::exists(mUser.Path() + "/../escape_2.xml"));
    EXPECT_FALSE(mLog.Has("names must stay inside the user folder"));
}

TEST_F(CtpOnlineTest, PendingStrokeIsReplayedForThePlayerOnTurn)
{
    Start(kTwoPlayers, "tries=\"2\"",
          "<pending id=\"42\" ball_speed=\"50\" launch_angle=\"12\" aim_at_launch=\"90\"/>");
    ASSERT_TRUE(RunUntilStep(CTPOSTEP_REPLAY, 60 * 20));
    EXPECT_TRUE(mGame->IsInputBlocked());
    EXPECT_EQ(mHud.Count("ShowMessage 0 Replaying your stroke"), 1);
    EXPECT_EQ(gPlayerRoster.GetCurrentPlayer()->pendingStrokeId, 42);
    ASSERT_TRUE(RunUntilStep(CTPOSTEP_FLIGHT, 4 * 60));
    EXPECT_FALSE(mGame->IsInputBlocked());
    // The stored stroke leaves in its own direction (heading 90: +x).
    const Zek::Vector3 aim = mGame->mBall->GetAimDirection();
    EXPECT_NEAR(aim.x, 1.0f, 1e-4f);
    EXPECT_NEAR(aim.z, 0.0f, 1e-4f);
    EXPECT_EQ(mOnline.posts, 0);
    EXPECT_EQ(PlayShot(), CTPOSTEP_NEXT_TURN);
    EXPECT_EQ(mOnline.posts, 1);
}

TEST_F(CtpOnlineTest, ErrorButtonLeavesOffline)
{
    Start(kTwoPlayers);
    mGame->OnGuiEvent("ButtonErrorOk", 0);
    EXPECT_FALSE(mGame->IsExitRequested());  // not blocked: the button means nothing
    mGame->mInputBlocked = true;
    mGame->OnGuiEvent("HitButton", 2);
    EXPECT_FALSE(mGame->mHitHeld);
    mGame->OnGuiEvent("ButtonErrorOk", 0);
    EXPECT_TRUE(mGame->IsExitRequested());
    EXPECT_FALSE(mOnline.IsLoggedIn());
}

#else

// The whole game of two players with one try each through the real service client: every stroke is
// opened and finalized with its player's token, both results are posted, and the page hears
// "roundCompleted()" at the end.
TEST_F(CtpOnlineTest, TwoPlayersAgainstTheService)
{
    HttpTestServer server;
    COnlineGolfLink link;
    gOnlineClient.Connect(server.Url().c_str());
    link.mLoggedIn = true;
    link.mRoundId = 55;
    GolfOnline_Set(&link);
    for (int i = 0; i < 4; ++i)
        server.Answer("{\"success\":true,\"data\":{\"id\":" + std::to_string(100 + i) + "}}");

    Start(kTwoPlayers, "tries=\"1\" hole_id=\"9003\"");
    EXPECT_EQ(PlayShot(), CTPOSTEP_NEXT_TURN);
    EXPECT_EQ(PlayShot(), CTPOSTEP_FINAL);
    // The contest ends once the service has had its word on every stroke, however busy the machine.
    ASSERT_TRUE(UntilServiced([&] { return mGame->GetStep() == CTPOSTEP_IDLE; }));
    ASSERT_EQ(mWeb.mCommands.Count(), 1);
    EXPECT_EQ(mWeb.mCommands[0], int(WEBGUI_ROUND_COMPLETED));
    EXPECT_TRUE(mGame->IsExitRequested());
    EXPECT_EQ(mGame->mTopList.entries.Count(), 2);

    // Four stroke calls, then each player's entry in today's list as a result line, sent by the client's
    // worker in that order.
    ASSERT_TRUE(SettleOnline());
    const std::vector<HttpTestServer::Recorded> requests = server.Requests();
    ASSERT_EQ(requests.size(), 6u);
    for (size_t i = 4; i < 6; ++i)
    {
        EXPECT_EQ(requests[i].verb, "POST") << i;
        EXPECT_EQ(requests[i].path.rfind("/RESULT GolfKem1|GOLF_CTP|", 0), 0u) << requests[i].path;
        EXPECT_NE(requests[i].path.find(i == 4 ? "|zel_demo|Ann:" : "|zel_demo|Bob:"), std::string::npos)
            << requests[i].path;
        EXPECT_TRUE(requests[i].body.empty());
    }
    const char* const verbs[] = {"POST", "PATCH", "POST", "PATCH"};
    const char* const paths[] = {"/v1/rounds/55/pending-strokes", "/v1/rounds/55/pending-strokes/100/finalize",
                                 "/v1/rounds/55/pending-strokes", "/v1/rounds/55/pending-strokes/102/finalize"};
    const char* const tokens[] = {"g-ann", "g-ann", "g-bob", "g-bob"};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(requests[i].verb, verbs[i]) << i;
        EXPECT_EQ(requests[i].path, paths[i]) << i;
        EXPECT_EQ(requests[i].token, tokens[i]) << i;
        cJSON* body = cJSON_Parse(requests[i].body.c_str());
        ASSERT_NE(body, nullptr) << requests[i].body;
        const cJSON* data = cJSON_GetObjectItem(body, "data");
        EXPECT_EQ(cJSON_GetObjectItem(data, "hole_id")->valueint, 9003);
        if (i % 2 == 1)
        {
            // The one try of each player completes the hole; the distance to it is the measured one.
            const cJSON* result = cJSON_GetObjectItem(data, "stroke_result");
            ASSERT_NE(result, nullptr);
            EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(result, "hole_completed")));
            EXPECT_EQ(cJSON_GetObjectItem(result, "num_strokes")->valueint, 1);
            const float best = mGame->mPlayers[int(i / 2)].best;
            EXPECT_NEAR(cJSON_GetObjectItem(result, "distance_to_hole")->valuedouble, best * 100.0f, 1.5);
        }
        cJSON_Delete(body);
    }
    GolfOnline_Set(&mOnline);
}

// The service away when the contest's last stroke is made: the page is told the round is complete only once
// the service has every stroke (the player is shown the service is not reached meanwhile), each once.
TEST_F(CtpOnlineTest, TheContestEndsOnlyOnceTheServiceHasItsStrokes)
{
    GameServiceDouble service(500, 2000);
    COnlineGolfLink link;
    gOnlineClient.Connect(service.Url().c_str());
    link.mLoggedIn = true;
    link.mRoundId = 55;
    GolfOnline_Set(&link);
    const auto until = [&](const std::function<bool()>& done) { return UntilServiced(done); };

    Start(kTwoPlayers, "tries=\"1\" hole_id=\"9003\"");
    EXPECT_EQ(PlayShot(), CTPOSTEP_NEXT_TURN);
    ASSERT_TRUE(until([] { return StrokeReports_IsIdle(); }));
    service.Down();
    EXPECT_EQ(PlayShot(), CTPOSTEP_FINAL);
    ASSERT_TRUE(until([&] { return mHud.mOnlineErrorKind == 1; }));
    Frames(10.0f);  // longer than the final message is held
    EXPECT_EQ(mGame->GetStep(), CTPOSTEP_FINAL);
    EXPECT_EQ(mWeb.mCommands.Count(), 0) << "not complete while the service lacks a stroke";

    service.Up();
    ASSERT_TRUE(until([&] { return mGame->GetStep() == CTPOSTEP_IDLE; }));
    ASSERT_EQ(mWeb.mCommands.Count(), 1);
    EXPECT_EQ(mWeb.mCommands[0], int(WEBGUI_ROUND_COMPLETED));
    EXPECT_EQ(mHud.mOnlineErrorKind, 0);
    EXPECT_EQ(service.Strokes("g-ann", 9003), 1);
    EXPECT_EQ(service.Strokes("g-bob", 9003), 1);
    EXPECT_EQ(service.Requests("create"), 2);
    EXPECT_EQ(service.Requests("finalize"), 2);
    GolfOnline_Set(&mOnline);
}

// The contest's "Exit" while the ball of a stroke reported to the service is in the air, the shot's create
// answered or still on its way: the stroke is finalized at the service once, as a measured shot, and none is
// left pending there (a service that keeps one pending stroke per player would refuse the player's next).
TEST_F(CtpOnlineTest, TheContestsExitWhileTheBallFliesFinishesItsStroke)
{
    struct Row
    {
        const char* what;
        bool createLate;
    };
    const Row rows[] = {{"the create answered", false}, {"the create on its way", true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        GameServiceDouble service(WaitMs(std::chrono::milliseconds(800)), WaitMs(std::chrono::milliseconds(4000)));
        service.KeepOnePendingStrokePerPlayer(false);
        COnlineGolfLink link;
        gOnlineClient.Connect(service.Url().c_str());
        link.mLoggedIn = true;
        link.mRoundId = 55;
        GolfOnline_Set(&link);
        if (row.createLate)
            service.Plan("create", 1, GameServiceDouble::LATE);

        Start(kTwoPlayers, "tries=\"1\" hole_id=\"9003\"");
        ASSERT_TRUE(RunUntilStep(CTPOSTEP_WAIT_SHOT, 60 * 20));
        mProvider.ReplaceShot(MakeShot(40.0f, 14.0f, 0.0f, 1));
        ASSERT_TRUE(RunUntilStep(CTPOSTEP_FLIGHT, 10));
        if (!row.createLate)
        {
            ASSERT_TRUE(UntilServiced([] { return StrokeReports_IsIdle(); }));
        }
        ASSERT_EQ(mGame->GetStep(), CTPOSTEP_FLIGHT);
        ASSERT_TRUE(mGame->mBall->GetGolfBall()->IsFlying()) << "the ball is still in the air";
        mGame->OnGuiEvent("Exit", 0);
        ASSERT_STREQ(mHud.GetConfirmKind(), "exit");
        mGame->OnGuiEvent("Confirm_Ok", 0);
        ASSERT_TRUE(mGame->IsExitRequested());
        End();
        ASSERT_TRUE(SettleOnline());
        EXPECT_EQ(service.Requests("create"), 1);
        EXPECT_EQ(service.Requests("finalize"), 1);
        EXPECT_EQ(service.Strokes("g-ann", 9003), 1);
        EXPECT_EQ(service.PendingStrokes("g-ann"), 0);
        EXPECT_TRUE(mLog.Has("The round is left with Ann's stroke under way")) << mLog.Text();
        GolfOnline_Set(&mOnline);
    }
}

// The contest against a service behind a proxy that hides a report the service carried out (its 504 page, a
// 500 without a body, a 200 page not JSON): Ann's create or Bob's finalize. A row for each way of a service: one
// that recognises a request made again by its name, one that keeps one pending stroke per player and names it,
// one that answers 404 to a finalize of what it no longer holds. The contest's reports settle as in a round: the
// service holds each player's one stroke, none pending, nothing fails, and the page hears the contest complete.
// A service that keeps the hidden create's try pending without naming it leaves the contest a failure told in its
// own words, the page never told it complete.
TEST_F(CtpOnlineTest, WhatAStandInHidesIsSettledInTheContestAsTheServiceDecidedIt)
{
    using P = ServiceProxy;
    enum Way
    {
        BY_NAME,
        ONE_PENDING_NAMED,
        ONE_PENDING_UNNAMED,
        NOT_FOUND_404,
    };
    struct Row
    {
        const char* what;
        const char* kind;  // the report hidden
        P::Answer answer;
        Way way;
    };
    const Row rows[] = {
        {"a create hidden by a 504 page, a service that recognises it", "create", P::TIMEOUT, BY_NAME},
        {"a create hidden by a 500 without a body, a service that names its pending stroke", "create", P::BARE_500,
         ONE_PENDING_NAMED},
        {"a create hidden by a page not JSON, a service that names its pending stroke", "create", P::NOT_JSON,
         ONE_PENDING_NAMED},
        {"a finalize hidden by a 504 page, a service that recognises it", "finalize", P::TIMEOUT, BY_NAME},
        {"a finalize hidden by a 504 page, a service that answers 404", "finalize", P::TIMEOUT, NOT_FOUND_404},
        {"a create hidden by a 504 page, a service that keeps it pending unnamed", "create", P::TIMEOUT,
         ONE_PENDING_UNNAMED},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        GameServiceDouble service(WaitMs(std::chrono::milliseconds(800)), WaitMs(std::chrono::milliseconds(4000)));
        if (row.way == BY_NAME)
            service.RecogniseRepeatsByTheirName();
        if (row.way == ONE_PENDING_NAMED || row.way == ONE_PENDING_UNNAMED)
            service.KeepOnePendingStrokePerPlayer(row.way == ONE_PENDING_NAMED);
        if (row.way == NOT_FOUND_404)
            service.RefuseWhatIsNotThereWith(404);
        ServiceProxy proxy(service.Port());
        // Ann's create is the first, Bob's finalize the second of its kind.
        proxy.Plan(row.kind, std::string(row.kind) == "create" ? 1 : 2, row.answer);
        COnlineGolfLink link;
        gOnlineClient.Connect(proxy.Url().c_str());
        link.mLoggedIn = true;
        link.mRoundId = 55;
        GolfOnline_Set(&link);
        mWeb.mCommands.Clear();
        mHud.mOnlineErrorKind = 0;

        Start(kTwoPlayers, "tries=\"1\" hole_id=\"9003\"");
        if (row.way == ONE_PENDING_UNNAMED)
        {
            PlayShot();
            ASSERT_TRUE(UntilServiced([&] { return mHud.mOnlineErrorKind != 0 && StrokeReports_IsIdle(); }));
            EXPECT_EQ(mHud.mOnlineErrorKind, kReportKeptEarlierTry);
            EXPECT_EQ(service.PendingStrokes("g-ann"), 1);
            EXPECT_EQ(service.Requests("finalize"), 0) << "nothing the game could name";
            EXPECT_EQ(mWeb.mCommands.Count(), 0) << "the contest is not complete";
        }
        else
        {
            EXPECT_EQ(PlayShot(), CTPOSTEP_NEXT_TURN);
            EXPECT_EQ(PlayShot(), CTPOSTEP_FINAL);
            ASSERT_TRUE(UntilServiced([&] { return mGame->GetStep() == CTPOSTEP_IDLE; }));
            ASSERT_EQ(mWeb.mCommands.Count(), 1);
            EXPECT_EQ(mWeb.mCommands[0], int(WEBGUI_ROUND_COMPLETED));
            EXPECT_EQ(mHud.mOnlineErrorKind, 0);
            for (const char* token : {"g-ann", "g-bob"})
            {
                EXPECT_EQ(service.Strokes(token, 9003), 1) << token;
                EXPECT_EQ(service.PendingStrokes(token), 0) << token;
            }
        }
        End();
        ASSERT_TRUE(SettleOnline());
        GolfOnline_Set(&mOnline);
    }
}

#endif
}  // namespace
