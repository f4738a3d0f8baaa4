#include "game/screens/CourseScan.h"

#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/ExitStops.h"
#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"

namespace CourseScan
{

namespace
{

// ---- What is kept between scans (under gScanMutex: one scan at a time, on whichever thread runs it) ----

std::mutex gScanMutex;

// The result of the last scan that read the folders, with what it was made from; one for full courses only
// (the pages, the start) and one for all courses (the main menu may ask for those).
struct KeptScan
{
    bool valid = false;
    bool settled = false;  // the fingerprint could be trusted when it was taken
    uint64_t stamp = 0;
    int64_t maxBytes = 0;
    int checkedWatch = -1;  // the arming of gWatch at which the fingerprint was last found unchanged
    unsigned version = 0;   // a new one for every list a scan made by reading the folders
    int maxCourses = 0;
    CourseListPtr list;
};
KeptScan gKept[2];
unsigned gKeptVersions = 0;

// The system's word on the folders between two fingerprints: while it reports nothing, a kept result checked
// since the watch was armed still holds, and not even the fingerprint is taken (a thousand archives would
// cost a thousand file look-ups per page call).
CFolderWatch gWatch;
int gWatchArmed = 0;
uint64_t gWatchWhere = 0;  // where the watched folders were

// The "left out" lines told since the folders last changed.
struct ToldLines
{
    uint64_t stamp = 0;
    std::unordered_set<std::string> lines;
};
ToldLines gTold;

// By folder or archive path, as the listing gives it; read under the size limit gSourcesMaxBytes from the
// folders at gSourcesWhere (a path names another file elsewhere).
std::unordered_map<std::string, SourceFacts> gSources;
int64_t gSourcesMaxBytes = -1;
uint64_t gSourcesWhere = 0;
unsigned gScanNumber = 0;

// Set to break a scan off before its next file.
std::atomic<bool> gCancel{false};

// The cap on the catalogue's course files (tests lower it).
std::atomic<int> gMaxCourses{kMaxCatalogueCourses};
// The folders and archives left out by the cap and named in the log: each is named once, until it is taken.
// Thousands of archives past the cap would fill the log (it stops at 1 MB): the first ones are named, the
// rest told in one line. Under gScanMutex.
constexpr int kCapNamedMax = 100;
std::unordered_set<std::string> gCapTold;
int gCapNamed = 0;
bool gCapRestTold = false;

int gScanFilesBefore = 0;  // gFilesRead when the running scan began (under gScanMutex)

// A folder or archive the cap leaves out, named once.
void CapLeftOut(const Zek::CStrL& path, bool isArchive, int cap)
{
    if (!gCapTold.insert(path.GetBuffer()).second)
        return;
    if (gCapNamed < kCapNamedMax)
    {
        ++gCapNamed;
        gLog.Warning("Course %s '%s' left out: the catalogue takes %d course files at most",
                     isArchive ? "archive" : "folder", path.GetBuffer(), cap);
        return;
    }
    if (gCapRestTold)
        return;
    gCapRestTold = true;
    gLog.Warning("More course folders and archives are left out: the catalogue takes %d course files at most (the "
                 "first %d left out are named)",
                 cap, kCapNamedMax);
}

uint64_t CombineStamp(uint64_t stamp, uint64_t value)
{
    return stamp ^ (value + 0x9E3779B97F4A7C15ULL + (stamp << 6) + (stamp >> 2));
}

uint64_t TextStamp(const Zek::CStringBase& text)
{
    return std::hash<std::string_view>()(std::string_view(text.GetBuffer(), static_cast<size_t>(text.Length())));
}

// A fingerprint of everything a scan lists: the three folders (where they are, their archives and course
// folders, and the course folders' files). settled is false when a file changed too recently for the
// fingerprint to be trusted.
uint64_t FoldersStamp(const ScanJob& job, bool& settled)
{
    bool coursesSettled = true, installSettled = true, downloadSettled = true;
    uint64_t stamp = job.where;
    stamp = CombineStamp(stamp, Platform_FolderStamp(kCoursesFolder, "*.qpk", true, &coursesSettled));
    if (!job.install.IsEmpty())
        stamp = CombineStamp(stamp, Platform_FolderStamp(job.install.GetBuffer(), "*.qpk", true, &installSettled));
    if (!job.download.IsEmpty())
        stamp = CombineStamp(stamp, Platform_FolderStamp(job.download.GetBuffer(), "*.qpk", false, &downloadSettled));
    settled = coursesSettled && installSettled && downloadSettled;
    return stamp;
}

// Arms the watch on the folders a fingerprint covers: the three folders and the course folders in them.
void WatchFolders(const ScanJob& job)
{
    Zek::TArray<Zek::CStrL> folders;
    folders.Add(Zek::CStrL(kCoursesFolder));
    FindFiles(kCoursesFolder, "*", true, nullptr, &folders, 0);
    if (!job.install.IsEmpty())
    {
        folders.Add(job.install);
        FindFiles(job.install.GetBuffer(), "*", true, nullptr, &folders, 0);
    }
    if (!job.download.IsEmpty())
        folders.Add(job.download);
    gWatch.Watch(folders);
    ++gWatchArmed;
    gWatchWhere = job.where;
}

// Archives are listed ignoring case, but only a name ending exactly in ".qpk" is opened as an archive
// by the search paths.
void ListArchives(const char* folder, Zek::TArray<Zek::CStrL>& archives)
{
    Zek::TArray<Zek::CStrL> found;
    ListSorted(folder, "*.qpk", &found, nullptr);
    for (Zek::CStrL& name : found)
    {
        if (name.GetExtension() == "qpk")
            archives.Add(name);
        else
            LeftOut(false, "Course archive '%s' left out: the extension must be \".qpk\"", name.GetBuffer());
    }
}

// What became of a source in a scan.
enum class SourceUse
{
    Taken,
    OverCap,    // more course files than the room the cap leaves
    BrokenOff,  // the scan was broken off
};

// The source as it is now (out): what was kept of it when it did not change, else read again. A source
// over the cap is not kept: with more room it is read in full.
SourceUse Source(const ScanJob& job, const Zek::CStrL& path, bool isArchive, int room, const SourceFacts*& out)
{
    out = nullptr;
    bool settled = false;
    // A course folder's own files (not its zones), or the archive file.
    const uint64_t stamp = isArchive ? Platform_FileStamp(path.GetBuffer(), &settled)
                                     : Platform_FolderStamp(path.GetBuffer(), "*", false, &settled);
    const std::string key(path.GetBuffer());
    auto kept = gSources.find(key);
    if (kept != gSources.end() && kept->second.stamp == stamp && kept->second.settled &&
        kept->second.isArchive == isArchive)
    {
        kept->second.listedBy = gScanNumber;
        out = &kept->second;
        return static_cast<int>(kept->second.xmls.size()) > room ? SourceUse::OverCap : SourceUse::Taken;
    }
    SourceFacts source;
    source.stamp = stamp;
    source.settled = settled;
    source.listedBy = gScanNumber;
    if (!ReadSource(job, path, isArchive, room, source))
        return SourceUse::BrokenOff;
    if (source.overCap)
        return SourceUse::OverCap;
    SourceFacts& stored = gSources[key];
    stored = std::move(source);
    out = &stored;
    return SourceUse::Taken;
}

// Reads the folders as they are now into a list (what is kept where nothing changed), and the version of
// that list. False, with nothing kept of this scan, when it was broken off. Under gScanMutex.
bool ScanFolders(const ScanJob& job, CourseListPtr& list, unsigned& version)
{
    gScanFilesBefore = gFilesRead.load();
    // The install and download folders are there for the player to put courses into.
    for (const Zek::CStrL* folder : {&job.install, &job.download})
        if (!folder->IsEmpty())
            CreateFolders(folder->GetBuffer());
    // Unchanged folders give what the last scan found: nothing is read again. The watch is armed and the
    // fingerprint taken before the listing, so a change made while the scan runs shows at the next one.
    KeptScan& kept = gKept[job.fullCoursesOnly ? 1 : 0];
    const bool keptHolds =
        kept.valid && kept.settled && kept.maxBytes == job.maxBytes && kept.maxCourses == job.maxCourses;
    if (job.where != gWatchWhere || gWatch.Changed())
        WatchFolders(job);
    else if (keptHolds && kept.checkedWatch == gWatchArmed)
    {
        list = kept.list;
        version = kept.version;
        return true;
    }
    bool settled = false;
    const uint64_t stamp = FoldersStamp(job, settled);
    if (keptHolds && kept.stamp == stamp)
    {
        kept.checkedWatch = gWatchArmed;
        list = kept.list;
        version = kept.version;
        return true;
    }
    if (gTold.stamp != stamp)
    {
        gTold.stamp = stamp;
        gTold.lines.clear();
    }
    // What was read under another size limit may have been refused or taken under this one.
    if (gSourcesMaxBytes != job.maxBytes || gSourcesWhere != job.where)
    {
        gSources.clear();
        gSourcesMaxBytes = job.maxBytes;
        gSourcesWhere = job.where;
    }
    ++gScanNumber;

    // Folders and archives, in the order that decides which of two equal copies stays.
    Zek::TArray<Zek::CStrL> folders;
    Zek::TArray<Zek::CStrL> archives;
    ListSorted(kCoursesFolder, "*", nullptr, &folders);
    ListArchives(kCoursesFolder, archives);
    if (!job.install.IsEmpty())
    {
        ListSorted(job.install.GetBuffer(), "*", nullptr, &folders);
        ListArchives(job.install.GetBuffer(), archives);
    }
    if (!job.download.IsEmpty())
        ListArchives(job.download.GetBuffer(), archives);

    // Course XML candidates: folder courses first, then archive courses, while the cap leaves room. The
    // first source that does not fit, or comes when no room is left, ends the taking: the ones after it are
    // not even opened.
    std::vector<Candidate> candidates;
    int room = job.maxCourses;
    bool full = false;
    const auto take = [&](const Zek::CStrL& path, bool isArchive)
    {
        const SourceFacts* source = nullptr;
        const SourceUse use = full || room <= 0 ? SourceUse::OverCap : Source(job, path, isArchive, room, source);
        if (use == SourceUse::BrokenOff)
            return false;
        if (use == SourceUse::OverCap)
        {
            full = true;
            CapLeftOut(path, isArchive, job.maxCourses);
            return true;
        }
        gCapTold.erase(path.GetBuffer());
        room -= static_cast<int>(source->xmls.size());
        if (!source->directoryRead)
            LeftOut(true, "Course archive '%s' left out: its directory cannot be read", path.GetBuffer());
        if (source->courseFiles > static_cast<int>(source->xmls.size()))
            LeftOut(true, "Course archive '%s': %d course files, only the first %d are read", path.GetBuffer(),
                    source->courseFiles, static_cast<int>(source->xmls.size()));
        for (const XmlFacts& x : source->xmls)
            candidates.push_back(Candidate{&x, source, isArchive ? &path : nullptr});
        return true;
    };
    for (const Zek::CStrL& folder : folders)
        if (!take(folder, false))
            return false;
    for (const Zek::CStrL& archive : archives)
        if (!take(archive, true))
            return false;

    // Sources no longer listed are forgotten.
    for (auto it = gSources.begin(); it != gSources.end();)
        it = it->second.listedBy == gScanNumber ? std::next(it) : gSources.erase(it);

    // One copy per online id: a later copy replaces an earlier one only with a higher build.
    std::vector<Candidate> unique;
    std::unordered_map<int, size_t> byId;
    for (const Candidate& candidate : candidates)
    {
        const XmlFacts& x = *candidate.xml;
        if (x.verdict != XmlVerdict::Course)
        {
            XmlLeftOut(job, x);
            continue;
        }
        const auto found = byId.emplace(x.onlineId, unique.size());
        if (found.second)
            unique.push_back(candidate);
        else if (x.build > unique[found.first->second].xml->build)
            unique[found.first->second] = candidate;  // its record comes from its own "Info"
    }

    auto made = std::make_shared<CourseList>();
    Zek::TArray<CourseEntry>& courses = made->courses;
    courses.Reserve(static_cast<int32_t>(unique.size()), false);
    std::unordered_set<int> listedIds;
    for (const Candidate& candidate : unique)
    {
        CourseEntry entry;
        if (ValidateCourse(job, candidate, entry))
        {
            listedIds.insert(entry.onlineId);
            courses.Add(std::move(entry));
        }
    }
    std::stable_sort(courses.begin(), courses.end(),
                     [](const CourseEntry& a, const CourseEntry& b) { return ByteWiseLess(a.name, b.name); });
    // The archives that brought a listed course: a download is told done once the catalogue holds its course,
    // in its own record or as the copy that stays.
    for (const Candidate& candidate : candidates)
        if (candidate.archivePath && candidate.xml->verdict == XmlVerdict::Course &&
            listedIds.count(candidate.xml->onlineId))
            made->archives.emplace_back(candidate.archivePath->GetBuffer());
    std::sort(made->archives.begin(), made->archives.end());
    made->archives.erase(std::unique(made->archives.begin(), made->archives.end()), made->archives.end());

    kept.valid = true;
    kept.settled = settled;
    kept.stamp = stamp;
    kept.maxBytes = job.maxBytes;
    kept.maxCourses = job.maxCourses;
    kept.checkedWatch = gWatchArmed;
    kept.version = version = ++gKeptVersions;
    kept.list = list = std::move(made);
    return true;
}

// The catalogue's thread: scans asked for, one at a time; of each kind only the newest waiting ask is run
// (it answers the older ones too).
class CScanThread
{
public:
    ~CScanThread() { Stop(); }

