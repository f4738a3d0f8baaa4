// 5,000 submeshes of 50 materials (100 box meshes) drawn on a real GL 4.6 core context two ways: through
// the render queue (RenderQueue::Fill, which sorts by program, material and depth and groups runs, then
// DrawLayers with its bind cache), and in submission order with a full material bind per draw, as code
// without the queue would. One counted pass of each reports the runs (one material and geometry bind each, "runs"), the programs bound ("programs") and GL calls
// ("gl_calls") per frame; the timed passes run with counting off.

#include "tests/support/GlRecorder.h"

#include "engine/core/Log.h"
#include "engine/render/DrawRecord.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshData.h"
#include "engine/render/PixelFormat.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/ShaderSource.h"
#include "engine/render/Texture.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Drawable.h"
#include "engine/scene/Entity.h"
#include "engine/scene/RenderQueue.h"
#include "engine/scene/SceneQueries.h"

#include "bench/GlBenchContext.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Item i takes mesh i % 100 and material i * 7 % 50. As 7 shares no factor with 50, neighbouring
// items differ in material, while a mesh keeps one material throughout: items 3 and 103 both get
// mesh 3 and material 21, and mesh 53 gets material 21 too. That makes 100 pairs of 50 items each,
// two meshes to a material.
constexpr int kItems = 5000;
constexpr int kMaterials = 50;
constexpr int kMeshes = 100;

struct Bench
{
    // Set as the last step of Init, so an early return leaves it false and Run skips the benchmark
    // instead of drawing with a half-built scene.
    bool ready = false;
    CCamera* camera = nullptr;
    VisibleSet set;
    std::vector<Material*> materials;
    std::vector<MeshComponent*> drawables;

    bool Init()
    {
        if (!OpenGlBenchContext("render queue bench"))
            return false;
        GlRecorder::Reset();
        GlRecorder::SetRecording(false);
        gRenderer = new Renderer();
        // The renderer gets its GL functions through the counting loader here, which is what lets
        // Run switch recording on later without another Init.
        if (!gRenderer->Init(false, GlRecorder::CountingLoader))
            return false;
        gRenderer->SetSize(64, 64);
        gResourceFactory.CreateDefaultTextures();
        ShaderClass_CreateAll();
        gResourceFactory.LoadMaterialLib("content/materials/engine.smt", -1);
        std::string lib = "<Materials>\n";
        // Red runs from 0 to 245 in steps of 5, so no two materials have the same diffuse colour
        // and the values stay within a byte.
        for (int i = 0; i < kMaterials; ++i)
            lib +=
                "<Mat Name=\"Bench" + std::to_string(i) + "\" Diffuse=\"" + std::to_string(i * 5) + " 120 80 255\"/>\n";
        lib += "</Materials>\n";
        const char* path = "/tmp/zel_render_queue_bench.smt";
        if (FILE* f = std::fopen(path, "wb"))
        {
            std::fwrite(lib.data(), 1, lib.size(), f);
            std::fclose(f);
        }
        gResourceFactory.LoadMaterialLib(path, -1);
        std::remove(path);
        for (int i = 0; i < kMaterials; ++i)
        {
            Material* m = gResourceFactory.GetMaterial(("Bench" + std::to_string(i)).c_str(), false, nullptr);
            if (!m || !m->program)
                return false;
            materials.push_back(m);
        }
        std::vector<Mesh*> meshes;
        for (int i = 0; i < kMeshes; ++i)
        {
            MeshData box;
            box.BuildBox(0.5f, 0.5f, 0.5f);
            meshes.push_back(Mesh_CreateFromData("bench_box", &box, 1, nullptr));
        }
        for (int i = 0; i < kItems; ++i)
        {
            Entity* e = new Entity("item");
            MeshComponent* c = new MeshComponent();
            e->AddComponent(c);
            c->SetMesh(meshes[i % kMeshes], 0);
            c->SetMaterial(materials[(i * 7) % kMaterials], 0);
            // A grid of 70 columns in one plane, x from -35 to 34 and rows 0.1 apart: item 143 is
            // column 3 of row 2, at (-32, 0.2, -40).
            e->SetLocalPosition(
                Zek::Vector3(static_cast<float>(i % 70) - 35.0f, static_cast<float>(i / 70) * 0.1f, -40.0f));
            // The set is filled by hand, without a cull, and in the same order as drawables, so
            // both ways of drawing get the same 5,000 items.
            set.drawables.Add(c);
            drawables.push_back(c);
        }
        camera = CreateCameraEntity("bench");
        camera->SetPerspective(60.0f, 0.5f, 500.0f, 1.0f);
        RenderCameraSource source;
        camera->FillRenderCameraSource(source);
        PushRenderCamera(&source);
        RenderQueue_Install();
        ready = true;
        return true;
    }
};

