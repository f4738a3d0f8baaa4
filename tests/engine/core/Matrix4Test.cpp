/*
 * Pins the conventions of the 4x4 matrix: elements run column by column, vectors stand on the
 * right of a product, and a camera looks along its -z. Results are checked against hand-computed
 * points or against a second route to the same matrix, such as a general inverse against a rigid
 * one. Failure cases fix what a caller finds in the output when no inverse or projection exists.
 * Two overloaded helpers compare vectors and matrices element by element, and a tolerance of zero
 * demands equal values.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Matrix4.h"

using namespace Zek;

namespace
{

void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

void ExpectNear(const Matrix4& a, const Matrix4& b, float eps = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
}

// Rotation and translation without scale, which the rigid inverse needs in order to agree with the
// general one.
Matrix4 SomeTransform()
{
    Matrix4 m = Matrix4::FromEuler(10.0f, 20.0f, 30.0f);
    m.SetTranslation(Vector3(1.0f, -2.0f, 3.0f));
    return m;
}

}  // namespace

TEST(Matrix4, ProductAppliesRightOperandFirst)
{
    const Matrix4 parent = Matrix4::Translation(Vector3(10, 0, 0));
    const Matrix4 local = Matrix4::FromEuler(0.0f, 0.0f, 90.0f);
    // The local turn takes (1, 0, 0) to (0, 1, 0), then the parent adds 10 to x. The opposite
    // order would give (0, 11, 0).
    const Vector3 p = (parent * local).TransformPoint(Vector3(1, 0, 0));
    ExpectNear(p, Vector3(10, 1, 0));
    ExpectNear(parent * Matrix4::IdentityMatrix, parent, 0.0f);
}

TEST(Matrix4, EulerAppliesXFirst)
{
    const Matrix4 e = Matrix4::FromEuler(90.0f, 90.0f, 0.0f);
    // x turns (0, 1, 0) to (0, 0, 1); then y turns (0, 0, 1) to (1, 0, 0).
    ExpectNear(e.TransformDirection(Vector3(0, 1, 0)), Vector3(1, 0, 0));
    // The x rotation stands rightmost because the right operand acts first, so the product reads z
    // * y * x.
    const Matrix4 composed =
        Matrix4::FromMatrix3AndTranslation(Matrix3::FromAxisAngle(Vector3(0, 0, 1), 30.0f), Vector3(0, 0, 0)) *
        Matrix4::FromMatrix3AndTranslation(Matrix3::FromAxisAngle(Vector3(0, 1, 0), 20.0f), Vector3(0, 0, 0)) *
        Matrix4::FromMatrix3AndTranslation(Matrix3::FromAxisAngle(Vector3(1, 0, 0), 10.0f), Vector3(0, 0, 0));
    ExpectNear(Matrix4::FromEuler(10.0f, 20.0f, 30.0f), composed);
}

TEST(Matrix4, InversesAgree)
{
    const Matrix4 m = SomeTransform();
    ExpectNear(m * m.Inverse(), Matrix4(kIdentity));
    ExpectNear(m.Inverse(), m.InverseRigid());
    Matrix4 affine;
    ASSERT_TRUE(m.InverseAffine(affine));
    ExpectNear(affine, m.InverseRigid());
    // The by-value form must give the very same numbers as the reporting one, hence no tolerance.
    ExpectNear(m.GetInverseAffine(), affine, 0.0f);

    // A projection's bottom row is not (0, 0, 0, 1), so only the general inverse applies here.
    const Matrix4 projection = Matrix4::Perspective(60.0f, 1.5f, 0.5f, 50.0f);
    ExpectNear(projection * projection.Inverse(), Matrix4(kIdentity), 1e-4f);

    // Scale on the right keeps the matrix affine but no longer rigid, so the rigid inverse is left
    // out. A rotation has determinant 1, which leaves 2 * 3 * 4 = 24.
    Matrix4 scaled = m * Matrix4(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1);
    ExpectNear(scaled * scaled.GetInverseAffine(), Matrix4(kIdentity));
    EXPECT_NEAR(scaled.Determinant(), 24.0f, 1e-4f);
}

TEST(Matrix4, MinorRemovesRowAndColumn)
{
    Matrix4 m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = static_cast<float>(i);
    // Element i lies in column i / 4, row i % 4. Dropping row 1 and column 2 therefore removes 1,
    // 5, 9, 13 and 8 to 11; a row-by-row reading would keep 0, 1, 3, 8 and so on.
    const Matrix3 minor = m.Minor(1, 2);  // rows 0, 2, 3 of columns 0, 1, 3
    const Matrix3 expected(0, 2, 3, 4, 6, 7, 12, 14, 15);
    EXPECT_EQ(minor, expected);
}

TEST(Matrix4, FailedInversesLeaveDefinedResults)
{
    Matrix4 zeroColumn(kIdentity);
    // Clears the y axis, which makes the determinant zero while the translation stays valid.
    zeroColumn.m[4] = zeroColumn.m[5] = zeroColumn.m[6] = 0.0f;
    zeroColumn.SetTranslation(Vector3(1, 2, 3));

    // Starts from a recognisable matrix, so that a partial write before the failure is noticed
    // shows up as a difference.
    Matrix4 out = SomeTransform();
    const Matrix4 before = out;
    EXPECT_FALSE(zeroColumn.InverseAffine(out));
    EXPECT_EQ(out, before);
    // The by-value form has nowhere to report the failure; it gives the identity, never garbage.
    EXPECT_EQ(zeroColumn.GetInverseAffine(), Matrix4(kIdentity));

    // The general inverse gives no failure result either; a singular matrix shows itself through
    // infinite or NaN elements, which a caller has to test for.
    const Matrix4 inv = zeroColumn.Inverse();
    bool anyNonFinite = false;
    for (float e : inv.m)
        anyNonFinite = anyNonFinite || !std::isfinite(e);
    EXPECT_TRUE(anyNonFinite);
}

TEST(Matrix4, OrthographicCorners)
{
    // The third argument is the y that lands on +1 and the fourth the y that lands on -1: here 600
    // and 0.
    const Matrix4 ortho = Matrix4::Ortho(0, 800, 600, 0, 0, 100);
    const Vector4 a = ortho.Transform(Vector4(0, 0, 0, 1));
    const Vector4 b = ortho.Transform(Vector4(800, 600, 0, 1));
    EXPECT_EQ(a.x, -1.0f);
    EXPECT_EQ(a.y, -1.0f);
    EXPECT_EQ(b.x, 1.0f);
    EXPECT_EQ(b.y, 1.0f);
    EXPECT_EQ(a.w, 1.0f);
    // The near plane (view z = 0) maps to depth -1, the far one (view z = -100) to +1.
    EXPECT_FLOAT_EQ(ortho.Transform(Vector4(0, 0, 0, 1)).z, -1.0f);
    EXPECT_FLOAT_EQ(ortho.Transform(Vector4(0, 0, -100, 1)).z, 1.0f);
}

TEST(Matrix4, PerspectiveDepthRange)
{
    const Matrix4 p = Matrix4::Perspective(60.0f, 16.0f / 9.0f, 0.5f, 1000.0f);
    // Depth is z / w after the transform, so both clip points are divided before comparing.
    const Vector4 n = p.Transform(Vector4(0, 0, -0.5f, 1));
    const Vector4 f = p.Transform(Vector4(0, 0, -1000.0f, 1));
    EXPECT_NEAR(n.z / n.w, -1.0f, 1e-5f);
    EXPECT_NEAR(f.z / f.w, 1.0f, 1e-4f);
    // Half of the 60 degree field of view, in radians: 60 * pi / 360 is 30 degrees, and 1 / tan 30
    // is about 1.732.
    EXPECT_FLOAT_EQ(p.m[5], 1.0f / std::tan(60.0f * kPi / 360.0f));
    EXPECT_EQ(p.m[15], 0.0f);
}

TEST(Matrix4, ReversedInfiniteDepth)
{
    const float zNear = 0.25f;
    // Depth here is zNear / distance: 1 at the near plane, 0.5 at twice that, and 0.25 / 1e6 =
    // 2.5e-7 far out, approaching zero without reaching it. A power of two for zNear keeps the
    // first two exact.
    const Matrix4 p = Matrix4::PerspectiveInfiniteReversed(72.0f, 1.5f, zNear);
    const Vector4 atNear = p.Transform(Vector4(0, 0, -zNear, 1));
    const Vector4 atTwice = p.Transform(Vector4(0, 0, -2.0f * zNear, 1));
    const Vector4 far = p.Transform(Vector4(0, 0, -1e6f, 1));
    EXPECT_EQ(atNear.z / atNear.w, 1.0f);
    EXPECT_EQ(atTwice.z / atTwice.w, 0.5f);
    EXPECT_GT(far.z / far.w, 0.0f);
    EXPECT_LT(far.z / far.w, 1e-6f);
}

TEST(Matrix4, LookAtAndItsWorldMatrix)
{
    const Vector3 eye(3, 4, 5);
    const Vector3 target(0, 1, 0);
    const Vector3 up(0, 1, 0);
    const Matrix4 view = Matrix4::LookAt(eye, target, up);
    const Matrix4 world = Matrix4::LookAtWorld(eye, target, up);
    ExpectNear(view * world, Matrix4(kIdentity));
    // The target lies straight ahead along the camera's -z.
    const Vector3 t = view.TransformPoint(target);
    EXPECT_NEAR(t.x, 0.0f, 1e-5f);
    EXPECT_NEAR(t.y, 0.0f, 1e-5f);
    EXPECT_NEAR(t.z, -(eye - target).Length(), 1e-5f);

    // Unlike the camera's world matrix, this one aims its +z axis at the target.
    const Matrix4 pointAt = Matrix4::PointAt(eye, target, up);
    ExpectNear(pointAt.GetAxisZ(), Normalized(target - eye));
    ExpectNear(pointAt.GetTranslation(), eye, 0.0f);

    // An up vector along the view leaves x and y zero.
    const Matrix4 degenerate = Matrix4::LookAt(Vector3(0, 5, 0), Vector3(0, 0, 0), up);
    for (int column = 0; column < 3; ++column)
    {
        EXPECT_EQ(degenerate.m[column * 4 + 0], 0.0f);  // row x
        EXPECT_EQ(degenerate.m[column * 4 + 1], 0.0f);  // row y
    }
}

TEST(Matrix4, ClipProjectionWithNearPlaneKeepsProjection)
{
    const float zNear = 0.5f;
    const Matrix4 p = Matrix4::Perspective(60.0f, 1.5f, zNear, 500.0f);
    Matrix4 out;
    // The plane holds the points with -z - 0.5 = 0, which is the near plane the projection already
    // has, so replacing it must change nothing.
    ASSERT_TRUE(Matrix4::ClipProjection(Vector4(0, 0, -1, -zNear), p, out, true));
    ExpectNear(out, p, 1e-4f);

    Matrix4 untouched = Matrix4::IdentityMatrix;
    // With no x scale the projection cannot be undone for the plane; the call must refuse and
    // leave the output as it was.
    Matrix4 zeroScale = p;
    zeroScale.m[0] = 0.0f;
    EXPECT_FALSE(Matrix4::ClipProjection(Vector4(0, 0, -1, -zNear), zeroScale, untouched, true));
    EXPECT_EQ(untouched, Matrix4::IdentityMatrix);
}

TEST(Matrix4, FromAxesPutsTheAxesInColumnsAsGiven)
{
    const Matrix4 m = Matrix4::FromAxes(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(1, 2, 3));
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.m[i], expected[i]) << i;
    const Matrix4 s = Matrix4::FromAxes(Vector3(2, 0, 0), Vector3(0, 3, 0), Vector3(0, 0, 4), Vector3(0, 0, 0));
    EXPECT_EQ(s.TransformPoint(Vector3(1, 1, 1)), Vector3(2, 3, 4)) << "the axes are not normalised";
}
