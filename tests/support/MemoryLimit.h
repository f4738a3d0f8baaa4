#pragma once
// Runs a piece of a test in a child process whose address space may grow only a little (RLIMIT_AS): what an
// allocation that fails does to the code under test, without starving the machine. The child reports by its
// exit status; what it logs goes where the test's log goes, for the parent to read.
//
// Sanitizer builds reserve terabytes of shadow memory at start, so a limit on the address space means
// nothing there: MemoryLimitWorks() is false and the cases skip.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

inline bool MemoryLimitWorks()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}

// The process's address space now, in bytes (0 when it cannot be read).
inline int64_t AddressSpaceBytes()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    int64_t kb = 0;
    while (std::fgets(line, sizeof(line), f))
        if (std::strncmp(line, "VmSize:", 7) == 0)
            kb = std::atoll(line + 7);
    std::fclose(f);
    return kb * 1024;
}

// Runs body in a child whose address space may grow by headroom bytes; the child's exit status: 0 when body
// returned true, 1 when false, 128 + the signal when it was killed (an abort is 134).
inline int RunWithMemoryLimit(int64_t headroom, const std::function<bool()>& body)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
    {
        const rlim_t limit = static_cast<rlim_t>(AddressSpaceBytes() + headroom);
        const struct rlimit r = {limit, limit};
        if (setrlimit(RLIMIT_AS, &r) != 0)
            _exit(2);
        const bool passed = body();
        std::fflush(nullptr);
        _exit(passed ? 0 : 1);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
