/*
 * Turns UTF-8 text into textured quads, rasterising each glyph into a shared atlas the first time
 * it is asked for. DrawText and TextBounds send the bytes through the decoder in ForEachQuad, take
 * the glyph from GetGlyph and position it with GetQuad; the text iterator does the same steps one
 * character per call. New pixels collect in mData under one dirty rectangle and quads in the
 * vertex arrays, until Flush uploads the first and draws the second. Texture coordinates depend on
 * the atlas size, so ExpandAtlas and ResetAtlas flush before they change it. Font, size, colour
 * and alignment are state to be set before the text call.
 */
#include "engine/render/GlyphAtlas.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Empty pixels on each side of a glyph's bitmap; GetQuad gives one of them to the quad and leaves
// the other outside.
constexpr int kGlyphPadding = 2;
constexpr size_t kMaxQueuedVertices = 1020;  // a multiple of 6

// Unfinished states: 16 + 8 × bytes still to come + the range the next byte must lie in; never 0 or 12.
constexpr uint32_t MakeState(uint32_t remaining, uint32_t range)
{
    // Two bytes to come with range 1 gives 16 + 16 + 1 = 33; the decoder gets them back as 17 / 8
    // = 2 and 17 % 8 = 1.
    return 16 + remaining * 8 + range;
}

}  // namespace

// The lead byte sets the high bits and the number of bytes to come; each later byte shifts in six
// more bits. E2 82 AC goes through states 32 and 24 to 0, while the code point grows 0x2, 0x82,
// 0x20AC. *codepoint holds a partial value until the state is kUtf8Accept.
uint32_t GlyphAtlas_DecodeUtf8(uint32_t* state, uint32_t* codepoint, uint8_t byte)
{
    if (*state == kUtf8Reject)
        return kUtf8Reject;
    if (*state == kUtf8Accept)
    {
        if (byte < 0x80)
        {
            *codepoint = byte;
            return *state = kUtf8Accept;
        }
        if (byte < 0xC2)  // a stray continuation byte, or an overlong two-byte lead
            return *state = kUtf8Reject;
        if (byte < 0xE0)
        {
            *codepoint = byte & 0x1Fu;
            return *state = MakeState(1, 0);
        }
        if (byte < 0xF0)
        {
            *codepoint = byte & 0x0Fu;
            // After E0 a low second byte would be an overlong form, and after ED a high one would
            // be a surrogate, so these two leads get their own range.
            return *state = MakeState(2, byte == 0xE0 ? 1 : (byte == 0xED ? 2 : 0));
        }
        if (byte < 0xF5)
        {
            *codepoint = byte & 0x07u;
            // F0 needs a second byte of at least 0x90 to be no overlong form; F4 allows at most
            // 0x8F, which ends at 0x10FFFF.
            return *state = MakeState(3, byte == 0xF0 ? 3 : (byte == 0xF4 ? 4 : 0));
        }
        return *state = kUtf8Reject;
    }
    const uint32_t remaining = (*state - 16) / 8;
    const uint32_t range = (*state - 16) % 8;
    // Second-byte limits that keep out overlong forms, surrogates and values above 0x10FFFF.
    static const uint8_t kLow[5] = {0x80, 0xA0, 0x80, 0x90, 0x80};
    static const uint8_t kHigh[5] = {0xBF, 0xBF, 0x9F, 0xBF, 0x8F};
    if (byte < kLow[range] || byte > kHigh[range])
        return *state = kUtf8Reject;
    *codepoint = (*codepoint << 6) | (byte & 0x3Fu);
    // The special range binds the second byte alone, so the bytes after it go back to range 0
    // (0x80 to 0xBF).
    return *state = remaining == 1 ? kUtf8Accept : MakeState(remaining - 1, 0);
}

// ---- Skyline packer ----

void SkylinePacker::Reset(int width, int height)
{
    mWidth = width;
    mHeight = height;
    mNodes.clear();
    // The nodes run left to right without gaps and together span the atlas width; an empty atlas
    // is one node at height 0.
    mNodes.push_back(Node{0, 0, width});
}

