// What a course's terrain zones bring, shape by shape, each course in a folder and in an archive: the entities of
// a zone's "entities.json" (empty ones, and components that build far more than their few bytes say), the placed objects of its "objects2.raw" and the trees of its "foliage2.raw", within
// the course's budget and past it, the course's fallback folder read by every zone without a folder of its own,
// and the course's own objects' file. Each course loads as the game loads it (the environment, the resource
// loader's worker, the zone manager streaming the window around a camera frame by frame through the file
// streamer), with a budget of 32 MB for the game's 512. Each piece is charged and held, or refused with the
// budget's line and the zone left without it; the budget is never passed, the entities come a slice a frame, the
// fallback's files are read once, and when the course goes every charge is given back.
#include "tests/engine/core/QpkBuilder.h"
#include "tests/engine/landscape/CourseShapes.h"
#include "tests/support/LandscapeFixture.h"

#include "LandscapeTestSupport.h"

#include "engine/core/CourseBudget.h"
#include "engine/landscape/Environment.h"
#include "engine/landscape/Foliage.h"
#include "engine/render/ResourceLoader.h"
#include "engine/render/ShaderClass.h"
#include "engine/scene/Cloth.h"
#include "engine/scene/Entity.h"
#include "engine/scene/LegacyObjects.h"
#include "engine/scene/PolyMesh.h"
#include "engine/scene/Scene.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace landscape_fixture;

constexpr int64_t kMB = 1024 * 1024;
constexpr int64_t kBudget = kCourseBudget;
constexpr int kFallback = -10;  // the fallback folder's grid key on both axes
const Zek::Vector3 kCamera(256.0f, 10.0f, 256.0f);
const Zek::Vector3 kDown(0.0f, -1.0f, 0.0f);

// "objects2.raw": n records at the zone's centre, named by turns from the names given.
std::vector<uint8_t> PlacedObjects(int n, const std::vector<std::string>& names)
{
    std::vector<uint8_t> file;
    course_shapes::AppendLE32(file, static_cast<uint32_t>(n));
    for (int i = 0; i < n; ++i)
    {
        std::vector<uint8_t> record(kPlacedObjectRecordSize, 0);
        for (int d = 0; d < 4; ++d)
            course_shapes::PutLE32(record, static_cast<size_t>(d * 5 * 4), 65536);
        const std::string& name = names[static_cast<size_t>(i) % names.size()];
        std::memcpy(record.data() + 64, name.data(), name.size());
        file.insert(file.end(), record.begin(), record.end());
    }
    return file;
}

// "foliage2.raw": n trees of type 0 spread over the zone.
std::vector<uint8_t> Trees(int n)
{
    std::vector<uint8_t> file;
    course_shapes::AppendLE32(file, static_cast<uint32_t>(n));
    auto f32 = [&file](float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        course_shapes::AppendLE32(file, bits);
    };
    for (int i = 0; i < n; ++i)
    {
        f32(0.0f);
        f32(static_cast<float>(i % 100) * 5.0f);
        f32(0.0f);
        f32(static_cast<float>(i / 100) * 4.0f);
        f32(1.0f);
        course_shapes::AppendLE32(file, 0);
    }
    return file;
}

// Every tree a 2 x 10 x 2 m box with one card view.
class BoxTrees final : public IFoliageTreeSource
{
public:
    int ReadHeader(const char*) override { return 7; }
    bool LoadBinary(FoliageTreeType& type, const char*) override
    {
        type.bounds = Zek::AABB(Zek::Vector3(-1, 0, -1), Zek::Vector3(1, 10, 1));
        return true;
    }
    bool Generate(const char*, FoliageTreeType&) override { return false; }
};
BoxTrees gBoxTrees;

// The files every course here has: its information, its landscape settings (the fallback folder named when
// asked), one template of placed object and one tree type.
void CommonFiles(Files& files, bool fallback)
{
    files["Course.xml"] = Bytes(ShapeCourseXml(""));
    std::string settings = "<LandscapeSettings Ver=\"9\"><CourseSettings><Terrain HeightScale=\"2\" SeaLevel=\"8\"";
    if (fallback)
        settings += " DefaultPatch=\"" + std::to_string(kFallback * 4096) + " " + std::to_string(kFallback * 4096) + "\"";
    files["LandscapeSettings.xml"] = Bytes(settings + "/></CourseSettings></LandscapeSettings>");
    files["objectset2.xml"] = Bytes("<ObjectSet><stone Class=\"general\"/></ObjectSet>");
    files["foliage.xml"] = Bytes("<Foliage Ver=\"7\"><Trees><Tree Exported=\"trees/box.xml\"/></Trees></Foliage>");
}

