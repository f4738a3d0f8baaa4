#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "tests/engine/core/QpkBuilder.h"
#include "tests/support/FullDisk.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryLimit.h"
#include "tests/support/ResetCore.h"
#include "tests/support/Scratch.h"

using namespace Zek;

namespace
{

// Every case works in a fresh folder of its own, as its current folder.
class FileSystem : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(mCwd.Enter("zel_filetest_"));
        TestReset_DataPaths();
        gLog.Open("test.log");
    }
    void TearDown() override
    {
        TestReset_DataPaths();
        TestReset_SearchPaths();
        TestReset_Log();
        ASSERT_NO_FATAL_FAILURE(mCwd.Leave());
    }

    static void Put(const char* path, const std::string& text)
    {
        ASSERT_TRUE(SaveFile(path, text.data(), static_cast<int>(text.size()))) << path;
    }
    static std::string Get(const char* name)
    {
        CFile file;
        if (!file.Open(name, FILE_READ))
            return "<missing>";
        std::string text(static_cast<size_t>(file.GetSize()), '\0');
        text.resize(static_cast<size_t>(file.Read(&text[0], static_cast<int>(text.size()))));
        return text;
    }
    static std::string LogText() { return ReadWholeFile("test.log"); }
    static void PutWithMode(const char* path, mode_t mode)
    {
        Put(path, "x");
        ASSERT_EQ(chmod(path, mode), 0);
    }
    // The names in the current folder, sorted, separated by blanks (the log left out).
    static std::string FolderNames()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            if (entry.path().filename() != "test.log")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        std::string text;
        for (const std::string& name : names)
            text += (text.empty() ? "" : " ") + name;
        return text;
    }

    ScratchCwd mCwd;
};

}  // namespace

TEST_F(FileSystem, LooseFileBeatsTheSameNameInAnArchive)
{
    ASSERT_TRUE(WriteBytes("pack.qpk", BuildQpk({{"data/x.txt", "from archive", true}})));
    AddSearchPath("pack.qpk");
    ASSERT_EQ(gSearchPaths.Count(), 1);
    EXPECT_TRUE(gSearchPaths[0].isArchive);

    Put("data/x.txt", "loose");
    CFile file;
    ASSERT_TRUE(file.Open("data/x.txt", FILE_READ));
    EXPECT_FALSE(file.IsFromArchive());
    EXPECT_EQ(file.GetResolvedPath(), "data/x.txt");
    EXPECT_EQ(Get("data/x.txt"), "loose");

    ASSERT_EQ(remove("data/x.txt"), 0);
    ASSERT_TRUE(file.Open("data/x.txt", FILE_READ));
    EXPECT_TRUE(file.IsFromArchive());
    EXPECT_EQ(file.GetName(), "data/x.txt");
    EXPECT_EQ(file.Tell(), -1);
    EXPECT_EQ(file.GetSize(), 12);
    EXPECT_EQ(file.Write("x", 1), -1);
    EXPECT_EQ(Get("data/x.txt"), "from archive");
    file.Close();
    EXPECT_TRUE(file.GetName().IsEmpty());
    EXPECT_FALSE(file.IsFromArchive());
}

TEST_F(FileSystem, SearchPathResolution)
{
    Put("courses/a/zone/y.raw", "folder y");
    ASSERT_TRUE(WriteBytes("courses/b.qpk", BuildQpk({{"zone/x.raw", "archive x", false}})));
    AddSearchPath("courses/a");
    AddSearchPath("courses\\b.qpk");
    ASSERT_EQ(gSearchPaths.Count(), 2);
    EXPECT_EQ(gSearchPaths[0].path, "courses/a/");
    EXPECT_EQ(gSearchPaths[1].path, "courses\\b.qpk/");

    EXPECT_EQ(Get("zone/y.raw"), "folder y");
    EXPECT_EQ(Get("zone/x.raw"), "archive x");
    CFile file;
    ASSERT_TRUE(file.Open("courses\\b.qpk/zone/x.raw", FILE_READ));
    EXPECT_EQ(file.GetResolvedPath(), "zone/x.raw");
    EXPECT_FALSE(file.Open("courses/a/zone/y.raw/nothing", FILE_READ));
    EXPECT_EQ(Get("courses/a/zone/y.raw"), "folder y") << "tried as a loose file first";
}

