/*
 * Eases one float over time. The free functions turn a moment into a fraction, the curved ones by
 * reshaping the clamped linear one. A Tween runs its own clock through them and blends its target
 * between the captured start value and the end value. Start or SetTiming rewinds the clock, after
 * which Update advances it.
 */
#include "engine/core/Tween.h"

#include "engine/core/MathUtil.h"

namespace Zek
{

float TweenLinear(float start, float end, float now)
{
    if (end == start)
        return 0.0f;
    return Saturate((now - start) / (end - start));
}

float TweenInCubic(float start, float end, float now)
{
    const float f = TweenLinear(start, end, now);
    return f * f * f;
}

float TweenOutCubic(float start, float end, float now)
{
    // Halfway, f is -0.5 and the result 0.875, where the in curve gives 0.125.
    const float f = TweenLinear(start, end, now) - 1.0f;
    return 1.0f + f * f * f;
}

float TweenSmoothstep(float start, float end, float now)
{
    const float f = TweenLinear(start, end, now);
    return f * f * (3.0f - 2.0f * f);
}

void Tween::Start(int curve, float delay, float duration, float* target, float to, int id)
{
    SetTiming(curve, delay, duration, id);
    mTarget = target;
    // Captured now, not when the delay ends; updates during the delay keep writing this value over
    // the target.
    mFrom = target != nullptr ? *target : 0.0f;
    mTo = to;
}

void Tween::SetTiming(int curve, float delay, float duration, int id)
{
    mCurve = curve;
    mStart = delay;
    mEnd = delay + duration;
    mTime = -1.0f;
    mId = id;
}

bool Tween::Update(float dt)
{
    // Tested before the clock advances: with no delay, duration 1 and dt 0.5 the clock reads 0,
    // 0.5 and 1, and the fourth update returns true.
    if (mTime >= mEnd)
    {
        if (mId >= 0 && mOwner != nullptr)
            mOwner->OnTweenFinished(mId);
        return true;
    }
    mTime = mTime < 0.0f ? 0.0f : mTime + dt;

    float f;
    if (mEnd == mStart)
    {
        // A zero-length span jumps to the end once its start is reached, so the end value is
        // written before completion is reported.
        f = mTime >= mEnd ? 1.0f : 0.0f;
    }
    else
    {
        switch (mCurve)
        {
        case Curve_InCubic:
            f = TweenInCubic(mStart, mEnd, mTime);
            break;
        case Curve_OutCubic:
            f = TweenOutCubic(mStart, mEnd, mTime);
            break;
        case Curve_Smoothstep:
            f = TweenSmoothstep(mStart, mEnd, mTime);
            break;
        default:
            f = TweenLinear(mStart, mEnd, mTime);
            break;
        }
    }
    if (mTarget != nullptr)
        *mTarget = Lerp(mFrom, mTo, f);
    return false;
}

}  // namespace Zek
