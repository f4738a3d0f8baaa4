#pragma once
// The six-plane view frustum and the projection helpers built on planes.

#include "engine/core/AABB.h"
#include "engine/core/Matrix4.h"
#include "engine/core/Plane.h"

namespace Zek
{

struct Frustum
{
    // Plane order; every normal points into the frustum.
    enum
    {
        Left = 0,
        Right = 1,
        Top = 2,
        Bottom = 3,
        Near = 4,
        Far = 5,
    };

    Plane planes[6];

    // The planes of a view-projection matrix (OpenGL depth range), each normalised. With
    // projection * view they are in world space.
    void FromMatrix(const Matrix4& m);
    // Corners 0-3 on the near plane (left-bottom, right-bottom, right-top, left-top), 4-7 the same on
    // the far plane. False when any corner failed (that corner keeps what the array held).
    bool GetCorners(Vector3 corners[8]) const;

    // In front of all six planes; on a plane counts as in front.
    bool ContainsPoint(const Vector3& p) const;
    // False when the box lies wholly behind one plane.
    bool IntersectsAABB(const AABB& box) const;
};

// The projection for a reflection view: the world-space clip plane is carried into view space and
// replaces the near plane (Matrix4::ClipProjection). When the projection cannot be clipped it is
// returned unchanged.
Matrix4 MakeReflectionProjection(const Plane& worldPlane, const Matrix4& view, const Matrix4& projection, bool glDepth);

// The extent of the view at distance 1 for a field of view in degrees; and that divided by aspect.
float FovToScale(float fovDegrees);
float FovToScaleAspect(float fovDegrees, float aspect);

}  // namespace Zek
