// The demo course drawn through the scene's frame on a real GL 4.6 context (Mesa under Xvfb), 1920 x 1080,
// from two views of hole 1: the first tee looking down the hole, and the fairway 180 m further on. Each
// view is drawn with the patch level of detail at a screen-space error of 6 pixels ("lod"), beside every
// zone with full-resolution heights split down to level 0 ("full"), the other zones as the level of
// detail left them. Counters: the terrain triangles of the main view (all, and of the zones with
// full-resolution heights alone), its patches in all and by level, and all triangles the frame drew
// (shadow cascades, depth pre-pass, trees and grass included). A second benchmark times one
// CZoneManager::IntersectRay over the drawn patches, with rays from the camera into the view.

#include "engine/core/ConsoleVar.h"
#include "engine/core/Log.h"
#include "engine/landscape/Environment.h"
#include "engine/landscape/PatchSysSmartGrid.h"
#include "engine/landscape/TerrainRender.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Batcher.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"
#include "engine/scene/RenderPipeline.h"
#include "engine/scene/RenderQueue.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneQueries.h"
#include "engine/scene/SceneServices.h"

#include "bench/GlBenchContext.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>

#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

extern CConsoleVar t_SmartMaxScreenspaceError;
extern CConsoleVar t_SmartExtremeLowRes;

namespace
{
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

enum View
{
    VIEW_TEE = 0,
    VIEW_FAIRWAY = 1
};
enum Mode
{
    MODE_LOD = 0,
    MODE_FULL = 1
};

struct Bench
{
    bool ready = false;
    CCamera* camera = nullptr;
    Zek::Vector3 tee;
    int placedView = -1;
    int placedMode = -1;

    bool Init()
    {
        if (!OpenGlBenchContext("terrain lod bench") || chdir(ZEL_RUN_FOLDER) != 0)
            return false;
        gRenderer = new Renderer();
        if (!gRenderer->Init(false))
            return false;
        gRenderer->SetSize(kWidth, kHeight);
        SetTextureCompressionMode(TCM_DXT);
        gResourceFactory.CreateDefaultTextures();
        ShaderClass_CreateAll();
        if (!Draw2D_Init())
            return false;
        RenderQueue_Install();
        RenderPipeline_Install();
        Landscape_Install();
        gScene.Init(nullptr);
        camera = CreateCameraEntity("Terrain Bench Cam");
        camera->SetPerspectiveHFov(72.0f, 1.0f, 4000.0f, 0.0f);
        t_SmartMaxScreenspaceError.SetFloat(6.0f);
        t_SmartExtremeLowRes.SetBool(false);
        if (!gEnvironment.LoadCourse("courses/zel_demo/Course.xml", &tee))
            return false;
        ready = true;
        return true;
    }

