#pragma once
// The web view host: the game service's HTML pages, rendered off-screen by the HTML engine (WebKit.h) on a
// web thread of their own and drawn by the main thread over the whole window, above the game's own GUI.
// The online lobby starts it and shows it full screen; during an online round the HUD keeps updating and
// drawing it. It is the golf play's CWebGui (installed with WebGui_Set at start-up).
//
// Threads: Start, Update, Draw, PushInput, SendCommand, QueueJsCall and Stop on the main thread; every call
// of the engine on the web thread. What the two share (addresses, the pending script, the input ring, the
// pixel buffer and its changed rows) is handed over under gWebHandOffLock, held only while copying.

#include <atomic>
#include <thread>

#include "engine/core/ConsoleVar.h"
#include "engine/core/Str.h"
#include "game/golf/play/WebGui.h"
#include "game/online/WebKit.h"

class CStateManager;
namespace Zek
{
class CXmlNode;
}

extern CConsoleVar web_update;     // the web thread updates the engine (default on)
extern CConsoleVar web_input;      // registered with the others; nothing depends on it
extern CConsoleVar web_inspector;  // input also to the inspector, whose pixels are shown (default off)

// How the page stands.
enum WebPageState
{
    WEBPAGE_LOADING,  // under way, for at most the page time-out
    WEBPAGE_LOADED,   // the view shows a live document of the page: its main frame's document has been parsed,
                      // whatever its pictures and inner frames still do
    WEBPAGE_FAILED,   // nothing of the page may show: the load failed or came to nothing within the time-out,
                      // the server answered with an error status, the main frame went to a site that is not
                      // the game's, the page stopped answering for the time-out, its web process ended, it
                      // closed its window, or the HTML engine is missing. It stays so until the host loads a
                      // page again; the view is made anew when the page itself is gone.
};

// The seconds a page may take to show (its document parsed) before it counts as failed, and that a page may
// leave the view's check unanswered (a script that never ends) before it counts as hung: the setting
// "OnlinePageTimeout" of the settings root, whole seconds from 1 to kWebPageLongestTimeout (anything else: a
// warning and the default). The health check waits 5 seconds for its answer; a page brings its scripts and
// styles as well, so it gets more. A page that waits for a call of its own to the game is not hung.
constexpr int kWebPageDefaultTimeout = 20;
constexpr int kWebPageLongestTimeout = 600;
void WebViewSettings_Read(const Zek::CXmlNode* root);
void WebViewSettings_Write(Zek::CXmlNode* root);
// The time-out in seconds (a test may give a fraction); a value not above 0 gives the default.
void WebView_SetPageTimeout(float seconds);
float WebView_GetPageTimeout();

// The view size for a window: 1600 x 1200 below an aspect of 1.5, else 1920 x 1080.
void WebView_SizeForWindow(int windowWidth, int windowHeight, int& width, int& height);
// The address rule: the first "//" whose first slash stands at an index above 6 loses one slash.
Zek::CStr WebView_FixAddress(const char* address);
// The engine's key (an X keysym) for a game key code (GLFW); 0 for a key the page does not get.
uint32_t WebView_KeysymForKey(int key);
// Whether the page's main frame may show a document from url: the web process asks before each of its document
// requests (the bridge socket's thread calls this). Yes for the game's site and the stored region's game page
// (JsBridge_IsAllowedPage), and for the address the game itself last gave the running view and its site;
// otherwise a log line naming the refused site, and no. The view whose bridge socket runs judges; with none
// (an engine that other code drives) the answer is yes. Any thread.
bool WebView_AllowMainFrame(const char* url);
// Writes one console message of a page to the web log ("src: %s \nmsg: %s \n################ \n"); any
// thread. The source's name is the WebConsoleSource's ("XML", "JS", ... "Other"), empty outside 0..10.
void WebView_LogConsoleMessage(int source, const char* text);

// A frame against the host's pixel buffer (width x height BGRA, rows width * 4 bytes apart; only the part of
// the frame inside it counts): the first and the last row that differ, false when none does. CopyRows
// copies rows first..last of the frame into the buffer, the frame's stride handled. The web thread's frame
// step, kept apart for its benchmark.
bool WebView_FindChangedRows(const WebKitFrame& frame, const uint8_t* buffer, int width, int height, int& first,
                             int& last);
void WebView_CopyRows(const WebKitFrame& frame, uint8_t* buffer, int width, int height, int first, int last);
// The engine's pixels carry premultiplied colour; the 2-D batch blends straight alpha. Copies pixels BGRA
// pixels from bgra to out with the colour divided by the alpha (opaque and clear pixels as they are).
void WebView_Unpremultiply(const uint8_t* bgra, uint8_t* out, size_t pixels);

class CWebViewHost : public CWebGui
{
public:
    static constexpr int kInputRing = 128;

    CWebViewHost();
    ~CWebViewHost() override;

    // The engine the web thread will use (the game's WPE kit unless a test hands another before Start);
    // the host owns it.
    void SetKit(IWebKit* kit);

    // Starts the view with url (the first call: view size, the "webview" texture, the web thread, the
    // bridge socket) or points the running view at url. Always true.
    bool Start(Zek::CStr url, CStateManager* stateManager);
    bool IsStarted() const;
    // Points the running view at url and loads it even when it is the address shown (a page that found no
    // service, or failed to load, is loaded anew).
    void Reopen(const Zek::CStr& url);
    // How the page stands: the engine's reports, and the time-out counted from the load's start. A page that
    // shows and navigates is loading until its next document shows; when that load fails or is refused, the
    // document it showed stays, and so does the state. A load that a newer one broke off leaves the outcome
    // to the newer one. reason (when given) gets why it failed.
    WebPageState GetPageState(Zek::CStrL* reason = nullptr) const;
    // The rule of WebView_AllowMainFrame for this host, without the log line.
    bool MayShowPage(const char* url) const;
    // WebView_AllowMainFrame for this host.
    bool AllowMainFrame(const char* url);
    // Ends the web thread (joined) and the bridge, and releases the texture; the program's shutdown calls
    // it before the renderer goes.
    void Stop();

    // CWebGui
    void QueueJsCall(const char* text) override;
    void SendCommand(int command) override;
    const char* GetCurrentGameAddress() const override;
    void PushInput(const InputEvent& event) override;
    void Update(float seconds) override;
    void Draw() override;

private:
    struct Impl;
    Impl* mImpl;
};

extern CWebViewHost gWebViewHost;
