/*
 * Feeds a landscape zone manager hand-made file completions and checks what each does to the zone,
 * with no streamer running. A test places a zone, sets its wanted bits and loading state by hand,
 * and passes OnFileLoaded a fake packet whose path tells which file it is. The outcome is read
 * from the zone's bits and buffers, the captured log, and the recording host and listener that the
 * fixture installs for each test and removes after it. The remaining tests call folder lookup,
 * height sampling, level release and grid key hashing directly.
 */
#include "LandscapeTestSupport.h"

#include "engine/core/Log.h"
#include "engine/landscape/ZoneContent.h"
#include "engine/render/PixelFormat.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Scratch.h"

#include <sys/stat.h>

namespace
{

// Stands in for the scene side of zone loading. It builds nothing: it keeps the arguments and
// counts, so a test can tell which calls a completed file led to.
class RecordingContentHost : public IZoneContentHost
{
public:
    void* CreateZoneEntity(TerrainZone*, const char* name) override
    {
        names.push_back(name);
        // The manager gets a non-null handle, so the zone counts as having an entity. The address
        // is never dereferenced here, since DeleteZoneEntity only counts.
        return &names;
    }
    void DeleteZoneEntity(TerrainZone*, void*) override { ++deleted; }
    void ReadZoneObjects(TerrainZone*, const uint8_t*, int size, const char*, const Zek::CoursePiece&, int x,
                         int z) override
    {
        objectBytes = size;
        originX = x;
        originZ = z;
    }
    // Notes true when the zone holds no high-resolution record at the time of the call, false when
    // it does.
    void InstantiateZoneObjects(TerrainZone* zone) override { lowDetails.push_back(zone->hires == nullptr); }
    void ClearZoneObjects(TerrainZone*) override {}
    // Gives back an empty but non-null document, so LoadZoneEntities can tell a zone that was
    // handed a document from one that was not.
    std::shared_ptr<ZoneEntityFile> ParseZoneEntities(const uint8_t*, int, const char*,
                                                      const Zek::CoursePiece&) override
    {
        return std::make_shared<ZoneEntityFile>();
    }
    void LoadZoneEntities(TerrainZone* zone) override { entityDocuments += zone->Data().entities ? 1 : 0; }
    void SetFoliageOrigin(TerrainZone*, const Zek::Vector2&) override {}
    void SetupFoliage(TerrainZone*, const uint8_t*, int, const Zek::CoursePiece&) override {}
    void RegisterFoliage(TerrainZone*) override { ++foliage; }
    void ReleaseFoliage(TerrainZone*) override {}

    std::vector<std::string> names;
    std::vector<bool> lowDetails;
    // objectBytes starts at -1 so that a file of zero bytes differs from a call that never came.
    int deleted = 0, objectBytes = -1, originX = 0, originZ = 0, entityDocuments = 0, foliage = 0;
};

// Keeps the three callbacks in one list, so the order between them can be checked too. Other
// events are shifted by 100 to stay apart from the ready and released codes: event 7 is stored as
// 107.
class RecordingListener : public ZoneListener
{
public:
    void OnLevelReady(TerrainZone*, int event) override { events.push_back(event); }
    void OnLevelReleased(TerrainZone*, int event) override { events.push_back(event); }
    void OnOtherEvent(TerrainZone*, int event) override { events.push_back(100 + event); }
    std::vector<int> events;
};

class ZoneFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreshZoneManager();
        // With (-1, -1) no fallback folder applies: a zone without a height map keeps its own
        // folder until a test sets another value.
        gLandscapeSettings.defaultPatch = Zek::Vector2i(-1, -1);
        SetCoursePath((mDir.Path() + "/Course.xml").c_str());
        mLog.Start();
        ZoneContentHost_Set(&mHost);
        gZoneManager.AddZoneListener(&mListener);
    }
    void TearDown() override
    {
        // Unloading comes first, while the host and listener are still installed, because
        // releasing zones calls them. Both are members of the fixture, so the global manager must
        // let go of them before the fixture is destroyed.
        gZoneManager.UnloadCourse();
        gZoneManager.RemoveZoneListener(&mListener);
        ZoneContentHost_Set(nullptr);
        gLandscapeSettings.defaultPatch = Zek::Vector2i(-1, -1);
        SetCoursePath("");
        mLog.Stop();
    }
    std::string Folder(const char* name)
    {
        const std::string path = mDir.Path() + "/" + name;
        mkdir(path.c_str(), 0755);
        mFolders.push_back(path);
        return path;
    }
    // Gives the folder relative to the scratch directory. It cuts off that path and one slash by
    // length, so the manager's answer must begin with the course's directory, as SetUp arranges.
    std::string FolderOf(int x, int z)
    {
        const Zek::CStrL f = gZoneManager.GetZoneFolder(Zek::Vector2i(x, z));
        return std::string(f.GetBuffer()).substr(mDir.Path().size() + 1);
    }
    std::string LogText() { return mLog.Text(); }

    // Declared first, so it is destroyed last, after the destructor's body has removed the files
    // and folders made inside it.
    ScratchDir mDir{"landscape_zonefiles_"};
    std::vector<std::string> mFolders;
    LogCapture mLog;
    RecordingContentHost mHost;
    RecordingListener mListener;
    std::vector<std::string> mCleanup;

