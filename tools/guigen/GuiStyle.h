#pragma once
// The look of the game screens in one place, and the frame builders the screens are made of. Every document
// is laid out for a 1920 x 1080 screen in pixels, from the top-left corner of each frame's parent; the game
// states turn the layout into fractions of the window when they enter, so the same file serves every window
// size. Texts scale with the window's height and shrink to fit narrower windows.

#include "engine/core/Color.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrameControls.h"
#include "engine/gui/GuiFrameText.h"

namespace GuiGen
{

constexpr int kScreenW = 1920;
constexpr int kScreenH = 1080;

// Font slots of every document.
constexpr int kFontRegular = 0;
constexpr int kFontBold = 1;

// Text sizes in pixels at 1080 lines.
constexpr int kTitleSize = 60;
constexpr int kHeadingSize = 36;
constexpr int kBodySize = 28;
constexpr int kButtonTextSize = 28;
constexpr int kSmallSize = 24;
// Texts shrink to fit, never below this. The frames narrow with the window's width and the texts with its
// height: on the narrowest window laid out for, 800 x 600, a small text of 24 pixels at 1080 lines has 10
// pixels of the width it has at full HD.
constexpr int kMinTextSize = 10;

// Spacing.
constexpr int kMargin = 40;   // inside panels and between panels and the screen edge
constexpr int kGap = 16;      // between controls
constexpr int kButtonH = 64;  // every button; at least 48
constexpr int kPanelRadius = 20;
constexpr int kButtonRadius = 12;

// Colours.
const Zek::Color kPanelColour(0, 0, 0, 153);
// A question or a message that waits for the player, and a page drawn over the round: nothing of what lies
// under it shows through.
const Zek::Color kDialogColour(22, 26, 32, 255);
const Zek::Color kTextColour(255, 255, 255, 255);
const Zek::Color kTextDim(196, 206, 216, 255);
// A greyed word: dimmer than the others, yet it reads on a panel over a white sky (3:1 at least).
const Zek::Color kTextDisabled(255, 255, 255, 160);
const Zek::Color kAccent(38, 140, 222, 255);
const Zek::Color kAccentPressed(96, 178, 242, 255);
const Zek::Color kButtonColour(255, 255, 255, 38);
// A greyed control is a dark slot, so that its dimmed word reads even where it lies straight over the sky.
const Zek::Color kButtonDisabled(0, 0, 0, 153);
const Zek::Color kRowColour(255, 255, 255, 22);
const Zek::Color kClear(0, 0, 0, 0);

enum class Align
{
    Left,
    Centre,
    Right,
};

// A frame's place in its parent: left and top edges and size, pixels at 1080 lines.
struct Box
{
    int x, y, w, h;
};

// The document's root: the whole 1920 x 1080 screen, named "Desktop" so that it covers any window.
Zek::CGuiFrame* Desktop(Zek::CGui& gui);
// A frame that only holds others (drawn as nothing, not clickable).
Zek::CGuiFrame* Group(Zek::CGuiFrame* parent, const char* name, const Box& box);
// The dark translucent panel with rounded corners.
Zek::CGuiFrame* Panel(Zek::CGuiFrame* parent, const char* name, const Box& box);
// A dialog: a panel of the dialogs' opaque colour, for questions and messages over the course or the HUD.
Zek::CGuiFrame* Dialog(Zek::CGuiFrame* parent, const char* name, const Box& box);
// A full-size picture from a file beside the document (kept in proportion on 4:3 windows).
Zek::CGuiFrame* Picture(Zek::CGuiFrame* parent, const char* name, const char* file, const Box& box);
// An atlas image, not clickable.
Zek::CGuiFrame* Image(Zek::CGuiFrame* parent, const char* name, const char* image, const Box& box);
// The place of icons that keep their shape on any window (a round one stays round on 4:3): the game states
// keep frames named "f43..." in proportion when they carry an image. It carries the image but draws nothing
// itself; the pictures put into it fill it and keep their own names.
Zek::CGuiFrame* IconPlace(Zek::CGuiFrame* parent, const char* name, const char* image, const Box& box);
// Makes a frame fill its parent whatever size the parent takes (the pictures of an icon's place).
Zek::CGuiFrame* FillParent(Zek::CGuiFrame* frame);
Zek::CGuiFrame_Text* Label(Zek::CGuiFrame* parent, const char* name, const char* text, const Box& box, int size,
                           bool bold = false, Align align = Align::Left, const Zek::Color& colour = kTextColour);
// A text that wraps onto several lines.
Zek::CGuiFrame_Text* Paragraph(Zek::CGuiFrame* parent, const char* name, const char* text, const Box& box, int size);
// A rounded button with a centred label "Text": translucent, or the accent colour when primary; pressed it
// takes the lighter accent and sinks a little.
Zek::CGuiFrame* Button(Zek::CGuiFrame* parent, const char* name, const char* text, const Box& box,
                       bool primary = false);
// A square button showing one of the atlas arrows.
Zek::CGuiFrame* ArrowButton(Zek::CGuiFrame* parent, const char* name, const char* arrow, const Box& box);
// A choice drawn as a button that stays lit in the accent colour while checked; group 0 for none.
Zek::CGuiFrame_CheckBox* Toggle(Zek::CGuiFrame* parent, const char* name, const char* text, const Box& box, int group,
                                bool checked);
// A tick box (atlas images "check_off" / "check_on").
Zek::CGuiFrame_CheckBox* Tick(Zek::CGuiFrame* parent, const char* name, const Box& box, int group, bool checked);
// A one-line text input with its text child "Text"; the hint shows, dimmed, while it is empty.
Zek::CGuiFrame_EditBox* EditBox(Zek::CGuiFrame* parent, const char* name, const char* text, const Box& box,
                                const char* hint = "");
// "label  [<] value [>]": a stepper whose value text and arrows share one parent, as the option screens
// expect. Returns the row.
Zek::CGuiFrame* Stepper(Zek::CGuiFrame* parent, const char* rowName, const char* label, const char* prevName,
                        const char* valueName, const char* value, const char* nextName, const Box& box, int labelWidth);

}  // namespace GuiGen
