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

// Reads everything a connection sends, waiting at most timeoutMs between pieces; the sender closes its
// end when done. Stops past the largest message.
bool ReadAll(int fd, std::vector<uint8_t>& out, int timeoutMs)
{
    uint8_t buffer[4096];
    for (;;)
    {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, timeoutMs);
        if (ready <= 0)
            return false;
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.insert(out.end(), buffer, buffer + n);
        if (out.size() > kWindowMessageMaxBytes + 8)
            return false;
    }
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

void HandleConnection(int fd, void* window, WindowMessageFn onMessage)
{
    const pid_t sender = SameUserPeer(fd);
    if (sender < 0)
    {
        gLog.Warning("Window message from another user refused");
        return;
    }
    std::vector<uint8_t> bytes;
    if (!ReadAll(fd, bytes, 200))
    {
        gLog.Warning("Window message dropped: incomplete or larger than %u bytes", kWindowMessageMaxBytes);
        return;
    }
    if (bytes.size() == 5 && std::memcmp(bytes.data(), "raise", 5) == 0)
    {
        gLog.Printf("A second start asked this window to come to the front\n");
        if (gOnRaise)
            gOnRaise();
        return;
    }
    size_t pos = 0;
    while (pos + 8 <= bytes.size())
    {
        const uint32_t id = ReadU32(&bytes[pos]);
        const uint32_t size = ReadU32(&bytes[pos + 4]);
        if (size > kWindowMessageMaxBytes || pos + 8 + size > bytes.size())
            break;
        WindowCopyData copy{id, size, bytes.data() + pos + 8};
        if (onMessage)
            onMessage(window, kWindowMessageCopyData, static_cast<uintptr_t>(sender),
                      reinterpret_cast<intptr_t>(&copy));
        pos += 8 + size;
    }
    if (pos != bytes.size())
        gLog.Warning("Window message dropped: malformed block of %d bytes", static_cast<int>(bytes.size() - pos));
}
}  // namespace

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
    const mode_t oldMask = umask(0077);
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    umask(oldMask);
    if (!bound || listen(fd, 8) != 0)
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
    // A few connections per frame at most, so a flood cannot stall the frame.
    for (int i = 0; i < 8; ++i)
    {
        const int fd = accept4(gListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        HandleConnection(fd, window, onMessage);
        close(fd);
    }
}

void WindowMessages_Close()
{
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
