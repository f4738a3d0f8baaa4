// Shadow cascades on the recording GL stand-in: the split distances, the update masks, the cast-off clear
// and the filter switch, and the pass leaving the renderer as it found it.
#include "SceneTestSupport.h"

#include "engine/core/ConsoleVar.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Texture.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"
#include "engine/scene/ShadowCascades.h"

#include <cmath>

// The switches live outside this file and keep their values from test to test, so the fixture sets
// them back when a test ends.
extern CConsoleVar sm_Cast;
extern CConsoleVar sm_PCF;
extern CConsoleVar sm_CascadeSize;

namespace
{

TEST(ShadowSplits, EndsOfTheSlices)
{
    struct Case
    {
        float zNear, weight;
        float expected[4];
    };
    // Each end is the geometric split times the weight plus the even split times the rest. For
    // slice 0 the geometric end is 110^(1/4) = 3.2386 and the even end is 1 + 109/4 = 28.25, so a
    // weight of 0.8 gives 2.591 + 5.65 = 8.241.
    const Case cases[] = {
        {1.0f, 0.8f, {8.241f, 19.49f, 43.72f, 110.0f}},
        {1.0f, 0.0f, {28.25f, 55.5f, 82.75f, 110.0f}},      // even
        {1.0f, 1.0f, {3.2386f, 10.488f, 33.967f, 110.0f}},  // geometric: 110^(p)
    };
    for (const Case& c : cases)
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(ShadowCascades_SplitDistance(i, 4, c.zNear, 110.0f, c.weight), c.expected[i],
                        c.expected[i] * 1e-3f)
                << "weight " << c.weight << " slice " << i;

    // A camera whose near plane is 0 still gets finite, rising splits that end at the shadow distance.
    float previous = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        // A geometric split works from the ratio of far to near, which a near distance of 0 would
        // turn into a division by zero.
        const float split = ShadowCascades_SplitDistance(i, 4, 0.0f, 110.0f, 0.8f);
        EXPECT_TRUE(std::isfinite(split));
        EXPECT_GT(split, previous);
        previous = split;
    }
    EXPECT_NEAR(previous, 110.0f, 1e-3f);
}

TEST(ShadowMasks, ReductionTables)
{
    struct Case
    {
        int reduction;
        std::vector<uint32_t> masks;  // frames 0, 1, 2, ...
    };
    // One bit stands for one cascade. With reduction 1 the masks 7 and 11 keep cascades 0 and 1 in
    // both frames while 2 and 3 take turns. Reduction 3 draws a single cascade a frame: 0 on the
    // even frames, and 1, 2 and 3 in turn on the odd ones.
    const Case cases[] = {
        {0, {15, 15}},
        {1, {7, 11, 7, 11}},
        {2, {3, 5, 3, 9, 3}},
        {3, {1, 2, 1, 4, 1, 8, 1}},
        {7, {1, 2, 1, 4, 1, 2, 1, 8, 1}},
    };
    for (const Case& c : cases)
        for (size_t f = 0; f < c.masks.size(); ++f)
            EXPECT_EQ(ShadowCascades_MaskForFrame(c.reduction, static_cast<uint32_t>(f)), c.masks[f])
                << "reduction " << c.reduction << " frame " << f;
}

class ShadowCascadesTest : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        mCamera = CreateCameraEntity("View");
        // The near distance of 1 matches the first row of the split table, so the slices checked
        // further down end at the same 8.241 and 110.
        mCamera->SetPerspectiveHFov(72.0f, 1.0f, 4000.0f, 0.0f);
        mCamera->entity->SetLocalPosition(Zek::Vector3(0.0f, 5.0f, 0.0f));
        sm_CascadeSize.SetInt(512);  // four cascades side by side within the stand-in's 2048 texels
    }
    void TearDown() override
    {
        DeleteCameraEntity(mCamera);
        sm_CascadeSize.SetInt(1024);
        sm_Cast.SetBool(true);
        sm_PCF.SetBool(true);
        SceneFixture::TearDown();
    }
    CCamera* mCamera = nullptr;
};

