// The closest-to-the-pin options (the holes listed by par with their tee lengths, the tee choice, the
// contest's setup) and the practice options (each area's setup, the catalogue left holding the practice
// course), on small documents, on the generated ones, and over courses that lack tees, holes or pars.

#include "game/screens/OptionsCtpState.h"
#include "game/screens/OptionsPracticeState.h"

#include "game/golf/course/CourseData.h"
#include "game/golf/course/CourseSettings.h"
#include "game/screens/GolfSettings.h"
#include "game/screens/MenuFrames.h"

#include "engine/render/ResourceFactory.h"
#include "tests/game/screens/MenuTestSupport.h"
#include "tests/support/Built.h"

#include <unistd.h>

#include <set>
#include <string>
#include <vector>

namespace
{

// A tee box differs from its neighbours by name and x; the rest of its place is the same for the
// three boxes of a row.
MenuNode MTee(const std::string& name, int x)
{
    return MenuNode{"CheckBox", name, x, 5, 150, 40, {MText("Text")}};
}

// "H1" is a template row inside the panel. The screen makes one row for each listed hole from it,
// in the column below "HeaderCTP" or "HeaderLD", so the x values of the headers and the template's
// y and height decide the layout.
std::vector<MenuNode> CtpFrames()
{
    return {
        MFrame("HolesPanel",
               {MText("HeaderCTP", 40, 1000), MText("HeaderLD", 960, 1000),
                MFrame("H1", {MText("Text"), MTee("CheckBack", 200), MTee("CheckMid", 360), MTee("CheckFront", 520)},
                       40, 940, 700, 50)},
               0, 0, 1920, 1080),
        MFrame("Frame_Play"), MFrame("Back")};
}

std::vector<MenuNode> PracticeFrames()
{
    return {MFrame("Frame_Range"),   MFrame("Frame_Range2"),  MFrame("Frame_Chip"),
            MFrame("Frame_Putting"), MFrame("Frame_DynChip"), MFrame("Back")};
}

// One hole of a test course: its par and which tees it has. Lengths from the tees: black 150 m, white 140 m,
// yellow 120 m, red 100 m (par 3: straight to the pin; otherwise through an aim point halfway).
struct TestHole
{
    const char* par;
    bool black, white, yellow, red;
};

class PracticeOptionsTest : public MenuFixture
{
protected:
    // The settings are installed before DistUnit is set. Unit 1 is metres, which the length texts
    // of most tests here expect.
    void SetUp() override
    {
        MenuFixture::SetUp();
        GameState_InstallSettings();
        gSettings.DistUnit = 1;
    }
    // Takes back the settings pointer and the course path, which are shared by the whole test
    // program, before the base class cleans up.
    void TearDown() override
    {
        GolfSettings_Set(nullptr);
        SetCoursePath("");
        MenuFixture::TearDown();
    }

