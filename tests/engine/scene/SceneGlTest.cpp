// A small scene on a real GL 4.6 context (Mesa under Xvfb): ground, a box, a pond and the sky, lit by a
// low sun, rendered into a texture through the whole frame (shadow cascades, reflection, pre-pass, shadow
// mask, occlusion, opaque and water layers, tone mapping). The image is checked by regions: the box's
// shadow on the ground, the sky above the horizon, the sky mirrored in the pond; then the low-quality
// preset renders too. Every new program must build; no pass may leave a GL error.
#include "tests/engine/render/GlTestContext.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/Log.h"
#include "engine/render/Batcher.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshData.h"
#include "engine/render/PixelFormat.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/ShaderSource.h"
#include "engine/render/Texture.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Ocean.h"
#include "engine/scene/RenderPipeline.h"
#include "engine/scene/RenderQueue.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneServices.h"
#include "engine/scene/Sky.h"
#include "engine/scene/Ssao.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// TearDown sets these three back to 2, 4 and 2, so that a value chosen in one test, or by a
// quality preset, does not carry over to the next.
extern CConsoleVar pipe_DepthPass;
extern CConsoleVar pipe_Msaa;
extern CConsoleVar pipe_Refraction;

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 360;

// A sunny afternoon with the sun low in the south-west, so the box's shadow falls toward the camera.
class Daylight : public ISceneEnvironment
{
public:
    void Create() override {}
    void Destroy() override {}
    void UpdateLighting() override
    {
        gRenderGlobals.SetSun(sun, Zek::Color(255, 245, 225, 255), 1.0f);
        gRenderGlobals.SetAmbient(Zek::Color(120, 140, 170, 255), 0.6f);
        gRenderGlobals.UploadLightingBlock();
    }
    void Update(float) override {}
    float GetSeaLevel() override { return seaLevel; }
    void GetSunDirection(Zek::Vector3& out) override { out = sun; }
    int GetRenderPass() override { return mRenderPass; }
    Zek::Vector3 sun = Zek::Normalized(Zek::Vector3(0.5f, 0.8f, -0.6f));
    // Far below the ground, so the sea stays out of the picture until a test raises the level.
    float seaLevel = -50.0f;
};

// Plain ints, because Pixel adds nine samples before it divides: 9 * 255 = 2295 would not fit a
// byte.
struct Rgb
{
    int r, g, b;
    int Sum() const { return r + g + b; }
};

