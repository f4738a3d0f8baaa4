// The frame loop never waits on the game service: the built program, with its frame-time log on
// ("e_LogFrameTimes 1" typed into the console), in the online lobby against a service that takes every
// connection and never answers, and in an online round whose stroke reports the service answers only three
// seconds after each came. In the lobby the longest frame, as the game measured it, stays far below a
// request's time-out, the page's calls to the game keep being answered and the health checks still happen.
// In the round, whose own frames take a second or more when a busy machine draws them in software, the game
// logs frames while each report is held, and the reports reach the service in the order the game made them,
// once each.
//
// The longest frame and the number of frames over 100 ms are printed for the record: a busy machine drawing
// with the software renderer has slow frames that are not the network; a wait on the service would be a
// frame of 2 to 5 seconds.

#include "tests/game/shell/ZELClubE2E.h"
#include "tests/support/HttpTestServer.h"

#include <atomic>
#include <mutex>

namespace
{

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
    return text;
}

int Count(HttpTestServer& server, const std::string& path)
{
    int n = 0;
    for (const HttpTestServer::Recorded& r : server.Requests())
        n += HttpTestServer::PathOf(r) == path ? 1 : 0;
    return n;
}

std::string Paths(HttpTestServer& server)
{
    std::string text;
    for (const HttpTestServer::Recorded& r : server.Requests())
        text += r.verb + " " + r.target + "\n";
    return text;
}

const char kHealthy[] = R"({"checkResults": [{"name": "database", "status": "ok"}, {"name": "game", "status": "ok"}]})";

// clang-format off

// report(name, text) posts the text to "/report/<name>" of the page's site, synchronously.
const char kReport[] = R"page(
function report(name, text) {
  var x = new XMLHttpRequest();
  x.open("POST", "/report/" + name, false);
  x.send(String(text));
}
)page";

// The region picker stores the pages' site as the game site and the service under test as the API; in the
// lobby test it first waits until the site answers "/go" (once the test has the frame-time log on).
const char kRegionPicker[] = R"page(<!DOCTYPE html>
<html><head><title>Region</title></head><body style="background: transparent">
<script>@REPORT@
report("picker", "shown");
function setRegion() {
  GameCommand(JSON.stringify({action: "setRegion", settings: {gameUrl: "@SITE@/lobby", apiUrl: "@API@"}}));
}
@WAIT@
</script></body></html>
)page";

const char kWaitForGo[] = R"page(
function whenGo(then) {
  var x = new XMLHttpRequest();
  x.open("GET", "/go");
  x.onload = function () { if (x.status === 200) then(); else setTimeout(function () { whenGo(then); }, 200); };
  x.onerror = function () { setTimeout(function () { whenGo(then); }, 200); };
  x.send();
}
)page";

// The lobby of the silent-service test asks the game for its versions twice a second and reports the
// version it got and how long the call took.
const char kAskingLobby[] = R"page(<!DOCTYPE html>
<html><head><title>Lobby</title></head><body style="background: transparent">
<script>@REPORT@
setInterval(function () {
  var start = Date.now();
  var answer = getVersions();
  var took = Date.now() - start;
  var version = "unparsed";
  try { version = JSON.parse(answer).software.version; } catch (e) {}
  report("versions", version + " " + took);
}, 500);
</script></body></html>
)page";

// The lobby of the round test starts a stroke-play round (game mode 20) of hole 1 of the demo course
// (online id 9001) for one player, once.
const char kRoundLobby[] = R"page(<!DOCTYPE html>
<html><head><title>Lobby</title></head><body style="background: transparent">
<script>@REPORT@
window.gotoHUD = function () {};
if (!sessionStorage.getItem("started")) {
  sessionStorage.setItem("started", "1");
  report("startGame", String(startGame(JSON.stringify({"round": {"id": 4501, "game_mode": 20, "pin_seed": 3,
    "title": "Test round", "settings": {"gimme_distance": 300, "green_stimp": 1, "tries": 3},
    "holes": [{"number": 1, "id": 11}], "course": {"in_game_id": "9001", "id": 7, "title": "ZEL Demo Links"}},
    "players": [{"uuid": "u-ann", "game_identifier": "@TOKEN@", "player_name": "Ann",
                 "interface_settings": {"units": "metric"}, "player_settings": {"hand": "R"}}]}))));
}
</script></body></html>
)page";

// clang-format on

const char kToken[] = "5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c";

