/*
 * Turns a course's XML files into the holes, tees, pins and lengths that golf play asks for, and
 * sets up the surfaces' physics, the impact sounds and the sand effect. LoadCourseXml has to run
 * before LoadObjectsList: it fills in the hole numbers by which ReadObjects assigns each tee,
 * marker and pin. LoadObjectsList then draws the pins and measures the lengths. Either file is
 * parsed on the spot or taken from what SetReadFiles handed over. The surface sounds and the sand
 * effect are globals shared with the rest of the game, set up by a full load and let go by Unload.
 */
#include "game/golf/course/CourseData.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/ConsoleVar.h"
#include "engine/core/Log.h"
#include "engine/core/Sound.h"
#include "engine/core/StrUtils.h"
#include "engine/core/Xml.h"
#include "engine/landscape/Environment.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/LandscapeSurface.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ResourceLoader.h"
#include "engine/scene/Component.h"
#include "engine/scene/Entity.h"
#include "engine/scene/EntityFile.h"
#include "engine/scene/GolfPin.h"
#include "engine/scene/ParticleFX.h"
#include "engine/scene/Scene.h"
#include "game/golf/course/CourseSettings.h"
#include "game/golf/course/GolfContent.h"

// ApplyPhysicsOverrides copies these values into the surfaces during a full course load. A load
// with reloadOnly skips that step, so a changed value does not reach the surfaces through it.
CConsoleVar golf_physics_override("golf_physics_override", true);
CConsoleVar golf_physics_range_bounce("golf_physics_range_bounce", 0.45f, 1.0f, 0.0f);
CConsoleVar golf_physics_bounce_green("golf_physics_bounce_green", 0.4f, 1.0f, 0.0f);
CConsoleVar golf_physics_bounce_green_normal("golf_physics_bounce_green_normal", 0.08f, 1.0f, 0.0f);
CConsoleVar golf_physics_bounce_fwy("golf_physics_bounce_fwy", 0.45f, 1.0f, 0.0f);
CConsoleVar golf_physics_bounce_fwy_normal("golf_physics_bounce_fwy_normal", 0.15f, 1.0f, 0.0f);
CConsoleVar golf_physics_bounce_rough("golf_physics_bounce_rough", 0.25f, 1.0f, 0.0f);
CConsoleVar golf_physics_bounce_rough_normal("golf_physics_bounce_rough_normal", 0.15f, 1.0f, 0.0f);
CConsoleVar physics_update("physics_update", false);

CourseData gCourse;
// Which object type fills which tee slot. ReadObjects compares whole type names with these
// entries, and a tee type found in none of them goes to the yellow slot, except the gray and green
// tees, which have fields of their own.
Zek::CStr gTeeTypeNames[TEE_SLOTS];
CSound* gSurfaceSounds[SURFSOUND_COUNT] = {};
bool gSurfaceSoundsLoaded = false;
// Points into the "SandFX" entity's child and does not own it. It must be set to null whenever
// that entity is deleted, as CreateSandFX and Unload do.
Component* gSandFX = nullptr;

