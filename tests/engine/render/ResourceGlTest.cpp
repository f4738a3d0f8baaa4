// The resource factory on a real OpenGL 4.6 core context (Mesa under Xvfb): the engine's own material
// library and every program in it, a material drawing a textured quad into a framebuffer, one object per
// name with reference counts, meshes, and the leak report at shutdown.

#include "engine/core/Log.h"
#include "engine/render/DrawRecord.h"
#include "engine/render/Gltf.h"
#include "engine/render/Image.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/Texture.h"

#include "tests/engine/render/GlTestContext.h"
#include "tests/support/LogCapture.h"

#include <glad/gl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// Drives the global resource factory through real OpenGL calls and judges the results by returned
// pointers, reference counts, pixels read back and captured log text. Each test starts the
// renderer, built-in textures, shader classes and engine library in that order, then asks the
// factory for resources by name and hands them back. Shutdown undoes this in reverse and ends with
// the leak report, which can only be read from the log afterwards. The GL context is shared by the
// whole suite, while the renderer and the log capture are new for each test.
const char* const kEngineLib = "content/materials/engine.smt";

class ResourceGlTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { GlTestContext::Open(64, 64, "resource test"); }
    static void TearDownTestSuite() { GlTestContext::Close(); }

    // Engine start-up as far as resources go: renderer, built-in textures, shader classes, engine library.
    void SetUp() override
    {
        // A skip, or a fatal failure further down, ends SetUp early, but gtest still calls
        // TearDown. That is why TearDown tests gRenderer for null first.
        GL_TEST_SKIP_WITHOUT_CONTEXT();
        mLog.Start();
        gRenderer = new Renderer();
        ASSERT_TRUE(gRenderer->Init(false));
        gRenderer->SetSize(64, 64);
        // Materials can name built-in textures such as "$white" and shader classes such as
        // "Legacy", so both exist before any library is loaded.
        gResourceFactory.CreateDefaultTextures();
        ShaderClass_CreateAll();
        mEngineLib = gResourceFactory.LoadMaterialLib(kEngineLib, -1);
    }
    // Engine shutdown: library, classes, leak report, renderer.
    void TearDown() override
    {
        if (!gRenderer)
            return;
        // Does nothing if the test has already shut down to read the leak report.
        Shutdown();
        // A GL error left over from the test makes it fail here. The query needs the renderer, so
        // it comes before the delete.
        EXPECT_FALSE(gRenderer->CheckGLError()) << LogText();
        delete gRenderer;
        gRenderer = nullptr;
        mLog.Stop();
    }
    // Unloads the test's own libraries, then the engine library, then the shader classes, so that
    // whatever ReportLeaks still finds is held by a reference nobody gave back. Tests call it
    // early to check the report, and mShutDown keeps TearDown from unloading everything a second
    // time.
    void Shutdown()
    {
        if (mShutDown)
            return;
        mShutDown = true;
        for (int n : mLibs)
            gResourceFactory.UnloadMaterialLib(n);
        gResourceFactory.UnloadMaterialLib(mEngineLib);
        ShaderClass_DeleteAll();
        gResourceFactory.ReportLeaks();
    }
    std::string LogText() const { return mLog.Text(); }
    bool LogHas(const std::string& text) const { return mLog.Has(text); }
    // Counts matches from every start position, since the search resumes one character after the
    // last hit: "aa" occurs twice in "aaa".
    int Count(const std::string& text) const
    {
        const std::string log = LogText();
        int n = 0;
        for (size_t p = log.find(text); p != std::string::npos; p = log.find(text, p + 1))
            ++n;
        return n;
    }
    std::string Write(const std::string& name, const std::string& text) { return mScratch.WriteText(name, text); }
    // Wraps the body in the root element, writes it to the scratch directory and loads it from
    // there. Only a successful load, with an index of 0 or more, is remembered for Shutdown;
    // callers assert on the returned index.
    int LoadLib(const std::string& name, const std::string& body)
    {
        const std::string path = Write(name, "<Materials>\n" + body + "</Materials>\n");
        const int n = gResourceFactory.LoadMaterialLib(path.c_str(), -1);
        if (n >= 0)
            mLibs.push_back(n);
        return n;
    }

    LogCapture mLog;
    ScratchDir mScratch{"zel_resource_gltest_"};
    std::vector<int> mLibs;
    int mEngineLib = -1;
    bool mShutDown = false;
};

