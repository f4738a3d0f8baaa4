// The screens' HUD core on a game document: what Init resets, which frames a mode and a shot phase show,
// the message places, the tip's fade and the keyboard focus; the same checks on the generated "game.gui"
// once it holds the HUD's frames; and the online round, where the web page takes the HUD's buttons and
// gets the per-frame update.

#include "game/screens/GolfHud.h"

#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/course/CourseSettings.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GameMode.h"
#include "game/golf/play/GolfLogicRange.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/StrokeReport.h"
#include "game/golf/play/WebGui.h"
#include "game/screens/GolfSettings.h"
#include "game/screens/Settings.h"

#include "tests/game/screens/MenuTestSupport.h"
#include "tests/support/Built.h"

#include <unistd.h>

#include <string>

namespace
{

struct LoggedIn : IGolfOnline
{
    bool IsLoggedIn() const override { return true; }
};

struct CountingWeb : CWebGuiSilent
{
    void Update(float dt) override
    {
        ++updates;
        seconds += dt;
    }
    int updates = 0;
    float seconds = 0.0f;
};

// The frames of the HUD core, as the game document holds them.
std::vector<MenuNode> HudFrames()
{
    return {MText("TextMessage"),
            MText("TextMessageTop"),
            MFrame("Frame_Info", {MText("Text")}),
            MText("BallCarry"),
            MText("BallSpeed"),
            MText("SI_TotalDist"),
            MFrame("FrameBottom"),
            MFrame("ShotInfo"),
            MFrame("HitButton", {MFrame("FrameMobile")}),
            MFrame("HitPcInterface"),
            MFrame("FrameSelClub", {}, 200, 100),
            MFrame("FrameAim"),
            MFrame("TurnLeft"),
            MFrame("TurnRight"),
            MFrame("FramePlayer"),
            MFrame("FramePlayer2"),
            MFrame("ShotStats"),
            MFrame("Toplist", {MFrame("Template", {}, 5, 300, 200, 30)}, 0, 0, 400, 400),
            MFrame("CTP_Shots"),
            MFrame("FrameNumShots"),
            MFrame("Restart"),
            MFrame("ClearTop"),
            MFrame("DropPlayer"),
            MFrame("Mulligan"),
            MFrame("Scorecard"),
            MText("TipText"),
            MText("CurrentPlayer"),
            MText("CurrentHole"),
            MText("Course_name"),
            MText("CurrentShot"),
            MText("LengthInfo"),
            MText("CarryInfo"),
            MText("CurrentScore"),
            MFrame("CurrentScoreFrame"),
            MFrame("FlagInfo", {MText("ToFlag")}),
            MText("TextElevation"),
            MEdit("NameEdit")};
}

class GolfHudScreenTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        gSettings.ShowSideShotdata = true;
        mHud.mGui = nullptr;
    }
    void TearDown() override
    {
        GolfOnline_Set(nullptr);
        WebGui_Set(nullptr);
        gui_online.SetBool(false);
        golf_stats.SetBool(false);
        gOnlineRoundKind = 0;
        MenuFixture::TearDown();
    }
    void Load(const std::vector<MenuNode>& frames)
    {
        ASSERT_TRUE(LoadText(mGui, MenuGui(frames), "game.gui"));
        mHud.Init(&mGui);
    }
    bool Shown(const char* name)
    {
        Zek::CGuiFrame* frame = mGui.FindFrame(name, Zek::GUI_ANY, false);
        EXPECT_NE(frame, nullptr) << name;
        return frame && frame->IsVisible();
    }
    const char* Text(const char* name)
    {
        Zek::CGuiFrame* frame = mGui.FindFrame(name, Zek::GUI_ANY, false);
        return frame && frame->GetText() ? frame->GetText() : "(none)";
    }

    Zek::CGui mGui;
    CGolfHudScreen mHud;
};

TEST_F(GolfHudScreenTest, InitResetsTheScreenAndKeepsTheHitButton)
{
    Load(HudFrames());
    for (const char* name : {"TextMessage", "FrameBottom", "HitButton", "HitPcInterface", "FrameSelClub", "FrameAim",
                             "TurnLeft", "FramePlayer2", "ShotStats", "Toplist", "CTP_Shots", "TipText"})
        EXPECT_FALSE(Shown(name)) << name;
    for (const char* name : {"BallCarry", "BallSpeed", "SI_TotalDist"})
        EXPECT_STREQ(Text(name), "-") << name;
    EXPECT_EQ(mHud.mHitButton, mGui.FindFrame("HitButton", Zek::GUI_ANY, false));
    EXPECT_TRUE(mHud.mRangeCircle);
    EXPECT_FALSE(gui_online.GetBool());
    // A frame the document lacks is reported, and the rest of Init still runs.
    EXPECT_TRUE(LogHas("Could not find frame 'FullScoreCard'"));
}

