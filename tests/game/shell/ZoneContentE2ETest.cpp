// The built program plays the demo course beside a copy of it that brings to its zones and its objects what a
// hostile download may: its fallback folder, which every zone of the window without a folder of its own reads
// (more than a hundred of them), holds an entity file of 20,000 objects and 20,000 placed objects of a template
// the course has not; its own objects' file holds 300,000 objects more. Both are played as a player plays the
// demo course ("Play course", the round's options, "Tee off"), and ended on the tee with SIGTERM.
//
// The heavy course is charged to its budget: zones are given their entities and objects until the budget is
// spent, the rest refused with the budget's line, told at most sixteen times whatever the number of zones; the
// missing template is told once, and its count when the course goes; the round starts, its frames come on, and
// SIGTERM ends the game cleanly, on the tee as while the zones are still being read and made. How long the loading
// and the SIGTERM took is printed beside the plain course's, not judged.
// SIGTERM on the loading screen, the course loaded and its zones held back, ends the game as cleanly: the course
// goes with the game though no round took it over.

#include "tests/engine/landscape/CourseShapes.h"
#include "tests/support/CourseE2E.h"

namespace
{

// "objects2.raw": n records of the template at the zone's centre.
std::string PlacedObjects(int n, const char* name)
{
    std::vector<uint8_t> file;
    course_shapes::AppendLE32(file, static_cast<uint32_t>(n));
    for (int i = 0; i < n; ++i)
    {
        std::vector<uint8_t> record(200, 0);
        for (int d = 0; d < 4; ++d)
            course_shapes::PutLE32(record, static_cast<size_t>(d * 20), 65536);
        std::memcpy(record.data() + 64, name, std::strlen(name));
        file.insert(file.end(), record.begin(), record.end());
    }
    return std::string(file.begin(), file.end());
}

class ZoneContentE2E : public CourseE2E
{
protected:
    struct Round
    {
        bool played = false;  // the round began (or, ended while the zones load, a zone's file was refused)
        bool drawn = false;  // frames went on being drawn once the round began
        int exit = -1;
        double loadingSeconds = 0;  // from "Tee off" to the round
        double endingSeconds = 0;   // from SIGTERM to the program's end
        std::string log;
    };

    // Started, through the menus to "Tee off", and ended by SIGTERM: on the tee once the round began, or (when
    // `whileZonesLoad`) as soon as the first zone's file was refused by the budget, while the zones are being read
    // and their entities made.
    Round Play(bool whileZonesLoad = false)
    {
        Round round;
        const Game game = StartToTheMainMenu("Window=\"0 0 640 360\"");
        if (game.window.empty())
            return round;
        const std::string& window = game.window;
        // A line a second of the frames drawn in it: the round's frames come on after the course is in.
        LogFrameTimes(window);
        TeeOff(window);
        Stage("loading");
        const auto teeOff = std::chrono::steady_clock::now();
        if (whileZonesLoad)
        {
            round.played = WaitFor([&] { return Log().find("p-40960_-40960/") != std::string::npos; }, 900000ms);
            Stage("a zone refused");
            const auto signalled = std::chrono::steady_clock::now();
            round.exit = EndGame(game, true, 300000ms);
            round.endingSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
            round.log = Log();
            return round;
        }
        round.played = WaitFor([&] { return Entered("Game") > 0; }, 900000ms);
        round.loadingSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - teeOff).count();
        const int seconds = Occurrences(Log(), "Frame times: ");
        round.drawn = round.played && WaitFor([&] { return Occurrences(Log(), "Frame times: ") > seconds; }, 60000ms);
        Stage("on the tee");
        const auto signalled = std::chrono::steady_clock::now();
        round.exit = EndGame(game, true, 300000ms);
        round.endingSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
        round.log = Log();
        return round;
    }

