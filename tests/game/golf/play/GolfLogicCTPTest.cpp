#include "game/golf/play/GolfLogicCTP.h"

#include "game/golf/course/CourseData.h"
#include "game/golf/course/CourseSettings.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/ball/GolfBall.h"
#include "game/golf/course/GolfContent.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/StrokeReport.h"

#include "engine/core/File.h"
#include "engine/core/FrameTime.h"
#include "engine/framework/Input.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrameControls.h"
#include "engine/gui/GuiFrameText.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Renderer.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/ShaderSource.h"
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
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern CConsoleVar sc_PhysicsTimeScale;

namespace
{
const ::testing::Environment* const gRendererEnvironment =
    ::testing::AddGlobalTestEnvironment(new GolfRendererEnvironment());

// Logged in; every stroke report succeeds. Counts the strokes opened (POST).
class RecordingOnline : public IGolfOnline
{
public:
    bool IsLoggedIn() const override { return true; }
    bool Request(const char*, const char*, Zek::CStr& response, const char*, int verb) override
    {
        posts += verb == ONLINE_POST ? 1 : 0;
        response = "{\"success\":true,\"data\":{\"id\":7}}";
        return true;
    }
    int posts = 0;
};

class CtpTest : public GolfModeTest<CGolfLogicCTP>
{
protected:
    CtpTest() : GolfModeTest("ctp") {}

    void Install() override
    {
        gDataProvider = &mProvider;
        GolfHud_Set(&mHud);
        GameMode = GAMEMODE_CTP;
    }

    void Start(const std::string& info, const std::string& extra = "")
    {
        const std::string setup = "<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\" hole=\"3\" " +
                                  info + "/>" + extra + "</setup>";
        StartGame(new CGolfLogicCTP(), setup);
    }

    // One frame; a key pressed before it counts as pressed in it, and the next frame is another.
    void Frame() override
    {
        GolfModeTest::Frame();
        ++gFrameNumber;
    }
    // One shot from the tee to the end of its review; water puts the ball in the water in flight.
    int PlayShot(bool water = false)
    {
        EXPECT_TRUE(RunUntilStep(CTPSTEP_WAIT_SHOT, 120));
        mProvider.ReplaceShot(MakeShot(40.0f, 14.0f, 0.0f, 1));
        EXPECT_TRUE(RunUntilStep(CTPSTEP_FLIGHT, 10));
        if (water)
        {
            mGame->mBall->GetGolfBall()->Stop();
            mGame->mBall->SetState(PLAYERBALL_IN_WATER);
        }
        for (int i = 0; i < 60 * 60; ++i)
        {
            Frame();
            if (mGame->GetStep() == CTPSTEP_TEE_UP || mGame->GetStep() == CTPSTEP_CONTEST_RESULT)
                break;
        }
        return mGame->GetStep();
    }

