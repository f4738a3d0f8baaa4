// CourseCatalog_Scan over 200 course folders and 200 ".qpk" course archives spread over "courses/", the
// install folder and the download folder, each course with files of the demo course's sizes (a 7 KB
// "LandscapeSettings.xml", a 10 KB objects list). "Cold" drops the tree's pages from the page cache before
// every scan (posix_fadvise; the files are written and synced once), "warm" scans with everything cached.
// A scan over unchanged folders hands out the last result; these move the size limit by one MB between
// scans, so that every one reads the folders.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "game/screens/CourseCatalog.h"
#include "game/screens/CourseCatalogTestHooks.h"
#include "game/screens/Settings.h"
#include "tests/engine/core/QpkBuilder.h"
#include "tests/support/Scratch.h"

namespace
{

constexpr int kFolderCourses = 200;
constexpr int kArchiveCourses = 200;

std::string CourseXml(int id)
{
    return "<CourseInfo Ver=\"7\">\n  <Info CourseName=\"Course " + std::to_string(id) +
           "\" Halvekname=\"\" Location=\"Bench Valley\" online_id=\"" + std::to_string(id) +
           "\" Build=\"2\" Prio=\"1\"/>\n  <Course Hole1=\"4 7 0\" Hole2=\"3 15 0\"/>\n  <Ambient Sound=\"\"/>\n"
           "</CourseInfo>";
}

std::string LandscapeXml()
{
    std::string s = "<LandscapeSettings Ver=\"9\">\n  <CourseSettings>\n";
    while (s.size() < 7000)
        s += "    <Texture Image=\"grass\" Pos=\"128 0\" Size=\"128 128\" Variation=\"0x9A99993E 0.3\"/>\n";
    return s + "  </CourseSettings>\n</LandscapeSettings>";
}

std::string ObjectsXml()
{
    static const char* const kTees[] = {"golf_tee_red", "golf_tee", "golf_tee_white", "golf_tee_black"};
    std::string s = "<Objects>\n";
    for (int hole = 1; hole <= 18; ++hole)
    {
        for (const char* tee : kTees)
            s += std::string("  <tee type=\"") + tee + "\" index=\"" + std::to_string(hole) +
                 "\" pos=\"352 96 3552\"/>\n";
        s += "  <golf_course_marker type=\"golf_course_marker\" index=\"" + std::to_string(hole) +
             "\" pos=\"2192 88 3552\"/>\n";
        for (int pin = 0; pin < 3; ++pin)
            s += "  <golf_pin type=\"golf_pin\" index=\"" + std::to_string(hole) + "\" pos=\"2712 101 3552\"/>\n";
    }
    while (s.size() < 10000)
        s += "  <bush type=\"tree_birch\" index=\"0\" pos=\"1200 80 2400\"/>\n";
    return s + "</Objects>";
}

void Write(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteWholeFile(path, text);
}

// A run folder and a common data folder of the benchmark's own, entered as the game's working folder and
// common data folder while a benchmark runs, and left after.
class CatalogFolders
{
public:
    void Enter()
    {
        getcwd(mPrevious, sizeof(mPrevious));
        chdir(mRoot.Path().c_str());
        Zek::SetDataPaths("", "");
        Platform_SetCommonDataFolder((mCommon.Path() + "/").c_str());
        gLog.Open("/dev/null");
    }
    void Leave()
    {
        Platform_SetCommonDataFolder("");
        chdir(mPrevious);
    }

protected:
    explicit CatalogFolders(const std::string& prefix) : mRoot(prefix.c_str()), mCommon((prefix + "common_").c_str()) {}

