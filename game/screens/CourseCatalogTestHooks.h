#pragma once
// Seams the tests and benchmarks hold the catalogue with; the game never calls them.

#include "game/screens/CourseCatalog.h"

// The cap on the catalogue's course files used from now on, which names what it leaves out afresh; 0 restores
// kMaxCatalogueCourses.
void CourseCatalog_SetMaxCourses(int courses);

// While held, a scan asked for waits before it starts.
void CourseCatalog_HoldScans(bool hold);

// A scan that has read files course files waits before its next one, until the pause is lifted (-1) or the
// catalogue is shut down; CourseCatalog_ScanPaused tells that one waits there.
void CourseCatalog_PauseScansAt(int files);
bool CourseCatalog_ScanPaused();

// How many course files the scans have read since the start (a kept result reads none).
int CourseCatalog_FilesRead();

// Record i of the catalogue becomes entry, the others stay as they are (a scan's shared list is copied).
void CourseCatalog_ReplaceEntry(int i, const CourseEntry& entry);
