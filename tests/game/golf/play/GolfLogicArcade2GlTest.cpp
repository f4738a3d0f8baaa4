// The target game on a GL 4.6 context (Mesa under Xvfb): its two rings and its flag marker, placed by
// the running game, reach the window at the pin. Each one's coverage is the set of pixels that change
// when only it is hidden; the camera looks straight at the pin, so the rings must gather around the
// middle of the picture and the marker must stand over it.
#include "tests/engine/render/GlTestContext.h"

#include "engine/core/FrameTime.h"
#include "engine/core/Log.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Batcher.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshData.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Decal.h"
#include "engine/scene/Drawable.h"
#include "engine/scene/Entity.h"
#include "engine/scene/GolfPin.h"
#include "engine/scene/LegacyObjects.h"
#include "engine/scene/RenderPipeline.h"
#include "engine/scene/RenderQueue.h"
#include "engine/scene/Scene.h"
#include "game/golf/ball/GolfBall.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/course/CourseSurface.h"
#include "game/golf/course/GolfContent.h"
#include "game/golf/course/RingDecal.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfLogicArcade2.h"
#include "tests/engine/landscape/LandscapeTestSupport.h"
#include "tests/game/golf/play/GolfLogicTestSupport.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr float kGround = 10.0f;

struct Coverage
{
    int pixels = 0;
    float x = 0.0f;  // the centre of the changed pixels, from the bottom left
    float y = 0.0f;
};

class TargetGameGl : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { GlTestContext::Open(kWidth, kHeight, "target game test"); }
    static void TearDownTestSuite() { GlTestContext::Close(); }

    void SetUp() override
    {
        GL_TEST_SKIP_WITHOUT_CONTEXT();
        mLogPath = mDir.File("target.log");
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
        gRenderGlobals.SetSun(Zek::Normalized(Zek::Vector3(0.3f, 0.8f, 0.5f)), Zek::Color(255, 250, 235, 255), 1.0f);
        gRenderGlobals.SetAmbient(Zek::Color(150, 170, 200, 255), 0.6f);
        gRenderGlobals.UploadLightingBlock();
        gFrameNumber = 1;
        gFrameTimes.Push(1.0f / 60.0f);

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
        for (SurfaceInfo& s : gSurfaceInfo)
            s = SurfaceInfo();
        SetCoursePath("courses/zel_demo/Course.xml");
        gDataProvider = &mProvider;
        CourseGame_SetTerrain(&kReadyTerrain);
        gGolfLogicSettings = GolfLogicSettings();
        GameMode = GAMEMODE_TARGET;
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
        if (mGround)
        {
            gScene.RemoveEntity(mGround);
            mGround->Delete();
        }
        if (mCamera)
            DeleteCameraEntity(mCamera);
        gDataProvider = nullptr;
        CourseGame_SetTerrain(nullptr);
        SetCoursePath("");
        GameMode = GAMEMODE_COURSE;
        gZoneManager.UnloadCourse();
        gLandscapeSettings.heightScale = 1.0f;
        gLandscapeSettings.seaLevel = 50.0f;
        gScene.CompactEntities();
        gScene.Shutdown();
        Draw2D_Shutdown();
        Golf_UnloadContent();
        gResourceFactory.UnloadMaterialLib(mEngineLib);
        gResourceFactory.UnloadMaterialLib(1);
        ShaderClass_DeleteAll();
        delete gRenderer;
        gRenderer = nullptr;
        gFrameNumber = 0;
        gLog.Open("/dev/null");
        // The log and the frames are kept when the test fails, or always with ZEL_GOLF_GL_DUMP set.
        if (HasFailure() || std::getenv("ZEL_GOLF_GL_DUMP"))
        {
            KeepArtifact(mLogPath, "log");
            for (const std::string& name : mFrames)
                KeepArtifact(mDir.File(name), name);
        }
    }

    // The target game started on the demo course, its first pin on this test's flat ground with a slab of
    // ground reaching that far each way under it (the terrain itself is not drawn here); the pin.
    Zek::Vector3 StartTheGame(float groundReach)
    {
        mGame = new CGolfLogicArcade2();
        gGolfLogic = mGame;
        mGame->Init("Course.xml", nullptr, nullptr,
                    "<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\"/></setup>", false);
        gCourse.mHoles[0].pin.y = kGround;
        const Zek::Vector3 pin = gCourse.mHoles[0].pin;
        MeshData slab;
        slab.BuildBox(groundReach, 0.5f, groundReach);
        slab.materialName = "Default Material";
        mGround = new Entity("Ground");
        mGround->AddMeshComponent()->SetMesh(Mesh_CreateFromData("TargetGround", &slab, 1, nullptr),
                                             MeshComponent::SET_OWNED);
        mGround->SetLocalPosition(Zek::Vector3(pin.x, kGround - 0.5f, pin.z));
        gScene.AddEntity(mGround);
        return pin;
    }

    std::vector<uint8_t> Render()
    {
        gScene.Render(mCamera, nullptr, nullptr);
        std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
        gRenderer->BindFrameBuffer(nullptr, true);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // The pixels that change when the entity alone is hidden.
    Coverage CoverageOf(Entity* entity, const std::vector<uint8_t>& full)
    {
        entity->SetActive(false);
        const std::vector<uint8_t> without = Render();
        entity->SetActive(true);
        Coverage c;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                const size_t i = (static_cast<size_t>(y) * kWidth + x) * 4;
                const int d = std::abs(full[i] - without[i]) + std::abs(full[i + 1] - without[i + 1]) +
                              std::abs(full[i + 2] - without[i + 2]);
                if (d <= 24)
                    continue;
                ++c.pixels;
                c.x += static_cast<float>(x);
                c.y += static_cast<float>(y);
            }
        if (c.pixels > 0)
        {
            c.x /= static_cast<float>(c.pixels);
            c.y /= static_cast<float>(c.pixels);
        }
        return c;
    }
    // The frame goes to "<name>.ppm" in the scratch folder, for looking at when it is kept.
    void Dump(const std::vector<uint8_t>& pixels, const char* name)
    {
        const std::string file = std::string(name) + ".ppm";
        FILE* f = std::fopen(mDir.File(file).c_str(), "wb");
        if (!f)
            return;
        mFrames.push_back(file);
        std::fprintf(f, "P6 %d %d 255\n", kWidth, kHeight);
        for (int y = kHeight - 1; y >= 0; --y)
            for (int x = 0; x < kWidth; ++x)
                std::fwrite(&pixels[(y * kWidth + x) * 4], 1, 3, f);
        std::fclose(f);
    }

    ScratchDir mDir{"zel_target_gl_"};
    std::string mLogPath;
    std::vector<std::string> mFrames;  // names in mDir
    int mEngineLib = -1;
    CRecordingProvider mProvider;
    CGolfLogicArcade2* mGame = nullptr;
    CCamera* mCamera = nullptr;
    Entity* mGround = nullptr;
};

