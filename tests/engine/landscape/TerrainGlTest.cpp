// The demo course drawn on a real GL 4.6 context (Mesa under Xvfb): the scene's frame shows terrain in
// the zones' own colours below the sky, the depth and shadow-cast passes draw the patches without a GL
// error, trees stand as models near the tee and as cards farther out with grass around the camera, the
// ortho detail texture lays a tile's detail layers over the world colour, and the environment probe leaves
// its prefiltered cube map and ambient colours. ZEL_LANDSCAPE_PNG=<file>
// keeps the first tee's picture for a look.
#include "tests/engine/render/GlTestContext.h"
#include "tests/support/LandscapeFixture.h"
#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

#include "LandscapeTestSupport.h"

#include "engine/core/ConsoleVar.h"
#include "engine/framework/Engine.h"
#include "engine/core/Log.h"
#include "engine/landscape/Environment.h"
#include "engine/landscape/Foliage.h"
#include "engine/landscape/OrthoDetail.h"
#include "engine/landscape/TerrainRender.h"
#include "engine/landscape/Undergrowth.h"
#include "engine/render/Batcher.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshData.h"
#include "engine/render/PixelFormat.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceLoader.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/Texture.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"
#include "engine/scene/RenderPipeline.h"
#include "engine/scene/RenderQueue.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneQueries.h"
#include "engine/scene/SceneServices.h"
#include "engine/scene/Sky.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern CConsoleVar t_ShowZones;
extern CConsoleVar t_ShowAabbs;
extern CConsoleVar t_ShowPatches;
extern CConsoleVar t_ShowPatchInfo;
extern CConsoleVar t_UseDetailTextures;
extern CConsoleVar t_DetailTextureDistance;

namespace
{
constexpr int kWidth = 320;
constexpr int kHeight = 240;

class TerrainGl : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { GlTestContext::Open(kWidth, kHeight, "terrain test"); }
    static void TearDownTestSuite() { GlTestContext::Close(); }
    void SetUp() override
    {
        GL_TEST_SKIP_WITHOUT_CONTEXT();
        gLog.Open("/dev/null");
        ASSERT_NO_FATAL_FAILURE(StartLandscapeRenderer(kWidth, kHeight));
        mCamera = CreateCameraEntity("Terrain Test Cam");
        mCamera->SetPerspectiveHFov(72.0f, 1.0f, 4000.0f, 0.0f);
        mCamera->clearColor = Zek::Vector4(0.3f, 0.5f, 0.9f, 1.0f);
    }
    void TearDown() override
    {
        if (!gRenderer)
            return;
        gEnvironment.UnloadCourse();
        DeleteCameraEntity(mCamera);
        gScene.Shutdown();
        Landscape_Uninstall();
        Draw2D_Shutdown();
        ShaderClass_DeleteAll();
        EXPECT_FALSE(gRenderer->CheckGLError());
        delete gRenderer;
        gRenderer = nullptr;
    }

    // Loads the demo course and streams it in around the camera at the first tee looking down hole 1.
    void LoadAtFirstTee()
    {
        Zek::Vector3 tee;
        ASSERT_TRUE(gEnvironment.LoadCourse("courses/zel_demo/Course.xml", &tee));
        mCamera->entity->SetLookAt(tee + Zek::Vector3(0.0f, 2.0f, 0.0f), tee + Zek::Vector3(300.0f, 0.0f, 0.0f),
                                   Zek::Vector3(0.0f, 1.0f, 0.0f));
        // A time limit rather than a frame count: sanitizer builds stream many times slower.
        const auto deadline = WaitDeadline(std::chrono::seconds(240));
        while (gSceneZoneManager->UpdateAndReport(mCamera) < 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_FLOAT_EQ(gZoneManager.GetLoadProgress(), 1.0f);
        gScene.Update(mCamera, 1.0f / 60.0f);
    }

    CCamera* mCamera = nullptr;
};

struct Pixel
{
    int r, g, b;
};

Pixel At(const std::vector<uint8_t>& rgba, int x, int y)
{
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
    return {p[0], p[1], p[2]};
}
}  // namespace

