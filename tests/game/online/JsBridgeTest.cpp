// The page's bound functions: GameCommand's actions in and out, the versions and course list, the round
// hand-off, the origin check, the main-thread queue, and hole lengths read beside a running round.

#include "game/online/JsBridge.h"
#include "game/online/JsBridgeTestHooks.h"

#include "engine/core/File.h"
#include "engine/core/Platform.h"
#include "engine/core/PlatformShell.h"
#include "engine/core/Secrets.h"
#include "engine/framework/StateManager.h"
#include "engine/render/ResourceFactory.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/play/GolfLogic.h"
#include "game/online/DownloadWorker.h"
#include "game/online/OnlineClient.h"
#include "game/online/OnlineRound.h"
#include "game/online/OnlineStore.h"
#include "game/online/UrlTrust.h"
#include "game/online/WebView.h"
#include "game/screens/CourseCatalog.h"
#include "game/screens/CourseCatalogTestHooks.h"
#include "game/screens/GameGlobals.h"
#include "game/screens/LogMask.h"
#include "game/screens/Settings.h"
#include "game/screens/StateBase.h"
#include "game/shotinput/DataProvider.h"
#include "tests/engine/core/QpkBuilder.h"
#include "tests/game/online/PageCall.h"
#include "tests/game/online/ServiceContract.h"
#include "tests/support/FullDisk.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ResetCore.h"
#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

const char kSite[] = "https://game.example.test";
const char kPage[] = "https://game.example.test/lobby/index.html";

// The text of a JSON value as the bridge prints it (cJSON's formatted layout).
std::string Formatted(const std::string& json)
{
    cJSON* item = cJSON_Parse(json.c_str());
    EXPECT_NE(item, nullptr) << json;
    char* text = cJSON_Print(item);
    std::string out = text ? text : "";
    cJSON_free(text);
    cJSON_Delete(item);
    return out;
}

// A member of a JSON answer.
cJSON* Parsed(const std::optional<std::string>& answer)
{
    return answer ? cJSON_Parse(answer->c_str()) : nullptr;
}

std::string Slurp(const std::string& path)
{
    return ReadWholeFile(path);
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteWholeFile(path, text);
}

// A small course: hole 1 a par 4 of 100 m to the aim point and 50 m on to the pin from the red tee, hole 2
// a par 3 of 125 m; red tees on all eighteen holes, so the catalogue lists it.
struct CourseFiles
{
    std::string xml, landscape, objects;
};

CourseFiles SmallCourse(int onlineId, const std::string& name, const std::string& redType = "golf_tee_red")
{
    CourseFiles c;
    std::string types =
        redType == "golf_tee_red" ? "" : "  <Types golf_tee_red=\"" + redType + "\" golf_tee=\"golf_tee\"/>\n";
    c.xml = "<CourseInfo>\n  <Info CourseName=\"" + name + "\" online_id=\"" + std::to_string(onlineId) +
            "\" Build=\"2\"/>\n" + types + "  <Course Hole1=\"4 1 0\" Hole2=\"3 2 0\"/>\n</CourseInfo>";
    c.landscape = "<LandscapeSettings Ver=\"9\"/>";
    c.objects = "<Objects>\n";
    c.objects += "  <t type=\"" + redType + "\" index=\"1\" pos=\"0 0 0\"/>\n";
    c.objects += "  <m type=\"golf_course_marker\" index=\"1\" pos=\"0 0 800\"/>\n";
    c.objects += "  <p type=\"golf_pin\" index=\"1\" pos=\"0 0 1200\"/>\n";
    c.objects += "  <p type=\"golf_pin\" index=\"1\" pos=\"0 0 1600\"/>\n";
    c.objects += "  <t type=\"" + redType + "\" index=\"2\" pos=\"0 0 0\"/>\n";
    c.objects += "  <p type=\"golf_pin\" index=\"2\" pos=\"0 0 1000\"/>\n";
    for (int i = 3; i <= 18; ++i)
        c.objects += "  <t type=\"" + redType + "\" index=\"" + std::to_string(i) + "\" pos=\"8 0 8\"/>\n";
    c.objects += "</Objects>";
    return c;
}

void WriteFolderCourse(const std::string& folder, const CourseFiles& c)
{
    WriteFile(folder + "/Course.xml", c.xml);
    WriteFile(folder + "/LandscapeSettings.xml", c.landscape);
    WriteFile(folder + "/objects_list.xml", c.objects);
}

void WriteArchiveCourse(const std::string& path, const CourseFiles& c)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(WriteBytes(path.c_str(), BuildQpk({{"Course.xml", c.xml, true},
                                                   {"LandscapeSettings.xml", c.landscape},
                                                   {"objects_list.xml", c.objects, true}})));
}

std::vector<std::string> SearchPathTexts()
{
    std::vector<std::string> texts;
    std::shared_lock<std::shared_mutex> lock(Zek::gSearchPathsLock);
    for (int i = 0; i < Zek::gSearchPaths.Count(); ++i)
        texts.push_back(Zek::gSearchPaths[i].path.GetBuffer());
    return texts;
}

// A golf mode that only keeps what the page asks of it.
class RecordingLogic : public CGolfLogic
{
public:
    void GameStep(float) override {}
    void AllowMulligan(bool allowed) { mMulliganPossible.store(allowed); }
    // The round takes the page's requests and decides its mulligans so (as its service answered).
    void Decide(int decision)
    {
        ApplyWebCommands();
        DecideWebMulligans(decision);
    }
    std::vector<int> Commands()
    {
        std::lock_guard<std::mutex> hold(mWebLock);
        return std::vector<int>(mWebCommands.begin(), mWebCommands.end());
    }
};

class NamedState : public CState
{
public:
    explicit NamedState(const char* name) : CState(name, "") {}
};

// A provider whose status text reports a device kind.
class KindProvider : public IDataProviderInterface
{
public:
    explicit KindProvider(int kind) : mKind(kind) {}
    bool Init() override { return true; }
    void Update(float) override {}
    bool SetParam(const Zek::CStr&, const Zek::CStr&) override { return true; }
    void GetStatusText(Zek::CStr& text, int& a, int&, int&) override
    {
        text = "status";
        a = mKind;
        ++mAsked;
    }
    int mKind;
    int mAsked = 0;
};

class RecordingSpawner : public IProgramSpawner
{
public:
    std::string Find(const char* program) override { return std::string("/usr/bin/") + program; }
    int Run(const std::string&, const std::vector<std::string>& argv, std::string*) override
    {
        runs.push_back(argv);
        return 0;
    }
    std::vector<std::vector<std::string>> runs;
};

class JsBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(mCwd.Enter("zel_jsbridge_"));
        TestReset_DataPaths();
        TestReset_SearchPaths();
        Zek::SetDataPaths("", mWrite.Path().c_str());
        Platform_SetCommonDataFolder((mCommon.Path() + "/").c_str());
        OnlineStore_SetKey(OnlineStore_DefaultKey());
        gOnlineStore = COnlineStore();
        gOnlineServiceUrl = kSite;
        gOnlineStagingUrl = "https://staging.example.test";
        gDebugStaging = false;
        gOnlineGolfLink.mLoggedIn = false;
        gSettings.Hardware = 2;
        gDataProvider = nullptr;
        gGolfLogic = nullptr;
        gCourseCatalog.Clear();
        gCourseIndex = -1;
        gMountedCourseArchive.Clear();
        for (const char* name : {"MainMenu", "Settings", "OnlineMenu"})
            mStates.AddState(new NamedState(name));
        gWebStateManager = &mStates;
        mOnlineLogPath = mWrite.File("online.log");
        gOnlineClient.OnlineLog().Open(mOnlineLogPath.c_str());
        mDownloadLogPath = mWrite.File("curl.log");
        gOnlineClient.DownloadLog().Open(mDownloadLogPath.c_str());
        mLog.Start();
        JsBridge_Reset();
        // The page's rounds are taken as in the lobby.
        JsBridge_AcceptRounds(true);
        JsBridge_RunPending();  // this thread is the main thread; the allowed pages are read
    }
    void TearDown() override
    {
        // A course scan asked for ends before its folders go away.
        CourseCatalog_HoldScans(false);
        CourseCatalog_PauseScansAt(-1);
        CourseCatalog_Finish();
        JsBridge_SetWaitMs(0);
        mLog.Stop();
        DownloadWorker_Stop();
        Platform_SetSpawner(nullptr);
        gOnlineClient.OnlineLog().Open("/dev/null");
        gOnlineClient.DownloadLog().Open("/dev/null");
        JsBridge_Reset();
        JsBridge_AcceptRounds(false);
        gWebStateManager = nullptr;
        mStates.DeleteAll();
        gGolfLogic = nullptr;
        gDataProvider = nullptr;
        gDebugStaging = false;
        gOnlineStore = COnlineStore();
        gCourseCatalog.Clear();
        gCourseIndex = -1;
        gMountedCourseArchive.Clear();
        SetCoursePath("");
        TestReset_SearchPaths();
        Platform_SetCommonDataFolder("");
        TestReset_DataPaths();
        ASSERT_NO_FATAL_FAILURE(mCwd.Leave());
    }

    // One call as the page makes it; nullopt is the JavaScript null.
    static std::optional<std::string> Call(const char* name, const std::vector<const char*>& args = {},
                                           const char* page = kPage)
    {
        Zek::CStrL result;
        if (!JsBridge_Call(page, name, int(args.size()), args.data(), result))
            return std::nullopt;
        return std::string(result.GetBuffer());
    }
    static std::optional<std::string> Command(const std::string& json) { return Call("GameCommand", {json.c_str()}); }

    std::string DownloadFolder() const { return GetAppDataFolder(false, "Halvek\\Golf\\download\\").GetBuffer(); }
    std::string QueuedState() const { return mStates.GetQueued() ? mStates.GetQueued()->mName.GetBuffer() : ""; }

    ScratchCwd mCwd;
    ScratchDir mWrite{"zel_jsbridge_write_"};
    ScratchDir mCommon{"zel_jsbridge_common_"};
    CStateManager mStates;
    LogCapture mLog;
    std::string mOnlineLogPath;
    std::string mDownloadLogPath;
};

TEST_F(JsBridgeTest, FunctionsAreBoundInTheirOrder)
{
    const char* const expected[] = {"quitGame",           "gotoOffline",      "gotoSettings",
                                    "startGame",          "getVersions",      "getAvailableCourses",
                                    "savePlayerSettings", "startInGameRound", "proceedInGameRound",
                                    "GameCommand"};
    for (int i = 0; i < kJsFunctionCount; ++i)
        EXPECT_STREQ(kJsFunctionNames[i], expected[i]);
    EXPECT_EQ(Call("noSuchFunction"), std::nullopt);
}

