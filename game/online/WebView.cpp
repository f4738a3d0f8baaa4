// The web view host: the page view runs on the web thread, which owns every call of the HTML engine; the
// main thread hands it addresses, scripts and input and takes its frames, all through gWebHandOffLock, which
// either side holds only while it copies.

#include "game/online/WebView.h"

#include "engine/core/Color.h"
#include "engine/core/File.h"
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
#include "game/online/UrlTrust.h"
#include "game/screens/LogMask.h"
#include "game/screens/Settings.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

CConsoleVar web_update("web_update", true);
CConsoleVar web_input("web_input", true);
CConsoleVar web_inspector("web_inspector", false);

CWebViewHost gWebViewHost;

namespace
{
using Clock = std::chrono::steady_clock;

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

struct CWebViewHost::Impl : public IWebKitListener
{
    // Main thread (the web thread reads them only between the thread's start and its join).
    IWebKit* kit = nullptr;
    bool started = false;
    bool stoppedOnce = false;
    int viewWidth = 0;
    int viewHeight = 0;
    Texture* texture = nullptr;
    Zek::CStrL socketPath;
    CDownloadNews downloadNews;  // what the page has been told of the course downloads
    std::thread thread;

    // Set by the main thread, read by the web thread.
    std::atomic<bool> running{false};
    std::atomic<bool> update{true};
    std::atomic<bool> inspector{false};

    // Under gWebHandOffLock.
    Zek::CStrL pendingAddress;
    Zek::CStrL currentAddress;
    Zek::CStrL pendingScript;
    InputEvent ring[kInputRing] = {};
    int readIndex = 0;
    int writeIndex = 0;
    std::vector<uint8_t> pixels;  // written by the web thread alone, under the lock
    std::vector<uint8_t> upload;  // main thread: the changed rows as the texture takes them
    bool frameReady = false;
    int changedFirst = -1;  // rows copied since the last upload; -1 when none
    int changedLast = -1;

    // The page, under gWebHandOffLock: the engine's reports on the web thread, and a load the main thread
    // asks for (Start, Reopen), which begins when asked. The page shows once the main frame's document has
    // been parsed. The page's own navigation leaves the document it shows showing (the engine keeps it while
    // the next one loads, and after that one fails or is refused); a load the host asks for has to show its
    // own document within the time-out.
    bool documentShown = false;     // the main frame's document has been parsed (or finished loading)
    bool hostLoadOpen = false;      // the host's load has neither committed nor failed yet
    bool loadFailed = false;        // until the next load the host asks for, whatever the page does meanwhile
    bool failedLoadEnding = false;  // the engine reports a failed load as finished too, right after it
    Zek::CStrL loadError;
    // The time-out counts from the host's load, or from the page's own navigation away from a document it
    // showed; a page that moves on again before its next document shows (one that reloads itself before it
    // is parsed) is still on the same way.
    Clock::time_point loadBegan = Clock::now();
    Zek::CStrL hostAddress;    // the address the host itself last handed the engine
    Zek::CStrL refusedOrigin;  // the origin the main frame was last refused
    // The host asks for a load: the outcome of an earlier one no longer tells, and the time-out counts from
    // now.
    void BeginHostLoad()
    {
        loadFailed = false;
        loadError.Clear();
        loadBegan = Clock::now();
        hostLoadOpen = true;
    }
    void Fail(const char* why)
    {
        hostLoadOpen = false;
        loadFailed = true;
        loadError = why;
    }
    // Whether the page has been on its way for longer than the time-out: the host's load, or a page that
    // shows nothing yet.
    bool TimedOut(float timeout) const
    {
        if (loadFailed || (documentShown && !hostLoadOpen))
            return false;
        const std::chrono::duration<float> waited = Clock::now() - loadBegan;
        return waited.count() > timeout;
    }
    // A page too late has failed, whichever thread sees it first, and stays failed (a later change of the
    // time-out, or its document coming after all, does not bring it back) until the host loads again: the
    // lobby may already show the offline screen for it.
    void FailIfTimedOut()
    {
        const float timeout = gPageTimeout.load();
        if (!TimedOut(timeout))
            return;
        Zek::CStrL why;
        why.Format("it did not finish loading within %g seconds", double(timeout));
        Fail(why.GetBuffer());
    }
    // Whether the main frame may show a document from url (see WebView_AllowMainFrame); takes the lock.
    bool MayShowPage(const char* url);

