/*
 * Checks how a surface's global index and type are derived, and which physics parameters the
 * surface then uses. The derivation cases run one function over a table of inputs and expected
 * results. The physics tests work on the shared tables gGlobalSurfacePhysics and
 * gGlobalSurfaceReduction, which a load changes in place and which outlive a single test. So the
 * test that expects default values puts the physics entries back first, and the save and load test
 * compares against its own array.
 */
#include "engine/landscape/LandscapeSurface.h"

#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

namespace
{

// One derivation: name, type and index going in, index and type expected back. An index of 6
// counts as unassigned here, so "Rough" with type 0 and index 6 ends at index 1, while "tee" with
// index 2 keeps its 2 and "Rough" with index 0 keeps its 0.
struct DeriveCase
{
    const char* name;
    int type;
    int fileIdx;
    int wantIdx;
    int wantType;
};

TEST(SurfaceDerivation, FollowsKindThenNameThenPrefix)
{
    const DeriveCase cases[] = {
        {"Rough", 0, 6, 1, 0},
        {"d_rough", 0, 6, 1, 9},
        {"bottom", 0, 6, 4, 3},
        {"Anything", 7, 6, 4, 7},
        {"FirstCut", 0, 6, 2, 0},
        {"fairway2", 0, 6, 6, 0},
        {"Green", 6, 6, 3, 6},
        {"fringe", 0, 6, 3, 0},
        {"waste", 10, 6, 4, 10},
        {"deep", 9, 6, 1, 9},
        {"pathway", 0, 6, 5, 0},
        {"Bunker", 0, 6, 4, 7},
        {"o_bounds", 0, 6, 6, 2},
        {"u_trees", 0, 6, 6, 5},
        {"p_water", 0, 6, 6, 3},
        {"p_water", 1, 6, 6, 1},
        {"tee", 0, 2, 2, 0},
        {"Rough", 0, 0, 0, 0},
        // A value the format does not define is read as unassigned and derived like one.
        {"Rough", 0, 9, 1, 0},
        {"Nameless", 0, -3, 6, 0},
    };
    for (const DeriveCase& c : cases)
    {
        int idx = c.fileIdx, type = c.type;
        Surface_DeriveGlobalIdx(c.name, idx, type);
        EXPECT_EQ(idx, c.wantIdx) << c.name << " type " << c.type << " idx " << c.fileIdx;
        EXPECT_EQ(type, c.wantType) << c.name << " type " << c.type << " idx " << c.fileIdx;
    }
}

TEST(SurfacePhysics, CustomUsesOwnBlockOthersTheSharedEntry)
{
    LandscapeSurface s;
    s.golfPhysics.Bounce = 0.77f;
    s.globalSurfaceIdx = GLOBALSURFACE_CUSTOM;
    EXPECT_EQ(s.GetPhysics(), &s.golfPhysics);
    s.globalSurfaceIdx = GLOBALSURFACE_SAND;
    EXPECT_EQ(s.GetPhysics(), &gGlobalSurfacePhysics[GLOBALSURFACE_SAND]);
    // An index outside the table must fall back to the unassigned entry and not address memory
    // behind the array.
    s.globalSurfaceIdx = 42;
    EXPECT_EQ(s.GetPhysics(), &gGlobalSurfacePhysics[GLOBALSURFACE_UNASSIGNED]);
}

TEST(SurfacePhysics, GlobalFileSetsEntriesByNameAndKeepsMissingOnes)
{
    // Other tests of this program may have loaded values into the shared table, and the GREEN and
    // CUSTOM checks below expect the defaults.
    for (SurfacePhysicsParams& p : gGlobalSurfacePhysics)
        p = SurfacePhysicsParams();
    ScratchDir dir("landscape_global_");
    // HARD leaves out Bounce and gets 0.4, while GREEN has no element at all and keeps the 0.45 of
    // the reset above. The lower-case bunker row would turn the 1.5 into 9 if reduction names
    // ignored case as the surface names do.
    const std::string path =
        dir.WriteText("GlobalPhysicsParams.xml", "<G><GlobalSurfaces>"
                                                 "<rough Friction=\"0.6\" Bounce=\"0.2\"/>"
                                                 "<HARD Friction=\"0.3\"/>"
                                                 "</GlobalSurfaces>"
                                                 "<GlobalReduction><R Name=\"Bunker\" SpinReductionMin=\"1.5\"/>"
                                                 "<R Name=\"bunker\" SpinReductionMin=\"9\"/></GlobalReduction></G>");
    ASSERT_TRUE(Surface_LoadGlobalPhysics(path.c_str()));
    EXPECT_FLOAT_EQ(gGlobalSurfacePhysics[GLOBALSURFACE_HARD].Bounce, 0.4f) << "HARD without Bounce";
    EXPECT_FLOAT_EQ(gGlobalSurfacePhysics[GLOBALSURFACE_HARD].Friction, 0.3f);
    EXPECT_FLOAT_EQ(gGlobalSurfacePhysics[GLOBALSURFACE_ROUGH].Friction, 0.6f) << "names ignore case";
    EXPECT_FLOAT_EQ(gGlobalSurfacePhysics[GLOBALSURFACE_UNASSIGNED].Bounce, 0.2f) << "unassigned takes ROUGH";
    EXPECT_FLOAT_EQ(gGlobalSurfacePhysics[GLOBALSURFACE_GREEN].Bounce, 0.45f) << "a missing element keeps its entry";
    EXPECT_FLOAT_EQ(gGlobalSurfacePhysics[GLOBALSURFACE_CUSTOM].Friction, 0.35f) << "entry 0 is never read";
    EXPECT_FLOAT_EQ(gGlobalSurfaceReduction[SURFACEKIND_BUNKER].spinRange.x, 1.5f) << "reduction names are exact";
    EXPECT_FLOAT_EQ(gGlobalSurfaceReduction[SURFACEKIND_BUNKER].spinRange.y, 1.0f);

    EXPECT_FALSE(Surface_LoadGlobalPhysics(dir.File("missing.xml").c_str()));
    EXPECT_FLOAT_EQ(gGlobalSurfacePhysics[GLOBALSURFACE_HARD].Friction, 0.3f) << "a missing file changes nothing";
}

TEST(SurfacePhysics, SavedGlobalFileReadsBack)
{
    ScratchDir dir("landscape_global_");
    SurfacePhysicsParams entries[GLOBALSURFACE_COUNT];
    for (int i = 1; i < GLOBALSURFACE_COUNT; ++i)
        entries[i] = SurfacePhysicsParams(0.1f * i, 0.05f * i, 0.02f * i, 0.01f * i, 1.0f + i);
    const std::string path = dir.File("g.xml");
    ASSERT_TRUE(Surface_SaveGlobalPhysics(path.c_str(), entries));
    ASSERT_TRUE(Surface_LoadGlobalPhysics(path.c_str()));
    // The unassigned entry stays out of this loop because loading gives it ROUGH's values, not the
    // saved ones; it is compared with that entry below.
    for (int i = 1; i <= GLOBALSURFACE_HARD; ++i)
    {
        EXPECT_FLOAT_EQ(gGlobalSurfacePhysics[i].Friction, entries[i].Friction) << i;
        EXPECT_FLOAT_EQ(gGlobalSurfacePhysics[i].RollResistance, entries[i].RollResistance) << i;
        EXPECT_FLOAT_EQ(gGlobalSurfacePhysics[i].SurfaceDeform, entries[i].SurfaceDeform) << i;
    }
    EXPECT_FLOAT_EQ(gGlobalSurfacePhysics[GLOBALSURFACE_UNASSIGNED].Friction, entries[GLOBALSURFACE_ROUGH].Friction);
}

}  // namespace
