/*
 * Draws the landscape for the scene and gives the patch system its GPU buffers.
 * TerrainRender_Install registers two adapters: one lets the scene update, cull, sort and draw
 * through gZoneManager, the other turns the patch system's buffer requests into renderer calls. A
 * pass culls, builds sort keys and then calls RenderTerrain, which picks the depth or colour path
 * from the environment's render pass and adds debug drawing in the frame pass. Both paths and the
 * wireframe take their materials from the shared sMaterials, so TerrainRender_LoadMaterials has to
 * succeed first; until then they return without drawing.
 */
#include "engine/landscape/TerrainRender.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/DebugText.h"
#include "engine/core/FrameTime.h"
#include "engine/core/Frustum.h"
#include "engine/core/Log.h"
#include "engine/landscape/Environment.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/LandscapeSurface.h"
#include "engine/landscape/PatchSysSmartGrid.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Batcher.h"
#include "engine/render/HwBuffer.h"
#include "engine/render/Material.h"
#include "engine/render/Program.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/StrokeFont.h"
#include "engine/scene/Camera.h"
#include "engine/scene/SceneQueries.h"
#include "engine/scene/SceneServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Terrain console variables registered here; the streaming and level-of-detail ones live with their
// systems.
CConsoleVar t_DetailWorldMixFactor("t_DetailWorldMixFactor", 1.0f, 0.0f, 1.0f);
// RenderColor passes the reciprocal to the shader: the default 2 becomes 0.5, and 0 is passed on
// as 0 to avoid a division by zero.
CConsoleVar t_DetailTexturesTiling("t_DetailTexturesTiling", 2.0f, 1.0f, -1.0f);
// A negative value makes RenderTerrain step the number of drawn patches up over time, which shows
// the draw order. DrawDebug takes a negative value as zero and draws nothing.
CConsoleVar t_RenderPatchCount("t_RenderPatchCount", 999, 1, -1);
CConsoleVar t_ColorByZones("t_ColorByZones", false);
CConsoleVar t_ShowPatchInfo("t_ShowPatchInfo", false);
// In DrawDebug, 1 draws the vertex grids from the positions kept on the CPU, and 2 draws the
// patches' index ranges as wireframe on the GPU.
CConsoleVar t_ShowPatches("t_ShowPatches", 0, 1, -1);
CConsoleVar t_ShowNormals("t_ShowNormals", 0, 1, -1);
// 1 outlines the patches in DrawDebug and 3 outlines the zones in RenderTerrain.
CConsoleVar t_ShowAabbs("t_ShowAabbs", 0, 1, -1);
CConsoleVar t_ShowZones("t_ShowZones", 0, 1, -1);
CConsoleVar t_Render("t_Render", true);
CConsoleVar t_Sort("t_Sort", true);
// Nonzero prints the culling line in CullPatches; 2 or more also prints the patch system's
// statistics in ShowTerrainInfo.
extern CConsoleVar t_Info;
extern CConsoleVar t_DetailTextureDistance;
extern CConsoleVar t_UseDetailTextures;

