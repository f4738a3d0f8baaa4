#include "game/screens/CourseCatalog.h"

#include <algorithm>
#include <memory>
#include <string>

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Xml.h"
#include "game/screens/CourseScan.h"
#include "game/screens/StateBase.h"

CourseCatalog gCourseCatalog;

namespace
{

using CourseScan::KindOf;
using CourseScan::ScanJob;

// The last list a scan gave for these folders, per kind: what the catalogue shows while the folders are
// read again, and what the page's calls answer from.
struct KnownList
{
    bool valid = false;
    uint64_t where = 0;
    unsigned version = 0;
    unsigned asOf = 0;  // the newest ask the list answers: the folders were read at or after it
    CourseListPtr list;
};
KnownList gKnown[2];
unsigned gAsks = 0;
unsigned gGeneration = 0;
unsigned gOwnChanges = 0;    // gCourseCatalog.Changes() after the catalogue last set it
int gShownList = -1;         // the kind of known list the catalogue shows while gOwnChanges holds, -1 none
unsigned gShownVersion = 0;  // and its version
bool gLastAskedFull = true;  // the kind last asked for

// The scan asked for, taken on the main thread: unmounts the course archive, makes the install and download
// folders.
ScanJob MakeJob(bool fullCoursesOnly)
{
    if (!gMountedCourseArchive.IsEmpty())
    {
        Zek::RemoveSearchPath(gMountedCourseArchive.GetBuffer());
        gMountedCourseArchive.Clear();
    }
    ScanJob job;
    job.fullCoursesOnly = fullCoursesOnly;
    job.maxBytes = CourseFiles_MaxBytes();
    job.maxMB = static_cast<int>(job.maxBytes / (1024 * 1024));
    job.install = GetAppDataFolder(false, CourseScan::kInstallFolder);
    job.download = GetAppDataFolder(false, CourseScan::kDownloadFolder);
    job.where = CourseScan::FoldersWhere(GetCurrentFolder(), job.install, job.download);
    job.ask = ++gAsks;
    job.maxCourses = CourseScan::MaxCourses();
    return job;
}

void SetCatalogue(const CourseListPtr& list, int kind)
{
    gCourseCatalog.Show(list);
    gOwnChanges = gCourseCatalog.Changes();
    gShownList = kind;
    gShownVersion = kind >= 0 ? gKnown[kind].version : 0;
    ++gGeneration;
}

// The catalogue becomes the known list of the kind; nothing happens when it shows that list already (a
// page asking again and again over unchanged folders).
void ShowKnown(int kind)
{
    if (gCourseCatalog.Changes() == gOwnChanges && gShownList == kind && gShownVersion == gKnown[kind].version)
        return;
    SetCatalogue(gKnown[kind].list, kind);
}

// A list read at or after the job's ask becomes the known list of its kind.
void Remember(const ScanJob& job, unsigned version, const CourseListPtr& list)
{
    KnownList& known = gKnown[KindOf(job.fullCoursesOnly)];
    if (!(known.valid && known.where == job.where && known.version == version))
    {
        known.valid = true;
        known.where = job.where;
        known.version = version;
        known.list = list;
    }
    if (job.ask > known.asOf)
        known.asOf = job.ask;
}

// A finished scan: replaces the catalogue when nothing else set it since, keeping the chosen course.
void TakeResult(const ScanJob& job, unsigned version, const CourseListPtr& list)
{
    Remember(job, version, list);
    if (gCourseCatalog.Changes() != gOwnChanges || job.fullCoursesOnly != gLastAskedFull)
        return;
    Zek::CStr chosen;
    const bool wasChosen = gCourseIndex >= 0 && gCourseIndex < gCourseCatalog.Count();
    if (wasChosen)
        chosen = gCourseCatalog[gCourseIndex].path;
    const unsigned generation = gGeneration;
    ShowKnown(KindOf(job.fullCoursesOnly));
    if (wasChosen && generation != gGeneration)
        gCourseIndex = CourseCatalog_Find(chosen.GetBuffer());
}

// The kept result as the known list, when the folders did not change since it was checked and no scan
// holds what is kept.
bool KeptWithoutLooking(const ScanJob& job)
{
    unsigned version = 0;
    CourseListPtr list;
    if (!CourseScan::KeptWithoutLooking(job, version, list))
        return false;
    Remember(job, version, list);
    return true;
}

}  // namespace

bool CourseList::HoldsCourseOf(const char* archivePath) const
{
    return archivePath && std::binary_search(archives.begin(), archives.end(), std::string(archivePath));
}

int CourseCatalog::Add(const CourseEntry& entry)
{
    // The record may be one of the shown list's, which Own replaces.
    CourseEntry copy(entry);
    ++mChanges;
    return Own().Add(std::move(copy));
}

void CourseCatalog::Clear()
{
    ++mChanges;
    mList.reset();
    mOwn.reset();
}

void CourseCatalog::Show(const CourseListPtr& list)
{
    ++mChanges;
    mOwn.reset();
    if (list)
        mList = std::shared_ptr<const Zek::TArray<CourseEntry>>(list, &list->courses);
    else
        mList.reset();
}

const Zek::TArray<CourseEntry>& CourseCatalog::Entries() const
{
    static const Zek::TArray<CourseEntry> kNone;
    return mList ? *mList : kNone;
}

