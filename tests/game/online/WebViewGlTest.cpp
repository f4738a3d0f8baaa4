// The web view drawn over a 960 x 540 window on a GL 4.6 core context (Mesa under Xvfb): the page of the
// headless engine, a red band at its top and a blue band at its bottom over grey, must stand upright over the
// whole window, and a band that changes afterwards must show its new colour. With GUISHOT_DIR set, the
// pictures are written there to be looked at.

#include "game/online/WebView.h"

#include "engine/core/File.h"
#include "game/online/OnlineClient.h"
#include "game/online/WebKitHeadless.h"
#include "tests/engine/render/GlDrawStack.h"
#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{
constexpr int kWidth = 960;
constexpr int kHeight = 540;
// BGRA in memory: blue, green, red, alpha.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kGrey = 0xFF808080;
constexpr uint32_t kGreen = 0xFF00FF00;

class WebViewGlTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sReady = GlDrawStack::Open("web view test", false); }
    static void TearDownTestSuite() { GlDrawStack::Close(); }
    void SetUp() override
    {
        GL_TEST_SKIP_WITHOUT_CONTEXT();
        ASSERT_TRUE(sReady);
        Zek::SetDataPaths("", (mDir.Path() + "/").c_str());
        gGameIdentifier = "0b5e1c9a-3f41-4c2e-9d7a-6f1e2b3c4d5e";
        gRenderer->SetSize(kWidth, kHeight);
        mKit = new CWebKitHeadless();
        mHost.SetKit(mKit);
    }
    void TearDown() override
    {
        mHost.Stop();
        gGameIdentifier = "";
        Zek::SetDataPaths("", "");
    }

    // RGBA of the picture at (x, y), y counted from the top of the window.
    static const uint8_t* At(const std::vector<uint8_t>& picture, int x, int y)
    {
        return &picture[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4];
    }
    static void ExpectColour(const std::vector<uint8_t>& picture, int x, int y, int r, int g, int b)
    {
        const uint8_t* p = At(picture, x, y);
        EXPECT_NEAR(p[0], r, 2) << "at " << x << "," << y;
        EXPECT_NEAR(p[1], g, 2) << "at " << x << "," << y;
        EXPECT_NEAR(p[2], b, 2) << "at " << x << "," << y;
    }

    std::vector<uint8_t> Draw(const char* name)
    {
        return GlDrawStack::Picture(name, kWidth, kHeight, Zek::Vector4(0, 0, 0, 1), [&] { mHost.Draw(); });
    }

    static inline bool sReady = false;
    ScratchDir mDir{"zel_webview_gl_"};
    CWebKitHeadless* mKit = nullptr;  // the host's
    CWebViewHost mHost;
};
}  // namespace

TEST_F(WebViewGlTest, ThePageStandsUprightOverTheWholeWindow)
{
    mHost.Start("http://127.0.0.1:9/lobby", nullptr);
    ASSERT_TRUE(WaitFor([&] { return mKit->IsCreated(); }, std::chrono::seconds(10)));
    const int view = mKit->Config().height;  // 1080 for a 16:9 window
    ASSERT_EQ(view, 1080);
    mKit->Paint(kGrey);
    mKit->PaintRows(0, 108, kRed);            // the page's top tenth
    mKit->PaintRows(view - 108, 108, kBlue);  // its bottom tenth

    // Drawn until both bands are in (whichever way up).
    auto band = [](const uint8_t* p) { return (p[0] > 200 && p[2] < 50) || (p[2] > 200 && p[0] < 50); };
    std::vector<uint8_t> picture;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            picture = Draw("webview_page");
            return band(At(picture, kWidth / 2, 10)) && band(At(picture, kWidth / 2, kHeight - 10)) &&
                   At(picture, kWidth / 2, kHeight / 2)[0] > 100;
        },
        std::chrono::seconds(10)));
    ExpectColour(picture, kWidth / 2, 10, 255, 0, 0);
    ExpectColour(picture, kWidth / 2, kHeight - 10, 0, 0, 255);
    ExpectColour(picture, 2, kHeight / 2, 128, 128, 128);
    ExpectColour(picture, kWidth - 3, kHeight / 2, 128, 128, 128);

    // A band that changes shows its new colour; the rest stays.
    const int taken = mKit->FramesTaken();
    mKit->PaintRows(540, 54, kGreen);
    ASSERT_TRUE(WaitFor([&] { return mKit->FramesTaken() > taken; }, std::chrono::seconds(10)));
    ASSERT_TRUE(WaitFor(
        [&]
        {
            picture = Draw("webview_band");
            return At(picture, kWidth / 2, 285)[1] > 200;
        },
        std::chrono::seconds(10)));
    ExpectColour(picture, kWidth / 2, 285, 0, 255, 0);
    ExpectColour(picture, kWidth / 2, 10, 255, 0, 0);
    ExpectColour(picture, kWidth / 2, 200, 128, 128, 128);
}

