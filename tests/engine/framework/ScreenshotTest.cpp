// The screenshot's file: the screen is read bottom row first (as OpenGL reads it) into an "888" image
// and saved as PNG with the rows flipped, into a folder that may not exist yet.
#include "engine/render/Image.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

TEST(Screenshot, SavedPngShowsTheTopRowFirstInAMissingFolder)
{
    ScratchDir scratch("zel_shot_test");
    const std::string& folder = scratch.Path();
    const std::string path = folder + "/ScreenShots/shot.png";

    // Bottom row red, top row blue, as the screen is read.
    Zek::CImage screen;
    screen.Alloc(PF_888, 3, 2);
    ASSERT_NE(screen.pixels, nullptr);
    const uint8_t rows[] = {255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255};
    std::memcpy(screen.pixels, rows, sizeof(rows));
    ASSERT_TRUE(screen.SavePng(path.c_str(), true));

    Zek::CImage file;
    ASSERT_TRUE(file.Load(path.c_str(), false));
    EXPECT_EQ(file.width, 3);
    EXPECT_EQ(file.height, 2);
    EXPECT_EQ(file.format, static_cast<uint32_t>(PF_888));
    const uint8_t top[3] = {0, 0, 255};
    const uint8_t bottom[3] = {255, 0, 0};
    EXPECT_EQ(std::memcmp(file.pixels, top, 3), 0);         // first file row: the top of the screen
    EXPECT_EQ(std::memcmp(file.pixels + 9, bottom, 3), 0);  // second: the bottom
    std::remove(path.c_str());
}

TEST(Screenshot, RefusesWhatCannotBeWritten)
{
    Zek::CImage pixel;
    pixel.Alloc(PF_888, 1, 1);
    ASSERT_NE(pixel.pixels, nullptr);
    EXPECT_FALSE(pixel.SavePng("/proc/zel_cannot/shot.png", true));

    Zek::CImage empty;  // a screen of no size
    ScratchDir scratch("zel_shot_test");
    const std::string& folder = scratch.Path();
    EXPECT_FALSE(empty.SavePng((folder + "/empty.png").c_str(), true));
}

}  // namespace
