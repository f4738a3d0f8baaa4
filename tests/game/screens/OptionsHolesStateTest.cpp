// The hole choice: pars from the course, the presets, and what "Frame_Play" adds to the round's setup.

#include "game/screens/OptionsHolesState.h"

#include "game/screens/MenuFrames.h"

#include "tests/game/screens/MenuTestSupport.h"

namespace
{

// Both panels name their rows H1 to H9, so a row of "HolesBack9" stands for its number plus nine:
// "H3" there is hole 12. A test has to look a row up through its panel, not by row name alone.
std::vector<MenuNode> HolesFrames()
{
    std::vector<MenuNode> front;
    std::vector<MenuNode> back;
    for (int i = 1; i <= 9; ++i)
    {
        front.push_back(MFrame("H" + std::to_string(i), {MText("Text"), MCheck("Check")}));
        back.push_back(MFrame("H" + std::to_string(i), {MText("Text"), MCheck("Check")}));
    }
    std::vector<MenuNode> frames = {MFrame("HolesFront9", front), MFrame("HolesBack9", back), MText("Subtitle")};
    for (const char* button : {"Frame_Play", "Back", "All", "Front9", "Back9", "Clear", "Par3"})
        frames.push_back(MFrame(button));
    return frames;
}

// Pars by hole; hole 2 is written 3.9 (a par 3), hole 17 is missing (par 0).
const char* const kPars[18] = {"4 7 0", "3.9 15 0", "4",     "5 1 0", "3 17 0", "4 9 0",  "4 5 0",  "3 13 0", "5 11 0",
                               "4 8 0", "3 18 0",   "4 4 0", "5 2 0", "3 12 0", "4 16 0", "4 10 0", nullptr,  "5 6 0"};
// There is no newline after the closing tag. The tests compare the whole text, so an added space
// or newline here would have to be repeated in the expected texts.
const char kSetup[] =
    "<setup>\n  <players>\n    <ply name=\"Ann\"/>\n  </players>\n  <info type=\"stroke\"/>\n</setup>";

class OptionsHolesTest : public MenuFixture
{
protected:
    // The order matters: the course is written before the scan that has to find it, and it is
    // chosen before ReadTheChosenCourse reads it. The start hole is 1, so a test can see when the
    // screen changes it.
    void SetUp() override
    {
        MenuFixture::SetUp();
        std::string course = "<Course";
        // A null entry writes no attribute. kPars[16] is null, so the course has Hole16 and Hole18
        // but no Hole17, and the screen has to report par 0 for it.
        for (int i = 0; i < 18; ++i)
            if (kPars[i])
                course += " Hole" + std::to_string(i + 1) + "=\"" + kPars[i] + "\"";
        course += "/>";
        // Hole 10's yellow tee, after another hole's and before a second one of its own.
        const std::string objects = "<t type=\"golf_tee\" index=\"9\" pos=\"1 1 1\"/>\n"
                                    "<t type=\"golf_tee\" index=\"10\" pos=\"80 16 -40\"/>\n"
                                    "<t type=\"golf_tee\" index=\"10\" pos=\"0 0 0\"/>\n";
        mCourse = WriteCourse("holes", "Holes", 3, course, objects);
        CourseCatalog_Scan(true);
        // A failed ASSERT in SetUp keeps the test body from running, so no test goes on with an
        // empty catalogue.
        ASSERT_EQ(gCourseCatalog.Count(), 1);
        gCourseIndex = 0;
        gCourseXmlPath = mCourse.c_str();
        gSetupXml = kSetup;
        gStartHole = 1;
        ReadTheChosenCourse();
    }

    CState_OptionsHoles* EnterHoles() { return Enter<CState_OptionsHoles>("OptionsHoles", HolesFrames()); }

    // Needs EnterHoles first, since mState is cast without a check. The loop counts upwards, so
    // the result is in ascending order and can be compared directly with a list. A hole without a
    // check box is left out.
    std::vector<int> Checked() const
    {
        std::vector<int> holes;
        auto* state = static_cast<CState_OptionsHoles*>(mState);
        for (int h = 1; h <= 18; ++h)
            if (state->HoleCheck(h) && state->HoleCheck(h)->IsChecked())
                holes.push_back(h);
        return holes;
    }

