// The course game's markers at the hole on a real GL context (Mesa under Xvfb): the cup, the gimme ring,
// the flag marker and the green grid are drawn by the scene's render pipeline without GL errors, and each
// of them reaches the window; so does the course's sand effect.
#include "tests/engine/render/GlTestContext.h"

#include "engine/core/Log.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Batcher.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshData.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Decal.h"
#include "engine/scene/Entity.h"
#include "engine/scene/ParticleFX.h"
#include "engine/scene/RenderPipeline.h"
#include "engine/scene/RenderQueue.h"
#include "engine/scene/Scene.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/course/GreenGrid.h"
#include "game/golf/course/RingDecal.h"
#include "tests/engine/landscape/LandscapeTestSupport.h"
#include "tests/game/golf/play/GolfLogicTestSupport.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr float kGround = 10.0f;

// A flat green everywhere around the hole.
struct FlatGreen : IGreenGridGround
{
    float GetHeight(const Zek::Vector3&, float) const override { return kGround; }
    bool IsGreen(const Zek::Vector3&) const override { return true; }
};

class CourseGameGl : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { GlTestContext::Open(kWidth, kHeight, "course game test"); }
    static void TearDownTestSuite() { GlTestContext::Close(); }

    void SetUp() override
    {
        GL_TEST_SKIP_WITHOUT_CONTEXT();
        mLogPath = mUser.File("course.log");
        gLog.Open(mLogPath.c_str());
        gRenderer = new Renderer();
        ASSERT_TRUE(gRenderer->Init(false));
        gRenderer->SetSize(kWidth, kHeight);
        gRenderer->SetViewportRect(0, 0, kWidth, kHeight);
        gResourceFactory.CreateDefaultTextures();
        ShaderClass_CreateAll();
        mEngineLib = gResourceFactory.LoadMaterialLib("content/materials/engine.smt", -1);
        ASSERT_GE(mEngineLib, 0);
        ASSERT_TRUE(Draw2D_Init());
        RenderQueue_Install();
        RenderPipeline_Install();
        ASSERT_TRUE(gScene.Init(nullptr));
        // The game start-up registers the particle effects; the course's sand effect is one.
        RegisterParticleFXType(0);

        FreshZoneManager();
        gLandscapeSettings.heightScale = 256.0f;
        gLandscapeSettings.seaLevel = -100.0f;
        for (int x = 0; x < 2; ++x)
            for (int z = 0; z < 2; ++z)
            {
                TerrainZone* zone = PlaceZone(Zek::Vector2i(x, z), ZONE_LEVEL1, true);
                ASSERT_NE(zone, nullptr);
                for (uint16_t& h : zone->hires->heights)
                    h = static_cast<uint16_t>(kGround);
            }
        Zek::SetDataPaths("", (mUser.Path() + "/").c_str());
        gRoundStatsFolder = (mUser.Path() + "/Stats/").c_str();
        SetCoursePath("courses/zel_demo/Course.xml");
        gDataProvider = &mProvider;
        GolfHud_Set(&mHud);
        CourseGame_SetTerrain(&kReadyTerrain);
        gGolfLogicSettings = GolfLogicSettings();
        gGolfLogicSettings.ShowShotData = 0;
        GreenGrid::SetGround(&mGreen);
    }

    void TearDown() override
    {
        if (!gRenderer)
            return;
        if (mGame)
        {
            mGame->Exit();
            delete mGame;
            gGolfLogic = nullptr;
        }
        gGolfCamera = nullptr;
        GreenGrid::SetGround(nullptr);
        gGreenGrid = nullptr;
        ClearCourseGameGlobals();
        gScene.Shutdown();
        Draw2D_Shutdown();
        delete gRenderer;
        gRenderer = nullptr;
        gLog.Open("/dev/null");
        // The log and the frames are kept when the test fails, or always with ZEL_GOLF_GL_DUMP set.
        if (HasFailure() || std::getenv("ZEL_GOLF_GL_DUMP"))
        {
            KeepArtifact(mLogPath, "log");
            for (const std::string& name : mFrames)
                KeepArtifact(mUser.File(name), name);
        }
    }

    std::vector<uint8_t> Render(CCamera* camera)
    {
        gScene.Update(camera, 0.0f);
        gScene.Render(camera, camera, nullptr);
        std::vector<uint8_t> pixels(kWidth * kHeight * 4);
        gRenderer->BindFrameBuffer(nullptr, true);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // The frame goes to "<name>.ppm" in the scratch folder, for looking at when it is kept.
    void Dump(const std::vector<uint8_t>& pixels, const char* name)
    {
        const std::string file = std::string(name) + ".ppm";
        FILE* f = std::fopen(mUser.File(file).c_str(), "wb");
        if (!f)
            return;
        mFrames.push_back(file);
        std::fprintf(f, "P6 %d %d 255\n", kWidth, kHeight);
        for (int y = kHeight - 1; y >= 0; --y)
            for (int x = 0; x < kWidth; ++x)
                std::fwrite(&pixels[(y * kWidth + x) * 4], 1, 3, f);
        std::fclose(f);
    }
    static int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        int n = 0;
        for (size_t i = 0; i < a.size(); i += 4)
            if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 24)
                ++n;
        return n;
    }

    std::string mLogPath;
    std::vector<std::string> mFrames;  // names in mUser
    int mEngineLib = -1;
    ScratchDir mUser{"zel_course_gl_"};
    CRecordingProvider mProvider;
    CGolfHudRecorder mHud;
    FlatGreen mGreen;
    CGolfLogicCourseGame* mGame = nullptr;
};

