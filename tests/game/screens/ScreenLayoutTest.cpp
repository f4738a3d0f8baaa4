// The generated documents laid out at 1920 x 1080, 1280 x 720, 1024 x 768 and 800 x 600 in every layout a
// screen shows: the menus as they open (the settings page tab by tab), and the round's document put in each
// HUD mode by the HUD's own code (a round of one and of two players, the hole's end, the score card, closest to
// the pin in feet and in yards, the driving range and the long drive with the top view beside the panels, the
// practice ground's target view, the statistics page and the settings page over the round). What the HUD
// draws outside the document pass stands in as rectangles of its own: the minimap, the range's view, the
// hole score's lines and the flag panel where the game places it. In every layout:
// - no two shown frames that hold text or take clicks overlap, unless one lies on a page drawn over the
//   other that is opaque under it;
// - every text fits its frame at the size it is drawn;
// - nothing lies outside the window.

#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/course/CourseSettings.h"
#include "game/golf/play/GameMode.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/GolfLogicRange.h"
#include "game/golf/play/GolfSettingsPage.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/screens/GolfHud.h"
#include "game/screens/GolfHudShotData.h"
#include "game/screens/GolfSettings.h"
#include "game/screens/OptionsMenuState.h"
#include "game/screens/RangeScreen.h"
#include "game/screens/Settings.h"
#include "game/shotinput/ClubTable.h"

#include "engine/core/Localization.h"
#include "engine/gui/GuiFrameList.h"
#include "engine/gui/GuiFrameText.h"
#include "engine/render/FontRenderer.h"
#include "tests/game/screens/MenuTestSupport.h"
#include "tests/support/Built.h"
#include "tests/support/GuiProbe.h"
#include "tests/support/HudStatusWords.h"
#include "tests/support/LayoutRule.h"
#include "tests/support/UnitRule.h"

#include <gtest/gtest-spi.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

struct WindowSize
{
    int w, h;
};
const WindowSize kSizes[] = {{1920, 1080}, {1280, 720}, {1024, 768}, {800, 600}};

using namespace layoutrule;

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
        ASSERT_TRUE(Built(Path("game.gui")));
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
    static void SetChildTextOf(Zek::CGuiFrame* parent, const char* child, const char* text)
    {
        if (Zek::CGuiFrame* c = parent ? parent->FindChild(child, Zek::GUI_ANY) : nullptr)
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

    // The practice ground's target view where the range screen lays it out over the document as it stands
    // (a range laid out on course holes, as the practice ground is).
    static Rect TargetViewOver(Zek::CGui& gui)
    {
        CGolfLogicRange range;
        range.mHole = -1;
        gGolfLogic = &range;
        CRangeScreenView screen;
        screen.mRenderTopView = nullptr;
        screen.Init(&gui, "ShotviewFrame");
        screen.mNumTees = 6;
        screen.mNumPins = 9;
        screen.Refresh(RANGE_PRACTICE_DRIVING, true, false);
        const Rect view{screen.mViewX, screen.mViewY, screen.mViewWidth, screen.mViewHeight};
        screen.Shutdown();
        gGolfLogic = nullptr;
        return view;
    }

    // The messages of the failures a check reports, which the test takes instead of failing.
    static std::vector<std::string> FailuresOf(const std::function<void()>& check)
    {
        ::testing::TestPartResultArray results;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
            check();
        }
        std::vector<std::string> messages;
        for (int i = 0; i < results.size(); ++i)
            messages.push_back(results.GetTestPartResult(i).message());
        return messages;
    }
    // The round's document, its map and, when given, a shot's review panel over them, as the game draws them.
    static void CheckReview(guiprobe::LaidOutGui& doc, guiprobe::LaidOutGui* panel, const std::string& what,
                            const WindowSize& size)
    {
        Layout layout(what + " over a shot's review", size.w, size.h);
        layout.AddDocument(doc.Gui(), 1);
        layout.AddPiece("minimap", MinimapRect(doc.Gui(), size.w), 2);
        if (panel)
            layout.AddDocument(panel->Gui(), 3);
        layout.Check();
    }
    // The round's document with a shot's review panel and a frame with words over the round (a question, a notice,
    // the error box): drawn as the game draws them (the panel only while the HUD shows it) they read whole, and
    // drawn over the frame the panel would lie over its words.
    void ExpectThePanelWaitsUnder(guiprobe::LaidOutGui& doc, guiprobe::LaidOutGui& panel, Zek::CGuiFrame* shown,
                                  const std::string& what, const WindowSize& size)
    {
        const auto drawn = [&](bool withPanel) { CheckReview(doc, withPanel ? &panel : nullptr, what, size); };
        drawn(mHud.IsShotDataPanelShown());
        std::string over;
        for (const std::string& failure : FailuresOf([&] { drawn(true); }))
            over += failure + "\n";
        const std::string words =
            "lies over Text (" + Describe(ScreenRect(shown->FindChild("Text", Zek::GUI_TEXT))) + ")";
        EXPECT_NE(over.find(words), std::string::npos) << over;
    }

    // The round laid out as it stands while a shot is reviewed (its panels, the review's buttons).
    void ReviewLayoutOf(Round kind, guiprobe::LaidOutGui& doc, Layout& layout, int w, int h)
    {
        mReview = true;
        RoundLayoutOf(kind, doc, layout, w, h);
        mReview = false;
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
        // A shot's review: the ball at rest, no shot awaited (no club, no aim), no flag panel.
        mHud.SetShotPhase(mReview ? 1 : 2);

        // What the round writes into its panels, long texts where the panels show them.
        Text(gui, "StatusMobileText", mStatusWord.c_str());
        Show(gui, "ConnectionStatus", mStatusRed);
        Text(gui, "TextClubName", "Driver");
        for (const char* f : {"BallSpeed", "LaunchAngle", "Azimuth", "BackSpin", "SideSpin", "BallCarry", "SI_Apex",
                              "SI_TotalDist"})
            Text(gui, f, "163.4 yd");
        // The side panel's angles and spins with their units, as wide as a shot makes them.
        Text(gui, "LaunchAngle", "45.5 deg");
        Text(gui, "Azimuth", "12.5 deg R");
        Text(gui, "BackSpin", "10500 rpm*");
        Text(gui, "SideSpin", "2500 rpm L*");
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
            // The player's name as the turn begins, and the mulligans left with whom they are for.
            Show(gui, "TextMessage");
            Text(gui, "TextMessage", "Maximilian Hamilt.");
            ChildText(gui, "Mulligan", "TextLeft", "$$MullLeft: 3");
            ChildText(gui, "Mulligan", "TextWho", "$$for Maximilian Hamilt.");
            Zek::CGuiFrame* mulligan = gui.FindFrame("Mulligan", Zek::GUI_ANY, false);
            for (const char* child : {"TextLeft", "TextWho"})
                if (Zek::CGuiFrame* f = mulligan->FindChild(child, Zek::GUI_ANY))
                    f->SetVisible(true);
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
        mHud.mFlagInfo = mode != 1 && !mReview;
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
                // At the bottom edge (the contests, the range) the panel it draws keeps a margin above it.
                if (mode != 0)
                {
                    EXPECT_EQ(ScreenRect(flag).y, 0) << w << "x" << h;
                    EXPECT_GE(ScreenRect(gui.FindFrame("FlagPanel", Zek::GUI_ANY, false)).y, 8 * h / 1080)
                        << w << "x" << h;
                }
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
            // A page of shots as wide as the range makes them, the averages row under them.
            ClubTable_Build(gClubBags);
            mStatsShots.Clear();
            for (int i = 0; i < 25; ++i)
            {
                RangeShotRecord r;
                r.clubIndex = i % 2 ? 0 : 17;
                r.carry = 250.0f + i;
                r.launch.ballSpeed = 75.0f;
                r.launch.clubSpeed = 52.0f;
                r.launch.launchAngle = 45.5f;
                r.launch.azimuth = -12.5f;
                r.launch.backSpin = 10500.0f;
                r.launch.sideSpin = 2500.0f;
                mStatsShots.Add(r);
            }
            mHud.BuildStatsPage(&mStatsShots);
            gui.Update(0.0f);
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
                // A panel over the HUD, which may cover none of its texts and buttons: where the range screen
                // lays it out over the document as it stands, or (the rule's own check) where it stood before
                // it kept to the room the panels leave, half the window high and one and a half times as
                // wide, in the middle.
                const int vw = static_cast<int>(side * 1.5f);
                const Rect middle{(w - vw) / 2, (h - side) / 2 - side / 20, vw, side};
                layout.AddPanelPiece("target view", mViewInTheMiddle ? middle : TargetViewOver(gui), layerOver);
            }
            else if (kind != Round::StatsPage)
            {
                view->SetVisible(true);
                view->SetPosPixels(Zek::Vector2i(0, 0));
                view->SetSizePixels(Zek::Vector2i(side / 2, side));
                Show(gui, "RangeStats");
                ChildText(gui, "RangeStatsNear", "TextStatsLength", "5 yd");
                ChildText(gui, "RangeStatsOutside", "TextStatsLength", ">15 yd");
                ChildText(gui, "RangeStatsNear", "TextStatsPerc", "100%");
                Text(gui, "TextStatsSummary2", "Avg: 134.0 yd");
                // The view frame stands for the picture the range screen draws into it. On a range laid out on
                // course holes the tee moves by the buttons the range screen draws beside the view: they keep
                // off the picture, where the tee and the ball are.
                for (const char* button : {"TeeOffsetFwd", "TeeOffsetBwd", "TeeOffsetFwd5", "TeeOffsetBwd5"})
                {
                    Show(gui, button);
                    ChildText(gui, button, "Text", "+5 yd");
                    EXPECT_FALSE(ScreenRect(gui.FindFrame(button, Zek::GUI_ANY, false)).Overlaps(ScreenRect(view)))
                        << button << " over the range's view at " << w << "x" << h;
                }
            }
        }
        // The map of the round, and of the closest-to-the-pin contest (not of the long drive).
        if (mode == 3)
        {
            Show(gui, "MapFrame");
            Show(gui, "FrameHoleInfo");
        }
        if ((mode == 0 && kind != Round::Scorecard) || mode == 3)
            layout.AddPiece("minimap", MinimapRect(gui, w), layerOver);
        if (kind == Round::HoleEnd)
        {
            AddHoleScoreLines(layout, gui, gPlayerRoster.GetPlayerCount(), layerOver);
        }
        if (!mNotice.empty())
        {
            Show(gui, "Frame_Info");
            ChildText(gui, "Frame_Info", "Text", mNotice.c_str());
            mHud.FitNoticeToText();
        }
        layout.AddDocument(gui, layerHud);
        // The score card hides the flag's panel.
        for (size_t i = 0; i < flagPlaces.size() && kind != Round::Scorecard; ++i)
            layout.AddPiece("FlagInfo placed " + std::to_string(i), flagPlaces[i], layerOver);
        (void)layerPage;
    }

    CGolfHudScreen mHud;
    bool mReview = false;  // the layout of a shot's review, with the shot-data panel over the HUD
    bool mViewInTheMiddle = false;  // the target view where it stood before it kept clear of the panels
    std::string mNotice;  // the text of a shot's notice shown over the layout, none if empty
    std::string mStatusWord = "No connection to hardware";  // on the status line
    bool mStatusRed = false;                                // the status line stands on the red of no connection
    Zek::TArray<RangeShotRecord> mStatsShots;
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

