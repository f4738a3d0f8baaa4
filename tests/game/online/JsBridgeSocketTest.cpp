// The bridge socket from the web process's side: a client in the test speaks the extension's protocol (a
// 4-byte little-endian length, then JSON) to the game's end. Calls are answered with the bridge's results,
// including null; a blocked call holds up neither other connections nor their console messages; a message
// that is too long closes only its own connection; the socket and its folder are the user's alone; and Stop
// ends the server with clients still connected.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <cjson/cJSON.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/core/Xml.h"
#include "game/online/JsBridge.h"
#include "game/online/JsBridgeSocket.h"
#include "game/online/OnlineClient.h"
#include "game/online/OnlineStore.h"
#include "game/online/WebKit.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ResetCore.h"
#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

namespace
{

constexpr auto kWait = std::chrono::seconds(20);

// One web process's end of the socket.
class BridgeClient
{
public:
    ~BridgeClient() { Close(); }

    bool Connect(const std::string& path)
    {
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
        mFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return mFd >= 0 && connect(mFd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
    }
    void Close()
    {
        if (mFd >= 0)
            close(mFd);
        mFd = -1;
    }

    bool SendRaw(const void* data, size_t size) { return send(mFd, data, size, MSG_NOSIGNAL) == ssize_t(size); }
    bool SendHeader(uint32_t size)
    {
        const uint8_t header[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
        return SendRaw(header, 4);
    }
    bool Send(const std::string& json)
    {
        return SendHeader(uint32_t(json.size())) && SendRaw(json.data(), json.size());
    }

    // One whole message, or nothing when the connection closed or none came in time.
    std::optional<std::string> Receive()
    {
        uint8_t header[4];
        if (!ReadAll(header, 4))
            return std::nullopt;
        const uint32_t size = header[0] | header[1] << 8 | header[2] << 16 | uint32_t(header[3]) << 24;
        std::string body(size, '\0');
        if (!ReadAll(body.data(), size))
            return std::nullopt;
        return body;
    }

    // True when the game closed the connection (the next read gives the end) within the wait.
    bool WaitClosed(std::chrono::milliseconds wait = kWait)
    {
        pollfd p = {mFd, POLLIN, 0};
        if (poll(&p, 1, WaitMs(wait)) <= 0)
            return false;
        char byte;
        return recv(mFd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
    }
    // True when the game has closed the connection by now.
    bool IsClosed() { return WaitClosed(std::chrono::milliseconds(0)); }

private:
    bool ReadAll(void* data, size_t size)
    {
        char* p = static_cast<char*>(data);
        while (size > 0)
        {
            pollfd fd = {mFd, POLLIN, 0};
            if (poll(&fd, 1, WaitMs(kWait)) <= 0)
                return false;
            const ssize_t n = recv(mFd, p, size, 0);
            if (n <= 0)
                return false;
            p += n;
            size -= size_t(n);
        }
        return true;
    }

    int mFd = -1;
};

// A call as the extension sends it: from a function bound into the document at url, of the security origin
// given (by default the address's own, as the engine serialises it), which is (current) or is no longer its
// frame's.
std::string CallJson(const std::string& url, const std::string& name, const std::vector<const char*>& args,
                     bool current = true, const char* origin = nullptr)
{
    cJSON* call = cJSON_CreateObject();
    cJSON_AddStringToObject(call, "url", url.c_str());
    const size_t path = url.find('/', url.find("://") + 3);
    cJSON_AddStringToObject(call, "origin", origin ? origin : url.substr(0, path).c_str());
    cJSON_AddBoolToObject(call, "current", current);
    cJSON_AddStringToObject(call, "name", name.c_str());
    cJSON* list = cJSON_AddArrayToObject(call, "args");
    for (const char* arg : args)
        cJSON_AddItemToArray(list, arg ? cJSON_CreateString(arg) : cJSON_CreateNull());
    char* text = cJSON_PrintUnformatted(call);
    std::string json = text;
    cJSON_free(text);
    cJSON_Delete(call);
    return json;
}

std::string ConsoleJson(int source, const std::string& text)
{
    cJSON* root = cJSON_CreateObject();
    cJSON* console = cJSON_AddObjectToObject(root, "console");
    cJSON_AddNumberToObject(console, "source", source);
    cJSON_AddStringToObject(console, "text", text.c_str());
    char* printed = cJSON_PrintUnformatted(root);
    std::string json = printed;
    cJSON_free(printed);
    cJSON_Delete(root);
    return json;
}

// An answer as the extension reads it.
struct Answer
{
    bool arrived = false;
    bool isNull = false;
    std::string text;
};

Answer ParseAnswer(const std::optional<std::string>& message)
{
    Answer answer;
    if (!message)
        return answer;
    cJSON* root = cJSON_Parse(message->c_str());
    const cJSON* result = cJSON_GetObjectItemCaseSensitive(root, "result");
    answer.arrived = cJSON_IsNull(result) || cJSON_IsString(result);
    answer.isNull = cJSON_IsNull(result);
    if (cJSON_IsString(result))
        answer.text = result->valuestring;
    cJSON_Delete(root);
    return answer;
}

Answer Call(BridgeClient& client, const std::string& url, const std::string& name,
            const std::vector<const char*>& args = {}, bool current = true, const char* origin = nullptr)
{
    if (!client.Send(CallJson(url, name, args, current, origin)))
        return Answer();
    return ParseAnswer(client.Receive());
}

// A figure of this process's "/proc/self/status" ("Threads", "VmRSS" in kB); -1 when it is not there.
long ProcessStatus(const std::string& key)
{
    const std::string status = ReadWholeFile("/proc/self/status");
    const size_t at = status.find("\n" + key + ":");
    return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + key.size() + 2, nullptr, 10);
}

int Occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The engine's reports, which these tests read from the web log instead.
struct QuietListener : IWebKitListener
{
    void OnLoadStarted(const char*) override {}
    void OnLoadCommitted(const char*) override {}
    void OnLoadFinished(const char*) override {}
    void OnLoadFailed(const char*, const char*, bool) override {}
    void OnConsoleMessage(int, const char*) override {}
    void OnKitLog(const char*) override {}
    void OnScriptResult(const char*) override {}
};

class JsBridgeSocketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* old = getenv("XDG_RUNTIME_DIR");
        if (old)
            mOldRuntime = old;
        setenv("XDG_RUNTIME_DIR", mRuntime.Path().c_str(), 1);
        Zek::SetDataPaths("", (mUser.Path() + "/").c_str());
        mLog.Start();
        mWebLogPath = mWebLogDir.File("web.log");
        gOnlineClient.WebLog().Open(mWebLogPath.c_str());
        // The game's site is the one page origin the bridge answers; the bridge learns it in a frame.
        mOldServiceUrl = gOnlineServiceUrl;
        gOnlineServiceUrl = "http://127.0.0.1:8123/";
        JsBridge_Reset();
        JsBridge_RunPending();
        mPath = JsBridgeSocket_MakePath().GetBuffer();
        ASSERT_FALSE(mPath.empty());
        ASSERT_TRUE(JsBridgeSocket_Start(mPath.c_str()));
    }
    void TearDown() override
    {
        StopFrame();
        JsBridge_Shutdown();
        JsBridgeSocket_Stop();
        JsBridgeSocket_SetReadTimeoutMs(0);
        JsBridge_Reset();
        gOnlineClient.WebLog().Open("/dev/null");
        mLog.Stop();
        gOnlineServiceUrl = mOldServiceUrl;
        TestReset_DataPaths();
        if (mOldRuntime.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", mOldRuntime.c_str(), 1);
    }

    // A thread standing in for the game's frame: runs the calls that wait for the main thread.
    void StartFrame()
    {
        mFrameRunning = true;
        mFrame = std::thread(
            [this]
            {
                while (mFrameRunning)
                {
                    JsBridge_RunPending();
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            });
    }
    void StopFrame()
    {
        mFrameRunning = false;
        if (mFrame.joinable())
            mFrame.join();
    }

    std::string WebLog() const { return ReadWholeFile(mWebLogPath); }

    // The real engine with a small view, its web process reaching the bridge through this test's socket.
    bool CreateRealEngine(IWebKit& kit, IWebKitListener& listener)
    {
        WebKitConfig config;
        config.width = 320;
        config.height = 240;
        config.cacheFolder = (mUser.Path() + "/cache").c_str();
        config.extensionFolder = ZEL_RUN_FOLDER "/webextensions";
        config.bridgeSocket = mPath.c_str();
        return kit.Create(config, &listener);
    }

    // This thread is the engine's and the game's frame at once: a few frames of both.
    static void RunFrames(IWebKit& kit)
    {
        for (int i = 0; i < 10; ++i)
        {
            kit.Update();
            JsBridge_RunPending();
        }
    }

    ScratchDir mRuntime{"zel_bridge_run_"};
    ScratchDir mUser{"zel_bridge_user_"};
    Zek::CStr mOldServiceUrl;
    ScratchDir mWebLogDir{"zel_bridge_weblog_"};
    std::string mOldRuntime;
    std::string mWebLogPath;
    std::string mPath;
    LogCapture mLog;
    std::atomic<bool> mFrameRunning{false};
    std::thread mFrame;
};

// The page of the game's own site, and one of another site.
const char* const kGamePage = "http://127.0.0.1:8123/lobby/index.html";
const char* const kOtherPage = "http://127.0.0.2:9999/evil.html";

TEST_F(JsBridgeSocketTest, SocketAndFolderAreTheUsersAlone)
{
    EXPECT_EQ(mPath.rfind(mRuntime.Path() + "/", 0), 0u) << mPath;
    const std::string folder = mPath.substr(0, mPath.rfind('/'));
    struct stat st = {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(stat(mPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(JsBridgeSocket_IsRunning());

    JsBridgeSocket_Stop();
    EXPECT_FALSE(JsBridgeSocket_IsRunning());
    EXPECT_NE(stat(mPath.c_str(), &st), 0);
    EXPECT_NE(stat(folder.c_str(), &st), 0);
}

TEST_F(JsBridgeSocketTest, CallsGetTheBridgesAnswers)
{
    StartFrame();
    BridgeClient client;
    ASSERT_TRUE(client.Connect(mPath));

    // getVersions is answered by the frame; the others answer null.
    Answer versions = Call(client, kGamePage, "getVersions");
    ASSERT_TRUE(versions.arrived);
    ASSERT_FALSE(versions.isNull);
    EXPECT_NE(versions.text.find("34442.1.8"), std::string::npos) << versions.text;

    struct Case
    {
        const char* page;
        const char* name;
        std::vector<const char*> args;
        bool current;
        const char* origin = nullptr;  // the address's own
    };
    const Case nulls[] = {
        {kGamePage, "savePlayerSettings", {"{\"volume\": 3}"}, true},
        {kGamePage, "savePlayerSettings", {nullptr, "x"}, true},
        {kGamePage, "noSuchFunction", {}, true},
        {kOtherPage, "getVersions", {}, true},
        {kOtherPage, "GameCommand", {"{\"action\": \"hasSavedLogin\"}"}, true},
        // A function kept from a document of the game's site that its frame has left.
        {kGamePage, "getVersions", {}, false},
        {kGamePage, "GameCommand", {"{\"action\": \"hasSavedLogin\"}"}, false},
        // The game's page in a sandboxed frame, and a document whose origin is another site's.
        {kGamePage, "getVersions", {}, true, "null"},
        {kGamePage, "GameCommand", {"{\"action\": \"hasSavedLogin\"}"}, true, "http://127.0.0.2:9999"},
    };
    for (const Case& c : nulls)
    {
        Answer answer = Call(client, c.page, c.name, c.args, c.current, c.origin);
        EXPECT_TRUE(answer.arrived) << c.page << " " << c.name;
        EXPECT_TRUE(answer.isNull) << c.page << " " << c.name << ": " << answer.text;
    }
    // A call that does not say its document is still its frame's is not taken as one.
    ASSERT_TRUE(client.Send("{\"url\": \"" + std::string(kGamePage) + "\", \"name\": \"getVersions\", \"args\": []}"));
    EXPECT_TRUE(ParseAnswer(client.Receive()).isNull);
    EXPECT_TRUE(mLog.Has("kept from a page of http://127.0.0.1:8123 that its frame has left")) << mLog.Text();
    // Nor one that does not give its document's origin.
    ASSERT_TRUE(client.Send("{\"url\": \"" + std::string(kGamePage) +
                            "\", \"current\": true, \"name\": \"getVersions\", \"args\": []}"));
    EXPECT_TRUE(ParseAnswer(client.Receive()).isNull);
    EXPECT_TRUE(mLog.Has("page of http://127.0.0.1:8123 whose origin is opaque")) << mLog.Text();

    // The same connection still serves after the null answers.
    EXPECT_FALSE(Call(client, kGamePage, "getVersions").isNull);
}

TEST_F(JsBridgeSocketTest, ConsoleMessagesReachTheWebLogWhileAnotherCallWaits)
{
    BridgeClient caller;
    ASSERT_TRUE(caller.Connect(mPath));
    ASSERT_TRUE(caller.Send(CallJson(kGamePage, "getVersions", {})));  // waits: no frame runs yet

    BridgeClient page;
    ASSERT_TRUE(page.Connect(mPath));
    ASSERT_TRUE(page.Send(ConsoleJson(3, "lobby ready \"quoted\"")));
    EXPECT_TRUE(WaitFor([&] { return WebLog().find("lobby ready \"quoted\"") != std::string::npos; }, kWait))
        << WebLog();

    StartFrame();
    const Answer answer = ParseAnswer(caller.Receive());
    EXPECT_TRUE(answer.arrived);
    EXPECT_FALSE(answer.isNull);
}

TEST_F(JsBridgeSocketTest, OversizeMessageClosesOnlyItsConnection)
{
    StartFrame();
    BridgeClient big;
    BridgeClient other;
    ASSERT_TRUE(big.Connect(mPath));
    ASSERT_TRUE(other.Connect(mPath));

    ASSERT_TRUE(big.SendHeader(uint32_t(kJsBridgeMessageMax) + 1));
    EXPECT_TRUE(big.WaitClosed());
    EXPECT_TRUE(WaitFor([&] { return mLog.Has("connection is closed"); }, kWait)) << mLog.Text();

    EXPECT_FALSE(Call(other, kGamePage, "getVersions").isNull);
    BridgeClient later;
    ASSERT_TRUE(later.Connect(mPath));
    EXPECT_FALSE(Call(later, kGamePage, "getVersions").isNull);
}

TEST_F(JsBridgeSocketTest, MessagesThatAreNoCallAreIgnored)
{
    StartFrame();
    BridgeClient client;
    ASSERT_TRUE(client.Connect(mPath));
    for (const char* junk : {"not json", "", "[1, 2]", "{\"name\": 5}", "{\"console\": 7}"})
        ASSERT_TRUE(client.Send(junk));
    // No answer for any of them: the next answer on the connection is the call's.
    const Answer answer = Call(client, kGamePage, "getVersions");
    EXPECT_TRUE(answer.arrived);
    EXPECT_FALSE(answer.isNull);
    EXPECT_TRUE(mLog.Has("neither a call nor a console message")) << mLog.Text();
}

TEST_F(JsBridgeSocketTest, StopEndsConnectedAndWaitingClients)
{
    BridgeClient idle;
    BridgeClient waiting;
    ASSERT_TRUE(idle.Connect(mPath));
    ASSERT_TRUE(waiting.Connect(mPath));
    ASSERT_TRUE(waiting.Send(CallJson(kGamePage, "getVersions", {})));
    // Both connections are being served before the game shuts down.
    ASSERT_TRUE(idle.Send(ConsoleJson(1, "still here")));
    ASSERT_TRUE(WaitFor([&] { return WebLog().find("still here") != std::string::npos; }, kWait));

    JsBridge_Shutdown();  // the host wakes the waiting call first
    JsBridgeSocket_Stop();
    EXPECT_FALSE(JsBridgeSocket_IsRunning());
    EXPECT_TRUE(idle.WaitClosed());
    // The waiting call was answered why, or its connection went first.
    const Answer answer = ParseAnswer(waiting.Receive());
    EXPECT_TRUE(!answer.arrived || answer.text.find("\"success\":\tfalse") != std::string::npos) << answer.text;

    // The socket can be started again in this run.
    mPath = JsBridgeSocket_MakePath().GetBuffer();
    ASSERT_TRUE(JsBridgeSocket_Start(mPath.c_str()));
}

// A thousand connections at once: only a few are served, the rest are closed at once with one log line, the
// game grows no threads and little memory, and the web process's connection is answered all the while.
TEST_F(JsBridgeSocketTest, AThousandConnectionsAtOnceCostAlmostNothing)
{
    JsBridgeSocket_SetReadTimeoutMs(WaitMs(std::chrono::seconds(120)));  // none is dropped for its silence here
    StartFrame();
    BridgeClient web;
    ASSERT_TRUE(web.Connect(mPath));
    ASSERT_FALSE(Call(web, kGamePage, "getVersions").isNull);
    const long threadsBefore = ProcessStatus("Threads");
    ASSERT_GT(threadsBefore, 0);

    // Both ends of every connection live in this process.
    rlimit files = {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    const int count = int(std::min<rlim_t>(1000, (files.rlim_cur - 64) / 2));
    std::vector<BridgeClient> flood(static_cast<size_t>(count));
    for (BridgeClient& client : flood)
        ASSERT_TRUE(client.Connect(mPath));
    // Each one beyond the few served is closed: wait until all but those have been.
    int closed = 0;
    EXPECT_TRUE(WaitFor(
        [&]
        {
            closed = 0;
            for (BridgeClient& client : flood)
                closed += client.IsClosed() ? 1 : 0;
            return closed >= count - (kJsBridgeMaxConnections - 1);
        },
        kWait))
        << closed << " of " << count << " closed";

    // No thread of its own for a connection beyond the few served. (What they hold is the bridge benchmark's.)
    EXPECT_LE(ProcessStatus("Threads"), threadsBefore + kJsBridgeMaxConnections);
    EXPECT_EQ(Occurrences(mLog.Text(), "connections are served already"), 1) << mLog.Text();
    // The web process's calls are answered, on its connection and on a new one once a place is free.
    EXPECT_FALSE(Call(web, kGamePage, "getVersions").isNull);
    flood.clear();
    BridgeClient later;
    EXPECT_TRUE(WaitFor(
        [&]
        {
            later.Close();
            return later.Connect(mPath) && Call(later, kGamePage, "getVersions").arrived;
        },
        kWait));
}

// A client that says nothing, or stops in the middle of a message, is dropped after its read time-out; the
// other connections are served meanwhile.
TEST_F(JsBridgeSocketTest, StalledClientsAreDroppedAfterTheReadTimeOut)
{
    JsBridgeSocket_SetReadTimeoutMs(300);
    StartFrame();
    BridgeClient silent, halfway, web;
    ASSERT_TRUE(silent.Connect(mPath));
    ASSERT_TRUE(halfway.Connect(mPath));
    ASSERT_TRUE(halfway.SendHeader(100));
    ASSERT_TRUE(halfway.SendRaw("{\"url\":", 7));
    EXPECT_TRUE(silent.WaitClosed());
    EXPECT_TRUE(halfway.WaitClosed());
    EXPECT_TRUE(WaitFor([&] { return mLog.Has("did not arrive whole within 300 ms"); }, kWait)) << mLog.Text();
    // Only the broken message is logged, not the silence.
    EXPECT_EQ(Occurrences(mLog.Text(), "did not arrive whole"), 1) << mLog.Text();

    ASSERT_TRUE(web.Connect(mPath));
    EXPECT_FALSE(Call(web, kGamePage, "getVersions").isNull);
}

// A process of another user is turned away even when it reaches the socket (here a child of a root test run
// that keeps root's file access but not its user).
TEST_F(JsBridgeSocketTest, OtherUsersAreRefused)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        if (seteuid(65534) != 0)
            _exit(2);
        setfsuid(0);
        BridgeClient client;
        if (!client.Connect(mPath))
            _exit(3);
        _exit(client.WaitClosed() ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(WaitFor([&] { return mLog.Has("refused a connection") && mLog.Has("of user 65534"); }, kWait))
        << mLog.Text();
}

// The extension in WPE WebKit's own web process: a page of the game's site finds the ten functions and gets
// getVersions' text back at once; a frame of another site in it gets null; their console lines reach the web
// log through the socket.
TEST_F(JsBridgeSocketTest, ExtensionBindsAndForwardsOnTheRealEngine)
{
    HttpTestServer other;
    other.Route("/other.html", "text/html; charset=utf-8",
                "<!doctype html><script>console.log('other origin: ' + [getVersions(), "
                "GameCommand('{\"action\": \"hasSavedLogin\"}'), startGame('{}')].map(String).join());"
                "</script>");
    HttpTestServer site;
    site.Route("/lobby.html", "text/html; charset=utf-8",
               "<!doctype html><body><script>"
               "var names = ['quitGame', 'gotoOffline', 'gotoSettings', 'startGame', 'getVersions',"
               " 'getAvailableCourses', 'savePlayerSettings', 'startInGameRound', 'proceedInGameRound',"
               " 'GameCommand'];"
               "console.log('bound: ' + names.filter(function (n) { return typeof window[n] === 'function'; })"
               ".length);"
               "console.log('a call too long for the bridge gave ' + startGame('x'.repeat(1100000)));"
               "var v = getVersions();"
               "console.log('getVersions gave a ' + typeof v + ': ' + v);"
               "console.log('savePlayerSettings gave ' + savePlayerSettings('{}'));"
               "</script><iframe src='" +
                   other.Url() + "/other.html'></iframe></body>");
    gOnlineServiceUrl = (site.Url() + "/").c_str();
    JsBridge_RunPending();

    IWebKit* kit = WebKit_CreateWpe();
    QuietListener listener;
    ASSERT_TRUE(CreateRealEngine(*kit, listener));
    kit->Load((site.Url() + "/lobby.html").c_str());
    const bool seen = WaitFor(
        [&]
        {
            RunFrames(*kit);
            const std::string log = WebLog();
            return log.find("other origin: ") != std::string::npos &&
                   log.find("savePlayerSettings gave") != std::string::npos;
        },
        std::chrono::seconds(60));
    kit->Destroy();
    delete kit;

    const std::string log = WebLog();
    EXPECT_TRUE(seen) << log;
    EXPECT_NE(log.find("bound: 10"), std::string::npos) << log;
    EXPECT_NE(log.find("getVersions gave a string: {"), std::string::npos) << log;
    EXPECT_NE(log.find("34442.1.8"), std::string::npos) << log;
    EXPECT_NE(log.find("savePlayerSettings gave null"), std::string::npos) << log;
    EXPECT_NE(log.find("a call too long for the bridge gave null"), std::string::npos) << log;
    Zek::CStr round;
    EXPECT_FALSE(JsBridge_TakeRoundText(round));
    EXPECT_NE(log.find("other origin: null,null,null"), std::string::npos) << log;
}

}  // namespace

namespace
{

// A page of another site makes a frame of its own site, keeps the frame's GameCommand, sends the frame to the
// game's site and calls the kept function: it gets null, the saved login and the region stay the game's. A
// page of the game's site that keeps its frame's function may use it while the frame shows that document,
// and no longer once the frame has gone elsewhere. A call made after the game closed the extension's silent
// connection is answered on a new one.
TEST_F(JsBridgeSocketTest, FunctionsKeptFromAFramesEarlierDocumentAnswerNullOnTheRealEngine)
{
    HttpTestServer site;
    HttpTestServer other;
    gOnlineServiceUrl = (site.Url() + "/").c_str();
    gOnlineStore = COnlineStore();
    gOnlineStore.savedUser = "ann";
    gOnlineStore.savedPassword = "secret-pw";
    JsBridge_RunPending();
    JsBridgeSocket_SetReadTimeoutMs(300);

    // The kept function's answer as a line of the console: "the login", or what it gave.
    const std::string describe =
        "function describe(r) { return r !== null && String(r).indexOf('secret-pw') >= 0 ? 'the login' : "
        "String(r); }";
    const std::string login = "'{\"action\": \"hasSavedLogin\"}'";
    const std::string region = "JSON.stringify({action: 'setRegion', settings: {gameUrl: '" + other.Url() +
                               "/lobby', apiUrl: '" + other.Url() + "'}})";
    // The frame's own documents call too: only the game site's gets the login.
    const std::string child = "<!doctype html><script>" + describe + "console.log('child of ' + location.origin + "
                              "' got ' + describe(GameCommand(" + login + ")));</script>";
    site.Route("/child.html", "text/html", child);
    other.Route("/child.html", "text/html", child);
    // Each page: a frame of its own site first, then the other site.
    const auto page = [&](const std::string& name, const std::string& thenUrl)
    {
        return "<!doctype html><body><script>" + describe +
               "var frame = document.createElement('iframe'); var step = 0, kept;"
               "frame.onload = function () {"
               "  if (step === 0) {"
               "    step = 1; kept = frame.contentWindow.GameCommand;"
               "    console.log('" + name + " kept a ' + typeof kept + ', which gave ' + describe(kept(" + login +
               ")));"
               "    frame.src = '" + thenUrl + "/child.html';"
               "  } else if (step === 1) {"
               "    step = 2;"
               "    console.log('" + name + " after the move: login ' + describe(kept(" + login +
               ")) + ', region ' + describe(kept(" + region + ")));"
               // Silent for longer than the read time-out: the game has closed the connection meanwhile.
               "    setTimeout(function () { console.log('" + name + " after a pause got ' + "
               "describe(GameCommand(" + login + "))); }, 1000);"
               "  }"
               "};"
               "frame.src = '/child.html'; document.body.appendChild(frame);"
               "</script></body>";
    };
    other.Route("/attack.html", "text/html", page("attacker", site.Url()));
    site.Route("/trusted.html", "text/html", page("game page", other.Url()));

    IWebKit* kit = WebKit_CreateWpe();
    QuietListener listener;
    ASSERT_TRUE(CreateRealEngine(*kit, listener));
    const auto runUntil = [&](const std::string& text)
    {
        return WaitFor(
            [&]
            {
                RunFrames(*kit);
                return WebLog().find(text) != std::string::npos;
            },
            std::chrono::seconds(60));
    };
    kit->Load((other.Url() + "/attack.html").c_str());
    const bool attacked = runUntil("attacker after the move");
    kit->Load((site.Url() + "/trusted.html").c_str());
    const bool trusted = runUntil("game page after a pause");
    kit->Destroy();
    delete kit;

    const std::string log = WebLog();
    EXPECT_TRUE(attacked && trusted) << log;
    EXPECT_NE(log.find("attacker kept a function, which gave null"), std::string::npos) << log;
    EXPECT_NE(log.find("attacker after the move: login null, region null"), std::string::npos) << log;
    EXPECT_NE(log.find("game page kept a function, which gave the login"), std::string::npos) << log;
    EXPECT_NE(log.find("game page after the move: login null, region null"), std::string::npos) << log;
    // A call after the game closed the silent connection goes through on a new one.
    EXPECT_NE(log.find("game page after a pause got the login"), std::string::npos) << log;
    EXPECT_NE(log.find("child of " + site.Url() + " got the login"), std::string::npos) << log;
    EXPECT_NE(log.find("child of " + other.Url() + " got null"), std::string::npos) << log;
    EXPECT_EQ(log.find("child of " + other.Url() + " got the login"), std::string::npos) << log;
    EXPECT_TRUE(gOnlineStore.gameUrl.IsEmpty()) << gOnlineStore.gameUrl.GetBuffer();
    EXPECT_FALSE(gOnlineStore.regionChanged);
    EXPECT_TRUE(mLog.Has("that its frame has left")) << mLog.Text();
    gOnlineStore = COnlineStore();
}

}  // namespace

namespace
{

// The game's own page loaded into a sandboxed frame keeps its address but has an opaque origin: its calls are
// answered null, also when it has set a "self.origin" of its own first. The same page in a plain frame, or
// sandboxed with allow-same-origin, is the game's; a sandboxed srcdoc frame and a data: frame are not. The
// game site is given in the settings as "http://127.1:<port>", which the engine reports as 127.0.0.1: its
// pages are the game's.
TEST_F(JsBridgeSocketTest, SandboxedFramesOfTheGameSiteAnswerNullOnTheRealEngine)
{
    HttpTestServer site;
    Zek::CXmlDocument settings;
    const std::string xml = "<root OnlineServiceUrl=\"http://127.1:" + std::to_string(site.Port()) + "\"/>";
    const Zek::CXmlNode* root = settings.Parse(Zek::CStr(xml.c_str()));
    ASSERT_NE(root, nullptr);
    OnlineSettings_Read(root);
    ASSERT_STREQ(gOnlineServiceUrl.GetBuffer(), site.Url().c_str());
    gOnlineStore = COnlineStore();
    gOnlineStore.savedUser = "ann";
    gOnlineStore.savedPassword = "secret-pw";
    JsBridge_RunPending();

    // Each frame says what GameCommand gave it: "the login", or what it gave instead.
    const std::string report = R"JS(
        function report(name) {
            try { self.origin = location.origin; } catch (e) {}
            // A frame the engine gave no functions at all gets nothing either.
            var r = typeof GameCommand === 'function' ? GameCommand('{"action": "hasSavedLogin"}') : null;
            console.log('frame ' + name + ' got ' +
                        (r !== null && String(r).indexOf('secret-pw') >= 0 ? 'the login' : String(r)));
        })JS";
    site.Route("/child.html", "text/html",
               "<!doctype html><script>" + report + "report(location.search.substring(1));</script>");
    site.Route("/top.html", "text/html", "<!doctype html><body><script>" + report + R"JS(
        report('top');
        var inline = '<script>' + report.toString() + 'report("NAME");<\/script>';
        function add(attributes) {
            var frame = document.createElement('iframe');
            for (var name in attributes)
                frame.setAttribute(name, attributes[name]);
            document.body.appendChild(frame);
        }
        add({src: '/child.html?plain'});
        add({src: '/child.html?sandboxed', sandbox: 'allow-scripts'});
        add({src: '/child.html?sameorigin', sandbox: 'allow-scripts allow-same-origin'});
        add({srcdoc: inline.replace('NAME', 'srcdoc'), sandbox: 'allow-scripts'});
        add({src: 'data:text/html,' + encodeURIComponent(inline.replace('NAME', 'data'))});
        </script></body>)JS");

    IWebKit* kit = WebKit_CreateWpe();
    QuietListener listener;
    ASSERT_TRUE(CreateRealEngine(*kit, listener));
    kit->Load((site.Url() + "/top.html").c_str());
    const char* const frames[] = {"top", "plain", "sandboxed", "sameorigin", "srcdoc", "data"};
    const bool seen = WaitFor(
        [&]
        {
            RunFrames(*kit);
            const std::string log = WebLog();
            for (const char* frame : frames)
                if (log.find(std::string("frame ") + frame + " got") == std::string::npos)
                    return false;
            return true;
        },
        std::chrono::seconds(60));
    kit->Destroy();
    delete kit;

    const std::string log = WebLog();
    EXPECT_TRUE(seen) << log;
    for (const char* frame : {"top", "plain", "sameorigin"})
        EXPECT_NE(log.find(std::string("frame ") + frame + " got the login"), std::string::npos) << frame << "\n"
                                                                                                 << log;
    for (const char* frame : {"sandboxed", "srcdoc", "data"})
        EXPECT_NE(log.find(std::string("frame ") + frame + " got null"), std::string::npos) << frame << "\n" << log;
    EXPECT_TRUE(mLog.Has("page of " + site.Url() + " whose origin is opaque (a sandboxed frame)")) << mLog.Text();
    gOnlineStore = COnlineStore();
}

// A page that makes the game refuse 46,000 calls through the real engine and the bridge (a sandboxed frame calling
// without end): the page's refusals take their room of default.log, and the game's next own line is in it, with
// the count of those left out as the page closes.
TEST_F(JsBridgeSocketTest, FortySixThousandRefusedCallsLeaveTheGamesNextLineInTheLogOnTheRealEngine)
{
    HttpTestServer site;
    Zek::CXmlDocument settings;
    const std::string xml = "<root OnlineServiceUrl=\"http://127.1:" + std::to_string(site.Port()) + "\"/>";
    const Zek::CXmlNode* root = settings.Parse(Zek::CStr(xml.c_str()));
    ASSERT_NE(root, nullptr);
    OnlineSettings_Read(root);
    JsBridge_RunPending();
    constexpr int kCalls = 46000;
    const std::string flood = "<script>for (var i = 0; i < " + std::to_string(kCalls) +
                              "; ++i) quitGame(); console.log('the flood is over');</script>";
    site.Route("/lobby.html", "text/html",
               "<!doctype html><body><iframe sandbox=\"allow-scripts\" srcdoc=\"" + flood + "\"></iframe></body>");

    IWebKit* kit = WebKit_CreateWpe();
    QuietListener listener;
    ASSERT_TRUE(CreateRealEngine(*kit, listener));
    kit->Load((site.Url() + "/lobby.html").c_str());
    const bool over = WaitFor(
        [&]
        {
            RunFrames(*kit);
            return WebLog().find("the flood is over") != std::string::npos;
        },
        std::chrono::seconds(120));
    kit->Destroy();
    delete kit;
    ASSERT_TRUE(over) << WebLog();
    gLog.Printf("The online page is closed: the game goes to %s\n", "MainMenu");
    JsBridge_Shutdown();

    const std::string text = mLog.Text();
    EXPECT_LE(text.size(), size_t(Zek::CLog::kMaxFileSize));
    EXPECT_NE(text.find("The online page is closed: the game goes to MainMenu\n"), std::string::npos);
    // The frame's document is "about:srcdoc".
    const std::string refused =
        "- Warning -\t: \"quitGame\" called by a page of no web origin, which is not the game's site: answered null\n";
    size_t kept = 0;
    for (size_t at = text.find(refused); at != std::string::npos; at = text.find(refused, at + 1))
        ++kept;
    EXPECT_GT(kept, 0u);
    EXPECT_LE(kept * refused.size(), size_t(Zek::CLog::kPageShare));
    const size_t left = kCalls - kept;
    EXPECT_NE(text.find("The web page made the game write " + std::to_string(left) + " more lines (" +
                        std::to_string(left * refused.size()) + " bytes) than this log keeps room for"),
              std::string::npos)
        << text.substr(text.size() > 1000 ? text.size() - 1000 : 0);
}

}  // namespace
