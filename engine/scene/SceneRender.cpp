// One frame of the scene: the passes in their fixed order through the render pipeline and the render
// queue, the water reflection, the depth pre-pass, and rendering into a texture.
#include "engine/core/ConsoleVar.h"
#include "engine/core/FrameTime.h"
#include "engine/core/Frustum.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/framework/Console.h"
#include "engine/render/Batcher.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/Texture.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Drawable.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Ocean.h"
#include "engine/scene/RenderPipeline.h"
#include "engine/scene/RenderQueue.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneQueries.h"
#include "engine/scene/SceneServices.h"
#include "engine/scene/ShadowCascades.h"
#include "engine/scene/Ssao.h"

#include <algorithm>
#include <cstring>

// RenderView reads this in the middle of the frame. While it is off, neither SetupReflection nor
// RenderReflection runs, so waterLevel keeps its last value.
CConsoleVar sc_Reflection("sc_Reflection", true);
CConsoleVar sc_DepthPass_Undergrowth("sc_DepthPass_Undergrowth", true);

extern CConsoleVar pipe_Cast;
extern CConsoleVar pipe_ShadowMask;
extern CConsoleVar pipe_Ssao;
extern CConsoleVar pipe_Blur;
extern CConsoleVar pipe_DepthPass;
extern CConsoleVar pipe_Refraction;

// RenderToTexture replaces this value and the foliage distance for the length of one render, then
// writes the saved ones back.
float gSceneColorDepth = 0.02037f;
float gFoliageMaxDistance = 256.0f;

namespace
{
constexpr int kDepthLess = 1;
constexpr int kDepthLessEqual = 3;
constexpr int kTextureUnitSsao = 8;
constexpr int kTextureUnitEnvironment = 10;
constexpr int kTextureUnitShadowMask = 11;

// A variable registered by another system; null when that system is not part of the program.
CConsoleVar* FindVar(const char* name)
{
    CCommandManager* manager = CCommandManager::Get();
    // A bucket can hold several names in one chain, so each entry is compared in full. The cast of
    // userData is unchecked: the name asked for must belong to a variable, not to a command.
    for (CommandEntry* e = manager ? manager->GetBucket(name) : nullptr; e; e = e->next)
        if (std::strcmp(e->name, name) == 0)
            return static_cast<CConsoleVar*>(e->userData);
    return nullptr;
}

// The fallback stands in for an unregistered variable. A registered variable that holds 0 still
// returns 0.
int VarInt(const char* name, int fallback)
{
    CConsoleVar* v = FindVar(name);
    return v ? v->GetInt() : fallback;
}

// Needs a matching PopRenderCamera. RenderView and RenderReflection each pop what they push, so
// the mirrored camera sits on top of the view's and uncovers it again.
void PushCamera(CCamera* camera)
{
    RenderCameraSource source;
    camera->FillRenderCameraSource(source);
    PushRenderCamera(&source);
}

// What RenderToTexture overrides, kept to be put back.
struct SavedFloat
{
    CConsoleVar* var = nullptr;
    float value = 0.0f;
    // Tells Restore that Set found the variable. If the name was not registered, both calls leave
    // everything alone.
    bool changed = false;
    // One object keeps one value. A second Set before Restore would overwrite the saved setting
    // with the overridden one.
    void Set(const char* name, float v)
    {
        var = FindVar(name);
        if (!var)
            return;
        value = var->GetFloat();
        var->SetFloat(v);
        changed = true;
    }
    void Restore()
    {
        if (changed)
            var->SetFloat(value);
        changed = false;
    }
};
}  // namespace

// Limit on the terrain updates one RenderToTexture call makes while waiting. At 600 the loop
// sleeps 599 times for a millisecond, and 0 or 1 gives up after the first update that reports
// unfinished terrain.
int gSceneRenderToTextureMaxUpdates = 600;

void CScene::Render(CCamera* camera, CCamera* renderCamera, void (*afterOpaque)())
{
    if (!mainView)
        return;
    SetupView(*mainView, camera, renderCamera, nullptr, true);
    RenderView(*mainView, afterOpaque);
}

