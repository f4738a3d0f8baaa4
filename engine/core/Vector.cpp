/*
 * Vector operations kept out of line: guarded normalizing, angle conversion, and building
 * perpendicular axes around a direction, either from one normal or carried from call to call.
 */
#include "engine/core/Vector.h"

#include <cfloat>
#include <cmath>

Zek::Vector3 gClothGravity(0.0f, -9.8f, 0.0f);

namespace Zek
{

Vector2 Vector2::Normalized() const
{
    const float len = Length();
    if (len > 1e-8f)
    {
        const float inv = 1.0f / len;
        return Vector2(x * inv, y * inv);
    }
    return *this;
}

Vector2 Vector2::FromAngle(float degrees)
{
    const float a = degrees * kPi / 180.0f;
    return Vector2(std::cos(a), std::sin(a));
}

int Vector2i::Length() const
{
    const double dx = x;
    const double dy = y;
    return static_cast<int>(std::sqrt(dx * dx + dy * dy));
}

float Vector3::NormalizeSquared(float q)
{
    const float len = q >= FLT_MIN ? std::sqrt(q) : FLT_MIN;
    const float inv = 1.0f / len;
    x *= inv;
    y *= inv;
    z *= inv;
    return len;
}

void Vector3::OrthonormalBasis(const Vector3& n, Vector3& b1, Vector3& b2)
{
    // Taking the sign of n.z keeps sign + n.z at least 1 in magnitude, so the division cannot hit
    // zero. For n = (0, 0, 1), k is -0.5, b1 is (1, 0, 0) and b2 is (0, 1, 0).
    const float sign = std::copysign(1.0f, n.z);
    const float k = -1.0f / (sign + n.z);
    const float m = n.x * n.y * k;
    b1 = Vector3(1.0f + sign * n.x * n.x * k, sign * m, -sign * n.x);
    b2 = Vector3(m, sign + n.y * n.y * k, -n.y);
}

void Vector3::BuildFrame(Vector3& t, Vector3& a, Vector3& b, bool first)
{
    t.Normalize();
    if (first)
    {
        a = Vector3(0.0f, 1.0f, 0.0f);
        if (a.Dot(t) > 0.999f)
            a = Vector3(0.0f, 0.0f, 1.0f);
        b = Normalized(t.Cross(a));
        a = Normalized(b.Cross(t));
    }
    else if (a.Dot(t) <= 0.999f)
    {
        b = Normalized(t.Cross(a));
        a = Normalized(b.Cross(t));
    }
    else
    {
        // The old a is now nearly parallel to t, which makes their cross product unreliable, so
        // the old b fixes the frame instead.
        a = Normalized(b.Cross(t));
        b = Normalized(t.Cross(a));
    }
}

}  // namespace Zek
