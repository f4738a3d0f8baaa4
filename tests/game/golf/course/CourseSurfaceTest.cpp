/*
 * Checks how a surface's name becomes a stored name, a kind and a lie, and which record the
 * lookups by index and by position return from the global gSurfaceInfo table.
 */
#include "game/golf/course/CourseSurface.h"

#include <gtest/gtest.h>

TEST(CourseSurface, NamesGiveKindAndLie)
{
    struct Case
    {
        const char* name;
        // The name without its two-character prefix: "u_green" is stored as "green", while
        // "pathway" has no prefix and stays whole.
        const char* stored;
        // A prefix can outweigh the rest of the name: "green" is SURFACE_GREEN, but "u_green" is
        // SURFACE_OTHER.
        int kind;
        int lie;
    };
    const Case cases[] = {
        {"green", "green", SURFACE_GREEN, LIE_NONE},         {"Fringe", "Fringe", SURFACE_GREEN, LIE_NONE},
        {"u_green", "green", SURFACE_OTHER, LIE_UNPLAYABLE}, {"s_waste", "waste", SURFACE_BUNKER, LIE_NONE},
        {"Rough", "Rough", SURFACE_OTHER, LIE_ROUGH},        {"d_rough", "rough", SURFACE_OTHER, LIE_ROUGH},
        {"pathway", "pathway", SURFACE_OTHER, LIE_NONE},     {"P_lake", "lake", SURFACE_OTHER, LIE_WATER},
        {"o_fence", "fence", SURFACE_OTHER, LIE_OUT},        {"TEE", "TEE", SURFACE_TEE, LIE_NONE},
        {"bunker", "bunker", SURFACE_BUNKER, LIE_NONE},      {"fairway", "fairway", SURFACE_FAIRWAY, LIE_NONE},
        {"range", "range", SURFACE_RANGE, LIE_ROUGH},        {"", "", SURFACE_OTHER, LIE_ROUGH},
    };
    for (const Case& c : cases)
    {
        const SurfaceInfo info = Course_ClassifySurface(c.name);
        EXPECT_STREQ(info.name.GetBuffer(), c.stored) << c.name;
        EXPECT_EQ(info.kind, c.kind) << c.name;
        EXPECT_EQ(info.lie, c.lie) << c.name;
    }
}

TEST(CourseSurface, QueriesOffTheTableGiveFirstOrEmptyRecord)
{
    gSurfaceInfo[0] = Course_ClassifySurface("fairway");
    gSurfaceInfo[5] = Course_ClassifySurface("green");
    // Record 0 holds a fairway, so this answer can't be mistaken for an empty record, whose kind
    // is SURFACE_OTHER.
    EXPECT_EQ(Course_GetSurfaceInfo(-1).kind, SURFACE_FAIRWAY);
    EXPECT_EQ(Course_GetSurfaceInfo(5).kind, SURFACE_GREEN);
    EXPECT_EQ(Course_GetSurfaceInfo(40).kind, SURFACE_OTHER);
    EXPECT_TRUE(Course_GetSurfaceInfo(40).name.IsEmpty());
    // No zone is loaded in a test: the first record answers.
    EXPECT_EQ(Course_GetSurfaceName(Zek::Vector3(256.0f, 0.0f, 256.0f)).kind, SURFACE_FAIRWAY);
    // The table is global, so blank records go back for the tests that follow.
    gSurfaceInfo[0] = SurfaceInfo();
    gSurfaceInfo[5] = SurfaceInfo();
}