public:
    ~ZoneFiles() override
    {
        // Files go before folders because rmdir refuses a directory that is not empty; folders
        // then go in reverse order of creation.
        for (const std::string& f : mCleanup)
            std::remove(f.c_str());
        for (auto it = mFolders.rbegin(); it != mFolders.rend(); ++it)
            rmdir(it->c_str());
    }
    void Write(const std::string& path, const std::string& text)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        // A failed assertion returns from this helper only, so the calling test runs on with the
        // file missing. The path is listed for removal only once the file has been opened.
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        mCleanup.push_back(path);
    }
};

TEST_F(ZoneFiles, FolderFollowsPointerAndFallback)
{
    Write(Folder("p4096_0") + "/pointer.xml", "<P><Patch x=\"-4096\" y=\"8192\"/></P>");
    // The lower-case tag is accepted too, and the absent y counts as 0: x = 5000 gives grid key 1,
    // hence folder p4096_0.
    Write(Folder("p0_4096") + "/pointer.xml", "<P><patch x=\"5000\"/></P>");
    Write(Folder("p8192_8192") + "/pointer.xml", "<P><Elsewhere x=\"4096\"/></P>");
    // A single byte is enough here: the lookup asks whether the height map exists, not whether it
    // is valid.
    Write(Folder("p12288_12288") + "/hmap.raw", "x");
    // A folder is named by the grid key times 4096 on each axis, so (2, -3) gives p8192_-12288.
    EXPECT_EQ(FolderOf(0, 0), "p0_0/");
    EXPECT_EQ(FolderOf(-1, 0), "p-4096_0/");
    EXPECT_EQ(FolderOf(2, -3), "p8192_-12288/");
    EXPECT_EQ(FolderOf(1, 0), "p-4096_8192/");
    EXPECT_EQ(FolderOf(0, 1), "p4096_0/") << "5000 / 4096 truncates to 1";
    EXPECT_EQ(FolderOf(2, 2), "p8192_8192/") << "a pointer without Patch keeps the zone's own folder";

    gLandscapeSettings.defaultPatch = Zek::Vector2i(8192, 0);
    EXPECT_EQ(FolderOf(5, 5), "p8192_0/") << "no height map: the course's fallback folder";
    EXPECT_EQ(FolderOf(3, 3), "p12288_12288/");
    EXPECT_EQ(FolderOf(1, 0), "p-4096_8192/") << "the pointer comes before the fallback";
}

