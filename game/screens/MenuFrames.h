#pragma once
// Small frame helpers of the menu screens. Screens look their frames up by name at every use; a frame that
// is missing from the document is reported once by the lookup (the GUI's missing-frame warning) and the step
// that wanted it is skipped.

namespace Zek
{
class CGui;
class CGuiFrame;
}  // namespace Zek

// The document's first frame of that name (any type), with the missing-frame warning; null when none.
Zek::CGuiFrame* MenuFrame(Zek::CGui* gui, const char* name);
// The same below a frame, without a warning; null when the parent is null or has no such descendant.
Zek::CGuiFrame* MenuChild(Zek::CGuiFrame* parent, const char* name);

// A frame's text: a text frame's own, an edit box's inner "Text"; empty for other frames and for null.
const char* MenuText(const Zek::CGuiFrame* frame);
void MenuSetText(Zek::CGuiFrame* frame, const char* text);
void MenuSetVisible(Zek::CGuiFrame* frame, bool visible);
void MenuSetEnabled(Zek::CGuiFrame* frame, bool enabled);
// Checks a box (checking one of a group unchecks the rest of its group) or unchecks it.
void MenuSetChecked(Zek::CGuiFrame* frame, bool checked);
bool MenuIsChecked(const Zek::CGuiFrame* frame);

// Places a frame with its key's x as given (pixels) and its bottom edge at the screen height y (pixels, up
// from the bottom of the window), whichever edge of the parent the frame's key is anchored to. The menus lay
// rows out from the top down in screen terms; a key anchored to the top counts down, one anchored to the
// bottom up.
void MenuPlaceAtScreenY(Zek::CGuiFrame* frame, int keyX, int screenY);
// The screen height of a frame's top edge.
int MenuScreenTop(Zek::CGuiFrame* frame);
