// The web view host: the page view runs on the web thread, which owns every call of the HTML engine; the
// main thread hands it addresses, scripts and input and takes its frames, all through gWebHandOffLock, which
// either side holds only while it copies.

#include "game/online/WebView.h"

#include "engine/core/Color.h"
#include "engine/core/ExitStops.h"
#include "engine/core/File.h"
#include "engine/core/FrameTime.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/StrUtils.h"
#include "engine/core/Xml.h"
#include "engine/render/Batcher.h"
#include "engine/render/PixelFormat.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/Texture.h"
#include "game/online/DownloadWorker.h"
#include "game/online/JsBridge.h"
#include "game/online/JsBridgeSocket.h"
#include "game/online/OnlineClient.h"
#include "game/online/OnlineRound.h"
#include "game/online/OnlineStore.h"
#include "game/online/PageHealth.h"
#include "game/online/UrlTrust.h"
#include "game/screens/LogMask.h"
#include "game/screens/Settings.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

CConsoleVar web_update("web_update", true);
CConsoleVar web_input("web_input", true);
CConsoleVar web_inspector("web_inspector", false);

CWebViewHost gWebViewHost;

namespace
{
// The page time-out in seconds: set by the main thread, read by the web thread too.
std::atomic<float> gPageTimeout{float(kWebPageDefaultTimeout)};

// The page shown when the view starts with no address: an empty page, which reaches no network.
constexpr const char* kFallbackStartPage = "about:blank";
// The web thread's pause per loop.
constexpr int kWebThreadPauseMs = 6;
// Pixels scrolled per wheel step.
constexpr int kWheelPixels = 50;

// GLFW's key codes the host treats apart.
constexpr int kKeyEnter = 257;
constexpr int kKeyKeypadEnter = 335;

// X keysyms (the engine's key identifiers).
constexpr uint32_t kXkReturn = 0xff0d;
constexpr uint32_t kXkKeypadEnter = 0xff8d;

struct KeyRow
{
    int key;  // GLFW
    uint32_t keysym;
};

constexpr KeyRow kKeyTable[] = {
    {256, 0xff1b},                         // Escape
    {257, kXkReturn},      {258, 0xff09},  // Tab
    {259, 0xff08},                         // Backspace
    {260, 0xff63},                         // Insert
    {261, 0xffff},                         // Delete
    {262, 0xff53},                         // Right
    {263, 0xff51},                         // Left
    {264, 0xff54},                         // Down
    {265, 0xff52},                         // Up
    {266, 0xff55},                         // Page up
    {267, 0xff56},                         // Page down
    {268, 0xff50},                         // Home
    {269, 0xff57},                         // End
    {335, kXkKeypadEnter},
};

const char* const kConsoleSources[] = {"XML",       "JS",  "Network",  "ConsoleAPI",     "Storage", "AppCache",
                                       "Rendering", "CSS", "Security", "ContentBlocker", "Other"};

// The code point as UTF-8 into out (room for 5 bytes); false for a value that is no character.
bool CharacterText(int32_t code, char* out)
{
    if (code <= 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    out[Zek::EncodeUtf8(static_cast<uint32_t>(code), out)] = 0;
    return true;
}

// The folder the program runs in (its run folder), ending in '/'.
Zek::CStrL RunFolder()
{
    Zek::CStrL folder = GetCurrentFolder();
    if (!folder.IsEmpty() && !folder.EndsWith("/"))
        folder.Append("/");
    return folder;
}
}  // namespace

void WebViewSettings_Read(const Zek::CXmlNode* root)
{
    const char* text = root ? root->GetAttribute("OnlinePageTimeout", nullptr) : nullptr;
    if (!text)
        return;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || value < 1 || value > kWebPageLongestTimeout)
    {
        Settings_Warn("Setting 'OnlinePageTimeout' is not a whole number of seconds from 1 to %d; %d is used",
                      kWebPageLongestTimeout, kWebPageDefaultTimeout);
        WebView_SetPageTimeout(float(kWebPageDefaultTimeout));
        return;
    }
    WebView_SetPageTimeout(float(value));
}