// Expects sizes no smaller than the current ones, which ExpandAtlas ensures by clamping. The added
// strip becomes a node at height 0, so the skyline again spans the full width.
void SkylinePacker::Expand(int width, int height)
{
    if (width > mWidth)
        mNodes.push_back(Node{mWidth, 0, width - mWidth});
    mWidth = width;
    mHeight = height;
}

// The top the rectangle would have when placed at node i, or -1 when it does not fit there.
int SkylinePacker::RectFits(size_t i, int w, int h) const
{
    const int x = mNodes[i].x;
    if (x + w > mWidth)
        return -1;
    int y = mNodes[i].y;
    int spaceLeft = w;
    while (spaceLeft > 0)
    {
        if (i == mNodes.size())
            return -1;
        // The rectangle rests on the highest node beneath it. With nodes of width 10 at height 5
        // and width 20 at height 8, a width of 15 starting at the first node lands at 8.
        y = std::max(y, mNodes[i].y);
        if (y + h > mHeight)
            return -1;
        spaceLeft -= mNodes[i].width;
        ++i;
    }
    return y;
}

// Raises the skyline to y + h over the width of the new rectangle. i must be the node whose x was
// passed, since the new node is inserted before it to keep the order by x.
void SkylinePacker::AddSkylineLevel(size_t i, int x, int y, int w, int h)
{
    mNodes.insert(mNodes.begin() + static_cast<std::ptrdiff_t>(i), Node{x, y + h, w});
    // Cut away the parts of the following nodes that the new level covers.
    for (size_t j = i + 1; j < mNodes.size();)
    {
        Node& prev = mNodes[j - 1];
        Node& n = mNodes[j];
        if (n.x >= prev.x + prev.width)
            break;
        // For a new level from 0 to 15 over nodes 0 to 10 and 10 to 30, the first shrinks to a
        // negative width and is erased, and the second becomes 15 to 30 and ends the loop.
        const int shrink = prev.x + prev.width - n.x;
        n.x += shrink;
        n.width -= shrink;
        if (n.width > 0)
            break;
        mNodes.erase(mNodes.begin() + static_cast<std::ptrdiff_t>(j));
    }
    // Merge neighbours of equal height.
    for (size_t j = 0; j + 1 < mNodes.size();)
    {
        // j stays put after a merge, so a run of several equal nodes collapses into one.
        if (mNodes[j].y == mNodes[j + 1].y)
        {
            mNodes[j].width += mNodes[j + 1].width;
            mNodes.erase(mNodes.begin() + static_cast<std::ptrdiff_t>(j + 1));
        }
        else
        {
            ++j;
        }
    }
}

bool SkylinePacker::AddRect(int w, int h, int* outX, int* outY)
{
    int bestTop = mHeight;
    int bestWidth = mWidth;
    int bestIndex = -1;
    int bestX = -1;
    int bestY = -1;
    for (size_t i = 0; i < mNodes.size(); ++i)
    {
        const int y = RectFits(i, w, h);
        if (y < 0)
            continue;
        // Lowest resulting top wins, then the narrower node, which wastes less of the skyline. On
        // a full tie the earlier, further left node stays.
        if (y + h < bestTop || (y + h == bestTop && mNodes[i].width < bestWidth))
        {
            bestIndex = static_cast<int>(i);
            bestWidth = mNodes[i].width;
            bestTop = y + h;
            bestX = mNodes[i].x;
            bestY = y;
        }
    }
    if (bestIndex < 0)
        return false;
    AddSkylineLevel(static_cast<size_t>(bestIndex), bestX, bestY, w, h);
    *outX = bestX;
    *outY = bestY;
    return true;
}

// ---- Glyph atlas ----

struct GlyphAtlas::Font
{
    // stb_truetype keeps a pointer into the font bytes, so the caller's data must outlive the
    // atlas.
    stbtt_fontinfo info;
    std::string name;
    float ascender;   // in units of the font's pixel height
    float descender;  // negative below the baseline
    float lineHeight;
    std::unordered_map<uint64_t, Glyph> glyphs;
};

