/*
 * Keeps a top-down picture of the detailed terrain around a ground point in one texture, so it
 * need not be composed anew each frame. Update maps the point to a square cell and returns early
 * while cell, margin and texture are unchanged; otherwise it gathers the zones under the widened
 * cell and has Render draw their 16-unit tiles. The `valid` flag ties the steps together: a new
 * target or a changed cell clears it, and it is set again only once the zones' detail data is
 * there. Init must run before Update has any effect, and Shutdown returns to the disabled state.
 */
#include "engine/landscape/OrthoDetail.h"

#include "engine/framework/Console.h"
#include "engine/core/ConsoleVar.h"
#include "engine/core/Log.h"
#include "engine/landscape/TerrainRender.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Batcher.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/Material.h"
#include "engine/render/PixelFormat.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Side length of the square target. Update compares it with the texture's width, so a change takes
// effect on the next Update.
CConsoleVar orthoDetailTexSize("orthoDetailTexSize", 256, 1, -1);
extern CConsoleVar t_DetailTextureDistance;
extern CConsoleVar t_DetailTexturesTiling;

COrthoDetail gOrthoDetail;

// Looks the variable up by name on each call. A bucket can hold other names too, hence the strcmp.
// Without a command manager or a registered variable the answer is false.
bool OrthoDetail_GrassEnabled()
{
    CCommandManager* manager = CCommandManager::Get();
    for (CommandEntry* e = manager ? manager->GetBucket("ug_Enabled") : nullptr; e; e = e->next)
        if (std::strcmp(e->name, "ug_Enabled") == 0)
            return static_cast<CConsoleVar*>(e->userData)->GetBool();
    return false;
}

// Cell 2 with size 64 and margin 10 spans 128 - 10 = 118 to 192 + 10 = 202. Neighbouring regions
// therefore overlap by twice the margin.
void COrthoDetail::GetRegion(const Zek::Vector2i& c, float size, float margin, Zek::Vector2& min, Zek::Vector2& max)
{
    min = Zek::Vector2(c.x * size - margin, c.y * size - margin);
    max = Zek::Vector2((c.x + 1) * size + margin, (c.y + 1) * size + margin);
}

// Packs scale in x, y and offset in z, w, so that uv = position * scale + offset runs from 0 at
// `min` to 1 at `max`. For 118 to 202 the scale is 1/84, and position 160 gives 42/84 = 0.5. `max`
// must exceed `min` on both axes.
Zek::Vector4 COrthoDetail::MakeUvTransform(const Zek::Vector2& min, const Zek::Vector2& max)
{
    const float sx = 1.0f / (max.x - min.x);
    const float sz = 1.0f / (max.y - min.y);
    return Zek::Vector4(sx, sz, -min.x * sx, -min.y * sz);
}

void COrthoDetail::Init(float size, bool on)
{
    enabled = on;
    if (!enabled)
        return;
    cellSize = size;
    if (gRenderer)
    {
        TerrainRender_LoadMaterials();
        // The number in the material name is the count of detail surfaces on a tile, 0 to 4;
        // Render picks the material by that count.
        for (int n = 0; n < 5; ++n)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "Terrain_OrthoDetail_%d", n);
            mMaterials[n] = gResourceFactory.GetMaterial(name, false, "");
            TerrainRender_BindProgramTable(mMaterials[n]);
        }
        // Has to exist before CreateTarget, which attaches the new texture to it.
        frameBuffer = gRenderer->CreateFrameBuffer();
    }
    CreateTarget();
}

