// The minimap's icons: the flag on the pin (and the two that point to a pin beside the map), the tee and the
// ball. 64 x 64 pictures drawn at 25 to 30 pixels; the ball is white so that the HUD can tint it with the
// player's colour. The flag's pole stands at the bottom middle, where the HUD puts the pin.

#include "tools/guigen/GuiArt.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace GuiGen
{

namespace
{
constexpr int kIconSize = 64;

struct Rgba
{
    uint8_t r, g, b, a;
};

const Rgba kOutline{20, 20, 20, 255};
const Rgba kPole{235, 235, 235, 255};
const Rgba kFlagRed{222, 30, 30, 255};

// Blends the colour over the pixel with the coverage 0..1.
void Blend(Picture& p, int x, int y, const Rgba& c, float coverage)
{
    BlendPixel(p, x, y, Rgb{float(c.r), float(c.g), float(c.b)}, std::min(1.0f, coverage) * float(c.a) / 255.0f);
}

// A filled disc with a soft edge.
void Disc(Picture& p, float cx, float cy, float radius, const Rgba& c)
{
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
        {
            const float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
            Blend(p, x, y, c, radius + 0.5f - d);
        }
}

void Rect(Picture& p, int x0, int y0, int x1, int y1, const Rgba& c)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            Blend(p, x, y, c, 1.0f);
}

// Whether the point lies inside the triangle (a, b, c), by the signs of the three edge functions.
bool InTriangle(float px, float py, const float* a, const float* b, const float* c)
{
    const auto edge = [&](const float* u, const float* v)
    { return (v[0] - u[0]) * (py - u[1]) - (v[1] - u[1]) * (px - u[0]); };
    const float e0 = edge(a, b), e1 = edge(b, c), e2 = edge(c, a);
    return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
}

// A triangle, four samples per pixel for its edges.
void Triangle(Picture& p, const float a[2], const float b[2], const float c[2], const Rgba& colour)
{
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
        {
            int inside = 0;
            for (int s = 0; s < 4; ++s)
                inside += InTriangle(static_cast<float>(x) + 0.25f + 0.5f * static_cast<float>(s % 2),
                                     static_cast<float>(y) + 0.25f + 0.5f * static_cast<float>(s / 2), a, b, c)
                              ? 1
                              : 0;
            Blend(p, x, y, colour, static_cast<float>(inside) / 4.0f);
        }
}

// The pole from the bottom middle to the top and a red pennant to its right.
Picture PaintFlag()
{
    Picture p(kIconSize, kIconSize);
    Rect(p, 29, 2, 35, 64, kOutline);
    Rect(p, 30, 3, 34, 64, kPole);
    const float a[2] = {34.0f, 3.0f}, b[2] = {62.0f, 15.0f}, c[2] = {34.0f, 27.0f};
    const float ao[2] = {33.0f, 1.0f}, bo[2] = {64.0f, 15.0f}, co[2] = {33.0f, 29.0f};
    Triangle(p, ao, bo, co, kOutline);
    Triangle(p, a, b, c, kFlagRed);
    return p;
}

// A flag beside an arrow pointing to the side the pin lies on.
Picture PaintFlagAside(bool left)
{
    Picture p(kIconSize, kIconSize);
    const auto mx = [&](float x) { return left ? static_cast<float>(kIconSize) - x : x; };
    // The arrow along the bottom half.
    const float ta[2] = {mx(64.0f), 46.0f}, tb[2] = {mx(40.0f), 30.0f}, tc[2] = {mx(40.0f), 62.0f};
    const float oa[2] = {mx(64.0f), 46.0f}, ob[2] = {mx(38.0f), 27.0f}, oc[2] = {mx(38.0f), 64.0f};
    Triangle(p, oa, ob, oc, kOutline);
    Triangle(p, ta, tb, tc, kPole);
    Rect(p, left ? 26 : 4, 40, left ? 60 : 38, 52, kOutline);
    Rect(p, left ? 26 : 5, 41, left ? 59 : 38, 51, kPole);
    // A small flag above it.
    const int pole = left ? 44 : 20;
    Rect(p, pole - 2, 2, pole + 2, 36, kOutline);
    Rect(p, pole - 1, 3, pole + 1, 36, kPole);
    const float fa[2] = {static_cast<float>(pole + 1), 3.0f}, fb[2] = {static_cast<float>(pole + 19), 11.0f},
                fc[2] = {static_cast<float>(pole + 1), 19.0f};
    Triangle(p, fa, fb, fc, kFlagRed);
    return p;
}

// A golf tee from above: a white ring with a dark rim.
Picture PaintTee()
{
    Picture p(kIconSize, kIconSize);
    Disc(p, 32.0f, 32.0f, 22.0f, kOutline);
    Disc(p, 32.0f, 32.0f, 19.0f, Rgba{245, 245, 245, 255});
    Disc(p, 32.0f, 32.0f, 9.0f, kOutline);
    Disc(p, 32.0f, 32.0f, 6.0f, Rgba{200, 200, 200, 255});
    return p;
}

// A white ball with a dark rim and a light spot, tinted by the HUD.
Picture PaintBall()
{
    Picture p(kIconSize, kIconSize);
    Disc(p, 32.0f, 32.0f, 28.0f, kOutline);
    Disc(p, 32.0f, 32.0f, 24.0f, Rgba{225, 225, 225, 255});
    Disc(p, 29.0f, 28.0f, 16.0f, Rgba{255, 255, 255, 255});
    return p;
}
}  // namespace

bool SaveMinimapIcons(const std::string& folder)
{
    bool ok = SavePicture(folder + "/Map_icon_flag.png", PaintFlag());
    ok = SavePicture(folder + "/Map_icon_flag_left.png", PaintFlagAside(true)) && ok;
    ok = SavePicture(folder + "/Map_icon_flag_right.png", PaintFlagAside(false)) && ok;
    ok = SavePicture(folder + "/Map_icon_tee.png", PaintTee()) && ok;
    ok = SavePicture(folder + "/Map_icon_ball.png", PaintBall()) && ok;
    return ok;
}

}  // namespace GuiGen
