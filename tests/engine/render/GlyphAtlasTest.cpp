// TrueType text on the glyph atlas: the skyline packer, atlas growth and reset through the font
// renderer's error handling, and line breaking and fitting. Headless: the atlas callbacks find no GL.

#include "engine/render/GlyphAtlas.h"
#include "engine/render/Batcher.h"
#include "engine/render/Font.h"
#include "engine/render/FontRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// The fixture below reads this file before each of its tests and asserts that it is not empty, so
// without it those tests fail and are not skipped. The packer test needs no font.
const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

TEST(SkylinePackerTest, PlacesRectanglesWithoutOverlapUntilFull)
{
    SkylinePacker p;
    p.Reset(64, 32);
    struct R
    {
        int x, y, w, h;
    };
    std::vector<R> placed;
    int x = 0, y = 0;
    // AddRect's refusal is what ends the loop. Six rectangles take 60 of the 64 columns and four
    // rows take 28 of the 32, so what is left over, 4 columns and 4 rows, holds no 25th.
    while (p.AddRect(10, 7, &x, &y))
        placed.push_back(R{x, y, 10, 7});
    EXPECT_EQ(placed.size(), 24u);  // 6 across, 4 rows
    for (size_t i = 0; i < placed.size(); ++i)
    {
        EXPECT_LE(placed[i].x + placed[i].w, 64);
        EXPECT_LE(placed[i].y + placed[i].h, 32);
        for (size_t j = i + 1; j < placed.size(); ++j)
        {
            // Two rectangles are apart when one ends at or before the start of the other on either
            // axis. Sharing an edge is allowed: x 0 to 10 and x 10 to 20 do not overlap.
            const bool apart = placed[i].x + placed[i].w <= placed[j].x || placed[j].x + placed[j].w <= placed[i].x ||
                               placed[i].y + placed[i].h <= placed[j].y || placed[j].y + placed[j].h <= placed[i].y;
            EXPECT_TRUE(apart) << i << " " << j;
        }
    }
    // The old columns are stacked to row 28 and another 7 rows would pass 32, so the next
    // rectangle has to use the columns from 60 on.
    p.Expand(128, 32);
    ASSERT_TRUE(p.AddRect(10, 7, &x, &y));
    EXPECT_GE(x, 60);  // the 4 free columns at the old edge join the new ones
}

// Wires a CFontRenderer to an atlas that the fixture itself creates and deletes. The font bytes
// stay in a member, so they are valid for as long as the atlas exists.
class FontRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::ifstream in(kFontFile, std::ios::binary);
        mData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_FALSE(mData.empty()) << kFontFile << ": the project's packages (packages.txt) bring fonts-dejavu-core";
        // The renderer's own callbacks on its own atlas, without the material and GL texture of Init.
        GlyphAtlasParams p;
        // The growth and reset tests depend on this starting size: one compares 256 rows of 512
        // pixels, the other expects the size to be unchanged at the end.
        p.width = 512;
        p.height = 256;
        p.userPtr = &mRenderer;
        p.renderCreate = CFontRenderer::OnCreateAtlas;
        p.renderResize = CFontRenderer::OnResizeAtlas;
        p.renderUpdate = CFontRenderer::OnUpdateAtlas;
        p.renderDraw = CFontRenderer::OnDraw;
        p.renderDelete = CFontRenderer::OnDeleteAtlas;
        mRenderer.context = new GlyphAtlas(p);
        // A full atlas is handled through this callback, so the growth and reset tests need it in
        // place before they draw.
        mRenderer.context->SetErrorCallback(CFontRenderer::OnError, &mRenderer);
        mFont = mRenderer.context->AddFontMem("mono", mData.data(), static_cast<int>(mData.size()));
        ASSERT_EQ(mFont, 0);
        mRenderer.SetStyle(mFont, 20.0f, Zek::Color(255, 255, 255, 255), ALIGN_LEFT);
        ClearBatch();
    }
    void TearDown() override
    {
        // The atlas goes while mRenderer is still alive, because its callbacks were given a
        // pointer to the renderer.
        delete mRenderer.context;
        mRenderer.Clear();
        ClearBatch();
    }
    // gDraw2D is global, so quads left by earlier drawing would be counted in the next check.
    // Tests also call this between two drawings to count the second one alone.
    static void ClearBatch()
    {
        gDraw2D.batchCount = 0;
        gDraw2D.vertices.Clear();
        gDraw2D.indices.Clear();
    }
    std::vector<uint8_t> mData;
    CFontRenderer mRenderer;
    int mFont = -1;
};

