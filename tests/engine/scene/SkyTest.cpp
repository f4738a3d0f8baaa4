// The sky: the sun direction formula turned by the environment's world direction, the sky entity's shape,
// the sky box's bounds and flags, and the sky program's fog on the recording GL stand-in.
#include "SceneTestSupport.h"

#include "engine/render/Program.h"
#include "engine/scene/Entity.h"
#include "engine/scene/SceneServices.h"
#include "engine/scene/Sky.h"

#include <cmath>

namespace
{

// An environment with the world direction and the sky box fog the test gives it.
class SkyEnvironment : public ISceneEnvironment
{
public:
    void Create() override {}
    void Destroy() override {}
    void UpdateLighting() override {}
    void Update(float) override {}
    float GetSeaLevel() override { return 0.0f; }
    int GetRenderPass() override { return 0; }
    float GetWorldDirection() override { return worldDirection; }
    float GetFogOnSkyBox() override { return fog; }
    float worldDirection = 0.0f;
    float fog = 0.0f;
};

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

TEST_F(SkyTest, TheWorldDirectionTurnsTheSunAboutTheVertical)
{
    SkyEnvironment environment;
    SceneServices_SetEnvironment(&environment);
    Entity* entity = CreateSkyEntity();
    Sky* sky = static_cast<Sky*>(entity->FindComponent(Sky::kTypeId));
    ASSERT_NE(sky, nullptr);
    environment.worldDirection = 0.0f;
    sky->SetSunFromTime(16.0f, 25.0f);
    const Zek::Vector3 base = sky->sunDirection;
    for (float degrees : {90.0f, 180.0f, -90.0f, 45.0f})
    {
        environment.worldDirection = degrees;
        sky->SetSunFromTime(16.0f, 25.0f);
        const Zek::Vector3 d = sky->sunDirection;
        // Turning by a about the vertical: x' = x cos a + z sin a, z' = z cos a - x sin a.
        const float a = degrees * 3.14159265f / 180.0f;
        EXPECT_NEAR(d.x, base.x * std::cos(a) + base.z * std::sin(a), 1e-4f) << degrees;
        EXPECT_NEAR(d.z, base.z * std::cos(a) - base.x * std::sin(a), 1e-4f) << degrees;
        EXPECT_NEAR(d.y, base.y, 1e-5f) << "the height does not turn";
    }
    delete entity;
    SceneServices_SetEnvironment(nullptr);
}

TEST_F(SkyTest, SkyProgramsTakeTheEnvironmentsFogEveryFrame)
{
    constexpr int kFogLocation = 37;
    GlRecorder::Fake().uniformLocations["_FogOnSkyBox"] = kFogLocation;
    SkyEnvironment environment;
    SceneServices_SetEnvironment(&environment);
    Entity* entity = CreateSkyEntity();
    Zek::ShaderClass* skyClass = ShaderClass_FindByName(Zek::CStr("SkyLast"));
    ASSERT_NE(skyClass, nullptr);
    // Outlives the test: the renderer keeps the last program it bound until it is deleted.
    static Program program;
    program.name = 5;
    Shader shader;
    shader.program = &program;
    shader.shaderClass = skyClass;
    gRenderer->BindProgram(&program);
    skyClass->BindClassUniforms(&shader);
    auto fogSent = []()
    {
        for (const GlRecorder::Call& c : GlRecorder::Calls())
            if (std::string(c.name) == "glUniform1f" && c.args[0] == kFogLocation)
                return static_cast<float>(c.args[1]);
        return -1.0f;
    };
    GlRecorder::SetRecording(true);
    for (float fog : {0.7f, 0.25f, 0.0f})
    {
        environment.fog = fog;
        GlRecorder::ClearCalls();
        skyClass->PerFrame(&shader);
        EXPECT_FLOAT_EQ(fogSent(), fog);
    }
    // The value is cached on the program: an unchanged fog sends nothing.
    GlRecorder::ClearCalls();
    skyClass->PerFrame(&shader);
    EXPECT_EQ(GlRecorder::Count("glUniform1f"), 0);
    delete entity;
    SceneServices_SetEnvironment(nullptr);
}

}  // namespace