TEST_F(FileSystem, AddingAndRemovingSearchPaths)
{
    gReadRoot = "";
    AddSearchPath("one");
    AddSearchPath("one/");
    AddSearchPath("two\\");
    AddSearchPath("missing.qpk");
    ASSERT_TRUE(WriteBytes("bad.qpk", std::vector<uint8_t>{'Q', 'P', 'K', 0, 2, 0, 0, 0}));
    AddSearchPath("bad.qpk");
    ASSERT_EQ(gSearchPaths.Count(), 2) << "duplicates and unreadable archives are not added";
    EXPECT_EQ(gSearchPaths[1].path, "two/");
    EXPECT_FALSE(gSearchPaths[1].isArchive);

    AddSearchPath("three");
    RemoveSearchPath("two");
    RemoveSearchPath("never-added");
    ASSERT_EQ(gSearchPaths.Count(), 2);
    EXPECT_EQ(gSearchPaths[0].path, "one/");
    EXPECT_EQ(gSearchPaths[1].path, "three/");

    SetDataPaths("root/", nullptr);
    AddSearchPath("four");
    EXPECT_EQ(gSearchPaths[2].path, "root/four/");
    EXPECT_EQ(ReadPath("x.xml"), "root/x.xml");
    EXPECT_EQ(WritePath(nullptr), "");
}

TEST_F(FileSystem, PathHelpers)
{
    SetDataPaths(nullptr, "/home/u/.local/share/Halvek/DEZozi/");
    EXPECT_EQ(WritePath("settings.xml"), "/home/u/.local/share/Halvek/DEZozi/settings.xml");
    EXPECT_EQ(ReadPath(nullptr), "");
    EXPECT_EQ(MakeFolderPath("a\\"), "a/");
    EXPECT_EQ(MakeFolderPath("a"), "a/");
    EXPECT_EQ(MakeFolderPath("a/"), "a/");
    EXPECT_EQ(MakeFolderPath(""), "");
    EXPECT_EQ(MakeFolderPath(nullptr), "");
}

