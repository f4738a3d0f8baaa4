// What each loader of a file that a download or a user may change costs on its worst inputs: the course
// XML and archives (the directory, by its records and by its names' bytes, and a packed entry of each kind the game reads whole: course XML,
// thumbnail, texture, terrain file, sound, any other), the saved round ("lastgame.xml" and the text the resume
// parses), "settings.xml", a top list, the statistics hints' JSON, the GUI documents, and pictures by pixels
// for each use (thumbnail, texture). Every row is one loader on one kind of worst
// input at sizes n, 2n, 4n and 8n (all within the caps), timed by Google Benchmark and measured for memory
// by a counting allocator: the peak of what the load allocated above what was live before it, and what
// it still holds when it is done (the document, the list, the frames). After the runs one table prints
// each size's time and peak with their ratios to n (linear growth doubles them with each size), and the
// cap that stops the input beyond 8n; "past" is one load of an input past that cap, refused, with its
// time and peak.
//
// Large blocks stay with malloc between loads (no mmap of its own per block, no trimming of the heap): a
// block of 32 MB or more otherwise comes fresh from the kernel at every load, and its page faults (about
// 3.5 ms a MB on a busy machine) jump the times at that size while the loaders' own work does not.
//
// The catalogue's own scan of many archive entries is measured by the catalogue's benchmark (screens); here
// the frame's side of it: the frame that takes a finished scan's result (CourseCatalog_Update) at n..8n
// courses up to the catalogue's cap, and past it. Its peak is what the take allocates (nothing: the list is
// handed over whole, not copied), its held memory the size of the list the catalogue then shows.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <cjson/cJSON.h>
#include <lz4.h>

#include "engine/core/File.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Qpk.h"
#include "engine/core/Xml.h"
#include "engine/gui/Gui.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/play/SavedGame.h"
#include "game/golf/play/Stats.h"
#include "game/golf/play/TopList.h"
#include "game/screens/CourseCatalog.h"
#include "game/screens/MainMenuState.h"
#include "game/screens/Settings.h"
#include "engine/render/Image.h"
#include "tests/engine/core/QpkBuilder.h"
#include "tests/support/FlatPng.h"
#include "tests/support/Scratch.h"

// ---------------------------------------------------------------------------------------------------
// The counting allocator: every malloc of the process is counted, so what a loader allocates through
// libstdc++, cJSON or the XML arena shows alike. Sanitizer builds keep their own allocator and show no
// memory.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZEL_COUNTING_ALLOCATOR 0
#else
#define ZEL_COUNTING_ALLOCATOR 1
#endif

namespace
{
std::atomic<int64_t> gLiveBytes{0};
std::atomic<int64_t> gPeakBytes{0};

#if ZEL_COUNTING_ALLOCATOR
void Counted(void* p)
{
    if (!p)
        return;
    const int64_t size = static_cast<int64_t>(malloc_usable_size(p));
    const int64_t live = gLiveBytes.fetch_add(size) + size;
    int64_t peak = gPeakBytes.load(std::memory_order_relaxed);
    while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live))
    {
    }
}

void Uncounted(void* p)
{
    if (p)
        gLiveBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
}
#endif
}  // namespace

#if ZEL_COUNTING_ALLOCATOR
extern "C"
{
    void* __libc_malloc(size_t size);
    void __libc_free(void* p);
    void* __libc_calloc(size_t n, size_t size);
    void* __libc_realloc(void* p, size_t size);
    void* __libc_memalign(size_t alignment, size_t size);

    void* malloc(size_t size)
    {
        void* p = __libc_malloc(size);
        Counted(p);
        return p;
    }
    void free(void* p)
    {
        Uncounted(p);
        __libc_free(p);
    }
    void* calloc(size_t n, size_t size)
    {
        void* p = __libc_calloc(n, size);
        Counted(p);
        return p;
    }
    void* realloc(void* p, size_t size)
    {
        Uncounted(p);
        void* q = __libc_realloc(p, size);
        Counted(q ? q : (size ? p : nullptr));
        return q;
    }
    void* memalign(size_t alignment, size_t size)
    {
        void* p = __libc_memalign(alignment, size);
        Counted(p);
        return p;
    }
    void* aligned_alloc(size_t alignment, size_t size)
    {
        return memalign(alignment, size);
    }
    int posix_memalign(void** out, size_t alignment, size_t size)
    {
        void* p = memalign(alignment, size);
        if (!p)
            return ENOMEM;
        *out = p;
        return 0;
    }
    void* valloc(size_t size)
    {
        return memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size);
    }
    void* pvalloc(size_t size)
    {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        return memalign(page, (size + page - 1) / page * page);
    }
}
#endif

