// The page's life on the real HTML engine (WPE WebKit with the game's web-process extension), the game
// service and its pages on loopback, the game's states on the program's state manager, each frame as the game
// makes it: the page lives only while the game is in the online part, whatever road leaves it, and nothing of a
// page is left behind by going offline and online again, or by its web process crashing, however often.

#include "tests/game/online/LobbyOnWpe.h"

#include "game/golf/play/StrokeReport.h"
#include "game/golf/play/WebGui.h"
#include "game/screens/LoadingState.h"
#include "game/screens/SettingsState.h"

#include "engine/core/FrameTime.h"
#include "engine/framework/StateManager.h"
#include "engine/framework/Window.h"
#include "game/online/JsBridgeTestHooks.h"

#include "tests/game/online/PageCall.h"
#include "tests/support/Built.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>

namespace
{

const char kGameFailing[] = R"({"checkResults":[{"name":"game","status":"failing"}]})";

// A round the lobby page hands over: stroke play on hole 1 of course 9001, which this machine holds.
const char kRound[] =
    R"({"round":{"id":4601,"game_mode":20,"holes":[{"number":1,"id":11}],"course":{"in_game_id":"9001"}},)"
    R"("players":[{"uuid":"u-ann","game_identifier":"5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c","player_name":"Ann"}]})";

// clang-format off

// The lobby page of the roads: it starts a round when asked, and its own ways out hand a round over right
// after they were answered, as a page that keeps running would.
const char kRoadsLobby[] = R"page(<!DOCTYPE html><html><head><title>Lobby</title></head>
<body style="background: rgb(255, 0, 255)"><p>lobby</p><script>@COMMON@
var round = JSON.stringify(@ROUND@);
window.startRound = function () { startGame(round); };
window.goOffline = function () { gotoOffline(); startGame(round); };
window.openSettings = function () { gotoSettings(); startGame(round); };
window.twoWaysOut = function () { gotoSettings(); gotoOffline(); startGame(round); };
</script></body></html>)page";

// clang-format on

// The round's screen as the page sees it: the HUD updates and draws the web view over the round every frame,
// and hands it the input.
class RoundState : public CountingState
{
public:
    using CountingState::CountingState;
    void Update(float dt) override
    {
        CState::Update(dt);
        gWebGui->Update(dt);
    }
    void RenderOverlay() override
    {
        CState::RenderOverlay();
        gWebGui->Draw();
    }
};

// The game's states on the program's state manager, each frame as the game makes it: the states' update, the
// page's rule, the drawing. The lobby is the game's; the settings page and the round's end are the game's too;
// the main menu, the loading screen and the round stand in for theirs.
class OnlinePartWpePeerTest : public OnlineLobbyWpePeerTest
{
protected:
    void SetUp() override
    {
        OnlineLobbyWpePeerTest::SetUp();
        gStateManager.DeleteAll();
        const std::string gui =
            WriteGui("OnlineMenu.gui",
                     MenuGui({MFrame("Offline", {MText("OfflineTitle"), MText("OfflineText"), MFrame("GoOffline")}),
                              MFrame("Quick"), MFrame("FrameWebSocket"), MFrame("Frame_Back")}));
        mLobby = new CState_OnlineWEB("OnlineMenu", gui.c_str());
        mMainMenu = new CountingState("MainMenu", "");
        mLoading = new CountingState("Loading", "");
        mRound = new RoundState("Game", "");
        for (CState* state :
             std::initializer_list<CState*>{mLobby, mMainMenu, mLoading, mRound, new CState_Settings("Settings", ""),
                                            new CState_Exiting("Exiting", "")})
            gStateManager.AddState(state);
        GolfOnline_Set(&gOnlineGolfLink);
        WebGui_Set(&gWebViewHost);
        mLobbyUrl = mService.Url() + "/lobby";
        Serve(kHealthy);
        RegionStore_Save(mLobbyUrl.c_str(), mService.Url().c_str());
        gOnlineStore = COnlineStore();
    }
    void TearDown() override
    {
        CourseCatalog_HoldScans(false);
        gStateManager.DeleteAll();
        WebGui_Set(nullptr);
        GolfOnline_Set(nullptr);
        OnlineLobbyWpePeerTest::TearDown();
    }

