// The game's HTML engine on WPE WebKit, for real: pages served on loopback are loaded, painted into frames,
// clicked and typed into, and scripts are evaluated in them. Every kit call is made on a web thread of the
// test's own, as the host makes them; no display is needed.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "game/online/DownloadWorker.h"
#include "game/online/JsBridgeLimits.h"
#include "game/online/OnlineStore.h"
#include "game/online/WebKit.h"
#include "tests/game/online/WebProcesses.h"
#include "tests/support/Built.h"
#include "tests/support/FullDisk.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

namespace
{

// The engine stores a download it is allowed to in the user's download folder (or his home folder): both
// point into a folder of this program's own, set before GLib first reads them, so nothing reaches the real
// ones and the test can see what was written. The engine's own data folders go beside it.
struct PrivateHome
{
    std::string root, home, xdg;
    PrivateHome()
    {
        char pattern[] = "/tmp/zel_wpe_home_XXXXXX";
        root = mkdtemp(pattern) ? pattern : "/tmp";
        home = root + "/home";
        xdg = root + "/xdg";
        std::filesystem::create_directories(home + "/Downloads");
        std::filesystem::create_directories(xdg);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DOWNLOAD_DIR", (home + "/Downloads").c_str(), 1);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            setenv(name, xdg.c_str(), 1);
    }
    ~PrivateHome()
    {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
    // Every file under the home folder, and every file anywhere here named as the test's downloads.
    std::vector<std::string> Written() const
    {
        std::vector<std::string> files;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(root, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        {
            if (it->is_directory())
                continue;
            const std::string path = it->path().string();
            const std::string name = it->path().filename().string();
            if (path.rfind(home, 0) == 0 || name.find("qpk") != std::string::npos ||
                name.find("run.sh") != std::string::npos)
                files.push_back(path);
        }
        return files;
    }
};
PrivateHome gPrivateHome;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr auto kCap = std::chrono::seconds(30);

// A block of a known colour, a button that recolours it, an input field, and a record of the keys, the
// buttons and the scroll position the page saw, read back through scripts. Tall enough to scroll.
const char* const kPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><style>
body { margin: 0; background: transparent; height: 3000px; }
#block { position: absolute; left: 100px; top: 50px; width: 200px; height: 100px; background: rgb(255, 0, 0); }
#go { position: absolute; left: 400px; top: 300px; width: 120px; height: 60px; }
#field { position: absolute; left: 400px; top: 420px; width: 300px; height: 30px; }
</style></head><body>
<div id="block"></div>
<button id="go">Go</button>
<input id="field" type="text">
<script>
window.keys = [];
window.buttons = [];
window.dragButtons = [];
document.addEventListener('keydown', e => window.keys.push(e.key));
document.addEventListener('mousedown', e => window.buttons.push(e.button));
document.addEventListener('mousemove', e => { if (e.buttons) window.dragButtons.push(e.buttons); });
document.getElementById('go').addEventListener('click',
    () => { document.getElementById('block').style.background = 'rgb(0, 0, 255)'; });
</script>
</body></html>)";

class Recorder : public IWebKitListener
{
public:
    void OnLoadStarted(const char* url) override { started.push_back(url); }
    void OnLoadCommitted(const char* url) override { committed.push_back(url); }
    void OnLoadFinished(const char* url) override { finished.push_back(url); }
    void OnLoadFailed(const char* url, const char* error, bool broken) override
    {
        (broken ? interrupted : failed).push_back(std::string(url) + " " + error);
    }
    void OnErrorStatus(const char* url, int status) override
    {
        statuses.push_back(std::string(url) + " " + std::to_string(status));
    }
    void OnDocumentReady(const char* url) override { ready.push_back(url); }
    void OnDocumentReplaced(const char* url) override { replaced.push_back(url); }
    void OnViewGone(const char* why) override { gone.push_back(why); }
    void OnConsoleMessage(int, const char* text) override { console.push_back(text); }
    void OnKitLog(const char* text) override
    {
        std::printf("kit: %s", text);
        kitLog.push_back(text);
    }
    void OnScriptResult(const char* text) override { results.push_back(text); }

