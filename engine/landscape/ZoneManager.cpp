/*
 * Streams terrain zones in and out around the camera and answers position queries against the ones
 * that are resident. Each frame Update runs UpdateStreaming, which first releases levels that fell
 * outside their nested windows, then picks one cell to request, then hands finished reads to
 * OnFileLoaded through PollCompletions. All of it works on the shared ZoneStorage: a fixed array
 * of zone slots, a map from grid key to zone, and pools for the two finer levels. Init must come
 * before LoadCourse, and UnloadCourse drains pending reads before it frees anything they could
 * write to.
 */
#include "engine/landscape/ZoneManager.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/CourseNames.h"
#include "engine/core/FileStreamer.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/PatchSys.h"
#include "engine/landscape/TerrainRender.h"
#include "engine/render/Image.h"
#include "engine/render/PixelFormat.h"
#include "engine/render/ResourceLoader.h"
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Console variables of the terrain (registered without a clamping range).
CConsoleVar t_UpdateZones("t_UpdateZones", true);
// With this off, UpdateStreaming returns before it polls, so zones already loading stay in that
// state until it is switched on again.
CConsoleVar t_Update("t_Update", true);
CConsoleVar t_Info("t_Info", 0, 1, -1);
// Index into the list of patch systems. LoadCourse falls back to 0 for a value out of range, while
// Update clamps a changed value to the nearest valid index and writes it back.
CConsoleVar t_PatchSys("t_PatchSys", 0, 1, -1);
CConsoleVar t_MaxTexW0("t_MaxTexW0", 256, 1, -1);
CConsoleVar t_MaxTexW1("t_MaxTexW1", 512, 1, -1);
CConsoleVar t_MaxTexW2("t_MaxTexW2", 4096, 1, -1);
CConsoleVar t_MaxTexL0("t_MaxTexL0", 256, 1, -1);
CConsoleVar t_MaxTexL1("t_MaxTexL1", 2048, 1, -1);

CZoneManager gZoneManager;

namespace
{
// Both bounds are inclusive, and the key's y member carries the grid z.
bool InWindow(const Zek::Vector2i& key, int minX, int minZ, int maxX, int maxZ)
{
    return key.x >= minX && key.x <= maxX && key.y >= minZ && key.y <= maxZ;
}

// Every texture slot of the zones and of the high-resolution and detail pools.
template <typename Fn>
void ForEachZoneTexture(ZoneStorage& storage, Fn fn)
{
    for (ZoneData& d : storage.data)
    {
        fn(d.w0);
        fn(d.l0);
    }
    // The pools are walked by record number, so records not in use are visited too and their slots
    // are also released or cleared.
    for (int i = 0; i < kHiresPoolSize; ++i)
    {
        fn(storage.hiresPool.Record(i)->w1);
        fn(storage.hiresPool.Record(i)->l1);
    }
    for (int i = 0; i < kDetailPoolSize; ++i)
    {
        fn(storage.detailPool.Record(i)->w2);
        fn(storage.detailPool.Record(i)->detailMask);
    }
}
}  // namespace

// The storage lives on the heap behind a reference, and the destructor deletes it.
CZoneManager::CZoneManager() : mStorage(*new ZoneStorage())
{
    mStorage.Reset();
}

CZoneManager::~CZoneManager()
{
    for (PatchSys* p : mPatchSystems)
        delete p;
    mPatchSystems.Clear();
    delete &mStorage;
}

void CZoneManager::Init(int samplesPerZone, int zoneSize)
{
    const int mode = GetTextureCompressionMode();
    const int heap = (mode == TCM_DXT || mode == TCM_ETC1) ? 11500000 : 6500000;
    // The flag keeps a repeated Init from starting the streamer twice; Shutdown clears it after
    // stopping the streamer.
    if (!mStreamerStarted)
    {
        Image_InstallStreamSteps();
        gFileStreamer.Start(heap);
        mStreamerStarted = true;
    }
    mWorldName = Image_MapCompressedFileName("world.dds");
    mLightName = Image_MapCompressedFileName("light.dds");
    mSamplesPerZone = samplesPerZone > 0 ? samplesPerZone : kZoneSamples;
    // With 1024 samples over 512 m the spacing is 0.5 m, which gives 2 samples per metre.
    mSampleSpacing = static_cast<float>(zoneSize) / static_cast<float>(mSamplesPerZone);
    mSamplesPerMetre = 1.0f / mSampleSpacing;
    mStorage.Reset();
    SetZoneSize(zoneSize);
    AddZoneListener(&mTerrainListener);
}

