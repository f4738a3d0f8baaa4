// The glTF importer on the recording GL stand-in. The stand-in maps every buffer onto one shared block,
// so vertex contents are checked through Gltf_ReadPrimitive into memory here and in the GL test.
#include "tests/engine/render/GltfFixtures.h"
#include "tests/engine/render/RendererFixture.h"
#include "tests/support/Mutate.h"

#include "engine/render/Gltf.h"
#include "engine/render/Mesh.h"
#include "tests/support/Scratch.h"

#include <chrono>
#include <cmath>
#include <sys/stat.h>

using Zek::Vector3;

namespace
{

class GltfTest : public RendererFixture
{
protected:
    // Room for the largest mesh of these cases in the stand-in's mapped block.
    void Configure(GlRecorder::FakeState& f) override { f.mapped.resize(8u << 20); }
    // The base set-up runs first. The "sub" folder has to exist before a test saves into it,
    // because Builder::Save creates no folders.
    void SetUp() override
    {
        RendererFixture::SetUp();
        mkdir((mDir + "/sub").c_str(), 0755);
    }
    std::string Path(const std::string& name) const { return mScratch.File(name); }

    // Must stay declared before mDir: members are initialized in declaration order, and mDir is
    // read from this object.
    ScratchDir mScratch{"zel_gltf_"};
    const std::string mDir = mScratch.Path();
};

// Deletes the model directly instead of dropping a reference. That fits a model fresh from
// Gltf_LoadFile, whose reference count the first test expects to be 0.
struct ModelDeleter
{
    void operator()(GltfModel* m) const { delete m; }
};
using ModelPtr = std::unique_ptr<GltfModel, ModelDeleter>;

// Compares in storage order, by columns, with the translation in elements 12 to 14. The tolerance
// absorbs the rounding of rotations such as 0.70710678.
void ExpectMatrixNear(const Zek::Matrix4& a, const float* b)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b[i], 1e-5f) << "element " << i;
}

