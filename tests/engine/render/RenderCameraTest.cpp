// The render camera stack, the projection overrides, the lighting block and the camera matrix cache.

#include "engine/render/RenderCamera.h"

#include "engine/core/Log.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{

// The tests work on the global camera state. The fixture saves the current camera and empties the
// stack, so each test starts at depth 0 and leaves the globals as it found them.
class RenderCameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mLog.Start();
        mSaved = gRenderGlobals.current;
        gRenderGlobals.stackCount = 0;
    }
    void TearDown() override
    {
        // Cameras still pushed are dropped rather than popped, and the saved camera is then
        // written back directly.
        gRenderGlobals.stackCount = 0;
        gRenderGlobals.current = mSaved;
        mLog.Stop();
    }
    std::string LogText() const { return mLog.Text(); }
    // All the values derive from x, so a single field tells which source is current: x = 3 gives
    // zNear 3 and zFar 6.
    static RenderCameraSource Source(float x)
    {
        RenderCameraSource s{};
        s.position = Zek::Vector3(x, 0, 0);
        s.view = Zek::Matrix4(Zek::kIdentity);
        s.viewProjection = Zek::Matrix4::Translation(Zek::Vector3(x, 0, 0));
        s.zNear = x;
        s.zFar = 2 * x;
        s.perspective = true;
        return s;
    }
    LogCapture mLog;
    RenderCamera mSaved;
};

TEST_F(RenderCameraTest, AFifthPushIsRefusedAndPopsRestoreInOrder)
{
    // Each accepted push stores the camera it replaces. Four fit, so the fifth changes neither the
    // count nor the current camera, which stays at source 4.
    RenderCameraSource s[5] = {Source(1), Source(2), Source(3), Source(4), Source(5)};
    for (auto& src : s)
        PushRenderCamera(&src);
    EXPECT_NE(LogText().find("Could not assign render camera"), std::string::npos);
    EXPECT_EQ(gRenderGlobals.stackCount, 4);
    EXPECT_FLOAT_EQ(gRenderGlobals.current.position.x, 4.0f);
    EXPECT_EQ(gRenderGlobals.current.orthographic, 0);
    PopRenderCamera();
    EXPECT_FLOAT_EQ(gRenderGlobals.current.position.x, 3.0f);
    EXPECT_FLOAT_EQ(gRenderGlobals.current.zFar, 6.0f);
    PopRenderCamera();
    PopRenderCamera();
    PopRenderCamera();
    EXPECT_FLOAT_EQ(gRenderGlobals.current.position.x, mSaved.position.x);
    // The fourth pop brought back the saved camera and emptied the stack, so this one has nothing
    // to restore and logs the underflow.
    PopRenderCamera();
    EXPECT_NE(LogText().find("Stack underflow in PopRenderCamera()"), std::string::npos);
    PushRenderCamera(nullptr);
    EXPECT_EQ(gRenderGlobals.stackCount, 0);
}

TEST_F(RenderCameraTest, OverrideKeepsOneBackup)
{
    // Kept by hand, since the second override replaces the backup and RestoreRenderProjection can
    // no longer reach this matrix.
    const Zek::Matrix4 original = gRenderGlobals.current.viewProjection;
    OverrideRenderProjection(Zek::Matrix4::Translation(Zek::Vector3(1, 0, 0)));
    OverrideRenderProjection(Zek::Matrix4::Translation(Zek::Vector3(2, 0, 0)));
    RestoreRenderProjection();
    // Nested overrides lose the outer value.
    EXPECT_FLOAT_EQ(gRenderGlobals.current.viewProjection.m[12], 1.0f);
    gRenderGlobals.current.viewProjection = original;
}

