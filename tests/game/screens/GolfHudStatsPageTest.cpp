// The range's statistics page on a small game document: pages of twenty shots with their wrap, the club
// filter and its fall-back, the row and average texts, the delete button beside the selected row and the
// shot index it hands back, and the page letting go of the range's shots when the range ends.

#include "game/screens/GolfHudStatsPage.h"
#include "game/screens/GolfHud.h"

#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/CourseSettings.h"
#include "game/golf/play/GolfLogicRange.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/screens/GolfSettings.h"
#include "game/screens/Settings.h"
#include "game/shotinput/ClubTable.h"

#include "engine/gui/GuiFrameList.h"
#include "engine/gui/GuiLayout.h"

#include "tests/game/screens/MenuTestSupport.h"
#include "tests/support/Built.h"

#include <unistd.h>

#include <string>
#include <vector>

namespace
{

MenuNode Node(const char* tag, const std::string& name, std::vector<MenuNode> children = {}, int x = 0, int y = 0,
              int w = 100, int h = 36)
{
    return MenuNode{tag, name, x, y, w, h, std::move(children)};
}

// Frame1..7 each with a "_Label", as the header and the averages have them.
std::vector<MenuNode> LabelColumns()
{
    std::vector<MenuNode> columns;
    for (int c = 1; c <= 7; ++c)
        columns.push_back(MFrame("Frame" + std::to_string(c), {MText("_Label")}, c * 200, 0));
    return columns;
}

std::vector<MenuNode> StatsFrames()
{
    std::vector<MenuNode> row;
    for (int c = 0; c <= 7; ++c)
    {
        std::vector<MenuNode> texts = {MText("Text")};
        if (c == 6)
            texts.push_back(MText("TextI"));
        row.push_back(MFrame("Frame" + std::to_string(c), texts, c * 200, 0, 190, 36));
    }
    row.push_back(MFrame("FrameRemove", {}, 1500, 2, 90, 32));

    std::vector<MenuNode> header = LabelColumns();
    header.push_back(Node(
        "ComboBox", "StatsComboBox",
        {MText("_Label"), Node("List", "_List", {MFrame("Item", {MText("Label")}, 0, 0, 200, 40)}, 0, -400, 200, 400)},
        0, 0, 200, 50));
    return {MFrame("ShowStats"),
            MFrame("StatsPage",
                   {Node("List", "StatsList", {MFrame("Row", row, 0, 0, 1600, 36)}, 100, 200, 1600, 720),
                    MFrame("FrameStatsAvg", LabelColumns(), 100, 150, 1600, 36),
                    MFrame("FrameStatsRemove", {}, 1600, 900, 90, 32),
                    MFrame("StatsPageSelect", {MText("Text")}, 100, 50, 400, 60),
                    MFrame("StatsHeader", header, 100, 950, 1600, 50), MText("StatsNote")},
                   0, 0, 1920, 1080)};
}

RangeShotRecord Shot(int club, float carry)
{
    RangeShotRecord r;
    r.clubIndex = club;
    r.carry = carry;
    r.launch.ballSpeed = 60.0f;
    r.launch.clubSpeed = 40.0f;
    r.launch.launchAngle = 12.5f;
    r.launch.azimuth = -1.25f;
    r.launch.backSpin = 4321.0f;
    r.launch.sideSpin = 250.0f;
    return r;
}

class GolfHudStatsPageTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        ClubTable_Build(gClubBags);
        GameState_InstallSettings();
        gSettings.DistUnit = 1;
        StatsPage_Reset();
        ASSERT_TRUE(LoadText(mGui, MenuGui(StatsFrames()), "game.gui"));
        mHud.mGui = &mGui;
    }
    void TearDown() override
    {
        StatsPage_Reset();
        mHud.mGui = nullptr;
        GolfSettings_Set(nullptr);
        MenuFixture::TearDown();
    }

    Zek::CGuiFrame* F(const char* name) { return mGui.FindFrame(name, Zek::GUI_ANY, false); }
    Zek::CGuiFrame_List* List() { return static_cast<Zek::CGuiFrame_List*>(F("StatsList")); }
    Zek::CGuiFrame_List* Choices()
    {
        return static_cast<Zek::CGuiFrame_List*>(F("StatsComboBox")->FindChild("_List", Zek::GUI_LIST));
    }
    std::string Text(Zek::CGuiFrame* parent, const char* column, const char* text = "Text")
    {
        Zek::CGuiFrame* frame = parent ? parent->FindChild(column, Zek::GUI_ANY) : nullptr;
        frame = frame ? frame->FindChild(text, Zek::GUI_ANY) : nullptr;
        return frame && frame->GetText() ? frame->GetText() : "(none)";
    }
    std::string SelectText() { return F("StatsPageSelect")->FindChild("Text", Zek::GUI_ANY)->GetText(); }
    std::string FilterText() { return F("StatsComboBox")->FindChild("_Label", Zek::GUI_ANY)->GetText(); }
    // The club in the first column of list row i.
    std::string RowClub(int i) { return Text(List()->GetItem(i), "Frame0"); }
    std::string RowCarry(int i) { return Text(List()->GetItem(i), "Frame1"); }

    Zek::CGui mGui;
    CGolfHudScreen mHud;
    Zek::TArray<RangeShotRecord> mShots;
};