namespace
{
const char* const kTerrainLibrary = "content/materials/terrain.smt";
constexpr int kTriangles = 2;

// A default-constructed value means that nothing is held, and TerrainRender_ReleaseMaterials
// returns to that state so that a later load starts from the beginning.
struct TerrainMaterials
{
    bool loaded = false;
    int library = -1;
    // Indexed by the number of detail layers of a patch, 0 to 4.
    Material* color[5] = {};
    Material* depth = nullptr;
    Material* shadow = nullptr;
    // Fetched by DrawWireframe on first use and not by the loader, so it can be null while loaded
    // is true.
    Material* uniformColor = nullptr;
    Texture* white = nullptr;
    Texture* defaultTexture = nullptr;
};
TerrainMaterials sMaterials;

// The printed figure is the mean of a 64-sample ring, so one slow cull hardly shows: a 6.4 ms
// spike adds 0.1 ms to it.
CStageTimer<1> sCullTimer;

// Debug text standing at the point and turned the way the render camera looks, so that it reads upright.
Zek::Matrix4 FacingRenderCamera(const Zek::Vector3& at)
{
    // The inverse of the view matrix is the camera's placement in the world; replacing its
    // translation leaves just the camera's rotation at the new point. InverseRigid relies on the
    // view being rotation and translation without scale.
    Zek::Matrix4 m = gRenderGlobals.current.view.InverseRigid();
    m.SetTranslation(at);
    return m;
}

// The patch objects on the renderer: one shared 16-bit index buffer, and per patch a vertex buffer of
// position and normal tied to it.
class GlPatchGpu : public IPatchGpu
{
public:
    void* CreateIndexBuffer(const uint16_t* indices, int count) override
    {
        // Null without a renderer. CreateGeometry refuses a null index buffer in turn, so no patch
        // geometry is built on a failed one.
        return gRenderer ? gRenderer->CreateIndexBuffer(false, count, 0, indices) : nullptr;
    }
    void DestroyIndexBuffer(void* buffer) override
    {
        HwBuffer* b = static_cast<HwBuffer*>(buffer);
        if (b && gRenderer)
            gRenderer->DestroyIndexBuffer(b);
    }
    void* CreateGeometry(void* indexBuffer, int vertexCount) override
    {
        if (!gRenderer || !indexBuffer)
            return nullptr;
        // 24 bytes are six floats, three of position and three of normal. UploadVertices
        // multiplies by the same stride, so a change of the vertex layout has to be made in both
        // places and in gLayoutP3N.
        HwBuffer* vb = gRenderer->CreateVertexBuffer(24, vertexCount, HWB_DYNAMIC, nullptr);
        if (!vb)
            return nullptr;
        GlGeom* geom = new GlGeom();
        // The flag gives the geometry ownership of its vertex buffer alone. The index buffer is
        // shared between patches, so it has to outlive them and is released through
        // DestroyIndexBuffer.
        geom->Init(gLayoutP3N, vb, static_cast<HwBuffer*>(indexBuffer), GEOM_OWN_VB, 0);
        return geom;
    }
    void UploadVertices(void* geometry, const float* vertices, int vertexCount) override
    {
        GlGeom* geom = static_cast<GlGeom*>(geometry);
        if (geom && geom->vertexBuffer)
            geom->vertexBuffer->Update(vertices, vertexCount * 24, 0);
    }
    void DestroyGeometry(void* geometry) override
    {
        GlGeom* geom = static_cast<GlGeom*>(geometry);
        if (!geom)
            return;
        // With the renderer already gone, Destroy is skipped and just the geometry object itself
        // is freed.
        if (gRenderer)
            geom->Destroy();
        delete geom;
    }
};
GlPatchGpu sGlPatchGpu;

// The scene's side of the zone manager. The scene's patch lists hold the landscape's nodes under an
// opaque type of its own; the casts below only hand them back and forth.
class SceneZoneManager : public ISceneZoneManager
{
public:
    void Update(CCamera* camera) override
    {
        if (!camera)
            return;
        // The cast yields null when there is no current patch system or it is of another kind. The
        // view is set ahead of gZoneManager.Update so that the update runs with this frame's field
        // of view and screen height; 1080 stands in when there is no renderer.
        if (auto* smart = dynamic_cast<PatchSys_SmartGrid*>(gZoneManager.GetCurrentPatchSys()))
            smart->SetView(camera->GetFov(), gRenderer ? static_cast<float>(gRenderer->GetHeight()) : 1080.0f);
        gZoneManager.Update(camera->GetPosition(), camera->GetForward());
    }
    // With a null camera nothing is updated, but the present load progress is still reported: 1
    // when loading is complete, otherwise 0.
    int UpdateAndReport(CCamera* camera) override
    {
        Update(camera);
        return gZoneManager.GetLoadProgress() >= 1.0f ? 1 : 0;
    }
    void CullPatches(const Zek::Frustum& frustum, VisibleSet& set) override
    {
        // The zone manager fills arrays of its own node type, and the result is then copied into
        // the scene's set, replacing what the set held before.
        mZones.Clear();
        mPatches.Clear();
        gZoneManager.CullPatches(frustum, mZones, mPatches);
        set.zones.Clear();
        set.patches.Clear();
        for (TerrainZone* z : mZones)
            set.zones.Add(z);
        for (PatchNode* p : mPatches)
            set.patches.Add(reinterpret_cast<TerrainPatch*>(p));
    }
    void BuildPatchSortKeys(CCamera* camera, VisibleSet& set) override
    {
        // Sorting works on a copy in mPatches, since the set holds the patches under another
        // pointer type. The loop below writes the new order back by index, which relies on the
        // sort keeping the number of patches unchanged.
        TakePatches(set);
        // Without a camera the distances are taken from the current render camera's position.
        gZoneManager.BuildPatchSortKeys(camera ? camera->GetPosition() : gRenderGlobals.current.position, mPatches);
        for (int i = 0; i < mPatches.Count(); ++i)
            set.patches[i] = reinterpret_cast<TerrainPatch*>(mPatches[i]);
    }
    void RenderTerrain(VisibleSet& set) override
    {
        TakePatches(set);
        gZoneManager.RenderTerrain(set.zones, mPatches);
    }
    void SetTerrainQuality(int level) override { ::SetTerrainQuality(level); }

private:
    void TakePatches(const VisibleSet& set)
    {
        mPatches.Clear();
        for (TerrainPatch* p : set.patches)
            mPatches.Add(reinterpret_cast<PatchNode*>(p));
    }
    Zek::TArray<TerrainZone*> mZones;
    Zek::TArray<PatchNode*> mPatches;
};
SceneZoneManager sSceneZoneManager;

Texture* SlotTexture(const ZoneTexture& slot)
{
    // An empty slot gives white, so the result is null only while the white texture itself is not
    // loaded.
    return slot.texture ? slot.texture : sMaterials.white;
}

void SetZoneMad(const TerrainZone& zone)
{
    // Uploads to the program that is bound at the time, so the material has to be bound first. The
    // renderer is not tested here; RenderColor and RenderDepth do that before calling.
    float mad[4];
    zone.GetUvTransform(mad);
    gRenderer->SetUniformVec4(TERRAIN_U_ZONE_MAD, Zek::Vector4(mad[0], mad[1], mad[2], mad[3]));
}

}  // namespace