    void Ask(const ScanJob& job)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mThread.joinable())
        {
            mQuit = false;
            gCancel.store(false);
            ReleasePause(false);
            mThread = std::thread([this] { Run(); });
            Zek::ExitStop_KeepStop(this);
        }
        mWaiting[KindOf(job.fullCoursesOnly)] = std::make_unique<ScanJob>(job);
        mWake.notify_all();
    }

    // A finished scan, when there is one.
    bool Take(ScanJob& job, unsigned& version, CourseListPtr& list)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (std::unique_ptr<Done>& done : mDone)
        {
            if (!done)
                continue;
            job = done->job;
            version = done->version;
            list = std::move(done->list);
            done.reset();
            return true;
        }
        return false;
    }

    bool Busy()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return AnyWaiting() || mRunning;
    }

    void WaitIdle()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mWake.wait(lock, [this] { return (!AnyWaiting() || mHold) && !mRunning; });
    }

    void Hold(bool hold)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mHold = hold;
        mWake.notify_all();
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (!mThread.joinable())
                return;
            mQuit = true;
            for (std::unique_ptr<ScanJob>& waiting : mWaiting)
                waiting.reset();
            gCancel.store(true);
            mWake.notify_all();
        }
        // A scan paused for a test goes on to its next file, where it stops.
        ReleasePause(true);
        mThread.join();
        Zek::ExitStop_Forget(this);
        std::lock_guard<std::mutex> lock(mMutex);
        mThread = std::thread();
        for (std::unique_ptr<Done>& done : mDone)
            done.reset();
        gCancel.store(false);
        ReleasePause(false);
    }

