#include "game/screens/ChosenCourse.h"

#include "game/screens/CourseCatalog.h"

#include "game/golf/course/CourseData.h"

#include "engine/core/CourseNames.h"
#include "engine/core/ExitStops.h"
#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Qpk.h"
#include "engine/core/Vector.h"
#include "engine/core/Xml.h"
#include "engine/landscape/Environment.h"
#include "engine/render/Image.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace
{

constexpr const char* kThumbnailFile = "thumbnail.png";

struct ReadJob
{
    Zek::CStr path;         // the course XML
    Zek::CStr archivePath;  // its archive, empty for a folder course
    bool flip = false;
    bool thumbnail = true;  // false: the facts alone
};

// The thumbnail's bytes within their cap, then its picture within a thumbnail's pixels.
void ReadThumbnail(const ReadJob& job, const Zek::CQpkArchive* archive, ChosenCourseRead& out)
{
    int size = -1;
    char* bytes = archive ? Zek::LoadEntry(*archive, kThumbnailFile, &size, Zek::FILE_STORAGE_MALLOC,
                                           Zek::FILE_KIND_THUMBNAIL)
                          : Zek::LoadFile(out.thumbnail.GetBuffer(), &size, Zek::FILE_STORAGE_MALLOC,
                                          Zek::FILE_KIND_THUMBNAIL);
    if (!bytes)
        return;
    int32_t channels = 0;
    out.pixels = Image_DecodeWithStb(reinterpret_cast<const uint8_t*>(bytes), size, &out.width, &out.height,
                                     &channels, &out.format, job.flip, out.thumbnail.GetBuffer(), IMAGE_THUMBNAIL);
    free(bytes);
    if (!out.pixels)
        gLog.Warning("Course thumbnail '%s' is not shown", out.thumbnail.GetBuffer());
}

void ReadFacts(const ReadJob& job, const Zek::CQpkArchive* archive, ChosenCourseFacts& facts, CourseInfo& info)
{
    const char* slash = std::strrchr(job.path.GetBuffer(), '/');
    const char* file = slash ? slash + 1 : job.path.GetBuffer();
    int size = -1;
    char* text = archive ? Zek::LoadEntry(*archive, file, &size, Zek::FILE_STORAGE_NEW, Zek::FILE_KIND_COURSE_XML)
                         : Zek::LoadFile(job.path.GetBuffer(), &size, Zek::FILE_STORAGE_NEW, Zek::FILE_KIND_COURSE_XML);
    if (!text)
        return;
    // The reader's own limits bound what the text makes it build; a refusal by them names the file.
    Zek::CXmlDocument doc;
    const Zek::CXmlNode* root = doc.ParseTaken(text, job.path.GetBuffer());
    if (!root)
    {
        if (doc.GetError())
            gLog.Warning("Error in xml file: '%s'", job.path.GetBuffer());
        return;
    }
    info.ReadInformation(root, job.path.GetBuffer());
    auto courseXml = std::make_shared<CourseXmlRead>();
    courseXml->Read(root, job.path.GetBuffer());
    facts.courseXml = courseXml;
    facts.loaded = true;
    static_assert(ChosenCourseFacts::kTeeSlots == CourseHoleLengths::kTeeSlots);
    CourseTeeTypeNames(root, facts.teeTypes);
    const Zek::CXmlNode* course = root->FindElement("Course");
    facts.hasCourse = course != nullptr;
    for (int hole = 1; course && hole <= ChosenCourseFacts::kHoles; ++hole)
    {
        Zek::CStr key;
        key.Format("Hole%d", hole);
        facts.holes[hole] = course->GetAttributeVec3(key.GetBuffer(), Zek::Vector3(0.0f, 0.0f, 0.0f)).x;
    }
}

// A file of the course, whole within the course files' cap, parsed; null when it is missing or refused.
const Zek::CXmlNode* LoadCourseFile(Zek::CXmlDocument& doc, const Zek::CQpkArchive* archive, const Zek::CStrL& folder,
                                    const char* name)
{
    const Zek::CStrL path = folder + name;
    int size = -1;
    char* text = archive ? Zek::LoadEntry(*archive, name, &size, Zek::FILE_STORAGE_NEW, Zek::FILE_KIND_COURSE_XML)
                         : Zek::LoadFile(path.GetBuffer(), &size, Zek::FILE_STORAGE_NEW, Zek::FILE_KIND_COURSE_XML);
    if (!text)
        return nullptr;
    const Zek::CXmlNode* root = doc.ParseTaken(text, path.GetBuffer());
    if (!root && doc.GetError())
        gLog.Warning("Error in xml file: '%s'", path.GetBuffer());
    return root;
}

bool Exists(const Zek::CQpkArchive* archive, const Zek::CStrL& folder, const char* name)
{
    return archive ? archive->Find(name) != nullptr : Zek::FileExists((folder + name).GetBuffer());
}

std::shared_ptr<const CourseStartTees> ReadStartTees(const Zek::CXmlNode* root)
{
    auto tees = std::make_shared<CourseStartTees>();
    int count = 0;
    for (const Zek::CXmlNode* n = root->GetFirstChild(); n; n = n->GetNext())
        count += n->GetKind() == Zek::XML_ELEMENT && std::strcmp(n->GetAttribute("type", ""), "golf_tee") == 0;
    tees->tees.reset(new (std::nothrow) CourseStartTees::Tee[static_cast<size_t>(count)]);
    if (count > 0 && !tees->tees)
    {
        gLog.Warning("No memory for the %d start tees of the course's objects list", count);
        return nullptr;
    }
    const Zek::Vector3 zero(0.0f, 0.0f, 0.0f);
    for (const Zek::CXmlNode* n = root->GetFirstChild(); n; n = n->GetNext())
    {
        if (n->GetKind() != Zek::XML_ELEMENT || std::strcmp(n->GetAttribute("type", ""), "golf_tee") != 0)
            continue;
        const Zek::Vector3 p = n->GetAttributeVec3("pos", zero);
        tees->tees[tees->count++] = {n->GetAttributeInt("index", 0), Course_ObjectToWorld(p)};
    }
    return tees;
}

// The objects list once, and the makers' list of start tees beside it when the course has one.
void ReadObjectsLists(const ReadJob& job, const Zek::CQpkArchive* archive, const std::atomic<bool>& stop,
                      ChosenCourseFacts& facts, CourseInfo& info)
{
    Zek::CStrL folder;
    job.path.GetPathInto(folder);
    const bool makersTees = Exists(archive, folder, "objects_list_hv.xml");
    {
        Zek::CXmlDocument doc;
        const Zek::CXmlNode* root = LoadCourseFile(doc, archive, folder, "objects_list.xml");
        info.ReadFirstTee(root, (folder + "objects_list.xml").GetBuffer());
        if (root)
        {
            auto objects = std::make_shared<CourseObjectsList>();
            if (objects->Read(root, (folder + "objects_list.xml").GetBuffer()))
                facts.objects = objects;
            if (!makersTees)
                facts.startTees = ReadStartTees(root);
        }
    }
    if (makersTees && !stop.load())
    {
        Zek::CXmlDocument doc;
        if (const Zek::CXmlNode* root = LoadCourseFile(doc, archive, folder, "objects_list_hv.xml"))
            facts.startTees = ReadStartTees(root);
    }
}

// Told to stop (the game ends), the read stops before its next file.
void Read(const ReadJob& job, const std::atomic<bool>& stop, ChosenCourseRead& out)
{
    out.facts.path = job.path;
    Zek::CStrL folder;
    job.path.GetPathInto(folder);
    out.thumbnail = CourseThumbnailPath(Zek::CStr(folder));
    // The course's files are looked for as its load looks for them (a link in its folder leading out of it is not
    // read, here where the round's course XML and objects list are read ahead, as there), and what they make the
    // log say again and again is told once with its count.
    const Zek::CourseNaming naming(Zek::CourseNamer{Zek::MakeFolderPath(folder.GetBuffer())});
    // A course in an archive is read from that archive alone: through the search paths a file it lacks, or
    // that is refused, would be taken from another course.
    // Its directory is the one the catalogue read (or the mount will take): read once per change of the file.
    std::unique_ptr<Zek::CQpkArchive> archive;
    if (!job.archivePath.IsEmpty())
    {
        archive = std::make_unique<Zek::CQpkArchive>();
        if (!archive->ReadDirectory(job.archivePath.GetBuffer(), &stop))
            return;
    }
    if (job.thumbnail && !stop.load())
        ReadThumbnail(job, archive.get(), out);
    auto info = std::make_shared<CourseInfo>();
    if (!stop.load())
        ReadFacts(job, archive.get(), out.facts, *info);
    if (!stop.load())
    {
        ReadObjectsLists(job, archive.get(), stop, out.facts, *info);
        out.facts.courseInfo = info;
    }
    // The documents are gone: what they took goes back to the system rather than stay with this thread.
    Platform_ReleaseFreedMemory();
}

class CChosenCourseReader
{
public:
    ~CChosenCourseReader() { Stop(); }

    void Ask(const ReadJob& job)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mThread.joinable())
        {
            mQuit = false;
            mStop.store(false);
            mThread = std::thread([this] { Run(); });
            Zek::ExitStop_KeepStop(this);
        }
        mWaiting = std::make_unique<ReadJob>(job);
        mWake.notify_all();
    }

    bool Take(ChosenCourseRead& out)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mDone)
            return false;
        out.Take(*mDone);
        mDone.reset();
        return true;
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
            mStop.store(true);
            mWaiting.reset();
            mWake.notify_all();
        }
        mThread.join();
        Zek::ExitStop_Forget(this);
        std::lock_guard<std::mutex> lock(mMutex);
        mThread = std::thread();
        mDone.reset();
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;)
        {
            mWake.wait(lock, [this] { return mQuit || mWaiting; });
            if (mQuit)
                return;
            const ReadJob job = *mWaiting;
            mWaiting.reset();
            mRunning = true;
            lock.unlock();
            auto done = std::make_unique<ChosenCourseRead>();
            try
            {
                Read(job, mStop, *done);
            }
            catch (const std::bad_alloc&)
            {
                // The readers refuse what they cannot hold; what is left is the course's, not the game's end.
                gLog.Warning("Course '%s' not read: the memory for its files could not be had", job.path.GetBuffer());
                done = std::make_unique<ChosenCourseRead>();
                done->facts.path = job.path;
            }
            lock.lock();
            mRunning = false;
            mDone = std::move(done);
            mWake.notify_all();
        }
    }

    std::mutex mMutex;
    std::condition_variable mWake;
    std::thread mThread;
    bool mQuit = false;
    std::atomic<bool> mStop{false};  // mQuit for the read under way, which holds no lock
    bool mRunning = false;
    std::unique_ptr<ReadJob> mWaiting;
    std::unique_ptr<ChosenCourseRead> mDone;
};

