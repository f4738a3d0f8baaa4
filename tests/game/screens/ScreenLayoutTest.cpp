// The generated documents laid out at 1920 x 1080, 1280 x 720 and 1024 x 768 in every layout a screen shows:
// the menus as they open (the settings page tab by tab), and the round's document put in each HUD mode by
// the HUD's own code (a round of one and of two players, the hole's end, the score card, closest to the pin
// in feet and in yards, the driving range and the long drive with the top view beside the panels, the
// practice ground's target view, the statistics page and the settings page over the round). What the HUD
// draws outside the document pass stands in as rectangles of its own: the minimap, the range's view, the
// hole score's lines and the flag panel where the game places it. In every layout:
// - no two shown frames that hold text or take clicks overlap, unless one lies on a page drawn over the
//   other that is opaque under it;
// - every text fits its frame at the size it is drawn;
// - nothing lies outside the window.

#include "game/golf/play/GolfSettingsPage.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/screens/GolfHud.h"
#include "game/screens/Settings.h"

#include "engine/core/Localization.h"
#include "engine/gui/GuiFrameText.h"
#include "engine/render/FontRenderer.h"
#include "tests/game/screens/MenuTestSupport.h"
#include "tests/support/GuiProbe.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

struct WindowSize
{
    int w, h;
};
const WindowSize kSizes[] = {{1920, 1080}, {1280, 720}, {1024, 768}};

// A rectangle in window pixels, y up from the bottom as the GUI lays frames out.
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

Rect ScreenRect(Zek::CGuiFrame* f)
{
    Zek::Vector2i pos, size;
    f->GetScreenRect(pos, size);
    return Rect{pos.x, pos.y, size.x, size.y};
}

std::string Describe(const Rect& r)
{
    std::ostringstream s;
    s << r.x << "," << r.y << " " << r.w << "x" << r.h;
    return s.str();
}

bool Shown(const Zek::CGuiFrame* f)
{
    return guiprobe::LaidOutGui::Shown(f);
}

bool IsAncestor(const Zek::CGuiFrame* a, const Zek::CGuiFrame* b)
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

using guiprobe::AllFrames;
using guiprobe::IsBackground;

// One layout of one window size: the documents shown, what they hold and the pieces drawn over them.
class Layout
{
public:
    Layout(std::string name, int w, int h) : mName(std::move(name)), mW(w), mH(h) {}

    void AddDocument(Zek::CGui& gui, int layer)
    {
        int order = 0;
        for (Zek::CGuiFrame* f : AllFrames(gui))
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
        }
    }
    void AddPiece(const std::string& name, const Rect& rect, int layer, bool opaque = false)
    {
        mItems.push_back(Item{name, rect, nullptr, layer, 0, opaque});
    }
    void AddPage(Zek::CGuiFrame* frame, int layer) { mPages.push_back(Page{frame, layer}); }

    void Check() const
    {
        SCOPED_TRACE(mName + " at " + std::to_string(mW) + "x" + std::to_string(mH));
        const Rect window{0, 0, mW, mH};
        for (const ShownFrame& s : mShown)
        {
            if (IsBackground(s.frame))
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
                ADD_FAILURE() << a.name << " (" << Describe(a.rect) << ") and " << b.name << " ("
                              << Describe(b.rect) << ") overlap";
            }
        for (const Item& item : mItems)
        {
            if (item.frame && item.frame->GetType() == Zek::GUI_TEXT)
                ExpectFits(static_cast<Zek::CGuiFrame_Text*>(item.frame));
        }
    }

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
        Zek::IGuiFontBackend& fonts = Zek::GuiText_GetFontBackend();
        fonts.SetStyle(text->GetFontSlot()->fontId, static_cast<float>(fitted), Zek::Color(255, 255, 255, 255),
                       text->mAlign);
        if (text->mWrap)
        {
            TextRow rows[32];
            int split = 0;
            const int count =
                fonts.BreakLines(expanded.GetBuffer(), nullptr, static_cast<float>(box.w), rows, 32, &split);
            EXPECT_LE(count * fonts.GetLineHeight(), box.h + 1.0f)
                << text->GetName().GetBuffer() << ": " << expanded.GetBuffer();
        }
        else if (!text->mTruncate)
        {
            EXPECT_LE(fonts.GetTextWidth(expanded.GetBuffer()), box.w + 1.0f)
                << text->GetName().GetBuffer() << " (" << fitted << " px): " << expanded.GetBuffer();
        }
        EXPECT_LE(fonts.GetLineHeight() * 0.75f, box.h + 1.0f)
            << text->GetName().GetBuffer() << " (" << fitted << " px) is taller than its frame";
    }

    std::string mName;
    int mW, mH;
    std::vector<ShownFrame> mShown;
    std::vector<Item> mItems;
    std::vector<Page> mPages;
};

