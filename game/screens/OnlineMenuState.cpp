/*
 * Shows the lobby document with its online parts hidden and turns a click on "GoOffline" into a
 * switch to the main menu.
 */
#include "game/screens/OnlineMenuState.h"

#include "engine/gui/Gui.h"

bool CState_OnlineWEB::Init()
{
    if (!InitCommon())
        return false;
    // Without the online service the lobby is its offline screen.
    if (mGui && mGui->GetRoot())
        mGui->GetRoot()->SetVisible(true);
    if (mGui)
        for (const char* name : {"Quick", "FrameWebSocket", "Frame_Back"})
            if (Zek::CGuiFrame* frame = mGui->FindFrame(name, Zek::GUI_ANY, false))
                frame->SetVisible(false);
    return true;
}

void CState_OnlineWEB::ProcessGui()
{
    if (!mGui)
        return;
    // Popping until null empties the queue on each call; events other than that click are dropped.
    while (const Zek::GuiEvent* event = mGui->PopEvent())
        if (event->type == Zek::GUI_EVENT_CLICK && event->frame && event->frame->GetName() == "GoOffline")
            gStateManager.SwitchTo("MainMenu");
}
