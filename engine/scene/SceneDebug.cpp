// The scene's debug overlays: the render targets shown as tiles (reflection, refraction, the pre-pass
// depth and colour, the occlusion, the blur levels), the bounding volumes and the drawable tree, the
// water heights and the shadow cascades.
#include "engine/core/ConsoleVar.h"
#include "engine/core/DebugText.h"
#include "engine/core/DynTree.h"
#include "engine/core/FixedStack.h"
#include "engine/framework/Console.h"
#include "engine/render/Batcher.h"
#include "engine/render/Material.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/Texture.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Drawable.h"
#include "engine/scene/Ocean.h"
#include "engine/scene/RenderPipeline.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneQueries.h"
#include "engine/scene/SceneServices.h"
#include "engine/scene/ShadowCascades.h"
#include "engine/scene/Ssao.h"

#include <algorithm>
#include <cstring>

// Reads console variables on each call and draws what they ask for, along two paths.
// CScene::DrawDebugShapes works from gVisibleSet, so it shows what the latest cull into that set
// kept, and from the scene's drawable tree. CScene::RenderDebugViews gathers the chosen textures
// into a short list, lays them out as tiles, then lets the undergrowth and the shadow cascades
// draw their own. The depth materials are loaded on first use and stay cached between calls until
// Scene_ReleaseDebugMaterials.
CConsoleVar sc_ShowReflection("sc_ShowReflection", 0, 1, -1);
CConsoleVar sc_ShowRefraction("sc_ShowRefraction", 0, 1, -1);
CConsoleVar sc_ShowDepth("sc_ShowDepth", 0.0f, 1.0f, -1.0f);
CConsoleVar sc_ShowCamNormals("sc_ShowCamNormals", 0, 1, -1);
CConsoleVar sc_ShowSsao("sc_ShowSsao", false);
CConsoleVar sc_ShowSsaoRaw("sc_ShowSsaoRaw", false);
CConsoleVar sc_ShowBlur("sc_ShowBlur", 0, 1, -1);
CConsoleVar sc_ShowFullScreen("sc_ShowFullScreen", false);
CConsoleVar sc_ShowAabbs("sc_ShowAabbs", 0, 1, -1);
CConsoleVar sc_ShowDynTree("sc_ShowDynTree", false);

extern CConsoleVar pipe_Blur;

