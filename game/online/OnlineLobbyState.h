#pragma once
// "OnlineMenu", the online lobby and the state the program normally starts in: the game service's pages
// full screen through the web view host, first the region picker, then the region's game page with login
// and round choice. When the service cannot be reached, the state's own document shows its offline
// screen, whose "GoOffline" leads to the main menu. A round started by the page becomes a game set-up and
// the game moves on to "Loading". Main thread only.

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
};
