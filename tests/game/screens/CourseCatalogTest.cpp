// The course catalogue on fixture trees: "courses/" under a scratch working folder, the install and download
// folders under a scratch common data folder; courses as folders and as ".qpk" archives.

#include "game/screens/CourseCatalog.h"
#include "game/screens/CourseCatalogTestHooks.h"
#include "game/screens/Settings.h"
#include "game/screens/StateBase.h"

#include "engine/core/File.h"
#include "engine/core/Platform.h"
#include "engine/core/Xml.h"
#include "tests/engine/core/QpkBuilder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ResetCore.h"
#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{

// What one fixture course says about itself.
struct CourseSpec
{
    int onlineId = 7;
    std::string build = "";  // "Build" attribute; empty: none
    std::string name = "Course";
    std::string makerName = "";  // "Halvekname"
    std::string prio = "";       // "Prio"; empty: none
    int landscapeVersion = 9;
    int redTees = 18;
    int blackTees = 0;
    bool goldTees = false;  // red tees written as "golf_tee_gold"
};

std::string CourseXml(const CourseSpec& c)
{
    std::string info = "<Info CourseName=\"" + c.name + "\" Halvekname=\"" + c.makerName + "\" Location=\"Here\"";
    if (c.onlineId != -1)
        info += " online_id=\"" + std::to_string(c.onlineId) + "\"";
    if (!c.build.empty())
        info += " Build=\"" + c.build + "\"";
    if (!c.prio.empty())
        info += " Prio=\"" + c.prio + "\"";
    return "<CourseInfo Ver=\"7\">\n  " + info + "/>\n  <Course Hole1=\"4 1 0\"/>\n</CourseInfo>";
}

std::string LandscapeXml(int version)
{
    return "<LandscapeSettings Ver=\"" + std::to_string(version) + "\"><CourseSettings/></LandscapeSettings>";
}

std::string ObjectsXml(const CourseSpec& c)
{
    std::string s = "<Objects>\n";
    for (int i = 0; i < c.redTees; ++i)
        s += std::string("  <tee type=\"") + (c.goldTees ? "golf_tee_gold" : "golf_tee_red") + "\" index=\"" +
             std::to_string(i + 1) + "\" pos=\"1 2 3\"/>\n";
    for (int i = 0; i < c.blackTees; ++i)
        s += "  <tee type=\"golf_tee_black\" index=\"" + std::to_string(i + 1) + "\" pos=\"1 2 3\"/>\n";
    s += "  <tee type=\"golf_tee\" index=\"1\" pos=\"1 2 3\"/>\n</Objects>";
    return s;
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteWholeFile(path, text);
}

void WriteFolderCourse(const std::string& folder, const CourseSpec& c)
{
    WriteFile(folder + "/Course.xml", CourseXml(c));
    WriteFile(folder + "/LandscapeSettings.xml", LandscapeXml(c.landscapeVersion));
    WriteFile(folder + "/objects_list.xml", ObjectsXml(c));
    WriteFile(folder + "/thumbnail.png", "png");
}

void WriteArchiveCourse(const std::string& path, const CourseSpec& c)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(WriteBytes(path.c_str(), BuildQpk({{"Course.xml", CourseXml(c), true},
                                                   {"LandscapeSettings.xml", LandscapeXml(c.landscapeVersion)},
                                                   {"objects_list.xml", ObjectsXml(c), true},
                                                   {"zone/hmap.raw", "hmap"}})));
}

// A course of the default make under its own name and online id.
CourseSpec Named(const std::string& name, int onlineId)
{
    CourseSpec c;
    c.name = name;
    c.onlineId = onlineId;
    return c;
}

// A course XML of at least the given size: the course's own lines, then filler elements.
std::string PaddedCourseXml(const CourseSpec& c, size_t bytes)
{
    std::string xml = CourseXml(c);
    const std::string end = "</CourseInfo>";
    xml.resize(xml.size() - end.size());
    const std::string filler = "  <Filler Text=\"the quick brown fox jumps over the lazy dog\"/>\n";
    xml.reserve(bytes + filler.size() + end.size());
    while (xml.size() < bytes)
        xml += filler;
    return xml + end;
}

// Counts the lines of a text that contain a part.
int CountOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// Sets every file and folder under the path to a time long past, as files look that were not just written
// (files changed within the last few seconds do not let a scan be kept). Each call goes one second further
// back, so a file set back again differs from what it was.
void SetBack(const std::string& path)
{
    static int calls = 0;
    const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1) + std::chrono::seconds(++calls);
    std::filesystem::last_write_time(path, when);
    if (!std::filesystem::is_directory(path))
        return;
    for (const auto& e : std::filesystem::recursive_directory_iterator(path))
        std::filesystem::last_write_time(e.path(), when);
}

std::vector<std::string> Names()
{
    std::vector<std::string> names;
    for (int i = 0; i < gCourseCatalog.Count(); ++i)
        names.push_back(gCourseCatalog[i].name.GetBuffer());
    return names;
}

// A scratch working folder with "courses/", and a scratch common data folder for the install and
// download folders.
class CourseCatalogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(mCwd.Enter("zel_catalog_"));
        TestReset_DataPaths();
        TestReset_SearchPaths();
        Platform_SetCommonDataFolder((mCommon.Path() + "/").c_str());
        gMountedCourseArchive.Clear();
        gCourseCatalog.Clear();
        gSettings = GameSettings();
        mLog.Start();
    }
    void TearDown() override
    {
        CourseCatalog_HoldScans(false);
        CourseCatalog_PauseScansAt(-1);
        CourseCatalog_Finish();
        CourseCatalog_SetMaxCourses(0);
        mLog.Stop();
        Settings_SetCourseXmlMaxMB(GameSettings().CourseXmlMaxMB);
        gSettings = GameSettings();
        gCourseCatalog.Clear();
        gMountedCourseArchive.Clear();
        TestReset_SearchPaths();
        Platform_SetCommonDataFolder("");
        ASSERT_NO_FATAL_FAILURE(mCwd.Leave());
    }

    std::string Courses(const std::string& name) const { return mCwd.Path() + "/courses/" + name; }
    std::string Install(const std::string& name) const { return mCommon.File("Halvek/Golf/install/" + name); }
    std::string Download(const std::string& name) const { return mCommon.File("Halvek/Golf/download/" + name); }

    ScratchCwd mCwd;
    ScratchDir mCommon{"zel_catalog_common_"};
    LogCapture mLog;
};

