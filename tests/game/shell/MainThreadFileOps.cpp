// zel_mainthread_fileops: runs a program and, between two moments a test chooses, counts the file operations
// its main thread makes: every system call on a path, and every call on a descriptor of a regular file or a
// folder (reads, writes, syncs, renames, listings, status queries, closes). What other threads do is not
// looked at: a worker may wait for the disc, the frame may not.
//
//   zel_mainthread_fileops <control folder> -- <program> <arguments...>
//
// The program starts at once. When "<control folder>/arm" appears, the main thread (the thread whose id is
// the process's) is traced from its next system call on, and "<control folder>/armed" is written. When
// "<control folder>/stop" appears (or the program ends), tracing stops and "<control folder>/report.txt" is
// written: one line per operation and path, "<count>\t<call>\t<path>", most frequent first, and a last line
// "end". The program runs on untraced; the tool ends with it and returns its exit code (128 + the signal
// that ended it). A system call's path is read as the program passed it; a descriptor's is its target.
//
// Only the main thread is traced (PTRACE_SEIZE without following clones): the tool is the program's parent, so
// no further rights are needed.
//
// Each line is followed by a line "\t\tcalled from: ..." naming the functions of the program found on the
// stack at the operation's first call (return addresses into the program's own file, read from its stack and
// named by addr2line): who made it, to tell the operations' owners apart.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

// How a system call names the file it works on.
enum Target
{
    PATH_ARG0,       // a path as the first argument
    PATH_ARG1_AT,    // a folder descriptor and a path (the *at calls)
    TWO_PATHS,       // a path as the first argument and another as the second (rename, link)
    TWO_PATHS_AT,    // renameat: folder, path, folder, path
    FD_ARG0,         // a descriptor as the first argument
};

struct Call
{
    long number;
    const char* name;
    Target target;
};

// The calls that reach a file system (x86-64 numbers).
const Call kCalls[] = {
    {SYS_open, "open", PATH_ARG0},
    {SYS_openat, "openat", PATH_ARG1_AT},
    {SYS_openat2, "openat2", PATH_ARG1_AT},
    {SYS_creat, "creat", PATH_ARG0},
    {SYS_stat, "stat", PATH_ARG0},
    {SYS_lstat, "lstat", PATH_ARG0},
    {SYS_newfstatat, "newfstatat", PATH_ARG1_AT},
    {SYS_statx, "statx", PATH_ARG1_AT},
    {SYS_access, "access", PATH_ARG0},
    {SYS_faccessat, "faccessat", PATH_ARG1_AT},
    {SYS_faccessat2, "faccessat2", PATH_ARG1_AT},
    {SYS_mkdir, "mkdir", PATH_ARG0},
    {SYS_mkdirat, "mkdirat", PATH_ARG1_AT},
    {SYS_rmdir, "rmdir", PATH_ARG0},
    {SYS_unlink, "unlink", PATH_ARG0},
    {SYS_unlinkat, "unlinkat", PATH_ARG1_AT},
    {SYS_rename, "rename", TWO_PATHS},
    {SYS_renameat, "renameat", TWO_PATHS_AT},
    {SYS_renameat2, "renameat2", TWO_PATHS_AT},
    {SYS_link, "link", TWO_PATHS},
    {SYS_symlink, "symlink", TWO_PATHS},
    {SYS_readlink, "readlink", PATH_ARG0},
    {SYS_readlinkat, "readlinkat", PATH_ARG1_AT},
    {SYS_truncate, "truncate", PATH_ARG0},
    {SYS_chmod, "chmod", PATH_ARG0},
    {SYS_fchmodat, "fchmodat", PATH_ARG1_AT},
    {SYS_utimensat, "utimensat", PATH_ARG1_AT},
    {SYS_statfs, "statfs", PATH_ARG0},
    {SYS_chdir, "chdir", PATH_ARG0},
    {SYS_inotify_add_watch, "inotify_add_watch", PATH_ARG1_AT},
    {SYS_read, "read", FD_ARG0},
    {SYS_write, "write", FD_ARG0},
    {SYS_pread64, "pread64", FD_ARG0},
    {SYS_pwrite64, "pwrite64", FD_ARG0},
    {SYS_readv, "readv", FD_ARG0},
    {SYS_writev, "writev", FD_ARG0},
    {SYS_preadv, "preadv", FD_ARG0},
    {SYS_pwritev, "pwritev", FD_ARG0},
    {SYS_preadv2, "preadv2", FD_ARG0},
    {SYS_pwritev2, "pwritev2", FD_ARG0},
    {SYS_fsync, "fsync", FD_ARG0},
    {SYS_fdatasync, "fdatasync", FD_ARG0},
    {SYS_syncfs, "syncfs", FD_ARG0},
    {SYS_sync_file_range, "sync_file_range", FD_ARG0},
    {SYS_ftruncate, "ftruncate", FD_ARG0},
    {SYS_fallocate, "fallocate", FD_ARG0},
    {SYS_getdents, "getdents", FD_ARG0},
    {SYS_getdents64, "getdents64", FD_ARG0},
    {SYS_fstat, "fstat", FD_ARG0},
    {SYS_lseek, "lseek", FD_ARG0},
    {SYS_fchmod, "fchmod", FD_ARG0},
    {SYS_flock, "flock", FD_ARG0},
    {SYS_fcntl, "fcntl", FD_ARG0},
    {SYS_close, "close", FD_ARG0},
    {SYS_copy_file_range, "copy_file_range", FD_ARG0},
    {SYS_sendfile, "sendfile", FD_ARG0},
    {SYS_fstatfs, "fstatfs", FD_ARG0},
    {SYS_mmap, "mmap", FD_ARG0},
};

