/*
 * Plays whole rounds of the target game on flat ground and checks its points, turn order, endings,
 * player set-up and screen texts. The fixture drives the game as a user would: GUI events go in
 * through OnGuiEvent, names go through the edit box, and shots come from the recording provider. A
 * round is Start, then ShotTo and EndTurn in turn for every shot; ShotTo waits for step 8 and
 * leaves the game in step 11, where the result can be read, and EndTurn carries it on to the next
 * shot or to the end in step 15. Results are read both from the game's own fields and from the
 * frames it writes to.
 */
#include "game/golf/play/GolfLogicArcade2.h"

#include "game/golf/course/CourseData.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/course/CourseSettings.h"
#include "game/golf/ball/GolfBall.h"
#include "game/golf/course/GolfContent.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/course/RingDecal.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/File.h"
#include "engine/core/FrameTime.h"
#include "engine/framework/Input.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrameControls.h"
#include "engine/gui/GuiFrameText.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/ShaderSource.h"
#include "engine/scene/Entity.h"
#include "engine/scene/EntityFile.h"
#include "engine/scene/Scene.h"
#include "tests/engine/landscape/LandscapeTestSupport.h"
#include "tests/game/golf/play/GolfLogicTestSupport.h"
#include "tests/game/golf/play/GolfModeFixture.h"
#include "tests/support/GlRecorder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

extern CConsoleVar sc_PhysicsTimeScale;

namespace
{
// The game's own screen, built in code with the frames the game names.
void BuildTargetGui(Zek::CGui& gui)
{
    Zek::CGuiFrame* root = new Zek::CGuiFrame(&gui);
    root->SetName("Desktop");
    gui.SetRoot(root);
    // Text frames, because the tests compare what the game writes into several of them.
    for (const char* name : {"Info", "Points", "ListLeft", "ListRight", "ListCenter", "Header", "PlayerListText",
                             "TextClubName", "HitPercent", "HitClickPercent", "SpinText"})
    {
        Zek::CGuiFrame_Text* text = new Zek::CGuiFrame_Text(&gui);
        text->SetName(name);
        Zek::CGuiFrame::AddChild(root, text);
    }
    // Plain frames are enough here: the tests ask these only whether they are visible or enabled,
    // and send a button's event straight to the game instead of clicking it.
    for (const char* name : {"PlayerSetup", "Menu", "FrameSelClub", "StartRound", "AddPlayer", "ClearPlayerlist",
                             "HitButton", "HitPcInterface", "PowerMarker"})
    {
        Zek::CGuiFrame* frame = new Zek::CGuiFrame(&gui);
        frame->SetName(name);
        Zek::CGuiFrame::AddChild(root, frame);
    }
    // These have to be real check boxes, as the hand test reads their checked state.
    for (const char* name : {"CheckBoxRightHand", "CheckBoxLeftHand"})
    {
        Zek::CGuiFrame_CheckBox* box = new Zek::CGuiFrame_CheckBox(&gui);
        box->SetName(name);
        Zek::CGuiFrame::AddChild(root, box);
    }
    // The edit box gets a text child of its own, which EditText() reads through GetTextChild().
    Zek::CGuiFrame_EditBox* edit = new Zek::CGuiFrame_EditBox(&gui);
    edit->SetName("NameEditBox");
    Zek::CGuiFrame_Text* text = new Zek::CGuiFrame_Text(&gui);
    text->SetName("Text");
    Zek::CGuiFrame::AddChild(edit, text);
    Zek::CGuiFrame::AddChild(root, edit);
}

// Ann in this setup does not enter the target game's own player list. That list is empty after
// Create, which the refused start and the count to ten players both rest on.
const char* const kSetup = "<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\"/></setup>";

// The target game on the demo course over flat ground; each shot is launched through the provider's
// queue and then laid to rest at a chosen distance from the pin, so the points are exact.
class TargetGameTest : public GolfModeTest<CGolfLogicArcade2>
{
protected:
    TargetGameTest() : GolfModeTest("target") {}

