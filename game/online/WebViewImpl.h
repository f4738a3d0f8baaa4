#pragma once
// What the web view host's source files share: the host's state (CWebViewHost::Impl), which the main thread and
// the web thread hand over under gWebHandOffLock. WebView.cpp holds the view's life and its navigation policy,
// WebViewThread.cpp the web thread (the engine's calls and what its views report), WebViewInput.cpp the player's
// mouse and keys on their way to the page, WebViewFrames.cpp the page's frames on their way to the screen. Only
// these files include it.

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "game/online/DownloadWorker.h"
#include "game/online/UrlTrust.h"
#include "game/online/WebView.h"

class Texture;

namespace WebViewInternal
{
// The page time-out in seconds: set by the main thread, read by the web thread too.
extern std::atomic<float> gPageTimeout;
}  // namespace WebViewInternal

struct CWebViewHost::Impl
{
    using Clock = CWebPage::Clock;

    // Main thread (the web thread reads them only between the thread's start and its join).
    IWebKit* kit = nullptr;
    bool started = false;
    bool stoppedOnce = false;
    bool closed = false;  // Close emptied the view; Start or Reopen opens it again
    int viewWidth = 0;
    int viewHeight = 0;
    Texture* texture = nullptr;
    Zek::CStrL socketPath;
    CDownloadNews downloadNews;  // what the page has been told of the course downloads
    std::thread thread;
    // The frame in which Draw last put the page on the screen (when drawn, and nothing was drawn over it since):
    // the player's input of a frame is handled before the frame draws, so what he answers is the frame before.
    bool drawn = false;
    uint32_t drawnFrame = 0;
    // The keys and buttons whose press the page heard and whose release it has not (main thread): a release
    // reaches the page even once it is hidden, so that nothing stays held down in it.
    std::vector<int> heldKeys;
    unsigned heldButtons = 0;

    // Whether the event releases a key or button the page heard pressed; the release is then no longer owed.
    bool TakeOwedRelease(const InputEvent& event);
    void NoteHeld(const InputEvent& event);

    // Set by the main thread, read by the web thread.
    std::atomic<bool> running{false};
    std::atomic<bool> update{true};
    std::atomic<bool> inspector{false};

    // Under gWebHandOffLock.
    Zek::CStrL pendingAddress;
    Zek::CStrL currentAddress;
    Zek::CStrL pendingScript;
    bool pendingIsNews = false;  // the pending script tells of the downloads: it is the page's that asked for them
    InputEvent ring[kInputRing] = {};
    int readIndex = 0;
    int writeIndex = 0;
    std::vector<uint8_t> pixels;  // written by the web thread alone, under the lock
    std::vector<uint8_t> upload;  // main thread: the changed rows as the texture takes them
    bool frameReady = false;
    int changedFirst = -1;  // rows copied since the last upload; -1 when none
    int changedLast = -1;

    // The page (WebPage.h): moved by the web thread alone. The host's requests wait here until the web thread
    // takes them (within a pass of its loop): the load of pendingAddress (when it is not the address shown, or
    // the first load of the view), with the time-out of the moment it was asked for, and a close. Until it is
    // taken, a load reads as on its way; its time-out counts from its start.
    CWebPage page;
    float loadTimeout = float(kWebPageDefaultTimeout);
    bool firstLoad = false;   // the view's first load, which loads the start page when no address is given
    bool closeAsked = false;  // the host emptied the view
    bool freshView = false;   // the next address the host asks for loads in a view made anew
    // The address the host itself last handed the engine, and its origin: the main frame may show them.
    Zek::CStrL hostAddress;
    Zek::CStrL hostOrigin;
    // The sites the main frame was refused since the host's last load, each named once in the log.
    std::vector<Zek::CStrL> refusedSites;
    bool refusalsUntold = false;  // more were refused than are named
    Zek::CStrL lastRefused;       // the site refused last, which the failed load that follows names

    // The host asks for a load of address (under the lock): it counts from now, with the time-out of now.
    void AskLoadLocked(const Zek::CStrL& address)
    {
        pendingAddress = address;
        loadTimeout = WebViewInternal::gPageTimeout.load();
    }
    bool LoadAskedLocked() const
    {
        return firstLoad || (!pendingAddress.IsEmpty() && pendingAddress.NotEqual(currentAddress));
    }
    // The page as the host sees it (under the lock): its requests count as taken, though the web thread has
    // not come to them yet.
    WebPageState ReadLocked(Zek::CStrL* reason) const
    {
        const Clock::time_point now = Clock::now();
        CWebPage ahead = page;
        if (closeAsked)
            ahead.Move(WEBPAGE_HOST_CLOSES, now, 0.0f);
        if (LoadAskedLocked())
            ahead.Move(WEBPAGE_HOST_LOADS, now, loadTimeout);
        return ahead.Read(now, reason);
    }
    // The web thread's moves, at the time they are made.
    void MoveLocked(WebPageMove move, const char* why = nullptr)
    {
        page.Move(move, Clock::now(), WebViewInternal::gPageTimeout.load(), why);
    }
    void Move(WebPageMove move, const char* why = nullptr)
    {
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        MoveLocked(move, why);
    }
    // The web thread takes the host's load of address (under the lock).
    void TakeLoadLocked(const Zek::CStrL& address)
    {
        currentAddress = address;
        hostAddress = address;
        UrlTrust_Judge(address.GetBuffer(), &hostOrigin);
        refusedSites.clear();
        refusalsUntold = false;
        // The time-out counts from the load's start.
        page.Move(WEBPAGE_HOST_LOADS, Clock::now(), loadTimeout);
    }