Zek::TArray<CourseEntry>& CourseCatalog::Own()
{
    if (!mOwn)
    {
        mOwn =
            mList ? std::make_shared<Zek::TArray<CourseEntry>>(*mList) : std::make_shared<Zek::TArray<CourseEntry>>();
        mList = mOwn;
    }
    return *mOwn;
}

void CourseCatalog_Scan(bool fullCoursesOnly)
{
    CourseCatalog_Finish();
    const ScanJob job = MakeJob(fullCoursesOnly);
    gLastAskedFull = fullCoursesOnly;
    CourseListPtr list;
    unsigned version = 0;
    CourseScan::ReadFolders(job, list, version);
    Remember(job, version, list);
    ShowKnown(KindOf(fullCoursesOnly));
}

unsigned CourseCatalog_Request(bool fullCoursesOnly)
{
    const ScanJob job = MakeJob(fullCoursesOnly);
    gLastAskedFull = fullCoursesOnly;
    const int kind = KindOf(fullCoursesOnly);
    if (KeptWithoutLooking(job))
    {
        ShowKnown(kind);
        return job.ask;
    }
    // Until the folders are read again, what they held the last time.
    const KnownList& known = gKnown[kind];
    if (known.valid && known.where == job.where)
        ShowKnown(kind);
    else
        SetCatalogue(nullptr, -1);
    CourseScan::Ask(job);
    return job.ask;
}

unsigned CourseCatalog_Refresh()
{
    Zek::CStr chosenPath;
    const bool chosen = gCourseIndex >= 0 && gCourseIndex < gCourseCatalog.Count();
    if (chosen)
        chosenPath = gCourseCatalog[gCourseIndex].path;
    // The scan would unmount the archive of the course being played or loaded: it stays mounted.
    const Zek::CStr mounted = gMountedCourseArchive;
    gMountedCourseArchive.Clear();
    const unsigned ask = CourseCatalog_Request(true);
    gMountedCourseArchive = mounted;
    if (chosen)
        gCourseIndex = CourseCatalog_Find(chosenPath.GetBuffer());
    return ask;
}

CourseListPtr CourseCatalog_ListSince(unsigned ask, bool fullCoursesOnly)
{
    const KnownList& known = gKnown[KindOf(fullCoursesOnly)];
    if (!known.valid || known.asOf < ask)
        return nullptr;
    // A list read before any course was found is still a list: the page hears it is empty.
    return known.list ? known.list : std::make_shared<const CourseList>();
}

CourseListPtr CourseCatalog_LastList(bool fullCoursesOnly)
{
    const KnownList& known = gKnown[KindOf(fullCoursesOnly)];
    return known.valid ? known.list : nullptr;
}

void CourseCatalog_Update()
{
    ScanJob job;
    unsigned version = 0;
    CourseListPtr list;
    while (CourseScan::Take(job, version, list))
        TakeResult(job, version, list);
}

unsigned CourseCatalog_Generation()
{
    return gGeneration;
}

bool CourseCatalog_Busy()
{
    return CourseScan::Busy();
}

void CourseCatalog_Finish()
{
    CourseScan::WaitIdle();
    CourseCatalog_Update();
}

void CourseCatalog_Shutdown()
{
    CourseScan::Stop();
}

bool CourseCatalog_PracticeRange(int rangeId, CourseEntry& entry)
{
    entry = CourseEntry();
    const char* path = "courses/hvg_range/Course.xml";
    if (rangeId == 1001)
        path = "courses/vevede_drivers_range/Course.xml";
    else if (rangeId == 1002)
        path = "courses/hvg_practicerange/Course.xml";

    Zek::CXmlDocument doc;
    const Zek::CXmlNode* root = doc.LoadFile(path, Zek::FILE_KIND_COURSE_XML);
    const Zek::CXmlNode* info = root ? root->FindElement("Info") : nullptr;
    if (!info)
    {
        gLog.Warning("Practice range '%s' does not load", path);
        return false;
    }
    CourseEntry range;
    range.path = path;
    CourseScan::ReadInfo(info, range);
    range.onlineId = rangeId;

    const Zek::CStrL landscapePath = CourseScan::CourseFolder(range.path) + "LandscapeSettings.xml";
    const Zek::CXmlNode* landscape = doc.LoadFile(landscapePath.GetBuffer(), Zek::FILE_KIND_COURSE_XML);
    if (!landscape)
    {
        gLog.Warning("Practice range '%s' has no landscape settings", path);
        return false;
    }
    range.landscapeVersion = landscape->GetAttributeInt("Ver", -1);
    entry = range;
    return true;
}

void CourseCatalog_AddPracticeRange(int rangeId)
{
    gCourseCatalog.Clear();
    CourseEntry entry;
    if (CourseCatalog_PracticeRange(rangeId, entry))
        gCourseCatalog.Add(entry);
}

int CourseCatalog_Find(const char* courseXmlPath)
{
    if (!courseXmlPath)
        return -1;
    for (int i = 0; i < gCourseCatalog.Count(); ++i)
        if (gCourseCatalog[i].path.CompareNoCase(courseXmlPath) == 0)
            return i;
    return -1;
}

Zek::CStr CourseThumbnailPath(const Zek::CStr& courseFolder)
{
    Zek::CStr path;
    path.Format("%sthumbnail.png", courseFolder.GetBuffer());
    return path;
}
