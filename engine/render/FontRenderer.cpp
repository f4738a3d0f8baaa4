/*
 * Draws and measures TrueType text through a GlyphAtlas, which calls back into the renderer to
 * create, fill, draw and release its texture. AddFont registers a font, and SetStyle stores font,
 * size, colour and alignment in the atlas context, where later measuring and drawing calls read
 * them. DrawTextBox builds on BreakLines for the rows and on DrawTextFitted for the last visible
 * one. Glyph quads come back through OnDraw and are queued in the 2D batch, while OnError grows or
 * empties a full atlas. Init must come first: without a context the text methods do nothing or
 * return neutral values.
 */
#include "engine/render/FontRenderer.h"

#include "engine/render/Batcher.h"
#include "engine/render/Font.h"
#include "engine/render/GlyphAtlas.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/Texture.h"

#include "engine/core/File.h"
#include "engine/core/FrameTime.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

CFontRenderer gFontRenderer;

namespace
{

enum CharKind
{
    KIND_SPACE,
    KIND_NEWLINE,
    KIND_CHAR,
    KIND_CJK
};

// Sorts a character for BreakLines: spaces end words, newlines end rows, and CJK characters may
// start a new row without a space before them. prev is the preceding code point, 0 at the start of
// the text.
CharKind Classify(uint32_t c, uint32_t prev)
{
    switch (c)
    {
    case 9:
    case 11:
    case 12:
    case 32:
    case 0xA0:
        return KIND_SPACE;
    // The second half of a two-character line end counts as a space, so "a", 13, 10, "b" breaks
    // once, at the 13.
    case 10:
        return prev == 13 ? KIND_SPACE : KIND_NEWLINE;
    case 13:
        return prev == 10 ? KIND_SPACE : KIND_NEWLINE;
    case 0x85:
        return KIND_NEWLINE;
    default:
        break;
    }
    // Besides the ideographs, these ranges take in kana, CJK punctuation, full-width forms and
    // Hangul, so Korean text too may break between any two syllables.
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3000 && c <= 0x30FF) || (c >= 0xFF00 && c <= 0xFFEF) ||
        (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0xAC00 && c <= 0xD7AF))
        return KIND_CJK;
    return KIND_CHAR;
}

// Translates TextAlign flags into the atlas's own. At most one flag per axis survives: left wins
// over centre and centre over right, top over middle and middle over bottom. An axis with no flag
// adds no bits.
int MapAlign(int flags)
{
    int a = 0;
    if (flags & ALIGN_LEFT)
        a |= GLYPH_ALIGN_LEFT;
    else if (flags & ALIGN_HCENTER)
        a |= GLYPH_ALIGN_CENTER;
    else if (flags & ALIGN_RIGHT)
        a |= GLYPH_ALIGN_RIGHT;
    if (flags & ALIGN_TOP)
        a |= GLYPH_ALIGN_TOP;
    else if (flags & ALIGN_VCENTER)
        a |= GLYPH_ALIGN_MIDDLE;
    else if (flags & ALIGN_BOTTOM)
        a |= GLYPH_ALIGN_BOTTOM;
    return a;
}

// Mask of the horizontal bits, with which BreakLines and DrawTextFitted force left alignment while
// leaving the vertical bits alone.
constexpr int kHorizontalAlign = GLYPH_ALIGN_LEFT | GLYPH_ALIGN_CENTER | GLYPH_ALIGN_RIGHT;

}  // namespace

CFontRenderer::~CFontRenderer()
{
    for (FontFile& f : mFiles)
        delete[] f.data;
}

// The callbacks get this object as their user pointer. During a first Init, context is still null
// while the GlyphAtlas constructor runs, so a callback made from there must not rely on it. When
// the atlas is invalid the material stays held until Shutdown.
bool CFontRenderer::Init(int width, int height)
{
    material = gResourceFactory.GetMaterial("Font", true, nullptr);
    GlyphAtlasParams p;
    p.width = width;
    p.height = height;
    p.userPtr = this;
    p.renderCreate = OnCreateAtlas;
    p.renderResize = OnResizeAtlas;
    p.renderUpdate = OnUpdateAtlas;
    p.renderDraw = OnDraw;
    p.renderDelete = OnDeleteAtlas;
    context = new GlyphAtlas(p);
    if (!context->IsValid())
    {
        delete context;
        context = nullptr;
        return false;
    }
    context->SetErrorCallback(OnError, this);
    return true;
}

