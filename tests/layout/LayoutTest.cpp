// The tree's layout: each library lives in one folder, and includes run one way, from a library down to the
// libraries it uses. One table below names every library folder and what it may use; the test reads the
// include lines of every source file in those folders and fails on an include that points up, sideways or
// out of the libraries (into tests/ or bench/), and checks the README's layout table against the same table.
// Beside it, the test list: every test source brings CMake back when it changes; and the tests' own machinery:
// every hang net widens with a sanitizer build as tests/support/Wait.h's do, and a case skips itself only for what
// the machine lacks, never for a file of the build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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
// run. The build folder's ninja file names what brings CMake back (the project builds with Ninja, ./zel).
// The filter reads the sources a test names and none of the headers they include: a case in a header would
// build into its program and never be listed, so no header under tests/ holds one.
TEST(TestList, EveryTestSourceBringsCMakeBackWhenItChanges)
{
    std::ifstream in(fs::path(ZEL_BINARY_DIR) / "build.ninja");
    ASSERT_TRUE(in.good()) << "no build.ninja in " << ZEL_BINARY_DIR << ": the project builds with Ninja (./zel)";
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

// ---- The tests' hang nets and skips ---------------------------------------------------------------------

// The source with its comments and its string and character literals blanked, each character kept in its
// place (a line feed stays a line feed): what the checks below read as code.
std::string CodeOnly(const std::string& text)
{
    std::string out = text;
    const auto blank = [&](size_t from, size_t to)
    {
        for (size_t i = from; i < to && i < out.size(); ++i)
            if (out[i] != '\n')
                out[i] = ' ';
    };
    size_t i = 0;
    while (i < text.size())
    {
        const char c = text[i];
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/')
        {
            const size_t end = text.find('\n', i);
            blank(i, end == std::string::npos ? text.size() : end);
            i = end == std::string::npos ? text.size() : end;
        }
        else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*')
        {
            const size_t end = text.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? text.size() : end + 2;
            blank(i, stop);
            i = stop;
        }
        else if (c == 'R' && i + 1 < text.size() && text[i + 1] == '"' &&
                 (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_')))
        {
            // A raw string: R"delimiter( ... )delimiter"
            const size_t open = text.find('(', i + 2);
            const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
            const size_t end = open == std::string::npos ? std::string::npos : text.find(close, open);
            const size_t stop = end == std::string::npos ? text.size() : end + close.size();
            blank(i + 1, stop);
            i = stop;
        }
        else if (c == '"' || (c == '\'' && (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])))))
        {
            size_t j = i + 1;
            while (j < text.size() && text[j] != c && text[j] != '\n')
                j += text[j] == '\\' ? 2 : 1;
            blank(i + 1, j);
            i = j + 1;
        }
        else
            ++i;
    }
    return out;
}

// Where the bracket that opens at `open` closes (the index of the closing one), or npos.
size_t Closing(const std::string& code, size_t open)
{
    const char in = code[open];
    const char out = in == '(' ? ')' : in == '{' ? '}' : ']';
    int depth = 0;
    for (size_t i = open; i < code.size(); ++i)
    {
        if (code[i] == in)
            ++depth;
        else if (code[i] == out && --depth == 0)
            return i;
    }
    return std::string::npos;
}