// ---- Materials ----

void TerrainRender_BindProgramTable(Material* material)
{
    if (!gRenderer || !material || !material->program)
        return;
    Program* p = material->program;
    static const char* const kUniforms[8] = {"_DetailBlend", "patchCenter", "detailTile", "_WorldToMask",
                                             "_ZoneMad",     "_DetailIdx",  "_DetailAvg", "_TerrainSpecular"};
    // The slot is the first slot plus the position in kUniforms, so the names have to stay in the
    // order of TerrainUniformSlot: "_DetailBlend" lands on 13, "_ZoneMad" on 17 and
    // "_TerrainSpecular" on 20.
    for (int i = 0; i < 8; ++i)
        gRenderer->RegisterUniform(p, TERRAIN_U_DETAIL_BLEND + i, kUniforms[i], false);
    // The sampler units below are set on the bound program, so it has to be bound before the loop.
    gRenderer->BindProgram(p);
    // Units 3 and 4 appear twice, for "_DetailMap0" and "_DetailMap1" and for the two array
    // samplers. A program that used both sets would find both names pointing at the same unit.
    static const struct
    {
        const char* name;
        int unit;
    } kSamplers[] = {{"_WorldMap", 0},    {"_LightMap", 1},   {"_DetailMaskMap", 2}, {"_DetailMap0", 3},
                     {"_DetailMap1", 4},  {"_DetailMap2", 5}, {"_DetailMap3", 6},    {"_ShadowMask", 11},
                     {"_DetailArray", 3}, {"_NormalArray", 4}};
    for (const auto& s : kSamplers)
        gRenderer->SetUniformIntByName(s.name, s.unit);
}

// Solves uv = world * scale + offset for both axes, so that a lands on lo and b on hi; x and y of
// the result are the scales, z and w the offsets. With origin 0, a zone size of 512 and a square
// from 0 to 512, lo is 0.001736 and hi 0.998264, which gives a scale of 0.001946 and an offset of
// 0.001736. a and b must differ on both axes, because their distance is the divisor.
Zek::Vector4 TerrainRender_WorldToMask(const Zek::Vector2& a, const Zek::Vector2& b, const Zek::Vector2& origin,
                                       float zoneSize)
{
    const float inset = 1.0f / 576.0f;
    float out[4];
    for (int axis = 0; axis < 2; ++axis)
    {
        const float lo = (axis == 0 ? a.x - origin.x : a.y - origin.y) / zoneSize + inset;
        const float hi = (axis == 0 ? b.x - origin.x : b.y - origin.y) / zoneSize - inset;
        const float w0 = axis == 0 ? a.x : a.y;
        const float w1 = axis == 0 ? b.x : b.y;
        const float scale = (hi - lo) / (w1 - w0);
        out[axis] = scale;
        out[axis + 2] = lo - w0 * scale;
    }
    return Zek::Vector4(out[0], out[1], out[2], out[3]);
}

Texture* TerrainRender_GetDetailMask(const TerrainZone& zone)
{
    return zone.detail ? SlotTexture(zone.detail->detailMask) : sMaterials.white;
}

void BindDetailTextures(const uint8_t* detailIndices, int count, Texture* detailMask)
{
    if (!gRenderer)
        return;
    // The averages array and the uniform hold four layers, and the texture units after the mask
    // are assigned for four as well.
    count = std::clamp(count, 0, 4);
    gRenderer->BindTexture(TERRAIN_UNIT_DETAIL_MASK, detailMask);
    // Zeroed and uploaded in full for all four layers, so the averages of the previous patch do
    // not linger in unused layers. The texture units past count are left as they were.
    float averages[16] = {};
    const auto& table = gLandscapeSettings.detailTextures;
    for (int k = 0; k < count; ++k)
    {
        // With ids 3 and 200, a count of 2 and a table of 10 entries, the first unit gets texture
        // 3 and the second the default texture with a zero average. An entry whose texture is not
        // loaded yet also shows the default texture but keeps its own average colour.
        const int id = detailIndices[k];
        Texture* t = sMaterials.defaultTexture;
        if (id < table.Count())
        {
            if (table[id].loaded)
                t = table[id].loaded;
            std::memcpy(averages + 4 * k, table[id].averageColor, sizeof(float) * 4);
        }
        gRenderer->BindTexture(TERRAIN_UNIT_DETAIL0 + k, t);
    }
    gRenderer->SetUniformVec4Array(TERRAIN_U_DETAIL_AVG, averages, 4);
}

