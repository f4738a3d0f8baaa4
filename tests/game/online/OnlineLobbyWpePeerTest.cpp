// The online lobby ("OnlineMenu") on the real HTML engine (WPE WebKit with the game's web-process extension),
// the game service and its pages on loopback: what the player sees and can do whatever the page does. Each
// row of the table is a page behaviour; the lobby then shows either the page, live (the game's call into it
// runs and its own call into the game is answered), or the offline screen, whose "Play offline" leads to the
// main menu, and keys typed there reach no page; going offline there ends the failed page, whatever it was
// doing (no web process of it is left); and the player back in the lobby finds the page live once the service
// answers again. "Another site" is a loopback server on a port of its own, which the game does not
// trust for its pages.
//
// One program, one web thread: WebKit stays with the first thread that used it, so the rows share one view
// host for the program, as a run of the game has one.

#include "game/online/JsBridgeTestHooks.h"
#include "tests/game/online/LobbyOnWpe.h"
#include "tests/support/Built.h"

#include <csignal>
#include <cstring>
#include <memory>

namespace
{

// clang-format off

// The lobby page that works.
const char kGood[] = R"page(<!DOCTYPE html><html><head><title>Lobby</title></head>
<body style="background: rgb(255, 0, 255)"><p>lobby</p><script>@COMMON@</script></body></html>)page";

// A page of the service whose document is there at once while a picture of its never comes.
const char kPictureNeverComes[] = R"page(<!DOCTYPE html><html><head><title>Lobby</title></head>
<body><img src="/never.png"><script>@COMMON@</script></body></html>)page";

// A page that sends its main frame to the other site, by a script, by a meta refresh or by a form of an
// inner frame that targets the top; each page tells when it has tried.
const char kScriptAway[] = R"page(<!DOCTYPE html><html><head><title>Lobby</title></head><body><script>@COMMON@
document.addEventListener("DOMContentLoaded", function () {
  location.href = "@OTHER@/away";
  report("tried", "script");
});
</script></body></html>)page";
const char kMetaAway[] = R"page(<!DOCTYPE html><html><head><title>Lobby</title>
<meta http-equiv="refresh" content="0; url=@OTHER@/away"></head><body><script>@COMMON@
report("tried", "meta");
</script></body></html>)page";
const char kFormAway[] = R"page(<!DOCTYPE html><html><head><title>Lobby</title></head><body>
<iframe src="/form"></iframe><script>@COMMON@</script></body></html>)page";
const char kForm[] = R"page(<!DOCTYPE html><html><body>
<form id="f" action="@OTHER@/away" method="post" target="_top"><input name="a" value="b"></form>
<script>document.getElementById("f").submit(); parent.report("tried", "form");</script></body></html>)page";

// A page that ends its script never, once it shows.
const char kNeverEnds[] = R"page(<!DOCTYPE html><html><head><title>Lobby</title></head><body><script>@COMMON@
document.addEventListener("DOMContentLoaded", function () {
  report("shown", "yes");
  setTimeout(function () { for (;;) {} }, 0);
});
</script></body></html>)page";

// A page that, once it shows, never yields again: it calls the game every 2 seconds, or without a pause.
const char kCallsEvery2s[] = R"page(<!DOCTYPE html><html><head><title>Lobby</title></head><body><script>@COMMON@
document.addEventListener("DOMContentLoaded", function () {
  report("shown", "yes");
  setTimeout(function () { for (;;) { var t = Date.now(); while (Date.now() - t < 2000) {} getVersions(); } }, 0);
});
</script></body></html>)page";
const char kCallsWithoutPause[] = R"page(<!DOCTYPE html><html><head><title>Lobby</title></head><body><script>@COMMON@
document.addEventListener("DOMContentLoaded", function () {
  report("shown", "yes");
  setTimeout(function () { for (;;) { getVersions(); } }, 0);
});
</script></body></html>)page";

// A page that closes its window once it shows.
const char kCloses[] = R"page(<!DOCTYPE html><html><head><title>Lobby</title></head><body><script>@COMMON@
document.addEventListener("DOMContentLoaded", function () {
  report("shown", "yes");
  window.close();
});
</script></body></html>)page";