void CFontRenderer::Shutdown()
{
    for (FontFile& f : mFiles)
        delete[] f.data;
    mFiles.clear();
    delete context;
    context = nullptr;
    if (material)
        gResourceFactory.ReleaseMaterial(&material);
}

// Forgets the pointers without releasing anything, so a Shutdown afterwards finds no context or
// material to free. The font buffers stay listed in mFiles.
void CFontRenderer::Clear()
{
    material = nullptr;
    atlas = nullptr;
    context = nullptr;
    atlasFrame = 0;
}

// The file name doubles as the font's name in the atlas, which is how a repeated call finds the
// existing id without loading the file again.
int CFontRenderer::AddFont(const char* fileName)
{
    if (!context || !fileName)
        return -1;
    const int existing = context->GetFontByName(fileName);
    if (existing >= 0)
        return existing;
    int size = 0;
    char* data = Zek::LoadFile(fileName, &size, Zek::FILE_STORAGE_NEW, Zek::FILE_KIND_FONT);
    if (!data || size <= 0)
    {
        delete[] data;
        return -1;
    }
    const int id = context->AddFontMem(fileName, reinterpret_cast<const uint8_t*>(data), size);
    if (id < 0)
    {
        delete[] data;
        return -1;
    }
    // AddFontMem was handed this very buffer, so it is kept here and freed only by Shutdown or the
    // destructor.
    mFiles.push_back(FontFile{fileName, data});
    return id;
}

void CFontRenderer::SetStyle(int font, float size, const Zek::Color& color, int align)
{
    if (!context)
        return;
    context->SetFont(font);
    context->SetSize(size);
    // Red goes in the lowest byte and alpha in the highest, the order OnDraw unpacks: (255, 128,
    // 0, 255) becomes 0xFF0080FF.
    context->SetColor(static_cast<uint32_t>(color.r) | (static_cast<uint32_t>(color.g) << 8) |
                      (static_cast<uint32_t>(color.b) << 16) | (static_cast<uint32_t>(color.a) << 24));
    context->SetAlign(MapAlign(align));
}

float CFontRenderer::DrawText(float x, float y, const char* text)
{
    return context ? context->DrawText(x, y, text, nullptr) : x;
}

void CFontRenderer::GetTextBounds(float bounds[4], float x, float y, const char* text, const char* end)
{
    bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0.0f;
    if (context)
        context->TextBounds(x, y, text, end, bounds);
}

// Rounded up to a whole unit, so rows stacked by this height keep whole-unit steps. It is 0
// without a context, which DrawTextBox checks before dividing.
float CFontRenderer::GetLineHeight()
{
    float lineHeight = 0.0f;
    if (context)
        context->VertMetrics(nullptr, nullptr, &lineHeight);
    return std::ceil(lineHeight);
}

