// Byte sizes of pixel-format levels, mip chains and textures.

#include "engine/render/PixelFormat.h"

#include <gtest/gtest.h>

// Checks the byte arithmetic of pixel formats, climbing from the format table through single
// levels and mip chains to whole textures. The sizes are worked out by hand, except that the
// texture test multiplies the result of the chain function. An unknown format id yields a record
// named UNKNOWN with zero bits.
TEST(PixelFormatTest, InfoOfKnownAndUnknownIds)
{
    EXPECT_STREQ(PixelFormat_GetInfo(PF_8888).name, "8888");
    EXPECT_EQ(PixelFormat_GetInfo(PF_RGB32F).bitsPerPixel, 96);
    EXPECT_EQ(PixelFormat_GetInfo(PF_RGBA16I).channels, 1);
    EXPECT_EQ(PixelFormat_GetInfo(PF_DXT5).compressed, 1);
    for (int id : {0, 42, 255})
    {
        EXPECT_STREQ(PixelFormat_GetInfo(id).name, "UNKNOWN");
        EXPECT_EQ(PixelFormat_GetInfo(id).bitsPerPixel, 0);
    }
}

struct LevelCase
{
    int w, h, d, format, bytes;
};

void PrintTo(const LevelCase& c, std::ostream* out)
{
    *out << c.w << "x" << c.h << "x" << c.d << " " << PixelFormat_GetInfo(c.format).name;
}

class LevelSizeTest : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P(LevelSizeTest, LevelSize)
{
    const LevelCase& c = GetParam();
    EXPECT_EQ(PixelFormat_GetLevelSize(c.w, c.h, c.d, c.format), c.bytes);
}

// Block formats round up to whole 4x4 blocks: 5x5 in DXT5 takes 2 x 2 blocks of 16 bytes, so 64
// per slice. The PVRTC levels bottom out at 32 bytes.
INSTANTIATE_TEST_SUITE_P(Formats, LevelSizeTest,
                         ::testing::Values(LevelCase{1, 1, 1, PF_DXT1, 8}, LevelCase{4, 4, 1, PF_PVRTC_RGB2, 32},
                                           LevelCase{2, 2, 1, PF_8888, 16}, LevelCase{5, 5, 2, PF_DXT5, 64 * 2},
                                           LevelCase{3, 3, 1, PF_888, 27}, LevelCase{1, 1, 1, PF_PVRTC_RGBA4, 32},
                                           LevelCase{2, 2, 3, PF_RGBA32F, 192}, LevelCase{8, 4, 1, PF_ETC1, 16}));

TEST(PixelFormatTest, MipChainStopsAfterOneByOne)
{
    // Ten levels are asked for, but 4x1, 2x1 and 1x1 end the chain.
    EXPECT_EQ(PixelFormat_GetMipChainSize(4, 1, PF_8888, 0, 10), 16 + 8 + 4);
    EXPECT_EQ(PixelFormat_GetMipChainSize(4, 4, PF_8888, 1, 1), 16);
}

TEST(PixelFormatTest, MipCountForSize)
{
    // Counts halvings until the larger side fits the limit: 4096 needs one to reach 2048. With
    // limit 0 the 1x1 level counts too, so 300 gives 9.
    EXPECT_EQ(MipCountForSize(4096, 1024, 2048), 1);
    EXPECT_EQ(MipCountForSize(300, 300, 0), 9);
    EXPECT_EQ(MipCountForSize(256, 64, 0), 9);
    EXPECT_EQ(MipCountForSize(100, 100, 2048), 0);
}

TEST(PixelFormatTest, TextureSizeByType)
{
    // 64 + 16 + 4 + 1 = 85 bytes. A level count of -1 below means the full chain, and the depth of
    // 3 matters to types 1 and 3 but not to 0 and 2.
    const int chain = PixelFormat_GetMipChainSize(8, 8, PF_R8, 0, 4);
    EXPECT_EQ(PixelFormat_GetTextureSize(8, 8, 3, PF_R8, 0, -1, 0), chain);
    EXPECT_EQ(PixelFormat_GetTextureSize(8, 8, 3, PF_R8, 0, -1, 1), chain * 3);
    EXPECT_EQ(PixelFormat_GetTextureSize(8, 8, 3, PF_R8, 0, -1, 2), chain * 6);
    EXPECT_EQ(PixelFormat_GetTextureSize(8, 8, 3, PF_R8, 0, 1, 3), 64 * 3);
}
