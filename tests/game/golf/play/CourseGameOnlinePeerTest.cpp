// The course round online through the real service client against a scripted HTTP server on loopback: the
// strokes the game reports and the mulligans the round's page asks for.
#include "game/golf/play/CourseGame.h"

#include "game/golf/ball/GolfBall.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/StrokeReport.h"
#include "game/golf/play/WebGui.h"
#include "game/online/OnlineClient.h"

#include "engine/core/File.h"
#include "engine/scene/Scene.h"
#include "tests/game/golf/play/GolfLogicTestSupport.h"
#include "game/online/JsBridge.h"
#include "game/online/JsBridgeTestHooks.h"
#include "tests/game/online/GameServiceDouble.h"
#include "tests/game/online/OnlineTestSupport.h"
#include "tests/game/online/PageCall.h"
#include "tests/game/online/ServiceProxy.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cstdlib>
#include <functional>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{
const ::testing::Environment* const gRendererEnvironment =
    ::testing::AddGlobalTestEnvironment(new GolfRendererEnvironment());

constexpr float kH = 1.0f / 60.0f;

// The demo course over flat ground, a recording HUD and provider, logged in to a service on loopback whose
// answers the test scripts request by request.
class CourseGameOnlinePeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SetUpFlatCourseGround(10.0f));
        StartCourseGameWorld(mUser.Path(), &mProvider, &mHud);
        gOnlineClient.Connect(mServer.Url().c_str());
        mLink.mLoggedIn = true;
        mLink.mRoundId = 31;
        GolfOnline_Set(&mLink);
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
        SettleOnline();
        GolfOnline_Set(nullptr);
        mLog.Stop();
        ClearCourseGameGlobals();
        gScene.CompactEntities();
    }

    void Start(const std::string& setup)
    {
        mGame = new CGolfLogicCourseGame();
        mGame->mWriteSavedGame = false;
        gGolfLogic = mGame;
        mGame->Init("Course.xml", nullptr, nullptr, setup.c_str(), false);
    }

    // One frame as the game runs it, then a short wait for the service client, so that answers come on
    // the frames after their requests as they would.
    void Frame()
    {
        for (int i = 0; i < gPlayerRoster.mPlayers.Count(); ++i)
        {
            CPlayerBall* ball = gPlayerRoster.mPlayers[i].ball;
            if (ball && ball->GetGolfBall())
                ball->GetGolfBall()->UpdateFrame(kH);
        }
        mGame->Update(kH);
        gOnlineClient.WaitIdle(2);
    }
    bool FramesUntil(const std::function<bool()>& done, int frames)
    {
        for (int i = 0; i < frames && !done(); ++i)
            Frame();
        return done();
    }
    bool RunUntilStep(int step, int frames)
    {
        return FramesUntil([&] { return mGame->GetStep() == step; }, frames);
    }
    // Frames as the game runs them, the page's calls included, until done or two minutes of the wall clock (a
    // hang's safety net: the waits here are the service's, not the frames').
    bool Until(const std::function<bool()>& done)
    {
        const auto end = WaitDeadline(std::chrono::seconds(120));
        while (!done() && std::chrono::steady_clock::now() < end)
        {
            Frame();
            JsBridge_RunPending();
        }
        return done();
    }

    // The current player's shot, its stroke created and finalized by the service with the ids given.
    void PlayShot(int created, int finalized)
    {
        mServer.Answer(R"({"success": true, "data": {"id": )" + std::to_string(created) + "}}");
        mServer.Answer(R"({"success": true, "data": {"id": )" + std::to_string(finalized) + "}}");
        mProvider.ReplaceShot(MakeShot(22.0f, 14.0f, 0.0f, ++mShots));
        ASSERT_TRUE(RunUntilStep(CGSTEP_BALL_IN_PLAY, 60 * 10));
        ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60)) << "stuck in step " << mGame->GetStep();
    }

    ScratchDir mUser{"zel_course_online_"};
    CRecordingProvider mProvider;
    CGolfHudRecorder mHud;
    LogCapture mLog;
    HttpTestServer mServer;
    COnlineGolfLink mLink;
    CGolfLogicCourseGame* mGame = nullptr;
    int mShots = 0;
};
}  // namespace

// Rounds of two and of three players: at each player's turn the page (or the HUD's button, every other
// turn) asks for a mulligan. The game takes back the newest shot, whoever played it, and puts its player up
// again with the strokes he had before it; the service is told to cancel exactly that stroke (the id its
// finalize was given), with that player's token. The player then plays his shot again, and the round goes
// on to the next turn.
TEST_F(CourseGameOnlinePeerTest, AMulliganAtEachTurnCancelsTheStrokeTheGameTakesBack)
{
    struct Case
    {
        std::vector<std::string> players;
    };
    const Case cases[] = {{{"Ann", "Bob"}}, {{"Ann", "Bob", "Cid"}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.players.size()) + " players");
        std::string setup = "<setup><players>";
        for (const std::string& name : c.players)
            setup += "<p name=\"" + name + "\" gameid=\"tok-" + name + "\"/>";
        setup += "</players><info type=\"stroke\" course=\"zel_demo\" gimmie=\"-1\"/><holes h1=\"1\"/></setup>";
        mServer.Clear();
        Start(setup);
        ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));

        int id = 1000;
        std::vector<std::string> tookBack;
        const size_t turns = c.players.size() + 1;
        for (size_t turn = 0; turn < turns; ++turn)
        {
            SCOPED_TRACE("turn " + std::to_string(turn));
            if (turn > 0)
            {
                // Who played the newest shot, its stroke's id, and his strokes before it.
                MulliganStroke stroke;
                ASSERT_TRUE(FindMulliganStroke(stroke));
                CGolfPlayer& shooter = gPlayerRoster.mPlayers[stroke.player];
                const CGolfPlayer* up = gPlayerRoster.GetCurrentPlayer();
                const int upMulligans = up->mulligans;
                const int shooterMulligans = shooter.mulligans;
                const int strokesBefore = gPlayerRoster.mSnapshots[stroke.snapshot].entries[stroke.entry].strokes;
                const size_t sent = mServer.Requests().size();
                mServer.Answer(R"({"success": true})");
                if (turn % 2 == 1)
                {
                    // The page asks once it may: once the shot's stroke has its id from the service.
                    ASSERT_TRUE(FramesUntil([&] { return mGame->CanMakeMulligan(); }, 600));
                    mGame->OnWebCommand(WEBCMD_MULLIGAN);
                }
                else
                {
                    // The HUD's button and its question ask the service the same.
                    Frame();
                    ASSERT_TRUE(mHud.mMulliganAllowed);
                    mGame->OnGuiEvent("Mulligan", 0);
                    ASSERT_STREQ(mHud.GetConfirmKind(), "mulligan");
                    mGame->OnGuiEvent("Confirm_Ok", 0);
                }
                ASSERT_TRUE(FramesUntil([&] { return mGame->GetStep() != CGSTEP_WAIT_SHOT; }, 600))
                    << "the service granted the mulligan";
                // The mulligan's request, behind the finalize of the shot when that was still on its way.
                HttpTestServer::Recorded request;
                for (const HttpTestServer::Recorded& r : mServer.Requests())
                    if (r.path.find("/mulligan") != std::string::npos)
                        request = r;
                ASSERT_GT(mServer.Requests().size(), sent);
                EXPECT_EQ(request.verb, "PATCH");
                EXPECT_EQ(request.path, "/v1/rounds/31/strokes/" + std::to_string(id - 1) + "/mulligan ")
                    << "the stroke of " << shooter.name.GetBuffer() << "'s shot";
                EXPECT_EQ(request.token, std::string("tok-") + shooter.name.GetBuffer());
                ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60)) << "stuck in step " << mGame->GetStep();
                EXPECT_EQ(gPlayerRoster.GetCurrentPlayer(), &shooter) << "the shot's player is up again";
                EXPECT_EQ(shooter.strokes, strokesBefore);
                EXPECT_EQ(shooter.mulligans, shooterMulligans + 1) << "counted for the player of the shot";
                if (&shooter != up)
                {
                    EXPECT_EQ(up->mulligans, upMulligans) << "the player whose turn it was keeps his allowance";
                }
                tookBack.push_back(shooter.name.GetBuffer());
                // He plays it again; the turn that asked comes back.
                ASSERT_NO_FATAL_FAILURE(PlayShot(id, id + 1));
                id += 2;
            }
            ASSERT_NO_FATAL_FAILURE(PlayShot(id, id + 1));
            id += 2;
        }
        ASSERT_TRUE(SettleOnline());
        EXPECT_EQ(tookBack.size(), c.players.size());

        // Every stroke was created and finalized once with its own ids and its player's token; the
        // mulligans named finalized strokes only.
        size_t mulligans = 0;
        for (const HttpTestServer::Recorded& r : mServer.Requests())
        {
            mulligans += r.path.find("/mulligan") != std::string::npos ? 1 : 0;
            EXPECT_FALSE(r.token.empty()) << r.path;
            EXPECT_EQ(r.path.find("/-1"), std::string::npos) << r.path;
        }
        EXPECT_EQ(mulligans, c.players.size()) << "each mulligan asked of the service once";
        mGame->Exit();
        delete mGame;
        mGame = nullptr;
        gGolfLogic = nullptr;
    }
}

