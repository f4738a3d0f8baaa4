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
#include "tests/game/online/OnlineTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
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
    gOnlineClient.SetTimeouts(2000, 1000);
    for (const int players : {2, 3})
    {
        for (const bool firstShot : {true, false})
        {
            for (const auto& a : answers)
            {
                SCOPED_TRACE(std::to_string(players) + " players, " + (firstShot ? "a first shot" : "a later shot") +
                             ", the finalize " + a.what);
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
                    mServer.Hang();
                mServer.Answer(R"({"success": true})");
                held[token].insert(id);
                createdOf[id + 1] = id;
                mProvider.ReplaceShot(MakeShot(22.0f, 14.0f, 0.0f, ++mShots));
                ASSERT_TRUE(RunUntilStep(CGSTEP_BALL_IN_PLAY, 60 * 10));
                ASSERT_TRUE(RunUntilStep(CGSTEP_WAIT_SHOT, 60 * 60)) << "stuck in step " << mGame->GetStep();
                ASSERT_NE(gPlayerRoster.GetCurrentPlayer(), shooter);
                Frame();
                ASSERT_TRUE(mHud.mMulliganAllowed);
                mGame->OnGuiEvent("Mulligan", 0);
                mGame->OnGuiEvent("Confirm_Ok", 0);
                Frame();
                if (a.finalize != NEVER)
                    mServer.Release();
                ASSERT_TRUE(FramesUntil([] { return StrokeReports_IsIdle(); }, 60 * 60));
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
    gOnlineClient.SetTimeouts(COnlineClient::kConnectTimeoutMs, COnlineClient::kTotalTimeoutMs);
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
