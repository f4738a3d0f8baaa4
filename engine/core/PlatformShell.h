#pragma once
// The platform services of the application shell: the single-instance guard, raising the running
// instance's window, and the window-message channel through which outside programs (the ball-flight
// program) send data blocks to the game window.
//
// On this platform the guard is an exclusive flock on "<name>.lock" in the runtime folder, and the
// window is reached through a Unix-domain socket "<window title>.sock" in the same folder, on which the
// first instance listens. A connection carries either the five bytes "raise" (a second start asks the
// first to come to the front) or data-block messages: a data word and a byte count, both 32-bit little
// endian, then the bytes; the sender closes its side when done. Only connections from the same user are
// accepted. The message reaches the window procedure as kWindowMessageCopyData with the sender's process
// id as wParam and a WindowCopyData pointer as lParam.
//
// The listener never waits on a sender: each poll reads what has arrived into the connection's own
// buffer, and a connection that has not finished its message within a short deadline, grows past the
// largest message or is one too many is closed. Refusals are logged once per sending process, with the
// size and never the bytes, so a stranger cannot stall the frame or fill the log.

#include "engine/core/Str.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a data-block message hands to the window-procedure hook, as the lParam of kWindowMessageCopyData.
struct WindowCopyData
{
    uintptr_t id;   // the sender's message id
    uint32_t size;  // bytes at data
    const void* data;
};

constexpr uint32_t kWindowMessageCopyData = 0x4A;
constexpr uint32_t kWindowMessageMaxBytes = 1 << 20;

// Takes the named single-instance lock for the life of the process; false when another process holds it.
bool Platform_AcquireSingleInstance(const char* mutexName);
// Asks the running instance whose window has this title to come to the front; false when none listens.
bool Platform_RaiseRunningWindow(const char* windowTitle);

// Called for a "raise" request.
using WindowRaiseFn = void (*)();
// Called for a data-block message (message kWindowMessageCopyData, lParam a WindowCopyData pointer).
using WindowMessageFn = intptr_t (*)(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Starts listening for the window's title (replacing a stale socket of an earlier run). False when the
// socket could not be made; the game runs on without it.
bool WindowMessages_Listen(const char* windowTitle, WindowRaiseFn onRaise);
// Takes what arrived since the last call without blocking and hands it on, on the calling (main) thread.
void WindowMessages_Poll(void* window, WindowMessageFn onMessage);
// Closes the socket and removes its file.
void WindowMessages_Close();
// The socket file of the window with this title: "<runtime folder><title>.sock", the title's characters
// other than letters, digits, '-', '_' and '.' turned into '_'. For senders that talk to the socket
// themselves.
Zek::CStrL WindowMessages_SocketPath(const char* windowTitle);
// Sends one data-block message to the window with this title; for the sender side and tests.
bool WindowMessages_Send(const char* windowTitle, uint32_t id, const void* data, uint32_t size);

// Lets a refusal be logged once per sending process (any id: a process id, -1 for another user), so a
// sender that repeats itself cannot fill the log. Remembers a bounded number of senders; refusals from
// further ones are not logged.
class CSenderLogGate
{
public:
    // True the first time this sender is seen: log the refusal then.
    bool First(long sender);
    void Clear();

private:
    static constexpr std::size_t kMaxSenders = 64;
    std::vector<long> mSeen;
};

// ---- Starting helper programs: opening links and the file-open dialog ----
// Programs are started with an argument vector through posix_spawn, never through a shell, so nothing in an
// argument (a link, a title, a folder) is ever read as a command. The spawner is a seam: tests install a
// fake that records the argument vectors and answers for the programs.
class IProgramSpawner
{
public:
    virtual ~IProgramSpawner() = default;
    // The full path of a program found on the search path ("PATH"); empty when there is none.
    virtual std::string Find(const char* program) = 0;
    // Starts the program at path with argv (argv[0] the program's name), standard input from "/dev/null".
    // Without output the program runs on by itself (it is reaped later) and the answer is 0 once it
    // started. With output the call waits for it to end, collects its standard output (at most 64 KiB) and
    // answers its exit status. -1 when it could not be started.
    virtual int Run(const std::string& path, const std::vector<std::string>& argv, std::string* output) = 0;
};
// The spawner in use; null puts the platform's own back.
void Platform_SetSpawner(IProgramSpawner* spawner);
IProgramSpawner& Platform_GetSpawner();

// Opens a web link in the user's browser with "xdg-open". Only "http://" and "https://" links of printable
// characters without blanks (at most 2048 of them) are opened; anything else is refused with a log line.
// Without "xdg-open" it logs and does nothing. True when the opener was started.
bool Platform_OpenUrl(const char* url);
