/*
 * Turns presses, drags and keys into the state of three kinds of frame and passes the result on
 * through bound flags, callbacks or document events. A check box sends a click through a setter
 * that also keeps its group exclusive. An edit box holds no text itself: typing and dragging
 * rewrite a child Text, looked up by name each time, and then queue an edit event. A combo box and
 * its list point at each other, so whichever is destroyed first has to clear the other's pointer;
 * the list does the selecting and the box copies the chosen text to its label.
 */
#include "engine/gui/GuiFrameControls.h"

#include "engine/framework/Input.h"
#include "engine/core/StrUtils.h"
#include "engine/core/Xml.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrameList.h"
#include "engine/gui/GuiFrameText.h"

#include <algorithm>
#include <cstdlib>

namespace Zek
{

// ---- Check box ----

CGuiFrame_CheckBox::CGuiFrame_CheckBox(CGui* document) : CGuiFrame(document)
{
    mFlags |= (1u << GFF_INTERACTIVE) | (1u << GFF_CHECKED);
}

CGuiFrame_CheckBox::~CGuiFrame_CheckBox()
{
    mReleaseCallback = nullptr;
}

// Changes the flag and its bound copy together; calling SetFlag directly would let the two drift
// apart. It ignores groups, so SetChecked can clear siblings with it without searching the group
// again for each one.
void CGuiFrame_CheckBox::SetCheckedBit(bool checked)
{
    SetFlag(GFF_CHECKED, checked);
    if (mBoundFlag)
        *mBoundFlag = checked;
}

// Behaves like a radio button when mGroup is not 0: unchecking is ignored, so a click on the
// checked box leaves it checked. With A, B and C in group 2 and A checked, checking C sets C first
// and then clears A and B.
void CGuiFrame_CheckBox::SetChecked(bool checked)
{
    if (mGroup == 0)
    {
        SetCheckedBit(checked);
        return;
    }
    if (!checked)
        return;
    SetCheckedBit(true);
    if (!mParent)
        return;
    for (int i = 0; i < mParent->GetChildCount(); ++i)
    {
        CGuiFrame* sibling = mParent->GetChild(i);
        // The type has to match before the static_cast below, because siblings can be frames of
        // another class.
        if (sibling == this || sibling->GetType() != GUI_CHECKBOX)
            continue;
        auto* box = static_cast<CGuiFrame_CheckBox*>(sibling);
        if (box->mGroup == mGroup)
            box->SetCheckedBit(false);
    }
}

void CGuiFrame_CheckBox::OnRelease(const Vector2i& position, bool inside)
{
    CGuiFrame::OnRelease(position, inside);
    if (inside)
        SetChecked(!IsChecked());
    // Runs after the toggle, so the callback sees the new state. It also runs for a release
    // outside the box, with inside false and no toggle.
    if (mReleaseCallback)
        mReleaseCallback(this, inside);
}

void CGuiFrame_CheckBox::WriteTypeKeys(CXmlNode* node) const
{
    node->AddAttributeIntIfChanged("CheckBoxGroup", mGroup, 0);
}

void CGuiFrame_CheckBox::ReadTypeKeys(const CXmlNode* node)
{
    mGroup = node->GetAttributeInt("CheckBoxGroup", 0);
}

// ---- Edit box ----

namespace
{
struct EditOptionKey
{
    const char* key;
    int bit;
    bool def;
};
// Shared by WriteTypeKeys and ReadTypeKeys: def decides both when a key is left out and what a
// missing key means, so changing it changes how files that omit the key are read.
const EditOptionKey kEditOptionKeys[] = {
    {"DigitsOnly", GEO_DIGITS_ONLY, false},   {"NoSpace", GEO_NO_SPACE, false},
    {"NumbersOnly", GEO_NUMBERS_ONLY, false}, {"Email", GEO_EMAIL, false},
    {"ShowCursor", GEO_SHOW_CURSOR, true},    {"BlinkCursor", GEO_BLINK_CURSOR, true},
};

// At most three decimals, trailing zeros removed.
void SetNumber(CGuiFrame_Text* text, float value)
{
    char buffer[32];
    FormatFloatTrimmed(buffer, sizeof(buffer), value, 3);
    text->SetText(buffer);
}
}  // namespace

CGuiFrame_EditBox::CGuiFrame_EditBox(CGui* document) : CGuiFrame(document), mDescriptive("Edit Box")
{
    mFlags |= 1u << GFF_INTERACTIVE;
    mLayout.size = Vector2(140.0f, 40.0f);
    // Write normally saves mKeys rather than mLayout, so key 0 needs the size as well.
    mKeys[0] = mLayout;
}

void CGuiFrame_EditBox::SetOption(int bit, bool on)
{
    if (on)
        mOptions |= 1u << bit;
    else
        mOptions &= ~(1u << bit);
}

CGuiFrame_Text* CGuiFrame_EditBox::GetTextChild()
{
    // The child may be replaced by game code: it is looked up every time.
    mTextChild = static_cast<CGuiFrame_Text*>(FindChild("Text", GUI_TEXT));
    return mTextChild;
}

void CGuiFrame_EditBox::Update(float)
{
    CGuiFrame_Text* text = GetTextChild();
    if (!text)
        return;
    text->mShowCursorMark = false;
    if (mDocument && mDocument->GetFocusFrame() == this && HasOption(GEO_SHOW_CURSOR))
    {
        // One blink cycle is 1.0 on the caret timer: at 0.3 the mark shows, at 0.7 it is hidden,
        // and at 1.0 the timer restarts so that the next update shows it again.
        if (!HasOption(GEO_BLINK_CURSOR) || mDocument->GetCaretTimer() < 0.5f)
            text->mShowCursorMark = true;
        else if (mDocument->GetCaretTimer() >= 1.0f)
            mDocument->RestartCaretTimer();
    }
    if (text->mText.IsEmpty())
        text->mPlaceholder = mDescriptive;
}

void CGuiFrame_EditBox::OnKey(int key, bool isKeyCode)
{
    CGuiFrame_Text* text = GetTextChild();
    if (!text)
        return;
    if (mDocument)
        mDocument->RestartCaretTimer();
    mEnterPressed = false;
    if (!isKeyCode)
        InsertCharacter(static_cast<uint32_t>(key));
    else if (key == KEY_BACKSPACE)
        text->DeleteLastCharacter();
    else if (key == KEY_ENTER)
    {
        // Enter gives up the focus but still goes on to the validation below, so an edit event
        // follows. WasEnterPressed stays true until the next key is handled.
        if (mDocument)
            mDocument->SetFocus(nullptr);
        mEnterPressed = true;
    }
    else
        InsertCharacter(static_cast<uint32_t>(key));
    ValidateAndNotify(true);
}

// A refused character is dropped silently; the text stays as it is and OnKey still queues its
// event.
void CGuiFrame_EditBox::InsertCharacter(uint32_t codePoint)
{
    CGuiFrame_Text* text = GetTextChild();
    if (!text)
        return;
    // The length is compared before the append: with mMaxChars 8, a text of 7 bytes takes one more
    // character and a text of 8 bytes takes none.
    if (mMaxChars > 0 && text->mText.Length() >= mMaxChars)
        return;
    if (HasOption(GEO_DIGITS_ONLY) && (codePoint < '0' || codePoint > '9'))
        return;
    if (HasOption(GEO_NO_SPACE) && codePoint == ' ')
        return;
    text->AppendCharacter(codePoint);
}

void CGuiFrame_EditBox::ValidateAndNotify(bool notify)
{
    CGuiFrame_Text* text = GetTextChild();
    if (text && HasOption(GEO_CLAMP) && (HasOption(GEO_NUMBERS_ONLY) || HasOption(GEO_DIGITS_ONLY)))
    {
        // atof gives 0 for a text that does not start with a number, so an empty box becomes 0
        // moved into the range.
        const float value = static_cast<float>(std::atof(text->GetText()));
        // std::clamp needs its lower limit first, so the limits are sorted here: with mClampMin
        // 10, mClampMax 0 and the text "25", the result is "10".
        SetNumber(text, std::clamp(value, std::min(mClampMin, mClampMax), std::max(mClampMin, mClampMax)));
    }
    if (notify && mDocument)
        mDocument->PushEvent(GuiEvent(this, GUI_EVENT_EDIT_CHANGED));
}

void CGuiFrame_EditBox::OnPress(const Vector2i&)
{
    CGuiFrame_Text* text = GetTextChild();
    if (text && HasOption(GEO_NUMBERS_ONLY))
        mDragStartValue = static_cast<float>(std::atof(text->GetText()));
}

void CGuiFrame_EditBox::OnDrag(const Vector2i& position)
{
    CGuiFrame_Text* text = GetTextChild();
    if (!text || !HasOption(GEO_NUMBERS_ONLY) || !mDocument)
        return;
    // Counts from the press and not from the previous drag, so rounding the text to three decimals
    // does not add up. Dragging from x 100 to x 350 adds 250 * 0.01 = 2.5, which turns a start
    // value of 1 into 3.5 before clamping.
    SetNumber(text, mDragStartValue + static_cast<float>(position.x - mDocument->GetLastPress().x) * 0.01f);
    ValidateAndNotify(true);
}

void CGuiFrame_EditBox::Paste(const char* text)
{
    if (CGuiFrame_Text* child = GetTextChild())
        child->SetText(text);
}

void CGuiFrame_EditBox::WriteTypeKeys(CXmlNode* node) const
{
    node->AddAttributeIfChanged("Descriptive", mDescriptive.GetBuffer(), "Edit Box");
    node->AddAttributeIntIfChanged("MaxChars", mMaxChars, 0);
    for (const EditOptionKey& k : kEditOptionKeys)
        node->AddAttributeBoolIfChanged(k.key, HasOption(k.bit), k.def);
    // The limits are saved just while clamping is on; with it off they are dropped and the next
    // read gives 0 and 1.
    if (HasOption(GEO_CLAMP))
    {
        node->AddAttributeBool("Clamp", true);
        node->AddAttributeFloat("ClampMin", mClampMin, 1);
        node->AddAttributeFloat("ClampMax", mClampMax, 1);
    }
}

void CGuiFrame_EditBox::ReadTypeKeys(const CXmlNode* node)
{
    mDescriptive = node->GetAttribute("Descriptive", "Edit Box");
    mMaxChars = node->GetAttributeInt("MaxChars", 0);
    mClampMin = node->GetAttributeFloat("ClampMin", 0.0f);
    mClampMax = node->GetAttributeFloat("ClampMax", 1.0f);
    for (const EditOptionKey& k : kEditOptionKeys)
        SetOption(k.bit, node->GetAttributeBool(k.key, k.def));
    SetOption(GEO_CLAMP, node->GetAttributeBool("Clamp", false));
}

// ---- Combo box ----

CGuiFrame_ComboBox::CGuiFrame_ComboBox(CGui* document) : CGuiFrame(document)
{
    mFlags |= 1u << GFF_INTERACTIVE;
}

CGuiFrame_ComboBox::~CGuiFrame_ComboBox()
{
    // The list's destructor calls ForgetList through this pointer, which must not lead to a
    // deleted box.
    if (mList)
        mList->mComboBoxOwner = nullptr;
    mList = nullptr;
}

void CGuiFrame_ComboBox::ForgetList(CGuiFrame_List* list)
{
    if (mList == list)
        mList = nullptr;
}

// Looks up both children on each update, so a replaced list or label is picked up. Setting the
// owner is what makes the list hide after a click or a loss of focus. The label keeps its last
// text when nothing is selected.
void CGuiFrame_ComboBox::Update(float)
{
    mList = static_cast<CGuiFrame_List*>(FindChild("_List", GUI_LIST));
    if (mList)
        mList->mComboBoxOwner = this;
    mLabel = static_cast<CGuiFrame_Text*>(FindChild("_Label", GUI_TEXT));
    if (!mList || !mLabel)
        return;
    CGuiFrame* item = mList->GetSelectedItem();
    if (item && item->GetType() == GUI_TEXT)
        mLabel->SetText(item->GetText());
}

// Opens the drop-down and hands the focus to it, because the list closes itself in its own
// OnLoseFocus. The lookup covers a focus that arrives before the first Update.
void CGuiFrame_ComboBox::OnFocus()
{
    if (!mList)
        mList = static_cast<CGuiFrame_List*>(FindChild("_List", GUI_LIST));
    if (mList)
        mList->mComboBoxOwner = this;
    if (!mList || mList->IsVisible())
        return;
    mList->SetVisible(true);
    if (mDocument)
        mDocument->SetFocus(mList);
}

}  // namespace Zek