// A mulligan asked again before the shot is played again takes back the shot before it: the service is
// told to cancel that shot's stroke, not the one it has just cancelled, whether the page or the HUD asks.
TEST_F(CourseGameOnlinePeerTest, AMulliganAskedAgainCancelsTheShotBeforeIt)
{
    struct Case
    {
        bool firstFromPage, againFromPage;
    };
    const Case cases[] = {{true, true}, {false, false}, {true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.firstFromPage ? "page" : "HUD") + " then " + (c.againFromPage ? "page" : "HUD"));
        mServer.Clear();
        Start("<setup><players><p name=\"Ann\" gameid=\"tok-Ann\"/></players>"
              "<info type=\"stroke\" course=\"zel_demo\" gimmie=\"-1\"/><holes h1=\"1\"/></setup>");
        ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
        ASSERT_NO_FATAL_FAILURE(PlayShot(1000, 1001));
        ASSERT_NO_FATAL_FAILURE(PlayShot(1002, 1003));
        CGolfPlayer& ann = *gPlayerRoster.GetCurrentPlayer();
        for (const int expected : {1003, 1001})
        {
            SCOPED_TRACE(expected);
            const bool page = expected == 1003 ? c.firstFromPage : c.againFromPage;
            mServer.Answer(R"({"success": true})");
            if (page)
            {
                ASSERT_TRUE(FramesUntil([&] { return mGame->CanMakeMulligan(); }, 600));
                mGame->OnWebCommand(WEBCMD_MULLIGAN);
            }
            else
            {
                Frame();
                ASSERT_TRUE(mHud.mMulliganAllowed);
                mGame->OnGuiEvent("Mulligan", 0);
                mGame->OnGuiEvent("Confirm_Ok", 0);
            }
            ASSERT_TRUE(FramesUntil([&] { return mGame->GetStep() != CGSTEP_WAIT_SHOT; }, 600));
            ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60)) << "stuck in step " << mGame->GetStep();
            HttpTestServer::Recorded request;
            for (const HttpTestServer::Recorded& r : mServer.Requests())
                if (r.path.find("/mulligan") != std::string::npos)
                    request = r;
            EXPECT_EQ(request.path, "/v1/rounds/31/strokes/" + std::to_string(expected) + "/mulligan ");
            EXPECT_EQ(request.token, "tok-Ann");
        }
        EXPECT_EQ(ann.strokes, 0) << "both shots taken back";
        EXPECT_EQ(ann.mulligans, 2);
        ASSERT_TRUE(SettleOnline());
        mGame->Exit();
        delete mGame;
        mGame = nullptr;
        gGolfLogic = nullptr;
    }
}

// The HUD's mulligan asked while the shot's finalize is still on its way waits for the finalize and names
// the stroke it gives. When the service refuses that mulligan, the page's mulligan asked after it names the
// same stroke, not a stroke 0 the first request was raised to.
TEST_F(CourseGameOnlinePeerTest, AMulliganAskedAgainAfterARefusalNamesTheShotsStroke)
{
    Start("<setup><players><p name=\"Ann\" gameid=\"tok-Ann\"/></players>"
          "<info type=\"stroke\" course=\"zel_demo\" gimmie=\"-1\"/><holes h1=\"1\"/></setup>");
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
    mServer.Answer(R"({"success": true, "data": {"id": 1000}})");
    mServer.Hold(R"({"success": true, "data": {"id": 1001}})");
    mServer.Answer(R"({"success": false})");
    mServer.Answer(R"({"success": true})");
    mProvider.ReplaceShot(MakeShot(22.0f, 14.0f, 0.0f, 1));
    ASSERT_TRUE(RunUntilStep(CGSTEP_BALL_IN_PLAY, 60 * 10));
    ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60)) << "stuck in step " << mGame->GetStep();
    ASSERT_FALSE(StrokeReports_IsIdle()) << "the finalize is held by the service";
    Frame();
    ASSERT_TRUE(mHud.mMulliganAllowed);
    mGame->OnGuiEvent("Mulligan", 0);
    mGame->OnGuiEvent("Confirm_Ok", 0);
    Frame();
    mServer.Release();
    ASSERT_TRUE(FramesUntil([] { return StrokeReports_IsIdle(); }, 600));
    Frame();
    ASSERT_EQ(mGame->GetStep(), CGSTEP_WAIT_SHOT) << "the service refused the mulligan";
    EXPECT_EQ(gPlayerRoster.GetCurrentPlayer()->strokes, 1);

    ASSERT_TRUE(FramesUntil([&] { return mGame->CanMakeMulligan(); }, 600));
    mGame->OnWebCommand(WEBCMD_MULLIGAN);
    ASSERT_TRUE(FramesUntil([&] { return mGame->GetStep() != CGSTEP_WAIT_SHOT; }, 600));
    std::vector<std::string> asked;
    for (const HttpTestServer::Recorded& r : mServer.Requests())
        if (r.path.find("/mulligan") != std::string::npos)
            asked.push_back(r.path);
    const std::vector<std::string> expected = {"/v1/rounds/31/strokes/1001/mulligan ",
                                               "/v1/rounds/31/strokes/1001/mulligan "};
    EXPECT_EQ(asked, expected);
}

// Rounds of two and three players where a shot's finalize is answered late, unsuccessfully or never, or
// names no stroke, on the player's first shot and on a later one, and the next turn's HUD mulligan is asked
// while that finalize is on its way. The mulligan names the stroke the game takes back or is refused unsent:
// whatever the service answered, the strokes it holds for each player (those created, less those a mulligan
// cancelled) are the strokes the game counts.
// Every answer the service gives comes within the game's own wait, however slow the machine: only the
// finalize that is never answered meets a short wait, set once its shot's create has gone, so that each of
// its attempts ends soon.
TEST_F(CourseGameOnlinePeerTest, TheServicesStrokesAreTheScoreCardsWhateverTheFinalizeAnswers)
{
    enum Finalize
    {
        LATE,
        UNSUCCESSFUL,
        NO_STROKE,
        NEVER,
    };
    const struct
    {
        const char* what;
        Finalize finalize;
    } answers[] = {{"late", LATE}, {"unsuccessful", UNSUCCESSFUL}, {"naming no stroke", NO_STROKE}, {"never", NEVER}};
    const auto requestsTo = [&](const std::string& path)
    {
        int n = 0;
        for (const HttpTestServer::Recorded& r : mServer.Requests())
            n += r.path == path;
        return n;
    };
    for (const int players : {2, 3})
    {
        for (const bool firstShot : {true, false})
        {
            for (const auto& a : answers)
            {
                SCOPED_TRACE(std::to_string(players) + " players, " + (firstShot ? "a first shot" : "a later shot") +
                             ", the finalize " + a.what);
                StrokeReports_SetWaitMs(0);
                static const char* const kNames[] = {"Ann", "Bob", "Cid"};
                std::string setup = "<setup><players>";
                for (int i = 0; i < players; ++i)
                    setup += std::string("<p name=\"") + kNames[i] + "\" gameid=\"tok-" + kNames[i] + "\"/>";
                setup += "</players><info type=\"stroke\" course=\"zel_demo\" gimmie=\"-1\" pinseed=\"7\"/>"
                         "<holes h1=\"1\"/></setup>";
                mServer.Clear();
                mLog.Start();
                Start(setup);
                ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
                // The service's record: each player's strokes by the id its create gave, and the finalized
                // ids standing for them.
                std::map<std::string, std::set<int>> held;
                std::map<int, int> createdOf;
                int id = 1000;
                const auto play = [&]
                {
                    const std::string token = std::string("tok-") + gPlayerRoster.GetCurrentPlayer()->name.GetBuffer();
                    held[token].insert(id);
                    createdOf[id + 1] = id;
                    ASSERT_NO_FATAL_FAILURE(PlayShot(id, id + 1));
                    id += 2;
                };
                // Every player tees off once before the shot, unless it is a first shot.
                for (int i = 0; i < (firstShot ? 0 : players); ++i)
                {
                    ASSERT_NO_FATAL_FAILURE(play());
                }
                // The shot whose finalize is the case's.
                CGolfPlayer* shooter = gPlayerRoster.GetCurrentPlayer();
                const std::string token = std::string("tok-") + shooter->name.GetBuffer();
                const int strokesBefore = shooter->strokes;
                mServer.Answer(R"({"success": true, "data": {"id": )" + std::to_string(id) + "}}");
                const std::string finalized = R"({"success": true, "data": {"id": )" + std::to_string(id + 1) + "}}";
                if (a.finalize == LATE)
                    mServer.Hold(finalized);
                else if (a.finalize == UNSUCCESSFUL)
                    mServer.Hold(R"({"success": false})");
                else if (a.finalize == NO_STROKE)
                    mServer.Hold(R"({"success": true})");
                else
                {
                    // Each attempt of the finalize goes unanswered.
                    for (int attempt = 0; attempt < kReportMaxAttempts; ++attempt)
                        mServer.Hang();
                }
                mServer.Answer(R"({"success": true})");
                held[token].insert(id);
                createdOf[id + 1] = id;
                const int creates = requestsTo("/v1/rounds/31/pending-strokes");
                mProvider.ReplaceShot(MakeShot(22.0f, 14.0f, 0.0f, ++mShots));
                ASSERT_TRUE(RunUntilStep(CGSTEP_BALL_IN_PLAY, 60 * 10));
                if (a.finalize == NEVER)
                {
                    // The create has its answer within the game's wait; the finalize, sent once the ball is at
                    // rest, waits a second for each of its attempts.
                    ASSERT_TRUE(Until([&] { return requestsTo("/v1/rounds/31/pending-strokes") > creates; }));
                    ASSERT_EQ(mGame->GetStep(), CGSTEP_BALL_IN_PLAY) << "the finalize was made before its create went";
                    StrokeReports_SetWaitMs(1000);
                }
                ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60)) << "stuck in step " << mGame->GetStep();
                ASSERT_NE(gPlayerRoster.GetCurrentPlayer(), shooter);
                Frame();
                ASSERT_TRUE(mHud.mMulliganAllowed);
                mGame->OnGuiEvent("Mulligan", 0);
                mGame->OnGuiEvent("Confirm_Ok", 0);
                Frame();
                if (a.finalize != NEVER)
                    mServer.Release();
                ASSERT_TRUE(Until([] { return StrokeReports_IsIdle(); }));
                for (int i = 0; i < 10; ++i)
                    Frame();
                for (const HttpTestServer::Recorded& r : mServer.Requests())
                {
                    if (r.path.find("/mulligan") == std::string::npos)
                        continue;
                    const int named = std::atoi(r.path.c_str() + std::string("/v1/rounds/31/strokes/").size());
                    ASSERT_TRUE(createdOf.count(named)) << r.path << " names no stroke of the round";
                    EXPECT_EQ(held[r.token].erase(createdOf[named]), 1u) << r.path << " by " << r.token;
                }
                const bool granted = a.finalize == LATE;
                EXPECT_EQ(shooter->strokes, granted ? strokesBefore : strokesBefore + 1);
                EXPECT_EQ(mGame->GetStep() == CGSTEP_MULLIGAN || gPlayerRoster.GetCurrentPlayer() == shooter, granted);
                if (!granted)
                {
                    EXPECT_TRUE(mLog.Has("Mulligan refused")) << mLog.Text();
                }
                for (int i = 0; i < gPlayerRoster.mPlayers.Count(); ++i)
                {
                    const CGolfPlayer& p = gPlayerRoster.mPlayers[i];
                    EXPECT_EQ(int(held[std::string("tok-") + p.name.GetBuffer()].size()), p.strokes)
                        << p.name.GetBuffer();
                }
                mGame->Exit();
                delete mGame;
                mGame = nullptr;
                gGolfLogic = nullptr;
                SettleOnline();
            }
        }
    }
    StrokeReports_SetWaitMs(0);
}