TEST_F(TargetGameGl, TheRingsAndTheFlagMarkerDrawAtThePin)
{
    // A slab of ground under the pin for the rings to lie on (the terrain itself is not drawn here).
    const Zek::Vector3 pin = StartTheGame(20.0f);

    // Looking down at the pin from 31 m on the tee's side, far enough for the marker to show.
    mCamera = CreateCameraEntity("Test Camera");
    mCamera->SetPerspective(14.0f, 0.5f, 500.0f, static_cast<float>(kWidth) / kHeight);
    mCamera->clearColor = Zek::Vector4(0.45f, 0.6f, 0.85f, 1.0f);
    Zek::Vector3 toTee = gCourse.mHoles[0].tees[TEE_YELLOW] - pin;
    toTee.y = 0.0f;
    toTee = Zek::Normalized(toTee);
    mCamera->GetEntity()->SetLookAt(pin + toTee * 24.0f + Zek::Vector3(0.0f, 19.0f, 0.0f), pin,
                                    Zek::Vector3(0.0f, 1.0f, 0.0f));
    gGolfCamera = mCamera;

    for (int i = 0; i < 10; ++i)
    {
        ++gFrameNumber;
        gFrameTimes.Push(1.0f / 60.0f);
        mGame->Update(1.0f / 60.0f);
        gScene.Update(mCamera, 1.0f / 60.0f);
    }
    // The game placed the ball at the tee and waits for a game type: the rings and the marker are up.
    ASSERT_GE(mGame->GetStep(), 1);
    Entity* marker = mGame->mFlagMarker;
    ASSERT_NE(marker, nullptr);
    ASSERT_TRUE(marker->IsActive()) << "a far pin shows its marker";
    EXPECT_NEAR(marker->GetWorldPosition().x, mGame->mPin.x, 1e-3f);
    EXPECT_NEAR(marker->GetWorldPosition().z, mGame->mPin.z, 1e-3f);

    const std::vector<uint8_t> full = Render();
    Dump(full, "target");
    Entity* blue = mGame->mRings[0]->GetEntity();
    Entity* red = mGame->mRings[1]->GetEntity();
    EXPECT_EQ(mGame->mRings[0]->GetDecal()->GetMaterial(0), gResourceFactory.FindMaterial("DecalBlueRing"));
    EXPECT_EQ(mGame->mRings[1]->GetDecal()->GetMaterial(0), gResourceFactory.FindMaterial("DecalRedRing"));
    const Coverage outer = CoverageOf(red, full);
    // The inner ring on its own, as the outer one may cover the middle.
    red->SetActive(false);
    const Coverage inner = CoverageOf(blue, Render());
    red->SetActive(true);
    const Coverage flag = CoverageOf(marker, full);
    EXPECT_GT(inner.pixels, 30) << "the blue ring";
    EXPECT_GT(outer.pixels, 4 * inner.pixels) << "the red ring is four times as wide";
    for (const Coverage& ring : {inner, outer})
    {
        EXPECT_NEAR(ring.x, kWidth / 2.0f, 12.0f);
        EXPECT_NEAR(ring.y, kHeight / 2.0f, 12.0f);
    }
    EXPECT_GT(flag.pixels, 30) << "the flag marker";
    EXPECT_NEAR(flag.x, kWidth / 2.0f, 20.0f);
    EXPECT_GT(flag.y, kHeight / 2.0f) << "the marker stands over the pin";
    EXPECT_FALSE(gRenderer->CheckGLError());
}

