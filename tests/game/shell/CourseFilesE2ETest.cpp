// The built program plays the demo course with an objects list at the XML reader's limits (CourseFilesE2E.h)
// from the main menu to the first tee: the list is within the limits, so nothing of it is refused, the round
// starts on the course and the game closes cleanly. What its frames and memory cost on the way beside the
// plain course's is the benchmark's (bench/shell, BM_LargeObjectsListToTheTee).

#include "tests/game/shell/CourseFilesE2E.h"

namespace
{

using course_files_e2e::CourseFilesE2E;
using course_files_e2e::Way;

TEST_F(CourseFilesE2E, AnObjectsListAtTheReadersLimitsIsPlayedToTheTee)
{
    CopyDemoCourse();
    ASSERT_NO_FATAL_FAILURE(GrowTheObjectsList());
    const Way large = PlayToTheTee(false);
    Stage("the large list's tee");
    EXPECT_TRUE(large.started);
    EXPECT_EQ(large.exit, 0);
    // The list is the course's: the round was played on it, and no reader refused it.
    const std::string log = Log();
    EXPECT_NE(log.find("Loading course: courses/zel_demo/Course.xml"), std::string::npos) << log;
    EXPECT_EQ(log.find("Xml file '"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error in xml file"), std::string::npos) << log;
}

}  // namespace