struct Shape
{
    const char* name;
    std::function<void(Files&)> make;
    bool fallback;        // zones without a folder read the fallback folder
    int zoneMade;         // entities right under zone (0, 0): its entity file's and its placed objects'
    int zoneTrees;        // trees of zone (0, 0)
    int globalsMade;      // the course's own objects right under "Globals"
    int made;             // every entity the course's files make (nested ones too), for the slices
    const char* refused;  // a part of the budget's refusal line, null when nothing is refused
};

std::string Repeat(const std::string& item, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += (i ? "," : "") + item;
    return out;
}

// An entity file of one object whose children nest `levels` deep (as deep as the parser takes), `width` at
// each level: the last of them goes on down.
std::string NestedObjectsJson(int levels, int width)
{
    std::string json = R"({"Ver":1,"Entities":[)";
    for (int i = 0; i < levels; ++i)
    {
        json += R"({"Name":"level","Children":[)";
        for (int k = 1; k < width; ++k)
            json += "{},";
    }
    json += "{}";
    for (int i = 0; i < levels; ++i)
        json += "]}";
    return json + "]}";
}

class ZoneBudget : public LandscapeCourseFixture
{
protected:
    static void SetUpTestSuite()
    {
        SetTextureCompressionMode(TCM_DXT);
        Landscape_Install();
        gEnvironment.Create();
        gFoliage.SetTreeSource(&gBoxTrees);
        // The types a zone's file names below, as the scene registers them.
        if (!gComponentRegistry.Has("ClothComponent"))
            RegisterClothComponentType(0);
        if (!gComponentRegistry.Has("PolyMesh"))
            RegisterPolyMeshType(0);
    }
    static void TearDownTestSuite()
    {
        gEnvironment.UnloadCourse();
        gFoliage.SetTreeSource(nullptr);
        gEnvironment.Destroy();
        gScene.CompactEntities();
        Landscape_Uninstall();
        ShaderClass_DeleteAll();
    }
    ZoneBudget() { mPackLargeEntries = true; }

    static int Children(Entity* e) { return e ? e->GetChildCount() : 0; }
    Streamed Stream() { return StreamAround(kCamera); }
};

}  // namespace

