#include "game/golf/play/TopList.h"

#include "game/golf/play/PlayerRoster.h"

#include "engine/core/File.h"
#include "engine/core/Platform.h"
#include "engine/core/Xml.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Mutate.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The path with its empty and "." parts left out: the spellings of one course's path give one text.
std::string OnePath(const std::string& text)
{
    std::string one = text.rfind("/", 0) == 0 ? "/" : "";
    for (size_t at = 0; at <= text.size();)
    {
        size_t end = text.find('/', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(at, end - at);
        if (!part.empty() && part != ".")
            one += (one.empty() || one.back() == '/' ? "" : "/") + part;
        at = end + 1;
    }
    return one;
}

class TopListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Zek::SetDataPaths("", (mDir.Path() + "/").c_str());
        mLog.Start();
    }
    void TearDown() override
    {
        mLog.Stop();
        Zek::SetDataPaths("", "");
        Platform_SetCommonDataFolder("");
    }

    TopList Filled(bool longDrive, std::initializer_list<float> values)
    {
        TopList list;
        list.longDrive = longDrive;
        int i = 0;
        for (float v : values)
        {
            TopListEntry e;
            e.name.Format("P%d", i++);
            e.distance = v;
            e.date = "D";
            list.entries.Add(e);
        }
        return list;
    }

    ScratchDir mDir{"zel_toplist_"};
    LogCapture mLog;
};