TEST_F(ResourceGlTest, EngineLibraryLoadsWithoutWarningsAndEveryProgramLinks)
{
    // Checked before the test loads a library of its own, so any warning or error found in the log
    // below comes from start-up.
    ASSERT_GE(mEngineLib, 2);
    EXPECT_FALSE(LogHas("Warning")) << LogText();
    EXPECT_FALSE(LogHas("ERROR")) << LogText();

    // Every program declaration, with and without extra macro text.
    ASSERT_GT(gResourceFactory.GetProgramDeclCount(), 0);
    std::vector<Program*> programs;
    // Each declaration is requested once plain and once with an extra define. The define is part
    // of the program's key, so the two requests must give two different objects.
    for (int i = 0; i < gResourceFactory.GetProgramDeclCount(); ++i)
    {
        const char* name = gResourceFactory.GetProgramDecl(i)->name.GetBuffer();
        Program* p = gResourceFactory.GetProgram(name, nullptr);
        EXPECT_NE(p, nullptr) << name;
        programs.push_back(p);
        Program* q = gResourceFactory.GetProgram(name, "#define EXTRA 1\n");
        EXPECT_NE(q, nullptr) << name;
        EXPECT_NE(p, q);
        // Both programs stay referenced until the loop is done. If the first were released early,
        // the second could be given the same address and the comparison would mean nothing.
        programs.push_back(q);
    }
    for (Program*& p : programs)
        gResourceFactory.ReleaseProgram(&p);

    // Every engine material builds; the batcher's seven, the font's and the fall-back are there.
    const char* const materials[] = {"$default", "Gui",           "Gui_Blend",   "Gui_BlendAdd", "Gui_BlendMul",
                                     "Line",     "EngineColored", "VertexColor", "Font"};
    for (const char* name : materials)
    {
        Material* m = gResourceFactory.GetMaterial(name, false, nullptr);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_NE(m->program, nullptr) << name;
        gResourceFactory.ReleaseMaterial(&m);
    }

    // Every shader declaration with the option combinations its defines can take.
    ASSERT_GE(
        LoadLib(
            "variants.smt",
            "<Mat Name=\"L0\" Shader=\"Legacy\"/>\n"
            "<Mat Name=\"L1\" Shader=\"Legacy\" AlphaTest=\"0.5\" Specular=\"true\" VertexColor=\"true\" "
            "Emissive=\"255 0 0 255\" Blend=\"Blend\"><Tex Type=\"Albedo\" Name=\"$white\"/>"
            "<Tex Type=\"Normalmap\" Name=\"$flat_dxt5nm\"/><Tex Type=\"Emissive\" Name=\"$black\"/></Mat>\n"
            "<Mat Name=\"P0\" Shader=\"Pbr\"/>\n"
            "<Mat Name=\"P1\" Shader=\"Pbr\" AlphaTest=\"0.5\" VertexColor=\"true\" Emissive=\"0 255 0 255\">"
            "<Tex Type=\"Albedo\" Name=\"$white\"/><Tex Type=\"Emissive\" Name=\"$black\"/></Mat>\n"
            "<Mat Name=\"U0\" Prog=\"Standard\" Unlit=\"true\"/>\n"
            "<Mat Name=\"U1\" Shader=\"Unlit\" AlphaTest=\"0.1\" VertexColor=\"true\">"
            "<Tex Type=\"Albedo\" Name=\"$white\"/></Mat>\n"
            "<Mat Name=\"D1\" Shader=\"DepthOnly\" AlphaTest=\"0.1\"><Tex Type=\"Albedo\" Name=\"$white\"/></Mat>\n"),
        0);
    for (const char* name : {"L0", "L1", "P0", "P1", "U0", "U1", "D1"})
    {
        Material* m = gResourceFactory.GetMaterial(name, false, nullptr);
        ASSERT_NE(m, nullptr) << name << LogText();
        ASSERT_NE(m->shader, nullptr) << name;
        EXPECT_NE(m->shader->program, nullptr) << name;
        // The two conditions must differ. For "L0" the right side is true, so depthVariant must be
        // set; for "D1" it is false, so depthVariant must be null, as a depth-only shader has no
        // further depth variant.
        EXPECT_NE(m->shader->depthVariant == nullptr, m->declarationName != "DepthOnly") << name;
        gResourceFactory.ReleaseMaterial(&m);
    }
    EXPECT_FALSE(LogHas("Failed")) << LogText();
    // Shutting down here puts the leak report into the log before the last check reads it.
    Shutdown();
    EXPECT_FALSE(LogHas("was not released")) << LogText();
}

