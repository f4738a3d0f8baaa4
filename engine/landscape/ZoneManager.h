#pragma once
// The terrain zone manager keeps the loaded course's terrain resident around the camera. The terrain is
// cut into 512 m zones addressed by the grid key (floor(x / 512), floor(z / 512)); an 11 x 11 window of
// zones is kept at level 0, the 3 x 3 nearest also at level 1 (full-resolution heights and surfaces),
// the 2 x 2 nearest the camera's nearest zone corner also at level 2 (detail textures). Each frame issues
// at most one zone request through the file streamer, preferring zones ahead of the camera, nearest
// first, and drops the levels of zones that left their windows.
//
// It also answers the ground questions: the surface under a point, the height and normal, the first ground
// hit of a segment, and the ground contacts of a sphere. These read only zones with full-resolution
// heights (at most 9) and give the caller's default, -1 or nothing elsewhere.
//
// Threads: everything on the main thread, except what the streamer's thread does for a zone that is loading:
// finding the folder each file comes from (a "pointer.xml", the fallback's test, a shared folder's files read
// once), and the completions of "hmap.raw", "foliage2.raw", "objects2.raw" and "entities.json" (heights, trees,
// placed-object records and the parsed entity file, each charged to the course's budget); the main thread looks
// at what they wrote only after it collected the request. The zone's entities are then made on the main thread a
// slice a frame (the resource loader's main parts).

#include "engine/core/Array.h"
#include "engine/core/Color.h"
#include "engine/core/Intersect.h"
#include "engine/core/Str.h"
#include "engine/core/Vector.h"
#include "engine/landscape/TerrainRender.h"
#include "engine/landscape/ZoneStorage.h"

class CStreamPacket;
struct PatchNode;
namespace Zek
{
struct Frustum;
}
class PatchSys;
struct LandscapeSurface;

class CZoneManager
{
public:
    CZoneManager();
    ~CZoneManager();
    CZoneManager(const CZoneManager&) = delete;
    CZoneManager& operator=(const CZoneManager&) = delete;

    // Once at start-up with (1024, 512): starts the file streamer and resets the zones.
    void Init(int samplesPerZone, int zoneSize);
    // Per course: makes the course's patch system and names the light texture.
    bool LoadCourse();
    // Waits for the zones being loaded, releases every zone and deletes the patch systems.
    void UnloadCourse();
    // At exit: stops the streamer and destroys the zone textures.
    void Shutdown();

    // Per frame with the camera's position and forward direction; returns the load progress.
    float Update(const Zek::Vector3& cameraPosition, const Zek::Vector3& cameraForward);
    void UpdateStreaming(const Zek::Vector3& position, const Zek::Vector3& forward);
    // The windows around a position: the centre cell (the outer window is centre -5..+5, the middle one
    // centre -1..+1) and the lower corner of the 2 x 2 inner window around the zone corner nearest it.
    struct Windows
    {
        Zek::Vector2i centre;
        Zek::Vector2i inner;
    };
    Windows GetWindows(const Zek::Vector3& position) const;
    // Ready zones (as the last update counted them) over 121.
    float GetLoadProgress(int* readyCount = nullptr) const;

    // Surfaces: the 4-bit surface index under x and z (-1 where the surface mask is not loaded), and the
    // surface record for it (null there).
    int GetSurfaceIndex(const Zek::Vector2& xz) const;
    LandscapeSurface* GetSurface(const Zek::Vector3& position) const;

    // Zones.
    TerrainZone* GetZone(int index) { return &mStorage.zones[index]; }
    ZoneData& GetZoneData(int index) { return mStorage.data[index]; }
    // The zone containing x and z whose level bits hold every bit of the mask, or null.
    TerrainZone* FindZone(float x, float z, uint32_t mask) const;
    TerrainZone* FindZoneAt(const Zek::Vector2& xz, uint32_t mask) const { return FindZone(xz.x, xz.y, mask); }
    TerrainZone* FindZoneAt(const Zek::Vector3& p, uint32_t mask) const { return FindZone(p.x, p.z, mask); }
    TerrainZone* FindZoneByKey(const Zek::Vector2i& key, uint32_t mask) const;
    // The zones whose cells the rectangle covers, row by row; missing ones as null when asked.
    int GetZonesInRect(float minX, float minZ, float maxX, float maxZ, TerrainZone** out, int capacity,
                       bool includeMissing) const;
    // Zones with usable full-resolution heights, in the order of the pool's records in use.
    int GetHiresZones(TerrainZone** out) const;
    Zek::Vector2i GetZoneCorner(const Zek::Vector2i& key) const;
    bool GetZoneBounds(Zek::AABB& box, int zoneIndex);
    int GetReadyCount() const { return mStorage.readyCount; }
    // Times of the last 64 updates: stage 0 the streaming, stage 1 the patch system's update.
    const CStageTimer<2>& GetUpdateTimer() const { return mUpdateTimer; }

