// The settings page and the settings screen on the document the game ships ("settings.gui", made by
// guigen): what the page shows from the settings, what each click changes, and what only the screen does
// (the launch monitor, the program path, the contest shot count, leaving and quitting).

#include "game/screens/SettingsState.h"
#include "game/screens/MenuFrames.h"
#include "game/screens/SettingsPage.h"

#include "game/golf/ball/PlayerBall.h"
#include "game/golf/play/StrokeReport.h"
#include "game/shotinput/ClubTable.h"
#include "game/shotinput/DataProvider.h"
#include "game/shotinput/ShotInputSettings.h"

#include "engine/core/PlatformShell.h"
#include "engine/core/Xml.h"
#include "engine/gui/GuiFrameControls.h"

#include "tests/game/screens/MenuTestSupport.h"
#include "tests/support/Built.h"

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>

namespace
{

// Stands in for the launching of outside programs, so the bug-report and program-path tests start
// no real browser or dialog. A test fills in what is found and what a run returns before it
// clicks, then reads the recorded argument lists afterwards.
class FakeSpawner : public IProgramSpawner
{
public:
    std::string Find(const char* program) override
    {
        // The test is for the key, not for the stored bool, so an entry set to false would still
        // count as installed. With "xdg-open" entered the result is "/fake/bin/xdg-open"; a
        // program that was not entered gives an empty string.
        return installed.count(program) ? "/fake/bin/" + std::string(program) : std::string();
    }
    int Run(const std::string&, const std::vector<std::string>& argv, std::string* output) override
    {
        runs.push_back(argv);
        // The caller may pass null when it does not want the output, so the answer is written
        // behind this check. The answer goes out whatever the status is; the two are set
        // independently.
        if (output)
            *output = answer;
        return status;
    }
    std::map<std::string, bool> installed;
    std::vector<std::vector<std::string>> runs;
    std::string answer;
    int status = 0;
};

// Stands in for a launch monitor's provider. It keeps the float parameters in the order they
// arrive and counts the shutdowns, so tests can check both the sequence a button sends and that
// quitting shuts the provider down once.
class FakeProvider : public IDataProviderInterface
{
public:
    bool Init() override { return true; }
    void DeInit() override { ++deInits; }
    void Update(float) override {}
    bool SetParam(const Zek::CStr&, const Zek::CStr&) override { return true; }
    bool SetFloatParam(const Zek::CStr& name, const float* value) override
    {
        // Stores the value behind the pointer and a string built from the name, so the record
        // stays valid after the call returns. The pointer is read without a check and must not be
        // null.
        floats.emplace_back(name.GetBuffer(), *value);
        return true;
    }
    // Leaves the three integers as the caller set them. The text differs from the keyboard test
    // mode's name, which lets the status row test tell whose text is shown.
    void GetStatusText(Zek::CStr& text, int&, int&, int&) override { text = "Ready to hit"; }
    int deInits = 0;
    std::vector<std::pair<std::string, float>> floats;
};

class OnlineStandIn : public IGolfOnline
{
public:
    bool IsLoggedIn() const override { return true; }
};

class SettingsStateTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        char folder[4096] = {};
        ASSERT_NE(getcwd(folder, sizeof(folder)), nullptr);
        // The path is made absolute from the working directory as it is before the base set-up
        // runs, so it keeps naming the same file if the directory changes later.
        mDocument = std::string(folder) + "/content_parvane/guis/HV/settings.gui";
        // A failed assertion leaves SetUp here, before the base set-up and the globals below.
        // GoogleTest then skips the test body but still calls TearDown, which has to cope with
        // that half-done state.
        ASSERT_TRUE(Built(mDocument));
        MenuFixture::SetUp();
        ClubTable_Build(gClubBags);
        // The spawner and the provider are members of this fixture, and the globals merely point
        // to them. TearDown must clear both pointers before the fixture is destroyed.
        Platform_SetSpawner(&mSpawner);
        gDataProvider = &mProvider;
        gForceTestProvider = false;
        gLegacyStart = true;
        gShotInputSettings.BFPath = "C:/old/SwingBetterPrizm.exe";
        gMasterDrag = 1.0f;
        // The pause before closing is shared by all instances of the state, so it is set to zero
        // here to keep the quit test from waiting, and TearDown puts back 5000.
        CState_Settings::sQuitPauseMs = 0;
    }
    void TearDown() override
    {
        // Matches the early exits of SetUp: with no path, or no document at that path, the base
        // set-up never ran and there is nothing to undo.
        if (mDocument.empty() || !std::filesystem::exists(mDocument))
            return;
        // The screen is left first, while the provider and the spawner are still registered, so
        // whatever it does on the way out still finds them.
        Leave();
        gDataProvider = nullptr;
        Platform_SetSpawner(nullptr);
        GolfOnline_Set(nullptr);
        gForceTestProvider = false;
        gMasterDrag = 1.0f;
        CState_Settings::sQuitPauseMs = 5000;
        MenuFixture::TearDown();
    }

    // Opens the screen afresh, leaving any earlier one first, so a test can change the settings
    // and call it again within one body. Settings that Init is to pick up must be assigned before
    // the call. The returned pointer is the same object as mState, typed for calls the base class
    // does not offer.
    CState_Settings* EnterSettings()
    {
        Leave();
        auto* state = new CState_Settings("Settings", mDocument.c_str());
        mState = state;
        // An EXPECT rather than an ASSERT, because GoogleTest's fatal assertions return without a
        // value and so cannot be used in a function that returns a pointer.
        EXPECT_TRUE(state->Init());
        state->Update(kFrame);
        return state;
    }
    // Reads a frame's text in a form that is easy to compare. A frame that is not found gives
    // "<missing>", so the comparison fails with a readable message instead of a null access, and a
    // null text reads as empty.
    std::string Text(const char* name) const
    {
        Zek::CGuiFrame* frame = Find(name);
        if (!frame)
            return "<missing>";
        // An edit box keeps its characters in a child text frame named "Text", so the box's own
        // text is not what the player sees.
        if (frame->GetType() == Zek::GUI_EDITBOX)
            return frame->FindChild("Text", Zek::GUI_TEXT)->GetText();
        return frame->GetText() ? frame->GetText() : "";
    }
    bool Checked(const char* name) const { return Find(name) && Find(name)->IsChecked(); }
    // Asks the named frame alone and does not look at its parents; shownInTree in the browse test
    // does that walk. A frame that is not found counts as not visible.
    bool Visible(const char* name) const { return Find(name) && Find(name)->IsVisible(); }
    // The click as the GUI delivers it: a check box changes its state first, then the event arrives.
    void Toggle(const char* name)
    {
        auto* box = static_cast<Zek::CGuiFrame_CheckBox*>(Find(name));
        // A fatal assertion in a helper ends the helper, not the test that called it, so the test
        // goes on after a failure here.
        ASSERT_NE(box, nullptr) << name;
        ASSERT_EQ(box->GetType(), Zek::GUI_CHECKBOX) << name;
        // A box in a group works as a radio button: a click sets it and a second click cannot
        // clear it. A box with group 0 simply flips.
        if (box->GetGroup() != 0)
            box->SetChecked(true);
        else
            box->SetFlag(Zek::GFF_CHECKED, !box->IsChecked());
        ClickFrame(box);
    }
    // Enters text as a player would: the box gets the text, then the change event is queued and
    // one update lets the screen react, for example by correcting the shot count. The contest test
    // expects "7" right after a box that showed "1", so it counts on the paste replacing the old
    // text.
    void Type(const char* name, const char* text)
    {
        Zek::CGuiFrame* box = Find(name);
        ASSERT_NE(box, nullptr) << name;
        static_cast<Zek::CGuiFrame_EditBox*>(box)->Paste(text);
        mState->mGui->PushEvent(Zek::GuiEvent(box, Zek::GUI_EVENT_EDIT_CHANGED));
        mState->Update(kFrame);
    }
    // Looks a child up through its parent, which is needed for the contest player frames: they
    // hold boxes of the same name, such as "EditBoxCTPName". Gives null when the parent is not
    // found.
    Zek::CGuiFrame* In(const char* parent, const char* child) const
    {
        Zek::CGuiFrame* p = Find(parent);
        return p ? p->FindChild(child, Zek::GUI_ANY) : nullptr;
    }

    std::string mDocument;
    FakeSpawner mSpawner;
    FakeProvider mProvider;
};