    // The run folder's courses with the demo course replaced by the heavy copy, which the menu then chooses.
    void TheHeavyCourseInstead()
    {
        namespace fs = std::filesystem;
        DemoCourseCopiedAs("zel_heavy", "A Heavy Course", 9071);
        const fs::path heavy = "courses/zel_heavy";
        const std::string fallback = (heavy / "p-40960_-40960/").string();
        WriteShapeFile(fallback + "entities.json", ObjectsJson("", 20000));
        WriteShapeFile(fallback + "objects2.raw", PlacedObjects(20000, "ghost"));
        // The course's own objects, with 300,000 empty ones after them.
        std::string objects = ReadWholeFile((heavy / "entities.json").string());
        const size_t end = objects.rfind(']');
        std::string more;
        const bool empty = objects.find_last_not_of(" \n\t\r", end - 1) == objects.rfind('[', end);
        for (int i = 0; i < 300000; ++i)
            more += (i == 0 && empty) ? "{}" : ",{}";
        objects.insert(end, more);
        WriteShapeFile((heavy / "entities.json").string(), objects);
    }
};

TEST_F(ZoneContentE2E, ACourseOfHeavyZonesIsHeldWithinItsBudgetAndEndsAsThePlainOne)
{
    const Round plain = Play();
    ASSERT_TRUE(plain.played) << plain.log;
    EXPECT_TRUE(plain.drawn) << plain.log;
    EXPECT_EQ(plain.exit, 0) << plain.log;

    TheHeavyCourseInstead();
    Stage("heavy course written");
    const Round heavy = Play();
    ASSERT_TRUE(heavy.played) << heavy.log;
    EXPECT_TRUE(heavy.drawn) << heavy.log;
    EXPECT_EQ(heavy.exit, 0) << heavy.log;
    EXPECT_NE(heavy.log.find("Loading course: courses/zel_heavy/Course.xml"), std::string::npos) << heavy.log;
    // Zones held until the budget was spent, the rest refused with its line, told at most sixteen times.
    const std::string entities = "p-40960_-40960/entities.json': it takes ";
    const std::string objects = "p-40960_-40960/objects2.raw': it takes ";
    EXPECT_GE(Occurrences(heavy.log, entities), 1) << heavy.log;
    EXPECT_LE(Occurrences(heavy.log, entities), 16) << heavy.log;
    EXPECT_GE(Occurrences(heavy.log, objects), 1) << heavy.log;
    EXPECT_LE(Occurrences(heavy.log, objects), 16) << heavy.log;
    EXPECT_NE(heavy.log.find("more like: Refused %s: it takes"), std::string::npos) << heavy.log;
    // The missing template: told once, and how often it came when the course went.
    const std::string ghost = "Could not find entity template for 'ghost'";
    EXPECT_EQ(Occurrences(heavy.log, ghost), 2) << heavy.log;
    EXPECT_NE(heavy.log.find(ghost + " (repeated "), std::string::npos) << heavy.log;
    EXPECT_NE(heavy.log.find("Course budget: the course held at most "), std::string::npos) << heavy.log;
    EXPECT_EQ(ReadWholeFile(mRoot + "/stdout.txt").find("bad_alloc"), std::string::npos);

    // SIGTERM while the zones are read, refused and made: the game ends as cleanly.
    const Round early = Play(true);
    ASSERT_TRUE(early.played) << early.log;
    EXPECT_EQ(early.exit, 0) << early.log;

    std::printf("the demo course: loaded in %.1f s, ended by SIGTERM on the tee in %.2f s\n", plain.loadingSeconds,
                plain.endingSeconds);
    std::printf("the heavy course: loaded in %.1f s, ended by SIGTERM on the tee in %.2f s\n", heavy.loadingSeconds,
                heavy.endingSeconds);
    std::printf("the heavy course: ended by SIGTERM while its zones loaded in %.2f s\n", early.endingSeconds);
    RecordProperty("sigterm_seconds_plain", std::to_string(plain.endingSeconds));
    RecordProperty("sigterm_seconds_heavy", std::to_string(heavy.endingSeconds));
}

