/*
 * Blends two quaternions by weights derived from the angle between them, and defines the identity
 * constant.
 */
#include "engine/core/Quaternion.h"

#include <cmath>

namespace Zek
{

const Quaternion Quaternion::IdentityRotation(kIdentity);

Quaternion Quaternion::Slerp(const Quaternion& q0, const Quaternion& q1In, float t, bool shortest)
{
    Quaternion q1 = q1In;
    float c = q0.Dot(q1);
    if (shortest && c < 0.0f)
    {
        // Both signs stand for the same rotation.
        q1 = -q1;
        c = -c;
    }
    float k0, k1;
    // Near c = 1, sin(a) nears 0 and would spoil the division, so weights turn linear from about c
    // = 0.99.
    if (1.0f - c > 0.01f)
    {
        const float a = std::acos(c);
        const float s = std::sin(a);
        k0 = std::sin((1.0f - t) * a) / s;
        k1 = std::sin(t * a) / s;
    }
    else
    {
        k0 = 1.0f - t;
        k1 = t;
    }
    return q0 * k0 + q1 * k1;
}

}  // namespace Zek