TEST_F(GolfHudStatsPageTest, FortyFiveShotsMakeThreePagesThatWrapBothWays)
{
    for (int i = 0; i < 45; ++i)
        mShots.Add(Shot(17, 100.0f + i));
    mHud.BuildStatsPage(&mShots);
    EXPECT_TRUE(F("StatsPage")->IsVisible());
    EXPECT_FALSE(F("ShowStats")->HasFlag(Zek::GFF_ENABLED));
    EXPECT_EQ(StatsPage_GetRowCount(), 45);

    const struct
    {
        int turn;  // 0 build, -1 back, 1 forward
        int page;
        int rows;
        const char* select;
        const char* firstCarry;
    } steps[] = {
        {0, 1, 20, "Shot 1 to 20", "100.0"},  {1, 2, 20, "Shot 21 to 40", "120.0"},
        {1, 3, 5, "Shot 41 to 45", "140.0"},  {1, 1, 20, "Shot 1 to 20", "100.0"},
        {-1, 3, 5, "Shot 41 to 45", "140.0"}, {-1, 2, 20, "Shot 21 to 40", "120.0"},
    };
    for (const auto& s : steps)
    {
        if (s.turn < 0)
            mHud.StatsPageBack();
        else if (s.turn > 0)
            mHud.StatsPageForward();
        EXPECT_EQ(StatsPage_GetPage(), s.page);
        EXPECT_EQ(List()->GetItemCount(), s.rows) << s.page;
        EXPECT_TRUE(F("StatsPageSelect")->IsVisible());
        EXPECT_EQ(SelectText(), s.select);
        EXPECT_EQ(RowCarry(0), s.firstCarry);
    }
    // A new array starts at the first page again.
    mHud.BuildStatsPage(&mShots);
    EXPECT_EQ(StatsPage_GetPage(), 1);
}

TEST_F(GolfHudStatsPageTest, TwentyShotsAreOnePageAndNoShotsHideTheAverages)
{
    for (int i = 0; i < 20; ++i)
        mShots.Add(Shot(17, 100.0f));
    mHud.BuildStatsPage(&mShots);
    EXPECT_FALSE(F("StatsPageSelect")->IsVisible());
    EXPECT_TRUE(F("FrameStatsAvg")->IsVisible());
    mHud.StatsPageForward();
    EXPECT_EQ(StatsPage_GetPage(), 1);

    mShots.Clear();
    mHud.BuildStatsPage(&mShots);
    EXPECT_FALSE(F("FrameStatsAvg")->IsVisible());
    EXPECT_EQ(List()->GetItemCount(), 0);
    for (int turn : {1, -1})
    {
        mHud.ScrollStatsPage(turn);
        EXPECT_EQ(StatsPage_GetPage(), 1);
    }
}

