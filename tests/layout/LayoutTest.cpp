// The tree's layout: each library lives in one folder, and includes run one way, from a library down to the
// libraries it uses. One table below names every library folder and what it may use; the test reads the
// include lines of every source file in those folders and fails on an include that points up, sideways or
// out of the libraries (into tests/ or bench/), and checks the README's layout table against the same table.
// Beside it, the test list: every test source brings CMake back when it changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

struct Room
{
    const char* folder;
    const char* library;                // empty for a folder of programs
    std::vector<const char*> uses;      // libraries this one names directly; what they use comes with them
    std::vector<const char*> headers;   // header-only files of other libraries it may include without linking them
};

// Lowest layer first.
const std::vector<Room> kRooms = {
    {"engine/core", "zel_core", {}, {}},
    {"engine/render", "zel_render", {"zel_core"}, {}},
    {"engine/framework", "zel_engine", {"zel_render"}, {}},
    {"engine/scene", "zel_scene", {"zel_engine"}, {}},
    {"engine/gui", "zel_gui", {"zel_engine"}, {}},
    {"engine/landscape", "zel_landscape", {"zel_scene"}, {}},
    {"trelink", "Trelink", {}, {}},
    {"velmarlink", "velmarlink", {}, {}},
    {"hv/interface/if_sarvo/simpleble_halvek", "sarvo_ble", {}, {}},
    // The plug-in sees the program only through the plug-in contract's headers.
    {"hv/interface/if_sarvo", "IF_Sarvo", {"sarvo_ble"},
     {"game/shotinput/PluginContract.h", "game/shotinput/ShotBlocks.h", "engine/core/Units.h"}},
    {"game/shotinput", "zel_shotinput", {"zel_engine", "Trelink", "velmarlink"}, {}},
    {"game/golf/course", "zel_golf_course", {"zel_landscape"}, {}},
    {"game/golf/ball", "zel_golf_ball", {"zel_golf_course", "zel_shotinput"}, {}},
    {"game/golf/play", "zel_golf_play", {"zel_golf_ball", "zel_gui"}, {}},
    {"game/screens", "zel_screens", {"zel_golf_play"}, {}},
    {"game/online", "zel_online", {"zel_screens"}, {}},
    // Loaded by the HTML engine's web process, not by the program: system packages only, and the limits both
    // ends of the bridge socket agree on.
    {"game/online/webextension", "zelwebextension", {}, {"game/online/JsBridgeLimits.h"}},
    {"game/shell", "zel_shell", {"zel_online"}, {}},
    {"tools", "", {"zel_landscape", "zel_gui"}, {}},
};

// Top folders of the repository: a quoted include starting with one of these is one of ours.
const std::set<std::string> kOwnTops = {"engine", "game", "hv", "trelink", "velmarlink", "tools", "tests", "bench"};

fs::path SourceRoot()
{
    return fs::path(ZEL_SOURCE_DIR);
}

const Room* RoomOfLibrary(const std::string& library)
{
    for (const Room& r : kRooms)
        if (library == r.library)
            return &r;
    return nullptr;
}

// The room whose folder is the longest prefix of a repository path, or null.
const Room* RoomOfPath(const std::string& path)
{
    const Room* best = nullptr;
    size_t bestLen = 0;
    for (const Room& r : kRooms)
    {
        const std::string folder = std::string(r.folder) + "/";
        if (path.compare(0, folder.size(), folder) == 0 && folder.size() > bestLen)
        {
            best = &r;
            bestLen = folder.size();
        }
    }
    return best;
}

// Every library a room may reach: its own uses and theirs.
std::set<std::string> Reachable(const Room& room)
{
    std::set<std::string> seen;
    std::vector<std::string> open(room.uses.begin(), room.uses.end());
    while (!open.empty())
    {
        const std::string lib = open.back();
        open.pop_back();
        if (!seen.insert(lib).second)
            continue;
        if (const Room* r = RoomOfLibrary(lib))
            open.insert(open.end(), r->uses.begin(), r->uses.end());
    }
    return seen;
}