    void GameFrame()
    {
        ++gFrameNumber;
        gStateManager.Update(kFrame);
        OnlinePart_Update(gStateManager);
        gStateManager.RenderOverlay();
    }
    // Frames until done holds (a safety net against a hang, as long as a page's load may take here).
    bool FramesUntil(const std::function<bool()>& done, std::chrono::milliseconds cap = kPageWait)
    {
        return WaitFor(
            [&]
            {
                GameFrame();
                return done();
            },
            cap);
    }
    const CState* Current() const { return gStateManager.GetCurrent(); }
    bool IsCurrent(const char* name) const { return Current() && Current()->mName == name; }

    // The lobby shows its page, live: the game's call into it runs, and its own call into the game is answered.
    void LobbyLive()
    {
        ASSERT_TRUE(
            FramesUntil([&] { return Current() == mLobby && mLobby->GetScreen() == CState_OnlineWEB::SCREEN_PAGE; }))
            << LogText();
        const int before = Count(mService, "/report/probe");
        gWebViewHost.QueueJsCall("probe()");
        ASSERT_TRUE(FramesUntil([&] { return Count(mService, "/report/probe") > before; })) << LogText();
    }
    // "Play offline" on the lobby's offline screen.
    void PlayOffline()
    {
        Zek::CGuiFrame* button = mLobby->mGui->FindFrame("GoOffline", Zek::GUI_ANY, false);
        ASSERT_NE(button, nullptr);
        mLobby->mGui->PushEvent(Zek::GuiEvent(button, Zek::GUI_EVENT_CLICK));
    }
    // The service: the lobby page, the page's reports, and its health as given.
    void Serve(const char* health)
    {
        mService.Clear();
        mService.Route("/storage/health.json", "application/json", health);
        ServeReports(mService);
        mService.Route("/lobby", "text/html", Replace(Page(kRoadsLobby), "@ROUND@", kRound));
    }
    // The service's health goes bad (or good again): its next answer reaches the lobby.
    void HealthBecomes(const char* health)
    {
        Serve(health);
        mClock.Advance(COnlineClient::kHealthInterval + 1.0);
    }

    // A page's calls of every kind, each of which would act.
    std::vector<std::pair<const char*, std::string>> LateCalls() const
    {
        const std::string site = mService.Url();
        return {{"startGame", kRound},
                {"GameCommand", R"({"action": "setRegion", "settings": {"gameUrl": ")" + site +
                                    R"(/elsewhere", "apiUrl": ")" + site + R"("}})"},
                {"GameCommand", R"({"action": "persistLogin", "user": "mallory", "password": "pw"})"},
                {"GameCommand", R"({"action": "downloadCourseFile", "url": ")" + site + R"(/course.qpk"})"},
                {"GameCommand", R"({"action": "verifiedLogin"})"},
                {"GameCommand", R"({"action": "back_to_lobby"})"},
                {"GameCommand", R"({"action": "generateGameIdentifier"})"},
                {"gotoSettings", ""},
                {"getVersions", ""},
                {"quitGame", ""}};
    }

    CState_OnlineWEB* mLobby = nullptr;  // the state manager's
    CountingState* mMainMenu = nullptr;
    CountingState* mLoading = nullptr;
    RoundState* mRound = nullptr;
    std::string mLobbyUrl;
};

