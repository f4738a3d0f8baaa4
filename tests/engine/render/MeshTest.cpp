// The mesh resource on the recording GL stand-in. Buffers are made with a system-memory copy
// (HWB_SHADOW) where a case reads their contents back.
#include "tests/engine/render/RendererFixture.h"

#include "engine/render/Mesh.h"
#include "engine/render/MeshFile.h"
#include "engine/render/ResourceFactory.h"
#include "tests/support/Scratch.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

using Zek::Vector3;

namespace
{

MeshData Part(int vertexCount, const char* material, float x)
{
    MeshData m;
    m.materialName = material;
    for (int i = 0; i < vertexCount; ++i)
    {
        MeshVertex v;
        // A convex fan, counter-clockwise from +z, with uv following x and y.
        const float fi = static_cast<float>(i);
        v.position.Set(x + fi, fi * fi, 0.0f);
        v.normal.Set(0, 0, 1);
        v.uv.Set(fi, fi * fi);
        m.AddVertex(v);
    }
    for (int i = 0; i + 2 < vertexCount; ++i)
        m.AddTriangle(0, i + 1, i + 2);
    return m;
}

MeshCreateParams Readable()
{
    MeshCreateParams p;
    p.vertexBufferFlags = HWB_SHADOW;
    p.indexBufferFlags = HWB_SHADOW;
    return p;
}

struct MeshDeleter
{
    void operator()(Mesh* m) const { DeleteMesh(m); }
};
using MeshPtr = std::unique_ptr<Mesh, MeshDeleter>;

}  // namespace

class MeshTest : public RendererFixture
{
};

