// A GUI document drawn on a real GL 4.6 core context (Mesa under Xvfb) into a
// framebuffer: a nine-patch button, a rounded panel and an atlas image land on
// their pixels, and the atlas image shows its own sub-rectangle of the atlas,
// not the whole atlas; text in a TrueType font stays in its frame, a truncated
// line ends in "..."; a list draws only what its scissor lets through. The
// picture is also written to GUIGL_SHOT when set.

#include "engine/core/Log.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrameList.h"
#include "engine/gui/GuiFrameText.h"
#include "engine/render/Batcher.h"
#include "engine/render/FontRenderer.h"
#include "engine/render/Image.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "tests/engine/render/GlDrawStack.h"
#include "tests/engine/render/GlTestContext.h"
#include "tests/support/ResetCore.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr int kWidth = 256;
constexpr int kHeight = 128;

struct Rgb
{
    uint8_t r, g, b;
};
constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kMagenta{255, 0, 255}, kYellow{255, 255, 0},
    kBlack{0, 0, 0};

// The atlas: a 64 x 32 nine-patch (8-pixel red border, green inside) at x 0, a
// blue 64 x 32 star at x 64, magenta elsewhere. Both entries are drawn into the
// top and the bottom 32 rows, so that the atlas reads the same whichever way up
// the image is stored.
std::vector<uint8_t> AtlasPixels()
{
    std::vector<uint8_t> p(256 * 128 * 4);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x)
        {
            Rgb c = kMagenta;
            const int ry = y < 32 ? y : (y >= 96 ? y - 96 : -1);
            if (ry >= 0 && x < 64)
                c = (x < 8 || x >= 56 || ry < 8 || ry >= 24) ? kRed : kGreen;
            else if (ry >= 0 && x < 128)
                c = kBlue;
            uint8_t* px = &p[static_cast<size_t>((y * 256 + x) * 4)];
            px[0] = c.r;
            px[1] = c.g;
            px[2] = c.b;
            px[3] = 255;
        }
    return p;
}

class GuiGlTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sReady = GlDrawStack::Open("gui test", false); }
    static void TearDownTestSuite() { GlDrawStack::Close(); }
    void SetUp() override
    {
        GL_TEST_SKIP_WITHOUT_CONTEXT();
        ASSERT_TRUE(sReady);
        mTarget.Init("gui", kWidth, kHeight);
        mColour = mTarget.CreateAttachment(0, PF_8888, FILTER_NEAREST, WRAP_CLAMP);
        ASSERT_NE(mColour, nullptr);
        gRenderer->BindFrameBuffer(mTarget.frameBuffer, true);
        gRenderer->SetSize(kWidth, kHeight);
        gRenderer->Clear(CLEAR_COLOR, Zek::Vector4(0, 0, 0, 1), 1.0f);
        OverrideRenderProjection(Zek::Matrix4::Ortho(0.0f, kWidth, kHeight, 0.0f, 0.0f, 100.0f));
    }
    void TearDown() override
    {
        if (!GlTestContext::Window())
            return;
        RestoreRenderProjection();
        gRenderer->BindFrameBuffer(nullptr, true);
        mTarget.Release(true);
        EXPECT_FALSE(gRenderer->CheckGLError());
    }
    // The pixel at GUI coordinates (origin bottom-left).
    Rgb At(int x, int y) const
    {
        const uint8_t* p = &mPixels[static_cast<size_t>((y * kWidth + x) * 4)];
        return Rgb{p[0], p[1], p[2]};
    }
    static bool Near(Rgb a, Rgb b)
    {
        return std::abs(a.r - b.r) < 8 && std::abs(a.g - b.g) < 8 && std::abs(a.b - b.b) < 8;
    }

    RenderTarget mTarget;
    Texture* mColour = nullptr;
    std::vector<uint8_t> mPixels;
    static inline bool sReady = false;
};

