#include "game/screens/StateBase.h"

#include "game/screens/ChosenCourse.h"
#include "game/screens/CourseCatalog.h"
#include "game/screens/CourseMount.h"
#include "game/screens/GameGlobals.h"
#include "game/screens/Settings.h"

#include "game/golf/course/CourseData.h"

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Sound.h"
#include "engine/core/Xml.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiLayout.h"

#include <cstring>

int gStartHole = 1;
int gCourseIndex = -1;
Zek::CStr gCourseXmlPath;
Zek::CStr gSetupXml;
bool gResumeGame = false;
Zek::CStr gCourseName;
Zek::CStr gMountedCourseArchive;
Zek::Vector3 gStartTeePosition(0.0f, 0.0f, 0.0f);

Zek::CStr gProfileUserId;
int gProfileSignedIn = 0;

namespace
{
// Objects lists give positions in eighths of a metre from the corner of a 512-metre course square.
constexpr float kObjectUnit = 0.125f;
constexpr float kObjectOrigin = 256.0f;

CSound* sClickSound = nullptr;
int sClickCount = 0;

void PlayClick()
{
    ++sClickCount;
    if (sClickSound)
        Sound_Play(sClickSound, -1.0f);
}
}  // namespace

void Screens_AcquireClickSound(const char* path)
{
    Screens_ReleaseClickSound();
    sClickSound = Sound_Load(path);
}

void Screens_ReleaseClickSound()
{
    if (sClickSound)
        Sound_Release(&sClickSound);
    sClickSound = nullptr;
}

int Screens_GetClickCount()
{
    return sClickCount;
}

void Screens_PlayClick()
{
    PlayClick();
}

CState_Base::CState_Base(const char* name, const char* guiFile) : CState(name, guiFile) {}

bool CState_Base::InitCommon()
{
    const CState* current = mManager ? mManager->GetCurrent() : nullptr;
    if (current)
        gGameLog.Printf("From State %s to %s\n", current->mName.GetBuffer(), mName.GetBuffer());
    else
        gGameLog.Printf("From no state to %s\n", mName.GetBuffer());

    const bool loaded = CState::Init();
    if (mGui)
    {
        // A document starts as if pressed this very moment: without this, entering a state would click.
        mGui->SetTimeSinceLastPress(1.0f);
        if (Zek::CGuiFrame* root = mGui->GetRoot())
        {
            AdaptFramesToAspect(root);
            LayoutDesktopFrames(root);
        }
    }
    return loaded;
}

void CState_Base::Update(float dt)
{
    // The press came in with this frame's input, before the document's update moves the timer on.
    if (mGui && mGui->GetTimeSinceLastPress() == 0.0f)
        PlayClick();
    CState::Update(dt);
    // The providers hand the codes out oldest first, so a newer status never shows before an older one.
    gGameProviders->TakeStatus(gLastProviderStatus);
}

Zek::CGuiFrame* CState_Base::NextClickedFrame()
{
    if (!mGui)
        return nullptr;
    while (const Zek::GuiEvent* event = mGui->PopEvent())
        if (event->type == Zek::GUI_EVENT_CLICK && event->frame)
            return event->frame;
    return nullptr;
}

void CState_Base::RenderOverlay()
{
    CState::RenderOverlay();
}

bool CState_Base::OnInput(const InputEvent&)
{
    return false;
}

bool CState_Base::SetupGame(const Zek::CStr& setupXml, const char* coursePath)
{
    gCourseXmlPath = coursePath ? coursePath : "";
    gSetupXml = setupXml;
    gResumeGame = false;
    LoadCourseTeeTypes();
    FindStartTeePosition();
    return true;
}

bool CState_Base::ResumeGame(const Zek::CStr& setupXml, const char* coursePath)
{
    gCourseXmlPath = coursePath ? coursePath : "";
    gCourseIndex = CourseCatalog_Find(gCourseXmlPath.GetBuffer());
    // A course that is not in the catalogue mounts nothing. The main menu has the archive mounted before it
    // resumes; one read now is mounted by the loading state, off the frame.
    if (CourseMount_Mount(CourseMount_ArchiveOf(gCourseXmlPath.GetBuffer()), gCourseXmlPath.GetBuffer()) ==
        COURSEMOUNT_REFUSED)
        return false;
    gSetupXml = setupXml;
    gResumeGame = true;
    LoadCourseTeeTypes();
    gGameLog.Printf("State_Base Resume Loading \n");
    gStateManager.SwitchTo("Loading");
    return true;
}

void CState_Base::LoadCourseTeeTypes()
{
    if (gCourseIndex == -1)
        return;
    if (gCourseIndex < 0 || gCourseIndex >= gCourseCatalog.Count())
    {
        gLog.Warning("Course index %d is not in the catalogue of %d courses", gCourseIndex, gCourseCatalog.Count());
        return;
    }
    // The main menu read the chosen course's XML off the frame: its tee types are taken from that read.
    if (const ChosenCourseFacts* facts = ChosenCourse_Facts(gCourseCatalog[gCourseIndex].path.GetBuffer()))
    {
        for (int i = 0; facts->loaded && i < TEE_SLOTS; ++i)
            gTeeTypeNames[i] = facts->teeTypes[i];
        return;
    }
    Zek::CXmlDocument doc;
    const Zek::CXmlNode* root = doc.LoadFile(gCourseCatalog[gCourseIndex].path.GetBuffer(), Zek::FILE_KIND_COURSE_XML);
    if (!root)
        return;
    CourseTeeTypeNames(root, gTeeTypeNames);
}