bool TerrainRender_LoadMaterials()
{
    // Repeated calls return at once, so the textures, library and materials are not requested
    // again after a successful load.
    if (sMaterials.loaded)
        return true;
    if (!gRenderer)
        return false;
    sMaterials.defaultTexture =
        gResourceFactory.GetTexture("$default", FILTER_DEFAULT, WRAP_REPEAT, TEXREQ_BUILTIN, true, 0);
    sMaterials.white = gResourceFactory.GetTexture("$white", FILTER_DEFAULT, WRAP_REPEAT, TEXREQ_BUILTIN, true, 0);
    // A load number of its own: the library stays from the first course to the environment's end.
    sMaterials.library = gResourceFactory.LoadMaterialLib(kTerrainLibrary, -1);
    if (sMaterials.library < 0)
    {
        gLog.Warning("Could not load the terrain materials '%s'", kTerrainLibrary);
        return false;
    }
    auto take = [](const char* name)
    {
        Material* m = gResourceFactory.GetMaterial(name, false, "");
        // GetMaterial may come back empty; the table call ignores null, and the drawing code tests
        // the material again before use.
        TerrainRender_BindProgramTable(m);
        return m;
    };
    sMaterials.depth = take("Terrain_DepthOnly");
    sMaterials.shadow = take("ShadowCast_World");
    for (int i = 0; i < 5; ++i)
    {
        char name[16];
        // The number in the name equals the layer count that RenderColor uses as index, so
        // "Terrain_0" is the material without detail layers.
        std::snprintf(name, sizeof(name), "Terrain_%d", i);
        sMaterials.color[i] = take(name);
    }
    // Set last, because RenderColor, RenderDepth and DrawWireframe take it as the sign that the
    // set can be used.
    sMaterials.loaded = true;
    return true;
}

void TerrainRender_ReleaseMaterials()
{
    auto release = [](Material*& m)
    {
        if (m)
            gResourceFactory.ReleaseMaterial(&m);
        m = nullptr;
    };
    // The material and texture references are handed back before the library is unloaded. Null
    // entries are skipped, so this also works after a failed or partial load.
    for (Material*& m : sMaterials.color)
        release(m);
    release(sMaterials.depth);
    release(sMaterials.shadow);
    release(sMaterials.uniformColor);
    if (sMaterials.white)
        gResourceFactory.ReleaseTexture(&sMaterials.white);
    if (sMaterials.defaultTexture)
        gResourceFactory.ReleaseTexture(&sMaterials.defaultTexture);
    if (sMaterials.library >= 0)
        gResourceFactory.UnloadMaterialLib(sMaterials.library);
    // Puts loaded back to false and library to -1, so that TerrainRender_LoadMaterials does its
    // full work the next time.
    sMaterials = TerrainMaterials();
}

Material* TerrainRender_GetColorMaterial(int layers)
{
    return layers >= 0 && layers < 5 ? sMaterials.color[layers] : nullptr;
}

Material* TerrainRender_GetDepthMaterial()
{
    return sMaterials.depth;
}

Material* TerrainRender_GetShadowMaterial()
{
    return sMaterials.shadow;
}

Texture* TerrainRender_GetWhiteTexture()
{
    return sMaterials.white;
}

void TerrainRender_Install()
{
    // Both objects have static storage, so the registered pointers stay valid while the program
    // runs; TerrainRender_Uninstall replaces them with null.
    SceneServices_SetZoneManager(&sSceneZoneManager);
    PatchGpu_Set(&sGlPatchGpu);
}

void TerrainRender_Uninstall()
{
    SceneServices_SetZoneManager(nullptr);
    PatchGpu_Set(nullptr);
}

// ---- Zone textures and detail layers ----

Texture* TerrainZone::GetWorldTexture() const
{
    // Goes from the finest to the coarsest texture and takes the first level whose bit is set and
    // whose holder exists. A set bit decides the level: if its slot is empty, the result is white
    // and not the next coarser texture.
    if (HasBits(ZONE_W2) && detail)
        return SlotTexture(detail->w2);
    if (HasBits(ZONE_W1) && hires)
        return SlotTexture(hires->w1);
    if (HasBits(ZONE_W0))
        return SlotTexture(Data().w0);
    return sMaterials.white;
}

Texture* TerrainZone::GetLightTexture() const
{
    if (HasBits(ZONE_L1) && hires)
        return SlotTexture(hires->l1);
    if (HasBits(ZONE_L0))
        return SlotTexture(Data().l0);
    return sMaterials.white;
}

