// The main menu: the catalogue's rows and their scrolling, the chosen course's information, the saved round,
// and where each button leads.

#include "game/screens/MainMenuState.h"

#include "tests/engine/core/QpkBuilder.h"
#include "tests/game/screens/MenuTestSupport.h"
#include "tests/support/FlatPng.h"
#include "tests/support/LogCapture.h"

#include "engine/render/Texture.h"

#include "engine/core/QpkTestHooks.h"
#include "engine/core/Xml.h"

#include <chrono>

namespace
{

// The course list is 800 pixels high: rows of 100 pixels.
std::vector<MenuNode> MainMenuFrames()
{
    std::vector<MenuNode> frames = {
        MFrame("CourseListFrame", {MFrame("CourseFrameTemplate", {MText("Text")}, 0, 0, 600, 100)}, 100, 100, 600, 800),
        MText("CourseName"),
        MText("CourseInfo"),
        MFrame("CourseThumbnail"),
    };
    for (const char* name :
         {"CourseListScrollUp", "CourseListScrollDown", "CoursePlay", "CTP", "Range", "Frame_Resume", "Frame_Online",
          "Frame_LD", "Frame_Settings", "Frame_Back", "Frame_Exit", "ButtonArcade", "FrameUser", "UserPic"})
        frames.push_back(MFrame(name));
    frames.push_back(MText("UserNameText"));
    frames.push_back(MFrame("ResumeNote", {MText("ResumeNoteText")}));
    return frames;
}

class MainMenuTest : public MenuFixture
{
protected:
    // Enters the menu and lets the catalogue's scan finish, as it does a frame or a few after the entry.
    CState_MainMenu* EnterMenu()
    {
        CState_MainMenu* menu = Enter<CState_MainMenu>("MainMenu", MainMenuFrames());
        FinishCatalogue();
        return menu;
    }

    // The texts of the visible rows, top to bottom.
    std::vector<std::string> VisibleRows() const
    {
        std::vector<std::string> rows;
        auto* menu = static_cast<CState_MainMenu*>(mState);
        for (int i = 0; i < CState_MainMenu::kRows; ++i)
        {
            Zek::CGuiFrame* row = menu->GetRow(i);
            if (row && row->IsVisible())
                rows.push_back(row->FindChild("Text", Zek::GUI_ANY)->GetText());
        }
        return rows;
    }
    // A full course (a black tee on each of 18 holes) in the archive "courses/<file>", under this name and
    // online id. Two courses the catalogue lists side by side need two ids: it keeps one copy of an id.
    void WritePackedCourse(const std::string& name, const std::string& file = "packed.qpk", int onlineId = 200)
    {
        std::filesystem::create_directories(mCwd.Path() + "/courses");
        std::string objects = "<Objects>";
        for (int i = 1; i <= 18; ++i)
            objects += "<t type=\"golf_tee_black\" index=\"" + std::to_string(i) + "\"/>";
        objects += "</Objects>";
        const std::string course = "<CourseInfo><Info CourseName=\"" + name + "\" online_id=\"" +
                                   std::to_string(onlineId) + "\"/></CourseInfo>";
        ASSERT_TRUE(WriteBytes(
            (mCwd.Path() + "/courses/" + file).c_str(),
            BuildQpk({{"Course.xml", course},
                      {"LandscapeSettings.xml", "<LandscapeSettings Ver=\"8\"/>"},
                      {"objects_list.xml", objects}})));
    }
    // Courses "Course 00" .. named in catalogue order, each in its own folder.
    void WriteCourses(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const std::string name = std::string("Course ") + char('0' + i / 10) + char('0' + i % 10);
            WriteCourse("c" + std::to_string(i), name, 100 + i);
        }
    }
};

TEST_F(MainMenuTest, RowsShowTheCatalogueAndScrollOneRowAtATime)
{
    WriteCourses(3);
    CState_MainMenu* menu = EnterMenu();
    EXPECT_EQ(gCourseCatalog.Count(), 3);
    EXPECT_EQ(VisibleRows(), (std::vector<std::string>{"Course 00", "Course 01", "Course 02"}));
    for (int i = 0; i < CState_MainMenu::kRows; ++i)
    {
        ASSERT_NE(menu->GetRow(i), nullptr);
        EXPECT_STREQ(menu->GetRow(i)->GetName().GetBuffer(), ("course_row_" + std::to_string(i)).c_str());
        // The first row at the top of the list, each 100 pixels below the one before.
        EXPECT_EQ(menu->GetRow(i)->GetPosPixels().y, 700 - 100 * i);
    }
    EXPECT_FALSE(Find("CourseFrameTemplate")->IsVisible());

    struct Step
    {
        const char* button;
        int first;
        std::vector<std::string> rows;
    };
    const Step steps[] = {
        {"CourseListScrollDown", 1, {"Course 01", "Course 02"}},
        {"CourseListScrollDown", 2, {"Course 02"}},
        {"CourseListScrollDown", 2, {"Course 02"}},  // the last course stays in the first row
        {"CourseListScrollUp", 1, {"Course 01", "Course 02"}},
        {"CourseListScrollUp", 0, {"Course 00", "Course 01", "Course 02"}},
        {"CourseListScrollUp", 0, {"Course 00", "Course 01", "Course 02"}},
    };
    for (const Step& s : steps)
    {
        Click(s.button);
        EXPECT_EQ(gCourseListFirst, s.first) << s.button;
        EXPECT_EQ(VisibleRows(), s.rows) << s.button;
    }
}