TEST_F(MeshTest, PartsBecomeSubmeshesOfSharedBuffers)
{
    MeshData parts[2] = {Part(3, "Grass", 0.0f), Part(4, "Rock", 10.0f)};
    const MeshCreateParams params = Readable();
    MeshPtr mesh(Mesh_CreateFromData("two", parts, 2, &params));
    ASSERT_TRUE(mesh);
    EXPECT_STREQ(mesh->GetName().GetBuffer(), "two");
    EXPECT_EQ(mesh->GetRefCount(), 0);
    ASSERT_EQ(mesh->GetSubmeshCount(), 2);
    ASSERT_TRUE(mesh->GetVertexBuffer());
    EXPECT_EQ(mesh->GetVertexBuffer()->count, 7);
    EXPECT_EQ(mesh->GetIndexCount(), 3 + 6);
    EXPECT_FALSE(mesh->Uses32BitIndices());

    const Submesh& s0 = mesh->submeshes[0];
    const Submesh& s1 = mesh->submeshes[1];
    EXPECT_EQ(s0.baseVertex, 0);
    EXPECT_EQ(s0.geom, &mesh->geom);
    EXPECT_FALSE(s0.ownsGeom);
    EXPECT_EQ(s1.firstIndex, 3);
    EXPECT_EQ(s1.indexCount, 6);
    EXPECT_EQ(s1.firstVertex, 3);
    EXPECT_EQ(s1.vertexCount, 4);
    EXPECT_EQ(s1.baseVertex, 3);
    ASSERT_TRUE(s1.geom);
    EXPECT_NE(s1.geom, &mesh->geom);
    EXPECT_TRUE(s1.ownsGeom);
    EXPECT_EQ(s1.geom->baseVertex, 3);
    // No library provides these names (nor "$default") here: they were looked up and left empty.
    EXPECT_TRUE(LogHas("Failed to load material: Grass"));
    EXPECT_TRUE(LogHas("Failed to load material: Rock"));
    EXPECT_EQ(s1.material, nullptr);
    EXPECT_STREQ(s1.GetMaterialName(), "");
    EXPECT_EQ(s1.centre, Vector3(11.5f, 4.5f, 0.0f));
    EXPECT_EQ(mesh->bounds.min, Vector3(0, 0, 0));
    EXPECT_EQ(mesh->bounds.max, Vector3(13, 9, 0));

    // Indices stay relative to their part; vertices land in the standard layout.
    std::unique_ptr<uint8_t[]> idx(mesh->CopyIndexData());
    const uint16_t* i16 = reinterpret_cast<const uint16_t*>(idx.get());
    const uint16_t expected[9] = {0, 1, 2, 0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(i16[i], expected[i]) << i;
    std::unique_ptr<uint8_t[]> vtx(mesh->CopyVertexData());
    const VertexLayout& l = mesh->GetVertexLayout();
    EXPECT_EQ(mesh->GetVertexStride(), 48);
    Vector3 p4, n4;
    std::memcpy(&p4, vtx.get() + 4 * l.stride + l.attribs[VA_POSITION].offset, 12);
    std::memcpy(&n4, vtx.get() + 4 * l.stride + l.attribs[VA_NORMAL].offset, 12);
    EXPECT_EQ(p4, Vector3(11, 1, 0));
    EXPECT_EQ(n4, Vector3(0, 0, 1));
    // The layout has a tangent slot, so the callers' parts got tangents.
    EXPECT_EQ(parts[1].vertices[0].tangent.XYZ(), Vector3(1, 0, 0));

    // The collision tree knows both parts.
    Zek::Ray ray(Vector3(11.0f, 1.5f, 1.0f), Vector3(0, 0, -1), 10);
    int32_t tri = -1;
    EXPECT_FLOAT_EQ(MeshCollision::RayCast(ray, &mesh->collision, nullptr, &tri), 1.0f);
    EXPECT_EQ(mesh->collision.triangles[tri].part, 1);
}

TEST_F(MeshTest, VertexLimitPerPart)
{
    MeshData ok = Part(65536, "A", 0.0f);
    const MeshCreateParams params = Readable();  // the stand-in's mapped block is smaller than this mesh
    MeshPtr mesh(Mesh_CreateFromData("ok", &ok, 1, &params));
    ASSERT_TRUE(mesh);
    EXPECT_FALSE(mesh->Uses32BitIndices());

    const int buffersBefore = gRenderer->GetStats().vertexBufferCount;
    MeshData parts[2] = {Part(3, "A", 0.0f), Part(65537, "B", 0.0f)};
    EXPECT_EQ(Mesh_CreateFromData("big", parts, 2, nullptr), nullptr);
    EXPECT_TRUE(LogHas("Too many vertices"));
    EXPECT_EQ(gRenderer->GetStats().vertexBufferCount, buffersBefore);
    EXPECT_EQ(Mesh_CreateFromData("none", parts, 0, nullptr), nullptr);
}

TEST_F(MeshTest, TargetRadiusAndOverride)
{
    MeshData m;
    m.BuildBox(1, 2, 2);
    MeshCreateParams p = Readable();
    p.targetRadius = 0.02135f;
    p.materialOverride = "Ball";
    MeshPtr mesh(Mesh_CreateFromData("ball", &m, 1, &p));
    ASSERT_TRUE(mesh);
    EXPECT_NEAR(m.GetMaxRadius(), 0.02135f, 1e-7f);
    EXPECT_TRUE(LogHas("Failed to load material: Ball"));
    const MeshData before = m;
    MeshPtr again(Mesh_CreateFromData("ball2", &m, 1, &p));
    for (int i = 0; i < m.vertices.Count(); ++i)
        EXPECT_EQ(m.vertices[i].position, before.vertices[i].position);
}

TEST_F(MeshTest, PrimitivesAndMeshFiles)
{
    MeshPtr cube(Mesh_CreatePrimitive("Cube"));
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->GetVertexBuffer()->count, 24);
    EXPECT_EQ(cube->GetIndexCount(), 36);
    EXPECT_TRUE(LogHas("Failed to load material: Default Material"));
    EXPECT_EQ(cube->bounds.max, Vector3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(cube->collision.triangles.Count(), 12);

    // An unknown shape gives a mesh without buffers.
    MeshPtr empty(Mesh_CreatePrimitive("Sphere_t"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetVertexBuffer(), nullptr);
    EXPECT_EQ(empty->GetIndexCount(), 0);
    EXPECT_EQ(empty->GetSubmeshCount(), 1);
    EXPECT_TRUE(empty->collision.IsEmpty());

    EXPECT_EQ(Mesh_LoadMsh("/nonexistent/zel/a.msh", nullptr), nullptr);
    EXPECT_TRUE(LogHas("Could not load mesh '/nonexistent/zel/a.msh'"));
}

TEST_F(MeshTest, CloneIsIndependent)
{
    MeshData parts[2] = {Part(3, "Grass", 0.0f), Part(5, "Rock", 10.0f)};
    const MeshCreateParams params = Readable();
    MeshPtr source(Mesh_CreateFromData("src", parts, 2, &params));
    Mesh* clone = source->Clone("copy");
    ASSERT_TRUE(clone);
    EXPECT_STREQ(clone->GetName().GetBuffer(), "copy");
    EXPECT_EQ(clone->bounds, source->bounds);
    EXPECT_EQ(clone->GetSubmeshCount(), 2);
    EXPECT_NE(clone->GetVertexBuffer(), source->GetVertexBuffer());
    EXPECT_EQ(clone->GetVertexBuffer()->count, 8);
    EXPECT_EQ(clone->submeshes[1].baseVertex, 3);
    EXPECT_STREQ(clone->submeshes[1].GetMaterialName(), source->submeshes[1].GetMaterialName());
    EXPECT_EQ(clone->collision.triangles.Count(), source->collision.triangles.Count());
    EXPECT_EQ(clone->ownerModel, nullptr);
    DeleteMesh(clone);
    EXPECT_EQ(clone, nullptr);
    ASSERT_TRUE(source->GetVertexBuffer());
    EXPECT_EQ(source->submeshes[1].geom->vertexBuffer, source->GetVertexBuffer());

    // Rebuilding from the buffers gives the same tree as building from the parts.
    const int triangles = source->collision.triangles.Count();
    source->RebuildCollision();
    EXPECT_EQ(source->collision.triangles.Count(), triangles);
    EXPECT_EQ(source->collision.positions.Count(), 8);

    source->Clear();
    EXPECT_EQ(source->GetVertexBuffer(), nullptr);
    EXPECT_EQ(source->GetSubmeshCount(), 2);
    EXPECT_EQ(source->submeshes[1].geom, nullptr);
    EXPECT_TRUE(source->collision.IsEmpty());
}

TEST_F(MeshTest, StandAloneSubmesh)
{
    MeshData quad;
    quad.BuildQuad(1, 1, 1);
    Submesh s;
    ASSERT_TRUE(s.CreateFromMeshData(gLayoutP3NT, quad, "Shadow"));
    ASSERT_TRUE(s.geom);
    EXPECT_TRUE(s.ownsGeom);
    EXPECT_EQ(s.indexCount, 6);
    EXPECT_EQ(s.geom->own, static_cast<uint32_t>(GEOM_OWN_VB | GEOM_OWN_IB));
    EXPECT_FALSE(s.geom->indexBuffer->Is32Bit());
    const int buffers = gRenderer->GetStats().vertexBufferCount;
    s.Release();
    EXPECT_EQ(s.geom, nullptr);
    EXPECT_EQ(gRenderer->GetStats().vertexBufferCount, buffers - 1);
}

namespace
{
// A ".msh" file of one triangle, as the format stores it (little-endian).
std::string OneTriangleMsh()
{
    std::string out;
    auto put = [&](int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * i)));
    };
    put(1);  // version
    put(1);  // parts
    char name[64] = "Rock";
    out.append(name, sizeof(name));
    put(3);  // vertices
    put(3);  // indices
    for (int v = 0; v < 3; ++v)
    {
        const float f[8] = {static_cast<float>(v), static_cast<float>(v * v), 1.0f, 0, 0, 1, 0, 0};
        for (float x : f)
        {
            int32_t bits;
            std::memcpy(&bits, &x, 4);
            put(bits);
        }
    }
    for (int i = 0; i < 3; ++i)
        put(i);
    return out;
}
}  // namespace

