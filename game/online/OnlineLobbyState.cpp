#include "game/online/OnlineLobbyState.h"

#include "game/online/JsBridge.h"
#include "game/online/OnlineClient.h"
#include "game/online/OnlineRound.h"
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

// The page the lobby opens, wherever it opens it: the stored region's game page under the game's address rule,
// else the region picker.
Zek::CStr LobbyPage()
{
    return gOnlineStore.gameUrl.IsEmpty() ? OnlineSites_RegionPicker(gDebugStaging)
                                          : WebView_FixAddress(gOnlineStore.gameUrl.GetBuffer());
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

    // The page is asked for once on entering: the web thread may take a request, load it and see it fail
    // before the next one comes, which would then load it a second time. A page that did not load at an
    // earlier visit is loaded anew, in a view made anew, though its address be the one shown.
    const bool pageFailed = gWebViewHost.IsStarted() && gWebViewHost.GetPageState() == WEBPAGE_FAILED;
    const bool regionStored = !gOnlineStore.gameUrl.IsEmpty();
    const Zek::CStr page = LobbyPage();
    if (pageFailed)
        gWebViewHost.Reopen(page);
    else
        gWebViewHost.Start(page, Manager());
    if (!regionStored)
        // No region yet: the production game site tells whether the service is there at all.
        gOnlineClient.Connect(gOnlineServiceUrl.GetBuffer());
    else if (!OnlineMode())
        gOnlineClient.Connect(gOnlineStore.apiUrl.GetBuffer());

    // The health on entering is the periodic check's first request, asked now and read by a later frame's
    // Update: entering never waits for the service. Until it is known, and until the page has loaded, the
    // offline screen's picture says that the lobby is connecting.
    gOnlineClient.SetLobbyReachable(false);
    mEntryHealthKnown = false;
    mPageFailureLogged = false;
    gOnlineClient.AskHealthNow();
    gOnlineClient.CheckHealth(0.0f);
    mScreen = SCREEN_CONNECTING;
    ShowScreen();
    return true;
}

void CState_OnlineWEB::OnHealthAnswer()
{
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
    // Nothing is opened while the lobby is being left: a player going offline gets no page after it.
    if (!gOnlineHealthy || Manager()->GetQueued())
        return;
    if (!gOnlineClient.IsLobbyReachable())
    {
        // The service is back after an entry without it: its page is opened as on entering (the one the
        // view tried then found no service).
        gOnlineClient.SetLobbyReachable(true);
        OpenPageAgain("the game service is back");
        HideMenuFrames();
        return;
    }
    // Only a page that cannot show is loaded again: one that shows (or is still on its way) keeps running as
    // it is.
    const WebPageState page = gWebViewHost.GetPageState();
    if (page == WEBPAGE_FAILED || page == WEBPAGE_CLOSED)
        OpenPageAgain(page == WEBPAGE_FAILED ? "the page did not load before" : "the page was closed");
}

void CState_OnlineWEB::OpenPageAgain(const char* why)
{
    const Zek::CStr page = LobbyPage();
    gLog.Printf("Online lobby: %s; opening %s\n", why, page.GetBuffer());
    gWebViewHost.Reopen(page);
    mPageFailureLogged = false;
}

void CState_OnlineWEB::UpdateScreen()
{
    Screen next = mScreen;
    Zek::CStrL reason;
    const WebPageState page = gWebViewHost.GetPageState(&reason);
    if (mEntryHealthKnown && (!gOnlineHealthy || !gOnlineClient.IsLobbyReachable()))
        next = SCREEN_OFFLINE;
    else if (page == WEBPAGE_CLOSED)
        next = SCREEN_OFFLINE;
    else if (page == WEBPAGE_FAILED)
    {
        // Nothing of the service can show: the offline screen, until a health answer opens the page again.
        next = SCREEN_OFFLINE;
        if (!mPageFailureLogged)
            gLog.Printf("Online lobby: the page did not load (%s); the offline screen shows\n", reason.GetBuffer());
        mPageFailureLogged = true;
    }
    else if (page == WEBPAGE_LOADED)
        next = mEntryHealthKnown ? SCREEN_PAGE : SCREEN_CONNECTING;
    // While the page loads the screen stays: the page while it moves on to its next document, the offline
    // screen while it is tried again, the connecting picture until it first shows.
    if (next == mScreen)
        return;
    mScreen = next;
    ShowScreen();
}