const std::string kFolder = "content_parvane/guis/HV/";

// The layouts of the round's document.
enum class Round
{
    OnePlayer,
    TwoPlayers,
    HoleEnd,
    Scorecard,
    ClosestFeet,
    ClosestYards,
    DrivingRange,
    LongDrive,
    PracticeTargets,
    StatsPage,
    SettingsPage,
};

struct RoundLayout
{
    const char* name;
    Round kind;
};
const RoundLayout kRoundLayouts[] = {
    {"round, one player", Round::OnePlayer},
    {"round, two players", Round::TwoPlayers},
    {"hole end", Round::HoleEnd},
    {"score card", Round::Scorecard},
    {"closest to the pin, feet", Round::ClosestFeet},
    {"closest to the pin, yards", Round::ClosestYards},
    {"driving range", Round::DrivingRange},
    {"long drive", Round::LongDrive},
    {"practice ground, target view", Round::PracticeTargets},
    {"range statistics page", Round::StatsPage},
    {"settings page over the round", Round::SettingsPage},
};

class ScreenLayoutTest : public MenuFixture
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(gFontRenderer.Init(512, 512));
        sTexts = Localization_Load((kFolder + "../../localization/eng.xml").c_str());
    }
    static void TearDownTestSuite()
    {
        gFontRenderer.Shutdown();
        gFontRenderer.Clear();
    }
    void SetUp() override
    {
        MenuFixture::SetUp();
        if (!std::filesystem::exists(Path("game.gui")))
            GTEST_SKIP() << "the generated documents are not built";
        ASSERT_TRUE(sTexts) << "the English texts";
        gSettings.Hardware = 0;  // the keyboard test mode's meter, the widest of the hit controls
        gSettings.ShowSideShotdata = true;
        gSettings.ShowMinimap = true;
    }
    void TearDown() override
    {
        mHud.mGui = nullptr;
        gPlayerRoster.mNext = nullptr;
        gPlayerRoster.mPlayers.Clear();
        MenuFixture::TearDown();
    }
    std::string Path(const char* document) const { return mRunDir + "/" + kFolder + document; }

    static void Text(Zek::CGui& gui, const char* frame, const char* text)
    {
        if (Zek::CGuiFrame* f = gui.FindFrame(frame, Zek::GUI_ANY, false))
            f->SetText(text);
    }
    static void ChildText(Zek::CGui& gui, const char* frame, const char* child, const char* text)
    {
        Zek::CGuiFrame* f = gui.FindFrame(frame, Zek::GUI_ANY, false);
        if (Zek::CGuiFrame* c = f ? f->FindChild(child, Zek::GUI_ANY) : nullptr)
            c->SetText(text);
    }
    static void Show(Zek::CGui& gui, const char* frame, bool shown = true)
    {
        if (Zek::CGuiFrame* f = gui.FindFrame(frame, Zek::GUI_ANY, false))
            f->SetVisible(shown);
    }

    // The flag panel where the game places it for a flag seen at the point (window pixels, y down).
    static void PlaceFlagInfo(Zek::CGui& gui, int mode, float x, float yDown, int w, int h)
    {
        Zek::CGuiFrame* flag = gui.FindFrame("FlagInfo", Zek::GUI_ANY, false);
        const Zek::Vector2i size = flag->GetSizePixels();
        const Zek::Vector2i topLeft = FlagInfoPlacement(Zek::Vector2(x, yDown), size, Zek::Vector2i(w, h), mode);
        const Zek::Vector2i parent = flag->GetParent()->GetScreenPos();
        flag->ResolveAnchor(Zek::Vector2i(topLeft.x - parent.x, h - topLeft.y - size.y - parent.y));
    }

    // The minimap as the HUD draws it: half as wide as its frame is high, at the right edge, on its panel.
    static Rect MinimapRect(Zek::CGui& gui, int w)
    {
        const Rect frame = ScreenRect(gui.FindFrame("MapFrame", Zek::GUI_ANY, false));
        const int mapW = frame.h / 2;
        return Rect{w - mapW, frame.y, mapW, frame.h};
    }

    // Puts the round's document in the layout and adds it, with what is drawn over it, to the check.
    void RoundLayoutOf(Round kind, guiprobe::LaidOutGui& doc, Layout& layout, int w, int h)
    {
        Zek::CGui& gui = doc.Gui();
        gRenderer->SetSize(w, h);
        mHud.Init(&gui);
        gPlayerRoster.mPlayers.Clear();
        gPlayerRoster.mNext = nullptr;
        const bool twoPlayers = kind == Round::TwoPlayers || kind == Round::HoleEnd || kind == Round::Scorecard;
        gPlayerRoster.mPlayers.Add(CGolfPlayer());
        if (twoPlayers)
        {
            gPlayerRoster.mPlayers.Add(CGolfPlayer());
            gPlayerRoster.mNext = &gPlayerRoster.mPlayers[1];
        }
        const bool closest = kind == Round::ClosestFeet || kind == Round::ClosestYards;
        const bool range = kind == Round::DrivingRange || kind == Round::LongDrive ||
                           kind == Round::PracticeTargets || kind == Round::StatsPage;
        const int mode = closest ? (kind == Round::ClosestFeet ? 3 : 4) : range ? 1 : 0;
        if (closest)
            mHud.mEvent = true;
        mHud.SetMode(mode);
        mHud.SetShotPhase(2);

        // What the round writes into its panels, long texts where the panels show them.
        Text(gui, "StatusMobileText", "No connection to hardware");
        Text(gui, "TextClubName", "Driver");
        for (const char* f : {"BallSpeed", "LaunchAngle", "Azimuth", "BackSpin", "SideSpin", "BallCarry", "SI_Apex",
                              "SI_TotalDist"})
            Text(gui, f, "163.4 yd");
        Text(gui, "Surface text", "Fairway");
        Text(gui, "HitClickPercent", "100%");
        Text(gui, "SpinText", "Backspin");
        Zek::CGuiFrame* flag = gui.FindFrame("FlagInfo", Zek::GUI_ANY, false);
        flag->FindChild("ToFlag", Zek::GUI_TEXT)->SetText("316 yd");
        flag->FindChild("HeightDiff", Zek::GUI_TEXT)->SetText("2.4 ft $$c_uphill");

        if (mode == 0)
        {
            // The round's panels as the HUD fills them every frame.
            Show(gui, "FrameCourseInfo");
            Show(gui, "CurrentScore");
            Text(gui, "CurrentPlayer", "Maximilian Hamilt.");
            Text(gui, "CurrentShot", "$$c_Strokes: 12");
            Text(gui, "CarryInfo", "$$Carry: 287 yd");
            Text(gui, "LengthInfo", "$$c_ToPin 512 yd");
            Text(gui, "Course_name", "ZEL Practice Ground");
            Text(gui, "CurrentHole", "$$Hole 18, $$Par 5");
            Show(gui, "MapFrame");
            Show(gui, "FrameHoleInfo");
            if (twoPlayers)
            {
                Text(gui, "CurrentPlayer2", "Alice - Fairway");
                Text(gui, "CurrentShot2", "$$ToHole: 128 yd - $$c_Strokes: 1");
            }
        }
        if (closest)
        {
            // The player's panel, shown again once the player has signed in.
            Show(gui, "FramePlayer");
            Text(gui, "CurrentPlayer", "Maximilian Hamilt.");
            Text(gui, "CurrentShot", "$$c_Strokes: 12");
            ChildText(gui, "CTP_Shots", "First", "Shots: 10 of 10");
            ChildText(gui, "CTP_Shots", "Second", "$$Roundsbest:");
            ChildText(gui, "CTP_Shots", "Third", "32 ft 10 in.");
            Text(gui, "EventName", "Club night");
            Show(gui, "EventName");
            Show(gui, "FrameCourseInfo", mode != 4);
            Text(gui, "Course_name", "ZEL Demo Links");
            if (Zek::CGuiFrame* top = gui.FindFrame("Toplist", Zek::GUI_ANY, false))
                for (int i = 0; i < 8; ++i)
                {
                    const std::string row = "Row" + std::to_string(i);
                    if (Zek::CGuiFrame* r = top->FindChild(row.c_str(), Zek::GUI_ANY))
                    {
                        r->SetVisible(true);
                        r->FindChild("Name", Zek::GUI_TEXT)->SetText("Maximilian Hamilton");
                        r->FindChild("Dist", Zek::GUI_TEXT)->SetText("32 ' 10");
                    }
                }
        }
        const int layerHud = 1, layerOver = 2, layerPage = 3;

        // The flag panel: on the course where the flag is seen (straight ahead, from a far flag low on the
        // screen up to a near one at the top edge), in the contests at the bottom edge.
        mHud.mFlagInfo = mode != 1;
        Show(gui, "FlagInfo", mHud.mFlagInfo);
        std::vector<Rect> flagPlaces;
        if (mHud.mFlagInfo)
        {
            const std::vector<float> heights = mode == 0 ? std::vector<float>{0.0f, 0.1f, 0.2f, 0.3f}
                                                         : std::vector<float>{0.5f};
            for (float f : heights)
            {
                PlaceFlagInfo(gui, mode, w * 0.5f, h * f, w, h);
                flagPlaces.push_back(ScreenRect(flag));
            }
            Show(gui, "FlagInfo", false);
        }

        if (kind == Round::Scorecard)
        {
            mHud.mScorecardShown = true;
            Show(gui, "FullScoreCard");
            Show(gui, "TopView", false);
            Show(gui, "CheckBoxGreenView", false);
            layout.AddPage(gui.FindFrame("FullScoreCard", Zek::GUI_ANY, false), layerHud);
        }
        if (kind == Round::StatsPage)
        {
            Show(gui, "StatsPage");
            layout.AddPage(gui.FindFrame("StatsPage", Zek::GUI_ANY, false), layerHud);
        }
        if (range)
        {
            // The range's own panels, and its view after the first shot as the range screen lays it out.
            Text(gui, "ToFlag", "250 yd");
            Text(gui, "TextTarget", "Target 150 yd");
            Zek::CGuiFrame* view = gui.FindFrame("ShotviewFrame", Zek::GUI_ANY, false);
            const int side = h / 2;
            if (kind == Round::PracticeTargets)
            {
                for (const char* f : {"FrameSelTarget", "FrameClearTraces", "FrameView"})
                    Show(gui, f, false);
                const int vw = static_cast<int>(side * 1.5f);
                const Rect target{(w - vw) / 2, (h - side) / 2 - side / 20, vw, side};
                layout.AddPiece("target view", target, layerOver, true);
            }
            else if (kind != Round::StatsPage)
            {
                view->SetVisible(true);
                view->SetPosPixels(Zek::Vector2i(0, 0));
                view->SetSizePixels(Zek::Vector2i(side / 2, side));
                Show(gui, "RangeStats");
                ChildText(gui, "RangeStatsNear", "TextStatsLength", "15 ft");
                ChildText(gui, "RangeStatsNear", "TextStatsPerc", "100%");
                Text(gui, "TextStatsSummary2", "Avg: 31 ft");
                // The view frame stands for the picture the range screen draws into it.
            }
        }
        if (mode == 0 && kind != Round::Scorecard)
            layout.AddPiece("minimap", MinimapRect(gui, w), layerOver);
        if (kind == Round::HoleEnd)
        {
            // Each player's line of the hole score, drawn over the document as the HUD offsets it.
            Zek::CGuiFrame* hs = gui.FindFrame("HoleScore", Zek::GUI_ANY, false);
            hs->SetVisible(true);
            const int nameH = ScreenRect(gui.FindFrame("HS_Name", Zek::GUI_ANY, false)).h;
            const int players = gPlayerRoster.GetPlayerCount();
            const int half = static_cast<int>(players * nameH * 0.5f);
            for (int i = 0; i < players; ++i)
                for (const char* part : {"HS_Name", "HS_Result", "HS_Score"})
                {
                    Rect r = ScreenRect(gui.FindFrame(part, Zek::GUI_ANY, false));
                    r.y -= half - (nameH + 2) * i;
                    layout.AddPiece(std::string(part) + " of player " + std::to_string(i + 1), r, layerOver);
                }
            hs->SetVisible(false);
        }
        layout.AddDocument(gui, layerHud);
        for (size_t i = 0; i < flagPlaces.size(); ++i)
            layout.AddPiece("FlagInfo placed " + std::to_string(i), flagPlaces[i], layerOver);
        (void)layerPage;
    }

    CGolfHudScreen mHud;
    static inline bool sTexts = false;
};

