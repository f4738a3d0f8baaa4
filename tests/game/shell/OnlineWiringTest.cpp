// The online side in the shell: its two site addresses travel with the other settings of "settings.xml", the
// game screens make the online lobby, and the web view host is the golf play's web view from the start to
// the shutdown, which stops it.
#include "game/shell/OnlineWiring.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/GolfLogicCTP.h"
#include "game/golf/play/GolfLogicCTPOnline.h"
#include "game/golf/play/StrokeReport.h"
#include "game/online/DownloadWorker.h"
#include "game/online/OnlineClient.h"
#include "game/online/OnlineLobbyState.h"
#include "game/online/WebKitHeadless.h"
#include "game/online/WebView.h"
#include "game/screens/GameState.h"
#include "game/screens/Settings.h"
#include "game/shell/Game.h"
#include "game/shell/Shell.h"
#include "game/shotinput/DataProvider.h"

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/render/ShaderClass.h"

#include "tests/support/ResetCore.h"
#include "tests/support/ResetShell.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
// Each test loads and saves a real "settings.xml" in a folder of its own. What a load changes is
// global to the process, so SetUp notes the site addresses and TearDown puts them back; otherwise
// one test's addresses would still be in force in the next.
class OnlineWiringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The closing slash matters: file names are appended straight to mDir, as in mDir +
        // "settings.xml".
        mDir = mScratch.Path() + "/";
        Zek::SetDataPaths("", mDir.c_str());
        gLog.Open((mDir + "default.log").c_str());
        TestReset_GameSettings();
        mService = gOnlineServiceUrl;
        mStaging = gOnlineStagingUrl;
        // The online settings must be hooked in before a test calls Settings_Load or
        // Settings_Save, and after the addresses are noted above.
        OnlineWiring_InstallSettings();
    }
    void TearDown() override
    {
        // Takes out the hooks that SetUp installed, so that later tests in the same process load
        // their settings without the online ones.
        Settings_SetLayerHooks(nullptr, nullptr);
        gOnlineServiceUrl = mService;
        gOnlineStagingUrl = mStaging;
        TestReset_GameSettings();
        TestReset_DataPaths();
        TestReset_Log();
    }

    ScratchDir mScratch{"zel_online_wiring_"};
    std::string mDir;
    Zek::CStr mService;
    Zek::CStr mStaging;
};
}  // namespace