// The finalize sends the shot's length, lie to rest, whether or not the shot-data panel shows it: the same shot
// reports the same total distance with the panel and without it, never the value the HUD held before.
TEST_F(CourseGameOnlinePeerTest, TheFinalizeSendsTheShotsLengthWithOrWithoutItsPanel)
{
    const int shown = gGolfLogicSettings.ShowShotData;
    std::vector<int> totals;
    for (const int show : {1, 0})
    {
        SCOPED_TRACE("ShowShotData " + std::to_string(show));
        gGolfLogicSettings.ShowShotData = show;
        mServer.Clear();
        Start("<setup><players><p name=\"Ann\" gameid=\"tok-Ann\"/></players><info type=\"stroke\" "
              "course=\"zel_demo\" gimmie=\"-1\" pinseed=\"7\"/><holes h1=\"1\"/></setup>");
        ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60));
        gGolfHud->mTotalDistance = 777.0f;  // a shot before's
        ASSERT_NO_FATAL_FAILURE(PlayShot(5001, 9001));
        int total = -1;
        for (const auto& r : mServer.Requests())
            if (r.path == "/v1/rounds/31/pending-strokes/5001/finalize")
            {
                cJSON* body = cJSON_Parse(r.body.c_str());
                const cJSON* result =
                    cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(body, "data"), "stroke_result");
                const cJSON* value = cJSON_GetObjectItemCaseSensitive(result, "total_distance");
                total = cJSON_IsNumber(value) ? value->valueint : -1;
                cJSON_Delete(body);
            }
        totals.push_back(total);
        mGame->Exit();
        delete mGame;
        mGame = nullptr;
        gGolfLogic = nullptr;
        SettleOnline();
    }
    gGolfLogicSettings.ShowShotData = shown;
    EXPECT_GT(totals[0], 1000) << "a shot of tens of metres, in centimetres";
    EXPECT_NE(totals[0], 77700);
    EXPECT_EQ(totals[1], totals[0]);
}

// The page is told whose turn it is ("window.showPlayerInHUD") as the turn is readied and asks at once
// whether a mulligan may be asked; the answer it gets then (before the next frame's steps) is the answer a
// mulligan asked then meets: granted exactly where it is true, at every turn of a round of two players.
TEST_F(CourseGameOnlinePeerTest, CanMakeMulliganAnswersWhenThePageIsToldWhoseTurnItIs)
{
    CWebGuiRecorder web;
    WebGui_Set(&web);
    Start("<setup><players><p name=\"Ann\" gameid=\"tok-Ann\" uuid=\"u-ann\"/><p name=\"Bob\" gameid=\"tok-Bob\" "
          "uuid=\"u-bob\"/></players><info type=\"stroke\" course=\"zel_demo\" gimmie=\"-1\" pinseed=\"7\"/>"
          "<holes h1=\"1\"/></setup>");
    int id = 1000, told = 0, granted = 0, refused = 0;
    bool asked = false, answer = false;
    for (int frame = 0; frame < 60 * 60 * 10 && told < 8; ++frame)
    {
        const int calls = web.mJsCalls.Count();
        Frame();
        for (int i = calls; i < web.mJsCalls.Count(); ++i)
        {
            if (std::string(web.mJsCalls[i].GetBuffer()).find("showPlayerInHUD") == std::string::npos)
                continue;
            ++told;
            // The page's question, answered on the main thread before the next frame's steps; then the
            // mulligan it asks whatever the answer (the service grants any it is asked).
            answer = mGame->CanMakeMulligan();
            if (answer)
                mServer.Answer(R"({"success": true})");
            mGame->OnWebCommand(WEBCMD_MULLIGAN);
            asked = true;
        }
        if (!asked)
            continue;
        SCOPED_TRACE("turn " + std::to_string(told) + (answer ? ": may" : ": may not"));
        if (mGame->GetStep() == CGSTEP_MULLIGAN)
        {
            EXPECT_TRUE(answer) << "granted";
            ++granted;
            asked = false;
        }
        else if (mGame->GetStep() == CGSTEP_WAIT_SHOT && !mGame->mMulliganRequest && mGame->mMulliganReport == 0)
        {
            EXPECT_FALSE(answer) << "refused";
            ++refused;
            asked = false;
            // The turn's shot, its stroke created and finalized.
            mServer.Answer(R"({"success": true, "data": {"id": )" + std::to_string(id) + "}}");
            mServer.Answer(R"({"success": true, "data": {"id": )" + std::to_string(id + 1) + "}}");
            mProvider.ReplaceShot(MakeShot(22.0f, 14.0f, 0.0f, ++mShots));
            id += 2;
        }
    }
    EXPECT_EQ(told, 8);
    EXPECT_GE(granted, 2);
    EXPECT_GE(refused, 2);
    for (const HttpTestServer::Recorded& r : mServer.Requests())
    {
        if (r.path.find("/mulligan") != std::string::npos)
        {
            EXPECT_NE(r.path.find("/strokes/10"), std::string::npos) << r.path;
        }
    }
    WebGui_Set(nullptr);
}

namespace
{
// A round of two players on one hole against a service that keeps the round's strokes (GameServiceDouble):
// the page's mulligans go through the bridge as the page makes them, and the round's frames run the page's
// calls as the game does.
class CourseGameServicePeerTest : public CourseGameOnlinePeerTest
{
protected:
    // A sanitizer build runs the turns that much slower: its answers come that much later, so that a slow
    // report is still on its way when the next turn goes on behind it, as it is at full speed.
    // Answered late, within the game's wait for each attempt's answer, and after the game stopped waiting. An
    // answer "at once" or "late" must come within the wait on a busy machine too (its request and answer cross
    // threads that a loaded machine schedules late): the wait leaves seconds beside the late answer.
    static constexpr int kLateMs = WaitMs(std::chrono::milliseconds(700));
    static constexpr int kWaitMs = WaitMs(std::chrono::milliseconds(3500));
    static constexpr int kAfterWaitMs = WaitMs(std::chrono::milliseconds(4500));

    void SetUp() override
    {
        CourseGameOnlinePeerTest::SetUp();
        StrokeReports_SetWaitMs(kWaitMs);
        // The page's call waits for the round's decision well past an attempt's wait: a mulligan asked again after
        // a lost answer is decided within it however slow the build or the machine (the cases of a call that
        // outlasts its wait set their own).
        JsBridge_SetWaitMs(4 * kWaitMs);
        mSite = gOnlineServiceUrl;
    }
    void TearDown() override
    {
        CourseGameOnlinePeerTest::TearDown();
        StrokeReports_SetWaitMs(0);
        JsBridge_SetWaitMs(0);
        JsBridge_Reset();
        gOnlineServiceUrl = mSite;
    }

    // The page's site is the service's: its pages may call the game.
    void UseService(GameServiceDouble& service) { UseAddress(service.Url()); }
    // The service as the game reaches it at that address (a proxy's in front of it, say).
    void UseAddress(const std::string& url)
    {
        gOnlineClient.Connect(url.c_str());
        gOnlineServiceUrl = url.c_str();
        mPage = url + "/round/index.html";
        JsBridge_Reset();
        JsBridge_RunPending();
    }
    // The record the service keeps is each player's score card of the hole, and no stroke is left pending there.
    void ExpectTheRecordIsTheCard(GameServiceDouble& service)
    {
        for (int i = 0; i < gPlayerRoster.mPlayers.Count(); ++i)
        {
            const CGolfPlayer& p = gPlayerRoster.mPlayers[i];
            EXPECT_EQ(service.Strokes(p.gameId.GetBuffer(), 1), p.holeStrokes[0]) << p.name.GetBuffer();
            EXPECT_EQ(service.PendingStrokes(p.gameId.GetBuffer()), 0) << p.name.GetBuffer();
        }
    }
    static std::string PageAnswer(bool yes) { return yes ? "{\n\t\"success\":\ttrue\n}" : "{\n\t\"success\":\tfalse\n}"; }
    void StartPair()
    {
        mShots = 0;
        Start("<setup><players><p name=\"Ann\" gameid=\"tok-Ann\"/><p name=\"Bob\" gameid=\"tok-Bob\"/></players>"
              "<info type=\"stroke\" course=\"zel_demo\" gimmie=\"-1\" pinseed=\"7\"/><holes h1=\"1\"/></setup>");
    }
    std::string Up() const { return gPlayerRoster.GetCurrentPlayer()->name.GetBuffer(); }
    // The current player's shot, played to rest.
    void Shoot()
    {
        mProvider.ReplaceShot(MakeShot(22.0f, 14.0f, 0.0f, ++mShots));
        ASSERT_TRUE(Until([&] { return mGame->GetStep() == CGSTEP_BALL_IN_PLAY; }));
        ASSERT_TRUE(Until([&] { return mGame->GetStep() != CGSTEP_BALL_IN_PLAY; }));
    }
    bool WaitsForShot() { return Until([&] { return mGame->GetStep() == CGSTEP_WAIT_SHOT; }); }
    // The service in use and a pair's round on its way: Ann's tee shot played, Bob up and the mulligan askable,
    // which the service answers late.
    void BobUpWithTheMulliganAnsweredLate(GameServiceDouble& service)
    {
        UseService(service);
        StrokeReports_SetWaitMs(60000);
        StartPair();
        ASSERT_TRUE(WaitsForShot());
        ASSERT_NO_FATAL_FAILURE(Shoot());  // Ann's tee shot
        ASSERT_TRUE(Until([&] { return mGame->GetStep() == CGSTEP_WAIT_SHOT && mGame->CanMakeMulligan(); }));
        ASSERT_EQ(Up(), "Bob");
        service.Plan("mulligan", 1, GameServiceDouble::LATE);
    }
    // Those who have not holed out concede; the hole ends once the service has its reports.
    void ConcedeTheHole()
    {
        while (!mGame->mHoleFinished)
        {
            ASSERT_TRUE(Until([&] { return mGame->GetStep() == CGSTEP_WAIT_SHOT || mGame->mHoleFinished; }))
                << "stuck in step " << mGame->GetStep();
            if (mGame->mHoleFinished)
                break;
            mGame->OnWebCommand(WEBCMD_CONCEDE);
            ASSERT_TRUE(Until([&] { return mGame->GetStep() != CGSTEP_WAIT_SHOT; }));
        }
        ASSERT_TRUE(Until([&] { return mGame->GetStep() == CGSTEP_LEAVE; })) << "stuck in step " << mGame->GetStep();
    }
    void EndRound()
    {
        mGame->Exit();
        delete mGame;
        mGame = nullptr;
        gGolfLogic = nullptr;
        SettleOnline();
    }

