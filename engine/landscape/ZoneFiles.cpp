// The files of a terrain zone: where they are, which are requested for a level, and what happens to each
// when its read completes.

#include "engine/core/ConsoleVar.h"
#include "engine/core/File.h"
#include "engine/core/FileStreamer.h"
#include "engine/core/Log.h"
#include "engine/core/Xml.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/PatchSys.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Image.h"
#include "engine/render/PixelFormat.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"

#include <cjson/cJSON.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

extern CConsoleVar t_MaxTexW0;
extern CConsoleVar t_MaxTexW1;
extern CConsoleVar t_MaxTexW2;
extern CConsoleVar t_MaxTexL0;
extern CConsoleVar t_MaxTexL1;

namespace
{
constexpr int kDiscUnitsPerZone = 4096;

enum ZoneFile
{
    FILE_HMAP,
    FILE_WORLD,
    FILE_LIGHT,
    FILE_FOLIAGE,
    FILE_OBJECTS,
    FILE_MATERIALMAP,
    FILE_MASK,
    FILE_SURFMASK,
    FILE_ENTITIES,
    FILE_COUNT,
};

// The level bits each file completes, in the order the requests are issued. The two mesh bits have no
// file of their own: they come with the height map.
const uint32_t kFileBits[FILE_COUNT] = {
    ZONE_LOWRES_HEIGHTS | ZONE_LOWRES_MESH | ZONE_HIRES_HEIGHTS | ZONE_HIRES_MESH,
    ZONE_W0 | ZONE_W1 | ZONE_W2,
    ZONE_L0 | ZONE_L1,
    ZONE_FOLIAGE,
    ZONE_OBJECTS,
    ZONE_MATERIAL_MAP,
    ZONE_DETAIL_MASK,
    ZONE_SURFACE_MASK,
    ZONE_ENTITIES,
};

Zek::CStrL FolderOfKey(const Zek::Vector2i& key)
{
    Zek::CStrL name;
    name.Format("p%d_%d/", key.x * kDiscUnitsPerZone, key.y * kDiscUnitsPerZone);
    return MakeCoursePath(name.GetBuffer(), nullptr);
}

const uint8_t* PacketData(const CStreamPacket* p)
{
    return p->mDestination ? p->mDestination : p->mHeapBlock;
}

// Streamer thread: the low-resolution copy and the patch systems' error tables come from the heights as
// read. A file of another length counts as a failed read.
void OnHeightmapRead(CStreamPacket* p)
{
    if (p->mUserValue <= 0)
        return;
    const TerrainZone* zone = static_cast<const TerrainZone*>(p->mTarget);
    const uint8_t* data = PacketData(p);
    const bool ok = p->mStatus == STREAM_DONE && p->mFileSize == kHiresBytes && data;
    const uint16_t* samples = ok ? reinterpret_cast<const uint16_t*>(data) : nullptr;
    SampleLowResHeightmap(gZoneManager.GetZoneData(zone->index).lowRes, samples, ok ? kHiresBytes : 0);
    for (PatchSys* ps : gZoneManager.GetPatchSystems())
        ps->BuildErrorTable(zone->index, samples);
}

void OnFoliageRead(CStreamPacket* p)
{
    TerrainZone* zone = static_cast<TerrainZone*>(p->mTarget);
    const bool ok = p->mStatus == STREAM_DONE;
    gZoneContentHost->SetupFoliage(zone, ok ? PacketData(p) : nullptr, ok ? p->mFileSize : 0, p->mPiece);
}

const char* FileNameOf(const char* path)
{
    const char* name = path;
    for (const char* c = path; *c; ++c)
        if (*c == '/' || *c == '\\' || *c == ':')
            name = c + 1;
    return name;
}

// A file of a folder that several zones read (the course's fallback folder, the one a "pointer.xml" names): read
// once, its bytes kept for every zone that reads it, and an entity file parsed once.
struct SharedZoneFile
{
    std::shared_ptr<const std::vector<uint8_t>> bytes;  // null: not kept (missing, or refused by the budget)
    Zek::CoursePiece piece;
    Zek::CourseCharge charge;
    bool entitiesParsed = false;
    std::shared_ptr<ZoneEntityFile> entities;
};

// The zones' folders and the shared files of the loaded course. Filled on the streamer's thread as the reads
// come to it; emptied on the main thread when a course loads or goes, while no read is in flight. The lock
// keeps the two apart.
struct ZoneFolders
{
    std::mutex lock;
    std::unordered_map<int64_t, Zek::CStrL> folderOfKey;
    std::unordered_map<std::string, std::shared_ptr<SharedZoneFile>> shared;
};
ZoneFolders gZoneFolders;

int64_t KeyOf(const Zek::Vector2i& key)
{
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(key.x)) << 32 |
                                static_cast<uint32_t>(key.y));
}

