// Undergrowth without a renderer: brush patterns, the clamps on loaded lists, the mask tests, the block
// cache, the block window around a moving camera and the blocks built on a placed zone.
#include "engine/landscape/Undergrowth.h"

#include "engine/framework/Engine.h"
#include "engine/core/FileStreamer.h"
#include "engine/core/Matrix4.h"

#include "tests/engine/landscape/LandscapeTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>

#include <cstring>
#include <memory>

namespace
{
// The sizes suit a block of 32 units, and the variation is a fraction of the size, not a length:
// 0.2 of a 0.4 width is a spread of 0.08. The legacy conversion test below shows the same
// relation.
GrassType MakeType(float jitter, int texture = 0)
{
    GrassType t;
    t.size = Zek::Vector2(0.4f, 0.5f);
    t.variation = Zek::Vector2(0.2f, 0.3f);
    t.jitter = jitter;
    t.textureIdx = texture;
    return t;
}

// Types share the weight 1.0, so a brush with two of them splits its plants about evenly. Indices
// go in unchecked, which lets the clamping test pass 35 and -1.
GrassBrush MakeBrush(float density, std::initializer_list<int> types)
{
    GrassBrush b;
    b.density = density;
    b.conservativeMasking = false;
    for (int t : types)
        b.types.Add(GrassBrushType{t, 1.0f});
    return b;
}

// An orthographic box reaching 100,000 units to each side keeps culling out of the counts: a block
// near the test cameras that is missing from the render count was not built, rather than out of
// view.
Zek::Frustum SeeEverything()
{
    Zek::Frustum f;
    f.FromMatrix(Zek::Matrix4::Ortho(-1e5f, 1e5f, 1e5f, -1e5f, -1e5f, 1e5f));
    return f;
}
}  // namespace

// Plants fill a square grid, so counts are squares of whole rows. A block is 32 units wide:
// density 1 gives 32 * 32 = 1024, and density 0.01 gives 32 * 0.1 = 3.2, cut to 3 rows and 9
// plants. Density 30 would need 175 rows but stops at 141, or 19881 plants. Zero and negative
// densities give an empty pattern.
TEST(UndergrowthPattern, PlantCountFollowsDensity)
{
    const struct
    {
        float density;
        int plants;
    } cases[] = {{1.0f, 1024}, {0.01f, 9}, {30.0f, 19881}, {0.0f, 0}, {-2.0f, 0}};
    Zek::TArray<GrassType> types;
    types.Add(MakeType(1.0f));
    for (const auto& c : cases)
    {
        Zek::TArray<GrassPlant> out;
        CUndergrowth::BuildBrushPattern(MakeBrush(c.density, {0}), types, out);
        EXPECT_EQ(out.Count(), c.plants) << c.density;
        for (const GrassPlant& p : out)
        {
            ASSERT_LT(p.maskRow, 64);
            ASSERT_LT(p.maskColumn, 64);
            ASSERT_EQ(p.type, 0);
            // Mask samples lie half a unit apart, 64 across the 32 units of a block, so a plant at
            // x = 5.3 reads column 10.
            ASSERT_EQ(p.maskColumn, static_cast<int>(p.position.x * 2.0f));
        }
    }
}

// Building a pattern must be repeatable: two builds from equal brushes match plant for plant, so
// nothing may carry over from one build's random draws to the next.
TEST(UndergrowthPattern, SameDrawsForEveryBrushAndTypesByProbability)
{
    Zek::TArray<GrassType> types;
    types.Add(MakeType(0.5f));
    types.Add(MakeType(0.5f));
    Zek::TArray<GrassPlant> a, b, mixed;
    CUndergrowth::BuildBrushPattern(MakeBrush(1.0f, {0}), types, a);
    CUndergrowth::BuildBrushPattern(MakeBrush(1.0f, {0}), types, b);
    ASSERT_EQ(a.Count(), b.Count());
    for (int i = 0; i < a.Count(); ++i)
    {
        ASSERT_EQ(a[i].position.x, b[i].position.x);
        ASSERT_EQ(a[i].position.y, b[i].position.y);
        ASSERT_EQ(a[i].size.y, b[i].size.y);
    }
    CUndergrowth::BuildBrushPattern(MakeBrush(1.0f, {0, 1}), types, mixed);
    int second = 0;
    for (const GrassPlant& p : mixed)
        second += p.type == 1;
    // With equal weights about 512 of the 1024 plants should take type 1; the bounds allow 112
    // either way.
    EXPECT_GT(second, 400);
    EXPECT_LT(second, 624);
}

