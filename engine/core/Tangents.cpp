/*
 * Builds per-vertex tangents in two passes. The first walks the triangles, derives from positions
 * and texture coordinates the directions in which the two texture axes grow, and adds them to sums
 * kept for each corner's vertex. The second makes each tangent sum perpendicular to the vertex
 * normal and stores it with a handedness sign. The public functions differ only in index width and
 * share one template.
 */
#include "engine/core/Tangents.h"

#include <cstring>
#include <vector>

namespace Zek
{

namespace
{

// Reads and writes through byte offsets, since interleaved vertices need not be aligned for the type.
template <class T>
T Read(const void* base, int index, int stride)
{
    T v;
    std::memcpy(&v, static_cast<const unsigned char*>(base) + static_cast<size_t>(index) * stride, sizeof(T));
    return v;
}

template <class T>
void Write(void* base, int index, int stride, const T& v)
{
    std::memcpy(static_cast<unsigned char*>(base) + static_cast<size_t>(index) * stride, &v, sizeof(T));
}

template <class Index>
void ComputeTangents(int indexCount, const Index* indices, int vertexCount, int stride, const Vector3* positions,
                     const Vector3* normals, const Vector2* texCoords, Vector4* tangents)
{
    if (vertexCount <= 0)
        return;
    const int posStride = stride ? stride : static_cast<int>(sizeof(Vector3));
    const int uvStride = stride ? stride : static_cast<int>(sizeof(Vector2));
    const int tanStride = stride ? stride : static_cast<int>(sizeof(Vector4));

    // T in the first half, B in the second.
    std::vector<Vector3> work(static_cast<size_t>(vertexCount) * 2, Vector3(0.0f, 0.0f, 0.0f));
    Vector3* tan = work.data();
    Vector3* bitan = work.data() + vertexCount;

    // The bound drops an incomplete last triangle: 7 indices give two triangles.
    for (int k = 0; k + 2 < indexCount; k += 3)
    {
        const int i1 = static_cast<int>(indices[k]);
        const int i2 = static_cast<int>(indices[k + 1]);
        const int i3 = static_cast<int>(indices[k + 2]);
        // An index past the vertices would write outside the working arrays.
        if (i1 < 0 || i2 < 0 || i3 < 0 || i1 >= vertexCount || i2 >= vertexCount || i3 >= vertexCount)
            continue;
        const Vector3 p1 = Read<Vector3>(positions, i1, posStride);
        const Vector3 p2 = Read<Vector3>(positions, i2, posStride);
        const Vector3 p3 = Read<Vector3>(positions, i3, posStride);
        const Vector2 w1 = Read<Vector2>(texCoords, i1, uvStride);
        const Vector2 w2 = Read<Vector2>(texCoords, i2, uvStride);
        const Vector2 w3 = Read<Vector2>(texCoords, i3, uvStride);
        const Vector3 e1 = p2 - p1;
        const Vector3 e2 = p3 - p1;
        const float s1 = w2.x - w1.x;
        const float s2 = w3.x - w1.x;
        const float t1 = w2.y - w1.y;
        const float t2 = w3.y - w1.y;
        // Determinant of the two texture-space edges. It is zero when the triangle's mapping
        // collapses to a line or a point; such a triangle adds nothing, because 1 / h would spread
        // infinities or NaNs into the sums.
        const float h = s1 * t2 - s2 * t1;
        if (h == 0.0f)
            continue;
        const float r = 1.0f / h;
        // Solves e1 = sdir * s1 + tdir * t1 and e2 = sdir * s2 + tdir * t2. With e1 = (2, 0, 0),
        // e2 = (0, 0, 2) and texture steps (1, 0) and (0, 1), h is 1, sdir is (2, 0, 0) and tdir
        // is (0, 0, 2).
        const Vector3 sdir = (e1 * t2 - e2 * t1) * r;
        const Vector3 tdir = (e2 * s1 - e1 * s2) * r;
        // Added without normalizing, so a triangle that covers more distance per texture unit
        // weighs more at a shared vertex.
        tan[i1] += sdir;
        tan[i2] += sdir;
        tan[i3] += sdir;
        bitan[i1] += tdir;
        bitan[i2] += tdir;
        bitan[i3] += tdir;
    }

    for (int i = 0; i < vertexCount; ++i)
    {
        const Vector3 n = Read<Vector3>(normals, i, posStride);
        const Vector3& t = tan[i];
        Vector4 out;
        // Requires a summed length above 0.01; unused vertices stay at zero, and opposite
        // directions can cancel.
        if (t.LengthSquared() > 1e-4f)
        {
            // Removes the part of t that lies along n, which is exact only for a unit normal.
            const Vector3 ortho = Normalized(t - n * Dot(n, t));
            // Continuing the example with n = (0, 1, 0): the cross product is (0, -4, 0), its dot
            // with n is -4, so w is 1.
            const float w = Dot(Cross(t, bitan[i]), n) > 0.0f ? -1.0f : 1.0f;
            out = Vector4(ortho, w);
        }
        else
        {
            out = Vector4(n.y, n.z, n.x, 1.0f);
        }
        Write(tangents, i, tanStride, out);
    }
}

}  // namespace

void ComputeTangents16(int indexCount, const uint16_t* indices, int vertexCount, int stride, const Vector3* positions,
                       const Vector3* normals, const Vector2* texCoords, Vector4* tangents)
{
    ComputeTangents(indexCount, indices, vertexCount, stride, positions, normals, texCoords, tangents);
}

void ComputeTangents32(int indexCount, const uint32_t* indices, int vertexCount, int stride, const Vector3* positions,
                       const Vector3* normals, const Vector2* texCoords, Vector4* tangents)
{
    ComputeTangents(indexCount, indices, vertexCount, stride, positions, normals, texCoords, tangents);
}

}  // namespace Zek
