#include "engine/core/Platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <malloc.h>
#include <strings.h>
#include <sys/auxv.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/File.h"
#include "engine/core/Log.h"

TimerStart gTimerStart;

namespace
{

// The file-creation mask's holders (CPlatformOwnerOnlyFiles). The epoch moves as the first holder comes and
// as the last one goes, so that a creation can tell whether the mask may have been the holders' at its moment.
std::mutex gMaskLock;
int gMaskHolders = 0;            // under gMaskLock
mode_t gMaskFound = 0;           // the mask the first holder found, under gMaskLock
std::atomic<int> gMaskHeld{0};   // whether a holder holds it (read without the lock)
std::atomic<unsigned> gMaskEpoch{0};
std::atomic<mode_t> gUserMask{[]
                              {
                                  // Read as the program starts, before any thread runs.
                                  const mode_t mask = umask(022);
                                  umask(mask);
                                  return mask;
                              }()};

// Watches the mask over one creation of the platform layer's own.
class MaskWatch
{
public:
    MaskWatch() : mEpoch(gMaskEpoch.load()) {}
    // Whether what was made since the watch began may have been made under a holder's mask.
    bool MayBeNarrowed() const { return gMaskHeld.load() != 0 || gMaskEpoch.load() != mEpoch; }
    // Gives an open file or folder just made with the rights asked for the rights the user's mask leaves of
    // them, when a holder's mask may have narrowed them more.
    void Widen(int fd, mode_t asked) const
    {
        if (fd < 0 || !MayBeNarrowed())
            return;
        const mode_t mode = asked & ~gUserMask.load() & 0777;
        struct stat st;
        if (fstat(fd, &st) == 0 && (st.st_mode & 0777) != mode)
            fchmod(fd, mode);
    }

private:
    unsigned mEpoch;
};

bool EndsWithSeparator(const char* text)
{
    const size_t n = strlen(text);
    return n > 0 && (text[n - 1] == '/' || text[n - 1] == '\\');
}

// Writes a text with write(2) only: the crash path may run inside a signal handler.
void WriteRaw(int fd, const char* text)
{
    size_t n = strlen(text);
    while (n > 0)
    {
        const ssize_t w = write(fd, text, n);
        if (w <= 0)
            return;
        text += w;
        n -= static_cast<size_t>(w);
    }
}

void WriteNumber(int fd, unsigned long long value, int base)
{
    char digits[32];
    int i = 0;
    do
    {
        const int d = static_cast<int>(value % static_cast<unsigned>(base));
        digits[i++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        value /= static_cast<unsigned>(base);
    } while (value != 0 && i < 31);
    char text[34];
    int n = 0;
    if (base == 16)
    {
        text[n++] = '0';
        text[n++] = 'x';
    }
    while (i > 0)
        text[n++] = digits[--i];
    text[n] = 0;
    WriteRaw(fd, text);
}

const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void OnFatalSignal(int sig, siginfo_t* info, void*)
{
    CrashInfo crash{sig, info ? info->si_addr : nullptr};
    // The log's last lines before the dump: they tell what led to the crash.
    Zek::CLog::WritePendingOnCrash();
    CrashDumpFilter(&crash);
    // The handler was installed for one shot: the default action now ends the process.
    raise(sig);
}

}  // namespace

void SleepMs(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    timespec t{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR)
    {
    }
}

int ShowMessageBox(const char* caption, const char* text)
{
    fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
    fflush(stderr);
    return 1;
}

void InstallCrashHandler()
{
    // A stack of its own, so that a stack overflow can still be reported.
    static char altStack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof(altStack);
    sigaltstack(&ss, nullptr);

    // The first backtrace() loads the unwinder library; doing that inside the handler can deadlock when
    // the signal arrives while the program itself is loading a library. Load it now.
    void* warmUp[1];
    backtrace(warmUp, 1);

    struct sigaction sa
    {
    };
    sa.sa_sigaction = OnFatalSignal;
    sa.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kCrashSignals)
        sigaction(sig, &sa, nullptr);
}

int CrashDumpFilter(const CrashInfo* info)
{
    // Built without allocation: this may run in a signal handler on a broken heap.
    char path[4096];
    const char* root = Zek::gWriteRoot.GetBuffer();
    const size_t rootLength = strnlen(root, sizeof(path) - 32);
    memcpy(path, root, rootLength);
    size_t n = rootLength;
    if (n > 0 && path[n - 1] != '/' && path[n - 1] != '\\')
        path[n++] = '/';
    memcpy(path + n, "minidump.dmp", 13);
    for (size_t i = 0; i < n; ++i)
        if (path[i] == '\\')
            path[i] = '/';

    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return 0;
    WriteRaw(fd, "minidump\n");
    if (info)
    {
        WriteRaw(fd, "signal ");
        WriteNumber(fd, static_cast<unsigned>(info->signal), 10);
        WriteRaw(fd, "\naddress ");
        WriteNumber(fd, reinterpret_cast<uintptr_t>(info->address), 16);
        WriteRaw(fd, "\n");
    }
    WriteRaw(fd, "backtrace\n");
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, fd);
    close(fd);
    return 0;
}

