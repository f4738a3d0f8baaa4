/*
 * Checks tree-based ray and sphere queries on triangle meshes in two ways: against small meshes
 * whose answers can be worked out by hand, and against plain loops over the same triangles.
 * FromData turns generated mesh data into a tree with a chosen leaf size. The random tests put one
 * question to the tree and to BruteRay or BruteSphere and demand exactly equal floats, so both
 * sides must run the same arithmetic on the same inputs. Generators have fixed seeds, so a failing
 * round repeats within one build.
 */
#include "engine/render/MeshCollision.h"
#include "engine/render/MeshData.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using Zek::Matrix4;
using Zek::Vector3;

namespace
{

// n random triangles of edge up to `size` inside a cube of side `extent`, as one mesh data part.
MeshData RandomMesh(std::mt19937& rng, int n, float extent, float size)
{
    // The offset applies per axis, so a corner can stick out of the cube by up to size.
    std::uniform_real_distribution<float> pos(-extent * 0.5f, extent * 0.5f), off(-size, size);
    MeshData m;
    for (int i = 0; i < n; ++i)
    {
        const Vector3 a(pos(rng), pos(rng), pos(rng));
        for (int k = 0; k < 3; ++k)
        {
            MeshVertex v;
            // Corner 0 is the anchor and the other two are offset from it. No vertex is shared, so
            // n triangles give 3n vertices.
            v.position = k == 0 ? a : a + Vector3(off(rng), off(rng), off(rng));
            m.indices.Add(m.AddVertex(v));
        }
    }
    return m;
}

Matrix4 RandomTransform(std::mt19937& rng)
{
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f), t(-3.0f, 3.0f), s(0.5f, 2.0f);
    Matrix4 m = Matrix4::FromEuler(angle(rng), angle(rng), angle(rng));
    const float scale = s(rng);
    // One factor for all axes keeps a sphere a sphere. Scaling comes before SetTranslation, so the
    // offset stays within 3 units per axis.
    for (int i = 0; i < 12; ++i)
        m.m[i] *= scale;
    m.SetTranslation(Vector3(t(rng), t(rng), t(rng)));
    return m;
}

// The nearest hit over every triangle, with the tree's own per-triangle rules.
float BruteRay(const MeshCollision& c, const Vector3& o, const Vector3& d, int32_t& index)
{
    // -1 is also what RayCast returns for a miss. The index, not this value, tells whether a hit
    // exists yet, so -1 never wins as the smaller t.
    float best = -1.0f;
    index = -1;
    for (int32_t i = 0; i < c.triangles.Count(); ++i)
    {
        const MeshCollision::Triangle& tri = c.triangles[i];
        // Skips triangles whose plane has the origin behind it. With a plane at z = 0 and normal
        // +z, an origin at z = -3 gives -3 and is skipped, while one on the plane gives 0 and is
        // kept.
        if ((o - c.positions[tri.a]).Dot(tri.normal) < 0.0f)
            continue;
        float t, u, v;
        if (Zek::IntersectRayTriangle(o, d, c.positions[tri.a], c.positions[tri.b], c.positions[tri.c], t, u, v, true,
                                      1e-5f) &&
            t >= 0.0f && (index < 0 || t < best))
        {
            // The strict comparison keeps the lowest index when two triangles tie.
            best = t;
            index = i;
        }
    }
    return best;
}

// Collects every contact with no limit. The triangles are moved into world space by m, while
// centre and radius stay as given; the 2 and 0.0f match what the sphere test passes to
// QuerySphere.
std::vector<CollisionContact> BruteSphere(const MeshCollision& c, const Vector3& centre, float r, const Matrix4& m)
{
    std::vector<CollisionContact> out;
    for (int32_t i = 0; i < c.triangles.Count(); ++i)
    {
        const MeshCollision::Triangle& tri = c.triangles[i];
        CollisionContact contact;
        if (Zek::IntersectSphereTriangle(centre, r, m.TransformPoint(c.positions[tri.a]),
                                         m.TransformPoint(c.positions[tri.b]), m.TransformPoint(c.positions[tri.c]), 2,
                                         0.0f, contact))
            out.push_back(contact);
    }
    return out;
}