bool CZoneManager::LoadCourse()
{
    // Folders and shared files remembered from an earlier course must be gone before the first
    // zone of this one is requested.
    ForgetCourseFiles();
    TerrainRender_LoadMaterials();
    mNeeds = 1;
    mPatchSystems.Add(PatchSys_Create());
    const int wanted = t_PatchSys.GetInt();
    mCurrentPatchSys = mPatchSystems[wanted >= 0 && wanted < mPatchSystems.Count() ? wanted : 0];
    mLightName = Image_MapCompressedFileName("light.dds");
    return true;
}

// UnloadCourse uses this to decide whether it has to wait at all.
bool CZoneManager::AnyZoneLoading() const
{
    for (const TerrainZone& z : mStorage.zones)
        if (z.state == ZONESTATE_LOADING)
            return true;
    return false;
}

void CZoneManager::UnloadCourse()
{
    // The streamer may still write into zone buffers: wait for every pending read to come back. What comes
    // back is not used (the zones go below), so that nothing is made on the way out: the course may be going
    // because the memory ran short. A zone that still says loading once every request record is back can
    // never complete.
    while (AnyZoneLoading() && gFileStreamer.GetFreeCount() < CFileStreamer::kPacketCount)
    {
        // These packets skip OnFileLoaded, so this loop does not move their zones out of the
        // loading state. What ends the wait is the count of free packets reaching kPacketCount.
        CStreamPacketList done;
        if (gFileStreamer.CollectDone(done))
            gFileStreamer.Release(done);
        else
            SleepMs(1);  // give the streamer's thread the core instead of spinning against it
    }
    for (TerrainZone& z : mStorage.zones)
    {
        if (z.state == ZONESTATE_FREE)
            continue;
        // Levels go from finest to coarsest, the same order as in UpdateStreaming, and the zone
        // itself goes last.
        if (z.detail)
            z.ReleaseDetail();
        if (z.hires)
            z.ReleaseHires();
        z.Release();
    }
    // Only UpdateStreaming recounts this, so without the reset GetLoadProgress would report the
    // old course's zones until the next streaming update.
    mStorage.readyCount = 0;
    // Cleared before the deletes, because Update, IntersectRay and GetZoneBounds test this pointer
    // to tell whether a patch system exists.
    mCurrentPatchSys = nullptr;
    for (PatchSys* p : mPatchSystems)
        delete p;
    mPatchSystems.Clear();
    ForgetCourseFiles();
    // The zone textures stay for the next course to refill; what they held of this one's budget goes with it.
    ForEachZoneTexture(mStorage, [](ZoneTexture& slot) { slot.charge.Release(); });
}

void CZoneManager::Shutdown()
{
    RemoveZoneListener(&mTerrainListener);
    ReleaseQueryCaches(true);
    if (mStreamerStarted)
    {
        // The streamer stops before the textures are destroyed, so no read is still being served
        // while they go.
        gFileStreamer.Stop();
        mStreamerStarted = false;
    }
    if (!gRenderer)
        return;
    // The zone textures are the renderer's textures named "!S..."; the slots only borrow them.
    Zek::TArray<Texture*> doomed;
    // The names are gathered first so that the renderer's texture list is not being walked while
    // textures are removed from it.
    for (Texture* t : gRenderer->GetTextures())
        if (t && t->GetName().StartsWith("!S"))
            doomed.Add(t);
    for (Texture* t : doomed)
        gRenderer->DestroyTexture(t);
    // Resets the borrowed pointers, which would otherwise refer to destroyed textures.
    ForEachZoneTexture(mStorage, [](ZoneTexture& slot) { slot = ZoneTexture(); });
}

