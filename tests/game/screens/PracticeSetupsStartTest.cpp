// The contest and practice setups the option screens write, started by their game modes over courses that
// lack tees, holes or pars: every one starts, takes a shot and ends (or plays without the missing part),
// with the practice course's holes removed one group at a time, without its pars, and a contest hole
// without its back tees; and every practice area after a session of a round, a contest and the long drive
// as after a start. Run under AddressSanitizer as well.

#include "game/screens/StateBase.h"

#include "game/golf/ball/GolfBall.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/course/CourseSettings.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfLogicCTP.h"
#include "game/golf/play/GolfLogicRange.h"
#include "game/golf/play/GolfLogicRangeScreen.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/screens/SplashState.h"
#include "game/shotinput/DataProvider_PC.h"
#include "game/shotinput/ShotInputSettings.h"

#include "engine/core/File.h"
#include "engine/core/FrameTime.h"
#include "engine/core/Platform.h"
#include "engine/render/ResourceFactory.h"
#include "engine/scene/Scene.h"
#include "tests/game/golf/play/GolfLogicTestSupport.h"
#include "tests/game/golf/play/GolfModeFixture.h"
#include "tests/support/Built.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ResetShotInput.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace
{
const ::testing::Environment* const gRendererEnvironment =
    ::testing::AddGlobalTestEnvironment(new GolfRendererEnvironment());
const std::string& gDataHome = ScratchEnvFolder("XDG_DATA_HOME", "zel_setups_data_");

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The lines of the text without those that hold any of the marks.
std::string WithoutLines(const std::string& text, std::initializer_list<const char*> marks)
{
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);)
    {
        bool drop = false;
        for (const char* mark : marks)
            drop = drop || line.find(mark) != std::string::npos;
        if (!drop)
            out += line + "\n";
    }
    return out;
}

class PracticeSetupsStartTest : public GolfModeFixture
{
protected:
    PracticeSetupsStartTest() : GolfModeFixture("setups") {}

    void SetUp() override
    {
        char folder[4096] = {};
        ASSERT_NE(getcwd(folder, sizeof(folder)), nullptr);
        mRunDir = folder;
        ASSERT_TRUE(Built(mRunDir + "/courses/hvg_practicerange/objects_list.xml"));
        ASSERT_NO_FATAL_FAILURE(GolfModeFixture::SetUp());
    }

    // A copy of the practice course's XML files, changed by the test, in a folder of its own; returns the
    // path of its course XML.
    std::string Course(const std::string& name, const std::string& courseXml, const std::string& objects)
    {
        const std::string folder = mCourses.Path() + "/" + name + "/";
        std::filesystem::create_directories(folder);
        WriteText(folder + "Course.xml", courseXml);
        WriteText(folder + "objects_list.xml", objects);
        return folder + "Course.xml";
    }
    std::string PracticeXml() { return ReadText(mRunDir + "/courses/hvg_practicerange/Course.xml"); }
    std::string PracticeObjects() { return ReadText(mRunDir + "/courses/hvg_practicerange/objects_list.xml"); }

    // Starts the mode on the course with the setup, lets it run with a shot and a few of its buttons, ends it.
    // Where the ball lay at the start and whether the shot came to rest with its result shown.
    struct Played
    {
        Zek::Vector3 lie{0.0f, 0.0f, 0.0f};
        bool shotShown = false;
    };
    // atAddress runs once the mode has waited three seconds for its first shot.
    Played Play(CGolfLogic* game, int mode, const std::string& course, const Zek::CStr& setup,
                const std::function<void()>& atAddress = nullptr, const char* courseFile = "Course.xml")
    {
        Played played;
        // The range shows the shot's length, the contest its distance to the pin. Only the calls the HUD got
        // since the last look are read: the recorder keeps every call, and reading them all every frame made
        // a run quadratic in its frames (minutes, and past the time-out under the thread sanitizer).
        mHud.Clear();
        int read = 0;
        auto shown = [&]
        {
            bool any = false;
            for (; read < mHud.mCalls.Count(); ++read)
                any = any || mHud.mCalls[read].StartsWith("ShowTotalDistance") ||
                      mHud.mCalls[read].StartsWith("ShowCtpShots ");
            return any;
        };
        SetCoursePath(course.c_str());
        Start(game, mode, setup.GetBuffer(), courseFile);
        for (int i = 0; i < 90; ++i)
            Frame();
        mHud.mSignInName = "Ann";
        game->OnGuiEvent("Button_SignIn", 0);
        for (int i = 0; i < 3 * 60; ++i)
            Frame();
        if (game->mBall)
            played.lie = game->mBall->GetPosition();
        if (atAddress)
            atAddress();
        mProvider.SetLaunchAngle(30.0f);
        mProvider.TestShot(20.0f);
        // Half a minute of play at most: the ball flies, rolls out and the result shows.
        for (int i = 0; i < 30 * 60 && !played.shotShown; ++i)
        {
            Frame();
            played.shotShown = shown();
        }
        game->OnGuiEvent("NextTarget", 0);
        game->OnGuiEvent("TeeOffsetFwd5", 0);
        for (int i = 0; i < 30; ++i)
            Frame();
        End();
        delete mProvider.TakeShot();
        gPlayerRoster.Clear();
        return played;
    }

