// The built program under an address-space limit ("prlimit --as") plays a course at its budget's edge as it
// plays the demo course: the demo course copied into a folder course whose six ground pictures are 8-bit RGB
// pictures of 4096 x 4096, which take it to its budget's edge. The limit is the one the demo course plays
// at: the demo course's own address space at its largest and a little more. The course's pictures are
// admitted only while they leave the renderer its room (each one refused past that with its line), so the
// software renderer draws the round as it draws the demo course's, never crashing for want of memory; the
// round starts and the window closes as a player closes it.
//
// The case plays with fewer games beside it (GAME_SLOTS 2), at 1280 x 720, with the software rasterizer's
// threads as a player's machine runs them (DrawWithThreads; the harness's other games draw without them),
// through eight seconds of the round: where the renderer's own memory shows. Without the room kept for it, the
// same start ends in a crash of the renderer once the round draws.

#include "tests/engine/landscape/CourseShapes.h"
#include "tests/support/CourseE2E.h"

namespace
{

class CourseRoomE2E : public CourseE2E
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CourseE2E::SetUp());
        DrawWithThreads();
    }

    struct Round
    {
        bool played = false;  // the game state was entered
        int exit = -1;        // the program's exit status once its window was closed
        long addressSpaceKB = 0;  // at its largest
        long loadingKB = 0;       // when the course began to load
        std::string log;
    };

    // A start of the game, from the main menu through "Play course", the options and "Tee off" to the round,
    // closed as a player closes it once the round has drawn a few seconds. The arguments go before the program.
    Round Play(const std::vector<std::string>& wrapper)
    {
        Round round;
        const Game game = StartToTheMainMenu("Window=\"0 0 1280 720\"", wrapper);
        if (game.window.empty())
            return round;
        const std::string& window = game.window;
        // A line a second of the frames' times: the round's drawing is waited for by its seconds.
        LogFrameTimes(window);
        TeeOff(window);
        WaitFor([&] { return Log().find("Loading course: ") != std::string::npos; }, 60000ms);
        round.loadingKB = ProcessStatusKB(game.pid, "VmSize:");
        Stage("loading");
        round.played = WaitFor([&] { return Entered("Game") > 0; }, 360000ms);
        // The round draws on: its first seconds compile the round's shaders and bin its grass.
        if (round.played)
        {
            const int seconds = Occurrences(Log(), "Frame times: ");
            WaitFor([&] { return Occurrences(Log(), "Frame times: ") > seconds + 8; }, 120000ms);
        }
        round.addressSpaceKB = ProcessStatusKB(game.pid, "VmPeak:");
        Stage("round");
        round.exit = EndGame(game, false, 60000ms);
        round.log = Log();
        return round;
    }

    // The demo course copied into "courses/edge" as a course of its own, its six ground pictures 8-bit RGB
    // pictures of 4096 x 4096; the run folder's other courses beside it, the demo course left out, so that the
    // menu chooses it.
    void CourseAtTheBudgetsEdge()
    {
        DemoCourseCopiedAs("edge", "A Course At The Edge", 9071);
        for (const char* picture : {"fairway", "green", "path", "rough", "sand", "water"})
            WriteShapeFile(std::string("courses/edge/textures/") + picture + ".png",
                           FlatPicturePng(4096, 4096, 3, 8, static_cast<uint8_t>(picture[0])));
    }
};

TEST_F(CourseRoomE2E, ACourseAtItsBudgetsEdgePlaysWhereTheDemoCoursePlays)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "an address-space limit means nothing under a sanitizer";
#endif
    const Round plain = Play({});
    ASSERT_TRUE(plain.played) << plain.log;
    EXPECT_EQ(plain.exit, 0);
    ASSERT_GT(plain.addressSpaceKB, 0);

    CourseAtTheBudgetsEdge();
    Stage("course written");
    const Round free = Play({});
    ASSERT_TRUE(free.played) << free.log;
    EXPECT_EQ(free.exit, 0);
    EXPECT_NE(free.log.find("Loading course: courses/edge/Course.xml"), std::string::npos) << free.log;

    const long limitKB = plain.addressSpaceKB + 64 * 1024;
    const Round limited = Play({"prlimit", "--as=" + std::to_string(limitKB * 1024)});
    std::printf("the demo course: address space %ld MB at most, %ld MB as the course began to load\n",
                plain.addressSpaceKB / 1024, plain.loadingKB / 1024);
    std::printf("the course at the budget's edge: %ld MB at most; under a limit of %ld MB: %s, exit %d, %ld MB\n",
                free.addressSpaceKB / 1024, limitKB / 1024, limited.played ? "played" : "not played", limited.exit,
                limited.addressSpaceKB / 1024);
    RecordProperty("address_space_kb_plain", std::to_string(plain.addressSpaceKB));
    RecordProperty("address_space_kb_edge", std::to_string(free.addressSpaceKB));
    EXPECT_TRUE(limited.played) << limited.log;
    EXPECT_EQ(limited.exit, 0) << limited.log;
    EXPECT_NE(limited.log.find("Loading course: courses/edge/Course.xml"), std::string::npos) << limited.log;
    // What the limit leaves no room for is refused with its line, naming the picture.
    EXPECT_NE(limited.log.find("more than the address space leaves beside the "), std::string::npos) << limited.log;
    EXPECT_EQ(ReadWholeFile(mRoot + "/stdout.txt").find("bad_alloc"), std::string::npos);
}

}  // namespace