// Every road out of the online part ends the page there and then, two asked for at once too (whichever wins),
// whatever the page does: its call that waits for the game is answered why, its web process is gone, and a round
// it hands over on its way out, or any call the bridge delivers late, is answered why and does nothing, so that
// no round starts when the player comes back: the lobby shows its page, live, and only the round he then starts
// there is played. The road back to the lobby from a round, which stays in the online part, leaves the page as it
// is.
TEST_F(OnlinePartWpePeerTest, EveryRoadOutOfTheOnlinePartEndsThePage)
{
    ASSERT_TRUE(Built(mRunDir + "/webextensions/libzelwebextension.so")) << "the web process's extension";
    WriteCourse("roads", "Roads", 9001);
    CourseCatalog_Scan(true);
    ASSERT_EQ(gCourseCatalog.Count(), 1);

    enum Road
    {
        SERVICE_LOST,         // the service is lost in the lobby: "Play offline" on the offline screen
        LOBBY_GOES_OFFLINE,   // the lobby page's "gotoOffline"
        LOBBY_TWO_WAYS_OUT,   // the lobby page's "gotoSettings" and "gotoOffline" in one breath
        ROUND_GOES_OFFLINE,   // the round page's "gotoOffline"
        CONTEST_ERROR_PANEL,  // "Exit" on the online contest's error panel: the round is logged out and ends
        SETTINGS_OVER_ROUND,  // the round page's "gotoSettings"
        ROUND_ENDS,           // the round ends, back to the lobby
    };
    struct Case
    {
        const char* name;
        Road road;
        bool inRound;        // the road starts in a round the page started
        const char* next;    // the screen the road leads to
        const char* orNext;  // or this one, when two roads race
        bool closes;
        bool onlineAfter;  // online mode on that screen
    };
    const Case cases[] = {
        {"the service is lost: Play offline", SERVICE_LOST, false, "MainMenu", "MainMenu", true, false},
        {"the lobby page goes offline", LOBBY_GOES_OFFLINE, false, "MainMenu", "MainMenu", true, false},
        {"the lobby page's settings and way offline at once", LOBBY_TWO_WAYS_OUT, false, "Settings", "MainMenu", true,
         false},
        {"the round page goes offline", ROUND_GOES_OFFLINE, true, "MainMenu", "MainMenu", true, false},
        {"Exit on the contest's error panel", CONTEST_ERROR_PANEL, true, "MainMenu", "MainMenu", true, false},
        {"the page's settings over a round", SETTINGS_OVER_ROUND, true, "Settings", "Settings", true, true},
        {"the round ends, back to the lobby", ROUND_ENDS, true, "OnlineMenu", "OnlineMenu", false, true},
    };
    gStateManager.SwitchTo("OnlineMenu");
    ASSERT_NO_FATAL_FAILURE(LobbyLive());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const size_t logFrom = LogText().size();
        const int loadings = mLoading->mEntered;
        if (c.inRound)
        {
            // The page starts a round: the game sets it up and loads it, then plays it with the page over it.
            gWebViewHost.QueueJsCall("startRound()");
            ASSERT_TRUE(FramesUntil([&] { return mLoading->mEntered > loadings; })) << LogText();
            ASSERT_TRUE(gOnlineGolfLink.mLoggedIn);
            gStateManager.SwitchTo("Game");
            ASSERT_TRUE(FramesUntil([&] { return Current() == mRound; }));
        }
        // A call of the page waits for the game: for the course folders' scan (they changed), which is held.
        WriteWholeFile(mCwd.Path() + "/courses/note" + std::to_string(&c - cases) + ".txt", c.name);
        CourseCatalog_HoldScans(true);
        PageCall waiting(mLobbyUrl.c_str(), "getAvailableCourses", {});
        // A row that fails leaves no call waiting for frames that no longer come.
        struct EndCall
        {
            const PageCall& call;
            ~EndCall()
            {
                if (!call.Done())
                    JsBridge_Shutdown();
            }
        } endCall{waiting};
        ASSERT_TRUE(FramesUntil([&] { return JsBridge_HeldCalls() == 1; }));
        const std::vector<pid_t> processes = WebProcesses();
        ASSERT_FALSE(processes.empty());

        switch (c.road)
        {
        case SERVICE_LOST:
            HealthBecomes(kGameFailing);
            ASSERT_TRUE(FramesUntil([&] { return mLobby->GetScreen() == CState_OnlineWEB::SCREEN_OFFLINE; }));
            ASSERT_NO_FATAL_FAILURE(PlayOffline());
            break;
        case LOBBY_GOES_OFFLINE:
        case ROUND_GOES_OFFLINE:
            gWebViewHost.QueueJsCall("goOffline()");
            break;
        case CONTEST_ERROR_PANEL:
            gGolfOnline->LogOut();
            gStateManager.SwitchTo("Exiting");
            break;
        case SETTINGS_OVER_ROUND:
            gWebViewHost.QueueJsCall("openSettings()");
            break;
        case LOBBY_TWO_WAYS_OUT:
            gWebViewHost.QueueJsCall("twoWaysOut()");
            break;
        case ROUND_ENDS:
            gStateManager.SwitchTo("Exiting");
            break;
        }
        ASSERT_TRUE(
            FramesUntil([&] { return (IsCurrent(c.next) || IsCurrent(c.orNext)) && !gStateManager.GetQueued(); }))
            << LogText();
        const std::string next = Current()->mName.GetBuffer();
        const std::string closed = std::string("The online page is closed: the game goes to ") + next;
        if (c.closes)
        {
            // Nothing of the page is left: its call answered with why, its web process gone, and no script or
            // key reaches a page.
            ASSERT_TRUE(FramesUntil([&] { return waiting.Done() && WebProcesses().empty(); })) << LogText();
            const std::string closedWhy = "the page was closed: the game went to \\\"" + next + "\\\"";
            EXPECT_NE(waiting.Answer().value_or("").find(closedWhy), std::string::npos)
                << waiting.Answer().value_or("null");
            EXPECT_EQ(JsBridge_CallsUnderWay(), 0);
            EXPECT_NE(LogText().find(closed, logFrom), std::string::npos) << LogText();
            EXPECT_FALSE(gWebViewHost.IsOpen());
            EXPECT_EQ(gOnlineGolfLink.mLoggedIn, c.onlineAfter);
            EXPECT_EQ(gHealthChecksOn, c.onlineAfter);
            // Whatever the bridge still delivers of the page (a round, every other kind of call) is answered with
            // why and does nothing: no region or login stored, no download, no identifier, online mode and the
            // screen as they are, the game not closed.
            const Zek::CStr identifier = gGameIdentifier;
            for (const auto& [name, argument] : LateCalls())
            {
                PageCall late(mLobbyUrl.c_str(), name,
                              argument.empty() ? std::vector<std::string>{} : std::vector<std::string>{argument});
                ASSERT_TRUE(FramesUntil([&] { return late.Done(); }));
                EXPECT_NE(late.Answer().value_or("").find(closedWhy), std::string::npos)
                    << name << " " << argument << ": " << late.Answer().value_or("null");
            }
            for (int frame = 0; frame < 5; ++frame)
                GameFrame();
            EXPECT_TRUE(WebProcesses().empty());
            EXPECT_TRUE(IsCurrent(next.c_str()));
            EXPECT_EQ(gOnlineGolfLink.mLoggedIn, c.onlineAfter);
            EXPECT_STREQ(gGameIdentifier.GetBuffer(), identifier.GetBuffer());
            EXPECT_FALSE(Window_ShouldClose());
            EXPECT_EQ(Count(mService, "/course.qpk"), 0);
            RegionStore_Load();
            EXPECT_STREQ(gOnlineStore.gameUrl.GetBuffer(), mLobbyUrl.c_str());
            LoginStore_Load();
            EXPECT_STREQ(gOnlineStore.savedUser.GetBuffer(), "");
            // The player comes back: "Play online" in the main menu, "Back" on the settings page.
            if (c.road == SERVICE_LOST)
                HealthBecomes(kHealthy);
            gStateManager.SwitchTo("OnlineMenu");
        }
        else
        {
            // The page runs on as it was, its call still waiting for the game.
            EXPECT_EQ(LogText().find("The online page is closed", logFrom), std::string::npos) << LogText();
            EXPECT_EQ(WebProcesses(), processes);
            EXPECT_FALSE(waiting.Done());
        }
        CourseCatalog_HoldScans(false);
        ASSERT_TRUE(FramesUntil([&] { return waiting.Done(); }));
        ASSERT_NO_FATAL_FAILURE(LobbyLive());
        // The lobby's frames start no round: the one the page handed over on its way out, or late, is gone.
        for (int frame = 0; frame < 10; ++frame)
            GameFrame();
        EXPECT_EQ(Current(), mLobby);
        EXPECT_EQ(mLoading->mEntered, loadings + (c.inRound ? 1 : 0))
            << "a round started that the player did not choose";
        EXPECT_EQ(gOnlineGolfLink.mLoggedIn, c.onlineAfter);
    }
    // The player's own round, started in the lobby he sees, is played.
    const int loadings = mLoading->mEntered;
    gWebViewHost.QueueJsCall("startRound()");
    ASSERT_TRUE(FramesUntil([&] { return mLoading->mEntered > loadings; })) << LogText();
    EXPECT_TRUE(gOnlineGolfLink.mLoggedIn);
}

