// Tree files, generation of branch and frond meshes, and the cache file, all headless (no renderer: the
// textures stay empty and no GPU geometry is made).
#include "engine/landscape/Tree.h"
#include "engine/landscape/Foliage.h"
#include "engine/landscape/TreeGeometry.h"

#include "tests/support/LogCapture.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Shape is a key count followed by time, x, y, z for each key, here a straight line from the
// origin to (0, 5, 0). Radius is a key count followed by time and value, here falling from 1 to 0.
const char* const kTrunkOnly = "<Branches><B><Shape>2 0 0 0 0 1 0 5 0</Shape><Radius>2 0 1 1 0</Radius></B></Branches>";

// Each test writes its XML into the scratch folder and loads it through Load or Generate; the log
// capture lets it look up the warnings afterwards.
class TreeFiles : public ::testing::Test
{
protected:
    void SetUp() override { mLog.Start(); }
    void TearDown() override { mLog.Stop(); }

    // Returns the path of the written file. A second call with the same name replaces the first
    // text.
    std::string Write(const std::string& xml, const char* name = "tree.xml") { return mDir.WriteText(name, xml); }
    // Returns what LoadXml returns, the file's version or 0. With full false only the header is
    // read. The temporary path lives until the call ends.
    int Load(CTree& tree, const std::string& xml, bool full = true) { return tree.LoadXml(Write(xml).c_str(), full); }
    // Generates the tree of the text into the geometry.
    void Generate(const std::string& xml, TreeGeometry& geometry, TreeBuildData& data, CTree& tree)
    {
        // A failed ASSERT leaves only this helper, and the calling test goes on with an empty
        // geometry. The caller owns the tree and the build data, so it can look into both
        // afterwards.
        ASSERT_GT(Load(tree, xml), 0);
        tree.Generate(data, geometry);
    }

    ScratchDir mDir{"zel_tree_"};
    LogCapture mLog;
};

// The default of 7 is the version the loader expects, so such a file loads without a version
// warning.
std::string Tree(const std::string& body, int version = 7)
{
    return "<Tree Ver=\"" + std::to_string(version) + "\">" + body + "</Tree>";
}

// A trunk with n child branches along it, each with the given inner text.
std::string TrunkWithChildren(int n, const std::string& child)
{
    // The trunk is 5 high and its radius curve falls from 1 to 0.2. The children come after Shape
    // and Radius, since the elements from there on are read as branches.
    std::string s = "<Branches><B><Shape>2 0 0 0 0 1 0 5 0</Shape><Radius>2 0 1 1 0.2</Radius>";
    for (int i = 0; i < n; ++i)
        s += child;
    return s + "</B></Branches>";
}

}  // namespace

TEST_F(TreeFiles, OldFileWarnsRewritesTexturesAndGetsFourCardViews)
{
    CTree tree;
    EXPECT_EQ(Load(tree, Tree("<Material LeafA=\"x/y/textures/leaf.dds\" BranchN=\"$flat_dxt5nm\" "
                              "BranchA=\"bark.dds\" Wind=\"2\"/><CardViews Views=\"6\"/>",
                              5)),
              5);
    EXPECT_TRUE(mLog.Has("Trying to load a tree file with version 5. Expected version 7. Consider re-saving the tree "
                         "file("));
    // In files before version 7 a name is cut down to its textures folder, one level above the
    // tree's own. A name without a folder, such as bark.dds, stays as it is.
    EXPECT_TRUE(tree.GetMaterial().leafA == "../textures/leaf.dds");
    EXPECT_TRUE(tree.GetMaterial().branchA == "bark.dds");
    // The file names no LeafN, so this is the default normal map.
    EXPECT_TRUE(tree.GetMaterial().leafN == "$flat_dxt5nm");
    EXPECT_EQ(tree.GetMaterial().wind, 2.0f);
    // The file asks for six views, but version 5 is too old for that to be read. The default is
    // three side views and one from the top.
    EXPECT_EQ(tree.GetCardViews().count, 4);
    EXPECT_EQ(tree.GetCardViews().views, 3) << "card views are read from version 6 on";
    EXPECT_TRUE(tree.GetCardViews().topView);

    CTree current;
    // A newer version only warns and still loads.
    Load(current, Tree("<Material LeafA=\"x/y/textures/leaf.dds\"/>", 8));
    EXPECT_EQ(current.GetVersion(), 8);
    EXPECT_TRUE(mLog.Has("Trying to load a tree file with version 8. Expected version 7. Consider re-building "
                         "application"));
    EXPECT_TRUE(current.GetMaterial().leafA == "x/y/textures/leaf.dds") << "version 7 on keeps the names";
}