TEST_F(ZoneFiles, HeightMapOfTheWrongLengthIsAFailedRead)
{
    TerrainZone* zone = PlaceZone(Zek::Vector2i(2, -3), 0, true);
    ASSERT_NE(zone, nullptr);
    zone->wantedBits = ZONE_LEVEL1;
    zone->state = ZONESTATE_LOADING;
    // A non-zero pattern beforehand, so the zeros checked below prove that the failed read cleared
    // the whole map, including the 1000 bytes that did arrive.
    std::memset(zone->hires->heights, 0x11, kHiresBytes);
    FakeRead shortMap("c/p8192_-12288/hmap.raw", zone, STREAM_DONE, std::vector<uint8_t>(1000, 0x22),
                      reinterpret_cast<uint8_t*>(zone->hires->heights));
    gZoneManager.OnFileLoaded(zone, &shortMap.packet);
    // The bits are set although the read failed, so the file counts as dealt with; the failure
    // itself is kept in problemBits.
    EXPECT_TRUE(zone->HasBits(0x1 | 0x2 | 0x80 | 0x100));
    EXPECT_EQ(zone->problemBits & 1u, 1u);
    EXPECT_EQ(zone->hires->heights[0], 0);
    EXPECT_EQ(zone->hires->heights[kHiresSampleCount - 1], 0);
    EXPECT_NE(LogText().find("gave 1000 bytes instead of 2109458"), std::string::npos) << LogText();
    EXPECT_TRUE(mHost.names.empty()) << "a failed read makes no zone entity";

    // Four zero bytes are a record count of zero. Even a file without objects leads to the zone
    // entity being made.
    FakeRead objects("c/p8192_-12288/objects2.raw", zone, STREAM_DONE, std::vector<uint8_t>(4, 0));
    CZoneManager::OnObjectsLoaded(&objects.packet);  // the streamer's thread
    gZoneManager.OnFileLoaded(zone, &objects.packet);
    ASSERT_EQ(mHost.names.size(), 1u);
    EXPECT_EQ(mHost.names[0], "Zone < 2, -3>");
    EXPECT_EQ(mHost.objectBytes, 4);
    // The origin passed on is the centre of a 512-unit zone: 2 * 512 + 256 = 1280 and -3 * 512 +
    // 256 = -1280.
    EXPECT_EQ(mHost.originX, 2 * 512 + 256);
    EXPECT_EQ(mHost.originZ, -3 * 512 + 256);
    ASSERT_EQ(mHost.lowDetails.size(), 1u);
    EXPECT_FALSE(mHost.lowDetails[0]);
}

TEST_F(ZoneFiles, TheZoneEntityCarriesAZoneComponentBackToItsZone)
{
    // This test needs real entities, so the scene's own host replaces the recording one until the
    // last line puts it back for TearDown.
    ZoneContentHost_Set(&gSceneZoneContentHost);
    TerrainZone* zone = PlaceZone(Zek::Vector2i(3, -1), 0, false);
    ASSERT_NE(zone, nullptr);
    zone->wantedBits = ZONE_LEVEL0;
    zone->state = ZONESTATE_LOADING;
    FakeRead objects("c/p12288_-4096/objects2.raw", zone, STREAM_DONE, std::vector<uint8_t>(4, 0));
    gZoneManager.OnFileLoaded(zone, &objects.packet);
    Entity* entity = static_cast<Entity*>(zone->entity);
    ASSERT_NE(entity, nullptr);
    EXPECT_STREQ(entity->GetName().GetBuffer(), "Zone < 3, -1>");
    ASSERT_FALSE(gScene.roots.IsEmpty());
    EXPECT_EQ(gScene.roots.Last(), entity) << "added at the back of the scene";
    EXPECT_EQ(entity->transformFlag, 0);
    EXPECT_TRUE(entity->TestFlag(Entity::FLAG_COLLIDE)) << "the pool's entity keeps its flags";
    EXPECT_EQ(ZoneComponent::kTypeId, 0x35CD7134u);
    ASSERT_EQ(entity->GetComponentCount(), 1);
    Component* component = entity->FindComponent(ZoneComponent::kTypeId);
    ASSERT_NE(component, nullptr);
    EXPECT_STREQ(component->GetTypeName(), "ZoneComponent");
    EXPECT_TRUE(component->IsA(Component::kTypeId));
    EXPECT_EQ(static_cast<ZoneComponent*>(component)->zone, zone);
    // Releasing the zone deletes its entity with the component.
    gZoneManager.UnloadCourse();
    EXPECT_EQ(zone->entity, nullptr);
    // The scene is compacted before the search by name, so the deleted entity is no longer there
    // to be found.
    gScene.CompactEntities();
    EXPECT_EQ(gScene.FindEntity("Zone < 3, -1>"), nullptr);
    ZoneContentHost_Set(&mHost);
}