struct PhaseCase
{
    int hardware;
    int phase;
    bool hitButton, frameMobile, hitPc, selClub, bottom;
};

// The frames the case expects shown (a test's name holds what GoogleTest prints, which for the plain struct
// would be its bytes, padding included).
void PrintTo(const PhaseCase& c, std::ostream* out)
{
    *out << "shows";
    const std::pair<bool, const char*> frames[] = {{c.hitButton, "HitButton"}, {c.frameMobile, "FrameMobile"},
                                                    {c.hitPc, "HitPcInterface"}, {c.selClub, "FrameSelClub"},
                                                    {c.bottom, "FrameBottom"}};
    bool any = false;
    for (const auto& [shown, name] : frames)
    {
        if (shown)
        {
            *out << " " << name;
            any = true;
        }
    }
    if (!any)
        *out << " none";
}

class GolfHudPhaseTest : public GolfHudScreenTest, public ::testing::WithParamInterface<PhaseCase>
{
};

TEST_P(GolfHudPhaseTest, TheHitControlsFollowTheHardware)
{
    const PhaseCase& c = GetParam();
    Load(HudFrames());
    gSettings.Hardware = c.hardware;
    mHud.SetMode(0);
    mHud.SetShotPhase(c.phase);
    EXPECT_EQ(Shown("HitButton"), c.hitButton);
    EXPECT_EQ(Shown("FrameMobile"), c.frameMobile);
    EXPECT_EQ(Shown("HitPcInterface"), c.hitPc);
    EXPECT_EQ(Shown("FrameSelClub"), c.selClub);
    EXPECT_EQ(Shown("FrameBottom"), c.bottom);
    EXPECT_EQ(Shown("ShotInfo"), c.phase >= 1);
    EXPECT_EQ(Shown("FramePlayer"), c.phase >= 1);
    EXPECT_FALSE(Shown("FramePlayer2"));  // no next player
    EXPECT_EQ(mHud.mShotPhase, c.phase);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, GolfHudPhaseTest,
    ::testing::Values(PhaseCase{0, 2, false, false, true, true, true}, PhaseCase{7, 2, true, true, false, true, true},
                      PhaseCase{3, 2, true, false, false, true, true}, PhaseCase{7, 1, true, true, false, false, true},
                      PhaseCase{0, 0, false, false, false, false, false}),
    [](const ::testing::TestParamInfo<PhaseCase>& info)
    { return "Hardware" + std::to_string(info.param.hardware) + "Phase" + std::to_string(info.param.phase); });

TEST_F(GolfHudScreenTest, ShotStatsAndAimNeedTheirSwitches)
{
    Load(HudFrames());
    mHud.SetShotPhase(2);
    EXPECT_FALSE(Shown("ShotStats"));
    EXPECT_FALSE(Shown("FrameAim"));
    golf_stats.SetBool(true);
    mHud.mAimEnabled = true;
    mHud.SetShotPhase(2);
    EXPECT_TRUE(Shown("ShotStats"));
    EXPECT_TRUE(Shown("FrameAim"));
    mHud.SetShotPhase(1);
    EXPECT_FALSE(Shown("ShotStats"));
    EXPECT_FALSE(Shown("FrameAim"));
}

TEST_F(GolfHudScreenTest, ClosestToThePinMakesTenRowsPerCall)
{
    Load(HudFrames());
    mHud.SetMode(3);
    EXPECT_EQ(mHud.mMode, 3);
    EXPECT_TRUE(Shown("Toplist"));
    EXPECT_TRUE(Shown("CTP_Shots"));
    EXPECT_TRUE(Shown("Restart"));
    EXPECT_FALSE(Shown("Template"));
    EXPECT_FALSE(Shown("Mulligan"));
    Zek::CGuiFrame* list = mGui.FindFrame("Toplist", Zek::GUI_ANY, false);
    ASSERT_EQ(mHud.mToplistFrame, list);
    ASSERT_EQ(list->GetChildCount(), 11);
    for (int i = 0; i < 10; ++i)
    {
        Zek::CGuiFrame* row = list->GetChild(i + 1);
        EXPECT_STREQ(row->GetName().GetBuffer(), ("Row" + std::to_string(i)).c_str());
        EXPECT_EQ(row->GetSizePixels().x, 390);
        EXPECT_EQ(row->GetPosPixels().x, 5);
        EXPECT_EQ(row->GetPosPixels().y, 300 + i * 30);
    }
    // One call per game mode is the rule: a second call adds ten more.
    mHud.SetMode(3);
    EXPECT_EQ(list->GetChildCount(), 21);
}

