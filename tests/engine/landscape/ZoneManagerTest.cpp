#include "LandscapeTestSupport.h"

#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

namespace
{

const Zek::Vector3 kDown(0.0f, -1.0f, 0.0f);

// A course folder without any zone file: every read fails at once and completes with default content.
class ZoneStreaming : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreshZoneManager();
        SetCoursePath((mDir.Path() + "/Course.xml").c_str());
        gZoneManager.LoadCourse();
    }
    void TearDown() override
    {
        gZoneManager.UnloadCourse();
        SetCoursePath("");
    }
    static bool AnyLoading()
    {
        for (const TerrainZone& z : gZoneManager.Storage().zones)
            if (z.state == ZONESTATE_LOADING)
                return true;
        return false;
    }
    // Collects completions until no zone is loading, without issuing requests.
    static void Drain()
    {
        // A time limit rather than a count: sanitizer builds and busy machines stream many times slower.
        const auto deadline = WaitDeadline(std::chrono::seconds(120));
        while (AnyLoading() && std::chrono::steady_clock::now() < deadline)
        {
            gZoneManager.PollCompletions();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    // The level a zone should reach with the camera at pos.
    static uint32_t WantedAt(const Zek::Vector2i& key, const Zek::Vector3& pos)
    {
        const CZoneManager::Windows w = gZoneManager.GetWindows(pos);
        if (key.x >= w.inner.x && key.x <= w.inner.x + 1 && key.y >= w.inner.y && key.y <= w.inner.y + 1)
            return ZONE_LEVEL2;
        if (std::abs(key.x - w.centre.x) <= 1 && std::abs(key.y - w.centre.y) <= 1)
            return ZONE_LEVEL1;
        return ZONE_LEVEL0;
    }
    // Frames until every zone of the window holds exactly its level; the frame count, or -1 (two minutes at
    // most, as Drain).
    static int Settle(const Zek::Vector3& pos, const Zek::Vector3& forward)
    {
        const auto deadline = WaitDeadline(std::chrono::seconds(120));
        for (int frame = 0; std::chrono::steady_clock::now() < deadline; ++frame)
        {
            gZoneManager.Update(pos, forward);
            if (gZoneManager.GetLoadProgress() >= 1.0f && !AnyLoading())
            {
                bool done = true;
                for (const TerrainZone& z : gZoneManager.Storage().zones)
                    done = done && z.levelBits == WantedAt(z.gridKey, pos);
                if (done)
                    return frame;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return -1;
    }
    ScratchDir mDir{"landscape_streaming_"};
};

TEST(ZoneWindows, InnerWindowFollowsTheNearestZoneCorner)
{
    FreshZoneManager();
    struct
    {
        float x;
        int centre, inner;
    } const cases[] = {
        {1024.0f, 2, 1},           // on a zone boundary (fraction 0)
        {1024.0f + 256.0f, 2, 1},  // exactly mid-zone
        {1024.0f + 256.5f, 2, 2},  // just past the middle
        {1024.0f + 511.0f, 2, 2}, {-1.0f, -1, -1}, {-300.0f, -1, -2},
    };
    for (const auto& c : cases)
    {
        const CZoneManager::Windows w = gZoneManager.GetWindows(Zek::Vector3(c.x, 0.0f, c.x));
        EXPECT_EQ(w.centre.x, c.centre) << c.x;
        EXPECT_EQ(w.inner.x, c.inner) << c.x;
        EXPECT_EQ(w.inner.y, c.inner) << c.x;
    }
}

TEST_F(ZoneStreaming, NearestMissingZoneFirstPreferringThoseAhead)
{
    EXPECT_FLOAT_EQ(gZoneManager.GetLoadProgress(), 0.0f) << "an empty window";
    const Zek::Vector3 pos(256.0f, 50.0f, 256.0f);
    gZoneManager.Update(pos, kDown);
    ASSERT_NE(gZoneManager.FindZoneByKey(Zek::Vector2i(0, 0), 0), nullptr) << "the camera's own zone first";
    EXPECT_EQ(gZoneManager.Storage().zoneMap.Count(), 1) << "one request per frame";
    Drain();
    // Facing +z: of the four zones at distance 1, (0, -1) comes first in rows-then-cells order but lies
    // behind; the first one ahead wins.
    const Zek::Vector3 north(0.0f, 0.0f, 1.0f);
    gZoneManager.Update(pos, north);
    EXPECT_NE(gZoneManager.FindZoneByKey(Zek::Vector2i(-1, 0), 0), nullptr);
    EXPECT_EQ(gZoneManager.FindZoneByKey(Zek::Vector2i(0, -1), 0), nullptr);
    Drain();
    // Looking straight down every zone counts as ahead: the nearest in scan order.
    gZoneManager.Update(pos, kDown);
    EXPECT_NE(gZoneManager.FindZoneByKey(Zek::Vector2i(0, -1), 0), nullptr);
    Drain();
    gZoneManager.Update(pos, kDown);
    EXPECT_NE(gZoneManager.FindZoneByKey(Zek::Vector2i(1, 0), 0), nullptr);
}

TEST_F(ZoneStreaming, UnloadingWaitsForTheReadsInFlightAndEachUpdateIsTimed)
{
    // The update asks for the zone under the camera; its reads may still be in flight at the unload.
    gZoneManager.Update(Zek::Vector3(128.0f, 50.0f, 128.0f), kDown);
    // Both stages of the update were timed: the streaming, then the patch system's update.
    const CStageTimer<2>& timer = gZoneManager.GetUpdateTimer();
    EXPECT_EQ(timer.GetStage(), 1);
    EXPECT_GT(timer.GetMaximumMs(0), 0.0f);
    EXPECT_GT(timer.GetMaximumMs(1), 0.0f);
    gZoneManager.UnloadCourse();
    EXPECT_FALSE(AnyLoading());
    EXPECT_EQ(gFileStreamer.GetFreeCount(), CFileStreamer::kPacketCount) << "every request came back";
    for (const TerrainZone& z : gZoneManager.Storage().zones)
        EXPECT_EQ(z.state, ZONESTATE_FREE);
    gZoneManager.LoadCourse();
}

TEST_F(ZoneStreaming, WindowCompletesAndLevelsDropAsTheCameraMoves)
{
    const Zek::Vector3 a(128.0f, 50.0f, 128.0f);  // inner window (-1..0, -1..0)
    ASSERT_GE(Settle(a, kDown), 121);
    int ready = 0;
    EXPECT_FLOAT_EQ(gZoneManager.GetLoadProgress(&ready), 1.0f);
    EXPECT_EQ(ready, 121);
    TerrainZone* corner = gZoneManager.FindZoneByKey(Zek::Vector2i(-1, -1), ZONE_LEVEL2);
    ASSERT_NE(corner, nullptr);
    EXPECT_NE(corner->detail, nullptr);
    EXPECT_EQ(corner->problemBits & 1u, 1u) << "its height map was missing";
    EXPECT_EQ(gZoneManager.Storage().hiresPool.FreeCount(), 0);
    EXPECT_EQ(gZoneManager.Storage().detailPool.FreeCount(), 0);
    EXPECT_FLOAT_EQ(gZoneManager.GetHeight(Zek::Vector3(-10.0f, 0.0f, -10.0f), nullptr, -1.0f), 0.0f)
        << "a missing height map reads as flat ground at 0";
    EXPECT_EQ(gZoneManager.GetSurfaceIndex(Zek::Vector2(-10.0f, -10.0f)), 0);

    // Across the middle of zone 0: the inner window moves to (0..1, -1..0) in the same frame.
    const Zek::Vector3 b(384.0f, 50.0f, 128.0f);
    gZoneManager.Update(b, kDown);
    EXPECT_EQ(corner->levelBits & ZONE_DETAIL_BITS, 0u);
    EXPECT_EQ(corner->detail, nullptr);
    EXPECT_TRUE(corner->HasBits(ZONE_LEVEL1)) << "still in the middle window";
    ASSERT_GE(Settle(b, kDown), 0);
    EXPECT_NE(gZoneManager.FindZoneByKey(Zek::Vector2i(1, 0), ZONE_LEVEL2), nullptr);

    // Two zones on: the far column leaves the outer window and the new one streams in.
    const Zek::Vector3 c(384.0f + 1024.0f, 50.0f, 128.0f);
    gZoneManager.Update(c, kDown);
    EXPECT_EQ(gZoneManager.FindZoneByKey(Zek::Vector2i(-5, 0), 0), nullptr);
    EXPECT_EQ(gZoneManager.FindZoneByKey(Zek::Vector2i(-1, -1), ZONE_HIRES_HEIGHTS), nullptr);
    ASSERT_GE(Settle(c, kDown), 0);
    EXPECT_NE(gZoneManager.FindZoneByKey(Zek::Vector2i(7, 5), ZONE_LEVEL0), nullptr);
    EXPECT_FLOAT_EQ(gZoneManager.GetLoadProgress(), 1.0f);
}

// Every lookup takes any float: positions from files and cameras may be NaN, infinite or far beyond a
// course. Nothing outside the loaded window answers, the window stays loaded for a camera that is
// nowhere, and a rectangle of any size is answered from the zones there are.
TEST_F(ZoneStreaming, LookupsTakeAnyFloat)
{
    const Zek::Vector3 home(128.0f, 50.0f, 128.0f);
    ASSERT_GE(Settle(home, kDown), 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {nan, -nan, inf, -inf, 3e38f, -3e38f, 1e12f, -1e12f, 1.0e6f + 1.0f, -2147483648.0f};
    for (const float v : values)
    {
        for (const Zek::Vector3 p :
             {Zek::Vector3(v, 0.0f, 128.0f), Zek::Vector3(128.0f, 0.0f, v), Zek::Vector3(v, v, v)})
        {
            EXPECT_EQ(gZoneManager.FindZoneAt(p, 0), nullptr) << v;
            EXPECT_EQ(gZoneManager.GetSurfaceIndex(Zek::Vector2(p.x, p.z)), -1) << v;
            EXPECT_EQ(gZoneManager.GetSurface(p), nullptr) << v;
            EXPECT_FLOAT_EQ(gZoneManager.GetHeight(p, nullptr, -7.0f), -7.0f) << v;
            gZoneManager.GetWindows(p);
            // A camera there keeps the window it has.
            gZoneManager.Update(p, Zek::Vector3(v, v, v));
            EXPECT_FLOAT_EQ(gZoneManager.GetLoadProgress(), 1.0f) << v;
            EXPECT_NE(gZoneManager.FindZoneAt(home, ZONE_LEVEL2), nullptr) << v;
        }
        TerrainZone* zones[8];
        const int n =
            gZoneManager.GetZonesInRect(-std::fabs(v), -std::fabs(v), std::fabs(v), std::fabs(v), zones, 8, false);
        EXPECT_EQ(n, std::isnan(v) ? 0 : 8) << v;
        EXPECT_EQ(gZoneManager.GetZonesInRect(v, v, v, v, zones, 8, true), 1) << v;
        Zek::Vector3 triangle[3];
        gZoneManager.IntersectSegment(Zek::Vector3(v, 100.0f, -v), Zek::Vector3(0.6f, -0.8f, 0.0f), 1e30f, triangle);
    }
    // Zone keys at the ends of the grid: a cell no course has.
    EXPECT_EQ(Landscape_GridCell(std::numeric_limits<float>::quiet_NaN(), 1.0f / 512.0f), -kGridCellLimit);
    EXPECT_EQ(Landscape_GridCell(3e38f, 1.0f / 512.0f), kGridCellLimit);
    EXPECT_EQ(Landscape_GridCell(-3e38f, 1.0f / 512.0f), -kGridCellLimit);
    EXPECT_EQ(Landscape_GridCell(-0.5f, 1.0f / 512.0f), -1);
    EXPECT_EQ(Landscape_GridCell(1023.9f, 1.0f / 512.0f), 1);
}

}  // namespace
