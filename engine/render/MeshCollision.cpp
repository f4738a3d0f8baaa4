/*
 * Stores a mesh as flat arrays of positions, triangles and tree nodes, and answers ray and sphere
 * queries by walking the tree. Positions must go in first, because triangles are range-checked
 * against them and take their normals from them. The build then sorts the triangles in place so
 * that a leaf can name one contiguous run. Queries start at node 0 and test a node's box before
 * its children or triangles; without nodes they report nothing.
 */
#include "engine/render/MeshCollision.h"

#include "engine/render/MeshData.h"

#include "engine/core/FixedStack.h"

#include <algorithm>
#include <cstring>

using Zek::Vector3;

void MeshCollision::Clear()
{
    positions.Clear();
    triangles.Clear();
    nodes.Clear();
}

void MeshCollision::Init(const Vector3* points, int32_t vertexCount, int32_t stride, int32_t triangleCapacity)
{
    Clear();
    if (points)
        SetPositions(points, vertexCount, stride);
    else
        positions.Reserve(vertexCount, false);
    triangles.Reserve(triangleCapacity, false);
}

void MeshCollision::SetPositions(const Vector3* points, int32_t count, int32_t stride)
{
    if (count <= 0)
        return;
    Vector3* dst = positions.Append(count);
    if (stride == 0 || stride == static_cast<int32_t>(sizeof(Vector3)))
    {
        std::memcpy(static_cast<void*>(dst), points, sizeof(Vector3) * static_cast<size_t>(count));
        return;
    }
    // The source advances in bytes while the destination stays packed: a stride of 32 reads
    // offsets 0, 32 and 64 into slots 0, 1 and 2.
    const uint8_t* src = reinterpret_cast<const uint8_t*>(points);
    for (int32_t i = 0; i < count; ++i, src += stride)
        std::memcpy(static_cast<void*>(dst + i), src, sizeof(Vector3));
}

int32_t MeshCollision::AddTriangles(bool is32, const void* indices, int32_t indexCount, int32_t base, int32_t part)
{
    const int32_t triples = indexCount / 3;
    if (triples <= 0)
        return 0;
    triangles.Reserve(triangles.Count() + triples, false);
    const uint32_t* i32 = static_cast<const uint32_t*>(indices);
    const uint16_t* i16 = static_cast<const uint16_t*>(indices);
    const int64_t vertexCount = positions.Count();
    for (int32_t t = 0; t < triples; ++t)
    {
        // Summed in 64 bits so that a huge index cannot wrap back into range: 4294967295 + 10
        // stays above vertexCount instead of becoming 9.
        int64_t v[3];
        for (int k = 0; k < 3; ++k)
            v[k] = static_cast<int64_t>(base) + (is32 ? static_cast<int64_t>(i32[t * 3 + k]) : i16[t * 3 + k]);
        if (v[0] < 0 || v[1] < 0 || v[2] < 0 || v[0] >= vertexCount || v[1] >= vertexCount || v[2] >= vertexCount)
            continue;  // never read outside the positions
        const Vector3& a = positions[static_cast<int32_t>(v[0])];
        const Vector3& b = positions[static_cast<int32_t>(v[1])];
        const Vector3& c = positions[static_cast<int32_t>(v[2])];
        // The cross product's length is twice the triangle's area, so a near-zero length means
        // slivers or repeated corners, whose normal has no usable direction.
        Vector3 n = (b - a).Cross(c - a);
        if (n.Normalize() <= 1e-5f)
            continue;  // degenerate
        triangles.Add(Triangle{n, static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]),
                               part & 0xff});
    }
    return triples;
}

void MeshCollision::Finish(int32_t leafSize)
{
    nodes.Clear();
    Build(leafSize, 1.0f);
}

