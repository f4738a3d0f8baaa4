// The screens' minimap: how it frames the hole (the stretch to the pin, a short one as 150 m, the green, the
// aim point of a dog-leg tee shot), where the ball, pin and arcs land on the map, what it draws into the 2D
// batch on the recording GL stand-in, and that a second Init leaves nothing of the first behind.

#include "game/screens/HudMinimap.h"

#include "engine/framework/Input.h"
#include "engine/render/Batcher.h"
#include "engine/render/Image.h"
#include "engine/render/PixelFormat.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/screens/GolfHud.h"
#include "game/screens/Settings.h"

#include "tests/game/screens/MenuTestSupport.h"

#include <cmath>

namespace
{

// The hole panel at the right edge, its text, and the map standing on it with its two view controls
// (positions from the bottom: the panel's top at 400, the map up to 840).
std::vector<MenuNode> MapFrames()
{
    MenuNode map = MFrame("MapFrame", {MFrame("TopView", {}, 4, 392, 104, 44), MCheck("CheckBoxGreenView", 112, 392)},
                          0, 56, 220, 440);
    return {MFrame("FrameHoleInfo", {MText("CurrentHole"), map}, 1700, 344, 220, 56)};
}

struct ViewCase
{
    const char* what;
    float distance;  // ball to pin, metres
    bool greenView;
    float across, along;  // metres the view spans
    int rings;
};

TEST(MinimapFraming, TheViewFollowsTheDistanceToThePin)
{
    const ViewCase cases[] = {
        {"320 m", 320.0f, false, 224.0f, 448.0f, 3},   {"220 m", 220.0f, false, 154.0f, 308.0f, 2},
        {"180 m", 180.0f, false, 126.0f, 252.0f, 1},   {"60 m is framed as 150 m", 60.0f, false, 105.0f, 210.0f, 0},
        {"green view", 180.0f, true, 35.0f, 70.0f, 0},
    };
    for (const ViewCase& c : cases)
    {
        const Zek::Vector3 ball(10.0f, 5.0f, 20.0f);
        const Zek::Vector3 pin = ball + Zek::Vector3(0.6f, 0.0f, 0.8f) * c.distance;
        const MinimapView view = Minimap_FrameView(ball, pin, c.greenView);
        EXPECT_NEAR(2.0f * view.halfWidth, c.across, 0.01f) << c.what;
        EXPECT_NEAR(2.0f * view.halfHeight, c.along, 0.01f) << c.what;
        EXPECT_EQ(view.ringCount, c.rings) << c.what;
        EXPECT_NEAR(view.direction.x, 0.6f, 1e-4f) << c.what;
        EXPECT_NEAR(view.direction.z, 0.8f, 1e-4f) << c.what;
        const Zek::Vector3 centre = c.greenView ? pin : (ball + pin) * 0.5f;
        EXPECT_NEAR(view.centre.x, centre.x, 1e-3f) << c.what;
        EXPECT_NEAR(view.centre.z, centre.z, 1e-3f) << c.what;
    }
}

TEST(MinimapFraming, ArcsLieAtHundredsOfMetresOrYards)
{
    const float metres[3] = {100.0f, 150.0f, 200.0f};
    const float yards[3] = {91.44f, 137.16f, 182.88f};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(Minimap_ArcRadius(i, true), metres[i]);
        EXPECT_NEAR(Minimap_ArcRadius(i, false), yards[i], 1e-3f);
    }
}

class HudMinimapTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // Five small icons of their own, so that each is its own texture.
        std::filesystem::create_directories("content_parvane/textures/minimap");
        for (const char* name : {"flag", "flag_left", "flag_right", "tee", "ball"})
        {
            Zek::CImage icon;
            icon.Alloc(PF_8888, 4, 4);
            for (int i = 0; i < 64; ++i)
                icon.pixels[i] = 255;
            const std::string path = std::string("content_parvane/textures/minimap/Map_icon_") + name + ".png";
            ASSERT_TRUE(icon.SavePng(path.c_str(), false)) << path;
        }
        ASSERT_TRUE(LoadText(mGui, MenuGui(MapFrames()), "game.gui"));
        GolfHudScreen_Get().mGui = &mGui;
        mTexturesBefore = gRenderer->GetTextures().Count();
        mEntitiesBefore = gEntityGuidMap.Count();
        mMap.Init(&mGui, "MapFrame");
    }
    void TearDown() override
    {
        mMap.Shutdown();
        GolfHudScreen_Get().mGui = nullptr;
        gPlayerRoster.mPlayers.Clear();
        MenuFixture::TearDown();
    }
    // A hole played along +z: the ball at the origin, the pin the distance ahead.
    MinimapScene Hole(float distance)
    {
        MinimapScene scene;
        scene.hole = 4;
        scene.tee = Zek::Vector3(0.0f, 0.0f, -5.0f);
        scene.pin = Zek::Vector3(0.0f, 3.0f, distance);
        scene.par = 4;
        scene.strokes = 1;
        return scene;
    }
    void Render(const MinimapScene& scene, const Zek::Vector3& ball = Zek::Vector3(0.0f, 0.0f, 0.0f))
    {
        mMap.Update(0.0f, false, ball, 0.0f, false);
        mMap.RenderHoleMap(scene, true);
    }

    Zek::CGui mGui;
    CHudMinimap mMap;
    int mTexturesBefore = 0;
    int mEntitiesBefore = 0;
};

TEST_F(HudMinimapTest, InitMakesTheCameraTargetAndIcons)
{
    ASSERT_NE(mMap.mCamera, nullptr);
    ASSERT_NE(mMap.mRenderTarget, nullptr);
    EXPECT_STREQ(mMap.mRenderTarget->GetName().GetBuffer(), "minimap");
    EXPECT_EQ(mMap.mRenderTarget->width, 540);
    EXPECT_EQ(mMap.mRenderTarget->height, 540);
    EXPECT_STREQ(mMap.mCamera->GetEntity()->GetName().GetBuffer(), "Minimap Top Down");
    for (Texture* icon : {mMap.mFlagIcon, mMap.mFlagLeftIcon, mMap.mFlagRightIcon, mMap.mTeeIcon, mMap.mBallIcon})
        EXPECT_NE(icon, nullptr);
    EXPECT_FALSE(mGui.FindFrame("MapFrame", Zek::GUI_ANY, false)->IsVisible());
    EXPECT_FALSE(mGui.FindFrame("FrameHoleInfo", Zek::GUI_ANY, false)->IsVisible());
}

TEST_F(HudMinimapTest, ASecondInitReleasesWhatTheFirstMade)
{
    for (int i = 0; i < 9; ++i)
        mMap.Init(&mGui, "MapFrame");
    // One camera entity and one render target, however often the modes started.
    EXPECT_EQ(gEntityGuidMap.Count(), mEntitiesBefore + 1);
    int targets = 0;
    for (Texture* t : gRenderer->GetTextures())
        targets += t->GetName() == "minimap" ? 1 : 0;
    EXPECT_EQ(targets, 1);
    EXPECT_EQ(mMap.mBallIcon->GetRefCount(), 1);
    mMap.Shutdown();
    EXPECT_EQ(gEntityGuidMap.Count(), mEntitiesBefore);
    EXPECT_EQ(mMap.mCamera, nullptr);
    for (Texture* t : gRenderer->GetTextures())
    {
        EXPECT_NE(t->GetName(), "minimap");
        EXPECT_EQ(std::string(t->GetName().GetBuffer()).find("Map_icon"), std::string::npos)
            << t->GetName().GetBuffer();
    }
}

