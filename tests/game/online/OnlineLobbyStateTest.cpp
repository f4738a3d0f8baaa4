// The online lobby ("OnlineMenu") with the game service on loopback and the web view on the headless engine:
// which page it opens, where it connects, the connecting picture until it knows, the offline screen when the
// service cannot be reached or its page does not load, and the page when it comes back, frames that never
// wait for the service, the move
// to a new region, the page's round handed to the parser, "GoOffline", the health checks on leaving, and
// the input handed to the page. Also on the shipped "online_web.gui" when it is built.

#include "game/online/OnlineLobbyState.h"
#include "game/online/DownloadWorker.h"
#include "game/online/JsBridge.h"
#include "game/online/OnlineClient.h"
#include "game/online/OnlineStore.h"
#include "game/online/WebKitHeadless.h"
#include "game/online/WebView.h"

#include "engine/core/FrameTime.h"
#include "engine/framework/Input.h"
#include "game/golf/play/WebGui.h"
#include "game/screens/GameState.h"

#include "tests/game/online/OnlineTestSupport.h"
#include "tests/game/online/PageCall.h"
#include "tests/game/screens/MenuTestSupport.h"
#include "tests/support/Built.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/Wait.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace
{
// The page time-out where a case does not judge it: as long as the case's waits for the page, so that a page
// that shows at once on an idle machine shows on a busy one too (a case that judges a page which stops answering
// sets its own once the page shows: the view reads the setting at every check).
const float kLoadNet = std::chrono::duration<float>(WaitNet(10s)).count();

const char kHealthy[] = R"({"checkResults":[{"name":"db","status":"ok"},{"name":"game","status":"ok"}]})";
const char kGameFailing[] = R"({"checkResults":[{"name":"game","status":"failing"}]})";

class OnlineLobbyStateTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        mRunFolder = std::filesystem::current_path().string();
        MenuFixture::SetUp();
        mServiceUrl = gOnlineServiceUrl;
        mStagingUrl = gOnlineStagingUrl;
        gOnlineServiceUrl = mService.Url().c_str();
        gOnlineStagingUrl = (mStaging.Url() + "/staging").c_str();
        TestReset_OnlineSession();
        gDebugStaging = false;
        NewKit();
    }
    void TearDown() override
    {
        Leave();
        gWebViewHost.Stop();
        DownloadWorker_Stop();
        gOnlineClient.Reset();
        JsBridge_Reset();
        gOnlineStore = COnlineStore();
        gOnlineGolfLink.mLoggedIn = false;
        gHealthChecksOn = false;
        gOnlineHealthy = false;
        gDebugStaging = false;
        gOnlineServiceUrl = mServiceUrl;
        gOnlineStagingUrl = mStagingUrl;
        WebView_SetPageTimeout(float(kWebPageDefaultTimeout));
        MenuFixture::TearDown();
    }

    // A fresh headless engine for the next start of the view (the host owns it).
    void NewKit()
    {
        gWebViewHost.Stop();
        mKit = new CWebKitHeadless();
        gWebViewHost.SetKit(mKit);
    }

    CState_OnlineWEB* EnterLobby()
    {
        return Enter<CState_OnlineWEB>(
            "OnlineMenu", {MFrame("Offline", {MText("OfflineTitle"), MText("OfflineText"), MFrame("GoOffline")}),
                           MFrame("Quick"), MFrame("FrameWebSocket"), MFrame("Frame_Back")});
    }

    // The region the page would have chosen, stored as the page stores it.
    void StoreRegion(const std::string& gameUrl, const std::string& apiUrl)
    {
        RegionStore_Save(gameUrl.c_str(), apiUrl.c_str());
        gOnlineStore = COnlineStore();
    }

    bool Loaded(const std::string& url)
    {
        return WaitFor(
            [&]
            {
                for (const Zek::CStrL& load : mKit->Loads())
                    if (url == load.GetBuffer())
                        return true;
                return false;
            },
            10000ms);
    }

    // Paints a page and waits until the view holds it, so that the next drawing can upload it; then a frame of
    // the lobby, which sees the engine's reports of the loads until then.
    void PaintPage()
    {
        ASSERT_TRUE(WaitFor([&] { return mKit->IsCreated(); }, 10000ms));
        const int taken = mKit->FramesTaken();
        mKit->Paint(0xFF2080C0u);
        ASSERT_TRUE(WaitFor([&] { return mKit->FramesTaken() > taken; }, 10000ms));
        const int updates = mKit->Updates();
        ASSERT_TRUE(WaitFor([&] { return mKit->Updates() > updates; }, 10000ms));
        mState->Update(kFrame);
    }

    // Frames of the lobby until the page's load has the outcome (frames that take no time: no health check
    // falls due meanwhile).
    bool PageComesTo(WebPageState state)
    {
        return WaitFor(
            [&]
            {
                mState->Update(0.0f);
                return gWebViewHost.GetPageState() == state;
            },
            10000ms);
    }

    // The screen's title, as the lobby set it.
    std::string Title() const
    {
        const char* text = Find("OfflineTitle") ? Find("OfflineTitle")->GetText() : nullptr;
        return text ? text : "";
    }

    // Whether the lobby's drawing put the page on the screen (its pixels uploaded).
    bool OverlayDrawsThePage()
    {
        GlRecorder::ClearCalls();
        mState->RenderOverlay();
        return GlRecorder::Count("glTexSubImage2D") > 0;
    }

    bool RootVisible() const { return mState->mGui->GetRoot()->IsVisible(); }
    CState_OnlineWEB::Screen Screen() const { return static_cast<CState_OnlineWEB*>(mState)->GetScreen(); }

    // The frames after entering: the health request ends on the client's worker and the next frame reads
    // its answer.
    void HealthAnswered()
    {
        ASSERT_TRUE(gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(30))));
        mState->Update(kFrame);
    }

    // "startGame" as a page of the service calls it, from the web process's side: its answer waits for the
    // lobby's word, which the lobby's frames give meanwhile. nullopt for null (the round starts, or the page
    // may not call).
    std::optional<std::string> PageStartsGame(const std::string& pageUrl, const std::string& round)
    {
        std::atomic<bool> done{false};
        std::optional<std::string> answer;
        std::thread page(
            [&]
            {
                const char* args[] = {round.c_str()};
                Zek::CStrL result;
                if (JsBridge_Call(pageUrl.c_str(), "startGame", 1, args, result))
                    answer = std::string(result.GetBuffer());
                done = true;
            });
        EXPECT_TRUE(WaitFor(
            [&]
            {
                if (!done.load())
                    mState->Update(kFrame);
                return done.load();
            },
            10000ms));
        page.join();
        return answer;
    }

    std::string mRunFolder;  // where the program's content is
    TestOnlineClock mClock;  // the health check's
    HttpTestServer mService;
    HttpTestServer mStaging;
    CWebKitHeadless* mKit = nullptr;
    Zek::CStr mServiceUrl;
    Zek::CStr mStagingUrl;
};

