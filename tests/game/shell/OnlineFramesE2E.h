#pragma once
// The frame loop against the game service, on loopback servers of the test's: the built program in the online
// lobby against a service that takes every connection and never answers, and in an online round whose
// stroke reports the service answers late. The end-to-end tests judge that frames go on and the page's calls
// are answered while the service keeps the game waiting (OnlineFramesE2ETest.cpp); the benchmark of the
// running game measures how long the frames and the page's calls take then (bench/shell).

#include "tests/game/shell/ZELClubE2E.h"
#include "tests/support/HttpTestServer.h"

#include <atomic>
#include <mutex>

namespace online_frames_e2e
{

inline std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
    return text;
}

inline int Count(HttpTestServer& server, const std::string& path)
{
    int n = 0;
    for (const HttpTestServer::Recorded& r : server.Requests())
        n += HttpTestServer::PathOf(r) == path ? 1 : 0;
    return n;
}

inline std::string Paths(HttpTestServer& server)
{
    std::string text;
    for (const HttpTestServer::Recorded& r : server.Requests())
        text += r.verb + " " + r.target + "\n";
    return text;
}

inline const char kHealthy[] = R"({"checkResults": [{"name": "database", "status": "ok"}, {"name": "game", "status": "ok"}]})";

// clang-format off

// report(name, text) posts the text to "/report/<name>" of the page's site, synchronously.
inline const char kReport[] = R"page(
function report(name, text) {
  var x = new XMLHttpRequest();
  x.open("POST", "/report/" + name, false);
  x.send(String(text));
}
)page";

// The region picker stores the pages' site as the game site and the service under test as the API; in the
// lobby test it first waits until the site answers "/go" (once the test has the frame-time log on).
inline const char kRegionPicker[] = R"page(<!DOCTYPE html>
<html><head><title>Region</title></head><body style="background: transparent">
<script>@REPORT@
report("picker", "shown");
function setRegion() {
  GameCommand(JSON.stringify({action: "setRegion", settings: {gameUrl: "@SITE@/lobby", apiUrl: "@API@"}}));
}
@WAIT@
</script></body></html>
)page";

inline const char kWaitForGo[] = R"page(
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
inline const char kAskingLobby[] = R"page(<!DOCTYPE html>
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
inline const char kRoundLobby[] = R"page(<!DOCTYPE html>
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

inline const char kToken[] = "5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c";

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

    void CloseTheGame()
    {
        CloseWindow(mWindow);
        EXPECT_EQ(WaitExit(mProgram, 120000ms), 0);
        mPrograms.clear();
        ExpectNoSanitizerReport(ReadWholeFile(mRoot + "/stdout.txt"));
    }

    // The lobby against a service that takes every connection and never answers: the region picker names it
    // as the game's service once the frame-time log is on, and the lobby's page asks the game for its versions
    // twice a second; returns once the game's first health check has reached it.
    void StartTheLobbyAgainstASilentService(HttpTestServer& site, HttpTestServer& silent)
    {
        ASSERT_GT(site.Port(), 0);
        ASSERT_GT(silent.Port(), 0);
        for (int i = 0; i < 40; ++i)
            silent.Hang();
        site.Route("/region-picker", "text/html",
                   Page(kRegionPicker, site, silent, (std::string(kWaitForGo) + "whenGo(setRegion);").c_str()));
        site.Route("/lobby", "text/html", Page(kAskingLobby, site, silent));
        site.Route("/report/picker", "text/plain", "ok");
        site.Route("/report/versions", "text/plain", "ok");
        site.Route("/favicon.ico", "text/plain", "");
        ASSERT_NO_FATAL_FAILURE(StartInTheLobby(site, "0 0 960 540", ""));
        ASSERT_TRUE(WaitFor([&] { return Count(site, "/report/picker") > 0; }, 360000ms)) << Paths(site) << Log();

        // The frame-time log on before the region names the silent service.
        // (The lobby's picture does not tell the console apart: the keys are sent once, in order.)
        ASSERT_TRUE(Focus(mWindow));
        Xdo({"key", "grave"});
        Xdo({"type", "e_LogFrameTimes 1"});
        Xdo({"key", "Return", "grave"});
        ASSERT_TRUE(WaitFor([&] { return Log().find("Frame times: ") != std::string::npos; }, 120000ms)) << Log();
        // The site's "/go" is answered from now on (until then it has no answer: 404).
        site.Answer("go");
        ASSERT_TRUE(WaitFor([&] { return silent.Connections() > 0; }, 240000ms)) << Paths(site) << Log();
        Stage("the lobby's health check asks the silent service");
    }

    // The round's lobby starts an online round of the demo course's first hole; returns once its game mode
    // has started. The service's answers to the stroke reports are the caller's.
    void StartTheOnlineRound(HttpTestServer& site, HttpTestServer& api)
    {
        ASSERT_GT(site.Port(), 0);
        ASSERT_GT(api.Port(), 0);
        api.Route("/storage/health.json", "application/json", kHealthy);
        site.Route("/region-picker", "text/html", Page(kRegionPicker, site, api, "setRegion();"));
        site.Route("/lobby", "text/html", Page(kRoundLobby, site, api));
        site.Route("/report/picker", "text/plain", "ok");
        site.Route("/report/startGame", "text/plain", "ok");
        // No shot-data review: the next shot is played as soon as the ball lies. A small window keeps the
        // software renderer's frames short.
        ASSERT_NO_FATAL_FAILURE(StartInTheLobby(site, "0 0 640 360", "ShowShotData=\"0\" DistUnit=\"1\""));
        ASSERT_TRUE(WaitFor([&] { return Entered("Game") > 0; }, 600000ms)) << Paths(site) << GameLog() << Log();
        ASSERT_TRUE(WaitFor([&] { return GameLog().find("GolfLogic init") != std::string::npos; }, 240000ms))
            << GameLog();
        Stage("the online round is loaded");
    }

    // The service's requests other than its health checks: the stroke reports, in the order they came.
    static std::vector<HttpTestServer::Recorded> StrokeReports(HttpTestServer& api)
    {
        std::vector<HttpTestServer::Recorded> reports;
        for (const HttpTestServer::Recorded& r : api.Requests())
            if (HttpTestServer::PathOf(r) != "/storage/health.json")
                reports.push_back(r);
        return reports;
    }

    // A test shot typed into the console, the first with the frames made cheap (as the menus' games do) and
    // their log on. A shot typed while the ball is still in play would be taken by it: each waits until the
    // stroke before it has been finalized (after its rest), and is then queued until the game asks for one.
    void Shoot(int shot)
    {
        std::vector<std::string> commands = {"shot_simulate 1"};
        if (shot == 1)
            commands.insert(commands.begin(), {CheapFramesCommand(), "e_LogFrameTimes 1"});
        ASSERT_NO_FATAL_FAILURE(Console(commands));
    }

    // The reports in the order the game made them, once each: each stroke created, then finalized under the
    // id the service gave it (100 + its number); the player's token on every one.
    void ExpectTheReportsInOrder(HttpTestServer& api, int shots)
    {
        const std::vector<HttpTestServer::Recorded> reports = StrokeReports(api);
        std::vector<std::string> expected, got;
        for (int shot = 1; shot <= shots; ++shot)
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
    }

    pid_t mProgram = -1;
    std::string mWindow;
};

}  // namespace online_frames_e2e