int LineAt(const std::string& code, size_t at)
{
    return 1 + static_cast<int>(std::count(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

struct Finding
{
    int line;
    std::string what;
};

// The body of the loop statement whose header closes at `headerEnd`: a braced block, or one statement.
std::string LoopBody(const std::string& code, size_t headerEnd)
{
    size_t at = code.find_first_not_of(" \t\r\n", headerEnd + 1);
    if (at == std::string::npos || code[at] == ';')
        return std::string();
    if (code[at] == '{')
    {
        const size_t end = Closing(code, at);
        return code.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
    }
    int depth = 0;
    for (size_t i = at; i < code.size(); ++i)
    {
        if (code[i] == '(' || code[i] == '{')
            ++depth;
        else if (code[i] == ')' || code[i] == '}')
            --depth;
        else if (code[i] == ';' && depth == 0)
            return code.substr(at, i - at + 1);
    }
    return code.substr(at);
}

// Every hang net of a test's source that goes around tests/support/Wait.h, whose nets widen with a sanitizer
// build: a deadline made by hand, a time widened by hand, a timed call given a time of a second or more
// that does not widen, and a wait that counts its turns (a loop bounded by a number that sleeps between
// them and ends early once what it waits for has come).
std::vector<Finding> NetsAroundWaitH(const std::string& text)
{
    const std::string code = CodeOnly(text);
    std::vector<Finding> found;
    static const std::regex kDeadline(R"(now\s*\(\s*\)\s*\+)");
    static const std::regex kScale(R"(\bkWaitScale\b)");
    static const std::regex kTimedCall(R"(\b(poll|wait_for|wait_until|WaitIdle|sem_timedwait)\s*\()");
    static const std::regex kLongTime(R"(\b[1-9][0-9]{3,}\b|\bseconds\s*\(|\bminutes\s*\(|\b[0-9]+(s|min)\b)");
    static const std::regex kFromWaitH(R"(\bWait(Ms|Net|Deadline|LeftMs)\s*\()");
    static const std::regex kLoop(R"(\b(for|while)\s*\()");
    static const std::regex kDo(R"(\bdo\s*\{)");
    static const std::regex kCounted(R"([<>]=?\s*[0-9]+\b|\b[0-9]+\s*[<>])");
    static const std::regex kClock(R"(now\s*\(\s*\))");
    static const std::regex kAndOr(R"(&&|\|\|)");
    static const std::regex kLeaves(R"(\bbreak\b|\breturn\b)");
    static const std::regex kSleeps(R"(\b(sleep_for|usleep|nanosleep|WaitIdle|SleepMs)\s*\()");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), kDeadline); it != std::sregex_iterator(); ++it)
        found.push_back({LineAt(code, size_t(it->position())), "makes a deadline of its own: ask WaitDeadline"});
    for (auto it = std::sregex_iterator(code.begin(), code.end(), kScale); it != std::sregex_iterator(); ++it)
        found.push_back({LineAt(code, size_t(it->position())), "widens a time by hand: ask WaitMs or WaitNet"});
    for (auto it = std::sregex_iterator(code.begin(), code.end(), kTimedCall); it != std::sregex_iterator(); ++it)
    {
        const size_t open = size_t(it->position() + it->length() - 1);
        const size_t close = Closing(code, open);
        const std::string args = code.substr(open, close == std::string::npos ? std::string::npos : close - open);
        if (std::regex_search(args, kLongTime) && !std::regex_search(args, kFromWaitH))
            found.push_back({LineAt(code, open), "gives " + (*it)[1].str() +
                                                     " a time-out that does not widen: ask WaitMs or WaitDeadline"});
    }
    // The loops: a do-while's condition comes after its body.
    std::vector<std::pair<std::string, std::string>> loops;  // condition, body
    std::vector<size_t> loopAt;
    std::set<size_t> doWhiles;
    for (auto it = std::sregex_iterator(code.begin(), code.end(), kDo); it != std::sregex_iterator(); ++it)
    {
        const size_t open = size_t(it->position() + it->length() - 1);
        const size_t close = Closing(code, open);
        if (close == std::string::npos)
            continue;
        std::smatch m;
        const std::string after = code.substr(close + 1);
        static const std::regex kWhile(R"(^\s*while\s*\()");
        if (!std::regex_search(after, m, kWhile))
            continue;
        const size_t headerOpen = close + 1 + size_t(m.length()) - 1;
        const size_t headerClose = Closing(code, headerOpen);
        doWhiles.insert(close + 1 + size_t(m.length()) - 1);
        loops.push_back({code.substr(headerOpen, headerClose - headerOpen), code.substr(open, close - open + 1)});
        loopAt.push_back(size_t(it->position()));
    }
    for (auto it = std::sregex_iterator(code.begin(), code.end(), kLoop); it != std::sregex_iterator(); ++it)
    {
        const size_t open = size_t(it->position() + it->length() - 1);
        if (doWhiles.count(open))
            continue;
        const size_t close = Closing(code, open);
        if (close == std::string::npos)
            continue;
        std::string condition = code.substr(open + 1, close - open - 1);
        if ((*it)[1] == "for")
        {
            // The condition is the middle of three parts; a range-for has none.
            std::vector<size_t> semicolons;
            int depth = 0;
            for (size_t i = 0; i < condition.size(); ++i)
            {
                depth += condition[i] == '(' ? 1 : condition[i] == ')' ? -1 : 0;
                if (condition[i] == ';' && depth == 0)
                    semicolons.push_back(i);
            }
            if (semicolons.size() != 2)
                continue;
            condition = condition.substr(semicolons[0] + 1, semicolons[1] - semicolons[0] - 1);
        }
        loops.push_back({condition, LoopBody(code, close)});
        loopAt.push_back(size_t(it->position()));
    }
    for (size_t n = 0; n < loops.size(); ++n)
    {
        // What a lambda in the loop does is its own (a WaitFor's question, under that wait's net).
        const std::string& condition = loops[n].first;
        std::string body = loops[n].second;
        static const std::regex kLambda(R"(\[[^\[\]]*\]\s*(\([^()]*\))?\s*(mutable\s*)?(->\s*[\w:<> ]+)?\{)");
        for (std::smatch m; std::regex_search(body, m, kLambda);)
        {
            const size_t open = size_t(m.position() + m.length() - 1);
            const size_t close = Closing(body, open);
            body.erase(size_t(m.position()),
                       close == std::string::npos ? std::string::npos : close + 1 - size_t(m.position()));
        }
        if (std::regex_search(condition, kCounted) && !std::regex_search(condition, kClock) &&
            std::regex_search(body, kSleeps) &&
            (std::regex_search(condition, kAndOr) || std::regex_search(body, kLeaves)))
            found.push_back({LineAt(code, loopAt[n]), "counts the turns of a wait: ask WaitFor or WaitDeadline"});
    }
    return found;
}

