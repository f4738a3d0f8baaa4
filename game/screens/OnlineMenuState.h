#pragma once
// "OnlineMenu" until the online lobby arrives: the lobby document's offline screen, whose "GoOffline" button
// goes to the main menu, so that a start without "legacy" still reaches the menus. Main thread only.

#include "game/screens/StateBase.h"

class CState_OnlineWEB : public CState_Base
{
public:
    using CState_Base::CState_Base;

    bool Init() override;
    void ProcessGui() override;
};