TEST_F(ZoneFiles, SurfaceMaskAndMaterialMapMustFillTheirDestination)
{
    TerrainZone* zone = PlaceZone(Zek::Vector2i(0, 0), ZONE_HIRES_HEIGHTS, true);
    ASSERT_NE(zone, nullptr);
    ASSERT_TRUE(zone->AcquireDetail());
    zone->wantedBits = ZONE_LEVEL2;
    zone->state = ZONESTATE_LOADING;

    // Sixteen bytes short of the full mask: 524288 - 16 = 524272, the size the log must name.
    std::vector<uint8_t> truncated(0x80000 - 16, 0x3A);
    FakeRead mask("c/p0_0/surfmask.lz4", zone, STREAM_DONE, truncated, zone->hires->surfaceMask);
    gZoneManager.OnFileLoaded(zone, &mask.packet);
    EXPECT_TRUE(zone->HasBits(ZONE_SURFACE_MASK));
    EXPECT_EQ(zone->hires->surfaceMask[0], 0) << "a short unpack zeroes the whole mask";
    EXPECT_NE(LogText().find("surfmask.lz4' gave 524272 bytes"), std::string::npos) << LogText();

    // A mask byte holds two 4-bit samples, the even one in the high half, at two samples per unit
    // of x. So x = 3.0 is sample 6, the high half of byte 3 (3), and x = 3.5 is sample 7, the low
    // half (10). At the far edge 511.9 is sample 1023, the low half of byte 511 (12).
    std::vector<uint8_t> full(0x80000, 0);
    full[0] = 0x3A;
    full[3] = 0x3A;  // samples 6 and 7 of row 0
    full[511] = 0x7C;
    // The bit is cleared so that the same file can be delivered again as one still to be loaded.
    zone->levelBits &= ~static_cast<uint32_t>(ZONE_SURFACE_MASK);
    FakeRead good("c/p0_0/surfmask.lz4", zone, STREAM_DONE, full, zone->hires->surfaceMask);
    gZoneManager.OnFileLoaded(zone, &good.packet);
    struct
    {
        float x;
        int index;
    } const samples[] = {{3.0f, 3}, {3.5f, 10}, {0.0f, 3}, {511.9f, 12}, {511.4f, 7}};
    for (const auto& s : samples)
        EXPECT_EQ(gZoneManager.GetSurfaceIndex(Zek::Vector2(s.x, 0.1f)), s.index) << s.x;
    EXPECT_EQ(gZoneManager.GetSurfaceIndex(Zek::Vector2(600.0f, 0.1f)), -1) << "no zone";
    EXPECT_EQ(gZoneManager.GetSurface(Zek::Vector3(600.0f, 0.0f, 0.1f)), nullptr);
    EXPECT_TRUE(gZoneManager.GetSurface(Zek::Vector3(3.0f, 0.0f, 0.1f))->name == "Unmapped")
        << "an index past the course's surfaces gives the default record";

    // Only four bytes arrive for a map of 4096. The whole map must become 0xFF, so even the 5 that
    // did arrive is dropped.
    FakeRead shortMap("c/p0_0/materialmap.bin", zone, STREAM_DONE, {5, 2, 0xFF, 0xFF}, zone->detail->materialMap);
    gZoneManager.OnFileLoaded(zone, &shortMap.packet);
    EXPECT_EQ(zone->detail->materialMap[0], 0xFF);
    EXPECT_EQ(zone->detail->materialMap[4095], 0xFF);
    std::vector<uint8_t> map(4096, 0xFF);
    map[0] = 5;
    map[1] = 2;
    zone->levelBits &= ~static_cast<uint32_t>(ZONE_MATERIAL_MAP);
    FakeRead fullMap("c/p0_0/materialmap.bin", zone, STREAM_DONE, map, zone->detail->materialMap);
    gZoneManager.OnFileLoaded(zone, &fullMap.packet);
    EXPECT_EQ(zone->detail->materialMap[0], 5);
    EXPECT_EQ(zone->detail->materialMap[1], 2);
}