// The notice of a shot not played, with its longest text, over every layout of the round while the last ball
// is still in play or under review (when most shots come that cannot be played): it keeps clear of every
// panel, the player's above all, and its text fits.
TEST_F(ScreenLayoutTest, TheNoticeOfAShotNotPlayedKeepsClearOfTheRoundsPanelsAtEverySize)
{
    std::vector<std::string> texts;
    for (int r = 0; r < SHOTREFUSED_COUNT; ++r)
    {
        texts.push_back(Localization_Expand(ShotRefusal_Text(static_cast<ShotRefusal>(r))).GetBuffer());
        ASSERT_FALSE(texts.back().empty()) << r;
    }
    const std::string longest =
        *std::max_element(texts.begin(), texts.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    for (const WindowSize& size : kSizes)
        for (const RoundLayout& r : kRoundLayouts)
        {
            if (r.kind == Round::SettingsPage)
                continue;
            SCOPED_TRACE(r.name);
            // Every text over the round's own layout, the longest over the others.
            for (const std::string& text : r.kind == Round::OnePlayer ? texts : std::vector<std::string>{longest})
            {
                SCOPED_TRACE(text);
                guiprobe::LaidOutGui doc(Path("game.gui"), size.w, size.h);
                ASSERT_TRUE(doc.Loaded());
                Layout layout(std::string(r.name) + ", a shot not played", size.w, size.h);
                mNotice = text;
                ReviewLayoutOf(r.kind, doc, layout, size.w, size.h);
                mNotice.clear();
                Zek::CGuiFrame* notice = doc.Gui().FindFrame("Frame_Info", Zek::GUI_ANY, false);
                ASSERT_TRUE(notice->IsVisible());
                // The statistics page fills the window: there the notice lies over it, hiding what is under it.
                if (r.kind == Round::StatsPage)
                    layout.AddPage(notice, 1);
                layout.Check();
                mHud.mGui = nullptr;
            }
        }
}

// The notice hugs the text it shows: a short one ("the game is over") takes one line in a panel no wider than
// its words and the margins, and a longer one after it gets the room back. Its text fits at every step.
TEST_F(ScreenLayoutTest, TheNoticeOfAShotNotPlayedIsAsLargeAsItsText)
{
    const std::string longest = Localization_Expand("$$shot_np_setup").GetBuffer();
    const std::string shortText = Localization_Expand("$$shot_np_round_over").GetBuffer();
    ASSERT_EQ(shortText, "Shot not played: the game is over");
    for (const WindowSize& size : kSizes)
    {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        guiprobe::LaidOutGui doc(Path("game.gui"), size.w, size.h);
        ASSERT_TRUE(doc.Loaded());
        gRenderer->SetSize(size.w, size.h);
        mHud.Init(&doc.Gui());
        Zek::CGuiFrame* panel = doc.Find("Frame_Info");
        auto* text = static_cast<Zek::CGuiFrame_Text*>(panel->FindChild("Text", Zek::GUI_TEXT));
        const Rect laidOut = ScreenRect(panel);
        panel->SetVisible(true);
        for (const std::string& shown : {longest, shortText, longest})
        {
            SCOPED_TRACE(shown);
            text->SetText(shown.c_str());
            mHud.FitNoticeToText();
            const Rect p = ScreenRect(panel);
            const Rect t = ScreenRect(text);
            EXPECT_TRUE(laidOut.Contains(p)) << Describe(p) << " outside " << Describe(laidOut);
            // The text's margins on the left and right alike, and above and below (a pixel or two of rounding).
            EXPECT_LE(std::abs((t.x - p.x) - (p.x + p.w - t.x - t.w)), 2) << Describe(t) << " in " << Describe(p);
            EXPECT_LE(std::abs((t.y - p.y) - (p.y + p.h - t.y - t.h)), 2) << Describe(t) << " in " << Describe(p);
            // Its box holds its lines and no more.
            text->FitText();
            text->FitText();
            ExpectTextFitsBox(text, Zek::CStrL(shown.c_str()), text->GetFittedSize(), t.w, t.h);
            Zek::IGuiFontBackend& fonts = Zek::GuiText_GetFontBackend();
            TextRow rows[8];
            int split = 0;
            const int lines = fonts.BreakLines(shown.c_str(), nullptr, static_cast<float>(t.w), rows, 8, &split);
            float widest = 0.0f;
            for (int i = 0; i < std::min(lines, 8); ++i)
                widest = std::max(widest, rows[i].width);
            EXPECT_LE(t.w, widest + 4.0f);
            EXPECT_LE(t.h, lines * fonts.GetLineHeight() + 4.0f);
            if (shown == shortText)
            {
                EXPECT_EQ(lines, 1);
                EXPECT_LT(p.w, laidOut.w);
                EXPECT_LT(p.h, laidOut.h * 3 / 4);
            }
        }
        mHud.mGui = nullptr;
    }
}

// The rule's own check on the practice ground's target view at 4:3: where it stood in the middle of the window
// it covered the left edge of the "To target" panel (the "183 yd" read "83 yd") and the side panel's values,
// and the rule says so; where the range screen lays it out, in the room the panels leave, it covers none of
// them. While a shot is awaited and during a shot's review.
TEST_F(ScreenLayoutTest, TheTargetViewInTheMiddleOfA43WindowFailsTheRuleAndTheFittedOnePasses)
{
    for (const bool review : {false, true})
    {
        SCOPED_TRACE(review ? "after a shot" : "before a shot");
        for (const bool middle : {true, false})
        {
            guiprobe::LaidOutGui doc(Path("game.gui"), 1024, 768);
            ASSERT_TRUE(doc.Loaded());
            Layout layout(middle ? "target view in the middle" : "target view laid out", 1024, 768);
            mReview = review;
            mViewInTheMiddle = middle;
            RoundLayoutOf(Round::PracticeTargets, doc, layout, 1024, 768);
            mReview = false;
            mViewInTheMiddle = false;
            const std::vector<std::string> failures = FailuresOf([&] { layout.Check(); });
            const auto reported = [&](const std::string& what)
            {
                for (const std::string& f : failures)
                    if (f.find("the panel target view") != std::string::npos && f.find(what) != std::string::npos)
                        return true;
                return false;
            };
            if (middle)
            {
                EXPECT_TRUE(reported("lies over ToFlag")) << ::testing::PrintToString(failures);
                // The side panel shows the values while a shot is awaited.
                EXPECT_EQ(reported("lies over BallSpeed"), !review) << ::testing::PrintToString(failures);
            }
            else
            {
                EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
            }
            mHud.mGui = nullptr;
        }
    }
}

// The fitted target view at window shapes the other checks do not visit (a small 4:3 window, a 5:4 one, an
// ultra-wide one): it lies over none of the HUD's texts and buttons, stays inside the window and keeps its
// shape. Only what the view does is judged here: the HUD's own panels at these sizes are not this check's.
TEST_F(ScreenLayoutTest, TheFittedTargetViewKeepsClearOfTheHudAtOtherWindowShapes)
{
    const WindowSize sizes[] = {{800, 600}, {1280, 1024}, {2560, 1080}, {1366, 768}};
    for (const WindowSize& size : sizes)
    {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        guiprobe::LaidOutGui doc(Path("game.gui"), size.w, size.h);
        ASSERT_TRUE(doc.Loaded());
        Layout layout("target view laid out", size.w, size.h);
        RoundLayoutOf(Round::PracticeTargets, doc, layout, size.w, size.h);
        const Rect view = TargetViewOver(doc.Gui());
        EXPECT_TRUE((Rect{0, 0, size.w, size.h}.Contains(view)));
        EXPECT_NEAR(static_cast<float>(view.w) / static_cast<float>(view.h), 1.5f, 0.01f);
        EXPECT_GE(view.h, size.h / 4) << "half the wanted size at the least";
        for (const std::string& f : FailuresOf([&] { layout.Check(); }))
            EXPECT_EQ(f.find("target view"), std::string::npos) << f;
        mHud.mGui = nullptr;
    }
}

// A shot-data panel's cells written as the HUD writes them for the layout, from a reviewed drive's values; the
// panel's own backing left out of the layout (the cells are what it shows).
void WriteShotDataCells(guiprobe::LaidOutGui& panel, int layout)
{
    CShotData shot;
    shot.valid = 1;
    shot.launch.ballSpeed = 67.0f;
    shot.launch.clubSpeed = 45.0f;
    shot.launch.launchAngle = 12.5f;
    shot.launch.azimuth = -2.5f;
    shot.launch.backSpin = 10500.0f;
    shot.launch.sideSpin = -2500.0f;
    panel.Root()->SetFlag(Zek::GFF_DRAWS, false);
    for (Zek::CGuiFrame* f : guiprobe::AllFrames(panel.Gui()))
    {
        const std::string name = f->GetName().GetBuffer();
        if (name.size() != 3 || name[0] != 'C')
            continue;
        const ShotDataCellText text =
            ShotData_GetCellText(layout, (name[1] - '0') * 10 + (name[2] - '0'), 0, shot, 12.5f);
        f->FindChild("Title", Zek::GUI_ANY)->SetText(text.title.GetBuffer());
        f->FindChild("Value", Zek::GUI_ANY)->SetText(text.value.IsEmpty() ? "163.4 yd" : text.value.GetBuffer());
    }
}

// The shot-data tables the game draws over its HUD while a shot is reviewed, each launch monitor's, over the
// round's turn and over the closest-to-the-pin contest with its shots and best counted, a shot's values written
// into their cells as the HUD writes them.
TEST_F(ScreenLayoutTest, TheShotDataPanelsLieClearOfTheRoundsAndTheContestsPanels)
{
    const char* const panels[] = {"shotdata_zt3.gui", "shotdata_3x4.gui", "shotdata_3x3.gui"};
    const int layouts[] = {1, 2, 3};
    for (const WindowSize& size : kSizes)
        for (const Round kind : {Round::OnePlayer, Round::ClosestFeet, Round::ClosestYards})
            for (int p = 0; p < 3; ++p)
            {
                SCOPED_TRACE(panels[p]);
                guiprobe::LaidOutGui doc(Path("game.gui"), size.w, size.h);
                ASSERT_TRUE(doc.Loaded());
                Layout layout(std::string(panels[p]) +
                                  (kind == Round::OnePlayer ? " over the round" : " over the contest"),
                              size.w, size.h);
                ReviewLayoutOf(kind, doc, layout, size.w, size.h);
                guiprobe::LaidOutGui panel(Path(panels[p]), size.w, size.h);
                ASSERT_TRUE(panel.Loaded());
                WriteShotDataCells(panel, layouts[p]);
                if (Zek::CGuiFrame* header = panel.Find("Header"))
                    header->SetText("Revorurudu 2.0 Shot Data");
                for (const char* value : {"BallSpeed", "ClubSpeed", "Distance", "Carry", "DistanceHole"})
                    if (Zek::CGuiFrame* f = panel.Find(value))
                        f->SetText("163.4 yd");
                layout.AddDocument(panel.Gui(), 3);
                layout.Check();
                mHud.mGui = nullptr;
            }
}

// The online error box stands on the round until the player answers it with its button. The keyboard test
// mode's shot-data panel, drawn over the round's document while a shot is reviewed, waits meanwhile: the box's
// line and its button read whole at every window size. Drawn over the box, the panel would hide its line.
TEST_F(ScreenLayoutTest, TheOnlineErrorBoxReadsWholeOverAShotsReviewAtEverySize)
{
    for (const WindowSize& size : kSizes)
    {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        guiprobe::LaidOutGui doc(Path("game.gui"), size.w, size.h);
        ASSERT_TRUE(doc.Loaded());
        Layout unused("the round", size.w, size.h);
        ReviewLayoutOf(Round::OnePlayer, doc, unused, size.w, size.h);
        // The keyboard test mode's panel with a shot's values, as the HUD writes them.
        guiprobe::LaidOutGui panel(Path("shotdata_3x3.gui"), size.w, size.h);
        ASSERT_TRUE(panel.Loaded());
        WriteShotDataCells(panel, 4);
        Text(panel.Gui(), "Header", "$$sd_header - $$c_KeyboardTestMode");
        mHud.mShotDataShown = true;
        EXPECT_TRUE(mHud.IsShotDataPanelShown());

        mHud.ShowOnlineError(true, 4);
        Zek::CGuiFrame* box = doc.Find("Error");
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(guiprobe::LaidOutGui::Shown(box));
        const auto english = [](const Zek::CGuiFrame* f)
        { return std::string(Localization_Expand(f->GetText()).GetBuffer()); };
        EXPECT_EQ(english(box->FindChild("Text", Zek::GUI_TEXT)), "Shot report fail, unknown error");
        EXPECT_EQ(english(box->FindChild("ButtonErrorOk", Zek::GUI_ANY)->FindChild("Text", Zek::GUI_TEXT)), "Exit");
        EXPECT_FALSE(mHud.IsShotDataPanelShown());
        // What the game draws: the round, its map, and the panel only while it is shown.
        ExpectThePanelWaitsUnder(doc, panel, box, "the online error box", size);

        // Every failure's words fit the box.
        for (int kind = 1; kind <= 5; ++kind)
        {
            SCOPED_TRACE("failure kind " + std::to_string(kind));
            mHud.ShowOnlineError(true, kind);
            CheckReview(doc, nullptr, "the online error box", size);
        }
        // Answered, the box goes and the panel shows again.
        mHud.ShowOnlineError(false, 4);
        EXPECT_TRUE(mHud.IsShotDataPanelShown());
        mHud.mShotDataShown = false;
        mHud.mGui = nullptr;
    }
}

// What the player must read first over a shot's review, at every window size, under the table of every launch
// monitor that has one: the question "Leave the round?" asked just as a ball comes to rest, and the notice of a
// shot not played. The shot-data panel waits while either shows (drawn over them, it would lie over their words at
// every size) and comes back once they have gone: the question answered "No", the notice's seconds over.
TEST_F(ScreenLayoutTest, TheLeaveQuestionAndTheNoticeReadWholeOverAShotsReviewAtEverySize)
{
    struct Case
    {
        const char* what;
        const char* frame;  // whose "Text" the player reads
        std::function<void(Zek::CGui&)> show;
        std::function<void(Zek::CGui&)> hide;
    };
    const std::string notice = Localization_Expand("$$shot_np_scoring").GetBuffer();
    const Case cases[] = {
        {"the leave question", "Frame_Confirm", [&](Zek::CGui&) { mHud.ShowConfirm("exit"); },
         [&](Zek::CGui&) { mHud.HideConfirm(); }},
        {"the notice of a shot not played", "Frame_Info",
         [&](Zek::CGui& gui)
         {
             Show(gui, "Frame_Info");
             ChildText(gui, "Frame_Info", "Text", notice.c_str());
             mHud.FitNoticeToText();
             mHud.mShotNoticeShown = true;
         },
         [&](Zek::CGui& gui)
         {
             Show(gui, "Frame_Info", false);
             mHud.mShotNoticeShown = false;
         }},
    };
    const struct
    {
        const char* file;
        int layout;
    } panels[] = {{"shotdata_zt3.gui", 1}, {"shotdata_3x4.gui", 2}, {"shotdata_3x3.gui", 3}};
    for (const WindowSize& size : kSizes)
        for (const auto& p : panels)
            for (const Case& c : cases)
            {
                SCOPED_TRACE(std::string(c.what) + " over " + p.file + " at " + std::to_string(size.w) + "x" +
                             std::to_string(size.h));
                guiprobe::LaidOutGui doc(Path("game.gui"), size.w, size.h);
                ASSERT_TRUE(doc.Loaded());
                Layout unused("the round", size.w, size.h);
                ReviewLayoutOf(Round::OnePlayer, doc, unused, size.w, size.h);
                guiprobe::LaidOutGui panel(Path(p.file), size.w, size.h);
                ASSERT_TRUE(panel.Loaded());
                WriteShotDataCells(panel, p.layout);
                Text(panel.Gui(), "Header", "Revorurudu 2.0 Shot Data");
                mHud.mShotDataShown = true;
                ASSERT_TRUE(mHud.IsShotDataPanelShown());

                c.show(doc.Gui());
                Zek::CGuiFrame* shown = doc.Find(c.frame);
                ASSERT_NE(shown, nullptr);
                EXPECT_TRUE(guiprobe::LaidOutGui::Shown(shown));
                EXPECT_FALSE(mHud.IsShotDataPanelShown());
                ExpectThePanelWaitsUnder(doc, panel, shown, c.what, size);

                c.hide(doc.Gui());
                EXPECT_TRUE(mHud.IsShotDataPanelShown()) << "the panel comes back";
                mHud.mShotDataShown = false;
                mHud.mGui = nullptr;
            }
}

// Every word the status line shows for any launch monitor (the device's reports, the keyboard test mode's line,
// why a source cannot reach its device at all, with the widest address and port a server may fail to listen
// on) reads at the HUD's body size at every window size: 22 pixels at 1080 lines, as many fewer as the window
// has fewer lines. It fits its panel, on the red of no connection too, clear of the round's other panels, of
// the driving range's view and of the contest's.
TEST_F(ScreenLayoutTest, TheStatusLineReadsEveryWordAtEverySize)
{
    std::set<std::string> words;
    for (int hardware = HARDWARE_PC; hardware <= HARDWARE_KORMLUND; ++hardware)
        for (const std::string& word : HudStatusWords(hardware))
            words.insert(word);
    ASSERT_TRUE(words.count(std::string("Cannot listen on ") + kWidestListenAddress));
    for (const WindowSize& size : kSizes)
    {
        const int readable = 22 * size.h / 1080;
        for (const Round kind : {Round::OnePlayer, Round::DrivingRange, Round::ClosestYards})
            for (const std::string& word : words)
            {
                SCOPED_TRACE(word + " at " + std::to_string(size.w) + "x" + std::to_string(size.h));
                guiprobe::LaidOutGui doc(Path("game.gui"), size.w, size.h);
                ASSERT_TRUE(doc.Loaded());
                Layout layout("the status line", size.w, size.h);
                mStatusWord = word;
                mStatusRed = word.find("connection") != std::string::npos ||
                             word.find("network") != std::string::npos || word.find("listen") != std::string::npos;
                RoundLayoutOf(kind, doc, layout, size.w, size.h);
                mStatusWord = "No connection to hardware";
                mStatusRed = false;
                auto* line = static_cast<Zek::CGuiFrame_Text*>(doc.Find("StatusMobileText"));
                ASSERT_NE(line, nullptr);
                line->FitText();
                line->FitText();
                EXPECT_GE(line->GetFittedSize(), readable);
                layout.Check();
                mHud.mGui = nullptr;
            }
    }
}

class UnitWalkTest : public ScreenLayoutTest
{
protected:
    void SetUp() override
    {
        ScreenLayoutTest::SetUp();
        if (IsSkipped())
            return;
        GameState_InstallSettings();
        gPlayerRoster.Clear();
        ASSERT_TRUE(gPlayerRoster.Load("<s><players><p name=\"Ann\"/></players></s>"));
        gPlayerRoster.SetCurrentPlayer(&gPlayerRoster.mPlayers[0]);
        mLogic.mBall = gPlayerRoster.mPlayers[0].ball;
        // Hole 2, a par 3 of 150 m from its yellow tee; the practice ground's targets at 50 and 150 m.
        CourseHole& hole = gCourse.mHoles[1];
        hole.par = 3;
        hole.tees[TEE_YELLOW] = Zek::Vector3(100.0f, 0.0f, 100.0f);
        hole.pin = Zek::Vector3(100.0f, 1.5f, 250.0f);
        gCourse.mDisplayName = "ZEL Demo Links";
        gCourse.mPracticeTee = Zek::Vector3(100.0f, 0.0f, 100.0f);
        gCourse.mPracticePins.Clear();
        for (float d : {50.0f, 150.0f})
            gCourse.mPracticePins[gCourse.mPracticePins.Add(HoleObject())].position =
                Zek::Vector3(100.0f, 0.0f, 100.0f + d);
        gGolfLogic = &mLogic;
    }
    void TearDown() override
    {
        gGolfLogic = nullptr;
        mLogic.mBall = nullptr;
        gPlayerRoster.SetCurrentPlayer(nullptr);
        gPlayerRoster.Clear();
        gCourse.mHoles[1] = CourseHole();
        gCourse.mPracticePins.Clear();
        gCourse.mDisplayName.Clear();
        gDistanceInFeet = false;
        gGolfHud->SetPuttingFlag(false);
        mHud.SetCtpFlag(false);
        mHud.mShotInfoCenter = nullptr;
        gShotDataLayout = 0;
        GolfSettings_Set(nullptr);
        ScreenLayoutTest::TearDown();
    }

    // What a shot gives every panel: the shot panel's cells and the side panel, the carry, apex, offset and
    // total, a ball at rest 4.83 m from the pin.
    void PlayAShot()
    {
        CShotData shot;
        shot.valid = 1;
        shot.launch.ballSpeed = 60.0f;
        shot.launch.clubSpeed = 42.0f;
        shot.launch.launchAngle = 18.5f;
        shot.launch.azimuth = -1.5f;
        shot.launch.backSpin = 6500.0f;
        shot.launch.sideSpin = 400.0f;
        mLogic.mBall->SetLiePosition(Zek::Vector3(100.0f, 0.0f, 245.17f));
        mLogic.mBall->SetState(PLAYERBALL_AT_REST);
        mLogic.mDistanceToPin = 4.83f;
        mLogic.mShotDistance = 145.2f;
        gPlayerRoster.mPlayers[0].strokes = 1;
        mHud.ShowShotData(shot);
        mHud.ShowBallCarry(138.0f);
        mHud.ShowApex(31.0f);
        mHud.ShowOfflineOrToPin(2.4f);
        mHud.ShowTotalDistance(145.2f, 138.0f, 4.83f);
        mHud.ShowSurface(Course_ClassifySurface("fairway"));
    }

    CGolfLogicRange mLogic;  // any game mode: its distances and its ball are read
};

// The closest-to-the-pin contest in feet and the long drive, and the driving range with its screen, as the
// HUD's own code fills them, at every window size: every value reads in the player's unit before the unit
// changes and after it (the settings page over the game), in its one spelling, none left empty, and no
// panel lies over another.
TEST_F(UnitWalkTest, TheContestAndTheRangeReadEveryValueInThePlayersUnitBeforeAndAfterAChange)
{
    enum Screen
    {
        CLOSEST,
        LONG_DRIVE,
        RANGE,
    };
    const char* const names[] = {"closest to the pin", "long drive", "driving range"};
    for (const WindowSize& size : kSizes)
        for (const Screen screen : {CLOSEST, LONG_DRIVE, RANGE})
            for (const bool metricFirst : {false, true})
            {
                const std::string what = std::string(names[screen]) +
                                         (metricFirst ? ", metres first" : ", yards first") + " at " +
                                         std::to_string(size.w) + "x" + std::to_string(size.h);
                SCOPED_TRACE(what);
                gSettings.DistUnit = metricFirst ? 1 : 0;
                guiprobe::LaidOutGui doc(Path("game.gui"), size.w, size.h);
                ASSERT_TRUE(doc.Loaded());
                guiprobe::LaidOutGui panel(Path("shotdata_3x3.gui"), size.w, size.h);
                ASSERT_TRUE(panel.Loaded());
                panel.Root()->SetFlag(Zek::GFF_DRAWS, false);
                Zek::CGui& gui = doc.Gui();
                gRenderer->SetSize(size.w, size.h);
                mHud.Init(&gui);
                // The killbox panel's status, as the keyboard test mode's provider gives it.
                Text(gui, "StatusMobileText", "Keyboard test mode");
                gShotDataLayout = 4;  // the keyboard test mode's panel
                mHud.SetShotInfoCenter(panel.Find("ShotInfoCenter"));
                mLogic.mBall->SetState(PLAYERBALL_IDLE);
                gPlayerRoster.mPlayers[0].strokes = 0;

                CRangeScreenView range;
                range.mRenderTopView = nullptr;
                GameMode = screen == RANGE ? GAMEMODE_RANGE : GAMEMODE_CTP;
                if (screen == RANGE)
                {
                    mLogic.mHole = kPracticeHole;
                    mLogic.mTarget = gCourse.mPracticePins[1].position;
                    mLogic.mHasTarget = true;
                    mLogic.mBall->SetLiePosition(gCourse.mPracticeTee);
                    gDistanceInFeet = false;
                    mHud.SetMode(1);
                    range.Init(&gui, "ShotviewFrame");
                    range.mVisible = true;
                    range.Refresh(RANGE_PRACTICE_DRIVING, false, false);
                    mHud.ShowElevation(0.9f);
                    mHud.UpdateCurrentScore(false);
                    mHud.mFlagInfo = true;
                    PlayAShot();
                    for (float d : {3.0f, 7.5f, 20.0f})
                        range.UpdateStats(Zek::Vector3(100.0f, 0.0f, 248.0f), d);
                    range.Update(0.0f);
                }
                else
                {
                    mLogic.mHole = 2;
                    mLogic.mBall->SetLiePosition(gCourse.mHoles[1].tees[TEE_YELLOW]);
                    gDistanceInFeet = screen == CLOSEST;
                    mHud.SetCtpFlag(screen == CLOSEST);
                    mLogic.mLongDriveList = screen == LONG_DRIVE;
                    // The hole's lists, near and far results in each.
                    for (const bool today : {false, true})
                    {
                        Zek::CXmlDocument list;
                        Zek::CXmlNode* root = list.NewElement("toplist");
                        list.SetRoot(root);
                        const float results[] = {4.83f, 12.0f, 61.0f};
                        for (int i = 0; i < 3; ++i)
                        {
                            Zek::CXmlNode* p = root->AddElement(("p" + std::to_string(i)).c_str());
                            p->AddAttribute("name", "Maximilian Hamilton");
                            p->AddAttributeFloat("distance", screen == CLOSEST ? results[i] : 250.0f - i, 0);
                        }
                        mHud.SetTopList(root, today);
                    }
                    mHud.SetMode(screen == CLOSEST ? 3 : 4);
                    mHud.ShowPlayerFrame(true, true);
                    mHud.ResetCtpShots();
                    mHud.ShowCtpShots(-1.0f, 0, 3);
                    mHud.ShowTeeSurface();
                    mLogic.mDistanceToPin = 150.0f;
                    mHud.ShowLengthInfo(screen == CLOSEST);
                    mHud.mFlagInfo = screen == CLOSEST;
                    PlayAShot();
                    mHud.ShowLengthInfo(screen == CLOSEST);
                    mHud.ShowCtpShots(screen == CLOSEST ? 4.83f : 145.2f, 1, 3);
                }
                // The next shot awaited: the hit controls of the keyboard test mode under the panels.
                mHud.SetShotPhase(2);
                mHud.ShowClubName("I 7");
                Show(gui, "FlagInfo", mHud.mFlagInfo);
                Zek::CGuiFrame* flag = gui.FindFrame("FlagInfo", Zek::GUI_ANY, false);
                SetChildTextOf(flag, "HeightDiff", HeightDiffText(1.5f, false).GetBuffer());
                if (mHud.mFlagInfo)
                    PlaceFlagInfo(gui, mHud.mMode, size.w * 0.5f, size.h * 0.5f, size.w, size.h);

                const auto check = [&](bool metric, const char* when)
                {
                    unitrule::ExpectThePlayersUnit({&gui, &panel.Gui()}, metric, what + ", " + when);
                    if (screen == RANGE)
                    {
                        // The rings are round numbers of the player's unit, not the other unit's converted.
                        const char* const rings[] = {"RangeStatsNear", "RangeStatsMid", "RangeStatsFar",
                                                     "RangeStatsOutside"};
                        const char* const metres[] = {"5 m", "10 m", "15 m", ">15 m"};
                        const char* const yards[] = {"5 yd", "10 yd", "15 yd", ">15 yd"};
                        for (int i = 0; i < 4; ++i)
                        {
                            Zek::CGuiFrame* ring = gui.FindFrame(rings[i], Zek::GUI_ANY, false);
                            Zek::CGuiFrame* label = ring ? ring->FindChild("TextStatsLength", Zek::GUI_ANY) : nullptr;
                            ASSERT_TRUE(label && label->GetText());
                            EXPECT_STREQ(Localization_Expand(label->GetText()).GetBuffer(),
                                         metric ? metres[i] : yards[i])
                                << when;
                        }
                    }
                    Layout layout(what + ", " + when, size.w, size.h);
                    layout.AddDocument(gui, 1);
                    layout.AddDocument(panel.Gui(), 2);
                    if (screen == CLOSEST)
                        layout.AddPiece("minimap", MinimapRect(gui, size.w), 2);
                    layout.Check();
                };
                check(metricFirst, "before the change");
                // The settings page turns the unit over; the next frame reads every value in the new one.
                gSettings.DistUnit = metricFirst ? 0 : 1;
                SetChildTextOf(flag, "HeightDiff", HeightDiffText(1.5f, false).GetBuffer());
                mHud.Update(0.0f);
                if (screen == RANGE)
                {
                    range.Update(0.0f);
                    range.Update(0.0f);
                }
                check(!metricFirst, "after the change");
                if (screen == RANGE)
                    range.Shutdown();
                mHud.mShotInfoCenter = nullptr;
                mHud.ClearDynamicFrames();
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
            layoutrule::ExpectNeighboursAtOneSize(doc.Gui(), std::string(name) + " at " + std::to_string(size.w) +
                                                                 "x" + std::to_string(size.h));
        }
        // The notes a menu writes beside its controls, each with its texts: a refused resume's under the main
        // menu's bar (its longest reason), and why an arrow of the round's player count is greyed, beside
        // "Players".
        struct Note
        {
            const char* document;
            const char* shown;
            const char* frame;
            const char* text;
        };
        const Note notes[] = {
            {"mainmenu.gui", "ResumeNote", "ResumeNoteText", "$$mm_resume_refused"},
            {"options.gui", "PlayersNote", "PlayersNote", "$$opt_players_min"},
            {"options.gui", "PlayersNote", "PlayersNote", "$$opt_players_max 8"},
            {"options.gui", "PlayersNote", "PlayersNote", "$$opt_players_match"},
            {"options.gui", "PlayersNote", "PlayersNote", "$$opt_players_scramble"},
        };
        for (const Note& n : notes)
        {
            guiprobe::LaidOutGui doc(Path(n.document), size.w, size.h);
            ASSERT_TRUE(doc.Loaded());
            Show(doc.Gui(), n.shown);
            Zek::CGuiFrame* note = doc.Gui().FindFrame(n.frame, Zek::GUI_ANY, false);
            ASSERT_NE(note, nullptr);
            note->SetText(n.text);
            Layout layout(std::string(n.document) + ", " + n.text, size.w, size.h);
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
            layoutrule::ExpectNeighboursAtOneSize(doc.Gui(), std::string("settings.gui, ") + shown + " at " +
                                                                 std::to_string(size.w) + "x" + std::to_string(size.h));
        }
    }
}

}  // namespace

