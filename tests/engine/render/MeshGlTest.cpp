// Meshes on a real OpenGL 4.6 core context (Mesa under Xvfb): a glTF model's buffers read back, and a
// glTF mesh and a primitive mesh drawn into a framebuffer with the expected coverage.

#include "tests/engine/render/GltfFixtures.h"

#include "engine/core/Log.h"
#include "engine/render/Gltf.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"

#include "tests/engine/render/GlTestContext.h"
#include "tests/support/LogCapture.h"

#include <glad/gl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using Zek::Vector3;

namespace
{

const char* kColorVs = "attribute vec3 a_position;\n"
                       "void main() { gl_Position = vec4(a_position, 1.0); }\n";
const char* kColorFs = "uniform vec4 u_color;\n"
                       "void main() { gl_FragColor = u_color; }\n";

class MeshGlTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { GlTestContext::Open(320, 240, "mesh test"); }
    static void TearDownTestSuite() { GlTestContext::Close(); }

    void SetUp() override
    {
        GL_TEST_SKIP_WITHOUT_CONTEXT();
        mLog.Start();
        gRenderer = new Renderer();
        ASSERT_TRUE(gRenderer->Init(false));
        gRenderer->SetSize(320, 240);

        std::string rest;
        const GltfFixtures::Builder b = GltfFixtures::StandardModel(rest);
        mModelPath = mScratch.File("model.glb");
        b.SaveGlb(mModelPath, rest);
    }
    void TearDown() override
    {
        if (!gRenderer)
            return;
        EXPECT_FALSE(gRenderer->CheckGLError()) << LogText();
        delete gRenderer;
        gRenderer = nullptr;
        mLog.Stop();
    }
    std::string LogText() const { return mLog.Text(); }

    LogCapture mLog;
    ScratchDir mScratch{"zel_mesh_gltest_"};
    std::string mModelPath;
};

struct ModelDeleter
{
    void operator()(GltfModel* m) const { delete m; }
};
struct MeshDeleter
{
    void operator()(Mesh* m) const { DeleteMesh(m); }
};

template <class T>
T At(const uint8_t* vertices, const VertexLayout& l, int vertex, int slot, int component = 0)
{
    T v;
    std::memcpy(&v, vertices + vertex * l.stride + l.attribs[slot].offset + component * sizeof(T), sizeof(T));
    return v;
}

}  // namespace

