// The engine's containers against the standard library on the same work.
#include "engine/core/Array.h"
#include "engine/core/HashMap.h"
#include "engine/core/Str.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

using Zek::CStr;
using Zek::TArray;
using Zek::THashMap;

namespace
{

// Keep freed memory in the process: otherwise every iteration that frees a large block hands it back to
// the kernel and the next one pays page faults, which measures the machine rather than the containers
// (the engine's containers are long-lived).
const bool gKeepHeap = []
{
    // This runs while the program's static objects are set up, before main and so before any
    // benchmark allocates; the value returned serves only to give the constant an initializer.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    return true;
}();

std::vector<int32_t> RandomInts(int n)
{
    // The seed is fixed, so the engine's case and the standard one get the same keys, in every
    // run.
    std::mt19937 rng(42);
    std::vector<int32_t> keys(static_cast<size_t>(n));
    // Keys span the whole 32-bit range, negative ones included. Nothing forbids a repeat, but
    // 10,000 draws from 2^32 values give about 0.01 equal pairs.
    for (auto& k : keys)
        k = static_cast<int32_t>(rng());
    return keys;
}

std::vector<std::string> RandomNames(int n)
{
    std::mt19937 rng(43);
    std::vector<std::string> names(static_cast<size_t>(n));
    // The shared beginning is 21 characters and the number adds 1 to 8, so two names differ only
    // in their tails. At 22 to 29 characters they also exceed the 15 that libstdc++ keeps inside a
    // std::string, so each such string allocates.
    for (auto& s : names)
        s = "content/textures/tex_" + std::to_string(rng() % 100000000);
    return names;
}

// Insert every key, look every key up twice, erase every key.
void IntMap_Zek(benchmark::State& state)
{
    // Made before the timed loop, so drawing the keys is not counted.
    auto keys = RandomInts(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        // A new map each iteration: growth from empty and the destructor are part of the time. No
        // size is reserved here or in the standard case, which keeps the two alike.
        THashMap<int32_t, int> map;
        for (size_t i = 0; i < keys.size(); ++i)
            map.Insert(keys[i], static_cast<int>(i));
        int64_t sum = 0;
        // Find's result is used without a check, which holds only because every key was inserted
        // above and none is removed until both passes are over.
        for (int pass = 0; pass < 2; ++pass)
            for (int32_t k : keys)
                sum += map.Find(k)->value;
        for (int32_t k : keys)
            map.Remove(k);
        // Without a use of the sum the compiler could drop the lookups.
        benchmark::DoNotOptimize(sum);
    }
    // An item is a key, not an operation: each stands for one insertion, two lookups and one
    // removal, so 100 keys report 100 items for 400 operations.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

void IntMap_Std(benchmark::State& state)
{
    auto keys = RandomInts(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        std::unordered_map<int32_t, int> map;
        // On a repeated key emplace keeps the first value, and the second erase below does
        // nothing.
        for (size_t i = 0; i < keys.size(); ++i)
            map.emplace(keys[i], static_cast<int>(i));
        int64_t sum = 0;
        for (int pass = 0; pass < 2; ++pass)
            for (int32_t k : keys)
                sum += map.find(k)->second;
        for (int32_t k : keys)
            map.erase(k);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

// The same with text keys, looked up by C text (as resource names are).
void TextMap_Zek(benchmark::State& state)
{
    auto names = RandomNames(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        // Keyed by the engine's string, but filled, searched and emptied with plain C text, so
        // whatever the map does to accept that text is in the time.
        THashMap<CStr, int> map;
        for (size_t i = 0; i < names.size(); ++i)
            map.Insert(names[i].c_str(), static_cast<int>(i));
        int64_t sum = 0;
        for (int pass = 0; pass < 2; ++pass)
            for (const auto& n : names)
                sum += map.Find(n.c_str())->value;
        for (const auto& n : names)
            map.Remove(n.c_str());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

void TextMap_Std(benchmark::State& state)
{
    auto names = RandomNames(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        std::unordered_map<std::string, int> map;
        for (size_t i = 0; i < names.size(); ++i)
            map.emplace(names[i].c_str(), static_cast<int>(i));
        int64_t sum = 0;
        // The map's key is std::string, so each find and erase by C text first builds a temporary
        // string, a heap allocation at these lengths. That cost is part of what is compared.
        for (int pass = 0; pass < 2; ++pass)
            for (const auto& n : names)
                sum += map.find(n.c_str())->second;
        for (const auto& n : names)
            map.erase(n.c_str());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

// Lookups only, on a filled map: the per-frame case of the resource caches.
void IntLookup_Zek(benchmark::State& state)
{
    auto keys = RandomInts(static_cast<int>(state.range(0)));
    // Filled once outside the loop, so insertion and growth are not timed, and the map stays
    // unchanged while it is measured.
    THashMap<int32_t, int> map;
    for (size_t i = 0; i < keys.size(); ++i)
        map.Insert(keys[i], static_cast<int>(i));
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (int32_t k : keys)
            sum += map.Find(k)->value;
        benchmark::DoNotOptimize(sum);
    }
    // Here an item is exactly one lookup, so the rate cannot be set beside that of the IntMap
    // cases, where an item covers four operations.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

void IntLookup_Std(benchmark::State& state)
{
    auto keys = RandomInts(static_cast<int>(state.range(0)));
    std::unordered_map<int32_t, int> map;
    for (size_t i = 0; i < keys.size(); ++i)
        map.emplace(keys[i], static_cast<int>(i));
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (int32_t k : keys)
            sum += map.find(k)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

// Append n values one at a time, then walk them.
void PushIterate_Zek(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        // Starts empty with nothing reserved, so the cost of each reallocation on the way to n is
        // measured too.
        TArray<int> array;
        for (int i = 0; i < n; ++i)
            array.Add(i);
        // 64 bits are needed: for n = 100000 the values 0 to 99999 add up to 4,999,950,000, beyond
        // a 32-bit int.
        int64_t sum = 0;
        for (int v : array)
            sum += v;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void PushIterate_Std(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        std::vector<int> array;
        for (int i = 0; i < n; ++i)
            array.push_back(i);
        int64_t sum = 0;
        for (int v : array)
            sum += v;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The same with pointer elements, the engine's most common array.
void PushIteratePtr_Zek(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    // Supplies n distinct addresses. It lives outside the loop and is never resized, so the stored
    // pointers stay valid; the ints themselves are never read.
    std::vector<int> targets(static_cast<size_t>(n));
    for (auto _ : state)
    {
        TArray<int*> array;
        for (int i = 0; i < n; ++i)
            array.Add(&targets[static_cast<size_t>(i)]);
        int64_t sum = 0;
        for (int* p : array)
            sum += reinterpret_cast<intptr_t>(p);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void PushIteratePtr_Std(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<int> targets(static_cast<size_t>(n));
    for (auto _ : state)
    {
        std::vector<int*> array;
        for (int i = 0; i < n; ++i)
            array.push_back(&targets[static_cast<size_t>(i)]);
        int64_t sum = 0;
        for (int* p : array)
            sum += reinterpret_cast<intptr_t>(p);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

// Both cases of a pair must keep the same arguments, or their times no longer compare.
BENCHMARK(IntMap_Zek)->Arg(100)->Arg(10000);
BENCHMARK(IntMap_Std)->Arg(100)->Arg(10000);
BENCHMARK(TextMap_Zek)->Arg(100)->Arg(10000);
BENCHMARK(TextMap_Std)->Arg(100)->Arg(10000);
BENCHMARK(IntLookup_Zek)->Arg(10000);
BENCHMARK(IntLookup_Std)->Arg(10000);
BENCHMARK(PushIterate_Zek)->Arg(100)->Arg(100000);
BENCHMARK(PushIterate_Std)->Arg(100)->Arg(100000);
BENCHMARK(PushIteratePtr_Zek)->Arg(100)->Arg(100000);
BENCHMARK(PushIteratePtr_Std)->Arg(100)->Arg(100000);
