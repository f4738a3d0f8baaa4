// The in-game settings page of a game mode: the player's settings shown over the round. The game mode owns
// the page's document; what its frames do is the screens' (gGolfSettingsPage).

#include "game/golf/play/GolfSettingsPage.h"
#include "game/golf/play/WebGui.h"

#include "game/golf/play/GolfLogic.h"

#include "engine/core/Log.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrame.h"
#include "engine/gui/GuiLayout.h"
#include "engine/render/Batcher.h"

#include <cstring>

namespace
{
const char* const kSettingsGuiFile = "content_parvane/guis/HV/settings.gui";

IGolfSettingsPage gSilentSettingsPage;

void Hide(Zek::CGui* gui, const char* name)
{
    if (Zek::CGuiFrame* frame = gui->FindFrame(name, Zek::GUI_ANY, true))
        frame->SetVisible(false);
}
}  // namespace

IGolfSettingsPage* gGolfSettingsPage = &gSilentSettingsPage;

void GolfSettingsPage_Set(IGolfSettingsPage* page)
{
    gGolfSettingsPage = page ? page : &gSilentSettingsPage;
}

void GolfSettingsPage_PrepareForRound(Zek::CGui& gui)
{
    // The page lies over the round: neither its desktop nor its background picture draws.
    if (Zek::CGuiFrame* desktop = gui.FindFrame("Desktop", Zek::GUI_ANY, true))
        desktop->SetFlag(Zek::GFF_DRAWS, false);
    if (Zek::CGuiFrame* background = gui.FindFrame("BKG", Zek::GUI_ANY, true))
        background->SetFlag(Zek::GFF_DRAWS, false);
    Hide(&gui, "BKG");
    for (const char* name :
         {"OffsetIndicator", "OffsetIndicatorBkg", "OffsetIndicatorLeft", "OffsetIndicatorBkgLeft", "BFHW_Frame"})
        Hide(&gui, name);
    for (const char* name : {"OffsetSetting", "OffsetSettingLeft"})
    {
        Zek::CGuiFrame* setting = gui.FindFrame(name, Zek::GUI_ANY, true);
        if (Zek::CGuiFrame* text = setting ? setting->FindChild("Text", Zek::GUI_ANY) : nullptr)
            text->SetVisible(false);
    }
    Zek::CGuiFrame* ip = gui.FindFrame("EditBox_IP", Zek::GUI_ANY, true);
    if (Zek::CGuiFrame* ipRow = ip ? ip->GetParent() : nullptr)
        ipRow->SetVisible(false);
    if (Zek::CGuiFrame* hand = gui.FindFrame("Handness", Zek::GUI_ANY, true))
        hand->SetVisible(GameMode == GAMEMODE_NONE || GameMode == GAMEMODE_RANGE);
    // The veil covers the whole round; the menus' copy lets their picture through it.
    if (Zek::CGuiFrame* shade = gui.FindFrame("Shade", Zek::GUI_ANY, false))
    {
        const Zek::Color veil = shade->GetColor(1);
        shade->SetColor(Zek::Color(veil.r, veil.g, veil.b, 255), 15);
    }
}

void CGolfLogic::LoadSettingsGui(Zek::CGui* gameGui)
{
    FreeSettingsGui();
    mSettingsGameGui = gameGui;
    mSettingsGui = new Zek::CGui();
    if (!mSettingsGui->Load(kSettingsGuiFile))
    {
        // The round goes on; "Settings" then opens nothing.
        gLog.Warning("Could not load the in-game settings page '%s'", kSettingsGuiFile);
        delete mSettingsGui;
        mSettingsGui = nullptr;
        return;
    }
    GolfSettingsPage_PrepareForRound(*mSettingsGui);
    if (Zek::CGuiFrame* root = mSettingsGui->GetRoot())
    {
        AdaptFramesToAspect(root);
        LayoutDesktopFrames(root);
    }
    // A document starts as if pressed a while ago: opening the page does not click.
    mSettingsGui->SetTimeSinceLastPress(1.0f);
    gGolfSettingsPage->Init(mSettingsGui);
    Hide(mSettingsGui, "ButtonBFCalibrate");
    Hide(mSettingsGui, "ButtonBFBrightness");
    if (Zek::CGuiFrame* link = mSettingsGui->FindFrame("LinkText", Zek::GUI_ANY, true))
        link->SetVisible(true);
}

void CGolfLogic::UpdateSettingsGui(float dt)
{
    if (!mSettingsOpen)
        return;
    if (!mSettingsGui)
    {
        // Nothing to show: a page that cannot be seen must not hold the round's clicks.
        mSettingsOpen = false;
        return;
    }
    // Clicks meant for the page must not reach the round's buttons under it; the game state gives the game
    // document its input back every frame.
    if (mSettingsGameGui)
        mSettingsGameGui->SetInputEnabled(false);
    // The press came in with this frame's input, before the document's update moves the timer on.
    if (mSettingsGui->GetTimeSinceLastPress() == 0.0f)
        gGolfSettingsPage->PlayClick();
    mSettingsGui->Update(dt);
    while (const Zek::GuiEvent* event = mSettingsGui->PopEvent())
    {
        // The frame's name is copied: the handler may change the document.
        const Zek::CStr name(event->frame ? event->frame->GetName().GetBuffer() : "");
        const int type = event->type;
        if (name.IsEmpty() || !gGolfLogic)
            continue;
        mSettingsClicked = event->frame;
        gGolfLogic->OnGuiEvent(name.GetBuffer(), type);
        mSettingsClicked = nullptr;
        // Back closed the page: the rest of its events are stale.
        if (!mSettingsOpen)
        {
            while (mSettingsGui->PopEvent())
            {
            }
            break;
        }
    }
}

void CGolfLogic::SettingsGuiInput(const InputEvent& event)
{
    if (mSettingsOpen && mSettingsGui)
        mSettingsGui->HandleInput(event);
}

void CGolfLogic::SettingsPageClick(const char* name)
{
    // Only the page's own frames act; a click the game document queued before the page opened is dropped.
    Zek::CGuiFrame* frame = mSettingsClicked;
    if (!frame || !name)
        return;
    gGolfSettingsPage->HandleClick(frame);
    if (std::strcmp(name, "Frame_Back") == 0)
    {
        gGolfSettingsPage->ReadEditBoxes(frame);
        mSettingsOpen = false;
        gGolfSettingsPage->Save();
    }
}

void CGolfLogic::DrawSettingsGui()
{
    if (!mSettingsOpen || !mSettingsGui)
        return;
    mSettingsGui->Render();
    Draw2D_Flush();
    // The page is opaque over the whole round: the online round's web page under it is out of the player's
    // sight, and out of his input's reach.
    gWebGui->DrawnOver();
}

void CGolfLogic::FreeSettingsGui()
{
    mSettingsOpen = false;
    mSettingsClicked = nullptr;
    mSettingsGameGui = nullptr;
    delete mSettingsGui;
    mSettingsGui = nullptr;
}
