// The loading and exiting states, and the game state's choices that need no course: loading waits for its
// fade, loads the course once, streams, and goes on to "GameArcade" for the target games and "Game" for the
// rest; a course that does not load is reported once and leads back to the main menu; the game state makes
// the game mode of GameMode and goes back to the main menu for a value outside the known modes.
#include "game/screens/LoadingState.h"
#include "game/screens/ChosenCourse.h"
#include "game/screens/CourseCatalog.h"
#include "game/screens/CourseMount.h"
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
#include "engine/core/File.h"
#include "engine/core/Qpk.h"
#include "engine/core/QpkTestHooks.h"
#include "engine/framework/Input.h"
#include "engine/framework/StateManager.h"
#include "tests/engine/core/QpkBuilder.h"
#include "tests/engine/render/RendererFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ResetCore.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{

struct FakeLandscape
{
    std::vector<std::string> loads;
    std::vector<bool> switchingAtLoad;
    std::vector<std::string> mountedAtLoad;  // the course archive in the search paths, empty when none
    bool loadResult = true;
    bool noMemory = false;         // the load finds no memory for what it builds
    bool refusedStreaming = false;  // the streaming refuses the course
    float progress = 0.0f;
    int streams = 0;
    int unloads = 0;
};
FakeLandscape* gLandscape = nullptr;
CStateManager* gManager = nullptr;

bool FakeLoadCourse(const char* path)
{
    gLandscape->loads.push_back(path);
    gLandscape->switchingAtLoad.push_back(gManager->IsSwitching());
    gLandscape->mountedAtLoad.push_back(Zek::HasSearchPath(gMountedCourseArchive.GetBuffer()) ? gMountedCourseArchive.GetBuffer() : "");
    if (gLandscape->noMemory)
        throw std::bad_alloc();
    return gLandscape->loadResult;
}

void FakeUnloadCourse()
{
    ++gLandscape->unloads;
}

