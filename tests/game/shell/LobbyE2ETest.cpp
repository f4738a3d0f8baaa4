// The built program's normal start, without "legacy": the online lobby. With no game service to reach it
// shows its offline screen, whose "GoOffline" leads to the main menu, and the program still closes cleanly,
// the web view's thread and engine ended with it. With a stored region whose game page refuses connections
// while its service answers health, the offline screen shows too, and the page once it answers again; the
// console's keys, typed over the page, reach the console and not the page's field.

#include "game/online/OnlineStore.h"
#include "tests/game/shell/ZELClubE2E.h"
#include "tests/support/HttpTestServer.h"

namespace
{

int Occurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size()))
        ++n;
    return n;
}

const char kHealthy[] = R"({"checkResults": [{"name": "game", "status": "ok"}]})";

// The region's game page: magenta, with a text field that has the focus and reports its text after every
// change ("[text]", synchronously, so that every change arrives in order).
const char kLobbyPage[] = R"page(<!DOCTYPE html>
<html><head><title>Lobby</title><style>
html, body { margin: 0; height: 100%; background: rgb(255, 0, 255); }
#field { position: absolute; left: 560px; top: 500px; width: 800px; height: 80px; font-size: 48px; }
</style></head><body><input id="field" type="text" autofocus>
<script>
var field = document.getElementById("field");
field.addEventListener("input", function () {
  var x = new XMLHttpRequest();
  x.open("POST", "/report/typed", false);
  x.send("[" + field.value + "]");
});
field.focus();
</script></body></html>
)page";

TEST_F(ZELClubE2E, TheNormalStartIsTheLobbyAndGoesOfflineToTheMainMenu)
{
    const std::string dead = HttpTestServer::DeadUrl();
    WriteSettings("OnlineServiceUrl=\"" + dead + "\" OnlineStagingUrl=\"" + dead + "/staging\"");
    const pid_t pid = StartProgram({"./ZELClub", "-pc"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return Log().find("Created window: <") != std::string::npos; }, 120000ms)) << Log();
    ASSERT_TRUE(ReadWindowSize()) << Log();
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty());

    ASSERT_TRUE(WaitFor([&] { return Entered("OnlineMenu") > 0; }, 60000ms)) << GameLog() << Log();
    EXPECT_EQ(Entered("Splash"), 0);
    EXPECT_NE(GameLog().find("From no state to OnlineMenu\n"), std::string::npos) << GameLog();

    // The offline screen: its blue "Play offline" button where the document lays "GoOffline" out, over the
    // grass of the picture behind.
    ASSERT_NO_FATAL_FAILURE(ExpectTheOfflineScreen(window, "lobby_offline"));

    ASSERT_TRUE(ClickUntilEntered(window, "online_web.gui", "GoOffline", "MainMenu")) << GameLog() << Log();
    EXPECT_NE(GameLog().find("From State OnlineMenu to MainMenu\n"), std::string::npos) << GameLog();
    // The notes of the lobby's pictures must not cover the menu's sky in the next.
    ASSERT_NO_FATAL_FAILURE(HideNotices(window));
    const PngInfo menu = MenuPicture(window, "mainmenu");
    ExpectMenuShown(menu);
    EXPECT_FALSE(OfflineButtonShown()(menu)) << "the offline screen is gone";

    CloseWindow(window);
    // A web thread still running at the end would abort the program (a joinable thread destroyed).
    EXPECT_EQ(WaitExit(pid, 120000ms), 0);
    mPrograms.clear();
    const std::string log = Log();
    EXPECT_NE(log.find("Online request GET /storage/health.json failed"), std::string::npos) << log;
    EXPECT_EQ(log.find("was not released"), std::string::npos) << log;
    EXPECT_EQ(log.find("Could not"), std::string::npos) << log;
    const std::string output = ReadWholeFile(mRoot + "/stdout.txt");
    EXPECT_EQ(output.find("terminate called"), std::string::npos) << output;
    ExpectNoSanitizerReport(output);
}

