#include "game/online/OnlineLobbyState.h"

#include "game/online/JsBridge.h"
#include "game/online/OnlineClient.h"
#include "game/online/OnlineStore.h"
#include "game/online/WebView.h"
#include "game/screens/GameGlobals.h"
#include "game/screens/StateBase.h"

#include "engine/core/Log.h"
#include "engine/framework/StateManager.h"
#include "engine/gui/Gui.h"

namespace
{
// The online-mode flag: the web page's verified login or a started online round sets it, going offline
// clears it.
bool& OnlineMode()
{
    return gOnlineGolfLink.mLoggedIn;
}

// The page the lobby opens: the stored region's game page, else the region picker.
Zek::CStr LobbyPage()
{
    return gOnlineStore.gameUrl.IsEmpty() ? OnlineSites_RegionPicker(gDebugStaging) : gOnlineStore.gameUrl;
}
}  // namespace

CStateManager* CState_OnlineWEB::Manager() const
{
    return mManager ? mManager : &gStateManager;
}

void CState_OnlineWEB::HideMenuFrames()
{
    if (mGui)
        for (const char* name : {"Quick", "FrameWebSocket", "Frame_Back"})
            if (Zek::CGuiFrame* frame = mGui->FindFrame(name, Zek::GUI_ANY, false))
                frame->SetVisible(false);
}

bool CState_OnlineWEB::Init()
{
    if (!InitCommon())
        return false;
    if (gGameIdentifier.IsEmpty())
        GameIdentifier_New();
    RegionStore_Load();
    gHealthChecksOn = true;

    const bool regionStored = !gOnlineStore.gameUrl.IsEmpty();
    gWebViewHost.Start(LobbyPage(), Manager());
    if (!regionStored)
        // No region yet: the production game site tells whether the service is there at all.
        gOnlineClient.Connect(gOnlineServiceUrl.GetBuffer());
    else if (!OnlineMode())
    {
        gWebViewHost.SendCommand(0);
        gOnlineClient.Connect(gOnlineStore.apiUrl.GetBuffer());
    }

    // The health on entering is the periodic check's first request, asked now and read by a later frame's
    // Update: entering never waits for the service. Until it is known neither the page nor the offline
    // screen shows.
    gOnlineClient.SetLobbyReachable(false);
    mEntryHealthKnown = false;
    gOnlineClient.AskHealthNow();
    gOnlineClient.CheckHealth(0.0f);
    if (Zek::CGuiFrame* root = mGui ? mGui->GetRoot() : nullptr)
        root->SetVisible(false);
    return true;
}

void CState_OnlineWEB::OnHealthAnswer()
{
    // The offline screen while the service is away (the drawing keeps it so).
    if (Zek::CGuiFrame* root = mGui ? mGui->GetRoot() : nullptr)
        root->SetVisible(!gOnlineHealthy);
    if (!mEntryHealthKnown)
    {
        // The answer to the entry's request decides whether the lobby is reachable.
        mEntryHealthKnown = true;
        gOnlineClient.SetLobbyReachable(gOnlineHealthy);
        if (gOnlineHealthy)
            HideMenuFrames();
        else
            gLog.Printf("Online lobby: the game service cannot be reached; the offline screen shows\n");
        return;
    }
    if (gOnlineHealthy && !gOnlineClient.IsLobbyReachable())
    {
        // The service is back after an entry without it: its page is opened as on entering (the one the
        // view tried then found no service).
        const Zek::CStr page = LobbyPage();
        gLog.Printf("Online lobby: the game service is back; opening %s\n", page.GetBuffer());
        gOnlineClient.SetLobbyReachable(true);
        gWebViewHost.Reopen(page);
        HideMenuFrames();
    }
}

void CState_OnlineWEB::Update(float seconds)
{
    CState_Base::Update(seconds);
    if (gOnlineClient.CheckHealth(seconds))
        OnHealthAnswer();

    if (gOnlineStore.regionChanged)
    {
        gOnlineStore.regionChanged = false;
        if (!gOnlineStore.gameUrl.IsEmpty())
        {
            gWebViewHost.SendCommand(0);
            gOnlineClient.Connect(gOnlineStore.apiUrl.GetBuffer());
            gHealthChecksOn = true;
        }
    }

    Zek::CStr round;
    if (JsBridge_TakeRoundText(round))
    {
        ParseOnlineRound(round);
        OnlineMode() = true;
    }

    while (Zek::CGuiFrame* clicked = NextClickedFrame())
        if (clicked->GetName() == "GoOffline")
        {
            OnlineMode() = false;
            Manager()->SwitchTo("MainMenu");
        }

    gWebViewHost.Update(seconds);
}

void CState_OnlineWEB::ProcessGui()
{
    // The document's events wait for Update, which takes them after the page's round.
}

void CState_OnlineWEB::RenderOverlay()
{
    CState_Base::RenderOverlay();
    // The page once the service was found there (on entering or when it came back).
    if (gOnlineClient.IsLobbyReachable())
        gWebViewHost.Draw();
    if (mGui && mGui->GetRoot())
        mGui->GetRoot()->SetVisible(mEntryHealthKnown && !gOnlineHealthy);
    // The offline screen above the page.
    CState_Base::RenderOverlay();
}

bool CState_OnlineWEB::OnInput(const InputEvent& event)
{
    gWebViewHost.PushInput(event);
    return false;
}

void CState_OnlineWEB::Exit()
{
    // An online round goes on asking for the service's health.
    if (!OnlineMode())
        gHealthChecksOn = false;
    CState_Base::Exit();
}
