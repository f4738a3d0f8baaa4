// The minimap's frames of the generated "game.gui" and its icons: the hole panel holds "CurrentHole" and the
// map frame once each; laid out for the window, the map is twice as high as it is wide, flush with the right
// edge and standing on the hole panel, clear of the round's buttons; the two view controls are there once;
// the five icons are square pictures with transparent corners.

#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrame.h"
#include "engine/render/Image.h"
#include "tests/support/GuiProbe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

const std::string kGame = "content_parvane/guis/HV/game.gui";

int CountNamed(Zek::CGuiFrame* frame, const char* name)
{
    int n = std::strcmp(frame->GetName().GetBuffer(), name) == 0 ? 1 : 0;
    for (int i = 0; i < frame->GetChildCount(); ++i)
        n += CountNamed(frame->GetChild(i), name);
    return n;
}

bool Overlap(Zek::CGuiFrame* a, Zek::CGuiFrame* b)
{
    Zek::Vector2i pa, sa, pb, sb;
    a->GetScreenRect(pa, sa);
    b->GetScreenRect(pb, sb);
    return pa.x < pb.x + sb.x && pb.x < pa.x + sa.x && pa.y < pb.y + sb.y && pb.y < pa.y + sa.y;
}

TEST(GuiContentMap, TheMapStandsOnTheHolePanelAtTheRightEdge)
{
    const struct
    {
        int w, h;
    } windows[] = {{1920, 1080}, {1280, 720}, {1024, 768}, {800, 600}};
    for (const auto& window : windows)
    {
        guiprobe::LaidOutGui gui(kGame, window.w, window.h);
        ASSERT_TRUE(gui.Loaded());
        Zek::CGuiFrame* root = gui.Root();
        for (const char* name : {"CurrentHole", "MapFrame", "TopView", "CheckBoxGreenView"})
            EXPECT_EQ(CountNamed(root, name), 1) << name;
        Zek::CGuiFrame* hole = gui.Find("CurrentHole");
        Zek::CGuiFrame* map = gui.Find("MapFrame");
        ASSERT_NE(hole, nullptr);
        ASSERT_NE(map, nullptr);
        Zek::CGuiFrame* panel = hole->GetParent();
        EXPECT_EQ(map->GetParent(), panel);
        EXPECT_EQ(hole->GetType(), Zek::GUI_TEXT);
        EXPECT_EQ(gui.Find("CheckBoxGreenView")->GetType(), Zek::GUI_CHECKBOX);
        // Both start hidden: the map shows them once it has a picture.
        EXPECT_FALSE(panel->IsVisible());
        EXPECT_FALSE(map->IsVisible());

        Zek::Vector2i mapPos, mapSize, panelPos, panelSize;
        map->GetScreenRect(mapPos, mapSize);
        panel->GetScreenRect(panelPos, panelSize);
        const std::string at = std::to_string(window.w) + "x" + std::to_string(window.h);
        // The picture is drawn half as wide as the frame is high, flush right, on the panel's top edge.
        EXPECT_NEAR(mapSize.y, window.h * 440 / 1080, window.h * 0.02) << at;
        EXPECT_EQ(panelPos.x + panelSize.x, window.w) << at;
        EXPECT_EQ(mapPos.y, panelPos.y + panelSize.y) << at;
        EXPECT_GE(panelPos.y, 0) << at;
        EXPECT_LE(mapPos.y + mapSize.y, window.h) << at;
        // The round's buttons and the views stay clear of the picture's width.
        const int left = window.w - mapSize.y / 2;
        for (const char* name :
             {"Scorecard", "Mulligan", "Concede", "DropPlayer", "TopView", "CheckBoxGreenView", "Exit"})
        {
            Zek::CGuiFrame* button = gui.Find(name);
            ASSERT_NE(button, nullptr) << name;
            Zek::Vector2i pos, size;
            button->GetScreenRect(pos, size);
            const bool besideMap =
                pos.x + size.x <= left || pos.y >= mapPos.y + mapSize.y || pos.y + size.y <= panelPos.y;
            EXPECT_TRUE(besideMap) << name << " at " << at;
            EXPECT_FALSE(Overlap(button, panel)) << name << " at " << at;
        }
    }
}

TEST(GuiContentMap, TheIconsAreSquarePicturesWithClearCorners)
{
    for (const char* name : {"flag", "flag_left", "flag_right", "tee", "ball"})
    {
        const std::string path = std::string("content_parvane/textures/minimap/Map_icon_") + name + ".png";
        Zek::CImage image;
        ASSERT_TRUE(image.Load(path.c_str(), false)) << path;
        EXPECT_EQ(image.width, image.height) << path;
        EXPECT_GE(image.width, 32) << path;
        const int bpp = 4;
        // The top-left corner is see-through; something is drawn in the middle row.
        EXPECT_EQ(image.pixels[3], 0) << path;
        int opaque = 0;
        const int row = image.height / 2;
        for (int x = 0; x < image.width; ++x)
            opaque += image.pixels[(row * image.width + x) * bpp + 3] > 128 ? 1 : 0;
        EXPECT_GT(opaque, 0) << path;
    }
}

// The flags on the pins carry the logo: a square, opaque picture, since the cloth shows it from both sides
// and nothing should show through.
TEST(GuiContentMap, TheFlagLogoIsASquareOpaquePicture)
{
    const char* const path = "content_parvane/textures/HV/KelvaneLogo.png";
    Zek::CImage image;
    ASSERT_TRUE(image.Load(path, false)) << path;
    EXPECT_EQ(image.width, image.height);
    EXPECT_GE(image.width, 128);
    int seeThrough = 0;
    for (int i = 0; i < image.width * image.height; ++i)
        seeThrough += image.pixels[i * 4 + 3] < 255 ? 1 : 0;
    EXPECT_EQ(seeThrough, 0);
}

}  // namespace