TEST_F(TerrainGl, TheFirstTeeShowsTerrainBelowTheSky)
{
    LoadAtFirstTee();
    gScene.Render(mCamera, nullptr, nullptr);
    EXPECT_FALSE(gRenderer->CheckGLError());
    std::vector<uint8_t> rgba(kWidth * kHeight * 4);
    gRenderer->ReadPixels(rgba.data(), PF_8888, 0, 0, kWidth, kHeight);

    // Rows are read bottom up: row 10 is near the bottom of the window, the last rows are the top.
    const Pixel ground = At(rgba, kWidth / 2, 10);
    const Pixel sky = At(rgba, kWidth / 2, kHeight - 10);
    EXPECT_GT(ground.g, ground.r) << "fairway green";
    EXPECT_GT(ground.g, ground.b);
    EXPECT_GT(sky.b, sky.r) << "the sky's blue";
    EXPECT_GT(std::abs(sky.b - ground.b) + std::abs(sky.g - ground.g), 40);

    // Every visible zone draws with its own world texture once its base level is in.
    ASSERT_GT(gVisibleSet.zones.Count(), 0);
    for (TerrainZone* zone : gVisibleSet.zones)
        EXPECT_NE(zone->GetWorldTexture(), TerrainRender_GetWhiteTexture()) << zone->index;
    EXPECT_GT(gVisibleSet.patches.Count(), 0);

    // The depth pre-pass and a shadow cascade draw the same patches without a GL error.
    for (int pass : {1, 3})
    {
        gSceneEnvironment->SetRenderPass(pass, 0);
        const int draws = gRenderer->mDrawCalls;
        gSceneZoneManager->RenderTerrain(gVisibleSet);
        EXPECT_GT(gRenderer->mDrawCalls, draws) << pass;
        EXPECT_FALSE(gRenderer->CheckGLError()) << pass;
    }
    gSceneEnvironment->SetRenderPass(0, 0);
}

TEST_F(TerrainGl, DebugViewsDrawInTheFramePassOnly)
{
    LoadAtFirstTee();
    gScene.Render(mCamera, nullptr, nullptr);
    const int zones = gVisibleSet.zones.Count();
    const int patches = gVisibleSet.patches.Count();
    ASSERT_GT(zones, 0);
    ASSERT_GT(patches, 0);

    // Debug lines and draw calls of one terrain draw in the pass, beyond the patches themselves.
    struct Drawn
    {
        int lines;
        int draws;
    };
    auto drawTerrain = [&](int pass)
    {
        gSceneEnvironment->SetRenderPass(pass, 0);
        DebugDraw_Flush(true);
        gRenderer->ResetStats();
        gSceneZoneManager->RenderTerrain(gVisibleSet);
        const int draws = gRenderer->GetStats().drawCalls;
        DebugDraw_Flush(true);
        gSceneEnvironment->SetRenderPass(0, 0);
        EXPECT_FALSE(gRenderer->CheckGLError());
        EXPECT_FALSE(gRenderer->IsWireframe());
        return Drawn{gRenderer->GetStats().lines, draws - patches};
    };
    EXPECT_EQ(drawTerrain(0).lines, 0);

    struct Case
    {
        CConsoleVar* var;
        const char* name;
        const char* value;
        int minLines;  // at least; the labels' strokes come on top of the boxes' edges
        int extraDraws;
    };
    const Case cases[] = {
        {&t_ShowZones, "t_ShowZones", "1", 12 * zones + 2 * zones, 0},     // zone boxes with their two labels
        {&t_ShowAabbs, "t_ShowAabbs", "3", 12 * zones + 2 * zones, 0},     // the same through the boxes' switch
        {&t_ShowAabbs, "t_ShowAabbs", "1", 12 * patches, 0},               // patch boxes
        {&t_ShowPatchInfo, "t_ShowPatchInfo", "1", 3 * patches, 0},        // three text lines per patch
        {&t_ShowPatches, "t_ShowPatches", "1", 2 * 16 * 17 * patches, 0},  // vertex grids
        {&t_ShowPatches, "t_ShowPatches", "2", 0, patches},                // the patches again as a wireframe
    };
    for (const Case& c : cases)
    {
        c.var->SetFromText(c.value);
        const std::string what = std::string(c.name) + " " + c.value;
        const Drawn frame = drawTerrain(0);
        EXPECT_GE(frame.lines, c.minLines) << what;
        EXPECT_EQ(frame.draws, c.extraDraws) << what;
        // The debug views belong to the main view: a shadow cascade draws the patches only.
        const Drawn cast = drawTerrain(3);
        EXPECT_EQ(cast.lines, 0) << what;
        EXPECT_EQ(cast.draws, 0) << what;
        c.var->SetFromText("0");
    }
}

