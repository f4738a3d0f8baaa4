/*
 * Pins the numeric edge cases of the vector types: normalizing zero or very short input, ties,
 * NaN, handedness, integer truncation and the basis built around a normal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/Vector.h"

using namespace Zek;

TEST(Vector, NormalizeZeroAndShort)
{
    Vector3 z(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(z.Normalize(), 0.0f);
    EXPECT_EQ(z, Vector3(0.0f, 0.0f, 0.0f));

    Vector3 v(3.0f, 0.0f, 4.0f);
    EXPECT_EQ(v.Normalize(), 5.0f);
    EXPECT_FLOAT_EQ(v.Length(), 1.0f);

    // A length of 1e-9 counts as too short, so the vector comes back unchanged.
    const Vector2 tiny(1e-9f, 0.0f);
    EXPECT_EQ(tiny.Normalized(), tiny);
    EXPECT_EQ(Vector2(0.0f, 2.0f).Normalized(), Vector2(0.0f, 1.0f));

    Vector4 q(0.0f, 0.0f, 0.0f, 2.0f);
    EXPECT_EQ(q.Normalize(), 2.0f);
    EXPECT_EQ(q, Vector4(0.0f, 0.0f, 0.0f, 1.0f));
}

TEST(Vector, NormalizeSquaredNeverDividesByZero)
{
    Vector3 v(0.0f, 0.0f, 0.0f);
    // The argument is the squared length, as 25 giving 5 shows below. For zero the result is the
    // smallest normal float, and 0 divided by that stays finite.
    EXPECT_EQ(v.NormalizeSquared(0.0f), 1.1754944e-38f);
    EXPECT_TRUE(std::isfinite(v.x));

    Vector3 w(0.0f, 3.0f, 4.0f);
    EXPECT_EQ(w.NormalizeSquared(25.0f), 5.0f);
    EXPECT_FLOAT_EQ(w.y, 0.6f);
}

TEST(Vector, MaxAxis)
{
    EXPECT_EQ(Vector3(1, 1, 1).MaxAxis(), 0);
    // On a tie the lower axis wins: y and z are both 2 here, and y is chosen.
    EXPECT_EQ(Vector3(1, 2, 2).MaxAxis(), 1);
    EXPECT_EQ(Vector3(1, 2, 3).MaxAxis(), 2);
    EXPECT_EQ(Vector3(5, 2, 5).MaxAxis(), 0);
}

TEST(Vector, NanNeverEqual)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector3 a(nan, 0.0f, 0.0f);
    EXPECT_FALSE(a == a);
    EXPECT_TRUE(a != a);
    const Vector2 b(0.0f, nan);
    EXPECT_FALSE(b == b);
}

TEST(Vector, CrossIsRightHanded)
{
    EXPECT_EQ(Cross(Vector3(1, 0, 0), Vector3(0, 1, 0)), Vector3(0, 0, 1));
    EXPECT_EQ(Vector3(0, 1, 0).Cross(Vector3(0, 0, 1)), Vector3(1, 0, 0));
    EXPECT_EQ(Vector3(1, 2, 3).XZ(), Vector2(1.0f, 3.0f));
}

TEST(Vector, IntegerVectorsTruncateTowardZero)
{
    EXPECT_EQ(Vector2i(1.9f, -1.9f), Vector2i(1, -1));
    EXPECT_EQ(Vector2i(7, -7) / 2, Vector2i(3, -3));
    Vector2i v(3, -3);
    // 4.5 becomes 4 and -4.5 becomes -4; rounding down would give -5.
    v *= 1.5f;
    EXPECT_EQ(v, Vector2i(4, -4));
    // The sum is formed in floats and then cut: 1.6 becomes 1 and -0.6 becomes 0.
    EXPECT_EQ(Vector2i(1, 1) + Vector2(0.6f, -1.6f), Vector2i(1, 0));
    EXPECT_EQ(Vector2i(3, 4).Length(), 5);
    EXPECT_EQ(Vector2i(1, 1).Length(), 1);
    const Vector2 s = Vector2i(2, 3) * 0.5f;
    EXPECT_EQ(s, Vector2(1.0f, 1.5f));
    Vector2i m(1, 5);
    m.Max(Vector2i(3, 2));
    EXPECT_EQ(m, Vector2i(3, 5));
}

TEST(Vector, FromAngleInDegrees)
{
    const Vector2 v = Vector2::FromAngle(90.0f);
    EXPECT_NEAR(v.x, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(v.y, 1.0f);
}

TEST(Vector, OrthonormalBasis)
{
    // A formula that divides by 1 + n.z breaks at z = -1, and one that picks by the sign of z can
    // stumble on -0. Both inputs must still give unit vectors at right angles.
    const Vector3 normals[] = {Normalized(Vector3(1, 2, 3)), Vector3(0, 0, 1), Vector3(0, 0, -1), Vector3(0, 1, -0.0f),
                               Normalized(Vector3(-1, 0.5f, -2))};
    for (const Vector3& n : normals)
    {
        Vector3 b1, b2;
        Vector3::OrthonormalBasis(n, b1, b2);
        EXPECT_NEAR(b1.Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(b2.Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(Dot(b1, n), 0.0f, 1e-5f);
        EXPECT_NEAR(Dot(b2, n), 0.0f, 1e-5f);
        EXPECT_NEAR(Dot(b1, b2), 0.0f, 1e-5f);
    }
}
