// The loading and exiting states, and the game state's choices that need no course: loading waits for its
// fade, loads the course once, streams, and goes on to "GameArcade" for the target games and "Game" for the
// rest; a course that does not load is reported once and leads back to the main menu; the game state makes
// the game mode of GameMode and goes back to the main menu for a value outside the known modes.
#include "game/screens/LoadingState.h"
#include "game/screens/ChosenCourse.h"
#include "game/screens/GameGlobals.h"
#include "game/screens/GameState.h"
#include "game/screens/Screens.h"

#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/GolfLogicArcade.h"
#include "game/golf/play/GolfLogicArcade2.h"
#include "game/golf/play/GolfLogicCTP.h"
#include "game/golf/play/GolfLogicCTPOnline.h"
#include "game/golf/play/GolfLogicRange.h"
#include "game/golf/play/StrokeReport.h"
#include "game/golf/play/WebGui.h"

#include "engine/core/ConsoleVar.h"
#include "engine/framework/Input.h"
#include "engine/framework/StateManager.h"
#include "tests/engine/render/RendererFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

struct FakeLandscape
{
    std::vector<std::string> loads;
    std::vector<bool> switchingAtLoad;
    bool loadResult = true;
    float progress = 0.0f;
    int streams = 0;
};
FakeLandscape* gLandscape = nullptr;
CStateManager* gManager = nullptr;

bool FakeLoadCourse(const char* path)
{
    gLandscape->loads.push_back(path);
    gLandscape->switchingAtLoad.push_back(gManager->IsSwitching());
    return gLandscape->loadResult;
}

float FakeStreamZones()
{
    ++gLandscape->streams;
    gLandscape->progress += 0.25f;
    return gLandscape->progress;
}

class PlainState : public CState
{
public:
    using CState::CState;
};

class OnlineNow : public IGolfOnline
{
public:
    bool IsLoggedIn() const override { return true; }
};

class LoadingStateTest : public RendererFixture
{
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        gLandscape = &mLandscape;
        gManager = &mManager;
        const LoadingServices services = {FakeLoadCourse, FakeStreamZones};
        Loading_SetServices(&services);
        WebGui_Set(&mWeb);
        for (const char* name : {"MainMenu", "Game", "GameArcade", "OnlineMenu", "Start"})
            mManager.AddState(new PlainState(name, ""));
        mLoading = new CState_Loading("Loading", "");
        mLoading->SetFadeTimes(0.5f, 0.5f);
        mManager.AddState(mLoading);
        mManager.QueueSwitch(mManager.FindState("Start"));
        mManager.Update(kFrame);
        gCourseXmlPath = "courses/zel_demo/Course.xml";
        ChosenCourse_Reset();
        mLog.Start();
    }
    void TearDown() override
    {
        mLog.Stop();
        ChosenCourse_Reset();
        mManager.DeleteAll();
        Loading_SetServices(nullptr);
        WebGui_Set(nullptr);
        GolfOnline_Set(nullptr);
        GameMode = GAMEMODE_COURSE;
        gOnlineRoundKind = 0;
        gLandscape = nullptr;
        gManager = nullptr;
        RendererFixture::TearDown();
    }

    // Runs frames until the manager has a state of that name queued or current (at most a few seconds).
    const char* RunUntilLeft(int maxFrames = 400)
    {
        for (int frame = 0; frame < maxFrames; ++frame)
        {
            // The course's facts the loading waits for are read off the frame: each frame comes after the
            // read asked for in the one before, as a game's later frame would.
            ChosenCourse_Finish();
            mManager.Update(kFrame);
            if (mManager.GetCurrent() != mLoading)
                return mManager.GetCurrent()->mName.GetBuffer();
        }
        return "";
    }

    static constexpr float kFrame = 1.0f / 60.0f;
    FakeLandscape mLandscape;
    CStateManager mManager;
    CState_Loading* mLoading = nullptr;
    CWebGuiRecorder mWeb;
    LogCapture mLog;
};

TEST_F(LoadingStateTest, LoadsAfterTheFadeAndGoesToTheGameOfTheMode)
{
    struct Case
    {
        int mode;
        const char* next;
    };
    for (const Case& c : {Case{0, "Game"}, Case{1, "Game"}, Case{3, "Game"}, Case{4, "Game"}, Case{5, "GameArcade"}})
    {
        mLandscape = FakeLandscape();
        GameMode = c.mode;
        mManager.SwitchTo("Loading");
        EXPECT_STREQ(RunUntilLeft(), c.next) << "mode " << c.mode;
        ASSERT_EQ(mLandscape.loads.size(), 1u) << "mode " << c.mode;
        EXPECT_EQ(mLandscape.loads[0], "courses/zel_demo/Course.xml");
        EXPECT_FALSE(mLandscape.switchingAtLoad[0]) << "the course loads only once the fade into loading is over";
        EXPECT_EQ(mLandscape.streams, 4) << "streaming goes on until the progress reaches 1";
        EXPECT_STREQ(gCourseName.GetBuffer(), "Course.xml");
        mManager.SwitchTo("Start");
        mManager.Update(kFrame);
        mManager.Update(1.0f);
    }
}

TEST_F(LoadingStateTest, TheWebViewShowsTheHudUnlessAnOnlineRoundHasItsGamePage)
{
    struct Case
    {
        int roundKind;
        const char* address;
        int command;
    };
    for (const Case& c :
         {Case{0, "", 3}, Case{2, "", 3}, Case{1, "https://game.test/round", 3}, Case{2, "https://game.test/round", 1}})
    {
        mWeb.mCommands.Clear();
        gOnlineRoundKind = c.roundKind;
        mWeb.mGameAddress = c.address;
        ASSERT_TRUE(mLoading->Init());
        ASSERT_EQ(mWeb.mCommands.Count(), 1);
        EXPECT_EQ(mWeb.mCommands[0], c.command) << "kind " << c.roundKind << " address '" << c.address << "'";
        mLoading->Exit();
    }
}