// Walks the glyphs once, remembering the current row, the last place it may break and the start of
// the word after it. With glyphs 10 wide and width 50, "aaa bbb" overflows at the second b (60 >
// 50): "aaa" is emitted with width 30, and the new row starts at pen 40 with "bb", 20 wide. Rows
// beyond capacity are dropped, and empty text gives 0 rows.
int CFontRenderer::BreakLines(const char* text, const char* end, float width, TextRow* rows, int capacity, int* split)
{
    if (split)
        *split = 0;
    if (!context || !text || capacity <= 0)
        return 0;
    if (!end)
        end = text + std::strlen(text);
    if (text == end)
        return 0;

    // Measured from pen 0 with the current size and font, left-aligned.
    const int savedAlign = context->GetAlign();
    // The alignment belongs to the shared context, so it is put back before returning. The early
    // returns above come before this change and need no restoring.
    context->SetAlign((savedAlign & ~kHorizontalAlign) | GLYPH_ALIGN_LEFT);
    int count = 0;
    const char* rowStart = nullptr;
    const char* rowEnd = nullptr;
    float rowStartX = 0, rowWidth = 0, rowMinX = 0, rowMaxX = 0;
    const char* wordStart = nullptr;
    float wordStartX = 0, wordMinX = 0;  // absolute x
    const char* breakEnd = nullptr;
    float breakWidth = 0, breakMaxX = 0;
    CharKind prevKind = KIND_SPACE;
    uint32_t prevCode = 0;

    // Stores a row and reports whether the array is now full. The loop must stop on true, as
    // another call would write past rows.
    auto emit = [&](const char* s, const char* e, const char* next, float w, float minX, float maxX)
    {
        rows[count++] = TextRow{s, e, next, w, minX, maxX};
        return count >= capacity;
    };
    // Opens a row at the current glyph without testing its width, so even a glyph wider than the
    // limit gets a row and the loop moves on. Setting breakEnd to rowStart means that no break has
    // been found yet.
    auto startRow = [&](const GlyphTextIter& it, const GlyphQuad& q)
    {
        rowStartX = it.x;
        rowStart = it.str;
        rowEnd = it.next;
        rowWidth = it.nextx - rowStartX;
        rowMinX = q.x0 - rowStartX;
        rowMaxX = q.x1 - rowStartX;
        wordStart = it.str;
        wordStartX = it.x;
        wordMinX = q.x0;
        breakEnd = rowStart;
        breakWidth = 0;
        breakMaxX = 0;
    };

    GlyphTextIter it;
    GlyphQuad q;
    bool full = false;
    context->TextIterInit(&it, 0.0f, 0.0f, text, end);
    while (!full && context->TextIterNext(&it, &q))
    {
        const CharKind kind = Classify(it.codepoint, prevCode);
        const bool visible = kind == KIND_CHAR || kind == KIND_CJK;
        if (kind == KIND_NEWLINE)
        {
            // With no visible character since the last break, the row is empty: start and end both
            // point at the newline and the width is 0. This keeps blank lines as rows.
            full = emit(rowStart ? rowStart : it.str, rowStart ? rowEnd : it.str, it.next, rowWidth, rowMinX, rowMaxX);
            rowStart = rowEnd = nullptr;
            breakEnd = nullptr;
            rowWidth = rowMinX = rowMaxX = 0;
        }
        else if (!rowStart)
        {
            // Spaces before the first visible character are skipped, so they are neither drawn nor
            // counted in the width.
            if (visible)
                startRow(it, q);
        }
        else
        {
            // The first space after a word marks a possible row end, saved with the width up to
            // there so that trailing spaces don't count.
            if ((prevKind == KIND_CHAR || prevKind == KIND_CJK) && kind == KIND_SPACE)
            {
                breakEnd = it.str;
                breakWidth = rowWidth;
                breakMaxX = rowMaxX;
            }
            // A CJK character permits a break directly before itself. The row's extents don't
            // include it yet, so they are the right ones to save.
            if (kind == KIND_CJK)
            {
                breakEnd = it.str;
                breakWidth = rowWidth;
                breakMaxX = rowMaxX;
            }
            // This is where the next row would begin if the current one overflows: the first
            // character after a space, or the CJK character itself.
            if ((prevKind == KIND_SPACE && visible) || kind == KIND_CJK)
            {
                wordStart = it.str;
                wordStartX = it.x;
                wordMinX = q.x0;
            }
            if (visible)
            {
                // Only visible characters can overflow a row; a space past the limit just hangs
                // over the edge.
                if (it.nextx - rowStartX > width)
                {
                    if (breakEnd == rowStart)
                    {
                        // A word wider than the row: cut it before this character.
                        full = emit(rowStart, it.str, it.str, rowWidth, rowMinX, rowMaxX);
                        if (split)
                            *split = 1;
                        startRow(it, q);
                    }
                    else
                    {
                        // The row ends at the saved break and the next begins at wordStart, which
                        // skips the spaces between. The part of the word already read moves along,
                        // so positions are recomputed against wordStartX instead of reading the
                        // text again.
                        full = emit(rowStart, breakEnd, wordStart, breakWidth, rowMinX, breakMaxX);
                        rowStartX = wordStartX;
                        rowStart = wordStart;
                        rowEnd = it.next;
                        rowWidth = it.nextx - rowStartX;
                        rowMinX = wordMinX - rowStartX;
                        rowMaxX = q.x1 - rowStartX;
                        breakEnd = rowStart;
                        breakWidth = 0;
                        breakMaxX = 0;
                    }
                }
                else
                {
                    rowEnd = it.next;
                    rowWidth = it.nextx - rowStartX;
                    rowMaxX = q.x1 - rowStartX;
                }
            }
        }
        prevCode = it.codepoint;
        prevKind = kind;
    }
    // The last row has no newline or overflow to emit it. The test of full protects the array once
    // capacity is reached.
    if (!full && rowStart)
        emit(rowStart, rowEnd, end, rowWidth, rowMinX, rowMaxX);
    context->SetAlign(savedAlign);
    return count;
}