TEST_F(GuiGlTest, NinePatchRoundedPanelAndAtlasImageLandOnTheirPixels)
{
    ScratchDir dir("zel_gui_gltest_");
    const std::string atlas = dir.File("atlas.png");
    const std::vector<uint8_t> pixels = AtlasPixels();
    ASSERT_TRUE(Image_SavePngFile(atlas.c_str(), pixels.data(), PF_8888, 256, 128, false));
    const std::string text = R"(<Gui Ver="7">
  <Atlases><Atlas Name=")" + atlas +
                             R"(" Width="256" Height="128">
    <Image Name="button" x="0" y="0" w="64" h="32"/><Image Name="star" x="64" y="0" w="64" h="32"/>
  </Atlas></Atlases>
  <Frame Name="Root" FrameFlags="48">
    <Keys><Key Flags="37"/></Keys>
    <Children Count="3">
      <Frame Name="Panel" CornerRadius="20" Col="255 255 0 255"><Keys><Key Pos="10 10" Size="60 60"/></Keys></Frame>
      <Frame Name="Button" FrameFlags="120" Patch9="8" Img="button"><Keys><Key Pos="90 10" Size="100 40"/></Keys></Frame>
      <Frame Name="Star" Img="star"><Keys><Key Pos="180 80"/></Keys></Frame>
    </Children>
  </Frame>
</Gui>
)";
    const std::string path = dir.WriteText("screen.gui", text.c_str());
    {
        Zek::CGui gui;
        ASSERT_TRUE(gui.Load(path.c_str()));
        gui.Update(0.016f);
        gui.Render();
        ASSERT_EQ(gui.GetDrawList().Count(), 3);
    }
    mPixels.assign(kWidth * kHeight * 4, 0);
    ASSERT_TRUE(gRenderer->ReadTextureLevel(mColour, mPixels.data(), 0, 0, -1));
    if (const char* shot = std::getenv("GUIGL_SHOT"))
        Image_SavePngFile(shot, mPixels.data(), PF_8888, kWidth, kHeight, true);

    const struct
    {
        const char* what;
        int x, y;
        Rgb colour;
    } probes[] = {
        {"panel centre", 40, 40, kYellow},
        {"panel edge middle", 11, 40, kYellow},
        {"panel bottom-left corner, outside the rounding", 11, 11, kBlack},
        {"panel top-right corner, outside the rounding", 68, 68, kBlack},
        {"button left border", 93, 30, kRed},
        {"button bottom border", 140, 13, kRed},
        {"button top-right corner", 187, 47, kRed},
        {"button centre", 140, 30, kGreen},
        {"button centre near its border", 100, 20, kGreen},
        {"star", 212, 96, kBlue},
        {"star corner", 181, 81, kBlue},
        {"star far corner", 242, 110, kBlue},
        {"beside the star", 250, 96, kBlack},
        {"nothing", 200, 60, kBlack},
    };
    for (const auto& p : probes)
    {
        const Rgb c = At(p.x, p.y);
        EXPECT_TRUE(Near(c, p.colour)) << p.what << ": " << int(c.r) << " " << int(c.g) << " " << int(c.b);
    }
    // No magenta anywhere: only the atlas entries were sampled.
    int magenta = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            magenta += Near(At(x, y), kMagenta) ? 1 : 0;
    EXPECT_EQ(magenta, 0);
}

TEST_F(GuiGlTest, TrueTypeFontSlotLoadsDrawsAndIsSaved)
{
    ASSERT_TRUE(gFontRenderer.Init(512, 256));
    ScratchDir dir("zel_gui_gltest_");
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const std::string text = std::string(R"(<Gui Ver="7"><Fonts><Font Slot="2" Name=")") + font +
                             R"("/></Fonts>
  <Frame Name="Root" FrameFlags="48"><Keys><Key Flags="37"/></Keys><Children>
    <Text Name="Label" Text="HHHH" Font="2" Align="36" FontSize="32"><Keys><Key Pos="20 20" Size="200 60"/></Keys></Text>
  </Children></Frame></Gui>
)";
    const std::string path = dir.WriteText("text.gui", text.c_str());
    const std::string saved = dir.File("saved.gui");
    {
        Zek::CGui gui;
        ASSERT_TRUE(gui.Load(path.c_str()));
        ASSERT_GE(gui.GetFontSlot(2)->fontId, 0);
        gui.Render();
        ASSERT_TRUE(gui.Save(saved.c_str()));
    }
    EXPECT_NE(ReadWholeFile(saved).find(std::string("<Font Slot=\"2\" Name=\"") + font + "\"/>"), std::string::npos)
        << ReadWholeFile(saved);
    mPixels.assign(kWidth * kHeight * 4, 0);
    ASSERT_TRUE(gRenderer->ReadTextureLevel(mColour, mPixels.data(), 0, 0, -1));
    // The text hangs from the top-left corner of its frame (x 20..220, y 20..80).
    int inside = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (At(x, y).r > 128)
                (x >= 20 && x < 220 && y >= 20 && y < 81 ? inside : outside)++;
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
    gFontRenderer.Shutdown();
    gFontRenderer.Clear();
}

