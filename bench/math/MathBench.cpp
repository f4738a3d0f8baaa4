// Speed of the hierarchy's ray queries against testing every triangle, and of the matrix and vector
// arithmetic against plain loops over floats.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/core/Intersect.h"
#include "engine/core/Matrix4.h"
#include "engine/core/StaticBVH.h"

using namespace Zek;

namespace
{

struct Triangle
{
    Vector3 a, b, c;
};

// A rolling terrain of n triangles (two per grid cell, 1 m cells), like a course's ground mesh.
std::vector<Triangle> MakeTerrain(int n)
{
    // One grid cell gives two triangles, so the count is rounded down to a whole grid. For n =
    // 10000, cells = 5000, side = 70 and rows = 71, which gives 9940 triangles; for n = 100000 the
    // grid is 223 by 224, or 99904 triangles. n must be at least 2, since side is a divisor.
    const int cells = n / 2;
    const int side = static_cast<int>(std::sqrt(static_cast<double>(cells)));
    const int rows = cells / side;
    auto height = [](float x, float z) { return 2.0f * std::sin(x * 0.05f) * std::cos(z * 0.07f); };
    std::vector<Triangle> tris;
    tris.reserve(static_cast<size_t>(side) * rows * 2);
    for (int j = 0; j < rows; ++j)
    {
        for (int i = 0; i < side; ++i)
        {
            const float x0 = static_cast<float>(i), x1 = x0 + 1.0f;
            const float z0 = static_cast<float>(j), z1 = z0 + 1.0f;
            const Vector3 p00(x0, height(x0, z0), z0), p10(x1, height(x1, z0), z0);
            const Vector3 p01(x0, height(x0, z1), z1), p11(x1, height(x1, z1), z1);
            // Both triangles share the diagonal from p10 to p01 and are wound so that (b - a) x (c
            // - a) points up. Keep the two orders in step if either changes.
            tris.push_back({p00, p01, p10});
            tris.push_back({p10, p01, p11});
        }
    }
    return tris;
}

// The payloads in bvh are indices into tris, so tris must keep its order and contents once the
// tree is built.
struct Scene
{
    std::vector<Triangle> tris;
    CStaticBVH bvh;
    std::vector<Ray> rays;
};

// The callback receives just a ray and a payload, so the triangle array reaches it through
// ray.userData. The context has to outlive the cast.
struct HitContext
{
    const Triangle* tris;
};

// Called by the tree and by the brute-force loop alike, so both apply the same hit rule. The
// payload is a triangle index stored in a pointer, not an address.
void HitTriangle(Ray& ray, void* payload)
{
    const HitContext* ctx = static_cast<const HitContext*>(ray.userData);
    const Triangle& t = ctx->tris[reinterpret_cast<intptr_t>(payload)];
    float d, u, v;
    if (IntersectRayTriangle(ray.origin, ray.direction, t.a, t.b, t.c, d, u, v, false, 1e-7f) && d >= 0.0f &&
        d <= ray.length)
    {
        // Shortening the ray makes each later test reject anything farther away, so whatever the
        // visiting order, ray.length ends at the nearest hit. With hits at 40, 35 and 38, it goes
        // 200, 40, 35 and stays there.
        ray.length = d;
        ray.hit = 1;
    }
}

// Builds a scene on first use and hands back the same one afterwards, which keeps setup out of the
// timed loops. There are two slots, split at n = 100000: a second size on the same side of the
// split would get the scene already built there.
Scene& GetScene(int n)
{
    static Scene scenes[2];
    Scene& s = scenes[n >= 100000 ? 1 : 0];
    if (!s.tris.empty())
        return s;
    s.tris = MakeTerrain(n);
    std::vector<CStaticBVH::Item> items(s.tris.size());
    float maxX = 0.0f, maxZ = 0.0f;
    for (size_t i = 0; i < s.tris.size(); ++i)
    {
        const Triangle& t = s.tris[i];
        AABB box(t.a, t.a);
        box.AddPoint(t.b);
        box.AddPoint(t.c);
        items[i] = {box, reinterpret_cast<void*>(static_cast<intptr_t>(i))};
        maxX = std::max(maxX, box.max.x);
        maxZ = std::max(maxZ, box.max.z);
    }
    s.bvh.Build(items.data(), static_cast<int>(items.size()));
    // Shots from 30 m up, falling at angles onto the terrain, 200 m long.
    std::mt19937 rng(42);
    // The terrain starts at 0, so origins lie over its footprint. At the steepest slant (0.5, -1,
    // 0.5) the unit direction has y of about -0.82, so 200 m of ray drops some 163 m, well past
    // ground that stays within 2 m of zero. A ray starting near an edge can still drift off the
    // mesh and miss.
    std::uniform_real_distribution<float> ux(0.0f, maxX), uz(0.0f, maxZ), slope(-0.5f, 0.5f);
    // The count must stay a power of two equal to the mask 255 plus one, as the benchmarks pick
    // rays with k++ & 255.
    for (int i = 0; i < 256; ++i)
    {
        Vector3 dir(slope(rng), -1.0f, slope(rng));
        dir.Normalize();
        s.rays.emplace_back(Vector3(ux(rng), 30.0f, uz(rng)), dir, 200.0f);
    }
    return s;
}

void BM_RayBvh(benchmark::State& state)
{
    Scene& s = GetScene(static_cast<int>(state.range(0)));
    HitContext ctx{s.tris.data()};
    size_t k = 0;
    for (auto _ : state)
    {
        // A copy is needed because a hit shortens the ray; casting the stored one would leave
        // later rounds with a reduced length.
        Ray ray = s.rays[k++ & 255];
        ray.userData = &ctx;
        benchmark::DoNotOptimize(s.bvh.RayCast(HitTriangle, ray));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RayBvh)->Arg(10000)->Arg(100000);

void BM_RayBruteForce(benchmark::State& state)
{
    Scene& s = GetScene(static_cast<int>(state.range(0)));
    HitContext ctx{s.tris.data()};
    size_t k = 0;
    for (auto _ : state)
    {
        Ray ray = s.rays[k++ & 255];
        ray.userData = &ctx;
        // No early exit: the nearest hit is known only after the last triangle has been tested.
        for (size_t i = 0; i < s.tris.size(); ++i)
            HitTriangle(ray, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
        benchmark::DoNotOptimize(ray.length);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RayBruteForce)->Arg(10000)->Arg(100000);

void BM_BvhBuild(benchmark::State& state)
{
    Scene& s = GetScene(static_cast<int>(state.range(0)));
    std::vector<CStaticBVH::Item> items(s.tris.size());
    for (size_t i = 0; i < s.tris.size(); ++i)
    {
        AABB box(s.tris[i].a, s.tris[i].a);
        box.AddPoint(s.tris[i].b);
        box.AddPoint(s.tris[i].c);
        items[i] = {box, reinterpret_cast<void*>(static_cast<intptr_t>(i))};
    }
    // One tree object serves all iterations, so from the second on Build runs on an object that
    // has already been built. Preparing the boxes is not timed.
    CStaticBVH bvh;
    for (auto _ : state)
        benchmark::DoNotOptimize(bvh.Build(items.data(), static_cast<int>(items.size())));
}
BENCHMARK(BM_BvhBuild)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Matrix products over a batch, as a scene composes parent and local transforms.
constexpr int kBatch = 1024;

// The seed fixes the contents, so both multiply benchmarks, using seeds 1 and 2, work on identical
// inputs.
std::vector<Matrix4> RandomMatrices(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<Matrix4> m(n);
    for (Matrix4& x : m)
        for (float& e : x.m)
            e = d(rng);
    return m;
}

void BM_Matrix4Multiply(benchmark::State& state)
{
    const std::vector<Matrix4> a = RandomMatrices(kBatch, 1), b = RandomMatrices(kBatch, 2);
    std::vector<Matrix4> out(kBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            out[i] = a[i] * b[i];
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Matrix4Multiply);

// The textbook triple loop over column-major float[16], for reference.
void ReferenceMultiply(const float* a, const float* b, float* r)
{
    // Element (row, c) sits at c * 4 + row. For c = 3, row = 0: r[12] = a[0]*b[12] + a[4]*b[13] +
    // a[8]*b[14] + a[12]*b[15]. r must not overlap a or b, because it is written while they are
    // still being read.
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
        {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = s;
        }
}

void BM_Matrix4MultiplyReference(benchmark::State& state)
{
    const std::vector<Matrix4> a = RandomMatrices(kBatch, 1), b = RandomMatrices(kBatch, 2);
    std::vector<Matrix4> out(kBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            ReferenceMultiply(a[i].m, b[i].m, out[i].m);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Matrix4MultiplyReference);

// Vector3 arithmetic over a batch: p' = p + v * dt, then a cross and a dot, as a particle or ball
// step does.
std::vector<Vector3> RandomVectors(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-10.0f, 10.0f);
    std::vector<Vector3> v(n);
    for (Vector3& x : v)
        x = Vector3(d(rng), d(rng), d(rng));
    return v;
}

void BM_Vector3Ops(benchmark::State& state)
{
    // Positions carry over between iterations, each component moving by at most 10 * 0.016 = 0.16
    // per pass.
    std::vector<Vector3> p = RandomVectors(kBatch, 3);
    const std::vector<Vector3> v = RandomVectors(kBatch, 4);
    const Vector3 axis(0.0f, 1.0f, 0.0f);
    float sum = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
        {
            p[i] += v[i] * 0.016f;
            sum += Dot(Cross(p[i], axis), v[i]);
        }
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Vector3Ops);

void BM_Vector3OpsReference(benchmark::State& state)
{
    std::vector<Vector3> pv = RandomVectors(kBatch, 3);
    const std::vector<Vector3> vv = RandomVectors(kBatch, 4);
    // Vector i is flattened to floats 3i to 3i + 2, so the y of vector 5 is at index 16. The seeds
    // match those of BM_Vector3Ops, giving both the same starting data.
    std::vector<float> p(kBatch * 3), v(kBatch * 3);
    for (int i = 0; i < kBatch; ++i)
        for (int k = 0; k < 3; ++k)
        {
            p[i * 3 + k] = pv[i][k];
            v[i * 3 + k] = vv[i][k];
        }
    float sum = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
        {
            float* pi = &p[i * 3];
            const float* vi = &v[i * 3];
            pi[0] += vi[0] * 0.016f;
            pi[1] += vi[1] * 0.016f;
            pi[2] += vi[2] * 0.016f;
            // cross(p, (0, 1, 0)) = (-p.z, 0, p.x)
            const float cx = pi[1] * 0.0f - pi[2] * 1.0f;
            // The terms multiplied by zero stay written out, as in a general cross product;
            // dropping them would give this loop less arithmetic to do.
            const float cy = pi[2] * 0.0f - pi[0] * 0.0f;
            const float cz = pi[0] * 1.0f - pi[1] * 0.0f;
            // With p = (1, 2, 3) after the step and v = (4, 5, 6), the cross is (-3, 0, 1) and the
            // dot adds -12 + 0 + 6 = -6.
            sum += cx * vi[0] + cy * vi[1] + cz * vi[2];
        }
        // sum is the sole result of the cross and dot; unless it is consumed here, the compiler
        // could drop that work.
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Vector3OpsReference);

}  // namespace
