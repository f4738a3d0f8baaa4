/*
 * Converts raw counter readings into seconds, milliseconds and microseconds, and derives frame
 * times from microsecond readings. FrameTime_Measure and FrameTime_Clamp keep no state: the caller
 * supplies the previous reading and stores the result. The getters read the shared globals, and
 * current-time queries go through Timer_GetTicks, which starts the timer if needed.
 */
#include "engine/core/FrameTime.h"

#include "engine/core/Platform.h"

Zek::TRingBuffer<float, kFrameTimeSamples> gFrameTimes;
std::atomic<uint32_t> gFrameNumber{0};
float gFrameStartTime = 0.0f;
double gLastFrameMicroseconds = -1.0;

float FrameTime_Measure(double& now, double last, int fixedFps, double (*readNow)())
{
    if (last < 0.0)
        return kFirstFrameTime;
    float dt = static_cast<float>(now - last) / 1000000.0f;
    if (fixedFps > 0 && readNow)
    {
        const float frame = 1.0f / static_cast<float>(fixedFps);
        // At fixedFps 50 with 12 ms elapsed, this spins until dt reaches 0.02; now advances with
        // dt so both describe the same reading.
        while (frame > dt)
        {
            now = readNow();
            dt = static_cast<float>(now - last) / 1000000.0f;
        }
    }
    if (dt <= 0.0f)
        dt = kFirstFrameTime;
    return dt;
}

float FrameTime_Clamp(float dt)
{
    return dt < kMinFrameTime ? kMinFrameTime : (dt > kMaxFrameTime ? kMaxFrameTime : dt);
}

bool FrameTimeSecond::Add(float dt)
{
    // Resetting here, not on closing, leaves the finished second's totals readable until the next
    // call.
    if (elapsed >= 1.0f)
        *this = FrameTimeSecond();
    ++frames;
    slow += dt > kSlowFrameTime ? 1 : 0;
    longest = dt > longest ? dt : longest;
    elapsed += dt;
    return elapsed >= 1.0f;
}

double GetTimeSeconds()
{
    return Timer_TicksToSeconds(Timer_GetTicks());
}

float GetLastFrameTime()
{
    // Before the first push this reads slot 511, initially 0.
    return gFrameTimes.Newest();
}

float GetFrameStartTime()
{
    return gFrameStartTime;
}

uint32_t GetFrameNumber()
{
    return gFrameNumber.load(std::memory_order_relaxed);
}

int64_t Timer_GetTicks()
{
    if (gTimerStart.start == 0)
        Timer_Init();
    return Timer_ReadCounter() - gTimerStart.start;
}

double Timer_TicksToMs(int64_t ticks)
{
    return static_cast<double>(ticks) / gTimerStart.ticksPerMs;
}

double Timer_GetMs()
{
    return Timer_TicksToMs(Timer_GetTicks());
}

double Timer_TicksToMicroseconds(int64_t ticks)
{
    return static_cast<double>(ticks) / gTimerStart.ticksPerUs;
}

double Timer_GetMicroseconds()
{
    return Timer_TicksToMicroseconds(Timer_GetTicks());
}

double Timer_TicksToSeconds(int64_t ticks)
{
    return static_cast<double>(ticks) / static_cast<double>(gTimerStart.frequency);
}
