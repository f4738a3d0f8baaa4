#include "game/screens/CourseCatalog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Qpk.h"
#include "engine/core/Xml.h"
#include "game/screens/Settings.h"
#include "game/screens/StateBase.h"

CourseCatalog gCourseCatalog;

namespace
{

constexpr const char* kCoursesFolder = "courses/";
constexpr const char* kInstallFolder = "Halvek\\Golf\\install\\";
constexpr const char* kDownloadFolder = "Halvek\\Golf\\download\\";

// A full eighteen-hole course has a tee of one kind on every hole.
constexpr int kFullCourseTees = 18;
// Landscape settings older than this cannot be streamed by the landscape.
constexpr int kMinLandscapeVersion = 8;

// A course XML found in a folder or an archive, before it is checked.
struct Candidate
{
    Zek::CStr path;
    Zek::CStr archivePath;
    const Zek::CQpkArchive* archive = nullptr;  // the directory of archivePath, read once per scan
    float build = 1.0f;
    int onlineId = -1;
    CourseEntry info;  // what its "Info" says, read with the build and id so the XML is read once
};

int gFilesRead = 0;

// The result of the last scan that read the folders, with what it was made from; one for full courses only
// (the pages, the start) and one for all courses (the main menu may ask for those).
struct KeptScan
{
    bool valid = false;
    bool settled = false;  // the fingerprint could be trusted when it was taken
    uint64_t stamp = 0;
    int64_t maxBytes = 0;
    int checkedWatch = -1;  // the arming of gWatch at which the fingerprint was last found unchanged
    Zek::TArray<CourseEntry> courses;
};
KeptScan gKept[2];

// The system's word on the folders between two fingerprints: while it reports nothing, a kept result checked
// since the watch was armed still holds, and not even the fingerprint is taken (a thousand archives would
// cost a thousand file look-ups per page call).
CFolderWatch gWatch;
int gWatchArmed = 0;
uint64_t gWatchWhere = 0;  // where the watched folders were

// The "left out" lines told since the folders last changed, and the archives refused meanwhile (the archive
// reader logs their refusal itself, so they are not read again until something changes).
struct ToldLines
{
    uint64_t stamp = 0;
    std::unordered_set<std::string> lines;
    std::unordered_set<std::string> refusedArchives;
};
ToldLines gTold;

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
uint64_t FoldersStamp(uint64_t where, const Zek::CStrL& install, const Zek::CStrL& download, bool& settled)
{
    bool coursesSettled = true, installSettled = true, downloadSettled = true;
    uint64_t stamp = where;
    stamp = CombineStamp(stamp, Platform_FolderStamp(kCoursesFolder, "*.qpk", true, &coursesSettled));
    if (!install.IsEmpty())
        stamp = CombineStamp(stamp, Platform_FolderStamp(install.GetBuffer(), "*.qpk", true, &installSettled));
    if (!download.IsEmpty())
        stamp = CombineStamp(stamp, Platform_FolderStamp(download.GetBuffer(), "*.qpk", false, &downloadSettled));
    settled = coursesSettled && installSettled && downloadSettled;
    return stamp;
}

// Arms the watch on the folders a fingerprint covers: the three folders and the course folders in them.
void WatchFolders(uint64_t where, const Zek::CStrL& install, const Zek::CStrL& download)
{
    Zek::TArray<Zek::CStrL> folders;
    folders.Add(Zek::CStrL(kCoursesFolder));
    FindFiles(kCoursesFolder, "*", true, nullptr, &folders, 0);
    if (!install.IsEmpty())
    {
        folders.Add(install);
        FindFiles(install.GetBuffer(), "*", true, nullptr, &folders, 0);
    }
    if (!download.IsEmpty())
        folders.Add(download);
    gWatch.Watch(folders);
    ++gWatchArmed;
    gWatchWhere = where;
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
}

// Tells why a course's file did not load; false when it did.
bool FileLeftOut(const char* coursePath, const CourseFiles& files, const char* name, CourseFileStatus status,
                 int64_t bytes, const Zek::CXmlDocument& doc, bool isCourseXml)
{
    switch (status)
    {
    case CourseFileStatus::Loaded:
        return false;
    case CourseFileStatus::TooLarge:
        LeftOut(true, "Course '%s' left out: \"%s\" holds %lld bytes, more than the %d MB \"CourseXmlMaxMB\" allows",
                coursePath, files.PathOf(name).GetBuffer(), static_cast<long long>(bytes), gSettings.CourseXmlMaxMB);
        return true;
    case CourseFileStatus::BadXml:
        if (isCourseXml)
            LeftOut(true, "Course '%s' left out: the file does not load (Error in xml file: %s)", coursePath,
                    doc.GetError() ? doc.GetError() : "no root");
        else
            LeftOut(true, "Course '%s' left out: \"%s\" does not load (Error in xml file: %s)", coursePath,
                    files.PathOf(name).GetBuffer(), doc.GetError() ? doc.GetError() : "no root");
        return true;
    case CourseFileStatus::Missing:
        break;
    }
    if (isCourseXml)
        LeftOut(true, "Course '%s' left out: the file does not load", coursePath);
    else
        LeftOut(true, "Course '%s' left out: \"%s\" does not load", coursePath, files.PathOf(name).GetBuffer());
    return true;
}

// Reads the candidate's XML, the one time a scan reads it: its build and id for the duplicate check, and
// the rest of "Info" for its record. False (with the reason told) when it is no course.
bool ReadCandidate(Zek::CXmlDocument& doc, Candidate& candidate)
{
    const char* path = candidate.path.GetBuffer();
    const CourseFiles files(candidate.path, candidate.archive);
    CourseFileStatus status;
    int64_t bytes;
    const Zek::CXmlNode* root = files.Load(doc, candidate.path.GetFileName().GetBuffer(), status, bytes);
    if (FileLeftOut(path, files, candidate.path.GetFileName().GetBuffer(), status, bytes, doc, true))
        return false;
    const Zek::CXmlNode* info = root->FindElement("Info");
    if (!info)
    {
        LeftOut(true, "Course '%s' left out: no \"Info\"", path);
        return false;
    }
    candidate.build = info->GetAttributeFloat("Build", 1.0f);
    const float id = info->GetAttributeFloat("online_id", -1.0f);
    // An id beyond int range is as good as none.
    if (!(id > -2147483648.0f && id < 2147483647.0f))
    {
        LeftOut(true, "Course '%s' left out: \"online_id\" is not a number", path);
        return false;
    }
    candidate.onlineId = static_cast<int>(id);
    if (candidate.onlineId == -1)
    {
        LeftOut(true, "Course '%s' left out: no \"online_id\"", path);
        return false;
    }
    ReadInfo(info, candidate.info);
    return true;
}

// Builds the record of a kept course from what its XML said and checks it is playable with its other
// files; false (reason told) when it is not.
bool ValidateCourse(Zek::CXmlDocument& doc, const Candidate& candidate, bool fullCoursesOnly, CourseEntry& entry)
{
    const char* path = candidate.path.GetBuffer();
    const CourseFiles files(candidate.path, candidate.archive);
    // The maker's objects list wins when the course has one.
    const char* objectsList = files.Exists("objects_list_hv.xml") ? "objects_list_hv.xml" : "objects_list.xml";

    entry = candidate.info;
    entry.path = candidate.path;
    entry.archivePath = candidate.archivePath;
    entry.landscapeVersion = -1;

    CourseFileStatus status;
    int64_t bytes;
    const Zek::CXmlNode* landscape = files.Load(doc, "LandscapeSettings.xml", status, bytes);
    if (FileLeftOut(path, files, "LandscapeSettings.xml", status, bytes, doc, false))
        return false;
    entry.landscapeVersion = landscape->GetAttributeInt("Ver", -1);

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
    if (!files.Exists(objectsList))
    {
        LeftOut(true, "Course '%s' left out: no objects list", path);
        return false;
    }

    Zek::CXmlNode* objects = files.Load(doc, objectsList, status, bytes);
    if (FileLeftOut(path, files, objectsList, status, bytes, doc, false))
        return false;
    int redTees = 0;
    int blackTees = 0;
    const int count = objects->CountElements();
    for (int i = 0; i < count; ++i)
    {
        const char* type = objects->GetElement(i)->GetAttribute("type", "");
        if (strcmp(type, "golf_tee_red") == 0 || strcmp(type, "golf_tee_gold") == 0)
            ++redTees;
        else if (strcmp(type, "golf_tee_black") == 0)
            ++blackTees;
    }
    if (redTees >= kFullCourseTees || blackTees >= kFullCourseTees)
        return true;
    if (!fullCoursesOnly && redTees > 0)
        return true;
    LeftOut(false, "Course '%s' left out: %d red and %d black tees", path, redTees, blackTees);
    return false;
}

}  // namespace

