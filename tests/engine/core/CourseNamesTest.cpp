// The names a course gives are looked up inside the course or the game's content, whoever resolves them and in
// whatever spelling the readers accept, and what the course names is its piece for the budget; names that lead
// elsewhere are refused with a line and nothing is read. Under an address-space limit a piece must leave the
// room drawing keeps, or it is refused with its line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/CourseBudget.h"
#include "engine/core/CourseNames.h"
#include "engine/core/File.h"
#include "tests/engine/core/QpkBuilder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryLimit.h"
#include "tests/support/ResetCore.h"
#include "tests/support/Scratch.h"

using namespace Zek;

namespace
{

constexpr int64_t kMB = 1024 * 1024;
constexpr const char* kLeadsOut = "named by the course leads out of the course and the game's content folders";

TEST(CourseNameRoute, EveryNameLeadsIntoTheCourseOrTheGamesContentOrIsRefused)
{
    struct Case
    {
        const char* course;
        const char* name;
        CourseNamePlace place;
        const char* path;  // the rest inside the course, or the content's path
    };
    const Case cases[] = {
        // Inside the course, as its files name one another.
        {"courses/c/", "textures/a.png", COURSENAME_IN_COURSE, "textures/a.png"},
        {"courses/c/", "textures\\a.png", COURSENAME_IN_COURSE, "textures/a.png"},
        {"courses/c/", "./textures//a.png", COURSENAME_IN_COURSE, "textures/a.png"},
        {"courses/c/", "trees/../textures/a.png", COURSENAME_IN_COURSE, "textures/a.png"},
        {"courses/c/", "courses/c/textures/a.png", COURSENAME_IN_COURSE, "textures/a.png"},
        {"courses/c/", "COURSES/C/Textures/a.png", COURSENAME_IN_COURSE, "Textures/a.png"},
        {"courses/c/", "courses\\c\\textures\\a.png", COURSENAME_IN_COURSE, "textures/a.png"},
        {"/data/install/c/", "/data/install/c/textures/a.png", COURSENAME_IN_COURSE, "textures/a.png"},
        {"/data/install/c/", "/data//install/./c/textures/a.png", COURSENAME_IN_COURSE, "textures/a.png"},
        {"download/x.qpk/", "download/x.qpk/textures/a.png", COURSENAME_IN_COURSE, "textures/a.png"},
        // Written where the course's editor kept it: another folder's name in front, the rest the course's.
        {"courses/c/", "courses/sibling/textures/a.png", COURSENAME_IN_COURSE, "textures/a.png"},
        {"download/x.qpk/", "Courses/editors_name/textures/a.png", COURSENAME_IN_COURSE, "textures/a.png"},
        // The game's own content, shared by every course.
        {"courses/c/", "content/textures/a.png", COURSENAME_GAME_CONTENT, "content/textures/a.png"},
        {"courses/c/", "content_golf/object.smt", COURSENAME_GAME_CONTENT, "content_golf/object.smt"},
        {"courses/c/", "Content\\meshes\\sky.msh", COURSENAME_GAME_CONTENT, "Content/meshes/sky.msh"},
        {"courses/c/", "contents/a.png", COURSENAME_IN_COURSE, "contents/a.png"},
        {"courses/c/", "content_/a.png", COURSENAME_IN_COURSE, "content_/a.png"},
        // Out of both: climbing, absolute, a drive or a scheme.
        {"courses/c/", "../sibling/a.png", COURSENAME_OUTSIDE, ""},
        {"courses/c/", "..\\sibling\\a.png", COURSENAME_OUTSIDE, ""},
        {"courses/c/", "textures/../../sibling/a.png", COURSENAME_OUTSIDE, ""},
        {"courses/c/", "courses/c/../sibling/a.png", COURSENAME_OUTSIDE, ""},
        {"courses/c/", "courses/c/models/../../../etc/passwd", COURSENAME_OUTSIDE, ""},
        {"courses/c/", "content/../../a.png", COURSENAME_OUTSIDE, ""},
        {"courses/c/", "/etc/passwd", COURSENAME_OUTSIDE, ""},
        {"courses/c/", "\\etc\\passwd", COURSENAME_OUTSIDE, ""},
        {"courses/c/", "C:/Windows/a.png", COURSENAME_OUTSIDE, ""},
        {"courses/c/", "file:///etc/passwd", COURSENAME_OUTSIDE, ""},
        {"/data/install/c/", "/data/install/c2/a.png", COURSENAME_OUTSIDE, ""},
        {"/data/install/c/", "/data/install/c/../c2/a.png", COURSENAME_OUTSIDE, ""},
        {"download/x.qpk/", "download/y.qpk/a.png", COURSENAME_IN_COURSE, "download/y.qpk/a.png"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.course) + " names " + c.name);
        const CourseNameRoute route = CourseName_Route(c.name, c.course);
        EXPECT_EQ(route.place, c.place);
        if (c.place != COURSENAME_OUTSIDE)
        {
            EXPECT_EQ(std::string(route.path.GetBuffer()), c.path);
        }
    }
}

