/*
 * Owns the off-screen targets, full-screen programs and blur chain of the frame, and draws the
 * shadow mask, blur and tonemap passes with them. Everything lives in file-wide state, so there is
 * one pipeline for the whole program. Create makes the targets and then the programs;
 * UpdateTargets later compares the renderer's size and the console variables with what was last
 * built and remakes just the targets that depend on a change. The passes read those targets and
 * return early when a needed texture or program is absent. The scene reaches all this through a
 * small service object that RenderPipeline_Install registers.
 */
#include "engine/scene/RenderPipeline.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/DebugText.h"
#include "engine/core/Log.h"
#include "engine/render/Batcher.h"
#include "engine/render/PixelFormat.h"
#include "engine/render/Program.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/ShaderSource.h"
#include "engine/render/Texture.h"
#include "engine/scene/Camera.h"
#include "engine/scene/SceneServices.h"
#include "engine/scene/Ssao.h"

#include <algorithm>

CConsoleVar pipe_Cast("pipe_Cast", true);
CConsoleVar pipe_ShadowMask("pipe_ShadowMask", true);
CConsoleVar pipe_Refraction("pipe_Refraction", 2, 0, 3, true);
CConsoleVar pipe_Msaa("pipe_Msaa", 4, 1, -1);
CConsoleVar pipe_DepthPass("pipe_DepthPass", 2, 0, 3, true);
CConsoleVar pipe_Ssao("pipe_Ssao", true, true);
CConsoleVar pipe_HDR("pipe_HDR", 2, 1, -1);
CConsoleVar pipe_Blur("pipe_Blur", false, true);
CConsoleVar zx("zx", 0, 1, -1);
CConsoleVar sm_Filter("sm_Filter", 2, 1, -1);
CConsoleVar Blur_PixelOffset("Blur_PixelOffset", 1.5f, 1.0f, -1.0f);
CConsoleVar Tonemapper("Tonemapper", 2, 0, 3);
CConsoleVar Tonemapper_Exposure("Tonemapper_Exposure", 1.6f, 1.0f, -1.0f);
CConsoleVar rs_Enable("rs_Enable", 0, 1, -1);
CConsoleVar rs_ForceScale("rs_ForceScale", 0.0f, 1.0f, -1.0f);
CConsoleVar rs_TargetFps("rs_TargetFps", 30, 1, -1);
CConsoleVar rs_Debug("rs_Debug", false);

// Registered with the renderer's variables.
extern CConsoleVar sm_BiasLinear;
extern CConsoleVar ssao_blur;