namespace
{

// What the rule reports about a layout, instead of failing the test that checks it.
std::vector<std::string> Reports(const layoutrule::Layout& layout)
{
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        layout.Check();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i)
        messages.push_back(results.GetTestPartResult(i).message());
    return messages;
}

// The round's document with only the named frames (and what holds them) shown, their children hidden
// unless named too.
void ShowOnly(guiprobe::LaidOutGui& doc, std::initializer_list<const char*> names)
{
    for (Zek::CGuiFrame* f : guiprobe::AllFrames(doc.Gui()))
        if (f != doc.Root())
            f->SetVisible(false);
    for (const char* name : names)
        for (Zek::CGuiFrame* f = doc.Find(name); f && f != doc.Root(); f = f->GetParent())
            f->SetVisible(true);
}

void MoveOnto(Zek::CGuiFrame* moved, Zek::CGuiFrame* onto)
{
    // Its top-left corner onto the other's: its lower-left corner in its parent's units (y up), whatever
    // edge it is anchored to.
    const layoutrule::Rect to = layoutrule::ScreenRect(onto);
    const int height = layoutrule::ScreenRect(moved).h;
    const Zek::Vector2i parent = moved->GetParent()->GetScreenPos();
    moved->ResolveAnchor(Zek::Vector2i(to.x - parent.x, to.y + to.h - height - parent.y));
    ASSERT_TRUE(layoutrule::ScreenRect(moved).Overlaps(to));
}

}  // namespace