// Entering: the page opened, the address connected to and asked for health, what the service's answer makes
// of the offline screen, the health checks and the drawing of the page.
TEST_F(OnlineLobbyStateTest, EnteringOpensThePageAndAsksTheServiceForHealth)
{
    HttpTestServer region;
    const std::string dead = HttpTestServer::DeadUrl();
    struct Case
    {
        const char* name;
        bool stored;         // a region is stored (its game page on the region server)
        bool regionDead;     // the stored region's API address reaches nothing
        bool staging;        // "debugstaging"
        bool serviceDead;    // the production site reaches nothing
        const char* health;  // the answer to the health request (null: none asked of the server)
        bool reachable;
        bool checksAfter;
    };
    const Case cases[] = {
        {"first run", false, false, false, false, kHealthy, true, true},
        {"first run, staging", false, false, true, false, kHealthy, true, true},
        // The checks stay on: the lobby sees the service come back.
        {"first run, service down", false, false, false, true, nullptr, false, true},
        {"first run, game failing", false, false, false, false, kGameFailing, false, true},
        {"stored region", true, false, false, false, kHealthy, true, true},
        {"stored region, API down", true, true, false, false, nullptr, false, true},
        {"stored region, game failing", true, false, false, false, kGameFailing, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NewKit();
        gOnlineClient.Reset();
        gOnlineStore = COnlineStore();
        mService.Clear();
        region.Clear();
        std::filesystem::remove(mUser.File("datec.dat"));
        gDebugStaging = c.staging;
        gOnlineServiceUrl = c.serviceDead ? dead.c_str() : mService.Url().c_str();
        const std::string gamePage = region.Url() + "/lobby";
        const std::string api = c.regionDead ? dead : region.Url();
        if (c.stored)
            StoreRegion(gamePage, api);
        HttpTestServer& asked = c.stored ? region : mService;
        if (c.health)
            asked.Answer(c.health);

        EnterLobby();
        // Entering does not wait for the answer: until a frame has read it the offline screen's picture says
        // that the lobby is connecting.
        EXPECT_FALSE(gOnlineClient.IsLobbyReachable());
        EXPECT_TRUE(RootVisible());
        EXPECT_EQ(Screen(), CState_OnlineWEB::SCREEN_CONNECTING);
        EXPECT_EQ(Title(), "$$offline_connecting_title");
        ASSERT_NO_FATAL_FAILURE(HealthAnswered());
        mState->Update(kFrame);

        EXPECT_EQ(gGameIdentifier.Length(), 36);
        const std::string page = c.stored    ? gamePage
                                 : c.staging ? mStaging.Url() + "/staging/region-picker/"
                                             : std::string(gOnlineServiceUrl.GetBuffer()) + "/region-picker";
        EXPECT_TRUE(Loaded(page)) << page;
        EXPECT_TRUE(PageComesTo(WEBPAGE_LOADED));
        EXPECT_STREQ(gOnlineClient.GetUrl().GetBuffer(),
                     (c.stored ? api : std::string(gOnlineServiceUrl.GetBuffer())).c_str());
        if (c.health)
        {
            // One health request on entering, not two.
            const auto requests = asked.Requests();
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].verb, "GET");
            EXPECT_EQ(requests[0].path, "/storage/health.json");
            EXPECT_EQ(requests[0].token, gGameIdentifier.GetBuffer());
        }
        EXPECT_EQ(gOnlineClient.IsLobbyReachable(), c.reachable);
        EXPECT_EQ(gOnlineHealthy, c.reachable);
        EXPECT_EQ(gHealthChecksOn, c.checksAfter);
        EXPECT_EQ(RootVisible(), !c.reachable);
        EXPECT_EQ(Screen(), c.reachable ? CState_OnlineWEB::SCREEN_PAGE : CState_OnlineWEB::SCREEN_OFFLINE);
        if (c.reachable)
        {
            for (const char* hidden : {"Quick", "FrameWebSocket", "Frame_Back"})
                EXPECT_FALSE(Find(hidden)->IsVisible()) << hidden;
        }
        else
        {
            EXPECT_EQ(Title(), "$$offline_title");
        }

        ASSERT_NO_FATAL_FAILURE(PaintPage());
        EXPECT_EQ(OverlayDrawsThePage(), c.reachable);
        EXPECT_EQ(RootVisible(), !c.reachable);
        Leave();
    }
}