    Zek::CStr mSite;
    std::string mPage;
};
}  // namespace

// Every timing of the service's answer to a create, a finalize and a mulligan: at once, late within the game's
// wait, after it stopped waiting, never, twice, the connection closed before the service read it or after it
// acted (its answer lost), refused, and the service down (restarting) when the report is made. Each row is a
// round: the first player's report is alone on its way (the next shot waits for it); the second player's has
// another behind it (the next turn goes on at once; for a mulligan, the companion asks while the shot's
// finalize is still on its way). This service takes every request for a new one and refuses with 409 a finalize
// or a mulligan of what it no longer holds: a finalize or a mulligan acted on whose answer never came is refused
// so when asked again, which tells the game that the attempt was carried out. When the hole ends the service's
// record of each player's strokes is his score card, unless the service refused a stroke: that stands on the
// screen as the failure it is, and in the log. The page's mulligan is answered what the service decided.
TEST_F(CourseGameServicePeerTest, TheServicesRecordIsTheScoreCardWhateverTheTimingOfItsAnswers)
{
    using G = GameServiceDouble;
    constexpr int kRestart = -1;  // down when the report is made, back once the game shows it cannot reach it
    struct Row
    {
        const char* kind;
        int timing;
        int short_;  // strokes each player's score card holds beyond the service's record
        int told;    // the failure kind that stands at the end; 0 none
        std::optional<bool> page;  // the page's mulligan answer; nullopt: null
    };
    const Row rows[] = {
        {"create", G::AT_ONCE, 0, 0, {}},     {"create", G::LATE, 0, 0, {}},
        {"create", G::AFTER_WAIT, 0, 0, {}},  {"create", G::NEVER, 0, 0, {}},
        {"create", G::TWICE, 0, 0, {}},       {"create", G::CLOSED, 0, 0, {}},
        {"create", G::LOST, 0, 0, {}},        {"create", G::REFUSED, 1, 3, {}},
        {"create", kRestart, 0, 0, {}},       {"finalize", G::AT_ONCE, 0, 0, {}},
        {"finalize", G::LATE, 0, 0, {}},      {"finalize", G::AFTER_WAIT, 0, 0, {}},
        {"finalize", G::NEVER, 0, 0, {}},     {"finalize", G::TWICE, 0, 0, {}},
        {"finalize", G::CLOSED, 0, 0, {}},    {"finalize", G::LOST, 0, 0, {}},
        {"finalize", G::REFUSED, 1, 3, {}},   {"finalize", kRestart, 0, 0, {}},
        {"mulligan", G::AT_ONCE, 0, 0, true}, {"mulligan", G::LATE, 0, 0, true},
        {"mulligan", G::AFTER_WAIT, 0, 0, true}, {"mulligan", G::NEVER, 0, 0, true},
        {"mulligan", G::TWICE, 0, 0, true},      {"mulligan", G::CLOSED, 0, 0, true},
        {"mulligan", G::LOST, 0, 0, true},       {"mulligan", G::REFUSED, 0, 0, false},
        {"mulligan", kRestart, 0, 0, true},
    };
    for (const Row& row : rows)
    {
        const std::string kind = row.kind;
        SCOPED_TRACE(kind + " " + (row.timing == kRestart ? "across a restart" : G::TimingName(G::Timing(row.timing))));
        GameServiceDouble service(kLateMs, kAfterWaitMs);
        UseService(service);
        // Only the rows whose answer must come after the game stopped waiting give it a short wait: an answer due
        // at once or late is then never turned into one that came too late by a slow or loaded machine.
        const bool outwaits = row.timing == G::AFTER_WAIT || row.timing == G::NEVER;
        StrokeReports_SetWaitMs(outwaits ? kWaitMs : WaitMs(std::chrono::milliseconds(60000)));
        mHud.Clear();
        mHud.mOnlineErrorKind = 0;
        mLog.Start();
        // The row's timing for the report of kind that comes next; a restart takes the service down first.
        const auto plan = [&](const std::string& of)
        {
            if (row.timing == kRestart)
                service.Down();
            else
                service.Plan(of, service.Requests(of) + 1, G::Timing(row.timing));
        };
        // Back once the game shows that the report cannot reach the service.
        const auto restarted = [&]
        {
            if (row.timing != kRestart)
                return;
            ASSERT_TRUE(Until([&] { return mHud.mOnlineErrorKind == 1; }));
            service.Up();
            ASSERT_TRUE(Until([&] { return mHud.mOnlineErrorKind == 0; })) << "the panel leaves once it goes through";
        };
        StartPair();
        ASSERT_TRUE(WaitsForShot());
        ASSERT_EQ(Up(), "Ann");
        if (kind != "mulligan")
        {
            // Ann's tee shot, its report alone on its way.
            plan(kind);
            ASSERT_NO_FATAL_FAILURE(Shoot());
            ASSERT_NO_FATAL_FAILURE(restarted());
            ASSERT_TRUE(WaitsForShot());
            ASSERT_TRUE(Until([] { return StrokeReports_IsIdle(); }));
            // Bob's, the next turn going on behind it: its concession is reported while Bob's report, when slow,
            // is still on its way.
            ASSERT_TRUE(WaitsForShot());
            ASSERT_EQ(Up(), "Bob");
            plan(kind);
            ASSERT_NO_FATAL_FAILURE(Shoot());
            ASSERT_NO_FATAL_FAILURE(restarted());
            ASSERT_TRUE(WaitsForShot());
            // Bob's report lives for the service's pace in the wall clock's time, his ball's flight for its
            // frames: on a machine whose frames are slow (a sanitizer build, a busy machine) the report may be
            // settled before he concedes, and the concession then has none to go behind.
            const bool bobsOnItsWay = StrokeReports_Queued() > 0;
            mGame->OnWebCommand(WEBCMD_CONCEDE);
            int most = 0;
            ASSERT_TRUE(Until(
                [&]
                {
                    most = std::max(most, StrokeReports_Queued());
                    return mGame->GetStep() != CGSTEP_WAIT_SHOT && mGame->GetStep() != CGSTEP_CONCEDED;
                }));
            if ((row.timing == G::AFTER_WAIT || row.timing == G::NEVER) && bobsOnItsWay)
            {
                EXPECT_GE(most, 2) << "Bob's report and the next behind it";
            }
        }
        else
        {
            // Ann's tee shot; at Bob's turn the page asks for a mulligan of it.
            ASSERT_NO_FATAL_FAILURE(Shoot());
            ASSERT_TRUE(Until([&] { return mGame->GetStep() == CGSTEP_WAIT_SHOT && mGame->CanMakeMulligan(); }));
            ASSERT_EQ(Up(), "Bob");
            plan("mulligan");
            {
                PageCall call(mPage.c_str(), "GameCommand", {R"({"action": "mulligan"})"});
                ASSERT_NO_FATAL_FAILURE(restarted());
                ASSERT_TRUE(Until([&] { return call.Done(); }));
                const int granted = service.MulliganGranted(1);
                const std::optional<std::string> expected =
                    row.page ? std::optional<std::string>(*row.page ? "{\n\t\"success\":\ttrue\n}"
                                                                    : "{\n\t\"success\":\tfalse\n}")
                             : std::nullopt;
                EXPECT_EQ(call.Answer(), expected) << "the service granted it: " << granted;
            }
            ASSERT_TRUE(WaitsForShot());
            if (Up() == "Ann")
            {
                ASSERT_NO_FATAL_FAILURE(Shoot());  // her shot again
            }
            ASSERT_TRUE(WaitsForShot());
            ASSERT_EQ(Up(), "Bob");
            // Bob's tee shot, its finalize slow; the companion asks for a mulligan of it at the next turn,
            // while that finalize is still on its way.
            service.Plan("finalize", service.Requests("finalize") + 1, G::HELD);
            ASSERT_NO_FATAL_FAILURE(Shoot());
            ASSERT_TRUE(WaitsForShot());
            ASSERT_FALSE(StrokeReports_IsIdle()) << "Bob's finalize is on its way";
            plan("mulligan");
            mGame->OnRemoteCommand("MULLIGAN", "");
            service.Release();
            ASSERT_TRUE(Until([&] { return mGame->mMulliganReport != 0; })) << "the turn asks the service";
            ASSERT_NO_FATAL_FAILURE(restarted());
            ASSERT_TRUE(Until([&] { return mGame->mMulliganReport == 0; }));
            ASSERT_TRUE(WaitsForShot());
            if (Up() == "Bob" && gPlayerRoster.GetCurrentPlayer()->strokes == 0)
            {
                ASSERT_NO_FATAL_FAILURE(Shoot());  // his shot again
            }
        }
        ASSERT_NO_FATAL_FAILURE(ConcedeTheHole());

        for (int i = 0; i < gPlayerRoster.mPlayers.Count(); ++i)
        {
            const CGolfPlayer& p = gPlayerRoster.mPlayers[i];
            EXPECT_EQ(service.Strokes(p.gameId.GetBuffer(), 1), p.holeStrokes[0] - row.short_) << p.name.GetBuffer();
        }
        if (kind == "mulligan")
        {
            // Both shots' strokes are cancelled at the service unless it refused: granted, or acted on without
            // the game learning it.
            EXPECT_EQ(service.Cancelled(), row.page == false ? 0 : 2);
        }
        if (row.told)
        {
            EXPECT_EQ(mHud.mOnlineErrorKind, row.told) << "the failure stands on the screen";
            EXPECT_TRUE(mLog.Has("failed (kind 3)")) << mLog.Text();
        }
        else
        {
            EXPECT_EQ(mHud.mOnlineErrorKind, 0);
            EXPECT_FALSE(mGame->mOnlineReportFailed);
        }
        EndRound();
    }
}

