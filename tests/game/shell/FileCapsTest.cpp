// Every file the game reads whole is read within a cap for its kind: a file at its cap is read, a file one
// byte over it or far over it is refused before it is read, with a log line naming it, and the refusal
// costs no memory of the file's size. The rows are the readers of files a user or a download can change,
// and the file layer's whole-file read they all go through, for a loose file and for a packed entry of a
// downloaded archive.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cjson/cJSON.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/core/File.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Xml.h"
#include "engine/gui/Gui.h"
#include "game/golf/play/Stats.h"
#include "game/golf/play/TopList.h"
#include "engine/landscape/Environment.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/render/ResourceFactory.h"
#include "game/golf/course/CourseData.h"
#include "game/screens/ChosenCourse.h"
#include "game/screens/CourseCatalog.h"
#include "game/screens/Settings.h"
#include "engine/core/Platform.h"
#include "tests/engine/core/QpkBuilder.h"
#include "tests/support/BytesRead.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ResetCore.h"
#include "tests/support/ResetShell.h"
#include "tests/support/Scratch.h"

namespace
{
constexpr int kSmallCap = 4096;

// The cap the game gives a kind of file, as the readers below read it.
int CapOf(Zek::FileKind kind)
{
    return static_cast<int>(Zek::FileKind_GetCap(kind).maxBytes);
}

void WriteText(const std::string& path, const std::string& text)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder);
    WriteWholeFile(path, text);
}

// A file of exactly `bytes` bytes: the text, then blanks (every reader here skips what follows its root).
void WritePadded(const std::string& path, const std::string& text, int bytes)
{
    std::string padded = text;
    padded.resize(static_cast<size_t>(bytes), ' ');
    WriteText(path, padded);
}

// A file of 3 GB that takes no room on the disc (a hole after the text): read, it would cost 2 GB or more.
void WriteHuge(const std::string& path, const std::string& text)
{
    WriteText(path, text);
    std::filesystem::resize_file(path, 3ull << 30);
}

// The archive the packed rows read, added as a search path anew: its directory is read when it is added.
void WriteArchive(const std::vector<uint8_t>& image)
{
    Zek::RemoveSearchPath("pack.qpk");
    WriteBytes("pack.qpk", image);
    Zek::AddSearchPath("pack.qpk");
}

// An archive whose one packed entry claims 255 times its block (close to 2 GB from the 8 MB one), a block
// that takes no room on the disc.
void WriteHugeArchive(const char* name, uint32_t packedSize = 8u << 20)
{
    Zek::RemoveSearchPath("pack.qpk");
    ASSERT_EQ(WriteClaimingQpk("pack.qpk", name, packedSize), packedSize * 255u);
    Zek::AddSearchPath("pack.qpk");
}


struct Reader
{
    const char* kind;
    int cap;
    const char* file;            // in the scratch folder, which is the current folder and the user folder
    std::string text;            // a file the reader takes, before its padding
    std::function<bool()> read;  // true when the reader took the file
    // An entry of an archive instead of a loose file: the text padded to the size, and a huge entry.
    std::function<void(const Reader&, int bytes)> writePadded = nullptr;
    std::function<void(const Reader&)> writeHuge = nullptr;
    const char* hugeBytes = "2147483647";  // the size the refusal of the huge file names
    bool inArchive = false;                // refused with the archive's line, which names the archive
};

class FileCapsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mCwd.Enter("zel_file_caps_");
        Zek::SetDataPaths("", (mCwd.Path() + "/").c_str());
        mLog.Start();
    }
    void TearDown() override
    {
        mLog.Stop();
        TestReset_SearchPaths();
        RoundStats_Unload();
        TestReset_GameSettings();
        TestReset_DataPaths();
        mCwd.Leave();
    }

    std::vector<Reader> Readers()
    {
        std::vector<Reader> readers;
        readers.push_back({"whole-file read", kSmallCap, "plain.bin", "plain bytes",
                           []
                           {
                               int size = 0;
                               char* data = Zek::LoadFile("plain.bin", &size, Zek::FILE_STORAGE_NEW,
                                                          Zek::ReadCap("file", kSmallCap));
                               delete[] data;
                               return data != nullptr && size == kSmallCap;
                           }});
        readers.push_back({"packed archive entry", kSmallCap, "packed.txt", "packed bytes",
                           []
                           {
                               int size = 0;
                               char* data = Zek::LoadFile("packed.txt", &size, Zek::FILE_STORAGE_NEW,
                                                          Zek::ReadCap("file", kSmallCap));
                               delete[] data;
                               return data != nullptr && size == kSmallCap;
                           },
                           [](const Reader& r, int bytes)
                           {
                               std::string padded = r.text;
                               padded.resize(static_cast<size_t>(bytes), ' ');
                               WriteArchive(BuildQpk({{r.file, padded, true}}));
                           },
                           [](const Reader& r) { WriteHugeArchive(r.file); }, "2139095040", true});
        readers.push_back({"XML document", kSmallCap, "doc.xml", "<doc a=\"1\"/>",
                           []
                           {
                               Zek::CXmlDocument doc;
                               return doc.LoadFile("doc.xml", Zek::ReadCap("document", kSmallCap)) != nullptr;
                           }});
        readers.push_back({"JSON file", kSmallCap, "doc.json", "{\"a\": 1}",
                           []
                           {
                               cJSON* tree = Json_LoadFile("doc.json", Zek::ReadCap("JSON document", kSmallCap));
                               cJSON_Delete(tree);
                               return tree != nullptr;
                           }});
        readers.push_back({"top list", CapOf(Zek::FILE_KIND_TOP_LIST), "ld/course1.xml",
                           "<toplist><p0 name=\"Ann\" distance=\"250\" date=\"D\"/></toplist>",
                           []
                           {
                               TopList list;
                               list.longDrive = true;
                               list.path = "ld/course1.xml";
                               return TopList_Load(list, false, "D") && list.entries.Count() == 1;
                           }});
        readers.push_back({"statistics hints", CapOf(Zek::FILE_KIND_STATS_HINTS),
                           "content_parvane/hv/AllRounds_results.json.json", "{\"stat_228_value\": \"42%\"}",
                           []
                           {
                               RoundStats_Unload();
                               return std::strcmp(GetRoundStatText(228).GetBuffer(), "42%") == 0;
                           }});
        readers.push_back({"settings", CapOf(Zek::FILE_KIND_SETTINGS), "settings.xml", "<root Hardware=\"3\"/>",
                           [this]
                           {
                               TestReset_GameSettings();
                               Settings_Load((mCwd.Path() + "/").c_str());
                               Settings_LogDeferredWarnings();
                               return gSettings.Hardware == 3;
                           }});
        readers.push_back({"GUI document", CapOf(Zek::FILE_KIND_GUI), "content/screen.gui",
                           "<Gui Ver=\"7\" Uid=\"2\"><Frame Name=\"Root\" Uid=\"1\"/></Gui>",
                           []
                           {
                               Zek::CGui gui;
                               return gui.Load("content/screen.gui");
                           }});
        return readers;
    }

    ScratchCwd mCwd;
    LogCapture mLog;
};
}  // namespace

TEST_F(FileCapsTest, AFileIsReadUpToTheCapOfItsKindAndRefusedPastIt)
{
    for (const Reader& reader : Readers())
    {
        SCOPED_TRACE(reader.kind);
        // The line names the file as its reader opened it (the settings by their full path); an archive's
        // entry by its name in the archive.
        const std::string refused = reader.inArchive ? "Refused '" + std::string(reader.file) + "' in archive"
                                                     : std::string(reader.file) + "' refused";
        const auto refusedFor = [&](const std::string& bytes)
        {
            return reader.inArchive ? refused + " '" + std::string("pack.qpk") + "': it holds " + bytes + " bytes"
                                    : refused + ": " + bytes + " bytes";
        };

        const auto write = [&reader](int bytes)
        {
            if (reader.writePadded)
                reader.writePadded(reader, bytes);
            else
                WritePadded(reader.file, reader.text, bytes);
        };
        write(reader.cap);
        EXPECT_TRUE(reader.read()) << "at the cap";
        EXPECT_FALSE(mLog.Has(refused)) << mLog.Text();

        write(reader.cap + 1);
        EXPECT_FALSE(reader.read()) << "one byte over the cap";
        EXPECT_TRUE(mLog.Has(refusedFor(std::to_string(reader.cap + 1)) + ", more than the " +
                             std::to_string(reader.cap) +
                             (reader.inArchive ? " a file may take" : " a file of its kind may hold")))
            << mLog.Text();
        mLog.Start();

        // Far over: refused from the file's size alone, never read (what it would take is never allocated).
        if (reader.writeHuge)
            reader.writeHuge(reader);
        else
            WriteHuge(reader.file, reader.text);
        const long long readBefore = BytesRead();
        EXPECT_FALSE(reader.read()) << "far over the cap";
        EXPECT_LT(BytesRead() - readBefore, 64LL << 20) << "bytes read";
        EXPECT_TRUE(mLog.Has(refusedFor(reader.hugeBytes))) << mLog.Text();
        mLog.Start();
        std::filesystem::remove(reader.file);
    }
}

