/*
 * Tests how the game picks and starts its shot provider, builds its states, starts up and shuts
 * down, and hands provider status codes to the current state. The GameProviderTest cases install a
 * fake through Game_SetProviders, and its calls land in one record reached through gFake, so the
 * choice can be checked without a device. The later cases run the real Game_Init with pinned
 * providers, then end the game before the settings go back to their defaults. Much of the state is
 * process-wide (gSettings, gShotInputSettings, gStateManager, gLog), so a value that one case
 * leaves behind is seen by the next.
 */
#include "game/shell/Game.h"
#include "game/screens/Settings.h"
#include "game/shell/Shell.h"
#include "game/shell/ShotInputWiring.h"
#include "game/shotinput/ShotInputSettings.h"

#include "game/shotinput/ClubTable.h"
#include "game/shotinput/DataProvider.h"
#include "game/shotinput/ProviderFiles.h"
#include "game/shotinput/ShotInputHost.h"

#include "engine/core/DebugText.h"
#include "engine/core/File.h"
#include "engine/core/FrameTime.h"
#include "engine/framework/Input.h"
#include "engine/framework/StateManager.h"
#include "engine/render/ShaderClass.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{

// A provider seam that records what the game asks of it.
struct FakeProviders
{
    // Accepted types in call order; a refused type is not entered, so the list shows what was
    // really made.
    std::vector<int> created;
    // Counts failed starts too, which is how a second attempt becomes visible.
    int initCalls = 0;
    bool initResult = true;
    bool secondPlatform = true;
    std::vector<int> refusedTypes;
    // Kept as "name=value" in call order, because the tests check the position as well as the
    // text.
    std::vector<std::string> params;
    std::string selected;
};
// The fake functions dereference this unchecked, so they may run only between SetUp and TearDown
// of GameProviderTest.
FakeProviders* gFake = nullptr;

bool FakeCreate(int type)
{
    // Refusal is decided before anything is recorded: with refusedTypes {3}, asking for 3 returns
    // false and leaves the created list untouched.
    for (int refused : gFake->refusedTypes)
        if (refused == type)
            return false;
    gFake->created.push_back(type);
    return true;
}
bool FakeInit()
{
    ++gFake->initCalls;
    return gFake->initResult;
}
void FakeSetParam(const char* name, const char* value)
{
    gFake->params.push_back(std::string(name) + "=" + value);
}
void FakeSelect(const char* name)
{
    gFake->selected = name;
}
bool FakeSecond()
{
    return gFake->secondPlatform;
}

// Passes the calls under test on to the free functions above; the rest do nothing, and TakeStatus
// returns false so that no status code ever seems to be waiting.
class FakeGameProviders : public IGameProviders
{
public:
    bool Create(int hardwareType) override { return FakeCreate(hardwareType); }
    bool Init() override { return FakeInit(); }
    void DeInit() override {}
    void Update(float) override {}
    void SetParam(const char* name, const char* value) override { FakeSetParam(name, value); }
    void SelectInterface(const char* productName) override { FakeSelect(productName); }
    bool SecondPlatformReported() override { return FakeSecond(); }
    void Destroy() override {}
    intptr_t WindowProc(void*, uint32_t, uintptr_t, intptr_t) override { return 0; }
    bool TakeStatus(int&) override { return false; }
};

class GameProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The record is in place before the fake is installed, so no forwarded call can meet a
        // null gFake.
        gFake = &mFake;
        Game_SetProviders(&mProviders);
    }
    void TearDown() override
    {
        // The fake is a member of the fixture, so it has to be taken out before the fixture dies,
        // or the game would keep a dangling pointer.
        Game_SetProviders(nullptr);
        gFake = nullptr;
    }
    FakeProviders mFake;
    FakeGameProviders mProviders;
};

