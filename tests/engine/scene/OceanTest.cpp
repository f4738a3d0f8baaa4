// Water on the recording GL stand-in: the ocean mesh and its placement, the water settings' colour depths,
// what l_Water draws, and water meshes from entity files and legacy mesh files, bad ones refused.
#include "SceneTestSupport.h"

#include "engine/core/ConsoleVar.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Ocean.h"
#include "engine/scene/SceneServices.h"
#include "tests/support/Scratch.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Accepts whatever is submitted and reports the same count back, so the result of a Submit call is
// the number of submeshes it handed over.
class CountingQueue : public ISceneRenderQueue
{
public:
    int AddSubmeshes(Submesh* const*, int count, const Zek::Matrix4& world, Material* const*, int, void*) override
    {
        added += count;
        lastWorld = world;
        return count;
    }
    int added = 0;
    Zek::Matrix4 lastWorld;
};

// An environment that does nothing but report a sea level of 3, the height expected of the ocean's
// centre.
class SeaLevel : public ISceneEnvironment
{
public:
    void Create() override {}
    void Destroy() override {}
    void UpdateLighting() override {}
    void Update(float) override {}
    float GetSeaLevel() override { return 3.0f; }
    int GetRenderPass() override { return mRenderPass; }
};

TEST(OceanMesh, RingsAndCounts)
{
    OceanRing rings[Ocean2::kRingCount];
    Ocean2::ComputeRings(rings);
    // Cells double in size from ring to ring, and half the cell count times the size gives the
    // half extent: 88 * 1 / 2 = 44, 88 * 2 / 2 = 88, 64 * 4 / 2 = 128.
    const OceanRing expected[3] = {{1.0f, 88, 44}, {2.0f, 88, 88}, {4.0f, 64, 128}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(rings[i].cellSize, expected[i].cellSize) << i;
        EXPECT_EQ(rings[i].cells, expected[i].cells) << i;
        EXPECT_EQ(rings[i].halfExtent, expected[i].halfExtent) << i;
    }
    Zek::TPodArray<Zek::Vector3> vertices;
    Zek::TPodArray<uint16_t> indices;
    int nearCount = 0;
    ASSERT_TRUE(Ocean2::BuildGeometry(vertices, indices, nearCount));
    // The vertex count has to stay below 65536 because the indices are 16 bits wide. The 93264
    // indices make 31088 triangles.
    EXPECT_EQ(vertices.Count(), 15633);
    EXPECT_EQ(indices.Count(), 93264);
    EXPECT_EQ(nearCount, 92832);
    // The weight: 1 in the middle, 0 from 128 m out.
    for (const Zek::Vector3& v : vertices)
    {
        if (v.x == 0.0f && v.z == 0.0f)
        {
            EXPECT_EQ(v.y, 1.0f);
        }
        // The distance is the larger of the two axes, not the radius, because the rings are
        // square.
        if (std::max(std::fabs(v.x), std::fabs(v.z)) >= 128.0f)
        {
            EXPECT_EQ(v.y, 0.0f);
        }
    }
}

TEST(OceanSettings, ColourDepths)
{
    const Zek::Vector4 c = Ocean_ColorDepths(Zek::Vector2(0.0f, 5.0f), 0.02037f);
    // Each depth turns into its reciprocal: 5 gives 0.2. A depth of 0 gives 10000 instead of a
    // division by zero, and the last argument passes through unchanged.
    EXPECT_FLOAT_EQ(c.x, 10000.0f);
    EXPECT_FLOAT_EQ(c.y, 0.2f);
    EXPECT_FLOAT_EQ(c.z, 0.02037f);
}

// Installs the queue and the environment for the length of a test and provides a camera to view
// the water from.
class OceanTest : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        SceneServices_SetRenderQueue(&mQueue);
        SceneServices_SetEnvironment(&mSea);
        mCamera = CreateCameraEntity("View");
        mCamera->SetPerspective(60.0f, 1.0f, 1000.0f, 1.5f);
    }
    void TearDown() override
    {
        // The camera goes first, and both services are cleared because they point at members of
        // this fixture.
        DeleteCameraEntity(mCamera);
        SceneServices_SetRenderQueue(nullptr);
        SceneServices_SetEnvironment(nullptr);
        SceneFixture::TearDown();
    }

    CountingQueue mQueue;
    SeaLevel mSea;
    CCamera* mCamera = nullptr;
    // The water switch starts at 1, the mode in which both kinds of water are drawn.
    CConsoleVar mWater{"l_Water", 1, 0, 3};
};

TEST_F(OceanTest, TheSeaFollowsTheCameraOnWholeCells)
{
    // Looking along +x from x = 10, the slice in view starts past x = 12: the middle moves to 12 + 44.
    mCamera->entity->SetLookAt(Zek::Vector3(10.0f, 4.0f, 0.2f), Zek::Vector3(20.0f, 4.0f, 0.2f),
                               Zek::Vector3(0.0f, 1.0f, 0.0f));
    // With the near distance at 2, the view begins at x = 12; adding the inner ring's half extent
    // of 44 gives the expected 56.
    mCamera->SetNear(2.0f);
    Ocean2* ocean = new Ocean2();
    Entity holder("Ocean");
    ASSERT_TRUE(holder.AddComponent(ocean));
    const Zek::Vector3 centre = ocean->CentreFor(mCamera);
    EXPECT_FLOAT_EQ(centre.x, 56.0f);
    // A value equal to its own floor is whole, so the camera's z offset of 0.2 is not carried into
    // the mesh position.
    EXPECT_EQ(centre.z, std::floor(centre.z));
    EXPECT_FLOAT_EQ(centre.y, 3.0f);  // the sea level
}