// Exact comparison on purpose, as both contacts should come from identical arithmetic. The part is
// left out because BruteSphere gives the intersection routine no part to record.
bool SameContact(const CollisionContact& a, const CollisionContact& b)
{
    return a.point == b.point && a.normal == b.normal && a.depth == b.depth && a.edge == b.edge;
}

MeshCollision FromData(const MeshData& m, int leaf)
{
    MeshCollision c;
    c.BuildFromMeshData(&m, 1, leaf);
    return c;
}

// A row of n separate unit triangles along x.
MeshData TriangleRow(int n)
{
    MeshData m;
    for (int i = 0; i < n; ++i)
    {
        MeshVertex v;
        // Triangle i spans x from 2i to 2i + 1, leaving a gap of 1 to the next, so neighbouring
        // boxes do not touch.
        const float x = static_cast<float>(i) * 2.0f;
        v.position.Set(x, 0, 0);
        const int a = m.AddVertex(v);
        v.position.Set(x + 1, 0, 0);
        m.AddVertex(v);
        v.position.Set(x, 1, 0);
        m.AddVertex(v);
        // This corner order gives the normal +z: (1,0,0) cross (0,1,0). RayRules relies on it for
        // its front and back rays.
        m.AddTriangle(a, a + 1, a + 2);
    }
    return m;
}

}  // namespace

TEST(MeshCollisionTest, TreeShapeFollowsLeafSize)
{
    // A count equal to the leaf size still fits in one leaf, so the root is the whole tree.
    MeshCollision eight = FromData(TriangleRow(8), 8);
    ASSERT_EQ(eight.nodes.Count(), 1);
    EXPECT_EQ(eight.nodes[0].count, 8);

    MeshCollision nine = FromData(TriangleRow(9), 8);
    ASSERT_EQ(nine.nodes.Count(), 3);
    // A count of -1 marks an inner node; first is then the index of its first child, and the
    // second child follows directly.
    EXPECT_EQ(nine.nodes[0].count, -1);
    EXPECT_EQ(nine.nodes[0].first, 1);
    // Nine halves to 4 and 5. The upper four triangles start at x = 10 and the lower five end at x
    // = 9, so the boxes are disjoint.
    EXPECT_EQ(nine.nodes[1].count, 4);
    EXPECT_EQ(nine.nodes[2].count, 5);
    // Sorted along x: the first child holds the upper run.
    EXPECT_GT(nine.nodes[1].box.min.x, nine.nodes[2].box.max.x);
}

TEST(MeshCollisionTest, PartsAndDegenerates)
{
    MeshData parts[3];
    parts[0] = TriangleRow(2);
    parts[1] = TriangleRow(1);
    parts[1].indices.Clear();  // vertices without triangles still shift the next part's base
    parts[2] = TriangleRow(1);
    MeshVertex v;
    v.position.Set(5, 5, 5);
    const int a = parts[2].AddVertex(v);
    parts[2].AddTriangle(a, a, 0);   // degenerate
    parts[2].AddTriangle(0, 1, 99);  // names a vertex outside the part
    MeshCollision c;
    c.BuildFromMeshData(parts, 3, 8);
    // Vertices are kept even when no triangle uses them: 6 from part 0, 3 from part 1, and 3 plus
    // the extra one from part 2.
    EXPECT_EQ(c.positions.Count(), 6 + 3 + 4);
    // Two triangles from part 0, none from part 1 and one from part 2; the two bad ones are
    // dropped.
    ASSERT_EQ(c.triangles.Count(), 3);
    int part2 = 0;
    // Searches by part instead of by position, so the test does not depend on the order the build
    // leaves the triangles in.
    for (const MeshCollision::Triangle& t : c.triangles)
        if (t.part == 2)
        {
            ++part2;
            // Local index 0 is shifted by the 6 + 3 vertices of the earlier parts.
            EXPECT_EQ(t.a, 9);
        }
    EXPECT_EQ(part2, 1);

    MeshData empty[2];
    empty[0] = TriangleRow(1);
    empty[0].indices.Clear();
    // Rebuilding into the same object must discard the earlier triangles. One of them lay under
    // the ray below, so a leftover would show up as a hit.
    c.BuildFromMeshData(empty, 2, 8);
    EXPECT_TRUE(c.IsEmpty());
    Zek::Ray ray(Vector3(0.2f, 0.2f, 1), Vector3(0, 0, -1), 10);
    EXPECT_EQ(MeshCollision::RayCast(ray, &c, nullptr, nullptr), -1.0f);
    EXPECT_EQ(MeshCollision::RayCast(ray, nullptr, nullptr, nullptr), -1.0f);
    CollisionContactList contacts;
    EXPECT_EQ(MeshCollision::QuerySphere(Vector3(0, 0, 0), 1, &c, Matrix4(Zek::kIdentity), contacts, 2, 0), 0);
}

