/*
 * Checks mesh building from raw storage up to finished shapes: vertex and index buffers, generated
 * boxes, planes, cylinders and spheres, tangents, and the rings of a tube along a path. Expected
 * counts, bounds and uv values are worked out by hand and mostly held in case tables.
 * ExpectWellFormed is shared by the generator and sphere tests; it checks the index range before
 * it reads vertices through the indices. Several tests build repeatedly into one mesh, so they
 * also rely on each build replacing the last.
 */
#include "engine/render/MeshData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using Zek::Vector2;
using Zek::Vector3;

namespace
{

void ExpectNear3(const Vector3& a, const Vector3& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Every index names a vertex and every triangle faces the way its vertices' normals point.
void ExpectWellFormed(const MeshData& m, bool checkWinding)
{
    // A failed ASSERT leaves this helper but not the calling test. That is enough to keep the
    // winding loop below from reading through a bad index.
    ASSERT_EQ(m.indices.Count() % 3, 0);
    for (int32_t i = 0; i < m.indices.Count(); ++i)
    {
        ASSERT_GE(m.indices[i], 0);
        ASSERT_LT(m.indices[i], m.vertices.Count());
    }
    if (!checkWinding)
        return;
    for (int32_t t = 0; t < m.indices.Count(); t += 3)
    {
        const MeshVertex& a = m.vertices[m.indices[t]];
        const MeshVertex& b = m.vertices[m.indices[t + 1]];
        const MeshVertex& c = m.vertices[m.indices[t + 2]];
        // The cross product of two edges gives the facing. A triangle without area gives zero and
        // fails the strict test below, so callers turn winding off for shapes that contain such
        // faces.
        const Vector3 n = (b.position - a.position).Cross(c.position - a.position);
        // The summed normals need no scaling, since just the sign of the dot product matters.
        EXPECT_GT(n.Dot(a.normal + b.normal + c.normal), 0.0f) << "triangle " << t / 3;
    }
}

}  // namespace

TEST(MeshDataTest, PrepareReservesOrSetsCounts)
{
    MeshData m;
    MeshVertex first;
    first.position.Set(1, 2, 3);
    first.normal.Set(0, 1, 0);
    first.uv.Set(0, 0);
    first.tangent = Zek::Vector4(1, 0, 0, 1);
    m.AddVertex(first);
    // With true the mesh is emptied, including the vertex added above, and room is merely
    // reserved. With false, below, the counts themselves are set, ready for writing by index.
    m.Prepare(4, 6, true);
    EXPECT_EQ(m.vertices.Count(), 0);
    EXPECT_EQ(m.indices.Count(), 0);
    // At least, not exactly: the array may reserve more than was asked for.
    EXPECT_GE(m.vertices.GetCapacity(), 4);
    m.Prepare(4, 6, false);
    EXPECT_EQ(m.vertices.Count(), 4);
    EXPECT_EQ(m.GetIndexCount(), 6);
    EXPECT_EQ(m.VerticesEnd(), m.vertices.GetData() + 4);
}

TEST(MeshDataTest, VertexColourStartsOpaqueWhite)
{
    MeshVertex v;
    EXPECT_EQ(v.colour, Zek::Color(255, 255, 255, 255));
    MeshData m;
    m.BuildBox(1, 1, 1);
    for (const MeshVertex& x : m.vertices)
        EXPECT_EQ(x.colour, Zek::Color(255, 255, 255, 255));
    // Returns a pointer to the first of the new vertices, so added[1] is the second one.
    MeshVertex* added = m.AddVertices(2);
    EXPECT_EQ(added[1].colour, Zek::Color(255, 255, 255, 255));
    // Slots reused by a later build start white again.
    for (MeshVertex& x : m.vertices)
        x.colour = Zek::Color(1, 2, 3, 4);
    // The box writes 24 vertices into slots that were just painted; 23 is its last.
    m.BuildBox(1, 1, 1);
    EXPECT_EQ(m.vertices[23].colour, Zek::Color(255, 255, 255, 255));
    m.BuildPlane(1, 1, 1, 1);
    EXPECT_EQ(m.vertices[3].colour, Zek::Color(255, 255, 255, 255));
    for (MeshVertex& x : m.vertices)
        x.colour = Zek::Color(1, 2, 3, 4);
    // The plane left four vertices, so just slots 0 to 3 were repainted. The check must look at
    // one of those, as later slots would prove nothing.
    m.BuildCylinder(1, 1, 1, 3, false);
    EXPECT_EQ(m.vertices[1].colour, Zek::Color(255, 255, 255, 255));
}

TEST(MeshDataTest, GeneratorCountsAndBounds)
{
    // One generator call with its expected result. The lambdas capture nothing, so they convert to
    // the plain function pointer. The winding flag is off where faces have no area or there are
    // none at all.
    struct Case
    {
        const char* name;
        void (*build)(MeshData&);
        int vertices, indices;
        Vector3 min, max;
        bool winding;
    };
    // Box and quad take half sizes, the plane full sizes and the height grid half sizes again. A
    // grid has (cells + 1) vertices per side: 2 by 3 cells give 3 * 4 = 12 vertices and 6 * 6 = 36
    // indices. A cylinder wall repeats its first column for the uv seam: 8 sides give 9 * 2 = 18
    // vertices, and caps add 8 each. A cap of d corners has d - 2 triangles, so 8 sides give 48 +
    // 2 * 18 = 84 indices, and d = 2 adds none.
    const Case cases[] = {
        {"box", [](MeshData& m) { m.BuildBox(1, 2, 3); }, 24, 36, {-1, -2, -3}, {1, 2, 3}, true},
        {"quad x", [](MeshData& m) { m.BuildQuad(1, 2, 0); }, 4, 6, {0, -1, -2}, {0, 1, 2}, true},
        {"quad y", [](MeshData& m) { m.BuildQuad(1, 2, 1); }, 4, 6, {-1, 0, -2}, {1, 0, 2}, true},
        {"quad z", [](MeshData& m) { m.BuildQuad(1, 2, 2); }, 4, 6, {-1, -2, 0}, {1, 2, 0}, true},
        {"plane", [](MeshData& m) { m.BuildPlane(4, 6, 2, 3); }, 12, 36, {-2, 0, -3}, {2, 0, 3}, true},
        {"height grid", [](MeshData& m) { m.BuildHeightGrid(10, 5, 4, 40); }, 25, 96, {-10, 0, -5}, {10, 0, 5}, true},
        {"open cone", [](MeshData& m) { m.BuildCylinder(2, 1, 0.5f, 8, false); }, 18, 48, {-1, 0, -1}, {1, 2, 1}, true},
        {"capped cylinder",
         [](MeshData& m) { m.BuildCylinder(2, 1, 1, 8, true); },
         34,
         84,
         {-1, 0, -1},
         {1, 2, 1},
         true},
        {"cylinder d=3 caps",
         [](MeshData& m) { m.BuildCylinder(1, 1, 1, 3, true); },
         14,
         18 + 6,
         {-0.5f, 0, -0.866026f},
         {1, 1, 0.866026f},
         true},
        {"cylinder d=2 caps",
         [](MeshData& m) { m.BuildCylinder(1, 1, 1, 2, true); },
         10,
         12,
         {-1, 0, 0},
         {1, 1, 0},
         false},
        {"plane without cells", [](MeshData& m) { m.BuildPlane(4, 6, 0, 3); }, 0, 0, {0, 0, 0}, {0, 0, 0}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeshData m;
        c.build(m);
        EXPECT_EQ(m.vertices.Count(), c.vertices);
        EXPECT_EQ(m.indices.Count(), c.indices);
        ExpectWellFormed(m, c.winding);
        // A mesh without vertices has no valid bounds, so the row's min and max are not compared.
        if (c.vertices == 0)
        {
            EXPECT_FALSE(m.ComputeBounds().IsValid());
            continue;
        }
        const Zek::AABB box = m.ComputeBounds();
        ExpectNear3(box.min, c.min);
        ExpectNear3(box.max, c.max);
    }
}

TEST(MeshDataTest, PlaneAndGridLayout)
{
    MeshData p;
    p.BuildPlane(4, 6, 2, 3);
    // Row 1, column 2: x = -2 + 2 * 2, z = -3 + 1 * 2, uv (1, 1/3).
    ExpectNear3(p.vertices[1 * 3 + 2].position, Vector3(2, 0, -1));
    EXPECT_NEAR(p.vertices[5].uv.x, 1.0f, 1e-6f);
    EXPECT_NEAR(p.vertices[5].uv.y, 1.0f / 3.0f, 1e-6f);
    // With three vertices per row, 0, 3, 4 steps one row towards +z and then one column towards
    // +x, which makes the triangle face +y.
    EXPECT_EQ(p.indices[0], 0);
    EXPECT_EQ(p.indices[1], 3);
    EXPECT_EQ(p.indices[2], 4);

    MeshData g;
    g.BuildHeightGrid(10, 5, 4, 40);
    // Rows of the height grid start at +z and run towards -z, the reverse of the plane above.
    // Index 24 is the last of 5 * 5.
    ExpectNear3(g.vertices[0].position, Vector3(-10, 0, 5));
    ExpectNear3(g.vertices[24].position, Vector3(10, 0, -5));
    // The 40 repeats are centred on zero, so uv runs from -20 to 20 instead of from 0 to 40.
    EXPECT_FLOAT_EQ(g.vertices[0].uv.x, -20.0f);
    EXPECT_FLOAT_EQ(g.vertices[24].uv.y, 20.0f);
}

TEST(MeshDataTest, MaxRadiusAndScale)
{
    MeshData m;
    EXPECT_EQ(m.GetMaxRadius(), 0.0f);
    m.BuildBox(1, 2, 2);
    // The farthest corner is at sqrt(1 + 4 + 4) = 3.
    EXPECT_FLOAT_EQ(m.GetMaxRadius(), 3.0f);
    m.Scale(2.0f);
    EXPECT_FLOAT_EQ(m.GetMaxRadius(), 6.0f);
    // Scaling the positions must leave the normals at unit length.
    ExpectNear3(m.vertices[0].normal, Vector3(0, 0, 1));
}

TEST(MeshDataTest, SubdivisionCounts)
{
    struct Case
    {
        void (*solid)(PolySolid&);
        int subdivisions, points, triangles;
    };
    // Each step turns one triangle into four and adds one point per edge, shared by the two
    // triangles at that edge. The icosahedron has 30 edges, so 12 + 30 = 42 points, then 42 + 120
    // = 162.
    const Case cases[] = {
        {GetIcosahedron, 0, 12, 20}, {GetIcosahedron, 1, 42, 80}, {GetIcosahedron, 2, 162, 320},
        {GetOctahedron, 1, 18, 32},  {GetTetrahedron, 2, 34, 64},
    };
    for (const Case& c : cases)
    {
        PolySolid s;
        c.solid(s);
        for (int i = 0; i < c.subdivisions; ++i)
            SubdivideTriangles(s);
        EXPECT_EQ(s.points.Count(), c.points);
        EXPECT_EQ(s.triangles.Count() / 3, c.triangles);
        // New points must be pushed out to the unit sphere; a plain edge midpoint would lie inside
        // it.
        for (const Vector3& p : s.points)
            EXPECT_NEAR(p.Length(), 1.0f, 1e-5f);
    }
}

TEST(MeshDataTest, SphereShapeAndSeam)
{
    for (int kind = 0; kind < 3; ++kind)
        for (int sub = 0; sub < 3; ++sub)
        {
            SCOPED_TRACE(kind * 10 + sub);
            MeshData m;
            m.BuildSphere(2.0f, kind, sub);
            const int faces[3] = {4, 8, 20};
            // Shifting by 2 * sub multiplies by four per subdivision: 20 faces at sub = 2 give 20
            // << 4 = 320. Duplicating vertices at the seam must not add triangles.
            EXPECT_EQ(m.indices.Count() / 3, faces[kind] << (2 * sub));
            ExpectWellFormed(m, true);
            for (const MeshVertex& v : m.vertices)
                EXPECT_NEAR(v.position.Length(), 2.0f, 1e-5f);
            // Away from the poles no triangle of a fine sphere spans the u seam after the fix.
            if (kind != 2 || sub == 0)
                continue;
            // 42 and 162 are the shared point counts of the solid. The mesh must have more,
            // because vertices at the seam need copies with a different u.
            EXPECT_GT(m.vertices.Count(), (sub == 1 ? 42 : 162));
            for (int32_t t = 0; t < m.indices.Count(); t += 3)
            {
                // The starting values lie far outside the uv range, so the first corner replaces
                // both.
                float lo = 10.0f, hi = -10.0f, ymax = 0.0f;
                for (int k = 0; k < 3; ++k)
                {
                    const MeshVertex& v = m.vertices[m.indices[t + k]];
                    lo = std::min(lo, v.uv.x);
                    hi = std::max(hi, v.uv.x);
                    ymax = std::max(ymax, std::fabs(v.normal.y));
                }
                // Triangles reaching near a pole are left out, since u changes quickly there and a
                // wide span is normal. Elsewhere a triangle left across the seam would span almost
                // the full range of u.
                if (ymax < 0.7f)
                {
                    EXPECT_LT(hi - lo, 0.25f);
                }
            }
        }
}

TEST(MeshDataTest, OctahedronNorthPoleCopies)
{
    MeshData m;
    m.BuildSphere(1.0f, 1, 0);
    int touching = 0;
    // Holds the pole indices met so far; IndexOf gives -1 for one not seen before.
    Zek::TArray<int32_t> seen;
    for (int32_t t = 0; t < m.indices.Count(); t += 3)
        for (int k = 0; k < 3; ++k)
        {
            const MeshVertex& v = m.vertices[m.indices[t + k]];
            if (v.position.y < 0.999f)
                continue;
            ++touching;
            EXPECT_EQ(seen.IndexOf(m.indices[t + k]), -1) << "pole vertex shared";
            seen.Add(m.indices[t + k]);
            // Longitude has no meaning at the pole, so each triangle gets its own pole vertex with
            // u halfway between its other two corners. The modulo picks those corners: for k = 2
            // they are 0 and 1.
            const float mean =
                (m.vertices[m.indices[t + (k + 1) % 3]].uv.x + m.vertices[m.indices[t + (k + 2) % 3]].uv.x) * 0.5f;
            EXPECT_FLOAT_EQ(v.uv.x, mean);
        }
    // Four faces of the octahedron meet at the top point, so four separate copies are expected.
    EXPECT_EQ(touching, 4);

    // The pole test looks at the normal, so the radius changes nothing.
    MeshData big;
    big.BuildSphere(2.0f, 1, 0);
    EXPECT_EQ(big.vertices.Count(), m.vertices.Count());
}

TEST(MeshDataTest, FlatQuadTangents)
{
    MeshData m;
    m.BuildQuad(1, 1, 2);
    m.ComputeTangents();
    for (const MeshVertex& v : m.vertices)
    {
        // Normal cross tangent is (0,0,1) cross (1,0,0) = (0,1,0), which is the direction of v.
        // This layout stores that case as w = -1, so whoever rebuilds the third axis from w has to
        // use the same sign convention.
        ExpectNear3(v.tangent.XYZ(), Vector3(1, 0, 0));
        // u along +x, v along +y and the normal +z: a right-handed frame.
        EXPECT_EQ(v.tangent.w, -1.0f);
    }
    // The rebuild replaces the vertices, so the tangents have to be computed again before they are
    // checked.
    m.BuildQuad(1, 1, 1);
    m.ComputeTangents();
    for (const MeshVertex& v : m.vertices)
        ExpectNear3(v.tangent.XYZ(), Vector3(1, 0, 0));
}

TEST(MeshDataTest, CornerPlaneNormalCases)
{
    struct Case
    {
        Vector3 a, b, c;
        int code;
        Vector3 n;
    };
    const float h = std::sqrt(0.5f);
    // Codes 0 to 3 are the cases without a real corner: all points equal, a equal to b, b equal to
    // c, and a straight line. The last three return the direction of the path. Code 4 is a true
    // bend: the steps +x and +z add up to (1,0,1), and the normal is that sum at unit length with
    // its sign reversed, which describes the same plane.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, {0, 0, 0}},   {{0, 0, 0}, {0, 0, 0}, {0, 0, 3}, 1, {0, 0, 1}},
        {{0, 0, 0}, {2, 0, 0}, {2, 0, 0}, 2, {1, 0, 0}},   {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, 3, {1, 0, 0}},
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, 4, {-h, 0, -h}},
    };
    for (const Case& c : cases)
    {
        int code = -1;
        const Vector3 n = GetCornerPlaneNormal(c.a, c.b, c.c, &code);
        EXPECT_EQ(code, c.code);
        ExpectNear3(n, c.n);
    }
    float t = 0.0f;
    // A zero direction never reaches the plane, so the call reports failure instead of dividing by
    // zero.
    EXPECT_FALSE(IntersectRayPlane(Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(1, 0, 0), -1.0f, t));
    // The plane is x - 1 = 0 and the ray is at x = 2t, so t = 0.5. It counts in lengths of the
    // direction, not in units of distance.
    ASSERT_TRUE(IntersectRayPlane(Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(1, 0, 0), -1.0f, t));
    EXPECT_FLOAT_EQ(t, 0.5f);
}