// Follows one picture from a PNG file through the material library and the Gui program to pixels
// read back from a framebuffer. Four different colours make a mirrored or flipped image show up as
// a wrong corner.
TEST_F(ResourceGlTest, MaterialDrawsTexturedQuadIntoFramebuffer)
{
    // A 2 x 2 texture, top row red and green, bottom row blue and white; loaded with the usual flip, so
    // texture row 0 (v = 0) is the picture's bottom row.
    const uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const std::string png = mScratch.File("quad.png");
    ASSERT_TRUE(Image_SavePngFile(png.c_str(), pixels, PF_8888, 2, 2, false));
    ASSERT_GE(LoadLib("quad.smt", "<Mat Name=\"Quad\" Prog=\"Gui\" TwoSided=\"true\" ReadDepth=\"false\" "
                                  "WriteDepth=\"false\"><Tex Name=\"" +
                                      png + "\" Filter=\"nearest\" Tile=\"false\"/></Mat>\n"),
              0);
    Material* m = gResourceFactory.GetMaterial("Quad", false, nullptr);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->textureCount, 1);
    ASSERT_STREQ(m->textures[0]->GetName().GetBuffer(), png.c_str());

    RenderTarget target;
    target.Init("QuadTarget", 4, 4);
    ASSERT_NE(target.CreateAttachment(0, PF_8888, FILTER_NEAREST, WRAP_CLAMP), nullptr);
    ASSERT_TRUE(target.Check());

    // Matches gLayoutP2CT byte for byte: two floats, four colour bytes and two floats, 20 bytes in
    // all. Changing a member here without the layout would make the GPU read the wrong offsets.
    struct Vertex
    {
        float x, y;
        uint8_t rgba[4];
        float u, v;
    };
    // With an identity matrix, corners at -1 and 1 fill the whole 4 x 4 target, so each texel
    // covers a 2 x 2 block of pixels. White vertex colours leave the texture's colours unchanged
    // when multiplied in.
    const Vertex quad[4] = {{-1, -1, {255, 255, 255, 255}, 0, 0},
                            {1, -1, {255, 255, 255, 255}, 1, 0},
                            {1, 1, {255, 255, 255, 255}, 1, 1},
                            {-1, 1, {255, 255, 255, 255}, 0, 1}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    GlGeom geom;
    geom.Create(gLayoutP2CT, quad, 4, false, indices, 6, 0, 0);

    // The program is bound before its matrix is set, and the pixels are read before the pop, while
    // the target is still the current framebuffer.
    gRenderer->PushFrameBuffer(target.frameBuffer, true);
    gRenderer->Clear(CLEAR_COLOR, Zek::Vector4(0, 0, 0, 0), 1.0f);
    gRenderer->ApplyRenderState(m->renderStateId);
    gRenderer->BindProgram(m->program);
    gRenderer->SetUniformMatrix4(STDU_MVP, Zek::Matrix4(Zek::kIdentity));
    gRenderer->BindTexture(0, m->textures[0]);
    gRenderer->BindGeom(&geom);
    gRenderer->DrawIndexed(PRIM_TRIANGLES, 0, 6, 1);
    std::vector<uint8_t> out(4 * 4 * 4, 0);
    gRenderer->ReadPixels(out.data(), PF_8888, 0, 0, 4, 4);
    gRenderer->PopFrameBuffer();
    // Unbinds the geometry before it is destroyed, so the renderer is not left pointing at a dead
    // object.
    gRenderer->BindGeom(nullptr);
    geom.Destroy();

    // Returns the four channels of one pixel. Rows are 4 pixels of 4 bytes, so px(3, 0) starts at
    // byte 12 and px(0, 3) at byte 48.
    auto px = [&](int x, int y)
    {
        const uint8_t* p = &out[static_cast<size_t>((y * 4 + x) * 4)];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    const std::vector<int> red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};
    // Read-back row 0 is the bottom of the target.
    EXPECT_EQ(px(0, 0), blue);
    // This pixel and (2, 2) lie next to the centre of the texture. Their centres have u = 1.5 / 4
    // = 0.375 and 2.5 / 4 = 0.625, on either side of the texel border at 0.5, so linear filtering
    // would give mixed colours here where nearest gives pure ones.
    EXPECT_EQ(px(1, 1), blue);
    EXPECT_EQ(px(3, 0), white);
    EXPECT_EQ(px(0, 3), red);
    EXPECT_EQ(px(3, 3), green);
    EXPECT_EQ(px(2, 2), green);

    target.Release(true);
    gResourceFactory.ReleaseMaterial(&m);
}

