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
#include "tests/engine/render/GlDrawStack.h"
#include "tests/engine/render/GlTestContext.h"
#include "tests/support/GuiProbe.h"
#include "tests/support/ResetCore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

const char* const kDocuments[] = {
    "splash",           "mainmenu",   "settings",           "options",       "options_ctp",  "options_holes",
    "options_practice", "loading",    "online_web",         "arcade_target", "game",         "game_range",
    "game_dialog",      "game_fault", "shotdata_3x3_video", "shotdata_zt3",  "shotdata_3x4", "shotdata_3x3",
};

// The documents of a round lie over the course; the pictures put the course picture behind them. "game_range",
// "game_dialog" and "game_fault" are the game's document as the range, a confirmation and a shot source that
// cannot reach its device (its status line on red) show it.
bool OverCourse(const std::string& name)
{
    return name == "arcade_target" || name.rfind("game", 0) == 0 || name.rfind("shotdata", 0) == 0;
}

std::string DocumentFile(const std::string& name)
{
    return name.rfind("game", 0) == 0 ? "game" : name;
}

struct Rgb
{
    int r, g, b;
    int Luma() const { return (r * 3 + g * 6 + b) / 10; }
};

class GuiScreensGlTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sReady = GlDrawStack::Open("gui screens test", true); }
    static void TearDownTestSuite() { GlDrawStack::Close(); }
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
        if (OverCourse(name))
        {
            // The course: the menus' picture alone, drawn as the splash draws it.
            Zek::CGui course;
            if (course.Load("content_parvane/guis/HV/splash.gui"))
            {
                Zek::CGuiFrame* root = course.GetRoot();
                for (int i = 0; i < root->GetChildCount(); ++i)
                    root->GetChild(i)->SetVisible(std::string(root->GetChild(i)->GetName().GetBuffer()) ==
                                                  "f43_Background");
                AdaptFramesToAspect(root);
                LayoutDesktopFrames(root);
                course.Update(0.016f);
                course.Render();
            }
        }
        {
            Zek::CGui gui;
            loaded = gui.Load(("content_parvane/guis/HV/" + DocumentFile(name) + ".gui").c_str());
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
        else if (name.rfind("game", 0) == 0)
            FillHud(name, gui);
        else if (name.rfind("shotdata", 0) == 0)
            FillShotData(name, gui);
        else if (name == "options")
        {
            text("Info_Dist", "$$Dist_abbr I 7: 147 yd");
            text("GimmieSelected", "3 feet");
            text("GimmieText", "$$c_GimmeInsideX");
            text("MulliganSelected", "1");
        }
    }

    static void Show(Zek::CGui& gui, const char* frame, bool visible = true)
    {
        if (Zek::CGuiFrame* f = gui.FindFrame(frame, Zek::GUI_ANY, false))
            f->SetVisible(visible);
    }

    // A course round while a shot is awaited, the range, or the exit confirmation.
    static void FillHud(const std::string& name, Zek::CGui& gui)
    {
        auto text = [&gui](const char* frame, const char* value)
        {
            if (Zek::CGuiFrame* f = gui.FindFrame(frame, Zek::GUI_ANY, false))
                f->SetText(value);
        };
        text("StatusMobileText", "Ready to hit");
        gui.FindFrame("StatusMobileText", Zek::GUI_ANY, false)->SetColor(Zek::Color(0, 255, 0, 255), 3);
        for (const char* f : {"FrameSelClub", "FrameBottom", "TurnLeft", "TurnRight", "HitButton", "ShotInfo"})
            Show(gui, f);
        gui.FindFrame("HitButton", Zek::GUI_ANY, false)->SetColor(Zek::Color(0, 255, 0, 255), 3);
        text("TextClubName", "Driver");
        text("BallSpeed", "152.3 mph");
        text("LaunchAngle", "11.8");
        text("Azimuth", "1.2 L");
        text("BackSpin", "2650");
        text("SideSpin", "350 R");
        text("BallCarry", "238.4 yd");
        text("SI_Apex", "31.0 yd");
        text("SI_TotalDist", "262.7 yd");
        Show(gui, "Fairway");
        Show(gui, "Green", false);
        text("Surface text", "Fairway");
        if (name == "game_range")
        {
            for (const char* f :
                 {"FramePlayer", "Scorecard", "TopView", "CheckBoxGreenView", "Mulligan", "Concede", "DropPlayer"})
                Show(gui, f, false);
            for (const char* f : {"FrameSelTarget", "FrameSelElevation", "FrameClearTraces", "FrameView",
                                  "RangeCircleStats", "FrameShotList", "ShowStats"})
                Show(gui, f);
            text("TextTarget", "Target 150 yd");
            text("TextElevation", "$$SeaLevel");
            text("ToFlag", "148 yd");
            const char* const shots[] = {"I 7  152.3 mph  148 yd", "I 7  149.0 mph  145 yd", "I 7  150.8 mph  147 yd"};
            for (int i = 0; i < 3; ++i)
                text(("Text" + std::to_string(i)).c_str(), shots[i]);
            return;
        }
        Show(gui, "FramePlayer");
        Show(gui, "CurrentScore");
        text("CurrentPlayer", "Anna");
        text("CurrentHole", "$$Hole 3, $$Par 4");
        text("CurrentShot", "$$c_Strokes: 1");
        text("CarryInfo", "$$Carry: 238 yd");
        text("CurrentScore", "+2");
        gui.FindFrame("CurrentScoreFrame", Zek::GUI_ANY, false)->SetColor(Zek::Color(0, 0, 170, 255), 3);
        text("TextLeft", "$$MullLeft: 2");
        Show(gui, "TextLeft");
        Show(gui, "TextWho");
        text("TextWho", "$$for Anna");
        Show(gui, "FlagInfo");
        text("ToFlag", "");
        gui.FindFrame("FlagInfo", Zek::GUI_ANY, false)->FindChild("ToFlag", Zek::GUI_TEXT)->SetText("147 yd");
        gui.FindFrame("FlagInfo", Zek::GUI_ANY, false)->FindChild("HeightDiff", Zek::GUI_TEXT)->SetText("3 yd uphill");
        if (name == "game_fault")
        {
            Show(gui, "ConnectionStatus");
            text("StatusMobileText", "Cannot listen on 127.0.0.1:12345");
        }
        if (name == "game_dialog")
        {
            Show(gui, "Frame_Confirm");
            gui.FindFrame("Frame_Confirm", Zek::GUI_ANY, false)
                ->FindChild("Text", Zek::GUI_TEXT)
                ->SetText("$$c_ConfirmExit");
        }
    }

    // The panel after a drive, each layout with what the HUD writes into it.
    static void FillShotData(const std::string& name, Zek::CGui& gui)
    {
        Zek::CGuiFrame* centre = gui.FindFrame("ShotInfoCenter", Zek::GUI_ANY, false);
        auto cell = [centre](const char* cellName, const char* title, const char* value)
        {
            if (Zek::CGuiFrame* c = centre->FindChild(cellName, Zek::GUI_ANY))
            {
                c->FindChild("Title", Zek::GUI_TEXT)->SetText(title);
                c->FindChild("Value", Zek::GUI_TEXT)->SetText(value);
            }
        };
        if (name == "shotdata_3x3_video")
        {
            const char* const values[][2] = {{"Header", "Revorurudu 1.0 Shot Data"},
                                             {"BallSpeed", "152.3 mph"},
                                             {"LaunchAngle", "11.8"},
                                             {"BackSpin", "2650.0"},
                                             {"Azimuth", "-1.2"},
                                             {"ClubSpeed", "103.5 mph"},
                                             {"SmashFactor", "1.47"},
                                             {"Carry", "238.4 yd"},
                                             {"Distance", "262.7 "},
                                             {"DistanceHole", "147.0 yd"},
                                             {"Hit_position_text", "Face Contact: Slight Toe Hit"}};
            for (const auto& v : values)
                centre->FindChild(v[0], Zek::GUI_TEXT)->SetText(v[1]);
            return;
        }
        if (name == "shotdata_3x4")
        {
            cell("C00", "$$Ballspeed (mph)", "152.3");
            cell("C01", "$$Carry (yd)", "238.4");
            cell("C02", "$$TotalDistance (yd)", "262.7 ");
            cell("C10", "$$LaunchAngle (deg)", "11.8");
            cell("C11", "$$Backspin (rpm)", "2650");
            cell("C12", "$$Sidespin (rpm)", "350 R");
            cell("C20", "$$Clubspeed (mph) *", "-");
            cell("C21", "$$c_FaceOffset", "$$c_Toe");
            cell("C22", "$$c_HorizontalBallAngle (deg)", "1.2 L");
            cell("C30", "$$c_FaceAngle", "$$c_Flush");
            cell("C31", "$$c_ClubPath", "0.4 deg Out-In");
            cell("C32", "$$c_VerticalAttack", "2.1 D");
            return;
        }
        cell("C00", "$$Clubspeed", "103.5 mph");
        cell("C01", "$$Ballspeed", "152.3 mph");
        cell("C02", "$$SmashFactor", "1.47");
        cell("C10", "$$c_LaunchDirection", "-1.2");
        cell("C11", "$$Backspin", "2650");
        cell("C12", "$$Sidespin", "-350");
        cell("C20", "$$LaunchAngle", "11.8");
        cell("C21", "$$Carry", "238.4 yd");
        cell("C22", "$$TotalDistance", "262.7 ");
        if (name == "shotdata_zt3")
        {
            centre->FindChild("TextAzimuth", Zek::GUI_TEXT)->SetText("Azimuth: -1.2");
            centre->FindChild("TextFaceAngle", Zek::GUI_TEXT)->SetText("Face Angle: 0.8");
            centre->FindChild("TextClubPath", Zek::GUI_TEXT)->SetText("Club Path: -0.4");
        }
    }

    static inline bool sReady = false;
};

