// The terrain's drawing without a renderer: which patch-system operation each pass calls and with how
// many patches, the zone textures and detail layers, the debug palette, the loading fade, the stage timer
// and the ortho detail region.
#include "engine/landscape/TerrainRender.h"
#include "engine/core/ConsoleVar.h"
#include "engine/landscape/Environment.h"
#include "engine/landscape/OrthoDetail.h"
#include "engine/landscape/PatchSysSmartGrid.h"
#include "engine/render/Texture.h"
#include "engine/scene/SceneServices.h"
#include "tests/engine/landscape/LandscapeTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

extern CConsoleVar t_RenderPatchCount;
extern CConsoleVar t_UseDetailTextures;
extern CConsoleVar t_ColorByZones;
extern CConsoleVar t_DetailTextureDistance;

namespace
{
// Records what the zone manager asks of its patch system.
struct DrawCall
{
    bool depth;
    int count;
};
// Global because the recorder is created inside the factory, out of the tests' reach. It has to be
// cleared before each check, or calls from an earlier one would be counted.
std::vector<DrawCall> gCalls;

// Keeps the operation and the count argument but ignores the patch list, so the tests can tell how
// many patches were asked for, not which ones.
class RecordingPatchSys : public PatchSys
{
public:
    void RenderColor(const Zek::TArray<PatchNode*>&, int count) override { gCalls.push_back({false, count}); }
    void RenderDepth(const Zek::TArray<PatchNode*>&, int count) override { gCalls.push_back({true, count}); }
};

class TerrainDrawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreshZoneManager();
        // The factory is set before LoadCourse so that the manager works with the recorder as its
        // patch system.
        PatchSys_SetFactory([]() -> PatchSys* { return new RecordingPatchSys(); });
        gZoneManager.LoadCourse();
        SceneServices_SetEnvironment(&gEnvironment);
        gCalls.clear();
    }
    void TearDown() override
    {
        // The factory, the environment service and the console variables are global and outlive
        // the test, so they are put back here for whatever test runs next.
        gZoneManager.UnloadCourse();
        PatchSys_SetFactory(nullptr);
        SceneServices_SetEnvironment(nullptr);
        t_RenderPatchCount.SetInt(999);
        t_UseDetailTextures.SetBool(true);
        t_ColorByZones.SetBool(false);
    }
};
}  // namespace

TEST_F(TerrainDrawing, EachPassDrawsAtMostThePatchCountWithItsOperation)
{
    Zek::TArray<TerrainZone*> zones;
    Zek::TArray<PatchNode*> patches;
    PatchNode nodes[5];
    for (PatchNode& n : nodes)
        patches.Add(&n);
    // Passes 1 and 3 expect the depth operation, passes 0, 2 and 4 the colour one. The count is
    // the smaller of the five patches and the limit, so a limit of 3 gives 3; a limit of 0 expects
    // no call at all rather than a call with count 0.
    const struct
    {
        int pass;
        int limit;
        bool called;
        bool depth;
        int count;
    } cases[] = {{0, 999, true, false, 5}, {0, 3, true, false, 3},   {0, 0, false, false, 0}, {1, 999, true, true, 5},
                 {3, 2, true, true, 2},    {2, 999, true, false, 5}, {4, 999, true, false, 5}};
    for (const auto& c : cases)
    {
        gCalls.clear();
        gEnvironment.SetRenderPass(c.pass, 0);
        t_RenderPatchCount.SetInt(c.limit);
        gZoneManager.RenderTerrain(zones, patches);
        ASSERT_EQ(gCalls.size(), c.called ? 1u : 0u) << c.pass << " " << c.limit;
        if (c.called)
        {
            EXPECT_EQ(gCalls[0].depth, c.depth) << c.pass;
            EXPECT_EQ(gCalls[0].count, c.count) << c.pass;
        }
    }
    // TearDown does not touch the render pass, so the test sets it back itself.
    gEnvironment.SetRenderPass(0, 0);
}

