// The sky: the sun direction formula, the sky entity's shape and the sky box's bounds and flags.
#include "SceneTestSupport.h"

#include "engine/scene/Entity.h"
#include "engine/scene/Sky.h"

namespace
{

TEST(SkySun, DirectionFromTimeOfDay)
{
    struct Case
    {
        float hour;
        float height;
        Zek::Vector3 expected;
    };
    const Case cases[] = {
        {16.0f, 25.0f, {-0.279f, 0.400f, -0.873f}},
        {12.0f, 0.0f, {-1.0f, 0.0f, -0.003f}},
    };
    for (const Case& c : cases)
    {
        const Zek::Vector3 d = Sky_SunDirection(c.hour, c.height, 0.0f);
        EXPECT_NEAR(d.x, c.expected.x, 0.002f) << c.hour;
        EXPECT_NEAR(d.y, c.expected.y, 0.002f) << c.hour;
        EXPECT_NEAR(d.z, c.expected.z, 0.002f) << c.hour;
    }
    // Hours outside the day behave as its ends.
    const Zek::Vector3 early = Sky_SunDirection(-5.0f, 10.0f, 0.0f);
    const Zek::Vector3 midnight = Sky_SunDirection(0.0f, 10.0f, 0.0f);
    EXPECT_FLOAT_EQ(early.x, midnight.x);
    EXPECT_FLOAT_EQ(early.z, midnight.z);
    const Zek::Vector3 late = Sky_SunDirection(30.0f, 10.0f, 0.0f);
    const Zek::Vector3 end = Sky_SunDirection(24.0f, 10.0f, 0.0f);
    EXPECT_FLOAT_EQ(late.x, end.x);
}

class SkyTest : public SceneFixture
{
};

TEST_F(SkyTest, SkyEntityHasTheSunAndANeverCulledBox)
{
    Entity* sky = CreateSkyEntity();
    ASSERT_NE(sky, nullptr);
    EXPECT_STREQ(sky->GetName().GetBuffer(), "Sky");
    EXPECT_EQ(Sky::kTypeId, 0x0B881004u);
    EXPECT_EQ(SkyBox::kTypeId, 0xC7516771u);
    Entity* box = sky->FindChild("SkyBox");
    ASSERT_NE(box, nullptr);
    SkyBox probe;
    EXPECT_EQ(probe.drawFlags & 7u, 0u);
    EXPECT_NE(probe.drawFlags & Drawable::DRAW_REFLECTION, 0u);
    probe.UpdateWorldBounds();
    EXPECT_EQ(probe.worldBounds.max.x, 10000.0f);
    delete sky;
}

}  // namespace
