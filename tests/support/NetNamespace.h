#pragma once
// Runs one case of the test program again in a network namespace of its own, in which only loopback is up: no
// adapter and no address of the machine's, as on a computer with no network. The case calls
// RunCaseInOwnNetNamespace with its own name; the program starts again in the namespace with only that case,
// which finds InOwnNetNamespace true and does its work there. Where no namespace can be made (a container
// without the right to make one) the run says why, and the case reports itself skipped. Header-only, free of
// the engine.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <net/if.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/Wait.h"

// Set in the environment of the program started in the namespace.
constexpr const char* kOwnNetNamespaceVariable = "ZEL_TEST_IN_OWN_NET_NAMESPACE";

inline bool InOwnNetNamespace()
{
    return std::getenv(kOwnNetNamespaceVariable) != nullptr;
}

struct NetNamespaceRun
{
    std::string skipped;    // why no namespace could be made; empty when the case ran
    std::string failed;     // why the program could not be started in it
    bool finished = false;  // the case ended within its net
    int exitCode = -1;      // the program's exit code (0: the case passed); -1 for a signal
};

namespace net_namespace_detail
{

inline bool WriteText(const char* path, const char* text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const size_t length = std::strlen(text);
    const bool ok = write(fd, text, length) == static_cast<ssize_t>(length);
    close(fd);
    return ok;
}

// In the child, between fork and exec: a network namespace of its own (in a user namespace of its own when the
// process may not make one alone, its ids mapped to themselves), loopback up. Null on success, else the step
// that failed. Only calls that are safe after a fork.
inline const char* Enter(const char* uidMap, const char* gidMap)
{
    if (unshare(CLONE_NEWNET) != 0)
    {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            return "unshare";
        WriteText("/proc/self/setgroups", "deny");
        if (!WriteText("/proc/self/uid_map", uidMap) || !WriteText("/proc/self/gid_map", gidMap))
            return "the id maps of the user namespace";
    }
    // A new namespace's loopback is down.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return "a socket";
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up)
    {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        up = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    close(fd);
    return up ? nullptr : "bringing loopback up";
}

// Writes "<kind> <step>: <error>" into the pipe, only with calls that are safe after a fork.
inline void Tell(int fd, const char* kind, const char* step, int error)
{
    const char* text = std::strerror(error);
    for (const char* part : {kind, " ", step, ": ", text})
        (void)!write(fd, part, std::strlen(part));
}

}  // namespace net_namespace_detail

// Starts this program again in a network namespace of its own with only the case named
// ("Suite.Case"), and waits for it (its output goes where this program's does).
inline NetNamespaceRun RunCaseInOwnNetNamespace(const std::string& caseName,
                                                std::chrono::milliseconds timeout = std::chrono::seconds(60))
{
    NetNamespaceRun run;
    // Everything the child needs is made before the fork.
    char self[4096] = {};
    const ssize_t selfLength = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (selfLength <= 0)
    {
        run.skipped = "the test program's own path is unknown";
        return run;
    }
    const std::string filter = "--gtest_filter=" + caseName;
    std::vector<char*> argv = {self, const_cast<char*>(filter.c_str()), nullptr};
    const std::string marker = std::string(kOwnNetNamespaceVariable) + "=1";
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        envp.push_back(*e);
    envp.push_back(const_cast<char*>(marker.c_str()));
    envp.push_back(nullptr);
    const std::string uidMap = std::to_string(geteuid()) + " " + std::to_string(geteuid()) + " 1";
    const std::string gidMap = std::to_string(getegid()) + " " + std::to_string(getegid()) + " 1";
    int why[2];
    if (pipe2(why, O_CLOEXEC) != 0)
    {
        run.skipped = "no pipe to the child";
        return run;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
    {
        close(why[0]);
        if (const char* step = net_namespace_detail::Enter(uidMap.c_str(), gidMap.c_str()))
        {
            net_namespace_detail::Tell(why[1], "skip", step, errno);
            _exit(111);
        }
        execve(self, argv.data(), envp.data());
        net_namespace_detail::Tell(why[1], "fail", "starting the program again", errno);
        _exit(111);
    }
    close(why[1]);
    if (child < 0)
    {
        close(why[0]);
        run.skipped = "no child process";
        return run;
    }
    int status = 0;
    run.finished = WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, timeout);
    if (!run.finished)
    {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    char reason[512] = {};
    const ssize_t n = read(why[0], reason, sizeof(reason) - 1);
    close(why[0]);
    // The pipe closes at the exec: a text in it came from a child that never became the program.
    const std::string told = n > 0 ? std::string(reason, static_cast<size_t>(n)) : std::string();
    if (told.rfind("skip ", 0) == 0)
        run.skipped = told.substr(5);
    else if (!told.empty())
        run.failed = told.substr(5);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