// Measures how much fits with and without the suffix, then draws one or the other. For width 100,
// suffix 12 and glyphs ending at 80, 90 and 105, fit stops at 90 and cut at 80, since 90 is not
// below the room of 88; text and suffix together take 92.
float CFontRenderer::DrawTextFitted(float x, float y, const char* text, float width, const char* suffix, bool rtl)
{
    if (!context || !text)
        return x;
    const char* end = text + std::strlen(text);
    const bool hasSuffix = suffix && *suffix;
    const int savedAlign = context->GetAlign();
    // Left alignment lets both parts be placed by their left edge. The caller's horizontal
    // alignment is applied by hand to x once the total width is known.
    context->SetAlign((savedAlign & ~kHorizontalAlign) | GLYPH_ALIGN_LEFT);
    float suffixWidth = 0.0f;
    if (hasSuffix)
    {
        float b[4];
        context->TextBounds(0.0f, 0.0f, suffix, nullptr, b);
        suffixWidth = b[2] - b[0];
    }
    const float room = width - suffixWidth;

    const char* fit = text;
    float fitWidth = 0.0f;
    const char* cut = text;
    float cutWidth = 0.0f;
    GlyphTextIter it;
    GlyphQuad q;
    context->TextIterInit(&it, 0.0f, 0.0f, text, end);
    while (context->TextIterNext(&it, &q))
    {
        if (it.nextx > width)
            break;
        fit = it.next;
        fitWidth = it.nextx;
        // cut trails behind fit, because whether the suffix is needed is known only after the
        // scan. If the suffix leaves no room, cut stays at the start and the suffix is drawn
        // alone.
        if (it.nextx < room)
        {
            cut = it.next;
            cutWidth = it.nextx;
        }
    }
    // Without a suffix, text that is too long simply ends at the last glyph that fits.
    const bool wasCut = hasSuffix && fit != end;
    const float total = wasCut ? cutWidth + suffixWidth : fitWidth;
    if (savedAlign & GLYPH_ALIGN_CENTER)
        x -= total / 2.0f;
    else if (savedAlign & GLYPH_ALIGN_RIGHT)
        x -= total;
    float after;
    if (wasCut && rtl)
    {
        context->DrawText(x, y, suffix, nullptr);
        after = context->DrawText(x + suffixWidth, y, text, cut);
    }
    else if (wasCut)
    {
        context->DrawText(x, y, text, cut);
        after = context->DrawText(x + cutWidth, y, suffix, nullptr);
    }
    else
    {
        after = context->DrawText(x, y, text, fit);
    }
    context->SetAlign(savedAlign);
    return after;
}

// Rows run downwards by decreasing y. With height 50 and line height 20, visible is 2.5, so at
// most two rows are drawn, and none if the height is less than one line. At most 128 rows are
// broken out, even with unlimited height.
void CFontRenderer::DrawTextBox(float x, float y, const char* text, float width, float height, const char* suffix,
                                bool rtl)
{
    if (!context || !text)
        return;
    const float lh = GetLineHeight();
    const float visible = height >= 0.0f && lh > 0.0f ? height / lh : 99999.0f;
    TextRow rows[128];
    int split = 0;
    const int rowCount = BreakLines(text, nullptr, width, rows, 128, &split);
    const int n = std::min(static_cast<int>(visible), rowCount);
    const int align = context->GetAlign();
    // Moves the first row up so that the block is centred on y or its last row lies on y. Three
    // rows of 20 start at y + 20 for middle and y + 40 for bottom.
    if (align & GLYPH_ALIGN_MIDDLE)
        y += static_cast<float>(n - 1) * 0.5f * lh;
    else if (align & GLYPH_ALIGN_BOTTOM)
        y += static_cast<float>(n - 1) * lh;
    for (int i = 0; i < n; ++i)
    {
        if (static_cast<float>(i) < visible - 1.0f)
        {
            context->DrawText(x, y, rows[i].start, rows[i].end);
            y -= lh;
        }
        else
        {
            // Gets the text from this row to its very end, not just the row, so the suffix appears
            // exactly when the remaining text doesn't fit the width.
            DrawTextFitted(x, y, rows[i].start, width, suffix, rtl);
        }
    }
}

