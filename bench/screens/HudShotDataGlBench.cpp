// One frame of the round's HUD with the shot-data panel open, on a real GL 4.6 core context at 1920 x 1080:
// CGolfHud::Update, then the game document's update and render and the shot-data document's update and
// render, as the game state and the golf logic run them. The documents are the generated "game.gui" and
// "shotdata_3x3.gui" (the test mode's panel) of the run folder, with the English texts.
//
// Counters: "frame_share" is the CPU time of one such frame as a fraction of a 60 Hz frame (16.7 ms);
// "draw_calls" the batcher's draw calls of one frame.

#include "engine/core/Localization.h"
#include "engine/core/Log.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiLayout.h"
#include "engine/render/Batcher.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/Texture.h"
#include "game/golf/play/GolfLogic.h"
#include "game/screens/GolfHud.h"
#include "game/screens/Settings.h"

#include "bench/GlBenchContext.h"

#include <glad/gl.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace
{

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr float kFrame = 1.0f / 60.0f;

struct HudScene
{
    RenderTarget target;
    Zek::CGui game;
    Zek::CGui shotData;
    CGolfHudScreen hud;
    bool ready = false;

    bool Init()
    {
        if (!OpenGlBenchContext("hud bench") || chdir(ZEL_RUN_FOLDER) != 0)
            return false;
        gRenderer = new Renderer();
        if (!gRenderer->Init(false))
            return false;
        gResourceFactory.CreateDefaultTextures();
        ShaderClass_CreateAll();
        if (gResourceFactory.LoadMaterialLib("content/materials/engine.smt", 0) < 0 || !Draw2D_Init())
            return false;
        target.Init("hud bench", kWidth, kHeight);
        target.CreateAttachment(0, PF_8888, FILTER_NEAREST, WRAP_CLAMP);
        gRenderer->BindFrameBuffer(target.frameBuffer, true);
        gRenderer->SetSize(kWidth, kHeight);
        OverrideRenderProjection(Zek::Matrix4::Ortho(0.0f, kWidth, kHeight, 0.0f, 0.0f, 100.0f));
        Localization_Load("content_parvane/localization/eng.xml");

        if (!game.Load("content_parvane/guis/HV/game.gui") ||
            !shotData.Load("content_parvane/guis/HV/shotdata_3x3.gui"))
            return false;
        for (Zek::CGui* gui : {&game, &shotData})
        {
            AdaptFramesToAspect(gui->GetRoot());
            LayoutDesktopFrames(gui->GetRoot());
        }
        if (Zek::CGuiFrame* desktop = shotData.FindFrame("Desktop", Zek::GUI_ANY, false))
            desktop->SetFlag(Zek::GFF_DRAWS, false);

        // A course round waiting for the second shot, the last one's values on both panels.
        gSettings.Hardware = 0;
        gShotDataLayout = 4;
        hud.Init(&game);
        hud.SetMode(0);
        hud.SetShotPhase(2);
        hud.SetShotInfoCenter(shotData.FindFrame("ShotInfoCenter", Zek::GUI_ANY, false));
        if (!hud.mShotInfoCenter)
            return false;
        CShotData shot;
        shot.launch.ballSpeed = 62.0f;
        shot.launch.clubSpeed = 41.0f;
        shot.launch.launchAngle = 12.5f;
        shot.launch.azimuth = -1.5f;
        shot.launch.backSpin = 3200.0f;
        shot.launch.sideSpin = -420.0f;
        hud.ShowShotData(shot);
        hud.ShowBallCarry(182.0f);
        hud.ShowApex(28.0f);
        hud.ShowOfflineOrToPin(6.5f);
        hud.ShowTotalDistance(196.0f, 182.0f, 210.0f);
        hud.mShotDataShown = true;
        ready = true;
        return true;
    }

    void Frame()
    {
        hud.Update(kFrame);
        game.Update(kFrame);
        game.Render();
        shotData.Update(kFrame);
        shotData.Render();
        Draw2D_Flush();
    }
};

HudScene& GetScene()
{
    static HudScene scene;
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        scene.Init();
    }
    return scene;
}

void BM_HudFrameWithShotData(benchmark::State& state)
{
    HudScene& s = GetScene();
    if (!s.ready)
    {
        state.SkipWithError("no GL 4.6 context or no generated documents: run under xvfb-run after gui_content");
        return;
    }
    const int before = gRenderer->GetStats().drawCalls;
    s.Frame();
    glFinish();
    state.counters["draw_calls"] = gRenderer->GetStats().drawCalls - before;
    for (auto _ : state)
    {
        s.Frame();
        glFinish();
    }
    // Seconds of CPU time per frame over the 60 Hz frame's seconds.
    state.counters["frame_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrame,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HudFrameWithShotData)->Unit(benchmark::kMicrosecond);

void BM_HudUpdateOnly(benchmark::State& state)
{
    HudScene& s = GetScene();
    if (!s.ready)
    {
        state.SkipWithError("no GL 4.6 context or no generated documents: run under xvfb-run after gui_content");
        return;
    }
    for (auto _ : state)
        s.hud.Update(kFrame);
}
BENCHMARK(BM_HudUpdateOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
