// Foliage without a renderer: "foliage.xml", the tree loading order on a stand-in tree source, zone
// instances from "foliage2.raw" (limits, damaged files), cells, card views, level-of-detail classes, the
// segment and volume queries, and mutated files under the sanitizers.
#include "engine/landscape/Foliage.h"

#include "engine/core/ByteOrder.h"
#include "engine/core/Matrix4.h"
#include "engine/render/ResourceFactory.h"
#include "engine/scene/RenderQueue.h"
#include "engine/scene/SceneQueries.h"

#include "tests/support/LogCapture.h"
#include "tests/support/Mutate.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Every tree is a 2 x 10 x 2 m box with one card view of 4 points; versions and caches as the test says.
class StandInTrees final : public IFoliageTreeSource
{
public:
    // Stands for the version in the tree file's header. TreeLoadOrder shows its effect on
    // LoadTree: with 0 the load fails although binary and full are true, with 6 a failed binary is
    // followed by Generate, and with 7 it is not.
    int version = 7;
    bool binary = true;
    bool full = true;
    // Calls are counted on entry, before the result is known, so a failed attempt counts too.
    // TreeLoadOrder compares generations with the number it expects.
    int headers = 0, binaries = 0, generations = 0;

    int ReadHeader(const char*) override
    {
        ++headers;
        return version;
    }
    bool LoadBinary(FoliageTreeType& type, const char*) override
    {
        ++binaries;
        // The type is filled only on success, so after a failed load the test sees just what
        // LoadTree itself left in it.
        if (binary)
            Fill(type);
        return binary;
    }
    bool Generate(const char*, FoliageTreeType& type) override
    {
        ++generations;
        if (full)
            Fill(type);
        return full;
    }
    // Both loading routes end here, so a tree read from its binary and a generated one have the
    // same geometry. The lists are cleared first, which lets the same type be filled again without
    // doubling its vertices or views.
    static void Fill(FoliageTreeType& type)
    {
        static const float kCorners[8][3] = {{-1, 0, -1},  {1, 0, -1},  {1, 0, 1},  {-1, 0, 1},
                                             {-1, 10, -1}, {1, 10, -1}, {1, 10, 1}, {-1, 10, 1}};
        // Twelve triangles, two for each side of the box, as indices into kCorners. In this order
        // their right-hand normals point into the box: 0, 1, 5 gives +z on the side at z = -1.
        static const uint16_t kFaces[] = {0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6,
                                          3, 0, 4, 3, 4, 7, 4, 5, 6, 4, 6, 7, 0, 2, 1, 0, 3, 2};
        type.branchVertices.Clear();
        for (const auto& c : kCorners)
        {
            MeshVertex v;
            v.position = Zek::Vector3(c[0], c[1], c[2]);
            type.branchVertices.Add(v);
        }
        type.branchIndices.Clear();
        for (size_t i = 0; i < sizeof(kFaces) / sizeof(kFaces[0]); i += 3)
        {
            // The second and third index change places, which turns the normals outward: 0, 1, 5
            // is stored as 0, 5, 1 and now faces -z.
            type.branchIndices.Add(kFaces[i]);
            type.branchIndices.Add(kFaces[i + 2]);
            type.branchIndices.Add(kFaces[i + 1]);
        }
        type.bounds = Zek::AABB(Zek::Vector3(-1, 0, -1), Zek::Vector3(1, 10, 1));
        type.views.Clear();
        for (int i = 0; i < 3; ++i)
        {
            FoliageCardView& v = type.views.Add();
            v = FoliageCardView();
            v.atlasW = 35;
            v.atlasH = 70;
            v.sizeX = 1.0f;
            v.sizeY = 10.0f;
            v.pointCount = 4;
            // Point 0 keeps its default; the other three are set to corners of the unit square.
            v.points[1] = {1, 0};
            v.points[2] = {1, 1};
            v.points[3] = {0, 1};
        }
        // The offset is half of one view's sector, about 60.017 degrees. Dividing by 360.1 instead
        // of 360 keeps a full turn below the view count: 360 * 3 / 360.1 is 2.999, which still
        // truncates to view 2.
        type.viewAngleOffset = 360.1f / 3.0f / 2.0f;
        type.viewsPerDegree = 3.0f / 360.1f;
    }
};