TEST(UndergrowthLists, UnsafeValuesAreClampedOnLoad)
{
    LogCapture log;
    log.Start();
    UndergrowthLists lists;
    lists.textures.Add(UndergrowthTexture());
    // Type 0 gets a jitter above 1 and type 1 a texture index past the single texture; the other
    // types are valid, and there are 8 more than the list may keep.
    for (int i = 0; i < 40; ++i)
        lists.grassTypes.Add(MakeType(i == 0 ? 7.0f : 0.5f, i == 1 ? 9 : 0));
    GrassBrush& b = lists.brushes.Add();
    // Twelve entries, ten of them valid: 35 is past the 32 types that remain and -1 is below the
    // range. The brush must come out with 8.
    b = MakeBrush(2.0f, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 35, -1});
    CUndergrowth::SanitizeLists(lists);
    EXPECT_EQ(lists.grassTypes.Count(), 32);
    EXPECT_EQ(lists.grassTypes[0].jitter, 1.0f);
    EXPECT_EQ(lists.grassTypes[1].textureIdx, 0);
    ASSERT_EQ(lists.brushes[0].types.Count(), 8);
    for (const GrassBrushType& t : lists.brushes[0].types)
        EXPECT_LT(t.typeIdx, 32);
    EXPECT_TRUE(log.Has("clamped"));

    Zek::TArray<GrassPlant> out;
    // The cleaned lists go straight into a pattern. A plant outside 0 to 32 would belong to
    // another block and its mask row would pass 63, which is why the jitter has to be limited
    // first.
    CUndergrowth::BuildBrushPattern(lists.brushes[0], lists.grassTypes, out);
    for (const GrassPlant& p : out)
    {
        ASSERT_GE(p.position.x, 0.0f);
        ASSERT_LT(p.position.x, 32.0f);
        ASSERT_LT(p.maskRow, 64);
    }
}

// Old brushes carry size and spread per texture as lengths, while the new lists keep a shared type
// with a relative variation. Width (0.8, 0.2) becomes size 0.8 and variation 0.2 / 0.8 = 0.25;
// writing back multiplies again, 0.8 * 0.25 = 0.2. The probability goes to the brush's entry, not
// to the type.
TEST(UndergrowthLists, LegacyBrushesConvertBothWays)
{
    Zek::TArray<LegacyGrassBrush> legacy;
    LegacyGrassBrush& lb = legacy.Add();
    lb.density = 0.5f;
    lb.conservativeMasking = false;
    LegacyGrassTexture e;
    e.idx = 1;
    e.probability = 0.25f;
    e.width = Zek::Vector2(0.8f, 0.2f);
    e.height = Zek::Vector2(0.4f, 0.1f);
    e.jitter = 0.3f;
    lb.textures.Add(e);

    UndergrowthLists lists;
    CUndergrowth::ReadLegacyBrushes(legacy, lists);
    ASSERT_EQ(lists.brushes.Count(), 1);
    ASSERT_EQ(lists.grassTypes.Count(), 1);
    const GrassType& t = lists.grassTypes[0];
    EXPECT_EQ(t.textureIdx, 1);
    EXPECT_FLOAT_EQ(t.size.x, 0.8f);
    EXPECT_FLOAT_EQ(t.variation.x, 0.25f);
    EXPECT_FLOAT_EQ(t.variation.y, 0.25f);
    EXPECT_EQ(lists.brushes[0].types[0].probability, 0.25f);

    Zek::TArray<LegacyGrassBrush> back;
    CUndergrowth::WriteLegacyBrushes(lists, back);
    ASSERT_EQ(back.Count(), 1);
    EXPECT_FLOAT_EQ(back[0].textures[0].width.y, 0.2f);
    EXPECT_FLOAT_EQ(back[0].textures[0].height.y, 0.1f);

    // With UseTexRatio the width follows the texture's shape.
    lists.textures.SetCount(2);
    // The type uses texture 1, hence the two entries. A 64 by 32 texture has a ratio of 2, and the
    // height 0.4 times 2 gives the expected 0.8.
    lists.textures[1].size = Zek::Vector2i(64, 32);
    lists.grassTypes[0].useTexRatio = true;
    CUndergrowth::WriteLegacyBrushes(lists, back);
    EXPECT_FLOAT_EQ(back[0].textures[0].width.x, 0.8f);
}

