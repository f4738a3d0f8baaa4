// A document's input routing: engine input events become presses, releases,
// drags, keys and wheel turns of its frames, and the frames tell the owner what
// happened through the event ring.

#include "engine/framework/Input.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiEffect.h"

namespace Zek
{

namespace
{
bool CurrentEffectReversing(CGuiFrame* f)
{
    const CEffect* effect = f->GetCurrentEffectSlot().effect;
    return effect && effect->mReversing;
}

// True if the frame passes its trigger on and the parent's current effect waits for this kind: 0
// is asked for on a press, 1 on a release.
bool ParentTakesTrigger(CGuiFrame* f, int activationType)
{
    CGuiFrame* parent = f->GetParent();
    return f->CanTriggerParentEffect() && parent && parent->HasEffects() &&
           parent->GetCurrentEffectSlot().activationType == activationType;
}
}  // namespace

bool CGui::HandleInput(const InputEvent& event)
{
    if (!mInputEnabled)
        return false;
    // The range test relies on the mouse button and move events having consecutive values.
    if (event.type >= INPUT_LBUTTON_DOWN && event.type <= INPUT_MOUSE_MOVE)
        mCursorTimer = kGuiCursorSeconds;
    const Vector2i point(event.x, event.y);
    switch (event.type)
    {
    case INPUT_LBUTTON_DOWN:
        OnPress(point);
        // Read after the callbacks, so a press whose frame was dropped meanwhile counts as not
        // taken.
        return mHot != nullptr;
    case INPUT_LBUTTON_UP:
        return OnRelease(point);
    case INPUT_MOUSE_MOVE:
        return OnMove(point);
    case INPUT_CHAR:
        if (!mFocus)
            return false;
        mFocus->OnKey(event.code, false);
        return true;
    case INPUT_KEY_DOWN:
        if (!mFocus)
            return false;
        // Text arrives through INPUT_CHAR; only these two keys are passed on as keys. The others
        // are still taken, so the owner doesn't act on them while a frame has the focus.
        if (event.code == KEY_BACKSPACE || event.code == KEY_ENTER)
            mFocus->OnKey(event.code, true);
        return true;
    case INPUT_MOUSE_WHEEL:
    {
        // The owner sees the wheel too.
        const Vector2i pointer(gInputState.mouseX, gInputState.mouseY);
        if (CGuiFrame* f = HitTest(pointer))
            f->OnScroll(pointer, event.code);
        return false;
    }
    default:
        return false;
    }
}

CGuiFrame* CGui::HitTest(const Vector2i& point)
{
    const TArray<CGuiFrame*>& list = mDrawLists[0];
    // Walks from the end, so the later entry wins where frames overlap.
    for (int i = list.Count() - 1; i >= 0; --i)
    {
        CGuiFrame* f = list[i];
        if (f->HasFlag(GFF_ENABLED) && f->HasFlag(GFF_INTERACTIVE) && f->ContainsPoint(point))
            return f;
    }
    return nullptr;
}

void CGui::OnPress(const Vector2i& point)
{
    mHot = HitTest(point);
    mHover = mHot;
    if (!mHot)
        return;
    CGuiFrame* hot = mHot;
    // A double click needs the very same pixel as the last single press, within the time limit.
    if (point.x == mLastPress.x && point.y == mLastPress.y && mDoubleClickTimer < kGuiDoubleClickSeconds)
    {
        mDoubleClickTimer = 0.0f;
        hot->OnDoubleClick(point);
    }
    else
    {
        mDoubleClickTimer = 0.0f;
        mLastPress = point;
        mPressed = true;
        hot->OnPress(point);
    }
    // The callbacks may have destroyed the frame.
    if (mHot != hot)
        return;
    CGuiFrame::MarkLayoutDirty(hot, 2);
    if (hot->HasEffects() && hot->GetCurrentEffectSlot().activationType == 0 && hot->CanTriggerEffect())
        hot->TryStartEffect(hot);
    if (ParentTakesTrigger(hot, 0))
        hot->GetParent()->TryStartEffect(hot);
}

bool CGui::OnRelease(const Vector2i& point)
{
    // The press hit no frame, or its frame was dropped since: the focus is cleared and the owner
    // gets the event.
    if (!mHot)
    {
        SetFocus(nullptr);
        return false;
    }
    CGuiFrame* f = mHot;
    // Cleared before the callbacks, so whatever they call finds no frame held.
    mHot = nullptr;
    Vector2i pos, size;
    f->GetScreenRect(pos, size);
    const bool inside = PointInRect(point, pos, size);
    if (inside)
    {
        // Focus moves first, so OnRelease already runs with the frame focused.
        SetFocus(f);
        f->OnRelease(point, true);
    }
    else
        f->OnRelease(point, false);
    CGuiFrame::MarkLayoutDirty(f, 2);
    // A release outside starts no effect, yet it is taken because the press belonged to this
    // frame.
    if (!inside)
        return true;
    if (f->HasEffects())
    {
        // OnMove may have begun the reversal already when the pointer left the frame. The slot is
        // looked up afresh afterwards for the release trigger.
        if (!CurrentEffectReversing(f))
            f->ReverseCurrentEffect();
        if (f->GetCurrentEffectSlot().activationType == 1 && f->CanTriggerEffect())
            f->TryStartEffect(f);
    }
    if (ParentTakesTrigger(f, 1))
        f->GetParent()->TryStartEffect(f);
    return true;
}

bool CGui::OnMove(const Vector2i& point)
{
    // Hovering is only looked at (for the hover look); the move is not taken.
    if (!mHot)
    {
        mHover = HitTest(point);
        return false;
    }
    CGuiFrame* hot = mHot;
    Vector2i pos, size;
    hot->GetScreenRect(pos, size);
    const bool inside = PointInRect(point, pos, size);
    mPressed = inside;
    CGuiFrame::MarkLayoutDirty(hot, 2);
    hot->OnDrag(point);
    // OnDrag may have changed mHot, hence the comparison before the frame is used again. The
    // reversing test keeps further moves outside from reversing the effect a second time.
    if (mHot == hot && !inside && hot->HasEffects() && !CurrentEffectReversing(hot))
        hot->ReverseCurrentEffect();
    return true;
}

void CGui::SetFocus(CGuiFrame* frame)
{
    mCaretTimer = 0.0f;
    // The old frame is told while mFocus still points to it. Focusing the same frame again skips
    // this but repeats OnFocus.
    if (mFocus && mFocus != frame)
        mFocus->OnLoseFocus();
    mFocus = frame;
    if (frame)
        frame->OnFocus();
}

void CGui::SetInputEnabled(bool enabled)
{
    mInputEnabled = enabled;
    // A held frame is let go without an OnRelease call; the focus stays.
    if (!enabled)
        mHot = mHover = nullptr;
}

bool CGui::PushEvent(const GuiEvent& event)
{
    // One slot always stays free, because equal read and write positions mean an empty ring. A
    // full ring refuses the new event and keeps the old ones.
    if (GetQueuedEventCount() >= kGuiEventRing - 1)
        return false;
    mEvents[mEventWrite] = event;
    mEventWrite = (mEventWrite + 1) % kGuiEventRing;
    return true;
}

GuiEvent* CGui::PopEvent()
{
    if (mEventRead == mEventWrite)
        return nullptr;
    // Points into the ring itself, so the caller must be done with it before later pushes reuse
    // the slot.
    GuiEvent* event = &mEvents[mEventRead];
    mEventRead = (mEventRead + 1) % kGuiEventRing;
    return event;
}

int CGui::GetQueuedEventCount() const
{
    // Negative once the write position has wrapped: in a ring of 8, write 1 and read 3 give -2,
    // hence 6 events.
    const int n = mEventWrite - mEventRead;
    return n < 0 ? n + kGuiEventRing : n;
}

}  // namespace Zek
