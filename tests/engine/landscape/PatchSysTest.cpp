// The terrain patch system without a renderer: the shared index lists, the error tables, refinement,
// balancing, stitching and the ray pick, on zones placed by hand.

#include "engine/core/ConsoleVar.h"
#include "engine/core/DebugText.h"
#include "engine/landscape/PatchSysSmartGrid.h"

#include "tests/engine/landscape/LandscapeTestSupport.h"

#include <cstdio>
#include <set>

extern CConsoleVar t_SmartMaxScreenspaceError;
extern CConsoleVar t_SmartExtremeLowRes;

namespace
{
// Tells whether vertex v of a 33 x 33 patch is an odd vertex on a side named in the mask: bit 1 is
// the -z side, 2 the +z side, 4 the -x side and 8 the +x side. A neighbour one level coarser has
// no vertex at these places. Example: v = 165 is column 0 of row 5, so it is a midpoint for mask 4
// but not for mask 1.
bool IsMidpointOf(int v, int mask)
{
    const int m = v % 33;
    const int l = v / 33;
    return ((mask & 1) && l == 0 && (m & 1)) || ((mask & 2) && l == 32 && (m & 1)) ||
           ((mask & 4) && m == 0 && (l & 1)) || ((mask & 8) && m == 32 && (l & 1));
}
}  // namespace

TEST(PatchIndexLists, RangesTrianglesAndStitchedEdges)
{
    std::vector<uint16_t> indices;
    PatchIndexRange ranges[kPatchIndexRanges];
    BuildPatchIndexLists(indices, ranges);
    ASSERT_EQ(indices.size(), 56256u);
    // A full patch has 32 x 32 quads, so 2048 triangles or 6144 indices. Each stitched side saves
    // 16 triangles, or 48 indices: 6096 with one side, 6048 with two. The last range is a 16 x 16
    // grid with 512 triangles. Together that makes the 56256 indices checked above.
    const PatchIndexRange expected[10] = {{0, 6144},     {6144, 6096},  {12240, 6096}, {18336, 6096}, {24432, 6096},
                                          {30528, 6048}, {36576, 6048}, {42624, 6048}, {48672, 6048}, {54720, 1536}};
    const int triangles[10] = {2048, 2032, 2032, 2032, 2032, 2016, 2016, 2016, 2016, 512};
    // The stitched sides of each range, in the bits of IsMidpointOf. The pairs 6, 5, 9 and 10 are
    // sides that meet in a corner. Opposite sides need no range, because two of a child's four
    // sides face its own siblings, which are never coarser than the child.
    const int masks[10] = {0, 2, 4, 1, 8, 6, 5, 9, 10, 0};
    for (int r = 0; r < 10; ++r)
    {
        SCOPED_TRACE(r);
        EXPECT_EQ(ranges[r].offset, expected[r].offset);
        EXPECT_EQ(ranges[r].count, expected[r].count);
        EXPECT_EQ(ranges[r].count / 3, triangles[r]);
        const int edge = r == 9 ? 17 : 33;
        std::set<int> used;
        for (int i = ranges[r].offset; i < ranges[r].offset + ranges[r].count; i += 3)
        {
            const int a = indices[i], b = indices[i + 1], c = indices[i + 2];
            EXPECT_TRUE(a != b && b != c && a != c);
            EXPECT_LT(std::max({a, b, c}), edge * edge);
            used.insert(a), used.insert(b), used.insert(c);
            if (r >= 1 && r <= 8)
            {
                EXPECT_FALSE(IsMidpointOf(a, masks[r]) || IsMidpointOf(b, masks[r]) || IsMidpointOf(c, masks[r]));
            }
        }
        // Every vertex that is not a stitched midpoint is still in use.
        for (int v = 0; v < edge * edge; ++v)
            EXPECT_EQ(used.count(v) == 1, r == 9 || !IsMidpointOf(v, masks[r])) << v;
    }
}