// Health that comes back after an entry without the service opens the page as on entering: the offline
// screen goes and the page is drawn. Health lost again shows the screen again, whose "GoOffline" still
// leads to the main menu.
TEST_F(OnlineLobbyStateTest, HealthBackLaterOpensThePageAndGoOfflineStillWorks)
{
    StoreRegion(mService.Url() + "/lobby", mService.Url());
    mService.Answer(kGameFailing);  // on entering
    mService.Answer(kHealthy);      // the periodic check 30 seconds on
    EnterLobby();
    ASSERT_NO_FATAL_FAILURE(HealthAnswered());
    EXPECT_TRUE(RootVisible());
    EXPECT_FALSE(gOnlineClient.IsLobbyReachable());
    const size_t loadsBefore = mKit->Loads().size();

    mClock.Advance(COnlineClient::kHealthInterval + 1.0);
    mState->Update(kFrame);  // asks
    ASSERT_NO_FATAL_FAILURE(HealthAnswered());
    EXPECT_TRUE(gOnlineHealthy);
    EXPECT_TRUE(gOnlineClient.IsLobbyReachable());
    // The page is opened anew (the view found no service when it was entered) and drawn.
    ASSERT_TRUE(WaitFor([&] { return mKit->Loads().size() > loadsBefore; }, 10000ms));
    EXPECT_STREQ(mKit->Loads().back().GetBuffer(), (mService.Url() + "/lobby").c_str());
    ASSERT_NO_FATAL_FAILURE(PaintPage());
    EXPECT_TRUE(OverlayDrawsThePage());
    EXPECT_FALSE(RootVisible());
    EXPECT_EQ(mService.Requests().size(), 2u);

    // 30 seconds on: the next check finds the game failing again (the script is used up: 404).
    mClock.Advance(COnlineClient::kHealthInterval + 1.0);
    mState->Update(kFrame);
    ASSERT_NO_FATAL_FAILURE(HealthAnswered());
    EXPECT_FALSE(gOnlineHealthy);
    EXPECT_TRUE(RootVisible());
    Click("GoOffline");
    EXPECT_EQ(TakeSwitch(), "MainMenu");
}

// A stored region whose game page refuses connections while its API answers health: the offline screen,
// with the failure in the log, and its "Play offline" leads to the main menu. Entering again loads the page
// anew; the lobby tries it again at each health answer (once, not in between), and once it loads the page
// is drawn and the offline screen goes.
TEST_F(OnlineLobbyStateTest, ARefusedPageShowsTheOfflineScreenAndIsTriedAgainAtTheNextHealthCheck)
{
    const std::string page = mService.Url() + "/lobby";
    StoreRegion(page, mService.Url());
    for (int i = 0; i < 4; ++i)
        mService.Answer(kHealthy);
    mKit->SetLoadOutcome(CWebKitHeadless::LOAD_FAILS);
    EnterLobby();
    EXPECT_EQ(Screen(), CState_OnlineWEB::SCREEN_CONNECTING);
    ASSERT_NO_FATAL_FAILURE(HealthAnswered());
    EXPECT_TRUE(gOnlineHealthy);
    ASSERT_TRUE(PageComesTo(WEBPAGE_FAILED));
    EXPECT_EQ(Screen(), CState_OnlineWEB::SCREEN_OFFLINE);
    EXPECT_TRUE(RootVisible());
    EXPECT_EQ(Title(), "$$offline_title");
    EXPECT_TRUE(LogHas("Online lobby: the page did not load (Could not connect: Connection refused); the offline "
                       "screen shows"))
        << LogText();
    ASSERT_NO_FATAL_FAILURE(PaintPage());
    EXPECT_FALSE(OverlayDrawsThePage());
    Click("GoOffline");
    EXPECT_EQ(TakeSwitch(), "MainMenu");
    Leave();

    // Back in the lobby: the page that failed is loaded again at once, though its address is the one shown.
    size_t loads = mKit->Loads().size();
    EnterLobby();
    ASSERT_NO_FATAL_FAILURE(HealthAnswered());
    ASSERT_TRUE(WaitFor([&] { return mKit->Loads().size() == loads + 1; }, 10000ms));
    ASSERT_TRUE(PageComesTo(WEBPAGE_FAILED));
    EXPECT_EQ(Screen(), CState_OnlineWEB::SCREEN_OFFLINE);

    // The next health answer tries it again, once; it still fails.
    loads = mKit->Loads().size();
    for (int frame = 0; frame < 10; ++frame)
        mState->Update(kFrame);
    EXPECT_EQ(mKit->Loads().size(), loads);
    mClock.Advance(COnlineClient::kHealthInterval + 1.0);
    mState->Update(kFrame);  // asks
    ASSERT_NO_FATAL_FAILURE(HealthAnswered());
    ASSERT_TRUE(WaitFor([&] { return mKit->Loads().size() == loads + 1; }, 10000ms));
    EXPECT_STREQ(mKit->Loads().back().GetBuffer(), page.c_str());
    ASSERT_TRUE(PageComesTo(WEBPAGE_FAILED));
    EXPECT_EQ(Screen(), CState_OnlineWEB::SCREEN_OFFLINE);
    EXPECT_EQ(mKit->Loads().size(), loads + 1);

    // The page answers again: the next health answer opens it, and it is drawn.
    mKit->SetLoadOutcome(CWebKitHeadless::LOAD_FINISHES);
    mClock.Advance(COnlineClient::kHealthInterval + 1.0);
    mState->Update(kFrame);
    ASSERT_NO_FATAL_FAILURE(HealthAnswered());
    ASSERT_TRUE(PageComesTo(WEBPAGE_LOADED));
    ASSERT_NO_FATAL_FAILURE(PaintPage());
    EXPECT_EQ(Screen(), CState_OnlineWEB::SCREEN_PAGE);
    EXPECT_TRUE(OverlayDrawsThePage());
    EXPECT_FALSE(RootVisible());
}

// The stored region's page is asked for under the game's address rule (a doubled slash after the host loses
// one) on every road that opens it, never once in one spelling and once in another.
TEST_F(OnlineLobbyStateTest, EveryRoadToTheStoredRegionsPageAsksForItUnderTheAddressRule)
{
    StoreRegion(mService.Url() + "//lobby", mService.Url());
    const std::string page = mService.Url() + "/lobby";
    for (int i = 0; i < 3; ++i)
        mService.Answer(kHealthy);
    mKit->SetLoadOutcome(CWebKitHeadless::LOAD_FAILS);
    size_t loads = mKit->Loads().size();
    const auto asked = [&](const char* road) {
        ASSERT_TRUE(WaitFor([&] { return mKit->Loads().size() == loads + 1; }, 10000ms)) << road;
        EXPECT_STREQ(mKit->Loads().back().GetBuffer(), page.c_str()) << road;
        ASSERT_TRUE(PageComesTo(WEBPAGE_FAILED)) << road;
        loads = mKit->Loads().size();
    };

    EnterLobby();
    ASSERT_NO_FATAL_FAILURE(HealthAnswered());
    ASSERT_NO_FATAL_FAILURE(asked("entering"));

    mClock.Advance(COnlineClient::kHealthInterval + 1.0);
    mState->Update(kFrame);
    ASSERT_NO_FATAL_FAILURE(HealthAnswered());
    ASSERT_NO_FATAL_FAILURE(asked("the next health check after a failure"));

    Click("GoOffline");
    EXPECT_EQ(TakeSwitch(), "MainMenu");
    Leave();
    EnterLobby();
    ASSERT_NO_FATAL_FAILURE(HealthAnswered());
    ASSERT_NO_FATAL_FAILURE(asked("entering again after a failure"));
}