// Actions whose answer says it all, while no golf mode runs.
TEST_F(JsBridgeTest, GameCommandAnswers)
{
    gOnlineStore.savedUser = "ann";
    gOnlineStore.savedPassword = "pw\"1";
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"not json", "{}"},
        {"[1, 2]", "{}"},
        {R"({"action": "somethingNew"})", "{}"},
        {R"({"action": 5})", "{}"},
        {R"({"action": "hasSavedLogin", "x": 1})", R"({"user": "ann", "password": "pw\"1"})"},
        {R"({"action": "canMakeMulligan"})", R"({"success": false})"},
        {R"({"action": "mulligan"})", R"({"success": false})"},
        {R"({"action": "concede"})", "{}"},
        {R"({"action": "show_minimap"})", "{}"},
        {R"({"action": "openInGameSettings"})", "{}"},
        {R"({"action": "setRegion"})", R"({"success": false, "error": "the region has no settings after its action"})"},
        {R"({"action": "downloadCourseFile"})", "{}"},
        {R"({"action": "getHoleLengthFromCourse", "course": 99, "hole": 1, "tee": 10})", R"({"distance": -100})"},
        {R"({"action": "getHoleLengthFromCourse", "course": "7", "hole": 1, "tee": 10})", R"({"distance": -100})"},
        {R"({"action": "getHoleLengthFromCourse"})", R"({"distance": -100})"},
        {R"({"action": "getHoleLengthFromCourse", "course": 1e300, "hole": 1, "tee": 10})", R"({"distance": -100})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Command(c.in), Formatted(c.out)) << c.in;
    EXPECT_EQ(Call("GameCommand"), Formatted("{}"));
    EXPECT_EQ(Call("GameCommand", {nullptr}), Formatted("{}"));
    EXPECT_EQ(mStates.GetQueued(), nullptr);
}

TEST_F(JsBridgeTest, StateActionsAndLoginFlag)
{
    EXPECT_EQ(Command(R"({"action": "verifiedLogin"})"), Formatted("{}"));
    EXPECT_TRUE(gOnlineGolfLink.mLoggedIn);
    EXPECT_EQ(Call("gotoOffline"), std::nullopt);
    EXPECT_FALSE(gOnlineGolfLink.mLoggedIn);
    EXPECT_EQ(QueuedState(), "MainMenu");

    CStateManager other;
    other.AddState(new NamedState("Settings"));
    other.AddState(new NamedState("OnlineMenu"));
    gWebStateManager = &other;
    EXPECT_EQ(Call("gotoSettings"), std::nullopt);
    EXPECT_EQ(other.GetQueued() ? other.GetQueued()->mName.GetBuffer() : "", std::string("Settings"));
    CStateManager lobby;
    lobby.AddState(new NamedState("OnlineMenu"));
    gWebStateManager = &lobby;
    EXPECT_EQ(Command(R"({"action": "back_to_lobby"})"), Formatted("{}"));
    EXPECT_EQ(lobby.GetQueued() ? lobby.GetQueued()->mName.GetBuffer() : "", std::string("OnlineMenu"));
    gWebStateManager = &mStates;
    other.DeleteAll();
    lobby.DeleteAll();
}

// The page's region text the operator's contract shows, given to the game's own GameCommand, stores the region it
// names: each address under the member the contract gives it.
TEST_F(JsBridgeTest, TheServiceContractsRegionTextStoresTheRegionItNames)
{
    const std::string contract = ServiceContract_Read();
    std::smatch found;
    ASSERT_TRUE(
        std::regex_search(contract, found, std::regex(R"re(GameCommand\('(\{"action": "setRegion".*\}\})'\))re")))
        << "docs/service-contract.md";
    const std::string text = found[1].str();
    cJSON* command = cJSON_Parse(text.c_str());
    const cJSON* settings = cJSON_GetObjectItemCaseSensitive(command, "settings");
    const cJSON* game = cJSON_GetObjectItemCaseSensitive(settings, "gameUrl");
    const cJSON* api = cJSON_GetObjectItemCaseSensitive(settings, "apiUrl");
    ASSERT_TRUE(cJSON_IsString(game) && cJSON_IsString(api)) << text;
    const std::string gameUrl = game->valuestring, apiUrl = api->valuestring;
    cJSON_Delete(command);
    EXPECT_EQ(Command(text), Formatted("{}"));
    EXPECT_EQ(std::string(gOnlineStore.gameUrl.GetBuffer()), gameUrl);
    EXPECT_EQ(std::string(gOnlineStore.apiUrl.GetBuffer()), apiUrl);
    EXPECT_TRUE(gOnlineStore.regionChanged);
}

TEST_F(JsBridgeTest, SetRegionSavesOnlyWhenSettingsFollowTheAction)
{
    EXPECT_EQ(Command(R"({"settings": {"gameUrl": "https://eu.example.test/", "apiUrl": "https://api.eu.example.test"},
                          "action": "setRegion"})"),
              Formatted(R"({"success": false, "error": "the region has no settings after its action"})"));
    EXPECT_TRUE(gOnlineStore.gameUrl.IsEmpty());
    EXPECT_FALSE(gOnlineStore.regionChanged);
    EXPECT_FALSE(std::filesystem::exists(mWrite.File("datec.dat")));

    EXPECT_FALSE(JsBridge_IsAllowedPage("https://eu.example.test/lobby"));
    EXPECT_EQ(Command(R"({"action": "setRegion",
                          "settings": {"gameUrl": "https://eu.example.test/", "apiUrl": "https://api.eu.example.test"}})"),
              Formatted("{}"));
    // Kept as the judge rebuilt it: the host's own address without its '/'.
    EXPECT_STREQ(gOnlineStore.gameUrl.GetBuffer(), "https://eu.example.test");
    EXPECT_STREQ(gOnlineStore.apiUrl.GetBuffer(), "https://api.eu.example.test");
    EXPECT_TRUE(gOnlineStore.regionChanged);
    // The new region's pages may call at once.
    EXPECT_TRUE(JsBridge_IsAllowedPage("https://eu.example.test/lobby"));
    gOnlineStore = COnlineStore();
    RegionStore_Load();
    EXPECT_STREQ(gOnlineStore.gameUrl.GetBuffer(), "https://eu.example.test");

    // A region that is no object keeps the stored one.
    EXPECT_EQ(Command(R"({"action": "setRegion", "settings": "https://evil.test/"})"),
              Formatted(R"({"success": false, "error": "the region is no object"})"));
    // A region of an address the game does not trust is refused alike.
    EXPECT_EQ(Command(R"({"action": "setRegion", "settings": {"gameUrl": "http://evil.test/"}})"),
              Formatted(R"({"success": false, "error": "the region names an address the game does not trust"})"));
    RegionStore_Load();
    EXPECT_STREQ(gOnlineStore.gameUrl.GetBuffer(), "https://eu.example.test");
    EXPECT_TRUE(mLog.Has("region is no object"));

    // The answer tells all that was done: a refusal is not lost behind another action of the same command, which
    // is then not carried out, and a region given twice is refused as a whole, whichever of the two is trusted.
    const std::string untrusted = R"("settings": {"gameUrl": "http://evil.test/"})";
    const std::string trusted = R"("settings": {"gameUrl": "https://us.example.test/"})";
    const std::string refusedUntrusted =
        Formatted(R"({"success": false, "error": "the region names an address the game does not trust"})");
    const std::string refusedTwice = Formatted(R"({"success": false, "error": "the region is given more than once"})");
    struct Row
    {
        std::string command;
        std::string answer;
    };
    const Row rows[] = {
        {R"({"action": "setRegion", )" + untrusted + R"(, "action": "hasSavedLogin"})", refusedUntrusted},
        {R"({"action": "setRegion", )" + untrusted + R"(, "action": "generateGameIdentifier"})", refusedUntrusted},
        {R"({"action": "setRegion", )" + untrusted + R"(, "action": "canMakeMulligan"})", refusedUntrusted},
        {R"({"action": "setRegion", )" + untrusted + ", " + trusted + "}", refusedTwice},
        {R"({"action": "setRegion", )" + trusted + ", " + untrusted + "}", refusedTwice},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.command);
        const Zek::CStr identifier = gGameIdentifier;
        EXPECT_EQ(Command(row.command.c_str()), row.answer);
        EXPECT_STREQ(gGameIdentifier.GetBuffer(), identifier.GetBuffer()) << "no identifier made behind a refusal";
        RegionStore_Load();
        EXPECT_STREQ(gOnlineStore.gameUrl.GetBuffer(), "https://eu.example.test") << "the stored region stays";
    }
}

TEST_F(JsBridgeTest, PersistLoginTakesTheSecondAndThirdMembers)
{
    EXPECT_EQ(Command(R"({"action": "persistLogin", "a": "x", "b": "y"})"), Formatted("{}"));
    gOnlineStore.savedUser.Clear();
    gOnlineStore.savedPassword.Clear();
    LoginStore_Load();
    EXPECT_STREQ(gOnlineStore.savedUser.GetBuffer(), "x");
    EXPECT_STREQ(gOnlineStore.savedPassword.GetBuffer(), "y");

    // Without a user and a password text the saved login stays.
    for (const char* lacking : {R"({"action": "persistLogin", "a": "z"})", R"({"action": "persistLogin", "a": "z", "b": 5})"})
        EXPECT_EQ(Command(lacking),
                  Formatted(R"({"success": false, "error": "the login lacks a user or password text"})"))
            << lacking;
    LoginStore_Load();
    EXPECT_STREQ(gOnlineStore.savedUser.GetBuffer(), "x");
    EXPECT_TRUE(mLog.Has("saved login stays"));

    EXPECT_EQ(Command(R"({"action": "logout"})"), Formatted("{}"));
    LoginStore_Load();
    EXPECT_STREQ(gOnlineStore.savedUser.GetBuffer(), "");
    EXPECT_STREQ(gOnlineStore.savedPassword.GetBuffer(), "");
}