// The source files that belong to a room: its folder and sub-folders, less the sub-folders that are rooms.
std::vector<fs::path> SourcesOf(const Room& room)
{
    std::vector<fs::path> files;
    const fs::path root = SourceRoot();
    const fs::path dir = root / room.folder;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
    {
        const std::string rel = fs::relative(it->path(), root).generic_string();
        if (it->is_directory())
        {
            if (RoomOfPath(rel + "/x") != &room)
                it.disable_recursion_pending();
            continue;
        }
        const std::string ext = it->path().extension().string();
        if (ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".c")
            files.push_back(it->path());
    }
    return files;
}

std::vector<std::string> QuotedIncludes(const fs::path& file)
{
    static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<std::string> out;
    std::ifstream in(file);
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_search(line, m, kInclude))
            out.push_back(m[1].str());
    return out;
}

TEST(Layout, EveryRoomIsAFolderWithOneLibraryOfItsOwn)
{
    std::set<std::string> libraries;
    for (const Room& r : kRooms)
    {
        EXPECT_TRUE(fs::is_directory(SourceRoot() / r.folder)) << r.folder;
        EXPECT_TRUE(fs::exists(SourceRoot() / r.folder / "CMakeLists.txt")) << r.folder;
        if (*r.library)
        {
            EXPECT_TRUE(libraries.insert(r.library).second) << r.library << " named twice";
        }
        for (const char* used : r.uses)
            EXPECT_NE(RoomOfLibrary(used), nullptr) << r.folder << " uses " << used << ", which is not in the table";
        EXPECT_EQ(Reachable(r).count(r.library), 0u) << r.library << " reaches itself: the uses run in a circle";
    }
}

TEST(Layout, IncludesRunDownToUsedLibrariesOnly)
{
    const fs::path root = SourceRoot();
    for (const Room& room : kRooms)
    {
        const std::set<std::string> reach = Reachable(room);
        for (const fs::path& file : SourcesOf(room))
        {
            const std::string rel = fs::relative(file, root).generic_string();
            for (const std::string& inc : QuotedIncludes(file))
            {
                const size_t slash = inc.find('/');
                if (slash == std::string::npos || !kOwnTops.count(inc.substr(0, slash)))
                    continue;  // the folder's own file, or a packaged library's header
                if (std::find_if(room.headers.begin(), room.headers.end(),
                                 [&](const char* h) { return inc == h; }) != room.headers.end())
                    continue;
                const Room* target = RoomOfPath(inc);
                if (target == &room)
                    continue;
                EXPECT_TRUE(target && *target->library && reach.count(target->library))
                    << rel << " includes \"" << inc << "\": "
                    << (target ? std::string("library ") + (*target->library ? target->library : target->folder) +
                                     " is not among those " + (*room.library ? room.library : room.folder) + " uses"
                               : std::string("outside the libraries"));
            }
        }
    }
}

// Each library row of the README's layout table names a folder of the table above, and each folder above has
// its row: the README shows the tree as it is.
TEST(Layout, ReadmeTableMatchesTheFolders)
{
    std::ifstream in(SourceRoot() / "README.md");
    ASSERT_TRUE(in.good());
    static const std::regex kRow(R"(^\|\s*`([^`]+)`\s*\|\s*([^|]*)\|)");
    std::set<std::string> readmeFolders;
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_search(line, m, kRow))
        {
            const std::string folder = m[1].str();
            if (folder.find('<') != std::string::npos)
                continue;  // a pattern row ("tests/<folder>")
            EXPECT_TRUE(readmeFolders.insert(folder).second) << "README lists " << folder << " twice";
            EXPECT_TRUE(fs::is_directory(SourceRoot() / folder)) << "README lists " << folder << ", which is missing";
        }
    for (const Room& r : kRooms)
    {
        EXPECT_EQ(readmeFolders.count(r.folder), 1u) << r.folder << " has no row in the README's layout table";
        if (*r.library)
        {
            // The row names the library built there.
            std::ifstream again(SourceRoot() / "README.md");
            bool named = false;
            while (std::getline(again, line))
                if (line.rfind(std::string("| `") + r.folder + "` |", 0) == 0)
                    named = line.find(std::string("`") + r.library + "`") != std::string::npos;
            EXPECT_TRUE(named) << "the README's row for " << r.folder << " does not name " << r.library;
        }
    }
}

