// The ambient occlusion's kernel and noise, and its targets on the recording GL stand-in.
#include "SceneTestSupport.h"

#include "engine/core/ConsoleVar.h"
#include "engine/scene/Ssao.h"

#include <gtest/gtest.h>

extern CConsoleVar ssao_blur;

namespace
{

TEST(SsaoKernel, GrowsFromATenthToOneInTheUpperHemisphere)
{
    Zek::Vector3 kernel[CSsao::kKernelSize];
    EXPECT_EQ(CSsao::BuildKernel(kernel, CSsao::kKernelSize), CSsao::kKernelSize);
    EXPECT_NEAR(kernel[0].Length(), 0.1f, 1e-5f);
    EXPECT_NEAR(kernel[CSsao::kKernelSize - 1].Length(), 1.0f, 1e-5f);
    float previous = 0.0f;
    for (const Zek::Vector3& v : kernel)
    {
        // A positive z keeps each sample on one side of the plane, which makes the set a
        // hemisphere.
        EXPECT_GT(v.z, 0.0f);
        // Lengths may repeat but not shrink; the tiny allowance covers rounding in Length.
        EXPECT_GE(v.Length(), previous - 1e-6f);
        previous = v.Length();
    }
}

TEST(SsaoNoise, DirectionsInThePlane)
{
    unsigned char texels[CSsao::kNoiseSize * CSsao::kNoiseSize * 4];
    CSsao::BuildNoise(texels);
    for (int i = 0; i < CSsao::kNoiseSize * CSsao::kNoiseSize; ++i)
    {
        // The bytes map 0..255 to -1..1, so 127 is the nearest step below 0: the direction has no
        // z part.
        EXPECT_EQ(texels[i * 4 + 2], 127) << i;
        EXPECT_EQ(texels[i * 4 + 3], 255) << i;
        // A unit vector in the plane: its two bytes decode back to length about 1.
        const float x = texels[i * 4] / 255.0f * 2.0f - 1.0f;
        const float y = texels[i * 4 + 1] / 255.0f * 2.0f - 1.0f;
        // One byte step is 2 / 255, about 0.008, so rounding both components can move the squared
        // length by up to about 0.022.
        EXPECT_NEAR(x * x + y * y, 1.0f, 0.03f) << i;
    }
}

}  // namespace

namespace
{

class SsaoTargetsTest : public SceneFixture
{
protected:
    void TearDown() override
    {
        // The targets belong to the class and not to an object, so they would outlive the test if
        // they were not destroyed here.
        CSsao::Destroy(true);
        ssao_blur.SetBool(true);
        SceneFixture::TearDown();
    }
};

TEST_F(SsaoTargetsTest, TheBlurTargetExistsOnlyWhileTheBlurIsOn)
{
    struct Case
    {
        bool blur;
        bool blurTarget;
    };
    for (const Case c : {Case{true, true}, Case{false, false}})
    {
        ssao_blur.SetBool(c.blur);
        // The targets of the previous case are dropped first, so that its blur target cannot be
        // mistaken for one made by this Create.
        CSsao::Destroy(false);
        CSsao::Create(64, 32);
        EXPECT_EQ(CSsao::HasBlurTarget(), c.blurTarget) << c.blur;
        ASSERT_NE(CSsao::GetRawResult(), nullptr);
        // Without the blur the final result is the raw target itself.
        EXPECT_EQ(CSsao::GetResult() == CSsao::GetRawResult(), !c.blur) << c.blur;
    }
}

}  // namespace