    std::vector<std::string> started, committed, finished, failed, interrupted, console, kitLog, results;
    std::vector<std::string> statuses, ready, gone, replaced;
};

// Runs the kit's work until done() holds or the cap passes; true when it held.
bool Pump(IWebKit& kit, const std::function<bool()>& done)
{
    const auto end = WaitDeadline(kCap);
    while (std::chrono::steady_clock::now() < end)
    {
        kit.Update();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::string Evaluate(IWebKit& kit, Recorder& recorder, const std::string& script)
{
    const size_t before = recorder.results.size();
    kit.Evaluate(script.c_str());
    if (!Pump(kit, [&] { return recorder.results.size() > before; }))
        return "<no result>";
    return recorder.results[before];
}

// Waits for a script's result to become the wanted text (the page handles input asynchronously).
bool EvaluatesTo(IWebKit& kit, Recorder& recorder, const std::string& script, const std::string& wanted)
{
    const auto end = WaitDeadline(kCap);
    std::string last;
    while (std::chrono::steady_clock::now() < end)
    {
        last = Evaluate(kit, recorder, script);
        if (last == wanted)
            return true;
    }
    ADD_FAILURE() << script << " gave \"" << last << "\", wanted \"" << wanted << "\"";
    return false;
}

struct Pixel
{
    uint8_t b, g, r, a;
};

// Takes frames until one has the wanted colour at (x, y); the last frame seen stays in pixels.
bool FrameShows(IWebKit& kit, int x, int y, Pixel wanted, Pixel& seen)
{
    return Pump(kit,
                [&]
                {
                    WebKitFrame frame;
                    if (!kit.TakeFrame(frame))
                        return false;
                    EXPECT_EQ(frame.width, kWidth);
                    EXPECT_EQ(frame.height, kHeight);
                    EXPECT_GE(frame.stride, frame.width * 4);
                    if (x >= frame.width || y >= frame.height)
                        return false;
                    const uint8_t* p = frame.pixels + size_t(y) * size_t(frame.stride) + size_t(x) * 4;
                    seen = {p[0], p[1], p[2], p[3]};
                    return seen.b == wanted.b && seen.g == wanted.g && seen.r == wanted.r && seen.a == wanted.a;
                });
}

std::string Describe(Pixel p)
{
    return "BGRA " + std::to_string(p.b) + "," + std::to_string(p.g) + "," + std::to_string(p.r) + "," +
           std::to_string(p.a);
}

// The engine has run in this process: it stays with that thread, which a child made with fork does not have.
bool gEngineRan = false;

// A thread of its own that runs what it is handed, one job at a time, until the program ends.
class WebThread
{
public:
    static WebThread& Get()
    {
        gEngineRan = true;
        static WebThread thread;
        return thread;
    }
    void Run(const std::function<void()>& job)
    {
        std::unique_lock<std::mutex> hold(mLock);
        mJob = &job;
        mDone = false;
        mWake.notify_all();
        mWake.wait(hold, [&] { return mDone; });
    }
    ~WebThread()
    {
        {
            std::lock_guard<std::mutex> hold(mLock);
            mQuit = true;
            mWake.notify_all();
        }
        mThread.join();
    }

private:
    WebThread()
        : mThread(
              [this]
              {
                  std::unique_lock<std::mutex> hold(mLock);
                  while (true)
                  {
                      mWake.wait(hold, [&] { return mQuit || mJob; });
                      if (mQuit)
                          return;
                      const std::function<void()>* job = mJob;
                      hold.unlock();
                      (*job)();
                      hold.lock();
                      mJob = nullptr;
                      mDone = true;
                      mWake.notify_all();
                  }
              })
    {
    }
    std::mutex mLock;
    std::condition_variable mWake;
    const std::function<void()>* mJob = nullptr;
    bool mDone = false;
    bool mQuit = false;
    std::thread mThread;
};

class WebKitWpeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mServer.AnswerFile(kPage, "Content-Type: text/html\r\n");
        mServer.AnswerFile(kPage, "Content-Type: text/html\r\n");
        mConfig.width = kWidth;
        mConfig.height = kHeight;
        mConfig.cacheFolder = (mScratch.Path() + "/cache").c_str();
    }

    // Runs body on the web thread and waits for it. WebKit stays with the first thread that used it, so
    // the cases of this program share one web thread, as a run of the game has one.
    void OnWebThread(const std::function<void()>& body) { WebThread::Get().Run(body); }

    // Creates the kit and loads the test page until it has finished loading.
    bool Open(IWebKit& kit, Recorder& recorder)
    {
        if (!kit.Create(mConfig, &recorder))
            return false;
        kit.Load(mServer.Url().append("/lobby.html").c_str());
        return Pump(kit, [&] { return !recorder.finished.empty() || !recorder.failed.empty(); }) &&
               recorder.failed.empty();
    }

    ScratchDir mScratch{"wpe"};
    HttpTestServer mServer;
    WebKitConfig mConfig;
};

TEST_F(WebKitWpeTest, PaintsThePageAndAClickChangesIt)
{
    OnWebThread(
        [&]
        {
            IWebKit* kit = WebKit_CreateWpe();
            Recorder recorder;
            ASSERT_TRUE(Open(*kit, recorder));
            EXPECT_EQ(recorder.committed.size(), 1u);
            EXPECT_EQ(recorder.finished.front(), mServer.Url() + "/lobby.html");

            Pixel seen{};
            EXPECT_TRUE(FrameShows(*kit, 200, 100, {0, 0, 255, 255}, seen)) << Describe(seen);
            // The page has no background: the view is see-through where nothing is drawn.
            EXPECT_TRUE(FrameShows(*kit, 20, 20, {0, 0, 0, 0}, seen)) << Describe(seen);

            kit->MouseMove(460, 330, WEB_BUTTON_NONE);
            kit->MouseDown(460, 330, WEB_BUTTON_LEFT);
            kit->MouseUp(460, 330, WEB_BUTTON_LEFT);
            EXPECT_TRUE(FrameShows(*kit, 200, 100, {255, 0, 0, 255}, seen)) << Describe(seen);

            kit->Destroy();
            delete kit;
        });
}

TEST_F(WebKitWpeTest, ButtonsAndDragsArriveAsThePageKnowsThem)
{
    OnWebThread(
        [&]
        {
            IWebKit* kit = WebKit_CreateWpe();
            Recorder recorder;
            ASSERT_TRUE(Open(*kit, recorder));
            kit->MouseDown(50, 500, WEB_BUTTON_RIGHT);
            kit->MouseMove(60, 510, WEB_BUTTON_RIGHT);
            kit->MouseUp(60, 510, WEB_BUTTON_RIGHT);
            kit->MouseDown(50, 500, WEB_BUTTON_LEFT);
            kit->MouseMove(70, 520, WEB_BUTTON_LEFT);
            kit->MouseUp(70, 520, WEB_BUTTON_LEFT);
            // DOM numbering: 0 left, 2 right; held buttons as a mask: 1 left, 2 right.
            EXPECT_TRUE(EvaluatesTo(*kit, recorder, "window.buttons.join(',')", "2,0"));
            EXPECT_TRUE(EvaluatesTo(*kit, recorder, "window.dragButtons.join(',')", "2,1"));

            // A positive turn scrolls down the page. WebKit now and then drops the first wheel event after a
            // load (the page never sees it), so turns are given until one lands.
            bool scrolled = false;
            for (int turn = 0; turn < 5 && !scrolled; ++turn)
            {
                kit->Scroll(0, 120);
                const auto end = WaitDeadline(std::chrono::seconds(3));
                while (!scrolled && std::chrono::steady_clock::now() < end)
                    scrolled = Evaluate(*kit, recorder, "String(window.scrollY > 0)") == "true";
            }
            EXPECT_TRUE(scrolled);
            kit->Destroy();
            delete kit;
        });
}

TEST_F(WebKitWpeTest, KeysAndTypedTextReachThePage)
{
    struct KeyCase
    {
        uint32_t keysym;
        const char* key;  // KeyboardEvent.key
    };
    const KeyCase keys[] = {
        {0xff1b, "Escape"},     {0xffff, "Delete"},    {0xff51, "ArrowLeft"}, {0xff52, "ArrowUp"},
        {0xff53, "ArrowRight"}, {0xff54, "ArrowDown"}, {0xff50, "Home"},      {0xff57, "End"},
        {0xff08, "Backspace"},  {0xff09, "Tab"},       {0xff0d, "Enter"},
    };
    OnWebThread(
        [&]
        {
            IWebKit* kit = WebKit_CreateWpe();
            Recorder recorder;
            ASSERT_TRUE(Open(*kit, recorder));
            std::string wanted;
            for (const KeyCase& k : keys)
            {
                kit->Key(k.keysym, true);
                kit->Key(k.keysym, false);
                wanted += (wanted.empty() ? "" : ",") + std::string(k.key);
            }
            EXPECT_TRUE(EvaluatesTo(*kit, recorder, "window.keys.join(',')", wanted));

            // Text typed into a field, after a click has put the focus there; "\r" is Enter.
            kit->MouseDown(450, 435, WEB_BUTTON_LEFT);
            kit->MouseUp(450, 435, WEB_BUTTON_LEFT);
            EXPECT_TRUE(EvaluatesTo(*kit, recorder, "document.activeElement.id", "field"));
            Evaluate(*kit, recorder, "window.keys = []");
            kit->Text("Golf é 1!\r");
            EXPECT_TRUE(EvaluatesTo(*kit, recorder, "document.getElementById('field').value", "Golf é 1!"));
            EXPECT_TRUE(EvaluatesTo(*kit, recorder, "window.keys[window.keys.length - 1]", "Enter"));
            kit->Destroy();
            delete kit;
        });
}

TEST_F(WebKitWpeTest, EvaluateGivesTheResultAsText)
{
    struct ScriptCase
    {
        const char* script;
        const char* result;
    };
    const ScriptCase cases[] = {
        {"1 + 2", "3"},
        {"'in ' + document.title.length", "in 0"},
        {"undefined", "undefined"},
        {"null", "null"},
        {"[1, 2].join('-')", "1-2"},
        {"throw new Error('boom')", ""},  // checked below: the exception's text
    };
    OnWebThread(
        [&]
        {
            IWebKit* kit = WebKit_CreateWpe();
            Recorder recorder;
            ASSERT_TRUE(Open(*kit, recorder));
            for (const ScriptCase& c : cases)
            {
                const std::string result = Evaluate(*kit, recorder, c.script);
                if (c.result[0])
                    EXPECT_EQ(result, c.result) << c.script;
                else
                    EXPECT_NE(result.find("boom"), std::string::npos) << result;
            }
            kit->Destroy();
            delete kit;
        });
}

TEST_F(WebKitWpeTest, MadeTwiceOnTheSameThreadAndReportsAFailedLoad)
{
    OnWebThread(
        [&]
        {
            IWebKit* kit = WebKit_CreateWpe();
            for (int round = 0; round < 2; ++round)
            {
                Recorder recorder;
                ASSERT_TRUE(Open(*kit, recorder)) << "round " << round;
                Pixel seen{};
                EXPECT_TRUE(FrameShows(*kit, 200, 100, {0, 0, 255, 255}, seen)) << Describe(seen);
                EXPECT_EQ(Evaluate(*kit, recorder, "6 * 7"), "42");
                if (round == 1)
                {
                    int port = 0;
                    {
                        HttpTestServer gone(false);
                        port = gone.Port();
                    }
                    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
                    const size_t finishedBefore = recorder.finished.size();
                    kit->Load(url.c_str());
                    EXPECT_TRUE(Pump(*kit, [&] { return !recorder.failed.empty(); }));
                    if (!recorder.failed.empty())
                    {
                        EXPECT_EQ(recorder.failed[0].rfind(url, 0), 0u) << recorder.failed[0];
                    }
                    EXPECT_NE(std::find(recorder.started.begin(), recorder.started.end(), url), recorder.started.end());
                    // The engine reports the failed load finished as well: the host must not take that for a
                    // loaded page.
                    EXPECT_TRUE(Pump(*kit, [&] { return recorder.finished.size() > finishedBefore; }));

                    // A load that waits on a silent server, replaced by another load: only broken off.
                    HttpTestServer silent;
                    silent.Hang();
                    const std::string waiting = silent.Url() + "/";
                    const size_t failedBefore = recorder.failed.size();
                    kit->Load(waiting.c_str());
                    // Replaced once the engine has reported it started: a load replaced before that is dropped
                    // without a word.
                    EXPECT_TRUE(Pump(*kit,
                                     [&]
                                     {
                                         return silent.Connections() > 0 &&
                                                std::find(recorder.started.begin(), recorder.started.end(), waiting) !=
                                                    recorder.started.end();
                                     }));
                    kit->Load(url.c_str());
                    // The engine reports the two in either order.
                    EXPECT_TRUE(Pump(
                        *kit, [&] { return recorder.failed.size() > failedBefore && !recorder.interrupted.empty(); }));
                    ASSERT_EQ(recorder.interrupted.size(), 1u);
                    EXPECT_EQ(recorder.interrupted[0].rfind(waiting, 0), 0u) << recorder.interrupted[0];
                    EXPECT_EQ(recorder.failed.back().rfind(url, 0), 0u) << recorder.failed.back();
                }
                kit->Destroy();
            }
            delete kit;
        });
    // The engine stays with the thread that first used it.
    IWebKit* other = WebKit_CreateWpe();
    Recorder recorder;
    EXPECT_FALSE(other->Create(mConfig, &recorder));
    delete other;
}

TEST_F(WebKitWpeTest, HasNoInspectorAndTellsWhenUnsandboxed)
{
    OnWebThread(
        [&]
        {
            IWebKit* kit = WebKit_CreateWpe();
            Recorder recorder;
            ASSERT_TRUE(kit->Create(mConfig, &recorder));
            EXPECT_FALSE(kit->SetInspector(true));
            kit->Update();
            bool logged = false, unsandboxed = false;
            for (const std::string& line : recorder.kitLog)
            {
                logged = logged || line.find("inspector") != std::string::npos;
                unsandboxed = unsandboxed || line.rfind("The web process runs unsandboxed: ", 0) == 0;
            }
            EXPECT_TRUE(logged);
            // WebKit never starts its sandbox inside a Docker container; the kit says so.
            if (std::filesystem::exists("/.dockerenv"))
            {
                EXPECT_TRUE(unsandboxed);
            }
            kit->Destroy();
            delete kit;
        });
}

// The main frame's document counts from when it has been parsed: a picture that never comes holds back only
// the engine's "finished"; an error status is told with the document.
TEST_F(WebKitWpeTest, TellsADocumentParsedBeforeItsPicturesAndItsErrorStatus)
{
    HttpTestServer site;
    const std::string pictureNeverComes = "<!DOCTYPE html><body><p>lobby</p><img src=\"/hang.png\"></body>";
    // Parsed, but never drawn: the engine waits for the style sheet before it draws anything.
    const std::string styleNeverComes =
        "<!DOCTYPE html><head><link rel=\"stylesheet\" href=\"/hang.css\"></head><body><p>lobby</p></body>";
    const std::string plain = "<!DOCTYPE html><body><p>page</p></body>";
    struct Case
    {
        const char* name;
        std::string body;
        int status;
        bool finishes;
        bool ready;  // told ready (parsed and drawn)
    };
    const Case cases[] = {
        {"a picture never comes", pictureNeverComes, 200, false, true},
        {"404", plain, 404, true, true},
        {"500", plain, 500, true, true},
        {"200", plain, 200, true, true},
        // Last: it is drawn once the next load breaks its style sheet off.
        {"a style sheet never comes", styleNeverComes, 200, false, false},
    };
    OnWebThread(
        [&]
        {
            IWebKit* kit = WebKit_CreateWpe();
            Recorder recorder;
            ASSERT_TRUE(kit->Create(mConfig, &recorder));
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.name);
                const std::string path = "/" + std::to_string(&c - cases);
                site.Clear();
                site.AnswerPage(c.body, c.status);
                site.Hang();  // the picture or the style sheet
                const std::string url = site.Url() + path;
                const size_t ready = recorder.ready.size(), finished = recorder.finished.size();
                const size_t statuses = recorder.statuses.size();
                kit->Load(url.c_str());
                if (!c.ready)
                {
                    // The document has been parsed (its scripts run), and is not told ready.
                    ASSERT_TRUE(EvaluatesTo(*kit, recorder, "location.pathname + ' ' + document.readyState",
                                            path + " interactive"));
                    EXPECT_EQ(recorder.ready.size(), ready);
                    continue;
                }
                ASSERT_TRUE(Pump(*kit, [&] { return recorder.ready.size() > ready; }));
                EXPECT_EQ(recorder.ready.back(), url);
                if (c.finishes)
                {
                    EXPECT_TRUE(Pump(*kit, [&] { return recorder.finished.size() > finished; }));
                }
                else
                {
                    // Ready while the picture is still asked for.
                    EXPECT_TRUE(Pump(*kit, [&] { return site.Requests().size() == 2; }));
                    EXPECT_EQ(recorder.finished.size(), finished) << "the picture never came";
                }
                if (c.status >= 400)
                {
                    ASSERT_EQ(recorder.statuses.size(), statuses + 1);
                    EXPECT_EQ(recorder.statuses.back(), url + " " + std::to_string(c.status));
                }
                else
                {
                    EXPECT_EQ(recorder.statuses.size(), statuses);
                }
                // The page answers the kit's check, which goes out about once a second and may be out at any
                // moment: its answer is what counts. While the picture is still asked for, a check goes out and
                // is answered (the page is not taken for a hung one).
                if (!c.finishes)
                {
                    EXPECT_TRUE(Pump(*kit, [&] { return kit->UnansweredSeconds() > 0.0f; }));
                }
                EXPECT_TRUE(Pump(*kit, [&] { return kit->UnansweredSeconds() == 0.0f; }));
                if (!c.finishes)
                {
                    EXPECT_EQ(recorder.finished.size(), finished) << "the picture never came";
                }
            }
            kit->Destroy();
            delete kit;
        });
}