// The rule itself: two buttons apart pass and one laid over the other is reported; a panel without a text of
// its own laid over another panel's text is reported, and passes only as a page that hides what lies under
// it.
TEST_F(ScreenLayoutTest, TheRuleReportsButtonsOverEachOtherAndAPanelOverAnotherPanelsText)
{
    {
        guiprobe::LaidOutGui doc(Path("game.gui"), 1280, 720);
        ASSERT_TRUE(doc.Loaded());
        ShowOnly(doc, {"Settings", "Exit"});
        Layout apart("two buttons apart", 1280, 720);
        apart.AddDocument(doc.Gui(), 1);
        EXPECT_EQ(apart.Items(), 2);
        EXPECT_TRUE(Reports(apart).empty());
        MoveOnto(doc.Find("Exit"), doc.Find("Settings"));
        Layout over("two buttons over each other", 1280, 720);
        over.AddDocument(doc.Gui(), 1);
        const std::vector<std::string> reports = Reports(over);
        ASSERT_FALSE(reports.empty());
        EXPECT_NE(reports[0].find("overlap"), std::string::npos) << reports[0];
    }
    {
        guiprobe::LaidOutGui doc(Path("game.gui"), 1280, 720);
        ASSERT_TRUE(doc.Loaded());
        ShowOnly(doc, {"CurrentPlayer", "Killbox"});
        doc.Find("CurrentPlayer")->SetText("Alice");
        Layout apart("a panel beside a text", 1280, 720);
        apart.AddDocument(doc.Gui(), 1);
        EXPECT_EQ(apart.Items(), 1);
        EXPECT_TRUE(Reports(apart).empty());

        Zek::CGuiFrame* killbox = doc.Find("Killbox");
        MoveOnto(killbox, doc.Find("CurrentPlayer"));
        Layout over("a panel over a text", 1280, 720);
        over.AddDocument(doc.Gui(), 1);
        EXPECT_EQ(over.Items(), 1);
        const std::vector<std::string> reports = Reports(over);
        ASSERT_EQ(reports.size(), 1u) << ::testing::PrintToString(reports);
        EXPECT_NE(reports[0].find("the panel Killbox"), std::string::npos) << reports[0];
        EXPECT_NE(reports[0].find("lies over CurrentPlayer"), std::string::npos) << reports[0];

        // Opaque and drawn over the text as a page, it hides the text on purpose.
        killbox->SetColor(Zek::Color(0, 0, 0, 255), 15);
        Layout page("an opaque page over a text", 1280, 720);
        page.AddDocument(doc.Gui(), 1);
        page.AddPage(killbox, 1);
        EXPECT_TRUE(Reports(page).empty());
    }
}