void FindFiles(const char* folder, const char* pattern, bool withFolder, Zek::TArray<Zek::CStrL>* files,
               Zek::TArray<Zek::CStrL>* folders, int options)
{
    if (!folder)
        folder = "";
    if (!pattern || !pattern[0])
        pattern = "*";

    Zek::CStrL prefix;
    if (withFolder)
    {
        prefix = folder;
        if (!EndsWithSeparator(folder))
            prefix.AppendChar('/');
    }

    Zek::CStrL dirPath(folder[0] ? folder : ".");
    Platform_FixSlashes(&dirPath[0]);
    DIR* dir = opendir(dirPath.GetBuffer());
    if (!dir)
    {
        Zek::CStrL found;
        if (!Platform_FindPathNoCase(dirPath.GetBuffer(), found))
            return;
        dirPath = found;
        dir = opendir(dirPath.GetBuffer());
        if (!dir)
            return;
    }

    while (const dirent* entry = readdir(dir))
    {
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        if (name[0] == '.' && !(options & FINDFILES_HIDDEN))
            continue;
        if (fnmatch(pattern, name, FNM_CASEFOLD) != 0)
            continue;

        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK)
        {
            Zek::CStrL full(dirPath);
            full.AppendChar('/');
            full.Append(name);
            struct stat st;
            isFolder = stat(full.GetBuffer(), &st) == 0 && S_ISDIR(st.st_mode);
        }

        Zek::TArray<Zek::CStrL>* list = isFolder ? folders : files;
        if (!list)
            continue;
        Zek::CStrL item(prefix);
        item.Append(name);
        list->Add() = item;
    }
    closedir(dir);
}

