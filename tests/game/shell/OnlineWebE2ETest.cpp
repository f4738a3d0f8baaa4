// The online lobby on the real HTML engine: the built program, started without "legacy", opens the game
// service's region picker in its web view, the page stores a region through GameCommand, and the lobby opens
// the region's game page. The game service is the test's own, on loopback, with small pages made for this
// test: they report what the game's JavaScript functions answered to the service, which records it.
//
// Shown in a 4:3 and a 16:9 window: the lobby page's coloured block lies where the view-size rule puts it,
// in the window as the X server holds it and in the game's own screenshot; getVersions answers the page at
// once with the game's version; a page of another origin in an inner frame of the lobby gets null from every
// function, and the saved login does not reach it; the lobby's main frame sent to the other origin is
// refused, is asked of no server and the lobby stays, live; a click on the page's button starts a round of
// the demo course, which the game sets up and loads, and the page gets "gotoHUD()" and is drawn over the
// course. The pictures are kept as "online_web_*.png" (ZEL_E2E_DUMP) for looking at. A page of the other
// origin (in an inner frame) that kept the functions of a frame's earlier document gets null from them.

#include "tests/game/shell/ZELClubE2E.h"
#include "tests/support/HttpTestServer.h"

namespace
{

// A small web site on 127.0.0.1 (the shared loopback server with a route per page): answers the paths it
// was given with their text and type, every other path with 404, and records each request.
class TestSite : public HttpTestServer
{
public:
    // The server's thread starts once the object is whole and stops before it is taken apart: the thread
    // calls the transport through the object's virtual table, which construction and destruction rewrite.
    TestSite() : HttpTestServer(false) { Start(); }
    ~TestSite() override { Stop(); }

    std::string Origin() const { return Url(); }

    void Serve(const std::string& path, const std::string& type, const std::string& body) { Route(path, type, body); }
    int Count(const std::string& path)
    {
        int n = 0;
        for (const Recorded& r : Requests())
            n += PathOf(r) == path ? 1 : 0;
        return n;
    }
    // The body of the newest request to path; false while none came.
    bool Last(const std::string& path, std::string& body)
    {
        bool found = false;
        for (const Recorded& r : Requests())
            if (PathOf(r) == path)
            {
                body = r.body;
                found = true;
            }
        return found;
    }
    std::string Paths()
    {
        std::string text;
        for (const Recorded& r : Requests())
            text += r.verb + " " + r.target + "\n";
        return text;
    }
};

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
    return text;
}

// clang-format off

// What every page shares: report(name, text) posts the text to "/report/<name>" of the page's own site,
// before anything else happens (the request is made synchronously, so a navigation cannot cut it off).
const char kReport[] = R"page(
function report(name, text) {
  var x = new XMLHttpRequest();
  x.open("POST", "/report/" + name, false);
  x.send(String(text));
}
function text(value) { return value === null ? "null" : typeof value + ":" + value; }
)page";

// The round: a stroke-play round (game mode 20) of hole 1 of the demo course (online id 9001) for two
// players, each with his bearer token ("game_identifier"). The page of another origin hands it over as
// JSON.stringify writes it; the lobby's button as kRoundText spells it.
const char kRound[] = R"page({"round": {"id": 4501, "game_mode": 20, "pin_seed": 3, "title": "Test round",
  "settings": {"gimme_distance": 300, "green_stimp": 1, "tries": 3},
  "holes": [{"number": 1, "id": 11}],
  "course": {"in_game_id": "9001", "id": 7, "title": "ZEL Demo Links"}},
  "players": [{"uuid": "u-ann", "game_identifier": "@TOKEN_ANN@", "player_name": "Ann",
               "interface_settings": {"units": "metric"}, "player_settings": {"hand": "R"}},
              {"uuid": "u-bob", "game_identifier": "@TOKEN_BOB@", "player_name": "Bob",
               "interface_settings": {"units": "metric"}, "player_settings": {"hand": "L"}}]})page";
const char kTokenAnn[] = "5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c";
const char kTokenBob[] = "a7d3e915-6c2b-48f0-b1e4-9f8c7d6e5a4b";
// A token the round text and the page's console carry beside the players' own.
const char kTokenPage[] = "c3f1a9e2-7b4d-4e8a-9f0c-1d2e3f4a5b6c";

