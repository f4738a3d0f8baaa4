// The engine's start-up, frame and shutdown with the real render subsystem on a GL 4.6 core context
// (Mesa under Xvfb): the engine materials, the batcher, the debug font and the video system come up,
// the console and the debug texts are drawn, and a start-up away from the engine's data stops with the
// note about the materials. Without a display the cases report themselves skipped.

#include "engine/framework/Console.h"
#include "engine/core/DebugText.h"
#include "engine/framework/Engine.h"
#include "engine/framework/GameHooks.h"
#include "engine/framework/Window.h"

#include "engine/render/Batcher.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The game's hooks: a game that only clears the screen.
bool Game_Init(void*)
{
    return true;
}
void Game_Update(float) {}
void Game_Render()
{
    gRenderer->BindFrameBuffer(nullptr, true);
    gRenderer->Clear(CLEAR_COLOR, Zek::Vector4(0.0f, 0.0f, 0.0f, 1.0f), 1.0f);
}
bool Game_OnInput(const InputEvent&)
{
    return false;
}
bool Game_MayQuit()
{
    return true;
}
void Game_Shutdown() {}

namespace
{

class EngineGlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display: run under xvfb-run";
        setenv("MESA_GL_VERSION_OVERRIDE", "4.6", 1);
        setenv("MESA_GLSL_VERSION_OVERRIDE", "460", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        mScratch.emplace("zel_engine_gltest");
        mUserFolder = mScratch->Path() + "/";
    }

    std::optional<ScratchDir> mScratch;
    std::string mUserFolder;
};

TEST_F(EngineGlTest, StartsWithTheEngineResourcesDrawsTheConsoleAndShutsDownClean)
{
    ASSERT_TRUE(Engine_Init("EngineTest", "1", 320, 240, "", mUserFolder.c_str(), WINDOW_HIDDEN, nullptr, nullptr));
    EXPECT_NE(gEngineMaterialLib, -1);
    EXPECT_NE(gDebugFont, nullptr);
    EXPECT_NE(gDraw2D.materials[MAT2D_GUI], nullptr);
    EXPECT_NE(FindSystem("Video"), nullptr);

    // The statistics count the materials the resource factory holds, not every material object alive.
    {
        Material standalone;
        const int before = gDebugTexts.Count();
        Engine_AddStatisticsLines(RenderStats{});
        ASSERT_GT(gDebugTexts.Count(), before);
        const std::string expected = "Materials: " + std::to_string(gResourceFactory.GetMaterialCount());
        EXPECT_GT(gResourceFactory.GetMaterialCount(), 0);
        EXPECT_EQ(std::string(gDebugTexts[gDebugTexts.Count() - 1].text.GetBuffer()), expected);
        Engine_EndFrame(1.0f / 60.0f);  // the one-frame lines go
    }

    // An open console covers the upper half with its grey panel and writes its lines in the debug font.
    gConsole.Printf(Zek::Color::White, "WWWWWWWWWWWWWWWWWWWW");
    Console_Toggle();
    ASSERT_TRUE(Console_IsOpen());
    Engine_EndFrame(1.0f / 60.0f);
    // What the frame drew is in the front buffer now; draw it once more without presenting to read it.
    Game_Render();
    gConsole.Draw(0);
    Zek::CImage screen;
    gRenderer->ReadScreenToImage(screen);
    ASSERT_NE(screen.pixels, nullptr);
    const int w = screen.width;
    const int h = screen.height;
    auto pixel = [&](int x, int y) { return screen.pixels + (static_cast<size_t>(y) * w + x) * 3; };
    const uint8_t* panel = pixel(w - 2, h - 2);  // top-right corner: panel only
    EXPECT_NEAR(panel[0], 54, 3);                // (60, 60, 60) at alpha 230 over black
    const uint8_t* below = pixel(w / 2, h / 4);
    EXPECT_EQ(below[0], 0);
    int lit = 0;  // text pixels in the panel's lowest rows, where the newest lines stand
    for (int y = h / 2; y < h / 2 + 60 && y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            lit += pixel(x, y)[0] > 150;
    EXPECT_GT(lit, 50);
    Console_Toggle();

    // A notice is drawn as a debug text and ages away.
    AddDebugText("one frame");
    EXPECT_TRUE(Engine_Tick());
    EXPECT_TRUE(gDebugTexts.IsEmpty());

    Engine_Shutdown();
    const std::string log = ReadWholeFile(mUserFolder + "default.log");
    EXPECT_EQ(log.find("was not released"), std::string::npos) << log;
    EXPECT_EQ(log.find("was never destroyed"), std::string::npos) << log;
    EXPECT_EQ(log.find("Could not load debug font"), std::string::npos) << log;
}

// Away from the program's folder nothing of the content is read: the check of its list stops the start first,
// and says why on standard error and in the log.
TEST_F(EngineGlTest, StartUpAwayFromTheEngineDataStopsAtTheContentCheck)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string empty = mUserFolder + "empty";
    EXPECT_EXIT(
        {
            mkdir(empty.c_str(), 0700);
            if (chdir(empty.c_str()) != 0)
                std::exit(2);
            const bool started =
                Engine_Init("EngineTest", "1", 64, 64, "", mUserFolder.c_str(), WINDOW_HIDDEN, nullptr, nullptr);
            const std::string log = ReadWholeFile(mUserFolder + "default.log");
            std::exit(!started && log.find("'content.manifest' is missing") != std::string::npos ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "\\[Error\\] The list of the game's content 'content.manifest' is missing");
}

}  // namespace