TEST_F(ZoneBudget, EachShapeOfZoneIsHeldWithinTheBudgetOrRefusedWithALine)
{
    const std::string zone = ZoneFolder(0, 0);
    const std::string fallback = ZoneFolder(kFallback, kFallback);
    const Shape shapes[] = {
        {"a zone's entity file of 20,000 objects",
         [&](Files& f) { f[zone + "entities.json"] = Bytes(ObjectsJson("", 20000)); }, false, 20000, 0, 0, 20000,
         nullptr},
        {"a zone's entity file of one object, 20,000 nested 400 deep under it",
         [&](Files& f) { f[zone + "entities.json"] = Bytes(NestedObjectsJson(400, 50)); }, false, 1, 0, 0, 20001,
         nullptr},
        {"a zone's entity file of 200,000 objects",
         [&](Files& f) { f[zone + "entities.json"] = Bytes(ObjectsJson("", 200000)); }, false, 0, 0, 0, 0,
         "p0_0/entities.json"},
        {"a zone's entity file of 2,000 cloths of the largest resolution (60 bytes each)",
         [&](Files& f)
         {
             f[zone + "entities.json"] =
                 Bytes("{\"Ver\":1,\"Entities\":[" +
                       Repeat("{\"Components\":[{\"Type\":\"ClothComponent\",\"Resolution\":181}]}", 2000) + "]}");
         },
         false, 0, 0, 0, 0, "p0_0/entities.json"},
        {"a zone's entity file of 100 polygon meshes at the most points and indices",
         [&](Files& f)
         {
             f[zone + "entities.json"] = Bytes(
                 "{\"Ver\":1,\"Entities\":[" +
                 Repeat("{\"Components\":[{\"Type\":\"PolyMesh\",\"Points\":65536,\"Idx count\":3145728}]}", 100) +
                 "]}");
         },
         false, 0, 0, 0, 0, "p0_0/entities.json"},
        {"a zone's 4,000 placed objects, half of a template the course has not",
         [&](Files& f) { f[zone + "objects2.raw"] = PlacedObjects(4000, {"stone", "ghost"}); }, false, 4000, 0, 0,
         4000, nullptr},
        {"a zone's 40,000 placed objects",
         [&](Files& f) { f[zone + "objects2.raw"] = PlacedObjects(40000, {"stone"}); }, false, 0, 0, 0, 0,
         "(the placed objects of a zone)"},
        {"a zone's trees at the cap of a zone",
         [&](Files& f) { f[zone + "foliage2.raw"] = Trees(CFoliage::kMaxInstancesPerZone); }, false, 0,
         CFoliage::kMaxInstancesPerZone, 0, 0, nullptr},
        {"the fallback folder's 2,000 objects in every zone without a folder",
         [&](Files& f)
         {
             f[fallback + "hmap.raw"] = std::vector<uint8_t>(kHiresBytes, 0);
             f[fallback + "entities.json"] = Bytes(ObjectsJson("", 2000));
         },
         true, -1, 0, 0, 0, "(the entities of a zone)"},
        {"the fallback folder's trees at the cap in every zone without a folder",
         [&](Files& f)
         {
             f[fallback + "hmap.raw"] = std::vector<uint8_t>(kHiresBytes, 0);
             f[fallback + "foliage2.raw"] = Trees(CFoliage::kMaxInstancesPerZone);
         },
         true, 0, -1, 0, 0, "(the trees of a zone)"},
        {"the course's objects' file of 20,000 objects",
         [&](Files& f) { f["entities.json"] = Bytes(ObjectsJson("", 20000)); }, false, 0, 0, 20000, 20000, nullptr},
        {"the course's objects' file of 200,000 objects",
         [&](Files& f) { f["entities.json"] = Bytes(ObjectsJson("", 200000)); }, false, 0, 0, 0, 0,
         "(an objects' file, its parsed tree and its objects)"},
    };

    int index = 0;
    for (const Shape& shape : shapes)
    {
        for (const bool archive : {false, true})
        {
            SCOPED_TRACE(std::string(shape.name) + (archive ? ", in an archive" : ", in a folder"));
            Files files;
            CommonFiles(files, shape.fallback);
            shape.make(files);
            const std::string course = Write(files, "c" + std::to_string(index++), archive);
            mLog.Start();
            const int64_t read = BytesRead();
            ASSERT_TRUE(gEnvironment.LoadCourse(course.c_str())) << mLog.Text();
            const Streamed streamed = Stream();
            ASSERT_EQ(gZoneManager.GetReadyCount(), kZoneCount) << mLog.Text();
            ASSERT_TRUE(gResourceLoader.IsIdle());
            const std::string log = mLog.Text();

            // Held, or refused with the budget's line; never past the budget.
            if (shape.refused)
            {
                EXPECT_NE(log.find(shape.refused), std::string::npos) << log;
                EXPECT_NE(log.find("left of the course's budget of 33554432"), std::string::npos) << log;
            }
            else
            {
                EXPECT_EQ(log.find("course's budget"), std::string::npos) << log;
            }
            EXPECT_LE(Zek::CourseBudget_PeakHeld(), kBudget);
            if (shape.zoneMade >= 0)
            {
                EXPECT_EQ(Children(ZoneEntity(0, 0)), shape.zoneMade);
            }
            TerrainZone* origin = gZoneManager.FindZoneByKey(Zek::Vector2i(0, 0), 0);
            ASSERT_NE(origin, nullptr);
            if (shape.zoneTrees >= 0)
            {
                EXPECT_EQ(gFoliage.GetZone(origin->index).instances.Count(), shape.zoneTrees);
            }
            EXPECT_EQ(Children(gScene.FindEntity("Globals")), shape.globalsMade);

            // What one zone or the course brings is made a slice a frame, never in one, however it nests.
            if (shape.made > 0)
            {
                EXPECT_LT(streamed.mostMadeInAFrame, shape.made / 2);
            }

            if (shape.fallback)
            {
                // Every zone without a folder of its own reads the fallback's: some are held whole until the
                // budget is spent, the others are refused; the fallback's files were read once.
                int whole = 0, none = 0;
                for (TerrainZone& z : gZoneManager.Storage().zones)
                {
                    const int made = shape.zoneMade < 0 ? Children(static_cast<Entity*>(z.entity))
                                                        : gFoliage.GetZone(z.index).instances.Count();
                    const int full = shape.zoneMade < 0 ? 2000 : CFoliage::kMaxInstancesPerZone;
                    EXPECT_TRUE(made == full || made == 0) << made;
                    whole += made == full ? 1 : 0;
                    none += made == 0 ? 1 : 0;
                }
                EXPECT_GT(whole, 0);
                EXPECT_GT(none, 0);
                EXPECT_LT(BytesRead() - read, 24 * kMB) << "the fallback's height map was read more than once";
                // One warning format, told at most sixteen times whatever the number of zones.
                EXPECT_LE(CountOf(log, shape.refused), Zek::CLog::kFormatLinesTold) << log;
            }
            std::printf("%-75s %-9s peak held %2lld MB, %d frames\n", shape.name, archive ? "archive" : "folder",
                        static_cast<long long>(Zek::CourseBudget_PeakHeld() / kMB), streamed.frames);

            gEnvironment.UnloadCourse();
            gScene.CompactEntities();
            // Every charge was given back with its piece.
            EXPECT_EQ(Zek::CourseBudget_Held(), 0);
            if (shape.zoneMade == 4000)
            {
                // One missing template, told once during the course and counted when it went.
                const std::string all = mLog.Text();
                EXPECT_EQ(CountOf(all, "Could not find entity template for 'ghost'"), 2) << all;
                EXPECT_NE(all.find("Could not find entity template for 'ghost' (repeated 1999 more times)"),
                          std::string::npos)
                    << all;
            }
        }
    }
}