namespace
{
// Slot 13 appears three times without a clash, because each use is registered on a different
// program: shadow mask, blur and tonemap.
constexpr int kSlotBiasLinear = 13;
constexpr int kSlotShadowMatrix = 14;
constexpr int kSlotPixelOffset = 13;
constexpr int kSlotExposure = 13;
constexpr int kGpuClassBrowser = 11;

// One frame buffer serves all levels: BlurPass swaps its colour attachment from level to level. A
// levelCount of 0 means there is no chain, which is what the readers test.
struct DownsampleChain
{
    FrameBuffer* frameBuffer = nullptr;
    Program* blurProgram = nullptr;
    Texture** levels = nullptr;
    int levelCount = 0;
};

// Indexed by the PIPE_ constants. The program arrays below are indexed by filter and tonemapper
// value, and a null entry means that program could not be built.
RenderTarget sTargets[PIPE_TARGET_COUNT];
Program* sShadowMaskPrograms[4] = {};
Program* sTonemapPrograms[4] = {};
DownsampleChain sDownsample;
int sFullScreenState = 0;
// -1 stands for no size seen yet and makes the next UpdateTargets treat the size as changed.
int sLastWidth = -1;
int sLastHeight = -1;

bool Created(const RenderTarget& t)
{
    return t.frameBuffer != nullptr;
}

void DestroyChain()
{
    // Makes a second call harmless, so UpdateTargets can call this whether or not a chain exists.
    if (!sDownsample.levels)
        return;
    for (int i = 0; i < sDownsample.levelCount; ++i)
        if (sDownsample.levels[i])
            gRenderer->DestroyTexture(sDownsample.levels[i]);
    delete[] sDownsample.levels;
    sDownsample.levels = nullptr;
    sDownsample.levelCount = 0;
}

// Does not free an earlier chain; the caller runs DestroyChain first.
void CreateChain(int w, int h, int format)
{
    // The first level is half the frame and each further one half of the last, never below one
    // pixel: 1920x1080 gives 960x540, 480x270, 240x135, 120x67 and so on.
    const int bw = std::max(1, w / 2);
    const int bh = std::max(1, h / 2);
    sDownsample.levelCount = MipCountForSize(bw, bh, 0);
    sDownsample.levels = new Texture*[sDownsample.levelCount]();
    for (int i = 0; i < sDownsample.levelCount; ++i)
        sDownsample.levels[i] = gRenderer->CreateTexture2D("Blur", std::max(1, bw >> i), std::max(1, bh >> i), format,
                                                           FILTER_LINEAR, WRAP_CLAMP, nullptr);
}

// Builds one full-screen program; failures are logged by the shader loader and leave the slot empty.
Program* BuildProgram(const char* name, const char* file, const char* defines)
{
    Program* p = ::CreateProgram(name, file, "", defines, 0);
    if (p)
    {
        // Bound first, because setting a uniform by name takes no program and so acts on the bound
        // one. Unit 0 is where BlurPass and TonemapPass bind their source texture.
        gRenderer->BindProgram(p);
        gRenderer->SetUniformIntByName("_Source", 0);
    }
    return p;
}

void DestroyPrograms(Program** programs, int count)
{
    for (int i = 0; i < count; ++i)
        if (programs[i])
            gRenderer->DestroyProgram(programs[i]);
}
}  // namespace

int CRenderPipeline::FrameFormat(int hdr)
{
    // Values outside 0..2 fall back to the 8-bit format, which every driver renders to.
    switch (hdr)
    {
    case 1:
        return PF_RGB16F;
    case 2:
        return PF_RGB10_A2;
    default:
        return PF_8888;
    }
}

// The result indexes sShadowMaskPrograms, from 0 for 2x2 to 3 for 7x7. The default sm_Filter of 2
// picks 5x5, and 9 becomes 3.
int CRenderPipeline::ShadowFilterIndex(int filter)
{
    // A negative filter is the smallest kernel rather than an out-of-range program index.
    return std::clamp(filter, 0, 3);
}

void CRenderPipeline::Create()
{
    // Without a renderer (headless start-ups and tests) there is nothing to make.
    if (!gRenderer)
        return;
    // Passing true hands the caller's frame buffer back after the targets are made.
    UpdateTargets(true);
    RenderState full;
    full.blend = false;
    full.depthTest = false;
    full.depthWrite = false;
    full.colorMask = MASK_ALL;
    // All passes here share this state: they overwrite their target without blending and neither
    // test nor write depth.
    sFullScreenState = gRenderer->GetRenderStateId(full);

    // The order of names and defines must match the indices ShadowFilterIndex returns.
    static const char* const kMaskNames[4] = {"ShadowMask_2x2", "ShadowMask_3x3", "ShadowMask_5x5", "ShadowMask_7x7"};
    static const char* const kMaskDefines[4] = {"#define SHADOW_FILTER_2x2\n", "#define SHADOW_FILTER_3x3\n",
                                                "#define SHADOW_FILTER_5x5\n", "#define SHADOW_FILTER_7x7\n"};
    for (int i = 0; i < 4; ++i)
    {
        Program* p = BuildProgram(kMaskNames[i], "content/shaders/shadowmask.glsl", kMaskDefines[i]);
        sShadowMaskPrograms[i] = p;
        if (!p)
            continue;
        gRenderer->BindProgram(p);
        // These units must match the BindTexture calls in ShadowMaskPass: scene depth on 0, shadow
        // map on 1.
        gRenderer->SetUniformIntByName("_DepthMap", 0);
        gRenderer->SetUniformIntByName("_ShadowMap", 1);
        StdUniforms_Register(p);
        gRenderer->RegisterUniform(p, kSlotBiasLinear, "_BiasLinear", false);
        gRenderer->RegisterUniform(p, kSlotShadowMatrix, "_ShadowMatrix", false);
    }
    // Made without attachments; BlurPass attaches a level before each draw.
    sDownsample.frameBuffer = gRenderer->CreateFrameBuffer();
    sDownsample.blurProgram = BuildProgram("Blur", "content/shaders/blur.glsl", "#define KAWASE\n");
    if (sDownsample.blurProgram)
        gRenderer->RegisterUniform(sDownsample.blurProgram, kSlotPixelOffset, "_PixelOffset", false);

    // The order is that of the Tonemapper values, and the debug lines in TonemapPass follow it
    // too.
    static const char* const kToneNames[4] = {"Tonemap_Linear", "Tonemap_Gamma", "Tonemap_Quarn", "Tonemap_Unreal"};
    static const char* const kToneDefines[4] = {"#define TONEMAP_LINEAR\n", "#define TONEMAP_GAMMA\n",
                                                "#define TONEMAP_EXPONENTIAL\n", "#define TONEMAP_UNREAL\n"};
    for (int i = 0; i < 4; ++i)
    {
        sTonemapPrograms[i] = BuildProgram(kToneNames[i], "content/shaders/postprocess.glsl", kToneDefines[i]);
        if (sTonemapPrograms[i])
            gRenderer->RegisterUniform(sTonemapPrograms[i], kSlotExposure, "_Exposure", false);
    }
}