// Checks that a name stands for one shared object: repeated requests add references, and the last
// release removes the entry. Textures are tried first, then meshes, including meshes inside a glTF
// model.
TEST_F(ResourceGlTest, OneObjectPerNameWithReferenceCounts)
{
    const uint8_t pixels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::string png = mScratch.File("t.png");
    ASSERT_TRUE(Image_SavePngFile(png.c_str(), pixels, PF_888, 2, 2, false));

    Texture* a = gResourceFactory.GetTexture(png.c_str(), FILTER_LINEAR, WRAP_CLAMP, 0, false, 0);
    Texture* b = gResourceFactory.GetTexture(png.c_str(), FILTER_LINEAR, WRAP_CLAMP, 0, false, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_FALSE(LogHas("Same texture uses different parameters"));
    // The name alone selects the texture. Another filter does not make a second object, it only
    // logs a warning.
    Texture* c = gResourceFactory.GetTexture(png.c_str(), FILTER_NEAREST, WRAP_CLAMP, 0, false, 0);
    EXPECT_EQ(c, a);
    // Exactly one warning, so the identical request for b did not cause one.
    EXPECT_EQ(Count("Same texture uses different parameters: '" + png + "'"), 1);
    // The built-in textures never warn.
    Texture* d = gResourceFactory.GetTexture("$default", FILTER_TRILINEAR, WRAP_MIRROR, 0x20, false, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Count("Same texture uses different parameters"), 1);
    gResourceFactory.ReleaseTexture(&d);

    // Three references exist at this point, so releasing c and b leaves one. Each release also
    // clears the caller's pointer, even while the texture lives on.
    gResourceFactory.ReleaseTexture(&c);
    gResourceFactory.ReleaseTexture(&b);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(a->GetRefCount(), 1);
    gResourceFactory.ReleaseTexture(&a);
    EXPECT_EQ(a, nullptr);
    // The last release took the texture out of the factory's table. The lookup only searches and
    // does not load the file again.
    EXPECT_EQ(gResourceFactory.FindTexture(png.c_str(), false), nullptr);

    // A missing file falls back on "$default" and leaves no entry under its name.
    Texture* missing = gResourceFactory.GetTexture("nothere.png", 6, 0, 0, true, 0);
    ASSERT_NE(missing, nullptr);
    EXPECT_STREQ(missing->GetName().GetBuffer(), "$default");
    EXPECT_TRUE(LogHas("Failed to load texture: nothere.png"));
    EXPECT_EQ(gResourceFactory.FindTexture("nothere.png", false), nullptr);
    gResourceFactory.ReleaseTexture(&missing);
    // The fifth argument decides what a failed load returns: "$default" when it is true, as above,
    // and null when it is false.
    EXPECT_EQ(gResourceFactory.GetTexture("nothere.png", 6, 0, 0, false, 0), nullptr);

    // Meshes: one per name; a glTF index past the model's meshes is refused.
    Mesh* cube = gResourceFactory.GetMesh("Cube.prim", nullptr);
    Mesh* cube2 = gResourceFactory.GetMesh("Cube.prim", nullptr);
    // A null cube is accepted here; the sharing checks run only when the mesh could be had.
    if (cube)
    {
        EXPECT_EQ(cube, cube2);
        EXPECT_EQ(cube->GetRefCount(), 2);
        gResourceFactory.ReleaseMesh(&cube2);
        gResourceFactory.ReleaseMesh(&cube);
    }
    EXPECT_EQ(gResourceFactory.GetMesh("", nullptr), nullptr);
    EXPECT_TRUE(LogHas("Invalid mesh name"));

    // glTF: one mesh of one triangle, embedded buffer.
    const std::string gltf = Write(
        "tri.gltf",
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
        R"("buffers":[{"byteLength":44,"uri":"data:application/octet-stream;base64,)"
        R"(AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAAABAAIAAAA="}],)"
        R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)"
        R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}]})");
    // The part after the slash is the mesh index within the model. This model has only mesh 0, so
    // 5 is out of range.
    Mesh* beyond = gResourceFactory.GetMesh((gltf + "/5").c_str(), nullptr);
    EXPECT_EQ(beyond, nullptr);
    EXPECT_TRUE(LogHas("Failed to load mesh: " + gltf + "/5"));
    Mesh* first = gResourceFactory.GetMesh(gltf.c_str(), nullptr);
    if (first)
    {
        // The bare file name and "/0" name the same mesh: one object, one model reference.
        Mesh* byIndex = gResourceFactory.GetMesh((gltf + "/0").c_str(), nullptr);
        ASSERT_EQ(byIndex, first);
        EXPECT_EQ(first->GetRefCount(), 2);
        EXPECT_EQ(first->ownerModel->GetRefCount(), 1);
        gResourceFactory.ReleaseMesh(&byIndex);
        gResourceFactory.ReleaseMesh(&first);
        // With both mesh references returned, neither the mesh nor its model may appear in the
        // leak report.
        Shutdown();
        EXPECT_FALSE(LogHas("was not released")) << LogText();
    }
    else
    {
        // Unlike the cube above, a null mesh fails the test here, and the log shows what the
        // importer said.
        ADD_FAILURE() << "the glTF importer refused the test triangle:\n" << LogText();
    }
}