    // The renderer lives for the whole suite; its caches go with it.
    static void TearDownTestSuite()
    {
        // Without a renderer there is nothing to release, and the calls below would have nothing
        // to work on.
        if (!gRenderer)
            return;
        // The scene's shutdown clears the cached prefabs (the course's sand effect) before the resources go.
        gPrefabCache.Clear();
        Golf_UnloadContent();
        gResourceFactory.UnloadMaterialLib(1);
        ShaderClass_DeleteAll();
        ShaderSource_DeleteAll();
        // The renderer goes last, after the content, materials and shaders that were made with it.
        delete gRenderer;
        gRenderer = nullptr;
    }
    void Install() override
    {
        // The globals are given the addresses of fixture members, so they hold good only while
        // this fixture object exists.
        gDataProvider = &mProvider;
        GolfSettings_Set(&mMetric);
        GameMode = GAMEMODE_TARGET;
        BuildTargetGui(mGui);
    }

    // Hands the game the built screen; ItRunsWithoutAScreen calls StartGame itself to leave it
    // out.
    void Create(const char* setup) { StartGame(new CGolfLogicArcade2(), setup, &mGui); }

    // Into the round of that type with these players.
    void Start(const char* type, const std::vector<const char*>& players)
    {
        Create(kSetup);
        // A failed ASSERT returns from this helper alone and the test runs on, so the first
        // failure reported is the one to look at.
        ASSERT_TRUE(RunUntilStep(2, 10));
        EXPECT_TRUE(Visible("Menu"));
        // The type is the name of the menu button: Button1 is the elimination game, Button2 the
        // points game over three holes, and Button3 practice.
        mGame->OnGuiEvent(type, 0);
        ASSERT_TRUE(RunUntilStep(5, 120));
        EXPECT_TRUE(Visible("PlayerSetup"));
        EXPECT_STREQ(Text("Header"), "Target Games");
        for (const char* p : players)
            Add(p);
        mGame->OnGuiEvent("StartRound", 0);
        EXPECT_FALSE(Visible("PlayerSetup"));
    }
    void Add(const char* name)
    {
        // The name takes the user's way, through the box and then the button's event, so this
        // needs the screen. The game empties the box after taking the name; otherwise the next
        // Paste would meet the old text.
        Zek::CGuiFrame_EditBox* edit =
            static_cast<Zek::CGuiFrame_EditBox*>(mGui.FindFrame("NameEditBox", Zek::GUI_EDITBOX, false));
        edit->Paste(name);
        mGame->OnGuiEvent("AddPlayer", 0);
    }

    // Launches the current player's shot and lays the ball to rest that far beside the pin; a negative
    // distance puts it into the water instead.
    void ShotTo(float distance)
    {
        // Step 8 is where the game waits for a shot, so the shot is queued only once it is
        // reached.
        ASSERT_TRUE(RunUntilStep(8, 60 * 20)) << "stuck in step " << mGame->GetStep();
        // The shot's figures hardly matter: it has only to bring the game into step 9, as the ball
        // is stopped and moved straight after.
        mProvider.ReplaceShot(MakeShot(20.0f, 20.0f, 0.0f, 1));
        ASSERT_TRUE(RunUntilStep(9, 5));
        CPlayerBall* ball = mGame->mBall;
        // Stopped before it is moved, so that no speed left from the launch carries the ball off
        // the chosen spot.
        ball->GetGolfBall()->Stop();
        // For water the ball's state alone is set and its position stays where the launch had
        // brought it. Otherwise the ball is put beside the pin along x at resting height, so the
        // distance asked for is the one that is scored.
        if (distance < 0.0f)
            ball->SetState(PLAYERBALL_IN_WATER);
        else
            ball->GetGolfBall()->SetPosition(
                Zek::Vector3(mGame->mPin.x + distance, kGround + kBallRadius, mGame->mPin.z));
        // By step 11 the turn has been judged: the tests read the points and the Info text right
        // after this.
        ASSERT_TRUE(RunUntilStep(11, 10)) << "stuck in step " << mGame->GetStep();
    }
    // Waits out the turn: the next player's shot is awaited, or the step the game went to instead.
    int EndTurn()
    {
        for (int i = 0; i < 60 * 20; ++i)
        {
            // A frame runs before the step is read, so the step the game is in at the call is not
            // itself taken for the answer.
            Frame();
            const int step = mGame->GetStep();
            if (step == 8 || step == 15)
                return step;
        }
        // After 1200 frames the step the game is stuck in is returned, so the caller's comparison
        // shows it in the failure.
        return mGame->GetStep();
    }