// At a shot's result the ball stays in sight of every camera that shows it: the hole's pin with its flag and
// the flag marker are drawn neither beside the camera nor over the ball. A picture per camera, with the
// running game's ball resting where the case puts it: the ball's own pixels show (hiding the ball changes
// them), and around its middle nothing of the pin, the flag or the marker is drawn (hiding them changes
// nothing there). The marker is placed as the modes place it (over the pin, turned away from the camera,
// shown beyond 30 m); the pin as the course stands it.
TEST_F(TargetGameGl, AtAResultTheBallStaysInSightOfEveryCamera)
{
    const Zek::Vector3 pin = StartTheGame(60.0f);
    Zek::Vector3 along = pin - gCourse.mHoles[0].tees[TEE_YELLOW];
    along.y = 0.0f;
    along = Zek::Normalized(along);
    const Zek::Vector3 up(0.0f, 1.0f, 0.0f);

    // The hole's flagstick: a pole 2.3 m high and the flag 1.88 m up it.
    ObjectTemplate stickTemplate;
    stickTemplate.name = "pin";
    stickTemplate.className = "golf_pin";
    stickTemplate.flags = OBJT_VISIBLE_GAME;
    PlacedObject placed;
    placed.templateName = "pin";
    placed.number = 1;
    placed.matrix = Zek::Matrix4::Translation(pin);
    Entity* stick = CreateGolfPinEntity(stickTemplate, placed);
    MeshData pole;
    pole.BuildBox(0.03f, 1.15f, 0.03f);
    pole.materialName = "Default Material";
    GolfPin* golfPin = static_cast<GolfPin*>(stick->FindComponent(GolfPin::kTypeId));
    ASSERT_NE(golfPin, nullptr);
    golfPin->pinMesh->SetMesh(Mesh_CreateFromData("ResultPole", &pole, 1, nullptr), MeshComponent::SET_OWNED);
    golfPin->pinMesh->GetEntity()->SetLocalPosition(Zek::Vector3(0.0f, 1.15f, 0.0f));
    gScene.AddEntity(stick);

    mCamera = CreateCameraEntity("Result Camera");
    mCamera->SetPerspective(40.0f, 0.1f, 1000.0f, static_cast<float>(kWidth) / kHeight);
    mCamera->clearColor = Zek::Vector4(0.45f, 0.6f, 0.85f, 1.0f);
    gGolfCamera = mCamera;
    Entity* marker = mGame->mFlagMarker;
    ASSERT_NE(marker, nullptr);
    ASSERT_NE(mGame->mBall, nullptr);
    Entity* ball = mGame->mBall->GetGolfBall()->GetBallEntity();

    // How a case judges the picture: by the ball's own pixels, or, for a ball too far off to take a whole
    // pixel, by the pixels around its middle (where nothing stands behind it).
    enum Judge
    {
        BALL_PIXELS,
        AROUND_MIDDLE,
    };
    struct Case
    {
        const char* what;
        float past;    // the ball's rest, metres past the pin along the hole
        float behind;  // the camera, metres behind the ball along the hole
        float height;  // and over the ground
        Judge judge;
    };
    const Case cases[] = {
        {"the chase camera, the ball 8 m past the pin: the camera at the pin", 8.0f, 8.0f, 2.0f, BALL_PIXELS},
        {"the chase camera, the ball 3 m past the pin: the pole before the ball", 3.0f, 8.0f, 2.0f, BALL_PIXELS},
        {"the follow camera, the ball 1 m past the pin: the camera 3 m from it", 1.0f, 4.0f, 1.6f, BALL_PIXELS},
        {"the follow camera, the ball 2 m short of the pin", -2.0f, 4.0f, 1.6f, BALL_PIXELS},
        {"the top view 10 m over a ball 2 m past the pin", 2.0f, 4.0f, 10.0f, BALL_PIXELS},
        // The marker stands 3 to 8 m over the pin: from 25 m up and 40 m short of the pin it lies over a ball
        // 10 m past it.
        {"a camera high behind, the marker between it and the ball 10 m past the pin", 10.0f, 50.0f, 25.0f,
         AROUND_MIDDLE},
        {"the fixed camera 40 m back, the pole before the ball 2 m past the pin", 2.0f, 40.0f, 1.6f, AROUND_MIDDLE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Zek::Vector3 rest = pin + along * c.past + Zek::Vector3(0.0f, kBallRadius, 0.0f);
        mGame->mBall->SetLiePosition(rest);
        const Zek::Vector3 eye = rest - along * c.behind + Zek::Vector3(0.0f, c.height, 0.0f);
        mCamera->GetEntity()->SetLookAt(eye, rest, up);
        Zek::Vector3 toCamera = eye - pin;
        toCamera.y = 0.0f;
        marker->SetLookAt(pin, pin - toCamera, up);
        marker->SetActive((eye - pin).Length() > 30.0f);
        ++gFrameNumber;
        gFrameTimes.Push(1.0f / 60.0f);
        gScene.Update(mCamera, 1.0f / 60.0f);

        const std::vector<uint8_t> full = Render();
        Dump(full, "result");
        // The same picture without the pin, its flag and the marker, and the ball's pixels in it.
        const bool markerShown = marker->IsActive();
        stick->SetActive(false);
        marker->SetActive(false);
        const std::vector<uint8_t> bare = Render();
        ball->SetActive(false);
        const std::vector<uint8_t> empty = Render();
        ball->SetActive(true);
        stick->SetActive(true);
        marker->SetActive(markerShown);
        const auto differ = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t i)
        { return std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 24; };
        int ballPixels = 0, covered = 0;
        if (c.judge == BALL_PIXELS)
        {
            for (size_t i = 0; i < full.size(); i += 4)
                if (differ(bare, empty, i))
                {
                    ++ballPixels;
                    covered += differ(full, bare, i) ? 1 : 0;
                }
            EXPECT_GT(ballPixels, 0) << "the ball takes pixels of the picture";
        }
        else
        {
            const Zek::Vector4 unit = gRenderer->ProjectToUnit(mCamera->GetViewProjection(), rest);
            const int bx = static_cast<int>(unit.x * kWidth), by = static_cast<int>(unit.y * kHeight);
            ASSERT_TRUE(bx >= 0 && bx < kWidth && by >= 0 && by < kHeight);
            // Within 12 pixels of it: the marker's bands are as light as the ground here and there.
            for (int y = std::max(0, by - 12); y <= std::min(kHeight - 1, by + 12); ++y)
                for (int x = std::max(0, bx - 12); x <= std::min(kWidth - 1, bx + 12); ++x)
                    covered += differ(full, bare, (static_cast<size_t>(y) * kWidth + x) * 4) ? 1 : 0;
        }
        EXPECT_EQ(covered, 0) << "of " << ballPixels << " of the ball's pixels, drawn over by the marks";
        // Beside the camera the pin and its flag would fill the view: they take no more than a sliver of it.
        const Coverage marks = CoverageOf(stick, full);
        EXPECT_LT(marks.pixels, kWidth * kHeight / 20) << "the pin and its flag fill no part of the view";
    }
    gScene.RemoveEntity(stick);
    stick->Delete();
}

}  // namespace
