/*
 * Sorts the submeshes of the visible drawables and turns them into draw calls. Fill empties the
 * lists, lets the drawables submit, then calls Sort, which gives each item a 32-bit key, orders
 * both lists and cuts them into runs of one material and submesh. DrawLayers and DrawDepth take a
 * range of runs from GetRuns, bind state where it changes and pass each run to DrawItems. Runs
 * hold indices into the item lists, so items added after Sort are not drawn until it runs again.
 */
#include "engine/scene/RenderQueue.h"

#include "engine/core/ConsoleVar.h"
#include "engine/render/DrawRecord.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Program.h"
#include "engine/render/Renderer.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/ShaderSource.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Drawable.h"
#include "engine/scene/SceneQueries.h"

#include <algorithm>
#include <cstring>

CConsoleVar obj_max("obj_max", -1, 1, -1);
CConsoleVar r_EnabledInstancing("r_EnabledInstancing", true);

RenderQueue gRenderQueue;
int32_t gRenderViewCounter = 0;

namespace
{
constexpr int kGlTriangles = 0x0004;

// Packs 11 bits of the program's sort key, 10 of the material id and 11 of depth from the top
// down, so near items come first only within one material. Sort key 0x100, id 5 and depth 1.0 give
// 0x20000000 | 0x2800 | 0x1FC = 0x200029FC, which lies in layer 1.
uint32_t OpaqueKey(const RenderQueueItem& item)
{
    const Material* m = item.material;
    const uint32_t programPart = m->program ? m->program->sortKey : 0;
    const uint32_t materialPart = static_cast<uint32_t>(m->materialId) & 0x3FF;
    return (programPart << 21) | (materialPart << 11) | FloatSortBits(item.depth, 11);
}

uint32_t TranslucentKey(const RenderQueueItem& item)
{
    uint32_t bits;
    std::memcpy(&bits, &item.depth, sizeof(bits));
    // Three bits hold orders -3 to 4; an order outside them goes to the nearest end instead of wrapping
    // into another group (5 would otherwise sort with -3).
    const int order = std::clamp(static_cast<int>(item.material->translucentSortOrder), -3, 4);
    const uint32_t group = static_cast<uint32_t>(order + 3);
    return (group << 29) | (~bits >> 3);
}

void SortByKey(Zek::TPodArray<RenderQueueItem>& items)
{
    std::stable_sort(items.GetData(), items.GetData() + items.Count(),
                     [](const RenderQueueItem& a, const RenderQueueItem& b) { return a.key < b.key; });
}

// Runs of consecutive items with the same material and submesh; calls onRun(runIndex, firstItem) per run.
template <class F>
void BuildRuns(const Zek::TPodArray<RenderQueueItem>& items, Zek::TPodArray<RenderRun>& runs, F onRun)
{
    const int count = items.Count();
    for (int i = 0; i < count;)
    {
        int j = i + 1;
        while (j < count && items[j].material == items[i].material && items[j].submesh == items[i].submesh)
            ++j;
        // Only neighbours are joined: A, A, B gives the runs {0, 2} and {2, 1}, and a later A
        // starts a new run.
        const int runIndex = runs.Add(RenderRun{i, j - i});
        onRun(runIndex, items[i]);
        i = j;
    }
}

Zek::ShaderClass* ClassOf(const Material* material)
{
    return material->shader && material->shader->program ? material->shader->shaderClass : nullptr;
}

void BindMaterialTextures(const Material* material)
{
    for (int i = 0; i < material->textureCount; ++i)
    {
        // The texture kind doubles as the unit; a kind at or above the renderer's unit count falls
        // back to the slot's own index.
        const int unit = material->textureKinds[i] < Renderer::kTextureUnits ? material->textureKinds[i] : i;
        gRenderer->BindTexture(unit, material->textures[i]);
    }
}

// What DrawLayers last bound, so that a run with the same material skips its bind.
struct BindCache
{
    Material* material = nullptr;
    Shader* classProgram = nullptr;
    Program* plainProgram = nullptr;

    void Bind(Material* m, Shader* shader)
    {
        bool changed;
        if (m != material)
        {
            gRenderer->ApplyRenderState(m->renderStateId);
            BindMaterialTextures(m);
            material = m;
            changed = true;
        }
        else
        {
            changed = shader != classProgram;
        }
        if (!changed)
            return;
        if (shader)
        {
            gRenderer->BindProgram(shader->program);
            // The stamp lives in the shader, not in this cache, so several DrawLayers calls in one
            // view share one PerFrame upload. The program is already bound here, so PerFrame runs
            // with it current.
            if (shader->passStamp != gRenderViewCounter)
            {
                shader->passStamp = gRenderViewCounter;
                shader->shaderClass->PerFrame(shader);
            }
            m->ApplyProperties();
            shader->shaderClass->PerMaterial(m);
            classProgram = shader;
            return;
        }
        Program* program = m->program;
        gRenderer->BindProgram(program);
        if (program && program != plainProgram)
        {
            plainProgram = program;
            if (program->bindCallback)
                program->bindCallback(program);
        }
        if (program && program->materialCallback)
            program->materialCallback(m);
    }
};
}  // namespace

