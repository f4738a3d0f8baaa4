// What a failing service costs the frame loop. The golf logic's per-frame step runs the health check of a
// logged-in game, which blocks the frame while it waits; a service that answers, one that is gone, one that
// black-holes the request and one that drips its answer a byte at a time each get a run of frames, and the
// longest frame of each run is printed and held to the client's time-outs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>

#include "game/golf/play/GolfHud.h"
#include "game/golf/play/GolfLogic.h"
#include "game/online/OnlineClient.h"
#include "tests/support/HttpTestServer.h"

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
};

// Frames of 1/60 s each, starting with a fresh connection so that the first frame asks at once.
FrameRun RunFrames(CGolfLogic& logic, const std::string& url, int frames)
{
    gOnlineClient.Connect(url.c_str());
    FrameRun run;
    for (int i = 0; i < frames; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        logic.Update(1.0f / 60.0f);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.longest = std::max(run.longest, seconds);
        run.total += seconds;
        ++run.frames;
    }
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

TEST_F(OnlineStallPeerTest, LongestFrameStaysWithinTheTimeOuts)
{
    const double limit = double(COnlineClient::kTotalTimeoutMs) / 1000.0;
    std::optional<HttpTestServer> server(std::in_place);
    const std::string url = server->Url();

    server->Answer(kHealthy);
    FrameRun answering = RunFrames(mLogic, url, 120);
    Report("answering", answering);
    EXPECT_TRUE(gOnlineHealthy);
    EXPECT_LT(answering.longest, 1.0);

    // The service stops answering: its port is closed.
    server.reset();
    FrameRun gone = RunFrames(mLogic, url, 120);
    Report("gone (port closed)", gone);
    EXPECT_FALSE(gOnlineHealthy);
    EXPECT_TRUE(mLogic.IsInputBlocked());
    EXPECT_EQ(mHud.Count("ShowOnlineError 1 2"), 1);
    EXPECT_LT(gone.longest, 1.0);

    // Black-holed: the request is taken and never answered.
    server.emplace();
    server->Hang();
    FrameRun hole = RunFrames(mLogic, server->Url(), 60);
    Report("black-holed", hole);
    EXPECT_FALSE(gOnlineHealthy);
    EXPECT_GE(hole.longest, limit * 0.9);
    EXPECT_LT(hole.longest, limit + 1.5);

    // Dripping: one byte every 200 ms, far too slow to finish in time.
    server->Clear();
    server->Drip(kHealthy, 200);
    FrameRun drip = RunFrames(mLogic, server->Url(), 60);
    Report("dripping (1 byte / 200 ms)", drip);
    EXPECT_FALSE(gOnlineHealthy);
    EXPECT_LT(drip.longest, limit + 1.5);

    // Only one frame of each run waited: the next check is 30 seconds away.
    server->Clear();
    server->Answer(kHealthy);
    FrameRun back = RunFrames(mLogic, server->Url(), 60);
    Report("answering again", back);
    EXPECT_TRUE(gOnlineHealthy);
    EXPECT_FALSE(mLogic.IsInputBlocked());
    EXPECT_EQ(mHud.Count("ShowOnlineError 0 2"), 1);
}
