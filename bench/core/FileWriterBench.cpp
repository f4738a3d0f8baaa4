// How long the file writer takes over a burst of jobs queued at once while the main thread hands none of them
// back (a long frame, a course's load, a round's saves one after another): from the first job queued until the
// last is done and its main part has run. Each job is empty, so the time is the writer's own keeping of its
// queue; it should grow with the burst, not with its square.
#include "engine/core/FileWriter.h"

#include <benchmark/benchmark.h>

namespace
{

void BM_FileWriterBurst(benchmark::State& state)
{
    const int jobs = static_cast<int>(state.range(0));
    CFileWriter writer;
    writer.Start();
    int told = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < jobs; ++i)
            writer.Queue([] {}, [&told] { ++told; });
        writer.Flush();
    }
    writer.Stop();
    if (told != jobs * static_cast<int>(state.iterations()))
        state.SkipWithError("a job's main part did not run");
    state.SetItemsProcessed(state.iterations() * jobs);
}
BENCHMARK(BM_FileWriterBurst)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
