/*
 * Finds GUI frames by name and reads or changes their text, state and position. Each function
 * accepts a null frame, so a lookup's result can be passed straight on: a missing frame reads as
 * empty text, unchecked or zero, and changing it does nothing. Edit boxes and check boxes are told
 * apart by frame type, since they need their own calls. No state is kept here between calls.
 */
#include "game/screens/MenuFrames.h"

#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrameControls.h"
#include "engine/gui/GuiFrameText.h"

Zek::CGuiFrame* MenuFrame(Zek::CGui* gui, const char* name)
{
    return gui ? gui->FindFrame(name, Zek::GUI_ANY, true) : nullptr;
}

// A null parent gives null, so lookups can be nested without a test at each level.
Zek::CGuiFrame* MenuChild(Zek::CGuiFrame* parent, const char* name)
{
    return parent ? parent->FindChild(name, Zek::GUI_ANY) : nullptr;
}

const char* MenuText(const Zek::CGuiFrame* frame)
{
    if (!frame)
        return "";
    if (frame->GetType() == Zek::GUI_EDITBOX)
    {
        // An edit box's text is read from its text child, and is empty while it has none.
        auto* box = const_cast<Zek::CGuiFrame_EditBox*>(static_cast<const Zek::CGuiFrame_EditBox*>(frame));
        const Zek::CGuiFrame_Text* text = box->GetTextChild();
        return text ? text->GetText() : "";
    }
    const char* text = frame->GetText();
    return text ? text : "";
}

void MenuSetText(Zek::CGuiFrame* frame, const char* text)
{
    if (!frame)
        return;
    if (frame->GetType() == Zek::GUI_EDITBOX)
    {
        static_cast<Zek::CGuiFrame_EditBox*>(frame)->Paste(text ? text : "");
        return;
    }
    frame->SetText(text ? text : "");
}

void MenuSetVisible(Zek::CGuiFrame* frame, bool visible)
{
    if (frame)
        frame->SetVisible(visible);
}

void MenuSetEnabled(Zek::CGuiFrame* frame, bool enabled)
{
    if (frame)
        frame->SetEnabled(enabled);
}

void MenuSetChecked(Zek::CGuiFrame* frame, bool checked)
{
    if (!frame)
        return;
    // A grouped box ignores being unchecked (only checking acts in a group); the screens uncheck explicitly.
    if (checked && frame->GetType() == Zek::GUI_CHECKBOX)
        static_cast<Zek::CGuiFrame_CheckBox*>(frame)->SetChecked(true);
    else
        frame->SetFlag(Zek::GFF_CHECKED, checked);
}

bool MenuIsChecked(const Zek::CGuiFrame* frame)
{
    return frame && frame->IsChecked();
}

// Screen y grows upward and screenY is where the frame's bottom edge goes. The offset depends on
// the edge the frame is keyed to, so set key flags first. With a parent at y 100, 400 high, a
// frame 40 high and screenY 300, it is 200 from the bottom, 160 from the top or 20 from the
// centre.
void MenuPlaceAtScreenY(Zek::CGuiFrame* frame, int keyX, int screenY)
{
    if (!frame)
        return;
    const int height = frame->GetSizePixels().y;
    int parentY = 0;
    int parentHeight = 0;
    if (Zek::CGuiFrame* parent = frame->GetParent())
    {
        parentY = parent->GetScreenPos().y;
        parentHeight = parent->GetScreenSize().y;
    }
    int offset;
    if (frame->HasKeyFlag(Zek::GKF_BOTTOM))
        offset = screenY - parentY;
    else if (frame->HasKeyFlag(Zek::GKF_TOP))
        offset = parentY + parentHeight - height - screenY;
    else
        offset = screenY - parentY - (parentHeight - height) / 2;
    frame->SetPosPixels(Zek::Vector2i(keyX, offset));
}

// The position is the bottom edge, so the height is added to reach the top.
int MenuScreenTop(Zek::CGuiFrame* frame)
{
    return frame ? frame->GetScreenPos().y + frame->GetScreenSize().y : 0;
}
