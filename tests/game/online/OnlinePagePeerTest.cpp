// The page's calls and its life in every state of the game, each frame as the game makes it (the states'
// update, then the page's rule), the page on the headless engine and the game service on loopback: every call
// that asks the game to act is carried out, whatever state the game is in and however long its frames take, or
// answered with an error the page reads; a round text the game cannot start now is refused, never kept for
// later; and a page whose web process ends during a round is loaded again at the next healthy answer.

#include "game/online/JsBridge.h"
#include "game/online/JsBridgeTestHooks.h"
#include "game/online/OnlineClient.h"
#include "game/online/OnlineLobbyState.h"
#include "game/online/OnlineStore.h"
#include "game/online/WebKitHeadless.h"
#include "game/online/WebView.h"

#include "engine/core/FrameTime.h"
#include "engine/framework/StateManager.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/WebGui.h"
#include "game/screens/ChosenCourse.h"
#include "game/screens/CourseMount.h"
#include "game/screens/LoadingState.h"
#include "game/screens/SettingsState.h"

#include "tests/game/online/OnlineTestSupport.h"
#include "tests/game/online/PageCall.h"
#include "tests/game/screens/MenuTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Wait.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

using namespace std::chrono_literals;

namespace
{

const char kHealthy[] = R"({"checkResults":[{"name":"game","status":"ok"}]})";
const char kGameFailing[] = R"({"checkResults":[{"name":"game","status":"failing"}]})";
constexpr int kDemoId = 9001;

// A round the page hands over: stroke play on hole 1 of the course given.
std::string Round(int courseId, int gameMode = 20)
{
    return R"({"round":{"id":4601,"game_mode":)" + std::to_string(gameMode) +
           R"(,"holes":[{"number":1,"id":11}],"course":{"in_game_id":")" + std::to_string(courseId) +
           R"("}},"players":[{"uuid":"u-ann","game_identifier":"5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c",)"
           R"("player_name":"Ann"}]})";
}

// The landscape of the loading screen: a course "loads" at once, or as long as the case holds the frame.
struct Landscape
{
    std::function<void()> duringLoad;  // runs inside the load, on the loading frame
    int loads = 0;
    int unloads = 0;
};
Landscape* gLandscape = nullptr;

bool StandInLoad(const char*)
{
    ++gLandscape->loads;
    if (gLandscape->duringLoad)
        gLandscape->duringLoad();
    return true;
}
float StandInStream()
{
    return 1.0f;
}
void StandInUnload()
{
    ++gLandscape->unloads;
}

// The round's screen as the page sees it: the golf mode asks the service's health and the HUD updates the web
// view every frame.
class RoundState : public CountingState
{
public:
    using CountingState::CountingState;
    void Update(float dt) override
    {
        CState::Update(dt);
        gOnlineClient.CheckHealth(dt);
        gWebGui->Update(dt);
    }
};

// A golf mode that keeps the page's commands.
class RecordingLogic : public CGolfLogic
{
public:
    void GameStep(float) override {}
    std::vector<int> Commands()
    {
        std::lock_guard<std::mutex> hold(mWebLock);
        return std::vector<int>(mWebCommands.begin(), mWebCommands.end());
    }
};

class OnlinePagePeerTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        mServiceUrl = gOnlineServiceUrl;
        gOnlineServiceUrl = mService.Url().c_str();
        TestReset_OnlineSession();
        gWebViewHost.Stop();
        mKit = new CWebKitHeadless();
        gWebViewHost.SetKit(mKit);
        WebGui_Set(&gWebViewHost);
        GolfOnline_Set(&gOnlineGolfLink);
        gLandscape = &mLandscape;
        const LoadingServices services = {StandInLoad, StandInStream, nullptr, StandInUnload};
        Loading_SetServices(&services);
        mLog.Start();

        mDemo = WriteCourse("demo", "Demo Links", kDemoId);
        CourseCatalog_Scan(true);
        mLobbyUrl = mService.Url() + "/lobby";
        RegionStore_Save(mLobbyUrl.c_str(), mService.Url().c_str());
        gOnlineStore = COnlineStore();
        mService.Route("/storage/health.json", "application/json", kHealthy);

        gStateManager.DeleteAll();
        const std::string gui =
            WriteGui("OnlineMenu.gui",
                     MenuGui({MFrame("Offline", {MText("OfflineTitle"), MText("OfflineText"), MFrame("GoOffline")}),
                              MFrame("Quick"), MFrame("FrameWebSocket"), MFrame("Frame_Back")}));
        mLobby = new CState_OnlineWEB("OnlineMenu", gui.c_str());
        mMainMenu = new CountingState("MainMenu", "");
        mLoading = new CState_Loading("Loading", "");
        mRound = new RoundState("Game", "");
        for (CState* state :
             std::initializer_list<CState*>{mLobby, mMainMenu, mLoading, mRound, new CState_Settings("Settings", ""),
                                            new CState_Exiting("Exiting", "")})
            gStateManager.AddState(state);
    }
    void TearDown() override
    {
        mLog.Stop();
        gGolfLogic = nullptr;
        gStateManager.DeleteAll();
        gWebViewHost.Stop();
        WebGui_Set(nullptr);
        GolfOnline_Set(nullptr);
        Loading_SetServices(nullptr);
        gLandscape = nullptr;
        JsBridge_SetWaitMs(0);
        JsBridge_AcceptRounds(false);
        JsBridge_Reset();
        gOnlineClient.Reset();
        gOnlineStore = COnlineStore();
        gOnlineGolfLink.mLoggedIn = false;
        gHealthChecksOn = false;
        gOnlineHealthy = false;
        gOnlineServiceUrl = mServiceUrl;
        MenuFixture::TearDown();
    }

    // One frame of the game: what is read off the frame has come, the states' update, the page's rule.
    void GameFrame()
    {
        ++gFrameNumber;
        ChosenCourse_Finish();
        if (CourseMount_Busy())
            CourseMount_Finish();
        gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(30)));
        gStateManager.Update(kFrame);
        OnlinePart_Update(gStateManager);
    }
    bool FramesUntil(const std::function<bool()>& done)
    {
        return WaitFor(
            [&]
            {
                GameFrame();
                return done();
            },
            30000ms);
    }
    bool IsCurrent(const CState* state) const
    {
        return gStateManager.GetCurrent() == state && !gStateManager.GetQueued();
    }

    // The lobby shows the page of the service.
    void InTheLobby()
    {
        gStateManager.SwitchTo("OnlineMenu");
        ASSERT_TRUE(
            FramesUntil([&] { return IsCurrent(mLobby) && mLobby->GetScreen() == CState_OnlineWEB::SCREEN_PAGE; }))
            << mLog.Text();
    }
    // The page's round on the demo course starts: the page hears null, and the game is on its way to it.
    void StartsARound()
    {
        ASSERT_NO_FATAL_FAILURE(InTheLobby());
        PageCall start(mLobbyUrl.c_str(), "startGame", {Round(kDemoId)});
        ASSERT_TRUE(FramesUntil([&] { return start.Done(); }));
        ASSERT_EQ(start.Answer(), std::nullopt) << mLog.Text();
        ASSERT_TRUE(gOnlineGolfLink.mLoggedIn);
    }
    // ... and plays it.
    void InARound()
    {
        ASSERT_NO_FATAL_FAILURE(StartsARound());
        ASSERT_TRUE(FramesUntil([&] { return IsCurrent(mRound); })) << mLog.Text();
    }
    // The page's call, made while the game runs its frames; the frames go on until it is answered.
    std::optional<std::string> PageCalls(const char* name, std::vector<std::string> args = {})
    {
        PageCall call(mLobbyUrl.c_str(), name, std::move(args));
        EXPECT_TRUE(FramesUntil([&] { return call.Done(); }));
        return call.Answer();
    }
    static bool Refused(const std::optional<std::string>& answer, const std::string& why)
    {
        return answer && answer->find("\"success\":\tfalse") != std::string::npos &&
               answer->find(why) != std::string::npos;
    }
    bool ScriptRan(const char* script) const
    {
        for (const Zek::CStrL& s : mKit->Scripts())
            if (s == script)
                return true;
        return false;
    }

    TestOnlineClock mClock;  // the health check's
    HttpTestServer mService;
    CWebKitHeadless* mKit = nullptr;  // the host's
    Zek::CStr mServiceUrl;
    LogCapture mLog;
    Landscape mLandscape;
    std::string mDemo;
    std::string mLobbyUrl;
    CState_OnlineWEB* mLobby = nullptr;  // the state manager's
    CountingState* mMainMenu = nullptr;
    CState_Loading* mLoading = nullptr;
    RoundState* mRound = nullptr;
};

}  // namespace