    std::string mRunDir;
    ScratchDir mCourses{"zel_setups_courses_"};
};

TEST_F(PracticeSetupsStartTest, PracticeAreasStartOverAPracticeCourseThatLacksTheirHoles)
{
    const std::string objects = PracticeObjects();
    const struct
    {
        const char* name;
        std::string courseXml;
        std::string objects;
    } courses[] = {
        {"whole", PracticeXml(), objects},
        {"no_chipping_holes", PracticeXml(),
         WithoutLines(objects, {"index=\"11\"", "index=\"12\"", "index=\"13\"", "index=\"14\""})},
        {"no_putting_holes", PracticeXml(), WithoutLines(objects, {"index=\"15\"", "index=\"16\"", "index=\"17\""})},
        {"no_tees", PracticeXml(), WithoutLines(objects, {"golf_tee"})},
        {"no_pars", WithoutLines(PracticeXml(), {"<Course"}), objects},
        {"no_objects", PracticeXml(), ""},
    };
    for (const auto& c : courses)
    {
        const std::string course = Course(c.name, c.courseXml, c.objects);
        for (int area : {PRACTICE_RANGE, PRACTICE_CHIPPING, PRACTICE_PUTTING, PRACTICE_GROUND, PRACTICE_SHORT_GAME})
        {
            SCOPED_TRACE(std::string(c.name) + " area " + std::to_string(area));
            const Played played = Play(new CGolfLogicRange(), GAMEMODE_RANGE, course,
                                       CState_Base::PracticeSetupXml(area, course.c_str()));
            if (std::string(c.name) != "whole")
                continue;
            // On the whole course every area plays its shot; chipping starts from hole 10's tee, putting from
            // hole 15's, on the practice course's greens.
            EXPECT_TRUE(played.shotShown);
            const int firstHole = area == PRACTICE_CHIPPING ? 10 : area == PRACTICE_PUTTING ? 15 : 0;
            if (firstHole)
            {
                const Zek::Vector3 tee = gCourse.mHoles[firstHole - 1].tees[TEE_YELLOW];
                EXPECT_GT(tee.LengthSquared(), 0.0f);
                EXPECT_NEAR(played.lie.x, tee.x, 0.5f);
                EXPECT_NEAR(played.lie.z, tee.z, 0.5f);
            }
        }
    }
}

TEST_F(PracticeSetupsStartTest, ContestsStartOverACourseThatLacksTeesHolesOrPars)
{
    const std::string demoXml = ReadText(mRunDir + "/courses/zel_demo/Course.xml");
    const std::string demoObjects = ReadText(mRunDir + "/courses/zel_demo/objects_list.xml");
    const struct
    {
        const char* name;
        std::string courseXml;
        std::string objects;
    } courses[] = {
        {"whole", demoXml, demoObjects},
        {"no_back_tees", demoXml, WithoutLines(demoObjects, {"golf_tee_black", "golf_tee_white"})},
        {"no_tees", demoXml, WithoutLines(demoObjects, {"golf_tee"})},
        {"no_pins", demoXml, WithoutLines(demoObjects, {"golf_pin"})},
        {"no_pars", WithoutLines(demoXml, {"<Course"}), demoObjects},
        {"no_objects", demoXml, ""},
    };
    for (const auto& c : courses)
    {
        const std::string course = Course(c.name, c.courseXml, c.objects);
        for (int hole : {2, 18})
            for (const char* tee : {"black", "red"})
            {
                SCOPED_TRACE(std::string(c.name) + " hole " + std::to_string(hole) + " " + tee);
                // As the closest-to-the-pin screen writes it.
                const std::string setup = std::string("<setup>\n  <players>\n    <ply tee=\"") + tee +
                                          "\"/>\n  </players>\n  <info course=\"" + course + "\" hole=\"" +
                                          std::to_string(hole) + "\" Par3tee=\"" + tee + "\" type=\"" +
                                          (hole == 2 ? "ctp" : "ld") + "\"/>\n</setup>";
                const Played played = Play(new CGolfLogicCTP(), GAMEMODE_CTP, course, Zek::CStr(setup.c_str()));
                // The par-3 contest on the whole course plays its shot.
                if (std::string(c.name) == "whole" && hole == 2)
                {
                    EXPECT_TRUE(played.shotShown);
                }
            }
    }
}

}  // namespace

namespace
{
// What a practice area plays from and to, as it waits for its first shot: the ball, the club, and the places
// of the course record it reads (the holes' tees, pins and aim points, the practice tee, aim and targets).
struct AreaStart
{
    Zek::Vector3 ball{0.0f, 0.0f, 0.0f};
    int club = -1;
    std::vector<Zek::Vector3> places;
};

std::string Describe(const Zek::Vector3& v)
{
    return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z);
}
}  // namespace

