// The page's rounds in the built program, through the game's web-process extension and the bridge: the lobby
// page hands over round texts of every size up to the bridge's limit, many in a row, then a round on a course
// this machine does not hold, then (once told that one is over) the player's own round on the demo course.
// Each text is refused with an answer the page reads and a line in the log, whether the game cannot take it or
// takes it and cannot start its round (none is a game it plays); the round on the course not held never leaves
// the lobby, its "startGame" answers why and the page hears "roundCompleted()"; the player's own round then
// loads, its "startGame" answers null, and the page gets "gotoHUD()" for it alone.

#include "tests/game/shell/ZELClubE2E.h"
#include "tests/support/HttpTestServer.h"

namespace
{

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
    return text;
}

std::string Paths(HttpTestServer& server)
{
    std::string text;
    for (const HttpTestServer::Recorded& r : server.Requests())
        text += r.verb + " " + r.target + "\n";
    return text;
}

// The body of the newest report of that name; false while none came.
bool Report(HttpTestServer& server, const std::string& name, std::string& body)
{
    bool found = false;
    for (const HttpTestServer::Recorded& r : server.Requests())
        if (HttpTestServer::PathOf(r) == "/report/" + name)
        {
            body = r.body;
            found = true;
        }
    return found;
}

int Reports(HttpTestServer& server, const std::string& name)
{
    int n = 0;
    for (const HttpTestServer::Recorded& r : server.Requests())
        n += HttpTestServer::PathOf(r) == "/report/" + name ? 1 : 0;
    return n;
}

const char kHealthy[] = R"({"checkResults": [{"name": "database", "status": "ok"}, {"name": "game", "status": "ok"}]})";

// clang-format off

const char kRegionPicker[] = R"page(<!DOCTYPE html>
<html><head><title>Region</title></head><body style="background: transparent">
<script>
GameCommand(JSON.stringify({action: "setRegion", settings: {gameUrl: "@SITE@/lobby", apiUrl: "@SITE@"}}));
</script></body></html>
)page";

// The lobby: report(name, text) posts to "/report/<name>" of its site, synchronously. Round texts of game mode
// 99 (no game the game plays) are made to the size asked for, each player with a token of his own; every
// size is handed over three times in a row, and the answers reported one a line ("null" or the text). Then a
// round on course 4242, which this machine does not hold; told it is over, the player's own round on the
// demo course (online id 9001). The page lets the lobby read each text before it hands over the next.
const char kLobby[] = R"page(<!DOCTYPE html>
<html><head><title>Lobby</title></head><body style="background: transparent">
<script>
function report(name, text) {
  var x = new XMLHttpRequest();
  x.open("POST", "/report/" + name, false);
  x.send(String(text));
}
function text(value) { return value === null ? "null" : String(value).replace(/\s+/g, " "); }
var serial = 0;
function token() {
  var n = String(++serial);
  return "5e0c2a71-3b9d-4f6e-8a1c-" + "000000000000".slice(n.length) + n;
}
function roundText(mode, course, players, size) {
  var round = {round: {id: 4500 + serial, game_mode: mode, holes: [{number: 1, id: 11}],
                       course: {in_game_id: String(course)}},
               players: []};
  for (var i = 0; i < players; ++i)
    round.players.push({uuid: "u" + i, game_identifier: token(), player_name: "P" + i});
  var t = JSON.stringify(round);
  // The closing brace gives way to ', "pad": "xx…"}': 11 bytes and the padding.
  if (size > t.length + 11)
    t = t.slice(0, -1) + ", \"pad\": \"" + "x".repeat(size - t.length - 11) + "\"}";
  return t;
}
window.gotoHUD = function () { report("gotoHUD", "called"); };
window.roundCompleted = function () {
  report("roundCompleted", "called");
  report("own", text(startGame(roundText(20, 9001, 1, 0))));
};
if (!sessionStorage.getItem("started")) {
  sessionStorage.setItem("started", "1");
  var rows = [[0, 2], [3, 0], [239, 0], [60, 32767], [300, 32767], [0, 32768], [0, 200000], [0, 1000000]];
  var answers = [];
  for (var pass = 0; pass < 3; ++pass)
    for (var r = 0; r < rows.length; ++r) {
      answers.push(rows[r][0] + " " + rows[r][1] + " " + text(startGame(rows[r][1] == 2 ? "{}" :
                                                              roundText(99, 9001, rows[r][0], rows[r][1]))));
      // Two calls the game answers in its frames: the lobby has read the text by the second one's answer.
      getVersions();
      getVersions();
    }
  report("texts", answers.join("\n"));
  report("missing", text(startGame(roundText(20, 4242, 1, 0))));
}
</script></body></html>
)page";

// clang-format on

class OnlineRoundsE2E : public ZELClubE2E
{
protected:
    void TearDown() override
    {
        if (mRootDir && (HasFailure() || std::getenv("ZEL_E2E_DUMP")))
            KeepArtifact(mUserFolder + "online.log", "online.log");
        ZELClubE2E::TearDown();
    }
};