// The region stored as the region picker stores it (the program's key is the built-in one).
void StoreRegion(const std::string& userFolder, const std::string& gameUrl, const std::string& apiUrl)
{
    const std::string text = "<region gameurl=\"" + gameUrl + "\" apiurl=\"" + apiUrl + "\"/>";
    unsigned char scrambled[kStoreKeyLength + 1];
    const int length =
        StoreScrambleBytes(true, scrambled, reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    ASSERT_GT(length, 0);
    std::filesystem::create_directories(userFolder);
    std::ofstream(userFolder + "datec.dat", std::ios::binary).write(reinterpret_cast<const char*>(scrambled), length);
}

TEST_F(ZELClubE2E, ARefusedLobbyPageShowsTheOfflineScreenAndTheConsoleKeepsItsKeys)
{
    // The game page's port: nobody listens there until the page comes back.
    const std::string dead = HttpTestServer::DeadUrl();
    const int pagePort = std::atoi(dead.c_str() + dead.rfind(':') + 1);
    const std::string gameUrl = dead + "/lobby";
    HttpTestServer service;
    for (int i = 0; i < 20; ++i)
        service.Answer(kHealthy);
    WriteSettings("Window=\"0 0 1280 720\" OnlineServiceUrl=\"" + service.Url() + "\" OnlineStagingUrl=\"" +
                  service.Url() + "/staging\"");
    ASSERT_NO_FATAL_FAILURE(StoreRegion(mUserFolder, gameUrl, service.Url()));
    const pid_t pid = StartProgram({"./ZELClub", "-pc"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return Log().find("Created window: <") != std::string::npos; }, 60000ms)) << Log();
    ASSERT_TRUE(ReadWindowSize()) << Log();
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(WaitFor([&] { return Entered("OnlineMenu") > 0; }, 60000ms)) << GameLog() << Log();

    // The page is refused while the service is healthy: the offline screen with its button.
    const std::string failed = "Online lobby: the page did not load (";
    ASSERT_TRUE(WaitFor([&] { return Log().find(failed) != std::string::npos; }, 120000ms)) << Log();
    ASSERT_TRUE(WaitFor([&] { return !service.Requests().empty(); }, 60000ms)) << Log();
    EXPECT_EQ(service.Requests()[0].path, "/storage/health.json");
    ASSERT_NO_FATAL_FAILURE(ExpectTheOfflineScreen(window, "lobby_refused_page"));
    ASSERT_TRUE(ClickUntilEntered(window, "online_web.gui", "GoOffline", "MainMenu")) << GameLog() << Log();

    // The page answers again, first holding its answer: back in the lobby, the offline screen's picture says
    // that the lobby is connecting until the page has loaded, and then the page is drawn.
    const int failures = Occurrences(Log(), failed);
    HttpTestServer page(true, pagePort);
    ASSERT_EQ(page.Port(), pagePort);
    page.Hold(kLobbyPage, 200, "text/html");
    page.Route("/report/typed", "text/plain", "ok");
    ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "Frame_Online", "OnlineMenu")) << GameLog() << Log();
    ASSERT_TRUE(WaitFor([&] { return !page.Requests().empty(); }, 60000ms)) << Log();
    EXPECT_EQ(page.Requests()[0].path, "/lobby");
    ASSERT_NO_FATAL_FAILURE(ExpectTheOfflineScreen(window, "lobby_connecting"));
    EXPECT_EQ(Occurrences(Log(), failed), failures) << Log();
    page.Route("/lobby", "text/html", kLobbyPage);
    page.Release();
    const auto pageShown = [&](const PngInfo& png)
    {
        if (!png.pixelsComplete)
            return false;
        const std::array<int, 3> c = png.Pixel(png.width / 8, png.height / 8);
        return c[0] > 200 && c[1] < 60 && c[2] > 200;
    };
    const PngInfo shown = ScreenshotUntil(window, "lobby_page_back", pageShown, 120s);
    EXPECT_TRUE(pageShown(shown)) << "the page's magenta";

    // Typing into the page's field around the console: a letter, the console opened (its key held, so that
    // it repeats), "abc" and Return typed into it, closed the same way, another letter. The field gets the
    // two letters alone.
    ASSERT_TRUE(Focus(window));
    const auto typed = [&]
    {
        std::vector<std::string> texts;
        for (const HttpTestServer::Recorded& r : page.Requests())
            if (HttpTestServer::PathOf(r) == "/report/typed")
                texts.push_back(r.body);
        return texts;
    };
    Xdo({"mousemove", "--window", window, std::to_string(mWindowW / 2), std::to_string(mWindowH / 2), "click", "1"});
    Xdo({"type", "q"});
    ASSERT_TRUE(WaitFor([&] { return !typed().empty(); }, 60000ms)) << Log();
    ASSERT_EQ(typed().back(), "[q]");
    const auto holdGrave = [&]
    {
        Xdo({"keydown", "grave"});
        std::this_thread::sleep_for(1000ms);  // long enough for the key to repeat
        Xdo({"keyup", "grave"});
    };
    holdGrave();
    Xdo({"type", "abc"});
    Xdo({"key", "Return"});
    holdGrave();
    Xdo({"type", "z"});
    ASSERT_TRUE(WaitFor([&] { return typed().back().find('z') != std::string::npos; }, 60000ms)) << Log();
    const std::vector<std::string> texts = typed();
    EXPECT_EQ(texts.back(), "[qz]");
    for (const std::string& text : texts)
        EXPECT_EQ(text.find_first_of("`abc"), std::string::npos) << text;

    CloseWindow(window);
    EXPECT_EQ(WaitExit(pid, 120000ms), 0);
    mPrograms.clear();
    const std::string log = Log();
    EXPECT_NE(log.find("Online lobby: the page did not load (Could not connect"), std::string::npos) << log;
    EXPECT_EQ(log.find("was not released"), std::string::npos) << log;
    ExpectNoSanitizerReport(ReadWholeFile(mRoot + "/stdout.txt"));
}

}  // namespace