TEST_F(TreeFiles, TextureNamesStayBesideTheTrees)
{
    // One step up is allowed, while two steps or a path from the root are refused. A refused name
    // is replaced by the default of its kind: $default for colour, $flat_dxt5nm for normals.
    CTree tree;
    ASSERT_EQ(Load(tree, Tree("<Material BranchA=\"../../../../etc/passwd.dds\" BranchN=\"/etc/n.dds\" "
                              "LeafA=\"../textures/leaf.dds\" LeafN=\"../../n.dds\"/>")),
              7);
    EXPECT_TRUE(tree.GetMaterial().branchA == "$default");
    EXPECT_TRUE(tree.GetMaterial().branchN == "$flat_dxt5nm");
    EXPECT_TRUE(tree.GetMaterial().leafA == "../textures/leaf.dds") << "one folder up is the course's textures";
    EXPECT_TRUE(tree.GetMaterial().leafN == "$flat_dxt5nm");
    EXPECT_TRUE(mLog.Has("\"../../../../etc/passwd.dds\" leads out of the course and content folders"));
    EXPECT_TRUE(mLog.Has("\"../../n.dds\" leads out of the course and content folders"));
}

TEST_F(TreeFiles, CardViewsAreReadAndBounded)
{
    // Ten records, each claiming twelve points and holding ten, against room for eight records of
    // eight points. Pos.x is 64 times the record's number, so 448 in record 7 shows that the
    // records kept are the first ones and in order.
    std::string records;
    for (int i = 0; i < 10; ++i)
        records += "<V><Poly Pos=\"" + std::to_string(i * 64) +
                   " 8\" Size=\"64 128\" Root=\"0.5 0\" World=\"4 8\" NPoints=\"12\">"
                   "<P Pos=\"0 0\"/><P Pos=\"1 0\"/><P Pos=\"1 1\"/><P Pos=\"0.5 1\"/><P/><P/><P/><P/><P/><P/>"
                   "</Poly></V>";
    CTree tree;
    Load(tree, Tree("<CardViews Views=\"9\" TopView=\"true\">" + records + "</CardViews>"), false);
    const TreeCardViews& v = tree.GetCardViews();
    // The top view takes one of the eight places, so at most seven side views remain.
    EXPECT_EQ(v.count, 8);
    EXPECT_EQ(v.views, 7);
    EXPECT_EQ(v.records[7].pos.x, 7 * 64);
    EXPECT_EQ(v.records[2].size.y, 128);
    EXPECT_EQ(v.records[0].world.y, 8.0f);
    EXPECT_EQ(v.records[0].points[3].x, 0.5f);
    EXPECT_EQ(v.records[0].nPoints, 8) << "the count is kept to the points read";

    CTree huge;
    // Adding the top view to this number before limiting it would overflow an int.
    Load(huge, Tree("<CardViews Views=\"2147483647\"/>"), false);
    EXPECT_EQ(huge.GetCardViews().count, 8);
    EXPECT_EQ(huge.GetCardViews().views, 7);

    CTree few;
    Load(few,
         Tree("<CardViews Views=\"2\" TopView=\"0\"><V><Poly NPoints=\"3\"><P Pos=\"1 1\"/></Poly></V>"
              "<V/></CardViews>"),
         false);
    // Without a top view the count is just the side views.
    EXPECT_EQ(few.GetCardViews().count, 2);
    EXPECT_FALSE(few.GetCardViews().topView);
    // Three points are claimed and one is there: the count follows what was read.
    EXPECT_EQ(few.GetCardViews().records[0].nPoints, 1);
    EXPECT_EQ(few.GetCardViews().records[1].nPoints, 0) << "a record without Poly is zeros";
}

TEST_F(TreeFiles, HeaderLoadAndFullLoad)
{
    const std::string xml = Tree(std::string("<Material LeafA=\"l.dds\"/><FrondGenerators Darkening=\"0.5\"><G/></"
                                             "FrondGenerators>") +
                                 TrunkWithChildren(3, "<Any Time=\"0.25\"/>") +
                                 "<Levels><L Sides=\"7\"/><L Tesselation=\"0.5\"/></Levels>");
    CTree header;
    EXPECT_EQ(Load(header, xml, false), 7);
    // The header load stops short of generators, branches and levels, but gives the material and
    // card views that LoadBinary needs beside a cache.
    EXPECT_EQ(header.GetRoot(), nullptr);
    EXPECT_EQ(header.GetFrondGenerators().Count(), 0);
    EXPECT_TRUE(header.GetMaterial().leafA == "l.dds");
    EXPECT_EQ(header.GetCardViews().count, 4);

    CTree tree;
    Load(tree, xml);
    ASSERT_NE(tree.GetRoot(), nullptr);
    // The children here are called Any: their place decides, not their name.
    ASSERT_EQ(tree.GetRoot()->children.Count(), 3) << "every element after Shape and Radius is a child";
    EXPECT_EQ(tree.GetRoot()->children[1]->time, 0.25f);
    EXPECT_EQ(tree.GetRoot()->children[1]->GetLevel(), 1);
    // Depth counts the trunk as well, so a trunk with plain children has 2.
    EXPECT_EQ(tree.GetRoot()->GetDepth(), 2);
    EXPECT_EQ(tree.GetFrondGenerators().Count(), 1);
    EXPECT_EQ(tree.GetDarkening(), 0.5f);
    EXPECT_EQ(tree.GetLevelCount(), 2);
    EXPECT_EQ(tree.GetLevel(0).sides, 7);
    EXPECT_EQ(tree.GetLevel(0).radius, 0.2f) << "a missing radius is 0.2 on the trunk";
    EXPECT_EQ(tree.GetLevel(1).radius, 0.9f) << "and 0.9 deeper";
    EXPECT_EQ(tree.GetLevel(2).radius, 0.2f) << "levels the file leaves out keep the constructed values";
    EXPECT_EQ(tree.GetLevel(2).sides, 4);

    // The same object held a full tree before. A failed load must drop it, or the caller could go
    // on with the branches of another file.
    EXPECT_EQ(Load(tree, "<Tree Ver=\"7\""), 0);
    EXPECT_TRUE(mLog.Has("Could not load tree: "));
    EXPECT_EQ(tree.GetRoot(), nullptr);
    // Well-formed XML without Ver also gives 0, so callers can take a result above 0 as success.
    EXPECT_EQ(Load(tree, "<Tree/>"), 0) << "no version reads as failure";
}

