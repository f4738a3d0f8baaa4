#include "Tween.h"

#include "MathUtil.h"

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
    m_target = target;
    m_from = target != nullptr ? *target : 0.0f;
    m_to = to;
}

void Tween::SetTiming(int curve, float delay, float duration, int id)
{
    m_curve = curve;
    m_start = delay;
    m_end = delay + duration;
    m_time = -1.0f;
    m_id = id;
}

bool Tween::Update(float dt)
{
    if (m_time >= m_end)
    {
        if (m_id >= 0 && m_owner != nullptr)
            m_owner->OnTweenFinished(m_id);
        return true;
    }
    m_time = m_time < 0.0f ? 0.0f : m_time + dt;

    float f;
    if (m_end == m_start)
    {
        // A zero-length span jumps to the end once its start is reached, so the end value is
        // written before completion is reported.
        f = m_time >= m_end ? 1.0f : 0.0f;
    }
    else
    {
        switch (m_curve)
        {
        case Curve_InCubic:
            f = TweenInCubic(m_start, m_end, m_time);
            break;
        case Curve_OutCubic:
            f = TweenOutCubic(m_start, m_end, m_time);
            break;
        case Curve_Smoothstep:
            f = TweenSmoothstep(m_start, m_end, m_time);
            break;
        default:
            f = TweenLinear(m_start, m_end, m_time);
            break;
        }
    }
    if (m_target != nullptr)
        *m_target = Lerp(m_from, m_to, f);
    return false;
}

} // namespace Zek
