#pragma once
// The editable CPU-side form of a triangle mesh: fat vertices, 32-bit indices and one material name.
// Producers (mesh files, primitive names, decorations, spline tubes) fill it; the mesh upload and the
// collision tree read it. Triangles are counter-clockwise seen from the side the normal points to.

#include "engine/core/AABB.h"
#include "engine/core/Array.h"
#include "engine/core/Color.h"
#include "engine/core/Str.h"
#include "engine/core/Vector.h"

#include <cstdint>

// 52 bytes, no gaps: routines that take a vertex stride for MeshData receive kMeshVertexStride.
struct MeshVertex
{
    Zek::Vector3 position;
    Zek::Color colour;
    Zek::Vector3 normal;
    Zek::Vector2 uv;
    Zek::Vector4 tangent;  // xyz direction, w handedness

    // Only the colour gets a start value (opaque white), so that a layout with a colour slot never
    // uploads stale bytes; the generators leave it alone. The other fields stay unset.
    MeshVertex() : colour(255, 255, 255, 255) {}
};
constexpr int kMeshVertexStride = 52;
static_assert(sizeof(MeshVertex) == kMeshVertexStride, "MeshVertex must stay packed at 52 bytes");

class MeshData
{
public:
    MeshData() = default;
    ~MeshData() = default;
    MeshData(const MeshData&) = default;
    MeshData(MeshData&&) = default;
    MeshData& operator=(const MeshData&) = default;
    MeshData& operator=(MeshData&&) = default;

    // Empties both arrays and reserves exactly v vertices and i indices; unless reserveOnly is set the
    // counts then become v and i (contents unset).
    void Prepare(int32_t vertexCount, int32_t indexCount, bool reserveOnly);
    int32_t AddVertex(const MeshVertex& v) { return vertices.Add(v); }
    // Appends n vertices for the caller to fill; the address of the first.
    MeshVertex* AddVertices(int32_t n);
    void AddTriangle(int32_t a, int32_t b, int32_t c);
    // Triangles (a, b, c) and (c, d, a).
    void AddQuadIndices(int32_t a, int32_t b, int32_t c, int32_t d);
    // Four vertices at p0..p3 with uv (0,0) (1,0) (1,1) (0,1) and triangles (n, n+1, n+2), (n, n+2, n+3).
    void AddQuad(const Zek::Vector3& p0, const Zek::Vector3& p1, const Zek::Vector3& p2, const Zek::Vector3& p3);
    void AddQuadWithNormal(const Zek::Vector3& p0, const Zek::Vector3& p1, const Zek::Vector3& p2,
                           const Zek::Vector3& p3, const Zek::Vector3& normal);

    // Positions only; normals are left as they are.
    void Scale(float factor);
    // Largest distance of a position from the origin; 0 without vertices.
    float GetMaxRadius() const;
    Zek::AABB ComputeBounds() const;
    // Every tangent from positions, normals, uvs and the triangles.
    void ComputeTangents();

    int32_t GetIndexCount() const { return indices.Count(); }
    MeshVertex* VerticesEnd() { return vertices.End(); }

    // Shape generators; each starts by emptying the data. None sets colour or tangent.
    void BuildBox(float hx, float hy, float hz);
    // axis 0, 1 or 2: the quad faces +X, +Y or +Z.
    void BuildQuad(float hw, float hh, int axis);
    // Flat grid in XZ of full size width x depth, cells nx x nz, uv 0..1, normal +Y.
    void BuildPlane(float width, float depth, int nx, int nz);
    // Flat n x n grid in XZ of half size sx x sz, uv from -span/2 to span/2.
    void BuildHeightGrid(float sx, float sz, int n, float span);
    // kind 0 tetrahedron, 1 octahedron, anything else icosahedron; subdivided `subdivisions` times.
    void BuildSphere(float radius, int kind, int subdivisions);
    // Along +Y from 0 to height; `segments` columns around.
    void BuildCylinder(float height, float bottomRadius, float topRadius, int segments, bool caps);

    Zek::TArray<MeshVertex> vertices;
    Zek::TArray<int32_t> indices;
    Zek::CStr materialName;
};

// Rings a..b of a tube swept along the path: ring i, section point k lands at out[i * c + k]. Rings
// before a must already be in the output. Normals point from the path outwards when given.
void BuildTubeVertices(const Zek::Vector3* path, int first, int last, const Zek::Vector2* section, int sectionCount,
                       Zek::Vector3* outPositions, Zek::Vector3* outNormals);

// Unit solids as points and index triples, and their edge counts.
struct PolySolid
{
    Zek::TArray<Zek::Vector3> points;
    Zek::TArray<int32_t> triangles;  // three per face
    int32_t edgeCount = 0;
};
void GetTetrahedron(PolySolid& s);
void GetOctahedron(PolySolid& s);
void GetIcosahedron(PolySolid& s);
// One pass of splitting every triangle into four, new points pushed out onto the unit sphere.
void SubdivideTriangles(PolySolid& s);

// The open-edge table of one subdivision pass: every edge is found by its second triangle and removed.
struct EdgeMidpointTable
{
    struct Entry
    {
        int32_t start, end, midpoint;
    };
    Zek::TArray<Entry> entries;
};
int32_t GetEdgeMidpoint(EdgeMidpointTable& table, Zek::TArray<Zek::Vector3>& points, int32_t a, int32_t b);

// Normal of the mitre plane at corner B of the path A-B-C; `code` tells which case applied (0 zero
// vector, 1 second step, 2 first step, 3 straight, 4 halving plane).
Zek::Vector3 GetCornerPlaneNormal(const Zek::Vector3& a, const Zek::Vector3& b, const Zek::Vector3& c,
                                  int* code = nullptr);
// Ray X + t q against the plane n.p + e = 0; false when the ray runs parallel to it (|n.q| <= 1e-8).
bool IntersectRayPlane(const Zek::Vector3& x, const Zek::Vector3& q, const Zek::Vector3& n, float e, float& t);