private:
    struct Done
    {
        ScanJob job;
        unsigned version = 0;
        CourseListPtr list;
    };

    bool AnyWaiting() const { return mWaiting[0] || mWaiting[1]; }

    void Run()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;)
        {
            mWake.wait(lock, [this] { return mQuit || (AnyWaiting() && !mHold); });
            if (mQuit)
                return;
            // Full courses first: the pages and the start wait for those.
            std::unique_ptr<ScanJob>& next = mWaiting[1] ? mWaiting[1] : mWaiting[0];
            const ScanJob job = *next;
            next.reset();
            mRunning = true;
            lock.unlock();
            auto done = std::make_unique<Done>();
            done->job = job;
            bool complete = false;
            {
                std::lock_guard<std::mutex> scan(gScanMutex);
                complete = ScanFolders(job, done->list, done->version);
            }
            lock.lock();
            mRunning = false;
            if (complete)
                mDone[KindOf(job.fullCoursesOnly)] = std::move(done);
            mWake.notify_all();
        }
    }

    std::mutex mMutex;
    std::condition_variable mWake;
    std::thread mThread;
    bool mQuit = false;
    bool mHold = false;
    bool mRunning = false;
    std::unique_ptr<ScanJob> mWaiting[2];  // by kind
    std::unique_ptr<Done> mDone[2];        // by kind
};