// The page's end is told, whatever ends it: its window.close(), its web process killed; a script that never
// ends leaves the kit's check unanswered. The kit loads a page again afterwards.
TEST_F(WebKitWpeTest, TellsWhenThePageIsGoneOrStopsAnswering)
{
    HttpTestServer site;
    site.Route("/close", "text/html",
               "<!DOCTYPE html><script>document.addEventListener('DOMContentLoaded', function () "
               "{ setTimeout(function () { window.close(); }, 0); });</script>");
    site.Route("/page", "text/html", "<!DOCTYPE html><p>page</p>");
    site.Route("/hang", "text/html",
               "<!DOCTYPE html><script>document.addEventListener('DOMContentLoaded', function () "
               "{ setTimeout(function () { for (;;) {} }, 0); });</script>");
    struct Case
    {
        const char* name;
        const char* path;
        bool kill;
        const char* gone;  // null: the page stops answering
    };
    const Case cases[] = {
        {"window.close()", "/close", false, "the page closed its window"},
        {"killed", "/page", true, "its web process crashed or was killed"},
        {"a script that never ends", "/hang", false, nullptr},
    };
    OnWebThread(
        [&]
        {
            IWebKit* kit = WebKit_CreateWpe();
            Recorder recorder;
            ASSERT_TRUE(kit->Create(mConfig, &recorder));
            size_t networkProcesses = 0;
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.name);
                // The page's document is there (a page that goes before it is drawn is never told ready).
                const size_t committed = recorder.committed.size(), gone = recorder.gone.size();
                kit->Load((site.Url() + c.path).c_str());
                ASSERT_TRUE(Pump(*kit, [&] { return recorder.committed.size() > committed; }));
                if (&c == cases)
                    networkProcesses = WebProcesses("WPENetworkProce").size();
                if (c.kill)
                {
                    const std::vector<pid_t> web = WebProcesses();
                    ASSERT_FALSE(web.empty());
                    for (const pid_t pid : web)
                        kill(pid, SIGKILL);
                }
                if (c.gone)
                {
                    ASSERT_TRUE(Pump(*kit, [&] { return recorder.gone.size() > gone; }));
                    EXPECT_EQ(recorder.gone.back(), c.gone);
                    EXPECT_EQ(kit->UnansweredSeconds(), 0.0f);
                }
                else
                {
                    EXPECT_TRUE(Pump(*kit, [&] { return kit->UnansweredSeconds() > 2.0f; }));
                    EXPECT_EQ(recorder.gone.size(), gone);
                    // A view made again ends the process that never answers.
                    const std::vector<pid_t> hung = WebProcesses();
                    ASSERT_TRUE(kit->RemakeView(&recorder));
                    EXPECT_EQ(kit->UnansweredSeconds(), 0.0f);
                    EXPECT_TRUE(Pump(*kit,
                                     [&]
                                     {
                                         for (const pid_t pid : hung)
                                             if (kill(pid, 0) == 0)
                                                 return false;
                                         return true;
                                     }));
                }
                // The view loads a page again (a new web process where the old one went).
                const size_t readyAgain = recorder.ready.size();
                kit->Load((site.Url() + "/page").c_str());
                ASSERT_TRUE(Pump(*kit, [&] { return recorder.ready.size() > readyAgain; }));
                EXPECT_EQ(Evaluate(*kit, recorder, "6 * 7"), "42");
            }
            // One engine all along: no network process came on top of its own.
            EXPECT_EQ(WebProcesses("WPENetworkProce").size(), networkProcesses);
            kit->Destroy();
            delete kit;
        });
}

}  // namespace

