#pragma once
// The web view host: the game service's HTML pages, rendered off-screen by the HTML engine (WebKit.h) on a
// web thread of their own and drawn by the main thread over the whole window, above the game's own GUI.
// The online lobby starts it and shows it full screen; during an online round the HUD keeps updating and
// drawing it. It is the golf play's CWebGui (installed with WebGui_Set at start-up).
//
// Threads: Start, Reopen, Close, Update, Draw, PushInput, SendCommand, QueueJsCall and Stop on the main thread;
// every call of the engine, and every move of the page's state (WebPage.h), on the web thread. What the two
// share (addresses, the pending script, the input ring, the pixel buffer and its changed rows, the page's state)
// is handed over under gWebHandOffLock, held only while copying.

#include <atomic>
#include <thread>

#include "engine/core/ConsoleVar.h"
#include "engine/core/Str.h"
#include "game/golf/play/WebGui.h"
#include "game/online/WebKit.h"
#include "game/online/WebPage.h"

class CStateManager;
namespace Zek
{
class CXmlNode;
}

extern CConsoleVar web_update;     // the web thread updates the engine (default on)
extern CConsoleVar web_input;      // registered with the others; nothing depends on it
extern CConsoleVar web_inspector;  // input also to the inspector, whose pixels are shown (default off)

// The seconds a page may take to show (its document parsed) before it counts as failed, and that a page may
// leave the view's check unanswered (a script that never ends) before it counts as hung: the setting
// "OnlinePageTimeout" of the settings root, whole seconds from 1 to kWebPageLongestTimeout (anything else: a
// warning and the default). The health check waits 5 seconds for its answer; a page brings its scripts and
// styles as well, so it gets more. Only the page's own time counts towards a hang: the time it waits in a call
// of its own for the game (a frame, the course folders' scan) is the game's. No single wait for the game lasts
// beyond the bridge's wait (JsBridge_WaitMs), so a page left unanswering for the time-out and that wait together
// is hung whatever it calls: calling the game is no answer.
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
// Whether the page's main frame may show a document from url: the one rule of the main frame, which the web
// process asks before each of its document requests (the bridge socket's thread calls this) and the host asks
// of each document that commits. Yes for the game's site and the stored region's game page
// (JsBridge_IsAllowedPage), and for the address the game itself last gave the running view and its site, as
// the address judge reads them (UrlTrust.h); otherwise no, with a log line naming the refused site once for
// each page the host loads, however often and whichever way (a script, a redirect, a form) the page tries it.
// The view whose bridge socket runs judges; with none (an engine that other code drives) the answer is yes.
// Any thread.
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
    // Empties the view when the game leaves the online part (OnlinePart_Update): a load asked for and not yet
    // begun is forgotten, the page shown goes with its web process (nothing of it runs or is drawn), its
    // waiting script and input are dropped, its calls that wait for the game are answered {"success": false,
    // "error": why} and later ones get it at once, a round text it handed over is dropped, and nothing loads,
    // runs or is sent to a page until Start or Reopen hands an address (which opens the bridge to the page
    // again). Closing a closed view does nothing.
    void Close(const char* why = nullptr);
    // The view runs and has not been closed since it was last given an address.
    bool IsOpen() const;
    // How the page stands (WebPage.h): the web thread's moves, with the host's requests that it has not taken
    // yet counted as taken (a load is on its way until it begins; its time-out, the setting's when it was asked
    // for, counts from its start, whatever the setting says later). A page that shows and navigates is loaded until its next document commits, then loading until that one
    // shows; when the navigation fails or is refused, the document it showed stays, and so does the state. A
    // load that a newer one broke off leaves the outcome to the newer one. reason (when given) gets why it
    // failed.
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
    // Hands the event to the page only while the player sees it: Draw put it on the screen in this frame or
    // the one before (a frame's input comes before its drawing), and nothing opaque was drawn over it since
    // (DrawnOver). The release of a key or button whose press the page heard reaches it all the same. Every
    // state hands its input over; this is the one gate.
    void PushInput(const InputEvent& event) override;
    void Update(float seconds) override;
    void Draw() override;
    // The player does not see what Draw put on the screen in this frame: the gate closes until the next Draw.
    void DrawnOver() override;

private:
    struct Impl;
    Impl* mImpl;
};

extern CWebViewHost gWebViewHost;