// Appends the value lowest byte first whatever the host's byte order: 0x04030201 becomes 01 02 03
// 04. Both container headers below are built with it.
void Put32(std::string& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<char>(v >> (8 * i)));
}

// Builds a KTX and a DDS file byte by byte, so that sizes and offsets are exactly known, and
// checks the levels that arrive in the texture as well as the refusal of a truncated file.
TEST_F(ResourceGlTest, ContainerFilesUploadTheirLevels)
{
    // KTX 4444, 2 x 2 with two levels: each level behind its 4-byte size, the 1 x 1 level padded to 4.
    static const uint8_t kIdentifier[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
    std::string ktx(reinterpret_cast<const char*>(kIdentifier), 12);
    for (uint32_t v : {0x04030201u, 0x8033u, 2u, 0x1908u, 0x8056u, 0x1908u, 2u, 2u, 0u, 0u, 1u, 2u, 4u})
        Put32(ktx, v);
    // The last header word, 4, is the length of this key/value block. The reader must skip it, or
    // it would take these bytes for the size of level 0.
    ktx += "kvkv";
    const uint8_t level0[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    const uint8_t level1[2] = {0x0F, 0xF0};
    Put32(ktx, 8);
    ktx.append(reinterpret_cast<const char*>(level0), 8);
    // The size word counts the 2 bytes of pixel data only, not the two padding bytes that follow.
    Put32(ktx, 2);
    ktx.append(reinterpret_cast<const char*>(level1), 2);
    ktx.append(2, '\0');
    const std::string ktxPath = Write("t.ktx", ktx);

    Texture* t = gResourceFactory.GetTexture(ktxPath.c_str(), FILTER_NEAREST, WRAP_CLAMP, 0, false, 0);
    ASSERT_NE(t, nullptr) << LogText();
    EXPECT_EQ(t->format, PF_4444);
    EXPECT_EQ(t->mips, 2);
    // The request passed no flags, so this bit was set by the loading itself.
    EXPECT_EQ(t->flags & 0x10u, 0x10u);
    uint8_t back[8] = {};
    // Reading back in the texture's own 16-bit format avoids any conversion, so the bytes can be
    // compared exactly with those in the file.
    ASSERT_TRUE(gRenderer->ReadTextureLevel(t, back, 0, PF_4444, -1));
    EXPECT_EQ(std::memcmp(back, level0, 8), 0);
    uint8_t back1[2] = {};
    ASSERT_TRUE(gRenderer->ReadTextureLevel(t, back1, 1, PF_4444, -1));
    EXPECT_EQ(std::memcmp(back1, level1, 2), 0);
    // The texture keeps the KTX flag, so the same request again counts as different parameters.
    Texture* again = gResourceFactory.GetTexture(ktxPath.c_str(), FILTER_NEAREST, WRAP_CLAMP, 0, false, 0);
    EXPECT_EQ(again, t);
    EXPECT_TRUE(LogHas("Same texture uses different parameters: '" + ktxPath + "'"));
    gResourceFactory.ReleaseTexture(&again);
    gResourceFactory.ReleaseTexture(&t);

    // A DDS whose header claims more levels than it holds falls back on "$default". ".dds" names are read
    // as they are when the hardware takes DXT (the start-up detection sets the mode).
    SetTextureCompressionMode(1);
    std::string dds = "DDS ";
    for (uint32_t v : {124u, 0x21007u, 8u, 8u, 32u, 0u, 4u})
        Put32(dds, v);
    // The magic and seven words fill 32 bytes. Zeros up to byte 80 put the next word and "DXT1" at
    // their places in the header, at 80 and 84, and zeros up to 128 complete the 4-byte magic and
    // 124-byte header.
    dds.resize(80, '\0');
    Put32(dds, 4);
    dds += "DXT1";
    dds.resize(128, '\0');
    dds.append(32 + 8, '\x55');  // 8x8, 4x4: two of the four levels
    const std::string ddsPath = Write("short.dds", dds);
    Texture* fallback = gResourceFactory.GetTexture(ddsPath.c_str(), 6, 0, 0, true, 0);
    ASSERT_NE(fallback, nullptr);
    EXPECT_STREQ(fallback->GetName().GetBuffer(), "$default");
    EXPECT_TRUE(LogHas("shorter than its header claims"));
    gResourceFactory.ReleaseTexture(&fallback);
    // With all four levels it loads.
    dds.append(8 + 8, '\x55');
    // A DXT1 level takes at least one 8-byte block, so 2x2 and 1x1 need 8 bytes each. The data is
    // now 32 + 8 + 8 + 8 = 56 bytes long.
    const std::string fullPath = Write("full.dds", dds);
    // No fall-back is allowed this time, so a failed load gives null instead of passing as
    // "$default".
    Texture* dxt = gResourceFactory.GetTexture(fullPath.c_str(), 6, 0, 0, false, 0);
    ASSERT_NE(dxt, nullptr) << LogText();
    EXPECT_EQ(dxt->format, PF_DXT1);
    EXPECT_EQ(dxt->mips, 4);
    gResourceFactory.ReleaseTexture(&dxt);
    // The mode is global state, so it is set back for whatever runs next.
    SetTextureCompressionMode(0);
}

// Keeps one of two references to "Gui" across the shutdown and expects it to be named, while the
// fully released "Line" must not be. Releasing held before Shutdown would leave nothing to report.
TEST_F(ResourceGlTest, LeakedResourcesAreReportedAtShutdown)
{
    Material* held = gResourceFactory.GetMaterial("Gui", false, nullptr);
    Material* twice = gResourceFactory.GetMaterial("Gui", false, nullptr);
    Material* released = gResourceFactory.GetMaterial("Line", false, nullptr);
    ASSERT_TRUE(held && twice && released);
    gResourceFactory.ReleaseMaterial(&released);
    gResourceFactory.ReleaseMaterial(&twice);
    Shutdown();
    EXPECT_TRUE(LogHas("Could not delete material 'Gui' since ref count != 0"));
    EXPECT_TRUE(LogHas("Material 'Gui' (ref count = 1) was not released"));
    // The material that was kept still holds its program, so the program is reported along with
    // it.
    EXPECT_TRUE(LogHas("Program 'Gui' (ref count = 1) was not released"));
    // Leaves out the leading word, so it would match a leaked material as well as a leaked program
    // of that name.
    EXPECT_FALSE(LogHas("'Line' (ref count"));
    EXPECT_FALSE(LogHas("Texture '$default'"));
    // What was reported is not freed: the caller still owns its reference.
    EXPECT_EQ(held->GetRefCount(), 1);
    ASSERT_NE(held->program, nullptr);
}

}  // namespace