TEST_F(GuiGlTest, TruncatedLineEndsInAnEllipsisInsideItsFrame)
{
    ASSERT_TRUE(gFontRenderer.Init(512, 256));
    ScratchDir dir("zel_gui_gltest_");
    const std::string text =
        R"(<Gui Ver="7"><Fonts><Font Slot="1" Name="/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"/></Fonts>
  <Frame Name="Root" FrameFlags="48"><Keys><Key Flags="37"/></Keys><Children>
    <Text Name="Label" Text="HHHHHHHHHHHHHHHHHHHH" Font="1" Truncate="1" FontSize="32" MinSize="32"><Keys><Key Pos="20 20" Size="150 60"/></Keys></Text>
  </Children></Frame></Gui>
)";
    const std::string path = dir.WriteText("ellipsis.gui", text.c_str());
    {
        Zek::CGui gui;
        ASSERT_TRUE(gui.Load(path.c_str()));
        gui.Render();
    }
    mPixels.assign(kWidth * kHeight * 4, 0);
    ASSERT_TRUE(gRenderer->ReadTextureLevel(mColour, mPixels.data(), 0, 0, -1));
    gFontRenderer.Shutdown();
    gFontRenderer.Clear();

    // Per column, the lowest and highest inked row; every inked pixel inside the frame (x 20..170).
    int bottom[kWidth], top[kWidth];
    int outside = 0, firstColumn = kWidth, lastColumn = -1;
    for (int x = 0; x < kWidth; ++x)
    {
        bottom[x] = kHeight;
        top[x] = -1;
        for (int y = 0; y < kHeight; ++y)
            if (At(x, y).r > 128)
            {
                bottom[x] = std::min(bottom[x], y);
                top[x] = std::max(top[x], y);
                if (x < 20 || x >= 170)
                    ++outside;
                firstColumn = std::min(firstColumn, x);
                lastColumn = std::max(lastColumn, x);
            }
    }
    EXPECT_EQ(outside, 0);
    ASSERT_GT(lastColumn, firstColumn);
    // The letters stand a cap height tall; the line's end is three dots sitting on
    // the baseline, separated by gaps, and no taller than a fifth of the letters.
    int capBottom = kHeight, capTop = -1;
    for (int x = firstColumn; x < firstColumn + 10; ++x)
        if (top[x] >= 0)
        {
            capBottom = std::min(capBottom, bottom[x]);
            capTop = std::max(capTop, top[x]);
        }
    const int cap = capTop - capBottom + 1;
    ASSERT_GT(cap, 15);
    int dots = 0;
    bool inDot = false;
    int x = lastColumn;
    for (; x > firstColumn && (top[x] < 0 || top[x] - capBottom < cap / 5); --x)
    {
        const bool inked = top[x] >= 0;
        if (inked && !inDot)
            ++dots;
        inDot = inked;
    }
    EXPECT_EQ(dots, 3) << "columns " << firstColumn << ".." << lastColumn << ", cap " << cap;
}

TEST_F(GuiGlTest, ListDrawsOnlyTheItemsInsideItsScissor)
{
    ScratchDir dir("zel_gui_gltest_");
    // A list of 100 x 60 at (20, 20) with 40-pixel items from its top: the first item
    // fills y 40..80, the second y 0..40 of which only 20..40 are the list's.
    const std::string path = dir.WriteText("list.gui", R"(<Gui Ver="7">
  <Frame Name="Root" FrameFlags="48"><Keys><Key Flags="37"/></Keys><Children>
    <List Name="List" Direction="1" Col="0 0 0 0"><Keys><Key Pos="20 20" Size="100 60"/></Keys>
      <Children><Frame Name="Item" Col="0 255 0 255"><Keys><Key Pos="0 0" Size="100 40"/></Keys></Frame></Children>
    </List>
  </Children></Frame></Gui>
)");
    {
        Zek::CGui gui;
        ASSERT_TRUE(gui.Load(path.c_str()));
        auto* list = static_cast<Zek::CGuiFrame_List*>(gui.FindFrame("List", Zek::GUI_LIST, true));
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < 5; ++i)
            ASSERT_NE(list->AddItem(), nullptr);
        gui.Update(0.016f);
        gui.Render();
    }
    mPixels.assign(kWidth * kHeight * 4, 0);
    ASSERT_TRUE(gRenderer->ReadTextureLevel(mColour, mPixels.data(), 0, 0, -1));
    int inside = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (At(x, y).g > 128)
                (x >= 20 && x < 120 && y >= 20 && y < 80 ? inside : outside)++;
    EXPECT_EQ(inside, 100 * 60);
    EXPECT_EQ(outside, 0);
}

}  // namespace
