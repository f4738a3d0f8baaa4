/*
 * Turns a landscape surface's name into its golf kind and lie, and looks records up by index or by
 * position. A position goes through the zone manager to a surface index, then to a copy of that
 * entry in gSurfaceInfo. Look-ups read the table as it stands, so before it is filled they give
 * default records.
 */
#include "game/golf/course/CourseSurface.h"

#include "engine/landscape/LandscapeSurface.h"
#include "engine/landscape/ZoneManager.h"

SurfaceInfo gSurfaceInfo[kSurfaceInfoCount];

SurfaceInfo Course_ClassifySurface(const char* name)
{
    SurfaceInfo info;
    const Zek::CStr whole(name ? name : "");
    static const char* const kPrefixes[] = {"u_", "o_", "p_", "d_", "s_"};
    bool prefixed[5] = {};
    bool anyPrefix = false;
    for (int i = 0; i < 5; ++i)
    {
        prefixed[i] = whole.CompareNoCaseN(kPrefixes[i], 2) == 0;
        anyPrefix = anyPrefix || prefixed[i];
    }
    info.name = whole;
    if (anyPrefix)
        info.name.DropFirst(2);

    // "s_" sets no lie here, and its bunker match below skips the rough default: "s_x" ends as
    // SURFACE_BUNKER with LIE_NONE.
    if (prefixed[0])
        info.lie = LIE_UNPLAYABLE;
    else if (prefixed[1])
        info.lie = LIE_OUT;
    else if (prefixed[2])
        info.lie = LIE_WATER;
    else if (prefixed[3])
        info.lie = LIE_ROUGH;

    // The kind goes by the whole name, so "u_green" is no green.
    if (whole.CompareNoCase("green") == 0 || whole.CompareNoCase("fringe") == 0)
        info.kind = SURFACE_GREEN;
    else if (whole.CompareNoCase("tee") == 0)
        info.kind = SURFACE_TEE;
    else if (whole.CompareNoCase("bunker") == 0 || prefixed[4])
        info.kind = SURFACE_BUNKER;
    else if (whole.CompareNoCase("fairway") == 0)
        info.kind = SURFACE_FAIRWAY;
    else if (whole.CompareNoCase("pathway") == 0)
    {
    }
    else if (info.lie == LIE_NONE)
        info.lie = LIE_ROUGH;
    // "range" matches no name in the chain above, so it already has LIE_ROUGH from the last
    // branch; only its kind changes here.
    if (whole.CompareNoCase("range") == 0)
        info.kind = SURFACE_RANGE;
    return info;
}

SurfaceInfo Course_GetSurfaceInfo(int surfaceIndex)
{
    if (surfaceIndex < 0)
        return gSurfaceInfo[0];
    if (surfaceIndex >= kSurfaceInfoCount)
        return SurfaceInfo();
    return gSurfaceInfo[surfaceIndex];
}

SurfaceInfo Course_GetSurfaceName(const Zek::Vector3& position)
{
    const LandscapeSurface* surface = gZoneManager.GetSurface(position);
    return Course_GetSurfaceInfo(surface ? surface->index : -1);
}