const Call* FindCall(long number)
{
    for (const Call& call : kCalls)
        if (call.number == number)
            return &call;
    return nullptr;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A text of the traced process's memory, up to its terminator (4 KB at most).
std::string ReadText(pid_t pid, uint64_t address)
{
    std::string text;
    if (address == 0)
        return text;
    char buffer[256];
    while (text.size() < 4096)
    {
        iovec local{buffer, sizeof(buffer)};
        // A read may not cross into an unmapped page: stop at the page's end.
        const uint64_t pageLeft = 4096 - (address % 4096);
        local.iov_len = std::min<size_t>(sizeof(buffer), pageLeft);
        iovec remote{reinterpret_cast<void*>(address), local.iov_len};
        const ssize_t n = process_vm_readv(pid, &local, 1, &remote, 1, 0);
        if (n <= 0)
            break;
        const char* end = static_cast<const char*>(std::memchr(buffer, 0, size_t(n)));
        text.append(buffer, end ? size_t(end - buffer) : size_t(n));
        if (end)
            break;
        address += uint64_t(n);
    }
    return text;
}

// What a descriptor of the process names; empty when it is no file or folder (a socket, a pipe, a device, an
// anonymous or memory file): those are not the disc.
std::string FileOfDescriptor(pid_t pid, long fd)
{
    if (fd < 0)
        return std::string();
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    struct stat st;
    if (stat(link.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return std::string();
    char target[4096];
    const ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
    if (n <= 0)
        return std::string();
    target[n] = 0;
    if (std::strncmp(target, "/memfd:", 7) == 0)
        return std::string();
    return target;
}

// A path as the call gave it, made whole against the folder descriptor (or the current folder) when relative.
std::string PathAt(pid_t pid, long dirfd, uint64_t address)
{
    std::string path = ReadText(pid, address);
    if (!path.empty() && path[0] == '/')
        return path;
    std::string folder;
    if (static_cast<int>(dirfd) == AT_FDCWD)
    {
        char cwd[4096];
        const std::string link = "/proc/" + std::to_string(pid) + "/cwd";
        const ssize_t n = readlink(link.c_str(), cwd, sizeof(cwd) - 1);
        if (n > 0)
            folder.assign(cwd, size_t(n));
    }
    else
    {
        folder = FileOfDescriptor(pid, dirfd);
    }
    if (path.empty())
        return folder;
    return folder.empty() ? path : folder + "/" + path;
}

// One mapping of the traced process: [start, end) of the file at offset.
struct Mapping
{
    uint64_t start = 0, end = 0, offset = 0;
    std::string file;
};

std::vector<Mapping> ReadMappings(pid_t pid)
{
    std::vector<Mapping> maps;
    FILE* in = std::fopen(("/proc/" + std::to_string(pid) + "/maps").c_str(), "r");
    if (!in)
        return maps;
    char line[4096];
    while (std::fgets(line, sizeof(line), in))
    {
        Mapping m;
        char perms[8] = {};
        char path[4096] = {};
        unsigned long long start = 0, end = 0, offset = 0;
        if (std::sscanf(line, "%llx-%llx %7s %llx %*s %*s %4095s", &start, &end, perms, &offset, path) >= 4 &&
            perms[2] == 'x' && path[0] == '/')
        {
            m.start = start;
            m.end = end;
            m.offset = offset;
            m.file = path;
            maps.push_back(m);
        }
    }
    std::fclose(in);
    return maps;
}

// Whether the code before the address ends in a call (a direct one, or one through a register or memory):
// a word on the stack that does is likely a return address, not a stale pointer into the code.
bool FollowsACall(pid_t pid, uint64_t address)
{
    uint8_t code[8];
    iovec local{code, sizeof(code)};
    iovec remote{reinterpret_cast<void*>(address - sizeof(code)), sizeof(code)};
    if (process_vm_readv(pid, &local, 1, &remote, 1, 0) != ssize_t(sizeof(code)))
        return false;
    const uint8_t* end = code + sizeof(code);
    if (end[-5] == 0xe8)
        return true;
    for (int length : {2, 3, 6, 7})
        if (end[-length] == 0xff && (end[-length + 1] & 0x38) == 0x10)
            return true;
    return false;
}

// The addresses on the stack that return into the program's own file (the executable the tool started),
// innermost first, as addresses of that file: a heuristic walk (a stale address may show), enough to name
// who made a call.
std::vector<uint64_t> ProgramReturnAddresses(pid_t pid, const std::string& program)
{
    std::vector<uint64_t> found;
    user_regs_struct regs{};
    if (ptrace(PTRACE_GETREGS, pid, nullptr, &regs) != 0)
        return found;
    const std::vector<Mapping> maps = ReadMappings(pid);
    std::vector<uint64_t> words(8192);
    iovec local{words.data(), words.size() * sizeof(uint64_t)};
    iovec remote{reinterpret_cast<void*>(regs.rsp), local.iov_len};
    const ssize_t n = process_vm_readv(pid, &local, 1, &remote, 1, 0);
    for (ssize_t i = 0; n > 0 && i < n / 8 && found.size() < 24; ++i)
        for (const Mapping& m : maps)
            if (words[size_t(i)] >= m.start && words[size_t(i)] < m.end && m.file == program &&
                FollowsACall(pid, words[size_t(i)]))
            {
                // A return address points just past its call: one byte back names the caller's line.
                found.push_back(words[size_t(i)] - (m.start - m.offset) - 1);
                break;
            }
    return found;
}

class Counter
{
public:
    // The program's own file, for the names of its functions.
    void SetProgram(pid_t pid)
    {
        char program[4096];
        const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), program, sizeof(program) - 1);
        mProgram.assign(program, n > 0 ? size_t(n) : 0);
    }

    // At a system call's entry: the paths it works on, counted when there are any.
    void Enter(pid_t pid, const __ptrace_syscall_info& info)
    {
        const Call* call = FindCall(long(info.entry.nr));
        if (!call)
            return;
        const uint64_t* a = info.entry.args;
        std::vector<std::string> paths;
        switch (call->target)
        {
        case PATH_ARG0:
            paths.push_back(PathAt(pid, AT_FDCWD, a[0]));
            break;
        case PATH_ARG1_AT:
        {
            // An empty path with AT_EMPTY_PATH is the descriptor itself (glibc's fstat).
            const std::string given = ReadText(pid, a[1]);
            if (given.empty())
            {
                const std::string file = FileOfDescriptor(pid, long(a[0]));
                if (!file.empty())
                    paths.push_back(file);
            }
            else
            {
                paths.push_back(PathAt(pid, long(a[0]), a[1]));
            }
            break;
        }
        case TWO_PATHS:
            paths.push_back(PathAt(pid, AT_FDCWD, a[0]));
            paths.push_back(PathAt(pid, AT_FDCWD, a[1]));
            break;
        case TWO_PATHS_AT:
            paths.push_back(PathAt(pid, long(a[0]), a[1]));
            paths.push_back(PathAt(pid, long(a[2]), a[3]));
            break;
        case FD_ARG0:
        {
            const long fd = long(a[0]);
            // A mapping names its descriptor fifth; an anonymous one has none.
            const long which = call->number == SYS_mmap ? long(a[4]) : fd;
            if (call->number == SYS_fcntl)
            {
                const long command = long(a[1]);
                const bool lock = command == F_SETLK || command == F_SETLKW || command == F_GETLK ||
                                  command == F_OFD_SETLK || command == F_OFD_SETLKW || command == F_OFD_GETLK;
                if (!lock)
                    break;
            }
            if (call->number == SYS_mmap && static_cast<int>(which) < 0)
                break;
            const std::string file = FileOfDescriptor(pid, which);
            if (!file.empty())
                paths.push_back(file);
            break;
        }
        }
        for (const std::string& path : paths)
        {
            const auto key = std::make_pair(std::string(call->name), path);
            if (++mCounts[key] == 1)
                mStacks[key] = ProgramReturnAddresses(pid, mProgram);
        }
    }

    void Write(const std::string& report) const
    {
        std::vector<std::pair<long, std::pair<std::string, std::string>>> lines;
        for (const auto& entry : mCounts)
            lines.push_back({entry.second, entry.first});
        std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        const std::string temp = report + ".part";
        const std::map<uint64_t, std::string> named = NameAll(report + ".addresses");
        if (FILE* out = std::fopen(temp.c_str(), "w"))
        {
            for (const auto& line : lines)
            {
                std::fprintf(out, "%ld\t%s\t%s\n", line.first, line.second.first.c_str(), line.second.second.c_str());
                const auto stack = mStacks.find(line.second);
                if (stack != mStacks.end() && !stack->second.empty())
                    std::fprintf(out, "\t\tcalled from: %s\n", Names(stack->second, named).c_str());
            }
            std::fprintf(out, "end\n");
            std::fclose(out);
            std::rename(temp.c_str(), report.c_str());
        }
    }

private:
    // The names of the functions at the addresses, all asked of addr2line at once (it starts slowly on a large
    // program): address -> name.
    std::map<uint64_t, std::string> NameAll(const std::string& scratch) const
    {
        std::map<uint64_t, std::string> names;
        for (const auto& entry : mStacks)
            for (uint64_t a : entry.second)
                names[a];
        if (names.empty() || mProgram.empty())
            return names;
        if (FILE* list = std::fopen(scratch.c_str(), "w"))
        {
            for (const auto& entry : names)
                std::fprintf(list, "0x%llx\n", static_cast<unsigned long long>(entry.first));
            std::fclose(list);
        }
        const std::string command = "addr2line -f -C -e '" + mProgram + "' < '" + scratch + "'";
        if (FILE* in = popen(command.c_str(), "r"))
        {
            char line[4096];
            auto next = names.begin();
            bool function = true;
            // addr2line answers two lines an address, in the order asked: the function, then its file and line.
            while (std::fgets(line, sizeof(line), in) && next != names.end())
            {
                std::string text(line);
                while (!text.empty() && text.back() == '\n')
                    text.pop_back();
                if (function)
                {
                    const size_t paren = text.find('(');
                    next->second = paren == std::string::npos ? text : text.substr(0, paren);
                }
                else
                {
                    ++next;
                }
                function = !function;
            }
            pclose(in);
        }
        std::remove(scratch.c_str());
        return names;
    }

    // The functions of the addresses, each once, innermost first.
    static std::string Names(const std::vector<uint64_t>& addresses, const std::map<uint64_t, std::string>& named)
    {
        std::string names;
        std::vector<std::string> seen;
        for (uint64_t a : addresses)
        {
            const auto it = named.find(a);
            if (it == named.end() || it->second.empty() || it->second == "??" ||
                std::find(seen.begin(), seen.end(), it->second) != seen.end())
                continue;
            seen.push_back(it->second);
            names += (names.empty() ? "" : " <- ") + it->second;
        }
        return names;
    }

    std::string mProgram;
    std::map<std::pair<std::string, std::string>, long> mCounts;
    std::map<std::pair<std::string, std::string>, std::vector<uint64_t>> mStacks;
};

int ExitCode(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || std::strcmp(argv[2], "--") != 0)
    {
        std::fprintf(stderr, "usage: %s <control folder> -- <program> <arguments...>\n", argv[0]);
        return 2;
    }
    const std::string control = argv[1];
    const std::string armFile = control + "/arm";
    const std::string armedFile = control + "/armed";
    const std::string stopFile = control + "/stop";
    const std::string report = control + "/report.txt";

    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0)
        return 2;
    if (child == 0)
    {
        // The program does not outlive the tool (a test that kills the tool on its deadline).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    // Signals a test sends the tool are the program's.
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        std::signal(sig, SIG_IGN);

    Counter counter;
    int status = 0;
    // Until armed: wait for the program's end or the arm file.
    while (true)
    {
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child)
        {
            counter.Write(report);
            return ExitCode(status);
        }
        if (Exists(armFile))
            break;
        usleep(50 * 1000);
    }

    if (ptrace(PTRACE_SEIZE, child, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)) != 0 ||
        ptrace(PTRACE_INTERRUPT, child, nullptr, nullptr) != 0)
    {
        std::fprintf(stderr, "zel_mainthread_fileops: cannot trace %d: %s\n", int(child), std::strerror(errno));
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return 2;
    }
    counter.SetProgram(child);
    if (FILE* armed = std::fopen(armedFile.c_str(), "w"))
        std::fclose(armed);

    auto lastLook = std::chrono::steady_clock::now();
    bool stopping = false;
    while (true)
    {
        if (waitpid(child, &status, __WALL) != child)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status))
        {
            counter.Write(report);
            return ExitCode(status);
        }
        if (!WIFSTOPPED(status))
            continue;
        const int sig = WSTOPSIG(status);
        const int event = status >> 16;
        if (stopping && (event == PTRACE_EVENT_STOP || sig == (SIGTRAP | 0x80)))
        {
            ptrace(PTRACE_DETACH, child, nullptr, nullptr);
            break;
        }
        int inject = 0;
        if (sig == (SIGTRAP | 0x80))
        {
            __ptrace_syscall_info info{};
            if (ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof(info)), &info) > 0 &&
                info.op == PTRACE_SYSCALL_INFO_ENTRY)
                counter.Enter(child, info);
        }
        else if (event == 0)
        {
            inject = sig;  // a signal on its way to the program
        }
        const auto now = std::chrono::steady_clock::now();
        if (!stopping && now - lastLook > std::chrono::milliseconds(100))
        {
            lastLook = now;
            if (Exists(stopFile))
            {
                stopping = true;
                ptrace(PTRACE_INTERRUPT, child, nullptr, nullptr);
            }
        }
        ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(long(inject)));
    }

    counter.Write(report);
    waitpid(child, &status, 0);
    return ExitCode(status);
}
