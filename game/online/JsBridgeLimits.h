#pragma once
// The limits both ends of the bridge socket agree on: the game's (JsBridge, JsBridgeSocket) and the web
// process's extension, which includes nothing else of the game.
//
// A page's call that acts on the game waits for the main thread's frame. That frame may itself be held up by
// one blocking wait (a request of the online client, at most its whole time-out), so the bridge waits well
// beyond any such wait: one slow request never turns a page's call into null. The extension gives up on an
// answer only after the game has given up on the frame, so the null the page then gets is the game's own.

// The largest message either side sends.
constexpr int kJsBridgeMessageMax = 1 << 20;
// How long a call waits for the main thread. Past it, a call whose answer does not depend on its run gets that
// answer and is carried out at the game's next frame; any other is withdrawn, never run, and answers why.
constexpr int kJsBridgeWaitMs = 15000;
// How long the extension waits for the game's answer to one call.
constexpr int kJsBridgeCallTimeoutMs = kJsBridgeWaitMs + 5000;
static_assert(kJsBridgeCallTimeoutMs > kJsBridgeWaitMs, "the page must not give up before the game does");

// What the extension asks for instead of a main-frame document the game refused: an address no engine loads,
// so the load fails without a request and the page keeps the document it shows. The game's report of that
// failed load names it.
constexpr const char* kJsBridgeRefusedAddress = "zel-refused:";
