// The frame never waits for the disc: from the main menu through the demo course's loading, a shot, a hole's
// end and a closest-to-the-pin contest that enters the top lists, and from the main menu through every practice
// area and the long drive, each entered, played and left, the game's main thread makes no file operation at
// all (the tool zel_mainthread_fileops traces that thread alone and counts every system call on a path or on a
// descriptor of a file or folder). Whatever the game reads and saves meanwhile is read and saved by its other
// threads: the round, the top lists, the range's shot files and the logs are on the disc when the test looks.
//
// The contest's lists are as a shared user folder leaves them: the list of all time past its cap (unreadable:
// it is kept aside, never written over), and today's list gets another game's result while the contest runs.
// Both results stand in today's list after it.
#include "tests/game/shell/ZELClubE2E.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>

namespace
{

class MainThreadFilesE2E : public ZELClubE2E
{
protected:
    struct Operation
    {
        long count = 0;
        std::string call;
        std::string path;
        std::string calledFrom;  // the functions on the stack at its first call
    };

    // The tool's report: one operation per line, each followed by the line of its callers, then "end".
    static bool ReadReport(const std::string& path, std::vector<Operation>& operations)
    {
        const std::string text = ReadWholeFile(path);
        if (text.size() < 4 || text.compare(text.size() - 4, 4, "end\n") != 0)
            return false;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line) && line != "end")
        {
            if (line.rfind("\t\t", 0) == 0)
            {
                if (!operations.empty())
                    operations.back().calledFrom += line.substr(2) + "\n";
                continue;
            }
            std::istringstream fields(line);
            Operation op;
            std::string count;
            if (std::getline(fields, count, '\t') && std::getline(fields, op.call, '\t') && std::getline(fields, op.path))
            {
                op.count = std::atol(count.c_str());
                operations.push_back(op);
            }
        }
        return true;
    }

    static bool EndsWith(const std::string& text, const char* end)
    {
        const size_t n = std::strlen(end);
        return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
    }

    // A file of a terrain zone: in a zone's folder ("p<x>_<z>/", disc coordinates) or the files that find it.
    static bool OfAZone(const Operation& op)
    {
        static const std::regex zoneFolder("/p-?[0-9]+_-?[0-9]+(/|$)");
        return std::regex_search(op.path, zoneFolder) || EndsWith(op.path, "pointer.xml") ||
               EndsWith(op.path, "hmap.raw");
    }

    // The kernel's own files (the process's status, the devices) are no disc. The GL driver's own shader
    // cache is the driver's, not the game's (it is told apart in the report all the same).
    static bool OnTheDisc(const Operation& op)
    {
        for (const char* folder : {"/proc/", "/sys/", "/dev/"})
            if (op.path.rfind(folder, 0) == 0)
                return false;
        return op.path.find("/mesa_shader_cache/") == std::string::npos;
    }

    // The thread sanitizer checks each race it sees against its suppressions on the thread that saw it (the
    // main thread, in the software renderer's calls): it lists the loaded libraries, reading their real paths,
    // and symbolizes the race's stacks from the program's and the libraries' files and their debug information.
    // Those operations are the sanitizer's, not the game's: in that build only, they are counted apart. The
    // other builds judge every operation on such a file.
    static bool TheThreadSanitizers(const Operation& op)
    {
#if defined(__SANITIZE_THREAD__)
        static const std::regex code(R"((^|/)ZELClub$|\.so(\.[^/]*)?$|\.debug$)");
        return std::regex_search(op.path, code);
#else
        (void)op;
        return false;
#endif
    }

    // A top list of the user folder whose file holds the name.
    std::string TopListWith(const std::string& name)
    {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(mUserFolder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        {
            const std::string path = it->path().string();
            if (path.size() > 4 && path.compare(path.size() - 4, 4, ".xml") == 0 &&
                ReadWholeFile(path).find("name=\"" + name + "\"") != std::string::npos)
                return path;
        }
        return std::string();
    }

    void Click(const std::string& window, int x, int y)
    {
        Xdo({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
    }

    // A test-mode shot from the console; false when the provider has not taken it within the wait.
    bool Shoot(const std::string& window, const std::string& providerLog)
    {
        const int before = Occurrences(ReadWholeFile(providerLog), "SHOT taken");
        if (!Focus(window) || !SetConsole(window, true))
            return false;
        Xdo({"type", "shot_simulate 1"});
        Xdo({"key", "Return"});
        const bool taken =
            WaitFor([&] { return Occurrences(ReadWholeFile(providerLog), "SHOT taken") > before; }, 120000ms);
        return SetConsole(window, false) && taken;
    }

    // Today's date as the top lists stamp it.
    static std::string Today()
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char stamp[16];
        std::strftime(stamp, sizeof(stamp), "%Y%m%d", &local);
        return stamp;
    }

    // Stops the count and judges its report: none of these is touched by the frame: what the game keeps of its
    // own (the saved round, the settings, the top lists, the logs), the common data folder's files (the range's
    // shot files), a terrain zone's files, the real path of a name a course gives (the walk that tells whether
    // it leads out of the course), meshes, sounds, pictures, material libraries, prefabs and shaders, nor
    // anything else (the companion program the settings page looks for among them).
    void ExpectNoFileOperation(const std::string& control)
    {
        std::ofstream(control + "/stop") << "stop\n";
        std::vector<Operation> operations;
        ASSERT_TRUE(WaitFor([&] { return ReadReport(control + "/report.txt", operations); }, 120000ms));
        struct Kind
        {
            const char* what;
            std::function<bool(const Operation&)> is;
        };
        const std::vector<Kind> kinds = {
            {"what the game keeps",
             [&](const Operation& op) { return op.path.rfind(mUserFolder, 0) == 0 || EndsWith(op.path, ".log"); }},
            {"the common data folder's files",
             [&](const Operation& op) { return op.path.rfind(mRoot + "/data/zelclub-common/", 0) == 0; }},
            {"a terrain zone's files", OfAZone},
            {"the real path of a name a course gives", [](const Operation& op) { return op.call == "readlink"; }},
            {"meshes", [](const Operation& op) { return EndsWith(op.path, ".msh"); }},
            {"sounds", [](const Operation& op) { return EndsWith(op.path, ".ogg") || EndsWith(op.path, ".wav"); }},
            {"pictures",
             [](const Operation& op)
             {
                 for (const char* end : {".png", ".tga", ".dds", ".jpg", ".bmp", ".ktx"})
                     if (EndsWith(op.path, end))
                         return true;
                 return false;
             }},
            {"material libraries", [](const Operation& op) { return EndsWith(op.path, ".smt"); }},
            {"prefabs", [](const Operation& op) { return EndsWith(op.path, ".prefab"); }},
            {"shaders", [](const Operation& op) { return EndsWith(op.path, ".glsl"); }},
        };
        // Per kind, and last for the rest: the operations' count and their lines.
        std::vector<long> counts(kinds.size() + 1, 0);
        std::vector<std::string> lines(kinds.size() + 1);
        long sanitizers = 0;
        for (const Operation& op : operations)
        {
            if (!OnTheDisc(op))
                continue;
            if (TheThreadSanitizers(op))
            {
                sanitizers += op.count;
                continue;
            }
            const size_t kind = static_cast<size_t>(
                std::find_if(kinds.begin(), kinds.end(), [&](const Kind& k) { return k.is(op); }) - kinds.begin());
            counts[kind] += op.count;
            lines[kind] += std::to_string(op.count) + "\t" + op.call + "\t" + op.path + "\n" + op.calledFrom;
        }
        for (size_t k = 0; k < kinds.size(); ++k)
            EXPECT_EQ(counts[k], 0) << "the main thread's operations on " << kinds[k].what << ":\n" << lines[k];
        EXPECT_EQ(counts.back(), 0) << "the main thread's other file operations:\n" << lines.back();
        if (sanitizers > 0)
            std::fprintf(stderr, "%ld operations of the thread sanitizer on the program's code, counted apart\n",
                         sanitizers);
    }

    // The game started under the counter, through the splash to the main menu; from then on every file
    // operation of its main thread counts.
    void StartCountingAtTheMainMenu(const std::string& control, pid_t& program, std::string& window,
                                    std::string& providerLog)
    {
        ASSERT_EQ(mkdir(control.c_str(), 0700), 0);
        program = StartProgram({ZEL_FILEOPS_TOOL, control, "--", "./ZELClub", "-legacy", "-pc"});
        ASSERT_GT(program, 0);
        window = FindWindow();
        ASSERT_FALSE(window.empty()) << Log();
        ASSERT_TRUE(Focus(window));
        ASSERT_NO_FATAL_FAILURE(ToTheMainMenu(window));
        providerLog = ProviderLog();
        ASSERT_FALSE(providerLog.empty());
        std::ofstream(control + "/arm") << "arm\n";
        ASSERT_TRUE(WaitFor([&] { return Exists(control + "/armed"); }, 60000ms));
        Stage("counting from the main menu");
    }

    // The files of the range's shot data: one a visit, each opened by the file writer as its area is set up.
    int RangeShotFiles()
    {
        return static_cast<int>(ListFolder(RangeShotFolder()).size());
    }

    // Into a practice area (a frame of the practice options) or the long drive (no frame), until it shows its
    // range screen and its shot file is there; with a shot, until the shot's line is in the file; then back to
    // the main menu.
    void VisitTheArea(const std::string& window, const char* area, bool shoot, const std::string& providerLog)
    {
        SCOPED_TRACE(area ? area : "the long drive");
        const size_t mark = Log().size();
        const int games = Entered("Game");
        const int files = RangeShotFiles();
        const int lines = RangeShotLines();
        if (area)
        {
            ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "Range", "OptionsPractice")) << GameLog() << Log();
            ASSERT_TRUE(ClickUntilEntered(window, "options_practice.gui", area, "Loading")) << GameLog() << Log();
        }
        else
        {
            ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "Frame_LD", "Longdrive")) << GameLog() << Log();
        }
        ASSERT_TRUE(WaitFor([&] { return Entered("Game") > games; }, 360000ms)) << GameLog() << Log();
        ASSERT_TRUE(WaitFor([&] { return Log().find("Range screen: ", mark) != std::string::npos; }, 360000ms))
            << Log().substr(mark);
        ASSERT_TRUE(WaitFor([&] { return RangeShotFiles() > files; }, 60000ms))
            << RunCommand({"find", mRoot + "/data"}, mEnv) << Log().substr(mark);
        if (shoot)
        {
            ASSERT_TRUE(Shoot(window, providerLog)) << ReadWholeFile(providerLog);
            ASSERT_TRUE(WaitFor([&] { return RangeShotLines() > lines; }, 300000ms)) << Log().substr(mark);
        }
        Stage(area ? area : "the long drive");
        ASSERT_NO_FATAL_FAILURE(BackToTheMainMenu(window));
    }

    std::string ProviderLog()
    {
        std::string found;
        WaitFor(
            [&]
            {
                for (const std::string& name : ListFolder(mUserFolder + "Logs"))
                    if (name.find("PC_Log_") == 0)
                        found = mUserFolder + "Logs/" + name;
                return !found.empty();
            },
            60000ms);
        return found;
    }
};

