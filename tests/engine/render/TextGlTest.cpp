// Text on a real GL 4.6 core context (Mesa under Xvfb), through the engine material library and the
// batcher: the generated debug font and a TrueType font drawn into a framebuffer light the pixels of
// their line and nothing else.

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/render/Batcher.h"
#include "engine/render/Font.h"
#include "engine/render/FontRenderer.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"

#include "tests/engine/render/GlTestContext.h"

#include <glad/gl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Draws short strings into a small off-screen target and counts which pixels were lit, judged
// against the rectangle that the text calls themselves report. The suite opens one GL context and
// sets up the renderer, materials and 2D drawing once, while each test gets its own black 160 x 64
// target. Drawing is batched, so a test has to call Draw2D_End before Count reads the pixels back.
constexpr int kWidth = 160;
constexpr int kHeight = 64;

class TextGlTest : public ::testing::Test
{
protected:
    // One renderer, factory and engine material library for the suite.
    static void SetUpTestSuite()
    {
        if (!GlTestContext::Open(320, 240, "text test"))
            return;
        gLog.Open(getenv("TEXTGL_LOG") ? getenv("TEXTGL_LOG") : "/dev/null");
        gRenderer = new Renderer();
        if (!gRenderer->Init(false))
            return;
        gRenderer->SetSize(320, 240);
        // The debug font is generated into the run folder's "generated" tree.
        Zek::AddSearchPath("generated");
        gResourceFactory.CreateDefaultTextures();
        ShaderClass_CreateAll();
        sLib = gResourceFactory.LoadMaterialLib("content/materials/engine.smt", 0);
        // A failed load leaves sLib at -1 and skips Draw2D_Init. Each early return above also
        // leaves sReady false, which SetUp turns into a failure of the test.
        sReady = sLib >= 0 && Draw2D_Init();
    }
    static void TearDownTestSuite()
    {
        if (gRenderer)
        {
            // Users go before what they use: 2D drawing, then the library, then the shader
            // classes. The leak report comes after these releases, so that it does not list what
            // they still held.
            Draw2D_Shutdown();
            if (sLib >= 0)
                gResourceFactory.UnloadMaterialLib(sLib);
            ShaderClass_DeleteAll();
            gResourceFactory.ReportLeaks();
            delete gRenderer;
            gRenderer = nullptr;
        }
        GlTestContext::Close();
    }
    void SetUp() override
    {
        GL_TEST_SKIP_WITHOUT_CONTEXT();
        ASSERT_TRUE(sReady);
        mTarget.Init("text", kWidth, kHeight);
        mColour = mTarget.CreateAttachment(0, PF_8888, FILTER_NEAREST, WRAP_CLAMP);
        ASSERT_NE(mColour, nullptr);
        gRenderer->BindFrameBuffer(mTarget.frameBuffer, true);
        gRenderer->Clear(CLEAR_COLOR, Zek::Vector4(0, 0, 0, 1), 1.0f);
        OverrideRenderProjection(Zek::Matrix4::Ortho(0.0f, kWidth, kHeight, 0.0f, 0.0f, 100.0f));
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp skipped the test, and without a context there
        // is no projection or target to undo.
        if (!GlTestContext::Window())
            return;
        RestoreRenderProjection();
        gRenderer->BindFrameBuffer(nullptr, true);
        mTarget.Release(true);
        EXPECT_FALSE(gRenderer->CheckGLError());
    }
    // Lit pixels inside and outside a rectangle (x0, y0 bottom-left, GUI units = pixels).
    void Count(int x0, int y0, int x1, int y1, int& inside, int& outside)
    {
        std::vector<uint8_t> pixels(kWidth * kHeight * 4);
        // A failed ASSERT leaves only this helper. The caller's counts then stay at 0 and its
        // check on the inside count fails as well.
        ASSERT_TRUE(gRenderer->ReadTextureLevel(mColour, pixels.data(), 0, 0, -1));
        inside = outside = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                // White text on black makes the red byte enough. The threshold of 128 drops the
                // faint edge pixels of smoothed glyphs.
                if (pixels[static_cast<size_t>((y * kWidth + x) * 4)] < 128)
                    continue;
                // The right and top edges are exclusive, so callers add one to include the last
                // column and row.
                const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
                (in ? inside : outside)++;
            }
    }
    RenderTarget mTarget;
    Texture* mColour = nullptr;
    static inline int sLib = -1;
    static inline bool sReady = false;
};

TEST_F(TextGlTest, BitmapDebugFontCoversItsLine)
{
    Font* font = gResourceFactory.GetFont("content/fonts/couriernew_16.fnt");
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->page, nullptr);
    EXPECT_GT(font->page->width, 1);
    // Top of the line at y = 50, starting at x = 10.
    const float w = Font::DrawText(font, nullptr, "HHHHH", 10.0f, 50.0f, TEXT_BYTES, 1.0f,
                                   Zek::Color(255, 255, 255, 255), ALIGN_LEFT | ALIGN_TOP);
    Draw2D_End();
    EXPECT_GT(w, 20.0f);
    int inside = 0, outside = 0;
    // The text hangs down from y = 50 and rows count upwards, so the line reaches from 50 minus
    // its height to 50. The width is cut to a whole number and gets one more column: 47.6 gives a
    // right edge of 58.
    Count(10, 50 - static_cast<int>(font->lineHeight), 10 + static_cast<int>(w) + 1, 51, inside, outside);
    EXPECT_GT(inside, 40);
    EXPECT_EQ(outside, 0);
    gResourceFactory.ReleaseFont(&font);
}

TEST_F(TextGlTest, TrueTypeTextCoversItsBounds)
{
    ASSERT_TRUE(gFontRenderer.Init(512, 256));
    const int id = gFontRenderer.AddFont("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    ASSERT_GE(id, 0);
    // Adding the same file again must give back the first id.
    EXPECT_EQ(gFontRenderer.AddFont("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"), id);
    gFontRenderer.SetStyle(id, 24.0f, Zek::Color(255, 255, 255, 255), ALIGN_LEFT);
    float b[4];
    gFontRenderer.GetTextBounds(b, 20.0f, 20.0f, "HIH", nullptr);
    gFontRenderer.DrawText(20.0f, 20.0f, "HIH");
    Draw2D_End();
    int inside = 0, outside = 0;
    // The casts cut off fractions, so the box is widened by a pixel on each side. A right bound of
    // 62.4 becomes the exclusive edge 64, which makes column 63 the last one inside.
    Count(static_cast<int>(b[0]) - 1, static_cast<int>(b[1]) - 1, static_cast<int>(b[2]) + 2,
          static_cast<int>(b[3]) + 2, inside, outside);
    EXPECT_GT(inside, 60);
    EXPECT_EQ(outside, 0);
    gFontRenderer.Shutdown();
    gFontRenderer.Clear();
}

}  // namespace
