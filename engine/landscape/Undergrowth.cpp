/*
 * Covers the ground around the camera with crossed grass quads, built in square blocks and kept in
 * a least-recently-used cache. LoadTextures cleans the lists and turns each brush into a plant
 * pattern; UpdateAt picks the blocks round the camera and builds at most one per call; BuildBlock
 * places the patterns where the surface mask allows, and Render draws the visible blocks. The
 * blocks share one index buffer and the patterns. Init comes first, then LoadTextures for a
 * course, then an update before each render.
 */
#include "engine/landscape/Undergrowth.h"

#include "engine/core/DebugText.h"
#include "engine/framework/Engine.h"
#include "engine/core/FileStreamer.h"
#include "engine/core/Log.h"
#include "engine/core/MathUtil.h"
#include "engine/landscape/LandscapeSurface.h"
#include "engine/landscape/OrthoDetail.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Batcher.h"
#include "engine/render/Material.h"
#include "engine/render/Program.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/StrokeFont.h"
#include "engine/scene/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CUndergrowth gUndergrowth;
CConsoleVar ug_Enabled("ug_Enabled", true);
// Zero turns the debug drawing off. DrawDebug colours its map by window and visibility at 1, and
// by age in the cache at other values.
CConsoleVar ug_Debug("ug_Debug", 0, 1, -1);
extern CConsoleVar t_DetailTextureDistance;
extern CConsoleVar t_DetailWorldMixFactor;

namespace
{
// These numbers tie SetupProgram, which registers a uniform name under each, to Render and
// UploadShaderArrays, which set values by number.
enum GrassSlot
{
    SLOT_DETAIL_MAD = 13,
    SLOT_DETAIL_BLEND = 14,
    SLOT_ZONE_MAD = 15,
    SLOT_TERRAIN_SPECULAR = 16,
    SLOT_GRASS_UV = 17,
    SLOT_GRASS_COLOR_RAMP = 18,
};

const char* const kMaterialLibrary = "content/materials/undergrowth.smt";

void SetupProgram(Material* material)
{
    if (!gRenderer || !material || !material->program)
        return;
    Program* p = material->program;
    gRenderer->RegisterUniform(p, SLOT_DETAIL_MAD, "_DetailMad", false);
    gRenderer->RegisterUniform(p, SLOT_DETAIL_BLEND, "_DetailBlend", false);
    gRenderer->RegisterUniform(p, SLOT_ZONE_MAD, "_ZoneMad", false);
    gRenderer->RegisterUniform(p, SLOT_TERRAIN_SPECULAR, "_TerrainSpecular", false);
    gRenderer->RegisterUniform(p, SLOT_GRASS_UV, "_GrassUv", false);
    gRenderer->RegisterUniform(p, SLOT_GRASS_COLOR_RAMP, "_GrassColorRamp", false);
    // The texture units below are set on the bound program, so binding comes first. They have to
    // match the units Render binds: 0 the atlas, 1 the world texture, 2 the light texture and 3
    // the ortho detail.
    gRenderer->BindProgram(p);
    gRenderer->SetUniformIntByName("_AlbedoMap", 0);
    gRenderer->SetUniformIntByName("_WorldMap", 1);
    gRenderer->SetUniformIntByName("_LightMap", 2);
    gRenderer->SetUniformIntByName("_DetailMap", 3);
    gRenderer->SetUniformIntByName("_ShadowMask", 11);
}

}  // namespace

// ---- GridLruCache ----

GridLruCache::GridLruCache(int capacity) : mCapacity(capacity), mMap(capacity)
{
    // mOrder lists the slots from least to most recently used, and mKeys holds the key of each
    // slot so that eviction can find its map entry.
    mOrder.SetCount(capacity);
    mKeys.SetCount(capacity);
    Reset();
}

// The old keys may stay in mKeys, because Insert reads a key only once mUsed has reached the
// capacity, and by then each slot has been given a new one.
void GridLruCache::Reset()
{
    mUsed = 0;
    mMap.Clear();
    for (int i = 0; i < mCapacity; ++i)
        mOrder[i] = i;
}

void GridLruCache::MoveToBack(int slot)
{
    // A linear search, and the shift keeps the other slots in order of age. The list holds each
    // slot once.
    const int at = mOrder.IndexOf(slot);
    if (at >= 0)
        mOrder.RemoveAtShift(at);
    mOrder.Add(slot);
}

// A hit also counts as a use and moves the slot to the back, so looking a key up changes which
// slot is evicted next. A miss returns -1 and changes nothing.
int GridLruCache::Find(const Zek::Vector2i& key)
{
    const auto* entry = mMap.Find(key);
    if (!entry)
        return -1;
    MoveToBack(entry->value);
    return entry->value;
}

// The key must not be in the cache yet. With capacity 3, inserting A, B and C, finding A and then
// inserting D reuses B's slot, now the oldest. Unused slots stay at the front, since any use moves
// a slot to the back, so they are handed out before anything is evicted.
int GridLruCache::Insert(const Zek::Vector2i& key)
{
    const int slot = mOrder[0];
    // The evicted key leaves the map before mKeys is overwritten below; afterwards it would be
    // lost and its entry would still point at this slot.
    if (mUsed == mCapacity)
        mMap.Remove(mKeys[slot], true);
    else
        ++mUsed;
    MoveToBack(slot);
    mKeys[slot] = key;
    mMap.Insert(key, slot);
    return slot;
}

// ---- Lists ----

