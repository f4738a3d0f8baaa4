#pragma once
// The element of the retained-mode GUI. Every screen is a tree of frames owned
// by one document (CGui): a frame is a rectangle laid out relative to its
// parent by one of up to eight stored layout keys, drawn as a colour, an image,
// a nine-patch, a rounded rectangle or a video, hit-tested and fed pointer and
// key input by its document, animated by at most two effects, and stored as one
// element of a ".gui" file.
//
// Coordinates are whole pixels of the render target, origin at the bottom-left
// corner, y up. Layout is lazy: setters mark the frame and its subtree dirty,
// and the next query of a screen position or size lays the frame out (its
// parent first). Main thread only.

#include "engine/core/Array.h"
#include "engine/core/Color.h"
#include "engine/core/Str.h"
#include "engine/core/Vector.h"

#include <cstdint>
#include <functional>

class Texture;
class Video;

namespace Zek
{
class CEffect;
class CGui;
class CGuiFrame;
class CXmlDocument;
class CXmlNode;

// Type codes; 0 means any type in searches.
enum GuiFrameType
{
    GUI_ANY = 0,
    GUI_FRAME = 1,
    GUI_TEXT = 2,
    GUI_LIST = 3,
    GUI_CHECKBOX = 4,
    GUI_EDITBOX = 5,
    GUI_COMBOBOX = 6,
};

// Bits of the frame flag word ("FrameFlags").
enum GuiFrameFlag
{
    GFF_EDITOR_ONLY = 0,      // never created from a record
    GFF_LEGACY = 1,           // a version 5+ reader clears it together with GFF_DRAWS
    GFF_SIZE_FROM_IMAGE = 2,  // laid out at the size of its image
    GFF_INTERACTIVE = 3,      // considered by the hit test
    GFF_VISIBLE = 4,
    GFF_ENABLED = 5,
    GFF_DRAWS = 6,             // the document calls Draw for it
    GFF_LEGACY_BLEND = 7,      // blend kind "Blend"
    GFF_LEGACY_LEFT = 8,       // 8..11: version 3-4 anchors left, right, bottom, top
    GFF_LEGACY_REL_SIZE = 12,  // version 3-4 relative size
    GFF_LEGACY_REL_POS = 13,   // version 3-4 relative position
    GFF_CHECKED = 14,
};
constexpr uint32_t kGuiDefaultFrameFlags = 0x74;

// Bits of a layout key's flags. With neither horizontal anchor the x offset is
// from the parent's centre, likewise for y.
enum GuiKeyFlag
{
    GKF_LEFT = 0,
    GKF_RIGHT = 1,
    GKF_BOTTOM = 2,
    GKF_TOP = 3,
    GKF_REL_POS = 4,   // the position is a fraction of the parent's size
    GKF_REL_SIZE = 5,  // the size is a fraction of the parent's size
};
constexpr uint32_t kGuiDefaultKeyFlags = 5;
constexpr int kGuiMaxLayoutKeys = 8;

// Blend kinds of a frame (the material blend kinds).
enum GuiBlendKind
{
    GUI_BLEND_OPAQUE = 0,
    GUI_BLEND_BLEND = 1,
    GUI_BLEND_ADD = 2,
    GUI_BLEND_MUL = 3,
    GUI_BLEND_CUSTOM = 4,
};

// Ids a frame's event callback receives.
enum GuiCallbackId
{
    GUI_CB_PRESS = 8,
    GUI_CB_RELEASE = 9,
    GUI_CB_DRAG = 11,
};

// One layout of a frame. Values that are not relative are pixels stored as
// floats.
struct GuiLayoutKey
{
    Vector2 pos{0.0f, 0.0f};
    Vector2 size{50.0f, 50.0f};
    uint32_t flags = kGuiDefaultKeyFlags;

    bool TestFlag(int bit) const { return (flags >> bit) & 1u; }
    bool operator==(const GuiLayoutKey& o) const
    {
        return pos.x == o.pos.x && pos.y == o.pos.y && size.x == o.size.x && size.y == o.size.y && flags == o.flags;
    }
};

// One state image: a texture reference (released through gResourceFactory) with
// the sub-rectangle it shows, as an atlas entry or a whole texture.
struct GuiImage
{
    GuiImage() = default;
    ~GuiImage();
    GuiImage(const GuiImage&) = delete;
    GuiImage& operator=(const GuiImage&) = delete;

