// What a failing service costs the frame loop: nothing. The golf logic's per-frame step runs the health
// check of a logged-in game, whose request goes to the client's worker; a service that answers, one that is
// gone, one that black-holes the request and one that drips its answer a byte at a time each get frames
// until the health is known, and a frame must return while the request is still under way. The longest
// frame of each run is printed, never judged: how long the frames take against a silent service is the
// running game's benchmark (bench/shell, BM_LobbyAgainstASilentService).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>

#include "game/golf/play/GolfHud.h"
#include "game/golf/play/GolfLogic.h"
#include "game/online/OnlineClient.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/Wait.h"

namespace
{
const char kHealthy[] = R"({"checkResults":[{"name":"game","status":"ok"}]})";

// A game mode with no game of its own: only the base's per-frame step runs.
class BareLogic : public CGolfLogic
{
public:
    void GameStep(float) override {}
};

struct FrameRun
{
    double longest = 0.0;  // seconds
    double total = 0.0;
    int frames = 0;
    bool returnedWhileAsking = false;  // a frame returned with the health request still under way
    bool answered = false;             // a frame read the answer
};

// Frames of 1/60 s each, starting with a fresh connection so that the first frame asks at once, until the
// request has ended (60 s at most), and then the frame that reads the answer. Between frames the test
// waits for the request to end, 50 ms at most, so the frames do not spin.
FrameRun RunFrames(CGolfLogic& logic, const std::string& url)
{
    gOnlineClient.Connect(url.c_str());
    FrameRun run;
    const auto frame = [&]
    {
        const auto start = std::chrono::steady_clock::now();
        logic.Update(1.0f / 60.0f);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.longest = std::max(run.longest, seconds);
        run.total += seconds;
        ++run.frames;
    };
    frame();  // asks
    const auto end = WaitDeadline(std::chrono::seconds(60));
    while (!gOnlineClient.WaitIdle(0) && std::chrono::steady_clock::now() < end)
    {
        frame();
        if (!gOnlineClient.WaitIdle(0))
            run.returnedWhileAsking = true;
        gOnlineClient.WaitIdle(50);
    }
    run.answered = gOnlineClient.WaitIdle(0);
    frame();  // reads the answer
    return run;
}

class OnlineStallPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gOnlineClient.Reset();
        gHealthChecksOn = true;
        gOnlineHealthy = true;
        gOnlineGolfLink.mLoggedIn = true;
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
    void Report(const char* name, const FrameRun& run)
    {
        std::printf("[ frames   ] %-28s longest frame %7.1f ms, %d frames in %7.1f ms, healthy %d, input %s\n", name,
                    run.longest * 1000.0, run.frames, run.total * 1000.0, gOnlineHealthy ? 1 : 0,
                    mLogic.IsInputBlocked() ? "blocked" : "free");
        RecordProperty(std::string(name) + "_longest_ms", std::to_string(int(run.longest * 1000.0)));
    }

    CGolfHudRecorder mHud;
    BareLogic mLogic;
};
}  // namespace

TEST_F(OnlineStallPeerTest, AFailingServiceHoldsUpNoFrame)
{
    std::optional<HttpTestServer> server(std::in_place);
    const std::string url = server->Url();

    server->Answer(kHealthy);
    FrameRun answering = RunFrames(mLogic, url);
    Report("answering", answering);
    EXPECT_TRUE(answering.answered);
    EXPECT_TRUE(gOnlineHealthy);

    // The service stops answering: its port is closed.
    server.reset();
    FrameRun gone = RunFrames(mLogic, url);
    Report("gone (port closed)", gone);
    EXPECT_TRUE(gone.answered);
    EXPECT_FALSE(gOnlineHealthy);
    EXPECT_TRUE(mLogic.IsInputBlocked());
    EXPECT_EQ(mHud.Count("ShowOnlineError 1 2"), 1);

    // Black-holed: the request is taken and never answered. Frames go on while it waits for its time-out.
    server.emplace();
    server->Hang();
    FrameRun hole = RunFrames(mLogic, server->Url());
    Report("black-holed", hole);
    EXPECT_TRUE(hole.returnedWhileAsking);
    EXPECT_TRUE(hole.answered);
    EXPECT_FALSE(gOnlineHealthy);
    EXPECT_GT(hole.frames, 2);

    // Dripping: one byte every 200 ms, far too slow to finish in time.
    server->Clear();
    server->Drip(kHealthy, 200);
    FrameRun drip = RunFrames(mLogic, server->Url());
    Report("dripping (1 byte / 200 ms)", drip);
    EXPECT_TRUE(drip.returnedWhileAsking);
    EXPECT_TRUE(drip.answered);
    EXPECT_FALSE(gOnlineHealthy);

    // The service back: the notice goes and input is free again.
    server->Clear();
    server->Answer(kHealthy);
    FrameRun back = RunFrames(mLogic, server->Url());
    Report("answering again", back);
    EXPECT_TRUE(gOnlineHealthy);
    EXPECT_FALSE(mLogic.IsInputBlocked());
    EXPECT_EQ(mHud.Count("ShowOnlineError 0 2"), 1);
}