TEST_F(MainThreadFilesE2E, FromTheMenuThroughARoundAndAContestTheMainThreadTouchesNoFile)
{
    // No shot-data panel, so that the round and the contest move on by themselves; a contest of one shot.
    WriteSettings("Window=\"0 0 800 450\" ShowShotData=\"0\" DistUnit=\"1\" CTPNumShots=\"1\"");
    // The contest's hole's list of all time, past its cap: ten entries with names no game writes any more.
    const std::string lists = mUserFolder + "ctp/courses/zel_demo/";
    const std::string allTimeList = lists + "Course2.xml", todayList = lists + "Course2today.xml";
    std::string pastItsCap = "<toplist>";
    for (int i = 0; i < 10; ++i)
        pastItsCap += "<p" + std::to_string(i) + " name=\"" + std::string(7000, 'a' + i) + "\" distance=\"" +
                      std::to_string(i + 1) + "\" date=\"20000101\"/>";
    pastItsCap += "</toplist>";
    std::filesystem::create_directories(lists);
    WriteWholeFile(allTimeList, pastItsCap);
    const std::string control = mRoot + "/fileops";
    pid_t program = 0;
    std::string window, providerLog;
    ASSERT_NO_FATAL_FAILURE(StartCountingAtTheMainMenu(control, program, window, providerLog));

    ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "CoursePlay", "Options")) << GameLog() << Log();
    ASSERT_TRUE(ClickUntilEntered(window, "options.gui", "Frame_Play", "OptionsHoles")) << GameLog() << Log();
    ASSERT_TRUE(ClickUntilEntered(window, "options_holes.gui", "Frame_Play", "Loading")) << GameLog() << Log();
    ASSERT_TRUE(WaitFor([&] { return Entered("Game") > 0; }, 360000ms)) << GameLog() << Log();
    const std::string saved = mUserFolder + "lastgame.xml";
    const int middleX = mWindowW / 2, middleY = mWindowH * 11 / 20;
    ASSERT_FALSE(WaitForTheRoundToStart(saved, [&] { Click(window, middleX, middleY); }).empty()) << Log();
    Stage("the round has started");

    // A shot: the round is saved with the stroke counted.
    ASSERT_TRUE(Shoot(window, providerLog)) << ReadWholeFile(providerLog);
    ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(saved).find("shots=\"1\"") != std::string::npos; }, 300000ms))
        << ReadWholeFile(saved) << Log();
    Stage("the shot is saved");

    // The hole's end: conceded ("Concede", then "Confirm_Ok"); the round is saved on the second hole.
    guiprobe::LaidOutGui game("content_parvane/guis/HV/game.gui", mWindowW, mWindowH);
    ASSERT_TRUE(game.Loaded());
    int concedeX = 0, concedeY = 0, okX = 0, okY = 0, exitX = 0, exitY = 0;
    ASSERT_TRUE(game.Centre("Concede", concedeX, concedeY));
    ASSERT_TRUE(game.Centre("Confirm_Ok", okX, okY));
    ASSERT_TRUE(game.Centre("Exit", exitX, exitY));
    const auto onTheSecondHole = [&] { return ReadWholeFile(saved).find("hole=\"2\"") != std::string::npos; };
    for (int i = 0; i < 60 && !onTheSecondHole(); ++i)
    {
        Click(window, concedeX, concedeY);
        if (WaitFor(onTheSecondHole, 3000ms))
            break;
        Click(window, okX, okY);
        WaitFor(onTheSecondHole, 3000ms);
    }
    ASSERT_TRUE(onTheSecondHole()) << ReadWholeFile(saved) << Log();
    Stage("the hole is over");

    // Out of the round through the exit question, into a contest of one shot on the first hole.
    const int menus = Entered("MainMenu");
    for (int i = 0; i < 60 && Entered("Exiting") == 0; ++i)
    {
        Click(window, exitX, exitY);
        if (WaitFor([&] { return Entered("Exiting") > 0; }, 3000ms))
            break;
        Click(window, okX, okY);
        WaitFor([&] { return Entered("Exiting") > 0; }, 3000ms);
    }
    ASSERT_TRUE(WaitFor([&] { return Entered("MainMenu") > menus; }, 120000ms)) << GameLog();
    ASSERT_NO_FATAL_FAILURE(StartTheContest(window));
    ASSERT_TRUE(WaitFor([&] { return Entered("Game") > 1; }, 360000ms)) << GameLog() << Log();
    Stage("the contest has loaded");
    // The contest has read its lists; another game on the user folder enters its result into today's now.
    WriteWholeFile(todayList, "<toplist><p0 name=\"Bo\" distance=\"0.01\" date=\"" + Today() + "\"/></toplist>");

    // The sign-in: the name typed into the box and "Play"; then shots until the contest's one counts and its
    // result stands in the top lists under the name (a shot before the sign-in is told, not played).
    guiprobe::LaidOutGui contest("content_parvane/guis/HV/game.gui", mWindowW, mWindowH);
    int signInX = 0, signInY = 0;
    ASSERT_TRUE(contest.Centre("Button_SignIn", signInX, signInY));
    ASSERT_TRUE(Focus(window));
    bool entered = false;
    for (int i = 0; i < 10 && !entered; ++i)
    {
        Xdo({"key", "End", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace"});
        Xdo({"type", "Maja"});
        Click(window, signInX, signInY);
        ASSERT_TRUE(Shoot(window, providerLog)) << ReadWholeFile(providerLog);
        entered = WaitFor([&] { return !TopListWith("Maja").empty(); }, 180000ms);
    }
    ASSERT_TRUE(entered) << GameLog() << Log();
    Stage("the contest's result is in the top lists");
    ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(todayList).find("name=\"Maja\"") != std::string::npos; }, 60000ms))
        << ReadWholeFile(todayList);
    EXPECT_NE(ReadWholeFile(todayList).find("name=\"Bo\""), std::string::npos) << ReadWholeFile(todayList);
    EXPECT_EQ(ReadWholeFile(allTimeList + ".bad"), pastItsCap) << "the list past its cap, kept aside";
    EXPECT_NE(ReadWholeFile(allTimeList).find("name=\"Maja\""), std::string::npos) << ReadWholeFile(allTimeList);
    EXPECT_NE(Log().find("Top list '" + allTimeList + "' cannot be read: kept as '" + allTimeList + ".bad'"),
              std::string::npos)
        << Log();

    ASSERT_NO_FATAL_FAILURE(ExpectNoFileOperation(control));

    // The settings are saved when the game closes, before it exits.
    const std::string settings = mUserFolder + "settings.xml";
    std::filesystem::remove(settings);
    CloseWindow(window);
    EXPECT_EQ(WaitExit(program, 60000ms), 0);
    mPrograms.clear();
    EXPECT_NE(ReadWholeFile(settings).find("CTPNumShots"), std::string::npos) << Log();
}

