// Materials, material libraries (".smt") and the resource factory's material, program and shader caches,
// on the renderer running over the recording GL stand-in (programs "compile" without a driver).

#include "tests/engine/render/RendererFixture.h"
#include "tests/support/Mutate.h"

#include "engine/render/Material.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/ShaderSource.h"

#include "engine/core/File.h"
#include "engine/core/StrUtils.h"
#include "tests/support/Scratch.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace
{

// Fixture for the tests that go through gResourceFactory. A test writes library text into its own
// scratch folder, loads it, and then inspects the Material, ProgramDecl or ShaderDecl objects the
// loader produced. The factory and the shader class registry are global and outlive a test, so
// numbers from Load are remembered in mLoaded and TearDown unloads them; a test that calls
// LoadMaterialLib itself has to see to its own number.
class MaterialTest : public RendererFixture
{
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        ShaderClass_CreateAll();
    }
    void TearDown() override
    {
        // Libraries go before the shader classes and shader sources, so materials and declarations
        // are dropped while what they were built from still exists.
        for (int n : mLoaded)
            gResourceFactory.UnloadMaterialLib(n);
        // Number 1 is the one given to libraries that GetMaterial loads on demand from a qualified
        // name. Load does not see those, so they are not in mLoaded and are unloaded here by
        // number, also after tests that loaded none.
        gResourceFactory.UnloadMaterialLib(1);
        ShaderClass_DeleteAll();
        ShaderSource_DeleteAll();
        RendererFixture::TearDown();
    }
    // Returns the path of the written file, which Load and the tests that load by hand pass on to
    // the factory.
    std::string Write(const std::string& name, const std::string& text) { return mScratch.WriteText(name, text); }
    // Loads a library text with the next running number; the number is unloaded after the test.
    int Load(const std::string& name, const std::string& body)
    {
        // The root element is added here, so tests pass just the children: Mat, Program and Shader
        // elements.
        const std::string path = Write(name, "<Materials>\n" + body + "</Materials>\n");
        // As an argument, -1 asks the factory for the next running number; as a result, -1 means
        // the load failed. The guard below keeps a failed load out of mLoaded, and callers check
        // the result with ASSERT_GE(..., 0).
        const int n = gResourceFactory.LoadMaterialLib(path.c_str(), -1);
        if (n >= 0)
            mLoaded.push_back(n);
        return n;
    }
    // A library with the two source files every test program uses.
    void WriteShaders() { Write("p.glsl", "void main() {}\n"); }
    // Builds a program element whose Shader attribute names one file for both the vertex and the
    // fragment stage. The path is absolute, which works for libraries with a running number, since
    // their file names are kept as written. WriteShaders has to create the file before such a
    // program is built.
    std::string ProgramDecl(const char* name)
    {
        return std::string("<Program Name=\"") + name + "\" Shader=\"" + mDir + "p.glsl\"/>\n";
    }
    // A plain cache lookup: it neither builds the material nor adds a reference, so the result
    // must not be released. It gives null for an unknown name, and the pointer is no longer valid
    // once the library is unloaded.
    Material* Find(const char* name) { return gResourceFactory.FindMaterial(name); }

    ScratchDir mScratch{"zel_material_test_"};
    // Members are initialised in the order they are declared, so this line must stay below
    // mScratch, whose path it reads. The trailing slash lets tests append a file name directly.
    const std::string mDir = mScratch.Path() + "/";
    std::vector<int> mLoaded;
};

// ---------------------------------------------------------------------------------------------------------
// The format

TEST_F(MaterialTest, ReadsEveryMaterialAttribute)
{
    // One material with a value away from the default in nearly every attribute, so that an
    // attribute the loader skipped shows up below. The odd entries are deliberate: Matrix is not a
    // property type the loader knows, srgba has no Val, the second texture has no Type and the
    // third has an unusual tag and no Name.
    ASSERT_GE(
        Load("all.smt",
             "<Mat Name=\"All\" Shader=\"Pbr\" Diffuse=\"128 64 255 191\" Emissive=\"26 51 77 255\" "
             "Options=\"FOG;WIND\" Metallic=\"0.3\" Roughness=\"0.6\" Smoothness=\"0.7\" ShadowBiasScale=\"2\" "
             "Specular=\"true\" VertexColor=\"true\" AlphaTest=\"0.25\" SortOrderTranslucent=\"-2\" "
             "TwoSided=\"true\" ReadDepth=\"false\" WriteDepth=\"false\" ColorMask=\"7\" AlphaToCoverage=\"true\" "
             "Blend=\"Custom\" BlendEq=\"max\" BlendSrc=\"SRC_COLOR\" BlendDst=\"ONE_MINUS_DST_ALPHA\">\n"
             "  <Properties Count=\"7\">\n"
             "    <Float Id=\"f\" Val=\"2\"/><Vec2 Id=\"v2\" Val=\"1 2\"/><Vec3 Id=\"v3\" Val=\"1 2 3\"/>\n"
             "    <Vec4 Id=\"v4\" Val=\"1 2 3 4\"/><Rgba Id=\"c\" Val=\"0.1 0.2 0.3 0.4\"/><srgba Id=\"s\"/>\n"
             "    <Matrix Id=\"m\" Val=\"9\"/>\n"
             "  </Properties>\n"
             "  <Textures Count=\"3\">\n"
             "    <Tex Type=\"Normalmap\" Name=\"n.png\" Filter=\"trilinear\" Tile=\"false\" GenMipMaps=\"true\" "
             "sRGB=\"true\"/>\n"
             "    <Tex Name=\"second.png\"/>\n"
             "    <Whatever Type=\"emissive\"/>\n"
             "  </Textures>\n"
             "</Mat>\n"),
        0);
    const Material* m = Find("All");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->usesShaderDecl);
    EXPECT_STREQ(m->declarationName.GetBuffer(), "Pbr");
    EXPECT_FLOAT_EQ(m->diffuse.y, 64 / 255.0f);
    EXPECT_FLOAT_EQ(m->diffuse.w, 191 / 255.0f);
    // The diffuse colour is held twice, once as byte / 255 and once raised to gGammaPower. Alpha
    // is left out of the conversion, so w is 191 / 255 in both. The comparison has a tolerance
    // because pow may round differently here than in the loader.
    EXPECT_NEAR(m->diffuseLinear.x, std::pow(128 / 255.0f, gGammaPower), 1e-6f);
    EXPECT_FLOAT_EQ(m->diffuseLinear.w, 191 / 255.0f);
    EXPECT_FLOAT_EQ(m->emissive.z, 77 / 255.0f);
    EXPECT_STREQ(m->options.GetBuffer(), "FOG;WIND");
    EXPECT_FLOAT_EQ(m->metallic, 0.3f);
    EXPECT_FLOAT_EQ(m->roughness, 0.6f);
    EXPECT_FLOAT_EQ(m->smoothness, 0.7f);
    EXPECT_FLOAT_EQ(m->shadowBiasScale, 2.0f);
    // An exact comparison, so a stray bit fails too. AlphaTest, Specular and VertexColor become
    // material flags, while TwoSided, the depth switches and AlphaToCoverage go to the render
    // state checked below.
    EXPECT_EQ(m->flags, MATF_ALPHA_TEST | MATF_SPECULAR | MATF_VERTEX_COLOR);
    EXPECT_FLOAT_EQ(m->alphaRef, 0.25f);
    EXPECT_EQ(m->translucentSortOrder, -2);
    // A freshly loaded library is appended to the factory's list, so the last entry is the one
    // this test loaded.
    EXPECT_EQ(m->libraryId, gResourceFactory.GetMaterialLib(gResourceFactory.GetMaterialLibCount() - 1).libraryId);

    // Attribute names and state fields differ: TwoSided sets doubleSided, ReadDepth sets depthTest
    // and WriteDepth sets depthWrite. Two of them are false in the text because both depth
    // switches are otherwise expected to be on.
    const RenderState& s = m->GetRenderState();
    EXPECT_TRUE(s.doubleSided);
    EXPECT_FALSE(s.depthTest);
    EXPECT_FALSE(s.depthWrite);
    EXPECT_EQ(s.colorMask, 7);
    EXPECT_TRUE(s.alphaToCoverage);
    // "Custom" switches blending on and takes the equation and both factors from BlendEq, BlendSrc
    // and BlendDst. The equation is given as lower-case "max", so this also covers matching
    // without regard to case.
    EXPECT_TRUE(s.blend);
    EXPECT_EQ(s.equation, BLEND_MAX);
    EXPECT_EQ(s.srcFactor, BLEND_SRC_COLOR);
    EXPECT_EQ(s.dstFactor, BLEND_ONE_MINUS_DST_ALPHA);

    ASSERT_EQ(m->propertyCount, 7);
    // The seventh entry comes from the Matrix element. An unknown type is not skipped: it keeps
    // its place in the array and is read as a float, which is why the count is 7 and not 6.
    const uint8_t types[7] = {MPROP_FLOAT, MPROP_VEC2, MPROP_VEC3, MPROP_VEC4, MPROP_RGBA, MPROP_SRGBA, MPROP_FLOAT};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(m->properties[i].type, types[i]) << i;
    EXPECT_STREQ(m->properties[2].name.GetText(), "v3");
    EXPECT_FLOAT_EQ(m->properties[0].value[0], 2.0f);
    EXPECT_FLOAT_EQ(m->properties[0].value[1], 1.0f);  // the rest keeps its default
    EXPECT_FLOAT_EQ(m->properties[3].value[3], 4.0f);
    // The srgba element has no Val, so its components stay at the default of 1.
    EXPECT_FLOAT_EQ(m->properties[5].value[2], 1.0f);
    EXPECT_TRUE(LogHas("Could not serialize"));

    ASSERT_EQ(m->textureCount, 3);
    const TextureRef& t0 = m->textureRefs[0];
    EXPECT_EQ(t0.kind, TEXKIND_NORMALMAP);
    EXPECT_STREQ(t0.name.GetBuffer(), "n.png");
    EXPECT_EQ(t0.filter, FILTER_TRILINEAR);
    EXPECT_FALSE(t0.tile);
    EXPECT_TRUE(t0.genMipMaps);
    EXPECT_TRUE(t0.srgb);
    const TextureRef& t1 = m->textureRefs[1];
    EXPECT_EQ(t1.kind, 1);  // the default kind is the reference's index
    EXPECT_EQ(t1.filter, FILTER_DEFAULT);
    EXPECT_TRUE(t1.tile);
    // The third reference has no Name and gets "$default". Its explicit Type wins over the index,
    // which would have given kind 2, and its tag "Whatever" plays no part.
    EXPECT_STREQ(m->textureRefs[2].name.GetBuffer(), "$default");
    EXPECT_EQ(m->textureRefs[2].kind, TEXKIND_EMISSIVE);
}

