// The render pipeline on a real GL 4.6 context (Mesa under Xvfb): every pass program compiles and links,
// the targets are complete at 1920x1080 and after a resize, and a tone-mapped frame reaches the window.
#include "tests/engine/render/GlTestContext.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/Log.h"
#include "engine/render/Batcher.h"
#include "engine/render/Image.h"
#include "engine/render/PixelFormat.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/Texture.h"
#include "engine/scene/RenderPipeline.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <string>

// These variables are global and outlive a test, so TearDown has to put back each one a test
// changes.
extern CConsoleVar pipe_Msaa;
extern CConsoleVar pipe_Blur;
extern CConsoleVar Tonemapper;

namespace
{

class RenderPipelineGlTest : public ::testing::Test
{
protected:
    // The context is opened once for the suite, while the renderer is built anew for each test on
    // top of it.
    static void SetUpTestSuite() { GlTestContext::Open(1920, 1080, "pipeline test"); }
    static void TearDownTestSuite() { GlTestContext::Close(); }

    void SetUp() override
    {
        GL_TEST_SKIP_WITHOUT_CONTEXT();
        mLogPath = mDir.File("pipeline.log");
        gLog.Open(mLogPath.c_str());
        // The renderer comes first, as the default textures, shader classes and 2D drawing set up
        // below rely on it. The fixture owns it through the global pointer.
        gRenderer = new Renderer();
        ASSERT_TRUE(gRenderer->Init(false));
        gRenderer->SetSize(1920, 1080);
        gResourceFactory.CreateDefaultTextures();
        ShaderClass_CreateAll();
        ASSERT_TRUE(Draw2D_Init());
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after SetUp skipped or failed. Without a context no
        // renderer was made, and there is nothing to undo.
        if (!gRenderer)
            return;
        // The pipeline and the 2D drawing go while the renderer still exists, and the error check
        // comes after them so that it also covers their release.
        CRenderPipeline::Destroy();
        Draw2D_Shutdown();
        EXPECT_FALSE(gRenderer->CheckGLError());
        delete gRenderer;
        gRenderer = nullptr;
        // The log is moved off the scratch file before that file is kept as an artifact.
        gLog.Open("/dev/null");
        pipe_Msaa.SetInt(4);
        pipe_Blur.SetBool(false);
        Tonemapper.SetInt(2);
        KeepArtifactIfFailed(mLogPath, "log");
        KeepArtifactIfFailed(mDir.File("tonemap.png"), "tonemap.png");
    }
    ScratchDir mDir{"zel_pipeline_gl_"};
    std::string mLogPath;
};

TEST_F(RenderPipelineGlTest, ProgramsBuildAndTargetsAreComplete)
{
    CRenderPipeline::Create();
    EXPECT_EQ(CRenderPipeline::CountPrograms(), 9);
    for (int i = 0; i < PIPE_TARGET_COUNT; ++i)
        EXPECT_TRUE(CRenderPipeline::GetTarget(i).Check()) << i;
    // With one sample the frame target has a texture, where multisampling uses renderbuffers. Blur
    // adds the downsample chain: from 1280 wide it runs 640, 320, 160, 80, 40, 20, 10, 5, 2, 1,
    // which is 10 levels.
    pipe_Blur.SetBool(true);
    pipe_Msaa.SetInt(1);
    gRenderer->SetSize(1280, 720);
    CRenderPipeline::UpdateTargets(false);
    EXPECT_EQ(CRenderPipeline::GetDownsampleCount(), 10);
    EXPECT_NE(CRenderPipeline::GetTarget(PIPE_FRAME).slots[0].texture, nullptr);
    EXPECT_TRUE(CRenderPipeline::GetTarget(PIPE_FRAME).Check());
    EXPECT_FALSE(gRenderer->CheckGLError());
}

TEST_F(RenderPipelineGlTest, AToneMappedFrameReachesTheWindow)
{
    // The size is set before Create so that the targets match the 256 x 128 output texture.
    gRenderer->SetSize(256, 128);
    pipe_Msaa.SetInt(1);
    pipe_Blur.SetBool(true);
    CRenderPipeline::Create();
    CRenderPipeline::BindTarget(PIPE_FRAME);
    // The three channels are well apart, so their order can be checked after any of the curves
    // without knowing exact results.
    gRenderer->Clear(CLEAR_COLOR | CLEAR_DEPTH, Zek::Vector4(0.8f, 0.3f, 0.1f, 1.0f), 1.0f);
    gRenderer->BlitFrameBuffer(CRenderPipeline::GetTarget(PIPE_FRAME).frameBuffer,
                               CRenderPipeline::GetTarget(PIPE_FRAMERESOLVED).frameBuffer, BLIT_COLOR);
    CRenderPipeline::BlurPass();
    Texture* target = gRenderer->CreateTexture2D("out", 256, 128, PF_8888, 1, 1, nullptr);
    FrameBuffer* fb = gRenderer->CreateFrameBuffer();
    // The attachment is made while the frame buffer is pushed; the pop then restores the earlier
    // binding.
    gRenderer->PushFrameBuffer(fb, false);
    gRenderer->AttachTextureToRenderTarget(ATTACH_COLOR0, target, 0, false, 0);
    gRenderer->PopFrameBuffer();
    for (int tonemapper = 0; tonemapper < 4; ++tonemapper)
    {
        Tonemapper.SetInt(tonemapper);
        CRenderPipeline::TonemapPass(CRenderPipeline::GetTarget(PIPE_FRAMERESOLVED).slots[0].texture, fb, nullptr);
        Zek::CImage image;
        ASSERT_TRUE(gRenderer->ReadTextureToImage(target, image, 0, PF_8888, 0));
        // Row 64, column 128 is the middle of the picture; at four bytes a pixel that is byte
        // 66048.
        const uint8_t* p = image.pixels + (64 * 256 + 128) * 4;
        EXPECT_GT(p[0], p[1]) << tonemapper;  // red stays strongest
        EXPECT_GT(p[1], p[2]) << tonemapper;
        if (tonemapper == 2)
            image.SavePng(mDir.File("tonemap.png").c_str(), true);
    }
    // The window's buffer is bound again before the frame buffer and its texture are destroyed.
    gRenderer->BindFrameBuffer(nullptr, true);
    gRenderer->DestroyFrameBuffer(fb);
    gRenderer->DestroyTexture(target);
    EXPECT_FALSE(gRenderer->CheckGLError());
}

}  // namespace
