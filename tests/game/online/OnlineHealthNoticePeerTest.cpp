// The golf logic watches the service's health through the online link every frame: a logged-in player
// who loses the service sees "Server connection lost, retrying..." with input blocked until the health
// check finds the service again. Against a scripted HTTP server on loopback.
#include <gtest/gtest.h>

#include "engine/framework/Input.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/GolfLogic.h"
#include "game/online/OnlineClient.h"
#include "tests/support/HttpTestServer.h"

namespace
{
const char kHealthy[] = R"({"checkResults":[{"name":"game","status":"ok"}]})";
const char kDown[] = R"({"checkResults":[{"name":"game","status":"down"}]})";

// A game mode with no game of its own: only the base's per-frame step runs.
class BareLogic : public CGolfLogic
{
public:
    void GameStep(float) override {}
};

class OnlineHealthNoticePeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gOnlineClient.Reset();
        gOnlineClient.Connect(mServer.Url().c_str());
        gOnlineGolfLink.mLoggedIn = true;
        gHealthChecksOn = true;
        gOnlineHealthy = true;
        GolfOnline_Set(&gOnlineGolfLink);
        GolfHud_Set(&mHud);
    }
    void TearDown() override
    {
        GolfOnline_Set(nullptr);
        GolfHud_Set(nullptr);
        gOnlineGolfLink.mLoggedIn = false;
        gHealthChecksOn = false;
        gOnlineHealthy = false;
        gOnlineClient.Reset();
    }

    // One frame that asks (the next health request is due at once), then the frame that reads the answer.
    void Frame(BareLogic& logic)
    {
        gOnlineClient.Connect(mServer.Url().c_str());
        logic.Update(1.0f / 60.0f);
        gOnlineClient.WaitIdle(30000);
        logic.Update(1.0f / 60.0f);
    }

    HttpTestServer mServer;
    CGolfHudRecorder mHud;
};
}  // namespace

TEST_F(OnlineHealthNoticePeerTest, LostServiceShowsTheNoticeAndBlocksInputUntilItAnswers)
{
    BareLogic logic;
    InputEvent press{};
    press.type = INPUT_LBUTTON_DOWN;

    mServer.Answer(kHealthy);
    Frame(logic);
    EXPECT_EQ(mHud.Count("ShowOnlineError"), 0);
    EXPECT_FALSE(logic.IsInputBlocked());

    // The service reports the game down, then stops answering at all: one notice, input blocked.
    mServer.Answer(kDown);
    Frame(logic);
    EXPECT_EQ(mHud.Count("ShowOnlineError 1 2"), 1);
    EXPECT_TRUE(logic.IsInputBlocked());
    mServer.Drop();
    Frame(logic);
    EXPECT_EQ(mHud.Count("ShowOnlineError"), 1);
    EXPECT_TRUE(logic.IsInputBlocked());
    EXPECT_TRUE(logic.OnInput(press));

    // Back: the notice goes and input is free again.
    mServer.Answer(kHealthy);
    Frame(logic);
    EXPECT_EQ(mHud.Count("ShowOnlineError 0 2"), 1);
    EXPECT_FALSE(logic.IsInputBlocked());
    EXPECT_EQ(mServer.Requests().size(), 4u);
}

TEST_F(OnlineHealthNoticePeerTest, OfflineOrWithoutChecksNoNoticeShows)
{
    BareLogic logic;
    // Not logged in: the health is still asked while the checks are on, but nothing shows.
    gOnlineGolfLink.mLoggedIn = false;
    mServer.Answer(kDown);
    Frame(logic);
    EXPECT_FALSE(gOnlineHealthy);
    EXPECT_EQ(mHud.Count("ShowOnlineError"), 0);
    EXPECT_FALSE(logic.IsInputBlocked());

    // Logged in with the checks off: nothing is asked and nothing is known of a loss.
    BareLogic next;
    gOnlineGolfLink.mLoggedIn = true;
    gHealthChecksOn = false;
    mServer.Clear();
    Frame(next);
    EXPECT_FALSE(next.IsInputBlocked());
    EXPECT_TRUE(mServer.Requests().empty());
    EXPECT_EQ(mHud.Count("ShowOnlineError"), 0);
    EXPECT_FALSE(logic.IsInputBlocked());
}

TEST_F(OnlineHealthNoticePeerTest, AReportThatFailedMeanwhileStillStandsWhenTheServiceReturns)
{
    BareLogic logic;
    mServer.Answer(kHealthy);
    Frame(logic);

    mServer.Drop();
    Frame(logic);
    EXPECT_EQ(mHud.Count("ShowOnlineError 1 2"), 1);
    // A stroke report fails while the service is away (as the golf logic's report step records it).
    logic.mOnlineReportFailed = true;
    logic.mOnlineReportErrorKind = 1;

    mServer.Answer(kHealthy);
    Frame(logic);
    EXPECT_EQ(mHud.Count("ShowOnlineError 0 2"), 0);
    EXPECT_EQ(mHud.Count("ShowOnlineError 1 1"), 1);
    EXPECT_EQ(mHud.mOnlineErrorKind, 1);
    EXPECT_TRUE(logic.IsInputBlocked());
}
