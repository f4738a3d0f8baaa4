// The demo course's trees on a real OpenGL 4.6 core context (Mesa under Xvfb): each loads from its cache
// file with its textures, gets GPU geometry for both meshes, and draws as a tree-shaped picture with
// alpha-tested leaves. ZEL_TREE_PNG=<folder> keeps the pictures for a look.

#include "engine/landscape/Foliage.h"
#include "engine/landscape/Tree.h"
#include "engine/landscape/TreeGeometry.h"
#include "engine/scene/GolfPin.h"
#include "engine/scene/LegacyObjects.h"

#include "engine/core/Matrix4.h"
#include "engine/core/StrUtils.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/Image.h"
#include "engine/render/Program.h"
#include "engine/render/RenderState.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/Texture.h"
#include "tests/engine/render/GlTestContext.h"
#include "tests/support/LogCapture.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// The text has no #version line and uses the older words attribute, varying and texture2D, so it
// counts on CreateProgram to make it fit the context. The a_ names have to match the attributes
// the mesh geometry supplies.
const char* kVs = "attribute vec3 a_position;\n"
                  "attribute vec4 a_color;\n"
                  "attribute vec3 a_normal;\n"
                  "attribute vec2 a_tc0;\n"
                  "uniform mat4 u_viewProj;\n"
                  "varying vec2 v_uv;\n"
                  "varying vec3 v_normal;\n"
                  "varying vec4 v_color;\n"
                  "void main() { v_uv = a_tc0; v_normal = a_normal; v_color = a_color;\n"
                  "  gl_Position = u_viewProj * vec4(a_position, 1.0); }\n";
// Texels with alpha below 0.5 are discarded, which cuts the leaves out of their strips. The light
// runs from 0.5 for faces turned away to 1.1 for faces towards it, so the shaded side stays above
// black and is still counted as covered by the test.
const char* kFs = "uniform sampler2D u_map;\n"
                  "varying vec2 v_uv;\n"
                  "varying vec3 v_normal;\n"
                  "varying vec4 v_color;\n"
                  "void main() { vec4 c = texture2D(u_map, v_uv);\n"
                  "  if (c.a < 0.5) discard;\n"
                  "  float light = 0.5 + 0.6 * max(0.0, dot(normalize(v_normal), normalize(vec3(0.4, 0.8, 0.35))));\n"
                  "  gl_FragColor = vec4(c.rgb * v_color.rgb * light, 1.0); }\n";

const char* const kTrees[] = {"courses/zel_demo/trees/oak.xml", "courses/zel_demo/trees/pine.xml",
                              "courses/zel_demo/trees/birch.xml"};

class TreeGl : public ::testing::Test
{
protected:
    // The context is opened once for the suite, while SetUp makes a new renderer for each test.
    static void SetUpTestSuite() { GlTestContext::Open(320, 240, "tree test"); }
    static void TearDownTestSuite() { GlTestContext::Close(); }
    void SetUp() override
    {
        // Leaves SetUp when there is no context. TearDown still runs then, which is why it looks
        // at gRenderer first.
        GL_TEST_SKIP_WITHOUT_CONTEXT();
        mLog.Start();
        gRenderer = new Renderer();
        ASSERT_TRUE(gRenderer->Init(false));
        // Comes after Init, since making textures needs a working renderer.
        gResourceFactory.CreateDefaultTextures();
        SetTextureCompressionMode(TCM_DXT);
    }
    void TearDown() override
    {
        if (!gRenderer)
            return;
        // The order matters: GL errors are read while the renderer lives, and leaks are reported
        // before it is deleted. The pointer is cleared so that the next TearDown can tell whether
        // a renderer was made.
        EXPECT_FALSE(gRenderer->CheckGLError());
        gResourceFactory.ReportLeaks();
        delete gRenderer;
        gRenderer = nullptr;
        mLog.Stop();
    }
    LogCapture mLog;
};

}  // namespace

