// A short shot over a synthetic terrain zone through the real scene and render pipeline on a GL 4.6
// context (Mesa under Xvfb): the ball, its path tube and its trace reach the window along the flight.
#include "tests/engine/render/GlTestContext.h"

#include "engine/core/Log.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Batcher.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"
#include "engine/scene/RenderPipeline.h"
#include "engine/scene/RenderQueue.h"
#include "engine/scene/Scene.h"
#include "game/golf/ball/BallPath.h"
#include "game/golf/ball/GolfBall.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/shotinput/ShotData.h"
#include "tests/engine/landscape/LandscapeTestSupport.h"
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

class BallFlightGl : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { GlTestContext::Open(kWidth, kHeight, "ball flight test"); }
    static void TearDownTestSuite() { GlTestContext::Close(); }

    void SetUp() override
    {
        GL_TEST_SKIP_WITHOUT_CONTEXT();
        mLogPath = mDir.File("golf.log");
        gLog.Open(mLogPath.c_str());
        gRenderer = new Renderer();
        ASSERT_TRUE(gRenderer->Init(false));
        gRenderer->SetSize(kWidth, kHeight);
        gRenderer->SetViewportRect(0, 0, kWidth, kHeight);
        gResourceFactory.CreateDefaultTextures();
        ShaderClass_CreateAll();
        ASSERT_GE(gResourceFactory.LoadMaterialLib("content/materials/engine.smt", -1), 0);
        ASSERT_TRUE(Draw2D_Init());
        RenderQueue_Install();
        RenderPipeline_Install();
        ASSERT_TRUE(gScene.Init(nullptr));

        FreshZoneManager();
        gLandscapeSettings.heightScale = 256.0f;
        gLandscapeSettings.seaLevel = -100.0f;
        TerrainZone* zone = PlaceZone(Zek::Vector2i(0, 0), ZONE_LEVEL1, true);
        ASSERT_NE(zone, nullptr);
        for (uint16_t& h : zone->hires->heights)
            h = 10;
    }
    void TearDown() override
    {
        if (!gRenderer)
            return;
        gZoneManager.UnloadCourse();
        gLandscapeSettings.heightScale = 1.0f;
        gLandscapeSettings.seaLevel = 50.0f;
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
                KeepArtifact(mDir.File(name), name);
        }
    }

    // One frame of the scene from the camera, read back from the window.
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
    static int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        int n = 0;
        for (size_t i = 0; i < a.size(); i += 4)
            if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 24)
                ++n;
        return n;
    }

    ScratchDir mDir{"zel_ball_gl_"};
    std::string mLogPath;
    std::vector<std::string> mFrames;  // names in mDir
};

TEST_F(BallFlightGl, AShotDrawsTheBallItsPathAndItsTrace)
{
    CCamera* camera = CreateCameraEntity("Test Camera");
    camera->SetPerspective(50.0f, 0.1f, 500.0f, static_cast<float>(kWidth) / kHeight);
    camera->clearColor = Zek::Vector4(0.45f, 0.6f, 0.85f, 1.0f);
    const Zek::Vector3 lie(100.2f, 10.0f + kBallRadius, 100.1f);
    // From the side of a short chip along +x, 5 m away.
    camera->GetEntity()->SetLookAt(lie + Zek::Vector3(2.5f, 1.0f, 4.0f), lie + Zek::Vector3(2.5f, 0.7f, 0.0f),
                                   Zek::Vector3(0.0f, 1.0f, 0.0f));

    // A sun high over the right shoulder and a soft sky light, as a course's environment would set them.
    gRenderGlobals.SetSun(Zek::Normalized(Zek::Vector3(0.3f, 0.8f, 0.5f)), Zek::Color(255, 250, 235, 255), 1.0f);
    gRenderGlobals.SetAmbient(Zek::Color(150, 170, 200, 255), 0.6f);
    gRenderGlobals.UploadLightingBlock();

    CPlayerBall ball;
    ball.SetLiePosition(lie);
    const std::vector<uint8_t> empty = [&]
    {
        ball.SetVisible(false);
        ball.GetTraceEntity()->SetActive(false);
        std::vector<uint8_t> p = Render(camera);
        ball.SetVisible(true);
        ball.GetTraceEntity()->SetActive(true);
        return p;
    }();
    const std::vector<uint8_t> atLie = Render(camera);
    Dump(atLie, "lie");
    EXPECT_GT(Differing(empty, atLie), 4) << "the white ball at its lie";

    CShotData shot;
    shot.valid = 1;
    shot.launch.ballSpeed = 9.0f;
    shot.launch.launchAngle = 35.0f;
    shot.launch.backSpin = 2000.0f;
    ball.Shoot(&shot, Zek::Vector3(0, 0, -1), Zek::Vector3(1, 0, 0));
    // Half a second into the flight: the ball in the air, the tube behind it and the fresh trace.
    for (int i = 0; i < 30; ++i)
    {
        gScene.Update(camera, 1.0f / 60.0f);
        ball.Update(1.0f / 60.0f);
    }
    ASSERT_EQ(ball.GetState(), PLAYERBALL_FLYING);
    ASSERT_GT(ball.GetGolfBall()->GetPath()->GetKeyCount(), 2);
    const std::vector<uint8_t> all = Render(camera);
    Dump(all, "flight");
    EXPECT_GT(Differing(empty, all), 20);

    ball.GetTraceEntity()->SetActive(false);
    const std::vector<uint8_t> noTrace = Render(camera);
    EXPECT_GT(Differing(noTrace, all), 10) << "the trace";
    ball.GetGolfBall()->GetPath()->GetEntity()->SetActive(false);
    const std::vector<uint8_t> ballOnly = Render(camera);
    EXPECT_GT(Differing(ballOnly, noTrace), 10) << "the path tube";
    EXPECT_GT(Differing(empty, ballOnly), 4) << "the ball in the air";
    EXPECT_FALSE(gRenderer->CheckGLError());
    camera->GetEntity()->Delete();
}

}  // namespace