// Writes the tree list with paths trees/t0.xml, trees/t1.xml and so on. View j of a tree gets the
// atlas position (10 * j, j), so a test can tell from x alone which view it is reading. The list
// element's name depends on the version, as the reader expects.
std::string FoliageXml(int trees, int version = 7, int views = 1)
{
    std::string s = "<Foliage Ver=\"" + std::to_string(version) + "\"><Trees>";
    for (int i = 0; i < trees; ++i)
    {
        s += "<Tree Exported=\"trees/t" + std::to_string(i) + ".xml\"><" +
             std::string(version > 1 ? "Views" : "Cards") + ">";
        for (int j = 0; j < views; ++j)
            s += "<V AtlasPos=\"" + std::to_string(10 * j) + " " + std::to_string(j) + "\"/>";
        s += std::string("</") + (version > 1 ? "Views" : "Cards") + "></Tree>";
    }
    s += "</Trees></Foliage>";
    return s;
}

struct TreeRecord
{
    float angle, x, y, z, scale;
    uint8_t type;
};

// Builds the file image: a little-endian 32-bit count, then 24 bytes per record. A count of 0 or
// more is written as given, even if it disagrees with the data, which is how a test makes a
// damaged file. A negative count stands for the true number of records.
std::vector<uint8_t> FoliageRaw(const std::vector<TreeRecord>& records, int count = -1)
{
    std::vector<uint8_t> out(4 + records.size() * 24, 0);
    Zek::WriteLEI32(out.data(), count < 0 ? static_cast<int32_t>(records.size()) : count);
    for (size_t i = 0; i < records.size(); ++i)
    {
        uint8_t* r = out.data() + 4 + i * 24;
        Zek::WriteLEF32(r, records[i].angle);
        Zek::WriteLEF32(r + 4, records[i].x);
        Zek::WriteLEF32(r + 8, records[i].y);
        Zek::WriteLEF32(r + 12, records[i].z);
        Zek::WriteLEF32(r + 16, records[i].scale);
        // The type is a single byte at offset 20; bytes 21 to 23 stay zero from the vector's fill.
        r[20] = records[i].type;
    }
    return out;
}

// An orthographic box reaching 1e5 each way on the three axes. Trees placed within a zone lie well
// inside it, so distance alone decides the visibility results and not the view's edges.
Zek::Frustum SeeEverything()
{
    Zek::Frustum f;
    f.FromMatrix(Zek::Matrix4::Ortho(-1e5f, 1e5f, 1e5f, -1e5f, -1e5f, 1e5f));
    return f;
}

class Foliage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // gFoliage is global and outlives each test, so the source is put in place and leftovers
        // are dropped before a case starts.
        gFoliage.SetTreeSource(&mTrees);
        gFoliage.Unload();
        mLog.Start();
    }
    void TearDown() override
    {
        // Zones are emptied while the tree types still exist; Unload comes after.
        for (int i = 0; i < kZoneCount; ++i)
            gFoliage.ClearZone(gFoliage.GetZone(i));
        gFoliage.Unload();
        // mTrees dies with the fixture, so the global must not go on pointing at it.
        gFoliage.SetTreeSource(nullptr);
        mLog.Stop();
    }
    std::string WriteXml(const std::string& text)
    {
        const std::string path = mDir.File("foliage.xml");
        WriteWholeFile(path, text);
        return path;
    }
    // Types loaded from n stand-in trees.
    void LoadTypes(int n)
    {
        // A failed ASSERT leaves only this helper; the calling test would carry on with fewer
        // types than it asked for.
        ASSERT_GT(gFoliage.ReadFoliageXml(WriteXml(FoliageXml(n)).c_str()), 0);
        for (FoliageTreeType* t : gFoliage.treeTypes)
            ASSERT_TRUE(gFoliage.LoadTree(t->path.GetBuffer(), *t));
    }
    // Fills zone 0 and returns it, so references from two calls name the same zone. The origin is
    // set before the instances because their positions are offset by it: a record at x = 10 lands
    // at 522. The raw bytes live only until the return. Tree types must be loaded first, since
    // records with an unknown type are dropped.
    FoliageZone& ZoneWith(const std::vector<TreeRecord>& records, int count = -1)
    {
        FoliageZone& zone = gFoliage.GetZone(0);
        gFoliage.SetZoneOrigin(zone, Zek::Vector2(512.0f, 0.0f));
        const std::vector<uint8_t> raw = FoliageRaw(records, count);
        gFoliage.SetupZoneInstances(zone, raw.data(), static_cast<int>(raw.size()));
        gFoliage.RegisterZone(zone);
        return zone;
    }

    StandInTrees mTrees;
    LogCapture mLog;
    ScratchDir mDir{"zel_foliage_"};
};
}  // namespace

