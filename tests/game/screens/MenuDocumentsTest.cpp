// The menu screens on the documents the game ships ("content_parvane/guis/HV/", made by guigen): each
// screen finds every frame it looks up, and the way from the splash through the main menu, the options and
// the hole choice to loading works on them.

#include "game/screens/MainMenuState.h"
#include "game/screens/OptionsHolesState.h"
#include "game/screens/OptionsMenuState.h"
#include "game/screens/SplashState.h"

#include "game/shotinput/ClubTable.h"

#include "tests/game/screens/MenuTestSupport.h"
#include "tests/support/Built.h"

#include <unistd.h>

namespace
{

class MenuDocumentsTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        // Taken before the base SetUp moves into a scratch folder; a relative path to the
        // documents would no longer resolve after that.
        char folder[4096] = {};
        ASSERT_NE(getcwd(folder, sizeof(folder)), nullptr);
        mGuiFolder = std::string(folder) + "/content_parvane/guis/HV/";
        ASSERT_TRUE(Built(mGuiFolder + "mainmenu.gui"));
        MenuFixture::SetUp();
        ClubTable_Build(gClubBags);
    }

    template <class T>
    T* EnterDocument(const char* stateName, const char* file)
    {
        // The fixture holds a single state in mState, so the previous screen must exit and be
        // deleted before the pointer is overwritten.
        Leave();
        T* state = new T(stateName, (mGuiFolder + file).c_str());
        mState = state;
        EXPECT_TRUE(state->Init()) << file;
        state->Update(kFrame);
        return state;
    }
    void ExpectNoMissingFrame(const char* file)
    {
        EXPECT_FALSE(LogHas("Could not find frame")) << file << ":\n" << LogText();
    }

    std::string mGuiFolder;
};

TEST_F(MenuDocumentsTest, TheWayToLoadingFindsEveryFrame)
{
    const std::string course = WriteCourse("north", "North", 5, "<Course Hole1=\"3 1 0\" Hole10=\"4 2 0\"/>");
    gSettings.Hardware = 3;

    EnterDocument<CState_Splash>("Splash", "splash.gui");
    // A document without a "Start" frame skips the click, which would otherwise fail on the null
    // frame.
    if (Find("Start"))
    {
        Click("Start");
        EXPECT_EQ(TakeSwitch(), "MainMenu");
    }
    ExpectNoMissingFrame("splash.gui");

    EnterDocument<CState_MainMenu>("MainMenu", "mainmenu.gui");
    FinishCatalogue();
    ASSERT_EQ(gCourseCatalog.Count(), 1);
    Click("CourseListScrollDown");
    Click("course_row_0");
    EXPECT_STREQ(Find("CourseName")->GetText(), "North");
    // The round's options wait for the chosen course's read (off the frame); its holes come from it too.
    FinishChosenCourse();
    Click("CoursePlay");
    EXPECT_EQ(TakeSwitch(), "Options");
    ExpectNoMissingFrame("mainmenu.gui");

    EnterDocument<CState_OptionsMenu>("Options", "options.gui");
    Click("Frame_MorePlayers");
    Click("CheckBoxScramble");
    Click("Frame_GimmieNext");
    Click("Frame_MulligansNext");
    // The lookup starts at F2, so the panel opens for the second player and the black tee chosen
    // below lands on "Player 2" in the setup XML.
    ClickFrame(Find("F2")->FindChild("PopSettings", Zek::GUI_ANY));
    ClickFrame(Find("Expand")->FindChild("NextDistTable", Zek::GUI_ANY));
    ClickFrame(Find("Expand")->FindChild("CheckBoxBlack", Zek::GUI_ANY));
    Click("Frame_Play");
    EXPECT_EQ(TakeSwitch(), "OptionsHoles");
    EXPECT_NE(std::string(gSetupXml.GetBuffer()).find("<ply name=\"Player 2\" tee=\"black\""), std::string::npos)
        << gSetupXml.GetBuffer();
    ExpectNoMissingFrame("options.gui");

    EnterDocument<CState_OptionsHoles>("OptionsHoles", "options_holes.gui");
    // The first number of Hole10="4 2 0" in the course written above.
    EXPECT_EQ(static_cast<CState_OptionsHoles*>(mState)->GetPar(10), 4);
    Click("Back9");
    Click("Frame_Play");
    EXPECT_EQ(TakeSwitch(), "Loading");
    // SetUp left this at 1, so 10 can only come from the Back9 choice.
    EXPECT_EQ(gStartHole, 10);
    ExpectNoMissingFrame("options_holes.gui");

    EnterDocument<CState_SpecialLongdrive>("Longdrive", "splash.gui");
    mState->Update(kFrame);
    EXPECT_EQ(TakeSwitch(), "Loading");
    ExpectNoMissingFrame("splash.gui");
}

}  // namespace