void CState_OnlineWEB::ShowScreen()
{
    if (!mGui || !mGui->GetRoot())
        return;
    mGui->GetRoot()->SetVisible(mScreen != SCREEN_PAGE);
    // The connecting picture is the offline screen with its own lines; its button leads offline all the same.
    const bool connecting = mScreen == SCREEN_CONNECTING;
    if (Zek::CGuiFrame* title = mGui->FindFrame("OfflineTitle", Zek::GUI_ANY, false))
        title->SetText(connecting ? "$$offline_connecting_title" : "$$offline_title");
    if (Zek::CGuiFrame* text = mGui->FindFrame("OfflineText", Zek::GUI_ANY, false))
        text->SetText(connecting ? "$$offline_connecting_text" : "$$offline_text");
}

void CState_OnlineWEB::Update(float seconds)
{
    CState_Base::Update(seconds);
    if (gOnlineClient.CheckHealth(seconds))
        OnHealthAnswer();

    // While the lobby is being left (its fade), the page's region and round wait for no one: a player going
    // offline gets no page and no round after it. A region stays stored and is opened at the next visit; a
    // round is refused, so that it cannot start at a later one.
    const bool leaving = Manager()->GetQueued() != nullptr;
    if (gOnlineStore.regionChanged && !leaving)
    {
        gOnlineStore.regionChanged = false;
        if (!gOnlineStore.gameUrl.IsEmpty())
        {
            gWebViewHost.SendCommand(0);
            gOnlineClient.Connect(gOnlineStore.apiUrl.GetBuffer());
            gHealthChecksOn = true;
        }
    }

    // Rounds start only from the lobby the player sees: a round text waiting as the lobby is left is refused,
    // and the page reads why.
    JsBridge_AcceptRounds(!leaving, "the game is leaving the lobby");
    Zek::CStr round;
    if (JsBridge_TakeRoundText(round))
        StartRound(round);

    while (Zek::CGuiFrame* clicked = NextClickedFrame())
        if (clicked->GetName() == "GoOffline")
        {
            OnlineMode() = false;
            Manager()->SwitchTo("MainMenu");
        }

    gWebViewHost.Update(seconds);
    UpdateScreen();
}

void CState_OnlineWEB::StartRound(const Zek::CStr& round)
{
    ParseOnlineRound(round);
    OnlineMode() = true;
    // The page hears whether its round starts: refused and played are told apart.
    const CState* next = Manager()->GetQueued();
    if (next && next->mName == "Loading")
        JsBridge_DecideRound(nullptr);
    else
        JsBridge_DecideRound(gOnlineRound.refusal.IsEmpty() ? "the round could not be set up"
                                                            : gOnlineRound.refusal.GetBuffer());
}

void CState_OnlineWEB::ProcessGui()
{
    // The document's events wait for Update, which takes them after the page's round.
}

void CState_OnlineWEB::RenderOverlay()
{
    CState_Base::RenderOverlay();
    // The page once the service was found there and the page has loaded.
    if (mScreen == SCREEN_PAGE)
        gWebViewHost.Draw();
    if (mGui && mGui->GetRoot())
        mGui->GetRoot()->SetVisible(mScreen != SCREEN_PAGE);
    // The offline screen above the page.
    CState_Base::RenderOverlay();
}

bool CState_OnlineWEB::OnInput(const InputEvent& event)
{
    // The host hands it on only while the page is drawn: keys typed on the offline screen or the connecting
    // picture stay off the page behind them.
    gWebViewHost.PushInput(event);
    return false;
}