void CRenderPipeline::Destroy()
{
    if (!gRenderer)
        return;
    CSsao::Destroy(true);
    for (RenderTarget& t : sTargets)
        t.Release(true);
    DestroyPrograms(sShadowMaskPrograms, 4);
    DestroyPrograms(&sDownsample.blurProgram, 1);
    if (sDownsample.frameBuffer)
        gRenderer->DestroyFrameBuffer(sDownsample.frameBuffer);
    DestroyChain();
    DestroyPrograms(sTonemapPrograms, 4);
    // Forgetting the size makes a later Create rebuild the size-dependent targets even if the
    // window has not changed.
    sLastWidth = -1;
    sLastHeight = -1;
}

// Each block below has its own trigger, so changing one variable does not remake unrelated
// targets. The first call counts as a size change and therefore visits them all.
void CRenderPipeline::UpdateTargets(bool restorePrevious)
{
    if (!gRenderer)
        return;
    // Read before any target is released or made, so the restore at the end returns to the binding
    // the caller had.
    FrameBuffer* previous = gRenderer->GetDrawFrameBuffer();
    const int w = gRenderer->GetWidth();
    const int h = gRenderer->GetHeight();
    const bool sizeChanged = sLastWidth == -1 || w != sLastWidth || h != sLastHeight;
    sLastWidth = w;
    sLastHeight = h;
    const int frameFormat = FrameFormat(pipe_HDR.GetInt());
    // Kept in a variable because both the frame targets and the blur chain depend on it, and a
    // change must reach both.
    const bool hdrChanged = pipe_HDR.CheckChanged();

    const bool ssaoChanged = pipe_Ssao.CheckChanged();
    // When pipe_Ssao has changed, the test below stops before it asks ssao_blur. Clearing that
    // flag here keeps the same change from causing a second rebuild on the next call.
    if (ssaoChanged)
        ssao_blur.ClearChanged();
    if (ssaoChanged || ssao_blur.CheckChanged() || sizeChanged)
    {
        // Destroyed even when the effect is now off, so switching it off frees its targets.
        CSsao::Destroy(false);
        if (pipe_Ssao.GetBool())
            CSsao::Create(w, h);
    }

    RenderTarget& reflection = sTargets[PIPE_REFLECTION];
    if (!Created(reflection))
    {
        // A 1920x1080 frame gives a 960x540 reflection at quality 2 and 640x360 at any other
        // quality.
        const int divisor = gRenderer->GetCaps()->quality == 2 ? 2 : 3;
        const int format = gRenderer->GetCaps()->model == kGpuClassBrowser ? PF_888 : PF_565;
        reflection.Init("reflection", w / divisor, h / divisor);
        reflection.CreateAttachment(ATTACH_COLOR0, format, FILTER_LINEAR, WRAP_CLAMP);
        reflection.CreateRenderbuffer(ATTACH_DEPTH, PF_D16, 1);
    }

    RenderTarget& gbuf = sTargets[PIPE_GBUF];
    if (pipe_DepthPass.CheckChanged() || sizeChanged)
    {
        gbuf.Release(true);
        // Mode 1 makes depth alone and mode 2 adds a colour texture. Other modes leave the target
        // released, and ShadowMaskPass returns when it finds no depth texture.
        const int mode = pipe_DepthPass.GetInt();
        if (mode == 1 || mode == 2)
        {
            gbuf.Init("GBuf", w, h);
            gbuf.CreateAttachment(ATTACH_DEPTH, PF_D32F, FILTER_NEAREST, WRAP_CLAMP);
            if (mode == 2)
                gbuf.CreateAttachment(ATTACH_COLOR0, PF_8888, FILTER_NEAREST, WRAP_CLAMP);
        }
    }

    RenderTarget& mask = sTargets[PIPE_SHADOWMASK];
    if (!Created(mask) || sizeChanged)
    {
        mask.Release(true);
        mask.Init("ShadowMask", w, h);
        mask.CreateAttachment(ATTACH_COLOR0, PF_R8, FILTER_NEAREST, WRAP_CLAMP);
    }

    RenderTarget& frame = sTargets[PIPE_FRAME];
    RenderTarget& resolved = sTargets[PIPE_FRAMERESOLVED];
    // Asked ahead of the condition, so the change is noticed even when an earlier term already
    // forces the rebuild.
    const bool msaaChanged = pipe_Msaa.CheckChanged();
    if (!Created(frame) || sizeChanged || hdrChanged || msaaChanged)
    {
        frame.Release(true);
        // The resolved target shares the frame's size and format, so the two are always remade
        // together.
        resolved.Release(true);
        frame.Init("Frame", w, h);
        const int samples = pipe_Msaa.GetInt();
        if (samples > 1)
        {
            // Multisampled renderbuffers cannot be sampled as textures. Shaders read the
            // single-sample resolved target instead, as BlurPass does.
            frame.CreateRenderbuffer(ATTACH_COLOR0, frameFormat, samples);
            frame.CreateRenderbuffer(ATTACH_DEPTH, PF_D32F, samples);
        }
        else
        {
            // With one sample or fewer the colour is a plain texture that can be sampled directly.
            frame.CreateAttachment(ATTACH_COLOR0, frameFormat, FILTER_LINEAR, WRAP_CLAMP);
            frame.CreateRenderbuffer(ATTACH_DEPTH, PF_D32F, 1);
        }
        frame.Check();
        resolved.Init("FrameResolved", w, h);
        resolved.CreateAttachment(ATTACH_COLOR0, frameFormat, FILTER_LINEAR, WRAP_CLAMP);
    }

    RenderTarget& refraction = sTargets[PIPE_REFRACTION];
    if (pipe_Refraction.CheckChanged() || sizeChanged)
    {
        refraction.Release(true);
        static const int kFormats[4] = {PF_NONE, PF_888, PF_565, PF_R8};
        // The mode indexes kFormats: 1 is PF_888, 2 is PF_565 and 3 is PF_R8. Mode 0 just releases
        // the target.
        const int mode = pipe_Refraction.GetInt();
        if (mode >= 1 && mode <= 3)
        {
            refraction.Init("Refraction", w, h);
            refraction.CreateAttachment(ATTACH_COLOR0, kFormats[mode], FILTER_LINEAR, WRAP_CLAMP);
        }
    }

    if (pipe_Blur.CheckChanged() || sizeChanged || hdrChanged)
    {
        // The old chain goes first in every case, so turning the blur off frees its textures and a
        // format change never mixes old and new levels.
        DestroyChain();
        if (pipe_Blur.GetBool())
            CreateChain(w, h, frameFormat);
    }

    if (restorePrevious)
        gRenderer->BindFrameBuffer(previous, true);
}

