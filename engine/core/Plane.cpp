/*
 * Derives planes from triangles, moves them by a matrix and intersects three of them, relying on
 * unit normals throughout.
 */
#include "engine/core/Plane.h"

#include <cmath>

namespace Zek
{

Vector3 TriangleNormal(const Vector3& a, const Vector3& b, const Vector3& c)
{
    return Normalized(Cross(b - a, c - a));
}

Plane Plane::FromPoints(const Vector3& a, const Vector3& b, const Vector3& c)
{
    const Vector3 n = TriangleNormal(a, b, c);
    return Plane(n, -Dot(n, a));
}

void Plane::Transform(const Matrix4& m, Plane& out) const
{
    // Moving a point of the plane lets d be recomputed from it. Both results precede the writes,
    // so out may be this plane.
    const Vector3 point = m.TransformPoint(GetPoint());
    const Vector3 n = Normalized(m.TransformDirection(normal));
    out.normal = n;
    out.d = -Dot(point, n);
}

bool Plane::Intersect3(const Plane& p2, const Plane& p3, Vector3& out, float threshold) const
{
    const Vector3 c = Cross(p2.normal, p3.normal);
    // The triple product is Cramer's determinant: 1 for perpendicular unit normals, 0 when they
    // are coplanar.
    const float det = Dot(normal, c);
    if (std::fabs(det) < threshold)
        return false;
    out = (c * -d - Cross(p3.normal, normal) * p2.d - Cross(normal, p2.normal) * p3.d) / det;
    return true;
}

}  // namespace Zek
