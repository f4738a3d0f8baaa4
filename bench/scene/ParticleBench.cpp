// One frame of a full particle effect: ParticleFX::Update (forces, damping, growth, fade, bounds) plus the
// vertex write of Submit for 16,384 live particles, beside a plain loop doing the same arithmetic over
// separate arrays and writing the same quads into plain memory. The renderer runs on the recording GL
// stand-in, so the vertex buffer is memory the stand-in hands out.
#include "bench/RecordingRenderer.h"

#include "engine/scene/Entity.h"
#include "engine/scene/ParticleFX.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{

constexpr int kCount = ParticleFX::kMaxParticles;
constexpr float kDt = 1.0f / 60.0f;

void BM_ParticleFXUpdateAndWrite(benchmark::State& state)
{
    StartRecordingRenderer();
    Entity* entity = new Entity("FX");
    ParticleFX* fx = new ParticleFX();
    entity->AddComponent(fx);
    fx->looped = false;
    fx->spawnSingle = true;
    fx->lifeTime = 1e9f;
    fx->forces = Zek::Vector3(0.0f, -9.8f, 0.0f);
    fx->damping = 0.3f;
    fx->Rebuild(kCount);
    while (fx->GetLiveCount() < kCount)
        fx->Spawn();
    const Zek::Vector3 right(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    for (auto _ : state)
    {
        fx->Update(kDt);
        fx->WriteVertices(right, up);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
    entity->Delete();
}
BENCHMARK(BM_ParticleFXUpdateAndWrite)->Unit(benchmark::kMicrosecond);

// The same per-particle work over separate arrays, without the component around it.
void BM_ReferenceLoop(benchmark::State& state)
{
    std::vector<float> px(kCount), py(kCount), pz(kCount), vx(kCount, 1.0f), vy(kCount, 2.0f), vz(kCount, 0.5f);
    std::vector<float> size(kCount, 0.1f), life(kCount, 1e9f);
    std::vector<uint8_t> alpha(kCount, 255);
    std::vector<ParticleVertex> vertices(static_cast<size_t>(kCount) * 4);
    const float fx = 0.0f * kDt, fy = -9.8f * kDt, fz = 0.0f * kDt, kdt = 0.3f * kDt, gdt = 0.1f * kDt;
    static const float kSigns[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    static const float kUv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    for (auto _ : state)
    {
        float minX = 1e30f, maxX = -1e30f;
        for (int i = 0; i < kCount; ++i)
        {
            life[i] -= kDt;
            vx[i] += fx;
            vy[i] += fy;
            vz[i] += fz;
            vx[i] -= vx[i] * kdt;
            vy[i] -= vy[i] * kdt;
            vz[i] -= vz[i] * kdt;
            px[i] += vx[i] * kDt;
            py[i] += vy[i] * kDt;
            pz[i] += vz[i] * kDt;
            size[i] += gdt;
            alpha[i] = life[i] < 1.0f ? static_cast<uint8_t>(255.0f * life[i]) : 255;
            minX = px[i] - size[i] < minX ? px[i] - size[i] : minX;
            maxX = px[i] + size[i] > maxX ? px[i] + size[i] : maxX;
        }
        for (int i = 0; i < kCount; ++i)
        {
            for (int k = 0; k < 4; ++k)
            {
                ParticleVertex& v = vertices[static_cast<size_t>(i) * 4 + k];
                v.position[0] = px[i] + size[i] * kSigns[k][0];
                v.position[1] = py[i] + size[i] * kSigns[k][1];
                v.position[2] = pz[i];
                v.colour[0] = v.colour[1] = v.colour[2] = 255;
                v.colour[3] = alpha[i];
                v.uv[0] = kUv[k][0];
                v.uv[1] = kUv[k][1];
            }
        }
        benchmark::DoNotOptimize(minX);
        benchmark::DoNotOptimize(maxX);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ReferenceLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
