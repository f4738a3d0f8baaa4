/*
 * Carries out the platform services with POSIX calls and folds their many outcomes into the few
 * result codes of the header. Waiting and moving data are kept apart: poll does the waiting, with
 * a time limit, and the receives and TCP sends themselves do not block. A TCP socket goes through
 * TcpSocket and TcpConnect, then WaitReadable before TcpReceive, and ends in CloseSocket. The
 * reason for a kSockError stays in errno until SocketError fetches it.
 */
#include "trelink/TrelinkPlatform.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace trlk
{

namespace
{

// The address is already in network order and is copied as it is; only the port is swapped, so
// 8813 (0x226D) travels as the bytes 22 6D.
sockaddr_in ToSockaddr(const Ipv4Endpoint& endpoint)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = endpoint.address;
    addr.sin_port = htons(endpoint.port);
    return addr;
}

// EINTR counts as well: a signal that interrupts a call says nothing about the connection, so the
// caller tries again instead of dropping it.
bool WouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

}  // namespace

uint32_t TickMs()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cut to 32 bits wraps after about 49.7 days. Unsigned differences survive it: from
    // 0xFFFFFFF0 to 0x00000010 gives 0x20, 32 ms.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SleepMs(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool ParseIpv4(const char* text, Ipv4Endpoint& out)
{
    in_addr addr{};
    if (!text || inet_pton(AF_INET, text, &addr) != 1)
        return false;
    // Only the address is written; the port stays whatever the caller put there.
    out.address = addr.s_addr;
    return true;
}

std::string FormatIpv4(const Ipv4Endpoint& endpoint)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr addr{};
    addr.s_addr = endpoint.address;
    inet_ntop(AF_INET, &addr, text, sizeof(text));
    return std::string(text) + ":" + std::to_string(endpoint.port);
}

// errno belongs to the calling thread and later calls may overwrite it, so ask on the thread that
// failed, before CloseSocket.
int SocketError()
{
    return errno;
}

// Resetting the caller's handle makes a second close harmless; otherwise it could hit a descriptor
// number the system has since given to something else.
void CloseSocket(Socket& socket)
{
    if (socket != kNoSocket)
        ::close(socket);
    socket = kNoSocket;
}

Socket UdpSocket()
{
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return s < 0 ? kNoSocket : s;
}

bool UdpBind(Socket socket, uint16_t port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
}

int UdpSendTo(Socket socket, const Ipv4Endpoint& to, const uint8_t* data, int size)
{
    if (socket == kNoSocket)
        return kSockError;
    const sockaddr_in addr = ToSockaddr(to);
    const ssize_t sent = ::sendto(socket, data, static_cast<size_t>(size), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    return sent < 0 ? kSockError : static_cast<int>(sent);
}

int UdpReceiveFrom(Socket socket, uint8_t* buffer, int capacity, int timeoutMs, Ipv4Endpoint& from)
{
    pollfd pfd{socket, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, timeoutMs);
    // A signal ends the wait early and is reported as a timeout, so callers can't take
    // kSockTimeout as proof that timeoutMs has passed.
    if (ready == 0 || (ready < 0 && errno == EINTR))
        return kSockTimeout;
    if (ready < 0)
        return kSockError;
    sockaddr_in addr{};
    socklen_t addrLen = sizeof(addr);
    // MSG_TRUNC makes the call report the datagram's real length, so an oversized one is recognised.
    const ssize_t got = ::recvfrom(socket, buffer, static_cast<size_t>(capacity), MSG_TRUNC | MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&addr), &addrLen);
    // poll may announce a datagram that is gone by the time it is read; MSG_DONTWAIT then returns
    // at once and it counts as a timeout.
    if (got < 0)
        return WouldBlock(errno) ? kSockTimeout : kSockError;
    from.address = addr.sin_addr.s_addr;
    from.port = ntohs(addr.sin_port);
    return static_cast<int>(got);
}

Socket TcpSocket()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return s < 0 ? kNoSocket : s;
}

