// The glTF models a terrain zone's "entities.json" names, on a real GL context (Mesa under Xvfb), each course in a
// folder and in an archive: the model is read, parsed and built by the resource loader's worker before the frames
// that make the zone's entities, charged to the course's budget, read once however many zones and objects' files
// name it, and the entity has it; the main thread looks up no file while the zones stream. A zone that leaves the
// window, or a course left, while its models are on their way keeps nothing of them. A ".msh" mesh they name has
// the library its material is named from read with it, off the frame.
#include "tests/engine/core/QpkBuilder.h"
#include "tests/engine/landscape/CourseShapes.h"
#include "tests/support/LandscapeFixture.h"

#include "LandscapeTestSupport.h"

#include "engine/core/CourseBudget.h"
#include "engine/core/File.h"
#include "engine/landscape/Environment.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Batcher.h"
#include "engine/render/Gltf.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ResourceLoader.h"
#include "engine/render/ShaderClass.h"
#include "engine/scene/Animator.h"
#include "engine/scene/Drawable.h"
#include "engine/scene/Entity.h"
#include "engine/scene/RenderPipeline.h"
#include "engine/scene/RenderQueue.h"
#include "engine/scene/Scene.h"

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstring>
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
// The model's buffer: large enough that a second read of it shows in what the process read.
constexpr int64_t kBinBytes = 6 * kMB;
constexpr int kFallback = -10;  // the fallback folder's grid key on both axes
const char* const kModel = "models/m.gltf";
const Zek::Vector3 kCamera(256.0f, 10.0f, 256.0f);
const Zek::Vector3 kDown(0.0f, -1.0f, 0.0f);

// The model of the animator of the entity's child "Mill", or null (no such child, or its animator has none).
GltfModel* MillModel(const Entity* parent, bool* found = nullptr)
{
    Entity* mill = parent ? parent->FindChild("Mill") : nullptr;
    auto* animator = mill ? static_cast<Animator*>(mill->FindComponent(Animator::kTypeId)) : nullptr;
    if (found)
        *found = animator != nullptr;
    return animator ? animator->model : nullptr;
}

// The ".msh" mesh objects' files name, with one part whose material the library beside it holds.
const char* const kMesh = "meshes/rock.msh";
const char* const kMeshMaterial = "meshes/lib.stone";
const char* const kMeshLibrary = "meshes/lib.smt";

void PutInt(std::vector<uint8_t>& out, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// A ".msh" file of one triangle with the material name.
std::vector<uint8_t> TriangleMsh(const std::string& material)
{
    std::vector<uint8_t> out;
    PutInt(out, 1);  // version
    PutInt(out, 1);  // parts
    uint8_t name[64] = {};
    std::memcpy(name, material.data(), std::min<size_t>(material.size(), 63));
    out.insert(out.end(), name, name + 64);
    PutInt(out, 3);  // vertices
    PutInt(out, 3);  // indices
    for (int i = 0; i < 3; ++i)
    {
        const float v[8] = {static_cast<float>(i), static_cast<float>(i % 2), 0, 0, 0, 1, 0, 0};
        for (float f : v)
        {
            int32_t bits;
            std::memcpy(&bits, &f, 4);
            PutInt(out, bits);
        }
    }
    for (int i = 0; i < 3; ++i)
        PutInt(out, i);
    return out;
}

// An objects' file of one entity "Rock" showing the mesh.
std::string MeshObjectsJson(const std::string& mesh)
{
    return R"({"Ver":1,"Entities":[{"Name":"Rock","Components":[{"Type":"MeshComponent","Mesh":")" + mesh +
           R"("}]}]})";
}

// The mesh and its material library.
void MeshFiles(Files& files)
{
    files[kMesh] = TriangleMsh(kMeshMaterial);
    files[kMeshLibrary] = Bytes("<Materials><Mat Name=\"stone\" Diffuse=\"200 190 180 255\"/></Materials>");
}

// A zone's "objects2.raw" placing one object of the template at the zone's centre, and the course's object set
// whose template "Rock" shows the mesh.
void PlacedRockFiles(Files& files, int x, int z)
{
    std::vector<uint8_t> raw;
    PutInt(raw, 1);  // records
    const int32_t matrix[16] = {65536, 0, 0, 0, 0, 65536, 0, 0, 0, 0, 65536, 0, 0, 0, 0, 65536};
    for (int32_t v : matrix)
        PutInt(raw, v);
    const std::string name = "Rock";
    std::vector<uint8_t> names(128, 0);
    std::memcpy(names.data(), name.data(), name.size());
    raw.insert(raw.end(), names.begin(), names.end());
    PutInt(raw, 0);
    PutInt(raw, 0);
    files[ZoneFolder(x, z) + "objects2.raw"] = raw;
    files["objectset2.xml"] = Bytes(R"(<Objects><Rock Msh="meshes/rock" Far="true"/></Objects>)");
}

