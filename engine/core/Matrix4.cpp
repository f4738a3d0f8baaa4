/*
 * Builds, multiplies and inverts column-stored 4x4 transforms, and makes projection and camera
 * matrices in the same layout. Builders that place an object in the world share one packer, which
 * writes the affine bottom row; the view matrix writes its axes as rows instead, which inverts the
 * rotation. The three inverses get cheaper as they ask more of the input: invertible, affine, or
 * rotation plus translation. Oblique clipping works on a finished perspective projection and
 * rewrites its depth row.
 */
#include "engine/core/Matrix4.h"

#include <cmath>

namespace Zek
{

// The constexpr constructor makes this constant-initialized, so static initializers in other
// source files can already use it.
const Matrix4 Matrix4::IdentityMatrix(kIdentity);

namespace
{

// Element at row r, column c.
inline float At(const Matrix4& a, int r, int c)
{
    return a.m[c * 4 + r];
}

Matrix4 FromColumns(const Vector3& x, const Vector3& y, const Vector3& z, const Vector3& p)
{
    return Matrix4(x.x, x.y, x.z, 0.0f, y.x, y.y, y.z, 0.0f, z.x, z.y, z.z, 0.0f, p.x, p.y, p.z, 1.0f);
}

}  // namespace

Matrix4 Matrix4::operator*(const Matrix4& b) const
{
    Matrix4 r;
    for (int c = 0; c < 4; ++c)
    {
        const float b0 = b.m[c * 4 + 0];
        const float b1 = b.m[c * 4 + 1];
        const float b2 = b.m[c * 4 + 2];
        const float b3 = b.m[c * 4 + 3];
        for (int row = 0; row < 4; ++row)
            r.m[c * 4 + row] = m[row] * b0 + m[4 + row] * b1 + m[8 + row] * b2 + m[12 + row] * b3;
    }
    return r;
}

Matrix4 Matrix4::Translation(const Vector3& t)
{
    Matrix4 r(kIdentity);
    r.SetTranslation(t);
    return r;
}

Matrix4 Matrix4::FromMatrix3AndTranslation(const Matrix3& r, const Vector3& t)
{
    return FromColumns(r.GetAxisX(), r.GetAxisY(), r.GetAxisZ(), t);
}

Matrix4 Matrix4::FromAxes(const Vector3& x, const Vector3& y, const Vector3& z, const Vector3& position)
{
    return FromColumns(x, y, z, position);
}

// With a = 90 and b = c = 0, the second column becomes (0, 0, 1): a positive turn about x carries
// +y to +z.
Matrix4 Matrix4::FromEuler(float aDegrees, float bDegrees, float cDegrees)
{
    const float a = aDegrees * kPi / 180.0f;
    const float b = bDegrees * kPi / 180.0f;
    const float c = cDegrees * kPi / 180.0f;
    const float sa = std::sin(a), ca = std::cos(a);
    const float sb = std::sin(b), cb = std::cos(b);
    const float sc = std::sin(c), cc = std::cos(c);
    return Matrix4(cb * cc, cb * sc, -sb, 0.0f, sa * sb * cc - ca * sc, sa * sb * sc + ca * cc, sa * cb, 0.0f,
                   ca * sb * cc + sa * sc, ca * sb * sc - sa * cc, ca * cb, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
}

float Matrix4::Determinant() const
{
    // 2x2 sub-determinants of rows 2 and 3 for each pair of columns.
    const float s01 = At(*this, 2, 0) * At(*this, 3, 1) - At(*this, 2, 1) * At(*this, 3, 0);
    const float s02 = At(*this, 2, 0) * At(*this, 3, 2) - At(*this, 2, 2) * At(*this, 3, 0);
    const float s03 = At(*this, 2, 0) * At(*this, 3, 3) - At(*this, 2, 3) * At(*this, 3, 0);
    const float s12 = At(*this, 2, 1) * At(*this, 3, 2) - At(*this, 2, 2) * At(*this, 3, 1);
    const float s13 = At(*this, 2, 1) * At(*this, 3, 3) - At(*this, 2, 3) * At(*this, 3, 1);
    const float s23 = At(*this, 2, 2) * At(*this, 3, 3) - At(*this, 2, 3) * At(*this, 3, 2);
    // c0 to c3 are the 3x3 minors left by striking row 0 and one column. Each combines row 1 with
    // the shared 2x2 values, and the return expands along row 0 with alternating signs.
    const float c0 = At(*this, 1, 1) * s23 - At(*this, 1, 2) * s13 + At(*this, 1, 3) * s12;
    const float c1 = At(*this, 1, 0) * s23 - At(*this, 1, 2) * s03 + At(*this, 1, 3) * s02;
    const float c2 = At(*this, 1, 0) * s13 - At(*this, 1, 1) * s03 + At(*this, 1, 3) * s01;
    const float c3 = At(*this, 1, 0) * s12 - At(*this, 1, 1) * s02 + At(*this, 1, 2) * s01;
    return m[0] * c0 - m[4] * c1 + m[8] * c2 - m[12] * c3;
}

Matrix3 Matrix4::Minor(int row, int column) const
{
    Matrix3 r;
    int k = 0;
    for (int c = 0; c < 4; ++c)
    {
        if (c == column)
            continue;
        for (int rr = 0; rr < 4; ++rr)
        {
            if (rr == row)
                continue;
            // Walking columns on the outside fills k in Matrix3's own column-by-column order.
            r.m[k++] = At(*this, rr, c);
        }
    }
    return r;
}

Matrix4 Matrix4::Inverse() const
{
    const float det = Determinant();
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            // The indices are swapped on purpose: the inverse's element at row i, column j is the
            // cofactor of row j, column i, divided by the determinant.
            const float cof = Minor(j, i).Determinant();
            r.m[j * 4 + i] = (((i + j) & 1) ? -cof : cof) / det;
        }
    }
    return r;
}

