// The tree cache file (also the demo course's, against regenerating its trees) and damaged input: cache files, tree files and curve text changed a few bytes at a
// time must be refused or read without a crash (run under AddressSanitizer in the sanitizer build).
#include "engine/landscape/Tree.h"
#include "engine/landscape/TreeGeometry.h"

#include "engine/core/StrUtils.h"
#include "engine/core/Xml.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Mutate.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

using zeltest::Bytes;

// Appends the value lowest byte first whatever the host's own order, which is the layout
// LoadBinary is expected to read.
void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutFloat(Bytes& b, float f)
{
    // Takes the bits through memcpy, since reading a float through a uint32_t pointer would break
    // the aliasing rules.
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Put32(b, bits);
}
void Put16(Bytes& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// A cache with one branch triangle and no fronds, in the record size of the version.
Bytes Cache(int version, int32_t vb = 3, int32_t ib = 3, int32_t vf = 0, int32_t nf = 0, uint16_t lastIndex = 2)
{
    // The four counts and lastIndex are written as given, while the body always holds three
    // vertices, three indices and a box. Any other count therefore makes a header that disagrees
    // with its data. A version 2 file has 24 + 3 x 52 + 6 + 24 = 210 bytes; version 1 has records
    // of 60 bytes and 234 in all.
    Bytes b;
    Put32(b, static_cast<uint32_t>(version));
    Put32(b, 0);
    Put32(b, static_cast<uint32_t>(vb));
    Put32(b, static_cast<uint32_t>(ib));
    Put32(b, static_cast<uint32_t>(vf));
    Put32(b, static_cast<uint32_t>(nf));
    for (int i = 0; i < 3; ++i)
    {
        PutFloat(b, static_cast<float>(i));  // position
        PutFloat(b, 1.0f);
        PutFloat(b, 2.0f);
        b.insert(b.end(), {10, 20, 30, 40});  // colour
        PutFloat(b, 0.0f);                    // normal (0, 1, 0)
        PutFloat(b, 1.0f);
        PutFloat(b, 0.0f);
        PutFloat(b, 0.25f);  // uv
        PutFloat(b, 0.75f);
        if (version == 1)
        {
            for (int k = 0; k < 3; ++k)
                PutFloat(b, 9.0f);  // not read
            PutFloat(b, 1.0f);      // direction (1, 0, 0)
            PutFloat(b, 0.0f);
            PutFloat(b, 0.0f);
        }
        else
        {
            // A finished tangent (1, 0, 0) with handedness 1 in w. Version 1 holds only a
            // direction, so there the loader has to compute the tangent.
            for (float t : {1.0f, 0.0f, 0.0f, 1.0f})
                PutFloat(b, t);
        }
    }
    Put16(b, 0);
    Put16(b, 1);
    Put16(b, lastIndex);
    // The box, min (0, 1, 2) and then max (2, 1, 2): the extremes of the positions (i, 1, 2)
    // written above.
    for (float f : {0.0f, 1.0f, 2.0f, 2.0f, 1.0f, 2.0f})
        PutFloat(b, f);
    return b;
}

class TreeCache : public ::testing::Test
{
protected:
    void SetUp() override { mLog.Start(); }
    void TearDown() override { mLog.Stop(); }

    ScratchDir mDir{"zel_treecache_"};
    LogCapture mLog;
};

}  // namespace

TEST_F(TreeCache, BothRecordSizesAreRead)
{
    CTree header;
    // Cache writes the 52-byte record for whatever is not version 1, so version 0 checks that the
    // loader chooses the record size in the same way.
    for (int version : {1, 2, 0})
    {
        TreeGeometry g;
        const std::string path = mDir.Write("t.bin", Cache(version));
        ASSERT_TRUE(CTree::LoadBinary(g, path.c_str(), header)) << version;
        ASSERT_EQ(g.branchVertices.Count(), 3);
        EXPECT_EQ(g.branchIndices.Count(), 3);
        EXPECT_EQ(g.frondVertices.Count(), 0);
        // The last vertex tells most: a wrong record size shifts it furthest, and it is the one
        // whose x is 2.
        const MeshVertex& v = g.branchVertices[2];
        EXPECT_EQ(v.position, Zek::Vector3(2, 1, 2));
        EXPECT_EQ(v.colour.b, 30);
        EXPECT_EQ(v.uv.y, 0.75f);
        if (version == 1)
        {
            // t = unit(N x V) = (0, 0, -1), and (t x V) . N = -1.
            EXPECT_EQ(v.tangent.z, -1.0f);
            EXPECT_EQ(v.tangent.w, -1.0f);
        }
        else
        {
            EXPECT_EQ(v.tangent.x, 1.0f);
            EXPECT_EQ(v.tangent.w, 1.0f);
        }
        EXPECT_EQ(g.bounds.max, Zek::Vector3(2, 1, 2));
        EXPECT_EQ(g.cardViewCount, 1) << "a header without card views gives one zero record";
        EXPECT_EQ(g.cardViews[0].nPoints, 4);
    }
}

