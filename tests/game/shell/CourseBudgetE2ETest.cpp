// The built program loads a downloaded course of costly shapes as it loads the demo course: the demo course
// packed into an archive of its own, whose six ground pictures are now five float HDR headers claiming the
// pixel cap (8192 x 8192, 128 KB each) and an 8-bit RGB picture at the cap (a flat PNG of a few hundred KB that
// decodes to 192 MB), whose objects name a model of eight buffers that all name one entry of 256 MB (1 MB
// packed), and whose ambient sound is a minute of raw samples. The course is played the way a player plays the
// demo course, in the same test: "Play course", the round's options, "Tee off".
//
// The HDRs and the model are refused by the course's budget, each with a line naming its entry and archive;
// the 8-bit picture and the sound are held. The loading screen keeps drawing while the course loads: its
// longest frame ("e_LogFrameTimes") is no longer than twice the demo course's and a second; the game's peak
// memory stays within the budget of the demo course's at the same step; the round starts. A third start,
// under an address-space limit that leaves the game less room than the held pieces need, refuses them and
// plays on, never aborts.
//
// The case judges its frames' times: it plays with no other game beside it (GAME_SLOTS 2), in a small window,
// with the renderer's costliest passes off and the software rasterizer on the game's own thread
// (LP_NUM_THREADS=0), as the costly-archive test does.

#include "engine/core/CourseBudget.h"
#include "tests/engine/core/QpkBuilder.h"
#include "tests/engine/landscape/CourseShapes.h"
#include "tests/game/shell/ZELClubE2E.h"

#include <sys/resource.h>

namespace
{

constexpr long kBudgetKB = static_cast<long>(Zek::kCourseBudgetBytes / 1024);

// The game's peak resident memory so far, in KB (0 when it cannot be read).
long PeakMemoryKB(pid_t pid)
{
    const std::string status = ReadWholeFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("VmHWM:");
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 6);
}

// The address space the game reserved at its largest, in KB.
long PeakAddressSpaceKB(pid_t pid)
{
    const std::string status = ReadWholeFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("VmPeak:");
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 7);
}

// Whether a line of the log holds every part, the first one first.
bool HasLine(const std::string& log, const std::vector<std::string>& parts)
{
    for (size_t p = log.find(parts[0]); p != std::string::npos; p = log.find(parts[0], p + 1))
    {
        const std::string line = log.substr(p, log.find('\n', p) - p);
        bool all = true;
        for (const std::string& part : parts)
            all = all && line.find(part) != std::string::npos;
        if (all)
            return true;
    }
    return false;
}

std::string Bytes(const std::vector<uint8_t>& v)
{
    return std::string(v.begin(), v.end());
}

// The demo course of the run folder, each of its files an entry of the archive under its path in the course;
// the costly pieces put in the place of its ground pictures, its objects and its sound.
std::vector<uint8_t> CostlyCourseArchive(const std::string& demo)
{
    namespace fs = std::filesystem;
    std::vector<QpkTestEntry> entries;
    for (const auto& f : fs::recursive_directory_iterator(demo))
    {
        if (!f.is_regular_file())
            continue;
        const std::string name = fs::relative(f.path(), demo).string();
        std::string text = ReadWholeFile(f.path().string());
        if (name == "Course.xml")
        {
            const size_t at = text.find("ZEL Demo Links");
            text.replace(at, 14, "A Costly Course");
            text.replace(text.find("online_id=\"9001\""), 16, "online_id=\"9070\"");
            text.replace(text.find("<Ambient Sound=\"\"/>"), 19, "<Ambient Sound=\"sounds/ambient.wav\"/>");
        }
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

class CourseBudgetE2E : public ZELClubE2E
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ZELClubE2E::SetUp());
        JudgeFrameTimes();
    }

    struct Round
    {
        bool played = false;    // the game state was entered
        int exit = -1;          // the program's exit status once its window was closed
        FrameSeconds loading;   // the frame-time log from the loading screen to the round
        long peakKB = 0;        // the peak resident memory at the round's start
        long addressSpaceKB = 0;
        std::string log;
    };

    // A start of the game, from the main menu through "Play course", the options and "Tee off" to the round,
    // with the frame-time log on; closed as a player closes it. The arguments go before the program.
    Round Play(const std::vector<std::string>& wrapper)
    {
        Round round;
        std::filesystem::remove_all(mUserFolder + "Logs");
        std::filesystem::remove(mUserFolder + "default.log");
        WriteSettings("Window=\"0 0 640 360\"");
        std::vector<std::string> args = wrapper;
        for (const char* a : {"./ZELClub", "-legacy", "-pc"})
            args.push_back(a);
        const pid_t pid = StartProgram(args);
        EXPECT_GT(pid, 0);
        if (pid <= 0)
            return round;
        const std::string window = FindWindow();
        EXPECT_FALSE(window.empty()) << Log();
        if (window.empty())
            return round;
        EXPECT_TRUE(Focus(window));
        ToTheMainMenu(window);
        EXPECT_TRUE(SetConsole(window, true));
        Xdo({"type", "e_LogFrameTimes 1"});
        Xdo({"key", "Return"});
        EXPECT_TRUE(SetConsole(window, false));
        EXPECT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "CoursePlay", "Options")) << GameLog() << Log();
        EXPECT_TRUE(ClickUntilEntered(window, "options.gui", "Frame_Play", "OptionsHoles")) << GameLog() << Log();
        EXPECT_TRUE(ClickUntilEntered(window, "options_holes.gui", "Frame_Play", "Loading")) << GameLog() << Log();
        const size_t loadingAt = Log().size();
        Stage("loading");
        round.played = WaitFor([&] { return Entered("Game") > 0; }, 360000ms);
        // The second in which the round began counts too.
        const int seconds = Occurrences(Log(), "Frame times: ");
        WaitFor([&] { return Occurrences(Log(), "Frame times: ") > seconds; }, 30000ms);
        round.loading = ReadFrameSeconds(Log().substr(loadingAt));
        round.peakKB = PeakMemoryKB(pid);
        round.addressSpaceKB = PeakAddressSpaceKB(pid);
        Stage("round");
        CloseWindow(window);
        round.exit = WaitExit(pid, 60000ms);
        mPrograms.clear();
        round.log = Log();
        return round;
    }

    // The run folder's courses without the demo course: the downloaded course is the one the menu chooses.
    void CoursesWithoutTheDemo()
    {
        namespace fs = std::filesystem;
        const fs::path source = fs::read_symlink("courses");
        fs::remove("courses");
        fs::create_directories("courses");
        for (const auto& entry : fs::directory_iterator(source))
            if (entry.path().filename() != "zel_demo")
                fs::create_directory_symlink(entry.path(), fs::path("courses") / entry.path().filename());
    }
};

