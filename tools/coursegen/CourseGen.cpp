// coursegen <run folder>: writes the demo course "courses/zel_demo/" with its practice courses and the
// engine's shared physics file "content_dravis2/GlobalPhysicsParams.xml" into the run folder. The output
// depends on nothing but this program: every run writes the same bytes.

#include "engine/core/Xml.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/LandscapeSurface.h"
#include "tools/coursegen/CourseFoliage.h"
#include "tools/coursegen/CourseImages.h"
#include "tools/coursegen/CourseLayout.h"
#include "tools/coursegen/CourseTrees.h"

#include <lz4.h>
#include <lz4hc.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace CourseGen;

namespace
{
constexpr double kHeightScale = 2.0;  // "HeightScale": 1/128 m per raw unit
constexpr double kUnitsPerMetre = 256.0 / kHeightScale;
const char* const kDemoFolder = "zel_demo";
const int kDefaultPatchKey = -10;  // grid key of the flat fallback zone on both axes

// ---------------------------------------------------------------------------------------------------------
// Surfaces

struct SurfaceDef
{
    const char* name;
    const char* texture;
    int type;              // 0: derived from the name when read
    int globalSurfaceIdx;  // 6: derived when read
    uint8_t colour[3];
};

const SurfaceDef kSurfaces[S_COUNT] = {
    {"Rough", "textures/rough.png", 0, 6, {58, 96, 38}},       {"Fairway", "textures/fairway.png", 0, 6, {92, 152, 58}},
    {"Green", "textures/green.png", 6, 0, {104, 176, 72}},     {"Fringe", "textures/green.png", 0, 6, {90, 160, 62}},
    {"Bunker", "textures/sand.png", 7, 6, {222, 206, 160}},    {"Tee", "textures/fairway.png", 0, 6, {98, 164, 66}},
    {"firstcut", "textures/fairway.png", 0, 6, {78, 132, 50}}, {"d_rough", "textures/rough.png", 0, 6, {84, 96, 48}},
    {"p_water", "textures/water.png", 0, 6, {42, 70, 86}},     {"o_bounds", "textures/rough.png", 0, 6, {76, 92, 50}},
    {"Pathway", "textures/path.png", 0, 6, {160, 150, 128}},   {"Range", "textures/fairway.png", 0, 2, {88, 142, 56}},
};

// Detail texture table as the settings reader builds it: one entry per distinct name, in order.
std::vector<std::string> DetailTextureNames()
{
    std::vector<std::string> names;
    for (const SurfaceDef& s : kSurfaces)
    {
        bool found = false;
        for (const std::string& n : names)
            found = found || n == s.texture;
        if (!found)
            names.push_back(s.texture);
    }
    return names;
}

int DetailIndexOf(int surface)
{
    const std::vector<std::string> names = DetailTextureNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == kSurfaces[surface].texture)
            return static_cast<int>(i);
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Objects

struct CourseObject
{
    std::string element;  // element name in "objects_list.xml", also the template of its record
    std::string type;
    int index = 0;
    double x = 0.0, y = 0.0, z = 0.0;
    bool placed = true;  // also a record in the zone's "objects2.raw"
};

const char* const kTeeTypes[4] = {"golf_tee_red", "golf_tee", "golf_tee_white", "golf_tee_black"};
const char* const kTeeElements[4] = {"tee_red", "tee_yellow", "tee_white", "tee_black"};

double Ground(double x, double z)
{
    return std::round(CourseHeight(x, z) * kUnitsPerMetre) / kUnitsPerMetre;
}

void AddObject(std::vector<CourseObject>& list, const char* element, const char* type, int index, const Vec2& p,
               bool placed = true)
{
    list.push_back(CourseObject{element, type, index, p.x, Ground(p.x, p.z), p.z, placed});
}

void AddHole(std::vector<CourseObject>& list, const Hole& h, int number, bool allTees)
{
    // Black first: the first tee of hole 1 in the file is where the course opens.
    for (int slot = 3; slot >= 0; --slot)
        if (allTees || slot == 1 || slot == 2)
            AddObject(list, kTeeElements[slot], kTeeTypes[slot], number, h.tees[slot]);
    if (h.par > 3)
        AddObject(list, "golf_course_marker", "golf_course_marker", number, h.aim);
    for (const Vec2& pin : h.pins)
        AddObject(list, "golf_pin", "golf_pin", number, pin);
}

void AddPractice(std::vector<CourseObject>& list)
{
    const Course& c = GetCourse();
    AddObject(list, "tee_yellow", "golf_tee", 19, c.rangeTee);
    AddObject(list, "golf_course_marker", "golf_course_marker", 19, c.rangeAim);
    for (const Vec2& pin : c.rangePins)
        AddObject(list, "golf_pin", "golf_pin", 19, pin);
}

// The overview position of the course (index 0): behind the first tee, looking down hole 1.
void AddOverview(std::vector<CourseObject>& list)
{
    const Hole& h = GetCourse().holes[0];
    AddObject(list, "tee_yellow", "golf_tee", 0, h.tees[3], false);
    AddObject(list, "golf_course_marker", "golf_course_marker", 0, h.aim, false);
}

std::vector<CourseObject> DemoObjects()
{
    std::vector<CourseObject> list;
    AddOverview(list);
    for (const Hole& h : GetCourse().holes)
        AddHole(list, h, h.number, true);
    AddPractice(list);
    CourseObject water{
        "water", "water", 0, GetCourse().pond.centre.x, GetCourse().waterLevel, GetCourse().pond.centre.z, true};
    list.push_back(water);
    return list;
}

// The practice ground of the practice course: holes 1 to 9 laid out for the range screen's target view,
// which shows a range on course holes 2 x 262.5 m across and 2 x 175 m deep around the practice aim, the
// shots going up the picture (+x) and +z to the right. Places are given as fractions of that picture
// (across, up) so that every tee with the distances written under it and every flag with its distance over
// it stays inside at any window size: the tees in three rows at the bottom, one in the range's lane and one
// on the fairway beside it, the nine flags in two rows at the far end, the ground's left edge kept clear.
const Vec2 kGroundCentre{255.0, 175.0};
const double kGroundHalfAcross = 262.5;
const double kGroundHalfUp = 175.0;
const Vec2 kGroundTees[6] = {{0.355, 0.12}, {0.585, 0.12}, {0.355, 0.29}, {0.585, 0.29}, {0.355, 0.46}, {0.585, 0.46}};
const Vec2 kGroundFlags[9] = {{0.27, 0.58},  {0.40, 0.58},  {0.55, 0.58},  {0.70, 0.58}, {0.85, 0.58},
                              {0.325, 0.78}, {0.475, 0.78}, {0.625, 0.78}, {0.775, 0.78}};

Vec2 GroundPoint(const Vec2& fraction)
{
    return Vec2{kGroundCentre.x + (2.0 * fraction.z - 1.0) * kGroundHalfUp,
                kGroundCentre.z + (2.0 * fraction.x - 1.0) * kGroundHalfAcross};
}

// The short game reads the practice course's "course.xml" (lower case), a course file of its own over the
// same objects: its holes are numbered into them ("index") so that holes 1 to 3 are the chipping holes 10 to
// 12 (their tees and flags: chips) and holes 4 to 6 three spots 45 to 67 m from the chipping green (pitches,
// one over its bunker), which it offers as its six tees and three flags. Its other holes take the rest of
// the practice course's holes once each, so that their flags are put away while it is played.
const int kFirstPitchSpot = 23;
const Vec2 kPitchSpots[3] = {{622.0, 76.0}, {618.0, 124.0}, {700.0, 140.0}};
const int kShortGameNumbers[18] = {10, 11, 12, 23, 24, 25, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 14, 15};

// The practice course that the range states open. Holes 1 to 9 are the practice ground (the yellow tees of
// holes 1 to 6 and one pin each; white tees beside them so the catalogue does not list the course as a
// full one), hole 10 the chipping green; holes 10 to 14 are the chipping practice (a yellow tee around the
// chipping green and a pin on it each) and holes 15 to 17 the putting practice on the putting green. Its
// own practice aim centres the practice ground's view.
std::vector<CourseObject> PracticeObjects()
{
    const Course& c = GetCourse();
    std::vector<CourseObject> list;
    AddOverview(list);
    for (int hole = 1; hole <= 9; ++hole)
    {
        if (hole <= 6)
        {
            const Vec2 tee = GroundPoint(kGroundTees[hole - 1]);
            AddObject(list, "tee_yellow", "golf_tee", hole, tee);
            AddObject(list, "tee_white", "golf_tee_white", hole, Vec2{tee.x - 4.0, tee.z});
        }
        AddObject(list, "golf_pin", "golf_pin", hole, GroundPoint(kGroundFlags[hole - 1]));
    }
    // The chipping and putting grounds' views are about 210 m across and 140 m deep: their flags stand at
    // least 12 m apart across or 8 m along the shot, so that a press tells each from the others.
    const Vec2& chipping = c.chippingGreen.centre;
    AddObject(list, "tee_white", "golf_tee_white", 10, Vec2{chipping.x - 40.0, chipping.z + 3.0});
    // Chips from every side of the chipping green, one over its bunker, to the corners and middle of the green.
    const Vec2 chips[5][2] = {{{640.0, 100.0}, {-8.0, -6.0}},
                              {{655.0, 80.0}, {-8.0, 6.0}},
                              {{664.0, 130.0}, {0.0, 0.0}},
                              {{708.0, 86.0}, {8.0, -6.0}},
                              {{660.0, 100.0}, {8.0, 6.0}}};
    // Putts of 10 to 12 metres from the edge of the putting green.
    const Vec2& putting = c.puttingGreen.centre;
    const Vec2 putts[3][2] = {{{-12.0, -4.0}, {-6.0, 6.0}}, {{-4.0, -12.0}, {4.0, -6.0}}, {{0.0, 12.0}, {8.0, 6.0}}};
    int number = 10;
    for (const auto& chip : chips)
    {
        AddObject(list, "tee_yellow", "golf_tee", number, chip[0]);
        AddObject(list, "golf_pin", "golf_pin", number++, Vec2{chipping.x + chip[1].x, chipping.z + chip[1].z});
    }
    for (const auto& putt : putts)
    {
        AddObject(list, "tee_yellow", "golf_tee", number, Vec2{putting.x + putt[0].x, putting.z + putt[0].z});
        AddObject(list, "golf_pin", "golf_pin", number++, Vec2{putting.x + putt[1].x, putting.z + putt[1].z});
    }
    // The short game's pitching spots, 45 to 67 m from the chipping green (one over its bunker); its chips
    // are played from the chipping tees (see kShortGameNumbers).
    for (int k = 0; k < 3; ++k)
        AddObject(list, "tee_yellow", "golf_tee", kFirstPitchSpot + k, kPitchSpots[k]);
    AddObject(list, "tee_yellow", "golf_tee", 19, c.rangeTee);
    AddObject(list, "golf_course_marker", "golf_course_marker", 19, kGroundCentre);
    for (const Vec2& pin : c.rangePins)
        AddObject(list, "golf_pin", "golf_pin", 19, pin);
    list.push_back(CourseObject{"water", "water", 0, c.pond.centre.x, c.waterLevel, c.pond.centre.z, true});
    return list;
}

// Only the practice ground (and the overview): the driving ranges.
std::vector<CourseObject> RangeObjects()
{
    std::vector<CourseObject> list;
    AddOverview(list);
    AddPractice(list);
    return list;
}

// The drivers' range of the long drive: the practice ground with its aim, which the long drive plays to, a
// driver's length down the range (250 m), so that the club chosen for it is the driver.
std::vector<CourseObject> LongDriveObjects()
{
    const Course& c = GetCourse();
    std::vector<CourseObject> list;
    AddOverview(list);
    AddObject(list, "tee_yellow", "golf_tee", 19, c.rangeTee);
    AddObject(list, "golf_course_marker", "golf_course_marker", 19, Vec2{c.rangeTee.x + 250.0, c.rangeTee.z});
    for (const Vec2& pin : c.rangePins)
        AddObject(list, "golf_pin", "golf_pin", 19, pin);
    return list;
}

int ToFile(double metres)
{
    return static_cast<int>(std::lround(metres * 8.0));
}

bool WriteObjectsList(const std::string& path, const std::vector<CourseObject>& objects)
{
    Zek::CXmlDocument doc;
    Zek::CXmlNode* root = doc.NewElement("Objects");
    doc.SetRoot(root);
    for (const CourseObject& o : objects)
    {
        Zek::CXmlNode* e = root->AddElement(o.element.c_str());
        e->AddAttribute("type", o.type.c_str());
        e->AddAttributeInt("index", o.index);
        char pos[96];
        std::snprintf(pos, sizeof(pos), "%d %d %d", ToFile(o.x - 256.0), ToFile(o.y), ToFile(o.z - 256.0));
        e->AddAttribute("pos", pos);
    }
    return doc.SaveFile(path.c_str());
}

// "objects2.raw" of the zone whose grid key is (gx, gz): the placed objects inside it.
std::vector<uint8_t> ZoneObjects(const std::vector<CourseObject>& objects, int gx, int gz)
{
    std::vector<uint8_t> out(4, 0);
    int count = 0;
    const double cx = gx * 512.0 + 256.0, cz = gz * 512.0 + 256.0;
    for (const CourseObject& o : objects)
    {
        if (!o.placed || std::floor(o.x / 512.0) != gx || std::floor(o.z / 512.0) != gz)
            continue;
        int32_t m[16] = {65536, 0, 0, 0, 0, 65536, 0, 0, 0, 0, 65536, 0, 0, 0, 0, 65536};
        m[12] = static_cast<int32_t>(std::lround((o.x - cx) * 8.0 * 65536.0));
        m[13] = static_cast<int32_t>(std::lround(o.y * 8.0 * 65536.0));
        m[14] = static_cast<int32_t>(std::lround((o.z - cz) * 8.0 * 65536.0));
        uint8_t record[200] = {};
        std::memcpy(record, m, sizeof(m));
        std::strncpy(reinterpret_cast<char*>(record + 64), o.element.c_str(), 63);
        std::strncpy(reinterpret_cast<char*>(record + 128), o.type.c_str(), 63);
        const int32_t number = o.index;
        std::memcpy(record + 192, &number, 4);
        const float value = 0.0f;
        std::memcpy(record + 196, &value, 4);
        out.insert(out.end(), record, record + 200);
        ++count;
    }
    std::memcpy(out.data(), &count, 4);
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Zones

struct ZoneSource
{
    // Height and surface at a local point of the zone (metres from its corner).
    double (*height)(double lx, double lz, int gx, int gz);
    uint8_t (*surface)(double lx, double lz, int gx, int gz);
    int worldSize;
    int lightSize;
};

double BlockHeight(double lx, double lz, int gx, int gz)
{
    return CourseHeight(gx * 512.0 + lx, gz * 512.0 + lz);
}
uint8_t BlockSurface(double lx, double lz, int gx, int gz)
{
    return CourseSurface(gx * 512.0 + lx, gz * 512.0 + lz);
}
double HillsZoneHeight(double lx, double lz, int, int)
{
    return HillsHeight(lx, lz);
}
uint8_t HillsZoneSurface(double lx, double lz, int, int)
{
    return HillsSurface(lx, lz);
}
double FlatHeight(double, double, int, int)
{
    return kBaseHeight;
}
uint8_t FlatSurface(double, double, int, int)
{
    return S_OUT_OF_BOUNDS;
}

uint8_t Clamp8(double v)
{
    return static_cast<uint8_t>(v < 0.0 ? 0 : v > 255.0 ? 255 : std::lround(v));
}

bool WriteZone(const fs::path& folder, const ZoneSource& src, int gx, int gz, const std::vector<CourseObject>& objects,
               int treeTypes)
{
    fs::create_directories(folder);
    bool ok = true;

    // Heights, with one sample of border all round.
    std::vector<uint16_t> heights(1027 * 1027);
    for (int j = 0; j < 1027; ++j)
        for (int i = 0; i < 1027; ++i)
        {
            const double h = src.height((i - 1) * 0.5, (j - 1) * 0.5, gx, gz) * kUnitsPerMetre;
            heights[j * 1027 + i] = static_cast<uint16_t>(h < 0.0 ? 0 : h > 65535.0 ? 65535 : std::lround(h));
        }
    ok &= SaveBytes((folder / "hmap.raw").string(), heights.data(), heights.size() * 2);
    auto heightAt = [&](int i, int j) {  // sample (i, j) of the interior, clamped into the map
        i = i < -1 ? -1 : i > 1025 ? 1025 : i;
        j = j < -1 ? -1 : j > 1025 ? 1025 : j;
        return heights[(j + 1) * 1027 + i + 1] / kUnitsPerMetre;
    };

    // Surfaces at the centre of each 0.5 m sample.
    std::vector<uint8_t> surfaces(1024 * 1024);
    for (int sz = 0; sz < 1024; ++sz)
        for (int sx = 0; sx < 1024; ++sx)
            surfaces[sz * 1024 + sx] = src.surface(sx * 0.5 + 0.25, sz * 0.5 + 0.25, gx, gz);
    std::vector<uint8_t> packed(0x80000);
    for (int i = 0; i < 0x80000; ++i)
        packed[i] = static_cast<uint8_t>(surfaces[2 * i] << 4 | (surfaces[2 * i + 1] & 0x0F));
    std::vector<char> compressed(LZ4_compressBound(0x80000));
    const int size = LZ4_compress_HC(reinterpret_cast<const char*>(packed.data()), compressed.data(), 0x80000,
                                     static_cast<int>(compressed.size()), LZ4HC_CLEVEL_DEFAULT);
    ok &= size > 0 && SaveBytes((folder / "surfmask.lz4").string(), compressed.data(), static_cast<size_t>(size));

    // World colours: the surface's colour, its grain and the mowing stripes of the short grass.
    Rgba world(src.worldSize, src.worldSize);
    const int step = 1024 / src.worldSize;
    for (int y = 0; y < world.height; ++y)
        for (int x = 0; x < world.width; ++x)
        {
            const uint8_t s = surfaces[(y * step) * 1024 + x * step];
            const double wx = gx * 512.0 + (x + 0.5) * 512.0 / world.width;
            const double wz = gz * 512.0 + (y + 0.5) * 512.0 / world.height;
            double k = 1.0 + 0.06 * Noise2(wx / 3.0, wz / 3.0, 21) + 0.05 * Noise2(wx / 17.0, wz / 17.0, 22);
            if (s == S_FAIRWAY || s == S_GREEN || s == S_RANGE)
                k += (static_cast<int>(std::floor(wx / 9.0)) & 1) ? 0.05 : -0.05;
            uint8_t* px = world.At(x, y);
            for (int c = 0; c < 3; ++c)
                px[c] = Clamp8(kSurfaces[s].colour[c] * k);
            px[3] = 255;
        }
    ok &= SaveDxt1Dds((folder / "world.dds").string(), world);

    // Light: the ground lit by a high afternoon sun, grey.
    Rgba light(src.lightSize, src.lightSize);
    const int lstep = 1024 / src.lightSize;
    const double sun[3] = {0.45, 0.80, 0.40};
    const double sunLen = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    for (int y = 0; y < light.height; ++y)
        for (int x = 0; x < light.width; ++x)
        {
            const int i = x * lstep + lstep / 2, j = y * lstep + lstep / 2;
            const double a = heightAt(i - 2, j) - heightAt(i + 2, j);
            const double b = heightAt(i, j - 2) - heightAt(i, j + 2);
            const double n[3] = {a, 2.0, b};
            const double nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            const double d = (n[0] * sun[0] + n[1] * sun[1] + n[2] * sun[2]) / (nl * sunLen);
            const uint8_t v = Clamp8(255.0 * (0.55 + 0.45 * (d > 0.0 ? d : 0.0)));
            uint8_t* px = light.At(x, y);
            px[0] = px[1] = px[2] = v;
            px[3] = 255;
        }
    ok &= SaveDxt1Dds((folder / "light.dds").string(), light);

    // Detail layers per 16 m patch: the (at most four) most common detail textures, most common first.
    std::vector<uint8_t> materialMap(4096, 0xFF);
    std::vector<std::vector<int>> layers(32 * 32);
    const int detailCount = static_cast<int>(DetailTextureNames().size());
    for (int pz = 0; pz < 32; ++pz)
        for (int px = 0; px < 32; ++px)
        {
            std::vector<int> counts(detailCount, 0);
            for (int sz = pz * 32; sz < pz * 32 + 32; ++sz)
                for (int sx = px * 32; sx < px * 32 + 32; ++sx)
                    ++counts[DetailIndexOf(surfaces[sz * 1024 + sx])];
            std::vector<int>& l = layers[pz * 32 + px];
            for (int k = 0; k < 4; ++k)
            {
                int best = -1;
                for (int d = 0; d < detailCount; ++d)
                    if (counts[d] > 0 && (best < 0 || counts[d] > counts[best]))
                        best = d;
                if (best < 0)
                    break;
                l.push_back(best);
                counts[best] = 0;
            }
            for (size_t k = 0; k < l.size(); ++k)
                materialMap[((31 - pz) * 32 + px) * 4 + k] = static_cast<uint8_t>(l[k]);
        }
    ok &= SaveBytes((folder / "materialmap.bin").string(), materialMap.data(), materialMap.size());

    // Detail mask: one channel per layer of the patch under each texel.
    Rgba mask(576, 576);
    for (int y = 0; y < 576; ++y)
        for (int x = 0; x < 576; ++x)
        {
            const double lx = (x + 0.5) * 512.0 / 576.0, lz = (y + 0.5) * 512.0 / 576.0;
            const int sx = std::min(1023, static_cast<int>(lx * 2.0)), sz = std::min(1023, static_cast<int>(lz * 2.0));
            const int d = DetailIndexOf(surfaces[sz * 1024 + sx]);
            const std::vector<int>& l = layers[std::min(31, sz / 32) * 32 + std::min(31, sx / 32)];
            int channel = 0;
            for (size_t k = 0; k < l.size(); ++k)
                if (l[k] == d)
                    channel = static_cast<int>(k);
            uint8_t* px = mask.At(x, y);
            px[0] = px[1] = px[2] = px[3] = 0;
            px[channel] = 255;
        }
    ok &= SavePng((folder / "mask.png").string(), mask);

    const std::vector<uint8_t> records = ZoneObjects(objects, gx, gz);
    ok &= SaveBytes((folder / "objects2.raw").string(), records.data(), records.size());
    const std::vector<uint8_t> trees = ZoneTreeRecords(src.height, src.surface, gx, gz, treeTypes);
    ok &= SaveBytes((folder / "foliage2.raw").string(), trees.data(), trees.size());
    const char* entities = "{\n  \"Ver\": 1,\n  \"Entities\": []\n}\n";
    ok &= SaveBytes((folder / "entities.json").string(), entities, std::strlen(entities));
    return ok;
}

std::string ZoneName(int gx, int gz)
{
    return "p" + std::to_string(gx * 4096) + "_" + std::to_string(gz * 4096);
}

// ---------------------------------------------------------------------------------------------------------
// Course files

struct MeshPart
{
    std::string material;
    std::vector<float> vertices;  // x y z nx ny nz u v, z up
    std::vector<int32_t> indices;
};

bool SaveMesh(const fs::path& path, const std::vector<MeshPart>& parts)
{
    std::vector<uint8_t> out;
    auto put = [&](const void* p, size_t n)
    { out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
    const int32_t version = 1, count = static_cast<int32_t>(parts.size());
    put(&version, 4);
    put(&count, 4);
    for (const MeshPart& part : parts)
    {
        char name[64] = {};
        std::strncpy(name, part.material.c_str(), 63);
        put(name, 64);
        const int32_t v = static_cast<int32_t>(part.vertices.size() / 8), i = static_cast<int32_t>(part.indices.size());
        put(&v, 4);
        put(&i, 4);
        put(part.vertices.data(), part.vertices.size() * 4);
        put(part.indices.data(), part.indices.size() * 4);
    }
    return SaveBytes(path.string(), out.data(), out.size());
}

// A closed cylinder along z from 0 to height (file axes).
MeshPart Cylinder(const char* material, float radius, float height, int segments)
{
    MeshPart m{material, {}, {}};
    const float pi2 = 6.2831853f;
    for (int k = 0; k <= segments; ++k)
    {
        const float a = pi2 * k / segments, c = std::cos(a), s = std::sin(a);
        for (float z : {0.0f, height})
            m.vertices.insert(m.vertices.end(),
                              {radius * c, radius * s, z, c, s, 0.0f, float(k) / segments, z / height});
    }
    for (int k = 0; k < segments; ++k)
    {
        const int a = 2 * k, b = 2 * k + 1, c = 2 * k + 2, d = 2 * k + 3;
        m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
    }
    const int top = static_cast<int>(m.vertices.size() / 8);
    m.vertices.insert(m.vertices.end(), {0.0f, 0.0f, height, 0.0f, 0.0f, 1.0f, 0.5f, 0.5f});
    for (int k = 0; k < segments; ++k)
        m.indices.insert(m.indices.end(), {top, 2 * k + 1, 2 * k + 3});
    return m;
}

// A flat ellipse at z = 0 facing up.
MeshPart Disc(const char* material, float rx, float ry, int segments)
{
    MeshPart m{material, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.5f}, {}};
    const float pi2 = 6.2831853f;
    for (int k = 0; k <= segments; ++k)
    {
        const float a = pi2 * k / segments, c = std::cos(a), s = std::sin(a);
        m.vertices.insert(m.vertices.end(), {rx * c, ry * s, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f + 0.5f * c, 0.5f + 0.5f * s});
    }
    for (int k = 0; k < segments; ++k)
        m.indices.insert(m.indices.end(), {0, k + 1, k + 2});
    return m;
}

bool WriteMeshesAndTemplates(const fs::path& course)
{
    fs::create_directories(course / "meshes");
    bool ok = true;
    ok &= SaveMesh(course / "meshes" / "golf_pin.msh", {Cylinder("PinPole", 0.012f, 2.3f, 8)});
    const char* teeMaterials[4] = {"TeeRed", "TeeYellow", "TeeWhite", "TeeBlack"};
    for (int slot = 0; slot < 4; ++slot)
        ok &= SaveMesh(course / "meshes" / (std::string(kTeeElements[slot]) + ".msh"),
                       {Cylinder(teeMaterials[slot], 0.09f, 0.16f, 10)});
    ok &= SaveMesh(course / "meshes" / "flat_marker.msh", {Disc("Marker", 0.5f, 0.5f, 16)});
    const Ellipse& pond = GetCourse().pond;
    // The water reaches a little under the banks, where the ground rises above it.
    ok &=
        SaveMesh(course / "meshes" / "pond.msh",
                 {Disc("PondWater", static_cast<float>(pond.along * 1.2), static_cast<float>(pond.across * 1.2), 48)});

    Zek::CXmlDocument set;
    Zek::CXmlNode* root = set.NewElement("ObjectSet");
    set.SetRoot(root);
    Zek::CXmlNode* pin = root->AddElement("golf_pin");
    pin->AddAttribute("Class", "golf_pin");
    pin->AddAttribute("Msh", "golf_pin");
    for (const char* tee : kTeeElements)
    {
        Zek::CXmlNode* e = root->AddElement(tee);
        e->AddAttribute("Class", "general");
        e->AddAttribute("Msh", tee);
        e->AddAttribute("Physics", "false");
    }
    Zek::CXmlNode* marker = root->AddElement("golf_course_marker");
    marker->AddAttribute("Class", "golf_course_marker");
    marker->AddAttribute("Msh", "flat_marker");
    marker->AddAttribute("Custom", "flat");
    marker->AddAttribute("Physics", "false");
    Zek::CXmlNode* water = root->AddElement("water");
    water->AddAttribute("Class", "water");
    water->AddAttribute("Msh", "pond");
    ok &= set.SaveFile((course / "objectset2.xml").string().c_str());

    // Colours are bytes, as material libraries store them (component x 255, rounded).
    const char* smt = "<Materials>\n"
                      "  <Mat Name=\"PinPole\" Diffuse=\"242 242 235 255\"/>\n"
                      "  <Mat Name=\"TeeRed\" Diffuse=\"217 26 26 255\"/>\n"
                      "  <Mat Name=\"TeeYellow\" Diffuse=\"242 217 26 255\"/>\n"
                      "  <Mat Name=\"TeeWhite\" Diffuse=\"242 242 242 255\"/>\n"
                      "  <Mat Name=\"TeeBlack\" Diffuse=\"20 20 20 255\"/>\n"
                      "  <Mat Name=\"Marker\" Diffuse=\"51 102 230 255\"/>\n"
                      "  <Mat Name=\"PondWater\" Diffuse=\"38 77 107 255\"/>\n"
                      "</Materials>\n";
    fs::create_directories(course / "materials");
    ok &= SaveBytes((course / "materials" / "materials.smt").string(), smt, std::strlen(smt));
    return ok;
}

bool WriteLandscapeSettings(const fs::path& course)
{
    bool ok = WriteGrass(course);
    CLandscapeSettings settings;
    settings.heightScale = static_cast<float>(kHeightScale);
    settings.seaLevel = 1.0f;
    settings.defaultPatch = Zek::Vector2i(kDefaultPatchKey * 4096, kDefaultPatchKey * 4096);
    settings.ambientSound = "";
    settings.specular = Zek::Vector2(6.0f, 0.5f);
    const std::vector<std::string> textures = DetailTextureNames();
    for (const std::string& t : textures)
    {
        DetailTexture& d = settings.detailTextures.Add();
        d = DetailTexture();
        d.texture = t.c_str();
    }
    for (int i = 0; i < S_COUNT; ++i)
    {
        LandscapeSurface& s = settings.surfaces.Add();
        s = LandscapeSurface();
        s.name = kSurfaces[i].name;
        s.type = kSurfaces[i].type;
        s.globalSurfaceIdx = kSurfaces[i].globalSurfaceIdx;
        s.detailIndex = static_cast<uint8_t>(DetailIndexOf(i));
        s.index = i;
        const SurfaceType& kind = settings.surfaceTypes[s.type];
        s.spinReduction = Zek::Vector2(kind.spinReduction, kind.spinReduction);
        s.speedReduction = Zek::Vector2(kind.speedReduction, kind.speedReduction);
        s.physics.Friction = 0.0f;
        s.physics.Bounce = 0.0f;
        s.physics.RollResistance = 0.0f;
        s.colorMap.Add(Zek::ColorRGB{kSurfaces[i].colour[0], kSurfaces[i].colour[1], kSurfaces[i].colour[2]});
        s.brush = GrassBrushOf(i);
    }
    // The greens keep their own golf physics; the fringe takes the green's.
    LandscapeSurface* green = settings.FindSurface("Green");
    green->golfPhysics = SurfacePhysicsParams(0.32f, 0.3f, 0.1f, 0.07f, 1.0f);
    settings.FindSurface("Fringe")->inherit = "Green";

    settings.timesOfDay.Clear();
    TimeOfDay& day = settings.timesOfDay.Add();
    day = TimeOfDay();
    day.name = "Afternoon";
    day.hour = 14.0f;
    day.minute = 30.0f;
    day.sunHeight = 52.0f;
    day.skybox.first = "content/meshes/sky_day.msh";
    day.fog.fogDensity = 0.0006f;
    day.fog.fogStart = 600;
    day.fog.fogEnd = 2400;
    day.fog.fogCol = Zek::Color(196, 214, 232, 255);
    day.light.skyCol = Zek::Color(150, 180, 220, 255);
    day.light.sunCol = Zek::Color(255, 244, 214, 255);
    day.light.ambientModifier = 0.8f;
    ok &= settings.Save((course / "LandscapeSettings.xml").string().c_str());
    gUndergrowthLists.Clear();
    return ok;
}

// Holes from shortFrom on (0: none) are written as par 3: the practice course's holes are flags of its
// practice ground and greens with tees around them, none with an aim point. numbers, when given, are the
// holes' numbers in the objects list (the third value of a hole's entry), else each hole has its own.
bool WriteCourseXml(const fs::path& course, const char* name, int onlineId, const char* location, int shortFrom = 0,
                    const char* file = "Course.xml", const int* numbers = nullptr)
{
    Zek::CXmlDocument doc;
    Zek::CXmlNode* root = doc.NewElement("CourseInfo");
    doc.SetRoot(root);
    root->AddAttributeInt("Ver", 7);
    const Hole& first = GetCourse().holes[0];
    Zek::CXmlNode* info = root->AddElement("Info");
    info->AddAttribute("CourseName", name);
    info->AddAttribute("CoursePic", "thumbnail.png");
    info->AddAttribute("FlagMaterial", "golf_flag");
    char pos[64];
    std::snprintf(pos, sizeof(pos), "%g %g %g", first.tee.x, first.teeHeight, first.tee.z);
    info->AddAttribute("ValidPos", pos);
    info->AddAttribute("Halvekname", "");
    info->AddAttribute("Location", location);
    info->AddAttributeInt("online_id", onlineId);
    Zek::CXmlNode* holes = root->AddElement("Course");
    for (const Hole& h : GetCourse().holes)
    {
        char key[16], value[32];
        std::snprintf(key, sizeof(key), "Hole%d", h.number);
        std::snprintf(value, sizeof(value), "%d %d %d", shortFrom && h.number >= shortFrom ? 3 : h.par, h.strokeIndex,
                      numbers ? numbers[h.number - 1] : 0);
        holes->AddAttribute(key, value);
    }
    root->AddElement("Ambient")->AddAttribute("Sound", "");
    return doc.SaveFile((course / file).string().c_str());
}

bool WriteDetailTextures(const fs::path& course)
{
    fs::create_directories(course / "textures");
    bool ok = true;
    for (const std::string& t : DetailTextureNames())
    {
        const SurfaceDef* def = nullptr;
        for (const SurfaceDef& s : kSurfaces)
            if (!def && t == s.texture)
                def = &s;
        // A 128-texel tile whose grain repeats with it (noise lattice of period 16).
        Rgba tile(128, 128);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
            {
                const double n = Noise2(x / 8.0, y / 8.0, 31) * 0.5 + Noise2((x % 32) / 2.0, (y % 32) / 2.0, 32) * 0.5;
                uint8_t* px = tile.At(x, y);
                for (int c = 0; c < 3; ++c)
                    px[c] = Clamp8(def->colour[c] * (1.0 + 0.12 * n));
                px[3] = 255;
            }
        ok &= SavePng((course / t).string(), tile);
    }
    return ok;
}

bool WriteThumbnail(const fs::path& course)
{
    Rgba thumb(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
        {
            // North up: the picture's first row is the far (high z) edge of the block.
            const uint8_t s = CourseSurface(x * 4.0 + 2.0, (255 - y) * 4.0 + 2.0);
            uint8_t* px = thumb.At(x, y);
            for (int c = 0; c < 3; ++c)
                px[c] = kSurfaces[s].colour[c];
            px[3] = 255;
        }
    return SavePng((course / "thumbnail.png").string(), thumb);
}

bool WriteEntities(const fs::path& course)
{
    const char* entities = "{\n  \"Ver\": 1,\n  \"Entities\": []\n}\n";
    return SaveBytes((course / "entities.json").string(), entities, std::strlen(entities));
}

bool WritePointer(const fs::path& folder, int x, int y)
{
    fs::create_directories(folder);
    Zek::CXmlDocument doc;
    Zek::CXmlNode* root = doc.NewElement("Pointer");
    doc.SetRoot(root);
    Zek::CXmlNode* patch = root->AddElement("Patch");
    patch->AddAttributeInt("x", x);
    patch->AddAttributeInt("y", y);
    return doc.SaveFile((folder / "pointer.xml").string().c_str());
}

// The demo course's file or folder `from` becomes `to` in another course: each file a hard link to the demo's
// (a copy where the disc makes no hard link). The game reads no link that leads out of a course's folder: a
// course's files are its own.
void ShareFromDemo(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::remove_all(to, ec);
    const auto share = [](const fs::path& source, const fs::path& target)
    {
        std::error_code error;
        fs::create_hard_link(source, target, error);
        if (error)
        {
            error.clear();
            fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
        }
        if (error)
            std::fprintf(stderr, "coursegen: cannot share %s: %s\n", target.string().c_str(), error.message().c_str());
    };
    if (!fs::is_directory(from, ec))
    {
        share(from, to);
        return;
    }
    fs::create_directories(to, ec);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from, ec))
    {
        const fs::path target = to / fs::relative(entry.path(), from);
        if (entry.is_directory())
            fs::create_directories(target, ec);
        else
            share(entry.path(), target);
    }
}

const int kBlockZones[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

// A practice course shares the demo course's ground: its folders and files are the demo course's (ShareFromDemo),
// except its own XML files and the placed objects of its zones.
bool WritePracticeCourse(const fs::path& courses, const char* folder, const char* name, int onlineId,
                         const std::vector<CourseObject>& objects, int shortFrom = 0)
{
    const fs::path course = courses / folder;
    const fs::path demo = courses / kDemoFolder;
    std::error_code ec;
    fs::remove_all(course, ec);
    fs::create_directories(course);
    bool ok = WriteCourseXml(course, name, onlineId, "Practice ground", shortFrom);
    ok &= WriteObjectsList((course / "objects_list.xml").string(), objects);
    for (const char* shared :
         {"objectset2.xml", "LandscapeSettings.xml", "entities.json", "thumbnail.png", "foliage.xml"})
        ShareFromDemo(demo / shared, course / shared);
    for (const char* shared :
         {"meshes", "materials", "textures", "trees", "foliage", "p8192_0", "p8192_4096", "p-40960_-40960"})
        ShareFromDemo(demo / shared, course / shared);
    for (const auto& key : kBlockZones)
    {
        const std::string zone = ZoneName(key[0], key[1]);
        fs::create_directories(course / zone);
        for (const char* file : {"hmap.raw", "world.dds", "light.dds", "surfmask.lz4", "materialmap.bin", "mask.png",
                                 "foliage2.raw", "entities.json"})
            ShareFromDemo(demo / zone / file, course / zone / file);
        const std::vector<uint8_t> records = ZoneObjects(objects, key[0], key[1]);
        ok &= SaveBytes((course / zone / "objects2.raw").string(), records.data(), records.size());
    }
    return ok;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: coursegen <run folder>\n");
        return 2;
    }
    const fs::path run = argv[1];
    const fs::path courses = run / "courses";
    const fs::path demo = courses / kDemoFolder;
    bool ok = true;

    // The shared physics entries of the five surface classes.
    fs::create_directories(run / "content_dravis2");
    SurfacePhysicsParams global[GLOBALSURFACE_COUNT];
    global[GLOBALSURFACE_ROUGH] = SurfacePhysicsParams(0.5f, 0.25f, 0.1f, 0.25f, 1.0f);
    global[GLOBALSURFACE_FAIRWAY] = SurfacePhysicsParams(0.4f, 0.4f, 0.12f, 0.131f, 1.0f);
    global[GLOBALSURFACE_GREEN] = SurfacePhysicsParams(0.35f, 0.3f, 0.1f, 0.07f, 1.0f);
    global[GLOBALSURFACE_SAND] = SurfacePhysicsParams(0.8f, 0.1f, 0.05f, 0.6f, 1.0f);
    global[GLOBALSURFACE_HARD] = SurfacePhysicsParams(0.3f, 0.55f, 0.2f, 0.05f, 1.0f);
    ok &= Surface_SaveGlobalPhysics((run / "content_dravis2" / "GlobalPhysicsParams.xml").string().c_str(), global);

    std::error_code ec;
    fs::remove_all(demo, ec);
    fs::create_directories(demo);
    const std::vector<CourseObject> objects = DemoObjects();
    ok &= WriteCourseXml(demo, "ZEL Demo Links", 9001, "Demo Valley");
    ok &= WriteObjectsList((demo / "objects_list.xml").string(), objects);
    ok &= WriteMeshesAndTemplates(demo);
    ok &= WriteLandscapeSettings(demo);
    ok &= WriteDetailTextures(demo);
    ok &= WriteThumbnail(demo);
    ok &= WriteEntities(demo);
    ok &= WriteDemoTrees(demo);
    std::vector<FoliageTreeFile> treeFiles;
    for (const DemoTree& t : DemoTrees())
    {
        FoliageTreeFile& f = treeFiles.emplace_back();
        f.file = t.file;
        std::memcpy(f.atlasPos, t.atlasPos, sizeof(f.atlasPos));
    }
    ok &= WriteFoliageXml(demo, treeFiles);
    const int treeTypes = static_cast<int>(treeFiles.size());

    const ZoneSource block{BlockHeight, BlockSurface, 1024, 512};
    for (const auto& key : kBlockZones)
        ok &= WriteZone(demo / ZoneName(key[0], key[1]), block, key[0], key[1], objects, treeTypes);
    // East of the block: hills in a zone of their own, and a zone that borrows them through "pointer.xml".
    const ZoneSource hills{HillsZoneHeight, HillsZoneSurface, 512, 256};
    ok &= WriteZone(demo / ZoneName(2, 1), hills, 2, 1, {}, treeTypes);
    ok &= WritePointer(demo / ZoneName(2, 0), 2 * 4096, 1 * 4096);
    // Everything else of the window: flat ground out of bounds.
    const ZoneSource flat{FlatHeight, FlatSurface, 256, 64};
    // The fallback zone stands for every missing zone of the window, so it stays bare.
    ok &=
        WriteZone(demo / ZoneName(kDefaultPatchKey, kDefaultPatchKey), flat, kDefaultPatchKey, kDefaultPatchKey, {}, 0);

    ok &= WritePracticeCourse(courses, "hvg_practicerange", "ZEL Practice Ground", 1002, PracticeObjects(), 1);
    ok &= WriteCourseXml(courses / "hvg_practicerange", "ZEL Short Game", 1002, "Practice ground", 1, "course.xml",
                         kShortGameNumbers);
    ok &= WritePracticeCourse(courses, "hvg_range", "ZEL Driving Range", 1000, RangeObjects());
    ok &= WritePracticeCourse(courses, "vevede_drivers_range", "ZEL Long Drive", 1001, LongDriveObjects());

    if (!ok)
    {
        std::fprintf(stderr, "coursegen: could not write every file under %s\n", run.string().c_str());
        return 1;
    }
    return 0;
}