TEST_F(LoadingStateTest, ACourseThatDoesNotLoadIsReportedOnceAndLeadsBackToTheMainMenu)
{
    mLandscape.loadResult = false;
    gCourseXmlPath = "courses/broken/Course.xml";
    mManager.SwitchTo("Loading");
    EXPECT_STREQ(RunUntilLeft(), "MainMenu");
    EXPECT_EQ(mLandscape.loads.size(), 1u);
    EXPECT_EQ(mLandscape.streams, 0);
    const std::string log = mLog.Text();
    const std::string line = "Could not load courses/broken/Course.xml";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "reported once: " << log;
}

TEST_F(LoadingStateTest, ExitingReturnsToTheLobbyOnlineAndToTheMainMenuOtherwise)
{
    OnlineNow online;
    for (bool isOnline : {false, true})
    {
        GolfOnline_Set(isOnline ? &online : nullptr);
        CState_Exiting* exiting = new CState_Exiting("Exiting", "");
        mManager.AddState(exiting);
        mManager.SwitchTo("Exiting");
        mManager.Update(kFrame);
        ASSERT_EQ(mManager.GetCurrent(), exiting);
        mManager.Update(kFrame);
        mManager.Update(kFrame);
        EXPECT_STREQ(mManager.GetCurrent()->mName.GetBuffer(), isOnline ? "OnlineMenu" : "MainMenu");
        exiting->mName = "ExitingDone";
    }
}

TEST(GameStateModes, EachKnownModeMakesItsGameAndOthersNone)
{
    OnlineNow online;
    struct Case
    {
        int mode;
        bool online;
        const char* kind;
    };
    const Case cases[] = {
        {0, false, "course"},  {1, false, "ctp"}, {1, true, "ctp online"}, {3, false, "range"}, {4, false, "arcade"},
        {5, false, "targets"}, {2, false, ""},    {6, false, ""},          {-1, false, ""},     {99, false, ""},
    };
    for (const Case& c : cases)
    {
        GolfOnline_Set(c.online ? &online : nullptr);
        std::unique_ptr<CGolfLogic> logic(CState_Game::CreateLogic(c.mode));
        std::string kind;
        if (dynamic_cast<CGolfLogicCourseGame*>(logic.get()))
            kind = "course";
        else if (dynamic_cast<CGolfLogicCTPOnline*>(logic.get()))
            kind = "ctp online";
        else if (dynamic_cast<CGolfLogicCTP*>(logic.get()))
            kind = "ctp";
        else if (dynamic_cast<CGolfLogicRange*>(logic.get()))
            kind = "range";
        else if (dynamic_cast<CGolfLogicArcade2*>(logic.get()))
            kind = "targets";
        else if (dynamic_cast<CGolfLogicArcade*>(logic.get()))
            kind = "arcade";
        EXPECT_EQ(kind, c.kind) << "mode " << c.mode;
    }
    GolfOnline_Set(nullptr);
}

TEST(GameStateModes, TheScreenSetsTheFieldOfView)
{
    EXPECT_NEAR(CState_Game::ScreenFieldOfView(6.0f, 3.0f), 90.0f, 1e-4f);
    EXPECT_NEAR(CState_Game::ScreenFieldOfView(5.0f, 3.0f), 79.61f, 0.01f);
    EXPECT_FLOAT_EQ(golf_screen_width.GetFloat(), 5.0f);
    EXPECT_FLOAT_EQ(golf_screen_distance.GetFloat(), 3.0f);
}

TEST_F(LoadingStateTest, AGameModeOutsideTheTableGoesBackToTheMainMenu)
{
    CState_Game* game = new CState_Game("GameX", "");
    mManager.AddState(game);
    GameMode = GAMEMODE_HIDDEN_HUD;
    mManager.SwitchTo("GameX");
    mManager.Update(kFrame);
    ASSERT_EQ(mManager.GetCurrent(), game);
    EXPECT_EQ(gGolfLogic, nullptr);
    EXPECT_EQ(game->GetLogic(), nullptr);
    // Input still reaches the web view drawn over the game.
    const InputEvent key{12, 65, 0, 0};
    EXPECT_FALSE(game->OnInput(key));
    ASSERT_EQ(mWeb.mInputs.Count(), 1);
    EXPECT_EQ(mWeb.mInputs[0].code, 65);
    mManager.Update(kFrame);
    mManager.Update(kFrame);
    EXPECT_STREQ(mManager.GetCurrent()->mName.GetBuffer(), "MainMenu");
    EXPECT_TRUE(mLog.Has("Game mode 6 is not a game")) << mLog.Text();
}

TEST(ScreensFactory, MakesItsStatesByClassName)
{
    struct Case
    {
        const char* className;
        bool made;
    };
    for (const Case& c : {Case{"CState_Game", true}, Case{"CState_Loading", true}, Case{"CState_Exiting", true},
                          Case{"CState_NoSuchThing", false}})
    {
        std::unique_ptr<CState> state(Screens_Get().CreateState(c.className, "Name", "file.gui"));
        EXPECT_EQ(state != nullptr, c.made) << c.className;
        if (state)
        {
            EXPECT_STREQ(state->mName.GetBuffer(), "Name");
            EXPECT_STREQ(state->mGuiFile.GetBuffer(), "file.gui");
        }
    }
}

}  // namespace
