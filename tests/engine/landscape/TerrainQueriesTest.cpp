/*
 * Checks ground queries by height, segment, sphere and rectangle on two neighbouring zones whose
 * height maps come from simple formulas, so expected answers can be worked out by hand. The
 * fixture resets the shared zone manager, places both zones and then writes their samples
 * directly; the tests query the manager in world coordinates. Samples lie 0.5 m apart and a zone
 * spans 1024 cells, or 512 m, so sample (i, j) of zone (0, 0) is at x = i / 2, z = j / 2.
 */
#include "LandscapeTestSupport.h"

#include <cmath>

namespace
{

// Zones (0, 0) and (-1, 0) with full-resolution heights given by a function of the sample (i, j).
class TerrainQueries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreshZoneManager();
        gLandscapeSettings.heightScale = 256.0f;  // one metre per raw unit
        mZone = PlaceZone(Zek::Vector2i(0, 0), ZONE_LEVEL1, true);
        mWest = PlaceZone(Zek::Vector2i(-1, 0), ZONE_LEVEL1, true);
        ASSERT_NE(mZone, nullptr);
        ASSERT_NE(mWest, nullptr);
        // The two diagonals of a cell can differ: cell (40, 60) has 10 at both ends of one and 12
        // and 13 on the other, so splitting it the wrong way gives 12.5 instead of 10 at its
        // midpoint.
        Fill(mZone, [](int i, int j) { return 10 + (i * 7 + j * 3) % 5; });
        Fill(mWest, [](int i, int) { return i == 1023 ? 40 : i == 1024 ? 50 : 1; });
    }
    void TearDown() override
    {
        gZoneManager.UnloadCourse();
        gLandscapeSettings.heightScale = 1.0f;
    }
    // Indices start at -1 because the map keeps a border sample on every side; the + 1 puts sample
    // -1 at array index 0.
    template <class F>
    static void Fill(TerrainZone* z, F f)
    {
        for (int j = -1; j <= 1025; ++j)
            for (int i = -1; i <= 1025; ++i)
                z->hires->heights[(j + 1) * kHiresEdge + i + 1] = static_cast<uint16_t>(f(i, j));
    }
    static float Sample(TerrainZone* z, int i, int j)
    {
        return static_cast<float>(z->hires->heights[(j + 1) * kHiresEdge + i + 1]);
    }
    TerrainZone* mZone = nullptr;
    TerrainZone* mWest = nullptr;
};

TEST_F(TerrainQueries, HeightsLieOnTheCellTriangles)
{
    Zek::Vector3 normal(9.0f, 9.0f, 9.0f);
    // On a sample: that sample's height.
    EXPECT_NEAR(gZoneManager.GetHeight(Zek::Vector3(20.0f, 0.0f, 30.0f), &normal, -1.0f), Sample(mZone, 40, 60), 1e-4f);
    // Cell midpoints: the mean over the cell's diagonal, C0-C3 for even cells and C1-C2 for odd ones.
    struct
    {
        int i, j;
    } const cells[] = {{40, 60}, {41, 60}, {7, 8}, {8, 8}};
    for (const auto& c : cells)
    {
        const float h =
            gZoneManager.GetHeight(Zek::Vector3(c.i * 0.5f + 0.25f, 0.0f, c.j * 0.5f + 0.25f), &normal, -1.0f);
        // C0 is (i, j), C1 (i + 1, j), C2 (i, j + 1) and C3 (i + 1, j + 1). Cell (7, 8) is odd, so
        // it expects (10 + 11) / 2 = 10.5, where the other diagonal would give 13.
        const float want = ((c.i + c.j) % 2 == 0) ? (Sample(mZone, c.i, c.j) + Sample(mZone, c.i + 1, c.j + 1)) * 0.5f
                                                  : (Sample(mZone, c.i + 1, c.j) + Sample(mZone, c.i, c.j + 1)) * 0.5f;
        EXPECT_NEAR(h, want, 1e-3f) << c.i << "," << c.j;
        EXPECT_NEAR(normal.Length(), 1.0f, 1e-5f);
        EXPECT_GT(normal.y, 0.0f);
    }
    EXPECT_FLOAT_EQ(gZoneManager.GetHeightRaw(Zek::Vector2(20.4f, 30.4f)), Sample(mZone, 40, 60));
}

TEST_F(TerrainQueries, ZoneEdgesBelongToTheZoneAbove)
{
    // Just west of x = 0 is the west zone's last column, between its samples 1023 (40) and 1024 (50).
    const float h = gZoneManager.GetHeight(Zek::Vector3(-0.0001f, 0.0f, 100.25f), nullptr, -1.0f);
    // Interpolation gives about 49.998 here, while the raw lookup below rounds the index down to
    // sample 1023.
    EXPECT_NEAR(h, 50.0f, 0.01f);
    EXPECT_FLOAT_EQ(gZoneManager.GetHeightRaw(Zek::Vector2(-0.0001f, 100.0f)), 40.0f);
    // Both zones have a sample at x = 0, 50 in the west and 10 here, so the answer tells which
    // zone owns the border.
    EXPECT_FLOAT_EQ(gZoneManager.GetHeightRaw(Zek::Vector2(0.0f, 100.0f)), Sample(mZone, 0, 200));
}

