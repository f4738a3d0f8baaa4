// The ball-flight program provider against a stand-in program (BfProgramMain.cpp) that the provider starts
// itself, and against blocks sent from this test process as the program, or as some other sender. The
// program's blocks reach the provider the way they reach it in the game: through the game window's
// listener (PlatformShell.h), polled here, whose window procedure hands them to WindowProc.
#include "engine/core/FrameTime.h"
#include "engine/core/Log.h"
#include "engine/core/PlatformShell.h"
#include "engine/framework/Input.h"
#include "game/shotinput/ClubTable.h"
#include "game/shotinput/CopyDataChannel.h"
#include "game/shotinput/DataProvider_BF.h"
#include "game/shotinput/ProviderProcess.h"
#include "game/shotinput/ShotInputSettings.h"
#include "tests/game/shotinput/ShotInputTestSupport.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using shotinput_test::ReadWholeFile;
using shotinput_test::RecordingHost;
using shotinput_test::ScratchFolder;
using shotinput_test::TakeStatuses;

// A runtime folder of the test's own, so that the sockets of parallel runs never meet.
class RuntimeFolder
{
public:
    explicit RuntimeFolder(const ScratchFolder& scratch) : mPath(scratch.Path() + "run/")
    {
        mkdir(mPath.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", mPath.c_str(), 1);
    }
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};

// A message block as the program lays it out.
std::vector<uint8_t> Block(int id, uint32_t size, float ballMph = 0.0f, float launch = 0.0f, float sideSpin = 0.0f)
{
    std::vector<uint8_t> block(size, 0);
    auto put = [&](size_t offset, const void* value)
    {
        if (offset + 4 <= block.size())
            std::memcpy(block.data() + offset, value, 4);
    };
    put(0, &id);
    put(412, &launch);
    put(416, &ballMph);
    put(428, &sideSpin);
    return block;
}

WindowCopyData Record(const std::vector<uint8_t>& block, uintptr_t dataWord = 0)
{
    return WindowCopyData{dataWord, static_cast<uint32_t>(block.size()), block.data()};
}

// This test process plays the program's window: it listens under the program's title, so the provider
// takes it for the program, and records the command blocks it receives.
class ProgramWindow
{
public:
    ProgramWindow()
    {
        const Zek::CStrL path = WindowMessages_SocketPath(kBfProgramTitle);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.GetBuffer(), sizeof(address.sun_path) - 1);
        mListen = socket(AF_UNIX, SOCK_STREAM, 0);
        unlink(path.GetBuffer());
        bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(mListen, 8);
        mThread = std::thread([this] { Serve(); });
    }
    ~ProgramWindow()
    {
        mStop = true;
        shutdown(mListen, SHUT_RDWR);
        mThread.join();
        close(mListen);
    }

    std::vector<std::vector<uint8_t>> Commands()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mCommands;
    }

private:
    void Serve()
    {
        while (!mStop)
        {
            const int fd = accept(mListen, nullptr, nullptr);
            if (fd < 0)
                return;
            std::vector<uint8_t> bytes;
            uint8_t chunk[1024];
            ssize_t n;
            while ((n = recv(fd, chunk, sizeof(chunk), 0)) > 0)
                bytes.insert(bytes.end(), chunk, chunk + n);
            if (bytes.size() >= 8)
            {
                std::lock_guard<std::mutex> lock(mLock);
                mCommands.emplace_back(bytes.begin() + 8, bytes.end());
            }
            // Closing tells the sender that the block was handled.
            close(fd);
        }
    }

    int mListen = -1;
    std::atomic<bool> mStop{false};
    std::thread mThread;
    std::mutex mLock;
    std::vector<std::vector<uint8_t>> mCommands;
};

int32_t IntAt(const std::vector<uint8_t>& block, size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, block.data() + offset, 4);
    return value;
}

// The provider with this process as the program.
class BfProvider : public ::testing::Test
{
protected:
    void SetUp() override
    {
        program = std::make_unique<ProgramWindow>();
        gShotInputSettings.BFPath = (scratch.Path() + "missing.exe").c_str();
        provider.Init();
        TakeStatuses(provider);
    }
    void TearDown() override
    {
        // The program window is this process: it must not be asked to end.
        program.reset();
        provider.DeInit();
    }

    void Deliver(const std::vector<uint8_t>& block, uintptr_t dataWord = 0)
    {
        const WindowCopyData record = Record(block, dataWord);
        provider.WindowProc(nullptr, kWindowMessageCopyData, static_cast<uintptr_t>(getpid()),
                            reinterpret_cast<intptr_t>(&record));
    }