    // The camera 1.8 m above the ground at the view's spot, looking east down hole 1, with every zone of
    // its window streamed in and the level of detail settled.
    void Place(int view, int mode)
    {
        if (view == placedView && mode == placedMode)
            return;
        const Zek::Vector3 spot = tee + Zek::Vector3(view == VIEW_TEE ? 0.0f : 180.0f, 0.0f, 0.0f);
        Zek::Vector3 eye = spot;
        for (int round = 0; round < 2; ++round)
        {
            eye.y = gZoneManager.GetHeight(spot, nullptr, spot.y) + 1.8f;
            camera->entity->SetLookAt(eye, eye + Zek::Vector3(300.0f, -6.0f, 0.0f), Zek::Vector3(0.0f, 1.0f, 0.0f));
            for (int frame = 0; frame < 40000 && gSceneZoneManager->UpdateAndReport(camera) < 1; ++frame)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        for (int frame = 0; frame < 4; ++frame)
            gScene.Update(camera, 1.0f / 60.0f);
        if (mode == MODE_FULL)
            SplitHiresZonesToLevelZero(eye);
        placedView = view;
        placedMode = mode;
    }

    // Every zone with full-resolution heights becomes 1,024 level-0 leaves; the others stay as they are.
    static void SplitHiresZonesToLevelZero(const Zek::Vector3& eye)
    {
        auto* smart = dynamic_cast<PatchSys_SmartGrid*>(gZoneManager.GetCurrentPatchSys());
        if (!smart)
            return;
        for (int z = 0; z < kZoneCount; ++z)
        {
            if (!gZoneManager.GetZone(z)->HasBits(ZONE_HIRES_HEIGHTS) || smart->GetTree(z).nodes.IsEmpty())
                continue;
            std::vector<int> stack{0};
            while (!stack.empty())
            {
                const int n = stack.back();
                stack.pop_back();
                PatchTree& tree = smart->Tree(z);
                if (tree.nodes[n].level == 0)
                {
                    tree.nodes[n].leaf = 1;
                    continue;
                }
                tree.nodes[n].leaf = 0;
                const int first = tree.nodes[n].firstChild >= 0 ? tree.nodes[n].firstChild : smart->SplitNode(z, n);
                for (int c = 0; c < 4; ++c)
                    stack.push_back(first + c);
            }
        }
        smart->UpdateAllGeometry(eye);
        smart->AssignIndexRanges();
    }

    // Triangles and patches of the terrain in the camera's view, the triangles also of the zones with
    // full-resolution heights alone, the patches also by level.
    void CountTerrain(int& triangles, int& hiresTriangles, int& patches, int byLevel[6]) const
    {
        auto* smart = dynamic_cast<PatchSys_SmartGrid*>(gZoneManager.GetCurrentPatchSys());
        Zek::TArray<TerrainZone*> zones;
        Zek::TArray<PatchNode*> visible;
        gZoneManager.CullPatches(camera->GetFrustum(), zones, visible);
        triangles = 0;
        hiresTriangles = 0;
        patches = visible.Count();
        for (int l = 0; l < 6; ++l)
            byLevel[l] = 0;
        for (const PatchNode* node : visible)
        {
            const int n = smart && node->geometry ? smart->GetIndexRange(node->geometry->indexRange).count / 3 : 0;
            triangles += n;
            if (gZoneManager.GetZone(node->zone)->HasBits(ZONE_HIRES_HEIGHTS))
                hiresTriangles += n;
            if (node->level < 6)
                ++byLevel[node->level];
        }
    }
};

Bench& Get()
{
    static Bench bench;
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        bench.Init();
    }
    return bench;
}

void BM_TerrainFrame(benchmark::State& state)
{
    Bench& b = Get();
    if (!b.ready)
    {
        state.SkipWithError("no GL context or no demo course (run under Xvfb after building demo_course)");
        return;
    }
    b.Place(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    int frameTriangles = 0;
    for (auto _ : state)
    {
        gRenderer->ResetStats();
        gScene.Render(b.camera, nullptr, nullptr);
        glFinish();
        frameTriangles = gRenderer->GetStats().triangles;
    }
    int terrainTriangles = 0;
    int hiresTriangles = 0;
    int patches = 0;
    int byLevel[6];
    b.CountTerrain(terrainTriangles, hiresTriangles, patches, byLevel);
    state.counters["hires_tris"] = hiresTriangles;
    for (int l = 0; l < 6; ++l)
        state.counters["l" + std::to_string(l)] = byLevel[l];
    state.counters["terrain_tris"] = terrainTriangles;
    state.counters["patches"] = patches;
    state.counters["frame_tris"] = frameTriangles;
    state.SetLabel(std::string(state.range(0) == VIEW_TEE ? "tee" : "fairway") +
                   (state.range(1) == MODE_LOD ? " lod error 6" : " full-res zones at level 0"));
}
BENCHMARK(BM_TerrainFrame)
    ->ArgsProduct({{VIEW_TEE, VIEW_FAIRWAY}, {MODE_LOD, MODE_FULL}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// Rays from the camera toward 64 points on the ground ahead (20 m to 400 m out, 40 m either side), each
// ending short of the ground so that every hit lies beyond the end, over the zones with full-resolution
// heights (zone set 1) or every zone with heights (any other set).
void BM_IntersectRay(benchmark::State& state)
{
    Bench& b = Get();
    if (!b.ready)
    {
        state.SkipWithError("no GL context or no demo course (run under Xvfb after building demo_course)");
        return;
    }
    b.Place(static_cast<int>(state.range(0)), MODE_LOD);
    const int zoneSet = static_cast<int>(state.range(1));
    const Zek::Vector3 eye = b.camera->GetPosition();
    std::vector<Zek::Vector3> ends;
    for (int i = 0; i < 64; ++i)
    {
        const float ahead = 20.0f + 380.0f * static_cast<float>(i % 16) / 15.0f;
        const float side = -40.0f + 80.0f * static_cast<float>(i / 16) / 3.0f;
        Zek::Vector3 ground(eye.x + ahead, 0.0f, eye.z + side);
        ground.y = gZoneManager.GetHeight(ground, nullptr, 0.0f);
        ends.push_back(eye + (ground - eye) * 0.5f);
    }
    size_t i = 0;
    int hits = 0;
    for (auto _ : state)
    {
        Zek::Vector3 hit;
        Zek::Vector3 normal;
        const float t = gZoneManager.IntersectRay(eye, ends[i], zoneSet, &hit, &normal);
        hits += t > 0.0f ? 1 : 0;
        benchmark::DoNotOptimize(t);
        i = (i + 1) & 63;
    }
    state.counters["hit_ratio"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.SetLabel(std::string(state.range(0) == VIEW_TEE ? "tee" : "fairway") +
                   (zoneSet == 1 ? ", full-resolution zones" : ", all zones"));
}
BENCHMARK(BM_IntersectRay)->ArgsProduct({{VIEW_TEE, VIEW_FAIRWAY}, {1, 0}})->Unit(benchmark::kMicrosecond);
}  // namespace