// Every call of the page that asks the game to act is carried out or answered with an error the page reads,
// whatever state the game is in when it comes: the lobby, the loading screen (its frame held up past the
// bridge's wait, as a slow machine's loading frame of 20 s outlasts the wait of 15 s), a round, a contest, the
// menus (the page closed) and the game's end.
TEST_F(OnlinePagePeerTest, EveryCallThatAsksTheGameToActIsCarriedOutOrAnsweredWhy)
{
    constexpr int kWaitMs = 300;  // the bridge's wait, shortened; the loading frame lasts past it
    JsBridge_SetWaitMs(kWaitMs);
    RecordingLogic contest;
    enum Where
    {
        LOBBY,
        LOADING_FRAME,
        ROUND,
        CONTEST,
        MENUS,
        GAME_ENDS,
    };
    struct Row
    {
        const char* what;
        Where where;
        const char* name;
        const char* argument;                // null: none
        std::optional<std::string> refusal;  // the error the page reads; none: carried out
    };
    const Row rows[] = {
        {"the lobby: the page goes offline", LOBBY, "gotoOffline", nullptr, std::nullopt},
        {"a loading frame longer than the wait: the page goes offline", LOADING_FRAME, "gotoOffline", nullptr,
         std::nullopt},
        {"a round: the page goes offline", ROUND, "gotoOffline", nullptr, std::nullopt},
        {"a contest: the page concedes", CONTEST, "GameCommand", R"({"action": "concede"})", std::nullopt},
        {"the menus: the page's login", MENUS, "GameCommand", R"({"action": "verifiedLogin"})",
         std::string("the page was closed: the game went to \\\"MainMenu\\\"")},
        {"the game ends: the page goes offline", GAME_ENDS, "gotoOffline", nullptr, std::string("the game is ending")},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const size_t logFrom = mLog.Text().size();
        gOnlineGolfLink.mLoggedIn = false;
        const int unloads = mLandscape.unloads;
        std::vector<std::string> args;
        if (row.argument)
            args.push_back(row.argument);
        std::optional<std::string> answer;
        switch (row.where)
        {
        case LOBBY:
            ASSERT_NO_FATAL_FAILURE(InTheLobby());
            answer = PageCalls(row.name, args);
            ASSERT_TRUE(FramesUntil([&] { return IsCurrent(mMainMenu); }));
            break;
        case LOADING_FRAME:
        {
            // The call comes while the loading frame holds the main thread, which it holds until the page has
            // its answer: past the bridge's wait.
            std::unique_ptr<PageCall> call;
            mLandscape.duringLoad = [&]
            {
                call = std::make_unique<PageCall>(mLobbyUrl.c_str(), row.name, args);
                EXPECT_TRUE(WaitFor([&] { return call->Done(); }, 30000ms));
            };
            ASSERT_NO_FATAL_FAILURE(StartsARound());
            ASSERT_TRUE(FramesUntil([&] { return call != nullptr; })) << mLog.Text();
            mLandscape.duringLoad = nullptr;
            ASSERT_TRUE(call->Done());
            answer = call->Answer();
            EXPECT_NE(mLog.Text().find("answered now, and carried out at the game's next frame", logFrom),
                      std::string::npos)
                << mLog.Text();
            break;
        }
        case ROUND:
            ASSERT_NO_FATAL_FAILURE(InARound());
            answer = PageCalls(row.name, args);
            ASSERT_TRUE(FramesUntil([&] { return IsCurrent(mMainMenu); }));
            break;
        case CONTEST:
            ASSERT_NO_FATAL_FAILURE(InARound());
            gGolfLogic = &contest;
            answer = PageCalls(row.name, args);
            EXPECT_EQ(contest.Commands(), std::vector<int>{WEBCMD_CONCEDE});
            gGolfLogic = nullptr;
            break;
        case MENUS:
            ASSERT_NO_FATAL_FAILURE(InTheLobby());
            gStateManager.SwitchTo("MainMenu");
            ASSERT_TRUE(FramesUntil([&] { return IsCurrent(mMainMenu); }));
            answer = PageCalls(row.name, args);
            break;
        case GAME_ENDS:
        {
            ASSERT_NO_FATAL_FAILURE(InARound());
            // The call waits for a frame that never comes: the game ends first.
            PageCall call(mLobbyUrl.c_str(), row.name, args);
            ASSERT_TRUE(WaitFor([] { return JsBridge_WaitingCalls() == 1; }, 30000ms));
            gWebViewHost.Stop();
            ASSERT_TRUE(WaitFor([&] { return call.Done(); }, 30000ms));
            answer = call.Answer();
            gStateManager.SwitchTo("MainMenu");
            ASSERT_TRUE(FramesUntil([&] { return IsCurrent(mMainMenu); }));
            break;
        }
        }
        if (row.refusal)
        {
            EXPECT_TRUE(Refused(answer, *row.refusal)) << (answer ? *answer : "null");
            EXPECT_FALSE(gOnlineGolfLink.mLoggedIn) << "a call answered with an error acted";
            EXPECT_NE(mLog.Text().find("not carried out", logFrom), std::string::npos) << mLog.Text();
        }
        else if (row.where == CONTEST)
            EXPECT_EQ(answer, std::optional<std::string>("{\n}"));
        else
        {
            // Gone offline, the page closed behind it.
            EXPECT_EQ(answer, std::nullopt);
            EXPECT_TRUE(FramesUntil([&] { return IsCurrent(mMainMenu); }));
            EXPECT_FALSE(gOnlineGolfLink.mLoggedIn);
            EXPECT_FALSE(gWebViewHost.IsOpen());
            EXPECT_EQ(JsBridge_WaitingCalls(), 0);
        }
        // A course the loading screen loaded and did not hand to the game went with it.
        if (row.where == LOADING_FRAME)
            EXPECT_EQ(mLandscape.unloads, unloads + 1);
        else
            EXPECT_EQ(mLandscape.unloads, unloads);
    }
}

