/*
 * Draws shadow casters, seen from the sun, into one wide depth map that holds a square cell for
 * each slice of the view distance. CScene::RenderShadowCascades drives it: Update resizes the map
 * and recomputes the slices, GetUpdateMask picks the cells to redraw this frame, and SetupCamera
 * aims the light camera of each one picked. A skipped cell keeps both its depth and its camera, so
 * the matrices from GetMatrices still fit the older contents.
 */
#include "engine/scene/ShadowCascades.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/FrameTime.h"
#include "engine/core/OrientedBox.h"
#include "engine/render/Batcher.h"
#include "engine/render/PixelFormat.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/Camera.h"
#include "engine/scene/RenderPipeline.h"
#include "engine/scene/RenderQueue.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneQueries.h"
#include "engine/scene/SceneServices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

CConsoleVar sm_NumCascades("sm_NumCascades", 4, 0, 4);
CConsoleVar sm_CascadeSize("sm_CascadeSize", 1024, 1, -1);
CConsoleVar sm_DepthBuffer("sm_DepthBuffer", 0, 1, -1);
CConsoleVar sm_PCF("sm_PCF", true);
CConsoleVar sm_UpdateReduction("sm_UpdateReduction", 1, 1, -1);
CConsoleVar sm_ShadowDistance("sm_ShadowDistance", 110.0f, 0.0f, 10000.0f);
CConsoleVar sm_LogWeight("sm_LogWeight", 0.8f, 0.0f, 1.0f);
CConsoleVar sm_PullBack("sm_PullBack", 60.0f, 1.0f, -1.0f);
CConsoleVar sm_Cast("sm_Cast", true);
CConsoleVar sm_CastTerrain("sm_CastTerrain", false);
CConsoleVar sm_CastObjects("sm_CastObjects", true);
CConsoleVar sm_CastUndergrowth("sm_CastUndergrowth", false);
CConsoleVar sm_BackFaces("sm_BackFaces", false);
CConsoleVar sm_SkipColors("sm_SkipColors", true);
CConsoleVar sm_DepthClamp("sm_DepthClamp", true);
CConsoleVar sm_ShowShadowMap("sm_ShowShadowMap", 0, 1, -1);

namespace
{
// The near plane the logarithmic split starts from when the camera's own is 0 or less.
constexpr float kSmallestSplitNear = 0.01f;

// Settings outside 0 to 2, negative ones included, give the floating-point format.
int DepthFormat(int setting)
{
    switch (setting)
    {
    case 0:
        return PF_D16;
    case 1:
        return PF_D24;
    case 2:
        return PF_D32;
    default:
        return PF_D32F;
    }
}

// Bit-exact comparison that also calls a NaN different, so a NaN setting never sticks as "unchanged".
bool Differs(float a, float b)
{
    return a != b || std::isnan(a) || std::isnan(b);
}

void PushCamera(CCamera* camera)
{
    RenderCameraSource source;
    camera->FillRenderCameraSource(source);
    PushRenderCamera(&source);
}
}  // namespace

// Far end of slice i out of n, blended between an even split and a logarithmic one that keeps near
// slices short. For i = 1, n = 4, near 1 and far 81, p is 0.5, the even split gives 41 and the
// logarithmic one 9, so a weight of 0.8 gives 15.4. The last slice has p = 1 and ends at
// farDistance whatever the weight.
float ShadowCascades_SplitDistance(int i, int n, float zNear, float farDistance, float logWeight)
{
    // The logarithmic form divides by the near distance, so it must be above 0.
    const float nearValue = zNear > 0.0f ? zNear : kSmallestSplitNear;
    const float p = static_cast<float>(i + 1) / static_cast<float>(std::max(1, n));
    const float logarithmic = nearValue * std::pow(farDistance / nearValue, p);
    const float linear = nearValue + (farDistance - nearValue) * p;
    return linear + (logarithmic - linear) * logWeight;
}