// Going offline and back online again and again, and the page's web process crashing again and again, leave
// nothing behind: the program's open descriptors, its threads and the processes below it come back, once it has
// warmed up, to what they were or fewer (the figures are printed). Twenty cycles and three crashes in the suite:
// what one cycle left behind would show twenty times over, more than what is still on its way out at a count.
// Each cycle starts a web process, a few seconds on two busy cores. ZEL_ONLINE_CYCLES asks for another number of
// cycles (a tenth as many crashes, at least three): the long run, the label "long", asks for a hundred.
TEST_F(OnlinePartWpePeerTest, OfflineOnlineCyclesAndCrashesLeaveNothingBehind)
{
    int cycles = 20;
    if (const char* asked = std::getenv("ZEL_ONLINE_CYCLES"))
    {
        ASSERT_EQ(std::sscanf(asked, "%d", &cycles), 1) << asked;
        ASSERT_GE(cycles, 10) << asked;
    }
    const int crashes = std::max(3, cycles / 10);
    ASSERT_TRUE(Built(mRunDir + "/webextensions/libzelwebextension.so")) << "the web process's extension";
    gStateManager.SwitchTo("OnlineMenu");
    ASSERT_NO_FATAL_FAILURE(LobbyLive());
    // Offline by the offline screen's button and by the page, in turn, and online again through the lobby.
    const auto cycle = [&](int n)
    {
        if (n % 2 == 0)
            ASSERT_NO_FATAL_FAILURE(PlayOffline());
        else
            gWebViewHost.QueueJsCall("goOffline()");
        ASSERT_TRUE(FramesUntil([&] { return IsCurrent("MainMenu") && WebProcesses().empty(); })) << LogText();
        gStateManager.SwitchTo("OnlineMenu");
        ASSERT_TRUE(
            FramesUntil([&] { return Current() == mLobby && mLobby->GetScreen() == CState_OnlineWEB::SCREEN_PAGE; }))
            << LogText();
    };
    // The web process is killed: the offline screen, then the page again at the next health answer.
    const auto crash = [&]
    {
        const std::vector<pid_t> web = WebProcesses();
        ASSERT_FALSE(web.empty());
        for (const pid_t pid : web)
            kill(pid, SIGKILL);
        ASSERT_TRUE(FramesUntil([&] { return mLobby->GetScreen() == CState_OnlineWEB::SCREEN_OFFLINE; })) << LogText();
        mClock.Advance(COnlineClient::kHealthInterval + 1.0);
        ASSERT_TRUE(FramesUntil([&] { return mLobby->GetScreen() == CState_OnlineWEB::SCREEN_PAGE; })) << LogText();
    };
    struct Figures
    {
        int descriptors, threads, processes;
    };
    const auto measure = [&]
    {
        EXPECT_TRUE(gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(30))));
        // The test's own servers (their connections come and go with the engine's network process) are not the
        // program's.
        return Figures{OpenDescriptors({mService.Port(), mOther.Port()}),
                       Threads(HttpTestServer::kConnectionThreadName), int(WebProcesses("").size())};
    };
    for (int n = 0; n < 10; ++n)
        ASSERT_NO_FATAL_FAILURE(cycle(n));
    for (int n = 0; n < 3; ++n)
        ASSERT_NO_FATAL_FAILURE(crash());
    ASSERT_NO_FATAL_FAILURE(LobbyLive());
    const Figures warm = measure();
    for (int n = 0; n < cycles; ++n)
        ASSERT_NO_FATAL_FAILURE(cycle(n));
    for (int n = 0; n < crashes; ++n)
        ASSERT_NO_FATAL_FAILURE(crash());
    ASSERT_NO_FATAL_FAILURE(LobbyLive());
    // What is still on its way out (a thread ending, a process being reaped) is given its frames.
    Figures after = measure();
    FramesUntil(
        [&]
        {
            after = measure();
            return after.descriptors <= warm.descriptors && after.threads <= warm.threads &&
                   after.processes <= warm.processes;
        });
    std::printf("After warming up: %d descriptors, %d threads, %d processes; after %d offline/online cycles and %d "
                "web-process crashes: %d descriptors, %d threads, %d processes\n",
                warm.descriptors, warm.threads, warm.processes, cycles, crashes, after.descriptors, after.threads,
                after.processes);
    // Nothing is left behind: a leak of one cycle or crash shows as many times over. Fewer than once warm is no
    // leak: what was on its way at the first count (a connection closing, a descriptor of the web process's start)
    // may be gone by the second.
    EXPECT_LE(after.descriptors, warm.descriptors);
    EXPECT_LE(after.threads, warm.threads);
    EXPECT_LE(after.processes, warm.processes);
}

}  // namespace