// Two copies of one course (same online id): the higher build stays, whichever was found first; of equal
// builds the first found stays (folders before archives; "courses/" before install before download).
TEST_F(CourseCatalogTest, OneCopyPerCourseTheHighestBuildOrTheFirstFound)
{
    enum Where
    {
        COURSES_FOLDER,
        COURSES_ARCHIVE,
        INSTALL_FOLDER,
        INSTALL_ARCHIVE,
        DOWNLOAD_ARCHIVE,
    };
    struct Case
    {
        Where firstWhere;
        const char* firstBuild;
        Where secondWhere;
        const char* secondBuild;
        const char* keptName;
    };
    const Case cases[] = {
        {COURSES_FOLDER, "2", COURSES_ARCHIVE, "3", "second"},   // build 3 in an archive beats the folder's 2
        {COURSES_FOLDER, "3", COURSES_ARCHIVE, "2", "first"},    // and the folder's 3 beats the archive's 2
        {COURSES_FOLDER, "2", COURSES_ARCHIVE, "2", "first"},    // equal: the folder, found first
        {COURSES_FOLDER, "", INSTALL_FOLDER, "1", "first"},      // a missing build is 1
        {COURSES_ARCHIVE, "2", INSTALL_FOLDER, "2", "second"},   // folders of any root before archives
        {INSTALL_ARCHIVE, "4", DOWNLOAD_ARCHIVE, "4", "first"},  // install before download
        {INSTALL_FOLDER, "1.5", DOWNLOAD_ARCHIVE, "1.75", "second"},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(n);
        std::filesystem::remove_all(Courses(""));
        std::filesystem::remove_all(mCommon.File("Halvek"));
        std::string paths[2];
        const Where wheres[2] = {c.firstWhere, c.secondWhere};
        const char* builds[2] = {c.firstBuild, c.secondBuild};
        const char* names[2] = {"first", "second"};
        for (int k = 0; k < 2; ++k)
        {
            CourseSpec spec;
            spec.build = builds[k];
            spec.name = names[k];
            const std::string base = "copy" + std::to_string(k);
            switch (wheres[k])
            {
            case COURSES_FOLDER:
                WriteFolderCourse(Courses(base), spec);
                paths[k] = "courses/" + base + "/Course.xml";
                break;
            case COURSES_ARCHIVE:
                WriteArchiveCourse(Courses(base + ".qpk"), spec);
                paths[k] = "courses/" + base + ".qpk/Course.xml";
                break;
            case INSTALL_FOLDER:
                WriteFolderCourse(Install(base), spec);
                paths[k] = Install(base) + "/Course.xml";
                break;
            case INSTALL_ARCHIVE:
                WriteArchiveCourse(Install(base + ".qpk"), spec);
                paths[k] = Install(base + ".qpk") + "/Course.xml";
                break;
            case DOWNLOAD_ARCHIVE:
                WriteArchiveCourse(Download(base + ".qpk"), spec);
                paths[k] = Download(base + ".qpk") + "/Course.xml";
                break;
            }
        }
        CourseCatalog_Scan(true);
        ASSERT_EQ(gCourseCatalog.Count(), 1);
        const CourseEntry& e = gCourseCatalog[0];
        const int kept = std::string(c.keptName) == "first" ? 0 : 1;
        EXPECT_EQ(e.name.GetBuffer(), std::string(c.keptName));
        EXPECT_EQ(e.path.GetBuffer(), paths[kept]);
        const bool archive = paths[kept].find(".qpk/") != std::string::npos;
        EXPECT_EQ(e.archivePath.GetBuffer(), archive ? paths[kept].substr(0, paths[kept].size() - 11) : "");
        EXPECT_EQ(e.onlineId, 7);
        ++n;
    }
}

// What makes a course playable: an online id, landscape settings of version 8 or later, a priority other
// than -1 and eighteen tees of a kind (or, when not only full courses are asked for, one red tee).
TEST_F(CourseCatalogTest, OnlyPlayableCoursesAreListed)
{
    struct Case
    {
        const char* what;
        CourseSpec spec;
        bool fullOnly;
        bool notFull;
    };
    auto spec = [](auto change)
    {
        CourseSpec s;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"a full course", spec([](CourseSpec&) {}), true, true},
        {"landscape version 8", spec([](CourseSpec& s) { s.landscapeVersion = 8; }), true, true},
        {"landscape version 7", spec([](CourseSpec& s) { s.landscapeVersion = 7; }), false, false},
        {"Prio -1", spec([](CourseSpec& s) { s.prio = "-1"; }), false, false},
        {"Prio 5", spec([](CourseSpec& s) { s.prio = "5"; }), true, true},
        {"no online id", spec([](CourseSpec& s) { s.onlineId = -1; }), false, false},
        {"nine red tees", spec([](CourseSpec& s) { s.redTees = 9; }), false, true},
        {"eighteen black tees, no red",
         spec(
             [](CourseSpec& s)
             {
                 s.redTees = 0;
                 s.blackTees = 18;
             }),
         true, true},
        {"seventeen black tees, no red",
         spec(
             [](CourseSpec& s)
             {
                 s.redTees = 0;
                 s.blackTees = 17;
             }),
         false, false},
        {"eighteen gold tees", spec([](CourseSpec& s) { s.goldTees = true; }), true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Courses(""));
        WriteFolderCourse(Courses("one"), c.spec);
        CourseCatalog_Scan(true);
        EXPECT_EQ(gCourseCatalog.Count(), c.fullOnly ? 1 : 0);
        CourseCatalog_Scan(false);
        EXPECT_EQ(gCourseCatalog.Count(), c.notFull ? 1 : 0);
    }
}