// Must run before RenderView on the same view. view.camera drives culling, shadows, the pre-pass
// and the queue, while view.renderCamera supplies the pushed camera and the clear colour; they are
// the same camera when renderCamera is null.
void CScene::SetupView(SceneView& view, CCamera* camera, CCamera* renderCamera, Texture* target, bool createShadows)
{
    view.camera = camera;
    view.renderCamera = renderCamera ? renderCamera : camera;
    if (target)
    {
        // All texture targets share this one frame buffer. The attachment made here is what the
        // later tonemap writes into, so set up and render one target before setting up the next.
        view.frameBuffer = renderToTextureBuffer;
        view.viewport[0] = 0;
        view.viewport[1] = 0;
        view.viewport[2] = target->width;
        view.viewport[3] = target->height;
        gRenderer->PushFrameBuffer(renderToTextureBuffer, false);
        gRenderer->AttachTextureToRenderTarget(ATTACH_COLOR0, target, 0, false, 0);
        gRenderer->CheckFrameBuffer();
        gRenderer->PopFrameBuffer();
    }
    else
    {
        // A null frame buffer tells RenderView to tonemap without a rectangle.
        view.frameBuffer = nullptr;
        view.viewport[0] = 0;
        view.viewport[1] = 0;
        view.viewport[2] = gRenderer->GetWidth();
        view.viewport[3] = gRenderer->GetHeight();
    }
    // Made once and then kept by the view, so the main view reuses its cascades from frame to
    // frame.
    if (createShadows && !view.shadows)
        view.shadows = new CShadowCascades();
}

// Shared by the main view and the reflection, told apart by the render pass set beforehand: pass 0
// draws layers 0 to 3 and the grass, pass 2 leaves the grass out. The queue must already be filled
// for the same set. Layer 4 is absent here because RenderView draws it after the refraction copy.
void CScene::RenderOpaque(VisibleSet& set)
{
    gRenderQueue.DrawLayers(false, 0, 1);
    gSceneZoneManager->RenderTerrain(set);
    const int pass = gSceneEnvironment->GetRenderPass();
    if (pass != 1)
        gRenderQueue.DrawLayers(false, 2, 3);
    gSceneFoliage->Render(0, set);
    gSceneFoliage->Render(1, set);
    if (pass == 0)
        gSceneUndergrowth->Render(0);
}

void CScene::RenderTranslucent(VisibleSet& set)
{
    gSceneFoliage->Render(2, set);
    gRenderQueue.DrawLayers(true, 0, 4);
}

// Feeds the shadow mask and the occlusion, so RenderView runs it ahead of both. Setting 1 masks
// colour writes and clears depth alone; the other settings that reach this point clear and write
// colour as well.
void CScene::RenderDepthPass(CCamera* camera, VisibleSet& set)
{
    // Only settings that keep a GBuf have a pre-pass; 3 keeps none, so the main pass writes depth itself.
    if (!CRenderPipeline::GetGBufDepth())
        return;
    const bool depthOnly = pipe_DepthPass.GetInt() == 1;
    gSceneEnvironment->SetRenderPass(1, 0);
    CRenderPipeline::BindTarget(PIPE_GBUF);
    if (depthOnly)
    {
        gRenderer->Clear(CLEAR_DEPTH, Zek::Vector4(0.0f, 0.0f, 0.0f, 0.0f), 1.0f);
        gRenderer->LockColorMask(0);
    }
    else
    {
        gRenderer->Clear(CLEAR_COLOR | CLEAR_DEPTH, Zek::Vector4(0.0f, 0.0f, 0.0f, 0.0f), 1.0f);
    }
    gRenderer->SetDepthFunc(kDepthLess);
    gRenderer->LockDepthWrite(true);
    // RenderView passes gVisibleSet as set too, so the queue, the terrain and the trees all draw
    // from one cull result.
    gRenderQueue.Fill(camera, gVisibleSet);
    gRenderQueue.DrawDepth(false, false);
    gSceneZoneManager->RenderTerrain(set);
    gSceneFoliage->Render(0, set);
    gSceneFoliage->Render(1, set);
    if (sc_DepthPass_Undergrowth.GetBool())
        gSceneUndergrowth->Render(1);
    if (depthOnly)
        gRenderer->UnlockColorMask();
    gRenderer->UnlockDepthWrite();
    gRenderer->SetDepthFunc(kDepthLessEqual);
}