CScanThread gScanThread;

}  // namespace

bool BrokenOff()
{
    PauseBeforeFile(gFilesRead.load() - gScanFilesBefore);
    return gCancel.load();
}

const std::atomic<bool>& StopFlag()
{
    return gCancel;
}

void LeftOut(bool warning, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (!gTold.lines.insert(text).second)
        return;
    if (warning)
        gLog.Warning("%s", text);
    else
        gLog.Printf("%s\n", text);
}

bool ByteWiseLess(const Zek::CStringBase& a, const Zek::CStringBase& b)
{
    return strcmp(a.GetBuffer(), b.GetBuffer()) < 0;
}

// One folder's entries, in byte-wise name order so that "the first copy found" does not depend on the
// order the file system happens to list them in.
void ListSorted(const char* folder, const char* pattern, Zek::TArray<Zek::CStrL>* files,
                Zek::TArray<Zek::CStrL>* folders)
{
    Zek::TArray<Zek::CStrL> found;
    FindFiles(folder, pattern, true, files ? &found : nullptr, folders ? &found : nullptr, 0);
    std::stable_sort(found.begin(), found.end(), ByteWiseLess);
    Zek::TArray<Zek::CStrL>* out = files ? files : folders;
    for (Zek::CStrL& name : found)
        out->Add(name);
}

