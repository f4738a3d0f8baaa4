#pragma once
// The loaded course's 18 holes, practice area, tees and pins, held in gCourse for the whole run. Every
// game mode fills it when it starts from the course folder's course XML ("course.xml" unless the setup
// names another) and "objects_list.xml", and empties it when it exits. Loading the course XML also sets
// up the course for golf: the surface table gSurfaceInfo, the ball physics overrides of some surfaces,
// the shared surface sounds and the sand effect. GetTeeAndPin is the one lookup through which everything
// finds where a hole is played from and to. Main thread only.
//
// Object positions in "objects_list.xml" are eighths of a metre around the centre of the 512 m terrain
// square: world = (256 + x / 8, y / 8, 256 + z / 8).

#include "engine/core/Array.h"
#include "engine/core/Str.h"
#include "engine/core/Vector.h"
#include "game/golf/course/CourseSurface.h"

#include <cstdint>
#include <memory>

namespace Zek
{
class CXmlNode;
}

class CSound;
class Component;
class Entity;

constexpr int kCourseHoles = 18;
constexpr int kPracticeHole = 19;

// Tee slots, everywhere.
enum TeeSlot
{
    TEE_RED = 0,
    TEE_YELLOW = 1,
    TEE_WHITE = 2,
    TEE_BLACK = 3,
    TEE_SLOTS = 4,
};

struct CourseHole
{
    int par = -1;                               // -1: the course has no such hole
    int value = -1;                             // the second number of the hole's entry, shown beside par
    int number = -1;                            // the number "objects_list.xml" gives the hole in "index"
    int lengths[TEE_SLOTS] = {-1, -1, -1, -1};  // metres from each tee slot, truncated
    Zek::Vector3 tees[TEE_SLOTS]{};             // zero: no such tee
    Zek::Vector3 aim{0.0f, 0.0f, 0.0f};         // "golf_course_marker"
    Zek::Vector3 pin{0.0f, 0.0f, 0.0f};         // the pin chosen for this round
    Zek::TArray<Zek::Vector3> pinCandidates;
    uint8_t Played = 0;  // the hole is part of the round
    Zek::Vector3 grayTee{0.0f, 0.0f, 0.0f};
    Zek::Vector3 greenTee{0.0f, 0.0f, 0.0f};
    Component* pinObject = nullptr;  // the placed pin's GolfPin; null after a load
    int OnlineId = 0;                // the service's hole id, from the setup
};

struct HoleObject
{
    int hole = kPracticeHole;
    int unused = 0;
    Zek::Vector3 position{0.0f, 0.0f, 0.0f};
    Component* pin = nullptr;  // the GolfPin placed there, null until a game mode attaches it
};

// Where the running game mode is: its current hole, the base of its hole numbering and its offset from
// it. The golf logic installs it; the default plays hole 1 and the first practice pin.
class ICourseRoundInfo
{
public:
    virtual ~ICourseRoundInfo() = default;
    virtual int GetHoleBase() const { return 0; }
    virtual int GetHoleOffset() const { return 0; }
    // The hole number 1..18 being played; -1 when the mode plays by hole base and offset.
    virtual int GetCurrentHole() const { return -1; }
};
// Never null.
extern ICourseRoundInfo* gCourseRoundInfo;
void CourseRoundInfo_Set(ICourseRoundInfo* info);

// What golf play takes from an "objects_list.xml": its tees, aim points and pins (the objects whose type
// begins with "golf_tee", without regard to case, or is "golf_course_marker" or "golf_pin"), in the file's
// order, with their positions in world metres (a position off the course reads as the file's origin, with
// a line). Read in one pass over the list's document, so that the list is parsed off the frame and its
// document dropped at once: an object costs 24 bytes here and its texts their length, where the document
// held the whole file and 80 bytes a node. Made on any thread; read-only once made.
class CourseObjectsList
{
public:
    struct Object
    {
        int index;              // "index", -1 when missing
        Zek::Vector3 position;  // world metres
        int32_t type;           // offsets into the texts
        int32_t name;           // the element's name, kept for the four tee types only; -1 otherwise
    };

