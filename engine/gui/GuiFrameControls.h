#pragma once
// Check box, edit box and combo box frames: a toggle that may belong to an
// exclusive group and mirror its state into a bound flag; a one-line text input
// shown through a child Text frame, with filters, a byte limit, numeric
// clamping and dragging of numbers; and a button that opens a child List as its
// drop-down and shows the chosen item in a child Text. Main thread only.

#include "engine/gui/GuiFrame.h"

namespace Zek
{
class CGuiFrame_List;
class CGuiFrame_Text;

class CGuiFrame_CheckBox : public CGuiFrame
{
public:
    using ReleaseCallback = std::function<void(CGuiFrame_CheckBox*, bool inside)>;

    explicit CGuiFrame_CheckBox(CGui* document);
    ~CGuiFrame_CheckBox() override;

    void OnRelease(const Vector2i& position, bool inside) override;
    int GetType() const override { return GUI_CHECKBOX; }
    const char* GetTypeName() const override { return "CheckBox"; }
    void WriteTypeKeys(CXmlNode* node) const override;
    void ReadTypeKeys(const CXmlNode* node) override;

    // In a group only checking acts: it clears the other boxes of the group under
    // the same parent.
    void SetChecked(bool checked);
    void SetReleaseCallback(ReleaseCallback cb) { mReleaseCallback = std::move(cb); }
    // Kept equal to the checked state; the caller keeps the flag alive.
    void SetBoundFlag(bool* flag) { mBoundFlag = flag; }
    int GetGroup() const { return mGroup; }
    void SetGroup(int group) { mGroup = group; }

    ReleaseCallback mReleaseCallback;
    int mGroup = 0;  // 0: no group
    bool* mBoundFlag = nullptr;

private:
    void SetCheckedBit(bool checked);
};

// Edit box option bits.
enum GuiEditOption
{
    GEO_DIGITS_ONLY = 0,
    GEO_NO_SPACE = 1,
    GEO_NUMBERS_ONLY = 2,
    GEO_EMAIL = 3,  // stored and saved only
    GEO_CLAMP = 4,
    GEO_SHOW_CURSOR = 5,
    GEO_BLINK_CURSOR = 6,
};

class CGuiFrame_EditBox : public CGuiFrame
{
public:
    explicit CGuiFrame_EditBox(CGui* document);

    void Update(float dt) override;
    void OnKey(int key, bool isKeyCode) override;
    void OnPress(const Vector2i& position) override;
    void OnDrag(const Vector2i& position) override;
    int GetType() const override { return GUI_EDITBOX; }
    const char* GetTypeName() const override { return "EditBox"; }
    void WriteTypeKeys(CXmlNode* node) const override;
    void ReadTypeKeys(const CXmlNode* node) override;
    bool HasOption(int bit) const { return (mOptions >> bit) & 1u; }
    void SetOption(int bit, bool on);

    // The descendant "Text" that shows the content, or none.
    CGuiFrame_Text* GetTextChild();
    void InsertCharacter(uint32_t codePoint);
    // Clamps a numeric text and, when notify, queues an edit event.
    void ValidateAndNotify(bool notify);
    // Replaces the whole text as given: no filter, limit or event.
    void Paste(const char* text);
    bool WasEnterPressed() const { return mEnterPressed; }

    CStr mDescriptive;
    int mMaxChars = 0;  // bytes; 0 no limit
    float mClampMin = 0.0f;
    float mClampMax = 1.0f;
    uint32_t mOptions = (1u << GEO_SHOW_CURSOR) | (1u << GEO_BLINK_CURSOR);
    CGuiFrame_Text* mTextChild = nullptr;
    float mDragStartValue = 0.0f;
    bool mEnterPressed = false;
};

class CGuiFrame_ComboBox : public CGuiFrame
{
public:
    explicit CGuiFrame_ComboBox(CGui* document);
    ~CGuiFrame_ComboBox() override;

    void Update(float dt) override;
    void OnFocus() override;
    int GetType() const override { return GUI_COMBOBOX; }
    const char* GetTypeName() const override { return "ComboBox"; }

    // Called by a list that goes away while it is this box's drop-down.
    void ForgetList(CGuiFrame_List* list);
    CGuiFrame_List* GetList() const { return mList; }
    CGuiFrame_Text* GetLabel() const { return mLabel; }

private:
    CGuiFrame_Text* mLabel = nullptr;
    CGuiFrame_List* mList = nullptr;
};

}  // namespace Zek