void CUndergrowth::SanitizeLists(UndergrowthLists& lists)
{
    // The types are cut before the brushes are checked, so references to the removed types are
    // dropped below. UploadShaderArrays has room for kMaxGrassTypes.
    if (lists.grassTypes.Count() > kMaxGrassTypes)
    {
        gLog.Warning("Undergrowth: %d grass types, only the first %d are used", lists.grassTypes.Count(),
                     kMaxGrassTypes);
        lists.grassTypes.SetCount(kMaxGrassTypes);
    }
    for (GrassType& t : lists.grassTypes)
    {
        // Written as a negated range test so that a value that is not a number fails it too; the
        // clamp alone would not catch that, hence the separate case.
        if (!(t.jitter >= 0.0f && t.jitter <= 1.0f))
        {
            gLog.Warning("Undergrowth: grass jitter %g clamped to 0..1", t.jitter);
            t.jitter = std::isnan(t.jitter) ? 0.0f : std::clamp(t.jitter, 0.0f, 1.0f);
        }
        if (t.textureIdx < 0 || t.textureIdx >= lists.textures.Count())
        {
            gLog.Warning("Undergrowth: grass texture %d is not in the list, texture 0 is used", t.textureIdx);
            // With an empty texture list even 0 is out of range; UploadShaderArrays tests for that
            // and uses the whole 0..1 rectangle.
            t.textureIdx = 0;
        }
    }
    for (GrassBrush& b : lists.brushes)
    {
        // The index advances only when the entry stays, since a removal shifts the next entry into
        // place i.
        for (int i = 0; i < b.types.Count();)
        {
            if (b.types[i].typeIdx < 0 || b.types[i].typeIdx >= lists.grassTypes.Count())
            {
                gLog.Warning("Undergrowth: brush names grass type %d, which is not in the list", b.types[i].typeIdx);
                b.types.RemoveAtShift(i);
            }
            else
                ++i;
        }
        // Cut after the bad references are gone, so they do not use up places that valid types
        // could take.
        if (b.types.Count() > kMaxTypesPerBrush)
        {
            gLog.Warning("Undergrowth: brush with %d grass types, only the first %d are used", b.types.Count(),
                         kMaxTypesPerBrush);
            b.types.SetCount(kMaxTypesPerBrush);
        }
    }
}

// Puts one plant in each cell of an even grid over a block, in coordinates local to the block. The
// seed is fixed, so a brush gives the same pattern each time, and BuildBlock reuses that pattern
// for every block.
void CUndergrowth::BuildBrushPattern(const GrassBrush& brush, const Zek::TArray<GrassType>& types,
                                     Zek::TArray<GrassPlant>& out)
{
    out.Clear();
    // A block is 32 by 32 units, so density counts plants per square unit: 0.5 asks for 512. Zero,
    // negative and not-a-number densities all end with no plants.
    const float wanted = 1024.0f * brush.density;
    const int n = wanted >= static_cast<float>(kMaxPlantsPerBlock) ? kMaxPlantsPerBlock
                  : wanted > 0.0f                                  ? static_cast<int>(wanted)
                                                                   : 0;
    if (n == 0 || brush.types.IsEmpty())
        return;
    // Finds a nearly square grid of at most n cells. For n = 512, a is 22, and since 23 * 22 = 506
    // still fits, b is 23, which gives 506 plants.
    const int a = static_cast<int>(std::sqrt(static_cast<float>(n)));
    const int b = (a + 1) * a <= n ? a + 1 : a;
    float total = 0.0f;
    for (const GrassBrushType& t : brush.types)
        total += t.probability;
    // If the probabilities add up to nothing, norm is zero, no entry beats r below and the last
    // type is taken.
    const float norm = total > 0.0f ? 1.0f / total : 0.0f;
    const float cellX = kBlockSize / static_cast<float>(b);
    const float cellZ = kBlockSize / static_cast<float>(a);
    out.Reserve(a * b, false);
    uint32_t seed = 17;
    for (int k = 0; k < a; ++k)
    {
        const float z = (static_cast<float>(k) + 0.5f) * cellZ;
        for (int l = 0; l < b; ++l)
        {
            const float x = (static_cast<float>(l) + 0.5f) * cellX;
            // Walks the normalised probabilities, taking each off r until one exceeds what is
            // left. With weights 1 and 3, r = 0.1 picks the first (0.25), while r = 0.6 runs
            // through to the last. Starting with the last type covers rounding at the end.
            float r = Zek::RandomNext(seed);
            int chosen = brush.types.Count() - 1;
            for (int i = 0; i < brush.types.Count() - 1; ++i)
            {
                const float p = brush.types[i].probability * norm;
                if (p > r)
                {
                    chosen = i;
                    break;
                }
                r -= p;
            }
            const int typeIdx = brush.types[chosen].typeIdx;
            // Not range checked: SanitizeLists has to run before the patterns are built.
            const GrassType& t = types[typeIdx];
            // One random number scales both width and height, so a wide plant is also a tall one.
            const float s = Zek::RandomNextSigned(seed);
            GrassPlant plant;
            // Half the width, because BuildBlock sets the feet at plus and minus this distance. A
            // size of 0.4 with variation 0.5 and s = 1 gives 0.3.
            plant.size.x = (t.size.x + t.size.x * t.variation.x * s) * 0.5f;
            plant.size.y = t.size.y + t.size.y * t.variation.y * s;
            // At jitter 1 the offset reaches half a cell at most, so a plant stays within its own
            // cell and the cover remains even.
            const float jx = Zek::RandomNextSigned(seed) * 0.5f * t.jitter * cellX;
            const float jz = Zek::RandomNextSigned(seed) * 0.5f * t.jitter * cellZ;
            plant.position = Zek::Vector2(x + jx, z + jz);
            plant.type = static_cast<uint8_t>(typeIdx);
            // The clamp only matters for lists that bypassed SanitizeLists: no mask read may leave the block.
            plant.maskColumn = static_cast<uint8_t>(std::clamp(static_cast<int>(plant.position.x * 2.0f), 0, 63));
            // The mask has two samples per unit, so a z of 10.3 reads row 20 and the 32 units of a
            // block span rows 0 to 63.
            plant.maskRow = static_cast<uint8_t>(std::clamp(static_cast<int>(plant.position.y * 2.0f), 0, 63));
            out.Add(plant);
        }
    }
}

