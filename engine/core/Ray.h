#pragma once
// A ray for queries that look for the nearest hit. The direction is a unit vector where a query
// measures distances; length is the farthest distance of interest and, after a query, the distance of
// the nearest hit, with hit telling whether a hit set it. userData carries the caller's context to
// the query's callbacks.

#include <cstdint>

#include "engine/core/Vector.h"

namespace Zek
{

struct Ray
{
    Vector3 origin;
    Vector3 direction;
    float length;
    uint8_t hit;
    void* userData;

    Ray() = default;
    Ray(const Vector3& o, const Vector3& d, float len, void* user = nullptr)
        : origin(o), direction(d), length(len), hit(0), userData(user)
    {
    }

    Vector3 PointAt(float t) const { return origin + direction * t; }
};

}  // namespace Zek
