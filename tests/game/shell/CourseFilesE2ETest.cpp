// The built program plays a course whose objects list is at the XML reader's limits: a copy of the demo
// course whose "objects_list.xml" holds its own objects and then 60 MB of pins, 128 bytes and three
// attributes each (about 470,000 elements, under the reader's 500,000 nodes and 2,000,000 attributes). Its
// course files are read off the frame, once, where the menu reads the chosen course; the round's options,
// the hole choice, the loading screen and the course set-up take what that read found. The same way is played
// with the plain demo course first, in the same run, and the two are judged side by side with the frame-time
// log ("e_LogFrameTimes"): from "Play course" through "Choose holes" to the hole choice no frame is longer than
// the plain course's or 100 ms, whichever is more (the list once took a frame of 1.8 to 2.6 s there); from "Tee
// off" until the round starts no frame is longer than twice the plain course's longest (it was one more
// parse of the list on the loading screen and one at the course set-up); on the tee the frames come as often
// as the plain course's, within a half; what the game holds on the tee stays within 64 MB of the plain
// course's.
//
// The case judges its frames' times: it plays with no other game beside it (GAME_SLOTS 2), in a small window,
// with the renderer's costliest passes off and the software rasterizer on the game's own thread
// (LP_NUM_THREADS=0). On the tee a software-rendered frame of the course takes most of a second on a busy
// machine, for the plain course as for this one: the rasterizer, not the course's objects (a profile of the
// tee shows the game's own code under 1 % of the main thread's time with either course).

#include "tests/game/shell/ZELClubE2E.h"

namespace
{

// The demo course's objects list with pins after its own objects, up to `bytes`.
std::string ListWithPins(const std::string& list, size_t bytes)
{
    std::string grown = list.substr(0, list.rfind("</Objects>"));
    grown.reserve(bytes + 256);
    char line[256];
    for (unsigned n = 1; grown.size() + sizeof(line) < bytes; ++n)
    {
        const int x = int((n * 2654435761u) % 8000), z = int((n * 40503u) % 8000), y = int(n % 97);
        std::snprintf(line, sizeof(line),
                      "  <golf_pin_candidate_position_on_the_green_of_this_hole_number_%07u type=\"golf_pin\" "
                      "index=\"%u\" pos=\"%d.125 %d.5 %d.25\"/>\n",
                      n, n % 18 + 1, x, y, z);
        grown += line;
    }
    return grown + "</Objects>";
}

long StatusKB(pid_t pid, const char* field)
{
    const std::string status = ReadWholeFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find(field);
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + std::strlen(field));
}

// One way from the main menu to the tee, with what it cost.
struct Way
{
    FrameSeconds toTheHoles;  // "Play course" and "Choose holes" until the hole choice is entered
    FrameSeconds teeOff;      // "Tee off" until the round has started
    FrameSeconds onTheTee;    // the seconds after
    long peakKB = 0;
    long heldKB = 0;  // resident on the tee
};