// Makes a new grass type for each texture entry of each legacy brush, without merging equal ones,
// and appends it to grassTypes. The result can exceed the limits, so LoadTextures runs
// SanitizeLists afterwards.
void CUndergrowth::ReadLegacyBrushes(const Zek::TArray<LegacyGrassBrush>& legacy, UndergrowthLists& lists)
{
    lists.brushes.Clear();
    for (const LegacyGrassBrush& lb : legacy)
    {
        GrassBrush& brush = lists.brushes.Add();
        brush = GrassBrush();
        brush.density = lb.density;
        brush.conservativeMasking = lb.conservativeMasking;
        for (const LegacyGrassTexture& e : lb.textures)
        {
            GrassType t;
            t.textureIdx = e.idx;
            t.size = Zek::Vector2(e.width.x, e.height.x);
            // Legacy sizes hold a base and an absolute spread, while a grass type holds the spread
            // relative to its size: a width of 0.4 with spread 0.1 becomes 0.25. A zero base gives
            // zero variation instead of a division by zero.
            t.variation = Zek::Vector2(e.width.x != 0.0f ? e.width.y / e.width.x : 0.0f,
                                       e.height.x != 0.0f ? e.height.y / e.height.x : 0.0f);
            t.colorRamp = Zek::Vector2(0.0f, 1.0f);
            t.jitter = e.jitter;
            t.useTexRatio = false;
            GrassBrushType ref;
            ref.typeIdx = lists.grassTypes.Add(t);
            ref.probability = e.probability;
            brush.types.Add(ref);
        }
    }
}

// The reverse of ReadLegacyBrushes, but not without loss: the colour ramp is not written, and a
// width that followed the texture's ratio is written as plain numbers. Reading it back gives a
// 0..1 ramp and useTexRatio false.
void CUndergrowth::WriteLegacyBrushes(const UndergrowthLists& lists, Zek::TArray<LegacyGrassBrush>& legacy)
{
    legacy.Clear();
    for (const GrassBrush& brush : lists.brushes)
    {
        LegacyGrassBrush& lb = legacy.Add();
        lb = LegacyGrassBrush();
        lb.density = brush.density;
        lb.conservativeMasking = brush.conservativeMasking;
        for (const GrassBrushType& ref : brush.types)
        {
            if (ref.typeIdx < 0 || ref.typeIdx >= lists.grassTypes.Count())
                continue;
            const GrassType& t = lists.grassTypes[ref.typeIdx];
            LegacyGrassTexture e;
            e.idx = t.textureIdx;
            e.probability = ref.probability;
            e.jitter = t.jitter;
            e.height = Zek::Vector2(t.size.y, t.variation.y * t.size.y);
            // The width follows from the height and the texture's shape: a 128 by 256 texture on a
            // plant 0.6 high gives 0.3. An unknown texture or one of zero height counts as square.
            if (t.useTexRatio)
            {
                float ratio = 1.0f;
                if (t.textureIdx >= 0 && t.textureIdx < lists.textures.Count())
                {
                    const Zek::Vector2i size = lists.textures[t.textureIdx].size;
                    if (size.y > 0)
                        ratio = static_cast<float>(size.x) / static_cast<float>(size.y);
                }
                e.width = Zek::Vector2(ratio * t.size.y, ratio * t.variation.y * t.size.y);
            }
            else
                e.width = Zek::Vector2(t.size.x, t.variation.x * t.size.x);
            lb.textures.Add(e);
        }
    }
}

// ---- Mask and height ----

bool CUndergrowth::MaskTestSimple(const uint8_t* mask, int x, int z, int surface)
{
    const uint8_t byte = mask[z * (kZoneSamples / 2) + (x >> 1)];
    // Each byte holds two samples, the even x in the high four bits. In a byte of 0x3A, the even
    // sample is surface 3 and the odd one surface 10.
    const int nibble = (x & 1) ? (byte & 0x0F) : (byte >> 4);
    return nibble == surface;
}

// Passes only if the sample and its direct neighbours in x and z all have the surface, which keeps
// plants back from its edges. Neighbours beyond the zone's mask are not tested, so a zone border
// does not count as an edge.
bool CUndergrowth::MaskTestConservative(const uint8_t* mask, int x, int z, int surface)
{
    const int rowBytes = kZoneSamples / 2;
    const uint8_t byte = mask[z * rowBytes + (x >> 1)];
    // The byte holds x and one of its neighbours, so this settles two samples at once. The other x
    // neighbour lies in the byte before or after.
    if ((byte >> 4) != surface || (byte & 0x0F) != surface)
        return false;
    // For x = 4, byte 2 holds samples 4 and 5, and sample 3 is in the low half of byte 1.
    if (!(x & 1) && x > 0 && (mask[z * rowBytes + (x >> 1) - 1] & 0x0F) != surface)
        return false;
    if ((x & 1) && x + 1 < kZoneSamples && (mask[z * rowBytes + (x >> 1) + 1] >> 4) != surface)
        return false;
    for (const int nz : {z - 1, z + 1})
        if (nz >= 0 && nz < kZoneSamples && !MaskTestSimple(mask, x, nz, surface))
            return false;
    return true;
}

// Blends the four heights around a point, at two samples per unit from the zone's corner. A local
// x of 10.25 is sample 20.5, so columns 20 and 21 each count half. The result is in stored height
// steps, which BuildBlock multiplies by the height unit.
float CUndergrowth::SampleHeightBilinear(const Zek::Vector2& point, const Zek::Vector2& corner, const uint16_t* heights)
{
    // Foot points come from plant sizes read from the course: a size that is not a number stands the plant
    // on the zone's first sample.
    auto sample = [](float local)
    {
        const float s = local * 2.0f;
        // The limits reach one sample past the zone on the low side, where the height grid has a
        // border, so a foot just outside still finds a height. The comparison is false for a value
        // that is not a number, which gives -1.
        return s >= -1.0f ? std::min(s, 1025.0f) : -1.0f;
    };
    const float sx = sample(point.x - corner.x);
    const float sz = sample(point.y - corner.y);
    const int x0 = static_cast<int>(std::floor(sx));
    const int z0 = static_cast<int>(std::floor(sz));
    // At the upper limit, x1 falls back to x0 and fx is zero, so nothing past the last column is
    // read.
    const int x1 = std::min(x0 + 1, 1025);
    const int z1 = std::min(z0 + 1, 1025);
    // Sample -1 is stored at index 0, hence the added one in both directions.
    auto h = [heights](int i, int j) { return static_cast<float>(heights[(j + 1) * kHiresEdge + i + 1]); };
    const float fx = sx - static_cast<float>(x0);
    const float fz = sz - static_cast<float>(z0);
    const float a = h(x0, z0) + (h(x1, z0) - h(x0, z0)) * fx;
    const float b = h(x0, z1) + (h(x1, z1) - h(x0, z1)) * fx;
    return a + (b - a) * fz;
}