// An empty page says why (no shot has come to rest yet, or the one in play has not); a shot that comes to
// rest, or a ball that goes into the water, while the page is open shows on it in the next frame, as a shot
// added to the list does.
TEST_F(GolfHudStatsPageTest, AnEmptyPageSaysWhyAndAShotThatComesToRestMeanwhileShows)
{
    gPlayerRoster.Clear();
    ASSERT_TRUE(gPlayerRoster.Load("<s><players><p name=\"A\"/></players></s>"));
    CGolfLogicRange range;
    range.mBall = gPlayerRoster.mPlayers[0].ball;
    gGolfLogic = &range;
    struct Case
    {
        int ballState;
        int shots;
        const char* note;  // null: no note
    };
    const Case cases[] = {
        {PLAYERBALL_IDLE, 0, "$$stats_none"},       {PLAYERBALL_FLYING, 0, "$$stats_in_play"},
        {PLAYERBALL_IN_PLAY, 0, "$$stats_in_play"}, {PLAYERBALL_IN_WATER, 0, "$$stats_none"},
        {PLAYERBALL_AT_REST, 1, nullptr},           {PLAYERBALL_IN_PLAY, 1, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.ballState) + " " + std::to_string(c.shots));
        mShots.Clear();
        for (int i = 0; i < c.shots; ++i)
            mShots.Add(Shot(17, 100.0f));
        range.mBall->SetState(c.ballState);
        mHud.BuildStatsPage(&mShots);
        EXPECT_EQ(F("StatsNote")->IsVisible(), c.note != nullptr);
        EXPECT_STREQ(c.note ? F("StatsNote")->GetText() : "", c.note ? c.note : "");
    }

    // Opened while the ball rolls; it comes to rest and its shot is added: the next frame lists it.
    mShots.Clear();
    range.mBall->SetState(PLAYERBALL_IN_PLAY);
    mHud.BuildStatsPage(&mShots);
    mHud.Update(0.0f);
    EXPECT_EQ(List()->GetItemCount(), 0);
    range.mBall->SetState(PLAYERBALL_AT_REST);
    mShots.Add(Shot(17, 100.0f));
    mHud.Update(0.0f);
    EXPECT_EQ(List()->GetItemCount(), 1);
    EXPECT_FALSE(F("StatsNote")->IsVisible());
    // Into the water instead: no shot, and the note no longer speaks of one in play.
    mShots.Clear();
    range.mBall->SetState(PLAYERBALL_FLYING);
    mHud.BuildStatsPage(&mShots);
    range.mBall->SetState(PLAYERBALL_IN_WATER);
    mHud.Update(0.0f);
    EXPECT_STREQ(F("StatsNote")->GetText(), "$$stats_none");

    mHud.ForgetStatsShots(&mShots);
    gGolfLogic = nullptr;
    range.mBall = nullptr;
    gPlayerRoster.Clear();
}

// The page open when the unit changes (the settings page over the range) is built again in the new unit.
TEST_F(GolfHudStatsPageTest, TheOpenPageIsBuiltAgainInANewUnit)
{
    mShots.Add(Shot(17, 100.0f));
    mHud.BuildStatsPage(&mShots);
    mHud.Update(0.0f);
    EXPECT_EQ(RowCarry(0), "100.0");
    EXPECT_STREQ(F("StatsHeader")->FindChild("Frame1", Zek::GUI_ANY)->FindChild("_Label", Zek::GUI_ANY)->GetText(),
                 "$$Carry (m)");
    gSettings.DistUnit = 0;
    mHud.Update(0.0f);
    EXPECT_EQ(RowCarry(0), "109.4");
    EXPECT_STREQ(F("StatsHeader")->FindChild("Frame1", Zek::GUI_ANY)->FindChild("_Label", Zek::GUI_ANY)->GetText(),
                 "$$Carry (yd)");
    mHud.ForgetStatsShots(&mShots);
}

