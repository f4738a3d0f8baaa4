#include "engine/core/PlatformShell.h"

#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Str.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace
{
int gLockFd = -1;
int gListenFd = -1;
Zek::CStrL gSocketPath;
WindowRaiseFn gOnRaise = nullptr;

// Names become file names: anything but letters, digits, '-', '_' and '.' turns into '_'.
Zek::CStrL RuntimePath(const char* name, const char* extension)
{
    Zek::CStrL path = Platform_GetRuntimeFolder();
    for (const char* p = name; *p; ++p)
    {
        const char c = *p;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        path.AppendChar(plain ? c : '_');
    }
    path.Append(extension);
    return path;
}

bool FillAddress(const Zek::CStrL& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    if (path.Length() + 1 > static_cast<int>(sizeof(address.sun_path)))
        return false;
    std::memcpy(address.sun_path, path.GetBuffer(), static_cast<size_t>(path.Length()) + 1);
    return true;
}

int ConnectTo(const char* windowTitle)
{
    sockaddr_un address;
    if (!FillAddress(RuntimePath(windowTitle, ".sock"), address))
        return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The sender's process id when it runs as the same user; -1 otherwise.
pid_t SameUserPeer(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || credentials.uid != getuid())
        return -1;
    return credentials.pid;
}

uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// A sender writes its whole message at once and closes its side; nothing legitimate needs longer.
constexpr int kMessageDeadlineMs = 2000;
// Connections still being read; past this the oldest is dropped, so a flood cannot keep the real
// sender out.
constexpr size_t kMaxOpenConnections = 16;
// New connections taken per poll, and bytes read per poll over all connections: what one frame spends.
constexpr int kAcceptsPerPoll = 64;
constexpr size_t kReadBudgetPerPoll = 4u << 20;
// Data blocks handed on from one connection; the sender side puts one in each.
constexpr int kMaxBlocksPerConnection = 64;
// The largest connection: one message of the largest size with its header.
constexpr size_t kMaxConnectionBytes = kWindowMessageMaxBytes + 8;

using Clock = std::chrono::steady_clock;

// One connection being read: it is handed on once its sender has closed its side.
struct Connection
{
    int fd = -1;
    pid_t sender = -1;
    std::vector<uint8_t> bytes;
    Clock::time_point deadline;
};

std::vector<Connection> gConnections;
CSenderLogGate gRefusalLog;

enum class ReadResult
{
    Waiting,   // the sender has not finished yet
    Complete,  // the sender closed its side: the message is whole
    Failed     // the connection broke or grew past the largest message (logged)
};

// Reads what the connection has without waiting, within the poll's byte budget.
ReadResult ReadAvailable(Connection& c, size_t& budget)
{
    uint8_t buffer[64 * 1024];
    while (budget > 0)
    {
        const size_t want = budget < sizeof(buffer) ? budget : sizeof(buffer);
        const ssize_t n = recv(c.fd, buffer, want, MSG_DONTWAIT);
        if (n == 0)
            return ReadResult::Complete;
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return (errno == EAGAIN || errno == EWOULDBLOCK) ? ReadResult::Waiting : ReadResult::Failed;
        }
        budget -= static_cast<size_t>(n);
        if (c.bytes.size() + static_cast<size_t>(n) > kMaxConnectionBytes)
        {
            if (gRefusalLog.First(c.sender))
                gLog.Warning("Window message from process %d dropped: more than %u bytes", static_cast<int>(c.sender),
                             kWindowMessageMaxBytes);
            return ReadResult::Failed;
        }
        c.bytes.insert(c.bytes.end(), buffer, buffer + n);
    }
    return ReadResult::Waiting;
}

// Hands a whole message on: the raise request, or the data blocks it carries.
void Deliver(const Connection& c, void* window, WindowMessageFn onMessage)
{
    const std::vector<uint8_t>& bytes = c.bytes;
    if (bytes.size() == 5 && std::memcmp(bytes.data(), "raise", 5) == 0)
    {
        gLog.Printf("A second start asked this window to come to the front\n");
        if (gOnRaise)
            gOnRaise();
        return;
    }
    size_t pos = 0;
    int blocks = 0;
    while (pos + 8 <= bytes.size() && blocks < kMaxBlocksPerConnection)
    {
        const uint32_t id = ReadU32(&bytes[pos]);
        const uint32_t size = ReadU32(&bytes[pos + 4]);
        if (size > kWindowMessageMaxBytes || pos + 8 + size > bytes.size())
            break;
        WindowCopyData copy{id, size, bytes.data() + pos + 8};
        if (onMessage)
            onMessage(window, kWindowMessageCopyData, static_cast<uintptr_t>(c.sender),
                      reinterpret_cast<intptr_t>(&copy));
        pos += 8 + size;
        ++blocks;
    }
    if (pos != bytes.size() && gRefusalLog.First(c.sender))
        gLog.Warning("Window message from process %d: %d of its %d bytes dropped (malformed or too many blocks)",
                     static_cast<int>(c.sender), static_cast<int>(bytes.size() - pos), static_cast<int>(bytes.size()));
}

void CloseConnection(Connection& c)
{
    if (c.fd >= 0)
        close(c.fd);
    c.fd = -1;
}

void CloseAllConnections()
{
    for (Connection& c : gConnections)
        CloseConnection(c);
    gConnections.clear();
}