TEST_F(TerrainQueries, NothingAnswersWithoutFullResolution)
{
    Zek::Vector3 normal(9.0f, 9.0f, 9.0f);
    EXPECT_FLOAT_EQ(gZoneManager.GetHeight(Zek::Vector3(700.0f, 0.0f, 10.0f), &normal, -1.0f), -1.0f);
    EXPECT_FLOAT_EQ(normal.x, 9.0f) << "the normal is left alone";
    EXPECT_FLOAT_EQ(gZoneManager.GetHeightRaw(Zek::Vector2(700.0f, 10.0f)), -1.0f);
    Zek::Vector3 tri[3];
    // A miss is reported as -1 because a distance of 0 is a valid hit, for a segment that starts
    // on the ground.
    EXPECT_FLOAT_EQ(gZoneManager.IntersectSegment(Zek::Vector3(700, 50, 10), Zek::Vector3(0, -1, 0), 100.0f, tri),
                    -1.0f);
    Zek::TArray<CollisionContact> contacts;
    gZoneManager.CollectTriangles(Zek::Vector3(700, 0, 10), 5.0f, contacts, 2, 0.0f);
    EXPECT_EQ(contacts.Count(), 0);
}

TEST_F(TerrainQueries, SegmentsHitGroundAheadButNotAtTheirEnd)
{
    Fill(mZone, [](int, int) { return 10; });
    Zek::Vector3 tri[3];
    const Zek::Vector3 down(0.0f, -1.0f, 0.0f);
    // A hit counts from distance 0 up to, but not including, the length: 15 - 10 = 5 lies within
    // 8, while a length of exactly 5 misses.
    EXPECT_FLOAT_EQ(gZoneManager.IntersectSegment(Zek::Vector3(100.1f, 15.0f, 100.2f), down, 8.0f, tri), 5.0f);
    EXPECT_NEAR(tri[0].y, 10.0f, 1e-5f);
    EXPECT_GE(tri[0].x, 100.0f) << "corners in world coordinates";
    EXPECT_FLOAT_EQ(gZoneManager.IntersectSegment(Zek::Vector3(100.1f, 15.0f, 100.2f), down, 5.0f, tri), -1.0f)
        << "ending exactly on the ground";
    EXPECT_FLOAT_EQ(gZoneManager.IntersectSegment(Zek::Vector3(100.1f, 10.0f, 100.2f), down, 5.0f, tri), 0.0f)
        << "starting on the ground";
    EXPECT_FLOAT_EQ(
        gZoneManager.IntersectSegment(Zek::Vector3(100.1f, 5.0f, 100.2f), Zek::Vector3(0, 1, 0), 10.0f, tri), -1.0f)
        << "upward through the ground";
    // A slanted segment across many cells meets the ground where it comes down to 10 m.
    Zek::Vector3 dir(3.0f, -1.0f, 0.0f);
    dir.Normalize();
    const float t = gZoneManager.IntersectSegment(Zek::Vector3(50.0f, 12.0f, 50.0f), dir, 20.0f, tri);
    // Dropping 2 m takes 2 * sqrt(10) = 6.32 m along the segment, 6 m of it in x, or twelve cells.
    EXPECT_NEAR(t, 2.0f / -dir.y, 1e-3f);
}

TEST_F(TerrainQueries, SphereContactsStopAtEight)
{
    Fill(mZone, [](int, int) { return 10; });
    Zek::TArray<CollisionContact> contacts;
    // A sphere sunk into flat ground over a 2 x 2 block of cells touches all eight triangles and more.
    gZoneManager.CollectTriangles(Zek::Vector3(100.5f, 10.2f, 100.5f), 0.9f, contacts, 2, 0.0f);
    // At ground height the sphere reaches sqrt(0.81 - 0.04) = 0.88 m sideways. Along z = 100 that
    // covers x from 99.78 to 101.22, which is four columns of two triangles each.
    ASSERT_EQ(contacts.Count(), 8);
    // Row 199 alone (z 99.5 to 100) has eight touching triangles: they fill the array before the cells the
    // centre lies over are looked at.
    for (const CollisionContact& c : contacts)
    {
        EXPECT_GT(c.normal.y, 0.0f);
        EXPECT_LT(c.point.z, 100.1f);
        EXPECT_GT(c.point.x, 99.0f) << "contact points in world coordinates";
    }
    EXPECT_LT(contacts[0].point.x, contacts[7].point.x) << "lowest column first";

    Zek::TArray<CollisionContact> border;
    gZoneManager.CollectTriangles(Zek::Vector3(0.05f, 10.1f, 300.0f), 0.2f, border, 2, 0.0f);
    bool west = false, east = false;
    for (const CollisionContact& c : border)
    {
        west = west || c.point.x < 0.0f;
        east = east || c.point.x >= 0.0f;
    }
    EXPECT_TRUE(west && east) << "a sphere on a zone border touches both zones";
}

TEST_F(TerrainQueries, ZonesInRectGoRowByRow)
{
    TerrainZone* out[8];
    EXPECT_EQ(gZoneManager.GetZonesInRect(-10, -10, 10, 10, out, 8, false), 2);
    EXPECT_EQ(out[0], mWest);
    EXPECT_EQ(out[1], mZone);
    // With the last argument true, places without a zone are reported as null: row z = -1 fills
    // out[0] and out[1], then row 0 follows.
    EXPECT_EQ(gZoneManager.GetZonesInRect(-10, -10, 10, 10, out, 8, true), 4);
    EXPECT_EQ(out[0], nullptr);
    EXPECT_EQ(out[2], mWest);
    // The rectangle touches both zones, but the result is capped at the array size passed in.
    EXPECT_EQ(gZoneManager.GetZonesInRect(-600, -10, 10, 10, out, 1, false), 1);
    TerrainZone* hires[kZoneCount];
    EXPECT_EQ(gZoneManager.GetHiresZones(hires), 2);
    mZone->problemBits = 1;
    EXPECT_EQ(gZoneManager.GetHiresZones(hires), 1) << "a failed height map is left out";
}

}  // namespace