// A page that starts loading and never finishes counts as failed after the page time-out: until then the
// connecting picture (its "Play offline" works), then the offline screen. A page that has loaded and moves
// on to another document stays drawn while that one loads.
TEST_F(OnlineLobbyStateTest, APageThatDoesNotFinishInTimeShowsTheOfflineScreen)
{
    WebView_SetPageTimeout(0.5f);
    StoreRegion(mService.Url() + "/lobby", mService.Url());
    mService.Answer(kHealthy);
    mKit->SetLoadOutcome(CWebKitHeadless::LOAD_HANGS);
    EnterLobby();
    ASSERT_NO_FATAL_FAILURE(HealthAnswered());
    ASSERT_TRUE(Loaded(mService.Url() + "/lobby"));
    if (gWebViewHost.GetPageState() == WEBPAGE_LOADING)
    {
        EXPECT_EQ(Screen(), CState_OnlineWEB::SCREEN_CONNECTING);
        EXPECT_TRUE(RootVisible());
    }
    ASSERT_TRUE(PageComesTo(WEBPAGE_FAILED));
    EXPECT_EQ(Screen(), CState_OnlineWEB::SCREEN_OFFLINE);
    EXPECT_EQ(Title(), "$$offline_title");
    EXPECT_TRUE(LogHas("Online lobby: the page did not load (it did not finish loading within 0.5 seconds)"))
        << LogText();
    Click("GoOffline");
    EXPECT_EQ(TakeSwitch(), "MainMenu");
    Leave();
    WebView_SetPageTimeout(float(kWebPageDefaultTimeout));

    // A loaded page: its next document loading does not take it off the screen.
    NewKit();
    mService.Clear();
    mService.Answer(kHealthy);
    EnterLobby();
    ASSERT_NO_FATAL_FAILURE(HealthAnswered());
    ASSERT_TRUE(PageComesTo(WEBPAGE_LOADED));
    ASSERT_NO_FATAL_FAILURE(PaintPage());
    EXPECT_EQ(Screen(), CState_OnlineWEB::SCREEN_PAGE);
    mKit->SetLoadOutcome(CWebKitHeadless::LOAD_HANGS);
    gWebViewHost.Start((mService.Url() + "/next").c_str(), nullptr);
    ASSERT_TRUE(PageComesTo(WEBPAGE_LOADING));
    EXPECT_EQ(Screen(), CState_OnlineWEB::SCREEN_PAGE);
    EXPECT_TRUE(OverlayDrawsThePage());
}

// A first run with the service down: the offline screen, and when the service is back within one health
// interval the region picker is opened and drawn; "GoOffline" leads to the main menu all the while.
TEST_F(OnlineLobbyStateTest, ServiceDownAtEntryThenBackOpensThePicker)
{
    const std::string picker = mService.Url() + "/region-picker";
    mService.Drop();  // on entering: no answer
    EnterLobby();
    ASSERT_NO_FATAL_FAILURE(HealthAnswered());
    EXPECT_FALSE(gOnlineHealthy);
    EXPECT_TRUE(RootVisible());
    EXPECT_TRUE(gHealthChecksOn);
    const size_t loadsBefore = mKit->Loads().size();

    mService.Answer(kHealthy);
    mClock.Advance(COnlineClient::kHealthInterval);
    mState->Update(kFrame);  // asks, one health interval after entering
    ASSERT_NO_FATAL_FAILURE(HealthAnswered());
    EXPECT_TRUE(gOnlineHealthy);
    ASSERT_TRUE(WaitFor([&] { return mKit->Loads().size() > loadsBefore; }, 10000ms));
    EXPECT_STREQ(mKit->Loads().back().GetBuffer(), picker.c_str());
    ASSERT_NO_FATAL_FAILURE(PaintPage());
    EXPECT_TRUE(OverlayDrawsThePage());
    EXPECT_FALSE(RootVisible());
    EXPECT_EQ(mService.Requests().size(), 2u);
    Leave();

    // Down again at the next entry: its button works however often the health is asked meanwhile.
    mService.Clear();
    mService.Drop();
    EnterLobby();
    ASSERT_NO_FATAL_FAILURE(HealthAnswered());
    for (int i = 0; i < 3; ++i)
    {
        mService.Drop();
        mClock.Advance(COnlineClient::kHealthInterval + 1.0);
        mState->Update(kFrame);
        ASSERT_NO_FATAL_FAILURE(HealthAnswered());
        EXPECT_TRUE(RootVisible());
    }
    Click("GoOffline");
    EXPECT_EQ(TakeSwitch(), "MainMenu");
}

// A service that takes the lobby's health request and never answers: entering and every frame return
// while the request waits, and the page's calls are answered meanwhile.
TEST_F(OnlineLobbyStateTest, ASilentServiceHoldsNoFrameAndThePageIsAnswered)
{
    mService.Hang();
    EnterLobby();
    ASSERT_TRUE(WaitFor([&] { return mService.Requests().size() == 1u; }, 10000ms));
    const std::string page = mService.Url() + "/region-picker";
    ASSERT_TRUE(Loaded(page));

    // The page asks for the versions from a thread of its own; frames run until the call is answered. The
    // page's script runs after the lobby's first frame, which trusts the service's site (the bridge takes its
    // trusted sites from the settings on every frame).
    mState->Update(kFrame);
    std::atomic<bool> answered{false};
    bool gotAnswer = false;
    Zek::CStrL versions;
    std::thread call(
        [&]
        {
            gotAnswer = JsBridge_Call(page.c_str(), "getVersions", 0, nullptr, versions);
            answered = true;
        });
    bool frameWhileAsking = false;
    const auto end = WaitDeadline(std::chrono::seconds(60));
    while (!answered && std::chrono::steady_clock::now() < end)
    {
        mState->Update(kFrame);
        // The frame returned with the health request still under way.
        frameWhileAsking = frameWhileAsking || !gOnlineClient.WaitIdle(0);
        if (!answered)
            gOnlineClient.WaitIdle(5);
    }
    call.join();
    EXPECT_TRUE(frameWhileAsking);
    EXPECT_TRUE(gotAnswer);
    EXPECT_NE(std::string(versions.GetBuffer()).find("\"software\""), std::string::npos) << versions.GetBuffer();
    EXPECT_EQ(mService.Requests().size(), 1u);
}