TEST(PatchSysSettings, TerrainQuality)
{
    struct Case
    {
        int level;
        float error;
        bool extreme;
    };
    // Both variables go back to 6 and false ahead of each case, so no result carries over from the
    // one before. Level 7 shows that a number above 2 ends with the same values as level 2.
    const Case cases[] = {{2, 6.0f, false}, {1, 12.0f, true}, {0, 30.0f, true}, {7, 6.0f, false}};
    for (const Case& c : cases)
    {
        t_SmartMaxScreenspaceError.SetFloat(6.0f);
        t_SmartExtremeLowRes.SetBool(false);
        SetTerrainQuality(c.level);
        EXPECT_EQ(t_SmartMaxScreenspaceError.GetFloat(), c.error) << c.level;
        EXPECT_EQ(t_SmartExtremeLowRes.GetBool(), c.extreme) << c.level;
    }
    // The console variables are global, so the tests that follow need their starting values back.
    t_SmartMaxScreenspaceError.SetFloat(6.0f);
    t_SmartExtremeLowRes.SetBool(false);
}

// Gives each test an empty zone manager and a patch system of its own. Tests place zones with
// AddZone, then either run Update for the whole refinement or split trees by hand and call single
// steps.
class PatchSysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreshZoneManager();
        // Set again for each test because some tests lower it to 2.56, which makes a height unit
        // one centimetre, and do not put it back.
        gLandscapeSettings.heightScale = 256.0f;  // one metre per height unit
        t_SmartExtremeLowRes.SetBool(false);
        mSys = new PatchSys_SmartGrid();
    }
    void TearDown() override
    {
        delete mSys;
        t_SmartExtremeLowRes.SetBool(false);
        gZoneManager.UnloadCourse();
    }

    // A zone with its heights from f(sample x, sample z), brought in as the zone manager would.
    template <class F>
    TerrainZone* AddZone(const Zek::Vector2i& key, bool hires, F f)
    {
        TerrainZone* z = PlaceZone(key, hires ? ZONE_LEVEL1 : ZONE_LEVEL0, hires);
        EXPECT_TRUE(z);
        // The samples carry a border: column 0 and row 0 lie one sample outside the zone, so f is
        // called with -1 there and must cope with negative arguments. The zone's own sample (0, 0)
        // is at index kHiresEdge + 1.
        std::vector<uint16_t> samples(kHiresSampleCount);
        for (int j = 0; j < kHiresEdge; ++j)
            for (int i = 0; i < kHiresEdge; ++i)
                samples[j * kHiresEdge + i] = f(i - 1, j - 1);
        SampleLowResHeightmap(gZoneManager.GetZoneData(z->index).lowRes, samples.data(), kHiresBytes);
        // The patch system is told of the zone before it gets any data. The error table is built
        // from the full samples even when hires is false, so such a zone has real errors but no
        // full-resolution block.
        mSys->OnZoneActivated(z);
        mSys->BuildErrorTable(z->index, samples.data());
        mSys->OnLowResHeightmapLoaded(z);
        if (hires)
        {
            // The heights must be in the zone's block before the call below announces them.
            // PlaceZone acquired that block because hires was set.
            std::memcpy(z->hires->heights, samples.data(), kHiresBytes);
            mSys->OnHiresHeightmapLoaded(z);
        }
        return z;
    }

    // Leaves of a zone's tree.
    std::vector<const PatchNode*> Leaves(int zone) const
    {
        // Walks the tree from node 0 with a stack; the four children of a node lie one after
        // another from firstChild. The pointers returned lead into the tree's node array, so they
        // are to be used before the next Update or split, which can add nodes and move that array.
        std::vector<const PatchNode*> out;
        const PatchTree& t = mSys->GetTree(zone);
        std::vector<int> stack{0};
        while (!stack.empty())
        {
            const PatchNode& n = t.nodes[stack.back()];
            stack.pop_back();
            if (n.leaf)
                out.push_back(&n);
            else
                for (int c = 0; c < 4; ++c)
                    stack.push_back(n.firstChild + c);
        }
        return out;
    }

    PatchSys_SmartGrid* mSys = nullptr;
};

static uint16_t Bumpy(int x, int z)
{
    return static_cast<uint16_t>(100 + ((x * 7 + z * 13) % 17) + ((x / 37 + z / 23) % 5) * 3);
}