    // Ground queries on full-resolution heights.
    float GetHeight(const Zek::Vector3& position, Zek::Vector3* normal, float defaultHeight) const;
    float GetHeightRaw(const Zek::Vector2& xz) const;
    // GetHeightRaw under the point's x and z: -1 where the terrain is not loaded.
    float GetHeightAt(const Zek::Vector3& point) const { return GetHeightRaw(Zek::Vector2(point.x, point.z)); }
    float IntersectSegment(const Zek::Vector3& start, const Zek::Vector3& direction, float length,
                           Zek::Vector3* triangle) const;
    // The nearest hit of the ray start + (end - start) t, t > 0, on the drawn terrain of zone set 1 (the
    // full-resolution zones) or, for any other set, of every zone with its heights; hits beyond end count.
    // -1 for none.
    float IntersectRay(const Zek::Vector3& start, const Zek::Vector3& end, int zoneSet, Zek::Vector3* hit,
                       Zek::Vector3* normal) const;
    void CollectTriangles(const Zek::Vector3& centre, float radius, Zek::TArray<CollisionContact>& contacts,
                          int contactMode, float edgeTolerance) const;

    // Drawing, once per view: the zones and leaf patches the frustum sees; their order for the render pass
    // in progress; their drawing in it (with the zone debug views in the main colour pass).
    void CullPatches(const Zek::Frustum& frustum, Zek::TArray<TerrainZone*>& zones, Zek::TArray<PatchNode*>& patches);
    void BuildPatchSortKeys(const Zek::Vector3& cameraPosition, Zek::TArray<PatchNode*>& patches);
    void RenderTerrain(const Zek::TArray<TerrainZone*>& zones, const Zek::TArray<PatchNode*>& patches);
    // The colour of the debug palette for a (t_ColorByZones on: the zone index instead).
    static Zek::Color GetDebugColour(int a, int zoneIndex);
    // The information lines about the camera's ground (t_Info above 0).
    void ShowTerrainInfo(const Zek::Vector3& cameraPosition);

    // Listeners and patch systems.
    void AddZoneListener(ZoneListener* listener);
    void RemoveZoneListener(ZoneListener* listener);
    void NotifyZoneListeners(TerrainZone* zone, int event);
    const Zek::TArray<PatchSys*>& GetPatchSystems() const { return mPatchSystems; }
    PatchSys* GetCurrentPatchSys() const { return mCurrentPatchSys; }
    void SetZoneSize(int zoneSize);
    void ReleaseQueryCaches(bool force);

    // Zone files (the folder of a zone, the requests of a level, the handling of a completed read). The folder
    // is worked out on the streamer's thread as the zone's first file is read (its "pointer.xml", the fallback's
    // test), once a zone and course; GetZoneFolder reads the disc, any thread.
    Zek::CStrL GetZoneFolder(const Zek::Vector2i& key) const;
    // Forgets the zones' folders and the shared folders' files kept for the course (no read may be in flight).
    void ForgetCourseFiles();
    // The streamer-thread steps of "objects2.raw" and "entities.json" (tests hand them their packets).
    static void OnObjectsLoaded(CStreamPacket* packet);
    static void OnEntitiesLoaded(CStreamPacket* packet);
    void RequestZone(TerrainZone* zone, int x, int z, uint32_t wanted);
    void PollCompletions();
    void OnFileLoaded(TerrainZone* zone, CStreamPacket* packet);
    // Makes or refills a zone texture slot from a completed image read.
    void MakeZoneTexture(ZoneTexture& slot, TerrainZone* zone, CStreamPacket* packet, int limit, int filter);
    void InstantiateZoneObjects(TerrainZone* zone);
    const Zek::CStrL& GetWorldTextureName() const { return mWorldName; }
    const Zek::CStrL& GetLightTextureName() const { return mLightName; }

    ZoneStorage& Storage() { return mStorage; }
    const ZoneStorage& Storage() const { return mStorage; }

private:
    struct FileRequest;
    int CollectRequests(const TerrainZone* zone, uint32_t wanted, FileRequest* out) const;
    void IssueRequests(TerrainZone* zone, const FileRequest* requests, int count, uint32_t wanted);
    bool AnyZoneLoading() const;

    ZoneStorage& mStorage;
    TerrainZoneListener mTerrainListener;
    Zek::TArray<PatchSys*> mPatchSystems;
    PatchSys* mCurrentPatchSys = nullptr;
    Zek::CStrL mWorldName;
    Zek::CStrL mLightName;
    uint32_t mNeeds = 0;
    int mSamplesPerZone = kZoneSamples;
    float mSampleSpacing = 0.5f;
    float mSamplesPerMetre = 2.0f;
    bool mStreamerStarted = false;
    CStageTimer<2> mUpdateTimer;
};

extern CZoneManager gZoneManager;

// The 65 x 65 low-resolution map from full-resolution samples (every 16th of the interior); with no
// samples, or fewer bytes than a full map, the map is zeroed and the answer is false.
bool SampleLowResHeightmap(uint16_t* destination, const uint16_t* samples, int byteCount);
// The normal at one full-resolution sample from its four neighbours in the 1027-wide grid.
Zek::Vector3 ZoneHeightmapNormal(const uint16_t* sample, float heightUnit);