TEST_F(TerrainGl, TheFirstTeeDrawsTreesAsModelsAndCardsAndGrassAroundTheCamera)
{
    // The grass borrows its build buffer from the engine's scratch heap.
    auto heap = std::make_unique<Zek::CBlockHeap>(0x600000);
    gScratchHeap = heap.get();
    LoadAtFirstTee();
    ASSERT_GT(gFoliage.treeTypes.Count(), 0);
    // One grass block is built per frame; a few dozen frames fill the view.
    for (int frame = 0; frame < 40; ++frame)
    {
        gScene.Update(mCamera, 1.0f / 60.0f);
        gScene.Render(mCamera, nullptr, nullptr);
    }
    EXPECT_FALSE(gRenderer->CheckGLError());
    std::vector<uint8_t> rgba(kWidth * kHeight * 4);
    gRenderer->ReadPixels(rgba.data(), PF_8888, 0, 0, kWidth, kHeight);
    if (const char* png = std::getenv("ZEL_LANDSCAPE_PNG"))
        Image_SavePngFile(png, rgba.data(), PF_8888, kWidth, kHeight, true);

    // Trees near the tee are models, every visible cell draws its cards, and some trees of them are
    // beyond their level-of-detail distance: cards only.
    ASSERT_NE(gVisibleSet.foliage, nullptr);
    const FoliageVisibleSet& trees = *gVisibleSet.foliage;
    const int models = trees.nearBlended.Count() + trees.middleOpaque.Count() + trees.crossFade.Count();
    EXPECT_GT(models, 0);
    ASSERT_GT(trees.cells.Count(), 0);
    int cardsOnly = 0;
    for (const FoliageCell* cell : trees.cells)
    {
        const FoliageInstance* first = cell->zone->instances.GetData() + cell->firstInstance;
        for (int i = 0; i < cell->instanceCount; ++i)
            cardsOnly += !cell->near || first[i].distance < 0.0f;
    }
    EXPECT_GT(cardsOnly, 0);
    for (const FoliageInstance* model : trees.middleOpaque)
        EXPECT_LE(model->distance, model->lodDistance);

    // Grass around the camera. The detail texture it takes its ground colour from shows the zone's world
    // texture the right way round: each point of the region as the world texture has it there, with the
    // tiles' detail layers over it.
    EXPECT_GT(gUndergrowth.GetRenderCount(), 0);
    ASSERT_TRUE(gOrthoDetail.IsValid());
    const Zek::Vector3 eye = mCamera->GetPosition();
    TerrainZone* zone = gZoneManager.FindZoneAt(eye, 0);
    ASSERT_NE(zone, nullptr);
    Zek::CImage world;
    ASSERT_TRUE(gRenderer->ReadTextureToImage(zone->GetWorldTexture(), world, 0, PF_8888, 0));
    float mad[4];
    zone->GetUvTransform(mad);
    auto texel = [](const Zek::CImage& image, float u, float v)
    {
        const int x = std::clamp(static_cast<int>(u * image.width), 0, image.width - 1);
        const int y = std::clamp(static_cast<int>(v * image.height), 0, image.height - 1);
        return image.pixels + (static_cast<size_t>(y) * image.width + x) * 4;
    };
    // The summed difference to the world texture, and to the same points mirrored across the region's
    // middle, over the region's points in the camera's zone.
    struct Match
    {
        int difference = 0, mirrored = 0, samples = 0;
    };
    auto compare = [&]()
    {
        Match m;
        Zek::CImage detail;
        EXPECT_TRUE(gRenderer->ReadTextureToImage(gOrthoDetail.target, detail, 0, PF_8888, 0));
        const Zek::Vector4 toDetail = gOrthoDetail.uvTransform;
        for (float dz = -44.0f; dz <= 44.0f; dz += 4.0f)
            for (float dx = -44.0f; dx <= 44.0f; dx += 4.0f)
            {
                const float x = eye.x + dx, z = eye.z + dz;
                if (zone != gZoneManager.FindZoneAt(Zek::Vector3(x, 0.0f, z), 0))
                    continue;
                const float u = x * toDetail.x + toDetail.z, v = z * toDetail.y + toDetail.w;
                if (u < 0.02f || u > 0.98f || v < 0.02f || v > 0.98f)
                    continue;
                const uint8_t* a = texel(detail, u, v);
                const uint8_t* flipped = texel(detail, u, 1.0f - v);
                const uint8_t* b = texel(world, x * mad[0] + mad[2], z * mad[1] + mad[3]);
                for (int c = 0; c < 3; ++c)
                {
                    m.difference += std::abs(a[c] - b[c]);
                    m.mirrored += std::abs(flipped[c] - b[c]);
                }
                ++m.samples;
            }
        return m;
    };
    const Match layered = compare();
    ASSERT_GT(layered.samples, 100);
    EXPECT_LT(layered.difference, layered.mirrored) << "the detail texture is not upside down";
    // Without the detail layers it is the world texture alone, and the right way round must match clearly
    // better than the wrong one.
    t_UseDetailTextures.SetBool(false);
    gOrthoDetail.Invalidate();
    gOrthoDetail.Update(Zek::Vector2(eye.x, eye.z), t_DetailTextureDistance.GetFloat());
    const Match plain = compare();
    t_UseDetailTextures.SetBool(true);
    gOrthoDetail.Invalidate();
    gOrthoDetail.Update(Zek::Vector2(eye.x, eye.z), t_DetailTextureDistance.GetFloat());
    ASSERT_GT(plain.samples, 100);
    EXPECT_LT(plain.difference / (plain.samples * 3), 12) << "detail texture against the world texture";
    EXPECT_LT(plain.difference * 2, plain.mirrored) << "the detail texture is not upside down";
    EXPECT_GT(layered.difference, plain.difference) << "the demo course's detail layers show";

    // The depth pre-pass and a shadow cascade draw the trees and the grass without a GL error.
    for (int pass : {1, 3})
    {
        gSceneEnvironment->SetRenderPass(pass, 0);
        int draws = gRenderer->mDrawCalls;
        gFoliage.Render(0, gVisibleSet);
        gFoliage.Render(1, gVisibleSet);
        EXPECT_GT(gRenderer->mDrawCalls, draws) << "trees in pass " << pass;
        draws = gRenderer->mDrawCalls;
        gUndergrowth.Render(pass);
        EXPECT_GT(gRenderer->mDrawCalls, draws) << "grass in pass " << pass;
        EXPECT_FALSE(gRenderer->CheckGLError()) << pass;
    }
    gSceneEnvironment->SetRenderPass(0, 0);

    // The debug views: each model's box with its label and every cell's box; the grass blocks' boxes with
    // their keys, and the top view of the block cache in the window's corner.
    auto linesOf = [](auto draw)
    {
        DebugDraw_Flush(true);
        gRenderer->ResetStats();
        draw();
        DebugDraw_Flush(true);
        EXPECT_FALSE(gRenderer->CheckGLError());
        return gRenderer->GetStats().lines;
    };
    EXPECT_EQ(linesOf([] { gFoliage.DrawDebug(gVisibleSet); }), 0) << "off by default";
    f_Debug.SetFromText("1");
    EXPECT_GE(linesOf([] { gFoliage.DrawDebug(gVisibleSet); }), 12 * (models + trees.cells.Count()));
    f_Debug.SetFromText("0");
    ug_Debug.SetFromText("1");
    EXPECT_GE(linesOf([] { gUndergrowth.Render(0); }), 12 * gUndergrowth.GetRenderCount());
    gRenderer->ResetStats();
    gUndergrowth.DrawDebug(mCamera);
    EXPECT_GT(gRenderer->GetStats().drawCalls, 0) << "the top view";
    EXPECT_FALSE(gRenderer->CheckGLError());
    ug_Debug.SetFromText("0");

    gEnvironment.UnloadCourse();
    gScratchHeap = nullptr;
}