TEST_F(ShadowCascadesTest, FirstMaskRendersAllThenTheFrameDecides)
{
    CShadowCascades cascades;
    EXPECT_EQ(cascades.GetUpdateMask(), 15u);
    // The first call asks for all four cascades whatever the frame is. From then on the frame
    // number picks the mask, and as the test does not set that number, both masks of reduction 1
    // are accepted.
    const uint32_t second = cascades.GetUpdateMask();
    EXPECT_TRUE(second == 7u || second == 11u);
}

TEST_F(ShadowCascadesTest, CastOffClearsTheMapOnceThenRendersAgainWhenOn)
{
    CScene scene;
    SceneView view;
    view.camera = mCamera;
    view.renderCamera = mCamera;
    view.shadows = new CShadowCascades();
    GlRecorder::SetRecording(true);

    // Two passes with casting off must give one clear between them; castOffCleared is the state
    // that tells the second pass the map is already empty.
    sm_Cast.SetBool(false);
    scene.RenderShadowCascades(view);
    scene.RenderShadowCascades(view);
    EXPECT_EQ(GlRecorder::Count("glClear"), 1);

    sm_Cast.SetBool(true);
    // Forget the clear from the passes above, so that the counts below belong to the pass with
    // casting on.
    GlRecorder::ClearCalls();
    scene.RenderShadowCascades(view);
    EXPECT_GE(GlRecorder::Count("glClear"), 1);
    EXPECT_FALSE(view.shadows->castOffCleared);
    // Depth clamping and the colour lock are undone; the scissor is off again.
    EXPECT_EQ(GlRecorder::CountWith("glEnable", GL_DEPTH_CLAMP), GlRecorder::CountWith("glDisable", GL_DEPTH_CLAMP));
    EXPECT_EQ(GlRecorder::CountWith("glEnable", GL_SCISSOR_TEST), GlRecorder::CountWith("glDisable", GL_SCISSOR_TEST));
    // What the pass pushed on the globals' stack has been popped again.
    EXPECT_EQ(gRenderGlobals.stackCount, 0);
    delete view.shadows;
}

TEST_F(ShadowCascadesTest, SlicesFitTheCameraAndPcfOnlyRefilters)
{
    CShadowCascades cascades;
    EXPECT_EQ(cascades.Update(mCamera), 4);
    Texture* map = cascades.GetShadowMap();
    ASSERT_NE(map, nullptr);
    // Four maps of 512 texels lie side by side, so the width is 4 * 512 = 2048 and the height
    // stays 512.
    EXPECT_EQ(map->width, 2048);
    EXPECT_EQ(map->height, 512);
    EXPECT_NEAR(cascades.slices[0].far, 8.241f, 0.01f);
    EXPECT_NEAR(cascades.slices[3].far, 110.0f, 0.01f);
    // A texel covers the slice's size divided by the 512 texels of one cascade, not by the width
    // of the whole map.
    EXPECT_NEAR(cascades.GetTexelSize(3), cascades.slices[3].size / 512.0f, 1e-6f);

    sm_PCF.SetBool(false);
    cascades.Update(mCamera);
    EXPECT_EQ(cascades.GetShadowMap(), map);  // the same texture, only its filter changed
    EXPECT_EQ(map->filter, FILTER_NEAREST);

    // Each light camera looks along the sun and holds its slice.
    for (int i = 0; i < 4; ++i)
    {
        cascades.SetupCamera(mCamera, i);
        const Zek::Matrix4& vp = cascades.GetCamera(i)->GetViewProjection();
        // After the divide by w, a point inside the light camera's volume has x, y and z between
        // -1 and 1. The extra 0.001 leaves room for rounding, as corners may lie right on the
        // border.
        for (const Zek::Vector3& corner : cascades.slices[i].corners)
        {
            const Zek::Vector4 c = vp.Transform(Zek::Vector4(corner.x, corner.y, corner.z, 1.0f));
            EXPECT_LE(std::fabs(c.x / c.w), 1.001f) << i;
            EXPECT_LE(std::fabs(c.y / c.w), 1.001f) << i;
            EXPECT_LE(std::fabs(c.z / c.w), 1.001f) << i;
        }
    }
}

}  // namespace
