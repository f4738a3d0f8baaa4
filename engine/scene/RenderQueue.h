#pragma once
// The one render queue every pass refills: the visible drawables hand in their submeshes, the queue sorts
// them for few state changes (opaque by sort bin, program, material and depth; translucent by sort order,
// then far to near) and draws them layer by layer, one material bind and one geometry bind per run.
//
// Main thread only.
#include "engine/core/Array.h"
#include "engine/core/Matrix4.h"
#include "engine/scene/SceneServices.h"

#include <cstdint>

class CCamera;
class Material;
class Submesh;
class Texture;
struct VisibleSet;

struct RenderQueueItem
{
    uint32_t key;
    Submesh* submesh;
    Material* material;
    Zek::Matrix4 world;
    uint64_t userData;
    float depth;
};
static_assert(sizeof(RenderQueueItem) == 104, "the queue's records are 104 bytes");

struct RenderRun
{
    int32_t first;
    int32_t count;
};

class RenderQueueList
{
public:
    const RenderQueueItem& GetItem(int index) const { return items[index]; }
    Zek::TPodArray<RenderQueueItem> items;
};

class RenderQueue final : public ISceneRenderQueue
{
public:
    static constexpr int kLayerCount = 6;

    RenderQueue();

    void ClearLists();
    RenderQueueItem* Add(Submesh* submesh, Material* material, const Zek::Matrix4& world, uint64_t userData);
    int AddSubmeshes(Submesh* const* submeshes, int count, const Zek::Matrix4& world, Material* const* materials,
                     int materialCount, void* userData) override;
    void Fill(CCamera* camera, VisibleSet& set);
    void Sort();
    // The runs of the translucent list, or of opaque layers first..last: [*begin, *end) of the returned list.
    const Zek::TPodArray<RenderRun>& GetRuns(bool translucent, int firstLayer, int lastLayer, int* begin,
                                             int* end) const;
    void DrawLayers(bool translucent, int firstLayer, int lastLayer);
    // Opaque layer 0 (or every translucent run) with the materials' depth-only variants; materials without
    // one draw nothing.
    void DrawDepth(bool translucent, bool castShadows);

    // The item being drawn, for per-object uploads that need more than its world matrix (userData).
    const RenderQueueItem* GetCurrentItem() const { return mCurrent; }

    RenderQueueList opaque;
    RenderQueueList translucent;
    Zek::TPodArray<RenderRun> opaqueRuns;
    Zek::TPodArray<RenderRun> translucentRuns;
    int32_t layerStart[kLayerCount + 1] = {};

private:
    void DrawItems(const RenderQueueItem* items, const RenderRun& run, void (*perObject)(const struct DrawRecord*));
    const RenderQueueItem* mCurrent = nullptr;
};

extern RenderQueue gRenderQueue;

// Incremented by every view render; shader classes upload their per-frame values once per stamp.
extern int32_t gRenderViewCounter;

// The float's bit pattern shifted right by (32 - bits).
uint32_t FloatSortBits(float value, int bits);

// The material's texture in the slot of that kind, or null.
Texture* Material_GetTextureOfKind(const Material* material, int kind);

// Makes gRenderQueue the scene's queue.
void RenderQueue_Install();