// A working folder with a folder course, its sibling, the game's content, a downloaded archive course, and a loose
// file beside them that the working folder would find first.
class CourseNames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(mCwd.Enter("zel_coursenames_"));
        TestReset_DataPaths();
        mLog.Start();
        CourseBudget_SetTotal(0);
        Put("courses/c/textures/a.png", std::string(100, 'c'));
        Put("courses/sibling/textures/big.png", std::string(4000, 's'));
        Put("content/textures/b.png", std::string(30, 'g'));
        Put("textures/a.png", std::string(7, 'w'));  // the working folder's own, found first by the game's lookup
        const std::vector<uint8_t> archive =
            BuildQpk({{"textures/a.png", std::string(1000, 'x'), true},
                      {"Course.xml", "<CourseInfo/>"},
                      // Entries whose own names lead out: reached by no name the course gives.
                      {"/abs.png", std::string(2000, 'a'), false},
                      {"../up.png", std::string(3000, 'u'), false}});
        ASSERT_TRUE(SaveFile("download/x.qpk", archive.data(), static_cast<int>(archive.size())));
        mAbsolute = mCwd.Path() + "/courses/sibling/textures/big.png";
    }
    void TearDown() override
    {
        CourseBudget_Close();
        CourseBudget_SetTotal(0);
        CourseBudget_SetDrawingRoom(-1);
        TestReset_SearchPaths();
        mLog.Stop();
        ASSERT_NO_FATAL_FAILURE(mCwd.Leave());
    }

    static void Put(const char* path, const std::string& text)
    {
        ASSERT_TRUE(SaveFile(path, text.data(), static_cast<int>(text.size()))) << path;
    }

    // The course is loaded as the game loads one: its folder a search path, its budget open.
    static void OpenCourse(const char* folder)
    {
        TestReset_SearchPaths();
        AddSearchPath(folder);
        CourseBudget_Open(folder);
    }

    ScratchCwd mCwd;
    LogCapture mLog;
    std::string mAbsolute;
};

