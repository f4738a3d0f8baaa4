#pragma once
// A folder on a full disc, for the tests of what the savers do when a write fails. Two ways to fill it:
//
//   FULL_DISK_TMPFS        a small tmpfs mounted over the folder in a private mount namespace (a user
//                          namespace too when not root), filled to the last byte. Namespaces live with a
//                          process, so the case runs in a child made with fork; the child sends its
//                          findings back through a pipe. Where no namespace can be made (a container
//                          without user namespaces) the run says why, and the test reports itself skipped.
//   FULL_DISK_SIZE_LIMIT   the process's file-size limit (RLIMIT_FSIZE) set to 0 in the test's own process:
//                          every write to a regular file then fails ("File too large"), as on a full disc,
//                          without privileges, so the same case runs on every machine.
//
// The case writes the files that must survive first, then calls fill(); from there on nothing more fits.
// It records what it finds through FullDiskChecks rather than through GoogleTest's macros, which would not
// reach the parent from the child. Header-only, free of the engine.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

enum FullDiskWay
{
    FULL_DISK_TMPFS,
    FULL_DISK_SIZE_LIMIT,
};

inline const char* FullDiskWayName(FullDiskWay way)
{
    return way == FULL_DISK_TMPFS ? "tmpfs" : "size_limit";
}

// What a case found: one text per failed expectation.
class FullDiskChecks
{
public:
    void Expect(bool ok, const std::string& what)
    {
        if (!ok)
            failures.push_back(what);
    }
    std::vector<std::string> failures;
};

struct FullDiskRun
{
    std::string skipped;                // why the disc could not be made; empty when the case ran
    std::vector<std::string> failures;  // what the case found wrong
};

// The case: folder (no trailing '/'), fill (call once the files that must survive are written) and the
// checks to record into.
using FullDiskCase =
    std::function<void(const std::string& folder, const std::function<void()>& fill, FullDiskChecks& checks)>;

namespace full_disk_detail
{

inline bool WriteText(const char* path, const std::string& text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// In the child: a mount namespace of its own (with a user namespace when needed), a tmpfs of the size (a
// megabyte unless told) over the folder. Empty on success, else why not.
inline std::string MountTmpfs(const std::string& folder, const std::string& size = "1m")
{
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0)
    {
        // The same ids inside, so the files keep their owner; the creator holds the namespace's rights.
        WriteText("/proc/self/setgroups", "deny");
        if (!WriteText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !WriteText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            return std::string("no id map for the user namespace: ") + std::strerror(errno);
    }
    else if (uid != 0 || unshare(CLONE_NEWNS) != 0)
    {
        return std::string("no private mount namespace (unshare): ") + std::strerror(errno);
    }
    // Nothing mounted here may reach the machine's own namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("mounts could not be made private: ") + std::strerror(errno);
    const std::string options = "size=" + size + ",mode=0700";
    if (mount("zel_full_disk", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return std::string("no tmpfs could be mounted: ") + std::strerror(errno);
    return std::string();
}

// Fills the file system under folder to its last byte with one file, "filler".
inline void FillTmpfs(const std::string& folder, FullDiskChecks& checks)
{
    const std::string path = folder + "/filler";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    checks.Expect(fd >= 0, "the filler file could be made");
    if (fd < 0)
        return;
    static char block[65536];
    for (size_t size = sizeof(block); size > 0; size /= 2)
        while (write(fd, block, size) == static_cast<ssize_t>(size))
        {
        }
    checks.Expect(write(fd, block, 1) < 0 && errno == ENOSPC, "the tmpfs is full");
    close(fd);
}

inline void SendLine(int fd, const std::string& line)
{
    std::string text = line;
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    text += '\n';
    for (size_t done = 0; done < text.size();)
    {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// How many threads of this process other than the caller are on a processor or waiting for one (not asleep).
inline int OtherThreadsAwake()
{
    const std::string self = std::to_string(static_cast<long>(syscall(SYS_gettid)));
    int awake = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
    {
        if (task.path().filename() == self)
            continue;
        char stat[512] = {};
        const int fd = open((task.path() / "stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;  // the thread has ended
        const ssize_t n = read(fd, stat, sizeof(stat) - 1);
        close(fd);
        // The state follows the name in brackets, which may hold blanks and brackets of its own.
        const char* state = n > 0 ? std::strrchr(stat, ')') : nullptr;
        if (state && state[1] == ' ' && (state[2] == 'R' || state[2] == 'D'))
            ++awake;
    }
    return awake;
}

// The child of a fork has the caller's thread alone, with every lock as the other threads held it: a lock
// taken by a thread in the middle of an allocation stays taken there for good. The C library makes its own
// allocator safe across a fork; a sanitizer's allocator is not always, and a server a test has just made
// allocates while its thread starts. So the fork waits until the other threads are asleep (in a poll, a
// wait), a few seconds at most: a thread that is busy for longer is no server starting up.
inline void WaitForOtherThreadsAsleep()
{
    WaitFor([] { return OtherThreadsAwake() == 0; }, std::chrono::seconds(5), std::chrono::milliseconds(1));
}

inline FullDiskRun RunInTmpfs(const FullDiskCase& body, const std::string& size = "1m")
{
    FullDiskRun run;
    ScratchDir dir("zel_full_disk_");
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
    {
        run.failures.push_back("no pipe to the child");
        return run;
    }
    std::fflush(nullptr);
    WaitForOtherThreadsAsleep();
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer ends a child forked beside other threads as soon as it starts one of its own: what the
    // child writes to its error output is kept to tell that from a failure.
    std::FILE* childErrors = std::tmpfile();
#endif
    const pid_t child = fork();
    if (child == 0)
    {
        close(pipeEnds[0]);
#if defined(__SANITIZE_THREAD__)
        if (childErrors)
            dup2(fileno(childErrors), 2);
#endif
        const std::string refused = MountTmpfs(dir.Path(), size);
        if (!refused.empty())
        {
            SendLine(pipeEnds[1], "SKIP " + refused);
            _exit(0);
        }
        FullDiskChecks checks;
        body(
            dir.Path(), [&] { FillTmpfs(dir.Path(), checks); }, checks);
        for (const std::string& failure : checks.failures)
            SendLine(pipeEnds[1], "FAIL " + failure);
        SendLine(pipeEnds[1], "DONE");
        // The mount goes with the namespace; nothing of the parent's is to be cleaned up from here.
        _exit(0);
    }
    close(pipeEnds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof(buffer))) != 0;)
    {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
#if defined(__SANITIZE_THREAD__)
    if (childErrors)
    {
        std::string errors;
        std::rewind(childErrors);
        for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), childErrors)) > 0;)
            errors.append(buffer, n);
        std::fclose(childErrors);
        std::fputs(errors.c_str(), stderr);
        if (errors.find("starting new threads after multi-threaded fork is not supported") != std::string::npos &&
            errors.find("WARNING: ThreadSanitizer") == std::string::npos)
        {
            run.skipped = "the thread sanitizer starts no thread in a child forked beside other threads";
            return run;
        }
    }
#endif

    bool done = false;
    for (size_t start = 0; start < text.size();)
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.rfind("SKIP ", 0) == 0)
            run.skipped = line.substr(5);
        else if (line.rfind("FAIL ", 0) == 0)
            run.failures.push_back(line.substr(5));
        else if (line == "DONE")
            done = true;
        start = end + 1;
    }
    if (run.skipped.empty() && (!done || !WIFEXITED(status) || WEXITSTATUS(status) != 0))
        run.failures.push_back("the child on the full disc did not finish (status " + std::to_string(status) + ")");
    return run;
}

}  // namespace full_disk_detail