// The material of the mesh of the entity's child "Rock", or null (no such child, or no mesh, or no material).
const Material* RockMaterial(const Entity* parent, bool* found = nullptr)
{
    Entity* rock = parent ? parent->FindChild("Rock") : nullptr;
    auto* component = rock ? static_cast<MeshComponent*>(rock->FindComponent(MeshComponent::kTypeId)) : nullptr;
    if (found)
        *found = component != nullptr;
    const Mesh* mesh = component ? component->GetMesh() : nullptr;
    return mesh && mesh->GetSubmeshCount() > 0 ? mesh->submeshes[0].material : nullptr;
}

struct Shape
{
    const char* name;
    std::function<void(Files&)> make;
    std::vector<Zek::Vector2i> zones;  // the zones whose entities name the model (none: every zone, by the fallback)
    bool courseToo;                    // the course's own objects name it as well
    bool loads;                        // the model is built (else refused, with `line`)
    const char* line;
    bool mesh = false;                 // they name the ".msh" mesh instead, whose material's library is beside it
};

class ZoneModelsGl : public LandscapeGlFixture
{
protected:
    void SetUp() override
    {
        LandscapeGlFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The game's declarations of the standard mesh materials, which a mesh's own library uses.
        mEngineLib = gResourceFactory.LoadMaterialLib("content/materials/engine.smt", -1);
        ASSERT_GE(mEngineLib, 0);
    }
    void TearDown() override
    {
        if (gRenderer && mEngineLib >= 0)
        {
            // The course's entities let go of the library's materials before it goes.
            gEnvironment.UnloadCourse();
            gScene.CompactEntities();
            gResourceFactory.UnloadMaterialLib(mEngineLib);
        }
        LandscapeGlFixture::TearDown();
    }

    // Frames of the loading screen and the round around the camera, until `done` or the whole window is in and
    // nothing waits.
    static void Stream(const Zek::Vector3& camera, const std::function<bool()>& done = nullptr)
    {
        if (!StreamAround(camera, done).done)
            ADD_FAILURE() << "the zones did not stream in";
    }

    int mEngineLib = -1;
};

// The files of a course whose zone (0, 0) names the model, and the model with its buffer.
void CourseFiles(Files& files)
{
    files["Course.xml"] = Bytes(ShapeCourseXml(""));
    files["LandscapeSettings.xml"] = Bytes(ShapeLandscapeSettings({}));
    files["models/m.bin"] = std::vector<uint8_t>(static_cast<size_t>(kBinBytes), 0);
    files[kModel] = Bytes(SharedBufferGltf(1, "m.bin", static_cast<uint64_t>(kBinBytes)));
}

}  // namespace