    ScratchDir mRoot;
    ScratchDir mCommon;

private:
    char mPrevious[4096] = {};
};

// The tree, written once per process: folders 150 in "courses/" and 50 installed; archives 100 in
// "courses/", 50 installed, 50 downloaded.
class BenchTree : public CatalogFolders
{
public:
    BenchTree() : CatalogFolders("zel_bench_catalog_")
    {
        const std::string landscape = LandscapeXml();
        const std::string objects = ObjectsXml();
        int id = 1;
        for (int i = 0; i < kFolderCourses; ++i, ++id)
        {
            const std::string folder =
                (i < 150 ? mRoot.File("courses/") : mCommon.File("Halvek/Golf/install/")) + "f" + std::to_string(id);
            Write(folder + "/Course.xml", CourseXml(id));
            Write(folder + "/LandscapeSettings.xml", landscape);
            Write(folder + "/objects_list.xml", objects);
            Write(folder + "/thumbnail.png", std::string(2048, 'p'));
        }
        for (int i = 0; i < kArchiveCourses; ++i, ++id)
        {
            const std::string folder = i < 100   ? mRoot.File("courses/")
                                       : i < 150 ? mCommon.File("Halvek/Golf/install/")
                                                 : mCommon.File("Halvek/Golf/download/");
            std::filesystem::create_directories(folder);
            const std::string path = folder + "a" + std::to_string(id) + ".qpk";
            WriteBytes(path.c_str(), BuildQpk({{"Course.xml", CourseXml(id), true},
                                               {"LandscapeSettings.xml", landscape, true},
                                               {"objects_list.xml", objects, true},
                                               {"thumbnail.png", std::string(2048, 'p')},
                                               {"p0_0/hmap.raw", std::string(65536, 'h'), true}}));
        }
        sync();
        for (const auto& e : std::filesystem::recursive_directory_iterator(mRoot.Path()))
            if (e.is_regular_file())
                mFiles.push_back(e.path().string());
        for (const auto& e : std::filesystem::recursive_directory_iterator(mCommon.Path()))
            if (e.is_regular_file())
                mFiles.push_back(e.path().string());
    }

    // Asks the kernel to drop the tree's cached pages, so the next scan reads from the disc.
    void DropCache() const
    {
        for (const std::string& file : mFiles)
        {
            const int fd = open(file.c_str(), O_RDONLY);
            if (fd < 0)
                continue;
            posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            close(fd);
        }
    }

private:
    std::vector<std::string> mFiles;
};

BenchTree& Tree()
{
    static BenchTree tree;
    return tree;
}

void BM_CourseCatalogScan_Warm(benchmark::State& state)
{
    BenchTree& tree = Tree();
    tree.Enter();
    CourseCatalog_Scan(true);  // fills the cache
    bool wider = false;
    for (auto _ : state)
    {
        Settings_SetCourseXmlMaxMB((wider = !wider) ? 65 : 64);
        CourseCatalog_Scan(true);
    }
    gSettings = GameSettings();
    if (gCourseCatalog.Count() != kFolderCourses + kArchiveCourses)
        state.SkipWithError("the catalogue misses courses");
    state.counters["courses"] = gCourseCatalog.Count();
    tree.Leave();
}
BENCHMARK(BM_CourseCatalogScan_Warm)->Unit(benchmark::kMillisecond);

void BM_CourseCatalogScan_Cold(benchmark::State& state)
{
    BenchTree& tree = Tree();
    tree.Enter();
    bool wider = false;
    for (auto _ : state)
    {
        state.PauseTiming();
        tree.DropCache();
        Settings_SetCourseXmlMaxMB((wider = !wider) ? 65 : 64);
        state.ResumeTiming();
        CourseCatalog_Scan(true);
    }
    gSettings = GameSettings();
    if (gCourseCatalog.Count() != kFolderCourses + kArchiveCourses)
        state.SkipWithError("the catalogue misses courses");
    state.counters["courses"] = gCourseCatalog.Count();
    tree.Leave();
}
BENCHMARK(BM_CourseCatalogScan_Cold)->Unit(benchmark::kMillisecond);

// A download folder of 1,000 small course archives, none changed for an hour, as the pages ask for the list
// over and over: the catalogue's part of a page's "getAvailableCourses" (or hole-length) call is the
// game's ask for a scan (CourseCatalog_Request) over folders that did not change. Goal: under 2 ms.
// "files_read" counts the files the timed asks read (0); none of them may need the catalogue's thread.
class ManyArchives : public CatalogFolders
{
public:
    static constexpr int kArchives = 1000;