TEST_F(TerrainGl, TheOrthoDetailLaysATilesDetailLayerOverTheWorldColour)
{
    ASSERT_TRUE(gOrthoDetail.IsEnabled());
    auto solid = [](const char* name, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        std::vector<uint8_t> pixels(8 * 8 * 4);
        for (size_t i = 0; i < pixels.size(); i += 4)
        {
            pixels[i] = r;
            pixels[i + 1] = g;
            pixels[i + 2] = b;
            pixels[i + 3] = a;
        }
        return gResourceFactory.CreateTexture(name, TEX_2D, PF_8888, 8, 8, 1, FILTER_DEFAULT, WRAP_REPEAT,
                                              pixels.data(), 0);
    };
    // Zone (0, 0) at full detail: a grey world map, a mask that gives the first layer everywhere, and one
    // tile, 192..208 m in x and z, whose first layer is detail texture 0, a red one.
    TerrainZone* zone = PlaceZone(Zek::Vector2i(0, 0), ZONE_LEVEL2, true);
    ASSERT_NE(zone, nullptr);
    ASSERT_TRUE(zone->AcquireDetail());
    Texture* grey = solid("ortho_test_grey", 128, 128, 128, 255);
    Texture* mask = solid("ortho_test_mask", 255, 0, 0, 0);
    ASSERT_NE(grey, nullptr);
    ASSERT_NE(mask, nullptr);
    zone->detail->w2 = ZoneTexture{grey, 8, 8, 1, PF_8888, {}};
    zone->detail->detailMask = ZoneTexture{mask, 8, 8, 1, PF_8888, {}};
    std::memset(zone->detail->materialMap, 0xFF, kMaterialMapBytes);
    const int tile = ((31 - 12) * 32 + 12) * 4;
    zone->detail->materialMap[tile] = 0;
    DetailTexture& red = gLandscapeSettings.detailTextures.Add();
    red = DetailTexture();
    red.texture = "ortho_test_red";
    red.loaded = solid("ortho_test_red", 255, 0, 0, 255);
    ASSERT_NE(red.loaded, nullptr);
    red.averageColor[0] = 1.0f;
    red.averageColor[1] = red.averageColor[2] = 0.0f;

    gOrthoDetail.Update(Zek::Vector2(200.0f, 200.0f), 32.0f);
    ASSERT_TRUE(gOrthoDetail.IsValid());
    EXPECT_FALSE(gRenderer->CheckGLError());
    Zek::CImage picture;
    ASSERT_TRUE(gRenderer->ReadTextureToImage(gOrthoDetail.target, picture, 0, PF_8888, 0));
    const Zek::Vector4 uv = gOrthoDetail.uvTransform;
    auto at = [&](float x, float z)
    {
        const int px = std::clamp(static_cast<int>((x * uv.x + uv.z) * picture.width), 0, picture.width - 1);
        const int py = std::clamp(static_cast<int>((z * uv.y + uv.w) * picture.height), 0, picture.height - 1);
        const uint8_t* p = picture.pixels + (static_cast<size_t>(py) * picture.width + px) * 4;
        return Pixel{p[0], p[1], p[2]};
    };
    // Under the tile the red layer shows through the grey; beside it the world map's grey alone.
    for (const Zek::Vector2& p : {Zek::Vector2(200.0f, 200.0f), Zek::Vector2(193.0f, 207.0f)})
    {
        const Pixel texel = at(p.x, p.y);
        EXPECT_GT(texel.r, texel.g + 20) << p.x << ", " << p.y;
        EXPECT_GT(texel.r, texel.b + 20) << p.x << ", " << p.y;
        EXPECT_NEAR(texel.r, 128, 12) << "the red layer keeps the world map's brightness";
    }
    for (const Zek::Vector2& p : {Zek::Vector2(170.0f, 200.0f), Zek::Vector2(200.0f, 240.0f)})
    {
        const Pixel texel = at(p.x, p.y);
        EXPECT_NEAR(texel.r, 128, 10) << p.x << ", " << p.y;
        EXPECT_NEAR(texel.g, 128, 10) << p.x << ", " << p.y;
        EXPECT_NEAR(texel.b, 128, 10) << p.x << ", " << p.y;
    }

    gLandscapeSettings.Clear();
    zone->detail->w2 = ZoneTexture();
    zone->detail->detailMask = ZoneTexture();
    gResourceFactory.ReleaseTexture(&grey);
    gResourceFactory.ReleaseTexture(&mask);
    gZoneManager.UnloadCourse();
}

