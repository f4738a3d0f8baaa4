#pragma once
// Scratch folders and whole-file helpers that tests share: a fresh folder under /tmp for the files a test
// writes, removed again with those files when the test ends, or one that is the current folder for the
// time of a test.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

// A fresh folder "/tmp/<prefix>XXXXXX" (or /tmp itself when none can be made). Only the files named
// through it are removed at the end, then the folder if it is empty, so the fallback never loses
// anything else.
class ScratchDir
{
public:
    explicit ScratchDir(const char* prefix)
    {
        std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
        const char* made = mkdtemp(&pattern[0]);
        mPath = made ? made : "/tmp";
    }
    ~ScratchDir()
    {
        for (const std::string& f : mFiles)
            std::remove(f.c_str());
        rmdir(mPath.c_str());
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // The folder, without a trailing '/'.
    const std::string& Path() const { return mPath; }
    // The path of a file (or empty folder) in the folder, removed at the end.
    std::string File(const char* name)
    {
        mFiles.push_back(mPath + "/" + name);
        return mFiles.back();
    }
    // Writes the bytes to a file in the folder and returns its path.
    std::string Write(const char* name, const std::vector<uint8_t>& bytes)
    {
        return WriteBytes(name, bytes.data(), bytes.size());
    }
    std::string WriteText(const char* name, const char* text)
    {
        return WriteBytes(name, text, std::char_traits<char>::length(text));
    }

private:
    std::string WriteBytes(const char* name, const void* data, size_t size)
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
    std::vector<std::string> mFiles;
};

// A fresh folder "/tmp/<prefix>XXXXXX" that is the current folder between Enter (from SetUp) and Leave
// (from TearDown); Leave goes back to the previous folder and removes the scratch folder with all it holds.
// Both fail the test fatally when a step fails: call them through ASSERT_NO_FATAL_FAILURE.
class ScratchCwd
{
public:
    void Enter(const char* prefix)
    {
        std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        mPath = pattern.c_str();
        ASSERT_EQ(getcwd(mPrevious, sizeof(mPrevious)), mPrevious);
        ASSERT_EQ(chdir(mPath.c_str()), 0);
    }
    void Leave()
    {
        if (mPath.empty())
            return;
        ASSERT_EQ(chdir(mPrevious), 0);
        const std::string command = "rm -rf '" + mPath + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // The scratch folder, without a trailing '/'.
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
    char mPrevious[4096] = {};
};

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
