#pragma once
// The engine's vector types. World units are metres, +y points up, the ground plane is x/z and the
// coordinate system is right-handed.
//
// All vectors are plain values: the default constructor leaves the components unset (so arrays of
// them cost nothing to make), and comparisons are exact (a NaN component never compares equal).

#include <cstdint>

#include "engine/core/MathUtil.h"

namespace Zek
{

struct Vector2i;

struct Vector2
{
    float x, y;

    Vector2() = default;
    constexpr Vector2(float ax, float ay) : x(ax), y(ay) {}
    constexpr Vector2(int ax, int ay) : x(static_cast<float>(ax)), y(static_cast<float>(ay)) {}
    explicit Vector2(const Vector2i& v);

    void Set(float ax, float ay)
    {
        x = ax;
        y = ay;
    }

    Vector2 operator+(const Vector2& b) const { return Vector2(x + b.x, y + b.y); }
    Vector2 operator-(const Vector2& b) const { return Vector2(x - b.x, y - b.y); }
    Vector2 operator*(const Vector2& b) const { return Vector2(x * b.x, y * b.y); }
    Vector2 operator*(float s) const { return Vector2(x * s, y * s); }
    Vector2 operator+(float s) const { return Vector2(x + s, y + s); }
    Vector2 operator-(float s) const { return Vector2(x - s, y - s); }
    Vector2& operator+=(const Vector2& b)
    {
        x += b.x;
        y += b.y;
        return *this;
    }
    Vector2& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }

    float Dot(const Vector2& b) const { return x * b.x + y * b.y; }
    float LengthSquared() const { return x * x + y * y; }
    float Length() const { return Sqrt(LengthSquared()); }
    // The unit vector; a vector not longer than 1e-8 is returned unchanged.
    Vector2 Normalized() const;

    bool operator==(const Vector2& b) const { return x == b.x && y == b.y; }
    bool operator!=(const Vector2& b) const { return !(*this == b); }

    // (cos a, sin a) of an angle in degrees.
    static Vector2 FromAngle(float degrees);
};

// Integer pixel sizes and grid cells; conversions from floats truncate toward zero.
struct Vector2i
{
    int32_t x, y;

    Vector2i() = default;
    constexpr Vector2i(int ax, int ay) : x(ax), y(ay) {}
    constexpr Vector2i(float ax, float ay) : x(static_cast<int32_t>(ax)), y(static_cast<int32_t>(ay)) {}
    explicit constexpr Vector2i(const Vector2& v) : Vector2i(v.x, v.y) {}

    Vector2i operator+(const Vector2i& b) const { return Vector2i(x + b.x, y + b.y); }
    Vector2i operator-(const Vector2i& b) const { return Vector2i(x - b.x, y - b.y); }
    Vector2i operator/(int d) const { return Vector2i(x / d, y / d); }
    Vector2 operator*(float s) const { return Vector2(static_cast<float>(x) * s, static_cast<float>(y) * s); }
    Vector2i& operator*=(float s)
    {
        x = static_cast<int32_t>(static_cast<float>(x) * s);
        y = static_cast<int32_t>(static_cast<float>(y) * s);
        return *this;
    }
    Vector2i operator+(const Vector2& b) const
    {
        return Vector2i(static_cast<float>(x) + b.x, static_cast<float>(y) + b.y);
    }

    // Component-wise, in place.
    void Max(const Vector2i& b)
    {
        if (b.x > x)
            x = b.x;
        if (b.y > y)
            y = b.y;
    }
    void Min(const Vector2i& b)
    {
        if (b.x < x)
            x = b.x;
        if (b.y < y)
            y = b.y;
    }

    // sqrt(x x + y y) in double precision, truncated.
    int Length() const;

    bool operator==(const Vector2i& b) const { return x == b.x && y == b.y; }
    bool operator!=(const Vector2i& b) const { return !(*this == b); }
};

inline Vector2::Vector2(const Vector2i& v) : x(static_cast<float>(v.x)), y(static_cast<float>(v.y)) {}

struct Vector3
{
    float x, y, z;

    Vector3() = default;
    constexpr Vector3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    void Set(float ax, float ay, float az)
    {
        x = ax;
        y = ay;
        z = az;
    }