bool Matrix4::InverseAffine(Matrix4& out) const
{
    const float a00 = m[0], a01 = m[4], a02 = m[8];
    const float a10 = m[1], a11 = m[5], a12 = m[9];
    const float a20 = m[2], a21 = m[6], a22 = m[10];

    // Positive and negative products apart, so that cancellation can be recognised.
    double pos = 0.0;
    double neg = 0.0;
    const double products[6] = {
        static_cast<double>(a00) * a11 * a22,  static_cast<double>(a01) * a12 * a20,
        static_cast<double>(a02) * a10 * a21,  -static_cast<double>(a02) * a11 * a20,
        -static_cast<double>(a01) * a10 * a22, -static_cast<double>(a00) * a12 * a21,
    };
    for (double p : products)
    {
        if (p >= 0.0)
            pos += p;
        else
            neg += p;
    }
    const double det = pos + neg;
    // pos - neg is the sum of the products' magnitudes, so the ratio measures cancellation and not
    // size: a uniform scale of 0.001 has a determinant near 1e-9 but a ratio of 1, and is
    // accepted. The zero test comes first because an all-zero 3x3 part would make the ratio 0/0,
    // which compares false.
    if (det == 0.0 || std::fabs(det / (pos - neg)) < 1e-15)
        return false;
    const float inv = static_cast<float>(1.0 / det);

    const float i00 = (a11 * a22 - a12 * a21) * inv;
    const float i01 = -(a01 * a22 - a02 * a21) * inv;
    const float i02 = (a01 * a12 - a02 * a11) * inv;
    const float i10 = -(a10 * a22 - a12 * a20) * inv;
    const float i11 = (a00 * a22 - a02 * a20) * inv;
    const float i12 = -(a00 * a12 - a02 * a10) * inv;
    const float i20 = (a10 * a21 - a11 * a20) * inv;
    const float i21 = -(a00 * a21 - a01 * a20) * inv;
    const float i22 = (a00 * a11 - a01 * a10) * inv;
    // Every input element has been copied to a local by this point, so out may be this same
    // matrix.
    const float tx = m[12], ty = m[13], tz = m[14];

    out.m[0] = i00;
    out.m[1] = i10;
    out.m[2] = i20;
    out.m[3] = 0.0f;
    out.m[4] = i01;
    out.m[5] = i11;
    out.m[6] = i21;
    out.m[7] = 0.0f;
    out.m[8] = i02;
    out.m[9] = i12;
    out.m[10] = i22;
    out.m[11] = 0.0f;
    // The inverse translation is the negated old one passed through the inverted 3x3 part. A scale
    // of 2 with translation x = 4 gives i00 = 0.5 and a new x of -2.
    out.m[12] = -(i00 * tx + i01 * ty + i02 * tz);
    out.m[13] = -(i10 * tx + i11 * ty + i12 * tz);
    out.m[14] = -(i20 * tx + i21 * ty + i22 * tz);
    out.m[15] = 1.0f;
    return true;
}

