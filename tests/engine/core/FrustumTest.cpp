/*
 * Checks planes, corners and point tests of frustums built from matrices simple enough to work out
 * by hand, then a reflection projection and the field-of-view scales. FromMatrix has to come
 * first, as the corners and point tests answer from the planes it sets. Plane normals point
 * inwards, so a point in front of every plane is inside.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Frustum.h"

using namespace Zek;

namespace
{

void ExpectPlane(const Plane& p, float a, float b, float c, float d)
{
    EXPECT_EQ(p.normal, Vector3(a, b, c));
    EXPECT_EQ(p.d, d);
}

}  // namespace

TEST(Frustum, IdentityMatrixGivesUnitCube)
{
    Frustum f;
    f.FromMatrix(Matrix4(kIdentity));
    ExpectPlane(f.planes[Frustum::Left], 1, 0, 0, 1);
    ExpectPlane(f.planes[Frustum::Right], -1, 0, 0, 1);
    ExpectPlane(f.planes[Frustum::Top], 0, -1, 0, 1);
    ExpectPlane(f.planes[Frustum::Bottom], 0, 1, 0, 1);
    ExpectPlane(f.planes[Frustum::Near], 0, 0, 1, 1);
    ExpectPlane(f.planes[Frustum::Far], 0, 0, -1, 1);

    Vector3 corners[8];
    ASSERT_TRUE(f.GetCorners(corners));
    EXPECT_EQ(corners[0], Vector3(-1, -1, -1));
    EXPECT_EQ(corners[1], Vector3(1, -1, -1));
    EXPECT_EQ(corners[3], Vector3(-1, 1, -1));
    EXPECT_EQ(corners[6], Vector3(1, 1, 1));
}

TEST(Frustum, PerspectiveCornersLieOnNearAndFar)
{
    const float zNear = 1.0f, zFar = 100.0f;
    Frustum f;
    f.FromMatrix(Matrix4::Perspective(90.0f, 1.0f, zNear, zFar));
    Vector3 c[8];
    ASSERT_TRUE(f.GetCorners(c));
    // Half of 90 degrees has tangent 1, so x and y reach as far as the depth: 1 at the near plane,
    // 100 at the far one.
    EXPECT_NEAR(c[0].z, -zNear, 1e-4f);
    EXPECT_NEAR(c[0].x, -zNear, 1e-4f);
    EXPECT_NEAR(c[6].z, -zFar, 1e-2f);
    EXPECT_NEAR(c[6].y, zFar, 1e-2f);
    EXPECT_TRUE(f.ContainsPoint(Vector3(0, 0, -50)));
    EXPECT_FALSE(f.ContainsPoint(Vector3(0, 0, 5)));
    // At depth 50 the half-height is 50, so y = 60 is outside.
    EXPECT_FALSE(f.ContainsPoint(Vector3(0, 60, -50)));
}

TEST(Frustum, ContainsPointOnPlane)
{
    Frustum f;
    f.FromMatrix(Matrix4(kIdentity));
    // The right plane gives 1 - 1 = 0 here, which counts as inside; 1 - 1.001 = -0.001 does not.
    EXPECT_TRUE(f.ContainsPoint(Vector3(1, 0, 0)));
    EXPECT_FALSE(f.ContainsPoint(Vector3(1.001f, 0, 0)));
}

TEST(Frustum, ReflectionProjection)
{
    const Matrix4 proj = Matrix4::Perspective(60.0f, 1.5f, 0.5f, 500.0f);
    const Matrix4 view = Matrix4::LookAt(Vector3(0, 2, 10), Vector3(0, 2, 0), Vector3(0, 1, 0));
    // The water surface at y = 0 seen from above: points below it are clipped.
    const Matrix4 clipped = MakeReflectionProjection(Plane(Vector3(0, 1, 0), 0.0f), view, proj, true);
    const Matrix4 vp = clipped * view;
    const Vector4 above = vp.Transform(Vector4(0, 0.5f, 0, 1));
    const Vector4 below = vp.Transform(Vector4(0, -0.5f, 0, 1));
    // The near plane in clip space is z = -w, and the water surface now takes its place.
    EXPECT_GE(above.z, -above.w);
    EXPECT_LT(below.z, -below.w);

    // A projection that cannot be clipped comes back unchanged instead of undefined.
    Matrix4 broken = proj;
    // With this term at zero the projection has no inverse.
    broken.m[14] = 0.0f;
    EXPECT_EQ(MakeReflectionProjection(Plane(Vector3(0, 1, 0), 0.0f), view, broken, true), broken);
}

TEST(Frustum, FovScale)
{
    EXPECT_FLOAT_EQ(FovToScale(90.0f), 2.0f);
    EXPECT_FLOAT_EQ(FovToScaleAspect(90.0f, 2.0f), 1.0f);
}