// The page asks for one mulligan many times: several calls at once, then more while the service decides (as a
// page does whose call gave up waiting, or another of its frames). Each ask is that one request: the service
// hears one mulligan, and every call is told what the service decided, never a refusal of a shot the game then
// takes back.
TEST_F(CourseGameServicePeerTest, EveryAskOfTheSameMulliganIsToldTheServicesDecision)
{
    constexpr int kDecidesMs = 5000;  // the service answers the mulligan this long after it came
    GameServiceDouble service(kDecidesMs, kAfterWaitMs);
    ASSERT_NO_FATAL_FAILURE(BobUpWithTheMulliganAnsweredLate(service));
    const char* const ask = R"({"action": "mulligan"})";
    std::vector<std::unique_ptr<PageCall>> calls;
    const auto askTimes = [&](int n)
    {
        for (int i = 0; i < n; ++i)
            calls.push_back(std::make_unique<PageCall>(mPage.c_str(), "GameCommand", std::vector<std::string>{ask}));
    };
    askTimes(4);
    ASSERT_TRUE(Until([&] { return service.MulliganGranted(1) == 1; })) << "the service acted; its answer is to come";
    ASSERT_TRUE(mGame->MulliganUnderWay());
    askTimes(4);
    ASSERT_TRUE(Until(
        [&]
        {
            return std::all_of(calls.begin(), calls.end(), [](const std::unique_ptr<PageCall>& c) { return c->Done(); });
        }));
    for (const std::unique_ptr<PageCall>& call : calls)
        EXPECT_EQ(call->Answer(), std::optional<std::string>("{\n\t\"success\":\ttrue\n}"));
    ASSERT_TRUE(WaitsForShot());
    ASSERT_EQ(Up(), "Ann") << "her shot taken back";
    EXPECT_EQ(gPlayerRoster.GetCurrentPlayer()->strokes, 0);
    ASSERT_NO_FATAL_FAILURE(Shoot());  // played again
    ASSERT_NO_FATAL_FAILURE(ConcedeTheHole());
    EXPECT_EQ(service.Requests("mulligan"), 1) << "one mulligan, however many asks";
    EXPECT_EQ(service.Cancelled(), 1);
    for (int i = 0; i < gPlayerRoster.mPlayers.Count(); ++i)
    {
        const CGolfPlayer& p = gPlayerRoster.mPlayers[i];
        EXPECT_EQ(service.Strokes(p.gameId.GetBuffer(), 1), p.holeStrokes[0]) << p.name.GetBuffer();
    }
    calls.clear();
    EndRound();
}

// The service away for a minute in the middle of a round (its minute on the client's clock, which the test
// moves): the shots played meanwhile are reported once it is back, each once and in order, the panel that
// says the service is not reached leaves once they go through, and the service's record is the score card.
TEST_F(CourseGameServicePeerTest, StrokesPlayedWhileTheServiceIsAwayReachItOnceItIsBack)
{
    TestOnlineClock clock;
    GameServiceDouble service(kLateMs, kAfterWaitMs);
    UseService(service);
    gHealthChecksOn = true;
    gOnlineHealthy = true;
    StartPair();
    // Every frame moves the client's clock a tenth of a second.
    const auto until = [&](const std::function<bool()>& done)
    {
        return Until(
            [&]
            {
                clock.Advance(0.1);
                return done();
            });
    };
    ASSERT_TRUE(WaitsForShot());
    ASSERT_NO_FATAL_FAILURE(Shoot());  // Ann, reported at once
    ASSERT_TRUE(WaitsForShot());
    ASSERT_TRUE(Until([] { return StrokeReports_IsIdle(); }));
    EXPECT_EQ(service.Requests("finalize"), 1);

    service.Down();
    const double away = clock.Now();
    ASSERT_TRUE(WaitsForShot());
    ASSERT_NO_FATAL_FAILURE(Shoot());  // Bob
    ASSERT_TRUE(until([&] { return mHud.mOnlineErrorKind == 1; })) << "the player sees the service is not reached";
    ASSERT_TRUE(until([&] { return mGame->GetStep() == CGSTEP_WAIT_SHOT; }));
    ASSERT_NO_FATAL_FAILURE(Shoot());  // the next player's second shot
    ASSERT_TRUE(until([&] { return clock.Now() - away >= 60.0; }));
    EXPECT_EQ(mHud.mOnlineErrorKind, 1);
    EXPECT_FALSE(mGame->mOnlineReportFailed) << "nothing failed for good";
    EXPECT_EQ(service.Requests("create"), 1);

    service.Up();
    ASSERT_TRUE(until([] { return StrokeReports_IsIdle(); }));
    ASSERT_TRUE(until([&] { return mHud.mOnlineErrorKind == 0; })) << "the panel leaves once reports go through";
    EXPECT_EQ(mHud.Count("ShowOnlineError 0"), 1);
    EXPECT_EQ(service.Requests("create"), 3) << "each stroke once";
    EXPECT_EQ(service.Requests("finalize"), 3);
    ASSERT_NO_FATAL_FAILURE(ConcedeTheHole());
    for (int i = 0; i < gPlayerRoster.mPlayers.Count(); ++i)
    {
        const CGolfPlayer& p = gPlayerRoster.mPlayers[i];
        EXPECT_EQ(service.Strokes(p.gameId.GetBuffer(), 1), p.holeStrokes[0]) << p.name.GetBuffer();
    }
    EXPECT_FALSE(mGame->mOnlineReportFailed);
    gHealthChecksOn = false;
    gOnlineHealthy = false;
    EndRound();
}

// While the service decides a mulligan the turn is held for its answer, whatever the player clicks meanwhile:
// a player's own drop button, for the player up or for the one whose shot is taken back, drops nobody then.
// The answer comes, the page that asked is told it, the shot goes back as the service cancelled it, and at
// the hole's end the service's record of each player is his score card.
TEST_F(CourseGameServicePeerTest, ADropWhileTheServiceDecidesAMulliganLeavesTheRecordTheScoreCard)
{
    struct Row
    {
        const char* what;
        int dropped;  // the roster index whose drop button is clicked
        bool page;    // the page asks, else the HUD's button
    };
    const Row rows[] = {
        {"the player up, the page asking", 1, true},
        {"the shot's player, the page asking", 0, true},
        {"the player up, the HUD asking", 1, false},
        {"the shot's player, the HUD asking", 0, false},
    };
    constexpr int kDecidesMs = 3000;  // the service answers the mulligan this long after it came
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        GameServiceDouble service(kDecidesMs, kAfterWaitMs);
        ASSERT_NO_FATAL_FAILURE(BobUpWithTheMulliganAnsweredLate(service));
        std::unique_ptr<PageCall> call;
        if (row.page)
            call = std::make_unique<PageCall>(mPage.c_str(), "GameCommand",
                                              std::vector<std::string>{R"({"action": "mulligan"})"});
        else
        {
            Frame();
            ASSERT_TRUE(mHud.mMulliganAllowed);
            mGame->OnGuiEvent("Mulligan", 0);
            mGame->OnGuiEvent("Confirm_Ok", 0);
        }
        ASSERT_TRUE(Until([&] { return service.MulliganGranted(1) == 1; })) << "acted on; its answer is to come";
        ASSERT_TRUE(mGame->MulliganUnderWay());
        mGame->OnGuiEvent(("drop_player" + std::to_string(row.dropped)).c_str(), 0);
        ASSERT_TRUE(Until([] { return StrokeReports_IsIdle(); })) << "the service's answer came";
        ASSERT_TRUE(Until([&] { return mGame->GetStep() == CGSTEP_WAIT_SHOT; }));
        ASSERT_FALSE(mGame->MulliganUnderWay()) << "the answer was taken by the turn";
        if (call)
        {
            ASSERT_TRUE(Until([&] { return call->Done(); }));
            EXPECT_EQ(call->Answer(), std::optional<std::string>("{\n\t\"success\":\ttrue\n}"));
        }
        for (int i = 0; i < gPlayerRoster.mPlayers.Count(); ++i)
            EXPECT_FALSE(gPlayerRoster.mPlayers[i].dropped) << gPlayerRoster.mPlayers[i].name.GetBuffer();
        ASSERT_EQ(Up(), "Ann") << "her shot taken back";
        EXPECT_EQ(gPlayerRoster.GetCurrentPlayer()->strokes, 0);
        ASSERT_NO_FATAL_FAILURE(Shoot());  // played again
        ASSERT_NO_FATAL_FAILURE(ConcedeTheHole());
        EXPECT_EQ(service.Cancelled(), 1);
        for (int i = 0; i < gPlayerRoster.mPlayers.Count(); ++i)
        {
            const CGolfPlayer& p = gPlayerRoster.mPlayers[i];
            EXPECT_EQ(service.Strokes(p.gameId.GetBuffer(), 1), p.holeStrokes[0]) << p.name.GetBuffer();
        }
        call.reset();
        EndRound();
    }
}

