/*
 * Lets tests stop a course scan at a chosen file and see that it stands there. The scan blocks in
 * PauseBeforeFile, while the calls that set, query and lift the pause share one mutex and
 * condition variable with it. The other functions pass through to CourseScan or rewrite the
 * catalogue's list.
 */
#include "game/screens/CourseCatalogTestHooks.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "engine/core/Array.h"
#include "game/screens/CourseScan.h"

namespace
{

// A scan pauses before its file gPauseAt (counted from its start) until the pause is lifted or the
// catalogue's thread is stopped.
std::atomic<int> gPauseAt{-1};
std::atomic<bool> gStopping{false};
std::mutex gPauseMutex;
std::condition_variable gPauseWake;
bool gPaused = false;  // under gPauseMutex

}  // namespace

namespace CourseScan
{

void PauseBeforeFile(int filesThisScan)
{
    const int at = gPauseAt.load();
    // With gPauseAt at 3, counts 0 to 2 pass; 3 and above wait, so a pause set mid-scan still
    // takes hold.
    if (at < 0 || filesThisScan < at)
        return;
    std::unique_lock<std::mutex> lock(gPauseMutex);
    gPaused = true;
    gPauseWake.notify_all();
    gPauseWake.wait(lock, [] { return gPauseAt.load() < 0 || gStopping.load(); });
    gPaused = false;
}

void ReleasePause(bool stopping)
{
    // Stored under the mutex, so a scan that has just tested its condition cannot miss the
    // wake-up.
    std::lock_guard<std::mutex> pause(gPauseMutex);
    gStopping.store(stopping);
    gPauseWake.notify_all();
}

}  // namespace CourseScan

void CourseCatalog_SetMaxCourses(int courses)
{
    CourseScan::SetMaxCourses(courses);
}

void CourseCatalog_HoldScans(bool hold)
{
    CourseScan::Hold(hold);
}

void CourseCatalog_PauseScansAt(int files)
{
    std::lock_guard<std::mutex> pause(gPauseMutex);
    gPauseAt.store(files);
    gPauseWake.notify_all();
}

bool CourseCatalog_ScanPaused()
{
    std::lock_guard<std::mutex> pause(gPauseMutex);
    return gPaused;
}

int CourseCatalog_FilesRead()
{
    return CourseScan::gFilesRead.load();
}

void CourseCatalog_ReplaceEntry(int i, const CourseEntry& entry)
{
    // Taken before Clear empties the catalogue; an i outside the list replaces nothing.
    const Zek::TArray<CourseEntry> entries = gCourseCatalog.Entries();
    gCourseCatalog.Clear();
    for (int n = 0; n < entries.Count(); ++n)
        gCourseCatalog.Add(n == i ? entry : entries[n]);
}
