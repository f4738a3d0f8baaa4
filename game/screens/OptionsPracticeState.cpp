/*
 * Turns the frames clicked since the last update into a screen change or a practice round, the
 * area buttons being matched by frame name through one table.
 */
#include "game/screens/OptionsPracticeState.h"

#include "game/screens/OptionsCtpState.h"

#include "engine/gui/Gui.h"

namespace
{
struct AreaButton
{
    const char* frame;
    int area;
};
const AreaButton kAreaButtons[] = {
    {"Frame_Range", PRACTICE_RANGE},     {"Frame_Range2", PRACTICE_GROUND},      {"Frame_Chip", PRACTICE_CHIPPING},
    {"Frame_Putting", PRACTICE_PUTTING}, {"Frame_DynChip", PRACTICE_SHORT_GAME},
};
}  // namespace

void CState_OptionsPracticeMenu::Update(float dt)
{
    CState_Base::Update(dt);
    if (!mGui)
        return;
    while (Zek::CGuiFrame* clicked = NextClickedFrame())
    {
        const Zek::CStr& name = clicked->GetName();
        if (name == "Back")
        {
            gStateManager.SwitchTo("MainMenu");
            // The loop goes on after the switch, so clicks still waiting are handled too.
            continue;
        }
        for (const AreaButton& b : kAreaButtons)
            if (name == b.frame)
                StartPractice(b.area);
    }
}

void CState_OptionsPracticeMenu::RenderOverlay()
{
    // Comes first, since clearing after the base class has drawn would wipe the GUI.
    OptionsScreen_Clear();
    CState_Base::RenderOverlay();
}
