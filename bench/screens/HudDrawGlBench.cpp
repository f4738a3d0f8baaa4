// The HUD's per-frame drawing (CGolfHud::Draw) of a course round on a real GL 4.6 core context at 1920 x
// 1080 over the demo course: the game document's update and render, then Draw with the shot-data panel
// open, once with the minimap and once with the score card open (the minimap then stays away, as the
// round's rules say); and one re-render of the minimap's top view of hole 1 into its render target.
//
// Counters: "frame_share" is the CPU time of one frame as a fraction of a 60 Hz frame (16.7 ms);
// "draw_calls" the draw calls of one frame (GUI, HUD and minimap).

#include "engine/core/Localization.h"
#include "engine/core/Log.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiLayout.h"
#include "engine/landscape/Environment.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Batcher.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/Texture.h"
#include "engine/scene/RenderPipeline.h"
#include "engine/scene/RenderQueue.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneServices.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/Minimap.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/screens/GolfHud.h"
#include "game/screens/HudMinimap.h"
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

// A course round on hole 1 waiting for the tee shot: all the HUD asks of the running game mode.
class BenchLogic : public CGolfLogic
{
public:
    void GameStep(float) override {}
};

struct DrawScene
{
    RenderTarget target;
    Zek::CGui game;
    Zek::CGui shotData;
    BenchLogic logic;
    MinimapScene hole;
    bool ready = false;

    bool Init()
    {
        if (!OpenGlBenchContext("hud draw bench") || chdir(ZEL_RUN_FOLDER) != 0)
            return false;
        gRenderer = new Renderer();
        if (!gRenderer->Init(false))
            return false;
        gRenderer->SetSize(kWidth, kHeight);
        gResourceFactory.CreateDefaultTextures();
        ShaderClass_CreateAll();
        if (gResourceFactory.LoadMaterialLib("content/materials/engine.smt", 0) < 0 || !Draw2D_Init())
            return false;
        RenderQueue_Install();
        RenderPipeline_Install();
        Landscape_Install();
        gScene.Init(nullptr);
        Zek::Vector3 tee;
        if (!gEnvironment.LoadCourse("courses/zel_demo/Course.xml", &tee))
            return false;

        target.Init("hud draw bench", kWidth, kHeight);
        target.CreateAttachment(0, PF_8888, FILTER_NEAREST, WRAP_CLAMP);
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

        // Two players on hole 1; the tee shot of 320 m to the pin down the hole (east).
        for (int i = 0; i < 2; ++i)
        {
            CGolfPlayer player;
            player.name.Format("Player %d", i + 1);
            gPlayerRoster.mPlayers.Add(player);
        }
        gGolfLogic = &logic;
        logic.mHole = 1;
        gSettings.Hardware = 0;
        gShotDataLayout = 4;
        CGolfHudScreen& hud = GolfHudScreen_Get();
        hud.Init(&game);
        hud.SetMode(0);
        hud.SetShotPhase(2);
        hud.SetShotInfoCenter(shotData.FindFrame("ShotInfoCenter", Zek::GUI_ANY, false));
        CShotData shot;
        shot.launch.ballSpeed = 62.0f;
        shot.launch.launchAngle = 12.5f;
        shot.launch.backSpin = 3200.0f;
        hud.ShowShotData(shot);
        hud.mShotDataShown = true;
        hud.mCanShowScorecard = true;
        hud.mCanConcede = true;

        CHudMinimap& map = HudMinimap_Get();
        Minimap_Set(&map);
        map.Init(&game, "MapFrame");
        hole.hole = 1;
        hole.tee = tee;
        hole.pin = tee + Zek::Vector3(320.0f, 0.0f, 0.0f);
        hole.par = 4;
        map.mRedraw = true;
        map.Update(0.0f, false, tee, 90.0f, false);
        RenderMap();
        ready = map.mRenderTarget != nullptr;
        return ready;
    }

    void RenderMap()
    {
        CHudMinimap& map = HudMinimap_Get();
        map.mRendered = false;
        map.RenderHoleMap(hole, false);
    }

    void Frame()
    {
        gRenderer->BindFrameBuffer(target.frameBuffer, true);
        UpdateGuiProjection();
        CGolfHudScreen& hud = GolfHudScreen_Get();
        hud.Update(kFrame);
        game.Update(kFrame);
        game.Render();
        hud.Draw();
        shotData.Update(kFrame);
        shotData.Render();
        Draw2D_Flush();
    }
};

// Made once and left to the end of the process: its documents, the course and the renderer go with it.
DrawScene& GetScene()
{
    static DrawScene* scene = nullptr;
    if (!scene)
    {
        scene = new DrawScene();
        scene->Init();
    }
    return *scene;
}

void RunFrames(benchmark::State& state, bool scorecard)
{
    DrawScene& s = GetScene();
    if (!s.ready)
    {
        state.SkipWithError("no GL 4.6 context, demo course or generated documents: run under xvfb-run");
        return;
    }
    GolfHudScreen_Get().mScorecardShown = scorecard;
    s.Frame();
    glFinish();
    const int before = gRenderer->GetStats().drawCalls;
    s.Frame();
    glFinish();
    state.counters["draw_calls"] = gRenderer->GetStats().drawCalls - before;
    for (auto _ : state)
    {
        s.Frame();
        glFinish();
    }
    state.counters["frame_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrame,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_HudDrawWithMinimapAndShotData(benchmark::State& state)
{
    RunFrames(state, false);
}
BENCHMARK(BM_HudDrawWithMinimapAndShotData)->Unit(benchmark::kMicrosecond);

void BM_HudDrawWithScorecardAndShotData(benchmark::State& state)
{
    RunFrames(state, true);
}
BENCHMARK(BM_HudDrawWithScorecardAndShotData)->Unit(benchmark::kMicrosecond);

// The scene from above into the 540 x 540 target, as when the view changes between two turns.
void BM_MinimapRerender(benchmark::State& state)
{
    DrawScene& s = GetScene();
    if (!s.ready)
    {
        state.SkipWithError("no GL 4.6 context, demo course or generated documents: run under xvfb-run");
        return;
    }
    for (auto _ : state)
    {
        s.RenderMap();
        glFinish();
    }
    state.counters["renders"] = HudMinimap_Get().mSceneRenders;
}
BENCHMARK(BM_MinimapRerender)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