TEST_F(TreeCache, DamagedCachesAreRefusedLikeMissingOnes)
{
    const Bytes whole = Cache(2);
    Bytes shortByOne = whole;
    shortByOne.pop_back();
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    // Ten bytes end inside the 24-byte header. 70000 vertices are more than a 16-bit index can
    // reach, and index 3 is the first past vertices 0 to 2. 0x7FFFFFFF indices of two bytes each
    // overflow a 32-bit size, so a size check that multiplies in int would let that file through.
    const Case cases[] = {
        {"empty", {}},
        {"header only in part", Bytes(whole.begin(), whole.begin() + 10)},
        {"negative vertex count", Cache(2, -3)},
        {"negative index count", Cache(2, 3, -1)},
        {"too many vertices", Cache(2, 70000)},
        {"frond counts past the data", Cache(2, 3, 3, 100, 6)},
        {"one byte short", shortByOne},
        {"index at the vertex count", Cache(2, 3, 3, 0, 0, 3)},
        {"huge index count", Cache(2, 3, 0x7FFFFFFF)},
    };
    CTree header;
    for (const Case& c : cases)
    {
        TreeGeometry g;
        const std::string path = mDir.Write("t.bin", c.bytes);
        EXPECT_FALSE(CTree::LoadBinary(g, path.c_str(), header)) << c.what;
        // A refusal must leave no half-filled arrays behind, even where the damage sits at the end
        // of the file, as with the bad index.
        EXPECT_EQ(g.branchVertices.Count(), 0) << c.what;
        EXPECT_EQ(g.branchIndices.Count(), 0) << c.what;
    }
    EXPECT_TRUE(mLog.Has("Failed to load "));
    TreeGeometry g;
    EXPECT_FALSE(CTree::LoadBinary(g, mDir.File("missing.bin").c_str(), header));
}

TEST_F(TreeCache, DemoCachesHoldWhatTheirTreeFilesGenerate)
{
    for (const char* path :
         {"courses/zel_demo/trees/oak.xml", "courses/zel_demo/trees/pine.xml", "courses/zel_demo/trees/birch.xml"})
    {
        CTree header;
        ASSERT_EQ(header.LoadXml(path, false), kTreeVersion) << path;
        TreeGeometry cached;
        ASSERT_TRUE(CTree::LoadBinary(cached, ReplaceExtension(path, "bin").GetBuffer(), header)) << path;
        // Generate needs the branches, which the header load above leaves out, so a second tree is
        // loaded in full.
        CTree tree;
        ASSERT_EQ(tree.LoadXml(path, true), kTreeVersion);
        TreeGeometry generated;
        TreeBuildData data;
        tree.Generate(data, generated);
        // The counts are asserted first because the memcmp calls take their size from the cached
        // arrays and would read past shorter generated ones.
        ASSERT_EQ(cached.branchVertices.Count(), generated.branchVertices.Count()) << path;
        ASSERT_EQ(cached.frondVertices.Count(), generated.frondVertices.Count()) << path;
        ASSERT_EQ(cached.frondIndices.Count(), generated.frondIndices.Count()) << path;
        // Compared bit for bit: a generator change that moves even the last bit of one vertex
        // fails here until the .bin files are written again.
        EXPECT_EQ(0, std::memcmp(cached.branchVertices.GetData(), generated.branchVertices.GetData(),
                                 sizeof(MeshVertex) * static_cast<size_t>(cached.branchVertices.Count())));
        EXPECT_EQ(0, std::memcmp(cached.frondVertices.GetData(), generated.frondVertices.GetData(),
                                 sizeof(MeshVertex) * static_cast<size_t>(cached.frondVertices.Count())));
        EXPECT_EQ(cached.bounds.max, generated.bounds.max);
        EXPECT_GT(cached.bounds.max.y, 8.0f) << path << ": a tree, not a shrub";
        EXPECT_EQ(cached.cardViewCount, 4);
    }
}

