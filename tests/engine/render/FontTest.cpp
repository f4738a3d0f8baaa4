// Bitmap fonts: descriptor reading, glyph lookup, kerning, measuring and the quads they queue; the UTF-8
// helpers.

#include "engine/render/Font.h"
#include "engine/render/Batcher.h"

#include "engine/core/Log.h"

#include "tests/support/Mutate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{

// A 64 × 32 page: 'A' (advance 10), 'V' (advance 9), space, 'B' twice (the later one wins), a pair A-V of
// -2 and a pair whose first character ('Q') has no glyph.
const char* const kFont = R"(<?xml version="1.0"?>
<font>
  <info face="Test" size="16"/>
  <common lineHeight="16" base="12" scaleW="64" scaleH="32" pages="1"/>
  <chars count="5">
    <char id="65" x="0" y="0" width="8" height="12" xoffset="1" yoffset="2" xadvance="10" page="0"/>
    <char id="86" x="8" y="0" width="8" height="12" xoffset="0" yoffset="2" xadvance="9" page="0"/>
    <char id="32" x="0" y="0" width="0" height="0" xoffset="0" yoffset="0" xadvance="5" page="0"/>
    <char id="66" x="16" y="0" width="8" height="12" xoffset="0" yoffset="2" xadvance="7" page="0"/>
    <char id="66" x="24" y="16" width="8" height="12" xoffset="0" yoffset="2" xadvance="11" page="0"/>
    <char id="8364" x="32" y="0" width="8" height="12" xoffset="0" yoffset="2" xadvance="12" page="0"/>
  </chars>
  <kernings count="3">
    <kerning first="81" second="65" amount="-7"/>
    <kerning first="65" second="86" amount="-2"/>
    <kerning first="65" second="66" amount="3"/>
  </kernings>
</font>)";

// Font_Parse hands back a raw pointer that its caller must delete. unique_ptr calls this only for
// a non-null pointer, so a refused descriptor needs no special case.
struct FontDeleter
{
    void operator()(Font* f) const { delete f; }
};
using FontPtr = std::unique_ptr<Font, FontDeleter>;

class FontTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal assertion in SetUp makes gtest skip the test body, so the tests can use the font
        // without checking it again.
        font.reset(Font_Parse("test.fnt", kFont));
        ASSERT_TRUE(font);
        // gDraw2D is global and outlives the fixture. The tests read batchCount and vertices[0] as
        // absolute values, so whatever an earlier test queued has to go first.
        Draw2D_ResetLines();
        gDraw2D.batchCount = 0;
        gDraw2D.vertices.Clear();
        gDraw2D.indices.Clear();
    }
    // Runs the same two steps for each string: text to glyph pointers, then their summed width at
    // scale 1, which keeps the result in descriptor units. Only the first n entries of g are
    // filled, so n has to travel with the array.
    float Measure(const char* text, int mode = TEXT_BYTES)
    {
        const FontGlyph* g[Font::kMaxTextGlyphs];
        const int n = font->TextToGlyphs(text, mode, g, Font::kMaxTextGlyphs);
        return font->GetGlyphsWidth(g, n, 1.0f);
    }
    FontPtr font;
};

TEST_F(FontTest, ReadsCommonGlyphsAndTextureCoordinates)
{
    EXPECT_FLOAT_EQ(font->lineHeight, 16.0f);
    // The chars element claims 5 while six entries follow, so the attribute does not cap what is
    // read. Both 'B' entries are counted as well.
    EXPECT_EQ(font->glyphCount, 7);  // six entries and the newline
    const FontGlyph* a = font->FindGlyph('A');
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->u, 0.0f);
    // v is measured from the bottom of the page, while the descriptor's y runs down from the top.
    // The glyph's lower edge is 12 of 32 rows down, giving 1 - 0.375 = 0.625, and adding dv 0.375
    // reaches the top edge at 1.
    EXPECT_FLOAT_EQ(a->v, 1.0f - 12.0f / 32.0f);
    EXPECT_FLOAT_EQ(a->du, 8.0f / 64.0f);
    EXPECT_FLOAT_EQ(a->dv, 12.0f / 32.0f);
    // The descriptor has no entry for id 10; parsing adds this glyph itself, so a newline is found
    // like other characters but takes no width.
    const FontGlyph* nl = font->FindGlyph(10);
    ASSERT_NE(nl, nullptr);
    EXPECT_FLOAT_EQ(nl->xadvance, 0.0f);
    EXPECT_EQ(font->FindGlyph('Z'), nullptr);
}

