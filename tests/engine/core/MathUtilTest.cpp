/*
 * Pins the random generators and scalar helpers to known results. Random and RandomSigned step the
 * global gRandomSeed, while RandomNext and RandomNextSigned step a seed the caller owns. The test
 * that overwrites the global puts it back at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/MathUtil.h"

using namespace Zek;

TEST(Random, FirstValuesFromSeed11)
{
    const uint32_t saved = gRandomSeed;
    gRandomSeed = 11;
    EXPECT_FLOAT_EQ(Random(), 4.303455e-05f);
    EXPECT_EQ(gRandomSeed, 11u * 16807u + 1u);
    EXPECT_FLOAT_EQ(Random(), 0.72346175f);
    // The third step is the first whose product passes 2^32, so this value depends on unsigned
    // wraparound.
    EXPECT_FLOAT_EQ(Random(), 0.22159636f);

    gRandomSeed = 11;
    // Same draw mapped to [-1, 1): 2 * 4.303455e-05 - 1.
    EXPECT_FLOAT_EQ(RandomSigned(), -0.99991393f);
    gRandomSeed = saved;
}

TEST(Random, CallerSeedAdvancesIndependently)
{
    const uint32_t saved = gRandomSeed;
    uint32_t a = 11;
    uint32_t b = 11;
    const float first = RandomNext(a);
    EXPECT_EQ(first, 361.0f / 8388608.0f);  // seed 184878, top 23 bits 361, steps of 2^-23
    EXPECT_EQ(RandomNextSigned(b), 2.0f * first - 1.0f);
    EXPECT_EQ(a, b);
    EXPECT_EQ(gRandomSeed, saved);
}

TEST(Random, StaysInRange)
{
    uint32_t seed = 12345;
    for (int i = 0; i < 100000; ++i)
    {
        const float r = RandomNext(seed);
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        // Shares the seed, so signed and unsigned draws alternate along one sequence.
        const float s = RandomNextSigned(seed);
        ASSERT_GE(s, -1.0f);
        ASSERT_LT(s, 1.0f);
    }
}

TEST(Scalar, SignMinMaxSaturate)
{
    EXPECT_EQ(Sign(-2.0f), -1.0f);
    EXPECT_EQ(Sign(3.0f), 1.0f);
    EXPECT_EQ(Sign(0.0f), 0.0f);
    // NaN is neither above nor below zero, so it must give zero's result.
    EXPECT_EQ(Sign(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(Max(1, 2), 2);
    EXPECT_EQ(Min(1.0f, 2.0f), 1.0f);
    EXPECT_EQ(Max(1.0f, 2.0f), 2.0f);
    EXPECT_EQ(Saturate(-0.5f), 0.0f);
    EXPECT_EQ(Saturate(1.5f), 1.0f);
    EXPECT_EQ(Saturate(0.25f), 0.25f);
    EXPECT_EQ(Lerp(2.0f, 4.0f, 0.25f), 2.5f);
    EXPECT_EQ(Abs(-3), 3);
    EXPECT_EQ(Abs(-1.5f), 1.5f);
}