// A mesh read ahead (on a worker) is built from what was read, as often as it is asked for until the course's
// prepared pieces go: the file is not read again, and a file that could not be read fails at once.
TEST_F(MeshTest, APreparedMeshIsBuiltWithoutItsFile)
{
    ScratchDir scratch("zel_prepared_mesh_");
    const std::string path = scratch.File("rock.msh");
    const std::string missing = scratch.File("missing.msh");
    std::ofstream(path, std::ios::binary) << OneTriangleMsh();
    gResourceFactory.PrepareMesh(path.c_str());
    gResourceFactory.PrepareMesh(missing.c_str());
    EXPECT_TRUE(LogHas("Could not load mesh '" + missing + "'"));
    ASSERT_EQ(std::remove(path.c_str()), 0);

    const MeshCreateParams params = Readable();
    for (int ask = 0; ask < 2; ++ask)
    {
        Mesh* mesh = gResourceFactory.GetMesh(path.c_str(), &params);
        ASSERT_NE(mesh, nullptr) << ask;
        EXPECT_EQ(mesh->GetVertexBuffer()->count, 3);
        EXPECT_EQ(mesh->GetIndexCount(), 3);
        gResourceFactory.ReleaseMesh(&mesh);
    }
    Zek::TArray<MeshData> parts;
    EXPECT_EQ(gResourceFactory.ReadMeshParts(path.c_str(), parts), 1);
    EXPECT_EQ(gResourceFactory.GetMesh(missing.c_str(), &params), nullptr);

    // Once the prepared pieces go, the name is read from the disc again: the file is gone.
    gResourceFactory.DropPrepared();
    EXPECT_EQ(gResourceFactory.GetMesh(path.c_str(), &params), nullptr);
    EXPECT_TRUE(LogHas("Could not load mesh '" + path + "'"));
}
