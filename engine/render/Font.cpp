/*
 * Turns an XML bitmap-font descriptor into a glyph table and draws text with it through the 2D
 * batcher. The descriptor becomes glyphs hashed by character id plus a kerning table in which each
 * first character's pairs lie together. Drawing first maps the text to an array of glyph pointers,
 * then measures that array for alignment, then emits one textured quad per visible glyph;
 * measuring and drawing use the same advance and kerning sums. The glyph pointers belong to the
 * font, so they must not outlive it. Two standalone helpers measure and write UTF-8 characters.
 */
#include "engine/render/Font.h"

#include "engine/render/Batcher.h"
#include "engine/render/GlyphAtlas.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/Texture.h"

#include "engine/core/Log.h"
#include "engine/core/StrUtils.h"
#include "engine/core/Xml.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Reads the descriptor; null when "common" or "chars" is missing.
Font* BuildFont(const char* name, const Zek::CXmlNode* root)
{
    if (!root)
        return nullptr;
    const Zek::CXmlNode* common = root->FindElement("common");
    Zek::CXmlNode* chars = root->FindElement("chars");
    if (!common || !chars)
        return nullptr;

    Font* font = new Font();
    font->SetName(name);
    font->lineHeight = common->GetAttributeFloat("lineHeight", 1.0f);
    const float scaleW = static_cast<float>(common->GetAttributeInt("scaleW", 1));
    const float scaleH = static_cast<float>(common->GetAttributeInt("scaleH", 1));

    const int n = chars->CountElements();
    // One extra slot holds the newline glyph added below. The array is never resized, because the
    // hash buckets and next links point straight into it.
    font->glyphs = new FontGlyph[static_cast<size_t>(n) + 1];
    font->glyphCount = n + 1;
    auto insert = [font](FontGlyph& g)
    {
        // The low byte of the id picks the bucket, so 0x41 and 0x141 share one chain. New glyphs
        // go to the head, which means that for duplicate ids the last one inserted is found.
        FontGlyph*& bucket = font->buckets[g.id & 0xFF];
        g.next = bucket;
        bucket = &g;
    };
    for (int i = 0; i < n; ++i)
    {
        const Zek::CXmlNode* e = chars->GetElement(i);
        FontGlyph& g = font->glyphs[i];
        g.id = static_cast<uint32_t>(e->GetAttributeInt("id", 0));
        const float x = e->GetAttributeFloat("x", 0.0f);
        const float y = e->GetAttributeFloat("y", 0.0f);
        g.width = e->GetAttributeFloat("width", 0.0f);
        g.height = e->GetAttributeFloat("height", 0.0f);
        g.xoffset = e->GetAttributeFloat("xoffset", 0.0f);
        g.yoffset = e->GetAttributeFloat("yoffset", 0.0f);
        g.xadvance = e->GetAttributeFloat("xadvance", 0.0f);
        g.u = x / scaleW;
        // The descriptor measures y down from the top of the page while v grows upwards, so v is
        // the glyph's bottom edge. With scaleH 256, y 64 and height 32: v = 1 - 0.25 - 0.125 =
        // 0.625, and v + dv = 0.75 is the top edge.
        g.v = 1.0f - y / scaleH - g.height / scaleH;
        g.du = g.width / scaleW;
        g.dv = g.height / scaleH;
        g.kerningCount = 0;
        g.firstKerning = 0;
        insert(g);
    }
    // A zeroed glyph lets a line feed be looked up like other characters, with no advance.
    // Inserted last, it hides a glyph 10 from the descriptor.
    FontGlyph& newline = font->glyphs[n];
    std::memset(&newline, 0, sizeof(newline));
    newline.id = 10;
    insert(newline);

    Zek::CXmlNode* kernings = root->FindElement("kernings");
    const int k = kernings ? kernings->CountElements() : 0;
    if (k > 0)
    {
        font->kernings = new FontKerning[static_cast<size_t>(k)];
        font->kerningCount = k;
        for (int i = 0; i < k; ++i)
        {
            const Zek::CXmlNode* e = kernings->GetElement(i);
            font->kernings[i].first = static_cast<uint16_t>(e->GetAttributeInt("first", 0));
            font->kernings[i].second = static_cast<uint16_t>(e->GetAttributeInt("second", 0));
            font->kernings[i].amount = e->GetAttributeInt("amount", 0);
        }
        // GetKerning relies on this order: equal first characters form one run, and inside a run
        // the second characters ascend for the binary search.
        std::sort(font->kernings, font->kernings + k,
                  [](const FontKerning& a, const FontKerning& b)
                  { return a.first != b.first ? a.first < b.first : a.second < b.second; });
        for (int start = 0; start < k;)
        {
            int end = start + 1;
            while (end < k && font->kernings[end].first == font->kernings[start].first)
                ++end;
            // Pairs whose first character has no glyph can never be asked for: they are left out.
            FontGlyph* g = const_cast<FontGlyph*>(font->FindGlyph(font->kernings[start].first));
            // firstKerning has 16 bits, so a run starting beyond 65,535 cannot be addressed and
            // its glyph keeps a kerningCount of 0, meaning no kerning.
            if (g && start <= 0xFFFF)
            {
                g->firstKerning = static_cast<uint16_t>(start);
                g->kerningCount = static_cast<uint16_t>(std::min(end - start, 0xFFFF));
            }
            start = end;
        }
    }
    return font;
}

}  // namespace

