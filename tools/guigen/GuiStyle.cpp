/*
 * Builds the styled frames that the screens are assembled from. Desktop comes first, because it
 * makes the root and hands it to the document; the other builders reach that document through
 * their parent, which therefore must not be null. Place gives a new frame its name, pixel box and
 * parent, and the builder then lays colours, corners and blending over it. Larger controls are
 * made from smaller ones: a stepper is a group holding labels and arrow buttons. What a builder
 * sets is a default that its caller may override on the returned frame.
 */
#include "tools/guigen/GuiStyle.h"

namespace GuiGen
{

namespace
{

// Puts the frame into its parent at the box, measured from the parent's top-left corner.
template <class T>
T* Place(T* frame, Zek::CGuiFrame* parent, const char* name, const Box& box)
{
    // T is deduced from the argument, so a text or a check box comes back under its own type and
    // the caller can go on setting its fields.
    frame->SetName(name);
    frame->SetFlag(Zek::GFF_SIZE_FROM_IMAGE, false);
    frame->SetKeyFlag(Zek::GKF_LEFT, true);
    frame->SetKeyFlag(Zek::GKF_BOTTOM, false);
    frame->SetKeyFlag(Zek::GKF_TOP, true);
    frame->SetPosKey(Zek::Vector2(static_cast<float>(box.x), static_cast<float>(box.y)));
    frame->SetSizeKey(Zek::Vector2(static_cast<float>(box.w), static_cast<float>(box.h)));
    // Saves the layout as set above. Code that changes a position, size or key flag later has to
    // save again, as Desktop and FillParent do.
    frame->SaveLayoutKey();
    // Only the root comes without a parent; Desktop attaches it to the document itself.
    if (parent)
        Zek::CGuiFrame::AddChild(parent, frame);
    return frame;
}

// The second argument of SetColor is a mask of states: 1 base, 2 hot, 4 disabled, 8 checked. Masks
// add up, so 15 sets one colour for all four, and a later call replaces only the states it names.
void SetColours(Zek::CGuiFrame* frame, const Zek::Color& base, const Zek::Color& hot, const Zek::Color& disabled,
                const Zek::Color& checked)
{
    frame->SetColor(base, 1);
    frame->SetColor(hot, 2);
    frame->SetColor(disabled, 4);
    frame->SetColor(checked, 8);
}

// Each choice is also centred vertically; Paragraph overwrites the result because wrapped text
// starts at the top.
uint8_t AlignBits(Align align)
{
    switch (align)
    {
    case Align::Centre:
        return Zek::GTA_CENTRE | Zek::GTA_MIDDLE;
    case Align::Right:
        return Zek::GTA_RIGHT | Zek::GTA_MIDDLE;
    default:
        return Zek::GTA_LEFT | Zek::GTA_MIDDLE;
    }
}

// The label of a button or a toggle: lit with its parent when that is pressed.
void ButtonLabel(Zek::CGuiFrame* button, const char* text, const Box& box)
{
    // The box is the button's own, in its parent's pixels, so only its size is used: the label
    // starts 12 pixels in and leaves 12 free at the right. A button 380 wide gets a label 356
    // wide. Screens find this child by the name "Text" to restyle it.
    Zek::CGuiFrame_Text* label =
        Label(button, "Text", text, Box{12, 0, box.w - 24, box.h}, kButtonTextSize, true, Align::Centre);
    label->SetAncestorPressHighlight(true);
}

}  // namespace

Zek::CGuiFrame* Desktop(Zek::CGui& gui)
{
    Zek::CGuiFrame* root = new Zek::CGuiFrame(&gui);
    Place(root, nullptr, "Desktop", Box{0, 0, kScreenW, kScreenH});
    // Place has just tied the frame to the top edge and saved that; the root is tied to the bottom
    // instead, so the layout is saved a second time.
    root->SetKeyFlag(Zek::GKF_TOP, false);
    root->SetKeyFlag(Zek::GKF_BOTTOM, true);
    root->SaveLayoutKey();
    root->SetFlag(Zek::GFF_DRAWS, false);
    gui.SetRoot(root);
    return root;
}

Zek::CGuiFrame* Group(Zek::CGuiFrame* parent, const char* name, const Box& box)
{
    Zek::CGuiFrame* frame = Place(new Zek::CGuiFrame(parent->GetDocument()), parent, name, box);
    frame->SetFlag(Zek::GFF_DRAWS, false);
    return frame;
}

Zek::CGuiFrame* Panel(Zek::CGuiFrame* parent, const char* name, const Box& box)
{
    Zek::CGuiFrame* frame = Place(new Zek::CGuiFrame(parent->GetDocument()), parent, name, box);
    // The same colour in every state, so a panel does not change its look when it is hot or
    // disabled.
    SetColours(frame, kPanelColour, kPanelColour, kPanelColour, kPanelColour);
    frame->SetCornerRadius(kPanelRadius, 15);
    frame->SetBlendKind(Zek::GUI_BLEND_BLEND);
    return frame;
}

Zek::CGuiFrame* Dialog(Zek::CGuiFrame* parent, const char* name, const Box& box)
{
    Zek::CGuiFrame* frame = Panel(parent, name, box);
    // Mask 15 replaces all four state colours that Panel has just set.
    frame->SetColor(kDialogColour, 15);
    return frame;
}

Zek::CGuiFrame* Picture(Zek::CGuiFrame* parent, const char* name, const char* file, const Box& box)
{
    Zek::CGuiFrame* frame = Place(new Zek::CGuiFrame(parent->GetDocument()), parent, name, box);
    frame->SetImage(file, 0, true);
    return frame;
}

Zek::CGuiFrame* Image(Zek::CGuiFrame* parent, const char* name, const char* image, const Box& box)
{
    Zek::CGuiFrame* frame = Place(new Zek::CGuiFrame(parent->GetDocument()), parent, name, box);
    frame->SetImage(image, 0, true);
    frame->SetBlendKind(Zek::GUI_BLEND_BLEND);
    return frame;
}

Zek::CGuiFrame* IconPlace(Zek::CGuiFrame* parent, const char* name, const char* image, const Box& box)
{
    // Group has switched drawing off, so the image set next only marks the place as one that
    // carries an image.
    Zek::CGuiFrame* frame = Group(parent, name, box);
    frame->SetImage(image, 0, true);
    return frame;
}

// Replaces the pixel box from Place with fractions of the parent: position 0, 0 and size 1, 1. It
// must therefore run after Place, whose pixel values would otherwise be read as multiples of the
// parent's size.
Zek::CGuiFrame* FillParent(Zek::CGuiFrame* frame)
{
    frame->SetKeyFlag(Zek::GKF_REL_POS, true);
    frame->SetKeyFlag(Zek::GKF_REL_SIZE, true);
    frame->SetPosKey(Zek::Vector2(0.0f, 0.0f));
    frame->SetSizeKey(Zek::Vector2(1.0f, 1.0f));
    frame->SaveLayoutKey();
    return frame;
}

Zek::CGuiFrame_Text* Label(Zek::CGuiFrame* parent, const char* name, const char* text, const Box& box, int size,
                           bool bold, Align align, const Zek::Color& colour)
{
    auto* frame = Place(new Zek::CGuiFrame_Text(parent->GetDocument()), parent, name, box);
    frame->SetText(text);
    frame->mFontSlot = bold ? kFontBold : kFontRegular;
    frame->mFontSize = size;
    frame->mMinSize = kMinTextSize;
    frame->mShrink = true;
    frame->mDesktopScale = true;
    frame->mAlign = AlignBits(align);
    frame->SetBlendKind(Zek::GUI_BLEND_BLEND);
    // The disabled colour is fixed whatever colour the caller passes; a caller that wants another
    // sets state 4 afterwards, as EditBox does.
    SetColours(frame, colour, colour, kTextDisabled, colour);
    return frame;
}

Zek::CGuiFrame_Text* Paragraph(Zek::CGuiFrame* parent, const char* name, const char* text, const Box& box, int size)
{
    Zek::CGuiFrame_Text* frame = Label(parent, name, text, box, size, false, Align::Centre, kTextDim);
    frame->mWrap = true;
    frame->mAlign = Zek::GTA_CENTRE | Zek::GTA_TOP;
    return frame;
}

Zek::CGuiFrame* Button(Zek::CGuiFrame* parent, const char* name, const char* text, const Box& box, bool primary)
{
    Zek::CGuiFrame* frame = Place(new Zek::CGuiFrame(parent->GetDocument()), parent, name, box);
    frame->SetFlag(Zek::GFF_INTERACTIVE, true);
    const Zek::Color base = primary ? kAccent : kButtonColour;
    // The checked state repeats the base colour, since a button, unlike a toggle, holds no lasting
    // state.
    SetColours(frame, base, kAccentPressed, kButtonDisabled, base);
    frame->SetCornerRadius(kButtonRadius, 15);
    frame->SetBlendKind(Zek::GUI_BLEND_BLEND);
    frame->SetHotResize(-3);
    ButtonLabel(frame, text, box);
    return frame;
}

Zek::CGuiFrame* ArrowButton(Zek::CGuiFrame* parent, const char* name, const char* arrow, const Box& box)
{
    Zek::CGuiFrame* frame = Place(new Zek::CGuiFrame(parent->GetDocument()), parent, name, box);
    frame->SetFlag(Zek::GFF_INTERACTIVE, true);
    SetColours(frame, kButtonColour, kAccentPressed, kButtonDisabled, kButtonColour);
    frame->SetCornerRadius(kButtonRadius, 15);
    frame->SetBlendKind(Zek::GUI_BLEND_BLEND);
    frame->SetHotResize(-3);
    // Multiplied before dividing, as 5 / 8 alone is 0 in integers. A box of 56 by 56 gives a side
    // of 35 and an offset of 10, the odd pixel falling to the right and below.
    const int side = box.h * 5 / 8;
    // Kept in proportion: an arrow squashed on a 4:3 window reads as another sign.
    Zek::CGuiFrame* icon = Image(frame, "f43_Icon", arrow, Box{(box.w - side) / 2, (box.h - side) / 2, side, side});
    SetColours(icon, kTextColour, kTextColour, kTextDisabled, kTextColour);
    icon->SetAncestorPressHighlight(true);
    return frame;
}

Zek::CGuiFrame_CheckBox* Toggle(Zek::CGuiFrame* parent, const char* name, const char* text, const Box& box, int group,
                                bool checked)
{
    auto* frame = Place(new Zek::CGuiFrame_CheckBox(parent->GetDocument()), parent, name, box);
    frame->SetFlag(Zek::GFF_CHECKED, checked);
    frame->SetGroup(group);
    // Only the last colour differs from an arrow button's: the accent is what keeps a checked
    // toggle lit.
    SetColours(frame, kButtonColour, kAccentPressed, kButtonDisabled, kAccent);
    frame->SetCornerRadius(kButtonRadius, 15);
    frame->SetBlendKind(Zek::GUI_BLEND_BLEND);
    ButtonLabel(frame, text, box);
    return frame;
}

Zek::CGuiFrame_CheckBox* Tick(Zek::CGuiFrame* parent, const char* name, const Box& box, int group, bool checked)
{
    // A square box stays square on every window.
    Zek::CGuiFrame* place = IconPlace(parent, "f43_TickPlace", "check_off", box);
    // The caller's name goes to the check box, not to the place around it, and the check box is
    // what is returned. The pixel box given here is only provisional: FillParent replaces it, so
    // that the tick follows the place when that is kept square.
    auto* frame =
        Place(new Zek::CGuiFrame_CheckBox(parent->GetDocument()), place, name, Box{0, 0, box.w, box.h});
    FillParent(frame);
    frame->SetFlag(Zek::GFF_CHECKED, checked);
    frame->SetGroup(group);
    frame->SetImage("check_off", 0, true);
    frame->SetImage("check_on", 2, true);
    SetColours(frame, kTextColour, Zek::Color(200, 225, 255, 255), kTextDisabled, kTextColour);
    frame->SetBlendKind(Zek::GUI_BLEND_BLEND);
    return frame;
}

Zek::CGuiFrame_EditBox* EditBox(Zek::CGuiFrame* parent, const char* name, const char* text, const Box& box,
                                const char* hint)
{
    auto* frame = Place(new Zek::CGuiFrame_EditBox(parent->GetDocument()), parent, name, box);
    frame->SetFlag(Zek::GFF_INTERACTIVE, true);
    // A light field: it reads on the panels over a bright picture and on the round's opaque black page alike
    // (a dark one vanished there).
    const Zek::Color field(255, 255, 255, 26);
    SetColours(frame, field, Zek::Color(255, 255, 255, 46), kButtonDisabled, field);
    frame->SetCornerRadius(kButtonRadius, 15);
    frame->SetBlendKind(Zek::GUI_BLEND_BLEND);
    frame->mMaxChars = 24;
    frame->mDescriptive = hint;
    // Label leaves shrinking on, so with truncation added both apply to text too long for the
    // field.
    Zek::CGuiFrame_Text* label = Label(frame, "Text", text, Box{16, 0, box.w - 32, box.h}, kBodySize);
    label->mTruncate = true;
    label->SetColor(kTextDim, 4);
    return frame;
}

Zek::CGuiFrame* Stepper(Zek::CGuiFrame* parent, const char* rowName, const char* label, const char* prevName,
                        const char* valueName, const char* value, const char* nextName, const Box& box, int labelWidth)
{
    Zek::CGuiFrame* row = Group(parent, rowName, box);
    // Without a label the row still keeps labelWidth free, so its arrows line up with those of
    // labelled rows of the same size.
    if (label)
        Label(row, "Label", label, Box{0, 0, labelWidth - kGap, box.h}, kBodySize);
    const int arrow = box.h;
    ArrowButton(row, prevName, "arrow_left", Box{labelWidth, 0, arrow, arrow});
    // The value takes what the arrows leave, with 8 pixels on either side. In a row 800 by 64 with
    // labelWidth 300, the left arrow covers 300 to 364, the value 372 to 728 and the right arrow
    // 736 to 800.
    Label(row, valueName, value, Box{labelWidth + arrow + 8, 0, box.w - labelWidth - 2 * arrow - 16, box.h}, kBodySize,
          true, Align::Centre);
    ArrowButton(row, nextName, "arrow_right", Box{box.w - arrow, 0, arrow, arrow});
    return row;
}

}  // namespace GuiGen