// ---- Life cycle ----

CUndergrowth::CUndergrowth() = default;
CUndergrowth::~CUndergrowth() = default;

// The rotations, the scene registration and the vertex layout are set up even when disabled; only
// the materials depend on enabled.
void CUndergrowth::Init(bool enabled)
{
    mEnabled = enabled;
    // The fixed seed gives the same rotations on each start. The first number is drawn and
    // dropped.
    uint32_t seed = 7;
    Zek::RandomNextSigned(seed);
    for (Zek::Vector2& r : mRotations)
    {
        const float b = Zek::RandomNextSigned(seed);
        r = Zek::Vector2(std::cos(2.0f * Zek::kPi * b), std::sin(2.0f * Zek::kPi * b));
    }
    SceneServices_SetUndergrowth(this);
    if (!gRenderer)
        return;
    // Has to match GrassVertex field by field: position and top as three floats each, then info as
    // four bytes read as integers.
    static const int kLayout[] = {VA_POSITION, VF_FLOAT3, VA_NORMAL, VF_FLOAT3, VA_TC0, VF_UBYTE4_INT, 0, VF_END};
    mLayout = gRenderer->RegisterVertexLayout(kLayout);
    if (!enabled)
        return;
    mLibrary = gResourceFactory.LoadMaterialLib(kMaterialLibrary, -1);
    mMaterial = gResourceFactory.GetMaterial("Undergrowth", true, nullptr);
    mDepthMaterial = gResourceFactory.GetMaterial("Undergrowth_Depth", true, nullptr);
    SetupProgram(mMaterial);
    SetupProgram(mDepthMaterial);
}

void CUndergrowth::Shutdown()
{
    SceneServices_SetUndergrowth(nullptr);
    if (!mEnabled)
        return;
    for (UndergrowthBlock& b : mBlocks)
    {
        // The geometry refers to the block's vertex buffer and to the shared index buffer, so it
        // is destroyed before either of them.
        b.geom.Destroy();
        if (b.vertexBuffer && gRenderer)
            gRenderer->DestroyVertexBuffer(b.vertexBuffer);
        b.vertexBuffer = nullptr;
        b.vertexCapacity = 0;
    }
    if (mIndexBuffer && gRenderer)
        gRenderer->DestroyIndexBuffer(mIndexBuffer);
    mIndexBuffer = nullptr;
    mIndexPlants = 0;
    if (mMaterial)
        gResourceFactory.ReleaseMaterial(&mMaterial);
    if (mDepthMaterial)
        gResourceFactory.ReleaseMaterial(&mDepthMaterial);
    if (mLibrary >= 0)
        gResourceFactory.UnloadMaterialLib(mLibrary);
    mLibrary = -1;
}

bool CUndergrowth::IsEnabled() const
{
    return mEnabled && ug_Enabled.GetBool();
}

// Forgets which ground each block covers but keeps the vertex buffers, so BuildBlock can fill them
// again without new allocations.
void CUndergrowth::Reset()
{
    // No camera position should give this key, so the next UpdateAt sees a change and fills the
    // window again.
    mCentre = Zek::Vector2i(UndergrowthBlock::kNoKey, UndergrowthBlock::kNoKey);
    mWindowList.Clear();
    mRenderList.Clear();
    mCache.Reset();
    for (UndergrowthBlock& b : mBlocks)
    {
        b.key = Zek::Vector2i(UndergrowthBlock::kNoKey, UndergrowthBlock::kNoKey);
        // An index count of -1 means not built yet, while 0 means built with no grass on it.
        b.indexCount = -1;
    }
    mShaderArraysDirty = true;
}

void CUndergrowth::LoadTextures()
{
    if (!mEnabled)
        return;
    Reset();
    UndergrowthLists& lists = gUndergrowthLists;
    // Settings files of version 6 and older describe their grass in the legacy brushes.
    if (lists.brushes.IsEmpty() && !lists.legacyBrushes.IsEmpty())
        ReadLegacyBrushes(lists.legacyBrushes, lists);
    // Comes before the patterns, which use type indices unchecked, and after the legacy
    // conversion, whose types need the same checks.
    SanitizeLists(lists);
    // One pattern per brush at the same index, so BuildBlock can use a surface's brush number for
    // both lists.
    mPatterns.SetCount(lists.brushes.Count());
    if (lists.brushes.IsEmpty())
        return;
    LoadAtlas();
    for (int i = 0; i < lists.brushes.Count(); ++i)
        BuildBrushPattern(lists.brushes[i], lists.grassTypes, mPatterns[i]);
}