// The extension folder and the bridge socket's path reach the web process: the game's extension binds its
// functions on the page and a call comes over the socket to whoever listens there (here the test, which
// answers every call with one text). Before each document request of the main frame the extension asks
// whether the frame may show it (the test lets it show the test server's pages alone): a refused one is
// asked of no server and the page keeps its document, a redirect there fails the load; inner frames load
// unasked.
TEST_F(WebKitWpeTest, TheExtensionGetsItsFolderAndTheBridgeSocket)
{
    // The tests run in the run folder, where the build puts the extension.
    const std::filesystem::path extensions = std::filesystem::absolute("webextensions");
    ASSERT_TRUE(Built(extensions / "libzelwebextension.so")) << "the web process's extension";
    HttpTestServer other;
    other.Route("/frame", "text/html", "<!DOCTYPE html><p>frame</p>");
    other.Route("/away", "text/html", "<!DOCTYPE html><p>away</p>");
    other.Route("/redirected", "text/html", "<!DOCTYPE html><p>redirected</p>");
    const std::string socketPath = mScratch.Path() + "/bridge.sock";
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socketPath.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::mutex askedLock;
    std::vector<std::string> asked;  // the addresses the main frame asked for
    std::thread bridge(
        [&]
        {
            // One connection at a time: each message is a 4-byte little-endian length and JSON; every call
            // gets {"result": "34442.1.8"}.
            while (!stop)
            {
                pollfd p{listener, POLLIN, 0};
                if (poll(&p, 1, 50) <= 0)
                    continue;
                const int fd = accept(listener, nullptr, nullptr);
                while (!stop && fd >= 0)
                {
                    pollfd q{fd, POLLIN, 0};
                    if (poll(&q, 1, 50) <= 0)
                        continue;
                    uint8_t head[4];
                    if (recv(fd, head, 4, MSG_WAITALL) != 4)
                        break;
                    const uint32_t length = head[0] | head[1] << 8 | head[2] << 16 | uint32_t(head[3]) << 24;
                    std::string body(length, '\0');
                    if (length > (1u << 20) || recv(fd, body.data(), length, MSG_WAITALL) != ssize_t(length))
                        break;
                    const size_t navigate = body.find("{\"navigate\":\"");
                    std::string answer;
                    if (navigate == 0)
                    {
                        const std::string url = body.substr(13, body.size() - 15);
                        {
                            std::lock_guard<std::mutex> hold(askedLock);
                            asked.push_back(url);
                        }
                        answer = url.rfind(mServer.Url(), 0) == 0 ? "{\"result\": \"shown\"}" : "{\"result\": null}";
                    }
                    else if (body.find("\"name\"") == std::string::npos)
                        continue;  // a console message: nothing goes back
                    else
                    {
                        ++calls;
                        answer = "{\"result\": \"34442.1.8\"}";
                    }
                    const uint32_t size = uint32_t(answer.size());
                    const uint8_t out[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16),
                                            uint8_t(size >> 24)};
                    send(fd, out, 4, MSG_NOSIGNAL);
                    send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
                }
                if (fd >= 0)
                    close(fd);
            }
        });

    mConfig.extensionFolder = extensions.string().c_str();
    mConfig.bridgeSocket = socketPath.c_str();
    OnWebThread(
        [&]
        {
            IWebKit* kit = WebKit_CreateWpe();
            Recorder recorder;
            ASSERT_TRUE(Open(*kit, recorder));
            EXPECT_EQ(Evaluate(*kit, recorder, "typeof window.getVersions"), "function");
            EXPECT_EQ(Evaluate(*kit, recorder, "window.getVersions()"), "34442.1.8");

            // An inner frame of the other site loads, unasked; the main frame sent there is refused and
            // stays on its page, which runs on.
            const auto askedFor = [&](const std::string& url)
            {
                std::lock_guard<std::mutex> hold(askedLock);
                return std::find(asked.begin(), asked.end(), url) != asked.end();
            };
            Evaluate(*kit, recorder,
                     "var f = document.createElement('iframe'); f.src = '" + other.Url() +
                         "/frame'; document.body.appendChild(f); 0");
            EXPECT_TRUE(Pump(*kit, [&] { return other.Requests().size() == 1; }));
            EXPECT_FALSE(askedFor(other.Url() + "/frame"));
            const size_t failed = recorder.failed.size();
            Evaluate(*kit, recorder, "location.href = '" + other.Url() + "/away'; 0");
            EXPECT_TRUE(Pump(*kit, [&] { return recorder.failed.size() > failed; }));
            EXPECT_TRUE(askedFor(other.Url() + "/away"));
            EXPECT_EQ(recorder.failed.back().rfind(kJsBridgeRefusedAddress, 0), 0u) << recorder.failed.back();
            EXPECT_EQ(Evaluate(*kit, recorder, "location.pathname"), "/lobby.html");
            EXPECT_EQ(Evaluate(*kit, recorder, "window.getVersions()"), "34442.1.8");

            // The test server's page answers with a redirect to the other site: refused, the load fails.
            mServer.Clear();
            mServer.AnswerFile("", "Location: " + other.Url() + "/redirected\r\n", 302);
            const size_t failedAgain = recorder.failed.size();
            kit->Load((mServer.Url() + "/lobby").c_str());
            EXPECT_TRUE(Pump(*kit, [&] { return recorder.failed.size() > failedAgain; }));
            EXPECT_TRUE(askedFor(other.Url() + "/redirected"));
            EXPECT_EQ(recorder.failed.back().rfind(kJsBridgeRefusedAddress, 0), 0u) << recorder.failed.back();
            EXPECT_EQ(other.Requests().size(), 1u) << "only the inner frame's";
            kit->Destroy();
            delete kit;
        });
    EXPECT_GE(calls.load(), 1);
    stop = true;
    bridge.join();
    close(listener);
}