TEST_F(TreeGl, DemoTreesLoadFromTheirCachesAndDraw)
{
    const int size = 256;
    Texture* colour =
        gRenderer->CreateTexture2D("tree_colour", size, size, PF_8888, FILTER_NEAREST, WRAP_CLAMP, nullptr);
    Texture* depth = gRenderer->CreateTexture2D("tree_depth", size, size, PF_D24, FILTER_NEAREST, WRAP_CLAMP, nullptr);
    FrameBuffer* fb = gRenderer->CreateFrameBuffer();
    // The frame buffer is bound first because the two attach calls name no target and work on the
    // bound one.
    gRenderer->BindFrameBuffer(fb, false);
    ASSERT_TRUE(gRenderer->AttachTextureToRenderTarget(ATTACH_COLOR0, colour, 0, true, 0));
    ASSERT_TRUE(gRenderer->AttachTextureToRenderTarget(ATTACH_DEPTH, depth, 0, true, 0));
    ASSERT_TRUE(gRenderer->CheckFrameBuffer());
    Program* program = gRenderer->CreateProgram("tree", kVs, kFs, "", "", 0);
    ASSERT_NE(program, nullptr);
    // Slot 0 is the number SetUniformMatrix4 uses for each tree below; u_map is likewise set to
    // unit 0, where the textures are bound.
    ASSERT_TRUE(program->RegisterUniform(0, "u_viewProj", true));
    gRenderer->BindProgram(program);
    gRenderer->SetUniformIntByName("u_map", 0);

    for (const char* path : kTrees)
    {
        CTree header;
        ASSERT_EQ(header.LoadXml(path, false), kTreeVersion) << path;
        TreeGeometry g;
        ASSERT_TRUE(CTree::LoadBinary(g, ReplaceExtension(path, "bin").GetBuffer(), header)) << path;
        // With a renderer present LoadBinary also makes the GPU geometry; without one, as in the
        // headless tests, it makes none.
        ASSERT_NE(g.branchGeometry.vao, 0u);
        ASSERT_NE(g.frondGeometry.vao, 0u);
        EXPECT_EQ(g.branchGeometry.GetIndexCount(), g.branchIndices.Count());
        EXPECT_EQ(g.frondGeometry.GetIndexCount(), g.frondIndices.Count());
        ASSERT_NE(g.textures[TreeGeometry::Tex_LeafA], nullptr);
        EXPECT_EQ(g.textures[TreeGeometry::Tex_LeafA]->format, PF_DXT5) << "leaves keep their alpha";
        EXPECT_EQ(g.textures[TreeGeometry::Tex_LeafA]->wrap, WRAP_CLAMP);
        // Bark has to repeat because v grows along the branch: on a default trunk 5 high it
        // reaches 5 at the tip.
        EXPECT_EQ(g.textures[TreeGeometry::Tex_BranchA]->wrap, WRAP_REPEAT);
        // A name ending in .dds shows that the file was found, since the built-in textures have
        // names such as $default.
        EXPECT_TRUE(g.textures[TreeGeometry::Tex_BranchA]->GetName().EndsWith(".dds"))
            << g.textures[TreeGeometry::Tex_BranchA]->GetName().GetBuffer();
        EXPECT_EQ(g.cardViewCount, 4);

        // Front view fitted to the tree's box.
        const float height = g.bounds.max.y - g.bounds.min.y;
        // Half of the larger extent plus a tenth. For a tree 10 high with x from -3 to 4 this is
        // max(10, 8) x 0.55 = 5.5, so the view spans y from -0.5 to 10.5 around its centre at
        // height 5.
        const float half = std::max(height, 2.0f * std::max(g.bounds.max.x, -g.bounds.min.x)) * 0.55f;
        const Zek::Matrix4 view = Zek::Matrix4::LookAt(Zek::Vector3(0, height * 0.5f, 40),
                                                       Zek::Vector3(0, height * 0.5f, 0), Zek::Vector3(0, 1, 0));
        // Seen from z = 40, the depths 1 to 100 take in z from 39 down to -60.
        const Zek::Matrix4 proj = Zek::Matrix4::Ortho(-half, half, half, -half, 1.0f, 100.0f);
        // The background must be black, as the count below takes every pixel that is not black for
        // part of the tree.
        gRenderer->Clear(CLEAR_COLOR | CLEAR_DEPTH, Zek::Vector4(0, 0, 0, 1), 1.0f);
        RenderState state;
        // Fronds are thin sheets, so culling back faces would lose those turned away from the
        // camera.
        state.doubleSided = true;
        gRenderer->ApplyRenderState(gRenderer->GetRenderStateId(state));
        gRenderer->BindProgram(program);
        gRenderer->SetUniformMatrix4(0, proj * view);
        gRenderer->BindTexture(0, g.textures[TreeGeometry::Tex_BranchA]);
        gRenderer->DrawGeom(&g.branchGeometry, 0, g.branchGeometry.GetIndexCount(), PRIM_TRIANGLES);
        gRenderer->BindTexture(0, g.textures[TreeGeometry::Tex_LeafA]);
        gRenderer->DrawGeom(&g.frondGeometry, 0, g.frondGeometry.GetIndexCount(), PRIM_TRIANGLES);

        Zek::CImage image;
        ASSERT_TRUE(gRenderer->ReadTextureToImage(colour, image, 0, PF_8888, 0));
        // Each comparison adds 0 or 1. Of the 65536 pixels more than 3276 and fewer than 49152
        // must be covered, and more than a third of the covered ones must have green as their
        // strongest channel.
        int covered = 0, green = 0;
        for (int p = 0; p < size * size; ++p)
        {
            const uint8_t* px = image.pixels + p * 4;
            covered += px[0] + px[1] + px[2] > 0;
            green += px[1] > px[0] && px[1] > px[2];
        }
        EXPECT_GT(covered, size * size / 20) << path;
        EXPECT_GT(green, covered / 3) << path << ": a crown of leaves";
        EXPECT_LT(covered, size * size * 3 / 4) << path << ": leaves are cut out, not drawn as strips";
        if (const char* folder = std::getenv("ZEL_TREE_PNG"))
            image.SavePng((std::string(folder) + "/" + GetFileNamePart(path) + ".png").c_str(), true);
        EXPECT_FALSE(gRenderer->CheckGLError()) << path;
    }

    // Taken down from the user to the used: the frame buffer is unbound and destroyed before the
    // textures attached to it.
    gRenderer->BindFrameBuffer(nullptr, true);
    gRenderer->DestroyFrameBuffer(fb);
    gRenderer->DestroyProgram(program);
    gRenderer->DestroyTexture(colour);
    gRenderer->DestroyTexture(depth);
}