    // The frame found is used unchecked here and in the helpers below, so a name a test asks for
    // must be among those BuildTargetGui makes.
    const char* Text(const char* name) { return mGui.FindFrame(name, Zek::GUI_ANY, false)->GetText(); }
    const char* EditText()
    {
        return static_cast<Zek::CGuiFrame_EditBox*>(mGui.FindFrame("NameEditBox", Zek::GUI_EDITBOX, false))
            ->GetTextChild()
            ->GetText();
    }
    bool Visible(const char* name) { return mGui.FindFrame(name, Zek::GUI_ANY, false)->IsVisible(); }
    bool Enabled(const char* name) { return mGui.FindFrame(name, Zek::GUI_ANY, false)->HasFlag(Zek::GFF_ENABLED); }

    CRecordingProvider mProvider;
    GolfModeMetricSettings mMetric;
    Zek::CGui mGui;
};

TEST(TargetGamePoints, FloorOfTwoMinusTheDistanceTimesFiveInZeroToTen)
{
    // At 0.15 m, (2 - 0.15) * 5 = 9.25 gives 9; at 1.85 m, 0.75 gives 0. The 0.2 m case lands on 9
    // exactly, where a small rounding error would drop it to 8. Distances of 2 m and more, and the
    // negative one, test the two clamps: -1 would give 15 and is held at 10.
    const struct
    {
        float distance;
        int points;
    } cases[] = {{0.0f, 10}, {0.05f, 9}, {0.15f, 9}, {0.2f, 9}, {0.5f, 7},  {1.0f, 5},
                 {1.85f, 0}, {1.99f, 0}, {2.0f, 0},  {3.5f, 0}, {-1.0f, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(TargetGame_Points(c.distance), c.points) << c.distance << " m";
    // Converting NaN to an integer is undefined in C++, so the zero has to be settled before any
    // conversion.
    EXPECT_EQ(TargetGame_Points(std::nanf("")), 0);
}

TEST_F(TargetGameTest, ShotsScoreByTheirDistanceToThePin)
{
    Start("Button2", {"Ann"});
    // The totals add up over the shots: 9, then 9 + 10 = 19, then 19 + 0, as 2.5 m lies outside
    // the scoring distance. Full points get a text of their own.
    const struct
    {
        float distance;
        const char* info;
        int total;
    } shots[] = {{0.15f, "Points: 9", 9}, {0.0f, "Points: BULLSEYE 10", 19}, {2.5f, "Points: 0", 19}};
    for (const auto& s : shots)
    {
        ShotTo(s.distance);
        EXPECT_STREQ(Text("Info"), s.info);
        EXPECT_EQ(mGame->mPlayers[0].points, s.total);
        EXPECT_STREQ(Text("Points"), ("Pts: " + std::to_string(s.total)).c_str());
        // The returned step is not checked here because it differs: 8 after the first two shots,
        // 15 after the third.
        EndTurn();
    }
    EXPECT_EQ(mGame->mPlayers[0].shots, 3);
    // Three holes played: one player reads the score of the game.
    ASSERT_EQ(mGame->GetStep(), 15);
    EXPECT_STREQ(Text("Info"), "Game ends, score: 19");
    EXPECT_FALSE(Visible("Points"));
    // Then the game goes back to the player set-up on hole 1.
    ASSERT_TRUE(RunUntilStep(4, 60 * 11));
    EXPECT_EQ(mGame->GetHole(), 1);
}

TEST_F(TargetGameTest, ThePlayersTakeTurnsHoleByHoleAndTheStandingsShowBetweenHoles)
{
    Start("Button2", {"Ann", "Bo"});
    EXPECT_EQ(mGame->GetHole(), 1);
    ASSERT_TRUE(RunUntilStep(8, 10));
    EXPECT_STREQ(Text("Header"), "Ann");
    // The distance to the pin, the height difference and which way it goes.
    char expected[96];
    // The expected text is built from the game's own distance and height, so this checks the
    // wording, the rounding and the choice of downhill by the sign, not the measured values.
    std::snprintf(expected, sizeof(expected), "%.0f m , %.1f m %s", mGame->mPinDistance,
                  std::fabs(mGame->mHeightDifference), mGame->mHeightDifference < 0.0f ? "downhill" : "uphill");
    EXPECT_STREQ(Text("Info"), expected);
    ShotTo(1.0f);  // 5
    EXPECT_EQ(EndTurn(), 8);
    EXPECT_EQ(mGame->mCurrent, 1);
    ShotTo(0.15f);  // 9
    // The turn wrapped: the standings show before the next hole.
    ASSERT_TRUE(RunUntilStep(14, 60 * 3));
    EXPECT_EQ(mGame->GetHole(), 2);
    EXPECT_TRUE(Visible("ListCenter"));
    // The standings are sorted by points, so Bo's 9 comes before Ann's 5, while the player list
    // keeps the order of entry.
    EXPECT_STREQ(Text("ListCenter"), "CURRENT STANDINGS: \n9p Bo\n5p Ann\n");
    EXPECT_STREQ(Text("ListLeft"), "PLAYERS: \nAnn 5p \nBo 9p \n");
    // The right-hand list holds the players who are out, which the points game does not have.
    EXPECT_FALSE(Visible("ListRight"));
    EXPECT_EQ(EndTurn(), 8);
    EXPECT_FALSE(Visible("ListCenter"));
    EXPECT_EQ(mGame->mCurrent, 0);
}

TEST_F(TargetGameTest, EqualPointsKeepTheEntryOrderInTheStandings)
{
    Create(kSetup);
    for (const char* name : {"Cy", "Ann", "Bo", "Di"})
        mGame->AddPlayer(name);
    // Cy and Bo tie at 3, Ann and Di at 7. Cy must stay ahead of Bo, so ties are settled neither
    // by name nor by a sort that may swap equals.
    const int points[] = {3, 7, 3, 7};
    for (int i = 0; i < 4; ++i)
        mGame->mPlayers[i].points = points[i];
    EXPECT_STREQ(mGame->StandingsText(false).GetBuffer(), "CURRENT STANDINGS: \n7p Ann\n7p Di\n3p Cy\n3p Bo\n");
    EXPECT_STREQ(mGame->StandingsText(true).GetBuffer(), "FINAL STANDINGS: \n7p Ann\n7p Di\n3p Cy\n3p Bo\n");
}

TEST_F(TargetGameTest, EliminationEndsAfterTheLastPlayerInGameGoesIntoTheWater)
{
    Start("Button1", {"Ann", "Bo"});
    EXPECT_TRUE(Visible("ListRight"));
    ShotTo(-1.0f);
    EXPECT_STREQ(Text("Info"), "In Water, you're out");
    EXPECT_FALSE(mGame->mPlayers[0].inGame);
    EXPECT_EQ(EndTurn(), 8);
    // A player who is out moves to the other list but keeps her place in mPlayers, so Bo's index
    // is still 1 below.
    EXPECT_STREQ(Text("ListLeft"), "IN GAME: \nBo 0p \n");
    EXPECT_STREQ(Text("ListRight"), "OUT: \nAnn 0p \n");
    // Bo plays on alone: the next hole is his.
    ShotTo(0.5f);
    // 0.5 m gives 7 points. With Ann out, Bo's turn ends the hole, and he is also the first to
    // play the next one.
    EXPECT_EQ(EndTurn(), 8);
    EXPECT_EQ(mGame->mCurrent, 1);
    EXPECT_EQ(mGame->GetHole(), 2);
    ShotTo(-1.0f);
    // Nobody is left: the game ends after that turn, before hole 3.
    EXPECT_EQ(EndTurn(), 15);
    // The final standings list players who are out as well, with the points they had.
    EXPECT_STREQ(Text("ListCenter"), "FINAL STANDINGS: \n7p Bo\n0p Ann\n");
    EXPECT_TRUE(Visible("ListCenter"));
}

TEST_F(TargetGameTest, WaterInThePointsGameCostsNothing)
{
    Start("Button2", {"Ann"});
    ShotTo(-1.0f);
    EXPECT_STREQ(Text("Info"), "In Water, carry on my wayward son");
    EXPECT_TRUE(mGame->mPlayers[0].inGame);
    EXPECT_EQ(EndTurn(), 8);
    // With one player every turn completes the hole, so a shot into the water still leads to hole
    // 2.
    EXPECT_EQ(mGame->GetHole(), 2);
}

TEST_F(TargetGameTest, PracticeNeverEndsAndNeverScores)
{
    Start("Button3", {"Ann"});
    EXPECT_EQ(mGame->GetHole(), kTargetPracticeHole);
    for (int i = 0; i < 5; ++i)
    {
        // Even shots go into the water and odd ones onto the pin, which would put a player out or
        // score 10 in the other games. Five shots also pass the three holes at which the points
        // game ends.
        ShotTo(i % 2 ? 0.0f : -1.0f);
        EXPECT_EQ(EndTurn(), 8);
        EXPECT_EQ(mGame->GetHole(), kTargetPracticeHole);
    }
    EXPECT_EQ(mGame->mPlayers[0].points, 0);
    EXPECT_TRUE(mGame->mPlayers[0].inGame);
    EXPECT_EQ(mGame->mPlayers[0].shots, 5);
}

TEST_F(TargetGameTest, TenPlayersDisableAddPlayer)
{
    Create(kSetup);
    for (int i = 0; i < kTargetMaxPlayers; ++i)
    {
        EXPECT_TRUE(Enabled("AddPlayer"));
        Add(("P" + std::to_string(i)).c_str());
        EXPECT_TRUE(Enabled("StartRound"));
        EXPECT_STREQ(EditText(), "") << "the name box is emptied";
    }
    EXPECT_FALSE(Enabled("AddPlayer"));
    // The event reaches the game although the button is disabled, so the game itself has to refuse
    // the eleventh name.
    Add("Eleven");
    EXPECT_EQ(mGame->mPlayers.Count(), kTargetMaxPlayers);
    // "P9" and its line break take three characters, so finding them at size - 3 means the list
    // ends with the tenth player.
    EXPECT_EQ(std::string(Text("PlayerListText")).rfind("P9\n"), std::string(Text("PlayerListText")).size() - 3);
    // The Return key in the name box adds the name as the button does.
    mGame->OnGuiEvent("ClearPlayerlist", 0);
    mGui.SetFocus(mGui.FindFrame("NameEditBox", Zek::GUI_ANY, false));
    static_cast<Zek::CGuiFrame_EditBox*>(mGui.FindFrame("NameEditBox", Zek::GUI_EDITBOX, false))->Paste("Eve");
    // A key counts as pressed in the frame whose number it is stamped with. The stamp is cleared
    // after the frame so that Enter is not seen again.
    gInputState.keyFrames[KEY_ENTER] = GetFrameNumber();
    Frame();
    gInputState.keyFrames[KEY_ENTER] = 0;
    ASSERT_EQ(mGame->mPlayers.Count(), 1);
    EXPECT_STREQ(mGame->mPlayers[0].name.GetBuffer(), "Eve");
    // An empty name adds nobody; clearing the list disables the start again.
    mGame->OnGuiEvent("ClearPlayerlist", 0);
    Add("");
    EXPECT_EQ(mGame->mPlayers.Count(), 0);
    EXPECT_FALSE(Enabled("StartRound"));
    EXPECT_TRUE(Enabled("AddPlayer"));
}

TEST_F(TargetGameTest, StartWithoutPlayersIsRefused)
{
    Create(kSetup);
    ASSERT_TRUE(RunUntilStep(2, 10));
    mGame->OnGuiEvent("Button2", 0);
    ASSERT_TRUE(RunUntilStep(5, 120));
    mGame->OnGuiEvent("StartRound", 0);
    // Half a second of frames gives a wrongly accepted start time to show as a change of step.
    for (int i = 0; i < 30; ++i)
        Frame();
    EXPECT_EQ(mGame->GetStep(), 5);
    EXPECT_TRUE(mLog.Has("needs at least one player"));
}

TEST_F(TargetGameTest, InitTakesTheClubAndHandAndLaysOutTheScreen)
{
    // Set before Create, because the game takes the hand from the settings when it starts.
    gGolfLogicSettings.DefaultHandRight = false;
    Create(kSetup);
    EXPECT_EQ(mGame->GetClub(), 17);
    EXPECT_EQ(mProvider.Count("hand_left="), 1);
    EXPECT_TRUE(gPlayerRoster.GetCurrentPlayer()->leftHanded);
    EXPECT_TRUE(mGui.FindFrame("CheckBoxLeftHand", Zek::GUI_ANY, false)->IsChecked());
    EXPECT_FALSE(mGui.FindFrame("CheckBoxRightHand", Zek::GUI_ANY, false)->IsChecked());
    EXPECT_FALSE(Visible("PlayerSetup"));
    EXPECT_FALSE(Visible("HitButton")) << "test mode plays with the PC interface";
    EXPECT_TRUE(Visible("HitPcInterface"));
    mGame->OnGuiEvent("CheckBoxRightHand", 0);
    EXPECT_EQ(mProvider.Count("hand_right="), 1);
    EXPECT_FALSE(gPlayerRoster.GetCurrentPlayer()->leftHanded);
    // The rings lie flat around the pin, half a metre and two metres across.
    for (int i = 0; i < 30; ++i)
        Frame();
    const float sizes[] = {kTargetInnerRing, kTargetOuterRing};
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_NE(mGame->mRings[i], nullptr);
        EXPECT_TRUE(mGame->mRings[i]->IsShown());
        // The constants are widths and GetRadius gives half of them: the half-metre ring reads
        // 0.25.
        EXPECT_FLOAT_EQ(mGame->mRings[i]->GetRadius(), sizes[i] / 2.0f);
        const Zek::Matrix4& m = mGame->mRings[i]->GetEntity()->GetLocalMatrix();
        EXPECT_NEAR(m.GetAxisZ().y, 1.0f, 1e-4f) << "projected straight down";
        // The entity's scale is the wanted width over the decal's base size, so the length of its
        // x axis gives the ring's size.
        EXPECT_NEAR(m.GetAxisX().Length(), sizes[i] / RingDecal::kBaseSize, 1e-4f);
        EXPECT_NEAR(m.GetTranslation().x, mGame->mPin.x, 1e-3f);
        EXPECT_NEAR(m.GetTranslation().z, mGame->mPin.z, 1e-3f);
        EXPECT_NEAR(m.GetTranslation().y, kGround + 0.05f, 1e-3f) << "on the ground";
    }
}

TEST_F(TargetGameTest, SetupVariantsStartWithoutACrash)
{
    // Kept in a named string, since the table below holds only a pointer to its characters.
    const std::string many = []
    {
        std::string s = "<setup><players>";
        for (int i = 0; i < 500; ++i)
            s += "<p name=\"P" + std::to_string(i) + "\"/>";
        return s + "</players><info course=\"zel_demo\" hole=\"99999\"/></setup>";
    }();
    // In order: empty text, broken XML, no players element, an empty one, no course info, values
    // that are not numbers, and 500 players with a hole far out of range.
    const char* const setups[] = {
        "",
        "<x",
        "<setup/>",
        "<setup><players/></setup>",
        "<setup><players><p name=\"A\"/></players></setup>",
        "<setup><players><p name=\"A\" tee=\"x\" clubdist=\"nine\"/></players><info master_drag=\"abc\"/></setup>",
        many.c_str(),
    };
    for (const char* setup : setups)
    {
        Create(setup);
        ASSERT_NE(mGame->mBall, nullptr) << setup;
        // The events are sent without waiting for the step they belong to, so the game must also
        // bear them at the wrong moment. The first StartRound comes before any player is added,
        // the second after.
        mGame->OnGuiEvent("Button2", 0);
        for (int i = 0; i < 90; ++i)
            Frame();
        mGame->OnGuiEvent("StartRound", 0);
        Add("A");
        mGame->OnGuiEvent("StartRound", 0);
        for (int i = 0; i < 30; ++i)
            Frame();
        // Ends this game before the next setup creates another.
        End();
    }
}

TEST_F(TargetGameTest, ItRunsWithoutAScreen)
{
    // Start() and Add() look up frames, so this test goes through the steps by hand and adds the
    // player directly.
    StartGame(new CGolfLogicArcade2(), kSetup);
    ASSERT_TRUE(RunUntilStep(2, 10));
    mGame->OnGuiEvent("Button1", 0);
    ASSERT_TRUE(RunUntilStep(5, 200));
    mGame->AddPlayer("Ann");
    mGame->OnGuiEvent("StartRound", 0);
    ShotTo(-1.0f);
    // In the elimination game the only player going into the water leaves nobody, so the game ends
    // at once.
    EXPECT_EQ(EndTurn(), 15);
}
}  // namespace
