// Making and freeing n entities, n from a thousand to past what a course's budget admits (about 370,000 empty
// objects fit its 512 MB), the way a course's roads out free them:
//   BM_TreeMakeAndDelete   n entities with a component each under one parent, made as an entity file makes them
//                          and deleted with the parent (leaving a round, SIGTERM on its tee, a zone going);
//   BM_FreeInOrder         the same entities freed one by one, first made first;
//   BM_FreeShuffled        ... in a random order;
//   BM_DeepTreeDelete      n entities in a chain of 1,000 levels (the deepest a parsed file nests), each level
//                          with its share of leaves, deleted from the top;
//   BM_GuidsOfOneFold      n entities whose file-given guids all fold to one value (k << 32 | k): made and
//                          freed as any others, the guid map's chains staying short.
// Each reports its time per entity ("perEntity") and Google Benchmark's fit of the time against n: linear is
// "N", the square "N^2". Both pools the entities touch (the entity pool and the component's) are the engine's own.
#include "engine/core/Log.h"
#include "engine/scene/Entity.h"
#include "engine/scene/LegacyObjects.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{

void Quiet()
{
    static bool done = false;
    if (!done)
        gLog.Open("/dev/null");
    done = true;
}

Entity* MakeOne(int i)
{
    Entity* e = new Entity(i % 2 ? "Tree" : "Stone");
    e->AddLegacyObject();
    return e;
}

// The pools grow once to n before the figures are taken: what is measured is making and freeing, not the first
// touch of fresh memory (which the game pays once, at its largest course).
void Prewarm(int n)
{
    std::vector<Entity*> made;
    made.reserve(static_cast<size_t>(n) + 1001);
    for (int i = 0; i < n + 1001; ++i)
        made.push_back(MakeOne(i));
    for (Entity* e : made)
        e->Delete();
}

void Report(benchmark::State& state)
{
    state.SetComplexityN(state.range(0));
    state.counters["perEntity"] =
        benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TreeMakeAndDelete(benchmark::State& state)
{
    Quiet();
    const int n = static_cast<int>(state.range(0));
    Prewarm(n);
    for (auto _ : state)
    {
        Entity* root = new Entity("Globals");
        for (int i = 0; i < n; ++i)
            root->InsertChild(MakeOne(i), false, Entity::INSERT_BACK);
        root->Delete();
    }
    Report(state);
}

void FreeInOrder(benchmark::State& state, bool shuffled)
{
    Quiet();
    const int n = static_cast<int>(state.range(0));
    std::vector<Entity*> made(static_cast<size_t>(n));
    std::mt19937 rng(7);
    Prewarm(n);
    for (auto _ : state)
    {
        for (int i = 0; i < n; ++i)
            made[static_cast<size_t>(i)] = MakeOne(i);
        if (shuffled)
            std::shuffle(made.begin(), made.end(), rng);
        for (Entity* e : made)
            e->Delete();
    }
    Report(state);
}

void BM_FreeInOrder(benchmark::State& state)
{
    FreeInOrder(state, false);
}

void BM_FreeShuffled(benchmark::State& state)
{
    FreeInOrder(state, true);
}

void BM_DeepTreeDelete(benchmark::State& state)
{
    Quiet();
    const int n = static_cast<int>(state.range(0));
    constexpr int kDepth = 1000;
    Prewarm(n);
    for (auto _ : state)
    {
        state.PauseTiming();
        Entity* top = new Entity("Globals");
        Entity* level = top;
        for (int d = 0; d < kDepth; ++d)
        {
            for (int i = 0; i < n / kDepth; ++i)
                level->InsertChild(MakeOne(i), false, Entity::INSERT_BACK);
            Entity* next = new Entity("Level");
            level->InsertChild(next, false, Entity::INSERT_BACK);
            level = next;
        }
        state.ResumeTiming();
        top->Delete();
    }
    Report(state);
}

void BM_GuidsOfOneFold(benchmark::State& state)
{
    Quiet();
    const int n = static_cast<int>(state.range(0));
    std::vector<Entity*> made(static_cast<size_t>(n));
    Prewarm(n);
    for (auto _ : state)
    {
        for (int i = 0; i < n; ++i)
        {
            const uint64_t k = static_cast<uint64_t>(i) + 1;
            made[static_cast<size_t>(i)] = new Entity(nullptr, Zek::UniqueId(k << 32 | k));
        }
        for (Entity* e : made)
            e->Delete();
    }
    Report(state);
}

}  // namespace

BENCHMARK(BM_GuidsOfOneFold)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oAuto);
BENCHMARK(BM_DeepTreeDelete)->RangeMultiplier(4)->Range(1 << 12, 1 << 18)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oAuto);
BENCHMARK(BM_TreeMakeAndDelete)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 19)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oAuto);
BENCHMARK(BM_FreeInOrder)->RangeMultiplier(4)->Range(1 << 10, 1 << 19)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oAuto);
BENCHMARK(BM_FreeShuffled)->RangeMultiplier(4)->Range(1 << 10, 1 << 19)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oAuto);
