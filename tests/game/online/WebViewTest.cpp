// The web view host on the HTML engine's headless stand-in, with the renderer on the recording GL stand-in:
// the view size and address rules, the key table, the page's console lines, what the web thread hands the
// engine (addresses, scripts, input), the input ring, the changed rows of a frame and what Draw uploads.

#include "game/online/WebView.h"

#include "engine/core/File.h"
#include "engine/core/FrameTime.h"
#include "engine/core/Log.h"
#include "engine/core/Secrets.h"
#include "engine/render/Batcher.h"
#include "engine/render/PixelFormat.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/ShaderSource.h"
#include "engine/render/Texture.h"
#include "game/online/JsBridge.h"
#include "game/online/JsBridgeLimits.h"
#include "game/online/JsBridgeTestHooks.h"
#include "game/online/OnlineClient.h"
#include "game/online/OnlineRound.h"
#include "game/online/OnlineStore.h"
#include "game/online/WebKitHeadless.h"
#include "tests/support/GlRecorder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ResetCore.h"
#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Input = CWebKitHeadless::InputRecord;
constexpr auto kWait = std::chrono::seconds(10);
// The page time-out where a case does not judge it: as long as the case's own waits, so that a page that shows
// at once on an idle machine shows on a busy one too (a case that judges a page which stops answering sets its
// own once the page shows: the view reads the setting at every check).
const float kLoadNet = std::chrono::duration<float>(WaitNet(kWait)).count();

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The headless engine whose Update can be held shut, so that the test knows what the web thread has taken
// in one pass of its loop: while shut, the thread waits inside Update, after taking the input and the
// address of that pass and before taking the script. Lines the test gives it (Say) reach the host as the
// engine's own log lines, from Update as the real engine's do.
class GatedKit : public CWebKitHeadless
{
public:
    bool Create(const WebKitConfig& config, IWebKitListener* listener) override
    {
        mListener = listener;
        return CWebKitHeadless::Create(config, listener);
    }
    void Update() override
    {
        {
            std::unique_lock<std::mutex> lock(mGateLock);
            mWaiting = true;
            mGateChanged.notify_all();
            mGateChanged.wait(lock, [this] { return mOpen; });
            mWaiting = false;
        }
        std::vector<std::string> lines;
        {
            std::lock_guard<std::mutex> lock(mGateLock);
            lines.swap(mLines);
        }
        for (const std::string& line : lines)
            mListener->OnKitLog(line.c_str());
        {
            std::lock_guard<std::mutex> lock(mGateLock);
            mSaid += int(lines.size());
        }
        CWebKitHeadless::Update();
    }
    void Say(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mGateLock);
        mLines.push_back(line);
    }
    // Lines handed to the host so far.
    int Said()
    {
        std::lock_guard<std::mutex> lock(mGateLock);
        return mSaid;
    }
    // Shuts the gate and waits until the web thread stands at it.
    bool Shut()
    {
        std::unique_lock<std::mutex> lock(mGateLock);
        mOpen = false;
        return mGateChanged.wait_until(lock, WaitDeadline(kWait), [this] { return mWaiting; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mGateLock);
        mOpen = true;
        mGateChanged.notify_all();
    }

private:
    std::mutex mGateLock;
    std::condition_variable mGateChanged;
    bool mOpen = true;
    bool mWaiting = false;
    IWebKitListener* mListener = nullptr;
    std::vector<std::string> mLines;
    int mSaid = 0;
};

// The gated engine whose views, once replaced, still report: each view that goes keeps a report on its way
// (the one the test sets), as a web process may have queued it before it ended, and hands it to the listener
// that view had in the first update after the test lets it go.
class LateKit : public GatedKit
{
public:
    using Report = std::function<void(IWebKitListener&)>;

    explicit LateKit(Report report) : mReport(std::move(report)) {}
    bool Create(const WebKitConfig& config, IWebKitListener* listener) override
    {
        {
            std::lock_guard<std::mutex> lock(mLateLock);
            mViewListener = listener;
        }
        return GatedKit::Create(config, listener);
    }
    bool RemakeView(IWebKitListener* listener) override
    {
        {
            std::lock_guard<std::mutex> lock(mLateLock);
            if (mViewListener)
                mLate.push_back(mViewListener);
            mViewListener = listener;
        }
        return GatedKit::RemakeView(listener);
    }
    void Update() override
    {
        GatedKit::Update();
        std::vector<IWebKitListener*> late;
        {
            std::lock_guard<std::mutex> lock(mLateLock);
            if (mLet)
                late.swap(mLate);
            mLet = false;
        }
        for (IWebKitListener* listener : late)
            mReport(*listener);
        std::lock_guard<std::mutex> lock(mLateLock);
        mDelivered += int(late.size());
    }
    // The reports of the views replaced so far reach their listeners at the next update.
    void LetThemGo()
    {
        std::lock_guard<std::mutex> lock(mLateLock);
        mLet = true;
    }
    int Delivered()
    {
        std::lock_guard<std::mutex> lock(mLateLock);
        return mDelivered;
    }

private:
    const Report mReport;
    std::mutex mLateLock;
    IWebKitListener* mViewListener = nullptr;
    std::vector<IWebKitListener*> mLate;
    bool mLet = false;
    int mDelivered = 0;
};

std::vector<std::string> Texts(const std::vector<Zek::CStrL>& list)
{
    std::vector<std::string> out;
    for (const Zek::CStrL& s : list)
        out.push_back(s.GetBuffer());
    return out;
}

class WebViewTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        TestReset_Log();
        GlRecorder::Reset();
        gRenderer = new Renderer();
        sReady = gRenderer->Init(false, GlRecorder::FakeLoader);
        gResourceFactory.CreateDefaultTextures();
        ShaderClass_CreateAll();
        sMaterialLib = gResourceFactory.LoadMaterialLib("content/materials/engine.smt", 0);
        sReady = sReady && sMaterialLib >= 0 && Draw2D_Init();
    }
    static void TearDownTestSuite()
    {
        Draw2D_Shutdown();
        if (sMaterialLib >= 0)
            gResourceFactory.UnloadMaterialLib(sMaterialLib);
        ShaderClass_DeleteAll();
        // The shader texts the programs were made from, as the game's own shutdown lets go of them.
        ShaderSource_DeleteAll();
        delete gRenderer;
        gRenderer = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(sReady) << "the renderer did not start on the recording GL stand-in";
        Zek::SetDataPaths("", (mDir.Path() + "/").c_str());
        gOnlineClient.OnlineLog().Open(mDir.File("online.log").c_str());
        gOnlineClient.WebLog().Open(mDir.File("web.log").c_str());
        gRenderer->SetSize(1920, 1080);
        gGameIdentifier = "";
        gOnlineStore = COnlineStore();
        gOnlineRoundPages = OnlineRoundPages();
        web_update.SetBool(true);
        web_inspector.SetBool(false);
        mKit = new GatedKit();
        mHost.SetKit(mKit);
    }
    void TearDown() override
    {
        mKit->Open();
        mHost.Stop();
        gOnlineClient.OnlineLog().Open("/dev/null");
        gOnlineClient.WebLog().Open("/dev/null");
        gGameIdentifier = "";
        TestReset_DataPaths();
    }

    // Starts the host and waits for the first page to be loaded.
    void StartAt(const char* url)
    {
        mHost.Start(url, nullptr);
        ASSERT_TRUE(WaitFor([&] { return mKit->Loads().size() == 1 && mKit->Updates() > 0; }, kWait));
    }
    // Waits until the web thread has gone round its loop a few more times.
    void LetTheThreadRun(int passes = 3)
    {
        const int target = mKit->Updates() + passes;
        ASSERT_TRUE(WaitFor([&] { return mKit->Updates() >= target; }, kWait));
    }
    // Puts the page on the screen, as the lobby or the round's HUD does: the input of this frame and the next
    // reaches it.
    void ShowThePage()
    {
        gGameIdentifier = "0b5e1c9a-3f41-4c2e-9d7a-6f1e2b3c4d5e";
        // A colour of its own each time, so that the frame reaches the texture.
        mKit->Paint(0xFF203040u + uint32_t(++mShown));
        ASSERT_FALSE(DrawUntilUpload().empty());
    }
    std::string OnlineLog() const { return ReadText(mDir.File("online.log")); }
    std::string WebLog() const { return ReadText(mDir.File("web.log")); }

    // Draws until an upload is seen; the uploads recorded by that Draw (y, rows).
    std::vector<std::pair<int, int>> DrawUntilUpload()
    {
        std::vector<std::pair<int, int>> uploads;
        WaitFor(
            [&]
            {
                GlRecorder::ClearCalls();
                mHost.Draw();
                for (const GlRecorder::Call& call : GlRecorder::Calls())
                    if (std::strcmp(call.name, "glTexSubImage2D") == 0)
                        uploads.push_back({int(call.args[3]), int(call.args[5])});
                return !uploads.empty();
            },
            kWait);
        return uploads;
    }

    static inline bool sReady = false;
    static inline int sMaterialLib = -1;
    ScratchDir mDir{"zel_webview_"};
    GatedKit* mKit = nullptr;  // the host's
    CWebViewHost mHost;
    int mShown = 0;
};
}  // namespace