TEST_F(SettingsStateTest, TheDistanceTableWrapsAndShowsTheSevenIron)
{
    struct Case
    {
        int table;
        int unit;
        const char* click;  // null: only Init
        int expectTable;
        const char* expectText;
    };
    // The clicks wrap around five tables, 4 to 0 and 0 to 4, while a stored value out of range is
    // pulled to the nearest end by Init: 9 becomes 4 and -7 becomes 0. Unit 1 shows metres and 0
    // yards, so the first two rows name one distance: 104 m / 0.9144 is 113.7, shown as 114 yd.
    const Case cases[] = {
        {4, 1, "NextDistTable", 0, "I 7: 104 m"}, {4, 0, "NextDistTable", 0, "I 7: 114 yd"},
        {0, 1, "PrevDistTable", 4, "I 7: 173 m"}, {1, 1, "NextDistTable", 2, "I 7: 134 m"},
        {9, 1, nullptr, 4, "I 7: 173 m"},         {-7, 1, nullptr, 0, "I 7: 104 m"},
    };
    for (const Case& c : cases)
    {
        gSettings.DistTable = c.table;
        gSettings.DistUnit = c.unit;
        EnterSettings();
        if (c.click)
            Click(c.click);
        EXPECT_EQ(gSettings.DistTable, c.expectTable) << c.table << " " << (c.click ? c.click : "");
        EXPECT_EQ(Text("DistTable"), c.expectText) << c.table << " " << (c.click ? c.click : "");
    }
}

