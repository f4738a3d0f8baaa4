#pragma once
// A folder for the files a benchmark writes (courses, materials, objects), made fresh under /tmp and removed,
// with everything in it, when the program ends.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace bench_scratch
{
inline std::vector<std::string>& Folders()
{
    static std::vector<std::string>* folders = new std::vector<std::string>;  // read by the exit handler
    return *folders;
}

inline void RemoveAll()
{
    for (const std::string& folder : Folders())
    {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    Folders().clear();
}
}  // namespace bench_scratch

// "/tmp/<prefix>XXXXXX" made fresh; empty when no folder could be made (the benchmark skips itself then).
inline std::string MakeScratchFolder(const char* prefix)
{
    const std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
    std::string path = pattern;
    if (!mkdtemp(path.data()))
    {
        std::fprintf(stderr, "no scratch folder %s: %s\n", pattern.c_str(), std::strerror(errno));
        return "";
    }
    static const bool removedAtExit = std::atexit(bench_scratch::RemoveAll) == 0;
    (void)removedAtExit;
    bench_scratch::Folders().push_back(path);
    return path;
}
