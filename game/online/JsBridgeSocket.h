#pragma once
// The game's end of the bridge between the page's bound JavaScript functions and the game: the web
// process's extension (game/online/webextension) connects to a Unix-domain socket in the runtime folder and
// sends each call as one message; a thread of the game reads it, answers it through JsBridge_Call and
// writes the answer back, while the page's script waits for it.
//
// Messages in both directions: a 4-byte little-endian length, then that many bytes of UTF-8 JSON (at most
// kJsBridgeMessageMax bytes; a longer one ends the connection with a log line).
//   call:   {"url": the calling frame's address, "name": the function, "args": [text or null, ...]}
//   answer: {"result": text or null}
//   console (one-way, no answer): {"console": {"source": a WebConsoleSource, "text": the message}}
// Only processes of the game's own user may connect (the peer's credentials are checked); the socket lives
// in a folder of its own that only the user can enter.

#include "engine/core/Str.h"

constexpr int kJsBridgeMessageMax = 1 << 20;

// The socket's path for this run of the program: a fresh private folder in the runtime folder.
Zek::CStrL JsBridgeSocket_MakePath();
// Binds the socket at path (made the user's alone) and starts the accepting thread; false (with a log line)
// when the socket cannot be made or is running already. Each connection is served by a thread of its own:
// a call waiting in JsBridge_Call holds up only its own connection. A message that is too long ends its
// connection; one that is neither a call nor a console message is ignored (no answer); both are logged.
bool JsBridgeSocket_Start(const char* path);
// Closes the socket and its connections, joins the threads and removes the socket file and, when
// JsBridgeSocket_MakePath made it, its folder. A call still waiting in JsBridge_Call keeps its thread until
// it returns: JsBridge_Shutdown first.
void JsBridgeSocket_Stop();
bool JsBridgeSocket_IsRunning();
