// The swing panel of the generated "shotdata_3x3_video.gui" as the player sees it, drawn at 1920 x 1080 on a
// GL 4.6 core context (Mesa under Xvfb): the camera's pictures play in their box, the ball lies in the middle
// of the club's top view, the face arrow turns to the right for an open face and the path arrow to the left
// for an out-to-in path, and the contact mark of the shot is lit. With GUISHOT_DIR set, the pictures are
// written there as "swing_*.png" to be looked at.

#include "game/screens/GolfHud.h"

#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrame.h"
#include "engine/render/Batcher.h"
#include "engine/render/Image.h"
#include "engine/render/PixelFormat.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/Texture.h"
#include "game/golf/play/GolfLogic.h"
#include "tests/engine/render/GlDrawStack.h"
#include "tests/engine/render/GlTestContext.h"
#include "tests/support/Built.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr float kPiF = 3.14159265f;

struct SwingClubLogic : CGolfLogic
{
    void GameStep(float) override {}
};

class GolfHudSwingGlTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sReady = GlDrawStack::Open("swing panel test", true); }
    static void TearDownTestSuite() { GlDrawStack::Close(); }
    void SetUp() override
    {
        GL_TEST_SKIP_WITHOUT_CONTEXT();
        ASSERT_TRUE(sReady);
        ASSERT_TRUE(Built("content_parvane/guis/HV/shotdata_3x3_video.gui"));
        gRenderer->SetSize(kWidth, kHeight);
        ASSERT_TRUE(mGui.Load("content_parvane/guis/HV/shotdata_3x3_video.gui"));
        mHud.mShotInfoCenter = mGui.FindFrame("ShotInfoCenter", Zek::GUI_ANY, false);
        ASSERT_NE(mHud.mShotInfoCenter, nullptr);
        gShotDataLayout = 0;
        mLogic.SetClub(0);
        gGolfLogic = &mLogic;
    }
    void TearDown() override
    {
        gGolfLogic = nullptr;
        mHud.mSwingTextures.Clear();
        for (Texture* t : mPictures)
            gResourceFactory.ReleaseTexture(&t);
        mPictures.clear();
        mGui.Clear();
    }

    // A camera picture of one colour.
    Texture* Picture(const char* name, uint8_t r, uint8_t g, uint8_t b)
    {
        const int w = 640, h = 480;
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < pixels.size(); i += 4)
        {
            pixels[i] = r;
            pixels[i + 1] = g;
            pixels[i + 2] = b;
            pixels[i + 3] = 255;
        }
        Texture* t = gResourceFactory.CreateTexture(name, TEX_2D, PF_8888, w, h, 1, 1, 1, pixels.data(), 0);
        if (t)
            mPictures.push_back(t);
        return t;
    }

    // Draws the shot-data document and the HUD's swing panel over it; the pixels, row 0 at the bottom.
    std::vector<uint8_t> Draw(const char* name)
    {
        return GlDrawStack::Picture(name, kWidth, kHeight, Zek::Vector4(0.35f, 0.55f, 0.3f, 1),
                                    [&]
                                    {
                                        mGui.Update(0.016f);
                                        mGui.Render();
                                        mHud.DrawSwingSequence();
                                    });
    }
    static const uint8_t* At(const std::vector<uint8_t>& pixels, int x, int y)
    {
        return &pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
    }
    // Whether a pixel near the point (within 3 pixels) is close to the colour.
    static bool Near(const std::vector<uint8_t>& pixels, Zek::Vector2 p, int r, int g, int b)
    {
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
            {
                const uint8_t* px = At(pixels, static_cast<int>(p.x) + dx, static_cast<int>(p.y) + dy);
                if (std::abs(px[0] - r) < 40 && std::abs(px[1] - g) < 40 && std::abs(px[2] - b) < 40)
                    return true;
            }
        return false;
    }
    Zek::Vector2 Middle(const char* name)
    {
        Zek::Vector2i pos, size;
        mHud.mShotInfoCenter->FindChild(name, Zek::GUI_ANY)->GetScreenRect(pos, size);
        return Zek::Vector2(static_cast<float>(pos.x + size.x / 2), static_cast<float>(pos.y + size.y / 2));
    }

    static inline bool sReady = false;
    Zek::CGui mGui;
    CGolfHudScreen mHud;
    SwingClubLogic mLogic;
    std::vector<Texture*> mPictures;
};

