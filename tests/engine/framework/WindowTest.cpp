/*
 * Checks the window code that works without a window: the choice of the windowed rectangle, the
 * numbering of new files and the message for a failed screenshot.
 */
#include "engine/framework/Window.h"
#include "engine/core/DebugText.h"
#include "engine/core/File.h"
#include "tests/support/ResetCore.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{

TEST(Window, WindowedRectangleAfterFullScreen)
{
    struct Case
    {
        WindowRect requested, saved;
        int modeW, modeH;
        WindowRect expected;
    };
    // Without a usable request or saved rectangle the window takes 85% of the mode, centred: 1920
    // gives 1632 and x = (1920 - 1632) / 2 = 144. In the last case 85 is raised to 128 before
    // centring, so x = (100 - 128) / 2 = -14. A negative x rules the request out.
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}, 1920, 1080, {144, 81, 1632, 918}},
        {{10, 20, 800, 600}, {5, 5, 1024, 768}, 1920, 1080, {10, 20, 800, 600}},
        {{-1, 20, 800, 600}, {5, 5, 1024, 768}, 1920, 1080, {5, 5, 1024, 768}},
        {{0, 0, 0, 0}, {0, 0, 1, 0}, 100, 100, {-14, -14, 128, 128}},  // at least 128 by 128
    };
    for (const Case& c : cases)
    {
        const WindowRect r = Window_ChooseWindowedRect(c.requested, c.saved, c.modeW, c.modeH);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
}

TEST(Window, UniqueFileNamesCountUp)
{
    ScratchDir folder("zel_window_test");
    const std::string prefix = folder.Path() + "/";
    gAppTitle = "ZoviRare";
    const Zek::CStrL first = MakeUniqueFileName(prefix.c_str(), "png");
    EXPECT_EQ(std::string(first.GetBuffer()).rfind(prefix + "ZoviRare_", 0), 0u);
    EXPECT_NE(std::string(first.GetBuffer()).find("_0.png"), std::string::npos);
    // The name counts as taken only once the file exists, so an empty one is created before asking
    // again.
    std::FILE* f = std::fopen(first.GetBuffer(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const Zek::CStrL second = MakeUniqueFileName(prefix.c_str(), "png");
    EXPECT_NE(std::string(second.GetBuffer()).find("_1.png"), std::string::npos);
}

TEST(Window, AScreenshotThatCannotBeTakenSaysSo)
{
    // The list of texts is global; emptied first so that the count of 1 is this test's own
    // message.
    TestReset_DebugTexts();
    EXPECT_FALSE(Window_SaveScreenshot());  // no renderer, nothing to read
    ASSERT_EQ(gDebugTexts.Count(), 1);
    EXPECT_EQ(std::string(gDebugTexts[0].text.GetBuffer()).rfind("Could not save screenshot: ScreenShots/", 0), 0u);
    EXPECT_FLOAT_EQ(gDebugTexts[0].secondsLeft, 5.0f);
    TestReset_DebugTexts();
}

}  // namespace
