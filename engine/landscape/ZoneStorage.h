#pragma once
// The fixed storage the zone manager streams terrain into: 121 zone records, the map from grid cells to
// records, the pools of 9 full-resolution and 4 detail records, the 121 per-zone data slots and the
// listeners that learn when a level of a zone arrives or goes.
//
// Level bits of a zone (the files behind them are the zone manager's):
//   level 0: 0x1 low-resolution heights, 0x2 its mesh bit, 0x4 world texture W0, 0x8 light texture L0,
//            0x10 trees, 0x20 placed objects, 0x40 entity file              (complete: 0x7F)
//   level 1: 0x80 full-resolution heights, 0x100 its mesh bit, 0x200 W1, 0x400 L1, 0x800 surface mask
//                                                                            (complete: 0x0FFF)
//   level 2: 0x1000 W2, 0x2000 detail material map, 0x4000 detail mask      (complete: 0x7FFF)
//
// Main thread, except that file reads fill the buffers of a zone that is loading on the streamer's
// thread before the completion reaches the main thread.

#include "engine/core/Array.h"
#include "engine/core/CourseBudget.h"
#include "engine/core/HashMap.h"
#include "engine/core/Vector.h"

#include <cstdint>
#include <memory>

class Texture;
struct cJSON;
struct TerrainZone;

constexpr int kZoneCount = 121;
constexpr int kZoneSize = 512;
constexpr int kZoneSamples = 1024;
constexpr int kHiresEdge = 1027;
constexpr int kHiresSampleCount = kHiresEdge * kHiresEdge;
constexpr int kHiresBytes = kHiresSampleCount * 2;  // 2,109,458
constexpr int kSurfaceMaskBytes = 0x80000;
constexpr int kMaterialMapBytes = 4096;
constexpr int kLowResEdge = 65;
constexpr int kHiresPoolSize = 9;
constexpr int kDetailPoolSize = 4;

// How far from the world origin a course position may lie on any axis, in metres. Every course lies well
// inside; the limit keeps grid keys, zone folder names and block keys far from the ends of an int.
constexpr float kCourseMaxCoordinate = 1.0e6f;
// Grid cells past this index on either side stand for every position beyond them.
constexpr int kGridCellLimit = 1 << 18;

// True when every coordinate is finite and within kCourseMaxCoordinate.
bool Landscape_IsCoursePosition(const Zek::Vector3& position);
// floor(coordinate * cellsPerMetre) as an int for any float: cells beyond the grid clamp to
// +-kGridCellLimit, and a coordinate that is not a number gives -kGridCellLimit, a cell no course has.
int Landscape_GridCell(float coordinate, float cellsPerMetre);

enum ZoneLevelBits : uint32_t
{
    ZONE_LOWRES_HEIGHTS = 0x1,
    ZONE_LOWRES_MESH = 0x2,
    ZONE_W0 = 0x4,
    ZONE_L0 = 0x8,
    ZONE_FOLIAGE = 0x10,
    ZONE_OBJECTS = 0x20,
    ZONE_ENTITIES = 0x40,
    ZONE_HIRES_HEIGHTS = 0x80,
    ZONE_HIRES_MESH = 0x100,
    ZONE_W1 = 0x200,
    ZONE_L1 = 0x400,
    ZONE_SURFACE_MASK = 0x800,
    ZONE_W2 = 0x1000,
    ZONE_MATERIAL_MAP = 0x2000,
    ZONE_DETAIL_MASK = 0x4000,

    ZONE_LEVEL0 = 0x7F,
    ZONE_LEVEL1 = 0x0FFF,
    ZONE_LEVEL2 = 0x7FFF,
    ZONE_HIRES_BITS = 0x0F80,
    ZONE_DETAIL_BITS = 0x7000,
};

enum ZoneState
{
    ZONESTATE_FREE = 0,
    ZONESTATE_LOADING = 1,
    ZONESTATE_READY = 2,
};

// Listener groups: a level released (0 base, 1 full resolution, 2 detail) or complete (3, 4, 5).
enum ZoneEvent
{
    ZONEEVENT_RELEASED = 0,
    ZONEEVENT_HIRES_RELEASED = 1,
    ZONEEVENT_DETAIL_RELEASED = 2,
    ZONEEVENT_LEVEL0_READY = 3,
    ZONEEVENT_LEVEL1_READY = 4,
    ZONEEVENT_LEVEL2_READY = 5,
};

// One texture slot of a zone. The slot keeps its texture for the life of the program and refills it in
// place when a new image of the same shape arrives. Without a renderer only the shape is kept.
struct ZoneTexture
{
    Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    int mipCount = 0;
    int format = 0;
    // What the texture holds of the course's budget (given back when the course goes; the next course's
    // refill takes its own).
    Zek::CourseCharge charge;
};