// A page that reloads itself, again and again, while a script of its never comes, so that it is never parsed.
const char kReloadsUnparsed[] = R"page(<!DOCTYPE html><html><head><title>Lobby</title><script>@COMMON@
report("tried", "reload");
setTimeout(function () { location.reload(); }, 200);
</script><script src="/never.js"></script></head><body><p>lobby</p></body></html>)page";

// A page that tells when it shows.
const char kShows[] = R"page(<!DOCTYPE html><html><head><title>Lobby</title></head><body><script>@COMMON@
document.addEventListener("DOMContentLoaded", function () { report("shown", "yes"); });
</script></body></html>)page";

// A page whose style sheet never comes: its document is parsed and its scripts run, but nothing of it is drawn.
const char kStyleNeverComes[] = R"page(<!DOCTYPE html><html><head><title>Lobby</title><script>@COMMON@
document.addEventListener("DOMContentLoaded", function () { report("shown", "yes"); });
</script><link rel="stylesheet" href="/never.css"></head><body><p>lobby</p></body></html>)page";

// A page whose inner frame of its own site sends the top to the other site.
const char kTopFromFrame[] = R"page(<!DOCTYPE html><html><head><title>Lobby</title></head><body>
<iframe src="/frame"></iframe><script>@COMMON@</script></body></html>)page";
const char kFrameTop[] = R"page(<!DOCTYPE html><html><body><script>
parent.report("tried", "frame");
top.location.href = "@OTHER@/away";
</script></body></html>)page";

// A page that opens the other site in a window of its own and in its top.
const char kOpens[] = R"page(<!DOCTYPE html><html><head><title>Lobby</title></head><body><script>@COMMON@
document.addEventListener("DOMContentLoaded", function () {
  window.open("@OTHER@/away");
  window.open("@OTHER@/away", "_top");
  report("tried", "open");
});
</script></body></html>)page";

// A page that asks the game for its courses when the game calls ask() (the call waits for the course folders'
// scan).
const char kAsksCourses[] = R"page(<!DOCTYPE html><html><head><title>Lobby</title></head><body><script>@COMMON@
window.ask = function () {
  setTimeout(function () { report("courses", getAvailableCourses()); }, 0);
};
</script></body></html>)page";

// A page that sends its main frame to the other site by a script, then through a page of its own site that
// redirects there.
const char kScriptThenRedirect[] = R"page(<!DOCTYPE html><html><head><title>Lobby</title></head><body><script>@COMMON@
document.addEventListener("DOMContentLoaded", function () {
  location.href = "@OTHER@/away";
  report("tried", "script");
  setTimeout(function () { location.href = "/redirect"; }, 500);
});
</script></body></html>)page";

// A page that puts a script's result in its own place (a "javascript:" address): what shows then is no page of
// the service.
const char kWritesOverItself[] = R"page(<!DOCTYPE html><html><head><title>Lobby</title></head><body><script>@COMMON@
document.addEventListener("DOMContentLoaded", function () {
  report("shown", "yes");
  setTimeout(function () { location.href = "javascript:'<p>written over</p>'"; }, 0);
});
</script></body></html>)page";

// The service's page about an error: it would hear every key.
const char kErrorPage[] = R"page(<!DOCTYPE html><html><head><title>Error</title></head>
<body><input autofocus><script>@COMMON@</script></body></html>)page";

// clang-format on

int Occurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size()))
        ++n;
    return n;
}