    // Drops the texture reference; the name stays.
    void ReleaseTexture();

    CStr name;
    Texture* texture = nullptr;
    Vector2i size{0, 0};
    Vector2 uv0{0.0f, 0.0f};
    Vector2 uv1{1.0f, 1.0f};
};

struct GuiColors
{
    Color base{255, 255, 255, 255};
    Color top{255, 255, 255, 255};  // the upper colour of a vertical gradient
    Color hot{255, 255, 255, 255};
    Color checked{255, 255, 255, 255};
    Color disabled{255, 255, 255, 128};
    bool gradient = false;
};

struct GuiEffectSlot
{
    CEffect* effect = nullptr;  // owned
    int slot = -1;              // 0 or 1 once an effect is placed
    int activationType = 0;     // 0 on press, 1 on release
    bool finished = false;
};

// What a frame shows in its current state: colour A along the bottom edge, B
// along the top.
struct GuiStateLook
{
    Texture* texture = nullptr;
    Color a{255, 255, 255, 255};
    Color b{255, 255, 255, 255};
};

struct GuiRect
{
    float x, y, w, h;
};

// Bounds included on every side.
bool PointInRect(const Vector2i& point, const Vector2i& pos, const Vector2i& size);

class CGuiFrame
{
public:
    using UpdateCallback = std::function<void(CGuiFrame*)>;
    using DrawCallback = std::function<void(CGuiFrame*, bool highlight)>;
    // (frame, GuiCallbackId, position packed as x in the low and y in the high 32
    // bits)
    using EventCallback = std::function<void(CGuiFrame*, int id, uint64_t arg)>;
    using EffectFinishedCallback = std::function<void(int effectId)>;

    explicit CGuiFrame(CGui* document);
    // Clears the document's focus and hot frame when they are this frame, deletes
    // the effects, the children and the image and video references. Does not
    // unlink itself from its parent.
    virtual ~CGuiFrame();
    CGuiFrame(const CGuiFrame&) = delete;
    CGuiFrame& operator=(const CGuiFrame&) = delete;

    // ---- Overridable behaviour ----
    // Draws the frame itself (not its children).
    virtual void Draw(bool highlight);
    // Per-frame behaviour of the type; the base has none.
    virtual void Update(float) {}
    // Turn and restore a text's horizontal alignment for right-to-left languages.
    virtual void MirrorText() {}
    virtual void UnmirrorText() {}
    // Pointer input from the document; the base queues press, click and drag
    // events.
    virtual void OnPress(const Vector2i& position);
    virtual void OnRelease(const Vector2i& position, bool inside);
    virtual void OnDrag(const Vector2i& position);
    virtual void OnHoverReset() {}
    virtual void OnScroll(const Vector2i&, int) {}
    // A key code (isKeyCode) or a code point.
    virtual void OnKey(int, bool) {}
    virtual void OnDoubleClick(const Vector2i&) {}
    virtual void OnFocus() {}
    virtual void OnLoseFocus() {}
    // Marks a text for re-fitting.
    virtual void InvalidateText() {}
    virtual int GetType() const { return GUI_FRAME; }
    virtual const char* GetTypeName() const { return "Frame"; }
    // False when the type has no text.
    virtual bool SetText(const char*) { return false; }
    virtual const char* GetText() const { return nullptr; }
    // The record keys of the type (written after "Uid", read after the layout).
    virtual void WriteTypeKeys(CXmlNode*) const {}
    virtual void ReadTypeKeys(const CXmlNode*) {}
    // Children that the document's collection and DrawTree leave out (a list's
    // item template).
    virtual int FirstDrawnChild() const { return 0; }

    // ---- Flags and state ----
    bool HasFlag(int bit) const { return (mFlags >> bit) & 1u; }
    void SetFlag(int bit, bool value);
    uint32_t GetFlags() const { return mFlags; }
    void SetFlags(uint32_t flags) { mFlags = flags; }
    void SetVisible(bool visible);
    bool IsVisible() const { return HasFlag(GFF_VISIBLE); }
    void SetEnabled(bool enabled);
    bool IsChecked() const { return HasFlag(GFF_CHECKED); }
    bool IsHot() const;
    bool IsPressed() const;
    // Under the pointer with no button held, and enabled.
    bool IsHovered() const;
    bool IsAncestorPressed() const;
    bool IsEnabledInTree() const;

