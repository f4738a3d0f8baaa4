#pragma once
// What the menus read of the chosen course: its thumbnail, decoded, and from its course XML the tee type
// names and the holes' values. A downloaded course decides how large these files are, and a course XML at
// the reader's limits takes a second or more to read; so they are read off the frame, on a thread of this
// reader's own, and the main menu takes the result on a later frame, as it takes the catalogue's.
//
// A course in an archive is read from that archive alone (not through the search paths, where a file it
// lacks would be taken from another course); a folder course's files by their paths. Each is read within
// the cap of its kind: the thumbnail's bytes within FILE_KIND_THUMBNAIL's and its picture within the pixels
// a thumbnail may have (IMAGE_THUMBNAIL), the course XML within FILE_KIND_COURSE_XML's. A file beyond its
// cap, or that does not decode, is left out with a line in the log; the course is shown without its
// thumbnail.
//
// The screens that follow the menu (a round's options, the hole choice, the practice set-up) take the tee
// types and hole values from the last read taken when it is of their course (ChosenCourse_Facts) instead of
// reading the course XML again on the frame.
//
// The course's objects lists are read there too, for the start tee of the round (CState_Base's) and for the
// course set-up's tees, pins and aim points: a list at the reader's limits takes seconds to parse, which the
// frame then does not wait for.
//
// Threads: ask, take and facts on the main thread; the reads on the reader's thread. An ask replaces one
// not yet begun; the taker drops a result for a course no longer chosen.

#include "engine/core/Str.h"
#include "engine/core/Vector.h"

#include <cstdint>
#include <memory>

struct CourseEntry;
struct CourseInfo;
struct CourseXmlRead;
class CourseObjectsList;

// The "golf_tee" objects of a course's objects list, in the file's order, each with its "index" (0 when
// missing) and its position in world metres: where each hole's round may start.
struct CourseStartTees
{
    struct Tee
    {
        int index;
        Zek::Vector3 position;
    };
    int count = 0;
    std::unique_ptr<Tee[]> tees;
};

// What was learnt of a course's XML.
struct ChosenCourseFacts
{
    static constexpr int kTeeSlots = 4;
    static constexpr int kHoles = 18;

    Zek::CStr path;           // the course XML, as the catalogue names it
    bool loaded = false;      // the course XML was read and parsed
    Zek::CStr teeTypes[kTeeSlots];  // red, yellow, white, black: "Types"'s, or the names without "Types"
    bool hasCourse = false;   // the root has an element "Course"
    float holes[kHoles + 1] = {};  // by hole 1..18: the first number of "Course"'s "Hole<n>" (0 when missing)
    // From "objects_list_hv.xml" when the course has one, else from "objects_list.xml" (null when that
    // did not load): the start tees.
    std::shared_ptr<const CourseStartTees> startTees;
    // The course XML's and "objects_list.xml"'s parts for the course set-up (null when the file did not
    // load); the course data takes them instead of reading the files again while they are the facts taken
    // last.
    std::shared_ptr<const CourseXmlRead> courseXml;
    std::shared_ptr<const CourseObjectsList> objects;
    // What the landscape reads of the course XML and "objects_list.xml" when it loads the course (null when
    // the read was broken off).
    std::shared_ptr<const CourseInfo> courseInfo;
};

// One finished read.
struct ChosenCourseRead
{
    ChosenCourseRead() = default;
    ChosenCourseRead(const ChosenCourseRead&) = delete;
    ChosenCourseRead& operator=(const ChosenCourseRead&) = delete;
    ~ChosenCourseRead();
    // Takes over another read's pixels.
    void Take(ChosenCourseRead& other);

    ChosenCourseFacts facts;
    Zek::CStr thumbnail;        // the thumbnail's name: the course folder and "thumbnail.png"
    uint8_t* pixels = nullptr;  // its decoded picture (freed with free()), null when missing or refused
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0;  // PixelFormat
};

// Asks for the course's thumbnail and facts; flip: the picture's rows bottom first, as textures are read.
// The facts taken before are dropped: the next screens wait for the fresh read.
void ChosenCourse_Ask(const CourseEntry& entry, bool flip);
// Asks for the facts alone of the course XML at path (in the archive at archivePath, or a folder course's
// when that is empty), for a game set up on a course the menu did not read.
void ChosenCourse_AskFacts(const char* path, const char* archivePath);
// The finished read, when there is one; its facts become the last taken.
bool ChosenCourse_Take(ChosenCourseRead& out);
// True while a read asked for is under way or waits.
bool ChosenCourse_Busy();
// Waits until no read is under way or waiting (tests, tools; never the frame).
void ChosenCourse_Finish();
// Ends the reader's thread; a read under way stops before its next file (the file it reads is within its
// cap), and its result is dropped.
void ChosenCourse_Shutdown();
// The facts of the last read taken, when they are of this course XML (compared without ASCII case); null
// otherwise.
const ChosenCourseFacts* ChosenCourse_Facts(const char* coursePath);
// Waits for a read under way, and drops its result and the facts taken (tests).
void ChosenCourse_Reset();
