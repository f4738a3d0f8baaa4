#pragma once
// The terrain patch level-of-detail system as the zone manager drives it. The operations are in the
// order the zone manager's callers rely on; every one does nothing here. The system the zone manager
// makes (PatchSys_SmartGrid unless PatchSys_SetFactory installed another maker) derives from this class.
//
// Threads: BuildErrorTable runs on the file streamer's thread; everything else on the main thread.

#include "engine/core/AABB.h"
#include "engine/core/Array.h"
#include "engine/core/Vector.h"

#include <cstdint>

struct PatchNode;
struct TerrainZone;
class CZoneManager;

namespace Zek
{
struct Frustum;
}

class PatchSys
{
public:
    virtual ~PatchSys() = default;
    // The zone got its grid cell.
    virtual void OnZoneActivated(TerrainZone* /*zone*/) {}
    // The zone's base level is about to go.
    virtual void OnZoneReleased(TerrainZone* /*zone*/) {}
    // The zone's full-resolution level is about to go.
    virtual void OnHiresReleased(TerrainZone* /*zone*/) {}
    // The 65 x 65 heights of the zone are in.
    virtual void OnLowResHeightmapLoaded(TerrainZone* /*zone*/) {}
    // The 1027 x 1027 heights of the zone are in.
    virtual void OnHiresHeightmapLoaded(TerrainZone* /*zone*/) {}
    // Streamer thread: the zone's heights as read (null when the read failed).
    virtual void BuildErrorTable(int /*zoneIndex*/, const uint16_t* /*samples*/) {}
    // Once per frame with the camera's position.
    virtual void Update(const Zek::Vector3& /*cameraPosition*/) {}
    // The zone's bounding box; false when the system has none.
    virtual bool GetZoneBounds(Zek::AABB& /*box*/, int /*zoneIndex*/) { return false; }
    // The zones and leaf patches in view.
    virtual void CollectVisible(const Zek::Frustum& /*frustum*/, Zek::TArray<TerrainZone*>& /*zones*/,
                                Zek::TArray<PatchNode*>& /*patches*/)
    {
    }
    // Detail layers and sort keys of the patches for a pass kind (0 main, 1 depth, 2 reflection, 3 shadow),
    // then the list sorted by key.
    virtual void BuildSortKeys(const Zek::Vector3& /*cameraPosition*/, int /*passKind*/,
                               Zek::TArray<PatchNode*>& /*patches*/)
    {
    }
    // The nearest hit of the ray start + (end - start) t, t > 0, over the zones' current leaf patches; -1
    // for none.
    virtual float Intersect(TerrainZone* const* /*zones*/, int /*count*/, const Zek::Vector3& /*start*/,
                            const Zek::Vector3& /*end*/, Zek::Vector3* /*hit*/, Zek::Vector3* /*normal*/)
    {
        return -1.0f;
    }
    // Draw the first count patches of the list in the colour pass, or in the depth (1) and shadow-cast (3)
    // passes.
    virtual void RenderColor(const Zek::TArray<PatchNode*>& /*patches*/, int /*count*/) {}
    virtual void RenderDepth(const Zek::TArray<PatchNode*>& /*patches*/, int /*count*/) {}
    // The debug views of the patches in view (main colour pass only).
    virtual void DrawDebug(const Zek::Vector3& /*cameraPosition*/, const Zek::TArray<PatchNode*>& /*patches*/) {}
    // Statistics lines (t_Info >= 2).
    virtual void PrintStats(int /*unused*/) {}
};

// Makes the patch system of a course; null puts back the maker of PatchSys_SmartGrid.
typedef PatchSys* (*PatchSysFactory)();
void PatchSys_SetFactory(PatchSysFactory factory);
PatchSys* PatchSys_Create();
