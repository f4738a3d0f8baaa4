// The HUD's per-frame drawing on a game document: which round buttons a frame allows, the score card opened
// and closed once, the view controls and flag panel, the driving range's frame, and the loft and bunker
// warnings' place and pulse.

#include "game/screens/GolfHud.h"

#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrame.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/screens/Settings.h"

#include "tests/game/screens/MenuTestSupport.h"

namespace
{

std::vector<MenuNode> DrawFrames()
{
    return {MFrame("DropPlayer"),
            MFrame("Mulligan"),
            MFrame("Concede"),
            MFrame("Scorecard"),
            MFrame("TopView"),
            MCheck("CheckBoxGreenView"),
            MFrame("FlagInfo", {MText("ToFlag"), MText("HeightDiff")}),
            MFrame("FullScoreCard", {MFrame("SC_RowTemplate"), MFrame("ScorecardHolder")}),
            MFrame("ShotviewFrame"),
            MText("LengthInfo"),
            MFrame("MapFrame"),
            MFrame("WarningLoft", {MFrame("PulseFrame"), MFrame("PulseFrame_Pointer")}, 0, 0, 100, 40),
            MFrame("WarningBunker", {MFrame("PulseFrame"), MFrame("PulseFrame_Pointer")}, 0, 0, 100, 40)};
}

class GolfHudDrawTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        ASSERT_TRUE(LoadText(mGui, MenuGui(DrawFrames()), "game.gui"));
        mHud.mGui = &mGui;
        mHud.mScorecardShown = false;
        mHud.mScorecardWasOpen = false;
        mHud.mCanShowScorecard = true;
        mHud.mCanConcede = true;
        mHud.mMulliganAllowed = true;
        mHud.mFlagInfo = false;
        mHud.mWarnLoft = mHud.mWarnBunker = false;
        mHud.mMode = 0;
        Players(2, 0);
    }
    void TearDown() override
    {
        mHud.mGui = nullptr;
        gPlayerRoster.mPlayers.Clear();
        MenuFixture::TearDown();
    }
    void Players(int count, int dropped)
    {
        gPlayerRoster.mPlayers.Clear();
        for (int i = 0; i < count; ++i)
        {
            CGolfPlayer player;
            player.name.Format("Player %d", i + 1);
            player.dropped = i < dropped ? 1 : 0;
            gPlayerRoster.mPlayers.Add(player);
        }
    }
    Zek::CGuiFrame* F(const char* name) { return mGui.FindFrame(name, Zek::GUI_ANY, false); }
    bool Enabled(const char* name) { return F(name)->HasFlag(Zek::GFF_ENABLED); }
    bool Shown(const char* name) { return F(name)->IsVisible(); }

    Zek::CGui mGui;
    CGolfHudScreen mHud;
};

TEST_F(GolfHudDrawTest, TheRoundButtonsFollowTheCardTheRulesAndThePlayers)
{
    struct Case
    {
        const char* what;
        bool cardOpen;
        bool allowMulligan;
        int players, dropped;
        int mode;
        bool drop, mulligan, concede, scorecard, views;
    } cases[] = {
        {"waiting for a shot", false, true, 2, 0, 0, true, true, true, true, true},
        {"score card open", true, true, 2, 0, 0, false, false, false, true, false},
        {"mulligans not allowed", false, false, 2, 0, 0, true, false, true, true, true},
        {"three players, two dropped", false, true, 3, 2, 0, false, true, true, true, true},
        {"three players, one dropped", false, true, 3, 1, 0, true, true, true, true, true},
        {"closest to the pin", false, true, 1, 0, 3, false, true, true, true, false},
    };
    for (const Case& c : cases)
    {
        gSettings.AllowMulligan = c.allowMulligan;
        Players(c.players, c.dropped);
        mHud.mMode = c.mode;
        mHud.mScorecardShown = c.cardOpen;
        // The course game lets a player be dropped only at his turn, while a shot is awaited.
        mHud.mCanDropPlayer = c.mode == 0;
        mHud.Draw();
        EXPECT_EQ(Enabled("DropPlayer"), c.drop) << c.what;
        EXPECT_EQ(Enabled("Mulligan"), c.mulligan) << c.what;
        EXPECT_EQ(Enabled("Concede"), c.concede) << c.what;
        EXPECT_EQ(Enabled("Scorecard"), c.scorecard) << c.what;
        EXPECT_EQ(Shown("TopView"), c.views) << c.what;
        EXPECT_EQ(Shown("CheckBoxGreenView"), c.views) << c.what;
    }
    // Nothing may be conceded or shown while the course game does not wait for a shot.
    mHud.mScorecardShown = false;
    mHud.mCanShowScorecard = false;
    mHud.mCanConcede = false;
    mHud.mCanDropPlayer = false;
    mHud.Draw();
    for (const char* name : {"DropPlayer", "Concede", "Scorecard"})
        EXPECT_FALSE(Enabled(name)) << name;
}