TEST_F(TreeFiles, DepthAndLevelRecordsAreBounded)
{
    // Twenty wrappers around one branch make 21 levels, and 18 level records follow; both run past
    // the limit of 16.
    std::string nested = "<B/>";
    for (int i = 0; i < 20; ++i)
        nested = "<B><Shape>2 0 0 0 0 1 0 1 0</Shape><Radius>2 0 1 1 1</Radius>" + nested + "</B>";
    std::string levels;
    for (int i = 0; i < 18; ++i)
        levels += "<L Sides=\"3\"/>";
    CTree tree;
    Load(tree, Tree("<Branches>" + nested + "</Branches><Levels>" + levels + "</Levels>"));
    EXPECT_EQ(tree.GetRoot()->GetDepth(), kTreeMaxLevels);
    EXPECT_EQ(tree.GetLevelCount(), kTreeMaxLevels);
    EXPECT_TRUE(mLog.Has("deeper than 16 levels"));
    TreeGeometry geometry;
    TreeBuildData data;
    tree.Generate(data, geometry);
    // Each level holds one branch, so the number of branches built equals the depth that was kept.
    EXPECT_EQ(static_cast<int>(data.branches.size()), kTreeMaxLevels);
}

TEST_F(TreeFiles, DefaultTrunkIsAFourSidedTubeWithATip)
{
    CTree tree;
    TreeGeometry g;
    TreeBuildData data;
    Generate(Tree("<Branches><B/></Branches>"), g, data, tree);
    ASSERT_EQ(data.branches.size(), 1u);
    EXPECT_EQ(data.branches[0].sampleCount, 2);
    // Two rings of 4 + 1 vertices and one tip make 11. The sides take 4 x 2 triangles and the tip
    // 4, which is 12 x 3 = 36 indices. Vertices 0 to 4 are the base ring, 5 to 9 the top ring and
    // 10 the tip.
    ASSERT_EQ(g.branchVertices.Count(), 11);
    EXPECT_EQ(g.branchIndices.Count(), 36);
    const MeshVertex& v0 = g.branchVertices[0];
    EXPECT_NEAR(v0.position.x, 0.0f, 1e-6f);
    EXPECT_NEAR(v0.position.z, 0.2f, 1e-6f);
    // The normal points straight out from the axis, as the position does.
    EXPECT_NEAR(v0.normal.z, 1.0f, 1e-6f);
    EXPECT_NEAR(g.branchVertices[1].position.x, 0.2f, 1e-6f);
    EXPECT_NEAR(g.branchVertices[1].normal.x, 1.0f, 1e-6f);
    EXPECT_EQ(g.branchVertices[4].uv.x, 1.0f) << "the seam vertex closes the texture";
    EXPECT_EQ(g.branchVertices[4].position, v0.position);
    for (int k = 5; k < 10; ++k)
        EXPECT_NEAR((g.branchVertices[k].position - Zek::Vector3(0, 5, 0)).Length(), 0.0f, 1e-5f)
            << "the top ring collapses as the radius reaches 0";
    EXPECT_EQ(g.branchVertices[10].position, Zek::Vector3(0, 5, 0));
    // The texture coordinate v runs with the length of the branch, 5 here, and is not scaled to 1.
    EXPECT_EQ(g.branchVertices[10].uv.y, 5.0f);
    EXPECT_EQ(g.frondVertices.Count(), 0);
    EXPECT_FLOAT_EQ(g.bounds.max.y, 5.0f) << "a tree without fronds is bounded by its branches";
    EXPECT_EQ(g.cardViewCount, 4);
}