// The same on the game's engine (WPE WebKit): a page from a file paints a red block in its top-left corner
// over blue, which must show at its place in the window; a letter typed into the page's field arrives once,
// and the wheel turned towards the player scrolls down the page.
TEST_F(WebViewGlTest, TheRealEnginesPageShowsAndTakesTyping)
{
    mHost.SetKit(nullptr);  // the game's engine
    gOnlineClient.OnlineLog().Open(mDir.File("online.log").c_str());
    const std::string page = mDir.WriteText(
        "page.html", "<!DOCTYPE html><html><head><style>"
                     "body { margin: 0; background: rgb(0, 0, 255); height: 3000px; }"
                     "#block { position: absolute; left: 0; top: 0; width: 192px; height: 108px;"
                     " background: rgb(255, 0, 0); }"
                     "#f { position: absolute; left: 600px; top: 600px; width: 300px; height: 30px; }"
                     "</style></head><body><div id=\"block\"></div><input id=\"f\" type=\"text\" autofocus>"
                     "</body></html>");
    mHost.Start(Zek::CStr(("file://" + page).c_str()), nullptr);

    std::vector<uint8_t> picture;
    const bool shown = WaitFor(
        [&]
        {
            mHost.Update(0.016f);
            picture = Draw("webview_wpe");
            const uint8_t* block = At(picture, 20, 20);
            const uint8_t* body = At(picture, 480, 200);
            return block[0] > 200 && block[2] < 50 && body[2] > 200 && body[0] < 50;
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(shown) << "the page's block at its place\n" << ReadWholeFile(mDir.File("online.log"));
    ExpectColour(picture, 90, 50, 255, 0, 0);   // inside the block (96 x 54 in the window)
    ExpectColour(picture, 100, 60, 0, 0, 255);  // just outside it

    // A letter's key and its character: one letter in the field.
    mHost.PushInput({INPUT_LBUTTON_DOWN, 0, 375, kHeight - 307});  // the field, at (750, 615) in the view
    mHost.PushInput({INPUT_LBUTTON_UP, 0, 375, kHeight - 307});
    mHost.PushInput({INPUT_KEY_DOWN, 'A', 0, 0});
    mHost.PushInput({INPUT_CHAR, 'a', 0, 0});
    mHost.PushInput({INPUT_KEY_UP, 'A', 0, 0});
    mHost.PushInput({INPUT_CHAR, 0xE9, 0, 0});
    bool typed = false;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            mHost.Update(0.016f);
            mHost.QueueJsCall("'[' + document.getElementById('f').value + ']'");
            std::stringstream log;
            log << std::ifstream(mDir.File("online.log")).rdbuf();
            typed = log.str().find("JS Result: [a\xC3\xA9] \n") != std::string::npos;
            return typed || log.str().find("JS Result: [aa") != std::string::npos;
        },
        std::chrono::seconds(30)));
    EXPECT_TRUE(typed) << "the letter typed once";

    // The wheel turned towards the player (negative steps) goes down the page.
    mHost.PushInput({INPUT_MOUSE_MOVE, 0, 480, 270});
    mHost.PushInput({INPUT_MOUSE_WHEEL, -2, 480, 270});
    ASSERT_TRUE(WaitFor(
        [&]
        {
            mHost.Update(0.016f);
            mHost.QueueJsCall("'scrolled ' + (window.scrollY > 0)");
            std::stringstream log;
            log << std::ifstream(mDir.File("online.log")).rdbuf();
            return log.str().find("JS Result: scrolled true \n") != std::string::npos;
        },
        std::chrono::seconds(30)));
    gOnlineClient.OnlineLog().Open("/dev/null");
}
