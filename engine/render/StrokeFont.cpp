/*
 * Builds a line-drawn font from a text table and draws formatted strings with it as debug lines.
 * StrokeFont_Init parses the designs into a pool of shared points and one index stream, then sets
 * up glyph records that point into that stream and carry their bounds. A static builder object
 * fills gStrokeFont before main starts. The two drawing functions format through DrawStrokeTextV,
 * which moves a pen along the string by Advance and sends every segment through the caller's
 * transform.
 */
#include "engine/render/StrokeFont.h"

#include "engine/render/Batcher.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace
{

// The design of the characters '!' to '~' in hundredths of a font unit: polylines of "x,y" points
// separated by spaces, polylines separated by ';'. Init turns each polyline into segments.
const char* const kGlyphDesign[94] = {
    "1,21 1,7;1,2 0,1 1,0 2,1 1,2",                                                                    // !
    "1,21 1,15;6,21 6,15",                                                                             // "
    "4,21 2,0;10,21 8,0;0,14 13,14;0,7 12,7",                                                          // #
    "13,17 10,20 3,20 0,17 0,14 3,11 10,10 13,7 13,3 10,0 3,0 0,3;6,24 6,-3",                          // $
    "0,0 16,21;0,18 3,21 6,18 3,15 0,18;10,3 13,6 16,3 13,0 10,3",                                     // %
    "16,0 3,15 3,18 6,21 9,18 9,15 0,6 0,3 3,0 8,0 14,7",                                              // &
    "1,21 1,15",                                                                                       // '
    "6,23 2,18 0,10 2,2 6,-3",                                                                         // (
    "0,23 4,18 6,10 4,2 0,-3",                                                                         // )
    "6,18 6,6;1,15 11,9;11,15 1,9",                                                                    // *
    "8,17 8,1;0,9 16,9",                                                                               // +
    "2,2 1,1 2,0 2,-2 0,-4",                                                                           // ,
    "0,9 18,9",                                                                                        // -
    "1,2 0,1 1,0 2,1 1,2",                                                                             // .
    "14,23 0,-3",                                                                                      // /
    "3,21 11,21 14,18 14,3 11,0 3,0 0,3 0,18 3,21",                                                    // 0
    "3,17 7,21 7,0;3,0 11,0",                                                                          // 1
    "0,17 3,21 11,21 14,17 14,13 0,0 14,0",                                                            // 2
    "0,21 14,21 7,12 11,12 14,9 14,3 11,0 3,0 0,3",                                                    // 3
    "10,0 10,21 0,7 14,7",                                                                             // 4
    "14,21 1,21 0,12 10,12 14,8 14,3 11,0 3,0 0,3",                                                    // 5
    "12,21 5,21 0,14 0,3 3,0 11,0 14,3 14,8 11,11 3,11 0,8",                                           // 6
    "0,21 14,21 4,0",                                                                                  // 7
    "3,11 0,14 0,18 3,21 11,21 14,18 14,14 11,11 3,11 0,8 0,3 3,0 11,0 14,3 14,8 11,11",               // 8
    "14,13 11,10 3,10 0,13 0,18 3,21 11,21 14,18 14,7 9,0 2,0",                                        // 9
    "1,14 0,13 1,12 2,13 1,14;1,2 0,1 1,0 2,1 1,2",                                                    // :
    "1,14 0,13 1,12 2,13 1,14;2,2 1,1 2,0 2,-2 0,-4",                                                  // ;
    "16,17 0,9 16,1",                                                                                  // <
    "0,12 16,12;0,6 16,6",                                                                             // =
    "0,17 16,9 0,1",                                                                                   // >
    "0,17 3,21 10,21 13,17 13,14 6,10 6,7;6,2 5,1 6,0 7,1 6,2",                                        // ?
    "13,7 13,14 10,16 6,16 3,13 3,9 6,6 10,6 13,9;13,7 15,6 18,8 18,15 14,20 6,20 0,14 0,5 5,0 14,0",  // @
    "8,21 0,0;8,21 16,0;3,7 13,7",                                                                     // A
    "0,0 0,21 10,21 13,18 13,14 10,11 0,11;10,11 14,8 14,3 11,0 0,0",                                  // B
    "15,17 11,21 4,21 0,17 0,4 4,0 11,0 15,4",                                                         // C
    "0,0 0,21 9,21 14,16 14,5 9,0 0,0",                                                                // D
    "13,21 0,21 0,0 13,0;0,11 9,11",                                                                   // E
    "13,21 0,21 0,0;0,11 9,11",                                                                        // F
    "15,17 11,21 4,21 0,17 0,4 4,0 11,0 15,4 15,9 9,9",                                                // G
    "0,21 0,0;14,21 14,0;0,11 14,11",                                                                  // H
    "4,21 4,0;0,21 8,21;0,0 8,0",                                                                      // I
    "12,21 12,4 8,0 4,0 0,4 0,7",                                                                      // J
    "0,21 0,0;14,21 0,7;5,12 14,0",                                                                    // K
    "0,21 0,0 12,0",                                                                                   // L
    "0,0 0,21 9,0 18,21 18,0",                                                                         // M
    "0,0 0,21 14,0 14,21",                                                                             // N
    "4,21 11,21 15,17 15,4 11,0 4,0 0,4 0,17 4,21",                                                    // O
    "0,0 0,21 10,21 14,17 14,14 10,10 0,10",                                                           // P
    "4,21 11,21 15,17 15,4 11,0 4,0 0,4 0,17 4,21;9,5 16,-2",                                          // Q
    "0,0 0,21 10,21 14,17 14,14 10,10 0,10;7,10 14,0",                                                 // R
    "14,18 11,21 3,21 0,18 0,14 3,11 11,10 14,7 14,3 11,0 3,0 0,3",                                    // S
    "7,21 7,0;0,21 14,21",                                                                             // T
    "0,21 0,4 4,0 10,0 14,4 14,21",                                                                    // U
    "0,21 8,0 16,21",                                                                                  // V
    "0,21 5,0 10,15 15,0 20,21",                                                                       // W
    "0,21 14,0;14,21 0,0",                                                                             // X
    "0,21 8,11 16,21;8,11 8,0",                                                                        // Y
    "0,21 14,21 0,0 14,0",                                                                             // Z
    "0,23 0,-3;0,23 5,23;0,-3 5,-3",                                                                   // [
    "0,23 14,-3",                                                                                      // backslash
    "5,23 5,-3;0,23 5,23;0,-3 5,-3",                                                                   // ]
    "0,15 6,21 12,15",                                                                                 // ^
    "0,-3 16,-3",                                                                                      // _
    "0,21 4,17",                                                                                       // `
    "12,14 12,0;12,11 9,14 3,14 0,11 0,3 3,0 9,0 12,3",                                                // a
    "0,21 0,0;0,11 3,14 9,14 12,11 12,3 9,0 3,0 0,3",                                                  // b
    "12,11 9,14 3,14 0,11 0,3 3,0 9,0 12,3",                                                           // c
    "12,21 12,0;12,11 9,14 3,14 0,11 0,3 3,0 9,0 12,3",                                                // d
    "0,7 12,7 12,11 9,14 3,14 0,11 0,3 3,0 9,0 12,2",                                                  // e
    "9,21 6,21 4,19 4,0;0,14 8,14",                                                                    // f
    "12,14 12,-4 9,-7 3,-7 0,-5;12,11 9,14 3,14 0,11 0,3 3,0 9,0 12,3",                                // g
    "0,21 0,0;0,10 4,14 9,14 12,11 12,0",                                                              // h
    "2,14 2,0;2,21 2,19",                                                                              // i
    "5,14 5,-4 2,-7 0,-7;5,21 5,19",                                                                   // j
    "0,21 0,0;11,14 0,5;4,8 12,0",                                                                     // k
    "0,21 0,3 3,0",                                                                                    // l
    "0,14 0,0;0,10 3,14 6,14 8,11 8,0;8,11 11,14 14,14 16,11 16,0",                                    // m
    "0,14 0,0;0,10 4,14 9,14 12,11 12,0",                                                              // n
    "3,14 9,14 12,11 12,3 9,0 3,0 0,3 0,11 3,14",                                                      // o
    "0,14 0,-7;0,11 3,14 9,14 12,11 12,3 9,0 3,0 0,3",                                                 // p
    "12,14 12,-7;12,11 9,14 3,14 0,11 0,3 3,0 9,0 12,3",                                               // q
    "0,14 0,0;0,8 5,14 10,14",                                                                         // r
    "11,12 9,14 2,14 0,12 0,9 2,7 9,7 11,5 11,2 9,0 2,0 0,2",                                          // s
    "4,21 4,3 7,0 9,0;0,14 8,14",                                                                      // t
    "0,14 0,3 3,0 8,0 12,4;12,14 12,0",                                                                // u
    "0,14 6,0 12,14",                                                                                  // v
    "0,14 4,0 8,10 12,0 16,14",                                                                        // w
    "0,14 12,0;12,14 0,0",                                                                             // x
    "0,14 6,0;12,14 6,0 3,-7 0,-7",                                                                    // y
    "0,14 12,14 0,0 12,0",                                                                             // z
    "6,23 3,21 3,12 0,10 3,8 3,-1 6,-3",                                                               // {
    "1,25 1,-7",                                                                                       // |
    "0,23 3,21 3,12 6,10 3,8 3,-1 0,-3",                                                               // }
    "0,9 3,12 7,12 11,8 15,8 18,11",                                                                   // ~
};

// Shares points between segments and between glyphs. Exact float comparison is enough, because
// equal design numbers go through the same multiplication and give equal floats. The search is
// linear and runs while the font is built, not while text is drawn. Indices are 16 bits wide, so
// the pool must stay within 65,536 points.
uint16_t FindOrAddPoint(Zek::TPodArray<Zek::Vector2>& points, const Zek::Vector2& p)
{
    for (int32_t i = 0; i < points.Count(); ++i)
        if (points[i].x == p.x && points[i].y == p.y)
            return static_cast<uint16_t>(i);
    return static_cast<uint16_t>(points.Add(p));
}

// Parses one polyline list into segment point indices appended to the stream.
void AddDesign(StrokeFont& font, const char* design)
{
    const char* s = design;
    // False at the start of a polyline: its first point has nothing to connect to and only becomes
    // prev.
    bool havePrev = false;
    uint16_t prev = 0;
    while (*s)
    {
        if (*s == ';')
        {
            // Lifts the pen, so the last point of one polyline is not joined to the first of the
            // next.
            havePrev = false;
            ++s;
            continue;
        }
        if (*s == ' ')
        {
            ++s;
            continue;
        }
        char* end = nullptr;
        // Nothing checks the syntax: the text must be "x,y" pairs as in kGlyphDesign. strtol
        // accepts the minus sign of points below the baseline.
        const long x = std::strtol(s, &end, 10);
        // Steps over the comma, on which the first call stopped.
        const long y = std::strtol(end + 1, &end, 10);
        s = end;
        // Design units are hundredths, so the usual capital height of 21 becomes 0.21.
        const uint16_t idx = FindOrAddPoint(font.points, Zek::Vector2(x * 0.01f, y * 0.01f));
        if (havePrev)
        {
            // Segments are stored as separate index pairs, so an inner point appears twice and a
            // polyline of 5 points gives 4 segments, or 8 indices.
            font.stream.Add(prev);
            font.stream.Add(idx);
        }
        prev = idx;
        havePrev = true;
    }
}

// Its constructor runs during static initialisation and fills the font without a call from
// elsewhere. Initialisers in other source files cannot count on the font being ready, since the
// order between files is not fixed.
struct StrokeFontBuilder
{
    StrokeFontBuilder() { StrokeFont_Init(gStrokeFont); }
};

}  // namespace