// The record carries what the course's files say.
TEST_F(CourseCatalogTest, RecordCarriesTheCoursesValues)
{
    CourseSpec s;
    s.onlineId = 9001;
    s.build = "2.5";
    s.prio = "3";
    s.landscapeVersion = 11;
    s.name = "North Links";
    WriteFolderCourse(Courses("north"), s);
    CourseCatalog_Scan(true);
    ASSERT_EQ(gCourseCatalog.Count(), 1);
    const CourseEntry& e = gCourseCatalog[0];
    EXPECT_STREQ(e.path.GetBuffer(), "courses/north/Course.xml");
    EXPECT_STREQ(e.name.GetBuffer(), "North Links");
    EXPECT_EQ(e.onlineId, 9001);
    EXPECT_EQ(e.priority, 3);
    EXPECT_EQ(e.landscapeVersion, 11);
    EXPECT_FLOAT_EQ(e.build, 2.5f);
    EXPECT_TRUE(e.archivePath.IsEmpty());
    EXPECT_STREQ(e.location.GetBuffer(), "Here");
}

// Sorted by display name, byte-wise: capitals before small letters; a maker's name replaces the course name.
TEST_F(CourseCatalogTest, SortedByDisplayNameByteWise)
{
    struct Named
    {
        const char* name;
        const char* makerName;
    };
    const Named courses[] = {{"apple", ""}, {"Zulu", ""}, {"zzz", "Beta"}, {"Alpha", ""}, {"Ålesund", ""}};
    int id = 100;
    for (const Named& c : courses)
    {
        CourseSpec s;
        s.onlineId = id;
        s.name = c.name;
        s.makerName = c.makerName;
        WriteFolderCourse(Courses("c" + std::to_string(id++)), s);
    }
    CourseCatalog_Scan(true);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Beta", "Zulu", "apple", "Ålesund"}));
}

// Course files are found whatever the case of their names; the maker's objects list is preferred.
TEST_F(CourseCatalogTest, CourseFilesAreFoundWhateverTheirCase)
{
    CourseSpec full;
    CourseSpec nine = full;
    nine.redTees = 9;
    const std::string folder = Courses("cased");
    WriteFile(folder + "/course.XML", CourseXml(full));
    WriteFile(folder + "/landscapesettings.xml", LandscapeXml(9));
    // The plain list says nine tees, the maker's list eighteen: the maker's list is read.
    WriteFile(folder + "/objects_list.xml", ObjectsXml(nine));
    WriteFile(folder + "/Objects_List_HV.xml", ObjectsXml(full));
    CourseCatalog_Scan(true);
    ASSERT_EQ(gCourseCatalog.Count(), 1);
    EXPECT_STREQ(gCourseCatalog[0].path.GetBuffer(), "courses/cased/course.XML");

    EXPECT_EQ(CourseCatalog_Find("COURSES/CASED/COURSE.xml"), 0);
    EXPECT_EQ(CourseCatalog_Find("courses/cased/course.xml"), 0);
    EXPECT_EQ(CourseCatalog_Find("courses/cased/course2.xml"), -1);
    EXPECT_EQ(CourseCatalog_Find(""), -1);
    EXPECT_EQ(CourseCatalog_Find(nullptr), -1);
    EXPECT_STREQ(CourseThumbnailPath(Zek::CStr("courses/cased/")).GetBuffer(), "courses/cased/thumbnail.png");
}

// Files that do not load, or say too little, leave their course out with a line in the log; the others
// are still listed and nothing stays mounted.
TEST_F(CourseCatalogTest, BrokenCoursesAreLeftOutWithALogLine)
{
    CourseSpec good;
    good.name = "Good";
    good.onlineId = 1;
    WriteFolderCourse(Courses("good"), good);
    WriteArchiveCourse(Courses("goodarchive.qpk"),
                       []
                       {
                           CourseSpec s;
                           s.name = "Good archive";
                           s.onlineId = 2;
                           return s;
                       }());

    struct Broken
    {
        const char* folder;
        const char* file;  // replaced in a folder course
        const char* text;
        const char* logged;
        bool linkedOut = false;  // the file a link to the text written outside the course
    };
    // A course's own file that is a link out of its folder: a course of its own there, whole and listed if read.
    const std::string elsewhere = CourseXml([] {
        CourseSpec s;
        s.name = "Elsewhere";
        s.onlineId = 60;
        return s;
    }());
    const Broken broken[] = {
        {"b1", "Course.xml", "<CourseInfo><Info CourseName=\"x\" online_id=\"3\"", "Error in xml file"},
        {"b2", "Course.xml", "", "left out"},
        {"b3", "Course.xml", "<CourseInfo><NoInfo/></CourseInfo>", "no \"Info\""},
        {"b4", "Course.xml", "<CourseInfo><Info online_id=\"1e30\"/></CourseInfo>", "not a number"},
        {"b5", "LandscapeSettings.xml", "<LandscapeSettings Ver=\"9\"", "LandscapeSettings.xml\" does not load"},
        {"b6", "objects_list.xml", "<Objects><tee type=\"golf_tee_red\"", "objects_list.xml\" does not load"},
        {"b7", "objects_list.xml", nullptr, "no objects list"},
        {"b8", "LandscapeSettings.xml", nullptr, "LandscapeSettings.xml\" does not load"},
        {"b9", "Course.xml", elsewhere.c_str(), "Course.xml\" named by the course leads out", true},
        {"b10", "LandscapeSettings.xml", "<LandscapeSettings Ver=\"9\"/>", "LandscapeSettings.xml\" named by the course leads out",
         true},
        {"b11", "objects_list.xml", "<Objects/>", "objects_list.xml\" named by the course leads out", true},
    };
    int id = 10;
    for (const Broken& b : broken)
    {
        CourseSpec s;
        s.onlineId = id++;
        WriteFolderCourse(Courses(b.folder), s);
        const std::string file = Courses(b.folder) + "/" + b.file;
        if (b.linkedOut)
        {
            const std::string outside = std::filesystem::absolute(Courses(b.folder) + "_outside/" + b.file).string();
            WriteFile(outside, b.text);
            std::filesystem::remove(file);
            std::filesystem::create_symlink(outside, file);
        }
        else if (b.text)
            WriteWholeFile(file, b.text);
        else
            std::filesystem::remove(file);
    }
    // Archives: not an archive, cut short, a directory past the end, a packed entry that does not decode.
    WriteFile(Courses("garbage.qpk"), "this is no archive");
    std::vector<uint8_t> image = BuildQpk({{"Course.xml", CourseXml(good), true}});
    std::vector<uint8_t> cut(image.begin(), image.begin() + 30);
    ASSERT_TRUE(WriteBytes(Courses("cut.qpk").c_str(), cut));
    std::vector<uint8_t> big = image;
    Poke32(big, 8, 100000);
    ASSERT_TRUE(WriteBytes(Courses("big.qpk").c_str(), big));
    CourseSpec packed;
    packed.onlineId = 40;
    std::vector<uint8_t> damaged = BuildQpk({{"Course.xml", CourseXml(packed), true},
                                             {"LandscapeSettings.xml", LandscapeXml(9)},
                                             {"objects_list.xml", ObjectsXml(packed)}});
    Poke32(damaged, QpkRecordField(0, kQpkFieldUnpacked), Peek32(damaged, QpkRecordField(0, kQpkFieldUnpacked)) + 7);
    ASSERT_TRUE(WriteBytes(Courses("damaged.qpk").c_str(), damaged));
    WriteFile(Courses("UPPER.QPK"), "ignored: not exactly .qpk");
    // An archive without landscape settings, listed before a good archive that has them: its course is
    // checked with its own files only.
    CourseSpec bare;
    bare.onlineId = 41;
    ASSERT_TRUE(WriteBytes(Courses("aabare.qpk").c_str(),
                           BuildQpk({{"Course.xml", CourseXml(bare)}, {"objects_list.xml", ObjectsXml(bare)}})));

    CourseCatalog_Scan(false);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Good", "Good archive"}));
    for (const Broken& b : broken)
        EXPECT_TRUE(mLog.Has(b.logged)) << b.folder << ": " << b.logged;
    EXPECT_TRUE(mLog.Has("'courses/garbage.qpk' left out"));
    EXPECT_TRUE(mLog.Has("'courses/cut.qpk' left out"));
    EXPECT_TRUE(mLog.Has("'courses/big.qpk' left out"));
    EXPECT_TRUE(mLog.Has("'courses/damaged.qpk/Course.xml' left out"));
    EXPECT_TRUE(mLog.Has("'courses/UPPER.QPK' left out"));
    EXPECT_TRUE(mLog.Has("'courses/aabare.qpk/Course.xml' left out: \"courses/aabare.qpk/LandscapeSettings.xml\""));
    EXPECT_EQ(Zek::gSearchPaths.Count(), 0);
    if (HasFailure())
        std::fprintf(stderr, "%s\n", mLog.Text().c_str());
}