TEST_F(FontRendererTest, AddsFontsByNameAndRefusesUnusableData)
{
    EXPECT_EQ(mRenderer.context->GetFontByName("mono"), 0);
    // Three set bytes followed by 61 zeros, which is no font. Both ways of adding a font report
    // failure as -1, while 0 is a valid index.
    const uint8_t junk[64] = {1, 2, 3};
    EXPECT_EQ(mRenderer.context->AddFontMem("junk", junk, sizeof(junk)), -1);
    EXPECT_EQ(mRenderer.AddFont("/nonexistent/font.ttf"), -1);
}

TEST_F(FontRendererTest, DrawsOneQuadPerVisibleGlyphInTheStyleColour)
{
    // Four different channel values, so that a channel stored in the wrong place would show in the
    // checks of g and a.
    mRenderer.SetStyle(mFont, 20.0f, Zek::Color(10, 20, 30, 40), ALIGN_LEFT);
    const float end = mRenderer.DrawText(100.0f, 50.0f, "Hi there");
    EXPECT_GT(end, 100.0f);
    // The space has an empty box but still a (zero-size) quad: 8 characters, 8 quads.
    EXPECT_EQ(gDraw2D.vertices.Count(), 4 * 8);
    EXPECT_EQ(gDraw2D.vertices[0].color.g, 20);
    EXPECT_EQ(gDraw2D.vertices[0].color.a, 40);
    // Monospace: every advance is the same.
    float b[4];
    mRenderer.GetTextBounds(b, 0.0f, 0.0f, "ab", nullptr);
    float c[4];
    mRenderer.GetTextBounds(c, 0.0f, 0.0f, "abab", nullptr);
    EXPECT_GT(c[2], b[2]);
    EXPECT_GE(mRenderer.GetLineHeight(), 20.0f);
}

TEST_F(FontRendererTest, AtlasGrowsWithinThirtyFramesAndKeepsEarlierGlyphs)
{
    GlyphAtlas& atlas = *mRenderer.context;
    mRenderer.DrawText(0, 0, "A");
    int w = 0, h = 0;
    atlas.GetAtlasSize(&w, &h);
    const std::vector<uint8_t> before(atlas.GetAtlasData(), atlas.GetAtlasData() + w * h);
    // Without a set pixel here the comparison at the end of the test would skip everything and
    // prove nothing.
    ASSERT_TRUE(std::any_of(before.begin(), before.end(), [](uint8_t v) { return v != 0; }));

    const std::string glyphs = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::vector<std::pair<int, int>> sizes;
    // Each size needs new glyph images, so the atlas fills until two changes of size are recorded.
    // Unlike the reset test, this one leaves atlasFrame alone, and a full atlas grows.
    for (float size = 30.0f; size < 200.0f && sizes.size() < 2; size += 1.0f)
    {
        mRenderer.SetStyle(mFont, size, Zek::Color(255, 255, 255, 255), ALIGN_LEFT);
        mRenderer.DrawText(0, 0, glyphs.c_str());
        ClearBatch();
        int nw = 0, nh = 0;
        atlas.GetAtlasSize(&nw, &nh);
        if (sizes.empty() ? (nw != w || nh != h) : (nw != sizes.back().first || nh != sizes.back().second))
            sizes.emplace_back(nw, nh);
    }
    ASSERT_EQ(sizes.size(), 2u);
    // The height doubles first, from 512 x 256 to 512 x 512, and then the width.
    EXPECT_EQ(sizes[0], std::make_pair(512, 512));
    EXPECT_EQ(sizes[1], std::make_pair(1024, 512));
    atlas.GetAtlasSize(&w, &h);
    const uint8_t* now = atlas.GetAtlasData();
    // Every pixel of the glyphs placed before the growth is where it was.
    for (int row = 0; row < 256; ++row)
    {
        for (int col = 0; col < 512; ++col)
        {
            // The row length has changed from 512 to 1024, so each buffer has its own index: row
            // 3, column 5 is at 1541 in the old one and 3077 in the new. Zero pixels are skipped
            // because later glyphs may have been placed there.
            const uint8_t old = before[static_cast<size_t>(row * 512 + col)];
            if (old != 0)
            {
                ASSERT_EQ(now[row * w + col], old) << row << "," << col;
            }
        }
    }
}