TEST_F(MainThreadFilesE2E, FromTheMenuThroughEveryPracticeAreaAndTheLongDriveTheMainThreadTouchesNoFile)
{
    // No shot-data panel, so that a shot's review ends by itself and its line is written.
    WriteSettings("Window=\"0 0 800 450\" ShowShotData=\"0\" DistUnit=\"1\"");
    const std::string control = mRoot + "/fileops";
    pid_t program = 0;
    std::string window, providerLog;
    ASSERT_NO_FATAL_FAILURE(StartCountingAtTheMainMenu(control, program, window, providerLog));

    // Each area entered, set up with its shot file, and left; a shot on the driving range and on the long
    // drive, whose lines go into their files.
    ASSERT_NO_FATAL_FAILURE(VisitTheArea(window, "Frame_Range", true, providerLog));
    ASSERT_NO_FATAL_FAILURE(VisitTheArea(window, "Frame_Range2", false, providerLog));
    ASSERT_NO_FATAL_FAILURE(VisitTheArea(window, "Frame_Chip", false, providerLog));
    ASSERT_NO_FATAL_FAILURE(VisitTheArea(window, "Frame_Putting", false, providerLog));
    ASSERT_NO_FATAL_FAILURE(VisitTheArea(window, "Frame_DynChip", false, providerLog));
    ASSERT_NO_FATAL_FAILURE(VisitTheArea(window, nullptr, true, providerLog));
    EXPECT_EQ(RangeShotFiles(), 6);
    EXPECT_EQ(RangeShotLines(), 2);

    ASSERT_NO_FATAL_FAILURE(ExpectNoFileOperation(control));
    CloseAndExit(window, program);
}

}  // namespace
