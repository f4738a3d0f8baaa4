/*
 * Tests the reader that turns ".msh" bytes into MeshData parts, and the builder that makes shapes
 * from names such as "Plane_2_3_4_6". Test parts are held in file form, turned into bytes by
 * WriteMsh, then read from memory or through a scratch file. For the round trip, ToFileParts maps
 * what was read back to file form, so the bytes themselves can be compared. Damaged input is made
 * by cutting, patching or mutating good bytes, and the log is captured so that the tests can check
 * the messages too.
 */
#include "engine/render/MeshFile.h"

#include "engine/core/Log.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Mutate.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using Zek::Vector3;

namespace
{

// A ".msh" part as the file holds it.
struct FilePart
{
    std::string name;
    // In file order: position, normal, uv. The length must be a multiple of 8, because WriteMsh
    // writes every float but counts whole vertices; leftover floats would be taken for indices.
    std::vector<float> vertices;  // 8 floats per vertex
    std::vector<int32_t> indices;
};

void PutInt(std::vector<uint8_t>& out, int32_t v)
{
    // Lowest byte first whatever the host's byte order, so 258 becomes 02 01 00 00. The cast to
    // unsigned keeps the shift well defined for negative values; -1 becomes four ff bytes.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& out, float f)
{
    int32_t v;
    // Copies the bit pattern; a cast to int32_t would convert the value and turn 0.5 into 0.
    std::memcpy(&v, &f, 4);
    PutInt(out, v);
}

std::vector<uint8_t> WriteMsh(const std::vector<FilePart>& parts, int32_t version = 1)
{
    std::vector<uint8_t> out;
    PutInt(out, version);
    PutInt(out, static_cast<int32_t>(parts.size()));
    for (const FilePart& p : parts)
    {
        // The name field has a fixed 64 bytes. Shorter names are padded with zeros and longer ones
        // are cut, and a name of exactly 64 leaves no room for a terminator.
        uint8_t name[64] = {};
        std::memcpy(name, p.name.data(), std::min<size_t>(p.name.size(), 64));
        out.insert(out.end(), name, name + 64);
        PutInt(out, static_cast<int32_t>(p.vertices.size() / 8));
        PutInt(out, static_cast<int32_t>(p.indices.size()));
        for (float f : p.vertices)
            PutFloat(out, f);
        for (int32_t i : p.indices)
            PutInt(out, i);
    }
    return out;
}

// The file form of parts read at scale 1: the reader's axis change and v flip undone.
std::vector<FilePart> ToFileParts(const Zek::TArray<MeshData>& parts)
{
    std::vector<FilePart> out;
    for (const MeshData& m : parts)
    {
        FilePart p;
        p.name = m.materialName == "$default" ? "-ZekaDefaultMaterial-" : m.materialName.GetBuffer();
        for (const MeshVertex& v : m.vertices)
        {
            // The reader maps a file position (x, y, z) to (x, z, -y), so file y is -position.z
            // and file z is position.y. This holds at scale 1 alone, as no scale is divided out,
            // and normals must already have unit length in the file because the reader normalises
            // them.
            const float f[8] = {v.position.x, -v.position.z, v.position.y, v.normal.x,
                                -v.normal.z,  v.normal.y,    v.uv.x,       -v.uv.y};
            p.vertices.insert(p.vertices.end(), f, f + 8);
        }
        p.indices.assign(m.indices.begin(), m.indices.end());
        out.push_back(p);
    }
    return out;
}

FilePart Triangle(const char* name, int extraVertices = 0)
{
    FilePart p;
    p.name = name;
    for (int i = 0; i < 3 + extraVertices; ++i)
    {
        // Vertex i lies at (i, 2i, 3), so vertices can be told apart. The normal has unit length
        // and the values are exact in a float, which lets the bytes survive a round trip.
        const float f[8] = {static_cast<float>(i), 2.0f * static_cast<float>(i), 3.0f, 0, 0, 1, 0.5f, 0.25f};
        p.vertices.insert(p.vertices.end(), f, f + 8);
    }
    // Extra vertices stay unused unless the caller replaces the indices.
    p.indices = {0, 1, 2};
    return p;
}

class MeshFileTest : public ::testing::Test
{
protected:
    void SetUp() override { mLog.Start(); }
    void TearDown() override { mLog.Stop(); }
    std::string FilePath() const { return mScratch.File("mesh.msh"); }
    std::string Save(const std::vector<uint8_t>& bytes) const
    {
        // The stream closes when the function returns, so the data is on file before the caller
        // opens the path. A second call in the same test overwrites the first file.
        std::ofstream f(FilePath(), std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return FilePath();
    }
    bool LogHas(const std::string& text) const { return mLog.Has(text); }

    LogCapture mLog;
    ScratchDir mScratch{"zel_meshfile_"};
};

}  // namespace

TEST_F(MeshFileTest, ConvertsAxesUnitsAndNames)
{
    FilePart a;
    a.name = std::string(64, 'x');  // no terminator in the file: 63 characters are kept
    const float va[3][8] = {{8, 16, 24, 0, 1, 0, 0.25f, 0.75f}, {0, 0, 0, 0, 0, 2, 0, 0}, {1, 0, 0, 0, 0, 0, 1, 1}};
    for (const auto& v : va)
        a.vertices.insert(a.vertices.end(), v, v + 8);
    a.indices = {0, 1, 2};
    FilePart b = Triangle("-ZekaDefaultMaterial-", 1);
    b.indices = {0, 1, 2, 2, 3, 0};

    Zek::TArray<MeshData> parts;
    // A scale of 0.125 is a power of two, so the results are exact: (8, 16, 24) becomes (1, 2, 3),
    // then (1, 3, -2) after the axis change.
    ASSERT_EQ(Msh_Read(Save(WriteMsh({a, b})).c_str(), 0.125f, parts), 2);
    ASSERT_EQ(parts.Count(), 2);
    const MeshData& p = parts[0];
    EXPECT_EQ(p.materialName.Length(), 63);
    EXPECT_EQ(p.vertices[0].position, Vector3(1, 3, -2));
    EXPECT_EQ(p.vertices[0].normal, Vector3(0, 0, -1));
    EXPECT_EQ(p.vertices[0].uv, Zek::Vector2(0.25f, -0.75f));
    EXPECT_EQ(p.vertices[1].normal, Vector3(0, 1, 0));  // normalised
    EXPECT_EQ(p.vertices[2].normal, Vector3(0, 0, 0));  // a zero normal stays zero
    EXPECT_EQ(p.vertices[0].colour, Zek::Color(255, 255, 255, 255));
    EXPECT_STREQ(parts[1].materialName.GetBuffer(), "$default");
    ASSERT_EQ(parts[1].vertices.Count(), 4);
    ASSERT_EQ(parts[1].indices.Count(), 6);
    // The axis change is a rotation, not a mirror, so the winding holds and the indices keep their
    // file order.
    EXPECT_EQ(parts[1].indices[3], 2);
    EXPECT_EQ(parts[1].indices[5], 0);
}

TEST_F(MeshFileTest, BytesRoundTrip)
{
    FilePart a = Triangle("Grass", 2);
    a.indices = {0, 1, 2, 4, 3, 2};
    const std::vector<uint8_t> bytes = WriteMsh({a, Triangle("-ZekaDefaultMaterial-"), Triangle("Rock.001")});
    Zek::TArray<MeshData> parts;
    ASSERT_EQ(Msh_ReadMemory("memory", bytes.data(), static_cast<int64_t>(bytes.size()), 1.0f, parts), 3);
    // Comparing whole files covers names, counts, vertices and indices at once, down to the sign
    // of a zero.
    EXPECT_EQ(WriteMsh(ToFileParts(parts)), bytes);
    // The file reader gives the same.
    Zek::TArray<MeshData> fromFile;
    ASSERT_EQ(Msh_Read(Save(bytes).c_str(), 1.0f, fromFile), 3);
    EXPECT_EQ(WriteMsh(ToFileParts(fromFile)), bytes);
}

TEST_F(MeshFileTest, RefusesMalformedFiles)
{
    // The file is 400 bytes long: 8 of header, 180 for A (72 of name and counts, 3 * 32 of
    // vertices, 12 of indices) and 212 for B with its fourth vertex.
    const std::vector<uint8_t> good = WriteMsh({Triangle("A"), Triangle("B", 1)});
    Zek::TArray<MeshData> parts;

    // Every shortened copy is refused as a whole, without reading past its end.
    for (size_t n = 0; n < good.size(); ++n)
    {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(Msh_ReadMemory("cut", cut.data(), static_cast<int64_t>(cut.size()), 1.0f, parts), 0) << n;
    }
    EXPECT_TRUE(LogHas("Mesh 'cut' is truncated or damaged"));

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int expected;
    };
    std::vector<Case> cases;
    cases.push_back({"version 2", WriteMsh({Triangle("A")}, 2), 0});
    std::vector<uint8_t> negativeParts = good;
    negativeParts[4] = 0xff, negativeParts[5] = 0xff, negativeParts[6] = 0xff, negativeParts[7] = 0xff;
    cases.push_back({"negative part count", negativeParts, 0});
    std::vector<uint8_t> hugeParts = good;
    hugeParts[7] = 0x7f;
    cases.push_back({"huge part count", hugeParts, 0});
    std::vector<uint8_t> negativeVertices = good;
    // The first part's name starts at byte 8, so its vertex count is at 72 and the count's highest
    // byte at 75. Setting the top bit there makes it negative.
    negativeVertices[8 + 64 + 3] = 0x80;
    cases.push_back({"negative vertex count", negativeVertices, 0});
    std::vector<uint8_t> hugeIndices = good;
    // The index count becomes 0x40000003. Times 4 bytes that is 0x10000000C, which cut to 32 bits
    // is 12, the true size, so the size check has to be done in wider arithmetic.
    hugeIndices[8 + 68 + 3] = 0x40;
    cases.push_back({"huge index count", hugeIndices, 0});
    FilePart past = Triangle("Past");
    past.indices = {0, 1, 3};  // 3 is the vertex count: one past the end
    FilePart negative = Triangle("Negative");
    negative.indices = {0, -1, 2};
    // A bad index costs just the part that has it: A and C are still returned. Damaged counts and
    // sizes refuse the whole file instead.
    cases.push_back({"index at the vertex count", WriteMsh({Triangle("A"), past, Triangle("C")}), 2});
    cases.push_back({"negative index", WriteMsh({negative}), 0});
    cases.push_back({"last index in range", WriteMsh({Triangle("A", 1)}), 1});

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Msh_ReadMemory("case", c.bytes.data(), static_cast<int64_t>(c.bytes.size()), 1.0f, parts),
                  c.expected);
        // The same array serves all cases, so this also shows that a call replaces earlier parts:
        // the negative index case must leave none of the two read before it.
        EXPECT_EQ(parts.Count(), c.expected);
        for (const MeshData& m : parts)
            for (int32_t i : m.indices)
            {
                EXPECT_GE(i, 0);
                EXPECT_LT(i, m.vertices.Count());
            }
    }
    EXPECT_TRUE(LogHas("part 1 has an index outside its 3 vertices"));

    EXPECT_EQ(Msh_Read("/nonexistent/zel/none.msh", 0.125f, parts), 0);
    EXPECT_TRUE(LogHas("Could not load mesh '/nonexistent/zel/none.msh'"));
}