// Every folder of the sources that builds a library is a room of the table.
TEST(Layout, EveryLibraryFolderIsInTheTable)
{
    const fs::path root = SourceRoot();
    static const std::regex kAddLibrary(R"(add_library\s*\(\s*(\w+))");
    for (const char* top : {"engine", "game", "hv", "trelink", "velmarlink", "tools"})
    {
        for (const auto& entry : fs::recursive_directory_iterator(root / top))
        {
            if (entry.path().filename() != "CMakeLists.txt")
                continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string s = text.str();
            if (!std::regex_search(s, kAddLibrary))
                continue;
            const std::string folder = fs::relative(entry.path().parent_path(), root).generic_string();
            const Room* room = RoomOfPath(folder + "/x");
            EXPECT_TRUE(room && folder == room->folder) << folder << " builds a library but is not in the layout table";
        }
    }
}

// ctest lists a case only when the filter CMake read from its test's source names it (cmake/ZelTesting.cmake):
// each source with cases must bring CMake back when it changes, or a case added to it would build and never
// run. The build folder's ninja file names what brings CMake back; another generator's folder is not read.
// The filter reads the sources a test names and none of the headers they include: a case in a header would
// build into its program and never be listed, so no header under tests/ holds one.
TEST(TestList, EveryTestSourceBringsCMakeBackWhenItChanges)
{
    std::ifstream in(fs::path(ZEL_BINARY_DIR) / "build.ninja");
    if (!in.good())
        GTEST_SKIP() << "no build.ninja in " << ZEL_BINARY_DIR << ": not a Ninja build folder";
    std::string line, rerun;
    while (rerun.empty() && std::getline(in, line))
        if (line.rfind("build build.ninja: RERUN_CMAKE", 0) == 0)
            rerun = line + " ";
    ASSERT_FALSE(rerun.empty()) << "no rule bringing CMake back in build.ninja";
    // Ninja writes a space, a colon and a dollar of a path as "$ ", "$:" and "$$" (a checkout under a folder
    // whose name has a space).
    std::string paths;
    for (size_t i = 0; i < rerun.size(); ++i)
        paths += rerun[i] == '$' && i + 1 < rerun.size() ? rerun[++i] : rerun[i];
    rerun = paths;
    static const std::regex kCase(R"((^|[^A-Za-z0-9_])(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\s*\()");
    int sources = 0;
    for (const auto& entry : fs::recursive_directory_iterator(SourceRoot() / "tests"))
    {
        const std::string extension = entry.path().extension().string();
        if (extension != ".cpp" && extension != ".h")
            continue;
        std::ifstream source(entry.path());
        std::stringstream text;
        text << source.rdbuf();
        if (!std::regex_search(text.str(), kCase))
            continue;
        if (extension == ".h")
        {
            ADD_FAILURE() << fs::relative(entry.path(), SourceRoot()).generic_string()
                          << " holds cases that ctest never lists: move them into a test's source";
            continue;
        }
        ++sources;
        EXPECT_NE(rerun.find(" " + entry.path().generic_string() + " "), std::string::npos)
            << fs::relative(entry.path(), SourceRoot()).generic_string() << " changes without bringing CMake back";
    }
    EXPECT_GT(sources, 100) << "the test sources were not found under " << SourceRoot() / "tests";
}

}  // namespace
