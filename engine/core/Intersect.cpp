/*
 * Tests rays, spheres and triangles against each other with plain vector arithmetic, and defines
 * the two shared surface records. The sphere test is built from the smaller helpers: the plane
 * classification rejects early and yields the signed distance, that distance projects the centre
 * onto the plane, and the inside test then chooses between a face contact and a search over the
 * three edges. Results beyond the return value go out through reference parameters, some of which
 * stay unwritten on a miss, so the return value has to be checked first.
 */
#include "engine/core/Intersect.h"

const SurfacePhysicsParams gSurfacePhysicsDefault;
// The constructor takes five values, so Factor6 and Factor7 keep their member defaults of 0.5 and
// 0.9 here.
const SurfacePhysicsParams gSurfacePhysicsFallback(0.4f, 0.4f, 0.12f, 0.131f, 1.0f);

namespace Zek
{

Vector3 ClosestPointOnSegment(const Vector3& a, const Vector3& b, const Vector3& p)
{
    Vector3 d = b - a;
    // The old length comes back while d becomes unit, so x below is a distance comparable with
    // len. With a = (0,0,0), b = (4,0,0), p = (1,3,0): len 4, x 1, result (1,0,0).
    const float len = d.Normalize();
    const float x = Dot(d, p - a);
    if (x >= len)
        return b;
    if (x <= 0.0f)
        return a;
    return a + d * x;
}

float IntersectRayAABB(const Vector3& origin, const Vector3& dir, const AABB& box)
{
    bool inside = true;
    float t[3] = {-1.0f, -1.0f, -1.0f};
    for (int i = 0; i < 3; ++i)
    {
        float candidate;
        if (origin[i] < box.min[i])
            candidate = box.min[i];
        else if (origin[i] > box.max[i])
            candidate = box.max[i];
        else
            continue;
        inside = false;
        // An axis with no movement keeps -1. If another axis supplies the hit distance, the range
        // check below rejects the ray, as this coordinate stays outside the box.
        if (dir[i] != 0.0f)
            t[i] = (candidate - origin[i]) / dir[i];
    }
    if (inside)
        return 0.0f;

    // The ray is inside only after crossing the last of the near planes, hence the largest t. Unit
    // box from 0 to 1, origin (-2,-1.5,0.5), dir (1,1,0): t is 2, 1.5, -1, so x is chosen, and y =
    // 0.5 there confirms a hit at 2.
    int axis = 0;
    if (t[1] > t[axis])
        axis = 1;
    if (t[2] > t[axis])
        axis = 2;
    const float tHit = t[axis];
    if (tHit < 0.0f)
        return -1.0f;
    for (int j = 0; j < 3; ++j)
    {
        if (j == axis)
            continue;
        const float h = origin[j] + tHit * dir[j];
        if (h < box.min[j] - 1e-5f || h > box.max[j] + 1e-5f)
            return -1.0f;
    }
    return tHit;
}

int IntersectRayTriangle(const Vector3& origin, const Vector3& dir, const Vector3& a, const Vector3& b,
                         const Vector3& c, float& t, float& u, float& v, bool oneSided, float eps)
{
    const Vector3 e1 = b - a;
    const Vector3 e2 = c - a;
    const Vector3 p = Cross(dir, e2);
    const float det = Dot(e1, p);
    const Vector3 s = origin - a;
    if (oneSided)
    {
        // This branch leaves uu and vv scaled by det and compares them with det instead of 1,
        // which puts the division off until the hit is certain. That needs a positive det, which
        // this test ensures for a positive eps.
        if (det < eps)
            return 0;
        const float uu = Dot(s, p);
        if (uu < 0.0f || uu > det)
            return 0;
        const Vector3 q = Cross(s, e1);
        const float vv = Dot(dir, q);
        if (vv < 0.0f || uu + vv > det)
            return 0;
        const float inv = 1.0f / det;
        t = Dot(e2, q) * inv;
        u = uu * inv;
        v = vv * inv;
        return 1;
    }
    if (det > -eps && det < eps)
        return 0;
    // Here det may be negative, so the division comes first: it cancels the sign, and the same 0
    // to 1 bounds serve both sides of the triangle.
    const float inv = 1.0f / det;
    const float uu = Dot(s, p) * inv;
    if (uu < 0.0f || uu > 1.0f)
        return 0;
    const Vector3 q = Cross(s, e1);
    const float vv = Dot(dir, q) * inv;
    if (vv < 0.0f || uu + vv > 1.0f)
        return 0;
    t = Dot(e2, q) * inv;
    u = uu;
    v = vv;
    return 1;
}

bool PointInTriangle(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& n, const Vector3& p,
                     float tolerance)
{
    // The corners must wind counter-clockwise around n. For a unit n, each value is the edge
    // length times the distance from that edge, so on an edge of length 10 a tolerance of 0.01
    // admits points 0.001 outside.
    if (Dot(Cross(b - a, p - a), n) < -tolerance)
        return false;
    if (Dot(Cross(c - b, p - b), n) < -tolerance)
        return false;
    if (Dot(Cross(a - c, p - c), n) < -tolerance)
        return false;
    return true;
}

int ClassifySpherePlane(const Vector3& centre, float radius, const Plane& plane, float& distance, float& overlap)
{
    distance = plane.Distance(centre);
    if (distance > radius)
    {
        // The sign of overlap tells the side: with radius 1, a distance of 3 gives 2 and a
        // distance of -3 gives -2.
        overlap = distance - radius;
        return 0;
    }
    if (distance < -radius)
    {
        overlap = distance + radius;
        return 2;
    }
    overlap = 0.0f;
    return 1;
}

bool IntersectSphereTriangle(const Vector3& centre, float radius, const Vector3& a, const Vector3& b, const Vector3& c,
                             int mode, float tolerance, CollisionContact& contact)
{
    const Plane plane = Plane::FromPoints(a, b, c);
    float dist, overlap;
    if (ClassifySpherePlane(centre, radius, plane, dist, overlap) != 1)
        return false;

    const Vector3 projected = centre - plane.normal * dist;
    Vector3 point, normal;
    float depth;
    bool onEdge;
    // For a centre behind the face dist is negative and the depth exceeds the radius: radius 1 and
    // dist -0.25 give 1.25, which moves the centre to exactly 1 in front.
    if (PointInTriangle(a, b, c, plane.normal, projected, tolerance))
    {
        // Even with the centre slightly behind the plane the push is toward the front side.
        depth = radius - dist;
        normal = plane.normal;
        point = projected;
        onEdge = false;
    }
    else
    {
        const Vector3 nearest[3] = {ClosestPointOnSegment(a, b, centre), ClosestPointOnSegment(b, c, centre),
                                    ClosestPointOnSegment(c, a, centre)};
        // The farthest edge within the radius is taken, deliberately: the first qualifying edge wins
        // and a later one replaces it only when strictly farther.
        const float r2 = radius * radius;
        int best = -1;
        float bestSq = 0.0f;
        Vector3 bestOffset;
        for (int k = 0; k < 3; ++k)
        {
            const Vector3 offset = centre - nearest[k];
            const float sq = offset.LengthSquared();
            // With radius 1 and edges at distances 0.3, 0.8 and 1.2, the second is kept and the
            // depth becomes 0.2.
            if (sq < r2 && (best < 0 || sq > bestSq))
            {
                best = k;
                bestSq = sq;
                bestOffset = offset;
            }
        }
        if (best < 0)
            return false;
        // Turns bestOffset into a unit vector and returns its length, so it has to run before the
        // offset is copied as the normal.
        const float len = bestOffset.NormalizeSquared(bestSq);
        depth = radius - len;
        normal = bestOffset;
        point = nearest[best];
        onEdge = true;
    }

    if (mode == CONTACT_DEEPEST)
        point = point - normal * depth;
    else if (mode == CONTACT_HALFWAY)
        point = point - normal * depth * 0.5f;

    // Set also resets part, object and surfaceSet, so callers fill those in after this test.
    contact.Set(onEdge, point, normal, depth);
    return true;
}

}  // namespace Zek
