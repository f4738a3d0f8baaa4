/*
 * Turns the chosen course into two columns of hole rows, and a click on a tee box in one of them
 * into the setup of a one-hole contest. Init loads the holes and copies a hidden template row for
 * each hole that has a back tee, filling the two hole lists. Update drains the clicks: ChooseTee
 * stores the hole and tee and enables the play button, and StartContest checks them against the
 * lists, builds the setup and switches to "Loading". Init has to run first, because the lists and
 * the course path it fills decide whether a contest can start.
 */
#include "game/screens/OptionsCtpState.h"

#include "game/screens/ChosenCourse.h"
#include "game/screens/CourseCatalog.h"
#include "game/screens/GameGlobals.h"
#include "game/screens/MenuFrames.h"

#include "game/golf/course/CourseData.h"
#include "game/golf/play/GolfHud.h"

#include "engine/core/Log.h"
#include "engine/core/Xml.h"
#include "engine/gui/Gui.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"

#include <cstdlib>
#include <cstring>

const float kOptionsClearColour[4] = {0.1f, 0.3f, 0.6f, 0.0f};

void OptionsScreen_Clear()
{
    if (gRenderer)
        gRenderer->Clear(CLEAR_COLOR | CLEAR_DEPTH,
                         Zek::Vector4(kOptionsClearColour[0], kOptionsClearColour[1], kOptionsClearColour[2],
                                      kOptionsClearColour[3]),
                         1.0f);
}

namespace
{
constexpr int kHoles = 18;
// Same order as the lengths array in Init: back, middle, front.
const char* const kTeeBoxes[3] = {"CheckBack", "CheckMid", "CheckFront"};
// Indexed by TeeChoice, so the back choice (3) is written as "black"; no box sets index 2.
const char* const kTeeWords[4] = {"red", "yellow", "white", "black"};

Zek::CStr RowName(int hole)
{
    Zek::CStr name;
    name.Format("H%d", hole);
    return name;
}

// The hole number of a row named "H<n>", 0 for any other name.
int RowHole(const Zek::CGuiFrame* row)
{
    // The digit test comes before strtol, which would also accept blanks and a sign. "H7" gives 7,
    // while "HeaderCTP", "H19" and "H1a" all give 0.
    if (!row)
        return 0;
    const char* name = row->GetName().GetBuffer();
    if ((name[0] != 'H' && name[0] != 'h') || name[1] < '0' || name[1] > '9')
        return 0;
    char* end = nullptr;
    const long hole = std::strtol(name + 1, &end, 10);
    return (*end == '\0' && hole >= 1 && hole <= kHoles) ? static_cast<int>(hole) : 0;
}

// "123 m" or "135 yd"; a tee the hole does not have says so in its greyed box.
Zek::CStr TeeLengthText(int metres)
{
    if (metres < 0)
        return Zek::CStr("$$ctp_no_tee");
    return FormatDistance(static_cast<float>(metres), true, false);
}
}  // namespace

