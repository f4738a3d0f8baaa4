// The splash screen (the launch-monitor chooser and the plain splash), the special long drive's set-up, and
// the screens' state classes by name.

#include "game/screens/SplashState.h"
#include "game/screens/Screens.h"
#include "game/screens/SettingsPage.h"
#include "game/shotinput/DataProvider.h"

#include "tests/game/screens/MenuTestSupport.h"

#include <memory>

namespace
{

const std::vector<MenuNode> kChooser = {
    MFrame("Start"),           MCheck("CheckBox_BF"),   MCheck("CheckBox_Sarvo"),    MCheck("CheckBox_FV"),
    MCheck("CheckBox_Pomela"), MCheck("CheckBox_Vask"), MCheck("CheckBox_Kormlund"),
};

class SplashTest : public MenuFixture
{
};

// Start stores the last ticked box's hardware (in the table's order) in "settings.xml" and goes to the main
// menu; with no box ticked the hardware stays.
TEST_F(SplashTest, StartSavesTheTickedHardwareAndGoesToTheMainMenu)
{
    struct Case
    {
        std::vector<const char*> ticked;
        int hardware;
    };
    const Case cases[] = {
        {{}, 5},
        {{"CheckBox_BF"}, 1},
        {{"CheckBox_Sarvo"}, 2},
        {{"CheckBox_FV"}, 3},
        {{"CheckBox_Pomela"}, 4},
        {{"CheckBox_Vask"}, 6},
        {{"CheckBox_Kormlund"}, 7},
        {{"CheckBox_BF", "CheckBox_Kormlund"}, 7},
        {{"CheckBox_Vask", "CheckBox_FV"}, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hardware);
        gSettings.Hardware = 5;
        std::filesystem::remove(mUser.File("settings.xml"));
        Enter<CState_Splash>("Splash", kChooser);
        for (const char* box : c.ticked)
            Find(box)->SetFlag(Zek::GFF_CHECKED, true);
        mState->Update(kFrame);
        EXPECT_EQ(TakeSwitch(), "");
        Click("Start");
        EXPECT_EQ(gSettings.Hardware, c.hardware);
        EXPECT_NE(ReadWholeFile(mUser.File("settings.xml")).find("Hardware=\"" + std::to_string(c.hardware) + "\""),
                  std::string::npos);
        EXPECT_EQ(TakeSwitch(), "MainMenu");
        Leave();
    }
}

// The launch monitor of the settings is ticked when the splash opens, and "Start" alone keeps it.
TEST_F(SplashTest, TheChosenLaunchMonitorIsShownTicked)
{
    const struct
    {
        int hardware;
        const char* ticked;  // null: none of the boxes stands for it
    } cases[] = {{1, "CheckBox_BF"}, {2, "CheckBox_Sarvo"}, {7, "CheckBox_Kormlund"}, {5, nullptr}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.hardware);
        gSettings.Hardware = c.hardware;
        Enter<CState_Splash>("Splash", kChooser);
        for (const MenuNode& node : kChooser)
        {
            if (node.name != "Start")
            {
                EXPECT_EQ(Find(node.name.c_str())->IsChecked(), c.ticked && node.name == c.ticked) << node.name;
            }
        }
        Click("Start");
        EXPECT_EQ(gSettings.Hardware, c.hardware);
        EXPECT_EQ(TakeSwitch(), "MainMenu");
        Leave();
    }
}

