#pragma once
// The List frame: a scrolling column or row of items made from a template. The
// first child is the template (never drawn or hit as such); every item is a
// Duplicate of it, owned by the list but not one of its children, positioned,
// updated and drawn by the list inside its rectangle less four margins. Drags
// scroll past a 10-pixel threshold and keep momentum; a click selects. A combo
// box uses a list as its drop-down. Main thread only.

#include "engine/gui/GuiFrame.h"

#include <functional>

namespace Zek
{
class CGuiFrame_ComboBox;

class CGuiFrame_List : public CGuiFrame
{
public:
    using ItemCallback = std::function<void(CGuiFrame* item)>;

    explicit CGuiFrame_List(CGui* document);
    ~CGuiFrame_List() override;

    void Draw(bool highlight) override;
    void Update(float dt) override;
    void OnPress(const Vector2i& position) override;
    void OnRelease(const Vector2i& position, bool inside) override;
    void OnDrag(const Vector2i& position) override;
    void OnHoverReset() override;
    void OnLoseFocus() override;
    int GetType() const override { return GUI_LIST; }
    const char* GetTypeName() const override { return "List"; }
    void WriteTypeKeys(CXmlNode* node) const override;
    void ReadTypeKeys(const CXmlNode* node) override;
    // The item template is never drawn nor listed.
    int FirstDrawnChild() const override { return 1; }

    // A copy of the template appended to the items; none (with a warning) when
    // the list has no template child.
    CGuiFrame* AddItem();
    void Clear();
    bool SetSelection(int index, bool allowNone);
    bool SetSelectionHorizontal(int index, bool allowNone);
    int GetSelection() const { return mSelection; }
    int GetSelectionHorizontal() const { return mSelectionH; }
    CGuiFrame* GetSelectedItem() const;
    int GetItemCount() const { return mItems.Count(); }
    CGuiFrame* GetItem(int index) const { return mItems[index]; }
    int GetItemSize() const;
    // First and end (exclusive) item index that may show.
    void GetVisibleRange(int& first, int& end);
    // Unlimited by the item count; -1 without an item size.
    int ItemAtPoint(const Vector2i& point);
    float GetScroll() const { return mScroll; }
    void SetScroll(float scroll) { mScroll = scroll; }
    void SetWrapAround(bool on) { mWrapAround = on; }
    void SetItemPressCallback(ItemCallback cb) { mItemPressCallback = std::move(cb); }
    void SetItemClickCallback(ItemCallback cb) { mItemClickCallback = std::move(cb); }
    int GetPressedItem() const { return mDirection == 0 ? mPressedH : mPressed; }

    CGuiFrame_ComboBox* mComboBoxOwner = nullptr;  // the combo box that uses this list as its drop-down
    ItemCallback mItemPressCallback;
    ItemCallback mItemClickCallback;
    int mClipRect[4] = {0, 0, 0, 0};  // left, right, bottom and top margins
    TArray<CGuiFrame*> mItems;
    int mScrollAtPress = 0;
    int mDirection = 1;  // 0 horizontal, 1 vertical
    int mSelectionH = -1;
    int mSelection = -1;
    int mPressedH = -1;
    int mPressed = -1;
    float mScroll = 0.0f;
    float mPreviousScroll = 0.0f;
    bool mWrapAround = false;

private:
    bool SetSelectionOf(int& selection, int index, bool allowNone);
    int& PressedOfDirection() { return mDirection == 0 ? mPressedH : mPressed; }
    int& SelectionOfDirection() { return mDirection == 0 ? mSelectionH : mSelection; }
};

}  // namespace Zek