TEST_F(GolfHudScreenTest, TheClubChoiceMovesInTheRange)
{
    Load(HudFrames());
    Zek::CGuiFrame* selClub = mGui.FindFrame("FrameSelClub", Zek::GUI_ANY, false);
    const float y = selClub->GetPosKey().y;
    mHud.SetMode(1);
    EXPECT_FLOAT_EQ(selClub->GetPosKey().x, 0.025f);
    EXPECT_FLOAT_EQ(selClub->GetPosKey().y, y);
    EXPECT_FALSE(Shown("Restart"));
    mHud.SetMode(0);
    EXPECT_FLOAT_EQ(selClub->GetPosKey().x, 0.1f);
}

TEST_F(GolfHudScreenTest, OneMessagePlaceAtATime)
{
    Load(HudFrames());
    mHud.ShowMessage("Ball in water", HUDMSG_TEXT);
    EXPECT_TRUE(Shown("TextMessage"));
    EXPECT_STREQ(Text("TextMessage"), "Ball in water");
    mHud.ShowMessage("Searching for ball", HUDMSG_INFO);
    EXPECT_FALSE(Shown("TextMessage"));
    EXPECT_TRUE(Shown("Frame_Info"));
    EXPECT_STREQ(Text("Text"), "Searching for ball");
    mHud.ShowMessage("Longest drive", HUDMSG_TOP);
    EXPECT_TRUE(Shown("TextMessageTop"));
    EXPECT_FALSE(Shown("Frame_Info"));
    mHud.ShowMessage(nullptr, HUDMSG_INFO);
    EXPECT_FALSE(Shown("TextMessage"));
    EXPECT_FALSE(Shown("TextMessageTop"));
    EXPECT_FALSE(Shown("Frame_Info"));
    mHud.ShowMessage("other", 7);
    EXPECT_FALSE(Shown("TextMessage"));
}

TEST_F(GolfHudScreenTest, TheTipStaysFourSecondsFadesInTheFifthAndGivesWayToANotice)
{
    Load(HudFrames());
    Zek::CGuiFrame* tip = mGui.FindFrame("TipText", Zek::GUI_ANY, false);
    mHud.ShowMessage(nullptr, HUDMSG_INFO);  // no message up, as the game's document starts
    mHud.mTipTimer = 5.0f;
    for (int i = 0; i < 7; ++i)
        mHud.Update(0.5f);  // 1.5 s left
    EXPECT_TRUE(tip->IsVisible());
    EXPECT_EQ(tip->GetColor(0).a, 255);
    mHud.Update(1.0f);  // 0.5 s left
    EXPECT_TRUE(tip->IsVisible());
    EXPECT_EQ(tip->GetColor(0).a, 127);
    EXPECT_EQ(tip->GetColor(0).r, 255);
    mHud.Update(0.5f);
    EXPECT_FALSE(tip->IsVisible());

    // The notice of a shot not played, in the tip's place, hides it while it stands.
    mHud.mTipTimer = 5.0f;
    mHud.ShowMessage("Shot not played", HUDMSG_INFO);
    mHud.Update(0.5f);
    EXPECT_FALSE(tip->IsVisible());
    mHud.ShowMessage(nullptr, HUDMSG_INFO);
    mHud.Update(0.5f);
    EXPECT_TRUE(tip->IsVisible());
}

// A round's next hole (or a resumed round's first) shows none of the last hole's shot values.
TEST_F(GolfHudScreenTest, ANewHoleStartsWithAnEmptySidePanel)
{
    Load(HudFrames());
    CGolfLogicRange game;  // any game mode: only its hole is read
    gGolfLogic = &game;
    mHud.mMode = 0;
    const struct
    {
        int hole;
        bool emptied;
    } cases[] = {{1, true}, {1, false}, {2, true}, {2, false}, {1, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.hole);
        for (const char* name : {"BallCarry", "BallSpeed", "SI_TotalDist"})
            mGui.FindFrame(name, Zek::GUI_ANY, false)->SetText("201.8 yd");
        game.mHole = c.hole;
        mHud.Update(1.0f / 60.0f);
        for (const char* name : {"BallCarry", "BallSpeed", "SI_TotalDist"})
            EXPECT_STREQ(Text(name), c.emptied ? "-" : "201.8 yd") << name;
    }
    // The range and the contests keep their own panels.
    mHud.mMode = 1;
    game.mHole = 3;
    mGui.FindFrame("SI_TotalDist", Zek::GUI_ANY, false)->SetText("150.0 yd");
    mHud.Update(1.0f / 60.0f);
    EXPECT_STREQ(Text("SI_TotalDist"), "150.0 yd");
    gGolfLogic = nullptr;
}

TEST_F(GolfHudScreenTest, TimersCycle)
{
    Load(HudFrames());
    for (int i = 0; i < 13; ++i)
        mHud.Update(1.0f);
    EXPECT_NEAR(mHud.mToplistTimer, 3.0f, 1e-4f);
    EXPECT_GE(mHud.mPulsePhase, 0.0f);
    EXPECT_LE(mHud.mPulsePhase, 6.2831855f);
    EXPECT_NEAR(mHud.mKillboxTimer, 13.0f, 1e-4f);
}