TEST_F(TreeFiles, ChildrenStartOnTheParentAndWeldOntoIt)
{
    const std::string child = "<C Time=\"0.5\"><Shape>2 0 0 0 0 1 0 2 0</Shape><Radius>2 0 1 1 1</Radius></C>";
    for (bool weld : {true, false})
    {
        CTree tree;
        TreeGeometry g;
        TreeBuildData data;
        Generate(Tree(TrunkWithChildren(1, child) +
                      "<Levels><L Radius=\"0.5\" Sides=\"8\"/><L Sides=\"6\" Radius=\"0.5\" "
                      "Weld=\"" +
                      (weld ? "1" : "0") + "\"/></Levels>"),
                 g, data, tree);
        ASSERT_EQ(data.branches.size(), 2u);
        const TreeBranch& c = *tree.GetRoot()->children[0];
        // Elements 4 to 6 of the matrix are its second column, the Y axis along which a branch
        // grows; 12 to 14 are the translation.
        const Zek::Vector3 y(c.localTransform.m[4], c.localTransform.m[5], c.localTransform.m[6]);
        EXPECT_NEAR(y.y, 0.0f, 1e-5f) << "the child's Y axis is horizontal on a vertical trunk";
        // Half way up a trunk of 5.
        EXPECT_NEAR(c.worldTransform.m[13], 2.5f, 1e-4f);
        // The trunk's radius at 0.5 along it: 0.5 x (1 - 0.8 x 0.5) = 0.3.
        const BranchInfo& info = data.branches[1];
        for (int l = 0; l < info.ringSize; ++l)
        {
            const Zek::Vector3 p = g.branchVertices[info.vertexBase + l].position;
            // The ring at vertexBase is the child's first. Welded, its vertices lie near the
            // trunk's surface, about 0.3 from the axis; otherwise they circle a point on the axis
            // and stay closer. The limit of 0.25 separates the two.
            const float fromAxis = std::sqrt(p.x * p.x + p.z * p.z);
            EXPECT_EQ(fromAxis > 0.25f, weld)
                << (weld ? "welded onto the trunk's surface" : "around the attachment point inside the trunk");
        }
    }
}

TEST_F(TreeFiles, GuardsAgainstShapesTheMeshCannotTake)
{
    struct Case
    {
        const char* what;
        std::string xml;
        int branches;
        bool trunkMesh;
    };
    // The third number is how many branches are recorded, the last whether the trunk gets a tube.
    // In the keyless case R fills the place of Radius and is not counted as a child, which leaves
    // the trunk and C.
    const Case cases[] = {
        {"child past the parent's last sample", Tree(TrunkWithChildren(1, "<C Time=\"4\"/>")), 2, true},
        {"one-key shape", Tree("<Branches><B><Shape>1 0 0 0 0</Shape></B></Branches>"), 1, false},
        {"keyless shape with a child", Tree("<Branches><B><Shape>0</Shape><R/><C/></B></Branches>"), 2, false},
        {"no sides", Tree(std::string(kTrunkOnly) + "<Levels><L Sides=\"0\"/></Levels>"), 1, false},
        {"negative sides", Tree(std::string(kTrunkOnly) + "<Levels><L Sides=\"-5\"/></Levels>"), 1, false},
        {"lowest sides", Tree(std::string(kTrunkOnly) + "<Levels><L Sides=\"-2147483648\"/></Levels>"), 1, false},
    };
    for (const Case& c : cases)
    {
        CTree tree;
        TreeGeometry g;
        TreeBuildData data;
        Generate(c.xml, g, data, tree);
        EXPECT_EQ(static_cast<int>(data.branches.size()), c.branches) << c.what;
        // A branch without a tube keeps its record with a vertex count of 0, so its children and
        // the indices into data.branches still hold.
        EXPECT_EQ(data.branches[0].vertexCount > 0, c.trunkMesh) << c.what;
        // One check covers the three coordinates, as a NaN or infinity in one of them makes the
        // sum NaN or infinite.
        for (const MeshVertex& v : g.branchVertices)
            ASSERT_TRUE(std::isfinite(v.position.x + v.position.y + v.position.z)) << c.what;
        for (uint16_t i : g.branchIndices)
            ASSERT_LT(i, g.branchVertices.Count()) << c.what;
    }
}