// A course's files (its course XML, objects list and landscape settings) are read under one cap wherever
// they are read, the one "CourseXmlMaxMB" sets: the catalogue that lists the course, the menu's read of the
// chosen course, the course set-up, the contests' course name, the landscape and the practice range. A course
// the catalogue lists is read as far as it is played, however much smaller the cap of other documents is; a
// setting below its files refuses it everywhere with the course files' line. The figures stand for a
// setting of 100 MB over a course XML of 70 MB, with the documents' cap at 64 MB: here 2 MB, 1.5 MB and 1 MB.
TEST_F(FileCapsTest, ACoursesFilesAreReadUnderTheSettingWhereverTheyAreRead)
{
    constexpr int kMB = 1 << 20;
    Platform_SetCommonDataFolder((mCwd.Path() + "/common/").c_str());
    Zek::FileKind_SetMaxBytes(Zek::FILE_KIND_XML, kMB);
    const int fileBytes = kMB + kMB / 2;
    std::string course = "<CourseInfo Ver=\"9\"><Info CourseName=\"Big Links\" Location=\"Far\" online_id=\"4242\"/>"
                         "<Course";
    std::string objects = "<Objects>";
    for (int hole = 1; hole <= 18; ++hole)
    {
        course += " Hole" + std::to_string(hole) + "=\"4 " + std::to_string(hole) + " 0\"";
        objects += "<t type=\"golf_tee_red\" index=\"" + std::to_string(hole) + "\" pos=\"8 0 8\"/>";
    }
    course += "/><Types golf_tee_red=\"golf_tee_red\" golf_tee=\"golf_tee\"/></CourseInfo>";
    objects += "<t type=\"golf_tee\" index=\"1\" pos=\"16 8 16\"/><p type=\"golf_pin\" index=\"1\" pos=\"0 0 800\"/>";
    objects += "</Objects>";
    for (const char* folder : {"courses/big/", "courses/hvg_practicerange/"})
    {
        WritePadded(std::string(folder) + "Course.xml", course, fileBytes);
        WritePadded(std::string(folder) + "objects_list.xml", objects, fileBytes);
        WritePadded(std::string(folder) + "LandscapeSettings.xml", "<LandscapeSettings Ver=\"9\"/>", fileBytes);
    }
    const char* const path = "courses/big/Course.xml";
    const char* const teeTypes[TEE_SLOTS] = {"golf_tee_red", "golf_tee", "golf_tee_white", "golf_tee_black"};
    for (int i = 0; i < TEE_SLOTS; ++i)
        gTeeTypeNames[i] = teeTypes[i];

    struct Row
    {
        const char* where;
        std::function<bool()> read;  // true when the course's file was taken
    };
    const Row rows[] = {
        {"the catalogue lists it",
         [&]
         {
             CourseCatalog_Scan(true);
             return CourseCatalog_Find(path) >= 0;
         }},
        {"the menu reads the chosen course: its tee types, start tees and objects",
         [&]
         {
             CourseEntry entry;
             entry.path = path;
             ChosenCourse_Ask(entry, false);
             ChosenCourse_Finish();
             ChosenCourseRead read;
             const bool taken = ChosenCourse_Take(read) && read.facts.loaded && read.facts.startTees &&
                                read.facts.startTees->count == 1 && read.facts.objects &&
                                read.facts.objects->Count() == 20;
             ChosenCourse_Reset();
             return taken;
         }},
        {"the course set-up reads its holes",
         [&]
         {
             SetCoursePath(path);
             CourseData data;
             data.LoadCourseXml("Course.xml", true);
             return data.mHoles[17].par == 4;
         }},
        {"the course set-up reads its objects list",
         [&]
         {
             SetCoursePath(path);
             CourseData data;
             data.LoadCourseXml("Course.xml", true);
             return data.LoadObjectsList() && data.mHoles[0].tees[TEE_RED].x == 257.0f;
         }},
        {"a contest names the course", [&]
         {
             CourseData data;
             return data.LoadDisplayName(path) && data.mDisplayName == "Big Links";
         }},
        {"the landscape reads its information and first tee",
         [&]
         {
             CourseInfo info;
             return info.Load(path) == 9 && info.infoRead && info.firstTee.x == 257.0f;
         }},
        {"the landscape reads its settings",
         [&] { return CLandscapeSettings().Load("courses/big/LandscapeSettings.xml") == 9; }},
        {"the practice range is listed",
         [&]
         {
             CourseCatalog_AddPracticeRange(1002);
             return gCourseCatalog.Count() == 1;
         }},
    };
    struct Pass
    {
        int settingMB;
        bool read;
    };
    for (const Pass pass : {Pass{2, true}, Pass{1, false}})
    {
        Settings_SetCourseXmlMaxMB(pass.settingMB);
        for (const Row& row : rows)
        {
            mLog.Start();
            EXPECT_EQ(row.read(), pass.read) << row.where << ", the setting at " << pass.settingMB << " MB";
            if (pass.read)
                EXPECT_FALSE(mLog.Has("refused")) << row.where << ": " << mLog.Text();
            else
                EXPECT_TRUE(mLog.Has("1572864 bytes, more than the 1048576 a file of its kind may hold (course file)") ||
                            mLog.Has("holds 1572864 bytes, more than the 1 MB \"CourseXmlMaxMB\" allows"))
                    << row.where << ": " << mLog.Text();
        }
    }
    SetCoursePath("");
    for (Zek::CStr& name : gTeeTypeNames)
        name.Clear();
    gCourseCatalog.Clear();
    CourseCatalog_Finish();
    Zek::FileKind_SetMaxBytes(Zek::FILE_KIND_XML, -1);
    Platform_SetCommonDataFolder("");
}