TEST_F(GolfHudScreenTest, FocusIsClearedOnTheDocument)
{
    Load(HudFrames());
    Zek::CGuiFrame* edit = mGui.FindFrame("NameEdit", Zek::GUI_ANY, false);
    mGui.SetFocus(edit);
    EXPECT_EQ(mHud.GetFocusFrame(), edit);
    mHud.ClearFocus();
    EXPECT_EQ(mHud.GetFocusFrame(), nullptr);
}

TEST_F(GolfHudScreenTest, OnlineTheWebPageTakesTheButtonsAndTheFrames)
{
    LoggedIn online;
    GolfOnline_Set(&online);
    CountingWeb web;
    WebGui_Set(&web);
    Load(HudFrames());
    EXPECT_TRUE(gui_online.GetBool());
    mHud.SetShotPhase(2);
    for (const char* name : {"Mulligan", "Scorecard", "FramePlayer", "Toplist", "Restart"})
        EXPECT_FALSE(Shown(name)) << name;
    mHud.Update(0.25f);
    EXPECT_EQ(web.updates, 1);
    EXPECT_FLOAT_EQ(web.seconds, 0.25f);

    GolfOnline_Set(nullptr);
    mHud.Update(0.25f);
    EXPECT_EQ(web.updates, 1);
}

TEST_F(GolfHudScreenTest, AfterTheGameModeEndsNothingTouchesItsDocument)
{
    Load(HudFrames());
    mHud.ClearDynamicFrames();
    EXPECT_EQ(mHud.mGui, nullptr);
    EXPECT_EQ(mHud.mHitButton, nullptr);
    mHud.SetShotPhase(2);
    mHud.ShowMessage("x", HUDMSG_TEXT);
    mHud.Update(0.1f);
    EXPECT_EQ(mHud.FindFrame("HitButton"), nullptr);
    EXPECT_FALSE(Shown("HitButton"));
}

// The same on the document the game ships, once it holds the HUD's frames.
TEST_F(GolfHudScreenTest, TheGeneratedGameDocument)
{
    const std::string path = mRunDir + "/content_parvane/guis/HV/game.gui";
    Zek::CGui game;
    ASSERT_TRUE(Built(path));
    ASSERT_TRUE(game.Load(path.c_str())) << path;
    ASSERT_NE(game.FindFrame("HitPcInterface", Zek::GUI_ANY, false), nullptr) << "no HUD frames in " << path;
    mHud.Init(&game);
    gSettings.Hardware = 0;
    mHud.SetMode(0);
    mHud.SetShotPhase(2);
    mHud.ShowMessage("Ball in water", HUDMSG_INFO);
    mHud.ShowElevation(1.0f);
    mHud.Update(1.0f / 60.0f);
    EXPECT_FALSE(LogHas("Could not find frame")) << LogText();
    EXPECT_TRUE(game.FindFrame("HitPcInterface", Zek::GUI_ANY, false)->IsVisible());
    EXPECT_FALSE(game.FindFrame("HitButton", Zek::GUI_ANY, false)->IsVisible());
    gSettings.Hardware = 7;
    mHud.SetShotPhase(2);
    Zek::CGuiFrame* hit = game.FindFrame("HitButton", Zek::GUI_ANY, false);
    EXPECT_TRUE(hit->IsVisible());
    if (Zek::CGuiFrame* mobile = hit->FindChild("FrameMobile", Zek::GUI_ANY))
    {
        EXPECT_TRUE(mobile->IsVisible());
    }
    EXPECT_FALSE(game.FindFrame("HitPcInterface", Zek::GUI_ANY, false)->IsVisible());
    // What reaches the batcher's recording stand-in: the shot phase's frames add triangles, and hiding them
    // (phase 0) takes them away again.
    auto trianglesDrawn = [&game]()
    {
        game.Update(1.0f / 60.0f);
        const int before = gRenderer->GetStats().triangles;
        game.Render();
        return gRenderer->GetStats().triangles - before;
    };
    const int awaiting = trianglesDrawn();
    mHud.SetShotPhase(0);
    const int idle = trianglesDrawn();
    EXPECT_GT(awaiting, idle);
    mHud.ClearDynamicFrames();
}