class OnlineFramesE2E : public ZELClubE2E
{
protected:
    void TearDown() override
    {
        if (mRootDir && (HasFailure() || std::getenv("ZEL_E2E_DUMP")))
        {
            KeepArtifact(mUserFolder + "online.log", "online.log");
            for (const std::string& name : ListFolder(mUserFolder + "Logs"))
                KeepArtifact(mUserFolder + "Logs/" + name, name);
        }
        ZELClubE2E::TearDown();
    }

    std::string Page(const char* page, const HttpTestServer& site, const HttpTestServer& api, const char* wait = "")
    {
        std::string text = Replace(page, "@REPORT@", kReport);
        text = Replace(text, "@WAIT@", wait);
        text = Replace(text, "@TOKEN@", kToken);
        text = Replace(text, "@SITE@", site.Url());
        return Replace(text, "@API@", api.Url());
    }

    // The pages' site is also the production game site: the lobby's first health request finds it.
    void StartInTheLobby(HttpTestServer& site, const char* window, const char* extraSettings)
    {
        site.Route("/storage/health.json", "application/json", kHealthy);
        WriteSettings(std::string("Window=\"") + window + "\" " + extraSettings + " OnlineServiceUrl=\"" + site.Url() +
                      "\" OnlineStagingUrl=\"" + site.Url() + "/staging\"");
        mProgram = StartProgram({"./ZELClub", "-pc", "-debuglog"});
        ASSERT_GT(mProgram, 0);
        ASSERT_TRUE(WaitFor([&] { return Log().find("Created window: <") != std::string::npos; }, 60000ms)) << Log();
        ASSERT_TRUE(ReadWindowSize()) << Log();
        mWindow = FindWindow();
        ASSERT_FALSE(mWindow.empty());
        ASSERT_TRUE(WaitFor([&] { return Entered("OnlineMenu") > 0; }, 60000ms)) << GameLog() << Log();
    }

    // Commands typed into the console, which is closed again after them.
    void Console(const std::vector<std::string>& commands)
    {
        ASSERT_TRUE(Focus(mWindow));
        ASSERT_TRUE(SetConsole(mWindow, true));
        for (const std::string& command : commands)
        {
            Xdo({"type", command});
            Xdo({"key", "Return"});
        }
        EXPECT_TRUE(SetConsole(mWindow, false));
    }

    // The frame-time log's lines from the log's offset on.
    FrameSeconds FramesSince(size_t offset)
    {
        const std::string log = Log();
        return ReadFrameSeconds(offset < log.size() ? log.substr(offset) : std::string());
    }

    void Record(const char* what, const FrameSeconds& s)
    {
        std::fprintf(stderr, "%s: %d s of frames, %d frames, longest %d ms, %d over 100 ms\n", what, s.seconds,
                     s.frames, s.longestMs, s.slow);
        RecordProperty("longest_frame_ms", s.longestMs);
        RecordProperty("frames_over_100ms", s.slow);
    }

    void CloseTheGame()
    {
        CloseWindow(mWindow);
        EXPECT_EQ(WaitExit(mProgram, 60000ms), 0);
        mPrograms.clear();
        ExpectNoSanitizerReport(ReadWholeFile(mRoot + "/stdout.txt"));
    }

    pid_t mProgram = -1;
    std::string mWindow;
};

