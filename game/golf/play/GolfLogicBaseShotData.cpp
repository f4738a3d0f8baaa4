// The shot-data document of a game mode: the panel that shows the values of the last shot in the middle of
// the screen. Which document (and with it which layout of the panel) depends on the launch monitor in use;
// the HUD fills the panel's "ShotInfoCenter", the game mode owns the document, updates it, gives it the
// input while the panel shows and draws it over the HUD.

#include "game/golf/play/GolfLogic.h"

#include "game/golf/play/GolfHud.h"
#include "game/shotinput/DataProvider.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/Log.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrame.h"
#include "engine/gui/GuiLayout.h"
#include "engine/render/Batcher.h"

#include <cstring>

extern CConsoleVar shotdata_type_pc;

namespace
{
const char* const kVideoPanel = "content_parvane/guis/HV/shotdata_3x3_video.gui";
const char* const kThreeRowClubLine = "content_parvane/guis/HV/shotdata_zt3.gui";
const char* const kFourRows = "content_parvane/guis/HV/shotdata_3x4.gui";
const char* const kThreeRows = "content_parvane/guis/HV/shotdata_3x3.gui";
}  // namespace

const char* ShotData_GuiFile(int hardware, int typePc, int& layout)
{
    switch (hardware)
    {
    case HARDWARE_BF:
        layout = 0;
        return kVideoPanel;
    case HARDWARE_FV:
    case HARDWARE_POMELA:
        layout = 2;
        return kFourRows;
    case HARDWARE_VASK:
        layout = 4;
        return kThreeRows;
    case HARDWARE_SARVO:
    case HARDWARE_KORMLUND:
        layout = 3;
        return kThreeRows;
    default:
        break;
    }
    // The test mode, the serial sensor and unknown types take the panel the console variable names.
    switch (typePc)
    {
    case 0:
        layout = 0;
        return kVideoPanel;
    case 1:
        layout = 1;
        return kThreeRowClubLine;
    case 2:
        layout = 2;
        return kFourRows;
    case 3:
        layout = 3;
        return kThreeRows;
    case 4:
        layout = 4;
        return kThreeRows;
    default:
        return nullptr;
    }
}

void CGolfLogic::LoadShotDataGui()
{
    FreeShotDataGui();
    int layout = gShotDataLayout;
    const char* file = ShotData_GuiFile(gGolfLogicSettings.Hardware, shotdata_type_pc.GetInt(), layout);
    if (!file)
    {
        gLog.Warning("No shot-data panel for hardware type %d with shotdata_type_pc %d", gGolfLogicSettings.Hardware,
                     shotdata_type_pc.GetInt());
        return;
    }
    gShotDataLayout = layout;
    mShotDataGui = new Zek::CGui();
    if (!mShotDataGui->Load(file))
    {
        // The round goes on without the centre panel; the side panel still shows the shot.
        gLog.Warning("Could not load the shot-data panel '%s'", file);
        delete mShotDataGui;
        mShotDataGui = nullptr;
        return;
    }
    Zek::CGuiFrame* root = mShotDataGui->GetRoot();
    if (root)
        LayoutDesktopFrames(root);
    // The document lies over the game's own: its full-screen desktop draws nothing.
    if (Zek::CGuiFrame* desktop = mShotDataGui->FindFrame("Desktop", Zek::GUI_ANY, false))
        desktop->SetFlag(Zek::GFF_DRAWS, false);
    gGolfHud->SetShotInfoCenter(mShotDataGui->FindFrame("ShotInfoCenter", Zek::GUI_ANY, true));
}

void CGolfLogic::UpdateShotDataGui(float dt)
{
    if (!mShotDataGui)
        return;
    mShotDataGui->Update(dt);
    while (const Zek::GuiEvent* event = mShotDataGui->PopEvent())
    {
        // The frame's name is copied: the handler may change the document.
        const Zek::CStr name(event->frame ? event->frame->GetName().GetBuffer() : "");
        const int type = event->type;
        if (!name.IsEmpty() && gGolfLogic)
            gGolfLogic->HandleGuiEvent(name.GetBuffer(), type);
    }
}

void CGolfLogic::ShotDataGuiInput(const InputEvent& event)
{
    // A panel that is not drawn takes no clicks.
    if (mShotDataGui && gGolfHud->IsShotDataPanelShown())
        mShotDataGui->HandleInput(event);
}

void CGolfLogic::DrawShotDataGui()
{
    if (!gGolfHud->IsShotDataPanelShown())
        return;
    if (mShotDataGui)
        mShotDataGui->Render();
    gGolfHud->DrawSwingSequence();
    Draw2D_Flush();
}

void CGolfLogic::FreeShotDataGui()
{
    if (!mShotDataGui)
        return;
    gGolfHud->SetShotInfoCenter(nullptr);
    delete mShotDataGui;
    mShotDataGui = nullptr;
}