void CState_OnlineWEB::Exit()
{
    // No round starts from a lobby the player has left.
    JsBridge_AcceptRounds(false, "the game has left the lobby");
    // An online round goes on asking for the service's health.
    if (!OnlineMode())
        gHealthChecksOn = false;
    CState_Base::Exit();
}

namespace
{
// The states of the online part, the lobby's and those an online round goes through on its way back to it.
struct OnlinePartState
{
    const char* name;
    bool whileOnline;  // only while the game is in online mode (the same screens serve offline rounds)
    bool showsPage;    // the page is drawn, hears the player and is answered there
};
const OnlinePartState kOnlinePart[] = {
    {"OnlineMenu", false, true},
    {"Loading", true, true},
    {"Game", true, true},
    {"Exiting", true, true},
    // The page's settings over a round cover it whole and answer none of its calls; "Back" leads to the lobby.
    {"Settings", true, false},
};
}  // namespace

namespace
{
// The web view's command that shows the page's HUD ("gotoHUD()").
constexpr int kWebGotoHud = 3;
// The health answers the game had read at the last frame (the lobby's and a round's alike).
unsigned gHealthAnswersSeen = 0;

// A page that failed during a round (its web process ended, it stopped answering) is loaded again at the next
// healthy answer, as the lobby does with its own: the same page, shown as the round's HUD again.
void ReopenFailedRoundPage(const CState& state)
{
    const unsigned answers = gOnlineClient.HealthAnswersRead();
    const bool answered = answers != gHealthAnswersSeen;
    gHealthAnswersSeen = answers;
    // The lobby reopens its page itself, and a round on its way back to the lobby leaves that to it.
    if (!answered || !gOnlineHealthy || state.mName == "OnlineMenu" || state.mName == "Exiting" ||
        !gWebViewHost.IsOpen())
        return;
    Zek::CStrL reason;
    if (gWebViewHost.GetPageState(&reason) != WEBPAGE_FAILED)
        return;
    const Zek::CStr page = LobbyPage();
    gLog.Printf("Online round: the page did not load before (%s); opening %s\n", reason.GetBuffer(), page.GetBuffer());
    gWebViewHost.Reopen(page);
    gWebViewHost.SendCommand(kWebGotoHud);
}
}  // namespace

void OnlinePart_Update(const CStateManager& states)
{
    // The page's calls are carried out in every frame of the online part, whichever state runs it (the
    // loading screen and the end of a round update no view): a call never waits for a state that serves it.
    if (gWebViewHost.IsOpen())
        JsBridge_RunPending();
    const CState* next = states.GetQueued() ? states.GetQueued() : states.GetCurrent();
    if (!next)
        return;
    // Rounds start only from the lobby: anywhere else the page's round text is refused at once.
    if (next->mName != "OnlineMenu")
        JsBridge_AcceptRounds(false, Zek::StrFormat("rounds start only from the lobby, and the game is in \"%s\"",
                                                    next->mName.GetBuffer())
                                         .GetBuffer());
    const OnlinePartState* part = nullptr;
    for (const OnlinePartState& state : kOnlinePart)
        if (next->mName == state.name && (!state.whileOnline || OnlineMode()))
            part = &state;
    if (part && part->showsPage)
    {
        ReopenFailedRoundPage(*next);
        return;
    }
    gHealthAnswersSeen = gOnlineClient.HealthAnswersRead();
    if (!part)
    {
        // Offline: a later round there is no online round, and no one asks the service's health.
        OnlineMode() = false;
        gHealthChecksOn = false;
    }
    if (!gWebViewHost.IsOpen())
        return;
    gLog.Printf("The online page is closed: the game goes to %s\n", next->mName.GetBuffer());
    gWebViewHost.Close(
        Zek::StrFormat("the page was closed: the game went to \"%s\"", next->mName.GetBuffer()).GetBuffer());
}