RenderTarget& CRenderPipeline::GetTarget(int index)
{
    // An index out of range yields the first or last target, so the reference is always valid.
    return sTargets[std::clamp(index, 0, PIPE_TARGET_COUNT - 1)];
}

void CRenderPipeline::BindTarget(int index)
{
    RenderTarget& t = GetTarget(index);
    gRenderer->BindFrameBuffer(t.frameBuffer, false);
    // The viewport follows the target's own size, since the reflection target is smaller than the
    // frame.
    gRenderer->SetViewportRect(0, 0, t.width, t.height);
}

Texture* CRenderPipeline::GetGBufDepth()
{
    return sTargets[PIPE_GBUF].slots[ATTACH_DEPTH].texture;
}

Texture* CRenderPipeline::GetReflectionTexture()
{
    return sTargets[PIPE_REFLECTION].slots[ATTACH_COLOR0].texture;
}

Texture* CRenderPipeline::GetRefractionTexture()
{
    return sTargets[PIPE_REFRACTION].slots[ATTACH_COLOR0].texture;
}

// Returns null when there is no chain. Otherwise the level is clamped: asking for level 12 of a
// chain of 10 gives level 9.
Texture* CRenderPipeline::GetDownsample(int level)
{
    if (sDownsample.levelCount <= 0)
        return nullptr;
    return sDownsample.levels[std::clamp(level, 0, sDownsample.levelCount - 1)];
}

