// Video playback on a real GL 4.6 core context (Mesa under Xvfb): a decoded frame of the red fixture,
// converted by "mpeg_ycrcb" into the video's target, reads back red.

#include "engine/core/Log.h"
#include "engine/render/MpegDecoder.h"
#include "engine/render/Renderer.h"
#include "engine/render/Video.h"

#include "tests/engine/render/GlTestContext.h"
#include "tests/support/ResetCore.h"
#include "tests/support/Wait.h"

#include <glad/gl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Takes a small MPEG file through the whole playback path: a decoder thread queues frames, the
// video system's updates pick the due one, and its planes are converted into an RGB target that is
// read back. The context is shared by the suite, but each test makes its own renderer. The video
// system is local to the test body, so it is gone before TearDown deletes that renderer.
class VideoGlTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { GlTestContext::Open(320, 240, "video test"); }
    static void TearDownTestSuite() { GlTestContext::Close(); }
    void SetUp() override
    {
        GL_TEST_SKIP_WITHOUT_CONTEXT();
        TestReset_Log();
        gRenderer = new Renderer();
        ASSERT_TRUE(gRenderer->Init(false));
        gRenderer->SetSize(320, 240);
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

TEST_F(VideoGlTest, DecodedFrameIsConvertedToRgbInTheTarget)
{
    {
        VideoSystem system;
        ASSERT_TRUE(system.Init());
        Video* video = system.CreateVideo((std::string(ZEL_RENDER_TEST_DATA) + "/red_40x24.mpg").c_str());
        ASSERT_NE(video, nullptr);
        Texture* colour = video->GetTarget().slots[0].texture;
        ASSERT_NE(colour, nullptr);
        EXPECT_EQ(colour->width, 40);
        EXPECT_EQ(colour->height, 24);
        // Planes hold whole 16-pixel blocks, so a width of 40 becomes 48. The height of 24 becomes
        // 32, and the chroma planes have half of that, 16.
        EXPECT_EQ(video->GetPlaneTexture(0)->width, 48);  // whole macroblocks
        EXPECT_EQ(video->GetPlaneTexture(1)->height, 16);

        // Frames arrive from another thread, so the test waits for them instead of relying on
        // timing.
        ASSERT_TRUE(WaitFor([&] { return video->GetRing().Queued() >= 3; }, std::chrono::seconds(10),
                            std::chrono::milliseconds(5)));
        system.Update(0.1f);   // the clock passes the first frames
        system.Update(0.05f);  // which are now due: one is shown

        std::vector<uint8_t> pixels(40 * 24 * 3);
        ASSERT_TRUE(gRenderer->ReadTextureLevel(colour, pixels.data(), 0, 0, -1));
        // Row 12, column 20 is the middle of the picture, byte 1500, well away from its borders.
        const size_t at = (12 * 40 + 20) * 3;
        EXPECT_NEAR(pixels[at + 0], 255, 6);
        EXPECT_NEAR(pixels[at + 1], 0, 6);
        EXPECT_NEAR(pixels[at + 2], 0, 6);
        system.DestroyVideo(&video);
        EXPECT_EQ(video, nullptr);
        EXPECT_EQ(system.GetVideos().Count(), 0);
    }
}

}  // namespace
