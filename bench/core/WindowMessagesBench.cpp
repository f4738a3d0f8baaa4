// How long one poll of the window's message socket takes on the frame while senders misbehave: one that sends
// its message a byte every 50 ms until the listener closes it at its deadline, and hundreds of connections
// that send nothing. Each run polls every few milliseconds, as the frame does, until a real sender's message
// has come (and, beside the slow sender, the slow one has been closed). The time is the run's longest poll;
// "under_100ms" is the figure the peer test once judged (no poll over 100 ms).
#include "engine/core/PlatformShell.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr char kTitle[] = "ZoviRareBench";

std::atomic<bool> gRealCame{false};

intptr_t OnMessage(void*, uint32_t, uintptr_t, intptr_t lParam)
{
    const WindowCopyData* copy = reinterpret_cast<const WindowCopyData*>(lParam);
    if (std::string(static_cast<const char*>(copy->data), copy->size) == "real shot")
        gRealCame = true;
    return 0;
}

void OnRaise() {}

// A raw client of the window's socket; a flooding one connects without waiting and fails when the queue is
// full.
int RawConnect(bool wait)
{
    const Zek::CStrL path = WindowMessages_SocketPath(kTitle);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.GetBuffer(), static_cast<size_t>(path.Length()) + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

// Polls every 5 ms until `done` (60 s at most); the longest poll in ms and the count of polls.
template <typename Done>
double PollUntil(const Done& done, int& polls)
{
    double longest = 0.0;
    polls = 0;
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < end)
    {
        const auto before = Clock::now();
        WindowMessages_Poll(nullptr, OnMessage);
        longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - before).count());
        ++polls;
        if (done())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return longest;
}

// The socket lives in a runtime folder of the benchmark's own, removed when the program ends.
struct RuntimeFolder
{
    ~RuntimeFolder()
    {
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
    std::string path;
};

bool Listen(benchmark::State& state)
{
    static RuntimeFolder folder;
    if (folder.path.empty())
    {
        char name[] = "/tmp/zel_shell_bench_XXXXXX";
        if (!mkdtemp(name))
        {
            state.SkipWithError("no runtime folder");
            return false;
        }
        folder.path = name;
        setenv("XDG_RUNTIME_DIR", folder.path.c_str(), 1);
    }
    if (!WindowMessages_Listen(kTitle, OnRaise))
    {
        state.SkipWithError("cannot listen");
        return false;
    }
    return true;
}

void Report(benchmark::State& state, double longest, int polls)
{
    state.counters["longest_poll_ms"] = longest;
    state.counters["polls"] = polls;
    state.counters["under_100ms"] = longest < 100.0;
}

void BM_PollBesideASlowSender(benchmark::State& state)
{
    if (!Listen(state))
        return;
    double longest = 0.0;
    int polls = 0;
    for (auto _ : state)
    {
        gRealCame = false;
        const int slow = RawConnect(true);
        std::atomic<bool> slowClosed{slow < 0};
        std::atomic<int> slowSent{0};
        std::thread loris(
            [&]
            {
                // A header announcing 64 bytes, then one byte every 50 ms; at most 6 s.
                const uint8_t header[8] = {1, 0, 0, 0, 64, 0, 0, 0};
                for (int i = 0; i < 120 && !slowClosed; ++i)
                {
                    const uint8_t byte = i < 8 ? header[i] : 'x';
                    if (send(slow, &byte, 1, MSG_NOSIGNAL) != 1)
                        slowClosed = true;
                    else
                        ++slowSent;
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                slowClosed = true;
            });
        std::thread real(
            [&]
            {
                // The real sender comes while the slow one is inside its message.
                while (slowSent <= 8 && !slowClosed)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                WindowMessages_Send(kTitle, 5, "real shot", 9);
            });
        const double run = PollUntil([&] { return slowClosed && gRealCame; }, polls);
        loris.join();
        real.join();
        if (slow >= 0)
            close(slow);
        state.SetIterationTime(run / 1000.0);
        longest = std::max(longest, run);
    }
    WindowMessages_Close();
    Report(state, longest, polls);
}
BENCHMARK(BM_PollBesideASlowSender)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PollDuringAConnectionFlood(benchmark::State& state)
{
    if (!Listen(state))
        return;
    double longest = 0.0;
    int polls = 0, connections = 0;
    for (auto _ : state)
    {
        gRealCame = false;
        std::atomic<bool> flooding{true};
        std::atomic<int> flooded{0};
        std::vector<int> flood;
        std::thread flooder(
            [&]
            {
                // Connects as fast as the queue takes them, for at most 3 s.
                const auto end = Clock::now() + std::chrono::seconds(3);
                while (flooding && Clock::now() < end && flood.size() < 2000)
                {
                    const int fd = RawConnect(false);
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
        std::thread real(
            [&]
            {
                // The real sender comes once the flood is on.
                while (flooded < 100 && flooding)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                WindowMessages_Send(kTitle, 6, "real shot", 9);
            });
        const double run = PollUntil([&] { return gRealCame.load(); }, polls);
        flooding = false;
        flooder.join();
        real.join();
        connections = std::max(connections, static_cast<int>(flood.size()));
        for (int fd : flood)
            close(fd);
        // What the flood left open is closed before the next run.
        int drains = 0, drainPolls = 0;
        PollUntil([&] { return ++drains >= 50; }, drainPolls);
        state.SetIterationTime(run / 1000.0);
        longest = std::max(longest, run);
    }
    WindowMessages_Close();
    Report(state, longest, polls);
    state.counters["flood_connections"] = connections;
}
BENCHMARK(BM_PollDuringAConnectionFlood)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
