// How long the Bluetooth layer's scan stop takes on the simulated platform: with the watcher reporting its stop
// (the stop returns at the report, "under_0.9s" the figure SimpleBLETest once judged) and without a report
// (the stop waits out its one-second bound).
#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Adapter.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/simulated/SimulatedPlatform.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace
{

void BM_ScanStop(benchmark::State& state)
{
    const bool reported = state.range(0) != 0;
    SimpleBLE::Simulated::SimulatedPlatform world;
    SimpleBLE::Platform::SetRuntime(&world);
    world.SetBluetoothRadio(true, true);
    world.AddAdapter("adapter-0", "hci0", 0x001122334455);
    world.SetWatcherReportsStop(reported);
    double longest = 0.0;
    {
        std::vector<SimpleBLE::Adapter> adapters = SimpleBLE::Adapter::get_adapters();
        if (adapters.empty())
        {
            state.SkipWithError("no adapter");
        }
        else
        {
            SimpleBLE::Adapter adapter = adapters.front();
            for (auto _ : state)
            {
                adapter.scan_start();
                const auto start = std::chrono::steady_clock::now();
                adapter.scan_stop();
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                state.SetIterationTime(seconds);
                longest = std::max(longest, seconds);
            }
        }
        world.Flush();
    }
    SimpleBLE::Platform::SetRuntime(nullptr);
    state.SetLabel(reported ? "the watcher reports its stop" : "no report: the one-second bound");
    state.counters["longest_s"] = longest;
    if (reported)
        state.counters["under_0.9s"] = longest < 0.9;
}
BENCHMARK(BM_ScanStop)->Arg(1)->Arg(0)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