// For values of zero or more the top bits sort like the floats, in coarser steps: with 11 bits,
// 1.0 and 1.2 both give 508 and 1.25 gives 509. bits must not exceed 32; zero is caught because
// shifting a 32-bit value by 32 is undefined.
uint32_t FloatSortBits(float value, int bits)
{
    uint32_t pattern;
    std::memcpy(&pattern, &value, sizeof(pattern));
    return bits <= 0 ? 0 : pattern >> (32 - bits);
}

Texture* Material_GetTextureOfKind(const Material* material, int kind)
{
    if (!material)
        return nullptr;
    for (int i = 0; i < material->textureCount; ++i)
        if (material->textureKinds[i] == kind)
            return material->textures[i];
    return nullptr;
}

RenderQueue::RenderQueue()
{
    opaque.items.Reserve(512, true);
    translucent.items.Reserve(64, true);
    opaqueRuns.Reserve(64, true);
}

void RenderQueue::ClearLists()
{
    opaque.items.SetCount(0, false);
    translucent.items.SetCount(0, false);
    opaqueRuns.SetCount(0, false);
    translucentRuns.SetCount(0, false);
}

// Picks the list by the blend flag of the material's render state; without a renderer everything
// counts as opaque. The key stays 0 until Sort sets it. The returned pointer names a place in the
// list, so do not keep it across Sort or further additions.
RenderQueueItem* RenderQueue::Add(Submesh* submesh, Material* material, const Zek::Matrix4& world, uint64_t userData)
{
    if (!submesh || !material)
        return nullptr;
    const bool blends = gRenderer && material->GetRenderState().blend;
    Zek::TPodArray<RenderQueueItem>& list = blends ? translucent.items : opaque.items;
    RenderQueueItem& item = list[list.Add(RenderQueueItem{})];
    item.submesh = submesh;
    item.material = material;
    item.world = world;
    item.userData = userData;
    item.depth = submesh->sortDistance;
    return &item;
}

int RenderQueue::AddSubmeshes(Submesh* const* submeshes, int count, const Zek::Matrix4& world,
                              Material* const* materials, int materialCount, void* userData)
{
    for (int i = 0; i < count; ++i)
    {
        // Overrides apply by position: with three submeshes and two materials the third keeps its
        // own. A null override is not replaced, so Add skips that submesh.
        Material* material = materials && i < materialCount ? materials[i] : submeshes[i]->material;
        Add(submeshes[i], material, world, reinterpret_cast<uint64_t>(userData));
    }
    return count;
}

void RenderQueue::Fill(CCamera* camera, VisibleSet& set)
{
    ClearLists();
    for (Drawable* d : set.drawables)
        d->Submit(camera);
    Sort();
    gSceneZoneManager->BuildPatchSortKeys(camera, set);
    if (camera)
        gSceneFoliage->UpdateVisibility(camera->GetPosition(), set);
}

void RenderQueue::Sort()
{
    Zek::TPodArray<RenderQueueItem>& items = opaque.items;
    for (int i = 0; i < items.Count(); ++i)
        items[i].key = OpaqueKey(items[i]);
    SortByKey(items);
    // Cut after sorting and before the runs are built, so the dropped items are the last in draw
    // order and no run refers to them. A negative obj_max means no limit.
    if (obj_max.GetInt() >= 0 && gSceneEnvironment->GetRenderPass() == 0 && obj_max.GetInt() < items.Count())
        items.SetCount(obj_max.GetInt(), false);

    opaqueRuns.SetCount(0, false);
    for (int& s : layerStart)
        s = -1;
    BuildRuns(items, opaqueRuns,
              [this](int runIndex, const RenderQueueItem& first)
              {
                  // The key's top three bits are the layer. A run has one material and so one
                  // program part, which lets its first item speak for all; later runs of the layer
                  // overwrite earlier ones.
                  const int layer = static_cast<int>(first.key >> 29);
                  if (layer < kLayerCount)
                      layerStart[layer] = runIndex;
              });
    // Each entry held its layer's last run; turn those into starts so layer l is [start[l], start[l+1]).
    int next = 0;
    // For runs in layers 0, 0 and 2, BuildRuns leaves 1, -1, 2, -1, -1, -1. This loop makes them
    // 0, 2, 2, 3, 3, 3 and the closing entry becomes 3, so layer 0 is [0, 2), layer 1 the empty
    // [2, 2) and layer 2 [2, 3).
    for (int l = 0; l < kLayerCount; ++l)
    {
        if (layerStart[l] == -1)
        {
            layerStart[l] = next;
        }
        else
        {
            const int last = layerStart[l];
            layerStart[l] = next;
            next = last + 1;
        }
    }
    layerStart[kLayerCount] = opaqueRuns.Count();

    Zek::TPodArray<RenderQueueItem>& blended = translucent.items;
    for (int i = 0; i < blended.Count(); ++i)
        blended[i].key = TranslucentKey(blended[i]);
    SortByKey(blended);
    translucentRuns.SetCount(0, false);
    BuildRuns(blended, translucentRuns, [](int, const RenderQueueItem&) {});
}

