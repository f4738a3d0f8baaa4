#pragma once
// The game's end of the bridge between the page's bound JavaScript functions and the game: the web
// process's extension (game/online/webextension) connects to a Unix-domain socket in the runtime folder and
// sends each call as one message; a thread of the game reads it, answers it through JsBridge_Call and
// writes the answer back, while the page's script waits for it.
//
// Messages in both directions: a 4-byte little-endian length, then that many bytes of UTF-8 JSON (at most
// kJsBridgeMessageMax bytes; a longer one ends the connection with a log line).
//   call:   {"url": the address of the document the function was bound into, when it was bound,
//            "origin": the engine's security origin of that document ("null" when opaque; a call without it
//            counts as opaque and is refused),
//            "current": true while that document is still its frame's (a call without it is refused),
//            "name": the function, "args": [text or null, ...]}
//   answer: {"result": text or null}
//   console (one-way, no answer): {"console": {"source": a WebConsoleSource, "text": the message}}
//   page:   {"navigate": the address of the main frame's next document, before it is asked for}
//   answer: {"result": "shown"} when the main frame may show it (WebView_AllowMainFrame), else {"result": null}
// Only processes of the game's own user may connect (the peer's credentials are checked); the socket lives
// in a folder of its own that only the user can enter.
//
// Limits: at most kJsBridgeMaxConnections connections are served at once (the web process needs one or two);
// one more is closed at once, with one log line for a run of them. A connection that sends nothing for the
// read time-out, or does not finish a message within it, is closed; the extension connects again at its next
// message. A message's bytes are stored as they arrive.

#include "engine/core/Str.h"
#include "game/online/JsBridgeLimits.h"

// The socket's path for this run of the program: a fresh private folder in the runtime folder.
Zek::CStrL JsBridgeSocket_MakePath();
constexpr int kJsBridgeMaxConnections = 4;
constexpr int kJsBridgeReadTimeoutMs = 10000;

// Binds the socket at path (made the user's alone) and starts the accepting thread; false (with a log line)
// when the socket cannot be made or is running already. Each connection is served by a thread of its own:
// a call waiting in JsBridge_Call holds up only its own connection. A message that is too long ends its
// connection; one that is neither a call nor a console message is ignored (no answer); both are logged.
bool JsBridgeSocket_Start(const char* path);
// The read time-out of the connections accepted from now on; 0 restores kJsBridgeReadTimeoutMs (tests
// shorten it).
void JsBridgeSocket_SetReadTimeoutMs(int ms);
// Closes the socket and its connections, joins the threads and removes the socket file and, when
// JsBridgeSocket_MakePath made it, its folder. A call still waiting in JsBridge_Call keeps its thread until
// it returns: JsBridge_Shutdown first.
void JsBridgeSocket_Stop();
bool JsBridgeSocket_IsRunning();