bool TcpConnect(Socket socket, const Ipv4Endpoint& to, int timeoutMs, const std::atomic<bool>& cancel)
{
    // Must come before connect, which would otherwise block past both the timeout and the cancel
    // flag.
    const int flags = ::fcntl(socket, F_GETFL, 0);
    if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0)
        return false;
    const sockaddr_in addr = ToSockaddr(to);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    // Wait in short steps so that a shutdown never waits for a slow connection attempt.
    const uint32_t start = TickMs();
    while (!cancel.load())
    {
        pollfd pfd{socket, POLLOUT, 0};
        // Each step lasts at most 50 ms, which bounds how late a cancel or the timeout is noticed.
        // An interrupted poll falls through to the time check.
        const int ready = ::poll(&pfd, 1, 50);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready > 0)
        {
            // Writable only means that the attempt has ended. SO_ERROR tells how, and is copied to
            // errno so that SocketError reports a refused connection like any other failure.
            int error = 0;
            socklen_t len = sizeof(error);
            if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
                return false;
            errno = error;
            return error == 0;
        }
        if (TickMs() - start >= static_cast<uint32_t>(timeoutMs))
        {
            errno = ETIMEDOUT;
            return false;
        }
    }
    errno = ECANCELED;
    return false;
}

int TcpSend(Socket socket, const uint8_t* data, int size)
{
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // could end the process. Fewer than size bytes may be taken; the caller sends the rest.
    const ssize_t sent = ::send(socket, data, static_cast<size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0)
        return WouldBlock(errno) ? kSockWouldBlock : kSockError;
    return static_cast<int>(sent);
}

int TcpReceive(Socket socket, uint8_t* buffer, int size)
{
    const ssize_t got = ::recv(socket, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
    if (got < 0)
        return WouldBlock(errno) ? kSockWouldBlock : kSockError;
    return static_cast<int>(got);
}

WaitResult WaitReadable(Socket socket, int timeoutMs)
{
    pollfd pfd{socket, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, timeoutMs);
    if (ready == 0 || (ready < 0 && errno == EINTR))
        return WaitResult::Timeout;
    if (ready < 0)
        return WaitResult::Error;
    // Tested first so that data which arrived before a hang-up or error is still read.
    if (pfd.revents & POLLIN)
        return WaitResult::Readable;
    if (pfd.revents & (POLLERR | POLLNVAL))
        return WaitResult::Failed;
    // Only POLLIN was requested, so what remains here is a hang-up without data.
    return WaitResult::Closed;
}

LocalDateTime LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0: 126 and 0 become 2026 and 1.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

// Tries the sources in order and treats an empty variable like an unset one. The folder is not
// checked for existence.
std::string DocumentsFolder()
{
    if (const char* dir = std::getenv("XDG_DOCUMENTS_DIR"); dir && *dir)
        return dir;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/Documents";
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir)
        return std::string(pw->pw_dir) + "/Documents";
    return {};
}

bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string& out)
{
    out.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st;
    // Checked on the open descriptor, not the path, so the file tested is the one read even if the
    // path is replaced meanwhile.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= maxBytes;
    // The file may grow while it is read: one byte past the cap tells it.
    char piece[4096];
    while (ok)
    {
        const ssize_t n = read(fd, piece, sizeof(piece));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            ok = n == 0;
            break;
        }
        // Tested before appending, so out never exceeds the cap: with 65536, sixteen full pieces
        // fit and one more byte fails the read.
        if (out.size() + static_cast<size_t>(n) > maxBytes)
            ok = false;
        else
            out.append(piece, static_cast<size_t>(n));
    }
    close(fd);
    if (!ok)
        out.clear();
    return ok;
}

// Either way the thread object is no longer joinable afterwards, so a repeated call does nothing.
void JoinThread(std::thread& thread)
{
    if (!thread.joinable())
        return;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

void CStopEvent::Set()
{
    {
        // The lock keeps the change from falling between a waiter's test of the flag and its
        // sleep, where the notification would be lost.
        std::lock_guard<std::mutex> lock(mMutex);
        mSet = true;
    }
    mCond.notify_all();
}

void CStopEvent::Reset()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSet = false;
}

bool CStopEvent::Wait(uint32_t ms)
{
    std::unique_lock<std::mutex> lock(mMutex);
    // The predicate is tested before sleeping and after each wake-up: a flag already set returns
    // true at once, and a spurious wake-up keeps waiting.
    return mCond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return mSet.load(); });
}

}  // namespace trlk