GlyphAtlas::GlyphAtlas(const GlyphAtlasParams& params) : mParams(params)
{
    mPacker.Reset(params.width, params.height);
    mData.assign(static_cast<size_t>(params.width) * static_cast<size_t>(params.height), 0);
    // An inverted rectangle means nothing is dirty: the min and max in MarkDirty turn the first
    // glyph's rectangle into the dirty one.
    mDirty[0] = params.width;
    mDirty[1] = params.height;
    mDirty[2] = 0;
    mDirty[3] = 0;
    mValid = !mParams.renderCreate || mParams.renderCreate(mParams.userPtr, params.width, params.height) != 0;
}

GlyphAtlas::~GlyphAtlas()
{
    // This also runs when renderCreate reported failure, so the callback has to cope with a
    // texture that was not made.
    if (mParams.renderDelete)
        mParams.renderDelete(mParams.userPtr);
    for (Font* f : mFonts)
        delete f;
}

void GlyphAtlas::SetErrorCallback(void (*callback)(void*, int, int), void* user)
{
    mErrorCallback = callback;
    mErrorUser = user;
}

int GlyphAtlas::AddFontMem(const char* name, const uint8_t* data, int size)
{
    if (!data || size <= 0)
        return -1;
    Font* font = new Font();
    const int offset = stbtt_GetFontOffsetForIndex(data, 0);
    if (offset < 0 || !stbtt_InitFont(&font->info, data, offset))
    {
        delete font;
        return -1;
    }
    font->name = name ? name : "";
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&font->info, &ascent, &descent, &lineGap);
    // descent is normally negative, so this is the full height. Ascent 1500, descent -500 and gap
    // 200 give height 2000, ascender 0.75, descender -0.25 and line height 1.1.
    const float height = static_cast<float>(ascent - descent);
    if (height <= 0.0f)
    {
        delete font;
        return -1;
    }
    font->ascender = static_cast<float>(ascent) / height;
    font->descender = static_cast<float>(descent) / height;
    font->lineHeight = static_cast<float>(ascent - descent + lineGap) / height;
    mFonts.push_back(font);
    // The index serves as the font's handle; it stays valid because fonts are not removed before
    // the atlas is destroyed.
    return static_cast<int>(mFonts.size()) - 1;
}

int GlyphAtlas::GetFontByName(const char* name) const
{
    // When two fonts share a name, the one added first is found.
    for (size_t i = 0; i < mFonts.size(); ++i)
        if (mFonts[i]->name == name)
            return static_cast<int>(i);
    return -1;
}

void GlyphAtlas::MarkDirty(int x0, int y0, int x1, int y1)
{
    mDirty[0] = std::min(mDirty[0], x0);
    mDirty[1] = std::min(mDirty[1], y0);
    mDirty[2] = std::max(mDirty[2], x1);
    mDirty[3] = std::max(mDirty[3], y1);
}

