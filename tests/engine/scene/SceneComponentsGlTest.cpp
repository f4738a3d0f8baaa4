// The scene's component types drawn by the real frame on a GL 4.6 context (Mesa under Xvfb): a particle
// effect, a cloth, a decal on a box, a golf pin with its flag and a skinned, animated glTF strip. Each
// object's coverage is the set of pixels that change when only that object is hidden; the animated strip
// must look different from its rest pose.
#include "tests/engine/render/GlTestContext.h"
#include "tests/engine/render/GltfFixtures.h"
#include "tests/support/Scratch.h"

#include "engine/core/FrameTime.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/render/Batcher.h"
#include "engine/render/Gltf.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshData.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/scene/Animator.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Cloth.h"
#include "engine/scene/Decal.h"
#include "engine/scene/Entity.h"
#include "engine/scene/GolfPin.h"
#include "engine/scene/LegacyObjects.h"
#include "engine/scene/ParticleFX.h"
#include "engine/scene/RenderPipeline.h"
#include "engine/scene/RenderQueue.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The suite shares one GL context, while SetUp builds a new renderer, material library, scene and
// camera for a test and TearDown takes them apart. A test places entities with AddRoot, lets time
// run with Frame(true), and then compares still pictures from Frame(false), so that a changed
// pixel comes from what the test changed and not from the simulation moving on.
class SceneComponentsGlTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { GlTestContext::Open(kWidth, kHeight, "scene components test"); }
    static void TearDownTestSuite() { GlTestContext::Close(); }

    void SetUp() override
    {
        GL_TEST_SKIP_WITHOUT_CONTEXT();
        mLogPath = mScratch.File("components.log");
        gLog.Open(mLogPath.c_str());
        // Setup goes from the bottom up: the renderer, then default textures and shader classes,
        // then the materials, then the queue and pipeline, and last the scene that draws through
        // them.
        gRenderer = new Renderer();
        ASSERT_TRUE(gRenderer->Init(false));
        gRenderer->SetSize(kWidth, kHeight);
        gResourceFactory.CreateDefaultTextures();
        ShaderClass_CreateAll();
        mEngineLib = gResourceFactory.LoadMaterialLib("content/materials/engine.smt", -1);
        ASSERT_GE(mEngineLib, 0);
        ASSERT_TRUE(Draw2D_Init());
        RenderQueue_Install();
        RenderPipeline_Install();
        gScene.Init(nullptr);
        gRenderGlobals.SetSun(Zek::Vector3(0.3f, -0.8f, -0.5f), Zek::Color(255, 255, 255, 255), 1.0f);
        gRenderGlobals.SetAmbient(Zek::Color(200, 200, 200, 255), 1.0f);
        gRenderGlobals.UploadLightingBlock();
        gFrameNumber = 1;
        gFrameTimes.Push(1.0f / 30.0f);

        mCamera = CreateCameraEntity("Test Cam");
        // At 9 units from the plane z = 0, a vertical angle of 60 degrees shows 9 * tan 30 = 5.2
        // units above and below the centre and, at 4:3, 6.9 to either side. The objects between x
        // = -3.2 and x = 3.4 therefore stay in view.
        mCamera->SetPerspective(60.0f, 0.1f, 100.0f, static_cast<float>(kWidth) / kHeight);
        mCamera->GetEntity()->SetLookAt(Zek::Vector3(0.0f, 1.2f, 9.0f), Zek::Vector3(0.0f, 1.2f, 0.0f),
                                        Zek::Vector3(0.0f, 1.0f, 0.0f));
        mCamera->clearColor = Zek::Vector4(0.1f, 0.1f, 0.3f, 1.0f);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after SetUp was skipped or failed. If that happened before
        // the renderer was made, there is nothing to take apart.
        if (!gRenderer)
            return;
        for (Entity* e : mEntities)
        {
            gScene.RemoveEntity(e);
            e->Delete();
        }
        DeleteCameraEntity(mCamera);
        gScene.CompactEntities();
        gScene.Shutdown();
        Draw2D_Shutdown();
        // Released after the entities are gone, because the strip's mesh component and its
        // animator were both given this model's data.
        gResourceFactory.ReleaseGltfModel(&mModel);
        gResourceFactory.UnloadMaterialLib(mEngineLib);
        gResourceFactory.UnloadMaterialLib(1);
        ShaderClass_DeleteAll();
        delete gRenderer;
        gRenderer = nullptr;
        gLog.Open("/dev/null");
        KeepArtifactIfFailed(mLogPath, "log");
    }

    Entity* AddRoot(Entity* e, const Zek::Vector3& at)
    {
        // The position goes in after a scale or rotation the caller set with SetLocalMatrix, as
        // for the decal and the fountain. Listing the entity in mEntities is what gets it deleted
        // in TearDown.
        e->SetLocalPosition(at);
        gScene.AddEntity(e);
        mEntities.push_back(e);
        return e;
    }
    // A frame: the scene's update and render; with step set the frame number and time advance first.
    std::vector<uint8_t> Frame(bool step)
    {
        // Without the step neither the simulation nor the clock moves, so repeated calls show the
        // same moment and can be compared pixel by pixel.
        if (step)
        {
            ++gFrameNumber;
            gFrameTimes.Push(1.0f / 30.0f);
            gScene.Update(mCamera, 1.0f / 30.0f);
        }
        gScene.Render(mCamera, nullptr, nullptr);
        std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
        gRenderer->BindFrameBuffer(nullptr, true);
        gRenderer->ReadPixels(pixels.data(), 3, 0, 0, kWidth, kHeight);
        return pixels;
    }
    static int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        int n = 0;
        for (size_t i = 0; i < a.size(); i += 4)
        {
            // The three colour differences are added and alpha is left out. A change of 8 in each
            // channel gives 24 and does not count, while 9, 8 and 8 give 25 and do, which filters
            // out slight shading noise. Both pictures must have the same size.
            const int d = std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]);
            n += d > 24 ? 1 : 0;
        }
        return n;
    }
    // The pixels that change when the entity alone is hidden.
    int Coverage(Entity* e, const std::vector<uint8_t>& full)
    {
        // The entity is shown again before returning, so the next object is measured with the
        // others in place. The full picture has to come from the same moment, with no step in
        // between. A shadow that vanishes with the entity counts as its coverage.
        e->SetActive(false);
        const std::vector<uint8_t> without = Frame(false);
        e->SetActive(true);
        return Differing(full, without);
    }

    std::string mLogPath;
    int mEngineLib = -1;
    CCamera* mCamera = nullptr;
    GltfModel* mModel = nullptr;
    std::vector<Entity*> mEntities;
    ScratchDir mScratch{"zel_components_gltest_"};
};