struct ZoneHiresData
{
    TerrainZone* zone = nullptr;
    ZoneTexture w1;
    ZoneTexture l1;
    uint16_t heights[kHiresSampleCount];     // 1027 x 1027, rows along z, one sample of border all round
    uint8_t surfaceMask[kSurfaceMaskBytes];  // 1024 rows of 512 bytes, two 4-bit indices per byte
};

struct ZoneDetailData
{
    TerrainZone* zone = nullptr;
    ZoneTexture w2;
    ZoneTexture detailMask;
    uint8_t materialMap[kMaterialMapBytes];
};

// A zone's "entities.json" parsed: the tree, its share of the course's budget, and what the entities it makes
// will hold. Zones whose files come from one folder share one (the folder's file is read and parsed once).
struct ZoneEntityFile
{
    cJSON* json = nullptr;  // owned
    Zek::CourseCharge tree;
    int64_t objectBytes = 0;  // what one zone's entities of it hold
    bool versionTold = false;  // a newer file's warning is shown once, not once a zone (main thread)

    ZoneEntityFile() = default;
    ~ZoneEntityFile();
    ZoneEntityFile(const ZoneEntityFile&) = delete;
    ZoneEntityFile& operator=(const ZoneEntityFile&) = delete;
};

struct ZoneData
{
    uint16_t lowRes[kLowResEdge * kLowResEdge];
    ZoneTexture w0;
    ZoneTexture l0;
    std::shared_ptr<ZoneEntityFile> entities;  // the zone's parsed "entities.json"
    // What the zone's contents hold of the course's budget: its entities, its placed objects and their records.
    // Taken on the streamer's thread while the zone loads, given back when the zone is released.
    Zek::CourseCharge content;

    ZoneData();
    ~ZoneData();
    ZoneData(const ZoneData&) = delete;
    ZoneData& operator=(const ZoneData&) = delete;
};

// A fixed pool: every record is made at construction; acquisition pops the last free one.
template <class T, int N>
class ZonePool
{
public:
    ZonePool()
    {
        mRecords = new T[N];
        for (int i = 0; i < N; ++i)
            mFree.Add(&mRecords[i]);
    }
    ~ZonePool() { delete[] mRecords; }
    ZonePool(const ZonePool&) = delete;
    ZonePool& operator=(const ZonePool&) = delete;

    T* Acquire()
    {
        if (mFree.IsEmpty())
            return nullptr;
        T* r = mFree.Last();
        mFree.RemoveLast(1);
        mInUse.Add(r);
        return r;
    }
    void Release(T* r)
    {
        const int i = mInUse.IndexOf(r);
        if (i < 0)
            return;
        mInUse.RemoveAtSwap(i);
        mFree.Add(r);
    }
    const Zek::TArray<T*>& InUse() const { return mInUse; }
    int FreeCount() const { return mFree.Count(); }
    T* Record(int i) { return &mRecords[i]; }

private:
    T* mRecords = nullptr;
    Zek::TArray<T*> mFree;
    Zek::TArray<T*> mInUse;
};

struct TerrainZone
{
    uint16_t index = 0;
    uint32_t problemBits = 0;  // bit 0: the height map failed to read
    uint32_t levelBits = 0;
    uint32_t wantedBits = 0;
    int state = ZONESTATE_FREE;
    Zek::Vector2i gridKey{0, 0};
    ZoneHiresData* hires = nullptr;
    ZoneDetailData* detail = nullptr;
    void* entity = nullptr;  // the scene's "Zone <% d, % d>" entity, through the zone content host
    Zek::Vector2 origin{0.0f, 0.0f};
    // Counts the zone's releases: work queued for the zone (its entities made a slice a frame) that finds
    // another serial belongs to a zone that is gone.
    uint32_t serial = 0;

    bool HasBits(uint32_t mask) const { return (levelBits & mask) == mask; }
    // Adds the bits; true when every one of them was already set.
    bool SetBits(uint32_t mask)
    {
        const bool had = HasBits(mask);
        levelBits |= mask;
        return had;
    }
    // Take a record from its pool and link it both ways; false when the pool is empty.
    bool AcquireHires();
    bool AcquireDetail();
    // Drop a level: listeners first, then the bits, then the record goes back to its pool.
    void ReleaseDetail();
    void ReleaseHires();
    // Drops the base level: listeners, map, objects, entity, trees; the state becomes free. Callers
    // release the other levels first. Nothing happens to a free zone.
    void Release();

    Zek::Vector2 GetFarCorner() const;
    // The texture to draw the zone with: the finest world (W2, W1, W0) or light (L1, L0) texture resident,
    // else "$white".
    Texture* GetWorldTexture() const;
    Texture* GetLightTexture() const;
    // The detail layers of the patch whose four bytes start at offset in the material map: the bytes copied
    // out and the number without their top bit; 0 when detail texturing is off or the mask is not resident.
    int GetPatchDetailMaterials(int offset, uint8_t out[4]) const;
    // Scale and offset of world x and z onto the zone's textures, inset by 1/1024 at both ends.
    void GetUvTransform(float out[4]) const;
    ZoneData& Data() const;
};

