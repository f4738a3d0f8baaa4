#pragma once
// The catalogue's scan as the catalogue's own files share it; nothing outside the catalogue includes this.
//
//   CourseCatalog.cpp      the lists: the catalogue, what the main thread knows of the folders, the asks
//   CourseScan.cpp         the scan thread: listing the folders, what is kept between scans, the cap, the list
//   CourseFiles.cpp        reading a course's files and judging whether it is a playable course
//   CourseHoleLengths.cpp  the hole lengths the pages show
//   CourseCatalogTestHooks.cpp  the seams tests hold a scan with
//
// A scan runs under one lock (one at a time, on the catalogue's thread or on the caller's for
// CourseCatalog_Scan); everything kept between scans lives in CourseScan.cpp under it.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Array.h"
#include "engine/core/Str.h"
#include "game/screens/CourseCatalog.h"
#include "game/screens/CourseFiles.h"
#include "game/screens/CourseHoleLengths.h"

namespace Zek
{
class CQpkArchive;
class CXmlDocument;
class CXmlNode;
}  // namespace Zek

namespace CourseScan
{

constexpr const char* kCoursesFolder = "courses/";
constexpr const char* kInstallFolder = "Halvek\\Golf\\install\\";
constexpr const char* kDownloadFolder = "Halvek\\Golf\\download\\";

// A full eighteen-hole course has a tee of one kind on every hole.
constexpr int kFullCourseTees = 18;
// Landscape settings older than this cannot be streamed by the landscape.
constexpr int kMinLandscapeVersion = 8;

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

inline int KindOf(bool fullCoursesOnly)
{
    return fullCoursesOnly ? 1 : 0;
}

// A fingerprint of where the folders are: the working folder, the install and the download folder.
uint64_t FoldersWhere(const Zek::CStringBase& working, const Zek::CStringBase& install,
                      const Zek::CStringBase& download);

// ---- The scan and its thread (CourseScan.cpp) ----

// Reads the folders as they are now into a list (what is kept where nothing changed), and the version of
// that list. False, with nothing kept of this scan, when it was broken off. Waits for a scan under way.
bool ReadFolders(const ScanJob& job, CourseListPtr& list, unsigned& version);
// The kept result, when the folders did not change since it was checked and no scan holds what is kept:
// nothing but the system's change notification is asked, and no record is copied.
bool KeptWithoutLooking(const ScanJob& job, unsigned& version, CourseListPtr& list);

// The catalogue's thread: scans asked for, one at a time; of each kind only the newest waiting ask is run
// (it answers the older ones too). Ask starts the thread when it is not running.
void Ask(const ScanJob& job);
// A finished scan, when there is one.
bool Take(ScanJob& job, unsigned& version, CourseListPtr& list);
bool Busy();
// Waits until no scan runs and none waits (a held one may wait).
void WaitIdle();
// While held, a scan asked for waits before it starts.
void Hold(bool hold);
// Breaks a scan under way off before its next file and joins the thread; finished scans not taken are dropped.
void Stop();

// The cap on the catalogue's course files for the asks from now on; 0 restores kMaxCatalogueCourses. A new cap
// names what it leaves out afresh.
int MaxCourses();
void SetMaxCourses(int courses);

// Whether the scan is to stop before its next file: true once the catalogue is shut down.
bool BrokenOff();
// The flag that breaks off a read under way within a file (an archive's directory) when the catalogue is shut
// down.
const std::atomic<bool>& StopFlag();
// One line about a course or an archive left out, unless the same line was told since the folders last
// changed. Warnings go out as warnings, the rest as plain lines.
void LeftOut(bool warning, const char* format, ...) __attribute__((format(printf, 2, 3)));

bool ByteWiseLess(const Zek::CStringBase& a, const Zek::CStringBase& b);
// One folder's entries, in byte-wise name order so that "the first copy found" does not depend on the
// order the file system happens to list them in.
void ListSorted(const char* folder, const char* pattern, Zek::TArray<Zek::CStrL>* files,
                Zek::TArray<Zek::CStrL>* folders);

// ---- The hole lengths (CourseHoleLengths.cpp) ----

// What the hole lengths need of a course XML: its holes and its tee type names, as the course set-up reads
// them.
struct CourseLayout
{
    bool hasHoles = false;
    int par[CourseHoleLengths::kHoles] = {};
    int value[CourseHoleLengths::kHoles] = {};
    int number[CourseHoleLengths::kHoles] = {};
    Zek::CStr teeNames[CourseHoleLengths::kTeeSlots];
};

void ReadLayout(const Zek::CXmlNode* courseRoot, CourseLayout& layout);
// The course set-up's own readers, into a course data of its own (the running course is left alone). Of
// several pin positions the first counts, so the lengths do not change from read to read.
void MeasureLayout(const CourseLayout& layout, Zek::CXmlNode* objectsRoot, const char* file, CourseHoleLengths& out);
// The objects the hole lengths are measured between: tees, aim points and pins, whose type names all begin
// with "golf_". Copied out of an objects list once, so that each course of an archive measures its holes
// without walking the whole list again.
void CopyGolfObjects(const Zek::CXmlNode* objects, Zek::CXmlDocument& into);

// ---- Reading and judging a course's files (CourseFiles.cpp) ----

// How many course files have been read since the start (a kept result reads none).
extern std::atomic<int> gFilesRead;

// Why a course XML is no course.
enum class XmlVerdict
{
    Course,
    NotLoaded,  // the file's status and error say why
    NoInfo,
    BadId,
    NoId,
};

// How one of a course's files loaded.
struct FileFacts
{
    CourseFileStatus status = CourseFileStatus::Missing;
    int64_t bytes = -1;
    std::string error;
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

// One course XML found, in the order that decides which of two equal copies stays.
struct Candidate
{
    const XmlFacts* xml;
    const SourceFacts* source;
    const Zek::CStrL* archivePath;  // null for a course folder
};

// Reads a course folder or an archive: its course XMLs (an archive's at the top of its directory, at most
// kMaxCoursesPerArchive of them) and, when one of them is a course, the files beside. A source with more
// course files than room is left for the cap (overCap) before any of them is read. False when the scan was
// broken off.
bool ReadSource(const ScanJob& job, const Zek::CStrL& path, bool isArchive, int room, SourceFacts& source);
// Tells why a course XML is no course.
void XmlLeftOut(const ScanJob& job, const XmlFacts& x);
// Builds the record of a kept course from what its files said and checks it is playable; false (reason
// told) when it is not.
bool ValidateCourse(const ScanJob& job, const Candidate& candidate, CourseEntry& entry);

// Fills the fields a course's "Info" element gives.
void ReadInfo(const Zek::CXmlNode* info, CourseEntry& entry);
// The folder of a course XML path, up to and including its last separator.
Zek::CStrL CourseFolder(const Zek::CStringBase& xmlPath);

// ---- The seams tests hold a scan with (CourseCatalogTestHooks.cpp) ----

// Called before each file: waits while a test pauses scans at this many files of the running scan.
void PauseBeforeFile(int filesThisScan);
// A scan paused for a test goes on to its next file, where it stops (stopping true), or pauses again as asked
// (false: the thread starts anew).
void ReleasePause(bool stopping);

}  // namespace CourseScan