TEST_F(HudMinimapTest, TheBallSitsBelowThePinOnTheLineOfPlay)
{
    Render(Hole(320.0f));
    EXPECT_NEAR(mMap.mBallUV.x, 0.5f, 1e-3f);
    EXPECT_NEAR(mMap.mPinUV.x, 0.5f, 1e-3f);
    // The view is 448 m along: the ball and the pin 320 m apart, 64 m in from the bottom and top.
    EXPECT_NEAR(mMap.mBallUV.y, 64.0f / 448.0f, 1e-3f);
    EXPECT_NEAR(mMap.mPinUV.y, 1.0f - 64.0f / 448.0f, 1e-3f);
    EXPECT_NEAR(mMap.mPixelsPerMetre, 540.0f / 448.0f, 1e-4f);
    EXPECT_EQ(mMap.mRingCount, 3);
    EXPECT_NEAR(sMinimapWorldWidth, 224.0f, 0.01f);
    EXPECT_NEAR(sMinimapWorldHeight, 448.0f, 0.05f);
    // The middle point of each arc lies its radius straight ahead of the ball.
    const Zek::Vector2 ballPx(std::floor(mMap.mBallUV.x * 270.0f), std::floor(mMap.mBallUV.y * 540.0f));
    for (int i = 0; i < 3; ++i)
    {
        const float radius = Minimap_ArcRadius(i, false) * mMap.mPixelsPerMetre;
        EXPECT_NEAR(mMap.mRingArcs[i][10].x, ballPx.x, 1e-3f) << i;
        EXPECT_NEAR(mMap.mRingArcs[i][10].y, ballPx.y + radius, 1e-3f) << i;
    }
}

// The arcs are laid out again when the unit changes, as their labels read it at once: arcs of 100, 150 and
// 200 yards become arcs of as many metres on the next drawing, without a new render of the map.
TEST_F(HudMinimapTest, TheArcsFollowTheUnitAsTheirLabelsDo)
{
    gSettings.ShowMinimap = true;
    gSettings.DistUnit = 0;
    Render(Hole(320.0f));
    const Zek::Vector2 ballPx(std::floor(mMap.mBallUV.x * 270.0f), std::floor(mMap.mBallUV.y * 540.0f));
    const int renders = mMap.mSceneRenders;
    for (const int unit : {1, 0})
    {
        gSettings.DistUnit = unit;
        ResetBatch();
        mMap.AddHoleMapToBatch();
        for (int i = 0; i < 3; ++i)
        {
            const float radius = Minimap_ArcRadius(i, unit == 1) * mMap.mPixelsPerMetre;
            EXPECT_NEAR(mMap.mRingArcs[i][10].y, ballPx.y + radius, 1e-3f) << i << " unit " << unit;
        }
    }
    EXPECT_EQ(mMap.mSceneRenders, renders);
}

TEST_F(HudMinimapTest, ATeeShotOnADogLegIsFramedOnTheAimPoint)
{
    struct Case
    {
        const char* what;
        int par;
        int strokes;
        Zek::Vector3 aim;
        bool reframed;
    } cases[] = {
        {"par 4, aim point off the view", 4, 0, Zek::Vector3(150.0f, 0.0f, 150.0f), true},
        {"par 3 never", 3, 0, Zek::Vector3(150.0f, 0.0f, 150.0f), false},
        {"after the first stroke never", 4, 1, Zek::Vector3(150.0f, 0.0f, 150.0f), false},
        {"aim point inside the view", 4, 0, Zek::Vector3(30.0f, 0.0f, 150.0f), false},
    };
    for (const Case& c : cases)
    {
        MinimapScene scene = Hole(320.0f);
        scene.par = c.par;
        scene.strokes = c.strokes;
        scene.aim = c.aim;
        Render(scene);
        const float aimDistance = std::sqrt(c.aim.x * c.aim.x + c.aim.z * c.aim.z);
        EXPECT_NEAR(mMap.mView.distance, c.reframed ? aimDistance : 320.0f, 0.05f) << c.what;
        // The arcs keep their scale: pixels per metre of the view the camera holds.
        EXPECT_NEAR(mMap.mPixelsPerMetre, 540.0f / (1.4f * mMap.mView.distance), 1e-4f) << c.what;
    }
}