// What goes while its entities are still being made a slice a frame: a zone that leaves the window, or the course
// left from the loading screen, with a file of flat objects or of objects nested deep. The slices that find their
// zone gone do nothing, what was made goes with it (those begun and not yet in the scene too), and the course
// leaves nothing behind.
TEST_F(ZoneBudget, WhatGoesWhileItsEntitiesAreMadeLeavesNothingBehind)
{
    struct Case
    {
        const char* name;
        bool zoneFile;  // the zone's entity file, else the course's own
        std::string json;
        int total;         // entities the file makes
        bool leaveCourse;  // the course goes, else the camera moves away from zone (0, 0)
    };
    const Case cases[] = {
        {"a zone's 20,000 objects, the zone leaving the window", true, ObjectsJson("", 20000), 20000, false},
        {"a zone's objects nested 400 deep, the zone leaving the window", true, NestedObjectsJson(400, 50), 20001,
         false},
        {"a zone's objects nested 400 deep, the course left", true, NestedObjectsJson(400, 50), 20001, true},
        {"the course's objects nested 400 deep, the course left", false, NestedObjectsJson(400, 50), 20001, true},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Files files;
        CommonFiles(files, false);
        files[c.zoneFile ? ZoneFolder(0, 0) + "entities.json" : "entities.json"] = Bytes(c.json);
        const std::string course = Write(files, "leaving" + std::to_string(index++), false);
        const int before = Entity::sPool.GetLive().Count();
        ASSERT_TRUE(gEnvironment.LoadCourse(course.c_str()));
        const int frame = Entity::sPool.GetLive().Count();

        // Frames until some of the file's entities are made and not all: the rest are on their way.
        int made = 0;
        const auto deadline = WaitDeadline(std::chrono::seconds(300));
        while (made < c.total / 4 && std::chrono::steady_clock::now() < deadline)
        {
            gZoneManager.Update(kCamera, kDown);
            made = Entity::sPool.GetLive().Count() - frame;
            std::this_thread::yield();
        }
        ASSERT_GE(made, c.total / 4);
        ASSERT_LT(made, c.total) << "the entities came in one frame";

        if (!c.leaveCourse)
        {
            // Twenty zones east: zone (0, 0) leaves the window and is released with what it has.
            const Zek::Vector3 away(kCamera.x + 20 * 512.0f, kCamera.y, kCamera.z);
            while (std::chrono::steady_clock::now() < deadline)
            {
                gZoneManager.Update(away, kDown);
                if (!gZoneManager.FindZoneByKey(Zek::Vector2i(0, 0), 0) && gResourceLoader.IsIdle() &&
                    !AnyLoading() && gZoneManager.GetReadyCount() == kZoneCount)
                    break;
                std::this_thread::yield();
            }
            EXPECT_EQ(gZoneManager.FindZoneByKey(Zek::Vector2i(0, 0), 0), nullptr);
        }
        gEnvironment.UnloadCourse();
        gScene.CompactEntities();
        EXPECT_EQ(Entity::sPool.GetLive().Count(), before);
        EXPECT_EQ(Zek::CourseBudget_Held(), 0);
    }
}
