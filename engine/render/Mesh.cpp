/*
 * Turns mesh data parts into drawable meshes and manages what they own. Mesh_CreateFromData packs
 * the parts into one vertex and one index buffer, records each part as a range through SetSubmesh,
 * then BuildGeoms binds the buffers and the collision tree is built. Indices stay relative to
 * their part, and the base vertex shifts them at draw time. The mesh owns its buffers, a submesh
 * holds one material reference and possibly a geom, and Clear undoes it all in dependency order.
 * Buffers are created, locked, filled and unlocked before the geoms are bound.
 */
#include "engine/render/Mesh.h"

#include "engine/render/Material.h"
#include "engine/render/MeshFile.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"

#include "engine/core/Log.h"

#include <cstring>

using Zek::Vector3;

namespace
{

bool LayoutHas(const VertexLayout& layout, int slot)
{
    // A component count of zero marks a slot the layout does not have.
    return layout.attribs[slot].count != 0;
}

// One field of every MeshVertex (52 bytes apart) to the slot of every vertex (stride apart).
void WriteField(const VertexLayout& layout, int slot, const void* first, size_t bytes, uint8_t* dest, int32_t count)
{
    if (!LayoutHas(layout, slot) || !dest)
        return;
    // Both pointers start at vertex 0 and step by their own stride. With a layout stride of 32 and
    // a slot offset of 12, vertex 2 is read 104 bytes after `first` and written at byte 76 of
    // dest.
    const uint8_t* src = static_cast<const uint8_t*>(first);
    uint8_t* dst = dest + layout.attribs[slot].offset;
    for (int32_t i = 0; i < count; ++i, src += kMeshVertexStride, dst += layout.stride)
        std::memcpy(dst, src, bytes);
}

// Keeps the low 16 bits of each index, so 65536 would become 0. Callers choose this path only when
// the vertex count is at most 65536, which makes 65535 the highest valid index.
void WriteIndices16(const MeshData& data, uint8_t* dest)
{
    uint16_t* out = reinterpret_cast<uint16_t*>(dest);
    for (int32_t i = 0; i < data.indices.Count(); ++i)
        out[i] = static_cast<uint16_t>(data.indices[i] & 0xffff);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Vertex upload

void WriteAttribute3f(const VertexLayout& layout, int slot, const Vector3* first, uint8_t* dest, int32_t count)
{
    WriteField(layout, slot, first, 12, dest, count);
}

void WriteAttributeColor(const VertexLayout& layout, int slot, const Zek::Color* first, uint8_t* dest, int32_t count)
{
    WriteField(layout, slot, first, 4, dest, count);
}

void WriteAttribute2f(const VertexLayout& layout, int slot, const Zek::Vector2* first, uint8_t* dest, int32_t count)
{
    WriteField(layout, slot, first, 8, dest, count);
}

void WriteAttribute4f(const VertexLayout& layout, int slot, const Zek::Vector4* first, uint8_t* dest, int32_t count)
{
    WriteField(layout, slot, first, 16, dest, count);
}

// Spreads the fixed MeshVertex fields over whatever layout is given; slots the layout lacks are
// skipped by WriteField. dest must have room for vertex count times layout stride bytes.
void WriteMeshDataVertices(const VertexLayout& layout, const MeshData& data, uint8_t* dest)
{
    const int32_t n = data.vertices.Count();
    // The field addresses below are taken from the first vertex, so there has to be one.
    if (n == 0)
        return;
    const MeshVertex* v = data.vertices.GetData();
    WriteAttribute3f(layout, VA_POSITION, &v->position, dest, n);
    WriteAttributeColor(layout, VA_COLOR, &v->colour, dest, n);
    WriteAttribute3f(layout, VA_NORMAL, &v->normal, dest, n);
    WriteAttribute2f(layout, VA_TC0, &v->uv, dest, n);
    WriteAttribute4f(layout, VA_TANGENT, &v->tangent, dest, n);
}

HwBuffer* CreateVertexBufferFromMeshData(int layout, const MeshData& data, int32_t flags)
{
    const VertexLayout& l = gRenderer->GetVertexLayout(layout);
    // Created without initial data because MeshVertex and the layout may arrange fields
    // differently; the fields are placed one by one under the lock.
    HwBuffer* vb = gRenderer->CreateVertexBuffer(l.stride, data.vertices.Count(), flags, nullptr);
    if (uint8_t* dest = vb->Lock(LOCK_WRITE, true, 0, 0))
    {
        WriteMeshDataVertices(l, data, dest);
        vb->Unlock();
    }
    return vb;
}

void GlGeom_CreateFromMeshData(const MeshData& data, GlGeom& geom, int layout)
{
    HwBuffer* vb = CreateVertexBufferFromMeshData(layout, data, 2);
    // Decided by the highest vertex index, not the count: 65536 vertices end at index 65535 and
    // still use 16 bits, 65537 need 32.
    const bool is32 = data.vertices.Count() - 1 > 65535;
    HwBuffer* ib = gRenderer->CreateIndexBuffer(is32, data.indices.Count(), 2, nullptr);
    if (uint8_t* dest = ib->Lock(LOCK_WRITE, true, 0, 0))
    {
        if (is32)
            std::memcpy(dest, data.indices.GetData(), sizeof(int32_t) * static_cast<size_t>(data.indices.Count()));
        else
            WriteIndices16(data, dest);
        ib->Unlock();
    }
    // The ownership flags hand both buffers to the geom, unlike Mesh::BuildGeoms, which passes 0
    // and leaves them with the mesh.
    geom.Init(layout, vb, ib, GEOM_OWN_VB | GEOM_OWN_IB, 0);
}

// ---------------------------------------------------------------------------------------------------
// Submesh

void Submesh::SetGeom(GlGeom* g, bool owns, int32_t first, int32_t count, const Vector3& c)
{
    // The previous geom is overwritten, not freed, so a submesh that owns one must go through
    // Release first, as CreateFromMeshData and Mesh::SetSubmesh do.
    geom = g;
    ownsGeom = owns;
    firstIndex = first < 0 ? 0 : first;
    // A negative count without a geom has nothing to measure and becomes 0.
    indexCount = count < 0 ? (g ? g->GetIndexCount() : 0) : count;
    centre = c;
    baseVertex = 0;
    firstVertex = 0;
    vertexCount = 0;
}

void Submesh::SetMaterial(Material* m)
{
    if (material)
        gResourceFactory.ReleaseMaterial(&material);
    material = m;
    if (material)
        material->AddRef();
}

void Submesh::Init(Material* m, GlGeom* g, bool owns, int32_t first, int32_t count, const Vector3& c)
{
    SetMaterial(m);
    SetGeom(g, owns, first, count, c);
}

void Submesh::InitNamed(const char* name, GlGeom* g, bool owns, int32_t first, int32_t count, const Vector3& c)
{
    // The lookup gives a reference of its own and Init adds a second through SetMaterial.
    // Releasing the local one at the end leaves just the submesh's.
    Material* m = name && *name ? gResourceFactory.GetMaterial(name, true, nullptr) : nullptr;
    Init(m, g, owns, first, count, c);
    if (m)
        gResourceFactory.ReleaseMaterial(&m);
}

const char* Submesh::GetMaterialName() const
{
    return material ? material->GetName().GetBuffer() : "";
}

// Clears the geom pointer and ownership flag, so a repeated call cannot delete the geom twice. The
// index range, vertex range and centre keep their values.
void Submesh::Release()
{
    if (material)
        gResourceFactory.ReleaseMaterial(&material);
    if (geom && ownsGeom)
    {
        if (gRenderer)
        {
            geom->Destroy();
            delete geom;
        }
        // After the renderer is gone the geom's GL objects died with the context: nothing to touch.
    }
    geom = nullptr;
    ownsGeom = false;
}

bool Submesh::CreateFromMeshData(int layout, const MeshData& data, const char* material)
{
    // Must come before InitNamed, which would overwrite an owned geom. It also means that a false
    // return leaves the submesh without geom or material.
    Release();
    if (!gRenderer)
        return false;
    GlGeom* g = new GlGeom();
    GlGeom_CreateFromMeshData(data, *g, layout);
    // The count of -1 makes SetGeom take every index of the new geom, which is why the geom is
    // filled first.
    InitNamed(material, g, true, 0, -1, Vector3(0.0f, 0.0f, 0.0f));
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Mesh

Mesh* Mesh::Create(const char* name, int32_t submeshCount)
{
    Mesh* m = new Mesh();
    m->SetName(name ? name : "");
    // A negative count is treated as 0, giving an empty submesh table.
    m->submeshes.SetCount(submeshCount > 0 ? submeshCount : 0);
    return m;
}

Mesh::~Mesh()
{
    Clear();
}

const VertexLayout& Mesh::GetVertexLayout() const
{
    return gRenderer->GetVertexLayout(vertexLayout);
}

HwBuffer* Mesh::CreateVertexBuffer(int32_t count, int32_t layout, int32_t flags, const void* data)
{
    // Remembered because BuildGeoms and GetVertexStride later interpret the buffer through this
    // layout id.
    vertexLayout = layout;
    vertexBuffer = gRenderer->CreateVertexBuffer(gRenderer->GetVertexLayout(layout).stride, count, flags, data);
    return vertexBuffer;
}

HwBuffer* Mesh::CreateIndexBuffer(int32_t count, bool is32, int32_t flags, const void* data)
{
    indexBuffer = gRenderer->CreateIndexBuffer(is32, count, flags, data);
    return indexBuffer;
}

void Mesh::SetSubmesh(int32_t index, int32_t first, int32_t count, int32_t firstVertex, int32_t vertexCount,
                      int32_t baseVertex, const char* material, const Vector3& centre)
{
    // An index outside the table is ignored; the table does not grow, so it must be sized
    // beforehand.
    if (index < 0 || index >= submeshes.Count())
        return;
    Submesh& s = submeshes[index];
    s.Release();
    // No geom is attached yet: the submesh has only its range until BuildGeoms runs.
    s.InitNamed(material, nullptr, false, first, count, centre);
    // These follow InitNamed because SetGeom resets all three to 0.
    s.firstVertex = firstVertex;
    s.vertexCount = vertexCount;
    s.baseVertex = baseVertex;
}

// Can be run again after ranges change, since owned geoms from an earlier run are destroyed before
// being replaced. Without a vertex buffer it leaves the submeshes as they are.
void Mesh::BuildGeoms()
{
    if (!vertexBuffer)
        return;
    geom.Init(vertexLayout, vertexBuffer, indexBuffer, 0, 0);
    for (Submesh& s : submeshes)
    {
        if (s.geom && s.ownsGeom && gRenderer)
        {
            s.geom->Destroy();
            delete s.geom;
        }
        // A geom carries one base vertex, so submeshes at base 0 share the mesh's geom while any
        // other base needs a separate one over the same buffers. For parts starting at vertices 0
        // and 24, the first shares and the second gets a geom with base 24.
        if (s.baseVertex != 0)
        {
            s.geom = new GlGeom();
            s.geom->Init(vertexLayout, vertexBuffer, indexBuffer, 0, s.baseVertex);
            s.ownsGeom = true;
        }
        else
        {
            s.geom = &geom;
            s.ownsGeom = false;
        }
    }
}

void Mesh::BuildCollision(const void* vertices, int32_t vertexCount, int32_t stride, const void* indices,
                          int32_t indexCount, bool is32)
{
    // Sized for indexCount / 3 triangles, as three indices make one triangle.
    collision.Init(static_cast<const Vector3*>(vertices), vertexCount, stride, indexCount / 3);
    const uint8_t* base = static_cast<const uint8_t*>(indices);
    for (int32_t i = 0; i < submeshes.Count(); ++i)
    {
        const Submesh& s = submeshes[i];
        // A range outside the index data is never read.
        if (s.firstIndex < 0 || s.indexCount <= 0 || static_cast<int64_t>(s.firstIndex) + s.indexCount > indexCount)
            continue;
        // The range start is converted to bytes: first index 36 lies at byte 72 with 16-bit
        // indices and at 144 with 32-bit ones. The submesh number i goes along with its triangles,
        // and the base vertex makes part-relative indices point into the whole vertex array.
        collision.AddTriangles(is32, base + static_cast<size_t>(s.firstIndex) * (is32 ? 4 : 2), s.indexCount,
                               s.baseVertex, i);
    }
    collision.Finish(8);
}

void Mesh::RebuildCollision()
{
    if (!vertexBuffer || !indexBuffer)
        return;
    const uint8_t* v = vertexBuffer->Lock(LOCK_READ, false, 0, 0);
    if (!v)
        return;
    // If this second lock fails, the collision tree stays as it was and the vertex buffer is still
    // unlocked below.
    const uint8_t* i = indexBuffer->Lock(LOCK_READ, false, 0, 0);
    if (i)
    {
        BuildCollision(v, vertexBuffer->count, GetVertexStride(), i, indexBuffer->count, indexBuffer->Is32Bit());
        indexBuffer->Unlock();
    }
    vertexBuffer->Unlock();
}

// Needs the renderer. Buffers are duplicated, while materials are looked up again by name so that
// each submesh of the copy takes its own reference.
Mesh* Mesh::Clone(const char* name) const
{
    Mesh* m = Create(name, submeshes.Count());
    m->vertexLayout = vertexLayout;
    m->vertexBuffer = gRenderer->CloneVertexBuffer(vertexBuffer);
    m->indexBuffer = gRenderer->CloneIndexBuffer(indexBuffer);
    // The finished tree is copied as data, which avoids locking the buffers and rebuilding it.
    m->collision.positions = collision.positions;
    m->collision.triangles = collision.triangles;
    m->collision.nodes = collision.nodes;
    m->bounds = bounds;
    for (int32_t i = 0; i < submeshes.Count(); ++i)
    {
        const Submesh& s = submeshes[i];
        m->SetSubmesh(i, s.firstIndex, s.indexCount, s.firstVertex, s.vertexCount, s.baseVertex, s.GetMaterialName(),
                      s.centre);
    }
    // Geoms cannot be copied because they are bound to the source's buffers; they are made anew
    // once the copy's buffers, layout and ranges are set.
    m->BuildGeoms();
    return m;
}

uint8_t* Mesh::CopyVertexData() const
{
    if (!vertexBuffer)
        return nullptr;
    const uint8_t* src = vertexBuffer->Lock(LOCK_READ, false, 0, 0);
    if (!src)
        return nullptr;
    const size_t bytes = static_cast<size_t>(vertexBuffer->count) * static_cast<size_t>(GetVertexStride());
    // At least one byte is allocated, so an empty buffer still gives a non-null array and null
    // means there was no buffer or the lock failed.
    uint8_t* out = new uint8_t[bytes > 0 ? bytes : 1];
    std::memcpy(out, src, bytes);
    vertexBuffer->Unlock();
    return out;
}

uint8_t* Mesh::CopyIndexData() const
{
    if (!indexBuffer)
        return nullptr;
    const uint8_t* src = indexBuffer->Lock(LOCK_READ, false, 0, 0);
    if (!src)
        return nullptr;
    const int32_t n = indexBuffer->count;
    // Two bytes per index whatever the source width, with the same one-byte minimum as
    // CopyVertexData.
    uint8_t* out = new uint8_t[n > 0 ? static_cast<size_t>(n) * 2 : 1];
    if (indexBuffer->Is32Bit())
    {
        uint16_t* dst = reinterpret_cast<uint16_t*>(out);
        for (int32_t i = 0; i < n; ++i)
        {
            uint32_t v;
            std::memcpy(&v, src + static_cast<size_t>(i) * 4, 4);
            // Indices above 65535 wrap: 65537 becomes 1.
            dst[i] = static_cast<uint16_t>(v & 0xffff);
        }
    }
    else
    {
        std::memcpy(out, src, static_cast<size_t>(n) * 2);
    }
    indexBuffer->Unlock();
    return out;
}

void Mesh::Clear()
{
    // Submeshes go first, since their geoms refer to the shared buffers or are the mesh's own
    // geom; that geom follows, and the buffers come last.
    for (Submesh& s : submeshes)
        s.Release();
    if (gRenderer)
    {
        geom.Destroy();
        if (vertexBuffer)
            gRenderer->DestroyVertexBuffer(vertexBuffer);
        if (indexBuffer)
            gRenderer->DestroyIndexBuffer(indexBuffer);
    }
    // Nulled even without a renderer, so a later Clear, such as the destructor's, finds nothing to
    // destroy.
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    collision.Clear();
    bounds.Clear();
    SetName("");
    ownerModel = nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Creation and loading

Mesh* Mesh_CreateFromData(const char* name, MeshData* parts, int32_t count, const MeshCreateParams* params)
{
    // A mesh lives in the renderer's buffers: without a renderer (headless start-ups) there is none.
    if (count <= 0 || !parts || !gRenderer)
        return nullptr;
    const MeshCreateParams defaults;
    const MeshCreateParams& p = params ? *params : defaults;

    if (p.targetRadius > 0.0f)
    {
        // One factor for all parts, measured over all of them, so the parts stay together.
        float r = 0.0f;
        for (int32_t k = 0; k < count; ++k)
        {
            const float pr = parts[k].GetMaxRadius();
            if (pr > r)
                r = pr;
        }
        // Skipped when all vertices sit at the origin, which would divide by zero, or when the
        // size already fits. A target of 2 with a measured radius of 4 scales every part by 0.5.
        if (r > 0.0f && r != p.targetRadius)
            for (int32_t k = 0; k < count; ++k)
                parts[k].Scale(p.targetRadius / r);
    }

    const int layoutId = p.vertexLayout >= 0 ? p.vertexLayout : gLayoutP3NTG;
    const VertexLayout& layout = gRenderer->GetVertexLayout(layoutId);
    // Computed before the vertices are written, because the upload copies the tangent field as it
    // stands.
    if (LayoutHas(layout, VA_TANGENT))
        for (int32_t k = 0; k < count; ++k)
            parts[k].ComputeTangents();

    int64_t vertexTotal = 0, indexTotal = 0;
    for (int32_t k = 0; k < count; ++k)
    {
        // The limit is per part, since indices are 16-bit and relative to the part. It is checked
        // before the mesh exists, so nothing has to be freed, though scaling and tangents have
        // already changed the parts.
        if (parts[k].vertices.Count() > 65536)
        {
            gLog.Warning("Too many vertices");
            return nullptr;
        }
        // Summed in 64 bits so that many large parts cannot overflow the totals.
        vertexTotal += parts[k].vertices.Count();
        indexTotal += parts[k].indices.Count();
    }

    Mesh* mesh = Mesh::Create(name, count);
    mesh->vertexLayout = layoutId;
    uint8_t* vdst = nullptr;
    uint8_t* idst = nullptr;
    // A mesh without vertices or triangles (an unknown primitive name) gets no buffers at all.
    if (vertexTotal > 0 && indexTotal > 0)
    {
        mesh->CreateVertexBuffer(static_cast<int32_t>(vertexTotal), layoutId, p.vertexBufferFlags, nullptr);
        // 16-bit indices suffice even when the total exceeds 65536 vertices, as each submesh adds
        // its base vertex.
        mesh->CreateIndexBuffer(static_cast<int32_t>(indexTotal), false, p.indexBufferFlags, nullptr);
        vdst = mesh->vertexBuffer->Lock(LOCK_WRITE, true, 0, 0);
        idst = mesh->indexBuffer->Lock(LOCK_WRITE, true, 0, 0);
    }

    int32_t vertexOffset = 0, indexOffset = 0;
    for (int32_t k = 0; k < count; ++k)
    {
        const MeshData& part = parts[k];
        if (vdst)
            WriteMeshDataVertices(layout, part, vdst + static_cast<size_t>(vertexOffset) * layout.stride);
        if (idst)
            WriteIndices16(part, idst + static_cast<size_t>(indexOffset) * 2);
        const char* material = p.materialOverride ? p.materialOverride : part.materialName.GetBuffer();
        const Zek::AABB box = part.ComputeBounds();
        // The vertex offset serves as both first vertex and base vertex. After a part with 24
        // vertices and 36 indices, the next gets first index 36 and base vertex 24, so its index 0
        // reaches vertex 24.
        mesh->SetSubmesh(k, indexOffset, part.indices.Count(), vertexOffset, part.vertices.Count(), vertexOffset,
                         material, box.IsValid() ? box.GetCenter() : Vector3(0.0f, 0.0f, 0.0f));
        // A part without valid bounds is centred at the origin and kept out of the mesh's box.
        if (box.IsValid())
            mesh->bounds.Merge(box);
        vertexOffset += part.vertices.Count();
        indexOffset += part.indices.Count();
    }
    if (idst)
        mesh->indexBuffer->Unlock();
    if (vdst)
        mesh->vertexBuffer->Unlock();
    mesh->BuildGeoms();
    // Built from the parts in memory, so the buffers just written need not be read back.
    mesh->collision.BuildFromMeshData(parts, count, 8);
    return mesh;
}

int32_t Mesh_ReadMshParts(const char* path, Zek::TArray<MeshData>& parts)
{
    return Msh_Read(path, 0.125f, parts);
}

Mesh* Mesh_LoadMsh(const char* path, const MeshCreateParams* params)
{
    Zek::TArray<MeshData> parts;
    const int32_t n = Mesh_ReadMshParts(path, parts);
    // Nothing was read, so no mesh is made; otherwise the parts are only needed until their
    // contents are copied into the buffers.
    if (n <= 0)
        return nullptr;
    return Mesh_CreateFromData(path, parts.GetData(), n, params);
}

Mesh* Mesh_CreatePrimitive(const char* name)
{
    MeshData data;
    // A name that yields no shape leaves the data empty, and the result is then a mesh with one
    // empty submesh and no buffers, not null.
    Mesh_BuildPrimitiveData(name, data);
    return Mesh_CreateFromData(name, &data, 1, nullptr);
}

void DeleteMesh(Mesh*& mesh)
{
    // Deletes outright without looking at the reference count, so no other holder may still use
    // the mesh.
    delete mesh;
    mesh = nullptr;
}