// The same round as the lobby's button hands it over: a text, its secret names spelled in ways JSON permits
// (line breaks, tabs and blanks around the colon, an escaped letter in the name, an empty value before a
// secret one, nested and in an array), which the game reads as the same round.
const char kRoundText[] =
    "{\"round\": {\"id\": 4501, \"game_mode\": 20, \"pin_seed\": 3, \"title\": \"Test round\",\n"
    "  \"settings\": {\"gimme_distance\": 300, \"green_stimp\": 1, \"tries\": 3},\n"
    "  \"holes\": [{\"number\": 1, \"id\": 11}],\n"
    "  \"course\": {\"in_game_id\": \"9001\", \"id\": 7, \"title\": \"ZEL Demo Links\"}},\n"
    "  \"players\": [{\"uuid\": \"u-ann\", \"game\\u005fidentifier\"\n     : \"@TOKEN_ANN@\", \"player_name\": \"Ann\",\n"
    "               \"interface_settings\": {\"units\": \"metric\"}, \"player_settings\": {\"hand\": \"R\"}},\n"
    "              {\"uuid\": \"u-bob\", \"game_identifier\"\t:\r\n\"@TOKEN_BOB@\", \"player_name\": \"Bob\",\n"
    "               \"interface_settings\": {\"units\": \"metric\"}, \"player_settings\": {\"hand\": \"L\"}}],\n"
    "  \"service\": {\"Authorization\"\r\n: \"Bearer @TOKEN_PAGE@\",\n"
    "              \"seen\": {\"game_identifier\": \"\", \"gameid\": \"@TOKEN_PAGE@\"},\n"
    "              \"ids\": [{\"g\\u0041meid\"\n:\"@TOKEN_PAGE@\"}]}}";

// The region picker stores the test's own site as the region: its lobby page and its API.
const char kRegionPicker[] = R"page(<!DOCTYPE html>
<html><head><title>Region</title></head><body style="background: transparent">
<script>@REPORT@
var answer;
try {
  answer = text(GameCommand(JSON.stringify({action: "setRegion",
                                            settings: {gameUrl: "@SERVICE@/lobby", apiUrl: "@SERVICE@"}})));
} catch (e) {
  answer = "threw " + e;
}
report("region", answer);
</script></body></html>
)page";

// The lobby: a magenta block and a green start button at fixed places of the view, over a light background
// through which the game shows a little. It saves a login, asks for the versions and shows an inner frame of
// another origin; once that has loaded it reports ready and sends its own main frame to the other origin,
// which the game refuses (the lobby stays), and says it tried.
const char kLobby[] = R"page(<!DOCTYPE html>
<html><head><title>Lobby</title><style>
html { background: rgba(176, 196, 222, 0.85); }
body { margin: 0; overflow: hidden; }
#block { position: absolute; left: 200px; top: 150px; width: 400px; height: 300px; background: rgb(255, 0, 255); }
#start { position: absolute; left: 1000px; top: 700px; width: 400px; height: 200px; border: 0;
         background: rgb(0, 200, 0); font-size: 48px; }
#other { position: absolute; left: 0; top: 1000px; width: 400px; height: 100px; border: 0; }
</style></head><body>
<div id="block"></div>
<button id="start" onclick="start()">Start</button>
<script>@REPORT@
// A page that logs every answer the game gives it, as a page being looked into does.
["getVersions", "getAvailableCourses", "startGame", "GameCommand"].forEach(function (name) {
  var call = window[name];
  window[name] = function () {
    var answer = call.apply(window, arguments);
    console.log(answer);
    return answer;
  };
});
// The round's HUD: the page clears its background and its button, the block stays over the game. The
// page's console shows the players' tokens, under no name.
window.gotoHUD = function () {
  document.documentElement.style.background = "transparent";
  document.getElementById("start").style.display = "none";
  console.log("players @TOKEN_ANN@ @TOKEN_BOB@");
  report("gotoHUD", "called");
};
window.showPlayerInHUD = function (uuid) { report("player", uuid); };
function start() {
  var round = @ROUND_TEXT@;
  // The page's own console: a player's token under no name before the game has the round, the round text
  // as it is and inside a string, and the header forms.
  console.log("first player @TOKEN_ANN@");
  console.log(round);
  console.log(JSON.stringify({text: round}));
  console.log("Authorization\n: Bearer @TOKEN_PAGE@");
  console.log("gameid\n= \"@TOKEN_PAGE@\"");
  var answer = startGame(round);
  report("startGame", text(answer));
}
GameCommand(JSON.stringify({action: "persistLogin", user: "ann", password: "secret-pw"}));
// A new game identifier, which the page's console shows under no name, in capitals, escaped as JSON
// escapes it, encoded as an address encodes it and as character references in markup.
var made = JSON.parse(GameCommand(JSON.stringify({action: "generateGameIdentifier"}))).identifier;
var escaped = "", encoded = "", markup = "";
for (var i = 0; i < made.length; ++i) {
  escaped += "\\u00" + made.charCodeAt(i).toString(16);
  encoded += "%" + made.charCodeAt(i).toString(16);
  markup += "&#x" + made.charCodeAt(i).toString(16) + ";";
}
console.log("made " + made + " " + made.toUpperCase());
console.log(escaped);
console.log("http://127.0.0.1/?id=" + encoded);
console.log("<b title=\"" + markup + "\">");
report("identifier", made);
var versions = getVersions();
var version = "";
try { version = JSON.parse(versions).software.version; } catch (e) { version = "unparsed"; }
report("versions", typeof versions + "\n" + version + "\n" + versions);
var frame = document.createElement("iframe");
frame.id = "other";
frame.onload = function () {
  report("ready", text(GameCommand(JSON.stringify({action: "hasSavedLogin"}))));
  location.replace("@OTHER@/away");
  report("tried", "away");
};
frame.src = "@OTHER@/frame";
document.body.appendChild(frame);
</script></body></html>
)page";

