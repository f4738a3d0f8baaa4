#pragma once
// The drawable, reference-counted mesh resource: one vertex buffer and one index buffer on the GPU, a
// table of submeshes (index ranges drawn with one material each), a bounding box and a triangle
// collision tree. Meshes are made from mesh data parts, from ".msh" files, from primitive names and by
// the glTF importer; scene components also assemble them through the operations below.
//
// Each submesh holds one counted reference to its material, looked up by name in the resource factory
// (a name no library provides falls back to "$default").
//
// Main thread only (the buffers live in the GL context).

#include "engine/render/HwBuffer.h"
#include "engine/render/MeshCollision.h"
#include "engine/render/MeshData.h"
#include "engine/core/CourseBudget.h"
#include "engine/core/Resource.h"

#include "engine/core/AABB.h"
#include "engine/core/Array.h"
#include "engine/core/Str.h"
#include "engine/core/Vector.h"

#include <cstdint>

class GltfModel;
class Material;

// Options of Mesh_CreateFromData and the mesh loaders.
struct MeshCreateParams
{
    float targetRadius = -1.0f;     // > 0: rescale so the farthest vertex lies at this distance
    int32_t vertexLayout = -1;      // below 0: the standard mesh layout (position, normal, uv, tangent)
    int32_t vertexBufferFlags = 2;  // HwBufferFlags
    int32_t indexBufferFlags = 2;
    const char* materialOverride = nullptr;  // every submesh takes this material name when set
};

class Submesh
{
public:
    // Drops the current material's reference, stores the new one (or null) and references it.
    void SetMaterial(Material* m);
    // Stores the geom and the range; a first index below 0 becomes 0, an index count below 0 means every
    // index of the geom. Base vertex, first vertex and vertex count become 0.
    void SetGeom(GlGeom* g, bool owns, int32_t first, int32_t count, const Zek::Vector3& c);
    // SetMaterial, then SetGeom.
    void Init(Material* m, GlGeom* g, bool owns, int32_t first, int32_t count, const Zek::Vector3& c);
    // The material looked up by name (an empty name gives none), then Init; the submesh ends up holding
    // exactly one reference.
    void InitNamed(const char* material, GlGeom* g, bool owns, int32_t first, int32_t count, const Zek::Vector3& c);
    // Drops the material and an owned geom (left alone when the renderer is already gone).
    void Release();
    // The material's resource name, or empty text without a material.
    const char* GetMaterialName() const;
    // A stand-alone submesh over a new geom made from the data and owned by it; all indices.
    bool CreateFromMeshData(int layout, const MeshData& data, const char* material);

    GlGeom* geom = nullptr;
    int32_t baseVertex = 0;
    int32_t firstIndex = 0;
    int32_t indexCount = 0;
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    Zek::Vector3 centre{0.0f, 0.0f, 0.0f};
    // Distance from the camera, written by the drawable before it submits; the render queue sorts by it.
    float sortDistance = 0.0f;
    Material* material = nullptr;
    bool ownsGeom = false;
};

class Mesh : public Resource
{
public:
    // A mesh of that name with `submeshCount` empty submeshes; reference count 0, no buffers.
    static Mesh* Create(const char* name, int32_t submeshCount);
    ~Mesh();

    // Stores the layout and creates the vertex buffer with the layout's stride.
    HwBuffer* CreateVertexBuffer(int32_t count, int32_t layout, int32_t flags, const void* data);
    HwBuffer* CreateIndexBuffer(int32_t count, bool is32, int32_t flags, const void* data);
    void SetSubmeshCount(int32_t n) { submeshes.SetCount(n); }
    void SetSubmesh(int32_t index, int32_t first, int32_t count, int32_t firstVertex, int32_t vertexCount,
                    int32_t baseVertex, const char* material, const Zek::Vector3& centre);
    // Binds the buffers: the shared geom at base vertex 0, an own geom per submesh with another base.
    void BuildGeoms();
    // The collision tree over data in memory (the position in the first 12 bytes of each vertex).
    void BuildCollision(const void* vertices, int32_t vertexCount, int32_t stride, const void* indices,
                        int32_t indexCount, bool is32);
    // The same from the mesh's own buffers.
    void RebuildCollision();
    // An independent copy with its own buffers; no owner model, reference count 0.
    Mesh* Clone(const char* name) const;
    // New arrays the caller frees with delete[]: stride x vertex count bytes, and index count x 2 bytes
    // of 16-bit indices (a 32-bit buffer gives the low 16 bits of each index). Null without a buffer.
    uint8_t* CopyVertexData() const;
    uint8_t* CopyIndexData() const;
    // Back to the empty state; the submesh table keeps its size.
    void Clear();