TEST(WebViewRules, ViewSizeFollowsTheWindowsAspect)
{
    struct Case
    {
        int w, h, viewW, viewH;
    } cases[] = {
        {1024, 768, 1600, 1200},   // 4:3
        {1280, 1024, 1600, 1200},  // 5:4
        {1920, 1080, 1920, 1080},  // 16:9
        {1680, 1050, 1920, 1080},  // 16:10 (1.6)
        {1500, 1000, 1920, 1080},  // exactly 1.5
        {1499, 1000, 1600, 1200},
    };
    for (const Case& c : cases)
    {
        int w = 0, h = 0;
        WebView_SizeForWindow(c.w, c.h, w, h);
        EXPECT_EQ(w, c.viewW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.viewH) << c.w << "x" << c.h;
    }
}

TEST(WebViewRules, AddressRuleDropsOneSlashOfTheFirstDoubledSlashAfterTheScheme)
{
    const char* cases[][2] = {
        {"https://play.example.test//lobby", "https://play.example.test/lobby"},
        {"https://play.example.test//lobby//hud", "https://play.example.test/lobby//hud"},
        {"https://play.example.test/lobby", "https://play.example.test/lobby"},
        {"http://127.0.0.1:8080//a", "http://127.0.0.1:8080/a"},
        {"https://", "https://"},
        {"https:///x", "https://x"},  // the third slash stands at 7
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(WebView_FixAddress(c[0]).GetBuffer(), c[1]) << c[0];
}

// The page's half-transparent panels keep their colour over the game: the engine's premultiplied pixels are
// divided by their alpha before the texture, which the 2-D batch blends with straight alpha.
TEST(WebViewRules, PremultipliedPixelsReachTheTextureWithStraightColour)
{
    struct Case
    {
        uint8_t in[4], out[4];
    } cases[] = {
        {{10, 20, 30, 255}, {10, 20, 30, 255}},   // opaque: as it is
        {{0, 0, 0, 0}, {0, 0, 0, 0}},             // clear: as it is
        {{64, 32, 0, 128}, {128, 64, 0, 128}},    // half: doubled
        {{153, 0, 77, 153}, {255, 0, 128, 153}},  // 60 %: white stays white
        {{200, 9, 9, 100}, {255, 23, 23, 100}},   // colour above its alpha (not premultiplied): clamped
    };
    for (const Case& c : cases)
    {
        uint8_t out[4] = {};
        WebView_Unpremultiply(c.in, out, 1);
        EXPECT_EQ(0, std::memcmp(out, c.out, 4))
            << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]) << "," << int(c.in[3]) << " gave "
            << int(out[0]) << "," << int(out[1]) << "," << int(out[2]) << "," << int(out[3]);
    }
}

TEST(WebViewRules, GameKeysBecomeTheEnginesKeys)
{
    const std::pair<int, uint32_t> cases[] = {
        {256, 0xff1b},  // Escape
        {261, 0xffff},  // Delete
        {262, 0xff53},  // Right
        {263, 0xff51},  // Left
        {264, 0xff54},  // Down
        {265, 0xff52},  // Up
        {268, 0xff50},  // Home
        {269, 0xff57},  // End
        {259, 0xff08},  // Backspace
        {258, 0xff09},  // Tab
        {266, 0xff55},  // Page up
        {267, 0xff56},  // Page down
        {260, 0xff63},  // Insert
        {290, 0xffbe},  // F1
        {301, 0xffc9},  // F12
        {'A', 'a'},     // letters: the bare key's small letter
        {'Z', 'z'},     // the last letter
        {'0', '0'},     // digits
        {'9', '9'},     // the last digit
        {340, 0},       // left shift: not for the page
        {-1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebView_KeysymForKey(c.first), c.second) << c.first;
}

TEST_F(WebViewTest, ConsoleMessagesNameTheirSource)
{
    WebView_LogConsoleMessage(WEB_SOURCE_JS, "boom");
    WebView_LogConsoleMessage(WEB_SOURCE_OTHER, "other");
    WebView_LogConsoleMessage(11, "beyond");
    WebView_LogConsoleMessage(-1, nullptr);
    EXPECT_EQ(WebLog(), "src: JS \nmsg: boom \n################ \n"
                        "src: Other \nmsg: other \n################ \n"
                        "src:  \nmsg: beyond \n################ \n"
                        "src:  \nmsg:  \n################ \n");
}

TEST_F(WebViewTest, StartMakesTheViewTheTextureAndLoadsTheAddress)
{
    gRenderer->SetSize(1280, 1024);
    gHealthChecksOn = false;
    StartAt("http://127.0.0.1:9/lobby");
    EXPECT_TRUE(gHealthChecksOn);
    EXPECT_EQ(Texts(mKit->Loads()), std::vector<std::string>{"http://127.0.0.1:9/lobby"});

    const WebKitConfig config = mKit->Config();
    EXPECT_EQ(config.width, 1600);
    EXPECT_EQ(config.height, 1200);
    EXPECT_STREQ(config.cacheFolder.GetBuffer(), (mDir.Path() + "/cache").c_str());
    EXPECT_TRUE(config.extensionFolder.EndsWith("/webextensions")) << config.extensionFolder.GetBuffer();

    Texture* texture = gResourceFactory.FindTexture("webview", false);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, 1600);
    EXPECT_EQ(texture->height, 1200);
    EXPECT_EQ(texture->format, PF_BGRA);
    gResourceFactory.ReleaseTexture(&texture);  // the reference FindTexture gave
    EXPECT_NE(OnlineLog().find("Open URL: http://127.0.0.1:9/lobby \n"), std::string::npos) << OnlineLog();

    // A second Start only points the view elsewhere.
    mHost.Start("http://127.0.0.1:9/other", nullptr);
    ASSERT_TRUE(WaitFor([&] { return mKit->Loads().size() == 2; }, kWait));
    EXPECT_EQ(mKit->Config().width, 1600);

    // Stop ends the engine and gives the texture back; a new Start works as the first.
    mHost.Stop();
    EXPECT_FALSE(mKit->IsCreated());
    EXPECT_EQ(gResourceFactory.FindTexture("webview", false), nullptr);
    mHost.Stop();
    mHost.Start("", nullptr);
    ASSERT_TRUE(WaitFor([&] { return mKit->Loads().size() == 3; }, kWait));
    EXPECT_STREQ(mKit->Loads()[2].GetBuffer(), "about:blank") << "the start page when no address is given";
}

TEST_F(WebViewTest, SameAddressIsNotLoadedAgain)
{
    StartAt("http://127.0.0.1:9/lobby");
    mHost.Start("http://127.0.0.1:9/lobby", nullptr);
    LetTheThreadRun();
    EXPECT_EQ(mKit->Loads().size(), 1u);
    mHost.Start("http://127.0.0.1:9/hud", nullptr);
    ASSERT_TRUE(WaitFor([&] { return mKit->Loads().size() == 2; }, kWait));
    mHost.Start("http://127.0.0.1:9/hud", nullptr);
    LetTheThreadRun();
    EXPECT_EQ(Texts(mKit->Loads()), (std::vector<std::string>{"http://127.0.0.1:9/lobby", "http://127.0.0.1:9/hud"}));
}

