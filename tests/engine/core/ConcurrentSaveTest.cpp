// Two games may share one user folder and save the same file at once. Each save must replace the file
// whole: a reader sees the old text or one of the new ones, never a part, and the file keeps its rights.
//
// The disc is made slow by this program's own write(2): while gSlowDisc is set (only in the saving child
// processes), every write goes down in pieces of kSlowPiece bytes with a short pause after each, so a save
// of a few tens of KB stays open long enough for the other process's save to start, write and finish
// inside it. A saver held for a test (gGateFd set) stops before its bytes, tells the test it is there and
// waits for the test's word. This program replaces write for all its code, so it runs as a program of its
// own.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "tests/support/Scratch.h"

namespace
{
volatile sig_atomic_t gSlowDisc = 0;
constexpr size_t kSlowPiece = 2048;
// A held saver: its first write of more than kGateBytes (the save's bytes) first writes its process id, as
// the outermost PID namespace knows it, and a newline to gReadyFd, then waits for a byte on gGateFd.
int gReadyFd = -1;
int gGateFd = -1;
constexpr size_t kGateBytes = 16 * 1024;

ssize_t RealWrite(int fd, const void* data, size_t size)
{
    using WriteFn = ssize_t (*)(int, const void*, size_t);
    static const WriteFn real = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
    return real(fd, data, size);
}

// This process's id in the outermost PID namespace: the first of /proc/self/status's "NSpid" ids.
long OutermostPid()
{
    char status[4096] = {};
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return getpid();
    const ssize_t n = read(fd, status, sizeof(status) - 1);
    close(fd);
    const char* at = n > 0 ? std::strstr(status, "NSpid:") : nullptr;
    return at ? std::strtol(at + 6, nullptr, 10) : getpid();
}

void WaitAtTheGate()
{
    const int gate = gGateFd;
    gGateFd = -1;
    const std::string ready = std::to_string(OutermostPid()) + "\n";
    RealWrite(gReadyFd, ready.data(), ready.size());
    char go = 0;
    while (read(gate, &go, 1) < 0 && errno == EINTR)
    {
    }
}
}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    if (gGateFd >= 0 && size > kGateBytes)
        WaitAtTheGate();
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
    mode_t mode;           // of the file before the saves
    bool staleTempFolder;  // a folder named as the temporary file once was: path + ".tmp"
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

namespace
{
// One merge of a line into the file under the saver's lock: the file read, the line added, the whole saved.
bool MergeLine(const std::string& path, const std::string& line)
{
    const Zek::CSaveLock lock(path.c_str());
    const std::string text = ReadWholeFile(path) + line + "\n";
    return Zek::SaveFile(path.c_str(), text.data(), static_cast<int>(text.size()), Zek::SAVE_DURABLE);
}

int CountLines(const std::string& text, const std::string& line)
{
    int n = 0;
    for (size_t at = text.find(line + "\n"); at != std::string::npos; at = text.find(line + "\n", at + 1))
        n += at == 0 || text[at - 1] == '\n';
    return n;
}
}  // namespace

// Savers that merge what they save into what the file holds (two games entering their results into one top
// list), on a slow disc, in two processes and in two threads of one: under the saver's lock every line merged
// is in the file once, none merged into an old text and lost. The lock file is all that is left beside it.
TEST(ConcurrentSave, SaversMergingUnderTheSaversLockLoseNothing)
{
    ScratchDir dir("zel_save_merge_");
    constexpr int kMerges = 12;
    const std::string padding(20 * 1024, '-');  // a save long enough for the other's to start inside it
    for (const bool processes : {true, false})
    {
        SCOPED_TRACE(processes ? "two processes" : "two threads");
        const std::string path = dir.File(processes ? "processes.xml" : "threads.xml");
        WriteWholeFile(path, padding + "\n");
        const auto merges = [&](const std::string& who)
        {
            int failed = 0;
            for (int i = 0; i < kMerges; ++i)
                failed += !MergeLine(path, who + std::to_string(i));
            return failed;
        };
        if (processes)
        {
            pid_t savers[2];
            for (int s = 0; s < 2; ++s)
            {
                savers[s] = fork();
                if (savers[s] == 0)
                {
                    gSlowDisc = 1;
                    _exit(merges(s == 0 ? "a" : "b"));
                }
                ASSERT_GT(savers[s], 0);
            }
            for (pid_t saver : savers)
            {
                int status = 0;
                ASSERT_EQ(waitpid(saver, &status, 0), saver);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            }
        }
        else
        {
            gSlowDisc = 1;
            int failedA = 0, failedB = 0;
            std::thread a([&] { failedA = merges("a"); });
            std::thread b([&] { failedB = merges("b"); });
            a.join();
            b.join();
            gSlowDisc = 0;
            EXPECT_EQ(failedA + failedB, 0);
        }
        const std::string text = ReadWholeFile(path);
        for (const char* who : {"a", "b"})
            for (int i = 0; i < kMerges; ++i)
                EXPECT_EQ(CountLines(text, who + std::to_string(i)), 1) << who << i;
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".savelock", "processes.xml", "threads.xml"}));
}

