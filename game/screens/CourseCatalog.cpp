#include "game/screens/CourseCatalog.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Qpk.h"
#include "engine/core/Xml.h"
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
};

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
            gLog.Printf("Course archive '%s' left out: the extension must be \".qpk\"\n", name.GetBuffer());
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

// Reads the candidate's XML for the duplicate check; false (with the reason logged) when it is no course.
bool ReadCandidate(Zek::CXmlDocument& doc, Candidate& candidate)
{
    const CourseFiles files(candidate.path, candidate.archive);
    const Zek::CXmlNode* root = files.Load(doc, candidate.path.GetFileName().GetBuffer());
    if (!root)
    {
        gLog.Warning("Course '%s' left out: the file does not load", candidate.path.GetBuffer());
        return false;
    }
    const Zek::CXmlNode* info = root->FindElement("Info");
    if (!info)
    {
        gLog.Warning("Course '%s' left out: no \"Info\"", candidate.path.GetBuffer());
        return false;
    }
    candidate.build = info->GetAttributeFloat("Build", 1.0f);
    const float id = info->GetAttributeFloat("online_id", -1.0f);
    // An id beyond int range is as good as none.
    if (!(id > -2147483648.0f && id < 2147483647.0f))
    {
        gLog.Warning("Course '%s' left out: \"online_id\" is not a number", candidate.path.GetBuffer());
        return false;
    }
    candidate.onlineId = static_cast<int>(id);
    if (candidate.onlineId == -1)
    {
        gLog.Warning("Course '%s' left out: no \"online_id\"", candidate.path.GetBuffer());
        return false;
    }
    return true;
}

// Builds the record of a kept course and checks it is playable; false (reason logged) when it is not.
bool ValidateCourse(Zek::CXmlDocument& doc, const Candidate& candidate, bool fullCoursesOnly, CourseEntry& entry)
{
    const char* path = candidate.path.GetBuffer();
    const CourseFiles files(candidate.path, candidate.archive);
    const Zek::CStr xmlName = candidate.path.GetFileName();
    // The maker's objects list wins when the course has one.
    const char* objectsList = files.Exists("objects_list_hv.xml") ? "objects_list_hv.xml" : "objects_list.xml";

    const Zek::CXmlNode* root = files.Load(doc, xmlName.GetBuffer());
    const Zek::CXmlNode* info = root ? root->FindElement("Info") : nullptr;
    if (!info)
    {
        gLog.Warning("Course '%s' left out: the file does not load", path);
        return false;
    }
    entry = CourseEntry();
    entry.path = candidate.path;
    ReadInfo(info, entry);
    entry.archivePath = candidate.archivePath;

    const Zek::CXmlNode* landscape = files.Load(doc, "LandscapeSettings.xml");
    if (!landscape)
    {
        gLog.Warning("Course '%s' left out: \"%s\" does not load", path,
                     files.PathOf("LandscapeSettings.xml").GetBuffer());
        return false;
    }
    entry.landscapeVersion = landscape->GetAttributeInt("Ver", -1);

    if (entry.landscapeVersion < kMinLandscapeVersion)
    {
        gLog.Printf("Course '%s' left out: landscape version %d, at least %d needed\n", path, entry.landscapeVersion,
                    kMinLandscapeVersion);
        return false;
    }
    if (entry.priority == -1)
    {
        gLog.Printf("Course '%s' left out: \"Prio\" is -1\n", path);
        return false;
    }
    if (!files.Exists(xmlName.GetBuffer()) || !files.Exists(objectsList))
    {
        gLog.Warning("Course '%s' left out: no objects list", path);
        return false;
    }

    Zek::CXmlNode* objects = files.Load(doc, objectsList);
    if (!objects)
    {
        gLog.Warning("Course '%s' left out: \"%s\" does not load", path, files.PathOf(objectsList).GetBuffer());
        return false;
    }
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
    gLog.Printf("Course '%s' left out: %d red and %d black tees\n", path, redTees, blackTees);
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

    // Folders and archives, in the order that decides which of two equal copies stays.
    Zek::TArray<Zek::CStrL> folders;
    Zek::TArray<Zek::CStrL> archives;
    ListSorted(kCoursesFolder, "*", nullptr, &folders);
    ListArchives(kCoursesFolder, archives);
    const Zek::CStrL install = GetAppDataFolder(false, kInstallFolder);
    if (!install.IsEmpty())
    {
        ListSorted(install.GetBuffer(), "*", nullptr, &folders);
        ListArchives(install.GetBuffer(), archives);
    }
    const Zek::CStrL download = GetAppDataFolder(false, kDownloadFolder);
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
        auto directory = std::make_unique<Zek::CQpkArchive>();
        if (!directory->ReadDirectory(archive.GetBuffer()))
        {
            gLog.Warning("Course archive '%s' left out: its directory cannot be read", archive.GetBuffer());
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
    Zek::TArray<Candidate> kept;
    for (Candidate& candidate : candidates)
    {
        if (!ReadCandidate(doc, candidate))
            continue;
        Candidate* same = nullptr;
        for (Candidate& k : kept)
            if (k.onlineId == candidate.onlineId)
            {
                same = &k;
                break;
            }
        if (!same)
            kept.Add(candidate);
        else if (candidate.build > same->build)
        {
            same->path = candidate.path;
            same->build = candidate.build;
            same->archivePath = candidate.archivePath;
            same->archive = candidate.archive;
        }
    }

    Zek::TArray<CourseEntry> courses;
    for (const Candidate& candidate : kept)
    {
        CourseEntry entry;
        if (ValidateCourse(doc, candidate, fullCoursesOnly, entry))
            courses.Add(entry);
    }

    std::stable_sort(courses.begin(), courses.end(),
                     [](const CourseEntry& a, const CourseEntry& b) { return ByteWiseLess(a.name, b.name); });
    for (const CourseEntry& entry : courses)
        gCourseCatalog.Add(entry);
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
    const Zek::CStrL path = PathOf(name);
    if (!mArchive)
        return doc.LoadFile(path.GetBuffer());
    doc.Clear();
    Zek::File_QpkEntry entry;
    if (!entry.Open(*mArchive, name))
        return nullptr;
    Zek::CStrL text;
    char buffer[4096];
    for (int n; (n = entry.Read(buffer, sizeof(buffer))) > 0;)
        text.Append(buffer, n);
    Zek::CXmlNode* root = doc.Parse(text);
    if (!root)
        gLog.Warning("Error in xml file: '%s'", path.GetBuffer());
    return root;
}