// A level whose sides no mesh can hold makes the tree impossible to build: the full load refuses it (the
// header load, which a cached tree needs, does not read the levels), and the foliage skips the tree with
// its own warning. Were such a level set anyway, the branch is left without a tube.
TEST_F(TreeFiles, SidesNoMeshCanHoldRefuseTheTree)
{
    // A ring has sides + 1 vertices, and the shortest tube has two rings and a tip. 32766 sides
    // give 2 x 32767 + 1 = 65535 vertices; 32767 would give 65537, more than 16-bit indices can
    // address. Larger texts are read as the highest int, so the message names 2147483647 for them.
    const struct
    {
        const char* sides;
        bool loads;
        const char* line;
    } cases[] = {
        {"32766", true, nullptr},
        {"32767", false, "level 0 has 32767 sides, more than a branch mesh holds (32766): the tree cannot be built"},
        {"2147483647", false, "level 0 has 2147483647 sides, more than a branch mesh holds (32766)"},
        {"4294967295", false, "level 0 has 2147483647 sides, more than a branch mesh holds (32766)"},
        {"99999999999999999999", false, "level 0 has 2147483647 sides"},
    };
    for (const auto& c : cases)
    {
        mLog.Start();
        const std::string xml = Tree(std::string(kTrunkOnly) + "<Levels><L Sides=\"" + c.sides + "\"/></Levels>", 6);
        CTree tree;
        // The file says version 6, so 6 means success here.
        EXPECT_EQ(Load(tree, xml), c.loads ? 6 : 0) << c.sides;
        CTree header;
        EXPECT_EQ(Load(header, xml, false), 6) << c.sides;
        if (c.line)
        {
            EXPECT_TRUE(mLog.Has(c.line)) << c.sides;
        }

        // Through the foliage loader, without a cache: the tree is generated or skipped with the warning.
        FoliageTreeType type;
        const std::string path = Write(xml, "uncached.xml");
        // The loader's result and the warning have to agree: a tree is either generated or
        // reported, never dropped in silence.
        EXPECT_EQ(gFoliage.LoadTree(path.c_str(), type), c.loads) << c.sides;
        EXPECT_EQ(mLog.Has("correctly named in 'foliage.xml'"), !c.loads) << c.sides;
        type.Clear();
    }

    // For the last value even sides + 1 overflows an int, so the generator has to test the sides
    // before it works out a ring size.
    for (const int sides : {32767, 2000000000, 2147483647})
    {
        CTree tree;
        TreeGeometry g;
        TreeBuildData data;
        ASSERT_GT(Load(tree, Tree(kTrunkOnly)), 0);
        // Set after the load, which goes round the loader's own check and leaves the generator to
        // catch it.
        tree.GetLevel(0).sides = sides;
        tree.Generate(data, g);
        ASSERT_EQ(data.branches.size(), 1u) << sides;
        EXPECT_EQ(data.branches[0].vertexCount, 0) << sides;
        EXPECT_EQ(g.branchVertices.Count(), 0) << sides;
        EXPECT_TRUE(mLog.Has("a branch of " + std::to_string(sides) + " sides is too large to build")) << sides;
    }
}

// Every number of a tree file, one at a time, set to a count or value near the ends of what the file can
// say: the loader and the generator must size nothing from it unchecked (run under the sanitizers).
TEST_F(TreeFiles, NumbersNearTheLimitsInEveryAttribute)
{
    // Holds the attributes of material, cards, fronds, branches and levels in valid form, so each
    // variant differs from a working tree in one value. The key lists of Shape and Radius are not
    // in quotes and stay as they are.
    const std::string seed = Tree(
        "<Material Wind=\"1\" AlphaRef=\"0.5\"/>"
        "<CardViews Views=\"3\" TopView=\"true\"><V><Poly Pos=\"0 0\" Size=\"64 64\" Root=\"0.5 0\" World=\"4 8\" "
        "NPoints=\"3\"><P Pos=\"0 0\"/><P Pos=\"1 0\"/><P Pos=\"1 1\"/></Poly></V></CardViews>"
        "<FrondGenerators Darkening=\"0.5\"><G Level=\"1\" Start=\"0.2\" Stop=\"0.9\" Density=\"3\" FrondFreq=\"2\" "
        "Length=\"1 0.2\" ForceAccuracy=\"8\" Blades=\"2\" TessLength=\"0.5\" TessWidth=\"0.5\" "
        "GravityStrength=\"0.5 0.1\" Width=\"0.4 0.1\" Height=\"0.3 0.1\"/></FrondGenerators>"
        "<Branches><B Time=\"0\"><Shape>2 0 0 0 0 1 0 5 0</Shape><Radius>2 0 1 1 0.2</Radius>"
        "<C Time=\"0.5\"><Shape>2 0 0 0 0 1 0 2 0</Shape><Radius>2 0 1 1 0</Radius></C>"
        "<C Time=\"0.8\"><Shape>2 0 0 0 0 1 0 1.5 0</Shape><Radius>2 0 1 1 0</Radius></C></B></Branches>"
        "<Levels><L Sides=\"6\" Tesselation=\"0.2\" Radius=\"0.3\" Tile=\"1 2\" Displacement=\"0.05\"/>"
        "<L Sides=\"4\" Tesselation=\"0.1\" Radius=\"0.5\"/></Levels>",
        6);
    const char* const numbers[] = {"2147483647", "4294967295", "-2147483648", "65536", "1e38", "-1e38", "nan", "inf"};
    int variants = 0;
    // Steps from one quoted value to the next: q is the opening quote and end the closing one. The
    // search runs on the seed, which never changes, so the positions hold while the copies are
    // edited. Ver comes first and is replaced like the others.
    for (size_t q = seed.find('"'); q != std::string::npos;)
    {
        const size_t end = seed.find('"', q + 1);
        if (end == std::string::npos)
            break;
        for (const char* number : numbers)
        {
            std::string text = seed;
            // The whole value goes, so a pair such as "64 64" becomes a single number and its
            // second part is missing as well.
            text.replace(q + 1, end - q - 1, number);
            CTree tree;
            // Refusing the file is a valid answer, for example when Sides is too large.
            if (Load(tree, text) == 0)
                continue;
            TreeGeometry g;
            TreeBuildData data;
            tree.Generate(data, g);
            ++variants;
            ASSERT_LE(g.branchVertices.Count(), kTreeMaxMeshVertices) << text;
            ASSERT_LE(g.frondVertices.Count(), kTreeMaxMeshVertices) << text;
            for (uint16_t i : g.branchIndices)
                ASSERT_LT(i, g.branchVertices.Count()) << text;
            for (uint16_t i : g.frondIndices)
                ASSERT_LT(i, g.frondVertices.Count()) << text;
        }
        q = seed.find('"', end + 1);
    }
    // 38 values with 8 numbers each make 304 texts. More than 200 must load and generate, or the
    // checks above would pass merely because nearly everything was refused.
    EXPECT_GT(variants, 200);
}