// The heavy course, its list of trees a link out of its folder, played as a player who leaves on the first tee
// while its zones are still being read and made, and tees off on it again in the same sitting: the link is not
// followed (the load reads the course's files ahead off the frame, and there as in the load a link leading out
// is refused with its line), the round is left cleanly, the second load charges the budget afresh, and SIGTERM
// on the tee ends the game cleanly.
TEST_F(ZoneContentE2E, AHeavyCourseLeftOnItsFirstTeeAndPlayedAgainEndsCleanly)
{
    namespace fs = std::filesystem;
    TheHeavyCourseInstead();
    fs::create_directories("elsewhere");
    fs::rename("courses/zel_heavy/foliage.xml", "elsewhere/foliage.xml");
    fs::create_symlink(fs::absolute("elsewhere/foliage.xml"), "courses/zel_heavy/foliage.xml");

    Game game;
    ASSERT_NO_FATAL_FAILURE(game = StartToTheMainMenu("Window=\"0 0 640 360\""));
    ASSERT_FALSE(game.window.empty());
    const std::string& window = game.window;
    for (int round = 1; round <= 2; ++round)
    {
        TeeOff(window);
        ASSERT_TRUE(WaitFor([&] { return Entered("Game") >= round; }, 900000ms)) << GameLog() << Log();
        Stage(round == 1 ? "the first round began" : "the second round began");
        if (round == 2)
            break;
        // At once, while the zones around the tee still come in a slice a frame.
        const int exits = Entered("Exiting");
        const int menus = Entered("MainMenu");
        const bool left = WaitFor(
            [&]
            {
                ClickFrame(window, "game.gui", "Exit");
                if (WaitFor([&] { return Entered("Exiting") > exits; }, 1500ms))
                    return true;
                ClickFrame(window, "game.gui", "Confirm_Ok");
                return WaitFor([&] { return Entered("Exiting") > exits; }, 3000ms);
            },
            300000ms);
        ASSERT_TRUE(left) << GameLog() << Log();
        ASSERT_TRUE(WaitFor([&] { return Entered("MainMenu") > menus; }, 300000ms)) << GameLog() << Log();
        Stage("back in the menu");
    }
    EXPECT_EQ(EndGame(game, true, 300000ms), 0) << Log();
    const std::string log = Log();
    EXPECT_EQ(Occurrences(log, "Loading course: courses/zel_heavy/Course.xml"), 2) << log;
    EXPECT_GE(Occurrences(log, "foliage.xml\" named by the course leads out of the course"), 2) << log;
    EXPECT_GE(Occurrences(log, "Course budget: the course held at most "), 1) << log;
    EXPECT_EQ(ReadWholeFile(mRoot + "/stdout.txt").find("bad_alloc"), std::string::npos);
}

// SIGTERM on the loading screen, the course loaded and its zones held back (the console's "t_UpdateZones 0",
// as a player may type it): the round never began, so no game state unloads the course. The game still ends
// cleanly: the course goes with it, nothing of it left in the scene or held at the end, the program's exit 0.
TEST_F(ZoneContentE2E, EndedOnTheLoadingScreenTheCourseStillGoesAndTheGameEndsCleanly)
{
    const Game game = StartToTheMainMenu("Window=\"0 0 640 360\"");
    ASSERT_FALSE(game.window.empty());
    const std::string& window = game.window;
    ASSERT_TRUE(SetConsole(window, true));
    Xdo({"type", "t_UpdateZones 0"});
    Xdo({"key", "Return"});
    ASSERT_TRUE(SetConsole(window, false));
    TeeOff(window);
    // The line is written by the frame that loads the course; the signal is answered after that frame.
    ASSERT_TRUE(WaitFor([&] { return Log().find("Loading course: ") != std::string::npos; }, 900000ms)) << Log();
    const int exit = EndGame(game, true, 300000ms);
    const std::string log = Log();
    EXPECT_EQ(exit, 0) << log;
    EXPECT_EQ(Entered("Game"), 0) << log;
    for (const char* line :
         {"was not removed from scene", "was not released", "was never destroyed", "Could not delete material"})
        EXPECT_EQ(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(ReadWholeFile(mRoot + "/stdout.txt").find("pure virtual"), std::string::npos);
}

}  // namespace