    // Web thread only.
    Zek::CLog kitLog;  // the engine's own messages, "ultralight_log.txt"
    bool kitLogOpened = false;
    WebMouseButton pressed = WEB_BUTTON_NONE;
    bool pageLoaded = false;
    bool inspectorShown = false;
    bool copiedOnce = false;
    WebKitConfig config;
    bool kitMade = false;
    Zek::CStrL goneWhy;      // the page is gone (set from inside the engine's update); the view is made again
    bool viewGone = false;   // the engine's further reports of the view that went are not heeded
    bool freshView = false;  // the next address the host asks for loads in a view made anew (hand-off lock)
    Clock::time_point callWaited = Clock::now();  // the last time a call of the page waited for the game

    void WebThread();
    bool MakeKit();
    void MakeViewAgain();
    void ClearView();
    void CheckAnswers();
    void Deliver(const InputEvent& event);
    void TakeFrame();

    // IWebKitListener (web thread)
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
        documentShown = false;
        Fail(goneWhy.GetBuffer());
    }

    void OnLoadStarted(const char*) override
    {
        if (viewGone)
            return;
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        // The page leaves a document it showed: its next one has the time-out. A page that failed stays
        // failed, and one that has shown nothing since it set out keeps its time, however often it starts
        // again (a page that reloads itself before it is parsed would otherwise be on its way for ever).
        if (documentShown)
            loadBegan = Clock::now();
        failedLoadEnding = false;
    }
    void OnLoadCommitted(const char* url) override
    {
        if (viewGone)
            return;
        // Every document the main frame shows is judged, however it came (the web process may have been
        // unable to ask, or a document came without a request): one of another site is dropped at once.
        if (!MayShowPage(url))
        {
            const Zek::CStrL origin = UrlTrust_Origin(url);
            Zek::CStrL why;
            why.Format("its main frame went to %s, which is not the game's site",
                       origin.IsEmpty() ? "an address with no web origin" : origin.GetBuffer());
            PageGone(why.GetBuffer());
            return;
        }
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        documentShown = false;
        hostLoadOpen = false;
    }
    void OnErrorStatus(const char*, int status) override
    {
        if (viewGone)
            return;
        // The server's page about its error is no page of the game's: nothing of it is shown.
        Zek::CStrL why;
        why.Format("the page's server answered %d", status);
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        Fail(why.GetBuffer());
    }
    void OnDocumentReady(const char*) override
    {
        if (viewGone)
            return;
        pageLoaded = true;
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        documentShown = true;
    }
    void OnLoadFinished(const char*) override
    {
        if (viewGone)
            return;
        pageLoaded = true;
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        // The end of a load that failed or was broken off: no document of it has loaded.
        if (failedLoadEnding)
        {
            failedLoadEnding = false;
            return;
        }
        documentShown = true;
    }
    void OnLoadFailed(const char* url, const char* error, bool interrupted) override
    {
        const bool refused = url && std::strcmp(url, kJsBridgeRefusedAddress) == 0;
        // A refusal is in the game's log already (once for a page that keeps trying).
        if (!refused)
            gOnlineClient.WebLog().Printf("Load %s: %s (%s) \n", interrupted ? "broken off" : "failed", url ? url : "",
                                          error ? error : "");
        if (viewGone)
            return;
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        failedLoadEnding = true;
        // Broken off by a newer load, which decides. A navigation of the page's own that fails leaves the
        // document it shows, which runs on; the host's load has failed, whatever shows.
        if (interrupted || (documentShown && !hostLoadOpen))
            return;
        Zek::CStrL why;
        if (refused)
            why.Format("it was sent to %s, which is not the game's site",
                       refusedOrigin.IsEmpty() ? "a site" : refusedOrigin.GetBuffer());
        else
            why = error && error[0] ? error : "the page did not load";
        Fail(why.GetBuffer());
    }
    void OnViewGone(const char* why) override { PageGone(why && why[0] ? why : "the page's web process ended"); }
    void OnConsoleMessage(int source, const char* text) override { WebView_LogConsoleMessage(source, text); }
    void OnKitLog(const char* text) override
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
    void OnScriptResult(const char* text) override
    {
        gOnlineClient.OnlineLog().Printf("JS Result: %s \n", text ? text : "");
    }
};

namespace
{
// The host whose bridge socket is running: the web process asks it about the main frame's documents.
CWebViewHost* gBridgeHost = nullptr;  // under gWebHandOffLock
}  // namespace

