#pragma once
// A plane: the points p with dot(normal, p) + d = 0. A point is in front when dot(normal, p) + d >= 0.

#include "engine/core/Matrix4.h"
#include "engine/core/Vector.h"

namespace Zek
{

// unit(cross(b - a, c - a)); the zero vector for a degenerate triangle.
Vector3 TriangleNormal(const Vector3& a, const Vector3& b, const Vector3& c);

struct Plane
{
    Vector3 normal;
    float d;

    Plane() = default;
    constexpr Plane(const Vector3& n, float ad) : normal(n), d(ad) {}

    // Normal (0, 0, 0), d = -1.
    void MakeDefault()
    {
        normal = Vector3(0.0f, 0.0f, 0.0f);
        d = -1.0f;
    }
    // The front side is the one from which a, b, c run counter-clockwise.
    static Plane FromPoints(const Vector3& a, const Vector3& b, const Vector3& c);

    // Makes the normal unit length and scales d with it. A zero normal divides d by 0.
    void Normalize()
    {
        const float len = normal.Length();
        d /= len;
        normal.Normalize();
    }
    float Distance(const Vector3& p) const { return normal.Dot(p) + d; }
    // The point of the plane nearest the origin (for a unit normal).
    Vector3 GetPoint() const { return normal * -d; }

    // The plane carried by m. The normal goes through m's 3x3 part itself, so this is right for
    // rotations, translations and uniform scales only.
    void Transform(const Matrix4& m, Plane& out) const;
    // The point common to this plane and p2, p3. Returns false and leaves out untouched when the
    // planes are too close to parallel (|det| below threshold).
    bool Intersect3(const Plane& p2, const Plane& p3, Vector3& out, float threshold) const;

    Vector4 AsVector4() const { return Vector4(normal, d); }
};

}  // namespace Zek