// A test calls BuildScene, then Render, which draws one whole frame into a texture and reads it
// back, and then checks places in the picture with At for a world point or Pixel for a screen
// position. The entities, meshes and picture names collected on the way are what TearDown deletes
// or keeps.
class SceneGlTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { GlTestContext::Open(kWidth, kHeight, "scene test"); }
    static void TearDownTestSuite() { GlTestContext::Close(); }

    void SetUp() override
    {
        GL_TEST_SKIP_WITHOUT_CONTEXT();
        mLogPath = mDir.File("scene.log");
        gLog.Open(mLogPath.c_str());
        gRenderer = new Renderer();
        ASSERT_TRUE(gRenderer->Init(false));
        gRenderer->SetSize(kWidth, kHeight);
        gResourceFactory.CreateDefaultTextures();
        ShaderClass_CreateAll();
        ASSERT_TRUE(Draw2D_Init());
        mEngineLib = gResourceFactory.LoadMaterialLib("content/materials/engine.smt", -1);
        const std::string lib = mDir.WriteText("test.smt", "<Materials>\n"
                                                           "  <Mat Name=\"TestGrass\" Diffuse=\"90 150 70 255\"/>\n"
                                                           "  <Mat Name=\"TestStone\" Diffuse=\"200 190 180 255\"/>\n"
                                                           "</Materials>\n");
        mTestLib = gResourceFactory.LoadMaterialLib(lib.c_str(), -1);
        // Installed before the scene starts. The pointer leads into this fixture, so TearDown has
        // to clear it before the fixture is destroyed.
        SceneServices_SetEnvironment(&mDaylight);
        RenderQueue_Install();
        RenderPipeline_Install();
        ASSERT_TRUE(gScene.Init(nullptr));
        mDaylight.UpdateLighting();
    }
    void TearDown() override
    {
        if (!gRenderer)
            return;
        for (Entity* e : mEntities)
        {
            gScene.RemoveEntity(e);
            delete e;
        }
        gScene.CompactEntities();
        DeleteCameraEntity(mCamera);
        gScene.Shutdown();
        // The components borrowed these meshes, so the entities have to go first.
        for (Mesh* m : mMeshes)
            DeleteMesh(m);
        gResourceFactory.UnloadMaterialLib(mTestLib);
        gResourceFactory.UnloadMaterialLib(mEngineLib);
        Draw2D_Shutdown();
        EXPECT_FALSE(gRenderer->CheckGLError());
        ShaderClass_DeleteAll();
        ShaderSource_DeleteAll();
        delete gRenderer;
        gRenderer = nullptr;
        gLog.Open("/dev/null");
        SceneServices_SetEnvironment(nullptr);
        SceneServices_SetRenderQueue(nullptr);
        SceneServices_SetRenderPipeline(nullptr);
        pipe_DepthPass.SetInt(2);
        pipe_Msaa.SetInt(4);
        pipe_Refraction.SetInt(2);
        KeepArtifactIfFailed(mLogPath, "log");
        for (const std::string& name : mPictures)
            KeepArtifactIfFailed(mDir.File(name), name);
    }

    Entity* AddBox(const char* name, const Zek::Vector3& centre, const Zek::Vector3& half, const char* material)
    {
        MeshData data;
        data.BuildBox(half.x, half.y, half.z);
        MeshCreateParams params;
        params.materialOverride = material;
        Mesh* mesh = Mesh_CreateFromData(name, &data, 1, &params);
        mMeshes.push_back(mesh);
        Entity* e = new Entity(name);
        MeshComponent* c = new MeshComponent();
        e->AddComponent(c);
        c->SetMesh(mesh, 0);
        e->SetLocalPosition(centre);
        gScene.AddEntity(e);
        mEntities.push_back(e);
        return e;
    }

    void BuildScene()
    {
        // BuildBox takes half sizes. The ground, 0.5 half thick and centred at y = -0.5, has its
        // top at y = 0, and the box of half size 1 centred at y = 1 stands on it, from 0 to 2.
        AddBox("Ground", Zek::Vector3(0.0f, -0.5f, 0.0f), Zek::Vector3(40.0f, 0.5f, 40.0f), "TestGrass");
        AddBox("Box", Zek::Vector3(0.0f, 1.0f, 0.0f), Zek::Vector3(1.0f, 1.0f, 1.0f), "TestStone");

        Entity* pond = new Entity("Pond");
        WaterMesh* water = new WaterMesh();
        ASSERT_TRUE(pond->AddComponent(water));
        const Zek::Vector3 square[4] = {{0, 0, 0}, {6, 0, 0}, {6, 0, 6}, {0, 0, 6}};
        // Both triangles wind so that they face up. For 0, 2, 1 the edges are (6, 0, 6) and (6, 0,
        // 0), with the cross product (0, 36, 0); the reverse order would point down.
        const uint16_t triangles[6] = {0, 2, 1, 0, 3, 2};
        ASSERT_TRUE(water->Build(square, 4, triangles, 6));
        // Moved here, the pond covers x from 3 to 9 and z from -1 to 5, and lies 0.6 above the
        // ground so that the ground does not cover it.
        pond->SetLocalPosition(Zek::Vector3(3.0f, 0.6f, -1.0f));
        gScene.AddEntity(pond);
        mEntities.push_back(pond);

        Entity* sky = CreateSkyEntity();
        Entity* box = sky->children[0];
        // This relies on the order in which CreateSkyEntity builds its tree: the first child's
        // first component must be the mesh component, and static_cast does not check that at run
        // time.
        MeshComponent* skyBox = static_cast<MeshComponent*>(box->components[0]);
        skyBox->SetMesh(gResourceFactory.GetMesh("content/meshes/sky_day.msh", nullptr), MeshComponent::SET_FACTORY);
        ASSERT_NE(skyBox->GetMesh(), nullptr);
        gScene.AddEntity(sky);
        mEntities.push_back(sky);

        mCamera = CreateCameraEntity("View");
        mCamera->SetPerspective(55.0f, 0.5f, 2000.0f, static_cast<float>(kWidth) / kHeight);
        mCamera->entity->SetLookAt(Zek::Vector3(-2.0f, 7.0f, 16.0f), Zek::Vector3(1.0f, 0.0f, 0.0f),
                                   Zek::Vector3(0.0f, 1.0f, 0.0f));
        mCamera->clearColor = Zek::Vector4(0.0f, 0.0f, 0.0f, 1.0f);
    }

    // Saves the picture into the scratch folder as "<name>.png", kept if the test fails.
    void SavePicture(const Zek::CImage& image, const std::string& name)
    {
        mPictures.push_back(name + ".png");
        image.SavePng(mDir.File(mPictures.back()).c_str(), true);
    }

    // Renders into a texture of the output size and reads it back (rows bottom first); the picture is saved
    // under the name.
    bool Render(Zek::CImage& image, const char* name)
    {
        Texture* texture = gRenderer->CreateTexture2D("shot", kWidth, kHeight, PF_8888, 1, 1, nullptr);
        gScene.RenderToTexture(mCamera, texture, 0.0f, true, true);
        const bool read = gRenderer->ReadTextureToImage(texture, image, 0, PF_8888, 0);
        gRenderer->DestroyTexture(texture);
        if (read)
            SavePicture(image, name);
        return read;
    }

    // The pixel a world point lands on, averaged over a 3x3 square.
    Rgb At(const Zek::CImage& image, const Zek::Vector3& world)
    {
        // Clip coordinates are divided by w and moved from -1..1 to 0..1, so that 0, 0 becomes
        // pixel 320, 180. y is not flipped, because row 0 is the bottom one. The image must have
        // been drawn with the camera's present pose, and the point must lie in front of the camera
        // and not behind another object, which nothing here tests.
        const Zek::Vector4 c = mCamera->GetViewProjection().Transform(Zek::Vector4(world.x, world.y, world.z, 1.0f));
        const int x = static_cast<int>((c.x / c.w * 0.5f + 0.5f) * kWidth);
        const int y = static_cast<int>((c.y / c.w * 0.5f + 0.5f) * kHeight);
        return Pixel(image, x, y);
    }
    Rgb Pixel(const Zek::CImage& image, int x, int y)
    {
        Rgb sum{0, 0, 0};
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const int px = std::clamp(x + dx, 0, kWidth - 1);
                const int py = std::clamp(y + dy, 0, kHeight - 1);
                const uint8_t* p = image.pixels + (py * kWidth + px) * 4;
                sum.r += p[0];
                sum.g += p[1];
                sum.b += p[2];
            }
        return Rgb{sum.r / 9, sum.g / 9, sum.b / 9};
    }

    ScratchDir mDir{"zel_scene_gl_"};
    std::string mLogPath;
    std::vector<std::string> mPictures;  // names in mDir
    Daylight mDaylight;
    int mEngineLib = -1;
    int mTestLib = -1;
    CCamera* mCamera = nullptr;
    std::vector<Entity*> mEntities;
    std::vector<Mesh*> mMeshes;
};