void CUndergrowth::LoadAtlas()
{
    const UndergrowthLists& lists = gUndergrowthLists;
    // Tracks the shortest side of any texture in the atlas, which limits how far it may be
    // minified.
    int smallest = 65536;
    for (const UndergrowthTexture& t : lists.textures)
        smallest = std::min(smallest, std::min(t.size.x, t.size.y));
    if (mAtlas)
        gResourceFactory.ReleaseTexture(&mAtlas);
    mTextureUv.SetCount(lists.textures.Count());
    // The whole texture is the default, and it stays in use when there is no renderer, no atlas or
    // an atlas without a size.
    for (Zek::Vector4& uv : mTextureUv)
        uv = Zek::Vector4(0.0f, 0.0f, 1.0f, 1.0f);
    if (!gRenderer)
        return;
    const Zek::CStrL path = MakeCoursePath("foliage/", "ug_dif.dds");
    mAtlas = gResourceFactory.GetTexture(path.GetBuffer(), FILTER_BILINEAR, WRAP_CLAMP, 0, true, 0);
    if (!mAtlas)
        return;
    // Beyond this level the smallest image would shrink below one texel and mix with its
    // neighbours: a shortest side of 64 stops at level 6.
    if (smallest > 0)
        gRenderer->SetTextureLodRange(mAtlas, 0.0f, std::floor(std::log2(static_cast<float>(smallest))));
    const float w = static_cast<float>(mAtlas->width);
    const float h = static_cast<float>(mAtlas->height);
    if (w <= 0.0f || h <= 0.0f)
        return;
    for (int i = 0; i < lists.textures.Count(); ++i)
    {
        const UndergrowthTexture& t = lists.textures[i];
        // Pulled in by half a texel on each side so that bilinear filtering does not pick up the
        // next image. An image at 0 with width 64 in a 256 wide atlas runs from 0.5 / 256 to 63.5
        // / 256.
        mTextureUv[i] = Zek::Vector4((t.pos.x + 0.5f) / w, (t.pos.y + 0.5f) / h, (t.pos.x + t.size.x - 0.5f) / w,
                                     (t.pos.y + t.size.y - 0.5f) / h);
    }
}

void CUndergrowth::UnloadCourse()
{
    if (!mEnabled)
        return;
    if (mAtlas)
        gResourceFactory.ReleaseTexture(&mAtlas);
    gUndergrowthLists.textures.Clear();
    gUndergrowthLists.grassTypes.Clear();
    for (GrassBrush& b : gUndergrowthLists.brushes)
        b.types.Clear();
    gUndergrowthLists.brushes.Clear();
    mPatterns.Clear();
    mTextureUv.Clear();
    // The cached blocks were grown from the lists just cleared, so none may be reused for the next
    // course.
    Reset();
}

// ---- Per frame ----

void CUndergrowth::Update(CCamera* camera)
{
    if (!camera)
        return;
    UpdateAt(camera->GetPosition(), camera->GetFrustum());
}

void CUndergrowth::UpdateAt(const Zek::Vector3& position, const Zek::Frustum& frustum)
{
    mStats = UpdateStats();
    if (!IsEnabled() || gUndergrowthLists.brushes.IsEmpty())
        return;
    const Zek::Vector2i key(Landscape_GridCell(position.x, 1.0f / kBlockSize),
                            Landscape_GridCell(position.z, 1.0f / kBlockSize));
    // The window list changes only when the camera enters another block; within a block, the frame
    // just culls and builds.
    if (key.x != mCentre.x || key.y != mCentre.y)
    {
        mCentre = key;
        mWindowList.Clear();
        Zek::TSmallArray<Zek::Vector2i, 49> missing;
        for (int z = key.y - kWindowRadius; z <= key.y + kWindowRadius; ++z)
            for (int x = key.x - kWindowRadius; x <= key.x + kWindowRadius; ++x)
            {
                // All lookups come before the first insert. Each hit moves its slot to the back of
                // the cache order, so the inserts below evict blocks outside the window, provided
                // the cache holds at least a full window.
                const int slot = mCache.Find(Zek::Vector2i(x, z));
                if (slot >= 0)
                {
                    mWindowList.Add(slot);
                    ++mStats.found;
                }
                else
                    missing.Add(Zek::Vector2i(x, z));
            }
        for (int i = 0; i < missing.Count(); ++i)
        {
            const Zek::Vector2i k = missing[i];
            const int slot = mCache.Insert(k);
            UndergrowthBlock& b = mBlocks[slot];
            b.key = k;
            b.indexCount = -1;
            // The ground height is unknown until the block is built, so a tall box stands in for
            // the culling test. BuildBlock narrows it to the grass it made.
            b.box = Zek::AABB(Zek::Vector3(k.x * kBlockSize, -1024.0f, k.y * kBlockSize),
                              Zek::Vector3(k.x * kBlockSize + kBlockSize, 1024.0f, k.y * kBlockSize + kBlockSize));
            mWindowList.Add(slot);
            ++mStats.inserted;
        }
    }
    mRenderList.Clear();
    bool builtThisFrame = false;
    for (int i = 0; i < mWindowList.Count(); ++i)
    {
        const int slot = mWindowList[i];
        UndergrowthBlock& b = mBlocks[slot];
        if (!frustum.IntersectsAABB(b.box))
            continue;
        // Called only for its effect on the order: visible blocks become the most recently used,
        // so blocks out of view are evicted first.
        mCache.Find(b.key);
        if (b.indexCount != -1)
            mRenderList.Add(slot);
        else if (!builtThisFrame)
        {
            // One attempt per frame, whether or not the zone under the block is there yet.
            builtThisFrame = true;
            // On failure the block keeps its -1 and is tried again in a later frame.
            if (BuildBlock(slot))
            {
                ++mStats.built;
                mRenderList.Add(slot);
            }
        }
    }
}