TEST_F(Foliage, ThirtyTwoTreesLoadAndThirtyThreeLoadNone)
{
    // The return value is the file's version, and 0 means the file was refused or could not be
    // read.
    EXPECT_EQ(gFoliage.ReadFoliageXml(WriteXml(FoliageXml(32)).c_str()), 7);
    EXPECT_EQ(gFoliage.treeTypes.Count(), 32);
    EXPECT_EQ(gFoliage.ReadFoliageXml(WriteXml(FoliageXml(33)).c_str()), 0);
    EXPECT_TRUE(mLog.Has("Too many trees (33). Max allowed is 32"));
    EXPECT_EQ(gFoliage.ReadFoliageXml((mDir.Path() + "/missing.xml").c_str()), 0);
}

TEST_F(Foliage, ViewListsAndBrushes)
{
    // Version 1 reads "Cards", later versions "Views"; at most 8 positions.
    ASSERT_EQ(gFoliage.ReadFoliageXml(WriteXml(FoliageXml(1, 1, 2)).c_str()), 1);
    // The second view was written as "10 1", so x is 10.
    EXPECT_EQ(gFoliage.treeTypes[0]->atlasPos[1].x, 10);
    ASSERT_EQ(gFoliage.ReadFoliageXml(WriteXml(FoliageXml(1, 2, 10)).c_str()), 2);
    // Ten positions are in the file. The eighth, j = 7, has x = 70 and is the last one kept.
    EXPECT_EQ(gFoliage.treeTypes[0]->atlasPos[7].x, 70);

    // Five trees make index 4 the last valid one. Of the brush's entries 4, 5 and -1, the latter
    // two name no tree and are dropped, which leaves one.
    ASSERT_EQ(
        gFoliage.ReadFoliageXml(
            WriteXml("<F Ver=\"3\"><Trees><T Exported=\"courses/old_course/trees/a.xml\"/><T/><T/><T/><T/></Trees>"
                     "<brushes><B Density=\"9\"><E Tree=\"4\"/><E Tree=\"5\"/><E Tree=\"-1\"/></B></brushes></F>")
                .c_str()),
        3);
    // The folder of the old course is cut from the path and the rest is resolved like any other
    // course path.
    EXPECT_EQ(std::string(gFoliage.treeTypes[0]->path.GetBuffer()),
              std::string(MakeCoursePath(nullptr, "trees/a.xml").GetBuffer()));
    ASSERT_EQ(gFoliage.brushes.Count(), 1);
    EXPECT_EQ(gFoliage.brushes[0].density, 9);
    ASSERT_EQ(gFoliage.brushes[0].trees.Count(), 1);
    EXPECT_EQ(gFoliage.brushes[0].trees[0].tree, 4);
}

TEST_F(Foliage, TreeLoadOrder)
{
    // The third and fourth rows hold the rule: a missing binary at version 7 fails at once, while
    // at version 6 one generation is tried and may fail as well. In the last row the binary would
    // load, but version 0 stops the load before that matters.
    const struct
    {
        int version;
        bool binary, full, loads;
        int generations;
        const char* message;
    } cases[] = {
        {7, true, true, true, 0, nullptr},
        {6, false, true, true, 1, "Could not load the tree binary"},
        {7, false, true, false, 0, "Could not load the tree binary"},
        {6, false, false, false, 1, "correctly named in 'foliage.xml'"},
        {0, true, true, false, 0, "Please verify that the tree actually exists"},
    };
    for (const auto& c : cases)
    {
        mLog.Start();
        // Assigning over the object resets the counters and keeps its address, which gFoliage
        // still holds from SetUp.
        mTrees = StandInTrees();
        mTrees.version = c.version;
        mTrees.binary = c.binary;
        mTrees.full = c.full;
        FoliageTreeType type;
        EXPECT_EQ(gFoliage.LoadTree("trees/a.xml", type), c.loads) << c.version;
        EXPECT_EQ(mTrees.generations, c.generations);
        if (c.message)
        {
            EXPECT_TRUE(mLog.Has(c.message)) << c.message;
        }
        // Collision data must exist exactly when the load succeeded, for the generated tree as
        // well as the binary one.
        EXPECT_EQ(!type.collision.IsEmpty(), c.loads);
    }
}