// A row chooses the catalogue entry it shows and shows its name and location at once, and its thumbnail once
// the picture is read (off the frame).
TEST_F(MainMenuTest, RowChoosesItsCourse)
{
    WriteCourses(10);
    const std::vector<uint8_t> picture = FlatPng(270, 150, 120);
    ASSERT_TRUE(WriteBytes((mCwd.Path() + "/courses/c7/thumbnail.png").c_str(), picture));
    EnterMenu();
    EXPECT_EQ(gCourseIndex, 0);
    EXPECT_STREQ(Find("CourseName")->GetText(), "Course 00");
    EXPECT_EQ(Find("CourseThumbnail")->GetColor(1).a, 0) << "a course without a thumbnail shows none";
    Click("CourseListScrollDown");
    Click("CourseListScrollDown");
    Click("course_row_5");
    EXPECT_EQ(gCourseIndex, 7);
    EXPECT_STREQ(Find("CourseName")->GetText(), "Course 07");
    EXPECT_STREQ(Find("CourseInfo")->GetText(), "Loc Course 07");
    EXPECT_TRUE(LogHas("courses/c7/thumbnail.png"));
    FinishChosenCourse();
    EXPECT_EQ(Find("CourseThumbnail")->GetColor(1).a, 255);
    const Zek::GuiImage& image = Find("CourseThumbnail")->GetImage(0);
    ASSERT_NE(image.texture, nullptr);
    EXPECT_STREQ(image.texture->GetName().GetBuffer(), "courses/c7/thumbnail.png");
    EXPECT_EQ(image.texture->width, 270);
    EXPECT_EQ(image.texture->height, 150);
}

// The chosen course's thumbnail and course XML are read off the frame, each within the cap of its kind: a
// picture beyond the pixels a thumbnail may have, a file beyond a thumbnail's bytes, or a packed entry that
// unpacks to 1.5 GB is refused from its header or size with a line, and the course shows without a picture;
// its round still opens, with the tee types of its course XML read on the same worker. A thumbnail that is a link
// out of its course's folder is not read.
TEST_F(MainMenuTest, AThumbnailBeyondItsCapsIsRefusedAndTheCourseStillPlays)
{
    const std::string objects = [] {
        std::string o = "<Objects>";
        for (int i = 1; i <= 18; ++i)
            o += "<t type=\"golf_tee_black\" index=\"" + std::to_string(i) + "\"/>";
        return o + "</Objects>";
    }();
    const std::string types = "<Types golf_tee_red=\"r\" golf_tee=\"y\" golf_tee_white=\"w\" golf_tee_black=\"b\"/>";
    const std::string course = "<CourseInfo><Info CourseName=\"A Packed\" online_id=\"300\"/>" + types + "</CourseInfo>";
    // The bomb: a PNG with a private chunk of zeros (its last four bytes the chunk's check sum), 1.5 GB
    // unpacked in a block of 6 MB.
    QpkTestEntry bomb;
    bomb.name = "thumbnail.png";
    const std::vector<uint8_t> head = FlatPng(270, 150);
    bomb.block = Lz4RunBlock(std::string(head.begin(), head.end() - 12) + std::string("\x5d\xbf\xff\xfczeRo", 8),
                             1500u << 20, '\0', std::string(head.end() - 12, head.end()));
    bomb.unpacked = static_cast<uint32_t>(head.size() + 8 + (1500u << 20));
    std::filesystem::create_directories(mCwd.Path() + "/courses");
    ASSERT_TRUE(WriteBytes((mCwd.Path() + "/courses/packed.qpk").c_str(),
                           BuildQpk({{"Course.xml", course, true},
                                     {"LandscapeSettings.xml", "<LandscapeSettings Ver=\"8\"/>"},
                                     {"objects_list.xml", objects},
                                     bomb})));
    WriteCourse("b_pixels", "B Pixels", 301, types);
    const std::vector<uint8_t> huge = FlatPng(8192, 8192);
    ASSERT_LT(huge.size(), 300u * 1024);
    ASSERT_TRUE(WriteBytes((mCwd.Path() + "/courses/b_pixels/thumbnail.png").c_str(), huge));
    WriteCourse("c_bytes", "C Bytes", 302, types);
    WriteWholeFile(mCwd.Path() + "/courses/c_bytes/thumbnail.png", "");
    std::filesystem::resize_file(mCwd.Path() + "/courses/c_bytes/thumbnail.png", (8u << 20) + 1);
    WriteCourse("d_none", "D None", 303, types);
    // A picture a thumbnail may show, outside the course, its thumbnail a link to it.
    WriteCourse("e_link", "E Link", 304, types);
    ASSERT_TRUE(WriteBytes((mCwd.Path() + "/outside.png").c_str(), FlatPng(270, 150)));
    std::filesystem::create_symlink(mCwd.Path() + "/outside.png", mCwd.Path() + "/courses/e_link/thumbnail.png");

    LogCapture log;
    log.Start();
    EnterMenu();
    ASSERT_EQ(gCourseCatalog.Count(), 5);
    struct Case
    {
        const char* row;
        std::string line;
    };
    const Case cases[] = {
        {"course_row_0", "Refused 'thumbnail.png' in archive 'courses/packed.qpk': it holds " +
                             std::to_string(bomb.unpacked) + " bytes, more than the 8388608 a thumbnail may take"},
        {"course_row_1", "Image 'courses/b_pixels/thumbnail.png' claims 8192 x 8192 pixels (67108864 in all), more "
                         "than the 1048576 a thumbnail may have"},
        {"course_row_2", "File 'courses/c_bytes/thumbnail.png' refused: 8388609 bytes, more than the 8388608 a "
                         "file of its kind may hold (thumbnail)"},
        {"course_row_3", ""},
        {"course_row_4", "\"courses/e_link/thumbnail.png\" named by the course leads out"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.row);
        Click(c.row);
        FinishChosenCourse();
        EXPECT_EQ(Find("CourseThumbnail")->GetColor(1).a, 0);
        EXPECT_EQ(Find("CourseThumbnail")->GetImage(0).texture, nullptr);
        if (!c.line.empty())
        {
            EXPECT_TRUE(log.Has(c.line)) << log.Text();
        }
        gTeeTypeNames[0] = "";
        Click("CoursePlay");
        FinishMount();
        EXPECT_EQ(TakeSwitch(), "Options");
        EXPECT_STREQ(gTeeTypeNames[0].GetBuffer(), "r") << "the tee types of the read course XML";
    }
    EXPECT_FALSE(log.Has("no memory")) << log.Text();
}