// A scan takes the mounted course archive out of the search paths; the archives it reads are search paths
// only while it runs.
TEST_F(CourseCatalogTest, ScanUnmountsTheCourseArchive)
{
    CourseSpec s;
    WriteArchiveCourse(Courses("mounted.qpk"), s);
    gMountedCourseArchive = "courses/mounted.qpk";
    Zek::AddSearchPath(gMountedCourseArchive.GetBuffer());
    ASSERT_EQ(Zek::gSearchPaths.Count(), 1);
    CourseCatalog_Scan(true);
    EXPECT_TRUE(gMountedCourseArchive.IsEmpty());
    EXPECT_EQ(Zek::gSearchPaths.Count(), 0);
    ASSERT_EQ(gCourseCatalog.Count(), 1);
    EXPECT_STREQ(gCourseCatalog[0].archivePath.GetBuffer(), "courses/mounted.qpk");
    // The scan made the install and download folders.
    EXPECT_TRUE(std::filesystem::is_directory(Install("")));
    EXPECT_TRUE(std::filesystem::is_directory(Download("")));
}

// A downloaded archive whose course XML unpacks to 100 MB (a few hundred KB on disc) is refused from its
// directory's size alone, with one line, and the other courses are listed. The limit is the setting
// "CourseXmlMaxMB", for folder courses and for every file a course is checked with.
TEST_F(CourseCatalogTest, CourseFilesOverTheSizeLimitAreLeftOutUnread)
{
    const CourseSpec good = Named("Good", 1);
    WriteFolderCourse(Courses("good"), good);
    const CourseSpec dunes = Named("Dunes", 2);
    WriteArchiveCourse(Download("dunes.qpk"), dunes);
    const CourseSpec huge = Named("Huge", 3);
    {
        const std::vector<uint8_t> image = BuildQpk({{"Course.xml", PaddedCourseXml(huge, 100u << 20), true},
                                                     {"LandscapeSettings.xml", LandscapeXml(9)},
                                                     {"objects_list.xml", ObjectsXml(huge)}});
        ASSERT_LT(image.size(), 1u << 20);
        ASSERT_TRUE(WriteBytes(Download("huge.qpk").c_str(), image));
    }
    const int readBefore = CourseCatalog_FilesRead();
    CourseCatalog_Scan(true);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Dunes", "Good"}));
    const std::string line = "Course '" + Download("huge.qpk") + "/Course.xml' left out: \"" + Download("huge.qpk") +
                             "/Course.xml\" holds 104857" ;
    EXPECT_EQ(CountOf(mLog.Text(), line), 1) << mLog.Text();
    EXPECT_EQ(CountOf(mLog.Text(), "more than the 64 MB \"CourseXmlMaxMB\" allows"), 1);
    EXPECT_EQ(CountOf(mLog.Text(), "left out"), 1) << mLog.Text();
    // Two courses of three files each: the huge one's files were never read.
    EXPECT_EQ(CourseCatalog_FilesRead() - readBefore, 6);
    EXPECT_EQ(Zek::gSearchPaths.Count(), 0);

    // The limit is a setting, and holds for each file of a course, in a folder or in an archive.
    std::filesystem::remove(Download("huge.qpk"));
    const CourseSpec padded = Named("Padded", 4);
    WriteFolderCourse(Courses("padded"), padded);
    WriteFile(Courses("padded/Course.xml"), PaddedCourseXml(padded, 3u << 20));
    const CourseSpec bigList = Named("Big list", 5);
    std::string objects = ObjectsXml(bigList);
    objects.insert(objects.size() - 10, std::string(3u << 20, ' '));
    ASSERT_TRUE(WriteBytes(Install("biglist.qpk").c_str(), BuildQpk({{"Course.xml", CourseXml(bigList), true},
                                                                      {"LandscapeSettings.xml", LandscapeXml(9)},
                                                                      {"objects_list.xml", objects, true}})));
    struct Case
    {
        int maxMB;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {2, {"Dunes", "Good"}},
        {3, {"Dunes", "Good"}},
        {4, {"Big list", "Dunes", "Good", "Padded"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.maxMB);
        Settings_SetCourseXmlMaxMB(c.maxMB);
        CourseCatalog_Scan(true);
        EXPECT_EQ(Names(), c.names);
    }
    // A folder course's file is held to the setting alone, not to a smaller cap of files of no kind.
    Zek::FileKind_SetMaxBytes(Zek::FILE_KIND_ANY, 1 << 20);
    WriteFile(Courses("padded/Course.xml"), PaddedCourseXml(padded, 3u << 20));
    const int readBeforeRewrite = CourseCatalog_FilesRead();
    CourseCatalog_Scan(true);
    Zek::FileKind_SetMaxBytes(Zek::FILE_KIND_ANY, -1);
    EXPECT_GT(CourseCatalog_FilesRead(), readBeforeRewrite);
    EXPECT_EQ(Names(), cases[2].names);
    EXPECT_TRUE(mLog.Has("Course 'courses/padded/Course.xml' left out: \"courses/padded/Course.xml\" holds"));
    EXPECT_TRUE(mLog.Has("Course '" + Install("biglist.qpk") + "/Course.xml' left out: \"" + Install("biglist.qpk") +
                         "/objects_list.xml\" holds"));
    if (HasFailure())
        std::fprintf(stderr, "%s\n", mLog.Text().c_str());
}

// A scan over folders that did not change since the last one reads nothing and gives the same catalogue; a
// course left out is told once until something changes. A new or rewritten file, an archive taken away or
// added, brings a real scan (and the lines again), which reads only the course folder or archive that changed.
TEST_F(CourseCatalogTest, UnchangedFoldersAreNotReadAgain)
{
    const CourseSpec links = Named("Links", 1);
    WriteFolderCourse(Courses("links"), links);
    const CourseSpec dunes = Named("Dunes", 2);
    WriteArchiveCourse(Download("dunes.qpk"), dunes);
    CourseSpec old = Named("Old", 3);
    old.landscapeVersion = 7;
    WriteArchiveCourse(Download("old.qpk"), old);
    WriteFile(Download("broken.qpk"), "no archive");
    SetBack(Courses(""));
    SetBack(mCommon.File("Halvek"));
    const std::string oldLine = "'" + Download("old.qpk") + "/Course.xml' left out: landscape version 7";
    const std::string brokenLine = "'" + Download("broken.qpk") + "' left out";

    const std::vector<std::string> expected = {"Dunes", "Links"};
    int reads = CourseCatalog_FilesRead();
    CourseCatalog_Scan(true);
    EXPECT_EQ(Names(), expected);
    EXPECT_GT(CourseCatalog_FilesRead(), reads);
    reads = CourseCatalog_FilesRead();
    for (int i = 0; i < 3; ++i)
    {
        gCourseCatalog.Clear();
        CourseCatalog_AddPracticeRange(1002);  // whatever the catalogue holds meanwhile
        CourseCatalog_Scan(true);
        EXPECT_EQ(Names(), expected);
        EXPECT_EQ(CourseCatalog_FilesRead(), reads);
    }
    EXPECT_EQ(gCourseCatalog[0].archivePath.GetBuffer(), Download("dunes.qpk"));
    // All courses, not only full ones, are a scan of their own, but the lines are not told again.
    CourseCatalog_Scan(false);
    EXPECT_EQ(Names(), expected);
    EXPECT_EQ(CountOf(mLog.Text(), oldLine), 1);
    EXPECT_EQ(CountOf(mLog.Text(), brokenLine), 1);
    EXPECT_EQ(CountOf(mLog.Text(), "Refused archive"), 1);

    struct Change
    {
        const char* what;
        std::function<void()> make;
        std::vector<std::string> names;
        int reads;  // the files read: those of what changed
    };
    const Change changes[] = {
        {"an archive added",
         [&]
         {
             const CourseSpec added = Named("Added", 4);
             WriteArchiveCourse(Download("added.qpk"), added);
             SetBack(Download("added.qpk"));
         },
         {"Added", "Dunes", "Links"},
         3},
        {"an archive taken away", [&] { std::filesystem::remove(Download("added.qpk")); }, expected, 0},
        {"a course folder's file rewritten in place",
         [&]
         {
             WriteFile(Courses("links/LandscapeSettings.xml"), LandscapeXml(6));
             SetBack(Courses("links/LandscapeSettings.xml"));
         },
         {"Dunes"},
         2},  // the course XML and the landscape settings, too old to read the objects list after
        {"a file written just now", [&] { WriteFile(Courses("links/LandscapeSettings.xml"), LandscapeXml(9)); },
         expected, 3},
    };
    for (const Change& c : changes)
    {
        SCOPED_TRACE(c.what);
        const int lines = CountOf(mLog.Text(), oldLine);
        c.make();
        reads = CourseCatalog_FilesRead();
        CourseCatalog_Scan(true);
        EXPECT_EQ(Names(), c.names);
        EXPECT_EQ(CourseCatalog_FilesRead() - reads, c.reads);
        EXPECT_EQ(CountOf(mLog.Text(), oldLine), lines + 1);
    }
    // A file changed within the last seconds may change again unseen within its clock's tick: every scan
    // reads until it has settled, but tells nothing twice.
    reads = CourseCatalog_FilesRead();
    CourseCatalog_Scan(true);
    EXPECT_EQ(CourseCatalog_FilesRead() - reads, 3) << "the folder written just now";
    EXPECT_EQ(Names(), expected);
    EXPECT_EQ(CountOf(mLog.Text(), oldLine), 1 + 4);
    if (HasFailure())
        std::fprintf(stderr, "%s\n", mLog.Text().c_str());
}

// One archive holding many course files: the first kMaxCoursesPerArchive in its directory are read, the
// rest are left out with one line; the courses beside it are listed as ever. The files beside the archive's
// course XMLs are read once for all of them.
TEST_F(CourseCatalogTest, AnArchiveBringsAtMostItsShareOfCourses)
{
    WriteFolderCourse(Courses("good"), Named("Good", 1));
    const int files = kMaxCoursesPerArchive + 20;
    std::vector<QpkTestEntry> entries;
    for (int i = 0; i < files; ++i)
        entries.push_back(
            {"Course" + std::to_string(i) + ".xml", CourseXml(Named("Many " + std::to_string(i), 100 + i)), true});
    entries.push_back({"LandscapeSettings.xml", LandscapeXml(9)});
    entries.push_back({"objects_list.xml", ObjectsXml(CourseSpec()), true});
    std::filesystem::create_directories(Download(""));
    ASSERT_TRUE(WriteBytes(Download("many.qpk").c_str(), BuildQpk(entries)));

    const int reads = CourseCatalog_FilesRead();
    CourseCatalog_Scan(true);
    ASSERT_EQ(gCourseCatalog.Count(), kMaxCoursesPerArchive + 1);
    const std::vector<std::string> names = Names();
    for (int i = 0; i < files; ++i)
        EXPECT_EQ(std::count(names.begin(), names.end(), "Many " + std::to_string(i)), i < kMaxCoursesPerArchive) << i;
    EXPECT_EQ(CourseCatalog_FilesRead() - reads, 3 + kMaxCoursesPerArchive + 2);
    const std::string line = "Course archive '" + Download("many.qpk") + "': " + std::to_string(files) +
                             " course files, only the first " + std::to_string(kMaxCoursesPerArchive) + " are read";
    EXPECT_EQ(CountOf(mLog.Text(), line), 1) << mLog.Text();
    CourseCatalog_Scan(true);
    EXPECT_EQ(CountOf(mLog.Text(), line), 1) << "told once until something changes";
}

// A course XML under the size limit that would make the reader build far more than a course needs (tiny
// elements, or attributes) is refused with a line naming the file and the limit, and its course left out;
// the file is read once, not again until it changes.
TEST_F(CourseCatalogTest, ACourseXmlOfTinyPiecesIsLeftOutByWhatItWouldBuild)
{
    WriteFolderCourse(Courses("good"), Named("Good", 1));
    const std::string head = "<CourseInfo><Info CourseName=\"Bomb\" online_id=\"9\"/>";
    std::string elements = head, attributes = head + "<Many";
    for (int i = 0; i < Zek::kXmlMaxNodes; ++i)
        elements += "<a/>";
    for (int i = 0; i < Zek::kXmlMaxAttributes; ++i)
        attributes += " a=\"\"";
    struct Case
    {
        const char* archive;
        std::string xml;
        std::string limit;
    };
    const Case cases[] = {
        {"elements.qpk", elements + "</CourseInfo>", "more than " + std::to_string(Zek::kXmlMaxNodes) + " nodes"},
        {"attributes.qpk", attributes + "/></CourseInfo>",
         "more than " + std::to_string(Zek::kXmlMaxAttributes) + " attributes"},
    };
    std::filesystem::create_directories(Download(""));
    for (const Case& c : cases)
        ASSERT_TRUE(
            WriteBytes(Download(c.archive).c_str(), BuildQpk({{"Course.xml", c.xml, true},
                                                              {"LandscapeSettings.xml", LandscapeXml(9)},
                                                              {"objects_list.xml", ObjectsXml(CourseSpec()), true}})));
    SetBack(Courses(""));
    SetBack(mCommon.File("Halvek"));
    CourseCatalog_Scan(true);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Good"}));
    for (const Case& c : cases)
    {
        const std::string xml = Download(c.archive) + "/Course.xml";
        EXPECT_EQ(CountOf(mLog.Text(), "Xml file '" + xml + "' refused: " + c.limit), 1) << mLog.Text();
        EXPECT_EQ(CountOf(mLog.Text(), "Course '" + xml + "' left out: the file does not load"), 1) << mLog.Text();
    }
    // Something else changes: the lines are told again, but the refused files are not read again.
    const int reads = CourseCatalog_FilesRead();
    WriteFolderCourse(Courses("other"), Named("Other", 2));
    CourseCatalog_Scan(true);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Good", "Other"}));
    EXPECT_EQ(CourseCatalog_FilesRead() - reads, 3);
    for (const Case& c : cases)
    {
        const std::string xml = Download(c.archive) + "/Course.xml";
        EXPECT_EQ(CountOf(mLog.Text(), "Xml file '" + xml + "' refused"), 1);
        EXPECT_EQ(CountOf(mLog.Text(), "Course '" + xml + "' left out: the file does not load"), 2);
    }
}

// The game's scan never waits: asked for, the catalogue is what is known of the folders at once and the
// scan's result replaces it on a later frame (unless the catalogue was set up by hand meanwhile); over
// folders that did not change it is the kept result at once, without a thread.
TEST_F(CourseCatalogTest, AskedForScansAreTakenOnALaterFrame)
{
    WriteFolderCourse(Courses("links"), Named("Links", 1));
    WriteArchiveCourse(Download("dunes.qpk"), Named("Dunes", 2));
    SetBack(Courses(""));
    SetBack(mCommon.File("Halvek"));
    const std::vector<std::string> expected = {"Dunes", "Links"};

    CourseCatalog_HoldScans(true);
    CourseCatalog_Request(true);
    EXPECT_TRUE(CourseCatalog_Busy());
    EXPECT_TRUE(Names().empty()) << "nothing is known of these folders yet";
    const unsigned generation = CourseCatalog_Generation();
    CourseCatalog_Update();
    EXPECT_TRUE(Names().empty());
    CourseCatalog_HoldScans(false);
    CourseCatalog_Finish();
    EXPECT_FALSE(CourseCatalog_Busy());
    EXPECT_EQ(Names(), expected);
    EXPECT_NE(CourseCatalog_Generation(), generation);

    // Unchanged folders: the kept list at once.
    const int reads = CourseCatalog_FilesRead();
    CourseCatalog_AddPracticeRange(1002);
    CourseCatalog_Request(true);
    EXPECT_FALSE(CourseCatalog_Busy());
    EXPECT_EQ(Names(), expected);
    EXPECT_EQ(CourseCatalog_FilesRead(), reads);

    // A catalogue set up by hand after the scan was asked for stays; the scan's list is kept for the next ask.
    WriteArchiveCourse(Download("added.qpk"), Named("Added", 3));
    SetBack(Download("added.qpk"));
    CourseCatalog_HoldScans(true);
    CourseCatalog_Request(true);
    EXPECT_EQ(Names(), expected) << "the last list of these folders";
    gCourseCatalog.Clear();
    CourseEntry chosen;
    chosen.name = "Chosen";
    gCourseCatalog.Add(chosen);
    CourseCatalog_HoldScans(false);
    CourseCatalog_Finish();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Chosen"}));
    CourseCatalog_Request(true);
    EXPECT_FALSE(CourseCatalog_Busy());
    EXPECT_EQ(Names(), (std::vector<std::string>{"Added", "Dunes", "Links"}));
    EXPECT_EQ(CourseCatalog_FilesRead() - reads, 3) << "only the new archive was read";

    // The chosen course keeps its record when a scan's list moves it.
    gCourseIndex = 1;  // "Dunes"
    WriteFolderCourse(Courses("aaa"), Named("Aaa", 4));
    CourseCatalog_Request(true);
    CourseCatalog_Finish();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Aaa", "Added", "Dunes", "Links"}));
    EXPECT_EQ(gCourseIndex, 2);
    gCourseIndex = -1;
}

// Shutting down breaks a running scan off at its next file: nothing of it is taken, the thread ends, and a
// later ask starts again. The scan is caught in the middle (paused before its sixth file) when the shutdown
// comes, so a shutdown that let it run on would read the other files.
TEST_F(CourseCatalogTest, ShutdownBreaksAScanOff)
{
    for (int id = 1; id <= 200; ++id)
        WriteArchiveCourse(Download("a" + std::to_string(id) + ".qpk"), Named("Course " + std::to_string(id), id));
    const int before = CourseCatalog_FilesRead();
    CourseCatalog_PauseScansAt(5);
    CourseCatalog_Request(true);
    ASSERT_TRUE(WaitFor([] { return CourseCatalog_ScanPaused(); }, std::chrono::seconds(60)));
    const int read = CourseCatalog_FilesRead();
    EXPECT_GE(read - before, 5);
    CourseCatalog_Shutdown();
    EXPECT_EQ(CourseCatalog_FilesRead(), read) << "the scan read on after the shutdown";
    EXPECT_FALSE(CourseCatalog_Busy());
    CourseCatalog_Update();
    EXPECT_TRUE(Names().empty());
    CourseCatalog_PauseScansAt(-1);

    CourseCatalog_Request(true);
    CourseCatalog_Finish();
    EXPECT_EQ(gCourseCatalog.Count(), 200);
}

// The catalogue takes so many course files from all its folders together; the folder or archive whose course
// files do not fit is left out, and every one after it in the scan's order (a smaller one that would fit
// too: the first that does not fit ends the taking), each named once, not at every scan.
TEST_F(CourseCatalogTest, TheCatalogueTakesCourseFilesUpToItsCap)
{
    // Two folder courses, then three download archives of 4, 4 and 1 course files, by name.
    WriteFolderCourse(Courses("f1"), Named("F1", 1));
    WriteFolderCourse(Courses("f2"), Named("F2", 2));
    std::filesystem::create_directories(Download(""));
    const auto archive = [&](const std::string& name, int first, int count)
    {
        std::vector<QpkTestEntry> entries;
        for (int i = 0; i < count; ++i)
            entries.push_back(
                {"Course" + std::to_string(i) + ".xml", CourseXml(Named(name + std::to_string(i), first + i)), true});
        entries.push_back({"LandscapeSettings.xml", LandscapeXml(9)});
        entries.push_back({"objects_list.xml", ObjectsXml(CourseSpec()), true});
        ASSERT_TRUE(WriteBytes(Download(name + ".qpk").c_str(), BuildQpk(entries)));
    };
    archive("a", 10, 4);
    archive("b", 20, 4);
    archive("c", 30, 1);
    struct Case
    {
        int cap;
        int listed;
        std::vector<std::string> refused;
    };
    const Case cases[] = {
        {0, 11, {}},                                // the real cap: all of them
        {11, 11, {}},                               // exactly at the cap
        {10, 10, {"c.qpk"}},                        // one under
        {9, 6, {"b.qpk", "c.qpk"}},                 // "b" does not fit; "c" would, but comes after it
        {6, 6, {"b.qpk", "c.qpk"}},                 // "a" fills it
        {1, 1, {"f2", "a.qpk", "b.qpk", "c.qpk"}},  // a folder is left out the same way
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cap);
        // Everything taken first: a course file left out is named again once it was taken in between.
        CourseCatalog_SetMaxCourses(0);
        CourseCatalog_Scan(true);
        ASSERT_EQ(gCourseCatalog.Count(), 11);
        CourseCatalog_SetMaxCourses(c.cap);
        const std::string before = mLog.Text();
        CourseCatalog_Scan(true);
        EXPECT_EQ(gCourseCatalog.Count(), c.listed);
        const std::string told = mLog.Text().substr(before.size());
        for (const char* name : {"f2", "a.qpk", "b.qpk", "c.qpk"})
        {
            const bool refused = std::find(c.refused.begin(), c.refused.end(), name) != c.refused.end();
            const std::string path =
                std::string(name).find(".qpk") != std::string::npos ? Download(name) : "courses/f2";
            EXPECT_EQ(CountOf(told, "'" + path + "' left out: the catalogue takes"), refused ? 1 : 0) << name << told;
        }
        // Scanned again, the folders unchanged or changed elsewhere (a course's thumbnail rewritten): nothing is
        // named again.
        const size_t length = mLog.Text().size();
        CourseCatalog_Scan(true);
        WriteFile(Courses("f1/thumbnail.png"), "another picture " + std::to_string(c.cap));
        CourseCatalog_Scan(true);
        CourseCatalog_Scan(true);
        EXPECT_EQ(gCourseCatalog.Count(), c.listed);
        EXPECT_EQ(CountOf(mLog.Text().substr(length), "left out: the catalogue takes"), 0)
            << mLog.Text().substr(length);
    }
}

