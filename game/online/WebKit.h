#pragma once
// The HTML engine as the web view host uses it: one off-screen page view that loads addresses, takes
// mouse, scroll and key input, evaluates scripts and hands out its rendered frames as CPU pixels. Two
// back-ends stand behind it: WPE WebKit (WebKitWpe.cpp, the game's) and a headless stand-in for the tests
// (WebKitHeadless.h), which behaves the same way as far as the host can see.
//
// Threads: every call of an IWebKit, and every call of its listener, happens on the web thread (the thread
// that called Create). The page's bound JavaScript functions do not pass through here: the engine's web
// process forwards them over the bridge socket (JsBridgeSocket.h).
//
// Which sites the page's main frame may show is not the kit's to judge: the bridge's web-process extension
// asks the game over the same socket before each document request of the main frame (redirects included),
// and the host checks each document that commits all the same (WebView.h).

#include <cstdint>

#include "engine/core/Str.h"

struct WebKitConfig
{
    int width = 1920;  // the page view in pixels
    int height = 1080;
    Zek::CStrL cacheFolder;      // the engine's disk cache (write root + "cache")
    Zek::CStrL extensionFolder;  // the folder holding the bridge's web-process extension
    Zek::CStrL bridgeSocket;     // the bridge socket's path, handed to the extension
};

// One rendered frame: premultiplied BGRA, rows from the top, stride bytes apart. Valid until the next call
// of the kit.
struct WebKitFrame
{
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

enum WebMouseButton
{
    WEB_BUTTON_NONE = 0,
    WEB_BUTTON_LEFT = 1,
    WEB_BUTTON_RIGHT = 2,
};

// The console messages' sources, as the web log names them.
enum WebConsoleSource
{
    WEB_SOURCE_XML = 0,
    WEB_SOURCE_JS = 1,
    WEB_SOURCE_NETWORK = 2,
    WEB_SOURCE_CONSOLE_API = 3,
    WEB_SOURCE_STORAGE = 4,
    WEB_SOURCE_APP_CACHE = 5,
    WEB_SOURCE_RENDERING = 6,
    WEB_SOURCE_CSS = 7,
    WEB_SOURCE_SECURITY = 8,
    WEB_SOURCE_CONTENT_BLOCKER = 9,
    WEB_SOURCE_OTHER = 10,
};

class IWebKitListener
{
public:
    virtual ~IWebKitListener() = default;
    // A load of the page began at url: one the host asked for, or the page's own navigation.
    virtual void OnLoadStarted(const char* url) = 0;
    // A new document replaced the old one at url; the bound functions are present before its scripts run.
    virtual void OnLoadCommitted(const char* url) = 0;
    // The document just committed came with an HTTP error status (400 and up): the server's page about the
    // error, not the page asked for. Right after its OnLoadCommitted.
    virtual void OnErrorStatus(const char* url, int status)
    {
        (void)url;
        (void)status;
    }
    // The main frame's document at url has been parsed (the page's "DOMContentLoaded") and the engine has drawn
    // it: it shows and runs, whatever its pictures and inner frames still do. A document the engine does not
    // draw (one whose style sheet never comes) is never reported. Not reported for a document restored from the
    // engine's page cache, whose OnLoadFinished says the same.
    virtual void OnDocumentReady(const char* url) { (void)url; }
    // The main frame's document was replaced by another without a load: a script's result put in the page's
    // place (a "javascript:" address), which stands at the page's address with whatever the script wrote.
    // Reported once that document has been parsed.
    virtual void OnDocumentReplaced(const char* url) { (void)url; }
    // Nothing of the page runs any more: its web process crashed, was killed or ended, or the page closed
    // its window. The view keeps no page (a later Load starts a new web process); why says which, for the
    // log.
    virtual void OnViewGone(const char* why) { (void)why; }
    // The document at url has loaded: from now on scripts may be evaluated in it. A load that failed is
    // reported finished as well, right after its failure.
    virtual void OnLoadFinished(const char* url) = 0;
    // The load of url ended without a loaded document, and the view keeps the document it had. interrupted:
    // it was only broken off by a newer load, which decides; otherwise it failed (no connection, no answer, or
    // an answer the view does not show, such as a refused download) and the engine's error page is not
    // shown.
    virtual void OnLoadFailed(const char* url, const char* error, bool interrupted) = 0;
    // A message of the page's console.
    virtual void OnConsoleMessage(int source, const char* text) = 0;
    // A line of the engine's own log.
    virtual void OnKitLog(const char* text) = 0;
    // The result of an Evaluate, as text ("undefined", a number, a string's text, or the exception's text).
    virtual void OnScriptResult(const char* text) = 0;
};

class IWebKit
{
public:
    virtual ~IWebKit() = default;
    // Makes the engine and its page view of the configured size, transparent; false (with a log line) when
    // the engine cannot be started. The view reports to listener; the engine's own log lines go to the listener
    // of the newest view.
    virtual bool Create(const WebKitConfig& config, IWebKitListener* listener) = 0;
    // Releases the page view and the engine; the kit may be created again afterwards.
    virtual void Destroy() = 0;
    // Releases the page view (its web process ended at once, whatever it runs) and makes a new, empty one of
    // the same size on the same engine, which reports to listener: where a page has gone, without a new
    // engine's processes. Whatever the view that went still reports (what it had on its way as it went) goes
    // to the listener it was made with, never to the new one, until Destroy. False (with a log line) when no
    // view could be made; the kit is then as after Destroy for all but Destroy itself.
    virtual bool RemakeView(IWebKitListener* listener) = 0;
    virtual void Load(const char* url) = 0;
    // Runs the engine's pending work (timers, loading, scripts, painting) without waiting; the listener is
    // called from in here.
    virtual void Update() = 0;
    // The newest frame when one arrived since the last call (frame filled, true); false otherwise.
    virtual bool TakeFrame(WebKitFrame& frame) = 0;

    // Input in view pixels, y from the top.
    virtual void MouseDown(int x, int y, WebMouseButton button) = 0;
    virtual void MouseUp(int x, int y, WebMouseButton button) = 0;
    // A move; button is the one held down (a drag), WEB_BUTTON_NONE for a plain move.
    virtual void MouseMove(int x, int y, WebMouseButton button) = 0;
    // Scrolls by pixels (positive dy down the page).
    virtual void Scroll(int dx, int dy) = 0;
    // A key going down or up: key is an X keysym (WebKeys.h), which the host maps from the game's key codes.
    virtual void Key(uint32_t keysym, bool down) = 0;
    // Typed text (UTF-8), as the characters of a key press.
    virtual void Text(const char* utf8) = 0;

    // Evaluates script in the page's main frame; the listener's OnScriptResult gets its result.
    virtual void Evaluate(const char* script) = 0;

    // How long the page's web process has left a check of the kit unanswered, in seconds: 0 while it
    // answers. The kit asks about once a second once a document has committed, in a script world of its own
    // that the page does not see; a page whose script never ends (or that waits for a long call of its own)
    // answers nothing meanwhile.
    virtual float UnansweredSeconds() = 0;

    // The page's inspector (the console variable "web_inspector"): while on, TakeFrame gives the inspector's
    // frames and the input goes to the inspector as well. False, with a log line, when the engine has none.
    virtual bool SetInspector(bool on) = 0;
};

// The game's engine: WPE WebKit with the fdo back-end's shared-memory frames.
IWebKit* WebKit_CreateWpe();
