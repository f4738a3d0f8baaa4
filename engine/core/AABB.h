#pragma once
// Axis-aligned bounding box. The empty box has min = +FLT_MAX and max = -FLT_MAX on every axis, so
// that adding a point or a box to it gives exactly that point or box.

#include <cfloat>

#include "engine/core/Matrix4.h"
#include "engine/core/Vector.h"

namespace Zek
{

struct Frustum;

struct AABB
{
    Vector3 min, max;

    AABB() = default;
    constexpr explicit AABB(EmptyTag) : min(FLT_MAX, FLT_MAX, FLT_MAX), max(-FLT_MAX, -FLT_MAX, -FLT_MAX) {}
    constexpr AABB(const Vector3& aMin, const Vector3& aMax) : min(aMin), max(aMax) {}
    // The cube (centre - radius, centre + radius).
    AABB(const Vector3& centre, float radius) : min(centre - radius), max(centre + radius) {}

    void Clear() { *this = AABB(kEmpty); }
    void SetPoint(const Vector3& p)
    {
        min = p;
        max = p;
    }
    void AddPoint(const Vector3& p)
    {
        min.Min(p);
        max.Max(p);
    }
    static AABB FromSegment(const Vector3& a, const Vector3& b)
    {
        AABB r(a, a);
        r.AddPoint(b);
        return r;
    }
    void Compute(const Vector3* points, int count);
    static AABB FromPoints(const Vector3* points, int count);
    // Reads count points, stride bytes apart; returns count.
    int ComputeStrided(const void* first, int count, int stride);
    static AABB FromTransformedPoints(const Vector3* points, int count, const Matrix4& m);

    void Merge(const AABB& b)
    {
        min.Min(b.min);
        max.Max(b.max);
    }
    AABB Union(const AABB& b) const
    {
        AABB r = *this;
        r.Merge(b);
        return r;
    }

    Vector3 GetSize() const { return max - min; }
    Vector3 GetCenter() const { return (min + max) * 0.5f; }
    float CenterOnAxis(int axis) const { return (min[axis] + max[axis]) * 0.5f; }
    int LongestAxis() const { return GetSize().MaxAxis(); }
    float Volume() const
    {
        const Vector3 s = GetSize();
        return s.x * s.y * s.z;
    }
    // False for the empty box.
    bool IsValid() const { return max.x >= min.x && max.y >= min.y && max.z >= min.z; }

    // The faces belong to the box.
    bool Contains(const Vector3& p) const
    {
        return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y && min.z <= p.z && p.z <= max.z;
    }
    bool Contains(const AABB& b) const { return Contains(b.min) && Contains(b.max); }
    // Touching boxes overlap.
    bool Overlaps(const AABB& b) const
    {
        return !(min.x > b.max.x || b.min.x > max.x || min.y > b.max.y || b.min.y > max.y || min.z > b.max.z ||
                 b.min.z > max.z);
    }
    float DistanceSquared(const Vector3& p) const;
    // Corner i takes x from max when bit 2 of i is set, y when bit 1 is, z when bit 0 is.
    void GetCorners(Vector3 corners[8]) const;
    // The box around this box carried through m (the empty box gives an enormous box).
    AABB Transformed(const Matrix4& m) const;

    // The box grown by the dynamic tree's fat margin, 0.2 m, on every side.
    AABB Fatten() const { return AABB(min - 0.2f, max + 0.2f); }

    // 0 outside the frustum, 1 intersecting it, 2 inside (a face on a plane still counts as inside).
    int ClassifyFrustum(const Frustum& f) const;

    bool operator==(const AABB& b) const { return min == b.min && max == b.max; }
    bool operator!=(const AABB& b) const { return !(*this == b); }

    static const AABB EmptyBox;
};

// Nodes of a binary tree with n leaves.
inline int TreeNodeCount(int n)
{
    return n > 1 ? 2 * n - 1 : n;
}

}  // namespace Zek
