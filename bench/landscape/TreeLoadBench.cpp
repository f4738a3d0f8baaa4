// Each demo tree type loaded the way the foliage system does it: header and cache file, beside reading the
// whole tree file and generating the meshes again. Headless: no GPU geometry and no textures are made in
// either case, so the difference is the file reading against the generation.

#include "engine/landscape/Tree.h"
#include "engine/landscape/TreeGeometry.h"

#include "engine/core/Log.h"
#include "engine/core/StrUtils.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <unistd.h>

namespace
{

const char* const kTrees[] = {"courses/zel_demo/trees/oak.xml", "courses/zel_demo/trees/pine.xml",
                              "courses/zel_demo/trees/birch.xml"};

void Prepare()
{
    static bool ready = false;
    if (ready)
        return;
    if (chdir(ZEL_RUN_FOLDER) != 0)
        std::abort();
    gLog.Open("/dev/null");
    ready = true;
}

void BM_TreeFromCache(benchmark::State& state)
{
    Prepare();
    const char* path = kTrees[state.range(0)];
    const Zek::CStrL bin = ReplaceExtension(path, "bin");
    for (auto _ : state)
    {
        CTree header;
        TreeGeometry geometry;
        if (header.LoadXml(path, false) == 0 || !CTree::LoadBinary(geometry, bin.GetBuffer(), header))
            state.SkipWithError("the demo course's tree did not load");
        benchmark::DoNotOptimize(geometry.frondVertices.Count());
    }
    state.SetLabel(GetFileNamePart(path));
}

void BM_TreeRegenerated(benchmark::State& state)
{
    Prepare();
    const char* path = kTrees[state.range(0)];
    for (auto _ : state)
    {
        CTree header;
        CTree tree;
        TreeGeometry geometry;
        TreeBuildData data;
        if (header.LoadXml(path, false) == 0 || tree.LoadXml(path, true) == 0)
            state.SkipWithError("the demo course's tree did not load");
        tree.Generate(data, geometry);
        benchmark::DoNotOptimize(geometry.frondVertices.Count());
    }
    state.SetLabel(GetFileNamePart(path));
}

}  // namespace

BENCHMARK(BM_TreeFromCache)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeRegenerated)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
