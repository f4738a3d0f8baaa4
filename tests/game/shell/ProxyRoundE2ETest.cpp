// The built program in an online round of two players against a game service behind a reverse proxy on
// loopback: the service restarting behind it for ten seconds while the proxy answers every request with its
// 503 page, or the proxy hiding what the service carried out behind a page of its own; what the service records
// is each player's score card.
#include "tests/game/online/GameServiceDouble.h"
#include "tests/game/online/ServiceProxy.h"
#include "tests/game/shell/OnlineFramesE2E.h"

#include <regex>

namespace
{
using namespace online_frames_e2e;

// clang-format off

// The round's lobby starts a stroke-play round (game mode 20) of hole 1 of the demo course (online id 9001,
// hole id 11) for Ann and Bob, once.
const char kPairLobby[] = R"page(<!DOCTYPE html>
<html><head><title>Lobby</title></head><body style="background: transparent">
<script>@REPORT@
window.gotoHUD = function () {};
window.showPlayerInHUD = function () {};
@EXTRA@
if (!sessionStorage.getItem("started")) {
  sessionStorage.setItem("started", "1");
  report("startGame", String(startGame(JSON.stringify({"round": {"id": 4502, "game_mode": 20, "pin_seed": 3,
    "title": "Proxy round", "settings": {"gimme_distance": 300, "green_stimp": 1, "tries": 3},
    "holes": [{"number": 1, "id": 11}], "course": {"in_game_id": "9001", "id": 7, "title": "ZEL Demo Links"}},
    "players": [{"uuid": "u-ann", "game_identifier": "@ANN@", "player_name": "Ann",
                 "interface_settings": {"units": "metric"}, "player_settings": {"hand": "R"}},
                {"uuid": "u-bob", "game_identifier": "@BOB@", "player_name": "Bob",
                 "interface_settings": {"units": "metric"}, "player_settings": {"hand": "R"}}]}))));
}
</script></body></html>
)page";

// Once the site's "/cmd" says "mulligan", the page asks for one as soon as the game offers it, once, and
// reports the game's answer.
const char kMulliganOnCommand[] = R"page(
var asked = false;
setInterval(function () {
  if (asked) return;
  var x = new XMLHttpRequest();
  x.open("GET", "/cmd", false);
  x.send();
  if (x.responseText !== "mulligan") return;
  if (!JSON.parse(GameCommand(JSON.stringify({"action": "canMakeMulligan"}))).success) return;
  asked = true;
  report("mulligan", String(GameCommand(JSON.stringify({"action": "mulligan"}))));
}, 300);
)page";

// clang-format on

const char kAnn[] = "a1b2c3d4-0000-4000-8000-00000000a001";
const char kBob[] = "b1b2c3d4-0000-4000-8000-00000000b002";

class ProxyRoundE2E : public OnlineFramesE2E
{
protected:
    // The strokes on the hole the saved round ("lastgame.xml") gives the player: his score card.
    int CardStrokes(const std::string& name)
    {
        const std::string saved = ReadWholeFile(mUserFolder + "lastgame.xml");
        std::smatch found;
        const std::regex player("<p name=\"" + name + "\"[^>]* shots=\"([0-9]+)\"");
        return std::regex_search(saved, found, player) ? std::atoi(found[1].str().c_str()) : -1;
    }
    // The round of Ann and Bob loaded, its service reached through the proxy; extra runs in the round's page.
    void StartThePairRound(ServiceProxy& proxy, HttpTestServer& site, const char* extra)
    {
        ASSERT_GT(site.Port(), 0);
        std::string lobby = Replace(Replace(kPairLobby, "@REPORT@", kReport), "@EXTRA@", extra);
        lobby = Replace(Replace(lobby, "@ANN@", kAnn), "@BOB@", kBob);
        std::string picker = Replace(kRegionPicker, "@REPORT@", kReport);
        picker =
            Replace(Replace(Replace(picker, "@WAIT@", "setRegion();"), "@SITE@", site.Url()), "@API@", proxy.Url());
        site.Route("/region-picker", "text/html", picker);
        site.Route("/lobby", "text/html", lobby);
        site.Route("/report/picker", "text/plain", "ok");
        site.Route("/report/startGame", "text/plain", "ok");
        site.Route("/report/mulligan", "text/plain", "ok");
        // No shot-data review: the next shot is played as soon as the ball lies. A small window keeps the
        // software renderer's frames short.
        ASSERT_NO_FATAL_FAILURE(StartInTheLobby(site, "0 0 640 360", "ShowShotData=\"0\" DistUnit=\"1\""));
        ASSERT_TRUE(WaitFor([&] { return Entered("Game") > 0; }, 600000ms)) << Paths(site) << GameLog() << Log();
        ASSERT_TRUE(WaitFor([&] { return GameLog().find("GolfLogic init") != std::string::npos; }, 240000ms))
            << GameLog();
        Stage("the online round of two is loaded");
    }
    // Once the next turn has saved the round with a stroke for each player: the service holds each player's
    // strokes as the card counts them, none pending.
    void ExpectTheRecordIsTheCard(GameServiceDouble& service)
    {
        ASSERT_TRUE(WaitFor([&] { return CardStrokes("Ann") == 1 && CardStrokes("Bob") == 1; }, 240000ms))
            << ReadWholeFile(mUserFolder + "lastgame.xml");
        EXPECT_EQ(service.Strokes(kAnn, 11), CardStrokes("Ann"));
        EXPECT_EQ(service.Strokes(kBob, 11), CardStrokes("Bob"));
        EXPECT_EQ(service.PendingStrokes(kAnn), 0);
        EXPECT_EQ(service.PendingStrokes(kBob), 0);
    }
    // What the page reported under the name, once it has.
    static std::string Reported(HttpTestServer& site, const std::string& name)
    {
        for (const HttpTestServer::Recorded& r : site.Requests())
            if (r.path == "/report/" + name)
                return r.body;
        return std::string();
    }
};