// Every practice area starts after a session of a two-player round, a closest-to-the-pin contest and the
// long drive as it starts straight after the program's start: nothing of the demo course's holes (their aim
// points centred the chipping and putting views far from their greens), of the contest's pins or of the long
// drive is left in what the area reads.
TEST_F(PracticeSetupsStartTest, PracticeAreasStartAfterARoundAContestAndTheLongDriveAsAfterAStart)
{
    const std::string practice = mRunDir + "/courses/hvg_practicerange/";
    const auto areaCourse = [&](int area)
    {
        return area == PRACTICE_RANGE ? mRunDir + "/courses/hvg_range/Course.xml"
                                      : practice + (area == PRACTICE_SHORT_GAME ? "course.xml" : "Course.xml");
    };
    const int areas[] = {PRACTICE_RANGE, PRACTICE_GROUND, PRACTICE_CHIPPING, PRACTICE_PUTTING, PRACTICE_SHORT_GAME};
    const auto start = [&](int area)
    {
        AreaStart s;
        const std::string course = areaCourse(area);
        const Played played = Play(
            new CGolfLogicRange(), GAMEMODE_RANGE, course, CState_Base::PracticeSetupXml(area, course.c_str()),
            [&]
            {
                s.ball = mGame->mBall ? mGame->mBall->GetPosition() : s.ball;
                s.club = mGame->GetClub();
                for (const CourseHole& h : gCourse.mHoles)
                {
                    s.places.push_back(h.tees[TEE_YELLOW]);
                    s.places.push_back(h.pin);
                    s.places.push_back(h.aim);
                }
                s.places.push_back(gCourse.mPracticeTee);
                s.places.push_back(gCourse.mPracticeAim);
                for (int i = 0; i < gCourse.mPracticePins.Count(); ++i)
                    s.places.push_back(gCourse.mPracticePins[i].position);
            },
            area == PRACTICE_SHORT_GAME ? "course.xml" : "Course.xml");
        EXPECT_TRUE(played.shotShown) << "area " << area;
        return s;
    };

    std::vector<AreaStart> fresh;
    for (int area : areas)
        fresh.push_back(start(area));

    // The session: a round of the demo course for two, a contest on its second hole, the long drive.
    const std::string demo = mRunDir + "/courses/zel_demo/Course.xml";
    Play(new CGolfLogicCourseGame(), GAMEMODE_COURSE, demo,
         Zek::CStr("<setup><players><ply name=\"Ann\" tee=\"white\"/><ply name=\"Bo\" tee=\"red\"/></players>"
                   "<info type=\"stroke\" course=\"zel_demo\"/></setup>"));
    Play(new CGolfLogicCTP(), GAMEMODE_CTP, demo,
         Zek::CStr("<setup><players><ply tee=\"black\"/></players><info course=\"zel_demo\" hole=\"2\" "
                   "Par3tee=\"black\" type=\"ctp\"/></setup>"));
    Play(new CGolfLogicRange(), GAMEMODE_RANGE, mRunDir + "/courses/vevede_drivers_range/Course.xml",
         CState_SpecialLongdrive::BuildSetupXml());

    for (size_t a = 0; a < std::size(areas); ++a)
    {
        SCOPED_TRACE("area " + std::to_string(areas[a]));
        const AreaStart again = start(areas[a]);
        EXPECT_LT((again.ball - fresh[a].ball).Length(), 0.01f)
            << Describe(again.ball) << " against " << Describe(fresh[a].ball);
        EXPECT_EQ(again.club, fresh[a].club);
        ASSERT_EQ(again.places.size(), fresh[a].places.size());
        for (size_t i = 0; i < again.places.size(); ++i)
            EXPECT_LT((again.places[i] - fresh[a].places[i]).Length(), 0.01f)
                << "place " << i << ": " << Describe(again.places[i]) << " against " << Describe(fresh[a].places[i]);
    }
}

// The practice courses share the demo course's ground. The game reads no link that leads out of a course's folder
// (a downloaded course could reach anything that way), so what they share must be theirs: no link of the game's
// own courses may lead out of its course, or the range, the practice ground and the long drive lose their ground.
TEST_F(PracticeSetupsStartTest, TheGamesOwnCoursesHoldEveryFileTheyRead)
{
    namespace fs = std::filesystem;
    int courses = 0;
    for (const fs::directory_entry& course : fs::directory_iterator(mRunDir + "/courses"))
    {
        if (!course.is_directory())
            continue;
        ++courses;
        const fs::path root = fs::canonical(course.path());
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(course.path()))
        {
            if (!entry.is_symlink())
                continue;
            const fs::path target = fs::weakly_canonical(entry.path());
            const auto [end, at] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
            EXPECT_TRUE(end == root.end()) << entry.path() << " leads to " << target;
        }
    }
    EXPECT_GE(courses, 4) << "the demo course and the three practice courses";
}