// Returns false when the block cannot be built now and should be tried again, and true once its
// content is settled, even if no plant grew there.
bool CUndergrowth::BuildBlock(int slot)
{
    UndergrowthBlock& block = mBlocks[slot];
    const Zek::Vector3 centre = block.box.GetCenter();
    TerrainZone* zone = gZoneManager.FindZoneAt(centre, ZONE_HIRES_HEIGHTS | ZONE_SURFACE_MASK);
    if (!zone || !zone->hires)
        return false;
    const Zek::Vector2 corner(block.key.x * kBlockSize, block.key.y * kBlockSize);
    const int localX = static_cast<int>(corner.x - zone->origin.x);
    const int localZ = static_cast<int>(corner.y - zone->origin.y);
    // The mask reads below cover 64 by 64 samples from this corner, so the block has to lie wholly
    // inside the zone.
    if (localX < 0 || localZ < 0 || localX + 32 > kZoneSize || localZ + 32 > kZoneSize)
        return false;
    const uint8_t* mask = zone->hires->surfaceMask;
    const int maskX = localX * 2;
    const int maskZ = localZ * 2;

    // Surfaces with a brush present in the block, ascending.
    bool marked[16] = {};
    const int surfaceCount = gLandscapeSettings.GetSurfaceCount();
    if (surfaceCount > 0)
        for (int r = 0; r < 64; ++r)
        {
            // Two samples per byte and two per unit make the byte offset in x equal localX, so 32
            // bytes cover the block's 64 samples. For localX = 64, the first sample is 128, in
            // byte 64.
            const uint8_t* row = mask + (maskZ + r) * (kZoneSamples / 2) + localX;
            for (int c = 0; c < 32; ++c)
            {
                marked[row[c] >> 4] = true;
                marked[row[c] & 0x0F] = true;
            }
        }

    if (!gScratchHeap)
    {
        AddDebugText("Out of mem");
        return false;
    }
    // Vertices are gathered here because their number is unknown until the mask has been tested.
    // Each exit from here on has to free the block.
    auto* vertices = static_cast<GrassVertex*>(gScratchHeap->Alloc(kScratchBytes));
    if (!vertices)
    {
        AddDebugText("Out of mem");
        return false;
    }

    const float unit = gLandscapeSettings.GetHeightUnit();
    const uint16_t* heights = zone->hires->heights;
    int count = 0;
    float low = 1e30f;
    float high = -1e30f;
    for (int s = 0; s < 16 && s < surfaceCount; ++s)
    {
        // A surface that does not occur in the block is passed over without testing its whole
        // pattern against the mask.
        if (!marked[s])
            continue;
        const int brushIdx = gLandscapeSettings.GetSurface(s)->brush;
        if (brushIdx < 0 || brushIdx >= mPatterns.Count())
            continue;
        const bool conservative = gUndergrowthLists.brushes[brushIdx].conservativeMasking;
        const Zek::TArray<GrassPlant>& pattern = mPatterns[brushIdx];
        // The limit counts the plants of all surfaces together, which keeps the writes within the
        // scratch memory; surfaces with higher numbers get what is left.
        for (int i = 0; i < pattern.Count() && count < kMaxPlantsPerBlock; ++i)
        {
            const GrassPlant& plant = pattern[i];
            const int mx = maskX + plant.maskColumn;
            const int mz = maskZ + plant.maskRow;
            if (!(conservative ? MaskTestConservative(mask, mx, mz, s) : MaskTestSimple(mask, mx, mz, s)))
                continue;
            const Zek::Vector2 p = corner + plant.position;
            // The turn depends only on the plant's place in the pattern, so it is the same
            // whenever the block is rebuilt. The table repeats after 256 plants.
            const Zek::Vector2 a = mRotations[i & 255] * plant.size.x;
            // The second offset is the first turned by 90 degrees, which makes the two quads cross
            // in the middle.
            const Zek::Vector2 b(-a.y, a.x);
            const Zek::Vector2 feet[4] = {p - a, p + a, p - b, p + b};
            float h[4];
            // Each foot gets its own height, so the quads follow a slope instead of floating on
            // one side.
            for (int k = 0; k < 4; ++k)
                h[k] = SampleHeightBilinear(feet[k], zone->origin, heights) * unit;
            low = std::min(low, h[0]);
            high = std::max(high, h[0] + plant.size.y);
            // Each plant owns eight vertices, four per quad, which is the layout
            // RebuildIndexBuffer assumes.
            GrassVertex* v = vertices + count * 8;
            for (int quad = 0; quad < 2; ++quad)
            {
                const Zek::Vector2& f0 = feet[quad * 2];
                const Zek::Vector2& f1 = feet[quad * 2 + 1];
                const float h0 = h[quad * 2];
                const float h1 = h[quad * 2 + 1];
                const struct
                {
                    const Zek::Vector2* f;
                    float y;
                    bool top;
                } corners[4] = {
                    {&f0, h0, false}, {&f1, h1, false}, {&f1, h1 + plant.size.y, true}, {&f0, h0 + plant.size.y, true}};
                for (int c = 0; c < 4; ++c)
                {
                    GrassVertex& out = v[quad * 4 + c];
                    out.position[0] = corners[c].f->x;
                    out.position[1] = corners[c].y;
                    out.position[2] = corners[c].f->y;
                    out.top[0] = 0.0f;
                    out.top[1] = corners[c].top ? 1.0f : 0.0f;
                    out.top[2] = 0.0f;
                    out.info[0] = plant.type;
                    // Corners 0 and 1 are at the foot, 2 and 3 at the top, going round the quad.
                    // UploadShaderArrays lists the four texture corners of each type in this same
                    // order.
                    out.info[1] = static_cast<uint8_t>(c);
                    out.info[2] = corners[c].top ? 1 : 0;
                    out.info[3] = 0;
                }
            }
            ++count;
        }
    }

    // Two quads of two triangles make 12 indices per plant. A count of zero also marks the block
    // as built, so it is not tried again.
    block.indexCount = count * 12;
    if (count == 0)
    {
        // Moves the box of an empty block far up, where the frustum test no longer picks it.
        block.box.min.y = 1e30f;
        block.box.max.y = 1e30f;
        gScratchHeap->Free(vertices);
        return true;
    }
    block.box.min.y = low;
    block.box.max.y = high;
    if (gRenderer)
    {
        bool newVb = false;
        // A slot keeps its buffer when it is given other ground, and only a larger plant count
        // needs a new one.
        if (!block.vertexBuffer || block.vertexCapacity < count * 8)
        {
            block.geom.Destroy();
            if (block.vertexBuffer)
                gRenderer->DestroyVertexBuffer(block.vertexBuffer);
            block.vertexBuffer = gRenderer->CreateVertexBuffer(sizeof(GrassVertex), count * 8, 0, nullptr);
            // A failed creation leaves the capacity at zero, so a later build of this slot tries
            // again.
            block.vertexCapacity = block.vertexBuffer ? count * 8 : 0;
            newVb = true;
        }
        if (block.vertexBuffer)
            block.vertexBuffer->Update(vertices, count * 8 * static_cast<int>(sizeof(GrassVertex)), 0);
        // The index pattern is the same for every block, so one buffer long enough for the fullest
        // block serves them all.
        const bool newIb = !mIndexBuffer || mIndexPlants < count;
        if (newIb)
            RebuildIndexBuffer(count);
        if (newIb)
        {
            // RebuildIndexBuffer destroyed the geometry of all blocks along with the old buffer,
            // so each block that has vertices is set up again, this one included.
            for (UndergrowthBlock& other : mBlocks)
                if (other.vertexBuffer)
                    other.geom.Init(mLayout, other.vertexBuffer, mIndexBuffer, 0, 0);
        }
        else if (newVb && block.vertexBuffer)
            block.geom.Init(mLayout, block.vertexBuffer, mIndexBuffer, 0, 0);
    }
    gScratchHeap->Free(vertices);
    return true;
}

