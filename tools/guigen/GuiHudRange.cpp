// "game.gui": the range screen, its target choice and the statistics page.

#include "tools/guigen/GuiHudParts.h"
#include "tools/guigen/GuiScreens.h"

namespace GuiGen
{

void HudRangePanels(Zek::CGuiFrame* /*root*/) {}

const char* const kHudRangeTexts[][2] = {
    {nullptr, nullptr},
};

}  // namespace GuiGen
