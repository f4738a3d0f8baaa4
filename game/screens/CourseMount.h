#pragma once
// Mounting a course's archive: the ".qpk" a course lies in joins the search paths (gMountedCourseArchive)
// before its game is set up and loaded. Every road into a course mounts through here: the main menu before
// the options of a round or a contest open and before a saved round is resumed, the online round's set-up,
// and the loading state for every game it loads, whichever road led there.
//
// The frame never reads the archive's directory. A directory kept at hand (Qpk_KeptDirectory: read before,
// its file unchanged) is mounted at once; any other is read on the mount's own thread, and the screen that
// asked keeps drawing and asks again in a later frame, until the archive is mounted or refused. The frame that
// mounts it adds a search path whose directory is read already: it copies a pointer.
//
// An archive that is not mounted (its directory refused as damaged or past its caps, no memory for it, the
// file gone) leaves its course refused, with a line naming the course and the archive: the screen that asked
// keeps the player in the menu, or takes him back to it.
//
// Threads: everything here runs on the main thread; the reads on the mount's thread.

#include "engine/core/Str.h"

enum CourseMountState
{
    COURSEMOUNT_MOUNTED = 0,  // in the search paths (or nothing to mount)
    COURSEMOUNT_READING,      // its directory is being read: ask again in a later frame
    COURSEMOUNT_REFUSED,      // it cannot be mounted (logged)
};

// The archive the course of that XML path lies in, as the catalogue lists the course (the chosen course's
// record first, else the first record of that path): empty for a folder course, and for a course the catalogue
// does not list (a path named by a saved round or a service is never mounted by its text).
Zek::CStr CourseMount_ArchiveOf(const char* courseXmlPath);

// Mounts the archive (empty: nothing to mount) in place of the course archive mounted before, or asks for
// its directory to be read when it is not at hand. An ask for another archive drops the read of the one before.
// A refusal is logged with the course it was asked for (may be null).
CourseMountState CourseMount_Mount(const Zek::CStr& archivePath, const char* course = nullptr);
// True while a read asked for is under way or waits.
bool CourseMount_Busy();
// Waits until no read is under way or waiting (tests, tools; never the frame).
void CourseMount_Finish();
// Ends the mount's thread; a read under way breaks off between its records and is dropped.
void CourseMount_Shutdown();
// Tests: while held, a read asked for waits before it starts.
void CourseMount_HoldReads(bool hold);
