#pragma once
// Costly course archives in the game's download folder, made by the tests: one whose course XML unpacks to
// 16 MB of ordinary elements (about 70 KB on disc), one whose course XML is 64 MB of 4-byte empty elements,
// just under "CourseXmlMaxMB" (about 270 KB on disc), one holding 40,000 course files (13 MB), a playable
// course whose "thumbnail.png" unpacks to 1.5 GB (a 5.9 MB archive; it sorts first, so the main menu chooses
// it), the demo course beside 1.5 million directory records of 0-byte entries with names of 180 characters (a
// 344 MB archive, refused from its directory's header), and the demo course at both of a directory's caps
// (131,072 records whose names take nearly 8 MB). The course catalogue reads them on a thread of its own, once
// per change of each file, and the main menu reads the chosen course's thumbnail on one of its own.
//
// The walks of the built program among them: a start with them to the main menu while the catalogue reads
// fresh copies, ended by SIGTERM while it reads yet more; and the course at the directory's caps chosen and
// played from "Play course" and from "Resume round". The end-to-end tests judge what the game does on the
// way (CourseArchiveE2ETest.cpp); the benchmark of the running game measures the same walks against a plain
// start and the plain demo course (bench/shell): how soon the splash comes, how long the menu's and the
// loading screen's frames take, the memory held and how soon the game ends when told to.

#include "engine/render/Image.h"
#include "tests/engine/core/QpkBuilder.h"
#include "tests/game/shell/ZELClubE2E.h"
#include "tests/support/MemoryLimit.h"