CChosenCourseReader gReader;
std::unique_ptr<ChosenCourseFacts> gFacts;  // the last read taken

}  // namespace

ChosenCourseRead::~ChosenCourseRead()
{
    free(pixels);
}

void ChosenCourseRead::Take(ChosenCourseRead& other)
{
    free(pixels);
    facts = other.facts;
    thumbnail = other.thumbnail;
    pixels = other.pixels;
    width = other.width;
    height = other.height;
    format = other.format;
    other.pixels = nullptr;
}

void ChosenCourse_Ask(const CourseEntry& entry, bool flip)
{
    ReadJob job;
    job.path = entry.path;
    job.archivePath = entry.archivePath;
    job.flip = flip;
    gFacts.reset();
    gCourse.SetReadFiles(nullptr, nullptr);
    gReader.Ask(job);
}

void ChosenCourse_AskFacts(const char* path, const char* archivePath)
{
    ReadJob job;
    job.path = path ? path : "";
    job.archivePath = archivePath ? archivePath : "";
    job.thumbnail = false;
    gFacts.reset();
    gCourse.SetReadFiles(nullptr, nullptr);
    gReader.Ask(job);
}

bool ChosenCourse_Take(ChosenCourseRead& out)
{
    if (!gReader.Take(out))
        return false;
    gFacts = std::make_unique<ChosenCourseFacts>(out.facts);
    gCourse.SetReadFiles(gFacts->courseXml, gFacts->objects);
    return true;
}

bool ChosenCourse_Busy()
{
    return gReader.Busy();
}

void ChosenCourse_Finish()
{
    gReader.WaitIdle();
}

void ChosenCourse_Shutdown()
{
    gReader.Stop();
}

const ChosenCourseFacts* ChosenCourse_Facts(const char* coursePath)
{
    if (!gFacts || !coursePath || gFacts->path.CompareNoCase(coursePath) != 0)
        return nullptr;
    return gFacts.get();
}

void ChosenCourse_Reset()
{
    gReader.WaitIdle();
    ChosenCourseRead dropped;
    gReader.Take(dropped);
    gFacts.reset();
    gCourse.SetReadFiles(nullptr, nullptr);
}