// The spike sits on sample (1, 1), which level 1 skips since it uses every second sample. The
// surface there is 200 instead of 300, an error of 100, and each coarser patch above it must
// report at least as much.
TEST_F(PatchSysTest, ErrorTableFollowsASpikeUpTheLevels)
{
    TerrainZone* z = AddZone(Zek::Vector2i(0, 0), true,
                             [](int x, int zz) { return static_cast<uint16_t>(x == 1 && zz == 1 ? 300 : 200); });
    const uint16_t* e = mSys->GetErrorTable(z->index);
    for (int level = 1; level <= 5; ++level)
        EXPECT_EQ(e[PatchSys_SmartGrid::ErrorIndex(level, 0, 0)], 100) << level;
    EXPECT_EQ(e[PatchSys_SmartGrid::ErrorIndex(1, 64, 0)], 0);
    // The last entry of the table. A level-1 patch is 64 samples wide, so the zone has 16 x 16 =
    // 256 of them, and the 1 + 4 + 16 + 64 = 85 coarser patches come first: 85 + 255 = 340.
    EXPECT_EQ(PatchSys_SmartGrid::ErrorIndex(1, 960, 960), 340);
    // Without samples the table is cleared in place, so e still points at it.
    mSys->BuildErrorTable(z->index, nullptr);
    EXPECT_EQ(e[0], 0);
}

TEST_F(PatchSysTest, FlatZoneFromOneKilometreStaysOnePatch)
{
    TerrainZone* z = AddZone(Zek::Vector2i(0, 0), true, [](int, int) { return uint16_t(0); });
    mSys->Update(Zek::Vector3(256.0f, 1000.0f, 256.0f));
    const auto leaves = Leaves(z->index);
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0]->level, 5);
    ASSERT_TRUE(leaves[0]->geometry);
    EXPECT_EQ(leaves[0]->geometry->indexRange, 0);
}

TEST_F(PatchSysTest, GroundNearTheCameraIsFullResolutionAndBalanced)
{
    gLandscapeSettings.heightScale = 2.56f;  // bumps of centimetres: the error splits a few hundred metres out
    TerrainZone* z = AddZone(Zek::Vector2i(0, 0), true, Bumpy);
    const Zek::Vector3 cam(100.0f, 1.5f, 300.0f);
    mSys->Update(cam);
    const PatchTree& tree = mSys->GetTree(z->index);
    int coarser = 0;
    for (const PatchNode* n : Leaves(z->index))
    {
        ASSERT_TRUE(n->geometry);
        if (n->box.DistanceSquared(cam) < 32.0f * 32.0f)
        {
            EXPECT_EQ(n->level, 0);
        }
        // Balanced: across every side the neighbour is at most one level coarser.
        if (n->level >= 4)
            continue;
        // A patch is 32 samples wide at level 0 and doubles with each level, so 128 at level 2.
        // Each probe lies one sample outside a side. One probe per side is enough to find a
        // coarser neighbour, because such a patch spans the whole side.
        const int s = 32 << n->level;
        const int probes[4][2] = {{n->sampleX - 1, n->sampleZ},
                                  {n->sampleX + s, n->sampleZ},
                                  {n->sampleX, n->sampleZ - 1},
                                  {n->sampleX, n->sampleZ + s}};
        for (const auto& p : probes)
        {
            if (p[0] < 0 || p[1] < 0 || p[0] >= 1024 || p[1] >= 1024)
                continue;
            EXPECT_FALSE(PatchSys_SmartGrid::IsCoarserAt(tree, p[0], p[1], n->level + 1));
            coarser += PatchSys_SmartGrid::IsCoarserAt(tree, p[0], p[1], n->level);
        }
    }
    // At least one side must meet a coarser patch, or the balance check above would also pass on a
    // tree of equal patches.
    EXPECT_GT(coarser, 0);
}