TEST(GolfHudScoreTexts, NamesScoresAndElevation)
{
    EXPECT_STREQ(HudPlayerName("Abcdefghijklmnopq").GetBuffer(), "Abcdefghijklmnop.");
    EXPECT_STREQ(HudPlayerName("Abcdefghijklmnop").GetBuffer(), "Abcdefghijklmnop");
    EXPECT_STREQ(HudPlayerName(nullptr).GetBuffer(), "");
    const struct
    {
        int value;
        const char* stroke;
        const char* match;
    } cases[] = {{0, "E", "A/S"}, {2, "+2", "2 UP"}, {-1, "-1", "1 DN"}, {3, "+3", "3 UP"}, {-3, "-3", "3 DN"}};
    for (const auto& c : cases)
    {
        EXPECT_STREQ(HudStrokeScoreText(c.value).GetBuffer(), c.stroke) << c.value;
        EXPECT_STREQ(HudMatchScoreText(c.value).GetBuffer(), c.match) << c.value;
    }
    // The altitude reads in the player's unit, as every other height does.
    const struct
    {
        float factor;
        const char* text;
        const char* metric;
    } elevations[] = {{0.8f, "2000 ft", "610 m"},         {0.849f, "1500 ft", "457 m"},
                      {0.9f, "1000 ft", "305 m"},         {0.95f, "500 ft", "152 m"},
                      {1.0f, "$$SeaLevel", "$$SeaLevel"}, {0.5f, "$$SeaLevel", "$$SeaLevel"}};
    GameState_InstallSettings();
    for (const auto& e : elevations)
    {
        gSettings.DistUnit = 0;
        EXPECT_STREQ(HudElevationText(e.factor).GetBuffer(), e.text) << e.factor;
        gSettings.DistUnit = 1;
        EXPECT_STREQ(HudElevationText(e.factor).GetBuffer(), e.metric) << e.factor;
    }
    gSettings.DistUnit = 0;
}

// Per-hole results as the golf play stores them: against par in stroke play, +1/0/-1 per side in a match.
TEST(GolfHudScoreTexts, TotalsOverThePlayedHoles)
{
    CGolfPlayer a, b;
    for (int j = 0; j < kCourseHoles; ++j)
        gCourse.mHoles[j].Played = 1;
    const int strokes[] = {1, 0, -2};
    for (int j = 0; j < 3; ++j)
        a.holeResults[j] = strokes[j];
    EXPECT_EQ(HudStrokeTotal(a, 4), -1);
    EXPECT_EQ(HudStrokeTotal(a, 2), 1);  // only the holes before the current one
    gCourse.mHoles[0].Played = 0;        // a hole the round leaves out does not count
    EXPECT_EQ(HudStrokeTotal(a, 4), -2);

    // The first side won holes 1 and 3, the second lost hole 2 (it conceded): 3 up, or 3 down seen from
    // the second side.
    const int match[] = {1, 1, 1};
    for (int j = 0; j < 3; ++j)
    {
        a.holeResults[j] = match[j];
        b.holeResults[j] = -match[j];
    }
    a.holeResults[3] = 0;
    b.holeResults[3] = 0;
    EXPECT_EQ(HudMatchStanding(a, b, 5, false), 3);
    EXPECT_EQ(HudMatchStanding(a, b, 5, true), -3);
    a.holeResults[1] = -1;
    b.holeResults[1] = 1;
    EXPECT_EQ(HudMatchStanding(a, b, 5, false), 1);
    for (int j = 0; j < kCourseHoles; ++j)
        gCourse.mHoles[j].Played = 0;
}

class GolfHudScoreFrameTest : public GolfHudScreenTest
{
protected:
    void SetUp() override
    {
        GolfHudScreenTest::SetUp();
        GameState_InstallSettings();  // the distance unit is the screens' setting "DistUnit"
        gPlayerRoster.Clear();
        gPlayerRoster.mPlayers.Add(CGolfPlayer());
        gPlayerRoster.mPlayers[0].name = "Abcdefghijklmnopq";
        gPlayerRoster.SetCurrentPlayer(&gPlayerRoster.mPlayers[0]);
        CourseHole& h = gCourse.mHoles[0];
        h.par = 4;
        h.tees[TEE_RED] = Zek::Vector3(0.0f, 0.0f, 0.0f);
        h.tees[TEE_YELLOW] = Zek::Vector3(0.0f, 0.0f, 1.0f);
        h.aim = Zek::Vector3(0.0f, 0.0f, 201.0f);    // 200 m from the yellow tee
        h.pin = Zek::Vector3(150.0f, 0.0f, 201.0f);  // 150 m on: a dog-leg of 350 m
        gCourse.mCourseName = "courses/north/Course.xml";
        gCourse.mDisplayName = "North";
        gGolfGameMode = &mRules;
    }
    void TearDown() override
    {
        gGolfGameMode = nullptr;
        gPlayerRoster.SetCurrentPlayer(nullptr);
        gPlayerRoster.Clear();
        gCourse.mHoles[0] = CourseHole();
        gCourse.mCourseName.Clear();
        gCourse.mDisplayName.Clear();
        GolfSettings_Set(nullptr);
        GolfHudScreenTest::TearDown();
    }
    CGolfGameMode mRules{GAMEKIND_STROKE};
};

