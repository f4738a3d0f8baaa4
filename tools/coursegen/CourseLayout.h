#pragma once
// The demo course as geometry: eighteen holes, a practice ground and a pond over a block of 2 x 2 zones
// (x and z from 0 to 1024 m), a height function and a surface function that the zone files are sampled
// from. Everything is a pure function of fixed numbers, so every run writes the same files.

#include <cstdint>
#include <string>
#include <vector>

namespace CourseGen
{

// Surface indices of the course, in the order of "LandscapeSettings.xml".
enum Surface : uint8_t
{
    S_ROUGH = 0,
    S_FAIRWAY,
    S_GREEN,
    S_FRINGE,
    S_BUNKER,
    S_TEE,
    S_FIRSTCUT,
    S_DEEP_ROUGH,
    S_WATER,
    S_OUT_OF_BOUNDS,
    S_PATHWAY,
    S_RANGE,
    S_COUNT,
};

struct Vec2
{
    double x = 0.0, z = 0.0;
};

struct Ellipse
{
    Vec2 centre;
    double along = 1.0;   // semi-axis along the direction
    double across = 1.0;  // semi-axis across it
    Vec2 dir{1.0, 0.0};   // unit direction of the first axis
    // 0 at the centre, 1 on the rim.
    double Norm(double x, double z) const;
};

// Tee slots: 0 red, 1 yellow, 2 white, 3 black.
struct Hole
{
    int number = 0;
    int par = 4;
    int strokeIndex = 1;
    Vec2 tee;    // the back (black) tee
    Vec2 green;  // centre of the green
    Vec2 dir;    // unit, tee to green
    double length = 0.0;
    double teeHeight = 0.0;  // the flattened tee box
    Vec2 tees[4];            // red, yellow, white, black
    Vec2 aim;                // course marker (holes above par 3)
    std::vector<Vec2> pins;
    Ellipse greenShape;
    std::vector<Ellipse> bunkers;
    double fairwayStart = 0.0;  // along the hole, from the back tee
};

struct Course
{
    std::vector<Hole> holes;
    // The practice ground (index 19): range tee, aim point, target pins.
    Vec2 rangeTee;
    Vec2 rangeAim;
    std::vector<Vec2> rangePins;
    // Small greens of the practice course: putting (its hole 4) and chipping (its hole 10).
    Ellipse puttingGreen;
    Ellipse chippingGreen;
    std::vector<Ellipse> practiceBunkers;
    Ellipse pond;
    double waterLevel = 0.0;
    // Paths from each green to the next tee.
    std::vector<std::pair<Vec2, Vec2>> paths;
};

// Builds the demo course.
const Course& GetCourse();

// Ground height in metres at a world point of the course block; 10 m flat outside it.
double CourseHeight(double x, double z);
// The surface painted at a world point of the course block; out of bounds outside it.
uint8_t CourseSurface(double x, double z);

// The hills of the scenic zone (a zone of its own, 512 m square; local coordinates): 10 m at its edges.
double HillsHeight(double lx, double lz);
uint8_t HillsSurface(double lx, double lz);

constexpr double kBaseHeight = 10.0;
constexpr double kBlockSize = 1024.0;

// Deterministic value noise in [-1, 1].
double Noise2(double x, double z, uint32_t seed);

}  // namespace CourseGen