TEST_F(TerrainDrawing, ZonesDrawWithTheirFinestResidentTexture)
{
    Texture w0, w1, w2, l0, l1;
    TerrainZone* zone = PlaceZone(Zek::Vector2i(0, 0), 0, true);
    ASSERT_NE(zone, nullptr);
    ASSERT_TRUE(zone->AcquireDetail());
    zone->Data().w0.texture = &w0;
    zone->Data().l0.texture = &l0;
    zone->hires->w1.texture = &w1;
    zone->hires->l1.texture = &l1;
    zone->detail->w2.texture = &w2;
    Texture* white = TerrainRender_GetWhiteTexture();
    // The level bits decide, not the pointers: with no bits set the white texture comes back
    // although all the textures are assigned. World and light are chosen independently, so ZONE_W2
    // with ZONE_L0 pairs the finest world texture with the coarsest light one.
    const struct
    {
        uint32_t bits;
        Texture* world;
        Texture* light;
    } cases[] = {{0, white, white},
                 {ZONE_W0 | ZONE_L0, &w0, &l0},
                 {ZONE_W0 | ZONE_L0 | ZONE_W1 | ZONE_L1, &w1, &l1},
                 {ZONE_W0 | ZONE_L0 | ZONE_W1 | ZONE_L1 | ZONE_W2, &w2, &l1},
                 {ZONE_W2 | ZONE_L0, &w2, &l0}};
    for (const auto& c : cases)
    {
        zone->levelBits = c.bits;
        EXPECT_EQ(zone->GetWorldTexture(), c.world) << c.bits;
        EXPECT_EQ(zone->GetLightTexture(), c.light) << c.bits;
    }
    // The textures are locals that die when the test body ends, before TearDown unloads the
    // course, so the zone must not keep pointers to them.
    zone->Data().w0 = ZoneTexture();
    zone->Data().l0 = ZoneTexture();
    zone->hires->w1 = ZoneTexture();
    zone->hires->l1 = ZoneTexture();
    zone->detail->w2 = ZoneTexture();
}

TEST_F(TerrainDrawing, DetailLayersCountTheBytesWithoutTheirTopBit)
{
    TerrainZone* zone = PlaceZone(Zek::Vector2i(1, 0), ZONE_LEVEL2, true);
    ASSERT_NE(zone, nullptr);
    ASSERT_TRUE(zone->AcquireDetail());
    // A byte counts as a layer when its top bit is clear: {3, 7, 0x80, 0x80} gives 2 and 255 gives
    // none. Turning the console variable off, or clearing the detail bits of the zone, gives 0
    // whatever the bytes are.
    const struct
    {
        uint8_t bytes[4];
        bool useDetail;
        uint32_t bits;
        int layers;
    } cases[] = {{{3, 7, 0x80, 0x80}, true, ZONE_LEVEL2, 2},
                 {{255, 255, 255, 255}, true, ZONE_LEVEL2, 0},
                 {{1, 2, 3, 4}, true, ZONE_LEVEL2, 4},
                 {{1, 2, 3, 4}, false, ZONE_LEVEL2, 0},
                 {{1, 2, 3, 4}, true, ZONE_LEVEL2 & ~ZONE_DETAIL_MASK, 0}};
    for (const auto& c : cases)
    {
        std::memcpy(zone->detail->materialMap + 40, c.bytes, 4);
        zone->levelBits = c.bits;
        t_UseDetailTextures.SetBool(c.useDetail);
        uint8_t out[4] = {};
        EXPECT_EQ(zone->GetPatchDetailMaterials(40, out), c.layers);
        if (c.layers > 0)
        {
            // All four bytes are copied out, including those that do not count as layers.
            EXPECT_EQ(std::memcmp(out, c.bytes, 4), 0);
        }
    }
    uint8_t out[4];
    EXPECT_EQ(zone->GetPatchDetailMaterials(kMaterialMapBytes - 2, out), 0);
}

TEST(TerrainPieces, DebugPaletteLoadingFadeAndStageTimer)
{
    EXPECT_EQ(CZoneManager::GetDebugColour(9, -1), Zek::Color(128, 32, 64, 255));
    EXPECT_EQ(CZoneManager::GetDebugColour(3, -1), Zek::Color(255, 255, 0, 255));
    t_ColorByZones.SetBool(true);
    EXPECT_EQ(CZoneManager::GetDebugColour(3, 13), Zek::Color(255, 0, 255, 255));
    // Even with colouring by zone on, a zone of -1 falls back to the colour chosen by the first
    // argument.
    EXPECT_EQ(CZoneManager::GetDebugColour(3, -1), Zek::Color(255, 255, 0, 255));
    // This test has no fixture to restore the variable.
    t_ColorByZones.SetBool(false);

    const std::pair<float, float> fades[] = {{0.0f, 0.0f}, {0.05f, 0.5f}, {0.5f, 1.0f}, {1.0f, 0.0f}};
    for (const auto& [progress, fade] : fades)
        EXPECT_FLOAT_EQ(TerrainLoadingFade(progress), fade) << progress;

    // Samples go to the current stage, which is 0 until Lap moves on. Of the 70 recorded, 1 to 6
    // drop out of the window, so the average is 38.5; over all 70 it would be 35.5.
    CStageTimer<2> timer;
    for (int i = 1; i <= 70; ++i)
        timer.RecordMs(static_cast<float>(i));
    // The last 64 samples, 7..70.
    EXPECT_FLOAT_EQ(timer.GetAverageMs(0), (7.0f + 70.0f) / 2.0f);
    EXPECT_FLOAT_EQ(timer.GetMaximumMs(0), 70.0f);
    // A stage without samples averages to 0 instead of dividing by zero.
    EXPECT_FLOAT_EQ(timer.GetAverageMs(1), 0.0f);
    timer.Lap();
    EXPECT_EQ(timer.GetStage(), 1);
}

