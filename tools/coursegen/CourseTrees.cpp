/*
 * Writes three demo trees, each as an XML description, a bark and a leaf texture and a binary
 * geometry cache, plus a colour and a normal atlas with pictures of the trees. Each design is
 * built in code as nested branch plans and turned into XML whose card frames are still
 * placeholders. That text is saved as a draft, loaded back and generated into geometry, from which
 * a small software rasteriser draws the card pictures. The measured frames then replace the
 * placeholders and the file is written again.
 */
#include "tools/coursegen/CourseTrees.h"

#include "engine/core/StrUtils.h"
#include "engine/landscape/Tree.h"
#include "engine/landscape/TreeGeometry.h"
#include "tools/coursegen/CourseImages.h"
#include "tools/coursegen/CourseLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace fs = std::filesystem;

namespace CourseGen
{

namespace
{

constexpr double kPiD = 3.14159265358979;

// A fixed random sequence per tree, so every run writes the same files.
struct Rng
{
    uint32_t state;
    double Unit()
    {
        // The multiplication wraps modulo 2^32 by design. Dropping the low 8 bits leaves 24, so
        // the result lies in [0, 1) and never reaches 1. Each call advances the state, so one
        // extra draw changes everything drawn after it for that tree.
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0;
    }
    double Range(double a, double b) { return a + (b - a) * Unit(); }
};

// Keeps four significant digits: 0.123456 becomes "0.1235" and 12.5 stays "12.5". From 10000 on
// the format switches to an exponent.
std::string Num(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.4g", v);
    return buffer;
}

// Curve text: the key count, then (time, value) pairs.
std::string Curve(std::initializer_list<std::pair<double, double>> keys)
{
    // The keys {0, 1} and {1, 0.25} give "2 0 1 1 0.25".
    std::string s = std::to_string(keys.size());
    for (const auto& [t, v] : keys)
        s += " " + Num(t) + " " + Num(v);
    return s;
}

struct Key
{
    double t, x, y, z;
};

// Unlike Curve, a comma precedes each key: "2, 0 0 0 0, 1 0.05 7.2 0".
std::string ShapeText(const std::vector<Key>& keys)
{
    std::string s = std::to_string(keys.size());
    for (const Key& k : keys)
        s += ", " + Num(k.t) + " " + Num(k.x) + " " + Num(k.y) + " " + Num(k.z);
    return s;
}

// One branch element: its shape, radius curve and child branches.
struct BranchPlan
{
    // Written as the Time attribute, the place on the parent branch; the t of the shape keys runs
    // along this branch itself.
    double time = 0.5;
    std::vector<Key> shape;
    // Already formatted by Curve, as AppendBranch copies it unchanged.
    std::string radius;
    std::vector<BranchPlan> children;
};

// Writes the branch and then, inside its element, its children one level deeper, so the nesting of
// the XML mirrors the nesting of the plans.
void AppendBranch(std::string& out, const BranchPlan& b, int indent)
{
    const std::string pad(static_cast<size_t>(indent) * 2, ' ');
    out += pad + "<Branch Time=\"" + Num(b.time) + "\">\n";
    out += pad + "  <Shape>" + ShapeText(b.shape) + "</Shape>\n";
    out += pad + "  <Radius>" + b.radius + "</Radius>\n";
    for (const BranchPlan& c : b.children)
        AppendBranch(out, c, indent + 1);
    out += pad + "</Branch>\n";
}

// A child's shape is written in its own frame, which on a vertical parent maps a world offset
// (right, up, depth) to (-up, right, depth): the frame's X runs back down the parent.
Key Outward(double t, double azimuth, double out, double up)
{
    // With azimuth 0, out 2 and up 1 this gives X = -1, Y = 2, Z = 0. A negative up gives a
    // positive X, which makes the pine's branches sag.
    return {t, -up, out * std::cos(azimuth), out * std::sin(azimuth)};
}

// A twig in its parent branch's frame: forward along the parent is -X, away from it Y and Z.
Key Twig(double t, double forward, double side, double roll)
{
    // The roll turns the twig about its parent's axis. A zero offset gives the origin, where each
    // shape starts.
    return {t, -forward, side * std::cos(roll), side * std::sin(roll)};
}

struct TreeDesign
{
    const char* name;
    std::string barkTexture;
    std::string leafTexture;
    // Both texts are XML fragments that TreeXml pastes in as they are, so they must be well formed
    // on their own.
    std::string levels;
    std::string generators;
    BranchPlan trunk;
};

TreeDesign Oak()
{
    TreeDesign d{"oak", "../textures/tree_bark_oak.dds", "../textures/tree_leaf_oak.dds", "", "", {}};
    // Each design has its own seed, so changing the draws of one tree leaves the other two as they
    // were.
    Rng rng{101};
    d.trunk.shape = {{0, 0, 0, 0}, {0.35, 0.12, 2.4, 0.05}, {0.7, -0.1, 4.8, 0.12}, {1, 0.05, 7.2, 0}};
    d.trunk.radius = Curve({{0, 1.25}, {0.12, 0.85}, {0.6, 0.6}, {1, 0.2}});
    for (int i = 0; i < 8; ++i)
    {
        BranchPlan main;
        // Eight branches from 0.38 to 0.905 of the trunk, shorter towards the top: 3.8 m for the
        // first and 1.7 m for the last, each give or take 0.3.
        main.time = 0.38 + 0.075 * i;
        // A step of 2.4 radians is about 137.5 degrees, so successive branches spread around the
        // trunk and don't stack above one another.
        const double azimuth = i * 2.4 + rng.Range(-0.3, 0.3);
        const double length = 3.8 - 0.3 * i + rng.Range(-0.3, 0.3);
        const double rise = length * rng.Range(0.55, 0.8);
        main.shape = {Outward(0, azimuth, 0, 0), Outward(0.4, azimuth, length * 0.45, rise * 0.55),
                      Outward(1, azimuth, length, rise)};
        main.radius = Curve({{0, 1}, {1, 0.25}});
        for (int k = 0; k < 4; ++k)
        {
            BranchPlan twig;
            twig.time = 0.3 + 0.18 * k;
            // The sign alternates with k, which puts successive twigs on opposite sides of the
            // branch.
            const double roll = (k % 2 ? 1.0 : -1.0) * rng.Range(0.6, 1.2) + rng.Range(-0.4, 0.4);
            const double reach = rng.Range(1.0, 1.6);
            twig.shape = {Twig(0, 0, 0, roll), Twig(0.5, reach * 0.45, reach * 0.35, roll),
                          Twig(1, reach * 0.8, reach * 0.55, roll)};
            twig.radius = Curve({{0, 1}, {1, 0.3}});
            main.children.push_back(twig);
        }
        d.trunk.children.push_back(main);
    }
    // One Level element for each depth of nesting: trunk, main branch, twig. Leaves grow on levels
    // 2 and 1, so the trunk stays bare.
    d.levels = "<Level Sides=\"10\" Radius=\"0.32\" Tesselation=\"0.05\" Tile=\"2 0.6\" Displacement=\"0.02\"/>\n"
               "<Level Sides=\"6\" Radius=\"0.45\" Tesselation=\"0.08\" Tile=\"1 0.8\"/>\n"
               "<Level Sides=\"4\" Radius=\"0.55\" Tesselation=\"0.12\" Tile=\"1 1\"/>\n";
    d.generators =
        "<Leaves Level=\"2\" Start=\"0.1\" Density=\"6\" FrondFreq=\"2\" Length=\"1.1 0.25\" Width=\"1.2 0.2\" "
        "Height=\"0.25 0\" AngleVar=\"0.35\" Roll=\"0.1 0.1\" ForceAccuracy=\"4\" GravityStrength=\"1.2 0.4\" "
        "DisturbanceStrength=\"0.6 0.3\" Blades=\"2\" BladesSeparation=\"0.7 0.1\" NormalsTween=\"0.7\" "
        "TessLength=\"0.04\" TessWidth=\"0.05\">\n"
        "  <Length>" +
        Curve({{0, 1}, {1, 0.7}}) +
        "</Length>\n"
        "  <Contour>" +
        Curve({{0, 0}, {0.5, 0.35}, {1, 0}}) +
        "</Contour>\n"
        "</Leaves>\n"
        "<Leaves Level=\"1\" Start=\"0.4\" Density=\"3\" Length=\"1.2 0.2\" Width=\"1.2 0.2\" AngleVar=\"0.3\" "
        "ForceAccuracy=\"4\" GravityStrength=\"1 0.3\" DisturbanceStrength=\"0.5 0.2\" Blades=\"2\" "
        "BladesSeparation=\"0.7 0.1\" NormalsTween=\"0.7\" TessLength=\"0.04\">\n"
        "  <Length>" +
        Curve({{0, 1}, {1, 0.8}}) +
        "</Length>\n"
        "</Leaves>\n";
    return d;
}

TreeDesign Pine()
{
    TreeDesign d{"pine", "../textures/tree_bark_pine.dds", "../textures/tree_leaf_pine.dds", "", "", {}};
    Rng rng{202};
    d.trunk.shape = {{0, 0, 0, 0}, {0.5, 0.1, 6, 0.05}, {1, 0.15, 12.5, 0.1}};
    d.trunk.radius = Curve({{0, 1.2}, {0.08, 0.9}, {1, 0.05}});
    const int whorls = 11;
    for (int w = 0; w < whorls; ++w)
    {
        // 0.7 * w is already a double, so the division keeps its fraction: w = 5 gives 0.22 + 0.35
        // = 0.57. The whorls span 0.22 to 0.92 of the trunk.
        const double height = 0.22 + 0.7 * w / (whorls - 1);
        // The bottom whorl is 3.7 m long and the top one 3.4 * 0.15 + 0.3 = 0.81 m, which gives
        // the cone shape.
        const double length = 3.4 * (1.0 - 0.85 * w / (whorls - 1)) + 0.3;
        const int count = 5;
        for (int i = 0; i < count; ++i)
        {
            BranchPlan b;
            b.time = height + rng.Range(-0.01, 0.01);
            // Five branches stand 72 degrees apart. The 0.5 * w turns each whorl by half a step,
            // 36 degrees, so its branches lie over the gaps of the one below.
            const double azimuth = (i + 0.5 * w) * 2.0 * kPiD / count + rng.Range(-0.25, 0.25);
            // The middle sags by 12 % of the length but the tip only by 5 %, so the branch curves
            // up again at its end.
            b.shape = {Outward(0, azimuth, 0, 0), Outward(0.5, azimuth, length * 0.5, -length * 0.12),
                       Outward(1, azimuth, length, -length * 0.05)};
            b.radius = Curve({{0, 1}, {1, 0.2}});
            d.trunk.children.push_back(b);
        }
    }
    // Two levels are enough here, since the whorl branches have no children. Needles sit on level
    // 1 and, from 0.8 upwards, on the trunk's tip.
    d.levels = "<Level Sides=\"8\" Radius=\"0.28\" Tesselation=\"0.05\" Tile=\"2 0.5\" Displacement=\"0.015\"/>\n"
               "<Level Sides=\"4\" Radius=\"0.35\" Tesselation=\"0.1\" Tile=\"1 1\"/>\n";
    d.generators =
        "<Needles Level=\"1\" Start=\"0.05\" Density=\"5\" Length=\"0.8 0.15\" Width=\"0.55 0.1\" AngleVar=\"0.2\" "
        "ForceAccuracy=\"3\" GravityStrength=\"0.6 0.2\" DisturbanceStrength=\"0.3 0.2\" Blades=\"3\" "
        "BladesSeparation=\"1 0\" NormalsTween=\"0.5\" TessLength=\"0.05\">\n"
        "  <Length>" +
        Curve({{0, 1}, {1, 0.55}}) +
        "</Length>\n"
        "  <Angle>" +
        Curve({{0, 0.65}, {1, 0.75}}) +
        "</Angle>\n"
        "</Needles>\n"
        "<Needles Level=\"0\" Start=\"0.8\" Density=\"6\" Length=\"0.7 0.1\" Width=\"0.5 0.1\" ForceAccuracy=\"3\" "
        "Blades=\"3\" BladesSeparation=\"1 0\" NormalsTween=\"0.5\" TessLength=\"0.05\">\n"
        "  <Length>" +
        Curve({{0, 1}, {1, 0.5}}) +
        "</Length>\n"
        "  <Angle>" +
        Curve({{0, 0.6}, {1, 0.8}}) +
        "</Angle>\n"
        "</Needles>\n";
    return d;
}

TreeDesign Birch()
{
    TreeDesign d{"birch", "../textures/tree_bark_birch.dds", "../textures/tree_leaf_birch.dds", "", "", {}};
    Rng rng{303};
    d.trunk.shape = {{0, 0, 0, 0}, {0.4, -0.1, 3.6, 0.08}, {0.75, 0.12, 6.6, -0.05}, {1, 0.05, 9, 0}};
    d.trunk.radius = Curve({{0, 1.15}, {0.1, 0.9}, {1, 0.15}});
    for (int i = 0; i < 9; ++i)
    {
        BranchPlan main;
        main.time = 0.42 + 0.065 * i;
        const double azimuth = i * 2.4 + rng.Range(-0.3, 0.3);
        const double length = 2.8 - 0.18 * i + rng.Range(-0.2, 0.2);
        // Rises faster than it spreads at first (0.55 against 0.35 of the length), then bends
        // outwards.
        main.shape = {Outward(0, azimuth, 0, 0), Outward(0.5, azimuth, length * 0.35, length * 0.55),
                      Outward(1, azimuth, length * 0.75, length * 0.85)};
        main.radius = Curve({{0, 1}, {1, 0.25}});
        for (int k = 0; k < 3; ++k)
        {
            BranchPlan twig;
            twig.time = 0.35 + 0.22 * k;
            const double roll = (k % 2 ? 1.0 : -1.0) * rng.Range(0.8, 1.4);
            const double reach = rng.Range(1.0, 1.5);
            // Hanging twigs: out from the branch, then down.
            twig.shape = {
                {0, 0, 0, 0},
                {0.4, -reach * 0.15 + reach * 0.3, reach * 0.3 * std::cos(roll), reach * 0.3 * std::sin(roll)},
                {1, reach * 0.9, reach * 0.45 * std::cos(roll), reach * 0.45 * std::sin(roll)}};
            twig.radius = Curve({{0, 1}, {1, 0.3}});
            main.children.push_back(twig);
        }
        d.trunk.children.push_back(main);
    }
    d.levels = "<Level Sides=\"8\" Radius=\"0.17\" Tesselation=\"0.05\" Tile=\"1 0.4\"/>\n"
               "<Level Sides=\"5\" Radius=\"0.45\" Tesselation=\"0.08\" Tile=\"1 0.6\"/>\n"
               "<Level Sides=\"3\" Radius=\"0.5\" Tesselation=\"0.12\" Tile=\"1 1\"/>\n";
    d.generators =
        "<Leaves Level=\"2\" Start=\"0.05\" Density=\"9\" FrondFreq=\"2\" Length=\"0.9 0.2\" Width=\"0.8 0.1\" "
        "AngleVar=\"0.3\" "
        "ForceAccuracy=\"4\" GravityStrength=\"2.2 0.5\" DisturbanceStrength=\"0.5 0.3\" Blades=\"2\" "
        "BladesSeparation=\"0.6 0.1\" NormalsTween=\"0.6\" TessLength=\"0.04\">\n"
        "  <Angle>" +
        Curve({{0, 0.35}, {1, 0.35}}) +
        "</Angle>\n"
        "</Leaves>\n"
        "<Leaves Level=\"1\" Start=\"0.35\" Density=\"5\" Length=\"0.9 0.2\" Width=\"0.8 0.1\" AngleVar=\"0.3\" "
        "ForceAccuracy=\"4\" GravityStrength=\"2 0.5\" Blades=\"2\" BladesSeparation=\"0.6 0.1\" "
        "NormalsTween=\"0.6\" TessLength=\"0.04\"/>\n";
    return d;
}

// The result still holds one @ROOTj@ and one @WORLDj@ mark per view. WriteDemoTrees must replace
// them all before the text can serve as a finished tree file.
std::string TreeXml(const TreeDesign& d, const DemoTree& placed)
{
    std::string s = "<Tree Ver=\"" + std::to_string(kTreeVersion) + "\">\n";
    // The texture paths start with "../" because the XML lies in "trees", beside the "textures"
    // folder.
    s += "<Material BranchA=\"" + d.barkTexture + "\" BranchN=\"$flat_dxt5nm\" LeafA=\"" + d.leafTexture +
         "\" LeafN=\"$flat_dxt5nm\" AlphaRef=\"0.5\" Wind=\"1\"/>\n";
    s += "<CardViews Views=\"3\" TopView=\"true\">\n";
    for (int j = 0; j < kCardViews; ++j)
    {
        // Filled in by the card pass once the tree's extent is known.
        s += "  <View" + std::to_string(j) + "><Poly Pos=\"" + std::to_string(placed.atlasPos[j][0]) + " " +
             std::to_string(placed.atlasPos[j][1]) + "\" Size=\"" + std::to_string(kCardCell) + " " +
             std::to_string(kCardCell) + "\" Root=\"@ROOT" + std::to_string(j) + "@\" World=\"@WORLD" +
             std::to_string(j) +
             "@\" NPoints=\"4\"><P Pos=\"0 0\"/><P Pos=\"1 0\"/><P Pos=\"1 1\"/>"
             "<P Pos=\"0 1\"/></Poly></View" +
             std::to_string(j) + ">\n";
    }
    s += "</CardViews>\n<FrondGenerators>\n" + d.generators + "</FrondGenerators>\n<Branches>\n";
    AppendBranch(s, d.trunk, 1);
    s += "</Branches>\n<Levels>\n" + d.levels + "</Levels>\n</Tree>\n";
    return s;
}

// ---- Textures ----

uint8_t Byte(double v)
{
    // Clamping comes before the cast because converting an out-of-range double to uint8_t is
    // undefined. The fraction is cut off, not rounded: 127.5 becomes 127.
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

Rgba Bark(const uint8_t base[3], uint32_t seed, bool birch)
{
    Rgba img(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            // Fissures run along the branch (v); the noise lattice repeats with the tile.
            const double n = Noise2((x % 128) / 6.0, y / 24.0, seed) * 0.6 + Noise2(x / 2.0, y / 5.0, seed + 1) * 0.4;
            // The weights 0.6 and 0.4 keep n within -1 to 1, so the shade stays between 0.65 and
            // 1.35.
            double shade = 1.0 + 0.35 * n;
            if (birch)
            {
                // This noise is stretched four times as far in x as in y, which turns the dark
                // marks into bands across the trunk, against the grain of the fissures.
                const double mark = Noise2(x / 10.0, y / 2.5, seed + 2);
                shade = mark > 0.45 ? 0.25 : 1.0 + 0.08 * n;
            }
            uint8_t* px = img.At(x, y);
            for (int c = 0; c < 3; ++c)
                px[c] = Byte(base[c] * shade);
            px[3] = 255;
        }
    return img;
}

// Leaves along the blade: u runs across it, v along it.
Rgba Leaves(const uint8_t base[3], uint32_t seed, int kind)
{
    Rgba img(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            const double u = (x + 0.5) / 128.0 - 0.5;
            // v counts from the top row here, while Sample reads v from the bottom, so the picture
            // is flipped along the blade when a card is drawn.
            const double v = (y + 0.5) / 128.0;
            double alpha = 0.0;
            double shade = 1.0;
            if (kind == 1)
            {
                // Needles: thin strokes leaning out from the middle.
                const double along = v * 14.0 + std::fabs(u) * 10.0;
                // The strokes repeat each time the sum grows by 1, and a distance below 0.3 from
                // the middle of the period fills 60 % of it. Using |u| mirrors the lean on both
                // sides.
                const double stroke = std::fabs(along - std::floor(along) - 0.5);
                alpha = std::fabs(u) < 0.47 && stroke < 0.3 ? 1.0 : 0.0;
                shade = 0.8 + 0.4 * std::fabs(u);
            }
            else
            {
                // Leaves in pairs along a stem: an ellipse on either side of it.
                const int pairs = kind == 0 ? 3 : 5;
                const double cell = v * pairs;
                // Runs from -0.5 to 0.5 within each pair's share of the blade. As b is 0.45, a
                // leaf ends 0.05 short at either end, leaving a gap between pairs.
                const double local = cell - std::floor(cell) - 0.5;
                // Measured from a leaf's centre at |u| = 0.22. With a = 0.27 the leaf spans -0.05
                // to 0.49, so it meets its partner over the stem and stays inside the texture's
                // edge.
                const double side = std::fabs(u) - 0.22;
                const double a = kind == 0 ? 0.27 : 0.24;
                const double b = 0.45;  // of a leaf's share of the blade's length
                const double e = (side * side) / (a * a) + (local * local) / (b * b);
                const bool stem = std::fabs(u) < 0.015;
                alpha = e < 1.0 || stem ? 1.0 : 0.0;
                shade = e < 1.0 ? 0.75 + 0.35 * (1.0 - e) + 0.1 * Noise2(x / 4.0, y / 4.0, seed) : 0.6;
            }
            uint8_t* px = img.At(x, y);
            // Colour is written where the alpha is 0 as well, so averaging in the mip chain mixes
            // leaf colour, not white, into the cut edges.
            for (int c = 0; c < 3; ++c)
                px[c] = Byte(base[c] * shade);
            px[3] = alpha > 0.5 ? 255 : 0;
        }
    return img;
}

// ---- Card pictures ----

struct View
{
    Zek::Vector3 right, up, forward;  // forward points from the camera into the picture
};

View SideView(double headingDegrees)
{
    // Heading 0 puts the camera on the +Z side looking along -Z with +X to the right; heading 90
    // puts it on +X looking along -X.
    const float h = static_cast<float>(headingDegrees * kPiD / 180.0);
    // The camera stands at the heading (atan2(x, z)) from the tree and looks back at it.
    const Zek::Vector3 forward(-std::sin(h), 0.0f, -std::cos(h));
    return {Zek::Vector3(std::cos(h), 0.0f, -std::sin(h)), Zek::Vector3(0, 1, 0), forward};
}

// Looks straight down with +X to the right and -Z at the top of the picture, which matches a side
// view at heading 0 tipped over from above.
View TopView()
{
    return {Zek::Vector3(1, 0, 0), Zek::Vector3(0, 0, -1), Zek::Vector3(0, -1, 0)};
}

Zek::Vector3 Sample(const Rgba& img, float u, float v, bool wrap, uint8_t& alpha)
{
    auto index = [&](float c, int size)
    {
        int i = static_cast<int>(std::floor(c * static_cast<float>(size)));
        if (wrap)
            i = ((i % size) + size) % size;
        return std::clamp(i, 0, size - 1);
    };
    // Texture rows are stored top first; v runs from the bottom.
    const uint8_t* px = img.At(index(u, img.width), img.height - 1 - index(v, img.height));
    alpha = px[3];
    return Zek::Vector3(px[0], px[1], px[2]);
}

struct Canvas
{
    int size;
    // Starts at 1e30, so the first surface drawn at a pixel always passes the depth test.
    std::vector<float> depth;
    Rgba colour;
    Rgba normal;
    explicit Canvas(int s) : size(s), depth(static_cast<size_t>(s) * s, 1e30f), colour(s, s), normal(s, s) {}
};

struct Projection
{
    View view;
    float originR, originU, scale;  // picture pixel = (r - originR, originU - u) * scale
};

// Draws triangles in an orthographic view with a depth test. Bark and leaves go into the same
// canvas in two calls and share its depth buffer, so they hide each other correctly whichever is
// drawn first.
void DrawMesh(Canvas& canvas, const Projection& p, const Zek::TPodArray<MeshVertex>& vertices,
              const Zek::TPodArray<uint16_t>& indices, const Rgba& texture, bool leaf)
{
    const Zek::Vector3 sun = Zek::Normalized(Zek::Vector3(0.4f, 0.8f, 0.35f));
    for (int j = 0; j + 2 < indices.Count(); j += 3)
    {
        const MeshVertex* v[3] = {&vertices[indices[j]], &vertices[indices[j + 1]], &vertices[indices[j + 2]]};
        float sx[3], sy[3], sz[3];
        for (int k = 0; k < 3; ++k)
        {
            sx[k] = (v[k]->position.Dot(p.view.right) - p.originR) * p.scale;
            sy[k] = (p.originU - v[k]->position.Dot(p.view.up)) * p.scale;
            sz[k] = v[k]->position.Dot(p.view.forward);
        }
        // Twice the signed area. The weights below are divided by it, so both windings give
        // positive weights inside and triangles are drawn from either side. Slivers seen edge-on
        // are skipped before they can cause a division by nearly zero.
        const float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
        if (std::fabs(area) < 1e-8f)
            continue;
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({sx[0], sx[1], sx[2]}))));
        const int x1 = std::min(canvas.size - 1, static_cast<int>(std::ceil(std::max({sx[0], sx[1], sx[2]}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({sy[0], sy[1], sy[2]}))));
        const int y1 = std::min(canvas.size - 1, static_cast<int>(std::ceil(std::max({sy[0], sy[1], sy[2]}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
            {
                // Samples at the pixel's centre; a centre exactly on an edge counts as inside.
                const float px = x + 0.5f, py = y + 0.5f;
                const float w0 = ((sx[1] - px) * (sy[2] - py) - (sx[2] - px) * (sy[1] - py)) / area;
                const float w1 = ((sx[2] - px) * (sy[0] - py) - (sx[0] - px) * (sy[2] - py)) / area;
                const float w2 = 1.0f - w0 - w1;
                if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f)
                    continue;
                const float z = w0 * sz[0] + w1 * sz[1] + w2 * sz[2];
                float& depth = canvas.depth[static_cast<size_t>(y) * canvas.size + x];
                if (z >= depth)
                    continue;
                const float u = w0 * v[0]->uv.x + w1 * v[1]->uv.x + w2 * v[2]->uv.x;
                const float tv = w0 * v[0]->uv.y + w1 * v[1]->uv.y + w2 * v[2]->uv.y;
                uint8_t alpha;
                // Bark tiles along the branch and must wrap. A leaf texture is clamped, so one
                // edge doesn't bleed in from the opposite one.
                const Zek::Vector3 texel = Sample(texture, u, tv, !leaf, alpha);
                // This test has to come before the depth is stored. Otherwise the clear parts of a
                // leaf would hide whatever lies behind them.
                if (leaf && alpha < 128)
                    continue;
                Zek::Vector3 n = Zek::Normalized(v[0]->normal * w0 + v[1]->normal * w1 + v[2]->normal * w2);
                // forward points away from the camera, so a positive product means the normal
                // faces away. Leaves are seen from both sides and are lit as if facing the viewer.
                if (leaf && n.Dot(p.view.forward) > 0.0f)
                    n = -n;
                const float grey = (w0 * v[0]->colour.r + w1 * v[1]->colour.r + w2 * v[2]->colour.r) / 255.0f;
                // Runs from 0.5 in shade to 1.1 in full sun; Byte caps any colour this lifts above
                // 255.
                const float light = 0.5f + 0.6f * std::max(0.0f, n.Dot(sun));
                depth = z;
                uint8_t* c = canvas.colour.At(x, y);
                c[0] = Byte(texel.x * grey * light);
                c[1] = Byte(texel.y * grey * light);
                c[2] = Byte(texel.z * grey * light);
                c[3] = 255;
                // View-space normal: right, up, towards the camera.
                uint8_t* nn = canvas.normal.At(x, y);
                nn[0] = Byte(127.5 + 127.5 * n.Dot(p.view.right));
                nn[1] = Byte(127.5 + 127.5 * n.Dot(p.view.up));
                // The minus sign turns the forward axis round, so a normal pointing at the camera
                // gives 255 in blue.
                nn[2] = Byte(127.5 - 127.5 * n.Dot(p.view.forward));
                nn[3] = 255;
            }
    }
}

struct CardFrame
{
    float worldX, worldY;  // metres the cell covers
    float rootX, rootY;    // the tree's base in the cell, 0..1 from the bottom left
};

// Draws one view of the tree into its atlas cell (twice the size, then halved for smooth edges).
CardFrame DrawCard(Rgba& atlas, Rgba& normals, const int cell[2], const View& view, bool top, const TreeGeometry& g,
                   const Rgba& bark, const Rgba& leaf, const uint8_t background[3])
{
    float maxR = 0.0f, minU = 1e30f, maxU = -1e30f;
    auto extent = [&](const Zek::TPodArray<MeshVertex>& vs)
    {
        for (const MeshVertex& v : vs)
        {
            // The largest distance to either side of the axis, not the width, so the trunk's base
            // stays in the middle of the cell even for a lopsided tree.
            maxR = std::max(maxR, std::fabs(v.position.Dot(view.right)));
            minU = std::min(minU, v.position.Dot(view.up));
            maxU = std::max(maxU, v.position.Dot(view.up));
            if (top)
                maxR = std::max(maxR, std::fabs(v.position.Dot(view.up)));
        }
    };
    extent(g.branchVertices);
    extent(g.frondVertices);
    // Cells are square, so the larger of width and height decides. The extra 4 % leaves a margin
    // around the tree.
    float size = top ? 2.0f * maxR : std::max(2.0f * maxR, maxU - minU);
    size *= 1.04f;
    const int px = kCardCell * 2;
    // The side view starts 2 % of the size below the lowest point. For a tree from 0 to 10 m with
    // a reach of 3 m, size is 10.4, originU 10.192 and the bottom edge -0.208.
    Projection p{view, -size * 0.5f, top ? size * 0.5f : minU + size - size * 0.02f, px / size};
    Canvas canvas(px);
    for (int i = 0; i < px * px; ++i)
    {
        uint8_t* c = &canvas.colour.pixels[static_cast<size_t>(i) * 4];
        // The empty part takes the leaf colour with alpha 0, so halving the picture blends the
        // outline into a leaf tone. The normals start out facing the camera.
        c[0] = background[0];
        c[1] = background[1];
        c[2] = background[2];
        c[3] = 0;
        uint8_t* n = &canvas.normal.pixels[static_cast<size_t>(i) * 4];
        n[0] = 128;
        n[1] = 128;
        n[2] = 255;
        n[3] = 255;
    }
    DrawMesh(canvas, p, g.branchVertices, g.branchIndices, bark, false);
    DrawMesh(canvas, p, g.frondVertices, g.frondIndices, leaf, true);
    const Rgba colour = Downsample(canvas.colour);
    const Rgba normal = Downsample(canvas.normal);
    // The cell's bottom row lies cell[1] rows above the atlas's last row.
    const int top0 = kCardAtlasSize - cell[1] - kCardCell;
    for (int y = 0; y < kCardCell; ++y)
    {
        std::memcpy(atlas.At(cell[0], top0 + y), colour.At(0, y), kCardCell * 4);
        std::memcpy(normals.At(cell[0], top0 + y), normal.At(0, y), kCardCell * 4);
    }
    CardFrame f;
    f.worldX = size;
    f.worldY = size;
    f.rootX = 0.5f;
    // A side view's base (height 0) sits as far up the cell as the cell reaches below it.
    f.rootY = top ? 0.5f : (0.0f - (p.originU - size)) / size;
    return f;
}

// Replaces the first match only and leaves the text alone when there is none. That is enough here,
// as each mark occurs once.
void Replace(std::string& text, const std::string& what, const std::string& with)
{
    const size_t at = text.find(what);
    if (at != std::string::npos)
        text.replace(at, what.size(), with);
}

// Least significant byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02
// 01.
void PutLE32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& out, float f)
{
    uint32_t bits;
    // memcpy reads the bit pattern without breaking the aliasing rules, as a pointer cast would.
    std::memcpy(&bits, &f, 4);
    PutLE32(out, bits);
}

// Writes 52 bytes per vertex: three floats, four colour bytes, nine floats. Going field by field
// keeps the layout independent of padding or member order in MeshVertex.
void PutVertices(std::vector<uint8_t>& out, const Zek::TPodArray<MeshVertex>& vs)
{
    for (const MeshVertex& v : vs)
    {
        for (float f : {v.position.x, v.position.y, v.position.z})
            PutFloat(out, f);
        out.insert(out.end(), {v.colour.r, v.colour.g, v.colour.b, v.colour.a});
        for (float f :
             {v.normal.x, v.normal.y, v.normal.z, v.uv.x, v.uv.y, v.tangent.x, v.tangent.y, v.tangent.z, v.tangent.w})
            PutFloat(out, f);
    }
}

void PutIndices(std::vector<uint8_t>& out, const Zek::TPodArray<uint16_t>& is)
{
    for (uint16_t i : is)
    {
        out.push_back(static_cast<uint8_t>(i));
        out.push_back(static_cast<uint8_t>(i >> 8));
    }
}

// The cache file the game reads in place of generating the tree.
bool SaveTreeCache(const std::string& path, const TreeGeometry& g)
{
    // The four counts precede the arrays, so a reader knows the size of each block in advance. The
    // bounds close the file. Changing the order or width of a field here means changing the reader
    // with it.
    std::vector<uint8_t> out;
    PutLE32(out, 2);
    PutLE32(out, 0);
    PutLE32(out, static_cast<uint32_t>(g.branchVertices.Count()));
    PutLE32(out, static_cast<uint32_t>(g.branchIndices.Count()));
    PutLE32(out, static_cast<uint32_t>(g.frondVertices.Count()));
    PutLE32(out, static_cast<uint32_t>(g.frondIndices.Count()));
    PutVertices(out, g.branchVertices);
    PutIndices(out, g.branchIndices);
    PutVertices(out, g.frondVertices);
    PutIndices(out, g.frondIndices);
    for (float f : {g.bounds.min.x, g.bounds.min.y, g.bounds.min.z, g.bounds.max.x, g.bounds.max.y, g.bounds.max.z})
        PutFloat(out, f);
    return SaveBytes(path, out.data(), out.size());
}

struct TreeColours
{
    uint8_t bark[3];
    uint8_t leaf[3];
    // Passed to Leaves as kind: 1 draws needles, 0 three pairs of leaves and 2 five pairs.
    int leafKind;
};

}  // namespace

std::vector<DemoTree> DemoTrees()
{
    std::vector<DemoTree> trees(3);
    // This order also ties the trees to the designs and colours arrays in WriteDemoTrees, which
    // are matched by index; a new tree has to be added to all three.
    const char* names[] = {"trees/oak.xml", "trees/pine.xml", "trees/birch.xml"};
    for (int i = 0; i < 3; ++i)
    {
        trees[i].file = names[i];
        for (int j = 0; j < kCardViews; ++j)
        {
            // One atlas column per view and one row per tree, rows counted from the bottom as
            // DrawCard expects.
            trees[i].atlasPos[j][0] = j * kCardCell;
            trees[i].atlasPos[j][1] = i * kCardCell;
        }
    }
    return trees;
}

// A failed write or load makes the result false but doesn't stop the run, so the remaining files
// are still attempted. Failure to create a folder is different: these create_directories calls
// throw.
bool WriteDemoTrees(const fs::path& course)
{
    fs::create_directories(course / "trees");
    fs::create_directories(course / "textures");
    fs::create_directories(course / "foliage");
    const std::vector<DemoTree> placed = DemoTrees();
    const TreeDesign designs[] = {Oak(), Pine(), Birch()};
    const TreeColours colours[] = {
        {{96, 78, 60}, {78, 118, 46}, 0},
        {{110, 70, 48}, {46, 82, 48}, 1},
        {{226, 222, 212}, {120, 156, 62}, 2},
    };

    Rgba atlas(kCardAtlasSize, kCardAtlasSize);
    Rgba normals(kCardAtlasSize, kCardAtlasSize);
    for (size_t i = 0; i < atlas.pixels.size(); i += 4)
    {
        // A new image is opaque white. The atlas is made transparent and the normals flat, so
        // cells without a card hold neutral values.
        atlas.pixels[i + 3] = 0;
        normals.pixels[i] = 128;
        normals.pixels[i + 1] = 128;
        normals.pixels[i + 2] = 255;
    }

    bool ok = true;
    for (size_t i = 0; i < std::size(designs); ++i)
    {
        const TreeDesign& d = designs[i];
        const TreeColours& c = colours[i];
        const Rgba bark = Bark(c.bark, 40 + static_cast<uint32_t>(i), i == 2);
        const Rgba leaf = Leaves(c.leaf, 50 + static_cast<uint32_t>(i), c.leafKind);
        ok &= SaveDxt1Dds((course / "textures" / ("tree_bark_" + std::string(d.name) + ".dds")).string(), bark);
        ok &= SaveDxt5Dds((course / "textures" / ("tree_leaf_" + std::string(d.name) + ".dds")).string(), leaf);

        // Generate once to measure the tree for its cards, then write the file with the card frames.
        std::string xml = TreeXml(d, placed[i]);
        const std::string path = (course / placed[i].file).string();
        // The draft gets zeros for the frames so that it parses, while xml keeps its marks for the
        // measured values.
        std::string draft = xml;
        for (int j = 0; j < kCardViews; ++j)
        {
            Replace(draft, "@ROOT" + std::to_string(j) + "@", "0 0");
            Replace(draft, "@WORLD" + std::to_string(j) + "@", "0 0");
        }
        // Must be on disk before LoadXml, which is given the path and not the text.
        ok &= SaveBytes(path, draft.data(), draft.size());
        CTree tree;
        TreeGeometry geometry;
        TreeBuildData data;
        if (tree.LoadXml(path.c_str(), true) != kTreeVersion)
        {
            ok = false;
            // Skips the cards and the cache of this tree; the draft with its zero frames stays on
            // disk.
            continue;
        }
        tree.Generate(data, geometry);
        ok &= geometry.branchVertices.Count() > 0 && geometry.frondVertices.Count() > 0;

        // Three side views 120 degrees apart, then the top view, which has to stay at index 3
        // because the call below recognises it by that.
        const View views[kCardViews] = {SideView(0), SideView(120), SideView(240), TopView()};
        for (int j = 0; j < kCardViews; ++j)
        {
            const CardFrame f =
                DrawCard(atlas, normals, placed[i].atlasPos[j], views[j], j == 3, geometry, bark, leaf, c.leaf);
            Replace(xml, "@ROOT" + std::to_string(j) + "@", Num(f.rootX) + " " + Num(f.rootY));
            Replace(xml, "@WORLD" + std::to_string(j) + "@", Num(f.worldX) + " " + Num(f.worldY));
        }
        // Overwrites the draft. Only the card frames differ between the two, so the geometry
        // generated from the draft is the one stored in the cache.
        ok &= SaveBytes(path, xml.data(), xml.size());
        ok &= SaveTreeCache(ReplaceExtension(path.c_str(), "bin").GetBuffer(), geometry);
    }
    // Written after the loop, since every tree adds its row to the shared atlas. The colours need
    // DXT5 for their alpha; the normals are opaque, so DXT1 is enough.
    ok &= SaveDxt5Dds((course / "foliage" / "dif.dds").string(), atlas);
    ok &= SaveDxt1Dds((course / "foliage" / "nrm.dds").string(), normals);
    return ok;
}

}  // namespace CourseGen
