#pragma once
// Animates one float from its value at the start to a target value over a time span, with one of
// four easing curves. Updated once per frame by its owner until Update returns true.

#include <cstdint>

namespace Zek
{

// Eased fraction 0..1 of now within [start, end]; 0 for an empty span. Also used directly as easing
// functions by game code.
float TweenLinear(float start, float end, float now);
float TweenInCubic(float start, float end, float now);
float TweenOutCubic(float start, float end, float now);
float TweenSmoothstep(float start, float end, float now);

// Whoever wants to hear that a tween finished.
class ITweenOwner
{
public:
    virtual ~ITweenOwner() = default;
    // Called with the tween's id on every update once the tween has finished.
    virtual void OnTweenFinished(int id) = 0;
};

class Tween
{
public:
    enum Curve
    {
        Curve_Linear = 0,
        Curve_InCubic = 1,
        Curve_OutCubic = 2,
        Curve_Smoothstep = 3,  // any other number acts as linear
    };

    Tween() = default;

    // SetTiming, then animates *target from its current value to the to value.
    void Start(int curve, float delay, float duration, float* target, float to, int id);
    void SetTiming(int curve, float delay, float duration, int id);
    // The object told when the tween has finished (with an id of 0 or more); null for none.
    void SetOwner(ITweenOwner* owner) { mOwner = owner; }

    // Advances by dt seconds and writes the target. The first update shows the start value (the
    // animation runs one frame behind the clock); the update that reaches the end writes the end
    // value, and the next one returns true (and keeps returning true).
    bool Update(float dt);

    float* GetTarget() const { return mTarget; }
    float GetFrom() const { return mFrom; }
    float GetTo() const { return mTo; }
    float GetTime() const { return mTime; }

private:
    float* mTarget = nullptr;
    float mFrom = 0.0f;
    float mTo = 1.0f;
    int32_t mCurve = Curve_Linear;
    float mStart = 0.0f;
    float mEnd = 0.0f;
    float mTime = -1.0f;  // -1 until the first update
    int32_t mId = -1;     // -1 for no completion call
    ITweenOwner* mOwner = nullptr;
};

}  // namespace Zek