int TerrainZone::GetPatchDetailMaterials(int offset, uint8_t out[4]) const
{
    // Returns 0 without touching out when detail textures are switched off, the zone has no mask
    // or the four bytes would reach outside the material map.
    if (!t_UseDetailTextures.GetBool() || !HasBits(ZONE_DETAIL_MASK) || !detail || offset < 0 ||
        offset + 4 > kMaterialMapBytes)
        return 0;
    std::memcpy(out, detail->materialMap + offset, 4);
    int n = 4;
    // The high bit marks an entry as unused. The bytes 3, 7, 0x80, 0x80 give 2. The count does not
    // say which entries are in use, so a caller that reads the first n of them depends on the
    // unused ones coming last.
    for (int i = 0; i < 4; ++i)
        n -= (out[i] & 0x80) ? 1 : 0;
    return n;
}

// ---- The zone manager's drawing ----

void CZoneManager::CullPatches(const Zek::Frustum& frustum, Zek::TArray<TerrainZone*>& zones,
                               Zek::TArray<PatchNode*>& patches)
{
    sCullTimer.Reset();
    if (mCurrentPatchSys)
        mCurrentPatchSys->CollectVisible(frustum, zones, patches);
    sCullTimer.Record();
    if (t_Info.GetInt() != 0)
        AddDebugText("Vicull %.3fms, viszones: %d, vispatches: %d", sCullTimer.GetAverageMs(0), zones.Count(),
                     patches.Count());
}

void CZoneManager::BuildPatchSortKeys(const Zek::Vector3& cameraPosition, Zek::TArray<PatchNode*>& patches)
{
    // With sorting or terrain drawing switched off the patches keep the order in which culling
    // collected them.
    if (t_Render.GetBool() && t_Sort.GetBool() && mCurrentPatchSys)
        mCurrentPatchSys->BuildSortKeys(cameraPosition, gSceneEnvironment->GetRenderPass(), patches);
}

void CZoneManager::RenderTerrain(const Zek::TArray<TerrainZone*>& zones, const Zek::TArray<PatchNode*>& patches)
{
    if (!t_Render.GetBool() || !mCurrentPatchSys)
        return;
    const int n = patches.Count();
    const int limit = t_RenderPatchCount.GetInt();
    // A negative limit counts up by four patches per unit of frame time and starts over after the
    // last: with 3 patches the count runs 0, 1, 2, 3, 0. The divisor n + 1 includes the full count
    // and keeps the modulo valid for an empty list.
    const int count = limit >= 0 ? std::min(n, limit) : static_cast<int>(GetFrameStartTime() * 4.0f) % (n + 1);
    const int pass = gSceneEnvironment->GetRenderPass();
    if (count > 0)
    {
        // The depth and shadow passes need depth output alone, so they share the path that skips
        // the colour materials.
        if (pass == RENDERPASS_DEPTH || pass == RENDERPASS_CAST)
            mCurrentPatchSys->RenderDepth(patches, count);
        else
            mCurrentPatchSys->RenderColor(patches, count);
    }
    // Debug shapes belong to the visible frame; drawing them in the other passes would put them
    // into depth or shadow output as well.
    if (pass != RENDERPASS_FRAME)
        return;
    if (t_ShowZones.GetInt() > 0 || t_ShowAabbs.GetInt() == 3)
    {
        for (TerrainZone* zone : zones)
        {
            const char* levelName = "None";
            Zek::Color colour(0, 0, 0, 255);
            // Tested from the highest level down, so a zone with several level bits set is shown
            // by its best one.
            if (zone->HasBits(ZONE_LEVEL2))
            {
                levelName = "Hi";
                colour = Zek::Color(255, 0, 0, 255);
            }
            else if (zone->HasBits(ZONE_LEVEL1))
            {
                levelName = "Med";
                colour = Zek::Color(255, 255, 0, 255);
            }
            else if (zone->HasBits(ZONE_LEVEL0))
            {
                levelName = "Lo";
                colour = Zek::Color(0, 0, 255, 255);
            }
            Zek::AABB box;
            // A zone without known bounds has no place for its box or label.
            if (!GetZoneBounds(box, zone->index))
                continue;
            Draw2D_SetColor(colour);
            DebugDraw_AABB(box);
            const Zek::Vector3 centre = (box.min + box.max) * 0.5f;
            const Zek::Vector3 label(centre.x, box.max.y + 32.0f, centre.z);
            DrawStrokeText(gStrokeFont, FacingRenderCamera(label), 32.0f, true, colour, "<%d,%d> (idx: %d)",
                           static_cast<int>(zone->origin.x), static_cast<int>(zone->origin.y), zone->index);
            DrawStrokeText(gStrokeFont, FacingRenderCamera(label - Zek::Vector3(0.0f, 8.0f, 0.0f)), 32.0f, true, colour,
                           "%s", levelName);
        }
    }
    // Gets the whole list and not count, since DrawDebug applies t_RenderPatchCount itself.
    mCurrentPatchSys->DrawDebug(gRenderGlobals.current.position, patches);
}