TEST_F(SettingsStateTest, TheUnitBoxesShowAndSetTheDistanceUnit)
{
    struct Shown
    {
        int unit;
        bool japanese;
        const char* checked;
    };
    // The Japanese flag counts just when the unit is 0: with unit 1 the metric box is ticked
    // whether the flag is set or not.
    for (const Shown& s : {Shown{1, false, "CheckBoxMetric"}, Shown{1, true, "CheckBoxMetric"},
                           Shown{0, true, "CheckBoxJapanese"}, Shown{0, false, "CheckBoxImperial"}})
    {
        gSettings.DistUnit = s.unit;
        gSettings.DistUnitJapanese = s.japanese;
        EnterSettings();
        for (const char* box : {"CheckBoxMetric", "CheckBoxImperial", "CheckBoxJapanese"})
            EXPECT_EQ(Checked(box), std::string(box) == s.checked) << box << " " << s.unit << s.japanese;
    }

    struct Clicked
    {
        const char* box;
        int unit;
        bool japanese;
    };
    // Starts with the flag set, and the unit is still 0 from the last row above, so the first
    // click on the metric box has to change both values.
    gSettings.DistUnitJapanese = true;
    gSettings.DistTable = 1;
    EnterSettings();
    // The order matters: each click starts from what the one before left, and the last returns to
    // metric so that the text below is in metres.
    for (const Clicked& c : {Clicked{"CheckBoxMetric", 1, false}, Clicked{"CheckBoxJapanese", 0, true},
                             Clicked{"CheckBoxImperial", 0, false}, Clicked{"CheckBoxMetric", 1, false}})
    {
        Toggle(c.box);
        EXPECT_EQ(gSettings.DistUnit, c.unit) << c.box;
        EXPECT_EQ(gSettings.DistUnitJapanese, c.japanese) << c.box;
    }
    // The 7-iron's text follows the unit at once.
    EXPECT_EQ(Text("DistTable"), "I 7: 120 m");
    // No screen is opened anew here, so the text must be rebuilt by the click itself: 120 m /
    // 0.9144 is 131.2, shown as 131 yd.
    Toggle("CheckBoxImperial");
    EXPECT_EQ(Text("DistTable"), "I 7: 131 yd");
}

TEST_F(SettingsStateTest, TheAltitudeBoxesSetTheDrag)
{
    // The boxes are numbered from 1 and the setting from 0, so altitude 4 ticks "Condition5".
    gSettings.Altitude = 4;
    EnterSettings();
    EXPECT_TRUE(Checked("Condition5"));
    EXPECT_FALSE(Checked("Condition1"));
    struct Case
    {
        const char* box;
        int altitude;
        float drag;
    };
    // The expected values follow 1 - 0.05 * altitude: 2 gives 0.9 and 8 gives 0.6. Going from
    // "Condition3" back to "Condition1" must return to exactly 1.0, which shows that the drag is
    // set from the altitude and does not build up over clicks.
    for (const Case& c : {Case{"Condition3", 2, 0.9f}, Case{"Condition1", 0, 1.0f}, Case{"Condition9", 8, 0.6f}})
    {
        Toggle(c.box);
        EXPECT_EQ(gSettings.Altitude, c.altitude) << c.box;
        EXPECT_FLOAT_EQ(gMasterDrag, c.drag) << c.box;
    }
}

TEST_F(SettingsStateTest, TheSteppersWrapOrStopAtTheirEnds)
{
    // The starting values sit at or next to an end, so one or two clicks reach the edge. The shot
    // data wraps between 0 and 3, while the ball type stops at 3 and the shot shape at 0.
    gSettings.ShowShotData = 0;
    gSettings.DefaultBallType = 2;
    gSettings.DefaultShotShape = 0;
    EnterSettings();
    EXPECT_EQ(Text("ShotDataText"), "$$SD_NO");
    Click("ShotDataPrev");
    EXPECT_EQ(gSettings.ShowShotData, 3);
    EXPECT_EQ(Text("ShotDataText"), "$$SD_STAY");
    Click("ShotDataNext");
    EXPECT_EQ(gSettings.ShowShotData, 0);

    // Unlike the round options, the ball type reaches "No Ball" here; then it stays.
    Click("NextBallType");
    EXPECT_EQ(Text("BallTypeText"), "No Ball");
    Click("NextBallType");
    EXPECT_EQ(gSettings.DefaultBallType, 3);
    Click("PrevShotShape");
    EXPECT_EQ(gSettings.DefaultShotShape, 0);
    EXPECT_EQ(Text("ShotShapeText"), "Low");

    // A value outside the table from the file shows (and becomes) its nearest end.
    gSettings.ShowShotData = 7;
    EnterSettings();
    EXPECT_EQ(Text("ShotDataText"), "$$SD_STAY");
    EXPECT_EQ(gSettings.ShowShotData, 3);
}