TEST_F(ZoneFiles, ZoneTexturesSkipMipsToTheirLimitAndFallBackToWhite)
{
    TerrainZone* zone = PlaceZone(Zek::Vector2i(1, 1), ZONE_LEVEL0 & ~ZONE_W0, true);
    ASSERT_NE(zone, nullptr);
    ASSERT_TRUE(zone->AcquireDetail());
    // Everything but the three world textures is marked as loaded, so the single world.dds below
    // completes all three levels and brings the zone to ready.
    zone->levelBits |= ZONE_HIRES_BITS & ~ZONE_W1;
    zone->levelBits |= ZONE_DETAIL_BITS & ~ZONE_W2;
    zone->wantedBits = ZONE_LEVEL2;
    zone->state = ZONESTATE_LOADING;

    const int chain = PixelFormat_GetMipChainSize(2048, 2048, PF_DXT1, 0, 12);
    std::vector<uint8_t> pixels(static_cast<size_t>(chain), 0x55);
    FakeRead world("c/p4096_4096/world.dds", zone, STREAM_DONE, {});
    SetFakeImage(world.packet, pixels.data(), 2048, 2048, 12, PF_DXT1);
    gZoneManager.OnFileLoaded(zone, &world.packet);
    const ZoneTexture& w0 = zone->Data().w0;
    // Each level skips mips until its size limit is met: 2048 to 256 drops three of the 12 levels
    // and leaves 9, 2048 to 512 drops two and leaves 10, and the detail level keeps them all.
    EXPECT_EQ(w0.width, 256);
    EXPECT_EQ(w0.mipCount, 9);
    EXPECT_EQ(zone->hires->w1.width, 512);
    EXPECT_EQ(zone->hires->w1.mipCount, 10);
    EXPECT_EQ(zone->detail->w2.width, 2048);
    EXPECT_EQ(zone->detail->w2.mipCount, 12);
    EXPECT_EQ(zone->state, ZONESTATE_READY);
    ASSERT_FALSE(mListener.events.empty());
    EXPECT_EQ(mListener.events.back(), ZONEEVENT_LEVEL2_READY);

    ZoneTexture slot;
    std::vector<uint8_t> single(static_cast<size_t>(PixelFormat_GetLevelSize(1024, 1024, 1, PF_DXT1)));
    FakeRead one("c/p4096_4096/world.dds", zone, STREAM_DONE, {});
    SetFakeImage(one.packet, single.data(), 1024, 1024, 1, PF_DXT1);
    gZoneManager.MakeZoneTexture(slot, zone, &one.packet, 256, 6);
    EXPECT_EQ(slot.width, 1024) << "a single level has no mips to skip";

    FakeRead missing("c/p4096_4096/light.dds", zone, STREAM_NOT_FOUND, {});
    // No pixels and zero sizes, as for a file that was not found; the slot still receives a small
    // usable texture instead of keeping the previous one.
    SetFakeImage(missing.packet, nullptr, 0, 0, 0, 0);
    gZoneManager.MakeZoneTexture(slot, zone, &missing.packet, 256, 6);
    EXPECT_EQ(slot.width, 2);
    EXPECT_EQ(slot.height, 2);
    EXPECT_EQ(slot.format, PF_8888);

    std::vector<uint8_t> maskPixels(512 * 512 * 4, 0);
    FakeRead mask("c/p4096_4096/mask.png", zone, STREAM_DONE, {});
    SetFakeImage(mask.packet, maskPixels.data(), 512, 512, 1, PF_8888);
    zone->levelBits &= ~static_cast<uint32_t>(ZONE_DETAIL_MASK);
    gZoneManager.OnFileLoaded(zone, &mask.packet);
    EXPECT_NE(LogText().find("Detail mask of size 512. Expected 576"), std::string::npos) << LogText();
    EXPECT_EQ(zone->detail->detailMask.width, 512) << "used as it is";
}

TEST_F(ZoneFiles, LowResolutionMapAndNormals)
{
    std::vector<uint16_t> samples(kHiresSampleCount);
    // Each sample encodes its own column and row as i + 3 * j, so a value in the small map tells
    // where it was taken from.
    for (int j = 0; j < kHiresEdge; ++j)
        for (int i = 0; i < kHiresEdge; ++i)
            samples[j * kHiresEdge + i] = static_cast<uint16_t>(i + 3 * j);
    uint16_t low[65 * 65];
    ASSERT_TRUE(SampleLowResHeightmap(low, samples.data(), kHiresBytes));
    // The small map takes every 16th sample, starting one sample in from the border. Column 64
    // reads 1 + 64 * 16 = 1025, and entry 65 * 2 + 1 (column 1, row 2) reads column 17, row 33,
    // which is 116.
    EXPECT_EQ(low[0], 1 + 3 * 1);
    EXPECT_EQ(low[64], 1025 + 3 * 1) << "the last column is the zone's far edge";
    EXPECT_EQ(low[65 * 2 + 1], 17 + 3 * 33);
    EXPECT_FALSE(SampleLowResHeightmap(low, nullptr, 0));
    // This entry held 561 + 3 * 17 = 612 after the first call, so zero shows that a refused source
    // clears the output as well.
    EXPECT_EQ(low[100], 0);

    // Heights rise 1 unit per sample along x and 3 along z, at 0.5 units of a metre each.
    const Zek::Vector3 n = ZoneHeightmapNormal(&samples[500 * kHiresEdge + 500], 0.5f);
    // Samples lie half a metre apart and a unit is half a metre high, so the slopes are 1 and 3
    // and the normal is (-1, 1, -3) divided by the square root of 11.
    const float a = -1.0f, b = -3.0f, len = std::sqrt(a * a + 1.0f + b * b);
    EXPECT_NEAR(n.x, a / len, 1e-6f);
    EXPECT_NEAR(n.y, 1.0f / len, 1e-6f);
    EXPECT_NEAR(n.z, b / len, 1e-6f);
}