// A page of another origin calls every function (startGame with the round, GameCommand asking for the
// saved login) and reports what each gave: "null", "absent" (no such function), or the value.
const char kOtherOrigin[] = R"page(<!DOCTYPE html>
<html><head><title>Other</title></head><body style="background: transparent">
<script>@REPORT@
var names = ["quitGame", "gotoOffline", "gotoSettings", "startGame", "getVersions", "getAvailableCourses",
             "savePlayerSettings", "startInGameRound", "proceedInGameRound", "GameCommand"];
var args = {startGame: JSON.stringify(@ROUND@), GameCommand: JSON.stringify({action: "hasSavedLogin"}),
            savePlayerSettings: "{}"};
var lines = [];
for (var i = 0; i < names.length; ++i) {
  var name = names[i], result;
  if (typeof window[name] !== "function") {
    result = "absent";
  } else {
    try {
      result = text(window[name](args[name] === undefined ? "" : args[name]));
    } catch (e) {
      result = "threw " + e;
    }
  }
  lines.push(name + "=" + result);
}
report("@NAME@", lines.join("\n"));
@THEN@
</script></body></html>
)page";

// clang-format on

// The text as a script's string literal.
std::string ScriptString(const std::string& text)
{
    std::string literal = "\"";
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
            literal += '\\';
        literal += c == '\n'   ? std::string("\\n")
                   : c == '\r' ? std::string("\\r")
                   : c == '\t' ? std::string("\\t")
                               : std::string(1, c);
    }
    return literal + "\"";
}

std::string Page(const char* page, const TestSite& service, const TestSite& other)
{
    std::string text = Replace(page, "@REPORT@", kReport);
    text = Replace(text, "@ROUND@", kRound);
    text = Replace(text, "@ROUND_TEXT@", ScriptString(kRoundText));
    text = Replace(text, "@TOKEN_ANN@", kTokenAnn);
    text = Replace(text, "@TOKEN_BOB@", kTokenBob);
    text = Replace(text, "@TOKEN_PAGE@", kTokenPage);
    text = Replace(text, "@SERVICE@", service.Origin());
    return Replace(text, "@OTHER@", other.Origin());
}

const char* const kFunctions[] = {"quitGame",           "gotoOffline",         "gotoSettings",       "startGame",
                                  "getVersions",        "getAvailableCourses", "savePlayerSettings", "startInGameRound",
                                  "proceedInGameRound", "GameCommand"};

struct Rgb
{
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // rows from the top, 3 bytes a pixel
};

// The bounding box of the pixels close to a colour.
struct Box
{
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // x1, y1 inclusive
    int count = 0;
};
template <class Pixels>
Box FindColour(const Pixels& pixels, int width, int height, size_t channels, int r, int g, int b, int tolerance)
{
    Box box;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* p = &pixels[(size_t(y) * width + x) * channels];
            if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance)
            {
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x);
                box.y1 = std::max(box.y1, y);
                ++box.count;
            }
        }
    return box;
}

std::string Describe(const Box& box)
{
    if (box.x1 < 0)
        return "nowhere";
    return "(" + std::to_string(box.x0) + ", " + std::to_string(box.y0) + ") - (" + std::to_string(box.x1) + ", " +
           std::to_string(box.y1) + ")" + (box.count > 0 ? ", " + std::to_string(box.count) + " pixels" : "");
}

// The window the game runs in: one narrower than 1.5 (a 1600 x 1200 view) and one wider (1920 x 1080).
struct WindowCase
{
    const char* name;
    int width, height;
};
const WindowCase kWindows[] = {{"Window4to3", 800, 600}, {"Window16to9", 1280, 720}};
void PrintTo(const WindowCase& window, std::ostream* out)
{
    *out << window.width << " x " << window.height;
}

class OnlineWebE2E : public ZELClubE2E, public ::testing::WithParamInterface<WindowCase>
{
protected:
    void TearDown() override
    {
        if (mRootDir)
        {
            // The online side's own logs, with "debuglog" (requests and script calls, the pages' console, the
            // engine's log), and the game log.
            const bool keep = HasFailure() || std::getenv("ZEL_E2E_DUMP");
            for (const char* name : {"online.log", "ultralight.log", "ultralight_log.txt", "curl.log"})
                if (keep)
                    KeepArtifact(mUserFolder + name, name);
            if (keep)
                for (const std::string& name : ListFolder(mUserFolder + "Logs"))
                    KeepArtifact(mUserFolder + "Logs/" + name, name);
        }
        ZELClubE2E::TearDown();
    }