TEST_F(WebViewTest, CommandsFollowTheAddressRule)
{
    StartAt("http://127.0.0.1:9/lobby");
    gOnlineStore.gameUrl = "https://127.0.0.1:8443//game//page";
    mHost.SendCommand(0);
    ASSERT_TRUE(WaitFor([&] { return mKit->Loads().size() == 2; }, kWait));
    EXPECT_STREQ(mKit->Loads()[1].GetBuffer(), "https://127.0.0.1:8443/game//page");
    EXPECT_NE(OnlineLog().find("Open URL: https://127.0.0.1:8443/game//page \n"), std::string::npos);

    // Nothing pending: the line names an empty address and the page stays.
    mHost.SendCommand(2);
    LetTheThreadRun();
    EXPECT_EQ(mKit->Loads().size(), 2u);
    EXPECT_NE(OnlineLog().find("Open URL:  \n"), std::string::npos) << OnlineLog();

    // The rule works on the address already pending.
    ASSERT_TRUE(mKit->Shut());
    mHost.Start("http://127.0.0.1:9/a//b", nullptr);
    mHost.SendCommand(1);
    mKit->Open();
    ASSERT_TRUE(WaitFor([&] { return mKit->Loads().size() == 3; }, kWait));
    EXPECT_STREQ(mKit->Loads()[2].GetBuffer(), "http://127.0.0.1:9/a/b");

    gOnlineRoundPages.holePauseScreen = "https://127.0.0.1:8443/pause";
    EXPECT_STREQ(mHost.GetCurrentGameAddress(), "https://127.0.0.1:8443/pause");

    mHost.SendCommand(3);
    mHost.SendCommand(WEBGUI_ROUND_COMPLETED);
    ASSERT_TRUE(WaitFor([&] { return !mKit->Scripts().empty(); }, kWait));
    EXPECT_NE(OnlineLog().find("JS Call: gotoHUD() \n"), std::string::npos);
    EXPECT_NE(OnlineLog().find("JS Call: roundCompleted() \n"), std::string::npos);
}

TEST_F(WebViewTest, OnlyTheNewestScriptOfAFrameRuns)
{
    mKit->SetScriptResult("42");
    StartAt("http://127.0.0.1:9/lobby");
    ASSERT_TRUE(mKit->Shut());
    mHost.QueueJsCall("first()");
    mHost.QueueJsCall("second()");
    mKit->Open();
    ASSERT_TRUE(WaitFor([&] { return !mKit->Scripts().empty(); }, kWait));
    LetTheThreadRun();
    EXPECT_EQ(Texts(mKit->Scripts()), std::vector<std::string>{"second()"});
    ASSERT_TRUE(WaitFor([&] { return OnlineLog().find("JS Result: 42 \n") != std::string::npos; }, kWait));
    EXPECT_NE(OnlineLog().find("JS Call: first() \n"), std::string::npos);
}

TEST_F(WebViewTest, ScriptsWaitForTheFirstPageToLoad)
{
    web_update.SetBool(false);
    mHost.Start("http://127.0.0.1:9/lobby", nullptr);
    mHost.QueueJsCall("early()");
    ASSERT_TRUE(WaitFor([&] { return mKit->Loads().size() == 1; }, kWait));
    // The engine is not updated: the page never finishes, and the script waits (two input events delivered
    // one after the other show the thread going round its loop).
    ASSERT_NO_FATAL_FAILURE(ShowThePage());
    mHost.PushInput({INPUT_MOUSE_MOVE, 0, 1, 1});
    ASSERT_TRUE(WaitFor([&] { return mKit->Inputs().size() == 1; }, kWait));
    mHost.PushInput({INPUT_MOUSE_MOVE, 0, 2, 2});
    ASSERT_TRUE(WaitFor([&] { return mKit->Inputs().size() == 2; }, kWait));
    EXPECT_TRUE(mKit->Scripts().empty());
    EXPECT_EQ(mKit->Updates(), 0);
    web_update.SetBool(true);
    mHost.Update(0.016f);
    ASSERT_TRUE(WaitFor([&] { return !mKit->Scripts().empty(); }, kWait));
    EXPECT_EQ(Texts(mKit->Scripts()), std::vector<std::string>{"early()"});
}

TEST_F(WebViewTest, InputReachesThePageAtItsPosition)
{
    gRenderer->SetSize(1280, 1024);  // a 1600 x 1200 view
    StartAt("http://127.0.0.1:9/lobby");
    ASSERT_NO_FATAL_FAILURE(ShowThePage());
    ASSERT_TRUE(mKit->Shut());
    // clang-format off
    const InputEvent events[] = {
        {INPUT_MOUSE_MOVE, 0, 640, 512},    // the window's centre: the view's (800, 600)
        {INPUT_LBUTTON_DOWN, 0, 640, 512},  // a click
        {INPUT_LBUTTON_UP, 0, 640, 512},
        {INPUT_RBUTTON_DOWN, 0, 0, 1024},   // a right drag from the top-left corner
        {INPUT_MOUSE_MOVE, 0, 128, 1024},
        {INPUT_RBUTTON_UP, 0, 128, 1024},
        {INPUT_MBUTTON_DOWN, 0, 10, 10},    // nothing
        {INPUT_TOUCH_DOWN, 0, 10, 10},      // nothing
        {INPUT_MOUSE_WHEEL, 2, 640, 512},   // two steps away: up the page
        {INPUT_KEY_DOWN, 257, 0, 0},        // Enter: nothing going down
        {INPUT_KEY_UP, 257, 0, 0},          // one "\r" coming up
        {INPUT_KEY_DOWN, 256, 0, 0},        // Escape
        {INPUT_KEY_UP, 256, 0, 0},
        {INPUT_KEY_DOWN, 340, 0, 0},        // left shift: nothing
        {INPUT_KEY_DOWN, 'A', 0, 0},        // a letter's key: typed by its character alone
        {INPUT_KEY_UP, 'A', 0, 0},
        {INPUT_CHAR, 0xE9, 0, 0},           // "é"
        {INPUT_CHAR, 0x1F600, 0, 0},        // a character beyond the first plane
        {INPUT_CHAR, 0xD800, 0, 0},         // a lone surrogate: nothing
        {INPUT_KEY_UP, 335, 0, 0},          // keypad Enter
    };
    // clang-format on
    for (const InputEvent& e : events)
        mHost.PushInput(e);
    mKit->Open();
    ASSERT_TRUE(WaitFor([&] { return mKit->Inputs().size() >= 13; }, kWait));
    LetTheThreadRun();
    const std::vector<Input> got = mKit->Inputs();
    struct Want
    {
        Input::Kind kind;
        int x, y;
        WebMouseButton button;
        uint32_t keysym;
        const char* text;
    } want[] = {
        {Input::MOUSE_MOVE, 800, 600, WEB_BUTTON_NONE, 0, ""},
        {Input::MOUSE_DOWN, 800, 600, WEB_BUTTON_LEFT, 0, ""},
        {Input::MOUSE_UP, 800, 600, WEB_BUTTON_LEFT, 0, ""},
        {Input::MOUSE_DOWN, 0, 0, WEB_BUTTON_RIGHT, 0, ""},
        {Input::MOUSE_MOVE, 160, 0, WEB_BUTTON_RIGHT, 0, ""},
        {Input::MOUSE_UP, 160, 0, WEB_BUTTON_RIGHT, 0, ""},
        {Input::SCROLL, 0, -100, WEB_BUTTON_NONE, 0, ""},
        {Input::TEXT, 0, 0, WEB_BUTTON_NONE, 0, "\r"},
        {Input::KEY_DOWN, 0, 0, WEB_BUTTON_NONE, 0xff1b, ""},
        {Input::KEY_UP, 0, 0, WEB_BUTTON_NONE, 0xff1b, ""},
        {Input::TEXT, 0, 0, WEB_BUTTON_NONE, 0, "\xC3\xA9"},
        {Input::TEXT, 0, 0, WEB_BUTTON_NONE, 0, "\xF0\x9F\x98\x80"},
        {Input::TEXT, 0, 0, WEB_BUTTON_NONE, 0, "\r"},
    };
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t i = 0; i < got.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].kind, want[i].kind);
        if (want[i].kind == Input::SCROLL || got[i].kind <= Input::MOUSE_MOVE)
        {
            EXPECT_EQ(got[i].x, want[i].x);
            EXPECT_EQ(got[i].y, want[i].y);
        }
        if (want[i].kind <= Input::MOUSE_MOVE)
        {
            EXPECT_EQ(got[i].button, want[i].button);
        }
        EXPECT_EQ(got[i].keysym, want[i].keysym);
        EXPECT_STREQ(got[i].text.GetBuffer(), want[i].text);
    }
}