TEST_F(GameProviderTest, HardwareTypeChoice)
{
    struct Case
    {
        int stored;
        bool forcePc;
        bool quorsen;
        bool initOk;
        bool secondPlatform;
        // The type the start settles on. It can differ from the type created, because the
        // companion's report is looked at after the provider exists.
        int expectType;
        std::vector<int> expectCreated;
        int expectInits;
    };
    // Two corrections happen at different times. A stored 4 without the companion is turned into 7
    // before creation, so 7 is what gets created. With the companion, 4 is created and started
    // once, and the second-platform report then only changes the resulting type to 6; a stored 6
    // without that report ends as 4 in the same way.
    const Case cases[] = {
        {0, false, false, true, true, 2, {2}, 1},   // a stored 0 becomes the plug-in provider
        {3, true, false, true, true, 0, {0}, 1},    // "pc" forces the test provider
        {4, false, false, true, true, 7, {7}, 1},   // no companion program: the smartphone provider
        {2, false, false, false, true, 2, {2}, 2},  // a failed plug-in start stays, started twice
        {4, false, true, true, true, 6, {4}, 1},    // the companion reports the second platform
        {6, false, true, true, false, 4, {6}, 1},   // ... or not
        {1, false, false, true, true, 1, {1}, 1},  {5, false, false, true, true, 5, {5}, 1},
        {42, false, false, true, true, 0, {0}, 1},  // unknown: the test provider, never none
        {-3, false, false, true, true, 0, {0}, 1},
    };
    for (const Case& c : cases)
    {
        // Assigned in place, so gFake stays valid while the lists and the start count begin again
        // for this row.
        mFake = FakeProviders();
        mFake.initResult = c.initOk;
        mFake.secondPlatform = c.secondPlatform;
        GameSettings s;
        s.Hardware = c.stored;
        gShotInputSettings.SerialPort = 4;
        s.Foamball = true;
        EXPECT_EQ(Game_StartProvider(s, c.forcePc, c.quorsen), c.expectType) << "stored " << c.stored;
        // The start writes its choice back into the settings: a stored 42 leaves 0 there, not 42.
        EXPECT_EQ(s.Hardware, c.expectType) << "stored " << c.stored;
        EXPECT_EQ(mFake.created, c.expectCreated) << "stored " << c.stored;
        EXPECT_EQ(mFake.initCalls, c.expectInits) << "stored " << c.stored;
        // The foam-ball flag is the last parameter sent whatever the type; the plug-in provider
        // gets its port before it.
        EXPECT_EQ(mFake.params.back(), "foamball=1");
    }
}

TEST_F(GameProviderTest, PlugInProviderGetsItsInterfaceAndPort)
{
    GameSettings s;
    s.Hardware = 2;
    gShotInputSettings.SerialPort = 4;
    gSarvoNewerModel = true;
    Game_StartProvider(s, false, false);
    EXPECT_EQ(mFake.selected, "Sarvo 1.2");
    ASSERT_EQ(mFake.params.size(), 2u);
    EXPECT_EQ(mFake.params[0], "port=4");
    EXPECT_EQ(mFake.params[1], "foamball=0");

    // Clears the first start's parameters and selection, so the name checked next can only come
    // from the second start.
    mFake = FakeProviders();
    gSarvoNewerModel = false;
    Game_StartProvider(s, false, false);
    EXPECT_EQ(mFake.selected, "Sarvo 1.1");
    gSarvoNewerModel = true;
}

TEST_F(GameProviderTest, ATypeWithoutProviderFallsBackToTheTestProvider)
{
    // Only the type that was finally made is recorded, so the expected list is {0} although 3 was
    // asked for first.
    mFake.refusedTypes = {3};
    GameSettings s;
    s.Hardware = 3;
    EXPECT_EQ(Game_StartProvider(s, false, false), 0);
    EXPECT_EQ(mFake.created, std::vector<int>({0}));
    EXPECT_EQ(s.Hardware, 0);
}

TEST(GameShotInputHost, DebugTextsAndTheControlKeyComeFromTheEngine)
{
    IShotInputHost& host = Game_ShotInputHost();
    // Other texts may already be listed, so the old count serves as the index of the new one.
    const int before = gDebugTexts.Count();
    host.ShowDebugText(2.0f, "BALL_PRESENT %d");
    ASSERT_EQ(gDebugTexts.Count(), before + 1);
    EXPECT_STREQ(gDebugTexts[before].text.GetBuffer(), "BALL_PRESENT %d") << "shown as it is, not as a format";
    EXPECT_FLOAT_EQ(gDebugTexts[before].secondsLeft, 2.0f);

    gFrameNumber = 500;
    Input_Reset();
    EXPECT_FALSE(host.IsControlKeyDown());
    // Either key code alone must count as the control key, and its release must clear the state
    // before the next code is tried.
    for (int key : {static_cast<int>(KEY_LEFT_CONTROL), 345})
    {
        Input_OnKeyDown(key);
        EXPECT_TRUE(host.IsControlKeyDown()) << key;
        Input_OnKeyUp(key);
        EXPECT_FALSE(host.IsControlKeyDown()) << key;
    }
    Input_Reset();
    gFrameNumber = 0;

    Zek::CStr gameId;
    int stroke = 0;
    EXPECT_FALSE(host.GetCurrentPlayer(gameId, stroke));
    EXPECT_FALSE(host.IsOnline());
    EXPECT_FALSE(host.IsShotAwaited()) << "no game runs: no device is armed";
}