TEST(OrthoDetailRegion, CellsMarginsAndMapping)
{
    Zek::Vector2 min, max;
    COrthoDetail::GetRegion(Zek::Vector2i(10, 10), 32.0f, 32.0f, min, max);
    // The region is the cell grown by the margin on each side: 10 * 32 - 32 = 288 and 11 * 32 + 32
    // = 384. With a margin of 40 the width becomes 32 + 2 * 40 = 112.
    EXPECT_EQ(min, Zek::Vector2(288.0f, 288.0f));
    EXPECT_EQ(max, Zek::Vector2(384.0f, 384.0f));
    const Zek::Vector4 uv = COrthoDetail::MakeUvTransform(min, max);
    // x holds the scale and z the offset for the x axis: 1 / 96 and -3, so 288 maps to 0 and 384
    // to 1.
    EXPECT_NEAR(288.0f * uv.x + uv.z, 0.0f, 1e-5f);
    EXPECT_NEAR(384.0f * uv.x + uv.z, 1.0f, 1e-5f);
    COrthoDetail::GetRegion(Zek::Vector2i(10, 10), 32.0f, 40.0f, min, max);
    EXPECT_FLOAT_EQ(max.x - min.x, 112.0f);

    // Without the zones under the region the texture stays invalid; the cell follows the camera.
    FreshZoneManager();
    COrthoDetail ortho;
    ortho.Init(32.0f, true);
    // Cells are 32 m wide and a border belongs to the upper cell, so 64.0 is already in cell 2.
    const std::pair<float, int> steps[] = {{63.9f, 1}, {64.0f, 2}, {95.9f, 2}};
    for (const auto& [x, cell] : steps)
    {
        ortho.Update(Zek::Vector2(x, 10.0f), 32.0f);
        EXPECT_EQ(ortho.cell.x, cell) << x;
        EXPECT_FALSE(ortho.IsValid());
    }
    ortho.Shutdown();
}

TEST(OrthoDetailRegion, RendersOncePerCellOnceTheZonesHaveTheirMasks)
{
    FreshZoneManager();
    // One zone is enough, since the regions used below stay between 64 m and 200 m, inside its 512
    // m.
    TerrainZone* zone = PlaceZone(Zek::Vector2i(0, 0), ZONE_LEVEL2, true);
    ASSERT_NE(zone, nullptr);
    ASSERT_TRUE(zone->AcquireDetail());
    COrthoDetail ortho;
    ortho.Init(32.0f, true);
    ortho.Update(Zek::Vector2(100.0f, 100.0f), 32.0f);
    EXPECT_FALSE(ortho.IsValid());  // the mask image is not in yet
    zone->detail->detailMask.width = 576;
    // A new render needs a new cell or a new margin. 100 and 110 share cell 3 (96 to 128), 128
    // enters cell 4, the margin of 40 enlarges the region, and 130 changes neither.
    const struct
    {
        float x;
        float margin;
        int renders;
    } steps[] = {{100.0f, 32.0f, 1}, {110.0f, 32.0f, 1}, {128.0f, 32.0f, 2}, {128.0f, 40.0f, 3}, {130.0f, 40.0f, 3}};
    for (const auto& s : steps)
    {
        ortho.Update(Zek::Vector2(s.x, 100.0f), s.margin);
        EXPECT_TRUE(ortho.IsValid()) << s.x;
        EXPECT_EQ(ortho.renderCount, s.renders) << s.x << " " << s.margin;
    }
    // Cell and margin stay the same, so the fourth render comes from the invalidation alone.
    ortho.Invalidate();
    ortho.Update(Zek::Vector2(130.0f, 100.0f), 40.0f);
    EXPECT_EQ(ortho.renderCount, 4);
    // The width was set by hand with no image behind it, so the mask is reset before the zone is
    // unloaded.
    zone->detail->detailMask = ZoneTexture();
    ortho.Shutdown();
    gZoneManager.UnloadCourse();
}
