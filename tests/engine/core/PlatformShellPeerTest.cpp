#include "engine/core/Log.h"
#include "engine/core/PlatformShell.h"
#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

class PlatformShellPeerTest : public ::testing::Test
{
protected:
    void SetUp() override { setenv("XDG_RUNTIME_DIR", mFolder.Path().c_str(), 1); }
    void TearDown() override { WindowMessages_Close(); }
    ScratchDir mFolder{"zel_shell_peer"};
};

TEST_F(PlatformShellPeerTest, SecondProcessCannotTakeTheLock)
{
    // The child starts before the lock is taken, so it holds nothing of the parent's.
    // A socket pair rather than a pipe: a child that died early fails the write instead of raising SIGPIPE.
    int go[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, go), 0);
    const pid_t child = fork();
    if (child == 0)
    {
        char c;
        close(go[1]);
        if (read(go[0], &c, 1) != 1)
            _exit(2);
        _exit(Platform_AcquireSingleInstance("UlmarGolfTest") ? 1 : 0);
    }
    close(go[0]);
    ASSERT_TRUE(Platform_AcquireSingleInstance("UlmarGolfTest"));
    EXPECT_TRUE(Platform_AcquireSingleInstance("UlmarGolfTest"));  // the holder asking again
    ASSERT_EQ(send(go[1], "x", 1, MSG_NOSIGNAL), 1);
    close(go[1]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

int gRaises = 0;
void OnRaise()
{
    ++gRaises;
}

struct Received
{
    uint32_t message;
    uintptr_t sender;
    uintptr_t id;
    std::string bytes;
};
std::vector<Received> gReceived;
intptr_t OnMessage(void*, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    const WindowCopyData* copy = reinterpret_cast<const WindowCopyData*>(lParam);
    gReceived.push_back({message, wParam, copy->id, std::string(static_cast<const char*>(copy->data), copy->size)});
    return 0;
}

TEST_F(PlatformShellPeerTest, RaiseAndDataBlocksReachTheWindow)
{
    EXPECT_FALSE(Platform_RaiseRunningWindow("ZoviRareTest"));  // nobody listens yet
    ASSERT_TRUE(WindowMessages_Listen("ZoviRareTest", OnRaise));

    gRaises = 0;
    gReceived.clear();
    EXPECT_TRUE(Platform_RaiseRunningWindow("ZoviRareTest"));
    EXPECT_TRUE(WindowMessages_Send("ZoviRareTest", 0x1234, "shot data", 9));
    EXPECT_TRUE(WindowMessages_Send("ZoviRareTest", 7, nullptr, 0));
    WindowMessages_Poll(nullptr, OnMessage);
    EXPECT_EQ(gRaises, 1);
    ASSERT_EQ(gReceived.size(), 2u);
    EXPECT_EQ(gReceived[0].message, kWindowMessageCopyData);
    EXPECT_EQ(gReceived[0].sender, static_cast<uintptr_t>(getpid()));
    EXPECT_EQ(gReceived[0].id, 0x1234u);
    EXPECT_EQ(gReceived[0].bytes, "shot data");
    EXPECT_EQ(gReceived[1].bytes, "");

    // Nothing waiting: the poll returns at once.
    WindowMessages_Poll(nullptr, OnMessage);
    EXPECT_EQ(gReceived.size(), 2u);
    EXPECT_FALSE(WindowMessages_Send("ZoviRareTest", 1, "x", kWindowMessageMaxBytes + 1));
}

TEST_F(PlatformShellPeerTest, AStaleSocketIsReplaced)
{
    ASSERT_TRUE(WindowMessages_Listen("ZoviRareTest", OnRaise));
    // A second listen (a later run after a crash) takes the name over.
    ASSERT_TRUE(WindowMessages_Listen("ZoviRareTest", OnRaise));
    gRaises = 0;
    EXPECT_TRUE(Platform_RaiseRunningWindow("ZoviRareTest"));
    WindowMessages_Poll(nullptr, OnMessage);
    EXPECT_EQ(gRaises, 1);
}

// A raw client of the window's socket, for senders that do not follow the protocol. A flooding client
// connects without waiting: when the queue is full it just fails, so it can never hang.
int RawConnect(const char* title, bool wait = true)
{
    const Zek::CStrL path = WindowMessages_SocketPath(title);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.GetBuffer(), static_cast<size_t>(path.Length()) + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

// Polls the window's socket every few milliseconds, as the frames do, until done holds (a minute at most).
void PollUntil(const std::function<bool()>& done)
{
    WaitFor(
        [&]
        {
            WindowMessages_Poll(nullptr, OnMessage);
            return done();
        },
        std::chrono::seconds(60), std::chrono::milliseconds(5));
}

bool Received(const std::string& bytes)
{
    for (const auto& r : gReceived)
        if (r.bytes == bytes)
            return true;
    return false;
}

// A client that sends its message a byte at a time never holds up the frame; it is closed when its
// deadline passes, and a real sender gets through meanwhile.
TEST_F(PlatformShellPeerTest, SlowSenderNeverStallsTheFrame)
{
    ASSERT_TRUE(WindowMessages_Listen("ZoviRareTest", OnRaise));
    gReceived.clear();
    const int slow = RawConnect("ZoviRareTest");
    ASSERT_GE(slow, 0);
    std::atomic<bool> slowClosed{false};
    std::atomic<int> slowSent{0};
    std::thread loris(
        [&]
        {
            // A header announcing 64 bytes, then one byte every 50 ms: 120 bytes in 6 s, unless closed first.
            std::vector<uint8_t> drip = {1, 0, 0, 0, 64, 0, 0, 0};
            drip.resize(120, 'x');
            for (const uint8_t byte : drip)
            {
                if (slowClosed)
                    break;
                if (send(slow, &byte, 1, MSG_NOSIGNAL) != 1)
                    slowClosed = true;
                else
                    ++slowSent;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    std::thread real(
        [&]
        {
            // The real sender comes while the slow one is inside its message.
            WaitFor([&] { return slowSent > 8 || slowClosed; }, std::chrono::milliseconds(30000));
            WindowMessages_Send("ZoviRareTest", 5, "real shot", 9);
        });

    // Polls that came back while the slow sender was inside its message: a poll that waited for its bytes
    // would come back only once it was closed.
    int pollsWhileInside = 0;
    PollUntil(
        [&]
        {
            if (slowSent > 0 && !slowClosed)
                ++pollsWhileInside;
            return slowClosed && Received("real shot");
        });
    loris.join();
    real.join();
    close(slow);
    EXPECT_GT(pollsWhileInside, 1);
    EXPECT_TRUE(Received("real shot"));
    EXPECT_TRUE(slowClosed) << "the slow sender is closed at its deadline";
    EXPECT_FALSE(Received(std::string(56, 'x')));
}

// Hundreds of connections that send nothing: the frame stays short and the real sender gets in.
TEST_F(PlatformShellPeerTest, ConnectionFloodLeavesRoomForTheRealSender)
{
    ASSERT_TRUE(WindowMessages_Listen("ZoviRareTest", OnRaise));
    gReceived.clear();
    std::atomic<bool> flooding{true};
    std::atomic<int> flooded{0};
    std::vector<int> flood;
    std::thread flooder(
        [&]
        {
            // Connects as fast as the queue takes them, for 3 s at most (longer under a sanitizer, whose
            // connections come slower).
            const auto end = WaitDeadline(std::chrono::seconds(3));
            while (flooding && std::chrono::steady_clock::now() < end && flood.size() < 2000)
            {
                const int fd = RawConnect("ZoviRareTest", false);
                if (fd >= 0)
                {
                    flood.push_back(fd);
                    ++flooded;
                }
                else
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            flooding = false;
        });
    std::atomic<bool> sent{false};
    std::thread real(
        [&]
        {
            // The real sender comes once the flood is on.
            WaitFor([&] { return flooded >= 100 || !flooding; }, std::chrono::milliseconds(30000));
            sent = WindowMessages_Send("ZoviRareTest", 6, "during the flood", 16);
        });

    // The flood's connections stay open and send nothing: a poll that waited on one of them would never come
    // back (the case's time-out).
    PollUntil([&] { return Received("during the flood"); });
    flooding = false;
    flooder.join();
    real.join();
    for (int fd : flood)
        close(fd);
    EXPECT_TRUE(sent);
    EXPECT_TRUE(Received("during the flood"));
}

// A refused message is logged once per sender with its size, never with its bytes.
TEST_F(PlatformShellPeerTest, RefusalsAreLoggedOncePerSender)
{
    ScratchDir folder("zel_shell_log");
    const std::string logPath = folder.File("log.txt");
    gLog.Open(logPath.c_str());
    ASSERT_TRUE(WindowMessages_Listen("ZoviRareTest", OnRaise));
    gReceived.clear();

    // Twice a message larger than any, and once a message of many little blocks.
    std::vector<uint8_t> oversized(kWindowMessageMaxBytes + 100, 'Q');
    const uint32_t claimed = kWindowMessageMaxBytes + 92;
    std::memcpy(oversized.data() + 4, &claimed, 4);
    for (int i = 0; i < 2; ++i)
    {
        std::atomic<bool> senderDone{false};
        std::thread sender(
            [&]
            {
                struct Done
                {
                    std::atomic<bool>& done;
                    ~Done() { done = true; }
                } done{senderDone};
                const int fd = RawConnect("ZoviRareTest");
                if (fd < 0)
                    return;
                size_t sent = 0;
                while (sent < oversized.size())
                {
                    const ssize_t n = send(fd, oversized.data() + sent, oversized.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    sent += static_cast<size_t>(n);
                }
                shutdown(fd, SHUT_WR);
                char c;
                while (recv(fd, &c, 1, 0) > 0)
                {
                }
                close(fd);
            });
        // Until the game has closed the connection on the sender.
        PollUntil([&] { return senderDone.load(); });
        sender.join();
    }
    std::vector<uint8_t> blocks;
    for (int i = 0; i < 10000; ++i)
    {
        const uint8_t block[9] = {7, 0, 0, 0, 1, 0, 0, 0, 'B'};
        blocks.insert(blocks.end(), block, block + 9);
    }
    const int fd = RawConnect("ZoviRareTest");
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, blocks.data(), blocks.size(), MSG_NOSIGNAL), static_cast<ssize_t>(blocks.size()));
    shutdown(fd, SHUT_WR);
    // Until the game has closed the connection, having read what it takes of it.
    PollUntil(
        [&]
        {
            char c;
            const ssize_t n = recv(fd, &c, 1, MSG_DONTWAIT);
            return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        });
    close(fd);
    gLog.Open("/dev/null");

    const std::string log = ReadWholeFile(logPath);
    size_t lines = 0;
    for (size_t at = log.find("Window message"); at != std::string::npos; at = log.find("Window message", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << log;
    EXPECT_NE(log.find(std::to_string(getpid())), std::string::npos) << log;
    EXPECT_EQ(log.find("QQQQ"), std::string::npos);
    EXPECT_LT(gReceived.size(), 1000u) << "a connection hands on a bounded number of blocks";
}

}  // namespace
