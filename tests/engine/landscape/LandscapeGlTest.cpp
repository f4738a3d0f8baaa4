// The demo course's zone textures on a real OpenGL 4.6 core context (Mesa under Xvfb): the renderer finds
// DXT support, so the zone files keep their ".dds" names, and streaming makes and refills the "!S" zone
// textures without a GL error; shutting the manager down destroys them.

#include "LandscapeTestSupport.h"

#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "tests/engine/render/GlTestContext.h"
#include "tests/support/Wait.h"

#include <chrono>
#include <thread>

namespace
{

class LandscapeGl : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { GlTestContext::Open(320, 240, "landscape test"); }
    static void TearDownTestSuite() { GlTestContext::Close(); }
    void SetUp() override
    {
        GL_TEST_SKIP_WITHOUT_CONTEXT();
        gRenderer = new Renderer();
        ASSERT_TRUE(gRenderer->Init(false));
    }
    void TearDown() override
    {
        if (!gRenderer)
            return;
        EXPECT_FALSE(gRenderer->CheckGLError());
        delete gRenderer;
        gRenderer = nullptr;
    }
};

int CountZoneTextures()
{
    int n = 0;
    for (Texture* t : gRenderer->GetTextures())
        n += t && t->GetName().StartsWith("!S") ? 1 : 0;
    return n;
}

TEST_F(LandscapeGl, ZoneTexturesAreMadeFromTheDxtFilesAndDestroyedAtShutdown)
{
    // The engine's start-up picks DXT when the renderer reports it (the first choice on desktop GL).
    ASSERT_TRUE(gRenderer->GetCaps()->dxt) << "Mesa offers S3TC";
    SetTextureCompressionMode(TCM_DXT);
    ASSERT_EQ(GetTextureCompressionMode(), TCM_DXT);
    EXPECT_TRUE(Image_MapCompressedFileName("world.dds") == "world.dds");

    gZoneManager.Init(1024, 512);
    EXPECT_TRUE(gZoneManager.GetWorldTextureName() == "world.dds");
    SetCoursePath("courses/zel_demo/Course.xml");
    gLandscapeSettings.Load(MakeCoursePath(nullptr, "LandscapeSettings.xml").GetBuffer());
    gZoneManager.LoadCourse();
    EXPECT_TRUE(gZoneManager.GetLightTextureName() == "light.dds");
    const Zek::Vector3 tee(300.0f, 14.0f, 700.0f);
    // A time limit rather than a frame count: sanitizer builds and busy machines stream many times slower.
    const auto deadline = WaitDeadline(std::chrono::seconds(240));
    while (gZoneManager.Update(tee, Zek::Vector3(1, 0, 0)) < 1.0f && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_FLOAT_EQ(gZoneManager.GetLoadProgress(), 1.0f);

    const TerrainZone* first = gZoneManager.FindZoneByKey(Zek::Vector2i(0, 1), ZONE_LEVEL1);
    ASSERT_NE(first, nullptr);
    const Texture* w0 = first->Data().w0.texture;
    ASSERT_NE(w0, nullptr);
    EXPECT_EQ(w0->width, 256);
    EXPECT_EQ(w0->format, PF_DXT1);
    EXPECT_TRUE(w0->GetName() == "!S_courses/zel_demo/p0_4096/world.dds_0_1") << w0->GetName().GetBuffer();
    ASSERT_NE(first->hires->w1.texture, nullptr);
    EXPECT_EQ(first->hires->w1.texture->width, 512);
    EXPECT_GT(CountZoneTextures(), 121);
    EXPECT_FALSE(gRenderer->CheckGLError());

    gZoneManager.UnloadCourse();
    gZoneManager.Shutdown();
    EXPECT_EQ(CountZoneTextures(), 0);
    gLandscapeSettings.Clear();
    SetCoursePath("");
}

}  // namespace