// A region chosen in the picker: the next update opens its game page, connects to its API address and turns
// the health checks on; the next check asks the new region.
TEST_F(OnlineLobbyStateTest, ARegionChangeOpensItsGamePageAndConnectsToItsApi)
{
    HttpTestServer region;
    mService.Answer(kHealthy);
    EnterLobby();
    EXPECT_TRUE(Loaded(mService.Url() + "/region-picker"));
    ASSERT_NO_FATAL_FAILURE(HealthAnswered());

    RegionStore_Save((region.Url() + "//lobby/eu").c_str(), region.Url().c_str());
    gHealthChecksOn = false;
    region.Answer(kHealthy);
    mState->Update(kFrame);
    EXPECT_FALSE(gOnlineStore.regionChanged);
    EXPECT_TRUE(gHealthChecksOn);
    EXPECT_STREQ(gOnlineClient.GetUrl().GetBuffer(), region.Url().c_str());
    // The address rule: the doubled slash after the host loses one.
    EXPECT_TRUE(Loaded(region.Url() + "/lobby/eu"));
    mState->Update(kFrame);
    ASSERT_TRUE(gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(30))));
    ASSERT_EQ(region.Requests().size(), 1u);
    EXPECT_EQ(region.Requests()[0].path, "/storage/health.json");

    // A save of an empty region only clears the flag.
    RegionStore_Save("", "");
    gHealthChecksOn = false;
    mState->Update(kFrame);
    EXPECT_FALSE(gOnlineStore.regionChanged);
    EXPECT_FALSE(gHealthChecksOn);
    EXPECT_STREQ(gOnlineClient.GetUrl().GetBuffer(), region.Url().c_str());
}

// In online mode a stored region's page is shown without a new connection.
TEST_F(OnlineLobbyStateTest, InOnlineModeTheLobbyKeepsItsConnection)
{
    HttpTestServer region;
    StoreRegion(region.Url() + "/lobby", region.Url());
    gOnlineClient.Connect(mService.Url().c_str());
    gOnlineGolfLink.mLoggedIn = true;
    mService.Answer(kHealthy);
    EnterLobby();
    ASSERT_NO_FATAL_FAILURE(HealthAnswered());
    EXPECT_TRUE(Loaded(region.Url() + "/lobby"));
    EXPECT_STREQ(gOnlineClient.GetUrl().GetBuffer(), mService.Url().c_str());
    EXPECT_EQ(mService.Requests().size(), 1u);
    EXPECT_TRUE(region.Requests().empty());
    EXPECT_TRUE(gOnlineClient.IsLobbyReachable());
}

// The page's round: parsed into a set-up, online mode on, "Loading" next; leaving for it keeps the health
// checks. A round of a game the game does not play stays in the lobby, in online mode all the same.
TEST_F(OnlineLobbyStateTest, ThePagesRoundIsSetUpAndTheHealthChecksGoOn)
{
    CourseEntry course;
    course.path = "courses/sunny/Course.xml";
    course.onlineId = 7001;
    gCourseCatalog.Add(course);
    StoreRegion(mService.Url() + "/lobby", mService.Url());
    mService.Answer(kHealthy);
    EnterLobby();
    ASSERT_NO_FATAL_FAILURE(HealthAnswered());  // the view's update learns the region's pages

    // A game the game does not play: the page reads that its round was refused, and why.
    const std::optional<std::string> refused =
        PageStartsGame(mService.Url() + "/lobby", R"({"round":{"id":77,"game_mode":99},"players":[]})");
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("its game mode 99 is not one the game plays"), std::string::npos) << *refused;
    mState->Update(kFrame);
    EXPECT_TRUE(gOnlineGolfLink.mLoggedIn);
    EXPECT_EQ(TakeSwitch(), "");

    gOnlineGolfLink.mLoggedIn = false;
    // A page of another origin hands over nothing.
    EXPECT_EQ(PageStartsGame(HttpTestServer::DeadUrl() + "/lobby", R"({"round":{"id":79,"game_mode":10}})"),
              std::nullopt);
    mState->Update(kFrame);
    EXPECT_FALSE(gOnlineGolfLink.mLoggedIn);
    // A round that starts answers null.
    EXPECT_EQ(PageStartsGame(mService.Url() + "/lobby",
                             R"({"round":{"id":78,"game_mode":30,"course":{"in_game_id":"7001"},)"
                             R"("holes":[{"number":7,"id":1234}]},"players":[]})"),
              std::nullopt);
    mState->Update(kFrame);
    EXPECT_TRUE(gOnlineGolfLink.mLoggedIn);
    EXPECT_EQ(gOnlineGolfLink.mRoundId, 78);
    EXPECT_EQ(GameMode, GAMEMODE_CTP);
    EXPECT_EQ(gStartHole, 7);
    EXPECT_EQ(TakeSwitch(), "Loading");
    mState->Update(kFrame);
    EXPECT_EQ(TakeSwitch(), "") << "the round is handed over once";
    Leave();
    EXPECT_TRUE(gHealthChecksOn);
}

// "GoOffline" leaves online mode for the main menu; leaving stops the health checks.
TEST_F(OnlineLobbyStateTest, GoOfflineLeadsToTheMainMenuAndStopsTheHealthChecks)
{
    gOnlineGolfLink.mLoggedIn = true;
    EnterLobby();
    ASSERT_NO_FATAL_FAILURE(HealthAnswered());
    EXPECT_TRUE(RootVisible());
    Click("Offline");
    EXPECT_EQ(TakeSwitch(), "");
    EXPECT_TRUE(gOnlineGolfLink.mLoggedIn);
    Click("GoOffline");
    EXPECT_FALSE(gOnlineGolfLink.mLoggedIn);
    EXPECT_EQ(TakeSwitch(), "MainMenu");
    gHealthChecksOn = true;
    Leave();
    EXPECT_FALSE(gHealthChecksOn);
}