// A course whose objects list puts thousands of pins where no course lies, in a folder and in an archive: the
// catalogue and the chosen course's read say so a few times and then how many more, the rest of the log stays
// free for what comes after, and the course still plays.
TEST_F(MainMenuTest, ACoursesFilesSayingOneThingThousandsOfTimesTellItAFewTimesWithItsCount)
{
    std::string pins;
    for (int i = 0; i < 5000; ++i)
        pins += "<pin type=\"golf_pin\" index=\"" + std::to_string(i % 18 + 1) + "\" pos=\"1e30 0 " +
                std::to_string(i) + "\"/>\n";
    WriteCourse("a_pins", "A Pins", 310, "", pins);
    std::string objects = "<Objects>";
    for (int i = 1; i <= 18; ++i)
        objects += "<t type=\"golf_tee_red\" index=\"" + std::to_string(i) + "\" pos=\"8 8 8\"/>";
    std::filesystem::create_directories(mCwd.Path() + "/courses");
    ASSERT_TRUE(WriteBytes((mCwd.Path() + "/courses/b_pins.qpk").c_str(),
                           BuildQpk({{"Course.xml", "<CourseInfo><Info CourseName=\"B Pins\" online_id=\"311\"/></CourseInfo>"},
                                     {"LandscapeSettings.xml", "<LandscapeSettings Ver=\"9\"/>"},
                                     {"objects_list.xml", objects + pins + "</Objects>"}})));
    LogCapture log;
    log.Start();
    EnterMenu();
    ASSERT_EQ(gCourseCatalog.Count(), 2);
    for (const char* row : {"course_row_0", "course_row_1"})
    {
        SCOPED_TRACE(row);
        Click(row);
        FinishChosenCourse();
        Click("CoursePlay");
        FinishMount();
        EXPECT_EQ(TakeSwitch(), "Options");
    }
    const std::string text = log.Text();
    size_t lines = 0;
    for (size_t at = text.find("is not a position on a course"); at != std::string::npos;
         at = text.find("is not a position on a course", at + 1))
        ++lines;
    EXPECT_GT(lines, 0u) << text;
    EXPECT_LE(lines, 4u * (Zek::CLog::kFormatLinesTold + 2)) << text;
    EXPECT_TRUE(log.Has("more like: %s: <%s %s=\"%s\"> is not a position on a course")) << text;
}

// The catalogue is read on its own thread: the menu comes up and answers at once with what is known of the
// folders, and shows the list again when the scan brings it, the chosen course still chosen. A choice reads
// no course file.
TEST_F(MainMenuTest, MenuAnswersWhileTheCatalogueIsRead)
{
    WriteCourses(3);
    // Files written long ago: what is read of them is kept.
    const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& e : std::filesystem::recursive_directory_iterator(mCwd.Path() + "/courses"))
        std::filesystem::last_write_time(e.path(), past);
    CourseCatalog_HoldScans(true);
    auto* menu = Enter<CState_MainMenu>("MainMenu", MainMenuFrames());
    EXPECT_TRUE(CourseCatalog_Busy());
    EXPECT_EQ(gCourseCatalog.Count(), 0) << "nothing is known of these folders yet";
    EXPECT_TRUE(VisibleRows().empty());
    Click("CourseListScrollDown");
    Click("CoursePlay");
    EXPECT_EQ(TakeSwitch(), "");
    CourseCatalog_HoldScans(false);
    FinishCatalogue();
    EXPECT_FALSE(CourseCatalog_Busy());
    EXPECT_EQ(VisibleRows(), (std::vector<std::string>{"Course 00", "Course 01", "Course 02"}));
    EXPECT_EQ(gCourseIndex, 0);
    EXPECT_STREQ(Find("CourseInfo")->GetText(), "Loc Course 00");

    // A course that sorts first arrives while the third is chosen: the third stays chosen.
    Click("course_row_2");
    WriteCourse("c9", "A New Course", 199);
    Leave();
    const int readBefore = CourseCatalog_FilesRead();
    CourseCatalog_HoldScans(true);
    menu = Enter<CState_MainMenu>("MainMenu", MainMenuFrames());
    EXPECT_EQ(VisibleRows(), (std::vector<std::string>{"Course 00", "Course 01", "Course 02"}))
        << "the last list of these folders, until they are read again";
    Click("course_row_2");
    EXPECT_EQ(CourseCatalog_FilesRead(), readBefore) << "a choice reads no course file";
    EXPECT_STREQ(Find("CourseName")->GetText(), "Course 02");
    EXPECT_STREQ(Find("CourseInfo")->GetText(), "Loc Course 02");
    CourseCatalog_HoldScans(false);
    FinishCatalogue();
    EXPECT_EQ(VisibleRows(), (std::vector<std::string>{"A New Course", "Course 00", "Course 01", "Course 02"}));
    EXPECT_EQ(gCourseIndex, 3);
    EXPECT_STREQ(Find("CourseName")->GetText(), "Course 02");
    // Only the new course's files were read.
    EXPECT_EQ(CourseCatalog_FilesRead() - readBefore, 3);
    (void)menu;
}

// No courses: no rows, an empty thumbnail; scrolling down and the options buttons do nothing.
TEST_F(MainMenuTest, EmptyCatalogueIgnoresScrollingAndTheOptions)
{
    EnterMenu();
    EXPECT_EQ(gCourseCatalog.Count(), 0);
    EXPECT_TRUE(VisibleRows().empty());
    EXPECT_EQ(Find("CourseThumbnail")->GetColor(1).a, 0);
    Click("CourseListScrollDown");
    EXPECT_EQ(gCourseListFirst, 0) << "the first row never becomes -1";
    EXPECT_TRUE(VisibleRows().empty());
    Click("CoursePlay");
    Click("CTP");
    EXPECT_EQ(TakeSwitch(), "");
}

