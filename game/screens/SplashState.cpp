#include "game/screens/SplashState.h"

#include "game/screens/GameGlobals.h"
#include "game/screens/MenuFrames.h"
#include "game/screens/Settings.h"
#include "game/screens/SettingsPage.h"

#include "game/golf/play/GolfLogic.h"

#include "engine/core/Xml.h"
#include "engine/gui/Gui.h"

#include <cstring>

const char* const kLongDriveCoursePath = "courses/vevede_drivers_range/Course.xml";

namespace
{
// The launch-monitor boxes of the splash document with the "Hardware" value each stands for; a later ticked
// box wins over an earlier one.
struct HardwareBox
{
    const char* frame;
    int hardware;
};
const HardwareBox kHardwareBoxes[] = {
    {"CheckBox_BF", 1},     {"CheckBox_Sarvo", 2}, {"CheckBox_FV", 3},
    {"CheckBox_Pomela", 4}, {"CheckBox_Vask", 6},  {"CheckBox_Kormlund", 7},
};

// The practice hole of ranges and of the long drive.
constexpr int kLongDriveHole = 19;
}  // namespace

bool CState_Splash::Init()
{
    if (!InitCommon())
        return false;
    mTimer = 0.0f;
    mHasStart = mGui && mGui->FindFrame("Start", Zek::GUI_FRAME, false) != nullptr;
    // The launch monitor chosen before is shown ticked; "Start" alone keeps it.
    if (mGui && mHasStart)
        for (const HardwareBox& box : kHardwareBoxes)
            if (box.hardware == gSettings.Hardware)
                MenuSetChecked(mGui->FindFrame(box.frame, Zek::GUI_ANY, false), true);
    // Pomela and Vask are served through their maker's companion program: without it they cannot be played, so
    // they are greyed, and the note under Start says why (and what the start plays with instead, when it fell
    // back from one of them).
    if (mGui && mHasStart)
    {
        const bool companion = SettingsPage_CompanionProgramFound();
        for (const char* name : {"CheckBox_Pomela", "CheckBox_Vask"})
            MenuSetEnabled(mGui->FindFrame(name, Zek::GUI_ANY, false), companion);
        MenuSetVisible(mGui->FindFrame("FrameCompanion", Zek::GUI_ANY, false), !companion);
        MenuSetText(mGui->FindFrame("CompanionText", Zek::GUI_ANY, false), SettingsPage_CompanionNote());
    }
    return true;
}

void CState_Splash::Update(float dt)
{
    CState_Base::Update(dt);
    mTimer += dt;
    // Asked every frame until the switch is made; the state manager ignores the repeats.
    if (mTimer > kPlainSplashSeconds && !mHasStart)
        gStateManager.SwitchTo("MainMenu");
}

void CState_Splash::ProcessGui()
{
    if (!mGui)
        return;
    while (Zek::CGuiFrame* clicked = NextClickedFrame())
    {
        if (clicked->GetName() != "Start")
            continue;
        for (const HardwareBox& box : kHardwareBoxes)
            if (MenuIsChecked(MenuFrame(mGui, box.frame)))
                gSettings.Hardware = box.hardware;
        Settings_Save();
        gStateManager.SwitchTo("MainMenu");
    }
}

Zek::CStr CState_SpecialLongdrive::BuildSetupXml()
{
    Zek::CXmlDocument doc;
    Zek::CXmlNode* setup = doc.NewElement("setup");
    doc.SetRoot(setup);
    Zek::CXmlNode* player = setup->AddElement("players")->AddElement("ply");
    player->AddAttribute("name", "Vevede");
    player->AddAttribute("tee", "yellow");
    Zek::CXmlNode* info = setup->AddElement("info");
    info->AddAttribute("course", kLongDriveCoursePath);
    info->AddAttributeInt("hole", kLongDriveHole);
    info->AddAttribute("Par3tee", "yellow");
    info->AddAttribute("type", "ld");
    info->AddAttribute("special", "vevede");
    Zek::CStr text;
    doc.ToString(text);
    return text;
}

void CState_SpecialLongdrive::Update(float dt)
{
    CState_Base::Update(dt);
    const Zek::CStr setup = BuildSetupXml();
    gStartHole = kLongDriveHole;
    // The range is no catalogue course: the tee type names stay as they are.
    gCourseIndex = -1;
    SetupGame(setup, kLongDriveCoursePath);
    GameMode = GAMEMODE_RANGE;
    gGameLog.Printf("State_Base CTP Loading\n");
    gStateManager.SwitchTo("Loading");
}
