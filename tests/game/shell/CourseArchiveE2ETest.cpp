// The built program with costly course archives in its download folder, made by the test: one whose course
// XML unpacks to 16 MB of ordinary elements (about 70 KB on disc), one whose course XML is 64 MB of 4-byte
// empty elements, just under "CourseXmlMaxMB" (about 270 KB on disc), one holding 40,000 course files
// (13 MB), a playable course whose "thumbnail.png" unpacks to 1.5 GB (a 5.9 MB archive; it sorts first,
// so the main menu chooses it), the demo course beside 1.5 million directory records of 0-byte entries with
// names of 180 characters (a 344 MB archive, refused from its directory's header), and the demo course at
// both of a directory's caps (131,072 records whose names take nearly 8 MB). The course catalogue reads them
// on a thread of its own, once per change of each file, and the main menu reads the chosen course's
// thumbnail on one of its own: the splash comes about as soon as without them, the main menu keeps drawing
// while the catalogue reads fresh copies of them and the thumbnail is refused by its size (the frame-time
// log, "e_LogFrameTimes": no frame over 100 ms), the game's peak memory stays within 256 MB of a plain
// start's, each refused file is named in the log with the reason, and the game ends within a second and a
// half of a plain one's end when it is told to while the catalogue reads (the catalogue finishes the file it
// reads, a course file within its cap, and stops; a directory read breaks off between its records).
//
// The course at the directory's caps is then chosen and played, from "Play course" and from "Resume round",
// against the plain demo course: no frame of the menu over 100 ms, its loading frames no longer than twice
// the plain course's, its peak memory within 256 MB of the plain course's at the tee, under a limit on the
// address space (RLIMIT_AS, as prlimit sets it) where the plain course plays: the course is played or
// refused with a line, and the game carries on to a clean end, never an abort.
//
// The cases judge their frames' times: they play with no other game beside them (GAME_SLOTS 2), in a small
// window, with the renderer's costliest passes off and the software rasterizer on the game's own thread
// (LP_NUM_THREADS=0: its pool of threads, scheduled on a busy machine, made frames of 110-190 ms whose time
// went to the drawing, not to the game's update). A frame that waited for the catalogue would take seconds (a
// read of the 64 MB file took 14-20 s before the catalogue had a thread), one that unpacked the thumbnail 30 s,
// one that read the heavy directory 24 s.
//
// Under AddressSanitizer the program keeps freed memory in a quarantine (256 MB by default, 763 MB of peak
// against 334 MB plain): this test's program runs with a quarantine of 16 MB, so that its peak counts what
// it holds and the bound is the same as without the sanitizer. A sanitizer's shadow memory fills the address
// space, so there the program runs without the limit.

#include "engine/render/Image.h"
#include "tests/engine/core/QpkBuilder.h"
#include "tests/game/shell/ZELClubE2E.h"
#include "tests/support/MemoryLimit.h"

namespace
{

std::string HugeCourseXml(size_t bytes)
{
    std::string xml = "<CourseInfo Ver=\"7\">\n  <Info CourseName=\"Huge Links\" Location=\"Here\" online_id=\"777\" "
                      "Build=\"1\"/>\n  <Course Hole1=\"4 1 0\"/>\n";
    while (xml.size() < bytes)
        xml += "  <Filler Text=\"the quick brown fox jumps over the lazy dog\"/>\n";
    return xml + "</CourseInfo>";
}

// A course XML of the given size made of "<a/>" after its "Info": sixteen million elements in 64 MB.
std::string TinyElementsCourseXml(size_t bytes)
{
    const std::string head = "<CourseInfo><Info CourseName=\"Node Bomb\" online_id=\"778\"/>";
    const std::string tail = "</CourseInfo>";
    std::string xml;
    xml.reserve(bytes);
    xml += head;
    while (xml.size() + 4 + tail.size() <= bytes)
        xml += "<a/>";
    return xml + tail;
}

std::string FullObjectsList()
{
    std::string s = "<Objects>\n";
    for (int hole = 1; hole <= 18; ++hole)
        s += "  <tee type=\"golf_tee_red\" index=\"" + std::to_string(hole) + "\" pos=\"1 2 3\"/>\n";
    return s + "</Objects>";
}

// The archive of many course files: each a course of its own online id.
std::vector<uint8_t> ManyCoursesArchive(int courses)
{
    std::vector<QpkTestEntry> entries;
    entries.reserve(static_cast<size_t>(courses) + 2);
    for (int i = 1; i <= courses; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "Course%05d.xml", i);
        entries.push_back({name, "<CourseInfo><Info CourseName=\"Many " + std::to_string(i) + "\" online_id=\"" +
                                     std::to_string(100000 + i) + "\"/><Course Hole1=\"4 1 0\"/></CourseInfo>"});
    }
    entries.push_back({"LandscapeSettings.xml", "<LandscapeSettings Ver=\"9\"/>"});
    entries.push_back({"objects_list.xml", FullObjectsList(), true});
    return BuildQpk(entries);
}

