#pragma once
// The terrain's drawing: the terrain materials with their uniform and sampler table, the GPU objects of
// the patch system, the zone manager as the scene sees it (cull, sort keys, draw), the loading indicator
// and the stage timer of the timings.
//
// Main thread only.

#include "engine/core/Array.h"
#include "engine/core/Color.h"
#include "engine/core/Vector.h"

#include <chrono>
#include <cstdint>

class Material;
class Texture;
struct TerrainZone;

// Uniform slots and texture units of every terrain program.
enum TerrainUniformSlot
{
    TERRAIN_U_DETAIL_BLEND = 13,
    TERRAIN_U_PATCH_CENTER = 14,
    TERRAIN_U_DETAIL_TILE = 15,
    TERRAIN_U_WORLD_TO_MASK = 16,
    TERRAIN_U_ZONE_MAD = 17,
    TERRAIN_U_DETAIL_IDX = 18,
    TERRAIN_U_DETAIL_AVG = 19,
    TERRAIN_U_SPECULAR = 20,
};

enum TerrainTextureUnit
{
    TERRAIN_UNIT_WORLD = 0,
    TERRAIN_UNIT_LIGHT = 1,
    TERRAIN_UNIT_DETAIL_MASK = 2,
    TERRAIN_UNIT_DETAIL0 = 3,
};

// Timings of a few stages: per stage a ring of the last 64 samples (milliseconds) with their sum and the
// largest sample seen.
template <int N>
class CStageTimer
{
public:
    void Reset()
    {
        mStage = 0;
        mStart = Clock::now();
    }
    // Adds the time since the last Reset or Lap to the current stage.
    void Record() { RecordMs(std::chrono::duration<float, std::milli>(Clock::now() - mStart).count()); }
    void RecordMs(float ms)
    {
        Stage& s = mStages[mStage];
        s.sum += ms - s.samples[s.next];
        s.samples[s.next] = ms;
        if (ms > s.maximum)
            s.maximum = ms;
        s.next = static_cast<uint8_t>((s.next + 1) & 63);
    }
    void Lap()
    {
        Record();
        if (mStage + 1 < N)
            ++mStage;
        mStart = Clock::now();
    }
    float GetAverageMs(int stage) const { return mStages[stage].sum / 64.0f; }
    float GetMaximumMs(int stage) const { return mStages[stage].maximum; }
    int GetStage() const { return mStage; }

private:
    using Clock = std::chrono::steady_clock;
    struct Stage
    {
        float samples[64] = {};
        float sum = 0.0f;
        float maximum = 0.0f;
        uint8_t next = 0;
    };
    Clock::time_point mStart = Clock::now();
    Stage mStages[N];
    uint8_t mStage = 0;
};

// Loads the terrain materials (once per program) and gives them their uniform and sampler table; false
// without a renderer or when the library does not load.
bool TerrainRender_LoadMaterials();
void TerrainRender_ReleaseMaterials();
// The colour material of a patch with that many detail layers (0..4), "Terrain_DepthOnly",
// "ShadowCast_World" and "UniformColor"; null when not loaded.
Material* TerrainRender_GetColorMaterial(int layers);
Material* TerrainRender_GetDepthMaterial();
Material* TerrainRender_GetShadowMaterial();
// The texture of a zone slot that is not resident.
Texture* TerrainRender_GetWhiteTexture();
// Registers the terrain uniform slots and sampler units on a material's program.
void TerrainRender_BindProgramTable(Material* material);
// For the bound terrain program: the detail mask on its unit, the detail textures of up to four detail
// indices (into the landscape settings' table) on the units after it and their average colours in
// "_DetailAvg". An index past the table binds the default texture with a zero colour.
void BindDetailTextures(const uint8_t* detailIndices, int count, Texture* detailMask);
// The zone's detail mask, or "$white" while it has none.
Texture* TerrainRender_GetDetailMask(const TerrainZone& zone);
// "_WorldToMask": scale and offset mapping the world square a..b of the zone at origin onto its detail
// mask, inset by one texel of the 576-texel mask.
Zek::Vector4 TerrainRender_WorldToMask(const Zek::Vector2& a, const Zek::Vector2& b, const Zek::Vector2& origin,
                                       float zoneSize);

// Installs the zone manager as the scene's, the GL patch objects and the zone contents host.
void TerrainRender_Install();
void TerrainRender_Uninstall();

// The loading indicator's fade at a load progress: min(progress * 10, 1); 0 once loading is done.
float TerrainLoadingFade(float progress);
// The spinner and bar while the zones around the camera stream in; offset moves it up, in pixels.
void DrawTerrainLoadingProgress(float offset);