    CRecordingProvider mProvider;
    CGolfHudRecorder mHud;
};

TEST(CtpTopListKey, CutsTheCourseTextAtItsLastDot)
{
    EXPECT_STREQ(Ctp_TopListKey("courses/vevede_drivers_range/Course.xml", 1).GetBuffer(),
                 "courses/vevede_drivers_range/Course1");
    EXPECT_STREQ(Ctp_TopListKey("zel_demo", 3).GetBuffer(), "zel_demo_3");
    EXPECT_STREQ(Ctp_TopListKey("", 12).GetBuffer(), "_12");
}

TEST_F(CtpTest, BestResultFollowsTheContestKind)
{
    struct Case
    {
        const char* type;
        float first;
        float second;
        float best;
    };
    const Case cases[] = {
        {"ld", 240.0f, 250.0f, 250.0f},
        {"ld", 250.0f, 240.0f, 250.0f},
        {"ctp", 3.5f, 1.2f, 1.2f},
        {"ctp", 1.2f, 3.5f, 1.2f},
    };
    for (const Case& c : cases)
    {
        Start(std::string("type=\"") + c.type + "\"");
        EXPECT_TRUE(mGame->OfferResult(c.first));
        mGame->OfferResult(c.second);
        EXPECT_FLOAT_EQ(mGame->mBest, c.best) << c.type << " " << c.first << " " << c.second;
        // The HUD knows a closest-to-the-pin contest from a long drive, and that no contest runs after it.
        EXPECT_EQ(mHud.mClosestToPin, std::string(c.type) == "ctp") << c.type;
        End();
        EXPECT_FALSE(mHud.mClosestToPin);
    }
}

TEST_F(CtpTest, ContestEntersItsBestIntoBothTopLists)
{
    Start("type=\"ctp\" tries=\"2\"");
    EXPECT_EQ(PlayShot(), CTPSTEP_TEE_UP);
    EXPECT_EQ(PlayShot(), CTPSTEP_CONTEST_RESULT);
    ASSERT_NE(mGame->mBest, -1.0f);
    ASSERT_EQ(mGame->mTopList.entries.Count(), 1);
    EXPECT_FLOAT_EQ(mGame->mTopList.entries[0].distance, mGame->mBest);
    EXPECT_STREQ(mGame->mTopList.entries[0].name.GetBuffer(), "Ann");
    EXPECT_TRUE(std::filesystem::exists(mUser.File("ctp/zel_demo_3.xml")));
    EXPECT_TRUE(std::filesystem::exists(mUser.File("ctp/zel_demo_3today.xml")));
    // The strip as the contest starts ("Shots: 0 of 2", no best) and after each review.
    EXPECT_EQ(mHud.Count("ShowCtpShots -1.00 0 2"), 1);
    EXPECT_EQ(mHud.Count("ShowCtpShots "), 3);
    for (int i = 0; i < 150; ++i)
        Frame();
    // The best with its caption, read as it was when that shot came to rest (its way to the pin).
    const std::string value = FormatContestResult(mGame->mBest, false).GetBuffer();
    EXPECT_EQ(value, FormatToPin(mGame->mBest).GetBuffer());
    EXPECT_EQ(mHud.Count(("ShowMessage 0 Best result: " + value).c_str()), 1);
    EXPECT_EQ(mHud.Count("ShowMessage 0 Best result:"), 1);
    // Each shot's result that ended there before it (both shots fly alike here).
    EXPECT_EQ(mHud.Count(("ShowMessage 0 " + value).c_str()), 2);
}

namespace
{
struct MetricUnits : IGolfSettings
{
    bool Metric() const override { return true; }
};
}  // namespace

// The contest's feet follow the player's unit whatever it was when the contest began, and the result and the
// best in the middle of the screen read in the unit of now when it changes while they show.
TEST_F(CtpTest, TheResultAndTheBestFollowAChangeOfTheUnitWhileTheyShow)
{
    MetricUnits metric;
    GolfSettings_Set(&metric);
    gGolfLogicSettings.ShowShotData = 1;  // the review holds the result for five seconds
    Start("type=\"ctp\" tries=\"1\"");
    EXPECT_TRUE(gDistanceInFeet) << "the contest's short unit, for when the player reads yards";
    ASSERT_TRUE(RunUntilStep(CTPSTEP_WAIT_SHOT, 120));
    mProvider.ReplaceShot(MakeShot(40.0f, 14.0f, 0.0f, 1));
    ASSERT_TRUE(RunUntilStep(CTPSTEP_PAUSE, 60 * 60));
    const float result = mGame->mBest;
    const std::string metres = std::string("ShowMessage 0 ") + FormatToPin(result).GetBuffer();
    EXPECT_EQ(mHud.Count(metres.c_str()), 1);
    // The settings page over the contest turns the unit to yards: the result reads in them from the next
    // frame on, once.
    GolfSettings_Set(nullptr);
    const std::string yards = std::string("ShowMessage 0 ") + FormatToPin(result).GetBuffer();
    ASSERT_NE(yards, metres);
    Frame();
    Frame();
    EXPECT_EQ(mHud.Count(yards.c_str()), 1);
    // The best likewise, back in metres while it shows.
    ASSERT_TRUE(RunUntilStep(CTPSTEP_CONTEST_RESULT, 60 * 60));
    Frame();
    const std::string bestYards = "ShowMessage 0 Best result: " + std::string(FormatToPin(result).GetBuffer());
    EXPECT_EQ(mHud.Count(bestYards.c_str()), 1);
    GolfSettings_Set(&metric);
    Frame();
    const std::string bestMetres = "ShowMessage 0 Best result: " + std::string(FormatToPin(result).GetBuffer());
    EXPECT_EQ(mHud.Count(bestMetres.c_str()), 1);
    GolfSettings_Set(nullptr);
}

// The player's panel and the result in the middle of the screen read the same distance: the panel is given the
// ball's rest once it has stopped, after the frames of its flight, and before the result is shown.
TEST_F(CtpTest, ThePlayersPanelIsGivenTheRestOfTheBallWithTheResult)
{
    Start("type=\"ctp\" tries=\"2\"");
    ASSERT_TRUE(RunUntilStep(CTPSTEP_WAIT_SHOT, 120));
    mProvider.ReplaceShot(MakeShot(40.0f, 14.0f, 0.0f, 1));
    ASSERT_TRUE(RunUntilStep(CTPSTEP_PAUSE, 60 * 60));
    const Zek::TArray<Zek::CStr>& calls = mHud.mCalls;
    int total = -1, length = -1, result = -1;
    for (int i = 0; i < calls.Count(); ++i)
    {
        if (calls[i].StartsWith("ShowTotalDistance"))
            total = i;
        else if (calls[i] == "ShowLengthInfo 1")
            length = i;
        else if (calls[i] == (std::string("ShowMessage 0 ") + FormatToPin(mGame->mBest).GetBuffer()).c_str())
            result = i;
    }
    ASSERT_GE(total, 0);
    EXPECT_GT(length, total);
    EXPECT_GT(result, length);
}

// "Offline center": where the ball rests beside the line from its tee along the aim it left with, signed by
// side (right positive), as the flight itself moved it sideways; the shot-data panel (the HUD) and the
// ball-flight program (its left and right offsets) are told the same. A ball in the water has none.
TEST_F(CtpTest, OfflineIsTheRestsDistanceFromTheAimLine)
{
    struct Case
    {
        const char* what;
        float azimuth;   // degrees, right positive
        float sideSpin;  // rpm
        bool water;      // goes into the water once it has curved 5 m off the line
        int side;        // -1 left, 0 on the line, 1 right
    };
    const Case cases[] = {
        {"5 deg left", -5.0f, 0.0f, false, -1},
        {"straight", 0.0f, 0.0f, false, 0},
        {"5 deg right", 5.0f, 0.0f, false, 1},
        {"hook into the water", 0.0f, 12000.0f, true, 0},
    };
    Start("type=\"ctp\" tries=\"99\"");
    int id = 1;
    for (const Case& c : cases)
    {
        ASSERT_TRUE(RunUntilStep(CTPSTEP_WAIT_SHOT, 600)) << c.what;
        CShotData* shot = MakeShot(40.0f, 14.0f, c.azimuth, id++);
        shot->launch.sideSpin = c.sideSpin;
        mProvider.ReplaceShot(shot);
        ASSERT_TRUE(RunUntilStep(CTPSTEP_FLIGHT, 10)) << c.what;
        mProvider.floats.clear();
        mHud.Clear();
        // The flight's own frame: where it left from and its right-hand axis at launch.
        const Zek::Vector3 lie = mGame->mBall->GetPosition();
        const Zek::Vector3 right = mGame->mBall->GetAimFrame().GetAxisX();
        auto lateral = [&]()
        {
            const Zek::Vector3 at = mGame->mBall->GetGolfBall()->GetPosition();
            return (at.x - lie.x) * right.x + (at.z - lie.z) * right.z;
        };
        bool wentIn = false;
        for (int i = 0; i < 60 * 60 && mGame->GetStep() == CTPSTEP_FLIGHT; ++i)
        {
            if (c.water && !wentIn && std::fabs(lateral()) > 5.0f)
            {
                mGame->mBall->EnterWater(kGround);
                wentIn = true;
            }
            Frame();
        }
        ASSERT_TRUE(RunUntilStep(CTPSTEP_PAUSE, 10)) << c.what;
        ASSERT_EQ(wentIn, c.water) << c.what << ": the hook never curved 5 m off the line";

        float shown = 0.0f;
        ASSERT_EQ(mHud.Count("ShowOfflineOrToPin "), 1) << c.what;
        for (const Zek::CStr& call : mHud.mCalls)
            if (call.StartsWith("ShowOfflineOrToPin "))
                shown = std::strtof(call.GetBuffer() + std::strlen("ShowOfflineOrToPin "), nullptr);
        std::vector<std::pair<std::string, float>> told;
        for (const auto& f : mProvider.floats)
            if (f.first == "left_offset" || f.first == "right_offset" || f.first == "end_shot")
                told.push_back(f);
        ASSERT_EQ(told.size(), 3u) << c.what;
        EXPECT_EQ(told[0].first, "left_offset");
        EXPECT_EQ(told[1].first, "right_offset");
        EXPECT_EQ(told[2].first, "end_shot");
        if (c.water)
        {
            EXPECT_TRUE(std::isnan(shown)) << c.what << ": " << shown;
            EXPECT_EQ(told[0].second, 0.0f) << c.what;
            EXPECT_EQ(told[1].second, 0.0f) << c.what;
            continue;
        }
        const float flight = lateral();
        EXPECT_NEAR(shown * 1.0936f, flight * 1.0936f, 0.1f) << c.what;
        if (c.side != 0)
        {
            EXPECT_GT(std::fabs(flight), 5.0f) << c.what;
            EXPECT_EQ(shown > 0.0f ? 1 : -1, c.side) << c.what << ": " << shown;
        }
        // The HUD's record keeps two decimals.
        EXPECT_NEAR(told[0].second, shown < 0.0f ? -shown : 0.0f, 0.01f) << c.what;
        EXPECT_NEAR(told[1].second, shown < 0.0f ? 0.0f : shown, 0.01f) << c.what;
        ASSERT_TRUE(RunUntilStep(CTPSTEP_TEE_UP, 200)) << c.what;
    }
}

TEST_F(CtpTest, AllWaterContestEntersNothing)
{
    Start("type=\"ctp\" tries=\"2\"");
    PlayShot(true);
    // The water outcome is reported with its own stroke only.
    EXPECT_EQ(gPlayerRoster.GetCurrentPlayer()->strokeReason, 0);
    EXPECT_EQ(PlayShot(true), CTPSTEP_CONTEST_RESULT);
    Frame();
    EXPECT_EQ(mHud.Count("AddResultLine No result"), 2);
    EXPECT_EQ(mGame->mTopList.entries.Count(), 0);
    EXPECT_EQ(mGame->mTodayList.entries.Count(), 0);
    EXPECT_EQ(mHud.Count("ShowMessage 0 Sorry, no results"), 1);
    EXPECT_EQ(mHud.Count("ShowMessage 0 Best result:"), 0);
    // Held 3 s, then a new contest.
    EXPECT_TRUE(RunUntilStep(CTPSTEP_NEW, 3 * 60 + 5));
}

TEST_F(CtpTest, TriesDecideWhenTheContestEnds)
{
    Start("tries=\"3\" resume_shots=\"2\"");
    EXPECT_EQ(PlayShot(), CTPSTEP_CONTEST_RESULT);
    End();

    Start("tries=\"5\"");
    PlayShot();
    PlayShot();
    for (int i = 0; i < 4; ++i)
        mGame->OnGuiEvent("CTPLessShots", 0);
    EXPECT_EQ(mGame->mTries, 1);
    EXPECT_EQ(PlayShot(), CTPSTEP_CONTEST_RESULT);
    End();

    Start("tries=\"99\"");
    mGame->OnGuiEvent("CTPMoreShots", 0);
    EXPECT_EQ(mGame->mTries, 99);
    End();
    Start("tries=\"5000\"");
    EXPECT_EQ(mGame->mTries, 99);
    End();
}

TEST_F(CtpTest, PendingStrokeIsReplayedWithoutANewOnlineStroke)
{
    RecordingOnline online;
    GolfOnline_Set(&online);
    Start("type=\"ld\"", "<pending id=\"42\" ball_speed=\"50\" launch_angle=\"12\" aim_at_launch=\"90\"/>");
    ASSERT_TRUE(RunUntilStep(CTPSTEP_REPLAY, 120));
    EXPECT_TRUE(mGame->IsInputBlocked());
    EXPECT_EQ(mHud.Count("ShowMessage 0 Replaying your stroke"), 1);
    int frames = 0;
    while (mGame->GetStep() != CTPSTEP_FLIGHT && frames < 300)
    {
        Frame();
        ++frames;
    }
    EXPECT_NEAR(frames / 60.0f, 3.0f, 0.1f);
    EXPECT_FALSE(mGame->IsInputBlocked());
    // The stored stroke leaves in its own direction (heading 90: +x), not towards the pin.
    EXPECT_NEAR(mGame->mBall->GetAimDirection().x, 1.0f, 1e-4f);
    EXPECT_NEAR(mGame->mBall->GetAimDirection().z, 0.0f, 1e-4f);
    EXPECT_EQ(online.posts, 0);
    // The next shot is a new stroke again.
    ASSERT_TRUE(RunUntilStep(CTPSTEP_TEE_UP, 60 * 60));
    PlayShot();
    EXPECT_EQ(online.posts, 1);
}

TEST_F(CtpTest, PlayerSignsInWhenTheSetupNamesNone)
{
    ClubTable_Build(gClubBags);
    StartGame(new CGolfLogicCTP(), "<setup><players><p/></players><info hole=\"3\"/></setup>");
    ASSERT_TRUE(RunUntilStep(CTPSTEP_SIGN_IN, 120));
    // The club panel beside the sign-in names the club the contest starts with.
    std::string club;
    for (int i = 0; i < mHud.mCalls.Count(); ++i)
        if (std::strncmp(mHud.mCalls[i].GetBuffer(), "ShowClubName ", 13) == 0)
            club = mHud.mCalls[i].GetBuffer() + 13;
    EXPECT_FALSE(club.empty());
    mGame->OnGuiEvent("Button_SignIn", 0);
    EXPECT_EQ(mGame->GetStep(), CTPSTEP_SIGN_IN);  // nothing typed: the frame stays open
    mHud.mSignInName = "Zed";
    mHud.mSelectedTee = 3;
    mGame->OnGuiEvent("Button_SignIn", 0);
    EXPECT_EQ(mGame->GetStep(), CTPSTEP_TEE_UP);
    ASSERT_NE(gPlayerRoster.GetCurrentPlayer(), nullptr);
    EXPECT_STREQ(gPlayerRoster.GetCurrentPlayer()->name.GetBuffer(), "Zed");
    EXPECT_EQ(gPlayerRoster.GetCurrentPlayer()->tee, 3);
    mGame->OnRemoteCommand("PLAYERNAME", "Remote");
    EXPECT_STREQ(gPlayerRoster.GetCurrentPlayer()->name.GetBuffer(), "Remote");
}

TEST_F(CtpTest, TheNextSignInShowsNoPlayersPanelOfTheContestBefore)
{
    ClubTable_Build(gClubBags);
    StartGame(new CGolfLogicCTP(), "<setup><players><p/></players><info hole=\"3\" tries=\"1\"/></setup>");
    auto lastPanelCall = [this]
    {
        std::string last;
        for (int i = 0; i < mHud.mCalls.Count(); ++i)
            if (std::strncmp(mHud.mCalls[i].GetBuffer(), "ShowPlayerFrame ", 16) == 0)
                last = mHud.mCalls[i].GetBuffer();
        return last;
    };
    for (int contest = 0; contest < 2; ++contest)
    {
        SCOPED_TRACE(contest);
        ASSERT_TRUE(RunUntilStep(CTPSTEP_SIGN_IN, 60 * 60));
        // Nobody has signed in: no player's panel, neither on entry nor after a contest.
        EXPECT_EQ(lastPanelCall().rfind("ShowPlayerFrame 0", 0), 0u) << lastPanelCall();
        mHud.mSignInName = contest == 0 ? "Ann" : "Bob";
        mGame->OnGuiEvent("Button_SignIn", 0);
        ASSERT_EQ(mGame->GetStep(), CTPSTEP_TEE_UP);
        EXPECT_EQ(lastPanelCall().rfind("ShowPlayerFrame 1", 0), 0u) << lastPanelCall();
        EXPECT_EQ(PlayShot(), CTPSTEP_CONTEST_RESULT);
    }
}

TEST_F(CtpTest, TriesStartFromTheSettingUnlessTheSetupNamesThem)
{
    struct Case
    {
        int setting;
        const char* info;
        int tries;
    };
    const Case cases[] = {{5, "", 5}, {5, "tries=\"2\"", 2}, {0, "", 1}, {150, "", 99}, {3, "", 3}};
    for (const Case& c : cases)
    {
        gGolfLogicSettings.CTPNumShots = c.setting;
        Start(c.info);
        EXPECT_EQ(mGame->mTries, c.tries) << c.setting << " " << c.info;
        End();
    }
}

TEST_F(CtpTest, ReturnInTheNameBoxSignsIn)
{
    Zek::CGui gui;
    auto* root = new Zek::CGuiFrame(&gui);
    gui.SetRoot(root);
    auto* box = new Zek::CGuiFrame_EditBox(&gui);
    box->SetName("EditBox");
    auto* text = new Zek::CGuiFrame_Text(&gui);
    text->SetName("Text");
    Zek::CGuiFrame::AddChild(box, text);
    Zek::CGuiFrame::AddChild(root, box);
    auto* other = new Zek::CGuiFrame(&gui);
    other->SetName("Other");
    Zek::CGuiFrame::AddChild(root, other);

    StartGame(new CGolfLogicCTP(), "<setup><players><p/></players><info hole=\"3\"/></setup>", &gui);
    ASSERT_TRUE(RunUntilStep(CTPSTEP_SIGN_IN, 120));
    mHud.mSignInName = "Zed";
    mHud.mSelectedTee = 3;
    const InputEvent enter = {INPUT_KEY_DOWN, KEY_ENTER, 0, 0};

    // Return elsewhere signs nobody in.
    gui.SetFocus(other);
    Frame();
    Input_OnKeyDown(KEY_ENTER);
    Frame();
    EXPECT_EQ(mGame->GetStep(), CTPSTEP_SIGN_IN);
    Input_OnKeyUp(KEY_ENTER);

    // In the name box: the box drops the focus on Return before the game sees the key.
    gui.SetFocus(box);
    Frame();
    gui.HandleInput(enter);
    EXPECT_EQ(gui.GetFocusFrame(), nullptr);
    Input_OnKeyDown(KEY_ENTER);
    Frame();
    Input_OnKeyUp(KEY_ENTER);
    EXPECT_EQ(mGame->GetStep(), CTPSTEP_TEE_UP);
    ASSERT_NE(gPlayerRoster.GetCurrentPlayer(), nullptr);
    EXPECT_STREQ(gPlayerRoster.GetCurrentPlayer()->name.GetBuffer(), "Zed");
    // The tee stays the contest's; only the button takes the one chosen in the frame.
    EXPECT_EQ(gPlayerRoster.GetCurrentPlayer()->tee, int(TEE_YELLOW));
    End();
    Input_Reset();
}

TEST_F(CtpTest, SetupVariantsStartWithoutACrash)
{
    const char* const setups[] = {
        "",
        "<<<",
        "<setup/>",
        "<setup><players><p name=\"Ann\"/></players><info hole=\"77\" tries=\"-4\" resume_shots=\"1e9\"/></setup>",
        "<setup><players><p name=\"Ann\"/></players><info course=\"../../etc/x\" hole=\"2\"/></setup>",
        "<setup><players><p name=\"Ann\"/></players><info hole=\"1\"/><pending ball_speed=\"zz\"/></setup>",
    };
    for (const char* setup : setups)
    {
        StartGame(new CGolfLogicCTP(), setup);
        for (int i = 0; i < 300; ++i)
            Frame();
        End();
    }
}
}  // namespace
