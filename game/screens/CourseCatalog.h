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
// Course files come from downloads: a file that does not load, says too little, is larger than the setting
// "CourseXmlMaxMB" allows or would make the XML reader build more than its limits allow (tiny elements under
// the size limit) leaves its course out with a line in the engine log, and the scan goes on. An archive
// brings at most kMaxCoursesPerArchive course files, and all folders together kMaxCatalogueCourses; the rest
// are left out with a line. A course left out for the same reason is told once until the folders change,
// not on every scan.
//
// What a scan learns of a course (its record, the location the main menu shows, the hole lengths the pages
// ask for) is read once per change of its folder or archive: each course folder and archive is kept with a
// fingerprint (size, file number, change times), and a later scan reads only what changed. The whole result
// is kept too, with a fingerprint of the folders and the system's change notification on them: a scan over
// unchanged folders hands it out without reading a file, so the pages may ask for the list as often as they
// like.
//
// Threads: the catalogue (gCourseCatalog) lives on the main thread. The game asks for a scan with
// CourseCatalog_Request, which never waits for a file: the folders are read on a thread of the catalogue's
// own, and CourseCatalog_Update, once a frame, takes the result into the catalogue: the scan's list is
// shared, never copied record by record, so the frame that takes it costs little at the cap. Each ask has a
// number, and CourseCatalog_ListSince tells a caller that must answer from the folders as they are (the
// page's calls, a finished download) when the scan it asked for is in. CourseCatalog_Scan reads them on the
// calling thread and waits (tests, tools, benchmarks).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Array.h"
#include "engine/core/Str.h"
#include "game/screens/CourseHoleLengths.h"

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
    Zek::CStr location;         // "Info" "Location", shown by the main menu
    CourseHoleLengths lengths;  // from the course XML and its "objects_list.xml", for the pages
};

// One scan's result, sorted by name: made whole on the catalogue's thread and never changed after, so the
// catalogue, what the scans keep and the page's calls share it; the frame that takes it copies no record.
struct CourseList
{
    Zek::TArray<CourseEntry> courses;
    // The archives (sorted, byte-wise) that brought a listed course: the record itself, or a copy of the same
    // course (same online id) that stays from elsewhere.
    std::vector<std::string> archives;

    bool HoldsCourseOf(const char* archivePath) const;
};
using CourseListPtr = std::shared_ptr<const CourseList>;

// The catalogue: an array of records, read by index. It shows a scan's list as it is (shared, read-only) or
// a list of its own that the game set up by hand (a practice range, an online round's course).
class CourseCatalog
{
public:
    // Appends a copy of the record; returns its index. A scan's list is copied first (it is shared): the
    // game appends only to a catalogue it has cleared.
    int Add(const CourseEntry& entry);
    void Clear();
    // The catalogue becomes the scan's list; nothing is copied.
    void Show(const CourseListPtr& list);
    int Count() const { return mList ? mList->Count() : 0; }
    bool IsEmpty() const { return Count() == 0; }
    const CourseEntry& operator[](int i) const { return (*mList)[i]; }
    const Zek::TArray<CourseEntry>& Entries() const;
    // Moves with every Add, Clear and Show: a scan's result does not replace a catalogue that was set up
    // by hand (a practice range, an online round's course) after the scan was asked for.
    unsigned Changes() const { return mChanges; }

private:
    // Makes mOwn the list read, a copy of what was shown.
    Zek::TArray<CourseEntry>& Own();

    std::shared_ptr<const Zek::TArray<CourseEntry>> mList;  // what is read: a scan's list, or mOwn
    std::shared_ptr<Zek::TArray<CourseEntry>> mOwn;         // the catalogue's own list, while it shows that
    unsigned mChanges = 0;
};

extern CourseCatalog gCourseCatalog;

// The most course files one archive brings to the catalogue; those after them in its directory are left out
// with a line. A course archive holds one course, or a few variants of it beside one landscape.
constexpr int kMaxCoursesPerArchive = 32;