TEST_F(GolfHudStatsPageTest, RowsAndAveragesShowTheShotsInTheDisplayUnit)
{
    mShots.Add(Shot(17, 100.0f));
    RangeShotRecord estimated = Shot(3, 200.0f);
    estimated.launch.spinEstimated = 1;
    estimated.launch.sideSpin = -500.0f;
    mShots.Add(estimated);
    mHud.BuildStatsPage(&mShots);
    Zek::CGuiFrame* first = List()->GetItem(0);
    EXPECT_EQ(RowClub(0), gClubTable[17].name);
    EXPECT_EQ(Text(first, "Frame1"), "100.0");
    EXPECT_EQ(Text(first, "Frame2"), "89.5");   // 40 m/s
    EXPECT_EQ(Text(first, "Frame3"), "134.2");  // 60 m/s
    EXPECT_EQ(Text(first, "Frame4"), "12.5");
    EXPECT_EQ(Text(first, "Frame5"), "4321");
    EXPECT_EQ(Text(first, "Frame6"), "-250");
    EXPECT_EQ(Text(first, "Frame7"), "-1.2");
    EXPECT_TRUE(first->FindChild("Frame6", 0)->FindChild("Text", 0)->IsVisible());
    EXPECT_FALSE(first->FindChild("Frame6", 0)->FindChild("TextI", 0)->IsVisible());
    Zek::CGuiFrame* second = List()->GetItem(1);
    EXPECT_EQ(Text(second, "Frame6", "TextI"), "500");
    EXPECT_TRUE(second->FindChild("Frame6", 0)->FindChild("TextI", 0)->IsVisible());
    EXPECT_FALSE(second->FindChild("Frame6", 0)->FindChild("Text", 0)->IsVisible());

    Zek::CGuiFrame* averages = F("FrameStatsAvg");
    EXPECT_EQ(Text(averages, "Frame1", "_Label"), "150.0");
    EXPECT_EQ(Text(averages, "Frame6", "_Label"), "125");
    EXPECT_EQ(Text(F("StatsHeader"), "Frame1", "_Label"), "$$Carry (m)");
    // Right under the last row.
    EXPECT_LT(averages->GetScreenPos().y, second->GetScreenPos().y);
    EXPECT_GE(averages->GetScreenPos().y + averages->GetScreenSize().y + 8, second->GetScreenPos().y);

    gSettings.DistUnit = 0;
    mHud.BuildStatsPage(nullptr);
    EXPECT_EQ(RowCarry(0), "109.4");
    EXPECT_EQ(Text(F("StatsHeader"), "Frame1", "_Label"), "$$Carry (yd)");
}

TEST_F(GolfHudStatsPageTest, TheFilterOffersThePlayedClubsAndFallsBackToAllClubs)
{
    for (int i = 0; i < 6; ++i)
        mShots.Add(Shot(i % 2 ? 17 : 3, 100.0f + i));
    mHud.BuildStatsPage(&mShots);
    EXPECT_EQ(FilterText(), "$$Allclubs");
    ASSERT_EQ(Choices()->GetItemCount(), 3);
    EXPECT_STREQ(Choices()->GetItem(0)->FindChild("Label", 0)->GetText(), "$$all");
    EXPECT_STREQ(Choices()->GetItem(1)->FindChild("Label", 0)->GetText(), gClubTable[3].name);
    EXPECT_STREQ(Choices()->GetItem(2)->FindChild("Label", 0)->GetText(), gClubTable[17].name);

    // Choosing the 7-iron lists its three shots.
    Choices()->SetSelection(2, true);
    mHud.Update(0.0f);
    EXPECT_EQ(StatsPage_GetClubFilter(), 17);
    EXPECT_EQ(StatsPage_GetRowCount(), 3);
    EXPECT_EQ(FilterText(), std::string("Club: ") + gClubTable[17].name);
    EXPECT_EQ(RowCarry(0), "101.0");

    // The filter stays while its club is played...
    mShots.Add(Shot(17, 90.0f));
    mHud.BuildStatsPage(&mShots);
    EXPECT_EQ(StatsPage_GetRowCount(), 4);
    // ...and falls back to all clubs when its last shot is gone.
    for (int i = mShots.Count() - 1; i >= 0; --i)
        if (mShots[i].clubIndex == 17)
            mShots.RemoveAtShift(i);
    mHud.BuildStatsPage(&mShots);
    EXPECT_EQ(StatsPage_GetClubFilter(), -1);
    EXPECT_EQ(FilterText(), "$$Allclubs");
    EXPECT_EQ(StatsPage_GetRowCount(), 3);

    // "All clubs" after a club.
    Choices()->SetSelection(1, true);
    mHud.Update(0.0f);
    EXPECT_EQ(StatsPage_GetClubFilter(), 3);
    Choices()->SetSelection(0, true);
    mHud.Update(0.0f);
    EXPECT_EQ(StatsPage_GetClubFilter(), -1);
}

