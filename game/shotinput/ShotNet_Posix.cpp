/*
 * Implements the smartphone provider's socket calls on POSIX sockets. A UDP socket sends the
 * announcement, while a listening TCP socket accepts a client whose bytes pass through Net_Receive
 * and Net_Send. The TCP sockets are non-blocking: waiting happens in poll, inside Net_WaitReadable
 * and, for short spells, inside Net_Send. The caller owns each descriptor it is given and returns
 * it through Net_Close.
 */
#include "game/shotinput/ShotNet.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{
bool IsPrivate(uint32_t hostOrder)
{
    return (hostOrder & 0xFFFF0000u) == 0xC0A80000u      // 192.168.0.0/16
           || (hostOrder & 0xFF000000u) == 0x0A000000u   // 10.0.0.0/8
           || (hostOrder & 0xFFF00000u) == 0xAC100000u;  // 172.16.0.0/12
}

bool MakeAddress(const char* address, int port, sockaddr_in& out)
{
    out = sockaddr_in{};
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<uint16_t>(port));
    // inet_pton returns 1 only for a valid dotted address. Host names are not looked up.
    return address && inet_pton(AF_INET, address, &out.sin_addr) == 1;
}

void SetNonBlocking(int fd)
{
    // The present flags are read first so that setting O_NONBLOCK does not clear the others.
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}
}  // namespace

Zek::CStr Net_FindLocalAddress()
{
    Zek::CStr result;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return result;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next)
    {
        // An adapter can be listed without an address, and the list also holds other address
        // families. Both must be ruled out before the cast to sockaddr_in below.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const sockaddr_in* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (!IsPrivate(ntohl(address->sin_addr.s_addr)))
            continue;
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)))
        {
            result = text;
            break;
        }
    }
    // Reached by the break as well, so the list is freed whether or not an address was found.
    freeifaddrs(list);
    return result;
}

int Net_OpenBroadcastSocket(Zek::CStrL& error)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        error = "Socket creation failed";
        return -1;
    }
    const int on = 1;
    // Without this option the system refuses to send to a broadcast address.
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0)
    {
        error = "Failed to set socket to broadcast mode";
        close(fd);
        return -1;
    }
    return fd;
}

bool Net_SendDatagram(int socket, const char* address, int port, const void* data, int size)
{
    sockaddr_in target;
    if (socket < 0 || !MakeAddress(address, port, target))
        return false;
    return sendto(socket, data, static_cast<size_t>(size), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&target),
                  sizeof(target)) == size;
}

int Net_Listen(const char* address, int port, Zek::CStrL& error)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        error = "Socket creation failed";
        return -1;
    }
    SetNonBlocking(fd);
    const int on = 1;
    // Lets the game bind the port again soon after a restart, while old connections may still
    // linger in the system. A failure here is ignored, since bind then reports any real conflict.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in local;
    // An address that does not parse is also reported as "Bind failed".
    if (!MakeAddress(address, port, local) || bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0)
    {
        error = "Bind failed";
        close(fd);
        return -1;
    }
    if (listen(fd, SOMAXCONN) != 0)
    {
        error = "Listen failed";
        close(fd);
        return -1;
    }
    return fd;
}

int Net_Accept(int listenSocket)
{
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so it is
    // asked for here.
    const int fd = accept4(listenSocket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return fd >= 0 ? fd : -1;
}

void Net_WaitReadable(const int* sockets, bool* readable, int count, int timeoutMs)
{
    std::vector<pollfd> fds(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        // poll skips negative descriptors, so the -1 entries can stay in the array and the indexes
        // match the caller's. Clearing readable here means that a timeout or a failed poll reports
        // nothing readable.
        fds[static_cast<size_t>(i)] = {sockets[i], POLLIN, 0};
        readable[i] = false;
    }
    if (poll(fds.data(), fds.size(), timeoutMs) <= 0)
        return;
    for (int i = 0; i < count; ++i)
        readable[i] = sockets[i] >= 0 && (fds[static_cast<size_t>(i)].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

int Net_Receive(int socket, void* buffer, int size)
{
    const ssize_t n = recv(socket, buffer, static_cast<size_t>(size), 0);
    if (n > 0)
        return static_cast<int>(n);
    if (n == 0)
        return NET_RECEIVE_CLOSED;
    // These errors mean only that no data could be read this time; the connection is still up.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return NET_RECEIVE_NOTHING;
    return NET_RECEIVE_ERROR;
}

bool Net_Send(int socket, const void* data, int size)
{
    if (socket < 0)
        return false;
    const char* bytes = static_cast<const char*>(data);
    int done = 0;
    // Each pass uses up a try, including one that sent something. With a socket that stays full,
    // 100 waits of 10 ms end the call after about a second.
    for (int tries = 0; done < size && tries < 100; ++tries)
    {
        // MSG_NOSIGNAL makes a closed connection come back as an error; otherwise SIGPIPE could
        // end the process.
        const ssize_t n = send(socket, bytes + done, static_cast<size_t>(size - done), MSG_NOSIGNAL);
        if (n > 0)
        {
            done += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        pollfd p{socket, POLLOUT, 0};
        poll(&p, 1, 10);
    }
    // False can also follow a partial send, so the peer may already hold the first part of the
    // data.
    return done == size;
}

void Net_Close(int socket)
{
    if (socket >= 0)
        close(socket);
}
