#pragma once
// The state fades of the state manager, drawn through these pointers so that the state manager also runs
// without a renderer (its tests): Engine_Init points them at the primitive batcher, Engine_Shutdown
// clears them, and a null pointer is skipped. Coordinates: the whole output.

#include "engine/core/Color.h"

struct ScreenDraw
{
    // The whole output covered in colour at alpha 0..1.
    void (*fadeQuad)(Zek::ColorRGB color, float alpha);
    // Sends what was batched.
    void (*flush)();
};

inline ScreenDraw gScreenDraw = {};