    std::string mCourse;
};

TEST_F(OptionsHolesTest, RowsShowTheParsAllChecked)
{
    CState_OptionsHoles* holes = EnterHoles();
    EXPECT_EQ(holes->GetPar(1), 4);
    // The fraction is cut off: rounding 3.9 would give 4 and take hole 2 out of the par 3 preset.
    EXPECT_EQ(holes->GetPar(2), 3) << "3.9 counts as 3";
    EXPECT_EQ(holes->GetPar(3), 4) << "one number is enough";
    EXPECT_EQ(holes->GetPar(17), 0);
    // Row 3 of the back nine is hole 9 + 3 = 12, whose par comes from kPars[11], "4 4 0".
    EXPECT_STREQ(Find("HolesBack9")->FindChild("H3", Zek::GUI_ANY)->FindChild("Text", Zek::GUI_ANY)->GetText(),
                 "$$Hole 12, $$Par 4");
    // Hole 17 is ticked too, though its par is 0.
    EXPECT_EQ(Checked().size(), 18u);
}

TEST_F(OptionsHolesTest, PresetsChooseTheirHoles)
{
    struct Case
    {
        std::vector<const char*> buttons;
        std::vector<int> holes;
    };
    // The cases run one after another on the same screen, so each begins with a button that sets
    // the whole choice. "Par3" adds to what is ticked: after "Front9" it keeps 1 to 9 and brings
    // in 11 and 14. Hole 2 counts through its 3.9, and hole 17 with par 0 does not.
    const Case cases[] = {
        {{"Front9"}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {{"Back9"}, {10, 11, 12, 13, 14, 15, 16, 17, 18}},
        {{"Clear"}, {}},
        {{"Clear", "Par3"}, {2, 5, 8, 11, 14}},
        {{"Front9", "Par3"}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 14}},
        {{"Clear", "All"}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
    };
    EnterHoles();
    for (const Case& c : cases)
    {
        for (const char* b : c.buttons)
            Click(b);
        EXPECT_EQ(Checked(), c.holes) << c.buttons.back();
    }
}

// "Back9" then "Frame_Play": the setup lists h10..h18, the round starts at hole 10 from hole 10's first tee.
TEST_F(OptionsHolesTest, BackNineStartsAtHoleTen)
{
    EnterHoles();
    Click("Back9");
    Click("Frame_Play");
    EXPECT_EQ(TakeSwitch(), "Loading");
    EXPECT_EQ(gStartHole, 10);
    // The map position is scaled by an eighth, and x and z are moved by 256 as well: "80 16 -40"
    // becomes 266, 2, 251. Had the second tee of hole 10 at "0 0 0" won, the result would be 256,
    // 0, 256.
    EXPECT_FLOAT_EQ(gStartTeePosition.x, 80 * 0.125f + 256.0f);
    EXPECT_FLOAT_EQ(gStartTeePosition.y, 16 * 0.125f);
    EXPECT_FLOAT_EQ(gStartTeePosition.z, -40 * 0.125f + 256.0f);
    // The new element goes between the info element and the closing tag, on its own indented line,
    // and the text before it stays as it was. Hole 17 is listed although it has no par.
    const std::string expected =
        "<setup>\n  <players>\n    <ply name=\"Ann\"/>\n  </players>\n  <info type=\"stroke\"/>\n"
        "  <holes h10=\"true\" h11=\"true\" h12=\"true\" h13=\"true\" h14=\"true\" h15=\"true\" "
        "h16=\"true\" h17=\"true\" h18=\"true\"/>\n</setup>";
    EXPECT_EQ(gSetupXml.GetBuffer(), expected);
}

// All eighteen holes leave the setup and the start as they were; no hole keeps the screen.
TEST_F(OptionsHolesTest, AllHolesKeepTheSetupAndNoneStays)
{
    // A position that no tee of the course gives, so a start written by mistake would show.
    gStartTeePosition = Zek::Vector3(1.0f, 2.0f, 3.0f);
    EnterHoles();
    Click("Frame_Play");
    EXPECT_EQ(TakeSwitch(), "Loading");
    EXPECT_STREQ(gSetupXml.GetBuffer(), kSetup);
    EXPECT_EQ(gStartHole, 1);
    EXPECT_FLOAT_EQ(gStartTeePosition.x, 1.0f);

    // The same screen goes on after its first request to switch, now with no hole ticked. The
    // empty result below means that no switch was asked for.
    Click("Clear");
    Click("Frame_Play");
    EXPECT_EQ(TakeSwitch(), "");
    EXPECT_STREQ(gSetupXml.GetBuffer(), kSetup);
    Click("Back");
    EXPECT_EQ(TakeSwitch(), "Options");
}

// Without a ticked hole "Frame_Play" cannot be pressed and the subtitle says why; a tick brings both back.
TEST_F(OptionsHolesTest, TeeOffWaitsForATickedHoleAndSaysSo)
{
    CState_OptionsHoles* holes = EnterHoles();
    const auto playEnabled = [&] { return Find("Frame_Play")->HasFlag(Zek::GFF_ENABLED); };
    // The steps build on each other on one screen, which opens with its holes ticked. "untick 5"
    // empties the choice because "Clear" and "tick 5" came before it.
    const struct
    {
        const char* action;
        bool enabled;
        const char* subtitle;
    } cases[] = {
        {"Clear", false, "$$holes_none"},
        {"tick 5", true, "$$holes_subtitle"},
        {"untick 5", false, "$$holes_none"},
        {"Par3", true, "$$holes_subtitle"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.action);
        const std::string action = c.action;
        // Searching backwards from position 0 can match at the start only, so this is a test for a
        // prefix.
        if (action.rfind("tick ", 0) == 0 || action.rfind("untick ", 0) == 0)
        {
            // The box is set directly, without a click, so one Update follows to let the screen
            // notice the change. The first letter tells "tick" from "untick".
            MenuSetChecked(holes->HoleCheck(5), action[0] == 't');
            holes->Update(kFrame);
        }
        else
            Click(c.action);
        EXPECT_EQ(playEnabled(), c.enabled);
        EXPECT_STREQ(Find("Subtitle")->GetText(), c.subtitle);
    }
}

// A course that does not load gives every hole par 0; the screen still works.
TEST_F(OptionsHolesTest, CourseWithoutHolesGivesParZero)
{
    // SetUp has already read the pars, so the course must be read again once its file is gone. The
    // catalogue entry stays.
    std::filesystem::remove(mCwd.Path() + "/courses/holes/Course.xml");
    ReadTheChosenCourse();
    CState_OptionsHoles* holes = EnterHoles();
    EXPECT_EQ(holes->GetPar(1), 0);
    // With every par 0 this adds nothing, but the holes ticked on entry stay ticked, so the round
    // can start.
    Click("Par3");
    Click("Frame_Play");
    EXPECT_EQ(TakeSwitch(), "Loading");
}

}  // namespace
