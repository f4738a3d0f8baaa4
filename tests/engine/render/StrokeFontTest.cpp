// The built-in stroke font: glyph data on the font's metrics and the lines of stroke text.

#include "engine/render/StrokeFont.h"
#include "engine/render/Batcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace
{

using Segment = std::pair<Zek::Vector2, Zek::Vector2>;

// Pairs up a glyph's indices and looks up their points: indices 0, 1, 1, 2 give the segments 0-1
// and 1-2. The cast keeps characters above 127 from becoming negative indices, and a glyph without
// strokes gives an empty list. The glyph tests read the font's tables this way or directly, while
// the text tests further down draw into the global line buffer and check the vertices there.
std::vector<Segment> SegmentsOf(char c)
{
    const StrokeGlyph& g = gStrokeFont.glyphs[static_cast<uint8_t>(c)];
    std::vector<Segment> out;
    for (int i = 0; i + 1 < g.indexCount; i += 2)
        out.emplace_back(gStrokeFont.points[g.indices[i]], gStrokeFont.points[g.indices[i + 1]]);
    return out;
}

bool Near(const Zek::Vector2& a, float x, float y)
{
    return std::fabs(a.x - x) < 1e-5f && std::fabs(a.y - y) < 1e-5f;
}

// Order and direction of the strokes count: segment i must start and end exactly where the table
// says.
TEST(StrokeFontTest, GlyphsTheEngineDocumentsHaveTheirSegments)
{
    const struct
    {
        char c;
        std::vector<std::vector<float>> segments;  // x0, y0, x1, y1
    } cases[] = {
        {'!',
         {{0.01f, 0.21f, 0.01f, 0.07f},
          {0.01f, 0.02f, 0.0f, 0.01f},
          {0.0f, 0.01f, 0.01f, 0.0f},
          {0.01f, 0.0f, 0.02f, 0.01f},
          {0.02f, 0.01f, 0.01f, 0.02f}}},
        {'-', {{0.0f, 0.09f, 0.18f, 0.09f}}},
        {'A', {{0.08f, 0.21f, 0.0f, 0.0f}, {0.08f, 0.21f, 0.16f, 0.0f}, {0.03f, 0.07f, 0.13f, 0.07f}}},
        {'L', {{0.0f, 0.21f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.12f, 0.0f}}},
        {'T', {{0.07f, 0.21f, 0.07f, 0.0f}, {0.0f, 0.21f, 0.14f, 0.21f}}},
    };
    for (const auto& c : cases)
    {
        const std::vector<Segment> segs = SegmentsOf(c.c);
        // Must stop on a mismatch, because the loop indexes the expected list by the glyph's
        // segment number.
        ASSERT_EQ(segs.size(), c.segments.size()) << c.c;
        for (size_t i = 0; i < segs.size(); ++i)
        {
            EXPECT_TRUE(Near(segs[i].first, c.segments[i][0], c.segments[i][1])) << c.c << " segment " << i;
            EXPECT_TRUE(Near(segs[i].second, c.segments[i][2], c.segments[i][3])) << c.c << " segment " << i;
        }
    }
}

TEST(StrokeFontTest, EveryPrintableCharacterHasStrokesOnTheMetrics)
{
    for (int c = 0; c < 256; ++c)
    {
        const StrokeGlyph& g = gStrokeFont.glyphs[c];
        // Space, at 32, is outside the range as well: it has no strokes.
        if (c < 33 || c > 126)
        {
            EXPECT_EQ(g.indexCount, 0) << c;
            EXPECT_EQ(g.indices, nullptr) << c;
            continue;
        }
        ASSERT_GT(g.indexCount, 0) << c;
        EXPECT_EQ(g.indexCount % 2, 0) << c;
        EXPECT_GE(g.minX, 0.0f);
        EXPECT_LE(g.maxX, 0.22f + 1e-6f) << c;
        EXPECT_GE(g.minY, -0.07f - 1e-6f) << c;
        EXPECT_LE(g.maxY, 0.25f + 1e-6f) << c;
    }
    for (const Zek::Vector2& p : gStrokeFont.points)
    {
        // Every point lies on a grid of 0.01, so scaled by 100 it must be nearly whole: 0.21
        // becomes 21.
        EXPECT_NEAR(p.x * 100.0f, std::round(p.x * 100.0f), 1e-3f);
        EXPECT_NEAR(p.y * 100.0f, std::round(p.y * 100.0f), 1e-3f);
    }
    // Capitals stand on 0 and reach 0.21.
    EXPECT_FLOAT_EQ(gStrokeFont.glyphs['H'].minY, 0.0f);
    EXPECT_FLOAT_EQ(gStrokeFont.glyphs['H'].maxY, 0.21f);
}

// The line buffer is global, so it is cleared before and after each test. The vertex counts below
// rely on starting from zero.
class StrokeTextTest : public ::testing::Test
{
protected:
    void SetUp() override { Draw2D_ResetLines(); }
    void TearDown() override { Draw2D_ResetLines(); }
    const Zek::TPodArray<DebugLineVertex>& Lines() const { return gDraw2D.lines[gDraw2D.currentLineBuffer]; }
};

TEST_F(StrokeTextTest, CentredLetterAtSizeTen)
{
    DrawStrokeText(gStrokeFont, Zek::Matrix4(Zek::kIdentity), 10.0f, true, Zek::Color(1, 2, 3, 4), "%c", 'A');
    // Three strokes with two vertices each.
    ASSERT_EQ(Lines().Count(), 6);
    // Centring moves the text left by half its advance. The first stroke starts at x = 0.08, and
    // 10 * (0.08 - 0.105) = -0.25. Only x is shifted: y stays 10 * 0.21 = 2.1.
    EXPECT_NEAR(Lines()[0].position.x, -0.25f, 1e-5f);
    EXPECT_NEAR(Lines()[0].position.y, 2.1f, 1e-5f);
    EXPECT_NEAR(Lines()[1].position.x, -1.05f, 1e-5f);
    EXPECT_NEAR(Lines()[1].position.y, 0.0f, 1e-5f);
    EXPECT_EQ(Lines()[0].color.b, 3);
}

TEST_F(StrokeTextTest, SpacesAndBytesOutsideThePrintableRangeOnlyAdvance)
{
    // The escapes end before the 'L' because it is not a hex digit; a letter from A to F there
    // would become part of the number.
    for (const char* text : {" L", "\x01L", "\xC3L"})
    {
        Draw2D_ResetLines();
        DrawStrokeText(gStrokeFont, Zek::Matrix4(Zek::kIdentity), 2.0f, false, Zek::Color(255, 255, 255, 255), "%s",
                       text);
        // Four vertices are the two strokes of 'L', so the leading byte drew nothing.
        ASSERT_EQ(Lines().Count(), 4) << text;
        // The leading byte advances by 0.1, which size 2 doubles to 0.2. The 'L' itself starts at
        // x = 0.
        EXPECT_NEAR(Lines()[0].position.x, 0.2f, 1e-5f) << text;
    }
}

TEST_F(StrokeTextTest, PositionedTextIsCentredOnThePoint)
{
    DrawStrokeTextAt(gStrokeFont, Zek::Vector3(5, 6, 7), 1.0f, Zek::Color(255, 255, 255, 255), "-");
    ASSERT_EQ(Lines().Count(), 2);
    // Half the advance of '-' is 0.115. In y the point is the base line, so the stroke lies at 6 +
    // 0.09.
    EXPECT_NEAR(Lines()[0].position.x, 5.0f - 0.115f, 1e-5f);
    EXPECT_NEAR(Lines()[0].position.y, 6.09f, 1e-5f);
    EXPECT_NEAR(Lines()[0].position.z, 7.0f, 1e-5f);
}

}  // namespace
