// Result lines of the arcade and closest-to-the-pin games through the real service client against a
// scripted HTTP server on loopback.
#include <gtest/gtest.h>

#include "game/golf/course/CourseData.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/StrokeReport.h"
#include "game/online/OnlineClient.h"
#include "tests/game/online/OnlineTestSupport.h"
#include "tests/support/HttpTestServer.h"

namespace
{
class CTestLogic : public CGolfLogic
{
public:
    void GameStep(float) override {}
    void SetHole(int hole) { mHole = hole; }
};

class ResultLinePeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gOnlineClient.Connect(mServer.Url().c_str());
        GolfOnline_Set(&mLink);
        GolfHud_Set(&mHud);
        gPlayerRoster.Load(R"(<s><players><p name="Ann" tee="yellow"/></players></s>)");
        mSavedCourse = gCourse.mCourseName;
        mSavedDisplay = gCourse.mDisplayName;
        mSavedMode = GameMode;
    }
    void TearDown() override
    {
        gPlayerRoster.Clear();
        gCourse.mCourseName = mSavedCourse;
        gCourse.mDisplayName = mSavedDisplay;
        GameMode = mSavedMode;
        GolfOnline_Set(nullptr);
        GolfHud_Set(nullptr);
    }

    HttpTestServer mServer;
    COnlineGolfLink mLink;
    CGolfHudRecorder mHud;
    CTestLogic mLogic;
    Zek::CStr mSavedCourse;
    Zek::CStr mSavedDisplay;
    int mSavedMode = 0;
};
}  // namespace

TEST_F(ResultLinePeerTest, LinesArePostedWithEveryTypedFieldEncoded)
{
    struct Case
    {
        int mode;
        const char* course;
        const char* display;  // the course's name from its information file
        const char* name;
        int rank;
        float result;
        const char* target;  // as sent (the client also encodes '|')
        const char* path;    // as the service reads it
    };
    const Case cases[] = {
        {4, "zel_demo", "", "Ann", 0, 0.0f, "/RESULT%20GolfKem1%7CGOLF_ARCADE%7C3%7C1%7Czel_demo%7CAnn",
         "/RESULT GolfKem1|GOLF_ARCADE|3|1|zel_demo|Ann"},
        {4, "zel_demo", "", "Ann", 2, 12.345f,
         "/RESULT%20GolfKem1%7CGOLF_ARCADE%7C3%7C1%7Czel_demo%7CAnn:12.35%20m:2",
         "/RESULT GolfKem1|GOLF_ARCADE|3|1|zel_demo|Ann:12.35 m:2"},
        {1, "Old Course", "", "Bo b?x#y/z\r\nHost: evil", 1, 3.5f,
         "/RESULT%20GolfKem1%7CGOLF_CTP%7C3%7C1%7COld%20Course%7CBo%20b%3Fx%23y%2Fz%0D%0AHost%3A%20evil:3.50%20m:1",
         "/RESULT GolfKem1|GOLF_CTP|3|1|Old Course|Bo b?x#y/z\r\nHost: evil:3.50 m:1"},
        // Where a course lies on this machine (a downloaded one under the user's home folder) is never sent:
        // its name is, or the name of its folder or archive.
        {1, "/home/ann/.local/share/ZEL Club/download/dunes_42/Course.xml", "Dunes Links", "Ann", 0, 0.0f,
         "/RESULT%20GolfKem1%7CGOLF_CTP%7C3%7C1%7CDunes%20Links%7CAnn", "/RESULT GolfKem1|GOLF_CTP|3|1|Dunes Links|Ann"},
        {1, "/home/ann/.local/share/ZEL Club/download/dunes_42/Course.xml", "", "Ann", 0, 0.0f,
         "/RESULT%20GolfKem1%7CGOLF_CTP%7C3%7C1%7Cdunes_42%7CAnn", "/RESULT GolfKem1|GOLF_CTP|3|1|dunes_42|Ann"},
        {1, "C:\\Users\\ann\\courses\\links.qpk", "", "Ann", 0, 0.0f,
         "/RESULT%20GolfKem1%7CGOLF_CTP%7C3%7C1%7Clinks%7CAnn", "/RESULT GolfKem1|GOLF_CTP|3|1|links|Ann"},
        {0, "a/../b", "", "Ann", 0, 0.0f, "/RESULT%20GolfKem1%7C3%7C1%7Cb%7CAnn", "/RESULT GolfKem1|3|1|b|Ann"},
    };
    mLogic.SetHole(3);
    for (const Case& c : cases)
    {
        GameMode = c.mode;
        gCourse.mCourseName = c.course;
        gCourse.mDisplayName = c.display;
        mServer.Answer(R"({"success": false})");
        mLogic.PostResultLine(c.name, c.rank, c.result);
    }
    // Sent by the client's worker, one after the other in the order they were posted.
    ASSERT_TRUE(SettleOnline());
    const std::vector<HttpTestServer::Recorded> sent = mServer.Requests();
    ASSERT_EQ(sent.size(), std::size(cases));
    for (size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_EQ(sent[i].verb, "POST") << i;
        EXPECT_EQ(sent[i].target, cases[i].target) << i;
        EXPECT_EQ(sent[i].path, cases[i].path) << i;
        EXPECT_EQ(sent[i].body, "") << i;
        // No player token: the game's own identifier.
        EXPECT_EQ(sent[i].token, gGameIdentifier.GetBuffer()) << i;
    }
}

TEST_F(ResultLinePeerTest, NoServiceLeavesTheGameAsItWas)
{
    // Nothing listens on the port of a server that is gone: the line is lost, the game goes on.
    int port = 0;
    {
        HttpTestServer gone;
        port = std::stoi(gone.Url().substr(gone.Url().rfind(':') + 1));
    }
    gOnlineClient.Connect(("http://127.0.0.1:" + std::to_string(port)).c_str());
    mLogic.PostResultLine("Ann", 1, 2.0f);
    ASSERT_TRUE(SettleOnline());
    EXPECT_EQ(gPlayerRoster.mPlayers.Count(), 1);
    EXPECT_EQ(mHud.Count("ShowError"), 0);
}