// Returns true even when there are no holes to list: the screen then opens without rows and with
// the play button disabled, and "Back" still works.
bool CState_OptionsCTPMenu::Init()
{
    if (!InitCommon())
        return false;

    // Results of an earlier visit are dropped before any early return, so StartContest cannot use
    // the holes of another course.
    mClosestHoles.Clear();
    mLongDriveHoles.Clear();
    mCoursePath.Clear();
    mTeeClicked = false;
    Zek::CGuiFrame* rowTemplate = MenuFrame(mGui, "H1");
    MenuSetVisible(rowTemplate, false);
    MenuSetEnabled(MenuFrame(mGui, "Frame_Play"), false);

    if (gCourseIndex < 0 || gCourseIndex >= gCourseCatalog.Count())
    {
        gLog.Warning("Closest to the pin: no course chosen (index %d of %d), no holes to list", gCourseIndex,
                     gCourseCatalog.Count());
        return true;
    }
    const Zek::CStr path = gCourseCatalog[gCourseIndex].path;
    // The main menu read the chosen course's XML off the frame: the holes are taken from that read.
    const ChosenCourseFacts* facts = ChosenCourse_Facts(path.GetBuffer());
    // The course node points into this document, so the document is declared outside the branch
    // and lives until the rows are built.
    Zek::CXmlDocument doc;
    const Zek::CXmlNode* course = nullptr;
    if (!facts)
    {
        const Zek::CXmlNode* root = doc.LoadFile(path.GetBuffer(), Zek::FILE_KIND_COURSE_XML);
        course = root ? root->FindElement("Course") : nullptr;
    }
    if (facts ? !facts->hasCourse : !course)
    {
        // The holes of the last course read would be listed under this one's name.
        gLog.Warning("Closest to the pin: the course '%s' gives no holes", path.GetBuffer());
        return true;
    }
    mCoursePath = path;

    Zek::CStrL folder;
    path.GetPathInto(folder);
    // The folder is set before loading because LoadCourseXml is given only the file name.
    SetCoursePath(folder.GetBuffer());
    const Zek::CStr fileName = path.GetFileName();
    // Only the holes: the course's sounds and physics belong to the game that plays it.
    gCourse.LoadCourseXml(fileName.GetBuffer(), true);
    gCourse.LoadObjectsList();

    Zek::CGuiFrame* headerClosest = MenuFrame(mGui, "HeaderCTP");
    Zek::CGuiFrame* headerLongDrive = MenuFrame(mGui, "HeaderLD");
    if (!rowTemplate || !rowTemplate->GetParent())
        return true;
    const int top = MenuScreenTop(rowTemplate);
    const int height = rowTemplate->GetSizePixels().y;
    const Zek::Vector3 none(0.0f, 0.0f, 0.0f);
    for (int j = 1; j <= kHoles; ++j)
    {
        Zek::CStr key;
        key.Format("Hole%d", j);
        // Exactly 3: a par written as 3.5 is no par-3 hole here.
        const bool par3 = (facts ? facts->holes[j] : course->GetAttributeVec3(key.GetBuffer(), none).x) == 3.0f;
        const CourseHole& hole = gCourse.mHoles[j - 1];
        // The back length is the black tee's, or the white one's when black is -1: black 310 and
        // white 290 give 310, black -1 and white 290 give 290.
        const int back = hole.lengths[TEE_BLACK] != -1 ? hole.lengths[TEE_BLACK] : hole.lengths[TEE_WHITE];
        if (back == -1)
            continue;
        Zek::CGuiFrame* row = rowTemplate->Duplicate();
        if (!row)
            continue;
        row->SetName(RowName(j).GetBuffer());
        // The row joins its parent before it is placed, since its position is worked out against
        // an edge of that parent.
        Zek::CGuiFrame::AddChild(rowTemplate->GetParent(), row);

        Zek::TArray<int>& column = par3 ? mClosestHoles : mLongDriveHoles;
        Zek::CGuiFrame* header = par3 ? headerClosest : headerLongDrive;
        // The header gives the column its x; without a header the row keeps the x it copied from
        // the template.
        const int x = header ? header->GetPosPixels().x : row->GetPosPixels().x;
        // Each column from the template's place down, one row under the other.
        MenuPlaceAtScreenY(row, x, top - height * (column.Count() + 1));
        // The template was hidden before it was copied, so each copy has to be shown explicitly.
        row->SetVisible(true);

        Zek::CStr text;
        text.Format("$$Hole %d", j);
        MenuSetText(MenuChild(row, "Text"), text.GetBuffer());
        const int lengths[3] = {back, hole.lengths[TEE_YELLOW], hole.lengths[TEE_RED]};
        for (int t = 0; t < 3; ++t)
        {
            Zek::CGuiFrame* box = MenuChild(row, kTeeBoxes[t]);
            MenuSetText(MenuChild(box, "Text"), TeeLengthText(lengths[t]).GetBuffer());
            MenuSetChecked(box, false);
            // No contest starts from a tee the hole does not have.
            MenuSetEnabled(box, lengths[t] >= 0);
        }
        // Added only after placing, because the count is the row's slot. With top 600 and height
        // 30, the first row's bottom edge is at 570 and the second's at 540.
        column.Add(j);
    }
    return true;
}

