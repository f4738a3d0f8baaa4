// The built program plays a downloaded course of costly shapes (CourseBudgetE2E.h) as it plays the demo
// course: the HDRs and the model are refused by the course's budget, each with a line naming its entry and
// archive; the 8-bit picture and the sound are held; the round starts and the game closes cleanly. A second
// start, under an address-space limit that leaves the game less room than the 8-bit picture's decode took,
// either plays the course or refuses it with a line, and never aborts: which of the two depends on whether
// the loader's worker or the main thread meets the limit first.
//
// How long the loading screen's frames take and how much memory the game holds beside the demo course's are
// the benchmark's (bench/shell, BM_CostlyCourseLoading).

#include "tests/game/shell/CourseBudgetE2E.h"

namespace
{

using course_budget_e2e::CourseBudgetE2E;

TEST_F(CourseBudgetE2E, ACourseOfCostlyShapesIsPlayedWithItsCostliestPiecesRefusedWithALine)
{
    const std::string qpk = CostlyCourseInTheDownloads();
    ASSERT_FALSE(HasFailure());
    Stage("archive written");
    const Round costly = Play({}, false);
    ASSERT_TRUE(costly.played) << costly.log;
    EXPECT_EQ(costly.exit, 0);
    EXPECT_NE(costly.log.find("Loading course: " + qpk + "/Course.xml"), std::string::npos) << costly.log;
    // Each costly piece is refused by the budget, named with its archive; the others are held.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(HasLineWith(costly.log, {"Refused 'textures/h" + std::to_string(i) + ".hdr' in archive '" + qpk +
                                                 "': it takes ",
                                             " bytes (a picture of 8192 x 8192 decoded as RGB32F), more than the "}))
            << costly.log;
    EXPECT_NE(costly.log.find("Refused 'models/mill.gltf' in archive '" + qpk + "': it takes 2415919104 bytes"),
              std::string::npos)
        << costly.log;
    EXPECT_EQ(costly.log.find("Refused 'textures/cap.png'"), std::string::npos) << costly.log;
    EXPECT_EQ(costly.log.find("Refused 'sounds/ambient.wav'"), std::string::npos) << costly.log;

    // Under a limit 224 MB below the address space the game reserved at its largest with the course (which
    // counts the 8-bit picture's 384 MB decode), the picture finds no room: the course is played without it
    // or refused, each with a line, and the game closes cleanly. A sanitizer's shadow memory makes any such
    // limit meaningless.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "an address-space limit means nothing under a sanitizer";
#endif
    ASSERT_GT(costly.addressSpaceKB, 0);
    const long limitKB = costly.addressSpaceKB - 224 * 1024;
    const Round limited = Play({"prlimit", "--as=" + std::to_string(limitKB * 1024)}, false);
    std::printf("under an address-space limit of %ld MB: %s, exit %d\n", limitKB / 1024,
                limited.played ? "played" : (limited.refused ? "refused" : "neither"), limited.exit);
    ASSERT_TRUE(limited.played || limited.refused) << limited.log;
    if (limited.refused)
    {
        EXPECT_NE(limited.log.find("Course '" + qpk + "/Course.xml' refused"), std::string::npos) << limited.log;
    }
    EXPECT_EQ(limited.exit, 0) << limited.log;
    const std::string output = ReadWholeFile(mRoot + "/stdout.txt");
    EXPECT_EQ(output.find("bad_alloc"), std::string::npos) << output;
}

}  // namespace

// A course whose zones fill its budget with entities (CourseBudgetE2E.h, CrowdedCourse): the zones that read the
// fallback folder are made whole until the budget is spent and the others are refused with the budget's line
// (told at most sixteen times, then counted); the round starts, and SIGTERM on the tee ends the game cleanly.
TEST_F(CourseBudgetE2E, ACourseWhoseZonesFillItsBudgetWithEntitiesIsPlayedAndLeftCleanly)
{
    CrowdedCourse(20000, true);
    Stage("course written");
    const Round crowded = Play({}, false, true);
    ASSERT_TRUE(crowded.played) << crowded.log;
    EXPECT_EQ(crowded.exit, 0) << crowded.log;
    EXPECT_NE(crowded.log.find("Loading course: courses/crowd/Course.xml"), std::string::npos) << crowded.log;
    EXPECT_TRUE(
        HasLineWith(crowded.log, {"Refused 'courses/crowd/p-40960_-40960/entities.json': it takes ",
                                  "(the entities of a zone), more than the ", "left of the course's budget of "}))
        << crowded.log;
    std::printf("the crowded course: peak %ld MB, ended %ld ms after SIGTERM\n", crowded.peakKB / 1024, crowded.endMs);
}