TEST_F(CourseNames, ANameTheCourseGivesIsFoundInTheCourseOrTheGamesContentAndChargedAsTheCoursesPiece)
{
    struct Case
    {
        const char* course;
        const char* name;
        bool opens;
        int64_t size;     // its bytes, when it opens
        bool ofCourse;    // charged to the course's budget
        bool leadsOut;    // refused with the line
    };
    const std::string absolute = mAbsolute;
    const std::string backToSibling = mCwd.Path() + "/courses/c/../sibling/textures/big.png";
    const Case cases[] = {
        // The course's own picture: never the working folder's file of the same name.
        {"courses/c/", "textures/a.png", true, 100, true, false},
        {"courses/c/", "TEXTURES/A.PNG", true, 100, true, false},
        {"courses/c/", "textures\\a.png", true, 100, true, false},
        {"courses/c/", "courses/c/textures/a.png", true, 100, true, false},
        {"courses/c/", "Courses/C/./textures/a.png", true, 100, true, false},
        {"Courses/C/", "textures/a.png", true, 100, true, false},
        {"download/x.qpk/", "textures/a.png", true, 1000, true, false},
        {"download/x.qpk/", "textures\\a.png", true, 1000, true, false},
        {"download/x.qpk/", "download/x.qpk/textures/a.png", true, 1000, true, false},
        // Archive entries are named exactly: a case variant is another name.
        {"download/x.qpk/", "TEXTURES/A.PNG", false, 0, false, false},
        // The game's content: found, and the game's, free.
        {"courses/c/", "content/textures/b.png", true, 30, false, false},
        {"download/x.qpk/", "CONTENT/Textures/b.png", true, 30, false, false},
        // A sibling's picture, in every spelling: never read.
        {"courses/c/", "courses/sibling/textures/big.png", false, 0, false, false},
        {"download/x.qpk/", "courses/sibling/textures/big.png", false, 0, false, false},
        {"courses/c/", "../sibling/textures/big.png", false, 0, false, true},
        {"courses/c/", "..\\sibling\\textures\\big.png", false, 0, false, true},
        {"courses/c/", "courses/c/../sibling/textures/big.png", false, 0, false, true},
        {"download/x.qpk/", "../courses/sibling/textures/big.png", false, 0, false, true},
        {"courses/c/", absolute.c_str(), false, 0, false, true},
        {"download/x.qpk/", absolute.c_str(), false, 0, false, true},
        {"courses/c/", backToSibling.c_str(), false, 0, false, true},
        // An archive's entries named as though absolute or above it are never reached.
        {"download/x.qpk/", "/abs.png", false, 0, false, true},
        {"download/x.qpk/", "../up.png", false, 0, false, true},
        {"download/x.qpk/", "download/x.qpk//abs.png", false, 0, false, false},
        {"download/x.qpk/", "download/x.qpk/../up.png", false, 0, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.course) + " names " + c.name);
        OpenCourse(c.course);
        mLog.Start();
        const CourseNaming naming(CourseNamer_OfOpenCourse());
        CoursePiece piece;
        CourseCharge charge;
        int size = 0;
        char* bytes = LoadFileCharged(c.name, &size, FILE_KIND_TEXTURE, piece, charge, "a texture file");
        EXPECT_EQ(bytes != nullptr, c.opens);
        if (bytes)
        {
            EXPECT_EQ(size, c.size);
            EXPECT_EQ(std::string(bytes, 1), c.size == 30 ? "g" : c.size == 100 ? "c" : "x");
        }
        delete[] bytes;
        EXPECT_EQ(piece.ofCourse, c.ofCourse);
        EXPECT_EQ(CourseBudget_Held(), c.ofCourse ? c.size : 0);
        EXPECT_EQ(mLog.Has(kLeadsOut), c.leadsOut) << mLog.Text();
        if (c.leadsOut)
        {
            EXPECT_TRUE(mLog.Has(std::string("\"") + c.name + "\" " + kLeadsOut)) << mLog.Text();
        }
        CourseBudget_Close();
    }
    // A name is told on one line of the log, however it is spelt.
    OpenCourse("courses/c/");
    mLog.Start();
    {
        const CourseNaming naming(CourseNamer_OfOpenCourse());
        EXPECT_FALSE(CFile::Exists("../x\n- Warning -\t: forged"));
    }
    EXPECT_TRUE(mLog.Has("\"../x\\x0a- Warning -\\x09: forged\" " + std::string(kLeadsOut))) << mLog.Text();
}

TEST_F(CourseNames, ACourseGivingManyNamesThatLeadOutFillsNoMoreThanAFewLinesOfTheLog)
{
    for (int course = 0; course < 2; ++course)
    {
        SCOPED_TRACE(course);
        OpenCourse("courses/c/");
        mLog.Start();
        {
            const CourseNaming naming(CourseNamer_OfOpenCourse());
            for (int i = 0; i < 1000; ++i)
                EXPECT_FALSE(CFile::Exists(("../x" + std::to_string(i) + ".png").c_str()));
        }
        CourseBudget_Close();
        const std::string text = mLog.Text();
        size_t lines = 0;
        for (size_t at = text.find(kLeadsOut); at != std::string::npos; at = text.find(kLeadsOut, at + 1))
            ++lines;
        // Each told on its line up to the few, the rest by their count, once; the next course is told afresh.
        EXPECT_EQ(lines, static_cast<size_t>(kCourseNamesToldOut)) << text;
        EXPECT_TRUE(mLog.Has("\"../x15.png\" " + std::string(kLeadsOut))) << text;
        EXPECT_FALSE(mLog.Has("\"../x16.png\"")) << text;
        EXPECT_TRUE(mLog.Has("984 more names named by the course lead out of the course and the game's content "
                             "folders; they are not read"))
            << text;
    }
    // Work for a course with none open (the menu reading a course's files): its count is told as the work ends.
    mLog.Start();
    std::thread(
        []
        {
            const CourseNaming naming(CourseNamer{"courses/c/"});
            for (int i = 0; i < 100; ++i)
                EXPECT_FALSE(CFile::Exists(("../y" + std::to_string(i) + ".png").c_str()));
        })
        .join();
    EXPECT_TRUE(mLog.Has("84 more names named by the course lead out")) << mLog.Text();
}