TEST_F(GolfHudScoreFrameTest, TheTeeOfADogLegHole)
{
    Load(HudFrames());
    gSettings.DistUnit = 1;
    mHud.SetMode(0);
    mHud.UpdateCurrentScore(false);
    EXPECT_STREQ(Text("CurrentPlayer"), "Abcdefghijklmnop.");
    EXPECT_STREQ(Text("CurrentHole"), "$$Hole 1, $$Par 4");
    EXPECT_STREQ(Text("Course_name"), "North");
    EXPECT_STREQ(Text("CurrentShot"), "$$c_OnTee");
    EXPECT_STREQ(Text("LengthInfo"), "$$ToPin: 350 m");
    EXPECT_STREQ(Text("ToFlag"), "350 m");
    EXPECT_TRUE(Shown("CarryInfo"));
    EXPECT_FALSE(Shown("LengthInfo"));
    // Stroke play on the first hole: even, in green.
    EXPECT_TRUE(Shown("CurrentScore"));
    EXPECT_STREQ(Text("CurrentScore"), "E");
    const Zek::Color green = mGui.FindFrame("CurrentScoreFrame", Zek::GUI_ANY, false)->GetColor(0);
    EXPECT_EQ(green.g, 128);
    EXPECT_EQ(green.r, 0);

    gSettings.DistUnit = 0;
    gPlayerRoster.mPlayers[0].strokes = 0;
    mHud.UpdateCurrentScore(true);
    EXPECT_STREQ(Text("LengthInfo"), "$$ToPin: 383 yd");  // 350 m
    EXPECT_STREQ(Text("ToFlag"), "383 yd");
    EXPECT_FALSE(Shown("CarryInfo"));

    mHud.ShowElevation(0.849f);
    EXPECT_STREQ(Text("TextElevation"), "1500 ft");
}

// The driving range shows the distance from the ball's lie to its target in its own "ToFlag" (the top-level
// one, beside the statistics), on the practice tee (hole 19) and on a course hole played as a range (-1).
TEST_F(GolfHudScoreFrameTest, TheRangeShowsTheDistanceToItsTarget)
{
    std::vector<MenuNode> frames = HudFrames();
    frames.insert(frames.begin(), MText("ToFlag"));
    Load(frames);
    gPlayerRoster.Clear();
    ASSERT_TRUE(gPlayerRoster.Load("<s><players><p name=\"A\"/></players></s>"));
    CGolfLogicRange range;
    range.mBall = gPlayerRoster.mPlayers[0].ball;
    ASSERT_NE(range.mBall, nullptr);
    range.mBall->SetLiePosition(Zek::Vector3(0.0f, 0.0f, 0.0f));
    range.mTarget = Zek::Vector3(0.0f, 0.0f, 150.0f);
    range.mHasTarget = true;
    const int mode = GameMode;
    GameMode = GAMEMODE_RANGE;
    gGolfLogic = &range;
    mHud.SetMode(1);
    Zek::CGuiFrame* toFlag = mGui.GetRoot()->FindChild("ToFlag", Zek::GUI_ANY);
    ASSERT_NE(toFlag, nullptr);

    struct Case
    {
        int hole;
        int distUnit;
        const char* text;
    };
    const Case cases[] = {{19, 1, "150 m"}, {19, 0, "164 yd"}, {-1, 1, "150 m"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hole);
        toFlag->SetText("");
        range.mHole = c.hole;
        gSettings.DistUnit = c.distUnit;
        mHud.UpdateCurrentScore(false);
        EXPECT_STREQ(toFlag->GetText(), c.text) << "found: " << Text("ToFlag") << ", hole " << range.GetHole()
                                                << ", mode " << mHud.mMode << ", GameMode " << GameMode;
        // The flag panel shows the same distance over its height difference.
        EXPECT_STREQ(mGui.FindFrame("FlagInfo", Zek::GUI_ANY, false)->FindChild("ToFlag", Zek::GUI_ANY)->GetText(),
                     c.text);
    }
    // Without a target (a range course without targets) the text stays as it is.
    range.mHasTarget = false;
    toFlag->SetText("-");
    mHud.UpdateCurrentScore(false);
    EXPECT_STREQ(toFlag->GetText(), "-");

    gGolfLogic = nullptr;
    GameMode = mode;
    range.mBall = nullptr;
}