    // Writes the course into "courses/<folder>" and makes it the one catalogue entry; with pars false the
    // course XML has no "Course" element, with objects false there is no objects list.
    std::string WriteHoles(const std::string& folder, const std::vector<TestHole>& holes, bool pars = true,
                           bool objects = true)
    {
        const std::string dir = mCwd.Path() + "/courses/" + folder;
        std::filesystem::create_directories(dir);
        std::string course = "<CourseInfo><Info CourseName=\"" + folder + "\" online_id=\"7\"/>";
        if (pars)
        {
            course += "<Course";
            // The first number is the par. The second is the hole number again, and the screen's
            // lists do not depend on it.
            for (size_t i = 0; i < holes.size(); ++i)
                course += " Hole" + std::to_string(i + 1) + "=\"" + holes[i].par + " " + std::to_string(i + 1) + " 0\"";
            course += "/>";
        }
        WriteWholeFile(dir + "/Course.xml", course + "</CourseInfo>");
        if (objects)
        {
            std::string list = "<Objects>\n";
            for (size_t i = 0; i < holes.size(); ++i)
            {
                const TestHole& h = holes[i];
                const std::string index = std::to_string(i + 1);
                // Compares the text, so "3.5" is not a par 3 here and that hole gets an aim point
                // like a par 4.
                const bool par3 = std::string(h.par) == "3";
                auto tee = [&](bool has, const char* type, int metres)
                {
                    // Positions count in eighths of a metre, so the metres are multiplied by 8:
                    // the black tee at 150 m is written as z 1200. The pin is at 0, so the tee's z
                    // alone gives the length.
                    if (has)
                        list += "<t type=\"" + std::string(type) + "\" index=\"" + index + "\" pos=\"0 0 " +
                                std::to_string(metres * 8) + "\"/>\n";
                };
                tee(h.black, "golf_tee_black", 150);
                tee(h.white, "golf_tee_white", 140);
                tee(h.yellow, "golf_tee", 120);
                tee(h.red, "golf_tee_red", 100);
                list += "<p type=\"golf_pin\" index=\"" + index + "\" pos=\"0 0 0\"/>\n";
                // The aim point lies on the straight line from tee to pin, so the way through it
                // is as long as the direct one: the black tee still shows 150 m.
                if (!par3)
                    list += "<a type=\"golf_course_marker\" index=\"" + index + "\" pos=\"0 0 1\"/>\n";
            }
            WriteWholeFile(dir + "/objects_list.xml", list + "</Objects>");
        }
        // The catalogue is filled by hand, without a scan. The entry must be in and chosen before
        // the two calls below, which read the chosen course and its tees.
        gCourseCatalog.Clear();
        CourseEntry entry;
        entry.path = ("courses/" + folder + "/Course.xml").c_str();
        gCourseCatalog.Add(entry);
        gCourseIndex = 0;
        ReadTheChosenCourse();
        CState_Base::LoadCourseTeeTypes();
        // The path is relative, in the form the expected setup texts contain it.
        return entry.path.GetBuffer();
    }

    // Eighteen holes; par 3 at 3, 7, 12 and 16; hole 3 without black tee, hole 5 without back tees, hole 9 a
    // par of 3.5.
    static std::vector<TestHole> MixedHoles()
    {
        std::vector<TestHole> holes(18, TestHole{"4", true, true, true, true});
        // Holes count from 1 and the list from 0, hence h - 1. In the same way holes[2] below is
        // hole 3 and holes[8] is hole 9.
        for (int h : {3, 7, 12, 16})
            holes[h - 1].par = "3";
        holes[2].black = false;
        // Hole 3 can use its white tee for the missing black one. Hole 5 has neither, so the
        // screen leaves it out of both lists.
        holes[4].black = holes[4].white = false;
        holes[8].par = "3.5";
        return holes;
    }

    CState_OptionsCTPMenu* EnterCtp() { return Enter<CState_OptionsCTPMenu>("OptionsCTP", CtpFrames()); }
    // Returns the last visible row of that name, or null when the hole is not listed. The template
    // is hidden while the screen runs, so asking for hole 1 does not return it by mistake.
    Zek::CGuiFrame* Row(int hole)
    {
        Zek::CGuiFrame* panel = Find("HolesPanel");
        const std::string name = "H" + std::to_string(hole);
        // The template is a row named "H1" too; the listed rows come after it.
        Zek::CGuiFrame* found = nullptr;
        for (int i = 0; panel && i < panel->GetChildCount(); ++i)
            if (panel->GetChild(i)->GetName() == name.c_str() && panel->GetChild(i)->IsVisible())
                found = panel->GetChild(i);
        return found;
    }
    Zek::CGuiFrame* Box(int hole, const char* box) { return MenuChild(Row(hole), box); }
    // Gives "(none)" for a missing text, so a failed lookup shows up as a failed comparison.
    std::string BoxText(int hole, const char* box)
    {
        Zek::CGuiFrame* text = MenuChild(Box(hole, box), "Text");
        return text && text->GetText() ? text->GetText() : "(none)";
    }
};

// The setup text on one line: the writer puts every element on a line of its own, indented.
std::string Flat(const Zek::CStr& text)
{
    std::string out;
    for (const char* c = text.GetBuffer(); *c; ++c)
    {
        if (*c == '\n')
        {
            while (c[1] == ' ')
                ++c;
            continue;
        }
        out += *c;
    }
    return out;
}

// Copies the list into a std::vector, which the test macros can compare and print.
std::vector<int> Holes(const Zek::TArray<int>& list)
{
    std::vector<int> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list[i]);
    return out;
}

