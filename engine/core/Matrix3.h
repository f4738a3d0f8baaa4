#pragma once
// 3x3 rotation matrix, stored column by column: axis X in elements 0-2, axis Y in 3-5, axis Z in 6-8.

#include "engine/core/Vector.h"

namespace Zek
{

struct Matrix3
{
    float m[9];

    Matrix3() = default;
    constexpr Matrix3(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8)
        : m{m0, m1, m2, m3, m4, m5, m6, m7, m8}
    {
    }
    constexpr explicit Matrix3(IdentityTag) : m{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f} {}

    void SetIdentity() { *this = Matrix3(kIdentity); }

    float Determinant() const
    {
        return m[0] * (m[4] * m[8] - m[7] * m[5]) - m[1] * (m[3] * m[8] - m[6] * m[5]) +
               m[2] * (m[3] * m[7] - m[6] * m[4]);
    }

    void SetAxisX(const Vector3& v) { SetColumn(0, v); }
    void SetAxisY(const Vector3& v) { SetColumn(1, v); }
    void SetAxisZ(const Vector3& v) { SetColumn(2, v); }
    Vector3 GetAxisX() const { return Vector3(m[0], m[1], m[2]); }
    Vector3 GetAxisY() const { return Vector3(m[3], m[4], m[5]); }
    Vector3 GetAxisZ() const { return Vector3(m[6], m[7], m[8]); }

    // Rotation about a unit axis by an angle in degrees; positive angles turn counter-clockwise when
    // looking down the axis toward the origin.
    static Matrix3 FromAxisAngle(const Vector3& axis, float degrees);

    // In place: axis X keeps its direction, Y is rebuilt from Z and X, Z from X and Y.
    void Orthonormalize();

    bool operator==(const Matrix3& b) const
    {
        for (int i = 0; i < 9; ++i)
            if (m[i] != b.m[i])
                return false;
        return true;
    }

    static const Matrix3 IdentityMatrix;

private:
    void SetColumn(int c, const Vector3& v)
    {
        m[c * 3 + 0] = v.x;
        m[c * 3 + 1] = v.y;
        m[c * 3 + 2] = v.z;
    }
};

// Compact instance transform (rotation, then position) of the foliage.
struct Matrix3Position
{
    Matrix3 rotation;
    Vector3 position;
};

}  // namespace Zek
