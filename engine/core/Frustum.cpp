/*
 * Extracts six inward-facing planes from a matrix and tests points and boxes against them by
 * signed distance. FromMatrix must fill the planes before the corner and containment queries mean
 * anything. The free functions build a reflection projection and turn field-of-view angles into
 * view extents.
 */
#include "engine/core/Frustum.h"

#include "engine/core/MathUtil.h"

#include <cmath>

namespace Zek
{

void Frustum::FromMatrix(const Matrix4& m)
{
    const float* e = m.m;
    // The matrix is stored by columns, so a row's elements lie four apart.
    auto row = [e](int i) { return Vector4(e[i], e[4 + i], e[8 + i], e[12 + i]); };
    const Vector4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    // Clip space keeps -w <= x <= w, so r3 + r0 >= 0 is the left plane; the order must match the
    // enum.
    const Vector4 p[6] = {r3 + r0, r3 + r0 * -1.0f, r3 + r1 * -1.0f, r3 + r1, r3 + r2, r3 + r2 * -1.0f};
    for (int i = 0; i < 6; ++i)
    {
        planes[i] = Plane(p[i].XYZ(), p[i].w);
        planes[i].Normalize();
    }
}

bool Frustum::GetCorners(Vector3 corners[8]) const
{
    static const int kTriples[8][3] = {
        {Left, Bottom, Near}, {Right, Bottom, Near}, {Right, Top, Near}, {Left, Top, Near},
        {Left, Bottom, Far},  {Right, Bottom, Far},  {Right, Top, Far},  {Left, Top, Far},
    };
    bool ok = true;
    for (int k = 0; k < 8; ++k)
    {
        const int* t = kTriples[k];
        if (!planes[t[0]].Intersect3(planes[t[1]], planes[t[2]], corners[k], 0.001f))
            ok = false;
    }
    return ok;
}

bool Frustum::ContainsPoint(const Vector3& p) const
{
    for (const Plane& plane : planes)
        if (plane.Distance(p) < 0.0f)
            return false;
    return true;
}

bool Frustum::IntersectsAABB(const AABB& box) const
{
    for (const Plane& p : planes)
    {
        const Vector3& n = p.normal;
        // Tests the corner farthest along the normal: for normal (1, 0, 0) that has x = max.x. If
        // even it is behind, the whole box is. A box outside near a frustum edge may still pass.
        const Vector3 positive(n.x >= 0.0f ? box.max.x : box.min.x, n.y >= 0.0f ? box.max.y : box.min.y,
                               n.z >= 0.0f ? box.max.z : box.min.z);
        if (p.Distance(positive) < 0.0f)
            return false;
    }
    return true;
}

Matrix4 MakeReflectionProjection(const Plane& worldPlane, const Matrix4& view, const Matrix4& projection, bool glDepth)
{
    Plane viewPlane;
    worldPlane.Transform(view, viewPlane);
    // Starting from the projection keeps the result defined when it cannot be clipped.
    Matrix4 result = projection;
    Matrix4::ClipProjection(viewPlane.AsVector4(), projection, result, glDepth);
    return result;
}

float FovToScale(float fovDegrees)
{
    // For 90 degrees, tan(45°) is 1, giving 2.
    return 2.0f * std::tan(fovDegrees * 0.5f * (kPi / 180.0f));
}

float FovToScaleAspect(float fovDegrees, float aspect)
{
    return FovToScale(fovDegrees) / aspect;
}

}  // namespace Zek
