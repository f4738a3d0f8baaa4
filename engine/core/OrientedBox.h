#pragma once
// The light-space box that the shadow maps fit around a set of points.

#include "engine/core/AABB.h"
#include "engine/core/Vector.h"

namespace Zek
{

// An up vector never parallel to dir: (0, 1, 0) unless dir is steep (|dir.y| > 0.75), then the
// signed x or z axis, whichever of dir's components is larger (z on a tie).
Vector3 UpVectorFor(const Vector3& dir);

struct OrientedBox
{
    Vector3 position;  // world space: the middle of the box face toward -dir, snapped to the grid
    Vector3 up;        // up vector of the fitting frame
    AABB box;          // bounds in the view space of the frame that looks along dir

    // Fits the points in the frame looking along dir from the origin. Grid steps above 0 snap the
    // position's view-space x and y toward zero.
    static OrientedBox FitPoints(const Vector3& dir, const Vector3* points, int count, float gridStepX,
                                 float gridStepY);
};

}  // namespace Zek
