// The golf logic's in-game settings page: the document it loads and prepares, when the page opens, where its
// clicks go while it is open, and Back, which reads the edit boxes, closes the page and saves.

#include "game/golf/play/GolfSettingsPage.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/WebGui.h"

#include "engine/framework/Input.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrame.h"

#include "tests/engine/gui/GuiTestSupport.h"
#include "tests/game/golf/play/GolfLogicTestSupport.h"
#include "tests/support/Built.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

class CTestLogic : public CGolfLogic
{
public:
    void GameStep(float) override {}
};

// Records what the logic asks of the page.
class RecordingPage : public IGolfSettingsPage
{
public:
    void Init(Zek::CGui* gui) override { calls.push_back(gui ? "Init" : "Init(null)"); }
    void HandleClick(Zek::CGuiFrame* frame) override
    {
        calls.push_back("Click " + std::string(frame->GetName().GetBuffer()));
    }
    void ReadEditBoxes(Zek::CGuiFrame*) override { calls.push_back("ReadEditBoxes"); }
    void Save() override { calls.push_back("Save"); }
    void PlayClick() override { calls.push_back("PlayClick"); }
    std::vector<std::string> calls;
};

constexpr float kFrame = 1.0f / 60.0f;

class GolfSettingsPageTest : public GuiFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Built("content_parvane/guis/HV/settings.gui"));
        GuiFixture::SetUp();
        GolfHud_Set(&mHud);
        GolfSettingsPage_Set(&mPage);
        GameMode = GAMEMODE_COURSE;
    }
    void TearDown() override
    {
        if (!std::filesystem::exists("content_parvane/guis/HV/settings.gui"))
            return;
        mLogic.FreeSettingsGui();
        GolfSettingsPage_Set(nullptr);
        GolfHud_Set(nullptr);
        gGolfLogic = nullptr;
        GameMode = GAMEMODE_COURSE;
        GuiFixture::TearDown();
    }

    Zek::CGuiFrame* Page(const char* name) const
    {
        Zek::CGui* gui = mLogic.GetSettingsGui();
        return gui ? gui->FindFrame(name, Zek::GUI_ANY, false) : nullptr;
    }
    // A click on a frame of the page as its document queues it, then one frame of the logic.
    void ClickPage(const char* name)
    {
        Zek::CGuiFrame* frame = Page(name);
        ASSERT_NE(frame, nullptr) << name;
        mLogic.GetSettingsGui()->PushEvent(Zek::GuiEvent(frame, Zek::GUI_EVENT_CLICK));
        mLogic.UpdateSettingsGui(kFrame);
    }

    CGolfHudRecorder mHud;
    RecordingPage mPage;
    CTestLogic mLogic;
    Zek::CGui mGameGui;
};

TEST_F(GolfSettingsPageTest, TheRoundsCopyOfThePageIsPreparedAndFilled)
{
    struct Case
    {
        int mode;
        bool handShown;
    };
    for (const Case& c : {Case{GAMEMODE_COURSE, false}, Case{GAMEMODE_RANGE, true}, Case{GAMEMODE_NONE, true}})
    {
        GameMode = c.mode;
        mPage.calls.clear();
        mLogic.LoadSettingsGui(&mGameGui);
        ASSERT_NE(mLogic.GetSettingsGui(), nullptr);
        EXPECT_EQ(mPage.calls, std::vector<std::string>{"Init"});
        EXPECT_FALSE(mLogic.mSettingsOpen);
        EXPECT_EQ(Page("Handness")->IsVisible(), c.handShown) << c.mode;
        EXPECT_FALSE(Page("BKG")->IsVisible());
        EXPECT_FALSE(Page("Desktop")->HasFlag(Zek::GFF_DRAWS));
        for (const char* hidden : {"OffsetIndicator", "OffsetIndicatorBkg", "OffsetIndicatorLeft",
                                   "OffsetIndicatorBkgLeft", "BFHW_Frame", "ButtonBFCalibrate", "ButtonBFBrightness"})
            EXPECT_FALSE(Page(hidden)->IsVisible()) << hidden;
        EXPECT_FALSE(Page("OffsetSetting")->FindChild("Text", Zek::GUI_ANY)->IsVisible());
        EXPECT_FALSE(Page("OffsetSettingLeft")->FindChild("Text", Zek::GUI_ANY)->IsVisible());
        EXPECT_FALSE(Page("EditBox_IP")->GetParent()->IsVisible());
        EXPECT_TRUE(Page("LinkText")->IsVisible());
    }
}