Font::~Font()
{
    // The factory deletes fonts directly at their last release: the page goes back here.
    if (page)
        gResourceFactory.ReleaseTexture(&page);
    delete[] glyphs;
    delete[] kernings;
}

const FontGlyph* Font::FindGlyph(uint32_t id) const
{
    for (const FontGlyph* g = buckets[id & 0xFF]; g; g = g->next)
        if (g->id == id)
            return g;
    return nullptr;
}

// Binary search inside the run of pairs that BuildFont assigned to prev. The amount is in unscaled
// font units; a null glyph or an unlisted pair gives 0.
float Font::GetKerning(const FontGlyph* prev, const FontGlyph* next) const
{
    if (!prev || !next || prev->kerningCount == 0)
        return 0.0f;
    int lo = prev->firstKerning;
    int hi = prev->firstKerning + prev->kerningCount - 1;
    while (lo <= hi)
    {
        const int mid = (lo + hi) / 2;
        const uint32_t second = kernings[mid].second;
        if (second == next->id)
            return static_cast<float>(kernings[mid].amount);
        if (second < next->id)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return 0.0f;
}

// Fills out with at most capacity glyphs and returns how many were written. Characters without a
// glyph are dropped, so the result can be shorter than the text.
int Font::TextToGlyphs(const char* text, int mode, const FontGlyph** out, int capacity) const
{
    if (!text || capacity <= 0)
        return 0;
    int count = 0;
    if (mode == TEXT_BYTES)
    {
        for (const char* p = text; *p && count < capacity; ++p)
        {
            // The cast keeps bytes above 127 positive; a signed char 0xE9 would otherwise widen to
            // 0xFFFFFFE9 and match nothing.
            const FontGlyph* g = FindGlyph(static_cast<uint8_t>(*p));
            if (g)
                out[count++] = g;
        }
        return count;
    }
    if (mode != TEXT_UTF8)
        return 0;
    uint32_t state = 0;
    uint32_t codepoint = 0;
    int decoded = 0;
    // Here capacity limits decoded characters, not found glyphs, so characters without a glyph use
    // it up too. As count never exceeds decoded, out cannot overflow.
    for (const char* p = text; *p && decoded < capacity; ++p)
    {
        if (GlyphAtlas_DecodeUtf8(&state, &codepoint, static_cast<uint8_t>(*p)) != kUtf8Accept)
            continue;
        ++decoded;
        const FontGlyph* g = FindGlyph(codepoint);
        if (g)
            out[count++] = g;
    }
    return count;
}

// Advances 10 and 8 with a kerning of -1 at scale 2 give (10 + 8 - 1) * 2 = 34.
float Font::GetGlyphsWidth(const FontGlyph* const* g, int count, float scale) const
{
    if (count <= 0)
        return 0.0f;
    float w = g[0]->xadvance;
    for (int i = 1; i < count; ++i)
        w += g[i]->xadvance + GetKerning(g[i - 1], g[i]);
    return w * scale;
}

float Font::DrawGlyphs(float x, float y, float scale, const Zek::Color& color, const FontGlyph* const* g,
                       int count) const
{
    if (count <= 0)
        return 0.0f;
    float pen = x;
    for (int i = 0; i < count; ++i)
    {
        const FontGlyph& glyph = *g[i];
        // Space and line feed emit no quad but still move the pen by their advance. A line feed
        // does not start a new line here.
        if (glyph.id != 32 && glyph.id != 10)
            Draw2D_TexturedRectUVV(
                Zek::Vector2(pen + glyph.xoffset * scale, y - (glyph.yoffset + glyph.height) * scale),
                Zek::Vector2(glyph.width * scale, glyph.height * scale), Zek::Vector2(glyph.u, glyph.v),
                Zek::Vector2(glyph.u + glyph.du, glyph.v + glyph.dv), page, color, true);
        if (i + 1 < count)
            pen += (glyph.xadvance + GetKerning(g[i], g[i + 1])) * scale;
    }
    return pen + g[count - 1]->xadvance * scale - x;
}

float Font::DrawText(const Font* font, const Zek::Vector2* grid, const char* text, float x, float y, int mode,
                     float size, const Zek::Color& color, int align)
{
    if (!font || !text)
        return 0.0f;
    // The sign of size is a switch: a negative size draws at the same scale but leaves the
    // position unsnapped.
    const bool snap = size >= 0.0f;
    size = std::fabs(size);
    const FontGlyph* glyphs[kMaxTextGlyphs];
    const int count = font->TextToGlyphs(text, mode, glyphs, kMaxTextGlyphs);
    // Without ALIGN_LEFT, x is the right end of the text, or its middle with ALIGN_HCENTER. A
    // width of 30 moves x by 30 or 15.
    if (!(align & ALIGN_LEFT))
    {
        float w = font->GetGlyphsWidth(glyphs, count, 1.0f) * size;
        if (align & ALIGN_HCENTER)
            w *= 0.5f;
        x -= w;
    }
    // DrawGlyphs expects the top of the line, so a y given for the bottom or the middle is raised
    // by the full or half line height.
    if (!(align & ALIGN_TOP))
    {
        float h = font->lineHeight * size;
        if (align & ALIGN_VCENTER)
            h *= 0.5f;
        y += h;
    }
    // Snapping comes after alignment, since half widths and scaled heights can bring fractions
    // back. With a grid step of 0.5, x = 7.9 becomes 7.5; a zero step would divide by zero, so
    // whole units are used instead.
    if (snap)
    {
        if (grid && grid->x != 0.0f && grid->y != 0.0f)
        {
            x = std::trunc(x / grid->x) * grid->x;
            y = std::trunc(y / grid->y) * grid->y;
        }
        else
        {
            x = std::floor(x);
            y = std::floor(y);
        }
    }
    return font->DrawGlyphs(x, y, size, color, glyphs, count);
}

// Builds the metrics only and requests no texture page.
Font* Font_Parse(const char* name, const char* xmlText)
{
    Zek::CXmlDocument doc;
    return BuildFont(name, xmlText ? doc.Parse(Zek::CStrL(xmlText)) : nullptr);
}

Font* Font_Load(const char* fileName)
{
    Zek::CXmlDocument doc;
    Font* font = BuildFont(fileName, doc.LoadFile(fileName));
    if (!font)
    {
        gLog.Warning("Could not load font: %s", fileName);
        return nullptr;
    }
    // The page is looked up beside the descriptor, under the same name with a png extension. The
    // reference taken here is given back by the destructor.
    const Zek::CStrL pageName = ReplaceExtension(fileName, "png");
    font->page = gResourceFactory.GetTexture(pageName.GetBuffer(), FILTER_LINEAR, WRAP_CLAMP, TEXF_SRGB, true, 0);
    return font;
}

void Font_Destroy(Font** font)
{
    if (!font || !*font)
        return;
    delete *font;
    *font = nullptr;
}

// Returns the byte length of the last character before end, or of the unfinished sequence if the
// text stops inside one. For the bytes 61 C3 A9 the count restarts after 61 and reaches 2 at the
// end.
int Utf8_LastCharLength(const char* text, const char* end)
{
    if (!text)
        return 0;
    if (!end)
        end = text + std::strlen(text);
    uint32_t state = 0;
    uint32_t codepoint = 0;
    int count = 0;
    for (const char* p = text; p != end; ++p)
    {
        ++count;
        if (GlyphAtlas_DecodeUtf8(&state, &codepoint, static_cast<uint8_t>(*p)) == kUtf8Accept)
        {
            if (p + 1 == end)
                return count;
            count = 0;
        }
    }
    return count;
}

// Writes one to six bytes without a terminator, so out needs room for six. Values from 0x80000000
// up return 0 and write nothing.
int Utf8_Encode(uint8_t* out, uint32_t c)
{
    if (c < 0x80)
    {
        out[0] = static_cast<uint8_t>(c);
        return 1;
    }
    int n;
    uint8_t lead;
    if (c < 0x800)
    {
        n = 2;
        lead = 0xC0;
    }
    else if (c < 0x10000)
    {
        n = 3;
        lead = 0xE0;
    }
    else if (c < 0x200000)
    {
        n = 4;
        lead = 0xF0;
    }
    else if (c < 0x4000000)
    {
        n = 5;
        lead = 0xF8;
    }
    else if (c < 0x80000000u)
    {
        n = 6;
        lead = 0xFC;
    }
    else
    {
        return 0;
    }
    // Fills from the back, six bits at a time, until the remaining high bits fit the lead byte:
    // 0x20AC gives AC, then 82, then E0 | 2 = E2.
    for (int i = n - 1; i > 0; --i)
    {
        out[i] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        c >>= 6;
    }
    out[0] = static_cast<uint8_t>(lead | c);
    return n;
}
