// What each kind of a course's objects makes the heap hold beside what the course is charged for it
// (tests/engine/scene/EntityCost.h: the rows of an entity file's objects and of a zone's placed objects, each made
// as a course makes them, from cold pools): the figure the entity cost test once judged. A course whose files fill
// its budget with any one kind should hold no more than its budget ("heldToCharged" at most 1), and the charge
// should be no wild overestimate, which would refuse courses that fit (at most four times what they hold and a
// kilobyte a copy: "chargedToBound" at most 1; a record of water is charged the largest water mesh a record may
// build, which builds nothing here, so no tightness is asked of that row).
//
// The heap's growth is read from the C library (mallinfo2: every block in use, mapped ones too), in this one
// thread; the renderer is the recording GL stand-in, whose buffers hold no storage of their own (the charge counts
// the GPU's copies too, which a software renderer keeps in memory). Counters per benchmark: "held" and "charged"
// (bytes of the last iteration), "copies", and the two ratios above. A sanitizer's allocator keeps its own books:
// run it from the everyday build.
#include "bench/RecordingRenderer.h"
#include "bench/ScratchFolder.h"
#include "tests/engine/scene/EntityCost.h"

#include "engine/core/FrameTime.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/scene/SceneServices.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace
{

int64_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

// The drawables' render queue: nothing is drawn here.
class NoQueue final : public ISceneRenderQueue
{
public:
    int AddSubmeshes(Submesh* const*, int count, const Zek::Matrix4&, Material* const*, int, void*) override
    {
        return count;
    }
};

std::string gFolder;

std::string WriteFile(const std::string& name, const std::string& text)
{
    const std::string path = gFolder + "/" + name;
    std::ofstream(path) << text;
    return path;
}

// The renderer on the recording GL stand-in, the material "M" over an empty program, the component types, the
// meshes the rows name and the placed objects' set: once for the program. Without a scratch folder the benchmark
// skips itself (false).
bool Prepare(benchmark::State& state)
{
    if (!gFolder.empty())
        return true;
    gFolder = MakeScratchFolder("zel_entity_cost_");
    if (gFolder.empty())
    {
        state.SkipWithError("no scratch folder");
        return false;
    }
    StartRecordingRenderer();
    ShaderClass_CreateAll();
    static NoQueue queue;
    SceneServices_SetRenderQueue(&queue);
    gFrameNumber = 1;
    gFrameTimes.Clear();
    gFrameTimes.Push(1.0f / 60.0f);
    const std::string shader = WriteFile("p.glsl", "void main() {}\n");
    gResourceFactory.LoadMaterialLib(WriteFile("lib.smt", "<Materials>\n<Program Name=\"TestProg\" Shader=\"" + shader +
                                                              "\"/>\n<Mat Name=\"M\" Program=\"TestProg\"/>\n"
                                                              "</Materials>\n")
                                         .c_str(),
                                     -1);
    entity_cost::RegisterTypes();
    EntityFile_ResetUnknownTypeReports();
    // Held for the program's run: the rows' objects take their own copies of them, which is what is measured.
    for (const char* mesh : entity_cost::kEntityCostMeshes)
        gResourceFactory.GetMesh(mesh, nullptr);
    gObjectSets.LoadSet(0, WriteFile("objectset2.xml", entity_cost::kPlacedCostObjectSet).c_str());
    return true;
}

void Report(benchmark::State& state, int64_t held, int64_t charged, int copies)
{
    state.counters["held"] = benchmark::Counter(double(held), benchmark::Counter::kDefaults,
                                                benchmark::Counter::kIs1024);
    state.counters["charged"] = benchmark::Counter(double(charged), benchmark::Counter::kDefaults,
                                                   benchmark::Counter::kIs1024);
    state.counters["copies"] = copies;
    state.counters["heldToCharged"] = charged > 0 ? double(held) / double(charged) : 0.0;
    const double bound = 4.0 * double(std::max<int64_t>(held, 0)) + 1024.0 * copies;
    state.counters["chargedToBound"] = double(charged) / bound;
}

void BM_Objects(benchmark::State& state, const entity_cost::Row& row)
{
    if (!Prepare(state))
        return;
    entity_cost::Made made;
    for (auto _ : state)
        made = entity_cost::Make(row, HeapInUse);
    if (made.charged < 0)
        state.SkipWithError("the row's file was not read");
    if (made.budgetAfter != made.budgetBefore)
        state.SkipWithError("the course's charge was not given back");
    Report(state, made.held, made.charged, row.copies);
}

void BM_PlacedObjects(benchmark::State& state, const entity_cost::PlacedRow& row)
{
    if (!Prepare(state))
        return;
    entity_cost::PlacedMade made;
    for (auto _ : state)
        made = entity_cost::MakePlaced(row, HeapInUse);
    if (made.read != entity_cost::kPlacedRecords)
        state.SkipWithError("the zone's records were not read");
    Report(state, made.held, made.charged + made.madeLater, entity_cost::kPlacedRecords);
}

// A benchmark per row, named after it.
std::string Named(const char* prefix, const char* kind)
{
    std::string name = prefix;
    for (const char* c = kind; *c; ++c)
        name += (*c == ' ' || *c == ',' || *c == '(' || *c == ')' || *c == ':') ? '_' : *c;
    return name;
}

const bool kRegistered = []
{
    static const std::vector<entity_cost::Row> rows = entity_cost::Rows();
    static const std::vector<entity_cost::PlacedRow> placed = entity_cost::PlacedRows();
    for (const entity_cost::Row& row : rows)
        benchmark::RegisterBenchmark(Named("BM_Objects/", row.kind).c_str(), BM_Objects, row)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    for (const entity_cost::PlacedRow& row : placed)
        benchmark::RegisterBenchmark(Named("BM_PlacedObjects/", row.kind).c_str(), BM_PlacedObjects, row)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    return true;
}();

}  // namespace