TEST_F(PracticeOptionsTest, HolesAreListedByParWithTheirTeeLengths)
{
    WriteHoles("north", MixedHoles());
    CState_OptionsCTPMenu* ctp = EnterCtp();
    // Four holes of par 3 here and thirteen others below make 17: hole 5 is in neither list. Hole
    // 9 with its 3.5 counts as a long drive hole.
    EXPECT_EQ(Holes(ctp->GetClosestHoles()), (std::vector<int>{3, 7, 12, 16}));
    EXPECT_EQ(Holes(ctp->GetLongDriveHoles()), (std::vector<int>{1, 2, 4, 6, 8, 9, 10, 11, 13, 14, 15, 17, 18}));
    EXPECT_EQ(Row(5), nullptr);
    // This finds the template, which the screen hides once it has made the rows.
    EXPECT_FALSE(Find("H1")->IsVisible());
    // No tee is chosen yet, so there is nothing to play.
    EXPECT_FALSE(Find("Frame_Play")->HasFlag(Zek::GFF_ENABLED));

    // The white tee stands in for the missing black one.
    EXPECT_EQ(BoxText(3, "CheckBack"), "140 m");
    EXPECT_EQ(BoxText(3, "CheckMid"), "120 m");
    EXPECT_EQ(BoxText(3, "CheckFront"), "100 m");
    EXPECT_EQ(BoxText(2, "CheckBack"), "150 m");
    EXPECT_STREQ(MenuChild(Row(7), "Text")->GetText(), "$$Hole 7");

    // Columns under their headers, each from the template's place down, one row height apart.
    const int rowHeight = Find("H1")->GetScreenSize().y;
    EXPECT_EQ(Row(3)->GetScreenPos().x, Find("HeaderCTP")->GetScreenPos().x);
    EXPECT_EQ(Row(1)->GetScreenPos().x, Find("HeaderLD")->GetScreenPos().x);
    EXPECT_EQ(Row(3)->GetScreenPos().y, Find("H1")->GetScreenPos().y);
    EXPECT_EQ(Row(7)->GetScreenPos().y, Row(3)->GetScreenPos().y - rowHeight);
    // Hole 16 is the fourth of 3, 7, 12 and 16, so it stands three rows below the first. y grows
    // upwards, hence the minus.
    EXPECT_EQ(Row(16)->GetScreenPos().y, Row(3)->GetScreenPos().y - 3 * rowHeight);
    EXPECT_EQ(Row(2)->GetScreenPos().y, Row(1)->GetScreenPos().y - rowHeight);
}

TEST_F(PracticeOptionsTest, YardsShowOnTheTeesWhenTheUnitIsImperial)
{
    gSettings.DistUnit = 0;
    WriteHoles("north", MixedHoles());
    EnterCtp();
    // 150 m are 150 * 1.0936 = 164.04 yards.
    EXPECT_EQ(BoxText(2, "CheckBack"), "164 yd");
}

TEST_F(PracticeOptionsTest, AMissingTeeSaysSoAndCannotBeChosen)
{
    std::vector<TestHole> holes = MixedHoles();
    // holes[1] is hole 2. Red is the last tee in the row of fallbacks, so nothing can stand in for
    // it.
    holes[1].red = false;
    WriteHoles("north", holes);
    EnterCtp();
    EXPECT_EQ(BoxText(2, "CheckFront"), "$$ctp_no_tee") << "the greyed box says why";
    EXPECT_FALSE(Box(2, "CheckFront")->HasFlag(Zek::GFF_ENABLED));
    // Yellow falls back to red, not the other way.
    holes = MixedHoles();
    holes[1].yellow = false;
    Leave();
    WriteHoles("north", holes);
    EnterCtp();
    // 100 m is the length from the red tee, which now stands in for the yellow one.
    EXPECT_EQ(BoxText(2, "CheckMid"), "100 m");
}

