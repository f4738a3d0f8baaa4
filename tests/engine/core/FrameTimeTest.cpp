#include "engine/core/FrameTime.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace
{

// A clock that moves on by a fixed step every time it is read.
double gFakeNow = 0.0;
double gFakeStep = 0.0;
int gFakeReads = 0;
double FakeClock()
{
    ++gFakeReads;
    gFakeNow += gFakeStep;
    return gFakeNow;
}

TEST(FrameTime, MeasureAndClamp)
{
    struct Case
    {
        double last, now;
        float expected;  // after clamping
    };
    const Case cases[] = {
        {-1.0, 123456.0, 1.0f / 30.0f},                         // first frame, whatever the clock says
        {0.0, 16667.0, 0.016667f},      {0.0, 500000.0, 0.2f},  // a stall is seen as 0.2 s
        {1000.0, 1000.0, 1.0f / 30.0f},                         // no time at all counts as 1/30 s
        {2000.0, 1000.0, 1.0f / 30.0f},                         // a clock going back too
        {0.0, 50.0, 0.0001f},                                   // at least 0.1 ms
    };
    for (const Case& c : cases)
    {
        double now = c.now;
        EXPECT_NEAR(FrameTime_Clamp(FrameTime_Measure(now, c.last, 0, nullptr)), c.expected, 1e-6)
            << c.last << " -> " << c.now;
    }
}

TEST(FrameTime, FixedRateWaitsOnTheClock)
{
    gFakeNow = 1000.0;
    gFakeStep = 1000.0;  // 1 ms per read
    gFakeReads = 0;
    double now = 1000.0;
    const float dt = FrameTime_Measure(now, 0.0, 30, FakeClock);
    EXPECT_GE(dt, 1.0f / 30.0f);
    EXPECT_LT(dt, 1.0f / 30.0f + 0.0011f);
    EXPECT_EQ(now, gFakeNow);  // the last value read becomes the frame's reading
    EXPECT_GT(gFakeReads, 30);

    gFakeReads = 0;
    now = 1000.0;
    FrameTime_Measure(now, 0.0, -5, FakeClock);  // no fixed rate: no waiting
    EXPECT_EQ(gFakeReads, 0);
}

TEST(FrameTime, RingKeepsTheNewest511)
{
    Zek::TRingBuffer<float, 512> ring;
    EXPECT_EQ(ring.Count(), 0);
    for (int i = 0; i < 600; ++i)
        ring.Push(static_cast<float>(i));
    EXPECT_EQ(ring.Count(), 511);
    EXPECT_TRUE(ring.IsFull());
    EXPECT_EQ(ring[0], 89.0f);
    EXPECT_EQ(ring[510], 599.0f);
    EXPECT_EQ(ring.Newest(), 599.0f);
}

TEST(FrameTime, TimerConversions)
{
    const double a = Timer_GetMicroseconds();
    const double b = Timer_GetMicroseconds();
    EXPECT_GE(b, a);
    EXPECT_DOUBLE_EQ(Timer_TicksToMs(1000000), 1.0);  // nanosecond ticks
    EXPECT_DOUBLE_EQ(Timer_TicksToMicroseconds(1000), 1.0);
    EXPECT_DOUBLE_EQ(Timer_TicksToSeconds(2000000000), 2.0);
    gFrameTimes.Push(0.05f);
    EXPECT_FLOAT_EQ(GetLastFrameTime(), 0.05f);
}

// The seconds of the frame-time log: each closes with the frame that fills it, and a stall stands whole in
// the second it closes.
TEST(FrameTime, SecondsOfFramesCountAndKeepTheLongest)
{
    struct Case
    {
        std::vector<float> frames;
        std::vector<std::tuple<int, float, int>> seconds;  // frames, longest and slow ones of each second closed
    };
    const Case cases[] = {
        {{0.25f, 0.25f, 0.25f, 0.2f}, {}},
        {{0.25f, 0.25f, 0.25f, 0.25f}, {{4, 0.25f, 4}}},
        {{0.05f, 0.1f, 5.0f}, {{3, 5.0f, 1}}},               // a stall, unclamped; 0.1 s is not slow
        {{5.0f, 0.5f, 0.6f}, {{1, 5.0f, 1}, {2, 0.6f, 2}}},  // the next second starts anew
        {{0.5f, 0.6f, 0.3f, 0.3f, 0.5f}, {{2, 0.6f, 2}, {3, 0.5f, 3}}},
    };
    for (const Case& c : cases)
    {
        FrameTimeSecond second;
        std::vector<std::tuple<int, float, int>> closed;
        for (float dt : c.frames)
            if (second.Add(dt))
                closed.emplace_back(second.frames, second.longest, second.slow);
        EXPECT_EQ(closed, c.seconds) << c.frames.size() << " frames from " << c.frames[0];
    }
}

}  // namespace