// Downloads the engine itself would start are refused, with a log line naming the page's origin: a link with
// "download" and an answer with "Content-Disposition: attachment", from the top page, from an inner frame of
// another origin, and as the top page itself. Nothing is written into the home folder.
TEST_F(WebKitWpeTest, DownloadsThePagesStartAreRefused)
{
    HttpTestServer other;
    // A page with a download link; "?link" clicks it once loaded, "?attachment" then opens an inner frame on
    // an attachment of its own origin.
    const std::string page = R"(<!DOCTYPE html><html><body>
<a id="link" href="/course.bin" download="ok name.qpk">course</a>
<script>
function addFrame(address) {
  var frame = document.createElement("iframe");
  frame.src = address;
  document.body.appendChild(frame);
}
window.addEventListener("load", function () {
  if (location.search === "?link") document.getElementById("link").click();
  if (location.search === "?attachment") addFrame("/attachment");
});
</script></body></html>)";
    for (HttpTestServer* server : {&mServer, &other})
    {
        const bool top = server == &mServer;
        server->Route("/page.html", "text/html", page);
        server->Route("/course.bin", "application/octet-stream", "#!/bin/sh\necho owned\n");
        server->Route("/attachment", "text/plain", "#!/bin/sh\necho owned\n",
                      std::string("Content-Disposition: attachment; filename=\"") + (top ? "run.sh" : "hidden.qpk") +
                          "\"\r\n");
    }

    LogCapture log;
    log.Start();
    // Refusals of downloads from an origin while the top page is the test server's.
    const auto refusals = [&](const std::string& from)
    {
        const std::string text = log.Text();
        const std::string line = "HTML engine: a download of " + from + " asked for by the page of " + mServer.Url();
        int n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++n;
        return n;
    };
    OnWebThread(
        [&]
        {
            IWebKit* kit = WebKit_CreateWpe();
            Recorder recorder;
            ASSERT_TRUE(Open(*kit, recorder));
            const struct
            {
                const char* name;
                std::string script;
                HttpTestServer* from;
            } steps[] = {
                {"a link of the top page", "document.getElementById('link').click()", &mServer},
                {"an attachment in a frame of the top page's origin", "addFrame('/attachment')", &mServer},
                {"a link in a frame of another origin", "addFrame('" + other.Url() + "/page.html?link')", &other},
                {"an attachment in a frame of another origin", "addFrame('" + other.Url() + "/page.html?attachment')",
                 &other},
            };
            kit->Load((mServer.Url() + "/page.html").c_str());
            ASSERT_TRUE(Pump(*kit, [&] { return recorder.finished.size() >= 2; }));
            for (const auto& step : steps)
            {
                SCOPED_TRACE(step.name);
                const int before = refusals(step.from->Url());
                Evaluate(*kit, recorder, step.script);
                EXPECT_TRUE(Pump(*kit, [&] { return refusals(step.from->Url()) > before; })) << log.Text();
            }
            // An attachment as the top page itself: refused, the page stays.
            const int before = refusals(mServer.Url());
            kit->Load((mServer.Url() + "/attachment").c_str());
            EXPECT_TRUE(Pump(*kit, [&] { return refusals(mServer.Url()) > before; })) << log.Text();
            EXPECT_EQ(Evaluate(*kit, recorder, "location.pathname"), "/page.html");
            kit->Destroy();
            delete kit;
        });
    EXPECT_EQ(gPrivateHome.Written(), std::vector<std::string>{});
}