// What every form of the standard model must give.
void ExpectStandardModel(const GltfModel& model, const std::string& path)
{
    // A failed ASSERT leaves only this helper, not the calling test, so the caller's loop still
    // goes on to the next file form. The counts are asserted before elements are read, so that a
    // short array ends the check instead of being indexed past its end.
    ASSERT_EQ(model.nodes.Count(), 7);
    ASSERT_EQ(model.rootNodes.Count(), 4);
    const int16_t roots[4] = {0, 4, 5, 6};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(model.rootNodes[i], roots[i]);
    ASSERT_EQ(model.nodes[0].children.Count(), 2);
    EXPECT_EQ(model.nodes[0].children[1], 2);
    EXPECT_EQ(model.nodes[2].children[0], 3);

    // Node 0: scale only.
    EXPECT_EQ(model.nodes[0].scale, Vector3(2, 2, 2));
    const float s2[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    ExpectMatrixNear(model.nodes[0].local, s2);
    // Node 1: translation and 90 degrees about +y: x goes to -z.
    const GltfNode& n1 = model.nodes[1];
    EXPECT_EQ(n1.translation, Vector3(1, 2, 3));
    EXPECT_NEAR(n1.rotation.y, 0.70710678f, 1e-6f);
    // Each group of four is a column: x goes to (0, 0, -1), y stays, z goes to (1, 0, 0), and the
    // last column is the translation (1, 2, 3).
    const float trs[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 2, 3, 1};
    ExpectMatrixNear(n1.local, trs);
    EXPECT_EQ(n1.mesh, 0);
    EXPECT_EQ(n1.skin, -1);
    // Node 2: a matrix, the separate parts left at their defaults.
    const GltfNode& n2 = model.nodes[2];
    // The matrix goes into `local` only; it is not split into translation, rotation and scale, so
    // code reading those parts sees the defaults for such a node.
    EXPECT_EQ(n2.local.GetTranslation(), Vector3(4, 5, 6));
    EXPECT_EQ(n2.translation, Vector3(0, 0, 0));
    EXPECT_EQ(n2.rotation, Zek::Quaternion(0, 0, 0, 1));
    EXPECT_EQ(n2.scale, Vector3(1, 1, 1));
    EXPECT_EQ(n2.mesh, -1);

    // The skin and its joints.
    EXPECT_EQ(model.nodes[3].skin, 0);
    // `skin` and `jointOfSkin` are separate relations: node 3 is drawn with skin 0 but is no joint
    // of it, while nodes 4 and 5 are its joints. -1 means none.
    EXPECT_EQ(model.nodes[3].jointOfSkin, -1);
    EXPECT_EQ(model.nodes[4].jointOfSkin, 0);
    EXPECT_EQ(model.nodes[5].jointOfSkin, 0);
    ASSERT_EQ(model.skins.Count(), 1);
    const GltfSkin& skin = model.skins[0];
    ASSERT_EQ(skin.joints.Count(), 2);
    EXPECT_EQ(skin.joints[1], 5);
    EXPECT_EQ(skin.skeleton, 4);
    ASSERT_EQ(skin.inverseBindMatrices.Count(), 2);
    EXPECT_EQ(skin.inverseBindMatrices[0].GetTranslation(), Vector3(-1, 0, 0));
    EXPECT_EQ(skin.inverseBindMatrices[1].GetTranslation(), Vector3(0, -2, 0));

    // Meshes: two accepted primitives and three refused ones; a skinned mesh; a mesh without primitives.
    ASSERT_EQ(model.meshes.Count(), 3);
    const Mesh* m0 = model.meshes[0];
    ASSERT_NE(m0, nullptr);
    // Meshes are named after the file and their index, which keeps them distinct within one model
    // and between the three file forms.
    EXPECT_STREQ(m0->GetName().GetBuffer(), (path + "/0").c_str());
    EXPECT_EQ(m0->ownerModel, &model);
    // All five primitives keep a submesh, the refused ones an empty one, so submesh i still stands
    // for primitive i of the file.
    ASSERT_EQ(m0->GetSubmeshCount(), 5);
    ASSERT_TRUE(m0->GetVertexBuffer());
    // Only accepted primitives take up room: 3 + 4 vertices and 3 + 6 indices.
    EXPECT_EQ(m0->GetVertexBuffer()->count, 7);
    EXPECT_EQ(m0->GetIndexCount(), 9);
    EXPECT_FALSE(m0->Uses32BitIndices());
    // Primitive A has 16-bit indices and B has 8-bit ones; both end up in one 16-bit index buffer.
    EXPECT_EQ(m0->vertexLayout, gLayoutP3NTG);
    const Submesh& a = m0->submeshes[0];
    const Submesh& b = m0->submeshes[1];
    EXPECT_EQ(a.firstIndex, 0);
    EXPECT_EQ(a.indexCount, 3);
    EXPECT_EQ(a.baseVertex, 0);
    // B follows A in the shared buffers. Its indices stay relative to its own vertices and
    // baseVertex shifts them: index 2 of B reads vertex 3 + 2 = 5.
    EXPECT_EQ(b.firstIndex, 3);
    EXPECT_EQ(b.indexCount, 6);
    EXPECT_EQ(b.firstVertex, 3);
    EXPECT_EQ(b.vertexCount, 4);
    EXPECT_EQ(b.baseVertex, 3);
    for (int i = 2; i < 5; ++i)
    {
        EXPECT_EQ(m0->submeshes[i].indexCount, 0) << i;
        EXPECT_EQ(m0->submeshes[i].vertexCount, 0) << i;
    }

    const Mesh* m1 = model.meshes[1];
    ASSERT_NE(m1, nullptr);
    // The same attributes as mesh 0 plus JOINTS_0 and WEIGHTS_0, so the layout with joints and
    // weights is expected.
    EXPECT_EQ(m1->vertexLayout, gLayoutP3NTGJW);
    // The entry stays as null instead of being left out, so the mesh numbers in nodes keep their
    // meaning. Node 6 refers to this one, so users of a node's mesh must allow for null.
    EXPECT_EQ(model.meshes[2], nullptr);

    // Animations.
    ASSERT_EQ(model.animations.Count(), 2);
    const GltfAnimation& walk = model.animations[0];
    EXPECT_STREQ(walk.name.GetBuffer(), "Walk");
    // The duration is the latest key of all samplers: the last keys are at 1.5, 2.0 and 0.5 s.
    EXPECT_FLOAT_EQ(walk.duration, 2.0f);
    ASSERT_EQ(walk.samplers.Count(), 3);
    EXPECT_EQ(walk.samplers[0].interpolation, GLTF_INTERP_LINEAR);
    EXPECT_EQ(walk.samplers[1].interpolation, GLTF_INTERP_STEP);
    ASSERT_EQ(walk.samplers[0].times.Count(), 2);
    EXPECT_FLOAT_EQ(walk.samplers[0].times[1], 1.5f);
    // Values are stored flat: two keys of three floats make 6, and element 5 is z of the second
    // key. The rotation below has two keys of four.
    ASSERT_EQ(walk.samplers[0].values.Count(), 6);
    EXPECT_FLOAT_EQ(walk.samplers[0].values[5], 3.0f);
    const GltfAnimSampler& rot = walk.samplers[1];
    ASSERT_EQ(rot.values.Count(), 8);
    EXPECT_FLOAT_EQ(rot.values[0], -1.0f);  // -127
    // -128 / 127 would be about -1.008; it has to be clamped to -1.
    EXPECT_FLOAT_EQ(rot.values[1], -1.0f);  // -128
    EXPECT_FLOAT_EQ(rot.values[2], 0.0f);
    EXPECT_FLOAT_EQ(rot.values[3], 1.0f);
    // Three channels become two sets, one for each target node in order of first appearance: node
    // 2 with translation and rotation, then node 0 with scale.
    ASSERT_EQ(walk.channelSets.Count(), 2);
    const GltfAnimChannelSet& first = walk.channelSets[0];
    EXPECT_EQ(first.node, 2);
    ASSERT_EQ(first.count, 2);
    EXPECT_EQ(first.pairs[0].property, GLTF_ANIM_TRANSLATION);
    EXPECT_EQ(first.pairs[0].sampler, 0);
    EXPECT_EQ(first.pairs[1].property, GLTF_ANIM_ROTATION);
    EXPECT_EQ(first.pairs[1].sampler, 1);
    EXPECT_EQ(walk.channelSets[1].node, 0);
    EXPECT_EQ(walk.channelSets[1].count, 1);
    EXPECT_EQ(walk.channelSets[1].pairs[0].property, GLTF_ANIM_SCALE);

    // Keys of an unsupported type are dropped, not left unset.
    const GltfAnimation& second = model.animations[1];
    // An animation without a name gets its index as its name.
    EXPECT_STREQ(second.name.GetBuffer(), "1");
    // The sampler itself stays, with empty arrays, so the channel's sampler number is still in
    // range. Code that plays an animation must therefore cope with a sampler that has no keys and
    // with a duration of 0.
    ASSERT_EQ(second.samplers.Count(), 1);
    EXPECT_EQ(second.samplers[0].times.Count(), 0);
    EXPECT_EQ(second.samplers[0].values.Count(), 0);
    EXPECT_EQ(second.duration, 0.0f);
    EXPECT_EQ(second.channelSets.Count(), 1);
}

}  // namespace