// A settings file past its cap is none the game wrote: it is kept aside, as one that does not parse, so the
// next save does not destroy it, and the warning says why.
TEST_F(FileCapsTest, SettingsPastTheirCapAreKeptAside)
{
    WritePadded("settings.xml", "<root Hardware=\"3\"/>", CapOf(Zek::FILE_KIND_SETTINGS) + 1);
    Settings_Load((mCwd.Path() + "/").c_str());
    Settings_LogDeferredWarnings();
    EXPECT_EQ(gSettings.Hardware, 7) << "the start values stand";
    EXPECT_TRUE(std::filesystem::exists("settings.xml.bad"));
    EXPECT_TRUE(mLog.Has("is larger than the 1048576 bytes a settings file may hold: kept as")) << mLog.Text();
}

// The read is bounded too, not only the size it starts from: a file may grow after it was opened. A file of
// the kernel's (its size 0, its text longer) stands for one: read in full within a cap, refused past it.
TEST_F(FileCapsTest, AFileThatGrowsWhileReadStopsAtTheCap)
{
    int size = 0;
    char* whole = Zek::LoadFile("/proc/self/maps", &size, Zek::FILE_STORAGE_MALLOC, Zek::ReadCap("file", 1 << 24));
    ASSERT_NE(whole, nullptr);
    EXPECT_GT(size, 64);
    EXPECT_EQ(static_cast<int>(std::strlen(whole)), size);
    free(whole);

    EXPECT_EQ(Zek::LoadFile("/proc/self/maps", &size, Zek::FILE_STORAGE_NEW, Zek::ReadCap("file", 64)), nullptr);
    EXPECT_EQ(size, Zek::READALL_TOO_LARGE);
    EXPECT_TRUE(mLog.Has("File '/proc/self/maps' refused: it grew past the 64 bytes")) << mLog.Text();
}