// The saved round can be resumed while it is on a course hole (below 19) that is not its last one finished by
// every player; a greyed "Resume round" always says why under it: there is no saved round, it does not read,
// or its round is over. The rows offered have a player: a round without one is not offered (below).
TEST_F(MainMenuTest, ResumeIsEnabledForACourseHoleAndAGreyedOneSaysWhy)
{
    struct Case
    {
        const char* file;  // null: no file
        const char* why;   // null: offered
    };
    const Case cases[] = {
        {"<game><info hole=\"18\" course=\"courses/c0/Course.xml\"/><players><p/></players></game>", nullptr},
        {"<game><info hole=\"1\"/><players><p/></players></game>", nullptr},
        {"<game><info hole=\"19\"/></game>", "$$mm_resume_over"},
        // Every player finished the round's last hole before it was saved over.
        {"<game><info hole=\"18\"/><holes h18=\"1\"/><players><p inhole=\"true\"/></players></game>",
         "$$mm_resume_over"},
        {"<game><info hole=\"17\"/><holes h18=\"1\"/><players><p inhole=\"true\"/></players></game>", nullptr},
        // Read as the round reads them: a count no hole has, or a holing given in words, has not finished the hole.
        {"<game><info hole=\"18\"/><holes h18=\"1\"/><players><p inhole=\"true\" shots=\"-4\"/></players></game>",
         nullptr},
        {"<game><info hole=\"18\"/><holes h18=\"1\"/><players><p inhole=\"no\"/></players></game>", nullptr},
        {"<game><info/><players><p/></players></game>", nullptr},  // no hole reads as 0
        {"<game><other hole=\"3\"/></game>", "$$mm_resume_unreadable"},
        {"<game><info hole=\"3\"", "$$mm_resume_unreadable"},
        {nullptr, "$$mm_resume_none"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file ? c.file : "no file");
        std::filesystem::remove(mUser.File("lastgame.xml"));
        if (c.file)
            mUser.WriteText("lastgame.xml", c.file);
        EnterMenu();
        EXPECT_EQ(Find("Frame_Resume")->HasFlag(Zek::GFF_ENABLED), c.why == nullptr);
        EXPECT_EQ(Find("ResumeNote")->IsVisible(), c.why != nullptr);
        if (c.why)
        {
            EXPECT_STREQ(Find("ResumeNoteText")->GetText(), c.why);
        }
        Leave();
    }
}

TEST_F(MainMenuTest, ResumeLoadsTheSavedRound)
{
    const std::string course = WriteCourse("c0", "Course 00", 100);
    const std::string saved = "<game>\n  <info hole=\"18\" course=\"" + course +
                              "\"/>\n  <players>\n    <p name=\"A\"/>\n  </players>\n</game>";
    mUser.WriteText("lastgame.xml", saved);
    EnterMenu();
    Click("Frame_Resume");
    EXPECT_EQ(TakeSwitch(), "Loading");
    EXPECT_TRUE(gResumeGame);
    EXPECT_EQ(gSetupXml.GetBuffer(), saved);
    EXPECT_EQ(gCourseXmlPath.GetBuffer(), course);
    EXPECT_EQ(gCourseIndex, 0);
}

// "Resume round" pressed while the catalogue is still read (the first seconds after the start): the round is
// resumed once the catalogue is in, so that a course from an archive is found and its archive mounted.
TEST_F(MainMenuTest, ResumePressedWhileTheCatalogueIsReadWaitsForIt)
{
    ASSERT_NO_FATAL_FAILURE(WritePackedCourse("Packed"));
    const std::string saved = "<game>\n  <info hole=\"4\" course=\"courses/packed.qpk/Course.xml\"/>\n  <players>\n"
                              "    <p name=\"A\"/>\n  </players>\n</game>";
    mUser.WriteText("lastgame.xml", saved);
    CourseCatalog_HoldScans(true);
    Enter<CState_MainMenu>("MainMenu", MainMenuFrames());
    ASSERT_TRUE(CourseCatalog_Busy());
    Click("Frame_Resume");
    mState->Update(kFrame);
    EXPECT_EQ(TakeSwitch(), "") << "nothing is resumed before the catalogue is read";
    EXPECT_FALSE(gResumeGame);
    CourseCatalog_HoldScans(false);
    FinishCatalogue();
    EXPECT_EQ(TakeSwitch(), "Loading");
    EXPECT_TRUE(gResumeGame);
    EXPECT_EQ(gSetupXml.GetBuffer(), saved);
    ASSERT_EQ(gCourseCatalog.Count(), 1);
    EXPECT_EQ(gCourseIndex, 0);
    EXPECT_STREQ(gCourseCatalog[0].path.GetBuffer(), "courses/packed.qpk/Course.xml");
    EXPECT_STREQ(gMountedCourseArchive.GetBuffer(), "courses/packed.qpk");
}