TEST_F(FontTest, TheLaterOfTwoEntriesWithOneIdIsFound)
{
    const FontGlyph* b = font->FindGlyph('B');
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->xadvance, 11.0f);
}

TEST_F(FontTest, KerningPairsAreSortedAndSearchedPerFirstCharacter)
{
    const FontGlyph* a = font->FindGlyph('A');
    // The file lists the pairs of 'A' with 86 before 66, and after a pair for 'Q', which has no
    // glyph. Both must still be found, and the 'Q' pair must not be counted here.
    EXPECT_EQ(a->kerningCount, 2);
    EXPECT_FLOAT_EQ(font->GetKerning(a, font->FindGlyph('V')), -2.0f);
    EXPECT_FLOAT_EQ(font->GetKerning(a, font->FindGlyph('B')), 3.0f);
    // A pair holds in one direction only: A-V is -2, but V-A has no entry and gives 0.
    EXPECT_FLOAT_EQ(font->GetKerning(font->FindGlyph('V'), a), 0.0f);
}

TEST_F(FontTest, MeasuresKnownStrings)
{
    // Kerning works on neighbours in the glyph list, not in the text. In "AxV" the 'x' yields no
    // glyph, so 'A' and 'V' become neighbours and the sum is 17; in "A V" the space is a glyph of
    // its own, which parts the pair and gives 24.
    const struct
    {
        const char* text;
        float width;
    } cases[] = {
        {"", 0.0f},
        {"A", 10.0f},
        {"AV", 10.0f + 9.0f - 2.0f},  // the pair applies
        {"VA", 9.0f + 10.0f},         // no pair in this order
        {"A V", 10.0f + 5.0f + 9.0f},
        {"AxV", 10.0f + 9.0f - 2.0f},   // a missing character leaves no gap
        {"A\nV", 10.0f + 0.0f + 9.0f},  // the newline advances nothing
        {"QA", 10.0f},                  // 'Q' has no glyph; its pair is ignored
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(Measure(c.text), c.width) << c.text;
}

TEST_F(FontTest, DecodesUtf8AndStopsAfterAnInvalidSequence)
{
    // The 'V' after a bad sequence tells stopping from skipping. C0 AF would decode to '/', which
    // has no glyph here, so a decoder that carried on would still reach 'V' and return 2 instead
    // of 1.
    const struct
    {
        const char* text;
        int count;
    } cases[] = {
        {"A\xE2\x82\xAC"
         "V",
         3},                            // the euro sign is one character
        {"A\xE2\x82", 1},               // an unfinished sequence gives nothing
        {"A\x80V", 1},                  // a stray continuation byte: nothing more after it
        {"A\xC0\xAFV", 1},              // an overlong form is invalid
        {"A\xED\xA0\x80V", 1},          // a surrogate is invalid
        {"AV\xF8\x88\x80\x80\x80", 2},  // five-byte forms are not decoded
    };
    for (const auto& c : cases)
    {
        const FontGlyph* g[8];
        EXPECT_EQ(font->TextToGlyphs(c.text, TEXT_UTF8, g, 8), c.count) << c.text;
    }
    const FontGlyph* g[8];
    // A mode that is neither of the two text modes yields no glyphs at all.
    EXPECT_EQ(font->TextToGlyphs("AV", 7, g, 8), 0);
    // The last argument is the room in the array: of six characters only the first four are stored
    // and counted.
    EXPECT_EQ(font->TextToGlyphs("AVAVAV", TEXT_UTF8, g, 4), 4);
}

TEST_F(FontTest, RefusesDescriptorsWithoutCommonOrChars)
{
    // Each of the first two descriptors lacks one of the two required elements, and the third is
    // not well formed. All give null, never a partly filled font.
    EXPECT_EQ(Font_Parse("x.fnt", "<font><common lineHeight=\"3\"/></font>"), nullptr);
    EXPECT_EQ(Font_Parse("x.fnt", "<font><chars/></font>"), nullptr);
    EXPECT_EQ(Font_Parse("x.fnt", "not xml at all <"), nullptr);
}

TEST_F(FontTest, DrawTextPlacesTheLineByItsAlignmentFlags)
{
    // Flags 0: the text ends at x and sits on y.
    const float w =
        Font::DrawText(font.get(), nullptr, "AV", 100.0f, 50.0f, TEXT_BYTES, 1.0f, Zek::Color(255, 255, 255, 255), 0);
    // The returned width includes kerning: 10 + 9 - 2 = 17.
    EXPECT_FLOAT_EQ(w, 17.0f);
    ASSERT_EQ(gDraw2D.batchCount, 2);
    // 'A' starts at 100 - 17 + xoffset 1; its bottom is (y + lineHeight) - (yoffset + height).
    EXPECT_FLOAT_EQ(gDraw2D.vertices[0].x, 84.0f);
    // Vertex 0 is a bottom corner and vertex 2 a top one, with y growing upwards. The line's top
    // is 50 + 16 = 66, so the quad spans 52 to 64.
    EXPECT_FLOAT_EQ(gDraw2D.vertices[0].y, 66.0f - 14.0f);
    EXPECT_FLOAT_EQ(gDraw2D.vertices[2].y, 66.0f - 2.0f);
    // Without emptying the queue, vertices[0] would still be the 'A' of the first call.
    gDraw2D.batchCount = 0;
    gDraw2D.vertices.Clear();
    gDraw2D.indices.Clear();

    // Left and top: starts at x with the top of the line at y.
    Font::DrawText(font.get(), nullptr, "A", 100.0f, 50.0f, TEXT_BYTES, 1.0f, Zek::Color(255, 255, 255, 255),
                   ALIGN_LEFT | ALIGN_TOP);
    EXPECT_FLOAT_EQ(gDraw2D.vertices[0].x, 101.0f);
    // With ALIGN_TOP the line height is not added: the glyph's top is y 50 less yoffset 2.
    EXPECT_FLOAT_EQ(gDraw2D.vertices[2].y, 48.0f);
}

TEST_F(FontTest, NegativeSizeDrawsWithoutSnapping)
{
    // The sign of the size only switches snapping off; the scale is its magnitude, since xoffset 1
    // is still added: 10.25 + 1 = 11.25. With size 1 the start snaps to 10 first, giving 11.
    Font::DrawText(font.get(), nullptr, "A", 10.25f, 20.5f, TEXT_BYTES, -1.0f, Zek::Color(255, 255, 255, 255),
                   ALIGN_LEFT | ALIGN_TOP);
    EXPECT_FLOAT_EQ(gDraw2D.vertices[0].x, 11.25f);
    gDraw2D.batchCount = 0;
    gDraw2D.vertices.Clear();
    gDraw2D.indices.Clear();
    Font::DrawText(font.get(), nullptr, "A", 10.25f, 20.5f, TEXT_BYTES, 1.0f, Zek::Color(255, 255, 255, 255),
                   ALIGN_LEFT | ALIGN_TOP);
    EXPECT_FLOAT_EQ(gDraw2D.vertices[0].x, 11.0f);
    gDraw2D.batchCount = 0;
    gDraw2D.vertices.Clear();
    gDraw2D.indices.Clear();
    // With a grid the start drops to the multiple of 4 below it, 10.25 to 8, and the offset is
    // added afterwards, giving 9. Rounding to the nearest multiple would give 13.
    const Zek::Vector2 grid(4.0f, 4.0f);
    Font::DrawText(font.get(), &grid, "A", 10.25f, 20.5f, TEXT_BYTES, 1.0f, Zek::Color(255, 255, 255, 255),
                   ALIGN_LEFT | ALIGN_TOP);
    EXPECT_FLOAT_EQ(gDraw2D.vertices[0].x, 9.0f);
}

TEST_F(FontTest, SpacesAndNewlinesDrawNothing)
{
    Font::DrawText(font.get(), nullptr, " A\n", 0.0f, 0.0f, TEXT_BYTES, 1.0f, Zek::Color(255, 255, 255, 255), 4);
    EXPECT_EQ(gDraw2D.batchCount, 1);
}

TEST(Utf8Test, EncodesTheSixByteForm)
{
    // The codes sit on the edges of the lengths: 0x7FF is the last of two bytes, 0xFFFF the last
    // of three, 0x200000 the first of five and 0x7FFFFFFF the last of six. The five and six byte
    // forms are written although TextToGlyphs does not decode them.
    const struct
    {
        uint32_t code;
        std::string bytes;
    } cases[] = {
        {0x41, "\x41"},
        {0x7FF, "\xDF\xBF"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10348, "\xF0\x90\x8D\x88"},
        {0x200000, "\xF8\x88\x80\x80\x80"},
        {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"},
    };
    for (const auto& c : cases)
    {
        uint8_t out[8] = {};
        const int n = Utf8_Encode(out, c.code);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n)), c.bytes) << std::hex << c.code;
    }
    // A code needing 32 bits has no form: the length is 0 and the buffer stays untouched, which
    // the 0xAA marker shows.
    uint8_t out[8] = {0xAA};
    EXPECT_EQ(Utf8_Encode(out, 0x80000000u), 0);
    EXPECT_EQ(out[0], 0xAA);
}

