// The scene frame on the recording GL stand-in: the order of the passes, the reflection plane, the
// pre-pass settings, and rendering into a texture with its overrides put back and its bounded wait.
#include "SceneTestSupport.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/DebugText.h"
#include "engine/render/PixelFormat.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Texture.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Drawable.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Ocean.h"
#include "engine/scene/RenderPipeline.h"
#include "engine/scene/RenderQueue.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneServices.h"
#include "engine/scene/ShadowCascades.h"

#include <cstring>
#include <string>
#include <vector>

extern CConsoleVar pipe_DepthPass;
extern CConsoleVar sc_Reflection;
extern int gSceneRenderToTextureMaxUpdates;
extern float gFoliageMaxDistance;

namespace
{

// Records the passes in the order they are entered.
class PassLog : public ISceneEnvironment
{
public:
    void Create() override {}
    void Destroy() override {}
    void UpdateLighting() override {}
    void Update(float) override {}
    float GetSeaLevel() override { return seaLevel; }
    void SetRenderPass(int kind, int cascade) override
    {
        ISceneEnvironment::SetRenderPass(kind, cascade);
        passes += std::to_string(kind);
    }
    int GetRenderPass() override { return mRenderPass; }
    std::string passes;
    float seaLevel = 0.0f;
};

// Terrain that never finishes loading; it notes the overrides in force while it is asked.
class SlowZones : public ISceneZoneManager
{
public:
    void Update(CCamera*) override {}
    int UpdateAndReport(CCamera*) override
    {
        ++asked;
        lodSeen = lod->GetFloat();
        return readyAfter >= 0 && asked > readyAfter ? 1 : 0;
    }
    void CullPatches(const Zek::Frustum&, VisibleSet&) override {}
    void SetTerrainQuality(int) override {}
    int asked = 0;
    int readyAfter = -1;
    float lodSeen = 0.0f;
    CConsoleVar* lod = nullptr;
};

class SceneRenderTest : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        SceneServices_SetEnvironment(&mPasses);
        RenderQueue_Install();
        RenderPipeline_Install();
        ASSERT_TRUE(mScene.Init(nullptr));
        mCamera = CreateCameraEntity("View");
        mCamera->SetPerspectiveHFov(72.0f, 1.0f, 4000.0f, 0.0f);
        mCamera->entity->SetLocalPosition(Zek::Vector3(0.0f, 5.0f, 0.0f));
    }
    void TearDown() override
    {
        DeleteCameraEntity(mCamera);
        mScene.Shutdown();
        pipe_DepthPass.SetInt(2);
        sc_Reflection.SetBool(true);
        SceneServices_SetEnvironment(nullptr);
        SceneServices_SetZoneManager(nullptr);
        SceneServices_SetRenderQueue(nullptr);
        SceneServices_SetRenderPipeline(nullptr);
        SceneFixture::TearDown();
    }

    PassLog mPasses;
    CScene mScene;
    CCamera* mCamera = nullptr;
};

TEST_F(SceneRenderTest, PassesRunInTheirOrderForEachPrePassSetting)
{
    struct Case
    {
        int depthPass;
        bool reflection;
        const char* passes;
    };
    // The shadow pass 3 and its four cascades, reflection 2, pre-pass 1, shadow mask 4, then the main pass 0;
    // setting 3 keeps no GBuf, so no pre-pass.
    const Case cases[] = {
        {2, true, "0333332140"}, {1, false, "033333140"}, {0, true, "033333240"}, {3, true, "033333240"}};
    for (const Case& c : cases)
    {
        pipe_DepthPass.SetInt(c.depthPass);
        sc_Reflection.SetBool(c.reflection);
        mPasses.passes.clear();
        SceneView view;
        mScene.SetupView(view, mCamera, nullptr, nullptr, true);
        mScene.RenderView(view, nullptr);
        EXPECT_EQ(mPasses.passes, c.passes) << "pipe_DepthPass " << c.depthPass;
        EXPECT_EQ(gRenderer->GetDrawFrameBuffer(), nullptr);  // the window is bound again
        EXPECT_EQ(gRenderGlobals.stackCount, 0);              // every pushed camera popped
        delete view.shadows;
    }
}

TEST_F(SceneRenderTest, TheReflectionPlaneStaysBelowTheCamera)
{
    mPasses.seaLevel = 10.0f;  // above the camera at 5 m
    mScene.waterLevel = 0.0f;
    mScene.SetupReflection(mCamera, gVisibleSet);
    EXPECT_FLOAT_EQ(mScene.waterLevel, 4.9f);
}