void COrthoDetail::CreateTarget()
{
    // A new texture has no picture yet, so the next Update must draw even if the cell has not
    // changed.
    valid = false;
    if (!gRenderer)
        return;
    if (target)
        gRenderer->DestroyTexture(target);
    const int size = std::max(1, orthoDetailTexSize.GetInt());
    target = gRenderer->CreateTexture2D("OrthoDetail", size, size, PF_565, FILTER_BILINEAR, WRAP_REPEAT, nullptr);
    if (!target || !frameBuffer)
        return;
    gRenderer->PushFrameBuffer(frameBuffer, false);
    gRenderer->AttachTextureToRenderTarget(ATTACH_COLOR0, target, 0, false, 0);
    if (!gRenderer->CheckFrameBuffer())
        gLog.Warning("Could not attach Ortho Detail texture");
    gRenderer->PopFrameBuffer();
}

void COrthoDetail::Shutdown()
{
    if (gRenderer)
    {
        if (frameBuffer)
            gRenderer->DestroyFrameBuffer(frameBuffer);
        if (target)
            gRenderer->DestroyTexture(target);
    }
    frameBuffer = nullptr;
    target = nullptr;
    for (Material*& m : mMaterials)
        if (m)
            gResourceFactory.ReleaseMaterial(&m);
    enabled = false;
    valid = false;
    // Together with the negative distance this matches no ordinary cell or margin, so nothing
    // cached carries over into a later Init.
    cell = Zek::Vector2i(0x7FFFFFFF, 0x7FFFFFFF);
    distance = -1.0f;
}

void COrthoDetail::Update(const Zek::Vector2& groundXZ)
{
    Update(groundXZ, t_DetailTextureDistance.GetFloat());
}

void COrthoDetail::Update(const Zek::Vector2& p, float margin)
{
    if (!enabled)
        return;
    if (gRenderer && (!target || target->width != orthoDetailTexSize.GetInt()))
        CreateTarget();
    // floor rather than a plain cast, which rounds towards zero: with size 64, -5 belongs to cell
    // -1, but a cast would put it in cell 0 with the positive side.
    const Zek::Vector2i c(static_cast<int>(std::floor(p.x / cellSize)), static_cast<int>(std::floor(p.y / cellSize)));
    if (c.x == cell.x && c.y == cell.y && margin == distance && valid)
        return;
    cell = c;
    distance = margin;
    valid = false;

    Zek::Vector2 min, max;
    GetRegion(c, cellSize, margin, min, max);
    TerrainZone* zones[4] = {};
    const int count = gZoneManager.GetZonesInRect(min.x, min.y, max.x, max.y, zones, 4, true);
    for (int i = 0; i < count; ++i)
    {
        // Leaving here keeps `valid` false, so each later Update tries again until all zones found
        // have their detail mask.
        if (!zones[i] || !zones[i]->detail || !zones[i]->detail->detailMask.width)
            return;
    }
    valid = true;
    uvTransform = MakeUvTransform(min, max);
    Render(min, max, zones, count);
}