// The foliage and the golf pin's shared flag are static objects, torn down at exit: with a loaded tree and a
// live pin then, they must give nothing back to a renderer or a resource factory that is gone (the sanitizer
// build sees any touch of freed memory). Twice: after the engine's shutdown has deleted the renderer, and
// with exit() called while the renderer still stands (the engine's pools go with the other statics).
TEST_F(TreeGl, StaticObjectsLeaveTheEngineAloneAtExit)
{
    // In this style the child process starts the test program again and runs SetUp itself, rather
    // than being forked with a copy of a live GL context.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool shutDownFirst : {true, false})
    {
        SCOPED_TRACE(shutDownFirst ? "after the engine's shutdown" : "with the renderer alive");
        // The block runs in the child process only, so the parent's renderer and globals are
        // untouched. Exit codes 3 and 4 mean that the tree or the pin was not set up, which would
        // leave the exit with nothing to prove. std::exit runs the static destructors, and code 0
        // comes back only if they finish without a crash.
        EXPECT_EXIT(
            {
                gFoliage.treeTypes.Add(new FoliageTreeType());
                if (!gFoliage.LoadTree(kTrees[0], *gFoliage.treeTypes[0]) || !gFoliage.treeTypes[0]->branchAlbedo)
                    std::exit(3);
                ObjectTemplate pinTemplate;
                pinTemplate.name = "pin";
                pinTemplate.className = "golf_pin";
                PlacedObject placed;
                placed.templateName = "pin";
                placed.matrix = Zek::Matrix4::Translation(Zek::Vector3(10.0f, 2.0f, 30.0f));
                if (!CreateGolfPinEntity(pinTemplate, placed) || !gGolfPinFlag.flagClothMesh.GetMesh())
                    std::exit(4);
                if (shutDownFirst)
                {
                    // The engine's shutdown: the renderer goes, and with it the context.
                    delete gRenderer;
                    // Cleared as in TearDown, so that destructors running at exit find no pointer
                    // to the deleted renderer. The context closes last because deleting the
                    // renderer still needs it.
                    gRenderer = nullptr;
                    GlTestContext::Close();
                }
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}
