/*
 * Lets the player narrow a round to some of the eighteen holes and writes that choice into the
 * shared setup text. Init reads the pars and ticks every hole; from then on the check boxes
 * themselves hold the selection, and ApplyPreset, ApplySelection and RefreshPlay all reach them
 * through HoleCheck. Update handles the clicks and then refreshes the play button. The setup must
 * already be in gSetupXml when a partial choice is applied, because it is parsed and extended.
 */
#include "game/screens/OptionsHolesState.h"

#include "game/screens/ChosenCourse.h"
#include "game/screens/CourseCatalog.h"
#include "game/screens/GameGlobals.h"
#include "game/screens/MenuFrames.h"

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Xml.h"
#include "engine/gui/Gui.h"

#include <cmath>

namespace
{
// Pars beyond this are no pars (and would not fit an int).
constexpr float kMaxPar = 100.0f;
}  // namespace

// Both nines use the names "H1" to "H9", so the row is looked up below its own nine: hole 12 is
// "H3" in "HolesBack9".
Zek::CGuiFrame* CState_OptionsHoles::HoleRow(int hole)
{
    if (hole < 1 || hole > kHoles || !mGui)
        return nullptr;
    Zek::CGuiFrame* nine = MenuFrame(mGui, hole <= 9 ? "HolesFront9" : "HolesBack9");
    Zek::CStr name;
    name.Format("H%d", hole <= 9 ? hole : hole - 9);
    return MenuChild(nine, name.GetBuffer());
}

Zek::CGuiFrame* CState_OptionsHoles::HoleCheck(int hole)
{
    return MenuChild(HoleRow(hole), "Check");
}

// A missing course is only logged; the rows still appear, with par 0.
bool CState_OptionsHoles::Init()
{
    if (!InitCommon())
        return false;

    const Zek::CXmlNode* course = nullptr;
    const ChosenCourseFacts* facts = nullptr;
    Zek::CXmlDocument doc;
    if (gCourseIndex >= 0 && gCourseIndex < gCourseCatalog.Count())
    {
        // The main menu read the chosen course's XML off the frame: the holes are taken from that read.
        const char* path = gCourseCatalog[gCourseIndex].path.GetBuffer();
        facts = ChosenCourse_Facts(path);
        if (!facts)
        {
            const Zek::CXmlNode* root = doc.LoadFile(path, Zek::FILE_KIND_COURSE_XML);
            course = root ? root->FindElement("Course") : nullptr;
        }
        if (!course && !(facts && facts->hasCourse))
            gLog.Warning("Hole choice: the course '%s' gives no holes", path);
    }
    else
        gLog.Warning("Hole choice: no course chosen (index %d)", gCourseIndex);

    for (int hole = 1; hole <= kHoles; ++hole)
    {
        // Reset first, so a par from an earlier course does not remain when this one gives none.
        mPar[hole] = 0;
        if (course || (facts && facts->hasCourse))
        {
            Zek::CStr key;
            key.Format("Hole%d", hole);
            const Zek::Vector3 zero(0.0f, 0.0f, 0.0f);
            // A par of 4.7 is stored as 4. The range test comes before the cast because converting
            // NaN or a huge float to int is undefined.
            const float par = course ? course->GetAttributeVec3(key.GetBuffer(), zero).x : facts->holes[hole];
            // Truncated toward zero; a damaged value counts as no par.
            if (std::isfinite(par) && std::fabs(par) < kMaxPar)
                mPar[hole] = static_cast<int>(par);
        }
        Zek::CGuiFrame* row = HoleRow(hole);
        Zek::CStr text;
        text.Format("$$Hole %d, $$Par %d", hole, mPar[hole]);
        MenuSetText(MenuChild(row, "Text"), text.GetBuffer());
        MenuSetChecked(MenuChild(row, "Check"), true);
    }
    return true;
}

