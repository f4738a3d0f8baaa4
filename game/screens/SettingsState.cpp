/*
 * Runs the settings screen by draining its document's event queue, passing each click first to the
 * shared settings page and then to the cases only this screen handles. Choices go into the global
 * settings at once, and this screen writes them to disk when the player leaves through
 * "Frame_Back". Quitting is spread over frames: the click shuts the provider down and shows a
 * notice, an overlay pass records that the notice was drawn, and the next update pauses and asks
 * the window to close.
 */
#include "game/screens/SettingsState.h"

#include "game/screens/GameGlobals.h"
#include "game/screens/MenuFrames.h"
#include "game/screens/Settings.h"
#include "game/screens/SettingsPage.h"

#include "game/golf/play/GolfLogic.h"
#include "game/shotinput/DataProvider.h"
#include "game/shotinput/ShotInputSettings.h"

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/framework/Window.h"
#include "engine/gui/Gui.h"

#include <cstdlib>

const char* const CState_Settings::kProgramDialogTitle =
    "Select SwingBetterPrizm.exe, SwingBetterPrizm_Zentrica.exe or SwingBetterCygnus.exe";
const char* const CState_Settings::kProgramPathNotSet = "Revorurudu program path not set";
int CState_Settings::sQuitPauseMs = 5000;

namespace
{
struct HardwareBox
{
    const char* frame;
    int hardware;
};
// Names are matched exactly against the clicked frame, so a new launch monitor needs its box in
// the document and a row here.
const HardwareBox kHardwareBoxes[] = {
    {"CheckBoxBF", HARDWARE_BF},
    {"CheckBoxFV", HARDWARE_FV},
    {"CheckBoxPomela", HARDWARE_POMELA},
    {"CheckBoxVask", HARDWARE_VASK},
    {"CheckBoxSarvo", HARDWARE_SARVO},
    {"CheckBoxZT2", HARDWARE_ZT2},
    {"CheckBoxKormlund", HARDWARE_KORMLUND},
};

const char* const kBallFlightPrograms[] = {"SwingBetterPrizm_Zentrica.exe", "SwingBetterPrizm.exe",
                                           "SwingBetterCygnus.exe"};
// The name buffer of the file dialog.
constexpr int kPathBufferSize = 200;
}  // namespace

// Only the file name is compared, but the whole path must exist: "D:/golf/swingbetterprizm.EXE"
// passes if it is there, while a renamed copy "Golf.exe" fails even though it exists. Null and
// empty paths give false.
bool Settings_IsBallFlightProgram(const char* path)
{
    if (!path || !path[0])
        return false;
    const Zek::CStrL chosen(path);
    const Zek::CStr name = chosen.GetFileName();
    for (const char* program : kBallFlightPrograms)
        if (name.CompareNoCase(program) == 0)
            return Zek::FileExists(path);
    return false;
}

bool CState_Settings::Init()
{
    if (!InitCommon())
        return false;
    // Cleared on each entry, so a quit begun earlier cannot close the game on a later visit.
    mQuitting = false;
    mNoticeDrawn = false;
    SettingsPage_Init(mGui);
    return true;
}

void CState_Settings::Update(float dt)
{
    // Both flags are needed because the sleep blocks this thread: pausing on mQuitting alone could
    // freeze the screen before the notice was drawn. Clearing mQuitting makes the pause run once.
    if (mQuitting && mNoticeDrawn)
    {
        // The closing notice is on the screen: the pause, then the main loop ends the program.
        mQuitting = false;
        SleepMs(sQuitPauseMs);
        gLog.Printf("The settings screen closes the game\n");
        Window_RequestClose();
        return;
    }
    CState_Base::Update(dt);
}

void CState_Settings::RenderOverlay()
{
    CState_Base::RenderOverlay();
    if (mQuitting)
        mNoticeDrawn = true;
}