float CZoneManager::Update(const Zek::Vector3& cameraPosition, const Zek::Vector3& cameraForward)
{
    // What the zones make of their files (objects, entities, trees) names the course's files.
    const Zek::CourseNaming naming(Zek::CourseNamer_OfOpenCourse());
    if (t_PatchSys.CheckChanged())
    {
        int index = t_PatchSys.GetInt();
        // With an empty list this is -1; the two clamps then still give index 0, and the IsEmpty
        // test prevents the array access.
        const int last = mPatchSystems.Count() - 1;
        index = index > last ? last : index;
        index = index < 0 ? 0 : index;
        if (!mPatchSystems.IsEmpty())
            mCurrentPatchSys = mPatchSystems[index];
        t_PatchSys.SetInt(index);
        // Must follow SetInt, so that writing the clamped value back is not taken for another
        // change on the next frame.
        t_PatchSys.ClearChanged();
    }
    mUpdateTimer.Reset();
    if (t_UpdateZones.IsOn())
        UpdateStreaming(cameraPosition, cameraForward);
    // The lap is taken even when streaming is switched off, which keeps the patch system's time in
    // stage 1.
    mUpdateTimer.Lap();
    if (mCurrentPatchSys)
        mCurrentPatchSys->Update(cameraPosition);
    mUpdateTimer.Record();
    if (t_Info.GetInt() > 0)
        ShowTerrainInfo(cameraPosition);
    // The course's pieces come in here too, a slice a frame: the course is loaded when both are in.
    const float pieces = gResourceLoader.Update();
    const float zones = GetLoadProgress(nullptr);
    // The slower of the two decides: pieces at 0.8 and zones at 0.5 report 0.5.
    return pieces < zones ? pieces : zones;
}

float CZoneManager::GetLoadProgress(int* readyCount) const
{
    if (readyCount)
        *readyCount = mStorage.readyCount;
    // Reaches 1 only when all slots hold a ready zone; 60 ready zones out of 121 give about 0.5.
    return static_cast<float>(mStorage.readyCount) / static_cast<float>(kZoneCount);
}

CZoneManager::Windows CZoneManager::GetWindows(const Zek::Vector3& position) const
{
    const float px = position.x * mStorage.invZoneSize;
    const float pz = position.z * mStorage.invZoneSize;
    Windows w;
    w.centre = Zek::Vector2i(Landscape_GridCell(position.x, mStorage.invZoneSize),
                             Landscape_GridCell(position.z, mStorage.invZoneSize));
    // The fraction within the cell selects the nearer corner. With 512 m zones, x = 700 lies at
    // 1.37, so the window starts at 0 and covers columns 0 and 1; x = 900 lies at 1.76 and gives
    // columns 1 and 2. Either way it stays inside centre -1..+1, which the release loop relies on.
    w.inner.x = px - static_cast<float>(w.centre.x) > 0.5f ? w.centre.x : w.centre.x - 1;
    w.inner.y = pz - static_cast<float>(w.centre.y) > 0.5f ? w.centre.y : w.centre.y - 1;
    return w;
}