namespace course_archive_e2e
{

inline std::string HugeCourseXml(size_t bytes)
{
    std::string xml = "<CourseInfo Ver=\"7\">\n  <Info CourseName=\"Huge Links\" Location=\"Here\" online_id=\"777\" "
                      "Build=\"1\"/>\n  <Course Hole1=\"4 1 0\"/>\n";
    while (xml.size() < bytes)
        xml += "  <Filler Text=\"the quick brown fox jumps over the lazy dog\"/>\n";
    return xml + "</CourseInfo>";
}

// A course XML of the given size made of "<a/>" after its "Info": sixteen million elements in 64 MB.
inline std::string TinyElementsCourseXml(size_t bytes)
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

inline std::string FullObjectsList()
{
    std::string s = "<Objects>\n";
    for (int hole = 1; hole <= 18; ++hole)
        s += "  <tee type=\"golf_tee_red\" index=\"" + std::to_string(hole) + "\" pos=\"1 2 3\"/>\n";
    return s + "</Objects>";
}

// The archive of many course files: each a course of its own online id.
inline std::vector<uint8_t> ManyCoursesArchive(int courses)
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
inline std::vector<uint8_t> ThumbnailBombArchive(size_t zeros, uint32_t& unpacked)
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


// The demo course of the run folder as archive entries (stored as they are), its course XML under another
// name and online id: a course of its own in the catalogue.
inline std::vector<QpkTestEntry> DemoCourseEntries(const std::string& name, int onlineId)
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
inline int64_t NameBytes(const std::vector<QpkTestEntry>& entries)
{
    int64_t bytes = 0;
    for (const QpkTestEntry& e : entries)
        bytes += static_cast<int64_t>(e.name.size()) + 1;
    return bytes;
}

// The demo course beside 1,500,000 records of 0-byte entries with names of 180 characters, half before its
// own entries and half after: 324 MB of directory. Returns the directory's count of records (0: not written).
inline uint32_t WriteHeavyDirectoryArchive(const std::string& path)
{
    const std::vector<QpkTestEntry> demo = DemoCourseEntries("A Directory Heavy", 780);
    if (!WriteQpkWithFiller(path.c_str(), demo, 750000, 750000, 180))
        return 0;
    return static_cast<uint32_t>(1500000 + demo.size());
}

// The demo course at both of a directory's caps: records up to their cap, the first filler with names of 180
// characters and the rest with short ones, the names' bytes within 100 KB of their cap.
inline bool WriteDirectoryAtTheCapsArchive(const std::string& path, const std::string& name)
{
    const std::vector<QpkTestEntry> demo = DemoCourseEntries(name, 781);
    const uint32_t filler = Zek::kQpkMaxEntries - static_cast<uint32_t>(demo.size());
    // 181 bytes a long name, 9 a short one.
    const int64_t room = Zek::kQpkMaxNameBytes - NameBytes(demo) - int64_t(filler) * 9 - 100 * 1024;
    const uint32_t longNames = static_cast<uint32_t>(room / (181 - 9));
    return WriteQpkWithFiller(path.c_str(), demo, longNames, filler - longNames, 180, 8);
}

// Backdates a file's times: an archive written minutes before the game starts, as downloads are.
inline void Settle(const std::string& path)
{
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
}

// The archives as the walks find them in the download folder.
struct CostlyArchives
{
    std::string download;  // the folder, with its closing slash
    uint32_t thumbnailBytes = 0;
    uint32_t heavyRecords = 0;
    size_t hugeBytes = 0, bombBytes = 0, manyBytes = 0;
};

// A start among the archives, to the main menu while the catalogue reads fresh copies, as the walk saw it.
struct StartAmongTheArchives
{
    std::chrono::milliseconds toTheSplash{std::chrono::milliseconds::max()};
    FrameSeconds atTheSplash;  // the frame-time log's first seconds, at the splash (measured only)
    FrameSeconds whileRead;    // from the first whole second in the menu until two seconds after the lines
    long peakKB = 0;           // the peak resident memory then
    std::chrono::milliseconds toTheEnd{std::chrono::milliseconds::max()};  // from SIGTERM while it read more
};

class CourseArchiveE2E : public ZELClubE2E
{
protected:
    // Sends SIGTERM and waits for the end; how long it took (max when the game did not end, or failed).
    std::chrono::milliseconds EndBySigterm(pid_t pid)
    {
        const auto told = std::chrono::steady_clock::now();
        kill(pid, SIGTERM);
        const int status = WaitExit(pid, 120000ms);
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

    // Writes the costly archives into the download folder.
    CostlyArchives WriteTheArchives()
    {
        CostlyArchives a;
        a.download = mRoot + "/data/zelclub-common/Halvek/Golf/download/";
        std::filesystem::create_directories(a.download);
        const std::vector<uint8_t> huge = BuildQpk({{"Course.xml", HugeCourseXml(16u << 20), true},
                                                    {"LandscapeSettings.xml", "<LandscapeSettings Ver=\"9\"/>"},
                                                    {"objects_list.xml", FullObjectsList(), true}});
        EXPECT_LT(huge.size(), 100u * 1024);
        EXPECT_TRUE(WriteBytes((a.download + "huge.qpk").c_str(), huge));
        const std::vector<uint8_t> bomb = BuildQpk({{"Course.xml", TinyElementsCourseXml((64u << 20) - 4096), true},
                                                    {"LandscapeSettings.xml", "<LandscapeSettings Ver=\"9\"/>"},
                                                    {"objects_list.xml", FullObjectsList(), true}});
        EXPECT_LT(bomb.size(), 400u * 1024);
        EXPECT_TRUE(WriteBytes((a.download + "bomb.qpk").c_str(), bomb));
        const std::vector<uint8_t> many = ManyCoursesArchive(40000);
        EXPECT_TRUE(WriteBytes((a.download + "many.qpk").c_str(), many));
        const std::vector<uint8_t> thumbnailBomb = ThumbnailBombArchive(1500u << 20, a.thumbnailBytes);
        EXPECT_LT(thumbnailBomb.size(), 6u << 20);
        EXPECT_TRUE(WriteBytes((a.download + "thumbnail.qpk").c_str(), thumbnailBomb));
        a.heavyRecords = WriteHeavyDirectoryArchive(a.download + "heavy.qpk");
        EXPECT_GT(a.heavyRecords, 0u);
        EXPECT_TRUE(WriteDirectoryAtTheCapsArchive(a.download + "atcaps.qpk", "At The Caps"));
        a.hugeBytes = huge.size();
        a.bombBytes = bomb.size();
        a.manyBytes = many.size();
        return a;
    }

    // A start among the archives: each refused file is named in the log with the reason and the huge course
    // is read and kept; at the splash the frames are made cheap (and their log turned on, with measure), and
    // fresh copies of the archives are written, which the catalogue reads again when the main menu is
    // entered, while the menu draws; the menu chose the thumbnail bomb, whose picture is refused by its size,
    // unread. Then, told to end while the catalogue reads yet another copy, the game ends cleanly: the
    // catalogue stops before its next file; the one it reads (a course file within its cap) is finished.
    StartAmongTheArchives StartAmongThem(const CostlyArchives& a, bool measure)
    {
        StartAmongTheArchives run;
        const std::string& download = a.download;
        pid_t program = -1;
        run.toTheSplash = StartToSplash(program);
        if (HasFailure())
            return run;
        const std::string bombXml = download + "bomb.qpk/Course.xml";
        const std::string heavyRefused = "Refused archive '" + download + "heavy.qpk': its directory holds " +
                                         std::to_string(a.heavyRecords) +
                                         " entries, more than the 131072 an archive may hold";
        EXPECT_TRUE(WaitForLine({"'" + bombXml + "' left out", "does not load"}, 240000ms)) << Log();
        EXPECT_TRUE(WaitForLine({"'" + download + "many.qpk'", "40000 course files, only the first"}, 240000ms))
            << Log();
        EXPECT_TRUE(WaitForLine({heavyRefused}, 240000ms)) << Log();
        EXPECT_EQ(Log().find("huge.qpk"), std::string::npos) << Log();
        EXPECT_EQ(Log().find("atcaps.qpk"), std::string::npos) << Log();

        const std::string window = FindWindow();
        EXPECT_FALSE(window.empty());
        if (window.empty())
            return run;
        EXPECT_TRUE(Focus(window));
        EXPECT_TRUE(ReadWindowSize()) << Log();
        EXPECT_TRUE(SetConsole(window, true));
        Xdo({"type", CheapFramesCommand()});
        Xdo({"key", "Return"});
        if (measure)
        {
            Xdo({"type", "e_LogFrameTimes 1"});
            Xdo({"key", "Return"});
        }
        EXPECT_TRUE(SetConsole(window, false));
        if (measure)
        {
            EXPECT_TRUE(WaitFor([&] { return Occurrences(Log(), "Frame times: ") >= 2; }, 60000ms)) << Log();
            run.atTheSplash = ReadFrameSeconds(Log());
        }
        std::filesystem::copy_file(download + "bomb.qpk", download + "bomb2.qpk");
        std::filesystem::copy_file(download + "many.qpk", download + "many2.qpk");
        // The large ones by a second name of their files: the catalogue reads the new archives afresh.
        std::filesystem::create_hard_link(download + "heavy.qpk", download + "heavy2.qpk");
        std::filesystem::create_hard_link(download + "atcaps.qpk", download + "atcaps2.qpk");
        EXPECT_TRUE(ClickUntilEntered(window, "splash.gui", "Start", "MainMenu")) << GameLog() << Log();
        Stage("main menu");
        size_t before = Log().size();
        if (measure)
        {
            // The frames are measured from the first whole second in the menu on: the switch into it loads the
            // menu's own document, a frame of its own that reads no course file.
            const int atEntry = Occurrences(Log(), "Frame times: ");
            EXPECT_TRUE(WaitFor([&] { return Occurrences(Log(), "Frame times: ") >= atEntry + 1; }, 60000ms))
                << Log();
            before = Log().size();
        }
        EXPECT_TRUE(WaitForLine({"'" + download + "bomb2.qpk/Course.xml' left out", "does not load"}, 240000ms))
            << Log();
        EXPECT_TRUE(WaitForLine({"'" + download + "many2.qpk'", "only the first"}, 240000ms)) << Log();
        EXPECT_TRUE(WaitForLine({"Refused archive '" + download + "heavy2.qpk': its directory holds"}, 240000ms))
            << Log();
        EXPECT_TRUE(WaitForLine({"Refused 'thumbnail.png' in archive '" + download + "thumbnail.qpk': it holds " +
                                     std::to_string(a.thumbnailBytes) +
                                     " bytes, more than the 8388608 a thumbnail may take"},
                                240000ms))
            << Log();
        if (measure)
        {
            // Two more seconds of frames after the catalogue's lines.
            const int seconds = Occurrences(Log(), "Frame times: ");
            EXPECT_TRUE(WaitFor([&] { return Occurrences(Log(), "Frame times: ") >= seconds + 2; }, 60000ms)) << Log();
            run.whileRead = ReadFrameSeconds(Log().substr(before));
        }
        run.peakKB = ProcessStatusKB(program, "VmHWM:");
        // The menu with the archives' courses (kept beside the test's output with ZEL_E2E_DUMP).
        EXPECT_TRUE(Photograph(window, "mainmenu_with_archives").pixelsComplete);

        std::filesystem::copy_file(download + "bomb.qpk", download + "bomb3.qpk");
        std::filesystem::copy_file(download + "many.qpk", download + "many3.qpk");
        std::filesystem::create_hard_link(download + "heavy.qpk", download + "heavy3.qpk");
        std::filesystem::create_hard_link(download + "atcaps.qpk", download + "atcaps3.qpk");
        EXPECT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "Frame_Back", "MainMenu")) << GameLog() << Log();
        run.toTheEnd = EndBySigterm(program);
        return run;
    }
};

