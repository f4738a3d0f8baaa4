#pragma once
// Surfaces of a course and the ball physics that apply on them.
//
// A course paints its terrain with up to 16 surfaces; each is a LandscapeSurface record of the landscape
// settings. A surface's physics come either from its own "GolfPhysics" block (GlobalSurfaceIdx 0) or from
// one of six shared entries read from "content_dravis2/GlobalPhysicsParams.xml". The kind of a surface
// (SurfaceType) gives its spin and speed reductions.

#include "engine/core/Array.h"
#include "engine/core/Color.h"
#include "engine/core/Intersect.h"
#include "engine/core/Str.h"
#include "engine/core/Vector.h"

class Texture;

namespace Zek
{
class CXmlArchive;
class CXmlNode;
}  // namespace Zek

// Which shared physics entry a surface uses; 0 means the surface's own block.
enum GlobalSurfaceIdx
{
    GLOBALSURFACE_CUSTOM = 0,
    GLOBALSURFACE_ROUGH = 1,
    GLOBALSURFACE_FAIRWAY = 2,
    GLOBALSURFACE_GREEN = 3,
    GLOBALSURFACE_SAND = 4,
    GLOBALSURFACE_HARD = 5,
    GLOBALSURFACE_UNASSIGNED = 6,
    GLOBALSURFACE_COUNT = 7,
};

// Surface kinds, the index of the kind table.
enum SurfaceKind
{
    SURFACEKIND_UNDEFINED = 0,
    SURFACEKIND_NORMAL = 1,
    SURFACEKIND_OUT_OF_BOUNDS = 2,
    SURFACEKIND_WATER = 3,
    SURFACEKIND_WATER_SPECIAL = 4,
    SURFACEKIND_UNPLAYABLE = 5,
    SURFACEKIND_GREEN = 6,
    SURFACEKIND_BUNKER = 7,
    SURFACEKIND_ROUGH = 8,
    SURFACEKIND_DEEP_ROUGH = 9,
    SURFACEKIND_WASTE_AREA = 10,
    SURFACEKIND_COUNT = 11,
};

// The physics a course file's "GolfPhysics" entry starts from, and what the ball uses where it finds
// no surface with golf physics on.
extern const SurfacePhysicsParams gDefaultGolfPhysics;
// The constructor values; the ball uses them where it finds no surface with its legacy physics.
extern const SurfacePhysicsParams gDefaultSurfacePhysics;
// Shared entries by GlobalSurfaceIdx, overwritten entry by entry from "GlobalPhysicsParams.xml".
extern SurfacePhysicsParams gGlobalSurfacePhysics[GLOBALSURFACE_COUNT];

struct SurfaceType
{
    Zek::CStr name;
    float spinReduction = 1.0f;
    float speedReduction = 1.0f;
    Zek::Vector2 spinRange{1.0f, 1.0f};
    Zek::Vector2 speedRange{1.0f, 1.0f};
    bool randomSpin = false;
    bool randomSpeed = false;

    SurfaceType() = default;
    SurfaceType(const char* n, float spin, float speed)
        : name(n), spinReduction(spin), speedReduction(speed), spinRange(spin, spin), speedRange(speed, speed)
    {
    }
};

// The "GlobalReduction" entries of "GlobalPhysicsParams.xml" (Bunker and Rough); read by nothing else.
extern SurfaceType gGlobalSurfaceReduction[SURFACEKIND_COUNT];

// Fills the 11 kinds in their fixed order.
void Surface_BuildKindTable(SurfaceType (&kinds)[SURFACEKIND_COUNT]);

struct LandscapeSurface
{
    SurfacePhysicsParams physics;
    SurfacePhysicsParams golfPhysics = gDefaultGolfPhysics;
    Zek::CStr inherit;
    Zek::CStr name;
    Zek::TArray<Zek::ColorRGB> colorMap;
    uint8_t detailIndex = 0;
    int brush = -1;
    int index = 0;
    int type = SURFACEKIND_UNDEFINED;
    Zek::Vector2 spinReduction{1.0f, 1.0f};
    Zek::Vector2 speedReduction{1.0f, 1.0f};
    bool randomSpinReduction = false;
    bool randomSpeedReduction = false;
    int globalSurfaceIdx = GLOBALSURFACE_UNASSIGNED;
    bool customReduction = false;

    // The surface's own golf block for GlobalSurfaceIdx 0, else the shared entry. An index outside 0..6
    // (only reachable by setting the field directly) uses the UNASSIGNED entry.
    const SurfacePhysicsParams* GetPhysics() const;
};

// The GlobalSurfaceIdx and kind a surface gets when its file leaves GlobalSurfaceIdx at 6 (or names a
// value outside 0..6, which is treated as 6). `name` is the surface's name as written.
void Surface_DeriveGlobalIdx(const char* name, int& globalSurfaceIdx, int& type);

// One distinct "Texture" name of the surfaces, with the four companion names of the first surface that
// used it, and the colour the terrain shows for it from afar.
struct DetailTexture
{
    Zek::CStr texture;
    Zek::CStr texDtl;
    Zek::CStr texNrm;
    Zek::CStr texCrs;
    Zek::CStr texCrsNrm;
    Texture* loaded = nullptr;
    float averageColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

// Reads "GlobalPhysicsParams.xml" into gGlobalSurfacePhysics and gGlobalSurfaceReduction. A file that does
// not parse, or has no "GlobalSurfaces", changes nothing. Returns whether the file had "GlobalSurfaces".
bool Surface_LoadGlobalPhysics(const char* path);
// Writes the shared entries 1..5 and the two reductions in the same layout (used by the course tools).
bool Surface_SaveGlobalPhysics(const char* path, const SurfacePhysicsParams (&entries)[GLOBALSURFACE_COUNT]);

// The engine's path of the shared physics file.
extern const char* const kGlobalPhysicsPath;
