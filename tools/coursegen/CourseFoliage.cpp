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

// Grass pictures: blades rising from the bottom row of a 64 x 128 cell, darker at the foot.
struct GrassStyle
{
    int blades;
    double heightMin, heightMax;
    double lean;
    uint8_t foot[3];
    uint8_t tip[3];
    bool flowers;
};

void DrawGrass(Rgba& atlas, int cellX, const GrassStyle& style, uint32_t seed)
{
    Random rnd(seed);
    for (int b = 0; b < style.blades; ++b)
    {
        const double x0 = rnd.Range(6.0, 58.0);
        const double h = rnd.Range(style.heightMin, style.heightMax) * 124.0;
        const double lean = rnd.Range(-style.lean, style.lean) * 40.0;
        const double width = rnd.Range(1.6, 3.2);
        const double shade = rnd.Range(0.85, 1.1);
        for (int y = 0; y < static_cast<int>(h); ++y)
        {
            const double t = y / h;
            const double cx = x0 + lean * t * t;
            const double w = width * (1.0 - t * 0.85);
            for (int x = static_cast<int>(cx - w - 1); x <= static_cast<int>(cx + w + 1); ++x)
            {
                if (x < 1 || x > 62 || y > 126)
                    continue;
                if (std::fabs(x + 0.5 - cx) > w)
                    continue;
                uint8_t* p = atlas.At(cellX + x, y + 1);
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<uint8_t>(
                        std::clamp((style.foot[c] + (style.tip[c] - style.foot[c]) * t) * shade, 0.0, 255.0));
                p[3] = 255;
            }
        }
        if (style.flowers && b % 3 == 0)
        {
            const int fx = static_cast<int>(x0 + lean), fy = static_cast<int>(h) - 2;
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx)
                    if (dx * dx + dy * dy <= 9 && fx + dx > 0 && fx + dx < 63 && fy + dy > 0 && fy + dy < 127)
                    {
                        uint8_t* p = atlas.At(cellX + fx + dx, fy + dy);
                        const bool centre = dx * dx + dy * dy <= 2;
                        p[0] = centre ? 240 : 250;
                        p[1] = centre ? 200 : 248;
                        p[2] = centre ? 60 : 236;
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
    Rgba atlas(256, 128);
    for (size_t i = 0; i < atlas.pixels.size(); i += 4)
    {
        // Transparent texels keep a grass colour, so filtering at the blade edges does not darken them.
        atlas.pixels[i] = 70;
        atlas.pixels[i + 1] = 110;
        atlas.pixels[i + 2] = 40;
        atlas.pixels[i + 3] = 0;
    }
    const GrassStyle styles[4] = {
        {34, 0.55, 1.0, 0.6, {40, 70, 24}, {120, 170, 70}, false},  // rough blades
        {40, 0.35, 0.8, 0.4, {46, 80, 28}, {110, 160, 62}, false},  // short tufts
        {26, 0.6, 1.0, 0.8, {86, 96, 40}, {196, 188, 110}, false},  // dry grass
        {22, 0.45, 0.9, 0.5, {44, 80, 30}, {110, 160, 70}, true},   // flowers
    };
    gUndergrowthLists.Clear();
    for (int i = 0; i < 4; ++i)
    {
        DrawGrass(atlas, i * 64, styles[i], 101u + i * 31u);
        UndergrowthTexture& t = gUndergrowthLists.textures.Add();
        t = UndergrowthTexture();
        t.image = "grass";
        t.pos = Zek::Vector2i(i * 64, 0);
        t.size = Zek::Vector2i(64, 128);
    }
    AddType(0, 0.55f, 0.42f, 0.3f, 0.2f, 0.9f);  // 0 rough
    AddType(1, 0.45f, 0.24f, 0.3f, 0.3f, 0.9f);  // 1 tuft
    AddType(2, 0.6f, 0.55f, 0.3f, 0.1f, 0.9f);   // 2 dry
    AddType(3, 0.45f, 0.3f, 0.25f, 0.2f, 0.9f);  // 3 flowers
    AddType(1, 0.3f, 0.1f, 0.3f, 0.6f, 1.0f);    // 4 fairway fuzz
    AddBrush(2.0f, {{0, 0.6f}, {1, 0.3f}, {3, 0.1f}});
    AddBrush(2.5f, {{0, 0.5f}, {2, 0.4f}, {3, 0.1f}});
    AddBrush(1.5f, {{1, 1.0f}});
    AddBrush(0.6f, {{4, 1.0f}});
    fs::create_directories(course / "foliage");
    return SaveDxt5Dds((course / "foliage" / "ug_dif.dds").string(), atlas);
}

}  // namespace CourseGen