TEST_F(MeshGlTest, GltfBuffersHoldTheConvertedVertices)
{
    std::unique_ptr<GltfModel, ModelDeleter> model(Gltf_LoadFile(mModelPath.c_str()));
    ASSERT_TRUE(model) << LogText();
    const Mesh* m0 = model->meshes[0];
    ASSERT_TRUE(m0 && m0->GetVertexBuffer());
    std::unique_ptr<uint8_t[]> vertices(m0->CopyVertexData());
    std::unique_ptr<uint8_t[]> indices(m0->CopyIndexData());
    ASSERT_TRUE(vertices && indices);
    const VertexLayout& l = m0->GetVertexLayout();

    // Primitive A at vertices 0-2, primitive B at 3-6; texture v flipped (0.25 becomes 0.75).
    EXPECT_EQ(At<Vector3>(vertices.get(), l, 1, VA_POSITION), Vector3(1, -1, 0));
    EXPECT_EQ(At<Vector3>(vertices.get(), l, 5, VA_POSITION), Vector3(0, 1, 0));
    EXPECT_EQ(At<Vector3>(vertices.get(), l, 6, VA_NORMAL), Vector3(0, 0, 1));
    EXPECT_FLOAT_EQ(At<float>(vertices.get(), l, 0, VA_TC0, 1), 0.75f);
    EXPECT_FLOAT_EQ(At<float>(vertices.get(), l, 5, VA_TC0, 1), 0.0f);
    EXPECT_NEAR(At<float>(vertices.get(), l, 4, VA_TANGENT, 0), 1.0f, 1e-5f);
    const uint16_t* i16 = reinterpret_cast<const uint16_t*>(indices.get());
    const uint16_t expected[9] = {0, 1, 2, 0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(i16[i], expected[i]) << i;
    // Primitive B gives no min/max, so the bounds come from all positions.
    EXPECT_EQ(m0->bounds.min, Vector3(-1, -1, 0));
    EXPECT_EQ(m0->bounds.max, Vector3(1, 1, 0));
    // The collision tree covers both primitives, each with its submesh.
    Zek::Ray ray(Vector3(-0.5f, 0.5f, 1.0f), Vector3(0, 0, -1), 10);
    int32_t tri = -1;
    EXPECT_FLOAT_EQ(MeshCollision::RayCast(ray, &m0->collision, nullptr, &tri), 1.0f);
    EXPECT_EQ(m0->collision.triangles[tri].part, 1);

    // The skinned mesh: joint indices as bytes, weights divided by their sum.
    const Mesh* m1 = model->meshes[1];
    ASSERT_TRUE(m1 && m1->GetVertexBuffer());
    std::unique_ptr<uint8_t[]> skinned(m1->CopyVertexData());
    const VertexLayout& sl = m1->GetVertexLayout();
    EXPECT_EQ(At<uint8_t>(skinned.get(), sl, 0, VA_JOINTS, 1), 1);
    EXPECT_FLOAT_EQ(At<float>(skinned.get(), sl, 0, VA_WEIGHTS, 0), 0.5f);
    EXPECT_FLOAT_EQ(At<float>(skinned.get(), sl, 1, VA_WEIGHTS, 1), 0.75f);
    EXPECT_FLOAT_EQ(At<float>(skinned.get(), sl, 2, VA_WEIGHTS, 0), 1.0f);
}

TEST_F(MeshGlTest, GltfAndPrimitiveMeshesDrawWithExpectedCoverage)
{
    const int size = 64;
    Texture* color = gRenderer->CreateTexture2D("fb_color", size, size, PF_8888, FILTER_NEAREST, WRAP_CLAMP, nullptr);
    FrameBuffer* fb = gRenderer->CreateFrameBuffer();
    gRenderer->BindFrameBuffer(fb, false);
    ASSERT_TRUE(gRenderer->AttachTextureToRenderTarget(ATTACH_COLOR0, color, 0, true, 0));
    ASSERT_TRUE(gRenderer->CheckFrameBuffer());
    Program* program = gRenderer->CreateProgram("color", kColorVs, kColorFs, "", "", 0);
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->RegisterUniform(0, "u_color", true));

    std::unique_ptr<GltfModel, ModelDeleter> model(Gltf_LoadFile(mModelPath.c_str()));
    ASSERT_TRUE(model);
    std::unique_ptr<Mesh, MeshDeleter> cube(Mesh_CreatePrimitive("Cube"));
    ASSERT_TRUE(cube);

    // Draws the submeshes and counts the pixels of each colour.
    auto draw = [&](const Mesh& mesh, const Zek::Vector4* colours)
    {
        gRenderer->Clear(CLEAR_COLOR, Zek::Vector4(0, 0, 0, 1), 1.0f);
        gRenderer->ApplyRenderState(gRenderer->GetRenderStateId(RenderState()));
        gRenderer->BindProgram(program);
        for (int i = 0; i < mesh.GetSubmeshCount(); ++i)
        {
            const Submesh& s = mesh.submeshes[i];
            if (!s.geom || s.indexCount == 0)
                continue;
            gRenderer->SetUniformVec4Cached(0, colours[i]);
            gRenderer->DrawGeom(s.geom, s.firstIndex, s.indexCount, PRIM_TRIANGLES);
        }
        std::vector<uint8_t> pixels(size * size * 4);
        gRenderer->ReadPixels(pixels.data(), PF_8888, 0, 0, 0, 0);
        std::vector<int> counts(3, 0);  // red, green, blue
        for (int p = 0; p < size * size; ++p)
            for (int c = 0; c < 3; ++c)
                counts[static_cast<size_t>(c)] += pixels[static_cast<size_t>(p * 4 + c)] == 255;
        return counts;
    };

    const Zek::Vector4 colours[5] = {Zek::Vector4(1, 0, 0, 1), Zek::Vector4(0, 1, 0, 1), Zek::Vector4(0, 0, 1, 1),
                                     Zek::Vector4(0, 0, 1, 1), Zek::Vector4(0, 0, 1, 1)};
    const std::vector<int> gltf = draw(*model->meshes[0], colours);
    // Primitive A: half of the lower-right quadrant (the diagonal's pixels go one way or the other);
    // primitive B, at base vertex 3: the whole upper-left quadrant; the refused primitives nothing.
    EXPECT_NEAR(gltf[0], 32 * 32 / 2, 32);
    EXPECT_EQ(gltf[1], 32 * 32);
    EXPECT_EQ(gltf[2], 0);

    // The unit cube seen along z covers the middle square; its back faces are culled.
    const std::vector<int> box = draw(*cube, colours);
    EXPECT_EQ(box[0], 32 * 32);
    EXPECT_EQ(gRenderer->GetStats().triangles > 0, true);

    gRenderer->BindFrameBuffer(nullptr, true);
    gRenderer->DestroyFrameBuffer(fb);
    gRenderer->DestroyProgram(program);
    gRenderer->DestroyTexture(color);
}

TEST_F(MeshGlTest, SubmeshesHoldOneReferenceToTheirMaterial)
{
    gResourceFactory.CreateDefaultTextures();
    ASSERT_TRUE(ShaderClass_CreateAll());
    const int lib = gResourceFactory.LoadMaterialLib("content/materials/engine.smt", -1);
    ASSERT_GE(lib, 0);
    {
        // A name of the library, and one no library provides (which falls back to "$default").
        MeshData parts[2];
        parts[0].BuildBox(1, 1, 1);
        parts[0].materialName = "EngineColored";
        parts[1].BuildQuad(1, 1, 2);
        parts[1].materialName = "NoSuchMaterial";
        std::unique_ptr<Mesh, MeshDeleter> mesh(Mesh_CreateFromData("materials", parts, 2, nullptr));
        ASSERT_TRUE(mesh);
        EXPECT_STREQ(mesh->submeshes[0].GetMaterialName(), "EngineColored") << LogText();
        EXPECT_STREQ(mesh->submeshes[1].GetMaterialName(), "$default");
        Material* colored = mesh->submeshes[0].material;
        ASSERT_NE(colored, nullptr);
        EXPECT_EQ(colored->GetRefCount(), 1);

        // A clone looks its materials up again and holds its own references.
        Mesh* clone = mesh->Clone("materials2");
        EXPECT_EQ(clone->submeshes[0].material, colored);
        EXPECT_EQ(colored->GetRefCount(), 2);
        DeleteMesh(clone);
        EXPECT_EQ(colored->GetRefCount(), 1);
    }
    EXPECT_EQ(gResourceFactory.FindMaterial("EngineColored")->GetRefCount(), 0);
    gResourceFactory.UnloadMaterialLib(lib);
    ShaderClass_DeleteAll();
}
