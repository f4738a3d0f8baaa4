/*
 * Collects formatted notices in one global list, then lays them out once a frame from the top
 * downwards, fading them and dropping the expired ones. Both add functions append through AddLine,
 * so the order of the calls is the order on screen. DebugText_Run draws a line before ageing it.
 */
#include "engine/core/DebugText.h"

#include "engine/core/StrUtils.h"

#include <cstdarg>

Zek::TArray<DebugText> gDebugTexts;
Font* gDebugFont = nullptr;

namespace
{
void AddLine(float seconds, const char* format, va_list args)
{
    char buffer[512];
    Zek::Vsnprintf(buffer, sizeof(buffer), format, args);
    buffer[sizeof(buffer) - 1] = 0;
    DebugText& line = gDebugTexts.Add();
    line.text = buffer;
    line.secondsLeft = seconds;
}
}  // namespace

void AddDebugText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Zero seconds skips the fade and runs out at the first ageing, after one opaque draw.
    AddLine(0.0f, format, args);
    va_end(args);
}

void AddDebugTextTimed(float seconds, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AddLine(seconds, format, args);
    va_end(args);
}

void DebugText_Run(float dt, float outputHeight, float lineHeight, DebugTextDrawFn draw, void* user)
{
    float y = outputHeight;
    for (int32_t i = 0; i < gDebugTexts.Count();)
    {
        DebugText& line = gDebugTexts[i];
        const float t = line.secondsLeft;
        int alpha = 255;
        if (t > 0.0f && t < 1.0f)
        {
            // At t = 0.75, a is 0.5 and alpha 127; at t = 0.25, a clamps to 0 and the line has
            // risen half a line height.
            float a = (t - 0.5f) / 0.5f;
            a = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
            alpha = static_cast<int>(a * 255.0f);
            // Once invisible the line slides up, pulling the later lines with it.
            if (t < 0.5f)
                y += (1.0f - t / 0.5f) * lineHeight;
        }
        if (draw)
            draw(line.text.GetBuffer(), 0.0f, y, alpha, user);
        y -= lineHeight;
        line.secondsLeft -= dt;
        // Removal shifts the next line into slot i, so i advances only when the line stays.
        if (line.secondsLeft <= 0.0f)
            gDebugTexts.RemoveAtShift(i);
        else
            ++i;
    }
}

int DebugText_MaxWidth()
{
    int width = 0;
    for (const DebugText& line : gDebugTexts)
        if (line.text.Length() * 9 > width)
            width = line.text.Length() * 9;
    return width;
}