// Order matters here: releasing comes first so that a slot freed this frame can take the new
// request, and choosing comes before polling.
void CZoneManager::UpdateStreaming(const Zek::Vector3& position, const Zek::Vector3& forward)
{
    if (!t_Update.IsOn())
        return;
    ReleaseQueryCaches(false);
    // A camera that is nowhere, or far beyond any course, keeps the zones it has: streaming around it would
    // drop the whole course for zones no course has.
    if (!(std::fabs(position.x) <= kCourseMaxCoordinate && std::fabs(position.z) <= kCourseMaxCoordinate))
    {
        // The range test is written negated so that a NaN coordinate also ends up here. Reads in
        // flight are still collected, so loading zones can finish.
        PollCompletions();
        return;
    }

    const Windows w = GetWindows(position);
    const int cx = w.centre.x, cz = w.centre.y;
    const int tx = w.inner.x, tz = w.inner.y;
    // The forward direction is a unit vector; anything else counts as looking straight down.
    auto directionStep = [](float f)
    {
        const float s = 10.0f * f;
        // The range check also rejects NaN and keeps the cast in range. A component of 0.7 becomes
        // 7 and one of 0.05 becomes 0; when both are 0, every cell counts as ahead and distance
        // alone decides.
        return s > -11.0f && s < 11.0f ? static_cast<int>(s) : 0;
    };
    const int ix = directionStep(forward.x);
    const int iz = directionStep(forward.z);

    TerrainZone* freeSlot = nullptr;
    int ready = 0;
    for (TerrainZone& z : mStorage.zones)
    {
        if (z.state == ZONESTATE_FREE)
        {
            freeSlot = &z;
            continue;
        }
        // A loading zone is left alone even outside the windows, because the streamer may still be
        // writing into its buffers. It is dealt with in a later frame, once it is ready.
        if (z.state == ZONESTATE_LOADING)
            continue;
        ++ready;
        // The three windows are nested, so a zone inside one is also inside the wider ones and
        // needs no further test. Each test failed drops one more level.
        if (InWindow(z.gridKey, tx, tz, tx + 1, tz + 1))
            continue;
        if (z.detail)
            z.ReleaseDetail();
        if (InWindow(z.gridKey, cx - 1, cz - 1, cx + 1, cz + 1))
            continue;
        if (z.hires)
            z.ReleaseHires();
        if (InWindow(z.gridKey, cx - 5, cz - 5, cx + 5, cz + 5))
            continue;
        z.Release();
        // The slot is free from here on and may be reused for this frame's request.
        freeSlot = &z;
        --ready;
    }
    mStorage.readyCount = ready;

    TerrainZone* best = nullptr;
    bool bestFound = false;
    Zek::Vector2i bestKey(0, 0);
    uint32_t bestWanted = 0;
    // Larger than any distance in the window, whose corners are at 25 + 25 = 50.
    int bestDistance = 999;
    bool aheadSeen = false;
    for (int z = cz - 5; z <= cz + 5; ++z)
    {
        for (int x = cx - 5; x <= cx + 5; ++x)
        {
            const Zek::Vector2i key(x, z);
            uint32_t wanted = ZONE_LEVEL0;
            if (InWindow(key, tx, tz, tx + 1, tz + 1))
                wanted = ZONE_LEVEL2;
            else if (InWindow(key, cx - 1, cz - 1, cx + 1, cz + 1))
                wanted = ZONE_LEVEL1;
            TerrainZone* zone = mStorage.zoneMap.FindValue(key);
            // A cell qualifies when it has no zone, or when its zone is ready with levels other
            // than those wanted. Zones still loading never qualify, so a cell is not requested
            // twice.
            const bool candidate = !zone || (zone->state == ZONESTATE_READY && zone->levelBits != wanted);
            if (!candidate)
                continue;
            const int dx = x - cx;
            const int dz = z - cz;
            // Sign of the dot product with the coarse direction. The camera's own cell gives 0 and
            // therefore counts as ahead.
            const bool ahead = dx * ix + dz * iz >= 0;
            const int d2 = dx * dx + dz * dz;
            // The first cell ahead replaces any cell behind, however near: one ahead at 25 beats
            // one behind at 1. After that only nearer cells ahead can win, and on equal distance
            // the earlier one in row order stays.
            const bool take = ahead ? (!aheadSeen || d2 < bestDistance) : (!aheadSeen && d2 < bestDistance);
            if (!take)
                continue;
            aheadSeen = aheadSeen || ahead;
            bestDistance = d2;
            bestFound = true;
            // Null when the cell has no zone and no slot is free; nothing is requested then, and
            // the search is repeated next frame.
            best = zone ? zone : freeSlot;
            bestKey = key;
            bestWanted = wanted;
        }
    }
    if (bestFound && best)
        RequestZone(best, bestKey.x, bestKey.y, bestWanted);
    PollCompletions();
}

void CZoneManager::PollCompletions()
{
    CStreamPacketList done;
    if (!gFileStreamer.CollectDone(done))
        return;
    // The packets are released as a batch only after the walk, since OnFileLoaded still reads them
    // and the loop follows their links.
    for (CStreamPacket* p = done.First(); p; p = p->mNext)
        OnFileLoaded(static_cast<TerrainZone*>(p->mTarget), p);
    gFileStreamer.Release(done);
}

int CZoneManager::GetSurfaceIndex(const Zek::Vector2& xz) const
{
    const TerrainZone* zone = FindZone(xz.x, xz.y, ZONE_HIRES_HEIGHTS | ZONE_SURFACE_MASK);
    if (!zone || !zone->hires)
        return -1;
    const float lx = xz.x - zone->origin.x;
    const float lz = xz.y - zone->origin.y;
    auto cell = [](float local)
    {
        const float s = local * 2.0f;
        // The negated comparison sends NaN and negative offsets to cell 0, and the upper clamp
        // keeps a point on the far edge inside the mask.
        return !(s > 0.0f) ? 0 : s >= 1023.0f ? 1023 : static_cast<int>(s);
    };
    const int sx = cell(lx);
    const int sz = cell(lz);
    // Two half-metre cells share a byte, 512 bytes to a row, with the even cell in the high four
    // bits. Local (10.7, 3.2) is cell (21, 6): byte 6 * 512 + 10 = 3082, and the low four bits
    // because 21 is odd.
    const uint8_t byte = zone->hires->surfaceMask[sz * 512 + sx / 2];
    return (sx & 1) ? (byte & 0x0F) : (byte >> 4);
}