int CRenderPipeline::GetDownsampleCount()
{
    return sDownsample.levelCount;
}

// After Create with a renderer this is 9 when every program was built: one blur, four shadow mask
// and four tonemap. A lower number means some failed.
int CRenderPipeline::CountPrograms()
{
    int n = sDownsample.blurProgram ? 1 : 0;
    for (int i = 0; i < 4; ++i)
        n += (sShadowMaskPrograms[i] ? 1 : 0) + (sTonemapPrograms[i] ? 1 : 0);
    return n;
}

int CRenderPipeline::GetFullScreenState()
{
    return sFullScreenState;
}

// Draws the shadow mask from the pre-pass depth, the shadow map and the four cascade matrices. The
// depth is checked before anything is bound, so a frame without it leaves the renderer's state
// alone.
void CRenderPipeline::ShadowMaskPass(CCamera* camera, Texture* shadowMap, const Zek::Matrix4 cascadeViewProj[4])
{
    Texture* depth = GetGBufDepth();
    if (!depth)
        return;
    gSceneEnvironment->SetRenderPass(4, 0);
    BindTarget(PIPE_SHADOWMASK);
    // Comes before the program check, so with zx at 1 the mask is white even if its program is
    // missing.
    if (zx.GetInt() == 1)
        gRenderer->Clear(CLEAR_COLOR, Zek::Vector4(1.0f, 1.0f, 1.0f, 1.0f), 1.0f);
    Program* program = sShadowMaskPrograms[ShadowFilterIndex(sm_Filter.GetInt())];
    if (!program)
        return;
    gRenderer->ApplyRenderState(sFullScreenState);
    gRenderer->BindProgram(program);
    gRenderer->BindTexture(0, depth);
    gRenderer->BindTexture(1, shadowMap);
    // The four matrices are packed end to end, 4 * 16 = 64 floats, for a single upload. Element 5
    // of cascade 2 lands at 2 * 16 + 5 = 37.
    float matrices[64];
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 16; ++k)
            matrices[i * 16 + k] = cascadeViewProj[i].m[k];
    gRenderer->SetUniformMatrix4Array(kSlotShadowMatrix, matrices, 4);
    gRenderer->SetUniformFloat(kSlotBiasLinear, sm_BiasLinear.GetFloat());
    Zek::Matrix4 ortho;
    MakeViewportOrtho(ortho);
    gRenderer->SetUniformMatrix4(STDU_MVP, ortho);
    // The world position is rebuilt with the matrices the pre-pass drew the depth with.
    StdUniforms_Camera();
    // Set after the general camera uniforms, so the given camera's values win where both write the
    // same one. A null camera leaves the general values.
    if (camera)
        camera->SetShaderUniforms();
    Draw_FullScreenTriangle();
}

