#pragma once
// The layout rule the screens are held to, on documents laid out for a window (GuiProbe.h): what one screen
// shows is added document by document (a later layer is drawn over an earlier one), with the pieces the HUD
// draws outside the document pass as rectangles and the pages drawn over the others. Check() then reports:
// - two shown frames that hold text or take clicks overlapping, unless one lies on a page drawn over the
//   other that is opaque under it;
// - a panel (any shown frame that draws a background: a panel, a button, a picture) drawn over another
//   panel's text or button, so that the text shows through it or is hidden by it, unless the panel is part
//   of a page drawn over the other that is opaque there; a panel the HUD draws outside the document
//   (AddPanelPiece: the range's target view) is held to the same;
// - a text that does not fit its frame at the size it is drawn (with the font backend installed);
// - anything shown outside the window.
// Header-only, for gtest programs that link the GUI library; main thread only.

#include "engine/core/Localization.h"
#include "engine/gui/GuiFrameList.h"
#include "engine/gui/GuiFrameText.h"
#include "engine/render/FontRenderer.h"
#include "tests/support/GuiProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace layoutrule
{

// A rectangle in window pixels, y up from the bottom as the GUI lays frames out.
// A text at its fitted size within a box of the given size, as the GUI draws it: wrapped, its lines within
// the height; on one line, within the width (unless it ends in an ellipsis when too long). The text's style
// stays set for the caller's own measures.
inline void ExpectTextFitsBox(Zek::CGuiFrame_Text* text, const Zek::CStrL& expanded, int fitted, int width, int height)
{
    Zek::IGuiFontBackend& fonts = Zek::GuiText_GetFontBackend();
    fonts.SetStyle(text->GetFontSlot()->fontId, static_cast<float>(fitted), Zek::Color(255, 255, 255, 255),
                   text->mAlign);
    if (text->mWrap)
    {
        TextRow rows[32];
        int split = 0;
        const int count =
            fonts.BreakLines(expanded.GetBuffer(), nullptr, static_cast<float>(width), rows, 32, &split);
        EXPECT_LE(count * fonts.GetLineHeight(), height + 1.0f)
            << text->GetName().GetBuffer() << ": " << expanded.GetBuffer();
    }
    else if (!text->mTruncate)
    {
        EXPECT_LE(fonts.GetTextWidth(expanded.GetBuffer()), width + 1.0f)
            << text->GetName().GetBuffer() << " (" << fitted << " px): " << expanded.GetBuffer();
    }
}

struct Rect
{
    int x = 0, y = 0, w = 0, h = 0;
    bool Overlaps(const Rect& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
    bool Contains(const Rect& o) const { return x <= o.x && y <= o.y && o.x + o.w <= x + w && o.y + o.h <= y + h; }
    Rect Intersection(const Rect& o) const
    {
        const int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
        const int x1 = std::min(x + w, o.x + o.w), y1 = std::min(y + h, o.y + o.h);
        return Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    }
};

inline Rect ScreenRect(Zek::CGuiFrame* f)
{
    Zek::Vector2i pos, size;
    f->GetScreenRect(pos, size);
    return Rect{pos.x, pos.y, size.x, size.y};
}

inline std::string Describe(const Rect& r)
{
    std::ostringstream s;
    s << r.x << "," << r.y << " " << r.w << "x" << r.h;
    return s.str();
}

inline bool Shown(const Zek::CGuiFrame* f)
{
    return guiprobe::LaidOutGui::Shown(f);
}

inline bool IsAncestor(const Zek::CGuiFrame* a, const Zek::CGuiFrame* b)
{
    for (const Zek::CGuiFrame* p = b ? b->GetParent() : nullptr; p; p = p->GetParent())
        if (p == a)
            return true;
    return false;
}

// One thing on the screen the rule looks at: a frame that holds text or takes clicks, or a piece the HUD
// draws itself. Layer orders the drawing: the document's pass, then what is drawn over it.
struct Item
{
    std::string name;
    Rect rect;
    Zek::CGuiFrame* frame = nullptr;  // null for a piece drawn outside the document
    int layer = 0;
    int order = 0;  // within the layer, the order the document draws its frames
    bool opaque = false;  // a piece that hides what lies under it (a picture drawn over the document)
};

// A page drawn over the others: its frame (or its document's root) and its layer. It hides what lies under
// it where one of its shown frames that draws is opaque.
struct Page
{
    Zek::CGuiFrame* frame;
    int layer;
};


// One layout of one window size: the documents shown, what they hold and the pieces drawn over them.
class Layout
{
public:
    Layout(std::string name, int w, int h) : mName(std::move(name)), mW(w), mH(h) {}

    void AddDocument(Zek::CGui& gui, int layer)
    {
        int order = 0;
        for (Zek::CGuiFrame* f : guiprobe::AllFrames(gui))
        {
            ++order;
            if (!Shown(f) || f == gui.GetRoot())
                continue;
            mShown.push_back({f, layer, order});
            const bool clicks = f->HasFlag(Zek::GFF_INTERACTIVE);
            bool text = false;
            if (f->GetType() == Zek::GUI_TEXT)
                text = !Localization_Expand(f->GetText()).IsEmpty();
            if (clicks || text)
                mItems.push_back(Item{f->GetName().GetBuffer(), ScreenRect(f), f, layer, order});
            if (f->GetType() != Zek::GUI_TEXT && f->HasFlag(Zek::GFF_DRAWS) && f->GetColor(1).a > 0 &&
                !guiprobe::IsBackground(f))
                mPanels.push_back(Item{f->GetName().GetBuffer(), ScreenRect(f), f, layer, order});
        }
    }
    void AddPiece(const std::string& name, const Rect& rect, int layer, bool opaque = false)
    {
        mItems.push_back(Item{name, rect, nullptr, layer, 0, opaque});
    }
    // A panel drawn outside the document pass that takes clicks (the range's target view): it may lie over
    // no text or button of the layers under it, as a panel of the document may not. It hides nothing.
    void AddPanelPiece(const std::string& name, const Rect& rect, int layer)
    {
        mItems.push_back(Item{name, rect, nullptr, layer, 0, false});
        mPanels.push_back(Item{name, rect, nullptr, layer, 0, false});
    }
    void AddPage(Zek::CGuiFrame* frame, int layer) { mPages.push_back(Page{frame, layer}); }

    void Check() const
    {
        SCOPED_TRACE(mName + " at " + std::to_string(mW) + "x" + std::to_string(mH));
        const Rect window{0, 0, mW, mH};
        for (const ShownFrame& s : mShown)
        {
            if (guiprobe::IsBackground(s.frame))
                continue;
            const Rect r = ScreenRect(s.frame);
            EXPECT_TRUE(window.Contains(r)) << s.frame->GetName().GetBuffer() << " at " << Describe(r);
        }
        for (const Item& item : mItems)
        {
            if (!item.frame)
            {
                EXPECT_TRUE(window.Contains(item.rect)) << item.name << " at " << Describe(item.rect);
            }
        }
        for (size_t i = 0; i < mItems.size(); ++i)
            for (size_t j = i + 1; j < mItems.size(); ++j)
            {
                const Item& a = mItems[i];
                const Item& b = mItems[j];
                if (!a.rect.Overlaps(b.rect))
                    continue;
                if (a.frame && b.frame && (IsAncestor(a.frame, b.frame) || IsAncestor(b.frame, a.frame)))
                    continue;
                // The flag panel's places are one frame at different moments.
                if (a.name.rfind("FlagInfo placed", 0) == 0 && b.name.rfind("FlagInfo placed", 0) == 0)
                    continue;
                if (Covered(a, b) || Covered(b, a))
                    continue;
                if (InEmptyListSpace(a, b) || InEmptyListSpace(b, a))
                    continue;
                ADD_FAILURE() << a.name << " (" << Describe(a.rect) << ") and " << b.name << " ("
                              << Describe(b.rect) << ") overlap";
            }
        // A panel drawn after a text or button of another panel lies over it. A panel drawn outside the
        // document comes after the document of its layer.
        for (const Item& panel : mPanels)
            for (const Item& item : mItems)
            {
                if (!item.frame || item.frame == panel.frame || !panel.rect.Overlaps(item.rect))
                    continue;
                if (panel.frame && (IsAncestor(panel.frame, item.frame) || IsAncestor(item.frame, panel.frame)))
                    continue;
                const bool after = panel.layer > item.layer ||
                                   (panel.layer == item.layer && (!panel.frame || panel.order > item.order));
                if (!after || Covered(panel, item))
                    continue;
                ADD_FAILURE() << "the panel " << panel.name << " (" << Describe(panel.rect) << ") lies over "
                              << item.name << " (" << Describe(item.rect) << ")";
            }
        for (const Item& item : mItems)
        {
            if (item.frame && item.frame->GetType() == Zek::GUI_TEXT)
                ExpectFits(static_cast<Zek::CGuiFrame_Text*>(item.frame));
        }
    }
    int Items() const { return static_cast<int>(mItems.size()); }

private:
    struct ShownFrame
    {
        Zek::CGuiFrame* frame;
        int layer;
        int order;
    };

    // Is `top` on a page drawn over `under`, which is opaque where the two meet?
    bool Covered(const Item& top, const Item& under) const
    {
        if (!top.frame)
            return top.opaque && top.layer > under.layer;
        for (const Page& page : mPages)
        {
            const bool onPage = top.frame == page.frame || IsAncestor(page.frame, top.frame);
            if (!onPage || (under.frame && (under.frame == page.frame || IsAncestor(page.frame, under.frame))))
                continue;
            // The page is drawn after what lies under it: a later layer, or later in the same document.
            const int pageOrder = OrderOf(page.frame);
            const bool over = page.layer > under.layer || (page.layer == under.layer && pageOrder > under.order);
            if (!over)
                continue;
            const Rect meet = top.rect.Intersection(under.rect);
            for (const ShownFrame& s : mShown)
            {
                const bool part = s.frame == page.frame || IsAncestor(page.frame, s.frame);
                if (!part || !s.frame->HasFlag(Zek::GFF_DRAWS) || s.frame->GetColor(1).a < 255)
                    continue;
                // An opaque frame of the page drawn before the text or button that lies on it.
                if ((s.frame == top.frame || IsAncestor(s.frame, top.frame) || s.order < top.order) &&
                    ScreenRect(s.frame).Contains(meet))
                    return true;
            }
        }
        return false;
    }
    // The statistics page's averages follow its last row, in the list's empty space below the rows.
    static bool InEmptyListSpace(const Item& list, const Item& item)
    {
        if (!list.frame || !item.frame || list.frame->GetType() != Zek::GUI_LIST)
            return false;
        bool averages = false;
        for (const Zek::CGuiFrame* f = item.frame; f && !averages; f = f->GetParent())
            averages = f->GetName() == "FrameStatsAvg";
        if (!averages)
            return false;
        const auto* rows = static_cast<const Zek::CGuiFrame_List*>(list.frame);
        int rowsBottom = list.rect.y + list.rect.h;
        for (int i = 0; i < rows->GetItemCount(); ++i)
            rowsBottom = std::min(rowsBottom, ScreenRect(rows->GetItem(i)).y);
        return item.rect.y + item.rect.h <= rowsBottom;
    }
    int OrderOf(const Zek::CGuiFrame* frame) const
    {
        for (const ShownFrame& s : mShown)
            if (s.frame == frame)
                return s.order;
        return 0;
    }

    void ExpectFits(Zek::CGuiFrame_Text* text) const
    {
        const Zek::CStrL expanded = Localization_Expand(text->GetText());
        text->FitText();
        const int fitted = text->GetFittedSize();
        const Rect box = ScreenRect(text);
        ExpectTextFitsBox(text, expanded, fitted, box.w, box.h);
        Zek::IGuiFontBackend& fonts = Zek::GuiText_GetFontBackend();
        EXPECT_LE(fonts.GetLineHeight() * 0.75f, box.h + 1.0f)
            << text->GetName().GetBuffer() << " (" << fitted << " px) is taller than its frame";
    }

    std::string mName;
    int mW, mH;
    std::vector<ShownFrame> mShown;
    std::vector<Item> mItems;
    std::vector<Item> mPanels;  // shown frames that draw a background
    std::vector<Page> mPages;
};

// The label a frame shows among its neighbours: a text frame itself, or the "Text" of a button, toggle, box
// or cell (a frame whose own child "Text" is its one text); null for anything else, and for a label that is
// hidden, empty or wraps (a paragraph takes more lines instead of a smaller size).
inline Zek::CGuiFrame_Text* PeerLabel(Zek::CGuiFrame* frame)
{
    Zek::CGuiFrame* text = frame;
    if (frame->GetType() != Zek::GUI_TEXT)
    {
        text = nullptr;
        int texts = 0;
        for (int i = 0; i < frame->GetChildCount(); ++i)
            if (frame->GetChild(i)->GetType() == Zek::GUI_TEXT)
            {
                ++texts;
                if (frame->GetChild(i)->GetName() == "Text")
                    text = frame->GetChild(i);
            }
        if (texts != 1)
            text = nullptr;
    }
    if (!text || !Shown(text))
        return nullptr;
    auto* label = static_cast<Zek::CGuiFrame_Text*>(text);
    if (label->mWrap || Localization_Expand(label->GetText()).IsEmpty())
        return nullptr;
    return label;
}

// Neighbours read in one size: the labels of the shown children of one frame (texts side by side, the
// buttons of a bar, the choices of a row, the cells of a table row) drawn from one style (font and size) are
// drawn at one size, however long each one's words are: none shrinks to fit while its neighbours keep the
// size. The whole document, or the frames under one.
inline void ExpectNeighboursAtOneSize(Zek::CGui& gui, const std::string& where, Zek::CGuiFrame* under = nullptr)
{
    std::vector<Zek::CGuiFrame*> frames;
    if (under)
        guiprobe::CollectFrames(under, frames);
    else
        frames = guiprobe::AllFrames(gui);
    for (Zek::CGuiFrame* parent : frames)
    {
        if (!Shown(parent))
            continue;
        struct Peer
        {
            Zek::CGuiFrame_Text* label;
            int fitted;
        };
        std::vector<Peer> peers;
        for (int i = 0; i < parent->GetChildCount(); ++i)
            if (Zek::CGuiFrame_Text* label = PeerLabel(parent->GetChild(i)))
            {
                // The first fit may lay the frame out, which sets its text's scale back: the second reads it at
                // the window's size.
                label->FitText();
                label->FitText();
                peers.push_back(Peer{label, label->GetFittedSize()});
            }
        for (size_t i = 0; i < peers.size(); ++i)
            for (size_t j = i + 1; j < peers.size(); ++j)
            {
                const Zek::CGuiFrame_Text* a = peers[i].label;
                const Zek::CGuiFrame_Text* b = peers[j].label;
                if (a->mFontSlot != b->mFontSlot || a->mFontSize != b->mFontSize)
                    continue;
                EXPECT_LE(std::abs(peers[i].fitted - peers[j].fitted), 1)
                    << where << ": in " << parent->GetName().GetBuffer() << ", "
                    << Localization_Expand(a->GetText()).GetBuffer() << " (" << a->GetName().GetBuffer() << ") is "
                    << peers[i].fitted << " px and " << Localization_Expand(b->GetText()).GetBuffer() << " ("
                    << b->GetName().GetBuffer() << ") " << peers[j].fitted << " px";
            }
    }
}

// The minimap as the HUD draws it: half as wide as its frame is high, at the right edge, on its panel.
inline Rect MinimapRect(Zek::CGui& gui, int w)
{
    const Rect frame = ScreenRect(gui.FindFrame("MapFrame", Zek::GUI_ANY, false));
    const int mapW = frame.h / 2;
    return Rect{w - mapW, frame.y, mapW, frame.h};
}

// Each player's line of the hole score, drawn over the document as the HUD offsets it from the table's place.
inline void AddHoleScoreLines(Layout& layout, Zek::CGui& gui, int players, int layer)
{
    Zek::CGuiFrame* hs = gui.FindFrame("HoleScore", Zek::GUI_ANY, false);
    ASSERT_TRUE(hs);
    const bool shown = hs->IsVisible();
    hs->SetVisible(true);
    const int nameH = ScreenRect(gui.FindFrame("HS_Name", Zek::GUI_ANY, false)).h;
    const int half = static_cast<int>(players * nameH * 0.5f);
    for (int i = 0; i < players; ++i)
        for (const char* part : {"HS_Name", "HS_Result", "HS_Score"})
        {
            Rect r = ScreenRect(gui.FindFrame(part, Zek::GUI_ANY, false));
            r.y -= half - (nameH + 2) * i;
            layout.AddPiece(std::string(part) + " of player " + std::to_string(i + 1), r, layer);
        }
    hs->SetVisible(shown);
}

}  // namespace layoutrule
