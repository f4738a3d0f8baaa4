// Every file the game reads whole is read within a cap for its kind: a file at its cap is read, a file one
// byte over it or far over it is refused before it is read, with a log line naming it, and the refusal
// costs no memory of the file's size. The rows are the readers of files a user or a download can change,
// and the file layer's whole-file read they all go through.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cjson/cJSON.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/core/File.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Xml.h"
#include "engine/gui/Gui.h"
#include "game/golf/play/Stats.h"
#include "game/golf/play/TopList.h"
#include "game/screens/Settings.h"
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

long PeakResidentKB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Reader
{
    const char* kind;
    int cap;
    const char* file;   // in the scratch folder, which is the current folder and the user folder
    std::string text;   // a file the reader takes, before its padding
    std::function<bool()> read;  // true when the reader took the file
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
                           "content_parvane/hv/AllRounds_results.json.json",
                           "{\"stat_228_value\": \"42%\"}",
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
        // The line names the file as its reader opened it (the settings by their full path).
        const std::string refused = std::string(reader.file) + "' refused";

        WritePadded(reader.file, reader.text, reader.cap);
        EXPECT_TRUE(reader.read()) << "at the cap";
        EXPECT_FALSE(mLog.Has(refused)) << mLog.Text();

        WritePadded(reader.file, reader.text, reader.cap + 1);
        EXPECT_FALSE(reader.read()) << "one byte over the cap";
        EXPECT_TRUE(mLog.Has(refused + ": " + std::to_string(reader.cap + 1) + " bytes, more than the " +
                             std::to_string(reader.cap) + " a file of its kind may hold"))
            << mLog.Text();
        mLog.Start();

        // Far over: refused from the file's size alone, the memory it would take never allocated.
        WriteHuge(reader.file, reader.text);
        const long peakBefore = PeakResidentKB();
        EXPECT_FALSE(reader.read()) << "far over the cap";
        EXPECT_LT(PeakResidentKB() - peakBefore, 64 * 1024) << "KB more at the peak";
        EXPECT_TRUE(mLog.Has(refused + ": 2147483647 bytes")) << mLog.Text();
        mLog.Start();
        std::filesystem::remove(reader.file);
    }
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