TEST_F(JsBridgeTest, GolfActionsReachTheRunningMode)
{
    RecordingLogic logic;
    gGolfLogic = &logic;
    EXPECT_EQ(Command(R"({"action": "canMakeMulligan"})"), Formatted(R"({"success": false})"));
    EXPECT_EQ(Command(R"({"action": "mulligan", "action": "concede"})"), Formatted(R"({"success": false})"));
    EXPECT_TRUE(logic.Commands().empty());

    logic.AllowMulligan(true);
    EXPECT_EQ(Command(R"({"action": "canMakeMulligan"})"), Formatted(R"({"success": true})"));
    for (const char* action : {"mulligan", "concede", "show_minimap", "hide_minimap", "enableGameInterface",
                               "disableGameInterface", "openInGameSettings"})
        Command(std::string(R"({"action": ")") + action + "\"}");
    EXPECT_EQ(logic.Commands(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));

    // The page's mulligan is answered with the round's decision, which waits for the game service: frames go
    // on meanwhile. Granted, refused, or never learnt (null); many asks before the round takes them are one
    // request, and each is answered its decision.
    const struct
    {
        int decision;
        std::optional<std::string> answer;
    } decisions[] = {{1, Formatted(R"({"success": true})")}, {0, Formatted(R"({"success": false})")}, {2, std::nullopt}};
    constexpr int kAsks = 20;
    for (const auto& d : decisions)
    {
        std::vector<std::unique_ptr<PageCall>> calls;
        for (int i = 0; i < kAsks; ++i)
            calls.push_back(std::make_unique<PageCall>(kPage, "GameCommand", std::vector<std::string>{R"({"action": "mulligan"})"}));
        ASSERT_TRUE(WaitFor(
            [&]
            {
                PageFrame();
                return JsBridge_HeldCalls() == kAsks;
            },
            std::chrono::milliseconds(20000)));
        PageFrame();
        for (const auto& call : calls)
            EXPECT_FALSE(call->Done()) << "the answer waits for the round's decision";
        logic.Decide(d.decision);
        ASSERT_TRUE(WaitFor(
            [&]
            {
                PageFrame();
                for (const auto& call : calls)
                    if (!call->Done())
                        return false;
                return true;
            },
            std::chrono::milliseconds(20000)));
        for (const auto& call : calls)
            EXPECT_EQ(call->Answer(), d.answer) << d.decision;
    }
    // Undecided past the bridge's wait: null, and the log says the service has not decided.
    JsBridge_SetWaitMs(300);
    {
        PageCall call(kPage, "GameCommand", {R"({"action": "mulligan"})"});
        ASSERT_TRUE(WaitFor(
            [&]
            {
                PageFrame();
                return call.Done();
            },
            std::chrono::milliseconds(20000)));
        EXPECT_EQ(call.Answer(), std::nullopt);
        EXPECT_TRUE(mLog.Has("has not decided yet")) << mLog.Text();
    }
    // The page has not heard that decision: its next call is that mulligan, whatever the round can take now, and is
    // answered the decision once it is made; only the call after it is a new ask.
    logic.AllowMulligan(false);
    logic.Decide(1);
    EXPECT_EQ(Command(R"({"action": "mulligan"})"), Formatted(R"({"success": true})"));
    EXPECT_TRUE(mLog.Has("whose decision it has not heard yet")) << mLog.Text();
    EXPECT_TRUE(logic.Commands().empty()) << "no new ask";
    // The round's answer when it cannot take one: refused at once, the reason in the log.
    EXPECT_EQ(Command(R"({"action": "mulligan"})"), Formatted(R"({"success": false})"));
    EXPECT_TRUE(mLog.Has("The page's mulligan is refused")) << mLog.Text();

    // The same calls with no course game leave the round flags alone.
    EXPECT_EQ(Call("startInGameRound"), std::nullopt);
    EXPECT_EQ(Call("proceedInGameRound"), std::nullopt);
    gGolfLogic = nullptr;
}