    // The whole window as the X server holds it; empty when it cannot be read.
    Rgb GrabWindow(const std::string& windowId)
    {
        Rgb rgb;
#ifdef ZEL_TEST_HAVE_X11
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        Display* d = XOpenDisplay(mDisplay.c_str());
        if (!d)
            return rgb;
        const Window w = std::strtoul(windowId.c_str(), nullptr, 10);
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, w, &a) && a.width > 0 && a.height > 0)
        {
            if (XImage* image = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap))
            {
                rgb.width = image->width;
                rgb.height = image->height;
                rgb.pixels.reserve(size_t(image->width) * image->height * 3);
                for (int y = 0; y < image->height; ++y)
                    for (int x = 0; x < image->width; ++x)
                    {
                        const unsigned long p = XGetPixel(image, x, y);
                        rgb.pixels.push_back(uint8_t((p >> 16) & 0xff));
                        rgb.pixels.push_back(uint8_t((p >> 8) & 0xff));
                        rgb.pixels.push_back(uint8_t(p & 0xff));
                    }
                XDestroyImage(image);
            }
        }
        XCloseDisplay(d);
#else
        (void)windowId;
#endif
        return rgb;
    }

    // Keeps a grabbed window as "<name>.ppm" beside the test's output (when it fails, or with ZEL_E2E_DUMP).
    void Keep(const Rgb& rgb, const std::string& name)
    {
        if (rgb.pixels.empty())
            return;
        if (FILE* f = std::fopen((mRoot + "/" + name + ".ppm").c_str(), "wb"))
        {
            std::fprintf(f, "P6 %d %d 255\n", rgb.width, rgb.height);
            std::fwrite(rgb.pixels.data(), 1, rgb.pixels.size(), f);
            std::fclose(f);
            mDumps.push_back(name + ".ppm");
        }
    }

    // Waits until the site has a report of that name; its text.
    bool WaitForReport(TestSite& site, const std::string& name, std::string& text, std::chrono::milliseconds cap)
    {
        return WaitFor([&] { return site.Last("/report/" + name, text); }, cap);
    }

    std::string Evidence(TestSite& service, TestSite& other)
    {
        return "\nservice requests:\n" + service.Paths() + "other site requests:\n" + other.Paths() + "\ngame log:\n" +
               GameLog() + "\nlog:\n" + Log() + "\nonline log:\n" + ReadWholeFile(mUserFolder + "online.log") +
               "\nweb log:\n" + ReadWholeFile(mUserFolder + "ultralight.log");
    }
};

// What a page of another origin reported for the function: its line "<name>=<value>"; "unreported" without.
std::string Reported(const std::string& report, const char* name)
{
    const std::string text = "\n" + report;
    const size_t at = text.find("\n" + std::string(name) + "=");
    if (at == std::string::npos)
        return "unreported";
    const size_t start = at + std::strlen(name) + 2;
    const size_t end = text.find('\n', start);
    return text.substr(start, end == std::string::npos ? end : end - start);
}

// The block found within 3 pixels of where it belongs.
bool AtPlace(const Box& found, const Box& expected)
{
    return found.count > 0 && std::abs(found.x0 - expected.x0) <= 3 && std::abs(found.y0 - expected.y0) <= 3 &&
           std::abs(found.x1 - expected.x1) <= 3 && std::abs(found.y1 - expected.y1) <= 3;
}

// The service both sites are checked against: healthy, its region picker storing it as the region, and the
// lobby page given.
void ServeTheService(TestSite& service, const TestSite& other, const char* lobby)
{
    ASSERT_GT(service.Port(), 0);
    ASSERT_GT(other.Port(), 0);
    service.Serve("/storage/health.json", "application/json",
                  R"({"checkResults": [{"name": "database", "status": "ok"}, {"name": "game", "status": "ok"}]})");
    service.Serve("/region-picker", "text/html", Page(kRegionPicker, service, other));
    service.Serve("/lobby", "text/html", Page(lobby, service, other));
}

// A window of the size, and the service as both the online and the staging address.
std::string OnlineSettings(int width, int height, const TestSite& service)
{
    return "Window=\"0 0 " + std::to_string(width) + " " + std::to_string(height) + "\" OnlineServiceUrl=\"" +
           service.Origin() + "\" OnlineStagingUrl=\"" + service.Origin() + "/staging\"";
}