    // ---- Names and tree ----
    const CStr& GetName() const { return mName; }
    void SetName(const char* name);
    uint32_t GetNameHash() const { return mNameHash; }
    uint32_t GetUid() const { return mUid; }
    void SetUid(uint32_t uid) { mUid = uid; }
    CGui* GetDocument() const { return mDocument; }
    CGuiFrame* GetParent() const { return mParent; }
    int GetChildCount() const { return mChildren.Count(); }
    CGuiFrame* GetChild(int index) const { return mChildren[index]; }
    static void AddChild(CGuiFrame* parent, CGuiFrame* child);
    // Sets the parent without joining its children (a list's items).
    void SetParentPointer(CGuiFrame* parent) { mParent = parent; }
    CGuiFrame* FindChild(const char* name, int type);
    bool RemoveDescendant(CGuiFrame* target);
    bool DeleteDescendant(CGuiFrame* target);
    // A copy of the subtree with fresh uids, attached nowhere; the caller owns
    // it.
    CGuiFrame* Duplicate();

    // ---- Layout ----
    Vector2i GetScreenPos();
    Vector2i GetScreenSize();
    void GetScreenRect(Vector2i& pos, Vector2i& size);
    int GetScreenWidth() { return GetScreenSize().x; }
    int GetScreenHeight() { return GetScreenSize().y; }
    void SetPosKey(const Vector2& pos);
    void SetPosKeyInt(const Vector2i& pos) { SetPosKey(Vector2(pos.x, pos.y)); }
    void SetSizeKey(const Vector2& size);
    void SetSizeKeyInt(const Vector2i& size) { SetSizeKey(Vector2(size.x, size.y)); }
    Vector2 GetSizeKey() const { return mLayout.size; }
    Vector2 GetPosKey() const { return mLayout.pos; }
    const GuiLayoutKey& GetLayout() const { return mLayout; }
    bool HasKeyFlag(int bit) const { return mLayout.TestFlag(bit); }
    bool SetKeyFlag(int bit, bool value);
    Vector2i GetParentSize() const;
    Vector2i GetPosPixels() const;
    Vector2i GetSizePixels() const;
    void SetPosPixels(const Vector2i& pos);
    void SetSizePixels(const Vector2i& size);
    void SetPosRelative(bool relative);
    void SetSizeRelative(bool relative);
    // Stores the position that puts the bottom-left corner at this offset from
    // the parent's.
    void ResolveAnchor(const Vector2i& offset);
    void SaveLayoutKey();
    void SetActiveKey(int index);
    int GetActiveKey() const { return mActiveKey; }
    void ApplyLayoutKey(int index);
    int GetKeyCount() const { return mKeyCount; }
    const GuiLayoutKey& GetStoredKey(int index) const { return mKeys[index]; }
    // Marks the frame and its subtree dirty; bit 1 of flags also invalidates
    // their texts.
    static void MarkLayoutDirty(CGuiFrame* frame, int flags);
    bool IsLayoutDirty() const { return mLayoutDirty; }
    void MirrorLayout();
    bool IsMirrored() const { return mMirrored; }

    // ---- Look ----
    void SetColor(const Color& color, int mask);
    Color GetColor(int which) const;
    GuiColors& GetColors() { return mColors; }
    void SetImage(const char* name, int index, bool relativeToDocument);
    const GuiImage& GetImage(int index) const { return mImages[index]; }
    void SetVideo(const char* name);
    Video* GetVideo() const { return mVideo; }
    int GetBlendKind() const { return mBlendKind; }
    void SetBlendKind(int kind) { mBlendKind = kind; }
    // The corner radius, at most half the smaller side.
    int GetCornerRadius();
    void SetCornerRadius(int radius, int mask)
    {
        mCornerRadius = static_cast<uint8_t>(radius);
        mRoundCorners = static_cast<uint8_t>(mask);
    }
    int GetPatch9() const { return mPatch9; }
    void SetPatch9(int border) { mPatch9 = border; }
    int GetHotResize() const { return mHotResize; }
    void SetHotResize(int percent) { mHotResize = percent; }
    void SetAncestorPressHighlight(bool on) { mAncestorPressHighlight = on; }
    bool HasAncestorPressHighlight() const { return mAncestorPressHighlight; }
    uint8_t GetLayer() const { return mLayer; }
    uint32_t GetSortKey() const { return mSortKey; }
    void SetSortInfo(uint8_t layer, uint32_t key)
    {
        mLayer = layer;
        mSortKey = key;
    }