// Every contest's list lies inside the user folder, under a name that tells its course from every other: a
// course of "courses/" keeps the name its list has always had, one of the install or download folder (named
// by its whole path) a name of the path inside the common folder, which stays when that folder moves; a name
// that would climb out or not fit a file name one of its own. Only the contest's kind must be a plain folder.
TEST_F(TopListTest, EveryCoursesListLiesInsideTheUserFolder)
{
    const std::string common = mDir.Path() + "/common/";
    const std::string moved = mDir.Path() + "/moved common/";
    const std::string working = Zek::MakeFolderPath(GetCurrentFolder().GetBuffer()).GetBuffer();
    const std::string download = "Halvek/Golf/download/";
    const std::string longPart(300, 'a');
    enum class Kept
    {
        AsGiven,   // the name itself
        Relative,  // the name after the working folder
        ByPath,    // "by_path/" + tail + "-" + digest
        Plain,     // the name with its empty and "." parts left out (in tail)
        Refused,
    };
    struct Case
    {
        std::string folder;
        std::string name;
        std::string commonFolder;
        Kept kept;
        std::string tail;  // for ByPath
    };
    const Case cases[] = {
        // The lists players have.
        {"ld", "zel_demo", common, Kept::AsGiven, ""},
        {"ctp", "courses/zel_demo/Course1", common, Kept::AsGiven, ""},
        {"ctp/arcade", "hole_3", common, Kept::AsGiven, ""},
        {"ctp", "courses\\zel_demo\\Course1", common, Kept::AsGiven, ""},
        {"ctp", std::string(246, 'b'), common, Kept::AsGiven, ""},
        // The same course named by its whole path.
        {"ctp", working + "courses/zel_demo/Course1", common, Kept::Relative, ""},
        // Downloaded and installed courses, wherever the common folder lies.
        {"ctp", common + download + "Links.qpk/Course2", common, Kept::ByPath, "Links.qpk_Course2"},
        {"ctp", moved + download + "Links.qpk/Course2", moved, Kept::ByPath, "Links.qpk_Course2"},
        {"ld", common + "Halvek/Golf/install/Pine Hills/Course_7", common, Kept::ByPath, "Pine_Hills_Course_7"},
        {"arcade_target", common + download + "Links.qpk/Course.xml_2", common, Kept::ByPath, "Links.qpk_Course.xml_2"},
        // Anything else a setup may bring.
        {"ctp", "/tmp/Links.qpk/Course2", common, Kept::ByPath, "Links.qpk_Course2"},
        {"ld", "../../etc/passwd", common, Kept::ByPath, "etc_passwd"},
        {"ld", "\\x", common, Kept::ByPath, "_x"},
        {"ld", "a/..\\..\\b", common, Kept::ByPath, "_._b"},
        {"ld", "C:\\Users\\..\\x", common, Kept::ByPath, "_._x"},
        {"ctp", "courses/" + longPart + "/Course1", common, Kept::ByPath, std::string(56, 'a') + "_Course1"},
        {"ctp", common + download + longPart + ".qpk/Course1", common, Kept::ByPath,
         std::string(52, 'a') + ".qpk_Course1"},
        // One course however its path is spelt: empty and "." parts are left out, ".." is not.
        {"ctp", common + download + "a.qpk/Course2", common, Kept::ByPath, "a.qpk_Course2"},
        {"ctp", common + "/Halvek//Golf/download//a.qpk/Course2/", common, Kept::ByPath, "a.qpk_Course2"},
        {"ctp", common + download + "./a.qpk/./Course2", common, Kept::ByPath, "a.qpk_Course2"},
        {"ctp", "courses//zel_demo/./Course1", common, Kept::Plain, "courses/zel_demo/Course1"},
        {"ctp", "./courses\\.\\zel_demo\\Course1", common, Kept::Plain, "courses\\zel_demo\\Course1"},
        {"ctp", working + "courses/./zel_demo//Course1", common, Kept::Plain, "courses/zel_demo/Course1"},
        {"ld", "a/./../b", common, Kept::ByPath, "_._b"},
        // A name given in the folder of the digest names is digested as any other: it never stands for another
        // course's list.
        {"ctp", "by_path/Links.qpk_Course2-0123456789abcdef", common, Kept::ByPath,
         "by_path_Links.qpk_Course2-0123456789abcdef"},
        {"ctp", "./By_Path\\x", common, Kept::ByPath, "By_Path_x"},
        {"ctp", ".//by_path/y", common, Kept::ByPath, "by_path_y"},
        {"ctp", working + "by_path/z", common, Kept::ByPath, "by_path_z"},
        {"ctp", "by_pathway/z", common, Kept::AsGiven, ""},
        // Refused: no name, or a kind that is no plain folder.
        {"ld", "", common, Kept::Refused, ""},
        {"ld", ".", common, Kept::Refused, ""},
        {"ld", ".//./", common, Kept::Refused, ""},
        {"..", "x", common, Kept::Refused, ""},
        {"/tmp", "x", common, Kept::Refused, ""},
        {"C:\\Users", "x", common, Kept::Refused, ""},
    };
    std::map<std::string, std::string> byPathOf;  // the by_path name of each course, as its common text
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.folder + " | " + c.name);
        Platform_SetCommonDataFolder(c.commonFolder.c_str());
        Zek::CStrL path;
        const bool built = TopList_BuildPath(c.folder.c_str(), c.name.c_str(), false, path);
        ASSERT_EQ(built, c.kept != Kept::Refused);
        if (!built)
            continue;
        const std::string inside = mDir.Path() + "/" + c.folder + "/";
        ASSERT_EQ(std::string(path.GetBuffer()).rfind(inside, 0), 0u) << path.GetBuffer();
        const std::string kept = std::string(path.GetBuffer()).substr(inside.size());
        switch (c.kept)
        {
        case Kept::AsGiven:
            EXPECT_EQ(kept, c.name + ".xml");
            break;
        case Kept::Relative:
            EXPECT_EQ(kept, c.name.substr(working.size()) + ".xml");
            break;
        case Kept::Plain:
            EXPECT_EQ(kept, c.tail + ".xml");
            break;
        case Kept::ByPath:
        {
            ASSERT_EQ(kept.rfind("by_path/" + c.tail + "-", 0), 0u) << kept;
            const std::string digest = kept.substr(9 + c.tail.size());
            EXPECT_EQ(digest.size(), 16u + 4u) << kept;
            EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), 16u) << kept;
            // Inside a folder of its own: no climbing, no other folder.
            EXPECT_EQ(kept.find('/', 8), std::string::npos) << kept;
            EXPECT_LE(kept.size(), 8u + 64u + 1u + 16u + 4u);
            std::string course = c.name.rfind(c.commonFolder, 0) == 0 ? OnePath(c.name.substr(c.commonFolder.size()))
                                                                      : "elsewhere " + OnePath(c.name);
            if (course.rfind("/", 0) == 0)
                course.erase(0, 1);
            const auto known = byPathOf.emplace(course, kept);
            EXPECT_EQ(known.first->second, kept) << "a course's list moves with its common folder";
            break;
        }
        case Kept::Refused:
            break;
        }
    }
    // A list's own name given from outside is not that list.
    Platform_SetCommonDataFolder(common.c_str());
    Zek::CStrL path;
    ASSERT_TRUE(TopList_BuildPath("ctp", (common + download + "Links.qpk/Course2").c_str(), false, path));
    const std::string inside = mDir.Path() + "/ctp/";
    const std::string own = std::string(path.GetBuffer()).substr(inside.size());
    ASSERT_EQ(own.rfind("by_path/", 0), 0u) << own;
    Zek::CStrL given;
    ASSERT_TRUE(TopList_BuildPath("ctp", own.substr(0, own.size() - 4).c_str(), false, given));
    EXPECT_NE(std::string(given.GetBuffer()), std::string(path.GetBuffer()));
    EXPECT_EQ(std::string(given.GetBuffer()).find('/', inside.size() + 8), std::string::npos) << given.GetBuffer();

    // Two courses never share a list, and today's list lies beside the list of all time.
    std::set<std::string> names;
    for (const auto& course : byPathOf)
        EXPECT_TRUE(names.insert(course.second).second) << course.first;
    EXPECT_EQ(names.size(), byPathOf.size());
    Platform_SetCommonDataFolder(common.c_str());
    Zek::CStrL all, today;
    ASSERT_TRUE(TopList_BuildPath("ctp", (common + download + "Links.qpk/Course2").c_str(), false, all));
    ASSERT_TRUE(TopList_BuildPath("ctp", (common + download + "Links.qpk/Course2").c_str(), true, today));
    EXPECT_EQ(std::string(today.GetBuffer()), std::string(all.GetBuffer(), all.Length() - 4) + "today.xml");
    ASSERT_TRUE(TopList_BuildPath("ld", "zel_demo", true, today));
    EXPECT_EQ(std::string(today.GetBuffer()), mDir.Path() + "/ld/zel_demotoday.xml");
    EXPECT_TRUE(mLog.Has("must stay inside the user folder"));
}