// While it lives, no file of this process grows past the given size: a write past it fails with EFBIG
// ("File too large"; the part below the size is written), as on a disc that is full from there on.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &mBefore);
        // Past the limit the kernel also sends SIGXFSZ, whose default ends the process; ignored, the write
        // fails.
        struct sigaction ignore
        {
        };
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &mPreviousAction);
        rlimit limit = mBefore;
        limit.rlim_cur = bytes;
        mSet = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &mBefore);
        sigaction(SIGXFSZ, &mPreviousAction, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool IsSet() const { return mSet; }

private:
    rlimit mBefore{};
    struct sigaction mPreviousAction
    {
    };
    bool mSet = false;
};

namespace full_disk_detail
{

inline FullDiskRun RunWithSizeLimit(const FullDiskCase& body)
{
    FullDiskRun run;
    ScratchDir dir("zel_full_disk_");
    std::optional<FileSizeLimit> limit;
    FullDiskChecks checks;
    body(
        dir.Path(),
        [&]
        {
            limit.emplace(0);
            checks.Expect(limit->IsSet(), "the file-size limit could be set");
        },
        checks);
    limit.reset();
    run.failures = checks.failures;
    return run;
}

}  // namespace full_disk_detail

// Runs the case on a full disc made the given way.
inline FullDiskRun RunOnFullDisk(FullDiskWay way, const FullDiskCase& body)
{
    return way == FULL_DISK_TMPFS ? full_disk_detail::RunInTmpfs(body) : full_disk_detail::RunWithSizeLimit(body);
}

// Runs the case on a small disc of its own, a tmpfs of the size ("16m"), not filled unless the case calls
// fill. Where no tmpfs can be mounted the run says why (reported as skipped).
inline FullDiskRun RunOnSmallDisc(const std::string& size, const FullDiskCase& body)
{
    return full_disk_detail::RunInTmpfs(body, size);
}

// Hands a run's findings to GoogleTest: skipped with the reason, or one failure per finding.
#define FULL_DISK_REPORT(run)                                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        const FullDiskRun& fullDiskRun_ = (run);                                                                       \
        if (!fullDiskRun_.skipped.empty())                                                                             \
            GTEST_SKIP() << "no full disc of its own here (a tmpfs mounted privately): " << fullDiskRun_.skipped;      \
        for (const std::string& failure_ : fullDiskRun_.failures)                                                      \
            ADD_FAILURE() << failure_;                                                                                 \
    } while (false)
