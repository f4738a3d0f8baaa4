/*
 * Turns ".msh" bytes or a primitive's name into mesh data. Msh_Read loads a file and passes its
 * bytes to Msh_ReadMemory, which walks them once with a cursor, tests every count against the
 * bytes left before allocating for it, and converts the vertices as it goes. Accepted parts are
 * packed at the front of the array and the unused tail is cut off at the end.
 * Mesh_BuildPrimitiveData stands apart from that path: it parses a name, bounds its numbers and
 * calls a MeshData generator.
 */
#include "engine/render/MeshFile.h"

#include "engine/core/ByteOrder.h"
#include "engine/core/File.h"
#include "engine/core/Log.h"

#include <cstdio>
#include <cstring>

using Zek::Vector3;

namespace
{

// The engine's vertex from the file's: z-up to y-up, v flipped.
void ConvertVertex(const float f[8], float scale, MeshVertex& v)
{
    // With scale 2, (1, 2, 3) becomes (2, 4, 6) here and (2, 6, -4) in the vertex. The axis swap
    // is a pure rotation, so it keeps the winding and the indices need no reordering.
    const Vector3 p(f[0] * scale, f[1] * scale, f[2] * scale);
    v.position.Set(p.x, p.z, -p.y);
    v.normal.Set(f[3], f[5], -f[4]);
    v.normal.Normalize();  // a zero normal stays zero
    v.uv.Set(f[6], -f[7]);
    v.colour = Zek::Color(255, 255, 255, 255);  // the file stores none
}

}  // namespace

int32_t Msh_ReadMemory(const char* name, const uint8_t* data, int64_t size, float scale, Zek::TArray<MeshData>& parts)
{
    Zek::ByteCursor in(data, size);
    int32_t version = 0, partCount = 0;
    if (!in.ReadI32(version) || version != kMshVersion)
        return 0;
    if (!in.ReadI32(partCount) || partCount < 0)
    {
        gLog.Warning("Mesh '%s' is truncated or damaged", name);
        return 0;
    }
    // Every part needs at least its name and two counts: a count the data cannot hold is refused
    // before anything is allocated for it.
    if (!in.Has(static_cast<int64_t>(partCount) * (kMshNameBytes + 8)))
    {
        gLog.Warning("Mesh '%s' is truncated or damaged", name);
        return 0;
    }
    // The refusals above leave `parts` as the caller passed it; from here on a damaged file
    // empties it.
    parts.Clear();
    parts.SetCount(partCount);
    // Next free slot. If the second of three parts is refused, the third overwrites its data in
    // slot 1 and the final count is 2.
    int32_t kept = 0;
    for (int32_t p = 0; p < partCount; ++p)
    {
        char text[kMshNameBytes];
        int32_t v = 0, i = 0;
        // The signs are tested before the counts are multiplied, in 64 bits: 3 vertices and 3
        // indices need 96 + 12 bytes. Because this test covers the whole part, the reads below go
        // unchecked.
        if (!in.Read(text, kMshNameBytes) || !in.ReadI32(v) || !in.ReadI32(i) || v < 0 || i < 0 ||
            !in.Has(static_cast<int64_t>(v) * kMshVertexBytes + static_cast<int64_t>(i) * 4))
        {
            gLog.Warning("Mesh '%s' is truncated or damaged", name);
            parts.Clear();
            return 0;
        }
        // The file may fill all 64 bytes; the forced terminator keeps strcmp inside the buffer.
        text[kMshNameBytes - 1] = '\0';
        MeshData& part = parts[kept];
        part.materialName = std::strcmp(text, "-ZekaDefaultMaterial-") == 0 ? "$default" : text;
        part.vertices.ReserveAndClear(v, true);
        part.vertices.SetCount(v);
        for (int32_t k = 0; k < v; ++k)
        {
            float f[8];
            in.Read(f, sizeof(f));
            ConvertVertex(f, scale, part.vertices[k]);
        }
        part.indices.ReserveAndClear(i, true);
        part.indices.SetCount(i);
        if (i > 0)
            in.Read(part.indices.GetData(), static_cast<int64_t>(i) * 4);
        bool valid = true;
        for (int32_t k = 0; k < i && valid; ++k)
            valid = part.indices[k] >= 0 && part.indices[k] < v;
        if (!valid)
        {
            gLog.Warning("Mesh '%s': part %d has an index outside its %d vertices and is left out", name, p, v);
            // The part's bytes are already consumed, so the cursor stands at the next part.
            continue;
        }
        ++kept;
    }
    parts.SetCount(kept);
    return kept;
}

int32_t Msh_Read(const char* path, float scale, Zek::TArray<MeshData>& parts)
{
    Zek::CFile_Memory file;
    if (!Zek::LoadFileToMemory(path, file, Zek::FILE_KIND_MODEL))
    {
        gLog.Warning("Could not load mesh '%s'", path);
        return 0;
    }
    return Msh_ReadMemory(path, file.GetData(), file.GetSize(), scale, parts);
}

void Mesh_BuildPrimitiveData(const char* name, MeshData& data)
{
    data.Prepare(0, 0, true);
    data.materialName = "Default Material";
    if (!name)
        return;
    if (std::strncmp(name, "Cube", 4) == 0)
    {
        data.BuildBox(0.5f, 0.5f, 0.5f);
    }
    else if (std::strncmp(name, "Sphere", 6) == 0)
    {
        char solid = 0;
        int subdivisions = 0;
        float radius = 0.0f;
        if (std::sscanf(name, "Sphere_%c_%d_%f", &solid, &subdivisions, &radius) == 3)
        {
            // Seven passes already exceed what one part can hold.
            subdivisions = subdivisions < 0 ? 0 : subdivisions > 6 ? 6 : subdivisions;
            // "Sphere_o_2_1.5" gives an octahedron split twice, with radius 1.5.
            data.BuildSphere(radius, solid == 't' ? 0 : solid == 'o' ? 1 : 2, subdivisions);
        }
    }
    else if (std::strncmp(name, "Cyl", 3) == 0)
    {
        char cap = 0;
        int segments = 0;
        float r0 = 0.0f, r1 = 0.0f;
        if (std::sscanf(name, "Cylinder_%c_%d_%f_%f", &cap, &segments, &r0, &r1) == 4)
        {
            // 4 d + 2 vertices must fit one part.
            segments = segments < 2 ? 2 : segments > 16383 ? 16383 : segments;
            data.BuildCylinder(2.0f, r0, r1, segments, cap == 'c');
        }
    }
    else if (std::strncmp(name, "Plane", 5) == 0)
    {
        int nx = 0, nz = 0;
        float width = 0.0f, depth = 0.0f;
        if (std::sscanf(name, "Plane_%d_%d_%f_%f_", &nx, &nz, &width, &depth) == 4)
        {
            // The grid has one more vertex than cells along each side: 255 x 255 cells make 65536
            // vertices and pass, 256 x 255 make 65792 and do not.
            if (nx < 1 || nz < 1 || (static_cast<int64_t>(nx) + 1) * (static_cast<int64_t>(nz) + 1) > 65536)
                gLog.Warning("Primitive '%s': plane cells %d x %d are out of range", name, nx, nz);
            else
                data.BuildPlane(width, depth, nx, nz);
        }
    }
    data.materialName = "Default Material";
}
