#pragma once
// Pixel formats: the 41 ids every texture, render buffer and image of the system is described by, and
// the byte sizes of their levels, mip chains and whole textures.

#include <cstdint>

enum PixelFormat : uint8_t
{
    PF_NONE = 0,
    PF_888 = 1,
    PF_BGR = 2,
    PF_8888 = 3,
    PF_BGRA = 4,
    PF_565 = 5,
    PF_4444 = 6,
    PF_R8 = 7,
    PF_R16 = 8,
    PF_RG8 = 9,
    PF_R8I = 10,
    PF_R8UI = 11,
    PF_RGBA_8UI = 12,
    PF_R16I = 13,
    PF_RGBA16I = 14,
    PF_R16UI = 15,
    PF_RG16UI = 16,
    PF_R32I = 17,
    PF_RGB32UI = 18,
    PF_RGB10_A2 = 19,
    PF_RGB10_A2UI = 20,
    PF_DXT1 = 21,
    PF_DXT3 = 22,
    PF_DXT5 = 23,
    PF_PVRTC_RGB2 = 24,
    PF_PVRTC_RGBA2 = 25,
    PF_PVRTC_RGB4 = 26,
    PF_PVRTC_RGBA4 = 27,
    PF_ETC1 = 28,
    PF_D16 = 29,
    PF_D24 = 30,
    PF_D32 = 31,
    PF_D32F = 32,
    PF_R16F = 33,
    PF_RG16F = 34,
    PF_RGB16F = 35,
    PF_RGBA16F = 36,
    PF_R32F = 37,
    PF_RG32F = 38,
    PF_RGB32F = 39,
    PF_RGBA32F = 40,
    PF_RGB9E5 = 41,
    PF_COUNT = 42,  // ids run 0..41
};

struct PixelFormatInfo
{
    const char* name;
    uint8_t compressed;  // 1 for block formats
    uint8_t bitsPerPixel;
    uint8_t channels;
    uint8_t reserved[5];
};

// The description of an id; any id outside 1..41 gives "UNKNOWN" with all fields 0.
const PixelFormatInfo& PixelFormat_GetInfo(int format);
inline bool PixelFormat_IsCompressed(int format)
{
    return PixelFormat_GetInfo(format).compressed != 0;
}
inline bool PixelFormat_IsDepth(int format)
{
    return format >= PF_D16 && format <= PF_D32F;
}

// Bytes of one level (depth layers of it for uncompressed and DXT/ETC1 formats). A compressed id outside
// 21..28 logs "Invalid image format" and gives 0.
int32_t PixelFormat_GetLevelSize(int32_t width, int32_t height, int32_t depth, int format);
// Sum of count level sizes from firstLevel on, level n measuring max(1, side >> n); stops after 1 x 1.
int32_t PixelFormat_GetMipChainSize(int32_t width, int32_t height, int format, int32_t firstLevel, int32_t count);
// The mip chain (mipCount < 0: the full chain) times depth for 3D and array textures, times 6 for cubes.
int32_t PixelFormat_GetTextureSize(int32_t width, int32_t height, int32_t depth, int format, int32_t firstLevel,
                                   int32_t mipCount, int textureType);
// Halvings of the larger side until it is no larger than limit; limit 0 gives the full mip count.
int32_t MipCountForSize(int32_t width, int32_t height, int32_t limit);

// Texture compression mode chosen at start-up by the hardware detection: 0 none found, 1 DXT, 2 PVRTC,
// 3 ETC1.
void SetTextureCompressionMode(int mode);
int GetTextureCompressionMode();
