/*
 * Drives tweens with hand-fed time steps and checks the float written through the pointer after
 * each one. The expectations fix one timing rule: the step given to the first Update after Start
 * does not count, the Update that reaches the end writes the end value but still returns false,
 * and later calls return true. Curve shapes and the owner's callback are tested on top of that
 * rule.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Tween.h"

using namespace Zek;

namespace
{

struct Listener : ITweenOwner
{
    std::vector<int> calls;
    void OnTweenFinished(int id) override { calls.push_back(id); }
};

}  // namespace

TEST(Tween, FractionsThenCompletion)
{
    float value = 10.0f;
    Tween tween;
    tween.Start(Tween::Curve_Linear, 0.0f, 2.0f, &value, 30.0f, -1);
    // Steps of 0.5 over a duration of 2: the first call is time 0, the fifth reaches time 2 and
    // writes 30.
    const float fractions[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (float f : fractions)
    {
        EXPECT_FALSE(tween.Update(0.5f));
        EXPECT_EQ(value, 10.0f + 20.0f * f);
    }
    EXPECT_TRUE(tween.Update(0.5f));
    EXPECT_EQ(value, 30.0f);
    EXPECT_TRUE(tween.Update(0.5f));
}

TEST(Tween, ZeroDurationWritesEndValue)
{
    float value = 1.0f;
    Tween tween;
    tween.Start(Tween::Curve_Linear, 0.0f, 0.0f, &value, 0.0f, -1);
    EXPECT_FALSE(tween.Update(0.016f));
    EXPECT_EQ(value, 0.0f);
    EXPECT_TRUE(tween.Update(0.016f));
    EXPECT_EQ(value, 0.0f);

    // With a delay the start value holds until the delay has passed.
    value = 1.0f;
    // The calls see times 0, 0.25 and 0.5; at 0.5 the delay is over and the same call writes 5.
    tween.Start(Tween::Curve_Smoothstep, 0.5f, 0.0f, &value, 5.0f, -1);
    EXPECT_FALSE(tween.Update(0.25f));
    EXPECT_EQ(value, 1.0f);
    EXPECT_FALSE(tween.Update(0.25f));
    EXPECT_EQ(value, 1.0f);
    EXPECT_FALSE(tween.Update(0.25f));
    EXPECT_EQ(value, 5.0f);
    EXPECT_TRUE(tween.Update(0.25f));
}

TEST(Tween, Curves)
{
    struct Case
    {
        int curve;
        float atQuarter;
    } cases[] = {
        {Tween::Curve_Linear, 0.25f},
        {Tween::Curve_InCubic, 0.25f * 0.25f * 0.25f},
        {Tween::Curve_OutCubic, 1.0f - 0.75f * 0.75f * 0.75f},
        {Tween::Curve_Smoothstep, 0.25f * 0.25f * 2.5f},
        {9, 0.25f},  // unknown curves act as linear
    };
    for (const Case& c : cases)
    {
        float value = 0.0f;
        Tween tween;
        // Delay 1 and duration 4, so time 2 gives (2 - 1) / 4 = 0.25.
        tween.Start(c.curve, 1.0f, 4.0f, &value, 1.0f, -1);
        tween.Update(0.0f);  // time 0: still in the delay
        EXPECT_EQ(value, 0.0f) << c.curve;
        tween.Update(2.0f);  // time 2: a quarter through
        EXPECT_FLOAT_EQ(value, c.atQuarter) << c.curve;
    }
    // An empty range gives 0 without dividing by it, and positions outside a range clamp to 0 or
    // 1.
    EXPECT_EQ(TweenLinear(1.0f, 1.0f, 5.0f), 0.0f);
    EXPECT_EQ(TweenInCubic(0.0f, 2.0f, 3.0f), 1.0f);
    EXPECT_EQ(TweenOutCubic(0.0f, 2.0f, -1.0f), 0.0f);
}

TEST(Tween, CompletionCallsOwnerEveryTime)
{
    Listener listener;
    float value = 0.0f;
    Tween tween;
    tween.SetOwner(&listener);
    tween.Start(Tween::Curve_Linear, 0.0f, 0.1f, &value, 1.0f, 3);
    EXPECT_FALSE(tween.Update(0.2f));
    EXPECT_FALSE(tween.Update(0.2f));
    EXPECT_EQ(value, 1.0f);
    EXPECT_TRUE(tween.Update(0.2f));
    EXPECT_TRUE(tween.Update(0.2f));
    EXPECT_EQ(listener.calls, (std::vector<int>{3, 3}));

    // Id -1: no call.
    tween.Start(Tween::Curve_Linear, 0.0f, 0.0f, &value, 2.0f, -1);
    tween.Update(0.1f);
    EXPECT_TRUE(tween.Update(0.1f));
    EXPECT_EQ(listener.calls.size(), 2u);
}
