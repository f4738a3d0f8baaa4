/*
 * Checks planes kept as a normal and an offset d, where the signed distance of a point is its dot
 * product with the normal plus d. Building, normalising, transforming and intersecting must all
 * keep to that sign.
 */
#include <gtest/gtest.h>

#include "engine/core/Plane.h"

using namespace Zek;

TEST(Plane, FromPointsFrontIsCounterClockwiseSide)
{
    // The edges (0, 0, 1) and (1, 0, 0) have the cross product (0, 1, 0); the plane y = 2 then
    // needs d = -2.
    const Plane p = Plane::FromPoints(Vector3(0, 2, 0), Vector3(0, 2, 1), Vector3(1, 2, 0));
    EXPECT_EQ(p.normal, Vector3(0, 1, 0));
    EXPECT_EQ(p.d, -2.0f);
    EXPECT_EQ(p.Distance(Vector3(5, 3, 5)), 1.0f);
    EXPECT_EQ(p.GetPoint(), Vector3(0, 2, 0));
    // Points on one line span no area; the result is a zero vector rather than NaN.
    EXPECT_EQ(TriangleNormal(Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(2, 2, 2)), Vector3(0, 0, 0));

    Plane def;
    def.MakeDefault();
    EXPECT_EQ(def.normal, Vector3(0, 0, 0));
    EXPECT_EQ(def.d, -1.0f);
}

TEST(Plane, NormalizeScalesDistance)
{
    // Length 2 divides both parts, so the plane stays at z = -2.
    Plane p(Vector3(0, 0, 2), 4.0f);
    p.Normalize();
    EXPECT_EQ(p.normal, Vector3(0, 0, 1));
    EXPECT_EQ(p.d, 2.0f);
}

TEST(Plane, TransformMovesAndTurnsThePlane)
{
    const Plane ground(Vector3(0, 1, 0), 0.0f);
    Matrix4 m = Matrix4::FromEuler(0.0f, 0.0f, 90.0f);  // +y turns to -x
    m.SetTranslation(Vector3(3, 0, 0));
    Plane out;
    ground.Transform(m, out);
    EXPECT_NEAR(out.normal.x, -1.0f, 1e-6f);
    EXPECT_NEAR(out.normal.y, 0.0f, 1e-6f);
    // The moved plane is x = 3 with its front toward -x, so -3 + d = 0 gives d = 3.
    EXPECT_NEAR(out.d, 3.0f, 1e-6f);
    EXPECT_NEAR(out.Distance(Vector3(3, 7, 1)), 0.0f, 1e-6f);
}

TEST(Plane, Intersect3)
{
    const Plane x(Vector3(1, 0, 0), -1.0f);
    const Plane y(Vector3(0, 1, 0), -2.0f);
    const Plane z(Vector3(0, 0, 1), -3.0f);
    Vector3 out(9, 9, 9);
    ASSERT_TRUE(x.Intersect3(y, z, out, 0.001f));
    EXPECT_EQ(out, Vector3(1, 2, 3));

    // Two equal normals leave no single common point, and the output must keep its old value.
    const Plane parallel(Vector3(1, 0, 0), 5.0f);
    out = Vector3(9, 9, 9);
    EXPECT_FALSE(x.Intersect3(parallel, z, out, 0.001f));
    EXPECT_EQ(out, Vector3(9, 9, 9));
}
