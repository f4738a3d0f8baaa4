// The golf logic watches the service's health through the online link every frame: a logged-in player
// who loses the service sees "Server connection lost, retrying..." with input blocked until the health
// check finds the service again. Against a scripted HTTP server on loopback.
#include <gtest/gtest.h>

#include "engine/core/FrameTime.h"
#include "engine/framework/Input.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/GolfLogic.h"
#include "game/online/OnlineClient.h"
#include "tests/game/online/OnlineTestSupport.h"
#include "tests/support/HttpTestServer.h"

#include <vector>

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
        gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(30)));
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

// However long the round's frames take, the check keeps to the wall clock: at 1 to 3 second frames (each
// passed on as the engine's capped 0.2 s) a request goes out every 30 seconds, and the notice of a lost
// service goes within one interval (and a frame) of the service's return.
TEST_F(OnlineHealthNoticePeerTest, AtSlowFramesTheCheckKeepsToTheWallClock)
{
    TestOnlineClock clock;
    BareLogic logic;
    const double start = clock.Now();
    const double lostAt = 45.0;   // the service reports the game down from here
    const double backAt = 125.0;  // and working again from here
    const double end = 200.0;
    const double frames[] = {1.0, 2.0, 3.0, 1.5, 2.5};
    const double longestFrame = 3.0;
    mServer.Route("/storage/health.json", "application/json", kHealthy);

    std::vector<double> asked;  // seconds from the start at which each request went out
    size_t seen = 0;            // requests the server has had since its script last changed
    double shown = -1.0, gone = -1.0;
    bool down = false, back = false;
    for (int frame = 0; clock.Now() - start < end; ++frame)
    {
        const double now = clock.Now() - start;
        if ((!down && now >= lostAt) || (!back && now >= backAt))
        {
            seen = 0;
            mServer.Clear();
            mServer.Route("/storage/health.json", "application/json", down ? kHealthy : kDown);
            back = down;
            down = true;
        }
        logic.Update(kMaxFrameTime);
        ASSERT_TRUE(gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(30))));
        for (const size_t requests = mServer.Requests().size(); seen < requests; ++seen)
            asked.push_back(now);
        if (shown < 0.0 && mHud.Count("ShowOnlineError 1 2") == 1)
            shown = now;
        if (gone < 0.0 && mHud.Count("ShowOnlineError 0 2") == 1)
            gone = now;
        clock.Advance(frames[frame % 5]);
    }

    // At the start (the connection asks at once), then at the first frame at or after each 30 seconds.
    ASSERT_EQ(asked.size(), size_t(end / COnlineClient::kHealthInterval) + 1);
    for (size_t k = 0; k < asked.size(); ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_GE(asked[k], k * COnlineClient::kHealthInterval);
        EXPECT_LT(asked[k], k * COnlineClient::kHealthInterval + longestFrame);
    }
    // Lost at the first check after the loss, back at the first check after the return.
    EXPECT_GT(shown, lostAt);
    EXPECT_LE(shown, lostAt + COnlineClient::kHealthInterval + 2 * longestFrame);
    EXPECT_GT(gone, backAt);
    EXPECT_LE(gone, backAt + COnlineClient::kHealthInterval + 2 * longestFrame);
    EXPECT_FALSE(logic.IsInputBlocked());
}
