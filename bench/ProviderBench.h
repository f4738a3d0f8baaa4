#pragma once
// What the shot providers' benchmarks share: the providers' chatter kept off the benchmark's report, and the data
// folders they write to, made for the run and removed after it.

#include "engine/core/File.h"
#include "engine/core/Platform.h"
#include "game/shotinput/ProviderFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// The providers print what they hear and send; the benchmark's own report must stay readable.
class QuietStdout
{
public:
    QuietStdout()
    {
        std::fflush(stdout);
        mSaved = dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
        {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        if (mSaved >= 0)
        {
            dup2(mSaved, STDOUT_FILENO);
            close(mSaved);
        }
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int mSaved = -1;
};

// The user and common data folders of the run, under a fresh folder named from the benchmark.
struct DataFolders
{
    explicit DataFolders(const char* name)
    {
        std::string pattern = std::string("/tmp/zel_") + name + "_bench_XXXXXX";
        if (mkdtemp(pattern.data()))
            root = pattern + "/";
        Zek::SetDataPaths("", root.c_str());
        Platform_SetCommonDataFolder(root.c_str());
    }
    ~DataFolders()
    {
        gProviderLog.Open("/dev/null");
        Platform_SetCommonDataFolder("");
        Zek::SetDataPaths("", "");
        if (!root.empty())
            std::filesystem::remove_all(root);
    }
    DataFolders(const DataFolders&) = delete;
    DataFolders& operator=(const DataFolders&) = delete;
    std::string root;
};