// Archives past the cap are not opened. Thousands of them would fill the engine's log (it stops at 1 MB): the
// first hundred left out are named, the rest told in one line, once.
TEST_F(CourseCatalogTest, ManyLeftOutByTheCapAreNamedUpToAHundred)
{
    WriteFolderCourse(Courses("f1"), Named("F1", 1));
    std::filesystem::create_directories(Download(""));
    for (int i = 0; i < 150; ++i)
        WriteFile(Download("x" + std::to_string(1000 + i) + ".qpk"), "no archive: never opened");
    CourseCatalog_SetMaxCourses(1);
    for (int scan = 0; scan < 2; ++scan)
    {
        SCOPED_TRACE(scan);
        CourseCatalog_Scan(true);
        EXPECT_EQ(Names(), (std::vector<std::string>{"F1"}));
        EXPECT_EQ(CountOf(mLog.Text(), "' left out: the catalogue takes 1 course files at most"), 100);
        EXPECT_EQ(CountOf(mLog.Text(), "More course folders and archives are left out"), 1);
        EXPECT_EQ(CountOf(mLog.Text(), "Refused archive"), 0);
        WriteFile(Courses("f1/thumbnail.png"), "another picture");
    }
}

// A scan's list is handed to the catalogue whole: the catalogue reads the very records the scan made, and an
// ask over unchanged folders, or a page's ask since, shares them too. The list an ask waits for is the one
// read at or after it.
TEST_F(CourseCatalogTest, TheScansListIsSharedNotCopied)
{
    WriteFolderCourse(Courses("links"), Named("Links", 1));
    std::filesystem::create_directories(Install(""));
    std::filesystem::create_directories(Download(""));
    SetBack(Courses(""));
    SetBack(mCommon.File("Halvek"));
    CourseCatalog_Request(true);
    CourseCatalog_Finish();
    const CourseListPtr list = CourseCatalog_LastList();
    ASSERT_TRUE(list);
    ASSERT_EQ(gCourseCatalog.Count(), 1);
    EXPECT_EQ(&gCourseCatalog[0], &list->courses[0]);
    CourseCatalog_AddPracticeRange(1002);  // set up by hand
    const unsigned ask = CourseCatalog_Request(true);
    EXPECT_EQ(CourseCatalog_ListSince(ask), list) << "unchanged folders: the kept list at once";
    EXPECT_EQ(&gCourseCatalog[0], &list->courses[0]);

    WriteArchiveCourse(Download("dunes.qpk"), Named("Dunes", 2));
    CourseCatalog_HoldScans(true);
    const unsigned later = CourseCatalog_Refresh();
    EXPECT_EQ(CourseCatalog_ListSince(later), nullptr) << "the scan asked for has not run";
    EXPECT_EQ(CourseCatalog_ListSince(ask), list);
    CourseCatalog_HoldScans(false);
    CourseCatalog_Finish();
    const CourseListPtr fresh = CourseCatalog_ListSince(later);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Dunes", "Links"}));
    EXPECT_EQ(&gCourseCatalog[0], &fresh->courses[0]);
    EXPECT_TRUE(fresh->HoldsCourseOf(Download("dunes.qpk").c_str()));
    EXPECT_FALSE(fresh->HoldsCourseOf(Download("other.qpk").c_str()));

    // A record added by hand goes into a list of the catalogue's own; the scan's stays as it was.
    CourseEntry added;
    added.name = "Added";
    gCourseCatalog.Add(gCourseCatalog[1]);
    gCourseCatalog.Add(added);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Dunes", "Links", "Links", "Added"}));
    EXPECT_EQ(fresh->courses.Count(), 2);
}