// Destroys the geometry of every block, since all of it refers to the old index buffer. The caller
// has to set it up again afterwards.
void CUndergrowth::RebuildIndexBuffer(int plants)
{
    for (UndergrowthBlock& b : mBlocks)
        b.geom.Destroy();
    if (mIndexBuffer)
        gRenderer->DestroyIndexBuffer(mIndexBuffer);
    // 8191 plants use 65,528 vertices and still fit 16-bit indices; one more plant makes 65,536
    // and switches to 32 bits.
    const bool is32 = plants * 8 > 65528;
    Zek::TArray<uint32_t> indices;
    indices.SetCount(plants * 12);
    static const uint32_t kQuad[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    // Moves the two-quad pattern on by eight vertices per plant: plant 2 uses vertices 16 to 23.
    for (int j = 0; j < plants; ++j)
        for (int k = 0; k < 12; ++k)
            indices[j * 12 + k] = kQuad[k] + 8u * static_cast<uint32_t>(j);
    mIndexBuffer = gRenderer->CreateIndexBuffer(is32, plants * 12, 0, nullptr);
    if (mIndexBuffer)
        mIndexBuffer->WriteIndices(indices.GetData(), plants * 12);
    // Zero after a failure makes the next block that has grass try again.
    mIndexPlants = mIndexBuffer ? plants : 0;
}

void CUndergrowth::UploadShaderArrays()
{
    const UndergrowthLists& lists = gUndergrowthLists;
    const int n = std::min(lists.grassTypes.Count(), kMaxGrassTypes);
    float uv[kMaxGrassTypes * 4 * 2] = {};
    float ramp[kMaxGrassTypes * 2] = {};
    for (int i = 0; i < n; ++i)
    {
        const GrassType& t = lists.grassTypes[i];
        Zek::Vector4 r(0.0f, 0.0f, 1.0f, 1.0f);
        if (t.textureIdx >= 0 && t.textureIdx < mTextureUv.Count())
            r = mTextureUv[t.textureIdx];
        // Four corners per type, so the corners of type i start at vector 4 * i. The order matches
        // the corner numbers BuildBlock writes.
        const float corners[8] = {r.x, r.y, r.z, r.y, r.z, r.w, r.x, r.w};
        std::memcpy(uv + i * 8, corners, sizeof(corners));
        ramp[i * 2] = t.colorRamp.x;
        ramp[i * 2 + 1] = t.colorRamp.y;
    }
    // Both programs need the texture corners, as the depth pass draws the same quads; the colour
    // ramp goes to the colour program alone.
    for (Material* m : {mDepthMaterial, mMaterial})
    {
        if (!m || !m->program || n == 0)
            continue;
        gRenderer->BindProgram(m->program);
        gRenderer->SetUniformVec2Array(SLOT_GRASS_UV, uv, n * 4);
        if (m == mMaterial)
            gRenderer->SetUniformVec2Array(SLOT_GRASS_COLOR_RAMP, ramp, n);
    }
    mShaderArraysDirty = false;
}

void CUndergrowth::Render(int passKind)
{
    if (!IsEnabled() || mRenderList.IsEmpty() || !mIndexBuffer || !gRenderer)
        return;
    // Done before the material is bound, because the upload binds both programs itself and would
    // leave the wrong one active.
    if (mShaderArraysDirty)
        UploadShaderArrays();
    // Pass kinds 0 and 2 draw in colour; the others use the depth material.
    const bool colour = passKind == 0 || passKind == 2;
    if (passKind == 3)
        AddDebugText("Undergrowth cast uses Depth-shader. This is not completely done. CAST should not write normals");
    Material* material = colour ? mMaterial : mDepthMaterial;
    if (!material || !material->program)
        return;
    gRenderer->BindMaterial(material);
    StdUniforms_PerFrame(material->program);
    if (mAtlas)
        gRenderer->BindTexture(0, mAtlas);
    if (colour)
    {
        // Without the ortho detail texture the grass takes its colour from the zone's world texture alone,
        // rather than vanishing for a frame whenever the detail is not ready.
        const bool detail = gOrthoDetail.IsValid() && gOrthoDetail.target;
        const float distance = t_DetailTextureDistance.GetFloat();
        if (detail)
            gRenderer->BindTexture(3, gOrthoDetail.target);
        gRenderer->SetUniformVec4(SLOT_DETAIL_MAD, detail ? gOrthoDetail.uvTransform : Zek::Vector4(0, 0, 0, 0));
        // The blend scale is the inverse of the detail distance; a distance of zero or less gives
        // 0 and avoids the division.
        gRenderer->SetUniformVec2f(SLOT_DETAIL_BLEND, detail && distance > 0.0f ? 1.0f / distance : 0.0f,
                                   t_DetailWorldMixFactor.GetFloat());
        gRenderer->SetUniformVec2(SLOT_TERRAIN_SPECULAR, gLandscapeSettings.specular);
    }
    for (int i = 0; i < mRenderList.Count(); ++i)
    {
        UndergrowthBlock& b = mBlocks[mRenderList[i]];
        // Skips blocks that are empty or have no geometry, as happens when a buffer could not be
        // created.
        if (b.indexCount <= 0 || !b.geom.vao)
            continue;
        // Looked up again for each draw, since the zone the block was built from may be gone by
        // now. No particular data is asked for.
        TerrainZone* zone = gZoneManager.FindZoneAt(b.box.GetCenter(), 0);
        if (!zone)
            continue;
        float mad[4];
        zone->GetUvTransform(mad);
        gRenderer->SetUniformVec4(SLOT_ZONE_MAD, Zek::Vector4(mad[0], mad[1], mad[2], mad[3]));
        gRenderer->BindTexture(2, zone->GetLightTexture());
        if (colour)
            gRenderer->BindTexture(1, zone->GetWorldTexture());
        gRenderer->BindGeom(&b.geom);
        gRenderer->DrawGeom(&b.geom, 0, b.indexCount, PRIM_TRIANGLES);
    }
    if (colour && ug_Debug.GetInt() != 0)
        DrawBlockDebug();
}

void CUndergrowth::DrawBlockDebug()
{
    // The labels face the camera: its world orientation, moved to each block.
    Zek::Matrix4 facing = gRenderGlobals.current.view.InverseRigid();
    for (int i = 0; i < mRenderList.Count(); ++i)
    {
        const UndergrowthBlock& b = mBlocks[mRenderList[i]];
        // Colours the blocks like a chessboard, so neighbours can be told apart.
        const bool odd = ((b.key.x + b.key.y) & 1) != 0;
        Draw2D_SetColor(odd ? Zek::Color(200, 100, 100, 128) : Zek::Color(100, 100, 200, 128));
        DebugDraw_AABB(b.box);
        const Zek::Vector3 centre = b.box.GetCenter();
        facing.SetTranslation(Zek::Vector3(centre.x, b.box.max.y, centre.z));
        DrawStrokeText(gStrokeFont, facing, 5.0f, true, Zek::Color(255, 255, 255, 255), "%d,%d", b.key.x, b.key.y);
    }
}

// Draws a map of the cache in a corner viewport, 448 units wide on 300 pixels and centred on the
// camera. Viewport, projection and line width are changed for the map and put back at the end.
void CUndergrowth::DrawDebug(CCamera* camera)
{
    const int mode = ug_Debug.GetInt();
    if (!IsEnabled() || mode == 0 || !camera || !gRenderer)
        return;
    constexpr float kHalf = 224.0f;
    constexpr int kPixels = 300;
    const Zek::Vector3 eye = camera->GetPosition();
    // Sends out what is already queued, which would otherwise be drawn with the map's viewport and
    // projection.
    Draw2D_Flush();
    const ViewportRect viewport = gRenderer->GetViewport();
    gRenderer->SetViewportRect(0, 0, kPixels, kPixels);
    // Straight down on the ground: x to the right, low z at the top.
    OverrideRenderProjection(
        Zek::Matrix4::Ortho(eye.x - kHalf, eye.x + kHalf, eye.z - kHalf, eye.z + kHalf, 0.0f, 100.0f));
    const float lineWidth = gDraw2D.lineWidth;
    // One pixel expressed in world units, about 1.49, since the projection is in units.
    Draw2D_SetLineWidth(2.0f * kHalf / kPixels);
    const Zek::Color black(0, 0, 0, 255);
    for (int i = 0; i < mCache.GetCapacity(); ++i)
    {
        const int slot = mCache.GetSlotInOrder(i);
        const UndergrowthBlock& b = mBlocks[slot];
        if (b.key.x == UndergrowthBlock::kNoKey && b.key.y == UndergrowthBlock::kNoKey)
            continue;
        const int number = i + 1;
        Zek::Color fill;
        if (mode == 1)
        {
            const bool inWindow = std::find(mWindowList.begin(), mWindowList.end(), slot) != mWindowList.end();
            const bool drawn = std::find(mRenderList.begin(), mRenderList.end(), slot) != mRenderList.end();
            // Green blocks are in the window and drawn, blue ones in the window only, and red ones
            // are just kept in the cache.
            fill = inWindow && drawn ? Zek::Color(80, 180, 80, 255)
                   : inWindow        ? Zek::Color(80, 80, 180, 255)
                                     : Zek::Color(180, 80, 80, 255);
        }
        else
        {
            // Shades by place in the cache order, from the oldest in dark grey to the newest in
            // white: number 1 gives 35 and number 64 gives 255.
            const uint8_t level = static_cast<uint8_t>(32.0f + (static_cast<float>(number) / 64.0f) * 223.0f);
            fill = Zek::Color(level, level, level, 255);
        }
        const Zek::Vector2 lo(b.key.x * kBlockSize, b.key.y * kBlockSize);
        const Zek::Vector2 hi = lo + Zek::Vector2(kBlockSize, kBlockSize);
        Draw2D_Quad4(lo, Zek::Vector2(hi.x, lo.y), hi, Zek::Vector2(lo.x, hi.y), gDraw2D.white, fill, false);
        Draw2D_RectOutline(lo.x, lo.y, hi.x, hi.y, black);
        // A circle marks a block that has been built, including one that turned out empty.
        if (b.indexCount >= 0)
            Draw2D_CircleOutline((lo + hi) * 0.5f, 5.0f, 16, black);
    }
    Draw2D_CircleOutline(eye.XZ(), 1.0f, 16, black);
    Draw2D_FrustumTopView(camera->GetFrustum(), black);
    // The map has to be sent out before the projection and viewport are restored.
    Draw2D_Flush();
    Draw2D_SetLineWidth(lineWidth);
    RestoreRenderProjection();
    gRenderer->SetViewportRect(viewport.x, viewport.y, viewport.width, viewport.height);
    if (mode > 1)
        AddDebugText("UG: visible blocks: %d", mRenderList.Count());
}