TEST_F(SceneGlTest, TheNewProgramsBuild)
{
    // An exact number: adding or removing a pipeline program means changing it here.
    EXPECT_EQ(CRenderPipeline::CountPrograms(), 9);
    Ocean_LoadMaterials();
    const char* const names[] = {"Ocean",
                                 "OceanFar",
                                 "OceanMesh",
                                 "Blur_Grayscale_Simple",
                                 "Sky_Day",
                                 "VisualizeNonLinearDepth",
                                 "VisualizeWorldPositionFromNonLinearDepth"};
    delete CreateSkyEntity();  // registers the sky's shader class
    for (const char* name : names)
    {
        Material* m = gResourceFactory.GetMaterial(name, false, nullptr);
        // A missing material ends the test, since the next line reads through the pointer. A
        // missing program is recorded and the remaining names are still checked.
        ASSERT_NE(m, nullptr) << name;
        EXPECT_NE(m->program, nullptr) << name;
        gResourceFactory.ReleaseMaterial(&m);
    }
    EXPECT_NE(CSsao::GetProgram(), nullptr);
    Ocean_Destroy();
    EXPECT_FALSE(gRenderer->CheckGLError());
}

TEST_F(SceneGlTest, ASmallSceneShowsShadowSkyAndReflection)
{
    // A failed ASSERT in a helper leaves just the helper; this wrapper makes the test stop as
    // well.
    ASSERT_NO_FATAL_FAILURE(BuildScene());
    pipe_Msaa.SetInt(1);
    Zek::CImage image;
    ASSERT_TRUE(Render(image, "small"));
    EXPECT_FALSE(gRenderer->CheckGLError());

    // From this point the way to the sun runs along (0.5, 0.8, -0.6) and meets the box's face z =
    // 1 at x = 0.07 and y = 1.07, so the point is in shadow.
    const Rgb shadow = At(image, Zek::Vector3(-0.6f, 0.0f, 1.8f));
    const Rgb lit = At(image, Zek::Vector3(-5.0f, 0.0f, 4.0f));
    // In whole numbers, the shadow has to be below 80 percent of the lit brightness. For a lit sum
    // of 300 that means less than 240.
    EXPECT_LT(shadow.Sum() * 10, lit.Sum() * 8) << "shadow " << shadow.Sum() << " lit " << lit.Sum();
    EXPECT_GT(lit.g, lit.b);  // grass

    // Row 352 of 360. With this camera the horizon falls near row 329, so the sample is well
    // inside the sky.
    const Rgb sky = Pixel(image, kWidth / 2, kHeight - 8);
    EXPECT_GT(sky.b, sky.r);
    EXPECT_GT(sky.Sum(), 300);

    // The view ray falls on the water along (9, -6.4, -13) and is mirrored to (9, 6.4, -13),
    // upwards and away from the box, so it ends in the sky.
    const Rgb pond = At(image, Zek::Vector3(7.0f, 0.6f, 3.0f));
    EXPECT_GT(pond.b, pond.g) << "the pond mirrors the blue sky, not the green ground";

    // Open flat ground is not occluded; the foot of the box is.
    Zek::CImage occlusion;
    // GetResult holds the occlusion of the frame just rendered. At measures in kWidth and kHeight,
    // so this picture must have the output's size.
    ASSERT_TRUE(gRenderer->ReadTextureToImage(CSsao::GetResult(), occlusion, 0, PF_8888, 0));
    SavePicture(occlusion, "ssao");
    EXPECT_GT(At(occlusion, Zek::Vector3(-5.0f, 0.0f, 4.0f)).r, 200);
    EXPECT_LT(At(occlusion, Zek::Vector3(-1.05f, 0.0f, 1.05f)).r, At(occlusion, Zek::Vector3(-5.0f, 0.0f, 4.0f)).r);
}