TEST(MeshDataTest, TubeRings)
{
    const Vector2 section[4] = {Vector2(1, 0), Vector2(0, 1), Vector2(-1, 0), Vector2(0, -1)};

    // Two points: the second ring is the first moved along the step, square to it.
    const Vector3 straight[2] = {Vector3(0, 0, 0), Vector3(0, 0, 5)};
    // Room for three rings of four points; ring r starts at r * 4.
    Vector3 out[12], normals[12];
    // The two numbers are the first and last path point, both included, so 0 and 1 give two rings.
    BuildTubeVertices(straight, 0, 1, section, 4, out, normals);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_NEAR(out[k].z, 0.0f, 1e-6f);
        ExpectNear3(out[4 + k], out[k] + Vector3(0, 0, 5));
        EXPECT_NEAR(normals[4 + k].Length(), 1.0f, 1e-5f);
        // The path runs along z, so a normal pointing straight out of the tube has no z part.
        EXPECT_NEAR(normals[4 + k].z, 0.0f, 1e-5f);
    }

    // A 90-degree turn at (0,0,5) towards +x: the corner ring lies in the 45-degree mitre plane.
    const Vector3 bend[3] = {Vector3(0, 0, 0), Vector3(0, 0, 5), Vector3(5, 0, 5)};
    // Normals are optional; null skips them.
    BuildTubeVertices(bend, 0, 2, section, 4, out, nullptr);
    for (int k = 0; k < 4; ++k)
    {
        // The steps +z and +x add up to (1,0,1), the normal of the mitre plane, so every offset
        // from the corner must satisfy x + z = 0.
        const Vector3 d = out[4 + k] - bend[1];
        EXPECT_NEAR(d.x + d.z, 0.0f, 1e-4f) << k;
        // The last ring is square to the last step.
        EXPECT_NEAR(out[8 + k].x, 5.0f, 1e-4f);
    }
}