const GlyphAtlas::Glyph* GlyphAtlas::GetGlyph(Font& font, uint32_t codepoint, short isize)
{
    if (isize < 2)
        return nullptr;
    const uint64_t key = static_cast<uint64_t>(codepoint) | (static_cast<uint64_t>(static_cast<uint16_t>(isize)) << 32);
    auto it = font.glyphs.find(key);
    if (it != font.glyphs.end())
        return &it->second;

    const float size = static_cast<float>(isize) / 10.0f;
    // A code point the font lacks gives index 0, so the font's own glyph 0 is drawn and cached for
    // it.
    const int index = stbtt_FindGlyphIndex(&font.info, static_cast<int>(codepoint));
    const float scale = stbtt_ScaleForPixelHeight(&font.info, size);
    int advance = 0, lsb = 0, bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    stbtt_GetGlyphHMetrics(&font.info, index, &advance, &lsb);
    stbtt_GetGlyphBitmapBox(&font.info, index, scale, scale, &bx0, &by0, &bx1, &by1);
    // A blank glyph such as a space still takes a 4 × 4 rectangle, which gives it a cache entry
    // with its advance.
    const int gw = bx1 - bx0 + kGlyphPadding * 2;
    const int gh = by1 - by0 + kGlyphPadding * 2;
    int gx = 0, gy = 0;
    if (!mPacker.AddRect(gw, gh, &gx, &gy))
    {
        // The error handler may expand or reset the atlas; one more try after it.
        if (mErrorCallback)
            mErrorCallback(mErrorUser, GLYPH_ATLAS_FULL, 0);
        if (!mPacker.AddRect(gw, gh, &gx, &gy))
            return nullptr;
    }
    Glyph g;
    g.index = index;
    g.x0 = gx;
    g.y0 = gy;
    g.x1 = gx + gw;
    g.y1 = gy + gh;
    g.xadv = scale * static_cast<float>(advance);
    g.xoff = static_cast<float>(bx0 - kGlyphPadding);
    g.yoff = static_cast<float>(by0 - kGlyphPadding);
    // Read after packing, because the error callback may have widened the atlas and replaced
    // mData.
    const int width = mPacker.Width();
    uint8_t* dst = &mData[static_cast<size_t>(gy + kGlyphPadding) * static_cast<size_t>(width) +
                          static_cast<size_t>(gx + kGlyphPadding)];
    // The atlas width is the row stride. The bitmap fills the inside of the rectangle, and the
    // padding keeps the zeros the atlas was filled with.
    stbtt_MakeGlyphBitmap(&font.info, dst, gw - kGlyphPadding * 2, gh - kGlyphPadding * 2, width, scale, scale, index);
    MarkDirty(g.x0, g.y0, g.x1, g.y1);
    // Pointers to unordered_map values survive rehashing, so the result stays valid until
    // ResetAtlas clears the cache.
    return &font.glyphs.emplace(key, g).first->second;
}

// Moves *x by the kerning with the previous glyph, places the quad, then moves *x by the advance.
// Both moves are cut to whole pixels, so an advance of 7.6 counts as 8. A prevGlyphIndex of -1
// means no kerning.
void GlyphAtlas::GetQuad(Font& font, int prevGlyphIndex, const Glyph& glyph, float scale, float* x, float y,
                         GlyphQuad* q)
{
    if (prevGlyphIndex != -1)
    {
        const float adv =
            static_cast<float>(stbtt_GetGlyphKernAdvance(&font.info, prevGlyphIndex, glyph.index)) * scale;
        *x += static_cast<float>(static_cast<int>(adv + 0.5f));
    }
    // One pixel of the padding stays outside the quad so that linear filtering never reaches a neighbour.
    const float xoff = glyph.xoff + 1.0f;
    const float yoff = glyph.yoff + 1.0f;
    const float w = static_cast<float>(glyph.x1 - glyph.x0 - 2);
    const float h = static_cast<float>(glyph.y1 - glyph.y0 - 2);
    const float rx = std::floor(*x + xoff);
    // The bitmap offset counts downwards and the screen upwards, hence the minus. A bitmap top of
    // -9 gives yoff -11, then -10 here, and with y at 100 the quad's top is 110.
    const float top = std::floor(y - yoff);
    const float iw = 1.0f / static_cast<float>(mPacker.Width());
    const float ih = 1.0f / static_cast<float>(mPacker.Height());
    q->x0 = rx;
    q->y0 = top;
    q->x1 = rx + w;
    q->y1 = top - h;
    // The inset of one texel matches the pixel taken off the quad, so texels and screen pixels
    // stay one to one.
    q->s0 = static_cast<float>(glyph.x0 + 1) * iw;
    q->t0 = static_cast<float>(glyph.y0 + 1) * ih;
    q->s1 = static_cast<float>(glyph.x1 - 1) * iw;
    q->t1 = static_cast<float>(glyph.y1 - 1) * ih;
    *x += static_cast<float>(static_cast<int>(glyph.xadv + 0.5f));
}