float FakeStreamZones()
{
    ++gLandscape->streams;
    if (gLandscape->refusedStreaming)
        return -1.0f;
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

// A game mode that builds nothing; its start, or its first frame, finds no memory when the row says so.
bool gGameStartNoMemory = false;
bool gGameFrameNoMemory = false;
class QuietGame : public CGolfLogic
{
public:
    void Init(const char*, void*, Zek::CGui*, const char*, bool) override
    {
        if (gGameStartNoMemory)
            throw std::bad_alloc();
    }
    void Exit() override {}
    void GameStep(float) override {}
    void Update(float) override
    {
        if (gGameFrameNoMemory)
            throw std::bad_alloc();
    }
};
CGolfLogic* MakeQuietGame(int)
{
    return new QuietGame;
}

class LoadingStateTest : public RendererFixture
{
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        gLandscape = &mLandscape;
        gManager = &mManager;
        const LoadingServices services = {FakeLoadCourse, FakeStreamZones, nullptr, FakeUnloadCourse};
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
        CourseMount_HoldReads(false);
        CourseMount_Shutdown();
        gCourseCatalog.Clear();
        gCourseIndex = -1;
        gMountedCourseArchive.Clear();
        TestReset_SearchPaths();
        gLandscape = nullptr;
        gManager = nullptr;
        RendererFixture::TearDown();
    }

    // Runs frames until the manager has a state of that name queued or current (at most a few seconds of the
    // game's time); a frame that finds a course archive's directory being read waits for the read first.
    const char* RunUntilLeft(int maxFrames = 400, const std::function<void()>& afterFirstRead = {})
    {
        // With something to do after the archive's first read, the read is held until a frame sees it asked:
        // a reader quicker than the frame would otherwise be done, and its read taken, before the frame looks.
        CourseMount_HoldReads(bool(afterFirstRead));
        bool read = false;
        const char* left = "";
        for (int frame = 0; frame < maxFrames; ++frame)
        {
            // The course's facts and archive the loading waits for are read off the frame: each frame comes
            // after the reads asked for in the one before, as a game's later frame would.
            ChosenCourse_Finish();
            if (CourseMount_Busy())
            {
                CourseMount_HoldReads(false);
                CourseMount_Finish();
                if (!read && afterFirstRead)
                    afterFirstRead();
                read = true;
            }
            mManager.Update(kFrame);
            if (mManager.GetCurrent() != mLoading)
            {
                left = mManager.GetCurrent()->mName.GetBuffer();
                break;
            }
        }
        CourseMount_HoldReads(false);
        return left;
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

// The loading screen may be left for another state than the game while the zones stream in (the online page
// goes offline, or back to its lobby): the course it loaded goes with it. The game takes the course over, and a
// course refused on the way is unloaded once, by the loading that refused it.
TEST_F(LoadingStateTest, LeavingForAnythingButTheGameUnloadsTheCourse)
{
    struct Row
    {
        const char* what;
        const char* leaveFor;  // null: the loading goes on by itself
        bool refused;          // the streaming refuses the course
        const char* next;
        int unloads;
    };
    const Row rows[] = {
        {"the page goes offline", "MainMenu", false, "MainMenu", 1},
        {"the page goes back to its lobby", "OnlineMenu", false, "OnlineMenu", 1},
        {"the round begins", nullptr, false, "Game", 0},
        {"the course is refused on the way", nullptr, true, "MainMenu", 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        mLandscape = FakeLandscape();
        mLandscape.refusedStreaming = row.refused;
        mManager.SwitchTo("Loading");
        // Frames until the course is loaded and its zones stream in.
        for (int frame = 0; frame < 400 && mLandscape.streams == 0; ++frame)
        {
            ChosenCourse_Finish();
            CourseMount_Finish();
            mManager.Update(kFrame);
        }
        ASSERT_EQ(mLandscape.loads.size(), 1u);
        if (row.leaveFor)
            mManager.SwitchTo(row.leaveFor);
        const char* left = RunUntilLeft();
        EXPECT_STREQ(left, row.next);
        EXPECT_EQ(mLandscape.unloads, row.unloads);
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

// Every road into a course ends here, and here the course's archive is mounted, its directory read off the
// frame while the screen fades in: the course loads with its archive in the search paths. A course refused on
// the way (its archive damaged, past its caps or gone, no memory for what its load builds, a load that fails,
// no memory for its game mode's start or its first frame) is told with a line and the player goes back to the
// menu he came from: the lobby in an online round.
TEST_F(LoadingStateTest, ACourseRefusedOnTheWayLeadsBackToTheMenuItCameFrom)
{
    ScratchDir dir("zel_loading_archives_");
    const std::string good = dir.File("good.qpk"), damaged = dir.File("damaged.qpk"), gone = dir.File("gone.qpk");
    const std::string replaced = dir.File("replaced.qpk");
    ASSERT_TRUE(WriteBytes(good.c_str(), BuildQpk({{"Course.xml", "<CourseInfo/>"}})));
    std::vector<uint8_t> pastCap = BuildQpk({{"Course.xml", "<CourseInfo/>"}});
    Poke32(pastCap, 8, 1500001);
    ASSERT_TRUE(WriteBytes(damaged.c_str(), pastCap));
    OnlineNow online;
    struct Row
    {
        const char* what;
        std::string archive;  // empty: a folder course
        bool noMemory;
        bool loads;
        std::vector<std::string> lines;  // empty: played
        bool refusedStreaming = false;
        bool gameStartNoMemory = false;  // the game mode's start finds no memory
        bool gameFrameNoMemory = false;  // its first frame does
        bool replacedAfterRead = false;  // its archive is replaced by one past its caps once its directory is read
    };
    const Row rows[] = {
        {"a folder course", "", false, true, {}},
        {"a course in an archive", good, false, true, {}},
        {"its archive past its caps", damaged, false, true,
         {"Refused archive '" + damaged + "': its directory holds 1500001 entries",
          "Course '" + damaged + "/Course.xml' refused: its archive '" + damaged + "' cannot be mounted",
          "Could not load " + damaged + "/Course.xml"}},
        {"its archive gone", gone, false, true,
         {"Course '" + gone + "/Course.xml' refused: its archive '" + gone + "' cannot be mounted",
          "Could not load " + gone + "/Course.xml"}},
        {"no memory while it loads", good, true, true,
         {"Course '" + good + "/Course.xml' refused: the memory to load it could not be had",
          "Could not load " + good + "/Course.xml"}},
        {"a load that fails", "", false, false, {"Could not load courses/zel_demo/Course.xml"}},
        // The streaming's own line is the landscape's.
        {"refused while its terrain streams", good, false, true, {"Could not load " + good + "/Course.xml"}, true},
        {"no memory as its game starts", good, false, true,
         {"Course '" + good + "/Course.xml' refused: the memory to start its game could not be had",
          "Could not load " + good + "/Course.xml"},
         false, true},
        {"no memory in its game's first frame", good, false, true,
         {"Course '" + good + "/Course.xml' refused: the memory to play it could not be had",
          "Could not load " + good + "/Course.xml"},
         false, false, true},
        {"its archive replaced once its directory is read", replaced, false, true,
         {"Refused archive '" + replaced + "': its directory holds 1500001 entries",
          "Course '" + replaced + "/Course.xml' refused: its archive '" + replaced + "' cannot be mounted",
          "Could not load " + replaced + "/Course.xml"},
         false, false, false, true},
    };
    // The game state itself, on a game mode of the test's.
    mManager.FindState("Game")->mName = "PlainGame";
    mManager.AddState(new CState_Game("Game", ""));
    GameState_SetLogicMaker(MakeQuietGame);
    for (bool isOnline : {false, true})
        for (const Row& row : rows)
        {
            SCOPED_TRACE(std::string(row.what) + (isOnline ? ", online" : ""));
            GolfOnline_Set(isOnline ? &online : nullptr);
            mLandscape = FakeLandscape();
            mLandscape.noMemory = row.noMemory;
            mLandscape.loadResult = row.loads;
            mLandscape.refusedStreaming = row.refusedStreaming;
            gGameStartNoMemory = row.gameStartNoMemory;
            gGameFrameNoMemory = row.gameFrameNoMemory;
            // Nothing mounted and nothing kept from the row before: each archive is read for its row.
            CourseMount_Shutdown();
            TestReset_SearchPaths();
            gMountedCourseArchive.Clear();
            Zek::Qpk_ForgetDirectories();
            CourseEntry entry;
            entry.path = row.archive.empty() ? "courses/zel_demo/Course.xml" : (row.archive + "/Course.xml").c_str();
            entry.archivePath = row.archive.c_str();
            gCourseCatalog.Clear();
            gCourseCatalog.Add(entry);
            gCourseIndex = 0;
            gCourseXmlPath = entry.path;
            if (row.replacedAfterRead)
            {
                ASSERT_TRUE(WriteBytes(replaced.c_str(), BuildQpk({{"Course.xml", "<CourseInfo/>"}})));
            }
            mLog.Start();
            mWeb.mCommands.Clear();
            mManager.SwitchTo("Loading");
            const bool lost = !row.lines.empty();
            const bool inGame = row.gameStartNoMemory || row.gameFrameNoMemory;
            // A new copy of the same size in its place, with its times as they were.
            const auto replace = [&]
            {
                if (!row.replacedAfterRead)
                    return;
                const auto times = std::filesystem::last_write_time(replaced);
                ASSERT_TRUE(std::filesystem::remove(replaced));
                ASSERT_TRUE(WriteBytes(replaced.c_str(), pastCap));
                std::filesystem::last_write_time(replaced, times);
            };
            EXPECT_STREQ(RunUntilLeft(400, replace), lost && !inGame ? (isOnline ? "OnlineMenu" : "MainMenu") : "Game");
            // The game's first frames: a game that found no memory is left for the menu.
            for (int frame = 0; frame < 60 && mManager.GetCurrent()->mName == "Game"; ++frame)
                mManager.Update(kFrame);
            EXPECT_STREQ(mManager.GetCurrent()->mName.GetBuffer(), lost ? (isOnline ? "OnlineMenu" : "MainMenu") : "Game");
            if (lost)
            {
                EXPECT_EQ(gGolfLogic, nullptr) << "the game mode is gone";
            }
            for (const std::string& line : row.lines)
            {
                const std::string log = mLog.Text();
                ASSERT_NE(log.find(line), std::string::npos) << log;
                EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "told once: " << log;
            }
            const bool mounts =
                !row.archive.empty() && row.archive != damaged && row.archive != gone && row.archive != replaced;
            ASSERT_EQ(mLandscape.loads.size(), mounts || row.archive.empty() ? 1u : 0u);
            if (!mLandscape.loads.empty())
            {
                EXPECT_EQ(mLandscape.mountedAtLoad[0], mounts ? row.archive : "");
            }
            if (lost && !inGame)
            {
                EXPECT_EQ(mLandscape.streams, row.refusedStreaming ? 1 : 0);
            }
            // The page, which was shown the round as it began loading, hears it is over when the player is back
            // in the lobby.
            int completed = 0;
            for (int i = 0; i < mWeb.mCommands.Count(); ++i)
                completed += mWeb.mCommands[i] == WEBGUI_ROUND_COMPLETED ? 1 : 0;
            EXPECT_EQ(completed, lost && isOnline ? 1 : 0);
            mManager.SwitchTo("Start");
            mManager.Update(kFrame);
            mManager.Update(1.0f);
        }
    GolfOnline_Set(nullptr);
    GameState_SetLogicMaker(nullptr);
    gGameStartNoMemory = gGameFrameNoMemory = false;
}

// The archive's directory is read on the mount's thread, not in the frame that enters the loading state: the
// frames go on (the screen fades in) while it is read, and the course loads once it is mounted.
TEST_F(LoadingStateTest, TheArchiveIsMountedOffTheFrame)
{
    ScratchDir dir("zel_loading_mount_");
    const std::string archive = dir.File("course.qpk");
    ASSERT_TRUE(WriteQpkWithFiller(archive.c_str(), {{"Course.xml", "<CourseInfo/>"}}, 60000, 0, 100));
    Zek::Qpk_ForgetDirectories();
    CourseEntry entry;
    entry.path = (archive + "/Course.xml").c_str();
    entry.archivePath = archive.c_str();
    gCourseCatalog.Add(entry);
    gCourseIndex = 0;
    gCourseXmlPath = entry.path;
    // The menu read the chosen course's files before, as the game does when the course is chosen.
    ChosenCourse_Ask(entry, false);
    ChosenCourse_Finish();
    ChosenCourseRead chosen;
    ASSERT_TRUE(ChosenCourse_Take(chosen));
    const int reads = Zek::Qpk_DirectoryReads();
    CourseMount_HoldReads(true);
    mManager.SwitchTo("Loading");
    // A second of frames: the fade in ends, the read waits, the course is not loaded.
    for (int frame = 0; frame < 60; ++frame)
        mManager.Update(kFrame);
    EXPECT_EQ(mManager.GetCurrent(), mLoading);
    EXPECT_FALSE(mManager.IsSwitching());
    EXPECT_EQ(mLoading->GetStep(), CState_Loading::STEP_WAIT_FOR_FADE);
    EXPECT_TRUE(gMountedCourseArchive.IsEmpty());
    EXPECT_TRUE(CourseMount_Busy());
    EXPECT_EQ(Zek::Qpk_DirectoryReads(), reads);
    EXPECT_TRUE(mLandscape.loads.empty());
    CourseMount_HoldReads(false);
    EXPECT_STREQ(RunUntilLeft(), "Game");
    ASSERT_EQ(mLandscape.loads.size(), 1u);
    EXPECT_EQ(mLandscape.mountedAtLoad[0], archive);
    EXPECT_EQ(Zek::Qpk_DirectoryReads(), reads + 1);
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
