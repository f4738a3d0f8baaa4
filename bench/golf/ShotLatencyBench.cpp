// Shot to ball moving: how long a shot waits between its arrival and the ball's first simulated step, with
// the game's frame loop paced at 60 Hz on a flat course (the driving range of the demo course over flat
// ground, as the range benchmark plays it). Each frame does what the game's frame does, in its order: the
// input is read, the provider updates, the scene steps the flying ball, the game mode takes a queued shot
// and launches the ball, which takes its first step at once; then the loop sleeps until the next frame is
// due.
//
// Smartphone: a simulated app on loopback holds a session with the smartphone provider and sends one
// "ShotDetected" message at a random moment of the frame; the time runs from the moment its last byte is
// handed to the loopback (the provider's server thread, waiting on the socket, reads it at once) to the end
// of the update of the first frame whose picture shows the ball moved. Test mode: the test shot's key
// arrives at a random moment of the frame and is read at the next frame's start, as the window's events
// are; the time runs from that read. 100 shots each; the counters give the median and the worst time in
// milliseconds and in frames. Between shots the flight is run to its end without pacing.
#include "RangeWorld.h"

#include "engine/core/FrameTime.h"
#include "engine/core/Platform.h"
#include "engine/render/ResourceFactory.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfLogicRange.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/shotinput/ClubTable.h"
#include "game/shotinput/DataProvider_Kormlund.h"
#include "game/shotinput/DataProvider_PC.h"
#include "game/shotinput/ProviderFiles.h"
#include "game/shotinput/ShotInputSettings.h"

#include "bench/ProviderBench.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr auto kFramePeriod = std::chrono::nanoseconds(16666667);
constexpr int kShots = 100;