// Colours are four bytes of the field archive: read as byte / 255, written as component * 255 + 0.5.
TEST_F(MaterialTest, ColoursAreBytesOfTheFieldArchive)
{
    // Two materials cover reading: one with four bytes per colour and one whose Diffuse has just
    // three.
    ASSERT_GE(Load("colours.smt", "<Mat Name=\"Orange\" Diffuse=\"255 128 0 255\" Emissive=\"0 0 51 255\"/>\n"
                                  "<Mat Name=\"NoAlpha\" Diffuse=\"10 20 30\"/>\n"),
              0);
    const Material* m = Find("Orange");
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->diffuse.x, 1.0f);
    EXPECT_FLOAT_EQ(m->diffuse.y, 128 / 255.0f);
    EXPECT_FLOAT_EQ(m->diffuse.z, 0.0f);
    EXPECT_FLOAT_EQ(m->diffuse.w, 1.0f);
    // 51 / 255 is exactly one fifth, so the expected value can be written as 0.2.
    EXPECT_FLOAT_EQ(m->emissive.z, 0.2f);
    EXPECT_FLOAT_EQ(Find("NoAlpha")->diffuse.w, 1.0f);  // three bytes: alpha is opaque

    struct Case
    {
        Zek::Vector4 diffuse;
        const char* written;  // null: equal to the default after rounding, so not written
    };
    // Worked through the write rule: 0.5 * 255 + 0.5 = 128, 0.1 gives 26, 0.2 gives 51.5 and is
    // cut to 51, 0.3 gives 77, and 0.4 gives 102.5 and is cut to 102. In the last case 0.999 gives
    // 255.245, so 255, the same bytes as the default white, and the attribute is left out.
    const Case cases[] = {{Zek::Vector4(1.0f, 0.5f, 0.0f, 1.0f), "255 128 0 255"},
                          {Zek::Vector4(0.1f, 0.2f, 0.3f, 0.4f), "26 51 77 102"},
                          {Zek::Vector4(0.999f, 1.0f, 1.0f, 1.0f), nullptr}};
    for (const Case& c : cases)
    {
        // Made directly and not through the factory, so it is in no cache and has no library; the
        // test has to destroy it itself at the end of the round.
        Material* w = Material_Create();
        w->SetName("W");
        w->SetDiffuse(c.diffuse);
        Zek::CXmlDocument doc;
        Zek::CXmlNode* root = doc.NewElement("Materials");
        doc.SetRoot(root);
        w->Write(root);
        // With null as the fallback, an attribute that was not written can be told apart from one
        // written with an empty value.
        const char* text = root->GetElement(0)->GetAttribute("Diffuse", nullptr);
        if (c.written)
            EXPECT_STREQ(text, c.written);
        else
            EXPECT_EQ(text, nullptr) << text;
        // Emissive was not touched, and a colour at its default is not written.
        EXPECT_EQ(root->GetElement(0)->GetAttribute("Emissive", nullptr), nullptr);
        Material_Destroy(w);
    }
}

// Without a "Textures" child every element child of the "Mat" is a texture reference, whatever its name.
TEST_F(MaterialTest, MatWithoutTexturesChildReadsEveryElementChild)
{
    ASSERT_GE(Load("direct.smt", "<Mat Name=\"Mixed\" Shader=\"Pbr\"><Properties><Float Id=\"f\"/></Properties>"
                                 "<Tex Name=\"a.png\"/></Mat>\n"),
              0);
    const Material* m = Find("Mixed");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->propertyCount, 1);
    ASSERT_EQ(m->textureCount, 2);
    // Reference 0 is the Properties element itself. It has no Name, so it becomes "$default" and
    // pushes a.png to index 1, although the same element was also read as the property list above.
    EXPECT_STREQ(m->textureRefs[0].name.GetBuffer(), "$default");
    EXPECT_STREQ(m->textureRefs[1].name.GetBuffer(), "a.png");
    EXPECT_EQ(m->textureRefs[1].kind, 1);  // the reference's own index
}