TEST(UndergrowthMask, SimpleAndConservativeTests)
{
    // Each byte packs two samples of four bits, so 0x88 is surface 8 twice.
    std::vector<uint8_t> mask(kSurfaceMaskBytes, 0x88);
    EXPECT_TRUE(CUndergrowth::MaskTestSimple(mask.data(), 0, 0, 8));
    EXPECT_TRUE(CUndergrowth::MaskTestSimple(mask.data(), 1, 0, 8));
    EXPECT_TRUE(CUndergrowth::MaskTestConservative(mask.data(), 0, 0, 8));
    // Corner samples lack neighbours on two sides, and the conservative test must still accept
    // them.
    EXPECT_TRUE(CUndergrowth::MaskTestConservative(mask.data(), 1023, 1023, 8));

    // A row has 1024 samples, two to a byte, so 512 bytes. The even sample sits in the high half:
    // byte 5 holds samples 10 and 11.
    const int row = 512;
    mask[10 * row + 5] = 0x83;  // samples 10 (8) and 11 (3) of row 10
    const struct
    {
        int x, z;
        bool simple, conservative;
    } cases[] = {
        {10, 10, true, false},                          // its byte holds another surface
        {11, 10, false, false}, {12, 10, true, false},  // left neighbour is sample 11
        {9, 10, true, true},                            // right neighbour lies in the next byte: 10, surface 8
        {11, 9, true, false},                           // the row above holds surface 3 at sample 11
        {11, 11, true, false},  {10, 12, true, true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CUndergrowth::MaskTestSimple(mask.data(), c.x, c.z, 8), c.simple) << c.x << "," << c.z;
        EXPECT_EQ(CUndergrowth::MaskTestConservative(mask.data(), c.x, c.z, 8), c.conservative) << c.x << "," << c.z;
    }
}

// Slots are handed out in order until the cache is full; then an insert takes over the slot of the
// key unused for longest. Finding key 0 refreshes it, leaving key 1 the oldest, so the new key
// lands in slot 1. A miss returns -1 without a log line, and a reset starts again at slot 0.
TEST(UndergrowthCache, LeastRecentlyUsedKeyGoes)
{
    LogCapture log;
    log.Start();
    GridLruCache cache(64);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(cache.Insert(Zek::Vector2i(i, 0)), i);
    EXPECT_EQ(cache.Find(Zek::Vector2i(0, 0)), 0);  // now the most recent
    EXPECT_EQ(cache.Insert(Zek::Vector2i(100, 0)), 1);
    EXPECT_EQ(cache.Find(Zek::Vector2i(1, 0)), -1);
    EXPECT_EQ(cache.Find(Zek::Vector2i(0, 0)), 0);
    EXPECT_EQ(cache.GetUsedCount(), 64);
    EXPECT_FALSE(log.Has("non-existing"));
    cache.Reset();
    EXPECT_EQ(cache.Find(Zek::Vector2i(0, 0)), -1);
    EXPECT_EQ(cache.Insert(Zek::Vector2i(5, 5)), 0);
}