// "Resume round" resumes only a round the game can play: one that still has a course hole to play and
// players, on a course the catalogue lists, which is loaded by the catalogue's own path of it. Any other is
// refused with a line, and the player stays in a menu that goes on working.
TEST_F(MainMenuTest, ResumeTakesOnlyARoundWithPlayersOnAListedCourse)
{
    const std::string course = WriteCourse("c0", "Course 00", 100);
    WriteCourse("c1", "Course 01", 101);
    mUser.WriteText("outside.xml", "<CourseInfo><Info CourseName=\"Outside\" online_id=\"5\"/></CourseInfo>");
    const std::string players = "<players><p name=\"A\"/><p name=\"B\"/></players>";
    const std::string notListed = "is none the course list holds; it is not resumed";
    const std::string noPlayers = "the saved round has no players; it is not resumed";
    const struct
    {
        std::string course;
        std::string players;
        std::string line;  // empty: resumed
        std::string hole = "3";
    } cases[] = {
        {"../../etc/passwd", players, notListed},
        {"/etc/passwd", players, notListed},
        {mUser.File("outside.xml"), players, notListed},  // a course file, but none the catalogue lists
        {"courses/c1/../c0/Course.xml", players, notListed},
        {"courses/c0/objects_list.xml", players, notListed},
        {"courses/c0", players, notListed},
        {"", players, notListed},
        {course, "", noPlayers},
        {course, "<players/>", noPlayers},
        {course, "<players>text<!-- no player --></players>", noPlayers},
        {course, "<PLAYERS/><players><p name=\"A\"/></players>", noPlayers},  // the first "players" counts
        {course, players, "the saved round is over (hole 19)", "19"},
        {"COURSES/C0/COURSE.XML", players, ""},  // the listed course in another case: its catalogue path is loaded
        {course, players, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.course + " " + c.players + " hole " + c.hole);
        mUser.WriteText("lastgame.xml", "<gamestate><info hole=\"" + c.hole + "\" course=\"" + c.course + "\"/>" +
                                            c.players + "</gamestate>");
        gResumeGame = false;
        gCourseXmlPath.Clear();
        LogCapture log;
        log.Start();
        EnterMenu();
        // Pressed even where the menu does not offer it (the file changed since the menu came up).
        Click("Frame_Resume");
        if (c.line.empty())
        {
            EXPECT_EQ(TakeSwitch(), "Loading");
            EXPECT_TRUE(gResumeGame);
            EXPECT_EQ(gCourseXmlPath.GetBuffer(), course);
            EXPECT_EQ(gCourseIndex, 0);
            Leave();
            continue;
        }
        EXPECT_EQ(TakeSwitch(), "");
        EXPECT_FALSE(gResumeGame);
        EXPECT_TRUE(gCourseXmlPath.IsEmpty());
        EXPECT_TRUE(log.Has(c.line)) << log.Text();
        EXPECT_FALSE(Find("Frame_Resume")->HasFlag(Zek::GFF_ENABLED)) << "a round refused is not offered again";
        // Said on screen too, under the button.
        EXPECT_TRUE(Find("ResumeNote")->IsVisible());
        EXPECT_STREQ(Find("ResumeNoteText")->GetText(), c.line == notListed    ? "$$mm_resume_notlisted"
                                                        : c.line == noPlayers ? "$$mm_resume_noplayers"
                                                                              : "$$mm_resume_over");
        // The menu goes on: a row chooses its course, and the options open on it.
        Click("course_row_1");
        EXPECT_STREQ(Find("CourseName")->GetText(), "Course 01");
        FinishChosenCourse();
        Click("CoursePlay");
        EXPECT_EQ(TakeSwitch(), "Options");
        Leave();
    }
}

// A saved round on a listed course with nobody to play it would be refused when pressed: the menu does not offer
// it, and its greyed button says why, rather than one that greys only once pressed.
TEST_F(MainMenuTest, ASavedRoundWithoutPlayersIsNotOffered)
{
    const std::string course = WriteCourse("c0", "Course 00", 100);
    for (const std::string& players :
         {std::string(""), std::string("<players/>"), std::string("<players>text<!-- no player --></players>")})
    {
        SCOPED_TRACE(players);
        mUser.WriteText("lastgame.xml",
                        "<gamestate><info hole=\"3\" course=\"" + course + "\"/>" + players + "</gamestate>");
        EnterMenu();
        EXPECT_FALSE(Find("Frame_Resume")->HasFlag(Zek::GFF_ENABLED)) << "offered, then refused once pressed";
        EXPECT_TRUE(Find("ResumeNote")->IsVisible());
        EXPECT_STREQ(Find("ResumeNoteText")->GetText(), "$$mm_resume_noplayers");
        Leave();
    }
}