TEST_F(MaterialTest, DeclarationsAndEdgeValues)
{
    // Each material sets one attribute, or two that compete, to pin down which value wins and
    // where numbers are limited. The tables and checks below look them up by name.
    ASSERT_GE(Load("edges.smt", "<Mat Name=\"Plain\"/>\n"
                                "<Mat Name=\"Unlit\" Unlit=\"true\"/>\n"
                                "<Mat Name=\"Sky\" Prog=\"SkyLast\"/>\n"
                                "<Mat Name=\"Prog\" Prog=\"Gui\" Unlit=\"true\"/>\n"
                                "<Mat Name=\"Both\" Shader=\"Pbr\" Prog=\"Gui\"/>\n"
                                "<Mat Name=\"Alpha0\" AlphaTest=\"0\"/>\n"
                                "<Mat Name=\"AlphaNeg\" AlphaTest=\"-1\"/>\n"
                                "<Mat Name=\"Sort10\" SortOrderTranslucent=\"10\"/>\n"
                                "<Mat Name=\"SortNeg\" SortOrderTranslucent=\"-10\"/>\n"
                                "<Mat Name=\"Sort260\" SortOrderTranslucent=\"260\"/>\n"
                                "<Mat Name=\"AddAnyCase\" Blend=\"aDD\"/>\n"
                                "<Mat Name=\"BlendTrue\" Blend=\"True\"/>\n"
                                "<Mat Name=\"Mul\" Blend=\"mul\"/>\n"
                                "<Mat Name=\"Unknown\" Blend=\"sparkle\"/>\n"
                                "<Mat Name=\"CullFalse\" Cull=\"false\"/>\n"
                                "<Mat Name=\"CullTrue\" Cull=\"true\" TwoSided=\"true\"/>\n"),
              0);
    struct Decl
    {
        const char* material;
        bool shader;
        const char* declaration;
    };
    // The order of precedence: a Shader attribute wins over Prog, as in "Both"; Prog wins over
    // Unlit, as in "Prog"; with neither, Unlit="true" picks "Unlit" and its absence picks
    // "Legacy". "SkyLast" is the exception, as it counts as a shader declaration even when given
    // through Prog.
    const Decl decls[] = {{"Plain", true, "Legacy"},
                          {"Unlit", true, "Unlit"},
                          {"Sky", true, "SkyLast"},
                          {"Prog", false, "Gui"},
                          {"Both", true, "Pbr"}};
    for (const Decl& d : decls)
    {
        const Material* m = Find(d.material);
        ASSERT_NE(m, nullptr) << d.material;
        EXPECT_EQ(m->usesShaderDecl, d.shader) << d.material;
        EXPECT_STREQ(m->declarationName.GetBuffer(), d.declaration) << d.material;
    }
    // Zero is a valid threshold and turns the alpha test on. A negative value leaves the flag off
    // and alphaRef at 0.5.
    EXPECT_EQ(Find("Alpha0")->flags, MATF_ALPHA_TEST);
    EXPECT_FLOAT_EQ(Find("Alpha0")->alphaRef, 0.0f);
    EXPECT_EQ(Find("AlphaNeg")->flags, 0u);
    EXPECT_FLOAT_EQ(Find("AlphaNeg")->alphaRef, 0.5f);
    // Orders are held within -3 to 4: 10 comes down to 4 and -10 comes up to -3. Small values such
    // as -2 and 3 pass unchanged in the other tests.
    EXPECT_EQ(Find("Sort10")->translucentSortOrder, 4);
    EXPECT_EQ(Find("SortNeg")->translucentSortOrder, -3);
    EXPECT_EQ(Find("Sort260")->translucentSortOrder, 4);  // low byte 4
    // Blend words are matched without regard to case, and "True" is another way to write "Blend".
    EXPECT_EQ(BlendKindFromState(Find("AddAnyCase")->GetRenderState()), BLENDKIND_ADD);
    EXPECT_EQ(BlendKindFromState(Find("BlendTrue")->GetRenderState()), BLENDKIND_BLEND);
    EXPECT_EQ(BlendKindFromState(Find("Mul")->GetRenderState()), BLENDKIND_MUL);
    EXPECT_EQ(BlendKindFromState(Find("Unknown")->GetRenderState()), BLENDKIND_OPAQUE);
    // Cull is the opposite of TwoSided, so Cull="false" gives a double-sided material. When both
    // are present, as in "CullTrue", Cull decides and TwoSided="true" has no effect.
    EXPECT_TRUE(Find("CullFalse")->GetRenderState().doubleSided);
    EXPECT_FALSE(Find("CullTrue")->GetRenderState().doubleSided);
    // An unknown Blend text is opaque without a message.
    EXPECT_FALSE(LogHas("Unknown idx"));
    EXPECT_FALSE(LogHas("sparkle"));
}

TEST_F(MaterialTest, TextureReferencesAndCountsStayWithinTheArrays)
{
    std::string many;
    // Fourteen references against a declared Count of 20: both numbers are above the limit of 12,
    // so neither may be used as the array length.
    for (int i = 0; i < 14; ++i)
        many += "<Tex Name=\"t" + std::to_string(i) + ".png\"/>";
    ASSERT_GE(Load("counts.smt",
                   "<Mat Name=\"Direct\"><Tex Name=\"a.png\"/><Tex Type=\"Specular\" Name=\"b.png\"/></Mat>\n"
                   "<Mat Name=\"TooMany\"><Textures Count=\"20\">" +
                       many +
                       "</Textures></Mat>\n"
                       "<Mat Name=\"FewerChildren\"><Textures Count=\"3\"><Tex Name=\"x.png\"/></Textures></Mat>\n"
                       "<Mat Name=\"Props\" Shader=\"Pbr\"><Properties Count=\"10\">"
                       "<Float/><Float/><Float/><Float/><Float/><Float/><Float/><Float/><Float/><Float/>"
                       "</Properties></Mat>\n"),
              0);
    const Material* direct = Find("Direct");
    ASSERT_EQ(direct->textureCount, 2);
    EXPECT_STREQ(direct->textureRefs[1].name.GetBuffer(), "b.png");
    // References read directly from the Mat still honour Type; without it, the kind would have
    // been the index 1.
    EXPECT_EQ(direct->textureRefs[1].kind, TEXKIND_SPECULAR);
    // The surplus is cut at the end of the list: t0.png to t11.png are kept, which puts t11.png in
    // the last slot, index 11, and drops t12.png and t13.png.
    EXPECT_EQ(Find("TooMany")->textureCount, kMaterialTextureMax);
    EXPECT_STREQ(Find("TooMany")->textureRefs[11].name.GetBuffer(), "t11.png");
    // The message quotes the declared Count, 20, and not the fourteen children that were present.
    EXPECT_TRUE(LogHas("Material 'TooMany' declares 20 textures (max 12)"));
    // Count is an upper claim and not the truth: with 3 declared and one child present, the
    // material has one texture and no empty references behind it.
    EXPECT_EQ(Find("FewerChildren")->textureCount, 1);
    // Ten properties are cut to eight in the same way. They have neither Id nor Val, so an empty
    // property is still counted.
    EXPECT_EQ(Find("Props")->propertyCount, kMaterialPropertyMax);
    EXPECT_TRUE(LogHas("Material 'Props' declares 10 properties (max 8)"));
}