TEST_F(SettingsStateTest, TheOffsetsStepWithoutLimitAndMoveTheirMarkers)
{
    // The two offsets have their own buttons, text and marker. A click moves one by 0.01, 0.50 to
    // 0.51 and -0.25 to -0.26, and the marker's x position equals the offset itself.
    gSettings.OffsetScreen = 0.5f;
    gSettings.OffsetScreen_L = -0.25f;
    EnterSettings();
    EXPECT_EQ(Text("OffsetText"), "$$Right: 0.50");
    EXPECT_EQ(Text("OffsetText_L"), "$$Left: -0.25");
    Click("OffsetRight");
    Click("OffsetLeft_L");
    EXPECT_FLOAT_EQ(gSettings.OffsetScreen, 0.51f);
    EXPECT_FLOAT_EQ(gSettings.OffsetScreen_L, -0.26f);
    EXPECT_EQ(Text("OffsetText"), "$$Right: 0.51");
    EXPECT_FLOAT_EQ(Find("OffsetIndicator")->GetPosKey().x, 0.51f);
    EXPECT_FLOAT_EQ(Find("OffsetIndicatorLeft")->GetPosKey().x, -0.26f);
}

TEST_F(SettingsStateTest, TheCheckBoxesChangeTheirSettings)
{
    // Starts from default settings, because the first rows of the table expect the opposite of a
    // default and would fail on values changed earlier.
    gSettings = GameSettings();
    EnterSettings();
    struct Case
    {
        const char* box;
        bool GameSettings::*setting;
        bool expected;
    };
    // The rows run on one open screen, so order counts. The first six flip a default; the rest
    // name a fixed result, and pairs such as "CheckBoxViewFromBall" and "CheckBoxViewFromBehind"
    // set the same setting to true and then to false.
    const Case cases[] = {
        {"CheckBoxGrid", &GameSettings::ShowGrid, !GameSettings().ShowGrid},
        {"CheckBoxMinimap", &GameSettings::ShowMinimap, !GameSettings().ShowMinimap},
        {"CheckBoxShotTrace", &GameSettings::ShowShotTrace, !GameSettings().ShowShotTrace},
        {"CheckBoxMulligan", &GameSettings::AllowMulligan, !GameSettings().AllowMulligan},
        {"CheckBoxRoughReduction", &GameSettings::RoughReduction, !GameSettings().RoughReduction},
        {"CheckBoxUseCTPMarker", &GameSettings::EnableCTPMarkers, !GameSettings().EnableCTPMarkers},
        {"CheckBoxViewFromBall", &GameSettings::ViewFromBall, true},
        {"CheckBoxViewFromBehind", &GameSettings::ViewFromBall, false},
        {"CheckBoxFairwayWood", &GameSettings::DriverFromTee, false},
        {"CheckBoxLeft", &GameSettings::DefaultHandRight, false},
        {"CheckBoxCamHybrid", &GameSettings::CamModeHybrid, true},
        {"CheckBoxCamStatic", &GameSettings::CamModeFollow, false},
    };
    for (const Case& c : cases)
    {
        Toggle(c.box);
        EXPECT_EQ(gSettings.*(c.setting), c.expected) << c.box;
    }
    // Kept out of the table because this setting is a number with more than two values, which a
    // pointer to a bool member cannot name.
    Toggle("CheckBoxKillboxDynamic");
    EXPECT_EQ(gSettings.ShowKillbox, 2);
    // The in-game page's hardware boxes change nothing; the screen's own do (below).
    Toggle("CheckBoxCamFollow");
    EXPECT_TRUE(gSettings.CamModeFollow);
    EXPECT_FALSE(gSettings.CamModeHybrid);
}

TEST_F(SettingsStateTest, TheTabsShowOnePage)
{
    EnterSettings();
    EXPECT_TRUE(Visible("FrameSystem"));
    EXPECT_FALSE(Visible("FrameGame"));
    EXPECT_FALSE(Visible("FrameRestart"));
    // The system page is open at the start, so its tab comes last: by then another page is showing
    // and the click really has to bring it back.
    const char* const tabs[4][2] = {{"CheckBoxGame", "FrameGame"},
                                    {"CheckBoxView", "FrameView"},
                                    {"CheckBoxShotData", "FrameShotData"},
                                    {"CheckBoxSystem", "FrameSystem"}};
    for (const auto& tab : tabs)
    {
        Toggle(tab[0]);
        for (const char* page : {"FrameSystem", "FrameGame", "FrameView", "FrameShotData"})
            EXPECT_EQ(Visible(page), std::string(page) == tab[1]) << tab[0] << " " << page;
    }
}