LandscapeSurface* CZoneManager::GetSurface(const Zek::Vector3& position) const
{
    const int index = GetSurfaceIndex(Zek::Vector2(position.x, position.z));
    if (index < 0)
        return nullptr;
    return gLandscapeSettings.GetSurface(index);
}

TerrainZone* CZoneManager::FindZoneByKey(const Zek::Vector2i& key, uint32_t mask) const
{
    TerrainZone* zone = mStorage.zoneMap.FindValue(key);
    // Every bit of the mask must be present; a mask of 0 accepts whatever zone the map holds for
    // the key.
    if (!zone || (zone->levelBits & mask) != mask)
        return nullptr;
    return zone;
}

TerrainZone* CZoneManager::FindZone(float x, float z, uint32_t mask) const
{
    const Zek::Vector2i key(Landscape_GridCell(x, mStorage.invZoneSize), Landscape_GridCell(z, mStorage.invZoneSize));
    return FindZoneByKey(key, mask);
}

// The corners are turned into inclusive cell ranges: with 512 m zones, (100, 100) to (600, 200)
// covers keys (0, 0) and (1, 0). The walk stops once capacity entries are written, dropping the
// later cells without notice.
int CZoneManager::GetZonesInRect(float minX, float minZ, float maxX, float maxZ, TerrainZone** out, int capacity,
                                 bool includeMissing) const
{
    int x0 = Landscape_GridCell(minX, mStorage.invZoneSize);
    int z0 = Landscape_GridCell(minZ, mStorage.invZoneSize);
    int x1 = Landscape_GridCell(maxX, mStorage.invZoneSize);
    int z1 = Landscape_GridCell(maxZ, mStorage.invZoneSize);
    if (!includeMissing)
    {
        // Only cells that hold a zone can answer: a huge rectangle is walked over the zones' own cells.
        Zek::Vector2i low(kGridCellLimit, kGridCellLimit), high(-kGridCellLimit, -kGridCellLimit);
        for (const TerrainZone& zone : mStorage.zones)
        {
            if (zone.state == ZONESTATE_FREE)
                continue;
            low = Zek::Vector2i(std::min(low.x, zone.gridKey.x), std::min(low.y, zone.gridKey.y));
            high = Zek::Vector2i(std::max(high.x, zone.gridKey.x), std::max(high.y, zone.gridKey.y));
        }
        // If no zone is resident, low is still above high, so the ranges come out empty and the
        // result is 0.
        x0 = std::max(x0, low.x);
        z0 = std::max(z0, low.y);
        x1 = std::min(x1, high.x);
        z1 = std::min(z1, high.y);
    }
    int n = 0;
    for (int z = z0; z <= z1 && n < capacity; ++z)
    {
        for (int x = x0; x <= x1 && n < capacity; ++x)
        {
            TerrainZone* zone = mStorage.zoneMap.FindValue(Zek::Vector2i(x, z));
            if (zone || includeMissing)
                out[n++] = zone;
        }
    }
    return n;
}

// Takes no capacity: the caller's array must have room for every record of the pool.
int CZoneManager::GetHiresZones(TerrainZone** out) const
{
    int n = 0;
    for (ZoneHiresData* h : mStorage.hiresPool.InUse())
    {
        TerrainZone* z = h->zone;
        // Zones with problem bit 1 set are left out here and in IntersectRay's own loop.
        if (z && z->HasBits(ZONE_HIRES_HEIGHTS) && !(z->problemBits & 1))
            out[n++] = z;
    }
    return n;
}

float CZoneManager::IntersectRay(const Zek::Vector3& start, const Zek::Vector3& end, int zoneSet, Zek::Vector3* hit,
                                 Zek::Vector3* normal) const
{
    if (!mCurrentPatchSys)
        return -1.0f;
    // One entry per zone slot, so neither way of filling it can overflow.
    TerrainZone* zones[kZoneCount];
    int count = 0;
    if (zoneSet == 1)
    {
        count = GetHiresZones(zones);
    }
    else
    {
        for (TerrainZone& z : mStorage.zones)
        {
            if (z.HasBits(ZONE_LOWRES_HEIGHTS) && !(z.problemBits & 1))
                zones[count++] = &z;
        }
    }
    return mCurrentPatchSys->Intersect(zones, count, start, end, hit, normal);
}

