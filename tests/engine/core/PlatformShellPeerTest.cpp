#include "engine/core/PlatformShell.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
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
    int go[2];
    ASSERT_EQ(pipe(go), 0);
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
    ASSERT_EQ(write(go[1], "x", 1), 1);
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

}  // namespace