TEST(Utf8Test, LastCharacterLength)
{
    // The euro literal is split before "a" because 'a' is a hex digit and would otherwise be read
    // as part of the \xAC escape.
    const struct
    {
        const char* text;
        int length;
    } cases[] = {
        {"", 0},
        {"ab", 1},
        {"a\xE2\x82\xAC", 3},
        {"\xE2\x82\xAC"
         "a",
         1},
        {"a\xE2\x82", 2},  // the unfinished tail
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8_LastCharLength(c.text, nullptr), c.length) << c.text;
    // The second argument ends the text early: up to t + 2 the last character is 'b', one byte,
    // while the whole string would give 3.
    const char* t = "ab\xE2\x82\xAC";
    EXPECT_EQ(Utf8_LastCharLength(t, t + 2), 1);
}

}  // namespace

// Mutated descriptors (fixed seed): each parses or is refused; a parsed font measures and lays out text
// with whatever glyphs and kernings it kept.
TEST(FontFuzz, MutatedDescriptorsParseOrAreRefused)
{
    // The tokens are pieces of the descriptor's own syntax and extreme numbers, so mutations reach
    // past the XML reader into the glyph and kerning code.
    zeltest::Mutator mutator(2160, {"<char ", "<kerning ", "id=\"", "first=\"", "second=\"", "amount=\"", "count=\"",
                                    "\"-1\"", "\"65535\"", "\"2147483647\"", "\"-2147483648\"", "\"1e30\"", "/>",
                                    "</chars>", "<chars count=\"100000\">"});
    gLog.Open("/dev/null");
    int parsed = 0;
    for (int i = 0; i < zeltest::FuzzCount(2000); ++i)
    {
        const std::string text = mutator.Mutate(std::string(kFont));
        // Going through c_str cuts the text at the first zero byte a mutation may have added. The
        // copy is gone after this statement, so the font must not point into it.
        FontPtr font(Font_Parse("fuzz.fnt", std::string(text.c_str()).c_str()));
        if (!font)
            continue;
        ++parsed;
        const FontGlyph* g[Font::kMaxTextGlyphs];
        for (const char* line : {"AVB\xE2\x82\xAC", "QA VA", ""})
        {
            const int n = font->TextToGlyphs(line, i % 2 ? TEXT_UTF8 : TEXT_BYTES, g, Font::kMaxTextGlyphs);
            ASSERT_LE(n, Font::kMaxTextGlyphs);
            font->GetGlyphsWidth(g, n, 1.0f);
        }
    }
    // Guards against an empty pass: if every mutation were refused, the checks inside the loop
    // would never run.
    EXPECT_GT(parsed, 0);
}