// Ignores a box whose parent is not a hole row. Otherwise it leaves one tee ticked on the whole
// screen and records the choice for BuildSetupXml.
void CState_OptionsCTPMenu::ChooseTee(Zek::CGuiFrame* box)
{
    Zek::CGuiFrame* row = box ? box->GetParent() : nullptr;
    const int hole = RowHole(row);
    if (!hole)
        return;
    const Zek::CStr& name = box->GetName();
    for (const char* other : kTeeBoxes)
        MenuSetChecked(MenuChild(row, other), name == other);
    if (name == "CheckBack")
        mTeeChoice = TEE_CHOICE_BACK;
    else if (name == "CheckMid")
        mTeeChoice = TEE_CHOICE_MIDDLE;
    else
        mTeeChoice = TEE_CHOICE_FRONT;
    // Stored from zero, while row names, the lists and the setup count holes from one.
    mHoleChoice = hole - 1;
    mTeeClicked = true;

    // Every other row loses its tee; the hidden template is a row named "H1" too.
    if (Zek::CGuiFrame* rows = row->GetParent())
        for (int i = 0; i < rows->GetChildCount(); ++i)
        {
            // Rows are compared by pointer, not by number, because the copy for hole 1 has the
            // same name as the template.
            Zek::CGuiFrame* other = rows->GetChild(i);
            if (other == row || !RowHole(other))
                continue;
            for (const char* boxName : kTeeBoxes)
                MenuSetChecked(MenuChild(other, boxName), false);
        }
    MenuSetEnabled(MenuFrame(mGui, "Frame_Play"), true);
}

Zek::CStr CState_OptionsCTPMenu::BuildSetupXml(const char* coursePath) const
{
    // A tee choice outside the table falls back to the middle tee instead of indexing past it.
    const char* tee = kTeeWords[mTeeChoice >= 0 && mTeeChoice <= 3 ? mTeeChoice : TEE_CHOICE_MIDDLE];
    const int hole = mHoleChoice + 1;
    bool closest = false;
    for (int i = 0; i < mClosestHoles.Count(); ++i)
        closest = closest || mClosestHoles[i] == hole;

    Zek::CXmlDocument doc;
    Zek::CXmlNode* setup = doc.NewElement("setup");
    doc.SetRoot(setup);
    setup->AddElement("players")->AddElement("ply")->AddAttribute("tee", tee);
    Zek::CXmlNode* info = setup->AddElement("info");
    info->AddAttribute("course", coursePath ? coursePath : "");
    info->AddAttributeInt("hole", hole);
    info->AddAttribute("Par3tee", tee);
    info->AddAttribute("type", closest ? "ctp" : "ld");
    Zek::CStr text;
    doc.ToString(text);
    return text;
}

void CState_OptionsCTPMenu::StartContest()
{
    const int hole = mHoleChoice + 1;
    bool listed = false;
    for (const Zek::TArray<int>* column : {&mClosestHoles, &mLongDriveHoles})
        for (int i = 0; i < column->Count(); ++i)
            listed = listed || (*column)[i] == hole;
    // The click flag is needed because the hole and tee choices have usable defaults and Init does
    // not reset them: without it, hole 1 or the choice of an earlier visit could start unasked.
    if (mCoursePath.IsEmpty() || !listed || !mTeeClicked)
    {
        gLog.Warning("Closest to the pin: no tee of a listed hole is chosen, the contest does not start");
        return;
    }
    const Zek::CStr setup = BuildSetupXml(mCoursePath.GetBuffer());
    gStartHole = hole;
    SetupGame(setup, mCoursePath.GetBuffer());
    gGameLog.Printf("State_Base CTP Loading\n");
    gStateManager.SwitchTo("Loading");
}

void CState_OptionsCTPMenu::Update(float dt)
{
    CState_Base::Update(dt);
    if (!mGui)
        return;
    while (Zek::CGuiFrame* clicked = NextClickedFrame())
    {
        const Zek::CStr& name = clicked->GetName();
        if (name == "Frame_Play")
            StartContest();
        else if (name == "Back")
            gStateManager.SwitchTo("MainMenu");
        else if (name == "CheckBack" || name == "CheckMid" || name == "CheckFront")
            ChooseTee(clicked);
    }
}

void CState_OptionsCTPMenu::RenderOverlay()
{
    // Cleared before the base class draws; a later clear would wipe out what it drew.
    OptionsScreen_Clear();
    CState_Base::RenderOverlay();
}