TEST_F(OnlineRoundsE2E, RoundTextsAndARoundOnACourseNotHeldLeaveThePlayersOwnRoundToStart)
{
    HttpTestServer site;
    ASSERT_GT(site.Port(), 0);
    site.Route("/storage/health.json", "application/json", kHealthy);
    site.Route("/region-picker", "text/html", Replace(kRegionPicker, "@SITE@", site.Url()));
    site.Route("/lobby", "text/html", kLobby);
    for (const char* name : {"texts", "missing", "roundCompleted", "own", "gotoHUD"})
        site.Route(std::string("/report/") + name, "text/plain", "ok");
    site.Route("/favicon.ico", "text/plain", "");
    WriteSettings("Window=\"0 0 640 360\" OnlineServiceUrl=\"" + site.Url() + "\" OnlineStagingUrl=\"" + site.Url() +
                  "/staging\"");
    const pid_t program = StartProgram({"./ZELClub", "-pc", "-debuglog"});
    ASSERT_GT(program, 0);
    ASSERT_TRUE(WaitFor([&] { return Entered("OnlineMenu") > 0; }, 120000ms)) << GameLog() << Log();

    // The texts: each refused with its answer, by the bridge or by the lobby that took it; the refusals each a
    // line.
    std::string texts;
    ASSERT_TRUE(WaitFor([&] { return Report(site, "texts", texts); }, 300000ms)) << Paths(site) << Log();
    Stage("the page handed over its round texts");
    const struct
    {
        const char* row;  // players, size as the page writes them
        const char* answer;
    } rows[] = {
        {"0 2 ", "its text names no game the game can read"},
        {"3 0 ", "its game mode 99 is not one the game plays"},
        {"239 0 ", "its game mode 99 is not one the game plays"},
        {"60 32767 ", "its game mode 99 is not one the game plays"},
        {"300 32767 ", "cannot be masked in the logs beside the secrets the game holds"},
        {"0 32768 ", "the round text of 32768 bytes is more than the 32767 bytes the game takes"},
        {"0 200000 ", "the round text of 200000 bytes is more than"},
        {"0 1000000 ", "the round text of 1000000 bytes is more than"},
    };
    int refusals = 0;
    for (const auto& r : rows)
    {
        int seen = 0;
        for (size_t at = texts.find(r.row); at != std::string::npos; at = texts.find(r.row, at + 1))
        {
            if (at != 0 && texts[at - 1] != '\n')
                continue;
            ++seen;
            const std::string answer =
                texts.substr(at + std::strlen(r.row), texts.find('\n', at) - at - std::strlen(r.row));
            EXPECT_NE(answer.find(r.answer), std::string::npos) << r.row << ": " << answer;
            if (std::strcmp(r.answer, "null") != 0)
            {
                EXPECT_NE(answer.find("\"success\": false"), std::string::npos) << answer;
                ++refusals;
            }
        }
        EXPECT_EQ(seen, 3) << r.row << "\n" << texts;
    }
    // The refusals' lines may reach the log's file after the page's report (LogShows); the round on the course
    // not held, which the page hands over next, has its own.
    const auto textRefusals = [&]
    {
        const std::string log = Log();
        return Occurrences(log, "The page's round text is refused: ") -
               Occurrences(log, "The page's round text is refused: its course (online id 4242)");
    };
    WaitFor([&] { return textRefusals() >= refusals; }, 60000ms);
    EXPECT_EQ(textRefusals(), refusals) << Log();

    // The round on the course not held: taken, refused by the lobby, the page told; no round loads for it.
    std::string missing;
    ASSERT_TRUE(WaitFor([&] { return Report(site, "missing", missing); }, 60000ms)) << Paths(site);
    EXPECT_NE(missing.find("\"success\": false"), std::string::npos) << missing;
    EXPECT_NE(missing.find("its course (online id 4242) is not on this machine"), std::string::npos) << missing;
    ASSERT_TRUE(WaitFor([&] { return Reports(site, "roundCompleted") > 0; }, 120000ms)) << Paths(site) << Log();
    Stage("the page was told the round on the course not held is over");
    EXPECT_TRUE(LogShows("refused: its course (online id 4242) is not on this machine, or not yet downloaded; the "
                         "player stays in the lobby"))
        << Log();

    // The player's own round: taken, loaded, and the page shown its HUD, once.
    std::string own;
    ASSERT_TRUE(WaitFor([&] { return Report(site, "own", own); }, 60000ms)) << Paths(site);
    EXPECT_EQ(own, "null");
    ASSERT_TRUE(WaitFor([&] { return Entered("Loading") > 0; }, 120000ms)) << GameLog() << Log();
    ASSERT_TRUE(WaitFor([&] { return Reports(site, "gotoHUD") > 0; }, 120000ms)) << Paths(site) << Log();
    Stage("the player's own round loads");
    EXPECT_EQ(Entered("Loading"), 1) << GameLog();
    EXPECT_EQ(Reports(site, "gotoHUD"), 1);
    EXPECT_EQ(Reports(site, "roundCompleted"), 1);

    CloseWindow(FindWindow());
    EXPECT_EQ(WaitExit(program, 60000ms), 0);
    mPrograms.clear();
    ExpectNoSanitizerReport(ReadWholeFile(mRoot + "/stdout.txt"));
}

}  // namespace
