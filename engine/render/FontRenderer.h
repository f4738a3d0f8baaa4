#pragma once
// TrueType text for the GUI and the HUD: fonts added by file name, drawn through the glyph atlas (kept in
// the texture "FontCache") as quads of the material "Font" in the 2D batch, in GUI units. Also measuring,
// breaking text into rows and drawing it cut to a width with a suffix. One global, gFontRenderer; main
// thread only.

#include "engine/core/Color.h"

#include <cstdint>
#include <string>
#include <vector>

class GlyphAtlas;
class Material;
class Texture;

// One row of broken text; pointers into the text, x values relative to the row start.
struct TextRow
{
    const char* start;  // first byte of the row
    const char* end;    // byte after its last visible character
    const char* next;   // first byte of the following row
    float width;
    float minX;
    float maxX;
};

class CFontRenderer
{
public:
    CFontRenderer() = default;
    ~CFontRenderer();
    CFontRenderer(const CFontRenderer&) = delete;
    CFontRenderer& operator=(const CFontRenderer&) = delete;

    // Acquires "Font" and creates the atlas; true when the atlas exists.
    bool Init(int atlasWidth, int atlasHeight);
    void Shutdown();
    void Clear();
    // The font id; the id of a name already added; -1 for a missing, empty or unusable file.
    int AddFont(const char* fileName);
    // Alignment flags as the bitmap fonts' (TextAlign).
    void SetStyle(int font, float size, const Zek::Color& color, int align);
    // Returns the x after the text.
    float DrawText(float x, float y, const char* text);
    void GetTextBounds(float bounds[4], float x, float y, const char* text, const char* end);
    float GetLineHeight();
    // Rows of the text wrapped at width; *split becomes 1 when a word wider than the width was cut.
    int BreakLines(const char* text, const char* end, float width, TextRow* rows, int capacity, int* split);
    // Draws what fits the width, ending (or with rtl beginning) with the suffix when cut; the x after it.
    float DrawTextFitted(float x, float y, const char* text, float width, const char* suffix, bool rtl);
    // Word-wrapped rows; height < 0: unlimited. The last visible row is fitted with the suffix.
    void DrawTextBox(float x, float y, const char* text, float width, float height, const char* suffix, bool rtl);

    // The atlas at its own size at the GUI origin with a white outline (e_ShowFontCache, end of frame).
    void DrawFontCache();

    GlyphAtlas* GetAtlas() const { return context; }
    Texture* GetAtlasTexture() const { return atlas; }

    // Atlas callbacks (user pointer: the renderer).
    static int OnCreateAtlas(void* user, int width, int height);
    static int OnResizeAtlas(void* user, int width, int height);
    static void OnUpdateAtlas(void* user, int* rect, const uint8_t* data);
    static void OnDraw(void* user, const float* verts, const float* tcoords, const uint32_t* colors, int count);
    static void OnDeleteAtlas(void* user);
    static void OnError(void* user, int error, int value);

    Material* material = nullptr;
    Texture* atlas = nullptr;
    GlyphAtlas* context = nullptr;
    int32_t atlasFrame = 0;

private:
    struct FontFile
    {
        std::string name;
        char* data;  // from Zek::LoadFile, freed at shutdown
    };
    std::vector<FontFile> mFiles;
};
extern CFontRenderer gFontRenderer;