    // Reads the root's element children; false, with a line naming the file, when the memory for them
    // cannot be had (the list is then empty).
    bool Read(const Zek::CXmlNode* root, const char* file);

    const Zek::CStrL& File() const { return mFile; }
    int Count() const { return mCount; }
    const Object& Get(int i) const { return mObjects[i]; }
    const char* Text(int32_t offset) const { return offset >= 0 ? mTexts.get() + offset : ""; }

private:
    Zek::CStrL mFile;
    int mCount = 0;
    std::unique_ptr<Object[]> mObjects;
    std::unique_ptr<char[]> mTexts;
};

// What golf play takes from a course XML: the holes of its "Course" element (the root or its child: from
// each of the first 18 attributes in order, par, value and number), the sound of its "Ambient" and the names
// of its "Info". Read from the parsed document on any thread, so that a course XML is parsed off the frame
// and its document dropped; read-only once made.
struct CourseXmlRead
{
    struct Hole
    {
        int par;
        int value;
        int number;
    };

    // From the document's root (null: the file did not load, and nothing is known).
    void Read(const Zek::CXmlNode* root, const char* file);

    Zek::CStrL file;
    bool loaded = false;     // the file was read and parsed
    bool hasCourse = false;  // it has a "Course" element
    int holeCount = 0;       // the holes it gives, 0..18
    Hole holes[kCourseHoles] = {};
    Zek::CStr ambientSound;  // "Ambient"'s "Sound", empty when none
    bool hasInfo = false;    // it has an "Info" element, whose attributes follow
    Zek::CStr courseName;    // "CourseName"
    Zek::CStr nickname;      // "Halvekname"
    Zek::CStr location;      // "Location"
};

class CourseData
{
public:
    CourseData();
    ~CourseData();
    CourseData(const CourseData&) = delete;
    CourseData& operator=(const CourseData&) = delete;

    // Reads the course XML from the course folder (empty name: "course.xml"). Unless reloadOnly it first
    // releases what the course before made (its ambient sound, its parsed prefabs, its sand effect), sets
    // the course up for golf (surfaces, physics overrides, sand effect) and afterwards starts the course's
    // own ambient sound. An unreadable file leaves the holes as they were.
    void LoadCourseXml(const char* fileName, bool reloadOnly);
    // Reads "objects_list.xml" of the course folder, chooses the pins and computes the lengths; false
    // (nothing changed) when the file cannot be read. A list read before off the frame (SetReadFiles) is
    // taken instead of the file when it is this course's.
    bool LoadObjectsList();
    // The course's XML and "objects_list.xml" as the menus read them off the frame, taken instead of the
    // files by the loads and look-ups below while they are these files (as a path names them, compared
    // without ASCII case); null drops one.
    void SetReadFiles(std::shared_ptr<const CourseXmlRead> courseXml, std::shared_ptr<const CourseObjectsList> list);
    // The course XML at path: the one read before when it is that file, else read now; null when it does not
    // load. Every reader of a course XML in golf play reads it here, within the course files' cap.
    std::shared_ptr<const CourseXmlRead> ReadCourseXml(const char* path) const;
    // The readers under the two loads, for a course data that is not the running course's (the hole
    // lengths the online pages ask for). ReadHoles: the par, value and number of each hole from the XML's
    // "Course" element (root or its child); false when there is none. ReadObjects: the tees (slots by the
    // given tee type names), aim points, pin candidates and practice objects of an "objects_list.xml" root
    // (file names it in log lines). ComputeLengths: every hole's length from each tee slot in whole metres,
    // to the hole's first pin whichever is played (-1 when the tee or hole is missing).
    bool ReadHoles(const Zek::CXmlNode* root);
    bool ReadHoles(const CourseXmlRead& read);
    void ReadObjects(const Zek::CXmlNode* root, const char* file, const Zek::CStr teeTypeNames[TEE_SLOTS]);
    void ReadObjects(const CourseObjectsList& list, const Zek::CStr teeTypeNames[TEE_SLOTS]);
    void ComputeLengths();
    // hole 1..18 with a tee slot: true with the tee (black falls back to white, yellow to red), aim point
    // and pin. hole -1: the running mode's hole, yellow tee and pin, false. hole 19: the practice tee and
    // the practice pin of the mode's hole base, false. Other holes: false, outputs untouched.
    bool GetTeeAndPin(int hole, Zek::Vector3* tee, int teeSlot, Zek::Vector3* aim, Zek::Vector3* pin) const;
    // Releases everything a course load made: the pin candidates and pin objects, the sand effect, the
    // surface sounds, the ambient sound and the parsed prefabs.
    void Unload();
    // The display name from the course information file's "Info": "CourseName", or "Halvekname" when that
    // is not empty; the location is emptied. A file that does not load leaves both as they were (false).
    bool LoadDisplayName(const char* courseInfoFile);

