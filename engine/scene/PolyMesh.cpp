/*
 * Turns points and indices from JSON into a drawable mesh that the component itself owns. Load
 * reads and bounds the arrays, then hands them to Build, which filters the triangles, drops the
 * previous mesh, fills a new vertex buffer and attaches the result. ComputeVertexNormals is free
 * of the class and works on plain strided memory, so Build can run it directly on the locked
 * vertex buffer. MadeBytes predicts the memory from the same JSON without building anything, so
 * its limits must stay in step with those in Load.
 */
#include "engine/scene/PolyMesh.h"

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Tangents.h"
#include "engine/render/Gltf.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/scene/EntityFile.h"

#include <algorithm>
#include <cstring>

ZEK_POOLED_CLASS_POOL(PolyMesh, 0, Zek::TPool<PolyMesh>::kDefaultGrowth);

bool RegisterPolyMeshType(int reserve)
{
    return RegisterPooledComponentType<PolyMesh>("PolyMesh", reserve);
}

// Works in three passes: clear the normals, add each valid triangle's face normal to its three
// corners, then normalise the sums. Positions and normals may lie interleaved in one buffer, as
// they do when Build calls this.
int ComputeVertexNormals(const void* positions, int positionStride, int vertexCount, const uint16_t* indices,
                         int triangleCount, void* normals, int normalStride, bool keepFaceArea)
{
    if (normalStride == 0)
        normalStride = 12;
    // A position stride of 0 means 12 bytes as well.
    if (positionStride == 0)
        positionStride = 12;
    const uint8_t* pos = static_cast<const uint8_t*>(positions);
    uint8_t* nrm = static_cast<uint8_t*>(normals);
    auto position = [&](int i)
    {
        Zek::Vector3 p;
        std::memcpy(&p, pos + static_cast<size_t>(i) * positionStride, sizeof(p));
        return p;
    };
    auto normalAt = [&](int i) { return reinterpret_cast<float*>(nrm + static_cast<size_t>(i) * normalStride); };
    // The sums start from zero. Only 12 bytes per vertex are touched, so other attributes
    // interleaved with the normals survive.
    for (int i = 0; i < vertexCount; ++i)
        std::memset(normalAt(i), 0, 12);
    for (int t = 0; t < triangleCount; ++t)
    {
        const int i0 = indices[3 * t], i1 = indices[3 * t + 1], i2 = indices[3 * t + 2];
        // The indices are unsigned, so an upper bound is enough to keep every read and write
        // inside the arrays.
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
            continue;
        const Zek::Vector3 p0 = position(i0);
        // The cross product is twice the triangle's area long and its side follows the winding:
        // (0,0,0), (0,0,2), (2,0,0) gives (0,4,0) for an area of 2. Left at that length, large
        // faces pull a shared normal harder than small ones.
        Zek::Vector3 face = (position(i1) - p0).Cross(position(i2) - p0);
        if (!keepFaceArea)
            face.Normalize();
        for (int i : {i0, i1, i2})
        {
            float* n = normalAt(i);
            n[0] += face.x;
            n[1] += face.y;
            n[2] += face.z;
        }
    }
    for (int i = 0; i < vertexCount; ++i)
    {
        float* n = normalAt(i);
        Zek::Vector3 v(n[0], n[1], n[2]);
        v.Normalize();
        std::memcpy(n, &v, 12);
    }
    return vertexCount;
}

PolyMesh::PolyMesh()
{
    // Clears just these two bits and leaves the other draw flags as the base class set them.
    drawFlags &= ~(DRAW_CAST_DYN_SHADOWS | DRAW_CAST_LMAP);
}

PolyMesh::~PolyMesh()
{
    // The mesh is borrowed by the component: it stops pointing at it before it goes.
    SetMesh(nullptr, SET_KEEP_SLOTS);
    if (ownMesh)
        DeleteMesh(ownMesh);
}

int64_t PolyMesh::MadeBytes(const cJSON* json, int64_t childrenBytes)
{
    // The counts as Load clamps them.
    const int64_t n = std::clamp(Json_GetInt(json, "Points", 0), 0, kMaxPoints);
    const int64_t m = std::clamp(Json_GetInt(json, "Idx count", 0), 0, kMaxIndices);
    // The index array counts twice, since Load's list and Build's filtered copy exist at the same
    // time. With 4 points and 6 indices the elements take 48 + 2 * 12 = 72 bytes.
    const int64_t arrays =
        Zek::PodArray_BytesExact(sizeof(Zek::Vector3), n) + 2 * Zek::PodArray_BytesExact(sizeof(uint16_t), m);
    // Position, normal, texture coordinates and tangent.
    constexpr int64_t kVertexBytes = 12 + 12 + 8 + 16;
    // Without points Build makes no mesh, so only the base part and the arrays count.
    return MeshComponent::MadeBytes(json, childrenBytes) + arrays +
           (n > 0 ? Drawable_BuiltMeshBytes(n, kVertexBytes, m, sizeof(uint16_t), true) : 0);
}