// A playable course whose thumbnail is a PNG of 270 x 150 pixels followed by a private chunk of `zeros`
// zero bytes (its last four the chunk's check sum), packed into one LZ4 block of zeros / 255 bytes.
std::vector<uint8_t> ThumbnailBombArchive(size_t zeros, uint32_t& unpacked)
{
    std::vector<uint8_t> pixels(270 * 150, 90);
    Zek::TPodArray<uint8_t> png;
    if (!Image_EncodePng(pixels.data(), PF_R8, 270, 150, false, png))
        return {};
    const std::string bytes(reinterpret_cast<const char*>(png.GetData()), static_cast<size_t>(png.Count()));
    const uint32_t chunk = static_cast<uint32_t>(zeros - 4);
    const char length[4] = {char(chunk >> 24), char(chunk >> 16), char(chunk >> 8), char(chunk)};
    QpkTestEntry thumbnail;
    thumbnail.name = "thumbnail.png";
    thumbnail.block = Lz4RunBlock(bytes.substr(0, bytes.size() - 12) + std::string(length, 4) + "zeRo", zeros, '\0',
                                  bytes.substr(bytes.size() - 12));
    unpacked = static_cast<uint32_t>(bytes.size() + 8 + zeros);
    thumbnail.unpacked = unpacked;
    std::string objects = "<Objects>\n";
    for (int hole = 1; hole <= 18; ++hole)
        objects += "  <tee type=\"golf_tee_red\" index=\"" + std::to_string(hole) + "\" pos=\"1 2 3\"/>\n";
    return BuildQpk({{"Course.xml", "<CourseInfo><Info CourseName=\"A Thumbnail Bomb\" Location=\"Nowhere\" "
                                    "online_id=\"779\"/><Course Hole1=\"4 1 0\"/></CourseInfo>",
                      true},
                     {"LandscapeSettings.xml", "<LandscapeSettings Ver=\"9\"/>"},
                     {"objects_list.xml", objects + "</Objects>", true},
                     thumbnail});
}

// A figure of the game's memory from its status, in KB (0 when it cannot be read): "VmHWM:" its peak resident
// memory so far, "VmPeak:" its peak address space.
long StatusKB(pid_t pid, const char* field)
{
    const std::string status = ReadWholeFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find(field);
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + std::strlen(field));
}

long PeakMemoryKB(pid_t pid)
{
    return StatusKB(pid, "VmHWM:");
}

// The demo course of the run folder as archive entries (stored as they are), its course XML under another
// name and online id: a course of its own in the catalogue.
std::vector<QpkTestEntry> DemoCourseEntries(const std::string& name, int onlineId)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::canonical("courses/zel_demo");
    std::vector<QpkTestEntry> entries;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
    {
        if (!e.is_regular_file())
            continue;
        QpkTestEntry entry;
        entry.name = fs::relative(e.path(), root).generic_string();
        entry.data = ReadWholeFile(e.path().string());
        if (entry.name == "Course.xml")
        {
            const auto replace = [&](const std::string& from, const std::string& to)
            {
                const size_t at = entry.data.find(from);
                if (at != std::string::npos)
                    entry.data.replace(at, from.size(), to);
            };
            replace("CourseName=\"ZEL Demo Links\"", "CourseName=\"" + name + "\"");
            replace("online_id=\"9001\"", "online_id=\"" + std::to_string(onlineId) + "\"");
        }
        entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end(),
              [](const QpkTestEntry& a, const QpkTestEntry& b) { return a.name < b.name; });
    return entries;
}

