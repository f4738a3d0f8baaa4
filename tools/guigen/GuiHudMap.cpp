// "game.gui": the minimap and the views around it.

#include "tools/guigen/GuiHudParts.h"
#include "tools/guigen/GuiScreens.h"

namespace GuiGen
{

void HudMapPanels(Zek::CGuiFrame* /*root*/) {}

const char* const kHudMapTexts[][2] = {
    {nullptr, nullptr},
};

}  // namespace GuiGen