std::shared_ptr<SharedZoneFile> FindShared(const char* path)
{
    std::lock_guard<std::mutex> hold(gZoneFolders.lock);
    const auto found = gZoneFolders.shared.find(path);
    return found == gZoneFolders.shared.end() ? nullptr : found->second;
}

// Streamer's thread: the file's bytes, read the first time a zone asks for them and charged to the course's
// budget as the course's piece they are. A file the budget has no room for is not kept: each zone then reads it
// for itself, as from a folder of its own.
std::shared_ptr<SharedZoneFile> ReadShared(const char* path)
{
    if (std::shared_ptr<SharedZoneFile> known = FindShared(path))
        return known;
    auto file = std::make_shared<SharedZoneFile>();
    Zek::CFile reader;
    if (reader.OpenForRead(path, Zek::FILE_KIND_TERRAIN, Zek::QPK_UNPACK_LATER))
    {
        file->piece = Zek::CoursePiece_Of(reader);
        const int size = reader.GetSize();
        file->piece.size = size;
        // A file no read could take (past the staging heap) is left to be refused by each read, as before.
        if (size >= 0 && size <= gFileStreamer.GetHeapLength() &&
            file->charge.Take(file->piece, size, "a zone file kept for the zones that share its folder"))
        {
            auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(size));
            if (reader.Read(bytes->data(), size) == size)
                file->bytes = std::move(bytes);
            else
                file->charge.Release();
        }
    }
    std::lock_guard<std::mutex> hold(gZoneFolders.lock);
    return gZoneFolders.shared.emplace(path, std::move(file)).first->second;
}

// Streamer's thread, before each zone file is opened: the file is looked for in the folder the zone's files come
// from (decided here, off the frame, once a zone and course: its "pointer.xml" and the fallback's test read the
// disc), and a shared folder's plain files are read once for all the zones that share it.
void BeforeZoneRead(CStreamPacket* p)
{
    const TerrainZone* zone = static_cast<const TerrainZone*>(p->mTarget);
    const std::string name = FileNameOf(p->mPath.GetBuffer());
    const int64_t key = KeyOf(zone->gridKey);
    Zek::CStrL folder;
    {
        std::lock_guard<std::mutex> hold(gZoneFolders.lock);
        const auto found = gZoneFolders.folderOfKey.find(key);
        if (found != gZoneFolders.folderOfKey.end())
            folder = found->second;
    }
    if (folder.IsEmpty())
    {
        folder = gZoneManager.GetZoneFolder(zone->gridKey);
        std::lock_guard<std::mutex> hold(gZoneFolders.lock);
        gZoneFolders.folderOfKey[key] = folder;
    }
    const bool own = folder == FolderOfKey(zone->gridKey);
    p->mPath = folder;
    p->mPath.Append(name.c_str());
    if (own || p->mImage)
        return;
    const std::shared_ptr<SharedZoneFile> shared = ReadShared(p->mPath.GetBuffer());
    if (shared->bytes)
    {
        p->mSource = shared->bytes;
        p->mPiece = shared->piece;
    }
}

// Streamer's thread: the records of "objects2.raw", read into the zone's own (each zone places them about its
// own centre), and their share of the budget.
void OnObjectsRead(CStreamPacket* p)
{
    TerrainZone* zone = static_cast<TerrainZone*>(p->mTarget);
    const uint8_t* data = PacketData(p);
    if (p->mStatus != STREAM_DONE || !data)
        return;
    const int size = static_cast<int>(gZoneManager.Storage().zoneSize);
    gZoneContentHost->ReadZoneObjects(zone, data, p->mFileSize, p->mPath.GetBuffer(), p->mPiece,
                                      zone->gridKey.x * size + size / 2, zone->gridKey.y * size + size / 2);
}

