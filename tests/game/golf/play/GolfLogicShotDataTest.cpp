// The game mode's shot-data document: which panel a launch monitor gets, and the document's life from the
// load to the delete (the HUD's centre panel, its clicks, its drawing).
#include "game/golf/play/GolfLogic.h"

#include "engine/core/ConsoleVar.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrame.h"
#include "game/golf/play/GolfHud.h"
#include "game/shotinput/DataProvider.h"

#include "tests/support/LogCapture.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

extern CConsoleVar shotdata_type_pc;

namespace
{

TEST(ShotDataDocument, EachLaunchMonitorGetsItsPanel)
{
    struct Case
    {
        int hardware;
        int typePc;
        const char* file;  // under content_parvane/guis/HV/, null for none
        int layout;
    };
    const Case cases[] = {
        {HARDWARE_BF, 3, "shotdata_3x3_video.gui", 0},
        {HARDWARE_FV, 0, "shotdata_3x4.gui", 2},
        {HARDWARE_POMELA, 0, "shotdata_3x4.gui", 2},
        {HARDWARE_VASK, 0, "shotdata_3x3.gui", 4},
        {HARDWARE_SARVO, 0, "shotdata_3x3.gui", 3},
        {HARDWARE_KORMLUND, 1, "shotdata_3x3.gui", 3},
        // The test mode and the serial sensor take the console variable's panel.
        {HARDWARE_PC, 0, "shotdata_3x3_video.gui", 0},
        {HARDWARE_PC, 1, "shotdata_zt3.gui", 1},
        {HARDWARE_ZT2, 2, "shotdata_3x4.gui", 2},
        {HARDWARE_PC, 3, "shotdata_3x3.gui", 3},
        {HARDWARE_PC, 4, "shotdata_3x3.gui", 4},
        {HARDWARE_PC, 5, nullptr, 7},
        {HARDWARE_PC, -1, nullptr, 7},
        {42, 0, "shotdata_3x3_video.gui", 0},
        {42, 9, nullptr, 7},
    };
    for (const Case& c : cases)
    {
        int layout = 7;
        const char* file = ShotData_GuiFile(c.hardware, c.typePc, layout);
        SCOPED_TRACE(::testing::Message() << "hardware " << c.hardware << ", shotdata_type_pc " << c.typePc);
        if (!c.file)
        {
            EXPECT_EQ(file, nullptr);
        }
        else
        {
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(std::string(file), std::string("content_parvane/guis/HV/") + c.file);
        }
        EXPECT_EQ(layout, c.layout);
    }
}

class CShotDataLogic : public CGolfLogic
{
public:
    void GameStep(float) override {}
};

// The working folder is a scratch folder holding the three-row panel: a full-screen desktop with the centre
// panel and its close button.
class ShotDataDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(mCwd.Enter("zel_shotdata_"));
        std::filesystem::create_directories("content_parvane/guis/HV");
        std::ofstream("content_parvane/guis/HV/shotdata_3x3.gui")
            << "<Gui Ver=\"7\" Uid=\"50\"><Frame Name=\"Root\" Uid=\"1\"><Keys><Key Pos=\"0 0\" Size=\"1920 1080\"/>"
               "</Keys><Children Count=\"1\">"
               "<Frame Name=\"Desktop\" Uid=\"2\"><Keys><Key Pos=\"0 0\" Size=\"1920 1080\"/></Keys>"
               "<Children Count=\"1\"><Frame Name=\"ShotInfoCenter\" Uid=\"3\"><Keys><Key Pos=\"600 700\" "
               "Size=\"720 300\"/></Keys><Children Count=\"1\"><Frame Name=\"CloseShotdata\" Uid=\"4\"><Keys>"
               "<Key Pos=\"660 240\" Size=\"48 48\"/></Keys></Frame></Children></Frame></Children></Frame>"
               "</Children></Frame></Gui>\n";
        GolfHud_Set(&mHud);
        gGolfLogic = &mLogic;
        gGolfLogicSettings = GolfLogicSettings();
        gGolfLogicSettings.Hardware = HARDWARE_PC;
        shotdata_type_pc.SetInt(4);
        gShotDataLayout = 0;
        mLog.Start();
    }
    void TearDown() override
    {
        mLogic.FreeShotDataGui();
        mLog.Stop();
        gGolfLogic = nullptr;
        GolfHud_Set(nullptr);
        shotdata_type_pc.SetInt(4);
        gShotDataLayout = 0;
        gGolfLogicSettings = GolfLogicSettings();
    }

    ScratchCwd mCwd;
    LogCapture mLog;
    CGolfHudRecorder mHud;
    CShotDataLogic mLogic;
};