// The resume reads the saved round's info, holes and players: only those parts become the round's text,
// whatever else the file holds and however deep it nests. A file nested past the reader's depth limit (here
// chains 1,000 deep) is refused with a line naming it and the limit: the round cannot be resumed, and the
// file stays as it was.
TEST_F(MainMenuTest, ResumeTakesOnlyTheSavedRoundsPartsAndRefusesADeepFile)
{
    auto chain = [](int depth)
    {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += "<n>";
        for (int i = 0; i < depth; ++i)
            s += "</n>";
        return s;
    };
    const std::string course = WriteCourse("c0", "Course 00", 100);
    const std::string within = chain(100);
    const std::string saved = "<gamestate v=\"1\"><junk>" + within + within + "</junk>\n<info hole=\"3\" course=\"" +
                              course + "\"/><holes h1=\"1\" h2=\"1\"/><INFO hole=\"9\"/><players>text<p name=\"A\">" +
                              within + "<scorecard s0=\"4\" s1=\"5\">" + within + "</scorecard><scorecard s0=\"9\"/>" +
                              "</p><p name=\"B\"/></players></gamestate>";
    mUser.WriteText("lastgame.xml", saved);
    EnterMenu();
    ASSERT_TRUE(Find("Frame_Resume")->HasFlag(Zek::GFF_ENABLED));
    Click("Frame_Resume");
    EXPECT_EQ(TakeSwitch(), "Loading");
    EXPECT_EQ(gSetupXml.GetBuffer(), "<gamestate v=\"1\">\n  <info hole=\"3\" course=\"" + course +
                                         "\"/>\n  <holes h1=\"1\" h2=\"1\"/>\n  <players>\n    <p name=\"A\">\n"
                                         "      <scorecard s0=\"4\" s1=\"5\"/>\n    </p>\n    <p name=\"B\"/>\n"
                                         "  </players>\n</gamestate>");
    Leave();

    std::string deep = "<gamestate><info hole=\"3\" course=\"" + course + "\"/>";
    while (deep.size() < 700000)
        deep += chain(1000);
    deep += "</gamestate>";
    mUser.WriteText("lastgame.xml", deep);
    gSetupXml.Clear();
    gResumeGame = false;
    LogCapture log;
    log.Start();
    EnterMenu();
    EXPECT_FALSE(Find("Frame_Resume")->HasFlag(Zek::GFF_ENABLED));
    Click("Frame_Resume");
    EXPECT_EQ(TakeSwitch(), "");
    EXPECT_FALSE(gResumeGame);
    EXPECT_TRUE(gSetupXml.IsEmpty());
    EXPECT_TRUE(log.Has("Xml file '" + mUser.File("lastgame.xml") + "' refused: elements nested more than " +
                        std::to_string(Zek::kXmlMaxDepth) + " deep"))
        << log.Text();
    EXPECT_EQ(ReadWholeFile(mUser.File("lastgame.xml")), deep);
    Leave();

    // A saved round is a few KB: a file in its place is held to what one can be, in bytes and in what the
    // reader builds, each refusal with its line; none is resumed and none is changed.
    const std::string head = "<gamestate><info hole=\"3\" course=\"" + course + "\"/>";
    std::string nodes, attributes;
    for (int i = 0; i < 10000; ++i)
        nodes += "<a/>";
    for (int i = 0; i < 100000; ++i)
        attributes += " a=\"\"";
    const std::string big = head + std::string(1 << 20, ' ') + "</gamestate>";
    const struct
    {
        std::string file;
        std::string line;
    } refused[] = {
        {big, "Saved round '" + mUser.File("lastgame.xml") + "' holds " + std::to_string(big.size()) +
                  " bytes, more than 1048576: it is not resumed"},
        {head + "<p>" + nodes + "</p></gamestate>", "' refused: more than 10000 nodes (elements and texts)"},
        {"<gamestate><info hole=\"3\"" + attributes + "/></gamestate>", "' refused: more than 100000 attributes"},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.line);
        mUser.WriteText("lastgame.xml", c.file);
        log.Start();
        EnterMenu();
        EXPECT_FALSE(Find("Frame_Resume")->HasFlag(Zek::GFF_ENABLED));
        Click("Frame_Resume");
        EXPECT_EQ(TakeSwitch(), "");
        EXPECT_TRUE(log.Has(c.line)) << log.Text();
        EXPECT_EQ(ReadWholeFile(mUser.File("lastgame.xml")), c.file);
        Leave();
    }
}

