/*
 * Lays copies of one template in a line, scrolls them and turns presses into selections. OnPress
 * notes the item and the scroll, OnDrag moves the scroll and cancels the pending click, and
 * OnRelease selects if the click is still pending. Update adds momentum, limits the scroll and
 * places the items in view; Draw clips and paints them where the last Update put them. Placing and
 * hit testing count from the same edge with the template's size, so they have to change together.
 * The two directions keep separate selection and pressed indexes.
 */
#include "engine/gui/GuiFrameList.h"

#include "engine/core/Log.h"
#include "engine/core/Xml.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrameControls.h"
#include "engine/render/Batcher.h"
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>

namespace Zek
{

namespace
{
constexpr int kDragThreshold = 10;
// Share of the speed kept by each update while coasting: 100 pixels a second become 98, then about
// 96, until the speed is no longer above 1.
constexpr float kMomentumKeep = 0.98f;
}  // namespace

CGuiFrame_List::CGuiFrame_List(CGui* document) : CGuiFrame(document)
{
    mFlags |= 1u << GFF_INTERACTIVE;
    mLayout.size = Vector2(75.0f, 100.0f);
    mKeys[0] = mLayout;
    mColors.base = Color(128, 128, 128, 255);
}

CGuiFrame_List::~CGuiFrame_List()
{
    Clear();
    mItems.FreeStorage();
    // Without this call the combo box would keep a pointer to the deleted list.
    if (mComboBoxOwner)
        mComboBoxOwner->ForgetList(this);
    mComboBoxOwner = nullptr;
}

CGuiFrame* CGuiFrame_List::AddItem()
{
    if (mChildren.Count() == 0)
    {
        gLog.Warning("GUI list '%s' has no item template", mName.GetBuffer());
        return nullptr;
    }
    CGuiFrame* item = mChildren[0]->Duplicate();
    if (!item)
        return nullptr;
    // Items stay out of mChildren, so Write does not save them and Clear has to delete them; the
    // parent pointer still ties them to the list.
    item->SetParentPointer(this);
    mItems.Add(item);
    return item;
}

// Deletes the items, so pointers taken from AddItem or GetItem end here. The indexes are reset
// without a select event, and the scroll stays until the next Update limits it.
void CGuiFrame_List::Clear()
{
    for (CGuiFrame* item : mItems)
        delete item;
    mItems.Clear();
    mSelection = mSelectionH = -1;
    mPressed = mPressedH = -1;
}

// Brings the index into range: with 5 items, 9 becomes 4, and -3 becomes 0, or -1 with allowNone.
// An empty list gives -1 whatever allowNone says. An unchanged selection returns false and queues
// no event.
bool CGuiFrame_List::SetSelectionOf(int& selection, int index, bool allowNone)
{
    int value;
    if (mItems.Count() == 0)
        value = -1;
    else if (index < 0)
        value = allowNone ? -1 : 0;
    else
        value = std::min(index, mItems.Count() - 1);
    if (value == selection)
        return false;
    const int old = selection;
    selection = value;
    if (mDocument)
        mDocument->PushEvent(GuiEvent(this, GUI_EVENT_LIST_SELECT, old, value));
    return true;
}

bool CGuiFrame_List::SetSelection(int index, bool allowNone)
{
    return SetSelectionOf(mSelection, index, allowNone);
}

bool CGuiFrame_List::SetSelectionHorizontal(int index, bool allowNone)
{
    return SetSelectionOf(mSelectionH, index, allowNone);
}

CGuiFrame* CGuiFrame_List::GetSelectedItem() const
{
    const int index = mDirection == 0 ? mSelectionH : mSelection;
    return index >= 0 && index < mItems.Count() ? mItems[index] : nullptr;
}

// The template's size stands for that of all items. Callers test for 0 before they divide by it.
int CGuiFrame_List::GetItemSize() const
{
    if (mChildren.Count() == 0)
        return 0;
    const Vector2i size = mChildren[0]->GetSizePixels();
    return mDirection == 0 ? size.x : size.y;
}

void CGuiFrame_List::GetVisibleRange(int& first, int& end)
{
    first = end = 0;
    const int s = GetItemSize();
    if (s <= 0)
        return;
    const Vector2i size = GetScreenSize();
    const int extent = mDirection == 0 ? size.x - mClipRect[0] - mClipRect[1] : size.y - mClipRect[2] - mClipRect[3];
    const int visible = extent / s;
    first = static_cast<int>(mScroll) / s;
    // The 2 allows for a partly shown item at either end. With item size 20, extent 90 and scroll
    // 19, items 0 to 5 show: first is 0 and end is 0 + 4 + 2 = 6.
    end = std::min(first + visible + 2, mItems.Count());
    first = std::max(first, 0);
    // A scroll past the last item would put end below first; this makes the range empty instead.
    end = std::max(end, first);
}

int CGuiFrame_List::ItemAtPoint(const Vector2i& point)
{
    const int s = GetItemSize();
    if (s <= 0)
        return -1;
    Vector2i pos, size;
    GetScreenRect(pos, size);
    // Distance back from the top edge, or from the right edge when horizontal, which is where item
    // 0 lies. With pos.y 100, height 200, top margin 10 and point.y 250, d is 40; at scroll 30 and
    // item size 20 the index is 70 / 20 = 3.
    const int d = mDirection == 0 ? pos.x + size.x - mClipRect[1] - point.x : pos.y + size.y - mClipRect[3] - point.y;
    return (static_cast<int>(mScroll) + d) / s;
}

void CGuiFrame_List::Update(float dt)
{
    // The engine runs one update with dt 0 from a window resize: no velocity
    // can be taken from it.
    float velocity = 0.0f;
    if (dt > 0.0f)
    {
        velocity = (mScroll - mPreviousScroll) / dt;
        // Stored before the momentum is added, so the next update measures this step as velocity
        // and the list keeps coasting.
        mPreviousScroll = mScroll;
        if (!IsHot() && std::fabs(velocity) > 1.0f)
            mScroll += velocity * dt * kMomentumKeep;
    }
    const Vector2i size = GetScreenSize();
    const int count = mItems.Count();
    int first = 0, end = 0;
    if (mDirection == 1)
    {
        const int h = GetItemSize();
        // Ten items of 20 in a view of 100 can scroll by 100; content that fits cannot scroll.
        const float maxScroll = static_cast<float>(std::max(0, h * count - (size.y - mClipRect[2] - mClipRect[3])));
        // Both values get the same limit, so the next update measures no velocity and the coasting
        // ends at the edge.
        if (mScroll < 0.0f || mScroll > maxScroll)
            mScroll = mPreviousScroll = std::clamp(mScroll, 0.0f, maxScroll);
        GetVisibleRange(first, end);
        for (int i = first; i < end; ++i)
        {
            // y is measured from the list's bottom, so a growing scroll moves the items up. With
            // height 200, top margin 10, h 20 and scroll 0, item 0 starts at 170. Items outside
            // the range keep their old position and are not updated.
            mItems[i]->SetPosPixels(
                Vector2i(mClipRect[0], size.y + static_cast<int>(mScroll) - mClipRect[3] - (i + 1) * h));
            mItems[i]->UpdateTree(dt);
        }
    }
    else if (mDirection == 0)
    {
        const int w = GetItemSize();
        const float maxScroll = static_cast<float>(std::max(0, w * count - (size.x - mClipRect[0] - mClipRect[1])));
        if (mScroll < 0.0f || mScroll > maxScroll)
        {
            if (mWrapAround)
            {
                // Both values shift together so that the speed survives the jump. With maxScroll
                // 300, a scroll of 295 and a momentum step of 10 give 305; adding -300 and 10
                // makes it 15, and the previous 295 becomes 5, still 10 apart.
                const float shift = mScroll < 0.0f ? maxScroll : -maxScroll;
                const float extra = IsHot() ? 0.0f : velocity * dt * kMomentumKeep;
                mScroll = std::clamp(mScroll + shift + extra, 0.0f, maxScroll);
                mPreviousScroll = std::clamp(mPreviousScroll + shift + extra, 0.0f, maxScroll);
            }
            else
                mScroll = mPreviousScroll = std::clamp(mScroll, 0.0f, maxScroll);
        }
        GetVisibleRange(first, end);
        for (int i = first; i < end; ++i)
        {
            // Item 0 lies at the right edge and the following items go to its left.
            mItems[i]->SetPosPixels(
                Vector2i(size.x + static_cast<int>(mScroll) - mClipRect[1] - (i + 1) * w, mClipRect[2]));
            mItems[i]->UpdateTree(dt);
        }
    }
}

void CGuiFrame_List::Draw(bool highlight)
{
    CGuiFrame::Draw(highlight);
    // Sends out the background before the scissor is set, as the second flush sends out the items
    // before it is turned off; batched quads are clipped by the state at the time of the flush.
    Draw2D_Flush();
    Vector2i pos, size;
    GetScreenRect(pos, size);
    const ViewportRect viewport = gRenderer ? gRenderer->GetViewport() : ViewportRect{0, 0, 0, 0};
    if (gRenderer)
    {
        // The frame's rectangle is relative to the viewport, so the viewport's origin is added.
        // Margins larger than the frame give a size of 0, not a negative one.
        gRenderer->SetScissor(viewport.x + pos.x + mClipRect[0], viewport.y + pos.y + mClipRect[2],
                              std::max(0, size.x - mClipRect[0] - mClipRect[1]),
                              std::max(0, size.y - mClipRect[2] - mClipRect[3]));
        gRenderer->EnableScissor(true);
    }
    int first = 0, end = 0;
    GetVisibleRange(first, end);
    // The selected item is drawn with highlight set, which gives it the hot colour and image.
    const int selection = mDirection == 0 ? mSelectionH : mSelection;
    for (int i = first; i < end; ++i)
        mItems[i]->DrawTree(i == selection, nullptr);
    Draw2D_Flush();
    if (gRenderer)
        gRenderer->EnableScissor(false);
}

void CGuiFrame_List::OnPress(const Vector2i& position)
{
    const int index = ItemAtPoint(position);
    // The index can lie past the last item; OnRelease uses that to recognise a click on empty
    // space.
    PressedOfDirection() = index;
    mScrollAtPress = static_cast<int>(mScroll);
    if (mItemPressCallback && index >= 0 && index < mItems.Count())
        mItemPressCallback(mItems[index]);
}

void CGuiFrame_List::OnDrag(const Vector2i& position)
{
    const Vector2i press = mDocument ? mDocument->GetLastPress() : position;
    const int delta = mDirection == 0 ? position.x - press.x : position.y - press.y;
    int& pressed = PressedOfDirection();
    // -1 means that the threshold was passed before or the click was cancelled, so scrolling goes
    // on even when the pointer returns near the press.
    if (pressed != -1 && std::abs(delta) < kDragThreshold)
        return;
    pressed = -1;
    // Taking off the threshold keeps the content from jumping when the drag begins: a scroll of 40
    // at the press and a delta of 25 give 40 + 15 = 55.
    const int past = delta > 0 ? delta - kDragThreshold : (delta < 0 ? delta + kDragThreshold : 0);
    mScroll = static_cast<float>(mScrollAtPress + past);
}

void CGuiFrame_List::OnRelease(const Vector2i& position, bool)
{
    const int index = ItemAtPoint(position);
    // A click needs press and release on the same item. A drag has set the pressed index to -1, so
    // it ends here without selecting.
    if (index != PressedOfDirection() || index < 0)
        return;
    const int count = mItems.Count();
    // A click past the last item clears the selection.
    const bool changed = mDirection == 0 ? SetSelectionHorizontal(index >= count ? -1 : index, true)
                                         : SetSelection(index >= count ? -1 : index, true);
    if (changed && mDocument)
        mDocument->PushEvent(GuiEvent(this, GUI_EVENT_CLICK, 0, 0));
    // Unlike the click event, this also runs for a click on the item that was already selected.
    if (mItemClickCallback && index < count)
        mItemClickCallback(mItems[index]);
    if (mComboBoxOwner)
        SetVisible(false);
}

void CGuiFrame_List::OnHoverReset()
{
    // Cancels the pending click. A drag that goes on afterwards scrolls without waiting for the
    // threshold.
    PressedOfDirection() = -1;
}

void CGuiFrame_List::OnLoseFocus()
{
    if (mComboBoxOwner)
        SetVisible(false);
}

void CGuiFrame_List::WriteTypeKeys(CXmlNode* node) const
{
    node->AddAttributeRect("ClipRect", mClipRect);
    node->AddAttributeInt("Direction", mDirection);
}

void CGuiFrame_List::ReadTypeKeys(const CXmlNode* node)
{
    static const int kNoMargins[4] = {0, 0, 0, 0};
    node->GetAttributeRect("ClipRect", mClipRect, kNoMargins);
    mDirection = node->GetAttributeInt("Direction", 1);
}

}  // namespace Zek