TEST_F(SettingsStateTest, TheTestProviderWordHidesTheHardwareBoxes)
{
    const char* const hardware[] = {"CheckBoxBF",  "TextBF",           "CheckBoxFV",     "TextFV",
                                    "CheckBoxZT2", "CheckBoxFoamball", "CheckBoxPomela", "CheckBoxVask",
                                    "TextPomela",  "CheckBoxSarvo",    "TextSarvo"};
    gSettings.Hardware = HARDWARE_POMELA;  // the foam ball shows for it
    EnterSettings();
    EXPECT_TRUE(Visible("CheckBoxBF"));
    EXPECT_TRUE(Visible("CheckBoxFoamball"));
    EXPECT_TRUE(Visible("FoamRow"));
    gForceTestProvider = true;
    EnterSettings();
    for (const char* frame : hardware)
        EXPECT_FALSE(Visible(frame)) << frame;
    EXPECT_EQ(Text("TextStatus"), "$$c_KeyboardTestMode");
    // No launch monitor is a choice in the test mode: their rows go, labels and all; so does the ball's.
    for (const char* row : {"HardwareRow", "HardwareRow2", "FoamRow", "CheckBoxKormlund"})
        EXPECT_FALSE(Visible(row)) << row;
    // Without a foam ball to choose the ball's row goes too, and comes back with a launch monitor that has one.
    gForceTestProvider = false;
    gSettings.Hardware = HARDWARE_SARVO;
    EnterSettings();
    EXPECT_TRUE(Visible("HardwareRow"));
    EXPECT_FALSE(Visible("FoamRow"));
}

// The status row says what the round's status bar says: the keyboard test mode by its name, whatever its
// provider reports; a launch monitor's own status as it reports it.
TEST_F(SettingsStateTest, TheStatusRowNamesTheKeyboardTestModeAsTheStatusBarDoes)
{
    struct Case
    {
        int hardware;
        bool testWord;
        const char* status;
    };
    // The provider answers "Ready to hit" in all three rows. The keyboard mode's name must win in
    // the first because of the chosen hardware, and in the second because of the forced test
    // provider although a launch monitor is chosen.
    const Case cases[] = {{HARDWARE_PC, false, "$$c_KeyboardTestMode"},
                          {HARDWARE_SARVO, true, "$$c_KeyboardTestMode"},
                          {HARDWARE_SARVO, false, "Ready to hit"}};
    for (const Case& c : cases)
    {
        gSettings.Hardware = c.hardware;
        gForceTestProvider = c.testWord;
        EnterSettings();
        EXPECT_EQ(Text("TextStatus"), c.status) << c.hardware << " " << c.testWord;
    }
}

// Without the companion program the two platforms' boxes are greyed, and the note under the page says why;
// another launch monitor chosen meanwhile puts the restart note in its place.
TEST_F(SettingsStateTest, WithoutTheCompanionProgramThePlatformBoxesAreDisabledAndSayWhy)
{
    gSettings.Hardware = HARDWARE_PC;
    SettingsPage_KnowCompanionProgram(false);
    EnterSettings();
    EXPECT_FALSE(Find("CheckBoxPomela")->HasFlag(Zek::GFF_ENABLED));
    EXPECT_FALSE(Find("CheckBoxVask")->HasFlag(Zek::GFF_ENABLED));
    EXPECT_TRUE(Visible("FrameCompanion"));
    EXPECT_EQ(Text("CompanionText"), "$$set_companion_missing");
    Click("CheckBoxFV");
    EXPECT_TRUE(Visible("FrameRestart"));
    EXPECT_FALSE(Visible("FrameCompanion")) << "one note at a time in its place";
    // The keyboard test mode offers no launch monitor: nothing greyed is shown, and nothing said of it.
    gForceTestProvider = true;
    EnterSettings();
    EXPECT_FALSE(Visible("CheckBoxPomela"));
    EXPECT_FALSE(Visible("FrameCompanion"));
    gForceTestProvider = false;
    // The program's file and the page's knowledge of it are both set up before the screen is
    // entered again, so the boxes are judged on the new state.
    WriteWholeFile(mCwd.Path() + "/Quorsen.exe", "");
    SettingsPage_KnowCompanionProgram(true);
    EnterSettings();
    EXPECT_TRUE(Find("CheckBoxPomela")->HasFlag(Zek::GFF_ENABLED));
    EXPECT_TRUE(Find("CheckBoxVask")->HasFlag(Zek::GFF_ENABLED));
    EXPECT_FALSE(Visible("FrameCompanion"));
}