// Streamer's thread: the zone's "entities.json" parsed (once for a shared folder), and the share of what its
// entities will hold taken for the zone before the main thread makes any.
void OnEntitiesRead(CStreamPacket* p)
{
    TerrainZone* zone = static_cast<TerrainZone*>(p->mTarget);
    ZoneData& zd = zone->Data();
    zd.entities.reset();
    const uint8_t* data = PacketData(p);
    if (p->mStatus != STREAM_DONE || !data)
        return;
    std::shared_ptr<ZoneEntityFile> file;
    const std::shared_ptr<SharedZoneFile> shared = p->mSource ? FindShared(p->mPath.GetBuffer()) : nullptr;
    if (shared)
    {
        if (!shared->entitiesParsed)
            shared->entities = gZoneContentHost->ParseZoneEntities(data, p->mFileSize, p->mPath.GetBuffer(), p->mPiece);
        shared->entitiesParsed = true;
        file = shared->entities;
    }
    else
    {
        file = gZoneContentHost->ParseZoneEntities(data, p->mFileSize, p->mPath.GetBuffer(), p->mPiece);
    }
    if (file && zd.content.Take(p->mPiece, file->objectBytes, "the entities of a zone"))
        zd.entities = std::move(file);
}
}  // namespace

void CZoneManager::ForgetCourseFiles()
{
    std::lock_guard<std::mutex> hold(gZoneFolders.lock);
    gZoneFolders.folderOfKey.clear();
    gZoneFolders.shared.clear();
}

void CZoneManager::OnObjectsLoaded(CStreamPacket* packet)
{
    OnObjectsRead(packet);
}

void CZoneManager::OnEntitiesLoaded(CStreamPacket* packet)
{
    OnEntitiesRead(packet);
}

struct CZoneManager::FileRequest
{
    int file;
};

Zek::CStrL CZoneManager::GetZoneFolder(const Zek::Vector2i& key) const
{
    const Zek::CStrL own = FolderOfKey(key);
    Zek::CStrL pointer(own);
    pointer.Append("pointer.xml");
    Zek::CXmlDocument doc;
    if (Zek::CXmlNode* root = doc.LoadFile(pointer.GetBuffer(), Zek::FILE_KIND_TERRAIN))
    {
        // Without a "Patch" element the file redirects nowhere: the zone keeps its own folder.
        const Zek::CXmlNode* patch = root->FindElement("Patch");
        if (!patch)
            return own;
        const int x = patch->GetAttributeInt("x", 0);
        const int y = patch->GetAttributeInt("y", 0);
        return FolderOfKey(Zek::Vector2i(x / kDiscUnitsPerZone, y / kDiscUnitsPerZone));
    }
    const Zek::Vector2i& fallback = gLandscapeSettings.defaultPatch;
    if (fallback.x != -1)
    {
        Zek::CStrL hmap(own);
        hmap.Append("hmap.raw");
        if (!Zek::FileExists(hmap.GetBuffer()))
            return FolderOfKey(Zek::Vector2i(fallback.x / kDiscUnitsPerZone, fallback.y / kDiscUnitsPerZone));
    }
    return own;
}

int CZoneManager::CollectRequests(const TerrainZone* zone, uint32_t wanted, FileRequest* out) const
{
    uint32_t missing = 0;
    if (!zone->HasBits(ZONE_LEVEL0))
        missing |= ZONE_LEVEL0 & ~zone->levelBits;
    if (wanted >= ZONE_LEVEL1)
        missing |= ZONE_HIRES_BITS & ~zone->levelBits;
    if (wanted == ZONE_LEVEL2)
        missing |= ZONE_DETAIL_BITS & ~zone->levelBits;
    int count = 0;
    for (int f = 0; f < FILE_COUNT; ++f)
        if (missing & kFileBits[f])
            out[count++].file = f;
    return count;
}