class UndergrowthBlocks : public ::testing::Test
{
protected:
    // Order matters: the scratch heap exists before Init, and the lists are filled before
    // LoadTextures. Surface 0 points at brush 0, so a mask of zeros grows grass, and with this
    // height scale a stored height of 10 stands at 10 units.
    void SetUp() override
    {
        FreshZoneManager();
        mHeap = std::make_unique<Zek::CBlockHeap>(0x600000);
        gScratchHeap = mHeap.get();
        gLandscapeSettings.surfaces.Clear();
        LandscapeSurface& s = gLandscapeSettings.surfaces.Add();
        s.brush = 0;
        gLandscapeSettings.heightScale = 256.0f;
        gUndergrowthLists.Clear();
        gUndergrowthLists.textures.Add(UndergrowthTexture());
        gUndergrowthLists.grassTypes.Add(MakeType(0.5f));
        gUndergrowthLists.brushes.Add(MakeBrush(1.0f, {0}));
        gUndergrowth.Init(true);
        gUndergrowth.LoadTextures();
    }
    // The heap pointer is cleared after the undergrowth has shut down and before the fixture
    // destroys the heap itself, so the global is not left dangling between tests.
    void TearDown() override
    {
        gUndergrowth.UnloadCourse();
        gUndergrowth.Shutdown();
        gScratchHeap = nullptr;
        gLandscapeSettings.surfaces.Clear();
        gZoneManager.UnloadCourse();
    }
    std::unique_ptr<Zek::CBlockHeap> mHeap;
};

// The window is 7 by 7 blocks. Moving from x = 100 to 132 goes from block column 3 to 4, so six
// columns of seven stay cached (42) and one column of seven is new.
TEST_F(UndergrowthBlocks, OneBlockMoveFindsFortyTwoAndBuildsAtMostOne)
{
    const Zek::Frustum all = SeeEverything();
    gUndergrowth.UpdateAt(Zek::Vector3(100.0f, 0.0f, 100.0f), all);
    EXPECT_EQ(gUndergrowth.GetLastUpdateStats().inserted, 49);
    EXPECT_EQ(gUndergrowth.GetWindowCount(), 49);
    gUndergrowth.UpdateAt(Zek::Vector3(132.0f, 0.0f, 100.0f), all);
    EXPECT_EQ(gUndergrowth.GetLastUpdateStats().found, 42);
    EXPECT_EQ(gUndergrowth.GetLastUpdateStats().inserted, 7);
    EXPECT_LE(gUndergrowth.GetLastUpdateStats().built, 1);
    // Without a zone under them no block is built.
    EXPECT_EQ(gUndergrowth.GetRenderCount(), 0);
}

TEST_F(UndergrowthBlocks, BlocksStandOnTheZoneOneAFrame)
{
    TerrainZone* zone = PlaceZone(Zek::Vector2i(0, 0), ZONE_LEVEL1, true);
    ASSERT_NE(zone, nullptr);
    std::fill(std::begin(zone->hires->heights), std::end(zone->hires->heights), uint16_t(10));
    std::memset(zone->hires->surfaceMask, 0x00, kSurfaceMaskBytes);
    const Zek::Frustum all = SeeEverything();
    gUndergrowth.UpdateAt(Zek::Vector3(256.0f, 0.0f, 256.0f), all);
    EXPECT_EQ(gUndergrowth.GetLastUpdateStats().built, 1);
    ASSERT_EQ(gUndergrowth.GetRenderCount(), 1);
    // One block is built per update, so the first update and these 60 are more than enough for all
    // 49.
    for (int frame = 0; frame < 60; ++frame)
        gUndergrowth.UpdateAt(Zek::Vector3(256.0f, 0.0f, 256.0f), all);
    EXPECT_EQ(gUndergrowth.GetRenderCount(), 49);
    for (int slot = 0; slot < CUndergrowth::kCacheSlots; ++slot)
    {
        const UndergrowthBlock& b = gUndergrowth.GetBlock(slot);
        if (b.indexCount <= 0)
            continue;
        // The uniform mask rejects no plant, so a block holds its full 1024, at 12 indices each.
        EXPECT_EQ(b.indexCount, 1024 * 12);
        EXPECT_FLOAT_EQ(b.box.min.y, 10.0f);
        EXPECT_GT(b.box.max.y, 10.0f);
    }
}