TEST_F(SettingsStateTest, TheBallFlightButtonsSendTheirParameters)
{
    gSettings.Hardware = HARDWARE_BF;
    EnterSettings();
    EXPECT_TRUE(Visible("FrameBFResetStance"));
    Click("ButtonResetStance");
    Click("ButtonBFCalibrate");
    // The vectors are compared element by element, so order is part of the check: the stance's
    // normal (0, 1, 0), then its direction (0, 0, 1), then "stance_done" to close the set. The
    // last entry comes from the second button.
    const std::vector<std::pair<std::string, float>> expected = {
        {"stance_nrm_x", 0.0f}, {"stance_nrm_y", 1.0f}, {"stance_nrm_z", 0.0f}, {"stance_dir_x", 0.0f},
        {"stance_dir_y", 0.0f}, {"stance_dir_z", 1.0f}, {"stance_done", 0.0f},  {"calibrate", 0.0f}};
    EXPECT_EQ(mProvider.floats, expected);
    // The high-speed mode belongs to the camera sensor's provider only.
    gSettings.Hardware = HARDWARE_FV;
    Toggle("CheckBoxHiSpeedMode");
    EXPECT_EQ(mProvider.floats.size(), expected.size());
}

TEST_F(SettingsStateTest, ReportBugOpensTheWebPage)
{
    mSpawner.installed["xdg-open"] = true;
    EnterSettings();
    Click("ReportBug");
    // Fatal, because the next line reads the first run and would go past the end of an empty list.
    ASSERT_EQ(mSpawner.runs.size(), 1u);
    // The first argument is the bare program name, not the "/fake/bin/" path that the search
    // returned.
    EXPECT_EQ(mSpawner.runs[0], (std::vector<std::string>{"xdg-open", kBugReportUrl}));
}

TEST_F(SettingsStateTest, ARestartIsAskedOnlyForAnotherLaunchMonitor)
{
    gSettings.Hardware = HARDWARE_FV;
    EnterSettings();
    EXPECT_TRUE(Checked("CheckBoxFV"));
    Toggle("CheckBoxFV");
    EXPECT_FALSE(Visible("FrameRestart"));
    EXPECT_EQ(gSettings.Hardware, HARDWARE_FV);
    Toggle("CheckBoxZT2");
    EXPECT_TRUE(Visible("FrameRestart"));
    EXPECT_EQ(gSettings.Hardware, HARDWARE_ZT2);
    Toggle("CheckBoxFoamball");
    EXPECT_TRUE(gSettings.Foamball);
}

// The rows a set-up does not offer leave no blank band: the shown rows of every page stand one under the
// other with the page's small gaps, in the order of the document, and the restart notice shows under the
// last of them.
TEST_F(SettingsStateTest, HiddenRowsLeaveNoBlankBands)
{
    // What a page shows, top first: the vertical bands of its shown texts and of what draws, merged where
    // they overlap.
    const auto bandsOf = [&](const char* page)
    {
        std::vector<std::pair<int, int>> bands;  // top, bottom (y up)
        // Held in a std::function because the lambda calls itself and so needs a name it can
        // capture. A hidden frame ends the walk, so its children add no bands even if their own
        // flags say visible.
        std::function<void(Zek::CGuiFrame*)> walk = [&](Zek::CGuiFrame* f)
        {
            if (!f->IsVisible())
                return;
            const bool text = f->GetType() == Zek::GUI_TEXT && f->GetText() && f->GetText()[0];
            // A frame other than a text counts if it draws and its colour has some opacity; plain
            // containers and fully transparent frames would otherwise hide a blank band.
            const bool draws = f->GetType() != Zek::GUI_TEXT && f->HasFlag(Zek::GFF_DRAWS) && f->GetColor(1).a > 0;
            if (text || draws)
                bands.emplace_back(f->GetScreenPos().y + f->GetScreenSize().y, f->GetScreenPos().y);
            for (int i = 0; i < f->GetChildCount(); ++i)
                walk(f->GetChild(i));
        };
        // The walk begins at the page's children. A background drawn by the page itself would span
        // the full height and merge everything into one band.
        Zek::CGuiFrame* p = Find(page);
        for (int i = 0; p && i < p->GetChildCount(); ++i)
            walk(p->GetChild(i));
        // The highest top comes first, which lets the merge below compare a band with just the
        // last merged one.
        std::sort(bands.begin(), bands.end(), std::greater<>());
        std::vector<std::pair<int, int>> merged;
        for (const auto& b : bands)
        {
            // With y pointing up, two bands overlap when the next top lies above the last bottom.
            // (100, 80) and (90, 70) become (100, 70); (60, 50) then starts a new band. Taking the
            // smaller bottom keeps the full extent when one band lies inside another.
            if (!merged.empty() && b.first > merged.back().second)
                merged.back().second = std::min(merged.back().second, b.second);
            else
                merged.push_back(b);
        }
        return merged;
    };
    const auto expectStacked = [&](const char* page, size_t atLeast)
    {
        const std::vector<std::pair<int, int>> bands = bandsOf(page);
        // Without a minimum, a page that shows nothing, or whose rows all merged into one, would
        // pass, since the loop below would have no gap to measure.
        EXPECT_GE(bands.size(), atLeast) << page;
        // The page is 840 pixels high at 1080 lines; its rows stand 8 to 20 apart there.
        const float scale = static_cast<float>(Find(page)->GetScreenSize().y) / 840.0f;
        for (size_t i = 1; i < bands.size(); ++i)
        {
            const int gap = bands[i - 1].second - bands[i].first;
            // The limit scales with the page: at 840 pixels it is 41, at 560 it is 26 + 1 = 27.
            // The extra pixel allows for rounding.
            EXPECT_LE(gap, static_cast<int>(40.0f * scale) + 1) << page << ", band " << i << " of " << bands.size();
        }
    };
    // The keyboard test mode offers no launch monitor, no foam ball, no program path: the status row stands
    // under the title, the window's row under it.
    gForceTestProvider = true;
    gSettings.Hardware = HARDWARE_SARVO;
    EnterSettings();
    for (const char* hidden : {"HardwareRow", "HardwareRow2", "FoamRow", "IPRow", "Language"})
        EXPECT_FALSE(Visible(hidden)) << hidden;
    expectStacked("FrameSystem", 4);
    for (const char* page : {"FrameGame", "FrameView", "FrameShotData"})
        expectStacked(page, 2);

    // A launch monitor's set-up shows its choices; another choice asks for a restart right under the rows.
    gForceTestProvider = false;
    gSettings.Hardware = HARDWARE_FV;
    EnterSettings();
    expectStacked("FrameSystem", 6);
    Toggle("CheckBoxZT2");
    ASSERT_TRUE(Visible("FrameRestart"));
    // One band more than before the click: the restart notice now counts among the page's bands,
    // so its distance to the last row is checked as well.
    expectStacked("FrameSystem", 7);
}

