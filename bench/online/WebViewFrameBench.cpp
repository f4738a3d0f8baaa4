// The web view's cost per frame at 1920 x 1080, on a real GL 4.6 core context (Xvfb): taking the engine's
// frame (the headless engine's hand-out, a copy of its pixels with rows of their own stride), finding the rows
// that changed against the host's pixel buffer, copying them in, and uploading them into the "webview"
// texture (finished with glFinish). Three pages: a static one (a new frame with nothing changed), an animated
// one (a band of 64 rows changes every frame) and one that changes whole. The engine's painting of the page
// is left out of the timing. "rows" is the rows uploaded per frame.

#include "game/online/WebKitHeadless.h"
#include "game/online/WebView.h"

#include "engine/render/PixelFormat.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

#include "bench/GlBenchContext.h"

#include <glad/gl.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kBand = 64;

struct Stand
{
    GLFWwindow* window = nullptr;
    Texture* texture = nullptr;
    CWebKitHeadless kit;
    std::vector<uint8_t> pixels;
    bool ready = false;

    bool Init()
    {
        window = OpenGlBenchContext("web view frame bench");
        if (!window)
            return false;
        gRenderer = new Renderer();
        if (!gRenderer->Init(false))
            return false;
        gRenderer->SetSize(64, 64);
        texture = gRenderer->CreateTexture2D("webview", kWidth, kHeight, PF_BGRA, FILTER_LINEAR, WRAP_CLAMP, nullptr);
        WebKitConfig config;
        config.width = kWidth;
        config.height = kHeight;
        kit.Create(config, nullptr);
        pixels.assign(static_cast<size_t>(kWidth) * kHeight * 4, 0xFF);
        return texture != nullptr;
    }
};

Stand& TheStand()
{
    static Stand stand;
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        stand.ready = stand.Init();
    }
    return stand;
}

enum Page
{
    PAGE_STATIC,
    PAGE_ANIMATED,
    PAGE_WHOLE,
};

void Frame(benchmark::State& state, Page page)
{
    Stand& s = TheStand();
    if (!s.ready)
    {
        state.SkipWithError("no GL context (run under Xvfb)");
        return;
    }
    s.kit.Paint(0xFF808080);
    WebKitFrame first;
    s.kit.TakeFrame(first);
    WebView_CopyRows(first, s.pixels.data(), kWidth, kHeight, 0, kHeight - 1);

    int64_t frames = 0;
    int64_t rows = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const uint32_t colour = (frames & 1) ? 0xFF204060 : 0xFF604020;
        if (page == PAGE_STATIC)
            s.kit.PaintRows(0, kHeight, 0xFF808080);
        else if (page == PAGE_ANIMATED)
            s.kit.PaintRows(static_cast<int>((frames * 8) % (kHeight - kBand)), kBand, colour);
        else
            s.kit.Paint(colour);
        state.ResumeTiming();

        WebKitFrame frame;
        if (s.kit.TakeFrame(frame))
        {
            int top = 0, bottom = 0;
            if (WebView_FindChangedRows(frame, s.pixels.data(), kWidth, kHeight, top, bottom))
            {
                WebView_CopyRows(frame, s.pixels.data(), kWidth, kHeight, top, bottom);
                gRenderer->UpdateTexture(s.texture, s.pixels.data() + static_cast<size_t>(top) * kWidth * 4, 0, top,
                                         kWidth, bottom - top + 1, 0, PF_BGRA, 0);
                rows += bottom - top + 1;
            }
        }
        glFinish();
        ++frames;
    }
    state.counters["rows"] = frames ? static_cast<double>(rows) / static_cast<double>(frames) : 0.0;
}

void BM_WebViewFrameStatic(benchmark::State& state)
{
    Frame(state, PAGE_STATIC);
}
void BM_WebViewFrameAnimated(benchmark::State& state)
{
    Frame(state, PAGE_ANIMATED);
}
void BM_WebViewFrameWhole(benchmark::State& state)
{
    Frame(state, PAGE_WHOLE);
}
}  // namespace

BENCHMARK(BM_WebViewFrameStatic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebViewFrameAnimated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebViewFrameWhole)->Unit(benchmark::kMillisecond);
