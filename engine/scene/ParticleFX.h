#pragma once
// Particle effects: a drawable that emits particles from its entity, moves them on the CPU every frame and
// draws each as a camera-facing quad in world space. Continuous emission ("Looped"), bursts armed by
// Start, three at a time on demand ("SpawnSingle"); a cone emitter at the entity or a square area emitter
// in its XZ plane; a constant force, damping, growth, random kicks, a colour fading out over the last
// second and frames of a texture atlas. With "UseMesh" the particles drive copies of the entity's children
// (under the entity "EffectItems") instead of quads.
//
// The geometry and the material are made by Rebuild: a halo effect when it joins the scene, any other
// effect on its first Update or Start (and whenever NumParticles no longer matches the geometry).
//
// Main thread only.
#include "engine/core/Array.h"
#include "engine/core/Color.h"
#include "engine/core/Matrix4.h"
#include "engine/core/Str.h"
#include "engine/core/Vector.h"
#include "engine/render/HwBuffer.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Drawable.h"

#include <cstdint>

class CConsoleVar;
class Entity;
class Material;

struct FxParticle
{
    Zek::Vector3 position;
    Zek::Vector2 corners[4];
    Zek::Vector3 velocity;
    Zek::Color colour;
    float size;
    float life;
    float kickTimer;
};

struct ParticleVertex
{
    float position[3];
    uint8_t colour[4];
    float uv[2];
};
static_assert(sizeof(ParticleVertex) == 24, "particle vertices are 24 bytes");

// "fx_update": off freezes every effect (Update and Rebuild return at once). "fx_render": off skips the
// main submission of every effect.
extern CConsoleVar fx_update;
extern CConsoleVar fx_render;

class ParticleFX : public Drawable
{
    ZEL_COMPONENT_TYPE(ParticleFX, Drawable)
    ZEK_POOLED_CLASS(ParticleFX)

public:
    // 16-bit indices address at most this many quads.
    static constexpr int kMaxParticles = 16384;

    ParticleFX();
    ~ParticleFX() override;

    cJSON* Save() override;
    void Load(const cJSON* json) override;
    void OnAddedToScene() override;
    void Update(float dt) override;
    int Submit(CCamera* camera) override;
    // Its particles and their quads, and, drawn with its entity's children ("UseMesh"), a copy of a child for each
    // particle (childrenBytes: what the children hold) under the item entity.
    static int64_t MadeBytes(const cJSON* json, int64_t childrenBytes);

    // Geometry, material, atlas and items for count particles (clamped to 0..kMaxParticles).
    void Rebuild(int count);
    void Start(bool restart);
    void SetMaterial(const char* name);
    void Spawn();
    // Only on an empty effect: clears the particles and re-arms a whole burst.
    void ResetBurst();
    // Writes the live particles' quads, facing the camera's right and up vectors, into the vertex buffer.
    void WriteVertices(const Zek::Vector3& right, const Zek::Vector3& up);
    int GetLiveCount() const { return particles.Count(); }
    bool IsBuilt() const { return mBuilt; }

    // Parameters (JSON keys in the comments where the name differs).
    Zek::CStr albedo;
    bool atlas = false;
    int32_t atlasSideLength = 4;
    bool worldRelative = false;
    bool initialActive = true;
    bool looped = true;
    int32_t numParticles = 50;
    float freq = 5.0f;
    float burstLength = 1.0f;
    float lifeTime = 3.0f;
    bool spawnSingle = false;
    int32_t emitterGeom = 0;
    float emitterSpeedMin = 1.0f;     // "EmitterSpeed_x"
    float emitterSpeedMax = 2.0f;     // "EmitterSpeed_y"
    float emitterAngleInner = 0.0f;   // "EmitterAngle_inner"
    float emitterAngleOuter = 45.0f;  // "EmitterAngle_outer"
    float emitterSize = 0.1f;         // "EmitterSize"
    Zek::Vector3 emitterSpeedY{-1.0f, 1.0f, 0.0f};
    Zek::Vector3 emitterSpeedZ{-1.0f, 1.0f, 0.0f};
    float emitterAreaLength = 10.0f;
    bool brownian = false;
    Zek::Vector3 forces{0.0f, 0.0f, 0.0f};  // "Forces_x", "Forces_y", "Forces_z"
    float growth = 0.1f;
    float damping = 0.0f;
    Zek::Vector3 colour{1.0f, 1.0f, 1.0f};  // "Col_r", "Col_g", "Col_b"
    bool drawExtra = false;
    bool useMesh = false;
    bool isHalo = false;

    // Run-time state.
    Zek::TPodArray<FxParticle> particles;
    float spawnTimer = 0.0f;
    bool burst = false;
    int32_t burstRemainder = 0;
    bool active = false;
    int32_t atlasFrame = 0;
    int32_t atlasFrameCount = 16;
    float atlasCellSize = 0.25f;
    Zek::CStr materialName;
    Material* material = nullptr;
    Submesh submesh;
    GlGeom geom;
    Entity* itemEntity = nullptr;
    Zek::Matrix4 drawExtraMatrix{Zek::kIdentity};

private:
    // Builds on first use, so an effect made from a file draws without anyone calling Rebuild.
    void EnsureBuilt();
    bool mBuilt = false;
    int32_t mBuiltCount = -1;
};

bool RegisterParticleFXType(int reserve);