// What the page stores (its local storage, an IndexedDB database, cache storage, the HTTP cache) lands in the
// engine's cache folder, and the folder and everything in it are the user's alone, what an earlier run left there
// as well; the process's own file-creation mask is as it was. A cache folder that cannot be made the user's
// alone (a link to a folder open to others, another user's folder) is left as it is and gets nothing: the page
// stores in memory for the run, and a line says why.
TEST_F(WebKitWpeTest, ThePagesStorageIsTheUsersAlone)
{
    namespace fs = std::filesystem;
    const std::string folder = mScratch.Path() + "/cache";
    const std::string outside = mScratch.Path() + "/outside.txt";
    const std::string open = mScratch.Path() + "/open";
    struct Row
    {
        const char* what;
        std::function<void()> make;
        const char* refused;  // the reason in the line, null: the folder keeps the storage
    };
    const Row rows[] = {
        {"the user's folder, opened up by an earlier run",
         [&]
         {
             fs::create_directories(folder + "/data/left");
             std::ofstream(folder + "/data/left/old.sqlite") << "an earlier run's";
             fs::permissions(folder, fs::perms(0755));
             fs::permissions(folder + "/data/left", fs::perms(0755));
             fs::permissions(folder + "/data/left/old.sqlite", fs::perms(0644));
             std::ofstream(outside) << "not the engine's";
             fs::permissions(outside, fs::perms(0644));
             fs::create_symlink(outside, folder + "/link");
         },
         nullptr},
        {"a link to a folder open to all",
         [&]
         {
             fs::create_directories(open);
             fs::permissions(open, fs::perms(0777));
             fs::create_symlink(open, folder);
         },
         "it is a link, not a folder"},
        {"another user's folder",
         [&]
         {
             fs::create_directories(folder);
             fs::permissions(folder, fs::perms(0777));
             ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
         },
         "it belongs to another user (65534)"},
    };

    HttpTestServer site;
    site.Route("/lobby", "text/html", R"(<!DOCTYPE html><html><body><img src="/pic.png"><script>
localStorage.setItem("game", "kept by the page");
var open = indexedDB.open("db", 1);
open.onupgradeneeded = function (e) { e.target.result.createObjectStore("s"); };
open.onsuccess = function (e) {
  var t = e.target.result.transaction("s", "readwrite");
  t.objectStore("s").put("kept by the page", "k");
  t.oncomplete = function () { document.title += " idb"; };
};
caches.open("c").then(function (c) { return c.put("/x", new Response("kept by the page")); })
  .then(function () { document.title += " cache"; });
</script></body></html>)");
    site.Route("/pic.png", "image/png", std::string(64, 'x'));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        std::error_code gone;
        fs::remove_all(folder, gone);
        fs::remove_all(open, gone);
        fs::remove(outside, gone);
        ASSERT_NO_FATAL_FAILURE(row.make());
        const fs::perms before = fs::symlink_status(folder).permissions() & fs::perms::mask;
        LogCapture log;
        log.Start();
        const mode_t mask = umask(022);
        umask(mask);
        OnWebThread(
            [&]
            {
                IWebKit* kit = WebKit_CreateWpe();
                Recorder recorder;
                ASSERT_TRUE(kit->Create(mConfig, &recorder));
                kit->Load((site.Url() + "/lobby").c_str());
                EXPECT_TRUE(Pump(*kit,
                                 [&]
                                 {
                                     const std::string title = Evaluate(*kit, recorder, "document.title");
                                     return title.find("idb") != std::string::npos &&
                                            title.find("cache") != std::string::npos;
                                 }));
                kit->Destroy();
                delete kit;
            });
        EXPECT_EQ(umask(mask), mask);
        const std::string logged = log.Text();
        log.Stop();

        if (row.refused)
        {
            EXPECT_NE(logged.find(std::string("HTML engine: the cache folder '") + folder +
                                  "' is not the user's alone (" + row.refused +
                                  "): what the page stores is kept in memory for this run"),
                      std::string::npos)
                << logged;
            EXPECT_EQ(fs::symlink_status(folder).permissions() & fs::perms::mask, before) << "left as it was";
            const std::string real = fs::is_symlink(fs::symlink_status(folder)) ? open : folder;
            EXPECT_TRUE(fs::is_empty(real)) << "the page stored nothing there";
            continue;
        }
        EXPECT_EQ(logged.find("is not the user's alone"), std::string::npos) << logged;
        std::vector<std::string> opened;
        int files = 0;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        {
            const fs::file_status status = entry.symlink_status();
            if (fs::is_symlink(status))
                continue;
            files += fs::is_regular_file(status) ? 1 : 0;
            if ((status.permissions() & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none)
                opened.push_back(entry.path().string());
        }
        EXPECT_GE(files, 4) << "the page's storage is in the folder";
        EXPECT_EQ((fs::status(folder).permissions() & fs::perms::mask), fs::perms(0700));
        EXPECT_TRUE(opened.empty()) << opened.size() << " open to others, the first " << opened.front();
        EXPECT_EQ(fs::status(outside).permissions() & fs::perms::mask, fs::perms(0644)) << "a link is not followed";
    }
}

