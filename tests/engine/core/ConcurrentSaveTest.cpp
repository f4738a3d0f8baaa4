// Two games may share one user folder and save the same file at once. Each save must replace the file
// whole: a reader sees the old text or one of the new ones, never a part, and the file keeps its rights.
//
// The disc is made slow by this program's own write(2): while gSlowDisc is set (only in the saving child
// processes), every write goes down in pieces of kSlowPiece bytes with a short pause after each, so a save
// of a few tens of KB stays open long enough for the other process's save to start, write and finish
// inside it. This program replaces write for all its code, so it runs as a program of its own.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "tests/support/Scratch.h"

namespace
{
volatile sig_atomic_t gSlowDisc = 0;
constexpr size_t kSlowPiece = 2048;

ssize_t RealWrite(int fd, const void* data, size_t size)
{
    using WriteFn = ssize_t (*)(int, const void*, size_t);
    static const WriteFn real = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
    return real(fd, data, size);
}
}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    if (!gSlowDisc || size <= kSlowPiece)
        return RealWrite(fd, data, size);
    // A slow disc takes a piece at a time: the caller's loop comes back for the rest.
    const ssize_t n = RealWrite(fd, data, kSlowPiece);
    const timespec pause{0, 200 * 1000};
    nanosleep(&pause, nullptr);
    return n;
}

namespace
{
// Saves the text the given number of times; the exit status is the number of saves that failed (at most
// 100).
pid_t StartSaver(const std::string& path, const std::string& text, int saves)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    gSlowDisc = 1;
    int failed = 0;
    for (int i = 0; i < saves; ++i)
        if (!Zek::SaveFile(path.c_str(), text.data(), static_cast<int>(text.size()), Zek::SAVE_DURABLE))
            ++failed;
    _exit(failed > 100 ? 100 : failed);
}

struct SaveRace
{
    const char* what;
    mode_t mode;          // of the file before the saves
    bool staleTempFolder; // a folder named as the temporary file once was: path + ".tmp"
};
}  // namespace

// Two processes save one file, each its own text, again and again while this one reads it: every read
// finds one of the three texts whole, both saves report success each time, and the file ends as one of the
// two new texts with the rights it had. Nothing of the saves is left beside it.
TEST(ConcurrentSave, TwoProcessesSavingOneFileLeaveItWhole)
{
    const SaveRace races[] = {
        {"a private file", 0600, false},
        {"a group-readable file, a folder where the temporary file once was", 0640, true},
    };
    ScratchDir dir("zel_save_race_");
    const std::string oldText(24 * 1024, 'o');
    const std::string textA(40 * 1024, 'a');
    const std::string textB(56 * 1024 + 7, 'b');
    constexpr int kSaves = 30;
    for (const SaveRace& race : races)
    {
        SCOPED_TRACE(race.what);
        const std::string path = dir.File(race.staleTempFolder ? "shared_stale.xml" : "shared.xml");
        WriteWholeFile(path, oldText);
        ASSERT_EQ(chmod(path.c_str(), race.mode), 0);
        if (race.staleTempFolder)
        {
            ASSERT_EQ(mkdir((path + ".tmp").c_str(), 0755), 0);
        }

        const pid_t a = StartSaver(path, textA, kSaves);
        const pid_t b = StartSaver(path, textB, kSaves);
        ASSERT_GT(a, 0);
        ASSERT_GT(b, 0);
        int reads = 0, torn = 0;
        std::string tornSample;
        int statusA = -1, statusB = -1;
        // Reads until both savers have ended (their exit is the event waited for).
        while (statusA < 0 || statusB < 0)
        {
            const std::string text = ReadWholeFile(path);
            ++reads;
            if (text != oldText && text != textA && text != textB)
            {
                if (torn++ == 0)
                    tornSample = std::to_string(text.size()) + " bytes starting '" + text.substr(0, 8) + "'";
            }
            int status = 0;
            if (statusA < 0 && waitpid(a, &status, WNOHANG) == a)
                statusA = WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
            if (statusB < 0 && waitpid(b, &status, WNOHANG) == b)
                statusB = WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
        }
        EXPECT_EQ(torn, 0) << "of " << reads << " reads, e.g. " << tornSample;
        EXPECT_EQ(statusA, 0) << "saves of A that failed";
        EXPECT_EQ(statusB, 0) << "saves of B that failed";
        const std::string last = ReadWholeFile(path);
        EXPECT_TRUE(last == textA || last == textB) << last.size() << " bytes";
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, race.mode);
        // Only the file itself (and the folder that was there) remain.
        int entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            entries += entry.path().filename().string().rfind(std::filesystem::path(path).filename().string(), 0) == 0;
        EXPECT_EQ(entries, race.staleTempFolder ? 2 : 1);
    }
}

// Two threads of one game save one file at once (the settings page and a round's end): each save has its
// own temporary file, so every read finds one text whole and every save succeeds.
TEST(ConcurrentSave, TwoThreadsSavingOneFileLeaveItWhole)
{
    ScratchDir dir("zel_save_threads_");
    const std::string path = dir.File("shared.xml");
    const std::string textA(40 * 1024, 'a');
    const std::string textB(56 * 1024 + 7, 'b');
    WriteWholeFile(path, textA);
    std::atomic<int> failed{0}, running{2};
    auto saver = [&](const std::string& text)
    {
        for (int i = 0; i < 30; ++i)
            if (!Zek::SaveFile(path.c_str(), text.data(), static_cast<int>(text.size())))
                ++failed;
        --running;
    };
    gSlowDisc = 1;
    std::thread a(saver, std::cref(textA));
    std::thread b(saver, std::cref(textB));
    int torn = 0;
    while (running.load() > 0)
    {
        const std::string text = ReadWholeFile(path);
        torn += text != textA && text != textB;
    }
    a.join();
    b.join();
    gSlowDisc = 0;
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(failed.load(), 0);
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        entries += entry.path().filename().string().rfind("shared.xml", 0) == 0;
    EXPECT_EQ(entries, 1) << "no temporary file is left";
}