Zek::Color CZoneManager::GetDebugColour(int a, int zoneIndex)
{
    static const Zek::Color kPalette[8] = {Zek::Color(0, 0, 0, 255),       Zek::Color(128, 32, 64, 255),
                                           Zek::Color(200, 200, 255, 255), Zek::Color(255, 255, 0, 255),
                                           Zek::Color(255, 200, 200, 255), Zek::Color(255, 0, 255, 255),
                                           Zek::Color(0, 255, 255, 255),   Zek::Color(255, 255, 255, 255)};
    // Colouring by zone replaces the value passed in, unless the caller gives a negative index to
    // keep its own.
    if (t_ColorByZones.GetBool() && zoneIndex >= 0)
        a = zoneIndex;
    // The remainder of a negative number is negative in C++, so 8 is added and the remainder taken
    // again: -3 becomes 5, and 10 becomes 2.
    return kPalette[((a % 8) + 8) % 8];
}

void CZoneManager::ShowTerrainInfo(const Zek::Vector3& p)
{
    const float h = GetHeight(p, nullptr, -1.0f);
    // The height above ground is the camera's y minus the landscape height at the same point.
    AddDebugText("Cam: <%.1f, %.1f, %.1f> (Above ground: %.1fm. Landscape height: %.2fm)", p.x, p.y, p.z, p.y - h, h);
    const Windows w = GetWindows(p);
    // The printed corner and disc name are the grid cell times 512 and 4096: cell <3, 5> shows
    // <1536, 2560> and <12288, 20480>.
    AddDebugText("Grid: <%d, %d>, World corner: <%d, %d>, Disc name: <%d, %d>\n", w.centre.x, w.centre.y,
                 w.centre.x * 512, w.centre.y * 512, w.centre.x * 4096, w.centre.y * 4096);
    if (LandscapeSurface* s = GetSurface(p))
        AddDebugText("Surface: %s", s->name.GetBuffer());
    if (t_Info.GetInt() >= 2 && mCurrentPatchSys)
        mCurrentPatchSys->PrintStats(0);
}

// ---- The patch system's drawing ----

void PatchSys_SmartGrid::RenderColor(const Zek::TArray<PatchNode*>& patches, int count)
{
    if (!gRenderer || !sMaterials.loaded)
        return;
    const float tiling = t_DetailTexturesTiling.GetFloat();
    const float detailTile = tiling != 0.0f ? 1.0f / tiling : 0.0f;
    const float distance = t_DetailTextureDistance.GetFloat();
    // x is the reciprocal of the detail distance, or 0 when the distance is not positive; y is the
    // mix factor.
    const Zek::Vector2 blend(distance > 0.0f ? 1.0f / distance : 0.0f, t_DetailWorldMixFactor.GetFloat());
    // Uniform values stay with their program, so the frame-wide ones are set once per layer count
    // in this call. Coming back to a material later needs just the bind.
    bool prepared[5] = {};
    // Matches no layer count, so the first drawn patch binds its material.
    int current = -1;
    const int n = std::min(count, patches.Count());
    for (int i = 0; i < n; ++i)
    {
        const PatchNode& node = *patches[i];
        const PatchGeometry* g = node.geometry;
        // A visible patch can still be without geometry or GPU buffer; it is left out of this
        // draw.
        if (!g || !g->gpu)
            continue;
        // The zone is dereferenced directly, so a node with geometry must carry a valid zone
        // index.
        const TerrainZone& zone = *gZoneManager.GetZone(node.zone);
        // The colour table ends at four detail layers, so a higher count is drawn with four.
        const int layers = std::min<int>(g->detailCount, 4);
        Material* material = sMaterials.color[layers];
        if (!material || !material->program)
            continue;
        if (layers != current)
        {
            gRenderer->BindMaterial(material);
            current = layers;
            if (!prepared[layers])
            {
                prepared[layers] = true;
                StdUniforms_PerFrame(material->program);
                gRenderer->SetUniformFloat(TERRAIN_U_DETAIL_TILE, detailTile);
                gRenderer->SetUniformVec2(TERRAIN_U_DETAIL_BLEND, blend);
                gRenderer->SetUniformVec2(TERRAIN_U_SPECULAR, gLandscapeSettings.specular);
            }
        }
        gRenderer->BindTexture(TERRAIN_UNIT_WORLD, zone.GetWorldTexture());
        gRenderer->BindTexture(TERRAIN_UNIT_LIGHT, zone.GetLightTexture());
        SetZoneMad(zone);
        if (layers > 0 && zone.detail)
        {
            BindDetailTextures(g->detailIds, layers, TerrainRender_GetDetailMask(zone));
            // The ground plane is x and z in the world, while the 2D vectors and the zone origin
            // hold it as x and y.
            const Zek::Vector2 a(node.box.min.x, node.box.min.z);
            const Zek::Vector2 b(node.box.max.x, node.box.max.z);
            gRenderer->SetUniformVec4(TERRAIN_U_WORLD_TO_MASK, TerrainRender_WorldToMask(a, b, zone.origin, kZoneSize));
            gRenderer->SetUniformVec2(TERRAIN_U_PATCH_CENTER, (a + b) * 0.5f);
        }
        // Patches share one index buffer; the range selects the part of it that triangulates this
        // patch.
        const PatchIndexRange& r = mRanges[g->indexRange];
        gRenderer->DrawGeom(static_cast<GlGeom*>(g->gpu), r.offset, r.count, kTriangles);
    }
}