TEST_F(OnlineWiringTest, SiteAddressesAreReadAndSavedWithTheSettings)
{
    mScratch.WriteText("settings.xml", R"(<root DistUnit="1" OnlineServiceUrl="https://play.example.test/" )"
                                       R"(OnlineStagingUrl="https://stage.example.test"/>)");
    Settings_Load(mDir.c_str());
    EXPECT_EQ(gSettings.DistUnit, 1);
    // The file gives this address with a closing slash and the load drops it; the staging address,
    // written without one, comes through unchanged.
    EXPECT_STREQ(gOnlineServiceUrl.GetBuffer(), "https://play.example.test");
    EXPECT_STREQ(gOnlineStagingUrl.GetBuffer(), "https://stage.example.test");

    // Only the variable changes, not the file, so finding the new address afterwards shows that
    // the save writes the value in use. The staging address is left as it was loaded and must
    // survive the same save.
    gOnlineServiceUrl = "https://changed.example.test";
    ASSERT_TRUE(Settings_Save());
    const std::string saved = ReadWholeFile(mDir + "settings.xml");
    EXPECT_NE(saved.find(R"(OnlineServiceUrl="https://changed.example.test")"), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"(OnlineStagingUrl="https://stage.example.test")"), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"(DistUnit="1")"), std::string::npos) << saved;
    // The download limits travel with them.
    EXPECT_NE(saved.find(R"(OnlineDownloadMaxMB="2048")"), std::string::npos) << saved;
    // The file loaded above names no download limit, yet the save writes them: it puts down the
    // values in use, not just the attributes it found.
    EXPECT_NE(saved.find(R"(OnlineDownloadFolderMaxMB="65536")"), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"(OnlineDownloadKeepFreeMB="512")"), std::string::npos) << saved;
    mScratch.WriteText(
        "settings.xml",
        R"(<root OnlineDownloadMaxMB="300" OnlineDownloadFolderMaxMB="900" OnlineDownloadKeepFreeMB="0"/>)");
    Settings_Load(mDir.c_str());
    EXPECT_EQ(DownloadWorker_GetMaxMB(), 300);
    EXPECT_EQ(DownloadWorker_GetFolderMaxMB(), 900);
    // Zero is a value of its own here: it is taken as given and not replaced by a default.
    EXPECT_EQ(DownloadWorker_GetKeepFreeMB(), 0);
    // TearDown has no step for the download limits, so the test sets them back itself.
    DownloadWorker_SetMaxMB(kDownloadDefaultMaxMB);
    DownloadWorker_SetFolderMaxMB(kDownloadDefaultFolderMaxMB);
    DownloadWorker_SetKeepFreeMB(kDownloadDefaultKeepFreeMB);
}

// The lobby page's load time-out: whole seconds from 1 to 600; anything else is the default, with a warning.
TEST_F(OnlineWiringTest, ThePageTimeOutIsReadAndSavedWithTheSettings)
{
    struct Case
    {
        // The attribute's text exactly as it is put into the file.
        const char* text;
        float seconds;
        bool warned;
    };
    // Both ends of the range are tried with their nearest neighbours outside it, 0 and 601. 12.5
    // lies within the range but is not whole, and the last two texts hold no number. The accepted
    // values come first, so no earlier case can have left a warning in the log when theirs is
    // checked.
    const Case cases[] = {{"45", 45.0f, false}, {"1", 1.0f, false},    {"600", 600.0f, false}, {"0", 20.0f, true},
                          {"601", 20.0f, true}, {"12.5", 20.0f, true}, {"", 20.0f, true},      {"soon", 20.0f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // 7 is neither the default nor the value of a case, so the result below can only come from
        // the load.
        WebView_SetPageTimeout(7.0f);
        mScratch.WriteText("settings.xml", std::string("<root OnlinePageTimeout=\"") + c.text + "\"/>");
        Settings_Load(mDir.c_str());
        EXPECT_EQ(WebView_GetPageTimeout(), c.seconds);
        // The load does not report the bad value in the log itself; this call does, so it has to
        // come before the log is read.
        Settings_LogDeferredWarnings();
        const std::string log = ReadWholeFile(mDir + "default.log");
        // Compares "the warning was found" with "it was expected", so an accepted value fails the
        // test too if it is warned about.
        EXPECT_EQ(log.find("Setting 'OnlinePageTimeout' is not a whole number of seconds from 1 to 600; 20 is used") !=
                      std::string::npos,
                  c.warned)
            << log;
        gLog.Open((mDir + "default.log").c_str());
    }
    // The time-out in use is written back.
    WebView_SetPageTimeout(35.0f);
    ASSERT_TRUE(Settings_Save());
    const std::string saved = ReadWholeFile(mDir + "settings.xml");
    // Written as "35" without decimals, the whole-number form that the load accepts.
    EXPECT_NE(saved.find(R"(OnlinePageTimeout="35")"), std::string::npos) << saved;
    WebView_SetPageTimeout(float(kWebPageDefaultTimeout));
}

TEST_F(OnlineWiringTest, AnEmptyAddressFallsBackWithAWarning)
{
    mScratch.WriteText("settings.xml", R"(<root OnlineServiceUrl=""/>)");
    Settings_Load(mDir.c_str());
    EXPECT_STREQ(gOnlineServiceUrl.GetBuffer(), "https://api.zelclub.net");
    Settings_LogDeferredWarnings();
    // The searched text stops before the address, so this checks the warning and the line further
    // up checks the fallback.
    EXPECT_NE(ReadWholeFile(mDir + "default.log").find("Setting 'OnlineServiceUrl' is empty, using "),
              std::string::npos);
}

TEST(OnlineWiringGame, TheStartInstallsTheOnlineLinkAndItsFlagIsTheOnlineMode)
{
    ScratchDir folder("zel_online_wiring_game_");
    setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
    Zek::SetDataPaths("", (folder.Path() + "/").c_str());
    gForceTestProvider = true;
    gSettings.Hardware = HARDWARE_PC;
    // No screens are handed over, so the online link found below is installed by Game_Init itself.
    Game_SetScreens(nullptr);
    gLegacyStart = true;

    ASSERT_TRUE(Game_Init(nullptr));
    EXPECT_EQ(gGolfOnline, &gOnlineGolfLink);
    EXPECT_FALSE(GolfLogic_IsOnline());
    gOnlineGolfLink.mLoggedIn = true;
    // Set on the link object and read back through gGolfOnline, which shows that both are the same
    // object.
    gOnlineGolfLink.mRoundId = 31;
    EXPECT_TRUE(GolfLogic_IsOnline());
    EXPECT_EQ(gGolfOnline->GetRoundId(), 31);
    // Logged in through the link, closest to the pin is the online game; logged out the offline one.
    for (bool loggedIn : {true, false})
    {
        gOnlineGolfLink.mLoggedIn = loggedIn;
        std::unique_ptr<CGolfLogic> logic(CState_Game::CreateLogic(GAMEMODE_CTP));
        EXPECT_EQ(dynamic_cast<CGolfLogicCTPOnline*>(logic.get()) != nullptr, loggedIn);
        // When logged in this cast must fail, so the online game must not be derived from the
        // offline class.
        EXPECT_EQ(dynamic_cast<CGolfLogicCTP*>(logic.get()) != nullptr, !loggedIn);
    }
    // The link is a global object: its login and round would otherwise carry over into later
    // tests.
    gOnlineGolfLink.mLoggedIn = false;
    gOnlineGolfLink.mRoundId = 0;

    Game_Shutdown();
    ShaderClass_DeleteAll();
    EXPECT_NE(gGolfOnline, &gOnlineGolfLink);
    EXPECT_FALSE(GolfLogic_IsOnline());

    gLegacyStart = false;
    gForceTestProvider = false;
    gSettings = GameSettings();
    // The paths and the game log outlive the test but its folder does not, so they are turned away
    // from it before the end.
    Zek::SetDataPaths("", "");
    gGameLog.Open(nullptr);
}

// The program's screens: the lobby for its class, the screens' own states for theirs.
TEST(OnlineWiringGame, TheScreensMakeTheOnlineLobby)
{
    IGameScreens& screens = OnlineWiring_Screens();
    // The caller owns the state it gets. The second and third arguments become its name and its
    // GUI file, as the checks below show.
    std::unique_ptr<CState> lobby(screens.CreateState("CState_OnlineWEB", "OnlineMenu", "online_web.gui"));
    ASSERT_NE(dynamic_cast<CState_OnlineWEB*>(lobby.get()), nullptr);
    EXPECT_STREQ(lobby->mName.GetBuffer(), "OnlineMenu");
    EXPECT_STREQ(lobby->mGuiFile.GetBuffer(), "online_web.gui");
    std::unique_ptr<CState> menu(screens.CreateState("CState_MainMenu", "MainMenu", "mainmenu.gui"));
    EXPECT_NE(menu, nullptr);
    // An unknown class name and a null one both give null, so a caller has to check the result.
    EXPECT_EQ(screens.CreateState("CState_Nothing", "Nothing", ""), nullptr);
    EXPECT_EQ(screens.CreateState(nullptr, "Nothing", ""), nullptr);
}

// From the start the web view host is the golf play's web view; the shutdown stops it (its thread joined)
// and leaves the silent one.
TEST(OnlineWiringGame, TheShutdownStopsTheWebView)
{
    ScratchDir folder("zel_online_wiring_web_");
    setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
    Zek::SetDataPaths("", (folder.Path() + "/").c_str());
    gForceTestProvider = true;
    gSettings.Hardware = HARDWARE_PC;
    // Must come before Game_Init, which makes its states through these screens; that is how
    // "OnlineMenu" can be found below.
    Game_SetScreens(&OnlineWiring_Screens());

    ASSERT_TRUE(Game_Init(nullptr));
    EXPECT_EQ(gWebGui, static_cast<CWebGui*>(&gWebViewHost));
    EXPECT_NE(dynamic_cast<CState_OnlineWEB*>(gStateManager.FindState("OnlineMenu")), nullptr);
    // The pointer is used again after Game_Shutdown, so the kit has to outlive the shutdown.
    CWebKitHeadless* kit = new CWebKitHeadless();
    gWebViewHost.SetKit(kit);
    // No page has to load: the test needs only a started host.
    gWebViewHost.Start("http://127.0.0.1:1/lobby", &gStateManager);
    // Without this, the check after the shutdown would also pass for a host that had never
    // started.
    ASSERT_TRUE(gWebViewHost.IsStarted());

    Game_Shutdown();
    ShaderClass_DeleteAll();
    EXPECT_FALSE(gWebViewHost.IsStarted());
    EXPECT_FALSE(kit->IsCreated()) << "the web thread ended its engine";
    EXPECT_NE(gWebGui, static_cast<CWebGui*>(&gWebViewHost));

    Game_SetScreens(nullptr);
    gHealthChecksOn = false;
    gForceTestProvider = false;
    gSettings = GameSettings();
    Zek::SetDataPaths("", "");
    gGameLog.Open(nullptr);
}
