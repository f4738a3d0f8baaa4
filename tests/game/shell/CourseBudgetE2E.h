#pragma once
// A downloaded course of costly shapes, played by the built program the way a player plays the demo course
// ("Play course", the round's options, "Tee off"): the demo course packed into an archive of its own, whose
// six ground pictures are now five float HDR headers claiming the pixel cap (8192 x 8192, 128 KB each) and an
// 8-bit RGB picture at the cap (a flat PNG of a few hundred KB that decodes to 192 MB), whose objects name a
// model of eight buffers that all name one entry of 256 MB (1 MB packed), and whose ambient sound is a minute
// of raw samples. The end-to-end test judges what the game does with it (CourseBudgetE2ETest.cpp); the
// benchmark of the running game measures what its loading costs beside the demo course's (bench/shell).

#include "engine/core/CourseBudget.h"
#include "tests/engine/core/QpkBuilder.h"
#include "tests/engine/landscape/CourseShapes.h"
#include "tests/support/CourseE2E.h"

namespace course_budget_e2e
{

inline std::string Bytes(const std::vector<uint8_t>& v)
{
    return std::string(v.begin(), v.end());
}

// The demo course of the run folder, each of its files an entry of the archive under its path in the course;
// the costly pieces put in the place of its ground pictures, its objects and its sound.
inline std::vector<uint8_t> CostlyCourseArchive(const std::string& demo)
{
    std::vector<QpkTestEntry> entries;
    for (auto& [name, text] : DemoCourseAs(demo, "A Costly Course", 9070))
    {
        if (name == "Course.xml")
            text.replace(text.find("<Ambient Sound=\"\"/>"), 19, "<Ambient Sound=\"sounds/ambient.wav\"/>");
        if (name == "LandscapeSettings.xml")
        {
            const char* pictures[][2] = {{"textures/fairway.png", "textures/h0.hdr"},
                                         {"textures/green.png", "textures/h1.hdr"},
                                         {"textures/path.png", "textures/h2.hdr"},
                                         {"textures/rough.png", "textures/h3.hdr"},
                                         {"textures/sand.png", "textures/h4.hdr"},
                                         {"textures/water.png", "textures/cap.png"}};
            for (const auto& p : pictures)
                for (size_t at = text.find(p[0]); at != std::string::npos; at = text.find(p[0]))
                    text.replace(at, std::strlen(p[0]), p[1]);
        }
        if (name == "entities.json")
            text = ObjectsJson("models/mill.gltf", 0);
        entries.push_back({name, text});
    }
    for (int i = 0; i < 5; ++i)
        entries.push_back({"textures/h" + std::to_string(i) + ".hdr", Bytes(HdrPicture(8192, 8192, true))});
    entries.push_back({"textures/cap.png", Bytes(FlatPicturePng(8192, 8192, 3, 8, 60))});
    const uint32_t binBytes = 256u << 20;
    entries.push_back({"models/mill.gltf", SharedBufferGltf(8, "mill.bin", binBytes)});
    QpkTestEntry bin;
    bin.name = "models/mill.bin";
    bin.block = Lz4RunBlock("b", binBytes - 1, '\0', "");
    bin.unpacked = binBytes;
    entries.push_back(bin);
    const std::vector<uint8_t> wav = SilentWav(60 * 44100);
    QpkTestEntry sound("sounds/ambient.wav", Bytes(wav), true);
    entries.push_back(sound);
    return BuildQpk(entries);
}

class CourseBudgetE2E : public CourseE2E
{
protected:
    struct Round
    {
        bool played = false;    // the game state was entered
        bool refused = false;   // the menu came back instead: the course was refused on its way
        int exit = -1;          // the program's exit status once its window was closed (or it was ended)
        long endMs = -1;        // with SIGTERM: from the signal to the end
        FrameSeconds loading;   // the frame-time log from the loading screen to the round, when measured
        long peakKB = 0;        // the peak resident memory at the round's start
        long addressSpaceKB = 0;
        std::string log;
    };