// A script's result put in the page's place without a load (a "javascript:" address, however the page goes to it)
// is told, once that document has been parsed; a page that only moves within its document, or writes into it,
// is not.
TEST_F(WebKitWpeTest, TellsADocumentAScriptPutInThePagesPlace)
{
    struct Case
    {
        const char* name;
        const char* script;
        bool replaced;
    };
    const Case cases[] = {
        {"location.href", "location.href = \"javascript:'<p id=mark>written</p>'\"; 0", true},
        {"window.open to the top", "window.open(\"javascript:'<p id=mark>written</p>'\", '_top'); 0", true},
        {"location.assign", "location.assign(\"javascript:'<p id=mark>written</p>'\"); 0", true},
        {"a fragment", "location.hash = 'x'; history.pushState({}, '', '/moved'); document.body.id = 'mark'; 0", false},
        {"a result that is no text", "location.href = 'javascript:void(document.body.id = \"mark\")'; 0", false},
    };
    mServer.Clear();
    mServer.Route("/lobby.html", "text/html", kPage);
    OnWebThread(
        [&]
        {
            IWebKit* kit = WebKit_CreateWpe();
            Recorder recorder;
            ASSERT_TRUE(kit->Create(mConfig, &recorder));
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.name);
                // The page anew for each row.
                const size_t ready = recorder.ready.size();
                const size_t committed = recorder.committed.size();
                kit->Load((mServer.Url() + "/lobby.html?" + c.name).c_str());
                ASSERT_TRUE(Pump(*kit, [&] { return recorder.ready.size() > ready; }));
                const size_t replaced = recorder.replaced.size();
                Evaluate(*kit, recorder, c.script);
                // The script's work is done once its mark is in the document that shows, and the kit's own
                // question to the page after it has been answered: whatever it tells has been told.
                EXPECT_TRUE(Pump(*kit, [&]
                                 { return Evaluate(*kit, recorder, "!!document.getElementById('mark')") == "true"; }));
                Evaluate(*kit, recorder, "0");
                EXPECT_EQ(recorder.replaced.size() - replaced, c.replaced ? 1u : 0u);
                EXPECT_EQ(recorder.committed.size() - committed, 1u);
            }
            kit->Destroy();
            delete kit;
        });
}