class CourseFilesE2E : public ZELClubE2E
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ZELClubE2E::SetUp());
        mEnv.push_back("LP_NUM_THREADS=0");
    }

    Way PlayToTheTee()
    {
        Way way;
        std::filesystem::remove_all(mUserFolder);
        pid_t program = -1;
        std::string window;
        StartAtTheMainMenu("Window=\"0 0 640 360\" Hardware=\"0\"", program, window);
        if (HasFatalFailure())
            return way;
        EXPECT_TRUE(SetConsole(window, true));
        Xdo({"type", "e_LogFrameTimes 1"});
        Xdo({"key", "Return"});
        EXPECT_TRUE(SetConsole(window, false));
        EXPECT_TRUE(WaitFor([&] { return Log().find("Frame times: ") != std::string::npos; }, 60000ms)) << Log();
        // From a whole second in the menu on: the switch into it loaded the menu's own document.
        const int atEntry = Occurrences(Log(), "Frame times: ");
        EXPECT_TRUE(WaitFor([&] { return Occurrences(Log(), "Frame times: ") >= atEntry + 1; }, 60000ms));
        size_t from = Log().size();
        EXPECT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "CoursePlay", "Options")) << GameLog() << Log();
        EXPECT_TRUE(ClickUntilEntered(window, "options.gui", "Frame_Play", "OptionsHoles")) << GameLog() << Log();
        // The second the hole choice was entered in is logged too.
        const int entered = Occurrences(Log(), "Frame times: ");
        EXPECT_TRUE(WaitFor([&] { return Occurrences(Log(), "Frame times: ") > entered; }, 60000ms));
        way.toTheHoles = ReadFrameSeconds(Log().substr(from));
        from = Log().size();
        EXPECT_TRUE(ClickUntilEntered(window, "options_holes.gui", "Frame_Play", "Loading")) << GameLog() << Log();
        EXPECT_TRUE(WaitFor([&] { return Entered("Game") > 0; }, 240000ms)) << GameLog() << Log();
        const std::string round = WaitForTheRoundToStart(
            mUserFolder + "lastgame.xml",
            [&] { Xdo({"mousemove", "--window", window, "320", "180", "click", "1"}); });
        EXPECT_FALSE(round.empty()) << GameLog();
        way.teeOff = ReadFrameSeconds(Log().substr(from));
        from = Log().size();
        EXPECT_TRUE(WaitFor([&] { return ReadFrameSeconds(Log().substr(from)).seconds >= 10; }, 240000ms));
        way.onTheTee = ReadFrameSeconds(Log().substr(from));
        way.peakKB = StatusKB(program, "VmHWM:");
        way.heldKB = StatusKB(program, "VmRSS:");
        CloseAndExit(window, program);
        return way;
    }
};

TEST_F(CourseFilesE2E, AnObjectsListAtTheReadersLimitsCostsNoFrameOnTheWayToTheTee)
{
    CopyDemoCourse();
    const std::string listPath = "courses/zel_demo/objects_list.xml";
    const std::string list = ReadWholeFile(listPath);
    ASSERT_FALSE(list.empty());

    const Way plain = PlayToTheTee();
    ASSERT_FALSE(HasFailure());
    Stage("the plain course's tee");

    const std::string pins = ListWithPins(list, 60u << 20);
    std::ofstream(listPath, std::ios::binary | std::ios::trunc) << pins;
    const Way large = PlayToTheTee();
    Stage("the large list's tee");

    const auto print = [](const char* what, const Way& w)
    {
        std::printf("%s: to the holes longest %d ms; tee off longest %d ms; on the tee %d frames in %d s, longest %d "
                    "ms; peak %ld MB, held %ld MB\n",
                    what, w.toTheHoles.longestMs, w.teeOff.longestMs, w.onTheTee.frames, w.onTheTee.seconds,
                    w.onTheTee.longestMs, w.peakKB / 1024, w.heldKB / 1024);
    };
    print("plain course", plain);
    print("objects list of 60 MB", large);
    RecordProperty("holes_longest_ms_plain", std::to_string(plain.toTheHoles.longestMs));
    RecordProperty("holes_longest_ms_large", std::to_string(large.toTheHoles.longestMs));
    RecordProperty("teeoff_longest_ms_plain", std::to_string(plain.teeOff.longestMs));
    RecordProperty("teeoff_longest_ms_large", std::to_string(large.teeOff.longestMs));
    RecordProperty("tee_frames_plain", std::to_string(plain.onTheTee.frames));
    RecordProperty("tee_frames_large", std::to_string(large.onTheTee.frames));
    RecordProperty("peak_kb_plain", std::to_string(plain.peakKB));
    RecordProperty("peak_kb_large", std::to_string(large.peakKB));
    RecordProperty("held_kb_plain", std::to_string(plain.heldKB));
    RecordProperty("held_kb_large", std::to_string(large.heldKB));

    EXPECT_LE(large.toTheHoles.longestMs, std::max(100, plain.toTheHoles.longestMs));
    EXPECT_LE(large.teeOff.longestMs, 2 * plain.teeOff.longestMs);
    EXPECT_GE(large.onTheTee.frames * 2, plain.onTheTee.frames);
    // The peak is recorded, not judged here: parsing the list whole takes its document's memory for a moment.
    ASSERT_GT(plain.heldKB, 0);
    EXPECT_LE(large.heldKB, plain.heldKB + 64 * 1024);
    // The list is the course's: the round was played on it, its pins among them.
    EXPECT_NE(Log().find("Loading course: courses/zel_demo/Course.xml"), std::string::npos) << Log();
}

}  // namespace
