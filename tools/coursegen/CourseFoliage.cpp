#include "tools/coursegen/CourseFoliage.h"

#include "engine/core/ByteOrder.h"
#include "engine/landscape/LandscapeSettings.h"
#include "tools/coursegen/CourseImages.h"
#include "tools/coursegen/CourseLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;

namespace CourseGen
{
namespace
{
// A small deterministic generator, so every run writes the same files.
struct Random
{
    uint32_t state;
    explicit Random(uint32_t seed) : state(seed ? seed : 1) {}
    double Next()  // [0, 1)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (state >> 8) / 16777216.0;
    }
    double Range(double a, double b) { return a + (b - a) * Next(); }
};

bool IsPlayed(uint8_t s)
{
    return s == S_FAIRWAY || s == S_GREEN || s == S_FRINGE || s == S_TEE || s == S_BUNKER || s == S_FIRSTCUT ||
           s == S_RANGE;
}

bool IsWooded(uint8_t s)
{
    return s == S_ROUGH || s == S_DEEP_ROUGH || s == S_OUT_OF_BOUNDS;
}

// Whether any sample on rings up to the radius meets a surface of the kind.
template <class Test>
bool NearAny(uint8_t (*surface)(double, double, int, int), double lx, double lz, int gx, int gz, double radius,
             Test test)
{
    for (double r = 4.0; r <= radius; r += 4.0)
        for (int k = 0; k < 16; ++k)
        {
            const double a = k * 3.14159265358979 / 8.0;
            if (test(surface(lx + r * std::cos(a), lz + r * std::sin(a), gx, gz)))
                return true;
        }
    return false;
}

// Grass pictures: blades rising from the bottom rows of a 128 x 128 cell (the last rows of the image: the
// game flips pictures as it loads them, so row 0 is the top of the card). The game reads them as tints of
// the ground colour around mid grey (128 leaves it unchanged), so the blades are drawn in greys: darker at
// the foot, lighter and a little warmer towards the tip.
struct GrassStyle
{
    int blades;
    double heightMin, heightMax;  // of the cell's height
    double spread;                // how far from the centre the feet stand, of the cell's half width
    double lean;                  // how far the tips bend aside, of the cell's width
    double widthMin, widthMax;    // blade width at the foot, pixels
    uint8_t foot[3];
    uint8_t tip[3];
    int seedHeads;  // every n-th blade ends in a seed head (0: none)
};

constexpr int kGrassCell = 128;

void DrawGrass(Rgba& atlas, int cellX, const GrassStyle& style, uint32_t seed)
{
    Random rnd(seed);
    const double centre = kGrassCell * 0.5;
    for (int b = 0; b < style.blades; ++b)
    {
        const double x0 = centre + rnd.Range(-1.0, 1.0) * style.spread * (centre - 8.0);
        const double h = rnd.Range(style.heightMin, style.heightMax) * (kGrassCell - 4);
        // Blades lean away from the clump's centre, as a tuft opens up.
        const double outward = (x0 - centre) / centre;
        const double lean = (outward * 0.7 + rnd.Range(-0.5, 0.5)) * style.lean * kGrassCell;
        const double width = rnd.Range(style.widthMin, style.widthMax);
        const double shade = rnd.Range(0.88, 1.1);
        double tipX = x0;
        for (int y = 0; y < static_cast<int>(h); ++y)
        {
            const double t = y / h;
            const double cx = x0 + lean * t * t;
            tipX = cx;
            const double w = std::max(0.6, width * (1.0 - t * 0.8)) * 0.5;
            for (int x = static_cast<int>(cx - w - 1); x <= static_cast<int>(cx + w + 1); ++x)
            {
                if (x < 1 || x > kGrassCell - 2 || y > kGrassCell - 3)
                    continue;
                const double cover = std::clamp(w + 0.5 - std::fabs(x + 0.5 - cx), 0.0, 1.0);
                if (cover <= 0.0)
                    continue;
                uint8_t* p = atlas.At(cellX + x, kGrassCell - 2 - y);
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<uint8_t>(
                        std::clamp((style.foot[c] + (style.tip[c] - style.foot[c]) * t) * shade, 0.0, 255.0));
                p[3] = std::max(p[3], static_cast<uint8_t>(cover * 255.0));
            }
        }
        if (style.seedHeads > 0 && b % style.seedHeads == 0)
        {
            // A slim ear at the tip, a shade lighter than the blade.
            const int fx = static_cast<int>(tipX), fy = static_cast<int>(h);
            for (int dy = -7; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (dx * dx * 6 + dy * dy <= 24 && fx + dx > 0 && fx + dx < kGrassCell - 1 && fy + dy > 0 &&
                        fy + dy < kGrassCell - 1)
                    {
                        uint8_t* p = atlas.At(cellX + fx + dx, kGrassCell - 1 - (fy + dy));
                        for (int c = 0; c < 3; ++c)
                            p[c] = static_cast<uint8_t>(std::min(255, style.tip[c] + 14));
                        p[3] = 255;
                    }
        }
    }
}

void AddType(int texture, float width, float height, float variation, float rampLow, float jitter)
{
    GrassType& t = gUndergrowthLists.grassTypes.Add();
    t = GrassType();
    t.textureIdx = texture;
    t.size = Zek::Vector2(width, height);
    t.variation = Zek::Vector2(variation, variation);
    t.colorRamp = Zek::Vector2(rampLow, 1.0f);
    t.jitter = jitter;
}

void AddBrush(float density, std::initializer_list<std::pair<int, float>> types)
{
    GrassBrush& b = gUndergrowthLists.brushes.Add();
    b = GrassBrush();
    b.density = density;
    b.conservativeMasking = true;
    for (const auto& t : types)
        b.types.Add(GrassBrushType{t.first, t.second});
}
}  // namespace

bool WriteFoliageXml(const fs::path& course, const std::vector<FoliageTreeFile>& trees)
{
    std::ofstream out(course / "foliage.xml");
    out << "<Foliage Ver=\"7\" PixPerMeter=\"20\" SideViews=\"3\" TopView=\"true\">\n  <Trees>\n";
    for (const FoliageTreeFile& t : trees)
    {
        out << "    <Tree Exported=\"" << t.file << "\">\n      <Views>\n";
        for (const auto& p : t.atlasPos)
            out << "        <View AtlasPos=\"" << p[0] << " " << p[1] << "\"/>\n";
        out << "      </Views>\n    </Tree>\n";
    }
    out << "  </Trees>\n</Foliage>\n";
    return static_cast<bool>(out);
}

std::vector<uint8_t> ZoneTreeRecords(double (*height)(double, double, int, int),
                                     uint8_t (*surface)(double, double, int, int), int gx, int gz, int treeTypes)
{
    std::vector<uint8_t> out(4, 0);
    if (treeTypes <= 0)
        return out;
    Random rnd(static_cast<uint32_t>(gx * 7919 + gz * 104729 + 17));
    int count = 0;
    const double step = 9.0;
    for (double z = step * 0.5; z < 512.0; z += step)
        for (double x = step * 0.5; x < 512.0; x += step)
        {
            const double lx = x + rnd.Range(-3.5, 3.5);
            const double lz = z + rnd.Range(-3.5, 3.5);
            const double pick = rnd.Next();
            const uint8_t s = surface(lx, lz, gx, gz);
            if (!IsWooded(s))
                continue;
            // Clear of the played ground and of the water, tees kept open for the view down the hole.
            if (NearAny(surface, lx, lz, gx, gz, 14.0, IsPlayed) ||
                NearAny(surface, lx, lz, gx, gz, 8.0, [](uint8_t v) { return v == S_WATER || v == S_PATHWAY; }) ||
                NearAny(surface, lx, lz, gx, gz, 36.0, [](uint8_t v) { return v == S_TEE || v == S_GREEN; }))
                continue;
            // Lines along the holes, and clumps in the wider rough.
            const bool lining = NearAny(surface, lx, lz, gx, gz, 30.0, IsPlayed);
            const double clump = Noise2((gx * 512.0 + lx) / 70.0, (gz * 512.0 + lz) / 70.0, 29);
            if (!(lining ? pick < 0.55 : clump > 0.35 && pick < 0.45))
                continue;
            const float angle = static_cast<float>(rnd.Range(0.0, 360.0));
            const float scale = static_cast<float>(rnd.Range(0.8, 1.25));
            const double kind = rnd.Next();
            const uint8_t type = static_cast<uint8_t>(std::min(treeTypes - 1, static_cast<int>(kind * treeTypes)));
            uint8_t r[24] = {};
            Zek::WriteLEF32(r, angle);
            Zek::WriteLEF32(r + 4, static_cast<float>(lx));
            Zek::WriteLEF32(r + 8, static_cast<float>(height(lx, lz, gx, gz) - 0.2));
            Zek::WriteLEF32(r + 12, static_cast<float>(lz));
            Zek::WriteLEF32(r + 16, scale);
            r[20] = type;
            out.insert(out.end(), r, r + 24);
            ++count;
        }
    Zek::WriteLEI32(out.data(), count);
    return out;
}

int GrassBrushOf(int surface)
{
    switch (surface)
    {
    case S_ROUGH:
    case S_OUT_OF_BOUNDS:
        return 0;
    case S_DEEP_ROUGH:
        return 1;
    case S_FIRSTCUT:
        return 2;
    case S_FAIRWAY:
    case S_RANGE:
        return 3;
    default:
        return -1;
    }
}

bool WriteGrass(const fs::path& course)
{
    Rgba atlas(4 * kGrassCell, kGrassCell);
    for (size_t i = 0; i < atlas.pixels.size(); i += 4)
    {
        // Transparent texels keep a neutral tint, so filtering at the blade edges does not darken them.
        atlas.pixels[i] = 128;
        atlas.pixels[i + 1] = 128;
        atlas.pixels[i + 2] = 124;
        atlas.pixels[i + 3] = 0;
    }
    const GrassStyle styles[4] = {
        {70, 0.55, 1.0, 0.8, 0.22, 2.5, 4.5, {84, 88, 84}, {166, 174, 128}, 0},  // rough blades
        {90, 0.35, 0.8, 0.9, 0.15, 2.0, 3.5, {92, 96, 90}, {160, 168, 126}, 0},  // short tufts
        {55, 0.6, 1.0, 0.8, 0.28, 2.0, 3.5, {96, 96, 88}, {186, 178, 128}, 0},   // long, dry grass
        {30, 0.7, 1.0, 0.6, 0.18, 1.5, 2.5, {92, 94, 88}, {176, 170, 124}, 2},   // stems with seed heads
    };
    gUndergrowthLists.Clear();
    for (int i = 0; i < 4; ++i)
    {
        DrawGrass(atlas, i * kGrassCell, styles[i], 101u + i * 31u);
        UndergrowthTexture& t = gUndergrowthLists.textures.Add();
        t = UndergrowthTexture();
        t.image = "grass";
        t.pos = Zek::Vector2i(i * kGrassCell, 0);
        t.size = Zek::Vector2i(kGrassCell, kGrassCell);
    }
    // Cards about as tall as they are wide keep the square pictures' proportions and never lie flat enough to
    // read as crosses from above.
    AddType(0, 0.36f, 0.32f, 0.3f, 0.7f, 1.0f);   // 0 rough
    AddType(1, 0.22f, 0.18f, 0.3f, 0.7f, 1.0f);   // 1 tuft
    AddType(2, 0.44f, 0.5f, 0.3f, 0.6f, 1.0f);    // 2 long, dry
    AddType(3, 0.32f, 0.45f, 0.25f, 0.6f, 1.0f);  // 3 seed heads
    AddType(1, 0.08f, 0.07f, 0.3f, 0.6f, 1.0f);   // 4 fairway fuzz
    AddBrush(3.0f, {{0, 0.7f}, {1, 0.2f}, {3, 0.1f}});
    AddBrush(3.5f, {{0, 0.4f}, {2, 0.45f}, {3, 0.15f}});
    AddBrush(2.5f, {{1, 1.0f}});
    AddBrush(2.0f, {{4, 1.0f}});
    fs::create_directories(course / "foliage");
    return SaveDxt5Dds((course / "foliage" / "ug_dif.dds").string(), atlas);
}

}  // namespace CourseGen