    // The archive in the download folder and the demo course out of the run folder's courses: the
    // downloaded course is the one the menu chooses. Its path.
    std::string CostlyCourseInTheDownloads()
    {
        const std::string download = mRoot + "/data/zelclub-common/Halvek/Golf/download/";
        std::filesystem::create_directories(download);
        const std::vector<uint8_t> archive = CostlyCourseArchive("courses/zel_demo");
        EXPECT_TRUE(WriteBytes((download + "costly.qpk").c_str(), archive));
        CoursesWithoutTheDemo();
        return download + "costly.qpk";
    }

    // The demo course copied into "courses/crowd" as a course of its own, crowded with empty objects: with zones,
    // every zone without a folder (all but the six around the first tee) reads the fallback folder's objects' file
    // of `objects` objects, and the zones are admitted whole until the course's budget is spent, the rest refused
    // with a line; without, the course's own objects' file holds them. The demo course is left out of the menu, so
    // that it chooses this one. What leaving it costs beside the demo course, and what the game holds with it, are
    // the benchmark's (bench/shell, BM_CourseFullOfEntities).
    void CrowdedCourse(int objects, bool zones)
    {
        namespace fs = std::filesystem;
        if (fs::is_symlink("courses"))
            mCourses = CoursesWithoutTheDemo();
        fs::remove_all("courses/crowd");
        for (auto& [path, text] : DemoCourseAs((mCourses / "zel_demo").string(), "A Crowded Course", 9072))
        {
            if (!zones && path == "entities.json")
                text = ObjectsJson("", objects);
            WriteShapeFile("courses/crowd/" + path, text);
        }
        if (zones)
            WriteShapeFile("courses/crowd/p-40960_-40960/entities.json", ObjectsJson("", objects));
    }

    // A start of the game, from the main menu through "Play course", the options and "Tee off" until the
    // round starts or the menu comes back; closed as a player closes it, or with sigterm ended by SIGTERM once
    // the round has drawn its first seconds (its zones streamed in). The arguments go before the program. With
    // measure, the frame-time log is on from the main menu.
    Round Play(const std::vector<std::string>& wrapper, bool measure, bool sigterm = false)
    {
        Round round;
        const Game game = StartToTheMainMenu("Window=\"0 0 640 360\"", wrapper);
        if (game.window.empty())
            return round;
        const std::string& window = game.window;
        if (measure)
        {
            LogFrameTimes(window);
        }
        const int menus = Entered("MainMenu");
        TeeOff(window);
        const size_t loadingAt = Log().size();
        Stage("loading");
        EXPECT_TRUE(WaitFor(
            [&]
            {
                round.played = Entered("Game") > 0;
                round.refused = Entered("MainMenu") > menus;
                return round.played || round.refused;
            },
            600000ms))
            << GameLog() << Log();
        if (measure)
        {
            // The second in which the round began counts too.
            const int seconds = Occurrences(Log(), "Frame times: ");
            WaitFor([&] { return Occurrences(Log(), "Frame times: ") > seconds; }, 60000ms);
            round.loading = ReadFrameSeconds(Log().substr(loadingAt));
        }
        if (sigterm && round.played)
        {
            // The window's zones streamed in: the loading screen ends only once they are.
            if (!measure)
                LogFrameTimes(window);
            const int seconds = Occurrences(Log(), "Frame times: ");
            WaitFor([&] { return Occurrences(Log(), "Frame times: ") > seconds + 2; }, 120000ms);
        }
        round.peakKB = ProcessStatusKB(game.pid, "VmHWM:");
        round.addressSpaceKB = ProcessStatusKB(game.pid, "VmPeak:");
        Stage(round.played ? "round" : "back in the menu");
        const auto told = std::chrono::steady_clock::now();
        round.exit = EndGame(game, sigterm, sigterm ? 300000ms : 120000ms);
        if (sigterm)
            round.endMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - told).count();
        round.log = Log();
        return round;
    }

private:
    std::filesystem::path mCourses;  // the run folder's courses, once the working folder has its own
};

}  // namespace course_budget_e2e