void PolyMesh::Load(const cJSON* json)
{
    MeshComponent::Load(json);
    int n = Json_GetInt(json, "Points", 0);
    if (n < 0 || n > kMaxPoints)
    {
        gLog.Warning("PolyMesh: %d points, using %d", n, n < 0 ? 0 : kMaxPoints);
        n = n < 0 ? 0 : kMaxPoints;
    }
    polyline = Json_GetInt(json, "Polyline", 0);
    positions.SetCount(n, true);
    if (n > 0)
    {
        // Zeroed first, so a point that the JSON read does not fill lies at the origin instead of
        // holding stray memory.
        std::memset(static_cast<void*>(positions.GetData()), 0, sizeof(Zek::Vector3) * static_cast<size_t>(n));
        Json_GetFloatArray(json, "Pos", &positions[0].x, 3 * n);
        if (!EntityFile_AreCoordinates(&positions[0].x, 3 * n))
        {
            gLog.Warning("PolyMesh: \"Pos\" holds a point that is not a position on a course; no mesh");
            // With n at 0 every index is out of range, so Build drops all triangles and leaves the
            // component without a mesh.
            n = 0;
            positions.SetCount(0, true);
        }
    }
    int m = Json_GetInt(json, "Idx count", 0);
    if (m < 0 || m > kMaxIndices)
    {
        gLog.Warning("PolyMesh: %d indices, using %d", m, m < 0 ? 0 : kMaxIndices);
        m = m < 0 ? 0 : kMaxIndices;
    }
    Zek::TPodArray<uint16_t> indices;
    indices.SetCount(m, true);
    if (m > 0)
        Json_GetUInt16Array(json, "Idx", indices.GetData(), m, 0);
    float textureSize = Json_GetFloat(json, "Texture size", 1.0f);
    // A size of 0 would make every texture coordinate infinite.
    if (textureSize == 0.0f)
        textureSize = 1.0f;
    // Must be set before Build, which multiplies by it for the texture coordinates.
    invTextureSize = 1.0f / textureSize;
    Build(positions.GetData(), n, indices.GetData(), m);
}

// Replaces whatever mesh was there before. The points are copied into the vertex buffer, and all
// later steps use the filtered index list, never the raw one.
void PolyMesh::Build(const Zek::Vector3* points, int n, const uint16_t* indices, int m)
{
    // Only whole triangles whose points exist reach the buffers.
    Zek::TPodArray<uint16_t> kept;
    // Room for the whole triangles only: 8 indices reserve 6.
    kept.SetCount(m - m % 3, true);
    int keptCount = 0;
    for (int t = 0; t + 2 < m; t += 3)
    {
        if (indices[t] >= n || indices[t + 1] >= n || indices[t + 2] >= n)
            continue;
        kept[keptCount++] = indices[t];
        kept[keptCount++] = indices[t + 1];
        kept[keptCount++] = indices[t + 2];
    }
    // With m = 8 and n = 4, if the second triangle names point 4, three indices are kept and five
    // reported: three from that triangle and two left over.
    if (keptCount != m)
        gLog.Warning("PolyMesh: %d of %d indices dropped (partial triangle or point past %d)", m - keptCount, m, n);

    // Detached before it is deleted, so the component never points at a freed mesh.
    SetMesh(nullptr, SET_KEEP_SLOTS);
    if (ownMesh)
        DeleteMesh(ownMesh);
    // Tested after the old mesh is gone, so an empty rebuild also removes what was drawn before.
    if (n <= 0 || !gRenderer)
        return;
    ownMesh = Mesh::Create("PolyMesh", 1);
    ownMesh->CreateVertexBuffer(n, gLayoutP3NTG, HWB_SHADOW, nullptr);
    if (keptCount > 0)
        ownMesh->CreateIndexBuffer(keptCount, false, HWB_SHADOW, kept.GetData());
    ownMesh->SetSubmesh(0, 0, keptCount, 0, n, 0, nullptr, Zek::Vector3(0.0f, 0.0f, 0.0f));
    ownMesh->BuildGeoms();
    // The bounds cover all points, even those no kept triangle uses.
    ownMesh->bounds.Clear();
    for (int i = 0; i < n; ++i)
        ownMesh->bounds.AddPoint(points[i]);
    if (keptCount > 0)
        ownMesh->BuildCollision(points, n, 12, kept.GetData(), keptCount, false);

    HwBuffer* buffer = ownMesh->GetVertexBuffer();
    uint8_t* data = buffer ? buffer->Lock(LOCK_WRITE, false, 0, 0) : nullptr;
    if (data)
    {
        VertexStream stream;
        stream.Set(data, gLayoutP3NTG);
        const int stride = stream.GetStride();
        for (int i = 0; i < n; ++i)
        {
            std::memcpy(stream.GetAttributePtr(VA_POSITION, i), &points[i], 12);
            // Height plays no part, so steep faces stretch the texture. With a texture size of 4,
            // a point at x = 10, z = 2 gets (2.5, 0.5).
            const float uv[2] = {points[i].x * invTextureSize, points[i].z * invTextureSize};
            std::memcpy(stream.GetAttributePtr(VA_TC0, i), uv, 8);
        }
        uint8_t* normals = stream.GetAttributePtr(VA_NORMAL, 0);
        // The order matters: normals are computed from the positions just written to the buffer,
        // and the tangents below read positions, normals and texture coordinates back from it.
        ComputeVertexNormals(stream.GetAttributePtr(VA_POSITION, 0), stride, n, kept.GetData(), keptCount / 3, normals,
                             stride, true);
        Zek::ComputeTangents16(keptCount, kept.GetData(), n, stride,
                               reinterpret_cast<const Zek::Vector3*>(stream.GetAttributePtr(VA_POSITION, 0)),
                               reinterpret_cast<const Zek::Vector3*>(normals),
                               reinterpret_cast<const Zek::Vector2*>(stream.GetAttributePtr(VA_TC0, 0)),
                               reinterpret_cast<Zek::Vector4*>(stream.GetAttributePtr(VA_TANGENT, 0)));
        buffer->Unlock();
    }
    // Attached last, once the bounds, collision tree and vertices are in place.
    SetMesh(ownMesh, SET_KEEP_SLOTS);
}