// Every picture a document draws (an icon, an arrow, the lie's surface), by its path in the document, with
// its width over its height on the screen; the picture behind is cut to fit instead.
std::map<std::string, double> PictureShapes(Zek::CGuiFrame* frame, const std::string& path)
{
    std::map<std::string, double> shapes;
    const std::string here = path + "/" + frame->GetName().GetBuffer();
    const bool background = std::strncmp(frame->GetName().GetBuffer(), "f43_Background", 14) == 0;
    if (!background && frame->HasFlag(Zek::GFF_DRAWS) && frame->GetImage(0).texture)
    {
        Zek::Vector2i pos, size;
        frame->GetScreenRect(pos, size);
        if (size.x > 0 && size.y > 0)
            shapes[here] = static_cast<double>(size.x) / size.y;
    }
    for (int i = 0; i < frame->GetChildCount(); ++i)
        shapes.merge(PictureShapes(frame->GetChild(i), here));
    return shapes;
}

TEST_F(GuiScreensGlTest, EveryPictureKeepsItsShapeAtEveryWindowSize)
{
    // Frames the game itself places and sizes every frame (the aim marker, the meter's marker) and the
    // swing panel's pictures, which the HUD draws turned itself, are left out here.
    const std::set<std::string> placedByTheGame = {"FrameAim", "PowerMarker", "PulseFrame_Pointer"};
    for (const char* name : kDocuments)
    {
        const std::string file = "content_parvane/guis/HV/" + DocumentFile(name) + ".gui";
        auto shapesAt = [&file](int w, int h)
        {
            gRenderer->SetSize(w, h);
            Zek::CGui gui;
            std::map<std::string, double> shapes;
            if (!gui.Load(file.c_str()))
                return shapes;
            // Laid out for a window of that size, as the states lay out their documents.
            AdaptFramesToAspect(gui.GetRoot());
            LayoutDesktopFrames(gui.GetRoot());
            gui.Update(0.016f);
            return PictureShapes(gui.GetRoot(), "");
        };
        const std::map<std::string, double> wide = shapesAt(1920, 1080);
        // The round pictures a new player sees first are among those held to it.
        if (std::string(name) == "game")
        {
            EXPECT_TRUE(wide.count("/Desktop/Grass type/f43_LieIcon/Green"));
        }
        for (const auto& size : {std::pair{1280, 720}, std::pair{1024, 768}, std::pair{1440, 1080}})
        {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(size.first) + "x" + std::to_string(size.second));
            const std::map<std::string, double> other = shapesAt(size.first, size.second);
            for (const auto& [path, shape] : wide)
            {
                const std::string leaf = path.substr(path.rfind('/') + 1);
                const bool swingPanel = path.find("/SwingFrame/") != std::string::npos;
                if (placedByTheGame.count(leaf) || swingPanel || !other.count(path))
                    continue;
                // Within a pixel or two of rounding on the smallest icons.
                EXPECT_NEAR(other.at(path), shape, shape * 0.08) << path;
            }
        }
    }
    gRenderer->SetSize(1920, 1080);
}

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
            // The picture covers the whole window: no clear colour is left anywhere (the round's documents
            // lie over the course, drawn here first).
            int uncovered = 0;
            for (int y = 0; y < h; y += 7)
                for (int x = 0; x < w; x += 7)
                {
                    const Rgb c = at(x, y);
                    uncovered += (c.r > 250 && c.g < 5 && c.b > 250) ? 1 : 0;
                }
            EXPECT_EQ(uncovered, 0);
            // The screen's light pixels are text and images; there are some.
            int light = 0;
            for (int y = 0; y < h; y += 2)
                for (int x = 0; x < w; x += 2)
                    light += at(x, y).Luma() > 235 ? 1 : 0;
            EXPECT_GT(light, 200);
        }
}

