#pragma once
// A GUI document: one screen's tree of frames loaded from a ".gui" file
// (version 7), with the atlases and fonts the file names, a software cursor,
// the keyboard focus, the frame under the last press, a ring of GUI events for
// its owner and the sorted list of frames to draw.
//
// Every frame of the main loop: the owner offers input events through
// HandleInput, then calls Update, takes the queued events with PopEvent, and
// calls Render last, which rebuilds the draw list that the next hit test walks.
// Documents are owned by game states and game modes. Main thread only.

#include "GuiFrame.h"

#include "engine/core/Array.h"
#include "engine/core/Str.h"
#include "engine/core/Vector.h"

#include <cstdint>

class CConsoleVar;
struct InputEvent;

namespace Zek
{
class CXmlDocument;
class CXmlNode;

// Event types a document queues.
enum GuiEventType
{
    GUI_EVENT_CLICK = 0,
    GUI_EVENT_PRESS = 2,
    GUI_EVENT_DRAG = 3,
    GUI_EVENT_LIST_SELECT = 4,
    GUI_EVENT_EDIT_CHANGED = 6,
};

struct GuiEvent
{
    GuiEvent() = default;
    GuiEvent(CGuiFrame* f, int t) : frame(f), type(t) {}
    GuiEvent(CGuiFrame* f, int t, int ax, int ay) : frame(f), type(t), x(ax), y(ay) {}

    CGuiFrame* frame = nullptr;  // not owned
    int type = 0;
    int x = 0;
    int y = 0;
    uint64_t words[2] = {0, 0};
};

struct GuiFontSlot
{
    CStr name;
    int fontId = -1;  // loaded when 0 or more
};

struct GuiAtlasImage
{
    CStr name;
    int x = 0, y = 0, w = 0, h = 0;
};

struct GuiAtlas
{
    CStr name;  // the atlas texture's file
    int width = 0, height = 0;
    TArray<GuiAtlasImage> images;
};

constexpr int kGuiVersion = 7;
constexpr int kGuiFontSlots = 8;
constexpr int kGuiEventRing = 16;
constexpr float kGuiCursorSeconds = 8.0f;
constexpr float kGuiDoubleClickSeconds = 0.5f;
// Texture settings of GUI images: linear filter, clamp to edge, sRGB.
constexpr uint8_t kGuiTextureFilter = 1;
constexpr uint8_t kGuiTextureWrap = 1;
constexpr uint32_t kGuiTextureFlags = 8;
// What a ".gui" file may make the XML reader build. A version 7 file nests two elements a frame level
// ("Frame" and "Children") under "Gui", so the frame tree's own depth limit (128 levels) is the one that
// speaks. A frame costs about 900 bytes against the 8 of the smallest record, so the nodes are held well
// below the reader's default: the largest document of the game holds 1,141 elements.
constexpr int kGuiXmlMaxNodes = 100000;
constexpr int kGuiXmlMaxDepth = 260;
// A ".gui" file is read within the cap of its kind, FILE_KIND_GUI.

class CGui
{
public:
    CGui();
    ~CGui();
    CGui(const CGui&) = delete;
    CGui& operator=(const CGui&) = delete;

    // Empties the document: focus, path, events, hot frame, tree, atlases and
    // font slots.
    void Clear();

    // ---- Files ----
    // Loads a ".gui" file; a document that holds a tree is cleared first. False
    // when the file cannot be read or parsed (the document is then unchanged).
    bool Load(const char* path);
    // Writes the document as version 7; with asShown every frame at the place and size it has now, which the
    // game may have changed since the document was laid out (the stored layout otherwise).
    bool Save(const char* path, bool asShown = false);
    void ReadHeader(CXmlNode* root);
    // The whole file as a document whose root is the "Gui" element.
    void WriteHeader(CXmlDocument& doc, bool asShown = false);

    // ---- Frames ----
    CGuiFrame* CreateFrameFromXml(const char* tag);
    CGuiFrame* CreateFrameFromElement(CXmlNode* element, bool readUids);
    // Wraps instead of overflowing: a file may name the largest uid.
    int NextUid()
    {
        mUidCounter = static_cast<int>(static_cast<uint32_t>(mUidCounter) + 1u);
        return mUidCounter;
    }
    uint32_t GetUidCounter() const { return static_cast<uint32_t>(mUidCounter); }
    CGuiFrame* FindFrame(const char* name, int type, bool warn);
    CGuiFrame* FindFrameByUid(uint32_t uid, CGuiFrame* start = nullptr);
    CGuiFrame* GetRoot() const { return mRoot; }
    // Takes ownership of a tree built in code (the old one is destroyed).
    void SetRoot(CGuiFrame* root);
    static const char* TypeName(int type);
    void ResolveEffectFrames(CGuiFrame* frame);