// The most course files the catalogue takes from all its folders together. A player's downloads are the
// service's courses, a few hundred, each perhaps in several builds: 8,000 leaves them room many times over.
// It also bounds the page's course list: at most about 110 bytes a course as the bridge carries it, so the
// list at the cap stays within one bridge message (1 MB). Folders and archives are taken in the scan's order
// (folders first, then "courses/", install and download archives, each by name) while their course files
// fit; the first that does not is left out, and every one after it, each named once in the log (the first
// hundred of them; the rest in one line, so that thousands of them do not fill the log).
constexpr int kMaxCatalogueCourses = 8000;

// Rebuilds gCourseCatalog from the three folders (from what is kept where they did not change) on the
// calling thread, and waits for it; a scan asked for before ends first. With fullCoursesOnly false, a course
// with fewer than eighteen tees of a kind is kept too when it has at least one red tee. Unmounts
// gMountedCourseArchive first. A course in an archive is read from that archive alone, never through the
// search paths, so the scan leaves them as they were (less the unmounted archive). gCourseIndex is left as
// it is.
void CourseCatalog_Scan(bool fullCoursesOnly);

// The game's scan: never waits for a file. Unmounts gMountedCourseArchive. When the folders did not change
// since the last scan (the system reported nothing), the catalogue becomes the kept result at once;
// otherwise it becomes the last known list of these folders (empty before the first scan) and the catalogue's
// thread reads the folders. gCourseIndex is left as it is. Returns the ask's number (CourseCatalog_ListSince).
unsigned CourseCatalog_Request(bool fullCoursesOnly);
// The same ask for full courses made while a round may run (the page's calls, a finished download): the
// mounted course archive stays mounted and the chosen course (gCourseIndex) keeps its record.
unsigned CourseCatalog_Refresh();
// The list of the kind read from the folders as they were at the ask numbered ask or later: null while the
// scan asked for then is not yet taken by CourseCatalog_Update. It is that list whether or not the catalogue
// shows it (a catalogue set up by hand keeps what it holds).
CourseListPtr CourseCatalog_ListSince(unsigned ask, bool fullCoursesOnly = true);
// The last list of the kind known of these folders, however old; null before the first.
CourseListPtr CourseCatalog_LastList(bool fullCoursesOnly = true);
// Main thread, once a frame: a finished scan replaces the catalogue, unless the catalogue was set up by hand
// since it was asked for or a scan for the other kind was asked for meanwhile. The chosen course
// (gCourseIndex) keeps its record, wherever it sorts now; -1 when it is gone. Nothing is copied: the catalogue
// shares the scan's list.
void CourseCatalog_Update();
// Moves each time a scan's result replaced the catalogue: a screen showing it shows it again.
unsigned CourseCatalog_Generation();
// True while a scan asked for is under way or waits for its turn.
bool CourseCatalog_Busy();
// Waits for the scans asked for and takes their result as CourseCatalog_Update does (tests, tools; never
// the frame).
void CourseCatalog_Finish();
// Breaks a scan under way off before its next file and ends the catalogue's thread; what it had read is not
// taken. A later request starts the thread again.
void CourseCatalog_Shutdown();

// The record of one practice range (1001 the drivers' range, 1002 the practice range, any other id the driving
// range), with that id as its online id; false, with a line, when the range's files are missing.
bool CourseCatalog_PracticeRange(int rangeId, CourseEntry& entry);
// Replaces the catalogue by that practice range; leaves the catalogue empty when the range's files are missing.
void CourseCatalog_AddPracticeRange(int rangeId);

// Index of the first entry whose path equals the text ignoring ASCII case, -1 when none.
int CourseCatalog_Find(const char* courseXmlPath);

// The course folder (ending in a separator) followed by "thumbnail.png".
Zek::CStr CourseThumbnailPath(const Zek::CStr& courseFolder);