namespace
{

// ---------------------------------------------------------------------------------------------------
// Inputs

std::string Repeat(const std::string& piece, int n)
{
    std::string s;
    s.reserve(piece.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        s += piece;
    return s;
}

// n empty elements.
std::string TinyElements(int n)
{
    return Repeat("<a/>", n);
}

// n attributes of distinct names on one element's start (without the element's name).
std::string ManyAttributes(int n)
{
    std::string s;
    s.reserve(static_cast<size_t>(n) * 12);
    for (int i = 0; i < n; ++i)
        s += " a" + std::to_string(i) + "=\"1\"";
    return s;
}

// About n elements in chains nested to the given depth.
std::string DeepChains(int n, int depth)
{
    const std::string chain = Repeat("<n>", depth) + Repeat("</n>", depth);
    return Repeat(chain, (n + depth - 1) / depth);
}

std::string LongText(int bytes)
{
    return std::string(static_cast<size_t>(bytes), 'x');
}

constexpr int kMB = 1 << 20;

// The cap the game gives a kind of file, in bytes.
int CapBytes(Zek::FileKind kind)
{
    return static_cast<int>(Zek::FileKind_GetCap(kind).maxBytes);
}

// ---------------------------------------------------------------------------------------------------
// Rows

// One load of the row's input: returns what the loader keeps (released when it goes), and whether the
// input was taken (false: refused).
using Held = std::shared_ptr<void>;
struct LoadResult
{
    Held held;
    bool accepted = true;
};

struct Row
{
    const char* loader;
    const char* input;
    const char* unit;  // what n counts
    int n;
    bool hasPast;      // whether an input past the cap is measured
    std::string cap;   // what stops the input beyond 8n
    std::string path;  // the input's file, written again when a refusing loader set it aside
    // Writes the input of that size, or the one past the cap.
    std::function<void(int size, bool past)> prepare;
    std::function<LoadResult()> load;
    // Optional: made ready before each load, untimed (the load alone is timed and measured); what the
    // loaded result holds, in MB, when the live bytes around the load do not tell it; a fixed number of
    // timed loads (0: as many as a tenth of a second takes).
    std::function<void()> before = nullptr;
    std::function<double()> heldMB = nullptr;
    int iterations = 0;
};

struct Measure
{
    double ms = 0;
    double peakMB = 0;
    double heldMB = 0;
    bool accepted = true;
    bool done = false;
};

std::string gRoot;  // the working folder: content, courses and the user folder inside it
std::string gUser;  // the user folder (write root)
std::vector<Row> gRows;
std::vector<std::vector<Measure>> gMeasures;  // per row: n, 2n, 4n, 8n, past

void WriteFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteWholeFile(path, text);
}

template <class T>
Held Hold(T* object)
{
    return Held(object, [](void* p) { delete static_cast<T*>(p); });
}

// ---- The XML loaders, each on its own file and with its own frame of elements around the input.

struct XmlLoader
{
    const char* name;
    // The limits the loader reads with, and its cap in bytes (0: none).
    int maxNodes;
    int maxAttributes;
    int maxDepth;
    int maxBytes;
    const char* bytesCap;
    std::string path;                                   // relative to the working folder
    std::string (*wrap)(const std::string& attributes,  // the file around an input: attributes of the
                        const std::string& inside);     // loader's element and what goes inside it
    std::function<LoadResult()> load;
};

std::string CourseWrap(const std::string& attributes, const std::string& inside)
{
    return "<CourseInfo><Info CourseName=\"Bench\"" + attributes + ">" + inside +
           "</Info><Course Hole1=\"4 7 0\"/></CourseInfo>";
}

std::string SavedRoundWrap(const std::string& attributes, const std::string& inside)
{
    return "<gamestate><info hole=\"3\" course=\"courses/c/Course.xml\"" + attributes +
           "/><holes h1=\"1\"/><players><p name=\"A\"><scorecard s0=\"4\" s1=\"5\"/>" + inside +
           "</p></players></gamestate>";
}

std::string SettingsWrap(const std::string& attributes, const std::string& inside)
{
    return "<root Hardware=\"0\"" + attributes + ">" + inside + "</root>";
}

std::string TopListWrap(const std::string& attributes, const std::string& inside)
{
    return "<toplist><p0 name=\"A\" distance=\"3.5\" date=\"d\"" + attributes + ">" + inside + "</p0></toplist>";
}

std::string GuiWrap(const std::string& attributes, const std::string& inside)
{
    return "<Gui Ver=\"7\" Uid=\"10\"><Frame Name=\"Root\" Uid=\"1\"" + attributes + ">" + inside + "</Frame></Gui>";
}

std::vector<XmlLoader> XmlLoaders()
{
    std::vector<XmlLoader> loaders;
    loaders.push_back({"course XML (course info read)", Zek::kXmlMaxNodes, Zek::kXmlMaxAttributes, Zek::kXmlMaxDepth, 0,
                       "bytes: CourseXmlMaxMB 64 (catalogue)", "courses/c/Course.xml", CourseWrap,
                       []
                       {
                           auto course = std::make_unique<CourseData>();
                           const bool ok = course->LoadDisplayName("courses/c/Course.xml");
                           return LoadResult{Hold(course.release()), ok};
                       }});
    loaders.push_back({"saved round (Resume round)", 10000, 100000, Zek::kXmlMaxDepth, kMB, "bytes 1 MB (saved round)",
                       "user/lastgame.xml", SavedRoundWrap,
                       []
                       {
                           auto text = std::make_unique<Zek::CStr>();
                           Zek::CStr course;
                           const bool can = MainMenu_CanResume();
                           const bool read = MainMenu_ReadSavedRound(*text, course);
                           auto game = std::make_unique<SavedGame>();
                           const bool parsed = read && SavedGame_Parse(text->GetBuffer(), *game);
                           return LoadResult{Hold(game.release()), can && parsed};
                       }});
    loaders.push_back({"settings.xml", Zek::kXmlMaxNodes, Zek::kXmlMaxAttributes, Zek::kXmlMaxDepth,
                       CapBytes(Zek::FILE_KIND_SETTINGS),
                       "bytes 1 MB (settings)", "user/settings.xml", SettingsWrap,
                       []
                       {
                           // A file that does not load is set aside ("settings.xml.bad").
                           Settings_Load(gUser.c_str());
                           return LoadResult{nullptr, std::filesystem::exists(gUser + "settings.xml")};
                       }});
    loaders.push_back({"top list", Zek::kXmlMaxNodes, Zek::kXmlMaxAttributes, Zek::kXmlMaxDepth,
                       CapBytes(Zek::FILE_KIND_TOP_LIST),
                       "bytes 64 KB (top list)", "user/ld/bench.xml", TopListWrap,
                       []
                       {
                           auto list = std::make_unique<TopList>();
                           list->path = (gUser + "ld/bench.xml").c_str();
                           const bool ok = TopList_Load(*list, false, "d");
                           return LoadResult{Hold(list.release()), ok};
                       }});
    loaders.push_back({"GUI document", Zek::kGuiXmlMaxNodes, Zek::kXmlMaxAttributes, Zek::kGuiXmlMaxDepth,
                       CapBytes(Zek::FILE_KIND_GUI), "bytes 8 MB (GUI document)", "content/bench.gui", GuiWrap,
                       []
                       {
                           auto gui = std::make_unique<Zek::CGui>();
                           const bool ok = gui->Load("content/bench.gui");
                           return LoadResult{Hold(gui.release()), ok};
                       }});
    return loaders;
}

std::string Thousands(int n)
{
    const std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i)
    {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

void AddXmlRows()
{
    for (const XmlLoader& l : XmlLoaders())
    {
        const std::string path = gRoot + "/" + l.path;
        auto wrap = l.wrap;
        const int maxNodes = l.maxNodes, maxAttributes = l.maxAttributes, maxDepth = l.maxDepth;
        // What stops an input past a limit of the reader: the loader's cap in bytes when that input is larger.
        auto stop = [&l](const std::string& limit, int64_t pastBytes)
        { return l.maxBytes && pastBytes > l.maxBytes ? std::string(l.bytesCap) : limit; };
        const std::string nodes =
            stop("nodes " + Thousands(maxNodes) + " (XML reader)", 4 * (static_cast<int64_t>(maxNodes) + 1));
        const std::string attributes = stop("attributes " + Thousands(maxAttributes) + " (XML reader)",
                                            5 * (static_cast<int64_t>(maxAttributes) + 1));
        const std::string depth = "depth " + std::to_string(maxDepth) + " (XML reader)";
        // 8n stays within each limit, and within the loader's cap in bytes.
        const int n = std::min(maxNodes / 10, l.maxBytes ? l.maxBytes / 40 : maxNodes);
        const int attributesN = std::min(maxAttributes / 10, l.maxBytes ? l.maxBytes / 128 : maxAttributes);
        const int bytesN = l.maxBytes ? l.maxBytes / 10 : 4 * kMB;
        // A nested element costs 7 bytes ("<n></n>").
        const int depthN = std::min(maxNodes / 10, l.maxBytes ? l.maxBytes / 64 : maxNodes);
        gRows.push_back({l.name, "tiny elements", "elements", n, true, nodes, path,
                         [path, wrap, maxNodes](int size, bool past)
                         { WriteFile(path, wrap("", TinyElements(past ? maxNodes + 1 : size))); },
                         l.load});
        gRows.push_back({l.name, "attributes", "attributes", attributesN, true, attributes, path,
                         [path, wrap, maxAttributes](int size, bool past)
                         {
                             // Past the limit in few bytes: one short name again and again.
                             WriteFile(path,
                                       wrap(past ? Repeat(" a=\"\"", maxAttributes + 1) : ManyAttributes(size), ""));
                         },
                         l.load});
        // Chains nested as deep as the limit allows under the loader's own elements; past it, one chain.
        gRows.push_back({l.name, "deep nesting", "elements", depthN, true, depth, path,
                         [path, wrap, maxDepth](int size, bool past)
                         {
                             WriteFile(path, wrap("", past ? DeepChains(maxDepth, maxDepth)
                                                           : DeepChains(size, maxDepth - 4)));
                         },
                         l.load});
        const int maxBytes = l.maxBytes;
        gRows.push_back({l.name, "long text", "bytes", bytesN, maxBytes > 0, l.bytesCap, path,
                         [path, wrap, maxBytes](int size, bool past)
                         { WriteFile(path, wrap(" x=\"" + LongText(past ? maxBytes : size) + "\"", "")); },
                         l.load});
    }

    // A top list keeps its ten best entries whatever the file holds: what it holds stays the same at 8n.
    const std::string topList = gRoot + "/user/ld/bench.xml";
    gRows.push_back({"top list", "entries", "entries", 150, true, "bytes 64 KB (top list); 10 entries are kept",
                     topList,
                     [topList](int size, bool past)
                     {
                         std::string s = "<toplist>";
                         const int entries = past ? CapBytes(Zek::FILE_KIND_TOP_LIST) / 40 : size;
                         for (int i = 0; i < entries; ++i)
                             s += "<p" + std::to_string(i) + " name=\"P" + std::to_string(i) + "\" distance=\"" +
                                  std::to_string(i % 997) + ".5\" date=\"d\"/>";
                         WriteFile(topList, s + "</toplist>");
                     },
                     [topList]
                     {
                         auto list = std::make_unique<TopList>();
                         list->path = topList.c_str();
                         list->longDrive = true;
                         const bool ok = TopList_Load(*list, false, "d");
                         return LoadResult{Hold(list.release()), ok};
                     }});
}

// ---- The GUI reader's own worst inputs.

std::string GuiFrames(int n)
{
    return "<Children Count=\"" + std::to_string(n) + "\">" + Repeat("<Frame/>", n) + "</Children>";
}

// About n frames in chains nested the given number of frame levels deep (two elements a level).
std::string GuiNestedFrames(int n, int depth)
{
    const std::string chain =
        Repeat("<Frame><Children>", depth - 1) + "<Frame/>" + Repeat("</Children></Frame>", depth - 1);
    const int chains = (n + depth - 1) / depth;
    return "<Children Count=\"" + std::to_string(chains) + "\">" + Repeat(chain, chains) + "</Children>";
}

std::string GuiAttachedFrames(int n)
{
    std::string s = "<Effects><Effect1 ID=\"0\" Type=\"5\" Name=\"Switch\" NumAttachedFrames=\"" + std::to_string(n) +
                    "\"><AttachedFrames>";
    // Numbered from the last: a lookup by name walks the list for each.
    for (int i = n; i >= 1; --i)
        s += "<AttachedFrame" + std::to_string(i) + " Modifier=\"8\" FrameUid=\"1\"/>";
    return s + "</AttachedFrames></Effect1></Effects>";
}

std::string GuiRadioButtons(int n)
{
    std::string s =
        "<Effects><Effect1 ID=\"0\" Type=\"4\" Name=\"Mark\" MarkerFrameUid=\"1\" NumAttachedRadioButtons=\"" +
        std::to_string(n) + "\"><AttachedRadioButtons";
    for (int i = n; i >= 1; --i)
        s += " RadioButton" + std::to_string(i) + "Uid=\"1\"";
    return s + "/></Effect1></Effects>";
}

// n frames, each with an effect whose frame is found by uid, the last frame's: the resolve once walked
// the tree for each.
std::string GuiEffectFrames(int n)
{
    std::string s = "<Children Count=\"" + std::to_string(n) + "\">";
    for (int i = 0; i < n; ++i)
        s += "<Frame Uid=\"" + std::to_string(100 + i) +
             "\"><Effects><Effect1 Type=\"5\" NumAttachedFrames=\"1\"><AttachedFrames><AttachedFrame1 FrameUid=\"" +
             std::to_string(100 + n - 1) + "\"/></AttachedFrames></Effect1></Effects></Frame>";
    return s + "</Children>";
}

// n atlas images and n frames whose images none of them holds: each image lookup once walked them all.
std::string GuiAtlasImages(int n)
{
    std::string s = "<Gui Ver=\"7\" Uid=\"10\"><Atlases><Atlas Name=\"atlas.png\">";
    for (int i = 0; i < n; ++i)
        s += "<Image Name=\"i" + std::to_string(i) + "\" x=\"0\" y=\"0\" w=\"1\" h=\"1\"/>";
    s += "</Atlas></Atlases><Frame Name=\"Root\" Uid=\"1\"><Children Count=\"" + std::to_string(n) + "\">" +
         Repeat("<Frame Img=\"missing\"/>", n) + "</Children></Frame></Gui>";
    return s;
}

void AddGuiRows()
{
    const std::string guiNodes = "nodes " + Thousands(Zek::kGuiXmlMaxNodes) + " (GUI document)";
    const std::string path = gRoot + "/content/bench.gui";
    auto load = []
    {
        auto gui = std::make_unique<Zek::CGui>();
        const bool ok = gui->Load("content/bench.gui");
        return LoadResult{Hold(gui.release()), ok};
    };
    gRows.push_back({"GUI document", "frames", "frames", 5000, false, guiNodes, path,
                     [path](int n, bool) { WriteFile(path, GuiWrap("", GuiFrames(n))); }, load});
    gRows.push_back({"GUI document", "nested frames", "frames", 5000, true,
                     "frame depth 128 (the deeper frames are left out), XML depth 260", path,
                     [path](int n, bool past) { WriteFile(path, GuiWrap("", GuiNestedFrames(n, past ? 140 : 120))); },
                     load});
    gRows.push_back({"GUI document", "attached frames", "entries", 5000, false, guiNodes + "; 8 entries are kept", path,
                     [path](int n, bool) { WriteFile(path, GuiWrap("", GuiAttachedFrames(n))); }, load});
    gRows.push_back({"GUI document", "radio buttons", "entries", 5000, false,
                     "attributes " + Thousands(Zek::kXmlMaxAttributes) + " (XML reader); 8 entries are kept", path,
                     [path](int n, bool) { WriteFile(path, GuiWrap("", GuiRadioButtons(n))); }, load});
    gRows.push_back({"GUI document", "effects by uid", "frames", 1000, false, guiNodes, path,
                     [path](int n, bool) { WriteFile(path, GuiWrap("", GuiEffectFrames(n))); }, load});
    gRows.push_back({"GUI document", "atlas images", "images+frames", 2500, false, guiNodes, path,
                     [path](int n, bool) { WriteFile(path, GuiAtlasImages(n)); }, load});
}

// ---- The statistics hints' JSON (the one statistics file the game reads). The hints keep only their own
// texts ("stat_<n>_value"), whatever else the file holds.

void AddJsonRows()
{
    const std::string path = gRoot + "/content_parvane/hv/AllRounds_results.json.json";
    // What the hints keep until they are unloaded is what the load holds.
    auto load = []
    {
        RoundStats_Unload();
        const Zek::CStr text = GetRoundStatText(1);
        static int token = 0;
        return LoadResult{Held(&token, [](void*) { RoundStats_Unload(); }), !(text == "n/a")};
    };
    auto object = [](const std::string& members) { return "{\"stat_1_value\":\"7\"" + members + "}"; };
    const std::string cap = "bytes 1 MB (hints)";
    const int maxBytes = CapBytes(Zek::FILE_KIND_STATS_HINTS);
    gRows.push_back({"statistics JSON (hints)", "array items", "items", 60000, true, cap, path,
                     [path, object, maxBytes](int n, bool past)
                     {
                         const int items = past ? maxBytes / 2 : n;
                         WriteFile(path, object(",\"a\":[" + Repeat("0,", items - 1) + "0]"));
                     },
                     load});
    gRows.push_back({"statistics JSON (hints)", "hint members", "members", 4000, true, cap, path,
                     [path, object, maxBytes](int n, bool past)
                     {
                         const int members = past ? maxBytes / 20 : n;
                         std::string m;
                         for (int i = 0; i < members; ++i)
                             m += ",\"stat_" + std::to_string(i + 2) + "_value\":\"" + std::to_string(i) + "\"";
                         WriteFile(path, object(m));
                     },
                     load});
    gRows.push_back({"statistics JSON (hints)", "deep nesting", "items", 60000, true, "depth 1,000 (cJSON)", path,
                     [path, object](int n, bool past)
                     {
                         const int depth = past ? 1001 : 900;
                         const std::string chain = Repeat("[", depth) + Repeat("]", depth);
                         WriteFile(path, object(",\"a\":[" + Repeat(chain + ",", (n + depth - 1) / depth) + "0]"));
                     },
                     load});
    gRows.push_back({"statistics JSON (hints)", "long text", "bytes", 120 * 1024, true, cap, path,
                     [path, object, maxBytes](int n, bool past)
                     { WriteFile(path, object(",\"s\":\"" + LongText(past ? maxBytes : n) + "\"")); }, load});
}

// ---- Course archives: the directory read at a mount, and one packed entry read whole.

void AddArchiveRows()
{
    const std::string path = gRoot + "/download/bench.qpk";
    // A directory read from the disc (not the one kept for the next reader) at n..8n records up to the cap on
    // its records, with short names, and up to the cap on its names' bytes, with names of 180 characters; past
    // either, refused: the count from the header before anything is allocated, the names at the first one past.
    struct Directory
    {
        const char* input;
        size_t nameLength;
        uint32_t atCap;
        const char* stop;
    };
    const Directory directories[] = {
        {"short names", 8, Zek::kQpkMaxEntries, "records 131,072 (an archive's cap)"},
        {"names of 180", 180, static_cast<uint32_t>(Zek::kQpkMaxNameBytes / 181), "name bytes 8 MB (an archive's cap)"},
    };
    for (const Directory& d : directories)
    {
        const size_t nameLength = d.nameLength;
        const uint32_t atCap = d.atCap;
        gRows.push_back({"course archive (directory)", d.input, "records", static_cast<int>(atCap / 8), true, d.stop,
                         path,
                         [path, nameLength, atCap](int n, bool past)
                         {
                             std::filesystem::create_directories(std::filesystem::path(path).parent_path());
                             WriteQpkWithFiller(path.c_str(), {{"Course.xml", "<CourseInfo/>"}},
                                                static_cast<uint32_t>(past ? atCap + 1 : n - 1), 0, nameLength);
                         },
                         [path]
                         {
                             Zek::QpkDirectoryPtr directory = Zek::CQpkDirectory::Read(path.c_str(), nullptr, nullptr);
                             const bool ok = directory != nullptr;
                             return LoadResult{std::const_pointer_cast<Zek::CQpkDirectory>(directory), ok};
                         }});
    }
    // One packed entry of each kind the game reads whole, read as the game reads it (held once: the entry is
    // unpacked into the buffer handed out), up to the kind's cap at 8n; past it, refused by the directory's
    // size before anything is unpacked.
    struct Kind
    {
        const char* loader;
        Zek::FileKind kind;
    };
    const Kind kinds[] = {
        {"archive entry: course XML", Zek::FILE_KIND_COURSE_XML},
        {"archive entry: thumbnail", Zek::FILE_KIND_THUMBNAIL},
        {"archive entry: texture", Zek::FILE_KIND_TEXTURE},
        {"archive entry: terrain file", Zek::FILE_KIND_TERRAIN},
        {"archive entry: sound", Zek::FILE_KIND_SOUND},
        {"archive entry: other file", Zek::FILE_KIND_ANY},
    };
    for (const Kind& k : kinds)
    {
        const Zek::ReadCap cap = Zek::FileKind_GetCap(k.kind);
        const Zek::FileKind kind = k.kind;
        const std::string stop = "bytes " + std::to_string(cap.maxBytes / kMB) + " MB (the " + cap.kind + "'s cap)";
        gRows.push_back({k.loader, "packed zeros", "unpacked bytes", static_cast<int>(cap.maxBytes / 8), true, stop,
                         path,
                         [path, cap](int n, bool past)
                         {
                             const int64_t bytes = past ? cap.maxBytes + 1 : n;
                             QpkTestEntry entry;
                             entry.name = "entry";
                             entry.block = Lz4RunBlock("H", static_cast<size_t>(bytes - 1), '\0', "");
                             entry.unpacked = static_cast<uint32_t>(bytes);
                             std::filesystem::create_directories(std::filesystem::path(path).parent_path());
                             WriteBytes(path.c_str(), BuildQpk({entry}));
                         },
                         [path, kind]
                         {
                             Zek::CQpkArchive archive;
                             if (!archive.ReadDirectory(path.c_str()))
                                 return LoadResult{nullptr, false};
                             int size = 0;
                             char* bytes = Zek::LoadEntry(archive, "entry", &size, Zek::FILE_STORAGE_MALLOC, kind);
                             return LoadResult{Held(bytes, [](void* p) { free(p); }), bytes != nullptr};
                         }});
    }
}

// ---- Pictures by pixels: a flat PNG read and decoded as the game does for each use, up to the use's cap at
// 8n; past it (one row more), refused from its header before anything is decoded.

void AddImageRows()
{
    struct Use
    {
        const char* loader;
        int use;
        Zek::FileKind fileKind;
        int width;
    };
    const Use uses[] = {
        {"picture: thumbnail (PNG)", IMAGE_THUMBNAIL, Zek::FILE_KIND_THUMBNAIL, 1024},
        {"picture: texture (PNG)", IMAGE_TEXTURE, Zek::FILE_KIND_TEXTURE, 8192},
    };
    for (const Use& u : uses)
    {
        const std::string path = gRoot + "/pictures/" + std::to_string(u.use) + ".png";
        const int64_t cap = Image_MaxPixels(u.use);
        const int width = u.width;
        const std::string stop = "pixels " + std::to_string(width) + " x " + std::to_string(cap / width) + " (the " +
                                 (u.use == IMAGE_THUMBNAIL ? "thumbnail" : "texture") + "'s cap)";
        const int use = u.use;
        const Zek::FileKind fileKind = u.fileKind;
        gRows.push_back({u.loader, "flat grey", "pixels", static_cast<int>(cap / 8), true, stop, path,
                         [path, width](int n, bool past)
                         {
                             const uint32_t height = past ? static_cast<uint32_t>(width) + 1 : n / width;
                             std::filesystem::create_directories(std::filesystem::path(path).parent_path());
                             WriteBytes(path.c_str(), FlatPng(static_cast<uint32_t>(width), height));
                         },
                         [path, use, fileKind]
                         {
                             int size = 0;
                             char* bytes = Zek::LoadFile(path.c_str(), &size, Zek::FILE_STORAGE_MALLOC, fileKind);
                             if (!bytes)
                                 return LoadResult{nullptr, false};
                             int32_t w, h, channels, format;
                             uint8_t* pixels = Image_DecodeWithStb(reinterpret_cast<const uint8_t*>(bytes), size, &w,
                                                                   &h, &channels, &format, false, "bench", use);
                             free(bytes);
                             return LoadResult{Held(pixels, [](void* p) { free(p); }), pixels != nullptr};
                         }});
    }
}

// ---- The course catalogue: the frame that takes a finished scan of n courses.

void AddCatalogueRows()
{
    static ScratchDir common("zel_loaders_bench_common_");
    static int expected = 0;  // the courses the folders hold
    constexpr int kPerArchive = 25;
    const std::string folder = common.File("Halvek/Golf/download/");
    Row row{};
    row.loader = "course catalogue (frame)";
    row.input = "courses";
    row.unit = "courses";
    row.n = kMaxCatalogueCourses / 8;
    row.hasPast = true;
    row.cap = "course files " + Thousands(kMaxCatalogueCourses) + " (catalogue)";
    row.path = folder + "e00000.qpk";
    row.prepare = [folder](int size, bool past)
    {
        // The archives of a download folder: kPerArchive small courses each, of ids of their own.
        Platform_SetCommonDataFolder((common.Path() + "/").c_str());
        std::filesystem::remove_all(gRoot + "/courses");
        std::filesystem::create_directories(gRoot + "/courses");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        expected = past ? kMaxCatalogueCourses + 2 * kPerArchive : size;
        std::string objects = "<Objects>";
        for (int hole = 1; hole <= 18; ++hole)
            objects += "<t type=\"golf_tee_red\" index=\"" + std::to_string(hole) + "\" pos=\"8 8 8\"/>";
        objects += "</Objects>";
        for (int first = 0; first < expected; first += kPerArchive)
        {
            std::vector<QpkTestEntry> files;
            for (int id = first + 1; id <= first + kPerArchive && id <= expected; ++id)
                files.push_back({"Course" + std::to_string(id) + ".xml",
                                 "<CourseInfo><Info CourseName=\"Course " + std::to_string(id) +
                                     "\" Location=\"Bench Valley\" online_id=\"" + std::to_string(id) +
                                     "\" Build=\"2\"/><Course Hole1=\"4 7 0\"/></CourseInfo>"});
            files.push_back({"LandscapeSettings.xml", "<LandscapeSettings Ver=\"9\"/>"});
            files.push_back({"objects_list.xml", objects});
            char name[32];
            std::snprintf(name, sizeof(name), "e%05d.qpk", first / kPerArchive);
            WriteBytes((folder + name).c_str(), BuildQpk(files));
        }
    };
    row.load = []
    {
        CourseCatalog_Update();
        return LoadResult{nullptr, gCourseCatalog.Count() == expected};
    };
    row.before = []
    {
        // A scan that reads every course again (the size limit moves by one MB), finished on the catalogue's
        // thread and waiting for the frame.
        static bool wider = false;
        gSettings.CourseXmlMaxMB = (wider = !wider) ? 65 : 64;
        CourseCatalog_Request(true);
        while (CourseCatalog_Busy())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    row.heldMB = []
    {
        // The list the catalogue shows, measured by what one more of it takes.
        const CourseListPtr list = CourseCatalog_LastList();
        if (!list)
            return 0.0;
        const int64_t before = gLiveBytes.load();
        const auto copy = std::make_unique<CourseList>(*list);
        return static_cast<double>(gLiveBytes.load() - before) / kMB;
    };
    row.iterations = 3;
    gRows.push_back(row);
}

// ---------------------------------------------------------------------------------------------------
// Running

int SizeOf(const Row& row, int k)
{
    return row.n << (k < 4 ? k : 3);
}

Measure MeasureOnce(const Row& row)
{
    Measure m;
    if (row.before)
        row.before();
    const int64_t before = gLiveBytes.load();
    gPeakBytes.store(before);
    const auto start = std::chrono::steady_clock::now();
    LoadResult result = row.load();
    const auto end = std::chrono::steady_clock::now();
    m.ms = std::chrono::duration<double, std::milli>(end - start).count();
    m.peakMB = static_cast<double>(gPeakBytes.load() - before) / kMB;
    m.heldMB = row.heldMB ? row.heldMB() : static_cast<double>(gLiveBytes.load() - before) / kMB;
    m.accepted = result.accepted;
    m.done = true;
    return m;
}

void RunRow(benchmark::State& state, int rowIndex, int k)
{
    const Row& row = gRows[static_cast<size_t>(rowIndex)];
    row.prepare(SizeOf(row, k), k == 4);
    Measure memory = MeasureOnce(row);  // also warms the file's pages
    double totalMs = 0;
    int64_t loads = 0;
    for (auto _ : state)
    {
        if (!std::filesystem::exists(row.path))
            row.prepare(SizeOf(row, k), k == 4);
        if (row.before)
            row.before();
        const auto start = std::chrono::steady_clock::now();
        LoadResult result = row.load();
        benchmark::DoNotOptimize(result.held.get());
        result.held.reset();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++loads;
    }
    memory.ms = loads > 0 ? totalMs / static_cast<double>(loads) : memory.ms;
    gMeasures[static_cast<size_t>(rowIndex)][static_cast<size_t>(k)] = memory;
    state.counters["peak_MB"] = memory.peakMB;
    state.counters["held_MB"] = memory.heldMB;
    state.counters["accepted"] = memory.accepted ? 1 : 0;
}

std::string Size(const Row& row, int size)
{
    char text[32];
    if ((std::strcmp(row.unit, "bytes") == 0 || std::strcmp(row.unit, "unpacked bytes") == 0) && size >= kMB)
        std::snprintf(text, sizeof(text), "%d MB", size / kMB);
    else if (std::strcmp(row.unit, "bytes") == 0 || std::strcmp(row.unit, "unpacked bytes") == 0)
        std::snprintf(text, sizeof(text), "%d KB", size / 1024);
    else if (size >= 1000)
        std::snprintf(text, sizeof(text), "%dk", size / 1000);
    else
        std::snprintf(text, sizeof(text), "%d", size);
    return text;
}

void PrintTable()
{
    std::printf("\nLoaders on their worst inputs: time per load (ms) and peak allocated (MB) at n, 2n, 4n, 8n, "
                "each with its ratio to n in brackets; held = what the loaded result keeps at 8n.\n");
    std::printf("%-30s %-16s %-14s %-44s %-44s %8s  %s\n", "loader", "input", "n", "time ms: n | 2n | 4n | 8n",
                "peak MB: n | 2n | 4n | 8n", "held MB", "stopped beyond by");
    for (size_t r = 0; r < gRows.size(); ++r)
    {
        const Row& row = gRows[r];
        const std::vector<Measure>& m = gMeasures[r];
        if (!m[0].done)
            continue;
        std::string times, peaks;
        for (int k = 0; k < 4; ++k)
        {
            char cell[48];
            const double t = m[k].ms, p = m[k].peakMB;
            std::snprintf(cell, sizeof(cell), k == 0 ? "%.3g" : " | %.3g (%.1f)", t, m[0].ms > 0 ? t / m[0].ms : 0.0);
            times += cell;
            std::snprintf(cell, sizeof(cell), k == 0 ? "%.3g" : " | %.3g (%.1f)", p,
                          m[0].peakMB > 0 ? p / m[0].peakMB : 0.0);
            peaks += cell;
            if (!m[k].accepted)
                times += " refused";
        }
        std::string stop = row.cap;
        if (row.hasPast && m[4].done)
        {
            char cell[96];
            std::snprintf(cell, sizeof(cell), "; past it: %s, %.3g ms, %.3g MB peak",
                          m[4].accepted ? "taken" : "refused", m[4].ms, m[4].peakMB);
            stop += cell;
        }
        std::printf("%-30s %-16s %-14s %-44s %-44s %8.3g  %s\n", row.loader, row.input,
                    (Size(row, row.n) + " " + row.unit).c_str(), times.c_str(), peaks.c_str(), m[3].heldMB,
                    stop.c_str());
    }
#if !ZEL_COUNTING_ALLOCATOR
    std::printf("(a sanitizer build: memory is not counted)\n");
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    static ScratchDir root("zel_loaders_bench_");
    gRoot = root.Path();
    gUser = gRoot + "/user/";
    std::filesystem::create_directories(gUser);
    if (chdir(gRoot.c_str()) != 0)
        return 1;
    Zek::SetDataPaths("", gUser.c_str());
    gLog.Open("/dev/null");
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);

    AddXmlRows();
    AddGuiRows();
    AddJsonRows();
    AddArchiveRows();
    AddCatalogueRows();
    AddImageRows();
    gMeasures.assign(gRows.size(), std::vector<Measure>(5));
    for (size_t r = 0; r < gRows.size(); ++r)
    {
        const Row& row = gRows[r];
        for (int k = 0; k < 5; ++k)
        {
            if (k == 4 && !row.hasPast)
                continue;
            const std::string name = std::string(row.loader) + "/" + row.input + "/" +
                                     (k < 4 ? std::to_string(1 << k) + "n" : std::string("past"));
            auto* b = benchmark::RegisterBenchmark(name.c_str(), RunRow, static_cast<int>(r), k)
                          ->Unit(benchmark::kMillisecond);
            if (k == 4)
                b->Iterations(1);
            else if (row.iterations > 0)
                b->Iterations(row.iterations);
            else
                b->MinTime(0.1);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    CourseCatalog_Shutdown();
    PrintTable();
    benchmark::Shutdown();
    return 0;
}