TEST_F(TreeFiles, BranchCountAndVertexCountAreLimited)
{
    CTree many;
    TreeGeometry g;
    TreeBuildData data;
    // The trunk and 600 children are 601 branches. Three sides keep a child to about 2 x 4 + 1 = 9
    // vertices, so the branch limit is met long before the vertex limit.
    Generate(Tree(TrunkWithChildren(600, "<C/>") + "<Levels><L/><L Sides=\"3\"/></Levels>"), g, data, many);
    EXPECT_EQ(static_cast<int>(data.branches.size()), kTreeMaxBranches) << "the 513th branch is skipped";
    EXPECT_TRUE(mLog.Has("only the first 512 branches are generated"));
    // The trunk is the first branch, so children[510] is the 512th and children[511] the 513th. A
    // skipped branch has no info, and code that follows the pointer has to expect null.
    EXPECT_EQ(many.GetRoot()->children[511]->info, nullptr);
    EXPECT_NE(many.GetRoot()->children[510]->info, nullptr);

    CTree wide;
    TreeGeometry w;
    TreeBuildData wdata;
    // A child with 200 sides takes 2 x 201 + 1 = 403 vertices. 300 of them would need 120900, and
    // only about 162 fit within 16-bit indices.
    Generate(Tree(TrunkWithChildren(300, "<C/>") + "<Levels><L/><L Sides=\"200\"/></Levels>"), w, wdata, wide);
    EXPECT_LT(static_cast<int>(wdata.branches.size()), 301);
    EXPECT_GT(w.branchVertices.Count(), 60000) << "the tree keeps what fits";
    EXPECT_LE(w.branchVertices.Count(), kTreeMaxMeshVertices);
    EXPECT_TRUE(mLog.Has("the branch mesh stops at"));
}

TEST_F(TreeFiles, FrondsArePlacedAlongTheBranches)
{
    struct Case
    {
        const char* generator;
        int fronds;
    };
    // With FrondFreq 3 each of the nine sites that remain carries three fronds. Level 1 gives none
    // because the tree is a bare trunk. A length of 0.05 is below the 0.1 that is already left
    // out.
    const Case cases[] = {
        // Ten steps on the 5 m trunk, a site at each. The default length curve falls from 1 to 0 along the
        // range, so the frond of the last site, at 0.9, is 0.1 m long and is left out.
        {"<G/>", 9},
        {"<G><Length>2 0 1 1 1</Length></G>", 10},
        {"<G Enabled=\"false\"/>", 0},
        {"<G Level=\"1\"/>", 0},
        {"<G Density=\"0.1\"/>", 0},
        {"<G FrondFreq=\"3\"/>", 27},
        {"<G Length=\"0.05 0\"/>", 0},
    };
    for (const Case& c : cases)
    {
        CTree tree;
        TreeGeometry g;
        TreeBuildData data;
        Generate(Tree(std::string("<FrondGenerators>") + c.generator + "</FrondGenerators><Branches><B/></Branches>"),
                 g, data, tree);
        EXPECT_EQ(static_cast<int>(data.fronds.size()), c.fronds) << c.generator;
    }
}

