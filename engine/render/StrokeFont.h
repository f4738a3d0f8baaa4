#pragma once
// The built-in stroke font: the printable ASCII characters as line segments, with which debug code writes
// printf-style text into the 3D scene through the batcher's debug lines. Font units: capitals stand on
// y = 0 and reach 0.21, descenders go to -0.07. Main thread only.

#include "engine/core/Array.h"
#include "engine/core/Color.h"
#include "engine/core/Matrix4.h"
#include "engine/core/Vector.h"

#include <cstdint>

struct StrokeGlyph
{
    float minX, maxX, minY, maxY;  // box of the glyph's points
    uint16_t indexCount;           // even: consecutive pairs are segments
    const uint16_t* indices;       // into the font's point table; null without strokes
};

struct StrokeFont
{
    StrokeGlyph glyphs[256];
    Zek::TPodArray<Zek::Vector2> points;
    Zek::TPodArray<uint16_t> stream;  // per glyph: character, count n, n point indices

    // Advance in font units: box width + 0.05 with strokes, 0.1 without.
    float Advance(uint8_t c) const;
};
extern StrokeFont gStrokeFont;

// Builds the point table, the stream and the glyph records.
void StrokeFont_Init(StrokeFont& font);
// One font unit is size world units; the text lies in the transform's x-y plane (cut at 1,023 bytes).
void DrawStrokeText(const StrokeFont& font, const Zek::Matrix4& transform, float size, bool centred,
                    const Zek::Color& color, const char* format, ...) __attribute__((format(printf, 6, 7)));
// Centred on the position.
void DrawStrokeTextAt(const StrokeFont& font, const Zek::Vector3& position, float size, const Zek::Color& color,
                      const char* format, ...) __attribute__((format(printf, 5, 6)));