// The name bytes of the entries, each with its terminator.
int64_t NameBytes(const std::vector<QpkTestEntry>& entries)
{
    int64_t bytes = 0;
    for (const QpkTestEntry& e : entries)
        bytes += static_cast<int64_t>(e.name.size()) + 1;
    return bytes;
}

// The demo course beside 1,500,000 records of 0-byte entries with names of 180 characters, half before its
// own entries and half after: 324 MB of directory. Returns the directory's count of records (0: not written).
uint32_t WriteHeavyDirectoryArchive(const std::string& path)
{
    const std::vector<QpkTestEntry> demo = DemoCourseEntries("A Directory Heavy", 780);
    if (!WriteQpkWithFiller(path.c_str(), demo, 750000, 750000, 180))
        return 0;
    return static_cast<uint32_t>(1500000 + demo.size());
}

// The demo course at both of a directory's caps: records up to their cap, the first filler with names of 180
// characters and the rest with short ones, the names' bytes within 100 KB of their cap.
bool WriteDirectoryAtTheCapsArchive(const std::string& path, const std::string& name)
{
    const std::vector<QpkTestEntry> demo = DemoCourseEntries(name, 781);
    const uint32_t filler = Zek::kQpkMaxEntries - static_cast<uint32_t>(demo.size());
    // 181 bytes a long name, 9 a short one.
    const int64_t room = Zek::kQpkMaxNameBytes - NameBytes(demo) - int64_t(filler) * 9 - 100 * 1024;
    const uint32_t longNames = static_cast<uint32_t>(room / (181 - 9));
    return WriteQpkWithFiller(path.c_str(), demo, longNames, filler - longNames, 180, 8);
}

// Backdates a file's times: an archive written minutes before the game starts, as downloads are.
void Settle(const std::string& path)
{
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
}

class CourseArchiveE2E : public ZELClubE2E
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ZELClubE2E::SetUp());
        JudgeFrameTimes();
    }

    // Sends SIGTERM and waits for the end; how long it took (max when the game did not end, or failed).
    std::chrono::milliseconds EndBySigterm(pid_t pid)
    {
        const auto told = std::chrono::steady_clock::now();
        kill(pid, SIGTERM);
        const int status = WaitExit(pid, 60000ms);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - told);
        EXPECT_EQ(status, 0) << Log();
        mPrograms.clear();
        return status == 0 ? took : std::chrono::milliseconds::max();
    }

    // Starts the program and waits for the splash; the time from the start to the splash.
    std::chrono::milliseconds StartToSplash(pid_t& pid)
    {
        // Each start writes a game log of its own: the last start's are taken away first.
        std::filesystem::remove_all(mUserFolder + "Logs");
        std::filesystem::remove(mUserFolder + "default.log");
        const auto start = std::chrono::steady_clock::now();
        pid = StartProgram({"./ZELClub", "-legacy", "-pc"});
        EXPECT_GT(pid, 0);
        if (pid <= 0)
            return std::chrono::milliseconds::max();
        const bool splash = WaitFor([&] { return Entered("Splash") > 0; }, 600000ms);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_TRUE(splash) << GameLog() << Log();
        return splash ? took : std::chrono::milliseconds::max();
    }

    // Waits until the log has a line holding all the parts.
    bool WaitForLine(const std::vector<std::string>& parts, std::chrono::milliseconds timeout)
    {
        return WaitFor(
            [&]
            {
                const std::string log = Log();
                for (size_t p = log.find(parts[0]); p != std::string::npos; p = log.find(parts[0], p + 1))
                {
                    const size_t begin = log.rfind('\n', p) == std::string::npos ? 0 : log.rfind('\n', p) + 1;
                    const std::string line = log.substr(begin, log.find('\n', p) - begin);
                    if (std::all_of(parts.begin(), parts.end(),
                                    [&](const std::string& part) { return line.find(part) != std::string::npos; }))
                        return true;
                }
                return false;
            },
            timeout);
    }
};

