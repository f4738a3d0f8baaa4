#pragma once
// Frame timing: the high-resolution timer conversions, the frame counter and the history of the last
// frame times. Engine_Tick measures each frame with FrameTime_Measure, clamps it and pushes it into
// gFrameTimes; the rest of the program reads the results. Main thread only, except the frame number:
// the file streamer's worker stamps its requests with it.

#include <atomic>
#include <cstdint>

namespace Zek
{

// A fixed ring of N values, oldest first. It holds at most N - 1 values (one slot stays free); pushing
// into a full ring drops the oldest value.
template <class T, int N>
class TRingBuffer
{
public:
    int Count() const { return mWrite >= mRead ? mWrite - mRead : mWrite - mRead + N; }
    bool IsFull() const { return Count() == N - 1; }
    void Push(const T& value)
    {
        if (IsFull())
            mRead = (mRead + 1) % N;
        mValues[mWrite] = value;
        mWrite = (mWrite + 1) % N;
    }
    // Element i counted from the oldest.
    const T& operator[](int i) const { return mValues[(mRead + i) % N]; }
    const T& Newest() const { return mValues[(mWrite + N - 1) % N]; }
    void Clear() { mRead = mWrite = 0; }

private:
    T mValues[N] = {};
    int mWrite = 0;
    int mRead = 0;
};

}  // namespace Zek

constexpr int kFrameTimeSamples = 512;
constexpr float kFirstFrameTime = 1.0f / 30.0f;
constexpr float kMinFrameTime = 0.0001f;
constexpr float kMaxFrameTime = 0.2f;

extern Zek::TRingBuffer<float, kFrameTimeSamples> gFrameTimes;
extern std::atomic<uint32_t> gFrameNumber;  // 0 before the first frame
extern float gFrameStartTime;               // GetTimeSeconds at the start of the current frame
extern double gLastFrameMicroseconds;       // Timer_GetMicroseconds at the previous frame; -1 before the first

// The frame time in seconds between the previous reading last (microseconds, below 0 before the first
// frame) and now. With fixedFps above 0 it waits, re-reading the clock through readNow, until at least
// 1/fixedFps seconds have passed (busy wait: exact pacing); now ends as the last value read. The first
// frame and a time of 0 or less count 1/30 s. Not yet clamped.
float FrameTime_Measure(double& now, double last, int fixedFps, double (*readNow)());
// Bounds a frame time to kMinFrameTime..kMaxFrameTime, so a stall is seen as 0.2 s.
float FrameTime_Clamp(float dt);

// One second of frames at a time, as measured (before the clamp, which would hide a stall): how many, the
// longest, and how many took longer than kSlowFrameTime. Add counts a frame; true when its frame closes a
// second (the values then describe that second, and the next Add starts a new one).
constexpr float kSlowFrameTime = 0.1f;
struct FrameTimeSecond
{
    int frames = 0;
    int slow = 0;
    float longest = 0.0f;
    float elapsed = 0.0f;

    bool Add(float dt);
};

double GetTimeSeconds();   // seconds since Timer_Init
float GetLastFrameTime();  // the newest value of gFrameTimes
float GetFrameStartTime();
uint32_t GetFrameNumber();

int64_t Timer_GetTicks();  // counter minus its value at Timer_Init
double Timer_TicksToMs(int64_t ticks);
double Timer_GetMs();
double Timer_TicksToMicroseconds(int64_t ticks);
double Timer_GetMicroseconds();
double Timer_TicksToSeconds(int64_t ticks);