namespace
{
constexpr int kMaxViews = 4;

struct DebugView
{
    Texture* texture;
    bool depth;
    bool upsideDown;
};

// Indexed by the choice made in DrawDepthView; a null slot means not loaded, so a load that gave
// null is tried again at the next draw.
Material* sDepthViews[2] = {};

// Walks the chain of the name's bucket and compares full names, since a bucket can hold others.
// The cast is unchecked, so ask only for names registered as variables. Null when there is no
// manager or no match.
CConsoleVar* FindVar(const char* name)
{
    CCommandManager* manager = CCommandManager::Get();
    for (CommandEntry* e = manager ? manager->GetBucket(name) : nullptr; e; e = e->next)
        if (std::strcmp(e->name, name) == 0)
            return static_cast<CConsoleVar*>(e->userData);
    return nullptr;
}

void DrawDepthView(Texture* depth, CCamera* camera, float x, float y, float w, float h)
{
    // Up to 1 the raw texture is drawn; from 3 to just below 4 the second material is used, and
    // any other value above 1 takes the first.
    const float mode = sc_ShowDepth.GetFloat();
    if (mode <= 1.0f)
    {
        Draw2D_TexturedRect(x, y, w, h, depth, Zek::Color(255, 255, 255, 255), false);
        Draw2D_Flush();
        return;
    }
    const int which = mode >= 3.0f && mode < 4.0f ? 1 : 0;
    static const char* const kNames[2] = {"VisualizeNonLinearDepth", "VisualizeWorldPositionFromNonLinearDepth"};
    if (!sDepthViews[which])
    {
        sDepthViews[which] = gResourceFactory.GetMaterial(kNames[which], false, nullptr);
        if (sDepthViews[which] && sDepthViews[which]->program)
        {
            gRenderer->BindProgram(sDepthViews[which]->program);
            // Uniform values stay with the program, so the sampler is tied to unit 0 once, at
            // load; the texture itself is bound to that unit at every draw.
            gRenderer->SetUniformIntByName("_DepthMap", 0);
        }
    }
    Material* m = sDepthViews[which];
    if (!m || !m->program)
        return;
    gRenderer->BindMaterial(m);
    gRenderer->BindTexture(0, depth);
    StdUniforms_Camera();
    if (camera)
        camera->SetShaderUniforms();
    // Above 3 the value also divides the far distance: with far at 1000, mode 4 gives 250. Exactly
    // 3, or no camera, leaves the scale at 1.
    gRenderer->SetUniformFloatByName("_DepthScale", mode > 3.0f && camera ? camera->GetFar() / mode : 1.0f);
    // The triangle fills whatever viewport is set, so the viewport is narrowed to the tile and put
    // back afterwards for later drawing.
    const ViewportRect previous = gRenderer->SetViewport(ViewportRect{
        static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(w), static_cast<int32_t>(h)});
    Draw_FullScreenTriangle();
    gRenderer->SetViewport(previous);
}

void DrawDebugTargets(CCamera* camera)
{
    DebugView views[kMaxViews];
    int count = 0;
    auto add = [&views, &count](Texture* t, bool depth, bool upsideDown)
    {
        // A missing texture takes no tile, so later ones move up. Once four are in, the rest are
        // dropped, which makes the order of the calls below the priority.
        if (t && count < kMaxViews)
            views[count++] = DebugView{t, depth, upsideDown};
    };
    if (sc_ShowReflection.GetInt() != 0)
        add(CRenderPipeline::GetReflectionTexture(), false, true);
    if (sc_ShowRefraction.GetInt() != 0)
        add(CRenderPipeline::GetRefractionTexture(), false, false);
    if (sc_ShowDepth.GetFloat() > 0.0f)
        add(CRenderPipeline::GetGBufDepth(), true, false);
    // The variable counts from 1 and is clamped to the four slots: 1 shows slot 0, and 9 shows
    // slot 3.
    if (sc_ShowCamNormals.GetInt() > 0)
        add(CRenderPipeline::GetTarget(PIPE_GBUF).slots[std::clamp(sc_ShowCamNormals.GetInt() - 1, 0, 3)].texture,
            false, false);
    if (sc_ShowSsaoRaw.GetBool())
        add(CSsao::GetRawResult(), false, false);
    if (sc_ShowSsao.GetBool())
        add(CSsao::GetResult(), false, false);
    if (sc_ShowBlur.GetInt() > 0 && pipe_Blur.GetBool())
        add(CRenderPipeline::GetDownsample(sc_ShowBlur.GetInt() - 1), false, false);
    if (count == 0)
        return;
    UpdateGuiProjection();
    const float ow = static_cast<float>(gRenderer->GetWidth());
    const float oh = static_cast<float>(gRenderer->GetHeight());
    const bool whole = count == 1 && sc_ShowFullScreen.GetBool();
    const float w = whole ? ow : ow * 0.5f;
    const float h = whole ? oh : oh * 0.5f;
    const Zek::Color white(255, 255, 255, 255);
    for (int i = 0; i < count; ++i)
    {
        // Tiles fill the left column first: 0 and 1 share x = 0, 2 and 3 start at half the width,
        // and odd ones take the second row.
        const float x = i >= 2 ? ow * 0.5f : 0.0f;
        const float y = (i & 1) ? oh * 0.5f : 0.0f;
        if (views[i].depth)
            DrawDepthView(views[i].texture, camera, x, y, w, h);
        else if (views[i].upsideDown)
            Draw2D_TexturedRectUV(x, y, w, h, 0.0f, 1.0f, 1.0f, 0.0f, views[i].texture, white, false);
        else
            Draw2D_TexturedRect(x, y, w, h, views[i].texture, white, false);
    }
    Draw2D_Flush();
}

// Every node's box, leaves green and inner nodes red, and one line of the tree's shape; the stack figure
// is the most nodes that waited at once, which tells how deep the culling walks go.
void DrawDynTree(const DynTree& tree)
{
    int mostWaiting = 0;
    if (tree.root >= 0)
    {
        Zek::TFixedStack<int32_t, 64> pending;
        pending.Push(tree.root);
        mostWaiting = 1;
        while (!pending.IsEmpty())
        {
            const DynTree::Node& node = tree.nodes[pending.Pop()];
            Draw2D_SetColor(node.IsLeaf() ? Zek::Color(0, 255, 0, 255) : Zek::Color(255, 0, 0, 255));
            DebugDraw_AABB(node.box);
            if (node.IsLeaf())
                continue;
            pending.Push(node.child1);
            pending.Push(node.child2);
            // Each inner node takes one entry off and puts two on, so a root with two leaves gives
            // 2. CScene::QueryBox pushes in the same order but skips boxes, so this figure bounds
            // its smaller stack of 32.
            mostWaiting = std::max(mostWaiting, pending.Count());
        }
    }
    AddDebugText("DynTree: Nodes = %d, Height = %d, Stack = %d", tree.GetNodeCount(), tree.GetHeight(), mostWaiting);
}
}  // namespace

void CScene::DrawDebugShapes(CCamera* renderCamera)
{
    // 1 draws boxes only, 2 spheres only, any higher value both; zero and below draw neither.
    const int aabbs = sc_ShowAabbs.GetInt();
    if (aabbs > 0)
    {
        for (Drawable* d : gVisibleSet.drawables)
        {
            if (aabbs != 2)
            {
                Draw2D_SetColor(Zek::Color(255, 255, 255, 255));
                DebugDraw_AABB(d->GetWorldBounds());
            }
            if (aabbs != 1)
            {
                Zek::Vector3 centre;
                float radius = 0.0f;
                d->GetBoundingSphere(centre, radius);
                Draw2D_SetColor(Zek::Color(255, 255, 0, 255));
                if (radius > 0.0f)
                    DebugDraw_Sphere(centre, radius);
            }
        }
    }
    if (sc_ShowDynTree.GetBool())
        DrawDynTree(drawableTree);
    // Looked up by name at each call, so the overlay is simply skipped while no such variable is
    // registered.
    if (CConsoleVar* waterDebug = FindVar("l_WaterDebug"); waterDebug && waterDebug->GetInt() != 0)
        Ocean_WaterDebug(renderCamera, gVisibleSet);
}

void CScene::RenderDebugViews(CCamera* camera)
{
    if (!gRenderer)
        return;
    DrawDebugTargets(camera);
    gSceneUndergrowth->DrawDebug(camera);
    if (mainView && mainView->shadows)
        mainView->shadows->DrawDebug(camera);
}

void Scene_ReleaseDebugMaterials()
{
    // The loop variable is a reference so that ReleaseMaterial gets the address of the cached slot
    // itself and not of a copy.
    for (Material*& m : sDepthViews)
        gResourceFactory.ReleaseMaterial(&m);
}