TEST_F(OnlineLobbyWpePeerTest, ThePlayerSeesALivePageOrTheOfflineScreenWhateverThePageDoes)
{
    ASSERT_TRUE(Built(mRunDir + "/webextensions/libzelwebextension.so")) << "the web process's extension";
    mOther.Route("/away", "text/html", "<!DOCTYPE html><title>away</title><p>away</p>");

    enum Behaviour
    {
        REFUSED,     // nothing listens at the page's address
        STATUS_404,  // the service answers with its page about the error
        STATUS_500,
        NEVER_ANSWERS,         // the request for the page is never answered
        PICTURE_NEVER_COMES,   // the document is there, a picture of it never comes
        SCRIPT_NEVER_ENDS,     // once shown, a script of the page never ends
        PROCESS_KILLED,        // once shown, its web process is killed
        SCRIPT_TO_OTHER_SITE,  // its script sends the main frame to another site
        REDIRECT_TO_OTHER,     // the page's address answers with a redirect to another site
        META_TO_OTHER_SITE,    // a meta refresh to another site
        FORM_TO_OTHER_SITE,    // a form in an inner frame, aimed at the top, to another site
        CLOSES_ITS_WINDOW,     // once shown, window.close()
        ANSWERS_LATE,          // the page is answered after the time-out
        RELOADS_UNPARSED,      // the page reloads itself, again and again, before it is ever parsed
        NEVER_DRAWN,           // its style sheet never comes: the page runs, but is never drawn
        TOP_FROM_FRAME,        // an inner frame of its own site sends the top to another site
        WINDOW_OPEN,           // window.open of another site, in a window of its own and in the top
        DOWNLOAD,              // the page's address answers with a download
        CALL_WAITS_FOR_SCAN,   // once shown, its call waits for the course folders' scan beyond the time-out
        KILLED_WHILE_CALLING,  // once shown, its web process is killed while its call waits for the game
        SCRIPT_THEN_REDIRECT,  // a script, then a redirect from a page of its own site, to another site
        WRITES_OVER_ITSELF,    // once shown, a "javascript:" address puts a script's result in its place
        CALLS_EVERY_2S,        // once shown, never yields, and calls the game every 2 seconds
        CALLS_WITHOUT_PAUSE,   // once shown, never yields, and calls the game again as each call returns
    };
    struct Case
    {
        const char* name;
        Behaviour behaviour;
        bool live;                // the page stays, live; otherwise the offline screen
        const char* reason = "";  // the offline screen's reason in the log
        float timeout = 0.0f;     // the page time-out for the row (0: the time a page that works needs, kPageNet)
        bool onceShown = false;   // the row's time-out holds once the page shows, which judges its answers: its
                                  // load has the time a page that works needs
    };
    // A row whose page fails for its load's time-out fails so however slow the machine; a row that judges what a
    // page does once it shows gives the page's load the time a page that works needs.
    const Case cases[] = {
        {"a page that works", PICTURE_NEVER_COMES, true},
        {"refused", REFUSED, false, "Could not connect"},
        {"404", STATUS_404, false, "the page's server answered 404"},
        {"500", STATUS_500, false, "the page's server answered 500"},
        {"never answers", NEVER_ANSWERS, false, "it did not finish loading within 8 seconds", 8.0f},
        {"script never ends", SCRIPT_NEVER_ENDS, false, "it did not answer for", 8.0f, true},
        {"web process killed", PROCESS_KILLED, false, "its web process crashed or was killed"},
        {"script to another site", SCRIPT_TO_OTHER_SITE, true},
        {"302 to another site", REDIRECT_TO_OTHER, false, "it was sent to @OTHER@, which is not the game's site"},
        {"meta refresh to another site", META_TO_OTHER_SITE, true},
        {"form to the top, another site", FORM_TO_OTHER_SITE, true},
        {"window.close()", CLOSES_ITS_WINDOW, false, "the page closed its window"},
        {"answered after the time-out", ANSWERS_LATE, false, "it did not finish loading within 4 seconds", 4.0f},
        {"reloads itself, never parsed", RELOADS_UNPARSED, false, "it did not finish loading within 4 seconds", 4.0f},
        {"a style sheet never comes", NEVER_DRAWN, false, "it did not finish loading within 4 seconds", 4.0f},
        {"an inner frame sends the top away", TOP_FROM_FRAME, true},
        {"window.open to another site", WINDOW_OPEN, true},
        {"a download", DOWNLOAD, false, "its answer is a download, not a page"},
        {"a call waits for the scan", CALL_WAITS_FOR_SCAN, true, "", 4.0f, true},
        {"killed while its call waits", KILLED_WHILE_CALLING, false, "its web process crashed or was killed"},
        {"a script, then a redirect, to another site", SCRIPT_THEN_REDIRECT, true},
        {"a javascript: address writes over it", WRITES_OVER_ITSELF, false,
         "a script put a document of its own in its place"},
        {"never yields, calls the game every 2 s", CALLS_EVERY_2S, false, "it did not answer for", 8.0f, true},
        // Judged once the time-out and the bridge's wait (shortened here) have passed.
        {"never yields, calls the game without a pause", CALLS_WITHOUT_PAUSE, false, "it did not answer for", 4.0f,
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mOther.Clear();
        mOther.Route("/away", "text/html", "<!DOCTYPE html><title>away</title><p>away</p>");
        // The row's own site of the service (its lobby page at "/lobby").
        std::string deadUrl = HttpTestServer::DeadUrl();
        const int deadPort = std::atoi(deadUrl.substr(deadUrl.rfind(':') + 1).c_str());
        std::unique_ptr<HttpTestServer> site(c.behaviour == REFUSED ? nullptr : new HttpTestServer());
        const std::string siteUrl = site ? site->Url() : deadUrl;
        if (site)
            ServeReports(*site);
        switch (c.behaviour)
        {
        case REFUSED:
            break;
        case STATUS_404:
            site->AnswerPage(Page(kErrorPage), 404);
            break;
        case STATUS_500:
            site->AnswerPage(Page(kErrorPage), 500);
            break;
        case NEVER_ANSWERS:
            site->Hang();
            break;
        case PICTURE_NEVER_COMES:
            site->Route("/lobby", "text/html", Page(kPictureNeverComes));
            site->Hang();  // "/never.png"
            break;
        case SCRIPT_NEVER_ENDS:
            site->AnswerPage(Page(kNeverEnds));
            break;
        case PROCESS_KILLED:
            site->AnswerPage(Page(kGood));
            break;
        case SCRIPT_TO_OTHER_SITE:
            site->Route("/lobby", "text/html", Page(kScriptAway));
            break;
        case REDIRECT_TO_OTHER:
            site->AnswerPage("", 302, "Location: " + mOther.Url() + "/away\r\n");
            break;
        case META_TO_OTHER_SITE:
            site->Route("/lobby", "text/html", Page(kMetaAway));
            break;
        case FORM_TO_OTHER_SITE:
            site->Route("/lobby", "text/html", Page(kFormAway));
            site->Route("/form", "text/html", Page(kForm));
            break;
        case CLOSES_ITS_WINDOW:
            site->AnswerPage(Page(kCloses));
            break;
        case ANSWERS_LATE:
            site->Hold(Page(kShows), 200, "text/html");  // answered once the page has failed
            break;
        case RELOADS_UNPARSED:
            // Each load of the page, and its script that never comes.
            for (int i = 0; i < 200; ++i)
            {
                site->AnswerPage(Page(kReloadsUnparsed));
                site->Hang();
            }
            break;
        case NEVER_DRAWN:
            site->AnswerPage(Page(kStyleNeverComes));
            site->Hang();  // "/never.css"
            break;
        case TOP_FROM_FRAME:
            site->Route("/lobby", "text/html", Page(kTopFromFrame));
            site->Route("/frame", "text/html", Page(kFrameTop));
            break;
        case WINDOW_OPEN:
            site->Route("/lobby", "text/html", Page(kOpens));
            break;
        case DOWNLOAD:
            site->AnswerPage(Page(kGood), 200, "Content-Disposition: attachment; filename=\"lobby.qpk\"\r\n");
            break;
        case SCRIPT_THEN_REDIRECT:
            site->Route("/lobby", "text/html", Page(kScriptThenRedirect));
            site->AnswerPage("", 302, "Location: " + mOther.Url() + "/away2\r\n");  // "/redirect"
            break;
        case WRITES_OVER_ITSELF:
            site->AnswerPage(Page(kWritesOverItself));  // once: the page that comes back is another
            break;
        case CALLS_EVERY_2S:
            site->AnswerPage(Page(kCallsEvery2s));  // once: the page that comes back is another
            break;
        case CALLS_WITHOUT_PAUSE:
            site->AnswerPage(Page(kCallsWithoutPause));
            JsBridge_SetWaitMs(4000);
            break;
        case CALL_WAITS_FOR_SCAN:
        case KILLED_WHILE_CALLING:
            // The scan is held; the call waits for it until the bridge's wait runs out (beyond the row's
            // time-out), then answers from the list before it.
            site->AnswerPage(Page(kAsksCourses));
            CourseCatalog_HoldScans(true);
            JsBridge_SetWaitMs(c.behaviour == CALL_WAITS_FOR_SCAN ? 8000 : 0);
            break;
        }
        WebView_SetPageTimeout(c.timeout > 0.0f && !c.onceShown ? c.timeout : kPageNet);
        if (c.behaviour == CLOSES_ITS_WINDOW)
        {
            // The engine lets a page close its window only while the view has no history: the row's page is
            // the first of a view made anew (its web process is killed first).
            for (const pid_t pid : WebProcesses())
                kill(pid, SIGKILL);
            ASSERT_TRUE(WaitFor([&] { return gWebViewHost.GetPageState() == WEBPAGE_FAILED; }, 60000ms));
        }
        const size_t logFrom = LogText().size();
        EnterLobby(siteUrl + "/lobby");
        HttpTestServer& reports = site ? *site : mService;

        if (c.behaviour == SCRIPT_NEVER_ENDS || c.behaviour == CLOSES_ITS_WINDOW || c.behaviour == NEVER_DRAWN ||
            c.behaviour == WRITES_OVER_ITSELF || c.behaviour == CALLS_EVERY_2S || c.behaviour == CALLS_WITHOUT_PAUSE)
        {
            // The page showed first (it may go before a frame of the lobby has seen it).
            std::string shown;
            ASSERT_TRUE(Reported(reports, "shown", shown)) << LogText();
        }
        if (c.onceShown)
        {
            if (c.behaviour == CALL_WAITS_FOR_SCAN)
            {
                ASSERT_TRUE(ScreenComesTo(CState_OnlineWEB::SCREEN_PAGE)) << LogText();
            }
            WebView_SetPageTimeout(c.timeout);
        }
        if (c.behaviour == CALL_WAITS_FOR_SCAN)
        {
            // The page asks for the courses under the row's time-out: it waits for its answer all along, and is
            // not taken for a page that hangs.
            gWebViewHost.QueueJsCall("ask()");
            std::string courses;
            ASSERT_TRUE(Reported(reports, "courses", courses)) << LogText();
            EXPECT_TRUE(LogHas("waited 8000 ms for the course folders to be read")) << LogText();
            CourseCatalog_HoldScans(false);
            JsBridge_SetWaitMs(0);
        }
        if (c.behaviour == PROCESS_KILLED || c.behaviour == KILLED_WHILE_CALLING)
        {
            ASSERT_TRUE(ScreenComesTo(CState_OnlineWEB::SCREEN_PAGE)) << LogText();
            if (c.behaviour == KILLED_WHILE_CALLING)
            {
                gWebViewHost.QueueJsCall("ask()");
                ASSERT_TRUE(WaitFor(
                    [&]
                    {
                        mState->Update(0.0f);
                        return JsBridge_HeldCalls() == 1;
                    },
                    60000ms));
            }
            const std::vector<pid_t> web = WebProcesses();
            ASSERT_FALSE(web.empty());
            for (const pid_t pid : web)
                kill(pid, SIGKILL);
        }
        if (c.live)
        {
            ASSERT_TRUE(ScreenComesTo(CState_OnlineWEB::SCREEN_PAGE)) << LogText();
            if (c.behaviour != PICTURE_NEVER_COMES && c.behaviour != CALL_WAITS_FOR_SCAN)
            {
                // The main frame was refused the other site, with the line naming it, and asked it nothing.
                std::string tried;
                ASSERT_TRUE(Reported(reports, "tried", tried)) << LogText();
                ASSERT_TRUE(WaitFor(
                    [&]
                    {
                        mState->Update(0.0f);
                        return LogHas("The web page's main frame was to go to " + mOther.Url() +
                                      ", which is not the game's site: refused");
                    },
                    60000ms))
                    << LogText();
                EXPECT_EQ(Count(mOther, "/away"), 0) << c.name;
                if (c.behaviour == SCRIPT_THEN_REDIRECT)
                {
                    ASSERT_TRUE(WaitFor(
                        [&]
                        {
                            mState->Update(0.0f);
                            return Count(reports, "/redirect") > 0;
                        },
                        60000ms));
                }
            }
            ASSERT_NO_FATAL_FAILURE(ExpectLive(reports));
            // Health answers leave a page that shows as it is.
            const int loads = Count(reports, "/lobby");
            ASSERT_NO_FATAL_FAILURE(NextHealthAnswer());
            ASSERT_NO_FATAL_FAILURE(NextHealthAnswer());
            EXPECT_EQ(Count(reports, "/lobby"), loads);
            ASSERT_NO_FATAL_FAILURE(ExpectLive(reports));
            // Its keys reach it.
            Type("go");
            std::string keys;
            ASSERT_TRUE(Reported(reports, "keys", keys)) << LogText();
            // The other site is named once, whichever ways the page tried it.
            const std::string refusal =
                "The web page's main frame was to go to " + mOther.Url() + ", which is not the game's site: refused";
            const std::string rowLog = LogText().substr(logFrom);
            EXPECT_EQ(Occurrences(rowLog, refusal),
                      c.behaviour == PICTURE_NEVER_COMES || c.behaviour == CALL_WAITS_FOR_SCAN ? 0 : 1)
                << rowLog;
            EXPECT_EQ(Count(mOther, "/away2"), 0);
            Leave();
            continue;
        }

        ASSERT_TRUE(ScreenComesTo(CState_OnlineWEB::SCREEN_OFFLINE, 90000ms)) << LogText();
        JsBridge_SetWaitMs(0);
        EXPECT_TRUE(mState->mGui->GetRoot()->IsVisible());
        EXPECT_TRUE(LogHas("Online lobby: the page did not load (" + Replace(c.reason, "@OTHER@", mOther.Url())))
            << LogText();
        EXPECT_EQ(Count(mOther, "/away"), 0);
        if (c.behaviour == ANSWERS_LATE)
        {
            // The page that came too late runs behind the offline screen, which stays until a health answer
            // loads the page again.
            site->Release();
            std::string text;
            ASSERT_TRUE(Reported(reports, "shown", text)) << LogText();
            gWebViewHost.QueueJsCall("probe()");
            ASSERT_TRUE(Reported(reports, "probe", text)) << LogText();
            mState->Update(0.0f);
            EXPECT_EQ(Screen(), CState_OnlineWEB::SCREEN_OFFLINE);
        }
        // Keys typed on the offline screen reach no page; its button leads to the main menu, and keys typed
        // after it reach none either.
        Type("secret");
        Click("GoOffline");
        Type("after");
        // Going offline ends the page, whatever it was doing as it failed: none of its web processes is left.
        OnlinePart_Update(gStateManager);
        EXPECT_FALSE(gWebViewHost.IsOpen());
        EXPECT_TRUE(WaitFor([] { return WebProcesses().empty(); }, 60000ms)) << LogText();
        EXPECT_EQ(TakeSwitch(), "MainMenu");
        Leave();

        // The service answers again, and the player comes back to the lobby: its page shows, live.
        WebView_SetPageTimeout(kPageNet);
        std::unique_ptr<HttpTestServer> back;
        if (!site)
        {
            back.reset(new HttpTestServer(true, deadPort));
            ASSERT_GT(back->Port(), 0);
            ServeReports(*back);
        }
        HttpTestServer& now = site ? *site : *back;
        now.Route("/lobby", "text/html", Page(kGood));
        EnterLobby(siteUrl + "/lobby");
        ASSERT_NO_FATAL_FAILURE(NextHealthAnswer());
        ASSERT_TRUE(ScreenComesTo(CState_OnlineWEB::SCREEN_PAGE)) << LogText();
        ASSERT_NO_FATAL_FAILURE(ExpectLive(now));
        // Nothing typed on the offline screen had reached a page.
        EXPECT_EQ(Count(now, "/report/keys"), 0);
        CourseCatalog_HoldScans(false);
        Leave();
    }
}

}  // namespace