namespace
{
ICourseRoundInfo gDefaultRoundInfo;

// The order follows the SURFSOUND values, because the position here is the index into
// gSurfaceSounds. A null entry means that the sound has no file, and both loops over the table
// skip it.
const char* const kSurfaceSoundFiles[SURFSOUND_COUNT] = {
    "content_parvane/sounds/rough.ogg",  "content_parvane/sounds/fairway.ogg",
    "content_parvane/sounds/sand.ogg",   nullptr,
    "content_parvane/sounds/tree.ogg",   "content_parvane/sounds/water.ogg",
    "content_parvane/sounds/in_cup.ogg",
};

const char* const kSandFxPrefab = "content_parvane/hv/prefabs/SandFX.prefab";
const char* const kSandFxMaterial = "fx_sand";

// An exact (0, 0, 0) in world units marks a tee that was never set. An object written at 0, 0, 0
// in the file is not mistaken for one, since Course_ObjectToWorld turns it into (256, 0, 256).
bool IsZero(const Zek::Vector3& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

float Distance(const Zek::Vector3& a, const Zek::Vector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool NameIs(const Zek::CStr& name, const char* a, const char* b = nullptr)
{
    return name.CompareNoCase(a) == 0 || (b && name.CompareNoCase(b) == 0);
}

// Reads "pos" as three numbers; fewer numbers leave the rest 0, and a position off every course is refused
// with a log line for (0, 0, 0).
Zek::Vector3 ReadPos(const Zek::CXmlNode* node, const char* file)
{
    return Course_ObjectToWorld(Course_ReadPosition(*node, "pos", Zek::Vector3(0.0f, 0.0f, 0.0f), file));
}

// Looks at this entity's own components only, not at its children, and returns the first whose
// type name matches exactly, case included. A null entity gives null, so the result of a child
// lookup can be passed straight in.
Component* FindComponentByName(Entity* entity, const char* typeName)
{
    if (!entity)
        return nullptr;
    for (int i = 0; i < entity->GetComponentCount(); ++i)
    {
        Component* c = entity->GetComponent(i);
        if (c && strcmp(c->GetTypeName(), typeName) == 0)
            return c;
    }
    return nullptr;
}
}  // namespace

ICourseRoundInfo* gCourseRoundInfo = &gDefaultRoundInfo;

// The pointer is kept, not a copy, so the object must outlive its use here. Passing null brings
// back the default, which lets the other functions use the pointer without a null check.
void CourseRoundInfo_Set(ICourseRoundInfo* info)
{
    gCourseRoundInfo = info ? info : &gDefaultRoundInfo;
}

// Both ends can be drawn: RandomInt(0, 2) has a span of 3, and a rand() of 7 gives 1. A range with
// hi below lo returns lo and uses up no random number.
int RandomInt(int lo, int hi)
{
    const int span = hi - lo + 1;
    if (span <= 0)
        return lo;
    return lo + rand() % span;
}

Zek::Vector3 Course_ObjectToWorld(const Zek::Vector3& p)
{
    // Object units are an eighth of a world unit, and only x and z are shifted. For example (800,
    // 16, -800) becomes (356, 2, 156).
    return Zek::Vector3(256.0f + 0.125f * p.x, 0.125f * p.y, 256.0f + 0.125f * p.z);
}

namespace
{
// The objects golf play reads; the rest of a list (the course's trees, buildings, sounds) is the landscape's.
bool StartsWithTee(const char* type)
{
    // Matches the prefix in any letter case. A shorter type fails at its terminating zero, so
    // nothing past its end is read.
    static const char kTee[] = "golf_tee";
    for (int i = 0; kTee[i]; ++i)
        if (Zek::ToLowerAscii(type[i]) != kTee[i])
            return false;
    return true;
}

// Both passes of CourseObjectsList::Read filter with this test and must get the same answer, since
// the first pass sizes the arrays that the second one fills.
bool IsGolfObject(const char* type)
{
    return StartsWithTee(type) || std::strcmp(type, "golf_course_marker") == 0 ||
           std::strcmp(type, "golf_pin") == 0;
}

// The tee types whose element name is kept as well. They must stay the same four as kTeeTypes in
// ReadObjects, which reads the name of such an object without checking for the -1 that stands for
// no name.
bool IsTeeName(const char* type)
{
    return std::strcmp(type, "golf_tee_red") == 0 || std::strcmp(type, "golf_tee") == 0 ||
           std::strcmp(type, "golf_tee_white") == 0 || std::strcmp(type, "golf_tee_black") == 0;
}
}  // namespace

// Starts from a blank record, so nothing of an earlier read remains. A null root still stores the
// path with loaded false, which lets ReadCourseXml report the failure without opening the file
// again.
void CourseXmlRead::Read(const Zek::CXmlNode* root, const char* path)
{
    *this = CourseXmlRead();
    file = path ? path : "";
    loaded = root != nullptr;
    if (!root)
        return;
    // The root itself may be the "Course" element, or hold it.
    const Zek::CXmlNode* course =
        (Zek::CStr(root->GetName()).CompareNoCase("Course") == 0) ? root : root->FindElement("Course");
    hasCourse = course != nullptr;
    // Holes are told apart by the order of the attributes, not by their names. Attributes beyond
    // kCourseHoles are ignored, which keeps holeCount within the array for ReadHoles as well.
    for (const Zek::CXmlAttribute* a = course ? course->GetFirstAttribute() : nullptr; a && holeCount < kCourseHoles;
         a = a->GetNext())
    {
        const Zek::CStr value(a->GetValue());
        Zek::CStr tokens[3];
        int pos = 0;
        for (Zek::CStr& t : tokens)
            if (!value.NextToken(' ', pos, t))
                break;
        Hole& h = holes[holeCount];
        h.par = tokens[0].ToInt();
        h.value = tokens[1].ToInt();
        // A third number of "0" means that the hole is numbered by its place. If the third
        // attribute reads "4 11 0", the hole gets par 4, value 11 and number 3.
        h.number = tokens[2] == "0" ? holeCount + 1 : tokens[2].ToInt();
        ++holeCount;
    }
    // "Ambient" and "Info" are looked up under the root, not under the "Course" element found
    // above.
    const Zek::CXmlNode* ambient = root->FindElement("Ambient");
    ambientSound = ambient ? ambient->GetAttribute("Sound", "") : "";
    if (const Zek::CXmlNode* info = root->FindElement("Info"))
    {
        hasInfo = true;
        courseName = info->GetAttribute("CourseName", "");
        nickname = info->GetAttribute("Halvekname", "");
        location = info->GetAttribute("Location", "");
    }
}

// Works in two passes: one counts the objects and their text bytes, the other fills arrays of
// exactly that size. A file without golf objects, or a null root, is a valid empty list and
// returns true. False means that the list was refused for its size or for lack of memory, and it
// is then empty.
bool CourseObjectsList::Read(const Zek::CXmlNode* root, const char* file)
{
    mFile = file ? file : "";
    mCount = 0;
    mObjects.reset();
    mTexts.reset();
    // The room is counted first and taken once: the list's texts are bounded by the file, which its cap
    // bounds, and the objects by the reader's count of nodes.
    int64_t objects = 0;
    int64_t textBytes = 0;
    for (const Zek::CXmlNode* n = root ? root->GetFirstChild() : nullptr; n; n = n->GetNext())
    {
        if (n->GetKind() != Zek::XML_ELEMENT)
            continue;
        const char* type = n->GetAttribute("type", "");
        if (!IsGolfObject(type))
            continue;
        ++objects;
        // The extra byte is the terminating zero. What is counted here must mirror what the second
        // pass keeps, or keep() would write past the end of mTexts.
        textBytes += static_cast<int64_t>(std::strlen(type)) + 1;
        if (IsTeeName(type))
            textBytes += static_cast<int64_t>(std::strlen(n->GetName())) + 1;
    }
    if (objects == 0)
        return true;
    // Texts are addressed by 32-bit offsets and objects by a 32-bit count, so larger totals cannot
    // be represented.
    if (objects > INT32_MAX || textBytes > INT32_MAX)
    {
        gLog.Warning("\"%s\" refused: %lld golf objects with %lld bytes of names are more than a list can hold",
                     mFile.GetBuffer(), static_cast<long long>(objects), static_cast<long long>(textBytes));
        return false;
    }
    mObjects.reset(new (std::nothrow) Object[static_cast<size_t>(objects)]);
    mTexts.reset(new (std::nothrow) char[static_cast<size_t>(textBytes)]);
    if (!mObjects || !mTexts)
    {
        gLog.Warning("\"%s\" refused: no memory for its %lld golf objects", mFile.GetBuffer(),
                     static_cast<long long>(objects));
        mObjects.reset();
        mTexts.reset();
        return false;
    }
    int32_t used = 0;
    // Appends a text with its terminating zero and returns the offset where it starts. Objects
    // store that offset, and Text() turns it back into the string.
    const auto keep = [&](const char* text)
    {
        const int32_t at = used;
        const size_t length = std::strlen(text) + 1;
        std::memcpy(mTexts.get() + used, text, length);
        used += static_cast<int32_t>(length);
        return at;
    };
    for (const Zek::CXmlNode* n = root->GetFirstChild(); n; n = n->GetNext())
    {
        if (n->GetKind() != Zek::XML_ELEMENT)
            continue;
        const char* type = n->GetAttribute("type", "");
        if (!IsGolfObject(type))
            continue;
        Object& object = mObjects[mCount++];
        object.index = n->GetAttributeInt("index", -1);
        object.position = ReadPos(n, mFile.GetBuffer());
        object.type = keep(type);
        // -1 means that no name was kept, which is so for markers, pins and tees outside the four
        // named types.
        object.name = IsTeeName(type) ? keep(n->GetName()) : -1;
    }
    return true;
}

CourseData::CourseData() = default;
CourseData::~CourseData() = default;

// A full load also resets what the previous course left and rebuilds the surfaces, the sand effect
// and the ambient sound. With reloadOnly just the hole data is read again, and aims and pins keep
// their values until the objects list is read.
void CourseData::LoadCourseXml(const char* fileName, bool reloadOnly)
{
    mXmlFile = (fileName && fileName[0]) ? fileName : "course.xml";
    // The name comes from the set-up, which the online lobby writes: only a file of the course folder.
    const Zek::CStr bare = mXmlFile.GetFileName();
    if (bare.Length() != mXmlFile.Length() || bare == ".." || bare.IsEmpty())
    {
        gLog.Warning("Course file name '%s' names another folder; reading '%s' of the course folder",
                     mXmlFile.GetBuffer(), bare.IsEmpty() || bare == ".." ? "course.xml" : bare.GetBuffer());
        mXmlFile = (bare.IsEmpty() || bare == "..") ? Zek::CStr("course.xml") : bare;
    }
    // The golf materials (the pins' flag, the sand effect) are there before the course's objects take them.
    if (gRenderer && !reloadOnly)
        Golf_LoadContent();
    if (!reloadOnly)
    {
        // A course read anew starts from its own objects: a practice course has no aim points, and what an
        // earlier course (a round's holes, a contest's pins) left here would place its view and its targets.
        mPracticePins.Clear();
        mPracticeTee = mPracticeAim = Zek::Vector3(0.0f, 0.0f, 0.0f);
        mCourseTee = mCourseMarker = Zek::Vector3(0.0f, 0.0f, 0.0f);
        for (CourseHole& h : mHoles)
            h.aim = h.pin = Zek::Vector3(0.0f, 0.0f, 0.0f);
        // Its ambient sound is its own: a course without one is quiet, not the course before it.
        ReleaseAmbient();
        // The prefabs parsed for the course before (its effects and objects) are not this course's.
        gPrefabCache.Clear();
        // The surfaces must be classified before the overrides are applied, because
        // ApplyPhysicsOverrides recognises range surfaces by the kind stored in gSurfaceInfo.
        ClassifySurfaces();
        ApplyPhysicsOverrides();
        CreateSandFX();
    }

    // Read before the holes are wiped, so a failure leaves pars, numbers, tees and lengths in
    // place. A full load has already zeroed the aims and pins by then.
    const std::shared_ptr<const CourseXmlRead> read = ReadCourseXml(MakeCoursePath("", mXmlFile.GetBuffer()).GetBuffer());
    if (!read)
    {
        gLog.Warning("Course file '%s' could not be read; the holes stay as they were", mXmlFile.GetBuffer());
        return;
    }

    // Every slot is reset, because ReadHoles writes only as many holes as the file lists. A par of
    // -1 makes GetTeeAndPin refuse the hole, and a length of -1 stays where no tee can be
    // measured. The pin candidates must be emptied, as ReadObjects only adds to them.
    for (CourseHole& h : mHoles)
    {
        h.par = h.value = h.number = -1;
        for (int s = 0; s < TEE_SLOTS; ++s)
        {
            h.lengths[s] = -1;
            h.tees[s] = Zek::Vector3(0.0f, 0.0f, 0.0f);
        }
        h.grayTee = h.greenTee = Zek::Vector3(0.0f, 0.0f, 0.0f);
        h.pinCandidates.Clear();
        h.pinObject = nullptr;
    }

    if (!ReadHoles(*read))
        gLog.Warning("Course file '%s' has no \"Course\" element", mXmlFile.GetBuffer());

    if (!reloadOnly)
    {
        if (!read->ambientSound.IsEmpty())
        {
            ReleaseAmbient();
            mAmbient = gResourceFactory.GetSound(read->ambientSound.GetBuffer());
            if (mAmbient)
                Sound_Play(mAmbient, -1.0f);
        }
    }
}

// Hands over files that were read beforehand; the records are shared and not changed here. They
// are used only when their path matches the one being loaded, ignoring case, so records of another
// course do no more than cause a normal read.
void CourseData::SetReadFiles(std::shared_ptr<const CourseXmlRead> courseXml,
                              std::shared_ptr<const CourseObjectsList> list)
{
    mReadCourseXml = std::move(courseXml);
    mReadObjects = std::move(list);
}

std::shared_ptr<const CourseXmlRead> CourseData::ReadCourseXml(const char* path) const
{
    if (!path || !*path)
        return nullptr;
    // A match answers for a failed read too: if the record says that the file did not load, the
    // result is null and the file is not tried again.
    if (mReadCourseXml && mReadCourseXml->file.CompareNoCase(path) == 0)
        return mReadCourseXml->loaded ? mReadCourseXml : nullptr;
    Zek::CXmlDocument doc;
    const Zek::CXmlNode* root = doc.LoadFile(path, Zek::FILE_KIND_COURSE_XML);
    if (!root)
        return nullptr;
    auto read = std::make_shared<CourseXmlRead>();
    read->Read(root, path);
    return read;
}

// Needs the hole numbers from LoadCourseXml. On failure it returns before any pin is drawn or
// length measured.
bool CourseData::LoadObjectsList()
{
    const Zek::CStrL listPath = MakeCoursePath("", "objects_list.xml");
    if (mReadObjects && mReadObjects->File().CompareNoCase(listPath.GetBuffer()) == 0)
        ReadObjects(*mReadObjects, gTeeTypeNames);
    else
    {
        Zek::CXmlDocument doc;
        const Zek::CXmlNode* root = doc.LoadFile(listPath.GetBuffer(), Zek::FILE_KIND_COURSE_XML);
        CourseObjectsList list;
        if (!root || !list.Read(root, listPath.GetBuffer()))
        {
            gLog.Warning("\"objects_list.xml\" of the course could not be read; pins and lengths stay as they were");
            return false;
        }
        ReadObjects(list, gTeeTypeNames);
    }

    if (mPinSeed == -1)
    {
        const auto ticks = std::chrono::steady_clock::now().time_since_epoch();
        // Never -1 again, so the seed drawn here stays for the next loads.
        mPinSeed = int(std::chrono::duration_cast<std::chrono::milliseconds>(ticks).count() & 0x7fffffff);
    }
    // Seed 0 (the contests') plays each hole's first pin, the one its length is measured to: the contest's
    // list, its tee and the score card then read one length. Any other seed draws the day's pins.
    srand(unsigned(mPinSeed));
    // Each hole with candidates takes one random number in hole order, even when it has a single
    // pin. The same seed and list therefore give the same pins, as long as no other rand() call
    // comes between srand and this loop.
    for (CourseHole& h : mHoles)
        if (h.pinCandidates.Count() > 0)
            h.pin = h.pinCandidates[mPinSeed == 0 ? 0 : RandomInt(0, h.pinCandidates.Count() - 1)];

    ComputeLengths();
    return true;
}

bool CourseData::ReadHoles(const Zek::CXmlNode* root)
{
    CourseXmlRead read;
    read.Read(root, nullptr);
    return ReadHoles(read);
}

// Relies on CourseXmlRead::Read having capped holeCount at kCourseHoles. Holes past that count are
// left as they are, and the result says only whether a "Course" element was present.
bool CourseData::ReadHoles(const CourseXmlRead& read)
{
    for (int n = 0; n < read.holeCount; ++n)
    {
        CourseHole& h = mHoles[n];
        h.par = read.holes[n].par;
        h.value = read.holes[n].value;
        h.number = read.holes[n].number;
    }
    return read.hasCourse;
}

void CourseData::ReadObjects(const Zek::CXmlNode* root, const char* file, const Zek::CStr teeTypeNames[TEE_SLOTS])
{
    CourseObjectsList list;
    if (list.Read(root, file))
        ReadObjects(list, teeTypeNames);
}

// Sorts the objects into the practice area, the whole course (index 0) or a hole. Tees and markers
// overwrite, so the last of a kind wins, while pins add up as candidates.
void CourseData::ReadObjects(const CourseObjectsList& list, const Zek::CStr teeTypeNames[TEE_SLOTS])
{
    static const char* const kTeeTypes[TEE_SLOTS] = {"golf_tee_red", "golf_tee", "golf_tee_white", "golf_tee_black"};
    for (int i = 0; i < list.Count(); ++i)
    {
        const CourseObjectsList::Object& object = list.Get(i);
        const int index = object.index;
        const Zek::CStr type(list.Text(object.type));
        const Zek::Vector3& pos = object.position;
        CourseHole* hole = nullptr;
        // The index is matched with the hole's number, not its place. If the third hole in the
        // file carries number 12, objects with index 12 go to mHoles[2], which GetTeeAndPin
        // reaches as hole 3.
        for (CourseHole& h : mHoles)
        {
            if (h.number == index)
            {
                hole = &h;
                break;
            }
        }

        if (index == kPracticeHole)
        {
            if (type == "golf_tee")
                mPracticeTee = pos;
            else if (type == "golf_course_marker")
                mPracticeAim = pos;
            else if (type == "golf_pin")
            {
                HoleObject& pin = mPracticePins[mPracticePins.Add(HoleObject())];
                pin.position = pos;
            }
        }
        else if (index == 0)
        {
            if (type == "golf_tee")
                mCourseTee = pos;
            else if (type == "golf_course_marker")
                mCourseMarker = pos;
        }
        else if (index >= 1 && hole)
        {
            if (type == "golf_tee_gray")
                hole->grayTee = pos;
            else if (type == "golf_tee_green")
            {
                // A green tee takes a regular slot only if teeTypeNames assigns it one. Otherwise
                // it goes to greenTee, so that it does not land in the yellow slot like other
                // unlisted tees.
                int slot = -1;
                for (int k = 0; k < TEE_SLOTS; ++k)
                    if (teeTypeNames[k] == type)
                        slot = k;
                if (slot >= 0)
                    hole->tees[slot] = pos;
                else
                    hole->greenTee = pos;
            }
            else if (type.CompareNoCaseN("golf_tee", 8) == 0)
            {
                // The slot for plain and unlisted tees. If no entry names "golf_tee_blue", such a
                // tee is stored as yellow and replaces a yellow tee read before it.
                int slot = TEE_YELLOW;
                for (int k = 0; k < TEE_SLOTS; ++k)
                {
                    if (teeTypeNames[k] == type)
                    {
                        slot = k;
                        break;
                    }
                }
                hole->tees[slot] = pos;
            }
            else if (type == "golf_course_marker")
                hole->aim = pos;
            else if (type == "golf_pin")
                hole->pinCandidates.Add(pos);
        }

        // The shown name of a tee type is the element name of its object. This runs for objects of
        // any index, so the last tee of a type in the list sets the name for the whole course.
        for (int k = 0; k < TEE_SLOTS; ++k)
            if (type == kTeeTypes[k])
                mTeeNames[k] = list.Text(object.name);
    }
}

void CourseData::ComputeLengths()
{
    for (int n = 0; n < kCourseHoles; ++n)
    {
        for (int s = 0; s < TEE_SLOTS; ++s)
        {
            Zek::Vector3 tee, aim, pin;
            // Without a tee in this slot the length keeps the -1 that LoadCourseXml gave it.
            if (!GetTeeAndPin(n + 1, &tee, s, &aim, &pin))
                continue;
            // A hole has one length, whichever of its pins a game plays: to its first pin, as the course's
            // set-up measures it for the lobby's pages.
            if (mHoles[n].pinCandidates.Count() > 0)
                pin = mHoles[n].pinCandidates[0];
            // A par 3 is measured straight, other holes by way of the aim point. With the tee at
            // (100, 0, 100), the aim at (100, 0, 300) and the pin at (250, 0, 300), a par 4
            // measures 200 + 150 = 350 and a par 3 measures 250. Storing it as int drops the
            // fraction.
            const float length = mHoles[n].par == 3 ? Distance(tee, pin) : Distance(tee, aim) + Distance(aim, pin);
            mHoles[n].lengths[s] = int(length);
        }
    }
}

// Any output pointer may be null. True is returned only for a regular hole with a usable tee. Hole
// -1 (the round's current hole) and the practice hole fill in the tee and pin but return false and
// leave the aim untouched, so false alone does not mean that nothing was written.
bool CourseData::GetTeeAndPin(int hole, Zek::Vector3* tee, int teeSlot, Zek::Vector3* aim, Zek::Vector3* pin) const
{
    if (hole == -1)
    {
        const int index = gCourseRoundInfo->GetHoleBase() + gCourseRoundInfo->GetHoleOffset();
        if (index >= 0 && index < kCourseHoles)
        {
            if (tee)
                *tee = mHoles[index].tees[TEE_YELLOW];
            if (pin)
                *pin = mHoles[index].pin;
        }
        return false;
    }
    if (hole == kPracticeHole)
    {
        // On the practice course the hole base selects one of the practice pins. Outside that list
        // the pin output is left unchanged.
        const int base = gCourseRoundInfo->GetHoleBase();
        if (pin && base >= 0 && base < mPracticePins.Count())
            *pin = mPracticePins[base].position;
        if (tee)
            *tee = mPracticeTee;
        return false;
    }
    if (hole < 1 || hole > kCourseHoles || teeSlot < 0 || teeSlot >= TEE_SLOTS)
        return false;
    const CourseHole& h = mHoles[hole - 1];
    if (h.par == -1)
        return false;
    Zek::Vector3 t = h.tees[teeSlot];
    // A missing black tee is replaced by white and a missing yellow tee by red, one step only. Red
    // and white have no substitute, so the hole is then refused for that slot.
    if (IsZero(t) && teeSlot == TEE_BLACK)
        t = h.tees[TEE_WHITE];
    if (IsZero(t) && teeSlot == TEE_YELLOW)
        t = h.tees[TEE_RED];
    if (IsZero(t))
        return false;
    if (tee)
        *tee = t;
    if (aim)
        *aim = h.aim;
    if (pin)
        *pin = h.pin;
    return true;
}

bool CourseData::LoadDisplayName(const char* courseInfoFile)
{
    const std::shared_ptr<const CourseXmlRead> read = ReadCourseXml(courseInfoFile);
    if (!read || !read->hasInfo)
    {
        gLog.Warning("Course information \"%s\" could not be read; the course name stays \"%s\"",
                     courseInfoFile ? courseInfoFile : "", mDisplayName.GetBuffer());
        return false;
    }
    // The nickname is preferred, and the full course name serves only when the nickname is empty.
    mDisplayName = read->nickname.IsEmpty() ? read->courseName : read->nickname;
    mLocation.Clear();
    return true;
}

void CourseData::ReleaseAmbient()
{
    // The last hold on a sound stops its voices.
    if (mAmbient)
        gResourceFactory.ReleaseSound(&mAmbient);
    mAmbient = nullptr;
}

// Drops the pin pointers, sounds and effect that belong to the course. Pars, tees and lengths stay
// until the next load overwrites them.
void CourseData::Unload()
{
    for (CourseHole& h : mHoles)
    {
        h.pinCandidates.Clear();
        h.pinObject = nullptr;
    }
    ReleaseAmbient();
    // The prefabs the course parsed (the sand effect's, its objects') are kept for it alone.
    gPrefabCache.Clear();
    // The sand effect belongs to the course: it leaves the scene with it.
    if (Entity* sand = gScene.RemoveEntityByName("SandFX"))
        sand->Delete();
    gSandFX = nullptr;
    // Clearing the flag makes the next ClassifySurfaces fetch every surface sound again, so the
    // released entries are replaced then.
    if (gSurfaceSoundsLoaded)
    {
        for (CSound*& s : gSurfaceSounds)
            if (s)
                gResourceFactory.ReleaseSound(&s);
        gSurfaceSoundsLoaded = false;
    }
}

// Fills gSurfaceInfo by surface index. All entries are reset first, so that a course with fewer
// surfaces does not keep classes from the one before, and surfaces past kSurfaceInfoCount get no
// entry.
void CourseData::ClassifySurfaces()
{
    gLog.WriteLine("Treated as rough:");
    for (SurfaceInfo& info : gSurfaceInfo)
        info = SurfaceInfo();
    const int count = gLandscapeSettings.GetSurfaceCount();
    for (int i = 0; i < count && i < kSurfaceInfoCount; ++i)
    {
        const Zek::CStr& name = gLandscapeSettings.GetSurface(i)->name;
        gSurfaceInfo[i] = Course_ClassifySurface(name.GetBuffer());
        // A classified name of another length than the surface's own shows that the classifier
        // changed it. Only unchanged names that ended up as rough are logged.
        const bool prefixed = gSurfaceInfo[i].name.Length() != name.Length();
        if (!prefixed && gSurfaceInfo[i].lie == LIE_ROUGH)
            gLog.WriteLine(name.GetBuffer());
    }
    gLog.WriteLine("--------------");

    if (!gSurfaceSoundsLoaded)
    {
        for (int s = 0; s < SURFSOUND_COUNT; ++s)
            gSurfaceSounds[s] = kSurfaceSoundFiles[s] ? gResourceFactory.GetSound(kSurfaceSoundFiles[s]) : nullptr;
        gSurfaceSoundsLoaded = true;
    }
}

// Only prepares the files through the loader's queue. The flag stays false, so ClassifySurfaces
// still fetches the sounds itself.
void Course_PrepareSurfaceSounds()
{
    if (gSurfaceSoundsLoaded)
        return;
    gResourceLoader.Queue(
        []
        {
            for (const char* file : kSurfaceSoundFiles)
                if (file)
                    gResourceFactory.PrepareSound(file);
        },
        nullptr);
}

// Writes straight into the landscape's surface settings. When the console variable is off the
// values are left as they are, including those an earlier call wrote.
void CourseData::ApplyPhysicsOverrides()
{
    if (!golf_physics_override.GetBool())
        return;
    const int speed = gGolfSettings->GreenSpeed();
    static const float kGreenRoll[4] = {0.0009f, 0.0011f, 0.0013f, 0.0015f};
    static const float kGlobalGreenRoll[4] = {0.05f, 0.06f, 0.07f, 0.08f};
    // Any speed outside 0 to 2 uses the last column: speed 1 gives a green roll of 0.0011 and a
    // global one of 0.06, speed 7 gives 0.0015 and 0.08.
    const int speedIndex = (speed >= 0 && speed <= 2) ? speed : 3;

    const int count = gLandscapeSettings.GetSurfaceCount();
    for (int i = 0; i < count; ++i)
    {
        LandscapeSurface* surface = gLandscapeSettings.GetSurface(i);
        SurfacePhysicsParams& p = surface->physics;
        const Zek::CStr& name = surface->name;
        // These two are set on every surface first, and the blocks below replace them where
        // needed. Rough, for example, gets its own Factor6 but keeps the Factor7 of 0.9.
        p.Factor6 = 0.5f;
        p.Factor7 = 0.9f;
        if (NameIs(name, "green", "fringe"))
        {
            p.Friction = 1.0f;
            p.Bounce = golf_physics_bounce_green.GetFloat();
            p.RollResistance = kGreenRoll[speedIndex];
            p.Factor6 = golf_physics_bounce_green_normal.GetFloat();
            p.Factor7 = 0.7f;
            gGlobalSurfacePhysics[GLOBALSURFACE_GREEN].RollResistance = kGlobalGreenRoll[speedIndex];
        }
        if (NameIs(name, "fairway"))
        {
            p.Friction = 1.0f;
            p.Bounce = golf_physics_bounce_fwy.GetFloat();
            p.RollResistance = 0.002f;
            p.Factor6 = golf_physics_bounce_fwy_normal.GetFloat();
        }
        if (NameIs(name, "rough", "d_rough"))
        {
            p.Bounce = golf_physics_bounce_rough.GetFloat();
            p.Factor6 = golf_physics_bounce_rough_normal.GetFloat();
        }
        // Comes last so that the range values win over those set by name, while Factor6 and
        // Factor7 stay as set above. The index check is needed because this loop runs over all
        // surfaces and gSurfaceInfo may hold fewer.
        if (i < kSurfaceInfoCount && gSurfaceInfo[i].kind == SURFACE_RANGE)
        {
            p.Friction = 1.0f;
            p.Bounce = golf_physics_range_bounce.GetFloat();
            p.RollResistance = 0.002f;
        }
    }
}

void CourseData::CreateSandFX()
{
    // A new course replaces the previous course's effect instead of adding a second one.
    if (Entity* old = gScene.RemoveEntityByName("SandFX"))
        old->Delete();
    gSandFX = nullptr;

    Entity* entity = new Entity("SandFX");
    PrefabInstance* prefab = new PrefabInstance();
    entity->AddComponent(prefab);
    prefab->SetPrefab(kSandFxPrefab, true);
    prefab->Instantiate(true, false);
    // The prefab has to be instantiated before this lookup, which searches its first child. If no
    // effect is found gSandFX stays null, and Course_StartSandFX then does nothing.
    gSandFX = FindComponentByName(entity->GetChild(0), "ParticleFX");
    if (gSandFX && gSandFX->IsA(ParticleFX::kTypeId))
    {
        static_cast<ParticleFX*>(gSandFX)->SetMaterial(kSandFxMaterial);
    }
    gScene.AddEntity(entity, Entity::INSERT_BACK);
}

void Course_StartSandFX(const Zek::Vector3& position)
{
    if (!gSandFX || !gSandFX->IsA(ParticleFX::kTypeId) || !gSandFX->entity)
        return;
    Entity* effect = gSandFX->entity;
    // The parent is moved so that the whole prefab goes along with the effect. There is one shared
    // effect, so a new start moves the one already in the scene.
    Entity* root = effect->GetParent() ? effect->GetParent() : effect;
    root->SetWorldPosition(position);
    static_cast<ParticleFX*>(gSandFX)->Start(true);
}

// Compares the address only and never reads through it. The scene is walked with an explicit
// stack, and a pin that is gone costs a visit to every entity, so this is not a check for inner
// loops.
bool CourseData::IsPinObjectLive(const Component* pin)
{
    if (!pin)
        return false;
    // A pin removed with its zone may have left a dangling pointer in the hole record: search the scene
    // for it rather than follow it.
    Zek::TArray<Entity*> open;
    for (int i = 0; i < gScene.GetRootSlotCount(); ++i)
        if (Entity* root = gScene.GetRootSlot(i))
            open.Add(root);
    while (!open.IsEmpty())
    {
        Entity* entity = open.Last();
        open.RemoveLast();
        if (entity->FindComponent(GolfPin::kTypeId) == pin)
            return true;
        for (int c = 0; c < entity->GetChildCount(); ++c)
            open.Add(entity->GetChild(c));
    }
    return false;
}

// The round's current hole counts from 1, so hole 7 gives index 6. A value of -1 means base plus
// offset is used instead, and anything outside the course gives -1.
int CourseData::CurrentHoleIndex()
{
    const int current = gCourseRoundInfo->GetCurrentHole();
    const int index = current == -1 ? gCourseRoundInfo->GetHoleBase() + gCourseRoundInfo->GetHoleOffset() : current - 1;
    return index >= 0 && index < kCourseHoles ? index : -1;
}

// Without a live pin object nothing changes, not even the recorded position. Lengths are
// unaffected by a move, since ComputeLengths measures to the first candidate.
void CourseData::MovePin(int holeIndex, const Zek::Vector3& position, bool active)
{
    if (holeIndex < 0 || holeIndex >= kCourseHoles)
        return;
    CourseHole& h = mHoles[holeIndex];
    if (!IsPinObjectLive(h.pinObject))
        return;
    h.pin = position;
    Entity* entity = h.pinObject->GetEntity();
    entity->SetWorldPosition(position);
    entity->SetActive(active);
}

void CourseData::SetPinCollision(bool collide)
{
    const int index = CurrentHoleIndex();
    if (index < 0)
        return;
    Component* pin = mHoles[index].pinObject;
    // This check also justifies the cast to GolfPin below, because it finds the component by
    // GolfPin's type id.
    if (!IsPinObjectLive(pin))
        return;
    pin->GetEntity()->SetFlag(Entity::FLAG_COLLIDE, collide);
    // The ball meets the pin mesh's own entity (the "Pin" child), which a flag on its parent does not reach.
    const MeshComponent* mesh = static_cast<GolfPin*>(pin)->pinMesh;
    if (mesh && mesh->GetEntity())
        mesh->GetEntity()->SetFlag(Entity::FLAG_COLLIDE, collide);
}