TEST_P(OnlineWebE2E, TheLobbyPageDrawsCallsTheGameAndStartsARoundOnTheRealEngine)
{
    TestSite service;
    TestSite other;
    ASSERT_NO_FATAL_FAILURE(ServeTheService(service, other, kLobby));
    for (const char* name : {"region", "versions", "ready", "tried", "startGame", "gotoHUD", "player", "identifier"})
        service.Serve(std::string("/report/") + name, "text/plain", "ok");
    std::string away = Replace(Replace(kOtherOrigin, "@NAME@", "away"), "@THEN@", "");
    other.Serve("/away", "text/html", Page(away.c_str(), service, other));
    std::string frame = Replace(Replace(kOtherOrigin, "@NAME@", "frame"), "@THEN@", "");
    other.Serve("/frame", "text/html", Page(frame.c_str(), service, other));
    for (const char* name : {"away", "frame"})
        other.Serve(std::string("/report/") + name, "text/plain", "ok");

    WriteSettings(OnlineSettings(GetParam().width, GetParam().height, service));
    const pid_t pid = StartProgram({"./ZELClub", "-pc", "-debuglog"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return Log().find("Created window: <") != std::string::npos; }, 60000ms)) << Log();
    ASSERT_TRUE(ReadWindowSize()) << Log();
    ASSERT_EQ(mWindowW, GetParam().width);
    ASSERT_EQ(mWindowH, GetParam().height);
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty());

    // The program starts in the lobby, whose health request reaches the service, and the web view opens the
    // region picker, which stores the test's site as the region.
    ASSERT_TRUE(WaitFor([&] { return Entered("OnlineMenu") > 0; }, 60000ms)) << Evidence(service, other);
    EXPECT_EQ(Entered("Splash"), 0);
    ASSERT_TRUE(WaitFor([&] { return service.Count("/storage/health.json") > 0; }, 60000ms))
        << Evidence(service, other);
    std::string region;
    ASSERT_TRUE(WaitForReport(service, "region", region, 180000ms)) << Evidence(service, other);
    EXPECT_EQ(region.rfind("string:", 0), 0u) << region;

    // The region's game page: getVersions answers at once, a string with the game's version.
    std::string versions;
    ASSERT_TRUE(WaitForReport(service, "versions", versions, 120000ms)) << Evidence(service, other);
    EXPECT_EQ(versions.substr(0, versions.find('\n')), "string") << versions;
    EXPECT_NE(versions.find("\n34442.1.8\n"), std::string::npos) << versions;

    // The page of another origin in an inner frame of the lobby: null everywhere, and nothing it asked for
    // happened.
    std::string frameReport, ready, tried;
    ASSERT_TRUE(WaitForReport(other, "frame", frameReport, 120000ms)) << Evidence(service, other);
    ASSERT_TRUE(WaitForReport(service, "ready", ready, 120000ms)) << Evidence(service, other);
    for (const char* name : kFunctions)
    {
        // An inner frame may not have the functions at all; when it has them, they answer null.
        const std::string inFrame = Reported(frameReport, name);
        EXPECT_TRUE(inFrame == "null" || inFrame == "absent") << "the inner frame: " << name << " gave " << inFrame;
    }
    EXPECT_EQ(frameReport.find("secret-pw"), std::string::npos) << frameReport;
    // The lobby's own origin does get the saved login.
    EXPECT_NE(ready.find("secret-pw"), std::string::npos) << ready;
    // The lobby's main frame sent to the other origin: refused before any request, and the lobby stays.
    ASSERT_TRUE(WaitForReport(service, "tried", tried, 120000ms)) << Evidence(service, other);
    ASSERT_TRUE(WaitFor(
        [&]
        {
            return Log().find("The web page's main frame was to go to " + other.Origin() +
                              ", which is not the game's site: refused") != std::string::npos;
        },
        60000ms))
        << Evidence(service, other);
    EXPECT_EQ(other.Count("/away"), 0) << Evidence(service, other);

    // The lobby page drawn over the game: the block where the view-size rule puts it (a window below an
    // aspect of 1.5 shows a 1600 x 1200 view).
    const bool narrow = double(mWindowW) / double(mWindowH) < 1.5;
    const double sx = double(mWindowW) / (narrow ? 1600.0 : 1920.0);
    const double sy = double(mWindowH) / (narrow ? 1200.0 : 1080.0);
    const Box expected{int(200 * sx), int(150 * sy), int(600 * sx) - 1, int(450 * sy) - 1, 0};
    Rgb grabbed;
    Box block;
    const bool seen = WaitFor(
        [&]
        {
            grabbed = GrabWindow(window);
            block = FindColour(grabbed.pixels, grabbed.width, grabbed.height, 3, 255, 0, 255, 40);
            return AtPlace(block, expected);
        },
        120000ms);
    Keep(grabbed, "online_web_lobby_window");
#ifdef ZEL_TEST_HAVE_X11
    EXPECT_TRUE(seen) << "magenta block at " << Describe(block) << ", expected at " << Describe(expected)
                      << Evidence(service, other);
    // Filled: nearly every pixel of its box has the colour.
    EXPECT_GE(block.count, (block.x1 - block.x0 + 1) * (block.y1 - block.y0 + 1) * 95 / 100) << Describe(block);
#else
    (void)seen;
