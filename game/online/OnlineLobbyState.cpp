#include "game/online/OnlineLobbyState.h"

#include "game/online/JsBridge.h"
#include "game/online/OnlineClient.h"
#include "game/online/OnlineStore.h"
#include "game/online/WebView.h"
#include "game/screens/GameGlobals.h"
#include "game/screens/StateBase.h"

#include "engine/core/Platform.h"
#include "engine/gui/Gui.h"

namespace
{
// The lobby's pause when the game site cannot be reached before any region was chosen.
constexpr int kNoRegionPauseMs = 1000;

// The service's health, asked once on entering: reached, a 2xx answer, and the game reported as working.
bool AskHealth()
{
    Zek::CStr response;
    const bool answered = gOnlineClient.Request("/storage/health.json", "", response, "", ONLINE_GET, true);
    const long status = gOnlineClient.GetLastStatus();
    return answered && status >= 200 && status <= 299 && Online_IsHealthyAnswer(response.GetBuffer());
}

// The health on entering decides whether the lobby is reachable and whether the offline screen (the
// document's root) shows.
bool EnterHealth(Zek::CGuiFrame* root)
{
    const bool healthy = AskHealth();
    gOnlineClient.SetLobbyReachable(healthy);
    gOnlineHealthy = healthy;
    if (root)
        root->SetVisible(!healthy);
    return healthy;
}

// The online-mode flag: the web page's verified login or a started online round sets it, going offline
// clears it.
bool& OnlineMode()
{
    return gOnlineGolfLink.mLoggedIn;
}
}  // namespace

bool CState_OnlineWEB::Init()
{
    if (!InitCommon())
        return false;
    if (gGameIdentifier.IsEmpty())
        GameIdentifier_New();
    RegionStore_Load();
    gHealthChecksOn = true;

    const bool regionStored = !gOnlineStore.gameUrl.IsEmpty();
    Zek::CStr page = regionStored ? gOnlineStore.gameUrl : OnlineSites_RegionPicker(gDebugStaging);
    gWebViewHost.Start(page, mManager ? mManager : &gStateManager);

    Zek::CGuiFrame* root = mGui ? mGui->GetRoot() : nullptr;
    if (regionStored)
    {
        if (!OnlineMode())
        {
            gWebViewHost.SendCommand(0);
            gOnlineClient.Connect(gOnlineStore.apiUrl.GetBuffer());
        }
        if (!EnterHealth(root))
            return true;
    }
    else
    {
        // No region yet: the production game site tells whether the service is there at all.
        gOnlineClient.Connect(gOnlineServiceUrl.GetBuffer());
        if (!EnterHealth(root))
        {
            gHealthChecksOn = false;
            SleepMs(kNoRegionPauseMs);
            gOnlineHealthy = false;
            return true;
        }
    }

    if (mGui)
        for (const char* name : {"Quick", "FrameWebSocket", "Frame_Back"})
            if (Zek::CGuiFrame* frame = mGui->FindFrame(name, Zek::GUI_ANY, false))
                frame->SetVisible(false);
    return true;
}

void CState_OnlineWEB::Update(float seconds)
{
    CState_Base::Update(seconds);
    gOnlineClient.CheckHealth(seconds);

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
            (mManager ? mManager : &gStateManager)->SwitchTo("MainMenu");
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
    // A lobby entered while the service was away draws no page until it is entered again.
    if (gOnlineClient.IsLobbyReachable())
        gWebViewHost.Draw();
    if (mGui && mGui->GetRoot())
        mGui->GetRoot()->SetVisible(!gOnlineHealthy);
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