// Plant sizes from the course and the camera may be anything: a NaN size stands its plants on the zone's
// first sample, and a camera that is nowhere or far off any course finds no zone to grow on.
TEST_F(UndergrowthBlocks, NoNumberTakesTheBlocksOffTheGrid)
{
    TerrainZone* zone = PlaceZone(Zek::Vector2i(0, 0), ZONE_LEVEL1, true);
    ASSERT_NE(zone, nullptr);
    std::fill(std::begin(zone->hires->heights), std::end(zone->hires->heights), uint16_t(10));
    std::memset(zone->hires->surfaceMask, 0x00, kSurfaceMaskBytes);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    gUndergrowthLists.grassTypes[0].size = Zek::Vector2(nan, inf);
    gUndergrowthLists.grassTypes[0].variation = Zek::Vector2(inf, nan);
    // SetUp has already loaded with the valid sizes, so loading runs again after the type is
    // changed.
    gUndergrowth.LoadTextures();
    const Zek::Frustum all = SeeEverything();
    gUndergrowth.UpdateAt(Zek::Vector3(256.0f, 0.0f, 256.0f), all);
    EXPECT_EQ(gUndergrowth.GetLastUpdateStats().built, 1);
    // Most of the first window is still waiting to be built, so a bad position that was mapped
    // back onto the zone would show up as a build.
    for (const float v : {nan, inf, -inf, 3e38f, -3e38f, 1e12f})
    {
        gUndergrowth.UpdateAt(Zek::Vector3(v, v, 256.0f), all);
        EXPECT_EQ(gUndergrowth.GetLastUpdateStats().built, 0) << v;
        gUndergrowth.UpdateAt(Zek::Vector3(256.0f, 0.0f, v), all);
        EXPECT_EQ(gUndergrowth.GetLastUpdateStats().built, 0) << v;
    }
    const uint16_t* heights = zone->hires->heights;
    for (const float v : {nan, inf, -inf, 3e38f, -3e38f})
    {
        // All heights are 10, so a clamped position gives 10 whichever samples it picks. A NaN
        // blend weight would still spoil the result, so the weights must be finite too.
        const float h = CUndergrowth::SampleHeightBilinear(Zek::Vector2(v, v), Zek::Vector2(0.0f, 0.0f), heights);
        EXPECT_FLOAT_EQ(h, 10.0f) << v;
    }
}

TEST_F(UndergrowthBlocks, SurfacesWithoutBrushGrowNothing)
{
    TerrainZone* zone = PlaceZone(Zek::Vector2i(0, 0), ZONE_LEVEL1, true);
    ASSERT_NE(zone, nullptr);
    std::memset(zone->hires->surfaceMask, 0x55, kSurfaceMaskBytes);  // surface 5 has no record
    gUndergrowth.UpdateAt(Zek::Vector3(256.0f, 0.0f, 256.0f), SeeEverything());
    // A block without plants still counts as built. Checking that first keeps the loop below from
    // passing merely because nothing was attempted.
    ASSERT_EQ(gUndergrowth.GetLastUpdateStats().built, 1);
    for (int slot = 0; slot < CUndergrowth::kCacheSlots; ++slot)
        EXPECT_LE(gUndergrowth.GetBlock(slot).indexCount, 0);
}