void CZoneManager::RequestZone(TerrainZone* zone, int x, int z, uint32_t wanted)
{
    FileRequest requests[FILE_COUNT];
    const int count = CollectRequests(zone, wanted, requests);
    if (gFileStreamer.GetFreeCount() < count)
        return;

    if (zone->state == ZONESTATE_FREE)
    {
        zone->gridKey = Zek::Vector2i(x, z);
        zone->state = ZONESTATE_READY;
        zone->origin =
            Zek::Vector2(static_cast<float>(x) * mStorage.zoneSize, static_cast<float>(z) * mStorage.zoneSize);
        gZoneContentHost->SetFoliageOrigin(zone, zone->origin);
        mStorage.zoneMap.Insert(zone->gridKey, zone);
        for (PatchSys* ps : mPatchSystems)
            ps->OnZoneActivated(zone);
    }
    if (wanted >= ZONE_LEVEL1 && !zone->hires)
    {
        if (!zone->AcquireHires())
            return;
        // Objects that refused the low detail come now.
        if (zone->HasBits(ZONE_OBJECTS))
            InstantiateZoneObjects(zone);
    }
    if (wanted == ZONE_LEVEL2 && !zone->detail && !zone->AcquireDetail())
        return;

    zone->wantedBits = wanted;
    if (count == 0)
    {
        // Nothing to read: waiting for completions that never come would leave the zone loading for good.
        return;
    }
    IssueRequests(zone, requests, count, wanted);
    zone->state = ZONESTATE_LOADING;
}

void CZoneManager::IssueRequests(TerrainZone* zone, const FileRequest* requests, int count, uint32_t wanted)
{
    // Each file is named in the zone's own folder; the streamer's thread finds the folder it really comes from
    // (BeforeZoneRead), so that nothing is read here on the frame.
    const Zek::CStrL folder = FolderOfKey(zone->gridKey);
    const bool levelZeroComplete = zone->HasBits(ZONE_LEVEL0);
    Zek::CStrL path;
    auto read = [&](StreamCallback done, int user, uint8_t* destination, int destinationSize)
    {
        gFileStreamer.Request(path.GetBuffer(), zone, destination, destinationSize, 0, false, 0, done, user,
                              BeforeZoneRead);
    };
    auto image = [&](int limit)
    { gFileStreamer.Request(path.GetBuffer(), zone, nullptr, 0, 0, true, limit, nullptr, 0, BeforeZoneRead); };
    for (int i = 0; i < count; ++i)
    {
        path = folder;
        switch (requests[i].file)
        {
        case FILE_HMAP:
            path.Append("hmap.raw");
            read(OnHeightmapRead, levelZeroComplete ? 0 : 1,
                 zone->hires ? reinterpret_cast<uint8_t*>(zone->hires->heights) : nullptr,
                 zone->hires ? kHiresBytes : 0);
            break;
        case FILE_WORLD:
        {
            path.Append(mWorldName);
            int limit = t_MaxTexW0.GetInt();
            if (wanted >= ZONE_LEVEL1)
                limit = t_MaxTexW1.GetInt();
            if (wanted == ZONE_LEVEL2)
                limit = t_MaxTexW2.GetInt();
            image(limit);
            break;
        }
        case FILE_LIGHT:
            path.Append(mLightName);
            image(wanted >= ZONE_LEVEL1 ? t_MaxTexL1.GetInt() : t_MaxTexL0.GetInt());
            break;
        case FILE_FOLIAGE:
            path.Append("foliage2.raw");
            read(OnFoliageRead, 0, nullptr, 0);
            break;
        case FILE_OBJECTS:
            path.Append("objects2.raw");
            read(OnObjectsRead, 0, nullptr, 0);
            break;
        case FILE_MATERIALMAP:
            path.Append("materialmap.bin");
            read(nullptr, 0, zone->detail ? zone->detail->materialMap : nullptr, zone->detail ? kMaterialMapBytes : 0);
            break;
        case FILE_MASK:
            path.Append("mask.png");
            image(0);
            break;
        case FILE_SURFMASK:
            path.Append("surfmask.lz4");
            if (zone->hires)
                gFileStreamer.Request(path.GetBuffer(), zone, zone->hires->surfaceMask, kSurfaceMaskBytes,
                                      kSurfaceMaskBytes, false, 0, nullptr, 0, BeforeZoneRead);
            else
                read(nullptr, 0, nullptr, 0);
            break;
        case FILE_ENTITIES:
            path.Append("entities.json");
            read(OnEntitiesRead, 0, nullptr, 0);
            break;
        default:
            break;
        }
    }
}