TEST_F(MaterialTest, ProgramAndShaderDeclarations)
{
    // Program and Shader elements only fill declarations here. None of the files named in them
    // exists, and nothing is compiled, because a source is read when a program is requested.
    ASSERT_GE(
        Load("decls.smt",
             "<Program Name=\"Both\" Shader=\"s.glsl\" VS=\"v.glsl\" FS=\"f.glsl\" SortBin=\"water\" SM=\"5\"/>\n"
             "<Program Name=\"Split\" VS=\"v.glsl\" FS=\"f.glsl\" Macro=\"#define A 1\\n#define B 2\"/>\n"
             "<Program Name=\"VsOnly\" VS=\"v.glsl\" Macro=\"\" SortBin=\"Refractive\"/>\n"
             "<Program Name=\"Editor\" VS=\"v.glsl\" EditorOnly=\"true\"/>\n"
             "<Program Name=\"BadBin\" VS=\"v.glsl\" SortBin=\"Nowhere\"/>\n"
             "<Shader Name=\"Mine\" File=\"m.glsl\" Shadow=\"MineShadow\" Depth=\"MineDepth\" "
             "Instancing=\"MineInst\" Macro=\"#define X\" SortBin=\"Skybox\">\n"
             "  <Properties>\n"
             "    <P Id=\"p0\" Type=\"vec3\"/><P Id=\"p1\" Type=\"Bogus\"/><P Id=\"p2\"/><P Id=\"p3\"/>\n"
             "    <P Id=\"p4\"/><P Id=\"p5\"/><P Id=\"p6\"/><P Id=\"p7\"/><P Id=\"p8\"/>\n"
             "  </Properties>\n"
             "  <Options><O Id=\"o0\" Max=\"3\"/><O Id=\"o1\"/><O Id=\"o2\"/><O Id=\"o3\"/><O Id=\"o4\"/></Options>\n"
             "</Shader>\n"
             "<Shader Name=\"Classy\" Class=\"Unlit\" File=\"u.glsl\"/>\n"),
        0);
    // The leading :: is needed because the fixture has a method called ProgramDecl, which hides
    // the type of that name inside test bodies.
    const ::ProgramDecl* both = gResourceFactory.FindProgramDecl("Both");
    ASSERT_NE(both, nullptr);
    // "Both" gives Shader together with VS and FS. Shader wins and fills both stages, so v.glsl
    // and f.glsl are not used.
    EXPECT_STREQ(both->vertexFile.GetBuffer(), "s.glsl");
    EXPECT_STREQ(both->fragmentFile.GetBuffer(), "s.glsl");
    EXPECT_EQ(both->sortBin, SORTBIN_WATER);
    EXPECT_STREQ(both->smText.GetBuffer(), "5");
    const ::ProgramDecl* split = gResourceFactory.FindProgramDecl("Split");
    EXPECT_STREQ(split->fragmentFile.GetBuffer(), "f.glsl");
    // The C++ text "\\n" puts a backslash and an n into the XML. The loader turns the pair into a
    // space and a real line break, and adds one more line break at the end, so the two defines
    // land on separate lines.
    EXPECT_STREQ(split->macroText.GetBuffer(), "#define A 1 \n#define B 2\n");
    const ::ProgramDecl* vsOnly = gResourceFactory.FindProgramDecl("VsOnly");
    // A program with VS alone keeps an empty fragment file; the vertex file is not copied over. An
    // empty Macro stays empty as well, without the closing line break that other macro texts get.
    EXPECT_STREQ(vsOnly->fragmentFile.GetBuffer(), "");
    EXPECT_STREQ(vsOnly->macroText.GetBuffer(), "");
    EXPECT_EQ(vsOnly->sortBin, SORTBIN_REFRACTIVE);
    // An EditorOnly program is not entered at all, so looking it up gives null and not an empty
    // declaration.
    EXPECT_EQ(gResourceFactory.FindProgramDecl("Editor"), nullptr);
    // An unknown bin is logged and the declaration is kept, with no sort bin.
    EXPECT_EQ(gResourceFactory.FindProgramDecl("BadBin")->sortBin, SORTBIN_NONE);
    EXPECT_TRUE(LogHas("Unknown sort bin 'Nowhere'"));

    const ShaderDecl* mine = gResourceFactory.FindShaderDecl("Mine");
    ASSERT_NE(mine, nullptr);
    // With no Class attribute the class name is the declaration's own name. "Classy" at the end of
    // these checks gives a Class, and there the attribute is used.
    EXPECT_STREQ(mine->className.GetBuffer(), "Mine");
    EXPECT_STREQ(mine->file.GetBuffer(), "m.glsl");
    EXPECT_STREQ(mine->shadowName.GetBuffer(), "MineShadow");
    EXPECT_STREQ(mine->depthName.GetBuffer(), "MineDepth");
    EXPECT_STREQ(mine->instancingName.GetBuffer(), "MineInst");
    EXPECT_STREQ(mine->macroText.GetBuffer(), "#define X\n");
    EXPECT_EQ(mine->sortBin, SORTBIN_SKYBOX);
    // Nine properties are declared and eight fit, so p8 is dropped with a message. The Properties
    // element has no Count here; the children themselves are counted.
    ASSERT_EQ(mine->propertyCount, 8);
    EXPECT_EQ(mine->properties[0].type, MPROP_VEC3);
    // The type "Bogus" is logged and read as a float. The property keeps its place, so the ones
    // after it do not shift.
    EXPECT_EQ(mine->properties[1].type, MPROP_FLOAT);
    EXPECT_EQ(mine->properties[7].slot, 20);
    EXPECT_STREQ(mine->properties[7].name.GetText(), "p7");
    EXPECT_TRUE(LogHas("Too many properties 9 (max 8) in Shader 'Mine'"));
    EXPECT_TRUE(LogHas("Invalid shader property type 'Bogus'"));
    // Five options are declared and four fit, so o4 is dropped. An option without Max gets 1, as
    // o1 shows.
    ASSERT_EQ(mine->optionCount, 4);
    EXPECT_EQ(mine->options[0].max, 3);
    EXPECT_EQ(mine->options[1].max, 1);
    EXPECT_TRUE(LogHas("Too many options 5 (max 4) in Shader 'Mine'"));
    EXPECT_STREQ(gResourceFactory.FindShaderDecl("Classy")->className.GetBuffer(), "Unlit");

    // A second declaration of a name is the one found afterwards; unloading drops program declarations.
    const int second = Load("again.smt", "<Program Name=\"Split\" VS=\"other.glsl\"/>\n");
    EXPECT_STREQ(gResourceFactory.FindProgramDecl("Split")->vertexFile.GetBuffer(), "other.glsl");
    gResourceFactory.UnloadMaterialLib(second);
    // The newer declaration had hidden the older one and not replaced it, so "v.glsl" is back once
    // the second library is gone. Materials behave the other way round, where the first of a name
    // stays; see LibrariesLoadUnloadAndRefuseDuplicates.
    EXPECT_STREQ(gResourceFactory.FindProgramDecl("Split")->vertexFile.GetBuffer(), "v.glsl");
}

TEST_F(MaterialTest, LibrariesLoadUnloadAndRefuseDuplicates)
{
    // Called on the factory directly because Load would write the file first, and this one has to
    // be absent.
    EXPECT_EQ(gResourceFactory.LoadMaterialLib((mDir + "missing.smt").c_str(), -1), -1);
    EXPECT_TRUE(LogHas("Could not load material lib: '" + mDir + "missing.smt'"));
    const int first = Load("first.smt", "<Mat Name=\"Dup\" Metallic=\"1\"/><Mat Name=\"OnlyFirst\"/>\n");
    const int second = Load("second.smt", "<Mat Name=\"Dup\" Metallic=\"0.5\"/>\n");
    // Running numbers start at 2, since 0 belongs to a course's own library and 1 to libraries
    // loaded on demand.
    ASSERT_GE(first, 2);
    EXPECT_EQ(second, first + 1);
    EXPECT_TRUE(LogHas("Material with name 'Dup' already exist"));
    // The second "Dup" was refused, so the cached material still has the value 1 from the first
    // library and not 0.5.
    EXPECT_FLOAT_EQ(Find("Dup")->metallic, 1.0f);
    gResourceFactory.UnloadMaterialLib(first);
    // Once the first library goes, "Dup" is gone entirely. The second library's version was
    // refused at load time and does not move up into the free name, even though that library is
    // still loaded.
    EXPECT_EQ(Find("Dup"), nullptr);
    EXPECT_EQ(Find("OnlyFirst"), nullptr);
}

TEST_F(MaterialTest, InitResetsWhatAReusedObjectHeld)
{
    Material* a = Material_Create();
    ASSERT_NE(a, nullptr);
    // These fields are filled with values that differ from a fresh material's, so any that survive
    // the round trip through destroy and create will show.
    a->textureRefs[3].name = "left.png";
    a->textureRefs[3].kind = TEXKIND_EMISSIVE;
    a->declarationName = "OldDecl";
    a->textureKinds[0] = TEXKIND_NORMALMAP;
    // Material_Destroy takes the pointer by reference and sets it to null, so the address has to
    // be kept separately for the comparison below.
    const Material* slot = a;
    Material_Destroy(a);
    EXPECT_EQ(a, nullptr);
    Material* b = Material_Create();
    // This has to hold for the rest to mean anything: in a different object the fields would be
    // clean without any reset.
    ASSERT_EQ(b, slot);  // the freed object comes back first
    EXPECT_TRUE(b->textureRefs[3].name.IsEmpty());
    // The two kinds reset to different values: a texture reference goes back to albedo, while an
    // entry of textureKinds goes back to none.
    EXPECT_EQ(b->textureRefs[3].kind, TEXKIND_ALBEDO);
    EXPECT_TRUE(b->declarationName.IsEmpty());
    EXPECT_EQ(b->textureKinds[0], TEXKIND_NONE);
    // The low ten bits of the material id (mask 0x3FF, so 0 to 1023) have to equal the sort key.
    EXPECT_EQ(b->materialId & 0x3FF, b->sortKey);
    Material_Destroy(b);
}

TEST_F(MaterialTest, MoreMaterialsThanIdsAreRefused)
{
    std::vector<Material*> made;
    // Material_Create returns null once the ids are used up, which ends the loop. The assert
    // inside stops the test if the limit is not kept, as the loop would otherwise go on without
    // end.
    while (Material* m = Material_Create())
    {
        made.push_back(m);
        ASSERT_LE(made.size(), static_cast<size_t>(kMaterialIdMax));
    }
    // The live count covers materials from elsewhere as well, which is why the loop only checks
    // that its own share does not exceed the limit, while this check is exact.
    EXPECT_EQ(Material_LiveCount(), kMaterialIdMax);
    EXPECT_TRUE(LogHas("Too many materials"));
    // A library loaded now refuses its materials without failing.
    EXPECT_GE(Load("full.smt", "<Mat Name=\"NoRoom\"/>\n"), 0);
    // The library itself loads and gets a number, but its material was refused, so the name is
    // unknown.
    EXPECT_EQ(Find("NoRoom"), nullptr);
    // A reference to the stored pointer, because Material_Destroy writes null into it. The ids are
    // a shared supply, so they have to be given back before other tests run.
    for (Material*& m : made)
        Material_Destroy(m);
    // One more creation shows that destroyed materials return their ids for use.
    Material* again = Material_Create();
    ASSERT_NE(again, nullptr);
    Material_Destroy(again);
}

