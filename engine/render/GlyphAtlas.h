#pragma once
// TrueType text on a dynamic glyph atlas. Fonts are added from memory; glyphs are rasterised with
// stb_truetype on first use into a one-byte-per-pixel atlas, placed by a skyline packer, and handed out
// as textured quads through the render callbacks (origin bottom-left, y up). When the atlas is full the
// error callback decides: expand the atlas (earlier glyphs keep their place) or reset it.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

enum GlyphAlign
{
    GLYPH_ALIGN_LEFT = 1,
    GLYPH_ALIGN_CENTER = 2,
    GLYPH_ALIGN_RIGHT = 4,
    GLYPH_ALIGN_TOP = 8,
    GLYPH_ALIGN_MIDDLE = 16,
    GLYPH_ALIGN_BOTTOM = 32,
    GLYPH_ALIGN_BASELINE = 64,
};

enum GlyphAtlasError
{
    GLYPH_ATLAS_FULL = 1,
    GLYPH_SCRATCH_FULL = 2
};

// Decodes one byte; 0 when a code point completed, 12 after an invalid sequence (and from then on for
// every further byte), anything else while a sequence is unfinished. *state starts at 0.
uint32_t GlyphAtlas_DecodeUtf8(uint32_t* state, uint32_t* codepoint, uint8_t byte);
constexpr uint32_t kUtf8Accept = 0;
constexpr uint32_t kUtf8Reject = 12;

// Places rectangles on a skyline: each new rectangle goes where it leaves the lowest top, then the
// leftest. Widening keeps every placed rectangle; heightening only raises the limit.
class SkylinePacker
{
public:
    void Reset(int width, int height);
    void Expand(int width, int height);
    // False when the rectangle does not fit.
    bool AddRect(int w, int h, int* x, int* y);
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }

private:
    struct Node
    {
        int x, y, width;
    };
    int RectFits(size_t i, int w, int h) const;
    void AddSkylineLevel(size_t i, int x, int y, int w, int h);

    int mWidth = 0;
    int mHeight = 0;
    std::vector<Node> mNodes;
};

struct GlyphQuad
{
    float x0, y0, s0, t0;
    float x1, y1, s1, t1;
};

struct GlyphAtlasParams
{
    int width = 512;
    int height = 256;
    void* userPtr = nullptr;
    // Atlas texture creation at a size; non-zero on success.
    int (*renderCreate)(void* user, int width, int height) = nullptr;
    // Atlas texture resize (reset or expansion); non-zero on success.
    int (*renderResize)(void* user, int width, int height) = nullptr;
    // Upload of the changed rectangle (x0, y0, x1, y1) of the atlas bytes (rows of the atlas width).
    void (*renderUpdate)(void* user, int* rect, const uint8_t* data) = nullptr;
    // Glyph quads as 6 vertices each: vertex 0 is (x0, y0, s0, t0), vertex 1 the opposite corner.
    void (*renderDraw)(void* user, const float* verts, const float* tcoords, const uint32_t* colors,
                       int count) = nullptr;
    void (*renderDelete)(void* user) = nullptr;
};

// Walks the glyphs of a text; iter.str is the current character, iter.next the one after it.
struct GlyphTextIter
{
    float x, y, nextx, nexty;
    uint32_t codepoint;
    short isize;
    int font;
    int prevGlyphIndex;
    const char* str;
    const char* next;
    const char* end;
    uint32_t utf8state;
};

class GlyphAtlas
{
public:
    explicit GlyphAtlas(const GlyphAtlasParams& params);
    ~GlyphAtlas();
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;
    // False when the atlas texture could not be created.
    bool IsValid() const { return mValid; }

    void SetErrorCallback(void (*callback)(void* user, int error, int value), void* user);
    // The data stays the caller's. -1 when stb_truetype refuses it.
    int AddFontMem(const char* name, const uint8_t* data, int size);
    int GetFontByName(const char* name) const;

    void SetFont(int font) { mFont = font; }
    void SetSize(float size) { mSize = size; }
    void SetColor(uint32_t color) { mColor = color; }
    void SetAlign(int align) { mAlign = align; }
    int GetAlign() const { return mAlign; }

    // Draws with the current state; returns the x after the text.
    float DrawText(float x, float y, const char* str, const char* end);
    // Returns the advance; bounds (may be null) get min x, min y, max x, max y.
    float TextBounds(float x, float y, const char* str, const char* end, float* bounds);
    void VertMetrics(float* ascender, float* descender, float* lineHeight) const;

    bool TextIterInit(GlyphTextIter* iter, float x, float y, const char* str, const char* end);
    bool TextIterNext(GlyphTextIter* iter, GlyphQuad* quad);

    void GetAtlasSize(int* width, int* height) const;
    // Keeps every glyph already placed; false when the size would shrink.
    bool ExpandAtlas(int width, int height);
    // Forgets every glyph.
    bool ResetAtlas(int width, int height);
    // Sends the changed rectangle and the queued quads to the callbacks.
    void Flush();

    const uint8_t* GetAtlasData() const { return mData.data(); }

private:
    struct Font;
    struct Glyph
    {
        int index;
        int x0, y0, x1, y1;  // atlas rectangle
        float xadv, xoff, yoff;
    };

    const Glyph* GetGlyph(Font& font, uint32_t codepoint, short isize);
    void GetQuad(Font& font, int prevGlyphIndex, const Glyph& glyph, float scale, float* x, float y, GlyphQuad* q);
    float AlignBaseline(const Font& font, float size, float y) const;
    void PushQuad(const GlyphQuad& q);
    // Calls visit(quad) for every glyph of the UTF-8 text [str, end) that the font has, advancing *x.
    template <typename Visit>
    void ForEachQuad(Font& font, short isize, float scale, float* x, float y, const char* str, const char* end,
                     Visit visit);
    void MarkDirty(int x0, int y0, int x1, int y1);

    GlyphAtlasParams mParams;
    bool mValid = false;
    std::vector<Font*> mFonts;
    SkylinePacker mPacker;
    std::vector<uint8_t> mData;
    int mDirty[4];
    void (*mErrorCallback)(void*, int, int) = nullptr;
    void* mErrorUser = nullptr;
    int mFont = 0;
    float mSize = 12.0f;
    uint32_t mColor = 0xFFFFFFFFu;
    int mAlign = GLYPH_ALIGN_LEFT | GLYPH_ALIGN_BASELINE;
    std::vector<float> mVerts;
    std::vector<float> mTcoords;
    std::vector<uint32_t> mColors;
};