// Ann's tee shot reaches the service; it goes down as Bob swings, the proxy answering his reports with its 503
// page for ten seconds; it comes back, and Bob's stroke reaches it once. The service holds each player's strokes
// as the round's card counts them, none pending.
TEST_F(ProxyRoundE2E, AServiceRestartingBehindItsProxyKeepsTheScoreCard)
{
    GameServiceDouble service(500, 2000);
    service.KeepOnePendingStrokePerPlayer(false);
    service.RecogniseRepeatsByTheirName();
    ServiceProxy proxy(service.Port());
    HttpTestServer site;
    ASSERT_NO_FATAL_FAILURE(StartThePairRound(proxy, site, ""));

    ASSERT_NO_FATAL_FAILURE(Shoot(1));  // Ann
    ASSERT_TRUE(WaitFor([&] { return service.Strokes(kAnn, 11) == 1; }, 600000ms)) << Log();
    Stage("Ann's stroke reached the service");

    proxy.SetRestarting(true);
    ASSERT_NO_FATAL_FAILURE(Shoot(2));  // Bob
    ASSERT_TRUE(WaitFor([&] { return proxy.OwnAnswers() > 0; }, 600000ms)) << Log();
    // The restart lasts its ten seconds whatever the game does meanwhile: the time is the proxy's, not a wait
    // for the game.
    std::this_thread::sleep_for(10s);
    proxy.SetRestarting(false);
    Stage("the service is back behind its proxy");
    ASSERT_TRUE(WaitFor([&] { return service.Strokes(kBob, 11) == 1; }, 240000ms))
        << "creates " << service.Requests("create") << " of " << proxy.Requests("create") << "\n"
        << Log();
    ASSERT_NO_FATAL_FAILURE(ExpectTheRecordIsTheCard(service));
    EXPECT_EQ(service.Requests("create"), 2) << "each stroke once";
    EXPECT_EQ(service.Requests("finalize"), 2);
    EXPECT_TRUE(LogShows("answered without the game service's word (HTTP 503, text/html")) << Log();
    EXPECT_EQ(Log().find("Shot report fail"), std::string::npos) << Log();

    CloseTheGame();
}

// A service written from the protocol alone (it takes a request made again for a new one, keeps one pending stroke
// per player and names it when it refuses another create, and answers 404 to what it no longer holds) behind a
// proxy that hides what it carried out: Ann's create it recorded behind a 500 without a body, and the mulligan of
// her shot that the page asks for at Bob's turn, which it granted, behind a 504 page. The game asks each again
// and settles it as the service decided: the pending stroke the service names is Ann's stroke, the mulligan it
// no longer finds was granted, on the card and to the page. The service holds each player's strokes as the card
// counts them, none pending.
TEST_F(ProxyRoundE2E, WhatTheProxyHidesIsSettledAsTheServiceDecidedIt)
{
    GameServiceDouble service(500, 2000);
    service.KeepOnePendingStrokePerPlayer(true);
    service.RefuseWhatIsNotThereWith(404);
    ServiceProxy proxy(service.Port());
    proxy.Plan("create", 1, ServiceProxy::BARE_500);
    proxy.Plan("mulligan", 1, ServiceProxy::TIMEOUT);
    HttpTestServer site;
    ASSERT_NO_FATAL_FAILURE(StartThePairRound(proxy, site, kMulliganOnCommand));

    ASSERT_NO_FATAL_FAILURE(Shoot(1));  // Ann
    ASSERT_TRUE(WaitFor([&] { return service.Strokes(kAnn, 11) == 1; }, 600000ms)) << Log();
    EXPECT_EQ(service.Requests("create"), 2) << "asked again after the proxy's 500";
    EXPECT_EQ(service.PendingStrokes(kAnn), 0);
    Stage("Ann's stroke, created behind a 500 without a body, is recorded once");

    site.Route("/cmd", "text/plain", "mulligan");
    ASSERT_TRUE(WaitFor([&] { return !Reported(site, "mulligan").empty(); }, 600000ms)) << Paths(site) << Log();
    EXPECT_NE(Reported(site, "mulligan").find("true"), std::string::npos) << Reported(site, "mulligan");
    EXPECT_EQ(service.Cancelled(), 1);
    EXPECT_EQ(service.Requests("mulligan"), 2) << "asked again after the proxy's 504";
    Stage("the page's mulligan, granted behind a 504, is granted to the page");

    ASSERT_NO_FATAL_FAILURE(Shoot(2));  // Ann's shot again
    ASSERT_TRUE(WaitFor([&] { return service.Strokes(kAnn, 11) == 1 && service.Requests("finalize") == 2; }, 600000ms))
        << Log();
    ASSERT_NO_FATAL_FAILURE(Shoot(3));  // Bob
    ASSERT_TRUE(WaitFor([&] { return service.Strokes(kBob, 11) == 1; }, 600000ms)) << Log();
    ASSERT_NO_FATAL_FAILURE(ExpectTheRecordIsTheCard(service));
    EXPECT_TRUE(LogShows("from an earlier try of this stroke (HTTP 409); that is its stroke")) << Log();
    EXPECT_TRUE(LogShows("no longer holds the stroke (HTTP 404)")) << Log();
    EXPECT_EQ(Log().find("Shot report fail"), std::string::npos) << Log();

    CloseTheGame();
}

}  // namespace