// A downloaded course's list is written, read back and written again where it was.
TEST_F(TopListTest, ADownloadedCoursesListIsSavedAndFoundAgain)
{
    Platform_SetCommonDataFolder((mDir.Path() + "/common").c_str());
    const std::string course = mDir.Path() + "/common/Halvek/Golf/download/Links.qpk/Course2";
    TopList list = Filled(false, {1.5f});
    ASSERT_TRUE(TopList_BuildPath("ctp", course.c_str(), false, list.path));
    ASSERT_TRUE(TopList_Save(list));
    TopList again;
    ASSERT_TRUE(TopList_BuildPath("ctp", course.c_str(), false, again.path));
    ASSERT_TRUE(TopList_Load(again, false, "D"));
    ASSERT_EQ(again.entries.Count(), 1);
    EXPECT_STREQ(again.entries[0].name.GetBuffer(), "P0");
    EXPECT_FALSE(mLog.Has("refused"));
}

// Nothing a player stored is lost: each game enters its results into the list as it stands on the disc when
// it saves, whatever it read when its contest began, and a list that cannot be read is kept aside with a line
// before the new one is written. A name past the bound is cut where it enters, so no list grows past its cap.
TEST_F(TopListTest, NothingAPlayerStoredIsLost)
{
    const std::string hugeName(7000, 'n');
    std::string pastCap = "<toplist>";
    for (int i = 0; i < 10; ++i)
        pastCap += "<p" + std::to_string(i) + " name=\"" + hugeName + "\" distance=\"" + std::to_string(i + 1) +
                   "\" date=\"D\"/>";
    pastCap += "</toplist>";
    ASSERT_GT(pastCap.size(), 64u * 1024u);
    enum Before
    {
        kNoFile,
        kFile,    // `held` is the file
        kFolder,  // a folder stands where the file goes
        kFifo,    // a FIFO does (a reader that opened it would wait for a writer)
        kHuge,    // a file far past the cap (8 GB, sparse)
    };
    struct Case
    {
        const char* name;
        Before before;
        std::string held;
        std::vector<std::pair<int, float>> turns;  // (game 0 or 1, result), entered in this order
        std::string entered;                       // the names the file holds after, in rank order
        bool keptAside;
    };
    const Case cases[] = {
        {"two games on one user folder in turns", kNoFile, "", {{0, 4.0f}, {1, 3.0f}, {0, 5.0f}, {1, 1.0f}},
         "G1-3 G1-1 G0-0 G0-2", false},
        {"a list past its cap", kFile, pastCap, {{0, 2.0f}, {1, 1.0f}}, "G1-1 G0-0", true},
        {"a list that does not parse", kFile, "<toplist><p0 name=", {{0, 2.0f}}, "G0-0", true},
        {"a folder where the list goes", kFolder, "", {{1, 2.0f}}, "G1-0", true},
        {"a FIFO where the list goes", kFifo, "", {{0, 3.0f}}, "G0-0", true},
        {"a list far past its cap", kHuge, "", {{1, 3.0f}, {0, 2.0f}}, "G0-1 G1-0", true},
        {"a result that no longer enters", kFile,
         "<toplist><p0 name=\"A\" distance=\"1\" date=\"D\"/><p1 name=\"B\" distance=\"2\" date=\"D\"/>"
         "<p2 name=\"C\" distance=\"3\" date=\"D\"/><p3 name=\"D\" distance=\"4\" date=\"D\"/>"
         "<p4 name=\"E\" distance=\"5\" date=\"D\"/><p5 name=\"F\" distance=\"6\" date=\"D\"/>"
         "<p6 name=\"G\" distance=\"7\" date=\"D\"/><p7 name=\"H\" distance=\"8\" date=\"D\"/>"
         "<p8 name=\"I\" distance=\"9\" date=\"D\"/></toplist>",
         {{0, 9.5f}, {1, 9.75f}}, "A B C D E F G H I G0-0", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string file = mDir.Path() + "/ctp/" + c.name + ".xml";
        std::filesystem::remove_all(mDir.Path() + "/ctp");
        std::filesystem::create_directories(mDir.Path() + "/ctp");
        if (c.before == kFile)
            mDir.WriteText("ctp/" + std::string(c.name) + ".xml", c.held);
        else if (c.before == kFolder)
            std::filesystem::create_directories(file + "/inside");
        else if (c.before == kFifo)
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        else if (c.before == kHuge)
        {
            mDir.WriteText("ctp/" + std::string(c.name) + ".xml", "<toplist>");
            std::filesystem::resize_file(file, 8ull << 30);
        }
        // Both games read the list when their contests begin, before either enters anything.
        TopList games[2];
        for (TopList& game : games)
        {
            game.path = file.c_str();
            TopList_Load(game, false, "D");
        }
        int turn = 0;
        for (const auto& entry : c.turns)
        {
            const std::string name = "G" + std::to_string(entry.first) + "-" + std::to_string(turn++);
            TopList& game = games[entry.first];
            ASSERT_TRUE(TopList_Merge(game, name.c_str(), entry.second, false, false, "D"));
        }
        TopList after;
        after.path = file.c_str();
        ASSERT_TRUE(TopList_Load(after, false, "D")) << mLog.Text();
        std::string names;
        for (const TopListEntry& e : after.entries)
            names += (names.empty() ? "" : " ") + std::string(e.name.GetBuffer());
        EXPECT_EQ(names, c.entered);
        // The last game's list is what the file holds.
        EXPECT_EQ(games[c.turns.back().first].entries.Count(), after.entries.Count());
        const std::string aside = file + ".bad";
        EXPECT_EQ(std::filesystem::exists(aside), c.keptAside);
        EXPECT_EQ(mLog.Has("Top list '" + file + "' cannot be read: kept as '" + aside + "'"), c.keptAside)
            << mLog.Text();
        if (c.before == kFile && c.keptAside)
        {
            EXPECT_EQ(ReadWholeFile(aside), c.held) << "kept as it was";
        }
        if (c.before == kHuge)
        {
            EXPECT_EQ(std::filesystem::file_size(aside), 8ull << 30) << "kept as it was";
        }
    }

    // A name past the bound enters cut to it, whole characters only: ten of them fit the list's cap many times.
    TopList list;
    list.path = (mDir.Path() + "/ld/long names.xml").c_str();
    list.longDrive = true;
    const std::string accented = "\xc3\xa9" + hugeName;  // "é" and then the rest
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(TopList_Merge(list, (i % 2 ? hugeName : accented).c_str(), float(200 + i), false, false, "D"));
    EXPECT_LT(std::filesystem::file_size(list.path.GetBuffer()), 64u * 1024u / 4);
    TopList read;
    read.path = list.path;
    read.longDrive = true;
    ASSERT_TRUE(TopList_Load(read, false, "D"));
    ASSERT_EQ(read.entries.Count(), kTopListMaxEntries);
    for (const TopListEntry& e : read.entries)
    {
        EXPECT_LE(e.name.Length(), kPlayerNameMaxBytes);
        EXPECT_GE(e.name.Length(), kPlayerNameMaxBytes - 1);
    }
    EXPECT_EQ(Player_BoundName(accented.c_str()).Length(), kPlayerNameMaxBytes);
    EXPECT_EQ(Player_BoundName((std::string(63, 'n') + "\xc3\xa9").c_str()).Length(), 63) << "not inside a character";

    // Something else where the saver's lock lies (a folder named as its file): the result is saved all the same.
    TopList unlocked;
    unlocked.path = (mDir.Path() + "/arcade/list.xml").c_str();
    std::filesystem::create_directories(mDir.Path() + "/arcade/.savelock");
    ASSERT_TRUE(TopList_Merge(unlocked, "Ann", 1.0f, false, false, "D"));
    ASSERT_TRUE(TopList_Load(unlocked, false, "D"));
    EXPECT_EQ(unlocked.entries.Count(), 1);

    // Another game stopped while it held the saver's lock (it never lets go): the result is saved once the wait
    // for the lock ends, with a line, and the game's writer is free for its next save and its close.
    {
        TopList stuck;
        stuck.path = (mDir.Path() + "/ctp/held.xml").c_str();
        const Zek::CSaveLock holder(stuck.path.GetBuffer());
        ASSERT_TRUE(holder.IsHeld());
        ASSERT_TRUE(TopList_Merge(stuck, "Bo", 2.0f, false, false, "D"));
        EXPECT_TRUE(mLog.Has("Could not lock '" + std::string(stuck.path.GetBuffer()) + "'")) << mLog.Text();
        ASSERT_TRUE(TopList_Load(stuck, false, "D"));
        EXPECT_EQ(stuck.entries.Count(), 1);
    }

    // Every name to keep an unreadable list aside is taken by lists kept before: none of them is written over,
    // and the list stays where it is.
    {
        TopList full;
        const std::string file = mDir.Path() + "/ctp/asides.xml";
        full.path = file.c_str();
        mDir.WriteText("ctp/asides.xml", "<toplist><p0");
        for (int n = 1; n <= 100; ++n)
            mDir.WriteText("ctp/asides.xml.bad" + (n > 1 ? std::to_string(n) : std::string()), std::to_string(n));
        EXPECT_FALSE(TopList_Merge(full, "Cy", 1.0f, false, false, "D"));
        EXPECT_TRUE(mLog.Has("Top list '" + file + "' cannot be read and could not be kept aside")) << mLog.Text();
        EXPECT_EQ(ReadWholeFile(file), "<toplist><p0");
        EXPECT_EQ(ReadWholeFile(file + ".bad100"), "100");
    }

    // Cleared by the player: the list is written empty, whatever another game entered.
    TopList cleared;
    cleared.path = list.path;
    cleared.longDrive = true;
    ASSERT_TRUE(TopList_Merge(cleared, "", 0.0f, true, false, "D"));
    ASSERT_TRUE(TopList_Load(read, false, "D"));
    EXPECT_EQ(read.entries.Count(), 0);
}

TEST_F(TopListTest, LongDriveInsertKeepsTheTenLongest)
{
    TopList list = Filled(true, {300, 290, 280, 270, 260, 250, 240, 230, 220, 210});
    EXPECT_FALSE(TopList_Insert(list, "Short", 200.0f, "D"));
    EXPECT_TRUE(TopList_Insert(list, "Long", 285.0f, "D"));
    ASSERT_EQ(list.entries.Count(), 10);
    EXPECT_STREQ(list.entries[2].name.GetBuffer(), "Long");
    EXPECT_FLOAT_EQ(list.entries[9].distance, 220.0f);
    EXPECT_FALSE(TopList_Insert(list, "", 999.0f, "D"));  // nameless results never enter

    TopList ascending = Filled(false, {5, 7});
    EXPECT_TRUE(TopList_Insert(ascending, "Best", 4.0f, "D"));
    EXPECT_TRUE(TopList_Insert(ascending, "Worst", 9.0f, "D"));
    EXPECT_STREQ(ascending.entries[0].name.GetBuffer(), "Best");
    EXPECT_STREQ(ascending.entries[3].name.GetBuffer(), "Worst");
}

TEST_F(TopListTest, SavedListLoadsBackAndTodaySkipsOtherDays)
{
    TopList list = Filled(false, {1.5f, 2.25f});
    list.entries[1].date = "yesterday";
    ASSERT_TRUE(TopList_BuildPath("ctp", "zel_demo", true, list.path));
    ASSERT_TRUE(TopList_Save(list));
    EXPECT_FALSE(std::filesystem::exists(std::string(list.path.GetBuffer()) + ".tmp"));

    TopList all;
    all.path = list.path;
    ASSERT_TRUE(TopList_Load(all, false, "D"));
    ASSERT_EQ(all.entries.Count(), 2);
    EXPECT_FLOAT_EQ(all.entries[1].distance, 2.25f);
    TopList today;
    today.path = list.path;
    ASSERT_TRUE(TopList_Load(today, true, "D"));
    ASSERT_EQ(today.entries.Count(), 1);
    EXPECT_STREQ(today.entries[0].name.GetBuffer(), "P0");

    Zek::CXmlDocument doc;
    const Zek::CXmlNode* root = TopList_ToXml(all, doc);
    EXPECT_STREQ(root->GetName(), "toplist");
    EXPECT_STREQ(root->FindElement("p1")->GetAttribute("distance", ""), "2.25");
}

// A list file may hold more than ten entries, in any order (written by hand, or by another program): the
// list keeps its ten best in rank order, ties in the file's order, and for today's list only today's.
TEST_F(TopListTest, ALoadedListKeepsItsTenBestInRankOrder)
{
    std::string file = "<toplist>";
    const float values[] = {5, 12, 3, 12, 7, 1, 9, 15, 2, 11, 4, 14, 6, 13, 8};
    int i = 0;
    for (float v : values)
    {
        file += "<p" + std::to_string(i) + " name=\"E" + std::to_string(i) + "\" distance=\"" + std::to_string(v) +
                "\" date=\"" + (i % 5 == 4 ? "old" : "D") + "\"/>";
        ++i;
    }
    file += "<p99 name=\"NaN\" distance=\"nan\" date=\"D\"/></toplist>";
    struct Case
    {
        bool longDrive;
        bool today;
        const char* names;  // the kept entries in order
    };
    const Case cases[] = {
        {true, false, "E7 E11 E13 E1 E3 E9 E6 E14 E4 E12"},
        {false, false, "E5 E8 E2 E10 E0 E12 E4 E14 E6 E9"},
        {true, true, "E7 E11 E13 E1 E3 E6 E12 E0 E10 E2"},
        {false, true, "E5 E8 E2 E10 E0 E12 E6 E1 E3 E13"},
    };
    for (const Case& c : cases)
    {
        TopList list;
        list.longDrive = c.longDrive;
        list.path = mDir.WriteText("many.xml", file).c_str();
        ASSERT_TRUE(TopList_Load(list, c.today, "D"));
        std::string names;
        for (const TopListEntry& e : list.entries)
            names += (names.empty() ? "" : " ") + std::string(e.name.GetBuffer());
        EXPECT_EQ(names, c.names) << "long drive " << c.longDrive << ", today " << c.today;
    }
}

TEST_F(TopListTest, RankOnAnAscendingList)
{
    float rankValue = 0, lastValue = 0;
    EXPECT_EQ(TopList_GetRank(TopList(), 3.0f, rankValue, lastValue), 0);
    TopList list = Filled(false, {1, 2, 4});
    EXPECT_EQ(TopList_GetRank(list, 3.0f, rankValue, lastValue), 3);
    EXPECT_FLOAT_EQ(rankValue, 4.0f);
    EXPECT_FLOAT_EQ(lastValue, 4.0f);
    EXPECT_EQ(TopList_GetRank(list, 9.0f, rankValue, lastValue), 4);
    TopList full = Filled(false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    EXPECT_EQ(TopList_GetRank(full, 11.0f, rankValue, lastValue), -1);
}

TEST_F(TopListTest, DamagedFilesLoadWithoutCrashing)
{
    const char* const texts[] = {"", "<toplist>", "<toplist><p0 distance=\"x\"/></toplist>", "\xff\xfe<",
                                 "<toplist><p0 name=\"a\" distance=\"1e40\" date=\"D\"/><!-- --></toplist>"};
    for (const char* text : texts)
    {
        TopList list;
        list.path = mDir.WriteText("bad.xml", text).c_str();
        TopList_Load(list, false, "D");
        EXPECT_LE(list.entries.Count(), 1);
    }
    TopList seed = Filled(false, {1, 2, 3});
    Zek::CXmlDocument doc;
    Zek::CStrL text;
    TopList_ToXml(seed, doc);
    doc.ToString(text);
    zeltest::Mutator mutator(7, {"<", "/>", "\"", "distance=\"", "date=\"", "<p9 "});
    for (int i = 0; i < zeltest::FuzzCount(300); ++i)
    {
        TopList list;
        list.path = mDir.WriteText("fuzz.xml", mutator.Mutate(std::string(text.GetBuffer()))).c_str();
        TopList_Load(list, false, "D");
        if (TopList_Insert(list, "New", 0.5f, "D"))
        {
            EXPECT_LE(list.entries.Count(), kTopListMaxEntries);
        }
    }
}
}  // namespace

namespace
{
TEST(ResultLineTest, FieldsArePercentEncoded)
{
    struct Case
    {
        int mode;
        const char* course;
        const char* player;
        int rank;
        const char* line;
    };
    const Case cases[] = {
        {4, "zel_demo", "Ann", 2, "RESULT GolfKem1|GOLF_ARCADE|3|1|zel_demo|Ann:12.50%20m:2"},
        {1, "Pine Hills", "A/B?c#d", 0, "RESULT GolfKem1|GOLF_CTP|3|1|Pine%20Hills|A%2FB%3Fc%23d"},
        {0, "x", "Bo\r\nX-Evil: 1", 0, "RESULT GolfKem1|3|1|x|Bo%0D%0AX-Evil%3A%201"},
        {2, "\xc3\xa5", "%41", 0, "RESULT GolfKem1|GOLF_LD|3|1|%C3%A5|%2541"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(TopList_BuildResultLine(c.mode, 3, 1, c.course, c.player, c.rank, 12.5f).GetBuffer(), c.line);
}
}  // namespace