// Input goes to the page only while the page is drawn, and stays available to others whatever the screen:
// keys typed on the connecting picture or the offline screen never reach the page behind it.
TEST_F(OnlineLobbyStateTest, InputGoesToThePageOnlyWhileItIsDrawn)
{
    struct Case
    {
        const char* name;
        const char* health;  // null: no health answer yet
        CState_OnlineWEB::Screen screen;
        bool reachesThePage;
    };
    const Case cases[] = {
        {"offline", kGameFailing, CState_OnlineWEB::SCREEN_OFFLINE, false},
        {"the page", kHealthy, CState_OnlineWEB::SCREEN_PAGE, true},
        // Last: the service never answers the health request.
        {"connecting", nullptr, CState_OnlineWEB::SCREEN_CONNECTING, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NewKit();
        gOnlineClient.Reset();
        mService.Clear();
        if (c.health)
            mService.Answer(c.health);
        else
            mService.Hang();
        EnterLobby();
        ASSERT_TRUE(WaitFor([&] { return mKit->IsCreated(); }, 10000ms));
        if (c.health)
        {
            ASSERT_NO_FATAL_FAILURE(HealthAnswered());
            ASSERT_TRUE(PageComesTo(WEBPAGE_LOADED));
        }
        EXPECT_EQ(Screen(), c.screen);
        // The frame's drawing, then the next frame's input.
        ASSERT_NO_FATAL_FAILURE(PaintPage());
        mState->RenderOverlay();
        const InputEvent events[] = {{INPUT_KEY_DOWN, 'A', 0, 0},
                                     {INPUT_CHAR, 'a', 0, 0},
                                     {INPUT_KEY_UP, 'A', 0, 0},
                                     {INPUT_LBUTTON_DOWN, 0, 960, 540},
                                     {INPUT_LBUTTON_UP, 0, 960, 540}};
        for (const InputEvent& event : events)
            EXPECT_FALSE(mState->OnInput(event));
        // A pass of the web thread after the events: whatever was handed over has been delivered.
        const int updates = mKit->Updates();
        ASSERT_TRUE(WaitFor([&] { return mKit->Updates() > updates + 1; }, 10000ms));
        const auto inputs = mKit->Inputs();
        if (c.reachesThePage)
        {
            ASSERT_EQ(inputs.size(), 3u);
            EXPECT_EQ(inputs[0].kind, CWebKitHeadless::InputRecord::TEXT);
            EXPECT_EQ(inputs[1].kind, CWebKitHeadless::InputRecord::MOUSE_DOWN);
            EXPECT_EQ(inputs[1].button, WEB_BUTTON_LEFT);
        }
        else
        {
            EXPECT_TRUE(inputs.empty());
        }
        Leave();
    }
}

// A page that shows is never loaded again by a health answer, whatever its pictures do; a page that cannot
// show (an error status, another site, a page whose process ends, closes its window or stops answering)
// shows the offline screen, whose "Play offline" works, and comes back at the next healthy answer, in a view
// made anew where the page went.
TEST_F(OnlineLobbyStateTest, TheScreenFollowsThePageWhateverMakesItFail)
{
    struct Case
    {
        const char* name;
        CWebKitHeadless::LoadOutcome outcome;
        int status;
        const char* commitAt;  // where the document commits; empty: the page's address
        const char* endWhy;    // once shown, the page's process ends
        bool hangs;            // once shown, the page stops answering
        bool madeAgain;
    };
    const Case cases[] = {
        {"a picture never comes", CWebKitHeadless::LOAD_DOCUMENT_READY, 200, "", nullptr, false, false},
        {"404", CWebKitHeadless::LOAD_FINISHES, 404, "", nullptr, false, false},
        {"500", CWebKitHeadless::LOAD_FINISHES, 500, "", nullptr, false, false},
        {"redirected to another site", CWebKitHeadless::LOAD_FINISHES, 200, "http://127.0.0.1:9/away", nullptr, false,
         true},
        {"its process is killed", CWebKitHeadless::LOAD_FINISHES, 200, "", "its web process crashed or was killed",
         false, true},
        {"it closes its window", CWebKitHeadless::LOAD_FINISHES, 200, "", "the page closed its window", false, true},
        {"it stops answering", CWebKitHeadless::LOAD_FINISHES, 200, "", nullptr, true, true},
    };
    const std::string page = mService.Url() + "/lobby";
    StoreRegion(page, mService.Url());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WebView_SetPageTimeout(kLoadNet);
        NewKit();
        gOnlineClient.Reset();
        mService.Clear();
        mKit->SetLoadOutcome(c.outcome);
        mKit->SetCommit(c.status, c.commitAt);
        for (int i = 0; i < 3; ++i)
            mService.Answer(kHealthy);
        EnterLobby();
        ASSERT_NO_FATAL_FAILURE(HealthAnswered());
        const bool failsWhenShown = c.endWhy || c.hangs;
        const bool failsAtOnce = c.status >= 400 || c.commitAt[0];
        if (failsWhenShown)
        {
            ASSERT_TRUE(PageComesTo(WEBPAGE_LOADED));
            ASSERT_NO_FATAL_FAILURE(PaintPage());
            EXPECT_EQ(Screen(), CState_OnlineWEB::SCREEN_PAGE);
            if (c.endWhy)
                mKit->EndPage(c.endWhy);
            else
            {
                WebView_SetPageTimeout(0.5f);
                mKit->SetUnanswered(1.0f);
            }
        }
        if (!failsWhenShown && !failsAtOnce)
        {
            // Shown, and left as it is by the health answers.
            ASSERT_TRUE(PageComesTo(WEBPAGE_LOADED));
            const size_t loads = mKit->Loads().size();
            ASSERT_NO_FATAL_FAILURE(PaintPage());
            EXPECT_EQ(Screen(), CState_OnlineWEB::SCREEN_PAGE);
            for (int i = 0; i < 2; ++i)
            {
                mClock.Advance(COnlineClient::kHealthInterval + 1.0);
                mState->Update(kFrame);
                ASSERT_NO_FATAL_FAILURE(HealthAnswered());
            }
            EXPECT_EQ(mKit->Loads().size(), loads);
            EXPECT_EQ(Screen(), CState_OnlineWEB::SCREEN_PAGE);
            EXPECT_TRUE(OverlayDrawsThePage());
            Leave();
            continue;
        }
        ASSERT_TRUE(PageComesTo(WEBPAGE_FAILED));
        mState->Update(kFrame);
        EXPECT_EQ(Screen(), CState_OnlineWEB::SCREEN_OFFLINE);
        EXPECT_TRUE(RootVisible());
        EXPECT_FALSE(OverlayDrawsThePage());
        EXPECT_TRUE(LogHas("Online lobby: the page did not load (")) << LogText();
        // The view made at entering, and once more where the page went (made once the engine's update that told
        // of its going returns).
        const int made = c.madeAgain ? 2 : 1;
        EXPECT_TRUE(WaitFor([&] { return mKit->Creates() == made; }, 10000ms)) << mKit->Creates();
        // Entering asked for the page once: a request the web thread took and saw fail before a second came
        // would have loaded it again.
        EXPECT_EQ(mKit->Loads().size(), 1u);
        Click("GoOffline");
        EXPECT_EQ(TakeSwitch(), "MainMenu");

        // The page answers again: the next health answer opens it in its view, and it is drawn.
        WebView_SetPageTimeout(kLoadNet);
        const size_t failedLoads = mKit->Loads().size();
        mKit->SetLoadOutcome(CWebKitHeadless::LOAD_FINISHES);
        mKit->SetCommit(200);
        mKit->SetUnanswered(0.0f);
        mClock.Advance(COnlineClient::kHealthInterval + 1.0);
        mState->Update(kFrame);
        ASSERT_NO_FATAL_FAILURE(HealthAnswered());
        ASSERT_TRUE(WaitFor([&] { return mKit->Loads().size() > failedLoads; }, 10000ms));
        EXPECT_STREQ(mKit->Loads().back().GetBuffer(), page.c_str());
        ASSERT_TRUE(PageComesTo(WEBPAGE_LOADED));
        ASSERT_NO_FATAL_FAILURE(PaintPage());
        EXPECT_EQ(Screen(), CState_OnlineWEB::SCREEN_PAGE);
        EXPECT_TRUE(OverlayDrawsThePage());
        EXPECT_FALSE(RootVisible());
        Leave();
    }
}