// A loopback TCP port that nothing listens on right now.
int FreeTcpPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// The phone's side: one connection, whole messages in one send each, whatever comes back read and dropped.
class App
{
public:
    explicit App(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        mFd = socket(AF_INET, SOCK_STREAM, 0);
        mConnected = connect(mFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~App() { close(mFd); }
    bool Connected() const { return mConnected; }
    bool Send(const std::string& text)
    {
        return send(mFd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    void Drain()
    {
        char buffer[4096];
        while (recv(mFd, buffer, sizeof(buffer), MSG_DONTWAIT) > 0)
        {
        }
    }

private:
    int mFd = -1;
    bool mConnected = false;
};

struct Rig
{
    IDataProviderInterface* provider = nullptr;
    CGolfLogicRange* range = nullptr;
    Clock::time_point nextFrame;
    // The test shot's key: set by the "keyboard" thread, read at the start of a frame.
    std::atomic<bool> keyArrived{false};
    Clock::time_point keyRead{};
    // Set while a shot is on its way; the frame that shows its ball moved clears it.
    bool awaitingStep = false;
    Clock::time_point firstStep{};

    bool BallMoved() const
    {
        const CPlayerBall* ball = range->mBall;
        return ball && ball->GetState() == PLAYERBALL_FLYING && ball->GetGolfBall() &&
               ball->GetGolfBall()->GetSamples().Count() > 1;
    }

    // One frame in the game's order; true when this frame's picture is the first to show the ball moved.
    bool Frame()
    {
        if (keyArrived.exchange(false))
        {
            keyRead = Clock::now();
            shot_simulate.SetBool(true);  // what the console line does
        }
        provider->Update(FlightRig::kFrame);
        if (CGolfBall* ball = range->mBall ? range->mBall->GetGolfBall() : nullptr)
            ball->UpdateFrame(FlightRig::kFrame);
        range->Update(FlightRig::kFrame);
        // The frame's update is over: what it left is what its picture shows.
        if (!awaitingStep || !BallMoved())
            return false;
        firstStep = Clock::now();
        awaitingStep = false;
        return true;
    }
    // Frames start on a 60 Hz grid, as a display's refreshes come; a frame that overran waits for the next
    // refresh instead of following at once.
    bool PacedFrame()
    {
        std::this_thread::sleep_until(nextFrame);
        const Clock::time_point now = Clock::now();
        while (nextFrame <= now)
            nextFrame += kFramePeriod;
        return Frame();
    }
    // The flight to its end and the range's review, as fast as they go; the pacing starts afresh.
    bool FinishShot()
    {
        for (int i = 0; i < 60 * 60 && range->GetStep() != RSTEP_WAIT_SHOT; ++i)
            Frame();
        nextFrame = Clock::now() + kFramePeriod;
        return range->GetStep() == RSTEP_WAIT_SHOT;
    }
};

void Report(benchmark::State& state, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    const double frame = 1000.0 / 60.0;
    const double median = ms[ms.size() / 2];
    state.counters["median_ms"] = median;
    state.counters["worst_ms"] = ms.back();
    state.counters["best_ms"] = ms.front();
    state.counters["median_frames"] = median / frame;
    state.counters["worst_frames"] = ms.back() / frame;
    state.counters["shots"] = static_cast<double>(ms.size());
}

// Starts the range on the provider; false when it does not come to its first shot.
bool StartRange(Rig& rig, IDataProviderInterface* provider)
{
    gDataProvider = provider;
    gGolfLogicSettings = GolfLogicSettings();
    gGolfLogicSettings.ShowShotData = 0;
    gMasterDrag = 1.0f;
    rig.provider = provider;
    rig.range = new CGolfLogicRange();
    gGolfLogic = rig.range;
    rig.range->Init("Course.xml", nullptr, nullptr,
                    "<setup><players><p name=\"Ann\"/></players><info course=\"courses/zel_demo/Course.xml\"/></setup>",
                    false);
    for (int i = 0; i < 120 && rig.range->GetStep() != RSTEP_WAIT_SHOT; ++i)
        rig.Frame();
    rig.nextFrame = Clock::now() + kFramePeriod;
    return rig.range->GetStep() == RSTEP_WAIT_SHOT;
}

void StopRange(Rig& rig)
{
    rig.range->Exit();
    delete rig.range;
    rig.range = nullptr;
    gGolfLogic = nullptr;
    gDataProvider = nullptr;
}

void BM_SmartphoneShotToBallMoving(benchmark::State& state)
{
    RangeWorld::Prepare();
    DataFolders folders("latency");
    QuietStdout quiet;
    gShotInputSettings.KormlundAddress = "127.0.0.1";
    gShotInputSettings.KormlundBroadcastAddress = "127.0.0.1";
    gShotInputSettings.KormlundBroadcastPort = FreeTcpPort();  // nobody hears the announcement
    gShotInputSettings.KormlundPort = FreeTcpPort();

    CDataProvider_Kormlund provider;
    provider.Init();
    Rig rig;
    for (int i = 0; i < 600 && provider.GetState() != KORMLUND_STATE_WAIT_CLIENT; ++i)
    {
        provider.Update(FlightRig::kFrame);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    App app(gShotInputSettings.KormlundPort);
    const std::string key = gShotInputSettings.KormlundSessionKey.GetBuffer();
    if (!app.Connected() ||
        !app.Send(R"({"msg_type": "StartSession", "data": {"device_name": "Bench", "user_id": "u", "Secret_key": ")" +
                  key + R"("}})"))
    {
        state.SkipWithError("the app could not connect");
        provider.DeInit();
        return;
    }
    for (int i = 0; i < 600 && provider.GetState() != KORMLUND_STATE_ARMED; ++i)
    {
        provider.Update(FlightRig::kFrame);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (provider.GetState() != KORMLUND_STATE_ARMED || !StartRange(rig, &provider))
    {
        state.SkipWithError("no session, or the range did not come to its first shot");
        provider.DeInit();
        return;
    }

    const std::string shot =
        R"({"msg_type": "ShotDetected", "data": {"timestamp": 1, "shot_data": {"ball_speed": 150, )"
        R"("launch_angle": 14.0, "launch_direction": 0.0, "back_spin": 3000}}})";
    std::mt19937 random(2024);
    std::vector<double> ms;
    for (auto _ : state)
    {
        app.Drain();
        // A few frames go by, then the shot comes at a random moment of a frame.
        for (int i = 0; i < 3; ++i)
            rig.PacedFrame();
        const auto delay = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 16666)(random));
        rig.awaitingStep = true;
        std::atomic<bool> sent{false};
        Clock::time_point sentAt;
        std::thread sender(
            [&]
            {
                std::this_thread::sleep_for(delay);
                app.Send(shot);
                sentAt = Clock::now();
                sent = true;
            });
        bool stepped = false;
        for (int i = 0; i < 600 && !stepped; ++i)
            stepped = rig.PacedFrame();
        sender.join();
        if (!stepped || !sent)
        {
            state.SkipWithError("the shot never moved the ball");
            break;
        }
        const double latency = std::chrono::duration<double>(rig.firstStep - sentAt).count();
        state.SetIterationTime(latency);
        ms.push_back(latency * 1000.0);
        if (!rig.FinishShot())
        {
            state.SkipWithError("the range did not come back to its next shot");
            break;
        }
    }
    Report(state, ms);
    StopRange(rig);
    provider.DeInit();
}

void BM_TestModeShotToBallMoving(benchmark::State& state)
{
    RangeWorld::Prepare();
    DataFolders folders("latency");
    QuietStdout quiet;
    CDataProvider_PC provider;
    provider.Init();
    Rig rig;
    if (!StartRange(rig, &provider))
    {
        state.SkipWithError("the range did not come to its first shot");
        return;
    }
    provider.SetLaunchAngle(14.0f);
    std::mt19937 random(2024);
    std::vector<double> ms;
    for (auto _ : state)
    {
        for (int i = 0; i < 3; ++i)
            rig.PacedFrame();
        const auto delay = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 16666)(random));
        rig.awaitingStep = true;
        std::thread keyboard(
            [&]
            {
                std::this_thread::sleep_for(delay);
                rig.keyArrived = true;
            });
        bool stepped = false;
        for (int i = 0; i < 600 && !stepped; ++i)
            stepped = rig.PacedFrame();
        keyboard.join();
        if (!stepped)
        {
            state.SkipWithError("the shot never moved the ball");
            break;
        }
        const double latency = std::chrono::duration<double>(rig.firstStep - rig.keyRead).count();
        state.SetIterationTime(latency);
        ms.push_back(latency * 1000.0);
        if (!rig.FinishShot())
        {
            state.SkipWithError("the range did not come back to its next shot");
            break;
        }
    }
    Report(state, ms);
    StopRange(rig);
    provider.DeInit();
}

BENCHMARK(BM_SmartphoneShotToBallMoving)->Iterations(kShots)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TestModeShotToBallMoving)->Iterations(kShots)->UseManualTime()->Unit(benchmark::kMillisecond);
}  // namespace
