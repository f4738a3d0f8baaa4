/*
 * Holds plain byte-per-channel colour values that are copied, compared and passed around without
 * any shared mutable state. A ColorRGB widens to a Color through the explicit constructor or
 * FromRGB, which both add full opacity; nothing here converts back.
 */
#pragma once
// 8-bit colours: Color is RGBA in this byte order (255 opaque), ColorRGB is RGB.

#include <cstdint>

namespace Zek
{

struct ColorRGB
{
    uint8_t r, g, b;

    // Defaulted, so a local declared without an initialiser has indeterminate channels until they
    // are assigned.
    ColorRGB() = default;
    constexpr ColorRGB(uint8_t ar, uint8_t ag, uint8_t ab) : r(ar), g(ag), b(ab) {}

    bool operator==(const ColorRGB& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const ColorRGB& o) const { return !(*this == o); }

    // Only declared here, because the type is still incomplete inside its own body.
    static const ColorRGB Black;
    static const ColorRGB Orange;
};

struct Color
{
    uint8_t r, g, b, a;

    Color() = default;
    constexpr Color(uint8_t ar, uint8_t ag, uint8_t ab, uint8_t aa) : r(ar), g(ag), b(ab), a(aa) {}
    constexpr explicit Color(const ColorRGB& c) : r(c.r), g(c.g), b(c.b), a(255) {}

    void Set(uint8_t ar, uint8_t ag, uint8_t ab, uint8_t aa)
    {
        r = ar;
        g = ag;
        b = ab;
        a = aa;
    }
    static Color FromRGB(const ColorRGB& c) { return Color(c); }

    // Alpha counts too: (0, 0, 0, 0) differs from Black, whose alpha is 255.
    bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Color& o) const { return !(*this == o); }

    static const Color White;
    static const Color Black;
    static const Color Grey;
    static const Color Red;
    static const Color Green;
    static const Color Blue;
    static const Color Gold;
    static const Color Yellow;
    static const Color Magenta;
    static const Color Cyan;
    static const Color PaleBlue;
    static const Color PaleRed;
};

}  // namespace Zek
