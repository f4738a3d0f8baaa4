#pragma once
// The records of the scene's queries (CScene::Cull, Raycast, QueryBox, CollectTriangles): what a camera
// sees and what a segment hits first.
#include "engine/core/Array.h"

#include <cstdint>

class Drawable;
class TerrainZone;
struct TerrainPatch;
struct FoliageVisibleSet;

// A node waiting in the cull's walk and the frustum planes (bit i = plane i) its box may still cross.
struct CullWalkEntry
{
    int32_t node;
    uint32_t planes;
};

// The result of a cull. Clear keeps the storage, so a set reused every frame does not allocate.
struct VisibleSet
{
    VisibleSet();
    void Clear();

    Zek::TArray<Drawable*> drawables;
    Zek::TArray<TerrainZone*> zones;
    Zek::TArray<TerrainPatch*> patches;
    // The trees' own visibility lists, owned and filled by the foliage; null until it provides them.
    FoliageVisibleSet* foliage = nullptr;
    // The cull's working storage, kept here so culling does not allocate: what is left to test of each
    // leaf the walk found, and the nodes waiting in the walk.
    Zek::TPodArray<uint8_t> notes;
    Zek::TPodArray<CullWalkEntry> walk;
};

// The main view's set, and the one shared by the shadow cascades and the reflection.
extern VisibleSet gVisibleSet;
extern VisibleSet gShadowVisibleSet;

// Input and result of CScene::Raycast.
struct RayHit
{
    int32_t ignoreProxy = -1;    // the drawable whose tree leaf has this id is never hit
    uint8_t treeBoxesOnly = 0;   // trees are hit by their boxes instead of their meshes
    Drawable* object = nullptr;  // the drawable hit; none for a tree
    float distance = -1.0f;      // metres from the start; -1 without a hit
};

// The masks of CScene::Cull.
enum CullMask : uint32_t
{
    CULL_MAIN = 0,
    CULL_SHADOW_CASTERS = 1,
    CULL_REFLECTION = 8,
};