TEST_F(TerrainGl, TheProbeCapturesTheTeeZoneIntoAPrefilteredCube)
{
    ASSERT_TRUE(gEnvironment.LoadCourse("courses/zel_demo/Course.xml"));
    // The probe is drawn off the frame, once the ground's picture is in.
    gResourceLoader.Finish();
    EXPECT_EQ(gEnvironment.probePosition, Zek::Vector3(300.0f, 20.0f, 700.0f));
    EXPECT_TRUE(gEnvironment.probeGroundPath == "courses/zel_demo/p0_4096/world.dds")
        << gEnvironment.probeGroundPath.GetBuffer();
    Texture* cube = gEnvironment.GetEnvironmentMap();
    ASSERT_NE(cube, nullptr);
    EXPECT_TRUE(cube->GetName() == "cube128");
    EXPECT_EQ(cube->width, 128);
    EXPECT_EQ(cube->mips, 8);
    // The face looking up sees the sky box's blue; the one looking down the tee zone's colours.
    const Zek::Vector3* ambient = gRenderGlobals.ambientCube;
    EXPECT_GT(ambient[2].z, ambient[2].x) << "blue sky";
    EXPECT_GT(ambient[3].y, 0.1f);
    EXPECT_GT(ambient[3].y, ambient[3].x) << "green ground";
    EXPECT_FALSE(gRenderer->CheckGLError());
    gEnvironment.UnloadCourse();
    EXPECT_EQ(gEnvironment.GetEnvironmentMap(), nullptr);
}