// The last table's rounds against a service behind a reverse proxy, with a row for who answers the report
// (a create, a finalize, a mulligan), of the first and of the second player: the service itself; the proxy's
// 502 or 503 page, a gateway's 429 or a portal's redirect, the service never hearing of it; the proxy's 502 or
// 504 page, a 500 without a body, a page that is not JSON or JSON of another shape, after the service carried it
// out. The service keeps one pending stroke per
// player and answers the same request the same. Whoever answers, at the end of the hole the service's record is
// each player's score card, no stroke is left pending there, nothing stands as a failure, and the page's
// mulligan is told what the service decided.
TEST_F(CourseGameServicePeerTest, TheServicesRecordIsTheScoreCardWhoeverAnswersInItsPlace)
{
    using P = ServiceProxy;
    const P::Answer answers[] = {P::PASS,     P::BAD_GATEWAY, P::UNAVAILABLE,       P::TOO_MANY, P::TIMEOUT,
                                 P::BARE_500, P::NOT_JSON,    P::BAD_GATEWAY_AFTER, P::REDIRECT, P::OTHER_JSON};
    for (const char* kind : {"create", "finalize", "mulligan"})
        for (const P::Answer answer : answers)
        {
            SCOPED_TRACE(std::string(kind) + " answered by " + P::AnswerName(answer));
            GameServiceDouble service(kLateMs, kAfterWaitMs);
            service.KeepOnePendingStrokePerPlayer(false);
            service.RecogniseRepeatsByTheirName();
            ServiceProxy proxy(service.Port());
            UseAddress(proxy.Url());
            mHud.Clear();
            mHud.mOnlineErrorKind = 0;
            mLog.Start();
            // The row's answer to the next report of the kind: its first attempt.
            const auto plan = [&](const char* of) { proxy.Plan(of, proxy.Requests(of) + 1, answer); };
            StartPair();
            ASSERT_TRUE(WaitsForShot());
            if (std::string(kind) != "mulligan")
            {
                // Ann's tee shot, its report alone on its way; then Bob's, the next turn going on behind it.
                plan(kind);
                ASSERT_NO_FATAL_FAILURE(Shoot());
                ASSERT_TRUE(WaitsForShot());
                ASSERT_TRUE(Until([] { return StrokeReports_IsIdle(); }));
                ASSERT_EQ(Up(), "Bob");
                plan(kind);
                ASSERT_NO_FATAL_FAILURE(Shoot());
                ASSERT_TRUE(WaitsForShot());
                mGame->OnWebCommand(WEBCMD_CONCEDE);
                ASSERT_TRUE(Until(
                    [&] { return mGame->GetStep() != CGSTEP_WAIT_SHOT && mGame->GetStep() != CGSTEP_CONCEDED; }));
            }
            else
            {
                // Ann's tee shot; at Bob's turn the page asks for a mulligan of it.
                ASSERT_NO_FATAL_FAILURE(Shoot());
                ASSERT_TRUE(Until([&] { return mGame->GetStep() == CGSTEP_WAIT_SHOT && mGame->CanMakeMulligan(); }));
                ASSERT_EQ(Up(), "Bob");
                plan("mulligan");
                {
                    PageCall call(mPage.c_str(), "GameCommand", {R"({"action": "mulligan"})"});
                    ASSERT_TRUE(Until([&] { return call.Done(); }));
                    EXPECT_EQ(call.Answer(), std::optional<std::string>(PageAnswer(true)));
                }
                ASSERT_TRUE(WaitsForShot());
                ASSERT_EQ(Up(), "Ann");
                ASSERT_NO_FATAL_FAILURE(Shoot());  // her shot again
                ASSERT_TRUE(WaitsForShot());
                ASSERT_EQ(Up(), "Bob");
                // Bob's tee shot, its finalize slow; the page asks for a mulligan of it at the next turn, while
                // that finalize is still on its way.
                service.Plan("finalize", service.Requests("finalize") + 1, GameServiceDouble::LATE);
                ASSERT_NO_FATAL_FAILURE(Shoot());
                ASSERT_TRUE(WaitsForShot());
                plan("mulligan");
                {
                    PageCall call(mPage.c_str(), "GameCommand", {R"({"action": "mulligan"})"});
                    ASSERT_TRUE(Until([&] { return call.Done(); }));
                    EXPECT_EQ(call.Answer(), std::optional<std::string>(PageAnswer(true)));
                }
                ASSERT_TRUE(WaitsForShot());
                ASSERT_EQ(Up(), "Bob");
                ASSERT_NO_FATAL_FAILURE(Shoot());  // his shot again
            }
            ASSERT_NO_FATAL_FAILURE(ConcedeTheHole());
            ExpectTheRecordIsTheCard(service);
            if (std::string(kind) == "mulligan")
            {
                EXPECT_EQ(service.Cancelled(), 2);
            }
            EXPECT_EQ(proxy.OwnAnswers() > 0, answer != P::PASS);
            EXPECT_EQ(mLog.Has("no word of the service's"), answer != P::PASS) << mLog.Text();
            EXPECT_EQ(mHud.mOnlineErrorKind, 0);
            EXPECT_FALSE(mGame->mOnlineReportFailed);
            EndRound();
        }
}

// The service carries a report out and something in its place hides its answer (the proxy's 504 page, a 500
// without a body, a 200 page that is not JSON): the game asks again, every attempt under the report's own name.
// A row for each way of a service: one that recognises a request made again by its name, one that takes it for a
// new request, one that keeps one pending stroke per player (refusing another create with 409, naming that
// stroke or not), and one that answers 404 to what it no longer holds. Wherever the protocol lets the game know,
// at the end of the hole the service's record is each player's score card and the page was answered what the
// service decided; a service that recognises repeats is left no pending stroke; a create the game cannot settle
// (the service keeps the lost try pending and does not name it) is told in its own words and logged with the
// round, the player and the path. The services that recognise repeats or name the stroke they keep do so again
// writing their JSON their own way ("success" after "data", the id after other members, ids as strings of digits):
// the game reads their answers by name, and the record is the card all the same.
TEST_F(CourseGameServicePeerTest, WhatAStandInHidesIsSettledAsTheServiceDecidedIt)
{
    using P = ServiceProxy;
    enum Way
    {
        BY_NAME,
        AS_NEW,
        ONE_PENDING_NAMED,
        ONE_PENDING_UNNAMED,
        NOT_FOUND_404,
    };
    const char* const ways[] = {"recognises repeats by their name", "takes a repeat for a new request",
                                "keeps one pending stroke per player and names it",
                                "keeps one pending stroke per player without naming it",
                                "answers 404 to what it no longer holds"};
    for (const bool ownWay : {false, true})
        for (const char* kind : {"create", "finalize", "mulligan"})
            for (const Way way : {BY_NAME, AS_NEW, ONE_PENDING_NAMED, ONE_PENDING_UNNAMED, NOT_FOUND_404})
                for (const P::Answer answer : {P::TIMEOUT, P::BARE_500, P::NOT_JSON})
                {
                    const std::string of = kind;
                    // A create meets a 404 nowhere; a finalize's rows differ in the service, not in the stand-in.
                    if ((of == "create" && way == NOT_FOUND_404) || (of == "finalize" && answer != P::TIMEOUT))
                        continue;
                    if (ownWay && way != BY_NAME && way != ONE_PENDING_NAMED)
                        continue;
                    SCOPED_TRACE(of + " hidden by " + P::AnswerName(answer) + ", a service that " + ways[way] +
                                 (ownWay ? ", writing its JSON its own way" : ""));
                    GameServiceDouble service(kLateMs, kAfterWaitMs);
                    if (ownWay)
                        service.AnswerInItsOwnWay();
                    if (way == BY_NAME)
                        service.RecogniseRepeatsByTheirName();
                    if (way == ONE_PENDING_NAMED || way == ONE_PENDING_UNNAMED)
                        service.KeepOnePendingStrokePerPlayer(way == ONE_PENDING_NAMED);
                    if (way == NOT_FOUND_404)
                        service.RefuseWhatIsNotThereWith(404);
                    ServiceProxy proxy(service.Port());
                    UseAddress(proxy.Url());
                    mHud.Clear();
                    mHud.mOnlineErrorKind = 0;
                    mLog.Start();
                    const auto plan = [&] { proxy.Plan(kind, proxy.Requests(kind) + 1, answer); };
                    StartPair();
                    ASSERT_TRUE(WaitsForShot());
                    if (of != "mulligan")
                    {
                        plan();
                        ASSERT_NO_FATAL_FAILURE(Shoot());  // Ann's, its report alone on its way
                        if (of == "create" && way == ONE_PENDING_UNNAMED)
                        {
                            // The lost try is pending at the service, which refuses the try asked again and names
                            // nothing the game could finalize.
                            ASSERT_TRUE(Until([&] { return mHud.mOnlineErrorKind != 0 && StrokeReports_IsIdle(); }));
                            EXPECT_EQ(mHud.mOnlineErrorKind, kReportKeptEarlierTry);
                            EXPECT_TRUE(mLog.Has("Stroke report /v1/rounds/31/pending-strokes of round 31 for Ann not "
                                                 "settled: the game service kept an earlier try of this stroke"))
                                << mLog.Text();
                            EXPECT_EQ(service.PendingStrokes("tok-Ann"), 1);
                            EXPECT_EQ(service.Requests("finalize"), 0) << "nothing the game could name";
                            EndRound();
                            continue;
                        }
                        ASSERT_TRUE(WaitsForShot());
                        ASSERT_TRUE(Until([] { return StrokeReports_IsIdle(); }));
                        ASSERT_EQ(Up(), "Bob");
                        plan();
                        ASSERT_NO_FATAL_FAILURE(Shoot());  // Bob's, the next turn going on behind it
                        ASSERT_TRUE(WaitsForShot());
                        mGame->OnWebCommand(WEBCMD_CONCEDE);
                        ASSERT_TRUE(Until(
                            [&]
                            { return mGame->GetStep() != CGSTEP_WAIT_SHOT && mGame->GetStep() != CGSTEP_CONCEDED; }));
                    }
                    else
                    {
                        // At Bob's turn the page asks for a mulligan of Ann's tee shot; at the next, for one of his.
                        for (const char* shooter : {"Ann", "Bob"})
                        {
                            ASSERT_NO_FATAL_FAILURE(Shoot());
                            ASSERT_TRUE(Until(
                                [&] { return mGame->GetStep() == CGSTEP_WAIT_SHOT && mGame->CanMakeMulligan(); }));
                            plan();
                            {
                                PageCall call(mPage.c_str(), "GameCommand", {R"({"action": "mulligan"})"});
                                ASSERT_TRUE(Until([&] { return call.Done(); }));
                                EXPECT_EQ(call.Answer(), std::optional<std::string>(PageAnswer(true))) << shooter;
                            }
                            ASSERT_TRUE(WaitsForShot());
                            ASSERT_EQ(Up(), shooter) << "the shot taken back";
                            ASSERT_NO_FATAL_FAILURE(Shoot());  // played again
                            ASSERT_TRUE(WaitsForShot());
                        }
                    }
                    ASSERT_NO_FATAL_FAILURE(ConcedeTheHole());
                    for (int i = 0; i < gPlayerRoster.mPlayers.Count(); ++i)
                    {
                        const CGolfPlayer& p = gPlayerRoster.mPlayers[i];
                        EXPECT_EQ(service.Strokes(p.gameId.GetBuffer(), 1), p.holeStrokes[0]) << p.name.GetBuffer();
                        // A service that takes the create asked again for a new one keeps the lost try pending: the
                        // protocol gives the game no way to name it.
                        EXPECT_EQ(service.PendingStrokes(p.gameId.GetBuffer()), of == "create" && way == AS_NEW ? 1 : 0)
                            << p.name.GetBuffer();
                    }
                    if (of == "mulligan")
                    {
                        EXPECT_EQ(service.Cancelled(), 2);
                    }
                    if (way == BY_NAME)
                    {
                        EXPECT_EQ(service.Recognised(), 2) << "each hidden report's attempt made again";
                    }
                    EXPECT_EQ(service.Named(),
                              service.Requests("create") + service.Requests("finalize") + service.Requests("mulligan"))
                        << "every attempt carries its report's name";
                    EXPECT_EQ(mHud.mOnlineErrorKind, 0);
                    EXPECT_FALSE(mGame->mOnlineReportFailed);
                    EndRound();
                }
}

