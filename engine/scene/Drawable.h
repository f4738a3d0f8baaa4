#pragma once
// Components that are drawn: Drawable keeps a leaf in its scene's drawable tree (culling and ray
// queries) and hands its submeshes to the render queue; MeshComponent draws a mesh, optionally skinned
// on the CPU.
//
// Main thread only.
#include "Component.h"

#include "engine/core/AABB.h"
#include "engine/core/Array.h"
#include "engine/core/Matrix4.h"

class CCamera;
class Material;
class Mesh;
class MeshCollision;
class Submesh;

// A mark on the course (DRAW_CLEAR_OF_SIGHT) nearer the camera than this is not drawn, metres: a flag
// there would fill the view.
constexpr float kSightNearest = 3.0f;
// How far such a mark keeps off the line from the camera to the watched point, metres: the ball and the
// ground just around it stay in view.
constexpr float kSightMargin = 0.5f;

// Whether a shape (the box `local` in the space that `world` places it in, whichever way it turns it) may
// be drawn for a camera at `eye`: no point of it within `nearest` of the camera and, with a watched point,
// the shape at least `margin` off the line from the camera to it, unless the point lies within `margin` of
// the shape itself (beside it, not behind it). An invalid box counts as its origin.
bool Drawable_ClearOfSight(const Zek::Matrix4& world, const Zek::AABB& local, const Zek::Vector3& eye,
                           const Zek::Vector3* watched, float nearest, float margin);

class Drawable : public Component
{
    ZEL_COMPONENT_TYPE(Drawable, Component)

public:
    enum : uint32_t
    {
        DRAW_CAST_DYN_SHADOWS = 1u << 0,
        DRAW_RECV_DYN_SHADOWS = 1u << 1,
        DRAW_CAST_LMAP = 1u << 2,
        DRAW_REFLECTION = 1u << 3,
        DRAW_BOUNDS_DIRTY = 1u << 4,
        // A mark on the course (a pin, its flag): drawn only clear of the camera and of its line of sight
        // to the watched point (Drawable_ClearOfSight with kSightNearest and kSightMargin).
        DRAW_CLEAR_OF_SIGHT = 1u << 5,
    };

    Drawable();
    // Releases every material slot.
    ~Drawable() override;

    cJSON* Save() override;
    void Load(const cJSON* json) override;
    void OnActiveChanged() override;
    void OnEnabledChanged() override;
    void OnTransformChanged() override;
    void OnBoundsChanged() override;
    void OnAddedToScene() override;
    void OnRemovedFromScene() override;
    // worldBounds from localBounds through the entity's world matrix; an invalid localBounds gives the
    // empty box.
    virtual void UpdateWorldBounds();
    // Hands the submeshes to the render queue; the number handed over (0 when drawing is off).
    virtual int Submit(CCamera* camera);

    void SetLocalBounds(const Zek::AABB& box);
    const Zek::AABB& GetWorldBounds()
    {
        if (drawFlags & DRAW_BOUNDS_DIRTY)
            RefreshWorldBounds();
        return worldBounds;
    }
    // Centre of the world box and the length of its half size; radius -1 for an invalid box.
    void GetBoundingSphere(Zek::Vector3& centre, float& radius);
    // submeshes become the count entries of the table. With reassign, slots from count on are emptied
    // and slot i takes submesh i's own material; without, only slots that do not exist yet do.
    void SetSubmeshes(Submesh* table, int count, bool reassign);
    Material* GetMaterial(int i) const { return i >= 0 && i < materials.Count() ? materials[i] : nullptr; }
    // Grows the slot list as needed; the slot holds its own reference. Null only clears the slot.
    void SetMaterial(Material* material, int i);
    bool IsVisibleInScene() const;
    void AddSceneProxy();
    void RemoveSceneProxy();
    void UpdateSceneProxy();

