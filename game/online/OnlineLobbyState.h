#pragma once
// "OnlineMenu", the online lobby and the state the program normally starts in: the game service's pages
// full screen through the web view host, first the region picker, then the region's game page with login
// and round choice. When the service cannot be reached, the state's own document shows its offline
// screen, whose "GoOffline" leads to the main menu; when the service comes back, its page is opened as on
// entering. The service's health is asked on entering and every 30 seconds without a frame ever waiting
// for it. A round started by the page becomes a game set-up and the game moves on to "Loading". Main
// thread only.

#include "game/screens/StateBase.h"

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

private:
    CStateManager* Manager() const;
    void HideMenuFrames();
    // A health answer has come: the entry's decides whether the lobby is reachable, a later healthy one
    // after an entry without the service opens the page.
    void OnHealthAnswer();

    bool mEntryHealthKnown = false;  // the answer to the entry's health request has come
};
