#include "game/screens/CourseCatalog.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <strings.h>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Qpk.h"
#include "engine/core/Xml.h"
#include "game/golf/course/CourseData.h"
#include "game/screens/Settings.h"
#include "game/screens/StateBase.h"

CourseCatalog gCourseCatalog;

static_assert(CourseHoleLengths::kHoles == kCourseHoles && CourseHoleLengths::kTeeSlots == TEE_SLOTS,
              "the catalogue keeps a length for every hole and tee slot of the course set-up");

namespace
{

constexpr const char* kCoursesFolder = "courses/";
constexpr const char* kInstallFolder = "Halvek\\Golf\\install\\";
constexpr const char* kDownloadFolder = "Halvek\\Golf\\download\\";

// A full eighteen-hole course has a tee of one kind on every hole.
constexpr int kFullCourseTees = 18;
// Landscape settings older than this cannot be streamed by the landscape.
constexpr int kMinLandscapeVersion = 8;

std::atomic<int> gFilesRead{0};

// ---- What is kept between scans (under gScanMutex: one scan at a time, on whichever thread runs it) ----

std::mutex gScanMutex;

// A scan asked for: everything it needs from the main thread's globals, taken when it was asked for.
struct ScanJob
{
    bool fullCoursesOnly = true;
    int64_t maxBytes = 0;
    int maxMB = 0;  // the setting, for the lines
    Zek::CStrL install;
    Zek::CStrL download;
    uint64_t where = 0;  // where the folders are (working folder, install and download folders)
    unsigned ask = 0;    // the ask's number
    int maxCourses = kMaxCatalogueCourses;
};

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

// What the hole lengths need of a course XML: its holes and its tee type names, as the course set-up reads
// them.
struct CourseLayout
{
    bool hasHoles = false;
    int par[kCourseHoles] = {};
    int value[kCourseHoles] = {};
    int number[kCourseHoles] = {};
    Zek::CStr teeNames[TEE_SLOTS];
};

// Why a course XML is no course.
enum class XmlVerdict
{
    Course,
    NotLoaded,  // the file's status and error say why
    NoInfo,
    BadId,
    NoId,
};

// What one course XML says, read once per change of its folder or archive.
struct XmlFacts
{
    Zek::CStr path;  // "<folder>/<file>" or "<archive>/<entry>"
    XmlVerdict verdict = XmlVerdict::NotLoaded;
    CourseFileStatus status = CourseFileStatus::Missing;
    int64_t bytes = -1;
    std::string error;  // the parser's, for a file that does not parse
    float build = 1.0f;
    int onlineId = -1;
    CourseEntry info;  // what its "Info" says, and its hole lengths once the files beside it are read
    CourseLayout layout;
};

// How one of the files beside the course XMLs loaded.
struct FileFacts
{
    CourseFileStatus status = CourseFileStatus::Missing;
    int64_t bytes = -1;
    std::string error;
};

// A course folder, or an archive with its courses at the top: its course XMLs and the files beside them.
struct SourceFacts
{
    uint64_t stamp = 0;
    bool settled = false;
    bool isArchive = false;
    bool directoryRead = true;  // an archive whose directory cannot be read brings nothing
    int courseFiles = 0;        // course XMLs found, read or not (an archive brings at most a number of them)
    bool overCap = false;       // more course files than the cap left room for: none was read
    std::vector<XmlFacts> xmls;
    // The files beside, read once when one of its XMLs is a course.
    bool besideRead = false;
    FileFacts landscape;
    int landscapeVersion = -1;
    Zek::CStr objectsName;  // "objects_list_hv.xml" when there is one, else "objects_list.xml"
    bool objectsExist = false;
    FileFacts objects;
    int redTees = 0;
    int blackTees = 0;
    unsigned listedBy = 0;  // the scan that last listed it
};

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

// Tests: a scan pauses before its file gPauseAt (counted from its start) until the pause is lifted or the
// catalogue's thread is stopped.
std::atomic<int> gPauseAt{-1};
std::atomic<bool> gStopping{false};
std::mutex gPauseMutex;
std::condition_variable gPauseWake;
bool gPaused = false;      // under gPauseMutex
int gScanFilesBefore = 0;  // gFilesRead when the running scan began (under gScanMutex)

// Whether the scan is to stop before its next file: true once the catalogue is shut down.
bool BrokenOff()
{
    const int at = gPauseAt.load();
    if (at >= 0 && gFilesRead.load() - gScanFilesBefore >= at)
    {
        std::unique_lock<std::mutex> lock(gPauseMutex);
        gPaused = true;
        gPauseWake.notify_all();
        gPauseWake.wait(lock, [] { return gPauseAt.load() < 0 || gStopping.load(); });
        gPaused = false;
    }
    return gCancel.load();
}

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

// One line about a course or an archive left out, unless the same line was told since the folders last
// changed. Warnings go out as warnings, the rest as plain lines.
void LeftOut(bool warning, const char* format, ...) __attribute__((format(printf, 2, 3)));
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

// Reads a file whole; false when fewer bytes than its size arrive.
bool ReadWhole(Zek::CFileBase& file, char* buffer, int size)
{
    for (int done = 0; done < size;)
    {
        const int n = file.Read(buffer + done, size - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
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

// The folder of a course XML path, up to and including its last separator.
Zek::CStrL CourseFolder(const Zek::CStringBase& xmlPath)
{
    Zek::CStrL folder;
    xmlPath.GetPathInto(folder);
    return folder;
}

// Fills the fields a course's "Info" element gives.
void ReadInfo(const Zek::CXmlNode* info, CourseEntry& entry)
{
    entry.priority = info->GetAttributeInt("Prio", 0);
    entry.name = info->GetAttribute("CourseName", "");
    const char* makerName = info->GetAttribute("Halvekname", "");
    if (makerName[0])
        entry.name = makerName;
    entry.build = info->GetAttributeFloat("Build", 1.0f);
    entry.onlineId = info->GetAttributeInt("online_id", -1);
    entry.location = info->GetAttribute("Location", "");
}

void ReadLayout(const Zek::CXmlNode* courseRoot, CourseLayout& layout)
{
    const auto course = std::make_unique<CourseData>();
    layout.hasHoles = course->ReadHoles(courseRoot);
    for (int n = 0; n < kCourseHoles; ++n)
    {
        layout.par[n] = course->mHoles[n].par;
        layout.value[n] = course->mHoles[n].value;
        layout.number[n] = course->mHoles[n].number;
    }
    CourseTeeTypeNames(courseRoot, layout.teeNames);
}

// The course set-up's own readers, into a course data of its own (the running course is left alone). Of
// several pin positions the first counts, so the lengths do not change from read to read.
void MeasureLayout(const CourseLayout& layout, Zek::CXmlNode* objectsRoot, const char* file, CourseHoleLengths& out)
{
    out = CourseHoleLengths();
    if (!layout.hasHoles || !objectsRoot)
        return;
    const auto course = std::make_unique<CourseData>();
    for (int n = 0; n < kCourseHoles; ++n)
    {
        course->mHoles[n].par = layout.par[n];
        course->mHoles[n].value = layout.value[n];
        course->mHoles[n].number = layout.number[n];
    }
    course->ReadObjects(objectsRoot, file, layout.teeNames);
    for (CourseHole& h : course->mHoles)
        if (h.pinCandidates.Count() > 0)
            h.pin = h.pinCandidates[0];
    course->ComputeLengths();
    for (int n = 0; n < kCourseHoles; ++n)
        for (int s = 0; s < TEE_SLOTS; ++s)
            out.metres[n][s] = course->mHoles[n].par == -1 ? -1 : course->mHoles[n].lengths[s];
}

// The objects the hole lengths are measured between: tees, aim points and pins, whose type names all begin
// with "golf_". Copied out of an objects list once, so that each course of an archive measures its holes
// without walking the whole list again.
void CopyGolfObjects(const Zek::CXmlNode* objects, Zek::CXmlDocument& into)
{
    into.Clear();
    Zek::CXmlNode* root = into.NewElement("Objects");
    into.SetRoot(root);
    for (const Zek::CXmlNode* n = objects->GetFirstChild(); n; n = n->GetNext())
    {
        if (n->GetKind() != Zek::XML_ELEMENT || strncasecmp(n->GetAttribute("type", ""), "golf_", 5) != 0)
            continue;
        Zek::CXmlNode* copy = root->AddElement(n->GetName());
        for (const char* name : {"type", "index", "pos"})
            if (const Zek::CXmlAttribute* a = n->FindAttribute(name))
                copy->AddAttribute(name, a->GetValue());
    }
}

// Tells why a course's file did not load; false when it did.
bool FileLeftOut(const ScanJob& job, const char* coursePath, const Zek::CStrL& filePath, const FileFacts& file,
                 bool isCourseXml)
{
    switch (file.status)
    {
    case CourseFileStatus::Loaded:
        return false;
    case CourseFileStatus::TooLarge:
        LeftOut(true, "Course '%s' left out: \"%s\" holds %lld bytes, more than the %d MB \"CourseXmlMaxMB\" allows",
                coursePath, filePath.GetBuffer(), static_cast<long long>(file.bytes), job.maxMB);
        return true;
    case CourseFileStatus::BadXml:
        if (isCourseXml)
            LeftOut(true, "Course '%s' left out: the file does not load (Error in xml file: %s)", coursePath,
                    file.error.c_str());
        else
            LeftOut(true, "Course '%s' left out: \"%s\" does not load (Error in xml file: %s)", coursePath,
                    filePath.GetBuffer(), file.error.c_str());
        return true;
    case CourseFileStatus::Missing:
        break;
    }
    if (isCourseXml)
        LeftOut(true, "Course '%s' left out: the file does not load", coursePath);
    else
        LeftOut(true, "Course '%s' left out: \"%s\" does not load", coursePath, filePath.GetBuffer());
    return true;
}

FileFacts LoadFacts(const CourseFiles& files, Zek::CXmlDocument& doc, const char* name, Zek::CXmlNode*& root)
{
    FileFacts facts;
    root = files.Load(doc, name, facts.status, facts.bytes);
    if (facts.status == CourseFileStatus::BadXml)
        facts.error = doc.GetError() ? doc.GetError() : "no root";
    return facts;
}

// Reads one course XML: its build and id for the duplicate check, the rest of "Info" for its record, what
// its hole lengths need.
XmlFacts ReadXml(const ScanJob& job, Zek::CXmlDocument& doc, const Zek::CStr& path, const Zek::CQpkArchive* archive)
{
    XmlFacts x;
    x.path = path;
    const CourseFiles files(path, archive, job.maxBytes);
    Zek::CXmlNode* root = nullptr;
    const FileFacts file = LoadFacts(files, doc, path.GetFileName().GetBuffer(), root);
    x.status = file.status;
    x.bytes = file.bytes;
    x.error = file.error;
    if (!root)
        return x;
    const Zek::CXmlNode* info = root->FindElement("Info");
    if (!info)
    {
        x.verdict = XmlVerdict::NoInfo;
        return x;
    }
    x.build = info->GetAttributeFloat("Build", 1.0f);
    const float id = info->GetAttributeFloat("online_id", -1.0f);
    // An id beyond int range is as good as none.
    if (!(id > -2147483648.0f && id < 2147483647.0f))
    {
        x.verdict = XmlVerdict::BadId;
        return x;
    }
    x.onlineId = static_cast<int>(id);
    if (x.onlineId == -1)
    {
        x.verdict = XmlVerdict::NoId;
        return x;
    }
    x.verdict = XmlVerdict::Course;
    ReadInfo(info, x.info);
    ReadLayout(root, x.layout);
    return x;
}

// Tells why a course XML is no course.
void XmlLeftOut(const ScanJob& job, const XmlFacts& x)
{
    const char* path = x.path.GetBuffer();
    switch (x.verdict)
    {
    case XmlVerdict::Course:
        return;
    case XmlVerdict::NotLoaded:
    {
        FileFacts file;
        file.status = x.status;
        file.bytes = x.bytes;
        file.error = x.error;
        FileLeftOut(job, path, Zek::CStrL(path), file, true);
        return;
    }
    case XmlVerdict::NoInfo:
        LeftOut(true, "Course '%s' left out: no \"Info\"", path);
        return;
    case XmlVerdict::BadId:
        LeftOut(true, "Course '%s' left out: \"online_id\" is not a number", path);
        return;
    case XmlVerdict::NoId:
        LeftOut(true, "Course '%s' left out: no \"online_id\"", path);
        return;
    }
}

// Reads the files beside a source's course XMLs once: the landscape settings, then (when those will do) the
// objects list with its tees, and the holes' lengths of each of its courses from "objects_list.xml".
void ReadBeside(const ScanJob& job, SourceFacts& source, const Zek::CQpkArchive* archive)
{
    source.besideRead = true;
    const CourseFiles files(source.xmls.front().path, archive, job.maxBytes);
    source.objectsName = files.Exists("objects_list_hv.xml") ? "objects_list_hv.xml" : "objects_list.xml";

    Zek::CXmlDocument doc;
    Zek::CXmlNode* landscape = nullptr;
    source.landscape = LoadFacts(files, doc, "LandscapeSettings.xml", landscape);
    if (!landscape)
        return;
    source.landscapeVersion = landscape->GetAttributeInt("Ver", -1);
    if (source.landscapeVersion < kMinLandscapeVersion)
        return;
    source.objectsExist = files.Exists(source.objectsName.GetBuffer());
    if (!source.objectsExist)
        return;
    Zek::CXmlNode* objects = nullptr;
    source.objects = LoadFacts(files, doc, source.objectsName.GetBuffer(), objects);
    if (!objects)
        return;
    const int count = objects->CountElements();
    for (int i = 0; i < count; ++i)
    {
        const char* type = objects->GetElement(i)->GetAttribute("type", "");
        if (strcmp(type, "golf_tee_red") == 0 || strcmp(type, "golf_tee_gold") == 0)
            ++source.redTees;
        else if (strcmp(type, "golf_tee_black") == 0)
            ++source.blackTees;
    }

    // The lengths are measured on "objects_list.xml", as the course set-up measures them.
    if (source.objectsName != "objects_list.xml")
    {
        if (BrokenOff() || !files.Exists("objects_list.xml"))
            return;
        objects = files.Load(doc, "objects_list.xml");
        if (!objects)
            return;
    }
    Zek::CXmlDocument golf;
    CopyGolfObjects(objects, golf);
    const Zek::CStrL listPath = files.PathOf("objects_list.xml");
    for (XmlFacts& x : source.xmls)
        if (x.verdict == XmlVerdict::Course)
            MeasureLayout(x.layout, golf.GetRoot(), listPath.GetBuffer(), x.info.lengths);
}

// Reads a course folder or an archive: its course XMLs (an archive's at the top of its directory, at most
// kMaxCoursesPerArchive of them) and, when one of them is a course, the files beside. A source with more
// course files than room is left for the cap (overCap) before any of them is read. False when the scan was
// broken off.
bool ReadSource(const ScanJob& job, const Zek::CStrL& path, bool isArchive, int room, SourceFacts& source)
{
    source.isArchive = isArchive;
    Zek::CXmlDocument doc;
    std::unique_ptr<Zek::CQpkArchive> directory;
    Zek::TArray<Zek::CStr> xmlPaths;
    if (isArchive)
    {
        directory = std::make_unique<Zek::CQpkArchive>();
        if (!directory->ReadDirectory(path.GetBuffer()))
        {
            source.directoryRead = false;
            return true;
        }
        for (int i = 0; i < directory->GetEntryCount(); ++i)
        {
            const char* name = directory->GetEntryName(i);
            if (strchr(name, '/') || strchr(name, '\\'))
                continue;  // only entries at the top of the archive
            const Zek::CStr entry(name);
            if (entry.CompareNoCaseN("course", 6) != 0 || entry.GetExtension() != "xml")
                continue;
            if (++source.courseFiles <= kMaxCoursesPerArchive)
                xmlPaths.Add(Zek::CStr(path + "/" + name));
        }
    }
    else
    {
        Zek::TArray<Zek::CStrL> files;
        ListSorted(path.GetBuffer(), "course*.xml", &files, nullptr);
        for (const Zek::CStrL& file : files)
            xmlPaths.Add(Zek::CStr(file));
        source.courseFiles = xmlPaths.Count();
    }
    if (xmlPaths.Count() > room)
    {
        source.overCap = true;
        return true;
    }
    bool anyCourse = false;
    for (const Zek::CStr& xmlPath : xmlPaths)
    {
        if (BrokenOff())
            return false;
        source.xmls.push_back(ReadXml(job, doc, xmlPath, directory.get()));
        anyCourse = anyCourse || source.xmls.back().verdict == XmlVerdict::Course;
    }
    if (anyCourse)
    {
        if (BrokenOff())
            return false;
        ReadBeside(job, source, directory.get());
    }
    return !BrokenOff();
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

// One course XML found, in the order that decides which of two equal copies stays.
struct Candidate
{
    const XmlFacts* xml;
    const SourceFacts* source;
    const Zek::CStrL* archivePath;  // null for a course folder
};

// Builds the record of a kept course from what its files said and checks it is playable; false (reason
// told) when it is not.
bool ValidateCourse(const ScanJob& job, const Candidate& candidate, CourseEntry& entry)
{
    const XmlFacts& x = *candidate.xml;
    const SourceFacts& s = *candidate.source;
    const char* path = x.path.GetBuffer();
    const Zek::CStrL folder = CourseFolder(x.path);

    entry = x.info;
    entry.path = x.path;
    entry.archivePath = candidate.archivePath ? *candidate.archivePath : Zek::CStrL();
    entry.landscapeVersion = -1;

    if (FileLeftOut(job, path, folder + "LandscapeSettings.xml", s.landscape, false))
        return false;
    entry.landscapeVersion = s.landscapeVersion;
    if (entry.landscapeVersion < kMinLandscapeVersion)
    {
        LeftOut(false, "Course '%s' left out: landscape version %d, at least %d needed", path, entry.landscapeVersion,
                kMinLandscapeVersion);
        return false;
    }
    if (entry.priority == -1)
    {
        LeftOut(false, "Course '%s' left out: \"Prio\" is -1", path);
        return false;
    }
    if (!s.objectsExist)
    {
        LeftOut(true, "Course '%s' left out: no objects list", path);
        return false;
    }
    if (FileLeftOut(job, path, folder + s.objectsName.GetBuffer(), s.objects, false))
        return false;
    if (s.redTees >= kFullCourseTees || s.blackTees >= kFullCourseTees)
        return true;
    if (!job.fullCoursesOnly && s.redTees > 0)
        return true;
    LeftOut(false, "Course '%s' left out: %d red and %d black tees", path, s.redTees, s.blackTees);
    return false;
}

// Reads the folders as they are now into a list (what is kept where nothing changed), and the version of
// that list. False, with nothing kept of this scan, when it was broken off. Under gScanMutex.
bool ScanFolders(const ScanJob& job, CourseListPtr& list, unsigned& version)
{
    gScanFilesBefore = gFilesRead.load();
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

// ---- The main thread's side ----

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
    job.maxMB = gSettings.CourseXmlMaxMB;
    job.install = GetAppDataFolder(false, kInstallFolder);
    job.download = GetAppDataFolder(false, kDownloadFolder);
    job.where =
        CombineStamp(CombineStamp(TextStamp(GetCurrentFolder()), TextStamp(job.install)), TextStamp(job.download));
    job.ask = ++gAsks;
    job.maxCourses = gMaxCourses.load();
    return job;
}

int KindOf(bool fullCoursesOnly)
{
    return fullCoursesOnly ? 1 : 0;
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
// holds what is kept: nothing but the system's change notification is asked, and no record is copied.
bool KeptWithoutLooking(const ScanJob& job)
{
    std::unique_lock<std::mutex> hold(gScanMutex, std::try_to_lock);
    if (!hold.owns_lock())
        return false;
    const KeptScan& kept = gKept[KindOf(job.fullCoursesOnly)];
    if (!kept.valid || !kept.settled || kept.maxBytes != job.maxBytes || kept.maxCourses != job.maxCourses ||
        kept.checkedWatch != gWatchArmed || job.where != gWatchWhere || gWatch.Changed())
        return false;
    Remember(job, kept.version, kept.list);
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
            gStopping.store(false);
            mThread = std::thread([this] { Run(); });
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
        {
            // A scan paused for a test goes on to its next file, where it stops.
            std::lock_guard<std::mutex> pause(gPauseMutex);
            gStopping.store(true);
            gPauseWake.notify_all();
        }
        mThread.join();
        std::lock_guard<std::mutex> lock(mMutex);
        mThread = std::thread();
        for (std::unique_ptr<Done>& done : mDone)
            done.reset();
        gCancel.store(false);
        gStopping.store(false);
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

CourseEntry& CourseCatalog::Edit(int i)
{
    ++mChanges;
    return Own()[i];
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

CourseHoleLengths::CourseHoleLengths()
{
    for (auto& hole : metres)
        for (int& m : hole)
            m = -1;
}

int CourseHoleLengths::Get(int hole, int slot) const
{
    if (hole < 0 || hole >= kHoles || slot < 0 || slot >= kTeeSlots)
        return -1;
    return metres[hole][slot];
}

void CourseTeeTypeNames(const Zek::CXmlNode* courseRoot, Zek::CStr names[CourseHoleLengths::kTeeSlots])
{
    static const char* const kTeeTypes[TEE_SLOTS] = {"golf_tee_red", "golf_tee", "golf_tee_white", "golf_tee_black"};
    const Zek::CXmlNode* types = courseRoot->FindElement("Types");
    for (int i = 0; i < TEE_SLOTS; ++i)
        names[i] = types ? types->GetAttribute(kTeeTypes[i], "") : kTeeTypes[i];
}

void CourseHoleLengths_Compute(const Zek::CXmlNode* courseRoot, Zek::CXmlNode* objectsRoot, const char* file,
                               CourseHoleLengths& out)
{
    out = CourseHoleLengths();
    if (!courseRoot)
        return;
    CourseLayout layout;
    ReadLayout(courseRoot, layout);
    MeasureLayout(layout, objectsRoot, file, out);
}

void CourseCatalog_Scan(bool fullCoursesOnly)
{
    CourseCatalog_Finish();
    const ScanJob job = MakeJob(fullCoursesOnly);
    gLastAskedFull = fullCoursesOnly;
    CourseListPtr list;
    unsigned version = 0;
    {
        std::lock_guard<std::mutex> scan(gScanMutex);
        ScanFolders(job, list, version);
    }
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
    gScanThread.Ask(job);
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
    while (gScanThread.Take(job, version, list))
        TakeResult(job, version, list);
}

unsigned CourseCatalog_Generation()
{
    return gGeneration;
}

bool CourseCatalog_Busy()
{
    return gScanThread.Busy();
}

void CourseCatalog_Finish()
{
    gScanThread.WaitIdle();
    CourseCatalog_Update();
}

void CourseCatalog_Shutdown()
{
    gScanThread.Stop();
}

void CourseCatalog_HoldScans(bool hold)
{
    gScanThread.Hold(hold);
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

void CourseCatalog_SetMaxCourses(int courses)
{
    std::lock_guard<std::mutex> scan(gScanMutex);
    gMaxCourses.store(courses > 0 ? courses : kMaxCatalogueCourses);
    // A new cap names what it leaves out afresh.
    gCapTold.clear();
    gCapNamed = 0;
    gCapRestTold = false;
}

int CourseCatalog_FilesRead()
{
    return gFilesRead.load();
}

int64_t CourseFiles_MaxBytes()
{
    return static_cast<int64_t>(gSettings.CourseXmlMaxMB) * 1024 * 1024;
}

void CourseCatalog_AddPracticeRange(int rangeId)
{
    gCourseCatalog.Clear();
    const char* path = "courses/hvg_range/Course.xml";
    if (rangeId == 1001)
        path = "courses/vevede_drivers_range/Course.xml";
    else if (rangeId == 1002)
        path = "courses/hvg_practicerange/Course.xml";

    Zek::CXmlDocument doc;
    const Zek::CXmlNode* root = doc.LoadFile(path);
    const Zek::CXmlNode* info = root ? root->FindElement("Info") : nullptr;
    if (!info)
    {
        gLog.Warning("Practice range '%s' does not load", path);
        return;
    }
    CourseEntry entry;
    entry.path = path;
    ReadInfo(info, entry);
    entry.onlineId = rangeId;

    const Zek::CStrL landscapePath = CourseFolder(entry.path) + "LandscapeSettings.xml";
    const Zek::CXmlNode* landscape = doc.LoadFile(landscapePath.GetBuffer());
    if (!landscape)
    {
        gLog.Warning("Practice range '%s' has no landscape settings", path);
        return;
    }
    entry.landscapeVersion = landscape->GetAttributeInt("Ver", -1);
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

CourseFiles::CourseFiles(const Zek::CStr& xmlPath, const Zek::CQpkArchive* archive, int64_t maxBytes)
    : mArchive(archive), mMaxBytes(maxBytes)
{
    xmlPath.GetPathInto(mFolder);
}

Zek::CStrL CourseFiles::PathOf(const char* name) const
{
    return mFolder + name;
}

bool CourseFiles::Exists(const char* name) const
{
    if (mArchive)
        return mArchive->Find(name) != nullptr;
    return Zek::FileExists(PathOf(name).GetBuffer());
}

Zek::CXmlNode* CourseFiles::Load(Zek::CXmlDocument& doc, const char* name) const
{
    CourseFileStatus status;
    int64_t bytes;
    Zek::CXmlNode* root = Load(doc, name, status, bytes);
    if (status == CourseFileStatus::TooLarge)
        gLog.Warning("Course file '%s' refused: %lld bytes, more than the %lld MB \"CourseXmlMaxMB\" allows",
                     PathOf(name).GetBuffer(), static_cast<long long>(bytes),
                     static_cast<long long>(mMaxBytes / (1024 * 1024)));
    else if (status == CourseFileStatus::BadXml)
        gLog.Warning("Error in xml file: '%s'", PathOf(name).GetBuffer());
    return root;
}

// The size is known before a byte is read (the archive's directory, or the open file), so a file over the
// limit costs nothing, and the rest is read in one piece into the buffer the document parses in place.
Zek::CXmlNode* CourseFiles::Load(Zek::CXmlDocument& doc, const char* name, CourseFileStatus& status,
                                 int64_t& bytes) const
{
    doc.Clear();
    status = CourseFileStatus::Missing;
    bytes = -1;
    const int64_t limit = mMaxBytes;
    std::unique_ptr<char[]> text;
    int size = 0;
    if (mArchive)
    {
        const Zek::QpkEntry* e = mArchive->Find(name);
        if (!e)
            return nullptr;
        bytes = e->unpackedSize;
        if (bytes > limit)
        {
            status = CourseFileStatus::TooLarge;
            return nullptr;
        }
        // A packed entry is unpacked once, into the text the document parses.
        Zek::File_QpkEntry entry;
        if (!entry.Open(*mArchive, name, Zek::ReadCap{"course file", limit}))
            return nullptr;
        size = entry.GetSize();
        if (entry.IsPacked())
            text.reset(entry.TakeBuffer());
        else
        {
            text.reset(new (std::nothrow) char[static_cast<size_t>(size) + 1]);
            if (text && !ReadWhole(entry, text.get(), size))
                text.reset();
        }
        if (!text)
            return nullptr;
    }
    else
    {
        // The course files' cap is checked below, quietly, as an archive's entry's is above: opening with
        // no cap of its own keeps another kind's from standing in for it.
        Zek::CFile file;
        if (!file.Open(PathOf(name).GetBuffer(), Zek::FILE_READ,
                       Zek::ReadCap{"course file", Zek::kFileKindLargestMaxBytes}))
            return nullptr;
        size = file.GetSize();
        bytes = size;
        if (size < 0)
            return nullptr;
        if (bytes > limit)
        {
            status = CourseFileStatus::TooLarge;
            return nullptr;
        }
        text.reset(new (std::nothrow) char[static_cast<size_t>(size) + 1]);
        if (!text || !ReadWhole(file, text.get(), size))
            return nullptr;
    }
    text[size] = 0;
    ++gFilesRead;
    // The reader's limits bound what a file makes it build (a file of tiny elements under the size limit
    // stops at their count), and its line names the file. Course files keep the reader's own limits: a file
    // of ordinary elements as large as the size limit allows stays readable.
    Zek::CXmlNode* root = doc.ParseTaken(text.release(), PathOf(name).GetBuffer());
    status = root ? CourseFileStatus::Loaded : CourseFileStatus::BadXml;
    return root;
}