TEST_F(HudMinimapTest, APracticeHoleLeavesThePictureAsItWas)
{
    Render(Hole(320.0f));
    const Zek::Vector2 pin = mMap.mPinUV;
    MinimapScene practice = Hole(80.0f);
    practice.hole = 19;
    Render(practice, Zek::Vector3(5.0f, 0.0f, 5.0f));
    EXPECT_EQ(mMap.mPinUV.x, pin.x);
    EXPECT_EQ(mMap.mPinUV.y, pin.y);
    EXPECT_EQ(mMap.mRingCount, 3);
}

// The batch's quads drawn with a texture, in order.
std::vector<const Draw2DBatch*> QuadsOf(Texture* texture)
{
    std::vector<const Draw2DBatch*> out;
    for (int i = 0; i < gDraw2D.batchCount; ++i)
        if (gDraw2D.batches[i].texture == texture)
            out.push_back(&gDraw2D.batches[i]);
    return out;
}

// The lower-left corner and size of a quad.
void QuadRect(const Draw2DBatch* b, float& x, float& y, float& w, float& h)
{
    const Draw2DVertex& a = gDraw2D.vertices[b->firstVertex];
    const Draw2DVertex& c = gDraw2D.vertices[b->firstVertex + 2];
    x = std::min(a.x, c.x);
    y = std::min(a.y, c.y);
    w = std::fabs(c.x - a.x);
    h = std::fabs(c.y - a.y);
}

TEST_F(HudMinimapTest, TheMapStandsOnTheHolePanelAtTheRightEdge)
{
    gSettings.Hardware = 1;
    Render(Hole(320.0f));
    ResetBatch();
    mMap.AddHoleMapToBatch();
    EXPECT_TRUE(mGui.FindFrame("MapFrame", Zek::GUI_ANY, false)->IsVisible());
    EXPECT_TRUE(mGui.FindFrame("FrameHoleInfo", Zek::GUI_ANY, false)->IsVisible());

    const std::vector<const Draw2DBatch*> map = QuadsOf(mMap.mRenderTarget);
    ASSERT_EQ(map.size(), 1u);
    float x, y, w, h;
    QuadRect(map[0], x, y, w, h);
    EXPECT_EQ(w, 220.0f);
    EXPECT_EQ(h, 440.0f);
    EXPECT_EQ(x, 1920.0f - 220.0f);
    EXPECT_EQ(y, 400.0f);

    // The ball (25 pixels) and the flag (30 pixels, its pole on the pin).
    const std::vector<const Draw2DBatch*> ball = QuadsOf(mMap.mBallIcon);
    ASSERT_EQ(ball.size(), 1u);
    QuadRect(ball[0], x, y, w, h);
    EXPECT_EQ(w, 25.0f);
    EXPECT_EQ(x + 12.0f, 1700.0f + std::floor(mMap.mBallUV.x * 220.0f));
    EXPECT_EQ(y + 12.0f, 400.0f + std::floor(mMap.mBallUV.y * 440.0f));
    const std::vector<const Draw2DBatch*> flag = QuadsOf(mMap.mFlagIcon);
    ASSERT_EQ(flag.size(), 1u);
    QuadRect(flag[0], x, y, w, h);
    EXPECT_EQ(x + 15.0f, 1700.0f + std::floor(mMap.mPinUV.x * 220.0f));
    EXPECT_EQ(y, 400.0f + std::floor(mMap.mPinUV.y * 440.0f));
    EXPECT_TRUE(QuadsOf(mMap.mFlagLeftIcon).empty());
}