void CZoneManager::OnFileLoaded(TerrainZone* zone, CStreamPacket* p)
{
    if (!zone)
        return;
    const char* path = p->mPath.GetBuffer();
    const char* name = FileNameOf(path);
    const uint8_t* data = PacketData(p);
    bool ok = p->mStatus == STREAM_DONE;

    // Files that must fill their destination exactly: anything else is a failed read.
    int expected = -1;
    if (std::strcmp(name, "hmap.raw") == 0)
        expected = kHiresBytes;
    else if (std::strcmp(name, "materialmap.bin") == 0)
        expected = kMaterialMapBytes;
    else if (std::strcmp(name, "surfmask.lz4") == 0)
        expected = kSurfaceMaskBytes;
    if (ok && expected >= 0 && p->mFileSize != expected)
    {
        gLog.Warning("Zone file '%s' gave %d bytes instead of %d; using default content", path, p->mFileSize, expected);
        ok = false;
    }

    if (ok && !zone->entity)
    {
        Zek::CStr entityName;
        entityName.Format("Zone <% d, % d>", zone->gridKey.x, zone->gridKey.y);
        zone->entity = gZoneContentHost->CreateZoneEntity(zone, entityName.GetBuffer());
    }

    if (expected == kHiresBytes)
    {
        if (!zone->SetBits(ZONE_LOWRES_HEIGHTS))
        {
            if (!ok)
                zone->problemBits |= 1;
            for (PatchSys* ps : mPatchSystems)
                ps->OnLowResHeightmapLoaded(zone);
            zone->SetBits(ZONE_LOWRES_MESH);
        }
        if (zone->hires && !zone->SetBits(ZONE_HIRES_HEIGHTS))
        {
            uint8_t* heights = reinterpret_cast<uint8_t*>(zone->hires->heights);
            if (!ok)
                std::memset(heights, 0, kHiresBytes);
            else if (data != heights)
                std::memcpy(heights, data, kHiresBytes);
            for (PatchSys* ps : mPatchSystems)
                ps->OnHiresHeightmapLoaded(zone);
            zone->SetBits(ZONE_HIRES_MESH);
        }
    }
    else if (mWorldName == name)
    {
        const int filter = FILTER_DEFAULT;
        if (!zone->SetBits(ZONE_W0))
            MakeZoneTexture(zone->Data().w0, zone, p, t_MaxTexW0.GetInt(), filter);
        if (zone->hires && !zone->SetBits(ZONE_W1))
            MakeZoneTexture(zone->hires->w1, zone, p, t_MaxTexW1.GetInt(), filter);
        if (zone->detail && !zone->SetBits(ZONE_W2))
            MakeZoneTexture(zone->detail->w2, zone, p, t_MaxTexW2.GetInt(), filter);
    }
    else if (mLightName == name)
    {
        if (!zone->SetBits(ZONE_L0))
            MakeZoneTexture(zone->Data().l0, zone, p, t_MaxTexL0.GetInt(), FILTER_BILINEAR);
        if (zone->hires && !zone->SetBits(ZONE_L1))
            MakeZoneTexture(zone->hires->l1, zone, p, t_MaxTexL1.GetInt(), FILTER_BILINEAR);
    }
    else if (std::strcmp(name, "foliage2.raw") == 0)
    {
        gZoneContentHost->RegisterFoliage(zone);
        zone->SetBits(ZONE_FOLIAGE);
    }
    else if (std::strcmp(name, "objects2.raw") == 0)
    {
        // The records were read on the streamer's thread; their entities come a slice a frame.
        zone->SetBits(ZONE_OBJECTS);
        InstantiateZoneObjects(zone);
    }
    else if (std::strcmp(name, "entities.json") == 0)
    {
        // Parsed and charged on the streamer's thread; made a slice a frame.
        zone->SetBits(ZONE_ENTITIES);
        if (zone->Data().entities)
            gZoneContentHost->LoadZoneEntities(zone);
    }
    else if (expected == kMaterialMapBytes)
    {
        zone->SetBits(ZONE_MATERIAL_MAP);
        if (!ok && zone->detail)
            std::memset(zone->detail->materialMap, 0xFF, kMaterialMapBytes);
    }
    else if (std::strcmp(name, "mask.png") == 0)
    {
        zone->SetBits(ZONE_DETAIL_MASK);
        if (zone->detail)
        {
            ZoneTexture& slot = zone->detail->detailMask;
            MakeZoneTexture(slot, zone, p, 0, FILTER_LINEAR);
            if (ok && (slot.width != 576 || slot.height != 576))
                gLog.Warning("Detail mask of size %d. Expected %d", slot.width, 576);
        }
    }
    else if (expected == kSurfaceMaskBytes)
    {
        zone->SetBits(ZONE_SURFACE_MASK);
        if (!ok && zone->hires)
            std::memset(zone->hires->surfaceMask, 0, kSurfaceMaskBytes);
    }

    if (zone->levelBits == zone->wantedBits)
    {
        zone->state = ZONESTATE_READY;
        if (zone->levelBits == ZONE_LEVEL0)
            NotifyZoneListeners(zone, ZONEEVENT_LEVEL0_READY);
        else if (zone->levelBits == ZONE_LEVEL1)
            NotifyZoneListeners(zone, ZONEEVENT_LEVEL1_READY);
        else if (zone->levelBits == ZONE_LEVEL2)
            NotifyZoneListeners(zone, ZONEEVENT_LEVEL2_READY);
    }
}