TEST_F(MaterialTest, WriteAndReadBackThroughCopy)
{
    // The source material sets colours, alpha test, a custom blend, one property and one texture,
    // so the copy has something to lose in each group of fields.
    ASSERT_GE(Load("round.smt",
                   "<Mat Name=\"Src\" Shader=\"Pbr\" Diffuse=\"128 64 255 191\" Emissive=\"26 51 77 255\" "
                   "Options=\"FOG\" Metallic=\"0.3\" AlphaTest=\"0.25\" SortOrderTranslucent=\"3\" Cull=\"false\" "
                   "ColorMask=\"3\" Blend=\"Custom\" BlendEq=\"SUBTRACT\" BlendSrc=\"DST_ALPHA\" BlendDst=\"ONE\">"
                   "<Properties><Vec2 Id=\"uv\" Val=\"0.5 2\"/></Properties>"
                   "<Textures><Tex Type=\"Occlusion\" Name=\"ao.png\" Filter=\"nearest\" Tile=\"false\"/></Textures>"
                   "</Mat>\n"),
              0);
    Material* src = Find("Src");
    // With the last argument false the copy is entered in the cache but not built, so its count is
    // 0 and nothing has to be released. Passing true builds it and hands over one reference, as
    // FailedBuildsGiveNullOrTheDefault shows.
    Material* copy = gResourceFactory.CopyMaterial(src, "Copy", false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetRefCount(), 0);
    // -1 marks a material that belongs to no library, so unloading a library does not take it
    // along.
    EXPECT_EQ(copy->libraryId, -1);
    EXPECT_STREQ(copy->GetName().GetBuffer(), "Copy");
    EXPECT_STREQ(copy->declarationName.GetBuffer(), "Pbr");
    EXPECT_TRUE(copy->usesShaderDecl);
    // Compared byte for byte, so not even a rounding difference in the last bit is allowed.
    // Colours of the form byte / 255 can meet this through text as well: 128 / 255 is written as
    // 128 and read back as 128 / 255.
    EXPECT_EQ(std::memcmp(&copy->diffuse, &src->diffuse, sizeof(src->diffuse)), 0);
    EXPECT_EQ(std::memcmp(&copy->emissive, &src->emissive, sizeof(src->emissive)), 0);
    EXPECT_STREQ(copy->options.GetBuffer(), "FOG");
    EXPECT_EQ(copy->metallic, src->metallic);
    EXPECT_EQ(copy->alphaRef, src->alphaRef);
    EXPECT_EQ(copy->flags, src->flags);
    EXPECT_EQ(copy->translucentSortOrder, 3);
    // The copy has the same state id, not just equal settings, so equal render states share one
    // id.
    EXPECT_EQ(copy->renderStateId, src->renderStateId);
    ASSERT_EQ(copy->propertyCount, 1);
    EXPECT_FLOAT_EQ(copy->properties[0].value[1], 2.0f);
    ASSERT_EQ(copy->textureCount, 1);
    EXPECT_STREQ(copy->textureRefs[0].name.GetBuffer(), "ao.png");
    EXPECT_EQ(copy->textureRefs[0].kind, TEXKIND_OCCLUSION);
    EXPECT_EQ(copy->textureRefs[0].filter, FILTER_NEAREST);
    EXPECT_FALSE(copy->textureRefs[0].tile);

    // A name already in the cache and a null source are both refused with a message, and the
    // caller gets null.
    EXPECT_EQ(gResourceFactory.CopyMaterial(src, "Copy", false), nullptr);
    EXPECT_TRUE(LogHas("Failed to create material 'Copy'. Name already exist"));
    EXPECT_EQ(gResourceFactory.CopyMaterial(nullptr, "Other", false), nullptr);
    EXPECT_TRUE(LogHas("Tried to copy NULL material to Other"));

    // A name with a library prefix is written as the part after its last '.'.
    Zek::CXmlDocument doc;
    Zek::CXmlNode* root = doc.NewElement("Materials");
    doc.SetRoot(root);
    src->SetName("content/props.Src");
    src->Write(root);
    EXPECT_STREQ(root->GetElement(0)->GetAttribute("Name", ""), "Src");
    src->SetName("Src");
    // The copy is library-less: it was entered under its name and goes at its last release.
    Material* held = gResourceFactory.GetMaterial("Copy", false, nullptr);
    EXPECT_EQ(held, nullptr);  // "Pbr" has no declaration here, so it cannot be built
    // SetUp registers a shader class named "Pbr", but that is not enough. A build needs a
    // declaration, which comes from a Shader element in a library, and round.smt has none.
    EXPECT_TRUE(LogHas("Could not find shader declaration 'Pbr'"));
}

// ---------------------------------------------------------------------------------------------------------
// The factory's material, program and shader caches (programs compile on the stand-in)

TEST_F(MaterialTest, AcquireBuildReleaseAndRebuild)
{
    WriteShaders();
    ASSERT_GE(Load("lib.smt", ProgramDecl("P") + "<Mat Name=\"M\" Prog=\"P\"/>\n"), 0);
    // The first acquisition builds the material, so its program exists straight afterwards,
    // whereas loading the library had only read the text.
    Material* a = gResourceFactory.GetMaterial("M", false, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->program, nullptr);
    Material* b = gResourceFactory.GetMaterial("M", false, "#define LATE 1\n");
    EXPECT_EQ(a, b);
    // Both calls return the same object, and each adds one reference that has to be released
    // through its own pointer.
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_EQ(a->optionText, nullptr);  // given while referenced: ignored
    gResourceFactory.ReleaseMaterial(&b);
    EXPECT_EQ(b, nullptr);
    // ReleaseMaterial clears the pointer it is given, so a second one is needed to look at the
    // material afterwards.
    Material* keep = a;
    gResourceFactory.ReleaseMaterial(&a);
    EXPECT_EQ(keep->GetRefCount(), 0);
    // The last release lets go of the program but not of the material, because the library still
    // owns it.
    EXPECT_EQ(keep->program, nullptr);
    EXPECT_EQ(Find("M"), keep);  // a library material stays cached, unbuilt
    // Releasing at count 0 is refused with a log line that names the resource.
    gResourceFactory.ReleaseMaterial(&keep);
    EXPECT_TRUE(LogHas("Resource refcount==0 (M)"));

    // Acquired again it is rebuilt, now with the option text.
    Material* c = gResourceFactory.GetMaterial("M", false, "#define LATE 1\n");
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->optionText, "#define LATE 1\n");
    ASSERT_NE(c->program, nullptr);
    // The key is computed from the program name, 0 and the option text. Equality here shows that
    // the text reached the program and did not just stay on the material.
    EXPECT_EQ(c->program->cacheKey, ProgramKeyHash("P", 0, "#define LATE 1\n"));
    gResourceFactory.ReleaseMaterial(&c);
}

TEST_F(MaterialTest, FailedBuildsGiveNullOrTheDefault)
{
    WriteShaders();
    // "NoDecl" refers to a program that is not declared, "$default" is what the factory falls back
    // on, and "Good" can be built.
    ASSERT_GE(Load("lib.smt", ProgramDecl("P") + "<Mat Name=\"NoDecl\" Prog=\"Nowhere\"/>\n"
                                                 "<Mat Name=\"$default\" Prog=\"P\"/>\n"
                                                 "<Mat Name=\"Good\" Prog=\"P\"/>\n"),
              0);
    // The second argument decides what a failed build gives: false returns null, true returns the
    // "$default" material. Both failures on the way are logged, first the missing declaration and
    // then the material that needed it.
    EXPECT_EQ(gResourceFactory.GetMaterial("NoDecl", false, nullptr), nullptr);
    EXPECT_TRUE(LogHas("Could not find program declaration 'Nowhere'"));
    EXPECT_TRUE(LogHas("Failed to load program 'Nowhere' while creating material 'NoDecl'"));
    Material* fallback = gResourceFactory.GetMaterial("NoDecl", true, nullptr);
    ASSERT_NE(fallback, nullptr);
    EXPECT_STREQ(fallback->GetName().GetBuffer(), "$default");
    EXPECT_TRUE(LogHas("Failed to load material: NoDecl"));
    // The fallback is handed out with a reference like any other material and has to be released.
    gResourceFactory.ReleaseMaterial(&fallback);

    // A copy that cannot be built is not handed out, nor left in the cache.
    EXPECT_EQ(gResourceFactory.CopyMaterial(Find("NoDecl"), "BrokenCopy", true), nullptr);
    EXPECT_EQ(Find("BrokenCopy"), nullptr);
    // A copy that builds is referenced once and destroyed at its last release.
    const int live = Material_LiveCount();
    // The copy belongs to no library, so unlike "M" in the test above it does not stay cached at
    // count 0. The live count returning to its earlier value shows that it was really destroyed.
    Material* copy = gResourceFactory.CopyMaterial(Find("Good"), "GoodCopy", true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetRefCount(), 1);
    EXPECT_NE(copy->program, nullptr);
    gResourceFactory.ReleaseMaterial(&copy);
    EXPECT_EQ(Find("GoodCopy"), nullptr);
    EXPECT_EQ(Material_LiveCount(), live);

    // A link failure: nothing is cached, the next request builds again.
    GlRecorder::Fake().linkOk = false;
    EXPECT_EQ(gResourceFactory.GetMaterial("Good", false, nullptr), nullptr);
    EXPECT_TRUE(LogHas("Failed to Create Program (P)"));
    GlRecorder::Fake().linkOk = true;
    // The same request now succeeds, which it could not if the failed program had been left in the
    // cache.
    Material* good = gResourceFactory.GetMaterial("Good", false, nullptr);
    ASSERT_NE(good, nullptr);
    gResourceFactory.ReleaseMaterial(&good);
}