// What a thread writes while it works for a course (the menu reading the course's files, its files read ahead for
// the load, its pieces made) says a thing again and again at most a few times, loaded or not: with no course
// loaded the counts are told as the work ends, with one loaded when it goes. Outside such work, with no course
// loaded, every line is written.
TEST_F(CourseNames, WorkForACourseTellsARepeatedWarningOnceWithItsCount)
{
    for (const bool loaded : {false, true})
    {
        SCOPED_TRACE(loaded ? "a course loaded" : "no course loaded");
        mLog.Start();
        if (loaded)
            gLog.CollapseRepeats(true);
        std::thread work(
            []
            {
                const CourseNaming naming(CourseNamer{"courses/c/"});
                for (int i = 0; i < 1000; ++i)
                    gLog.Warning("courses/c/objects_list.xml: <%s pos=\"%s\"> is not a position on a course", "pin",
                                 "nan 0 0");
                for (int i = 0; i < 100; ++i)
                    gLog.Warning("courses/c/objects_list.xml: <pin%d pos=\"%s\"> is not a position on a course", i,
                                 "nan 0 0");
            });
        work.join();
        const std::string told = "<pin pos=\"nan 0 0\"> is not a position on a course (repeated 999 more times)";
        const std::string more = "84 more like: courses/c/objects_list.xml: <pin%d pos=";
        EXPECT_EQ(mLog.Has(told), !loaded) << mLog.Text();
        EXPECT_EQ(mLog.Has(more), !loaded) << mLog.Text();
        if (loaded)
            gLog.CollapseRepeats(false);
        EXPECT_TRUE(mLog.Has(told)) << mLog.Text();
        EXPECT_TRUE(mLog.Has(more)) << mLog.Text();
        const std::string text = mLog.Text();
        size_t lines = 0;
        for (size_t at = text.find("is not a position"); at != std::string::npos; at = text.find("is not a position", at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u + CLog::kFormatLinesTold + 2u) << text;
        // The game's own work, no course loaded: each line as it comes.
        gLog.Warning("Again");
        gLog.Warning("Again");
        EXPECT_NE(mLog.Text().find("Again\n- Warning -\t: Again\n"), std::string::npos) << mLog.Text();
    }
}

TEST_F(CourseNames, ALinkInAFolderCourseIsFollowedOnlyWhereItStaysInTheCourse)
{
    // A sibling whose folder differs from the course's only in case, and links in the course: to its own
    // picture, and out of it by a file's link and by a folder's.
    Put("courses/C/textures/big.png", std::string(5000, 'S'));
    namespace fs = std::filesystem;
    fs::create_symlink("a.png", "courses/c/textures/inside.png");
    fs::create_symlink(mAbsolute, "courses/c/textures/out.png");
    fs::create_symlink("../../C/textures/big.png", "courses/c/textures/case.png");
    fs::create_symlink("../sibling/textures", "courses/c/shared");
    fs::create_symlink(mCwd.Path() + "/courses/c", "courses/c/textures/self");
    struct Case
    {
        const char* name;
        bool opens;  // with the course's own 100 bytes, charged
        bool leadsOut;
        bool byTheGame = false;  // named by the game, by the file's path in the open course
    };
    const Case cases[] = {
        {"textures/inside.png", true, false},
        {"TEXTURES/Inside.PNG", true, false},
        {"textures/self/textures/a.png", true, false},
        {"textures/out.png", false, true},
        {"textures/case.png", false, true},
        {"shared/big.png", false, true},
        {"Shared/BIG.png", false, true},
        {"courses/c/shared/big.png", false, true},
        {"textures/self/shared/big.png", false, true},
        // The folder that differs only in case is another course's: the name finds the course's own, or nothing.
        {"courses/C/textures/big.png", false, false},
        {"courses/C/textures/a.png", true, false},
        // The game's own reader (the round's course XML read again, a resumed round's) finds the open course's
        // files the course's way: a link in its folder leading out is not read whoever names it.
        {"courses/c/textures/inside.png", true, false, true},
        {"courses/c/textures/out.png", false, true, true},
        {"courses//c/./shared/big.png", false, true, true},
        {"courses/c/textures/self/shared/big.png", false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.byTheGame ? " by the game" : ""));
        OpenCourse("courses/c/");
        mLog.Start();
        {
            const CourseNaming naming(c.byTheGame ? CourseNamer() : CourseNamer_OfOpenCourse());
            CoursePiece piece;
            CourseCharge charge;
            int size = 0;
            char* bytes = LoadFileCharged(c.name, &size, FILE_KIND_TEXTURE, piece, charge, "a texture file");
            EXPECT_EQ(bytes != nullptr, c.opens);
            if (bytes)
            {
                EXPECT_EQ(std::string(bytes, static_cast<size_t>(size)), std::string(100, 'c'));
            }
            delete[] bytes;
            EXPECT_EQ(CourseBudget_Held(), c.opens ? 100 : 0);
            EXPECT_EQ(mLog.Has(std::string("\"") + c.name + "\" " + kLeadsOut), c.leadsOut) << mLog.Text();
        }
        CourseBudget_Close();
    }
}