TEST_F(CourseGameGl, CupGimmeRingFlagMarkerGreenGridAndSandDraw)
{
    // The shot camera drives the game's camera from the tee, far enough for the flag marker to show;
    // the test looks at the hole through a camera of its own.
    CCamera* shotCamera = CreateCameraEntity("Shot Camera");
    gGolfCamera = shotCamera;
    CCamera* camera = CreateCameraEntity("Test Camera");
    camera->SetPerspective(50.0f, 0.5f, 500.0f, static_cast<float>(kWidth) / kHeight);
    camera->clearColor = Zek::Vector4(0.45f, 0.6f, 0.85f, 1.0f);
    gRenderGlobals.SetSun(Zek::Normalized(Zek::Vector3(0.3f, 0.8f, 0.5f)), Zek::Color(255, 250, 235, 255), 1.0f);
    gRenderGlobals.SetAmbient(Zek::Color(150, 170, 200, 255), 0.6f);
    gRenderGlobals.UploadLightingBlock();

    mGame = new CGolfLogicCourseGame();
    gGolfLogic = mGame;
    mGame->Init("Course.xml", nullptr, nullptr,
                "<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\" gimmie=\"99\"/></setup>", false);
    GreenGrid* grid = GreenGrid::Create();
    gScene.AddEntity(grid->GetEntity());
    // The hole's fly-over is skipped, as a click would.
    for (int i = 0; i < 600 && mGame->GetStep() != CGSTEP_WAIT_SHOT; ++i)
    {
        mGame->mSkipFlyover = mGame->GetStep() == CGSTEP_FLYOVER;
        mGame->Update(1.0f / 60.0f);
    }
    ASSERT_EQ(mGame->GetStep(), CGSTEP_WAIT_SHOT);
    const Zek::Vector3 pin = gCourse.mHoles[0].pin;
    ASSERT_NEAR(gZoneManager.GetHeight(pin, nullptr, 0.0f), kGround, 0.01f);

    // Ground under the hole for the ring to lie on.
    MeshData plane;
    plane.BuildPlane(80.0f, 80.0f, 1, 1);
    plane.materialName = "Default Material";
    Entity* ground = new Entity("Ground");
    ground->AddMeshComponent()->SetMesh(Mesh_CreateFromData("TestGround", &plane, 1, nullptr),
                                        MeshComponent::SET_OWNED);
    ground->SetLocalPosition(Zek::Vector3(pin.x, kGround, pin.z));
    gScene.AddEntity(ground);

    // The putting line toward the pin from 6 m off.
    grid->Build(true, pin + Zek::Vector3(0.0f, 0.0f, 6.0f), pin, false);
    ASSERT_TRUE(grid->IsShown());

    // The shot camera far from the pin, so the marker shows.
    mGame->Update(1.0f / 60.0f);
    ASSERT_NE(mGame->mFlagMarker, nullptr);
    ASSERT_TRUE(mGame->mFlagMarker->IsActive()) << "the shot camera stands 30 m or less from the pin";
    ASSERT_NE(mGame->mRingDecal, nullptr);
    ASSERT_TRUE(mGame->mRingDecal->IsShown());
    ASSERT_NE(mGame->mRingDecal->GetDecal()->GetMaterial(0), nullptr);
    EXPECT_EQ(mGame->mRingDecal->GetDecal()->GetMaterial(0)->GetName(), "DecalRedRing");
    ASSERT_NE(mGame->GetCupEntity(), nullptr);

    // Close to the green for what lies on it; the marker is drawn only from beyond 30 m.
    const Zek::Vector3 nearEye = pin + Zek::Vector3(2.0f, 5.0f, 12.0f);
    const Zek::Vector3 farEye = pin + Zek::Vector3(4.0f, 10.0f, 36.0f);
    const auto lookFrom = [&](const Zek::Vector3& eye)
    { camera->GetEntity()->SetLookAt(eye, pin + Zek::Vector3(0.0f, 2.0f, 0.0f), Zek::Vector3(0.0f, 1.0f, 0.0f)); };
    lookFrom(nearEye);
    const std::vector<uint8_t> all = Render(camera);
    Dump(all, "all");
    EXPECT_FALSE(gRenderer->CheckGLError());

    struct Case
    {
        const char* what;
        Entity* entity;
        int minimum;
        bool far;
    };
    const Case cases[] = {{"gimme ring", mGame->mRingDecal->GetEntity(), 200, false},
                          {"flag marker", mGame->mFlagMarker, 200, true},
                          {"green grid", grid->GetEntity(), 100, false},
                          {"cup", mGame->GetCupEntity(), 0, false}};
    for (const Case& c : cases)
    {
        // From beyond 30 m the marker is small in a wide view: the far look narrows it, so that the marker
        // covers a few hundred pixels however it turns.
        camera->SetPerspective(c.far ? 8.0f : 50.0f, 0.5f, 500.0f, static_cast<float>(kWidth) / kHeight);
        lookFrom(c.far ? farEye : nearEye);
        const std::vector<uint8_t> with = Render(camera);
        c.entity->SetActive(false);
        const std::vector<uint8_t> without = Render(camera);
        c.entity->SetActive(true);
        EXPECT_GE(Differing(with, without), c.minimum) << c.what;
        EXPECT_FALSE(gRenderer->CheckGLError()) << c.what;
    }

    // A ball played from a bunker throws up sand: the course's effect bursts at the lie and draws.
    ASSERT_NE(gSandFX, nullptr);
    ParticleFX* sand = static_cast<ParticleFX*>(gSandFX);
    ASSERT_NE(sand->GetMaterial(0), nullptr);
    EXPECT_EQ(sand->GetMaterial(0)->GetName(), "fx_sand");
    Course_StartSandFX(pin + Zek::Vector3(-1.0f, 0.0f, 4.0f));
    for (int i = 0; i < 15; ++i)
        gScene.Update(camera, 1.0f / 60.0f);
    EXPECT_GT(sand->GetLiveCount(), 20);
    const std::vector<uint8_t> withSand = Render(camera);
    Dump(withSand, "sand");
    sand->entity->SetActive(false);
    const std::vector<uint8_t> noSand = Render(camera);
    EXPECT_GT(Differing(withSand, noSand), 100) << "the sand effect";
    EXPECT_FALSE(gRenderer->CheckGLError());

    gScene.RemoveEntity(ground);
    ground->Delete();
    gScene.RemoveEntity(grid->GetEntity());
    grid->GetEntity()->Delete();
    camera->GetEntity()->Delete();
    shotCamera->GetEntity()->Delete();
}

}  // namespace