    // ---- Resources for frames ----
    void SetFont(int slot, const char* name);
    GuiFontSlot* GetFontSlot(int slot);
    bool FindAtlasImage(const char* name, GuiImage& image);
    bool LoadImage(const char* name, GuiImage& image, bool relative);
    CStrL MakeRelativeToGui(const char* path) const;
    CStrL ResolveFromGui(const char* path) const;
    TArray<GuiAtlas>& GetAtlases() { return mAtlases; }
    const GuiImage& GetCursor() const { return mCursor; }

    // ---- Per frame ----
    void Update(float dt);
    void Render();
    // The software cursor with its tip at (x, y), in the batcher's units; Render draws it while the system
    // cursor is hidden.
    void DrawCursor(int x, int y) const;
    // The frames listed by the last Render, in drawing order.
    const TArray<CGuiFrame*>& GetDrawList() const { return mDrawLists[0]; }

    // ---- Input and events ----
    bool HandleInput(const InputEvent& event);
    CGuiFrame* HitTest(const Vector2i& point);
    void SetFocus(CGuiFrame* frame);
    void SetInputEnabled(bool enabled);
    bool IsInputEnabled() const { return mInputEnabled; }
    bool PushEvent(const GuiEvent& event);
    // The oldest queued event or none; the event stays valid until the next push.
    GuiEvent* PopEvent();
    int GetQueuedEventCount() const;

    CGuiFrame* GetHotFrame() const { return mHot; }
    // The frame under the pointer while no button is held (drawn with the hover look), or null.
    CGuiFrame* GetHoverFrame() const { return mHover; }
    CGuiFrame* GetFocusFrame() const { return mFocus; }
    bool IsPressedState() const { return mPressed; }
    // Called by frames that stop being usable as the hot frame (disabled or
    // destroyed).
    void ClearHot() { mHot = nullptr; }
    // Called by frames being destroyed: forgets every pointer to them.
    void ForgetFrame(CGuiFrame* frame);

    int GetVersion() const { return mVersion; }
    const CStr& GetPath() const { return mPath; }
    float GetCaretTimer() const { return mCaretTimer; }
    void RestartCaretTimer() { mCaretTimer = 0.0f; }
    // Where the pointer went down last.
    Vector2i GetLastPress() const { return mLastPress; }
    float GetCursorTimer() const { return mCursorTimer; }
    // Seconds since the last press on a frame: 0 right after a press, growing with every Update (it is
    // also the double-click timer). The game states set it when they are entered.
    float GetTimeSinceLastPress() const { return mDoubleClickTimer; }
    void SetTimeSinceLastPress(float seconds) { mDoubleClickTimer = seconds; }

private:
    struct AtlasIndex;
    struct UidIndex;

    bool TakeAtlasImage(const GuiAtlas& atlas, const GuiAtlasImage& entry, GuiImage& image);
    void ResolveEffectsOf(CGuiFrame* frame);
    // Appends the frames of a subtree to the list; true when the skip frame was
    // met.
    bool Collect(CGuiFrame* frame, TArray<CGuiFrame*>& list, CGuiFrame* skip, const Vector2i& target);
    void SortDrawList(TArray<CGuiFrame*>& list);
    void OnPress(const Vector2i& point);
    bool OnRelease(const Vector2i& point);
    bool OnMove(const Vector2i& point);

    CGuiFrame* mRoot = nullptr;
    CGuiFrame* mHot = nullptr;
    CGuiFrame* mHover = nullptr;
    CGuiFrame* mFocus = nullptr;
    Vector2i mLastPress{-1, -1};
    bool mPressed = false;
    CStr mPath;
    GuiFontSlot mFonts[kGuiFontSlots];
    TArray<GuiAtlas> mAtlases;
    GuiImage mCursor;
    float mCaretTimer = 0.0f;
    float mDoubleClickTimer = 0.0f;
    int mVersion = kGuiVersion;
    float mCursorTimer = kGuiCursorSeconds;
    TArray<CGuiFrame*> mPopups;
    TArray<CGuiFrame*> mDrawLists[5];
    Vector2i mLastTargetSize{0, 0};
    uint32_t mLocalizationGeneration = 0;
    GuiEvent mEvents[kGuiEventRing];
    int mEventWrite = 0;
    int mEventRead = 0;
    int mUidCounter = 0;
    bool mInputEnabled = true;
    // While a file is read, every frame looks its images up among the atlases and every effect its frames
    // up by uid: a walk of every atlas or of the whole tree per lookup made reading a file quadratic in
    // it. These indexes serve those lookups while ReadHeader and ResolveEffectFrames run, and only then
    // (the atlases and the tree may change after).
    AtlasIndex* mAtlasIndex = nullptr;
    UidIndex* mUidIndex = nullptr;
};

// The GUI's console variables.
extern CConsoleVar gui_Enabled;
extern CConsoleVar gui_SaveCurrent;
extern CConsoleVar gui_Dbg;
extern CConsoleVar gui_SortFrames;
// Milliseconds of the last document update (whichever document updated last).
extern float gGuiLastUpdateMs;

}  // namespace Zek