TEST_F(PracticeOptionsTest, TheHoleWithoutBlackTeeWritesTheBlackTee)
{
    const std::string course = WriteHoles("north", MixedHoles());
    CState_OptionsCTPMenu* ctp = EnterCtp();
    // The box of hole 3 shows the 140 m of the white tee, yet the setup below says "black": the
    // screen writes which box was chosen, not which tee stood in for it.
    ClickFrame(Box(3, "CheckBack"));
    EXPECT_TRUE(Find("Frame_Play")->HasFlag(Zek::GFF_ENABLED));
    EXPECT_EQ(ctp->GetTeeChoice(), CState_OptionsCTPMenu::TEE_CHOICE_BACK);
    Click("Frame_Play");
    EXPECT_EQ(TakeSwitch(), "Loading");
    // A par 3 hole gives the type "ctp". The tee is written twice, for the player and as
    // "Par3tee", and the player has no name.
    EXPECT_STREQ(gSetupXml.GetBuffer(),
                 "<setup>\n"
                 "  <players>\n"
                 "    <ply tee=\"black\"/>\n"
                 "  </players>\n"
                 "  <info course=\"courses/north/Course.xml\" hole=\"3\" Par3tee=\"black\" type=\"ctp\"/>\n"
                 "</setup>");
    EXPECT_EQ(gStartHole, 3);
    EXPECT_EQ(std::string(gCourseXmlPath.GetBuffer()), course);
    EXPECT_FALSE(gResumeGame);
}

TEST_F(PracticeOptionsTest, ALaterTeeClickTakesOverTheHoleAndTee)
{
    WriteHoles("north", MixedHoles());
    // The type follows the hole's par: 7 is a par 3 and gives "ctp", 2 and 18 give "ld". The boxes
    // back, mid and front give black, yellow and red. Each case changes both the hole and the box,
    // and the second and third also cross from one list to the other.
    const struct
    {
        int firstHole;
        const char* firstBox;
        int hole;
        const char* box;
        const char* tee;
        const char* type;
    } cases[] = {
        {3, "CheckBack", 7, "CheckMid", "yellow", "ctp"},
        {7, "CheckMid", 2, "CheckFront", "red", "ld"},
        {12, "CheckFront", 18, "CheckBack", "black", "ld"},
    };
    for (const auto& c : cases)
    {
        // Each case gets a new screen, so a tick of the case before cannot hide a mistake.
        Leave();
        EnterCtp();
        ClickFrame(Box(c.firstHole, c.firstBox));
        // Makes sure that the first click took effect; without it the check for a cleared box
        // below would prove nothing.
        EXPECT_TRUE(MenuIsChecked(Box(c.firstHole, c.firstBox)));
        ClickFrame(Box(c.hole, c.box));
        // Looks at all three boxes of both rows: the first row must be empty, and the second
        // ticked at the clicked box alone.
        for (const char* box : {"CheckBack", "CheckMid", "CheckFront"})
        {
            EXPECT_FALSE(MenuIsChecked(Box(c.firstHole, box))) << c.firstHole << box;
            EXPECT_EQ(MenuIsChecked(Box(c.hole, box)), std::string(box) == c.box) << c.hole << box;
        }
        Click("Frame_Play");
        EXPECT_EQ(TakeSwitch(), "Loading");
        const std::string setup = Flat(gSetupXml);
        EXPECT_NE(setup.find("<ply tee=\"" + std::string(c.tee) + "\"/>"), std::string::npos) << setup;
        EXPECT_NE(setup.find("hole=\"" + std::to_string(c.hole) + "\" Par3tee=\"" + c.tee + "\" type=\"" + c.type),
                  std::string::npos)
            << setup;
        EXPECT_EQ(gStartHole, c.hole);
    }
}