    Vector3 operator+(const Vector3& b) const { return Vector3(x + b.x, y + b.y, z + b.z); }
    Vector3 operator-(const Vector3& b) const { return Vector3(x - b.x, y - b.y, z - b.z); }
    Vector3 operator-() const { return Vector3(-x, -y, -z); }
    Vector3 operator*(float s) const { return Vector3(x * s, y * s, z * s); }
    Vector3 operator/(float s) const { return Vector3(x / s, y / s, z / s); }
    Vector3 operator+(float s) const { return Vector3(x + s, y + s, z + s); }
    Vector3 operator-(float s) const { return Vector3(x - s, y - s, z - s); }
    Vector3& operator+=(const Vector3& b)
    {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& b)
    {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    Vector3& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vector3& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }

    float Dot(const Vector3& b) const { return x * b.x + y * b.y + z * b.z; }
    Vector3 Cross(const Vector3& b) const { return Vector3(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x); }
    float LengthSquared() const { return x * x + y * y + z * z; }
    float Length() const { return Sqrt(LengthSquared()); }

    // In place; returns the length measured before. A zero vector stays zero and 0 is returned.
    float Normalize()
    {
        const float len = Length();
        if (len > 0.0f)
        {
            const float inv = 1.0f / len;
            x *= inv;
            y *= inv;
            z *= inv;
        }
        return len;
    }
    // In place, for a caller that already has the squared length q; never divides by zero
    // (a length below FLT_MIN is taken as FLT_MIN). Returns the length used.
    float NormalizeSquared(float q);

    // Component-wise, in place.
    void Min(const Vector3& b)
    {
        if (b.x < x)
            x = b.x;
        if (b.y < y)
            y = b.y;
        if (b.z < z)
            z = b.z;
    }
    void Max(const Vector3& b)
    {
        if (b.x > x)
            x = b.x;
        if (b.y > y)
            y = b.y;
        if (b.z > z)
            z = b.z;
    }
    // Index of the largest component; x wins ties with y, z must be strictly larger than both.
    int MaxAxis() const
    {
        const int xy = x >= y ? 0 : 1;
        const float m = xy == 0 ? x : y;
        return z > m ? 2 : xy;
    }

    float Get(int i) const { return (&x)[i]; }
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    bool operator==(const Vector3& b) const { return x == b.x && y == b.y && z == b.z; }
    bool operator!=(const Vector3& b) const { return !(*this == b); }

    Vector2 XZ() const { return Vector2(x, z); }

    static Vector3 Lerp(const Vector3& a, const Vector3& b, float s) { return a + (b - a) * s; }
    // Two unit vectors completing an orthonormal basis with the unit normal n, without branches
    // (a negative zero in n.z counts as negative).
    static void OrthonormalBasis(const Vector3& n, Vector3& b1, Vector3& b2);
    // Makes t unit and a, b an orthonormal pair around it. With first set the pair starts from the up
    // axis (0, 1, 0), or (0, 0, 1) for a t along it; otherwise a and b carry over from the previous call,
    // so a frame walked along a curve does not spin. A t straight down from the start gives zero axes.
    static void BuildFrame(Vector3& t, Vector3& a, Vector3& b, bool first);
};

inline Vector3 operator*(float s, const Vector3& v)
{
    return v * s;
}
inline Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return a.Cross(b);
}
inline float Dot(const Vector3& a, const Vector3& b)
{
    return a.Dot(b);
}
inline Vector3 Normalized(const Vector3& v)
{
    Vector3 r = v;
    r.Normalize();
    return r;
}

struct Vector4
{
    float x, y, z, w;

    Vector4() = default;
    constexpr Vector4(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    constexpr Vector4(const Vector3& v, float aw) : x(v.x), y(v.y), z(v.z), w(aw) {}

    Vector4 operator+(const Vector4& b) const { return Vector4(x + b.x, y + b.y, z + b.z, w + b.w); }
    Vector4 operator*(float s) const { return Vector4(x * s, y * s, z * s, w * s); }
    Vector4& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }

    float Dot(const Vector4& b) const { return x * b.x + y * b.y + z * b.z + w * b.w; }
    float LengthSquared() const { return Dot(*this); }
    float Length() const { return Sqrt(LengthSquared()); }
    // As Vector3::Normalize, over four components.
    float Normalize()
    {
        const float len = Length();
        if (len > 0.0f)
            *this *= 1.0f / len;
        return len;
    }

    Vector3 XYZ() const { return Vector3(x, y, z); }

    bool operator==(const Vector4& b) const { return x == b.x && y == b.y && z == b.z && w == b.w; }
    bool operator!=(const Vector4& b) const { return !(*this == b); }
};

}  // namespace Zek

// Gravity of the scene's cloth simulation, (0, -9.8, 0) m/s^2: added to every cloth particle's
// acceleration; the cloth component and the golf pin's flag reset it before building their cloth.
extern Zek::Vector3 gClothGravity;