void CFontRenderer::DrawFontCache()
{
    if (!atlas)
        return;
    UpdateGuiProjection();
    const float w = static_cast<float>(atlas->width);
    const float h = static_cast<float>(atlas->height);
    const Zek::Color white(255, 255, 255, 255);
    Draw2DVertex* v = Draw2D_BeginQuad(atlas, BLEND2D_OPAQUE, material);
    v[0] = Draw2DVertex{0.0f, 0.0f, white, 0.0f, 0.0f};
    v[1] = Draw2DVertex{w, 0.0f, white, 1.0f, 0.0f};
    v[2] = Draw2DVertex{w, h, white, 1.0f, 1.0f};
    v[3] = Draw2DVertex{0.0f, h, white, 0.0f, 1.0f};
    Draw2D_RectOutline(0.0f, 0.0f, w, h, white);
    Draw2D_End();
}

// ---- Atlas callbacks ----

int CFontRenderer::OnCreateAtlas(void* user, int width, int height)
{
    CFontRenderer* self = static_cast<CFontRenderer*>(user);
    if (self->atlas)
        gResourceFactory.ReleaseTexture(&self->atlas);
    self->atlasFrame = static_cast<int32_t>(GetFrameNumber());
    if (gRenderer)
        self->atlas = gResourceFactory.CreateTexture("FontCache", TEX_2D, PF_R8, width, height, 1, FILTER_LINEAR,
                                                     WRAP_CLAMP, nullptr, 0);
    return 1;
}

int CFontRenderer::OnResizeAtlas(void* user, int width, int height)
{
    CFontRenderer* self = static_cast<CFontRenderer*>(user);
    self->atlasFrame = static_cast<int32_t>(GetFrameNumber());
    // Text queued so far must be drawn from the old atlas.
    Draw2D_End();
    // The stamp is renewed above even when the size is unchanged and the texture can be kept.
    if (self->atlas && self->atlas->width == width && self->atlas->height == height)
        return 1;
    return OnCreateAtlas(user, width, height);
}

// rect holds left, top, right and bottom with the last two exclusive, while data is the whole
// atlas. The rectangle's rows are therefore picked out with the atlas stride and packed tightly
// for the upload.
void CFontRenderer::OnUpdateAtlas(void* user, int* rect, const uint8_t* data)
{
    CFontRenderer* self = static_cast<CFontRenderer*>(user);
    if (!self->atlas || !gRenderer || !self->context)
        return;
    int atlasWidth = 0, atlasHeight = 0;
    self->context->GetAtlasSize(&atlasWidth, &atlasHeight);
    const int w = rect[2] - rect[0];
    const int h = rect[3] - rect[1];
    if (w <= 0 || h <= 0)
        return;
    // Coverage is stored with the display gamma so that blending in sRGB space keeps stems even.
    static uint8_t sGamma[256];
    static bool sGammaReady = false;
    if (!sGammaReady)
    {
        // Brightens the middle tones and keeps both ends: 0 stays 0, 64 becomes 136 and 255 stays
        // 255.
        for (int c = 0; c < 256; ++c)
            sGamma[c] =
                static_cast<uint8_t>(std::clamp(static_cast<int>(255.0 * std::pow(c / 255.0, 1.0 / 2.2)), 0, 255));
        sGammaReady = true;
    }
    // Rectangles of up to 16384 pixels, such as 128 by 128, need no heap allocation.
    uint8_t inlineBuffer[16384];
    std::unique_ptr<uint8_t[]> heap;
    uint8_t* buffer = inlineBuffer;
    if (static_cast<size_t>(w) * static_cast<size_t>(h) > sizeof(inlineBuffer))
    {
        heap.reset(new uint8_t[static_cast<size_t>(w) * static_cast<size_t>(h)]);
        buffer = heap.get();
    }
    for (int row = 0; row < h; ++row)
    {
        const uint8_t* src = data + static_cast<size_t>(rect[1] + row) * static_cast<size_t>(atlasWidth) + rect[0];
        uint8_t* dst = buffer + static_cast<size_t>(row) * static_cast<size_t>(w);
        for (int i = 0; i < w; ++i)
            dst[i] = sGamma[src[i]];
    }
    gRenderer->UpdateTexture(self->atlas, buffer, rect[0], rect[1], w, h, 0, PF_R8, 0);
}

