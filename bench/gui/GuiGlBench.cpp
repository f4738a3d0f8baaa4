// Render of a 500-frame document with 8 textures on a real GL 4.6 core context:
// the document's own render (collect, overlap layers, texture-grouped sort,
// draw) beside the same frames drawn in tree order. Each reports the batcher's
// draw calls per frame ("draw_calls").

#include "engine/core/Log.h"
#include "engine/gui/Gui.h"
#include "engine/render/Batcher.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/Texture.h"

#include "bench/GlBenchContext.h"

#include <glad/gl.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{

// Builds one GUI scene on an off-screen render target and times two ways of drawing it. The first
// benchmark to run triggers the setup through GetScene, and both then share the same scene,
// textures and global renderer. Run takes the draw routine as a function pointer, so the two
// benchmarks differ only in that call. A scene that did not finish its setup makes both skip.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kTextures = 8;

// 50 panels in a 10 x 5 grid, each holding 3 x 3 buttons: 500 frames.
// Neighbours in the tree use different textures, as screens mixing panels,
// icons and buttons do.
struct Scene
{
    GLFWwindow* window = nullptr;
    RenderTarget target;
    Texture* textures[kTextures] = {};
    Zek::CGui gui;
    int lib = -1;
    bool ready = false;

    // The steps build on each other: the window brings the GL context the renderer needs, and the
    // textures exist before the frames name them. A failed step returns early and leaves ready
    // false.
    bool Init()
    {
        window = OpenGlBenchContext("gui bench");
        if (!window)
            return false;
        gRenderer = new Renderer();
        if (!gRenderer->Init(false))
            return false;
        gResourceFactory.CreateDefaultTextures();
        ShaderClass_CreateAll();
        lib = gResourceFactory.LoadMaterialLib("content/materials/engine.smt", 0);
        if (lib < 0 || !Draw2D_Init())
            return false;
        target.Init("gui bench", kWidth, kHeight);
        target.CreateAttachment(0, PF_8888, FILTER_NEAREST, WRAP_CLAMP);
        gRenderer->BindFrameBuffer(target.frameBuffer, true);
        gRenderer->SetSize(kWidth, kHeight);
        // Top is 0 and bottom is kHeight, so frame positions are pixels with y growing downwards.
        OverrideRenderProjection(Zek::Matrix4::Ortho(0.0f, kWidth, kHeight, 0.0f, 0.0f, 100.0f));

        std::vector<uint8_t> pixels(16 * 16 * 4);
        for (int t = 0; t < kTextures; ++t)
        {
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = static_cast<uint8_t>(40 * t + i);
            char name[32];
            std::snprintf(name, sizeof(name), "bench_gui_%d.png", t);
            textures[t] = gResourceFactory.CreateTexture(name, TEX_2D, PF_8888, 16, 16, 1, Zek::kGuiTextureFilter,
                                                         Zek::kGuiTextureWrap, pixels.data(), 0);
        }
        Zek::CGuiFrame* root = new Zek::CGuiFrame(&gui);
        root->SetFlags(1u << Zek::GFF_VISIBLE | 1u << Zek::GFF_ENABLED);
        root->SetSizeKeyInt(Zek::Vector2i(kWidth, kHeight));
        gui.SetRoot(root);
        int n = 0;
        auto add = [&](Zek::CGuiFrame* parent, int x, int y, int w, int h)
        {
            Zek::CGuiFrame* f = new Zek::CGuiFrame(&gui);
            f->SetFlag(Zek::GFF_SIZE_FROM_IMAGE, false);
            f->SetFlag(Zek::GFF_INTERACTIVE, true);
            f->SetPosKeyInt(Zek::Vector2i(x, y));
            f->SetSizeKeyInt(Zek::Vector2i(w, h));
            char name[32];
            // Must match the name format of the textures created above. The counter runs on across
            // panels: panel 0 takes texture 0 and its buttons 1 to 7, 0 and 1, so the next panel
            // starts at 2.
            std::snprintf(name, sizeof(name), "bench_gui_%d.png", n++ % kTextures);
            f->SetImage(name, 0, false);
            Zek::CGuiFrame::AddChild(parent, f);
            return f;
        };
        for (int py = 0; py < 5; ++py)
            for (int px = 0; px < 10; ++px)
            {
                // The last panel ends at 1720 + 180 = 1900 by 850 + 200 = 1050, inside the target.
                Zek::CGuiFrame* panel = add(root, 10 + px * 190, 10 + py * 210, 180, 200);
                for (int by = 0; by < 3; ++by)
                    for (int bx = 0; bx < 3; ++bx)
                        add(panel, 6 + bx * 58, 6 + by * 64, 52, 58);
            }
        gui.Update(0.016f);
        gui.Render();
        // 50 panels and 450 buttons make 500 entries; the root, which is given no image, is not
        // expected in the list.
        ready = gui.GetDrawList().Count() == 501 - 1;
        return ready;
    }
};

Scene& GetScene()
{
    static Scene scene;
    // Set before Init runs, so a failed setup is not repeated by the second benchmark.
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        scene.Init();
    }
    return scene;
}

void Run(benchmark::State& state, void (*render)(Scene&))
{
    Scene& s = GetScene();
    if (!s.ready)
    {
        state.SkipWithError("no GL 4.6 context: run under xvfb-run");
        return;
    }
    // One untimed render gives the count for a single frame, whatever number of iterations
    // follows.
    const int before = gRenderer->GetStats().drawCalls;
    render(s);
    glFinish();
    state.counters["draw_calls"] = gRenderer->GetStats().drawCalls - before;
    for (auto _ : state)
    {
        render(s);
        // Waits for the GPU, so the time covers the drawing itself and not just the issuing of
        // commands.
        glFinish();
    }
}

void SortedRender(Scene& s)
{
    s.gui.Render();
}

void TreeOrder(Scene& s)
{
    s.gui.GetRoot()->DrawTree(false, nullptr);
    Draw2D_End();
}

void BM_GuiRenderSorted(benchmark::State& state)
{
    Run(state, SortedRender);
}
BENCHMARK(BM_GuiRenderSorted)->Unit(benchmark::kMicrosecond);

void BM_GuiDrawTreeOrder(benchmark::State& state)
{
    Run(state, TreeOrder);
}
BENCHMARK(BM_GuiDrawTreeOrder)->Unit(benchmark::kMicrosecond);

}  // namespace
