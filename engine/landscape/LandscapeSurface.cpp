/*
 * Decides which physics a surface plays with and moves the shared entries between memory and their
 * XML file. Surface_DeriveGlobalIdx settles a surface's shared index, and where needed its kind,
 * from the kind and name in the course file; GetPhysics later turns that index into a parameter
 * block. Loading overwrites the shared tables in place, so a surface record needs no update
 * afterwards. Saving takes the physics entries from its caller and the reductions from a freshly
 * built kind table.
 */
#include "engine/landscape/LandscapeSurface.h"

#include "engine/core/Xml.h"

#include <cstring>

const char* const kGlobalPhysicsPath = "content_dravis2/GlobalPhysicsParams.xml";

const SurfacePhysicsParams gDefaultGolfPhysics(0.4f, 0.4f, 0.12f, 0.131f, 1.0f);
const SurfacePhysicsParams gDefaultSurfacePhysics;
// Holds the constructor values until a physics file is loaded. GetPhysics hands out pointers into
// this table, so a reload changes what holders of such a pointer see.
SurfacePhysicsParams gGlobalSurfacePhysics[GLOBALSURFACE_COUNT];
SurfaceType gGlobalSurfaceReduction[SURFACEKIND_COUNT];

namespace
{
// Entry 6 (UNASSIGNED) shares the ROUGH element of the file.
const char* const kGlobalSurfaceNames[GLOBALSURFACE_COUNT] = {"", "ROUGH", "FAIRWAY", "GREEN", "SAND", "HARD", "ROUGH"};

// The comparison is exact and case-sensitive, so the caller lower-cases the name first and `text`
// must be lower case too. "rough" does not match "rough2".
bool NameIs(const Zek::CStr& lower, const char* text)
{
    return std::strcmp(lower.GetBuffer(), text) == 0;
}
}  // namespace

// The position of each entry is its SurfaceKind value, so a new or moved kind must change in both
// places. The constructor copies the single factor to both ends of its range: Bunker gets a spin
// range of 1.2 to 1.2 and a speed range of 0.7 to 0.7.
void Surface_BuildKindTable(SurfaceType (&kinds)[SURFACEKIND_COUNT])
{
    kinds[0] = SurfaceType("Undefined", 1.0f, 1.0f);
    kinds[1] = SurfaceType("Normal", 1.0f, 1.0f);
    kinds[2] = SurfaceType("Out of bounds", 1.0f, 1.0f);
    kinds[3] = SurfaceType("Water", 1.0f, 1.0f);
    kinds[4] = SurfaceType("Water special", 1.0f, 1.0f);
    kinds[5] = SurfaceType("Unplayable", 1.0f, 1.0f);
    kinds[6] = SurfaceType("Green", 1.0f, 1.0f);
    kinds[7] = SurfaceType("Bunker", 1.2f, 0.7f);
    kinds[8] = SurfaceType("Rough", 0.7f, 0.9f);
    kinds[9] = SurfaceType("Deep rough", 0.5f, 0.8f);
    kinds[10] = SurfaceType("Waste area", 1.0f, 0.9f);
}

const SurfacePhysicsParams* LandscapeSurface::GetPhysics() const
{
    if (globalSurfaceIdx == GLOBALSURFACE_CUSTOM)
        return &golfPhysics;
    // After a load the UNASSIGNED entry carries the values of the ROUGH element, so a surface
    // nobody assigned plays like rough.
    if (globalSurfaceIdx < 0 || globalSurfaceIdx >= GLOBALSURFACE_COUNT)
        return &gGlobalSurfacePhysics[GLOBALSURFACE_UNASSIGNED];
    return &gGlobalSurfacePhysics[globalSurfaceIdx];
}