TEST_F(SettingsStateTest, TheContestShotCountIsAtLeastOne)
{
    EnterSettings();
    struct Case
    {
        const char* typed;
        const char* shown;
    };
    // "abc" has no number in it and is treated like "0", which becomes 1. An empty text is left
    // alone; were it corrected too, the box could not be cleared to type another number.
    for (const Case& c : {Case{"0", "1"}, Case{"abc", "1"}, Case{"7", "7"}, Case{"", ""}})
    {
        Type("EditBoxCTPShots", c.typed);
        EXPECT_EQ(Text("EditBoxCTPShots"), c.shown) << c.typed;
    }
    // An emptied box stays empty until Back, which stores 0.
    Click("Frame_Back");
    EXPECT_EQ(gSettings.CTPNumShots, 0);
}

TEST_F(SettingsStateTest, BackReadsTheEditBoxesSavesAndLeaves)
{
    gSettings.CTPname0 = "Red Player";
    EnterSettings();
    EXPECT_EQ(Text("EditBoxCTPShots"), "3");
    EXPECT_EQ(static_cast<std::string>(MenuText(In("FrameCTPPly1", "EditBoxCTPName"))), "Red Player");
    Toggle("CheckBoxMetric");
    Type("EditBoxCTPShots", "5");
    // These boxes are filled without a change event, unlike the shot count above, so their values
    // can reach the settings just by Back reading the boxes itself.
    static_cast<Zek::CGuiFrame_EditBox*>(In("FrameCTPPly2", "EditBoxCTPName"))->Paste("Blue Team");
    static_cast<Zek::CGuiFrame_EditBox*>(In("FrameCTPPly2", "EditBoxCTPDist"))->Paste("12");
    static_cast<Zek::CGuiFrame_EditBox*>(Find("EditLandcode"))->Paste("SE");
    static_cast<Zek::CGuiFrame_EditBox*>(Find("EditBoxBFPath"))->Paste("/opt/bf/SwingBetterPrizm.exe");
    Click("Frame_Back");
    EXPECT_EQ(TakeSwitch(), "MainMenu");
    EXPECT_EQ(gSettings.CTPNumShots, 5);
    EXPECT_STREQ(gSettings.CTPname1.GetBuffer(), "Blue Team");
    EXPECT_STREQ(gSettings.CTPdist1.GetBuffer(), "12");
    EXPECT_STREQ(gSettings.landcode.GetBuffer(), "SE");
    EXPECT_STREQ(gShotInputSettings.BFPath.GetBuffer(), "/opt/bf/SwingBetterPrizm.exe");

    Zek::CXmlDocument saved;
    const Zek::CXmlNode* root = saved.LoadFile((mUser.Path() + "/settings.xml").c_str());
    ASSERT_NE(root, nullptr);
    // The fallback of -1 differs from the expected value, so an attribute that was not written
    // fails the check.
    EXPECT_EQ(root->GetAttributeInt("DistUnit", -1), 1);
    EXPECT_EQ(root->GetAttributeInt("CTPNumShots", -1), 5);
}