TEST_F(TreeFiles, FrondSitesAdvanceByRunningSums)
{
    CTree tree;
    TreeGeometry g;
    TreeBuildData data;
    // The constant length curve keeps every frond long enough, so none is left out and the count
    // of fronds can stand for the steps.
    Generate(Tree("<FrondGenerators><G Start=\"0.1\" Stop=\"0.7\" Density=\"6\"><Length>2 0 1 1 1</Length></G>"
                  "</FrondGenerators><Branches><B/></Branches>"),
             g, data, tree);
    // One site per step and one frond per site: the fronds are the steps.
    const int f = static_cast<int>(data.fronds.size());
    ASSERT_GT(f, 10);
    const float dt = (0.7f - 0.1f) / static_cast<float>(f);
    const float du = 1.0f / static_cast<float>(f);
    float t = 0.1f, u = 0.0f;
    bool roundsApart = false;
    // Repeats the generator's additions in the same order and compares exactly. A generator that
    // computed t as start + k x dt would round differently, and its trees would no longer match
    // their cache files byte for byte.
    for (int k = 0; k < f; ++k, t += dt, u += du)
    {
        EXPECT_EQ(data.fronds[k].t, t) << k;
        EXPECT_EQ(data.fronds[k].u, u) << k;
        const float stepped = static_cast<float>(k) / static_cast<float>(f);
        // Looks for a step where the product form differs from the sum; without one the exact
        // comparison could not tell the two ways apart.
        roundsApart = roundsApart || stepped != u || 0.1f + 0.6f * stepped != t;
    }
    EXPECT_TRUE(roundsApart) << "the case must tell the sums from the step number";
}

TEST_F(TreeFiles, FrondCentreLinesAndBlades)
{
    CTree tree;
    TreeGeometry g;
    TreeBuildData data;
    Generate(
        Tree("<FrondGenerators Darkening=\"1\"><G Length=\"2 0\" GravityStrength=\"1 0\"/><G ForceAccuracy=\"-3\"/>"
             "</FrondGenerators><Branches><B/></Branches>"),
        g, data, tree);
    ASSERT_GE(data.fronds.size(), 2u);
    // The first frond comes from the first generator and the last from the second, so one tree
    // covers both settings.
    const FrondInstance& f = data.fronds[0];
    ASSERT_EQ(f.centreline.GetNumKeys(), 10);
    EXPECT_EQ(f.centreline.GetTimes()[9], 1.0f);
    EXPECT_LT(f.centreline.GetPoints()[9].y, f.centreline.GetPoints()[1].y + 2.0f) << "gravity pulls the tip down";
    const FrondInstance& last = data.fronds.back();
    // Two keys are the fewest that still give a line.
    EXPECT_EQ(last.centreline.GetNumKeys(), 2) << "a negative ForceAccuracy counts as 0";
    EXPECT_TRUE(mLog.Has("ForceAccuracy -3 is read as 0"));

    // Default contour: two samples across, alpha 0 on the base row, darkened base, white tip.
    ASSERT_GT(f.vertexCount, 2);
    // The rows run from base to tip with two vertices each: 0 and 1 are the base row, 2 starts the
    // next and the last vertex is at the tip.
    const MeshVertex* v = &g.frondVertices[f.vertexBase];
    EXPECT_EQ(v[0].colour.a, 0);
    EXPECT_EQ(v[0].colour.r, 0) << "Darkening 1 blackens the base";
    EXPECT_EQ(v[f.vertexCount - 1].colour.r, 255);
    EXPECT_EQ(v[2].colour.a, 255);
    EXPECT_EQ(v[0].uv.x, 0.0f);
    EXPECT_EQ(v[1].uv.x, 1.0f);
    for (int i = 0; i < g.frondIndices.Count(); ++i)
        ASSERT_LT(g.frondIndices[i], g.frondVertices.Count());
    // Lighting relies on unit normals, also where a frond bends.
    for (const MeshVertex& fv : g.frondVertices)
        ASSERT_NEAR(fv.normal.Length(), 1.0f, 1e-4f);
}

TEST_F(TreeFiles, FrondMeshStopsBeforeTheIndexLimit)
{
    CTree tree;
    TreeGeometry g;
    TreeBuildData data;
    // About 200 x 5 sites with 30 fronds each are some 30000 fronds, far more than the vertices
    // allow. The list of fronds stays complete, as only the mesh is cut short.
    Generate(Tree("<FrondGenerators><G Density=\"200\" FrondFreq=\"30\" Blades=\"3\" Length=\"2 0\">"
                  "<Length>2 0 1 1 1</Length></G></FrondGenerators><Branches><B/></Branches>"),
             g, data, tree);
    EXPECT_GT(data.fronds.size(), 20000u);
    EXPECT_GT(g.frondVertices.Count(), 60000) << "the tree keeps what fits";
    EXPECT_LE(g.frondVertices.Count(), kTreeMaxMeshVertices);
    EXPECT_TRUE(mLog.Has("the frond mesh stops at"));
    for (int i = 0; i < g.frondIndices.Count(); ++i)
        ASSERT_LT(g.frondIndices[i], g.frondVertices.Count());
}