TEST_F(CourseArchiveE2E, CostlyArchivesInTheDownloadFolderHoldUpNeitherTheStartNorTheMenu)
{
    // A small window: the software renderer's share of a frame stays well under the 100 ms judged.
    WriteSettings("Window=\"0 0 640 360\"");
    pid_t plain = -1;
    const std::chrono::milliseconds without = StartToSplash(plain);
    ASSERT_FALSE(HasFailure());
    const long plainPeakKB = PeakMemoryKB(plain);
    const std::chrono::milliseconds plainEnd = EndBySigterm(plain);

    const std::string download = mRoot + "/data/zelclub-common/Halvek/Golf/download/";
    std::filesystem::create_directories(download);
    const std::vector<uint8_t> huge = BuildQpk({{"Course.xml", HugeCourseXml(16u << 20), true},
                                                {"LandscapeSettings.xml", "<LandscapeSettings Ver=\"9\"/>"},
                                                {"objects_list.xml", FullObjectsList(), true}});
    ASSERT_LT(huge.size(), 100u * 1024);
    ASSERT_TRUE(WriteBytes((download + "huge.qpk").c_str(), huge));
    const std::vector<uint8_t> bomb = BuildQpk({{"Course.xml", TinyElementsCourseXml((64u << 20) - 4096), true},
                                                {"LandscapeSettings.xml", "<LandscapeSettings Ver=\"9\"/>"},
                                                {"objects_list.xml", FullObjectsList(), true}});
    ASSERT_LT(bomb.size(), 400u * 1024);
    ASSERT_TRUE(WriteBytes((download + "bomb.qpk").c_str(), bomb));
    const std::vector<uint8_t> many = ManyCoursesArchive(40000);
    ASSERT_TRUE(WriteBytes((download + "many.qpk").c_str(), many));
    uint32_t thumbnailBytes = 0;
    const std::vector<uint8_t> thumbnailBomb = ThumbnailBombArchive(1500u << 20, thumbnailBytes);
    ASSERT_LT(thumbnailBomb.size(), 6u << 20);
    ASSERT_TRUE(WriteBytes((download + "thumbnail.qpk").c_str(), thumbnailBomb));
    const uint32_t heavyRecords = WriteHeavyDirectoryArchive(download + "heavy.qpk");
    ASSERT_GT(heavyRecords, 0u);
    ASSERT_TRUE(WriteDirectoryAtTheCapsArchive(download + "atcaps.qpk", "At The Caps"));
    const std::string heavyRefused = "Refused archive '" + download + "heavy.qpk': its directory holds " +
                                     std::to_string(heavyRecords) + " entries, more than the 131072 an archive may hold";
    Stage("archives written");

    pid_t program = -1;
    const std::chrono::milliseconds with = StartToSplash(program);
    ASSERT_FALSE(HasFailure());
    RecordProperty("splash_ms_without", std::to_string(without.count()));
    RecordProperty("splash_ms_with", std::to_string(with.count()));
    std::printf("to the splash: %lld ms without the archives, %lld ms with them (%zu, %zu and %zu bytes)\n",
                static_cast<long long>(without.count()), static_cast<long long>(with.count()), huge.size(), bomb.size(),
                many.size());
    // Start-up times vary on a loaded machine; the catalogue reads on its own thread.
    EXPECT_LE(with.count(), without.count() * 3 / 2 + 3000);

    // Each refused file is named, with the reason; the huge course is read and kept.
    const std::string bombXml = download + "bomb.qpk/Course.xml";
    EXPECT_TRUE(WaitForLine({"'" + bombXml + "' left out", "does not load"}, 120000ms)) << Log();
    EXPECT_TRUE(WaitForLine({"'" + download + "many.qpk'", "40000 course files, only the first"}, 120000ms)) << Log();
    EXPECT_TRUE(WaitForLine({heavyRefused}, 120000ms)) << Log();
    EXPECT_EQ(Log().find("huge.qpk"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("atcaps.qpk"), std::string::npos) << Log();

    // The frame-time log on (and the frames made cheap) at the splash; fresh copies of the archives, which the
    // catalogue reads again when the main menu is entered, while the menu draws.
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(Focus(window));
    ASSERT_TRUE(ReadWindowSize()) << Log();
    ASSERT_TRUE(SetConsole(window, true));
    Xdo({"type", CheapFramesCommand()});
    Xdo({"key", "Return"});
    Xdo({"type", "e_LogFrameTimes 1"});
    Xdo({"key", "Return"});
    ASSERT_TRUE(SetConsole(window, false));
    ASSERT_TRUE(WaitFor([&] { return Occurrences(Log(), "Frame times: ") >= 2; }, 60000ms)) << Log();
    const FrameSeconds atTheSplash = ReadFrameSeconds(Log());
    std::filesystem::copy_file(download + "bomb.qpk", download + "bomb2.qpk");
    std::filesystem::copy_file(download + "many.qpk", download + "many2.qpk");
    // The large ones by a second name of their files: the catalogue reads the new archives afresh.
    std::filesystem::create_hard_link(download + "heavy.qpk", download + "heavy2.qpk");
    std::filesystem::create_hard_link(download + "atcaps.qpk", download + "atcaps2.qpk");
    ASSERT_TRUE(ClickUntilEntered(window, "splash.gui", "Start", "MainMenu")) << GameLog() << Log();
    Stage("main menu");
    // The frames are judged from the first whole second in the menu on: the switch into it loads the menu's
    // own document, a frame of its own that reads no course file.
    const int atEntry = Occurrences(Log(), "Frame times: ");
    ASSERT_TRUE(WaitFor([&] { return Occurrences(Log(), "Frame times: ") >= atEntry + 1; }, 60000ms)) << Log();
    const size_t before = Log().size();
    EXPECT_TRUE(WaitForLine({"'" + download + "bomb2.qpk/Course.xml' left out", "does not load"}, 120000ms)) << Log();
    EXPECT_TRUE(WaitForLine({"'" + download + "many2.qpk'", "only the first"}, 120000ms)) << Log();
    EXPECT_TRUE(WaitForLine({"Refused archive '" + download + "heavy2.qpk': its directory holds"}, 120000ms)) << Log();
    // The menu chose the first course, the thumbnail bomb: its picture is refused by its size, unread.
    EXPECT_TRUE(WaitForLine({"Refused 'thumbnail.png' in archive '" + download + "thumbnail.qpk': it holds " +
                                 std::to_string(thumbnailBytes) + " bytes, more than the 8388608 a thumbnail may take"},
                            120000ms))
        << Log();
    // Two more seconds of frames after the catalogue's lines.
    const int seconds = Occurrences(Log(), "Frame times: ");
    ASSERT_TRUE(WaitFor([&] { return Occurrences(Log(), "Frame times: ") >= seconds + 2; }, 60000ms)) << Log();
    const FrameSeconds whileRead = ReadFrameSeconds(Log().substr(before));
    const long peakKB = PeakMemoryKB(program);
    // The menu with the archives' courses (kept beside the test's output with ZEL_E2E_DUMP).
    EXPECT_TRUE(Photograph(window, "mainmenu_with_archives").pixelsComplete);
    std::printf("at the splash: %d frames in %d s, longest %d ms, %d over 100 ms\n", atTheSplash.frames,
                atTheSplash.seconds, atTheSplash.longestMs, atTheSplash.slow);
    std::printf("into the main menu while the catalogue read the copies: %d frames in %d s, longest %d ms, %d over "
                "100 ms\n",
                whileRead.frames, whileRead.seconds, whileRead.longestMs, whileRead.slow);
    std::printf("peak memory: %ld MB plain, %ld MB with the archives\n", plainPeakKB / 1024, peakKB / 1024);
    RecordProperty("longest_frame_ms", std::to_string(whileRead.longestMs));
    RecordProperty("peak_kb_plain", std::to_string(plainPeakKB));
    RecordProperty("peak_kb_with", std::to_string(peakKB));
    EXPECT_GE(whileRead.seconds, 2);
    // No frame of the menu waits for a read: the catalogue's and the thumbnail's are off the frame.
    EXPECT_EQ(whileRead.slow, 0) << Log().substr(before);
    ASSERT_GT(plainPeakKB, 0);
    EXPECT_LE(peakKB, plainPeakKB + 256 * 1024);

    // Told to end while the catalogue reads yet another copy: the game ends soon after a plain end.
    std::filesystem::copy_file(download + "bomb.qpk", download + "bomb3.qpk");
    std::filesystem::copy_file(download + "many.qpk", download + "many3.qpk");
    std::filesystem::create_hard_link(download + "heavy.qpk", download + "heavy3.qpk");
    std::filesystem::create_hard_link(download + "atcaps.qpk", download + "atcaps3.qpk");
    ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "Frame_Back", "MainMenu")) << GameLog() << Log();
    const std::chrono::milliseconds ended = EndBySigterm(program);
    std::printf("ended %lld ms after SIGTERM (a plain start %lld ms)\n", static_cast<long long>(ended.count()),
                static_cast<long long>(plainEnd.count()));
    RecordProperty("sigterm_end_ms_plain", std::to_string(plainEnd.count()));
    RecordProperty("sigterm_end_ms_with", std::to_string(ended.count()));
    ASSERT_NE(plainEnd, std::chrono::milliseconds::max());
    // The catalogue stops before its next file; the one it reads (a course file within its cap) is finished.
    EXPECT_LE(ended.count(), plainEnd.count() + 1500);
}

}  // namespace

