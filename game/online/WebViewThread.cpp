// The web view host's web thread: it owns every call of the HTML engine. It makes the engine's view (again when
// a page is gone), takes the host's addresses, scripts and closes, hears what the live view reports and judges
// the page's health at every pass. Apart from the main thread's side (WebView.cpp) because it runs on its own.

#include "game/online/WebViewImpl.h"

#include "engine/core/ExitStops.h"
#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "game/online/JsBridge.h"
#include "game/online/OnlineClient.h"
#include "game/online/PageHealth.h"
#include "game/online/UrlTrust.h"
#include "game/screens/LogMask.h"

#include <chrono>
#include <cstring>

namespace
{
// The page shown when the view starts with no address: an empty page, which reaches no network.
constexpr const char* kFallbackStartPage = "about:blank";
// The web thread's pause per loop.
constexpr int kWebThreadPauseMs = 6;

// The folder the program runs in (its run folder), ending in '/'.
Zek::CStrL RunFolder()
{
    Zek::CStrL folder = GetCurrentFolder();
    if (!folder.IsEmpty() && !folder.EndsWith("/"))
        folder.Append("/");
    return folder;
}
}  // namespace

void CWebViewHost::Impl::PageGone(const char* why)
{
    viewGone = true;
    if (goneWhy.IsEmpty())
        goneWhy = why;
    std::lock_guard<std::mutex> guard(gWebHandOffLock);
    frameReady = false;
    changedFirst = changedLast = -1;
    MoveLocked(WEBPAGE_UNFIT, goneWhy.GetBuffer());
}

void CWebViewHost::Impl::OnLoadStarted(const char*)
{
    if (viewGone)
        return;
    failedLoadEnding = false;
    Move(WEBPAGE_LOAD_STARTS);
}

void CWebViewHost::Impl::OnLoadCommitted(const char* url)
{
    if (viewGone)
        return;
    // Every document the main frame shows is judged, however it came (the web process may have been
    // unable to ask, or a document came without a request): one of another site is dropped at once.
    Zek::CStrL origin;
    if (!MayShow(url, origin))
    {
        origin = UrlTrust_Origin(url);
        Zek::CStrL why;
        why.Format("its main frame went to %s, which is not the game's site",
                   origin.IsEmpty() ? "an address with no web origin" : origin.GetBuffer());
        PageGone(why.GetBuffer());
        return;
    }
    Move(WEBPAGE_COMMITS);
}

void CWebViewHost::Impl::OnErrorStatus(const char*, int status)
{
    if (viewGone)
        return;
    // The server's page about its error is no page of the game's: nothing of it is shown.
    Zek::CStrL why;
    why.Format("the page's server answered %d", status);
    Move(WEBPAGE_UNFIT, why.GetBuffer());
}

void CWebViewHost::Impl::OnDocumentReady(const char*)
{
    if (viewGone)
        return;
    pageLoaded = true;
    Move(WEBPAGE_SHOWS);
}

void CWebViewHost::Impl::OnDocumentReplaced(const char*)
{
    if (viewGone)
        return;
    // What a script wrote in the page's place is no page of the service, though it stands at its address:
    // it may have neither the page's way offline nor its calls into the game.
    PageGone("a script put a document of its own in its place");
}

void CWebViewHost::Impl::OnLoadFinished(const char*)
{
    if (viewGone)
        return;
    pageLoaded = true;
    // The end of a load that failed or was broken off: no document of it has loaded.
    if (failedLoadEnding)
    {
        failedLoadEnding = false;
        return;
    }
    Move(WEBPAGE_SHOWS);
}