TEST_F(SceneComponentsGlTest, EveryComponentDrawsAndTheAnimatedStripLeavesItsRestPose)
{
    // A box with a decal on its front face.
    MeshData boxData;
    // BuildBox takes half sizes: centred at y = 0.6 the box reaches from 0 to 1.2, and its front
    // face lies at z = 0.6, where the decal is placed.
    boxData.BuildBox(0.6f, 0.6f, 0.6f);
    boxData.materialName = "redflag";
    Entity* box = AddRoot(new Entity("Box"), Zek::Vector3(-3.2f, 0.6f, 0.0f));
    box->AddMeshComponent()->SetMesh(Mesh_CreateFromData("TestBox", &boxData, 1, nullptr), MeshComponent::SET_OWNED);
    Entity* decal = new Entity("Decal");
    Zek::Matrix4 decalMatrix(Zek::kIdentity);
    decalMatrix.m[0] = 0.8f;
    decalMatrix.m[5] = 0.8f;
    decalMatrix.m[10] = 0.4f;
    decal->SetLocalMatrix(decalMatrix);
    ASSERT_TRUE(decal->AddComponent(new Decal()));
    AddRoot(decal, Zek::Vector3(-3.2f, 0.6f, 0.6f));

    // A golf pin without a pole mesh: the flag alone.
    ObjectTemplate pinTemplate;
    pinTemplate.name = "pin";
    pinTemplate.className = "golf_pin";
    pinTemplate.flags = OBJT_PHYSICS | OBJT_VISIBLE_GAME | OBJT_VISIBLE_EDITOR;
    PlacedObject pinRecord;
    pinRecord.templateName = "pin";
    pinRecord.matrix = Zek::Matrix4::Translation(Zek::Vector3(-1.6f, -0.5f, 0.0f));
    // The pin takes its place from the record's matrix, so it is added by hand; AddRoot would
    // write a position over it.
    Entity* pin = CreateGolfPinEntity(pinTemplate, pinRecord);
    gScene.AddEntity(pin);
    mEntities.push_back(pin);

    // The skinned strip: the animator's entity holds one entity per glTF node.
    std::string rest;
    const GltfFixtures::Builder strip = GltfFixtures::SkinnedStrip(rest);
    const std::string modelPath = mScratch.File("strip.gltf");
    strip.SaveBase64(modelPath, rest);
    mModel = gResourceFactory.GetGltfModel(modelPath.c_str(), true);
    ASSERT_NE(mModel, nullptr);
    Entity* walker = new Entity("Strip");
    Entity* body = new Entity("Body");
    Entity* base = new Entity("Base");
    Entity* tip = new Entity("Tip");
    walker->InsertChild(body, false);
    walker->InsertChild(base, false);
    base->InsertChild(tip, false);
    tip->SetLocalPosition(Zek::Vector3(0.0f, 2.0f, 0.0f));
    MeshComponent* stripMesh = body->AddMeshComponent();
    stripMesh->SetMesh(mModel->meshes[0], MeshComponent::SET_KEEP_SLOTS);
    Material* stripMaterial = gResourceFactory.GetMaterial("redflag", true, nullptr);
    stripMesh->SetMaterial(stripMaterial, 0);
    gResourceFactory.ReleaseMaterial(&stripMaterial);
    Animator* animator = new Animator();
    ASSERT_TRUE(walker->AddComponent(animator));
    // Bound after the node entities are in place, since Bind is given the model alone and has to
    // reach them from the animator's own entity.
    animator->Bind(mModel);
    ASSERT_FALSE(animator->animationStates.IsEmpty());
    AddRoot(walker, Zek::Vector3(0.0f, 0.0f, 0.0f));

    // A cloth banner and a particle fountain.
    Entity* banner = new Entity("Banner");
    ClothComponent* cloth = new ClothComponent();
    // cJSON_Parse gives the caller a tree to free, so it is deleted once Load has read the
    // settings.
    cJSON* clothJson = cJSON_Parse(R"({"Type":"ClothComponent","Resolution":8,"Size":[1,1],"CastDynShadows":false})");
    cloth->Load(clothJson);
    cJSON_Delete(clothJson);
    ASSERT_TRUE(banner->AddComponent(cloth));
    AddRoot(banner, Zek::Vector3(1.2f, 1.0f, 0.0f));
    Entity* fountain = new Entity("Fountain");
    ParticleFX* fx = new ParticleFX();
    cJSON* fxJson = cJSON_Parse(R"({"Type":"ParticleFX","Freq":40,"NumParticles":200,"LifeTime":2,)"
                                R"("EmitterSpeed_x":1,"EmitterSpeed_y":2,"EmitterAngle_outer":30,"EmitterSize":0.15,)"
                                R"("Forces_x":0,"Forces_y":-1,"Forces_z":0,"Damping":0.1,"Growth":0.1})");
    fx->Load(fxJson);
    cJSON_Delete(fxJson);
    ASSERT_TRUE(fountain->AddComponent(fx));
    // The cone's axis is the entity's X axis: turn it up.
    fountain->SetLocalMatrix(Zek::Matrix4::FromEuler(0.0f, 0.0f, 90.0f));
    AddRoot(fountain, Zek::Vector3(3.4f, 0.2f, 0.0f));

    // Thirty steps of 1/30 s make one second. At a Freq of 40 that is about 40 particles, none
    // older than the LifeTime of 2 and far from the 200 of NumParticles, so 20 is a cautious
    // floor.
    for (int i = 0; i < 30; ++i)
        Frame(true);
    EXPECT_GT(fx->GetLiveCount(), 20);
    const std::vector<uint8_t> full = Frame(false);
    if (const char* dump = std::getenv("ZEL_DUMP_FRAME"))
    {
        FILE* f = std::fopen(dump, "wb");
        std::fprintf(f, "P6 %d %d 255\n", kWidth, kHeight);
        for (size_t i = 0; i < full.size(); i += 4)
            std::fwrite(&full[i], 1, 3, f);
        std::fclose(f);
    }

    struct Case
    {
        const char* what;
        Entity* entity;
    };
    const Case cases[] = {{"box", box},      {"decal", decal},  {"pin", pin},
                          {"strip", walker}, {"cloth", banner}, {"particles", fountain}};
    for (const Case& c : cases)
        EXPECT_GT(Coverage(c.entity, full), 40) << c.what;

    // The pose at 0 s (the rest pose) against the pose at 0.9 s.
    animator->time = 0.0f;
    // Sample applies the new time by hand, because Frame(false) skips the scene update.
    animator->Sample();
    const std::vector<uint8_t> restPose = Frame(false);
    animator->time = 0.9f;
    animator->Sample();
    const std::vector<uint8_t> leaning = Frame(false);
    EXPECT_GT(Differing(restPose, leaning), 100);
    // GL holds an error flag until it is read, so this one check also covers the frames drawn
    // before it.
    EXPECT_FALSE(gRenderer->CheckGLError());
}

}  // namespace