TEST_F(FontRendererTest, AtlasIsResetWhenItFillsLaterThanThirtyFrames)
{
    // Each call fits an empty atlas, so only the reset is ever needed.
    const std::string glyphs = "ABCDEFGHIJ";
    for (float size = 30.0f; size < 90.0f; size += 1.0f)
    {
        // Set on every pass, so that a value changed while drawing the previous size cannot make
        // the last change look recent.
        mRenderer.atlasFrame = -1000;  // every change lies far back
        mRenderer.SetStyle(mFont, size, Zek::Color(255, 255, 255, 255), ALIGN_LEFT);
        mRenderer.DrawText(0, 0, glyphs.c_str());
        ClearBatch();
    }
    int w = 0, h = 0;
    mRenderer.context->GetAtlasSize(&w, &h);
    // Sixty sizes of ten glyphs went through an atlas that still has its first size, so room was
    // made by resetting it. The drawing that follows shows that glyphs still come out afterwards.
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 256);
    mRenderer.DrawText(0, 0, "ABCDEFGHIJ");
    EXPECT_EQ(gDraw2D.vertices.Count(), 4 * 10);
}

TEST_F(FontRendererTest, BreaksTwoWordsIntoTwoRows)
{
    float word[4], withSpace[4];
    mRenderer.GetTextBounds(word, 0, 0, "alpha", nullptr);
    mRenderer.GetTextBounds(withSpace, 0, 0, "alpha b", nullptr);
    const char* text = "alpha beta";
    TextRow rows[4];
    int split = -1;
    // The width has room for seven of the ten characters, so the break falls at the space and no
    // word is split.
    const int n = mRenderer.BreakLines(text, nullptr, withSpace[2] + 1.0f, rows, 4, &split);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(split, 0);
    EXPECT_EQ(std::string(rows[0].start, rows[0].end), "alpha");
    // The row ends before the space but the next one begins after it, so the space belongs to
    // neither.
    EXPECT_EQ(rows[0].next, text + 6);
    EXPECT_EQ(std::string(rows[1].start, rows[1].end), "beta");
    EXPECT_EQ(rows[1].next, text + std::strlen(text));
    EXPECT_NEAR(rows[0].width, word[2] - word[0], 2.0f);

    // One word wider than the width is split and says so.
    const int m = mRenderer.BreakLines("abcdefghij", nullptr, word[2] * 0.5f, rows, 4, &split);
    // Half the width of five monospaced letters holds about two, so ten letters cannot fit in one
    // row.
    EXPECT_GE(m, 2);
    EXPECT_EQ(split, 1);
    EXPECT_EQ(mRenderer.BreakLines("", nullptr, 100.0f, rows, 4, &split), 0);

    // Newlines end rows; an empty row starts and ends on its newline.
    const char* lines = "a\n\nb";
    // The width of 1000 rules out wrapping, which leaves the two newlines as the only cause of a
    // break.
    ASSERT_EQ(mRenderer.BreakLines(lines, nullptr, 1000.0f, rows, 4, &split), 3);
    EXPECT_EQ(rows[1].start, lines + 2);
    EXPECT_EQ(rows[1].end, lines + 2);
    EXPECT_EQ(std::string(rows[2].start, rows[2].end), "b");
}

TEST_F(FontRendererTest, FittedTextEndsWithTheSuffixOnlyWhenCut)
{
    float full[4];
    mRenderer.GetTextBounds(full, 0, 0, "hello", nullptr);
    mRenderer.DrawTextFitted(0, 0, "hello", full[2] + 5.0f, "...", false);
    EXPECT_EQ(gDraw2D.vertices.Count(), 4 * 5);
    ClearBatch();

    // Cut: the first characters, then the three dots (each a quad).
    mRenderer.DrawTextFitted(0, 0, "hello world", full[2], "...", false);
    const int32_t quads = gDraw2D.vertices.Count() / 4;
    // At least one letter has to remain in front of the three dots, and fewer quads than the 11
    // letters plus 3 dots shows that something was cut.
    EXPECT_GE(quads, 4);
    EXPECT_LT(quads, 11 + 3);
    // The last vertex belongs to the last dot, at the right end of the text. In the right-to-left
    // drawing the first vertex has to lie left of it.
    const float lastX = gDraw2D.vertices[gDraw2D.vertices.Count() - 1].x;
    ClearBatch();
    // Right to left: the suffix comes first.
    mRenderer.DrawTextFitted(0, 0, "hello world", full[2], "...", true);
    EXPECT_LT(gDraw2D.vertices[0].x, lastX);
}

}  // namespace