    void ClassifySurfaces();
    // Only while golf_physics_override is on.
    void ApplyPhysicsOverrides();
    void CreateSandFX();
    void ReleaseAmbient();

    // hole index 0..17: when the hole's pin object is live, stores the pin and moves its entity there.
    void MovePin(int holeIndex, const Zek::Vector3& position, bool active);
    // Collision of the current hole's pin (its entity and the pin mesh's), when it is live.
    void SetPinCollision(bool collide);
    // The index 0..17 of the running mode's current hole (by hole base and offset when the mode plays by
    // them), or -1 outside the course.
    static int CurrentHoleIndex();
    // True when the pointer is the GolfPin of an entity in the scene, at any depth (course pins are
    // children of their zone's entity). The pointer is only compared, never followed.
    static bool IsPinObjectLive(const Component* pin);

    Zek::CStr mCourseName;
    Zek::CStr mDisplayName;
    Zek::CStr mLocation;
    CourseHole mHoles[kCourseHoles];
    Zek::TArray<HoleObject> mPracticePins;
    Zek::Vector3 mPracticeTee{0.0f, 0.0f, 0.0f};
    Zek::Vector3 mPracticeAim{0.0f, 0.0f, 0.0f};
    Zek::Vector3 mCourseTee{0.0f, 0.0f, 0.0f};
    Zek::Vector3 mCourseMarker{0.0f, 0.0f, 0.0f};
    Zek::CStr mTeeNames[TEE_SLOTS];
    int mPinSeed = -1;  // -1: none yet; the first objects-list load draws one
    Zek::CStr mXmlFile;
    CSound* mAmbient = nullptr;

private:
    std::shared_ptr<const CourseXmlRead> mReadCourseXml;
    std::shared_ptr<const CourseObjectsList> mReadObjects;
};

extern CourseData gCourse;

// The object type names that count as each tee slot in "objects_list.xml"; set by the course catalogue
// (default "golf_tee_red", "golf_tee", "golf_tee_white", "golf_tee_black").
extern Zek::CStr gTeeTypeNames[TEE_SLOTS];

enum SurfaceSound
{
    SURFSOUND_ROUGH = 0,
    SURFSOUND_FAIRWAY = 1,
    SURFSOUND_SAND = 2,
    SURFSOUND_TREE = 4,
    SURFSOUND_WATER = 5,
    SURFSOUND_CUP = 6,
    SURFSOUND_COUNT = 7,
};
extern CSound* gSurfaceSounds[SURFSOUND_COUNT];
extern bool gSurfaceSoundsLoaded;
// Has the surfaces' sounds decoded on the resource loader's worker, for the course's read to take (as a course
// loads, whose loading screen waits for them).
void Course_PrepareSurfaceSounds();

// The sand effect's particle component (the "ParticleFX" of the "SandFX" entity's first child); null
// when the prefab has none.
extern Component* gSandFX;
// Moves the sand effect to the position and starts its burst; nothing without an effect.
void Course_StartSandFX(const Zek::Vector3& position);

// lo + rand() mod (hi - lo + 1), with the C library's rand.
int RandomInt(int lo, int hi);

// "pos" of an objects-list element in world metres.
Zek::Vector3 Course_ObjectToWorld(const Zek::Vector3& filePosition);