TEST_F(TerrainGl, UniformGreySurroundingsGiveMidGreyOnEveryAmbientFace)
{
    // The sky is an unlit box of grey 128 around the probe; the ground plane's zone texture is grey 128 too.
    ScratchDir dir("zel_probe_grey_");
    const int engineLib = gResourceFactory.LoadMaterialLib("content/materials/engine.smt", -1);
    const int greyLib = gResourceFactory.LoadMaterialLib(
        dir.WriteText("grey.smt", "<Materials><Mat Name=\"ProbeGrey\" Unlit=\"true\" TwoSided=\"true\"/></Materials>")
            .c_str(),
        -1);
    Material* grey = gResourceFactory.GetMaterial("ProbeGrey", false, "");
    ASSERT_NE(grey, nullptr);
    grey->diffuseLinear = Zek::Vector4(128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f, 1.0f);
    MeshData boxData;
    boxData.BuildBox(100.0f, 100.0f, 100.0f);
    MeshCreateParams params;
    params.materialOverride = "ProbeGrey";
    Mesh* boxMesh = Mesh_CreateFromData("probe_grey_box", &boxData, 1, &params);
    ASSERT_NE(boxMesh, nullptr);
    Entity* sky = new Entity("Sky");
    Entity* boxEntity = new Entity("SkyBox");
    SkyBox* skyBox = new SkyBox();
    ASSERT_TRUE(boxEntity->AddComponent(skyBox));
    skyBox->SetMesh(boxMesh, MeshComponent::SET_OWNED);
    sky->InsertChild(boxEntity, false);

    const Zek::Vector3 tee(100.0f, 3.0f, 200.0f);
    std::vector<uint8_t> pixels(8 * 8 * 4, 128);
    Texture* ground = gResourceFactory.CreateTexture(MakeCoursePath(nullptr, "p0_0/world.dds").GetBuffer(), TEX_2D,
                                                     PF_8888, 8, 8, 1, FILTER_DEFAULT, WRAP_REPEAT, pixels.data(), 0);
    ASSERT_NE(ground, nullptr);

    gEnvironment.RenderProbe(sky, tee);
    gResourceLoader.Finish();
    EXPECT_FALSE(gRenderer->CheckGLError());
    EXPECT_EQ(gEnvironment.probePosition, Zek::Vector3(100.0f, 20.0f, 200.0f));
    for (int face = 0; face < 6; ++face)
    {
        const Zek::Vector3& a = gRenderGlobals.ambientCube[face];
        EXPECT_NEAR(a.x, 0.502f, 0.002f) << face;
        EXPECT_NEAR(a.y, 0.502f, 0.002f) << face;
        EXPECT_NEAR(a.z, 0.502f, 0.002f) << face;
    }
    Texture* cube = gEnvironment.GetEnvironmentMap();
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->mips, 8);

    delete sky;
    gResourceFactory.ReleaseTexture(&ground);
    gResourceFactory.ReleaseMaterial(&grey);
    gResourceFactory.UnloadMaterialLib(greyLib);
    gResourceFactory.UnloadMaterialLib(engineLib);
}