void Surface_DeriveGlobalIdx(const char* name, int& globalSurfaceIdx, int& type)
{
    // A value the file format does not define would index past the shared table.
    if (globalSurfaceIdx < 0 || globalSurfaceIdx >= GLOBALSURFACE_COUNT)
        globalSurfaceIdx = GLOBALSURFACE_UNASSIGNED;
    // An index chosen in the file wins over kind and name, and the kind then stays as it was, even
    // if undefined.
    if (globalSurfaceIdx != GLOBALSURFACE_UNASSIGNED)
        return;

    // The kind decides before the name does: a bunker named "green" gets SAND. Kinds without a
    // case here, such as Normal or Water, leave the choice to the name.
    switch (type)
    {
    case SURFACEKIND_GREEN:
        globalSurfaceIdx = GLOBALSURFACE_GREEN;
        break;
    case SURFACEKIND_BUNKER:
    case SURFACEKIND_WASTE_AREA:
        globalSurfaceIdx = GLOBALSURFACE_SAND;
        break;
    case SURFACEKIND_ROUGH:
    case SURFACEKIND_DEEP_ROUGH:
        globalSurfaceIdx = GLOBALSURFACE_ROUGH;
        break;
    default:
        break;
    }
    if (globalSurfaceIdx != GLOBALSURFACE_UNASSIGNED)
        return;

    Zek::CStr lower(name ? name : "");
    lower.ToLower();
    if (NameIs(lower, "fairway") || NameIs(lower, "tee") || NameIs(lower, "firstcut"))
        globalSurfaceIdx = GLOBALSURFACE_FAIRWAY;
    if (NameIs(lower, "green") || NameIs(lower, "fringe"))
        globalSurfaceIdx = GLOBALSURFACE_GREEN;
    if (NameIs(lower, "pathway") || NameIs(lower, "rock"))
        globalSurfaceIdx = GLOBALSURFACE_HARD;
    if (NameIs(lower, "rough") || NameIs(lower, "d_rough"))
        globalSurfaceIdx = GLOBALSURFACE_ROUGH;
    if (NameIs(lower, "bunker") || NameIs(lower, "bottom"))
        globalSurfaceIdx = GLOBALSURFACE_SAND;

    // A kind given by the file is kept; only an undefined one is worked out from the name.
    if (type != SURFACEKIND_UNDEFINED)
        return;
    if (globalSurfaceIdx == GLOBALSURFACE_SAND)
        type = SURFACEKIND_BUNKER;
    // Must follow the SAND test: "bottom" was given SAND above and so has just become a bunker,
    // which this turns into water while the index stays SAND.
    if (NameIs(lower, "bottom"))
        type = SURFACEKIND_WATER;
    if (lower.StartsWith("o_"))
        type = SURFACEKIND_OUT_OF_BOUNDS;
    if (lower.StartsWith("u_"))
        type = SURFACEKIND_UNPLAYABLE;
    if (lower.StartsWith("p_"))
        type = SURFACEKIND_WATER;
    // "d_rough" ends as deep rough with index ROUGH. Another "d_" name also becomes deep rough,
    // but its index stays 6 because the switch on the kind has already run.
    if (lower.StartsWith("d_"))
        type = SURFACEKIND_DEEP_ROUGH;
}

