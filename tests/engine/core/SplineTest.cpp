/*
 * Checks keyed curves against values worked out by hand, a plain binary search and numeric
 * differences. The first tests fix the key order, the segment lookup and what a step curve and a
 * Catmull-Rom curve return at, between and outside their keys. The later ones build Catmull-Rom
 * paths and measure them: arc length, retiming by length and sampling within a tolerance, ending
 * with the frame that Vector3 carries along a bend. The tests share no state; each builds its own
 * curves, and the random ones use a fixed seed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

#include "engine/core/Spline.h"

using namespace Zek;

namespace
{

// A plain binary search: the first index whose time is not less than t.
int LowerBound(const std::vector<float>& times, float t)
{
    // Ranges from 0 to times.size(): a t past the last key gives the size, and an empty vector
    // gives 0. FindSegment is held to the same results.
    return static_cast<int>(std::lower_bound(times.begin(), times.end(), t) - times.begin());
}

}  // namespace

// AddKey returns the index where the key landed, so keys may come in any time order. The key at
// 2.0 is first at index 0 and moves up as the keys at 0.0 and 1.0 go in before it.
TEST(Spline, KeysEndUpSorted)
{
    TSpline<float> s;
    EXPECT_EQ(s.AddKey(2.0f, 20.0f), 0);
    EXPECT_EQ(s.AddKey(0.0f, 0.0f), 0);
    EXPECT_EQ(s.AddKey(1.0f, 10.0f), 1);
    EXPECT_EQ(s.AddKey(3.0f, 30.0f), 3);
    // Same time as an existing key: inserted before it.
    EXPECT_EQ(s.AddKey(1.0f, 11.0f), 1);
    ASSERT_EQ(s.GetNumKeys(), 5);
    const float times[] = {0, 1, 1, 2, 3};
    const float values[] = {0, 11, 10, 20, 30};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(s.GetTimeAt(i), times[i]);
        EXPECT_EQ(s.GetValueAt(i), values[i]);
    }
    s.SetValue(9, 99.0f);  // ignored
    s.SetValue(0, 5.0f);
    EXPECT_EQ(s.GetValueAt(0), 5.0f);
    s.ExtendLastTime(2.5f);  // earlier than the last key: ignored
    EXPECT_EQ(s.GetTimeAt(4), 3.0f);
    s.ExtendLastTime(4.0f);
    EXPECT_EQ(s.GetTimeAt(4), 4.0f);

    TSpline<float> copy;
    copy.CopyFrom(s);
    EXPECT_EQ(copy.GetNumKeys(), 5);
    EXPECT_EQ(copy.GetTimeAt(4), 4.0f);
    s.Clear();
    EXPECT_EQ(s.GetNumKeys(), 0);
    // With no keys the answer is 0, as LowerBound gives for an empty vector.
    EXPECT_EQ(s.FindSegment(1.0f), 0);
}

// Feeds the same keys to a spline and to a sorted vector, then asks both for the same times. The
// spline is queried repeatedly without a reset, so a segment remembered from one query must not
// spoil the next.
TEST(Spline, FindSegmentMatchesBinarySearch)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(0.0f, 100.0f);
    for (int round = 0; round < 20; ++round)
    {
        TSpline<float> s(0, 4);
        std::vector<float> times;
        // Gives 1 to 60 keys, so the spline is not empty here.
        const int n = 1 + static_cast<int>(rng() % 60);
        for (int i = 0; i < n; ++i)
        {
            const float t = dist(rng);
            // A repeated time is left out of both containers, so their counts agree and each key
            // time has a single index.
            if (std::find(times.begin(), times.end(), t) != times.end())
                continue;
            s.AddKey(t, t);
            times.insert(times.begin() + LowerBound(times, t), t);
        }
        ASSERT_EQ(s.GetNumKeys(), static_cast<int>(times.size()));
        // Random probes (any cached segment), then key times themselves, then an advancing clock.
        for (int q = 0; q < 200; ++q)
        {
            // Maps 0..100 to -5..105, so some probes fall before the first key and some after the
            // last.
            const float t = dist(rng) * 1.1f - 5.0f;
            ASSERT_EQ(s.FindSegment(t), LowerBound(times, t)) << t;
        }
        // A time equal to a key's must give that key's own index, not the one after it.
        for (float t : times)
            ASSERT_EQ(s.FindSegment(t), LowerBound(times, t)) << t;
        for (float t = -2.0f; t < 105.0f; t += 0.37f)
            ASSERT_EQ(s.FindSegment(t), LowerBound(times, t)) << t;
    }
}

// Between keys the curve takes the value of the key that ends the segment: at 0.5 the lookup gives
// index 1, hence 2.0. At 0.0 the lookup gives index 0, hence 1.0. Times outside the keys take the
// nearest end's value.
TEST(Spline, StepCurve)
{
    TSpline<float> s;
    s.AddKey(0.0f, 1.0f);
    s.AddKey(1.0f, 2.0f);
    EXPECT_EQ(s.Evaluate(-1.0f), 1.0f);
    EXPECT_EQ(s.Evaluate(0.0f), 1.0f);
    EXPECT_EQ(s.Evaluate(0.5f), 2.0f);
    EXPECT_EQ(s.Evaluate(1.0f), 2.0f);
    EXPECT_EQ(s.Evaluate(7.0f), 2.0f);
    EXPECT_EQ(s.EvaluateFirstDerivative(0.5f), 0.0f);
}

TEST(Spline, CatmullRomTwoKeys)
{
    TSpline_CatmullRom<float> s;
    s.AddKey(0.0f, 0.0f);
    s.AddKey(1.0f, 1.0f);
    EXPECT_EQ(s.Evaluate(0.0f), 0.0f);
    EXPECT_EQ(s.Evaluate(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(s.Evaluate(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(s.Evaluate(2.0f), 2.0f);  // straight continuation
    EXPECT_FLOAT_EQ(s.Evaluate(-0.5f), -0.5f);
    EXPECT_FLOAT_EQ(s.EvaluateFirstDerivative(0.3f), 1.0f);
    EXPECT_NEAR(s.EvaluateSecondDerivative(0.3f), 0.0f, 1e-5f);

    // Clamp mode holds the last value after the keys.
    TSpline_CatmullRom<float> clamped(TSpline<float>::Mode_Clamp, 8);
    clamped.AddKey(0.0f, 0.0f);
    clamped.AddKey(1.0f, 1.0f);
    EXPECT_EQ(clamped.Evaluate(2.0f), 1.0f);
    // Clamping works before the first key too, where the curve above kept following its line.
    EXPECT_EQ(clamped.Evaluate(-3.0f), 0.0f);
}

TEST(Spline, CatmullRomVectorPath)
{
    TSpline_CatmullRom<Vector3> s;
    s.AddKey(0.0f, Vector3(0, 0, 0));
    s.AddKey(1.0f, Vector3(1, 1, 0));
    s.AddKey(2.0f, Vector3(2, 0, 0));
    // This interval lasts 2 and the others 1, so the segment probed at 1.3 has neighbours at
    // uneven distances in time.
    s.AddKey(4.0f, Vector3(3, 0, 3));
    // Passes through every key.
    for (int i = 0; i < 4; ++i)
    {
        const Vector3 v = s.Evaluate(s.GetTimeAt(i));
        EXPECT_NEAR(v.x, s.GetValueAt(i).x, 1e-6f);
        EXPECT_NEAR(v.y, s.GetValueAt(i).y, 1e-6f);
        EXPECT_NEAR(v.z, s.GetValueAt(i).z, 1e-6f);
    }
    // The derivative agrees with a central difference inside a segment.
    const float t = 1.3f, h = 1e-3f;
    const Vector3 d = s.EvaluateFirstDerivative(t);
    // Both t - h and t + h, 1.299 and 1.301, stay between the keys at 1 and 2. The tolerance
    // leaves room for float rounding, which the division by 0.002 magnifies.
    const Vector3 fd = (s.Evaluate(t + h) - s.Evaluate(t - h)) / (2.0f * h);
    EXPECT_NEAR(d.x, fd.x, 1e-2f);
    EXPECT_NEAR(d.y, fd.y, 1e-2f);
    const Vector3 dd = s.EvaluateSecondDerivative(t);
    const Vector3 fdd = (s.EvaluateFirstDerivative(t + h) - s.EvaluateFirstDerivative(t - h)) / (2.0f * h);
    EXPECT_NEAR(dd.y, fdd.y, 5e-2f);

    // A single key makes a constant curve: its value at any distance, with a zero derivative.
    TSpline_CatmullRom<Vector3> one;
    one.AddKey(3.0f, Vector3(1, 2, 3));
    EXPECT_EQ(one.Evaluate(10.0f), Vector3(1, 2, 3));
    EXPECT_EQ(one.EvaluateFirstDerivative(10.0f), Vector3(0, 0, 0));
}

TEST(Spline, IndicesBeyondTheKeys)
{
    TSpline<float> s;
    s.AddKey(0.0f, 1.0f);
    s.AddKey(1.0f, 3.0f);
    s.AddKey(3.0f, 4.0f);
    // Past the end the last interval is repeated. Index 4 is two steps beyond index 2, whose
    // interval is 2 in time and 1 in value, giving 7 and 6.
    EXPECT_EQ(s.GetTimeAt(4), 3.0f + 2.0f * 2.0f);
    EXPECT_EQ(s.GetValueAt(4), 4.0f + 1.0f * 2.0f);
    // Before the start the first interval is repeated backwards: two steps of 1 in time and 2 in
    // value give -2 and -3.
    EXPECT_EQ(s.GetTimeAt(-2), -2.0f);
    EXPECT_EQ(s.GetValueAt(-2), 1.0f - 4.0f);

    s.SetMode(TSpline<float>::Mode_Loop);
    // The keys span 3 and the period adds the gap from the last key back to the first, hence 4.
    s.SetPeriod(1.0f);  // loop length 4
    EXPECT_EQ(s.GetTimeAt(3), 4.0f);
    EXPECT_EQ(s.GetValueAt(3), 1.0f);
    EXPECT_EQ(s.GetTimeAt(5), 3.0f + 4.0f);
    EXPECT_EQ(s.GetValueAt(5), 4.0f);
    EXPECT_EQ(s.GetTimeAt(-1), 3.0f - 4.0f);
    EXPECT_EQ(s.GetValueAt(-1), 4.0f);
    EXPECT_EQ(s.GetTimeAt(-3), 0.0f - 4.0f);
    EXPECT_EQ(s.GetValueAt(-3), 1.0f);
    // Laps must round down, not toward zero: index -4 is key 2 two laps back, 3 - 8 = -5, while -3
    // above is key 0 just one lap back.
    EXPECT_EQ(s.GetTimeAt(-4), 3.0f - 8.0f);
    EXPECT_EQ(s.GetValueAt(-4), 4.0f);
}

namespace
{

// The callers list their keys in ascending time, the order in which they are appended.
TSpline_CatmullRom<Vector3> Path(std::initializer_list<std::pair<float, Vector3>> keys)
{
    TSpline_CatmullRom<Vector3> s;
    for (const auto& [t, v] : keys)
        s.AppendKey(t, v);
    return s;
}

}  // namespace

TEST(SplineMeasures, ArcLengthOfAStraightSegmentIsExact)
{
    const TSpline_CatmullRom<Vector3> s = Path({{0.0f, Vector3(0, 0, 0)}, {1.0f, Vector3(0, 5, 0)}});
    EXPECT_FLOAT_EQ(s.GetArcLength(0), 5.0f);
    EXPECT_FLOAT_EQ(s.GetArcLengthBetween(0.0f, 0.5f), 2.5f);
    EXPECT_FLOAT_EQ(s.GetSpeed(0.3f), 5.0f);
    // A quarter circle of radius 1 through many keys is close to pi/2.
    TSpline_CatmullRom<Vector3> arc;
    // Lays 33 keys pi/64 apart. Even the straight chords between them fall just 0.00016 short of
    // the arc, well inside the tolerance below.
    for (int i = 0; i <= 32; ++i)
    {
        const float a = 0.5f * 3.14159265f * static_cast<float>(i) / 32.0f;
        arc.AppendKey(static_cast<float>(i), Vector3(std::cos(a), std::sin(a), 0.0f));
    }
    // An end index of -1 takes in the curve up to its last key.
    EXPECT_NEAR(arc.GetArcLength(0, -1), 1.5707963f, 1e-3f);
}

TEST(SplineMeasures, ReparameterizeByLengthRetimesKeysByTheirSegmentLengths)
{
    TSpline_CatmullRom<Vector3> s =
        Path({{0.0f, Vector3(0, 0, 0)}, {1.0f, Vector3(2, 0, 0)}, {2.0f, Vector3(4, 0, 0)}});
    // The argument is the new overall span. Both segments are 2 long out of 4, so the middle key
    // moves to 10 * 2 / 4 = 5.
    s.ReparameterizeByLength(10.0f);
    EXPECT_FLOAT_EQ(s.GetTimes()[0], 0.0f);
    EXPECT_NEAR(s.GetTimes()[1], 5.0f, 1e-4f);
    EXPECT_FLOAT_EQ(s.GetTimes()[2], 10.0f);

    // Both keys share one point, so the total length is zero and there is no ratio to share out
    // the span by.
    TSpline_CatmullRom<Vector3> still = Path({{0.0f, Vector3(1, 1, 1)}, {3.0f, Vector3(1, 1, 1)}});
    still.ReparameterizeByLength(10.0f);
    EXPECT_FLOAT_EQ(still.GetTimes()[1], 3.0f) << "no length: the times stay";
}

TEST(SplineMeasures, SamplingKeepsStraightRunsShort)
{
    Vector3 points[64];
    float params[64];
    const TSpline_CatmullRom<Vector3> two = Path({{0.0f, Vector3(0, 0, 0)}, {1.0f, Vector3(0, 5, 0)}});
    ASSERT_EQ(two.SampleSegments(0.01f, points, params, 64), 2);
    EXPECT_EQ(points[1], Vector3(0, 5, 0));
    EXPECT_EQ(params[1], 1.0f);

    TSpline_CatmullRom<Vector3> ten;
    for (int i = 0; i < 10; ++i)
        ten.AppendKey(static_cast<float>(i), Vector3(static_cast<float>(i), 0, 0));
    // SampleAdaptive may drop keys lying on a straight run, so two ends remain; SampleSegments
    // below keeps a sample at each of the ten keys.
    EXPECT_EQ(ten.SampleAdaptive(0.01f, points, params, 64), 2);
    EXPECT_EQ(ten.SampleSegments(0.01f, points, params, 64), 10);
    // The parameter array is optional: null is accepted when just the points are wanted.
    EXPECT_EQ(ten.SampleSegments(0.01f, points, nullptr, 4), 4) << "the output limit holds";

    TSpline_CatmullRom<Vector3> none;
    EXPECT_EQ(none.SampleSegments(0.1f, points, params, 64), 0);
    const TSpline_CatmullRom<Vector3> one = Path({{0.5f, Vector3(1, 2, 3)}});
    ASSERT_EQ(one.SampleAdaptive(0.1f, points, params, 64), 1);
    EXPECT_EQ(params[0], 0.5f);
}

TEST(SplineMeasures, BentCurvesAreSplitInAscendingOrderEvenWhenSplitsAreDropped)
{
    const TSpline_CatmullRom<Vector3> s =
        Path({{0.0f, Vector3(0, 0, 0)}, {1.0f, Vector3(1, 3, 0)}, {2.0f, Vector3(2, -3, 0)}, {3.0f, Vector3(3, 0, 0)}});
    std::vector<Vector3> points(4096);
    std::vector<float> params(4096);
    // A tolerance of zero cannot be met by splitting a bent curve, so this round leans on the
    // sampler's own limits to end.
    for (float tolerance : {0.5f, 0.01f, 0.0f})
    {
        const int n = s.SampleSegments(tolerance, points.data(), params.data(), 4096);
        ASSERT_GT(n, 4);
        // Strictly rising parameters rule out repeated samples as well as wrong order.
        for (int i = 1; i < n; ++i)
            ASSERT_LT(params[i - 1], params[i]) << "tolerance " << tolerance;
        // A full buffer may have cut the curve short, so the end is checked just when there was
        // room left.
        if (n < 4096)
        {
            EXPECT_EQ(params[n - 1], 3.0f) << "the last key closes the samples";
        }
    }
    // Float curves measure the difference of values.
    TSpline_CatmullRom<float> hump;
    hump.AppendKey(0.0f, 0.0f);
    hump.AppendKey(0.5f, 1.0f);
    hump.AppendKey(1.0f, 0.0f);
    float values[64];
    // The line between the ends is flat at 0 and the middle key lies 1 off it, well under 10.
    EXPECT_EQ(hump.SampleAdaptive(10.0f, values, params.data(), 64), 2) << "a loose tolerance drops the middle key";
    EXPECT_GT(hump.SampleAdaptive(0.01f, values, params.data(), 64), 3);
}

TEST(SplineMeasures, BuildFrameCarriesItsAxesAlong)
{
    Vector3 t(0, 1, 0), a, b;
    // With true the frame is built afresh from the direction; with false, below, a and b are
    // inputs too and are turned from their earlier position.
    Vector3::BuildFrame(t, a, b, true);
    EXPECT_EQ(a, Vector3(0, 0, 1));
    EXPECT_EQ(b, Vector3(1, 0, 0));
    Vector3 bent(1, 1, 0);
    Vector3::BuildFrame(bent, a, b, false);
    // The direction is normalized in place: it went in with length 1.414.
    EXPECT_NEAR(bent.Length(), 1.0f, 1e-6f);
    EXPECT_NEAR(a.Dot(bent), 0.0f, 1e-6f);
    EXPECT_NEAR(b.Dot(bent), 0.0f, 1e-6f);
    EXPECT_NEAR(a.Dot(b), 0.0f, 1e-6f);
    EXPECT_NEAR(b.Dot(Vector3(0, 0, 1)), 0.0f, 1e-6f) << "the frame turns about the bend's own axis";

    Vector3 down(0, -1, 0);
    Vector3::BuildFrame(down, a, b, true);
    // Zero axes are the result for this direction, so a caller starting a frame must be ready for
    // them.
    EXPECT_EQ(a.LengthSquared(), 0.0f) << "straight down from the start has no frame";
    EXPECT_EQ(b.LengthSquared(), 0.0f);
}