bool CState_Base::FindStartTeePosition()
{
    Zek::CStrL folder;
    gCourseXmlPath.GetPathInto(folder);
    Zek::CStrL list = folder;
    list += "objects_list_hv.xml";
    if (!Zek::FileExists(list.GetBuffer()))
    {
        list = folder;
        list += "objects_list.xml";
    }

    Zek::CXmlDocument doc;
    const Zek::CXmlNode* root = doc.LoadFile(list.GetBuffer(), Zek::FILE_KIND_COURSE_XML);
    if (!root)
        return false;

    gStartTeePosition = Zek::Vector3(0.0f, 200.0f, 0.0f);
    const Zek::Vector3 zero(0.0f, 0.0f, 0.0f);
    for (const Zek::CXmlNode* n = root->GetFirstChild(); n; n = n->GetNext())
    {
        if (n->GetKind() != Zek::XML_ELEMENT || n->GetAttributeInt("index", 0) != gStartHole ||
            std::strcmp(n->GetAttribute("type", ""), "golf_tee") != 0)
            continue;
        const Zek::Vector3 p = n->GetAttributeVec3("pos", zero);
        gStartTeePosition =
            Zek::Vector3(p.x * kObjectUnit + kObjectOrigin, p.y * kObjectUnit, p.z * kObjectUnit + kObjectOrigin);
        break;
    }
    return true;
}

namespace
{
// The layout of a practice area in its setup's "info", in the order it is written.
struct PracticeLayout
{
    const char* course;
    const char* mode;
    bool withLayout;  // the four numbers below are written
    int holeStarts;
    int pins;
    int tees;
    int centrePole;
};

// By PracticeArea. The short game reads "course.xml" in lower case; the file layer finds "Course.xml".
const PracticeLayout kPracticeLayouts[] = {
    {"courses/hvg_range/Course.xml", "range", false, 0, 0, 0, 0},
    {"courses/hvg_practicerange/Course.xml", "range2", true, 10, 5, 5, 1},
    {"courses/hvg_practicerange/Course.xml", "range2", true, 15, 3, 3, 2},
    {"courses/hvg_practicerange/Course.xml", "range2", true, 1, 9, 6, 0},
    {"courses/hvg_practicerange/course.xml", "range2", false, 0, 0, 0, 0},
};
constexpr int kPracticeAreas = static_cast<int>(sizeof(kPracticeLayouts) / sizeof(kPracticeLayouts[0]));
}  // namespace

Zek::CStr CState_Base::PracticeSetupXml(int area, const char* coursePath)
{
    Zek::CXmlDocument doc;
    Zek::CXmlNode* setup = doc.NewElement("setup");
    doc.SetRoot(setup);
    Zek::CXmlNode* players = setup->AddElement("players");
    Zek::CXmlNode* first = players->AddElement("ply");
    first->AddAttribute("name", "CTP1");
    first->AddAttribute("tee", "yellow");
    Zek::CXmlNode* second = players->AddElement("ply2");
    second->AddAttribute("name", "CTP2");
    second->AddAttribute("tee", "yellow");
    Zek::CXmlNode* info = setup->AddElement("info");
    if (area >= 0 && area < kPracticeAreas)
    {
        const PracticeLayout& layout = kPracticeLayouts[area];
        info->AddAttribute("mode", layout.mode);
        if (layout.withLayout)
        {
            info->AddAttributeInt("hole_starts", layout.holeStarts);
            info->AddAttributeInt("num_pins", layout.pins);
            info->AddAttributeInt("num_tees", layout.tees);
            info->AddAttributeInt("center_pole", layout.centrePole);
        }
    }
    info->AddAttribute("course", coursePath ? coursePath : "");
    Zek::CStr text;
    doc.ToString(text);
    return text;
}

void CState_Base::StartPractice(int area)
{
    Zek::CStr course;
    if (area >= 0 && area < kPracticeAreas)
        course = kPracticeLayouts[area].course;
    else if (gCourseIndex >= 0 && gCourseIndex < gCourseCatalog.Count())
        course = gCourseCatalog[gCourseIndex].path;
    else
    {
        gLog.Warning("Practice area %d has no course and no course is chosen; nothing starts", area);
        return;
    }

    gSettings.Green_speed = 1;
    gStartHole = kPracticeHole;
    const Zek::CStr setup = PracticeSetupXml(area, course.GetBuffer());

    // The catalogue holds the practice course alone until the main menu scans again; a course from an archive
    // keeps it, for the loading state to mount.
    CourseEntry entry;
    entry.path = course;
    if (!(area >= 0 && area < kPracticeAreas))
        entry.archivePath = gCourseCatalog[gCourseIndex].archivePath;
    gCourseCatalog.Clear();
    gCourseCatalog.Add(entry);
    gCourseIndex = 0;

    SetupGame(setup, course.GetBuffer());
    gGameLog.Printf("State_Base Practice Loading\n ");
    gStateManager.SwitchTo("Loading");
}

void Profile_LoadUserId()
{
    gProfileSignedIn = 0;
    const Zek::CStrL path = Zek::WritePath("profiles/settings.xml");
    if (Platform_GetPathKind(path.GetBuffer()) != PATH_FILE)
        return;
    Zek::CXmlDocument doc;
    const Zek::CXmlNode* root = doc.LoadFile(path.GetBuffer());
    if (!root)
        return;
    gProfileUserId = root->GetAttribute("userid", "");
    gProfileSignedIn = gProfileUserId.IsEmpty() ? 0 : 1;
}

const char* DistanceUnitName()
{
    return gSettings.DistUnit == 1 ? "m" : "yd";
}