#endif
    // The game's own picture of the frame shows the same.
    const PngInfo shot = ScreenshotUntil(
        window, "online_web_lobby",
        [&](const PngInfo& png)
        { return AtPlace(FindColour(png.pixels, png.width, png.height, png.channels, 255, 0, 255, 40), expected); },
        120s);
    ASSERT_TRUE(shot.pixelsComplete);
    const Box shotBlock = FindColour(shot.pixels, shot.width, shot.height, shot.channels, 255, 0, 255, 40);
    EXPECT_TRUE(AtPlace(shotBlock, expected))
        << "in the game's picture: " << Describe(shotBlock) << ", expected at " << Describe(expected);

    // Nothing the other origin asked for has happened by now (many frames later).
    EXPECT_EQ(Entered("Loading"), 0) << GameLog();
    EXPECT_EQ(Entered("MainMenu"), 0) << GameLog();
    EXPECT_EQ(Entered("Settings"), 0) << GameLog();
    EXPECT_EQ(ReadWholeFile(mUserFolder + "online.log").find("JS String received"), std::string::npos);

    // A click on the page's button starts the round: the game parses it, sets it up on the demo course and
    // loads it; the page is asked to show its HUD.
    const int bx = int(1200 * sx), by = int(800 * sy);
    ASSERT_TRUE(Focus(window));
    ASSERT_TRUE(WaitFor(
        [&]
        {
            Xdo({"mousemove", "--window", window, std::to_string(bx), std::to_string(by), "click", "1"});
            return WaitFor([&] { return service.Count("/report/startGame") > 0 || Entered("Loading") > 0; }, 10000ms);
        },
        120000ms))
        << Evidence(service, other);
    std::string started;
    ASSERT_TRUE(WaitForReport(service, "startGame", started, 60000ms)) << Evidence(service, other);
    EXPECT_EQ(started, "null");
    ASSERT_TRUE(WaitFor([&] { return Entered("Loading") > 0; }, 60000ms)) << Evidence(service, other);
    EXPECT_NE(ReadWholeFile(mUserFolder + "online.log").find("JS String received  {\"round\""), std::string::npos)
        << ReadWholeFile(mUserFolder + "online.log");
    std::string hud;
    ASSERT_TRUE(WaitForReport(service, "gotoHUD", hud, 120000ms)) << Evidence(service, other);
    ASSERT_TRUE(WaitFor([&] { return Entered("Game") > 0; }, 300000ms)) << Evidence(service, other);
    EXPECT_EQ(Entered("MainMenu"), 0) << "the course did not load: " << GameLog() << Log();
    EXPECT_EQ(Log().find("Could not load"), std::string::npos) << Log();
    // The set-up the round became: the demo course (the catalogue's entry of online id 9001), its hole 1 and
    // the round's player; the golf mode names the player to the page.
    EXPECT_NE(Log().find("Loading course: courses/zel_demo/Course.xml"), std::string::npos) << Log();
    EXPECT_TRUE(WaitFor([&] { return GameLog().find("GolfLogic init") != std::string::npos; }, 120000ms)) << GameLog();
    EXPECT_NE(GameLog().find("<info course=\"courses/zel_demo/Course.xml\""), std::string::npos) << GameLog();
    EXPECT_NE(GameLog().find("<holes h1=\"true\" hid1=\"11\"/>"), std::string::npos) << GameLog();
    EXPECT_NE(GameLog().find("uuid=\"u-ann\""), std::string::npos) << GameLog();
    std::string player;
    EXPECT_TRUE(WaitForReport(service, "player", player, 120000ms)) << Evidence(service, other);
    EXPECT_EQ(player, "u-ann");
    // The round's course under the page, which the HUD keeps drawing: sky to the right of the block, grass
    // at the bottom, and the block at its place.
    const auto course = [&](const PngInfo& png)
    {
        const std::array<double, 3> sky =
            png.MeanOfRect(png.width * 9 / 16, png.height / 12, png.width, png.height / 3);
        const std::array<double, 3> grass =
            png.MeanOfRect(png.width / 4, png.height * 7 / 8, png.width * 11 / 16, png.height);
        return sky[2] > sky[0] && grass[1] > grass[0] + 20.0 && grass[1] > grass[2] + 20.0 &&
               AtPlace(FindColour(png.pixels, png.width, png.height, png.channels, 255, 0, 255, 40), expected);
    };
    const PngInfo round = ScreenshotUntil(window, "online_web_round", course, 180s);
    EXPECT_TRUE(round.pixelsComplete && course(round)) << "the course under the page";

    CloseWindow(window);
    EXPECT_EQ(WaitExit(pid, 120000ms), 0);
    mPrograms.clear();
    ExpectNoSanitizerReport(ReadWholeFile(mRoot + "/stdout.txt"));

    // The bearer tokens reached no file of the user folder and no log of the run, whatever their names'
    // spelling (the round text, the page's console lines and the set-up are logged masked), and the online
    // side's logs are the player's alone. Nor did the secrets the game holds, which the page logged under no
    // name or another and spelled as it liked: the game's identifiers (the one the page made, and every
    // bearer token the service was sent) and the saved password. The login store ("data.dat") holds the
    // password scrambled, which none of these spellings matches.
    std::string identifier;
    ASSERT_TRUE(WaitForReport(service, "identifier", identifier, 1000ms)) << Evidence(service, other);
    ASSERT_EQ(identifier.size(), 36u) << identifier;
    std::vector<std::string> secrets = {kTokenAnn, kTokenBob, kTokenPage, identifier, "secret-pw"};
    for (const HttpTestServer::Recorded& r : service.Requests())
        if (!r.token.empty() && std::find(secrets.begin(), secrets.end(), r.token) == secrets.end())
            secrets.push_back(r.token);
    EXPECT_GE(secrets.size(), 6u) << "the identifier the lobby made first is sent to the service";
    // Each secret's first eight characters as they are, in capitals, escaped, encoded and as markup writes
    // them.
    std::vector<std::string> spellings;
    for (const std::string& secret : secrets)
    {
        std::string upper, escaped, encoded, markup;
        for (const char c : secret.substr(0, 8))
        {
            char hex[8];
            std::snprintf(hex, sizeof(hex), "%02x", unsigned(static_cast<unsigned char>(c)));
            upper += char(std::toupper(static_cast<unsigned char>(c)));
            escaped += std::string("\\u00") + hex;
            encoded += std::string("%") + hex;
            markup += std::string("&#x") + hex + ";";
        }
        for (const std::string& spelling : {secret.substr(0, 8), upper, escaped, encoded, markup})
            spellings.push_back(spelling);
    }
    int logs = 0;
    int files = 0;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(mRoot, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    {
        const std::string path = it->path().string();
        const std::string extension = it->path().extension().string();
        const bool log = extension == ".log" || extension == ".txt";
        if (!it->is_regular_file() || (!log && path.rfind(mUserFolder, 0) != 0))
            continue;
        logs += log ? 1 : 0;
        ++files;
        const std::string text = ReadWholeFile(path);
        for (const char* token : {kTokenAnn, kTokenBob, kTokenPage})
            EXPECT_EQ(text.find(std::string(token).substr(0, 13)), std::string::npos) << path << " holds a token";
        for (const std::string& spelling : spellings)
            EXPECT_EQ(text.find(spelling), std::string::npos) << path << " holds " << spelling;
    }
    EXPECT_GE(logs, 5);
    EXPECT_GT(files, logs);
    const std::string onlineLog = ReadWholeFile(mUserFolder + "online.log");
    for (const char* masked :
         {"\"game\\u005fidentifier\"\n     : \"****\"", "\"game_identifier\"\t:\r\n\"****\"",
          "\"Authorization\"\r\n: \"Bearer ****\"", "\"gameid\": \"****\"", "\"g\\u0041meid\"\n:\"****\""})
        EXPECT_NE(onlineLog.find(masked), std::string::npos) << masked << "\n" << onlineLog;
    const std::string webLog = ReadWholeFile(mUserFolder + "ultralight.log");
    for (const char* masked : {"\"game_identifier\"\t:\r\n\"****\"", "\\\"game_identifier\\\"\\t:\\r\\n\\\"****\\\"",
                               "Authorization\n: Bearer ****", "gameid\n= \"****\""})
        EXPECT_NE(webLog.find(masked), std::string::npos) << masked << "\n" << webLog;
    // The page's lines of the identifier and the tokens, masked where the values stood, also the one it wrote
    // before the game had the round.
    for (const char* masked :
         {"\"identifier\":\t\"****\"", "msg: made **** **** \n", "msg: **** \n", "msg: http://127.0.0.1/?id=**** \n",
          "msg: <b title=\"****\"> \n", "msg: players **** **** \n", "msg: first player **** \n",
          "\"password\":\t\"****\""})
        EXPECT_NE(webLog.find(masked), std::string::npos) << masked << "\n" << webLog;
    EXPECT_NE(GameLog().find("gameid=\"****\""), std::string::npos) << GameLog();
    for (const char* name : {"online.log", "ultralight.log", "curl.log", "ultralight_log.txt"})
    {
        // The engine's own log is made only when the engine has something to say.
        struct stat st{};
        const bool made = stat((mUserFolder + name).c_str(), &st) == 0;
        EXPECT_TRUE(made || std::string(name) == "ultralight_log.txt") << name;
        if (made)
        {
            EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
        }
    }
}