void CWebViewHost::Impl::OnLoadFailed(const char* url, const char* error, bool interrupted)
{
    const bool refused = url && std::strcmp(url, kJsBridgeRefusedAddress) == 0;
    // A refusal is in the game's log already (once for each site).
    if (!refused)
        gOnlineClient.WebLog().Printf("Load %s: %s (%s) \n", interrupted ? "broken off" : "failed", url ? url : "",
                                      error ? error : "");
    if (viewGone)
        return;
    failedLoadEnding = true;
    // Broken off by a newer load, which decides.
    if (interrupted)
        return;
    std::lock_guard<std::mutex> guard(gWebHandOffLock);
    Zek::CStrL why;
    if (refused)
        why.Format("it was sent to %s, which is not the game's site",
                   lastRefused.IsEmpty() ? "a site" : lastRefused.GetBuffer());
    else
        why = error && error[0] ? error : "the page did not load";
    MoveLocked(WEBPAGE_LOAD_FAILS, why.GetBuffer());
}

void CWebViewHost::Impl::OnViewGone(const char* why)
{
    PageGone(why && why[0] ? why : "the page's web process ended");
}

void CWebViewHost::Impl::OnConsoleMessage(int source, const char* text)
{
    WebView_LogConsoleMessage(source, text);
}

void CWebViewHost::Impl::OnKitLog(const char* text)
{
    // Bounded as every log is, and kept across starts while it is small: the first message of a run
    // starts a file that holds half a log's limit or more over; within the run the log stops at the
    // limit.
    if (!kitLogOpened)
    {
        kitLogOpened = true;
        kitLog.SetFilter(LogMask_Secrets);
        kitLog.AppendPrivate(Zek::WritePath("ultralight_log.txt").GetBuffer());
    }
    kitLog.Write(text);
}

void CWebViewHost::Impl::OnScriptResult(const char* text)
{
    gOnlineClient.OnlineLog().Printf("JS Result: %s \n", text ? text : "");
}

bool CWebViewHost::Impl::ViewReports::Heeded(const char* what, const char* url) const
{
    if (view == host.liveView)
        return true;
    gOnlineClient.WebLog().Printf("Dropped: %s%s%s, of a view made again since \n", what, url ? " " : "",
                                  url ? url : "");
    return false;
}

// Makes the engine's view (again); false, with the page failed, when the engine cannot start.
bool CWebViewHost::Impl::MakeKit()
{
    // A new engine: the views of the one before (released, or never made) report nothing more.
    views.clear();
    kitMade = kit && kit->Create(config, NextView());
    if (kitMade)
        return true;
    gLog.Warning("The web view could not start its HTML engine; no web page is shown");
    Move(WEBPAGE_UNFIT, "the HTML engine could not start");
    return false;
}

// The page is gone (its web process ended, it went to another site, it stopped answering, it closed its
// window, a script wrote over it): nothing of it may stay on the screen or take input. The view is made anew,
// empty, and the page counts as failed until the host loads it again (the same address as well).
void CWebViewHost::Impl::MakeViewAgain()
{
    const Zek::CStrL why = goneWhy;
    goneWhy.Clear();
    gLog.Warning("The web page is gone (%s); its view is made again", why.GetBuffer());
    // The engine stays; only the view goes (with the web process it had, whatever it runs).
    ClearView();
    // The address it had loads again when asked.
    std::lock_guard<std::mutex> guard(gWebHandOffLock);
    currentAddress.Clear();
    hostAddress.Clear();
    hostOrigin.Clear();
}

// A new, empty view in place of the one there was, with its web process and whatever that still ran.
void CWebViewHost::Impl::ClearView()
{
    // What the view that goes still reports, now or in a later update, is its own (ViewReports).
    const bool remade = kit->RemakeView(NextView());
    viewGone = false;
    pageLoaded = false;
    copiedOnce = false;
    failedLoadEnding = false;
    pressed = WEB_BUTTON_NONE;
    inspectorShown = false;
    {
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        frameReady = false;
        changedFirst = changedLast = -1;
    }
    if (!remade)
    {
        kit->Destroy();
        MakeKit();
    }
}

void CWebViewHost::Impl::EndThread()
{
    running.store(false);
    JsBridge_Shutdown("the game is ending");
    if (thread.joinable())
        thread.join();
    Zek::ExitStop_Forget(this);
}