Matrix4 Matrix4::GetInverseAffine() const
{
    // Callers use the result unchecked, so a refused matrix must still give a defined transform.
    Matrix4 r(kIdentity);
    InverseAffine(r);
    return r;
}

// Holds only for unit, perpendicular axes. With a scale of 2 the transpose would scale by 2 again
// where the inverse needs 0.5. Each translation element is minus the dot product of one axis with
// the old translation.
Matrix4 Matrix4::InverseRigid() const
{
    const Vector3 t = GetTranslation();
    Matrix4 r(m[0], m[4], m[8], 0.0f, m[1], m[5], m[9], 0.0f, m[2], m[6], m[10], 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    r.m[12] = -(m[0] * t.x + m[1] * t.y + m[2] * t.z);
    r.m[13] = -(m[4] * t.x + m[5] * t.y + m[6] * t.z);
    r.m[14] = -(m[8] * t.x + m[9] * t.y + m[10] * t.z);
    return r;
}

void Matrix4::MakePerspective(float fovYDegrees, float aspect, float zNear, float zFar)
{
    // Dividing by 360 halves the angle and converts it to radians in one step; 90 degrees gives
    // tan(45 degrees), so f is 1.
    const float f = 1.0f / std::tan(fovYDegrees * kPi / 360.0f);
    for (float& e : m)
        e = 0.0f;
    m[0] = f / aspect;
    m[5] = f;
    // With zNear 1 and zFar 3, elements 10 and 14 are -2 and -3. A point at z = -1 gets clip z -1
    // over w 1, depth -1; one at z = -3 gets 3 over 3, depth 1.
    m[10] = -(zFar + zNear) / (zFar - zNear);
    m[11] = -1.0f;
    m[14] = -(2.0f * zFar * zNear) / (zFar - zNear);
}

Matrix4 Matrix4::Perspective(float fovYDegrees, float aspect, float zNear, float zFar)
{
    Matrix4 r;
    r.MakePerspective(fovYDegrees, aspect, zNear, zFar);
    return r;
}

Matrix4 Matrix4::PerspectiveInfiniteReversed(float fovYDegrees, float aspect, float zNear)
{
    const float t = std::tan(fovYDegrees * kPi / 360.0f);
    Matrix4 r(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    r.m[0] = 1.0f / t / aspect;
    r.m[5] = 1.0f / t;
    r.m[11] = -1.0f;
    // Element 10 stays 0, so clip z is the constant zNear and depth is zNear divided by the
    // distance: for zNear 0.1, depth is 1 at 0.1 and 0.01 at 10.
    r.m[14] = zNear;
    return r;
}

// Opposite bounds must differ, since each extent is a divisor. With left 0 and right 800, x = 0
// maps to -1 and x = 800 to 1; w stays 1.
void Matrix4::MakeOrtho(float left, float right, float top, float bottom, float zNear, float zFar)
{
    const float rw = 1.0f / (right - left);
    const float rh = 1.0f / (top - bottom);
    const float rd = 1.0f / (zFar - zNear);
    for (float& e : m)
        e = 0.0f;
    m[0] = 2.0f * rw;
    m[5] = 2.0f * rh;
    m[10] = -2.0f * rd;
    m[12] = -(right + left) * rw;
    m[13] = -(top + bottom) * rh;
    m[14] = -(zFar + zNear) * rd;
    m[15] = 1.0f;
}

Matrix4 Matrix4::Ortho(float left, float right, float top, float bottom, float zNear, float zFar)
{
    Matrix4 r;
    r.MakeOrtho(left, right, top, bottom, zNear, zFar);
    return r;
}

Matrix4 Matrix4::LookAt(const Vector3& eye, const Vector3& target, const Vector3& up)
{
    // z points away from the target because the camera looks along -z. up must not be parallel to
    // this line, or the cross product below has no direction.
    const Vector3 z = Normalized(eye - target);
    const Vector3 x = Normalized(Cross(up, z));
    const Vector3 y = Cross(z, x);
    return Matrix4(x.x, y.x, z.x, 0.0f, x.y, y.y, z.y, 0.0f, x.z, y.z, z.z, 0.0f, -Dot(x, eye), -Dot(y, eye),
                   -Dot(z, eye), 1.0f);
}

Matrix4 Matrix4::LookAtWorld(const Vector3& position, const Vector3& target, const Vector3& up)
{
    const Vector3 z = Normalized(position - target);
    const Vector3 x = Normalized(Cross(up, z));
    const Vector3 y = Cross(z, x);
    return FromColumns(x, y, z, position);
}

Matrix4 Matrix4::PointAt(const Vector3& position, const Vector3& target, const Vector3& up)
{
    // Reversing z against LookAtWorld also reverses x, while y comes out the same.
    const Vector3 z = Normalized(target - position);
    const Vector3 x = Normalized(Cross(up, z));
    const Vector3 y = Cross(z, x);
    return FromColumns(x, y, z, position);
}

bool Matrix4::ClipProjection(const Vector4& c, const Matrix4& mat, Matrix4& out, bool glDepth)
{
    const float* p = mat.m;
    if (p[0] == 0.0f || p[5] == 0.0f || p[14] == 0.0f)
        return false;
    // The clip-space corner opposite the plane, carried back into view space.
    const Vector4 q((Sign(c.x) + p[8]) / p[0], (Sign(c.y) + p[9]) / p[5], -1.0f, (1.0f + p[10]) / p[14]);
    // k scales the new depth row so that this corner lands at depth 1. The corner's view z of -1
    // assumes a perspective matrix, where clip w is -z.
    const float k = c.Dot(q);
    if (k == 0.0f)
        return false;
    Vector4 row;
    if (glDepth)
    {
        // Depth -1 on the plane needs clip z + w = 0 there, so the fourth row (0, 0, -1, 0) is
        // subtracted, hence the + 1. Passing the near plane (0, 0, -1, -1) of a 1-to-3 projection
        // gives k = 2/3 and row (0, 0, -2, -3), the row it already had.
        row = c * (2.0f / k);
        row.z += 1.0f;
    }
    else
    {
        row = c * (1.0f / k);
    }
    float r[16];
    for (int i = 0; i < 16; ++i)
        r[i] = p[i];
    // Elements 2, 6, 10 and 14 form the row that yields clip z; screen x, y and w keep their
    // values.
    r[2] = row.x;
    r[6] = row.y;
    r[10] = row.z;
    r[14] = row.w;
    for (int i = 0; i < 16; ++i)
        out.m[i] = r[i];
    return true;
}

}  // namespace Zek
