#pragma once
// Scratch folders for the files a test writes: a fresh folder under /tmp that this helper made itself and
// removes again, with everything in it, when it goes away; and the one place a failed test's pictures and
// logs are kept (KeepArtifactIfFailed). Header-only and free of the engine, so every test program (the
// sensor libraries' and the plug-in's too) can use it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

namespace scratch_detail
{

// The folders made and not yet removed, with the process that made each. A process that ends through exit()
// with some still there (a death test's child leaves its test that way) removes its own at exit, never
// one it inherited through fork.
struct LiveFolders
{
    std::mutex lock;
    std::vector<std::pair<pid_t, std::string>> folders;
};

inline LiveFolders& Live()
{
    static LiveFolders* live = new LiveFolders;  // never destroyed: the exit handler may run after statics go
    return *live;
}

inline void RemoveFolder(const std::string& path)
{
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error)
        std::fprintf(stderr, "could not remove %s: %s\n", path.c_str(), error.message().c_str());
}

inline void RemoveLeftAtExit()
{
    LiveFolders& live = Live();
    std::lock_guard<std::mutex> hold(live.lock);
    for (const auto& [pid, path] : live.folders)
        if (pid == getpid())
            RemoveFolder(path);
    live.folders.clear();
}

inline void Add(const std::string& path)
{
    static const bool handlerSet = std::atexit(RemoveLeftAtExit) == 0;
    (void)handlerSet;
    LiveFolders& live = Live();
    std::lock_guard<std::mutex> hold(live.lock);
    live.folders.emplace_back(getpid(), path);
}

inline void Remove(const std::string& path)
{
    LiveFolders& live = Live();
    {
        std::lock_guard<std::mutex> hold(live.lock);
        for (auto it = live.folders.begin(); it != live.folders.end(); ++it)
            if (it->second == path)
            {
                live.folders.erase(it);
                break;
            }
    }
    RemoveFolder(path);
}

}  // namespace scratch_detail

// A fresh folder "/tmp/<prefix>XXXXXX", removed with all it holds at the end (or at exit() in a process that
// ends without unwinding). When no folder can be made
// the program stops: falling back to a shared folder would later remove files that are not ours.
class ScratchDir
{
public:
    explicit ScratchDir(const char* prefix)
    {
        std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
        if (!mkdtemp(pattern.data()))
        {
            std::fprintf(stderr, "could not make a scratch folder %s\n", pattern.c_str());
            std::abort();
        }
        mPath = pattern.c_str();
        scratch_detail::Add(mPath);
    }
    ~ScratchDir() { scratch_detail::Remove(mPath); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // The folder, without a trailing '/'.
    const std::string& Path() const { return mPath; }
    // The path of a file (or folder) in the folder.
    std::string File(const std::string& name) const { return mPath + "/" + name; }
    // Writes the bytes to a file in the folder and returns its path.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        return WriteBytes(name, bytes.data(), bytes.size());
    }
    std::string WriteText(const std::string& name, const std::string& text) const
    {
        return WriteBytes(name, text.data(), text.size());
    }

private:
    std::string WriteBytes(const std::string& name, const void* data, size_t size) const
    {
        const std::string path = File(name);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f)
        {
            if (size > 0)
                std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
        return path;
    }

    std::string mPath;
};

// A scratch folder that is the current folder between Enter (from SetUp) and Leave (from TearDown); Leave
// goes back to the previous folder and removes the scratch folder. Both fail the test fatally when a step
// fails: call them through ASSERT_NO_FATAL_FAILURE.
class ScratchCwd
{
public:
    void Enter(const char* prefix)
    {
        mDir.emplace(prefix);
        ASSERT_EQ(getcwd(mPrevious, sizeof(mPrevious)), mPrevious);
        ASSERT_EQ(chdir(mDir->Path().c_str()), 0);
    }
    void Leave()
    {
        if (!mDir)
            return;
        ASSERT_EQ(chdir(mPrevious), 0);
        mDir.reset();
    }
    // The scratch folder, without a trailing '/'.
    const std::string& Path() const { return mDir->Path(); }

private:
    std::optional<ScratchDir> mDir;
    char mPrevious[4096] = {};
};

// A scratch folder named by the environment variable for the whole run of the test program. Called while
// static objects are made, it is set before any test or library reads the variable; removed at exit.
inline const std::string& ScratchEnvFolder(const char* variable, const char* prefix)
{
    static ScratchDir dir(prefix);
    setenv(variable, dir.Path().c_str(), 1);
    return dir.Path();
}

// Pictures and logs worth looking at after a failure are written into the test's scratch folder like any
// other file. When the test has failed, KeepArtifactIfFailed copies one next to the test's output: into the
// folder named by ZEL_TEST_ARTIFACTS, else into the folder of the test program itself, as
// "<TestSuite>.<TestName>.<suffix>". A test that passed leaves nothing behind, unless it was asked to keep
// its files all the same (KeepArtifact).

// The folder kept files go to, or an empty text when the test program's own folder cannot be found.
inline std::string ArtifactFolder()
{
    const char* named = std::getenv("ZEL_TEST_ARTIFACTS");
    if (named && named[0])
        return named;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.has_parent_path())
        return std::string();
    return program.parent_path().string();
}

// Where the running test's file with the suffix is kept ('/' of parameterised names become '_'); empty
// when there is no folder for it.
inline std::string ArtifactPath(const std::string& suffix)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : std::string("NoTest");
    for (char& c : name)
        if (c == '/')
            c = '_';
    const std::string folder = ArtifactFolder();
    return folder.empty() ? std::string() : folder + "/" + name + "." + suffix;
}

// Copies the file to ArtifactPath(suffix) and names the copy on stderr. Returns the copy's path, or an
// empty text when the file is missing or could not be copied (which is said on stderr too).
inline std::string KeepArtifact(const std::string& path, const std::string& suffix)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::string();
    const std::string kept = ArtifactPath(suffix);
    if (kept.empty())
    {
        std::fprintf(stderr, "could not keep %s: no folder for it\n", path.c_str());
        return std::string();
    }
    std::filesystem::create_directories(std::filesystem::path(kept).parent_path(), error);
    // Copied under a name of this process and then renamed, so the kept name never holds half a file.
    const std::string part = kept + "." + std::to_string(getpid()) + ".part";
    error.clear();
    std::filesystem::copy_file(path, part, std::filesystem::copy_options::overwrite_existing, error);
    if (!error)
        std::filesystem::rename(part, kept, error);
    if (error)
    {
        std::error_code ignored;
        std::filesystem::remove(part, ignored);
        std::fprintf(stderr, "could not keep %s as %s: %s\n", path.c_str(), kept.c_str(), error.message().c_str());
        return std::string();
    }
    std::fprintf(stderr, "kept %s\n", kept.c_str());
    return kept;
}

// KeepArtifact, when the running test has failed; an empty text otherwise.
inline std::string KeepArtifactIfFailed(const std::string& path, const std::string& suffix)
{
    return ::testing::Test::HasFailure() ? KeepArtifact(path, suffix) : std::string();
}

// The whole file, or an empty text when it cannot be opened.
inline std::string ReadWholeFile(const std::string& path)
{
    std::string text;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return text;
    char buf[1024];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        text.append(buf, n);
    std::fclose(f);
    return text;
}

// Replaces the file's contents with the text.
inline void WriteWholeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}