TEST_F(JsBridgeTest, OpenLocalBrowserOpensOnlyWebLinks)
{
    RecordingSpawner spawner;
    Platform_SetSpawner(&spawner);
    EXPECT_EQ(Command(R"({"action": "openLocalBrowser", "url": "https://shop.example.test/a?b=1", "close": 0})"),
              Formatted("{}"));
    ASSERT_EQ(spawner.runs.size(), 1u);
    EXPECT_EQ(spawner.runs[0].back(), "https://shop.example.test/a?b=1");

    for (const char* link : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "--help"})
        EXPECT_EQ(Command(std::string(R"({"action": "openLocalBrowser", "url": ")") + link + R"(", "close": 0})"),
                  Formatted("{}"));
    EXPECT_EQ(Command(R"({"action": "openLocalBrowser", "url": 5, "close": 0})"), Formatted("{}"));
    EXPECT_EQ(Command(R"({"action": "openLocalBrowser", "url": "https://shop.example.test/"})"), Formatted("{}"));
    EXPECT_EQ(spawner.runs.size(), 1u);
    EXPECT_TRUE(mLog.Has("no web link"));
}

TEST_F(JsBridgeTest, GeneratedIdentifierIsAnsweredButNotLogged)
{
    gGameIdentifier.Clear();
    cJSON* reply = Parsed(Command(R"({"action": "generateGameIdentifier", "action": "verifiedLogin"})"));
    ASSERT_NE(reply, nullptr);
    const cJSON* id = cJSON_GetObjectItem(reply, "identifier");
    ASSERT_TRUE(cJSON_IsString(id));
    EXPECT_EQ(std::strlen(id->valuestring), 36u);
    EXPECT_STREQ(id->valuestring, gGameIdentifier.GetBuffer());
    EXPECT_FALSE(gOnlineGolfLink.mLoggedIn);  // later members are not read
    const std::string log = Slurp(mOnlineLogPath);
    EXPECT_NE(log.find("Generated identifier: **** \n"), std::string::npos);
    EXPECT_EQ(log.find(id->valuestring), std::string::npos);
    cJSON_Delete(reply);
}

// Every address the page asks for is fetched in its turn (the worker is started after the asks, so they all
// wait); one too long for the request is refused with a log line and a failed outcome. A "url" before the
// action asks for nothing.
TEST_F(JsBridgeTest, DownloadAddressesWaitForTheirTurn)
{
    EXPECT_EQ(Command(R"({"url": "http://127.0.0.1:1/first.qpk", "action": "downloadCourseFile"})"), Formatted("{}"));
    EXPECT_EQ(Command(R"({"action": "downloadCourseFile", "url": "http://127.0.0.1:1/second.qpk"})"), Formatted("{}"));
    EXPECT_EQ(Command(R"({"action": "downloadCourseFile", "url": "http://127.0.0.1:1/third.qpk"})"), Formatted("{}"));
    const std::string tooLong = "http://127.0.0.1:1/" + std::string(240, 'a') + ".qpk";
    EXPECT_EQ(Command(R"({"action": "downloadCourseFile", "url": ")" + tooLong + "\"}"), Formatted("{}"));
    EXPECT_TRUE(mLog.Has("Download refused: the address has 263 characters"));
    EXPECT_EQ(DownloadWorker_Waiting(), 2);

    DownloadWorker_Start();
    std::vector<DownloadResult> results;
    const auto cap = WaitDeadline(std::chrono::seconds(30));
    while (results.size() < 3 && std::chrono::steady_clock::now() < cap)
    {
        const DownloadResult result = DownloadWorker_TakeResult(nullptr);
        if (result != DOWNLOAD_NONE)
            results.push_back(result);
        std::this_thread::yield();
    }
    // The refusal first, then the two (nothing listens there).
    EXPECT_EQ(results, std::vector<DownloadResult>(3, DOWNLOAD_FAILED));
    DownloadWorker_Stop();
    const std::string trace = Slurp(mDownloadLogPath);
    const size_t second = trace.find("Start download http://127.0.0.1:1/second.qpk");
    const size_t third = trace.find("Start download http://127.0.0.1:1/third.qpk");
    EXPECT_NE(second, std::string::npos) << trace;
    EXPECT_NE(third, std::string::npos) << trace;
    EXPECT_LT(second, third) << trace;
    EXPECT_EQ(trace.find("first.qpk"), std::string::npos);
    EXPECT_EQ(trace.find("aaaa"), std::string::npos);
}

TEST_F(JsBridgeTest, VersionsByHardware)
{
    struct Case
    {
        int hardware;
        int kind;  // -1: no provider
        const char* type;
        const char* version;
    } cases[] = {
        {0, -1, "r_floor", "1.0.0"},  {1, -1, "bf", "1.4.2"},         {2, 2, "zt2", "5.6.0"},
        {2, 3, "sarvo", "5.6.0"},     {2, 1, "zt n/a", "5.6.0"},      {2, -1, "zt n/a", "5.6.0"},
        {3, -1, "florvent", "1.0.0"}, {4, -1, "r_overhead", "1.0.0"}, {5, -1, "r_floor", "1.0.0"},
        {6, -1, "r_floor", "1.0.0"},  {7, -1, "r_mobile", "1.0.0"},
    };
    for (const Case& c : cases)
    {
        gSettings.Hardware = c.hardware;
        KindProvider provider(c.kind);
        gDataProvider = c.kind >= 0 ? &provider : nullptr;
        const std::string expected =
            std::string(R"({"software": {"version": "34442.1.8"}, "hardware": {"version": ")") + c.version +
            R"(", "type": ")" + c.type + R"("}, "exe_debug_mode": false})";
        EXPECT_EQ(Call("getVersions"), Formatted(expected)) << c.hardware << " " << c.kind;
        if (c.kind >= 0)
        {
            EXPECT_EQ(provider.mAsked, 1);
        }
        gDataProvider = nullptr;
    }

    // The saved login is loaded first; "debugstaging" is reported.
    LoginStore_Save("kim", "secret");
    gOnlineStore.savedUser.Clear();
    gOnlineStore.savedPassword.Clear();
    gDebugStaging = true;
    gOnlineStagingUrl = kSite;
    JsBridge_RunPending();
    cJSON* reply = Parsed(Call("getVersions"));
    ASSERT_NE(reply, nullptr);
    EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(reply, "exe_debug_mode")));
    cJSON_Delete(reply);
    EXPECT_STREQ(gOnlineStore.savedUser.GetBuffer(), "kim");
    EXPECT_STREQ(gOnlineStore.savedPassword.GetBuffer(), "secret");
}

// The call answers from the course folders as they are when it is made: courses added since the last ask are
// in the list at the first ask.
TEST_F(JsBridgeTest, AvailableCourses)
{
    EXPECT_EQ(Call("getAvailableCourses"), "[]");
    EXPECT_EQ(Call("getAvailableCourses"), "[]");
    WriteFolderCourse("courses/Links", SmallCourse(42, "Links"));
    ASSERT_NO_FATAL_FAILURE(WriteArchiveCourse(DownloadFolder() + "Dunes.qpk", SmallCourse(43, "Dunes")));
    EXPECT_EQ(Call("getAvailableCourses"),
              Formatted(R"([{"path": "43", "version": "2.0"}, {"path": "42", "version": "2.0"}])"));
    EXPECT_FALSE(mLog.Has("answered from the list before")) << mLog.Text();
}

// The page's list at the catalogue's cap fits one bridge message, as the bridge wraps it: a course of the
// longest id and build the catalogue takes is measured.
TEST_F(JsBridgeTest, TheCourseListAtTheCapFitsOneBridgeMessage)
{
    const auto wrapped = [](const std::optional<std::string>& answer)
    {
        cJSON* message = cJSON_CreateObject();
        cJSON_AddStringToObject(message, "result", answer ? answer->c_str() : "");
        char* text = cJSON_PrintUnformatted(message);
        const size_t size = std::strlen(text);
        cJSON_free(text);
        cJSON_Delete(message);
        return size;
    };
    const size_t none = wrapped(Call("getAvailableCourses"));
    CourseFiles worst = SmallCourse(-2147483520, "Worst");
    const std::string build = "Build=\"2\"";
    worst.xml.replace(worst.xml.find(build), build.size(), "Build=\"-3.4e38\"");
    WriteFolderCourse("courses/Worst", worst);
    const std::optional<std::string> one = Call("getAvailableCourses");
    ASSERT_TRUE(one);
    ASSERT_NE(one->find("-2147483520"), std::string::npos) << *one;
    ASSERT_NE(one->find("-339999995214436424907732413799364296704.0"), std::string::npos) << *one;
    const size_t entry = wrapped(one) - none;
    EXPECT_LE(entry, 110u);
    EXPECT_LE(none + size_t(kMaxCatalogueCourses) * (entry + 2), size_t(kJsBridgeMessageMax));
}

TEST_F(JsBridgeTest, HoleLengths)
{
    WriteFolderCourse("courses/Links", SmallCourse(42, "Links"));
    ASSERT_NO_FATAL_FAILURE(
        WriteArchiveCourse(DownloadFolder() + "Dunes.qpk", SmallCourse(43, "Dunes", "golf_tee_gold")));
    // Files of an hour ago: once read, they are not read again (a file changed in the last seconds is, until
    // it has settled).
    const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const std::string& top : {std::string("courses"), mCommon.Path()})
    {
        std::filesystem::last_write_time(top, past);
        for (const auto& e : std::filesystem::recursive_directory_iterator(top))
            std::filesystem::last_write_time(e.path(), past);
    }
    struct Case
    {
        int course, hole, tee;
        int distance;
    } cases[] = {
        {42, 1, 10, 16400},                                          // 100 m + 50 m from the red tee, the first pin
        {42, 1, 20, 16400},                                          // no yellow tee: the red one
        {42, 1, 30, -100},                                           // no black or white tee
        {42, 2, 10, 13600},                                          // par 3: 125 m tee to pin
        {42, 3, 10, -100},                                           // no such hole in the course file
        {42, 0, 10, -100},  {42, 19, 10, -100}, {43, 1, 10, 16400},  // in an archive, red tees named by the course
        {44, 1, 10, -100},
    };
    // The lengths are measured when the catalogue reads the course, which the first ask waits for.
    const std::string first = R"({"action": "getHoleLengthFromCourse", "courseId": 42, "hole": 1, "tee": 10})";
    EXPECT_EQ(Command(first), Formatted(R"({"distance": 16400})"));
    const int reads = CourseCatalog_FilesRead();
    for (const Case& c : cases)
    {
        const std::string in = R"({"action": "getHoleLengthFromCourse", "courseId": )" + std::to_string(c.course) +
                               R"(, "hole": )" + std::to_string(c.hole) + R"(, "tee": )" + std::to_string(c.tee) + "}";
        EXPECT_EQ(Command(in), Formatted(R"({"distance": )" + std::to_string(c.distance) + "}")) << in;
    }
    EXPECT_EQ(CourseCatalog_FilesRead(), reads) << "the calls read no course file";
    EXPECT_NE(Slurp(mOnlineLogPath).find("JS String received  {\"action\": \"getHoleLengthFromCourse\""),
              std::string::npos);
    EXPECT_EQ(HoleLength("courses/Links/Course.xml", "", 0, 10), 164);
    EXPECT_EQ(HoleLength("courses/Missing/Course.xml", "", 0, 10), -1);
    EXPECT_EQ(HoleLength("nowhere.qpk/Course.xml", "nowhere.qpk", 0, 10), -1);
}

// Frames as the game runs them, until the condition holds (at most a minute).
template <class Pred>
bool FramesUntil(Pred pred)
{
    return WaitFor(
        [&]
        {
            PageFrame();
            return pred();
        },
        std::chrono::seconds(60));
}

const char kDunesList[] = R"([{"path": "43", "version": "2.0"}, {"path": "42", "version": "2.0"}])";
const char kLinksList[] = R"([{"path": "42", "version": "2.0"}])";
const char kDunesHole[] = R"({"action": "getHoleLengthFromCourse", "courseId": 43, "hole": 1, "tee": 10})";

// The page's calls for the course list and a hole's length come while the frames go on: a course that arrived
// since the last ask (a download) is read first, and both calls wait for that scan, frame after frame, and
// answer with it at the first ask.
TEST_F(JsBridgeTest, ThePagesCourseCallsWaitForTheFoldersAsTheyAreNow)
{
    WriteFolderCourse("courses/Links", SmallCourse(42, "Links"));
    CourseCatalog_Scan(true);
    ASSERT_EQ(gCourseCatalog.Count(), 1);
    ASSERT_NO_FATAL_FAILURE(WriteArchiveCourse(DownloadFolder() + "Dunes.qpk", SmallCourse(43, "Dunes")));

    // The scan is held so that the calls are seen waiting while frames run.
    CourseCatalog_HoldScans(true);
    PageCall list(kPage, "getAvailableCourses", {});
    PageCall length(kPage, "GameCommand", {kDunesHole});
    ASSERT_TRUE(FramesUntil([] { return JsBridge_HeldCalls() == 2; }));
    for (int frame = 0; frame < 3; ++frame)
        PageFrame();
    EXPECT_FALSE(list.Done());
    EXPECT_FALSE(length.Done());
    EXPECT_EQ(JsBridge_HeldCalls(), 2);

    CourseCatalog_HoldScans(false);
    ASSERT_TRUE(FramesUntil([&] { return list.Done() && length.Done(); }));
    EXPECT_EQ(list.Answer(), Formatted(kDunesList));
    EXPECT_EQ(length.Answer(), Formatted(R"({"distance": 16400})"));
    EXPECT_EQ(JsBridge_HeldCalls(), 0);
    EXPECT_FALSE(mLog.Has("answered from the list before")) << mLog.Text();

    // Over folders that did not change since, the next asks are answered in the frame that takes them.
    PageCall again(kPage, "getAvailableCourses", {});
    ASSERT_TRUE(FramesUntil([&] { return again.Done(); }));
    EXPECT_EQ(again.Answer(), Formatted(kDunesList));
}

// A call made while a scan asked for before is still reading (here caught half-way) does not take that scan's
// list, which may miss what arrived since: it waits for the scan after it.
TEST_F(JsBridgeTest, ACallMadeWhileAnOlderScanRunsWaitsForTheNextOne)
{
    for (int id = 1; id <= 3; ++id)
        WriteFolderCourse("courses/C" + std::to_string(id), SmallCourse(id, "C" + std::to_string(id)));
    CourseCatalog_PauseScansAt(2);
    CourseCatalog_Request(true);
    ASSERT_TRUE(WaitFor([] { return CourseCatalog_ScanPaused(); }, std::chrono::seconds(60)));
    ASSERT_NO_FATAL_FAILURE(WriteArchiveCourse(DownloadFolder() + "Dunes.qpk", SmallCourse(43, "Dunes")));
    PageCall length(kPage, "GameCommand", {kDunesHole});
    ASSERT_TRUE(FramesUntil([] { return JsBridge_HeldCalls() == 1; }));
    CourseCatalog_PauseScansAt(-1);
    ASSERT_TRUE(FramesUntil([&] { return length.Done(); }));
    EXPECT_EQ(length.Answer(), Formatted(R"({"distance": 16400})"));
    EXPECT_EQ(gCourseCatalog.Count(), 4);
}

// A scan that does not come: the calls waiting for it are answered before the page gives up on them, from the
// list before it, with a line; a shutdown of the bridge answers them at once with why.
TEST_F(JsBridgeTest, ThePagesCourseCallsDoNotWaitForeverForTheScan)
{
    WriteFolderCourse("courses/Links", SmallCourse(42, "Links"));
    CourseCatalog_Scan(true);
    ASSERT_NO_FATAL_FAILURE(WriteArchiveCourse(DownloadFolder() + "Dunes.qpk", SmallCourse(43, "Dunes")));
    struct Case
    {
        const char* what;
        bool shutDown;
        std::optional<std::string> list, length;
    } cases[] = {
        {"the bridge's wait runs out", false, Formatted(kLinksList), Formatted(R"({"distance": -100})")},
        {"the bridge shuts down", true, Formatted(R"({"success": false, "error": "the page was closed"})"),
         Formatted(R"({"success": false, "error": "the page was closed"})")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        JsBridge_SetWaitMs(c.shutDown ? 0 : 300);
        CourseCatalog_HoldScans(true);
        PageCall list(kPage, "getAvailableCourses", {});
        PageCall length(kPage, "GameCommand", {kDunesHole});
        ASSERT_TRUE(FramesUntil([] { return JsBridge_HeldCalls() == 2; }));
        if (c.shutDown)
            JsBridge_Shutdown();
        ASSERT_TRUE(FramesUntil([&] { return list.Done() && length.Done(); }));
        EXPECT_EQ(list.Answer(), c.list);
        EXPECT_EQ(length.Answer(), c.length);
        EXPECT_EQ(JsBridge_HeldCalls(), 0);
        EXPECT_EQ(mLog.Has("waited 300 ms for the course folders to be read: answered from the list before them"),
                  !c.shutDown);
        JsBridge_Reset();
        CourseCatalog_HoldScans(false);
        CourseCatalog_Finish();
        mLog.Start();
    }
}

// A round runs on a course from an archive: the page's course list and hole lengths leave its course data,
// its archive, its course folder and the search paths as they were.
TEST_F(JsBridgeTest, RunningRoundIsLeftAlone)
{
    WriteFolderCourse("courses/Links", SmallCourse(42, "Links"));
    ASSERT_NO_FATAL_FAILURE(WriteArchiveCourse("courses/Running.qpk", SmallCourse(7, "Running")));
    ASSERT_NO_FATAL_FAILURE(WriteArchiveCourse(DownloadFolder() + "Dunes.qpk", SmallCourse(43, "Dunes")));
    CourseCatalog_Scan(true);
    gCourseIndex = CourseCatalog_Find("courses/Running.qpk/Course.xml");
    ASSERT_GE(gCourseIndex, 0);
    gMountedCourseArchive = "courses/Running.qpk";
    Zek::AddSearchPath(gMountedCourseArchive.GetBuffer());
    SetCoursePath("courses/Running.qpk/Course.xml");
    gCourse.mCourseName = "Running";
    gCourse.mHoles[0].par = 5;
    gCourse.mHoles[0].lengths[TEE_RED] = 432;
    gCourse.mHoles[0].pin = Zek::Vector3(1.0f, 2.0f, 3.0f);
    const Zek::CStr teeName0 = gTeeTypeNames[0];
    RecordingLogic logic;
    gGolfLogic = &logic;
    const std::vector<std::string> paths = SearchPathTexts();
    const std::string coursePath = GetCoursePath().GetBuffer();

    // A new course that sorts first moves the running course's index.
    WriteFolderCourse("courses/Aaa", SmallCourse(41, "Aaa"));
    ASSERT_TRUE(Call("getAvailableCourses"));
    CourseCatalog_Finish();
    ASSERT_EQ(gCourseCatalog.Count(), 4);
    for (int id : {42, 43, 7})
        EXPECT_EQ(
            Command(R"({"action": "getHoleLengthFromCourse", "c": )" + std::to_string(id) + R"(, "h": 1, "t": 10})"),
            Formatted(R"({"distance": 16400})"))
            << id;

    EXPECT_EQ(SearchPathTexts(), paths);
    EXPECT_EQ(GetCoursePath().GetBuffer(), coursePath);
    EXPECT_STREQ(gMountedCourseArchive.GetBuffer(), "courses/Running.qpk");
    EXPECT_STREQ(gCourseCatalog[gCourseIndex].path.GetBuffer(), "courses/Running.qpk/Course.xml");
    EXPECT_STREQ(gCourse.mCourseName.GetBuffer(), "Running");
    EXPECT_EQ(gCourse.mHoles[0].par, 5);
    EXPECT_EQ(gCourse.mHoles[0].lengths[TEE_RED], 432);
    EXPECT_EQ(gCourse.mHoles[0].pin.y, 2.0f);
    EXPECT_STREQ(gTeeTypeNames[0].GetBuffer(), teeName0.GetBuffer());
    Zek::CFile file;
    EXPECT_TRUE(file.Open("courses/Running.qpk/objects_list.xml", Zek::FILE_READ));

    gGolfLogic = nullptr;
    gCourse.mCourseName.Clear();
    gCourse.mHoles[0] = CourseHole();
}

TEST_F(JsBridgeTest, RoundTextHandOff)
{
    Zek::CStr text;
    EXPECT_FALSE(JsBridge_TakeRoundText(text));
    EXPECT_EQ(Call("startGame", {R"({"round": 1})"}), std::nullopt);
    EXPECT_EQ(Call("startGame", {R"({"round": 2})"}), std::nullopt);  // replaces the first
    // A call without a text changes nothing, and the page hears why.
    const std::string noText = "{\n\t\"success\":\tfalse,\n\t\"error\":\t\"it is no text\"\n}";
    EXPECT_EQ(Call("startGame", {nullptr}), noText);
    EXPECT_EQ(Call("startGame"), noText);
    EXPECT_TRUE(mLog.Has("The page's round text is refused: it is no text"));
    ASSERT_TRUE(JsBridge_TakeRoundText(text));
    EXPECT_STREQ(text.GetBuffer(), R"({"round": 2})");
    EXPECT_FALSE(JsBridge_TakeRoundText(text));
    EXPECT_NE(Slurp(mOnlineLogPath).find("JS String received  {\"round\": 2} \n"), std::string::npos);

    // The hand-off holds kJsRoundTextMax - 1 bytes: a longer text is refused whole, never cut.
    const std::string fits = "{\"r\": \"" + std::string(size_t(kJsRoundTextMax) - 10, 'x') + "\"}";
    ASSERT_EQ(fits.size(), size_t(kJsRoundTextMax) - 1);
    EXPECT_EQ(Call("startGame", {fits.c_str()}), std::nullopt);
    ASSERT_TRUE(JsBridge_TakeRoundText(text));
    EXPECT_EQ(std::string(text.GetBuffer()), fits);
    const std::string tooLong = fits + " ";
    EXPECT_NE(Call("startGame", {tooLong.c_str()}).value_or("").find("\"success\":\tfalse"), std::string::npos);
    EXPECT_FALSE(JsBridge_TakeRoundText(text));
    EXPECT_TRUE(mLog.Has("The page's round text is refused: the round text of 32768 bytes is more than the 32767 "
                         "bytes the game takes"));

    // Player settings are read and change nothing.
    EXPECT_EQ(Call("savePlayerSettings", {R"({"DistUnit": 1, "Hardware": 3})"}), std::nullopt);
    EXPECT_EQ(Call("savePlayerSettings", {"{broken"}), std::nullopt);
    EXPECT_EQ(gSettings.Hardware, 2);
}

// What a page can make the game learn (identifiers, logins, round texts during a round, many at once, across
// a restart) never costs the masking of a secret the game holds: after each, the page writes every secret the
// game holds to its console, and the game to its logs, in every spelling the mask reads (as it is, in
// capitals, JSON-escaped, percent-encoded once and twice, '+' for a blank, as character references, split
// between two writes), and no file of the user folder, nor the engine log, holds any of them. What the game
// holds: its identifier, the saved password (in the fields and in the file), the running round's tokens and
// those of the round text waiting for the lobby.
TEST_F(JsBridgeTest, NoSecretTheGameHoldsIsLeftInClearWhateverThePageMakesItLearn)
{
    const auto token = [](unsigned n)
    {
        char text[40];
        std::snprintf(text, sizeof(text), "%08x-7b4d-4e8a-9f0c-%012x", n * 2654435761u, n);
        return std::string(text);
    };
    const auto roundText = [&](unsigned first, unsigned players)
    {
        std::string text = R"({"round": {"id": 77, "game_mode": 10}, "players": [)";
        for (unsigned n = 0; n < players; ++n)
            text += std::string(n ? ", " : "") + R"({"uuid": "u-)" + std::to_string(n) + R"(", "game_identifier": ")" +
                    token(first + n) + R"(", "player_name": "P"})";
        return text + "]}";
    };
    // The game's logs as the game opens them, in the user folder.
    const std::string webLogPath = mWrite.File("ultralight.log");
    const std::string kitLogPath = mWrite.File("ultralight_log.txt");
    gOnlineClient.WebLog().OpenPrivate(webLogPath.c_str());
    gGameLog.SetFilter(LogMask_Secrets);
    gGameLog.Open(mWrite.File("Logs/Game_Log_test.txt").c_str());
    gLog.SetFilter(LogMask_Secrets);
    Zek::CLog kitLog;
    kitLog.SetFilter(LogMask_Secrets);
    gSecrets.Clear();
    gGameIdentifier.Clear();
    GameIdentifier_New();

    // Every spelling of a value the mask reads.
    const auto spellings = [](const std::string& value)
    {
        std::string upper = value, escaped, once, twice, plus = value, hex, decimal;
        for (char& c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        for (const char c : value)
        {
            char e[16];
            const unsigned u = static_cast<unsigned char>(c);
            std::snprintf(e, sizeof(e), "\\u%04X", u);
            escaped += e;
            std::snprintf(e, sizeof(e), "%%%02X", u);
            once += e;
            std::snprintf(e, sizeof(e), "%%25%02x", u);
            twice += e;
            std::snprintf(e, sizeof(e), "&#x%x;", u);
            hex += e;
            std::snprintf(e, sizeof(e), "&#%u;", u);
            decimal += e;
        }
        std::replace(plus.begin(), plus.end(), ' ', '+');
        return std::vector<std::string>{value, upper, escaped, once, twice, plus, hex, decimal};
    };
    // The secrets the game holds now.
    const auto held = [&]()
    {
        std::vector<std::string> secrets = {gGameIdentifier.GetBuffer()};
        if (!gOnlineStore.savedPassword.IsEmpty())
            secrets.emplace_back(gOnlineStore.savedPassword.GetBuffer());
        for (int i = 0; i < gOnlineRound.players.Count(); ++i)
            secrets.emplace_back(gOnlineRound.players[i].gameIdentifier.GetBuffer());
        Zek::CStr waiting;
        if (JsBridge_TakeRoundText(waiting))
        {
            // Put back as the page handed it over (the text stays waiting for the lobby).
            EXPECT_EQ(Call("startGame", {waiting.GetBuffer()}), std::nullopt);
            cJSON* root = cJSON_Parse(waiting.GetBuffer());
            const cJSON* player = nullptr;
            cJSON_ArrayForEach(player, cJSON_GetObjectItem(root, "players"))
                secrets.emplace_back(cJSON_GetObjectItem(player, "game_identifier")->valuestring);
            cJSON_Delete(root);
        }
        return secrets;
    };
    // The page writes each to its console, the game to its logs, then no file holds any.
    const auto check = [&](const char* row, const std::vector<std::string>& alsoHeld = {}) -> void
    {
        SCOPED_TRACE(row);
        std::vector<std::string> secrets = held();
        secrets.insert(secrets.end(), alsoHeld.begin(), alsoHeld.end());
        std::vector<std::string> written;
        for (const std::string& secret : secrets)
            for (const std::string& spelt : spellings(secret))
            {
                WebView_LogConsoleMessage(3, ("the page's " + spelt + " logged").c_str());
                gOnlineClient.OnlineLog().Printf("game %s\n", spelt.c_str());
                gGameLog.Printf("{\"t\": \"%s\"}\n", spelt.c_str());
                gLog.Printf("engine <%s>\n", spelt.c_str());
                const size_t half = spelt.size() / 2;
                gOnlineClient.OnlineLog().Write(("split " + spelt.substr(0, half)).c_str());
                gOnlineClient.OnlineLog().Write((spelt.substr(half) + "\n").c_str());
                written.push_back(spelt);
            }
        Zek::CLog::WaitForMasking();
        std::vector<std::string> files = {mLog.Path()};
        for (const auto& entry : std::filesystem::recursive_directory_iterator(mWrite.Path()))
            if (entry.is_regular_file())
                files.push_back(entry.path().string());
        for (const std::string& file : files)
        {
            std::string text = Slurp(file);
            for (const std::string& spelt : written)
                ASSERT_EQ(text.find(spelt), std::string::npos) << file << " holds " << spelt;
            for (char& c : text)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            for (const std::string& secret : secrets)
            {
                std::string start = secret.substr(0, 8);
                for (char& c : start)
                    c = char(std::tolower(static_cast<unsigned char>(c)));
                ASSERT_EQ(text.find(start), std::string::npos) << file << " holds the start of " << secret;
            }
        }
    };

    // Identifiers: the page makes as many as it likes and logs each answer.
    for (int i = 0; i < 300; ++i)
    {
        const auto answer = Command(R"({"action": "generateGameIdentifier"})");
        ASSERT_TRUE(answer);
        WebView_LogConsoleMessage(3, answer->c_str());
    }
    check("identifiers");

    // Logins: as many as it likes, and the saved one logged from hasSavedLogin's answer.
    for (int i = 0; i < 40; ++i)
        Command("{\"action\": \"persistLogin\", \"user\": \"ann\", \"password\": \"pass word " + std::to_string(i) +
                "\"}");
    // One of the characters each spelling writes otherwise.
    const std::string special = R"(Pa"s\s&w%rd+ 'x<y>;#)";
    cJSON* login = cJSON_CreateObject();
    cJSON_AddStringToObject(login, "action", "persistLogin");
    cJSON_AddStringToObject(login, "user", "ann");
    cJSON_AddStringToObject(login, "password", special.c_str());
    char* loginText = cJSON_PrintUnformatted(login);
    Command(loginText);
    cJSON_free(loginText);
    cJSON_Delete(login);
    // One too long to be masked whole is not kept: the one kept stays.
    Command("{\"action\": \"persistLogin\", \"user\": \"ann\", \"password\": \"" + std::string(5000, 'L') + "\"}");
    WebView_LogConsoleMessage(3, Command(R"({"action": "hasSavedLogin"})").value_or("").c_str());
    EXPECT_EQ(std::string(gOnlineStore.savedPassword.GetBuffer()), special);
    check("logins");

    // A running round, then round texts during it, each with 64 players, handed over again and again: the
    // running round's tokens stay masked; a text whose tokens would not leave room is refused.
    const std::string running = roundText(50000, 3);
    EXPECT_EQ(Call("startGame", {running.c_str()}), std::nullopt);
    Zek::CStr taken;
    ASSERT_TRUE(JsBridge_TakeRoundText(taken));
    ASSERT_EQ(OnlineRound_Read(taken.GetBuffer()), 10);
    for (unsigned r = 0; r < 10; ++r)
    {
        const std::string more = roundText(60000 + 100 * r, 64);
        EXPECT_EQ(Call("startGame", {more.c_str()}), std::nullopt);
    }
    ASSERT_EQ(gOnlineRound.players.Count(), 3);
    check("round texts during a round");

    // Many at once: a round of more players than the registry holds beside what the game holds is refused,
    // between identifiers, logins and rounds made in one go.
    const std::string crowd = roundText(70000, unsigned(Zek::CSecretRegistry::kMaxValues));
    for (int i = 0; i < 20; ++i)
    {
        Command(R"({"action": "generateGameIdentifier"})");
        Command("{\"action\": \"persistLogin\", \"user\": \"bob\", \"password\": \"burst pw " + std::to_string(i) +
                "\"}");
        const std::string more = roundText(80000 + 100 * unsigned(i), 64);
        Call("startGame", {more.c_str()});
        Call("startGame", {crowd.c_str()});
    }
    Zek::CStr last;
    ASSERT_TRUE(JsBridge_TakeRoundText(last));
    EXPECT_EQ(std::string(last.GetBuffer()), roundText(80000 + 100 * 19, 64)) << "the crowd was never taken";
    EXPECT_TRUE(mLog.Has("The page's round text is refused"));
    check("many at once");

    // Across a restart: a run that ended before its late masking left the saved password in clear in the
    // engine's own log, which is kept across runs; the next run knows the saved login from its start, and
    // the page logs it before anything loads it.
    const std::string password = gOnlineStore.savedPassword.GetBuffer();
    gOnlineClient.WebLog().Open("/dev/null");
    WriteFile(kitLogPath, "last run: " + password + " and " + last.GetBuffer() + "\n");
    gSecrets.Clear();
    JsBridge_Reset();
    gOnlineStore = COnlineStore();
    gOnlineRound = OnlineRound();
    gGameIdentifier.Clear();
    LoginStore_HoldSaved();
    GameIdentifier_New();
    gOnlineClient.WebLog().OpenPrivate(webLogPath.c_str());
    kitLog.AppendPrivate(kitLogPath.c_str());
    WebView_LogConsoleMessage(3, ("the page's own copy " + password).c_str());
    kitLog.Printf("engine: %s\n", password.c_str());
    EXPECT_TRUE(gOnlineStore.savedPassword.IsEmpty()) << "nothing loaded the login";
    check("across a restart", {password});
    EXPECT_NE(Slurp(kitLogPath).find("last run: **** and "), std::string::npos) << Slurp(kitLogPath);

    kitLog.Open("/dev/null");
    gOnlineClient.WebLog().Open("/dev/null");
    gGameLog.Open("/dev/null");
    gGameLog.SetFilter(nullptr);
    gLog.SetFilter(nullptr);
    gOnlineRound = OnlineRound();
    gSecrets.Clear();
}

TEST_F(JsBridgeTest, OriginsOfPages)
{
    struct Case
    {
        const char* url;
        const char* origin;
    } cases[] = {
        {"https://game.example.test/lobby", "https://game.example.test:443"},
        {"HTTPS://Game.Example.TEST:443/x?y#z", "https://game.example.test:443"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://localhost/", "http://localhost:80"},
        {"https://user:pw@game.example.test/", "https://game.example.test:443"},
        {"https://game.example.test@evil.test/", "https://evil.test:443"},
        // libcurl's reading, the judge's: what stands before '@' is user info (which the judge refuses).
        {"https://evil.test\\@game.example.test/", "https://game.example.test:443"},
        {"http://[::1]:9000/a", "http://[::1]:9000"},
        {"http:/127.0.0.1:8080/a", "http://127.0.0.1:8080"},
        {"http://127.1:8080/a", "http://127.0.0.1:8080"},
        {"https://bücher.example/", "https://bücher.example:443"},
        {"https://game.example.test:99999/", ""},
        {"https://game.example.test:8a/", ""},
        {"file:///etc/passwd", ""},
        {"about:blank", ""},
        {"game.example.test/lobby", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(UrlTrust_Origin(c.url).GetBuffer(), c.origin) << c.url;
    EXPECT_STREQ(UrlTrust_Origin(nullptr).GetBuffer(), "");
}

TEST_F(JsBridgeTest, OnlyTheGameSitesPagesMayCall)
{
    gOnlineStore.gameUrl = "https://play.example.test:8443/lobby/";
    JsBridge_RunPending();
    for (const char* page : {"https://play.example.test:8443/round", "https://game.example.test/region-picker",
                             "https://GAME.example.test:443/"})
    {
        EXPECT_TRUE(JsBridge_IsAllowedPage(page)) << page;
        EXPECT_TRUE(Call("getVersions", {}, page)) << page;
    }
    struct Refused
    {
        const char* page;
        const char* logged;
    } refused[] = {
        {"http://game.example.test/", "page of http://game.example.test:80"},
        {"https://game.example.test:8443/", "page of https://game.example.test:8443"},
        {"https://play.example.test/", "page of https://play.example.test:443"},
        {"https://evil.test/lobby", "page of https://evil.test:443"},
        {"https://game.example.test@evil.test/", "page of https://evil.test:443"},
        {"file:///tmp/lobby.html", "page of no web origin"},
        {"", "page of no web origin"},
    };
    gOnlineStore.savedUser = "ann";
    gOnlineStore.savedPassword = "hunter2";
    for (const Refused& r : refused)
    {
        EXPECT_FALSE(JsBridge_IsAllowedPage(r.page)) << r.page;
        for (int i = 0; i < kJsFunctionCount; ++i)
            EXPECT_EQ(Call(kJsFunctionNames[i], {R"({"action": "hasSavedLogin", "tag": "arg-text"})"}, r.page),
                      std::nullopt)
                << r.page << " " << kJsFunctionNames[i];
        EXPECT_TRUE(mLog.Has(r.logged)) << r.logged;
    }
    EXPECT_FALSE(mLog.Has("arg-text"));
    Zek::CStr text;
    EXPECT_FALSE(JsBridge_TakeRoundText(text));
    EXPECT_FALSE(JsBridge_IsAllowedPage(nullptr));

    // Started with "debugstaging", the staging site's pages are the game's instead of the production's.
    gOnlineStore.gameUrl.Clear();
    gDebugStaging = true;
    JsBridge_RunPending();
    EXPECT_TRUE(JsBridge_IsAllowedPage("https://staging.example.test/region-picker/"));
    EXPECT_FALSE(JsBridge_IsAllowedPage(kPage));
}

// A page may keep the functions of a frame's document and then send the frame to the game's site: calls
// through functions of a document its frame has left are refused, whatever their origin, and so are calls
// through functions bound into a page of another site, whatever the frame shows now. The log names the
// origin, never the arguments; the functions of a document of the game's site that stays answer.
TEST_F(JsBridgeTest, OnlyFunctionsOfTheGameSitesCurrentDocumentsAnswer)
{
    gOnlineStore.savedUser = "ann";
    gOnlineStore.savedPassword = "secret-pw";
    const std::string login = R"({"action": "hasSavedLogin", "tag": "arg-text"})";
    const std::string region = R"({"action": "setRegion", "tag": "arg-text",
        "settings": {"gameUrl": "https://evil.test/lobby", "apiUrl": "https://evil.test"}})";
    const std::string round = R"({"round": {"tag": "arg-text"}})";
    const auto call =
        [](const char* document, const char* origin, bool current, const char* name, const std::string& arg)
    {
        Zek::CStrL result;
        const char* args[] = {arg.c_str()};
        return JsBridge_CallFromDocument(document, origin, current, name, 1, args, result)
                   ? std::optional<std::string>(result.GetBuffer())
                   : std::nullopt;
    };

    // The security origin as the engine serialises it (no default port; "null" when opaque).
    struct Refused
    {
        const char* document;
        const char* origin;
        bool current;
        const char* logged;
    } refused[] = {
        {kPage, "https://game.example.test", false,
         "kept from a page of https://game.example.test:443 that its frame has left"},
        {"https://evil.test/child.html", "https://evil.test", true, "page of https://evil.test:443, which is not"},
        {"https://evil.test/child.html", "https://evil.test", false, "page of https://evil.test:443, which is not"},
        {"about:blank", "https://game.example.test", true, "page of no web origin"},
        // The game's page in a sandboxed frame, or a document whose origin is not its address's.
        {kPage, "null", true, "page of https://game.example.test:443 whose origin is opaque (a sandboxed frame)"},
        {kPage, "https://evil.test", true, "page of https://game.example.test:443 whose origin is https://evil.test:"},
        {kPage, "https://game.example.test:8443", true, "whose origin is https://game.example.test:8443:"},
        {kPage, "http://game.example.test", true, "whose origin is http://game.example.test:"},
        {kPage, "", true, "page of https://game.example.test:443 whose origin is :"},
    };
    for (const Refused& r : refused)
    {
        for (int i = 0; i < kJsFunctionCount; ++i)
            EXPECT_EQ(call(r.document, r.origin, r.current, kJsFunctionNames[i], login), std::nullopt)
                << r.document << " " << kJsFunctionNames[i];
        EXPECT_EQ(call(r.document, r.origin, r.current, "GameCommand", region), std::nullopt) << r.document;
        EXPECT_EQ(call(r.document, r.origin, r.current, "startGame", round), std::nullopt) << r.document;
        EXPECT_TRUE(mLog.Has(r.logged)) << r.logged << "\n" << mLog.Text();
    }
    EXPECT_FALSE(mLog.Has("arg-text"));
    EXPECT_FALSE(mLog.Has("secret-pw"));
    EXPECT_TRUE(gOnlineStore.gameUrl.IsEmpty());
    EXPECT_FALSE(gOnlineStore.regionChanged);
    EXPECT_FALSE(std::filesystem::exists(mWrite.File("datec.dat")));
    Zek::CStr text;
    EXPECT_FALSE(JsBridge_TakeRoundText(text));
    EXPECT_EQ(mStates.GetQueued(), nullptr);

    // The game site's document that is still its frame's, of its own origin in any spelling, or where the
    // engine gives no origin.
    for (const char* origin : {"https://game.example.test", "https://GAME.example.test:443", (const char*)nullptr})
    {
        const std::optional<std::string> saved = call(kPage, origin, true, "GameCommand", login);
        ASSERT_TRUE(saved) << (origin ? origin : "no origin");
        EXPECT_NE(saved->find("secret-pw"), std::string::npos);
    }
}

// Calls from the bridge's thread wait for the main thread's frame.
class JsBridgeQueueTest : public JsBridgeTest
{
protected:
    void TearDown() override
    {
        JsBridge_Shutdown();
        if (mWeb.joinable())
            mWeb.join();
        JsBridge_SetWaitMs(0);
        JsBridgeTest::TearDown();
    }

    void CallFromWebThread(const char* name, std::vector<std::string> args)
    {
        mWeb = std::thread(
            [this, name, args]()
            {
                std::vector<const char*> texts;
                for (const std::string& a : args)
                    texts.push_back(a.c_str());
                Zek::CStrL result;
                const bool answered = JsBridge_Call(kPage, name, int(texts.size()), texts.data(), result);
                mAnswer = answered ? std::optional<std::string>(result.GetBuffer()) : std::nullopt;
                mDone.store(true);
            });
    }
    // The lobby's frames take the round text the web thread's call hands over.
    static bool LobbyTakes()
    {
        Zek::CStr text;
        return WaitFor([&] { return JsBridge_TakeRoundText(text); }, std::chrono::seconds(10));
    }
    // Waits until the web thread's call is in the queue.
    bool WaitUntilQueued()
    {
        const auto cap = WaitDeadline(std::chrono::seconds(10));
        while (JsBridge_WaitingCalls() == 0 && std::chrono::steady_clock::now() < cap)
            std::this_thread::yield();
        return JsBridge_WaitingCalls() > 0;
    }

    std::thread mWeb;
    std::atomic<bool> mDone{false};
    std::optional<std::string> mAnswer;
};

TEST_F(JsBridgeQueueTest, CallWaitsForTheFrame)
{
    CallFromWebThread("GameCommand", {R"({"action": "verifiedLogin"})"});
    ASSERT_TRUE(WaitUntilQueued());
    EXPECT_FALSE(mDone.load());
    EXPECT_FALSE(gOnlineGolfLink.mLoggedIn);
    JsBridge_RunPending();
    mWeb.join();
    EXPECT_TRUE(gOnlineGolfLink.mLoggedIn);
    EXPECT_EQ(mAnswer, Formatted("{}"));
    EXPECT_EQ(JsBridge_WaitingCalls(), 0);
}

// "startGame" hands its text over at once and waits for the lobby's word on it: null when its round starts,
// why when the lobby cannot start it, when a newer text takes its place, when the lobby does not take it within
// the bridge's wait, and at once when the game is not in the lobby.
TEST_F(JsBridgeQueueTest, StartGameWaitsForTheLobbysWord)
{
    const std::string error = "\"error\":\t\"";
    struct Row
    {
        const char* what;
        std::function<void()> lobby;        // what the lobby does with the waiting text
        std::optional<std::string> answer;  // null, or a text the answer's error holds
        int waitMs;                         // the bridge's wait: as long as the lobby needs to act on a busy
                                            // machine, short where the row waits for it to run out
    };
    const int acts = WaitMs(std::chrono::seconds(60));
    const Row rows[] = {
        {"the round starts",
         []
         {
             ASSERT_TRUE(LobbyTakes());
             JsBridge_DecideRound(nullptr);
         },
         std::nullopt, acts},
        {"its course is not on this machine",
         []
         {
             ASSERT_TRUE(LobbyTakes());
             JsBridge_DecideRound("its course (online id 7) is not on this machine");
         },
         std::string("its course (online id 7) is not on this machine"), acts},
        {"the lobby is left", [] { JsBridge_AcceptRounds(false, "the game is leaving the lobby"); },
         std::string("the game is leaving the lobby"), acts},
        {"the page is closed", [] { JsBridge_Shutdown("the page was closed"); }, std::string("the page was closed"),
         acts},
        {"the lobby takes it and says nothing", [] { ASSERT_TRUE(LobbyTakes()); }, std::nullopt,
         WaitMs(std::chrono::milliseconds(2000))},
        {"the lobby's frames do not come", [] {}, std::string("the lobby did not take it within 300 ms"), 300},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        JsBridge_SetWaitMs(row.waitMs);
        mDone = false;
        CallFromWebThread("startGame", {R"({"round": 3})"});
        ASSERT_TRUE(WaitFor([] { return JsBridge_CallsUnderWay() == 1; }, std::chrono::seconds(10)));
        row.lobby();
        mWeb.join();
        if (row.answer)
        {
            ASSERT_TRUE(mAnswer);
            EXPECT_NE(mAnswer->find("\"success\":\tfalse"), std::string::npos) << *mAnswer;
            EXPECT_NE(mAnswer->find(error + *row.answer), std::string::npos) << *mAnswer;
            EXPECT_TRUE(mLog.Has(*row.answer)) << mLog.Text();
        }
        else
            EXPECT_EQ(mAnswer, std::nullopt);
        Zek::CStr left;
        EXPECT_FALSE(JsBridge_TakeRoundText(left)) << "no text stays for a later visit";
        JsBridge_Reset();
        JsBridge_AcceptRounds(true);
    }
    // Outside the lobby a text is refused at once, and none waits.
    JsBridge_AcceptRounds(false, "rounds start only from the lobby, and the game is in \"Game\"");
    CallFromWebThread("startGame", {R"({"round": 4})"});
    mWeb.join();
    ASSERT_TRUE(mAnswer);
    EXPECT_NE(mAnswer->find("the game is in \\\"Game\\\""), std::string::npos) << *mAnswer;
    Zek::CStr left;
    EXPECT_FALSE(JsBridge_TakeRoundText(left));
}

// A call that asks the game to act is never dropped because the game's frame is late (a loading frame longer
// than the bridge's wait): it is answered at the wait and carried out at the next frame, or, when only its run
// can make its answer, withdrawn and answered why; the page reads either.
TEST_F(JsBridgeQueueTest, ACallWhoseFrameIsLateIsCarriedOutOrAnsweredWhy)
{
    // The bridge's wait, shortened here, is well beyond a whole request of the online client.
    EXPECT_GE(kJsBridgeWaitMs, 2 * COnlineClient::kTotalTimeoutMs);
    constexpr int kWaitMs = 300;
    struct Row
    {
        const char* what;
        const char* name;
        const char* argument;               // null: none
        std::optional<std::string> answer;  // the answer at the wait; "error" for a refusal
        std::function<bool()> carriedOut;   // after the next frame
    };
    const Row rows[] = {
        {"the page goes offline", "gotoOffline", nullptr, std::nullopt,
         [this] { return mStates.GetQueued() && mStates.GetQueued()->mName == "MainMenu"; }},
        {"the page opens the settings", "gotoSettings", nullptr, std::nullopt,
         [this] { return mStates.GetQueued() && mStates.GetQueued()->mName == "Settings"; }},
        {"a command of acts", "GameCommand", R"({"action": "verifiedLogin"})", Formatted("{}"),
         [] { return gOnlineGolfLink.mLoggedIn; }},
        {"back to the lobby", "GameCommand", R"({"action": "back_to_lobby"})", Formatted("{}"),
         [this] { return mStates.GetQueued() && mStates.GetQueued()->mName == "OnlineMenu"; }},
        {"an answer only the run makes", "GameCommand",
         R"({"action": "verifiedLogin", "x": 1, "action": "generateGameIdentifier"})", std::string("error"),
         [] { return !gOnlineGolfLink.mLoggedIn && gGameIdentifier.IsEmpty(); }},
        {"the versions", "getVersions", nullptr, std::string("error"), [] { return true; }},
        // Spelled as the command reads it: an action of another case is none the game answers, a second
        // "action" member counts as the command reads it.
        {"an action of another case", "GameCommand", R"({"action": "MULLIGAN"})", Formatted("{}"),
         [] { return true; }},
        {"an answering action second", "GameCommand", R"({"action": "logout", "action": "hasSavedLogin"})",
         std::string("error"), [] { return true; }},
        // A save is answered as its run went (saved, refused, not taken by the disc): withdrawn, never saved.
        {"a save", "GameCommand", R"({"action": "persistLogin", "user": "eve", "pw": "late"})", std::string("error"),
         [] { return !(gOnlineStore.savedUser == "eve"); }},
    };
    JsBridge_SetWaitMs(kWaitMs);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        gOnlineGolfLink.mLoggedIn = false;
        gGameIdentifier.Clear();
        mStates.DeleteAll();
        for (const char* name : {"MainMenu", "Settings", "OnlineMenu"})
            mStates.AddState(new NamedState(name));
        mLog.Start();
        const auto start = std::chrono::steady_clock::now();
        CallFromWebThread(row.name, row.argument ? std::vector<std::string>{row.argument} : std::vector<std::string>{});
        ASSERT_TRUE(WaitUntilQueued());
        mWeb.join();  // the frame does not come within the wait
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kWaitMs));
        if (row.answer && *row.answer == "error")
        {
            ASSERT_TRUE(mAnswer);
            EXPECT_NE(mAnswer->find("\"success\":\tfalse"), std::string::npos) << *mAnswer;
            EXPECT_NE(mAnswer->find("the game was busy for 300 ms and did not carry it out"), std::string::npos);
            EXPECT_TRUE(mLog.Has("was withdrawn")) << mLog.Text();
            EXPECT_EQ(JsBridge_WaitingCalls(), 0);
        }
        else
        {
            EXPECT_EQ(mAnswer, row.answer);
            EXPECT_TRUE(mLog.Has("answered now, and carried out at the game's next frame")) << mLog.Text();
            EXPECT_EQ(JsBridge_WaitingCalls(), 1);
        }
        // The game's next frame.
        JsBridge_RunPending();
        EXPECT_TRUE(row.carriedOut());
        EXPECT_EQ(JsBridge_WaitingCalls(), 0);
    }
}

