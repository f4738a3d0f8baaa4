// 10,000 draws of a small mesh per iteration, with and without redundant state changes, on a real GL 4.6
// core context. Every GL call goes through the recording layer in counting mode: one counted pass per
// benchmark reports the GL calls per 10,000 draws ("gl_calls"), the timed passes run with counting off.

#include "tests/support/GlRecorder.h"

#include "engine/core/Log.h"
#include "engine/render/Renderer.h"

#include "bench/GlBenchContext.h"

#include <glad/gl.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{

constexpr int kDraws = 10000;

const char* kVs = "attribute vec3 a_position;\n"
                  "void main() { gl_Position = vec4(a_position, 1.0); }\n";
const char* kFs = "uniform vec4 u_color;\n"
                  "uniform sampler2D samp0;\n"
                  "void main() { gl_FragColor = u_color * texture2D(samp0, vec2(0.5)); }\n";

// The context, the renderer and one small scene, made once for all benchmarks.
struct Scene
{
    GLFWwindow* window = nullptr;
    FrameBuffer* fb = nullptr;
    Texture* color = nullptr;
    Texture* texture = nullptr;
    Program* program = nullptr;
    GlGeom geom;
    int state = 0;
    bool ready = false;

    bool Init()
    {
        window = OpenGlBenchContext("render bench");
        if (!window)
            return false;
        GlRecorder::Reset();
        GlRecorder::SetRecording(false);
        gRenderer = new Renderer();
        if (!gRenderer->Init(false, GlRecorder::CountingLoader))
            return false;
        gRenderer->SetSize(64, 64);

        // A small target keeps the rasterizer's share of the time low: the benchmark is about calls.
        color = gRenderer->CreateTexture2D("bench_color", 16, 16, PF_8888, FILTER_NEAREST, WRAP_CLAMP, nullptr);
        fb = gRenderer->CreateFrameBuffer();
        gRenderer->BindFrameBuffer(fb, false);
        gRenderer->AttachTextureToRenderTarget(ATTACH_COLOR0, color, 0, true, 0);
        const uint8_t white[4] = {255, 255, 255, 255};
        texture = gRenderer->CreateTexture2D("bench_tex", 1, 1, PF_8888, FILTER_NEAREST, WRAP_CLAMP, white);
        program = gRenderer->CreateProgram("bench", kVs, kFs, "", "", 0);
        if (!program || !program->RegisterUniform(0, "u_color", true))
            return false;
        const float vertices[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
        const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        geom.Create(gLayoutP3, vertices, 4, false, indices, 6, 0, 0);
        RenderState rs;
        rs.depthTest = false;
        rs.blend = true;
        rs.srcFactor = BLEND_SRC_ALPHA;
        rs.dstFactor = BLEND_ONE_MINUS_SRC_ALPHA;
        state = gRenderer->GetRenderStateId(rs);
        ready = true;
        return true;
    }
};

Scene& GetScene()
{
    static Scene scene;
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        scene.Init();
    }
    return scene;
}

// What a material switch asks for before each draw; all of it repeats the previous draw's state.
void DrawWithRedundantState(Scene& s)
{
    const Zek::Vector4 tint(1.0f, 0.5f, 0.25f, 1.0f);
    for (int i = 0; i < kDraws; ++i)
    {
        gRenderer->ApplyRenderState(s.state);
        gRenderer->BindProgram(s.program);
        gRenderer->BindTexture(0, s.texture);
        gRenderer->SetUniformVec4Cached(0, tint);
        gRenderer->SetDepthWrite(true);
        gRenderer->SetColorMask(MASK_ALL);
        gRenderer->DrawGeom(&s.geom, 0, -1, PRIM_TRIANGLES);
    }
}

// The same state sent once, then only draws.
void DrawWithoutStateChanges(Scene& s)
{
    gRenderer->ApplyRenderState(s.state);
    gRenderer->BindProgram(s.program);
    gRenderer->BindTexture(0, s.texture);
    gRenderer->SetUniformVec4Cached(0, Zek::Vector4(1.0f, 0.5f, 0.25f, 1.0f));
    for (int i = 0; i < kDraws; ++i)
        gRenderer->DrawGeom(&s.geom, 0, -1, PRIM_TRIANGLES);
}

// The redundant state of DrawWithRedundantState sent straight to the GL, as code without the renderer's
// caches would: the baseline the caches are measured against.
void DrawWithRedundantStateUncached(Scene& s)
{
    gRenderer->BindGeom(&s.geom);
    for (int i = 0; i < kDraws; ++i)
    {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBlendEquation(GL_FUNC_ADD);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glEnable(GL_CULL_FACE);
        glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        glUseProgram(s.program->name);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, s.texture->name);
        glUniform4f(s.program->uniforms[0].location, 1.0f, 0.5f, 0.25f, 1.0f);
        glBindVertexArray(s.geom.vao);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }
    gRenderer->BindGeom(nullptr);
    // The renderer's caches no longer describe the GL; make them send everything next time.
    gRenderer->ForceRenderState(0);
}

void Run(benchmark::State& state, void (*draw)(Scene&))
{
    Scene& s = GetScene();
    if (!s.ready)
    {
        state.SkipWithError("no display or no GL 4.6 core context: run under xvfb-run");
        return;
    }
    // One counted pass.
    GlRecorder::SetRecording(true, false);
    GlRecorder::ClearCalls();
    draw(s);
    glFinish();
    const int64_t calls = GlRecorder::TotalCalls();  // glFinish is not a recorded entry point
    GlRecorder::SetRecording(false);

    for (auto _ : state)
    {
        draw(s);
        glFinish();
    }
    state.counters["gl_calls"] = static_cast<double>(calls);
    state.counters["draws"] = kDraws;
    state.SetItemsProcessed(state.iterations() * kDraws);
}

void BM_Draws_RedundantState_Cached(benchmark::State& state)
{
    Run(state, DrawWithRedundantState);
}
void BM_Draws_NoStateChanges(benchmark::State& state)
{
    Run(state, DrawWithoutStateChanges);
}
void BM_Draws_RedundantState_Uncached(benchmark::State& state)
{
    Run(state, DrawWithRedundantStateUncached);
}

BENCHMARK(BM_Draws_RedundantState_Cached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draws_NoStateChanges)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draws_RedundantState_Uncached)->Unit(benchmark::kMillisecond);

}  // namespace
