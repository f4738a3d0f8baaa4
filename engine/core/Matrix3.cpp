/*
 * Builds rotations from an axis and an angle and rebuilds a skewed basis in place, treating
 * columns as axis vectors.
 */
#include "engine/core/Matrix3.h"

#include <cmath>

namespace Zek
{

const Matrix3 Matrix3::IdentityMatrix(kIdentity);

Matrix3 Matrix3::FromAxisAngle(const Vector3& axis, float degrees)
{
    const float a = degrees * kPi / 180.0f;
    const float c = std::cos(a);
    const float s = std::sin(a);
    const float t = 1.0f - c;
    const float x = axis.x;
    const float y = axis.y;
    const float z = axis.z;
    return Matrix3(t * x * x + c, t * x * y + z * s, t * z * x - y * s, t * x * y - z * s, t * y * y + c,
                   t * y * z + x * s, t * z * x + y * s, t * y * z - x * s, t * z * z + c);
}

void Matrix3::Orthonormalize()
{
    const Vector3 x = Normalized(GetAxisX());
    const Vector3 y = Normalized(Cross(GetAxisZ(), x));
    // Unit length without normalizing, because x and y are already unit and perpendicular. It
    // stays on the old Z's side, so a mirrored basis gets its Y flipped.
    const Vector3 z = Cross(x, y);
    SetAxisX(x);
    SetAxisY(y);
    SetAxisZ(z);
}

}  // namespace Zek