bool Surface_LoadGlobalPhysics(const char* path)
{
    Zek::CXmlDocument doc;
    Zek::CXmlNode* root = doc.LoadFile(path);
    if (!root)
        return false;
    Zek::CXmlNode* surfaces = root->FindElement("GlobalSurfaces");
    if (!surfaces)
        return false;
    // Starts at 1 because entry 0 stands for a surface's own block and has no element. Entries 1
    // and 6 both read ROUGH.
    for (int i = GLOBALSURFACE_ROUGH; i < GLOBALSURFACE_COUNT; ++i)
    {
        const Zek::CXmlNode* e = surfaces->FindElement(kGlobalSurfaceNames[i]);
        // A missing element keeps the entry's earlier values, whereas a missing attribute in a
        // present element is set to the default given below.
        if (!e)
            continue;
        SurfacePhysicsParams& p = gGlobalSurfacePhysics[i];
        p.Friction = e->GetAttributeFloat("Friction", 0.35f);
        p.Bounce = e->GetAttributeFloat("Bounce", 0.4f);
        p.RollResistance = e->GetAttributeFloat("RollResistance", 0.131f);
        p.PlasticBounce = e->GetAttributeFloat("PlasticBounce", 0.12f);
        p.SurfaceDeform = e->GetAttributeFloat("SurfaceDeform", 1.0f);
    }
    if (Zek::CXmlNode* reductions = root->FindElement("GlobalReduction"))
    {
        const int count = reductions->CountElements();
        for (int i = 0; i < count; ++i)
        {
            // The element's tag is not checked, only its Name, with exact case. Other names are
            // skipped, and of two entries with the same name the later one wins.
            const Zek::CXmlNode* e = reductions->GetElement(i);
            const char* name = e->GetAttribute("Name", "");
            int kind = -1;
            if (std::strcmp(name, "Bunker") == 0)
                kind = SURFACEKIND_BUNKER;
            else if (std::strcmp(name, "Rough") == 0)
                kind = SURFACEKIND_ROUGH;
            if (kind < 0)
                continue;
            SurfaceType& t = gGlobalSurfaceReduction[kind];
            t.spinRange = Zek::Vector2(e->GetAttributeFloat("SpinReductionMin", 1.0f),
                                       e->GetAttributeFloat("SpinReductionMax", 1.0f));
            t.speedRange = Zek::Vector2(e->GetAttributeFloat("SpeedReductionMin", 1.0f),
                                        e->GetAttributeFloat("SpeedReductionMax", 1.0f));
            t.randomSpin = e->GetAttributeBool("RandomSpinReduction", false);
            t.randomSpeed = e->GetAttributeBool("RandomSpeedReduction", false);
        }
    }
    return true;
}

bool Surface_SaveGlobalPhysics(const char* path, const SurfacePhysicsParams (&entries)[GLOBALSURFACE_COUNT])
{
    Zek::CXmlDocument doc;
    Zek::CXmlNode* root = doc.NewElement("GlobalPhysicsParams");
    doc.SetRoot(root);
    Zek::CXmlNode* surfaces = root->AddElement("GlobalSurfaces");
    // Stops at HARD: entry 6 shares the name ROUGH and would write a second element of that name.
    for (int i = GLOBALSURFACE_ROUGH; i <= GLOBALSURFACE_HARD; ++i)
    {
        Zek::CXmlNode* e = surfaces->AddElement(kGlobalSurfaceNames[i]);
        const SurfacePhysicsParams& p = entries[i];
        e->AddAttributeFloat("Friction", p.Friction, 0);
        e->AddAttributeFloat("Bounce", p.Bounce, 0);
        e->AddAttributeFloat("RollResistance", p.RollResistance, 0);
        e->AddAttributeFloat("PlasticBounce", p.PlasticBounce, 0);
        e->AddAttributeFloat("SurfaceDeform", p.SurfaceDeform, 0);
    }
    Zek::CXmlNode* reductions = root->AddElement("GlobalReduction");
    const char* const names[2] = {"Bunker", "Rough"};
    const int kinds[2] = {SURFACEKIND_BUNKER, SURFACEKIND_ROUGH};
    SurfaceType table[SURFACEKIND_COUNT];
    Surface_BuildKindTable(table);
    for (int k = 0; k < 2; ++k)
    {
        const SurfaceType& t = table[kinds[k]];
        Zek::CXmlNode* e = reductions->AddElement("Reduction");
        e->AddAttribute("Name", names[k]);
        // The kind table has one factor per kind, so Min and Max are written equal.
        e->AddAttributeFloat("SpinReductionMin", t.spinReduction, 0);
        e->AddAttributeFloat("SpinReductionMax", t.spinReduction, 0);
        e->AddAttributeFloat("SpeedReductionMin", t.speedReduction, 0);
        e->AddAttributeFloat("SpeedReductionMax", t.speedReduction, 0);
    }
    return doc.SaveFile(path);
}