// Converts the y the caller gave into the baseline. With ascender 0.75, descender -0.25 and size
// 20, the baseline lies 15 below y for top, 5 below for middle and 5 above for bottom. If several
// vertical flags are set, top wins over middle and middle over bottom.
float GlyphAtlas::AlignBaseline(const Font& font, float size, float y) const
{
    if (mAlign & GLYPH_ALIGN_TOP)
        return y - font.ascender * size;
    if (mAlign & GLYPH_ALIGN_MIDDLE)
        return y - (font.ascender + font.descender) / 2.0f * size;
    if (mAlign & GLYPH_ALIGN_BOTTOM)
        return y - font.descender * size;
    return y;
}

void GlyphAtlas::PushQuad(const GlyphQuad& q)
{
    // A batch holds at most 1020 vertices, which is 170 quads; the next one sends it off first.
    if (mVerts.size() / 2 + 6 > kMaxQueuedVertices)
        Flush();
    // Two triangles share the diagonal from (x0, y0) to (x1, y1) and wind the same way.
    const float v[12] = {q.x0, q.y0, q.x1, q.y1, q.x1, q.y0, q.x0, q.y0, q.x0, q.y1, q.x1, q.y1};
    const float t[12] = {q.s0, q.t0, q.s1, q.t1, q.s1, q.t0, q.s0, q.t0, q.s0, q.t1, q.s1, q.t1};
    mVerts.insert(mVerts.end(), v, v + 12);
    mTcoords.insert(mTcoords.end(), t, t + 12);
    mColors.insert(mColors.end(), 6, mColor);
}

void GlyphAtlas::Flush()
{
    // The upload must come before the draw, because the queued quads may show glyphs rasterised
    // since the last upload.
    if (mDirty[0] < mDirty[2] && mDirty[1] < mDirty[3])
    {
        if (mParams.renderUpdate)
            mParams.renderUpdate(mParams.userPtr, mDirty, mData.data());
        mDirty[0] = mPacker.Width();
        mDirty[1] = mPacker.Height();
        mDirty[2] = 0;
        mDirty[3] = 0;
    }
    if (!mVerts.empty() && mParams.renderDraw)
        mParams.renderDraw(mParams.userPtr, mVerts.data(), mTcoords.data(), mColors.data(),
                           static_cast<int>(mVerts.size() / 2));
    mVerts.clear();
    mTcoords.clear();
    mColors.clear();
}

template <typename Visit>
void GlyphAtlas::ForEachQuad(Font& font, short isize, float scale, float* x, float y, const char* str, const char* end,
                             Visit visit)
{
    uint32_t state = 0;
    uint32_t codepoint = 0;
    int prev = -1;
    for (const char* p = str; p != end; ++p)
    {
        // Unfinished and rejected bytes produce nothing. The reject state is permanent, so text
        // after an invalid sequence is not laid out.
        if (GlyphAtlas_DecodeUtf8(&state, &codepoint, static_cast<uint8_t>(*p)) != kUtf8Accept)
            continue;
        const Glyph* glyph = GetGlyph(font, codepoint, isize);
        if (glyph)
        {
            GlyphQuad q;
            GetQuad(font, prev, *glyph, scale, x, y, &q);
            visit(q);
        }
        // A glyph that could not be had takes no space, and the next one is not kerned against the
        // one before the gap.
        prev = glyph ? glyph->index : -1;
    }
}

float GlyphAtlas::DrawText(float x, float y, const char* str, const char* end)
{
    if (mFont < 0 || mFont >= static_cast<int>(mFonts.size()) || !str)
        return x;
    if (!end)
        end = str + std::strlen(str);
    Font& font = *mFonts[static_cast<size_t>(mFont)];
    const short isize = static_cast<short>(mSize * 10.0f);
    // The scale comes from the size in tenths, as in GetGlyph, so advances and kerning match the
    // rasterised bitmaps.
    const float scale = stbtt_ScaleForPixelHeight(&font.info, static_cast<float>(isize) / 10.0f);
    // Right-aligned text of advance 40 at x = 100 starts at 60 and returns 100. TextBounds gets
    // the unaligned y because it aligns its own copy.
    if (mAlign & GLYPH_ALIGN_RIGHT)
        x -= TextBounds(x, y, str, end, nullptr);
    else if (mAlign & GLYPH_ALIGN_CENTER)
        x -= TextBounds(x, y, str, end, nullptr) * 0.5f;
    y = AlignBaseline(font, static_cast<float>(isize) / 10.0f, y);
    ForEachQuad(font, isize, scale, &x, y, str, end, [this](const GlyphQuad& q) { PushQuad(q); });
    // Nothing stays queued after the call, so the next text can use another font or colour and
    // still draw in order.
    Flush();
    return x;
}