void CZoneManager::MakeZoneTexture(ZoneTexture& slot, TerrainZone* zone, CStreamPacket* p, int limit, int filter)
{
    static const uint8_t kWhite[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    TextureData image;
    std::memcpy(&image, p->mImageData, sizeof(image));
    const uint8_t* pixels = image.pixels;
    int width = 2, height = 2, mips = 1, format = PF_8888;
    if (!pixels || p->mStatus != STREAM_DONE || image.width <= 0 || image.height <= 0 || image.mipCount <= 0)
    {
        pixels = kWhite;
    }
    else
    {
        width = image.width;
        height = image.height;
        mips = image.mipCount;
        format = image.format;
        if (mips > 1 && limit > 0 && (width > limit || height > limit))
        {
            int skip = MipCountForSize(width, height, limit);
            skip = skip < mips ? skip : mips - 1;
            pixels += PixelFormat_GetMipChainSize(width, height, format, 0, skip);
            width = width >> skip > 0 ? width >> skip : 1;
            height = height >> skip > 0 ? height >> skip : 1;
            mips -= skip;
        }
    }

    // A course's texture takes its share of the budget as any picture does; past what is left the zone is drawn
    // white, with the budget's line.
    if (pixels != kWhite)
    {
        Zek::CourseCharge charge;
        if (charge.Take(p->mPiece, PixelFormat_GetMipChainSize(width, height, format, 0, mips), "a zone texture"))
        {
            slot.charge = std::move(charge);
        }
        else
        {
            pixels = kWhite;
            width = height = 2;
            mips = 1;
            format = PF_8888;
        }
    }
    if (pixels == kWhite)
        slot.charge.Release();

    if (slot.width == width && slot.height == height && slot.mipCount == mips && slot.format == format &&
        (slot.texture || !gRenderer))
    {
        if (gRenderer)
            gRenderer->UploadTextureMips(slot.texture, pixels);
        return;
    }
    if (gRenderer)
    {
        if (slot.texture)
            gRenderer->DestroyTexture(slot.texture);
        Zek::CStrL name;
        name.Format("!S_%s_%d_%d", p->mPath.GetBuffer(), zone->gridKey.x, zone->gridKey.y);
        slot.texture = gRenderer->CreateTextureEx(name.GetBuffer(), width, height, mips, TEX_2D, format, filter,
                                                  WRAP_CLAMP, pixels, 0, 0, 0);
    }
    slot.width = width;
    slot.height = height;
    slot.mipCount = mips;
    slot.format = format;
}
