#pragma once
// Data-block messages between the game and an outside program, the way the ball-flight program and the
// game window exchange them.
//
// A window is reached through a Unix-domain socket "<window title>.sock" in the runtime folder, on which
// its owner listens. A connection carries one or more messages: a data word and a byte count, both 32-bit
// little endian, then the bytes. The sender closes its writing side when it is done and waits until the
// receiver has closed the connection, so a send returns when the receiver has handled the message.
//
// The game's receiving end is polled on the main thread: the shell calls CopyDataChannel_Poll once per
// frame while it polls window events, and each complete message goes to the handler given to
// CopyDataChannel_Listen, as a window message kCopyDataMessage whose wParam is the process id of the
// sender (as the kernel reports it for the connection) and whose lParam points to a CopyDataRecord.

#include "Str.h"

#include <cstdint>
#include <sys/types.h>

struct CopyDataRecord
{
    uintptr_t dataWord; // the sender's data word
    uint32_t size;      // bytes at data
    const void* data;
};

// The window message of a data block.
constexpr uint32_t kCopyDataMessage = 0x4A;
// Larger messages are logged and dropped, with the connection that carried them.
constexpr uint32_t kCopyDataMaxBytes = 64 * 1024;

using CopyDataHandler = intptr_t (*)(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// "<runtime folder><title>.sock".
Zek::CStrL CopyData_SocketPath(const char* title);

// Starts listening under the title (a stale socket of an earlier run is replaced); a channel already open
// is closed first. False, with a log line, when the socket cannot be made.
bool CopyDataChannel_Listen(const char* title, CopyDataHandler handler);
// Accepts waiting connections and hands every complete message to the handler; never blocks. Call it on
// the main thread, once per frame; does nothing while no channel listens.
void CopyDataChannel_Poll(void* window);
// Closes the channel and its connections and removes the socket file.
void CopyDataChannel_Close();
bool CopyDataChannel_IsListening();

// Sends one message to the window with this title and waits at most timeoutMs for the receiver to
// finish with it. False when no one listens or the message could not be written.
bool CopyData_Send(const char* title, uint32_t dataWord, const void* data, uint32_t size, int timeoutMs = 1000);

// True when a window with this title listens; ownerPid (when given) receives the process id of the
// listener, as the kernel reports it. Only listeners of this user count.
bool CopyData_WindowExists(const char* title, pid_t* ownerPid = nullptr);
