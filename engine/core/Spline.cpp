/*
 * Emits the template instances that the header's extern declarations leave out.
 */
#include "engine/core/Spline.h"

namespace Zek
{

template class TSpline<float>;
template class TSpline<Vector3>;
template class TSpline_CatmullRom<float>;
template class TSpline_CatmullRom<Vector3>;

}  // namespace Zek