TEST_F(ZoneModelsGl, AModelAZonesEntitiesNameIsReadOnceOffTheFrameChargedAndTheEntityHasIt)
{
    const std::string fallback = ZoneFolder(kFallback, kFallback);
    const Shape shapes[] = {
        {"one zone names the model",
         [](Files& f) { f[ZoneFolder(0, 0) + "entities.json"] = Bytes(ObjectsJson(kModel, 3)); }, {{0, 0}}, false,
         true, nullptr},
        {"two zones name the same model",
         [](Files& f)
         {
             f[ZoneFolder(0, 0) + "entities.json"] = Bytes(ObjectsJson(kModel, 0));
             f[ZoneFolder(1, 0) + "entities.json"] = Bytes(ObjectsJson(kModel, 0));
         },
         {{0, 0}, {1, 0}}, false, true, nullptr},
        {"the course's objects and a zone name the same model",
         [](Files& f)
         {
             f["entities.json"] = Bytes(ObjectsJson(kModel, 0));
             f[ZoneFolder(0, 0) + "entities.json"] = Bytes(ObjectsJson(kModel, 0));
         },
         {{0, 0}}, true, true, nullptr},
        {"the fallback folder names the model for every zone without a folder",
         [&](Files& f)
         {
             std::string settings = "<LandscapeSettings Ver=\"9\"><CourseSettings><Terrain HeightScale=\"2\" "
                                    "SeaLevel=\"8\" DefaultPatch=\"" +
                                    std::to_string(kFallback * 4096) + " " + std::to_string(kFallback * 4096) +
                                    "\"/></CourseSettings></LandscapeSettings>";
             f["LandscapeSettings.xml"] = Bytes(settings);
             f[fallback + "hmap.raw"] = std::vector<uint8_t>(kHiresBytes, 0);
             f[fallback + "entities.json"] = Bytes(ObjectsJson(kModel, 0));
         },
         {}, false, true, nullptr},
        {"two zones name a model that does not parse",
         [](Files& f)
         {
             f[kModel] = Bytes("{ this is not a model");
             f[ZoneFolder(0, 0) + "entities.json"] = Bytes(ObjectsJson(kModel, 0));
             f[ZoneFolder(1, 0) + "entities.json"] = Bytes(ObjectsJson(kModel, 0));
         },
         {{0, 0}, {1, 0}}, false, false, "Could not load gltf: models/m.gltf"},
        {"a zone names a model past the course's budget",
         [](Files& f)
         {
             f[kModel] = Bytes(SharedBufferGltf(6, "m.bin", static_cast<uint64_t>(kBinBytes)));
             f[ZoneFolder(0, 0) + "entities.json"] = Bytes(ObjectsJson(kModel, 0));
         },
         {{0, 0}}, false, false, "bytes (a model's buffers), more than the"},
        {"one zone names a mesh whose material is in a library",
         [](Files& f)
         {
             MeshFiles(f);
             f[ZoneFolder(0, 0) + "entities.json"] = Bytes(MeshObjectsJson(kMesh));
         },
         {{0, 0}}, false, true, nullptr, true},
        {"the course's objects and two zones name the mesh",
         [](Files& f)
         {
             MeshFiles(f);
             f["entities.json"] = Bytes(MeshObjectsJson(kMesh));
             f[ZoneFolder(0, 0) + "entities.json"] = Bytes(MeshObjectsJson(kMesh));
             f[ZoneFolder(1, 0) + "entities.json"] = Bytes(MeshObjectsJson(kMesh));
         },
         {{0, 0}, {1, 0}}, true, true, nullptr, true},
        {"a zone's placed object shows the mesh",
         [](Files& f)
         {
             MeshFiles(f);
             PlacedRockFiles(f, 0, 0);
         },
         {{0, 0}}, false, true, nullptr, true},
    };

    // The game's own shaders are read the first time something of their kind is drawn: a course streamed once (a
    // model and a mesh) first reads them, so that what the main thread looks up below is the courses' alone.
    {
        Files files;
        CourseFiles(files);
        shapes[0].make(files);
        MeshFiles(files);
        files[ZoneFolder(1, 0) + "entities.json"] = Bytes(MeshObjectsJson(kMesh));
        ASSERT_TRUE(gEnvironment.LoadCourse(Write(files, "first", false).c_str()));
        Stream(kCamera);
        gEnvironment.UnloadCourse();
        gScene.CompactEntities();
    }

    int index = 0;
    for (const Shape& shape : shapes)
    {
        for (const bool archive : {false, true})
        {
            SCOPED_TRACE(std::string(shape.name) + (archive ? ", in an archive" : ", in a folder"));
            Files files;
            CourseFiles(files);
            shape.make(files);
            const std::string course = Write(files, "c" + std::to_string(index++), archive);
            mLog.Start();
            ASSERT_TRUE(gEnvironment.LoadCourse(course.c_str())) << mLog.Text();
            const int64_t lookups = Zek::File_LookupsOnThisThread();
            const int64_t read = BytesRead();
            Stream(kCamera);
            const int64_t lookedUp = Zek::File_LookupsOnThisThread() - lookups;
            ASSERT_EQ(gZoneManager.GetReadyCount(), kZoneCount);
            const std::string log = mLog.Text();

            EXPECT_EQ(lookedUp, 0) << "the main thread looked a file up";
            // The model's file and its buffer were read once, however many name it (the fallback's height map once
            // too).
            EXPECT_LT(BytesRead() - read, kBinBytes * 3 / 2 + (shape.zones.empty() ? kHiresBytes : 0))
                << "the model was read again";
            // While it was parsed the model held its buffer's file and copy, taken from the course's budget.
            if (shape.loads && !shape.mesh)
            {
                EXPECT_GE(Zek::CourseBudget_PeakHeld(), 2 * kBinBytes);
            }
            EXPECT_LE(Zek::CourseBudget_PeakHeld(), kBudget);
            if (shape.line)
            {
                EXPECT_NE(log.find(shape.line), std::string::npos) << log;
            }
            // A model that fails is told failing once: its file is not read again for the next name.
            EXPECT_LE(CountOf(log, "Failed to parse gltf: models/m.gltf"), 1) << log;

            // Each naming entity was made, with the one model when it loads, with none when it does not.
            std::vector<const Entity*> named;
            if (shape.zones.empty())
            {
                for (const TerrainZone& z : gZoneManager.Storage().zones)
                    named.push_back(static_cast<const Entity*>(z.entity));
            }
            for (const Zek::Vector2i& key : shape.zones)
                named.push_back(ZoneEntity(key));
            if (shape.courseToo)
                named.push_back(gScene.FindEntity("Globals"));
            if (shape.mesh)
            {
                // The mesh's material is the library's.
                const Material* stone = gResourceFactory.FindMaterial(kMeshMaterial);
                EXPECT_NE(stone, nullptr) << log;
                for (const Entity* parent : named)
                {
                    bool found = false;
                    const Material* material = RockMaterial(parent, &found);
                    EXPECT_TRUE(found) << "an entity that names the mesh was not made";
                    EXPECT_EQ(material, stone);
                }
                EXPECT_EQ(CountOf(log, "Failed to load material"), 0) << log;
            }
            GltfModel* first = shape.mesh ? nullptr : MillModel(named.front());
            for (const Entity* parent : named)
            {
                if (shape.mesh)
                    break;
                bool found = false;
                GltfModel* model = MillModel(parent, &found);
                EXPECT_TRUE(found) << "an entity that names the model was not made";
                EXPECT_EQ(model != nullptr, shape.loads);
                EXPECT_EQ(model, first) << "one model for every name";
            }
            // Nothing was left prepared beside what the entities took; a model that failed stays failed, so that
            // the next name does not read it again.
            EXPECT_EQ(gResourceFactory.IsGltfModelPrepared(kModel), !shape.loads && !shape.mesh);

            gEnvironment.UnloadCourse();
            gScene.CompactEntities();
            EXPECT_EQ(Zek::CourseBudget_Held(), 0);
            GltfModel* left = gResourceFactory.HoldLoadedGltfModel(kModel);
            EXPECT_EQ(left, nullptr) << "the model outlived its course";
            gResourceFactory.ReleaseGltfModel(&left);
            EXPECT_FALSE(gRenderer->CheckGLError());
        }
    }
}