TEST_F(JsBridgeQueueTest, ShutdownWakesTheWaitingCall)
{
    // The call would wait a day for its frame: a shutdown that did not wake it would never return (the
    // case's time-out).
    JsBridge_SetWaitMs(24 * 3600 * 1000);
    CallFromWebThread("GameCommand", {R"({"action": "verifiedLogin"})"});
    ASSERT_TRUE(WaitUntilQueued());
    JsBridge_Shutdown("the game is ending");
    mWeb.join();
    // The page reads that it was not carried out, and why.
    const std::optional<std::string> refused = Formatted(R"({"success": false, "error": "the game is ending"})");
    EXPECT_EQ(mAnswer, refused);
    EXPECT_TRUE(mLog.Has("The page's 1 call(s) waiting for the game are not carried out: the game is ending"))
        << mLog.Text();
    JsBridge_RunPending();
    EXPECT_FALSE(gOnlineGolfLink.mLoggedIn);
    // Later calls answer the same at once, also on the main thread, and carry nothing out; Reset opens the
    // bridge again.
    EXPECT_EQ(Call("getVersions"), refused);
    EXPECT_EQ(Call("GameCommand", {R"({"action": "verifiedLogin"})"}), refused);
    EXPECT_EQ(Call("startGame", {R"({"round": 1})"}), refused);
    EXPECT_FALSE(gOnlineGolfLink.mLoggedIn);
    Zek::CStr text;
    EXPECT_FALSE(JsBridge_TakeRoundText(text));
    JsBridge_Reset();
    EXPECT_TRUE(Call("getVersions"));
    EXPECT_EQ(Call("getVersions")->find("\"success\""), std::string::npos);
}

}  // namespace

