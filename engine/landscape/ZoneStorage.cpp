/*
 * Keeps the life cycle of the terrain zone records: resetting them, linking them to pooled
 * full-resolution and detail records, and giving everything back on release. A zone finds its
 * shared storage through gZoneManager and its own data slot by its index. Releases announce the
 * loss to the listeners first, then clear level bits and return records, so a listener can still
 * look at what is about to go. Scene objects, entities and trees are reached only through
 * gZoneContentHost, which falls back to a host that does nothing. Two helpers guard the conversion
 * from world coordinates to grid cells.
 */
#include "engine/landscape/ZoneStorage.h"

#include "engine/landscape/PatchSys.h"
#include "engine/landscape/ZoneManager.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstring>

namespace
{
// Lets zones load and release without a scene: creation and parsing give null, which Release and
// the shared pointer in ZoneData both accept.
class SilentZoneContentHost : public IZoneContentHost
{
public:
    void* CreateZoneEntity(TerrainZone*, const char*) override { return nullptr; }
    void DeleteZoneEntity(TerrainZone*, void*) override {}
    void ReadZoneObjects(TerrainZone*, const uint8_t*, int, const char*, const Zek::CoursePiece&, int, int) override
    {
    }
    void InstantiateZoneObjects(TerrainZone*) override {}
    void ClearZoneObjects(TerrainZone*) override {}
    std::shared_ptr<ZoneEntityFile> ParseZoneEntities(const uint8_t*, int, const char*,
                                                      const Zek::CoursePiece&) override
    {
        return nullptr;
    }
    void LoadZoneEntities(TerrainZone*) override {}
    void SetFoliageOrigin(TerrainZone*, const Zek::Vector2&) override {}
    void SetupFoliage(TerrainZone*, const uint8_t*, int, const Zek::CoursePiece&) override {}
    void RegisterFoliage(TerrainZone*) override {}
    void ReleaseFoliage(TerrainZone*) override {}
};

SilentZoneContentHost gSilentZoneContentHost;
}  // namespace

IZoneContentHost* gZoneContentHost = &gSilentZoneContentHost;

void ZoneContentHost_Set(IZoneContentHost* host)
{
    gZoneContentHost = host ? host : &gSilentZoneContentHost;
}

bool Landscape_IsCoursePosition(const Zek::Vector3& position)
{
    // Written so that a NaN fails every test.
    return std::fabs(position.x) <= kCourseMaxCoordinate && std::fabs(position.y) <= kCourseMaxCoordinate &&
           std::fabs(position.z) <= kCourseMaxCoordinate;
}

int Landscape_GridCell(float coordinate, float cellsPerMetre)
{
    // floor rather than a plain cast, which would round towards zero: with 1/512 cells per metre,
    // coordinate -1 gives -0.002 and so cell -1, not 0.
    const float cell = std::floor(coordinate * cellsPerMetre);
    // The negated test also catches NaN. Both clamps must come before the cast, because converting
    // a float outside the range of int is undefined.
    if (!(cell >= -static_cast<float>(kGridCellLimit)))
        return -kGridCellLimit;
    if (cell > static_cast<float>(kGridCellLimit))
        return kGridCellLimit;
    return static_cast<int>(cell);
}

ZoneData::ZoneData()
{
    std::memset(lowRes, 0, sizeof(lowRes));
}

ZoneData::~ZoneData() = default;

ZoneEntityFile::~ZoneEntityFile()
{
    cJSON_Delete(json);
}

void ZoneStorage::Reset()
{
    for (int i = 0; i < kZoneCount; ++i)
    {
        TerrainZone& z = zones[i];
        // The serial survives the reset and moves on by one, so work queued under the old number
        // no longer matches. The assignment below drops the hires and detail pointers without
        // touching the pools, so those records must have been given back beforehand.
        const uint32_t serial = z.serial;
        z = TerrainZone();
        z.index = static_cast<uint16_t>(i);
        z.serial = serial + 1;
    }
    readyCount = 0;
}

ZoneData& TerrainZone::Data() const
{
    return gZoneManager.GetZoneData(index);
}

bool TerrainZone::AcquireHires()
{
    ZoneHiresData* r = gZoneManager.Storage().hiresPool.Acquire();
    if (!r)
        return false;
    r->zone = this;
    hires = r;
    return true;
}

bool TerrainZone::AcquireDetail()
{
    ZoneDetailData* r = gZoneManager.Storage().detailPool.Acquire();
    if (!r)
        return false;
    r->zone = this;
    detail = r;
    return true;
}

void TerrainZone::ReleaseDetail()
{
    // Listeners run while the bits and the record are still in place; they are also told when no
    // detail record is held.
    gZoneManager.NotifyZoneListeners(this, ZONEEVENT_DETAIL_RELEASED);
    levelBits &= ~static_cast<uint32_t>(ZONE_DETAIL_BITS);
    if (detail)
    {
        detail->zone = nullptr;
        gZoneManager.Storage().detailPool.Release(detail);
        detail = nullptr;
    }
}

void TerrainZone::ReleaseHires()
{
    gZoneManager.NotifyZoneListeners(this, ZONEEVENT_HIRES_RELEASED);
    levelBits &= ~static_cast<uint32_t>(ZONE_HIRES_BITS);
    if (hires)
    {
        hires->zone = nullptr;
        gZoneManager.Storage().hiresPool.Release(hires);
        hires = nullptr;
    }
}

void TerrainZone::Release()
{
    if (state == ZONESTATE_FREE)
        return;
    gZoneManager.NotifyZoneListeners(this, ZONEEVENT_RELEASED);
    // Removal uses gridKey, so the key must still be the one the zone was entered under.
    gZoneManager.Storage().zoneMap.Remove(gridKey, true);
    gZoneContentHost->ReleaseFoliage(this);
    if (entity)
    {
        gZoneContentHost->DeleteZoneEntity(this, entity);
        entity = nullptr;
    }
    gZoneContentHost->ClearZoneObjects(this);
    ZoneData& data = Data();
    // Drops only this zone's share of the parsed file; zones using the same folder keep theirs.
    data.entities.reset();
    data.content.Release();
    // Whatever was queued for the zone as it was finds it gone.
    ++serial;
    problemBits = 0;
    levelBits = 0;
    state = ZONESTATE_FREE;
}

Zek::Vector2 TerrainZone::GetFarCorner() const
{
    const float size = gZoneManager.Storage().zoneSize;
    return Zek::Vector2(origin.x + size, origin.y + size);
}

void TerrainZone::GetUvTransform(float out[4]) const
{
    // World x and z of the zone map onto [1/1024, 1 - 1/1024] of its textures.
    const float lo = 0.0009765625f;
    const float hi = 0.99902344f;
    const float size = gZoneManager.Storage().zoneSize;
    // With a zone size of 512 the scale is about 0.001949; for origin.x = 512 the offset is about
    // -0.99707, so world x 512 maps to 1/1024 and 1024 to 1 - 1/1024. origin.y holds world z.
    const float scale = (hi - lo) / size;
    out[0] = scale;
    out[1] = scale;
    out[2] = lo - origin.x * scale;
    out[3] = lo - origin.y * scale;
}

void TerrainZoneListener::OnLevelReleased(TerrainZone* zone, int event)
{
    for (PatchSys* p : gZoneManager.GetPatchSystems())
    {
        if (event == ZONEEVENT_RELEASED)
            p->OnZoneReleased(zone);
        else if (event == ZONEEVENT_HIRES_RELEASED)
            p->OnHiresReleased(zone);
    }
}
