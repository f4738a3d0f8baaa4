#pragma once
// A ".gui" document laid out for a window of a given size the way a game state lays out its document when it
// enters (AdaptFramesToAspect, then LayoutDesktopFrames), without a renderer: the document's root hangs
// from a frame of the window's size. Tests read frame rectangles from it and the points a pointer must
// press to hit a frame. Header-only; the test links the GUI library. Main thread only.

#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrame.h"
#include "engine/gui/GuiLayout.h"

#include <string>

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

}  // namespace guiprobe
