#include "game/screens/CourseMount.h"

#include "game/screens/CourseCatalog.h"
#include "game/screens/StateBase.h"

#include "engine/core/ExitStops.h"
#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Qpk.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

namespace
{

// One archive's directory read on the mount's thread.
struct MountRead
{
    Zek::CStr archivePath;  // as the catalogue names it
    Zek::CQpkArchive archive;
    bool read = false;
    uint64_t stamp = 0;  // the file as it was read (Platform_FileStamp)
};

class CMountReader
{
public:
    ~CMountReader() { Stop(); }

    // Asks for the archive's directory unless it is asked for already; a read of another is broken off.
    void Ask(const Zek::CStr& archivePath)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mAsked == archivePath)
            return;
        mAsked = archivePath;
        mHasDone = false;
        mDone = MountRead();
        mBreak.store(true);
        if (!mThread.joinable())
        {
            mQuit = false;
            mThread = std::thread([this] { Run(); });
            Zek::ExitStop_KeepStop(this);
        }
        mWaiting = true;
        mWake.notify_all();
    }

    // Takes the finished read of the archive asked for; false while it runs, or when another is asked for.
    bool Take(const Zek::CStr& archivePath, MountRead& out)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mHasDone || mDone.archivePath != archivePath)
            return false;
        out = mDone;
        mDone = MountRead();
        mHasDone = false;
        mAsked.Clear();
        return true;
    }

    bool Asked(const Zek::CStr& archivePath)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mAsked == archivePath;
    }

    void Hold(bool hold)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mHold = hold;
        mWake.notify_all();
    }

    bool Busy()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mWaiting || mRunning;
    }

    void WaitIdle()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mWake.wait(lock, [this] { return !mWaiting && !mRunning; });
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (!mThread.joinable())
                return;
            mQuit = true;
            mBreak.store(true);
            mWaiting = false;
            mWake.notify_all();
        }
        mThread.join();
        Zek::ExitStop_Forget(this);
        std::lock_guard<std::mutex> lock(mMutex);
        mThread = std::thread();
        mAsked.Clear();
        mHasDone = false;
        mDone = MountRead();
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;)
        {
            mWake.wait(lock, [this] { return mQuit || (mWaiting && !mHold); });
            if (mQuit)
                return;
            MountRead read;
            read.archivePath = mAsked;
            mWaiting = false;
            mRunning = true;
            mBreak.store(false);
            lock.unlock();
            // The directory is read within its caps and never throws; what else could not find its memory (a
            // path's text) fails the mount, not the game.
            try
            {
                const Zek::CStrL file = Zek::ReadPath(read.archivePath.GetBuffer());
                read.stamp = Platform_FileStamp(file.GetBuffer(), nullptr);
                read.read = read.archive.ReadDirectory(file.GetBuffer(), &mBreak);
            }
            catch (const std::bad_alloc&)
            {
                read.read = false;
            }
            lock.lock();
            mRunning = false;
            // A read broken off for another ask, or of an archive no longer asked for, is dropped.
            if (!mQuit && read.archivePath == mAsked && !mWaiting)
            {
                mDone = read;
                mHasDone = true;
            }
            mWake.notify_all();
        }
    }

    std::mutex mMutex;
    std::condition_variable mWake;
    std::thread mThread;
    bool mQuit = false;
    bool mHold = false;     // tests: reads wait
    bool mWaiting = false;  // mAsked waits for the thread
    bool mRunning = false;
    std::atomic<bool> mBreak{false};  // breaks the read under way off (a new ask, the end)
    Zek::CStr mAsked;                 // the archive asked for, until its read is taken
    bool mHasDone = false;            // mDone holds the read of mAsked
    MountRead mDone;
};

CMountReader gMountReader;

// The archive becomes the mounted course archive: the one before leaves the search paths, this one joins them
// with its directory as read.
void Mount(const Zek::CStr& archivePath, const Zek::CQpkArchive& archive)
{
    if (!gMountedCourseArchive.IsEmpty() && gMountedCourseArchive != archivePath)
        Zek::RemoveSearchPath(gMountedCourseArchive.GetBuffer());
    gMountedCourseArchive = archivePath;
    Zek::AddSearchPath(archive);
}

}  // namespace

Zek::CStr CourseMount_ArchiveOf(const char* courseXmlPath)
{
    if (!courseXmlPath || !courseXmlPath[0])
        return Zek::CStr();
    if (gCourseIndex >= 0 && gCourseIndex < gCourseCatalog.Count() &&
        gCourseCatalog[gCourseIndex].path.CompareNoCase(courseXmlPath) == 0)
        return gCourseCatalog[gCourseIndex].archivePath;
    const int index = CourseCatalog_Find(courseXmlPath);
    return index >= 0 ? gCourseCatalog[index].archivePath : Zek::CStr();
}

CourseMountState CourseMount_Mount(const Zek::CStr& archivePath, const char* course)
{
    if (archivePath.IsEmpty())
        return COURSEMOUNT_MOUNTED;
    if (gMountedCourseArchive == archivePath && Zek::HasSearchPath(archivePath.GetBuffer()))
        return COURSEMOUNT_MOUNTED;

    MountRead read;
    const Zek::CStrL file = Zek::ReadPath(archivePath.GetBuffer());
    if (gMountReader.Take(archivePath, read))
    {
        // A read the screen takes frames or minutes after it was asked for tells of the file as it was then: one
        // changed since (a new download of the course, a copy over it) is read again.
        if (Platform_FileStamp(file.GetBuffer(), nullptr) != read.stamp)
        {
            gMountReader.Ask(archivePath);
            return COURSEMOUNT_READING;
        }
        if (!read.read)
        {
            gLog.Warning("Course '%s' refused: its archive '%s' cannot be mounted", course ? course : "",
                         archivePath.GetBuffer());
            return COURSEMOUNT_REFUSED;
        }
        Mount(archivePath, read.archive);
        return COURSEMOUNT_MOUNTED;
    }
    if (gMountReader.Asked(archivePath))
        return COURSEMOUNT_READING;
    // A directory read before from the unchanged file is taken as it is: a look at the file's times, no read.
    if (Zek::QpkDirectoryPtr kept = Zek::Qpk_KeptDirectory(file.GetBuffer()))
    {
        Zek::CQpkArchive archive;
        archive.SetDirectory(kept);
        Mount(archivePath, archive);
        return COURSEMOUNT_MOUNTED;
    }
    gMountReader.Ask(archivePath);
    return COURSEMOUNT_READING;
}

bool CourseMount_Busy()
{
    return gMountReader.Busy();
}

void CourseMount_Finish()
{
    gMountReader.WaitIdle();
}

void CourseMount_Shutdown()
{
    gMountReader.Stop();
}

void CourseMount_HoldReads(bool hold)
{
    gMountReader.Hold(hold);
}