// Must stay above sBuildStrokeFont: objects in one file are constructed in the order of their
// definitions, and the builder writes into this one.
StrokeFont gStrokeFont;
static StrokeFontBuilder sBuildStrokeFont;

// Works in two passes, because the stream may move in memory while it grows and pointers into it
// would go stale. The first pass writes a record per character: its code, its index count, then
// the indices. For '!' that is 33, 10 and the pairs 0 1, 2 3, 3 4, 4 5, 5 2, from six distinct
// points. The second pass walks the finished records and fills the glyph table.
void StrokeFont_Init(StrokeFont& font)
{
    font.points.Clear();
    font.stream.Clear();
    // Characters without a design, such as the space and codes above 126, keep this empty record;
    // Advance and the drawing loop go by its zero count.
    for (StrokeGlyph& g : font.glyphs)
        g = StrokeGlyph{0, 0, 0, 0, 0, nullptr};
    int32_t counts[94];
    for (int c = 0; c < 94; ++c)
    {
        // The table starts at '!', which is code 33, and ends with '~' at 126.
        font.stream.Add(static_cast<uint16_t>(33 + c));
        // A placeholder, since the count is known only after parsing. The position is kept as an
        // index because adding more entries may move the storage.
        const int32_t countAt = font.stream.Add(0);
        AddDesign(font, kGlyphDesign[c]);
        // Entries after the count slot: for '!' the slot is at 1 and the stream holds 12 entries,
        // so 12 - 1 - 1 = 10.
        counts[c] = font.stream.Count() - countAt - 1;
        font.stream[countAt] = static_cast<uint16_t>(counts[c]);
    }
    // The stream no longer grows: the glyph records can point into it.
    int32_t at = 0;
    for (int c = 0; c < 94; ++c)
    {
        const uint16_t code = font.stream[at];
        const uint16_t n = font.stream[at + 1];
        // The mask keeps the table index within 0 to 255; the codes written above are not changed
        // by it.
        StrokeGlyph& g = font.glyphs[code & 0xFF];
        g.indexCount = n;
        // Stays valid only while the stream is left alone; adding to it later would require
        // building the records again.
        g.indices = &font.stream[at + 2];
        // Starts with an inverted box, so the first point replaces all four bounds. Each design
        // has at least one segment, so these values do not survive.
        g.minX = g.minY = 1e9f;
        g.maxX = g.maxY = -1e9f;
        for (uint16_t i = 0; i < n; ++i)
        {
            // Points shared by two segments are visited twice, which does not change the bounds.
            // For '!' they come out as 0 to 0.02 across and 0 to 0.21 up.
            const Zek::Vector2& p = font.points[g.indices[i]];
            g.minX = p.x < g.minX ? p.x : g.minX;
            g.maxX = p.x > g.maxX ? p.x : g.maxX;
            g.minY = p.y < g.minY ? p.y : g.minY;
            g.maxY = p.y > g.maxY ? p.y : g.maxY;
        }
        at += 2 + n;
    }
}