// Takes the connection at index out of the list, hands its message on when whole, and closes it.
void Finish(size_t index, ReadResult result, void* window, WindowMessageFn onMessage)
{
    Connection c = std::move(gConnections[index]);
    gConnections.erase(gConnections.begin() + static_cast<std::ptrdiff_t>(index));
    if (result == ReadResult::Complete)
        Deliver(c, window, onMessage);
    // Closing tells the sender that its message was handled.
    CloseConnection(c);
}
}  // namespace

bool CSenderLogGate::First(long sender)
{
    for (long seen : mSeen)
        if (seen == sender)
            return false;
    if (mSeen.size() >= kMaxSenders)
        return false;
    mSeen.push_back(sender);
    return true;
}

void CSenderLogGate::Clear()
{
    mSeen.clear();
}

bool Platform_AcquireSingleInstance(const char* mutexName)
{
    if (gLockFd >= 0)
        return true;
    const Zek::CStrL path = RuntimePath(mutexName, ".lock");
    const int fd = open(path.GetBuffer(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;  // without a lock file there is no way to tell: run rather than refuse
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        close(fd);
        return false;
    }
    gLockFd = fd;  // held until the process ends
    return true;
}

bool Platform_RaiseRunningWindow(const char* windowTitle)
{
    const int fd = ConnectTo(windowTitle);
    if (fd < 0)
        return false;
    const bool sent = SendAll(fd, "raise", 5);
    close(fd);
    return sent;
}

bool WindowMessages_Listen(const char* windowTitle, WindowRaiseFn onRaise)
{
    WindowMessages_Close();
    gOnRaise = onRaise;
    gSocketPath = RuntimePath(windowTitle, ".sock");
    sockaddr_un address;
    if (!FillAddress(gSocketPath, address))
        return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The single-instance lock is held, so a socket file left here belongs to an earlier run.
    unlink(gSocketPath.GetBuffer());
    bool bound = false;
    {
        const CPlatformOwnerOnlyFiles ownerOnly;
        bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    if (!bound || listen(fd, 64) != 0)
    {
        gLog.Warning("Could not listen for window messages on '%s'", gSocketPath.GetBuffer());
        close(fd);
        return false;
    }
    gListenFd = fd;
    return true;
}

void WindowMessages_Poll(void* window, WindowMessageFn onMessage)
{
    if (gListenFd < 0)
        return;
    size_t budget = kReadBudgetPerPoll;
    const Clock::time_point now = Clock::now();

    // The connections already open first: a sender that finished is handed on before new ones come in.
    for (size_t i = 0; i < gConnections.size() && gListenFd >= 0;)
    {
        Connection& c = gConnections[i];
        ReadResult result = ReadAvailable(c, budget);
        if (result == ReadResult::Waiting && now >= c.deadline)
        {
            if (gRefusalLog.First(c.sender))
                gLog.Warning("Window message from process %d dropped: not finished within %d ms (%d bytes)",
                             static_cast<int>(c.sender), kMessageDeadlineMs, static_cast<int>(c.bytes.size()));
            result = ReadResult::Failed;
        }
        if (result == ReadResult::Waiting)
        {
            ++i;
            continue;
        }
        Finish(i, result, window, onMessage);
    }

    for (int accepted = 0; accepted < kAcceptsPerPoll && gListenFd >= 0; ++accepted)
    {
        const int fd = accept4(gListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        Connection c;
        c.fd = fd;
        c.sender = SameUserPeer(fd);
        if (c.sender < 0)
        {
            if (gRefusalLog.First(-1))
                gLog.Warning("Window message from another user refused");
            CloseConnection(c);
            continue;
        }
        c.deadline = Clock::now() + std::chrono::milliseconds(kMessageDeadlineMs);
        // A sender writes before it connects through: most messages are whole right away.
        const ReadResult result = ReadAvailable(c, budget);
        gConnections.push_back(std::move(c));
        if (result != ReadResult::Waiting)
        {
            Finish(gConnections.size() - 1, result, window, onMessage);
            continue;
        }
        if (gConnections.size() > kMaxOpenConnections)
        {
            Connection& oldest = gConnections.front();
            if (gRefusalLog.First(oldest.sender))
                gLog.Warning("Window message from process %d dropped: too many connections waiting",
                             static_cast<int>(oldest.sender));
            Finish(0, ReadResult::Failed, window, onMessage);
        }
    }
}

void WindowMessages_Close()
{
    CloseAllConnections();
    gRefusalLog.Clear();
    if (gListenFd >= 0)
    {
        close(gListenFd);
        gListenFd = -1;
        unlink(gSocketPath.GetBuffer());
    }
}

Zek::CStrL WindowMessages_SocketPath(const char* windowTitle)
{
    return RuntimePath(windowTitle ? windowTitle : "", ".sock");
}

bool WindowMessages_Send(const char* windowTitle, uint32_t id, const void* data, uint32_t size)
{
    if (size > kWindowMessageMaxBytes)
        return false;
    const int fd = ConnectTo(windowTitle);
    if (fd < 0)
        return false;
    uint8_t header[8];
    for (int i = 0; i < 4; ++i)
    {
        header[i] = static_cast<uint8_t>(id >> (8 * i));
        header[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    }
    const bool sent = SendAll(fd, header, sizeof(header)) && (size == 0 || SendAll(fd, data, size));
    close(fd);
    return sent;
}