namespace
{

// How a game on a course went, as the test saw it.
struct CoursePlayed
{
    bool played = false;   // the game state was entered
    bool refused = false;  // the course was refused and the menu came back
    FrameSeconds options;  // the frames from "Play course" to "Tee off" (the course's archive is mounted then)
    FrameSeconds loading;  // the frames from the loading state's entry to the game's
    long peakKB = 0;       // the game's peak resident memory then
};

class CourseAtTheCapsE2E : public CourseArchiveE2E
{
protected:
    // The frame-time log on and the frames made cheap, as the other case does.
    void LogFrameTimes(const std::string& window)
    {
        ASSERT_TRUE(Focus(window));
        ASSERT_TRUE(SetConsole(window, true));
        Xdo({"type", CheapFramesCommand()});
        Xdo({"key", "Return"});
        Xdo({"type", "e_LogFrameTimes 1"});
        Xdo({"key", "Return"});
        ASSERT_TRUE(SetConsole(window, false));
        ASSERT_TRUE(WaitFor([&] { return Occurrences(Log(), "Frame times: ") >= 2; }, 60000ms)) << Log();
    }

    // Waits until the game state is entered once more or, for a course refused on its way, the main menu. The
    // loading frames are the seconds logged from the loading state's entry to the game's (the second under way
    // then too, when no whole one came before it); the memory is the peak two seconds into the game.
    CoursePlayed UntilPlayedOrRefused(pid_t program, int games, int menus, size_t logAtLoading)
    {
        CoursePlayed result;
        size_t logAtGame = 0;
        EXPECT_TRUE(WaitFor(
            [&]
            {
                logAtGame = Log().size();
                result.played = Entered("Game") > games;
                result.refused = Entered("MainMenu") > menus;
                return result.played || result.refused;
            },
            360000ms))
            << GameLog() << Log();
        const int seconds = Occurrences(Log(), "Frame times: ");
        EXPECT_TRUE(WaitFor([&] { return Occurrences(Log(), "Frame times: ") >= seconds + 2; }, 60000ms)) << Log();
        const std::string log = Log();
        result.loading = ReadFrameSeconds(log.substr(logAtLoading, logAtGame - logAtLoading));
        if (result.loading.seconds == 0)
        {
            const size_t next = log.find("Frame times: ", logAtGame);
            const size_t end = next == std::string::npos ? log.size() : log.find('\n', next);
            result.loading = ReadFrameSeconds(log.substr(logAtLoading, end - logAtLoading));
        }
        result.peakKB = PeakMemoryKB(program);
        return result;
    }

