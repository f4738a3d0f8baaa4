// The generated demo course streamed through the real file streamer around a moving camera, frame by
// frame on a fake clock, as the game's loading screen and first tee will see it.

#include "LandscapeTestSupport.h"

#include "engine/core/Xml.h"
#include "tests/support/Wait.h"

#include <chrono>
#include <thread>

namespace
{

constexpr float kFrameSeconds = 1.0f / 60.0f;

struct Placed
{
    std::string type;
    int index;
    Zek::Vector3 pos;
};

class DemoCourse : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        FreshZoneManager();
        SetCoursePath("courses/zel_demo/Course.xml");
        ASSERT_EQ(gLandscapeSettings.Load(MakeCoursePath(nullptr, "LandscapeSettings.xml").GetBuffer()), 9);
        gZoneManager.LoadCourse();
    }
    static void TearDownTestSuite()
    {
        gZoneManager.UnloadCourse();
        gLandscapeSettings.Clear();
        SetCoursePath("");
    }
    // One frame: the camera moves, the manager updates; the streamer works meanwhile on its own.
    static float Frame(const Zek::Vector3& pos, const Zek::Vector3& forward)
    {
        const float progress = gZoneManager.Update(pos, forward);
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int>(kFrameSeconds * 1e6f / 50.0f)));
        return progress;
    }
    // Frames at the point until the zone under it has its surfaces and full-resolution heights. The streamer
    // reads on its own thread, so how many frames that takes depends on the machine: the net is a time, long
    // enough for a busy machine and a sanitizer build, that only ends a load that never comes.
    static bool ArriveAt(const Zek::Vector3& pos)
    {
        const auto end = WaitDeadline(std::chrono::seconds(60));
        do
        {
            Frame(pos, Zek::Vector3(0.0f, -1.0f, 0.0f));
            if (gZoneManager.FindZoneAt(pos, ZONE_HIRES_HEIGHTS | ZONE_SURFACE_MASK))
                return true;
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }
    static std::vector<Placed> ObjectsList()
    {
        std::vector<Placed> out;
        Zek::CXmlDocument doc;
        Zek::CXmlNode* root = doc.LoadFile(MakeCoursePath(nullptr, "objects_list.xml").GetBuffer());
        if (!root)
            return out;
        for (int i = 0; i < root->CountElements(); ++i)
        {
            const Zek::CXmlNode* e = root->GetElement(i);
            const Zek::Vector3 p = e->GetAttributeVec3("pos", Zek::Vector3(0, 0, 0));
            out.push_back({e->GetAttribute("type", ""), e->GetAttributeInt("index", -1),
                           Zek::Vector3(256.0f + p.x * 0.125f, p.y * 0.125f, 256.0f + p.z * 0.125f)});
        }
        return out;
    }
};

TEST_F(DemoCourse, StreamsAroundAMovingCameraToFullProgress)
{
    // From the first tee down the first fairway at 20 m/s, then on to the second tee.
    Zek::Vector3 pos(300.0f, 14.0f, 700.0f);
    const Zek::Vector3 east(1.0f, 0.0f, 0.0f);
    float progress = 0.0f;
    int frame = 0;
    int firstFull = -1;
    // The cap only ends a run that never completes; sanitizer builds need many more frames than others.
    for (; frame < 200000; ++frame)
    {
        if (pos.x < 660.0f)
            pos.x += 20.0f * kFrameSeconds;
        progress = Frame(pos, east);
        if (progress >= 1.0f && firstFull < 0)
            firstFull = frame;
        if (firstFull >= 0 && pos.x >= 660.0f)
            break;
    }
    EXPECT_FLOAT_EQ(progress, 1.0f);
    EXPECT_GE(firstFull, 120) << "one zone request per frame";
    // The course's own zones came from their files; the others from the fallback folder.
    for (const Zek::Vector2i key : {Zek::Vector2i(0, 0), Zek::Vector2i(1, 0), Zek::Vector2i(0, 1), Zek::Vector2i(1, 1),
                                    Zek::Vector2i(2, 0), Zek::Vector2i(-3, 4)})
    {
        const TerrainZone* z = gZoneManager.FindZoneByKey(key, ZONE_LEVEL0);
        ASSERT_NE(z, nullptr) << key.x << "," << key.y;
        EXPECT_EQ(z->problemBits, 0u) << key.x << "," << key.y;
        EXPECT_GT(z->Data().w0.width, 0);
        EXPECT_LE(z->Data().w0.width, 256) << "W0 at its limit";
        EXPECT_EQ(z->Data().lowRes[32 * 65 + 32] == 0, false) << "heights were read";
    }
    const TerrainZone* home = gZoneManager.FindZoneByKey(Zek::Vector2i(1, 1), ZONE_LEVEL2);
    ASSERT_NE(home, nullptr) << "the camera's nearest zone corner is at (1024, 1024)";
    EXPECT_EQ(home->detail->detailMask.width, 576);
    EXPECT_EQ(home->hires->w1.width, 512);
    EXPECT_EQ(home->detail->w2.width, 1024);
    // The zone east of the course borrows the hills through its pointer file: 10 m at the borders.
    const TerrainZone* east2 = gZoneManager.FindZoneByKey(Zek::Vector2i(2, 0), ZONE_LEVEL0);
    ASSERT_NE(east2, nullptr);
    EXPECT_GT(east2->Data().lowRes[32 * 65 + 32], east2->Data().lowRes[0]);
}