TEST_F(PatchSysTest, StatisticsCountTheNodesAgainstTheRoomOfTheirArrays)
{
    gLandscapeSettings.heightScale = 2.56f;
    TerrainZone* z = AddZone(Zek::Vector2i(0, 0), true, Bumpy);
    mSys->Update(Zek::Vector3(100.0f, 1.5f, 300.0f));
    // Dropping the zone's full resolution cuts its tree to the root; the array keeps its room.
    mSys->OnHiresReleased(z);
    int nodes = 0, capacity = 0;
    for (int i = 0; i < kZoneCount; ++i)
    {
        nodes += mSys->GetTree(i).nodes.Count();
        capacity += mSys->GetTree(i).nodes.GetCapacity();
    }
    // One node left against room for more than 100 makes sure the text below cannot pass with the
    // two numbers mixed up.
    ASSERT_EQ(nodes, 1);
    ASSERT_GT(capacity, 100);
    gDebugTexts.Clear();
    mSys->PrintStats(0);
    char expected[96];
    std::snprintf(expected, sizeof(expected), "Patches used: 1 (%d alloced = %.1fkb)", capacity,
                  capacity * 48 / 1024.0f);
    ASSERT_FALSE(gDebugTexts.IsEmpty());
    EXPECT_STREQ(gDebugTexts[0].text.GetBuffer(), expected);
    gDebugTexts.Clear();
}

TEST_F(PatchSysTest, ZonesWithoutFullResolutionStopAtLevelFour)
{
    TerrainZone* z = AddZone(Zek::Vector2i(0, 0), false, Bumpy);
    mSys->Update(Zek::Vector3(10.0f, 100.0f, 10.0f));
    const auto leaves = Leaves(z->index);
    EXPECT_EQ(leaves.size(), 4u);
    // Without full-resolution heights the tree may split its root once and no further, although
    // the camera is close and the ground is bumpy.
    for (const PatchNode* n : leaves)
    {
        EXPECT_EQ(n->level, 4);
        EXPECT_EQ(n->geometry->indexRange, 0);
    }
}

TEST_F(PatchSysTest, ExtremeLowResolutionIsOneRootWithLoweredEdges)
{
    t_SmartExtremeLowRes.SetBool(true);
    TerrainZone* z = AddZone(Zek::Vector2i(0, 0), false, [](int, int) { return uint16_t(50); });
    mSys->Update(Zek::Vector3(10.0f, 60.0f, 10.0f));
    const PatchTree& tree = mSys->GetTree(z->index);
    ASSERT_EQ(tree.nodes.Count(), 1);
    const PatchGeometry* g = tree.nodes[0].geometry;
    ASSERT_TRUE(g);
    EXPECT_EQ(g->indexRange, 9);
    EXPECT_EQ(g->edge, 17);
    // Heights of 50 units are 50 m here, and the vertices on the patch's border are lowered by one
    // metre. Index 17 + 1 is column 1 of row 1, the first vertex inside the border, and keeps its
    // height.
    EXPECT_FLOAT_EQ(g->positions[0].y, 49.0f);
    EXPECT_FLOAT_EQ(g->positions[16].y, 49.0f);
    EXPECT_FLOAT_EQ(g->positions[17 + 1].y, 50.0f);
    EXPECT_FLOAT_EQ(g->positions[16].x, 512.0f);
    // Switching it off collapses to the root once and refines again.
    t_SmartExtremeLowRes.SetBool(false);
    mSys->Update(Zek::Vector3(10.0f, 60.0f, 10.0f));
    EXPECT_EQ(Leaves(z->index).size(), 4u);
}