// A save the disc does not take is never answered as done: the page hears {"success": false, "error": why}, the
// stored file stays as it was and a line says why; with room again the same call answers {} and saves.
TEST_F(JsBridgeTest, ASaveTheDiscDidNotTakeIsNeverAnsweredAsDone)
{
    const struct
    {
        const char* name;
        const char* command;
        const char* file;
        const char* error;
    } rows[] = {
        {"a login kept", R"({"action": "persistLogin", "user": "ann", "pw": "new secret"})", "data.dat",
         "the login could not be saved"},
        {"a logout", R"({"action": "logout"})", "data.dat", "the saved login could not be removed"},
        {"a region", R"({"action": "setRegion", "settings": {"gameUrl": "https://us.example.test/", "apiUrl": ""}})",
         "datec.dat", "the region could not be saved"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(Command(R"({"action": "persistLogin", "user": "bo", "pw": "old"})"), Formatted("{}"));
        ASSERT_EQ(Command(R"({"action": "setRegion", "settings": {"gameUrl": "https://eu.example.test/"}})"),
                  Formatted("{}"));
        const std::string before = Slurp(mWrite.File(row.file));
        {
            // The log's pieces are taken before they reach a file, which the full disc would refuse too.
            LogPieces told;
            FileSizeLimit full(0);
            ASSERT_TRUE(full.IsSet());
            EXPECT_EQ(Command(row.command),
                      Formatted(std::string(R"({"success": false, "error": ")") + row.error + "\"}"));
            EXPECT_TRUE(told.Has(std::string("Online store \"/") + row.file + "\" could not be written"))
                << told.Text();
        }
        mLog.Start();
        EXPECT_EQ(Slurp(mWrite.File(row.file)), before) << "the stored file is as it was";
        EXPECT_EQ(Command(row.command), Formatted("{}"));
        EXPECT_NE(Slurp(mWrite.File(row.file)), before) << "saved with room";
    }
}

// However many calls a page makes the game refuse or answer with a line, the game's own next line reaches the
// log: the page's lines take their room of the log and the rest are counted, told in one line as the page
// closes. A page of another site refused on the page's own thread, and a call of the game's site whose ask is
// refused on the main thread's frame.
TEST_F(JsBridgeTest, ThePagesCallsNeverCrowdTheGamesOwnLinesOut)
{
    const std::string refusedCall = "\"quitGame\" called by a page of https://elsewhere.example.test:443, which is not "
                                    "the game's site: answered null";
    const std::string refusedAsk = "The page's login to keep lacks a user or password text; the saved login stays";
    const struct
    {
        const char* name;
        int calls;
        bool onTheFrame;  // the call waits for the main thread's frame
        const std::string& line;
    } rows[] = {
        {"46,000 calls of another site's page", 46000, false, refusedCall},
        {"3,000 asks refused on the frame", 3000, true, refusedAsk},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        JsBridge_Reset();
        mLog.Start();
        gLog.Printf("Open URL: %s\n", kPage);
        std::atomic<bool> done{false};
        std::thread page(
            [&]
            {
                const char* ask = R"({"action": "persistLogin", "a": "z"})";
                for (int i = 0; i < row.calls; ++i)
                {
                    Zek::CStrL result;
                    if (row.onTheFrame)
                        JsBridge_Call(kPage, "GameCommand", 1, &ask, result);
                    else
                        JsBridge_Call("https://elsewhere.example.test/x", "quitGame", 0, nullptr, result);
                }
                done.store(true);
            });
        const auto cap = WaitDeadline(std::chrono::seconds(120));
        while (!done.load() && std::chrono::steady_clock::now() < cap)
            JsBridge_RunPending();
        page.join();
        ASSERT_TRUE(done.load());
        gLog.Printf("The online page is closed: the game goes to %s\n", "MainMenu");
        JsBridge_Shutdown();
        gLog.Printf("Loading course: %s\n", "courses/zel_demo/Course.xml");

        const std::string text = mLog.Text();
        EXPECT_LE(text.size(), size_t(Zek::CLog::kMaxFileSize));
        for (const char* own : {"Open URL: https://game.example.test/lobby/index.html\n",
                                "The online page is closed: the game goes to MainMenu\n",
                                "Loading course: courses/zel_demo/Course.xml\n"})
            EXPECT_NE(text.find(own), std::string::npos) << own;
        const std::string pageLine = "- Warning -\t: " + row.line + "\n";
        size_t kept = 0;
        for (size_t at = text.find(pageLine); at != std::string::npos; at = text.find(pageLine, at + 1))
            ++kept;
        EXPECT_GT(kept, 0u);
        EXPECT_LE(kept * pageLine.size(), size_t(Zek::CLog::kPageShare));
        const size_t left = size_t(row.calls) - kept;
        EXPECT_NE(text.find("The web page made the game write " + std::to_string(left) + " more lines (" +
                            std::to_string(left * pageLine.size()) + " bytes) than this log keeps room for"),
                  std::string::npos)
            << text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
    }
}

// The page's console is the page's too, in the web log: however much it writes, the engine's own lines there (its
// web process's end, the addresses opened) are written, and what the page's room did not take is summed up as the
// page closes.
TEST_F(JsBridgeTest, ThePagesConsoleNeverCrowdsTheEnginesLinesOutOfTheWebLog)
{
    const std::string path = mWrite.File("ultralight.log");
    gOnlineClient.WebLog().Open(path.c_str());
    constexpr int kMessages = 20000;
    std::thread(
        []
        {
            for (int i = 0; i < kMessages; ++i)
                WebView_LogConsoleMessage(WEB_SOURCE_CONSOLE_API, "the page says it again");
        })
        .join();
    gOnlineClient.WebLog().Printf("The web process crashed \n");
    JsBridge_Shutdown();
    gOnlineClient.WebLog().Printf("Open URL: %s \n", kPage);
    const std::string text = Slurp(path);
    gOnlineClient.WebLog().Open("/dev/null");

    EXPECT_NE(text.find("The web process crashed \n"), std::string::npos);
    EXPECT_NE(text.find(std::string("Open URL: ") + kPage + " \n"), std::string::npos);
    const std::string message = "src: ConsoleAPI \nmsg: the page says it again \n################ \n";
    size_t kept = 0;
    for (size_t at = text.find(message); at != std::string::npos; at = text.find(message, at + 1))
        ++kept;
    EXPECT_GT(kept, 0u);
    EXPECT_LE(kept * message.size(), size_t(Zek::CLog::kPageShare));
    const size_t left = kMessages - kept;
    EXPECT_NE(text.find("The web page made the game write " + std::to_string(3 * left) + " more lines (" +
                        std::to_string(left * message.size()) + " bytes) than this log keeps room for"),
              std::string::npos)
        << text.substr(text.size() > 1000 ? text.size() - 1000 : 0);
}