TEST_F(WebViewTest, AFullRingGivesUpItsOldestEvents)
{
    StartAt("http://127.0.0.1:9/lobby");  // window and view both 1920 x 1080
    ASSERT_NO_FATAL_FAILURE(ShowThePage());
    ASSERT_TRUE(mKit->Shut());
    for (int i = 0; i < 200; ++i)
        mHost.PushInput({INPUT_MOUSE_MOVE, 0, i, 1080});
    mKit->Open();
    ASSERT_TRUE(WaitFor([&] { return mKit->Inputs().size() >= 127; }, kWait));
    LetTheThreadRun();
    const std::vector<Input> got = mKit->Inputs();
    ASSERT_EQ(got.size(), 127u);  // the ring's 128 slots hold 127 events
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].x, int(73 + i));
}

TEST_F(WebViewTest, OnlyChangedRowsAreUploaded)
{
    gGameIdentifier = "0b5e1c9a-3f41-4c2e-9d7a-6f1e2b3c4d5e";
    StartAt("http://127.0.0.1:9/lobby");
    mKit->Paint(0xFF203040);
    EXPECT_EQ(DrawUntilUpload(), (std::vector<std::pair<int, int>>{{0, 1080}})) << "the first frame goes whole";

    mKit->PaintRows(100, 10, 0xFF00FF00);
    EXPECT_EQ(DrawUntilUpload(), (std::vector<std::pair<int, int>>{{100, 10}}));

    // A frame that changes nothing uploads nothing.
    const int taken = mKit->FramesTaken();
    mKit->PaintRows(100, 10, 0xFF00FF00);
    ASSERT_TRUE(WaitFor([&] { return mKit->FramesTaken() > taken; }, kWait));
    LetTheThreadRun();
    GlRecorder::ClearCalls();
    mHost.Draw();
    EXPECT_EQ(GlRecorder::Count("glTexSubImage2D"), 0);
    EXPECT_GT(GlRecorder::Calls().size(), 0u) << "the page is still drawn";

    // Two frames between two draws: one upload spanning both.
    ASSERT_TRUE(mKit->Shut());
    mKit->PaintRows(5, 1, 0xFF0000FF);
    mKit->Open();
    ASSERT_TRUE(WaitFor([&] { return mKit->FramesTaken() > taken + 1; }, kWait));
    ASSERT_TRUE(mKit->Shut());
    mKit->PaintRows(1000, 2, 0xFF0000FF);
    mKit->Open();
    ASSERT_TRUE(WaitFor([&] { return mKit->FramesTaken() > taken + 2; }, kWait));
    LetTheThreadRun();
    EXPECT_EQ(DrawUntilUpload(), (std::vector<std::pair<int, int>>{{5, 997}}));
}

TEST_F(WebViewTest, InspectorFollowsItsVariable)
{
    StartAt("http://127.0.0.1:9/lobby");
    LetTheThreadRun();
    EXPECT_FALSE(mKit->IsInspectorOn());
    web_inspector.SetBool(true);
    mHost.Update(0.016f);
    ASSERT_TRUE(WaitFor([&] { return mKit->IsInspectorOn(); }, kWait));
    web_inspector.SetBool(false);
    mHost.Update(0.016f);
    ASSERT_TRUE(WaitFor([&] { return !mKit->IsInspectorOn(); }, kWait));
}

TEST_F(WebViewTest, DrawShowsNothingWithoutIdentifierOrFrame)
{
    StartAt("http://127.0.0.1:9/lobby");
    GlRecorder::ClearCalls();
    mHost.Draw();
    EXPECT_EQ(GlRecorder::Calls().size(), 0u) << "no game identifier";

    gGameIdentifier = "0b5e1c9a-3f41-4c2e-9d7a-6f1e2b3c4d5e";
    LetTheThreadRun();
    GlRecorder::ClearCalls();
    mHost.Draw();
    EXPECT_EQ(GlRecorder::Calls().size(), 0u) << "no frame yet";

    gGameIdentifier = "";
    mKit->Paint(0xFFFFFFFF);
    ASSERT_TRUE(WaitFor([&] { return mKit->FramesTaken() == 1; }, kWait));
    LetTheThreadRun();
    GlRecorder::ClearCalls();
    mHost.Draw();
    EXPECT_EQ(GlRecorder::Calls().size(), 0u) << "a frame, but no game identifier";
}

TEST(WebViewFrameRows, ChangedRowsAreFoundAndCopiedThroughTheStride)
{
    constexpr int kW = 8, kH = 6, kStride = kW * 4 + 12;
    std::vector<uint8_t> buffer(kW * kH * 4, 0xFF);
    std::vector<uint8_t> pixels(kStride * kH, 0xFF);
    WebKitFrame frame{pixels.data(), kW, kH, kStride};
    int first = -1, last = -1;
    EXPECT_FALSE(WebView_FindChangedRows(frame, buffer.data(), kW, kH, first, last));

    pixels[2 * kStride + 5] = 1;           // row 2
    pixels[4 * kStride + kW * 4 - 1] = 2;  // row 4, last byte of the row
    pixels[5 * kStride + kW * 4] = 3;      // row 5's padding: not a pixel
    ASSERT_TRUE(WebView_FindChangedRows(frame, buffer.data(), kW, kH, first, last));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 4);

    WebView_CopyRows(frame, buffer.data(), kW, kH, first, last);
    EXPECT_EQ(buffer[2 * kW * 4 + 5], 1);
    EXPECT_EQ(buffer[4 * kW * 4 + kW * 4 - 1], 2);
    EXPECT_FALSE(WebView_FindChangedRows(frame, buffer.data(), kW, kH, first, last));

    // A frame larger than the buffer counts only where they overlap.
    std::vector<uint8_t> big((kW + 2) * 4 * (kH + 3), 0xFF);
    big[(kH + 1) * (kW + 2) * 4] = 0;  // below the buffer
    WebKitFrame bigFrame{big.data(), kW + 2, kH + 3, (kW + 2) * 4};
    std::vector<uint8_t> blank(kW * kH * 4, 0xFF);
    EXPECT_FALSE(WebView_FindChangedRows(bigFrame, blank.data(), kW, kH, first, last));
}

