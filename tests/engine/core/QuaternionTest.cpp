/*
 * Checks the identity constants, negation and Slerp against results worked out by hand, including
 * the shortest-path flip and the plain blend used for close inputs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Quaternion.h"

using namespace Zek;

namespace
{

// Compares component by component, so q and -q count as different even though they are the same
// rotation; SlerpShortestNegates depends on that.
void ExpectNear(const Quaternion& a, const Quaternion& b, float eps = 1e-6f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
    EXPECT_NEAR(a.w, b.w, eps);
}

}  // namespace

TEST(Quaternion, IdentityTag)
{
    EXPECT_EQ(Quaternion(kIdentity), Quaternion(0, 0, 0, 1));
    EXPECT_EQ(Quaternion::IdentityRotation, Quaternion(0, 0, 0, 1));
    EXPECT_EQ(-Quaternion(1, 2, 3, 4), Quaternion(-1, -2, -3, -4));
}

TEST(Quaternion, SlerpEnds)
{
    const float h = std::sqrt(0.5f);
    const Quaternion q0(0, 0, 0, 1);
    const Quaternion q1(0, h, 0, h);  // 90 degrees about y
    ExpectNear(Quaternion::Slerp(q0, q1, 0.0f, true), q0);
    ExpectNear(Quaternion::Slerp(q0, q1, 1.0f, true), q1);
    // Halfway is 45 degrees about y.
    const float s = std::sin(kPi / 8.0f);
    // A quaternion stores half the angle, so 45 degrees needs kPi / 8.
    const float c = std::cos(kPi / 8.0f);
    ExpectNear(Quaternion::Slerp(q0, q1, 0.5f, true), Quaternion(0, s, 0, c));
}

TEST(Quaternion, SlerpShortestNegates)
{
    const float h = std::sqrt(0.5f);
    const Quaternion q0(0, 0, 0, 1);
    const Quaternion q1(0, -h, 0, -h);  // the same rotation as (0, h, 0, h), the long way round
    // The dot product is -h, about -0.707, so the shortest path ends at (0, h, 0, h).
    ExpectNear(Quaternion::Slerp(q0, q1, 1.0f, true), -q1);
    ExpectNear(Quaternion::Slerp(q0, q1, 1.0f, false), q1);
}

TEST(Quaternion, NearlyEqualInputsBlendLinearly)
{
    const Quaternion q0(0, 0, 0, 1);
    Quaternion q1(0.1f, 0, 0, 0.995f);  // dot 0.995
    const Quaternion r = Quaternion::Slerp(q0, q1, 0.25f, true);
    // No renormalising here: the result is (0.025, 0, 0, 0.99875).
    EXPECT_EQ(r, q0 * 0.75f + q1 * 0.25f);
}