void CourseCatalog_Scan(bool fullCoursesOnly)
{
    gCourseCatalog.Clear();
    if (!gMountedCourseArchive.IsEmpty())
    {
        Zek::RemoveSearchPath(gMountedCourseArchive.GetBuffer());
        gMountedCourseArchive.Clear();
    }

    const Zek::CStrL install = GetAppDataFolder(false, kInstallFolder);
    const Zek::CStrL download = GetAppDataFolder(false, kDownloadFolder);

    // Unchanged folders give what the last scan found: nothing is read again. The watch is armed and the
    // fingerprint taken before the listing, so a change made while the scan runs shows at the next one.
    const int64_t maxBytes = CourseFiles_MaxBytes();
    KeptScan& kept = gKept[fullCoursesOnly ? 1 : 0];
    const bool keptHolds = kept.valid && kept.settled && kept.maxBytes == maxBytes;
    const uint64_t where =
        CombineStamp(CombineStamp(TextStamp(GetCurrentFolder()), TextStamp(install)), TextStamp(download));
    if (where != gWatchWhere || gWatch.Changed())
        WatchFolders(where, install, download);
    else if (keptHolds && kept.checkedWatch == gWatchArmed)
    {
        for (const CourseEntry& entry : kept.courses)
            gCourseCatalog.Add(entry);
        return;
    }
    bool settled = false;
    const uint64_t stamp = FoldersStamp(where, install, download, settled);
    if (keptHolds && kept.stamp == stamp)
    {
        kept.checkedWatch = gWatchArmed;
        for (const CourseEntry& entry : kept.courses)
            gCourseCatalog.Add(entry);
        return;
    }
    if (gTold.stamp != stamp)
    {
        gTold.stamp = stamp;
        gTold.lines.clear();
        gTold.refusedArchives.clear();
    }

    // Folders and archives, in the order that decides which of two equal copies stays.
    Zek::TArray<Zek::CStrL> folders;
    Zek::TArray<Zek::CStrL> archives;
    ListSorted(kCoursesFolder, "*", nullptr, &folders);
    ListArchives(kCoursesFolder, archives);
    if (!install.IsEmpty())
    {
        ListSorted(install.GetBuffer(), "*", nullptr, &folders);
        ListArchives(install.GetBuffer(), archives);
    }
    if (!download.IsEmpty())
        ListArchives(download.GetBuffer(), archives);

    // Course XML candidates: folder courses first, then archive courses.
    Zek::TArray<Candidate> candidates;
    for (const Zek::CStrL& folder : folders)
    {
        Zek::TArray<Zek::CStrL> files;
        ListSorted(folder.GetBuffer(), "course*.xml", &files, nullptr);
        for (const Zek::CStrL& file : files)
        {
            Candidate candidate;
            candidate.path = file;
            candidates.Add(std::move(candidate));
        }
    }
    // Each archive's directory is read once and its courses read from it alone (see CourseFiles).
    std::vector<std::unique_ptr<Zek::CQpkArchive>> directories;
    for (const Zek::CStrL& archive : archives)
    {
        // An archive refused since the folders last changed is the same file: refused again, unread.
        if (settled && gTold.refusedArchives.count(archive.GetBuffer()))
            continue;
        auto directory = std::make_unique<Zek::CQpkArchive>();
        if (!directory->ReadDirectory(archive.GetBuffer()))
        {
            gTold.refusedArchives.insert(archive.GetBuffer());
            LeftOut(true, "Course archive '%s' left out: its directory cannot be read", archive.GetBuffer());
            continue;
        }
        directories.push_back(std::move(directory));
        const Zek::CQpkArchive* archiveDirectory = directories.back().get();
        for (int i = 0; i < archiveDirectory->GetEntryCount(); ++i)
        {
            const Zek::CStr name(archiveDirectory->GetEntryName(i));
            if (strchr(name.GetBuffer(), '/') || strchr(name.GetBuffer(), '\\'))
                continue;  // only entries at the top of the archive
            if (name.CompareNoCaseN("course", 6) != 0 || name.GetExtension() != "xml")
                continue;
            Candidate candidate;
            candidate.path = archive + "/" + name.GetBuffer();
            candidate.archivePath = archive;
            candidate.archive = archiveDirectory;
            candidates.Add(std::move(candidate));
        }
    }

    // One copy per online id: a later copy replaces an earlier one only with a higher build.
    Zek::CXmlDocument doc;
    Zek::TArray<Candidate> unique;
    for (Candidate& candidate : candidates)
    {
        if (!ReadCandidate(doc, candidate))
            continue;
        Candidate* same = nullptr;
        for (Candidate& k : unique)
            if (k.onlineId == candidate.onlineId)
            {
                same = &k;
                break;
            }
        if (!same)
            unique.Add(candidate);
        else if (candidate.build > same->build)
            *same = candidate;  // its record comes from its own "Info"
    }

    Zek::TArray<CourseEntry> courses;
    for (const Candidate& candidate : unique)
    {
        CourseEntry entry;
        if (ValidateCourse(doc, candidate, fullCoursesOnly, entry))
            courses.Add(entry);
    }

    std::stable_sort(courses.begin(), courses.end(),
                     [](const CourseEntry& a, const CourseEntry& b) { return ByteWiseLess(a.name, b.name); });
    for (const CourseEntry& entry : courses)
        gCourseCatalog.Add(entry);

    kept.valid = true;
    kept.settled = settled;
    kept.stamp = stamp;
    kept.maxBytes = maxBytes;
    kept.checkedWatch = gWatchArmed;
    kept.courses = courses;
}

int CourseCatalog_FilesRead()
{
    return gFilesRead;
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

CourseFiles::CourseFiles(const Zek::CStr& xmlPath, const Zek::CQpkArchive* archive) : mArchive(archive)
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
        gLog.Warning("Course file '%s' refused: %lld bytes, more than the %d MB \"CourseXmlMaxMB\" allows",
                     PathOf(name).GetBuffer(), static_cast<long long>(bytes), gSettings.CourseXmlMaxMB);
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
    const int64_t limit = CourseFiles_MaxBytes();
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
        Zek::File_QpkEntry entry;
        if (!entry.Open(*mArchive, name))
            return nullptr;
        size = entry.GetSize();
        text.reset(new (std::nothrow) char[static_cast<size_t>(size) + 1]);
        if (!text || !ReadWhole(entry, text.get(), size))
            return nullptr;
    }
    else
    {
        Zek::CFile file;
        if (!file.Open(PathOf(name).GetBuffer(), Zek::FILE_READ))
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
    Zek::CXmlNode* root = doc.ParseTaken(text.release());
    status = root ? CourseFileStatus::Loaded : CourseFileStatus::BadXml;
    return root;
}