void PatchSys_SmartGrid::RenderDepth(const Zek::TArray<PatchNode*>& patches, int count)
{
    if (!gRenderer || !sMaterials.loaded)
        return;
    const int pass = gSceneEnvironment->GetRenderPass();
    // A pass other than depth or shadow gives null, and the function leaves without drawing.
    Material* material = pass == RENDERPASS_DEPTH  ? sMaterials.depth
                         : pass == RENDERPASS_CAST ? sMaterials.shadow
                                                   : nullptr;
    if (!material || !material->program)
        return;
    gRenderer->BindMaterial(material);
    StdUniforms_PerFrame(material->program);
    // The view-projection goes in without a model matrix, which means that patch vertices are
    // already in world coordinates.
    gRenderer->SetUniformMatrix4(STDU_MVP, gRenderGlobals.current.viewProjection);
    const int n = std::min(count, patches.Count());
    for (int i = 0; i < n; ++i)
    {
        const PatchNode& node = *patches[i];
        const PatchGeometry* g = node.geometry;
        if (!g || !g->gpu)
            continue;
        // The light texture and zone transform are bound for the depth pass; the shadow pass draws
        // without them.
        if (pass == RENDERPASS_DEPTH)
        {
            const TerrainZone& zone = *gZoneManager.GetZone(node.zone);
            gRenderer->BindTexture(TERRAIN_UNIT_LIGHT, zone.GetLightTexture());
            SetZoneMad(zone);
        }
        const PatchIndexRange& r = mRanges[g->indexRange];
        gRenderer->DrawGeom(static_cast<GlGeom*>(g->gpu), r.offset, r.count, kTriangles);
    }
}

void PatchSys_SmartGrid::DrawDebug(const Zek::Vector3& cameraPosition, const Zek::TArray<PatchNode*>& patches)
{
    // Applies the same limit as the drawing, so that the debug shapes cover the patches that were
    // drawn. A negative limit ends up as 0 and leaves early.
    const int n = std::min(patches.Count(), std::max(0, t_RenderPatchCount.GetInt()));
    const bool info = t_ShowPatchInfo.GetBool();
    const bool aabbs = t_ShowAabbs.GetInt() == 1;
    const int show = t_ShowPatches.GetInt();
    const bool byZones = t_ColorByZones.GetBool();
    if (n == 0 || (!info && !aabbs && show != 1 && show != 2))
        return;
    for (int i = 0; i < n; ++i)
    {
        const PatchNode& node = *patches[i];
        const Zek::Color colour = CZoneManager::GetDebugColour(node.level, byZones ? node.zone : -1);
        // When boxes are coloured by zone the text uses palette entry 0, black, or a zone's own
        // colour through the negative index rule; otherwise it takes the level's colour.
        if (info)
            DrawPatchInfo(node, cameraPosition, byZones ? CZoneManager::GetDebugColour(0, -1) : colour);
        if (aabbs)
        {
            Draw2D_SetColor(colour);
            DebugDraw_AABB(node.box);
        }
        if (show == 1 && node.geometry && node.geometry->positions)
        {
            Draw2D_SetColor(colour);
            DebugDraw_Grid(node.geometry->positions, node.geometry->edge, node.geometry->edge);
        }
    }
    // Done once after the loop, because DrawWireframe goes through the patches itself with a
    // single material and wireframe state.
    if (show == 2)
        DrawWireframe(patches, n);
}

