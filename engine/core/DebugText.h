#pragma once
// Short notices drawn in the top-left corner of the screen ("Saved Screenshot: ...", the fps line).
// A line added with AddDebugText lives one frame; AddDebugTextTimed gives it seconds, and it fades out
// during its last second. Main thread only.

#include "engine/core/Array.h"
#include "engine/core/Str.h"

struct DebugText
{
    Zek::CStr text;
    float secondsLeft;
};

extern Zek::TArray<DebugText> gDebugTexts;  // oldest first

class Font;
// The debug font "content/fonts/couriernew_16.fnt" (loaded by Engine_Init): the debug texts and the
// console are drawn with it; null when it did not load (they are then not drawn).
extern Font* gDebugFont;

// printf-style; the text is cut at 511 characters.
void AddDebugText(const char* format, ...) __attribute__((format(printf, 1, 2)));
void AddDebugTextTimed(float seconds, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Draws one line: its text, top-left position in GUI pixels (y up) and alpha 0..255.
using DebugTextDrawFn = void (*)(const char* text, float x, float y, int alpha, void* user);

// Lays the lines out from the top of an output of the given height (line height lineHeight), calls draw
// for each (when draw is set), ages each by dt and removes the lines whose time ran out. The frame end
// runs this every frame, also while nothing is drawn, so the list stays bounded.
void DebugText_Run(float dt, float outputHeight, float lineHeight, DebugTextDrawFn draw, void* user);

// Width in pixels of the widest line, at 9 pixels per character (the debug font's advance).
int DebugText_MaxWidth();