TEST_F(PatchSysTest, BalancingSplitsTowardTheProbe)
{
    TerrainZone* zone = AddZone(Zek::Vector2i(0, 0), true, [](int, int) { return uint16_t(0); });
    const int zi = zone->index;
    PatchTree& t = mSys->Tree(zi);
    // Splits a leaf and returns the index of its first child; the others follow as +x, +z and
    // both. Nodes are named by index, not by pointer, because a split adds to the array they live
    // in.
    auto split = [&](int node)
    {
        t.nodes[node].leaf = 0;
        return mSys->SplitNode(zi, node);
    };
    const int l4 = split(0);       // level 4 at (0, 0)
    const int l3 = split(l4);      // level 3: (0,0) (256,0) (0,256) (256,256)
    const int l2 = split(l3 + 2);  // level 2 at (0, 256)
    const int l1 = split(l2);      // level 1 at (0, 256)
    const int l0 = split(l1);      // level 0 at (0, 256), quadrant 0
    ASSERT_EQ(t.nodes[l0].sampleZ, 256);
    ASSERT_EQ(t.nodes[l0].level, 0);
    // The parent's -z side at (0, 255) lies in the level-3 leaf at (0, 0).
    ASSERT_TRUE(PatchSys_SmartGrid::IsCoarserAt(t, 0, 255, 1));
    // The level-0 patches at (0, 256) have a level-1 parent, so the ground across its -z side may
    // be no coarser than level 1. The level-3 leaf there has to split twice, to level 2 and then
    // to level 1 around the probe.
    mSys->Balance();
    EXPECT_FALSE(t.nodes[l3].leaf);
    EXPECT_FALSE(PatchSys_SmartGrid::IsCoarserAt(t, 0, 255, 1));
    // The level-2 child holding the probe was split too.
    const int l2probe = t.nodes[l3].firstChild + 2;
    EXPECT_EQ(t.nodes[l2probe].level, 2);
    EXPECT_FALSE(t.nodes[l2probe].leaf);
}

TEST_F(PatchSysTest, StitchingTowardACoarserNeighbourOnly)
{
    TerrainZone* zone = AddZone(Zek::Vector2i(0, 0), true, [](int, int) { return uint16_t(0); });
    TerrainZone* west = AddZone(Zek::Vector2i(-1, 0), true, [](int, int) { return uint16_t(0); });
    // This zone has no full-resolution block. It shows that the patches on the -z border are not
    // stitched toward such a zone, however coarse its tree is.
    TerrainZone* south = AddZone(Zek::Vector2i(0, -1), false, [](int, int) { return uint16_t(0); });
    (void)south;
    const int zi = zone->index;
    PatchTree& t = mSys->Tree(zi);
    auto split = [&](PatchTree& tree, int z, int node)
    {
        tree.nodes[node].leaf = 0;
        return z == zi ? mSys->SplitNode(zi, node) : mSys->SplitNode(z, node);
    };
    // Down to level 1 over the corner (0..127, 0..127), then level 0 in two level-1 nodes.
    int n4 = split(t, zi, 0);
    int n3 = split(t, zi, n4);
    int n2 = split(t, zi, n3);
    int n1 = split(t, zi, n2);     // level 1: (0,0) (64,0) (0,64) (64,64)
    int a = split(t, zi, n1 + 3);  // level 0 in (64..127, 64..127)
    split(t, zi, n1 + 1);          // level 0 in (64..127, 0..63)
    // The west zone's neighbour column at level 1 or finer: split it to level 0 along the edge.
    PatchTree& w = mSys->Tree(west->index);
    int w4 = split(w, west->index, 0);
    int w3 = split(w, west->index, w4 + 1);
    int w2 = split(w, west->index, w3 + 1);
    int w1 = split(w, west->index, w2 + 1);
    split(w, west->index, w1 + 1);
    // Calls the two steps directly because Update would refine the trees again and undo the splits
    // made by hand. Geometry comes first, since the index range is stored in it.
    mSys->UpdateAllGeometry(Zek::Vector3(0.0f, 500.0f, 0.0f));
    mSys->AssignIndexRanges();
    // (64, 64) level 0, quadrant 0: -x is the level-1 leaf at (0, 64), -z is level 0 -> range 2.
    EXPECT_EQ(t.nodes[a].geometry->indexRange, 2);
    // (0, 0) level 1, quadrant 0: -z faces a zone without full resolution, -x a finer west zone -> 0.
    EXPECT_EQ(t.nodes[n1].geometry->indexRange, 0);
    // (32, 64)... the level-1 leaf at (0, 64), quadrant 2: -x toward the west zone's level-0 -> not coarser;
    // +z toward the level-2 leaf at (0, 128) -> range 1.
    EXPECT_EQ(t.nodes[n1 + 2].geometry->indexRange, 1);
}

