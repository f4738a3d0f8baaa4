/*
 * Draws GUI art from formulas, synthesizes a click sound, and writes pictures as PNG and samples
 * as Ogg Vorbis. Most drawing takes one path: a painter passes a point test to FillShape, which
 * samples it 16 times per pixel and hands the covered share to BlendPixel as alpha. Within a
 * picture, later layers cover earlier ones, so the order of the calls is part of the design.
 * Textures come from a seeded hash rather than a random source, and no state is kept between
 * calls, so the same arguments give the same result. The save functions report failure on stderr
 * or by returning false.
 */
#include "tools/guigen/GuiArt.h"

#include "engine/render/Image.h"
#include "engine/render/PixelFormat.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace GuiGen
{

namespace
{

constexpr float kPi = 3.14159265f;

Rgb Mix(const Rgb& a, const Rgb& b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Smoothstep from 0 at e0 to 1 at e1. The edges may be given in falling order, which reverses the
// ramp: Smooth(0.46, 0.05, v) is 1 for v up to 0.05 and 0 from 0.46 on. Equal edges would divide
// by zero.
float Smooth(float e0, float e1, float x)
{
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

struct Point
{
    float x, y;
};

// Even-odd test: a ray towards larger x flips the result at each edge it crosses. The first half
// of the condition holds only if the edge's ends lie on different sides of y, so horizontal edges
// are skipped and the division never sees a zero height. The polygon closes itself, last point to
// first, and an empty one gives false because the loop never runs.
bool InPolygon(const std::vector<Point>& poly, float x, float y)
{
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
        if ((poly[i].y > y) != (poly[j].y > y) &&
            x < (poly[j].x - poly[i].x) * (y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
            in = !in;
    return in;
}

// Unsigned distance to the outline, the closing edge included. Callers pair it with InPolygon to
// tell whether a point near the edge is inside or outside.
float PolygonEdgeDistance(const std::vector<Point>& poly, float x, float y)
{
    float d = 1e9f;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
        d = std::min(d, SegmentDistance(x, y, poly[j].x, poly[j].y, poly[i].x, poly[i].y));
    return d;
}

// Signed distance to a rounded box centred at (cx, cy) with half sizes (hx, hy).
float RoundedBoxDistance(float x, float y, float cx, float cy, float hx, float hy, float r)
{
    // Folding by fabs reduces the box to one quadrant, measured from the corner arc's centre.
    // Outside that inner box the first term gives the distance, inside it the min term does, and
    // subtracting r moves the zero line out to the rounded edge. Negative results are inside.
    const float qx = std::fabs(x - cx) - hx + r, qy = std::fabs(y - cy) - hy + r;
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

// Value noise on a lattice with smooth interpolation, in 0..1.
float Hash(int x, int y, uint32_t seed)
{
    // The arithmetic is unsigned on purpose: it wraps by definition, and negative lattice
    // coordinates convert without trouble.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFFu) / 65535.0f;
}

float ValueNoise(float x, float y, uint32_t seed)
{
    // floor rather than a plain cast, which rounds towards zero and would make the cells on both
    // sides of 0 share an index, breaking the noise for negative coordinates.
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const float fx = x - ix, fy = y - iy;
    const float ux = fx * fx * (3 - 2 * fx), uy = fy * fy * (3 - 2 * fy);
    const float a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
    const float c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
    return (a + (b - a) * ux) + ((c + (d - c) * ux) - (a + (b - a) * ux)) * uy;
}

// Sums octaves of halving strength and roughly doubling frequency. Dividing by the summed weights
// keeps the result in 0..1 for each octave count; four octaves weigh 0.5 + 0.25 + 0.125 + 0.0625 =
// 0.9375. At least one octave is needed, or the division is 0 by 0.
float Fbm(float x, float y, uint32_t seed, int octaves)
{
    float sum = 0.0f, amp = 0.5f, norm = 0.0f;
    for (int i = 0; i < octaves; ++i)
    {
        // Each octave gets its own seed, so that the layers do not repeat one pattern at different
        // scales.
        sum += ValueNoise(x, y, seed + i * 17u) * amp;
        norm += amp;
        x *= 2.03f;
        y *= 2.03f;
        amp *= 0.5f;
    }
    return sum / norm;
}

// Colour channels are on a 0 to 255 scale, the one BlendPixel stores, while alpha is on 0 to 1.
const Rgb kWhite{255, 255, 255};
const Rgb kInk{18, 22, 28};
const Rgb kAccent{38, 140, 222};

void PaintCursor(Picture& p, int ox, int oy)
{
    // The classic arrow, its tip at the cell's top-left corner.
    std::vector<Point> arrow = {{3, 2}, {3, 35}, {11, 27}, {17, 41}, {23, 38}, {17, 25}, {28, 25}};
    for (Point& q : arrow)
    {
        q.x += ox;
        q.y += oy;
    }
    // The dark shape is the arrow grown by 2.2 pixels. The white one that follows is shrunk by
    // 0.9, so together they leave an outline about 3 pixels wide. Swapping the two fills would
    // bury the white.
    FillShape(
        p, ox, oy, ox + 40, oy + 48,
        [&](float x, float y) { return InPolygon(arrow, x, y) || PolygonEdgeDistance(arrow, x, y) < 2.2f; }, kInk,
        0.9f);
    FillShape(
        p, ox, oy, ox + 40, oy + 48,
        [&](float x, float y) { return InPolygon(arrow, x, y) && PolygonEdgeDistance(arrow, x, y) > 0.9f; }, kWhite,
        1.0f);
}

void PaintCheckBox(Picture& p, int ox, int oy, bool checked)
{
    const float c = 32.0f;
    // The half size of 26 around 32 makes the box run from 6 to 58 in its 64 pixel cell. FillShape
    // passes picture coordinates, hence the subtraction of the cell's origin.
    auto box = [&](float x, float y) { return RoundedBoxDistance(x - ox, y - oy, c, c, 26, 26, 9); };
    if (checked)
    {
        FillShape(
            p, ox, oy, ox + 64, oy + 64, [&](float x, float y) { return box(x, y) < 0.0f; }, kAccent, 1.0f);
        FillShape(
            p, ox, oy, ox + 64, oy + 64,
            [&](float x, float y)
            {
                const float lx = x - ox, ly = y - oy;
                return SegmentDistance(lx, ly, 18, 33, 28, 43) < 4.0f || SegmentDistance(lx, ly, 28, 43, 47, 21) < 4.0f;
            },
            kWhite, 1.0f);
    }
    else
    {
        FillShape(
            p, ox, oy, ox + 64, oy + 64, [&](float x, float y) { return box(x, y) < 0.0f; }, Rgb{0, 0, 0}, 0.35f);
        // The distance is negative inside, so this keeps values from -4 to 0: a 4 pixel ring lying
        // wholly within the box's edge.
        FillShape(
            p, ox, oy, ox + 64, oy + 64, [&](float x, float y) { return std::fabs(box(x, y) + 2.0f) < 2.0f; }, kWhite,
            0.95f);
    }
}

// A chevron pointing in the direction (dx, dy), white, in a 48 x 48 cell.
void PaintArrow(Picture& p, int ox, int oy, float dx, float dy)
{
    const float cx = ox + 24.0f, cy = oy + 24.0f;
    // Tip and the two arm ends, for a chevron pointing right, rotated into place.
    const Point pts[3] = {{8, 0}, {-6, -14}, {-6, 14}};
    // (dx, dy) serves as the cosine and sine of the rotation, so it must have length 1 or the
    // chevron is scaled too. For up, (0, -1), the tip (8, 0) lands at (cx, cy - 8) and the arm end
    // (-6, -14) at (cx - 14, cy + 6).
    Point rot[3];
    for (int i = 0; i < 3; ++i)
        rot[i] = Point{cx + pts[i].x * dx - pts[i].y * dy, cy + pts[i].x * dy + pts[i].y * dx};
    FillShape(
        p, ox, oy, ox + 48, oy + 48,
        [&](float x, float y)
        {
            return SegmentDistance(x, y, rot[0].x, rot[0].y, rot[1].x, rot[1].y) < 3.5f ||
                   SegmentDistance(x, y, rot[0].x, rot[0].y, rot[2].x, rot[2].y) < 3.5f;
        },
        kWhite, 1.0f);
}

// Fills the 256 x 256 cell from back to front. The disc and the ball have their own sampling loops
// because their colour changes from pixel to pixel, while FillShape takes a single colour.
void PaintLogo(Picture& p, int ox, int oy)
{
    const float cx = ox + 128.0f, cy = oy + 128.0f;
    // A green disc with a white rim; a flag on its pin over a rise, a ball in front.
    for (int y = oy; y < oy + 256; ++y)
        for (int x = ox; x < ox + 256; ++x)
        {
            int hits = 0;
            for (int s = 0; s < 16; ++s)
            {
                // s walks a 4 x 4 grid of sample points within the pixel: s = 6 gives column 2 and
                // row 1, so offsets 0.625 and 0.375.
                const float sx = x + (s % 4 + 0.5f) / 4.0f - cx, sy = y + (s / 4 + 0.5f) / 4.0f - cy;
                hits += sx * sx + sy * sy < 124.0f * 124.0f ? 1 : 0;
            }
            if (!hits)
                continue;
            const float t = (y - oy) / 256.0f;
            BlendPixel(p, x, y, Mix(Rgb{60, 170, 90}, Rgb{18, 92, 48}, t), hits / 16.0f);
        }
    FillShape(
        p, ox, oy, ox + 256, oy + 256,
        [&](float x, float y)
        {
            const float r = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
            return r > 112.0f && r < 122.0f;
        },
        kWhite, 1.0f);
    // The rise of the green.
    FillShape(
        p, ox, oy, ox + 256, oy + 256,
        [&](float x, float y)
        {
            const float dx = (x - cx) / 96.0f, dy = (y - (cy + 76.0f)) / 34.0f;
            const float r = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
            // The second condition cuts the ellipse at the rim's inner radius; without it the rise
            // would paint over the white ring.
            return dx * dx + dy * dy < 1.0f && r < 112.0f;
        },
        Rgb{130, 205, 110}, 1.0f);
    // Pin and flag.
    FillShape(
        p, ox, oy, ox + 256, oy + 256,
        [&](float x, float y) { return SegmentDistance(x, y, cx + 6, cy + 70, cx + 6, cy - 82) < 3.5f; }, kWhite, 1.0f);
    const std::vector<Point> flag = {{cx + 9, cy - 84}, {cx + 72, cy - 60}, {cx + 9, cy - 34}};
    FillShape(
        p, ox, oy, ox + 256, oy + 256, [&](float x, float y) { return InPolygon(flag, x, y); }, Rgb{236, 72, 58}, 1.0f);
    // The ball with a soft shade.
    for (int y = oy; y < oy + 256; ++y)
        for (int x = ox; x < ox + 256; ++x)
        {
            const float bx = cx - 46.0f, by = cy + 70.0f;
            int hits = 0;
            for (int s = 0; s < 16; ++s)
            {
                const float sx = x + (s % 4 + 0.5f) / 4.0f - bx, sy = y + (s / 4 + 0.5f) / 4.0f - by;
                hits += sx * sx + sy * sy < 17.0f * 17.0f ? 1 : 0;
            }
            if (!hits)
                continue;
            // Only the offset towards the lower right darkens: the upper left half stays white,
            // and on the diagonal near the edge, 12 right and 12 down, shade is 24 / 34, about
            // 0.7.
            const float shade = std::clamp(((x - bx) + (y - by)) / 34.0f, 0.0f, 1.0f);
            BlendPixel(p, x, y, Mix(kWhite, Rgb{190, 200, 205}, shade), hits / 16.0f);
        }
}

void PaintUser(Picture& p, int ox, int oy)
{
    FillShape(
        p, ox, oy, ox + 64, oy + 64,
        [&](float x, float y)
        {
            const float lx = x - ox - 32.0f, ly = y - oy;
            const bool head = lx * lx + (ly - 22.0f) * (ly - 22.0f) < 12.0f * 12.0f;
            const float sx = lx / 24.0f, sy = (ly - 60.0f) / 22.0f;
            // The shoulders are the upper half of an ellipse, cut off at row 60. Their top is at
            // 60 - 22 = 38 and the head ends at 22 + 12 = 34, which leaves a gap of 4 pixels
            // between them.
            return head || (sx * sx + sy * sy < 1.0f && ly < 60.0f);
        },
        kWhite, 1.0f);
}

// A lie picture: a disc of the surface seen from above, with a white rim, in a 96 x 96 cell. Kinds: 0 green,
// 1 fairway, 2 rough, 3 bunker, 4 waste area, 5 water.
void PaintLie(Picture& p, int ox, int oy, int kind)
{
    const float cx = ox + 48.0f, cy = oy + 48.0f, r = 44.0f;
    // A seed per kind keeps the surfaces from sharing one noise pattern.
    const uint32_t seed = 41u + static_cast<uint32_t>(kind) * 7u;
    for (int y = oy; y < oy + 96; ++y)
        for (int x = ox; x < ox + 96; ++x)
        {
            int hits = 0;
            for (int s = 0; s < 16; ++s)
            {
                const float sx = x + (s % 4 + 0.5f) / 4.0f - cx, sy = y + (s / 4 + 0.5f) / 4.0f - cy;
                hits += sx * sx + sy * sy < r * r ? 1 : 0;
            }
            if (!hits)
                continue;
            // Coordinates relative to the cell, so moving a lie within the atlas does not change
            // its texture.
            const float u = (x - ox) / 96.0f, v = (y - oy) / 96.0f;
            const float n = Fbm(u * 8.0f, v * 8.0f, seed, 4);
            Rgb c;
            switch (kind)
            {
            case 0:  // smooth, light, fine mown
                c = Mix(Rgb{118, 196, 92}, Rgb{140, 212, 106}, n);
                break;
            case 1:  // mown stripes
                // The parity of (u + v) * 6 picks the stripe. u + v is constant along diagonals,
                // so the stripes run diagonally and change every 16 pixels along a row.
                c = (static_cast<int>((u + v) * 6.0f) & 1) ? Rgb{96, 166, 64} : Rgb{116, 184, 76};
                c = Mix(c, Rgb{80, 140, 54}, n * 0.4f);
                break;
            case 2:  // long dark grass, blades from fine noise
                // The noise is four times finer across than down, cells of 2.4 by 9.6 pixels,
                // which stretches the spots into upright blades.
                c = Mix(Rgb{34, 82, 30}, Rgb{78, 128, 50}, Fbm(u * 40.0f, v * 10.0f, seed, 3));
                break;
            case 3:  // pale sand with a raked pattern
                // The noise scales the sine, not the sum, so the rake lines fade to the middle
                // tone where n is low.
                c = Mix(Rgb{214, 198, 150}, Rgb{238, 226, 186}, 0.5f + 0.5f * std::sin((u * 0.4f + v) * 40.0f) * n);
                break;
            case 4:  // sandy ground with pebbles
                c = Mix(Rgb{170, 150, 112}, Rgb{196, 180, 144}, n);
                if (Fbm(u * 30.0f, v * 30.0f, seed + 3u, 2) > 0.68f)
                    c = Rgb{120, 112, 104};
                break;
            default:  // water with ripples
                // Here the noise shifts the sine's phase, by up to 6 radians, which bends the
                // ripples instead of fading them.
                c = Mix(Rgb{46, 104, 170}, Rgb{120, 176, 222}, 0.5f + 0.5f * std::sin(v * 48.0f + n * 6.0f));
                break;
            }
            BlendPixel(p, x, y, c, hits / 16.0f);
        }
    FillShape(
        p, ox, oy, ox + 96, oy + 96,
        [&](float x, float y)
        {
            const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
            return d > r - 3.0f && d < r + 1.0f;
        },
        kWhite, 0.95f);
}

}  // namespace

// Source-over blending for colours that are not premultiplied by alpha. Half-opaque paint on an
// empty pixel gives oa = 0.5 and keeps its full colour, stored with alpha 128; on an opaque pixel
// it gives an even mix and alpha stays 255. Pixels outside the picture are ignored, so the
// painters' own loops need no clipping.
void BlendPixel(Picture& p, int x, int y, const Rgb& c, float alpha)
{
    alpha = std::min(alpha, 1.0f);
    if (x < 0 || y < 0 || x >= p.width || y >= p.height || alpha <= 0.0f)
        return;
    uint8_t* px = p.At(x, y);
    const float da = px[3] / 255.0f;
    const float oa = alpha + da * (1.0f - alpha);
    const float src[3] = {c.r, c.g, c.b};
    for (int i = 0; i < 3; ++i)
    {
        const float v = oa > 0.0f ? (src[i] * alpha + px[i] * da * (1.0f - alpha)) / oa : 0.0f;
        // Adding 0.5 before the cast rounds to nearest; the clamp comes first, so the largest
        // value, 255.5, still truncates to 255.
        px[i] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f);
    }
    px[3] = static_cast<uint8_t>(std::clamp(oa * 255.0f, 0.0f, 255.0f) + 0.5f);
}

// The box is half-open and clipped to the picture. It must enclose the shape, as nothing outside
// it is tested, and the test receives picture coordinates, not coordinates within the box.
// Coverage scales alpha: 4 of 16 hits at alpha 0.9 blend with 0.225.
void FillShape(Picture& p, int x0, int y0, int x1, int y1, const Shape& inside, const Rgb& c, float alpha)
{
    for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x)
        {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    hits += inside(x + (sx + 0.5f) / 4.0f, y + (sy + 0.5f) / 4.0f) ? 1 : 0;
            if (hits > 0)
                BlendPixel(p, x, y, c, alpha * hits / 16.0f);
        }
}

float SegmentDistance(float px, float py, float ax, float ay, float bx, float by)
{
    const float vx = bx - ax, vy = by - ay;
    const float len2 = vx * vx + vy * vy;
    // A segment of no length falls back to its start point instead of dividing by zero. The clamp
    // below makes positions past either end measure to that end, which gives strokes drawn from
    // this distance round caps.
    float t = len2 > 0.0f ? ((px - ax) * vx + (py - ay) * vy) / len2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float dx = px - (ax + vx * t), dy = py - (ay + vy * t);
    return std::sqrt(dx * dx + dy * dy);
}

Atlas PaintAtlas()
{
    Atlas atlas;
    atlas.picture = Picture(512, 512);
    Picture& p = atlas.picture;
    // Cells, top-left corners in picture rows from the top.
    struct Cell
    {
        const char* name;
        int x, y, w, h;
    };
    // These positions are repeated as plain numbers in the painter calls below, so moving a cell
    // that is painted there means changing both.
    const Cell cells[] = {
        {"logo", 0, 0, 256, 256},         {"cursor", 256, 0, 40, 48},        {"check_off", 304, 0, 64, 64},
        {"check_on", 376, 0, 64, 64},     {"user", 448, 0, 64, 64},          {"arrow_up", 256, 72, 48, 48},
        {"arrow_down", 312, 72, 48, 48},  {"arrow_left", 368, 72, 48, 48},   {"arrow_right", 424, 72, 48, 48},
        {"lie_green", 0, 264, 96, 96},    {"lie_fairway", 104, 264, 96, 96}, {"lie_rough", 208, 264, 96, 96},
        {"lie_bunker", 312, 264, 96, 96}, {"lie_waste", 416, 264, 96, 96},   {"lie_water", 0, 368, 96, 96},
    };
    PaintLogo(p, 0, 0);
    PaintCheckBox(p, 304, 0, false);
    PaintCheckBox(p, 376, 0, true);
    PaintUser(p, 448, 0);
    PaintArrow(p, 256, 72, 0.0f, -1.0f);
    PaintArrow(p, 312, 72, 0.0f, 1.0f);
    PaintArrow(p, 368, 72, -1.0f, 0.0f);
    PaintArrow(p, 424, 72, 1.0f, 0.0f);
    // The kinds follow the order of the lie_ names in the table. Kinds 0 to 4 sit 104 pixels apart
    // in the row at 264, so kind 3 starts at 312; kind 5 starts a new row at 368.
    for (int kind = 0; kind < 6; ++kind)
        PaintLie(p, kind < 5 ? kind * 104 : 0, kind < 5 ? 264 : 368, kind);
    // Flips the vertical origin: the table counts rows from the top, the entries from the bottom.
    // For lie_water that is 512 - 368 - 96 = 48.
    for (const Cell& c : cells)
        atlas.entries.push_back(AtlasEntry{c.name, c.x, p.height - c.y - c.h, c.w, c.h});
    return atlas;
}

Picture PaintFlagLogo()
{
    constexpr int kSide = 256;
    Picture p(kSide, kSide);
    const float c = kSide * 0.5f;
    // White cloth with a hem in the accent blue, so that the flag reads against sky and trees alike.
    FillShape(
        p, 0, 0, kSide, kSide, [](float, float) { return true; }, kWhite, 1.0f);
    FillShape(
        p, 0, 0, kSide, kSide,
        [&](float x, float y) { return std::fmax(std::fabs(x - c), std::fabs(y - c)) > c - 14.0f; }, kAccent, 1.0f);
    // The menu logo's green disc with its rise, a pin with a red pennant and a ball, in the upper part.
    const float dx = c, dy = 92.0f, r = 62.0f;
    auto inDisc = [&](float x, float y, float radius)
    { return (x - dx) * (x - dx) + (y - dy) * (y - dy) < radius * radius; };
    FillShape(
        p, 0, 0, kSide, kSide, [&](float x, float y) { return inDisc(x, y, r); }, Rgb{18, 92, 48}, 1.0f);
    // Painted over the darker disc with a radius 6 smaller, which leaves that one showing as a
    // ring.
    FillShape(
        p, 0, 0, kSide, kSide, [&](float x, float y) { return inDisc(x, y, r - 6.0f); }, Rgb{60, 170, 90}, 1.0f);
    FillShape(
        p, 0, 0, kSide, kSide,
        [&](float x, float y)
        {
            const float ex = (x - dx) / (r * 0.8f), ey = (y - (dy + r * 0.62f)) / (r * 0.3f);
            return ex * ex + ey * ey < 1.0f && inDisc(x, y, r - 6.0f);
        },
        Rgb{130, 205, 110}, 1.0f);
    FillShape(
        p, 0, 0, kSide, kSide,
        [&](float x, float y) { return SegmentDistance(x, y, dx + 4.0f, dy + 36.0f, dx + 4.0f, dy - 42.0f) < 2.5f; },
        kWhite, 1.0f);
    const std::vector<Point> pennant = {{dx + 6.0f, dy - 44.0f}, {dx + 40.0f, dy - 31.0f}, {dx + 6.0f, dy - 18.0f}};
    FillShape(
        p, 0, 0, kSide, kSide, [&](float x, float y) { return InPolygon(pennant, x, y); }, Rgb{236, 72, 58}, 1.0f);
    FillShape(
        p, 0, 0, kSide, kSide,
        [&](float x, float y)
        { return (x - (dx - 24.0f)) * (x - (dx - 24.0f)) + (y - (dy + 36.0f)) * (y - (dy + 36.0f)) < 81.0f; },
        kWhite, 1.0f);
    // "ZEL" in thick strokes of ink blue below it.
    const Rgb letters{20, 70, 130};
    const float top = 172.0f, bottom = 222.0f, half = 16.0f, gap = 46.0f, stroke = 5.5f;
    struct Stroke
    {
        float ax, ay, bx, by;
    };
    std::vector<Stroke> strokes;
    // Letter centres are 46 apart. Each letter reaches 16 + 5.5 = 21.5 to either side, so 3 pixels
    // stay free between neighbours; a thicker stroke needs a wider gap.
    const float zx = c - gap, ex = c, lx = c + gap;
    strokes.push_back({zx - half, top, zx + half, top});
    strokes.push_back({zx + half, top, zx - half, bottom});
    strokes.push_back({zx - half, bottom, zx + half, bottom});
    strokes.push_back({ex - half, top, ex - half, bottom});
    strokes.push_back({ex - half, top, ex + half, top});
    strokes.push_back({ex - half, 0.5f * (top + bottom), ex + half * 0.6f, 0.5f * (top + bottom)});
    strokes.push_back({ex - half, bottom, ex + half, bottom});
    strokes.push_back({lx - half, top, lx - half, bottom});
    strokes.push_back({lx - half, bottom, lx + half, bottom});
    FillShape(
        p, 0, 0, kSide, kSide,
        [&](float x, float y)
        {
            // All strokes are tested in one shape, so pixels where two of them meet are blended
            // once and joints get no heavier edges.
            for (const Stroke& s : strokes)
                if (SegmentDistance(x, y, s.ax, s.ay, s.bx, s.by) < stroke)
                    return true;
            return false;
        },
        letters, 1.0f);
    return p;
}

// Uses the painter above with its origin at 0, so the picture is exactly one cursor cell of 40 x
// 48.
Picture PaintCursor()
{
    Picture p(40, 48);
    PaintCursor(p, 0, 0);
    return p;
}

// Computes each pixel's colour by running through the layers from far to near, each replacing or
// mixing with c, then adds the framing trees in a second pass. Sizes are mostly fractions of W and
// H, so the layout follows the requested size.
Picture PaintCoursePicture(int width, int height)
{
    Picture p(width, height);
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    const float horizon = H * 0.46f;
    const float vx = W * 0.56f;  // where the fairway runs to
    const Rgb skyTop{58, 118, 196}, skyLow{186, 214, 236};
    const Rgb hillFar{120, 160, 150}, hillNear{76, 128, 84};
    const Rgb treeDark{26, 62, 36}, treeLight{52, 98, 52};
    const Rgb rough{58, 112, 46}, fairA{104, 168, 70}, fairB{88, 152, 60};
    const Rgb greenCol{128, 196, 92}, sand{226, 212, 170}, water{70, 130, 190};

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            const float u = fx / W, v = fy / H;
            Rgb c;
            // Sky with a sun glow and soft clouds.
            c = Mix(skyTop, skyLow, Smooth(0.0f, horizon / H, v));
            // The factor W / H brings both offsets to units of the height, so the glow is round at
            // any aspect ratio.
            const float sdx = (u - 0.80f) * W / H, sdy = v - 0.12f;
            const float sun = std::exp(-(sdx * sdx + sdy * sdy) * 18.0f);
            c = Mix(c, Rgb{255, 246, 220}, sun * 0.8f);
            // The second factor has its edges in falling order: clouds are full near the top and
            // gone at the horizon.
            const float cloud = Smooth(0.55f, 0.8f, Fbm(u * 5.0f, v * 14.0f, 7u, 5)) * Smooth(horizon / H, 0.05f, v);
            c = Mix(c, Rgb{250, 252, 255}, cloud * 0.75f);

            // Two ranges of hills behind the tree line.
            const float far = horizon - H * (0.06f + 0.05f * Fbm(u * 3.0f, 0.5f, 3u, 4));
            const float near = horizon - H * (0.02f + 0.04f * Fbm(u * 5.0f, 1.5f, 5u, 4));
            if (fy > far)
                c = Mix(hillFar, skyLow, 0.35f);
            if (fy > near)
                c = Mix(hillNear, hillFar, 0.25f);
            // The tree line: round crowns of varied height.
            const float crowns = horizon - H * (0.005f + 0.035f * Fbm(u * 28.0f, 2.5f, 11u, 3));
            if (fy > crowns)
                c = Mix(treeDark, treeLight, Fbm(u * 90.0f, v * 90.0f, 13u, 2) * 0.9f);

            if (fy > horizon)
            {
                // Ground: depth d runs from 0 at the horizon to 1 at the bottom.
                const float d = (fy - horizon) / (H - horizon);
                // Grows towards the horizon like distance does, which packs texture and stripes
                // closer together there. The floor of 0.02 caps it at 50 and avoids dividing by
                // zero near d = 0.
                const float persp = 1.0f / std::max(d, 0.02f);
                c = Mix(rough, Rgb{70, 128, 54}, Fbm(u * 40.0f * d + 3.0f, persp * 2.0f, 17u, 3));
                // The fairway widens towards the viewer and bends a little.
                const float centre = vx + (W * 0.08f) * (1.0f - d) * (1.0f - d) - W * 0.10f * d;
                const float half = W * (0.03f + 0.42f * d);
                const float edge = std::fabs(fx - centre) / half;
                if (edge < 1.0f)
                {
                    const int stripe = static_cast<int>(std::floor(persp * 1.6f)) & 1;
                    Rgb f = stripe ? fairA : fairB;
                    f = Mix(f, Rgb{f.r * 0.9f, f.g * 0.9f, f.b * 0.9f}, Fbm(u * 60.0f, persp, 19u, 2) * 0.5f);
                    // c still holds the rough here, so the outer 8 percent of the half width fades
                    // into it. The green, bunker and pond soften their rims the same way, over
                    // whatever was drawn before them.
                    c = Mix(f, c, Smooth(0.92f, 1.0f, edge));
                }
                // The green at the far end, with a bunker in front of it on the right.
                const float gx = (fx - (vx + W * 0.07f)) / (W * 0.07f),
                            gy = (fy - (horizon + H * 0.035f)) / (H * 0.022f);
                const float g = gx * gx + gy * gy;
                if (g < 1.0f)
                    c = Mix(greenCol, c, Smooth(0.8f, 1.0f, g));
                const float bx = (fx - (vx + W * 0.15f)) / (W * 0.05f),
                            by = (fy - (horizon + H * 0.06f)) / (H * 0.016f);
                const float b = bx * bx + by * by;
                if (b < 1.0f)
                    c = Mix(sand, c, Smooth(0.75f, 1.0f, b));
                // A pond on the left that mirrors the sky.
                const float px = (fx - W * 0.2f) / (W * 0.17f), py = (fy - (horizon + H * 0.13f)) / (H * 0.045f);
                const float pd = px * px + py * py;
                if (pd < 1.0f)
                {
                    const Rgb sky = Mix(skyLow, water, Smooth(0.0f, 1.0f, (fy - horizon) / (H * 0.2f)));
                    const float ripple = 0.08f * std::sin(fy * 0.9f + Fbm(u * 30.0f, v * 60.0f, 23u, 2) * 6.0f);
                    c = Mix(Mix(sky, kWhite, ripple + 0.05f), c, Smooth(0.85f, 1.0f, pd));
                }
            }
            // Darker towards the edges and the bottom, where the menus sit.
            const float ex = (u - 0.5f) * 2.0f, ey = (v - 0.45f) * 2.0f;
            // Darkens by at most 35 percent. Squared distances up to 0.3 are untouched; the
            // corners lie beyond 1.5 and get the full 0.65.
            const float vignette = 1.0f - 0.35f * Smooth(0.3f, 1.5f, ex * ex + ey * ey);
            c = Rgb{c.r * vignette, c.g * vignette, c.b * vignette};
            // Written directly and fully opaque, since the ground layer has nothing to blend with.
            // The trees blended on later therefore leave alpha at 255.
            uint8_t* px = p.At(x, y);
            px[0] = static_cast<uint8_t>(std::clamp(c.r, 0.0f, 255.0f));
            px[1] = static_cast<uint8_t>(std::clamp(c.g, 0.0f, 255.0f));
            px[2] = static_cast<uint8_t>(std::clamp(c.b, 0.0f, 255.0f));
            px[3] = 255;
        }

    // No flag on the green: the menus' panels lie over the middle of the picture, and a white pole with a red
    // pennant showed through them, across their texts, like one of their own marks. The green, its bunker
    // and the fairway leading to it say where the hole is.
    // Tall trees framing the view at both sides: leafy crowns lit from the sun's side, over dark trunks.
    const float treeX[] = {0.03f, 0.10f, 0.92f, 0.985f};
    for (int i = 0; i < 4; ++i)
    {
        // Odd trees stand a little lower and are larger, which breaks the symmetry. They are drawn
        // after the vignette and are not darkened by it.
        const float tx = W * treeX[i], base = H * (0.62f + 0.03f * (i % 2)), r = H * (0.11f + 0.02f * (i % 2));
        const float cy = base - r * 1.6f;
        FillShape(
            p, 0, 0, width, height,
            [&](float x, float y) { return std::fabs(x - tx) < r * 0.09f && y > cy && y < base + r * 0.05f; },
            Rgb{48, 36, 26}, 1.0f);
        // The scanned box has to hold the crown. The noise lets the squared radius reach 1.25 at
        // most, so the crown extends about 1.12 r sideways, well within the 1.6 r scanned; below,
        // it is cut off at the base.
        for (int y = std::max(0, static_cast<int>(cy - r * 2.0f)); y < std::min(height, static_cast<int>(base)); ++y)
            for (int x = std::max(0, static_cast<int>(tx - r * 1.6f));
                 x < std::min(width, static_cast<int>(tx + r * 1.6f)); ++x)
            {
                const float fx = static_cast<float>(x), fy = static_cast<float>(y);
                const float n = Fbm(fx / 14.0f, fy / 14.0f, 29u + i, 4);
                const float dx = (fx - tx) / r, dy = (fy - cy) / (r * 1.5f);
                const float edge = dx * dx + dy * dy - (0.7f + 0.55f * n);
                if (edge > 0.0f)
                    continue;
                // Light from the upper right, leaf clumps from the noise.
                const float light = std::clamp(0.55f + 0.35f * dx - 0.45f * dy + (n - 0.5f) * 1.4f, 0.0f, 1.0f);
                const Rgb leaf = Mix(Rgb{14, 40, 22}, Rgb{74, 128, 58}, light);
                // Opacity rises with depth inside the ragged outline and is full once edge reaches
                // -0.125, which softens the rim without sampling.
                BlendPixel(p, x, y, leaf, std::clamp(-edge * 8.0f, 0.0f, 1.0f));
            }
    }
    return p;
}

std::vector<float> SynthesizeClick(int rate)
{
    // A bright tick (a quickly damped 2.4 kHz tone over a burst of noise) and a softer body at 700 Hz.
    const int n = rate * 60 / 1000;
    std::vector<float> out(static_cast<size_t>(n));
    uint32_t state = 12345u;
    for (int i = 0; i < n; ++i)
    {
        const float t = static_cast<float>(i) / static_cast<float>(rate);
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^23 give 0 to just under 2, shifted to -1..1.
        const float noise = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
        const float tick = std::sin(2.0f * kPi * 2400.0f * t) * std::exp(-t * 260.0f);
        const float body = std::sin(2.0f * kPi * 700.0f * t) * std::exp(-t * 90.0f);
        // t * rate is the sample index, so this is a linear rise over the first 24 samples. It
        // starts the sound at zero, where the noise would otherwise jump in at full strength.
        const float attack = std::min(1.0f, t * rate / 24.0f);
        out[static_cast<size_t>(i)] = attack * (0.45f * tick + 0.3f * body + 0.15f * noise * std::exp(-t * 400.0f));
    }
    return out;
}

bool SavePicture(const std::string& path, const Picture& picture)
{
    if (!Image_SavePngFile(path.c_str(), picture.pixels.data(), PF_8888, picture.width, picture.height, false))
    {
        std::fprintf(stderr, "guigen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool SaveOgg(const std::string& path, const std::vector<float>& samples, int rate)
{
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
    {
        // No handle exists after a failed open, so the error text is asked for with a null one.
        std::fprintf(stderr, "guigen: cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    double quality = 0.5;
    // The encoder takes its quality setting before the first samples are written, so this must
    // stay ahead of the write.
    sf_command(f, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof(quality));
    const sf_count_t n = static_cast<sf_count_t>(samples.size());
    // With one channel, items and frames are the same count. A short write counts as failure.
    const bool ok = sf_write_float(f, samples.data(), n) == n;
    // The close comes first in the condition so that it runs even after a failed write; with the
    // operands swapped, a false ok would skip it and leak the handle. Its own result matters too,
    // as closing finishes the file.
    return sf_close(f) == 0 && ok;
}

}  // namespace GuiGen