void COrthoDetail::Render(const Zek::Vector2& min, const Zek::Vector2& max, TerrainZone* const* zones, int zoneCount)
{
    // Counted before the renderer check, so it also rises when there is nothing to draw into.
    ++renderCount;
    mTiles.Clear();
    for (int i = 0; i < zoneCount; ++i)
    {
        TerrainZone* zone = zones[i];
        const Zek::Vector2 o = zone->origin;
        // 0.0625 is 1/16, the tile size, and a zone has 32 tiles a side. An offset of 100 gives
        // tile 6, which starts at 96. The clamp trims the region to this zone, as it may reach
        // into neighbours.
        auto tile = [](float v) { return std::clamp(static_cast<int>((v)*0.0625f), 0, 31); };
        const int lx = tile(min.x - o.x), lz = tile(min.y - o.y);
        const int hx = tile(max.x - o.x), hz = tile(max.y - o.y);
        for (int ty = lz; ty <= hz; ++ty)
            for (int tx = lx; tx <= hx; ++tx)
            {
                OrthoDetailTile& t = mTiles.Add();
                t = OrthoDetailTile();
                t.origin = Zek::Vector2(o.x + 16.0f * tx, o.y + 16.0f * ty);
                t.zone = zone;
                // Patch rows are numbered against the tile rows, hence 31 - ty, with four indices
                // per tile. Tile (6, 0) asks for (31 * 32 + 6) * 4 = 3992.
                t.count = static_cast<uint8_t>(zone->GetPatchDetailMaterials(((31 - ty) * 32 + tx) * 4, t.surfaces));
            }
    }
    // Sorting by count first lets the loop below bind each material once for its run of tiles;
    // zone and surfaces then keep tiles with the same textures together.
    std::stable_sort(mTiles.begin(), mTiles.end(),
                     [](const OrthoDetailTile& a, const OrthoDetailTile& b)
                     {
                         if (a.count != b.count)
                             return a.count < b.count;
                         if (a.zone != b.zone)
                             return a.zone->index < b.zone->index;
                         return std::memcmp(a.surfaces, b.surfaces, 4) < 0;
                     });
    if (!gRenderer || !frameBuffer || !target)
    {
        mTiles.Clear();
        return;
    }
    // Sends out quads already queued, which would otherwise land in this frame buffer.
    Draw2D_Flush();
    gRenderer->PushFrameBuffer(frameBuffer, true);
    gRenderer->Clear(CLEAR_COLOR, Zek::Vector4(0.8f, 0.4f, 0.0f, 1.0f), 1.0f);
    const Zek::Matrix4 projection = Zek::Matrix4::Ortho(min.x, max.x, min.y, max.y, 0.0f, 100.0f);
    const float tiling = t_DetailTexturesTiling.GetFloat();
    int current = -1;
    for (const OrthoDetailTile& t : mTiles)
    {
        Material* material = mMaterials[std::min<int>(t.count, 4)];
        if (!material)
            continue;
        // View and tiling are the same for the whole run and are set only with a newly bound
        // material; zone and mask values are set per tile.
        if (t.count != current)
        {
            current = t.count;
            gRenderer->BindMaterial(material);
            gRenderer->SetUniformMatrix4(STDU_VIEWPROJ, projection);
            gRenderer->SetUniformFloat(TERRAIN_U_DETAIL_TILE, tiling != 0.0f ? 1.0f / tiling : 0.0f);
        }
        float mad[4];
        t.zone->GetUvTransform(mad);
        gRenderer->BindTexture(TERRAIN_UNIT_WORLD, t.zone->GetWorldTexture());
        gRenderer->SetUniformVec4(TERRAIN_U_ZONE_MAD, Zek::Vector4(mad[0], mad[1], mad[2], mad[3]));
        const Zek::Vector2 a = t.origin;
        const Zek::Vector2 b = t.origin + Zek::Vector2(16.0f, 16.0f);
        if (t.count > 0)
        {
            BindDetailTextures(t.surfaces, t.count, TerrainRender_GetDetailMask(*t.zone));
            gRenderer->SetUniformVec4(TERRAIN_U_WORLD_TO_MASK,
                                      TerrainRender_WorldToMask(a, b, t.zone->origin, static_cast<float>(kZoneSize)));
            gRenderer->SetUniformVec2(TERRAIN_U_PATCH_CENTER, (a + b) * 0.5f);
        }
        Draw2DVertex* v = Draw2D_BeginQuad(t.zone->GetWorldTexture(), 0, material);
        const Zek::Vector2 corners[4] = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}};
        for (int k = 0; k < 4; ++k)
        {
            v[k].x = corners[k].x;
            v[k].y = corners[k].y;
            v[k].color = Zek::Color(255, 255, 255, 255);
            v[k].u = 0.0f;
            v[k].v = 0.0f;
        }
        // Each tile has its own textures and uniforms, so its quad must be drawn before the next
        // tile changes them.
        Draw2D_Flush();
    }
    gRenderer->PopFrameBuffer();
    // The smaller levels derive from the finished picture, so this comes after the last tile.
    gRenderer->GenerateMipmaps(target);
    mTiles.Clear();
}
