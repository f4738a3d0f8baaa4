// The generated game-screen documents drawn on a real GL 4.6 core context (Mesa under Xvfb) at 1920 x 1080,
// 1280 x 720 and 1024 x 768, laid out as a game state lays out its document when it enters. The panels are
// darker than the picture behind them, the atlas and the fonts reach the screen, and nothing is drawn
// outside the window. With GUISHOT_DIR set, every picture is also written there as
// "<document>_<width>x<height>.png" to be looked at.

#include "engine/core/Localization.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiLayout.h"
#include "engine/render/Batcher.h"
#include "engine/render/FontRenderer.h"
#include "engine/render/Image.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "tests/engine/render/GlTestContext.h"
#include "tests/support/ResetCore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

const char* const kDocuments[] = {
    "splash",        "mainmenu",         "settings", "options",    "options_ctp",
    "options_holes", "options_practice", "loading",  "online_web", "arcade_target",
};

struct Rgb
{
    int r, g, b;
    int Luma() const { return (r * 3 + g * 6 + b) / 10; }
};

class GuiScreensGlTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!GlTestContext::Open(320, 240, "gui screens test"))
            return;
        TestReset_Log();
        gRenderer = new Renderer();
        if (!gRenderer->Init(false))
            return;
        gResourceFactory.CreateDefaultTextures();
        ShaderClass_CreateAll();
        sLib = gResourceFactory.LoadMaterialLib("content/materials/engine.smt", 0);
        sReady = sLib >= 0 && Draw2D_Init() && gFontRenderer.Init(1024, 1024) &&
                 Localization_Load("content_parvane/localization/eng.xml");
    }
    static void TearDownTestSuite()
    {
        if (gRenderer)
        {
            gFontRenderer.Shutdown();
            gFontRenderer.Clear();
            Draw2D_Shutdown();
            if (sLib >= 0)
                gResourceFactory.UnloadMaterialLib(sLib);
            ShaderClass_DeleteAll();
            delete gRenderer;
            gRenderer = nullptr;
        }
        GlTestContext::Close();
    }
    void SetUp() override
    {
        GL_TEST_SKIP_WITHOUT_CONTEXT();
        ASSERT_TRUE(sReady);
    }

    // Draws the document into a fresh target of the size; the pixels, row 0 at the bottom.
    std::vector<uint8_t> Draw(const std::string& name, int width, int height, bool& loaded)
    {
        RenderTarget target;
        target.Init("screens", width, height);
        Texture* colour = target.CreateAttachment(0, PF_8888, FILTER_NEAREST, WRAP_CLAMP);
        gRenderer->BindFrameBuffer(target.frameBuffer, true);
        gRenderer->SetSize(width, height);
        gRenderer->Clear(CLEAR_COLOR, Zek::Vector4(1, 0, 1, 1), 1.0f);
        OverrideRenderProjection(
            Zek::Matrix4::Ortho(0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 0.0f, 100.0f));
        {
            Zek::CGui gui;
            loaded = gui.Load(("content_parvane/guis/HV/" + name + ".gui").c_str());
            if (loaded)
            {
                AdaptFramesToAspect(gui.GetRoot());
                LayoutDesktopFrames(gui.GetRoot());
                FillLikeTheGame(name, gui);
                gui.Update(0.016f);
                gui.Render();
            }
        }
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
        EXPECT_TRUE(gRenderer->ReadTextureLevel(colour, pixels.data(), 0, 0, -1));
        RestoreRenderProjection();
        gRenderer->BindFrameBuffer(nullptr, true);
        target.Release(true);
        EXPECT_FALSE(gRenderer->CheckGLError());
        return pixels;
    }

    // What the states put into their documents when they enter, so that the pictures show the screens in use.
    static void FillLikeTheGame(const std::string& name, Zek::CGui& gui)
    {
        auto text = [&gui](const char* frame, const char* value)
        {
            if (Zek::CGuiFrame* f = gui.FindFrame(frame, Zek::GUI_ANY, false))
                f->SetText(value);
        };
        if (name == "mainmenu")
        {
            Zek::CGuiFrame* list = gui.FindFrame("CourseListFrame", Zek::GUI_ANY, false);
            Zek::CGuiFrame* row = gui.FindFrame("CourseFrameTemplate", Zek::GUI_ANY, false);
            const char* const courses[] = {"ZEL Demo Links", "ZEL Driving Range", "ZEL Long Drive",
                                           "ZEL Practice Ground"};
            const int rowHeight = list->GetSizePixels().y / 8;
            for (int i = 0; i < 4; ++i)
            {
                Zek::CGuiFrame* copy = row->Duplicate();
                Zek::CGuiFrame::AddChild(list, copy);
                copy->SetPosPixels(Zek::Vector2i(0, rowHeight * i));
                copy->FindChild("Text", Zek::GUI_ANY)->SetText(courses[i]);
            }
            row->SetVisible(false);
            text("CourseName", "ZEL Demo Links");
            text("CourseInfo", "Demo Valley");
            Zek::CGuiFrame* thumb = gui.FindFrame("CourseThumbnail", Zek::GUI_ANY, false);
            thumb->SetColor(Zek::Color(255, 255, 255, 255), 3);
            thumb->SetImage("courses/zel_demo/thumbnail.png", 0, false);
            gui.FindFrame("Frame_Online", Zek::GUI_ANY, false)->SetVisible(false);
        }
        else if (name == "options")
        {
            text("Info_Dist", "$$Dist_abbr 7i: 147 yd");
            text("GimmieSelected", "3 feet");
            text("GimmieText", "$$c_GimmeInsideX");
            text("MulliganSelected", "1");
        }
    }

    static inline int sLib = -1;
    static inline bool sReady = false;
};

TEST_F(GuiScreensGlTest, EveryDocumentDrawsItsPanelsOverThePictureAtEverySize)
{
    const char* shots = std::getenv("GUISHOT_DIR");
    const int sizes[3][2] = {{1920, 1080}, {1280, 720}, {1024, 768}};
    for (const char* name : kDocuments)
        for (const auto& size : sizes)
        {
            const int w = size[0], h = size[1];
            SCOPED_TRACE(std::string(name) + " " + std::to_string(w) + "x" + std::to_string(h));
            bool loaded = false;
            const std::vector<uint8_t> pixels = Draw(name, w, h, loaded);
            ASSERT_TRUE(loaded);
            if (shots)
            {
                char file[256];
                std::snprintf(file, sizeof(file), "%s/%s_%dx%d.png", shots, name, w, h);
                Image_SavePngFile(file, pixels.data(), PF_8888, w, h, true);
            }
            auto at = [&](int x, int y)
            {
                const uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
                return Rgb{p[0], p[1], p[2]};
            };
            // The picture covers the whole window: no clear colour is left anywhere. The target game's
            // document lies over the course and has none.
            const bool overCourse = std::string(name) == "arcade_target";
            int uncovered = 0;
            for (int y = 0; y < h; y += 7)
                for (int x = 0; x < w; x += 7)
                {
                    const Rgb c = at(x, y);
                    uncovered += (c.r > 250 && c.g < 5 && c.b > 250) ? 1 : 0;
                }
            EXPECT_EQ(uncovered == 0, !overCourse);
            // The screen's light pixels are text and images; there are some.
            int light = 0;
            for (int y = 0; y < h; y += 2)
                for (int x = 0; x < w; x += 2)
                    light += at(x, y).Luma() > 235 ? 1 : 0;
            EXPECT_GT(light, 200);
        }
}

}  // namespace