TEST_F(ShotDataDocumentTest, TheDocumentLivesFromTheLoadToTheDelete)
{
    mLogic.LoadShotDataGui();
    Zek::CGui* gui = mLogic.GetShotDataGui();
    ASSERT_NE(gui, nullptr) << mLog.Text();
    EXPECT_EQ(gShotDataLayout, 4);
    // The HUD got the centre panel of that document; the desktop over the game's screen draws nothing.
    ASSERT_NE(mHud.mShotInfoCenter, nullptr);
    EXPECT_EQ(mHud.mShotInfoCenter, gui->FindFrame("ShotInfoCenter", Zek::GUI_ANY, false));
    EXPECT_FALSE(gui->FindFrame("Desktop", Zek::GUI_ANY, false)->HasFlag(Zek::GFF_DRAWS));

    // A click on the panel's close button reaches the game mode with the next update.
    Zek::CGuiFrame* close = gui->FindFrame("CloseShotdata", Zek::GUI_ANY, false);
    ASSERT_NE(close, nullptr);
    mLogic.mPanelDismissed = false;
    ASSERT_TRUE(gui->PushEvent(Zek::GuiEvent(close, 0)));
    mLogic.Update(1.0f / 60.0f);
    EXPECT_TRUE(mLogic.mPanelDismissed);
    EXPECT_EQ(gui->GetQueuedEventCount(), 0);

    // A second load replaces the document; the delete leaves the HUD without a panel.
    mLogic.LoadShotDataGui();
    EXPECT_NE(mLogic.GetShotDataGui(), nullptr);
    mLogic.FreeShotDataGui();
    EXPECT_EQ(mLogic.GetShotDataGui(), nullptr);
    EXPECT_EQ(mHud.mShotInfoCenter, nullptr);
}

TEST_F(ShotDataDocumentTest, WithoutAPanelTheRoundGoesOnWithoutOne)
{
    struct Case
    {
        int typePc;
        const char* logLine;
        int layout;  // gShotDataLayout after the load (3 before it)
    };
    const Case cases[] = {
        // No panel for this test-mode choice: the layout stays.
        {9, "No shot-data panel for hardware type 0 with shotdata_type_pc 9", 3},
        // The document is not there (or not readable): the layout names the panel, which is missing.
        {2, "Could not load the shot-data panel 'content_parvane/guis/HV/shotdata_3x4.gui'", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typePc);
        gShotDataLayout = 3;
        shotdata_type_pc.SetInt(c.typePc);
        mHud.SetShotInfoCenter(nullptr);
        mLogic.LoadShotDataGui();
        EXPECT_EQ(mLogic.GetShotDataGui(), nullptr);
        EXPECT_EQ(mHud.mShotInfoCenter, nullptr);
        EXPECT_EQ(gShotDataLayout, c.layout);
        EXPECT_TRUE(mLog.Has(c.logLine)) << mLog.Text();
        // Nothing to update, draw or give input to.
        mHud.mShotDataShown = true;
        mLogic.Update(1.0f / 60.0f);
        mLogic.DrawShotDataGui();
        mHud.mShotDataShown = false;
    }
}

}  // namespace