// ---- The score card, the round options and the keyboard meter as the game fills them ----

namespace
{

// The shown texts under a frame, in document order.
std::vector<Zek::CGuiFrame*> ShownTextsUnder(Zek::CGuiFrame* frame)
{
    std::vector<Zek::CGuiFrame*> all, texts;
    guiprobe::CollectFrames(frame, all);
    for (Zek::CGuiFrame* f : all)
        if (f->GetType() == Zek::GUI_TEXT && guiprobe::LaidOutGui::Shown(f))
            texts.push_back(f);
    return texts;
}

std::string EnglishOf(const Zek::CGuiFrame* text)
{
    return Localization_Expand(text->GetText() ? text->GetText() : "").GetBuffer();
}

// A club reads as the club table names it: no other spelling of the 7-iron than its row's name, and a
// distance in the player's unit only.
void ExpectOneSpelling(const std::string& text, bool metric, const std::string& where)
{
    for (const char* other : {"7i", "7-iron", "7 iron", "Iron 7", "I7"})
        EXPECT_EQ(text.find(other), std::string::npos) << where << ": '" << text << "'";
    const bool yards = text.find(" yd") != std::string::npos;
    const bool metres = text.find(" m") != std::string::npos && text.find(" m") + 2 == text.size();
    EXPECT_FALSE(metric ? yards : metres) << where << ": '" << text << "' in another unit";
}

}  // namespace