// Grid cells as hash-map keys, hashed as the course files' tools do.
namespace Zek
{
template <>
struct THashKeyTraits<Vector2i>
{
    using Arg = Vector2i;
    static int32_t Hash(const Vector2i& k)
    {
        const uint32_t x = static_cast<uint32_t>(k.x) * static_cast<uint32_t>(k.x < 0 ? -3049 : 1879);
        const uint32_t z = static_cast<uint32_t>(k.y) * static_cast<uint32_t>(k.y < 0 ? -1171 : 2371);
        return static_cast<int32_t>(x + z);
    }
    static bool Equal(const Vector2i& a, const Vector2i& b) { return a.x == b.x && a.y == b.y; }
    static void Store(Vector2i& stored, const Vector2i& key) { stored = key; }
    static Vector2i ArgOf(const Vector2i& stored) { return stored; }
};
}  // namespace Zek

// The three operations of a zone listener; all do nothing here.
class ZoneListener
{
public:
    virtual ~ZoneListener() = default;
    virtual void OnLevelReady(TerrainZone* /*zone*/, int /*event*/) {}
    virtual void OnLevelReleased(TerrainZone* /*zone*/, int /*event*/) {}
    virtual void OnOtherEvent(TerrainZone* /*zone*/, int /*event*/) {}
};

// Hands released levels on to every patch system of the zone manager.
class TerrainZoneListener : public ZoneListener
{
public:
    void OnLevelReleased(TerrainZone* zone, int event) override;
};

// What the zones need of the scene, the placed objects and the trees, which live above this library.
// The scene installs its implementation; until then a silent stand-in keeps no entities, objects or
// trees.
//
// The files' contents are read on the file streamer's thread while their zone loads (nothing on the main
// thread looks at a loading zone's records, trees or parsed file until its read is collected), each charged to
// the course's budget with the file's piece before anything is made: past what is left the file is refused with
// the budget's line and the zone has none of it. What the scene must make (the entities) is made on the main
// thread a slice a frame, through the resource loader.
class IZoneContentHost
{
public:
    virtual ~IZoneContentHost() = default;
    // Makes the zone's entity (named "Zone <% d, % d>") at the back of the scene; null when none.
    virtual void* CreateZoneEntity(TerrainZone* zone, const char* name) = 0;
    // Deletes the zone's entity with everything under it.
    virtual void DeleteZoneEntity(TerrainZone* zone, void* entity) = 0;
    // Streamer's thread: reads the records of "objects2.raw" (origin: the zone's centre in whole metres) for
    // the zone, their share (and their entities') taken on the zone's content charge.
    virtual void ReadZoneObjects(TerrainZone* zone, const uint8_t* data, int size, const char* path,
                                 const Zek::CoursePiece& piece, int originX, int originZ) = 0;
    // Main thread: instantiates the zone's records not yet instantiated, a slice a frame; lowDetail while the
    // zone has no full resolution when the slice runs.
    virtual void InstantiateZoneObjects(TerrainZone* zone) = 0;
    // Forgets the zone's placed-object records.
    virtual void ClearZoneObjects(TerrainZone* zone) = 0;
    // Streamer's thread: the parsed "entities.json" (null when it does not parse or is refused), its tree
    // charged on its own.
    virtual std::shared_ptr<ZoneEntityFile> ParseZoneEntities(const uint8_t* data, int size, const char* path,
                                                              const Zek::CoursePiece& piece) = 0;
    // Main thread: makes the entities of the zone's parsed file under its entity, a slice a frame.
    virtual void LoadZoneEntities(TerrainZone* zone) = 0;
    // Trees: the zone's origin, its file parsed (streamer thread; null data for a failed read) and charged
    // with the file's piece, the zone registered once its read is collected, and released.
    virtual void SetFoliageOrigin(TerrainZone* zone, const Zek::Vector2& origin) = 0;
    virtual void SetupFoliage(TerrainZone* zone, const uint8_t* data, int size, const Zek::CoursePiece& piece) = 0;
    virtual void RegisterFoliage(TerrainZone* zone) = 0;
    virtual void ReleaseFoliage(TerrainZone* zone) = 0;
};

// Never null.
extern IZoneContentHost* gZoneContentHost;
// Installs the host; null reinstalls the silent stand-in.
void ZoneContentHost_Set(IZoneContentHost* host);

// The storage shared by the zone manager and the queries.
struct ZoneStorage
{
    TerrainZone zones[kZoneCount];
    int readyCount = 0;
    Zek::THashMap<Zek::Vector2i, TerrainZone*> zoneMap{kZoneCount};
    ZonePool<ZoneHiresData, kHiresPoolSize> hiresPool;
    ZonePool<ZoneDetailData, kDetailPoolSize> detailPool;
    ZoneData data[kZoneCount];
    Zek::TArray<ZoneListener*> listeners;
    float zoneSize = kZoneSize;
    float invZoneSize = 1.0f / kZoneSize;

    void Reset();
};
