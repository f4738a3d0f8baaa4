#include "game/shell/Game.h"
#include "game/shell/Settings.h"
#include "game/shell/Shell.h"
#include "game/shell/ShotInputWiring.h"
#include "game/shotinput/ShotInputSettings.h"

#include "game/shotinput/ShotInputHost.h"

#include "engine/core/DebugText.h"
#include "engine/core/FrameTime.h"
#include "engine/core/Input.h"
#include "engine/core/StateManager.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// A provider seam that records what the game asks of it.
struct FakeProviders
{
    std::vector<int> created;
    int initCalls = 0;
    bool initResult = true;
    bool secondPlatform = true;
    std::vector<int> refusedTypes;
    std::vector<std::string> params;
    std::string selected;
};
FakeProviders* gFake = nullptr;

bool FakeCreate(int type)
{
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

class GameProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mSaved = gProviderSeam;
        gFake = &mFake;
        gProviderSeam = ProviderSeam{FakeCreate, FakeInit,   nullptr, nullptr, FakeSetParam,
                                     FakeSelect, FakeSecond, nullptr, nullptr};
    }
    void TearDown() override
    {
        gProviderSeam = mSaved;
        gFake = nullptr;
    }
    FakeProviders mFake;
    ProviderSeam mSaved;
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
        int expectType;
        std::vector<int> expectCreated;
        int expectInits;
    };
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
        mFake = FakeProviders();
        mFake.initResult = c.initOk;
        mFake.secondPlatform = c.secondPlatform;
        GameSettings s;
        s.Hardware = c.stored;
        gShotInputSettings.SerialPort = 4;
        s.Foamball = true;
        EXPECT_EQ(Game_StartProvider(s, c.forcePc, c.quorsen), c.expectType) << "stored " << c.stored;
        EXPECT_EQ(s.Hardware, c.expectType) << "stored " << c.stored;
        EXPECT_EQ(mFake.created, c.expectCreated) << "stored " << c.stored;
        EXPECT_EQ(mFake.initCalls, c.expectInits) << "stored " << c.stored;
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

    mFake = FakeProviders();
    gSarvoNewerModel = false;
    Game_StartProvider(s, false, false);
    EXPECT_EQ(mFake.selected, "Sarvo 1.1");
    gSarvoNewerModel = true;
}

TEST_F(GameProviderTest, ATypeWithoutProviderFallsBackToTheTestProvider)
{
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
    const int before = gDebugTexts.Count();
    host.ShowDebugText(2.0f, "BALL_PRESENT %d");
    ASSERT_EQ(gDebugTexts.Count(), before + 1);
    EXPECT_STREQ(gDebugTexts[before].text.GetBuffer(), "BALL_PRESENT %d") << "shown as it is, not as a format";
    EXPECT_FLOAT_EQ(gDebugTexts[before].secondsLeft, 2.0f);

    gFrameNumber = 500;
    Input_Reset();
    EXPECT_FALSE(host.IsControlKeyDown());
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
}

TEST(GameStates, ThirteenStatesInOrderWithTheirFades)
{
    Game_CreateStates();
    struct Expected
    {
        const char* name;
        const char* gui;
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
    EXPECT_EQ(gStateManager.GetStateCount(), 13);
    for (const Expected& e : expected)
    {
        const CState* state = gStateManager.FindState(e.name);
        ASSERT_NE(state, nullptr) << e.name;
        EXPECT_STREQ(state->mGuiFile.GetBuffer(), e.gui);
        EXPECT_FLOAT_EQ(state->mFadeIn, e.fadeIn) << e.name;
        EXPECT_FLOAT_EQ(state->mFadeOut, e.fadeIn) << e.name;
    }
    gStateManager.DeleteAll();
}

TEST(GameInit, LegacyStartEntersTheSplashInTheFirstFrame)
{
    ScratchDir folder("zel_game_test");
    setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
    for (bool legacy : {true, false})
    {
        gLegacyStart = legacy;
        ASSERT_TRUE(Game_Init(nullptr));
        ASSERT_NE(gStateManager.GetQueued(), nullptr);
        Game_Update(1.0f / 60.0f);
        ASSERT_NE(gStateManager.GetCurrent(), nullptr);
        EXPECT_STREQ(gStateManager.GetCurrent()->mName.GetBuffer(), legacy ? "Splash" : "OnlineMenu");
        EXPECT_TRUE(Game_MayQuit());
        Game_Shutdown();
        EXPECT_EQ(gStateManager.GetCurrent(), nullptr);
        EXPECT_EQ(gStateManager.GetStateCount(), 0);
    }
    gLegacyStart = false;
    gGameLog.Open(nullptr);
}

}  // namespace
