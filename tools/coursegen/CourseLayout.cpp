/*
 * Lays out the demo course from a fixed table and answers, for a point in metres, how high the
 * ground is and which surface covers it. The course is built once, on the first GetCourse call,
 * and that build also fills gHoleBoxes, which both course queries use to skip distant holes, so
 * they fetch the course before reading the boxes. Heights start as rolling ground and are reshaped
 * by greens, tees, bunkers and, last, the pond. Surfaces are picked by rank among overlapping
 * shapes, with paths and rough left for unclaimed ground.
 */
#include "tools/coursegen/CourseLayout.h"

#include <algorithm>
#include <cmath>

namespace CourseGen
{

namespace
{
constexpr double kPi = 3.14159265358979323846;

// e0 and e1 must differ, as their gap is the divisor. The slope is zero at both ends, so shapes
// blended with it join the surrounding ground without a crease.
double Smoothstep(double e0, double e1, double x)
{
    double t = (x - e0) / (e1 - e0);
    t = t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
    return t * t * (3.0 - 2.0 * t);
}

double Lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

// The unsigned casts let negative cells and large products wrap modulo 2^32 with a defined result,
// where signed products could overflow.
uint32_t Hash(int32_t x, int32_t z, uint32_t seed)
{
    uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(z) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return h;
}

// Scales the low 16 bits of the hash: 0 gives -1, and 65535 gives 65535 / 32767.5 - 1 = 1.
double Lattice(int32_t x, int32_t z, uint32_t seed)
{
    return static_cast<double>(Hash(x, z, seed) & 0xFFFFu) / 32767.5 - 1.0;
}

// Distance from p to the segment a-b, and the position along it (0..1).
double SegmentDistance(const Vec2& p, const Vec2& a, const Vec2& b, double* along = nullptr)
{
    const double dx = b.x - a.x, dz = b.z - a.z;
    const double len2 = dx * dx + dz * dz;
    // A segment of zero length counts as its point a, which avoids dividing by zero.
    double t = len2 > 0.0 ? ((p.x - a.x) * dx + (p.z - a.z) * dz) / len2 : 0.0;
    t = t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
    if (along)
        *along = t;
    const double ex = a.x + dx * t - p.x, ez = a.z + dz * t - p.z;
    return std::sqrt(ex * ex + ez * ez);
}

Vec2 Add(const Vec2& a, const Vec2& d, double s)
{
    return Vec2{a.x + d.x * s, a.z + d.z * s};
}

// East (1, 0) gives (0, 1) and west (-1, 0) gives (0, -1), so a positive offset changes sides in z
// with the direction of play.
Vec2 Perp(const Vec2& d)
{
    return Vec2{-d.z, d.x};
}

// Distance outside the tee box (0 inside): from 4 m behind the back tee to 4 m past the front one.
double TeeBoxDistance(const Hole& h, double x, double z)
{
    const double rx = x - h.tee.x, rz = z - h.tee.z;
    // u runs along the hole and v across it. A point 30 m down the line of a par 3 lies 6 m
    // outside, since the front is at 20 + 4; on longer holes the front is at 34 and the same point
    // is inside.
    const double u = rx * h.dir.x + rz * h.dir.z;
    const double v = rx * -h.dir.z + rz * h.dir.x;
    const double front = (h.par == 3 ? 20.0 : 30.0) + 4.0;
    const double du = u < -4.0 ? -4.0 - u : u > front ? u - front : 0.0;
    const double dv = std::fabs(v) > 5.0 ? std::fabs(v) - 5.0 : 0.0;
    return std::sqrt(du * du + dv * dv);
}

double NaturalHeight(double x, double z)
{
    const double n = 3.2 * std::sin(x * 0.0105 + 0.7) * std::cos(z * 0.0088 - 0.4) +
                     1.6 * std::sin(x * 0.021 - z * 0.016 + 1.3) + 0.45 * Noise2(x / 23.0, z / 23.0, 7);
    // Fades the relief out over the last 45 m, so the ground meets the flat base height at the
    // border of the block.
    const double edge = std::min(std::min(x, z), std::min(kBlockSize - x, kBlockSize - z));
    return kBaseHeight + n * Smoothstep(0.0, 45.0, edge);
}

// Takes metres from the fairway start and returns 12.5 to 17.5; the hole number shifts the wave,
// so neighbouring holes get different outlines.
double FairwayHalfWidth(const Hole& h, double s)
{
    return 15.0 + 2.5 * std::sin(s * 0.05 + h.number);
}

struct Box
{
    double x0, z0, x1, z1;
    bool Contains(double x, double z) const { return x >= x0 && x <= x1 && z >= z0 && z <= z1; }
};

// One box per hole, in the order of Course::holes, filled by BuildCourse. The queries index both
// with the same i.
std::vector<Box> gHoleBoxes;

Course BuildCourse()
{
    struct Def
    {
        double teeX, z, greenX;
        int par, strokeIndex;
    };
    // Seven rows of holes, alternately east and west; the practice ground lies south of them.
    const Def defs[18] = {
        {300, 700, 600, 4, 7},  {640, 700, 790, 3, 15}, {960, 820, 650, 4, 3},  {610, 820, 190, 5, 1},
        {60, 940, 200, 3, 17},  {240, 940, 560, 4, 9},  {600, 940, 900, 4, 5},  {960, 580, 800, 3, 13},
        {760, 580, 320, 5, 11}, {60, 460, 360, 4, 8},   {400, 460, 530, 3, 18}, {570, 460, 900, 4, 4},
        {960, 340, 530, 5, 2},  {490, 340, 340, 3, 12}, {300, 340, 60, 4, 16},  {60, 220, 350, 4, 10},
        {390, 220, 535, 3, 14}, {560, 220, 970, 5, 6},
    };
    Course c;
    for (int i = 0; i < 18; ++i)
    {
        const Def& d = defs[i];
        Hole h;
        h.number = i + 1;
        h.par = d.par;
        h.strokeIndex = d.strokeIndex;
        h.tee = Vec2{d.teeX, d.z};
        h.green = Vec2{d.greenX, d.z};
        h.length = std::fabs(d.greenX - d.teeX);
        h.dir = Vec2{d.greenX > d.teeX ? 1.0 : -1.0, 0.0};
        const Vec2 p = Perp(h.dir);
        const double side = (i % 2 == 0) ? 1.0 : -1.0;
        h.tees[3] = h.tee;
        h.tees[2] = Add(h.tee, h.dir, 8.0);
        h.tees[1] = Add(h.tee, h.dir, 16.0);
        h.tees[0] = Add(h.tee, h.dir, h.par == 3 ? 20.0 : 30.0);
        // The first tee sits at 12 m; the others on their ground rounded to a quarter metre.
        h.teeHeight = i == 0 ? 12.0 : std::round(NaturalHeight(h.tee.x, h.tee.z) * 4.0) / 4.0;
        // Short par 4s pull the marker back to 70 m before the green: hole 15 is 240 m long, so
        // its aim lies at min(230, 170) = 170 m.
        h.aim = Add(h.tee, h.dir, h.par == 5 ? 270.0 : std::min(230.0, h.length - 70.0));
        h.greenShape = Ellipse{h.green, h.par == 3 ? 13.0 : 15.0, h.par == 3 ? 11.0 : 12.0, h.dir};
        h.pins = {Add(h.green, h.dir, -5.0), Add(h.green, p, 4.0 * side),
                  Add(Add(h.green, h.dir, 5.0), p, -3.0 * side)};
        h.bunkers.push_back(Ellipse{Add(h.green, p, 19.0 * side), 7.0, 4.0, h.dir});
        if (h.par >= 4)
        {
            h.fairwayStart = 45.0;
            h.bunkers.push_back(Ellipse{Add(Add(h.tee, h.dir, 230.0), p, -18.0 * side), 9.0, 5.0, h.dir});
        }
        if (h.par == 5)
            h.bunkers.push_back(Ellipse{Add(Add(h.tee, h.dir, h.length - 100.0), p, 17.0 * side), 8.0, 4.5, h.dir});
        c.holes.push_back(h);
    }
    for (int i = 0; i + 1 < 18; ++i)
        c.paths.push_back(
            {Add(c.holes[i].green, c.holes[i].dir, 18.0), Add(c.holes[i + 1].tee, c.holes[i + 1].dir, -6.0)});

    c.rangeTee = Vec2{55.0, 100.0};
    c.rangeAim = Vec2{255.0, 100.0};
    for (int k = 1; k <= 5; ++k)
        c.rangePins.push_back(Vec2{55.0 + 50.0 * k, 100.0});
    c.puttingGreen = Ellipse{Vec2{520.0, 100.0}, 14.0, 14.0, Vec2{1.0, 0.0}};
    c.chippingGreen = Ellipse{Vec2{680.0, 100.0}, 12.0, 10.0, Vec2{1.0, 0.0}};
    c.practiceBunkers.push_back(Ellipse{Vec2{680.0, 121.0}, 5.0, 3.5, Vec2{1.0, 0.0}});

    c.pond = Ellipse{Vec2{720.0, 738.0}, 55.0, 20.0, Vec2{1.0, 0.0}};
    // Rounded to an eighth of a metre. It uses NaturalHeight because CourseHeight would call
    // GetCourse again while the course is still being built.
    c.waterLevel = std::round((NaturalHeight(720.0, 738.0) - 0.9) * 8.0) / 8.0;

    gHoleBoxes.clear();
    for (const Hole& h : c.holes)
    {
        // The margin must cover everything a hole can influence. The widest reach is the rough
        // limit in CourseSurface: up to 42 m beyond a fairway half width of 17.5 m, or 59.5 m from
        // the line. A smaller margin would cut that limit off in straight edges.
        const double m = 70.0;
        gHoleBoxes.push_back(
            Box{std::min(h.tee.x, h.green.x) - m, h.tee.z - m, std::max(h.tee.x, h.green.x) + m, h.tee.z + m});
    }
    return c;
}
}  // namespace

double Ellipse::Norm(double x, double z) const
{
    const double rx = x - centre.x, rz = z - centre.z;
    const double u = (rx * dir.x + rz * dir.z) / along;
    const double v = (rx * -dir.z + rz * dir.x) / across;
    return std::sqrt(u * u + v * v);
}

double Noise2(double x, double z, uint32_t seed)
{
    // floor, unlike a plain cast, rounds negative coordinates down too, so the fraction stays in
    // 0..1 on both sides of zero. Adjacent cells share their corner values, which keeps the noise
    // continuous.
    const double fx = std::floor(x), fz = std::floor(z);
    const int32_t ix = static_cast<int32_t>(fx), iz = static_cast<int32_t>(fz);
    const double tx = Smoothstep(0.0, 1.0, x - fx), tz = Smoothstep(0.0, 1.0, z - fz);
    const double a = Lerp(Lattice(ix, iz, seed), Lattice(ix + 1, iz, seed), tx);
    const double b = Lerp(Lattice(ix, iz + 1, seed), Lattice(ix + 1, iz + 1, seed), tx);
    return Lerp(a, b, tz);
}

const Course& GetCourse()
{
    static const Course course = BuildCourse();
    return course;
}

double CourseHeight(double x, double z)
{
    if (x <= 0.0 || z <= 0.0 || x >= kBlockSize || z >= kBlockSize)
        return kBaseHeight;
    const Course& c = GetCourse();
    double h = NaturalHeight(x, z);

    auto flattenGreen = [&](const Ellipse& g, const Vec2& dir)
    {
        const double e = g.Norm(x, z);
        if (e >= 2.3)
            return;
        // The green is a plane rising 1.2 % from front to back: 10 m behind the centre it is 0.12
        // m higher. It is fully in force up to 1.25 times the rim and fades out by 2.3.
        const double u = (x - g.centre.x) * dir.x + (z - g.centre.z) * dir.z;
        const double target = NaturalHeight(g.centre.x, g.centre.z) + 0.012 * u;
        h = Lerp(h, target, 1.0 - Smoothstep(1.25, 2.3, e));
    };
    auto digBunker = [&](const Ellipse& b)
    {
        const double e = b.Norm(x, z);
        if (e < 1.0)
            h -= 0.8 * (1.0 - e * e);
    };

    for (size_t i = 0; i < c.holes.size(); ++i)
    {
        if (!gHoleBoxes[i].Contains(x, z))
            continue;
        const Hole& hole = c.holes[i];
        // The green and tee are levelled before the bunkers are dug. A greenside bunker centre
        // lies at 19 / 12 = 1.58 on the scale of a 12 m green, where levelling still has about 76
        // % weight and would fill most of the hollow if it ran later.
        flattenGreen(hole.greenShape, hole.dir);
        const double r = TeeBoxDistance(hole, x, z);
        if (r < 10.0)
            h = Lerp(h, hole.teeHeight, 1.0 - Smoothstep(0.0, 10.0, r));
        for (const Ellipse& b : hole.bunkers)
            digBunker(b);
    }
    flattenGreen(c.puttingGreen, c.puttingGreen.dir);
    flattenGreen(c.chippingGreen, c.chippingGreen.dir);
    for (const Ellipse& b : c.practiceBunkers)
        digBunker(b);

    // The pond comes last and replaces the height inside 1.8: a bowl from 1.4 m below the water at
    // the centre to 0.2 m at the rim, a bank up to 0.6 m above it, then a blend to ground held at
    // least that high.
    const double e = c.pond.Norm(x, z);
    if (e < 1.8)
    {
        const double w = c.waterLevel;
        double pond;
        if (e < 1.0)
            pond = w - 0.2 - 1.2 * (1.0 - e * e);
        else if (e < 1.3)
            pond = Lerp(w - 0.2, w + 0.6, Smoothstep(1.0, 1.3, e));
        else
            pond = Lerp(w + 0.6, std::max(h, w + 0.6), Smoothstep(1.3, 1.8, e));
        h = pond;
    }
    return h;
}

uint8_t CourseSurface(double x, double z)
{
    if (x < 0.0 || z < 0.0 || x >= kBlockSize || z >= kBlockSize)
        return S_OUT_OF_BOUNDS;
    const Course& c = GetCourse();
    // Water wins over every other surface. The limit 1.1 is where the bank in CourseHeight crosses
    // the water level: a third of the way from 1.0 to 1.3 gives -0.2 + 0.8 * 0.259, about 0.007 m
    // above it.
    if (c.pond.Norm(x, z) < 1.1)
        return S_WATER;

    const Vec2 p{x, z};
    double play = 1.0e9;  // distance to the nearest fairway line
    uint8_t best = 255;
    int bestRank = 99;
    // The lowest rank wins whatever the order of the offers, so a bunker cut into a fairway stays
    // a bunker even where the boxes of two holes overlap.
    auto offer = [&](uint8_t s, int rank)
    {
        if (rank < bestRank)
        {
            bestRank = rank;
            best = s;
        }
    };
    for (size_t i = 0; i < c.holes.size(); ++i)
    {
        if (!gHoleBoxes[i].Contains(x, z))
            continue;
        const Hole& h = c.holes[i];
        for (const Ellipse& b : h.bunkers)
            if (b.Norm(x, z) < 1.0)
                offer(S_BUNKER, 0);
        const double g = h.greenShape.Norm(x, z);
        if (g < 1.0)
            offer(S_GREEN, 1);
        else if (g < 1.0 + 2.5 / h.greenShape.across)
            offer(S_FRINGE, 2);
        if (TeeBoxDistance(h, x, z) <= 0.0)
            offer(S_TEE, 3);
        double along = 0.0;
        if (h.par >= 4)
        {
            const Vec2 a = Add(h.tee, h.dir, h.fairwayStart);
            const double d = SegmentDistance(p, a, h.green, &along);
            const double hw = FairwayHalfWidth(h, along * (h.length - h.fairwayStart));
            if (d < hw)
                offer(S_FAIRWAY, 4);
            else if (d < hw + 3.0)
                offer(S_FIRSTCUT, 5);
            // Negative inside the fairway. A point outside all hole boxes keeps the huge start
            // value and so becomes deep rough, unless something else claims it.
            play = std::min(play, d - hw);
        }
        else
        {
            // A par 3 has fairway only over the last 35 m before the green; its rough is still
            // measured from the whole line from tee to green.
            const double d = SegmentDistance(p, Add(h.green, h.dir, -35.0), h.green);
            if (d < 9.0)
                offer(S_FAIRWAY, 4);
            else if (d < 12.0)
                offer(S_FIRSTCUT, 5);
            play = std::min(play, SegmentDistance(p, h.tee, h.green) - 12.0);
        }
    }
    // The practice ground.
    for (const Ellipse& b : c.practiceBunkers)
        if (b.Norm(x, z) < 1.0)
            offer(S_BUNKER, 0);
    for (const Ellipse* g : {&c.puttingGreen, &c.chippingGreen})
    {
        const double e = g->Norm(x, z);
        if (e < 1.0)
            offer(S_GREEN, 1);
        else if (e < 1.0 + 2.5 / g->across)
            offer(S_FRINGE, 2);
    }
    if (x >= 40.0 && x <= 62.0 && std::fabs(z - 100.0) <= 8.0)
        offer(S_TEE, 3);
    else if (x >= 40.0 && x <= 400.0 && std::fabs(z - 100.0) <= 35.0)
        offer(S_RANGE, 6);
    // Zero lies below the smallest rough limit, 32 - 10 = 22, so this area gets plain rough,
    // except within 25 m of the border.
    if (x >= 40.0 && x <= 720.0 && std::fabs(z - 100.0) <= 50.0)
        play = std::min(play, 0.0);
    if (best != 255)
        return best;

    // Paths are tested only on unclaimed ground, so one that crosses a fairway or green leaves no
    // strip there. They are 2.4 m wide.
    for (const auto& path : c.paths)
        if (SegmentDistance(p, path.first, path.second) < 1.2)
            return S_PATHWAY;

    const double edge = std::min(std::min(x, z), std::min(kBlockSize - x, kBlockSize - z));
    if (edge < 25.0 || play > 32.0 + 10.0 * Noise2(x / 40.0, z / 40.0, 11))
        return S_DEEP_ROUGH;
    return S_ROUGH;
}

double HillsHeight(double lx, double lz)
{
    // The squared sines are zero, with zero slope, on all four edges, so the zone joins flat
    // ground smoothly. The factor in brackets stays between 0.3 and 1, which keeps the hills at or
    // below 26 m.
    const double sx = std::sin(kPi * lx / 512.0), sz = std::sin(kPi * lz / 512.0);
    const double bump = sx * sx * sz * sz;
    return kBaseHeight + 16.0 * bump * (0.65 + 0.35 * std::sin(lx * 0.031) * std::cos(lz * 0.027));
}

uint8_t HillsSurface(double lx, double lz)
{
    return Noise2(lx / 30.0, lz / 30.0, 3) > 0.1 ? S_ROUGH : S_DEEP_ROUGH;
}

}  // namespace CourseGen