TEST(GameStates, ThirteenStatesInOrderWithTheirFades)
{
    Game_CreateStates();
    struct Expected
    {
        const char* name;
        const char* gui;
        // Checked against both the fade-in and the fade-out, which are equal for each of these
        // states.
        float fadeIn;
    };
    const Expected expected[] = {
        {"Splash", "content_parvane/guis/HV/splash.gui", 0.5f},
        {"MainMenu", "content_parvane/guis/HV/mainmenu.gui", 0.0f},
        {"Settings", "content_parvane/guis/HV/settings.gui", 0.0f},
        {"Options", "content_parvane/guis/HV/options.gui", 0.5f},
        {"OptionsCTP", "content_parvane/guis/HV/options_ctp.gui", 0.5f},
        {"OptionsHoles", "content_parvane/guis/HV/options_holes.gui", 0.5f},
        {"OptionsPractice", "content_parvane/guis/HV/options_practice.gui", 0.5f},
        {"Loading", "content_parvane/guis/HV/loading.gui", 0.5f},
        {"Game", "content_parvane/guis/HV/game.gui", 0.5f},
        {"Exiting", "content_parvane/guis/HV/loading.gui", 0.0f},
        {"OnlineMenu", "content_parvane/guis/HV/online_web.gui", 0.5f},
        {"GameArcade", "content_parvane/guis/HV/arcade_target.gui", 0.0f},
        {"Longdrive", "content_parvane/guis/HV/splash.gui", 0.0f},
    };
    // Together with the lookups of thirteen different names below, this count rules out an extra
    // state.
    EXPECT_EQ(gStateManager.GetStateCount(), 13);
    for (const Expected& e : expected)
    {
        const CState* state = gStateManager.FindState(e.name);
        ASSERT_NE(state, nullptr) << e.name;
        EXPECT_STREQ(state->mGuiFile.GetBuffer(), e.gui);
        EXPECT_FLOAT_EQ(state->mFadeIn, e.fadeIn) << e.name;
        EXPECT_FLOAT_EQ(state->mFadeOut, e.fadeIn) << e.name;
    }
    // The manager outlives this case; states left here would still be registered when a later case
    // starts the game.
    gStateManager.DeleteAll();
}

// The settings are read before the engine opens the log; what they had to say is written once it is open.
TEST(GameSettingsWarnings, WarningsFromBeforeTheLogOpensAreWrittenLater)
{
    ScratchDir folder("zel_game_warnings_test");
    const std::string dir = folder.Path() + "/";
    // As before the engine opens it, though another case of this program opened it: a log whose file cannot
    // be made has none open.
    std::fclose(std::fopen((dir + "not-a-folder").c_str(), "wb"));
    gLog.Open((dir + "not-a-folder/default.log").c_str());
    ASSERT_TRUE(gLog.GetName().IsEmpty()) << gLog.GetName().GetBuffer();
    FILE* f = std::fopen((dir + "settings.xml").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("<root DefaultBallType=\"9\"/>", f);
    std::fclose(f);
    Settings_Load(dir.c_str());
    gLog.Open((dir + "default.log").c_str());
    Settings_LogDeferredWarnings();
    std::ifstream in(dir + "default.log");
    // The parentheses around the first iterator keep this line from being parsed as a function
    // declaration.
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("Setting 'DefaultBallType' = 9 is out of range (0..3), using 2"), std::string::npos) << log;
    // Moves the log off the scratch folder before that folder's object goes out of scope.
    gLog.Open("/dev/null");
    gSettings = GameSettings();
    gShotInputSettings = ShotInputSettings();
}

// Game_Init starts a provider: it is the test provider, or one that can reach nothing but loopback and
// a serial device that is not there.
void PinProviders(const std::string& folder, bool testProvider)
{
    gForceTestProvider = testProvider;
    // Without the forced test provider this 0 is not kept: the start turns a stored 0 into type 2,
    // the plug-in provider, as the first row of HardwareTypeChoice shows.
    gSettings.Hardware = HARDWARE_PC;
    gShotInputSettings.SerialDevice = (folder + "/no-serial-device").c_str();
    gShotInputSettings.BFPath = (folder + "/missing.exe").c_str();
    gShotInputSettings.KormlundAddress = "127.0.0.1";
    gShotInputSettings.KormlundBroadcastAddress = "127.0.0.1";
    gShotInputSettings.SensorAddress = "127.0.0.1";
}

// The game's end as the engine's shutdown runs it: the game, then the shader classes its scene registered.
void EndGame()
{
    Game_Shutdown();
    ShaderClass_DeleteAll();
}

void UnpinProviders()
{
    // Goes back to the defaults, not to the values from before PinProviders, so anything a case
    // set earlier is lost as well.
    gForceTestProvider = false;
    gSettings = GameSettings();
    gShotInputSettings = ShotInputSettings();
}

// Game screens that make no states of their own: the placeholders stand in, but the menus are there.
class MenuScreens : public IGameScreens
{
public:
    void LoadUserId() override {}
    void AcquireClickSound(const char*) override {}
    void ReleaseClickSound() override {}
    void ScanCourses(int, int) override {}
    CState* CreateState(const char*, const char*, const char*) override { return nullptr; }
};

