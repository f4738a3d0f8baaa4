/*
 * Builds boxes around sets of points and answers distance, corner, transform and frustum queries.
 * The point routines widen an empty box one point at a time, so a count of zero leaves it empty.
 * The transform and frustum tests avoid visiting all eight corners: one carries the centre and
 * half size, the other picks two corners per plane.
 */
#include "engine/core/AABB.h"

#include <cstring>

#include "engine/core/Frustum.h"

namespace Zek
{

const AABB AABB::EmptyBox(kEmpty);

void AABB::Compute(const Vector3* points, int count)
{
    Clear();
    for (int i = 0; i < count; ++i)
        AddPoint(points[i]);
}

AABB AABB::FromPoints(const Vector3* points, int count)
{
    AABB r;
    r.Compute(points, count);
    return r;
}

int AABB::ComputeStrided(const void* first, int count, int stride)
{
    Clear();
    const unsigned char* p = static_cast<const unsigned char*>(first);
    for (int i = 0; i < count; ++i, p += stride)
    {
        Vector3 v;
        // Copied as bytes because the stride may leave a point unaligned for Vector3.
        std::memcpy(&v, p, sizeof(v));
        AddPoint(v);
    }
    return count;
}

AABB AABB::FromTransformedPoints(const Vector3* points, int count, const Matrix4& m)
{
    AABB r(kEmpty);
    for (int i = 0; i < count; ++i)
        r.AddPoint(m.TransformPoint(points[i]));
    return r;
}

float AABB::DistanceSquared(const Vector3& p) const
{
    float d = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        if (p[i] < min[i])
            d += (min[i] - p[i]) * (min[i] - p[i]);
        else if (p[i] > max[i])
            d += (p[i] - max[i]) * (p[i] - max[i]);
    }
    return d;
}

void AABB::GetCorners(Vector3 corners[8]) const
{
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3((i & 4) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 1) ? max.z : min.z);
}

AABB AABB::Transformed(const Matrix4& m) const
{
    const Vector3 c = (min + max) * 0.5f;
    const Vector3 e = max - c;
    const Vector3 tc = m.TransformPoint(c);
    // Absolute values add up each axis's reach: half sizes (1, 1, 1) turned 45 degrees about z
    // become about (1.41, 1.41, 1).
    const Vector3 te(Abs(m.m[0] * e.x) + Abs(m.m[4] * e.y) + Abs(m.m[8] * e.z),
                     Abs(m.m[1] * e.x) + Abs(m.m[5] * e.y) + Abs(m.m[9] * e.z),
                     Abs(m.m[2] * e.x) + Abs(m.m[6] * e.y) + Abs(m.m[10] * e.z));
    return AABB(tc - te, tc + te);
}

int AABB::ClassifyFrustum(const Frustum& f) const
{
    int result = 2;
    for (const Plane& p : f.planes)
    {
        const Vector3& n = p.normal;
        // The corner farthest along the normal: if even this one is behind the plane, the whole
        // box is.
        const Vector3 positive(n.x >= 0.0f ? max.x : min.x, n.y >= 0.0f ? max.y : min.y, n.z >= 0.0f ? max.z : min.z);
        if (p.Distance(positive) < 0.0f)
            return 0;
        const Vector3 negative(n.x >= 0.0f ? min.x : max.x, n.y >= 0.0f ? min.y : max.y, n.z >= 0.0f ? min.z : max.z);
        if (p.Distance(negative) < 0.0f)
            result = 1;
    }
    return result;
}

}  // namespace Zek