    ScratchFolder scratch;
    RuntimeFolder runtime{scratch};
    RecordingHost host;
    std::unique_ptr<ProgramWindow> program;
    CDataProvider_BF provider;
};

// The provider the game window's procedure hands data blocks to, as the shell's hook does.
CDataProvider_BF* gWindowProvider = nullptr;

intptr_t GameWindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return gWindowProvider ? gWindowProvider->WindowProc(window, message, wParam, lParam) : 0;
}

void PollGameWindow()
{
    WindowMessages_Poll(nullptr, GameWindowProc);
}
}  // namespace

TEST(BfClubCodes, FollowTheClubTable)
{
    const int expected[kClubCount] = {0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 4, 5, 6, 7, 8, 9, 10, 10, 11, 11, 12};
    for (int club = 0; club < kClubCount; ++club)
        EXPECT_EQ(BF_ClubCode(club), expected[club]) << club;
    EXPECT_EQ(BF_ClubCode(-1), 7);
    EXPECT_EQ(BF_ClubCode(25), 7);
    EXPECT_STREQ(BF_CommandName(1), "StopRecording ");
    EXPECT_STREQ(BF_CommandName(8), "Unknown");
}

TEST_F(BfProvider, FirstBlockSizeFixesTheProtocolVersion)
{
    struct Case
    {
        uint32_t size;
        int version;
    };
    for (const Case& c : {Case{488, 4}, Case{521, 6}, Case{300, 3}})
    {
        CDataProvider_BF fresh;
        fresh.Init();
        const std::vector<uint8_t> block = Block(1, c.size);
        const WindowCopyData record = Record(block);
        fresh.WindowProc(nullptr, kWindowMessageCopyData, static_cast<uintptr_t>(getpid()),
                         reinterpret_cast<intptr_t>(&record));
        EXPECT_EQ(fresh.GetProtocolVersion(), c.version) << c.size;
        fresh.DeInit();
    }
    // The module-wide state was the fresh ones' meanwhile.
    provider.Init();
    Deliver(Block(1, 500));
    EXPECT_EQ(provider.GetProtocolVersion(), 0) << "a wrong first size is dropped";
    Deliver(Block(1, 488));
    EXPECT_EQ(provider.GetProtocolVersion(), 4);
    Deliver(Block(1, 521));
    EXPECT_EQ(provider.GetProtocolVersion(), 4) << "fixed for the run";
}

TEST_F(BfProvider, ShotBlockBecomesARecord)
{
    Deliver(Block(4, 488, 100.0f, 12.0f, 300.0f));
    std::unique_ptr<CShotData> shot(provider.TakeShot());
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->valid, 1);
    EXPECT_NEAR(shot->launch.ballSpeed, 44.704f, 1e-3);
    EXPECT_FLOAT_EQ(shot->launch.sideSpin, -300.0f);
    EXPECT_FLOAT_EQ(shot->launch.sideSpinFactor, 0.0f);
    EXPECT_FLOAT_EQ(shot->launch.launchAngle, 12.0f);
    EXPECT_EQ(shot->shotId, 0);
    EXPECT_EQ(TakeStatuses(provider), std::vector<int>{7});

    // Putting: a low launch becomes 0.5 degrees, a higher one stays.
    provider.SetParam("putting", "1");
    EXPECT_EQ(IntAt(program->Commands().back(), 404), 6) << "putting uses club index 16";
    Deliver(Block(4, 488, 10.0f, 8.0f));
    shot.reset(provider.TakeShot());
    ASSERT_TRUE(shot);
    EXPECT_FLOAT_EQ(shot->launch.launchAngle, 0.5f);
    EXPECT_EQ(shot->shotId, 1);
    Deliver(Block(4, 488, 10.0f, 12.0f));
    shot.reset(provider.TakeShot());
    EXPECT_FLOAT_EQ(shot->launch.launchAngle, 12.0f);
}