// Bit i set means that cascade i is redrawn in this frame. Near cascades come up more often
// because their shadows cover less ground and show a stale result sooner.
uint32_t ShadowCascades_MaskForFrame(int reduction, uint32_t frame)
{
    // 7 is cascades 0, 1 and 2, and 11 is 0, 1 and 3, so the two nearest are redrawn each frame
    // while 2 and 3 take turns.
    static const uint32_t kTwo[2] = {7, 11};
    // Cascade 0 each frame, cascade 1 every second frame, 2 and 3 every fourth.
    static const uint32_t kFour[4] = {3, 5, 3, 9};
    // One cascade a frame: 0 every second frame, the others every sixth.
    static const uint32_t kSix[6] = {1, 2, 1, 4, 1, 8};
    // Also one a frame: 0 every second, 1 every fourth, 2 and 3 every eighth.
    static const uint32_t kEight[8] = {1, 2, 1, 4, 1, 2, 1, 8};
    switch (reduction)
    {
    case 0:
        return 15;
    case 1:
        return kTwo[frame & 1];
    case 2:
        return kFour[frame & 3];
    case 3:
        return kSix[frame % 6];
    default:
        return kEight[frame & 7];
    }
}

// Makes a camera for each possible cascade whatever sm_NumCascades says, because GetMatrices reads
// them all and the setting can rise later.
CShadowCascades::CShadowCascades()
{
    for (int i = 0; i < kMaxCascades; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "ShadowCam_%d", i);
        cameras[i] = CreateCameraEntity(name);
    }
}

CShadowCascades::~CShadowCascades()
{
    // The map can be released only through a live renderer; the cameras are deleted either way.
    if (gRenderer)
        shadowMap.Release(true);
    for (CCamera*& camera : cameras)
    {
        DeleteCameraEntity(camera);
        camera = nullptr;
    }
}

// Rebuilds the map when there is none, when the caller forces it or when the depth format changes.
// A change of sm_PCF alone goes through the cheaper branch below.
void CShadowCascades::UpdateTarget(bool force)
{
    if (!gRenderer)
        return;
    const bool pcf = sm_PCF.GetBool();
    if (shadowMap.frameBuffer == nullptr || force || sm_DepthBuffer.GetInt() != lastDepthBuffer)
    {
        shadowMap.Release(true);
        const int size = std::max(1, sm_CascadeSize.GetInt());
        const int count = std::max(1, sm_NumCascades.GetInt());
        // Cells lie side by side: four of 1024 make a map of 4096 by 1024. Both factors are at
        // least 1, so the map has a valid size even with no cascades.
        shadowMap.Init("ShadowMap", size * count, size);
        Texture* depth = shadowMap.CreateAttachment(ATTACH_DEPTH, DepthFormat(sm_DepthBuffer.GetInt()),
                                                    pcf ? FILTER_LINEAR : FILTER_NEAREST, WRAP_CLAMP);
        // Sampling then returns the result of a depth comparison instead of the stored depth,
        // which is why DrawDebug switches it off for a while.
        if (depth)
            gRenderer->SetShadowCompare(depth, true);
        lastDepthBuffer = sm_DepthBuffer.GetInt();
    }
    else if (pcf != lastPcf)
    {
        // Only the filter follows sm_PCF: the depth already in the map stays valid.
        if (Texture* depth = GetShadowMap())
        {
            depth->filter = pcf ? FILTER_LINEAR : FILTER_NEAREST;
            gRenderer->ApplyTextureFilter(depth);
        }
    }
    lastPcf = pcf;
}