// How a game on a course went, as the walk saw it.
struct CoursePlayed
{
    bool played = false;   // the game state was entered
    bool refused = false;  // the course was refused and the menu came back
    FrameSeconds options;  // the frames from "Play course" to "Tee off" (the course's archive is mounted then)
    FrameSeconds loading;  // the frames from the loading state's entry to the game's
    long peakKB = 0;       // the game's peak resident memory then
};

// The plain demo course and the course at the directory's caps, as the walk saw them.
struct AtTheCapsRun
{
    CoursePlayed plain;
    long plainPeakSpaceKB = 0;  // the plain game's peak address space
    bool limited = false;       // the second game ran under a limit on its address space
    FrameSeconds menu;          // its menu's frames while the heavy archive was refused
    CoursePlayed played;        // "Play course" on the course at the caps
    CoursePlayed resumed;       // "Resume round" on it
    int exit = -1;              // its end by SIGTERM: 0 when clean
    std::string output;         // what it printed
};

class CourseAtTheCapsE2E : public CourseArchiveE2E
{
protected:
    // The frames made cheap, as the other walk does, and their log turned on when measured.
    void CheapFramesAndTheirLog(const std::string& window, bool measure)
    {
        ASSERT_TRUE(Focus(window));
        ASSERT_TRUE(SetConsole(window, true));
        Xdo({"type", CheapFramesCommand()});
        Xdo({"key", "Return"});
        if (measure)
        {
            Xdo({"type", "e_LogFrameTimes 1"});
            Xdo({"key", "Return"});
        }
        ASSERT_TRUE(SetConsole(window, false));
        if (measure)
        {
            ASSERT_TRUE(WaitFor([&] { return Occurrences(Log(), "Frame times: ") >= 2; }, 60000ms)) << Log();
        }
    }