TEST_F(BfProvider, BlocksThatChangeNothing)
{
    Deliver(Block(1, 488));
    TakeStatuses(provider);
    provider.PushStatus(42);
    Deliver(Block(4, 488, 100.0f), 2);
    EXPECT_EQ(provider.TakeShot(), nullptr) << "data word 2 is ignored";
    EXPECT_EQ(TakeStatuses(provider), std::vector<int>{42}) << "and leaves the status queue alone";

    // From a process that is not the program: refused.
    const std::vector<uint8_t> shot = Block(4, 488, 100.0f);
    const WindowCopyData record = Record(shot);
    provider.WindowProc(nullptr, kWindowMessageCopyData, static_cast<uintptr_t>(getpid() + 1),
                        reinterpret_cast<intptr_t>(&record));
    EXPECT_EQ(provider.TakeShot(), nullptr);

    // From the program but larger than any block: dropped unread.
    std::vector<uint8_t> huge = Block(4, kBfMaxMessageBytes + 1, 100.0f);
    Deliver(huge);
    EXPECT_EQ(provider.TakeShot(), nullptr);
    Deliver(Block(4, 488, 100.0f));
    EXPECT_NE(std::unique_ptr<CShotData>(provider.TakeShot()), nullptr) << "the next block is taken again";
}

// A stranger repeating itself, or a program repeating an oversized block, gets one log line each, with
// the size and never the bytes.
TEST_F(BfProvider, RefusedBlocksAreLoggedOncePerSender)
{
    const std::string logPath = scratch.Path() + "engine.log";
    gLog.Open(logPath.c_str());
    std::vector<uint8_t> shot = Block(4, 488, 100.0f);
    std::memcpy(shot.data() + 4, "SECRETBYTES", 11);
    const WindowCopyData record = Record(shot);
    for (int i = 0; i < 200; ++i)
        provider.WindowProc(nullptr, kWindowMessageCopyData, static_cast<uintptr_t>(getpid() + 1),
                            reinterpret_cast<intptr_t>(&record));
    for (int i = 0; i < 200; ++i)
        Deliver(Block(1, kBfMaxMessageBytes + 1));
    gLog.Open("/dev/null");
    EXPECT_EQ(provider.TakeShot(), nullptr);

    const std::string log = ReadWholeFile(logPath);
    size_t refused = 0;
    for (size_t at = log.find("Ball-flight block"); at != std::string::npos; at = log.find("Ball-flight block", at + 1))
        ++refused;
    EXPECT_EQ(refused, 2u) << log;
    EXPECT_NE(log.find("488 bytes"), std::string::npos) << log;
    EXPECT_EQ(log.find("SECRETBYTES"), std::string::npos);
}

// A shot no golf shot can be (not a number, or far beyond any ball speed) never reaches the queue.
TEST_F(BfProvider, ShotWithImpossibleValuesIsRefused)
{
    Deliver(Block(1, 488));
    for (float mph : {std::nanf(""), INFINITY, 5000.0f, -40.0f})
    {
        Deliver(Block(4, 488, mph, 12.0f));
        EXPECT_EQ(std::unique_ptr<CShotData>(provider.TakeShot()), nullptr) << mph;
    }
    Deliver(Block(4, 488, 100.0f, 12.0f));
    EXPECT_NE(std::unique_ptr<CShotData>(provider.TakeShot()), nullptr);
}

TEST_F(BfProvider, BallReadyAfterAFifthOfASecond)
{
    Deliver(Block(2, 488));
    provider.Update(0.1f);
    Deliver(Block(4, 488, 50.0f));
    provider.Update(0.3f);
    EXPECT_EQ(TakeStatuses(provider), std::vector<int>{7}) << "a shot within 0.2 s: no ready";

    Deliver(Block(2, 488));
    provider.Update(0.1f);
    provider.Update(0.15f);
    provider.Update(0.1f);
    EXPECT_EQ(TakeStatuses(provider), std::vector<int>{5});
}