// The par-3 preset only adds ticks, whereas the others set every box. After "Front9" it adds the
// par 3s of the back nine; after "Clear" it leaves just the par 3s.
void CState_OptionsHoles::ApplyPreset(int preset)
{
    for (int hole = 1; hole <= kHoles; ++hole)
    {
        Zek::CGuiFrame* check = HoleCheck(hole);
        switch (preset)
        {
        case PRESET_ALL:
            MenuSetChecked(check, true);
            break;
        case PRESET_FRONT9:
            MenuSetChecked(check, hole <= 9);
            break;
        case PRESET_BACK9:
            MenuSetChecked(check, hole >= 10);
            break;
        case PRESET_CLEAR:
            MenuSetChecked(check, false);
            break;
        case PRESET_PAR3:
            if (mPar[hole] == 3)
                MenuSetChecked(check, true);
            break;
        default:
            break;
        }
    }
}

// With none or all eighteen ticked, the setup and start hole stay untouched, and only the return
// value tells the two apart.
bool CState_OptionsHoles::ApplySelection()
{
    int chosen[kHoles];
    int count = 0;
    for (int hole = 1; hole <= kHoles; ++hole)
        if (MenuIsChecked(HoleCheck(hole)))
            chosen[count++] = hole;
    if (count != 0 && count != kHoles)
    {
        Zek::CXmlDocument doc;
        Zek::CXmlNode* root = doc.Parse(gSetupXml);
        // Checked before anything global changes, so a failed parse leaves the start hole and
        // setup as they were.
        if (!root)
        {
            gLog.Warning("Hole choice: the round's setup does not parse");
            return false;
        }
        // Set before FindStartTeePosition, which is passed no hole. Ticking 3 and 7 gives start
        // hole 3 and the attributes h3 and h7.
        gStartHole = chosen[0];
        FindStartTeePosition();
        Zek::CXmlNode* holes = root->AddElement("holes");
        for (int i = 0; i < count; ++i)
        {
            Zek::CStr key;
            key.Format("h%d", chosen[i]);
            holes->AddAttributeBool(key.GetBuffer(), true);
        }
        gSetupXml.Clear();
        doc.ToString(gSetupXml);
    }
    return count > 0;
}

void CState_OptionsHoles::Update(float dt)
{
    CState_Base::Update(dt);
    if (!mGui)
        return;
    while (Zek::CGuiFrame* clicked = NextClickedFrame())
    {
        const Zek::CStr& name = clicked->GetName();
        if (name == "Frame_Play")
        {
            if (ApplySelection())
            {
                gGameLog.Printf("State_Base OptionsHoles Loading \n");
                gStateManager.SwitchTo("Loading");
            }
        }
        else if (name == "Back")
            gStateManager.SwitchTo("Options");
        else if (name == "All")
            ApplyPreset(PRESET_ALL);
        else if (name == "Front9")
            ApplyPreset(PRESET_FRONT9);
        else if (name == "Back9")
            ApplyPreset(PRESET_BACK9);
        else if (name == "Clear")
            ApplyPreset(PRESET_CLEAR);
        else if (name == "Par3")
            ApplyPreset(PRESET_PAR3);
    }
    // Runs after the clicks are drained, so it sees presets and boxes ticked directly alike.
    RefreshPlay();
}

// Needs mGui to be set, which Update has checked before calling.
void CState_OptionsHoles::RefreshPlay()
{
    bool any = false;
    for (int hole = 1; hole <= kHoles && !any; ++hole)
        any = MenuIsChecked(HoleCheck(hole));
    Zek::CGuiFrame* play = mGui->FindFrame("Frame_Play", Zek::GUI_ANY, false);
    // Button and subtitle are written only when the state flips, not on every frame.
    if (!play || play->HasFlag(Zek::GFF_ENABLED) == any)
        return;
    MenuSetEnabled(play, any);
    MenuSetText(mGui->FindFrame("Subtitle", Zek::GUI_ANY, false), any ? "$$holes_subtitle" : "$$holes_none");
}