TEST_F(MeshFileTest, PrimitiveNames)
{
    struct Case
    {
        const char* name;
        int vertices, indices;
        Vector3 min, max;
    };
    // With n segments an open cylinder has 2(n + 1) vertices and a closed one 4n + 2, so 8 gives
    // 18 and 34. A plane of 2 x 3 cells has 3 * 4 = 12 vertices and 2 * 3 * 6 = 36 indices. Two
    // segments make a flat cylinder, hence the zero z range.
    const Case cases[] = {
        {"Cube", 24, 36, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {"Cylinder_o_8_1_0.5", 18, 48, {-1, 0, -1}, {1, 2, 1}},
        {"Cylinder_c_8_1_1", 34, 84, {-1, 0, -1}, {1, 2, 1}},
        {"Plane_2_3_4_6_", 12, 36, {-2, 0, -3}, {2, 0, 3}},
        {"Plane_2_3_4_6", 12, 36, {-2, 0, -3}, {2, 0, 3}},
        {"Sphere_t", 0, 0, {}, {}},
        {"Teapot", 0, 0, {}, {}},
        {"cube", 0, 0, {}, {}},
        // Clamped numbers: segments to 2..16383, subdivisions to 0..6; cells below 1 refused.
        {"Cylinder_c_0_1_1", 10, 12, {-1, 0, 0}, {1, 2, 0}},
        {"Cylinder_o_-5_1_1", 6, 12, {-1, 0, 0}, {1, 2, 0}},
        {"Plane_0_3_4_6_", 0, 0, {}, {}},
        {"Plane_3_-1_4_6_", 0, 0, {}, {}},
        {"Plane_1000_1000_4_6_", 0, 0, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeshData m;
        Mesh_BuildPrimitiveData(c.name, m);
        // The material name is set even when the shape is refused.
        EXPECT_STREQ(m.materialName.GetBuffer(), "Default Material");
        EXPECT_EQ(m.vertices.Count(), c.vertices);
        EXPECT_EQ(m.indices.Count(), c.indices);
        if (c.vertices == 0)
            continue;
        const Zek::AABB box = m.ComputeBounds();
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_NEAR(box.min[a], c.min[a], 1e-5f);
            EXPECT_NEAR(box.max[a], c.max[a], 1e-5f);
        }
    }
    EXPECT_TRUE(LogHas("plane cells 0 x 3 are out of range"));

    struct SphereCase
    {
        const char* name;
        int triangles;
        float radius;
    };
    // Each subdivision multiplies the triangles by 4: an icosahedron at level 2 has 20 * 16 = 320,
    // and 99 is clamped to 6, giving 20 * 4096. The unknown letter x gives the icosahedron's 20.
    const SphereCase spheres[] = {
        {"Sphere_x_0_1", 20, 1.0f},         {"Sphere_o_1_2", 32, 2.0f},  {"Sphere_t_1_1", 16, 1.0f},
        {"Sphere_i_2_0.5.prim", 320, 0.5f}, {"Sphere_i_-3_1", 20, 1.0f}, {"Sphere_i_99_1", 20 * 4096, 1.0f},
    };
    for (const SphereCase& c : spheres)
    {
        SCOPED_TRACE(c.name);
        MeshData m;
        Mesh_BuildPrimitiveData(c.name, m);
        EXPECT_EQ(m.indices.Count() / 3, c.triangles);
        // At level 6 there are 245760 triangle corners, so this limit can hold only if triangles
        // share vertices.
        EXPECT_LE(m.vertices.Count(), 65536);
        EXPECT_NEAR(m.GetMaxRadius(), c.radius, 1e-5f);
    }
    MeshData segments;
    Mesh_BuildPrimitiveData("Cylinder_c_99999999_1_1", segments);
    // 16383 segments give 65534 vertices; one more would give 65538, past what 16-bit indices can
    // reach.
    EXPECT_EQ(segments.vertices.Count(), 4 * 16383 + 2);
}

// Mutated mesh files (fixed seed): each is read or refused, and what is read keeps its indices inside
// its vertices.
TEST_F(MeshFileTest, FuzzMutatedFilesReadOrAreRefused)
{
    const std::vector<uint8_t> seed =
        WriteMsh({Triangle("first", 1), Triangle("-ZekaDefaultMaterial-"), Triangle("c")});
    zeltest::Mutator mutator(64);
    int read = 0;
    for (int i = 0; i < zeltest::FuzzCount(3000); ++i)
    {
        const std::vector<uint8_t> bytes = mutator.Mutate(seed);
        Zek::TArray<MeshData> parts;
        const int32_t count = Msh_ReadMemory("fuzz", bytes.data(), static_cast<int64_t>(bytes.size()), 1.0f, parts);
        read += count > 0;
        for (const MeshData& m : parts)
            for (int32_t index : m.indices)
            {
                ASSERT_GE(index, 0);
                ASSERT_LT(index, m.vertices.Count());
            }
    }
    // Without this the test would also pass if every mutated file were refused, since the index
    // checks would then have nothing to look at.
    EXPECT_GT(read, 0);
}