    // ---- Drawing ----
    GuiStateLook GetStateLook(bool highlight);
    void DrawTree(bool highlight, CGuiFrame* skip);
    void GetPatch9Rects(GuiRect rects[9]);

    // ---- Input ----
    bool ContainsPoint(const Vector2i& point);
    void SetUpdateCallback(UpdateCallback cb) { mUpdateCallback = std::move(cb); }
    void SetDrawCallback(DrawCallback cb) { mDrawCallback = std::move(cb); }
    void SetEventCallback(EventCallback cb) { mEventCallback = std::move(cb); }
    void SetEffectFinishedCallback(EffectFinishedCallback cb) { mEffectFinishedCallback = std::move(cb); }

    // ---- Per frame ----
    void UpdateTree(float dt);
    void InvalidateTextTree();

    // ---- Effects (the frame's side) ----
    GuiEffectSlot& GetEffectSlot(int index) { return mEffectSlots[index]; }
    GuiEffectSlot& GetCurrentEffectSlot() { return mEffectSlots[mCurrentEffect]; }
    int GetCurrentEffectIndex() const { return mCurrentEffect; }
    bool HasEffects() const { return mEffectSlots[0].effect || mEffectSlots[1].effect; }
    bool IsEffectRunning() const { return mEffectRunning; }
    void TryStartEffect(CGuiFrame* trigger);
    void ReverseCurrentEffect();
    void OnEffectFinished(int effectId);
    void ResetEffectChain();
    void CaptureEffectBaseLayouts();
    void ResolveEffects();
    // Index of the last slot holding an effect of the type (-1 none) and how many
    // do.
    int FindEffectByType(int type, int* count) const;
    // Puts an effect into the first free slot (false and nothing taken when both
    // are full); the frame owns it afterwards and it reports its end to
    // OnEffectFinished.
    bool PlaceEffect(CEffect* effect);
    int GetEffectsCreated() const { return mEffectsCreated; }
    bool CanTriggerEffect() const { return mCanTriggerEffect; }
    bool CanTriggerParentEffect() const { return mCanTriggerParentEffect; }
    void SetCanTriggerEffect(bool on) { mCanTriggerEffect = on; }
    void SetCanTriggerParentEffect(bool on) { mCanTriggerParentEffect = on; }

    // ---- Record (".gui" frame element) ----
    // A new element of doc for the frame and its subtree; the caller appends it. With asShown the active key
    // is written as the frame stands now (where the game moved it since it stored its layout).
    CXmlNode* Write(CXmlDocument& doc, bool asShown = false);
    // Fills a frame fresh from the factory and creates its children; uids only
    // when readUid.
    void Read(CXmlNode* element, bool readUid);
    void ReadLegacyLayout(const CXmlNode* element);

protected:
    void PushFrameEvent(int type, int x, int y);
    void Layout();

    bool mAncestorPressHighlight = false;
    CStr mName;
    uint32_t mNameHash = 0;
    bool mDrawGuard = false;
    bool mLayoutDirty = true;
    uint32_t mFlags = kGuiDefaultFrameFlags;
    GuiImage mImages[4];
    Video* mVideo = nullptr;
    int mBlendKind = GUI_BLEND_OPAQUE;
    TArray<CGuiFrame*> mChildren;
    CGuiFrame* mParent = nullptr;
    CGui* mDocument = nullptr;
    GuiColors mColors;
    UpdateCallback mUpdateCallback;
    DrawCallback mDrawCallback;
    EventCallback mEventCallback;
    uint8_t mLayer = 0;
    uint8_t mCornerRadius = 0;
    uint8_t mRoundCorners = 15;
    uint32_t mSortKey = 0;
    uint32_t mUid = 0;
    int mHotResize = 0;
    int mEffectsCreated = 0;
    int mCurrentEffect = 0;
    int mPatch9 = -1;
    bool mMirrorImageForRtl = false;
    bool mEffectRunning = false;
    bool mCanTriggerEffect = true;
    bool mCanTriggerParentEffect = true;
    GuiLayoutKey mLayout;
    Vector2i mScreenPos{0, 0};
    Vector2i mScreenSize{0, 0};
    bool mMirrored = false;
    GuiLayoutKey mKeys[kGuiMaxLayoutKeys];
    int mKeyCount = 1;
    uint8_t mActiveKey = 0;
    EffectFinishedCallback mEffectFinishedCallback;
    GuiEffectSlot mEffectSlots[2];
};

}  // namespace Zek