TEST_F(ZoneFiles, ReleasingLevelsNotifiesAndFreesTheirRecords)
{
    TerrainZone* zones[kHiresPoolSize];
    // Takes every high-resolution record in the pool, so the next acquisition must fail until one
    // is given back.
    for (int i = 0; i < kHiresPoolSize; ++i)
    {
        zones[i] = PlaceZone(Zek::Vector2i(i, 0), ZONE_LEVEL1, true);
        ASSERT_NE(zones[i], nullptr) << i;
    }
    TerrainZone* tenth = PlaceZone(Zek::Vector2i(20, 0), ZONE_LEVEL0, false);
    ASSERT_NE(tenth, nullptr);
    EXPECT_FALSE(tenth->AcquireHires()) << "the tenth acquisition finds the pool empty";
    EXPECT_EQ(tenth->hires, nullptr);

    // Flat zero ground tells a real answer (0) from the default passed as the last argument (-1),
    // which comes back once the heights are gone.
    std::memset(zones[0]->hires->heights, 0, kHiresBytes);
    EXPECT_FLOAT_EQ(gZoneManager.GetHeight(Zek::Vector3(10.0f, 0.0f, 10.0f), nullptr, -1.0f), 0.0f);
    mListener.events.clear();
    zones[0]->ReleaseHires();
    EXPECT_FALSE(zones[0]->HasBits(ZONE_HIRES_HEIGHTS));
    EXPECT_EQ(zones[0]->levelBits, static_cast<uint32_t>(ZONE_LEVEL0));
    EXPECT_FLOAT_EQ(gZoneManager.GetHeight(Zek::Vector3(10.0f, 0.0f, 10.0f), nullptr, -1.0f), -1.0f)
        << "the queries stop answering at once";
    // The record zones[0] gave up is free for another zone at once.
    EXPECT_TRUE(tenth->AcquireHires());

    zones[0]->Release();
    EXPECT_EQ(zones[0]->state, ZONESTATE_FREE);
    EXPECT_EQ(gZoneManager.FindZoneByKey(Zek::Vector2i(0, 0), 0), nullptr);
    // Release does not announce the high-resolution level a second time, since ReleaseHires
    // already did.
    const std::vector<int> expected = {ZONEEVENT_HIRES_RELEASED, ZONEEVENT_RELEASED};
    EXPECT_EQ(mListener.events, expected);
    gZoneManager.NotifyZoneListeners(zones[1], 7);
    EXPECT_EQ(mListener.events.back(), 107);

    zones[0]->Release();
    // The three are the two releases and the 107 from the direct notification; the second Release
    // adds none.
    EXPECT_EQ(mListener.events.size(), 3u) << "a free zone is left alone";
    EXPECT_EQ(LogText().find("non-existing"), std::string::npos);
}

TEST_F(ZoneFiles, GridKeysHashAsTheToolsDo)
{
    using Traits = Zek::THashKeyTraits<Zek::Vector2i>;
    // The multiplier depends on the sign of each axis, and negative keys hash by magnitude: (2, 3)
    // gives 3758 + 7113 = 10871, (-2, -3) gives 6098 + 3513 = 9611.
    EXPECT_EQ(Traits::Hash(Zek::Vector2i(2, 3)), 2 * 1879 + 3 * 2371);
    EXPECT_EQ(Traits::Hash(Zek::Vector2i(-2, -3)), 2 * 3049 + 3 * 1171);
    // Large keys must wrap modulo 2^32. The expected value is computed unsigned because signed
    // overflow is undefined.
    EXPECT_EQ(Traits::Hash(Zek::Vector2i(0x7FFFFFFF, 0)), static_cast<int32_t>(0x7FFFFFFFu * 1879u));
}

}  // namespace