TEST_F(OnlineFramesE2E, ASilentServiceHoldsUpNoFrameOfTheLobby)
{
    HttpTestServer site;
    HttpTestServer silent;  // takes each connection, reads the request and never answers
    ASSERT_GT(site.Port(), 0);
    ASSERT_GT(silent.Port(), 0);
    for (int i = 0; i < 20; ++i)
        silent.Hang();
    site.Route("/region-picker", "text/html",
               Page(kRegionPicker, site, silent, (std::string(kWaitForGo) + "whenGo(setRegion);").c_str()));
    site.Route("/lobby", "text/html", Page(kAskingLobby, site, silent));
    site.Route("/report/picker", "text/plain", "ok");
    site.Route("/report/versions", "text/plain", "ok");
    site.Route("/favicon.ico", "text/plain", "");
    ASSERT_NO_FATAL_FAILURE(StartInTheLobby(site, "0 0 960 540", ""));
    ASSERT_TRUE(WaitFor([&] { return Count(site, "/report/picker") > 0; }, 180000ms)) << Paths(site) << Log();

    // The frame-time log on before the region names the silent service.
    // (The lobby's picture does not tell the console apart: the keys are sent once, in order.)
    ASSERT_TRUE(Focus(mWindow));
    Xdo({"key", "grave"});
    Xdo({"type", "e_LogFrameTimes 1"});
    Xdo({"key", "Return", "grave"});
    ASSERT_TRUE(WaitFor([&] { return Log().find("Frame times: ") != std::string::npos; }, 60000ms)) << Log();
    // The site's "/go" is answered from now on (until then it has no answer: 404).
    site.Answer("go");
    ASSERT_TRUE(WaitFor([&] { return silent.Connections() > 0; }, 120000ms)) << Paths(site) << Log();
    const size_t from = Log().size();
    const int reportsBefore = Count(site, "/report/versions");
    Stage("the lobby's health check asks the silent service");

    // 70 seconds of frames: the health checks at the start, after 30 and after 60 seconds (the interval
    // counts frame time), each given up at its time-out.
    const std::string failed = "Online request GET /storage/health.json failed";
    ASSERT_TRUE(WaitFor(
        [&]
        {
            const std::string log = Log().substr(from);
            return ReadFrameSeconds(log).seconds >= 70 && Occurrences(log, failed) >= 2;
        },
        300000ms))
        << Log().substr(from);
    const std::string log = Log().substr(from);
    const FrameSeconds frames = ReadFrameSeconds(log);
    Record("lobby against a silent service", frames);
    EXPECT_LT(frames.longestMs, 1000) << log;
    EXPECT_GE(Occurrences(log, failed), 2) << log;
    EXPECT_GE(silent.Connections(), 2);
    for (const HttpTestServer::Recorded& r : silent.Requests())
        EXPECT_EQ(r.verb + " " + r.path, "GET /storage/health.json");

    // The page's calls went on being answered: every one with the game's version, none slowed by the service.
    int longestCall = 0;
    int answered = 0;
    for (const HttpTestServer::Recorded& r : site.Requests())
    {
        if (HttpTestServer::PathOf(r) != "/report/versions")
            continue;
        char version[64] = "";
        int took = -1;
        ASSERT_EQ(std::sscanf(r.body.c_str(), "%63s %d", version, &took), 2) << r.body;
        EXPECT_STRNE(version, "unparsed") << r.body;
        longestCall = std::max(longestCall, took);
        ++answered;
    }
    std::fprintf(stderr, "page calls: %d answered, the longest in %d ms\n", answered, longestCall);
    EXPECT_GE(Count(site, "/report/versions") - reportsBefore, 30) << Paths(site);
    EXPECT_LT(longestCall, 2500);

    CloseTheGame();
}