TEST_F(MaterialTest, OnDemandLibraryByQualifiedName)
{
    // Names in an on-demand library are looked for in the course and content folders, as a course's are:
    // the scratch folder stands in for the course.
    Zek::AddSearchPath(mDir.c_str());
    // The names in this library are relative, unlike those from ProgramDecl, because an absolute
    // path in an on-demand library is dropped as leading out of the course folders.
    Write("p.glsl", "void main() {}\n");
    Write("props.smt", "<Materials><Program Name=\"P\" Shader=\"p.glsl\"/><Mat Name=\"Flag_001\" Prog=\"P\"/>"
                       "</Materials>");
    // The part before the last '.' names the library file, props.smt, and the rest is the
    // material's name inside it. The material is entered under the full qualified name.
    const std::string name = "props.Flag_001";
    // The count before the load is also the index the new library will have, which the loadNumber
    // check below uses.
    const int libs = gResourceFactory.GetMaterialLibCount();
    Material* m = gResourceFactory.GetMaterial(name.c_str(), false, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->GetName().GetBuffer(), name.c_str());
    EXPECT_EQ(gResourceFactory.GetMaterialLibCount(), libs + 1);
    EXPECT_EQ(gResourceFactory.GetMaterialLib(libs).loadNumber, 1);
    Material* again = gResourceFactory.GetMaterial(name.c_str(), false, nullptr);
    EXPECT_EQ(again, m);
    EXPECT_EQ(gResourceFactory.GetMaterialLibCount(), libs + 1);
    // A name the library lacks does not load it a second time.
    EXPECT_EQ(gResourceFactory.GetMaterial("props.Other", false, nullptr), nullptr);
    EXPECT_EQ(gResourceFactory.GetMaterialLibCount(), libs + 1);
    // Two acquisitions mean two releases, and both come before the library is unloaded.
    gResourceFactory.ReleaseMaterial(&m);
    gResourceFactory.ReleaseMaterial(&again);
    gResourceFactory.UnloadMaterialLib(1);
    EXPECT_EQ(Find(name.c_str()), nullptr);
    // Search paths are global, so the scratch folder is taken out again before other tests look
    // for files.
    Zek::RemoveSearchPath(mDir.c_str());
}

// A course's material libraries (its own, number 0, and those its meshes' material names load on demand,
// number 1) name textures and shader files inside the course and content folders only; what climbs out
// is refused with the loader's log line, and the names of other libraries are left as written.
TEST_F(MaterialTest, CourseLibrariesKeepTheirFileNamesInsideTheCourseFolders)
{
    struct Case
    {
        const char* name;
        bool kept;
    };
    // What counts is where the path leads, not whether it contains "..":
    // "./textures/../textures/green.png" drops back to the start but not above it, while
    // "textures/../../../../etc/passwd" passes the start at its second "..". A leading slash, a
    // leading backslash and a drive letter are refused as well. "$white" is a built-in style of
    // name and is kept.
    const Case cases[] = {
        {"textures/fairway.png", true},
        {"./textures/../textures/green.png", true},
        {"content_parvane/textures/pin_flag.tga", true},
        {"$white", true},
        {"../textures/bark.dds", false},
        {"textures/../../../../etc/passwd", false},
        {"/etc/passwd", false},
        {"\\server\\share\\t.png", false},
        {"C:/t.png", false},
    };
    std::string textures;
    for (const Case& c : cases)
        textures += std::string("<Tex Name=\"") + c.name + "\"/>";
    const std::string body = "<Mat Name=\"Course\">" + textures +
                             "</Mat>\n"
                             "<Program Name=\"Climber\" VS=\"../../../etc/passwd\" FS=\"content/shaders/p.glsl\"/>\n"
                             "<Program Name=\"Absolute\" Shader=\"/etc/hosts\"/>\n"
                             "<Shader Name=\"Far\" File=\"../../x.glsl\"/>\n";
    // Written and loaded by hand, because Load would ask for a running number and the rule under
    // test applies to number 0.
    const std::string path = Write("materials.smt", "<Materials>\n" + body + "</Materials>\n");
    ASSERT_EQ(gResourceFactory.LoadMaterialLib(path.c_str(), 0), 0);
    // Recorded so that TearDown unloads the library if an ASSERT below ends the test early. The
    // entry is popped again after the explicit unload.
    mLoaded.push_back(0);

    const Material* m = Find("Course");
    ASSERT_NE(m, nullptr);
    // Nine cases stay below the limit of 12 textures, so no reference is cut and index i matches
    // case i.
    ASSERT_EQ(m->textureCount, static_cast<int>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        // A refused name is replaced by "$default" and the reference stays, so the ones after it
        // keep their index.
        EXPECT_STREQ(m->textureRefs[i].name.GetBuffer(), c.kept ? c.name : "$default") << c.name;
        const std::string line =
            path + ": \"" + c.name + "\" leads out of the course and content folders; it is not loaded";
        // Checked in both directions: the line must be there for a refused name and must be absent
        // for a kept one.
        EXPECT_EQ(LogHas(line), !c.kept) << line;
    }
    const ::ProgramDecl* climber = gResourceFactory.FindProgramDecl("Climber");
    ASSERT_NE(climber, nullptr);
    // In a program the refused file name becomes empty, while the declaration and its other file
    // remain.
    EXPECT_STREQ(climber->vertexFile.GetBuffer(), "");
    EXPECT_STREQ(climber->fragmentFile.GetBuffer(), "content/shaders/p.glsl");
    EXPECT_TRUE(LogHas(path + ": \"../../../etc/passwd\" leads out of the course and content folders"));
    EXPECT_STREQ(gResourceFactory.FindProgramDecl("Absolute")->vertexFile.GetBuffer(), "");
    EXPECT_STREQ(gResourceFactory.FindShaderDecl("Far")->file.GetBuffer(), "");
    EXPECT_TRUE(LogHas(path + ": \"../../x.glsl\" leads out of the course and content folders"));
    gResourceFactory.UnloadMaterialLib(0);
    mLoaded.pop_back();

    // A library the engine loads for itself keeps its names (its files are not a course's).
    ASSERT_GE(Load("engine.smt", "<Mat Name=\"Engine\"><Tex Name=\"" + mDir + "t.png\"/></Mat>\n"), 0);
    // This library has a running number, so even an absolute path is kept as written.
    EXPECT_STREQ(Find("Engine")->textureRefs[0].name.GetBuffer(), (mDir + "t.png").c_str());

    // A mesh's material name whose library lies outside loads nothing.
    const int libs = gResourceFactory.GetMaterialLibCount();
    // Split at its last '.', the name asks for "../../../../etc/passwd.smt". It is refused before
    // anything is loaded, so the library count stays the same.
    EXPECT_EQ(gResourceFactory.GetMaterial("../../../../etc/passwd.Mat", false, nullptr), nullptr);
    EXPECT_EQ(gResourceFactory.GetMaterialLibCount(), libs);
    EXPECT_TRUE(LogHas("Material library: \"../../../../etc/passwd.smt\" leads out of the course and content folders"));
}

// Two macro texts whose hashes collide (seed 0): the hash mixes one byte at a time, so two-letter
// endings of one prefix already meet.
std::pair<std::string, std::string> CollidingMacros()
{
    // Maps a hash to the first text that produced it.
    std::unordered_map<uint32_t, std::string> seen;
    // The range from 'A' to 'z' has 58 characters, including the six signs between the upper-case
    // and lower-case letters, so at most 58 * 58 * 58 = 195112 texts are tried.
    for (char a = 'A'; a <= 'z'; ++a)
    {
        for (char b = 'A'; b <= 'z'; ++b)
        {
            for (char c = 'A'; c <= 'z'; ++c)
            {
                std::string text = std::string("#define M") + a + b + c + "\n";
                const uint32_t h = Zek::HashString(text.c_str(), 0);
                // Each combination is generated once, so finding the hash again means two
                // different texts and not the same one twice.
                auto it = seen.find(h);
                if (it != seen.end())
                    return {it->second, text};
                seen.emplace(h, std::move(text));
            }
        }
    }
    // An empty pair means no collision was found; the caller asserts against it, since its checks
    // would then prove nothing.
    return {};
}