TEST_F(TreeFiles, GenerationIsRepeatable)
{
    // The variation settings and displacements draw on random numbers, so equal results need the
    // same starting state in each generation. The demo caches depend on this, since they are
    // compared with freshly generated trees.
    const std::string xml =
        Tree("<FrondGenerators Darkening=\"0.3\"><G Density=\"6\" Length=\"1 0.5\" AngleVar=\"0.4\" Roll=\"0.2 0.1\" "
             "GravityStrength=\"2 1\" DisturbanceStrength=\"1 1\" CurlStrength=\"0.5\" Blades=\"3\" Level=\"1\">"
             "<Contour>3 0 0 0.5 1 1 0</Contour></G></FrondGenerators>" +
             TrunkWithChildren(5, "<C Time=\"0.7\"><Shape>3 0 0 0 0 0.5 0.2 1 0 1 0 2 0.5</Shape></C>") +
             "<Levels><L Displacement=\"0.1\" Sides=\"6\"/><L Displacement=\"0.05\"/></Levels>");
    std::vector<uint8_t> first;
    for (int run = 0; run < 2; ++run)
    {
        CTree tree;
        TreeGeometry g;
        TreeBuildData data;
        Generate(xml, g, data, tree);
        ASSERT_GT(g.frondVertices.Count(), 0);
        // Gathers the branch vertices and then the frond vertices as raw bytes, so a difference in
        // a single bit shows.
        std::vector<uint8_t> bytes(
            reinterpret_cast<const uint8_t*>(g.branchVertices.GetData()),
            reinterpret_cast<const uint8_t*>(g.branchVertices.GetData() + g.branchVertices.Count()));
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(g.frondVertices.GetData()),
                     reinterpret_cast<const uint8_t*>(g.frondVertices.GetData() + g.frondVertices.Count()));
        if (run == 0)
            first = bytes;
        else
            EXPECT_TRUE(bytes == first) << "two generations give the same bytes";
        // A second generation of the same object repeats it too.
        tree.Generate(data, g);
        // The bytes in first begin with the branch vertices, so its front part can be compared
        // directly.
        EXPECT_EQ(0, std::memcmp(g.branchVertices.GetData(), first.data(),
                                 sizeof(MeshVertex) * static_cast<size_t>(g.branchVertices.Count())));
    }
}

TEST(TreeGeometryViews, CardViewStepsFollowTheSideViewCount)
{
    TreeGeometry g;
    TreeCardViews views;
    views.count = 5;
    views.views = 4;
    views.topView = true;
    g.SetCardViews(views);
    EXPECT_EQ(g.cardViewCount, 5);
    // Four side views are 90 degrees apart, and the step is slightly wider at 90.025. An angle
    // times viewScale gives the view's number, and even 360 degrees stays below 4, at about 3.999.
    // The half step is 90.025 / 2.
    EXPECT_FLOAT_EQ(g.viewScale, 1.0f / 90.025f);
    EXPECT_FLOAT_EQ(g.viewHalfStep, 45.0125f);

    TreeGeometry none;
    // A value that no calculation here would give, so finding it afterwards proves that it was not
    // written.
    none.viewScale = 7.0f;
    TreeCardViews empty;
    empty.count = 0;
    none.SetCardViews(empty);
    // At least one record is kept even for a count of 0.
    EXPECT_EQ(none.cardViewCount, 1);
    EXPECT_EQ(none.cardViews[0].nPoints, 4);
    EXPECT_EQ(none.viewScale, 7.0f) << "no side views leave the steps alone";
}

TEST(TreeTangent, TangentFollowsTheDirectionAndHandedness)
{
    // N x V = (0, 0, -1) is the tangent. Its cross product with V is (0, -1, 0), which points
    // against N, so w is -1. Caches of version 1 go through the same sum when they are loaded.
    const Zek::Vector4 t = ComputeTangent(Zek::Vector3(0, 1, 0), Zek::Vector3(1, 0, 0));
    EXPECT_EQ(t.x, 0.0f);
    EXPECT_EQ(t.z, -1.0f);
    EXPECT_EQ(t.w, -1.0f);
}

TEST(TreeRandomSource, SequenceIsTheLinearCongruence)
{
    TreeRandom r;
    // A new source starts at state 0, and each step takes state x 69069 + 1 and returns the low 15
    // bits: first 1, then 69070 - 65536 = 3534. The sequence must not change, or generated trees
    // would differ from their caches.
    EXPECT_EQ(r.Next(), 1);
    EXPECT_EQ(r.Next(), 69070 & 0x7FFF);
    // The product wraps modulo 2 to the power of 32, which is well defined for unsigned numbers;
    // with a signed state it would be an overflow.
    r.state = 0xFFFFFFFFu;
    EXPECT_EQ(r.Next(), static_cast<int>((0xFFFFFFFFu * 69069u + 1u) & 0x7FFFu));
    r.state = 0;
    for (int i = 0; i < 1000; ++i)
    {
        // Unit may return 0 but must stay below 1, so that a value scaled by n never reaches n
        // itself.
        const float u = r.Unit();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
}