// A lastgame.xml that cannot be read says why in the log, in one line, however often the menu comes up and
// whether or not "Resume round" is pressed; the menu says so under the greyed button, nothing is resumed and the
// file stays as it is. The rows are what a crash, a full disc or a hand edit leaves.
TEST_F(MainMenuTest, AnUnreadableSavedRoundSaysWhyOnce)
{
    const std::string course = WriteCourse("c0", "Course 00", 100);
    const std::string good = "<gamestate><info hole=\"3\" course=\"" + course +
                             "\"/><holes h3=\"1\"/><players><p name=\"A\" shots=\"2\" pos=\"250 10 300\"/></players>"
                             "</gamestate>";
    std::string binary = "\x89PNG\r\n\x1a\n";
    binary += std::string("\0\0\0\rIHDR\0\0\0\x10", 12);
    const struct
    {
        const char* what;
        std::string file;
        std::string why;
    } rows[] = {
        {"empty", "", "the file is empty"},
        {"NUL-led", std::string(1, '\0') + good, "it starts with a NUL byte"},
        {"all NULs", std::string(4096, '\0'), "it starts with a NUL byte"},
        {"truncated", good.substr(0, good.size() / 2), "it ends before its XML does, cut short ("},
        {"truncated after a tag", good.substr(0, good.find("<players>") + 9),
         "it ends before its XML does, cut short (Unexpected end of data"},
        {"truncated at a NUL", good.substr(0, 40) + std::string(64, '\0'),
         "it holds binary data (a NUL byte at byte 40)"},
        {"binary", binary, "it holds binary data (a NUL byte at byte 8)"},
        {"text", "by the bunker", "it holds no XML element"},
        {"blanks", "  \n\t ", "it holds no XML element"},
        {"no info", "<gamestate><players><p name=\"A\"/></players></gamestate>", "it has no \"info\" element"},
        {"broken", "<gamestate><info hole=\"3\" course=\"x\"/><players><p></q></players></gamestate>",
         "its XML does not parse (Element end tag do not match start tag)"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        mUser.WriteText("lastgame.xml", row.file);
        mUser.WriteText("settings_kept.xml", "<kept/>");
        gResumeGame = false;
        LogCapture log;
        log.Start();
        for (int visit = 0; visit < 2; ++visit)
        {
            EnterMenu();
            EXPECT_FALSE(Find("Frame_Resume")->HasFlag(Zek::GFF_ENABLED));
            EXPECT_TRUE(Find("ResumeNote")->IsVisible());
            EXPECT_STREQ(Find("ResumeNoteText")->GetText(), "$$mm_resume_unreadable");
            Click("Frame_Resume");
            EXPECT_EQ(TakeSwitch(), "");
            EXPECT_FALSE(gResumeGame);
            Leave();
        }
        const std::string all = log.Text();
        const std::string line = "Saved round '" + mUser.File("lastgame.xml") + "' cannot be read: " + row.why;
        EXPECT_NE(all.find(line), std::string::npos) << all;
        EXPECT_EQ(all.find("cannot be read: "), all.rfind("cannot be read: ")) << "once\n" << all;
        EXPECT_EQ(all.find("Error in xml file"), std::string::npos) << all;
        EXPECT_EQ(all.find("there is no saved round"), std::string::npos) << all;
        EXPECT_EQ(ReadWholeFile(mUser.File("lastgame.xml")), row.file);
        EXPECT_EQ(ReadWholeFile(mUser.File("settings_kept.xml")), "<kept/>");
    }

    // Mended, the round is offered again; broken again the same way, it is told again.
    mUser.WriteText("lastgame.xml", good);
    EnterMenu();
    EXPECT_TRUE(Find("Frame_Resume")->HasFlag(Zek::GFF_ENABLED));
    Leave();
    mUser.WriteText("lastgame.xml", "");
    LogCapture log;
    log.Start();
    EnterMenu();
    Leave();
    EXPECT_TRUE(log.Has("cannot be read: the file is empty")) << log.Text();
}

// Where each button leads; the options buttons set the game mode and mount the chosen course's archive.
TEST_F(MainMenuTest, ButtonsLeadToTheirScreens)
{
    WriteCourse("c0", "A Folder Course", 100);
    ASSERT_NO_FATAL_FAILURE(WritePackedCourse("B Packed"));

    struct Case
    {
        const char* button;
        const char* to;
        int gameMode;
    };
    const Case cases[] = {
        {"CoursePlay", "Options", GAMEMODE_COURSE},      {"CTP", "OptionsCTP", GAMEMODE_CTP},
        {"Range", "OptionsPractice", GAMEMODE_RANGE},    {"Frame_LD", "Longdrive", GAMEMODE_COURSE},
        {"Frame_Settings", "Settings", GAMEMODE_COURSE}, {"Frame_Online", "OnlineMenu", GAMEMODE_COURSE},
        {"Frame_Back", "MainMenu", GAMEMODE_COURSE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.button);
        GameMode = GAMEMODE_TARGET;
        EnterMenu();
        EXPECT_EQ(GameMode, GAMEMODE_COURSE) << "entering resets the game mode";
        ASSERT_EQ(gCourseCatalog.Count(), 2);
        Click("course_row_1");
        ASSERT_EQ(gCourseIndex, 1);
        FinishChosenCourse();
        Click(c.button);
        // The options open once the course's archive is mounted (its directory read off the frame).
        FinishMount();
        EXPECT_EQ(TakeSwitch(), c.to);
        EXPECT_EQ(GameMode, c.gameMode);
        const bool options = c.to == std::string("Options") || c.to == std::string("OptionsCTP");
        EXPECT_STREQ(gMountedCourseArchive.GetBuffer(), options ? "courses/packed.qpk" : "");
        Leave();
    }
    // The next entry's scan unmounts the archive again.
    EnterMenu();
    EXPECT_TRUE(gMountedCourseArchive.IsEmpty());
}

// A course's archive is mounted before its options open or its saved round resumes, its directory read off the
// frame: the menu goes on drawing while it is read. The player's last ask is the one that is made, when he asks
// for another road (on another course's archive) while one waits. An archive refused when it is read (here
// damaged after the catalogue listed it) leaves its course refused with a line, and the player in a menu that
// goes on working.
TEST_F(MainMenuTest, ACourseArchiveIsMountedOffTheFrameOrRefused)
{
    WriteCourse("c0", "A Folder Course", 100);
    ASSERT_NO_FATAL_FAILURE(WritePackedCourse("B Packed"));
    ASSERT_NO_FATAL_FAILURE(WritePackedCourse("C Other", "other.qpk", 201));
    const auto saveRoundOn = [&](const char* archive)
    {
        mUser.WriteText("lastgame.xml", std::string("<game><info hole=\"4\" course=\"") + archive +
                                            "/Course.xml\"/><players><p name=\"A\"/></players></game>");
    };
    struct Row
    {
        const char* before;  // a road asked for first, still waiting for its archive when the button is clicked
        const char* button;
        const char* to;
        const char* mounted;
    };
    const Row rows[] = {
        {nullptr, "CoursePlay", "Options", "courses/packed.qpk"},
        {nullptr, "CTP", "OptionsCTP", "courses/packed.qpk"},
        {nullptr, "Frame_Resume", "Loading", "courses/packed.qpk"},
        {"CoursePlay", "Frame_Resume", "Loading", "courses/other.qpk"},
        {"Frame_Resume", "CTP", "OptionsCTP", "courses/packed.qpk"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.before ? row.before : "") + " " + row.button);
        saveRoundOn(row.before ? "courses/other.qpk" : "courses/packed.qpk");
        EnterMenu();
        ASSERT_EQ(gCourseCatalog.Count(), 3) << "the folder course and both archives' courses are listed";
        Click("course_row_1");
        ASSERT_STREQ(gCourseCatalog[gCourseIndex].archivePath.GetBuffer(), "courses/packed.qpk");
        FinishChosenCourse();
        // Not at hand: the unchanged archive's directory is not kept from the catalogue's read.
        Zek::Qpk_ForgetDirectories();
        CourseMount_HoldReads(true);
        if (row.before)
            Click(row.before);
        Click(row.button);
        for (int frame = 0; frame < 10; ++frame)
            mState->Update(kFrame);
        EXPECT_EQ(TakeSwitch(), "") << "the menu waits, drawing, for the archive";
        EXPECT_TRUE(gMountedCourseArchive.IsEmpty());
        CourseMount_HoldReads(false);
        // A read each frame at the most: each frame finds the read it asked for done.
        std::string to;
        for (int frame = 0; frame < 10 && to.empty(); ++frame)
        {
            FinishMount();
            to = TakeSwitch();
        }
        EXPECT_EQ(to, row.to);
        EXPECT_STREQ(gMountedCourseArchive.GetBuffer(), row.mounted);
        EXPECT_TRUE(Zek::HasSearchPath(row.mounted));
        Leave();
    }
    saveRoundOn("courses/packed.qpk");

    // Damaged once listed: a count far past the cap.
    for (const char* button : {"CoursePlay", "CTP", "Frame_Resume"})
    {
        SCOPED_TRACE(button);
        ASSERT_NO_FATAL_FAILURE(WritePackedCourse("B Packed"));
        EnterMenu();
        Click("course_row_1");
        FinishChosenCourse();
        const std::string bytes = ReadWholeFile(mCwd.Path() + "/courses/packed.qpk");
        std::vector<uint8_t> image(bytes.begin(), bytes.end());
        Poke32(image, 8, 1500003);
        ASSERT_TRUE(WriteBytes((mCwd.Path() + "/courses/packed.qpk").c_str(), image));
        LogCapture log;
        log.Start();
        Click(button);
        FinishMount();
        EXPECT_EQ(TakeSwitch(), "");
        EXPECT_TRUE(log.Has("Refused archive 'courses/packed.qpk': its directory holds 1500003 entries")) << log.Text();
        EXPECT_TRUE(log.Has("Course 'courses/packed.qpk/Course.xml' refused: its archive 'courses/packed.qpk' cannot "
                            "be mounted"))
            << log.Text();
        EXPECT_TRUE(gMountedCourseArchive.IsEmpty());
        // A refused resume says why on screen; the other roads were asked for a course the list shows.
        EXPECT_EQ(Find("ResumeNote")->IsVisible(), std::string(button) == "Frame_Resume");
        if (std::string(button) == "Frame_Resume")
        {
            EXPECT_STREQ(Find("ResumeNoteText")->GetText(), "$$mm_resume_refused");
        }
        // The menu goes on: the folder course's options open.
        Click("course_row_0");
        FinishChosenCourse();
        Click("CoursePlay");
        EXPECT_EQ(TakeSwitch(), "Options");
        Leave();
    }
}