// The source of every test program, support and stand-in: its path under the repository and its text.
std::vector<std::pair<std::string, std::string>> TestSources()
{
    std::vector<std::pair<std::string, std::string>> sources;
    for (const auto& entry : fs::recursive_directory_iterator(SourceRoot() / "tests"))
    {
        const std::string extension = entry.path().extension().string();
        if (extension != ".cpp" && extension != ".h")
            continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        sources.emplace_back(fs::relative(entry.path(), SourceRoot()).generic_string(), text.str());
    }
    return sources;
}

// The check finds the nets it means and nothing beside them: the neighbours of each rule as a table.
TEST(HangNets, TheCheckFindsTheNetsItMeans)
{
    struct Row
    {
        const char* why;
        const char* source;
        size_t found;
    };
    const Row rows[] = {
        {"a deadline of its own", "const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);", 1},
        {"a deadline by another clock", "auto end = Clock::now()+std::chrono::milliseconds(ms);", 1},
        {"a time widened by hand", "constexpr int kLateMs = 700 * kWaitScale;", 1},
        {"the service client's wait as a number", "ASSERT_TRUE(gOnlineClient.WaitIdle(30000));", 1},
        {"a condition's wait in seconds", "changed.wait_for(lock, std::chrono::seconds(5), pred);", 1},
        {"a poll of seconds", "if (poll(&p, 1, 10000) <= 0) return;", 1},
        {"a counted wait", "for (int i = 0; i < 100 && !shot; ++i) std::this_thread::sleep_for(10ms);", 1},
        {"a counted wait that returns", "for (int i = 0; i < 300; ++i) { if (done()) return true; usleep(10000); }", 1},
        {"a counted wait of frames", "while (frames < 6000 && !done()) { Frame(); gOnlineClient.WaitIdle(10); }", 1},
        {"a counted do-while", "do { Poll(); std::this_thread::sleep_for(5ms); } while (!done && ++n < 200);", 1},
        {"counted turns, each a wait of Wait.h",
         "for (int i = 0; i < 3; ++i) { ASSERT_TRUE(WaitFor([&] { Step(); return Done(); }, 30s)); Next(); }", 0},
        {"counted frames that sleep and end when counted",
         "for (int i = 0; i < 300; ++i) { bool whole = a && b; std::this_thread::sleep_for(700us); }", 0},
        {"a net of Wait.h", "ASSERT_TRUE(WaitFor([&] { return Done(); }, 10s, 5ms));", 0},
        {"a deadline of Wait.h", "const auto end = WaitDeadline(60s); while (!done() && Clock::now() < end) Step();",
         0},
        {"a number from Wait.h", "gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(30)));", 0},
        {"a step", "while (!mStop) { if (poll(&p, 1, 50) <= 0) continue; std::this_thread::sleep_for(2ms); }", 0},
        {"a paced sender", "for (const uint8_t b : drip) { if (closed) break; std::this_thread::sleep_for(50ms); }", 0},
        {"a fixed count of pauses", "for (int i = 0; i < 5; ++i) { Send(i); std::this_thread::sleep_for(20ms); }", 0},
        {"a lateness the case asked for", "while (!mStop && now() - asked < std::chrono::milliseconds(ms)) Pause();",
         0},
        {"words in comments and texts",
         "// now() + 3 s, 30000 in WaitIdle(30000)\nconst char* page = \"setTimeout(f, 3000); poll(a, 1, 9000)\";\n"
         "const char* r = R\"(kWaitScale)\";",
         0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(NetsAroundWaitH(r.source).size(), r.found) << r.why << ": " << r.source;
}

// Every net of the tests widens as tests/support/Wait.h's do.
TEST(HangNets, EveryNetIsAskedOfWaitH)
{
    const auto sources = TestSources();
    for (const auto& [path, text] : sources)
        if (path != "tests/support/Wait.h")
            for (const Finding& f : NetsAroundWaitH(text))
                ADD_FAILURE() << path << ":" << f.line << " " << f.what;
    EXPECT_GT(sources.size(), 100u) << "the test sources were not found under " << SourceRoot() / "tests";
}

// A case skips itself only for what the machine cannot give it: a display, a privilege or a private mount,
// room beside a sanitizer's shadow memory. Whatever the build makes (the game, the extension, the generated
// documents) is there under the README's test command, so a case that misses it fails (tests/support/Built.h).
std::vector<Finding> SkipsForTheBuild(const std::string& text)
{
    const std::string code = CodeOnly(text);
    std::vector<Finding> found;
    static const std::regex kMachine(R"(display|DISPLAY|Xvfb|sanitizer|\broot\b|namespace|tmpfs|mount)");
    for (size_t at = code.find("GTEST_SKIP"); at != std::string::npos; at = code.find("GTEST_SKIP", at + 1))
    {
        const size_t end = code.find(';', at);
        const std::string statement = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!std::regex_search(statement, kMachine))
            found.push_back({LineAt(code, at), "skips for what is no lack of the machine: " + statement});
    }
    return found;
}

TEST(Skips, TheCheckFindsTheSkipsItMeans)
{
    struct Row
    {
        const char* why;
        const char* source;
        size_t found;
    };
    const Row rows[] = {
        {"a built file", "if (!Exists(\"./ZELClub\")) GTEST_SKIP() << \"ZELClub is not built\";", 1},
        {"generated documents", "GTEST_SKIP() << \"no generated documents in \" << folder;", 1},
        {"the web process's extension", "GTEST_SKIP() << \"no web-process extension in \" << dir;", 1},
        {"a package of the project's", "GTEST_SKIP() << \"fonts-dejavu-core is not installed\";", 1},
        {"a reason held elsewhere", "GTEST_SKIP() << why;", 1},
        {"no display", "GTEST_SKIP() << \"no display: run under xvfb-run\";", 0},
        {"a sanitizer's address space", "GTEST_SKIP() << \"an address-space limit means nothing under a sanitizer\";",
         0},
        {"no root", "GTEST_SKIP() << \"needs root to act as another user\";", 0},
        {"no private mount", "GTEST_SKIP() << \"no tmpfs mounted privately: \" << why;", 0},
        {"a skip named in a text", "const char* t = \"GTEST_SKIP() << no generated documents\";", 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(SkipsForTheBuild(r.source).size(), r.found) << r.why << ": " << r.source;
}

// Every skip of the tests is for a lack of the machine.
TEST(Skips, EverySkipIsForALackOfTheMachine)
{
    for (const auto& [path, text] : TestSources())
        for (const Finding& f : SkipsForTheBuild(text))
            ADD_FAILURE() << path << ":" << f.line << " " << f.what;
}
}  // namespace