void MeshCollision::BuildFromMeshData(const MeshData* parts, int32_t partCount, int32_t leafSize)
{
    Clear();
    int64_t vertexTotal = 0, triangleTotal = 0;
    for (int32_t j = 0; j < partCount; ++j)
    {
        vertexTotal += parts[j].vertices.Count();
        triangleTotal += parts[j].indices.Count() / 3;
    }
    if (vertexTotal == 0 || triangleTotal == 0)
        return;
    Init(nullptr, static_cast<int32_t>(vertexTotal), 0, static_cast<int32_t>(triangleTotal));
    for (int32_t j = 0; j < partCount; ++j)
    {
        // Taken before this part's positions are appended, so its local indices land on its own
        // vertices: after 100 earlier positions, index 5 becomes 105.
        const int32_t base = positions.Count();
        const MeshData& p = parts[j];
        if (p.vertices.Count() > 0)
            SetPositions(&p.vertices.GetData()->position, p.vertices.Count(), kMeshVertexStride);
        AddTriangles(true, p.indices.GetData(), p.indices.Count(), base, j);
    }
    Finish(leafSize);
}

// Halves the triangle range until a run fits leafSize. Triangles are reordered on the way, so an
// index taken before the build may name another triangle afterwards.
void MeshCollision::Build(int32_t leafSize, float resortFactor)
{
    const int32_t total = triangles.Count();
    if (total == 0)
        return;
    // With a leaf size of 0, a single triangle would split into 0 and 1 forever.
    if (leafSize < 1)
        leafSize = 1;

    // Counting pass: the median splits fix the node count before anything is built.
    int32_t nodeCount = 0;
    {
        // Halving an int32 count takes at most 31 levels, with one sibling waiting per level, so
        // 32 entries are enough. Ten triangles with leafSize 4 split into 5 and 5, then each 5
        // into 2 and 3: 7 nodes.
        Zek::TFixedStack<int32_t, 32> stack;
        stack.Push(total);
        while (!stack.IsEmpty())
        {
            const int32_t c = stack.Pop();
            ++nodeCount;
            if (c > leafSize)
            {
                stack.Push(c / 2);
                stack.Push(c - c / 2);
            }
        }
    }
    nodes.SetCount(nodeCount, true);

    struct Item
    {
        int32_t first, count, parentAxis, node;
    };
    Zek::TFixedStack<Item, 32> stack;
    stack.Push(Item{0, total, -1, 0});
    int32_t next = 1;
    Triangle* tris = triangles.GetData();
    const Vector3* pos = positions.GetData();
    while (!stack.IsEmpty())
    {
        const Item item = stack.Pop();
        if (item.node >= nodeCount)
            continue;
        Node& node = nodes[item.node];
        node.box.Clear();
        for (int32_t i = item.first; i < item.first + item.count; ++i)
        {
            node.box.AddPoint(pos[tris[i].a]);
            node.box.AddPoint(pos[tris[i].b]);
            node.box.AddPoint(pos[tris[i].c]);
        }
        if (item.count <= leafSize)
        {
            node.first = item.first;
            node.count = item.count;
            continue;
        }
        const int32_t k = next;
        node.first = k;
        node.count = -1;
        next = k + 2;

        int32_t axis = node.box.LongestAxis();
        const Vector3 s = node.box.GetSize();
        // A factor below 1 favours keeping the parent's order: with 0.5, a longest side of 3
        // against 2 along the parent's axis gives 1.5, so no sort happens. The root has no order
        // to inherit, so it sorts if it splits.
        if (axis != item.parentAxis && (item.parentAxis < 0 || s[axis] * resortFactor > s[item.parentAxis]))
        {
            // The first corner alone decides the order. The sort stays inside this node's run, so
            // runs held by other nodes are not disturbed.
            std::sort(tris + item.first, tris + item.first + item.count,
                      [pos, axis](const Triangle& x, const Triangle& y) { return pos[x.a][axis] < pos[y.a][axis]; });
        }
        else
        {
            axis = item.parentAxis;  // the parent's order already runs along it
        }
        // This split must match the counting pass, or child indices would pass nodeCount. For 5
        // triangles h is 2: the first 3 go to child k + 1, the last 2 to child k.
        const int32_t h = item.count / 2;
        stack.Push(Item{item.first, item.count - h, axis, k + 1});
        stack.Push(Item{item.first + item.count - h, h, axis, k});
    }
}

