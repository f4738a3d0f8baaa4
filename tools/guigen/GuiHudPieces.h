#pragma once
// The pieces every HUD document is made of (dark buttons and arrows over the course, dots, read-outs, hidden
// frames) and the panels of "game.gui" that each part of the HUD builds in its own file.

#include "tools/guigen/GuiStyle.h"

#include <string>

#include <string>

namespace GuiGen
{

// Numbers on the HUD; at least 32 pixels at 1080 lines.
constexpr int kNumberSize = 36;
constexpr int kBigNumberSize = 52;
constexpr int kHudTitleSize = 32;

extern const Zek::Color kGood;
extern const Zek::Color kBad;
extern const Zek::Color kScoreGreen;
// Controls over the course: dark like the panels, so that their white labels read over a bright sky.
extern const Zek::Color kHudButton;

// The frame, hidden: frames the HUD shows only now and then start hidden.
Zek::CGuiFrame* Hidden(Zek::CGuiFrame* frame);
Zek::CGuiFrame* HudButton(Zek::CGuiFrame* parent, const char* name, const char* text, const Box& box,
                          bool primary = false);
Zek::CGuiFrame* HudArrow(Zek::CGuiFrame* parent, const char* name, const char* arrow, const Box& box);
// A frame whose position key the game sets as a fraction of its parent: anchored at the left or right edge
// (or centred when neither) and at the top or bottom edge (or centred). The position given is that
// fraction too.
void FloatRelative(Zek::CGuiFrame* frame, bool left, bool bottom, bool centreX, bool centreY, float x, float y);
// A round dot of one colour.
Zek::CGuiFrame* Dot(Zek::CGuiFrame* parent, const char* name, const Box& box, const Zek::Color& colour);
// A caption over a number: the caption small and dimmed, the number bold.
void ReadOut(Zek::CGuiFrame* parent, const char* caption, const char* name, const char* value, const Box& box,
             int size);

// Panels of "game.gui" by part of the HUD, each in its own file.
// GuiHudCard.cpp: score card, hole score, second player and flag panel, lie panel, top list, swing panel.
void HudCardPanels(Zek::CGuiFrame* root);
// The score card and the hole score, which lie over the other panels (called with the HUD's pages).
void HudCardPages(Zek::CGuiFrame* root);
// GuiHudMap.cpp: the minimap and the views around it.
void HudMapPanels(Zek::CGuiFrame* root);
// GuiHudRange.cpp: the range screen, its target choice and the statistics page.
void HudRangePanels(Zek::CGuiFrame* root);
// GuiRangeIcons.cpp: the range screen's target flags and pointer ring, under the run folder's
// "content_parvane/textures"; false when one could not be written.
bool SaveRangeIcons(const std::string& runFolder);
// GuiHudSwing.cpp: the swing panel of the shot-data layout with the camera's pictures (the impact's top view
// in the box impact, the pictures and their player in the box sequence); returns "SwingFrame".
Zek::CGuiFrame* HudSwingPanel(Zek::CGuiFrame* panel, const Box& impact, const Box& sequence);
// Paints the swing panel's pictures into the folder of the documents.
bool SaveSwingPictures(const std::string& folder);
// GuiHudStats.cpp: the range's statistics page.
void HudStatsPanels(Zek::CGuiFrame* root);

}  // namespace GuiGen
