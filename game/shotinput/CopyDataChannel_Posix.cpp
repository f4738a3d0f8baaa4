/*
 * Sends data blocks to another window's Unix-domain socket and finds out whether such a window
 * listens. Both public calls go through ConnectTo, which turns the title into an address, connects
 * and checks the listener's user. A send then writes header and data as one frame under a
 * deadline, closes its writing side and waits for the receiver to hang up. No state outlives a
 * call: each opens its own socket and closes it before returning.
 */
#include "game/shotinput/CopyDataChannel.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr size_t kHeaderBytes = 8;

void WriteLe32(uint8_t* p, uint32_t value)
{
    // Shifting instead of copying memory fixes the byte order whatever the machine's own is:
    // 0x01020304 goes out as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool FillAddress(const Zek::CStrL& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // The path must leave room for the terminating zero that the cleared address supplies: with a
    // sun_path of 108 bytes, 107 characters fit and 108 are refused.
    if (path.Length() <= 0 || static_cast<size_t>(path.Length()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.GetBuffer(), static_cast<size_t>(path.Length()));
    return true;
}

// Connects to the window's socket; -1 when no one of this user listens there. The socket never blocks:
// a listener whose queue is full (one that stopped accepting) counts as absent rather than holding up
// the game's frame.
int ConnectTo(const char* title, pid_t* ownerPid)
{
    sockaddr_un address;
    if (!FillAddress(WindowMessages_SocketPath(title), address))
        return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    // A Unix-domain connect succeeds or fails at once, so the credentials of the other end can be
    // read right after it without polling.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || credentials.uid != getuid())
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
        // A stream socket may take only part of the frame, so the loop moves on by what was
        // accepted and polls for room when there is none.
        const ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
        {
            bytes += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, static_cast<int>(left.count()));
    }
    return true;
}
}  // namespace

bool CopyData_Send(const char* title, uint32_t dataWord, const void* data, uint32_t size, int timeoutMs)
{
    if (size > kWindowMessageMaxBytes)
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
        // Marks the end of the messages. A receiver that reads until the end would otherwise keep
        // waiting, and the loop below with it.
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
            // Bytes that come back are thrown away; 0 means the receiver has closed, and an error
            // ends the wait as well.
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