TEST_F(CourseNames, TheGamesOwnLookupIsAsBeforeAndItsCoursesFilesAreTheCoursesWhoeverNamesThem)
{
    OpenCourse("courses/c/");
    // Outside any scope the name is tried as given first: the working folder's file, not the course's.
    CoursePiece piece = CoursePiece_Named("textures/a.png");
    EXPECT_FALSE(piece.ofCourse);
    EXPECT_EQ(piece.size, 7);
    // The course's file named by the game, in any spelling of its folder, is the course's.
    for (const char* name : {"courses/c/textures/a.png", "Courses/C/textures/a.png", "courses//c/./textures/a.png"})
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(CoursePiece_Named(name).ofCourse);
        EXPECT_TRUE(CourseBudget_IsCoursePath(name));
    }
    EXPECT_FALSE(CourseBudget_IsCoursePath("courses/sibling/textures/big.png"));
    EXPECT_FALSE(CourseBudget_IsCoursePath("courses/c2/textures/a.png"));
    // A name that leaves the course is no lookup of the course's: the game's own reader finds its file unmarked.
    EXPECT_FALSE(CoursePiece_Named("courses/sibling/textures/big.png").ofCourse);
    EXPECT_FALSE(mLog.Has(kLeadsOut));
}

TEST_F(CourseNames, WorkHandedToAnotherThreadNamesAsItsSenderDid)
{
    OpenCourse("courses/c/");
    const CourseNamer sender = CourseNamer_OfOpenCourse();
    EXPECT_FALSE(CourseNamer_Current().IsCourse());
    int64_t seen = -1;
    std::thread worker(
        [&]
        {
            EXPECT_FALSE(CourseNamer_Current().IsCourse()) << "a thread starts as the game";
            const CourseNaming naming(sender);
            {
                const CourseNaming game{CourseNamer()};
                EXPECT_FALSE(CourseNamer_Current().IsCourse()) << "scopes nest";
            }
            seen = CoursePiece_Named("textures/a.png").size;
        });
    worker.join();
    EXPECT_EQ(seen, 100) << "the course's picture, not the working folder's";
    EXPECT_FALSE(CourseNamer_Current().IsCourse());
}

TEST_F(CourseNames, UnderAnAddressSpaceLimitAPieceMustLeaveTheRoomDrawingKeeps)
{
    if (!MemoryLimitWorks())
        GTEST_SKIP() << "an address-space limit means nothing under a sanitizer";
    OpenCourse("courses/c/");
    CoursePiece piece;
    piece.ofCourse = true;
    piece.entry = "courses/c/textures/a.png";
    struct Case
    {
        int64_t room;   // kept for drawing
        int64_t bytes;  // the piece
        bool taken;
    };
    // The child may grow by 256 MB.
    const Case cases[] = {
        {0, 16 * kMB, true},
        {128 * kMB, 16 * kMB, true},
        {240 * kMB, 32 * kMB, false},
        {0, 300 * kMB, false},
        {1024 * kMB, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.room / kMB) + " MB kept, a piece of " + std::to_string(c.bytes));
        mLog.Start();
        CourseBudget_SetDrawingRoom(c.room);
        const int status = RunWithMemoryLimit(256 * kMB,
                                              [&]
                                              {
                                                  CourseCharge charge;
                                                  const bool taken = charge.Take(piece, c.bytes, "a picture");
                                                  // What was refused holds nothing.
                                                  return taken == c.taken && CourseBudget_Held() == charge.Bytes();
                                              });
        EXPECT_EQ(status, 0) << mLog.Text();
        EXPECT_EQ(mLog.Has("more than the address space leaves beside the " + std::to_string(c.room) +
                           " bytes kept for drawing"),
                  !c.taken)
            << mLog.Text();
    }
    // With no limit the room asks nothing.
    CourseBudget_SetDrawingRoom(1ll << 50);
    CourseCharge charge;
    EXPECT_TRUE(charge.Take(piece, 16 * kMB, "a picture"));
}

}  // namespace