uint64_t FoldersWhere(const Zek::CStringBase& working, const Zek::CStringBase& install,
                      const Zek::CStringBase& download)
{
    return CombineStamp(CombineStamp(TextStamp(working), TextStamp(install)), TextStamp(download));
}

bool ReadFolders(const ScanJob& job, CourseListPtr& list, unsigned& version)
{
    std::lock_guard<std::mutex> scan(gScanMutex);
    return ScanFolders(job, list, version);
}

bool KeptWithoutLooking(const ScanJob& job, unsigned& version, CourseListPtr& list)
{
    std::unique_lock<std::mutex> hold(gScanMutex, std::try_to_lock);
    if (!hold.owns_lock())
        return false;
    const KeptScan& kept = gKept[KindOf(job.fullCoursesOnly)];
    if (!kept.valid || !kept.settled || kept.maxBytes != job.maxBytes || kept.maxCourses != job.maxCourses ||
        kept.checkedWatch != gWatchArmed || job.where != gWatchWhere || gWatch.Changed())
        return false;
    version = kept.version;
    list = kept.list;
    return true;
}

void Ask(const ScanJob& job)
{
    gScanThread.Ask(job);
}

bool Take(ScanJob& job, unsigned& version, CourseListPtr& list)
{
    return gScanThread.Take(job, version, list);
}

bool Busy()
{
    return gScanThread.Busy();
}

void WaitIdle()
{
    gScanThread.WaitIdle();
}

void Hold(bool hold)
{
    gScanThread.Hold(hold);
}

void Stop()
{
    gScanThread.Stop();
}

int MaxCourses()
{
    return gMaxCourses.load();
}

void SetMaxCourses(int courses)
{
    std::lock_guard<std::mutex> scan(gScanMutex);
    gMaxCourses.store(courses > 0 ? courses : kMaxCatalogueCourses);
    // A new cap names what it leaves out afresh.
    gCapTold.clear();
    gCapNamed = 0;
    gCapRestTold = false;
}

}  // namespace CourseScan