// A practice range replaces the whole catalogue by one record with the range's id; no checks are made.
TEST_F(CourseCatalogTest, PracticeRangeReplacesTheCatalogue)
{
    CourseSpec full;
    full.onlineId = 55;
    WriteFolderCourse(Courses("full"), full);
    CourseSpec range;
    range.onlineId = 1;
    range.name = "Practice";
    range.makerName = "Practice Ground";
    range.prio = "-1";
    range.landscapeVersion = 3;
    range.redTees = 0;
    WriteFolderCourse(Courses("hvg_practicerange"), range);
    WriteFolderCourse(Courses("vevede_drivers_range"), range);

    struct Case
    {
        int id;
        const char* path;  // null: the catalogue stays empty
    };
    const Case cases[] = {
        {1002, "courses/hvg_practicerange/Course.xml"},
        {1001, "courses/vevede_drivers_range/Course.xml"},
        {1000, nullptr},  // "courses/hvg_range/" is missing
        {77, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        CourseCatalog_Scan(true);
        ASSERT_EQ(gCourseCatalog.Count(), 1);
        CourseCatalog_AddPracticeRange(c.id);
        if (!c.path)
        {
            EXPECT_EQ(gCourseCatalog.Count(), 0);
            continue;
        }
        ASSERT_EQ(gCourseCatalog.Count(), 1);
        const CourseEntry& e = gCourseCatalog[0];
        EXPECT_STREQ(e.path.GetBuffer(), c.path);
        EXPECT_EQ(e.onlineId, c.id);
        EXPECT_STREQ(e.name.GetBuffer(), "Practice Ground");
        EXPECT_EQ(e.priority, -1);
        EXPECT_EQ(e.landscapeVersion, 3);
        EXPECT_TRUE(e.archivePath.IsEmpty());
    }
    // Without its landscape settings a range is not added.
    std::filesystem::remove(Courses("hvg_practicerange/LandscapeSettings.xml"));
    CourseCatalog_AddPracticeRange(1002);
    EXPECT_EQ(gCourseCatalog.Count(), 0);
}

}  // namespace