// One model is saved in three forms and each has to give the same result. The external form lies
// in a subfolder to show that its buffer is looked for beside the .gltf.
TEST_F(GltfTest, LoadsBase64ExternalAndBinaryForms)
{
    std::string rest;
    const GltfFixtures::Builder b = GltfFixtures::StandardModel(rest);
    b.SaveBase64(Path("inline.gltf"), rest);
    b.SaveExternal(Path("sub/external.gltf"), "external.bin", rest);
    b.SaveGlb(Path("binary.glb"), rest);
    for (const char* name : {"inline.gltf", "sub/external.gltf", "binary.glb"})
    {
        SCOPED_TRACE(name);
        const std::string path = Path(name);
        ModelPtr model(Gltf_LoadFile(path.c_str()));
        ASSERT_TRUE(model) << LogText();
        EXPECT_EQ(model->GetRefCount(), 0);
        ExpectStandardModel(*model, path);
        // Materials are looked up in the library beside the model (none exists here).
        const std::string base = path.substr(0, path.rfind('.'));
        EXPECT_TRUE(LogHas("Failed to load material: " + base + ".Flag_001"));
        EXPECT_TRUE(LogHas("Failed to load material: " + base + ".Default Material"));
    }
    // These lines answer the faults built into StandardModel: the line-mode primitive, the broken
    // index or accessor, and the integer animation keys. The text must match the loader's spelling
    // letter for letter.
    EXPECT_TRUE(LogHas("GLTF: Only triangle lists are supported"));
    EXPECT_TRUE(LogHas("GLTF: Invalid primitive"));
    EXPECT_TRUE(LogHas("Invalid gltf type in animation keryframe"));
}

