#pragma once
// A mesh component whose triangles come from the entity file itself ("Points", "Pos", "Idx count",
// "Idx") instead of a mesh resource: normals from the triangles, texture coordinates projected from above
// (x and z over "Texture size"), tangents, and a collision tree. It is never written back: its Save gives
// nothing.
//
// Main thread only.
#include "engine/core/Array.h"
#include "engine/core/Vector.h"
#include "engine/scene/Drawable.h"

#include <cstdint>

class PolyMesh : public MeshComponent
{
    ZEL_COMPONENT_TYPE(PolyMesh, MeshComponent)
    ZEK_POOLED_CLASS(PolyMesh)

public:
    // Files may hold at most as many points as 16-bit indices reach.
    static constexpr int kMaxPoints = 65536;
    static constexpr int kMaxIndices = 3 << 20;

    PolyMesh();
    ~PolyMesh() override;
    // Its points, the indices read and kept, and the mesh built of them with its collision tree.
    static int64_t MadeBytes(const cJSON* json, int64_t childrenBytes);

    cJSON* Save() override { return nullptr; }
    void Load(const cJSON* json) override;

    // Triangles that name a point past n (and a trailing partial one) are left out with a warning.
    void Build(const Zek::Vector3* points, int n, const uint16_t* indices, int m);

    Zek::TPodArray<Zek::Vector3> positions;
    int32_t polyline = 0;
    Mesh* ownMesh = nullptr;
    float invTextureSize = 1.0f;
};

// Vertex normals of a 16-bit triangle list at any strides (0 means 12 bytes for the normals): the sum of
// the adjacent face normals, area-weighted with keepFaceArea, normalised; a vertex no triangle uses keeps
// a zero normal. Triangles naming a vertex past vertexCount are skipped. Returns vertexCount.
int ComputeVertexNormals(const void* positions, int positionStride, int vertexCount, const uint16_t* indices,
                         int triangleCount, void* normals, int normalStride, bool keepFaceArea);

bool RegisterPolyMeshType(int reserve);
