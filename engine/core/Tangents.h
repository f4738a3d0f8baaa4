#pragma once
// Per-vertex tangent frames for normal mapping. Each frame is written as a Vector4: xyz the unit
// tangent, w the handedness: -1 when the accumulated tangent, bitangent and normal form a
// right-handed frame, +1 otherwise. A consumer rebuilds the bitangent from the normal, the tangent
// and w. A vertex without a usable texture mapping gets (n.y, n.z, n.x) with w = 1.
//
// stride 0 means tightly packed arrays (positions and normals 12 bytes apart, texture coordinates 8,
// tangents 16); any other stride applies to all four arrays, as in an interleaved vertex.

#include <cstdint>

#include "engine/core/Vector.h"

namespace Zek
{

void ComputeTangents16(int indexCount, const uint16_t* indices, int vertexCount, int stride, const Vector3* positions,
                       const Vector3* normals, const Vector2* texCoords, Vector4* tangents);
void ComputeTangents32(int indexCount, const uint32_t* indices, int vertexCount, int stride, const Vector3* positions,
                       const Vector3* normals, const Vector2* texCoords, Vector4* tangents);

}  // namespace Zek