// Depth-first search carrying the nearest hit so far. A negative hit means none yet, and best has
// no meaning until then, which is why hit is tested before the distances are compared. On equal
// distances the earlier find stays.
void MeshCollision::VisitRay(int32_t index, const Vector3& origin, const Vector3& dir, float& best, int32_t& hit) const
{
    const Node& node = nodes[index];
    if (Zek::IntersectRayAABB(origin, dir, node.box) < 0.0f)
        return;
    if (node.count >= 0)
    {
        for (int32_t i = node.first; i < node.first + node.count; ++i)
        {
            const Triangle& tri = triangles[i];
            const Vector3& a = positions[tri.a];
            if ((origin - a).Dot(tri.normal) < 0.0f)
                continue;  // behind the plane: never hit from the back
            float t, u, v;
            if (Zek::IntersectRayTriangle(origin, dir, a, positions[tri.b], positions[tri.c], t, u, v, true, 1e-5f) &&
                t >= 0.0f && (hit < 0 || t < best))
            {
                best = t;
                hit = i;
            }
        }
        return;
    }
    VisitRay(node.first, origin, dir, best, hit);
    VisitRay(node.first + 1, origin, dir, best, hit);
}

float MeshCollision::RayCast(Zek::Ray& ray, const MeshCollision* tree, const Zek::Matrix4* transform,
                             int32_t* triangleIndex)
{
    // On this exit the ray and *triangleIndex keep their old values, whereas a miss in a built
    // tree writes -1.
    if (!tree || tree->nodes.Count() == 0)
        return -1.0f;
    if (transform)
    {
        const Zek::Matrix4 w = transform->GetInverseAffine();
        ray.origin = w.TransformPoint(ray.origin);
        // The 0 keeps translation out of the direction. Under a scale of 2, (1, 0, 0) becomes
        // (0.5, 0, 0), so from the origin a surface at mesh x = 3 is met at t = 6, its world
        // distance.
        ray.direction = w.Transform(Zek::Vector4(ray.direction, 0.0f)).XYZ();
    }
    float best = -1.0f;
    int32_t index = -1;
    tree->VisitRay(0, ray.origin, ray.direction, best, index);
    if (triangleIndex)
        *triangleIndex = index;
    return index < 0 ? -1.0f : best;
}

int32_t MeshCollision::QuerySphere(const Vector3& centre, float radius, const MeshCollision* tree,
                                   const Zek::Matrix4& m, CollisionContactList& contacts, int mode, float tolerance)
{
    if (!tree || tree->nodes.Count() == 0)
        return 0;
    const int32_t atEntry = contacts.Count();
    // The sphere's box is carried into mesh space once, so node boxes can be tested as stored. It
    // may be larger than the sphere, which costs extra triangle tests but loses no contact.
    const Zek::AABB box = Zek::AABB(centre, radius).Transformed(m.GetInverseAffine());

    Zek::TFixedStack<int32_t, 32> stack;
    stack.Push(0);
    while (!stack.IsEmpty() && contacts.Count() < kMaxContacts)
    {
        const Node& node = tree->nodes[stack.Pop()];
        if (!box.Overlaps(node.box))
            continue;
        if (node.count < 0)
        {
            stack.Push(node.first);
            stack.Push(node.first + 1);
            continue;
        }
        for (int32_t i = node.first; i < node.first + node.count; ++i)
        {
            const Triangle& tri = tree->triangles[i];
            // The exact test runs in world space, since a non-uniform scale would turn the sphere
            // into an ellipsoid in mesh space.
            const Vector3 a = m.TransformPoint(tree->positions[tri.a]);
            const Vector3 b = m.TransformPoint(tree->positions[tri.b]);
            const Vector3 c = m.TransformPoint(tree->positions[tri.c]);
            CollisionContact contact;
            if (Zek::IntersectSphereTriangle(centre, radius, a, b, c, mode, tolerance, contact))
            {
                contact.part = tri.part;
                contacts.Add(contact);
                if (contacts.Count() >= kMaxContacts)
                    break;
            }
        }
    }
    return contacts.Count() - atEntry;
}