void CState_Settings::ProcessGui()
{
    if (!mGui)
        return;
    // The queue is still emptied while quitting; its events are just dropped.
    while (const Zek::GuiEvent* event = mGui->PopEvent())
    {
        // Once quitting, the screen only waits to close.
        if (mQuitting || !event->frame)
            continue;
        if (event->type == Zek::GUI_EVENT_CLICK)
            OnClick(event->frame);
        else if (event->type == Zek::GUI_EVENT_EDIT_CHANGED && event->frame->GetName() == "EditBoxCTPShots")
            OnShotCountEdited(event->frame);
        if (mManager && mManager->GetQueued())
            break;  // leaving: the remaining events belong to this screen
    }
}

void CState_Settings::OnClick(Zek::CGuiFrame* frame)
{
    SettingsPage_HandleEvents(frame);
    const Zek::CStr name(frame->GetName());
    if (name == "Frame_Back")
    {
        // The edit boxes must be read before the save, or text just typed would be absent from the
        // written file.
        SettingsPage_ReadEditBoxes(frame);
        Settings_Save();
        const bool mainMenu = !GolfLogic_IsOnline() && gLegacyStart;
        gStateManager.SwitchTo(mainMenu ? "MainMenu" : "OnlineMenu");
        return;
    }
    for (const HardwareBox& box : kHardwareBoxes)
    {
        if (name != box.frame)
            continue;
        // Kept because the next line overwrites it; clicking the monitor already chosen leaves
        // both notes alone.
        const int before = gSettings.Hardware;
        gSettings.Hardware = box.hardware;
        // The provider is made at start-up: another launch monitor needs a restart.
        if (box.hardware != before)
        {
            // The restart note stands where the note on the greyed choices did.
            MenuSetVisible(MenuFrame(mGui, "FrameCompanion"), false);
            MenuSetVisible(MenuFrame(mGui, "FrameRestart"), true);
        }
        return;
    }
    if (name == "CheckBoxFoamball")
        gSettings.Foamball = MenuIsChecked(MenuFrame(mGui, "CheckBoxFoamball"));
    else if (name == "FrameExit")
        Quit();
    else if (name == "ButtonProgramPath")
        ChooseProgramPath();
}

void CState_Settings::Quit()
{
    gLog.Printf("Quitting from the settings screen\n");
    if (gDataProvider)
        gDataProvider->DeInit();
    // The notice shows before the pause, so the player sees why nothing answers.
    if (Zek::CGuiFrame* notice = mGui ? mGui->FindFrame("FrameClosing", Zek::GUI_ANY, false) : nullptr)
        notice->SetVisible(true);
    for (const char* other : {"FrameCompanion", "FrameRestart"})
        if (Zek::CGuiFrame* note = mGui ? mGui->FindFrame(other, Zek::GUI_ANY, false) : nullptr)
            note->SetVisible(false);
    mQuitting = true;
    // Only an overlay pass after this click may count as having shown the notice.
    mNoticeDrawn = false;
}

void CState_Settings::ChooseProgramPath()
{
    char path[kPathBufferSize] = {};
    Zek::CGuiFrame* box = MenuFrame(mGui, "EditBoxBFPath");
    // The path is examined only after the dialog reports success, and stored only when it names an
    // accepted program.
    if (ChooseFileDialog(path, kPathBufferSize, nullptr, nullptr, false, kProgramDialogTitle, nullptr) &&
        Settings_IsBallFlightProgram(path))
    {
        gShotInputSettings.BFPath = path;
        MenuSetText(box, path);
        return;
    }
    MenuSetText(box, kProgramPathNotSet);
}

// Rewrites the text as the plain number it parses to: "007" becomes "7", "0" and "abc" become "1",
// and "12" is left untouched. An empty box is left alone so the player can clear it before typing.
void CState_Settings::OnShotCountEdited(Zek::CGuiFrame* box)
{
    const char* text = MenuText(box);
    if (!text[0])
        return;
    int shots = std::atoi(text);
    if (shots == 0)
        shots = 1;
    Zek::CStr number;
    number.Format("%d", shots);
    if (number != text)
        MenuSetText(box, number.GetBuffer());
}