TEST_F(RenderCameraTest, LightingBlockLayout)
{
    RenderGlobals g;
    // The colour is multiplied by the intensity, white times 3 giving 3, 3, 3. The direction is
    // stored as passed, without being normalised.
    g.SetSun(Zek::Vector3(0, 2, 0), Zek::Color(255, 255, 255, 255), 3.0f);
    // Here the colour stays unscaled and its alpha of 7 is not used, while the intensity of 2
    // arrives as 4 in the fourth component.
    g.SetAmbient(Zek::Color(0, 255, 0, 7), 2.0f);
    g.ambientCube[5] = Zek::Vector3(0.5f, 0.25f, 0.125f);
    g.ambientCubeScale = 0.75f;
    // Nine rows of four floats: sun colour, sun direction, six ambient cube rows and the ambient
    // row. Cube entry 5 therefore lands in row 2 + 5 = 7.
    float block[36];
    g.FillLightingBlock(block);
    const float expected[][4] = {{3, 3, 3, 1}, {0, 2, 0, 1}, {0.5f, 0.25f, 0.125f, 0.75f}, {0, 1, 0, 4}};
    const int rows[] = {0, 1, 7, 8};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(block[rows[r] * 4 + c], expected[r][c]) << rows[r] << "," << c;
    // The cube scale is repeated in the fourth component of the cube rows, here checked on the
    // first of them.
    EXPECT_FLOAT_EQ(block[2 * 4 + 3], 0.75f);
}

TEST_F(RenderCameraTest, StartValues)
{
    // A fresh object, so cameras set on the global state by other tests have no influence.
    RenderGlobals g;
    EXPECT_FLOAT_EQ(g.current.zNear, 1.0f);
    EXPECT_FLOAT_EQ(g.current.zFar, 100.0f);
    EXPECT_EQ(g.current.orthographic, 1);
    EXPECT_FLOAT_EQ(g.ambient.x, 1.0f);
    EXPECT_FLOAT_EQ(g.ambient.z, 0.0f);
    EXPECT_FLOAT_EQ(g.ambientCubeScale, 1.0f);
}

TEST_F(RenderCameraTest, CameraViewComesFromTheWorldMatrix)
{
    // A camera on a child entity: parent at x = 10, camera 2 above it.
    const Zek::Matrix4 parent = Zek::Matrix4::Translation(Zek::Vector3(10, 0, 0));
    const Zek::Matrix4 local = Zek::Matrix4::Translation(Zek::Vector3(0, 2, 0));
    // The parent goes on the left, which puts the camera at (10, 2, 0). The view matrix is the
    // inverse and must take that point to the origin.
    const Zek::Matrix4 world = parent * local;
    CameraMatrices cam;
    const Zek::Matrix4& view = cam.GetViewMatrix(&world);
    const Zek::Vector3 eye = view.TransformPoint(Zek::Vector3(10, 2, 0));
    EXPECT_NEAR(eye.x, 0.0f, 1e-5f);
    EXPECT_NEAR(eye.y, 0.0f, 1e-5f);
    EXPECT_NEAR(eye.z, 0.0f, 1e-5f);
    // Clean: no recomputation until the bit is set again.
    const Zek::Matrix4 moved = Zek::Matrix4::Translation(Zek::Vector3(50, 0, 0));
    EXPECT_FLOAT_EQ(cam.GetViewMatrix(&moved).m[12], -10.0f);
    // The cache does not notice a different matrix being passed. Whoever moves the camera has to
    // set this bit, or the old view stays in use.
    cam.dirty |= CameraMatrices::DIRTY_VIEW;
    EXPECT_FLOAT_EQ(cam.GetViewMatrix(&moved).m[12], -50.0f);
}

TEST_F(RenderCameraTest, OrthographicCameraProjection)
{
    CameraMatrices cam;
    cam.perspective = false;
    cam.halfWidth = 4.0f;
    cam.halfHeight = 2.0f;
    cam.zNear = 0.0f;
    cam.zFar = 10.0f;
    // The scale is 1 / halfWidth = 0.25 and 1 / halfHeight = 0.5.
    const Zek::Matrix4& p = cam.GetProjectionMatrix();
    EXPECT_FLOAT_EQ(p.m[0], 0.25f);
    EXPECT_FLOAT_EQ(p.m[5], 0.5f);
    const Zek::Matrix4 world(Zek::kIdentity);
    // An identity world gives an identity view, so the product equals the projection. Fetching it
    // also brings the view up to date, which leaves no dirty bit set.
    const Zek::Matrix4& vp = cam.GetViewProjection(&world);
    EXPECT_FLOAT_EQ(vp.m[0], 0.25f);
    EXPECT_EQ(cam.dirty, 0u);
}

}  // namespace