// The shipped document: the lobby finds every frame it asks for, and its "GoOffline" leads to the main menu.
TEST_F(OnlineLobbyStateTest, TheShippedDocumentGoesOffline)
{
    const std::string gui = mRunFolder + "/content_parvane/guis/HV/online_web.gui";
    ASSERT_TRUE(Built(gui));
    mState = new CState_OnlineWEB("OnlineMenu", gui.c_str());
    ASSERT_TRUE(mState->Init());
    ASSERT_NO_FATAL_FAILURE(HealthAnswered());
    EXPECT_TRUE(RootVisible());
    Click("GoOffline");
    EXPECT_EQ(TakeSwitch(), "MainMenu");
    EXPECT_FALSE(LogHas("Could not find frame")) << LogText();
}

}  // namespace

// Going offline, by the offline screen's "Play offline" or by the page's "gotoOffline", and the page's own
// settings close the page at the end of the frame that chose them (the game's frame, OnlinePart_Update): a page
// the lobby was opening again (a healthy answer came a moment before) is stopped, nothing loads while the lobby
// fades out (a health answer then opens nothing) or after it, and no key, character or button reaches a page,
// whichever state hands it over (the lobby, and the game state of a round, which hands every event to the web
// view); a region the page stores meanwhile opens nothing and a round it hands over is refused, so that none
// starts at the next visit. Back in the lobby, the closed page loads again. The page's settings in online mode
// (its login verified) keep online mode and the health checks for the road back to the lobby; before the login,
// and by every other road, the game is offline.
TEST_F(OnlineLobbyStateTest, LeavingTheLobbyClosesThePageAndNoPageHearsThePlayerItDoesNotSee)
{
    const std::string page = mService.Url() + "/lobby";
    StoreRegion(page, mService.Url());
    mService.Route("/storage/health.json", "application/json", kHealthy);
    struct Case
    {
        const char* name;
        const char* pageCall;  // the page's call while it shows; null: "Play offline" on the offline screen
        bool login;            // the page's login is verified first: the game is in online mode as it calls
        const char* next;      // the state the lobby leaves for
        bool staysOnline;      // online mode and the health checks outlive the page
    };
    const Case cases[] = {
        {"Play offline just after a healthy answer", nullptr, false, "MainMenu", false},
        {"the page goes offline after its login", "gotoOffline", true, "MainMenu", false},
        {"the page opens the settings before its login", "gotoSettings", false, "Settings", false},
        {"the page opens the settings in online mode", "gotoSettings", true, "Settings", true},
    };
    // A frame of the game: the state's, then the one rule of the page's life.
    const auto frame = [&]
    {
        mState->Update(kFrame);
        OnlinePart_Update(gStateManager);
    };
    const InputEvent events[] = {{INPUT_KEY_DOWN, 'A', 0, 0},       {INPUT_CHAR, 'a', 0, 0},
                                 {INPUT_KEY_UP, 'A', 0, 0},         {INPUT_KEY_UP, 257, 0, 0},
                                 {INPUT_LBUTTON_DOWN, 0, 960, 540}, {INPUT_LBUTTON_UP, 0, 960, 540},
                                 {INPUT_RBUTTON_DOWN, 0, 960, 540}, {INPUT_RBUTTON_UP, 0, 960, 540},
                                 {INPUT_MOUSE_MOVE, 0, 10, 10},     {INPUT_MOUSE_WHEEL, 1, 10, 10}};
    // The shell's web view for the game state of a round, as the start-up installs it.
    WebGui_Set(&gWebViewHost);
    struct Uninstall
    {
        ~Uninstall() { WebGui_Set(nullptr); }
    } uninstall;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NewKit();
        gOnlineClient.Reset();
        gOnlineGolfLink.mLoggedIn = false;
        mKit->SetLoadOutcome(c.pageCall ? CWebKitHeadless::LOAD_FINISHES : CWebKitHeadless::LOAD_FAILS);
        const size_t logFrom = LogText().size();
        EnterLobby();
        ASSERT_NO_FATAL_FAILURE(HealthAnswered());
        if (c.pageCall)
        {
            ASSERT_TRUE(PageComesTo(WEBPAGE_LOADED));
            ASSERT_NO_FATAL_FAILURE(PaintPage());
            ASSERT_EQ(Screen(), CState_OnlineWEB::SCREEN_PAGE);
            EXPECT_TRUE(OverlayDrawsThePage());
            if (c.login)
            {
                PageCall login(page.c_str(), "GameCommand", {R"({"action": "verifiedLogin"})"});
                ASSERT_TRUE(WaitFor(
                    [&]
                    {
                        frame();
                        return login.Done();
                    },
                    10000ms));
                ASSERT_TRUE(gOnlineGolfLink.mLoggedIn) << "the page's login puts the game in online mode";
            }
            PageCall call(page.c_str(), c.pageCall, {});
            ASSERT_TRUE(WaitFor(
                [&]
                {
                    frame();
                    return call.Done();
                },
                10000ms));
        }
        else
        {
            ASSERT_TRUE(PageComesTo(WEBPAGE_FAILED));
            ASSERT_EQ(Screen(), CState_OnlineWEB::SCREEN_OFFLINE);
            // The service's next answer opens the page again, which takes its time; the player clicks at once.
            mKit->SetLoadOutcome(CWebKitHeadless::LOAD_HANGS);
            mClock.Advance(COnlineClient::kHealthInterval + 1.0);
            mState->Update(kFrame);  // asks
            ASSERT_NO_FATAL_FAILURE(HealthAnswered());
            EXPECT_TRUE(LogHas("Online lobby: the page did not load before; opening")) << LogText();
            Click("GoOffline");
            OnlinePart_Update(gStateManager);
        }
        EXPECT_NE(LogText().find(std::string("The online page is closed: the game goes to ") + c.next, logFrom),
                  std::string::npos)
            << LogText();
        EXPECT_EQ(gWebViewHost.GetPageState(), WEBPAGE_CLOSED);
        // A closed view is made anew, its web process ended with whatever it ran.
        const int updates = mKit->Updates();
        ASSERT_TRUE(WaitFor([&] { return mKit->Updates() > updates + 1; }, 10000ms));
        const size_t loads = mKit->Loads().size();
        const size_t inputs = mKit->Inputs().size();

        // The lobby fades out (the state manager hands its input to no one meanwhile): its frames go on, a
        // healthy answer comes, and the page's last calls store a region and hand a round over, which the
        // closed page's bridge refuses.
        RegionStore_Save(page.c_str(), mService.Url().c_str());
        const std::optional<std::string> late =
            PageStartsGame(page, R"({"round":{"id":77,"game_mode":99},"players":[]})");
        ASSERT_TRUE(late);
        EXPECT_NE(late->find("the page was closed"), std::string::npos) << *late;
        for (int n = 0; n < 3; ++n)
        {
            ++gFrameNumber;
            mClock.Advance(COnlineClient::kHealthInterval + 1.0);
            frame();
            ASSERT_NO_FATAL_FAILURE(HealthAnswered());
            mState->RenderOverlay();
        }
        EXPECT_EQ(TakeSwitch(), c.next) << "a round started as the lobby was left";
        EXPECT_EQ(gOnlineGolfLink.mLoggedIn, c.staysOnline) << "online mode";
        EXPECT_EQ(gHealthChecksOn, c.staysOnline) << "the health checks";
        EXPECT_FALSE(LogHas("Online lobby: a round the page started as the lobby was left is dropped")) << LogText();
        Leave();
        ++gFrameNumber;  // the frame of the switch, whose input the manager still withholds
        // Frames of the next state, then of a round: the game state hands every event to the web view.
        CState_Game round("Game", "");
        for (int frame = 0; frame < 3; ++frame)
        {
            ++gFrameNumber;
            for (const InputEvent& event : events)
                EXPECT_FALSE(round.OnInput(event));
        }
        const int passes = mKit->Updates();
        ASSERT_TRUE(WaitFor([&] { return mKit->Updates() > passes + 1; }, 10000ms));
        EXPECT_EQ(mKit->Loads().size(), loads) << "a page loaded after the lobby was left";
        EXPECT_EQ(mKit->Inputs().size(), inputs) << "a page the player did not see heard him";
        EXPECT_EQ(gWebViewHost.GetPageState(), WEBPAGE_CLOSED);

        // Back in the lobby: the closed page loads again; the page shows, drawn, and hears the player again; no
        // round was waiting for the lobby.
        mKit->SetLoadOutcome(CWebKitHeadless::LOAD_FINISHES);
        EnterLobby();
        ASSERT_NO_FATAL_FAILURE(HealthAnswered());
        ASSERT_TRUE(WaitFor([&] { return mKit->Loads().size() == loads + 1; }, 10000ms));
        EXPECT_STREQ(mKit->Loads().back().GetBuffer(), page.c_str());
        ASSERT_TRUE(PageComesTo(WEBPAGE_LOADED));
        ASSERT_NO_FATAL_FAILURE(PaintPage());
        EXPECT_EQ(Screen(), CState_OnlineWEB::SCREEN_PAGE);
        mState->RenderOverlay();
        EXPECT_FALSE(round.OnInput({INPUT_CHAR, 'b', 0, 0}));
        ASSERT_TRUE(WaitFor([&] { return mKit->Inputs().size() == inputs + 1; }, 10000ms));
        const CState* queued = gStateManager.GetQueued();
        EXPECT_TRUE(!queued || queued->mName != "Loading") << "a round handed over as the lobby was left was taken";
        EXPECT_EQ(gOnlineGolfLink.mLoggedIn, c.staysOnline) << "a round handed over as the lobby was left was taken";
        Leave();
    }
}