TEST_F(HudMinimapTest, WhatIsDrawnDependsOnTheViewAndTheHardware)
{
    // Counted in 2D quads: lines are one quad a segment.
    const auto drawn = [&](const MinimapScene& scene, int hardware, bool shown)
    {
        gSettings.Hardware = hardware;
        gSettings.ShowMinimap = shown;
        Render(scene);
        ResetBatch();
        mMap.AddHoleMapToBatch();
        return gDraw2D.batchCount;
    };
    // The two view controls are the GUI's drawing, apart from the map's.
    mGui.FindFrame("TopView", Zek::GUI_ANY, false)->SetVisible(false);
    mGui.FindFrame("CheckBoxGreenView", Zek::GUI_ANY, false)->SetVisible(false);
    // The map, the ball, the flag, the tee, three arcs of 19 segments and the aim line.
    const int base = drawn(Hole(320.0f), 1, true);
    EXPECT_EQ(base, 4 + 3 * 19 + 1);
    // Rings around the pin: 3 closed lines of 20 segments on the hardware types that measure putts.
    EXPECT_EQ(drawn(Hole(320.0f), 2, true), base + 60);
    EXPECT_EQ(drawn(Hole(320.0f), 0, true), base + 60);
    EXPECT_EQ(drawn(Hole(320.0f), 7, true), base + 60);
    // 180 m: one arc of 19 segments instead of three.
    EXPECT_EQ(drawn(Hole(180.0f), 1, true), base - 2 * 19);
    // The pointer over the map: a line to the pin and one to the ball (their distances need the HUD's font).
    gInputState.mouseX = 1800;
    gInputState.mouseY = 600;
    EXPECT_EQ(drawn(Hole(320.0f), 1, true), base + 2);
    gInputState.mouseX = 1600;
    EXPECT_EQ(drawn(Hole(320.0f), 1, true), base);
    gInputState.mouseX = gInputState.mouseY = 0;
    // The map switched off draws nothing and hides the frame.
    EXPECT_EQ(drawn(Hole(320.0f), 1, false), 0);
    EXPECT_FALSE(mGui.FindFrame("MapFrame", Zek::GUI_ANY, false)->IsVisible());

    // The green view: the map, the ball twice, the flag and the rings; no tee, arcs or aim line.
    MinimapScene green = Hole(30.0f);
    green.greenView = true;
    gSettings.ShowMinimap = true;
    EXPECT_EQ(drawn(green, 2, true), 1 + 2 + 1 + 60);
    EXPECT_EQ(drawn(green, 1, true), 1 + 2 + 1);
    EXPECT_EQ(QuadsOf(mMap.mBallIcon).size(), 2u);
    EXPECT_TRUE(QuadsOf(mMap.mTeeIcon).empty());

    // A ball 120 m short of the pin lies beyond the green view's 70 m: no ball is drawn, the rest is.
    MinimapScene farGreen = Hole(120.0f);
    farGreen.greenView = true;
    EXPECT_EQ(drawn(farGreen, 2, true), 1 + 1 + 60);
    EXPECT_TRUE(QuadsOf(mMap.mBallIcon).empty());
    EXPECT_EQ(QuadsOf(mMap.mFlagIcon).size(), 1u);
}

TEST_F(HudMinimapTest, APinBesideTheViewShowsTheFlagAtThatEdge)
{
    gSettings.Hardware = 2;
    for (bool left : {true, false})
    {
        // Looking along +z the map's right is the world's -x.
        MinimapScene scene = Hole(320.0f);
        scene.pin = Zek::Vector3(0.0f, 0.0f, 320.0f);
        Render(scene);
        mMap.mPinUV.x = left ? -0.2f : 1.3f;
        ResetBatch();
        mMap.AddHoleMapToBatch();
        const std::vector<const Draw2DBatch*> flag = QuadsOf(left ? mMap.mFlagLeftIcon : mMap.mFlagRightIcon);
        ASSERT_EQ(flag.size(), 1u) << left;
        float x, y, w, h;
        QuadRect(flag[0], x, y, w, h);
        EXPECT_EQ(x + 15.0f, left ? 1700.0f : 1920.0f) << left;
        EXPECT_TRUE(QuadsOf(mMap.mFlagIcon).empty()) << left;
    }
}

}  // namespace
