#include "CopyDataChannel.h"

#include "Log.h"
#include "Platform.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace
{
// Beyond this many open connections new ones are closed at once.
constexpr size_t kMaxConnections = 8;
constexpr size_t kHeaderBytes = 8;

struct Connection
{
    int fd = -1;
    pid_t pid = 0;
    std::vector<uint8_t> buffer;
};

struct Channel
{
    int listenFd = -1;
    Zek::CStrL path;
    CopyDataHandler handler = nullptr;
    std::vector<Connection> connections;
};

Channel gChannel;

uint32_t ReadLe32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void WriteLe32(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool FillAddress(const Zek::CStrL& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    if (path.Length() <= 0 || static_cast<size_t>(path.Length()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.GetBuffer(), static_cast<size_t>(path.Length()));
    return true;
}

bool PeerCredentials(int fd, ucred& credentials)
{
    socklen_t length = sizeof(credentials);
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0;
}

// Connects to the window's socket; -1 when no one of this user listens there.
int ConnectTo(const char* title, pid_t* ownerPid)
{
    sockaddr_un address;
    if (!FillAddress(CopyData_SocketPath(title), address))
        return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    ucred credentials{};
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        !PeerCredentials(fd, credentials) || credentials.uid != getuid())
    {
        close(fd);
        return -1;
    }
    if (ownerPid)
        *ownerPid = credentials.pid;
    return fd;
}

bool WriteAll(int fd, const uint8_t* bytes, size_t size, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (size > 0)
    {
        const ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
        {
            bytes += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, static_cast<int>(left.count()));
    }
    return true;
}

void CloseConnection(size_t index)
{
    close(gChannel.connections[index].fd);
    gChannel.connections.erase(gChannel.connections.begin() + static_cast<long>(index));
}

void AcceptWaiting()
{
    for (;;)
    {
        const int fd = accept4(gChannel.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        ucred credentials{};
        if (!PeerCredentials(fd, credentials) || credentials.uid != getuid())
        {
            gLog.Warning("Copy-data connection of another user refused");
            close(fd);
            continue;
        }
        if (gChannel.connections.size() >= kMaxConnections)
        {
            gLog.Warning("Copy-data connection of process %d refused: too many open", static_cast<int>(credentials.pid));
            close(fd);
            continue;
        }
        Connection connection;
        connection.fd = fd;
        connection.pid = credentials.pid;
        gChannel.connections.push_back(std::move(connection));
    }
}

// Reads what the connection has and hands on its complete messages; false when it is to be closed.
bool ServeConnection(Connection& connection, void* window)
{
    bool open = true;
    uint8_t chunk[4096];
    // Bounded per frame, so a sender that never stops cannot hold the main thread.
    for (int reads = 0; reads < 64; ++reads)
    {
        const ssize_t n = recv(connection.fd, chunk, sizeof(chunk), MSG_DONTWAIT);
        if (n > 0)
        {
            connection.buffer.insert(connection.buffer.end(), chunk, chunk + n);
            if (connection.buffer.size() > kCopyDataMaxBytes + kHeaderBytes)
                break;
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            open = false;
        break;
    }

    size_t pos = 0;
    while (connection.buffer.size() - pos >= kHeaderBytes)
    {
        const uint8_t* header = connection.buffer.data() + pos;
        const uint32_t dataWord = ReadLe32(header);
        const uint32_t size = ReadLe32(header + 4);
        if (size > kCopyDataMaxBytes)
        {
            gLog.Warning("Copy-data message of %u bytes from process %d dropped (at most %u)", size,
                              static_cast<int>(connection.pid), kCopyDataMaxBytes);
            return false;
        }
        if (connection.buffer.size() - pos - kHeaderBytes < size)
            break;
        CopyDataRecord record{dataWord, size, header + kHeaderBytes};
        if (gChannel.handler)
            gChannel.handler(window, kCopyDataMessage, static_cast<uintptr_t>(connection.pid),
                             reinterpret_cast<intptr_t>(&record));
        pos += kHeaderBytes + size;
        // The handler may have closed the channel.
        if (gChannel.listenFd < 0)
            return false;
    }
    connection.buffer.erase(connection.buffer.begin(), connection.buffer.begin() + static_cast<long>(pos));
    if (!open && !connection.buffer.empty())
        gLog.Warning("Copy-data connection of process %d ended inside a message", static_cast<int>(connection.pid));
    return open;
}
} // namespace

Zek::CStrL CopyData_SocketPath(const char* title)
{
    Zek::CStrL path = Platform_GetRuntimeFolder();
    path += title;
    path += ".sock";
    return path;
}

bool CopyDataChannel_Listen(const char* title, CopyDataHandler handler)
{
    CopyDataChannel_Close();
    const Zek::CStrL path = CopyData_SocketPath(title);
    sockaddr_un address;
    if (!FillAddress(path, address))
    {
        gLog.Error("Copy-data socket path too long: %s", path.GetBuffer());
        return false;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    unlink(path.GetBuffer());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 8) != 0)
    {
        gLog.Error("Copy-data socket %s: %s", path.GetBuffer(), std::strerror(errno));
        close(fd);
        return false;
    }
    gChannel.listenFd = fd;
    gChannel.path = path;
    gChannel.handler = handler;
    return true;
}

void CopyDataChannel_Poll(void* window)
{
    if (gChannel.listenFd < 0)
        return;
    AcceptWaiting();
    for (size_t i = 0; i < gChannel.connections.size();)
    {
        if (ServeConnection(gChannel.connections[i], window))
        {
            ++i;
            continue;
        }
        if (gChannel.listenFd < 0)
            return;
        CloseConnection(i);
    }
}

void CopyDataChannel_Close()
{
    for (Connection& connection : gChannel.connections)
        close(connection.fd);
    gChannel.connections.clear();
    if (gChannel.listenFd >= 0)
    {
        close(gChannel.listenFd);
        unlink(gChannel.path.GetBuffer());
    }
    gChannel.listenFd = -1;
    gChannel.handler = nullptr;
}

bool CopyDataChannel_IsListening()
{
    return gChannel.listenFd >= 0;
}

bool CopyData_Send(const char* title, uint32_t dataWord, const void* data, uint32_t size, int timeoutMs)
{
    if (size > kCopyDataMaxBytes)
        return false;
    const int fd = ConnectTo(title, nullptr);
    if (fd < 0)
        return false;
    std::vector<uint8_t> frame(kHeaderBytes + size);
    WriteLe32(frame.data(), dataWord);
    WriteLe32(frame.data() + 4, size);
    if (size > 0)
        std::memcpy(frame.data() + kHeaderBytes, data, size);
    bool sent = WriteAll(fd, frame.data(), frame.size(), timeoutMs > 0 ? timeoutMs : 1000);
    if (sent)
    {
        shutdown(fd, SHUT_WR);
        // The receiver closes its end once it has handled everything; a silent receiver costs at most
        // timeoutMs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
                break;
            char drain[64];
            if (recv(fd, drain, sizeof(drain), 0) <= 0)
                break;
        }
    }
    close(fd);
    return sent;
}

bool CopyData_WindowExists(const char* title, pid_t* ownerPid)
{
    const int fd = ConnectTo(title, ownerPid);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}
