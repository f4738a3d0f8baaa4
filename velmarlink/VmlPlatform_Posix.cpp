#include "velmarlink/VmlPlatform.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Every process that maps the object holds a shared flock on it. Whoever can take it exclusively is alone:
// at open time that means the object was left by a process that ended without closing it, at close time
// that this process is the last one and removes the name. So the block lives, as a paging-file mapping
// does, exactly as long as some process holds it. A lock file beside it serializes these steps between
// processes (flock is released by the kernel when a process dies, so a crash cannot wedge the others).

namespace
{

std::string RuntimeFolder()
{
    const char* dirs[] = {std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR")};
    for (const char* dir : dirs)
    {
        if (dir && dir[0] == '/')
            return dir;
    }
    return "/tmp";
}

}  // namespace

std::string VmlPlatform_LockFilePath(const std::string& objectName)
{
    return RuntimeFolder() + "/" + objectName.substr(1) + ".lock";
}

namespace
{

int FlockRetrying(int fd, int operation)
{
    int rc;
    do
        rc = flock(fd, operation);
    while (rc != 0 && errno == EINTR);
    return rc;
}

// Holds the lock file for the scope; without one (folder not writable) the steps run unguarded.
class CGuard
{
public:
    explicit CGuard(const std::string& objectName)
    {
        std::string path = VmlPlatform_LockFilePath(objectName);
        mFd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (mFd < 0)
        {
            VmlPlatform_Log("velmarlink: cannot open lock file %s: %s\n", path.c_str(), std::strerror(errno));
            return;
        }
        // The steps it guards take microseconds; a holder that keeps it for seconds is not one of ours.
        for (int attempt = 0; attempt < 200; ++attempt)
        {
            if (FlockRetrying(mFd, LOCK_EX | LOCK_NB) == 0)
                return;
            if (errno != EWOULDBLOCK)
                break;
            usleep(10000);
        }
        VmlPlatform_Log("velmarlink: cannot lock %s, going on without it\n", path.c_str());
    }
    ~CGuard()
    {
        if (mFd >= 0)
            close(mFd);  // releases the lock
    }
    CGuard(const CGuard&) = delete;
    CGuard& operator=(const CGuard&) = delete;

private:
    int mFd = -1;
};

void Hold(int fd, std::size_t size, VmlMapping* mapping)
{
    mapping->fd = fd;
    mapping->viewSize = size;
}

// True when the name still names the object behind fd (nobody removed or replaced it).
bool NameStillOurs(const std::string& name, int fd)
{
    struct stat ours;
    if (fstat(fd, &ours) != 0)
        return false;
    int named = shm_open(name.c_str(), O_RDONLY, 0);
    if (named < 0)
        return false;
    struct stat found;
    bool same = fstat(named, &found) == 0 && found.st_dev == ours.st_dev && found.st_ino == ours.st_ino;
    close(named);
    return same;
}

// The object must still have its name and its size before each access.
VmlAccess Check(const VmlMapping& mapping, std::size_t end, long long* foundSize)
{
    struct stat st;
    if (mapping.fd < 0 || fstat(mapping.fd, &st) != 0)
        return VmlAccess::Failed;
    if (st.st_nlink == 0)
        return VmlAccess::Removed;
    if (st.st_size < static_cast<off_t>(mapping.viewSize) || st.st_size < static_cast<off_t>(end))
    {
        if (foundSize)
            *foundSize = st.st_size;
        return VmlAccess::Truncated;
    }
    return VmlAccess::Ok;
}

}  // namespace

VmlOpenResult VmlPlatform_OpenMapping(const std::string& name, std::size_t size, VmlMapping* mapping,
                                      long long* foundSize)
{
    *mapping = VmlMapping{};
    mapping->name = name;
    if (name.size() < 2 || name[0] != '/' || name.find('/', 1) != std::string::npos)
    {
        VmlPlatform_Log("velmarlink: shared memory name \"%s\" is not a valid object name\n", name.c_str());
        return VmlOpenResult::Failed;
    }

    CGuard guard(name);

    int fd = shm_open(name.c_str(), O_RDWR, 0600);
    if (fd >= 0)
    {
        if (FlockRetrying(fd, LOCK_EX | LOCK_NB) == 0)
        {
            VmlPlatform_Log("velmarlink: removing shared memory %s left behind by an ended process\n", name.c_str());
            shm_unlink(name.c_str());
            close(fd);
            fd = -1;
        }
        else
        {
            struct stat st;
            if (FlockRetrying(fd, LOCK_SH) != 0 || fstat(fd, &st) != 0)
            {
                VmlPlatform_Log("velmarlink: cannot open %s: %s\n", name.c_str(), std::strerror(errno));
                close(fd);
                return VmlOpenResult::Failed;
            }
            if (st.st_size < static_cast<off_t>(size))
            {
                *foundSize = st.st_size;
                close(fd);
                return VmlOpenResult::TooSmall;
            }
            Hold(fd, size, mapping);
            return VmlOpenResult::Opened;
        }
    }
    else if (errno != ENOENT)
    {
        VmlPlatform_Log("velmarlink: cannot open %s: %s\n", name.c_str(), std::strerror(errno));
        return VmlOpenResult::Failed;
    }

    fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
    {
        VmlPlatform_Log("velmarlink: cannot create %s: %s\n", name.c_str(), std::strerror(errno));
        return VmlOpenResult::Failed;
    }
    if (ftruncate(fd, static_cast<off_t>(size)) != 0 || FlockRetrying(fd, LOCK_SH) != 0)
    {
        VmlPlatform_Log("velmarlink: cannot create %s: %s\n", name.c_str(), std::strerror(errno));
        shm_unlink(name.c_str());
        close(fd);
        return VmlOpenResult::Failed;
    }
    Hold(fd, size, mapping);
    return VmlOpenResult::Created;
}

void VmlPlatform_CloseMapping(VmlMapping* mapping)
{
    if (mapping->fd < 0)
        return;
    CGuard guard(mapping->name);
    // Alone with the object: its name goes, unless it meanwhile names another process's object.
    if (FlockRetrying(mapping->fd, LOCK_EX | LOCK_NB) == 0 && NameStillOurs(mapping->name, mapping->fd))
        shm_unlink(mapping->name.c_str());
    close(mapping->fd);
    *mapping = VmlMapping{};
}

VmlAccess VmlPlatform_Read(const VmlMapping& mapping, std::size_t offset, void* bytes, std::size_t size,
                           long long* foundSize)
{
    VmlAccess access = Check(mapping, offset + size, foundSize);
    if (access != VmlAccess::Ok)
        return access;
    unsigned char* out = static_cast<unsigned char*>(bytes);
    std::size_t done = 0;
    while (done < size)
    {
        ssize_t n = pread(mapping.fd, out + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return VmlAccess::Failed;
        if (n == 0)
        {
            // Truncated between the check and the read.
            if (foundSize)
                *foundSize = static_cast<long long>(offset + done);
            return VmlAccess::Truncated;
        }
        done += static_cast<std::size_t>(n);
    }
    return VmlAccess::Ok;
}

VmlAccess VmlPlatform_Write(const VmlMapping& mapping, std::size_t offset, const void* bytes, std::size_t size,
                            long long* foundSize)
{
    VmlAccess access = Check(mapping, offset + size, foundSize);
    if (access != VmlAccess::Ok)
        return access;
    const unsigned char* in = static_cast<const unsigned char*>(bytes);
    std::size_t done = 0;
    while (done < size)
    {
        ssize_t n = pwrite(mapping.fd, in + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return VmlAccess::Failed;
        done += static_cast<std::size_t>(n);
    }
    return VmlAccess::Ok;
}

void VmlPlatform_NameThisThread(const char* name)
{
    pthread_setname_np(pthread_self(), name);
}

void VmlPlatform_Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
}

void VmlPlatform_LogText(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}