TEST_F(OceanTest, WaterSwitchPicksWhatIsDrawn)
{
    Entity sea("Ocean");
    Ocean2* ocean = new Ocean2();
    ASSERT_TRUE(sea.AddComponent(ocean));
    Entity pond("Pond");
    WaterMesh* water = new WaterMesh();
    ASSERT_TRUE(pond.AddComponent(water));
    const Zek::Vector3 square[4] = {{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}};
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(water->Build(square, 4, triangles, 6));
    struct Case
    {
        int mode, sea, pond;
    };
    // Mode 0 draws nothing, 1 draws both, 2 only the sea and 3 only the pond. The sea submits two
    // submeshes and the pond one.
    const Case cases[] = {{0, 0, 0}, {1, 2, 1}, {2, 2, 0}, {3, 0, 1}};
    for (const Case& c : cases)
    {
        mWater.SetInt(c.mode);
        EXPECT_EQ(ocean->Submit(mCamera), c.sea) << "l_Water " << c.mode;
        EXPECT_EQ(water->Submit(mCamera), c.pond) << "l_Water " << c.mode;
    }
    // The centre has two components, and its y holds the world z: the square runs from 0 to 4 on
    // both axes, so each is 2.
    EXPECT_FLOAT_EQ(water->centre.x, 2.0f);
    EXPECT_FLOAT_EQ(water->centre.y, 2.0f);
    EXPECT_EQ(water->drawFlags & 15u, 0u);  // neither shadows nor the reflection
}

TEST_F(OceanTest, EntityFileWaterWithBadCountsOrIndicesLoadsNothing)
{
    struct Case
    {
        const char* json;
        bool loads;
    };
    // Only the first case is consistent. The others announce more points or indices than they
    // list, use index 3 with points 0 to 2, give negative counts, or supply 3 coordinates where 3
    // points need 9.
    const Case cases[] = {
        {R"({"Point count":3,"Pos":[0,0,0,1,0,0,0,0,1],"Idx count":3,"Idx":[0,1,2]})", true},
        {R"({"Point count":100000,"Pos":[0,0,0],"Idx count":3,"Idx":[0,1,2]})", false},
        {R"({"Point count":3,"Pos":[0,0,0,1,0,0,0,0,1],"Idx count":2000000,"Idx":[0,1,2]})", false},
        {R"({"Point count":3,"Pos":[0,0,0,1,0,0,0,0,1],"Idx count":3,"Idx":[0,1,3]})", false},
        {R"({"Point count":-4,"Pos":[],"Idx count":-1})", false},
        {R"({"Point count":3,"Pos":[0,0,0],"Idx count":3,"Idx":[0,1,2]})", false},
    };
    for (const Case& c : cases)
    {
        Entity e("Water");
        WaterMesh* water = new WaterMesh();
        ASSERT_TRUE(e.AddComponent(water));
        cJSON* json = cJSON_Parse(c.json);
        ASSERT_NE(json, nullptr);
        water->Load(json);
        // The JSON is freed before the checks, so the mesh must not depend on it after Load.
        cJSON_Delete(json);
        EXPECT_EQ(water->GetMesh() != nullptr, c.loads) << c.json;
        // Saving gives null whether or not the mesh was built.
        EXPECT_EQ(water->Save(), nullptr);
    }
}

// A one-part ".msh" of n points (a fan) and the given index count.
std::vector<uint8_t> LegacyWater(int points, int indexCount)
{
    std::vector<uint8_t> out;
    // Appends raw bytes in the machine's own order, which is how the header, counts, vertices and
    // indices below are written.
    auto put = [&out](const void* p, size_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    };
    const int32_t header[2] = {1, 1};
    put(header, sizeof(header));
    char name[64] = "Water";
    put(name, sizeof(name));
    const int32_t counts[2] = {points, indexCount};
    put(counts, sizeof(counts));
    for (int i = 0; i < points; ++i)
    {
        // Each vertex is eight floats, 32 bytes. The first two place the points on a circle of
        // radius 80.
        const float v[8] = {std::cos(i * 0.1f) * 80.0f, std::sin(i * 0.1f) * 80.0f, 0, 0, 0, 1, 0, 0};
        put(v, sizeof(v));
    }
    for (int i = 0; i < indexCount; ++i)
    {
        // Each triangle starts at point 0 and takes two neighbours: indices 0 to 5 give 0, 1, 2
        // and 0, 2, 3. The remainder keeps the index in range when there are more triangles than
        // the fan needs.
        const int32_t k = i % 3 == 0 ? 0 : (i / 3 + i % 3) % points;
        put(&k, sizeof(k));
    }
    return out;
}

TEST_F(OceanTest, LegacyWaterWithinTheLimitsIsAccepted)
{
    ScratchDir dir("zel_water_");
    struct Case
    {
        int points, indices;
        const char* warning;
    };
    // A fan of 128 points has 126 triangles, or 378 indices, and that is just accepted. The other
    // cases exceed one limit at a time, by one point or by one triangle.
    const Case cases[] = {
        {128, 378, nullptr},
        {129, 378, "Watermesh geometry have to many vertices or triangles"},
        {128, 381, "Watermesh geometry have to many vertices or triangles"},
    };
    for (const Case& c : cases)
    {
        const std::string path = dir.Write("water.msh", LegacyWater(c.points, c.indices));
        Entity* e = CreateWaterMeshEntity(path.c_str(), "Lake");
        // A refused file gives a null entity, so an entity is expected exactly when no warning is.
        EXPECT_EQ(e != nullptr, c.warning == nullptr) << c.points;
        if (c.warning)
        {
            EXPECT_TRUE(LogHas(c.warning));
        }
        if (e)
        {
            EXPECT_EQ(e->name, "Lake");
            // The entity belongs to the caller, who has to delete it.
            delete e;
        }
    }
}

}  // namespace