void WebViewSettings_Write(Zek::CXmlNode* root)
{
    if (root)
        root->AddAttributeInt("OnlinePageTimeout", int(gPageTimeout.load()));
}

void WebView_SetPageTimeout(float seconds)
{
    gPageTimeout.store(seconds > 0.0f ? seconds : float(kWebPageDefaultTimeout));
}

float WebView_GetPageTimeout()
{
    return gPageTimeout.load();
}

void WebView_SizeForWindow(int windowWidth, int windowHeight, int& width, int& height)
{
    const bool narrow = windowHeight > 0 && static_cast<double>(windowWidth) / windowHeight < 1.5;
    width = narrow ? 1600 : 1920;
    height = narrow ? 1200 : 1080;
}

Zek::CStr WebView_FixAddress(const char* address)
{
    Zek::CStr fixed(address ? address : "");
    const int length = fixed.Length();
    for (int i = 7; i + 1 < length; ++i)
    {
        if (fixed[i] == '/' && fixed[i + 1] == '/')
        {
            Zek::CStr cut;
            cut.Assign(fixed.GetBuffer(), i);
            cut.Append(fixed.GetBuffer() + i + 1);
            return cut;
        }
    }
    return fixed;
}

uint32_t WebView_KeysymForKey(int key)
{
    for (const KeyRow& row : kKeyTable)
        if (row.key == key)
            return row.keysym;
    if (key >= 290 && key <= 301)  // F1 .. F12
        return 0xffbe + static_cast<uint32_t>(key - 290);
    if (key >= 'A' && key <= 'Z')  // keys name their letters in capitals; the keysym of the bare key is small
        return static_cast<uint32_t>(key - 'A' + 'a');
    if (key >= '0' && key <= '9')
        return static_cast<uint32_t>(key);
    return 0;
}

void WebView_LogConsoleMessage(int source, const char* text)
{
    const char* name = source >= 0 && source <= WEB_SOURCE_OTHER ? kConsoleSources[source] : "";
    const Zek::CPageLines forThePage;  // the page's own words, within its room of the log
    gOnlineClient.WebLog().Printf("src: %s \nmsg: %s \n################ \n", name, text ? text : "");
}

bool WebView_FindChangedRows(const WebKitFrame& frame, const uint8_t* buffer, int width, int height, int& first,
                             int& last)
{
    const int rows = frame.height < height ? frame.height : height;
    const int columns = frame.width < width ? frame.width : width;
    if (!frame.pixels || !buffer || rows <= 0 || columns <= 0)
        return false;
    const size_t rowBytes = static_cast<size_t>(columns) * 4;
    auto differs = [&](int y)
    {
        return std::memcmp(frame.pixels + static_cast<size_t>(y) * frame.stride,
                           buffer + static_cast<size_t>(y) * width * 4, rowBytes) != 0;
    };
    int top = 0;
    while (top < rows && !differs(top))
        ++top;
    if (top == rows)
        return false;
    int bottom = rows - 1;
    while (bottom > top && !differs(bottom))
        --bottom;
    first = top;
    last = bottom;
    return true;
}