TEST_F(GolfHudSwingGlTest, TheImpactViewTurnsTheArrowsByTheShotsAngles)
{
    CShotData shot;
    shot.launch.azimuth = 2.0f;
    shot.club.faceAngle = 30.0f;  // open: turned to the right
    shot.club.clubPath = -30.0f;  // out to in: turned to the left
    shot.club.faceContact = 0;
    mHud.ShowShotData(shot);
    mHud.mShotInfoCenter->FindChild("TextAzimuth", Zek::GUI_ANY)->SetText("Azimuth: 2.0");
    mHud.mShotDataShown = true;
    mHud.mSequenceSeen = false;
    // The first drawing hides the frames the HUD draws itself; the picture is the second.
    mHud.DrawSwingSequence();
    const std::vector<uint8_t> pixels = Draw("swing_impact");

    const Zek::Vector2 club = Middle("Club");
    // The ball (white) in the middle of the head's picture, left of the path arrow crossing it.
    EXPECT_TRUE(Near(pixels, Zek::Vector2(club.x - 12.0f, club.y), 255, 255, 255));
    // The face arrow (orange) points 30 degrees right of straight up, the path arrow's head (blue) 30 degrees
    // left; straight up neither is drawn.
    const float scale =
        static_cast<float>(mHud.mShotInfoCenter->FindChild("Club", Zek::GUI_ANY)->GetScreenWidth()) / 128.0f;
    auto along = [&](float degrees, float texels)
    {
        const float a = degrees * kPiF / 180.0f;
        return Zek::Vector2(club.x + std::sin(a) * texels * scale, club.y + std::cos(a) * texels * scale);
    };
    EXPECT_TRUE(Near(pixels, along(30.0f, 40.0f), 255, 160, 40));
    EXPECT_TRUE(Near(pixels, along(-30.0f, 50.0f), 90, 200, 255));
    EXPECT_FALSE(Near(pixels, along(0.0f, 45.0f), 255, 160, 40));
    // The middle contact mark is lit (green), its neighbours dim.
    EXPECT_TRUE(Near(pixels, Middle("Pos_4"), 60, 200, 90));
    EXPECT_FALSE(Near(pixels, Middle("Pos_3"), 60, 200, 90));
    // The direction text lands in the clear, inside the panel, under the contact marks and over the contact
    // text.
    auto rect = [&](const char* name)
    {
        Zek::Vector2i pos, size;
        mHud.mShotInfoCenter->FindChild(name, Zek::GUI_ANY)->GetScreenRect(pos, size);
        return std::pair<Zek::Vector2i, Zek::Vector2i>(pos, size);
    };
    const auto text = rect("TextAzimuth"), panel = rect("SwingFrame");
    EXPECT_GE(text.first.x, panel.first.x);
    EXPECT_LE(text.first.x + text.second.x, panel.first.x + panel.second.x);
    EXPECT_LE(text.first.y + text.second.y, rect("ContactStrip").first.y);
    EXPECT_GE(text.first.y, rect("Hit_position_text").first.y + rect("Hit_position_text").second.y);
    // The driver's side view is shown, the others not.
    Zek::CGuiFrame* side = mHud.mShotInfoCenter->FindChild("ClubSide", Zek::GUI_ANY);
    for (int i = 0; i < side->GetChildCount(); ++i)
        EXPECT_EQ(side->GetChild(i)->IsVisible(), side->GetChild(i)->GetName() == "Driver")
            << side->GetChild(i)->GetName().GetBuffer();
}

TEST_F(GolfHudSwingGlTest, TheCameraPicturesPlayInTheirBoxOneAfterTheOther)
{
    mHud.mSwingTextures.Add(Picture("swing_test_red", 220, 30, 30));
    mHud.mSwingTextures.Add(Picture("swing_test_green", 30, 200, 30));
    mHud.mSwingTextures.Add(Picture("swing_test_blue", 30, 30, 220));
    ASSERT_EQ(mPictures.size(), 3u);
    mHud.mShotDataShown = true;
    mHud.mSequenceSeen = false;
    const Zek::Vector2 box = Middle("FrameSequence");

    std::vector<uint8_t> pixels = Draw("swing_pictures");
    EXPECT_TRUE(Near(pixels, box, 220, 30, 30));
    mHud.mSequenceTime = 0.3f;
    Draw("swing_pictures_second");  // shows the first picture a last time, then moves on
    pixels = Draw("swing_pictures_second");
    EXPECT_TRUE(Near(pixels, box, 30, 200, 30));
}

}  // namespace