class LookWalkTest : public ScreenLayoutTest
{
protected:
    void SetUp() override
    {
        ScreenLayoutTest::SetUp();
        if (IsSkipped())
            return;
        GameState_InstallSettings();
        ClubTable_Build(gClubBags);
    }
    void TearDown() override
    {
        gGolfLogic = nullptr;
        gDistanceInFeet = false;
        for (CourseHole& h : gCourse.mHoles)
            h = CourseHole();
        gCourse.mDisplayName.Clear();
        gCourse.mLocation.Clear();
        GolfSettings_Set(nullptr);
        ScreenLayoutTest::TearDown();
    }
    static std::string At(const WindowSize& size)
    {
        return std::to_string(size.w) + "x" + std::to_string(size.h);
    }
};

// The score card as the HUD builds it, over the round's HUD, at every window size: with one player on one
// tee, two on two tees in metres, and eight on all four tees with long names and a contest's feet still set.
// It is a page over the HUD that hides what lies under it (the minimap too), no panel lies over another, its
// cells read at one size, every shown cell and total holds its value, a hole's length reads in the player's
// unit (yards or metres, never feet), the card ends under its last row with no empty part, and a click on it
// closes it as its button does.
TEST_F(LookWalkTest, TheScoreCardHoldsItsRowsAndClosesOnAClickAtEverySize)
{
    struct Case
    {
        const char* what;
        int players;
        int tees;  // the first players' tees, from the back tee
        bool metric;
        bool feet;
        int kind;  // the round's scoring
    };
    const Case cases[] = {
        {"one player, one tee, yards", 1, 1, false, false, GAMEKIND_STROKE},
        {"two players on two tees, metres", 2, 2, true, false, GAMEKIND_STROKE},
        {"eight players on four tees, long names, a contest's feet set", 8, 4, false, true, GAMEKIND_STROKE},
        {"the end of a match, two players, metres", 2, 1, true, false, GAMEKIND_MATCH},
        {"the end of a scramble, three players, yards", 3, 2, false, false, GAMEKIND_SCRAMBLE},
    };
    const int teeOrder[4] = {TEE_BLACK, TEE_WHITE, TEE_YELLOW, TEE_RED};
    for (const WindowSize& size : kSizes)
        for (const Case& c : cases)
        {
            const std::string where = std::string(c.what) + " at " + At(size);
            SCOPED_TRACE(where);
            guiprobe::LaidOutGui doc(Path("game.gui"), size.w, size.h);
            ASSERT_TRUE(doc.Loaded());
            Layout hudOnly("the round under the card", size.w, size.h);
            RoundLayoutOf(Round::TwoPlayers, doc, hudOnly, size.w, size.h);
            gSettings.DistUnit = c.metric ? 1 : 0;
            gDistanceInFeet = c.feet;
            gCourse.mDisplayName = "ZEL Demo Links";
            gCourse.mLocation = "Demo Valley";
            for (int j = 0; j < kCourseHoles; ++j)
            {
                CourseHole& h = gCourse.mHoles[j];
                h.par = 3 + j % 3;
                h.value = j + 1;
                h.Played = 1;
                for (int t = 0; t < TEE_SLOTS; ++t)
                    h.lengths[t] = 380 + 17 * t + j;  // three digits in yards and in metres
            }
            gPlayerRoster.mPlayers.Clear();
            gPlayerRoster.mNext = nullptr;
            for (int i = 0; i < c.players; ++i)
            {
                CGolfPlayer& p = gPlayerRoster.mPlayers[gPlayerRoster.mPlayers.Add(CGolfPlayer())];
                p.name = c.players == 8 ? "Maximilian Hamilton " : "Ann";
                p.name += std::to_string(i + 1).c_str();
                p.tee = teeOrder[i % c.tees];
                for (int j = 0; j < 17; ++j)
                {
                    p.holeResults[j] = (i + j) % 5 - 2;
                    p.holeStrokes[j] = gCourse.mHoles[j].par + p.holeResults[j];
                }
            }
            // A match scores each hole won (+1), halved (0) or lost (-1); a scramble's side has the strokes.
            CGolfGameModeMatch match;
            CGolfGameMode rules(c.kind);
            gGolfGameMode = c.kind == GAMEKIND_MATCH ? &match : &rules;
            for (int j = 0; j < kCourseHoles; ++j)
            {
                CGolfPlayer& side = gPlayerRoster.mScramble;
                side.holeResults[j] = j < 17 ? j % 3 - 1 : 0;
                side.holeStrokes[j] = j < 17 ? gCourse.mHoles[j].par + side.holeResults[j] : 0;
                if (c.kind == GAMEKIND_MATCH)
                {
                    const int won = j < 17 ? (j % 4 == 0 ? 0 : j % 4 == 1 ? -1 : 1) : 0;
                    gPlayerRoster.mPlayers[0].holeResults[j] = won;
                    gPlayerRoster.mPlayers[1].holeResults[j] = -won;
                }
            }
            CGolfLogicRange logic;
            logic.mHole = 19;  // the round over, its eighteen holes finished
            for (int j = 0; j < kCourseHoles; ++j)
                gCourse.mHoles[j].Played = j < 17 ? 1 : 0;  // the last hole left out of the round
            gGolfLogic = &logic;

            // Opened as the HUD opens it in a frame, with what it hides.
            mHud.mScorecardWasOpen = false;
            mHud.mScorecardShown = true;
            mHud.DrawCommonFrames();
            Zek::CGuiFrame* card = doc.Find("FullScoreCard");
            Zek::CGuiFrame* back = card;
            Zek::CGuiFrame* holder = doc.Find("ScorecardHolder");
            ASSERT_TRUE(card && back && holder);
            ASSERT_TRUE(card->IsVisible());
            Show(doc.Gui(), "TopView", false);
            Show(doc.Gui(), "CheckBoxGreenView", false);
            Layout layout(where, size.w, size.h);
            layout.AddDocument(doc.Gui(), 1);
            layout.AddPage(card, 1);
            // The minimap is drawn over the document wherever its frame is shown: never over the open card.
            EXPECT_FALSE(guiprobe::LaidOutGui::Shown(doc.Find("MapFrame"))) << "the minimap over the open card";
            if (guiprobe::LaidOutGui::Shown(doc.Find("MapFrame")))
                layout.AddPiece("minimap", MinimapRect(doc.Gui(), size.w), 2);
            layout.Check();
            layoutrule::ExpectNeighboursAtOneSize(doc.Gui(), where, card);

            // Every row, and nothing but the line that says how it closes under the last.
            const int rows = c.players + c.tees + 3 + (c.kind == GAMEKIND_SCRAMBLE ? 1 : 0);
            ASSERT_EQ(holder->GetChildCount(), rows);
            const Rect backRect = ScreenRect(back);
            const Rect last = ScreenRect(holder->GetChild(rows - 1));
            const Rect hint = ScreenRect(doc.Find("SC_CloseHint"));
            EXPECT_TRUE(backRect.Contains(last));
            EXPECT_TRUE(backRect.Contains(hint));
            EXPECT_LE(last.y - (backRect.y), hint.h + last.h) << "an empty part under the rows";
            // The lengths' unit on the card's last line: the cells carry none.
            EXPECT_EQ(EnglishOf(doc.Find("SC_CloseHint")), std::string("Lengths in ") + (c.metric ? "metres" : "yards") +
                                                                ". Click the card to close it");

            // The values: every shown cell and total holds one; the first tee's lengths in the player's unit.
            for (Zek::CGuiFrame* row : [&] {
                     std::vector<Zek::CGuiFrame*> r;
                     for (int k = 0; k < rows; ++k)
                         r.push_back(holder->GetChild(k));
                     return r;
                 }())
            {
                std::vector<Zek::CGuiFrame*> all;
                guiprobe::CollectFrames(row, all);
                for (Zek::CGuiFrame* f : all)
                {
                    if (f->GetType() == Zek::GUI_TEXT && guiprobe::LaidOutGui::Shown(f) &&
                        f->GetParent()->HasFlag(Zek::GFF_DRAWS))
                    {
                        EXPECT_FALSE(EnglishOf(f).empty()) << "an empty box in row " << row->GetName().GetBuffer();
                    }
                }
            }
            // The score rows: every finished hole of the round holds its strokes and the total its score, no
            // cell is drawn without a value, and the rows of a scramble's players hold their names only.
            for (int r = c.tees + 3; r < rows; ++r)
            {
                Zek::CGuiFrame* row = holder->GetChild(r);
                Zek::CGuiFrame* mid = row->FindChild("Mid", Zek::GUI_ANY);
                ASSERT_EQ(mid->GetChildCount(), 18);
                const bool namesOnly = c.kind == GAMEKIND_SCRAMBLE && r < rows - 1;
                int shownCells = 0;
                for (int h = 0; h < 18; ++h)
                {
                    Zek::CGuiFrame* cell = mid->GetChild(h);
                    if (!guiprobe::LaidOutGui::Shown(cell))
                        continue;
                    ++shownCells;
                    const std::string value = EnglishOf(cell->FindChild("Text", Zek::GUI_TEXT));
                    EXPECT_FALSE(value.empty()) << "an empty cell, row " << r << " hole " << h + 1;
                    if (h == 17)
                    {
                        EXPECT_EQ(value, "-") << "the hole the round left out";
                    }
                }
                EXPECT_EQ(shownCells, namesOnly ? 0 : 18) << "row " << r;
                Zek::CGuiFrame* right = row->FindChild("Right", Zek::GUI_ANY);
                const bool totalShown = right && guiprobe::LaidOutGui::Shown(right);
                EXPECT_EQ(totalShown, !namesOnly) << "row " << r;
                if (totalShown)
                {
                    const std::string total = EnglishOf(right->FindChild("Text", Zek::GUI_TEXT));
                    if (c.kind == GAMEKIND_MATCH)
                    {
                        EXPECT_TRUE(total == "A/S" || total.find(" UP") != std::string::npos ||
                                    total.find(" DN") != std::string::npos)
                            << "the match's standing: '" << total << "'";
                    }
                    else
                    {
                        EXPECT_FALSE(total.empty());
                    }
                }
            }

            Zek::CGuiFrame* firstTee = holder->GetChild(1);
            Zek::CGuiFrame* cells = firstTee->FindChild("Mid", Zek::GUI_ANY);
            ASSERT_EQ(cells->GetChildCount(), 18);
            for (int h = 0; h < 18; ++h)
            {
                const float metres = static_cast<float>(gCourse.mHoles[h].lengths[teeOrder[0]]);
                char expected[16];
                std::snprintf(expected, sizeof(expected), "%.0f", c.metric ? metres : metres * 1.0936f);
                EXPECT_EQ(EnglishOf(cells->GetChild(h)->FindChild("Text", Zek::GUI_TEXT)), expected) << "hole " << h + 1;
            }

            // A question asked over the open card (the decided match's, or leaving) stands clear of it, under it
            // or over it; where neither leaves room the card steps back until the question is answered, and
            // comes back, with the dialog in its own place again, once it is.
            {
                Zek::CGuiFrame* dialog = doc.Find("Frame_Confirm");
                ASSERT_TRUE(dialog);
                const Zek::Vector2 home = dialog->GetPosKey();
                mHud.ShowConfirm(c.kind == GAMEKIND_MATCH ? "continuematch" : "exit");
                mHud.DrawCommonFrames();
                ASSERT_TRUE(guiprobe::LaidOutGui::Shown(dialog));
                Layout asked(where + ", a question over the card", size.w, size.h);
                asked.AddDocument(doc.Gui(), 1);
                if (guiprobe::LaidOutGui::Shown(card))
                {
                    asked.AddPage(card, 1);
                    EXPECT_FALSE(ScreenRect(card).Overlaps(ScreenRect(dialog))) << "the question over the card";
                }
                asked.AddPage(dialog, 2);
                asked.Check();
                EXPECT_TRUE(c.kind != GAMEKIND_MATCH || guiprobe::LaidOutGui::Shown(card))
                    << "a match's card has room beside its question";
                mHud.HideConfirm();
                mHud.DrawCommonFrames();
                EXPECT_TRUE(guiprobe::LaidOutGui::Shown(card)) << "the card is back";
                EXPECT_NEAR(dialog->GetPosKey().x, home.x, 1e-6f);
                EXPECT_NEAR(dialog->GetPosKey().y, home.y, 1e-6f);
                // The online error box, the other dialog of the round, keeps clear of the card alike.
                Zek::CGuiFrame* error = doc.Find("Error");
                ASSERT_TRUE(error);
                mHud.ShowOnlineError(true, 2);
                mHud.DrawCommonFrames();
                if (guiprobe::LaidOutGui::Shown(card))
                {
                    EXPECT_FALSE(ScreenRect(card).Overlaps(ScreenRect(error))) << "the error box over the card";
                }
                mHud.ShowOnlineError(false, 2);
                mHud.DrawCommonFrames();
                EXPECT_TRUE(guiprobe::LaidOutGui::Shown(card)) << "the card is back after the error box";
            }

            // A click on the card, wherever it lands, is a click on its button: the round closes the card.
            while (doc.Gui().PopEvent())
            {
            }
            doc.Gui().Render();
            for (const Zek::Vector2i point : {Zek::Vector2i(backRect.x + backRect.w / 2, backRect.y + backRect.h / 2),
                                              Zek::Vector2i(backRect.x + backRect.w - 8, backRect.y + 8)})
            {
                doc.Gui().HandleInput(InputEvent{INPUT_LBUTTON_DOWN, 0, point.x, point.y});
                doc.Gui().HandleInput(InputEvent{INPUT_LBUTTON_UP, 0, point.x, point.y});
                int clicks = 0;
                while (const Zek::GuiEvent* event = doc.Gui().PopEvent())
                    if (event->type == Zek::GUI_EVENT_CLICK && event->frame &&
                        event->frame->GetName() == "Scorecard")
                        ++clicks;
                EXPECT_EQ(clicks, 1) << "a click at " << point.x << ", " << point.y;
            }
            mHud.mGui = nullptr;
            gGolfLogic = nullptr;
            gGolfGameMode = nullptr;
        }
}

