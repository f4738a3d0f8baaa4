// The page's life in the running game, on the real HTML engine: the built program opens the lobby of the test's
// own service on loopback, the lobby page starts a round of the demo course, and once the round names its
// player, the round page goes offline and at once hands over the same round again. The game goes to the main
// menu with the page closed (no web process of it left), and when the player comes back through "Play online"
// the lobby shows its page again and no round starts that he did not choose there.

#include "tests/game/online/WebProcesses.h"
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

// clang-format off

// A stroke-play round of hole 1 of the demo course (online id 9001) for one player.
const char kRound[] = R"({"round": {"id": 4701, "game_mode": 20, "holes": [{"number": 1, "id": 11}],
  "course": {"in_game_id": "9001"}},
  "players": [{"uuid": "u-ann", "game_identifier": "5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c", "player_name": "Ann"}]})";

const char kReport[] = R"page(
function report(name, text) {
  var x = new XMLHttpRequest();
  x.open("POST", "/report/" + name, false);
  x.send(String(text));
}
)page";

// The region picker stores the test's service as the region.
const char kRegionPicker[] = R"page(<!DOCTYPE html><html><body><script>@REPORT@
GameCommand(JSON.stringify({action: "setRegion", settings: {gameUrl: "@SERVICE@/lobby", apiUrl: "@SERVICE@"}}));
report("region", "stored");
</script></body></html>)page";

// The lobby at the first visit: it starts the round; the round's page goes offline once the round names its
// player, and hands the round over again right after.
const char kLobbyStartingTheRound[] = R"page(<!DOCTYPE html><html><body><script>@REPORT@
var round = JSON.stringify(@ROUND@);
window.gotoHUD = function () { report("hud", "shown"); };
window.showPlayerInHUD = function (uuid) {
  report("player", uuid);
  gotoOffline();
  startGame(round);
  report("handed", "again");
};
startGame(round);
</script></body></html>)page";

// The lobby at the next visit: it tells when it shows, and again a while later.
const char kLobbyAgain[] = R"page(<!DOCTYPE html><html><body><script>@REPORT@
report("again", "shown");
setTimeout(function () { report("later", "still the lobby"); }, 3000);
</script></body></html>)page";

// clang-format on

class OnlinePartE2E : public ZELClubE2E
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

    std::string Page(const char* page) const
    {
        std::string text = Replace(page, "@REPORT@", kReport);
        text = Replace(text, "@ROUND@", kRound);
        return Replace(text, "@SERVICE@", mService.Url());
    }
    bool Reported(const std::string& name)
    {
        for (const HttpTestServer::Recorded& r : mService.Requests())
            if (HttpTestServer::PathOf(r) == "/report/" + name)
                return true;
        return false;
    }
    std::string Evidence()
    {
        std::string paths;
        for (const HttpTestServer::Recorded& r : mService.Requests())
            paths += r.verb + " " + r.path + "\n";
        return "\nservice requests:\n" + paths + "\ngame log:\n" + GameLog() + "\nlog:\n" + Log() + "\nonline log:\n" +
               ReadWholeFile(mUserFolder + "online.log");
    }

    HttpTestServer mService;
};

TEST_F(OnlinePartE2E, TheRoundPagesWayOfflineClosesThePageAndStartsNoRound)
{
    ASSERT_GT(mService.Port(), 0);
    mService.Route("/storage/health.json", "application/json",
                   R"({"checkResults": [{"name": "game", "status": "ok"}]})");
    mService.Route("/region-picker", "text/html", Page(kRegionPicker));
    mService.Route("/lobby", "text/html", Page(kLobbyStartingTheRound));
    for (const char* name : {"region", "hud", "player", "handed", "again", "later"})
        mService.Route(std::string("/report/") + name, "text/plain", "ok");

    WriteSettings("OnlineServiceUrl=\"" + mService.Url() + "\" OnlineStagingUrl=\"" + mService.Url() + "/staging\"");
    const pid_t pid = StartProgram({"./ZELClub", "-pc", "-debuglog"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return Log().find("Created window: <") != std::string::npos; }, 60000ms)) << Log();
    ASSERT_TRUE(ReadWindowSize()) << Log();
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    const auto webProcesses = [&] { return WebProcesses("WPEWebProcess", pid); };

    // The lobby's page starts the round; the game loads it and names its player to the page.
    ASSERT_TRUE(WaitFor([&] { return Entered("Loading") > 0; }, 180000ms)) << Evidence();
    ASSERT_TRUE(WaitFor([&] { return Reported("player"); }, 300000ms)) << Evidence();
    EXPECT_GT(Entered("Game"), 0) << Evidence();
    // The round page goes offline: the main menu, the page closed with its web process, the round it handed
    // over on its way out refused.
    ASSERT_TRUE(WaitFor([&] { return Entered("MainMenu") > 0; }, 120000ms)) << Evidence();
    EXPECT_TRUE(WaitFor([&] { return webProcesses().empty(); }, 60000ms)) << Evidence();
    EXPECT_NE(Log().find("The online page is closed: the game goes to MainMenu"), std::string::npos) << Evidence();

    // The player comes back: the lobby shows its page again, which starts nothing, and no round starts.
    mService.Clear();
    mService.Route("/storage/health.json", "application/json",
                   R"({"checkResults": [{"name": "game", "status": "ok"}]})");
    mService.Route("/lobby", "text/html", Page(kLobbyAgain));
    for (const char* name : {"again", "later"})
        mService.Route(std::string("/report/") + name, "text/plain", "ok");
    ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "Frame_Online", "OnlineMenu")) << Evidence();
    ASSERT_TRUE(WaitFor([&] { return Reported("later") || Entered("Loading") > 1; }, 120000ms)) << Evidence();
    EXPECT_EQ(Entered("Loading"), 1) << "a round started that the player did not choose" << Evidence();
    EXPECT_FALSE(webProcesses().empty());

    CloseWindow(window);
    EXPECT_EQ(WaitExit(pid, 60000ms), 0);
    mPrograms.clear();
    ExpectNoSanitizerReport(ReadWholeFile(mRoot + "/stdout.txt"));
}

}  // namespace