TEST(GameInit, TheStartEntersItsFirstStateInTheFirstFrame)
{
    ScratchDir folder("zel_game_test");
    setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
    PinProviders(folder.Path(), false);
    // The run folder's plug-ins write their logs into the write root.
    Zek::SetDataPaths("", (folder.Path() + "/").c_str());
    MenuScreens screens;
    // With or without the screens, the first state is the splash for "legacy" and the online lobby otherwise.
    const struct
    {
        bool screens;
        bool legacy;
        const char* state;
    } cases[] = {
        {true, true, "Splash"}, {true, false, "OnlineMenu"}, {false, true, "Splash"}, {false, false, "OnlineMenu"}};
    // Four complete starts and ends in one process, so a shutdown that left states behind would
    // show up in the checks at the end of each round.
    for (const auto& c : cases)
    {
        Game_SetScreens(c.screens ? &screens : nullptr);
        gLegacyStart = c.legacy;
        ASSERT_TRUE(Game_Init(nullptr));
        // Game_Init only queues the first state; it becomes current in the update that follows.
        ASSERT_NE(gStateManager.GetQueued(), nullptr);
        Game_Update(1.0f / 60.0f);
        ASSERT_NE(gStateManager.GetCurrent(), nullptr);
        EXPECT_STREQ(gStateManager.GetCurrent()->mName.GetBuffer(), c.state);
        EXPECT_TRUE(Game_MayQuit());
        EndGame();
        EXPECT_EQ(gStateManager.GetCurrent(), nullptr);
        EXPECT_EQ(gStateManager.GetStateCount(), 0);
    }
    // The screens object is local to this test, so the game must let go of it before the test
    // returns.
    Game_SetScreens(nullptr);
    gLegacyStart = false;
    Zek::SetDataPaths("", "");
    UnpinProviders();
    gGameLog.Open(nullptr);
}

// Each test gets a complete game start with the test provider forced, and a complete shutdown
// after it.
class GameStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("XDG_DATA_HOME", mFolder.c_str(), 1);
        PinProviders(mFolder, true);
        // Emptied before the start, so the rows found later can only have been filled in by
        // Game_Init.
        std::memset(gClubTable, 0, sizeof(gClubTable));
        ASSERT_TRUE(Game_Init(nullptr));
        ASSERT_NE(gDataProvider, nullptr);
    }
    void TearDown() override
    {
        EndGame();
        UnpinProviders();
        gGameLog.Open(nullptr);
    }
    ScratchDir mDir{"zel_game_start_test"};
    // Must stay declared after mDir: members are initialised in declaration order, and this one
    // reads mDir.
    std::string mFolder = mDir.Path();
};

TEST_F(GameStartTest, TheClubTableIsThereForTheProviders)
{
    EXPECT_STREQ(gClubTable[0].name, "Driver");
    EXPECT_GT(gClubTable[0].smash, 0.0f);
    EXPECT_EQ(gClubBags[0].count, kClubBagSize);
    // The test provider's automatic shot takes its strength from the club's row.
    gDataProvider->AutoTestShot(200.0f, false);
    // TakeShot hands over ownership, so the shot is held in a unique_ptr.
    std::unique_ptr<CShotData> shot(gDataProvider->TakeShot());
    ASSERT_NE(shot, nullptr);
    EXPECT_GT(shot->launch.ballSpeed, 10.0f);
    // A shot's CSV row names its club.
    Zek::CStrL row;
    ShotCsv_BeginLine(row, *shot, 0, ShotCsvLaunch{});
    // The commas on both sides make this match a whole field, not part of a longer name.
    EXPECT_NE(std::string(row.GetBuffer()).find(",Driver,"), std::string::npos) << row.GetBuffer();
}

TEST_F(GameStartTest, TheCurrentStateTakesOneStatusCodeAFrame)
{
    int earlier = 0;
    // Takes out codes queued during the start, so the frames below see only what this test causes.
    while (gDataProvider->TakeStatus(earlier))
    {
    }
    for (int code : {6, 8, 5})
        gDataProvider->PushStatus(code);
    // A value that none of the expected codes has, so a first frame that took nothing would show.
    gLastProviderStatus = -1;
    std::vector<int> seen;
    // One frame more than the codes pushed: frame one takes 6, frame two takes 8 and its reset
    // queues 3 behind the waiting 5, frame three takes 5 and frame four takes 3.
    for (int frame = 0; frame < 4; ++frame)
    {
        Game_Update(1.0f / 60.0f);
        seen.push_back(gLastProviderStatus);
    }
    // Code 8 is answered with "reset", which the test provider answers in turn with "Device not ready" (3).
    EXPECT_EQ(seen, (std::vector<int>{6, 8, 5, 3}));
}

}  // namespace
