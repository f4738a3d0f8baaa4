#pragma once
// The terrain patch level-of-detail system as the zone manager drives it. The operations are in the
// order the zone manager's callers rely on; every one does nothing here, so that a course streams and
// answers its queries before the patch system proper exists. The real system derives from this class and
// is made by the factory that PatchSys_SetFactory installs.
//
// Threads: BuildErrorTable runs on the file streamer's thread; everything else on the main thread.

#include "engine/core/AABB.h"
#include "engine/core/Vector.h"

#include <cstdint>

struct TerrainZone;
class CZoneManager;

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
};

// Makes the patch system of a course; null puts back the maker of the do-nothing system.
typedef PatchSys* (*PatchSysFactory)();
void PatchSys_SetFactory(PatchSysFactory factory);
PatchSys* PatchSys_Create();