    ManyArchives() : CatalogFolders("zel_bench_catalog_many_")
    {
        const std::string landscape = LandscapeXml();
        const std::string objects = ObjectsXml();
        const std::string folder = mCommon.File("Halvek/Golf/download/");
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(mRoot.File("courses"));
        for (int id = 1; id <= kArchives; ++id)
            WriteBytes((folder + "d" + std::to_string(id) + ".qpk").c_str(),
                       BuildQpk({{"Course.xml", CourseXml(id), true},
                                 {"LandscapeSettings.xml", landscape, true},
                                 {"objects_list.xml", objects, true}}));
        const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        for (const std::string& top : {mRoot.Path(), mCommon.Path()})
        {
            std::filesystem::last_write_time(top, past);
            for (const auto& e : std::filesystem::recursive_directory_iterator(top))
                std::filesystem::last_write_time(e.path(), past);
        }
    }
};

void BM_CourseCatalogPageCall_1000Archives_Unchanged(benchmark::State& state)
{
    static ManyArchives tree;
    tree.Enter();
    CourseCatalog_Scan(true);  // the scan at start-up
    if (gCourseCatalog.Count() != ManyArchives::kArchives)
        state.SkipWithError("the catalogue misses courses");
    const int readBefore = CourseCatalog_FilesRead();
    for (auto _ : state)
        CourseCatalog_Request(true);
    if (CourseCatalog_Busy())
        state.SkipWithError("an ask over unchanged folders started a scan");
    CourseCatalog_Finish();
    if (gCourseCatalog.Count() != ManyArchives::kArchives)
        state.SkipWithError("the catalogue misses courses");
    state.counters["courses"] = gCourseCatalog.Count();
    state.counters["files_read"] = CourseCatalog_FilesRead() - readBefore;
    tree.Leave();
}
BENCHMARK(BM_CourseCatalogPageCall_1000Archives_Unchanged)->Unit(benchmark::kMillisecond);

// A downloaded course archive whose course XML is 16 MB (about 70 KB on disc), scanned as the start-up scan
// does: its directory, its course XML read and parsed, its other files. Goal: under a second. The size
// limit is moved by one MB between scans so that each one reads the folders again.
std::string HugeCourseXml(int id, size_t bytes)
{
    std::string xml = CourseXml(id);
    const std::string end = "</CourseInfo>";
    xml.resize(xml.size() - end.size());
    while (xml.size() < bytes)
        xml += "  <Filler Text=\"the quick brown fox jumps over the lazy dog\"/>\n";
    return xml + end;
}

void BM_CourseCatalogScan_16MBXmlArchive(benchmark::State& state)
{
    static ScratchDir root{"zel_bench_catalog_huge_"};
    static ScratchDir common{"zel_bench_catalog_huge_common_"};
    static const size_t archiveBytes = []
    {
        const std::string folder = common.File("Halvek/Golf/download/");
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(root.File("courses"));
        const std::vector<uint8_t> image = BuildQpk({{"Course.xml", HugeCourseXml(1, 16u << 20), true},
                                                     {"LandscapeSettings.xml", LandscapeXml(), true},
                                                     {"objects_list.xml", ObjectsXml(), true}});
        WriteBytes((folder + "huge.qpk").c_str(), image);
        return image.size();
    }();
    char previous[4096] = {};
    getcwd(previous, sizeof(previous));
    chdir(root.Path().c_str());
    Zek::SetDataPaths("", "");
    Platform_SetCommonDataFolder((common.Path() + "/").c_str());
    gLog.Open("/dev/null");
    bool wider = false;
    for (auto _ : state)
    {
        Settings_SetCourseXmlMaxMB((wider = !wider) ? 65 : 64);
        CourseCatalog_Scan(true);
    }
    if (gCourseCatalog.Count() != 1)
        state.SkipWithError("the course is not listed");
    state.counters["archive_KB"] = static_cast<double>(archiveBytes) / 1024.0;
    gSettings = GameSettings();
    Platform_SetCommonDataFolder("");
    chdir(previous);
}
BENCHMARK(BM_CourseCatalogScan_16MBXmlArchive)->Unit(benchmark::kMillisecond);

// ---- Many course entries: the scan's cost grows with their number, not with its square ----
//
// n course XMLs of their own online ids (about 200 bytes each), in archives of kMaxCoursesPerArchive each with
// a small landscape and objects list beside them: every one is read, checked against the others for a copy of
// the same course, and checked as playable. And one archive holding all n, as an attacker's download brings
// them: its directory is read and the first kMaxCoursesPerArchive are taken. Each scan reads everything again
// (the size limit moves by one MB between scans). "us_per_entry" is the time per course entry; "vs_half" the
// time against the run of half as many entries (2.0 when the cost grows linearly, 4.0 when with the square).
// Past the catalogue's cap (kMaxCatalogueCourses) the archives after it are not opened: the last run, at
// twice the cap, costs about what the run at the cap does.

std::string SmallObjectsXml()
{
    std::string s = "<Objects>\n";
    for (int hole = 1; hole <= 18; ++hole)
        s += "  <tee type=\"golf_tee_red\" index=\"" + std::to_string(hole) + "\" pos=\"352 96 3552\"/>\n";
    return s + "</Objects>";
}

enum class EntriesLayout
{
    ArchivesOfTheLimit,
    OneArchive,
};

class EntriesTree : public CatalogFolders
{
public:
    EntriesTree(int entries, EntriesLayout layout) : CatalogFolders("zel_bench_catalog_entries_")
    {
        const std::string folder = mCommon.File("Halvek/Golf/download/");
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(mRoot.File("courses"));
        const int perArchive = layout == EntriesLayout::OneArchive ? entries : kMaxCoursesPerArchive;
        int id = 1;
        for (int archive = 0; id <= entries; ++archive)
        {
            std::vector<QpkTestEntry> files;
            for (int k = 0; k < perArchive && id <= entries; ++k, ++id)
                files.push_back({"Course" + std::to_string(id) + ".xml", CourseXml(id), true});
            files.push_back({"LandscapeSettings.xml", "<LandscapeSettings Ver=\"9\"/>"});
            files.push_back({"objects_list.xml", SmallObjectsXml(), true});
            WriteBytes((folder + "e" + std::to_string(archive) + ".qpk").c_str(), BuildQpk(files));
        }
    }
};

void BM_CourseCatalogScan_Entries(benchmark::State& state, EntriesLayout layout)
{
    static std::map<int, double> runs[2];
    std::map<int, double>& times = runs[layout == EntriesLayout::OneArchive ? 1 : 0];
    const int entries = static_cast<int>(state.range(0));
    EntriesTree tree(entries, layout);
    tree.Enter();
    const int expected =
        layout == EntriesLayout::OneArchive ? kMaxCoursesPerArchive : std::min(entries, kMaxCatalogueCourses);
    bool wider = false;
    double seconds = 0.0;
    for (auto _ : state)
    {
        Settings_SetCourseXmlMaxMB((wider = !wider) ? 65 : 64);
        const auto start = std::chrono::steady_clock::now();
        CourseCatalog_Scan(true);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (gCourseCatalog.Count() != expected)
        state.SkipWithError("the catalogue misses courses");
    gSettings = GameSettings();
    tree.Leave();
    const double perScan = seconds / static_cast<double>(state.iterations());
    times[entries] = perScan;
    state.counters["courses"] = gCourseCatalog.Count();
    state.counters["us_per_entry"] = perScan * 1e6 / entries;
    if (times.count(entries / 2))
        state.counters["vs_half"] = perScan / times[entries / 2];
}

void EntryCounts(benchmark::internal::Benchmark* b)
{
    for (int entries = kMaxCatalogueCourses / 8; entries <= 2 * kMaxCatalogueCourses; entries *= 2)
        b->Arg(entries);
    b->Unit(benchmark::kMillisecond)->Iterations(3);
}
BENCHMARK_CAPTURE(BM_CourseCatalogScan_Entries, ArchivesOfTheLimit, EntriesLayout::ArchivesOfTheLimit)
    ->Apply(EntryCounts);
BENCHMARK_CAPTURE(BM_CourseCatalogScan_Entries, OneArchive, EntriesLayout::OneArchive)->Apply(EntryCounts);

}  // namespace
