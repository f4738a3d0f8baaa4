#pragma once
// 4x4 transform acting on column vectors, stored column by column (element = column * 4 + row):
// axis X in elements 0-2, axis Y in 4-6, axis Z in 8-10, translation in 12-14; an affine transform has
// 0 in elements 3, 7, 11 and 1 in element 15. A * B applies B first, so a world matrix is
// parent world * local.
//
// The projection builders give OpenGL clip space (-w <= x, y, z <= w) for cameras that look along
// their own -z axis with +y up; angles are degrees.

#include "engine/core/Matrix3.h"
#include "engine/core/Vector.h"

namespace Zek
{

struct Matrix4
{
    float m[16];

    Matrix4() = default;
    constexpr Matrix4(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
                      float m9, float m10, float m11, float m12, float m13, float m14, float m15)
        : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15}
    {
    }
    constexpr explicit Matrix4(IdentityTag)
        : m{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}
    {
    }

    void SetIdentity() { *this = Matrix4(kIdentity); }

    // Column j of the result is this matrix applied to column j of b.
    Matrix4 operator*(const Matrix4& b) const;

    // The fourth row is ignored: no division by w.
    Vector3 TransformPoint(const Vector3& p) const
    {
        return Vector3(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                       m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
    }
    // The upper 3x3 part only.
    Vector3 TransformDirection(const Vector3& d) const
    {
        return Vector3(m[0] * d.x + m[4] * d.y + m[8] * d.z, m[1] * d.x + m[5] * d.y + m[9] * d.z,
                       m[2] * d.x + m[6] * d.y + m[10] * d.z);
    }
    Vector4 Transform(const Vector4& v) const
    {
        return Vector4(
            m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w, m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w);
    }

    void SetTranslation(const Vector3& t)
    {
        m[12] = t.x;
        m[13] = t.y;
        m[14] = t.z;
    }
    Vector3 GetTranslation() const { return Vector3(m[12], m[13], m[14]); }
    Vector3 GetAxisX() const { return Vector3(m[0], m[1], m[2]); }
    Vector3 GetAxisY() const { return Vector3(m[4], m[5], m[6]); }
    Vector3 GetAxisZ() const { return Vector3(m[8], m[9], m[10]); }
    Matrix3 GetMatrix3() const { return Matrix3(m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]); }

    static Matrix4 Translation(const Vector3& t);
    static Matrix4 FromMatrix3AndTranslation(const Matrix3& r, const Vector3& t);
    static Matrix4 FromAxes(const Vector3& x, const Vector3& y, const Vector3& z, const Vector3& position);
    // Rz(c) * Ry(b) * Rx(a): the rotation about x is applied first.
    static Matrix4 FromEuler(float aDegrees, float bDegrees, float cDegrees);

    float Determinant() const;
    // The 3x3 matrix left when the row and the column are removed.
    Matrix3 Minor(int row, int column) const;
    // General inverse by cofactors. The determinant is not tested: a singular matrix gives
    // non-finite elements.
    Matrix4 Inverse() const;
    // Inverse of an affine matrix (elements 3, 7, 11, 15 are not read). Returns false and leaves out
    // untouched when the 3x3 part is singular or too close to it.
    bool InverseAffine(Matrix4& out) const;
    // InverseAffine by value; a matrix it refuses gives the identity.
    Matrix4 GetInverseAffine() const;
    // Inverse of rotation plus translation: the 3x3 part transposed.
    Matrix4 InverseRigid() const;

    // Perspective projection: near plane to depth -1, far plane to +1.
    void MakePerspective(float fovYDegrees, float aspect, float zNear, float zFar);
    static Matrix4 Perspective(float fovYDegrees, float aspect, float zNear, float zFar);
    // No far plane; depth runs from 1 at the near plane toward 0 at infinity.
    static Matrix4 PerspectiveInfiniteReversed(float fovYDegrees, float aspect, float zNear);
    // Note the order: top before bottom. (0, w, h, 0, 0, 100) is the screen-space projection with
    // y = 0 at the bottom.
    void MakeOrtho(float left, float right, float top, float bottom, float zNear, float zFar);
    static Matrix4 Ortho(float left, float right, float top, float bottom, float zNear, float zFar);

    // View matrix of a camera at eye looking at target.
    static Matrix4 LookAt(const Vector3& eye, const Vector3& target, const Vector3& up);
    // World matrix whose -z axis points at the target (the inverse of LookAt).
    static Matrix4 LookAtWorld(const Vector3& position, const Vector3& target, const Vector3& up);
    // World matrix whose +z axis points at the target.
    static Matrix4 PointAt(const Vector3& position, const Vector3& target, const Vector3& up);

    // Replaces the near plane of the projection m by the view-space clip plane c (oblique clipping).
    // glDepth selects the depth range -1..1 (set) or 0..1 (clear). Gives up, leaving out unwritten and
    // returning false, when m has a zero in m0, m5 or m14 or the plane makes the scale 0.
    static bool ClipProjection(const Vector4& c, const Matrix4& m, Matrix4& out, bool glDepth);

    bool operator==(const Matrix4& b) const
    {
        for (int i = 0; i < 16; ++i)
            if (m[i] != b.m[i])
                return false;
        return true;
    }
    bool operator!=(const Matrix4& b) const { return !(*this == b); }

    static const Matrix4 IdentityMatrix;
};

}  // namespace Zek
