#pragma once
// "OnlineMenu", the online lobby and the state the program normally starts in: the game service's pages
// full screen through the web view host, first the region picker, then the region's game page with login
// and round choice. The player always sees either a live page of the service or the offline screen, whose
// "GoOffline" leads to the main menu: the screen follows from the service's health and the page's state
// (WebPageState), whatever made the page fail (no connection, an error status, no page within the page
// time-out, a page that went to another site, stopped answering, lost its web process or closed its
// window). When the service comes back, or at the next health answer after a failed page, its page is opened
// again (during a round too, OnlinePart_Update); a page that shows is never reloaded by a health answer. The
// service's health is asked on entering and every 30 seconds without a frame ever waiting for it; until the
// lobby knows whether its page can show, the offline screen's picture says that the lobby is connecting (its
// button works there too). Input reaches the page only while it is drawn. A round started by the page becomes
// a game set-up and the game moves on to "Loading"; the page's "startGame" hears whether it starts (null) or
// why not. Going offline closes the page (OnlinePart_Update): none loads or runs until the player comes back.
// Main thread only.

#include "game/screens/StateBase.h"

class CStateManager;

// The page lives only while the game is in the part of it that shows the page: the lobby, and the loading,
// play and end of an online round. Whatever road leaves that part (the offline screen's "Play offline", a
// page's "gotoOffline", the contest's error panel, which logs the round out, the page's own settings, any
// other), the state the game is going to (the one queued, else the current one) decides here: outside it the
// page is closed with its web process, its calls answered null and a round text it handed over dropped
// (CWebViewHost::Close), so that no round starts that the player did not choose in the lobby he sees. The
// settings the page opens over a round lead back to the lobby, which opens the page again: online mode stays
// for them. Every other state is offline: online mode and the health checks end there. Inside the part, the
// page's calls are carried out in every frame whatever the state (the loading screen and the end of a round
// update no view), a round text the page hands over anywhere but in the lobby is refused at once, and a page
// that failed during a round (its web process ended, it stopped answering) is loaded again at the next healthy
// answer of the service, as the lobby does, and shown as the round's HUD. Called once a frame by the game's
// update, after the states' update, and by nothing else.
void OnlinePart_Update(const CStateManager& states);

class CState_OnlineWEB : public CState_Base
{
public:
    using CState_Base::CState_Base;

    bool Init() override;
    void Exit() override;
    void Update(float seconds) override;
    void ProcessGui() override;
    void RenderOverlay() override;
    bool OnInput(const InputEvent& event) override;

    // What the lobby shows.
    enum Screen
    {
        SCREEN_CONNECTING,  // the offline screen's picture, saying that the lobby is connecting
        SCREEN_OFFLINE,     // the offline screen
        SCREEN_PAGE,        // the service's page
    };
    Screen GetScreen() const { return mScreen; }

private:
    CStateManager* Manager() const;
    void HideMenuFrames();
    // A health answer has come: the entry's decides whether the lobby is reachable, a later healthy one
    // after an entry without the service, or after a page that did not load, opens the page again.
    void OnHealthAnswer();
    // Chooses the screen from the health and the page's load, and shows it.
    void UpdateScreen();
    void ShowScreen();
    void OpenPageAgain(const char* why);
    // Sets up the round text the page handed over and tells the page whether it starts.
    void StartRound(const Zek::CStr& round);

    bool mEntryHealthKnown = false;   // the answer to the entry's health request has come
    bool mPageFailureLogged = false;  // the page's last failure is in the log
    Screen mScreen = SCREEN_CONNECTING;
};