TEST_F(DemoCourse, GroundUnderTeesPinsAndMarkersIsPainted)
{
    const std::vector<Placed> objects = ObjectsList();
    ASSERT_GT(objects.size(), 100u);
    int checked = 0;
    for (const Placed& o : objects)
    {
        const char* want = nullptr;
        if (o.type.compare(0, 8, "golf_tee") == 0)
            want = "Tee";
        else if (o.type == "golf_pin")
            want = o.index == 19 ? "Range" : "Green";
        else if (o.type == "golf_course_marker" && o.index >= 1 && o.index <= 18)
            want = "Fairway";
        if (!want)
            continue;
        ASSERT_TRUE(ArriveAt(o.pos)) << o.type << " " << o.index;
        const LandscapeSurface* s = gZoneManager.GetSurface(o.pos);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->name == want) << o.type << " of hole " << o.index << " at " << o.pos.x << "," << o.pos.z
                                     << " lies on " << s->name.GetBuffer();
        EXPECT_NEAR(gZoneManager.GetHeight(o.pos, nullptr, -1.0f), o.pos.y, 0.13f) << o.type << " " << o.index;
        ++checked;
    }
    EXPECT_GE(checked, 18 * 4 + 18 * 2);

    const Zek::Vector3 firstTee(300.0f, 12.0f, 700.0f);
    ASSERT_TRUE(ArriveAt(firstTee));
    EXPECT_FLOAT_EQ(gZoneManager.GetHeight(firstTee, nullptr, -1.0f), 12.0f);
    const Zek::Vector3 pond(720.0f, 0.0f, 738.0f);
    ASSERT_TRUE(ArriveAt(pond));
    EXPECT_TRUE(gZoneManager.GetSurface(pond)->name == "p_water");
    EXPECT_EQ(gZoneManager.GetSurface(pond)->type, SURFACEKIND_WATER);
    const LandscapeSurface* green = gLandscapeSettings.FindSurface("Green");
    ASSERT_NE(green, nullptr);
    EXPECT_EQ(green->GetPhysics(), &green->golfPhysics) << "the course gives its greens their own physics";
    EXPECT_FLOAT_EQ(gLandscapeSettings.FindSurface("Bunker")->GetPhysics()->Friction, 0.8f)
        << "the shared SAND entry of the generated physics file";
}

}  // namespace

// The drawn terrain of the patch system meets the full-resolution ground at the first tee, where the
// camera stands and the patches are at full resolution, and the pick goes on past the segment's end.
TEST_F(DemoCourse, RayPickOnTheDrawnTerrainAtTheFirstTee)
{
    const Zek::Vector3 firstTee(300.0f, 12.0f, 700.0f);
    ASSERT_TRUE(ArriveAt(firstTee));
    for (int i = 0; i < 3; ++i)
        Frame(firstTee + Zek::Vector3(0.0f, 2.0f, 0.0f), Zek::Vector3(0.0f, 0.0f, 1.0f));
    Zek::Vector3 hit, normal;
    const float t = gZoneManager.IntersectRay(Zek::Vector3(300.3f, 22.0f, 700.2f), Zek::Vector3(300.3f, 17.0f, 700.2f),
                                              1, &hit, &normal);
    ASSERT_GT(t, 1.0f);
    EXPECT_NEAR(hit.y, gZoneManager.GetHeight(hit, nullptr, -1.0f), 0.01f);
    EXPECT_GT(normal.y, 0.9f);
    EXPECT_GT(gZoneManager.IntersectRay(Zek::Vector3(300.3f, 22.0f, 700.2f), Zek::Vector3(300.3f, 17.0f, 700.2f), 0,
                                        nullptr, nullptr),
              1.0f);
}