TEST_F(SceneGlTest, TheLowQualityPresetRendersWithoutErrors)
{
    ASSERT_NO_FATAL_FAILURE(BuildScene());
    Scene_ApplyQualityPreset(0);
    Zek::CImage image;
    ASSERT_TRUE(Render(image, "low"));
    EXPECT_FALSE(gRenderer->CheckGLError());
    EXPECT_EQ(CRenderPipeline::GetGBufDepth(), nullptr);
    const Rgb lit = At(image, Zek::Vector3(-5.0f, 0.0f, 4.0f));
    EXPECT_GT(lit.g, lit.b);
    const Rgb sky = Pixel(image, kWidth / 2, kHeight - 8);
    EXPECT_GT(sky.b, sky.r);
}

}  // namespace

TEST_F(SceneGlTest, TheSeaReachesTheHorizon)
{
    ASSERT_NO_FATAL_FAILURE(BuildScene());
    // Raised above the ground's top at y = 0, and before Ocean_Create, so the ocean does not start
    // at -50.
    mDaylight.seaLevel = 0.3f;
    Ocean_Create();
    ASSERT_NE(Ocean_Get(), nullptr);
    // Looking out over the ground's edge: the sea fills the view below the horizon.
    mCamera->entity->SetLookAt(Zek::Vector3(0.0f, 8.0f, 30.0f), Zek::Vector3(0.0f, 2.0f, 120.0f),
                               Zek::Vector3(0.0f, 1.0f, 0.0f));
    Zek::CImage image;
    ASSERT_TRUE(Render(image, "sea"));
    EXPECT_FALSE(gRenderer->CheckGLError());
    // From the eye at y = 8 and z = 30 this point projects to about row 150, below the horizon
    // near row 203. The ground ends at z = 40, which is already under the lower edge of the view.
    const Rgb sea = At(image, Zek::Vector3(0.0f, 0.3f, 80.0f));
    EXPECT_GT(sea.b, sea.r);
    EXPECT_GT(sea.b, sea.g);
    const Rgb sky = Pixel(image, kWidth / 2, kHeight - 8);
    EXPECT_GT(sky.b, sky.r);
    Ocean_Destroy();
}
