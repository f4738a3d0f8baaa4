#pragma once
// Rotation quaternion (x, y, z, w); the identity is (0, 0, 0, 1). It shares the four-component
// arithmetic of Vector4.

#include "engine/core/Vector.h"

namespace Zek
{

struct Quaternion
{
    float x, y, z, w;

    Quaternion() = default;
    constexpr Quaternion(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    constexpr explicit Quaternion(IdentityTag) : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}

    Quaternion operator-() const { return Quaternion(-x, -y, -z, -w); }
    Quaternion operator+(const Quaternion& b) const { return Quaternion(x + b.x, y + b.y, z + b.z, w + b.w); }
    Quaternion operator*(float s) const { return Quaternion(x * s, y * s, z * s, w * s); }
    Quaternion& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }

    float Dot(const Quaternion& b) const { return x * b.x + y * b.y + z * b.z + w * b.w; }
    float LengthSquared() const { return Dot(*this); }
    float Length() const { return Sqrt(LengthSquared()); }
    float Normalize()
    {
        const float len = Length();
        if (len > 0.0f)
            *this *= 1.0f / len;
        return len;
    }

    bool operator==(const Quaternion& b) const { return x == b.x && y == b.y && z == b.z && w == b.w; }
    bool operator!=(const Quaternion& b) const { return !(*this == b); }

    // Spherical blend from q0 (t = 0) to q1 (t = 1), not normalised. With shortest set, q1 is negated
    // when that is the shorter way round; nearly equal inputs are blended linearly.
    static Quaternion Slerp(const Quaternion& q0, const Quaternion& q1, float t, bool shortest);

    static const Quaternion IdentityRotation;
};

}  // namespace Zek