    // Through the options and the hole choice into the course chosen in the main menu.
    CoursePlayed PlayTheChosenCourse(const std::string& window, pid_t program)
    {
        const int games = Entered("Game"), menus = Entered("MainMenu");
        const size_t atPlay = Log().size();
        if (!ClickUntilEntered(window, "mainmenu.gui", "CoursePlay", "Options") ||
            !ClickUntilEntered(window, "options.gui", "Frame_Play", "OptionsHoles"))
        {
            ADD_FAILURE() << GameLog() << Log();
            return CoursePlayed();
        }
        const size_t atLoading = Log().size();
        if (!ClickUntilEntered(window, "options_holes.gui", "Frame_Play", "Loading"))
        {
            ADD_FAILURE() << GameLog() << Log();
            return CoursePlayed();
        }
        CoursePlayed result = UntilPlayedOrRefused(program, games, menus, atLoading);
        result.options = ReadFrameSeconds(Log().substr(atPlay, atLoading - atPlay));
        return result;
    }

    // "Exit" and "Confirm_Ok" until the game leaves through "Exiting" to the main menu.
    void LeaveTheGame(const std::string& window)
    {
        const int exits = Entered("Exiting"), menus = Entered("MainMenu");
        for (int i = 0; i < 20 && Entered("Exiting") == exits; ++i)
        {
            ClickFrame(window, "game.gui", "Exit");
            ClickFrame(window, "game.gui", "Confirm_Ok");
            WaitFor([&] { return Entered("Exiting") > exits; }, 5000ms);
        }
        ASSERT_GT(Entered("Exiting"), exits) << GameLog();
        ASSERT_TRUE(WaitFor([&] { return Entered("MainMenu") > menus; }, 120000ms)) << GameLog();
    }
};

TEST_F(CourseAtTheCapsE2E, ACourseAtTheDirectorysCapsPlaysAsThePlainCourseAndNeverAborts)
{
    WriteSettings("Window=\"0 0 640 360\"");

    // The plain demo course: its loading frames and its memory at the tee.
    pid_t plain = -1;
    std::string window;
    plain = StartProgram({"./ZELClub", "-legacy", "-pc"});
    ASSERT_GT(plain, 0);
    window = FindWindow();
    ASSERT_FALSE(window.empty()) << Log();
    ASSERT_TRUE(Focus(window));
    ASSERT_TRUE(ReadWindowSize()) << Log();
    ASSERT_TRUE(WaitFor([&] { return Entered("Splash") > 0; }, 600000ms)) << GameLog() << Log();
    ASSERT_NO_FATAL_FAILURE(LogFrameTimes(window));
    ASSERT_TRUE(ClickUntilEntered(window, "splash.gui", "Start", "MainMenu")) << GameLog() << Log();
    const CoursePlayed plainGame = PlayTheChosenCourse(window, plain);
    ASSERT_TRUE(plainGame.played) << GameLog() << Log();
    const long plainPeakSpaceKB = StatusKB(plain, "VmPeak:");
    Stage("the plain course is played");
    ASSERT_NE(EndBySigterm(plain), std::chrono::milliseconds::max());

    // The course at the directory's caps, listed first, and the heavy directory refused, written minutes ago.
    const std::string download = mRoot + "/data/zelclub-common/Halvek/Golf/download/";
    std::filesystem::create_directories(download);
    ASSERT_TRUE(WriteDirectoryAtTheCapsArchive(download + "atcaps.qpk", "AAA At The Caps"));
    ASSERT_GT(WriteHeavyDirectoryArchive(download + "heavy.qpk"), 0u);
    Settle(download + "atcaps.qpk");
    Settle(download + "heavy.qpk");
    const std::string course = download + "atcaps.qpk/Course.xml";
    // A saved round on it, for "Resume round".
    ASSERT_TRUE(WriteBytes((mUserFolder + "lastgame.xml").c_str(),
                           [&]
                           {
                               const std::string text = "<gamestate><info hole=\"1\" course=\"" + course +
                                                        "\"/><players><p name=\"A\"/></players></gamestate>";
                               return std::vector<uint8_t>(text.begin(), text.end());
                           }()));
    Stage("archives written");

    // Under a limit on the address space where the plain course plays.
    std::vector<std::string> start = {"./ZELClub", "-legacy", "-pc"};
    const bool limited = MemoryLimitWorks() && plainPeakSpaceKB > 0;
    if (limited)
        start.insert(start.begin(), {"prlimit", "--as=" + std::to_string((plainPeakSpaceKB + 256 * 1024) * 1024)});
    std::filesystem::remove_all(mUserFolder + "Logs");
    std::filesystem::remove(mUserFolder + "default.log");
    const pid_t program = StartProgram(start);
    ASSERT_GT(program, 0);
    window = FindWindow();
    ASSERT_FALSE(window.empty()) << Log();
    ASSERT_TRUE(Focus(window));
    ASSERT_TRUE(WaitFor([&] { return Entered("Splash") > 0; }, 600000ms)) << GameLog() << Log();
    ASSERT_NO_FATAL_FAILURE(LogFrameTimes(window));
    ASSERT_TRUE(ClickUntilEntered(window, "splash.gui", "Start", "MainMenu")) << GameLog() << Log();
    // Judged from the first whole second in the menu on: the switch into it loads the menu's own document, a
    // frame of its own that reads no course file.
    const int atEntry = Occurrences(Log(), "Frame times: ");
    ASSERT_TRUE(WaitFor([&] { return Occurrences(Log(), "Frame times: ") >= atEntry + 1; }, 60000ms)) << Log();
    const size_t atMenu = Log().size();
    EXPECT_TRUE(WaitForLine({"Refused archive '" + download + "heavy.qpk': its directory holds"}, 120000ms)) << Log();
    const int seconds = Occurrences(Log(), "Frame times: ");
    ASSERT_TRUE(WaitFor([&] { return Occurrences(Log(), "Frame times: ") >= seconds + 2; }, 60000ms)) << Log();
    const FrameSeconds menu = ReadFrameSeconds(Log().substr(atMenu));
    EXPECT_EQ(menu.slow, 0) << Log().substr(atMenu);
    EXPECT_TRUE(Photograph(window, "mainmenu_at_the_caps").pixelsComplete);

    // "Play course" on it: the menu, the options and the loading screen keep drawing while its archive is
    // mounted; it plays as the plain course does, or is refused with a line and the menu comes back.
    const CoursePlayed played = PlayTheChosenCourse(window, program);
    Stage("the course at the caps is played or refused");
    std::printf("plain course: options frames longest %d ms, loading frames longest %d ms, peak %ld MB; at the "
                "caps: %s, options longest %d ms, loading longest %d ms, peak %ld MB; menu longest %d ms%s\n",
                plainGame.options.longestMs, plainGame.loading.longestMs, plainGame.peakKB / 1024,
                played.played ? "played" : "refused", played.options.longestMs, played.loading.longestMs,
                played.peakKB / 1024, menu.longestMs, limited ? ", under the address-space limit" : "");
    // From "Play course" to "Tee off" the screens load their documents, frames of their own in both runs; the
    // archive's mount adds none (a frame that read its directory took seconds).
    EXPECT_LE(played.options.longestMs, 2 * std::max(plainGame.options.longestMs, 100)) << Log();
    RecordProperty("plain_loading_longest_ms", std::to_string(plainGame.loading.longestMs));
    RecordProperty("caps_loading_longest_ms", std::to_string(played.loading.longestMs));
    RecordProperty("plain_peak_kb", std::to_string(plainGame.peakKB));
    RecordProperty("caps_peak_kb", std::to_string(played.peakKB));
    ASSERT_TRUE(played.played || played.refused);
    if (played.refused)
    {
        EXPECT_TRUE(WaitForLine({"Course '" + course + "' refused"}, 10000ms)) << Log();
    }
    else
    {
        EXPECT_TRUE(WaitForLine({"Set course path: " + download + "atcaps.qpk/"}, 10000ms)) << Log();
        EXPECT_LE(played.loading.longestMs, 2 * plainGame.loading.longestMs) << Log();
        EXPECT_LE(played.peakKB, plainGame.peakKB + 256 * 1024);
        ASSERT_NO_FATAL_FAILURE(LeaveTheGame(window));
    }

    // "Resume round" on it, the same way.
    const int games = Entered("Game"), menus = Entered("MainMenu");
    const size_t atResume = Log().size();
    ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "Frame_Resume", "Loading")) << GameLog() << Log();
    const CoursePlayed resumed = UntilPlayedOrRefused(program, games, menus, atResume);
    ASSERT_TRUE(resumed.played || resumed.refused);
    std::printf("resumed: %s, loading frames longest %d ms\n", resumed.played ? "played" : "refused",
                resumed.loading.longestMs);
    if (resumed.played)
    {
        EXPECT_LE(resumed.loading.longestMs, 2 * plainGame.loading.longestMs) << Log();
    }

    // The game carries on to a clean end.
    const std::chrono::milliseconds ended = EndBySigterm(program);
    EXPECT_NE(ended, std::chrono::milliseconds::max());
    const std::string output = ReadWholeFile(mRoot + "/stdout.txt");
    EXPECT_EQ(output.find("bad_alloc"), std::string::npos) << output;
    ExpectNoSanitizerReport(output);
}

}  // namespace
