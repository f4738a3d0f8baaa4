// "game.gui": score card, hole score, second player and flag panel, lie panel, top list, swing panel.

#include "tools/guigen/GuiHudParts.h"
#include "tools/guigen/GuiScreens.h"

namespace GuiGen
{

void HudCardPanels(Zek::CGuiFrame* /*root*/) {}

const char* const kHudCardTexts[][2] = {
    {nullptr, nullptr},
};

}  // namespace GuiGen