// Names from course files may not lead out of the course and content folders.
TEST_F(FileSystem, NamesFromCourseFilesStayInTheirFolders)
{
    const struct
    {
        const char* name;
        int levelsUp;
        bool contained;
    } cases[] = {
        {"", 0, true},
        {"tee_red", 0, true},
        {"content/meshes/sky_day.msh", 0, true},
        {"rocks/../stone.msh", 0, true},
        {"./a/./b.msh", 0, true},
        {"$default", 0, true},
        {"../textures/leaf.dds", 1, true},
        {"../textures/leaf.dds", 0, false},
        {"../../textures/leaf.dds", 1, false},
        {"../../../../etc/passwd.msh", 0, false},
        {"a/../../etc/passwd.msh", 0, false},
        {"a\\..\\..\\x.msh", 0, false},
        {"/etc/passwd.msh", 0, false},
        {"\\server\\share.msh", 0, false},
        {"C:/x.msh", 0, false},
        {"..", 0, false},
        {"a/..", 0, true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(IsContainedFileName(c.name, c.levelsUp, "Test file"), c.contained) << c.name;
        const std::string line =
            std::string("Test file: \"") + c.name + "\" leads out of the course and content folders";
        EXPECT_EQ(LogText().find(line) != std::string::npos, !c.contained) << c.name;
    }
}

TEST_F(FileSystem, WholeFileHelpers)
{
    Put("empty.bin", "");
    int size = 99;
    char* data = LoadFile("empty.bin", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(data[0], 0);
    delete[] data;

    Put("text.txt", "abc");
    data = LoadFile("text.txt", &size, FILE_STORAGE_MALLOC);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data, "abc");
    free(data);

    EXPECT_EQ(LoadFile("nothing.txt", &size), nullptr);
    EXPECT_EQ(size, -1);
    char* out = nullptr;
    EXPECT_EQ(CFile::ReadAll("text.txt", nullptr, 1), -2);
    EXPECT_EQ(CFile::ReadAll("text.txt", &out, 0), -2);

    CFile_Memory memory;
    ASSERT_TRUE(LoadFileToMemory("text.txt", memory));
    EXPECT_EQ(memory.GetName(), "text.txt");
    EXPECT_EQ(memory.GetSize(), 3);

    EXPECT_TRUE(SaveFile("deep/er/folders/out.bin", "xyz", 3)) << "missing folders are created";
    EXPECT_EQ(Get("deep/er/folders/out.bin"), "xyz");
    EXPECT_TRUE(SaveFile("null.bin", nullptr, 5));
    EXPECT_EQ(Get("null.bin"), "");
    EXPECT_TRUE(FileExists("null.bin"));
    EXPECT_FALSE(FileExists("nope.bin"));
}

TEST_F(FileSystem, OpenModesAndEmptyNames)
{
    CFile file;
    EXPECT_FALSE(file.Open("", FILE_READ));
    EXPECT_FALSE(file.Open(nullptr, FILE_WRITE));
    EXPECT_EQ(LogText(), "- Warning -\t: Illegal (empty) filename\n- Warning -\t: Illegal (empty) filename\n");
    EXPECT_FALSE(file.Open("x.bin", 7));

    ASSERT_TRUE(file.Open("log/a.txt", FILE_WRITE));
    EXPECT_EQ(file.Write("12", 2), 2);
    file.Close();
    ASSERT_TRUE(file.Open("log/a.txt", FILE_APPEND));
    EXPECT_EQ(file.Write("34", 2), 2);
    file.Flush();
    EXPECT_EQ(file.Tell(), 4);
    file.Close();
    EXPECT_EQ(file.Tell(), -1);
    EXPECT_EQ(file.GetSize(), -1);
    EXPECT_EQ(Get("log/a.txt"), "1234");

    Put("two.bin", std::string("\x01\x02", 2));
    ASSERT_TRUE(file.Open("two.bin", FILE_READ));
    EXPECT_EQ(file.ReadInt32(), 0x0201);
    EXPECT_EQ(file.Seek(SEEK_FROM_START, 1), 0);
    EXPECT_EQ(file.ReadInt32(), 0x02);
}

TEST_F(FileSystem, CaseAndSeparatorsOfContentNames)
{
    Put("Content/Guis/Main.XML", "<x/>");
    EXPECT_EQ(Get("content/guis/main.xml"), "<x/>");
    EXPECT_EQ(Get("Content\\Guis\\Main.XML"), "<x/>");
    EXPECT_EQ(Get("CONTENT\\guis/MAIN.xml"), "<x/>");
    EXPECT_EQ(Get("content/guis/other.xml"), "<missing>");
}

TEST_F(FileSystem, MemoryFileSeeking)
{
    CFile_Memory file;
    static char bytes[] = "0123456789";
    file.SetData(nullptr, bytes, 10, CFile_Memory::NOT_OWNED);
    EXPECT_TRUE(file.GetName().IsEmpty());
    struct Case
    {
        int mode, offset, result, position;
    };
    const Case cases[] = {
        {SEEK_FROM_END, 0, 0, 10},
        {SEEK_FROM_START, 4, 0, 4},
        {SEEK_FROM_CURRENT, 3, 0, 7},
        {SEEK_FROM_CURRENT, 50, 0, 10},
        {SEEK_FROM_START, -5, 0, 0},
        {SEEK_FROM_END, 3, 0, 7},
        {5, 1, -1, 7},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(file.Seek(c.mode, c.offset), c.result);
        EXPECT_EQ(file.Tell(), c.position);
    }
    char out[8];
    EXPECT_EQ(file.Read(out, 8), 3);
    EXPECT_EQ(*file.GetCurrentData(), 0);
    EXPECT_EQ(file.Read(out, 8), 0);

    char* owned = static_cast<char*>(malloc(4));
    file.SetData("m", owned, 4, CFile_Memory::OWNED_MALLOC);
    EXPECT_EQ(file.GetSize(), 4);
}

// The streamer's thread resolves names while the main thread changes the search paths.
TEST_F(FileSystem, SearchPathsChangeWhileAnotherThreadReads)
{
    Put("folder/only.txt", "f");
    ASSERT_TRUE(WriteBytes("p.qpk", BuildQpk({{"inside.txt", "i", true}})));
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader(
        [&]
        {
            while (!stop)
            {
                CFile file;
                if (file.Open("inside.txt", FILE_READ))
                {
                    char c = 0;
                    EXPECT_EQ(file.Read(&c, 1), 1);
                    EXPECT_EQ(c, 'i');
                }
                file.Open("only.txt", FILE_READ);
                ++reads;
            }
        });
    // The changes begin once the reader reads and go on until it has read while they were made: a busy
    // machine may not run the reader at all during a fixed number of them.
    while (reads.load() == 0)
        std::this_thread::yield();
    const int readsBefore = reads.load();
    for (int i = 0; i < 300 || reads.load() < readsBefore + 2; ++i)
    {
        AddSearchPath("folder");
        AddSearchPath("p.qpk");
        for (int k = 0; k < 10; ++k)
            AddSearchPath(("extra" + std::to_string(k)).c_str());
        RemoveSearchPath("p.qpk");
        for (int k = 0; k < 10; ++k)
            RemoveSearchPath(("extra" + std::to_string(k)).c_str());
        RemoveSearchPath("folder");
    }
    stop = true;
    reader.join();
    EXPECT_GE(reads.load(), readsBefore + 2);
    EXPECT_EQ(gSearchPaths.Count(), 0);
}

// Only regular files open: a folder used to read as a file of 2 GiB (and an archive entry named "." led
// there), and a FIFO blocked the reader until something wrote into it. Both are refused at once with a
// log line, for reading and for writing.
TEST_F(FileSystem, PathsThatAreNotRegularFilesAreRefused)
{
    ASSERT_EQ(mkdir("folder", 0755), 0);
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    // An open of the FIFO would wait for the other end for ever (the case's time-out): the opens return at all.
    for (const char* name : {"folder", "pipe", ".", "FOLDER"})
    {
        SCOPED_TRACE(name);
        CFile file;
        EXPECT_FALSE(file.Open(name, FILE_READ));
        int size = -1;
        char* data = LoadFile(name, &size);
        EXPECT_EQ(data, nullptr);
        delete[] data;
        EXPECT_FALSE(FileExists(name));
    }
    CFile file;
    EXPECT_FALSE(file.Open("pipe", FILE_WRITE));
    EXPECT_FALSE(file.Open("pipe", FILE_APPEND));
    EXPECT_NE(LogText().find("Not a regular file, not opened: 'folder'"), std::string::npos) << LogText();
    EXPECT_NE(LogText().find("Not a regular file, not opened: 'pipe'"), std::string::npos) << LogText();

    // An archive entry named "." is still found in its archive, not on the disc.
    ASSERT_TRUE(WriteBytes("pack.qpk", BuildQpk({{".", "dot entry", false}})));
    AddSearchPath("pack.qpk");
    EXPECT_EQ(Get("."), "dot entry");

    // A regular file is unchanged in every mode, truncated by "w" only once it is known to be regular.
    Put("plain.txt", "abc");
    EXPECT_EQ(Get("plain.txt"), "abc");
    ASSERT_TRUE(file.Open("plain.txt", FILE_APPEND));
    EXPECT_EQ(file.Write("de", 2), 2);
    file.Close();
    EXPECT_EQ(Get("plain.txt"), "abcde");
    ASSERT_TRUE(file.Open("plain.txt", FILE_WRITE));
    file.Close();
    EXPECT_EQ(Get("plain.txt"), "");
}

// A save replaces what is at the name by a regular file, keeping the rights a file had there; a link is
// replaced, its target never written. What is at the old temporary name (a folder an interrupted save of an
// older version left, a link) neither blocks the save nor is touched, and a temporary file a save left when
// its saver ended is removed by the next save of that file, while one whose saver still holds its lock stays
// (ConcurrentSaveTest tries savers in other processes and PID namespaces).
// A new file, saved or opened for writing, and a new folder get the rights the user's mask gives them while
// another part of the game holds the process's mask owner-only (the web engine starting its processes).
TEST_F(FileSystem, SaveFileKeepsRightsAndNeverWritesThroughALink)
{
    const mode_t umaskNow = umask(022);
    umask(umaskNow);
    const unsigned plain = 0666u & ~umaskNow;
    Put("victim.txt", "not ours");
    ASSERT_EQ(chmod("victim.txt", 0644), 0);
    // A process that has ended: its id is free (until the system hands it out again, which takes a while).
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string goneLeft = "left.txt.tmp-" + std::to_string(gone) + "-7";
    const std::string liveLeft = "left.txt.tmp-" + std::to_string(getppid()) + "-7";
    // Named like a dead saver's file, but no file: the cleaner neither waits on nor removes them.
    const std::string fifoLeft = "left.txt.tmp-" + std::to_string(gone) + "-8";
    const std::string linkLeft = "left.txt.tmp-" + std::to_string(gone) + "-9";
    const std::string folderLeft = "left.txt.tmp-" + std::to_string(gone) + "-10";
    int liveSaver = -1;  // the live saver's hold on its file

    struct Case
    {
        const char* name;
        std::function<void()> before;
        int flags;
        unsigned mode;  // of the saved file
        bool maskHeld = false;  // the owner-only mask is held meanwhile
        bool opened = false;    // written through a file opened for writing rather than saved
    };
    const Case cases[] = {
        {"new.txt", [] {}, 0, plain},
        {"new_private.txt", [] {}, SAVE_PRIVATE, 0600u},
        {"private.txt", [] { PutWithMode("private.txt", 0600); }, SAVE_DURABLE, 0600u},
        {"group.txt", [] { PutWithMode("group.txt", 0640); }, 0, 0640u},
        {"narrowed.txt", [] { PutWithMode("narrowed.txt", 0664); }, SAVE_PRIVATE, 0600u},
        {"link.txt", [] { ASSERT_EQ(symlink("victim.txt", "link.txt"), 0); }, 0, plain},
        {"dangling.txt", [] { ASSERT_EQ(symlink("nothing/here.txt", "dangling.txt"), 0); }, SAVE_DURABLE, plain},
        {"stale.txt", [] { ASSERT_EQ(mkdir("stale.txt.tmp", 0755), 0); }, SAVE_DURABLE, plain},
        {"linked_tmp.txt", [] { ASSERT_EQ(symlink("victim.txt", "linked_tmp.txt.tmp"), 0); }, 0, plain},
        {"left.txt",
         [&]
         {
             Put(goneLeft.c_str(), "half a sa");
             Put(liveLeft.c_str(), "being saved");
             ASSERT_EQ(mkfifo(fifoLeft.c_str(), 0600), 0);
             ASSERT_EQ(symlink("victim.txt", linkLeft.c_str()), 0);
             ASSERT_EQ(mkdir(folderLeft.c_str(), 0700), 0);
             liveSaver = open(liveLeft.c_str(), O_WRONLY | O_CLOEXEC);
             struct flock whole = {};
             whole.l_type = F_WRLCK;
             ASSERT_EQ(fcntl(liveSaver, F_OFD_SETLK, &whole), 0);
         },
         0, plain},
        {"held.txt", [] {}, 0, plain, true},
        {"held_private.txt", [] {}, SAVE_PRIVATE, 0600u, true},
        {"held_kept.txt", [] { PutWithMode("held_kept.txt", 0640); }, 0, 0640u, true},
        {"held_opened.txt", [] {}, 0, plain, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.before();
        {
            std::unique_ptr<CPlatformOwnerOnlyFiles> held(c.maskHeld ? new CPlatformOwnerOnlyFiles : nullptr);
            if (c.opened)
            {
                CFile file;
                ASSERT_TRUE(file.Open(c.name, FILE_WRITE));
                ASSERT_EQ(file.Write("saved", 5), 5);
                ASSERT_TRUE(file.Close());
            }
            else
                ASSERT_TRUE(SaveFile(c.name, "saved", 5, c.flags));
        }
        struct stat info;
        ASSERT_EQ(lstat(c.name, &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, c.mode);
        EXPECT_EQ(Get(c.name), "saved");
        EXPECT_EQ(Get("victim.txt"), "not ours");
        ASSERT_EQ(stat("victim.txt", &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0644u);
    }
    // A name as long as a folder entry can be: its temporary file's name is cut to fit beside it.
    const std::string longest(NAME_MAX, 'n');
    ASSERT_TRUE(SaveFile(longest.c_str(), "saved", 5));
    EXPECT_EQ(Get(longest.c_str()), "saved");
    ASSERT_EQ(std::remove(longest.c_str()), 0);
    EXPECT_EQ(Platform_GetPathKind("stale.txt.tmp"), PATH_FOLDER);
    EXPECT_EQ(Platform_GetPathKind(goneLeft.c_str()), PATH_NONE);
    EXPECT_EQ(Get(liveLeft.c_str()), "being saved");
    close(liveSaver);
    char target[64] = {};
    EXPECT_GT(readlink("linked_tmp.txt.tmp", target, sizeof(target) - 1), 0);
    EXPECT_STREQ(target, "victim.txt");
    // A folder made while the mask is held.
    {
        const CPlatformOwnerOnlyFiles held;
        EXPECT_TRUE(CreateFolders("held_folder/inner/file.txt"));
    }
    struct stat folder;
    for (const char* made : {"held_folder", "held_folder/inner"})
    {
        ASSERT_EQ(lstat(made, &folder), 0);
        EXPECT_EQ(folder.st_mode & 0777, 0777u & ~umaskNow & 0755u) << made;
    }
    EXPECT_EQ(umask(umaskNow), umaskNow) << "the mask is the user's again";
    std::filesystem::remove_all("held_folder");
    // Nothing else of the saves is left.
    EXPECT_EQ(Platform_GetPathKind(fifoLeft.c_str()), PATH_SPECIAL);
    EXPECT_EQ(Platform_GetPathKind(folderLeft.c_str()), PATH_FOLDER);
    std::set<std::string> left = {liveLeft, fifoLeft, linkLeft, folderLeft};
    std::string leftNames;
    for (const std::string& name : left)
        leftNames += " " + name;
    EXPECT_EQ(FolderNames(), "dangling.txt group.txt held.txt held_kept.txt held_opened.txt held_private.txt left.txt" + leftNames +
                                 " link.txt linked_tmp.txt linked_tmp.txt.tmp narrowed.txt new.txt new_private.txt "
                                 "private.txt stale.txt stale.txt.tmp victim.txt");
}

// A write through a disc file is done only once it is on the disc: the stream's buffer takes the bytes, and
// a full disc shows when they go down, which the flush and the close report.
TEST_F(FileSystem, AWriteCountsOnlyOnceFlushedAndClosedWithoutError)
{
    File_Disc file;
    ASSERT_TRUE(file.OpenWrite("buffered.bin", false));
    {
        FileSizeLimit full(0);
        ASSERT_TRUE(full.IsSet());
        EXPECT_EQ(file.Write("abc", 3), 3) << "the buffer took the bytes";
        EXPECT_FALSE(file.Flush());
        EXPECT_FALSE(file.Close()) << "a failed write is remembered until the close";
    }
    EXPECT_TRUE(file.Close()) << "nothing open";

    CFile out;
    ASSERT_TRUE(out.Open("fine.bin", FILE_WRITE));
    EXPECT_EQ(out.Write("abc", 3), 3);
    EXPECT_TRUE(out.Flush());
    EXPECT_TRUE(out.Close());
    EXPECT_EQ(Get("fine.bin"), "abc");
}

// SaveFile replaces a file whole or not at all. On a full disc the old file stays, nothing new appears, no
// temporary file is left and the log says why; a file or link an older save left at the temporary name it
// used then is neither written through nor taken; a private file is its owner's alone.
TEST_F(FileSystem, SaveFileReplacesWholeOrNotAtAll)
{
    Put("keep.txt", "old text");
    Put("victim.txt", "not ours");
    ASSERT_EQ(symlink("victim.txt", "keep.txt.tmp"), 0);
    {
        LogPieces log;  // the log's own file is on the full disc too
        FileSizeLimit full(0);
        ASSERT_TRUE(full.IsSet());
        EXPECT_FALSE(SaveFile("keep.txt", "new text", 8));
        EXPECT_FALSE(SaveFile("fresh.txt", "x", 1, SAVE_DURABLE));
        EXPECT_FALSE(SaveFile("deeper/fresh.txt", "x", 1));
        EXPECT_TRUE(log.Has("Could not write 'keep.txt': File too large; nothing was changed")) << log.Text();
    }
    EXPECT_EQ(Get("keep.txt"), "old text");
    EXPECT_EQ(Get("victim.txt"), "not ours");
    for (const char* name : {"fresh.txt", "fresh.txt.tmp", "deeper/fresh.txt.tmp"})
        EXPECT_EQ(Platform_GetPathKind(name), PATH_NONE) << name;
    EXPECT_EQ(FolderNames(), "deeper keep.txt keep.txt.tmp victim.txt");

    EXPECT_TRUE(SaveFile("keep.txt", "new", 3, SAVE_DURABLE | SAVE_PRIVATE));
    EXPECT_EQ(Get("keep.txt"), "new");
    EXPECT_EQ(Get("victim.txt"), "not ours");
    EXPECT_EQ(FolderNames(), "deeper keep.txt keep.txt.tmp victim.txt");
    struct stat info;
    ASSERT_EQ(stat("keep.txt", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ASSERT_EQ(mkdir("folder", 0755), 0);
    EXPECT_FALSE(SaveFile("folder", "x", 1)) << "a folder is not replaced by a file";
    EXPECT_EQ(Platform_GetPathKind("folder"), PATH_FOLDER);
    EXPECT_FALSE(SaveFile("", "x", 1));
}

// ---------------------------------------------------------------------------------------------------------
// Caps by kind

namespace
{

constexpr int64_t kMB = 1024 * 1024;

// A packed entry that unpacks to exactly `bytes` (one "H", then zeros), in a block of about bytes / 255.
QpkTestEntry PackedOfSize(const std::string& name, int64_t bytes)
{
    QpkTestEntry e;
    e.name = name;
    e.block = Lz4RunBlock("H", static_cast<size_t>(bytes - 1), '\0', "");
    e.unpacked = static_cast<uint32_t>(bytes);
    return e;
}

// A loose file of `bytes` bytes that takes no room on the disc.
void SparseFile(const char* path, int64_t bytes)
{
    FILE* f = fopen(path, "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(ftruncate(fileno(f), static_cast<off_t>(bytes)), 0) << path;
    fclose(f);
}

struct KindCase
{
    FileKind kind;
    const char* name;  // as the refusal names the kind
    int64_t cap;       // what a real course needs, with room to spare
};

const KindCase kKindCases[] = {
    {FILE_KIND_ANY, "file", 128 * kMB},
    {FILE_KIND_COURSE_XML, "course file", 64 * kMB},
    {FILE_KIND_THUMBNAIL, "thumbnail", 8 * kMB},
    {FILE_KIND_TEXTURE, "texture", 128 * kMB},
    {FILE_KIND_TERRAIN, "terrain file", 16 * kMB},
    {FILE_KIND_SOUND, "sound", 64 * kMB},
    {FILE_KIND_XML, "document", 64 * kMB},
    {FILE_KIND_JSON, "JSON document", 16 * kMB},
    {FILE_KIND_GUI, "GUI document", 8 * kMB},
    {FILE_KIND_SETTINGS, "settings file", 1 * kMB},
    {FILE_KIND_TOP_LIST, "top list", 64 * 1024},
    {FILE_KIND_STATS_HINTS, "statistics hints file", 1 * kMB},
    {FILE_KIND_SHADER, "shader", 1 * kMB},
    {FILE_KIND_MODEL, "model", 256 * kMB},
    {FILE_KIND_FONT, "font", 64 * kMB},
    {FILE_KIND_VIDEO, "video", 512 * kMB},
    {FILE_KIND_TO_PACK, "file to pack", 0x7ffffffe},
};

// A cap is a kind or a named ReadCap, never a bare count of bytes: a kind passed where bytes were meant, or
// bytes where a kind was, does not compile.
static_assert(std::is_convertible_v<FileKind, ReadCap>);
static_assert(!std::is_convertible_v<int, ReadCap>);
static_assert(!std::is_convertible_v<int64_t, ReadCap>);
static_assert(!std::is_convertible_v<FileStorage, ReadCap>);
static_assert(!std::is_convertible_v<int, FileKind>);

}  // namespace

// Every kind of file the game reads whole is read at its cap and refused one byte over, loose or packed in an
// archive, before a byte of it is read: the refusal names the file (and the archive), its size, the kind and
// the cap. The cap of the course files follows the setting "CourseXmlMaxMB" once it is applied.
TEST_F(FileSystem, EachKindIsReadAtItsCapAndRefusedOneByteOver)
{
    for (const KindCase& k : kKindCases)
    {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(FileKind_GetCap(k.kind).maxBytes, k.cap);
        EXPECT_STREQ(FileKind_GetCap(k.kind).kind, k.name);
        ASSERT_TRUE(WriteBytes("caps.qpk", BuildQpk({PackedOfSize("at", k.cap), PackedOfSize("over", k.cap + 1)})));
        ASSERT_NO_FATAL_FAILURE(SparseFile("loose_at.bin", k.cap));
        ASSERT_NO_FATAL_FAILURE(SparseFile("loose_over.bin", k.cap + 1));
        AddSearchPath("caps.qpk");
        gLog.Open("test.log");

        struct Read
        {
            const char* name;
            int64_t size;
            std::string refusal;  // empty: read
        };
        const std::string more = " bytes, more than the " + std::to_string(k.cap) + " a " + k.name + " may take";
        const Read reads[] = {
            {"at", k.cap, ""},
            {"over", k.cap + 1, "Refused 'over' in archive 'caps.qpk': it holds " + std::to_string(k.cap + 1) + more},
            {"loose_at.bin", k.cap, ""},
            {"loose_over.bin", k.cap + 1,
             "File 'loose_over.bin' refused: " + std::to_string(k.cap + 1) + " bytes, more than the " +
                 std::to_string(k.cap) + " a file of its kind may hold (" + k.name + ")"},
        };
        for (const Read& r : reads)
        {
            SCOPED_TRACE(r.name);
            // A loose file at the cap takes the path of the small caps' (the kind gives only the number): the
            // large ones are read at their cap from the archive alone, to spare the test a gigabyte of pages,
            // and the largest (models, videos, files to pack) only refused past it.
            if (r.refusal.empty() && (r.name[0] == 'l' ? k.cap > 16 * kMB : k.cap > 128 * kMB))
                continue;
            int size = 0;
            char* data = LoadFile(r.name, &size, FILE_STORAGE_MALLOC, k.kind);
            if (r.refusal.empty())
            {
                ASSERT_NE(data, nullptr) << LogText();
                EXPECT_EQ(size, r.size);
                EXPECT_EQ(data[size], 0);
            }
            else
            {
                EXPECT_EQ(data, nullptr);
                EXPECT_EQ(size, READALL_TOO_LARGE);
                EXPECT_NE(LogText().find(r.refusal), std::string::npos) << LogText();
            }
            free(data);
            // Opened for reading in pieces, the same refusal holds.
            if (!r.refusal.empty())
            {
                CFile file;
                EXPECT_FALSE(file.Open(r.name, FILE_READ, k.kind));
            }
        }
        RemoveSearchPath("caps.qpk");
        remove("loose_at.bin");
        remove("loose_over.bin");
    }

    // The course files' cap is the setting's.
    FileKind_SetMaxBytes(FILE_KIND_COURSE_XML, 1 * kMB);
    EXPECT_EQ(FileKind_GetCap(FILE_KIND_COURSE_XML).maxBytes, kMB);
    FileKind_SetMaxBytes(FILE_KIND_COURSE_XML, -1);
    EXPECT_EQ(FileKind_GetCap(FILE_KIND_COURSE_XML).maxBytes, 64 * kMB);
}

// With memory short (an address space 48 MB larger than the test's own), readers refuse and carry on: an entry
// within its cap but beyond the memory is refused with a line naming the archive and the entry, never an
// abort; a file beyond its cap is refused by its size before anything is allocated (the cap's line, not the
// memory's); a packed entry is held once, unpacked straight into the buffer the reader gets (an entry of
// 40 MB reads where a second copy would not fit); and asking whether an entry exists unpacks nothing.
TEST_F(FileSystem, UnderAMemoryLimitReadsRefuseAndTheGameCarriesOn)
{
    if (!MemoryLimitWorks())
        GTEST_SKIP() << "a sanitizer's shadow memory takes the address space";
    ASSERT_TRUE(WriteBytes("big.qpk", BuildQpk({PackedOfSize("within_cap.bin", 100 * kMB),
                                                PackedOfSize("held_once.bin", 40 * kMB),
                                                PackedOfSize("thumbnail.png", 1500 * kMB),
                                                {"small.txt", "small"}})));
    ASSERT_NO_FATAL_FAILURE(SparseFile("loose_big.bin", 100 * kMB));
    AddSearchPath("big.qpk");
    gLog.Open("test.log");

    const int status = RunWithMemoryLimit(
        48 * kMB,
        []
        {
            bool ok = true;
            auto expect = [&ok](bool what, const char* text)
            {
                if (!what)
                    fprintf(stderr, "in the child: %s\n", text);
                ok = ok && what;
            };
            int size = 0;
            char* data = LoadFile("within_cap.bin", &size, FILE_STORAGE_NEW, FILE_KIND_ANY);
            expect(!data, "an entry beyond the memory is refused");
            delete[] data;
            data = LoadFile("loose_big.bin", &size, FILE_STORAGE_MALLOC, FILE_KIND_ANY);
            expect(!data && size == -2, "a loose file beyond the memory is refused");
            free(data);
            data = LoadFile("thumbnail.png", &size, FILE_STORAGE_MALLOC, FILE_KIND_THUMBNAIL);
            expect(!data, "a thumbnail beyond its cap is refused");
            free(data);
            expect(FileExists("within_cap.bin"), "an entry beyond the memory exists");
            data = LoadFile("held_once.bin", &size, FILE_STORAGE_NEW, FILE_KIND_ANY);
            expect(data && size == 40 * kMB && data[0] == 'H' && data[size] == 0, "a 40 MB entry is read once");
            delete[] data;
            data = LoadFile("small.txt", &size, FILE_STORAGE_NEW, FILE_KIND_ANY);
            expect(data && std::string(data) == "small", "the reader carries on");
            delete[] data;
            return ok;
        });
    EXPECT_EQ(status, 0) << LogText();
    const std::string log = LogText();
    EXPECT_NE(log.find("Could not unpack 'within_cap.bin' in archive 'big.qpk': no memory for 104857600 bytes"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Could not read 'loose_big.bin': no memory for 104857600 bytes"), std::string::npos) << log;
    EXPECT_NE(log.find("Refused 'thumbnail.png' in archive 'big.qpk': it holds 1572864000 bytes, more than the "
                       "8388608 a thumbnail may take"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("no memory for 1572864000"), std::string::npos) << log;
    EXPECT_EQ(log.find("held_once"), std::string::npos) << log;
}