const Zek::TPodArray<RenderRun>& RenderQueue::GetRuns(bool translucentList, int firstLayer, int lastLayer, int* begin,
                                                      int* end) const
{
    if (translucentList)
    {
        *begin = 0;
        *end = translucentRuns.Count();
        return translucentRuns;
    }
    // A last layer below the first counts as the first: asking for 4 to 2 gives layer 4 alone.
    firstLayer = std::clamp(firstLayer, 0, kLayerCount - 1);
    lastLayer = std::clamp(lastLayer, firstLayer, kLayerCount - 1);
    *begin = layerStart[firstLayer];
    *end = layerStart[lastLayer + 1];
    if (*end < *begin)
        *end = *begin;
    return opaqueRuns;
}

// One geometry bind serves the whole run because its items share a submesh; each item still gets
// its own draw call. mCurrent is set before perObject so that the callback can reach userData
// through GetCurrentItem.
void RenderQueue::DrawItems(const RenderQueueItem* items, const RenderRun& run, void (*perObject)(const DrawRecord*))
{
    const Submesh* submesh = items[run.first].submesh;
    gRenderer->BindGeom(submesh->geom);
    for (int k = run.first; k < run.first + run.count; ++k)
    {
        mCurrent = &items[k];
        if (perObject)
        {
            DrawRecord record;
            record.world = items[k].world;
            perObject(&record);
        }
        gRenderer->DrawIndexed(kGlTriangles, submesh->firstIndex, submesh->indexCount, 1);
    }
    mCurrent = nullptr;
}

namespace
{
// DrawItems takes a plain function pointer, which cannot carry an object, so the class travels
// through this variable and must be set before the call.
Zek::ShaderClass* gObjectClass = nullptr;
void ClassPerObject(const DrawRecord* record)
{
    gObjectClass->PerObject(record);
}
}  // namespace

void RenderQueue::DrawLayers(bool translucentList, int firstLayer, int lastLayer)
{
    int begin = 0;
    int end = 0;
    const Zek::TPodArray<RenderRun>& runs = GetRuns(translucentList, firstLayer, lastLayer, &begin, &end);
    const RenderQueueItem* items = translucentList ? translucent.items.GetData() : opaque.items.GetData();
    // Starts empty on each call, so the first run binds its material whatever was bound before.
    BindCache cache;
    for (int r = begin; r < end; ++r)
    {
        const RenderRun& run = runs[r];
        if (run.count == 0)
            continue;
        Material* material = items[run.first].material;
        Zek::ShaderClass* shaderClass = ClassOf(material);
        if (shaderClass)
        {
            cache.Bind(material, material->shader);
            gObjectClass = shaderClass;
            DrawItems(items, run, ClassPerObject);
        }
        else
        {
            cache.Bind(material, nullptr);
            DrawItems(items, run, material->program ? material->program->objectCallback : nullptr);
        }
    }
}

void RenderQueue::DrawDepth(bool translucentList, bool castShadows)
{
    int begin = 0;
    int end = 0;
    const Zek::TPodArray<RenderRun>& runs = GetRuns(translucentList, 0, 0, &begin, &end);
    const RenderQueueItem* items = translucentList ? translucent.items.GetData() : opaque.items.GetData();
    const Material* lastMaterial = nullptr;
    Shader* lastVariant = nullptr;
    for (int r = begin; r < end; ++r)
    {
        const RenderRun& run = runs[r];
        if (run.count == 0)
            continue;
        Material* material = items[run.first].material;
        if (!ClassOf(material))
            continue;
        Shader* variant = castShadows ? material->shader->shadowVariant : material->shader->depthVariant;
        if (!variant || !variant->program || !variant->shaderClass)
            continue;
        // The variant follows from the material, so the same material needs no check of its own. A
        // new material that shares the last variant keeps the program bound and changes only its
        // own state and values.
        if (material != lastMaterial)
        {
            gRenderer->ApplyRenderState(material->renderStateId);
            if (variant->optionMask & 1u)
                gRenderer->BindTexture(0, Material_GetTextureOfKind(material, TEXKIND_ALBEDO));
            if (variant != lastVariant)
            {
                gRenderer->BindProgram(variant->program);
                if (variant->passStamp != gRenderViewCounter)
                {
                    variant->passStamp = gRenderViewCounter;
                    variant->shaderClass->PerFrame(variant);
                }
                lastVariant = variant;
            }
            variant->shaderClass->PerMaterial(material);
            lastMaterial = material;
        }
        gObjectClass = variant->shaderClass;
        DrawItems(items, run, ClassPerObject);
    }
}

void RenderQueue_Install()
{
    SceneServices_SetRenderQueue(&gRenderQueue);
}
