// The camera component: projection setters, view matrices, copies, frustum corners and the render
// camera it hands to the renderer.
#include "SceneTestSupport.h"

#include "engine/render/RenderCamera.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"

using Zek::Matrix4;
using Zek::Vector3;

class CameraTest : public SceneFixture
{
protected:
    void TearDown() override
    {
        // The camera and its entity go first, while what the base fixture set up still stands.
        DeleteCameraEntity(mCamera);
        SceneFixture::TearDown();
    }
    // Made when the fixture is constructed, so it exists before SetUp runs, and each test starts
    // with a camera of its own.
    CCamera* mCamera = CreateCameraEntity("cam");
};

TEST_F(CameraTest, CreatedOnANamedEntityOutsideAnyScene)
{
    ASSERT_NE(mCamera->entity, nullptr);
    EXPECT_STREQ(mCamera->entity->GetName().GetBuffer(), "cam");
    EXPECT_EQ(mCamera->entity->GetScene(), nullptr);
    EXPECT_FALSE(mCamera->entity->GetGuid().IsNull());
    EXPECT_EQ(mCamera->entity->FindComponent(CCamera::kTypeId), mCamera);
    DeleteCameraEntity(nullptr);
    CCamera loose;
    DeleteCameraEntity(&loose);  // no entity: ignored
}

TEST_F(CameraTest, PerspectiveSettersKeepPositiveValuesAndResolveTheAspect)
{
    // None of the zeros is stored: the new camera keeps 60, 1 and 1000, and an aspect of 0
    // resolves to 1920 / 1080, about 1.778.
    mCamera->SetPerspective(0, 0, 0, 0);
    EXPECT_EQ(mCamera->GetFov(), 60.0f);
    EXPECT_EQ(mCamera->GetNear(), 1.0f);
    EXPECT_EQ(mCamera->GetFar(), 1000.0f);
    EXPECT_FLOAT_EQ(mCamera->GetAspect(), 1920.0f / 1080.0f);

    struct Case
    {
        float hfov, aspect, vfov;
    };
    // The vertical angle is 2 atan(tan(hfov / 2) / aspect). For 90 degrees at aspect 2 that is 2
    // atan(1 / 2), about 53.13; at aspect 1 both angles are equal.
    const Case cases[] = {{90, 1, 90}, {90, 2, 53.130102f}, {72, 1920.0f / 1080.0f, 44.45772f}};
    for (const Case& c : cases)
    {
        mCamera->SetPerspectiveHFov(c.hfov, 1, 100, c.aspect);
        EXPECT_NEAR(mCamera->GetFov(), c.vfov, 1e-3f) << c.hfov << " at " << c.aspect;
        EXPECT_EQ(mCamera->GetAspect(), c.aspect);
        EXPECT_NEAR(HorizontalToVerticalFov(c.hfov, c.aspect), c.vfov, 1e-3f);
    }
    // Unlike the perspective setter, this one does not drop a value that is not positive.
    mCamera->SetOrthographic(-5, 5, 1, 10);
    EXPECT_EQ(mCamera->GetOrthoSize().x, -5.0f);  // stored as given
    EXPECT_EQ(mCamera->IsPerspective(), 0);
}

TEST_F(CameraTest, TheViewMatrixGivenIsReturnedExactlyAndMovesTheEntity)
{
    // Only a rotation and a translation, since InverseRigid holds for matrices without scale.
    const Matrix4 pose = Matrix4::FromEuler(15, -40, 5) * Matrix4::Translation(Vector3(3, 4, -5));
    const Matrix4 m = pose.InverseRigid();
    mCamera->SetViewMatrix(m);
    // Compared without tolerance: a view rebuilt by inverting the entity's matrix again could
    // differ from the given one by rounding.
    EXPECT_EQ(mCamera->GetViewMatrix(), m);
    EXPECT_EQ(mCamera->entity->GetLocalMatrix(), m.InverseRigid());

    // Moving the entity makes the view follow; the view-projection follows the view.
    mCamera->entity->SetLocalMatrix(Matrix4::Translation(Vector3(0, 0, 10)));
    // Element 14 is the z translation. An entity at z = 10 puts the world's origin at -10 in view
    // space.
    EXPECT_NEAR(mCamera->GetViewMatrix().m[14], -10.0f, 1e-5f);
    const Matrix4 expected = mCamera->GetProjectionMatrix() * mCamera->GetViewMatrix();
    EXPECT_EQ(mCamera->GetViewProjection(), expected);
}

