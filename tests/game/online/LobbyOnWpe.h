#pragma once
// The online lobby ("OnlineMenu") on the real HTML engine (WPE WebKit with the game's web-process extension),
// the game service and its pages on loopback: what the tests of the lobby on the engine share. One program,
// one web thread: WebKit stays with the first thread that used it, so a program's cases share one view host,
// as a run of the game has one.

#include "game/online/JsBridge.h"
#include "game/online/JsBridgeLimits.h"
#include "game/online/OnlineClient.h"
#include "game/online/OnlineLobbyState.h"
#include "game/online/OnlineStore.h"
#include "game/online/WebView.h"
#include "game/screens/CourseCatalog.h"
#include "game/screens/CourseCatalogTestHooks.h"

#include "engine/framework/Input.h"

#include "tests/game/online/OnlineTestSupport.h"
#include "tests/game/online/WebProcesses.h"
#include "tests/game/screens/MenuTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/Wait.h"

#include <filesystem>
#include <string>

using namespace std::chrono_literals;

const char kHealthy[] = R"({"checkResults":[{"name":"game","status":"ok"}]})";

// clang-format off

// What every page shares: report(name, text) posts to "/report/<name>" of the page's own site before anything
// else happens; probe() is the game's call into the page, which answers with its own call into the game;
// every key the page hears is reported.
const char kCommon[] = R"page(
function report(name, text) {
  var x = new XMLHttpRequest();
  x.open("POST", "/report/" + name, false);
  x.send(String(text));
}
window.probe = function () {
  var v = getVersions();
  report("probe", v === null ? "null" : v);
};
document.addEventListener("keydown", function (e) { report("keys", e.key); });
)page";

// clang-format on

inline std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
    return text;
}

// The page's time-out where a case does not judge it: the time a slow machine needs for a page that works, not
// the game's own (the first web process of a fresh machine on two busy cores took longer than that), wider in a
// sanitizer build, as every wait of the tests is (tests/support/Wait.h). A case that judges a page which stops
// answering gives it its own time-out once the page shows (the view reads the setting at every check). The
// waits for the lobby's screens and the pages' reports are longer still: a page that fails shows so first.
constexpr std::chrono::seconds kPageTime{60};
constexpr float kPageNet = float(WaitNet(kPageTime).count());
constexpr std::chrono::milliseconds kPageWait = 2 * kPageTime;

class OnlineLobbyWpePeerTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // The view finds the web-process extension in the folder the program runs in.
        std::error_code error;
        std::filesystem::create_directory_symlink(mRunDir + "/webextensions", mCwd.Path() + "/webextensions", error);
        mServiceUrl = gOnlineServiceUrl;
        mStagingUrl = gOnlineStagingUrl;
        gOnlineServiceUrl = mService.Url().c_str();
        gOnlineStagingUrl = (mService.Url() + "/staging").c_str();
        mService.Route("/storage/health.json", "application/json", kHealthy);
        TestReset_OnlineSession();
        WebView_SetPageTimeout(kPageNet);
    }
    void TearDown() override
    {
        Leave();
        gWebViewHost.Stop();
        gOnlineClient.Reset();
        JsBridge_Reset();
        gOnlineStore = COnlineStore();
        gOnlineGolfLink.mLoggedIn = false;
        gHealthChecksOn = false;
        gOnlineHealthy = false;
        gOnlineServiceUrl = mServiceUrl;
        gOnlineStagingUrl = mStagingUrl;
        WebView_SetPageTimeout(float(kWebPageDefaultTimeout));
        MenuFixture::TearDown();
    }

    std::string Page(const char* page) const
    {
        return Replace(Replace(page, "@COMMON@", kCommon), "@OTHER@", mOther.Url());
    }
    // A site of the service for one row: its reports answered; health comes from the service itself.
    void ServeReports(HttpTestServer& site)
    {
        for (const char* name : {"probe", "keys", "tried", "shown", "courses"})
            site.Route(std::string("/report/") + name, "text/plain", "ok");
    }

    CState_OnlineWEB* EnterLobby(const std::string& page)
    {
        RegionStore_Save(page.c_str(), mService.Url().c_str());
        gOnlineStore = COnlineStore();
        return Enter<CState_OnlineWEB>(
            "OnlineMenu", {MFrame("Offline", {MText("OfflineTitle"), MText("OfflineText"), MFrame("GoOffline")}),
                           MFrame("Quick"), MFrame("FrameWebSocket"), MFrame("Frame_Back")});
    }
    CState_OnlineWEB::Screen Screen() const { return static_cast<CState_OnlineWEB*>(mState)->GetScreen(); }
    // Frames of the lobby (each taking no time, so no health check falls due) until the screen is the one
    // wanted.
    bool ScreenComesTo(CState_OnlineWEB::Screen screen, std::chrono::milliseconds cap = kPageWait)
    {
        return WaitFor(
            [&]
            {
                mState->Update(0.0f);
                return Screen() == screen;
            },
            cap);
    }
    // Frames until the site has a report of that name; its newest text.
    bool Reported(HttpTestServer& site, const std::string& name, std::string& text,
                  std::chrono::milliseconds cap = kPageWait)
    {
        return WaitFor(
            [&]
            {
                mState->Update(0.0f);
                bool found = false;
                for (const auto& r : site.Requests())
                    if (HttpTestServer::PathOf(r) == "/report/" + name)
                    {
                        text = r.body;
                        found = true;
                    }
                return found;
            },
            cap);
    }
    int Count(HttpTestServer& site, const std::string& path)
    {
        int n = 0;
        for (const auto& r : site.Requests())
            n += HttpTestServer::PathOf(r) == path ? 1 : 0;
        return n;
    }
    // The page is live: the game's call into it runs, and its call into the game is answered.
    void ExpectLive(HttpTestServer& site)
    {
        const int before = Count(site, "/report/probe");
        gWebViewHost.QueueJsCall("probe()");
        std::string text;
        ASSERT_TRUE(WaitFor(
            [&]
            {
                mState->Update(0.0f);
                return Count(site, "/report/probe") > before && Reported(site, "probe", text, 0ms);
            },
            60000ms))
            << LogText();
        EXPECT_NE(text.find("34442.1.8"), std::string::npos) << text;
        EXPECT_EQ(Screen(), CState_OnlineWEB::SCREEN_PAGE);
        EXPECT_FALSE(mState->mGui->GetRoot()->IsVisible());
    }
    // The keys of a word, typed as the game hands them over after a frame's drawing.
    void Type(const char* word)
    {
        mState->RenderOverlay();
        for (const char* c = word; *c; ++c)
        {
            const int key = *c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c;
            EXPECT_FALSE(mState->OnInput({INPUT_KEY_DOWN, key, 0, 0}));
            EXPECT_FALSE(mState->OnInput({INPUT_CHAR, *c, 0, 0}));
            EXPECT_FALSE(mState->OnInput({INPUT_KEY_UP, key, 0, 0}));
        }
    }
    // The next health answer (the service's health is always good here).
    void NextHealthAnswer()
    {
        mClock.Advance(COnlineClient::kHealthInterval + 1.0);
        mState->Update(kFrame);  // asks
        ASSERT_TRUE(gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(30))));
        mState->Update(kFrame);
    }

    TestOnlineClock mClock;  // the health check's
    HttpTestServer mService;
    HttpTestServer mOther;  // another site: a port of its own
    Zek::CStr mServiceUrl;
    Zek::CStr mStagingUrl;
};
