#pragma once
// The golf class of every landscape surface: which surfaces are green, bunker, tee, fairway or range and
// which lie (water, deep rough, unplayable, out of bounds) they give. The course set-up fills the table
// from the landscape's surface names at every full course load; the ball, the green grid, the rules and
// the HUD read it. Main thread only.

#include "engine/core/Str.h"
#include "engine/core/Vector.h"

constexpr int kSurfaceInfoCount = 32;

// Kind of a surface.
enum SurfaceKindGolf
{
    SURFACE_OTHER = 0,  // rough, pathway and everything not listed
    SURFACE_GREEN = 1,  // green or fringe
    SURFACE_BUNKER = 3,
    SURFACE_TEE = 4,
    SURFACE_FAIRWAY = 5,
    SURFACE_RANGE = 6,
};

// Lie class of a surface, from its name's prefix.
enum SurfaceLie
{
    LIE_NONE = 0,
    LIE_WATER = 1,       // "p_"
    LIE_ROUGH = 2,       // "d_", and every unprefixed surface that is nothing else
    LIE_UNPLAYABLE = 3,  // "u_"
    LIE_OUT = 4,         // "o_"
};

struct SurfaceInfo
{
    Zek::CStr name;  // the surface name without its prefix
    int kind = SURFACE_OTHER;
    int lie = LIE_NONE;
};

// Index = the landscape surface's index. Surfaces past the 32nd have no record.
extern SurfaceInfo gSurfaceInfo[kSurfaceInfoCount];

// Classifies one surface name (the record's name, kind and lie class).
SurfaceInfo Course_ClassifySurface(const char* name);

// A copy of the record of the surface under the point; the first record where no surface is loaded, the
// empty record for a surface past the 32nd.
SurfaceInfo Course_GetSurfaceName(const Zek::Vector3& position);
// The same for a surface index (-1: none loaded there).
SurfaceInfo Course_GetSurfaceInfo(int surfaceIndex);
