#pragma once
// The sending side of data-block messages between the game and an outside program, the way the
// ball-flight program and the game window exchange them.
//
// A window is reached through the Unix-domain socket on which its owner listens (PlatformShell.h:
// WindowMessages_SocketPath of its title). A connection carries one or more messages: a data word and a
// byte count, both 32-bit little endian, then the bytes. The sender closes its writing side when it is
// done and waits until the receiver has closed the connection, so a send returns when the receiver has
// handled the message.
//
// The game receives through its window's own listener (WindowMessages_Listen, polled with the window's
// events on the main thread): each message reaches the window procedure as kWindowMessageCopyData with
// the sender's process id, as the kernel reports it for the connection, as wParam and a WindowCopyData
// pointer as lParam.

#include "engine/core/PlatformShell.h"

#include <cstdint>
#include <sys/types.h>

// The window message of a data block.
constexpr uint32_t kCopyDataMessage = kWindowMessageCopyData;

// Sends one message to the window with this title and waits at most timeoutMs for the receiver to
// finish with it. False when no one of this user listens or the message could not be written.
bool CopyData_Send(const char* title, uint32_t dataWord, const void* data, uint32_t size, int timeoutMs = 1000);

// True when a window with this title listens; ownerPid (when given) receives the process id of the
// listener, as the kernel reports it. Only listeners of this user count.
bool CopyData_WindowExists(const char* title, pid_t* ownerPid = nullptr);