// Pomela and Vask need their companion program: without it the splash greys them and the note under Start says why,
// or, when the start fell back from one of them, what it plays with instead; with it there is no note.
TEST_F(SplashTest, LaunchMonitorsWithoutTheirCompanionProgramAreGreyedAndSayWhy)
{
    std::vector<MenuNode> frames = kChooser;
    frames.push_back(MFrame("FrameCompanion", {MText("CompanionText")}));
    struct Case
    {
        bool companion;
        int fellBackFrom;
        const char* note;  // null: no note shown
    };
    const Case cases[] = {
        {true, 0, nullptr},
        {false, 0, "$$set_companion_missing"},
        {false, HARDWARE_POMELA, "$$companion_fallback"},
        {false, HARDWARE_VASK, "$$companion_fallback"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.companion << " " << c.fellBackFrom);
        SettingsPage_KnowCompanionProgram(c.companion);
        SettingsPage_KnowHardwareFallback(c.fellBackFrom);
        gSettings.Hardware = c.fellBackFrom != 0 ? HARDWARE_KORMLUND : HARDWARE_SARVO;
        Enter<CState_Splash>("Splash", frames);
        for (const char* box : {"CheckBox_Pomela", "CheckBox_Vask"})
            EXPECT_EQ(Find(box)->HasFlag(Zek::GFF_ENABLED), c.companion) << box;
        for (const char* box : {"CheckBox_BF", "CheckBox_Sarvo", "CheckBox_FV", "CheckBox_Kormlund"})
            EXPECT_TRUE(Find(box)->HasFlag(Zek::GFF_ENABLED)) << box;
        EXPECT_EQ(Find("FrameCompanion")->IsVisible(), c.note != nullptr);
        if (c.note)
        {
            EXPECT_STREQ(Find("CompanionText")->GetText(), c.note);
        }
        EXPECT_EQ(Find("CheckBox_Kormlund")->IsChecked(), c.fellBackFrom != 0);
        Leave();
    }
    SettingsPage_KnowCompanionProgram(false);
    SettingsPage_KnowHardwareFallback(0);
}

// With "Start" the splash waits for the click; without it, it moves on in the first update after more than
// two seconds.
TEST_F(SplashTest, PlainSplashMovesOnAfterTwoSeconds)
{
    Enter<CState_Splash>("Splash", kChooser);
    for (int i = 0; i < 600; ++i)
        mState->Update(0.5f);
    EXPECT_EQ(TakeSwitch(), "");
    Leave();

    Enter<CState_Splash>("Splash", {MFrame("Logo")});
    for (int i = 0; i < 4; ++i)
        mState->Update(0.5f);
    EXPECT_EQ(TakeSwitch(), "") << "2 seconds are not more than 2";
    mState->Update(0.01f);
    EXPECT_EQ(TakeSwitch(), "MainMenu");
    // Asked again every frame until the switch is made.
    mState->Update(0.01f);
    EXPECT_EQ(TakeSwitch(), "MainMenu");
}

// Entering the long drive sets up a range game on hole 19 of the drivers' range, whatever was chosen before,
// and goes to loading in its first update.
TEST_F(SplashTest, LongDriveSetsUpTheDriversRangeAndLoads)
{
    const char kSetup[] = "<setup>\n"
                          "  <players>\n"
                          "    <ply name=\"Vevede\" tee=\"yellow\"/>\n"
                          "  </players>\n"
                          "  <info course=\"courses/vevede_drivers_range/Course.xml\" hole=\"19\" Par3tee=\"yellow\" "
                          "type=\"ld\" special=\"vevede\"/>\n"
                          "</setup>";
    EXPECT_STREQ(CState_SpecialLongdrive::BuildSetupXml().GetBuffer(), kSetup);

    GameMode = GAMEMODE_CTP;
    gStartHole = 7;
    gCourseIndex = 3;
    gSetupXml = "<setup/>";
    gResumeGame = true;
    Enter<CState_SpecialLongdrive>("Longdrive", {MFrame("Logo")});
    EXPECT_EQ(TakeSwitch(), "");
    mState->Update(kFrame);
    EXPECT_EQ(TakeSwitch(), "Loading");
    EXPECT_EQ(GameMode, GAMEMODE_RANGE);
    EXPECT_EQ(gStartHole, 19);
    EXPECT_EQ(gCourseIndex, -1);
    EXPECT_FALSE(gResumeGame);
    EXPECT_STREQ(gSetupXml.GetBuffer(), kSetup);
    EXPECT_STREQ(gCourseXmlPath.GetBuffer(), "courses/vevede_drivers_range/Course.xml");
}

TEST_F(SplashTest, MenuStatesAreMadeByClassName)
{
    for (const char* className :
         {"CState_Splash", "CState_SpecialLongdrive", "CState_MainMenu", "CState_OptionsMenu", "CState_OptionsHoles"})
    {
        std::unique_ptr<CState> state(Screens_CreateState(className, "Name", "file.gui"));
        ASSERT_NE(state, nullptr) << className;
        EXPECT_STREQ(state->mName.GetBuffer(), "Name");
        EXPECT_STREQ(state->mGuiFile.GetBuffer(), "file.gui");
    }
    // The online lobby is the online side's: the shell makes it.
    EXPECT_EQ(Screens_CreateState("CState_OnlineWEB", "OnlineMenu", "file.gui"), nullptr);
}

}  // namespace
