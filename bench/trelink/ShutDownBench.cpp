// How long the camera sensor's link takes to shut down with the sensor's own timing (heartbeats every two
// seconds, waits of five): the link connected to a simulated sensor on loopback (its image channel too), then
// trlk_ShutDown, twice (the second finds nothing to end). Its threads are woken, not waited out: the figure the
// peer test once judged ("under_1s", each shutdown within a second).
#include "tests/trelink/SimSensor.h"
#include "trelink/Trelink.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

namespace
{

using trelink_test::CSimSensor;

std::atomic<int> gConnected{0};

void OnState(int state)
{
    if (state == 0)
        ++gConnected;
}

void BM_ShutDownWithTheSensorsTiming(benchmark::State& state)
{
    double longest = 0.0, again = 0.0;
    for (auto _ : state)
    {
        CSimSensor sim;
        sim.SetFirmwareReply("Firmware ver:TRK_2.0.1 Support tcp\r\n");
        const trlk_LinkConfig config{0, sim.UdpPort(), sim.TcpPort(), 100};
        gConnected = 0;
        if (trlk_SetLinkConfig(&config) != 0)
        {
            state.SkipWithError("the link refused its configuration");
            break;
        }
        trlk_RegSensorStateCallback(OnState);
        if (trlk_Init("127.0.0.1") != 0 || !CSimSensor::WaitFor([] { return gConnected.load() >= 1; }, 60000) ||
            !CSimSensor::WaitFor([&] { return sim.TcpConnections() >= 1; }, 60000))
        {
            state.SkipWithError("the link did not connect to the simulated sensor");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        trlk_ShutDown();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto second = std::chrono::steady_clock::now();
        trlk_ShutDown();
        again = std::max(again, std::chrono::duration<double>(std::chrono::steady_clock::now() - second).count());
        state.SetIterationTime(seconds);
        longest = std::max(longest, seconds);
    }
    state.counters["longest_s"] = longest;
    state.counters["again_s"] = again;
    state.counters["under_1s"] = longest < 1.0 && again < 1.0;
}
BENCHMARK(BM_ShutDownWithTheSensorsTiming)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
