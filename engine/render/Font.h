#pragma once
// Bitmap fonts read from BMFont descriptors in XML form (".fnt") with one page texture ("<name>.png"),
// drawn as glyph quads into the 2D batch in GUI units; and the UTF-8 helpers of the GUI's edit box.
// Main thread only.

#include "engine/core/Resource.h"

#include "engine/core/Color.h"
#include "engine/core/Vector.h"

#include <cstdint>

class Texture;

struct FontGlyph
{
    uint32_t id;      // Unicode code point
    FontGlyph* next;  // next glyph of the same bucket
    float u, v;       // lower-left texture corner
    float du, dv;
    float xoffset, yoffset, xadvance;
    float width, height;
    uint16_t kerningCount;
    uint16_t firstKerning;
};

struct FontKerning
{
    uint16_t first;
    uint16_t second;
    int32_t amount;
};

// Alignment flags shared by both text paths and the GUI's text frames.
enum TextAlign : uint8_t
{
    ALIGN_RIGHT = 0x01,
    ALIGN_HCENTER = 0x02,
    ALIGN_LEFT = 0x04,
    ALIGN_BOTTOM = 0x08,
    ALIGN_VCENTER = 0x10,
    ALIGN_TOP = 0x20,
};

enum TextMode
{
    TEXT_BYTES = 0,
    TEXT_UTF8 = 1
};

class Font : public Resource
{
public:
    static constexpr int kMaxTextGlyphs = 512;

    ~Font();
    // The newest glyph with the id, or null.
    const FontGlyph* FindGlyph(uint32_t id) const;
    float GetKerning(const FontGlyph* prev, const FontGlyph* next) const;
    // Glyphs of the text's characters (missing ones skipped), at most capacity; 0 for an unknown mode.
    int TextToGlyphs(const char* text, int mode, const FontGlyph** out, int capacity) const;
    float GetGlyphsWidth(const FontGlyph* const* glyphs, int count, float scale) const;
    // y is the top of the line; returns the width drawn.
    float DrawGlyphs(float x, float y, float scale, const Zek::Color& color, const FontGlyph* const* glyphs,
                     int count) const;
    // size < 0: |size| without pixel snapping. Returns the width drawn.
    static float DrawText(const Font* font, const Zek::Vector2* snapGrid, const char* text, float x, float y, int mode,
                          float size, const Zek::Color& color, int align);

    FontGlyph* buckets[256] = {};
    FontGlyph* glyphs = nullptr;
    int32_t glyphCount = 0;
    FontKerning* kernings = nullptr;
    int32_t kerningCount = 0;
    Texture* page = nullptr;
    float lineHeight = 1.0f;
};

// Reads the descriptor from its XML text (no page texture); null when it cannot be read.
Font* Font_Parse(const char* name, const char* xmlText);
// A font with reference count 0, or null after "Could not load font: %s".
Font* Font_Load(const char* fileName);
void Font_Destroy(Font** font);

// Byte length of the last complete character (or of an unfinished tail); end null: to the zero.
int Utf8_LastCharLength(const char* text, const char* end);
// The six-byte form of UTF-8; 0 (nothing written) for 0x80000000 and above.
int Utf8_Encode(uint8_t* out, uint32_t codepoint);