namespace
{
// What came of a held saver's child: its exit status, or 128 + the signal that ended it.
int WaitStatus(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return 1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The exit status of a child that could make no PID namespace.
constexpr int kNoNamespace = 77;

bool WriteProcFile(const char* path, const std::string& text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = RealWrite(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
}

// A user namespace of the process's own, in which it may make a PID namespace without being root outside:
// its user and group are mapped to themselves outside, so the files it makes are the user's.
bool EnterOwnUserNamespace()
{
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    return unshare(CLONE_NEWUSER) == 0 && WriteProcFile("/proc/self/setgroups", "deny") &&
           WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

struct HeldSaver
{
    pid_t child = -1;  // the process the test waits for; it ends when the saver has
    long saver = -1;   // the saver's process id here
    int gate = -1;     // a byte written lets the saver go on
    int childStatus = -1;
};

// Starts a saver of text at path that stops before writing its bytes, and waits until it is there. In
// another PID namespace its process id there is inner (the namespace's init makes the saver with it, so that
// the id names no process of this namespace). saver stays -1 when it did not come (childStatus tells why).
HeldSaver StartHeldSaver(const std::string& path, const std::string& text, bool otherNamespace, pid_t inner)
{
    int ready[2], gate[2];
    HeldSaver held;
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(gate, O_CLOEXEC) != 0)
        return held;
    held.child = fork();
    if (held.child == 0)
    {
        close(ready[0]);
        close(gate[1]);
        if (otherNamespace)
        {
            if (unshare(CLONE_NEWPID) != 0 &&
                !(errno == EPERM && EnterOwnUserNamespace() && unshare(CLONE_NEWPID) == 0))
                _exit(kNoNamespace);
            const pid_t init = fork();  // process 1 of the new namespace
            if (init < 0)
                _exit(kNoNamespace);
            if (init > 0)
                _exit(WaitStatus(init));
            // The next process made gets the id after the last one handed out (best effort: without the
            // right the saver gets 2, which this namespace's kernel thread holds).
            WriteProcFile("/proc/sys/kernel/ns_last_pid", std::to_string(inner - 1));
            const pid_t saver = fork();
            if (saver < 0)
                _exit(1);
            if (saver > 0)
                _exit(WaitStatus(saver));
        }
        gReadyFd = ready[1];
        gGateFd = gate[0];
        _exit(Zek::SaveFile(path.c_str(), text.data(), static_cast<int>(text.size())) ? 0 : 1);
    }
    close(ready[1]);
    close(gate[0]);
    held.gate = gate[1];
    std::string line;
    char c = 0;
    while (read(ready[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(ready[0]);
    if (c == '\n')
        held.saver = std::strtol(line.c_str(), nullptr, 10);
    else
        held.childStatus = WaitStatus(held.child);
    return held;
}

// The names in the folder that begin with the text.
std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& start)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(start, 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}
}  // namespace

// A save removes the temporary files other saves of the file left behind, and only those: a saver that still
// writes holds a lock on its file, which means the same in this process's PID namespace and in another (a
// sandboxed second game, a container), where its process id names no process here or another one. Each row
// holds a saver in another process just before it writes, saves the file here, then lets the saver finish
// or kills it: a finishing saver's save succeeds and its text stays, a killed one's file is gone.
TEST(ConcurrentSave, ASaverElsewhereKeepsItsFileAndADeadOnesIsRemoved)
{
    struct Case
    {
        const char* what;
        bool otherNamespace;
        bool killed;
    };
    const Case cases[] = {
        {"a saver in this PID namespace, finishing", false, false},
        {"a saver in this PID namespace, killed", false, true},
        {"a saver in another PID namespace, finishing", true, false},
        {"a saver in another PID namespace, killed", true, true},
    };
    ScratchDir dir("zel_save_held_");
    const std::string theirs(40 * 1024, 't');
    const std::string mine(24 * 1024, 'm');
    std::string noNamespace;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("shared.xml");
        WriteWholeFile(path, "old");
        // An id no process of this namespace has (the system hands it out again only after a while).
        const pid_t gone = fork();
        if (gone == 0)
            _exit(0);
        ASSERT_GT(gone, 0);
        ASSERT_EQ(WaitStatus(gone), 0);

        HeldSaver held = StartHeldSaver(path, theirs, c.otherNamespace, gone);
        ASSERT_GT(held.child, 0);
        if (held.saver < 0 && held.childStatus == kNoNamespace)
        {
            noNamespace = "no PID namespace could be made (not root, and no user namespace allowed)";
            close(held.gate);
            continue;
        }
        ASSERT_GT(held.saver, 0) << "the saver ended with " << held.childStatus;
        const std::vector<std::string> temps = NamesStartingWith(dir.Path(), "shared.xml.tmp-");
        ASSERT_EQ(temps.size(), 1u);
        const long named = std::strtol(temps[0].c_str() + std::strlen("shared.xml.tmp-"), nullptr, 10);
        if (c.otherNamespace)
        {
            EXPECT_NE(named, held.saver) << "the saver's id there is not its id here";
        }
        if (c.killed)
        {
            ASSERT_EQ(kill(static_cast<pid_t>(held.saver), SIGKILL), 0);
            EXPECT_EQ(WaitStatus(held.child), 128 + SIGKILL);
        }

        ASSERT_TRUE(Zek::SaveFile(path.c_str(), mine.data(), static_cast<int>(mine.size())));
        EXPECT_EQ(ReadWholeFile(path), mine);
        EXPECT_EQ(NamesStartingWith(dir.Path(), "shared.xml.tmp-").size(), c.killed ? 0u : 1u)
            << "a killed saver's file is removed, a live one's stays";

        if (!c.killed)
        {
            ASSERT_EQ(RealWrite(held.gate, "g", 1), 1);
            EXPECT_EQ(WaitStatus(held.child), 0) << "the held save succeeds";
            EXPECT_EQ(ReadWholeFile(path), theirs);
        }
        close(held.gate);
        EXPECT_EQ(NamesStartingWith(dir.Path(), "shared.xml").size(), 1u) << "nothing of the saves is left";
    }
    if (!noNamespace.empty())
        GTEST_SKIP() << noNamespace << ": the rows in this namespace passed, the others did not run";
}
