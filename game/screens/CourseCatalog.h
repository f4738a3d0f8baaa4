#pragma once
// The course catalogue: the playable courses the menus offer and a game is started on, rebuilt from disc.
//
// Courses arrive as folders or as ".qpk" archives in "courses/" of the working folder and in the install
// folder under the common application-data folder ("Halvek\Golf\install\"), and as archives only in the
// download folder ("Halvek\Golf\download\"). A scan keeps a course when its XML carries an online id, its
// "LandscapeSettings.xml" is version 8 or later, its priority is not -1 and its objects list has a full
// set of tees; of several copies of one course (same online id) the highest build stays. The result is
// sorted by display name, byte-wise.
//
// Everything here runs on the main thread. Course files come from downloads: a file that does not load, says
// too little or is larger than the setting "CourseXmlMaxMB" allows leaves its course out with a line in the
// engine log, and the scan goes on. A course left out for the same reason is told once until the folders
// change, not on every scan.
//
// A scan reads every course's files once. It keeps its result together with a fingerprint of the folders
// (their listings, sizes and modification times): a later scan with the same arguments over unchanged
// folders hands out the kept result without reading a file, so the pages may ask for the list as often as
// they like.

#include <cstdint>

#include "engine/core/Array.h"
#include "engine/core/Str.h"

namespace Zek
{
class CQpkArchive;
class CXmlDocument;
class CXmlNode;
}  // namespace Zek

// One catalogue record.
struct CourseEntry
{
    Zek::CStr path;             // the course XML: "<folder>/<file>" or "<archive>.qpk/<entry>"
    Zek::CStr name;             // "Info" "CourseName", or "Halvekname" when that is not empty
    int onlineId = -1;          // "Info" "online_id"
    int priority = 0;           // "Info" "Prio"
    int landscapeVersion = -1;  // root "Ver" of the course's "LandscapeSettings.xml"
    float build = 1.0f;         // "Info" "Build"
    Zek::CStr archivePath;      // the ".qpk" the XML lies in; empty for a plain folder
};

// The catalogue: an array of records, read by index.
class CourseCatalog
{
public:
    // Appends a copy of the record; returns its index.
    int Add(const CourseEntry& entry) { return mEntries.Add(entry); }
    void Clear() { mEntries.Clear(); }
    int Count() const { return mEntries.Count(); }
    bool IsEmpty() const { return mEntries.IsEmpty(); }
    CourseEntry& operator[](int i) { return mEntries[i]; }
    const CourseEntry& operator[](int i) const { return mEntries[i]; }
    Zek::TArray<CourseEntry>& Entries() { return mEntries; }

private:
    Zek::TArray<CourseEntry> mEntries;
};

extern CourseCatalog gCourseCatalog;

// Rebuilds gCourseCatalog from the three folders (from the kept result when they did not change). With fullCoursesOnly false, a course with fewer than
// eighteen tees of a kind is kept too when it has at least one red tee. Unmounts gMountedCourseArchive
// first. A course in an archive is read from that archive alone, never through the search paths, so the
// scan leaves them as they were (less the unmounted archive).
void CourseCatalog_Scan(bool fullCoursesOnly);

// Replaces the catalogue by one practice range: 1001 the drivers' range, 1002 the practice range, any
// other id the driving range. Leaves the catalogue empty when the range's files are missing.
void CourseCatalog_AddPracticeRange(int rangeId);

// Index of the first entry whose path equals the text ignoring ASCII case, -1 when none.
int CourseCatalog_Find(const char* courseXmlPath);

// The course folder (ending in a separator) followed by "thumbnail.png".
Zek::CStr CourseThumbnailPath(const Zek::CStr& courseFolder);

// How many course files the scans have read since the start (a kept result reads none).
int CourseCatalog_FilesRead();

// The largest course file the catalogue reads, in bytes: the setting "CourseXmlMaxMB".
int64_t CourseFiles_MaxBytes();

// What CourseFiles::Load made of a file.
enum class CourseFileStatus
{
    Loaded,
    Missing,   // not there, or it cannot be opened or read whole
    TooLarge,  // larger than CourseFiles_MaxBytes: not read
    BadXml,    // read, but it does not parse
};

// A course's files, read beside its XML: from the folder on disc, or from the course's own archive only
// (archive not null: its directory, read by the caller). Through the search paths a name that one archive
// lacks, or cannot unpack, would be looked for in the archives after it, and a broken course would be
// checked with another course's files; nothing is mounted here.
class CourseFiles
{
public:
    CourseFiles(const Zek::CStr& xmlPath, const Zek::CQpkArchive* archive);

    Zek::CStrL PathOf(const char* name) const;
    bool Exists(const char* name) const;
    // The root of the file, or null. The file is read whole in one piece, its size known before it is read;
    // one larger than CourseFiles_MaxBytes is refused unread. A refused file, or one that does not parse,
    // is logged.
    Zek::CXmlNode* Load(Zek::CXmlDocument& doc, const char* name) const;
    // The same without a log line: status tells what happened, bytes the file's size (-1 when unknown).
    Zek::CXmlNode* Load(Zek::CXmlDocument& doc, const char* name, CourseFileStatus& status, int64_t& bytes) const;

private:
    const Zek::CQpkArchive* mArchive;
    Zek::CStrL mFolder;
};
