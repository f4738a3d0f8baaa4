// The frame loop never waits on the game service (OnlineFramesE2E.h): the built program, with its frame-time
// log on ("e_LogFrameTimes 1" typed into the console), in the online lobby against a service that takes every
// connection and never answers, and in an online round whose stroke reports the service holds until the test
// lets them go. Each judges what a wait would show: a frame loop that waited for the service would log no
// second of frames while a request hangs (its frame ends only with the request's failure) and answer no page
// call then; one that waited for a held report would log none before the report's answer, which the test
// gives only once it has seen one. The health checks still happen and fail at their time-out; the reports
// reach the service in the order the game made them, once each.
//
// How long the frames and the page's calls take then are the benchmark's (bench/shell,
// BM_LobbyAgainstASilentService and BM_RoundWithStrokeReportsAnsweredLate).

#include "tests/game/shell/OnlineFramesE2E.h"

namespace
{

using namespace online_frames_e2e;

TEST_F(OnlineFramesE2E, ASilentServiceHoldsUpNoFrameOfTheLobby)
{
    HttpTestServer site;
    HttpTestServer silent;  // takes each connection, reads the request and never answers
    ASSERT_NO_FATAL_FAILURE(StartTheLobbyAgainstASilentService(site, silent));

    // While a health check hangs (the service took it and the game has not logged its failure yet) the game
    // logs seconds of frames and the page's calls are answered: each seen before the failure's line. Every
    // check hangs until its time-out, one every 30 seconds, until both are seen.
    const std::string failed = "Online request GET /storage/health.json failed";
    bool framesWhileHanging = false, callsWhileHanging = false;
    size_t from = std::string::npos;
    int callsAtHang = 0, failuresAtHang = 0;
    EXPECT_TRUE(WaitFor(
        [&]
        {
            const int calls = Count(site, "/report/versions");
            const std::string log = Log();
            const int failures = Occurrences(log, failed);
            if (from == std::string::npos || failures > failuresAtHang)
            {
                // A request hangs now when the service has taken more than have failed.
                if (silent.Connections() > failures)
                {
                    from = log.size();
                    callsAtHang = calls;
                    failuresAtHang = failures;
                }
                else
                    from = std::string::npos;
                return false;
            }
            framesWhileHanging = framesWhileHanging || log.find("Frame times: ", from) != std::string::npos;
            callsWhileHanging = callsWhileHanging || calls > callsAtHang;
            return framesWhileHanging && callsWhileHanging;
        },
        600000ms))
        << "frames logged: " << framesWhileHanging << ", page calls answered: " << callsWhileHanging << "\n"
        << Log();
    Stage("frames and page calls while a health check hangs");

    // The health checks happen at their times, each given up at its time-out.
    ASSERT_TRUE(WaitFor([&] { return Occurrences(Log(), failed) >= 2; }, 600000ms)) << Log();
    EXPECT_GE(silent.Connections(), 2);
    for (const HttpTestServer::Recorded& r : silent.Requests())
        EXPECT_EQ(r.verb + " " + r.path, "GET /storage/health.json");
    // Every call of the page was answered with the game's version.
    for (const HttpTestServer::Recorded& r : site.Requests())
    {
        if (HttpTestServer::PathOf(r) != "/report/versions")
            continue;
        char version[64] = "";
        int took = -1;
        ASSERT_EQ(std::sscanf(r.body.c_str(), "%63s %d", version, &took), 2) << r.body;
        EXPECT_STRNE(version, "unparsed") << r.body;
    }
    EXPECT_GT(Count(site, "/report/versions"), 0) << Paths(site);

    CloseTheGame();
}

TEST_F(OnlineFramesE2E, StrokeReportsAnsweredLateHoldUpNoFrameOfTheRound)
{
    HttpTestServer site;
    HttpTestServer api;  // answers its health at once and holds each stroke report until the test lets it go
    constexpr int kShots = 2;
    for (int shot = 1; shot <= kShots; ++shot)
    {
        api.Hold("{\"success\": true, \"data\": {\"id\": " + std::to_string(100 + shot) + "}}");
        api.Hold("{\"success\": true, \"data\": {\"id\": " + std::to_string(200 + shot) + "}}");
    }
    ASSERT_NO_FATAL_FAILURE(StartTheOnlineRound(site, api));

    // Each report is let go once the game has logged a second of frames after the service had it; a frame
    // loop that waited for the answer would log none until its request gave up.
    int released = 0, framesSeen = 0;
    for (int shot = 1; shot <= kShots; ++shot)
    {
        ASSERT_NO_FATAL_FAILURE(Shoot(shot));
        for (int report = 0; report < 2; ++report)
        {
            ASSERT_TRUE(WaitFor([&] { return StrokeReports(api).size() > size_t(released); }, 600000ms))
                << Paths(api) << Log();
            const size_t from = Log().size();
            framesSeen +=
                WaitFor([&] { return Log().find("Frame times: ", from) != std::string::npos; }, 120000ms) ? 1 : 0;
            api.Release();
            ++released;
        }
        Stage(("stroke " + std::to_string(shot) + " created and finalized").c_str());
    }
    EXPECT_EQ(framesSeen, 2 * kShots) << Log();
    // The last answer taken by the game.
    const std::string last = "\"id\": " + std::to_string(200 + kShots);
    EXPECT_TRUE(WaitFor([&] { return ReadWholeFile(mUserFolder + "online.log").find(last) != std::string::npos; },
                        120000ms))
        << ReadWholeFile(mUserFolder + "online.log");
    ExpectTheReportsInOrder(api, kShots);

    CloseTheGame();
}

}  // namespace