TEST_F(SceneRenderTest, TheHighestWaterMeshInViewOrTheSeaSetsTheReflectionPlane)
{
    struct Case
    {
        float lakeY;  // world height of the lake's entity
        float seaLevel;
        float expected;
    };
    // A plain mesh at 30 m is no water; a lake below 0 counts as 0.
    const Case cases[] = {{12.0f, 0.0f, 12.1f}, {12.0f, 20.0f, 20.1f}, {-3.0f, 0.0f, 0.0f}, {-3.0f, 4.0f, 4.1f}};
    mCamera->entity->SetLocalPosition(Zek::Vector3(0.0f, 50.0f, 0.0f));
    Entity lake("Lake");
    WaterMesh* water = new WaterMesh();
    ASSERT_TRUE(lake.AddComponent(water));
    Entity hill("Hill");
    MeshComponent* mesh = hill.AddMeshComponent();
    hill.SetLocalPosition(Zek::Vector3(0.0f, 30.0f, 0.0f));
    VisibleSet set;
    set.drawables.Add(mesh);
    set.drawables.Add(water);
    for (const Case& c : cases)
    {
        lake.SetLocalPosition(Zek::Vector3(5.0f, c.lakeY, 5.0f));
        mPasses.seaLevel = c.seaLevel;
        mScene.waterLevel = 0.0f;
        mScene.SetupReflection(mCamera, set);
        EXPECT_FLOAT_EQ(mScene.waterLevel, c.expected) << "lake " << c.lakeY << ", sea " << c.seaLevel;
    }
    // A lake that is not in the set does not count.
    set.drawables.RemoveValue(water);
    lake.SetLocalPosition(Zek::Vector3(5.0f, 12.0f, 5.0f));
    mPasses.seaLevel = 0.0f;
    mScene.waterLevel = 0.0f;
    mScene.SetupReflection(mCamera, set);
    EXPECT_FLOAT_EQ(mScene.waterLevel, 0.0f);
}

TEST_F(SceneRenderTest, TheDrawableTreeViewPrintsItsShape)
{
    struct Case
    {
        int leaves;
        const char* line;
    };
    // Each walk step pushes both children of an inner node, so a balanced tree of four leaves has the
    // root's first child and the two children of its second waiting at once.
    const Case cases[] = {{0, "DynTree: Nodes = 0, Height = 0, Stack = 0"},
                          {1, "DynTree: Nodes = 1, Height = 0, Stack = 1"},
                          {2, "DynTree: Nodes = 3, Height = 1, Stack = 2"},
                          {4, "DynTree: Nodes = 7, Height = 2, Stack = 3"}};
    CConsoleVar* show = nullptr;
    for (CommandEntry* e = CCommandManager::Get()->GetBucket("sc_ShowDynTree"); e; e = e->next)
        if (std::strcmp(e->name, "sc_ShowDynTree") == 0)
            show = static_cast<CConsoleVar*>(e->userData);
    ASSERT_NE(show, nullptr);
    show->SetBool(true);
    for (const Case& c : cases)
    {
        CScene scene;
        int payload = 0;
        for (int i = 0; i < c.leaves; ++i)
            scene.drawableTree.CreateProxy(Zek::AABB(Zek::Vector3(10.0f * i, 0.0f, 0.0f), 1.0f), &payload, false);
        gDebugTexts.Clear();
        scene.DrawDebugShapes(mCamera);
        ASSERT_EQ(gDebugTexts.Count(), 1) << c.leaves;
        EXPECT_STREQ(gDebugTexts[0].text.GetBuffer(), c.line);
    }
    show->SetBool(false);
    gDebugTexts.Clear();
    mScene.DrawDebugShapes(mCamera);
    EXPECT_EQ(gDebugTexts.Count(), 0);
}

TEST_F(SceneRenderTest, RenderToTextureWaitsBoundedAndPutsItsOverridesBack)
{
    CConsoleVar lod("f_LODStart", 60.0f, 1.0f, -1.0f);
    SlowZones zones;
    zones.lod = &lod;
    SceneServices_SetZoneManager(&zones);
    gSceneRenderToTextureMaxUpdates = 5;
    Texture* texture = gRenderer->CreateTexture2D("shot", 64, 32, PF_8888, 1, 1, nullptr);

    mScene.RenderToTexture(mCamera, texture, 0.0f, true, true);
    EXPECT_EQ(zones.asked, 5);
    EXPECT_TRUE(LogHas("RenderToTexture: terrain still loading after 5 updates"));
    EXPECT_EQ(zones.lodSeen, 50000.0f);
    EXPECT_EQ(lod.GetFloat(), 60.0f);
    EXPECT_EQ(gFoliageMaxDistance, 256.0f);

    zones.asked = 0;
    zones.readyAfter = 2;
    mScene.RenderToTexture(mCamera, texture, 0.0f, true, false);
    EXPECT_EQ(zones.asked, 3);
    EXPECT_EQ(zones.lodSeen, 60.0f);  // without noFoliageFade the level of detail is left alone

    mScene.RenderToTexture(mCamera, nullptr, 0.0f, true, true);  // nothing to draw into: nothing happens
    EXPECT_EQ(zones.asked, 3);
    gSceneRenderToTextureMaxUpdates = 600;
    gRenderer->DestroyTexture(texture);
}

}  // namespace