// Must run before SetupCamera, which uses the near, far, size and texel values set here.
int CShadowCascades::Update(CCamera* viewCamera)
{
    const int n = std::clamp(sm_NumCascades.GetInt(), 0, kMaxCascades);
    // Compared before the remembered values are overwritten, since the result also forces the new
    // map and the new slices below.
    const bool sizeChanged = sm_CascadeSize.GetInt() != lastSize || sm_NumCascades.GetInt() != lastCount;
    lastSize = sm_CascadeSize.GetInt();
    lastCount = sm_NumCascades.GetInt();
    UpdateTarget(sizeChanged);

    const float zNear = viewCamera->GetNear();
    const float distance = sm_ShadowDistance.GetFloat();
    const float weight = sm_LogWeight.GetFloat();
    // Recomputed only on a change, so a slice's size, and with it the size of a texel on the
    // ground, stays constant while the camera moves.
    if (sizeChanged || Differs(zNear, lastNear) || Differs(distance, lastDistance) || Differs(weight, lastLogWeight))
    {
        lastNear = zNear;
        lastDistance = distance;
        lastLogWeight = weight;
        const float texels = static_cast<float>(std::max(1, lastSize));
        float from = zNear;
        for (int i = 0; i < n; ++i)
        {
            CascadeSlice& s = slices[i];
            s.near = from;
            s.far = ShadowCascades_SplitDistance(i, n, zNear, distance, weight);
            // Each slice starts where the one before it ended, which leaves no gap between
            // cascades.
            from = s.far;
            viewCamera->GetFrustumCorners(s.corners, s.near, s.far);
            float largest = 0.0f;
            // Finds the longest distance between two of the eight corners. A square with that side
            // holds the slice however the view is turned against the sun, so turning does not
            // change the size.
            for (int a = 0; a < 8; ++a)
                for (int b = a + 1; b < 8; ++b)
                    largest = std::max(largest, (s.corners[a] - s.corners[b]).LengthSquared());
            s.size = std::sqrt(largest);
            // A slice 51.2 across in a cell of 1024 gives a texel of 0.05.
            s.texelX = s.size / texels;
            s.texelY = s.texelX;
        }
    }
    return sm_NumCascades.GetInt();
}

// Aims light camera i at its slice for the view camera's present position. It runs only when the
// cell is about to be redrawn; moving the camera at another time would part it from the depth in
// the map.
void CShadowCascades::SetupCamera(CCamera* viewCamera, int i)
{
    CascadeSlice& s = slices[i];
    Zek::Vector3 towardSun(0.0f, 1.0f, 0.0f);
    gSceneEnvironment->GetSunDirection(towardSun);
    // A zero direction cannot aim a camera, so light from straight above takes its place.
    if (towardSun.Normalize() <= 0.0f)
        towardSun = Zek::Vector3(0.0f, 1.0f, 0.0f);
    viewCamera->GetFrustumCorners(s.corners, s.near, s.far);
    const Zek::OrientedBox fit = Zek::OrientedBox::FitPoints(-towardSun, s.corners, 8, s.texelX, s.texelY);
    s.centre = fit.position;
    s.depthExtent = fit.box.max.z - fit.box.min.z;
    const float pullBack = sm_PullBack.GetFloat();
    // The eye stands back from the centre toward the sun so that casters between the sun and the
    // slice are drawn too. The far plane adds the pull-back twice: with 60 and a depth of 100 it
    // lies at 220, beyond the slice's far side at 110 when the centre is midway.
    const Zek::Vector3 eye = s.centre + towardSun * pullBack;
    cameras[i]->SetOrthographicLookAt(eye, eye - towardSun, fit.up, s.size * 0.5f, s.size * 0.5f, 1.0f,
                                      s.depthExtent + 2.0f * pullBack);
}

float CShadowCascades::GetTexelSize(int i) const
{
    return slices[i].size / static_cast<float>(std::max(1, sm_CascadeSize.GetInt()));
}

// The request to draw everything is used up by reading it, so call this once for each shadow
// render.
uint32_t CShadowCascades::GetUpdateMask()
{
    if (renderAll)
    {
        renderAll = false;
        return 15;
    }
    return ShadowCascades_MaskForFrame(sm_UpdateReduction.GetInt(), GetFrameNumber());
}

// Copies all the cameras, including those skipped this frame, whose matrices still belong to the
// depth in their cells.
void CShadowCascades::GetMatrices(Zek::Matrix4 out[kMaxCascades])
{
    for (int i = 0; i < kMaxCascades; ++i)
        out[i] = cameras[i]->GetViewProjection();
}

