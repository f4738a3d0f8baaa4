#pragma once
// The collision form of a mesh: a copy of its vertex positions, one record per triangle and a
// bounding-box hierarchy over the triangles. It answers the nearest triangle hit by a ray and the
// contacts of a sphere (the golf ball), for a mesh placed in the world by a transform. Built once when
// the mesh is created, then only queried; the queries allocate nothing.

#include "engine/core/AABB.h"
#include "engine/core/Array.h"
#include "engine/core/Intersect.h"
#include "engine/core/Matrix4.h"
#include "engine/core/Ray.h"
#include "engine/core/Vector.h"

#include <cstdint>

class MeshData;

// The contacts of one sphere query; a query stops once the list holds kMaxContacts.
using CollisionContactList = Zek::TSmallArray<CollisionContact, 8>;

class MeshCollision
{
public:
    static constexpr int kMaxContacts = 8;

    struct Triangle
    {
        Zek::Vector3 normal;  // cross(B - A, C - A) normalised
        int32_t a, b, c;      // into positions
        int32_t part;         // submesh index, 0..255
    };
    struct Node
    {
        Zek::AABB box;
        int32_t first;  // leaf: first triangle; inner node: first child (the second is first + 1)
        int32_t count;  // leaf: triangle count; inner node: -1
    };

    MeshCollision() = default;
    ~MeshCollision() = default;

    // Counts to 0, storage kept.
    void Clear();
    // Clear, then the positions (or, without them, room for vertexCount) and room for the triangles.
    void Init(const Zek::Vector3* positions, int32_t vertexCount, int32_t stride, int32_t triangleCapacity);
    // Appends positions; a stride of 0 or 12 means tightly packed.
    void SetPositions(const Zek::Vector3* positions, int32_t count, int32_t stride);
    // Appends indexCount / 3 triangles of vertices base + index; 16-bit indices unless is32. Degenerate
    // triangles, and those naming a vertex outside the positions, are dropped. Returns the triples read.
    int32_t AddTriangles(bool is32, const void* indices, int32_t indexCount, int32_t base, int32_t part);
    // Builds the hierarchy with re-sort factor 1.
    void Finish(int32_t leafSize);
    void Build(int32_t leafSize, float resortFactor);
    // The whole tree from mesh data parts (a part's index is its triangles' part).
    void BuildFromMeshData(const MeshData* parts, int32_t partCount, int32_t leafSize);

    // Distance along the ray to the nearest front-facing hit, -1 for none. With a transform the ray is
    // carried into mesh space in place (its direction is not renormalised, so t means the same in both).
    static float RayCast(Zek::Ray& ray, const MeshCollision* tree, const Zek::Matrix4* transform,
                         int32_t* triangleIndex);
    // Appends the contacts of the sphere (world space) with the mesh placed by `transform`, up to
    // kMaxContacts in the list; returns the number appended.
    static int32_t QuerySphere(const Zek::Vector3& centre, float radius, const MeshCollision* tree,
                               const Zek::Matrix4& transform, CollisionContactList& contacts, int mode,
                               float tolerance);

    bool IsEmpty() const { return nodes.Count() == 0; }

    Zek::TPodArray<Zek::Vector3> positions;
    Zek::TPodArray<Triangle> triangles;
    Zek::TPodArray<Node> nodes;

private:
    void VisitRay(int32_t node, const Zek::Vector3& origin, const Zek::Vector3& dir, float& best, int32_t& index) const;
};
static_assert(sizeof(MeshCollision::Triangle) == 28, "collision triangles are 28 bytes");
static_assert(sizeof(MeshCollision::Node) == 32, "collision nodes are 32 bytes");