// The width of the strokes plus a gap of 0.05: '!' advances 0.02 + 0.05 = 0.07. A character
// without strokes, the space among them, takes 0.1. The result is in font units, before the size
// is applied.
float StrokeFont::Advance(uint8_t c) const
{
    const StrokeGlyph& g = glyphs[c];
    return g.indexCount > 0 ? g.maxX - g.minX + 0.05f : 0.1f;
}

static void DrawStrokeTextV(const StrokeFont& font, const Zek::Matrix4& transform, float size, bool centred,
                            const Zek::Color& color, const char* format, va_list args)
{
    char text[1024];
    // Output beyond 1,023 characters is cut off, and the text is still terminated.
    std::vsnprintf(text, sizeof(text), format, args);
    // Kept in font units; the size is multiplied in together with the point below.
    float pen = 0.0f;
    // Measures with the same Advance that later moves the pen, so both agree. "Hi" is 0.19 + 0.05
    // = 0.24 wide and starts at -0.12. The gap after the last character is part of the total.
    // Centring is horizontal only: the baseline stays at y = 0.
    if (centred)
    {
        float total = 0.0f;
        for (const char* p = text; *p; ++p)
            total += font.Advance(static_cast<uint8_t>(*p));
        pen = -total / 2.0f;
    }
    // The line calls below take no colour and use the current one, so it has to be set before
    // them.
    Draw2D_SetColor(color);
    for (const char* p = text; *p; ++p)
    {
        // char may be signed; without the cast a byte above 127 could become a negative index.
        const uint8_t c = static_cast<uint8_t>(*p);
        const StrokeGlyph& g = font.glyphs[c];
        // Takes the indices two at a time, one pair per segment. A character without strokes skips
        // the loop and just moves the pen, and that includes a newline: the text stays on one
        // line.
        for (uint16_t i = 0; i + 1 < g.indexCount; i += 2)
        {
            const Zek::Vector2& a = font.points[g.indices[i]];
            const Zek::Vector2& b = font.points[g.indices[i + 1]];
            // The glyph keeps its own left margin, as minX is not subtracted: the '1' starts 0.03
            // to the right of the pen. Scaling comes before the transform, so a size of 10 makes a
            // capital 2.1 units high in the transform's space. The text lies in the plane z = 0 of
            // that space.
            DebugDraw_LineInCurrentColor(transform.TransformPoint(Zek::Vector3((a.x + pen) * size, a.y * size, 0)),
                                         transform.TransformPoint(Zek::Vector3((b.x + pen) * size, b.y * size, 0)));
        }
        pen += font.Advance(c);
    }
}

// The format follows printf rules, and the arguments must match it. The transform sets both place
// and orientation, and with centred false the text starts at its origin.
void DrawStrokeText(const StrokeFont& font, const Zek::Matrix4& transform, float size, bool centred,
                    const Zek::Color& color, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The argument list is read once by the formatting in there and is not usable again before
    // va_end.
    DrawStrokeTextV(font, transform, size, centred, color, format, args);
    va_end(args);
}

// The short form for labels: the text is centred on the position, with its baseline at that
// height. Having no rotation, it runs along the x axis and does not turn towards the camera.
void DrawStrokeTextAt(const StrokeFont& font, const Zek::Vector3& position, float size, const Zek::Color& color,
                      const char* format, ...)
{
    va_list args;
    va_start(args, format);
    DrawStrokeTextV(font, Zek::Matrix4::Translation(position), size, true, color, format, args);
    va_end(args);
}
