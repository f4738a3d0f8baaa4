/*
 * Fits a box around points in a frame looking along a direction, then returns its near-face centre
 * to world space after optional grid snapping.
 */
#include "engine/core/OrientedBox.h"

#include <cmath>

#include "engine/core/Matrix4.h"

namespace Zek
{

Vector3 UpVectorFor(const Vector3& dir)
{
    if (!(std::fabs(dir.y) > 0.75f))
        return Vector3(0.0f, 1.0f, 0.0f);
    if (std::fabs(dir.z) < std::fabs(dir.x))
        return Vector3(dir.x < 0.0f ? -1.0f : 1.0f, 0.0f, 0.0f);
    return Vector3(0.0f, 0.0f, dir.z < 0.0f ? -1.0f : 1.0f);
}

OrientedBox OrientedBox::FitPoints(const Vector3& dir, const Vector3* points, int count, float gridStepX,
                                   float gridStepY)
{
    OrientedBox r;
    r.up = UpVectorFor(dir);
    const Matrix4 view = Matrix4::LookAt(Vector3(0.0f, 0.0f, 0.0f), dir, r.up);
    r.box = AABB::FromTransformedPoints(points, count, view);
    // The view looks along -z, so max.z is the face toward -dir.
    Vector3 p(r.box.CenterOnAxis(0), r.box.CenterOnAxis(1), r.box.max.z);
    // fmod keeps the sign, so the snap moves toward zero on both sides.
    if (gridStepX > 0.0f)
        p.x = p.x - std::fmod(p.x, gridStepX);
    // With a step of 2, 7.3 becomes 6 and -7.3 becomes -6.
    if (gridStepY > 0.0f)
        p.y = p.y - std::fmod(p.y, gridStepY);
    // The frame's eye is the origin, so this only rotates back.
    r.position = view.InverseRigid().TransformPoint(p);
    return r;
}

}  // namespace Zek