// What the engine reports of the page makes its state, whatever the cause: a parsed document shows though a
// picture never comes; an error status, a document of another site, a page whose process ends or that stops
// answering for the page time-out cannot show. A page that is gone leaves nothing to draw, its view is made
// again, and the same address loads into it when the host asks again.
TEST_F(WebViewTest, ThePageShowsOnceParsedAndFailsWhateverKeepsItFromShowing)
{
    const char* const kLobby = "http://127.0.0.1:9/lobby";
    struct Case
    {
        const char* name;
        CWebKitHeadless::LoadOutcome outcome;
        int status;
        const char* commitAt;  // where the document commits; empty: the address loaded
        const char* endWhy;    // the page's process ends once it shows
        bool hangs;            // the page leaves the kit's check unanswered once it shows
        WebPageState state;
        const char* reason;  // in the failure's reason
        bool madeAgain;
        bool replaced = false;  // a script puts a document of its own in its place once it shows
    };
    const Case cases[] = {
        {"a picture never comes", CWebKitHeadless::LOAD_DOCUMENT_READY, 200, "", nullptr, false, WEBPAGE_LOADED, "",
         false},
        {"a page of its own site", CWebKitHeadless::LOAD_FINISHES, 200, "http://127.0.0.1:9/next", nullptr, false,
         WEBPAGE_LOADED, "", false},
        {"404", CWebKitHeadless::LOAD_FINISHES, 404, "", nullptr, false, WEBPAGE_FAILED,
         "the page's server answered 404", false},
        {"500, its document ready", CWebKitHeadless::LOAD_DOCUMENT_READY, 500, "", nullptr, false, WEBPAGE_FAILED,
         "the page's server answered 500", false},
        {"another port", CWebKitHeadless::LOAD_FINISHES, 200, "http://127.0.0.1:10/away", nullptr, false,
         WEBPAGE_FAILED, "its main frame went to http://127.0.0.1:10, which is not the game's site", true},
        {"another host", CWebKitHeadless::LOAD_FINISHES, 200, "http://10.9.9.9:8754/x", nullptr, false, WEBPAGE_FAILED,
         "its main frame went to http://10.9.9.9:8754, which is not the game's site", true},
        {"no web origin", CWebKitHeadless::LOAD_FINISHES, 200, "about:blank", nullptr, false, WEBPAGE_FAILED,
         "its main frame went to an address with no web origin", true},
        {"a refused redirect", CWebKitHeadless::LOAD_FAILS, 200, kJsBridgeRefusedAddress, nullptr, false,
         WEBPAGE_FAILED, "it was sent to http://127.0.0.2:9, which is not the game's site", false},
        {"its process ends", CWebKitHeadless::LOAD_FINISHES, 200, "", "its web process crashed or was killed", false,
         WEBPAGE_FAILED, "its web process crashed or was killed", true},
        {"it closes its window", CWebKitHeadless::LOAD_FINISHES, 200, "", "the page closed its window", false,
         WEBPAGE_FAILED, "the page closed its window", true},
        {"it stops answering", CWebKitHeadless::LOAD_FINISHES, 200, "", nullptr, true, WEBPAGE_FAILED,
         "it did not answer for", true},
        {"a script writes over it", CWebKitHeadless::LOAD_FINISHES, 200, "", nullptr, false, WEBPAGE_FAILED,
         "a script put a document of its own in its place", true, true},
    };
    LogCapture log;
    log.Start();
    gGameIdentifier = "0b5e1c9a-3f41-4c2e-9d7a-6f1e2b3c4d5e";
    StartAt(kLobby);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WebView_SetPageTimeout(kLoadNet);
        // Each case begins in an empty view, as the lobby loads its page again only after a failure.
        mKit->SetUnanswered(0.0f);
        const int before = mKit->Creates();
        mKit->EndPage("the test's fresh view");
        ASSERT_TRUE(WaitFor([&] { return mKit->Creates() == before + 1; }, kWait));
        ASSERT_EQ(mHost.GetPageState(), WEBPAGE_FAILED);
        const int creates = mKit->Creates();
        const size_t loads = mKit->Loads().size();
        if (c.endWhy || c.hangs || c.replaced)
        {
            // A page that shows and is drawn, then goes.
            mKit->SetLoadOutcome(CWebKitHeadless::LOAD_FINISHES);
            mKit->SetCommit(200);
            mHost.Reopen(kLobby);
            ASSERT_TRUE(WaitFor([&] { return mHost.GetPageState() == WEBPAGE_LOADED; }, kWait));
            mKit->Paint(0xFF00FF00u);
            ASSERT_FALSE(DrawUntilUpload().empty());
            if (c.endWhy)
                mKit->EndPage(c.endWhy);
            else if (c.replaced)
                mKit->ReplaceDocument();
            else
            {
                WebView_SetPageTimeout(0.2f);
                mKit->SetUnanswered(1.0f);
            }
        }
        else
        {
            // The refusal of the redirect, as the web process hears it from the game.
            EXPECT_FALSE(mHost.AllowMainFrame("http://127.0.0.2:9/away"));
            mKit->SetLoadOutcome(c.outcome);
            mKit->SetCommit(c.status, c.commitAt);
            mHost.Reopen(kLobby);
        }
        ASSERT_TRUE(WaitFor([&] { return mKit->Loads().size() == loads + 1; }, kWait));
        Zek::CStrL reason;
        ASSERT_TRUE(WaitFor([&] { return mHost.GetPageState(&reason) == c.state; }, kWait)) << reason.GetBuffer();
        if (c.state == WEBPAGE_FAILED)
        {
            EXPECT_NE(std::string(reason.GetBuffer()).find(c.reason), std::string::npos) << reason.GetBuffer();
        }
        if (c.madeAgain)
        {
            // Nothing of the page that went is drawn once it reads as failed, though its view may not be made
            // again yet.
            GlRecorder::ClearCalls();
            mHost.Draw();
            EXPECT_EQ(GlRecorder::Calls().size(), 0u);
        }
        // The failed page's view went as the host loaded again; one that goes after it showed takes its own. The
        // state is told as the page goes, from inside the engine's update; the view is made after it returns.
        const int made = creates + 1 + (c.madeAgain ? 1 : 0);
        EXPECT_TRUE(WaitFor([&] { return mKit->Creates() == made; }, kWait)) << mKit->Creates();
        if (c.madeAgain)
        {
            EXPECT_NE(log.Text().find(std::string("The web page is gone (") + c.reason), std::string::npos);
        }
        // The state and the view stay until the host loads again.
        LetTheThreadRun();
        EXPECT_EQ(mHost.GetPageState(), c.state);
        EXPECT_EQ(mKit->Creates(), made);
    }
    // The same address loads again into a view that was made anew.
    const size_t loads = mKit->Loads().size();
    mKit->SetUnanswered(0.0f);
    mKit->SetLoadOutcome(CWebKitHeadless::LOAD_FINISHES);
    mKit->SetCommit(200);
    mHost.Reopen(kLobby);
    ASSERT_TRUE(WaitFor([&] { return mHost.GetPageState() == WEBPAGE_LOADED; }, kWait));
    EXPECT_EQ(mKit->Loads().size(), loads + 1);
    EXPECT_STREQ(mKit->Loads().back().GetBuffer(), kLobby);
    WebView_SetPageTimeout(float(kWebPageDefaultTimeout));
}

// A page too late has failed once the lobby is told so, though the web thread has not looked yet: it stays
// failed, whatever the time-out is set to meanwhile, until the host loads again (the lobby shows the offline
// screen for it, and loads it again only while it is failed). A load keeps the time-out it was asked for with.
TEST_F(WebViewTest, APageToldTooLateStaysFailedUntilTheHostLoadsAgain)
{
    const char* const kLobby = "http://127.0.0.1:9/lobby";
    WebView_SetPageTimeout(0.2f);
    mKit->SetLoadOutcome(CWebKitHeadless::LOAD_HANGS);
    StartAt(kLobby);
    // The web thread waits at its gate: the verdict is the main thread's alone.
    ASSERT_TRUE(mKit->Shut());
    WebView_SetPageTimeout(float(kWebPageDefaultTimeout));
    Zek::CStrL reason;
    ASSERT_TRUE(WaitFor([&] { return mHost.GetPageState(&reason) == WEBPAGE_FAILED; }, kWait));
    EXPECT_STREQ(reason.GetBuffer(), "it did not finish loading within 0.2 seconds");
    mKit->Open();
    LetTheThreadRun();
    reason.Clear();
    EXPECT_EQ(mHost.GetPageState(&reason), WEBPAGE_FAILED);
    EXPECT_STREQ(reason.GetBuffer(), "it did not finish loading within 0.2 seconds");

    // A load asked for while the web thread is held is on its way, whatever the time, until the thread takes
    // it: its time-out counts from its start.
    ASSERT_TRUE(mKit->Shut());
    mHost.Reopen("http://127.0.0.1:9/held");
    EXPECT_EQ(mHost.GetPageState(), WEBPAGE_LOADING);
    mKit->SetLoadOutcome(CWebKitHeadless::LOAD_FINISHES);
    mKit->SetCommit(200);
    mKit->Open();
    ASSERT_TRUE(WaitFor([&] { return mHost.GetPageState() == WEBPAGE_LOADED; }, kWait));
    const int shown = mKit->Creates();
    mKit->EndPage("the test's fresh view");
    ASSERT_TRUE(WaitFor([&] { return mKit->Creates() == shown + 1; }, kWait));
    ASSERT_EQ(mHost.GetPageState(), WEBPAGE_FAILED);
    mKit->SetLoadOutcome(CWebKitHeadless::LOAD_HANGS);
    // The host's next load counts anew, in a view made anew: the page that failed may still run and navigate
    // on its own (a reload timer, a late answer), which would break off the load.
    const size_t loads = mKit->Loads().size();
    const int creates = mKit->Creates();
    mHost.Reopen(kLobby);
    ASSERT_TRUE(WaitFor([&] { return mKit->Loads().size() == loads + 1; }, kWait));
    EXPECT_EQ(mKit->Creates(), creates + 1);
    EXPECT_EQ(mHost.GetPageState(), WEBPAGE_LOADING);
    WebView_SetPageTimeout(0.2f);
    LetTheThreadRun(40);
    EXPECT_EQ(mHost.GetPageState(), WEBPAGE_LOADING) << "the load keeps the time-out it began with";
    // A page that shows is not dropped when the host asks for another address.
    WebView_SetPageTimeout(kLoadNet);
    mKit->SetLoadOutcome(CWebKitHeadless::LOAD_FINISHES);
    mKit->SetCommit(200);
    mHost.Reopen(kLobby);
    ASSERT_TRUE(WaitFor([&] { return mHost.GetPageState() == WEBPAGE_LOADED; }, kWait));
    mHost.Reopen(kLobby);
    ASSERT_TRUE(WaitFor([&] { return mKit->Loads().size() == loads + 3; }, kWait));
    EXPECT_EQ(mKit->Creates(), creates + 1);
    WebView_SetPageTimeout(float(kWebPageDefaultTimeout));
}