    // The one rule for the main frame's documents (WebView_AllowMainFrame): true when it may show url; origin
    // receives url's origin when the judge trusts it.
    bool MayShow(const char* url, Zek::CStrL& origin);
    // Names a site the main frame was refused in the log, once for each page the host loads.
    void TellRefused(const char* url);

    // Web thread only.
    Zek::CLog kitLog;  // the engine's own messages, "ultralight_log.txt"
    bool kitLogOpened = false;
    WebMouseButton pressed = WEB_BUTTON_NONE;
    bool pageLoaded = false;
    bool inspectorShown = false;
    bool copiedOnce = false;
    WebKitConfig config;
    bool kitMade = false;
    Zek::CStrL goneWhy;             // the page is gone (set from inside the engine's update); the view is made again
    bool viewGone = false;          // the view went in this update: what it reports further is not heeded
    bool failedLoadEnding = false;  // the engine reports a failed load as finished too, right after it
    // The page's own time since the engine's check went unanswered: the passes of this thread in which no call
    // of the page waited for the game.
    float ownSilence = 0.0f;
    Clock::time_point lastCheck = Clock::now();

    // Main thread: a closed view opens again for a new address.
    void OpenAgain();
    // Main thread: the page shown goes (closed, or another loaded in its place): the downloads it asked for end,
    // and what the next page hears of the downloads begins with what comes after (a call telling of them that
    // the web thread has not taken yet goes too). Outside the hand-off lock.
    void EndPage(const char* why);

    void WebThread();
    bool MakeKit();
    void MakeViewAgain();
    void ClearView();
    // Ends the web thread: a page call waiting for the main thread is answered, so the engine's work can end.
    void EndThread();
    void CheckAnswers();
    void Deliver(const InputEvent& event);
    void TakeFrame();

    // What the live view reports (web thread), through its ViewReports.
    // The page is gone at once: nothing of it is drawn from now on, and the view is made again once the
    // engine's update returns.
    void PageGone(const char* why);
    void OnLoadStarted(const char* url);
    void OnLoadCommitted(const char* url);
    void OnErrorStatus(const char* url, int status);
    void OnDocumentReady(const char* url);
    void OnDocumentReplaced(const char* url);
    void OnLoadFinished(const char* url);
    void OnLoadFailed(const char* url, const char* error, bool interrupted);
    void OnViewGone(const char* why);
    void OnConsoleMessage(int source, const char* text);
    void OnKitLog(const char* text);
    void OnScriptResult(const char* text);

    // What one view of the engine reports, as the kit hands it over: the host heeds it only while that view is
    // the one it shows. The view the host replaced may still report what it had on its way as it went (a
    // failure, its process's end, a commit at another site, a script's result), in an update of the engine
    // after the new view was made: that is dropped here, the one way reports enter the host, with a line in
    // the web log, so that it is never taken for the new view's page. The engine's own log lines are the
    // engine's, whichever view hands them over.
    struct ViewReports final : public IWebKitListener
    {
        ViewReports(Impl& host, uint32_t view) : host(host), view(view) {}
        Impl& host;
        const uint32_t view;

        bool Heeded(const char* what, const char* url = nullptr) const;
        void OnLoadStarted(const char* url) override
        {
            if (Heeded("load started", url))
                host.OnLoadStarted(url);
        }
        void OnLoadCommitted(const char* url) override
        {
            if (Heeded("document committed", url))
                host.OnLoadCommitted(url);
        }
        void OnErrorStatus(const char* url, int status) override
        {
            if (Heeded("error status", url))
                host.OnErrorStatus(url, status);
        }
        void OnDocumentReady(const char* url) override
        {
            if (Heeded("document ready", url))
                host.OnDocumentReady(url);
        }
        void OnDocumentReplaced(const char* url) override
        {
            if (Heeded("document replaced", url))
                host.OnDocumentReplaced(url);
        }
        void OnViewGone(const char* why) override
        {
            if (Heeded("page gone", why))
                host.OnViewGone(why);
        }
        void OnLoadFinished(const char* url) override
        {
            if (Heeded("load finished", url))
                host.OnLoadFinished(url);
        }
        void OnLoadFailed(const char* url, const char* error, bool interrupted) override
        {
            if (Heeded("load failed", url))
                host.OnLoadFailed(url, error, interrupted);
        }
        void OnConsoleMessage(int source, const char* text) override
        {
            if (Heeded("console message"))
                host.OnConsoleMessage(source, text);
        }
        void OnKitLog(const char* text) override { host.OnKitLog(text); }
        void OnScriptResult(const char* text) override
        {
            if (Heeded("script result"))
                host.OnScriptResult(text);
        }
    };
    // Web thread only. The views of the running engine, the live one last: a view the kit replaced may still
    // report to its own until the engine is released, so each stays until then (a few words a view).
    std::deque<ViewReports> views;
    uint32_t liveView = 0;
    // A view about to be made (by Create or RemakeView) reports here; from now on nothing of the views before
    // it is heeded.
    IWebKitListener* NextView()
    {
        views.emplace_back(*this, ++liveView);
        return &views.back();
    }
};