TEST_F(SettingsStateTest, BackGoesToTheMainMenuOnlyOfflineWithLegacy)
{
    struct Case
    {
        bool legacy;
        bool online;
        const char* next;
    };
    OnlineStandIn online;
    for (const Case& c : {Case{true, false, "MainMenu"}, Case{false, false, "OnlineMenu"},
                          Case{true, true, "OnlineMenu"}, Case{false, true, "OnlineMenu"}})
    {
        gLegacyStart = c.legacy;
        GolfOnline_Set(c.online ? &online : nullptr);
        EnterSettings();
        Click("Frame_Back");
        EXPECT_EQ(TakeSwitch(), c.next) << c.legacy << c.online;
    }
}

// The ball-flight program's path box, its "Browse" and their row show only with that launch monitor.
TEST_F(SettingsStateTest, BrowseShowsOnlyWithItsPathBox)
{
    const auto shownInTree = [&](const char* name)
    {
        for (Zek::CGuiFrame* f = Find(name); f; f = f->GetParent())
            if (!f->IsVisible())
                return false;
        // For a name that is not found the loop does not run at all, so this last test is what
        // makes the answer false.
        return Find(name) != nullptr;
    };
    const struct
    {
        int hardware;
        bool shown;
    } cases[] = {{HARDWARE_BF, true}, {HARDWARE_SARVO, false}, {HARDWARE_FV, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.hardware);
        gSettings.Hardware = c.hardware;
        EnterSettings();
        // The page itself is made visible, so the result depends on the row and its boxes and not
        // on which tab is open.
        Find("FrameSystem")->SetVisible(true);
        EXPECT_EQ(shownInTree("EditBoxBFPath"), c.shown);
        EXPECT_EQ(shownInTree("ButtonProgramPath"), c.shown);
    }
}

TEST_F(SettingsStateTest, TheProgramPathTakesOnlyTheBallFlightPrograms)
{
    mSpawner.installed["zenity"] = true;
    // Written in capitals although the program path elsewhere is in mixed case: the name must be
    // accepted whatever its case. The file is created below because a path to a file that does not
    // exist is refused.
    const std::string cygnus = mCwd.Path() + "/SWINGBETTERCYGNUS.EXE";
    const std::string other = mCwd.Path() + "/notepad.exe";
    WriteWholeFile(cygnus, "");
    WriteWholeFile(other, "");
    EnterSettings();

    // The dialog's answer ends in a newline, which must be cut off before the path is stored; the
    // checks below compare with the bare path.
    mSpawner.answer = cygnus + "\n";
    Click("ButtonProgramPath");
    EXPECT_EQ(gShotInputSettings.BFPath.GetBuffer(), cygnus);
    EXPECT_EQ(Text("EditBoxBFPath"), cygnus);
    EXPECT_NE(std::find(mSpawner.runs.back().begin(), mSpawner.runs.back().end(),
                        std::string("--title=") + CState_Settings::kProgramDialogTitle),
              mSpawner.runs.back().end());

    struct Case
    {
        std::string answer;
        int status;
    };
    // Three ways to be refused: a file that exists but is another program, a fitting name with no
    // file behind it, and a dialog that ends with status 1 and no answer. The box then shows the
    // "not set" text, while the stored path keeps the earlier choice.
    for (const Case& c : {Case{other + "\n", 0}, Case{mCwd.Path() + "/SwingBetterPrizm.exe\n", 0}, Case{"", 1}})
    {
        mSpawner.answer = c.answer;
        mSpawner.status = c.status;
        Click("ButtonProgramPath");
        EXPECT_EQ(Text("EditBoxBFPath"), CState_Settings::kProgramPathNotSet) << c.answer;
        EXPECT_EQ(gShotInputSettings.BFPath.GetBuffer(), cygnus) << c.answer;
    }
}

TEST_F(SettingsStateTest, QuitShowsTheNoticeBeforeThePause)
{
    CState_Settings* state = EnterSettings();
    EXPECT_FALSE(Visible("FrameClosing"));
    Click("FrameExit");
    // The provider is shut down by the click itself, before the notice has been drawn. The same
    // count at the end shows that closing does not shut it down a second time.
    EXPECT_EQ(mProvider.deInits, 1);
    EXPECT_TRUE(Visible("FrameClosing"));
    // No pause and no close until a frame with the notice was drawn; clicks wait no more.
    state->Update(kFrame);
    EXPECT_FALSE(LogHas("The settings screen closes the game"));
    Click("Frame_Back");
    // Once quitting has begun, Back asks for no other screen.
    EXPECT_EQ(TakeSwitch(), "");
    // Drawing the overlay is what lets the closing go on: the update before it did not close the
    // game, the one after it does. With the pause set to zero, that single update is enough.
    state->RenderOverlay();
    state->Update(kFrame);
    EXPECT_TRUE(LogHas("The settings screen closes the game"));
    EXPECT_EQ(mProvider.deInits, 1);
}

}  // namespace
