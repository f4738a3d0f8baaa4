// The web view host: the page view runs on the web thread (WebViewThread.cpp), which owns every call of the
// HTML engine; the main thread hands it addresses, scripts and input and takes its frames, all through
// gWebHandOffLock, which either side holds only while it copies. This file holds the view's life on the main
// thread (start, reopen, close, stop, the page's calls and download news) and the rule of the main frame's
// documents; the input and the frames have files of their own (WebViewInput.cpp, WebViewFrames.cpp).

#include "game/online/WebView.h"
#include "game/online/WebViewImpl.h"

#include "engine/core/ExitStops.h"
#include "engine/core/Log.h"
#include "engine/core/Xml.h"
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

#include <cstdlib>
#include <cstring>
#include <vector>

CConsoleVar web_update("web_update", true);
CConsoleVar web_input("web_input", true);
CConsoleVar web_inspector("web_inspector", false);

CWebViewHost gWebViewHost;

namespace WebViewInternal
{
// The page time-out in seconds: set by the main thread, read by the web thread too.
std::atomic<float> gPageTimeout{float(kWebPageDefaultTimeout)};
}  // namespace WebViewInternal

using WebViewInternal::gPageTimeout;

namespace
{
const char* const kConsoleSources[] = {"XML",       "JS",  "Network",  "ConsoleAPI",     "Storage", "AppCache",
                                       "Rendering", "CSS", "Security", "ContentBlocker", "Other"};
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

void WebView_LogConsoleMessage(int source, const char* text)
{
    const char* name = source >= 0 && source <= WEB_SOURCE_OTHER ? kConsoleSources[source] : "";
    const Zek::CPageLines forThePage;  // the page's own words, within its room of the log
    gOnlineClient.WebLog().Printf("src: %s \nmsg: %s \n################ \n", name, text ? text : "");
}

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
