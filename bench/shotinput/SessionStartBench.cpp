// How soon the smartphone provider answers an app's session start on loopback: after five hundred silent
// connections made at once, and when the start is a message of 60 KB (as large as the app may send). Each
// run starts the provider afresh, waits until it listens for a client, and runs its frames every 10 ms until
// the app has read the answer. The time runs from the app's connect (behind the flood) or from its send of
// the large message; "under_3s" and "under_2s" are the figures the peer tests once judged.
#include "engine/core/File.h"
#include "engine/core/Platform.h"
#include "game/shotinput/DataProvider_Kormlund.h"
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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A loopback TCP port that nothing listens on right now.
int FreeTcpPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

int Connect(int port)
{
    const sockaddr_in address = Loopback(port);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

std::string StartSession(const std::string& deviceName)
{
    return R"({"msg_type": "StartSession", "data": {"device_name": ")" + deviceName +
           R"(", "user_id": "u-1", "Secret_key": ")" + gShotInputSettings.KormlundSessionKey.GetBuffer() + R"("}})";
}

// One run: the provider started on fresh ports and listening for a client; `flood` silent connections made;
// the app connects and sends its start. The seconds until the app has read the answer, from its connect
// (`fromConnect`) or from its send; negative when no answer came within a minute.
double SessionStart(int flood, const std::string& deviceName, bool fromConnect, size_t& flooded)
{
    gShotInputSettings.KormlundAddress = "127.0.0.1";
    gShotInputSettings.KormlundBroadcastAddress = "127.0.0.1";
    gShotInputSettings.KormlundBroadcastPort = FreeTcpPort();  // nobody hears the announcement
    gShotInputSettings.KormlundPort = FreeTcpPort();
    CDataProvider_Kormlund provider;
    double seconds = -1.0;
    flooded = 0;
    if (!provider.Init())
        return seconds;
    for (int i = 0; i < 2000 && provider.GetState() != KORMLUND_STATE_WAIT_CLIENT; ++i)
    {
        provider.Update(0.05f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<int> silent;
    for (int i = 0; i < flood; ++i)
    {
        const int fd = Connect(gShotInputSettings.KormlundPort);
        if (fd >= 0)
            silent.push_back(fd);
    }
    flooded = silent.size();
    const Clock::time_point connecting = Clock::now();
    const int app = Connect(gShotInputSettings.KormlundPort);
    const std::string start = StartSession(deviceName);
    const Clock::time_point sending = Clock::now();
    if (app >= 0 && send(app, start.data(), start.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(start.size()))
    {
        std::string heard;
        const Clock::time_point end = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < end)
        {
            provider.Update(0.05f);
            char buffer[4096];
            ssize_t n;
            while ((n = recv(app, buffer, sizeof(buffer), MSG_DONTWAIT)) > 0)
                heard.append(buffer, static_cast<size_t>(n));
            if (heard.find("StartSessionResponse") != std::string::npos)
            {
                seconds = std::chrono::duration<double>(Clock::now() - (fromConnect ? connecting : sending)).count();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (app >= 0)
        close(app);
    for (int fd : silent)
        close(fd);
    provider.DeInit();
    return seconds;
}

void Run(benchmark::State& state, int flood, const std::string& deviceName, bool fromConnect, double judged,
         const char* judgement)
{
    DataFolders folders("session");
    QuietStdout quiet;
    double longest = 0.0;
    size_t flooded = 0;
    for (auto _ : state)
    {
        const double seconds = SessionStart(flood, deviceName, fromConnect, flooded);
        if (seconds < 0.0)
        {
            state.SkipWithError("no answer to the session start");
            break;
        }
        state.SetIterationTime(seconds);
        longest = std::max(longest, seconds);
    }
    state.counters["longest_s"] = longest;
    state.counters["silent_connections"] = static_cast<double>(flooded);
    state.counters[judgement] = longest < judged;
}

void BM_SessionStartBehindAConnectionFlood(benchmark::State& state)
{
    Run(state, 500, "Phone", true, 3.0, "under_3s");
}
BENCHMARK(BM_SessionStartBehindAConnectionFlood)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SessionStartOf60KB(benchmark::State& state)
{
    Run(state, 0, std::string(60000, 'p'), false, 2.0, "under_2s");
}
BENCHMARK(BM_SessionStartOf60KB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