// A read of the archive that a frame takes after the file changed (a new download over it) tells of the file
// as it was: it is read again, and the file as it is now decides. Here the new file is damaged: the course is
// refused with its lines and the player stays in the menu, nothing mounted.
TEST_F(MainMenuTest, AnArchiveChangedAfterItsReadIsReadAgain)
{
    ASSERT_NO_FATAL_FAILURE(WritePackedCourse("B Packed"));
    const std::string archive = mCwd.Path() + "/courses/packed.qpk";
    std::filesystem::last_write_time(archive, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
    EnterMenu();
    ASSERT_EQ(gCourseCatalog.Count(), 1);
    FinishChosenCourse();
    Zek::Qpk_ForgetDirectories();
    CourseMount_HoldReads(true);
    Click("CoursePlay");
    EXPECT_EQ(TakeSwitch(), "");
    CourseMount_HoldReads(false);
    CourseMount_Finish();  // the undamaged file's directory is read, and not taken yet
    const std::string bytes = ReadWholeFile(archive);
    std::vector<uint8_t> image(bytes.begin(), bytes.end());
    Poke32(image, 8, 1500003);
    ASSERT_TRUE(WriteBytes(archive.c_str(), image));
    LogCapture log;
    log.Start();
    std::string to;
    for (int frame = 0; frame < 10 && to.empty() && !log.Has("cannot be mounted"); ++frame)
    {
        FinishMount();
        to = TakeSwitch();
    }
    EXPECT_EQ(to, "");
    EXPECT_TRUE(log.Has("Refused archive 'courses/packed.qpk': its directory holds 1500003 entries")) << log.Text();
    EXPECT_TRUE(log.Has("Course 'courses/packed.qpk/Course.xml' refused: its archive 'courses/packed.qpk' cannot "
                        "be mounted"))
        << log.Text();
    EXPECT_TRUE(gMountedCourseArchive.IsEmpty());
    EXPECT_FALSE(Zek::HasSearchPath("courses/packed.qpk"));
}

// One archive, one directory: the catalogue's scan, the chosen course's read and the mount of an archive
// written minutes ago share the directory read first; the frame reads none of them.
TEST_F(MainMenuTest, TheCatalogueTheChosenCourseAndTheMountShareOneDirectory)
{
    ASSERT_NO_FATAL_FAILURE(WritePackedCourse("Packed"));
    std::filesystem::last_write_time(mCwd.Path() + "/courses/packed.qpk",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
    Zek::Qpk_ForgetDirectories();
    const int reads = Zek::Qpk_DirectoryReads();
    EnterMenu();
    ASSERT_EQ(gCourseCatalog.Count(), 1);
    EXPECT_TRUE(ChosenCourse_Facts("courses/packed.qpk/Course.xml") != nullptr);
    Click("CoursePlay");
    EXPECT_EQ(TakeSwitch(), "Options") << "the directory at hand is mounted at once";
    EXPECT_STREQ(gMountedCourseArchive.GetBuffer(), "courses/packed.qpk");
    EXPECT_EQ(Zek::Qpk_DirectoryReads(), reads + 1);
}

TEST_F(MainMenuTest, FramesShownByStartAndSettings)
{
    struct Case
    {
        bool legacy;
        bool exclusive;
        const char* user;
    };
    const Case cases[] = {{false, false, ""}, {true, false, ""}, {true, true, ""}, {false, true, "pro1"}};
    for (const Case& c : cases)
    {
        gLegacyStart = c.legacy;
        gSettings.HalvekExclusive = c.exclusive;
        gProfileUserId = c.user;
        gProfileSignedIn = c.user[0] ? 1 : 0;
        EnterMenu();
        EXPECT_EQ(Find("Frame_Online")->IsVisible(), !c.legacy);
        EXPECT_FALSE(Find("ButtonArcade")->IsVisible());
        EXPECT_TRUE(Find("Frame_LD")->IsVisible());
        EXPECT_EQ(Find("FrameUser")->IsVisible(), c.exclusive);
        if (c.exclusive)
        {
            EXPECT_EQ(Find("UserPic")->HasFlag(Zek::GFF_ENABLED), c.user[0] != 0);
            // The greyed picture says why beside it.
            EXPECT_STREQ(Find("UserNameText")->GetText(), c.user[0] ? c.user : "$$mm_signed_out");
        }
        Leave();
    }
    gProfileUserId.Clear();
    gProfileSignedIn = 0;
}

}  // namespace