// Moves waterLevel, the height RenderReflection mirrors about. It reads the drawables of the set,
// so the main cull must come first. With l_Water at 0 the level stays where it was.
void CScene::SetupReflection(CCamera* camera, VisibleSet& set)
{
    const int water = VarInt("l_Water", 1);
    if (water == 0)
        return;
    // The highest lake in view sets the mirror; the sea level is the floor.
    float h = 0.0f;
    // The search starts from 0, so a lake below that height cannot lower the result.
    for (Drawable* d : set.drawables)
        if (d->entity && d->IsExactly(WaterMesh::kTypeId))
            h = std::max(h, d->entity->GetWorldPosition().y);
    h = std::max(h, gSceneEnvironment->GetSeaLevel());
    // A level of exactly 0 means none has been chosen yet, and the first water seen is taken at
    // once. After that the level closes a share of the gap equal to the frame time: from 5.1 with
    // water at 10 and a frame of 0.02 s, the target is 10.1 and the new level 5.2. This avoids a
    // jump when another lake comes into view.
    if (waterLevel == 0.0f && h > 0.0f)
        waterLevel = h + 0.1f;
    else if (h > 0.0f)
        waterLevel += (h + 0.1f - waterLevel) * GetLastFrameTime();
    // Keeps the mirror plane below the eye: a camera at height 3 allows 2.9 at most.
    waterLevel = std::min(waterLevel, camera->GetPosition().y - 0.1f);
    // Applied last, so a forced height is not held to the camera limit above.
    if (CConsoleVar* force = FindVar("l_WaterForceReflHeight"); force && force->GetFloat() > 0.0f)
        waterLevel = force->GetFloat();
}

void CScene::RenderReflection(CCamera* renderCamera)
{
    if (!reflectionCamera)
        return;
    // RenderOpaque reads this pass number to leave out the grass.
    gSceneEnvironment->SetRenderPass(2, 0);
    CRenderPipeline::BindTarget(PIPE_REFLECTION);
    gRenderer->Clear(renderCamera->clearFlags, renderCamera->clearColor, 1.0f);
    // Mirroring reverses the winding of the triangles, so the cull state is changed for this pass
    // and set back after the draws.
    gRenderer->SetCullFace(false);

    const float h = waterLevel;
    // Maps y to 2h - y. With h at 3, a point at height 5 goes to 1 and a point at 3 stays in
    // place.
    Zek::Matrix4 mirror(Zek::kIdentity);
    mirror.m[5] = -1.0f;
    mirror.m[13] = 2.0f * h;
    const Zek::Matrix4 view = renderCamera->GetViewMatrix() * mirror;
    const Zek::Matrix4 projection = Zek::MakeReflectionProjection(Zek::Plane(Zek::Vector3(0.0f, 1.0f, 0.0f), -h), view,
                                                                  renderCamera->GetProjectionMatrix(), true);
    // The copy has to come before the two setters, or it would overwrite the mirrored matrices.
    renderCamera->CopyTo(reflectionCamera);
    reflectionCamera->SetViewMatrix(view);
    reflectionCamera->SetProjectionMatrix(projection);
    PushCamera(reflectionCamera);

    // Borrows the set the shadow cascades cull into. They have finished by now, and gVisibleSet
    // must survive for the main pass.
    Cull(reflectionCamera, gShadowVisibleSet, CULL_REFLECTION);
    gRenderQueue.Fill(reflectionCamera, gShadowVisibleSet);
    RenderOpaque(gShadowVisibleSet);
    RenderTranslucent(gShadowVisibleSet);

    gRenderer->DiscardAttachment(ATTACH_DEPTH);
    gRenderer->SetCullFace(true);
    PopRenderCamera();
}