// The round options as the screen fills them, at every window size: one player in yards, eight players in
// metres with a player's settings open under the third row in a scramble, and two players of a match with the
// Sarvo monitor's fixed putting rule. No panel lies over another, neighbours read at one size, a club reads
// as the club table names it (the name the HUD shows) and a distance in the player's unit, every value box
// holds its value, and the rules stand one under the other without a blank band between them.
TEST_F(LookWalkTest, TheRoundOptionsReadOneSpellingAtEverySize)
{
    struct Case
    {
        const char* what;
        int hardware;
        bool metric;
        int players;
        const char* scoring;
        int expanded;  // the row whose settings are open, 0 none
    };
    const Case cases[] = {
        {"one player, yards", 0, false, 1, "CheckBoxStroke", 0},
        {"eight players of a scramble, metres, the third's settings open", 0, true, 8, "CheckBoxScramble", 3},
        {"a match with the Sarvo monitor", 2, false, 2, "CheckBoxMatch", 1},
    };
    for (const WindowSize& size : kSizes)
        for (const Case& c : cases)
        {
            const std::string where = std::string(c.what) + " at " + At(size);
            SCOPED_TRACE(where);
            gRenderer->SetSize(size.w, size.h);
            gSettings.Hardware = c.hardware;
            gSettings.DistUnit = c.metric ? 1 : 0;
            gSettings.DistTable = 1;
            CState_OptionsMenu state("Options", Path("options.gui").c_str());
            ASSERT_TRUE(state.Init());
            Zek::CGui& gui = *state.mGui;
            const auto click = [&](const char* name, Zek::CGuiFrame* under = nullptr)
            {
                Zek::CGuiFrame* frame = under ? under->FindChild(name, Zek::GUI_ANY) : gui.FindFrame(name, Zek::GUI_ANY, false);
                ASSERT_NE(frame, nullptr) << name;
                gui.PushEvent(Zek::GuiEvent(frame, Zek::GUI_EVENT_CLICK, 0, 0));
                state.Update(0.0f);
            };
            click(c.scoring);
            for (int i = 1; i < c.players; ++i)
                click("Frame_MorePlayers");
            if (c.expanded > 0)
            {
                const std::string row = "Ply" + std::to_string(c.expanded);
                click("PopSettings", gui.FindFrame(row.c_str(), Zek::GUI_ANY, false));
                click("NextDistTable", gui.FindFrame("Expand", Zek::GUI_ANY, false));
            }
            ASSERT_EQ(state.GetExpandedRow(), c.expanded > 0 ? c.expanded : -1);

            Layout layout(where, size.w, size.h);
            layout.AddDocument(gui, 0);
            layout.Check();
            layoutrule::ExpectNeighboursAtOneSize(gui, where);

            // The values: one spelling of the club and of the unit; no empty box.
            int distances = 0;
            for (Zek::CGuiFrame* text : ShownTextsUnder(gui.GetRoot()))
            {
                const std::string english = EnglishOf(text);
                const std::string name = text->GetName().GetBuffer();
                ExpectOneSpelling(english, c.metric, name);
                if (name == "Info_Dist" || name == "DistTable")
                {
                    ++distances;
                    EXPECT_NE(english.find(gClubTable[kClubSevenIron].name), std::string::npos) << name << ": " << english;
                }
                for (const char* box : {"Info_Hand", "Info_Tee", "Info_Dist", "NumPlayers", "GimmieSelected",
                                        "GimmieText", "MulliganSelected", "DistTable", "GameTypeText", "GimmieTextSarvo1",
                                        "GimmieTextSarvo2", "GimmieTextSarvo3", "GimmieHeader"})
                {
                    if (name == box)
                    {
                        EXPECT_FALSE(english.empty()) << "the value box " << name << " is empty";
                    }
                }
            }
            EXPECT_EQ(distances, c.players + (c.expanded > 0 ? 1 : 0)) << "a distance on every row and the open panel";

            // The rules one under the other: no gap between two shown pieces wider than a rule's own spacing.
            Zek::CGuiFrame* rules = gui.FindFrame("RulesPanel", Zek::GUI_ANY, false);
            std::vector<Rect> pieces;
            for (int i = 0; i < rules->GetChildCount(); ++i)
            {
                Zek::CGuiFrame* f = rules->GetChild(i);
                if (!f->IsVisible())
                    continue;
                const bool shows = f->GetType() != Zek::GUI_TEXT || !EnglishOf(f).empty();
                if (shows)
                    pieces.push_back(ScreenRect(f));
            }
            std::sort(pieces.begin(), pieces.end(), [](const Rect& a, const Rect& b) { return a.y + a.h > b.y + b.h; });
            int lowest = pieces.empty() ? 0 : pieces.front().y;  // the bottom edge reached so far, top down
            for (const Rect& r : pieces)
            {
                EXPECT_LE(lowest - (r.y + r.h), 50 * size.h / 1080) << "a blank band above " << Describe(r);
                lowest = std::min(lowest, r.y);
            }
            state.Exit();
        }
}