    HwBuffer* GetVertexBuffer() const { return vertexBuffer; }
    HwBuffer* GetIndexBuffer() const { return indexBuffer; }
    const VertexLayout& GetVertexLayout() const;
    int32_t GetVertexStride() const { return GetVertexLayout().stride; }
    int32_t GetIndexCount() const { return indexBuffer ? indexBuffer->count : 0; }
    bool Uses32BitIndices() const { return indexBuffer && indexBuffer->Is32Bit(); }
    int32_t GetSubmeshCount() const { return submeshes.Count(); }

    Zek::TArray<Submesh> submeshes;
    GlGeom geom;
    MeshCollision collision;
    Zek::AABB bounds{Zek::kEmpty};
    int32_t vertexLayout = 0;
    GltfModel* ownerModel = nullptr;
    // A course's mesh: what its buffers and collision tree hold of the course's budget.
    Zek::CourseCharge budget;
    HwBuffer* vertexBuffer = nullptr;
    HwBuffer* indexBuffer = nullptr;

private:
    Mesh() = default;
};

// The finished mesh from `count` parts, or null when count is 0 or a part has more than 65536
// vertices ("Too many vertices"). With a tangent slot in the layout the parts get tangents in place.
Mesh* Mesh_CreateFromData(const char* name, MeshData* parts, int32_t count, const MeshCreateParams* params);
// A ".msh" file at scale 1/8, named by its path; null when no part was read.
Mesh* Mesh_LoadMsh(const char* path, const MeshCreateParams* params);
// The parts of a ".msh" file at the scale Mesh_LoadMsh reads it (the file alone, no GPU: any thread); their
// count, 0 when none was read (with the line).
int32_t Mesh_ReadMshParts(const char* path, Zek::TArray<MeshData>& parts);
// The shape a primitive name describes ("Cube", "Sphere_i_2_0.5", "Cylinder_c_8_1_1", "Plane_2_3_4_6_").
Mesh* Mesh_CreatePrimitive(const char* name);
// Destroys the mesh and nulls the pointer; nothing for null.
void DeleteMesh(Mesh*& mesh);

// Copy one MeshVertex field of `count` vertices (source stride 52) into the slot of a vertex block in
// the layout; nothing when the layout lacks the slot.
void WriteAttribute3f(const VertexLayout& layout, int slot, const Zek::Vector3* first, uint8_t* dest, int32_t count);
void WriteAttributeColor(const VertexLayout& layout, int slot, const Zek::Color* first, uint8_t* dest, int32_t count);
void WriteAttribute2f(const VertexLayout& layout, int slot, const Zek::Vector2* first, uint8_t* dest, int32_t count);
void WriteAttribute4f(const VertexLayout& layout, int slot, const Zek::Vector4* first, uint8_t* dest, int32_t count);
// All five fields of the data's vertices into a vertex block in the layout.
void WriteMeshDataVertices(const VertexLayout& layout, const MeshData& data, uint8_t* dest);
// A vertex buffer of the data's vertices in the layout.
HwBuffer* CreateVertexBufferFromMeshData(int layout, const MeshData& data, int32_t flags);
// Both buffers from the data, owned by the geom; 32-bit indices when the highest vertex index needs them.
void GlGeom_CreateFromMeshData(const MeshData& data, GlGeom& geom, int layout);
