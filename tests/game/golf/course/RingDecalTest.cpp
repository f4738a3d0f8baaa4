#include "game/golf/course/RingDecal.h"

#include "engine/scene/Decal.h"
#include "engine/scene/Entity.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

class RingDecalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gRingDecalAngle = 0.0f;
        gRingDecalSpin = 1.0f;
    }
};

// Where a point of the decal's unit box lands in the world.
Zek::Vector3 Place(const Zek::Matrix4& m, float x, float y, float z)
{
    return m.TransformPoint(Zek::Vector3(x, y, z));
}

}  // namespace

TEST_F(RingDecalTest, RingLiesFlatWithItsOuterEdgeAtTheRadius)
{
    const Zek::Vector3 pin(100.0f, 12.0f, -40.0f);
    const Zek::Matrix4 m = RingDecal::Transform(3.048f, 0.0f, pin);
    // The picture's outer edge lies at half the base size from the centre of the unit box.
    const float edge = RingDecal::kBaseSize * 0.5f;
    const Zek::Vector3 east = Place(m, edge, 0.0f, 0.0f);
    const Zek::Vector3 across = Place(m, 0.0f, edge, 0.0f);
    EXPECT_NEAR(east.x - pin.x, 3.048f, 1e-4f);
    EXPECT_NEAR(east.y, pin.y, 1e-4f);
    EXPECT_NEAR(across.y, pin.y, 1e-4f);
    EXPECT_NEAR(std::fabs(across.z - pin.z), 3.048f, 1e-4f);
    // The decal's depth stands up, unscaled.
    const Zek::Vector3 up = Place(m, 0.0f, 0.0f, 0.5f);
    EXPECT_NEAR(std::fabs(up.y - pin.y), 0.5f, 1e-4f);
    EXPECT_NEAR(up.x, pin.x, 1e-4f);
}

TEST_F(RingDecalTest, SpinTurnsAboutTheVerticalAndIsUsedUpOnce)
{
    // Scale 1: a quarter turn carries the decal's x onto the world's -z.
    const Zek::Matrix4 turned = RingDecal::Transform(RingDecal::kBaseSize * 0.5f, 90.0f, Zek::Vector3());
    const Zek::Vector3 p = Place(turned, 0.5f, 0.0f, 0.0f);
    EXPECT_NEAR(p.x, 0.0f, 1e-5f);
    EXPECT_NEAR(p.y, 0.0f, 1e-5f);
    EXPECT_NEAR(p.z, -0.5f, 1e-5f);

    gRingDecalAngle = 350.0f;
    RingDecal::AdvanceSpin(0.25f);  // 1 x 0.25 x 100 degrees
    EXPECT_NEAR(gRingDecalAngle, 15.0f, 1e-3f);
    EXPECT_EQ(gRingDecalSpin, 0.0f);
    RingDecal::AdvanceSpin(0.25f);
    EXPECT_NEAR(gRingDecalAngle, 15.0f, 1e-3f);
}

TEST_F(RingDecalTest, OwnsADecalEntityThatFollowsRadiusAndPosition)
{
    RingDecal ring;
    ASSERT_NE(ring.GetEntity(), nullptr);
    EXPECT_EQ(ring.GetEntity()->GetName(), "DecalEntity");
    ASSERT_NE(ring.GetDecal(), nullptr);
    EXPECT_EQ(ring.GetEntity()->GetDrawable(), ring.GetDecal());
    EXPECT_FALSE(ring.GetEntity()->TestFlag(Entity::FLAG_COLLIDE));
    EXPECT_EQ(ring.GetRadius(), 4.0f);

    ring.SetRadius(0.9144f);
    ring.SetPosition(Zek::Vector3(5.0f, 1.0f, 6.0f));
    ring.Update(0.0f);
    EXPECT_TRUE(ring.GetEntity()->GetLocalMatrix() ==
                RingDecal::Transform(0.9144f, gRingDecalAngle, Zek::Vector3(5.0f, 1.0f, 6.0f)));
    ring.Show(false);
    EXPECT_FALSE(ring.IsShown());
    ring.Show(true);
    EXPECT_TRUE(ring.IsShown());
}