// Walks down the chain, each draw reading the previous level and writing the next. The first
// source is the resolved frame, so that target must hold the finished image before this runs.
void CRenderPipeline::BlurPass()
{
    if (!pipe_Blur.GetBool() || sDownsample.levelCount <= 0 || !sDownsample.blurProgram)
        return;
    Texture* source = sTargets[PIPE_FRAMERESOLVED].slots[ATTACH_COLOR0].texture;
    if (!source)
        return;
    gRenderer->BindFrameBuffer(sDownsample.frameBuffer, false);
    gRenderer->ApplyRenderState(sFullScreenState);
    gRenderer->BindProgram(sDownsample.blurProgram);
    for (int i = 0; i < sDownsample.levelCount; ++i)
    {
        gRenderer->AttachTextureToRenderTarget(ATTACH_COLOR0, sDownsample.levels[i], 0, true, 0);
        gRenderer->CheckFrameBuffer();
        // The offset is in source pixels and is divided by the source size, which changes at each
        // level. With 1.5 and a 1920-wide frame it is 1.5/1920 for the first draw, then 1.5/960.
        const float offset = Blur_PixelOffset.GetFloat();
        gRenderer->SetUniformVec2f(kSlotPixelOffset, offset / static_cast<float>(source->width),
                                   offset / static_cast<float>(source->height));
        gRenderer->BindTexture(0, source);
        Draw_FullScreenTriangle();
        // The level just written becomes the next source. Reading and writing thus never meet in
        // the same texture.
        source = sDownsample.levels[i];
    }
}

// Draws the source through the chosen tonemapper into the given frame buffer, limited to the
// viewport if there is one. The destination is bound before the program check, so it is bound
// afterwards even if nothing was drawn.
void CRenderPipeline::TonemapPass(Texture* source, FrameBuffer* frameBuffer, const ViewportRect* viewport)
{
    // The null entry for value 2, the default, keeps the usual setting from adding a debug line.
    static const char* const kLines[4] = {"Tonemap: Linear", "Tonemap: Gamma", nullptr, "Tonemap: Unreal"};
    const int tonemapper = std::clamp(Tonemapper.GetInt(), 0, 3);
    if (kLines[tonemapper])
        AddDebugText("%s", kLines[tonemapper]);
    if (viewport)
    {
        gRenderer->BindFrameBuffer(frameBuffer, false);
        gRenderer->SetViewport(*viewport);
    }
    else
    {
        gRenderer->BindFrameBuffer(frameBuffer, true);
    }
    Program* program = sTonemapPrograms[tonemapper];
    if (!program)
        return;
    gRenderer->ApplyRenderState(sFullScreenState);
    gRenderer->BindProgram(program);
    gRenderer->BindTexture(0, source);
    gRenderer->SetUniformFloat(kSlotExposure, Tonemapper_Exposure.GetFloat());
    Draw_FullScreenTriangle();
}

namespace
{
// The scene's seam onto the pipeline.
class PipelineService final : public ISceneRenderPipeline
{
public:
    void Create() override { CRenderPipeline::Create(); }
    void Destroy() override { CRenderPipeline::Destroy(); }
    void RenderToTexture(CCamera* camera, Texture* texture, int face, bool fullTerrainDetail,
                         bool noFoliageFade) override
    {
        // Goes to the scene's own function, unlike the other calls, which forward to
        // CRenderPipeline.
        CScene_RenderToTexture(camera, texture, face, fullTerrainDetail, noFoliageFade);
    }
    Texture* GetGBufDepth() override { return CRenderPipeline::GetGBufDepth(); }
};
// Has static storage, so the pointer handed to the scene services stays valid while the program
// runs.
PipelineService sService;
}  // namespace

void RenderPipeline_Install()
{
    // Registers the object only; targets and programs are made when Create is called through it.
    SceneServices_SetRenderPipeline(&sService);
}
