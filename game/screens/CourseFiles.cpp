#include "game/screens/CourseFiles.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "engine/core/CourseNames.h"
#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Qpk.h"
#include "engine/core/Xml.h"
#include "game/screens/CourseScan.h"

namespace
{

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

}  // namespace

namespace CourseScan
{

std::atomic<int> gFilesRead{0};

namespace
{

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

}  // namespace

Zek::CStrL CourseFolder(const Zek::CStringBase& xmlPath)
{
    Zek::CStrL folder;
    xmlPath.GetPathInto(folder);
    return folder;
}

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

bool ReadSource(const ScanJob& job, const Zek::CStrL& path, bool isArchive, int room, SourceFacts& source)
{
    source.isArchive = isArchive;
    Zek::CXmlDocument doc;
    std::unique_ptr<Zek::CQpkArchive> directory;
    Zek::TArray<Zek::CStr> xmlPaths;
    // The course's files are looked for as its load looks for them (a link in its folder leading out of it is not
    // read), and what they make the log say again and again is told once with its count.
    const Zek::CourseNaming naming(Zek::CourseNamer{Zek::MakeFolderPath(path.GetBuffer())});
    if (isArchive)
    {
        // The directory the chosen course's reader and the mount share; read from the disc once per change of
        // the file, and broken off between its records when the catalogue is shut down.
        directory = std::make_unique<Zek::CQpkArchive>();
        if (!directory->ReadDirectory(path.GetBuffer(), &StopFlag()))
        {
            if (directory->GetReadStatus() == Zek::QPK_READ_BROKEN_OFF)
                return false;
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

}  // namespace CourseScan

int64_t CourseFiles_MaxBytes()
{
    return Zek::FileKind_GetCap(Zek::FILE_KIND_COURSE_XML).maxBytes;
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
    ++CourseScan::gFilesRead;
    // The reader's limits bound what a file makes it build (a file of tiny elements under the size limit
    // stops at their count), and its line names the file. Course files keep the reader's own limits: a file
    // of ordinary elements as large as the size limit allows stays readable.
    Zek::CXmlNode* root = doc.ParseTaken(text.release(), PathOf(name).GetBuffer());
    status = root ? CourseFileStatus::Loaded : CourseFileStatus::BadXml;
    return root;
}