// What a page stores never takes the disc below the free room the game keeps for its saves and logs
// ("OnlineDownloadKeepFreeMB"): a page storing 1 MB records without end on a small disc is ended at that floor,
// what it stored is removed, and it stores in memory for the rest of the run; the player's login save and the
// log are written all the same. A disc below the floor before the engine starts (an earlier run's storage, or
// files not the page's) gets the same: the page's storage is removed, and it stores in memory when that is not
// enough. Each row on a small disc of its own; the engine runs on the child's own thread.
TEST(WebKitWpeStorage, APageStoringWithoutEndIsRefusedAtTheFloor)
{
    if (gEngineRan)
    {
        // The engine ran on another thread of this process before (the whole program run by hand), and a forked
        // child would not have that thread: the case runs in a process of its own, as ctest runs each case.
        const std::string filter = "--gtest_filter=WebKitWpeStorage.APageStoringWithoutEndIsRefusedAtTheFloor";
        char* const argv[] = {const_cast<char*>("WebKitWpeTest"), const_cast<char*>(filter.c_str()), nullptr};
        pid_t child = -1;
        ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, environ), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the case in a process of its own failed";
        return;
    }
    constexpr long long kMB = 1024 * 1024;
    constexpr int kFloorMB = 24;
    HttpTestServer site;
    // One transaction per 1 MB record, one after the other; a refused one is tried again a little later.
    site.Route("/store", "text/html", R"(<!DOCTYPE html><html><body><script>
var stored = 0;
var open = indexedDB.open("fill", 1);
open.onupgradeneeded = function (e) { e.target.result.createObjectStore("s"); };
open.onsuccess = function (e) {
  var db = e.target.result;
  function next() {
    var record = new Uint8Array(1 << 20);
    record.fill(stored & 255);
    var t = db.transaction("s", "readwrite");
    t.objectStore("s").put(record, stored);
    t.oncomplete = function () { stored++; document.title = "stored " + stored; next(); };
    t.onabort = function () { document.title = "refused " + stored; setTimeout(next, 20); };
  }
  next();
};
</script></body></html>)");
    const std::string page = site.Url() + "/store";
    const struct
    {
        const char* name;
        long long leftInCacheMB;  // what an earlier run's page left in the cache folder
        long long othersMB;       // files of the disc that are not the page's
        bool storedOnDisc;        // the page starts storing on the disc
    } rows[] = {
        {"a page storing without end", 0, 0, true},
        {"an earlier run's storage that left the disc below the floor", 60, 0, true},
        {"a disc below the floor with what is not the page's", 0, 60, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const FullDiskRun run = RunOnSmallDisc(
            "80m",
            [&](const std::string& folder, const std::function<void()>&, FullDiskChecks& checks)
            {
                namespace fs = std::filesystem;
                const auto freeRoom = [&] { return (long long)fs::space(folder).available; };
                const auto fill = [&](const std::string& path, long long mb)
                {
                    fs::create_directories(fs::path(path).parent_path());
                    std::ofstream out(path, std::ios::binary);
                    const std::string block(size_t(kMB), 's');
                    for (long long i = 0; i < mb; ++i)
                        out << block;
                };
                Zek::SetDataPaths("", (folder + "/").c_str());
                gLog.Open((folder + "/default.log").c_str());
                DownloadWorker_SetKeepFreeMB(kFloorMB);
                if (row.leftInCacheMB > 0)
                    fill(folder + "/cache/data/indexeddb/old.sqlite3", row.leftInCacheMB);
                if (row.othersMB > 0)
                    fill(folder + "/others.bin", row.othersMB);

                IWebKit* kit = WebKit_CreateWpe();
                Recorder recorder;
                WebKitConfig config;
                config.width = 320;
                config.height = 240;
                config.cacheFolder = (folder + "/cache").c_str();
                checks.Expect(kit->Create(config, &recorder), "the engine starts");
                if (row.leftInCacheMB > 0)
                    checks.Expect(!fs::exists(folder + "/cache/data/indexeddb/old.sqlite3"),
                                  "the earlier run's storage is removed");
                checks.Expect(freeRoom() >= kFloorMB * kMB || !row.storedOnDisc, "the floor is free to start with");
                kit->Load(page.c_str());
                long long least = freeRoom();
                const auto watch = [&](const std::function<bool()>& done)
                {
                    return Pump(*kit,
                                [&]
                                {
                                    least = std::min(least, freeRoom());
                                    return done();
                                });
                };
                const auto titled = [&](int records)
                {
                    return watch(
                        [&]
                        {
                            const std::string title = Evaluate(*kit, recorder, "document.title");
                            return title.rfind("stored ", 0) == 0 && std::atoi(title.c_str() + 7) >= records;
                        });
                };
                if (row.storedOnDisc)
                {
                    checks.Expect(watch([&] { return !recorder.gone.empty(); }), "the page is ended at the floor");
                    checks.Expect(!recorder.gone.empty() &&
                                      recorder.gone[0].find("stored more than the disc has room for") !=
                                          std::string::npos,
                                  "its end says why: " + (recorder.gone.empty() ? "" : recorder.gone[0]));
                    // Never far below the floor: it is ended as it passes it, and what it stored is given back.
                    checks.Expect(least > kFloorMB * kMB / 2,
                                  "the page never came near filling the disc: " + std::to_string(least / kMB) + " MB");
                    // The page's next view, made at once as the host makes it, stores in memory; what the page
                    // stored goes meanwhile.
                    checks.Expect(kit->RemakeView(&recorder), "the view is made again");
                    kit->Load(page.c_str());
                    checks.Expect(watch([&] { return freeRoom() >= kFloorMB * kMB; }),
                                  "what it stored is removed: " + std::to_string(freeRoom() / kMB) + " MB free");
                }
                const long long before = freeRoom();
                checks.Expect(titled(20), "the page stores 20 MB in memory");
                checks.Expect(freeRoom() >= before - 2 * kMB,
                              "none of it on the disc: " + std::to_string((before - freeRoom()) / kMB) + " MB");
                kit->Destroy();
                delete kit;

                // The player's saves and the log are written all the same.
                checks.Expect(LoginStore_Save("ann", "secret"), "the login is saved");
                gLog.WriteLine("the game's own line");
                gLog.Open("/dev/null");
                const std::string logged = ReadWholeFile(folder + "/default.log");
                checks.Expect(logged.find("the game's own line") != std::string::npos, "the log is written");
                const char* told = row.storedOnDisc && row.leftInCacheMB == 0
                                       ? "what the page stores took the disc below the 24 MB of free room the game "
                                         "keeps for its saves and logs (OnlineDownloadKeepFreeMB"
                                   : row.leftInCacheMB > 0 ? "MB the game keeps for its saves and logs "
                                                             "(OnlineDownloadKeepFreeMB): what the page stored there "
                                                             "is removed"
                                                           : "MB the game keeps for its saves and logs "
                                                             "(OnlineDownloadKeepFreeMB): what the page stores is "
                                                             "kept in memory for this run";
                checks.Expect(logged.find(told) != std::string::npos, std::string("the log says why: ") + logged);
                Zek::SetDataPaths("", "");
            });
        FULL_DISK_REPORT(run);
    }
}