// Mode 1 shows the mask and the map, 2 the map alone and 3 the mask alone. The view slices are
// outlined in red over the map.
void CShadowCascades::DrawDebug(CCamera* viewCamera)
{
    const int mode = sm_ShowShadowMap.GetInt();
    Texture* map = GetShadowMap();
    if (mode == 0 || !gRenderer || !map)
        return;
    Texture* mask = CRenderPipeline::GetTarget(PIPE_SHADOWMASK).slots[ATTACH_COLOR0].texture;
    // Shrinks the map to the window width but never enlarges it: a map of 4096 in a window of 2048
    // is drawn at 0.5, with cells of 512.
    const float scale = std::min(static_cast<float>(gRenderer->GetWidth()) / static_cast<float>(map->width), 1.0f);
    const Zek::Color white(255, 255, 255, 255);
    UpdateGuiProjection();
    if ((mode == 1 || mode == 3) && mask)
    {
        gRenderer->SetTextureSwizzle(mask, 0, 0, 0, 5);
        Draw2D_TexturedRect(0.0f, 0.0f, static_cast<float>(mask->width), static_cast<float>(mask->height), mask, white,
                            false);
        // Flushed while the changed swizzle is in force, because the batched rectangle would
        // otherwise be drawn after it is put back.
        Draw2D_Flush();
        gRenderer->SetTextureSwizzle(mask, 0, 1, 2, 3);
    }
    if (mode == 1 || mode == 2)
    {
        // With comparison on, the rectangle would show test results, not depth. It must be on
        // again before the map is next sampled for shadows.
        gRenderer->SetShadowCompare(map, false);
        gRenderer->SetTextureSwizzle(map, 0, 0, 0, 5);
        const float cell = static_cast<float>(std::max(1, sm_CascadeSize.GetInt())) * scale;
        Draw2D_TexturedRect(0.0f, 0.0f, static_cast<float>(map->width) * scale, static_cast<float>(map->height) * scale,
                            map, white, false);
        Draw2D_Flush();
        gRenderer->SetShadowCompare(map, true);
        gRenderer->SetTextureSwizzle(map, 0, 1, 2, 3);
        static const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                          {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
        const Zek::Color red(255, 0, 0, 255);
        const int n = std::clamp(sm_NumCascades.GetInt(), 0, kMaxCascades);
        for (int i = 0; i < n; ++i)
        {
            Zek::Vector3 corners[8];
            viewCamera->GetFrustumCorners(corners, slices[i].near, slices[i].far);
            const Zek::Matrix4& vp = cameras[i]->GetViewProjection();
            Zek::Vector2 p[8];
            for (int k = 0; k < 8; ++k)
            {
                const Zek::Vector4 c = vp.Transform(Zek::Vector4(corners[k].x, corners[k].y, corners[k].z, 1.0f));
                const float w = c.w != 0.0f ? c.w : 1.0f;
                // Turns clip coordinates from -1..1 into a place in cell i: with cells of 512, x =
                // 0 in cascade 2 lands at 256 + 1024 = 1280.
                p[k] = Zek::Vector2((c.x / w * 0.5f + 0.5f) * cell + static_cast<float>(i) * cell,
                                    (c.y / w * 0.5f + 0.5f) * cell);
            }
            for (const auto& e : kEdges)
                Draw2D_Line(p[e[0]], p[e[1]], red);
        }
        Draw2D_Flush();
    }
}

void CScene::RenderShadowCascades(SceneView& view)
{
    if (sm_NumCascades.GetInt() < 1 || !view.shadows)
        return;
    CShadowCascades& cascades = *view.shadows;
    // Comes before the map is used, since it may recreate the frame buffer.
    cascades.Update(view.camera);
    RenderTarget& map = cascades.shadowMap;
    if (!sm_Cast.GetBool())
    {
        // Depth 1 everywhere means that nothing casts. One clear is enough while casting stays
        // off, and the flag is reset as soon as casting resumes.
        if (!cascades.castOffCleared)
        {
            gRenderer->BindFrameBuffer(map.frameBuffer, false);
            gRenderer->SetViewportRect(0, 0, map.width, map.height);
            gRenderer->Clear(CLEAR_DEPTH, Zek::Vector4(0.0f, 0.0f, 0.0f, 0.0f), 1.0f);
            cascades.castOffCleared = true;
        }
        return;
    }
    cascades.castOffCleared = false;
    gSceneEnvironment->SetRenderPass(3, 0);
    // The three settings are read once, so the state undone at the end is the state that was set
    // here.
    const bool backFaces = sm_BackFaces.GetBool();
    const bool skipColours = sm_SkipColors.GetBool();
    const bool clamp = sm_DepthClamp.GetBool();
    if (backFaces)
        gRenderer->SetCullFace(false);
    if (skipColours)
        gRenderer->LockColorMask(0);
    if (clamp)
        gRenderer->EnableDepthClamp(true);
    gRenderer->BindFrameBuffer(map.frameBuffer, false);
    gRenderer->SetViewportRect(0, 0, map.width, map.height);

    const uint32_t mask = cascades.GetUpdateMask();
    // 15 selects every cascade and allows one clear of the whole map. Any other mask must spare
    // the cells it skips.
    const bool partial = mask != 15;
    if (partial)
        gRenderer->EnableScissor(true);
    else
        gRenderer->Clear(CLEAR_DEPTH, Zek::Vector4(0.0f, 0.0f, 0.0f, 0.0f), 1.0f);

    const int size = std::max(1, sm_CascadeSize.GetInt());
    const int n = std::clamp(sm_NumCascades.GetInt(), 0, CShadowCascades::kMaxCascades);
    for (int i = 0; i < n; ++i)
    {
        // Mask bits beyond the cascade count have no effect: with three cascades, mask 11 redraws
        // 0 and 1.
        if (partial && (mask & (1u << i)) == 0)
            continue;
        if (partial)
        {
            // A clear ignores the viewport but obeys the scissor, so this is what protects the
            // neighbouring cells.
            gRenderer->SetScissor(i * size, 0, size, size);
            gRenderer->Clear(CLEAR_DEPTH, Zek::Vector4(0.0f, 0.0f, 0.0f, 0.0f), 1.0f);
        }
        // The cascade index goes along with the pass number for code that asks the environment
        // which cascade is being drawn.
        gSceneEnvironment->SetRenderPass(3, i);
        cascades.SetupCamera(view.camera, i);
        gRenderer->SetViewportRect(i * size, 0, size, size);
        gRenderGlobals.shadowTexelSize = cascades.GetTexelSize(i);
        CCamera* light = cascades.GetCamera(i);
        PushCamera(light);
        Cull(light, gShadowVisibleSet, CULL_SHADOW_CASTERS);
        // The queue is refilled for each light, since DrawDepth draws what the last Fill left in
        // it.
        gRenderQueue.Fill(light, gShadowVisibleSet);
        if (sm_CastTerrain.GetBool() && gShadowVisibleSet.patches.Count() > 0)
            gSceneZoneManager->RenderTerrain(gShadowVisibleSet);
        if (sm_CastObjects.GetBool())
            gRenderQueue.DrawDepth(false, true);
        gSceneFoliage->Render(0, gShadowVisibleSet);
        gSceneFoliage->Render(1, gShadowVisibleSet);
        if (sm_CastUndergrowth.GetBool())
            gSceneUndergrowth->Render(3);
        PopRenderCamera();
    }

    // Everything changed before the loop is put back, or the passes that follow in RenderView
    // would inherit the scissor, the cull state, the colour mask or the depth clamp.
    if (partial)
        gRenderer->EnableScissor(false);
    if (backFaces)
        gRenderer->SetCullFace(true);
    if (skipColours)
        gRenderer->UnlockColorMask();
    if (clamp)
        gRenderer->EnableDepthClamp(false);
}
