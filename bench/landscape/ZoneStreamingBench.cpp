// The demo course's 121-zone window around its first tee: streamed through the file streamer from no zone
// to progress 1.0 (wall time and the longest main-thread frame), beside reading and handling the same
// files synchronously on the main thread, where the whole load is one frame.

#include "engine/core/File.h"
#include "engine/core/FileStreamer.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Image.h"
#include "engine/render/ResourceFactory.h"

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// Both benchmarks take their window from this one point, so they cover the same zones; moving it
// changes what both measure.
const Zek::Vector3 kFirstTee(300.0f, 14.0f, 700.0f);
const Zek::Vector3 kEast(1.0f, 0.0f, 0.0f);

// Runs its setup once per process, because each benchmark calls it and Google Benchmark may enter
// a benchmark function more than once.
void Prepare()
{
    static bool ready = false;
    if (ready)
        return;
    // Has to come before the course is set, since the course path below is relative to the run
    // folder.
    if (chdir(ZEL_RUN_FOLDER) != 0)
        std::abort();
    SetTextureCompressionMode(TCM_DXT);
    gZoneManager.Init(1024, 512);
    SetCoursePath("courses/zel_demo/Course.xml");
    gLandscapeSettings.Load(MakeCoursePath(nullptr, "LandscapeSettings.xml").GetBuffer());
    ready = true;
}

// Tells whether streaming has settled. Full load progress is only the first condition: every
// stored zone must also be ready and hold exactly the detail level that its place in the window
// calls for.
bool WindowComplete()
{
    if (gZoneManager.GetLoadProgress() < 1.0f)
        return false;
    const CZoneManager::Windows w = gZoneManager.GetWindows(kFirstTee);
    for (const TerrainZone& z : gZoneManager.Storage().zones)
    {
        if (z.state != ZONESTATE_READY)
            return false;
        // The inner block is two by two zones starting at w.inner: with w.inner.x = 4, columns 4
        // and 5 match.
        const bool inner = z.gridKey.x >= w.inner.x && z.gridKey.x <= w.inner.x + 1 && z.gridKey.y >= w.inner.y &&
                           z.gridKey.y <= w.inner.y + 1;
        const bool middle = std::abs(z.gridKey.x - w.centre.x) <= 1 && std::abs(z.gridKey.y - w.centre.y) <= 1;
        // Inner is tested first, so a zone in both the inner block and the three by three middle
        // block wants level 2. The bits are compared for equality, so a zone with a further level
        // bit set also keeps the window incomplete.
        const uint32_t want = inner ? ZONE_LEVEL2 : middle ? ZONE_LEVEL1 : ZONE_LEVEL0;
        if (z.levelBits != want)
            return false;
    }
    return true;
}

void BM_StreamWindowFromCold(benchmark::State& state)
{
    Prepare();
    double longest = 0.0, frames = 0.0;
    for (auto _ : state)
    {
        gZoneManager.LoadCourse();
        int n = 0;
        double worst = 0.0;
        while (!WindowComplete())
        {
            // Only Update is inside this measurement. The sleep below counts towards the
            // benchmark's wall time but not towards the longest frame.
            const Clock::time_point t0 = Clock::now();
            gZoneManager.Update(kFirstTee, kEast);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            worst = ms > worst ? ms : worst;
            ++n;
            // The rest of a 60 Hz frame goes to everything else the game does.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        // Unloading is kept out of the timing, yet must happen in each iteration so that the next
        // one starts with no zone loaded.
        state.PauseTiming();
        gZoneManager.UnloadCourse();
        state.ResumeTiming();
        // The longest frame is the worst over all iterations, while the frame count is that of the
        // last iteration.
        longest = worst > longest ? worst : longest;
        frames = n;
    }
    state.counters["longest_frame_ms"] = longest;
    state.counters["frames"] = frames;
}
// Real time is needed because the main thread sleeps between updates, and CPU time would leave
// those waits out.
BENCHMARK(BM_StreamWindowFromCold)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same files, each read whole and handled on the calling thread: heights sampled, the surface mask
// unpacked, the pictures decoded with their levels above the limits skipped.
void BM_SynchronousWindow(benchmark::State& state)
{
    Prepare();
    const CZoneManager::Windows w = gZoneManager.GetWindows(kFirstTee);
    // One buffer of 512 KB serves every zone's mask; its size is also the limit given to LZ4,
    // which fails rather than write beyond it.
    std::vector<uint8_t> mask(0x80000);
    uint16_t low[65 * 65];
    double longest = 0.0;
    for (auto _ : state)
    {
        // The clock starts outside the zone loops, so the entire window counts as a single frame.
        const Clock::time_point t0 = Clock::now();
        // Five zones to each side of the centre: a centre of 10 gives 5 to 15, and 11 by 11 makes
        // the 121 zones.
        for (int z = w.centre.y - 5; z <= w.centre.y + 5; ++z)
        {
            for (int x = w.centre.x - 5; x <= w.centre.x + 5; ++x)
            {
                const Zek::CStrL folder = gZoneManager.GetZoneFolder(Zek::Vector2i(x, z));
                const bool inner = x >= w.inner.x && x <= w.inner.x + 1 && z >= w.inner.y && z <= w.inner.y + 1;
                const bool middle = std::abs(x - w.centre.x) <= 1 && std::abs(z - w.centre.y) <= 1;
                const char* names[] = {"hmap.raw",     "world.dds",       "light.dds",
                                       "foliage2.raw", "objects2.raw",    "entities.json",
                                       "surfmask.lz4", "materialmap.bin", "mask.png"};
                // The count takes a prefix of names, so their order matters: the outer zones read
                // the first six files, middle ones add the surface mask, and inner ones add the
                // last two.
                const int count = inner ? 9 : middle ? 7 : 6;
                for (int f = 0; f < count; ++f)
                {
                    Zek::CStrL path(folder);
                    path.Append(names[f]);
                    Zek::CFile_Memory file;
                    if (!Zek::LoadFileToMemory(path.GetBuffer(), file))
                        continue;
                    // These numbers are positions in names and must change with it. Files at the
                    // other positions are read but not processed.
                    if (f == 0)
                        SampleLowResHeightmap(low, reinterpret_cast<const uint16_t*>(file.GetData()), file.GetSize());
                    else if (f == 6)
                        LZ4_decompress_safe(reinterpret_cast<const char*>(file.GetData()),
                                            reinterpret_cast<char*>(mask.data()), file.GetSize(), 0x80000);
                    else if (f == 1 || f == 2 || f == 8)
                    {
                        TextureData data;
                        TextureData_Parse(data, file, false);
                    }
                    benchmark::DoNotOptimize(file.GetData());
                }
            }
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        longest = ms > longest ? ms : longest;
    }
    state.counters["longest_frame_ms"] = longest;
    // A constant, reported so that both benchmarks show the same counters.
    state.counters["frames"] = 1;
}
BENCHMARK(BM_SynchronousWindow)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