Bench& Get()
{
    // Google Benchmark may call a benchmark function several times while it settles the iteration
    // count, so the scene is built once and kept. A failed Init isn't tried again either.
    static Bench bench;
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        bench.Init();
    }
    return bench;
}

void DrawThroughQueue(Bench& b)
{
    ++gRenderViewCounter;
    // Filling anew in each pass puts the sorting and grouping into the measured time along with
    // the draws.
    gRenderQueue.Fill(b.camera, b.set);
    gRenderQueue.DrawLayers(false, 0, 4);
}

// Every drawable in the order it was handed in, each with a full bind of its material.
void DrawInSubmissionOrder(Bench& b)
{
    ++gRenderViewCounter;
    for (MeshComponent* c : b.drawables)
    {
        Material* m = c->GetMaterial(0);
        // The lookup is repeated for each draw and is part of the measured cost. Without a shader
        // class the constants are skipped, but the geometry is still drawn.
        Zek::ShaderClass* shaderClass = m->shader ? ShaderClass_Find(m->shader->declaration) : nullptr;
        gRenderer->BindMaterial(m);
        if (shaderClass)
        {
            shaderClass->PerFrame(m->shader);
            m->ApplyProperties();
            shaderClass->PerMaterial(m);
            DrawRecord record;
            record.world = c->entity->GetWorldMatrix();
            shaderClass->PerObject(&record);
        }
        const Submesh* s = c->submeshes[0];
        gRenderer->BindGeom(s->geom);
        gRenderer->DrawIndexed(PRIM_TRIANGLES, s->firstIndex, s->indexCount, 1);
    }
}

// The flag must agree with Draw: it decides whether "runs" is read from the queue or is simply the
// number of items, one bind per draw.
template <void (*Draw)(Bench&)>
void Run(benchmark::State& state, bool queue)
{
    Bench& b = Get();
    if (!b.ready)
    {
        state.SkipWithError("no GL 4.6 context (run under Xvfb)");
        return;
    }
    GlRecorder::SetRecording(true, true);
    GlRecorder::ClearCalls();
    Draw(b);
    state.counters["gl_calls"] = static_cast<double>(GlRecorder::Calls().size());
    state.counters["programs"] = GlRecorder::Count("glUseProgram");
    // Read after Draw, because the queue's runs come from the Fill inside it.
    state.counters["runs"] = queue ? gRenderQueue.opaqueRuns.Count() : static_cast<double>(kItems);
    GlRecorder::SetRecording(false);
    for (auto _ : state)
    {
        Draw(b);
        // GL may return before the commands have been carried out; waiting here charges each
        // iteration with its own drawing, not just with handing it over.
        glFinish();
    }
}

void BM_RenderQueueFillAndDraw(benchmark::State& state)
{
    Run<DrawThroughQueue>(state, true);
}

void BM_SubmissionOrderDraw(benchmark::State& state)
{
    Run<DrawInSubmissionOrder>(state, false);
}

}  // namespace

BENCHMARK(BM_RenderQueueFillAndDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubmissionOrderDraw)->Unit(benchmark::kMillisecond);