// clang-format off

// The lobby of the kept-function test: it saves a login, keeps the GameCommand of a frame of its own site and
// uses it while the frame stays, then shows the other site's page in an inner frame; once that page says it
// is done, the lobby comes back with "?back".
const char kKeepingLobby[] = R"page(<!DOCTYPE html>
<html><head><title>Lobby</title></head><body>
<script>@REPORT@
function describe(r) { return r !== null && String(r).indexOf("secret-pw") >= 0 ? "the login" : String(r); }
if (location.search.indexOf("back") < 0) {
  GameCommand(JSON.stringify({action: "persistLogin", user: "ann", password: "secret-pw"}));
  var frame = document.createElement("iframe");
  frame.onload = function () {
    var kept = frame.contentWindow.GameCommand;
    report("trusted", describe(kept(JSON.stringify({action: "hasSavedLogin"}))));
    window.addEventListener("message", function (e) {
      if (e.data === "attack done") location.replace(location.pathname + "?back=1");
    });
    var attack = document.createElement("iframe");
    attack.src = "@OTHER@/attack";
    document.body.appendChild(attack);
  };
  frame.src = "/child";
  document.body.appendChild(frame);
} else {
  report("back", describe(GameCommand(JSON.stringify({action: "hasSavedLogin"}))));
}
</script></body></html>
)page";

