// "game.gui": the minimap and the views around it.
//
// The map is a narrow picture at the right edge, twice as high as it is wide, standing on the hole panel
// ("CurrentHole"). The HUD draws the picture itself; the document holds where it goes ("MapFrame", a child
// of the hole panel anchored to the panel's top edge). The two view controls sit beside the map.

#include "tools/guigen/GuiHudPieces.h"
#include "tools/guigen/GuiScreens.h"

namespace GuiGen
{

namespace
{
constexpr int kMapW = 220;
constexpr int kMapH = 2 * kMapW;
constexpr int kHolePanelH = 56;
constexpr int kMapTop = 240;
}  // namespace

void HudMapPanels(Zek::CGuiFrame* root)
{
    // The hole panel, flush with the right edge, under the map.
    Zek::CGuiFrame* hole = Hidden(Panel(root, "FrameHoleInfo", Box{0, kMapTop + kMapH, kMapW, kHolePanelH}));
    hole->SetKeyFlag(Zek::GKF_LEFT, false);
    hole->SetKeyFlag(Zek::GKF_RIGHT, true);
    hole->SetCornerRadius(kButtonRadius, 6);
    hole->SaveLayoutKey();
    Zek::CGuiFrame_Text* text =
        Label(hole, "CurrentHole", "", Box{8, 0, kMapW - 16, kHolePanelH}, kSmallSize, true, Align::Centre);
    text->mTruncate = true;

    // The map stands on the panel: its bottom edge on the panel's top edge.
    Zek::CGuiFrame* map = Hidden(Group(hole, "MapFrame", Box{0, kHolePanelH, kMapW, kMapH}));
    map->SetKeyFlag(Zek::GKF_TOP, false);
    map->SetKeyFlag(Zek::GKF_BOTTOM, true);
    map->SaveLayoutKey();

    // The two views, under the round's buttons at the map's left (GuiHud.cpp), where their labels read.
    HudButton(root, "TopView", "$$hud_topview", Box{1380, 496, 240, kButtonH});
    Toggle(root, "CheckBoxGreenView", "$$hud_greenview", Box{1380, 572, 240, kButtonH}, 0, false)
        ->SetColor(kHudButton, 1);
}

const char* const kHudMapTexts[][2] = {
    {nullptr, nullptr},
};

}  // namespace GuiGen