void PatchSys_SmartGrid::DrawPatchInfo(const PatchNode& node, const Zek::Vector3& cameraPosition,
                                       const Zek::Color& colour) const
{
    const PatchGeometry* g = node.geometry;
    const PatchTree& tree = mTrees[node.zone];
    const Zek::Vector3 centre = (node.box.min + node.box.max) * 0.5f;
    const Zek::Vector3 top(centre.x, node.box.max.y, centre.z);
    // The text grows with the distance so that it stays readable from afar: at 100 units it is
    // 4.15 high, close up about 0.15.
    const float size = 0.15f + 0.04f * (top - cameraPosition).Length();
    // Level 0 has no error looked up and prints 0. For higher levels the stored integer is printed
    // raw and, times the height unit, in metres.
    const int raw = node.level > 0 ? mErrors[node.zone][ErrorIndex(node.level, node.sampleX, node.sampleZ)] : 0;
    const Zek::Vector3 up(0.0f, 0.3f * size, 0.0f);
    const Zek::Vector3 first = top + up * 2.0f;
    DrawStrokeText(gStrokeFont, FacingRenderCamera(first), size, true, colour, "l%d, %.1fm, ib: %d, err: %.2fm (%d)",
                   node.level, g ? g->distance : 0.0f, g ? g->indexRange : 0, raw * gLandscapeSettings.GetHeightUnit(),
                   raw);
    // The index is the node's distance from the start of its tree's node array, so the node must
    // be an element of that array and not a copy.
    DrawStrokeText(gStrokeFont, FacingRenderCamera(first - up), size, true, colour, "idx: %d, zidx: %d",
                   static_cast<int>(&node - &tree.nodes[0]), node.zone);
    DrawStrokeText(gStrokeFont, FacingRenderCamera(first - up * 2.0f), size, true, colour, "pos <%d, %d>", node.sampleX,
                   node.sampleZ);
}

void PatchSys_SmartGrid::DrawWireframe(const Zek::TArray<PatchNode*>& patches, int count)
{
    if (!gRenderer || !sMaterials.loaded)
        return;
    if (!sMaterials.uniformColor)
        sMaterials.uniformColor = gResourceFactory.GetMaterial("UniformColor", false, "");
    Material* material = sMaterials.uniformColor;
    if (!material || !material->program)
        return;
    // The console's own r_wireframe stays as it was.
    const bool wasWireframe = gRenderer->IsWireframe();
    gRenderer->SetWireframe(true);
    gRenderer->BindMaterial(material);
    gRenderer->SetUniformMatrix4(STDU_MVP, gRenderGlobals.current.viewProjection);
    const bool byZones = t_ColorByZones.GetBool();
    // count is used without a check against the list; DrawDebug passes a value that is already
    // limited to its size.
    for (int i = 0; i < count; ++i)
    {
        const PatchNode& node = *patches[i];
        const PatchGeometry* g = node.geometry;
        if (!g || !g->gpu)
            continue;
        const Zek::Color c = CZoneManager::GetDebugColour(node.level, byZones ? node.zone : -1);
        gRenderer->SetUniformVec4ByName("_Color", Zek::Vector4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f));
        const PatchIndexRange& r = mRanges[g->indexRange];
        gRenderer->DrawGeom(static_cast<GlGeom*>(g->gpu), r.offset, r.count, kTriangles);
    }
    gRenderer->SetWireframe(wasWireframe);
}

// ---- Loading indicator ----

float TerrainLoadingFade(float progress)
{
    // Fades in over the first tenth of the progress: 0.05 gives 0.5, and 0.1 up to just below 1
    // gives 1. Full progress drops to 0 at once, with no fade out.
    if (progress >= 1.0f)
        return 0.0f;
    return std::min(progress * 10.0f, 1.0f);
}

void DrawTerrainLoadingProgress(float offset)
{
    const float progress = gZoneManager.GetLoadProgress();
    if (progress >= 1.0f || !gRenderer)
        return;
    const float f = TerrainLoadingFade(progress);
    const Zek::Vector2 centre(gRenderer->GetWidth() * 0.5f, gRenderer->GetHeight() * 0.5f - offset);
    const uint8_t alpha = static_cast<uint8_t>(200.0f * f);
    // Turns the arc by 360 degrees per unit of frame time; the arc spans 300 degrees, and the
    // remaining gap makes the turning visible.
    const float start = -GetFrameStartTime() * 360.0f;
    Draw2D_SetLineWidth(5.0f);
    Draw2D_SetGradient(1, Zek::Color(255, 255, 255, alpha), Zek::Color(255, 255, 255, 0));
    Draw2D_Arc(centre, 20.0f, start, start + 300.0f, 64);
    // Puts the gradient back to opaque white so that the arc's fade does not carry over into later
    // 2D drawing.
    Draw2D_SetGradient(0, Zek::Color(255, 255, 255, 255), Zek::Color(255, 255, 255, 255));
    const float x = centre.x - 60.0f;
    const float y = centre.y - 42.5f;
    Draw2D_QuadNow(x, y, 120.0f, 10.0f, Zek::Color(0, 0, 0, alpha));
    // The fill sits 2 pixels inside the 120 by 10 frame, and its width follows the progress: at
    // 0.5 it is 58 of 116 pixels.
    Draw2D_QuadNow(x + 2.0f, y + 2.0f, (120.0f - 4.0f) * progress, 10.0f - 4.0f, Zek::Color(160, 200, 160, alpha));
}
