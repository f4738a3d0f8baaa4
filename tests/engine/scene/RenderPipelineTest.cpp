// The render pipeline's targets on the recording GL stand-in: what the first update creates, what a resize
// or a variable change re-creates, the frame format and the shadow-mask filter choice.
#include "SceneTestSupport.h"

#include "engine/core/ConsoleVar.h"
#include "engine/render/PixelFormat.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/Texture.h"
#include "engine/scene/RenderPipeline.h"

extern CConsoleVar pipe_DepthPass;
extern CConsoleVar pipe_Msaa;
extern CConsoleVar pipe_Refraction;
extern CConsoleVar pipe_Blur;
extern CConsoleVar pipe_HDR;

namespace
{

class RenderPipelineTest : public SceneFixture
{
protected:
    // The pipeline's targets are released before the base fixture is torn down. The variables are
    // global, so they return to the values that the other tests here count on, such as four
    // samples and no blur.
    void TearDown() override
    {
        CRenderPipeline::Destroy();
        pipe_DepthPass.SetInt(2);
        pipe_Msaa.SetInt(4);
        pipe_Refraction.SetInt(2);
        pipe_Blur.SetBool(false);
        pipe_HDR.SetInt(2);
        SceneFixture::TearDown();
    }
    // The pointer belongs to the pipeline and may be stale after a later update re-creates the
    // target.
    static FrameBuffer* Fb(int index) { return CRenderPipeline::GetTarget(index).frameBuffer; }
};

TEST_F(RenderPipelineTest, FirstUpdateCreatesEveryTargetWithItsFormats)
{
    CRenderPipeline::UpdateTargets(true);
    for (int i = 0; i < PIPE_TARGET_COUNT; ++i)
        EXPECT_NE(Fb(i), nullptr) << i;
    ASSERT_NE(CRenderPipeline::GetGBufDepth(), nullptr);
    EXPECT_EQ(CRenderPipeline::GetGBufDepth()->format, PF_D32F);
    EXPECT_NE(CRenderPipeline::GetTarget(PIPE_GBUF).slots[0].texture, nullptr);  // depth and colour at 2
    EXPECT_EQ(CRenderPipeline::GetRefractionTexture()->format, PF_565);
    EXPECT_EQ(CRenderPipeline::GetTarget(PIPE_SHADOWMASK).slots[0].texture->format, PF_R8);
    // The default four samples: the frame is multisampled renderbuffers, the resolve a texture.
    EXPECT_EQ(CRenderPipeline::GetTarget(PIPE_FRAME).slots[0].texture, nullptr);
    EXPECT_GE(CRenderPipeline::GetTarget(PIPE_FRAME).slots[0].renderbuffer, 0);
    EXPECT_EQ(CRenderPipeline::GetTarget(PIPE_FRAMERESOLVED).slots[0].texture->format, PF_RGB10_A2);
    // Half size at high quality, a third below.
    const int divisor = gRenderer->GetCaps()->quality == 2 ? 2 : 3;
    EXPECT_EQ(CRenderPipeline::GetTarget(PIPE_REFLECTION).width, 1920 / divisor);
    EXPECT_EQ(CRenderPipeline::GetDownsampleCount(), 0);  // blur off
}

TEST_F(RenderPipelineTest, ResizeRecreatesAllButTheReflection)
{
    pipe_Blur.SetBool(true);
    CRenderPipeline::UpdateTargets(true);
    // The pointer is kept to show that the resize leaves the very same texture in place, not an
    // equal new one. Its width therefore still follows from 1920 after the screen has become 1280
    // wide.
    Texture* reflection = CRenderPipeline::GetReflectionTexture();
    gRenderer->SetSize(1280, 720);
    CRenderPipeline::UpdateTargets(false);
    EXPECT_EQ(CRenderPipeline::GetReflectionTexture(), reflection);
    EXPECT_EQ(CRenderPipeline::GetTarget(PIPE_REFLECTION).width, 1920 / (gRenderer->GetCaps()->quality == 2 ? 2 : 3));
    for (int i : {PIPE_GBUF, PIPE_REFRACTION, PIPE_SHADOWMASK, PIPE_FRAME, PIPE_FRAMERESOLVED})
        EXPECT_EQ(CRenderPipeline::GetTarget(i).width, 1280) << i;
    EXPECT_NE(CRenderPipeline::GetTarget(PIPE_SHADOWMASK).slots[0].texture, nullptr);
    EXPECT_EQ(CRenderPipeline::GetDownsampleCount(), 10);  // 640 x 360
    // An index past the end gives the last level, so 99 lands on level 9, which is 1 wide.
    EXPECT_EQ(CRenderPipeline::GetDownsample(99)->width, 1);
    EXPECT_EQ(CRenderPipeline::GetDownsample(0)->width, 640);
}

TEST_F(RenderPipelineTest, AnUnchangedFrameAllocatesNothing)
{
    // The first update runs before recording starts, so the creation it does is not counted. With
    // size and variables unchanged, the second must generate no texture, frame buffer or
    // renderbuffer.
    CRenderPipeline::UpdateTargets(true);
    GlRecorder::SetRecording(true);
    GlRecorder::ClearCalls();
    CRenderPipeline::UpdateTargets(false);
    EXPECT_EQ(GlRecorder::Count("glGenTextures"), 0);
    EXPECT_EQ(GlRecorder::Count("glGenFramebuffers"), 0);
    EXPECT_EQ(GlRecorder::Count("glGenRenderbuffers"), 0);
}

TEST_F(RenderPipelineTest, VariablesChooseTheAttachments)
{
    // The first three fields are the variable settings, the last four say which attachments must
    // then exist.
    struct Case
    {
        int depthPass;
        int msaa;
        int refraction;
        bool gbuf;
        bool gbufColour;
        bool frameTexture;
        bool refractionTarget;
    };
    // Depth pass 1 gives a depth texture alone, 2 adds colour, and 0 and 3 give neither. Zero or
    // one sample makes the frame a texture; 2 and 4 leave its texture slot null. Refraction has a
    // target at each setting here but 0.
    const Case cases[] = {
        {0, 0, 0, false, false, true, false},
        {1, 1, 1, true, false, true, true},
        {2, 4, 3, true, true, false, true},
        {3, 2, 2, false, false, false, true},
    };
    CRenderPipeline::UpdateTargets(true);
    // The rows run on one live pipeline, so each also tests the change from the row before. The
    // second must bring back the depth texture that the first removed, and the last must drop it
    // again.
    for (const Case& c : cases)
    {
        pipe_DepthPass.SetInt(c.depthPass);
        pipe_Msaa.SetInt(c.msaa);
        pipe_Refraction.SetInt(c.refraction);
        CRenderPipeline::UpdateTargets(false);
        EXPECT_EQ(CRenderPipeline::GetGBufDepth() != nullptr, c.gbuf) << c.depthPass;
        EXPECT_EQ(CRenderPipeline::GetTarget(PIPE_GBUF).slots[0].texture != nullptr, c.gbufColour) << c.depthPass;
        EXPECT_EQ(CRenderPipeline::GetTarget(PIPE_FRAME).slots[0].texture != nullptr, c.frameTexture) << c.msaa;
        EXPECT_EQ(CRenderPipeline::GetRefractionTexture() != nullptr, c.refractionTarget) << c.refraction;
    }
    // The last row left refraction at 2, the setting that goes with this format.
    EXPECT_EQ(CRenderPipeline::GetRefractionTexture()->format, PF_565);
}

// Both functions depend on their argument alone, so no fixture or renderer is needed.
TEST(RenderPipelineChoices, FrameFormatAndShadowFilter)
{
    EXPECT_EQ(CRenderPipeline::FrameFormat(0), PF_8888);
    EXPECT_EQ(CRenderPipeline::FrameFormat(1), PF_RGB16F);
    EXPECT_EQ(CRenderPipeline::FrameFormat(2), PF_RGB10_A2);
    // Settings outside 0 to 2 fall back to the plain 8-bit format instead of going to the nearest
    // valid one.
    EXPECT_EQ(CRenderPipeline::FrameFormat(7), PF_8888);
    EXPECT_EQ(CRenderPipeline::FrameFormat(-1), PF_8888);
    // The filter index, by contrast, is clamped: 5 becomes 3 and -4 becomes 0, so a bad setting
    // still picks an existing filter.
    EXPECT_EQ(CRenderPipeline::ShadowFilterIndex(5), 3);
    EXPECT_EQ(CRenderPipeline::ShadowFilterIndex(2), 2);
    EXPECT_EQ(CRenderPipeline::ShadowFilterIndex(-4), 0);
}

}  // namespace