TEST_F(GolfSettingsPageTest, ClicksGoToThePageWhileItIsOpenAndBackSaves)
{
    gGolfLogic = &mLogic;
    mLogic.LoadSettingsGui(&mGameGui);
    mPage.calls.clear();

    mLogic.OnGuiEvent("Settings", Zek::GUI_EVENT_CLICK);
    ASSERT_TRUE(mLogic.mSettingsOpen);
    ClickPage("CheckBoxMetric");
    EXPECT_FALSE(mGameGui.IsInputEnabled()) << "the round's buttons wait while the page is open";
    // Drawn over the round, the page hides the online round's web page from the player, and from his input.
    CWebGuiRecorder web;
    WebGui_Set(&web);
    mLogic.DrawOverlay();
    EXPECT_EQ(web.mDrawnOver, 1);
    WebGui_Set(nullptr);
    // A click the game document queued (the round's own buttons) does nothing while the page is open.
    mLogic.OnGuiEvent("Exit", Zek::GUI_EVENT_CLICK);
    EXPECT_STREQ(mHud.GetConfirmKind(), "");
    ClickPage("Frame_Back");
    EXPECT_EQ(mPage.calls,
              (std::vector<std::string>{"Click CheckBoxMetric", "Click Frame_Back", "ReadEditBoxes", "Save"}));
    EXPECT_FALSE(mLogic.mSettingsOpen);
    WebGui_Set(&web);
    mLogic.DrawOverlay();
    EXPECT_EQ(web.mDrawnOver, 1) << "a closed page hides nothing";
    WebGui_Set(nullptr);

    // A press on the open page clicks, once; opening it does not.
    mLogic.OnGuiEvent("Settings", Zek::GUI_EVENT_CLICK);
    mPage.calls.clear();
    mLogic.UpdateSettingsGui(kFrame);
    EXPECT_TRUE(mPage.calls.empty());
    mLogic.GetSettingsGui()->SetTimeSinceLastPress(0.0f);
    mLogic.UpdateSettingsGui(kFrame);
    mLogic.UpdateSettingsGui(kFrame);
    EXPECT_EQ(mPage.calls, std::vector<std::string>{"PlayClick"});
    ClickPage("Frame_Back");

    // The web page's command opens it too.
    mLogic.OnWebCommand(WEBCMD_OPEN_SETTINGS);
    mLogic.Update(kFrame);
    EXPECT_TRUE(mLogic.mSettingsOpen);
}

// While "Leave the round?" is open it is answered first: the round takes no click of its documents but the
// question's "Yes" and "No", so no page opens over it and no panel under it acts; answered "No", they do again.
TEST_F(GolfSettingsPageTest, WhileTheLeaveQuestionIsOpenTheRoundTakesOnlyItsAnswers)
{
    gGolfLogic = &mLogic;
    mLogic.LoadSettingsGui(&mGameGui);
    mLogic.HandleGuiEvent("Exit", Zek::GUI_EVENT_CLICK);
    ASSERT_STREQ(mHud.GetConfirmKind(), "exit");
    for (const char* click : {"Settings", "SettingsFrame", "OpenHelp", "CloseShotdata", "HitZone", "Exit"})
    {
        SCOPED_TRACE(click);
        EXPECT_FALSE(mLogic.TakesGuiEvent(click));
        mLogic.HandleGuiEvent(click, Zek::GUI_EVENT_CLICK);
        EXPECT_FALSE(mLogic.mSettingsOpen);
        EXPECT_STREQ(mHud.GetConfirmKind(), "exit");
    }
    EXPECT_TRUE(mLogic.TakesGuiEvent("Confirm_Ok"));
    EXPECT_TRUE(mLogic.TakesGuiEvent("ButtonErrorOk"));
    mLogic.HandleGuiEvent("Confirm_Cancel", Zek::GUI_EVENT_CLICK);
    EXPECT_STREQ(mHud.GetConfirmKind(), "");
    EXPECT_FALSE(mLogic.IsExitRequested());
    mLogic.HandleGuiEvent("Settings", Zek::GUI_EVENT_CLICK);
    EXPECT_TRUE(mLogic.mSettingsOpen);
    ClickPage("Frame_Back");
}

TEST_F(GolfSettingsPageTest, APageThatDidNotLoadNeverHoldsTheRound)
{
    gGolfLogic = &mLogic;
    mLogic.FreeSettingsGui();
    mLogic.OnGuiEvent("SettingsFrame", Zek::GUI_EVENT_CLICK);
    mLogic.UpdateSettingsGui(kFrame);
    EXPECT_FALSE(mLogic.mSettingsOpen);
    mLogic.OnGuiEvent("Exit", Zek::GUI_EVENT_CLICK);
    EXPECT_STREQ(mHud.GetConfirmKind(), "exit");
}

}  // namespace