TEST_F(GolfHudStatsPageTest, TheSelectedRowGivesItsShotIndexOnAFilteredTurnedPage)
{
    // 90 shots, every other one a 7-iron: 45 of them, the second page lists 7-iron shots 21 to 40.
    for (int i = 0; i < 90; ++i)
        mShots.Add(Shot(i % 2 ? 17 : 3, static_cast<float>(i)));
    mHud.BuildStatsPage(&mShots);
    Choices()->SetSelection(2, true);
    mHud.Update(0.0f);
    mHud.StatsPageForward();
    EXPECT_EQ(SelectText(), "Shot 21 to 40");
    EXPECT_EQ(mHud.GetSelectedStatsRow(), -1);
    EXPECT_FALSE(F("FrameStatsRemove")->IsVisible());

    List()->SetSelection(3, true);
    mHud.Update(0.0f);
    EXPECT_TRUE(mHud.mStatsPageOpen);
    Zek::CGuiFrame* remove = F("FrameStatsRemove");
    EXPECT_TRUE(remove->IsVisible());
    const Zek::CGuiFrame* spot = List()->GetItem(3)->FindChild("FrameRemove", 0);
    EXPECT_EQ(remove->GetScreenPos().x, const_cast<Zek::CGuiFrame*>(spot)->GetScreenPos().x);
    EXPECT_EQ(remove->GetScreenPos().y, const_cast<Zek::CGuiFrame*>(spot)->GetScreenPos().y);

    // The 24th 7-iron shot: array index 2 * 23 + 1.
    EXPECT_EQ(mHud.GetSelectedStatsRow(), 47);
    EXPECT_EQ(List()->GetSelection(), -1);
    mHud.Update(0.0f);
    EXPECT_FALSE(remove->IsVisible());
}

TEST_F(GolfHudStatsPageTest, ClosingAndTheRangesEndLetGo)
{
    for (int i = 0; i < 3; ++i)
        mShots.Add(Shot(17, 100.0f));
    mHud.BuildStatsPage(&mShots);
    mHud.Update(0.0f);
    EXPECT_TRUE(mHud.mStatsPageOpen);
    mHud.HideStatsPage();
    EXPECT_FALSE(F("StatsPage")->IsVisible());
    EXPECT_TRUE(F("ShowStats")->HasFlag(Zek::GFF_ENABLED));
    mHud.Update(0.0f);
    EXPECT_FALSE(mHud.mStatsPageOpen);

    // Another array is not forgotten for this one; the range's own is.
    Zek::TArray<RangeShotRecord> other;
    mHud.ForgetStatsShots(&other);
    mHud.BuildStatsPage(nullptr);
    EXPECT_EQ(StatsPage_GetRowCount(), 3);
    mHud.ForgetStatsShots(&mShots);
    mShots.Clear();
    mShots.FreeStorage();
    mHud.BuildStatsPage(nullptr);
    EXPECT_EQ(StatsPage_GetRowCount(), 0);
    EXPECT_FALSE(F("FrameStatsAvg")->IsVisible());
}

// The page in the generated "game.gui", laid out as the game lays out its document: the rows run from the
// top of the list down and the averages stand right under the last one.
TEST_F(GolfHudStatsPageTest, OnTheGeneratedGameDocumentRowsRunDownFromTheTop)
{
    const std::string game = mRunDir + "/content_parvane/guis/HV/game.gui";
    ASSERT_TRUE(Built(game));
    Zek::CGui generated;
    ASSERT_TRUE(generated.Load(game.c_str()));
    AdaptFramesToAspect(generated.GetRoot());
    LayoutDesktopFrames(generated.GetRoot());
    mHud.mGui = &generated;
    for (int i = 0; i < 3; ++i)
        mShots.Add(Shot(17, 100.0f + i));
    mHud.BuildStatsPage(&mShots);
    auto* list = static_cast<Zek::CGuiFrame_List*>(generated.FindFrame("StatsList", Zek::GUI_LIST, false));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 3);
    const int listTop = list->GetScreenPos().y + list->GetScreenSize().y;
    Zek::CGuiFrame* first = list->GetItem(0);
    Zek::CGuiFrame* last = list->GetItem(2);
    EXPECT_EQ(first->GetScreenPos().y + first->GetScreenSize().y, listTop);
    EXPECT_EQ(last->GetScreenPos().y, listTop - 3 * first->GetScreenSize().y);
    Zek::CGuiFrame* averages = generated.FindFrame("FrameStatsAvg", Zek::GUI_ANY, false);
    ASSERT_NE(averages, nullptr);
    EXPECT_TRUE(averages->IsVisible());
    const int averagesTop = averages->GetScreenPos().y + averages->GetScreenSize().y;
    EXPECT_LE(averagesTop, last->GetScreenPos().y);
    EXPECT_GE(averagesTop, last->GetScreenPos().y - 8);
    mHud.mGui = nullptr;
}

}  // namespace