// The service acts on the page's mulligan, its answer is lost, and it refuses the mulligan asked again for a reason
// of its own (not "not there"): the game cannot learn what it holds, keeps the shot, and the round stops on the
// failure, the page answered null. A mulligan the page asks then is refused at once: nothing more is asked of the
// service, whose record the game can no longer know.
TEST_F(CourseGameServicePeerTest, ARoundStoppedOnAFailedReportRefusesThePagesMulligan)
{
    GameServiceDouble service(kLateMs, kAfterWaitMs);
    service.RefuseWhatIsNotThereWith(403);
    UseService(service);
    StartPair();
    ASSERT_TRUE(WaitsForShot());
    ASSERT_NO_FATAL_FAILURE(Shoot());  // Ann's tee shot
    ASSERT_TRUE(Until([&] { return mGame->GetStep() == CGSTEP_WAIT_SHOT && mGame->CanMakeMulligan(); }));
    service.Plan("mulligan", 1, GameServiceDouble::LOST);
    {
        PageCall call(mPage.c_str(), "GameCommand", {R"({"action": "mulligan"})"});
        ASSERT_TRUE(Until([&] { return call.Done(); }));
        EXPECT_EQ(call.Answer(), std::nullopt) << "the decision could not be learnt";
    }
    ASSERT_TRUE(Until([&] { return mGame->mOnlineReportFailed; }));
    EXPECT_EQ(mHud.mOnlineErrorKind, 4);
    EXPECT_EQ(service.Requests("mulligan"), 2) << "asked again after the lost answer";
    {
        PageCall call(mPage.c_str(), "GameCommand", {R"({"action": "mulligan"})"});
        ASSERT_TRUE(Until([&] { return call.Done(); }));
        EXPECT_EQ(call.Answer(), std::optional<std::string>(PageAnswer(false)));
    }
    EXPECT_FALSE(mGame->CanMakeMulligan());
    EXPECT_EQ(service.Requests("mulligan"), 2) << "nothing more asked of the service";
    EXPECT_TRUE(mLog.Has("The page's mulligan is refused: the round stopped on a failed stroke report")) << mLog.Text();
    EndRound();
}

// The page's mulligan while the service takes longer to decide than the page's call waits (its answer held
// until the call has been answered null): the page's next call, before the decision or after it, at once or at
// the next turn, is that mulligan, and is answered the service's decision; the service hears one mulligan and
// cancels one stroke. Only once the page has heard it does a call ask for another.
TEST_F(CourseGameServicePeerTest, ThePageLearnsTheDecisionOfAMulliganThatOutlastedItsCall)
{
    for (const bool decidedFirst : {false, true})
    {
        SCOPED_TRACE(decidedFirst ? "asked again after the service decided" : "asked again while it decides");
        JsBridge_SetWaitMs(WaitMs(std::chrono::milliseconds(2000)));
        GameServiceDouble service(kLateMs, kAfterWaitMs);
        ASSERT_NO_FATAL_FAILURE(BobUpWithTheMulliganAnsweredLate(service));
        service.Plan("mulligan", 1, GameServiceDouble::HELD);
        const char* const ask = R"({"action": "mulligan"})";
        {
            PageCall call(mPage.c_str(), "GameCommand", {ask});
            ASSERT_TRUE(Until([&] { return call.Done(); }));
            EXPECT_EQ(call.Answer(), std::nullopt) << "no decision within the call's wait";
        }
        EXPECT_EQ(service.MulliganGranted(1), 1) << "the service acted; its answer is held";
        std::unique_ptr<PageCall> again;
        if (!decidedFirst)
            again = std::make_unique<PageCall>(mPage.c_str(), "GameCommand", std::vector<std::string>{ask});
        service.Release();
        ASSERT_TRUE(Until([&] { return !mGame->MulliganUnderWay() && mGame->GetStep() == CGSTEP_WAIT_SHOT; }));
        ASSERT_EQ(Up(), "Ann") << "her shot taken back";
        if (decidedFirst)
        {
            // The page asks at the next turn, after Ann has played her shot again.
            ASSERT_NO_FATAL_FAILURE(Shoot());
            ASSERT_TRUE(Until([&] { return mGame->GetStep() == CGSTEP_WAIT_SHOT && mGame->CanMakeMulligan(); }));
            again = std::make_unique<PageCall>(mPage.c_str(), "GameCommand", std::vector<std::string>{ask});
        }
        ASSERT_TRUE(Until([&] { return again->Done(); }));
        EXPECT_EQ(again->Answer(), std::optional<std::string>(PageAnswer(true)));
        again.reset();
        EXPECT_EQ(service.Requests("mulligan"), 1) << "one mulligan, however many calls";
        EXPECT_EQ(service.Cancelled(), 1);
        if (decidedFirst)
        {
            // Heard: the page's next call is a mulligan of its own, of Ann's shot played again.
            PageCall call(mPage.c_str(), "GameCommand", {ask});
            ASSERT_TRUE(Until([&] { return call.Done(); }));
            EXPECT_EQ(call.Answer(), std::optional<std::string>(PageAnswer(true)));
            EXPECT_EQ(service.Requests("mulligan"), 2);
            EXPECT_EQ(service.Cancelled(), 2);
        }
        JsBridge_SetWaitMs(0);
        EndRound();
    }
}

// The service restarts behind its proxy for ten seconds (on the client's clock, which the test moves), the
// proxy answering every request meanwhile with its 503 page, Bob's shot and the next made then: the player is
// shown that the service is not reached until his reports go through, and at the end of the hole the
// service's record is the score card, no stroke left pending.
TEST_F(CourseGameServicePeerTest, ARestartBehindTheProxyLeavesTheRecordTheScoreCard)
{
    TestOnlineClock clock;
    GameServiceDouble service(kLateMs, kAfterWaitMs);
    service.KeepOnePendingStrokePerPlayer(false);
    service.RecogniseRepeatsByTheirName();
    ServiceProxy proxy(service.Port());
    UseAddress(proxy.Url());
    gHealthChecksOn = true;
    gOnlineHealthy = true;
    const auto until = [&](const std::function<bool()>& done)
    {
        return Until(
            [&]
            {
                clock.Advance(0.1);
                return done();
            });
    };
    StartPair();
    ASSERT_TRUE(WaitsForShot());
    ASSERT_NO_FATAL_FAILURE(Shoot());  // Ann, reported at once
    ASSERT_TRUE(WaitsForShot());
    ASSERT_TRUE(Until([] { return StrokeReports_IsIdle(); }));

    proxy.SetRestarting(true);
    const double away = clock.Now();
    ASSERT_NO_FATAL_FAILURE(Shoot());  // Bob
    ASSERT_TRUE(until([&] { return mHud.mOnlineErrorKind == 1; })) << "the player sees the service is not reached";
    ASSERT_TRUE(until([&] { return mGame->GetStep() == CGSTEP_WAIT_SHOT; }));
    ASSERT_NO_FATAL_FAILURE(Shoot());  // the next player's second shot
    ASSERT_TRUE(until([&] { return clock.Now() - away >= 10.0; }));
    EXPECT_FALSE(mGame->mOnlineReportFailed) << "nothing failed for good";
    EXPECT_GT(proxy.OwnAnswers(), 0);
    EXPECT_TRUE(mLog.Has("answered without the game service's word (HTTP 503, text/html")) << mLog.Text();

    EXPECT_EQ(service.Requests("create"), 1) << "the service heard nothing while it restarted";
    proxy.SetRestarting(false);
    ASSERT_TRUE(until([] { return StrokeReports_IsIdle(); }));
    ASSERT_TRUE(until([&] { return mHud.mOnlineErrorKind == 0; })) << "the panel leaves once reports go through";
    EXPECT_EQ(service.Requests("create"), 3) << "each stroke once";
    EXPECT_EQ(service.Requests("finalize"), 3);
    ASSERT_NO_FATAL_FAILURE(ConcedeTheHole());
    ExpectTheRecordIsTheCard(service);
    EXPECT_FALSE(mGame->mOnlineReportFailed);
    gHealthChecksOn = false;
    gOnlineHealthy = false;
    EndRound();
}

