// Game_StartProvider with the real providers of the shot input, and the window
// procedure's data blocks reaching the ball-flight provider; this process also
// plays the ball-flight program's window on a Unix-domain socket of a scratch
// runtime folder.
#include "game/shell/Game.h"
#include "game/screens/Settings.h"
#include "game/shell/Shell.h"

#include "game/shotinput/DataProvider_BF.h"
#include "game/shotinput/DataProvider_Dynamic.h"
#include "game/shotinput/DataProvider_PC.h"
#include "game/shotinput/ShotInputSettings.h"

#include "engine/core/PlatformShell.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// The real providers, in a scratch folder of their own: no plug-ins, no
// companion program, no serial device, runtime and user folders that no other
// run shares.
class GameRealProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(mCwd.Enter("zel_providers_test"));
        mFolder = mCwd.Path();
        setenv("XDG_DATA_HOME", mFolder.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", mFolder.c_str(), 1);
        gShotInputSettings.SerialDevice = (mFolder + "/no-serial-device").c_str();
        gShotInputSettings.BFPath = (mFolder + "/missing.exe").c_str();
        // The smartphone app's server on loopback, at a port of the system's choosing; its announcement to
        // the test's own socket.
        gShotInputSettings.KormlundAddress = "127.0.0.1";
        gShotInputSettings.KormlundBroadcastAddress = "127.0.0.1";
        gShotInputSettings.KormlundPort = 0;
        mAnnouncements = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ASSERT_EQ(bind(mAnnouncements, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        getsockname(mAnnouncements, reinterpret_cast<sockaddr*>(&address), &length);
        gShotInputSettings.KormlundBroadcastPort = ntohs(address.sin_port);
    }
    void TearDown() override
    {
        gGameProviders->DeInit();
        gGameProviders->Destroy();
        EXPECT_EQ(gDataProvider, nullptr);
        close(mAnnouncements);
        gShotInputSettings = ShotInputSettings();
        ASSERT_NO_FATAL_FAILURE(mCwd.Leave());
    }

    ScratchCwd mCwd;
    std::string mFolder;
    int mAnnouncements = -1;
};

// A data block as the game window's listener hands it to the window procedure.
intptr_t SendBlock(pid_t sender, const std::vector<uint8_t>& block)
{
    const WindowCopyData copy{0, static_cast<uint32_t>(block.size()), block.data()};
    return WndProcHook(nullptr, kWindowMessageCopyData, static_cast<uintptr_t>(sender),
                       reinterpret_cast<intptr_t>(&copy));
}

std::vector<uint8_t> ShotBlock()
{
    std::vector<uint8_t> block(488, 0);
    const int32_t id = 4;
    const float ballMph = 100.0f;
    std::memcpy(block.data(), &id, 4);
    std::memcpy(block.data() + 416, &ballMph, 4);
    return block;
}

TEST_F(GameRealProviderTest, EachTypeGetsItsProviderClass)
{
    struct Case
    {
        int stored;
        bool forcePc;
        int expectType;
        bool (*isExpectedClass)(IDataProviderInterface*);
    };
    const Case cases[] = {
        {3, true, 0, [](IDataProviderInterface* p) { return dynamic_cast<CDataProvider_PC*>(p) != nullptr; }},
        {0, false, 2, [](IDataProviderInterface* p) { return dynamic_cast<CDataProvider_Dynamic*>(p) != nullptr; }},
        {1, false, 1, [](IDataProviderInterface* p) { return dynamic_cast<CDataProvider_BF*>(p) != nullptr; }},
    };
    for (const Case& c : cases)
    {
        GameSettings s;
        s.Hardware = c.stored;
        EXPECT_EQ(Game_StartProvider(s, c.forcePc, false), c.expectType) << "stored " << c.stored;
        EXPECT_TRUE(c.isExpectedClass(gDataProvider)) << "stored " << c.stored;
        // A data block reaches only the ball-flight provider, and never from a
        // stranger.
        SendBlock(getpid(), ShotBlock());
        EXPECT_EQ(std::unique_ptr<CShotData>(gDataProvider->TakeShot()), nullptr) << "stored " << c.stored;
        gGameProviders->DeInit();
        gGameProviders->Destroy();
        EXPECT_EQ(gDataProvider, nullptr);
    }
}

// The console's "shot_simulate 1" is played whatever the source: the frame's provider work queues it.
TEST_F(GameRealProviderTest, ConsoleTestShotComesFromEverySource)
{
    struct Case
    {
        int stored;
        bool forcePc;
    };
    const Case cases[] = {{HARDWARE_KORMLUND, false}, {HARDWARE_SARVO, false}, {HARDWARE_PC, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        GameSettings s;
        s.Hardware = c.stored;
        ASSERT_EQ(Game_StartProvider(s, c.forcePc, false), c.stored);
        shot_simulate_speed_mph.SetFloat(130.0f);
        shot_simulate.SetBool(true);
        gGameProviders->Update(1.0f / 60.0f);
        std::unique_ptr<CShotData> shot(gDataProvider->TakeShot());
        ASSERT_NE(shot, nullptr) << "no shot for shot_simulate";
        EXPECT_NEAR(shot->launch.ballSpeed, 130.0f * 0.44704f, 1e-3);
        EXPECT_FALSE(shot_simulate.GetBool());
        gGameProviders->DeInit();
        gGameProviders->Destroy();
    }
}

TEST_F(GameRealProviderTest, BallFlightProviderTakesBlocksOfTheProgramOnly)
{
    // This process plays the ball-flight program's window as well; a thread
    // answers its commands.
    ASSERT_TRUE(WindowMessages_Listen(kBfProgramTitle, nullptr));
    std::atomic<bool> stop{false};
    std::thread program(
        [&stop]
        {
            while (!stop)
            {
                WindowMessages_Poll(nullptr, nullptr);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    GameSettings s;
    s.Hardware = 1;
    EXPECT_EQ(Game_StartProvider(s, false, false), 1);

    SendBlock(getpid() + 100000, ShotBlock());
    EXPECT_EQ(std::unique_ptr<CShotData>(gDataProvider->TakeShot()), nullptr) << "another process is refused";
    EXPECT_EQ(SendBlock(getpid(), ShotBlock()), 0);
    std::unique_ptr<CShotData> shot(gDataProvider->TakeShot());
    ASSERT_NE(shot, nullptr) << "the program's shot is taken";
    EXPECT_NEAR(shot->launch.ballSpeed, 44.704f, 1e-3);

    gGameProviders->DeInit();
    stop = true;
    program.join();
    WindowMessages_Close();
}
}  // namespace