// The other site's page, in an inner frame of the lobby: a frame of its own site, whose GameCommand it keeps;
// it sends the frame to the game's site and calls the kept function for the saved login and to store its own
// site as the region, then tells the lobby it is done.
const char kAttack[] = R"page(<!DOCTYPE html>
<html><head><title>Attack</title></head><body>
<script>@REPORT@
function describe(r) { return r !== null && String(r).indexOf("secret-pw") >= 0 ? "the login" : String(r); }
var frame = document.createElement("iframe");
var step = 0, kept;
frame.onload = function () {
  if (step === 0) {
    step = 1;
    kept = frame.contentWindow.GameCommand;
    frame.src = "@SERVICE@/child";
  } else if (step === 1) {
    step = 2;
    var login = describe(kept(JSON.stringify({action: "hasSavedLogin"})));
    var region = describe(kept(JSON.stringify({action: "setRegion",
                                               settings: {gameUrl: "@OTHER@/lobby", apiUrl: "@OTHER@"}})));
    report("attack", typeof kept + ": login " + login + ", region " + region);
    parent.postMessage("attack done", "*");
  }
};
frame.src = "/child";
document.body.appendChild(frame);
</script></body></html>
)page";

// clang-format on

// A page of another site (in an inner frame of the lobby) keeps the GameCommand of a frame of its own site,
// sends the frame to the game's site and calls the kept function: null for the saved login and for storing
// its site as the region; its page never becomes the lobby and the stored region stays. A function the
// game's own lobby keeps from a frame of its site works while that frame shows it.
TEST_F(OnlineWebE2E, AFunctionKeptFromAFramesEarlierDocumentAnswersNull)
{
    TestSite service;
    TestSite other;
    ASSERT_NO_FATAL_FAILURE(ServeTheService(service, other, kKeepingLobby));
    const std::string child = "<!DOCTYPE html><title>child</title>";
    service.Serve("/child", "text/html", child);
    other.Serve("/child", "text/html", child);
    other.Serve("/attack", "text/html", Page(kAttack, service, other));
    other.Serve("/lobby", "text/html", "<!DOCTYPE html><title>not the lobby</title>");
    for (const char* name : {"region", "trusted", "back"})
        service.Serve(std::string("/report/") + name, "text/plain", "ok");
    other.Serve("/report/attack", "text/plain", "ok");

    WriteSettings(OnlineSettings(800, 600, service));
    const pid_t pid = StartProgram({"./ZELClub", "-pc", "-debuglog"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return Log().find("Created window: <") != std::string::npos; }, 60000ms)) << Log();
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty());

    std::string region, trusted, attack, back;
    ASSERT_TRUE(WaitForReport(service, "region", region, 180000ms)) << Evidence(service, other);
    EXPECT_EQ(region.rfind("string:", 0), 0u) << region;
    const std::string regionFile = mUserFolder + "datec.dat";
    ASSERT_TRUE(WaitFor([&] { return !ReadWholeFile(regionFile).empty(); }, 60000ms)) << Evidence(service, other);
    const std::string storedRegion = ReadWholeFile(regionFile);

    // The lobby's own kept function, while its frame stays.
    ASSERT_TRUE(WaitForReport(service, "trusted", trusted, 120000ms)) << Evidence(service, other);
    EXPECT_EQ(trusted, "the login");

    ASSERT_TRUE(WaitForReport(other, "attack", attack, 120000ms)) << Evidence(service, other);
    EXPECT_EQ(attack, "function: login null, region null");
    // Back in the lobby (many frames after the attack), the lobby is still the game's and the login its own.
    ASSERT_TRUE(WaitForReport(service, "back", back, 120000ms)) << Evidence(service, other);
    EXPECT_EQ(back, "the login");
    EXPECT_EQ(other.Count("/lobby"), 0) << Evidence(service, other);
    EXPECT_EQ(ReadWholeFile(regionFile), storedRegion);
    const std::string onlineLog = ReadWholeFile(mUserFolder + "online.log");
    EXPECT_EQ(onlineLog.find("Open URL: " + other.Origin()), std::string::npos) << onlineLog;
    EXPECT_EQ(onlineLog.find("secret-pw"), std::string::npos);
    // The kept function belongs to the other site's document it was bound into.
    EXPECT_TRUE(LogShows("\"GameCommand\" called by a page of " + other.Origin())) << Log();
    EXPECT_EQ(Log().find("secret-pw"), std::string::npos);

    CloseWindow(window);
    EXPECT_EQ(WaitExit(pid, 120000ms), 0);
    mPrograms.clear();
    ExpectNoSanitizerReport(ReadWholeFile(mRoot + "/stdout.txt"));
}

INSTANTIATE_TEST_SUITE_P(Windows, OnlineWebE2E, ::testing::ValuesIn(kWindows),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

}  // namespace
