/*
 * Checks a 3x3 matrix that stores its nine floats one axis after another: turning direction,
 * determinant and orthonormalising. Whole-number results are compared exactly, rotated ones within
 * a tolerance.
 */
#include <gtest/gtest.h>

#include "engine/core/Matrix3.h"

using namespace Zek;

TEST(Matrix3, AxisAngleFollowsRightHandRule)
{
    const Matrix3 r = Matrix3::FromAxisAngle(Vector3(0, 0, 1), 90.0f);
    // Axis X turns to +y.
    EXPECT_NEAR(r.m[0], 0.0f, 1e-6f);
    EXPECT_NEAR(r.m[1], 1.0f, 1e-6f);
    // Elements 3 to 5 are axis Y, which turns to -x, so its x part is -sin 90 = -1.
    EXPECT_NEAR(r.m[3], -1.0f, 1e-6f);
    EXPECT_NEAR(r.Determinant(), 1.0f, 1e-6f);
}

TEST(Matrix3, DeterminantAndIdentity)
{
    EXPECT_EQ(Matrix3(kIdentity).Determinant(), 1.0f);
    EXPECT_EQ(Matrix3::IdentityMatrix, Matrix3(kIdentity));
    const Matrix3 m(2, 0, 0, 0, 3, 0, 0, 0, 4);
    EXPECT_EQ(m.Determinant(), 24.0f);
    const Matrix3 singular(1, 2, 3, 2, 4, 6, 0, 0, 1);
    EXPECT_EQ(singular.Determinant(), 0.0f);
}

TEST(Matrix3, OrthonormalizeKeepsAxisX)
{
    Matrix3 m(kIdentity);
    m.SetAxisX(Vector3(2, 0.2f, 0));
    m.SetAxisY(Vector3(5, 5, 5));  // discarded
    // Leans toward axis X (their dot product is 0.2), so Z must be corrected, while X may only
    // lose its length.
    m.SetAxisZ(Vector3(0.1f, 0, 3));
    m.Orthonormalize();
    const Vector3 x = m.GetAxisX();
    const Vector3 y = m.GetAxisY();
    const Vector3 z = m.GetAxisZ();
    const Vector3 xDir = Normalized(Vector3(2, 0.2f, 0));
    EXPECT_FLOAT_EQ(x.x, xDir.x);
    EXPECT_FLOAT_EQ(x.y, xDir.y);
    EXPECT_NEAR(Dot(x, y), 0.0f, 1e-6f);
    EXPECT_NEAR(Dot(y, z), 0.0f, 1e-6f);
    EXPECT_NEAR(Dot(x, z), 0.0f, 1e-6f);
    EXPECT_NEAR(m.Determinant(), 1.0f, 1e-5f);
}
