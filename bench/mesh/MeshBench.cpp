// The ball's collision queries: building the triangle tree of a 100,000-triangle mesh, and 100,000
// sphere queries against it beside the same queries by brute force over every triangle.
#include "engine/render/MeshCollision.h"
#include "engine/render/MeshData.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

using Zek::Vector3;

namespace
{

constexpr int kTriangles = 100000;
constexpr int kQueries = 100000;
constexpr float kBallRadius = 0.02135f;

float Height(float x, float z)
{
    return 0.5f * std::sin(x * 0.1f) * std::cos(z * 0.13f);
}

// A rolling terrain of kTriangles triangles over 200 m x 200 m, as a course mesh would be.
const MeshData& Terrain()
{
    static MeshData m = []
    {
        MeshData d;
        d.BuildPlane(200.0f, 200.0f, 250, 200);  // 250 x 200 cells, two triangles each
        for (MeshVertex& v : d.vertices)
            v.position.y = Height(v.position.x, v.position.z);
        return d;
    }();
    return m;
}

const MeshCollision& Tree()
{
    static MeshCollision c = []
    {
        MeshCollision t;
        t.BuildFromMeshData(&Terrain(), 1, 8);
        return t;
    }();
    return c;
}

std::vector<Vector3> Centres()
{
    std::mt19937 rng(3);
    // Balls resting on, sinking into or just above the ground.
    std::uniform_real_distribution<float> xz(-100.0f, 100.0f), dy(-0.01f, 0.04f);
    std::vector<Vector3> out(kQueries);
    for (Vector3& p : out)
    {
        const float x = xz(rng), z = xz(rng);
        p = Vector3(x, Height(x, z) + dy(rng), z);
    }
    return out;
}

void BM_BuildTree(benchmark::State& state)
{
    const MeshData& m = Terrain();
    for (auto _ : state)
    {
        MeshCollision c;
        c.BuildFromMeshData(&m, 1, 8);
        benchmark::DoNotOptimize(c.nodes.GetData());
    }
    state.counters["triangles"] = static_cast<double>(Tree().triangles.Count());
}
BENCHMARK(BM_BuildTree)->Unit(benchmark::kMillisecond);

void BM_SphereQueries(benchmark::State& state)
{
    const MeshCollision& c = Tree();
    const std::vector<Vector3> centres = Centres();
    const Zek::Matrix4 id(Zek::kIdentity);
    int64_t contacts = 0;
    for (auto _ : state)
    {
        for (const Vector3& p : centres)
        {
            CollisionContactList list;
            contacts += MeshCollision::QuerySphere(p, kBallRadius, &c, id, list, 2, 0.0f);
        }
    }
    state.counters["contacts/run"] = static_cast<double>(contacts) / static_cast<double>(state.iterations());
    state.counters["queries"] = kQueries;
}
BENCHMARK(BM_SphereQueries)->Unit(benchmark::kMillisecond);

void BM_SphereQueriesBruteForce(benchmark::State& state)
{
    const MeshCollision& c = Tree();
    const std::vector<Vector3> centres = Centres();
    const int64_t n = state.range(0);
    int64_t contacts = 0;
    for (auto _ : state)
    {
        for (int64_t q = 0; q < n; ++q)
        {
            const Vector3& p = centres[static_cast<size_t>(q)];
            for (int32_t i = 0; i < c.triangles.Count(); ++i)
            {
                const MeshCollision::Triangle& t = c.triangles[i];
                CollisionContact contact;
                contacts += Zek::IntersectSphereTriangle(p, kBallRadius, c.positions[t.a], c.positions[t.b],
                                                         c.positions[t.c], 2, 0.0f, contact);
            }
        }
    }
    state.counters["queries"] = static_cast<double>(n);
    benchmark::DoNotOptimize(contacts);
}
// Brute force over 100,000 queries would take minutes: 1,000 are timed, the report scales them.
BENCHMARK(BM_SphereQueriesBruteForce)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