// Only the page's own time counts towards a hang: a page whose check goes unanswered while one call of its own
// waits for the game (beyond the time-out) is not hung, and fails once the game has answered and it still does
// not; a page that never answers but calls the game between stretches of its own running fails all the same,
// however often it calls; one that calls without a pause fails once the time-out and the bridge's wait have
// passed, as no single wait for the game lasts longer.
TEST_F(WebViewTest, APageIsJudgedByItsOwnTimeNotByItsCalls)
{
    enum Calls
    {
        ONE_LONG_CALL,   // one call, which the game answers only after well beyond the time-out
        CALLS_BETWEEN,   // a call answered at once, then a stretch of the page's own, again and again
        CALLS_NO_PAUSE,  // a call as soon as the last one is answered, each answered a little later
    };
    struct Case
    {
        const char* name;
        Calls calls;
    };
    const Case cases[] = {
        {"one call waits for the game", ONE_LONG_CALL},
        {"calls between stretches of its own", CALLS_BETWEEN},
        {"calls without a pause", CALLS_NO_PAUSE},
    };
    gOnlineStore.gameUrl = "http://127.0.0.1:9/lobby";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WebView_SetPageTimeout(kLoadNet);
        JsBridge_SetWaitMs(c.calls == CALLS_NO_PAUSE ? 1000 : 0);
        JsBridge_Reset();
        mHost.Stop();
        mKit = new GatedKit();
        mHost.SetKit(mKit);
        StartAt("http://127.0.0.1:9/lobby");
        ASSERT_TRUE(WaitFor([&] { return mHost.GetPageState() == WEBPAGE_LOADED; }, kWait));
        WebView_SetPageTimeout(0.2f);
        mHost.Update(0.0f);  // the bridge learns the game's pages
        std::atomic<bool> stop{false};
        std::atomic<int> answered{0};
        std::thread page(
            [&]
            {
                do
                {
                    Zek::CStrL result;
                    JsBridge_Call("http://127.0.0.1:9/lobby", "getVersions", 0, nullptr, result);
                    ++answered;
                    if (c.calls == CALLS_BETWEEN)
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the page's own running
                } while (c.calls != ONE_LONG_CALL && !stop.load());
            });
        // However the row ends, the page's calls are answered and its thread joined.
        struct Join
        {
            std::thread& thread;
            std::atomic<bool>& stop;
            ~Join()
            {
                stop = true;
                JsBridge_Shutdown();
                thread.join();
                JsBridge_Reset();
                JsBridge_SetWaitMs(0);
                WebView_SetPageTimeout(float(kWebPageDefaultTimeout));
            }
        } join{page, stop};
        ASSERT_TRUE(WaitFor([&] { return JsBridge_WaitingCalls() == 1; }, kWait));
        // The game's frames: each answers the calls that wait, the slow ones a little late.
        const auto frame = [&]
        {
            if (c.calls == CALLS_NO_PAUSE)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            mHost.Update(0.0f);
        };
        // Unanswered for less than the time-out and the bridge's wait together, for the page that calls
        // without a pause; for the others for longer than the time-out.
        mKit->SetUnanswered(c.calls == CALLS_NO_PAUSE ? 1.0f : 5.0f);
        if (c.calls != CALLS_BETWEEN)
        {
            // Passes of the web thread over well beyond the time-out (the one long call not answered
            // meanwhile): while the page waits for the game, it stays.
            const auto since = std::chrono::steady_clock::now();
            ASSERT_TRUE(WaitFor(
                [&]
                {
                    if (c.calls == CALLS_NO_PAUSE)
                        frame();
                    LetTheThreadRun();
                    return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(600);
                },
                kWait));
            EXPECT_EQ(mHost.GetPageState(), WEBPAGE_LOADED);
            if (c.calls == CALLS_NO_PAUSE)
                mKit->SetUnanswered(2.0f);
        }
        // The game answers the page's calls, frame after frame, until the page is judged.
        Zek::CStrL reason;
        ASSERT_TRUE(WaitFor(
            [&]
            {
                frame();
                return mHost.GetPageState(&reason) == WEBPAGE_FAILED;
            },
            kWait));
        EXPECT_NE(std::string(reason.GetBuffer()).find("it did not answer for"), std::string::npos)
            << reason.GetBuffer();
        EXPECT_GE(answered.load(), c.calls == ONE_LONG_CALL ? 1 : 2);
    }
}

// The main frame's rule: the game's site and the stored region's game page, in any spelling the address
// reader takes for them, and the address the game itself gave the view with its site; nothing else, each
// refused site named by one line for each page the host loads, whatever the page tries in between. The web
// process's question reaches the host whose bridge runs.
TEST_F(WebViewTest, TheMainFrameShowsOnlyTheGamesSites)
{
    const Zek::CStr service = gOnlineServiceUrl;
    gOnlineServiceUrl = "https://site.example.test";
    gOnlineStore.gameUrl = "https://game.example.test/lobby";
    LogCapture log;
    log.Start();
    StartAt("http://127.0.0.1:9/lobby");
    mHost.Update(0.0f);  // the bridge learns the game's pages
    struct Case
    {
        const char* url;
        bool shown;
        const char* refused;  // the site named in the refusal
    };
    const Case cases[] = {
        {"https://game.example.test/lobby?x=1", true, nullptr},
        {"HTTPS://Game.Example.Test:443/other", true, nullptr},
        {"https://site.example.test/region-picker", true, nullptr},
        {"http://127.0.0.1:9/lobby", true, nullptr},
        {"http://127.0.0.1:9/next#top", true, nullptr},
        {"http://127.1:9/next", true, nullptr},
        {"http://127.0.0.1:10/lobby", false, "http://127.0.0.1:10"},
        {"http://127.0.0.2:9/lobby", false, "http://127.0.0.2:9"},
        {"http://localhost:9/lobby", false, "http://localhost:9"},
        {"http://10.9.9.9:8754/lobby", false, "http://10.9.9.9:8754"},
        {"http://game.example.test/lobby", false, "http://game.example.test:80"},
        {"https://game.example.test:8443/lobby", false, "https://game.example.test:8443"},
        {"https://game.example.test.evil.test/", false, "https://game.example.test.evil.test:443"},
        {"https://evil.test/?https://game.example.test", false, "https://evil.test:443"},
        {"https://game.example.test@evil.test/", false, "https://evil.test:443"},
        {"about:blank", false, "an address with no web origin"},
        {"data:text/html,<p>hi</p>", false, "an address with no web origin"},
        {"javascript:alert(1)", false, "an address with no web origin"},
        {"file:///etc/passwd", false, "an address with no web origin"},
        {kJsBridgeRefusedAddress, false, "an address with no web origin"},
        {"", false, "an address with no web origin"},
    };
    std::set<std::string> named;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        EXPECT_TRUE(WebView_AllowMainFrame("http://127.0.0.1:9/lobby"));  // the page moves on in between
        const size_t logged = log.Text().size();
        EXPECT_EQ(WebView_AllowMainFrame(c.url), c.shown);
        EXPECT_EQ(mHost.MayShowPage(c.url), c.shown);
        const std::string line = log.Text().substr(logged);
        if (c.shown || !named.insert(c.refused).second)
            EXPECT_EQ(line, "");
        else
            EXPECT_NE(line.find(std::string("The web page's main frame was to go to ") + c.refused +
                                ", which is not the game's site: refused"),
                      std::string::npos)
                << line;
    }
    // A page that keeps trying one site, whichever way and with its own pages between (a script, then a
    // redirect from a page of its site), is told once; so is a page that tries site after site, beyond the
    // ones named.
    const auto linesFrom = [&](size_t from)
    {
        const std::string lines = log.Text().substr(from);
        return std::count(lines.begin(), lines.end(), '\n');
    };
    size_t logged = log.Text().size();
    for (int i = 0; i < 50; ++i)
    {
        EXPECT_FALSE(WebView_AllowMainFrame("http://127.0.0.3:9/again"));
        EXPECT_TRUE(WebView_AllowMainFrame("http://127.0.0.1:9/redirect"));
        EXPECT_FALSE(WebView_AllowMainFrame("http://127.0.0.3:9/again?302"));
    }
    EXPECT_EQ(linesFrom(logged), 1) << log.Text().substr(logged);
    logged = log.Text().size();
    for (int port = 1000; port < 1100; ++port)
        EXPECT_FALSE(WebView_AllowMainFrame(("http://127.0.0.4:" + std::to_string(port) + "/").c_str()));
    const std::string many = log.Text().substr(logged);
    EXPECT_LE(linesFrom(logged), 17) << many;
    EXPECT_NE(many.find("the others are refused unnamed"), std::string::npos) << many;
    // The host's next load starts the count anew.
    mHost.Reopen("http://127.0.0.1:9/lobby");
    ASSERT_TRUE(WaitFor([&] { return mKit->Loads().size() == 2; }, kWait));
    logged = log.Text().size();
    EXPECT_FALSE(WebView_AllowMainFrame("http://127.0.0.3:9/again"));
    EXPECT_EQ(linesFrom(logged), 1) << log.Text().substr(logged);
    gOnlineServiceUrl = service;
}