// Expects a view prepared by SetupView. The order follows what each pass consumes: the mask needs
// the shadow map and the pre-pass depth, the main pass needs the mask, the occlusion and the
// reflection, and the tonemap needs the resolved frame.
void CScene::RenderView(SceneView& view, void (*afterOpaque)())
{
    ++gRenderViewCounter;
    CRenderPipeline::UpdateTargets(false);
    SetRenderCameraPosition(view.camera->GetPosition());
    PushCamera(view.renderCamera);
    gRenderer->BindTexture(kTextureUnitEnvironment, gSceneEnvironment->GetEnvironmentMap());
    gSceneEnvironment->SetRenderPass(0, 0);
    Cull(view.camera, gVisibleSet, CULL_MAIN);

    // Fetched after UpdateTargets so that it is the current target's texture. It is bound now, but
    // its contents for this frame are written further down.
    Texture* mask = CRenderPipeline::GetTarget(PIPE_SHADOWMASK).slots[ATTACH_COLOR0].texture;
    if (view.shadows && pipe_Cast.GetBool())
        RenderShadowCascades(view);
    gRenderer->BindTexture(kTextureUnitShadowMask, mask);

    Texture* white = gResourceFactory.GetTexture("$white", FILTER_DEFAULT, WRAP_REPEAT, TEXREQ_BUILTIN, false, 0);
    if (sc_Reflection.GetBool())
    {
        SetupReflection(view.camera, gVisibleSet);
        // The mask and the occlusion belong to the main view's pixels, not the mirrored ones.
        if (white)
        {
            gRenderer->BindTexture(kTextureUnitShadowMask, white);
            gRenderer->BindTexture(kTextureUnitSsao, white);
        }
        RenderReflection(view.renderCamera);
        // The occlusion unit needs no such step, because it is bound again in either case before
        // the main pass.
        gRenderer->BindTexture(kTextureUnitShadowMask, mask);
    }
    if (pipe_DepthPass.GetInt() != 0)
        RenderDepthPass(view.camera, gVisibleSet);
    if (pipe_ShadowMask.GetBool())
    {
        Zek::Matrix4 matrices[CShadowCascades::kMaxCascades];
        if (view.shadows && view.shadows->GetShadowMap() && CRenderPipeline::GetGBufDepth())
        {
            view.shadows->GetMatrices(matrices);
            CRenderPipeline::ShadowMaskPass(view.camera, view.shadows->GetShadowMap(), matrices);
        }
        else
        {
            // Without the pre-pass depth (or cascades) nothing can be resolved: the mask says lit, rather
            // than whatever the target held.
            gSceneEnvironment->SetRenderPass(4, 0);
            CRenderPipeline::BindTarget(PIPE_SHADOWMASK);
            gRenderer->Clear(CLEAR_COLOR, Zek::Vector4(1.0f, 1.0f, 1.0f, 1.0f), 1.0f);
        }
    }
    Texture* occlusion = nullptr;
    if (pipe_Ssao.GetBool())
    {
        CSsao::Render(view.camera);
        occlusion = CRenderPipeline::GetGBufDepth() ? CSsao::GetResult() : nullptr;
    }
    // No occlusion pass (or no depth to run it on): the ambient light stays whole.
    gRenderer->BindTexture(kTextureUnitSsao, occlusion ? occlusion : white);
    if (white)
        gResourceFactory.ReleaseTexture(&white);

    // The reflection and the mask leave other pass numbers behind. With 2 still set, for example,
    // RenderOpaque would skip the grass.
    gSceneEnvironment->SetRenderPass(0, 0);
    // The cascades and the reflection filled this same queue from their own sets, so it must be
    // rebuilt before the main draws.
    gRenderQueue.Fill(view.camera, gVisibleSet);
    CRenderPipeline::BindTarget(PIPE_FRAME);
    gRenderer->Clear(CLEAR_COLOR | CLEAR_DEPTH, view.renderCamera->clearColor, 1.0f);
    RenderOpaque(gVisibleSet);
    gSceneFoliage->DrawDebug(gVisibleSet);
    DrawDebugShapes(view.renderCamera);
    // Runs before the refraction copy, so whatever it draws into the frame is in that copy and
    // lies beneath the translucent layers.
    if (afterOpaque)
        afterOpaque();
    DebugDraw_Flush(true);

    RenderTarget& frame = CRenderPipeline::GetTarget(PIPE_FRAME);
    // The copy holds the scene as it is before layer 4 and the translucent draws, so those can
    // sample what lies behind them without reading the target they write to. The frame target is
    // bound again for the draws that follow.
    if (pipe_Refraction.GetInt() > 0 && CRenderPipeline::GetRefractionTexture())
    {
        gRenderer->BlitFrameBuffer(frame.frameBuffer, CRenderPipeline::GetTarget(PIPE_REFRACTION).frameBuffer,
                                   BLIT_COLOR);
        gRenderer->BindFrameBuffer(frame.frameBuffer, false);
    }
    gRenderQueue.DrawLayers(false, 4, 4);
    RenderTranslucent(gVisibleSet);
    DebugDraw_Flush(false);

    RenderTarget& resolved = CRenderPipeline::GetTarget(PIPE_FRAMERESOLVED);
    gRenderer->BlitFrameBuffer(frame.frameBuffer, resolved.frameBuffer, BLIT_COLOR);
    CRenderPipeline::BlurPass();
    if (view.frameBuffer)
    {
        ViewportRect rect{view.viewport[0], view.viewport[1], view.viewport[2], view.viewport[3]};
        CRenderPipeline::TonemapPass(resolved.slots[ATTACH_COLOR0].texture, view.frameBuffer, &rect);
    }
    else
    {
        CRenderPipeline::TonemapPass(resolved.slots[ATTACH_COLOR0].texture, nullptr, nullptr);
    }
    PopRenderCamera();
    gRenderer->BindFrameBuffer(nullptr, true);
}

