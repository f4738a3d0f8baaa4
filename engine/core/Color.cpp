/*
 * Defines the named colours that Color.h declares, one shared object for each; the Color constants
 * are all opaque, with alpha 255.
 */
#include "engine/core/Color.h"

namespace Zek
{

// Constant-initialised, so they are valid before any other static initialiser runs.
const ColorRGB ColorRGB::Black(0, 0, 0);
const ColorRGB ColorRGB::Orange(255, 127, 0);

const Color Color::White(255, 255, 255, 255);
const Color Color::Black(0, 0, 0, 255);
// 128 is just above the exact middle of 0..255, which is 127.5.
const Color Color::Grey(128, 128, 128, 255);
const Color Color::Red(255, 0, 0, 255);
const Color Color::Green(0, 255, 0, 255);
const Color Color::Blue(0, 0, 255, 255);
const Color Color::Gold(255, 215, 0, 255);
const Color Color::Yellow(255, 255, 0, 255);
const Color Color::Magenta(255, 0, 255, 255);
const Color Color::Cyan(0, 255, 255, 255);
const Color Color::PaleBlue(200, 200, 255, 255);
const Color Color::PaleRed(255, 200, 200, 255);

}  // namespace Zek
