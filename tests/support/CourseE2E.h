#pragma once
// The course set-up of the end-to-end cases that play a course made for them out of the demo course: the demo
// course's files under a name and an online id of their own (in a folder of "courses", or as an archive's
// entries), the run folder's other courses beside it and the demo course left out, so that the menu chooses it;
// and the built game started on it through the main menu, then ended as the player closes its window or by
// SIGTERM. Each start reads logs of its own.

#include "tests/engine/landscape/CourseShapes.h"
#include "tests/game/shell/ZELClubE2E.h"

#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// The files of the demo course at `demo` by their paths in it, its information file naming it `name` with the
// online id, so that the menu and the service tell it from the demo course.
inline std::vector<std::pair<std::string, std::string>> DemoCourseAs(const std::string& demo, const std::string& name,
                                                                     int onlineId)
{
    namespace fs = std::filesystem;
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& f : fs::recursive_directory_iterator(demo))
    {
        if (!f.is_regular_file())
            continue;
        std::string text = ReadWholeFile(f.path().string());
        const std::string path = fs::relative(f.path(), demo).generic_string();
        if (path == "Course.xml")
        {
            text.replace(text.find("ZEL Demo Links"), 14, name);
            text.replace(text.find("online_id=\"9001\""), 16, "online_id=\"" + std::to_string(onlineId) + "\"");
        }
        files.emplace_back(path, std::move(text));
    }
    return files;
}

class CourseE2E : public ZELClubE2E
{
protected:
    // The demo course copied into "courses/<folder>" as a course of its own; the menu chooses it.
    void DemoCourseCopiedAs(const std::string& folder, const std::string& name, int onlineId)
    {
        const std::filesystem::path source = CoursesWithoutTheDemo();
        for (const auto& [path, text] : DemoCourseAs((source / "zel_demo").string(), name, onlineId))
            WriteShapeFile("courses/" + folder + "/" + path, text);
    }

    // A start of the game with the settings' attributes (its window's size), the arguments before the program (a
    // wrapper such as prlimit), through the splash to the main menu; with a failure when it did not get there (no
    // process, or no window: then empty).
    struct Game
    {
        pid_t pid = 0;
        std::string window;
    };
    Game StartToTheMainMenu(const std::string& settings, const std::vector<std::string>& wrapper = {})
    {
        Game game;
        std::filesystem::remove_all(mUserFolder + "Logs");
        std::filesystem::remove(mUserFolder + "default.log");
        WriteSettings(settings);
        std::vector<std::string> args = wrapper;
        for (const char* a : {"./ZELClub", "-legacy", "-pc"})
            args.push_back(a);
        game.pid = StartProgram(args);
        EXPECT_GT(game.pid, 0);
        if (game.pid <= 0)
            return game;
        game.window = FindWindow();
        EXPECT_FALSE(game.window.empty()) << Log();
        if (game.window.empty())
            return game;
        EXPECT_TRUE(Focus(game.window));
        ToTheMainMenu(game.window);
        return game;
    }

    // The game ended as a player closes its window, or by SIGTERM: its exit status, -1 when it has not ended
    // within the wait.
    int EndGame(const Game& game, bool signal, std::chrono::milliseconds wait)
    {
        if (signal)
            kill(game.pid, SIGTERM);
        else
            CloseWindow(game.window);
        const int exit = WaitExit(game.pid, wait);
        mPrograms.clear();
        return exit;
    }
};