TEST_F(CourseBudgetE2E, ACourseOfCostlyShapesLoadsWithinItsBudgetWhileTheLoadingScreenDraws)
{
    const Round plain = Play({});
    ASSERT_TRUE(plain.played) << plain.log;
    EXPECT_EQ(plain.exit, 0);
    EXPECT_NE(plain.log.find("Loading course: courses/zel_demo/Course.xml"), std::string::npos);

    const std::string download = mRoot + "/data/zelclub-common/Halvek/Golf/download/";
    std::filesystem::create_directories(download);
    const std::vector<uint8_t> archive = CostlyCourseArchive("courses/zel_demo");
    ASSERT_TRUE(WriteBytes((download + "costly.qpk").c_str(), archive));
    CoursesWithoutTheDemo();
    Stage("archive written");
    const Round costly = Play({});
    ASSERT_TRUE(costly.played) << costly.log;
    EXPECT_EQ(costly.exit, 0);
    const std::string qpk = download + "costly.qpk";
    EXPECT_NE(costly.log.find("Loading course: " + qpk + "/Course.xml"), std::string::npos) << costly.log;
    // Each costly piece is refused by the budget, named with its archive; the others are held.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(HasLine(costly.log, {"Refused 'textures/h" + std::to_string(i) + ".hdr' in archive '" + qpk +
                                             "': it takes ",
                                         " bytes (a picture of 8192 x 8192 decoded as RGB32F), more than the "}))
            << costly.log;
    EXPECT_NE(costly.log.find("Refused 'models/mill.gltf' in archive '" + qpk + "': it takes 2415919104 bytes"),
              std::string::npos)
        << costly.log;
    EXPECT_EQ(costly.log.find("Refused 'textures/cap.png'"), std::string::npos) << costly.log;
    EXPECT_EQ(costly.log.find("Refused 'sounds/ambient.wav'"), std::string::npos) << costly.log;

    std::printf("loading the demo course: %d frames in %d s, longest %d ms; peak memory %ld MB\n", plain.loading.frames,
                plain.loading.seconds, plain.loading.longestMs, plain.peakKB / 1024);
    std::printf("loading the costly course: %d frames in %d s, longest %d ms; peak memory %ld MB\n",
                costly.loading.frames, costly.loading.seconds, costly.loading.longestMs, costly.peakKB / 1024);
    RecordProperty("loading_longest_ms_plain", std::to_string(plain.loading.longestMs));
    RecordProperty("loading_longest_ms_costly", std::to_string(costly.loading.longestMs));
    RecordProperty("peak_kb_plain", std::to_string(plain.peakKB));
    RecordProperty("peak_kb_costly", std::to_string(costly.peakKB));
    ASSERT_GT(plain.loading.seconds, 0);
    ASSERT_GT(costly.loading.seconds, 0);
    // The loading screen drew on while the pieces decoded and went to the GPU in slices.
    EXPECT_LE(costly.loading.longestMs, 2 * plain.loading.longestMs + 1000);
    ASSERT_GT(plain.peakKB, 0);
    EXPECT_LE(costly.peakKB, plain.peakKB + kBudgetKB);

    // Under a limit that leaves the costly course less room than its held pieces take, they are refused and
    // the game plays on. A sanitizer's shadow memory makes any such limit meaningless.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "an address-space limit means nothing under a sanitizer";
#endif
    const long limitKB = plain.addressSpaceKB + 160 * 1024;
    const Round limited = Play({"prlimit", "--as=" + std::to_string(limitKB * 1024)});
    std::printf("under an address-space limit of %ld MB: %s, exit %d\n", limitKB / 1024,
                limited.played ? "played" : "not played", limited.exit);
    EXPECT_TRUE(limited.played) << limited.log;
    EXPECT_EQ(limited.exit, 0) << limited.log;
    EXPECT_EQ(ReadWholeFile(mRoot + "/stdout.txt").find("bad_alloc"), std::string::npos);
}

}  // namespace