TEST_F(TreeCache, MutatedInputsAreSurvived)
{
    CTree header;
    zeltest::Mutator bin(11);
    // One seed for each record size, so that the damage reaches both ways of reading a vertex.
    const Bytes seeds[] = {Cache(1), Cache(2)};
    for (const Bytes& seed : seeds)
        for (int i = 0; i < zeltest::FuzzCount(300); ++i)
        {
            TreeGeometry g;
            const std::string path = mDir.Write("m.bin", bin.Mutate(seed));
            // Refusal is a good outcome. A file that still loads, say with only a colour byte
            // changed, must keep its indices inside the vertex array, or a draw would read past
            // its end.
            if (!CTree::LoadBinary(g, path.c_str(), header))
                continue;
            for (uint16_t index : g.branchIndices)
                ASSERT_LT(index, g.branchVertices.Count());
        }

    // A small tree that touches every section: material, card views, a frond generator with two
    // curves, a trunk with a child, and levels.
    const std::string treeXml =
        "<Tree Ver=\"7\"><Material LeafA=\"a/textures/l.dds\"/><CardViews Views=\"3\"><V><Poly NPoints=\"2\">"
        "<P Pos=\"0 0\"/><P Pos=\"1 1\"/></Poly></V></CardViews><FrondGenerators><G Density=\"4\" Blades=\"2\">"
        "<Contour>3 0 0 0.5 1 1 0</Contour><Length>2 0 1 1 0.5</Length></G></FrondGenerators><Branches><B>"
        "<Shape>3 0 0 0 0 0.5 0 2 0 1 0 4 0</Shape><Radius>2 0 1 1 0</Radius><C Time=\"0.5\"><Shape>2 0 0 0 0 1 0 1 0"
        "</Shape><Radius>2 0 1 1 0</Radius></C></B></Branches><Levels><L Sides=\"6\"/><L Sides=\"4\"/></Levels></Tree>";
    zeltest::Mutator xml(12, {"<", ">", "</B>", "<C/>", "\"", "Sides=\"", "NPoints=\"99\"", "1e30", "-1", "nan", "0x"});
    for (int i = 0; i < zeltest::FuzzCount(300); ++i)
    {
        const std::string path = mDir.WriteText("m.xml", xml.Mutate(treeXml));
        CTree tree;
        TreeGeometry g;
        TreeBuildData data;
        // LoadXml returns the version, and 0 on failure. After a refusal the geometry is still
        // empty and the loops below have nothing to check.
        if (tree.LoadXml(path.c_str(), true) > 0)
            tree.Generate(data, g);
        for (uint16_t index : g.branchIndices)
            ASSERT_LT(index, g.branchVertices.Count());
        for (uint16_t index : g.frondIndices)
            ASSERT_LT(index, g.frondVertices.Count());
    }

    zeltest::Mutator curve(13, {",", " ", "0x", "nan", "-", "1e38", "129"});
    for (int i = 0; i < zeltest::FuzzCount(500); ++i)
    {
        Zek::CXmlDocument doc;
        // Only the curve's text is damaged, but a changed byte may also become markup, so what
        // Parse returns goes to ReadCurve unchecked. The text is a key count followed by pairs of
        // time and value.
        const std::string text = "<G><C>" + curve.Mutate(std::string("4, 0 0, 0.3 1, 0.6 0.5, 1 0")) + "</C></G>";
        const Zek::CXmlNode* root = doc.Parse(Zek::CStrL(text.c_str()));
        CScalarSpline s;
        const int n = ReadCurve("C", root, s);
        ASSERT_LE(n, 128);
        // Samples on both sides of the range 0 to 1. The check is written as two comparisons that
        // must hold, so a NaN fails it too.
        for (float t = -0.5f; t <= 1.5f; t += 0.125f)
        {
            const float v = s.Get(t);
            ASSERT_TRUE(v >= 0.0f && v <= 1.0f);
        }
        // The capacity passed in must bound the samples written, however jagged the damaged curve
        // is.
        float values[64], params[64];
        ASSERT_LE(s.SampleAdaptive(0.01f, values, params, 64), 64);
    }
}