// The engine's own log, "ultralight_log.txt" in the write root: kept across starts while it is small, started
// over by a run's first line once it holds half a log's limit, stopped at the limit within a run, and
// masked as every log is.
TEST_F(WebViewTest, TheEnginesOwnLogIsBoundedAndHoldsNoSecret)
{
    const std::string path = mDir.File("ultralight_log.txt");
    const std::string token = "5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c";
    gSecrets.Register(token.c_str());
    const int64_t half = Zek::CLog::kMaxFileSize / 2;
    const struct
    {
        const char* name;
        int64_t held;  // bytes in the file before the run; -1 for none
        bool kept;
    } cases[] = {
        {"no file yet", -1, false},
        {"a small file", 200, true},
        {"just under half the limit", half - 1, true},
        {"half the limit", half, false},
    };
    for (const auto& c : cases)
    {
        std::filesystem::remove(path);
        const std::string held = c.held < 0 ? std::string() : std::string(size_t(c.held - 1), 'o') + "\n";
        if (c.held >= 0)
            WriteWholeFile(path, held);
        GatedKit* kit = new GatedKit();
        CWebViewHost host;
        host.SetKit(kit);
        host.Start("http://127.0.0.1:9/lobby", nullptr);
        kit->Say("engine: token " + token + " \"game_identifier\": \"S-1\"\n");
        ASSERT_TRUE(WaitFor([&] { return kit->Said() == 1; }, kWait)) << c.name;
        host.Stop();
        EXPECT_EQ(ReadText(path),
                  (c.kept ? held : std::string()) + "engine: token **** \"game_identifier\": \"****\"\n")
            << c.name;
    }

    // Within a run the log stops at the limit, however much the engine says.
    GatedKit* kit = new GatedKit();
    CWebViewHost host;
    host.SetKit(kit);
    host.Start("http://127.0.0.1:9/lobby", nullptr);
    const std::string line(1023, 'w');
    const int lines = int(Zek::CLog::kMaxFileSize / 1024) + 64;
    for (int i = 0; i < lines; ++i)
        kit->Say(line + "\n");
    ASSERT_TRUE(WaitFor([&] { return kit->Said() == lines; }, kWait));
    host.Stop();
    const auto size = std::filesystem::file_size(path);
    EXPECT_LE(size, uint64_t(Zek::CLog::kMaxFileSize));
    EXPECT_GT(size, uint64_t(Zek::CLog::kMaxFileSize - 2048));
    gSecrets.Clear();
}

// The page hears the player only while he sees it: Draw put it on the screen in this frame or the one before.
// Not before it was drawn, not two frames after its last drawing (a round, a menu, the offline screen over
// it), not once an opaque page was drawn over it (the in-game settings page), not once it is closed or gone,
// whichever kind of input.
TEST_F(WebViewTest, InputReachesThePageOnlyWhileItIsDrawn)
{
    StartAt("http://127.0.0.1:9/lobby");
    const uint32_t frame = gFrameNumber.load();
    struct Case
    {
        const char* name;
        int drawnAgo;  // frames since the page was last drawn; -1: not drawn since the case began
        bool closed;   // the host closed the view after that drawing
        unsigned heard;     // of the events below
        int drawnOver = 0;  // 1: a page was drawn over it after that drawing; 2: and it was drawn again after
        bool pressed = false;  // a key and the left button were pressed on the page as it was drawn
    };
    const Case cases[] = {
        {"not drawn", -1, false, 0},
        {"drawn this frame", 0, false, 10},
        {"drawn the frame before", 1, false, 10},
        {"drawn two frames before", 2, false, 0},
        {"drawn long ago", 600, false, 0},
        {"drawn, then closed", 0, true, 0},
        {"drawn, then drawn over", 0, false, 0, 1},
        {"drawn over the frame before, drawn this frame", 0, false, 10, 2},
        // Only the releases of what it heard pressed: nothing stays held down in the page.
        {"pressed, then drawn over", 0, false, 2, 1, true},
        {"pressed, then drawn long ago", 600, false, 2, 0, true},
        {"pressed, then closed", 0, true, 0, 0, true},
    };
    const InputEvent events[] = {{INPUT_KEY_DOWN, 256, 0, 0},  {INPUT_KEY_UP, 256, 0, 0},
                                 {INPUT_CHAR, 'a', 0, 0},      {INPUT_LBUTTON_DOWN, 0, 5, 5},
                                 {INPUT_LBUTTON_UP, 0, 5, 5},  {INPUT_RBUTTON_DOWN, 0, 5, 5},
                                 {INPUT_RBUTTON_UP, 0, 5, 5},  {INPUT_MOUSE_MOVE, 0, 6, 6},
                                 {INPUT_MOUSE_WHEEL, 1, 6, 6}, {INPUT_KEY_UP, 257, 0, 0}};
    int marker = 0;  // F1, F2, ... after each case's events
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A host started afresh for each case: nothing of it has been drawn.
        mHost.Stop();
        gFrameNumber.store(frame);
        mHost.Start("http://127.0.0.1:9/lobby", nullptr);
        ASSERT_TRUE(WaitFor([&] { return mKit->IsCreated() && mKit->Updates() > 0; }, kWait));
        const size_t before = mKit->Inputs().size();
        if (c.drawnAgo >= 0)
        {
            ASSERT_NO_FATAL_FAILURE(ShowThePage());
            if (c.pressed)
            {
                mHost.PushInput({INPUT_KEY_DOWN, 256, 0, 0});
                mHost.PushInput({INPUT_LBUTTON_DOWN, 0, 5, 5});
                ASSERT_TRUE(WaitFor([&] { return mKit->Inputs().size() == before + 2; }, kWait));
            }
            if (c.drawnOver > 0)
                mHost.DrawnOver();
            if (c.drawnOver > 1)
            {
                ASSERT_NO_FATAL_FAILURE(ShowThePage());
            }
            gFrameNumber.store(frame + uint32_t(c.drawnAgo));
        }
        const int creates = mKit->Creates();
        if (c.closed)
            mHost.Close();
        for (const InputEvent& event : events)
            mHost.PushInput(event);
        // One more event, pushed while the page is drawn for certain, shows when the thread has delivered what
        // went before it (a closed view is made anew first, and draws nothing until it is opened again).
        if (c.closed)
        {
            ASSERT_TRUE(WaitFor([&] { return mKit->Creates() == creates + 1; }, kWait));
            mHost.Reopen("http://127.0.0.1:9/lobby");
        }
        gFrameNumber.store(frame + 700);
        ASSERT_NO_FATAL_FAILURE(ShowThePage());
        const uint32_t keysym = 0xffbe + uint32_t(marker);
        mHost.PushInput({INPUT_KEY_DOWN, 290 + marker++, 0, 0});
        ASSERT_TRUE(WaitFor(
            [&]
            {
                const std::vector<Input> got = mKit->Inputs();
                return !got.empty() && got.back().keysym == keysym;
            },
            kWait));
        const size_t presses = c.pressed ? 2 : 0;
        EXPECT_EQ(mKit->Inputs().size() - before - 1 - presses, c.heard);
    }
    gFrameNumber.store(frame);
}