// The zone goes, or the course is left, while the models its entities name are on their way (the worker busy
// with the piece before them): nothing is made for the gone zone, the model is neither kept prepared nor loaded,
// and every charge goes back with the course.
TEST_F(ZoneModelsGl, WhatGoesWhileItsModelsAreOnTheirWayKeepsNothing)
{
    struct Case
    {
        const char* name;
        bool leaveCourse;  // the course goes, else the camera moves away from zone (0, 0)
    };
    const Case cases[] = {{"the zone leaves the window", false}, {"the course is left", true}};
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Files files;
        CourseFiles(files);
        files[ZoneFolder(0, 0) + "entities.json"] = Bytes(ObjectsJson(kModel, 0));
        const std::string course = Write(files, "going" + std::to_string(index++), false);
        const int before = Entity::sPool.GetLive().Count();
        ASSERT_TRUE(gEnvironment.LoadCourse(course.c_str()));

        // The worker is held by a piece ahead of the zone's: the zone's entities wait behind it.
        std::atomic<bool> hold{true};
        gResourceLoader.Queue(
            [&hold]
            {
                while (hold.load())
                    std::this_thread::yield();
            },
            nullptr);
        Stream(kCamera,
               []
               {
                   TerrainZone* zone = gZoneManager.FindZoneByKey(Zek::Vector2i(0, 0), 0);
                   return zone && zone->HasBits(ZONE_ENTITIES);
               });
        ASSERT_EQ(MillModel(ZoneEntity({0, 0})), nullptr);

        if (c.leaveCourse)
        {
            // Let go, then the course goes while the zone's models may be being read.
            hold.store(false);
            gZoneManager.Update(kCamera, kDown);
            gEnvironment.UnloadCourse();
        }
        else
        {
            // Twenty zones east: zone (0, 0) leaves the window, then the worker comes to its models.
            const Zek::Vector3 away(kCamera.x + 20 * 512.0f, kCamera.y, kCamera.z);
            Stream(away, [] { return gZoneManager.FindZoneByKey(Zek::Vector2i(0, 0), 0) == nullptr; });
            hold.store(false);
            Stream(away);
            EXPECT_EQ(gZoneManager.FindZoneByKey(Zek::Vector2i(0, 0), 0), nullptr);
            EXPECT_FALSE(gResourceFactory.IsGltfModelPrepared(kModel)) << "the gone zone's model was kept";
            GltfModel* loaded = gResourceFactory.HoldLoadedGltfModel(kModel);
            EXPECT_EQ(loaded, nullptr) << "the gone zone's model was loaded";
            gResourceFactory.ReleaseGltfModel(&loaded);
            gEnvironment.UnloadCourse();
        }
        gScene.CompactEntities();
        EXPECT_FALSE(gResourceFactory.IsGltfModelPrepared(kModel));
        EXPECT_EQ(Entity::sPool.GetLive().Count(), before);
        EXPECT_EQ(Zek::CourseBudget_Held(), 0);
    }
}
