/*
 * Runs the platform layer against the real file system, clock and environment. The folder tests
 * share a fixture that makes a fresh scratch folder the current one, so relative paths start there
 * and nothing carries over between them. Paths are given with either slash and in any letter case
 * where the calls promise to cope. Fingerprints and watches are tested by backdating files first
 * and then changing one thing at a time, while the remaining tests fix text formats, timer units
 * and folder fallbacks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/File.h"
#include "engine/core/Platform.h"
#include "tests/support/ResetCore.h"
#include "tests/support/Scratch.h"

using namespace Zek;

namespace
{

class PlatformFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT inside a helper only leaves the helper; this wrapper stops the set-up too,
        // before a wrong folder is used.
        ASSERT_NO_FATAL_FAILURE(mCwd.Enter("zel_platformtest_"));
        mFolder = mCwd.Path();
    }
    void TearDown() override { ASSERT_NO_FATAL_FAILURE(mCwd.Leave()); }
    static bool IsFolder(const char* path)
    {
        struct stat st;
        return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
    }
    static void Touch(const char* path) { std::ofstream(path) << "x"; }
    // Folder listings come in no fixed order, so they are sorted before comparing.
    static std::vector<std::string> Sorted(const TArray<CStrL>& list)
    {
        std::vector<std::string> names;
        for (const CStrL& s : list)
            names.push_back(s.GetBuffer());
        std::sort(names.begin(), names.end());
        return names;
    }

    ScratchCwd mCwd;
    std::string mFolder;
};

}  // namespace

TEST_F(PlatformFolder, CreateFolders)
{
    // Only the part up to the last separator names folders; what follows is taken for a file name
    // and is not created.
    EXPECT_TRUE(CreateFolders("a\\b\\c\\file.txt"));
    EXPECT_TRUE(IsFolder("a/b/c"));
    EXPECT_FALSE(IsFolder("a/b/c/file.txt"));
    // The result says whether the last folder was newly made, so false here does not mean that the
    // folder is missing.
    EXPECT_FALSE(CreateFolders("a\\b\\c\\file.txt")) << "the last folder already existed";

    EXPECT_TRUE(CreateFolders("x/y"));
    EXPECT_TRUE(IsFolder("x"));
    EXPECT_FALSE(IsFolder("x/y"));
    // With a closing slash y itself counts as a folder; without one, just above, only x was made.
    EXPECT_TRUE(CreateFolders("x/y/"));
    EXPECT_TRUE(IsFolder("x/y"));

    // The path has 260 characters and is refused as a whole: not even its short first folder is
    // made.
    const std::string longPath = "long/" + std::string(255, 'n');
    EXPECT_FALSE(CreateFolders(longPath.c_str()));
    EXPECT_FALSE(IsFolder("long"));
    EXPECT_FALSE(CreateFolders(""));
    EXPECT_FALSE(CreateFolders(nullptr));
    EXPECT_FALSE(CreateFolders("noslash"));
}

TEST_F(PlatformFolder, FindFiles)
{
    // A folder whose name fits the pattern, to show that folders stay out of the file list.
    ASSERT_TRUE(CreateFolders("Interfaces/sub.so/"));
    Touch("Interfaces/IF_Sarvo.so");
    Touch("Interfaces/other.SO");
    Touch("Interfaces/.hidden.so");
    Touch("Interfaces/readme.txt");

    TArray<CStrL> files;
    // The pattern ignores case, so other.SO is found, while names with a leading dot are skipped
    // unless asked for.
    FindFiles("Interfaces", "*.so", true, &files, nullptr, 0);
    EXPECT_EQ(Sorted(files), (std::vector<std::string>{"Interfaces/IF_Sarvo.so", "Interfaces/other.SO"}));

    TArray<CStrL> all, folders;
    // An empty pattern takes every name, and false for the third argument gives bare names without
    // the folder in front.
    FindFiles("Interfaces/", "", false, &all, &folders, FINDFILES_HIDDEN);
    EXPECT_EQ(Sorted(all), (std::vector<std::string>{".hidden.so", "IF_Sarvo.so", "other.SO", "readme.txt"}));
    EXPECT_EQ(Sorted(folders), (std::vector<std::string>{"sub.so"}));

    TArray<CStrL> prefixed;
    // The prefix repeats the caller's own spelling, backslash included, not the one on disk. A
    // list that is not wanted may be null.
    FindFiles("interfaces\\", nullptr, true, nullptr, &prefixed, 0);
    EXPECT_EQ(Sorted(prefixed), (std::vector<std::string>{"interfaces\\sub.so"}))
        << "the folder is found ignoring case";

    TArray<CStrL> none;
    FindFiles("does-not-exist", "*", true, &none, &none, 0);
    EXPECT_EQ(none.Count(), 0);
}

TEST_F(PlatformFolder, FindPathNoCase)
{
    ASSERT_TRUE(CreateFolders("Data/Sub/"));
    Touch("Data/Sub/File.Txt");
    CStrL found;
    ASSERT_TRUE(Platform_FindPathNoCase("data\\sub\\file.txt", found));
    EXPECT_EQ(found, "Data/Sub/File.Txt");
    // Doubled separators collapse to one, while the leading "./" and the closing slash are kept.
    ASSERT_TRUE(Platform_FindPathNoCase("./DATA//sub/", found));
    EXPECT_EQ(found, "./Data/Sub/");
    // One part that does not exist fails the whole path, even though Data was found.
    EXPECT_FALSE(Platform_FindPathNoCase("data/none/file.txt", found));
    EXPECT_FALSE(Platform_FindPathNoCase("", found));

    const std::string absolute = mFolder + "/DATA/SUB/FILE.TXT";
    ASSERT_TRUE(Platform_FindPathNoCase(absolute.c_str(), found));
    EXPECT_EQ(std::string(found.GetBuffer()), mFolder + "/Data/Sub/File.Txt");
}

TEST_F(PlatformFolder, CrashDumpGoesToTheWriteRoot)
{
    // The second argument is the write root, and the dump file is placed under it.
    SetDataPaths("", "dumps/");
    ASSERT_TRUE(CreateFolders("dumps/"));
    const CrashInfo info{11, reinterpret_cast<void*>(0x1234)};
    EXPECT_EQ(CrashDumpFilter(&info), 0);
    const std::string text = ReadWholeFile("dumps/minidump.dmp");
    EXPECT_NE(text.find("signal 11\naddress 0x1234\nbacktrace\n"), std::string::npos) << text;

    SetDataPaths("", "no/such/folder/");
    EXPECT_EQ(CrashDumpFilter(nullptr), 0) << "a dump that cannot be written fails silently";
    // The data paths are global and would otherwise point later tests at the missing folder.
    TestReset_DataPaths();
}

TEST_F(PlatformFolder, FatalSignalWritesTheDump)
{
    TestReset_DataPaths();
    // The death test runs its body in a child process, which must still die after writing the
    // dump. The parent then reads the file the child left in the scratch folder; the empty pattern
    // accepts any error output.
    EXPECT_DEATH(
        {
            InstallCrashHandler();
            raise(SIGSEGV);
        },
        "");
    const std::string text = ReadWholeFile("minidump.dmp");
    EXPECT_NE(text.find("signal 11\n"), std::string::npos) << text;
}

TEST_F(PlatformFolder, CurrentFolder)
{
    EXPECT_EQ(std::string(GetCurrentFolder().GetBuffer()), mFolder);
}

// A folder's fingerprint follows what is listed in it (entries of the pattern, sub-folders and their
// entries), and the watch tells of a change without listing; neither sees what it was not asked about.
TEST_F(PlatformFolder, FolderStampAndWatchSeeChanges)
{
    mkdir("top", 0700);
    mkdir("top/course", 0700);
    Touch("top/a.qpk");
    Touch("top/course/Course.xml");
    // Files written long ago: the fingerprint can be trusted.
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    // The sub-folder is backdated as well, since its own entry is part of the listing. The top
    // folder keeps its fresh time, which does not make the fingerprint unsettled.
    for (const char* path : {"top/a.qpk", "top/course/Course.xml", "top/course"})
        utimensat(AT_FDCWD, path, past, 0);
    bool settled = false;
    const uint64_t first = Platform_FolderStamp("top", "*.qpk", true, &settled);
    EXPECT_NE(first, 0u);
    EXPECT_TRUE(settled);
    EXPECT_EQ(Platform_FolderStamp("top", "*.qpk", true, nullptr), first);
    // Zero is kept for a folder that cannot be read, which is why a real fingerprint must differ
    // from it.
    EXPECT_EQ(Platform_FolderStamp("missing", "*", false, &settled), 0u);

    TArray<CStrL> watched;
    watched.Add(CStrL("top"));
    watched.Add(CStrL("top/course"));
    CFolderWatch watch;
    // A watch without folders reports a change, so a caller's first pass lists them.
    EXPECT_TRUE(watch.Changed());  // nothing watched yet
    watch.Watch(watched);
    EXPECT_FALSE(watch.Changed());

    Touch("top/notes.txt");  // not an archive: outside the fingerprint, but the folder changed
    EXPECT_EQ(Platform_FolderStamp("top", "*.qpk", true, nullptr), first);
    EXPECT_TRUE(watch.Changed());
    // Watching anew takes the present state as the base; otherwise the next change could not be
    // told from this one.
    watch.Watch(watched);

    // Course.xml does not fit the pattern, yet counts because it lies in a sub-folder. With the
    // size still one byte, the fingerprint has to notice more than sizes.
    std::ofstream("top/course/Course.xml") << "y";  // rewritten in place, same size
    EXPECT_TRUE(watch.Changed());
    uint64_t now = Platform_FolderStamp("top", "*.qpk", true, &settled);
    EXPECT_NE(now, first);
    EXPECT_FALSE(settled);  // just written
    EXPECT_NE(Platform_FolderStamp("top", "*.qpk", false, nullptr), now);  // without the sub-folders

    watch.Watch(watched);
    unlink("top/a.qpk");
    EXPECT_TRUE(watch.Changed());
    EXPECT_NE(Platform_FolderStamp("top", "*.qpk", true, nullptr), now);

    watched.Add(CStrL("top/missing"));
    watch.Watch(watched);
    // What cannot be watched counts as changed, so the caller lists again rather than trusting an
    // old result.
    EXPECT_TRUE(watch.Changed());  // a folder that cannot be watched
}

// One file's fingerprint: the same while the file is left alone, another when it is rewritten or replaced,
// 0 when it is gone; a file written just now is not settled.
TEST_F(PlatformFolder, FileStampFollowsOneFile)
{
    Touch("a.qpk");
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, "a.qpk", past, 0);
    bool settled = false;
    const uint64_t first = Platform_FileStamp("a.qpk", &settled);
    EXPECT_NE(first, 0u);
    EXPECT_TRUE(settled);
    EXPECT_EQ(Platform_FileStamp("a.qpk", nullptr), first);
    Touch("b.qpk");
    EXPECT_EQ(Platform_FileStamp("a.qpk", nullptr), first) << "another file changes nothing";

    std::ofstream("a.qpk") << "y";
    const uint64_t rewritten = Platform_FileStamp("a.qpk", &settled);
    EXPECT_NE(rewritten, first);
    EXPECT_FALSE(settled);
    // The replacement holds one byte as well, so the size cannot give it away.
    rename("b.qpk", "a.qpk");
    EXPECT_NE(Platform_FileStamp("a.qpk", nullptr), rewritten);
    unlink("a.qpk");
    EXPECT_EQ(Platform_FileStamp("a.qpk", &settled), 0u);
    EXPECT_EQ(Platform_FileStamp("", nullptr), 0u);
}

TEST(Platform, TimeStampTable)
{
    // The third field is the day of the week and the fourth the day of the month: 6 is a Saturday,
    // the 12th. The stamp leaves out the weekday and the seconds.
    const LocalDateTime december{2026, 12, 6, 12, 13, 5, 59};
    const LocalDateTime march{2026, 3, 4, 5, 9, 7, 0};
    struct Case
    {
        const LocalDateTime& when;
        int flags;
        const char* text;
    };
    // Flags drop or alter parts independently. The underscore appears only between a date and a
    // time, the colon wins when both separators are asked for, and with both parts dropped the
    // text is empty.
    const Case cases[] = {
        {december, 0, "20261212_1305"},
        {december, TIMESTAMP_COLON, "20261212_13:05"},
        {december, TIMESTAMP_NO_TIME, "20261212"},
        {december, TIMESTAMP_NO_DATE, "1305"},
        {december, TIMESTAMP_SHORT_YEAR, "261212_1305"},
        {december, TIMESTAMP_NO_YEAR | TIMESTAMP_DOT, "1212_13.05"},
        {december, TIMESTAMP_SHORT_YEAR | TIMESTAMP_NO_TIME, "261212"},
        {december, TIMESTAMP_COLON | TIMESTAMP_DOT, "20261212_13:05"},
        {march, 0, "20260305_0907"},
        {march, TIMESTAMP_NO_DATE | TIMESTAMP_NO_TIME, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatTimeStamp(c.when, c.flags), c.text) << c.flags;

    LocalDateTime now;
    GetLocalDateTime(now);
    EXPECT_GE(now.year, 2024);
    // Eight digits of date, an underscore and four digits of time.
    EXPECT_EQ(GetTimeStamp(0).Length(), 13);
}

TEST(Platform, TimerStartsOnce)
{
    Timer_Init();
    const int64_t start = gTimerStart.start;
    EXPECT_NE(start, 0);
    // Ticks are nanoseconds, hence a million per millisecond and a thousand per microsecond.
    EXPECT_EQ(gTimerStart.frequency, 1000000000);
    EXPECT_DOUBLE_EQ(gTimerStart.ticksPerMs, 1e6);
    EXPECT_DOUBLE_EQ(gTimerStart.ticksPerUs, 1e3);
    // The pause makes a restart visible: a second start that took the clock again would differ by
    // at least two million ticks.
    SleepMs(2);
    Timer_Init();
    EXPECT_EQ(gTimerStart.start, start);
    EXPECT_GE(Timer_ReadCounter() - start, 2000000);
}

TEST(Platform, DataAndRuntimeFolders)
{
    setenv("XDG_DATA_HOME", "/xdg/data", 1);
    EXPECT_EQ(Platform_GetDataFolder(), "/xdg/data/");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/home/player", 1);
    EXPECT_EQ(Platform_GetDataFolder(), "/home/player/.local/share/");
    // A relative path in this variable is ignored, and the folder under HOME is used as if it were
    // unset.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(Platform_GetDataFolder(), "/home/player/.local/share/");

    setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(Platform_GetRuntimeFolder(), "/run/user/1000/");
    unsetenv("XDG_RUNTIME_DIR");
    // With TMPDIR gone too, only the fixed /tmp/ remains.
    unsetenv("TMPDIR");
    EXPECT_EQ(Platform_GetRuntimeFolder(), "/tmp/");
}

// The program's folder is where its content is, whatever name it was started by: the name's own folder when it
// holds the content (a folder of links to a build), else where each link leads in turn, else the program file's
// own folder. Folder names with blanks, relative links and relative names alike.
TEST_F(PlatformFolder, ProgramFolderIsWhereTheContentLies)
{
    // Makes a folder and, if asked, the marker file that identifies it as holding the content.
    const auto make = [](const std::string& path, bool marker)
    {
        std::filesystem::create_directories(path + (marker ? "/content" : ""));
        if (marker)
            std::ofstream(path + "/content/m") << "x";
    };
    const auto link = [](const std::string& target, const std::string& at)
    { ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0) << at; };
    make(mFolder + "/real", true);
    std::ofstream(mFolder + "/real/prog") << "x";
    make(mFolder + "/links", false);
    // A relative target counts from the folder of the link, not from the current folder.
    link("../real/prog", mFolder + "/links/prog");
    make(mFolder + "/farm", true);  // a folder of links holding the content too
    link(mFolder + "/real/prog", mFolder + "/farm/prog");
    make(mFolder + "/my bin", false);
    link(mFolder + "/links/prog", mFolder + "/my bin/zel club");  // a link to a link
    make(mFolder + "/bare", false);
    std::ofstream(mFolder + "/bare/prog") << "x";  // a program alone, as a hard link or a copy stands
    // Neither the link's folder nor the program's has the content, so the answer falls back to the
    // folder of the program file.
    link(mFolder + "/bare/prog", mFolder + "/links/bare");
    make(mFolder + "/loop", false);
    // Two links that point at each other; the search has to end and report no folder.
    link("b", mFolder + "/loop/a");
    link("a", mFolder + "/loop/b");

    struct Case
    {
        std::string startedAs;
        std::string folder;  // "" for none
    };
    // A relative start name is resolved from the current folder, and the answer comes back
    // absolute. In the farm case the link's own folder wins although the link leads on to another
    // folder with content.
    const std::vector<Case> cases = {
        {mFolder + "/real/prog", mFolder + "/real"},
        {mFolder + "/links/prog", mFolder + "/real"},
        {mFolder + "/farm/prog", mFolder + "/farm"},
        {mFolder + "/my bin/zel club", mFolder + "/real"},
        {"links/prog", mFolder + "/real"},
        {"./my bin/../farm/prog", mFolder + "/farm"},
        {mFolder + "/links/bare", mFolder + "/bare"},
        {mFolder + "/loop/a", ""},
        {mFolder + "/nowhere/prog", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(Platform_FindProgramFolder(c.startedAs.c_str(), "content/m").GetBuffer()), c.folder)
            << c.startedAs;

    // This test program's own folder, found from the name the system started it by.
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(n, 0);
    // readlink adds no terminator, which is why one byte of the array was held back.
    self[n] = '\0';
    const std::string selfFolder = std::string(self).substr(0, std::string(self).rfind('/'));
    EXPECT_EQ(std::string(Platform_FindProgramFolder(nullptr, "no/such/marker").GetBuffer()), selfFolder);

    CStrL why;
    // A failed change must give a reason and leave the current folder where it was.
    EXPECT_FALSE(Platform_SetCurrentFolder((mFolder + "/nowhere").c_str(), &why));
    EXPECT_FALSE(why.IsEmpty());
    EXPECT_EQ(std::string(GetCurrentFolder().GetBuffer()), mFolder);
    ASSERT_TRUE(Platform_SetCurrentFolder((mFolder + "/my bin").c_str(), nullptr));
    EXPECT_EQ(std::string(GetCurrentFolder().GetBuffer()), mFolder + "/my bin");
}
