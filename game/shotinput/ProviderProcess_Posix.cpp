/*
 * Starts programs with posix_spawn and recognises running ones through the /proc folder by
 * comparing resolved executable paths. Process_End relies on Process_IsRunning, whose check also
 * collects an ended child, so its waiting loops do the collecting too. Process_FindByExecutable
 * and Process_RunsExecutable both go through Process_GetExecutable, which refuses other users'
 * processes.
 */
#include "game/shotinput/ProviderProcess.h"

#include "engine/core/Log.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
bool RealPath(const char* path, Zek::CStrL& out)
{
    char resolved[PATH_MAX];
    if (!realpath(path, resolved))
        return false;
    out = resolved;
    return true;
}

// The owner of a process's /proc folder tells its user. When the process is gone, stat fails and
// the answer is false.
bool OwnedByMe(pid_t pid)
{
    char procPath[64];
    std::snprintf(procPath, sizeof(procPath), "/proc/%d", static_cast<int>(pid));
    struct stat info;
    return stat(procPath, &info) == 0 && info.st_uid == getuid();
}
}  // namespace

pid_t Process_Start(const char* path)
{
    char* argv[] = {const_cast<char*>(path), nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number itself instead of setting errno, and unlike
    // posix_spawnp it does not search PATH.
    const int result = posix_spawn(&pid, path, nullptr, nullptr, argv, environ);
    if (result != 0)
    {
        gLog.Error("Could not start %s: %s", path, std::strerror(result));
        return -1;
    }
    return pid;
}

bool Process_IsRunning(pid_t pid)
{
    // To waitpid and kill, zero and negative ids mean process groups or any child, so they must
    // stop here.
    if (pid <= 0)
        return false;
    int status = 0;
    // Gives the id for a child that has ended, 0 for a child still running and -1 for a process
    // that is no child.
    const pid_t waited = waitpid(pid, &status, WNOHANG);
    if (waited == pid)
        return false;
    if (waited == 0)
        return true;
    // Not a child of this process: it runs while it can be signalled.
    return kill(pid, 0) == 0 || errno == EPERM;
}

bool Process_End(pid_t pid, int timeoutMs)
{
    if (!Process_IsRunning(pid))
        return false;
    kill(pid, SIGTERM);
    // One check every 10 ms: a timeoutMs of 1000 gives 100 checks before force is used.
    for (int waited = 0; waited < timeoutMs; waited += 10)
    {
        if (!Process_IsRunning(pid))
            return true;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    // A killed process takes a moment to go; up to 100 checks, about a second, let a child be
    // collected.
    for (int i = 0; i < 100 && Process_IsRunning(pid); ++i)
        usleep(10000);
    return true;
}

bool Process_GetExecutable(pid_t pid, Zek::CStrL& path)
{
    if (pid <= 0 || !OwnedByMe(pid))
        return false;
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/%d/exe", static_cast<int>(pid));
    return RealPath(link, path);
}

bool Process_RunsExecutable(pid_t pid, const char* path)
{
    Zek::CStrL wanted;
    Zek::CStrL actual;
    return RealPath(path, wanted) && Process_GetExecutable(pid, actual) && actual == wanted;
}

pid_t Process_FindByExecutable(const char* path)
{
    Zek::CStrL wanted;
    if (!RealPath(path, wanted))
        return -1;
    DIR* folder = opendir("/proc");
    if (!folder)
        return -1;
    pid_t found = -1;
    while (const dirent* entry = readdir(folder))
    {
        char* end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        // Entries that are not processes, such as "self", leave end on a character that is no
        // digit.
        if (!end || *end != 0 || number <= 0 || number == getpid())
            continue;
        Zek::CStrL actual;
        if (Process_GetExecutable(static_cast<pid_t>(number), actual) && actual == wanted)
        {
            found = static_cast<pid_t>(number);
            break;
        }
    }
    closedir(folder);
    return found;
}