void WebView_Unpremultiply(const uint8_t* bgra, uint8_t* out, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i, bgra += 4, out += 4)
    {
        const unsigned a = bgra[3];
        if (a == 255 || a == 0)
        {
            std::memcpy(out, bgra, 4);
            continue;
        }
        for (int c = 0; c < 3; ++c)
        {
            const unsigned v = (bgra[c] * 255u + a / 2) / a;
            out[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
        out[3] = static_cast<uint8_t>(a);
    }
}

void WebView_CopyRows(const WebKitFrame& frame, uint8_t* buffer, int width, int height, int first, int last)
{
    const int rows = frame.height < height ? frame.height : height;
    const int columns = frame.width < width ? frame.width : width;
    if (!frame.pixels || !buffer || columns <= 0)
        return;
    if (first < 0)
        first = 0;
    if (last > rows - 1)
        last = rows - 1;
    const size_t rowBytes = static_cast<size_t>(columns) * 4;
    if (frame.stride == width * 4 && columns == width)
    {
        std::memcpy(buffer + static_cast<size_t>(first) * width * 4,
                    frame.pixels + static_cast<size_t>(first) * frame.stride,
                    rowBytes * static_cast<size_t>(last - first + 1));
        return;
    }
    for (int y = first; y <= last; ++y)
        std::memcpy(buffer + static_cast<size_t>(y) * width * 4, frame.pixels + static_cast<size_t>(y) * frame.stride,
                    rowBytes);
}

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
        loadTimeout = gPageTimeout.load();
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
        page.Move(move, Clock::now(), gPageTimeout.load(), why);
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
    void PageGone(const char* why)
    {
        viewGone = true;
        if (goneWhy.IsEmpty())
            goneWhy = why;
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        frameReady = false;
        changedFirst = changedLast = -1;
        MoveLocked(WEBPAGE_UNFIT, goneWhy.GetBuffer());
    }

    void OnLoadStarted(const char*)
    {
        if (viewGone)
            return;
        failedLoadEnding = false;
        Move(WEBPAGE_LOAD_STARTS);
    }
    void OnLoadCommitted(const char* url)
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
    void OnErrorStatus(const char*, int status)
    {
        if (viewGone)
            return;
        // The server's page about its error is no page of the game's: nothing of it is shown.
        Zek::CStrL why;
        why.Format("the page's server answered %d", status);
        Move(WEBPAGE_UNFIT, why.GetBuffer());
    }
    void OnDocumentReady(const char*)
    {
        if (viewGone)
            return;
        pageLoaded = true;
        Move(WEBPAGE_SHOWS);
    }
    void OnDocumentReplaced(const char*)
    {
        if (viewGone)
            return;
        // What a script wrote in the page's place is no page of the service, though it stands at its address:
        // it may have neither the page's way offline nor its calls into the game.
        PageGone("a script put a document of its own in its place");
    }
    void OnLoadFinished(const char*)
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
    void OnLoadFailed(const char* url, const char* error, bool interrupted)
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
    void OnViewGone(const char* why) { PageGone(why && why[0] ? why : "the page's web process ended"); }
    void OnConsoleMessage(int source, const char* text) { WebView_LogConsoleMessage(source, text); }
    void OnKitLog(const char* text)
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
    void OnScriptResult(const char* text) { gOnlineClient.OnlineLog().Printf("JS Result: %s \n", text ? text : ""); }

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

        bool Heeded(const char* what, const char* url = nullptr) const
        {
            if (view == host.liveView)
                return true;
            gOnlineClient.WebLog().Printf("Dropped: %s%s%s, of a view made again since \n", what, url ? " " : "",
                                          url ? url : "");
            return false;
        }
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

namespace
{
// The host whose bridge socket is running: the web process asks it about the main frame's documents.
CWebViewHost* gBridgeHost = nullptr;  // under gWebHandOffLock

// How many refused sites the log names for one page the host loads; a page that tries more is told of once.
constexpr size_t kRefusedSitesNamed = 16;
}  // namespace

bool CWebViewHost::Impl::MayShow(const char* url, Zek::CStrL& origin)
{
    origin.Clear();
    if (!url || !url[0])
        return false;
    UrlTrust_Judge(url, &origin);
    // The game's site, or the stored region's game page.
    if (JsBridge_IsAllowedPage(url))
        return true;
    // The address the game itself gave the view, and its site.
    std::lock_guard<std::mutex> guard(gWebHandOffLock);
    if (hostAddress.IsEmpty())
        return false;
    return std::strcmp(url, hostAddress.GetBuffer()) == 0 || (!origin.IsEmpty() && origin == hostOrigin);
}

void CWebViewHost::Impl::TellRefused(const char* url)
{
    Zek::CStrL site = UrlTrust_Origin(url);
    if (site.IsEmpty())
        site = "an address with no web origin";
    bool tell = false;
    bool tellMore = false;
    {
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        lastRefused = site;
        bool told = false;
        for (const Zek::CStrL& refused : refusedSites)
            told = told || refused == site;
        if (!told && refusedSites.size() < kRefusedSitesNamed)
        {
            refusedSites.push_back(site);
            tell = true;
        }
        else if (!told && !refusalsUntold)
        {
            refusalsUntold = true;
            tellMore = true;
        }
    }
    // A page that keeps trying a site, whichever way (a script, a redirect, a form), is told of it once.
    if (tell)
        gLog.Warning("The web page's main frame was to go to %s, which is not the game's site: refused",
                     site.GetBuffer());
    if (tellMore)
        gLog.Warning("The web page's main frame was refused more than %d sites; the others are refused unnamed",
                     int(kRefusedSitesNamed));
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
    pass.timeout = gPageTimeout.load();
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

void CWebViewHost::Impl::TakeFrame()
{
    WebKitFrame frame;
    if (!kit->TakeFrame(frame))
        return;
    int first = 0;
    int last = viewHeight - 1;
    // The texture holds nothing before the first copy: that one goes whole.
    if (copiedOnce)
    {
        // Only this thread writes the pixel buffer, so it may read it without the lock.
        if (!WebView_FindChangedRows(frame, pixels.data(), viewWidth, viewHeight, first, last))
            return;
    }
    std::lock_guard<std::mutex> guard(gWebHandOffLock);
    WebView_CopyRows(frame, pixels.data(), viewWidth, viewHeight, first, last);
    changedFirst = changedFirst < 0 || first < changedFirst ? first : changedFirst;
    changedLast = last > changedLast ? last : changedLast;
    frameReady = true;
    copiedOnce = true;
}

namespace
{
unsigned ButtonBit(int type)
{
    switch (type)
    {
    case INPUT_LBUTTON_DOWN:
    case INPUT_LBUTTON_UP:
        return 1;
    case INPUT_RBUTTON_DOWN:
    case INPUT_RBUTTON_UP:
        return 2;
    case INPUT_MBUTTON_DOWN:
    case INPUT_MBUTTON_UP:
        return 4;
    default:
        return 0;
    }
}
bool IsRelease(int type)
{
    return type == INPUT_KEY_UP || type == INPUT_LBUTTON_UP || type == INPUT_RBUTTON_UP || type == INPUT_MBUTTON_UP;
}
}  // namespace

bool CWebViewHost::Impl::TakeOwedRelease(const InputEvent& event)
{
    if (!IsRelease(event.type))
        return false;
    if (event.type != INPUT_KEY_UP)
    {
        const unsigned bit = ButtonBit(event.type);
        const bool owed = (heldButtons & bit) != 0;
        heldButtons &= ~bit;
        return owed;
    }
    for (size_t i = 0; i < heldKeys.size(); ++i)
        if (heldKeys[i] == event.code)
        {
            heldKeys.erase(heldKeys.begin() + long(i));
            return true;
        }
    return false;
}

void CWebViewHost::Impl::NoteHeld(const InputEvent& event)
{
    if (IsRelease(event.type))
    {
        TakeOwedRelease(event);
        return;
    }
    if (const unsigned bit = ButtonBit(event.type))
        heldButtons |= bit;
    // A key's repeats arrive as presses: each key is owed one release, and a keyboard holds few down at once.
    else if (event.type == INPUT_KEY_DOWN &&
             std::find(heldKeys.begin(), heldKeys.end(), event.code) == heldKeys.end() && heldKeys.size() < 32)
        heldKeys.push_back(event.code);
}

void CWebViewHost::Impl::Deliver(const InputEvent& event)
{
    // The ring holds view positions already (PushInput maps them).
    const int x = event.x;
    const int y = event.y;
    switch (event.type)
    {
    case INPUT_LBUTTON_DOWN:
        kit->MouseDown(x, y, WEB_BUTTON_LEFT);
        pressed = WEB_BUTTON_LEFT;
        break;
    case INPUT_RBUTTON_DOWN:
        kit->MouseDown(x, y, WEB_BUTTON_RIGHT);
        pressed = WEB_BUTTON_RIGHT;
        break;
    case INPUT_LBUTTON_UP:
    case INPUT_MBUTTON_UP:
    case INPUT_RBUTTON_UP:
        kit->MouseUp(x, y, pressed);
        pressed = WEB_BUTTON_NONE;
        break;
    case INPUT_MOUSE_MOVE:
        kit->MouseMove(x, y, pressed);
        break;
    case INPUT_MOUSE_WHEEL:
        // A wheel step away from the player (positive) goes up the page.
        kit->Scroll(0, -kWheelPixels * event.code);
        break;
    case INPUT_KEY_DOWN:
    case INPUT_KEY_UP:
    {
        const bool down = event.type == INPUT_KEY_DOWN;
        if (event.code == kKeyEnter || event.code == kKeyKeypadEnter)
        {
            // Enter types one carriage return when it is released.
            if (!down)
                kit->Text("\r");
            break;
        }
        // Letters and digits type through their character events: the engine types a printable key's
        // character from its key press as well, which would type it twice.
        if ((event.code >= 'A' && event.code <= 'Z') || (event.code >= '0' && event.code <= '9'))
            break;
        const uint32_t keysym = WebView_KeysymForKey(event.code);
        if (keysym != 0)
            kit->Key(keysym, down);
        break;
    }
    case INPUT_CHAR:
    {
        char text[5];
        if (CharacterText(event.code, text))
            kit->Text(text);
        break;
    }
    default:
        break;
    }
}

CWebViewHost::CWebViewHost() : mImpl(new Impl) {}

CWebViewHost::~CWebViewHost()
{
    // The program's shutdown stops the view before the renderer goes; a view still running this late (the
    // end of the program) only has its thread ended, as the renderer and the bridge may be gone already.
    {
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        if (gBridgeHost == this)
            gBridgeHost = nullptr;
    }
    if (mImpl->started)
        mImpl->EndThread();
    delete mImpl->kit;
    delete mImpl;
}

void CWebViewHost::SetKit(IWebKit* kit)
{
    if (mImpl->started)
    {
        gLog.Warning("The web view's HTML engine cannot change while the view runs");
        delete kit;
        return;
    }
    if (mImpl->kit != kit)
        delete mImpl->kit;
    mImpl->kit = kit;
}

bool CWebViewHost::Start(Zek::CStr url, CStateManager* stateManager)
{
    gHealthChecksOn = true;
    Impl& m = *mImpl;
    if (m.started)
    {
        m.OpenAgain();
        bool loads = false;
        {
            std::lock_guard<std::mutex> guard(gWebHandOffLock);
            m.AskLoadLocked(url.GetBuffer());
            loads = m.LoadAskedLocked();
        }
        // The page shown stays when it is the one asked for.
        if (loads)
            m.EndPage("the web view loads another page");
        gOnlineClient.OnlineLog().Printf("Open URL: %s \n", url.GetBuffer());
        return true;
    }

    gWebStateManager = stateManager;
    const int windowWidth = gRenderer ? gRenderer->GetWidth() : 0;
    const int windowHeight = gRenderer ? gRenderer->GetHeight() : 0;
    WebView_SizeForWindow(windowWidth, windowHeight, m.viewWidth, m.viewHeight);
    {
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        m.AskLoadLocked(url.GetBuffer());
        m.firstLoad = true;
        m.closeAsked = false;
        m.freshView = false;
        m.page = CWebPage();
        m.currentAddress.Clear();
        m.pendingScript.Clear();
        m.readIndex = m.writeIndex = 0;
        m.pixels.assign(static_cast<size_t>(m.viewWidth) * m.viewHeight * 4, 0xFF);
        m.frameReady = false;
        m.changedFirst = m.changedLast = -1;
        m.hostAddress.Clear();
        m.hostOrigin.Clear();
        m.refusedSites.clear();
        m.refusalsUntold = false;
        m.lastRefused.Clear();
    }
    m.drawn = false;
    m.closed = false;
    m.heldKeys.clear();
    m.heldButtons = 0;
    m.failedLoadEnding = false;
    m.pressed = WEB_BUTTON_NONE;
    m.pageLoaded = false;
    m.inspectorShown = false;
    m.copiedOnce = false;
    m.downloadNews.Reset();
    if (gRenderer)
        m.texture = gResourceFactory.CreateTexture("webview", TEX_2D, PF_BGRA, m.viewWidth, m.viewHeight, 1,
                                                   FILTER_LINEAR, WRAP_CLAMP, nullptr, 0);

    // The page's bound functions reach the game through the bridge socket.
    if (m.stoppedOnce)
        JsBridge_Reset();
    m.socketPath = JsBridgeSocket_MakePath();
    if (m.socketPath.IsEmpty() || !JsBridgeSocket_Start(m.socketPath.GetBuffer()))
    {
        gLog.Warning("The web view's pages cannot call the game: the bridge socket could not be made");
        m.socketPath.Clear();
    }
    else
    {
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        gBridgeHost = this;
    }

    m.update.store(web_update.GetBool());
    m.inspector.store(web_inspector.GetBool());
    m.running.store(true);
    m.started = true;
    m.thread = std::thread([&m] { m.WebThread(); });
    // A view the program never stopped has its thread ended at the exit, while what the thread uses is there.
    Zek::ExitStop_Keep(&m, [](void* impl) { static_cast<Impl*>(impl)->EndThread(); });
    return true;
}

bool WebView_AllowMainFrame(const char* url)
{
    CWebViewHost* host = nullptr;
    {
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        host = gBridgeHost;
    }
    // The socket runs with the view that started it; an engine some other code drives (a tool, a test of
    // the bridge) has no view of the game's to keep to the game's sites.
    return !host || host->AllowMainFrame(url);
}

bool CWebViewHost::MayShowPage(const char* url) const
{
    Zek::CStrL origin;
    return mImpl->MayShow(url, origin);
}

bool CWebViewHost::AllowMainFrame(const char* url)
{
    Zek::CStrL origin;
    if (mImpl->MayShow(url, origin))
        return true;
    mImpl->TellRefused(url);
    return false;
}

bool CWebViewHost::IsStarted() const
{
    return mImpl->started;
}

void CWebViewHost::Stop()
{
    Impl& m = *mImpl;
    if (!m.started)
        return;
    // A page call waiting for the main thread is answered now, so the engine's work can end.
    m.EndThread();
    JsBridgeSocket_Stop();
    {
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        if (gBridgeHost == this)
            gBridgeHost = nullptr;
    }
    if (m.texture)
        gResourceFactory.ReleaseTexture(&m.texture);
    m.texture = nullptr;
    {
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        m.pendingAddress.Clear();
        m.currentAddress.Clear();
        m.pendingScript.Clear();
        m.readIndex = m.writeIndex = 0;
        m.frameReady = false;
        m.changedFirst = m.changedLast = -1;
        std::vector<uint8_t>().swap(m.pixels);
        m.page = CWebPage();
        m.firstLoad = m.closeAsked = m.freshView = false;
        m.hostAddress.Clear();
        m.hostOrigin.Clear();
        m.refusedSites.clear();
    }
    m.drawn = false;
    m.closed = false;
    m.started = false;
    m.stoppedOnce = true;
}

void CWebViewHost::QueueJsCall(const char* text)
{
    // A closed view runs nothing: a script meant for the page that went would reach the next one.
    if (mImpl->closed)
        return;
    {
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        mImpl->pendingScript = text ? text : "";
        mImpl->pendingIsNews = false;
    }
    gOnlineClient.OnlineLog().Printf("JS Call: %s \n", text ? text : "");
}

void CWebViewHost::SendCommand(int command)
{
    if (command == 3)
    {
        QueueJsCall("gotoHUD()");
        return;
    }
    if (command == WEBGUI_ROUND_COMPLETED)
    {
        QueueJsCall("roundCompleted()");
        return;
    }
    // A closed view loads nothing until it is given an address (Start, Reopen).
    if (mImpl->closed)
        return;
    Zek::CStrL address;
    bool loads = false;
    {
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        if (command == 0)
        {
            mImpl->AskLoadLocked(WebView_FixAddress(gOnlineStore.gameUrl.GetBuffer()).GetBuffer());
            loads = mImpl->LoadAskedLocked();
        }
        else
            mImpl->pendingAddress = WebView_FixAddress(mImpl->pendingAddress.GetBuffer());
        address = mImpl->pendingAddress;
    }
    if (loads)
        mImpl->EndPage("the web view loads another page");
    gOnlineClient.OnlineLog().Printf("Open URL: %s \n", address.GetBuffer());
}

void CWebViewHost::Reopen(const Zek::CStr& url)
{
    Impl& m = *mImpl;
    if (m.started)
    {
        m.OpenAgain();
        m.EndPage("the page is loaded again");
    }
    std::lock_guard<std::mutex> guard(gWebHandOffLock);
    // A page that failed may still run behind the offline screen (one that came too late, one that reloads
    // itself): its own navigations would break off this load, so it goes with its view.
    m.freshView = m.freshView || m.ReadLocked(nullptr) == WEBPAGE_FAILED;
    // The same address as before loads again.
    m.AskLoadLocked(url.GetBuffer());
    m.currentAddress.Clear();
}

void CWebViewHost::Close(const char* why)
{
    Impl& m = *mImpl;
    if (!m.started || m.closed)
        return;
    m.closed = true;
    {
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        m.closeAsked = true;
        m.firstLoad = false;
        m.freshView = false;  // the view is made anew as it closes
        m.pendingAddress.Clear();
        m.currentAddress.Clear();
        m.pendingScript.Clear();
        m.readIndex = m.writeIndex;
    }
    m.drawn = false;
    // The view that heard the presses goes with them.
    m.heldKeys.clear();
    m.heldButtons = 0;
    m.EndPage(why && why[0] ? why : "the page was closed");
    // Nothing of the page reaches the game any more, whatever its web process still sends before it ends: the
    // calls that wait are answered why (none stays held for a scan), later ones get it at once, and a round
    // text it handed over is dropped with the tokens it held.
    JsBridge_Shutdown(why && why[0] ? why : "the page was closed");
    gOnlineClient.OnlineLog().Printf("Close page \n");
}

bool CWebViewHost::IsOpen() const
{
    return mImpl->started && !mImpl->closed;
}

void CWebViewHost::Impl::EndPage(const char* why)
{
    DownloadWorker_EndAll(why);
    downloadNews.Reset();
    std::lock_guard<std::mutex> guard(gWebHandOffLock);
    if (pendingIsNews)
        pendingScript.Clear();
    pendingIsNews = false;
}

void CWebViewHost::Impl::OpenAgain()
{
    if (!closed)
        return;
    closed = false;
    // The bridge serves the page again; what a call of the closed page left behind, had it slipped past the
    // close, goes.
    JsBridge_Reset();
}

WebPageState CWebViewHost::GetPageState(Zek::CStrL* reason) const
{
    std::lock_guard<std::mutex> guard(gWebHandOffLock);
    return mImpl->ReadLocked(reason);
}

const char* CWebViewHost::GetCurrentGameAddress() const
{
    return gOnlineRoundPages.holePauseScreen.GetBuffer();
}

void CWebViewHost::PushInput(const InputEvent& event)
{
    Impl& m = *mImpl;
    // The one gate of the page's input, whatever state hands it over: a page the player does not see hears
    // nothing, neither behind the offline screen nor behind a round or a menu, nor once it has gone offline.
    if (!m.started)
        return;
    const bool seen = m.drawn && gFrameNumber.load() - m.drawnFrame <= 1;
    if (seen)
        m.NoteHeld(event);
    else if (!m.TakeOwedRelease(event))
        return;
    // The page's position of the event: the event's y counts from the bottom of the window, the page's from
    // its top.
    const int windowWidth = gRenderer && gRenderer->GetWidth() > 0 ? gRenderer->GetWidth() : m.viewWidth;
    const int windowHeight = gRenderer && gRenderer->GetHeight() > 0 ? gRenderer->GetHeight() : m.viewHeight;
    InputEvent mapped = event;
    mapped.x = static_cast<int>(static_cast<int64_t>(event.x) * m.viewWidth / windowWidth);
    mapped.y = static_cast<int>(static_cast<int64_t>(windowHeight - event.y) * m.viewHeight / windowHeight);

    std::lock_guard<std::mutex> guard(gWebHandOffLock);
    const int next = (m.writeIndex + 1) % kInputRing;
    // A full ring gives up its oldest event: the newest input is what the player sees answered.
    if (next == m.readIndex)
        m.readIndex = (m.readIndex + 1) % kInputRing;
    m.ring[m.writeIndex] = mapped;
    m.writeIndex = next;
}

void CWebViewHost::Update(float)
{
    Impl& m = *mImpl;
    // A closed view has no page to answer or to tell of the downloads (the close ended them).
    if (!m.started || m.closed)
        return;
    m.update.store(web_update.GetBool());
    m.inspector.store(web_inspector.GetBool());

    JsBridge_RunPending();

    // The page hears of the downloads one call at a time: a call it has not taken yet would be replaced, and
    // with it a download's end.
    bool callWaiting = false;
    {
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        callWaiting = !m.pendingScript.IsEmpty();
    }
    CDownloadNews::Item news;
    while (!callWaiting && m.downloadNews.Next(news))
    {
        if (news.outcome == DOWNLOAD_COMPLETE)
            gOnlineClient.OnlineLog().Printf("Course download complete: %s \n", news.fileName.GetBuffer());
        else if (news.outcome == DOWNLOAD_FAILED)
            gOnlineClient.OnlineLog().Printf("Course download failed \n");
        if (news.tell)
        {
            // A failure is told through the same call: no percentage is below 0.
            Zek::CStr call;
            call.Format("setCourseDownloadProgress(%d)", news.percent);
            QueueJsCall(call.GetBuffer());
            {
                std::lock_guard<std::mutex> guard(gWebHandOffLock);
                m.pendingIsNews = true;
            }
            callWaiting = true;
        }
    }
}

void CWebViewHost::Draw()
{
    Impl& m = *mImpl;
    if (!m.started || m.closed || !m.texture || !gRenderer || gGameIdentifier.IsEmpty())
        return;
    int first = -1;
    int rows = 0;
    {
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        if (!m.frameReady)
            return;
        if (m.changedFirst >= 0)
        {
            first = m.changedFirst;
            rows = m.changedLast - m.changedFirst + 1;
            const size_t bytes = static_cast<size_t>(rows) * m.viewWidth * 4;
            m.upload.resize(bytes);
            WebView_Unpremultiply(m.pixels.data() + static_cast<size_t>(first) * m.viewWidth * 4, m.upload.data(),
                                  bytes / 4);
            m.changedFirst = m.changedLast = -1;
        }
    }
    if (first >= 0)
        gRenderer->UpdateTexture(m.texture, m.upload.data(), 0, first, m.viewWidth, rows, 0, PF_BGRA, 0);
    Draw2D_TexturedRectUV(0.0f, 0.0f, static_cast<float>(gRenderer->GetWidth()),
                          static_cast<float>(gRenderer->GetHeight()), 0.0f, 1.0f, 1.0f, 0.0f, m.texture,
                          Zek::Color::White, true);
    Draw2D_End();
    m.drawn = true;
    m.drawnFrame = gFrameNumber.load();
}

void CWebViewHost::DrawnOver()
{
    mImpl->drawn = false;
}
