#pragma once
// A ".gui" document laid out for a window of a given size the way a game state lays out its document when it
// enters (AdaptFramesToAspect, then LayoutDesktopFrames), without a renderer: the document's root hangs
// from a frame of the window's size. Tests read frame rectangles from it and the points a pointer must
// press to hit a frame. Header-only; the test links the GUI library. Main thread only.

#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrame.h"
#include "engine/gui/GuiLayout.h"

#include <cstring>
#include <string>
#include <vector>

namespace guiprobe
{

class LaidOutGui
{
public:
    LaidOutGui(const std::string& path, int width, int height) : mWidth(width), mHeight(height)
    {
        if (!mGui.Load(path.c_str()) || !mGui.GetRoot())
            return;
        Zek::CGuiFrame* root = mGui.GetRoot();
        mWindow = new Zek::CGuiFrame(&mGui);
        mWindow->SetName("ProbeWindow");
        mWindow->SetPosKey(Zek::Vector2(0.0f, 0.0f));
        mWindow->SetSizeKey(Zek::Vector2(static_cast<float>(width), static_cast<float>(height)));
        mWindow->SaveLayoutKey();
        Zek::CGuiFrame::AddChild(mWindow, root);
        AdaptFramesToAspect(root, static_cast<float>(width) / static_cast<float>(height));
        LayoutDesktopFrames(root);
    }
    ~LaidOutGui()
    {
        if (!mWindow)
            return;
        Zek::CGuiFrame* root = mGui.GetRoot();
        mWindow->RemoveDescendant(root);
        root->SetParentPointer(nullptr);
        delete mWindow;
    }
    LaidOutGui(const LaidOutGui&) = delete;
    LaidOutGui& operator=(const LaidOutGui&) = delete;

    bool Loaded() const { return mWindow != nullptr; }
    Zek::CGui& Gui() { return mGui; }
    Zek::CGuiFrame* Root() { return mGui.GetRoot(); }
    Zek::CGuiFrame* Find(const char* name) { return mGui.FindFrame(name, Zek::GUI_ANY, false); }
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }

    // Whether the frame and all its parents are visible.
    static bool Shown(const Zek::CGuiFrame* frame)
    {
        for (const Zek::CGuiFrame* f = frame; f; f = f->GetParent())
            if (!f->IsVisible())
                return false;
        return true;
    }

    // The middle of the frame in window pixels with the origin at the top-left corner, as pointer events
    // and window-system tools count them; false when the document has no such frame.
    bool Centre(const char* name, int& x, int& y)
    {
        Zek::CGuiFrame* frame = Find(name);
        if (!frame)
            return false;
        Zek::Vector2i pos, size;
        frame->GetScreenRect(pos, size);
        x = pos.x + size.x / 2;
        y = mHeight - (pos.y + size.y / 2);
        return true;
    }

private:
    Zek::CGui mGui;
    Zek::CGuiFrame* mWindow = nullptr;
    int mWidth;
    int mHeight;
};

// Every frame of the document, each before its children.
inline void CollectFrames(Zek::CGuiFrame* frame, std::vector<Zek::CGuiFrame*>& out)
{
    out.push_back(frame);
    for (int i = 0; i < frame->GetChildCount(); ++i)
        CollectFrames(frame->GetChild(i), out);
}

inline std::vector<Zek::CGuiFrame*> AllFrames(Zek::CGui& gui)
{
    std::vector<Zek::CGuiFrame*> frames;
    if (gui.GetRoot())
        CollectFrames(gui.GetRoot(), frames);
    return frames;
}

// The course picture the screens stand on, named alike in every document.
inline bool IsBackground(const Zek::CGuiFrame* f)
{
    return std::strncmp(f->GetName().GetBuffer(), "f43_Background", 14) == 0;
}

}  // namespace guiprobe