TEST_F(CameraTest, CopyToGivesTheDestinationTheSameParametersAndPose)
{
    CCamera* copy = CreateCameraEntity("copy");
    // Each value differs from those of a new camera, so a parameter that is not copied shows.
    mCamera->SetPerspective(72, 0.5f, 4000, 1.5f);
    mCamera->clearColor = Zek::Vector4(0.1f, 0.2f, 0.3f, 1);
    mCamera->entity->SetLookAt(Vector3(1, 2, 3), Vector3(10, 2, 3), Vector3(0, 1, 0));
    mCamera->CopyTo(copy);
    EXPECT_EQ(copy->GetFov(), 72.0f);
    EXPECT_EQ(copy->GetNear(), 0.5f);
    EXPECT_EQ(copy->GetFar(), 4000.0f);
    EXPECT_EQ(copy->clearColor.y, 0.2f);
    EXPECT_EQ(copy->GetViewMatrix(), mCamera->GetViewMatrix());
    EXPECT_EQ(copy->GetProjectionMatrix(), mCamera->GetProjectionMatrix());
    EXPECT_NEAR((copy->GetPosition() - Vector3(1, 2, 3)).Length(), 0.0f, 1e-5f);
    // Reading the view and the projection above does not clear this flag; the copy's combined
    // matrix is still to be rebuilt.
    EXPECT_NE(copy->dirty & CCamera::DIRTY_VIEW_PROJECTION, 0u);
    // The fixture deletes only its own camera.
    DeleteCameraEntity(copy);
}

TEST_F(CameraTest, FrustumCornersSpanTheViewVolume)
{
    mCamera->SetOrthographic(100, 100, 1, 500);
    Vector3 corners[8];
    mCamera->GetFrustumCorners(corners, 1, 500);
    // Corners 0 to 3 lie on the near plane and 4 to 7 on the far one. An orthographic half size of
    // 100 makes both sides 200 long at either distance.
    for (int k : {0, 4})
    {
        EXPECT_NEAR((corners[k + 1] - corners[k]).Length(), 200.0f, 1e-3f);
        EXPECT_NEAR((corners[k + 2] - corners[k + 1]).Length(), 200.0f, 1e-3f);
    }
    EXPECT_NEAR(corners[4].z, -500.0f, 1e-3f);

    // Perspective: the half height at distance d is tan(fov / 2) d.
    mCamera->SetPerspective(90, 1, 100, 2);
    // The distances passed here place the planes, not the camera's own far distance of 100. With
    // tan(45) = 1 and aspect 2, the far corner is at y = 10 and x = 20, and the near one at x =
    // -2.
    mCamera->GetFrustumCorners(corners, 1, 10);
    EXPECT_NEAR(corners[6].y, 10.0f, 1e-3f);
    EXPECT_NEAR(corners[6].x, 20.0f, 1e-3f);
    EXPECT_NEAR(corners[0].x, -2.0f, 1e-4f);
}

TEST_F(CameraTest, TheRenderCameraSourceCarriesTheCamerasMatrices)
{
    mCamera->SetPerspective(60, 2, 300, 1);
    mCamera->entity->SetLocalPosition(Vector3(0, 5, 0));
    RenderCameraSource source;
    mCamera->FillRenderCameraSource(source);
    EXPECT_EQ(source.camera, mCamera);
    EXPECT_EQ(source.position, Vector3(0, 5, 0));
    EXPECT_EQ(source.viewProjection, mCamera->GetViewProjection());
    EXPECT_EQ(source.zNear, 2.0f);
    EXPECT_TRUE(source.perspective);
    PushRenderCamera(&source);
    EXPECT_EQ(gRenderGlobals.current.camera, mCamera);
    // Popped before the local source and the fixture's camera go away, so the renderer's global
    // state does not keep this camera as the current one.
    PopRenderCamera();
}
