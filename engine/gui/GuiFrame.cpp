/*
 * Implements the base GUI frame: a tree node with layout keys, look, input and two effect slots.
 * Setters change mLayout and mark the whole subtree dirty; the screen getters run Layout on
 * demand, which asks the parent for its rectangle and so brings the ancestors up to date first.
 * UpdateTree walks the tree, mirroring for the text direction, then running the effect, callback
 * and own update before the children. A frame owns its children and effects, while the document
 * keeps the focus and the hot and hover frames. Effects report their end through OnEffectFinished,
 * which picks the slot to start next.
 */
#include "engine/gui/GuiFrame.h"

#include "engine/core/Localization.h"
#include "engine/core/StrUtils.h"
#include "engine/core/Xml.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiEffect.h"
#include "engine/gui/GuiFrameText.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/Video.h"

#include <memory>

namespace Zek
{

namespace
{
// Pixel values of a layout are kept within a range whose sums cannot overflow an int however deep a tree
// of damaged records nests; no screen comes near it.
constexpr float kMaxPixels = 4194304.0f;

int ToPixels(float v)
{
    // Only NaN differs from itself. It would pass both range checks below and reach the cast,
    // where its result is undefined.
    if (!(v == v))
        return 0;
    if (v > kMaxPixels)
        v = kMaxPixels;
    if (v < -kMaxPixels)
        v = -kMaxPixels;
    // The cast cuts towards zero, so 10.9 becomes 10 and -10.9 becomes -10.
    return static_cast<int>(v);
}

Vector2i ToPixels(float x, float y)
{
    return Vector2i(ToPixels(x), ToPixels(y));
}
}  // namespace

// Both edges count as inside: position 10 with size 20 accepts 10 to 30. Neighbouring rectangles
// therefore share their common edge, and a size of 0 still accepts one point.
bool PointInRect(const Vector2i& point, const Vector2i& pos, const Vector2i& size)
{
    return pos.x <= point.x && point.x <= pos.x + size.x && pos.y <= point.y && point.y <= pos.y + size.y;
}

GuiImage::~GuiImage()
{
    ReleaseTexture();
}

// Clearing the pointer lets this run again without a second release, as when the destructor
// follows an explicit call.
void GuiImage::ReleaseTexture()
{
    if (texture)
        gResourceFactory.ReleaseTexture(&texture);
    texture = nullptr;
}

CGuiFrame::CGuiFrame(CGui* document) : mDocument(document)
{
    // Without a document the uid is 0, so such frames cannot be told apart by uid.
    mUid = document ? static_cast<uint32_t>(document->NextUid()) : 0;
    mKeys[0] = mLayout;
}

// Deletes the whole subtree but does not unlink this frame from its parent. To delete a single
// frame inside a tree use DeleteDescendant, or the parent keeps a dead pointer and deletes it
// again.
CGuiFrame::~CGuiFrame()
{
    // Cleared first, so that an effect ending during the teardown cannot reach the owner through
    // OnEffectFinished.
    mEffectFinishedCallback = nullptr;
    for (GuiEffectSlot& slot : mEffectSlots)
    {
        delete slot.effect;
        slot.effect = nullptr;
    }
    // The focus is given up through SetFocus; the hot frame and the draw list
    // must not keep a pointer to a frame that is gone either.
    if (mDocument)
    {
        if (mDocument->GetFocusFrame() == this)
            mDocument->SetFocus(nullptr);
        mDocument->ForgetFrame(this);
    }
    if (mVideo)
        gResourceFactory.ReleaseVideo(&mVideo);
    for (CGuiFrame* child : mChildren)
        delete child;
    mChildren.FreeStorage();
}

// ---- Flags and state ----

void CGuiFrame::SetFlag(int bit, bool value)
{
    if (value)
        mFlags |= 1u << bit;
    else
        mFlags &= ~(1u << bit);
    // This flag decides in Layout where the size comes from, so the old rectangle no longer holds.
    if (bit == GFF_SIZE_FROM_IMAGE)
        MarkLayoutDirty(this, 2);
}

void CGuiFrame::SetVisible(bool visible)
{
    if (visible)
        mFlags |= 1u << GFF_VISIBLE;
    else
        mFlags &= ~(1u << GFF_VISIBLE);
}

void CGuiFrame::SetEnabled(bool enabled)
{
    if (enabled)
        mFlags |= 1u << GFF_ENABLED;
    else
    {
        mFlags &= ~(1u << GFF_ENABLED);
        // A disabled frame must not stay hot. IsHot is true only with a document, so the pointer
        // needs no check here.
        if (IsHot())
            mDocument->ClearHot();
    }
}

bool CGuiFrame::IsHot() const
{
    return mDocument && mDocument->GetHotFrame() == this;
}

// While any frame is hot nothing counts as hovered, not even the hot frame itself. A disabled
// ancestor also rules it out.
bool CGuiFrame::IsHovered() const
{
    return mDocument && mDocument->GetHoverFrame() == this && !mDocument->GetHotFrame() && IsEnabledInTree();
}

bool CGuiFrame::IsPressed() const
{
    return IsHot() && mDocument->IsPressedState();
}

bool CGuiFrame::IsAncestorPressed() const
{
    for (const CGuiFrame* p = mParent; p; p = p->mParent)
        if (p->IsPressed())
            return true;
    return false;
}

// One disabled frame on the way up to the root disables the whole branch below it, whatever the
// children's own flags say.
bool CGuiFrame::IsEnabledInTree() const
{
    for (const CGuiFrame* f = this; f; f = f->mParent)
        if (!f->HasFlag(GFF_ENABLED))
            return false;
    return true;
}

// ---- Names and tree ----

void CGuiFrame::SetName(const char* name)
{
    mName = name ? name : "";
    // The hash must follow every name change, since FindChild rejects a frame on the hash before
    // comparing the text.
    mNameHash = StrHashNoCase(mName.GetBuffer());
}

// From here on the parent owns the child and deletes it in its destructor.
void CGuiFrame::AddChild(CGuiFrame* parent, CGuiFrame* child)
{
    child->mParent = parent;
    parent->mChildren.Add(child);
}

// Depth first, starting with this frame, so the result can be the frame itself. Case is ignored,
// and a null name is searched for as an empty one.
CGuiFrame* CGuiFrame::FindChild(const char* name, int type)
{
    const uint32_t hash = StrHashNoCase(name ? name : "");
    if ((type == GUI_ANY || type == GetType()) && mNameHash == hash && mName.CompareNoCase(name ? name : "") == 0)
        return this;
    for (CGuiFrame* child : mChildren)
        if (CGuiFrame* found = child->FindChild(name, type))
            return found;
    return nullptr;
}

// Looks among the direct children first, then in each branch. The frame is only unlinked, so the
// caller becomes responsible for deleting it.
bool CGuiFrame::RemoveDescendant(CGuiFrame* target)
{
    const int index = mChildren.IndexOf(target);
    if (index >= 0)
    {
        mChildren.RemoveAtShift(index);
        return true;
    }
    for (CGuiFrame* child : mChildren)
        if (child->RemoveDescendant(target))
            return true;
    return false;
}

bool CGuiFrame::DeleteDescendant(CGuiFrame* target)
{
    // Unlinking comes before the delete, and a target outside this subtree is left alone.
    if (!RemoveDescendant(target))
        return false;
    delete target;
    return true;
}

CGuiFrame* CGuiFrame::Duplicate()
{
    if (!mDocument)
        return nullptr;
    auto doc = std::make_unique<CXmlDocument>();
    // The copy goes through the XML form, so it receives what Write stores. The temporary document
    // must live until the frame has been created from the element.
    CXmlNode* element = Write(*doc);
    CGuiFrame* copy = mDocument->CreateFrameFromElement(element, false);
    if (copy)
        copy->SetActiveKey(mActiveKey);
    return copy;
}

// ---- Layout ----

Vector2i CGuiFrame::GetScreenPos()
{
    if (mLayoutDirty)
        Layout();
    return mScreenPos;
}

Vector2i CGuiFrame::GetScreenSize()
{
    if (mLayoutDirty)
        Layout();
    return mScreenSize;
}

void CGuiFrame::GetScreenRect(Vector2i& pos, Vector2i& size)
{
    if (mLayoutDirty)
        Layout();
    pos = mScreenPos;
    size = mScreenSize;
}

// Changes the live layout only. SaveLayoutKey must follow if the value is to survive the next
// SetActiveKey or ApplyLayoutKey.
void CGuiFrame::SetPosKey(const Vector2& pos)
{
    mLayout.pos = pos;
    MarkLayoutDirty(this, 1);
}

void CGuiFrame::SetSizeKey(const Vector2& size)
{
    mLayout.size = size;
    MarkLayoutDirty(this, 2);
}

// Flips the unit or anchor bit without converting the stored numbers. The result tells
// SetPosRelative and SetSizeRelative whether a conversion is due.
bool CGuiFrame::SetKeyFlag(int bit, bool value)
{
    if (mLayout.TestFlag(bit) == value)
        return false;
    if (value)
        mLayout.flags |= 1u << bit;
    else
        mLayout.flags &= ~(1u << bit);
    MarkLayoutDirty(this, bit == GKF_REL_SIZE ? 2 : 1);
    return true;
}

// A root frame measures against the renderer. Both sides are at least 1, because callers divide by
// them.
Vector2i CGuiFrame::GetParentSize() const
{
    Vector2i size(1, 1);
    if (mParent)
        size = mParent->GetScreenSize();
    else if (gRenderer)
        size = gRenderer->GetSize();
    if (size.x < 1)
        size.x = 1;
    if (size.y < 1)
        size.y = 1;
    return size;
}

Vector2i CGuiFrame::GetPosPixels() const
{
    if (!mLayout.TestFlag(GKF_REL_POS))
        return ToPixels(mLayout.pos.x, mLayout.pos.y);
    const Vector2i ps = GetParentSize();
    // A relative position is a fraction of the parent: 0.25 in a parent 800 wide gives 200 pixels.
    return ToPixels(mLayout.pos.x * static_cast<float>(ps.x), mLayout.pos.y * static_cast<float>(ps.y));
}

Vector2i CGuiFrame::GetSizePixels() const
{
    if (!mLayout.TestFlag(GKF_REL_SIZE))
        return ToPixels(mLayout.size.x, mLayout.size.y);
    const Vector2i ps = GetParentSize();
    return ToPixels(mLayout.size.x * static_cast<float>(ps.x), mLayout.size.y * static_cast<float>(ps.y));
}

// The inverse of GetPosPixels: 200 pixels in a parent 800 wide is stored as 0.25 when the key is
// relative.
void CGuiFrame::SetPosPixels(const Vector2i& pos)
{
    if (mLayout.TestFlag(GKF_REL_POS))
    {
        const Vector2i ps = GetParentSize();
        SetPosKey(Vector2(static_cast<float>(pos.x) / static_cast<float>(ps.x),
                          static_cast<float>(pos.y) / static_cast<float>(ps.y)));
    }
    else
        SetPosKey(Vector2(pos.x, pos.y));
}

void CGuiFrame::SetSizePixels(const Vector2i& size)
{
    if (mLayout.TestFlag(GKF_REL_SIZE))
    {
        const Vector2i ps = GetParentSize();
        SetSizeKey(Vector2(static_cast<float>(size.x) / static_cast<float>(ps.x),
                           static_cast<float>(size.y) / static_cast<float>(ps.y)));
    }
    else
        SetSizeKey(Vector2(size.x, size.y));
}

void CGuiFrame::SetPosRelative(bool relative)
{
    // Without a change of unit the numbers must stay, or they would be scaled a second time.
    // SetKeyFlag has already marked the subtree dirty, so the position can be written directly
    // below.
    if (!SetKeyFlag(GKF_REL_POS, relative))
        return;
    const Vector2i ps = GetParentSize();
    const Vector2 scale(static_cast<float>(ps.x), static_cast<float>(ps.y));
    if (relative)
        mLayout.pos = Vector2(mLayout.pos.x / scale.x, mLayout.pos.y / scale.y);
    else
        mLayout.pos = mLayout.pos * scale;
}

void CGuiFrame::SetSizeRelative(bool relative)
{
    if (!SetKeyFlag(GKF_REL_SIZE, relative))
        return;
    const Vector2i ps = GetParentSize();
    const Vector2 scale(static_cast<float>(ps.x), static_cast<float>(ps.y));
    if (relative)
        mLayout.size = Vector2(mLayout.size.x / scale.x, mLayout.size.y / scale.y);
    else
        mLayout.size = mLayout.size * scale;
}

// Turns a position counted from the parent's left and bottom edges into the offset that Layout
// needs for the current anchors. With a parent 800 wide, a frame 100 wide and 50 wanted, the key
// becomes 50 for left, 650 for right and -300 for centred. The two methods must change together.
void CGuiFrame::ResolveAnchor(const Vector2i& offset)
{
    const Vector2i ps = GetParentSize();
    const Vector2i size = GetScreenSize();
    const Vector2i wanted = ToPixels(static_cast<float>(offset.x), static_cast<float>(offset.y));
    Vector2i pos = wanted;
    if (HasKeyFlag(GKF_LEFT))
        pos.x = wanted.x;
    else if (HasKeyFlag(GKF_RIGHT))
        pos.x = ps.x - size.x - wanted.x;
    else
        pos.x = wanted.x - (ps.x - size.x) / 2;
    if (HasKeyFlag(GKF_BOTTOM))
        pos.y = wanted.y;
    else if (HasKeyFlag(GKF_TOP))
        pos.y = ps.y - size.y - wanted.y;
    else
        pos.y = wanted.y - (ps.y - size.y) / 2;
    SetPosPixels(pos);
}

void CGuiFrame::SaveLayoutKey()
{
    mKeys[mActiveKey] = mLayout;
}

// Clamps to the keys in use, then reloads mLayout, so edits not stored with SaveLayoutKey are
// lost.
void CGuiFrame::SetActiveKey(int index)
{
    if (index > mKeyCount - 1)
        index = mKeyCount - 1;
    if (index < 0)
        index = 0;
    mActiveKey = static_cast<uint8_t>(index);
    ApplyLayoutKey(-1);
}

// An index out of range, such as -1, means the active key. Applying another key does not make it
// active, so a later SaveLayoutKey would write that layout over the active one.
void CGuiFrame::ApplyLayoutKey(int index)
{
    if (index < 0 || index >= kGuiMaxLayoutKeys)
        index = mActiveKey;
    mLayout = mKeys[index];
    MarkLayoutDirty(this, 2);
}

// Goes through all descendants, since their rectangles derive from this one. Bit 2 in flags means
// the size may have changed and drops the text as well; a mere move passes 1.
void CGuiFrame::MarkLayoutDirty(CGuiFrame* frame, int flags)
{
    frame->mLayoutDirty = true;
    if (flags & 2)
        frame->InvalidateText();
    for (CGuiFrame* child : frame->mChildren)
        MarkLayoutDirty(child, flags);
}

void CGuiFrame::Layout()
{
    // 1. The size: the first image's pixel size when sized from the image, else
    // the keys.
    Vector2i size(0, 0);
    bool fromImage = false;
    if (HasFlag(GFF_SIZE_FROM_IMAGE) && (mImages[0].texture || mImages[1].texture))
    {
        // The lowest loaded index wins, so image 0 goes before image 1.
        for (int i = 0; i < 3; ++i)
            if (mImages[i].texture)
            {
                size = ToPixels(static_cast<float>(mImages[i].size.x), static_cast<float>(mImages[i].size.y));
                fromImage = true;
                break;
            }
    }
    if (!fromImage)
        size = GetSizePixels();
    // Cleared before the rest, so getters called on this frame from here on do not enter Layout
    // again, and a mark set meanwhile is not lost.
    mLayoutDirty = false;

    Vector2i offset = GetPosPixels();
    Vector2i scaled = size;
    const bool anchoredX = HasKeyFlag(GKF_LEFT) || HasKeyFlag(GKF_RIGHT);
    const bool anchoredY = HasKeyFlag(GKF_BOTTOM) || HasKeyFlag(GKF_TOP);
    // A pressed frame grows about its centre.
    if (!fromImage && mHotResize != 0 && IsPressed())
    {
        // With 50, a frame 100 wide becomes 150 and an anchored offset drops by 25, so it grows
        // equally to both sides. Centred axes need no shift, as the formulas below already use the
        // scaled size.
        const float scale = 1.0f + static_cast<float>(mHotResize) / 100.0f;
        scaled = ToPixels(static_cast<float>(size.x) * scale, static_cast<float>(size.y) * scale);
        if (anchoredX)
            offset.x -= (scaled.x - size.x) / 2;
        if (anchoredY)
            offset.y -= (scaled.y - size.y) / 2;
    }

    // Without a parent the anchors play no part and the offset is the screen position itself.
    if (mParent)
    {
        const Vector2i P = mParent->GetScreenPos();
        const Vector2i S = mParent->GetScreenSize();
        float textScale = 1.0f;
        if (mParent->mHotResize != 0 && mParent->IsPressed())
        {
            // A pressed parent scales its direct children too, on top of any scaling of their own.
            textScale = 1.0f + static_cast<float>(mParent->mHotResize) / 100.0f;
            scaled = ToPixels(static_cast<float>(scaled.x) * textScale, static_cast<float>(scaled.y) * textScale);
        }
        // Set even when the scale is 1, so the text returns to its normal size after the press.
        if (GetType() == GUI_TEXT)
            static_cast<CGuiFrame_Text*>(this)->SetTextScale(textScale);
        // Anchored offsets count inwards from their edge. With a parent at 100, 800 wide, a frame
        // 200 wide and offset 10, left gives 110, right 690 and centred 410.
        if (HasKeyFlag(GKF_LEFT))
            mScreenPos.x = P.x + offset.x;
        else if (HasKeyFlag(GKF_RIGHT))
            mScreenPos.x = P.x + (S.x - scaled.x) - offset.x;
        else
            mScreenPos.x = P.x + (S.x - scaled.x) / 2 + offset.x;
        if (HasKeyFlag(GKF_BOTTOM))
            mScreenPos.y = P.y + offset.y;
        else if (HasKeyFlag(GKF_TOP))
            mScreenPos.y = P.y + (S.y - scaled.y) - offset.y;
        else
            mScreenPos.y = P.y + (S.y - scaled.y) / 2 + offset.y;
    }
    else
        mScreenPos = offset;
    mScreenSize = scaled;
}

void CGuiFrame::MirrorLayout()
{
    auto mirror = [](GuiLayoutKey& key)
    {
        const bool left = key.TestFlag(GKF_LEFT);
        const bool right = key.TestFlag(GKF_RIGHT);
        // Only a centred offset has a direction to turn round; an anchored one counts inwards and
        // stays valid once the anchors are swapped.
        if (!left && !right)
            key.pos.x = -key.pos.x;
        key.flags &= ~((1u << GKF_LEFT) | (1u << GKF_RIGHT));
        if (left)
            key.flags |= 1u << GKF_RIGHT;
        if (right)
            key.flags |= 1u << GKF_LEFT;
    };
    mirror(mLayout);
    // The stored keys are mirrored as well, or the next SetActiveKey would bring back the old
    // side.
    for (GuiLayoutKey& key : mKeys)
        mirror(key);
    const bool wasMirrored = mMirrored;
    mMirrored = !mMirrored;
    if (!wasMirrored)
        MirrorText();
    else
        UnmirrorText();
    MarkLayoutDirty(this, 2);
}

// ---- Look ----

void CGuiFrame::SetColor(const Color& color, int mask)
{
    if (mask & 1)
        mColors.base = color;
    if (mask & 2)
        mColors.hot = color;
    if (mask & 4)
        mColors.disabled = color;
    if (mask & 8)
        mColors.checked = color;
}

Color CGuiFrame::GetColor(int which) const
{
    // Takes a single bit, unlike SetColor; a combined mask falls through to the base colour.
    switch (which)
    {
    case 2:
        return mColors.hot;
    case 4:
        return mColors.disabled;
    case 8:
        return mColors.checked;
    default:
        return mColors.base;
    }
}

void CGuiFrame::SetImage(const char* name, int index, bool relativeToDocument)
{
    if (index < 0 || index > 3)
        return;
    GuiImage& image = mImages[index];
    if (mDocument)
        mDocument->LoadImage(name, image, relativeToDocument);
    else
    {
        // With no document to load through, only the name is kept and the old texture is dropped.
        image.ReleaseTexture();
        image.name = name ? name : "";
    }
    // An image size may be the frame's size.
    if (HasFlag(GFF_SIZE_FROM_IMAGE))
        MarkLayoutDirty(this, 2);
}

void CGuiFrame::SetVideo(const char* name)
{
    if (mVideo)
        gResourceFactory.ReleaseVideo(&mVideo);
    mVideo = nullptr;
    // A null or empty name just removes the current video.
    if (!name || !name[0])
        return;
    const CStrL path = mDocument ? mDocument->ResolveFromGui(name) : CStrL(name);
    mVideo = gResourceFactory.GetVideo(path.GetBuffer());
}

int CGuiFrame::GetCornerRadius()
{
    const Vector2i size = GetScreenSize();
    const int half = (size.x < size.y ? size.x : size.y) / 2;
    const int r = mCornerRadius;
    // Half the shorter side is the limit: a 100 by 40 frame with radius 30 gets 20. A size without
    // room gives 0.
    return r < half ? r : (half > 0 ? half : 0);
}

// ---- Input ----

bool CGuiFrame::ContainsPoint(const Vector2i& point)
{
    Vector2i pos, size;
    GetScreenRect(pos, size);
    if (!PointInRect(point, pos, size))
        return false;
    if (mCornerRadius == 0 || mRoundCorners == 0)
        return true;
    const int r = GetCornerRadius();
    const int left = pos.x + r, right = pos.x + size.x - r;
    const int bottom = pos.y + r, top = pos.y + size.y - r;
    // Clamping to the rectangle inset by the radius finds the nearest corner centre. If either
    // axis stays strictly between its limits, the point is not in a corner and the plain rectangle
    // test decides.
    const int cx = point.x < left ? left : (point.x > right ? right : point.x);
    const int cy = point.y < bottom ? bottom : (point.y > top ? top : point.y);
    int corner = 0;
    if (cx == right && cy == top)
        corner = 1;
    else if (cx == left && cy == top)
        corner = 2;
    else if (cx == left && cy == bottom)
        corner = 4;
    else if (cx == right && cy == bottom)
        corner = 8;
    if (corner == 0 || !(mRoundCorners & corner))
        return true;
    // For a 100 by 100 frame at 0, 0 with radius 20, point 5, 5 gives 225 + 225 = 450, above 400
    // and outside, while 6, 6 gives 392 and is inside. The 64-bit type keeps the squares from
    // overflowing.
    const int64_t dx = point.x - cx, dy = point.y - cy;
    return dx * dx + dy * dy <= static_cast<int64_t>(r) * r;
}

static uint64_t PackPosition(const Vector2i& p)
{
    // x takes the low 32 bits and y the high ones. The step through uint32_t stops a negative x
    // from spreading its sign into y.
    return static_cast<uint64_t>(static_cast<uint32_t>(p.x)) |
           (static_cast<uint64_t>(static_cast<uint32_t>(p.y)) << 32);
}

void CGuiFrame::PushFrameEvent(int type, int x, int y)
{
    // A frame without a document has no queue, so the event is dropped.
    if (mDocument)
        mDocument->PushEvent(GuiEvent(this, type, x, y));
}

void CGuiFrame::OnPress(const Vector2i& position)
{
    // A callback replaces the queued event; the two are never sent together.
    if (mEventCallback)
        mEventCallback(this, GUI_CB_PRESS, PackPosition(position));
    else
        PushFrameEvent(GUI_EVENT_PRESS, position.x, position.y);
}

void CGuiFrame::OnRelease(const Vector2i& position, bool)
{
    if (mEventCallback)
        mEventCallback(this, GUI_CB_RELEASE, PackPosition(position));
    else
        PushFrameEvent(GUI_EVENT_CLICK, 0, 0);
}

void CGuiFrame::OnDrag(const Vector2i& position)
{
    if (mEventCallback)
        mEventCallback(this, GUI_CB_DRAG, PackPosition(position));
    else
        PushFrameEvent(GUI_EVENT_DRAG, position.x, position.y);
}

// ---- Per frame ----

void CGuiFrame::UpdateTree(float dt)
{
    // Checked before visibility, so a hidden frame mirrors too. Its children are not visited until
    // it is shown and catch up then.
    if (Localization_IsRightToLeft() != mMirrored)
        MirrorLayout();
    if (!IsVisible())
        return;
    GuiEffectSlot& slot = mEffectSlots[mCurrentEffect];
    // The effect may finish inside this call and change mCurrentEffect through OnEffectFinished,
    // so do not rely on the slot being current afterwards.
    if (mEffectRunning && slot.effect && !slot.finished)
        slot.effect->Update(dt);
    if (mUpdateCallback)
        mUpdateCallback(this);
    Update(dt);
    // Callbacks may add or remove children: the count is read on every step.
    for (int i = 0; i < mChildren.Count(); ++i)
        mChildren[i]->UpdateTree(dt);
}

void CGuiFrame::InvalidateTextTree()
{
    if (GetType() == GUI_TEXT)
        InvalidateText();
    for (CGuiFrame* child : mChildren)
        child->InvalidateTextTree();
}

// ---- Effects ----

void CGuiFrame::TryStartEffect(CGuiFrame* trigger)
{
    if (mEffectRunning)
        return;
    for (GuiEffectSlot& slot : mEffectSlots)
    {
        if (slot.slot != mCurrentEffect || slot.finished || !slot.effect)
            continue;
        // A refused start leaves the chain as it was, so the next trigger tries the same slot
        // again.
        if (slot.effect->Start(trigger))
            mEffectRunning = true;
        return;
    }
}

void CGuiFrame::ReverseCurrentEffect()
{
    GuiEffectSlot& slot = mEffectSlots[mCurrentEffect];
    if (mEffectRunning && slot.effect && !slot.finished)
        slot.effect->ResetForReverse();
}

void CGuiFrame::OnEffectFinished(int effectId)
{
    // An id other than 0 or 1 marks no slot, but the running state is still ended below.
    if (effectId >= 0 && effectId <= 1)
        mEffectSlots[effectId].finished = true;
    mEffectRunning = false;
    // After slot 1 the chain returns to slot 0. After slot 0 it moves on to slot 1 if that holds
    // an unfinished effect, which then waits for another TryStartEffect; otherwise slot 0 is
    // cleared for reuse.
    if (mCurrentEffect >= 1)
        ResetEffectChain();
    else if (mEffectSlots[1].effect && !mEffectSlots[1].finished)
        mCurrentEffect = 1;
    else
        mEffectSlots[mCurrentEffect].finished = false;
    // Called last, so the callback sees the new chain state and may start the next effect.
    if (mEffectFinishedCallback)
        mEffectFinishedCallback(effectId);
}

// Resets the frame's bookkeeping only; the effects themselves are not told.
void CGuiFrame::ResetEffectChain()
{
    mCurrentEffect = 0;
    mEffectSlots[0].finished = false;
    mEffectSlots[1].finished = false;
    mEffectRunning = false;
}

void CGuiFrame::CaptureEffectBaseLayouts()
{
    for (GuiEffectSlot& slot : mEffectSlots)
        if (slot.effect)
            slot.effect->CaptureBaseLayout();
}

void CGuiFrame::ResolveEffects()
{
    for (GuiEffectSlot& slot : mEffectSlots)
        if (slot.effect)
            slot.effect->ResolveFrames(mDocument);
}

// Returns the last matching slot, or -1. With the same type in both slots the result is 1 and the
// count 2.
int CGuiFrame::FindEffectByType(int type, int* count) const
{
    int last = -1, n = 0;
    for (int k = 0; k < 2; ++k)
        if (mEffectSlots[k].effect && mEffectSlots[k].effect->mTypeCode == type)
        {
            last = k;
            ++n;
        }
    if (count)
        *count = n;
    return last;
}

// Takes the first free slot and owns the effect from then on. On false both slots are taken and
// the effect still belongs to the caller.
bool CGuiFrame::PlaceEffect(CEffect* effect)
{
    for (int k = 0; k < 2; ++k)
    {
        if (mEffectSlots[k].effect)
            continue;
        mEffectSlots[k].effect = effect;
        mEffectSlots[k].slot = k;
        // The callback holds a bare pointer to this frame, so the effect must not outlive it; the
        // destructor deletes both.
        effect->mFinishedCallback = [this](int id) { OnEffectFinished(id); };
        ++mEffectsCreated;
        return true;
    }
    return false;
}

}  // namespace Zek
