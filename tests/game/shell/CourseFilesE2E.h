#pragma once
// The demo course with an objects list at the XML reader's limits, played from the main menu to the first
// tee: a copy of the demo course whose "objects_list.xml" holds its own objects and then 60 MB of pins, 128
// bytes and three attributes each (about 470,000 elements, under the reader's 500,000 nodes and 2,000,000
// attributes). Its course files are read off the frame, once, where the menu reads the chosen course; the
// round's options, the hole choice, the loading screen and the course set-up take what that read found. The
// end-to-end test judges that the course is played (CourseFilesE2ETest.cpp); the benchmark of the running game
// measures its frames and memory on the way beside the plain demo course's (bench/shell).

#include "tests/game/shell/ZELClubE2E.h"

namespace course_files_e2e
{

// The demo course's objects list with pins after its own objects, up to `bytes`.
inline std::string ListWithPins(const std::string& list, size_t bytes)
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

// One way from the main menu to the tee, with what it cost when it was measured.
struct Way
{
    bool started = false;     // the round saved itself on the tee
    int exit = -1;            // the program's exit status once its window was closed
    FrameSeconds toTheHoles;  // "Play course" and "Choose holes" until the hole choice is entered
    FrameSeconds teeOff;      // "Tee off" until the round has started
    FrameSeconds onTheTee;    // the ten seconds after
    long peakKB = 0;
    long heldKB = 0;  // resident on the tee
};

class CourseFilesE2E : public ZELClubE2E
{
protected:
    // The copy of the demo course in the working folder, its objects list grown to 60 MB.
    void GrowTheObjectsList()
    {
        const std::string listPath = "courses/zel_demo/objects_list.xml";
        const std::string list = ReadWholeFile(listPath);
        ASSERT_FALSE(list.empty());
        std::ofstream(listPath, std::ios::binary | std::ios::trunc) << ListWithPins(list, 60u << 20);
    }

    // From the main menu through "Play course", "Choose holes" and "Tee off" to the round's start on the tee,
    // then closed as a player closes the window. With measure, the frame-time log is on from the menu, the
    // steps' frames are read from it and ten seconds of frames on the tee are waited for.
    Way PlayToTheTee(bool measure)
    {
        Way way;
        std::filesystem::remove_all(mUserFolder);
        pid_t program = -1;
        std::string window;
        StartAtTheMainMenu("Window=\"0 0 640 360\" Hardware=\"0\"", program, window);
        if (HasFatalFailure())
            return way;
        size_t from = Log().size();
        if (measure)
        {
            EXPECT_TRUE(SetConsole(window, true));
            Xdo({"type", "e_LogFrameTimes 1"});
            Xdo({"key", "Return"});
            EXPECT_TRUE(SetConsole(window, false));
            EXPECT_TRUE(WaitFor([&] { return Log().find("Frame times: ") != std::string::npos; }, 60000ms)) << Log();
            // From a whole second in the menu on: the switch into it loaded the menu's own document.
            const int atEntry = Occurrences(Log(), "Frame times: ");
            EXPECT_TRUE(WaitFor([&] { return Occurrences(Log(), "Frame times: ") >= atEntry + 1; }, 60000ms));
            from = Log().size();
        }
        EXPECT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "CoursePlay", "Options")) << GameLog() << Log();
        EXPECT_TRUE(ClickUntilEntered(window, "options.gui", "Frame_Play", "OptionsHoles")) << GameLog() << Log();
        if (measure)
        {
            // The second the hole choice was entered in is logged too.
            const int entered = Occurrences(Log(), "Frame times: ");
            EXPECT_TRUE(WaitFor([&] { return Occurrences(Log(), "Frame times: ") > entered; }, 60000ms));
            way.toTheHoles = ReadFrameSeconds(Log().substr(from));
        }
        from = Log().size();
        EXPECT_TRUE(ClickUntilEntered(window, "options_holes.gui", "Frame_Play", "Loading")) << GameLog() << Log();
        EXPECT_TRUE(WaitFor([&] { return Entered("Game") > 0; }, 600000ms)) << GameLog() << Log();
        const std::string round = WaitForTheRoundToStart(
            mUserFolder + "lastgame.xml",
            [&] { Xdo({"mousemove", "--window", window, "320", "180", "click", "1"}); });
        way.started = !round.empty();
        EXPECT_TRUE(way.started) << GameLog();
        if (measure)
        {
            way.teeOff = ReadFrameSeconds(Log().substr(from));
            from = Log().size();
            EXPECT_TRUE(WaitFor([&] { return ReadFrameSeconds(Log().substr(from)).seconds >= 10; }, 240000ms));
            way.onTheTee = ReadFrameSeconds(Log().substr(from));
        }
        way.peakKB = ProcessStatusKB(program, "VmHWM:");
        way.heldKB = ProcessStatusKB(program, "VmRSS:");
        CloseWindow(window);
        way.exit = WaitExit(program, 120000ms);
        mPrograms.clear();
        return way;
    }
};

}  // namespace course_files_e2e