TEST_F(ScreenLayoutTest, TheRoundsLayoutsKeepTheirPanelsApartAtEverySize)
{
    for (const WindowSize& size : kSizes)
        for (const RoundLayout& r : kRoundLayouts)
        {
            SCOPED_TRACE(r.name);
            guiprobe::LaidOutGui doc(Path("game.gui"), size.w, size.h);
            ASSERT_TRUE(doc.Loaded());
            Layout layout(r.name, size.w, size.h);
            RoundLayoutOf(r.kind, doc, layout, size.w, size.h);
            std::unique_ptr<guiprobe::LaidOutGui> page;
            if (r.kind == Round::SettingsPage)
            {
                GameMode = GAMEMODE_COURSE;
                page = std::make_unique<guiprobe::LaidOutGui>(Path("settings.gui"), size.w, size.h);
                ASSERT_TRUE(page->Loaded());
                GolfSettingsPage_PrepareForRound(page->Gui());
                layout.AddDocument(page->Gui(), 4);
                layout.AddPage(page->Root(), 4);
            }
            layout.Check();
            mHud.mGui = nullptr;
        }
}

// The menus as they open, the settings page tab by tab.
TEST_F(ScreenLayoutTest, TheMenusKeepTheirPanelsApartAtEverySize)
{
    const char* const documents[] = {"splash.gui",        "mainmenu.gui",         "options.gui", "options_ctp.gui",
                                     "options_holes.gui", "options_practice.gui", "loading.gui", "online_web.gui"};
    for (const WindowSize& size : kSizes)
    {
        for (const char* name : documents)
        {
            guiprobe::LaidOutGui doc(Path(name), size.w, size.h);
            ASSERT_TRUE(doc.Loaded()) << name;
            Layout layout(name, size.w, size.h);
            layout.AddDocument(doc.Gui(), 0);
            layout.Check();
        }
        const char* const pages[] = {"FrameSystem", "FrameGame", "FrameView", "FrameShotData"};
        for (const char* shown : pages)
        {
            guiprobe::LaidOutGui doc(Path("settings.gui"), size.w, size.h);
            ASSERT_TRUE(doc.Loaded());
            for (const char* p : pages)
                Show(doc.Gui(), p, std::strcmp(p, shown) == 0);
            Layout layout(std::string("settings.gui, ") + shown, size.w, size.h);
            layout.AddDocument(doc.Gui(), 0);
            layout.Check();
        }
    }
}

}  // namespace
