// The built program with costly course archives in its download folder (CourseArchiveE2E.h). Started among
// them, it names each refused file in the log with the reason and keeps the huge course; in the main menu the
// catalogue reads fresh copies of them and the chosen course's thumbnail is refused by its size, unread; told
// to end while the catalogue reads yet more, it ends cleanly. The course at a directory's caps is chosen and
// played from "Play course" and from "Resume round", under a limit on the address space (RLIMIT_AS, as
// prlimit sets it) 256 MB over what the plain demo course took: it is played or refused with a line, and the
// game carries on to a clean end, never an abort. A sanitizer's shadow memory fills the address space, so
// there the program runs without the limit.
//
// How soon the splash comes beside a plain start, how long the menu's and the loading screen's frames take
// while the archives are read and mounted, the memory held and how soon the game ends when told to are the
// benchmarks' (bench/shell, BM_StartAmongCostlyArchives and BM_CourseAtTheDirectorysCaps).

#include "tests/game/shell/CourseArchiveE2E.h"

namespace
{

using namespace course_archive_e2e;

TEST_F(CourseArchiveE2E, CostlyArchivesInTheDownloadFolderAreNamedWithTheirReasonsAndTheGameEndsCleanly)
{
    WriteSettings("Window=\"0 0 640 360\"");
    const CostlyArchives archives = WriteTheArchives();
    ASSERT_FALSE(HasFailure());
    Stage("archives written");
    const StartAmongTheArchives run = StartAmongThem(archives, false);
    EXPECT_NE(run.toTheSplash, std::chrono::milliseconds::max());
    EXPECT_NE(run.toTheEnd, std::chrono::milliseconds::max()) << "a clean end when told to";
    ExpectNoSanitizerReport(ReadWholeFile(mRoot + "/stdout.txt"));
}

TEST_F(CourseAtTheCapsE2E, ACourseAtTheDirectorysCapsIsPlayedOrRefusedWithALineAndNeverAborts)
{
    const AtTheCapsRun run = PlayTheCourseAtTheCaps(false);
    ASSERT_TRUE(run.plain.played);
    std::printf("at the caps: %s, resumed: %s%s\n",
                run.played.played ? "played" : (run.played.refused ? "refused" : "neither"),
                run.resumed.played ? "played" : (run.resumed.refused ? "refused" : "neither"),
                run.limited ? ", under the address-space limit" : "");
    EXPECT_TRUE(run.played.played || run.played.refused);
    EXPECT_TRUE(run.resumed.played || run.resumed.refused);
    EXPECT_EQ(run.exit, 0);
    EXPECT_EQ(run.output.find("bad_alloc"), std::string::npos) << run.output;
    ExpectNoSanitizerReport(run.output);
}

}  // namespace
