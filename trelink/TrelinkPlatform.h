// The few operating-system services Trelink needs: UDP and TCP sockets, a millisecond tick, sleeping,
// the local clock and the user's Documents folder. Everything else in the library is portable C++.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace trlk
{

using Socket = int;
constexpr Socket kNoSocket = -1;

// An IPv4 address (network byte order) and a port (host byte order).
struct Ipv4Endpoint
{
    uint32_t address = 0;
    uint16_t port = 0;
    bool operator==(const Ipv4Endpoint&) const = default;
};

// Results of the socket calls below besides a byte count.
constexpr int kSockError = -1;       // the call failed; SocketError() tells why
constexpr int kSockWouldBlock = -2;  // nothing could be moved right now, try again
constexpr int kSockTimeout = -3;     // the wait ended before anything arrived

// Milliseconds of a monotonic clock, wrapping like a system tick count: compare with unsigned differences.
uint32_t TickMs();
void SleepMs(uint32_t ms);

// Parses dotted IPv4 text; false when it is not one.
bool ParseIpv4(const char* text, Ipv4Endpoint& out);
std::string FormatIpv4(const Ipv4Endpoint& endpoint);

int SocketError();
void CloseSocket(Socket& socket);

// UDP. UdpBind takes port 0 for an ephemeral port.
Socket UdpSocket();
bool UdpBind(Socket socket, uint16_t port);
int UdpSendTo(Socket socket, const Ipv4Endpoint& to, const uint8_t* data, int size);
// Waits up to timeoutMs for one datagram. Returns its full length (which may exceed capacity: only
// capacity bytes are stored), kSockTimeout, or kSockError.
int UdpReceiveFrom(Socket socket, uint8_t* buffer, int capacity, int timeoutMs, Ipv4Endpoint& from);

// TCP. TcpConnect gives up after timeoutMs or as soon as cancel is seen set; the socket stays non-blocking.
Socket TcpSocket();
bool TcpConnect(Socket socket, const Ipv4Endpoint& to, int timeoutMs, const std::atomic<bool>& cancel);
// One non-blocking send or receive: a byte count, 0 (receive: the peer closed), kSockWouldBlock or kSockError.
int TcpSend(Socket socket, const uint8_t* data, int size);
int TcpReceive(Socket socket, uint8_t* buffer, int size);

enum class WaitResult
{
    Timeout,
    Readable,
    Closed,
    Failed,
    Error
};
// Waits up to timeoutMs until the socket has data to read (Readable), the peer hung up with nothing left to
// read (Closed), the socket reports an error condition (Failed) or the wait itself fails (Error).
WaitResult WaitReadable(Socket socket, int timeoutMs);

struct LocalDateTime
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
LocalDateTime LocalNow();

// The user's Documents folder, empty when it cannot be determined.
std::string DocumentsFolder();

// Reads a regular file of at most maxBytes whole into out, without blocking on a FIFO or device at the path;
// false (out empty) when it is missing, no regular file, larger than maxBytes or cannot be read.
bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string& out);

// Joins a thread if it exists; a thread asked to join itself (a callback that shuts the library down) is
// detached instead, as it is about to end anyway.
void JoinThread(std::thread& thread);

// A flag that long waits can be cut short by: Wait returns true as soon as the flag is set.
class CStopEvent
{
public:
    void Set();
    void Reset();
    bool IsSet() const { return mSet.load(); }
    // Waits up to ms milliseconds; true when the flag is (or becomes) set.
    bool Wait(uint32_t ms);

private:
    std::atomic<bool> mSet{false};
    std::mutex mMutex;
    std::condition_variable mCond;
};

}  // namespace trlk