TEST_F(PatchSysTest, RayPickReportsHitsBeyondTheEnd)
{
    TerrainZone* z = AddZone(Zek::Vector2i(0, 0), true, [](int, int) { return uint16_t(10); });
    mSys->Update(Zek::Vector3(100.0f, 50.0f, 100.0f));
    TerrainZone* zones[1] = {z};
    Zek::Vector3 hit, normal;
    // The result counts in lengths of the given segment, not in metres. The segment runs 10 m down
    // from 50 and the ground is at 10, so the hit is 40 m down and gives 4. A negative result
    // means no hit.
    const float t = mSys->Intersect(zones, 1, Zek::Vector3(100.3f, 50.0f, 100.2f), Zek::Vector3(100.3f, 40.0f, 100.2f),
                                    &hit, &normal);
    EXPECT_NEAR(t, 4.0f, 1e-4f);
    EXPECT_NEAR(hit.y, 10.0f, 1e-4f);
    EXPECT_NEAR(normal.y, 1.0f, 1e-5f);
    // Upward, and off the terrain: nothing.
    EXPECT_LT(mSys->Intersect(zones, 1, Zek::Vector3(100, 50, 100), Zek::Vector3(100, 60, 100), nullptr, nullptr),
              0.0f);
    EXPECT_LT(mSys->Intersect(zones, 1, Zek::Vector3(-100, 50, 100), Zek::Vector3(-100, 0, 100), nullptr, nullptr),
              0.0f);
}

TEST_F(PatchSysTest, SortKeysAndDetailLayers)
{
    TerrainZone* z = AddZone(Zek::Vector2i(0, 0), true, [](int, int) { return uint16_t(0); });
    ASSERT_TRUE(z->AcquireDetail());
    z->levelBits |= ZONE_LEVEL2;
    mSys->Update(Zek::Vector3(8.0f, 5.0f, 8.0f));
    // The cell of the patch at (0, 0) is row 31.
    std::memset(z->detail->materialMap, 0x80, kMaterialMapBytes);
    // The map has 32 x 32 cells of four bytes, one byte per layer, and its rows run against z, so
    // the cell at z = 0 is in the last row. The two bytes left at 0x80 do not count as layers,
    // which makes two.
    uint8_t* cell = z->detail->materialMap + (31 * 32 + 0) * 4;
    cell[0] = 3, cell[1] = 7, cell[2] = 0x80, cell[3] = 0x80;
    Zek::TArray<PatchNode*> patches;
    for (const PatchNode* n : Leaves(z->index))
        patches.Add(const_cast<PatchNode*>(n));
    mSys->BuildSortKeys(Zek::Vector3(8, 5, 8), 0, patches);
    PatchNode* first = patches[0];
    EXPECT_EQ(first->sampleX, 0);
    EXPECT_EQ(first->sampleZ, 0);
    EXPECT_EQ(first->geometry->detailCount, 2);
    EXPECT_EQ(first->geometry->detailIds[0], 3);
    EXPECT_EQ(first->geometry->detailIds[1], 7);
    EXPECT_EQ(first->geometry->sortKey >> 29, 2u);
    EXPECT_EQ((first->geometry->sortKey >> 8) & 7, 0u);
    for (int i = 1; i < patches.Count(); ++i)
        EXPECT_LE(patches[i - 1]->geometry->sortKey, patches[i]->geometry->sortKey);
    // Shadow and depth passes: near to far by the patch's own distance, no layers.
    mSys->BuildSortKeys(Zek::Vector3(8, 5, 8), 3, patches);
    for (int i = 0; i < patches.Count(); ++i)
    {
        EXPECT_EQ(patches[i]->geometry->detailCount, 0);
        if (i > 0)
        {
            EXPECT_LE(patches[i - 1]->geometry->distance, patches[i]->geometry->distance);
        }
    }
    // Reflection: the zone's distance in the high half, the patch's in the low half.
    mSys->BuildSortKeys(Zek::Vector3(8, 5, 8), 2, patches);
    // The camera is 5 m above flat ground inside the zone, so the zone's distance is 5. The bits
    // of floats that are not negative sort like the numbers themselves, so the upper half of the
    // key can hold the top 16 bits of the distance, 0x40A0 here.
    float d = 5.0f;
    uint32_t bits;
    std::memcpy(&bits, &d, 4);
    EXPECT_EQ(patches[0]->geometry->sortKey >> 16, bits >> 16);
    z->ReleaseDetail();
}