// Leaving the round while a stroke is under way at the service (the ball in the air, or at rest before its
// report): by the HUD's way out to the lobby, the page's "gotoOffline", which logs the player out first, or the
// window closed (the program's end gives the reports still open their few seconds before it goes); with
// the shot's create answered, or still on its way; with the finalize the leaving makes met by a proxy's page.
// The stroke is finalized at the service, at the rest its flight gives (where the round played out finalizes
// it), once; nothing is left pending, and the reports go on after the round has closed.
TEST_F(CourseGameServicePeerTest, AStrokeBegunIsFinishedAtTheServiceWhenTheRoundIsLeft)
{
    enum Way
    {
        HUD_EXIT,
        PAGE_OFFLINE,
        QUIT,
    };
    struct Row
    {
        const char* what;
        Way way;
        bool createLate;
        bool atRest;
        ServiceProxy::Answer finalize;  // who answers the finalize's first attempt
        // Who answers the create's first attempt (the service acts on it): one hidden is asked again as the
        // round is left, of a service that recognises it by its name, or of one that refuses it naming the
        // pending stroke the hidden attempt made.
        ServiceProxy::Answer create = ServiceProxy::PASS;
        bool byName = true;
    };
    const Row rows[] = {
        {"the HUD's way out, the ball in the air", HUD_EXIT, false, false, ServiceProxy::PASS},
        {"the page's gotoOffline, the ball in the air", PAGE_OFFLINE, false, false, ServiceProxy::PASS},
        {"the page's gotoOffline, the create on its way", PAGE_OFFLINE, true, false, ServiceProxy::PASS},
        {"the HUD's way out, the ball at rest", HUD_EXIT, false, true, ServiceProxy::PASS},
        {"the HUD's way out, the finalize met by a 503 page", HUD_EXIT, false, false, ServiceProxy::UNAVAILABLE},
        {"the page's gotoOffline, the finalize met by a 504 page", PAGE_OFFLINE, false, false, ServiceProxy::TIMEOUT},
        {"the window closed, the create held, the ball in the air", QUIT, true, false, ServiceProxy::PASS},
        {"the window closed, the finalize met by a 502 page", QUIT, false, false, ServiceProxy::BAD_GATEWAY},
        {"the HUD's way out, the create hidden by a 504 page", HUD_EXIT, false, false, ServiceProxy::PASS,
         ServiceProxy::TIMEOUT},
        {"the page's gotoOffline, the create hidden by a 500 without a body, its repeat refused naming the stroke",
         PAGE_OFFLINE, false, false, ServiceProxy::PASS, ServiceProxy::BARE_500, false},
        {"the window closed, the create hidden by a page not JSON, its repeat refused naming the stroke", QUIT,
         false, false, ServiceProxy::PASS, ServiceProxy::NOT_JSON, false},
    };
    // The page logs out the game's own link: the round reports through it here.
    GolfOnline_Set(&gOnlineGolfLink);
    gOnlineGolfLink.mRoundId = 31;
    const auto finalizeOf = [](ServiceProxy& proxy)
    {
        std::string body;
        for (const HttpTestServer::Recorded& r : proxy.Recorded())
            if (r.path.find("/finalize") != std::string::npos)
                body = r.body;
        cJSON* root = cJSON_Parse(body.c_str());
        const cJSON* result = cJSON_GetObjectItem(cJSON_GetObjectItem(root, "data"), "stroke_result");
        const cJSON* at = cJSON_GetObjectItem(result, "coordinates");
        const cJSON* count = cJSON_GetObjectItem(result, "num_strokes");
        const std::string text = std::string(cJSON_IsString(at) ? at->valuestring : "none") + " " +
                                 std::to_string(cJSON_IsNumber(count) ? count->valueint : -1);
        cJSON_Delete(root);
        return text;
    };

    // Ann's shot played out in the round: where it rests, as its finalize says.
    std::string played;
    {
        GameServiceDouble service(kLateMs, kAfterWaitMs);
        ServiceProxy proxy(service.Port());
        UseAddress(proxy.Url());
        gOnlineGolfLink.mLoggedIn = true;
        StartPair();
        ASSERT_TRUE(WaitsForShot());
        ASSERT_NO_FATAL_FAILURE(Shoot());
        ASSERT_TRUE(WaitsForShot());
        ASSERT_TRUE(Until([] { return StrokeReports_IsIdle(); }));
        played = finalizeOf(proxy);
        EndRound();
    }
    ASSERT_NE(played.find(" 1"), std::string::npos) << played;

    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        GameServiceDouble service(kLateMs, kAfterWaitMs);
        service.KeepOnePendingStrokePerPlayer(!row.byName);
        if (row.byName)
            service.RecogniseRepeatsByTheirName();
        ServiceProxy proxy(service.Port());
        UseAddress(proxy.Url());
        gOnlineGolfLink.mLoggedIn = true;
        mLog.Start();
        // The window closed: the create is held until the round has gone, so that its finalize is still to be sent.
        if (row.createLate)
            service.Plan("create", 1, row.way == QUIT ? GameServiceDouble::HELD : GameServiceDouble::LATE);
        proxy.Plan("create", 1, row.create);
        proxy.Plan("finalize", 1, row.finalize);
        StartPair();
        ASSERT_TRUE(WaitsForShot());
        mProvider.ReplaceShot(MakeShot(22.0f, 14.0f, 0.0f, ++mShots));
        ASSERT_TRUE(Until([&] { return mGame->GetStep() == CGSTEP_BALL_IN_PLAY; }));
        if (row.create != ServiceProxy::PASS)
        {
            ASSERT_TRUE(Until([] { return StrokeReports_Trouble() == REPORTS_SLOW; }))
                << "the create's answer hidden: it is to be asked again";
            EXPECT_EQ(service.PendingStrokes("tok-Ann"), 1);
        }
        else if (!row.createLate)
        {
            ASSERT_TRUE(Until([] { return StrokeReports_IsIdle(); })) << "the create answered";
        }
        if (row.atRest)
        {
            ASSERT_TRUE(Until([&] { return mGame->GetStep() == CGSTEP_SHOT_OVER; }));
        }
        else
        {
            ASSERT_TRUE(mGame->GetBall()->GetGolfBall()->IsFlying()) << "the ball is still in the air";
        }
        EXPECT_EQ(service.Requests("finalize"), 0);
        if (row.way == HUD_EXIT && mGame->IsInputBlocked())
        {
            // The round shows that it waits for the service: its panel's button is the way out.
            mGame->OnGuiEvent("ButtonErrorOk", 0);
            ASSERT_TRUE(mGame->IsExitRequested());
        }
        else if (row.way == HUD_EXIT)
        {
            mGame->OnGuiEvent("Exit", 0);
            ASSERT_STREQ(mHud.GetConfirmKind(), "exit");
            mGame->OnGuiEvent("Confirm_Ok", 0);
            ASSERT_TRUE(mGame->IsExitRequested());
        }
        else if (row.way == PAGE_OFFLINE)
        {
            PageCall call(mPage.c_str(), "gotoOffline", {});
            ASSERT_TRUE(Until([&] { return call.Done(); }));
            ASSERT_FALSE(gOnlineGolfLink.IsLoggedIn());
        }
        if (row.way == QUIT)
        {
            // The shell's end: the game state goes, then the reports still open get their few seconds (here a
            // time of the case's own, which a loaded machine's late threads do not outlast: the drain ends as soon
            // as none is left).
            mGame->Exit();
            delete mGame;
            mGame = nullptr;
            gGolfLogic = nullptr;
            service.Release();
            EXPECT_TRUE(StrokeReports_Drain(WaitMs(std::chrono::seconds(60)) / 1000.0));
            EXPECT_FALSE(mLog.Has("left unsent")) << mLog.Text();
        }
        else
        {
            // The game state ends the round; the reports still on their way go on after it.
            EndRound();
        }
        EXPECT_TRUE(mLog.Has("The round is left with Ann's stroke under way")) << mLog.Text();
        EXPECT_EQ(service.Strokes("tok-Ann", 1), 1);
        EXPECT_EQ(service.PendingStrokes("tok-Ann"), 0);
        EXPECT_EQ(service.Requests("create"), row.create == ServiceProxy::PASS ? 1 : 2);
        EXPECT_EQ(finalizeOf(proxy), played) << "finalized where the flight rests, as one stroke";
        EXPECT_FALSE(mLog.Has("still open at the game service")) << mLog.Text();
    }
    gOnlineGolfLink.mLoggedIn = false;
    gOnlineGolfLink.mRoundId = 0;
    GolfOnline_Set(&mLink);
}

// The page is offered the mulligan the HUD offers, at the turn's start, while the shot's finalize is still on
// its way to a slow service: within the round's allowance it is offered, and the page's mulligan waits for the
// stroke that finalize names and is granted; past the allowance neither offers it.
TEST_F(CourseGameServicePeerTest, ThePageIsOfferedTheMulliganTheHudOffersWhileTheFinalizeIsOnItsWay)
{
    // The waits of the game and the page for a slow service; the shot's finalize is held until the page's mulligan
    // is taken, however slow the machine.
    constexpr int kSlowMs = WaitMs(std::chrono::milliseconds(3000));
    struct Row
    {
        int allowance;  // the options' index: 4 unlimited, 0 none
        bool offered;
    };
    const Row rows[] = {{4, true}, {0, false}};
    const int allowance = gMulliganAllowance;
    JsBridge_SetWaitMs(4 * kSlowMs);
    for (const Row& row : rows)
    {
        SCOPED_TRACE("allowance " + std::to_string(row.allowance));
        gMulliganAllowance = row.allowance;
        GameServiceDouble service(kSlowMs, kAfterWaitMs);
        UseService(service);
        JsBridge_SetWaitMs(4 * kSlowMs);
        StrokeReports_SetWaitMs(4 * kSlowMs);
        StartPair();
        ASSERT_TRUE(WaitsForShot());
        service.Plan("finalize", 1, GameServiceDouble::HELD);
        ASSERT_NO_FATAL_FAILURE(Shoot());  // Ann's tee shot
        ASSERT_TRUE(WaitsForShot());
        ASSERT_EQ(Up(), "Bob");
        ASSERT_FALSE(StrokeReports_IsIdle()) << "Ann's finalize is on its way";
        {
            PageCall can(mPage.c_str(), "GameCommand", {R"({"action": "canMakeMulligan"})"});
            ASSERT_TRUE(Until([&] { return can.Done(); }));
            EXPECT_EQ(can.Answer(), std::optional<std::string>(PageAnswer(row.offered)));
        }
        Frame();
        EXPECT_EQ(mHud.mMulliganAllowed, row.offered) << "the HUD answers alike";
        ASSERT_FALSE(StrokeReports_IsIdle()) << "the page was answered before the finalize came";
        {
            const int taken = mGame->WebMulligansTaken();
            PageCall mulligan(mPage.c_str(), "GameCommand", {R"({"action": "mulligan"})"});
            if (row.offered)
            {
                // The round has taken the page's mulligan while the finalize is held: then the service answers it.
                ASSERT_TRUE(Until([&] { return mGame->WebMulligansTaken() > taken; }));
                EXPECT_FALSE(mulligan.Done()) << "the mulligan waits for the stroke the finalize names";
            }
            service.Release();
            ASSERT_TRUE(Until([&] { return mulligan.Done(); }));
            EXPECT_EQ(mulligan.Answer(), std::optional<std::string>(PageAnswer(row.offered)));
        }
        service.Release();
        EXPECT_EQ(service.Requests("mulligan"), row.offered ? 1 : 0);
        EXPECT_EQ(service.Cancelled(), row.offered ? 1 : 0);
        ASSERT_TRUE(WaitsForShot());
        if (row.offered)
        {
            ASSERT_EQ(Up(), "Ann") << "her shot taken back";
            EXPECT_EQ(gPlayerRoster.GetCurrentPlayer()->strokes, 0);
            ASSERT_NO_FATAL_FAILURE(Shoot());  // played again
        }
        ASSERT_NO_FATAL_FAILURE(ConcedeTheHole());
        ExpectTheRecordIsTheCard(service);
        EndRound();
    }
    gMulliganAllowance = allowance;
    JsBridge_SetWaitMs(0);
}