// Under a memory limit a reader refuses what it cannot hold, with a log line, and the game carries on:
// nothing aborts. Each row runs in a child process of its own whose address space may grow a few MB past
// what it holds already: the file's own bytes fit, what a reader would make of them (a tree, an unpacked
// entry) does not. The child's exit tells: 0 refused, 1 taken, a signal for an abort.
TEST_F(FileCapsTest, UnderAMemoryLimitAReaderRefusesAndCarriesOn)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory fills the address space a limit counts";
#else
    struct Row
    {
        const char* kind;
        std::function<void()> write;
        std::function<bool()> read;
        const char* line;  // in the log once it refused (null: its callers tell)
    };
    auto repeat = [](const char* piece, int times)
    {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    const std::string manyElements = "<doc>" + repeat("<b/>", 400000) + "</doc>";
    const std::string manyValues = "[" + repeat("0,", 400000) + "0]";
    const Row rows[] = {
        {"XML document of many elements", [&] { WriteText("many.xml", manyElements); },
         []
         {
             Zek::CXmlDocument doc;
             return doc.LoadFile("many.xml") != nullptr;
         },
         "Xml file 'many.xml' refused: no memory for its tree"},
        {"JSON of many values", [&] { WriteText("many.json", manyValues); },
         []
         {
             cJSON* tree = Json_LoadFile("many.json");
             cJSON_Delete(tree);
             return tree != nullptr;
         },
         nullptr},
        {"packed archive entry past its cap", [] { WriteHugeArchive("past.txt"); },
         []
         {
             int size = 0;
             char* data = Zek::LoadFile("past.txt", &size, Zek::FILE_STORAGE_NEW, Zek::ReadCap("file", kSmallCap));
             delete[] data;
             return data != nullptr;
         },
         "Refused 'past.txt' in archive"},
        // 1 GB: a claim past what one LZ4 block can hold is refused as a damaged entry before this.
        {"packed archive entry within its cap", [] { WriteHugeArchive("within.txt", 4u << 20); },
         []
         {
             int size = 0;
             char* data = Zek::LoadFile("within.txt", &size, Zek::FILE_STORAGE_NEW,
                                        Zek::ReadCap("file", Zek::kFileKindLargestMaxBytes));
             delete[] data;
             return data != nullptr;
         },
         "Could not unpack 'within.txt' in archive"},
        {"loose file within its cap",
         []
         {
             WriteText("loose.bin", "loose");
             std::filesystem::resize_file("loose.bin", 1u << 30);
         },
         []
         {
             int size = 0;
             char* data = Zek::LoadFile("loose.bin", &size, Zek::FILE_STORAGE_NEW,
                                        Zek::ReadCap("file", Zek::kFileKindLargestMaxBytes));
             delete[] data;
             return data != nullptr;
         },
         "Could not read 'loose.bin': no memory for 1073741824 bytes"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.kind);
        row.write();
        mLog.Start();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            long pages = 0;
            if (FILE* statm = std::fopen("/proc/self/statm", "r"))
            {
                if (std::fscanf(statm, "%ld", &pages) != 1)
                    pages = 0;
                std::fclose(statm);
            }
            const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (24u << 20);
            const rlimit limit{room, room};
            if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(2);
            int taken = 3;
            try
            {
                taken = row.read() ? 1 : 0;
            }
            catch (...)
            {
            }
            _exit(taken);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << "0 refused, 1 taken, 2 no limit set, 3 threw";
        EXPECT_TRUE(!row.line || mLog.Has(row.line)) << mLog.Text();
    }
#endif
}

// The hints are asked for before every stroke: a file that cannot be read is tried once, logged once, and
// the hints show "n/a" until the results are unloaded. Only the hints' own members are kept.
TEST_F(FileCapsTest, UnreadableHintsAreReadOnceAndKeptOnlyTheirMembers)
{
    const char* path = "content_parvane/hv/AllRounds_results.json.json";
    const char* const unreadable[] = {nullptr, "[1, 2]", "{\"stat_1_value\": "};
    for (const char* text : unreadable)
    {
        SCOPED_TRACE(text ? text : "missing");
        RoundStats_Unload();
        mLog.Start();
        std::filesystem::remove(path);
        if (text)
            WriteText(path, text);
        for (int shot = 0; shot < 3; ++shot)
            EXPECT_STREQ(GetRoundStatText(228).GetBuffer(), "n/a");
        // It appears now, but the failure is remembered until the hints are unloaded.
        WriteText(path, "{\"stat_228_value\": \"42%\"}");
        EXPECT_STREQ(GetRoundStatText(228).GetBuffer(), "n/a");
        const std::string log = mLog.Text();
        const size_t first = log.find("AllRounds_results.json.json");
        EXPECT_NE(first, std::string::npos) << log;
        EXPECT_EQ(log.find("AllRounds_results.json.json", first + 1), std::string::npos) << "logged once: " << log;
        RoundStats_Unload();
        EXPECT_STREQ(GetRoundStatText(228).GetBuffer(), "42%");
    }

    // Members are looked up as the hint names them, ignoring case, the first of a name winning.
    RoundStats_Unload();
    WriteText(path, "{\"STAT_5_VALUE\": \"upper\", \"stat_5_value\": \"second\", \"stat_05_value\": \"zero\", "
                    "\"stat_6_value\": 6, \"other\": \"x\", \"stat_-1_value\": \"minus\"}");
    EXPECT_STREQ(GetRoundStatText(5).GetBuffer(), "upper");
    EXPECT_STREQ(GetRoundStatText(6).GetBuffer(), "") << "a number is no text";
    EXPECT_STREQ(GetRoundStatText(-1).GetBuffer(), "minus");
    EXPECT_STREQ(GetRoundStatText(7).GetBuffer(), "");
}
