// What a course of a costly shape makes the process hold while it loads, beside what its budget lets it hold:
// the shapes of the course budget's GL test (tests/engine/landscape/CourseBudgetGlTest.cpp) at a sixteenth of
// the game's size (a budget of 32 MB, pictures of 2048 x 2048), each loaded as the game loads a course (the
// resource loader's worker reads and decodes, the GPU gets a slice a frame) until the loader is idle. The time
// is the load's; "grown_mb" is how much the process's peak resident memory grew meanwhile, "held_peak_mb" the
// budget's own peak, and "within_budget_and_48mb" the figure the GL test once judged: the growth within the
// budget and what any course's load makes (the probe, the materials, the loader's own stack).
#include "tests/engine/landscape/CourseShapes.h"
#include "tests/engine/render/GlTestContext.h"

#include "engine/core/CourseBudget.h"
#include "engine/landscape/Environment.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/render/Batcher.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ResourceLoader.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/Texture.h"
#include "engine/scene/RenderPipeline.h"
#include "engine/scene/RenderQueue.h"
#include "engine/scene/Scene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int64_t kMB = 1024 * 1024;
constexpr int64_t kScaledBudget = 32 * kMB;
constexpr uint32_t kScaledCap = 2048;

int64_t StatusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0)
            return std::atoll(line.c_str() + length) * 1024;
    return 0;
}

struct CourseFiles
{
    std::vector<std::string> pictures;
    std::string ambient;
    std::string objects;
};

struct Shape
{
    const char* name;
    std::function<void(const std::string& folder, CourseFiles& files)> make;
};

void Pictures(const std::string& folder, CourseFiles& files, int count, const std::string& ext,
              const std::vector<uint8_t>& bytes)
{
    for (int i = 0; i < count; ++i)
    {
        const std::string name = "textures/t" + std::to_string(i) + "." + ext;
        WriteShapeFile(folder + name, bytes);
        files.pictures.push_back(name);
    }
}

const std::vector<Shape>& Shapes()
{
    static const std::vector<Shape> shapes = {
        {"8-bit RGB at the pixel cap: six",
         [](const std::string& f, CourseFiles& c)
         { Pictures(f, c, 6, "png", FlatPicturePng(kScaledCap, kScaledCap, 3, 8, 90)); }},
        {"16-bit RGB at the pixel cap",
         [](const std::string& f, CourseFiles& c)
         { Pictures(f, c, 1, "png", FlatPicturePng(kScaledCap, kScaledCap, 3, 16, 90)); }},
        {"DXT5 DDS at the pixel cap: six",
         [](const std::string& f, CourseFiles& c) { Pictures(f, c, 6, "dds", Dxt5Dds(kScaledCap, kScaledCap)); }},
        {"a model whose eight buffers name one file of 8 MB",
         [](const std::string& f, CourseFiles& c)
         {
             WriteShapeFile(f + "models/m.bin", std::vector<uint8_t>(8 * kMB, 0));
             WriteShapeFile(f + "models/m.gltf", SharedBufferGltf(8, "m.bin", 8 * kMB));
             c.objects = ObjectsJson("models/m.gltf", 0);
         }},
        {"an ambient sound whose samples pass the budget",
         [](const std::string& f, CourseFiles& c)
         {
             WriteShapeFile(f + "sounds/long.wav", SilentWav(6 * kMB));
             c.ambient = "sounds/long.wav";
         }},
        {"an objects' file of a million objects",
         [](const std::string&, CourseFiles& c) { c.objects = ObjectsJson("", 1000000); }},
    };
    return shapes;
}

// The renderer, the scene and the loader's worker as the course budget's GL test sets them up, once.
bool Ready()
{
    static int ready = -1;
    if (ready >= 0)
        return ready == 1;
    ready = 0;
    if (!GlTestContext::Open(160, 120, "course budget bench"))
        return false;
    gRenderer = new Renderer();
    if (!gRenderer->Init(false))
        return false;
    gRenderer->SetSize(160, 120);
    SetTextureCompressionMode(TCM_DXT);
    gResourceFactory.CreateDefaultTextures();
    ShaderClass_CreateAll();
    if (!Draw2D_Init())
        return false;
    RenderQueue_Install();
    RenderPipeline_Install();
    Landscape_Install();
    gScene.Init(nullptr);
    Zek::CourseBudget_SetTotal(kScaledBudget);
    ready = gResourceLoader.IsRunning() ? 1 : 0;
    return ready == 1;
}

void BM_CourseShapeLoad(benchmark::State& state)
{
    const Shape& shape = Shapes()[size_t(state.range(0))];
    state.SetLabel(shape.name);
    if (!Ready())
    {
        state.SkipWithError("no GL 4.6 core context: run under xvfb-run");
        return;
    }
    char folderName[] = "/tmp/zel_budget_bench_XXXXXX";
    if (!mkdtemp(folderName))
    {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string folder = std::string(folderName) + "/";
    CourseFiles files;
    shape.make(folder, files);
    WriteShapeFile(folder + "Course.xml", ShapeCourseXml(files.ambient));
    WriteShapeFile(folder + "LandscapeSettings.xml", ShapeLandscapeSettings(files.pictures));
    if (!files.objects.empty())
        WriteShapeFile(folder + "entities.json", files.objects);

    int64_t grown = 0, held = 0;
    for (auto _ : state)
    {
        const int64_t resident = StatusBytes("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5";
        const auto start = std::chrono::steady_clock::now();
        if (!gEnvironment.LoadCourse((folder + "Course.xml").c_str()))
        {
            state.SkipWithError("the course did not load");
            break;
        }
        const auto deadline = start + std::chrono::seconds(600);
        while (!gResourceLoader.IsIdle() && std::chrono::steady_clock::now() < deadline)
        {
            gResourceLoader.Update();
            std::this_thread::yield();
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        grown = std::max(grown, StatusBytes("VmHWM:") - resident);
        held = std::max(held, Zek::CourseBudget_PeakHeld());
        gEnvironment.UnloadCourse();
        gScene.CompactEntities();
    }
    std::filesystem::remove_all(folder);
    state.counters["grown_mb"] = double(grown) / kMB;
    state.counters["held_peak_mb"] = double(held) / kMB;
    state.counters["budget_mb"] = double(kScaledBudget) / kMB;
    state.counters["within_budget_and_48mb"] = grown <= kScaledBudget + 48 * kMB;
}
BENCHMARK(BM_CourseShapeLoad)->DenseRange(0, 5)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