// A round text the game cannot start now is refused with a line and an answer the page reads, never kept: one
// handed over during a round (or its loading) starts nothing when the page then leads back to the lobby. A
// round on a course this machine does not hold, or of a game the game does not play, answers why; the
// player's own round in the lobby answers null and is played.
TEST_F(OnlinePagePeerTest, ARoundTextTheGameCannotStartNowIsRefusedNeverKept)
{
    struct Row
    {
        const char* what;
        bool inRound;       // handed over during a round
        std::string round;  // the text
        std::string refusal;
    };
    const Row rows[] = {
        {"during a round", true, Round(kDemoId), "rounds start only from the lobby, and the game is in \\\"Game\\\""},
        {"a course this machine does not hold", false, Round(4242),
         "its course (online id 4242) is not on this machine, or not yet downloaded"},
        {"a game the game does not play", false, Round(kDemoId, 99), "its game mode 99 is not one the game plays"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        if (row.inRound)
            ASSERT_NO_FATAL_FAILURE(InARound());
        else
            ASSERT_NO_FATAL_FAILURE(InTheLobby());
        const size_t logFrom = mLog.Text().size();
        const int rounds = mRound->mEntered;
        const std::optional<std::string> answer = PageCalls("startGame", {row.round});
        EXPECT_TRUE(Refused(answer, row.refusal)) << (answer ? *answer : "null");
        EXPECT_NE(mLog.Text().find("The page's round text is refused: ", logFrom), std::string::npos) << mLog.Text();
        if (!row.inRound && row.round == Round(4242))
        {
            EXPECT_TRUE(FramesUntil([&] { return ScriptRan("roundCompleted()"); })) << "the page hears it is over";
        }
        // The page leads back to the lobby: no round starts there that the player did not choose.
        if (row.inRound)
        {
            EXPECT_EQ(PageCalls("GameCommand", {R"({"action": "back_to_lobby"})"}), std::optional<std::string>("{\n}"));
        }
        ASSERT_TRUE(FramesUntil([&] { return IsCurrent(mLobby); }));
        for (int frame = 0; frame < 10; ++frame)
            GameFrame();
        EXPECT_TRUE(IsCurrent(mLobby));
        EXPECT_EQ(mRound->mEntered, rounds) << "a round started that the player did not choose in the lobby";
    }
    // The player's own round, started in the lobby he sees, answers null and is played.
    ASSERT_NO_FATAL_FAILURE(InARound());
}

// A page whose web process ends during a round (killed, crashed) is loaded again at the next healthy answer of
// the service, as in the lobby, and shown as the round's HUD; an answer that finds the service unwell loads
// nothing.
TEST_F(OnlinePagePeerTest, APageWhoseProcessEndsDuringARoundIsLoadedAgainAtTheNextHealthyAnswer)
{
    ASSERT_NO_FATAL_FAILURE(InARound());
    const size_t loads = mKit->Loads().size();
    mKit->EndPage("the web process was killed");
    ASSERT_TRUE(FramesUntil([&] { return gWebViewHost.GetPageState() == WEBPAGE_FAILED; }));
    for (int frame = 0; frame < 10; ++frame)
        GameFrame();
    EXPECT_EQ(mKit->Loads().size(), loads) << "nothing loads before a health answer";

    struct Answer
    {
        const char* health;
        bool loads;
    };
    for (const Answer& answer : {Answer{kGameFailing, false}, Answer{kHealthy, true}})
    {
        SCOPED_TRACE(answer.health);
        mService.Clear();
        mService.Route("/storage/health.json", "application/json", answer.health);
        const unsigned answers = gOnlineClient.HealthAnswersRead();
        mClock.Advance(COnlineClient::kHealthInterval + 1.0);
        ASSERT_TRUE(FramesUntil([&] { return gOnlineClient.HealthAnswersRead() > answers; }));
        if (answer.loads)
        {
            EXPECT_TRUE(WaitFor([&] { return mKit->Loads().size() == loads + 1; }, 30000ms));
        }
        for (int frame = 0; frame < 5; ++frame)
            GameFrame();
        EXPECT_EQ(mKit->Loads().size(), loads + (answer.loads ? 1 : 0));
        EXPECT_TRUE(IsCurrent(mRound));
    }
    EXPECT_STREQ(mKit->Loads().back().GetBuffer(), mLobbyUrl.c_str());
    EXPECT_TRUE(mLog.Has("Online round: the page did not load before")) << mLog.Text();
    ASSERT_TRUE(FramesUntil([&] { return gWebViewHost.GetPageState() == WEBPAGE_LOADED && ScriptRan("gotoHUD()"); }))
        << mLog.Text();
    // The page loaded again serves the round: its call is carried out.
    EXPECT_EQ(PageCalls("gotoOffline"), std::nullopt);
    ASSERT_TRUE(FramesUntil([&] { return IsCurrent(mMainMenu); }));
}