// Lays the text out from x as if left-aligned, then shifts the box by the alignment. It may
// rasterise glyphs, whose pixels wait for the next Flush. Without a valid font or text it returns
// 0 and leaves bounds untouched.
float GlyphAtlas::TextBounds(float x, float y, const char* str, const char* end, float* bounds)
{
    if (mFont < 0 || mFont >= static_cast<int>(mFonts.size()) || !str)
        return 0.0f;
    if (!end)
        end = str + std::strlen(str);
    Font& font = *mFonts[static_cast<size_t>(mFont)];
    const short isize = static_cast<short>(mSize * 10.0f);
    const float size = static_cast<float>(isize) / 10.0f;
    const float scale = stbtt_ScaleForPixelHeight(&font.info, size);
    y = AlignBaseline(font, size, y);
    const float startX = x;
    // The box starts at the pen position, so an empty text gives a box of no size there.
    float minx = x, maxx = x, miny = y, maxy = y;
    ForEachQuad(font, isize, scale, &x, y, str, end,
                [&](const GlyphQuad& q)
                {
                    minx = std::min(minx, q.x0);
                    maxx = std::max(maxx, q.x1);
                    // y1 is the lower edge of a quad, as y points up.
                    miny = std::min(miny, q.y1);
                    maxy = std::max(maxy, q.y0);
                });
    const float advance = x - startX;
    if (mAlign & GLYPH_ALIGN_RIGHT)
    {
        minx -= advance;
        maxx -= advance;
    }
    else if (mAlign & GLYPH_ALIGN_CENTER)
    {
        minx -= advance * 0.5f;
        maxx -= advance * 0.5f;
    }
    if (bounds)
    {
        bounds[0] = minx;
        bounds[1] = miny;
        bounds[2] = maxx;
        bounds[3] = maxy;
    }
    return advance;
}

// Values are in pixels at the current size, cut to tenths like the glyphs; without a valid font
// the outputs keep their old values.
void GlyphAtlas::VertMetrics(float* ascender, float* descender, float* lineHeight) const
{
    if (mFont < 0 || mFont >= static_cast<int>(mFonts.size()))
        return;
    const Font& font = *mFonts[static_cast<size_t>(mFont)];
    const float size = static_cast<float>(static_cast<short>(mSize * 10.0f)) / 10.0f;
    if (ascender)
        *ascender = font.ascender * size;
    if (descender)
        *descender = font.descender * size;
    if (lineHeight)
        *lineHeight = font.lineHeight * size;
}

bool GlyphAtlas::TextIterInit(GlyphTextIter* iter, float x, float y, const char* str, const char* end)
{
    // Clearing comes before the checks: it puts the decoder in its start state, and after a failed
    // start next and end are both null, so TextIterNext ends at once.
    std::memset(iter, 0, sizeof(*iter));
    if (mFont < 0 || mFont >= static_cast<int>(mFonts.size()) || !str)
        return false;
    if (!end)
        end = str + std::strlen(str);
    Font& font = *mFonts[static_cast<size_t>(mFont)];
    // The iterator keeps its own size and font, so SetSize or SetFont during the walk does not
    // affect it.
    iter->isize = static_cast<short>(mSize * 10.0f);
    if (mAlign & GLYPH_ALIGN_RIGHT)
        x -= TextBounds(x, y, str, end, nullptr);
    else if (mAlign & GLYPH_ALIGN_CENTER)
        x -= TextBounds(x, y, str, end, nullptr) * 0.5f;
    y = AlignBaseline(font, static_cast<float>(iter->isize) / 10.0f, y);
    iter->x = iter->nextx = x;
    iter->y = iter->nexty = y;
    iter->font = mFont;
    iter->prevGlyphIndex = -1;
    iter->str = str;
    iter->next = str;
    iter->end = end;
    return true;
}