TEST_F(BfProvider, CommandsCarryClubHandAndDistances)
{
    provider.SetParam("club", "15");
    provider.SetParam("hand_left", "");
    EXPECT_FALSE(provider.SetParam("ball_marker", "1"));
    provider.SetParam("stop", "");
    const float carry = 100.0f;
    provider.SetFloatParam("carry", &carry);
    provider.SetFloatParam("end_shot", &carry);
    // An error from the program re-arms on the next frame.
    Deliver(Block(6, 488));
    provider.Update(0.016f);

    auto commands = program->Commands();
    ASSERT_EQ(commands.size(), 6u);
    EXPECT_EQ(IntAt(commands[0], 0), 102) << "Init greets a program that runs already";
    commands.erase(commands.begin());
    for (const auto& block : commands)
    {
        EXPECT_EQ(block.size(), static_cast<size_t>(kBfBlockSize));
        EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 4), "Halvek 2");
        EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 204), "Halvek 1");
    }
    EXPECT_EQ(IntAt(commands[0], 0), 0);
    EXPECT_EQ(IntAt(commands[0], 404), 5);
    EXPECT_EQ(IntAt(commands[1], 0), 16);
    EXPECT_EQ(commands[1][472], 1);
    EXPECT_EQ(IntAt(commands[2], 0), 1);
    EXPECT_EQ(IntAt(commands[3], 0), 10);
    float yards = 0.0f;
    std::memcpy(&yards, commands[3].data() + 444, 4);
    EXPECT_NEAR(yards, 109.36f, 1e-3);
    EXPECT_EQ(IntAt(commands[4], 0), 0) << "re-armed after the error";

    // Ctrl+R in a frame: the right hand.
    host.controlDown = true;
    gFrameNumber = 1000;
    Input_Reset();
    Input_OnKeyDown(82);
    provider.Update(0.016f);
    Input_Reset();
    gFrameNumber = 0;
    host.controlDown = false;
    commands = program->Commands();
    ASSERT_EQ(commands.size(), 7u);
    EXPECT_EQ(IntAt(commands.back(), 0), 16);
    EXPECT_EQ(commands.back()[472], 0);
}

TEST(BfProgramPeer, ProgramStartedByTheProviderDeliversAShotAndOthersAreRefused)
{
    ScratchFolder scratch;
    RuntimeFolder runtime(scratch);
    RecordingHost host;
    gShotInputSettings.BFPath = BF_PROGRAM_PATH;
    // This process is the game: its window listens before the provider starts the program.
    ASSERT_TRUE(WindowMessages_Listen(kBfGameTitle, nullptr));

    CDataProvider_BF provider;
    gWindowProvider = &provider;
    ASSERT_TRUE(provider.Init());
    const pid_t program = provider.GetStartedProcess();
    ASSERT_GT(program, 0);
    EXPECT_EQ(TakeStatuses(provider), std::vector<int>{1});

    // The window is looked for every 3 s of frame time.
    bool found = false;
    WaitFor(
        [&]
        {
            PollGameWindow();
            provider.Update(1.0f);
            for (int code : TakeStatuses(provider))
                found = found || code == 4;
            return found;
        },
        std::chrono::seconds(10), std::chrono::milliseconds(10));
    ASSERT_TRUE(found) << "the program's window was not found";
    EXPECT_EQ(provider.GetProtocolVersion(), 0) << "the program's oversized first block is dropped";

    // Another sender of this user, pretending to be the program: the window takes its block, the
    // provider refuses it.
    std::thread other(
        []
        {
            const std::vector<uint8_t> block = Block(4, 488, 150.0f);
            EXPECT_TRUE(CopyData_Send(kBfGameTitle, 0, block.data(), static_cast<uint32_t>(block.size()), 0));
        });
    other.join();
    for (int i = 0; i < 5; ++i)
        PollGameWindow();
    EXPECT_EQ(provider.TakeShot(), nullptr);
    EXPECT_EQ(provider.GetProtocolVersion(), 0);

    // StartRecording: the program answers with a ball and a shot.
    provider.SetParam("club", "0");
    std::unique_ptr<CShotData> shot;
    WaitFor(
        [&]
        {
            PollGameWindow();
            provider.Update(0.016f);
            shot.reset(provider.TakeShot());
            return shot != nullptr;
        },
        std::chrono::seconds(10), std::chrono::milliseconds(5));
    ASSERT_TRUE(shot) << "no shot from the program";
    EXPECT_EQ(provider.GetProtocolVersion(), 4);
    EXPECT_NEAR(shot->launch.ballSpeed, 44.704f, 1e-3);
    EXPECT_NEAR(shot->launch.clubSpeed, 70.0f * 0.44704f, 1e-3);
    EXPECT_FLOAT_EQ(shot->launch.sideSpin, -300.0f);
    EXPECT_FLOAT_EQ(shot->launch.backSpin, 3000.0f);
    EXPECT_FLOAT_EQ(shot->launch.azimuth, 1.5f);
    EXPECT_EQ(shot->launch.spinEstimated, 1);

    const std::string notes = ReadWholeFile(runtime.Path() + "bfprogram.log");
    EXPECT_NE(notes.find("cmd 0 size 524 club 0 hand 0 text Halvek 2"), std::string::npos) << notes;

    provider.DeInit();
    EXPECT_FALSE(Process_IsRunning(program)) << "the program is closed with the provider";
    gWindowProvider = nullptr;
    WindowMessages_Close();
}
