#pragma once
// Water. The sea is one endless surface at the course's sea level: an Ocean2 drawable on the entity
// "Ocean", a mesh of square rings (fine near the middle, coarser outward, and a few huge squares to the
// horizon) re-centred in front of the camera every frame on whole-metre steps so the grid never swims.
// Lakes and ponds are WaterMesh components: flat polygons of at most 128 points. Both draw with the
// water materials "Ocean", "OceanFar" and "OceanMesh", whose programs get the water block of the time of
// day, the wave offsets and the pipeline's reflection, refraction and depth textures once per frame.
// l_Water picks what is drawn: 0 nothing, 1 both, 2 the sea only, 3 the water meshes only.
//
// Main thread only.
#include "engine/core/Array.h"
#include "engine/core/Vector.h"
#include "engine/scene/Drawable.h"

class CCamera;
class Entity;
class Material;
class Mesh;
class Program;
struct DrawRecord;
struct SceneWaterSettings;
struct VisibleSet;

struct OceanRing
{
    float cellSize;
    int32_t cells;       // per side
    int32_t halfExtent;  // metres
};

class Ocean2 : public Drawable
{
    ZEL_COMPONENT_TYPE(Ocean2, Drawable)
    ZEK_POOLED_CLASS(Ocean2)

public:
    static constexpr int kRingCount = 3;
    static constexpr int kFarRingStart = 128;
    static constexpr int kFarRingEnd = 5000;

    Ocean2();
    ~Ocean2() override;
    void UpdateWorldBounds() override;
    int Submit(CCamera* camera) override;

    // Where the mesh is centred for a camera: in front of it, on whole cells of the finest ring.
    Zek::Vector3 CentreFor(CCamera* camera) const;

    static void ComputeRings(OceanRing out[kRingCount]);
    // The vertex positions (x, weight, z) and 16-bit indices of the mesh; nearIndexCount gets the index
    // count of the rings (the rest are the far squares). False when the points do not fit 16 bits.
    static bool BuildGeometry(Zek::TPodArray<Zek::Vector3>& vertices, Zek::TPodArray<uint16_t>& indices,
                              int& nearIndexCount);

    Mesh* mesh = nullptr;
    OceanRing rings[kRingCount];
    Zek::Vector4 waves[2];

private:
    void BuildMesh();
};

class WaterMesh : public MeshComponent
{
    ZEL_COMPONENT_TYPE(WaterMesh, MeshComponent)
    ZEK_POOLED_CLASS(WaterMesh)

public:
    static constexpr int kMaxPoints = 128;
    static constexpr int kMaxIndices = 384;
    static constexpr int kMaxLegacyIndices = 378;
    // Its points and the mesh built of them: at most kMaxPoints and kMaxIndices, whatever the file says.
    static int64_t MadeBytes(const cJSON* json, int64_t childrenBytes);

    WaterMesh();
    ~WaterMesh() override;
    // Water meshes come from course objects and entity files; they are never written back.
    cJSON* Save() override { return nullptr; }
    void Load(const cJSON* json) override;
    void OnTransformChanged() override;
    int Submit(CCamera* camera) override;

    // Builds the drawn mesh (material "OceanMesh") from the polygon; false (nothing shown) when the counts
    // are out of range or an index names a point that does not exist.
    bool Build(const Zek::Vector3* pointList, int pointCount, const uint16_t* indices, int indexCount);
    void UpdateCentre();

    Zek::TPodArray<Zek::Vector3> points;
    Zek::Vector2 centre{0.0f, 0.0f};
    Mesh* waterMesh = nullptr;
};

bool RegisterWaterMeshType(int reserve);

// The "Ocean" entity with its Ocean2, added at the back of the scene; the water materials first.
void Ocean_Create();
void Ocean_LoadMaterials();
// The textures of the time of day's water block into the three materials.
void Ocean_ReloadSettings();
void Ocean_Destroy();
Ocean2* Ocean_Get();
Material* Ocean_GetMaterial(int i);
// The water debug view: the heights, and each visible water mesh's box, centre and height label.
void Ocean_WaterDebug(CCamera* camera, VisibleSet& set);
// The per-frame and per-object uploads of the water programs.
void Ocean_PerFrameUniforms(Program* program);
void Ocean_PerObjectUniforms(const DrawRecord* record);
// "_ColorDepths" for a water block's colour depths and the scene's colour-depth parameter.
Zek::Vector4 Ocean_ColorDepths(const Zek::Vector2& colorDepths, float sceneColorDepth);
// The water block the uploads use when the environment gives none.
const SceneWaterSettings& Ocean_DefaultSettings();

// A water entity from a legacy water object's mesh file (scale 1/8): exactly one part, at most 128 points
// and 378 indices, or a warning and none. The entity is named name and is in no scene yet.
Entity* CreateWaterMeshEntity(const char* meshFile, const char* name);
