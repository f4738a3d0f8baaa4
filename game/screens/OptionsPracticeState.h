#pragma once
// "OptionsPractice": the practice areas. "Frame_Range" opens the driving range, "Frame_Range2" the practice
// ground with its pins and tees, "Frame_Chip" the chipping green, "Frame_Putting" the putting green and
// "Frame_DynChip" the short game from changing spots; each sets a game up on the practice course through
// CState_Base::StartPractice and goes on to "Loading". "Back" returns to the main menu. Main thread only.

#include "game/screens/StateBase.h"

class CState_OptionsPracticeMenu : public CState_Base
{
public:
    using CState_Base::CState_Base;

    bool Init() override { return InitCommon(); }
    void Update(float dt) override;
    // The option screens' blue behind the GUI.
    void RenderOverlay() override;
};
