// Leaving a course (the environment's unload: every road out of a round, and the first step of SIGTERM on the
// tee) for courses that bring many entities, beside the plain course: the course loaded and its zones streamed as
// the game does (headless, with the resource loader's worker and the file streamer), then the unload timed
// alone. Courses, written into a scratch folder:
//   plain        the window's zones, all from the fallback folder, nothing else;
//   course300k   an objects' file of 300,000 empty objects (as many as the budget admits);
//   zones20k     the fallback folder's 20,000 empty objects, made in every zone until the budget is spent;
//   objects40k   one zone's 40,000 placed objects.
// "entities" is the number the unload frees; the figures to compare are each course's time against the plain one's,
// and against the time its load took ("makeMs": from the course's load to its window streamed in and every entity
// made, the frames' work as the game does it a slice a frame; "leaveToMake" is the one over the other).
#include "bench/ScratchFolder.h"
#include "tests/engine/landscape/CourseShapes.h"

#include "engine/core/CourseBudget.h"
#include "engine/core/Log.h"
#include "engine/landscape/Environment.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Image.h"
#include "engine/render/ResourceLoader.h"
#include "engine/render/ShaderClass.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

std::string gRoot;

std::string Fallback()
{
    return "p-40960_-40960/";
}

void WriteCourse(const std::string& name, const std::string& courseObjects, const std::string& fallbackObjects,
                 int placed)
{
    const std::string folder = gRoot + "/" + name + "/";
    WriteShapeFile(folder + "Course.xml", ShapeCourseXml(""));
    WriteShapeFile(folder + "LandscapeSettings.xml",
                   std::string("<LandscapeSettings Ver=\"9\"><CourseSettings><Terrain HeightScale=\"2\" "
                               "SeaLevel=\"8\" DefaultPatch=\"-40960 -40960\"/></CourseSettings></LandscapeSettings>"));
    WriteShapeFile(folder + "objectset2.xml", std::string("<ObjectSet><stone Class=\"general\"/></ObjectSet>"));
    WriteShapeFile(folder + Fallback() + "hmap.raw", std::vector<uint8_t>(kHiresBytes, 0));
    if (!courseObjects.empty())
        WriteShapeFile(folder + "entities.json", courseObjects);
    if (!fallbackObjects.empty())
        WriteShapeFile(folder + Fallback() + "entities.json", fallbackObjects);
    if (placed > 0)
    {
        std::vector<uint8_t> file;
        course_shapes::AppendLE32(file, static_cast<uint32_t>(placed));
        for (int i = 0; i < placed; ++i)
        {
            std::vector<uint8_t> record(200, 0);
            for (int d = 0; d < 4; ++d)
                course_shapes::PutLE32(record, static_cast<size_t>(d * 20), 65536);
            std::memcpy(record.data() + 64, "stone", 5);
            file.insert(file.end(), record.begin(), record.end());
        }
        WriteShapeFile(folder + "p0_0/hmap.raw", std::vector<uint8_t>(kHiresBytes, 0));
        WriteShapeFile(folder + "p0_0/objects2.raw", file);
    }
}

// The courses written and the environment made: once for the program. Without a scratch folder the benchmark
// skips itself (false).
bool Prepare(benchmark::State& state)
{
    if (!gRoot.empty())
        return true;
    gLog.Open("/dev/null");
    gRoot = MakeScratchFolder("zel_leave_");
    if (gRoot.empty())
    {
        state.SkipWithError("no scratch folder");
        return false;
    }
    WriteCourse("plain", "", "", 0);
    WriteCourse("course300k", ObjectsJson("", 300000), "", 0);
    WriteCourse("zones20k", "", ObjectsJson("", 20000), 0);
    WriteCourse("objects40k", "", "", 40000);
    SetTextureCompressionMode(TCM_DXT);
    Landscape_Install();
    gEnvironment.Create();
    return true;
}

bool AnyLoading()
{
    for (const TerrainZone& z : gZoneManager.Storage().zones)
        if (z.state == ZONESTATE_LOADING)
            return true;
    return false;
}

// The process's resident memory now, in MB.
double ResidentMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0.0;
}

int CountEntities(Entity* e)
{
    int n = 1;
    for (Entity* c : e->children)
        n += CountEntities(c);
    return n;
}

void BM_LeaveCourse(benchmark::State& state, const char* name)
{
    if (!Prepare(state))
        return;
    const std::string course = gRoot + "/" + name + "/Course.xml";
    int entities = 0;
    double grown = 0.0, made = 0.0, left = 0.0, kept = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const double before = ResidentMB();
        const Clock::time_point loading = Clock::now();
        gEnvironment.LoadCourse(course.c_str());
        while (!(gZoneManager.Update(Zek::Vector3(256.0f, 10.0f, 256.0f), Zek::Vector3(0.0f, -1.0f, 0.0f)) >= 1.0f &&
                 gZoneManager.GetReadyCount() == kZoneCount && gResourceLoader.IsIdle() && !AnyLoading()))
            std::this_thread::yield();
        made = std::chrono::duration<double>(Clock::now() - loading).count();
        grown = ResidentMB() - before;
        entities = 0;
        for (Entity* root : gScene.roots)
            entities += root && root->name != "Terrain" && root->name != "Sky" ? CountEntities(root) : 0;
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        gEnvironment.UnloadCourse();
        gScene.CompactEntities();
        left = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(left);
        kept = ResidentMB() - before;
    }
    state.counters["makeMs"] = made * 1000.0;
    state.counters["leaveToMake"] = made > 0.0 ? left / made : 0.0;
    state.counters["entities"] = entities;
    // What the course's budget held at most, and what the process grew by while it loaded (the pools keep what
    // they grew to: the first load of a course shows it, later ones reuse it).
    state.counters["heldMB"] = static_cast<double>(Zek::CourseBudget_PeakHeld()) / (1024.0 * 1024.0);
    state.counters["grownMB"] = grown;
    // What the process still holds once the course is gone, beside what it held before it came.
    state.counters["keptMB"] = kept;
}

}  // namespace

BENCHMARK_CAPTURE(BM_LeaveCourse, plain, "plain")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LeaveCourse, course300k, "course300k")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LeaveCourse, zones20k, "zones20k")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LeaveCourse, objects40k, "objects40k")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
