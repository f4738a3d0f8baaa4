#pragma once

// Helpers shared by the velmarlink tests: a block name of the test's own, a raw view of the block to check
// bytes at their offsets, and the number of the library's poll threads in this process.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/Wait.h"
#include "velmarlink/VmlSharedMemory.h"

// Points the library at a block of this test process only, so that test runs side by side do not meet.
inline std::string UseOwnBlockName(const char* tag)
{
    std::string name = std::string("/VMLQSSharedMemory.") + tag + "." + std::to_string(getpid());
    setenv(VML_SHM_NAME_VARIABLE, name.c_str(), 1);
    return name;
}

// Removes what a test's block leaves behind: the object, if still there, and its lock file.
inline void RemoveBlockFiles(const std::string& name)
{
    shm_unlink(name.c_str());
    unlink(VmlPlatform_LockFilePath(name).c_str());
}

inline bool BlockExists(const std::string& name)
{
    int fd = shm_open(name.c_str(), O_RDONLY, 0);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// The library's poll threads alive in this process (they carry the name "vml_poll").
inline int PollThreadCount()
{
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        n += name == "vml_poll";
    }
    return n;
}

// True once exactly `n` poll threads run (a new thread names itself as it starts, an ended one leaves
// /proc a moment after it is joined); gives up after ten seconds.
inline bool PollThreadsBecome(int n)
{
    return WaitFor([n] { return PollThreadCount() == n; }, std::chrono::seconds(10), std::chrono::milliseconds(10));
}

// A raw mapping of a block by name. Made with `create`, it stands for another live process's block: it
// holds the shared lock the library takes for every process that has the block open.
class RawBlock
{
public:
    RawBlock(const std::string& name, bool create, std::size_t size = VML_SHM_SIZE) : mName(name)
    {
        mFd = shm_open(name.c_str(), create ? (O_RDWR | O_CREAT | O_EXCL) : O_RDWR, 0600);
        if (mFd < 0)
            return;
        if (create && ftruncate(mFd, static_cast<off_t>(size)) != 0)
            return;
        if (create)
            flock(mFd, LOCK_SH);
        struct stat st;
        fstat(mFd, &st);
        mSize = static_cast<std::size_t>(st.st_size);
        void* view = mmap(nullptr, mSize, PROT_READ | PROT_WRITE, MAP_SHARED, mFd, 0);
        if (view != MAP_FAILED)
            mBytes = static_cast<unsigned char*>(view);
    }
    ~RawBlock()
    {
        if (mBytes)
            munmap(mBytes, mSize);
        if (mFd >= 0)
            close(mFd);
    }
    RawBlock(const RawBlock&) = delete;
    RawBlock& operator=(const RawBlock&) = delete;

    bool Ok() const { return mBytes != nullptr; }
    // Ends this holder without removing the name, as a crashed process would.
    void Abandon()
    {
        if (mBytes)
            munmap(mBytes, mSize);
        if (mFd >= 0)
            close(mFd);
        mBytes = nullptr;
        mFd = -1;
    }

    template <class T>
    T Get(std::size_t offset) const
    {
        T value;
        std::memcpy(&value, mBytes + offset, sizeof value);
        return value;
    }
    template <class T>
    void Put(std::size_t offset, T value)
    {
        std::memcpy(mBytes + offset, &value, sizeof value);
    }
    // A header as a creating process writes it.
    void WriteHeader(uint32_t version, uint32_t size, uint32_t magic)
    {
        Put<uint32_t>(0, version);
        Put<uint32_t>(4, size);
        Put<uint32_t>(5482, magic);
    }

private:
    std::string mName;
    int mFd = -1;
    std::size_t mSize = 0;
    unsigned char* mBytes = nullptr;
};