// The page's health (PageHealth.h), judged at every pass of the web thread.
void CWebViewHost::Impl::CheckAnswers()
{
    const Clock::time_point now = Clock::now();
    PageHealthPass pass;
    pass.ownSeconds = ownSilence;
    pass.sincePass = std::chrono::duration<float>(now - lastCheck).count();
    lastCheck = now;
    pass.unanswered = kit->UnansweredSeconds();
    pass.callsUnderWay = JsBridge_CallsUnderWay();
    pass.timeout = WebViewInternal::gPageTimeout.load();
    pass.wait = float(JsBridge_WaitMs()) / 1000.0f;
    const PageHealthVerdict verdict = PageHealth_Judge(pass);
    ownSilence = verdict.ownSeconds;
    if (verdict.hung && !viewGone)
    {
        Zek::CStrL why;
        why.Format("it did not answer for %g seconds", double(pass.unanswered));
        PageGone(why.GetBuffer());
    }
}

void CWebViewHost::Impl::WebThread()
{
    if (!kit)
        kit = WebKit_CreateWpe();
    config.width = viewWidth;
    config.height = viewHeight;
    config.cacheFolder = Zek::WritePath("cache");
    config.extensionFolder = RunFolder();
    config.extensionFolder.Append("webextensions");
    config.bridgeSocket = socketPath;

    // The view's first load: the address given, else the start page.
    const bool made = MakeKit();
    Zek::CStrL address;
    Zek::CStrL first;
    {
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        address = pendingAddress;
        first = address.IsEmpty() ? Zek::CStrL(kFallbackStartPage) : address;
        pendingAddress.Clear();
        firstLoad = false;
        TakeLoadLocked(first);
        currentAddress = address;
        if (!made)
            MoveLocked(WEBPAGE_UNFIT, "the HTML engine could not start");
    }
    if (!made)
        return;
    kit->Load(first.GetBuffer());
    gOnlineClient.OnlineLog().Printf("Open URL: %s \n", address.GetBuffer());

    InputEvent events[kInputRing];
    while (running.load())
    {
        // Input, in the order it came.
        int count = 0;
        {
            std::lock_guard<std::mutex> guard(gWebHandOffLock);
            while (readIndex != writeIndex)
            {
                events[count++] = ring[readIndex];
                readIndex = (readIndex + 1) % kInputRing;
            }
        }
        for (int i = 0; i < count; ++i)
            Deliver(events[i]);

        // The host's requests: a close, a new address.
        address.Clear();
        bool close = false;
        bool fresh = false;
        {
            std::lock_guard<std::mutex> guard(gWebHandOffLock);
            if (closeAsked)
            {
                closeAsked = false;
                close = true;
                MoveLocked(WEBPAGE_HOST_CLOSES);
                hostAddress.Clear();
                hostOrigin.Clear();
                pendingScript.Clear();
            }
            // Taken as it is cleared: the host never reads the page between its request and its load.
            if (LoadAskedLocked())
            {
                address = pendingAddress;
                fresh = freshView;
                freshView = false;
                TakeLoadLocked(address);
            }
            pendingAddress.Clear();
        }
        if ((close || fresh) && kitMade)
            ClearView();
        if (!address.IsEmpty() && (kitMade || MakeKit()))
            kit->Load(address.GetBuffer());

        if (update.load() && kitMade)
        {
            kit->Update();
            CheckAnswers();
            if (viewGone)
                MakeViewAgain();
        }
        Move(WEBPAGE_TIME_PASSES);

        // The waiting script, once the page can run it.
        if (pageLoaded)
        {
            Zek::CStrL script;
            {
                std::lock_guard<std::mutex> guard(gWebHandOffLock);
                script = pendingScript;
                pendingScript.Clear();
                pendingIsNews = false;
            }
            if (!script.IsEmpty())
                kit->Evaluate(script.GetBuffer());
        }

        const bool wantInspector = inspector.load();
        if (wantInspector != inspectorShown && kitMade)
        {
            kit->SetInspector(wantInspector);
            inspectorShown = wantInspector;
        }
        if (kitMade)
            TakeFrame();
        SleepMs(kWebThreadPauseMs);
    }
    if (kitMade)
        kit->Destroy();
    kitMade = false;
}
