// The scene's two hot queries over 1,000 and 10,000 drawables spread over a course-sized area: CScene::Cull
// for a camera looking across it (four fifths of the drawables in its frustum, half of them left after
// screen-size culling), for one looking from the middle to an edge (a tenth in view), for one on the south
// edge with a narrow view (half in view) and for one far behind the course that takes it all in, and
// CScene::Raycast for ball-sized segments, each beside a linear scan over every drawable doing the same tests
// (box against frustum and screen size; box, then mesh, against the segment). The "inView" counter is the
// share of drawables in the frustum. BM_CullAgainstLinear runs the cull and the scan in turns for cameras
// that take in 12, 25, 50, 80 and 100 % of the drawables and gives the ratio of their times;
// BM_CullAgainstLinearFromEdge does the same for a camera standing on the south edge at eye height looking
// across the course (12, 25, 50 and 70 %: from there the corners beside it are never in view), whose frustum's
// side, near, top and bottom planes all cut through the tree.
#include "bench/RecordingRenderer.h"

#include "engine/core/Intersect.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshData.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Drawable.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

using Zek::Vector3;

namespace
{

constexpr int kSegments = 256;

struct World
{
    CScene scene;
    Mesh* box = nullptr;
    CCamera* camera = nullptr;  // looks across the course
    CCamera* corner = nullptr;  // looks from the middle to an edge, narrower
    CCamera* whole = nullptr;   // far behind the south edge, the whole course in view
    CCamera* half = nullptr;    // on the south edge looking north, half the course in view
    std::vector<MeshComponent*> drawables;
    std::vector<Vector3> starts, ends;
};

// n boxes of 1 to 10 m over 2 km x 2 km, a camera at the south edge looking north, random segments of up
// to 60 m (a ball's step is far shorter; a camera's probe about that long).
World& GetWorld(int n)
{
    static std::unique_ptr<World> worlds[2];
    std::unique_ptr<World>& slot = worlds[n > 1000 ? 1 : 0];
    if (slot)
        return *slot;
    StartRecordingRenderer();
    slot = std::make_unique<World>();
    World& w = *slot;
    MeshData data;
    data.BuildBox(0.5f, 0.5f, 0.5f);
    w.box = Mesh_CreateFromData("box", &data, 1, nullptr);
    std::mt19937 rng(5);
    auto uniform = [&rng](float lo, float hi)
    { return lo + (hi - lo) * static_cast<float>(rng() % 100000) / 100000.0f; };
    for (int i = 0; i < n; ++i)
    {
        Entity* e = new Entity(nullptr);
        Zek::Matrix4 m = Zek::Matrix4::FromEuler(0, uniform(0, 360), 0);
        const float s = uniform(1, 10);
        for (int k = 0; k < 11; ++k)
            m.m[k] *= s;
        m.SetTranslation(Vector3(uniform(-1000, 1000), uniform(0, 5), uniform(-1000, 1000)));
        e->SetLocalMatrix(m);
        MeshComponent* mc = e->AddMeshComponent();
        mc->SetMesh(w.box, 0);
        w.scene.AddEntity(e);
        w.drawables.push_back(mc);
    }
    w.camera = CreateCameraEntity("bench");
    w.camera->SetPerspective(60, 1, 4000, 16.0f / 9.0f);
    w.camera->entity->SetLookAt(Vector3(0, 30, 1100), Vector3(0, 0, 0), Vector3(0, 1, 0));
    w.corner = CreateCameraEntity("corner");
    w.corner->SetPerspective(30, 1, 4000, 16.0f / 9.0f);
    w.corner->entity->SetLookAt(Vector3(0, 2, 0), Vector3(1000, 0, 0), Vector3(0, 1, 0));
    w.whole = CreateCameraEntity("whole");
    w.whole->SetPerspective(40, 1, 5000, 16.0f / 9.0f);
    w.whole->entity->SetLookAt(Vector3(0, 300, 3200), Vector3(0, 0, 0), Vector3(0, 1, 0));
    w.half = CreateCameraEntity("half");
    w.half->SetPerspectiveHFov(52, 1, 4000, 16.0f / 9.0f);
    w.half->entity->SetLookAt(Vector3(0, 30, 1000), Vector3(0, 0, -1000), Vector3(0, 1, 0));
    for (int i = 0; i < kSegments; ++i)
    {
        const Vector3 a(uniform(-1000, 1000), uniform(0, 8), uniform(-1000, 1000));
        Vector3 d(uniform(-1, 1), uniform(-0.2f, 0.2f), uniform(-1, 1));
        d.Normalize();
        w.starts.push_back(a);
        w.ends.push_back(a + d * uniform(5, 60));
    }
    return w;
}

CCamera* GetView(World& w, int64_t view)
{
    CCamera* const views[] = {w.camera, w.corner, w.whole, w.half};
    return views[view];
}

// The share of the drawables whose boxes the camera's frustum takes in, before screen-size culling.
double ShareInView(World& w, CCamera* camera)
{
    const Zek::Frustum& f = camera->GetFrustum();
    int inside = 0;
    for (MeshComponent* d : w.drawables)
        inside += f.IntersectsAABB(d->GetWorldBounds()) ? 1 : 0;
    return static_cast<double>(inside) / static_cast<double>(w.drawables.size());
}

void BM_SceneCull(benchmark::State& state)
{
    World& w = GetWorld(static_cast<int>(state.range(0)));
    CCamera* camera = GetView(w, state.range(1));
    VisibleSet set;
    for (auto _ : state)
    {
        w.scene.Cull(camera, set, CULL_MAIN);
        benchmark::DoNotOptimize(set.drawables.Count());
    }
    state.counters["visible"] = static_cast<double>(set.drawables.Count());
    state.counters["inView"] = ShareInView(w, camera);
}

// Out of line, so a profiler can tell it apart from the benchmark's loop.
[[gnu::noinline]] void LinearCull(CCamera* camera, const std::vector<MeshComponent*>& drawables,
                                  std::vector<Drawable*>& visible)
{
    visible.clear();
    const Zek::Frustum& f = camera->GetFrustum();
    const Vector3 eye = camera->GetPosition();
    const float factor = 6.0f * std::tan(camera->GetFov() * 0.5f * 3.1415927f / 180.0f) / 1080.0f;
    for (MeshComponent* d : drawables)
    {
        const Zek::AABB& box = d->GetWorldBounds();
        if (!f.IntersectsAABB(box))
            continue;
        if ((box.GetCenter() - eye).Length() * factor > (box.GetSize() * 0.5f).Length() * d->lodBias)
            continue;
        visible.push_back(d);
    }
}

void BM_LinearCull(benchmark::State& state)
{
    World& w = GetWorld(static_cast<int>(state.range(0)));
    CCamera* camera = GetView(w, state.range(1));
    std::vector<Drawable*> visible;
    visible.reserve(w.drawables.size());
    for (auto _ : state)
    {
        LinearCull(camera, w.drawables, visible);
        benchmark::DoNotOptimize(visible.data());
    }
    state.counters["visible"] = static_cast<double>(visible.size());
    state.counters["inView"] = ShareInView(w, camera);
}

enum Viewpoint
{
    BEHIND_THE_COURSE,  // far behind the south edge and above it, looking at the middle
    ON_THE_EDGE,        // standing on the middle of the south edge at eye height, looking north across it
};

// A camera at the viewpoint whose field of view is narrowed until the given share of the drawables' boxes is
// in its frustum: from a strip down the middle to the whole course (to 70 % from the edge).
CCamera* CameraForShare(World& w, int percent, Viewpoint viewpoint = BEHIND_THE_COURSE)
{
    struct Made
    {
        const World* world;
        int percent;
        Viewpoint viewpoint;
        CCamera* camera;
    };
    static std::vector<Made> made;
    for (const Made& m : made)
        if (m.world == &w && m.percent == percent && m.viewpoint == viewpoint)
            return m.camera;
    CCamera* camera = CreateCameraEntity("share");
    if (viewpoint == ON_THE_EDGE)
        camera->entity->SetLookAt(Vector3(0, 1.8f, 1000), Vector3(0, 1.8f, -1000), Vector3(0, 1, 0));
    else
        camera->entity->SetLookAt(Vector3(0, 300, 3200), Vector3(0, 0, 0), Vector3(0, 1, 0));
    const float far = viewpoint == ON_THE_EDGE ? 4000.0f : 5000.0f;
    const double target = percent / 100.0;
    float lo = 0.1f, hi = viewpoint == ON_THE_EDGE ? 120.0f : 60.0f;
    for (int i = 0; i < 40; ++i)
    {
        const float fov = 0.5f * (lo + hi);
        camera->SetPerspective(fov, 1, far, 16.0f / 9.0f);
        (ShareInView(w, camera) >= target ? hi : lo) = fov;
    }
    camera->SetPerspective(hi, 1, far, 16.0f / 9.0f);
    made.push_back({&w, percent, viewpoint, camera});
    return camera;
}

// The scene's cull and the linear scan in turns within one run, so that whatever else the machine does
// falls on both alike: rounds of a few culls each, one of each kind in every round. "ratio" is the scene's
// median round over the scan's (at most 1 is the goal); "inView" the share the camera takes in.
void CullAgainstLinear(benchmark::State& state, World& w, CCamera* camera)
{
    VisibleSet set;
    std::vector<Drawable*> visible;
    visible.reserve(w.drawables.size());
    constexpr int kCullsPerRound = 8;
    std::vector<double> sceneTimes, linearTimes;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state)
    {
        const Clock::time_point t0 = Clock::now();
        for (int i = 0; i < kCullsPerRound; ++i)
        {
            w.scene.Cull(camera, set, CULL_MAIN);
            benchmark::DoNotOptimize(set.drawables.Count());
        }
        const Clock::time_point t1 = Clock::now();
        for (int i = 0; i < kCullsPerRound; ++i)
        {
            LinearCull(camera, w.drawables, visible);
            benchmark::DoNotOptimize(visible.data());
        }
        const Clock::time_point t2 = Clock::now();
        sceneTimes.push_back(std::chrono::duration<double>(t1 - t0).count());
        linearTimes.push_back(std::chrono::duration<double>(t2 - t1).count());
        state.SetIterationTime(sceneTimes.back() / kCullsPerRound);
    }
    if (sceneTimes.empty())
        return;
    auto median = [](std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double scene = median(sceneTimes) / kCullsPerRound;
    const double linear = median(linearTimes) / kCullsPerRound;
    state.counters["ratio"] = linear > 0.0 ? scene / linear : 0.0;
    state.counters["scene_us"] = scene * 1e6;
    state.counters["linear_us"] = linear * 1e6;
    state.counters["inView"] = ShareInView(w, camera);
    state.counters["visible"] = static_cast<double>(set.drawables.Count());
    state.counters["scanVisible"] = static_cast<double>(visible.size());
}

void BM_CullAgainstLinear(benchmark::State& state)
{
    World& w = GetWorld(static_cast<int>(state.range(0)));
    CullAgainstLinear(state, w, CameraForShare(w, static_cast<int>(state.range(1))));
}

void BM_CullAgainstLinearFromEdge(benchmark::State& state)
{
    World& w = GetWorld(static_cast<int>(state.range(0)));
    CullAgainstLinear(state, w, CameraForShare(w, static_cast<int>(state.range(1)), ON_THE_EDGE));
}

void BM_SceneRaycast(benchmark::State& state)
{
    World& w = GetWorld(static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state)
    {
        RayHit hit;
        benchmark::DoNotOptimize(w.scene.Raycast(w.starts[i], w.ends[i], -1, hit));
        i = (i + 1) % kSegments;
    }
}

void BM_LinearRaycast(benchmark::State& state)
{
    World& w = GetWorld(static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state)
    {
        Vector3 dir = w.ends[i] - w.starts[i];
        const float length = dir.Normalize();
        float best = -1.0f;
        for (MeshComponent* d : w.drawables)
        {
            if (!d->entity->IsCollidable())
                continue;
            const float enter = Zek::IntersectRayAABB(w.starts[i], dir, d->GetWorldBounds());
            if (enter < 0.0f || enter > length)
                continue;
            Zek::Ray ray(w.starts[i], dir, length);
            const float t = MeshCollision::RayCast(ray, d->collision, &d->entity->GetWorldMatrix(), nullptr);
            if (t >= 0.0f && t <= length && (best < 0.0f || t < best))
                best = t;
        }
        benchmark::DoNotOptimize(best);
        i = (i + 1) % kSegments;
    }
}

}  // namespace

// Arguments: drawables, view (0 across the course, 1 from the middle to an edge, 2 the whole course, 3 half
// the course).
BENCHMARK(BM_SceneCull)->ArgsProduct({{1000, 10000}, {1, 3, 0, 2}});
BENCHMARK(BM_LinearCull)->ArgsProduct({{1000, 10000}, {1, 3, 0, 2}});
// Arguments: drawables, percent of them in view.
BENCHMARK(BM_CullAgainstLinear)->ArgsProduct({{1000, 10000}, {12, 25, 50, 80, 100}})->UseManualTime();
BENCHMARK(BM_CullAgainstLinearFromEdge)->ArgsProduct({{1000, 10000}, {12, 25, 50, 70}})->UseManualTime();
BENCHMARK(BM_SceneRaycast)->Arg(1000)->Arg(10000);
BENCHMARK(BM_LinearRaycast)->Arg(1000)->Arg(10000);