TEST_F(Foliage, InstanceLimitsAndDamagedFiles)
{
    LoadTypes(2);
    // One record more than a zone accepts. The surplus is cut off and logged, and the remaining
    // 10922 are still placed.
    std::vector<TreeRecord> many(10923, TreeRecord{0, 10, 0, 10, 1, 0});
    EXPECT_EQ(ZoneWith(many).instances.Count(), 10922);
    EXPECT_TRUE(mLog.Has("Zone <1024, 0>. Clamping foliage instances from 10923 to 10922"));
    gFoliage.ClearZone(gFoliage.GetZone(0));

    // A count past the data, an unknown tree type, a broken scale: only sound whole records are placed.
    FoliageZone& zone =
        ZoneWith({{0, 1, 0, 1, 1, 0}, {0, 2, 0, 2, 1, 9}, {0, 3, 0, 3, NAN, 1}, {0, 4, 0, 4, 1, 1}}, 50);
    // The first and fourth records remain. Type 9 is beyond the two loaded types, the third has a
    // NaN scale, and the claimed 50 records end with the four that are there.
    EXPECT_EQ(zone.instances.Count(), 2);
    gFoliage.ClearZone(zone);

    // Registering a zone without instances gives it no proxy, shown by -1.
    EXPECT_EQ(ZoneWith({}, 0).proxy, -1);
    EXPECT_EQ(ZoneWith({}, -5).instances.Count(), 0);
    // Null data of length 0 is accepted and still marks the cards for a rebuild.
    gFoliage.SetupZoneInstances(zone, nullptr, 0);
    EXPECT_TRUE(zone.cardsDirty);
}

TEST_F(Foliage, CellsSplitBeyondTheBucketSize)
{
    LoadTypes(1);
    // The second tree stands this far from the first along x: 300 m apart needs two cells, 100 m
    // fits in one.
    const struct
    {
        float apart;
        int cells;
    } cases[] = {{300.0f, 2}, {100.0f, 1}};
    for (const auto& c : cases)
    {
        FoliageZone& zone = ZoneWith({{0, 10, 0, 10, 1, 0}, {90, 10 + c.apart, 0, 10, 1, 0}});
        EXPECT_EQ(zone.cells.Count(), c.cells) << c.apart;
        EXPECT_EQ(zone.proxy >= 0, true);
        int covered = 0;
        for (const FoliageCell& cell : zone.cells)
        {
            // Cells own consecutive runs of the instance array. Each must begin where the one
            // before ended, so no instance is skipped or drawn twice, and the counts must add up
            // to 2.
            EXPECT_EQ(cell.firstInstance, covered);
            covered += cell.instanceCount;
        }
        EXPECT_EQ(covered, 2);
        gFoliage.ClearZone(zone);
    }
    // Every centre on one side still gives cells of one and the rest.
    FoliageZone& zone = ZoneWith({{0, 10, 0, 10, 1, 0}, {0, 10, 0, 10, 1, 0}, {0, 400, 0, 10, 1, 0}});
    EXPECT_GE(zone.cells.Count(), 2);
}

TEST_F(Foliage, InstanceTransformAndCardView)
{
    LoadTypes(1);
    FoliageZone& zone = ZoneWith({{90, 10, 5, 20, 2, 0}});
    const FoliageInstance& inst = zone.instances[0];
    // The zone origin (512, 0) is added to x and z: 512 + 10 = 522, while the height stays as
    // recorded.
    EXPECT_EQ(inst.position, Zek::Vector3(522, 5, 20));
    // 90 degrees about +y turns +x into -z.
    const Zek::Vector3 x = inst.GetMatrix().TransformPoint(Zek::Vector3(1, 0, 0)) - inst.position;
    EXPECT_NEAR(x.x, 0.0f, 1e-5f);
    // The length 2 is the record's scale, applied along with the turn.
    EXPECT_NEAR(x.z, -2.0f, 1e-5f);
    // The 10 m box at scale 2, standing at height 5: 5 + 10 * 2 = 25.
    EXPECT_FLOAT_EQ(inst.box.max.y, 25.0f);

    const FoliageTreeType& type = *gFoliage.treeTypes[0];
    const Zek::Vector3 tree(0, 0, 0);
    // The expected views fit a heading measured from +z, plus the offset, times viewsPerDegree.
    // For the camera at -z this is (180 + 60.017) * 3 / 360.1 = 1.9996, so view 1, just short of
    // the step to 2. At +z it is 0.5, so view 0.
    EXPECT_EQ(CFoliage::CardViewFor(type, tree, 0.0f, Zek::Vector3(0, 0, -50)), 1);
    EXPECT_EQ(CFoliage::CardViewFor(type, tree, 0.0f, Zek::Vector3(0, 0, 50)), 0);
    EXPECT_EQ(CFoliage::CardViewFor(type, tree, 0.0f, Zek::Vector3(-50, 0, -1)), 2);
}

