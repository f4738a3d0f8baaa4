/*
 * Checks how long on-screen debug lines live and how they fade, slide and get cut. Each test
 * queues lines, steps DebugText_Run by a frame time and mostly looks at what the Record callback
 * left in gDrawn or at the queue itself. The fixture resets the queue around every test, while
 * gDrawn is emptied by the tests that read it.
 */
#include "engine/core/DebugText.h"
#include "tests/support/ResetCore.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

struct Drawn
{
    float y;
    int alpha;
};
std::vector<Drawn> gDrawn;
void Record(const char*, float, float y, int alpha, void*)
{
    gDrawn.push_back({y, alpha});
}

class DebugTextTest : public ::testing::Test
{
protected:
    void SetUp() override { TestReset_DebugTexts(); }
    void TearDown() override { TestReset_DebugTexts(); }
};

TEST_F(DebugTextTest, OneFrameLineIsDrawnOnce)
{
    AddDebugText("fps: %d", 60);
    gDrawn.clear();
    DebugText_Run(0.016f, 600.0f, 16.0f, Record, nullptr);
    ASSERT_EQ(gDrawn.size(), 1u);
    EXPECT_EQ(gDrawn[0].alpha, 255);
    EXPECT_TRUE(gDebugTexts.IsEmpty());
}

TEST_F(DebugTextTest, TimedLineFadesMovesUpAndGoes)
{
    AddDebugTextTimed(5.0f, "Saved");
    // Added second and gone after one frame, so gDrawn[0] is the timed line throughout.
    AddDebugText("below");
    const float dt = 0.1f;
    float t = 5.0f;
    bool sawFade = false;
    int frames = 0;
    while (!gDebugTexts.IsEmpty() && frames < 100)
    {
        gDrawn.clear();
        DebugText_Run(dt, 600.0f, 16.0f, Record, nullptr);
        ++frames;
        ASSERT_FALSE(gDrawn.empty());
        const Drawn& d = gDrawn[0];
        // t is the time left before this frame's step; the bands keep 0.05, half a step, clear of
        // 1.0 and 0.5 so that rounding in the repeated subtraction cannot pick the wrong side.
        if (t >= 1.05f)
            EXPECT_EQ(d.alpha, 255) << t;
        else if (t > 0.55f && t < 0.95f)
        {
            EXPECT_LT(d.alpha, 255) << t;
            sawFade = true;
        }
        else if (t > 0.05f && t < 0.45f)
        {
            EXPECT_EQ(d.alpha, 0) << t;
            EXPECT_GT(d.y, 600.0f) << t;  // sliding up while invisible
            EXPECT_LE(d.y, 616.0f) << t;
        }
        t -= dt;
    }
    EXPECT_TRUE(sawFade);
    EXPECT_NEAR(frames, 50, 1);
}

TEST_F(DebugTextTest, LinesAgeEvenWhenNothingIsDrawn)
{
    for (int frame = 0; frame < 1000; ++frame)
    {
        AddDebugText("fps: %d", frame);
        // With no callback and a zero line height a run must still retire its line, or a thousand
        // would pile up.
        DebugText_Run(0.016f, 600.0f, 0.0f, nullptr, nullptr);
    }
    EXPECT_TRUE(gDebugTexts.IsEmpty());
}

TEST_F(DebugTextTest, TextIsCutAt511AndWidthCountsNinePixels)
{
    AddDebugText("%s", std::string(700, 'a').c_str());
    EXPECT_EQ(gDebugTexts[0].text.Length(), 511);
    EXPECT_EQ(DebugText_MaxWidth(), 511 * 9);
}

}  // namespace