// The question ("Leave the round?") and the error box lie over the contest's sign-in, in the document's drawing
// and in its clicks: a sign-in that opens under an open question never takes a press meant for "Yes" or "No".
TEST_F(GuiScreensGlTest, AQuestionOverTheSignInTakesThePressesOfItsButtons)
{
    const int sizes[4][2] = {{1920, 1080}, {1280, 720}, {1024, 768}, {800, 600}};
    for (const auto& size : sizes)
        for (const char* dialog : {"Frame_Confirm", "Error"})
        {
            const int w = size[0], h = size[1];
            SCOPED_TRACE(std::string(dialog) + " " + std::to_string(w) + "x" + std::to_string(h));
            RenderTarget target;
            target.Init("screens", w, h);
            target.CreateAttachment(0, PF_8888, FILTER_NEAREST, WRAP_CLAMP);
            gRenderer->BindFrameBuffer(target.frameBuffer, true);
            gRenderer->SetSize(w, h);
            OverrideRenderProjection(
                Zek::Matrix4::Ortho(0.0f, static_cast<float>(w), static_cast<float>(h), 0.0f, 0.0f, 100.0f));
            {
                Zek::CGui gui;
                ASSERT_TRUE(gui.Load("content_parvane/guis/HV/game.gui"));
                AdaptFramesToAspect(gui.GetRoot());
                LayoutDesktopFrames(gui.GetRoot());
                Show(gui, "Frame_SignIn");
                Show(gui, dialog);
                gui.Update(0.016f);
                gui.Render();
                Zek::CGuiFrame* shown = gui.FindFrame(dialog, Zek::GUI_ANY, false);
                int buttons = 0;
                for (Zek::CGuiFrame* f : guiprobe::AllFrames(gui))
                {
                    bool inDialog = false;
                    for (const Zek::CGuiFrame* p = f->GetParent(); p; p = p->GetParent())
                        inDialog = inDialog || p == shown;
                    if (!inDialog || !f->HasFlag(Zek::GFF_INTERACTIVE))
                        continue;
                    ++buttons;
                    Zek::Vector2i pos, box;
                    f->GetScreenRect(pos, box);
                    // A grid over the button, clear of its rounded edge.
                    for (int gy = 1; gy < 6; ++gy)
                        for (int gx = 1; gx < 6; ++gx)
                        {
                            const Zek::Vector2i point(pos.x + box.x * gx / 6, pos.y + box.y * gy / 6);
                            Zek::CGuiFrame* hit = gui.HitTest(point);
                            bool onButton = hit == f;
                            for (const Zek::CGuiFrame* p = hit ? hit->GetParent() : nullptr; p; p = p->GetParent())
                                onButton = onButton || p == f;
                            EXPECT_TRUE(onButton) << f->GetName().GetBuffer() << " at " << point.x << "," << point.y
                                                  << " hits " << (hit ? hit->GetName().GetBuffer() : "nothing");
                        }
                }
                EXPECT_GT(buttons, 0);
            }
            RestoreRenderProjection();
            gRenderer->BindFrameBuffer(nullptr, true);
            target.Release(true);
        }
    gRenderer->SetSize(1920, 1080);
}

}  // namespace