TEST_F(Foliage, LevelOfDetailClasses)
{
    EXPECT_FLOAT_EQ(CFoliage::LodDistance(1.0f), 78.0f);
    EXPECT_FLOAT_EQ(CFoliage::LodDistance(10.0f), 256.0f);
    LoadTypes(1);
    // Card size 1: the view is 35 pixels wide for 1 m.
    FoliageZone& zone = ZoneWith({{0, 0, 0, 0, 1, 0}});
    const Zek::Vector3 tree = zone.instances[0].position;
    // The cards are built before any visibility query because this sets cardSize. The distances
    // below hold only for size 1, hence the assertion that follows.
    gFoliage.BuildZoneCards(zone, tree + Zek::Vector3(0, 0, 100));
    ASSERT_FLOAT_EQ(zone.instances[0].cardSize, 1.0f);
    // Card size 1 ends the mesh at 78 m, so 80 m leaves only the card and 75 m falls in the fade
    // just before it. The band passed below runs from 0 to 11 m: 5 m lies inside it and 50 m
    // beyond it.
    const struct
    {
        float distance;
        int list;  // 0 near, 1 middle, 2 cross-fade, -1 cards only
    } cases[] = {{75, 2}, {50, 1}, {5, 0}, {80, -1}};
    for (const auto& c : cases)
    {
        FoliageVisibleSet set;
        // Each distance counts as a view of its own, so the counter moves on before the query.
        ++gRenderViewCounter;
        gFoliage.UpdateCellVisibility(zone.cells[0], tree + Zek::Vector3(c.distance, 0, 0), SeeEverything(), 0.0f,
                                      11.0f, set);
        const int counts[3] = {set.nearBlended.Count(), set.middleOpaque.Count(), set.crossFade.Count()};
        // The tree must be in exactly one list. A case of -1 matches no index, so all three lists
        // have to be empty.
        for (int l = 0; l < 3; ++l)
            EXPECT_EQ(counts[l], l == c.list ? 1 : 0) << c.distance;
    }
    // Without a translucency band (render to texture) nothing is near.
    FoliageVisibleSet set;
    ++gRenderViewCounter;
    gFoliage.UpdateCellVisibility(zone.cells[0], tree + Zek::Vector3(5, 0, 0), SeeEverything(), -1.0f, -1.0f, set);
    EXPECT_EQ(set.nearBlended.Count(), 0);
    EXPECT_EQ(set.middleOpaque.Count(), 1);
}

TEST_F(Foliage, SegmentAndVolumeQueries)
{
    LoadTypes(1);
    ZoneWith({{0, 10, 0, 10, 1, 0}, {0, 30, 0, 10, 1, 0}});
    // Along x at 5 m height: the first box starts at x = 521.
    EXPECT_FLOAT_EQ(gFoliage.IntersectSegment(Zek::Vector3(500, 5, 10), Zek::Vector3(600, 5, 10), true), 21.0f);
    EXPECT_NEAR(gFoliage.IntersectSegment(Zek::Vector3(500, 5, 10), Zek::Vector3(600, 5, 10), false), 21.0f, 1e-3f);
    // A miss returns -1: this segment passes 40 m over the trees, and the next one ends at x =
    // 510, short of the first box at 521.
    EXPECT_EQ(gFoliage.IntersectSegment(Zek::Vector3(500, 50, 10), Zek::Vector3(600, 50, 10), true), -1.0f);
    EXPECT_EQ(gFoliage.IntersectSegment(Zek::Vector3(500, 5, 10), Zek::Vector3(510, 5, 10), true), -1.0f);

    FoliageInstance* found[4];
    // The trees cover x from 521 to 523 and from 541 to 543, so both lie inside.
    const Zek::AABB box(Zek::Vector3(520, 0, 0), Zek::Vector3(545, 20, 20));
    EXPECT_EQ(gFoliage.QueryVolume(box, found, 4), 2);
    // The result never exceeds the room given, so the caller's array cannot be overrun; with room
    // for 0 nothing is reported.
    EXPECT_EQ(gFoliage.QueryVolume(box, found, 1), 1);
    EXPECT_EQ(gFoliage.QueryVolume(box, found, 0), 0);
    SceneTreeInstance trees[4];
    ASSERT_EQ(gFoliage.QueryVolume(box, trees, 4), 2);
    // The scene's form of the query hands out the tree type's own collision object, not a copy, so
    // it is valid only as long as the type stays loaded.
    EXPECT_EQ(trees[0].collision, &gFoliage.treeTypes[0]->collision);
}