bool CWebViewHost::Impl::MayShowPage(const char* url)
{
    if (!url || !url[0])
        return false;
    // The game's site, or the stored region's game page.
    if (JsBridge_IsAllowedPage(url))
        return true;
    // The address the game itself gave the view, and its site.
    Zek::CStrL origin, hostOrigin;
    UrlTrust_Judge(url, &origin);
    std::lock_guard<std::mutex> guard(gWebHandOffLock);
    if (hostAddress.IsEmpty())
        return false;
    if (std::strcmp(url, hostAddress.GetBuffer()) == 0)
        return true;
    UrlTrust_Judge(hostAddress.GetBuffer(), &hostOrigin);
    return !origin.IsEmpty() && origin == hostOrigin;
}

// Makes the engine's view (again); false, with the page failed, when the engine cannot start.
bool CWebViewHost::Impl::MakeKit()
{
    kitMade = kit && kit->Create(config, this);
    if (kitMade)
        return true;
    gLog.Warning("The web view could not start its HTML engine; no web page is shown");
    std::lock_guard<std::mutex> guard(gWebHandOffLock);
    Fail("the HTML engine could not start");
    return false;
}

// The page is gone (its web process ended, it went to another site, it stopped answering, it closed its
// window): nothing of it may stay on the screen or take input. The view is made anew, empty, and the page
// counts as failed until the host loads it again (the same address as well).
void CWebViewHost::Impl::MakeViewAgain()
{
    const Zek::CStrL why = goneWhy;
    goneWhy.Clear();
    gLog.Warning("The web page is gone (%s); its view is made again", why.GetBuffer());
    // The engine stays; only the view goes (with the web process it had, whatever it runs).
    ClearView();
    // The page failed when it went (a load the host has asked for since then stands), and the address it had
    // loads again when asked.
    std::lock_guard<std::mutex> guard(gWebHandOffLock);
    currentAddress.Clear();
    hostAddress.Clear();
}

// A new, empty view in place of the one there was, with its web process and whatever that still ran.
void CWebViewHost::Impl::ClearView()
{
    // What the view that goes still reports is not heeded.
    viewGone = true;
    const bool remade = kit->RemakeView();
    viewGone = false;
    pageLoaded = false;
    copiedOnce = false;
    pressed = WEB_BUTTON_NONE;
    inspectorShown = false;
    {
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        frameReady = false;
        changedFirst = changedLast = -1;
        documentShown = false;
        failedLoadEnding = false;
    }
    if (!remade)
    {
        kit->Destroy();
        MakeKit();
    }
}

// A page that has left the engine's check unanswered for the page time-out is hung (a script that never
// ends), unless a call of its own waits for the game meanwhile, whatever it waits for: the main thread's frame,
// or the course folders' scan, which may take longer than the time-out.
void CWebViewHost::Impl::CheckAnswers()
{
    const Clock::time_point now = Clock::now();
    if (JsBridge_CallsUnderWay() > 0)
        callWaited = now;
    const float timeout = gPageTimeout.load();
    const std::chrono::duration<float> sinceCall = now - callWaited;
    const float unanswered = kit->UnansweredSeconds();
    if (!viewGone && unanswered > timeout && sinceCall.count() > timeout)
    {
        Zek::CStrL why;
        why.Format("it did not answer for %g seconds", double(unanswered));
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
    if (!MakeKit())
        return;

    Zek::CStrL address;
    {
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        address = pendingAddress;
        currentAddress = pendingAddress;
        hostAddress = address.IsEmpty() ? kFallbackStartPage : address.GetBuffer();
        pendingAddress.Clear();
        BeginHostLoad();
    }
    kit->Load(address.IsEmpty() ? kFallbackStartPage : address.GetBuffer());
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

        // A new address.
        address.Clear();
        bool fresh = false;
        {
            std::lock_guard<std::mutex> guard(gWebHandOffLock);
            if (!pendingAddress.IsEmpty())
            {
                if (pendingAddress.NotEqual(currentAddress))
                {
                    address = pendingAddress;
                    currentAddress = pendingAddress;
                    hostAddress = pendingAddress;
                    BeginHostLoad();
                    fresh = freshView;
                    freshView = false;
                }
                pendingAddress.Clear();
            }
        }
        if (fresh && kitMade)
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
        {
            std::lock_guard<std::mutex> guard(gWebHandOffLock);
            FailIfTimedOut();
        }

        // The waiting script, once the page can run it.
        if (pageLoaded)
        {
            Zek::CStrL script;
            {
                std::lock_guard<std::mutex> guard(gWebHandOffLock);
                script = pendingScript;
                pendingScript.Clear();
            }
            if (!script.IsEmpty())
                kit->Evaluate(script.GetBuffer());
        }

        const bool wantInspector = inspector.load();
        if (wantInspector != inspectorShown)
        {
            kit->SetInspector(wantInspector);
            inspectorShown = wantInspector;
        }
        TakeFrame();
        SleepMs(kWebThreadPauseMs);
    }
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
    {
        mImpl->running.store(false);
        JsBridge_Shutdown();
        if (mImpl->thread.joinable())
            mImpl->thread.join();
    }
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
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        m.pendingAddress = url;
        return true;
    }

    gWebStateManager = stateManager;
    const int windowWidth = gRenderer ? gRenderer->GetWidth() : 0;
    const int windowHeight = gRenderer ? gRenderer->GetHeight() : 0;
    WebView_SizeForWindow(windowWidth, windowHeight, m.viewWidth, m.viewHeight);
    {
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        m.pendingAddress = url;
        m.currentAddress.Clear();
        m.pendingScript.Clear();
        m.readIndex = m.writeIndex = 0;
        m.pixels.assign(static_cast<size_t>(m.viewWidth) * m.viewHeight * 4, 0xFF);
        m.frameReady = false;
        m.changedFirst = m.changedLast = -1;
        m.documentShown = false;
        m.failedLoadEnding = false;
        m.hostAddress.Clear();
        m.refusedOrigin.Clear();
        m.BeginHostLoad();
    }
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
    return mImpl->MayShowPage(url);
}