// The player's panel gives the way to the pin in a contest and a shot's length in flight, each with its label
// and read as every other panel reads that value: the way to the pin as the flag's panel under it (which it
// writes too), the contest's result and its best (FormatToPin: whole yards or metres from afar, the short
// unit near the pin, feet and inches in a contest in feet); a shot's length as the shot panel's total. From
// the tee the way reads the hole's length as the score card does; the carry is the shot in play's only.
TEST_F(GolfHudScoreFrameTest, ThePlayerPanelReadsEachValueAsEveryPanelDoesWithItsLabel)
{
    Load(HudFrames());
    gPlayerRoster.Clear();
    ASSERT_TRUE(gPlayerRoster.Load("<s><players><p name=\"A\"/></players></s>"));
    CGolfLogicRange game;  // any game mode: its distances and ball are read
    game.mBall = gPlayerRoster.mPlayers[0].ball;
    gGolfLogic = &game;
    Zek::CGuiFrame* toFlag = mGui.FindFrame("FlagInfo", Zek::GUI_ANY, false)->FindChild("ToFlag", Zek::GUI_ANY);
    struct Case
    {
        bool toPin;
        int distUnit;
        bool feet;
        bool putting;
        int ballState;
        float metres;
        const char* length;
        const char* flag;  // the flag panel's, for the way to the pin
    };
    const Case cases[] = {
        // From afar in whole units, feet or not; from the tee in the whole metres of the hole's length.
        {true, 0, true, false, PLAYERBALL_AT_REST, 100.0f, "$$ToPin: 109 yd", "109 yd"},
        {true, 0, true, false, PLAYERBALL_IDLE, 150.9f, "$$ToPin: 164 yd", "164 yd"},
        {true, 1, true, false, PLAYERBALL_AT_REST, 100.0f, "$$ToPin: 100 m", "100 m"},
        // Near the pin the short unit: feet and inches in a contest in feet, tenths of yards or metres else.
        {true, 0, true, false, PLAYERBALL_AT_REST, 4.83f, "$$ToPin: 15 ft 10 in.", "15 ft 10 in."},
        {true, 0, true, false, PLAYERBALL_IDLE, 4.83f, "$$ToPin: 15 ft 10 in.", "15 ft 10 in."},
        {true, 0, false, false, PLAYERBALL_AT_REST, 4.83f, "$$ToPin: 5.3 yd", "5.3 yd"},
        {true, 1, true, false, PLAYERBALL_AT_REST, 4.83f, "$$ToPin: 4.8 m", "4.8 m"},
        // A shot's length as the shot panel's total: tenths, feet on the putting green.
        {false, 0, true, false, PLAYERBALL_FLYING, 200.0f, "$$Distance: 218.7 yd", nullptr},
        {false, 1, true, false, PLAYERBALL_FLYING, 200.0f, "$$Distance: 200.0 m", nullptr},
        {false, 0, true, true, PLAYERBALL_IN_PLAY, 3.0f, "$$Distance: 9 ft 10 in.", nullptr},
        {false, 0, false, false, PLAYERBALL_IDLE, 0.0f, "$$Distance: -", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        gDistanceInFeet = c.feet;
        gGolfHud->SetPuttingFlag(c.putting);
        gSettings.DistUnit = c.distUnit;
        game.mBall->SetState(c.ballState);
        (c.toPin ? game.mDistanceToPin : game.mShotDistance) = c.metres;
        toFlag->SetText("");
        mHud.ShowLengthInfo(c.toPin);
        EXPECT_STREQ(Text("LengthInfo"), c.length);
        EXPECT_STREQ(toFlag->GetText(), c.flag ? c.flag : "");
        if (c.toPin && c.ballState != PLAYERBALL_IDLE)
        {
            EXPECT_STREQ(toFlag->GetText(), FormatToPin(game.mDistanceToPin).GetBuffer());
        }
    }
    gGolfHud->SetPuttingFlag(false);
    // The carry of the shot in play only: the last shot's leaves as the ball waits on its tee for the next.
    mGui.FindFrame("CarryInfo", Zek::GUI_ANY, false)->SetText("$$Carry: 156.4 yd");
    game.mBall->SetState(PLAYERBALL_IDLE);
    mHud.ShowLengthInfo(true);
    EXPECT_STREQ(Text("CarryInfo"), "");
    // The strokes beside them count the shot in play, and "On the tee" comes back with the next tee shot.
    gPlayerRoster.SetCurrentPlayer(&gPlayerRoster.mPlayers[0]);
    gPlayerRoster.mPlayers[0].strokes = 1;
    game.mBall->SetState(PLAYERBALL_FLYING);
    mHud.ShowLengthInfo(true);
    EXPECT_STREQ(Text("CurrentShot"), "$$c_Strokes: 1");
    gPlayerRoster.mPlayers[0].strokes = 0;
    game.mBall->SetState(PLAYERBALL_IDLE);
    mHud.ShowLengthInfo(true);
    EXPECT_STREQ(Text("CurrentShot"), "$$c_OnTee");
    // The way to the pin from the tee, as the panel shows it first.
    game.mBall = nullptr;
    gPlayerRoster.Clear();
    gPlayerRoster.mPlayers.Add(CGolfPlayer());
    gPlayerRoster.SetCurrentPlayer(&gPlayerRoster.mPlayers[0]);
    gDistanceInFeet = true;
    mHud.SetMode(3);
    mHud.UpdateCurrentScore(false);
    EXPECT_STREQ(Text("LengthInfo"), "$$ToPin: 383 yd");  // 350 m
    gDistanceInFeet = false;
    gGolfLogic = nullptr;
}

// Every text that holds a distance is written again when the unit changes (the settings page over a game, a
// putt in a mode that measures putts in feet), on the next frame or at once when another value is written in
// the new unit first, until something else is written there; the texts of frames that have gone are
// forgotten, and a new document starts with none.
TEST_F(GolfHudScoreFrameTest, ValueTextsFollowTheUnitUntilSomethingElseIsWrittenThere)
{
    Load(HudFrames());
    gPlayerRoster.Clear();
    ASSERT_TRUE(gPlayerRoster.Load("<s><players><p name=\"A\"/></players></s>"));
    CGolfLogicRange game;
    game.mBall = gPlayerRoster.mPlayers[0].ball;
    game.mBall->SetState(PLAYERBALL_AT_REST);
    game.mDistanceToPin = 100.0f;
    gGolfLogic = &game;
    gSettings.DistUnit = 0;
    mHud.SetMode(1);  // the driving range: no new hole of a round empties the side panel meanwhile
    mHud.ShowLengthInfo(true);
    mHud.ShowElevation(0.9f);
    mHud.ShowBallCarry(150.0f);
    mHud.ShowTotalDistance(160.0f, 150.0f, 5.0f);
    EXPECT_STREQ(Text("LengthInfo"), "$$ToPin: 109 yd");
    EXPECT_STREQ(Text("ToFlag"), "109 yd");
    EXPECT_STREQ(Text("TextElevation"), "1000 ft");
    EXPECT_STREQ(Text("BallCarry"), "164.0 yd");
    EXPECT_STREQ(Text("SI_TotalDist"), "175.0 yd");

    // A new shot empties the side panel: that text stands. The altitude's frame goes from the document.
    mGui.FindFrame("BallCarry", Zek::GUI_ANY, false)->SetText("-");
    Zek::CGuiFrame* elevation = mGui.FindFrame("TextElevation", Zek::GUI_ANY, false);
    ASSERT_TRUE(elevation->GetParent()->DeleteDescendant(elevation));

    gSettings.DistUnit = 1;
    EXPECT_STREQ(Text("LengthInfo"), "$$ToPin: 109 yd") << "until the next frame";
    mHud.Update(0.0f);
    EXPECT_STREQ(Text("LengthInfo"), "$$ToPin: 100 m");
    EXPECT_STREQ(Text("ToFlag"), "100 m");
    EXPECT_STREQ(Text("SI_TotalDist"), "160.0 m");
    EXPECT_STREQ(Text("BallCarry"), "-");
    EXPECT_EQ(mHud.mValueTexts.size(), 3u) << "the way to the pin twice and the total";

    // Back to yards with a value written before the next frame: every text reads yards at once.
    gSettings.DistUnit = 0;
    mHud.ShowBallCarry(150.0f);
    EXPECT_STREQ(Text("BallCarry"), "164.0 yd");
    EXPECT_STREQ(Text("LengthInfo"), "$$ToPin: 109 yd");
    EXPECT_STREQ(Text("SI_TotalDist"), "175.0 yd");

    // A putt in a mode that measures putts in feet: its lengths in feet and inches, and back.
    gDistanceInFeet = true;
    gGolfHud->SetPuttingFlag(true);
    mHud.ShowBallCarry(3.0f);
    EXPECT_STREQ(Text("BallCarry"), "9 ft 10 in.");
    EXPECT_STREQ(Text("SI_TotalDist"), "524 ft 11 in.");
    gGolfHud->SetPuttingFlag(false);
    mHud.Update(0.0f);
    EXPECT_STREQ(Text("BallCarry"), "3.3 yd");
    EXPECT_STREQ(Text("SI_TotalDist"), "175.0 yd");
    gDistanceInFeet = false;

    // The next game mode's document: nothing of this one is written again.
    mHud.Init(&mGui);
    EXPECT_TRUE(mHud.mValueTexts.empty());
    gGolfLogic = nullptr;
}

TEST_F(GolfHudScoreFrameTest, TheCompactPlayerFrameHidesTheScore)
{
    Load(HudFrames());
    mHud.ShowPlayerFrame(true, true);
    EXPECT_TRUE(Shown("FramePlayer"));
    EXPECT_FALSE(Shown("CurrentScoreFrame"));
    EXPECT_FLOAT_EQ(mGui.FindFrame("CurrentPlayer", Zek::GUI_ANY, false)->GetPosKey().x, 0.0f);
    EXPECT_STREQ(Text("CurrentPlayer"), "Abcdefghijklmnop.");
}

}  // namespace