TEST_F(Foliage, ZoneVisibilityAndSorting)
{
    LoadTypes(1);
    FoliageZone& zone = ZoneWith({{0, 10, 0, 10, 1, 0}, {0, 40, 0, 10, 1, 0}, {0, 400, 0, 10, 1, 0}});
    TerrainZone tz;
    // The index ties this terrain zone to foliage zone 0, which ZoneWith filled.
    tz.index = 0;
    tz.levelBits = ZONE_LEVEL2;
    VisibleSet set;
    set.zones.Add(&tz);
    ++gRenderViewCounter;
    // The camera stands at x = 572, which is 50, 20 and 340 m from the trees at 522, 552 and 912.
    // The first two are in mesh range, and both are beyond the near band.
    const Zek::Vector3 camera(512 + 60, 2, 10);
    gFoliage.UpdateZoneVisibility(camera, SeeEverything(), set, true, true, false);
    ASSERT_NE(set.foliage, nullptr);
    // The visibility pass itself rebuilt the cards that filling the zone had marked dirty.
    EXPECT_FALSE(zone.cardsDirty);
    EXPECT_EQ(set.foliage->cells.Count(), zone.cells.Count());
    ASSERT_EQ(set.foliage->middleOpaque.Count(), 2);
    // Sorting is a separate step after the lists are filled. The tree 20 m away must now come
    // before the one at 50 m, and the cells must run by rising key.
    gFoliage.UpdateVisibility(camera, set);
    EXPECT_LT(set.foliage->middleOpaque[0]->distanceSq, set.foliage->middleOpaque[1]->distanceSq);
    EXPECT_LE(set.foliage->cells[0]->sortKey, set.foliage->cells.Last()->sortKey);

    // Outside the detail window, or in the reflection, one batch stands for the zone.
    tz.levelBits = ZONE_LEVEL1;
    // The same set is passed again, so the pass has to replace the earlier cells and the two
    // middle trees instead of adding to them.
    gFoliage.UpdateZoneVisibility(camera, SeeEverything(), set, true, true, false);
    ASSERT_EQ(set.foliage->cells.Count(), 1);
    EXPECT_EQ(set.foliage->cells[0], &zone.wholeZone);
    EXPECT_EQ(set.foliage->middleOpaque.Count(), 0);
}

TEST_F(Foliage, MutatedFilesAreSurvived)
{
    LoadTypes(3);
    const std::vector<uint8_t> seed =
        FoliageRaw({{0, 10, 0, 10, 1, 0}, {45, 100, 3, 300, 2, 1}, {10, 5, 1, 5, 0.5f, 2}});
    zeltest::Mutator mutator(29, {"<", ">", "\"", "Tree", "Views", "Exported", "-1", "999"});
    for (int i = 0; i < zeltest::FuzzCount(300); ++i)
    {
        std::vector<uint8_t> bytes = mutator.Mutate(seed);
        FoliageZone& zone = gFoliage.GetZone(1);
        // Damaged records go through the whole life of a zone: setup, registration, cards, a
        // segment query and clearing. No result is checked, as the test only asks that nothing
        // crashes. Clearing at the end gives the next round an empty zone.
        gFoliage.SetupZoneInstances(zone, bytes.data(), static_cast<int>(bytes.size()));
        gFoliage.RegisterZone(zone);
        gFoliage.BuildZoneCards(zone, Zek::Vector3(0, 0, 0));
        gFoliage.IntersectSegment(Zek::Vector3(0, 5, 10), Zek::Vector3(600, 5, 10), false);
        gFoliage.ClearZone(zone);
    }
    const std::string xml =
        FoliageXml(3, 7, 3) + "<brushes><B Density=\"4\"><E Tree=\"1\" Probability=\"0.5\"/></B></brushes>";

    for (int i = 0; i < zeltest::FuzzCount(300); ++i)
    {
        WriteXml(mutator.Mutate(xml));
        gFoliage.ReadFoliageXml((mDir.Path() + "/foliage.xml").c_str());
        // However the damaged list parses, the limit of 32 tree types must hold.
        ASSERT_LE(gFoliage.treeTypes.Count(), 32);
    }
}
