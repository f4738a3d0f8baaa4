#pragma once
// A small mass-spring cloth for flags and banners: an N x N grid pinned along one edge, integrated with
// damped Verlet steps at a fixed rate under gravity and wind, held by structural, shear and flexion
// springs (the first two kinds with clamped lengths), and drawn as a two-sided mesh.
//
// ClothComponent places a cloth in the scene; components with the same "ClothRef" share one simulation
// and one mesh through gClothCache. A shared cloth advances in the first Submit of a frame, so a cloth
// nobody draws does not move and several views step it once. The golf pin's flag uses ClothSim and
// ClothMesh directly.
//
// Main thread only.
#include "engine/core/Array.h"
#include "engine/core/HashMap.h"
#include "engine/core/UniqueId.h"
#include "engine/core/Vector.h"
#include "engine/scene/Drawable.h"
#include "engine/scene/Entity.h"

#include <cstdint>

class CConsoleVar;
class Material;
class Mesh;

struct ClothParticle
{
    Zek::Vector3 position[2];  // current and previous; which is current alternates every step
    Zek::Vector3 acceleration;
    Zek::Vector3 normal;
    uint8_t fixed;
};

struct ClothSpring
{
    float rest;
    float longest;
    float shortest;
    uint16_t a;
    uint16_t b;
};

// Fixed steps out of variable frame times. The accumulator may end a frame with a debt of up to one step.
struct FixedStepTimer
{
    float total = 0.0f;
    float accumulator = 0.0f;
    float blend = 0.0f;
    uint8_t stepped = 0;

    void Add(float dt);
    // True (one step taken from the accumulator) while the accumulator is above 0.
    bool Step(float step);
};

// gClothGravity (engine/core/Vector.h) is the gravity of every cloth, (0, -9.8, 0) at start.
// Fixed steps per second of every cloth (60, a float); 0 or less stops the cloths, and a rate that would
// take more than 1000 steps in one update drops the frame's remaining time.
extern CConsoleVar cloth_StepsPerSec;
// Scales the course wind speed for flags and shared cloths (3.2).
extern CConsoleVar flag_windfactor;

class ClothSim
{
public:
    // Largest resolution: the two-sided mesh of N x N points must stay within 16-bit indices.
    static constexpr int kMaxResolution = 181;

    ClothSim() = default;
    ClothSim(int n, const Zek::Vector2& size, float stiffness, float elasticity);
    ClothSim(const ClothSim&) = delete;
    ClothSim& operator=(const ClothSim&) = delete;

    // n is clamped to 2..kMaxResolution (a warning above it); the grid is flat and unpinned.
    void Init(int n, const Zek::Vector2& size, float stiffness, float elasticity);
    void ResetPositions();
    void BuildSprings();
    // Pushes the free particles off the plane a little, so a still flag is not perfectly flat.
    void Randomize();
    // which 0: column 0; 1: particle 0; 2: N - 1; 3: N * N - 1; 4: (N - 1) * N; else nothing.
    void SetFixed(int which, bool value);
    static void SetGravity(const Zek::Vector3& g) { gClothGravity = g; }
    // Runs the fixed steps this frame's time demands; wind is a direction in the cloth's space.
    void Update(float dt, const Zek::Vector3& wind, float windStrength);
    void ComputeNormals();

    int GetResolution() const { return N; }
    int GetParticleCount() const { return particles.Count(); }
    const Zek::Vector3& GetPosition(int i) const { return particles[i].position[current]; }

    float stiffness = 0.0f;
    float elasticity = 0.0f;
    Zek::TPodArray<ClothParticle> particles;
    Zek::Vector2 size{0.0f, 0.0f};
    FixedStepTimer timer;
    Zek::TPodArray<ClothSpring> springs;
    uint16_t N = 0;
    uint16_t structuralCount = 0;
    uint16_t flexionCount = 0;
    uint16_t shearCount = 0;
    uint8_t changed = 0;
    uint8_t current = 0;
};

// The two-sided render mesh "ClothMesh" of one simulation: 2 N^2 vertices of position, normal and texture
// coordinate (the back face from N^2 on) and 12 (N - 1)^2 indices in one submesh without a material.
class ClothMesh
{
public:
    ClothMesh() = default;
    ~ClothMesh() { Release(); }
    ClothMesh(const ClothMesh&) = delete;
    ClothMesh& operator=(const ClothMesh&) = delete;

    void Create(ClothSim* simulation);
    // Copies positions and normals into the vertex buffer when the simulation changed.
    void UpdateVertices();
    void Release();
    int GetVertexCount() const { return sim ? 2 * sim->N * sim->N : 0; }
    Mesh* GetMesh() const { return mesh; }

    Mesh* mesh = nullptr;
    ClothSim* sim = nullptr;
};

// One simulation and its mesh, shared by the components with the same "ClothRef".
struct SharedCloth
{
    ClothSim sim;
    ClothMesh mesh;
    int32_t lastStepFrame = 0;
    int32_t refCount = 0;
    Zek::UniqueId key;

    // The cache entry for ref, made when missing, with one more reference.
    static SharedCloth* Acquire(Zek::UniqueId ref);
    // One reference less; the last one removes and deletes the entry. Clears the pointer.
    static void Release(SharedCloth*& cloth);
    // Steps the simulation with the frame's time, once per frame number.
    void Update();
};

extern Zek::THashMap<Zek::UniqueId, SharedCloth*> gClothCache;

class ClothComponent : public Drawable
{
    ZEL_COMPONENT_TYPE(ClothComponent, Drawable)
    ZEK_POOLED_CLASS(ClothComponent)

public:
    static constexpr int kDefaultResolution = 6;
    static constexpr float kDefaultStiffness = 235.0f;
    static constexpr float kDefaultElasticity = 0.1f;

    ClothComponent() = default;
    ~ClothComponent() override;

    cJSON* Save() override;
    void Load(const cJSON* json) override;
    int Submit(CCamera* camera) override;
    // A cloth of its "Resolution" of its own (one shared through its "ClothRef" is counted as if it were not): the
    // particles, the springs and the two-sided mesh.
    static int64_t MadeBytes(const cJSON* json, int64_t childrenBytes);

    // Takes the shared cloth of ref; its first user sets it up (from json when given, else from the
    // arguments), later users show it as it is.
    void Init(Zek::UniqueId ref, int resolution, Zek::Vector2 size, float stiffness, float elasticity,
              const char* materialName, const cJSON* json);
    void Setup(int resolution, const Zek::Vector2& size, float stiffness, float elasticity);

    SharedCloth* shared = nullptr;
    Material* material = nullptr;
};

bool RegisterClothComponentType(int reserve);