// The keyboard test mode's meter through a swing, at every window size, the frames as the golf logic hands
// them over: at rest after an earlier swing, the back swing to a quarter past full, the down swing, a strike
// a slow frame carried past the meter's end, the follow-through and rest again. The marker and the label stay
// on the bar, the label reads one value (never below zero, the power while the club comes down), the second
// number beside it stays hidden, and the chip reads the side of the shot the swing played as the side panel
// reads it, while the follow-through holds, and nothing else.
TEST_F(LookWalkTest, TheKeyboardMeterReadsTheSwingOnItsBarAtEverySize)
{
    struct Step
    {
        const char* what;
        int state;
        float value;
        float power;
        bool shotShown;  // the round shows the shot the strike played before this step
        const char* label;
        bool chip;
    };
    const Step steps[] = {
        {"at rest after an earlier swing", 0, -0.68f, 0.4f, false, "0%", false},
        {"the back swing starts", 1, 0.02f, 0.0f, false, "2%", false},
        // The swing's power as a share of the meter's range: the full swing 91 %, the meter's top 100 %.
        {"the back swing at full", 1, 1.0f, 0.0f, false, "91%", false},
        {"a quarter past full", 1, 1.25f, 0.0f, false, "100%", false},
        {"the down swing", 2, 0.6f, 1.1f, false, "100%", false},
        {"the strike, past the meter's end", 3, -0.68f, 1.1f, false, "", false},
        {"the follow-through before the shot shows", 4, -0.68f, 1.1f, false, "", false},
        {"the follow-through with the shot", 4, -0.68f, 1.1f, true, "", true},
        {"at rest again", 0, -0.68f, 1.1f, false, "0%", false},
    };
    for (const WindowSize& size : kSizes)
    {
        SCOPED_TRACE(At(size));
        guiprobe::LaidOutGui doc(Path("game.gui"), size.w, size.h);
        ASSERT_TRUE(doc.Loaded());
        gRenderer->SetSize(size.w, size.h);
        mHud.Init(&doc.Gui());
        gSettings.Hardware = 0;
        mHud.SetShotPhase(2);
        Zek::CGuiFrame* meter = doc.Find("HitPcInterface");
        ASSERT_TRUE(meter && meter->IsVisible());
        const Rect bar = ScreenRect(meter);
        const Rect track = ScreenRect(doc.Find("MeterTrack"));
        for (const Step& s : steps)
        {
            SCOPED_TRACE(s.what);
            if (s.shotShown)
            {
                CShotData shot;
                shot.valid = 1;
                shot.launch.ballSpeed = 60.0f;
                shot.launch.sideSpin = -3000.0f;
                mHud.ShowShotData(shot);
            }
            mHud.ShowSwingMeter(s.value, s.power, s.state, -0.4f);
            mHud.ShowHitPercent(s.value);
            Zek::CGuiFrame* marker = doc.Find("PowerMarker");
            Zek::CGuiFrame* label = doc.Find("HitClickPercent");
            const Rect m = ScreenRect(marker);
            EXPECT_TRUE(bar.Contains(m)) << Describe(m) << " outside " << Describe(bar);
            EXPECT_GE(m.x, track.x);
            EXPECT_LE(m.x + m.w, track.x + track.w);
            EXPECT_EQ(EnglishOf(label), s.label);
            if (!EnglishOf(label).empty())
            {
                EXPECT_TRUE(bar.Contains(ScreenRect(label))) << Describe(ScreenRect(label)) << " outside the meter";
            }
            EXPECT_FALSE(doc.Find("HitPercent")->IsVisible()) << "a second number beside the meter";
            const std::string chip = EnglishOf(doc.Find("SpinText"));
            EXPECT_EQ(doc.Find("SpinBack")->IsVisible(), s.chip) << "'" << chip << "'";
            if (s.chip)
            {
                EXPECT_EQ(chip, EnglishOf(doc.Find("SideSpin"))) << "the chip and the side panel read the spin apart";
            }
            else
            {
                EXPECT_EQ(chip, "");
            }
        }
        // Laid out with the rule too, at the top of the back swing and with the chip.
        mHud.ShowSwingMeter(1.25f, 0.0f, 1, 0.0f);
        Layout layout("the keyboard meter", size.w, size.h);
        layout.AddDocument(doc.Gui(), 1);
        layout.Check();
        mHud.mGui = nullptr;
    }
}
