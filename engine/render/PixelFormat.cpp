/*
 * Computes how many bytes a mip level, a mip chain or a whole texture takes, from a constant table
 * of formats. Each size function builds on the one before: the chain adds up levels, the texture
 * multiplies the chain by depth or by six. Totals are int32_t, so callers must keep sizes within
 * that range. A compression mode is also stored here, which the size functions do not read.
 */
#include "engine/render/PixelFormat.h"

#include "engine/core/Log.h"

namespace
{

// Indexed by the format value, so the rows must stay in the order of the PF_ constants. Row 0 also
// answers for values out of range, and its 0 bits make their level size 0.
const PixelFormatInfo kFormats[PF_COUNT] = {
    {"UNKNOWN", 0, 0, 0, {}},     {"888", 0, 24, 3, {}},        {"BGR", 0, 24, 3, {}},
    {"8888", 0, 32, 4, {}},       {"BGRA", 0, 32, 4, {}},       {"565", 0, 16, 3, {}},
    {"4444", 0, 16, 4, {}},       {"R8", 0, 8, 1, {}},          {"R16", 0, 16, 1, {}},
    {"RG8", 0, 16, 2, {}},        {"R8I", 0, 8, 1, {}},         {"R8UI", 0, 8, 1, {}},
    {"RGBA_8UI", 0, 32, 4, {}},   {"R16I", 0, 16, 1, {}},       {"RGBA16I", 0, 64, 1, {}},
    {"R16UI", 0, 16, 1, {}},      {"RG16UI", 0, 32, 2, {}},     {"R32I", 0, 32, 1, {}},
    {"RGB32UI", 0, 96, 3, {}},    {"RGB10_A2", 0, 32, 4, {}},   {"RGB10_A2UI", 0, 32, 4, {}},
    {"DXT1", 1, 4, 4, {}},        {"DXT3", 1, 8, 4, {}},        {"DXT5", 1, 8, 4, {}},
    {"PVRTC_RGB2", 1, 2, 3, {}},  {"PVRTC_RGBA2", 1, 2, 4, {}}, {"PVRTC_RGB4", 1, 4, 3, {}},
    {"PVRTC_RGBA4", 1, 4, 4, {}}, {"ETC1", 1, 4, 3, {}},        {"D16", 0, 16, 1, {}},
    {"D24", 0, 24, 1, {}},        {"D32", 0, 32, 1, {}},        {"D32F", 0, 32, 1, {}},
    {"R16F", 0, 16, 1, {}},       {"RG16F", 0, 32, 2, {}},      {"RGB16F", 0, 48, 3, {}},
    {"RGBA16F", 0, 64, 4, {}},    {"R32F", 0, 32, 1, {}},       {"RG32F", 0, 64, 2, {}},
    {"RGB32F", 0, 96, 3, {}},     {"RGBA32F", 0, 128, 4, {}},   {"RGB9E5", 0, 32, 3, {}},
};

int32_t MaxI(int32_t a, int32_t b)
{
    return a > b ? a : b;
}

}  // namespace

const PixelFormatInfo& PixelFormat_GetInfo(int format)
{
    if (format < 1 || format >= PF_COUNT)
        return kFormats[0];
    return kFormats[format];
}

int32_t PixelFormat_GetLevelSize(int32_t width, int32_t height, int32_t depth, int format)
{
    const PixelFormatInfo& info = PixelFormat_GetInfo(format);
    if (!info.compressed)
        return width * height * depth * (info.bitsPerPixel / 8);
    switch (format)
    {
    case PF_DXT1:
    case PF_ETC1:
        // Blocks of 4 x 4 pixels at 8 bytes, partial ones counted whole: 5 x 5 takes 2 * 2 * 8 =
        // 32.
        return ((width + 3) / 4) * ((height + 3) / 4) * 8 * depth;
    case PF_DXT3:
    case PF_DXT5:
        return ((width + 3) / 4) * ((height + 3) / 4) * 16 * depth;
    case PF_PVRTC_RGB2:
    case PF_PVRTC_RGBA2:
        // Small levels are charged as 16 x 8 pixels, here (256 + 7) / 8 = 32 bytes; `depth` plays
        // no part.
        return (MaxI(width, 16) * MaxI(height, 8) * 2 + 7) / 8;
    case PF_PVRTC_RGB4:
    case PF_PVRTC_RGBA4:
        return (MaxI(width, 8) * MaxI(height, 8) * 4 + 7) / 8;
    // Reached when a table row is marked compressed but has no case above.
    default:
        gLog.Warning("Invalid image format");
        return 0;
    }
}

int32_t PixelFormat_GetMipChainSize(int32_t width, int32_t height, int format, int32_t firstLevel, int32_t count)
{
    int32_t total = 0;
    for (int32_t level = firstLevel; level < firstLevel + count; ++level)
    {
        const int32_t w = MaxI(1, width >> level);
        const int32_t h = MaxI(1, height >> level);
        total += PixelFormat_GetLevelSize(w, h, 1, format);
        // Ends the chain at 1 x 1 even if `count` asks for more. A full 8 x 2 chain at 32 bits is
        // 64 + 16 + 8 + 4 = 92 bytes.
        if (w == 1 && h == 1)
            break;
    }
    return total;
}

int32_t PixelFormat_GetTextureSize(int32_t width, int32_t height, int32_t depth, int format, int32_t firstLevel,
                                   int32_t mipCount, int textureType)
{
    // A negative count asks for the full chain.
    if (mipCount < 0)
        mipCount = MipCountForSize(width, height, 0);
    int32_t size = PixelFormat_GetMipChainSize(width, height, format, firstLevel, mipCount);
    if (textureType == 1 || textureType == 3)
        size *= depth;
    else if (textureType == 2)
        size *= 6;
    return size;
}

// Without a limit, counts the levels down to 1: 256 gives 9. With one, counts the halvings until
// the longer side fits: 256 with limit 64 gives 2.
int32_t MipCountForSize(int32_t width, int32_t height, int32_t limit)
{
    int32_t side = MaxI(width, height);
    int32_t count = 0;
    if (limit <= 0)
    {
        while (side > 0)
        {
            side >>= 1;
            ++count;
        }
        return count;
    }
    while (side > limit)
    {
        side >>= 1;
        ++count;
    }
    return count;
}

namespace
{
int gTextureCompressionMode = 0;
}

void SetTextureCompressionMode(int mode)
{
    gTextureCompressionMode = mode;
}

int GetTextureCompressionMode()
{
    return gTextureCompressionMode;
}