namespace
{

// A file modified this recently could be written again within the same tick of its time stamp (coarse
// clocks, and file systems that keep two-second times).
constexpr int64_t kUnsettledNs = 3000000000LL;

uint64_t MixBits(uint64_t h)
{
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBULL;
    return h ^ (h >> 31);
}

int64_t Nanoseconds(const timespec& t)
{
    return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Entries are summed, not chained, so the fingerprint does not depend on the order they are listed in.
struct StampSum
{
    uint64_t sum = 0;
    int64_t newestNs = INT64_MIN;

    void Add(uint64_t salt, const char* name, const struct stat& st)
    {
        uint64_t h = 0xCBF29CE484222325ULL ^ salt;
        for (const char* p = name; *p; ++p)
            h = (h ^ static_cast<unsigned char>(*p)) * 0x100000001B3ULL;
        h = MixBits(h ^ static_cast<uint64_t>(st.st_mode & S_IFMT));
        h = MixBits(h ^ static_cast<uint64_t>(st.st_size));
        h = MixBits(h ^ static_cast<uint64_t>(st.st_ino));
        h = MixBits(h ^ static_cast<uint64_t>(Nanoseconds(st.st_mtim)));
        h = MixBits(h ^ static_cast<uint64_t>(Nanoseconds(st.st_ctim)));
        sum += h;
        const int64_t modified = Nanoseconds(st.st_mtim);
        if (modified > newestNs)
            newestNs = modified;
    }
};

// Adds the visible entries of an open folder; sub-folders too (with their own entries) when asked.
void StampEntries(DIR* dir, const char* pattern, bool subFolders, uint64_t salt, StampSum& stamp)
{
    const int fd = dirfd(dir);
    while (const dirent* entry = readdir(dir))
    {
        const char* name = entry->d_name;
        if (name[0] == '.')
            continue;
        struct stat st;
        if (fstatat(fd, name, &st, 0) != 0)
            continue;
        const bool isFolder = S_ISDIR(st.st_mode);
        if (isFolder ? !subFolders : fnmatch(pattern, name, FNM_CASEFOLD) != 0)
            continue;
        stamp.Add(salt, name, st);
        if (!isFolder)
            continue;
        const int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* subDir = sub >= 0 ? fdopendir(sub) : nullptr;
        if (!subDir)
        {
            if (sub >= 0)
                close(sub);
            continue;
        }
        StampSum inner;
        StampEntries(subDir, "*", false, MixBits(salt ^ static_cast<uint64_t>(st.st_ino) ^ 0x5F0D3A1ULL), inner);
        closedir(subDir);
        stamp.sum += MixBits(inner.sum);
        if (inner.newestNs > stamp.newestNs)
            stamp.newestNs = inner.newestNs;
    }
}

}  // namespace

uint64_t Platform_FolderStamp(const char* folder, const char* pattern, bool subFolders, bool* settled)
{
    if (settled)
        *settled = true;
    if (!pattern || !pattern[0])
        pattern = "*";
    Zek::CStrL dirPath(folder && folder[0] ? folder : ".");
    Platform_FixSlashes(&dirPath[0]);
    DIR* dir = opendir(dirPath.GetBuffer());
    if (!dir)
    {
        Zek::CStrL found;
        if (!Platform_FindPathNoCase(dirPath.GetBuffer(), found) || !(dir = opendir(found.GetBuffer())))
            return 0;
    }
    StampSum stamp;
    StampEntries(dir, pattern, subFolders, 0, stamp);
    closedir(dir);

    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (settled && stamp.newestNs != INT64_MIN && stamp.newestNs > Nanoseconds(now) - kUnsettledNs)
        *settled = false;
    // A listed folder never gives 0, even an empty one.
    const uint64_t result = MixBits(stamp.sum ^ 0x9E3779B97F4A7C15ULL);
    return result ? result : 1;
}

uint64_t Platform_FileStamp(const char* path, bool* settled)
{
    if (settled)
        *settled = true;
    Zek::CStrL filePath(path ? path : "");
    if (filePath.IsEmpty())
        return 0;
    Platform_FixSlashes(&filePath[0]);
    struct stat st;
    if (stat(filePath.GetBuffer(), &st) != 0)
        return 0;
    StampSum stamp;
    stamp.Add(0, "", st);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (settled && stamp.newestNs > Nanoseconds(now) - kUnsettledNs)
        *settled = false;
    const uint64_t result = MixBits(stamp.sum ^ 0x9E3779B97F4A7C15ULL);
    return result ? result : 1;
}

CFolderWatch::~CFolderWatch()
{
    Close();
}

void CFolderWatch::Close()
{
    if (mHandle >= 0)
        close(mHandle);
    mHandle = -1;
    mChanged = true;
}

void CFolderWatch::Watch(const Zek::TArray<Zek::CStrL>& folders)
{
    Close();
    mHandle = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (mHandle < 0)
        return;
    const uint32_t events = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                            IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    mChanged = false;
    for (const Zek::CStrL& folder : folders)
    {
        Zek::CStrL path(folder.IsEmpty() ? "." : folder.GetBuffer());
        Platform_FixSlashes(&path[0]);
        if (inotify_add_watch(mHandle, path.GetBuffer(), events) < 0)
            mChanged = true;
    }
}

bool CFolderWatch::Changed()
{
    if (mHandle < 0)
        return true;
    // Any event counts (an overflow of the queue too); the queue is emptied so it cannot fill up.
    alignas(inotify_event) char buffer[4096];
    for (;;)
    {
        const ssize_t n = read(mHandle, buffer, sizeof(buffer));
        if (n > 0)
        {
            mChanged = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    return mChanged;
}

Zek::CStrL GetCurrentFolder()
{
    char buffer[4096];
    if (!getcwd(buffer, sizeof(buffer)))
        return Zek::CStrL();
    return Zek::CStrL(buffer);
}

namespace
{
// The folder part of an absolute path: up to its last '/', that one left out ("/" for a name in the root).
std::string FolderOfPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string JoinPath(const std::string& folder, const char* name)
{
    return folder == "/" ? folder + name : folder + "/" + name;
}

// The folder as the current folder will name it: every link, "." and ".." resolved.
Zek::CStrL RealFolder(const std::string& folder)
{
    char real[PATH_MAX + 1];
    return Zek::CStrL(realpath(folder.c_str(), real) ? real : folder.c_str());
}
}  // namespace

namespace
{
// The folder of the name, or of a name its links lead to in turn, that holds the marker (holds set); else the
// folder of the file the name comes to; empty when nothing can be told.
Zek::CStrL ProgramFolderOfName(const char* name, const char* marker, bool& holds)
{
    holds = false;
    std::string path = name;
    if (path[0] != '/')
    {
        const Zek::CStrL current = GetCurrentFolder();
        if (current.IsEmpty())
            return Zek::CStrL();
        path = JoinPath(current.GetBuffer(), name);
    }
    const auto holdsMarker = [&](const std::string& folder)
    {
        struct stat st;
        return !marker || !marker[0] || stat(JoinPath(folder, marker).c_str(), &st) == 0;
    };
    // As many links as the system itself follows in one name.
    for (int links = 0; links <= 40; ++links)
    {
        const std::string folder = FolderOfPath(path);
        if (holdsMarker(folder))
        {
            holds = true;
            return RealFolder(folder);
        }
        char target[PATH_MAX + 1];
        const ssize_t length = readlink(path.c_str(), target, PATH_MAX);
        if (length <= 0)
            break;
        target[length] = '\0';
        path = target[0] == '/' ? std::string(target) : JoinPath(folder, target);
    }
    char real[PATH_MAX + 1];
    if (!realpath(path.c_str(), real))
        return Zek::CStrL();
    return Zek::CStrL(FolderOfPath(real).c_str());
}
}  // namespace

Zek::CStrL Platform_FindProgramFolder(const char* startedAs, const char* marker)
{
    bool holds = false;
    if (startedAs && startedAs[0])
        return ProgramFolderOfName(startedAs, marker, holds);
    // The name the system started the process by, whose folder may be a folder of links to a build holding its
    // own content; then the program file itself, as the system knows it, for a name that leads nowhere now (a
    // start through a file descriptor, a program moved since).
    const char* execName = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    const Zek::CStrL byName =
        execName && execName[0] ? ProgramFolderOfName(execName, marker, holds) : Zek::CStrL();
    if (holds)
        return byName;
    const Zek::CStrL byFile = ProgramFolderOfName("/proc/self/exe", marker, holds);
    if (holds || byName.IsEmpty())
        return byFile;
    return byName;
}

bool Platform_SetCurrentFolder(const char* folder, Zek::CStrL* why)
{
    if (folder && folder[0] && chdir(folder) == 0)
        return true;
    if (why)
        *why = folder && folder[0] ? strerror(errno) : "no folder";
    return false;
}

bool CreateFolders(const char* path)
{
    if (!path || !path[0])
        return false;
    const size_t length = strlen(path);
    if (length > 259)
        return false;

    char copy[260];
    memcpy(copy, path, length + 1);
    Platform_FixSlashes(copy);

    bool result = false;
    for (size_t i = 1; i < length; ++i)
    {
        if (copy[i] != '/')
            continue;
        copy[i] = 0;
        const MaskWatch watch;
        result = mkdir(copy, 0755) == 0;
        if (result && watch.MayBeNarrowed())
        {
            const int fd = open(copy, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            watch.Widen(fd, 0755);
            if (fd >= 0)
                close(fd);
        }
        copy[i] = '/';
    }
    return result;
}

bool Platform_MakePrivateFolder(const char* path, Zek::CStrL* why)
{
    Zek::CStrL fixed(path ? path : "");
    if (fixed.IsEmpty())
    {
        if (why)
            *why = "no folder named";
        return false;
    }
    Platform_FixSlashes(&fixed[0]);
    while (fixed.Length() > 1 && fixed.EndsWith("/"))
        fixed.DropLast(1);
    Zek::CStrL folders(fixed);
    folders.Append("/");
    CreateFolders(folders.GetBuffer());
    // Judged and changed through the one folder opened: a link put in its place meanwhile is never followed.
    const int fd = open(fixed.GetBuffer(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        const int error = errno;
        struct stat st;
        if (why)
        {
            if (lstat(fixed.GetBuffer(), &st) == 0 && S_ISLNK(st.st_mode))
                *why = "it is a link, not a folder";
            else
                *why = strerror(error);
        }
        return false;
    }
    struct stat st;
    bool made = fstat(fd, &st) == 0;
    if (!made && why)
        *why = strerror(errno);
    else if (st.st_uid != geteuid())
    {
        made = false;
        if (why)
            why->Format("it belongs to another user (%u)", unsigned(st.st_uid));
    }
    else if ((st.st_mode & 0777) != 0700 && fchmod(fd, 0700) != 0)
    {
        made = false;
        if (why)
            *why = strerror(errno);
    }
    close(fd);
    return made;
}

LocalDateTime& GetLocalDateTime(LocalDateTime& out)
{
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    out.year = local.tm_year + 1900;
    out.month = local.tm_mon + 1;
    out.weekday = local.tm_wday;
    out.day = local.tm_mday;
    out.hour = local.tm_hour;
    out.minute = local.tm_min;
    out.second = local.tm_sec;
    return out;
}

Zek::CStr FormatTimeStamp(const LocalDateTime& when, int flags)
{
    char text[64];
    int n = 0;
    auto put = [&](const char* format, int value)
    { n += snprintf(text + n, sizeof(text) - static_cast<size_t>(n), format, value); };
    if (!(flags & TIMESTAMP_NO_DATE))
    {
        if (!(flags & TIMESTAMP_NO_YEAR))
            put("%d", (flags & TIMESTAMP_SHORT_YEAR) ? when.year - 2000 : when.year);
        put("%02d", when.month);
        put("%02d", when.day);
        if (!(flags & TIMESTAMP_NO_TIME))
            text[n++] = '_';
    }
    if (!(flags & TIMESTAMP_NO_TIME))
    {
        put("%02d", when.hour);
        if (flags & TIMESTAMP_COLON)
            text[n++] = ':';
        else if (flags & TIMESTAMP_DOT)
            text[n++] = '.';
        put("%02d", when.minute);
    }
    text[n] = 0;
    return Zek::CStr(text);
}

Zek::CStr GetTimeStamp(int flags)
{
    LocalDateTime now;
    return FormatTimeStamp(GetLocalDateTime(now), flags);
}

int64_t Timer_ReadCounter()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

void Timer_Init()
{
    if (gTimerStart.start != 0)
        return;
    const int64_t frequency = 1000000000LL;
    gTimerStart.start = Timer_ReadCounter();
    gTimerStart.frequency = frequency;
    gTimerStart.ticksPerMs = static_cast<double>(frequency) / 1000.0;
    gTimerStart.ticksPerUs = static_cast<double>(frequency) / 1000000.0;
}

namespace
{

Zek::CStrL FolderFromEnv(const char* name)
{
    const char* value = getenv(name);
    if (!value || value[0] != '/')
        return Zek::CStrL();
    Zek::CStrL folder(value);
    if (!EndsWithSeparator(value))
        folder.AppendChar('/');
    return folder;
}

}  // namespace

Zek::CStrL Platform_GetDataFolder()
{
    Zek::CStrL folder = FolderFromEnv("XDG_DATA_HOME");
    if (!folder.IsEmpty())
        return folder;
    folder = FolderFromEnv("HOME");
    if (folder.IsEmpty())
        return folder;
    folder.Append(".local/share/");
    return folder;
}

namespace
{
Zek::CStrL& CommonDataFolderSetting()
{
    static Zek::CStrL setting;
    return setting;
}
}  // namespace

void Platform_SetCommonDataFolder(const char* folder)
{
    CommonDataFolderSetting() = folder ? folder : "";
}

const Zek::CStrL& Platform_GetCommonDataFolderSetting()
{
    return CommonDataFolderSetting();
}

Zek::CStrL Platform_GetCommonDataFolder()
{
    Zek::CStrL folder = CommonDataFolderSetting();
    if (folder.IsEmpty())
    {
        folder = Platform_GetDataFolder();
        if (folder.IsEmpty())
            return folder;
        folder += "zelclub-common/";
    }
    Platform_FixSlashes(&folder[0]);
    if (folder[folder.Length() - 1] != '/')
        folder += "/";
    return folder;
}

namespace
{
volatile std::sig_atomic_t gTerminationRequested = 0;

void OnTerminationSignal(int)
{
    gTerminationRequested = 1;
}
}  // namespace

void Platform_CatchTerminationSignals()
{
    struct sigaction sa
    {
    };
    sa.sa_handler = OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // A peer closing its end of a socket or pipe must not end the program either: the libraries the game
    // writes through (OpenSSL under libcurl, the web engine's pipes) do not all send with MSG_NOSIGNAL, and
    // with the signal ignored their write fails with EPIPE like any other lost connection.
    signal(SIGPIPE, SIG_IGN);
}

bool Platform_TerminationRequested()
{
    return gTerminationRequested != 0;
}

void Platform_ReleaseFreedMemory()
{
    malloc_trim(0);
}

bool Platform_AddressSpaceHasRoom(int64_t bytes)
{
    struct rlimit limit;
    if (bytes <= 0 || getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return true;
    if (static_cast<uint64_t>(bytes) >= static_cast<uint64_t>(limit.rlim_cur))
        return false;
    void* room = mmap(nullptr, static_cast<size_t>(bytes), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED)
        return false;
    munmap(room, static_cast<size_t>(bytes));
    return true;
}

PathKind Platform_GetPathKind(const char* path)
{
    struct stat st;
    if (!path || !*path || stat(path, &st) != 0)
        return PATH_NONE;
    if (S_ISREG(st.st_mode))
        return PATH_FILE;
    if (S_ISDIR(st.st_mode))
        return PATH_FOLDER;
    return PATH_SPECIAL;
}

Zek::CStrL GetAppDataFolder(bool perUser, const char* subFolder)
{
    const Zek::CStrL folder = Platform_AppDataFolderPath(perUser, subFolder);
    if (!folder.IsEmpty())
        CreateFolders(folder.GetBuffer());
    return folder;
}

Zek::CStrL Platform_AppDataFolderPath(bool perUser, const char* subFolder)
{
    Zek::CStrL folder = perUser ? Platform_GetDataFolder() : Platform_GetCommonDataFolder();
    if (folder.IsEmpty())
        return folder;
    if (subFolder && *subFolder)
    {
        folder += subFolder;
        Platform_FixSlashes(&folder[0]);
        if (folder[folder.Length() - 1] != '/')
            folder += "/";
    }
    return folder;
}

Zek::CStrL Platform_GetRuntimeFolder()
{
    Zek::CStrL folder = FolderFromEnv("XDG_RUNTIME_DIR");
    if (folder.IsEmpty())
        folder = FolderFromEnv("TMPDIR");
    if (folder.IsEmpty())
        folder = "/tmp/";
    return folder;
}

void Platform_FixSlashes(char* path)
{
    if (!path)
        return;
    for (; *path; ++path)
        if (*path == '\\')
            *path = '/';
}

ClaimResult Platform_ClaimNewFile(const char* path)
{
    if (!path || !path[0])
        return CLAIM_FAILED;
    // The folders first, each made when missing; one that cannot be shows in the create below.
    std::string folder(path);
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        mkdir(folder.substr(0, slash).c_str(), 0777);
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        return errno == EEXIST ? CLAIM_TAKEN : CLAIM_FAILED;
    close(fd);
    return CLAIM_MADE;
}

bool Platform_RealPath(const char* path, Zek::CStrL& out)
{
    if (!path || !path[0])
        return false;
    char* real = realpath(path, nullptr);
    if (!real)
        return false;
    out = real;
    free(real);
    return true;
}

bool Platform_StreamRealPath(FILE* file, Zek::CStrL& out)
{
    if (!file)
        return false;
    char link[64];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fileno(file));
    char target[PATH_MAX + 1];
    const ssize_t length = readlink(link, target, PATH_MAX);
    if (length <= 0)
        return false;
    target[length] = '\0';
    // A pipe or a socket has no path ("pipe:[…]").
    if (target[0] != '/')
        return false;
    out = target;
    return true;
}

bool Platform_FindPathNoCase(const char* path, Zek::CStrL& out)
{
    if (!path || !path[0])
        return false;
    Zek::CStrL wanted(path);
    Platform_FixSlashes(&wanted[0]);

    Zek::CStrL result;
    const char* p = wanted.GetBuffer();
    if (*p == '/')
    {
        result.AppendChar('/');
        while (*p == '/')
            ++p;
    }

    while (*p)
    {
        const char* end = p;
        while (*end && *end != '/')
            ++end;
        Zek::CStrL part;
        part.Assign(p, static_cast<int>(end - p));

        Zek::CStrL exact(result);
        exact.Append(part);
        struct stat st;
        if (part == "." || part == ".." || lstat(exact.GetBuffer(), &st) == 0)
        {
            result = exact;
        }
        else
        {
            DIR* dir = opendir(result.IsEmpty() ? "." : result.GetBuffer());
            if (!dir)
                return false;
            bool found = false;
            while (const dirent* entry = readdir(dir))
            {
                if (strcasecmp(entry->d_name, part.GetBuffer()) == 0)
                {
                    result.Append(entry->d_name);
                    found = true;
                    break;
                }
            }
            closedir(dir);
            if (!found)
                return false;
        }

        p = end;
        if (*p == '/')
        {
            result.AppendChar('/');
            while (*p == '/')
                ++p;
        }
    }
    out = result;
    return true;
}

namespace
{
FILE* OpenRegularFile(const char* path, const char* mode, bool* notRegular, bool ownerOnly);
}

FILE* Platform_OpenRegularFile(const char* path, const char* mode, bool* notRegular)
{
    return OpenRegularFile(path, mode, notRegular, false);
}

FILE* Platform_OpenPrivateFile(const char* path, const char* mode)
{
    return OpenRegularFile(path, mode, nullptr, true);
}

namespace
{
FILE* OpenRegularFile(const char* path, const char* mode, bool* notRegular, bool ownerOnly)
{
    if (notRegular)
        *notRegular = false;
    if (!path || !mode)
    {
        errno = EINVAL;
        return nullptr;
    }
    const bool update = std::strchr(mode, '+') != nullptr;
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    switch (mode[0])
    {
    case 'r':
        flags |= update ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT;
        break;
    case 'a':
        flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        errno = EINVAL;
        return nullptr;
    }
    // Opened without blocking, so a FIFO with no writer (or reader) answers at once; only a regular
    // file is kept, and only then truncated for "w". A file this open makes gets the rights the user's mask
    // gives it, whatever another thread's holder has the mask at (CPlatformOwnerOnlyFiles): the file it made is
    // told from one that was there by an exclusive create.
    const mode_t asked = ownerOnly ? 0600 : 0666;
    const MaskWatch watch;
    int fd = -1;
    if (flags & O_CREAT)
    {
        fd = open(path, flags & ~O_CREAT, asked);
        if (fd < 0 && errno == ENOENT)
        {
            fd = open(path, flags | O_EXCL, asked);
            if (fd >= 0)
                watch.Widen(fd, asked);
            else if (errno == EEXIST)
                fd = open(path, flags, asked);  // made meanwhile by another, or a link to a name not there
        }
    }
    else
        fd = open(path, flags, asked);
    if (fd < 0)
    {
        if (notRegular && (errno == EISDIR || errno == ENXIO))
            *notRegular = true;
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        close(fd);
        if (notRegular)
            *notRegular = true;
        errno = EINVAL;
        return nullptr;
    }
    const int status = fcntl(fd, F_GETFL);
    if (status >= 0)
        fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    // A file that was there already keeps its rights on opening: they are narrowed before a byte is written.
    if (ownerOnly && (st.st_mode & 0077) != 0 && fchmod(fd, st.st_mode & 0700) != 0)
    {
        close(fd);
        return nullptr;
    }
    if (mode[0] == 'w' && ftruncate(fd, 0) != 0)
    {
        close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, mode);
    if (!file)
        close(fd);
    return file;
}
}  // namespace

namespace
{
// A save's temporary file lies beside the file, named "<name>.tmp-<process id>-<number>": each save makes its
// own with an exclusive create, so two processes saving one file (two games sharing a user folder) never
// write, rename or remove each other's. The name is cut where the whole would not fit a folder entry.
constexpr const char* kTempMark = ".tmp-";
constexpr size_t kTempNumbersRoom = 32;  // the mark, a process id, '-', a number
constexpr int kTempNameTries = 1000;
std::atomic<unsigned> gSaveNumber{0};

// The temporary names' common start: the path with its last part cut to fit, and the mark.
Zek::CStrL TempPrefix(const Zek::CStrL& path, size_t* nameStart)
{
    const char* text = path.GetBuffer();
    const char* slash = strrchr(text, '/');
    const size_t start = slash ? size_t(slash - text) + 1 : 0;
    size_t length = size_t(path.Length()) - start;
    if (length > NAME_MAX - kTempNumbersRoom)
        length = NAME_MAX - kTempNumbersRoom;
    *nameStart = start;
    Zek::CStrL prefix;
    prefix.Append(text, int(start + length));
    prefix.Append(kTempMark);
    return prefix;
}

// The folder of a path whose last part starts at nameStart ("./" for a bare name).
Zek::CStrL FolderOf(const Zek::CStrL& path, size_t nameStart)
{
    Zek::CStrL folder;
    if (nameStart > 0)
        folder.Append(path.GetBuffer(), int(nameStart));
    else
        folder = "./";
    return folder;
}

// A saver holds a lock on its temporary file from its making until it has taken the file's place, and the
// cleaner removes only a file whose lock it can take: a process id means nothing in another PID namespace (a
// sandboxed second game, a container) or on another machine sharing the home folder, a lock held on the file
// means the same to every process that can see it. The lock is an open-file-description lock: it stays while
// any descriptor of the saver's open file does (the saver closes one before the rename to hear of a failed
// write), and no other open of the file, in this process or another, may take it.
bool LockWhole(int fd)
{
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

// Removes the temporary files that saves of this file left when their saver ended before the rename (a crash,
// a power cut): a regular file named by the prefix, a process id and a number, whose lock no saver holds. A
// file whose lock cannot be taken (a saver writes it, or the file system keeps no locks), and anything else,
// stays.
void RemoveLeftTempFiles(const Zek::CStrL& prefix, size_t nameStart)
{
    const Zek::CStrL folder = FolderOf(prefix, nameStart);
    const char* namePrefix = prefix.GetBuffer() + nameStart;
    const size_t prefixLength = strlen(namePrefix);
    DIR* dir = opendir(folder.GetBuffer());
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir))
    {
        if (strncmp(entry->d_name, namePrefix, prefixLength) != 0)
            continue;
        const char* p = entry->d_name + prefixLength;
        char* end = nullptr;
        errno = 0;
        const long pid = strtol(p, &end, 10);
        if (end == p || *end != '-' || errno != 0 || pid <= 0 || pid > INT_MAX)
            continue;
        const char* number = end + 1;
        if (!*number || strspn(number, "0123456789") != strlen(number))
            continue;
        // Opened for writing (a write lock needs it), without following a link or waiting on a FIFO.
        const int fd = openat(dirfd(dir), entry->d_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened, named;
        // Removed only while locked, and only when the name still is the file locked.
        if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && LockWhole(fd) &&
            fstatat(dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino)
            unlinkat(dirfd(dir), entry->d_name, 0);
        close(fd);
    }
    closedir(dir);
}

// Makes this save's temporary file, locked; -1 with errno when it cannot.
int CreateTempFile(const Zek::CStrL& prefix, mode_t mode, Zek::CStrL& temp)
{
    for (int tries = 0; tries < kTempNameTries; ++tries)
    {
        char numbers[kTempNumbersRoom];
        snprintf(numbers, sizeof(numbers), "%ld-%u", long(getpid()), gSaveNumber.fetch_add(1));
        temp = prefix;
        temp.Append(numbers);
        // Exclusive: a name that is taken (another saver's file, a link, a folder) is never opened.
        const int fd = open(temp.GetBuffer(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0)
        {
            if (errno != EEXIST)
                return fd;
            continue;
        }
        // Between its making and its lock, a cleaner may have taken the new file for a left one: it holds the
        // lock then, or has removed the name. Either way another name is made. A file system that keeps no
        // locks saves unlocked (its cleaner can lock nothing, so it removes nothing).
        const bool locked = LockWhole(fd);
        if (!locked && (errno == EAGAIN || errno == EACCES))
        {
            close(fd);
            continue;
        }
        struct stat opened, named;
        if (locked && (fstat(fd, &opened) != 0 || lstat(temp.GetBuffer(), &named) != 0 ||
                       named.st_dev != opened.st_dev || named.st_ino != opened.st_ino))
        {
            close(fd);
            continue;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

// Makes a rename in the folder of the path durable.
void SyncFolderOf(const Zek::CStrL& path, size_t nameStart)
{
    const Zek::CStrL folder = FolderOf(path, nameStart);
    const int fd = open(folder.GetBuffer(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}
}  // namespace

bool Platform_ReplaceFile(const char* path, const void* data, int length, int flags)
{
    if (!path || !*path || length < 0 || (length > 0 && !data))
    {
        errno = EINVAL;
        return false;
    }
    Zek::CStrL fixed(path);
    Platform_FixSlashes(&fixed[0]);
    bool keepMode = false;
    mode_t oldMode = 0;
    struct stat old;
    if (lstat(fixed.GetBuffer(), &old) == 0)
    {
        // A folder, FIFO or device is never replaced by a file, and a file the user made read-only stays
        // as it is, as when it was opened for writing. A link is replaced by the file and its target left
        // alone, whatever that target is: a save never writes through a link.
        if (!S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode))
        {
            errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
            return false;
        }
        if (S_ISREG(old.st_mode))
        {
            if (access(fixed.GetBuffer(), W_OK) != 0 && errno != ENOENT)
                return false;
            keepMode = true;
            oldMode = old.st_mode & 07777;
        }
    }
    size_t nameStart = 0;
    const Zek::CStrL prefix = TempPrefix(fixed, &nameStart);
    RemoveLeftTempFiles(prefix, nameStart);
    const bool ownerOnly = (flags & REPLACE_PRIVATE) != 0;
    Zek::CStrL temp;
    const MaskWatch watch;
    const int fd = CreateTempFile(prefix, ownerOnly ? 0600 : 0666, temp);
    if (fd < 0)
        return false;
    // Keeps the open file, and so its lock, until the rename is done: the close below tells of a failed write.
    const int holder = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    int error = holder < 0 ? errno : 0;
    // The file keeps the rights it had (a private file stays private); a private save narrows them to the
    // owner's. The set-id bits are not carried over to a file this process made. A new file gets what the
    // user's mask leaves, whatever another thread's holder has the mask at.
    if (keepMode)
    {
        const mode_t mode = (ownerOnly ? oldMode & 0700 : oldMode) & 0777;
        if (fchmod(fd, mode) != 0)
            error = errno;
    }
    else
        watch.Widen(fd, ownerOnly ? 0600 : 0666);
    const char* bytes = static_cast<const char*>(data);
    int written = 0;
    while (!error && written < length)
    {
        const ssize_t n = write(fd, bytes + written, size_t(length - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error = n < 0 ? errno : ENOSPC;
        else
            written += int(n);
    }
    // A file system may tell of a full disc only when the bytes go down: at fsync, or even at close.
    if (!error && (flags & REPLACE_SYNC) && fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && !error)
        error = errno;
    if (!error && rename(temp.GetBuffer(), fixed.GetBuffer()) != 0)
        error = errno;
    if (!error)
    {
        close(holder);
        // The new name is on the disc only once the folder is: else a power cut may bring back the old file.
        if (flags & REPLACE_SYNC)
            SyncFolderOf(fixed, nameStart);
        return true;
    }
    unlink(temp.GetBuffer());
    if (holder >= 0)
        close(holder);
    errno = error;
    return false;
}

int Platform_LockFolderOf(const char* path, int waitMs)
{
    if (!path || !*path)
    {
        errno = EINVAL;
        return -1;
    }
    Zek::CStrL fixed(path);
    Platform_FixSlashes(&fixed[0]);
    const char* slash = strrchr(fixed.GetBuffer(), '/');
    Zek::CStrL lockPath = FolderOf(fixed, slash ? size_t(slash - fixed.GetBuffer()) + 1 : 0);
    lockPath.Append(".savelock");
    const MaskWatch watch;
    const int fd = open(lockPath.GetBuffer(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))
    {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    watch.Widen(fd, 0666);
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    // Asked again and again rather than waited for: a holder that never lets go costs this saver its wait, not
    // the game its end (the writer's thread is joined at the close).
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs > 0 ? waitMs : 0);
    auto pause = std::chrono::milliseconds(5);
    int locked;
    for (;;)
    {
        locked = fcntl(fd, F_OFD_SETLK, &whole);
        if (locked == 0 || (errno != EAGAIN && errno != EACCES && errno != EINTR))
            break;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
        {
            errno = ETIMEDOUT;
            break;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, until - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
    if (locked != 0)
    {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

void Platform_UnlockFolder(int handle)
{
    // The lock goes with the last descriptor of its open file.
    if (handle >= 0)
        close(handle);
}

bool Platform_TruncateStream(FILE* file, int64_t size)
{
    if (!file || size < 0)
        return false;
    clearerr(file);
    const int fd = fileno(file);
    const bool cut = fd >= 0 && ftruncate(fd, off_t(size)) == 0;
    const bool placed = fseeko(file, off_t(size), SEEK_SET) == 0;
    clearerr(file);
    return cut && placed;
}

FILE* Platform_OpenLockedWriteFile(const char* path, bool* notRegular)
{
    // Opened without emptying it: a file another writer holds is left as it is. Writes go to the end, which
    // is the start once it is emptied, so a writer that writes from the start sees no difference.
    FILE* file = OpenRegularFile(path, "ab", notRegular, false);
    if (!file)
        return nullptr;
    const int fd = fileno(file);
    // A file system that keeps no locks writes unlocked (its cleaner can lock nothing, so it removes nothing).
    if (!LockWhole(fd) && (errno == EAGAIN || errno == EACCES))
    {
        fclose(file);
        errno = EAGAIN;
        return nullptr;
    }
    if (ftruncate(fd, 0) != 0)
    {
        const int error = errno;
        fclose(file);
        errno = error;
        return nullptr;
    }
    return file;
}

int Platform_RemoveLeftFiles(const char* folder, const char* suffix)
{
    if (!folder || !suffix || !*suffix)
        return 0;
    const size_t suffixLength = strlen(suffix);
    DIR* dir = opendir(folder);
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent* entry = readdir(dir))
    {
        const size_t length = strlen(entry->d_name);
        if (length <= suffixLength || strcmp(entry->d_name + length - suffixLength, suffix) != 0)
            continue;
        // Opened for writing (a write lock needs it), without following a link or waiting on a FIFO.
        const int fd = openat(dirfd(dir), entry->d_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened, named;
        // Removed only while locked, and only when the name still is the file locked.
        if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && LockWhole(fd) &&
            fstatat(dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino && unlinkat(dirfd(dir), entry->d_name, 0) == 0)
            ++removed;
        close(fd);
    }
    closedir(dir);
    return removed;
}

CPlatformOwnerOnlyFiles::CPlatformOwnerOnlyFiles()
{
    std::lock_guard<std::mutex> lock(gMaskLock);
    if (gMaskHolders++ > 0)
        return;
    gMaskHeld.store(1);
    ++gMaskEpoch;
    gMaskFound = umask(077);
    gUserMask.store(gMaskFound);
}

CPlatformOwnerOnlyFiles::~CPlatformOwnerOnlyFiles()
{
    std::lock_guard<std::mutex> lock(gMaskLock);
    if (--gMaskHolders > 0)
        return;
    umask(gMaskFound);
    ++gMaskEpoch;
    gMaskHeld.store(0);
}