// Overrides are in place before the streaming loop and Update, so both run with them, and they are
// put back after the render. A colourDepth of 0 or less keeps the current value.
void CScene::RenderToTexture(CCamera* camera, Texture* texture, float colourDepth, bool fullTerrainDetail,
                             bool noFoliageFade)
{
    if (!texture || !camera)
        return;
    const float savedColourDepth = gSceneColorDepth;
    const float savedFoliageDistance = gFoliageMaxDistance;
    SavedFloat error, start, range, lod;
    if (colourDepth > 0.0f)
        gSceneColorDepth = colourDepth;
    if (fullTerrainDetail)
        error.Set("t_SmartMaxScreenspaceError", 3.0f);
    if (noFoliageFade)
    {
        start.Set("f_TranslucentStart", -1.0f);
        range.Set("f_TranslucencyRange", -1.0f);
        lod.Set("f_LODStart", 50000.0f);
        gFoliageMaxDistance = 50000.0f;
    }

    // Streaming may never finish (updates switched off, a zone that cannot load): the wait is bounded and
    // the render shows what is there.
    int updates = 0;
    // Each test also performs an update, so looping is what moves the streaming forward. With the
    // silent zone manager the first call returns 1 and there is no wait.
    while (gSceneZoneManager->UpdateAndReport(camera) < 1)
    {
        if (++updates >= gSceneRenderToTextureMaxUpdates)
        {
            gLog.Warning("RenderToTexture: terrain still loading after %d updates; rendering what is there", updates);
            break;
        }
        SleepMs(1);
    }
    // A step of zero seconds, so this extra update adds no elapsed time.
    Update(camera, 0.0f);

    SceneView temp;
    // A view of its own keeps the main view's camera, viewport and cascades untouched. SetupView
    // creates cascades for it, and they are deleted here once the render is done.
    SetupView(temp, camera, camera, texture, true);
    RenderView(temp, nullptr);
    delete temp.shadows;

    gSceneColorDepth = savedColourDepth;
    gFoliageMaxDistance = savedFoliageDistance;
    error.Restore();
    start.Restore();
    range.Restore();
    lod.Restore();
}

// Passes a colour depth of 0, which leaves gSceneColorDepth as it is. The face has no effect.
void CScene_RenderToTexture(CCamera* camera, Texture* texture, int face, bool fullTerrainDetail, bool noFoliageFade)
{
    (void)face;
    gScene.RenderToTexture(camera, texture, 0.0f, fullTerrainDetail, noFoliageFade);
}