TEST_F(MaterialTest, ProgramCacheHitsCheckNameAndMacroText)
{
    WriteShaders();
    ASSERT_GE(Load("lib.smt", ProgramDecl("P")), 0);
    // Three requests, two programs: the macro text is part of a program's identity, and repeating
    // a request adds a reference to the existing one.
    Program* plain = gResourceFactory.GetProgram("P", nullptr);
    Program* withMacro = gResourceFactory.GetProgram("P", "#define X 1\n");
    Program* plainAgain = gResourceFactory.GetProgram("P", nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(withMacro, nullptr);
    EXPECT_NE(plain, withMacro);
    EXPECT_EQ(plain, plainAgain);
    EXPECT_EQ(plain->GetRefCount(), 2);

    const auto macros = CollidingMacros();
    ASSERT_FALSE(macros.first.empty());
    // The collision was searched for with the bare macro text, so this confirms that it carries
    // over to the whole program key. Without it the two programs below would differ simply by
    // having different keys.
    ASSERT_EQ(ProgramKeyHash("P", 0, macros.first.c_str()), ProgramKeyHash("P", 0, macros.second.c_str()));
    Program* first = gResourceFactory.GetProgram("P", macros.first.c_str());
    Program* second = gResourceFactory.GetProgram("P", macros.second.c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Equal keys must not hand out the first program for the second text. The newcomer gets its
    // own program, stored under a different cacheKey.
    EXPECT_NE(first, second);
    EXPECT_NE(first->cacheKey, second->cacheKey);
    // Asking again has to get past the first program, which sits under the computed key, and
    // arrive at the second.
    EXPECT_EQ(gResourceFactory.GetProgram("P", macros.second.c_str()), second);

    // The addresses of the variables are passed because a release clears the pointer. plain and
    // plainAgain are the same program, and each gives back one of its two references.
    for (Program** p : {&plain, &withMacro, &plainAgain, &first, &second})
        gResourceFactory.ReleaseProgram(p);
    gResourceFactory.ReleaseProgram(&second);  // a second release of the same pointer: cleared, nothing happens
    Program* last = gResourceFactory.GetProgram("P", macros.second.c_str());
    gResourceFactory.ReleaseProgram(&last);
    gResourceFactory.ReleaseProgram(&last);
    // Removal from the cache has to find an entry even when it was stored away from its computed
    // key; this message would say that it did not.
    EXPECT_FALSE(LogHas("Could not find and remove"));
}

TEST_F(MaterialTest, ShadersAreSharedByDeclarationOptionBitsAndOptionText)
{
    Write("s.glsl", "void main() {}\n");
    const std::string file = mDir + "s.glsl";
    // "S" names "D" for both its depth and its shadow variant and "I" for instancing. The four
    // materials use "S": A and B are alike, C adds option text, and E sets an emissive colour that
    // turns on an option bit.
    ASSERT_GE(Load("lib.smt", "<Shader Name=\"S\" Class=\"Pbr\" File=\"" + file +
                                  "\" Depth=\"D\" Shadow=\"D\" Instancing=\"I\"/>\n"
                                  "<Shader Name=\"D\" Class=\"DepthOnly\" File=\"" +
                                  file +
                                  "\"/>\n"
                                  "<Shader Name=\"I\" Class=\"Basic\" File=\"" +
                                  file +
                                  "\"/>\n"
                                  "<Mat Name=\"A\" Shader=\"S\"/>\n"
                                  "<Mat Name=\"B\" Shader=\"S\"/>\n"
                                  "<Mat Name=\"C\" Shader=\"S\" Options=\"FOG\"/>\n"
                                  "<Mat Name=\"E\" Shader=\"S\" Emissive=\"0 0 0 128\"/>\n"),
              0);
    Material* a = gResourceFactory.GetMaterial("A", false, nullptr);
    Material* b = gResourceFactory.GetMaterial("B", false, nullptr);
    Material* c = gResourceFactory.GetMaterial("C", false, nullptr);
    Material* e = gResourceFactory.GetMaterial("E", false, nullptr);
    ASSERT_TRUE(a && b && c && e);
    // A and B ask for the same declaration with the same bits and text, so they share one shader.
    // C differs in its text and E in its bits, and each of those gets another.
    EXPECT_EQ(a->shader, b->shader);
    EXPECT_NE(a->shader, c->shader);
    EXPECT_NE(a->shader, e->shader);
    EXPECT_EQ(e->shader->optionMask, SOPT_EMISSIVECOL);
    Shader* s = a->shader;
    // One reference from A and one from B.
    EXPECT_EQ(s->GetRefCount(), 2);
    ASSERT_NE(s->depthVariant, nullptr);
    // Both variants come from "D" with the same options, so the sharing applies to them as well.
    EXPECT_EQ(s->depthVariant, s->shadowVariant);
    ASSERT_NE(s->instancingVariant, nullptr);
    Shader* depth = s->depthVariant;
    const int depthRefs = depth->GetRefCount();
    // The variant's options come from its own class. DepthOnly finds nothing to do for a material
    // without an alpha test, so its program has no option bits.
    EXPECT_EQ(depth->program->optionMask, 0u);
    EXPECT_EQ(s->classUniformCount, 4);  // the Pbr class's four uniforms
    for (Material** m : {&a, &b, &c, &e})
        gResourceFactory.ReleaseMaterial(m);
    (void)depthRefs;
    EXPECT_FALSE(LogHas("Could not find and remove"));
}

// ---------------------------------------------------------------------------------------------------------
// Shader classes

TEST_F(MaterialTest, OptionMasksAndDefines)
{
    // One material per source of option bits. The textures have a Type but no Name, as the kind is
    // what sets the bit.
    ASSERT_GE(Load("masks.smt",
                   "<Mat Name=\"Plain\"/>\n"
                   "<Mat Name=\"Maps\"><Tex Type=\"Albedo\"/><Tex Type=\"Normalmap\"/><Tex Type=\"Emissive\"/></Mat>\n"
                   "<Mat Name=\"EmBlack\" Emissive=\"0 0 0 255\"/>\n"
                   "<Mat Name=\"EmAlpha\" Emissive=\"0 0 0 128\"/>\n"
                   "<Mat Name=\"Flags\" AlphaTest=\"0.5\" Specular=\"true\" VertexColor=\"true\" Blend=\"Blend\"/>\n"
                   "<Mat Name=\"A2C\" AlphaToCoverage=\"true\"/>\n"
                   "<Mat Name=\"DepthAlpha\" AlphaTest=\"0.5\"/>\n"
                   "<Mat Name=\"DepthAlphaMap\" AlphaTest=\"0.5\"><Tex Type=\"Albedo\"/></Mat>\n"),
              0);
    Zek::ShaderClass* base = ShaderClass_FindByName(Zek::CStr("Pbr"));
    Zek::ShaderClass* depth = ShaderClass_FindByName(Zek::CStr("DepthOnly"));
    Zek::ShaderClass* basic = ShaderClass_FindByName(Zek::CStr("Basic"));
    ASSERT_TRUE(base && depth && basic);
    struct Case
    {
        const char* material;
        uint32_t mask;
        uint32_t depthMask;
    };
    // Some rows need a second look. Opaque black emissive sets no bit, but black with alpha 128
    // does. DepthOnly takes the alpha test and the albedo map together or not at all, so
    // "DepthAlpha", with a threshold but no map, gives 0. Basic gives 0 for each row.
    const Case cases[] = {
        {"Plain", 0, 0},
        {"Maps", SOPT_ALBEDOMAP | SOPT_NORMALMAP | SOPT_EMISSIVEMAP, 0},
        {"EmBlack", 0, 0},
        {"EmAlpha", SOPT_EMISSIVECOL, 0},
        {"Flags", SOPT_ALPHATEST | SOPT_SPECULAR | SOPT_VERTEXCOLOR | SOPT_ALPHABLEND, 0},
        {"A2C", SOPT_ALPHATOCOVERAGE, 0},
        {"DepthAlpha", SOPT_ALPHATEST, 0},
        {"DepthAlphaMap", SOPT_ALPHATEST | SOPT_ALBEDOMAP, SOPT_ALPHATEST | SOPT_ALBEDOMAP},
    };
    for (const Case& c : cases)
    {
        const Material* m = Find(c.material);
        EXPECT_EQ(base->GetOptionMask(m), c.mask) << c.material;
        EXPECT_EQ(depth->GetOptionMask(m), c.depthMask) << c.material;
        EXPECT_EQ(basic->GetOptionMask(m), 0u) << c.material;
    }
    // One define line per bit, with nothing for alpha to coverage: that bit is part of the mask
    // but adds no text, as the next check shows on its own.
    EXPECT_STREQ(base->GetDefines(SOPT_ALBEDOMAP | SOPT_ALPHATOCOVERAGE | SOPT_VERTEXCOLOR).GetBuffer(),
                 "#define ALBEDOMAP 1\n#define VERTEXCOLOR 1\n");
    EXPECT_STREQ(base->GetDefines(SOPT_ALPHATOCOVERAGE).GetBuffer(), "");
    // Basic has no defines, even with the eleven lowest bits set.
    EXPECT_STREQ(basic->GetDefines(0x7FF).GetBuffer(), "");
    // Registering a taken name keeps the first class.
    EXPECT_FALSE(ShaderClass_Register("Pbr", new Zek::SC_Basic()));
    EXPECT_EQ(ShaderClass_FindByName(Zek::CStr("Pbr")), base);
}

TEST(MaterialBlend, KindsFromTextAndBack)
{
    struct Case
    {
        const char* text;
        int kind;
    };
    // Kinds are written as plain numbers: 0 opaque, 1 blend, 2 add, 3 multiply, 4 custom. Empty
    // and unknown words fall to 0, and case does not matter.
    const Case cases[] = {{"Opaque", 0}, {"", 0},     {"False", 0}, {"none", 0}, {"what", 0},
                          {"blend", 1},  {"TRUE", 1}, {"Add", 2},   {"MUL", 3},  {"custom", 4}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(BlendKindFromText(c.text), c.kind) << c.text;
        RenderState s;
        ApplyBlendKind(s, c.kind);
        // Custom is left out of the way back because its equation and factors come from separate
        // attributes; the kind alone does not determine the state.
        if (c.kind != BLENDKIND_CUSTOM)
        {
            EXPECT_EQ(BlendKindFromState(s), c.kind) << c.text;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Resource base and course folder

TEST(ResourceBase, CountAndName)
{
    Resource r;
    EXPECT_EQ(r.GetRefCount(), 0);
    EXPECT_TRUE(r.IsUnreferenced());
    EXPECT_TRUE(r.GetName().IsEmpty());
    r.AddRef();
    r.AddRef();
    // IsZeroAfterDecRef changes the count as well as testing it, so the order matters: the first
    // call goes from 2 to 1 and gives false, the second from 1 to 0 and gives true.
    EXPECT_FALSE(r.IsZeroAfterDecRef());
    EXPECT_TRUE(r.IsZeroAfterDecRef());
    r.SetName("tex");
    EXPECT_STREQ(r.GetName().GetBuffer(), "tex");
    // The factory refuses a release at count 0 and leaves the count alone.
    EXPECT_FALSE(gResourceFactory.Release(&r));
    EXPECT_EQ(r.GetRefCount(), 0);
    EXPECT_FALSE(gResourceFactory.Release(nullptr));
}

TEST(CoursePath, StripPrefixAndSetOnce)
{
    struct Case
    {
        const char* path;
        const char* stripped;
    };
    // The prefix is "courses/", a course name and a slash, matched without regard to case.
    // "courses/Links" has no slash after the name and stays whole, as does a path under another
    // folder.
    const Case cases[] = {{"courses/Links/zone1/a.dds", "zone1/a.dds"},
                          {"COURSES/Links/b.xml", "b.xml"},
                          {"courses/Links", "courses/Links"},
                          {"content/x.png", "content/x.png"}};
    for (const Case& c : cases)
        EXPECT_STREQ(StripCoursePrefix(c.path), c.stripped) << c.path;

    LogCapture log;
    log.Start();
    // The search paths are global, so the checks compare against the number present at the start
    // and not against a fixed count.
    const int paths = Zek::gSearchPaths.Count();
    // Both files lie in the same folder, so the second call changes nothing: one search path is
    // added and one log line written. The file name is cut off and the slash is kept.
    SetCoursePath("courses/Links/Links.xml");
    SetCoursePath("courses/Links/other.xml");
    EXPECT_STREQ(GetCoursePath().GetBuffer(), "courses/Links/");
    EXPECT_EQ(Zek::gSearchPaths.Count(), paths + 1);
    EXPECT_STREQ(MakeCoursePath("zone1/", "hmap.raw").GetBuffer(), "courses/Links/zone1/hmap.raw");
    // A different course takes the place of the previous one in the search paths, so the number
    // does not grow. The empty path after it removes the course's entry.
    SetCoursePath("courses/Dunes/Dunes.xml");
    EXPECT_EQ(Zek::gSearchPaths.Count(), paths + 1);
    SetCoursePath("");
    EXPECT_EQ(Zek::gSearchPaths.Count(), paths);
    const std::string t = log.Text();
    log.Stop();
    size_t n = 0;
    // Counts how often the line occurs, starting one character past each hit so the same one is
    // not found again.
    for (size_t p = t.find("Set course path: courses/Links/"); p != std::string::npos;
         p = t.find("Set course path: courses/Links/", p + 1))
        ++n;
    EXPECT_EQ(n, 1u);
}

}  // namespace

// Mutated material libraries (fixed seed): each loads or is refused, and every material read keeps its
// counts inside its arrays; the library is unloaded again so the ids never run out.
TEST_F(MaterialTest, FuzzMutatedLibrariesLoadOrAreRefused)
{
    WriteShaders();
    // The seed text is a valid library with each kind of element, so mutations start from input
    // that reaches the parsing of programs, shaders, properties and textures.
    const std::string seed =
        "<Materials>\n" + ProgramDecl("P") + "<Shader Name=\"S\" File=\"" + mDir +
        "p.glsl\"><Properties><P Id=\"a\" Type=\"vec3\"/></Properties></Shader>\n"
        "<Mat Name=\"A\" Shader=\"Pbr\" Diffuse=\"255 128 0 255\" AlphaTest=\"0.5\" SortOrderTranslucent=\"2\" "
        "Blend=\"Custom\" BlendEq=\"MAX\" BlendSrc=\"ONE\" BlendDst=\"ZERO\">"
        "<Properties Count=\"2\"><Vec2 Id=\"uv\" Val=\"1 2\"/><Rgba Id=\"c\"/></Properties>"
        "<Textures Count=\"2\"><Tex Type=\"Normalmap\" Name=\"n.png\" Filter=\"nearest\"/><Tex Name=\"b.png\"/>"
        "</Textures></Mat>\n"
        "<Mat Name=\"B\" Prog=\"P\" Emissive=\"0 0 51 255\"><Tex Name=\"a.png\" Tile=\"false\"/></Mat>\n"
        "</Materials>\n";
    // The fixed number makes a failing round repeatable. The fragments aim at the tag boundaries
    // and the counts, where -1, 100000 or 13 against a limit of 12 could disagree with the
    // children present.
    zeltest::Mutator mutator(2121, {"<Mat ", "<Tex ", "<Textures Count=\"", "<Properties Count=\"", "\"-1\"",
                                    "\"100000\"", "\"255 255\"", "Name=\"", "/>", "</Mat>", "Count=\"13\""});
    const std::string path = Write("fuzz.smt", "");
    for (int i = 0; i < zeltest::FuzzCount(600); ++i)
    {
        const std::string text = mutator.Mutate(seed);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the load below opens it. Using c_str() ends the text at its first zero
        // byte.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text.c_str();
        // Loaded directly and not through Load, because the library is unloaded within the same
        // round and must not be listed in mLoaded too.
        const int n = gResourceFactory.LoadMaterialLib(path.c_str(), -1);
        if (n < 0)
            continue;
        // A mutation may have changed the name or the element itself, so a missing material is
        // accepted and just those found are checked.
        for (const char* name : {"A", "B"})
            if (const Material* m = Find(name))
            {
                ASSERT_LE(m->textureCount, kMaterialTextureMax);
                ASSERT_LE(m->propertyCount, kMaterialPropertyMax);
            }
        gResourceFactory.UnloadMaterialLib(n);
    }
    // After the rounds an ordinary library still has to load, which shows that the factory's state
    // came through intact.
    ASSERT_GE(Load("after.smt", "<Mat Name=\"After\"/>\n"), 0);
    EXPECT_NE(Find("After"), nullptr);
}