    Zek::TArray<Submesh*> submeshes;
    Zek::TArray<Material*> materials;
    int32_t proxy = -1;
    float lodBias = 1.0f;
    uint32_t drawFlags = 31;
    const MeshCollision* collision = nullptr;
    void* instanceData = nullptr;
    Zek::AABB localBounds{Zek::kEmpty};
    Zek::AABB worldBounds{Zek::kEmpty};

private:
    void RefreshWorldBounds();
};

// CPU skinning state of a MeshComponent.
struct SkinData
{
    int32_t frame = -1;
    // The animator's palette (joint world x inverse bind), one per joint; the caller's array.
    const Zek::Matrix4* joints = nullptr;
    int32_t jointCount = 0;
    // The palette brought into the entity's space.
    Zek::TArray<Zek::Matrix4> jointMatrices;
};

// Skinned vertex records: position at byte 0, joint indices (4 x u8) at 48, weights (4 x f32) at 52.
constexpr int kSkinnedVertexStride = 68;
// Writes each destination vertex position as the weighted blend of the joint matrices applied to the
// source position; joint indices outside the palette count as no influence.
void SkinVertexPositions(const uint8_t* source, uint8_t* destination, int vertexCount,
                         const Zek::Matrix4* jointMatrices, int jointCount);

// What a mesh a component builds for itself holds at most, in bytes: its vertices and indices twice over (the
// system copy its buffers keep, and the GPU's, which a software renderer keeps in memory too), its collision tree
// when it has one, and the mesh's own records. What the component builds them in first is its own to add.
int64_t Drawable_BuiltMeshBytes(int64_t vertices, int64_t vertexBytes, int64_t indices, int64_t indexBytes,
                                bool collision);

class MeshComponent : public Drawable
{
    ZEL_COMPONENT_TYPE(MeshComponent, Drawable)
    ZEK_POOLED_CLASS(MeshComponent)

public:
    enum MeshMode
    {
        MESH_ACQUIRED = 1,  // released through the resource factory
        MESH_OWNED = 2,     // deleted
        MESH_BORROWED = 4,  // left alone
    };
    enum : int
    {
        SET_FACTORY = 1,
        SET_OWNED = 2,
        SET_KEEP_MODE = 8,
        SET_KEEP_SLOTS = 0x10,
    };

    MeshComponent() = default;
    // Releases the mesh by its mode, the instance and the skinning record.
    ~MeshComponent() override;

    cJSON* Save() override;
    void Load(const cJSON* json) override;
    int Submit(CCamera* camera) override;
    // The material slots its "Materials" list fills.
    static int64_t MadeBytes(const cJSON* json, int64_t childrenBytes);

    void SetMesh(Mesh* newMesh, int setFlags);
    void ApplyMesh(Mesh* shown, int setFlags);
    // The private copy of the mesh, made on first use; null (with a warning) without a mesh, and, for a course's
    // component, when the course's budget has no room left for it (with the budget's line).
    Mesh* GetInstance(const char* instanceName = nullptr);
    // An instance the caller made, holding `bytes` the caller took for it from this component (TakeFromCourse).
    void SetInstanceMesh(Mesh* m, int64_t bytes = 0)
    {
        instance = m;
        instanceBytes = bytes;
    }
    void ReleaseInstance();
    // What a copy of the mesh holds (Mesh::Clone): its buffers with their system copies, its collision tree, its
    // submesh table and records.
    static int64_t CopyBytes(const Mesh& m);
    // Starts CPU skinning against the caller's palette of jointCount matrices.
    void EnableSkinning(const Zek::Matrix4* joints, int jointCount);
    Mesh* GetMesh() const { return mesh; }

    int32_t meshMode = MESH_BORROWED;
    Mesh* mesh = nullptr;
    Mesh* instance = nullptr;
    int64_t instanceBytes = 0;  // of the course's budget, for the instance
    SkinData* skin = nullptr;
};

bool RegisterMeshComponentType(int reserve);