    // Waits until the game state is entered once more or, for a course refused on its way, the main menu. The
    // loading frames, when measured, are the seconds logged from the loading state's entry to the game's (the
    // second under way then too, when no whole one came before it); the memory is the peak then.
    CoursePlayed UntilPlayedOrRefused(pid_t program, int games, int menus, size_t logAtLoading, bool measure)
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
            600000ms))
            << GameLog() << Log();
        if (measure)
        {
            const int seconds = Occurrences(Log(), "Frame times: ");
            EXPECT_TRUE(WaitFor([&] { return Occurrences(Log(), "Frame times: ") >= seconds + 2; }, 60000ms))
                << Log();
            const std::string log = Log();
            result.loading = ReadFrameSeconds(log.substr(logAtLoading, logAtGame - logAtLoading));
            if (result.loading.seconds == 0)
            {
                const size_t next = log.find("Frame times: ", logAtGame);
                const size_t end = next == std::string::npos ? log.size() : log.find('\n', next);
                result.loading = ReadFrameSeconds(log.substr(logAtLoading, end - logAtLoading));
            }
        }
        result.peakKB = ProcessStatusKB(program, "VmHWM:");
        return result;
    }

    // Through the options and the hole choice into the course chosen in the main menu.
    CoursePlayed PlayTheChosenCourse(const std::string& window, pid_t program, bool measure)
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
        CoursePlayed result = UntilPlayedOrRefused(program, games, menus, atLoading, measure);
        if (measure)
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
        ASSERT_TRUE(WaitFor([&] { return Entered("MainMenu") > menus; }, 240000ms)) << GameLog();
    }

    // The plain demo course played to its round, for its address space at the largest; then the course at the
    // directory's caps, listed first beside the heavy directory (refused), with a saved round on it, under a
    // limit on the address space 256 MB over that where the plain course played (none under a sanitizer):
    // chosen and played from "Play course" (and left again when it plays) and from "Resume round", each
    // played or refused with a line; the game is ended by SIGTERM.
    AtTheCapsRun PlayTheCourseAtTheCaps(bool measure)
    {
        AtTheCapsRun run;
        WriteSettings("Window=\"0 0 640 360\"");
        const pid_t plain = StartProgram({"./ZELClub", "-legacy", "-pc"});
        EXPECT_GT(plain, 0);
        std::string window = FindWindow();
        EXPECT_FALSE(window.empty()) << Log();
        if (plain <= 0 || window.empty())
            return run;
        EXPECT_TRUE(Focus(window));
        EXPECT_TRUE(ReadWindowSize()) << Log();
        EXPECT_TRUE(WaitFor([&] { return Entered("Splash") > 0; }, 600000ms)) << GameLog() << Log();
        CheapFramesAndTheirLog(window, measure);
        EXPECT_TRUE(ClickUntilEntered(window, "splash.gui", "Start", "MainMenu")) << GameLog() << Log();
        if (HasFailure())
            return run;
        run.plain = PlayTheChosenCourse(window, plain, measure);
        EXPECT_TRUE(run.plain.played) << GameLog() << Log();
        run.plainPeakSpaceKB = ProcessStatusKB(plain, "VmPeak:");
        Stage("the plain course is played");
        EXPECT_NE(EndBySigterm(plain), std::chrono::milliseconds::max());
        if (HasFailure())
            return run;

        const std::string download = mRoot + "/data/zelclub-common/Halvek/Golf/download/";
        std::filesystem::create_directories(download);
        EXPECT_TRUE(WriteDirectoryAtTheCapsArchive(download + "atcaps.qpk", "AAA At The Caps"));
        EXPECT_GT(WriteHeavyDirectoryArchive(download + "heavy.qpk"), 0u);
        Settle(download + "atcaps.qpk");
        Settle(download + "heavy.qpk");
        const std::string course = download + "atcaps.qpk/Course.xml";
        // A saved round on it, for "Resume round".
        const std::string text =
            "<gamestate><info hole=\"1\" course=\"" + course + "\"/><players><p name=\"A\"/></players></gamestate>";
        EXPECT_TRUE(WriteBytes((mUserFolder + "lastgame.xml").c_str(), std::vector<uint8_t>(text.begin(), text.end())));
        Stage("archives written");

        std::vector<std::string> start = {"./ZELClub", "-legacy", "-pc"};
        run.limited = MemoryLimitWorks() && run.plainPeakSpaceKB > 0;
        if (run.limited)
            start.insert(start.begin(),
                         {"prlimit", "--as=" + std::to_string((run.plainPeakSpaceKB + 256 * 1024) * 1024)});
        std::filesystem::remove_all(mUserFolder + "Logs");
        std::filesystem::remove(mUserFolder + "default.log");
        const pid_t program = StartProgram(start);
        EXPECT_GT(program, 0);
        window = FindWindow();
        EXPECT_FALSE(window.empty()) << Log();
        if (program <= 0 || window.empty())
            return run;
        EXPECT_TRUE(Focus(window));
        EXPECT_TRUE(WaitFor([&] { return Entered("Splash") > 0; }, 600000ms)) << GameLog() << Log();
        CheapFramesAndTheirLog(window, measure);
        EXPECT_TRUE(ClickUntilEntered(window, "splash.gui", "Start", "MainMenu")) << GameLog() << Log();
        if (HasFailure())
            return run;
        size_t atMenu = Log().size();
        if (measure)
        {
            // From the first whole second in the menu on: the switch into it loads the menu's own document, a
            // frame of its own that reads no course file.
            const int atEntry = Occurrences(Log(), "Frame times: ");
            EXPECT_TRUE(WaitFor([&] { return Occurrences(Log(), "Frame times: ") >= atEntry + 1; }, 60000ms))
                << Log();
            atMenu = Log().size();
        }
        EXPECT_TRUE(WaitForLine({"Refused archive '" + download + "heavy.qpk': its directory holds"}, 240000ms))
            << Log();
        if (measure)
        {
            const int seconds = Occurrences(Log(), "Frame times: ");
            EXPECT_TRUE(WaitFor([&] { return Occurrences(Log(), "Frame times: ") >= seconds + 2; }, 60000ms)) << Log();
            run.menu = ReadFrameSeconds(Log().substr(atMenu));
        }
        EXPECT_TRUE(Photograph(window, "mainmenu_at_the_caps").pixelsComplete);

        // "Play course" on it: played as the plain course is, or refused with a line and the menu back.
        run.played = PlayTheChosenCourse(window, program, measure);
        Stage("the course at the caps is played or refused");
        EXPECT_TRUE(run.played.played || run.played.refused);
        if (run.played.refused)
        {
            EXPECT_TRUE(WaitForLine({"Course '" + course + "' refused"}, 60000ms)) << Log();
        }
        else if (run.played.played)
        {
            EXPECT_TRUE(WaitForLine({"Set course path: " + download + "atcaps.qpk/"}, 60000ms)) << Log();
            LeaveTheGame(window);
        }
        if (HasFatalFailure())
            return run;

        // "Resume round" on it, the same way.
        const int games = Entered("Game"), menus = Entered("MainMenu");
        const size_t atResume = Log().size();
        EXPECT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "Frame_Resume", "Loading")) << GameLog() << Log();
        run.resumed = UntilPlayedOrRefused(program, games, menus, atResume, measure);
        EXPECT_TRUE(run.resumed.played || run.resumed.refused);
        if (run.resumed.refused)
        {
            EXPECT_TRUE(WaitForLine({"Course '" + course + "' refused"}, 60000ms)) << Log();
        }
        Stage("the round on it is resumed or refused");

        // The game carries on to a clean end.
        run.exit = EndBySigterm(program) == std::chrono::milliseconds::max() ? -1 : 0;
        run.output = ReadWholeFile(mRoot + "/stdout.txt");
        return run;
    }
};

}  // namespace course_archive_e2e