bool CWebViewHost::AllowMainFrame(const char* url)
{
    if (mImpl->MayShowPage(url))
    {
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        mImpl->refusedOrigin.Clear();
        return true;
    }
    Zek::CStrL origin = UrlTrust_Origin(url);
    if (origin.IsEmpty())
        origin = "an address with no web origin";
    bool again = false;
    {
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        again = origin == mImpl->refusedOrigin;
        mImpl->refusedOrigin = origin;
    }
    // A page that keeps trying the same site is told once, not at every try.
    if (!again)
        gLog.Warning("The web page's main frame was to go to %s, which is not the game's site: refused",
                     origin.GetBuffer());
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
    m.running.store(false);
    // A page call waiting for the main thread is answered now, so the engine's work can end.
    JsBridge_Shutdown();
    if (m.thread.joinable())
        m.thread.join();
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
        m.documentShown = m.hostLoadOpen = m.loadFailed = false;
        m.hostAddress.Clear();
    }
    m.started = false;
    m.stoppedOnce = true;
}

void CWebViewHost::QueueJsCall(const char* text)
{
    {
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        mImpl->pendingScript = text ? text : "";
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
    Zek::CStrL address;
    {
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        if (command == 0)
            mImpl->pendingAddress = gOnlineStore.gameUrl;
        mImpl->pendingAddress = WebView_FixAddress(mImpl->pendingAddress.GetBuffer());
        address = mImpl->pendingAddress;
    }
    gOnlineClient.OnlineLog().Printf("Open URL: %s \n", address.GetBuffer());
}

void CWebViewHost::Reopen(const Zek::CStr& url)
{
    std::lock_guard<std::mutex> guard(gWebHandOffLock);
    mImpl->pendingAddress = url;
    // The same address as before loads again. A page that failed may still run behind the offline screen (one
    // that came too late, one that reloads itself): its own navigations would break off this load, so it goes
    // with its view.
    mImpl->currentAddress.Clear();
    mImpl->freshView = mImpl->freshView || mImpl->loadFailed;
    // The load counts from now: the outcome of an earlier one no longer tells.
    mImpl->BeginHostLoad();
}

WebPageState CWebViewHost::GetPageState(Zek::CStrL* reason) const
{
    // Under way, or broken off before any document had loaded: the time-out counts from the load's start. The
    // verdict stands once told, though the web thread has not looked yet.
    Impl& m = *mImpl;
    std::lock_guard<std::mutex> guard(gWebHandOffLock);
    m.FailIfTimedOut();
    if (m.loadFailed)
    {
        if (reason)
            *reason = m.loadError;
        return WEBPAGE_FAILED;
    }
    if (m.documentShown && !m.hostLoadOpen)
        return WEBPAGE_LOADED;
    return WEBPAGE_LOADING;
}

const char* CWebViewHost::GetCurrentGameAddress() const
{
    return gOnlineRoundPages.holePauseScreen.GetBuffer();
}

void CWebViewHost::PushInput(const InputEvent& event)
{
    Impl& m = *mImpl;
    if (!m.started)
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
    if (!m.started)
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
            callWaiting = true;
        }
    }
}

void CWebViewHost::Draw()
{
    Impl& m = *mImpl;
    if (!m.started || !m.texture || !gRenderer || gGameIdentifier.IsEmpty())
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
}