TEST(MeshCollisionTest, RayRules)
{
    MeshCollision c = FromData(TriangleRow(3), 8);
    // Starts at -2 so that an index left unwritten differs from the -1 of a miss.
    int32_t index = -2;
    Zek::Ray front(Vector3(2.2f, 0.2f, 3), Vector3(0, 0, -1), 10);
    EXPECT_FLOAT_EQ(MeshCollision::RayCast(front, &c, nullptr, &index), 3.0f);
    ASSERT_GE(index, 0);
    // The index refers to the built triangle array, so the triangle is identified by its corner at
    // x = 2, not by its place in the row.
    EXPECT_EQ(c.positions[c.triangles[index].a].x, 2.0f);

    // From behind the plane nothing is hit, although the ray crosses the triangle.
    Zek::Ray back(Vector3(2.2f, 0.2f, -3), Vector3(0, 0, 1), 10);
    EXPECT_EQ(MeshCollision::RayCast(back, &c, nullptr, &index), -1.0f);
    EXPECT_EQ(index, -1);

    // A uniform scale of 2 gives the t of the world ray against the mesh scaled by hand; the ray stays
    // in mesh space afterwards.
    Matrix4 m(Zek::kIdentity);
    m.m[0] = m.m[5] = m.m[10] = 2.0f;
    MeshData scaled = TriangleRow(3);
    scaled.Scale(2.0f);
    MeshCollision big = FromData(scaled, 8);
    Zek::Ray world(Vector3(4.4f, 0.4f, 6), Vector3(0, 0, -1), 10);
    // Copied before the cast, because RayCast overwrites its ray with the mesh-space one.
    Zek::Ray copy = world;
    const float t = MeshCollision::RayCast(world, &c, &m, nullptr);
    EXPECT_FLOAT_EQ(t, MeshCollision::RayCast(copy, &big, nullptr, nullptr));
    EXPECT_FLOAT_EQ(world.origin.x, 2.2f);
    // The direction is halved along with the origin and not normalised again, which keeps t in
    // world terms: 3 / 0.5 = 6, the same as 6 / 1.
    EXPECT_FLOAT_EQ(world.direction.z, -0.5f);
}

TEST(MeshCollisionTest, RayMatchesBruteForceOnRandomMeshes)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    int totalHits = 0;
    for (int round = 0; round < 6; ++round)
    {
        // Rounds grow from 50 to 1550 triangles while the leaf size goes from 1 to 16, covering
        // deep and shallow trees.
        MeshData m = RandomMesh(rng, 50 + round * 300, 10.0f, 1.5f);
        MeshCollision c = FromData(m, 1 + round * 3);
        const Matrix4 transform = RandomTransform(rng);
        int hits = 0;
        for (int i = 0; i < 300; ++i)
        {
            Vector3 d(u(rng), u(rng), u(rng));
            d.Normalize();
            Zek::Ray ray(Vector3(u(rng), u(rng), u(rng)) * 8.0f, d, 100);
            int32_t index;
            const bool placed = i % 2 == 1;
            const float t = MeshCollision::RayCast(ray, &c, placed ? &transform : nullptr, &index);
            int32_t bruteIndex;
            // Must run after RayCast: a placed ray is by then in mesh space, where the triangles
            // of c are stored, so both sides see the same numbers.
            const float bt = BruteRay(c, ray.origin, ray.direction, bruteIndex);
            ASSERT_EQ(t, bt) << round << " " << i;
            if (t >= 0.0f)
            {
                ++hits;
                // Normals are compared instead of indices, since the tree may settle a tie in a
                // different order from the loop.
                EXPECT_EQ(c.triangles[index].normal, c.triangles[bruteIndex].normal);
            }
        }
        totalHits += hits;
    }
    // Of 1800 rays, enough must hit; otherwise matching misses alone could pass the test.
    EXPECT_GT(totalHits, 100);
}