TEST_F(PracticeOptionsTest, BackGoesToTheMainMenu)
{
    WriteHoles("north", MixedHoles());
    EnterCtp();
    Click("Back");
    EXPECT_EQ(TakeSwitch(), "MainMenu");
}

// Courses that say too little: the screen lists what it can and starts nothing it cannot set up.
TEST_F(PracticeOptionsTest, CoursesMissingHolesTeesOrParsListNothingAndStartNothing)
{
    // "five holes" lists four: 1, 2 and 4 as long drives and 3 as closest to the pin, while hole 5
    // has no back tee. The last two cases have a complete course on disk but no valid catalogue
    // index for it.
    const struct
    {
        const char* what;
        bool pars;
        bool objects;
        int holes;
        int catalogueIndex;
        int listed;
    } cases[] = {
        {"no Course element", false, true, 18, 0, 0},
        {"no objects list", true, false, 18, 0, 0},
        {"five holes", true, true, 5, 0, 4},
        {"no course chosen", true, true, 18, -1, 0},
        {"index past the catalogue", true, true, 18, 3, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Leave();
        gCourse.LoadCourseXml("", true);
        std::vector<TestHole> holes = MixedHoles();
        holes.resize(c.holes);
        // The folder name is made from the case, such as "c18p" or "c5po". WriteHoles does not
        // delete an old objects list, so a shared folder would give the case without one the list
        // of another case.
        WriteHoles(std::string("c") + std::to_string(c.holes) + (c.pars ? "p" : "") + (c.objects ? "o" : ""), holes,
                   c.pars, c.objects);
        // Must come after WriteHoles, which sets the index to 0.
        gCourseIndex = c.catalogueIndex;
        CState_OptionsCTPMenu* ctp = EnterCtp();
        EXPECT_EQ(ctp->GetClosestHoles().Count() + ctp->GetLongDriveHoles().Count(), c.listed);
        // No tee was clicked, so even the case that lists four holes must not start.
        Click("Frame_Play");
        EXPECT_EQ(TakeSwitch(), "") << Flat(gSetupXml);
    }
    // A course XML that is not there at all.
    Leave();
    // A copy of the entry with its path changed. The index has to be set again below, because the
    // last case left it at 3.
    CourseEntry nowhere = gCourseCatalog[0];
    nowhere.path = "courses/nowhere/Course.xml";
    CourseCatalog_ReplaceEntry(0, nowhere);
    gCourseIndex = 0;
    CState_OptionsCTPMenu* ctp = EnterCtp();
    EXPECT_EQ(ctp->GetLongDriveHoles().Count(), 0);
}

// ---- practice ----

TEST_F(PracticeOptionsTest, EachAreaStartsItsPracticeGame)
{
    // The two pairs of hole start and pin count show which part of the practice course an area
    // uses: the second range begins at 1 with nine pins, chipping at 10 with five. The texts are
    // compared exactly, including the lower-case "course.xml" of "Frame_DynChip".
    const struct
    {
        const char* button;
        const char* info;
    } cases[] = {
        {"Frame_Range", "<info mode=\"range\" course=\"courses/hvg_range/Course.xml\"/>"},
        {"Frame_Range2", "<info mode=\"range2\" hole_starts=\"1\" num_pins=\"9\" num_tees=\"6\" center_pole=\"0\" "
                         "course=\"courses/hvg_practicerange/Course.xml\"/>"},
        {"Frame_Chip", "<info mode=\"range2\" hole_starts=\"10\" num_pins=\"5\" num_tees=\"5\" center_pole=\"1\" "
                       "course=\"courses/hvg_practicerange/Course.xml\"/>"},
        {"Frame_DynChip", "<info mode=\"range2\" course=\"courses/hvg_practicerange/course.xml\"/>"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.button);
        Leave();
        // Needed in every round, because starting a practice game replaces the catalogue with the
        // practice course.
        WriteHoles("north", MixedHoles());
        // Values that differ from the expected 1 and 19, set again for each case so that a change
        // left by the case before cannot pass for this one's.
        gSettings.Green_speed = 3;
        gStartHole = 1;
        Enter<CState_OptionsPracticeMenu>("OptionsPractice", PracticeFrames());
        Click(c.button);
        EXPECT_EQ(TakeSwitch(), "Loading");
        const std::string setup = Flat(gSetupXml);
        // A result of 0 means that the setup begins with this text. The second player's element is
        // named "ply2", not "ply".
        EXPECT_EQ(setup.find("<setup><players><ply name=\"CTP1\" tee=\"yellow\"/><ply2 name=\"CTP2\" "
                             "tee=\"yellow\"/></players>"),
                  0u)
            << setup;
        EXPECT_NE(setup.find(c.info), std::string::npos) << setup;
        EXPECT_EQ(gSettings.Green_speed, 1);
        EXPECT_EQ(gStartHole, 19);
        // An ASSERT, since the next line reads entry 0 and needs it to exist.
        ASSERT_EQ(gCourseCatalog.Count(), 1);
        EXPECT_STREQ(gCourseCatalog[0].path.GetBuffer(), gCourseXmlPath.GetBuffer());
        EXPECT_EQ(gCourseIndex, 0);
    }
}

TEST_F(PracticeOptionsTest, PuttingWritesItsSetupAndLeavesTheCatalogueWithOneEntry)
{
    WriteHoles("north", MixedHoles());
    // Two entries with the second one chosen, so the test sees both the catalogue shrink to one
    // and the index return to 0.
    gCourseCatalog.Add(gCourseCatalog[0]);
    gCourseIndex = 1;
    Enter<CState_OptionsPracticeMenu>("OptionsPractice", PracticeFrames());
    Click("Frame_Putting");
    EXPECT_EQ(TakeSwitch(), "Loading");
    EXPECT_STREQ(gSetupXml.GetBuffer(), "<setup>\n"
                                        "  <players>\n"
                                        "    <ply name=\"CTP1\" tee=\"yellow\"/>\n"
                                        "    <ply2 name=\"CTP2\" tee=\"yellow\"/>\n"
                                        "  </players>\n"
                                        "  <info mode=\"range2\" hole_starts=\"15\" num_pins=\"3\" num_tees=\"3\" "
                                        "center_pole=\"2\" course=\"courses/hvg_practicerange/Course.xml\"/>\n"
                                        "</setup>");
    EXPECT_STREQ(gCourseXmlPath.GetBuffer(), "courses/hvg_practicerange/Course.xml");
    ASSERT_EQ(gCourseCatalog.Count(), 1);
    const CourseEntry& entry = gCourseCatalog[0];
    EXPECT_STREQ(entry.path.GetBuffer(), "courses/hvg_practicerange/Course.xml");
    // The entry is a new one that carries just the path; its other fields have the plain values
    // checked here.
    EXPECT_TRUE(entry.name.IsEmpty());
    EXPECT_TRUE(entry.archivePath.IsEmpty());
    EXPECT_EQ(entry.onlineId, -1);
    EXPECT_EQ(entry.priority, 0);
    EXPECT_EQ(entry.landscapeVersion, -1);
    EXPECT_EQ(entry.build, 1.0f);
    EXPECT_EQ(gCourseIndex, 0);
}

TEST_F(PracticeOptionsTest, AnAreaOutsideTheTablePlaysTheChosenCourseOrNothing)
{
    const std::string course = WriteHoles("north", MixedHoles());
    // Area 7 is not in the table, so the info element has the chosen course and no mode.
    // StartPractice is called directly here, as no button leads to such a number.
    CState_Base::StartPractice(7);
    EXPECT_EQ(TakeSwitch(), "Loading");
    EXPECT_STREQ(Flat(gSetupXml).c_str(),
                 ("<setup><players><ply name=\"CTP1\" tee=\"yellow\"/><ply2 name=\"CTP2\" tee=\"yellow\"/></players>"
                  "<info course=\"" +
                  course + "\"/></setup>")
                     .c_str());
    // A chosen course in an archive keeps its archive, which the loading state mounts.
    CourseEntry packed;
    packed.path = "courses/north.qpk/Course.xml";
    packed.archivePath = "courses/north.qpk";
    gCourseCatalog.Clear();
    gCourseCatalog.Add(packed);
    gCourseIndex = 0;
    CState_Base::StartPractice(7);
    EXPECT_EQ(TakeSwitch(), "Loading");
    ASSERT_EQ(gCourseCatalog.Count(), 1);
    EXPECT_STREQ(gCourseCatalog[0].archivePath.GetBuffer(), "courses/north.qpk");
    EXPECT_STREQ(CourseMount_ArchiveOf(gCourseXmlPath.GetBuffer()).GetBuffer(), "courses/north.qpk");

    gCourseCatalog.Clear();
    gCourseIndex = -1;
    // The value stays 3 at the end: with neither a known area nor a chosen course, the call gives
    // up before it changes the green speed.
    gSettings.Green_speed = 3;
    CState_Base::StartPractice(-1);
    EXPECT_EQ(TakeSwitch(), "");
    EXPECT_EQ(gSettings.Green_speed, 3);
}

TEST_F(PracticeOptionsTest, BackFromThePracticeAreasGoesToTheMainMenu)
{
    Enter<CState_OptionsPracticeMenu>("OptionsPractice", PracticeFrames());
    Click("Back");
    EXPECT_EQ(TakeSwitch(), "MainMenu");
}

// ---- the generated documents ----

class PracticeDocumentsTest : public PracticeOptionsTest
{
protected:
    // Needs the generated documents. If the first one has not been built, the ASSERT keeps the
    // test body from running.
    void SetUp() override
    {
        PracticeOptionsTest::SetUp();
        mGuiFolder = mRunDir + "/content_parvane/guis/HV/";
        ASSERT_TRUE(Built(mGuiFolder + "options_ctp.gui"));
    }
    // Like Enter, but the state reads a generated document instead of frames made in the test.
    // Leave comes first because mState is about to be overwritten. One Update runs before the test
    // clicks anything.
    template <class T>
    T* EnterDocument(const char* stateName, const char* file)
    {
        Leave();
        T* state = new T(stateName, (mGuiFolder + file).c_str());
        mState = state;
        EXPECT_TRUE(state->Init()) << file;
        state->Update(kFrame);
        return state;
    }
    std::string mGuiFolder;
};

TEST_F(PracticeDocumentsTest, TheOptionScreensFindEveryFrame)
{
    WriteHoles("north", MixedHoles());
    EnterDocument<CState_OptionsCTPMenu>("OptionsCTP", "options_ctp.gui");
    ClickFrame(Box(7, "CheckMid"));
    Click("Frame_Play");
    EXPECT_EQ(TakeSwitch(), "Loading");
    // A frame the screen cannot find is reported in the log and does not stop it, so the log is
    // checked after the screen has been used.
    EXPECT_FALSE(LogHas("Could not find frame")) << LogText();
    // Every listed row stays inside the panel, even eighteen in one column.
    Leave();
    // Eighteen par 4 holes all go into the long drive column, the longest one a course can give.
    std::vector<TestHole> longDrives(18, TestHole{"4", true, true, true, true});
    WriteHoles("long", longDrives);
    EnterDocument<CState_OptionsCTPMenu>("OptionsCTP", "options_ctp.gui");
    Zek::CGuiFrame* panel = Find("HolesPanel");
    ASSERT_NE(panel, nullptr);
    // The first, a middle and the last row. y is the bottom edge, so a row that is not below the
    // panel's y has not run out at the bottom.
    for (int hole : {1, 9, 18})
    {
        Zek::CGuiFrame* row = Row(hole);
        ASSERT_NE(row, nullptr) << hole;
        EXPECT_GE(row->GetScreenPos().y, panel->GetScreenPos().y) << hole;
    }

    EnterDocument<CState_OptionsPracticeMenu>("OptionsPractice", "options_practice.gui");
    Click("Frame_Chip");
    EXPECT_EQ(TakeSwitch(), "Loading");
    EXPECT_FALSE(LogHas("Could not find frame")) << LogText();
}

}  // namespace