// Turns the atlas's six vertices per glyph into four vertices and six indices. The first two of
// the six are opposite corners, which is enough to rebuild the rectangle.
void CFontRenderer::OnDraw(void* user, const float* verts, const float* tcoords, const uint32_t* colors, int count)
{
    CFontRenderer* self = static_cast<CFontRenderer*>(user);
    if (count <= 0)
        return;
    const int quads = count / 6;
    Draw2DBatch* b = Draw2D_BeginShape(4 * quads, 2 * quads, self->atlas, BLEND2D_OPAQUE, self->material);
    if (!b)
        return;
    // The first vertex's colour is used for the whole call, so one call can carry only one text
    // colour.
    const uint32_t c = colors[0];
    const Zek::Color color(static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
                           static_cast<uint8_t>(c >> 24));
    Draw2DVertex* v = &gDraw2D.vertices[b->firstVertex];
    uint16_t* idx = &gDraw2D.indices[b->firstIndex];
    for (int k = 0; k < quads; ++k)
    {
        const float* p = verts + k * 12;
        const float* t = tcoords + k * 12;
        const float x0 = p[0], y0 = p[1], x1 = p[2], y1 = p[3];
        const float s0 = t[0], t0 = t[1], s1 = t[2], t1 = t[3];
        Draw2DVertex* o = v + 4 * k;
        o[0] = Draw2DVertex{x0, y0, color, s0, t0};
        o[1] = Draw2DVertex{x1, y0, color, s1, t0};
        o[2] = Draw2DVertex{x1, y1, color, s1, t1};
        o[3] = Draw2DVertex{x0, y1, color, s0, t1};
        // Indices count from the start of the shared vertex array, not from this shape. With
        // firstVertex 100, the third glyph has base 108 and indices 109, 110, 108, 108, 110, 111.
        const uint16_t base = static_cast<uint16_t>(b->firstVertex + 4 * k);
        uint16_t* i6 = idx + 6 * k;
        i6[0] = static_cast<uint16_t>(base + 1);
        i6[1] = static_cast<uint16_t>(base + 2);
        i6[2] = base;
        i6[3] = base;
        i6[4] = static_cast<uint16_t>(base + 2);
        i6[5] = static_cast<uint16_t>(base + 3);
    }
}

void CFontRenderer::OnDeleteAtlas(void* user)
{
    CFontRenderer* self = static_cast<CFontRenderer*>(user);
    if (self->atlas)
        gResourceFactory.ReleaseTexture(&self->atlas);
}

void CFontRenderer::OnError(void* user, int error, int value)
{
    (void)value;
    CFontRenderer* self = static_cast<CFontRenderer*>(user);
    if (error == GLYPH_ATLAS_FULL)
    {
        int w = 0, h = 0;
        self->context->GetAtlasSize(&w, &h);
        const int32_t frame = static_cast<int32_t>(GetFrameNumber());
        // An atlas that fills within 30 frames of its last start is too small for the text in use,
        // so it grows. One that lasted longer probably holds stale glyphs and is emptied at the
        // same size.
        if (frame >= self->atlasFrame && frame <= self->atlasFrame + 30)
        {
            // The shorter side doubles, width first when equal: 512x512 becomes 1024x512, then
            // 1024x1024.
            if (h < w)
                h *= 2;
            else
                w *= 2;
            const int maxSize = gRenderer ? gRenderer->GetCaps()->maxTextureSize : 4096;
            if (maxSize >= w && maxSize >= h)
                self->context->ExpandAtlas(w, h);
            else
                gLog.Report(Zek::CLog::Report_Error, "Font atlas too big");
        }
        else
        {
            self->context->ResetAtlas(w, h);
        }
    }
    else if (error == GLYPH_SCRATCH_FULL)
    {
        gLog.Report(Zek::CLog::Report_Error, "Font scratch is full. Increase FONS_SCRATCH_BUF_SIZE");
    }
    else
    {
        gLog.Report(Zek::CLog::Report_Error, "Unhandled font error. Tell Pellam");
    }
}