// Closing the view (the player goes offline) ends the page: a load asked for and not yet begun never begins,
// the page shown goes with its view, nothing is drawn, its waiting script is dropped, and the state is closed
// until the host loads again, which loads the same address as well.
TEST_F(WebViewTest, ClosingEndsThePageAndNothingLoadsUntilTheHostAsks)
{
    const char* const kLobby = "http://127.0.0.1:9/lobby";
    StartAt(kLobby);
    ASSERT_TRUE(WaitFor([&] { return mHost.GetPageState() == WEBPAGE_LOADED; }, kWait));
    ASSERT_NO_FATAL_FAILURE(ShowThePage());

    // The web thread is held while the host asks for a page and then closes: the page is closed at once.
    ASSERT_TRUE(mKit->Shut());
    const int creates = mKit->Creates();
    mHost.Reopen("http://127.0.0.1:9/late");
    mHost.QueueJsCall("late()");
    EXPECT_EQ(mHost.GetPageState(), WEBPAGE_LOADING);
    mHost.Close();
    EXPECT_EQ(mHost.GetPageState(), WEBPAGE_CLOSED);
    mKit->Open();
    ASSERT_TRUE(WaitFor([&] { return mKit->Creates() == creates + 1; }, kWait));
    LetTheThreadRun(10);
    EXPECT_EQ(mKit->Loads().size(), 1u) << "nothing loads after the close";
    EXPECT_TRUE(mKit->Scripts().empty());
    EXPECT_EQ(mHost.GetPageState(), WEBPAGE_CLOSED);
    GlRecorder::ClearCalls();
    mHost.Draw();
    EXPECT_EQ(GlRecorder::Calls().size(), 0u) << "nothing of the page is drawn";
    // Its commands, its health-driven reloads' way in (the address rule on nothing pending) load nothing either.
    mHost.SendCommand(2);
    LetTheThreadRun();
    EXPECT_EQ(mKit->Loads().size(), 1u);

    // The host loads again: the address it had loads, in the view made at the close.
    mHost.Start(kLobby, nullptr);
    ASSERT_TRUE(WaitFor([&] { return mHost.GetPageState() == WEBPAGE_LOADED; }, kWait));
    EXPECT_EQ(Texts(mKit->Loads()), (std::vector<std::string>{kLobby, kLobby}));
    EXPECT_EQ(mKit->Creates(), creates + 1);
}

// What a view reports once it has been replaced (its web process had queued it before it ended) is that view's
// alone: neither the load of the view made in its place, nor the page it shows, is judged by it, and the view is
// not made again for it. The view goes both ways: the host closes it (the new load still on its way when the old
// report comes), and its page's process ends and the host loads anew (the new page shown when it comes).
TEST_F(WebViewTest, AReplacedViewsLateReportsAreNotTakenForTheNewOnes)
{
    const char* const kLobby = "http://127.0.0.1:9/lobby";
    struct Case
    {
        const char* name;
        LateKit::Report report;
    };
    const Case cases[] = {
        {"its process ended", [&](IWebKitListener& l) { l.OnViewGone("its web process crashed or was killed"); }},
        {"it closed its window", [&](IWebKitListener& l) { l.OnViewGone("the page closed its window"); }},
        {"it went to another site", [&](IWebKitListener& l) { l.OnLoadCommitted("http://127.0.0.1:7/away"); }},
        {"its server answered 500",
         [&](IWebKitListener& l)
         {
             l.OnLoadCommitted(kLobby);
             l.OnErrorStatus(kLobby, 500);
         }},
        {"its load failed",
         [&](IWebKitListener& l)
         {
             l.OnLoadFailed(kLobby, "Could not connect: Connection refused", false);
             l.OnLoadFinished(kLobby);
         }},
        {"a load of its began", [&](IWebKitListener& l) { l.OnLoadStarted(kLobby); }},
        {"a document of its committed", [&](IWebKitListener& l) { l.OnLoadCommitted(kLobby); }},
        {"its document showed",
         [&](IWebKitListener& l)
         {
             l.OnDocumentReady(kLobby);
             l.OnLoadFinished(kLobby);
         }},
        {"a script wrote over it", [&](IWebKitListener& l) { l.OnDocumentReplaced(kLobby); }},
        {"its console and a script's result",
         [&](IWebKitListener& l)
         {
             l.OnConsoleMessage(WEB_SOURCE_CONSOLE_API, "late words of the old page");
             l.OnScriptResult("late result of the old page");
         }},
    };
    LogCapture log;
    log.Start();
    gGameIdentifier = "0b5e1c9a-3f41-4c2e-9d7a-6f1e2b3c4d5e";
    WebView_SetPageTimeout(float(kWebPageDefaultTimeout));
    // One row: a fatal failure ends the row, not the table.
    const auto row = [&](const Case& c)
    {
        LateKit* kit = new LateKit(c.report);
        mHost.SetKit(kit);
        mKit = kit;
        StartAt(kLobby);
        ASSERT_TRUE(WaitFor([&] { return mHost.GetPageState() == WEBPAGE_LOADED; }, kWait));

        // The host closes the view and loads anew; the old view's report comes while the new load is on its way.
        mHost.Close();
        ASSERT_TRUE(WaitFor([&] { return kit->Creates() == 2; }, kWait));
        kit->SetLoadOutcome(CWebKitHeadless::LOAD_HANGS);
        mHost.Start(kLobby, nullptr);
        ASSERT_TRUE(WaitFor([&] { return kit->Loads().size() == 2; }, kWait));
        mHost.QueueJsCall("waitsForTheNewPage()");
        kit->LetThemGo();
        ASSERT_TRUE(WaitFor([&] { return kit->Delivered() == 1; }, kWait));
        LetTheThreadRun();
        EXPECT_EQ(mHost.GetPageState(), WEBPAGE_LOADING) << "the new load is still on its way";
        EXPECT_EQ(kit->Creates(), 2);
        EXPECT_TRUE(kit->Scripts().empty()) << "a script waits for the new page";

        // The new page shows, and its process ends: the host loads it anew in a view made anew (the view that
        // went, and the one made where it went, each still report once the page shows again).
        kit->SetLoadOutcome(CWebKitHeadless::LOAD_FINISHES);
        mHost.Reopen(kLobby);
        ASSERT_TRUE(WaitFor([&] { return mHost.GetPageState() == WEBPAGE_LOADED; }, kWait));
        kit->EndPage("the test ended its process");
        ASSERT_TRUE(WaitFor([&] { return kit->Creates() == 3; }, kWait));
        ASSERT_TRUE(WaitFor([&] { return mHost.GetPageState() == WEBPAGE_FAILED; }, kWait));
        mHost.Reopen(kLobby);
        ASSERT_TRUE(WaitFor([&] { return mHost.GetPageState() == WEBPAGE_LOADED; }, kWait));
        const size_t loads = kit->Loads().size();
        kit->LetThemGo();
        ASSERT_TRUE(WaitFor([&] { return kit->Delivered() == 3; }, kWait));
        LetTheThreadRun();
        EXPECT_EQ(mHost.GetPageState(), WEBPAGE_LOADED) << "the new page still shows";
        EXPECT_EQ(kit->Creates(), 4) << "made at the start, at the close, where the page went, for the new load";
        EXPECT_EQ(kit->Loads().size(), loads);
        ASSERT_NO_FATAL_FAILURE(ShowThePage());

        const std::string text = log.Text();
        size_t gone = 0;
        for (size_t at = text.find("The web page is gone"); at != std::string::npos;
             at = text.find("The web page is gone", at + 1))
            ++gone;
        EXPECT_EQ(gone, 1u) << text;
        EXPECT_EQ(text.find("not the game's site"), std::string::npos) << text;
        EXPECT_EQ(WebLog().find("late words of the old page"), std::string::npos);
        EXPECT_EQ(OnlineLog().find("late result of the old page"), std::string::npos);
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mHost.Stop();
        row(c);
        mHost.Stop();
        log.Start();
    }
}
