/*
 * Finds helper programs, starts them, and builds the link opener and the file dialog on top of
 * that. Both callers go through the current spawner pointer: they first look a program up, then
 * run it with a vector whose first element is the bare program name. Passing an output string
 * decides the mode: without one the child's id joins a shared list that later starts sweep, with
 * one the call blocks until the child ends. The list and the pointer have no locking.
 */
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/PlatformShell.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
constexpr size_t kMaxOutputBytes = 64 * 1024;
constexpr size_t kMaxUrlLength = 2048;

// Programs started to run on by themselves; reaped whenever another one starts, so none stays a zombie for
// long.
std::vector<pid_t> gDetached;

// Polls each child without blocking. An entry goes when its child has ended, or when the system no
// longer knows it as our child (ECHILD); otherwise it would stay in the list forever. After an
// erase the index stands still, because the next entry has moved into its place.
void ReapDetached()
{
    for (size_t i = 0; i < gDetached.size();)
    {
        int status = 0;
        const pid_t done = waitpid(gDetached[i], &status, WNOHANG);
        if (done == gDetached[i] || (done < 0 && errno == ECHILD))
            gDetached.erase(gDetached.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

int WaitForChild(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
    {
        if (errno != EINTR)
            return -1;
    }
    // A child killed by a signal has no exit status, so it answers -1, just like a failed wait.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CPosixSpawner : public IProgramSpawner
{
public:
    std::string Find(const char* program) override
    {
        // A name with a slash is refused, so a match always lies directly in one of the searched
        // folders.
        if (!program || !program[0] || std::strchr(program, '/'))
            return std::string();
        const char* path = std::getenv("PATH");
        std::string folders = path && path[0] ? path : "/usr/local/bin:/usr/bin:/bin";
        size_t start = 0;
        while (start <= folders.size())
        {
            size_t end = folders.find(':', start);
            if (end == std::string::npos)
                end = folders.size();
            const std::string folder = folders.substr(start, end - start);
            // Only absolute folders: a relative entry would find programs in the game's own folder.
            if (!folder.empty() && folder[0] == '/')
            {
                const std::string candidate = folder + "/" + program;
                struct stat info;
                // Folders can carry the execute permission too, hence the regular-file test beside
                // access.
                if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                    access(candidate.c_str(), X_OK) == 0)
                    return candidate;
            }
            // For "/a:/b" the start goes 0, 3, 6; 6 is past the length of 5 and ends the loop.
            start = end + 1;
        }
        return std::string();
    }

    int Run(const std::string& path, const std::vector<std::string>& argv, std::string* output) override
    {
        ReapDetached();
        // These pointers borrow the strings in argv, which outlive the spawn call; the vector must
        // end with a null pointer.
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);

        int pipeFds[2] = {-1, -1};
        // Close-on-exec keeps the pipe's own descriptors out of started programs; the duplicate
        // made as descriptor 1 does not inherit that flag.
        if (output && pipe2(pipeFds, O_CLOEXEC) != 0)
            return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (output)
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        pid_t pid = -1;
        const int result = posix_spawn(&pid, path.c_str(), &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its write end, or the read loop below would never see the end of
        // the output.
        if (output)
            close(pipeFds[1]);
        if (result != 0)
        {
            if (output)
                close(pipeFds[0]);
            // posix_spawn returns the error number itself, so errno is not consulted.
            gLog.Warning("Could not start '%s': %s", path.c_str(), std::strerror(result));
            return -1;
        }
        if (!output)
        {
            gDetached.push_back(pid);
            return 0;
        }
        output->clear();
        char buffer[4096];
        for (;;)
        {
            const ssize_t n = read(pipeFds[0], buffer, sizeof(buffer));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            // Read on past the limit so the program is never stuck on a full pipe; keep only the start.
            const size_t room = kMaxOutputBytes - std::min(kMaxOutputBytes, output->size());
            // With 65000 bytes kept and 4096 just read, room is 536: only those are added, and
            // later reads add nothing.
            output->append(buffer, std::min(room, static_cast<size_t>(n)));
        }
        // Closed before the wait: if reading broke off on an error, a child still writing gets a
        // broken pipe instead of blocking on a full one.
        close(pipeFds[0]);
        return WaitForChild(pid);
    }
};

CPosixSpawner gPosixSpawner;
// Never null, since setting null restores the built-in one.
IProgramSpawner* gSpawner = &gPosixSpawner;

bool StartsWithNoCase(const char* text, const char* prefix)
{
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// A web link that may be handed to the opener: http or https, printable, no blanks, not too long.
bool IsOpenableUrl(const char* url)
{
    if (!url)
        return false;
    const size_t length = std::strlen(url);
    if (length == 0 || length > kMaxUrlLength)
        return false;
    if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://"))
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        // Accepts 0x21 to 0x7e only, so non-ASCII characters must arrive percent-encoded.
        if (c <= 0x20 || c >= 0x7f)
            return false;
    }
    // Something must follow the scheme.
    return std::strchr(url, ':')[3] != 0;
}
}  // namespace

void Platform_SetSpawner(IProgramSpawner* spawner)
{
    // Only the pointer is kept: a replacement must outlive its use or be reset first.
    gSpawner = spawner ? spawner : &gPosixSpawner;
}

IProgramSpawner& Platform_GetSpawner()
{
    return *gSpawner;
}

bool Platform_OpenUrl(const char* url)
{
    if (!IsOpenableUrl(url))
    {
        gLog.Warning("Not opening '%.80s': only http and https links are opened", url ? url : "");
        return false;
    }
    const std::string opener = gSpawner->Find("xdg-open");
    if (opener.empty())
    {
        gLog.Printf("Cannot open '%s': xdg-open is not installed\n", url);
        return false;
    }
    // Success means the opener started; its own exit status is never looked at.
    return gSpawner->Run(opener, {"xdg-open", url}, nullptr) == 0;
}

// Prefers zenity and falls back to kdialog, blocking the caller until the dialog closes. The
// unnamed parameters are ignored. Once the buffer is accepted, every false return leaves it an
// empty string.
bool ChooseFileDialog(char* fileBuffer, int bufferSize, const char*, const char* initialFolder, bool, const char* title,
                      void*)
{
    if (!fileBuffer || bufferSize <= 0)
        return false;
    fileBuffer[0] = 0;
    const std::string heading = title ? title : "";
    const std::string folder = initialFolder ? initialFolder : "";

    std::vector<std::string> argv;
    std::string program = gSpawner->Find("zenity");
    if (!program.empty())
    {
        argv = {"zenity", "--file-selection", "--title=" + heading};
        // The trailing slash makes zenity open the folder itself: "/home/a" becomes "/home/a/",
        // not a preselected file named "a".
        if (!folder.empty())
            argv.push_back("--filename=" + folder + (folder.back() == '/' ? "" : "/"));
    }
    else
    {
        program = gSpawner->Find("kdialog");
        if (program.empty())
        {
            gLog.Printf("No file dialog: neither zenity nor kdialog is installed\n");
            return false;
        }
        // The folder is an argument of its own; "--" keeps one that starts with '-' from being an option.
        argv = {"kdialog", "--title", heading, "--getopenfilename", "--", folder.empty() ? "." : folder};
    }

    std::string answer;
    const int status = gSpawner->Run(program, argv, &answer);
    if (status != 0)
        return false;  // cancelled, or the dialog failed
    // The chosen file is the first line.
    const size_t end = answer.find('\n');
    if (end != std::string::npos)
        answer.resize(end);
    if (answer.empty())
        return false;
    // The terminator needs a place too: a buffer of 260 takes at most 259 characters. A longer
    // path is refused, as a shortened one would name a different file.
    if (answer.size() + 1 > static_cast<size_t>(bufferSize))
    {
        gLog.Warning("The chosen file's name is longer than %d characters: not taken", bufferSize - 1);
        return false;
    }
    std::memcpy(fileBuffer, answer.c_str(), answer.size() + 1);
    return true;
}
