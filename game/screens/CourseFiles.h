#pragma once
// Reading a course's files: the course XML and the files beside it ("LandscapeSettings.xml", the objects
// list), from a course folder on disc or from the course's own ".qpk" archive, each held to the setting
// "CourseXmlMaxMB" before a byte of it is read.

#include <cstdint>

#include "engine/core/Str.h"

namespace Zek
{
class CQpkArchive;
class CXmlDocument;
class CXmlNode;
}  // namespace Zek

// The largest course file the catalogue reads, in bytes: the cap of the course files' kind, which the setting
// "CourseXmlMaxMB" sets (Settings_SetCourseXmlMaxMB) for every reader of a course's files.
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
    // maxBytes: the largest file read (CourseFiles_MaxBytes, taken where the files are named).
    CourseFiles(const Zek::CStr& xmlPath, const Zek::CQpkArchive* archive, int64_t maxBytes = CourseFiles_MaxBytes());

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
    int64_t mMaxBytes;
};
