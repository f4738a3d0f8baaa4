#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/Tangents.h"

using namespace Zek;

namespace
{

// A unit quad in the x/y plane facing +z, u along +x and v along +y, plus one vertex (4) whose
// triangle has coinciding texture coordinates.
const Vector3 kPositions[6] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0),
                               Vector3(0, 1, 0), Vector3(5, 0, 0), Vector3(5, 1, 0)};
const Vector3 kNormals[6] = {Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1),
                             Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(0, 0, 1)};
const Vector2 kUv[6] = {Vector2(0.0f, 0.0f), Vector2(1.0f, 0.0f), Vector2(1.0f, 1.0f),
                        Vector2(0.0f, 1.0f), Vector2(0.5f, 0.5f), Vector2(0.5f, 0.5f)};
const uint16_t kIndices16[9] = {0, 1, 2, 0, 2, 3, 4, 5, 4};

}  // namespace

TEST(Tangents, FramesFromTextureMapping)
{
    Vector4 t[6];
    ComputeTangents16(9, kIndices16, 6, 0, kPositions, kNormals, kUv, t);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(t[i].x, 1.0f, 1e-6f) << i;
        EXPECT_NEAR(t[i].y, 0.0f, 1e-6f) << i;
        // Tangent +x, bitangent +y and normal +z are right-handed.
        EXPECT_EQ(t[i].w, -1.0f) << i;
    }
    // Coinciding texture coordinates contribute nothing: the fallback (n.y, n.z, n.x), w = 1.
    EXPECT_EQ(t[4], Vector4(1, 0, 0, 1));
    EXPECT_EQ(t[5], Vector4(0, 1, 0, 1));
}

TEST(Tangents, MirroredMappingFlipsHandedness)
{
    Vector2 mirrored[6];
    for (int i = 0; i < 6; ++i)
        mirrored[i] = Vector2(kUv[i].x, -kUv[i].y);
    Vector4 t[6];
    ComputeTangents16(6, kIndices16, 6, 0, kPositions, kNormals, mirrored, t);
    EXPECT_EQ(t[0].w, 1.0f);
}

TEST(Tangents, InterleavedStrideGivesSameFrames)
{
    struct Vertex
    {
        Vector3 position;
        Vector3 normal;
        Vector2 uv;
        Vector4 tangent;
        float pad;
    };
    std::vector<Vertex> verts(6);
    for (int i = 0; i < 6; ++i)
    {
        verts[i].position = kPositions[i];
        verts[i].normal = kNormals[i];
        verts[i].uv = kUv[i];
    }
    const uint32_t indices32[9] = {0, 1, 2, 0, 2, 3, 4, 5, 4};
    ComputeTangents32(9, indices32, 6, sizeof(Vertex), &verts[0].position, &verts[0].normal, &verts[0].uv,
                      &verts[0].tangent);
    Vector4 packed[6];
    ComputeTangents16(9, kIndices16, 6, 0, kPositions, kNormals, kUv, packed);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(verts[i].tangent, packed[i]) << i;
}
