#pragma once
// One draw item of the scene's render queue as the per-object uniform uploads see it. The render queue
// owns the records; the uploads only read the world matrix (further fields belong to the queue).

#include "engine/core/Matrix4.h"

struct DrawRecord
{
    Zek::Matrix4 world{Zek::kIdentity};
};