// Decodes up to the next complete character and returns its quad without queuing or drawing it.
// New glyph pixels reach the texture with the next Flush, so call that before drawing these quads.
bool GlyphAtlas::TextIterNext(GlyphTextIter* iter, GlyphQuad* quad)
{
    const char* p = iter->next;
    iter->str = iter->next;
    if (p == iter->end || iter->font < 0 || iter->font >= static_cast<int>(mFonts.size()))
        return false;
    Font& font = *mFonts[static_cast<size_t>(iter->font)];
    const float scale = stbtt_ScaleForPixelHeight(&font.info, static_cast<float>(iter->isize) / 10.0f);
    for (; p != iter->end; ++p)
    {
        if (GlyphAtlas_DecodeUtf8(&iter->utf8state, &iter->codepoint, static_cast<uint8_t>(*p)) != kUtf8Accept)
            continue;
        // The break below skips the loop's own increment; for a two-byte character at offset 0,
        // next must end up at 2.
        ++p;
        iter->x = iter->nextx;
        iter->y = iter->nexty;
        const Glyph* glyph = GetGlyph(font, iter->codepoint, iter->isize);
        if (glyph)
        {
            // iter->x keeps the pen position before kerning, while nextx moves past the character.
            GetQuad(font, iter->prevGlyphIndex, *glyph, scale, &iter->nextx, iter->nexty, quad);
        }
        else
        {
            *quad = GlyphQuad{iter->x, iter->y, 0, 0, iter->x, iter->y, 0, 0};
        }
        iter->prevGlyphIndex = glyph ? glyph->index : -1;
        break;
    }
    iter->next = p;
    return true;
}

void GlyphAtlas::GetAtlasSize(int* width, int* height) const
{
    *width = mPacker.Width();
    *height = mPacker.Height();
}

// Sizes below the current ones are raised to them, so the atlas can only grow. Glyph caches stay
// valid because they hold pixel positions; new quads divide these by the new size. If the resize
// callback fails, pixels and packer are left as they were.
bool GlyphAtlas::ExpandAtlas(int width, int height)
{
    const int oldW = mPacker.Width();
    const int oldH = mPacker.Height();
    width = std::max(width, oldW);
    height = std::max(height, oldH);
    if (width == oldW && height == oldH)
        return true;
    // Quads already queued refer to the old texture coordinates.
    Flush();
    if (mParams.renderResize && !mParams.renderResize(mParams.userPtr, width, height))
        return false;
    std::vector<uint8_t> data(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    // Rows are copied one by one, since a wider atlas moves the start of each row after the first.
    for (int row = 0; row < oldH; ++row)
        std::memcpy(&data[static_cast<size_t>(row) * static_cast<size_t>(width)],
                    &mData[static_cast<size_t>(row) * static_cast<size_t>(oldW)], static_cast<size_t>(oldW));
    mData.swap(data);
    mPacker.Expand(width, height);
    // The texture was re-created: everything is uploaded again.
    mDirty[0] = 0;
    mDirty[1] = 0;
    mDirty[2] = width;
    mDirty[3] = height;
    return true;
}

// Takes any new size, smaller ones included. Quads already queued are drawn first, while the
// texture still holds their glyphs.
bool GlyphAtlas::ResetAtlas(int width, int height)
{
    Flush();
    if (mParams.renderResize && !mParams.renderResize(mParams.userPtr, width, height))
        return false;
    mPacker.Reset(width, height);
    mData.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    mDirty[0] = 0;
    mDirty[1] = 0;
    mDirty[2] = width;
    mDirty[3] = height;
    // Cached rectangles would now point at blank pixels, so each font rasterises its glyphs afresh
    // on their next use.
    for (Font* f : mFonts)
        f->glyphs.clear();
    return true;
}