Zek::Vector2i CZoneManager::GetZoneCorner(const Zek::Vector2i& key) const
{
    const int size = static_cast<int>(mStorage.zoneSize);
    // The key (-1, 2) with 512 m zones gives the corner (-512, 1024).
    return Zek::Vector2i(key.x * size, key.y * size);
}

bool CZoneManager::GetZoneBounds(Zek::AABB& box, int zoneIndex)
{
    return mCurrentPatchSys && mCurrentPatchSys->GetZoneBounds(box, zoneIndex);
}

void CZoneManager::AddZoneListener(ZoneListener* listener)
{
    // Null and already registered listeners are ignored, so calling Init again does not make the
    // terrain listener fire twice.
    if (listener && mStorage.listeners.IndexOf(listener) < 0)
        mStorage.listeners.Add(listener);
}

void CZoneManager::RemoveZoneListener(ZoneListener* listener)
{
    const int i = mStorage.listeners.IndexOf(listener);
    // Shifting keeps the remaining listeners in the order they were added, which is the order they
    // are notified in.
    if (i >= 0)
        mStorage.listeners.RemoveAtShift(i);
}

// Dispatch goes by ranges of event values, so the released events and the ready events must each
// stay contiguous in their enumeration. Listeners must not be added or removed from within a
// callback, as the array is being walked.
void CZoneManager::NotifyZoneListeners(TerrainZone* zone, int event)
{
    for (ZoneListener* l : mStorage.listeners)
    {
        if (event >= ZONEEVENT_RELEASED && event <= ZONEEVENT_DETAIL_RELEASED)
            l->OnLevelReleased(zone, event);
        else if (event >= ZONEEVENT_LEVEL0_READY && event <= ZONEEVENT_LEVEL2_READY)
            l->OnLevelReady(zone, event);
        else
            l->OnOtherEvent(zone, event);
    }
}

void CZoneManager::SetZoneSize(int zoneSize)
{
    mStorage.zoneSize = static_cast<float>(zoneSize);
    // Kept so that position lookups multiply instead of divide. A size of 0 or less stores 0
    // rather than dividing by it.
    mStorage.invZoneSize = zoneSize > 0 ? 1.0f / static_cast<float>(zoneSize) : 0.0f;
    for (ZoneData& d : mStorage.data)
    {
        // Only the borrowed pointers are dropped, not the textures, while the entities are freed.
        // Calling this with zones resident would strip them of both.
        d.w0.texture = nullptr;
        d.l0.texture = nullptr;
        d.entities.reset();
    }
}

void CZoneManager::ReleaseQueryCaches(bool /*force*/)
{
    // The queries here keep no cached entries; the patch system's own caches are its business.
}

void CZoneManager::InstantiateZoneObjects(TerrainZone* zone)
{
    // The host must be set before the first zone gets here; the pointer is used without a test.
    gZoneContentHost->InstantiateZoneObjects(zone);
}

bool SampleLowResHeightmap(uint16_t* destination, const uint16_t* samples, int byteCount)
{
    // The size is compared in bytes, not samples. The destination is written in both cases, so
    // callers can read it even after a false result.
    if (!samples || byteCount < kHiresBytes)
    {
        std::memset(destination, 0, kLowResEdge * kLowResEdge * sizeof(uint16_t));
        return false;
    }
    for (int r = 0; r < kLowResEdge; ++r)
        for (int c = 0; c < kLowResEdge; ++c)
            destination[r * kLowResEdge + c] = samples[(1 + 16 * r) * kHiresEdge + 1 + 16 * c];
    return true;
}

// The sample must not lie on the grid's border, since its neighbours one column and one row away
// are read.
Zek::Vector3 ZoneHeightmapNormal(const uint16_t* sample, float heightUnit)
{
    const float a = (static_cast<float>(sample[-1]) - static_cast<float>(sample[1])) * heightUnit;
    const float b = (static_cast<float>(sample[-kHiresEdge]) - static_cast<float>(sample[kHiresEdge])) * heightUnit;
    // The constant 1 is the vertical part: the two neighbours are two samples, or 1 m, apart at
    // the 0.5 m spacing. A rise of 1 m towards +x gives a = -1, b = 0 and the normal (-0.707,
    // 0.707, 0).
    const float inv = 1.0f / std::sqrt(a * a + 1.0f + b * b);
    return Zek::Vector3(a * inv, inv, b * inv);
}
