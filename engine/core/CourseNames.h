#pragma once
// Who names a file, and where the names a course gives may lead.
//
// A course's files name others (its landscape settings their ground pictures, its materials their textures, a
// model its buffers, its objects their meshes), and a downloaded course writes those names as it likes: a
// sibling course's folder, "../", an absolute path, each in any spelling the readers accept. What decides how
// such a file is found and what it costs is who named it, not where it happens to lie: the code that runs for
// the course (its load, the zones it streams, the pieces its load queued for the worker, the materials of its
// libraries) names its files within a CourseNaming scope, and every file opened on that thread then is looked
// up the course's way:
//
//   - inside the course alone (its folder, or its archive), never first as a loose path from the working
//     folder and never in another search path: "textures/a.png", "courses/<folder>/textures/a.png" (a course
//     written where its editor kept it, under another folder name) and the course's own folder in front;
//   - or in the game's own content ("content/...", "content_<name>/..."), which every course may use;
//   - anything else, an absolute path outside the course, a ".." that climbs above where it starts, a drive
//     or a scheme, is refused with the line
//         "<name>" named by the course leads out of the course and the game's content folders; it is not read
//
// The course's pieces are charged to its budget whatever their place (CourseBudget.h); the game's content a
// course names is the game's, and free.
//
// Spellings: '\' is a folder separator, empty and "." parts are dropped, ".." takes the part before it, and
// folders compare ignoring ASCII case (the file layer retries a missing path that way).
//
// Threads: the namer is the thread's own. Work handed to another thread carries its namer with it
// (CourseNamer_Current() where it is queued, a CourseNaming scope where it runs).

#include "engine/core/Str.h"

namespace Zek
{

// The course on whose behalf a thread names files, by its folder as the course was loaded from ("courses/x/",
// "…/x.qpk/"); an empty folder is the game.
struct CourseNamer
{
    CStrL folder;
    bool IsCourse() const { return !folder.IsEmpty(); }
};

// This thread's namer (the game's outside any scope).
const CourseNamer& CourseNamer_Current();
// The namer of the course whose budget is open; the game's when none is.
CourseNamer CourseNamer_OfOpenCourse();

// This thread names files as `namer` does until the scope ends; scopes nest.
class CourseNaming
{
public:
    explicit CourseNaming(const CourseNamer& namer);
    ~CourseNaming();
    CourseNaming(const CourseNaming&) = delete;
    CourseNaming& operator=(const CourseNaming&) = delete;

private:
    CourseNamer mPrevious;
};

// Where a name a course gives leads.
enum CourseNamePlace
{
    COURSENAME_IN_COURSE,     // `path` inside the course's folder or archive
    COURSENAME_GAME_CONTENT,  // `path` from the working folder, in the game's content
    COURSENAME_OUTSIDE,       // refused
};

struct CourseNameRoute
{
    CourseNamePlace place = COURSENAME_OUTSIDE;
    CStrL path;
};

// Tells that a name the course gave leads out (the line above). A hostile course may give thousands: the first
// kCourseNamesToldOut of a course are told each on its line, the rest counted, and their count told once when the
// course is done (CourseNames_TellUntold) as
//     <n> more names named by the course lead out of the course and the game's content folders; they are not read
constexpr int kCourseNamesToldOut = 16;
void CourseNames_TellLeadsOut(const char* name);
// Tells the count of those not told, if any, and starts counting afresh (a course's load and unload call it).
void CourseNames_TellUntold();

// The route of a name given by the course whose folder is `courseFolder`. Nothing is opened or logged.
CourseNameRoute CourseName_Route(const char* name, const char* courseFolder);

// The path in one spelling: '/' between parts, no empty or "." parts, each ".." taking the part before it, a
// leading '/' kept. `climbs` (may be null) is set when a ".." had no part before it to take.
CStrL NormalizedPath(const char* path, bool* climbs = nullptr);
// Whether the path lies in the folder (or is it), both as NormalizedPath gives them, ignoring ASCII case; the
// rest after the folder into `rest` (may be null).
bool PathIsUnder(const CStrL& path, const CStrL& folder, CStrL* rest = nullptr);
// The archive a course folder lies in ("…/x.qpk" for "…/x.qpk/" or a folder inside it), or empty.
CStrL CourseArchiveOf(const char* courseFolder);
// Whether the (normalized, relative) path's first part is one of the game's content folders: "content" or
// "content_<name>".
bool IsGameContentPath(const char* path);

}  // namespace Zek
