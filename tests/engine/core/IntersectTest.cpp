/*
 * Checks the geometric tests used for collision: closest point on a segment, box against frustum,
 * ray against box and triangle, point in triangle, and sphere against plane and triangle. Most
 * cases are small enough to work out by hand, and many sit exactly on a boundary, where they
 * settle whether touching counts. They also fix the result codes, the choice between two edges and
 * which outputs a miss leaves alone. The sphere-triangle tests share a fixture with a large
 * triangle for face contacts and a small one for edge and corner contacts.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Frustum.h"
#include "engine/core/Intersect.h"

using namespace Zek;

namespace
{

void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-6f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// The sphere heights are chosen around this radius: a centre at 0.02 overlaps the plane by
// 0.00135, one at 0.0214 misses it by 0.00005.
const float kBallRadius = 0.02135f;

}  // namespace

TEST(SurfacePhysics, Defaults)
{
    const SurfacePhysicsParams p;
    EXPECT_EQ(p.Friction, 0.35f);
    EXPECT_EQ(p.Factor7, 0.9f);
    EXPECT_EQ(gSurfacePhysicsDefault.RollResistance, 0.0015f);
    EXPECT_EQ(gSurfacePhysicsFallback.RollResistance, 0.131f);
    EXPECT_EQ(gSurfacePhysicsFallback.Factor6, 0.5f);
    CollisionContact c;
    EXPECT_EQ(c.object, nullptr);
    EXPECT_EQ(c.surface.Bounce, 0.45f);
}

TEST(ClosestPointOnSegment, ClampsToEnds)
{
    const Vector3 a(0, 0, 0), b(2, 0, 0);
    // The point projects to 5 / 2 = 2.5 segment lengths, which is clamped to 1 and gives b. The
    // next one projects to -0.5, clamped to 0, and gives a.
    EXPECT_EQ(ClosestPointOnSegment(a, b, Vector3(5, 1, 0)), b);
    EXPECT_EQ(ClosestPointOnSegment(a, b, Vector3(-1, 1, 0)), a);
    EXPECT_EQ(ClosestPointOnSegment(a, b, Vector3(2, 3, 0)), b);  // exactly at the end's projection
    EXPECT_EQ(ClosestPointOnSegment(a, b, Vector3(0.5f, 3, 0)), Vector3(0.5f, 0, 0));
}

TEST(FrustumBox, Classification)
{
    Frustum f;
    f.FromMatrix(Matrix4(kIdentity));  // the cube -1..1
    struct Case
    {
        AABB box;
        // 0 is outside, 1 is crossing or touching from outside, 2 is fully inside. A box that
        // encloses the frustum is 1 although none of its corners lies within.
        int classified;
        // True exactly where the class is not 0, so both functions must agree that a shared face
        // counts as contact.
        bool intersects;
    } cases[] = {
        {AABB(Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f)), 2, true},
        {AABB(Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 1.0f, 1.0f)), 2, true},     // touching from inside
        {AABB(Vector3(0.0f, 0.0f, 0.0f), Vector3(1.001f, 0.5f, 0.5f)), 1, true},   // 0.001 behind one plane
        {AABB(Vector3(-3.0f, -3.0f, -3.0f), Vector3(3.0f, 3.0f, 3.0f)), 1, true},  // encloses the frustum
        {AABB(Vector3(1.5f, 0.0f, 0.0f), Vector3(2.0f, 0.5f, 0.5f)), 0, false},
        {AABB(Vector3(1.0f, 0.0f, 0.0f), Vector3(2.0f, 0.5f, 0.5f)), 1, true},  // shares the face
    };
    for (const Case& c : cases)
    {
        // The x range differs in every row, so printing it tells which row failed.
        EXPECT_EQ(c.box.ClassifyFrustum(f), c.classified) << c.box.min.x << " " << c.box.max.x;
        EXPECT_EQ(f.IntersectsAABB(c.box), c.intersects) << c.box.min.x << " " << c.box.max.x;
    }
}

TEST(RayBox, Table)
{
    const AABB box(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    const float diag = std::sqrt(0.5f);
    struct Case
    {
        const char* what;
        Vector3 origin;
        Vector3 dir;
        // The ray parameter, counted in lengths of dir: a gap of 4 gives 4 for a unit direction
        // and 2 for one of length 2. It is 0 when the origin is inside or on the box, and -1 for a
        // miss. The tolerance at the faces lies between 0.000005, which still hits, and 0.0001,
        // which does not.
        float expected;
    } cases[] = {
        {"origin inside", Vector3(0, 0, 0), Vector3(1, 0, 0), 0.0f},
        {"origin on a face", Vector3(1, 0, 0), Vector3(1, 0, 0), 0.0f},
        {"straight hit", Vector3(-5, 0, 0), Vector3(1, 0, 0), 4.0f},
        {"direction of length 2", Vector3(-5, 0, 0), Vector3(2, 0, 0), 2.0f},
        {"pointing away", Vector3(-5, 0, 0), Vector3(-1, 0, 0), -1.0f},
        {"parallel outside the slab", Vector3(-5, 2, 0), Vector3(1, 0, 0), -1.0f},
        {"parallel, only candidate axis", Vector3(-5, 0, 0), Vector3(0, 1, 0), -1.0f},
        {"along an edge", Vector3(-5, 1, 1), Vector3(1, 0, 0), 4.0f},
        {"edge within tolerance", Vector3(-5, 1.000005f, 0), Vector3(1, 0, 0), 4.0f},
        {"just past tolerance", Vector3(-5, 1.0001f, 0), Vector3(1, 0, 0), -1.0f},
        {"diagonal into an edge", Vector3(-2, -2, 0), Vector3(diag, diag, 0), 1.0f / diag},
        {"from above", Vector3(0.5f, 10, 0.5f), Vector3(0, -1, 0), 9.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(IntersectRayAABB(c.origin, c.dir, box), c.expected, 1e-5f) << c.what;
}

TEST(RayTriangle, Table)
{
    // Front side +z.
    const Vector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    struct Case
    {
        const char* what;
        Vector3 origin;
        Vector3 dir;
        bool oneSided;
        int hit;
        // The hit point is a + u(b - a) + v(c - a), so the long edge is where u + v = 1, and it
        // still counts as a hit. t may be negative: a triangle behind the origin reports a hit
        // with t = -1, so a caller that wants only hits ahead has to test t itself.
        float t, u, v;
    } cases[] = {
        {"front, one-sided", Vector3(0.25f, 0.25f, 1), Vector3(0, 0, -1), true, 1, 1.0f, 0.25f, 0.25f},
        {"front, two-sided", Vector3(0.25f, 0.25f, 1), Vector3(0, 0, -1), false, 1, 1.0f, 0.25f, 0.25f},
        {"behind, one-sided", Vector3(0.25f, 0.25f, -1), Vector3(0, 0, 1), true, 0, 0, 0, 0},
        {"behind, two-sided", Vector3(0.25f, 0.25f, -1), Vector3(0, 0, 1), false, 1, 1.0f, 0.25f, 0.25f},
        {"on edge u = 0", Vector3(0, 0.5f, 1), Vector3(0, 0, -1), true, 1, 1.0f, 0.0f, 0.5f},
        {"on edge v = 0", Vector3(0.5f, 0, 1), Vector3(0, 0, -1), false, 1, 1.0f, 0.5f, 0.0f},
        {"on the long edge", Vector3(0.5f, 0.5f, 1), Vector3(0, 0, -1), true, 1, 1.0f, 0.5f, 0.5f},
        {"outside", Vector3(0.75f, 0.75f, 1), Vector3(0, 0, -1), true, 0, 0, 0, 0},
        {"parallel, one-sided", Vector3(0.25f, 0.25f, 1), Vector3(1, 0, 0), true, 0, 0, 0, 0},
        {"parallel, two-sided", Vector3(0.25f, 0.25f, 0), Vector3(1, 0, 0), false, 0, 0, 0, 0},
        {"triangle behind the origin", Vector3(0.25f, 0.25f, -1), Vector3(0, 0, -1), true, 1, -1.0f, 0.25f, 0.25f},
        {"unnormalised direction", Vector3(0.25f, 0.25f, 4), Vector3(0, 0, -2), true, 1, 2.0f, 0.25f, 0.25f},
    };
    for (const Case& k : cases)
    {
        // 99 appears in no row, so it shows whether the call wrote to an output.
        float t = 99, u = 99, v = 99;
        const int hit = IntersectRayTriangle(k.origin, k.dir, a, b, c, t, u, v, k.oneSided, 1e-6f);
        EXPECT_EQ(hit, k.hit) << k.what;
        // Outputs are compared just when a hit was both found and expected. Otherwise t must still
        // be 99, which also fails for an unexpected hit that wrote t; the zeros in the miss rows
        // are never read.
        if (hit && k.hit)
        {
            EXPECT_FLOAT_EQ(t, k.t) << k.what;
            EXPECT_FLOAT_EQ(u, k.u) << k.what;
            EXPECT_FLOAT_EQ(v, k.v) << k.what;
        }
        else
        {
            EXPECT_EQ(t, 99.0f) << k.what;
        }
    }
}

TEST(PointInTriangle, Tolerance)
{
    const Vector3 a(0, 0, 0), b(0, 0, 1), c(1, 0, 0), n(0, 1, 0);
    EXPECT_TRUE(PointInTriangle(a, b, c, n, Vector3(0.2f, 0, 0.2f), 0.0f));
    // On edge a-b itself: the border belongs to the triangle even with no tolerance.
    EXPECT_TRUE(PointInTriangle(a, b, c, n, Vector3(0, 0, 0.5f), 0.0f));
    EXPECT_FALSE(PointInTriangle(a, b, c, n, Vector3(-0.01f, 0, 0.5f), 0.0f));
    // The same point, 0.01 outside edge a-b, is accepted once the tolerance of 0.011 covers the
    // gap.
    EXPECT_TRUE(PointInTriangle(a, b, c, n, Vector3(-0.01f, 0, 0.5f), 0.011f));
}

TEST(SpherePlane, Classification)
{
    const Plane ground(Vector3(0, 1, 0), 0.0f);
    float dist, overlap;
    EXPECT_EQ(ClassifySpherePlane(Vector3(0, 3, 0), 1.0f, ground, dist, overlap), 0);
    // In front, the overlap is the distance less the radius, 3 - 1 = 2. Behind, it is the distance
    // plus the radius, -3 + 1 = -2, so the sign tells the side.
    EXPECT_EQ(overlap, 2.0f);
    EXPECT_EQ(ClassifySpherePlane(Vector3(0, -3, 0), 1.0f, ground, dist, overlap), 2);
    EXPECT_EQ(overlap, -2.0f);
    EXPECT_EQ(ClassifySpherePlane(Vector3(0, 1, 0), 1.0f, ground, dist, overlap), 1);
    EXPECT_EQ(dist, 1.0f);
    EXPECT_EQ(overlap, 0.0f);
    // Touching from behind is contact too, just as touching from the front is.
    EXPECT_EQ(ClassifySpherePlane(Vector3(0, -1, 0), 1.0f, ground, dist, overlap), 1);
}

class SphereTriangle : public ::testing::Test
{
protected:
    // Horizontal, normal (by cross(B - A, C - A)) pointing up.
    const Vector3 A{-10, 0, -10};
    // B - A is (0, 0, 20) and C - A is (20, 0, 0), whose cross product is (0, 400, 0). Swapping B
    // and C would turn the normal down.
    const Vector3 B{-10, 0, 10};
    // Edge B-C passes over the origin, where x + z = 0. The face tests centre the sphere there, so
    // they also require that a projection exactly on an edge counts as a face contact.
    const Vector3 C{10, 0, -10};
    // A small right triangle at the origin, also facing up: edges A-B along +z, C-A along x.
    const Vector3 a{0, 0, 0};
    const Vector3 b{0, 0, 1};
    const Vector3 c{1, 0, 0};
};

TEST_F(SphereTriangle, FaceContactAbove)
{
    CollisionContact contact;
    ASSERT_TRUE(IntersectSphereTriangle(Vector3(0, 0.02f, 0), kBallRadius, A, B, C, CONTACT_HALFWAY, 0.0f, contact));
    EXPECT_NEAR(contact.depth, 0.00135f, 1e-7f);
    EXPECT_EQ(contact.normal, Vector3(0, 1, 0));
    // The halfway point lies half the depth below the plane: 0.00135 / 2 = 0.000675.
    ExpectNear(contact.point, Vector3(0, -0.000675f, 0), 1e-7f);
    EXPECT_EQ(contact.edge, 0);
    EXPECT_EQ(contact.filled, 1);
    EXPECT_EQ(contact.part, -1);
    EXPECT_EQ(contact.surfaceSet, 0);
    EXPECT_EQ(contact.object, nullptr);
}

TEST_F(SphereTriangle, FaceContactBelowStillPushesUp)
{
    CollisionContact contact;
    ASSERT_TRUE(
        IntersectSphereTriangle(Vector3(0, -0.02f, 0), kBallRadius, A, B, C, CONTACT_ON_TRIANGLE, 0.0f, contact));
    // The distance to the plane is signed, so a centre 0.02 below gives 0.02135 + 0.02. The normal
    // does not flip, and the sphere is pushed back up through the face.
    EXPECT_NEAR(contact.depth, 0.04135f, 1e-7f);
    EXPECT_EQ(contact.normal, Vector3(0, 1, 0));
    ExpectNear(contact.point, Vector3(0, 0, 0), 1e-7f);
}

TEST_F(SphereTriangle, ContactPointModes)
{
    const Vector3 centre(0, 0.02f, 0);
    const float depth = kBallRadius - 0.02f;
    struct Case
    {
        int mode;
        // Mode 0 puts the point on the triangle, 1 at the sphere's deepest point and 2 midway
        // between. The unknown mode 7 behaves like 0.
        float y;
    } cases[] = {{0, 0.0f}, {1, -depth}, {2, -depth * 0.5f}, {7, 0.0f}};
    for (const Case& k : cases)
    {
        CollisionContact contact;
        ASSERT_TRUE(IntersectSphereTriangle(centre, kBallRadius, A, B, C, k.mode, 0.0f, contact));
        EXPECT_NEAR(contact.point.y, k.y, 1e-7f) << k.mode;
    }
}

TEST_F(SphereTriangle, NoContactBeyondRadius)
{
    for (int mode = 0; mode < 3; ++mode)
    {
        CollisionContact contact;
        // A marker value: a miss must leave the contact as it was, so one object can serve all the
        // calls.
        contact.depth = 42.0f;
        EXPECT_FALSE(IntersectSphereTriangle(Vector3(0, 0.0214f, 0), kBallRadius, A, B, C, mode, 0.0f, contact));
        EXPECT_FALSE(IntersectSphereTriangle(Vector3(0, -0.0214f, 0), kBallRadius, A, B, C, mode, 0.0f, contact));
        // Near the plane but off the triangle, farther than the radius from every edge.
        EXPECT_FALSE(IntersectSphereTriangle(Vector3(0.7f, 0.01f, 0.7f), kBallRadius, a, b, c, mode, 0.0f, contact));
        EXPECT_EQ(contact.depth, 42.0f);
        EXPECT_EQ(contact.filled, 0);
    }
}

TEST_F(SphereTriangle, EdgeContactTakesTheFartherEdge)
{
    // The centre projects just outside edge A-B. Edge A-B is 0.0112 away; edge C-A, clamped to the
    // corner a, is 0.0116 away. Both lie within the radius, and the farther one is used.
    const Vector3 centre(-0.005f, 0.01f, 0.003f);
    CollisionContact contact;
    ASSERT_TRUE(IntersectSphereTriangle(centre, kBallRadius, a, b, c, CONTACT_ON_TRIANGLE, 0.0f, contact));
    EXPECT_EQ(contact.edge, 1);
    EXPECT_EQ(contact.point, a);  // not (0, 0, 0.003), the nearest point of edge A-B
    // Normal and depth are both measured from the chosen point a, not from the nearer edge:
    // 0.02135 - 0.01158 leaves a depth of about 0.0098.
    const Vector3 offset = centre - a;
    ExpectNear(contact.normal, Normalized(offset));
    EXPECT_NEAR(contact.depth, kBallRadius - offset.Length(), 1e-7f);
}

TEST_F(SphereTriangle, EdgeContactWithSingleEdge)
{
    // Halfway along edge A-B, so the other two edges are far beyond the radius and there is no
    // choice to make.
    const Vector3 centre(-0.005f, 0.01f, 0.5f);
    CollisionContact contact;
    ASSERT_TRUE(IntersectSphereTriangle(centre, kBallRadius, a, b, c, CONTACT_DEEPEST, 0.0f, contact));
    EXPECT_EQ(contact.edge, 1);
    const Vector3 offset(-0.005f, 0.01f, 0.0f);
    ExpectNear(contact.normal, Normalized(offset));
    EXPECT_NEAR(contact.depth, kBallRadius - offset.Length(), 1e-7f);
    // The deepest point is reached from the edge point by going against the normal for the whole
    // depth.
    ExpectNear(contact.point, Vector3(0, 0, 0.5f) - contact.normal * contact.depth);
}

TEST_F(SphereTriangle, EqualDistancesAtCornerUseFirstEdge)
{
    // Both edges at the corner clamp to a: equal distances, edge A-B (the first) is used.
    const Vector3 centre(-0.005f, 0.01f, -0.004f);
    CollisionContact contact;
    ASSERT_TRUE(IntersectSphereTriangle(centre, kBallRadius, a, b, c, CONTACT_ON_TRIANGLE, 0.0f, contact));
    // Point, normal and depth would be the same for either edge, so the edge number is what shows
    // how the tie was settled.
    EXPECT_EQ(contact.edge, 1);
    EXPECT_EQ(contact.point, a);
    ExpectNear(contact.normal, Normalized(centre - a));
    EXPECT_NEAR(contact.depth, kBallRadius - (centre - a).Length(), 1e-7f);
}