TEST_F(GolfHudDrawTest, TheScoreCardIsBuiltWhenItOpensAndHiddenWhenItCloses)
{
    mHud.mScorecardShown = true;
    mHud.Draw();
    EXPECT_TRUE(Shown("FullScoreCard"));
    // The following frames leave the card as it is: hidden here, it stays hidden.
    F("FullScoreCard")->SetVisible(false);
    mHud.Draw();
    mHud.Draw();
    EXPECT_FALSE(Shown("FullScoreCard"));

    F("FullScoreCard")->SetVisible(true);
    mHud.mScorecardShown = false;
    mHud.Draw();
    EXPECT_FALSE(Shown("FullScoreCard"));
    F("FullScoreCard")->SetVisible(true);
    mHud.Draw();
    EXPECT_TRUE(Shown("FullScoreCard"));
}

// The open card is the page in front: the minimap's frame at the right edge is hidden while it is open, in the
// round and in the contest, and shown again as it was when the card closes.
TEST_F(GolfHudDrawTest, TheOpenScoreCardHidesTheMinimapAndGivesItBackWhenItCloses)
{
    for (int mode : {0, 3})
        for (bool mapShown : {true, false})
        {
            mHud.mMode = mode;
            F("MapFrame")->SetVisible(mapShown);
            mHud.mScorecardShown = true;
            mHud.Draw();
            EXPECT_TRUE(Shown("FullScoreCard"));
            EXPECT_FALSE(Shown("MapFrame")) << "mode " << mode;
            // Whatever shows the map in a frame of its own, the card keeps it hidden.
            F("MapFrame")->SetVisible(true);
            mHud.Draw();
            EXPECT_FALSE(Shown("MapFrame")) << "mode " << mode;
            mHud.mScorecardShown = false;
            mHud.Draw();
            EXPECT_FALSE(Shown("FullScoreCard"));
            EXPECT_EQ(Shown("MapFrame"), mapShown) << "mode " << mode;
        }
}

TEST_F(GolfHudDrawTest, TheFlagPanelShowsAsTheGolfPlaySays)
{
    for (bool flag : {true, false})
    {
        mHud.mFlagInfo = flag;
        mHud.Draw();
        EXPECT_EQ(Shown("FlagInfo"), flag);
    }
}

TEST_F(GolfHudDrawTest, OnTheRangeConcedeIsOffAndTheMapHidden)
{
    F("MapFrame")->SetVisible(true);
    F("LengthInfo")->SetVisible(true);
    mHud.mCanConcede = true;
    mHud.Draw();
    ASSERT_TRUE(Enabled("Concede"));
    mHud.DrawRange();
    EXPECT_FALSE(Enabled("Concede"));
    EXPECT_FALSE(Shown("MapFrame"));
    EXPECT_FALSE(Shown("LengthInfo"));
    EXPECT_FALSE(Shown("TopView")) << "the map's view buttons go with the map";
    EXPECT_FALSE(Shown("CheckBoxGreenView"));
    // Without a game mode the minimap switch is off, and with it the range's view.
    EXPECT_FALSE(Enabled("ShotviewFrame"));
}

TEST_F(GolfHudDrawTest, TheWarningsPulseBetweenFiftyAndOpaque)
{
    mHud.mFlagInfo = true;
    mHud.mWarnLoft = true;
    struct Case
    {
        float phase;
        int alpha;
    } cases[] = {{0.0f, 255}, {1.5707964f, 50}, {0.7853982f, 153}};
    for (const Case& c : cases)
    {
        mHud.mPulsePhase = c.phase;
        mHud.DrawWarnings();
        for (const char* part : {"PulseFrame", "PulseFrame_Pointer"})
        {
            const Zek::Color colour = F("WarningLoft")->FindChild(part, Zek::GUI_ANY)->GetColor(1);
            EXPECT_EQ(colour.r, 255);
            EXPECT_EQ(colour.g, 0);
            EXPECT_NEAR(colour.a, c.alpha, 1) << c.phase;
        }
    }
    EXPECT_TRUE(Shown("WarningLoft"));
    EXPECT_FALSE(Shown("WarningBunker"));
    // Without the flag panel the warning stays hidden.
    mHud.mFlagInfo = false;
    mHud.DrawWarnings();
    EXPECT_FALSE(Shown("WarningLoft"));
}

TEST_F(GolfHudDrawTest, SeenFromTheBallTheWarningsSitAtTheTopWithoutPointers)
{
    gSettings.ViewFromBall = true;
    mHud.mFlagInfo = true;
    mHud.mWarnLoft = mHud.mWarnBunker = true;
    mHud.DrawWarnings();
    for (const char* name : {"WarningLoft", "WarningBunker"})
    {
        Zek::CGuiFrame* warning = F(name);
        Zek::Vector2i pos, size;
        warning->GetScreenRect(pos, size);
        EXPECT_EQ(pos.x, 960) << name;
        // 120 pixels from the top of the window, y counted upwards.
        EXPECT_EQ(pos.y + size.y, 1080 - 120) << name;
        EXPECT_TRUE(warning->IsVisible()) << name;
        EXPECT_FALSE(warning->FindChild("PulseFrame_Pointer", Zek::GUI_ANY)->IsVisible()) << name;
    }
}

TEST_F(GolfHudDrawTest, ANewGameStartsWithNoQuestionPending)
{
    // The exit asked a second time while the game was being left.
    mHud.ShowConfirm("exit");
    ASSERT_STREQ(mHud.GetConfirmKind(), "exit");
    mHud.Init(&mGui);
    EXPECT_STREQ(mHud.GetConfirmKind(), "");
}

}  // namespace