// Reads single primitives into plain memory, where each vertex can be looked at, with a base
// vertex other than 0 to show where the data lands.
TEST_F(GltfTest, PrimitiveIntoMemory)
{
    std::string rest;
    const GltfFixtures::Builder b = GltfFixtures::StandardModel(rest);
    b.SaveBase64(Path("m.gltf"), rest);
    GltfData* data = Gltf_Parse(Path("m.gltf").c_str(), true);
    ASSERT_NE(data, nullptr);

    // Primitive B (4 vertices, byte indices) written at base vertex 2 of a 6-vertex block.
    const VertexLayout& layout = gRenderer->GetVertexLayout(gLayoutP3NTG);
    // Six vertices are two in front of the base and four for primitive B. The 0xcd filling makes a
    // write before the base visible in the check of vertices[0].
    std::vector<uint8_t> vertices(6 * layout.stride, 0xcd);
    uint16_t indices[6] = {};
    VertexStream stream;
    stream.Set(vertices.data(), layout);
    Submesh sub;
    sub.baseVertex = 2;
    Zek::AABB box;
    const tinygltf::Primitive* primitiveB = Gltf_FindPrimitive(*data, 0, 1);
    ASSERT_NE(primitiveB, nullptr);
    // The `false` asks for 16-bit output, so B's byte indices are widened. They are expected
    // without the base vertex added: 0, 1, 2 and not 2, 3, 4.
    Gltf_ReadPrimitive(*data, *primitiveB, sub, stream, reinterpret_cast<uint8_t*>(indices), false, box);
    const uint16_t expected[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(indices[i], expected[i]);
    EXPECT_FALSE(box.IsValid());  // no min/max in the file
    Vector3 p;
    // Slot 4 is vertex 2 of the primitive, after the base of 2. In the same way slot 5 below is
    // vertex 3 and slot 3 is vertex 1.
    std::memcpy(&p, stream.GetAttributePtr(VA_POSITION, 4), 12);
    EXPECT_EQ(p, Vector3(0, 1, 0));
    Zek::Vector2 uv;
    std::memcpy(&uv, stream.GetAttributePtr(VA_TC0, 5), 8);
    EXPECT_EQ(uv, Zek::Vector2(0, 1));  // the v flip belongs to the mesh, not the primitive
    Zek::Vector4 t;
    std::memcpy(&t, stream.GetAttributePtr(VA_TANGENT, 3), 16);
    EXPECT_NEAR(t.x, 1.0f, 1e-5f);  // generated: u runs along +x
    EXPECT_EQ(vertices[0], 0xcd);   // vertices before the base are untouched

    // Primitive A gives its box from min/max, into 32-bit indices.
    uint32_t wide[3] = {};
    const tinygltf::Primitive* primitiveA = Gltf_FindPrimitive(*data, 0, 0);
    ASSERT_NE(primitiveA, nullptr);
    // Reuses `sub` and `stream`, so A's vertices overwrite slots 2 to 4. `box` was still invalid
    // after B, so valid bounds can only come from this call.
    Gltf_ReadPrimitive(*data, *primitiveA, sub, stream, reinterpret_cast<uint8_t*>(wide), true, box);
    EXPECT_EQ(wide[2], 2u);
    EXPECT_EQ(box.min, Vector3(0, -1, 0));
    EXPECT_EQ(box.max, Vector3(1, 0, 0));
    Gltf_Free(data);
}

// Checks two pure mappings. A material name is the path without its extension, a dot, and the name
// with its own dots turned into underscores; an empty and a null name both give the default. A
// path without an extension is kept whole.
TEST_F(GltfTest, NamesAndFormats)
{
    EXPECT_STREQ(Gltf_MaterialName("m/x.gltf", "a.b.c").GetBuffer(), "m/x.a_b_c");
    EXPECT_STREQ(Gltf_MaterialName("content/flag.gltf", "Flag.001").GetBuffer(), "content/flag.Flag_001");
    EXPECT_STREQ(Gltf_MaterialName("content/flag.glb", "").GetBuffer(), "content/flag.Default Material");
    EXPECT_STREQ(Gltf_MaterialName("noext", nullptr).GetBuffer(), "noext.Default Material");

    using namespace GltfFixtures;
    struct Case
    {
        int component, count;
        bool normalized;
        int format;
    };
    // Normalization is part of the key: four UBYTE give 7 plain and 8 normalized, and two USHORT
    // give 11 normalized but 0 plain. The 0 rows are the combinations that have no format.
    const Case cases[] = {
        {FLOAT, 1, false, 1},  {FLOAT, 4, false, 4},  {BYTE, 4, true, 6},     {BYTE, 2, false, 0},
        {UBYTE, 4, false, 7},  {UBYTE, 4, true, 8},   {SHORT, 2, true, 10},   {SHORT, 4, false, 12},
        {USHORT, 2, true, 11}, {USHORT, 2, false, 0}, {USHORT, 4, false, 14}, {UINT, 4, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Gltf_AccessorFormat(c.component, c.count, c.normalized), c.format) << c.component << " " << c.count;
}

// Each case spoils one thing, and the log is checked beside the null result, so that a refusal for
// another reason does not pass.
TEST_F(GltfTest, RefusesBrokenFilesWithoutCrashing)
{
    std::string rest;
    const GltfFixtures::Builder b = GltfFixtures::StandardModel(rest);
    const std::string scene = "\"scenes\":[{\"nodes\":[0]}]";
    struct Case
    {
        const char* what;
        std::string file;
        std::string json;
        std::string log;  // "@" stands for the file's path
    };
    const std::string refers = "Gltf: '@' refers to a node, mesh or skin that does not exist";
    // The cases about scenes and node references name outside.bin, which does exist, so their
    // buffer loads and the fault under test is what stops them.
    const std::vector<Case> cases = {
        {"not json", "garbage.gltf", "{ this is not json", "Failed to parse '@'"},
        {"no scene", "noscene.gltf", b.Json("outside.bin", "\"nodes\":[{}]"), "Gltf file missing scene."},
        {"two scenes", "twoscenes.gltf",
         b.Json("outside.bin", "\"nodes\":[{}],\"scenes\":[{\"nodes\":[0]},{\"nodes\":[0]}]"), "multiple scenes"},
        {"missing bin", "nobin.gltf", b.Json("missing.bin", "\"nodes\":[{}]," + scene), "Failed to load bin for'@'"},
        {"bin outside the folder", "sub/escape.gltf", b.Json("../outside.bin", "\"nodes\":[{}]," + scene),
         "Failed to load bin for'@'"},
        {"bin by absolute path", "absolute.gltf", b.Json(Path("outside.bin"), "\"nodes\":[{}]," + scene),
         "Failed to load bin for'@'"},
        {"child out of range", "child.gltf", b.Json("outside.bin", "\"nodes\":[{\"children\":[7]}]," + scene), refers},
        {"root out of range", "root.gltf", b.Json("outside.bin", "\"nodes\":[{}],\"scenes\":[{\"nodes\":[3]}]"),
         refers},
        {"mesh out of range", "mesh.gltf", b.Json("outside.bin", "\"nodes\":[{\"mesh\":0}]," + scene), refers},
    };
    // Must be written before the loop. "../outside.bin" from "sub" and the absolute path both lead
    // to this real file, so those two cases show that the path is refused and not that the file is
    // missing.
    GltfFixtures::Builder::Save(Path("outside.bin"), std::string(b.Bin().begin(), b.Bin().end()));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GltfFixtures::Builder::Save(Path(c.file), c.json);
        EXPECT_EQ(Gltf_LoadFile(Path(c.file).c_str()), nullptr);
        std::string expected = c.log;
        // Only the first '@' is replaced, and each message has at most one. `at` keeps its value
        // for the check below, where npos marks a message without a path.
        const size_t at = expected.find('@');
        if (at != std::string::npos)
            expected.replace(at, 1, Path(c.file));
        EXPECT_TRUE(LogHas(expected)) << expected;
        // The closing "Failed to parse gltf" line is demanded only where the expected message
        // holds the path and is not `refers`: the broken JSON and the three buffer cases.
        EXPECT_TRUE(LogHas("Failed to parse gltf: " + Path(c.file)) || at == std::string::npos || c.log == refers);
    }
    EXPECT_EQ(Gltf_LoadFile(Path("none.gltf").c_str()), nullptr);
    EXPECT_TRUE(LogHas("Gltf_Parse: Could not find " + Path("none.gltf")));
    EXPECT_TRUE(LogHas("Failed to parse gltf: " + Path("none.gltf")));
    EXPECT_TRUE(LogHas(" Tell Pellam and he will fix this."));

    // Every cut of a GLB, and a chunk length past the end, is refused without reading past the data.
    const std::vector<uint8_t> glb = b.Glb(rest);
    // Starts with an empty file and goes on in steps of 5 bytes, so cuts fall in the header, in
    // the JSON and in the binary chunk. The full size is never reached, because that file would
    // load.
    for (size_t n = 0; n < glb.size(); n += 5)
    {
        GltfFixtures::Builder::Save(Path("cut.glb"), std::string(glb.begin(), glb.begin() + static_cast<long>(n)));
        ModelPtr model(Gltf_LoadFile(Path("cut.glb").c_str()));
        EXPECT_FALSE(model) << n;
    }
    std::vector<uint8_t> longChunk = glb;
    // Bytes 12 and 13 are the low half of the JSON chunk's length, just after the 12-byte header.
    // The chunk now claims 65535 bytes, far more than the file holds.
    longChunk[12] = 0xff;
    longChunk[13] = 0xff;
    GltfFixtures::Builder::Save(Path("long.glb"), std::string(longChunk.begin(), longChunk.end()));
    EXPECT_EQ(Gltf_LoadFile(Path("long.glb").c_str()), nullptr);
}

TEST_F(GltfTest, LightMappedMaterialTakesTheFileLayout)
{
    // An occlusion texture named like a light map gives a layout built from the primitive's own
    // attributes (position first); unsupported set indices are skipped.
    GltfFixtures::Builder b;
    const std::vector<float> pos = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // Normalized 16-bit values: 65535 stands for 1.0, so the corners are (0, 0), (1, 0) and (0,
    // 1).
    const std::vector<uint16_t> uv1 = {0, 0, 65535, 0, 0, 65535};
    const std::vector<uint16_t> idx = {0, 1, 2};
    b.AddValues(pos, GltfFixtures::FLOAT, "VEC3", 3);
    b.AddValues(uv1, GltfFixtures::USHORT, "VEC2", 3, true);
    b.AddValues(idx, GltfFixtures::USHORT, "SCALAR", 3);
    // The light map is found by following the material's occlusion texture to texture 0, image 0
    // and its file name. TEXCOORD_1 is written ahead of POSITION on purpose, to show that position
    // still comes first, and TEXCOORD_2 is the set that must be skipped.
    b.SaveBase64(Path("lm.gltf"),
                 "\"images\":[{\"uri\":\"course_lightmap.png\"}],\"textures\":[{\"source\":0}],"
                 "\"materials\":[{\"name\":\"Green\",\"occlusionTexture\":{\"index\":0}}],"
                 "\"meshes\":[{\"primitives\":[{\"attributes\":{\"TEXCOORD_1\":1,\"POSITION\":0,\"TEXCOORD_2\":1},"
                 "\"indices\":2,\"material\":0}]}],"
                 "\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}]");
    ModelPtr model(Gltf_LoadFile(Path("lm.gltf").c_str()));
    ASSERT_TRUE(model) << LogText();
    const Mesh* mesh = model->meshes[0];
    ASSERT_TRUE(mesh);
    const VertexLayout& l = mesh->GetVertexLayout();
    EXPECT_EQ(l.attribs[VA_POSITION].count, 3);
    EXPECT_EQ(l.attribs[VA_POSITION].offset, 0);
    EXPECT_EQ(l.attribs[VA_TC1].count, 2);
    EXPECT_EQ(l.attribs[VA_TC1].componentType, 3);
    EXPECT_TRUE(l.attribs[VA_TC1].normalized);
    EXPECT_EQ(l.attribs[VA_NORMAL].count, 0);
    // Twelve bytes of position plus two 16-bit coordinates make 16. The file's 16-bit form is
    // kept, and the skipped set adds nothing.
    EXPECT_EQ(l.stride, 16);
    EXPECT_TRUE(LogHas("Failed to load material: " + Path("lm.Green")));
    EXPECT_TRUE(LogHas("Invalid vertex attribute"));
}

TEST_F(GltfTest, NodeCountLimit)
{
    // The signed 16-bit node fields index 32768 nodes; one more is refused.
    for (int count : {32768, 32769})
    {
        std::string nodes = "\"nodes\":[";
        // Node 0 names the last node as its child, so the largest index is really stored: 32767,
        // the greatest signed 16-bit value, in the model that must load.
        for (int i = 0; i < count; ++i)
            nodes += i ? ",{}" : "{\"children\":[" + std::to_string(count - 1) + "]}";
        nodes += "],\"scenes\":[{\"nodes\":[0]}]";
        const std::string path = Path("nodes" + std::to_string(count) + ".gltf");
        // Written without a Builder: the model has no buffers, views or accessors, so the node
        // limit is tested on its own.
        GltfFixtures::Builder::Save(path, "{\"asset\":{\"version\":\"2.0\"}," + nodes + "}");
        ModelPtr model(Gltf_LoadFile(path.c_str()));
        if (count == 32768)
        {
            ASSERT_TRUE(model) << LogText();
            EXPECT_EQ(model->nodes.Count(), 32768);
            EXPECT_EQ(model->nodes[0].children[0], 32767);
        }
        else
        {
            EXPECT_FALSE(model);
            EXPECT_TRUE(LogHas("not support more than 32768 nodes"));
        }
    }
}

// The limit is on vertices: 65536 of them have 65535 as their highest index, the last one that
// fits in 16 bits.
TEST_F(GltfTest, LargePrimitiveUses32BitIndices)
{
    // 65536 vertices keep 16-bit indices; 65537 switch the whole mesh to 32-bit.
    for (int count : {65536, 65537})
    {
        std::vector<float> pos(static_cast<size_t>(count) * 3, 0.0f);
        for (int i = 0; i < count; ++i)
        {
            // Lays the vertices out on a grid 256 wide. Vertex 256 is then (0, 1), so the triangle
            // 0, 1, 256 has an area.
            pos[static_cast<size_t>(i) * 3] = static_cast<float>(i % 256);
            pos[static_cast<size_t>(i) * 3 + 1] = static_cast<float>(i / 256);
        }
        // The file's indices are 32-bit for both counts, so the expected switch depends on the
        // vertex count and not on the type in the file. count - 1 makes the highest vertex really
        // used.
        const std::vector<uint32_t> idx = {0, 1, 256, static_cast<uint32_t>(count - 1), 0, 1};
        GltfFixtures::Builder b;
        b.AddValues(pos, GltfFixtures::FLOAT, "VEC3", count);
        b.AddValues(idx, GltfFixtures::UINT, "SCALAR", 6);
        const std::string path = Path("big" + std::to_string(count) + ".gltf");
        // Both rounds write the same big.bin. That works because each model is loaded before the
        // next round replaces the file.
        b.SaveExternal(path, "big.bin",
                       "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1}]}],"
                       "\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}]");
        ModelPtr model(Gltf_LoadFile(path.c_str()));
        ASSERT_TRUE(model);
        ASSERT_TRUE(model->meshes[0]);
        EXPECT_EQ(model->meshes[0]->Uses32BitIndices(), count > 65536);
    }
}

// A buffer naming a FIFO in the model's folder once blocked the loader until something wrote into it;
// it is refused at once, with a log line.
TEST_F(GltfTest, BufferThatIsNotARegularFileIsRefusedAtOnce)
{
    std::string rest;
    const GltfFixtures::Builder b = GltfFixtures::StandardModel(rest);
    // Asserted, because without the FIFO the case would only test a missing file.
    ASSERT_EQ(mkfifo(Path("pipe.bin").c_str(), 0600), 0);
    GltfFixtures::Builder::Save(Path("fifo.gltf"), b.Json("pipe.bin", rest));
    // A folder is the second kind of path that exists but is no regular file, and it has to be
    // refused with the same message.
    mkdir(Path("folder.bin").c_str(), 0755);
    GltfFixtures::Builder::Save(Path("folder.gltf"), b.Json("folder.bin", rest));
    // An open of the FIFO would wait for a writer for ever (the case's time-out): the loads return at all.
    EXPECT_EQ(Gltf_LoadFile(Path("fifo.gltf").c_str()), nullptr);
    EXPECT_EQ(Gltf_LoadFile(Path("folder.gltf").c_str()), nullptr);
    EXPECT_TRUE(LogHas("Not a regular file, not opened: '" + Path("pipe.bin") + "'"));
    EXPECT_TRUE(LogHas("Not a regular file, not opened: '" + Path("folder.bin") + "'"));
    EXPECT_TRUE(LogHas("Failed to load bin for'" + Path("fifo.gltf") + "'"));
}

// Mutated glTF text and GLB containers of the standard model (fixed seed): each loads or is refused.
TEST_F(GltfTest, FuzzMutatedModelsLoadOrAreRefused)
{
    std::string rest;
    const GltfFixtures::Builder b = GltfFixtures::StandardModel(rest);
    // The text form reads this intact buffer, so only its JSON is mutated. In the GLB form a
    // change can also hit the headers and the binary data.
    GltfFixtures::Builder::Save(Path("model.bin"), std::string(b.Bin().begin(), b.Bin().end()));
    const std::string json = b.Json("model.bin", rest);
    const std::vector<uint8_t> glb = b.Glb(rest);
    // The fixed seed makes a failure repeatable. The words are pieces of JSON structure, numbers
    // at or beyond integer limits (4294967296 is 2 to the power of 32), and glTF keys that lead
    // into offset and count checks.
    zeltest::Mutator mutator(2141, {"{", "}", "[", "]", ",", ":", "\"", "-1", "65535", "4294967296", "1e308", "null",
                                    "\"accessors\"", "\"bufferViews\"", "\"byteOffset\"", "\"count\"", "\"nodes\""});
    int loaded = 0;
    for (int i = 0; i < zeltest::FuzzCount(250); ++i)
    {
        const std::string text = mutator.Mutate(json);
        GltfFixtures::Builder::Save(Path("fuzz.gltf"), text);
        ModelPtr fromText(Gltf_LoadFile(Path("fuzz.gltf").c_str()));
        // Adds 1 for a model and 0 for a refusal. Either result is fine here; the case fails on a
        // crash or if nothing ever loads.
        loaded += fromText != nullptr;
        const std::vector<uint8_t> bytes = mutator.Mutate(glb);
        GltfFixtures::Builder::Save(Path("fuzz.glb"), std::string(bytes.begin(), bytes.end()));
        ModelPtr fromGlb(Gltf_LoadFile(Path("fuzz.glb").c_str()));
        loaded += fromGlb != nullptr;
    }
    // If every mutation were refused, the run would have tried little beyond the parser's first
    // checks.
    EXPECT_GT(loaded, 0);
    // The unchanged text must still load afterwards, which shows that the refused files left the
    // loader usable.
    GltfFixtures::Builder::Save(Path("good.gltf"), json);
    ModelPtr good(Gltf_LoadFile(Path("good.gltf").c_str()));
    EXPECT_TRUE(good);
}

// The parser turns "extras" into values by recursion: 100,000 nested arrays would exhaust the stack. A
// model nested deeper than any real one is refused, as text and as GLB.
TEST_F(GltfTest, DeeplyNestedJsonIsRefused)
{
    std::string rest;
    const GltfFixtures::Builder b = GltfFixtures::StandardModel(rest);
    // The buffer exists, so the deep model cannot be refused for want of it.
    GltfFixtures::Builder::Save(Path("model.bin"), std::string(b.Bin().begin(), b.Bin().end()));
    // As many closing as opening brackets keep the JSON well formed, so depth is the only ground
    // for refusal. The comma at the end joins it to the members in `rest`.
    const std::string deep = "\"extras\":" + std::string(100000, '[') + std::string(100000, ']') + ",";
    GltfFixtures::Builder::Save(Path("deep.gltf"), b.Json("model.bin", deep + rest));
    EXPECT_EQ(Gltf_LoadFile(Path("deep.gltf").c_str()), nullptr);
    EXPECT_TRUE(LogHas("Failed to parse '" + Path("deep.gltf") + "'"));
    const std::vector<uint8_t> glb = b.Glb(deep + rest);
    GltfFixtures::Builder::Save(Path("deep.glb"), std::string(glb.begin(), glb.end()));
    EXPECT_EQ(Gltf_LoadFile(Path("deep.glb").c_str()), nullptr);
    // Nesting in a text is no nesting.
    const std::string quoted = "\"extras\":\"" + std::string(1000, '[') + "\",";
    GltfFixtures::Builder::Save(Path("quoted.gltf"), b.Json("model.bin", quoted + rest));
    ModelPtr model(Gltf_LoadFile(Path("quoted.gltf").c_str()));
    EXPECT_TRUE(model);
}