TEST_F(OnlineFramesE2E, StrokeReportsAnsweredLateHoldUpNoFrameOfTheRound)
{
    HttpTestServer site;
    HttpTestServer api;  // answers its health at once and each stroke report 3 seconds after it came
    ASSERT_GT(site.Port(), 0);
    ASSERT_GT(api.Port(), 0);
    constexpr int kShots = 2;
    for (int shot = 1; shot <= kShots; ++shot)
    {
        api.AnswerLate("{\"success\": true, \"data\": {\"id\": " + std::to_string(100 + shot) + "}}", 3000);
        api.AnswerLate("{\"success\": true, \"data\": {\"id\": " + std::to_string(200 + shot) + "}}", 3000);
    }
    api.Route("/storage/health.json", "application/json", kHealthy);
    site.Route("/region-picker", "text/html", Page(kRegionPicker, site, api, "setRegion();"));
    site.Route("/lobby", "text/html", Page(kRoundLobby, site, api));
    site.Route("/report/picker", "text/plain", "ok");
    site.Route("/report/startGame", "text/plain", "ok");
    // No shot-data review: the next shot is played as soon as the ball lies. A small window: the frames are
    // what is measured, and the software renderer's own share of them grows with the window.
    ASSERT_NO_FATAL_FAILURE(StartInTheLobby(site, "0 0 640 360", "ShowShotData=\"0\" DistUnit=\"1\""));
    ASSERT_TRUE(WaitFor([&] { return Entered("Game") > 0; }, 360000ms)) << Paths(site) << GameLog() << Log();
    ASSERT_TRUE(WaitFor([&] { return GameLog().find("GolfLogic init") != std::string::npos; }, 120000ms)) << GameLog();
    Stage("the online round is loaded");

    const auto strokeReports = [&]
    {
        std::vector<HttpTestServer::Recorded> reports;
        for (const HttpTestServer::Recorded& r : api.Requests())
            if (HttpTestServer::PathOf(r) != "/storage/health.json")
                reports.push_back(r);
        return reports;
    };
    // The seconds of frames the game logged while each report was held, watched on a thread of the test's
    // own: from when the service was seen to have the report until just before its answer goes. A frame loop
    // that waited for the answer would log none then (its frame ends after the answer); one that goes on logs
    // a line a second, or one a frame when the software renderer takes longer than that.
    std::mutex watchLock;
    int holds = 0, secondsWhileHeld = 0, pending = 0;
    std::atomic<bool> watching{true};
    std::thread watcher(
        [&]
        {
            struct Held
            {
                std::chrono::steady_clock::time_point until;
                int secondsAtStart;
            };
            std::vector<Held> held;
            size_t seen = 0;
            while (watching)
            {
                const size_t reports = strokeReports().size();
                const int seconds = ReadFrameSeconds(Log()).seconds;
                const auto now = std::chrono::steady_clock::now();
                for (; seen < reports; ++seen)
                    held.push_back({now + 2800ms, seconds});
                std::lock_guard<std::mutex> hold(watchLock);
                for (auto it = held.begin(); it != held.end();)
                    if (now >= it->until)
                    {
                        ++holds;
                        secondsWhileHeld += seconds - it->secondsAtStart;
                        it = held.erase(it);
                    }
                    else
                        ++it;
                pending = int(held.size());
                std::this_thread::sleep_for(20ms);
            }
        });
    struct StopWatching
    {
        std::atomic<bool>& watching;
        std::thread& watcher;
        ~StopWatching()
        {
            watching = false;
            watcher.join();
        }
    } stopWatching{watching, watcher};

    const std::string onlineLog = mUserFolder + "online.log";
    size_t from = std::string::npos;
    for (int shot = 1; shot <= kShots; ++shot)
    {
        // A shot typed while the ball is still in play would be taken by it: each waits until the stroke
        // before it has been finalized (after its rest), and is then queued until the game asks for a shot.
        // The first also makes the frames cheap, as the menus' games do: what is measured is whether a frame
        // waits for the service, and a cheap frame shows a wait the more plainly.
        std::vector<std::string> commands = {"shot_simulate 1"};
        if (shot == 1)
            commands.insert(commands.begin(), {CheapFramesCommand(), "e_LogFrameTimes 1"});
        ASSERT_NO_FATAL_FAILURE(Console(commands));
        if (shot == 1)
        {
            ASSERT_TRUE(WaitFor([&] { return Log().find("Frame times: ") != std::string::npos; }, 60000ms));
            from = Log().find("Frame times: ");
        }
        ASSERT_TRUE(WaitFor([&] { return strokeReports().size() >= size_t(2 * shot); }, 600000ms))
            << Paths(api) << Log();
        Stage(("stroke " + std::to_string(shot) + " created and finalized").c_str());
    }
    // The last answer taken by the game, and every hold watched to its end.
    const std::string last = "\"id\": " + std::to_string(200 + kShots);
    ASSERT_TRUE(WaitFor(
        [&]
        {
            std::lock_guard<std::mutex> hold(watchLock);
            return holds == 2 * kShots && pending == 0 && ReadWholeFile(onlineLog).find(last) != std::string::npos;
        },
        60000ms))
        << ReadWholeFile(onlineLog);
    const FrameSeconds frames = FramesSince(from);
    Record("online round with stroke reports answered after 3 s", frames);
    {
        std::lock_guard<std::mutex> hold(watchLock);
        std::fprintf(stderr, "%d s of frames logged while %d reports were held\n", secondsWhileHeld, holds);
    }
    // None at all if the frames waited; on a machine too busy to draw a frame a second, fewer than one a hold.
    EXPECT_GT(secondsWhileHeld, 0) << Log().substr(from);
    EXPECT_GE(secondsWhileHeld * 2, holds) << Log().substr(from);

    // In the order the game made them, once each: each stroke created, then finalized under the id the
    // service gave it; the player's token on every one.
    const std::vector<HttpTestServer::Recorded> reports = strokeReports();
    std::vector<std::string> expected, got;
    for (int shot = 1; shot <= kShots; ++shot)
    {
        expected.push_back("POST /v1/rounds/4501/pending-strokes");
        expected.push_back("PATCH /v1/rounds/4501/pending-strokes/" + std::to_string(100 + shot) + "/finalize");
    }
    for (const HttpTestServer::Recorded& r : reports)
    {
        got.push_back(r.verb + " " + r.path);
        EXPECT_EQ(r.token, kToken) << r.path;
        EXPECT_EQ(r.body.find("\"stroke_result\"") != std::string::npos, r.verb == "PATCH") << r.body;
    }
    EXPECT_EQ(got, expected) << Paths(api);
    EXPECT_EQ(Log().find("Shot report fail"), std::string::npos) << Log();

    CloseTheGame();
}

}  // namespace
