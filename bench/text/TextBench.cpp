// One frame's worth of 2D text and lines through the batcher, on a real GL 4.6 core context: 10,000
// TrueType glyphs, 10,000 glyphs of the bitmap debug font, and 10,000 thick lines, each drawn and flushed
// per iteration (glFinish included, so the GPU work is timed too).

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/render/Batcher.h"
#include "engine/render/Font.h"
#include "engine/render/FontRenderer.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"

#include "bench/GlBenchContext.h"

#include <glad/gl.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace
{

constexpr int kCount = 10000;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// The GL state and fonts shared by the three benchmarks. After a failed Init the later fields keep
// their defaults, so nothing here may be drawn with unless ready is set.
struct Scene
{
    GLFWwindow* window = nullptr;
    RenderTarget target;
    Font* font = nullptr;
    int ttf = -1;
    std::string line;  // 100 characters
    bool ready = false;

    bool Init()
    {
        // The window comes first because every GL call after it needs a current context.
        window = OpenGlBenchContext("text bench");
        if (!window)
            return false;
        gRenderer = new Renderer();
        if (!gRenderer->Init(false))
            return false;
        gRenderer->SetSize(kWidth, kHeight);
        Zek::AddSearchPath("generated");
        gResourceFactory.CreateDefaultTextures();
        ShaderClass_CreateAll();
        // Zero is a valid result for the library; only a negative one is a failure, and then
        // Draw2D_Init is not reached.
        if (gResourceFactory.LoadMaterialLib("content/materials/engine.smt", 0) < 0 || !Draw2D_Init())
            return false;
        if (!gFontRenderer.Init(512, 256))
            return false;
        ttf = gFontRenderer.AddFont("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
        font = gResourceFactory.GetFont("content/fonts/couriernew_16.fnt");
        target.Init("bench", kWidth, kHeight);
        target.CreateAttachment(0, PF_8888, FILTER_NEAREST, WRAP_CLAMP);
        // Drawing goes to this 1280 x 720 target and not to the window. It stays bound for all the
        // benchmarks.
        gRenderer->BindFrameBuffer(target.frameBuffer, true);
        UpdateGuiProjection();
        // Codes run from '!' (33) to 'z' (122), with no space among them. As 7 and 90 share no
        // factor, the first 90 characters all differ and the last ten repeat the first ten.
        for (int i = 0; i < 100; ++i)
            line.push_back(static_cast<char>('!' + (i * 7) % 90));
        return ttf >= 0 && font;
    }
};

Scene& GetScene()
{
    static Scene scene;
    // Kept apart from ready so that a failed set-up is not tried again by the next benchmark; each
    // one then skips.
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        scene.ready = scene.Init();
    }
    return scene;
}

void BM_TrueTypeGlyphs(benchmark::State& state)
{
    Scene& s = GetScene();
    if (!s.ready)
    {
        state.SkipWithError("no GL 4.6 context, material library or fonts: run under xvfb-run in the run folder");
        return;
    }
    // The style stays set in the renderer, so it is given once, outside the timed loop.
    gFontRenderer.SetStyle(s.ttf, 12.0f, Zek::Color(255, 255, 255, 255), ALIGN_LEFT);
    for (auto _ : state)
    {
        // 100 rows of 100 characters make the 10,000 glyphs. Rows step down by 7 from y = 720 to
        // 720 - 7 * 99 = 27, so they overlap but stay within the target's height.
        for (int row = 0; row < kCount / 100; ++row)
            gFontRenderer.DrawText(0.0f, static_cast<float>(kHeight - 7 * row), s.line.c_str());
        // The batch must be flushed before glFinish, which waits only for commands already issued.
        Draw2D_End();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TrueTypeGlyphs)->Unit(benchmark::kMillisecond);

void BM_BitmapFontGlyphs(benchmark::State& state)
{
    Scene& s = GetScene();
    if (!s.ready)
    {
        state.SkipWithError("no GL 4.6 context, material library or fonts: run under xvfb-run in the run folder");
        return;
    }
    for (auto _ : state)
    {
        // The same rows as in the TrueType run, but the colour and alignment travel with each call
        // instead of being set beforehand.
        for (int row = 0; row < kCount / 100; ++row)
            Font::DrawText(s.font, nullptr, s.line.c_str(), 0.0f, static_cast<float>(kHeight - 7 * row), TEXT_BYTES,
                           1.0f, Zek::Color(255, 255, 255, 255), ALIGN_LEFT | ALIGN_TOP);
        Draw2D_End();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_BitmapFontGlyphs)->Unit(benchmark::kMillisecond);

void BM_BatchedLines(benchmark::State& state)
{
    Scene& s = GetScene();
    if (!s.ready)
    {
        state.SkipWithError("no GL 4.6 context, material library or fonts: run under xvfb-run in the run folder");
        return;
    }
    // Width and colour are batcher state that holds for all the segments below.
    Draw2D_SetLineWidth(2.0f);
    Draw2D_SetColor(Zek::Color(255, 200, 0, 255));
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
        {
            const float x = static_cast<float>(i % kWidth);
            const float y = static_cast<float>((i * 13) % kHeight);
            Draw2D_LineSegment(Zek::Vector2(x, y), Zek::Vector2(x + 20.0f, y + 10.0f));
        }
        Draw2D_End();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_BatchedLines)->Unit(benchmark::kMillisecond);

}  // namespace
