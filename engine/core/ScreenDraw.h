#pragma once
// Screen-space drawing for the engine's own overlays (console, debug texts, state fades).
//
// The primitive batcher and the fonts draw these in the finished program; until they are wired in, the
// overlays draw through these pointers, each of which may be null (that part is then not drawn).
// Engine_Init installs a stand-in for fillRect that paints opaque rectangles with scissored clears.
// Coordinates are GUI pixels: origin at the bottom-left corner of the output, y up.

#include "Color.h"

struct ScreenDraw
{
    // A filled rectangle from (x0, y0) to (x1, y1), blended with the colour's alpha.
    void (*fillRect)(float x0, float y0, float x1, float y1, Zek::Color color);
    // The whole output covered in colour at alpha 0..1 (state fades).
    void (*fadeQuad)(Zek::ColorRGB color, float alpha);
    // Text in the debug font at size 1 with the font's alignment flags (0x24 left-top, 12 left-bottom).
    void (*drawText)(float x, float y, const char* text, Zek::Color color, int align);
    // Sends what was batched.
    void (*flush)();
    // Line height of the debug font; 0 while there is no debug font (texts are then not drawn).
    float lineHeight;
};

extern ScreenDraw gScreenDraw;