TEST(MeshCollisionTest, SphereMatchesBruteForceWithContactLimit)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-5.0f, 5.0f), r(0.05f, 2.0f);
    int limited = 0, partial = 0;
    for (int round = 0; round < 5; ++round)
    {
        MeshData m = RandomMesh(rng, 100 + round * 400, 10.0f, 1.0f);
        MeshCollision c = FromData(m, 8);
        const Matrix4 transform = round == 0 ? Matrix4(Zek::kIdentity) : RandomTransform(rng);
        for (int i = 0; i < 300; ++i)
        {
            const Vector3 centre(u(rng), u(rng), u(rng));
            const float radius = r(rng);
            // Every third query starts with six contacts in the list, so the limit is also reached
            // with little room left.
            const int preset = i % 3 == 0 ? 6 : 0;
            CollisionContactList contacts;
            for (int k = 0; k < preset; ++k)
                contacts.Add(CollisionContact());
            const int n = MeshCollision::QuerySphere(centre, radius, &c, transform, contacts, 2, 0.0f);
            const std::vector<CollisionContact> brute = BruteSphere(c, centre, radius, transform);
            const int room = MeshCollision::kMaxContacts - preset;
            // The return value counts the contacts added by this call, not the length of the list.
            ASSERT_EQ(n, std::min<int>(static_cast<int>(brute.size()), room));
            ASSERT_EQ(contacts.Count(), preset + n);
            if (static_cast<int>(brute.size()) > room)
                ++limited;
            else if (n > 0)
                ++partial;
            for (int k = preset; k < contacts.Count(); ++k)
            {
                // When the limit cuts the result short, which contacts survive depends on the
                // visiting order, so each is looked up anywhere in the full set.
                bool found = false;
                for (const CollisionContact& b : brute)
                    found = found || SameContact(contacts[k], b);
                EXPECT_TRUE(found);
                EXPECT_GE(contacts[k].part, 0);
            }
        }
    }
    // Both a cut-off result and a complete, non-empty one must occur often enough to count as
    // tested.
    EXPECT_GT(limited, 10);
    EXPECT_GT(partial, 10);
}

TEST(MeshCollisionTest, SphereQueryStopsAtEightContacts)
{
    // Twenty triangles stacked under one sphere: the query holds at most eight in the list.
    MeshData m;
    for (int i = 0; i < 20; ++i)
    {
        MeshVertex v;
        // Heights run from 0 to 0.19, all within 0.1 of the sphere's centre and well inside its
        // radius of 0.5.
        const float y = static_cast<float>(i) * 0.01f;
        v.position.Set(-1, y, 1);
        const int a = m.AddVertex(v);
        v.position.Set(1, y, 1);
        m.AddVertex(v);
        v.position.Set(0, y, -1);
        m.AddVertex(v);
        m.AddTriangle(a, a + 1, a + 2);
    }
    MeshCollision c = FromData(m, 8);
    const Matrix4 id(Zek::kIdentity);
    const int presets[] = {0, 6, 8};
    // Each entry is eight minus the preset, so a full list accepts nothing and the call returns 0.
    const int expected[] = {8, 2, 0};
    for (int i = 0; i < 3; ++i)
    {
        CollisionContactList contacts;
        for (int k = 0; k < presets[i]; ++k)
            contacts.Add(CollisionContact());
        EXPECT_EQ(MeshCollision::QuerySphere(Vector3(0, 0.1f, 0), 0.5f, &c, id, contacts, 2, 0.0f), expected[i]);
        EXPECT_EQ(contacts.Count(), 8);
    }
}
