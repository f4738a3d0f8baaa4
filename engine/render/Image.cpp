#include "engine/render/Image.h"

#include "engine/render/Texture.h"

#include "engine/core/ByteOrder.h"
#include "engine/core/FileStreamer.h"
#include "engine/core/Log.h"
#include "engine/core/StrUtils.h"

#include <stb/stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace
{

// Limits no real texture file reaches; they keep every size computation far from overflow.
constexpr int32_t kMaxTextureSide = 32768;
constexpr int32_t kMaxLayers = 2048;

constexpr int32_t kDdsHeaderSize = 128;
constexpr int32_t kDdsDx10Size = 20;
constexpr int32_t kPvrHeaderSize = 52;
constexpr int32_t kKtxHeaderSize = 64;
constexpr uint32_t kPvrVersion = 0x03525650;
constexpr uint32_t kKtxMagic = 0x58544BAB;
constexpr uint64_t kPvrFormat4444 = 0x0404040461626772ull;

bool IsFourCC(const uint8_t* p, const char* code)
{
    return std::memcmp(p, code, 4) == 0;
}

int32_t Max1(int32_t v)
{
    return v > 1 ? v : 1;
}

// The level and texture sizes of PixelFormat.h in 64 bits, for headers not yet known to be sane.
int64_t LevelSize64(int64_t w, int64_t h, int64_t depth, int format)
{
    const PixelFormatInfo& info = PixelFormat_GetInfo(format);
    switch (format)
    {
    case PF_DXT1:
    case PF_ETC1:
        return ((w + 3) / 4) * ((h + 3) / 4) * 8 * depth;
    case PF_DXT3:
    case PF_DXT5:
        return ((w + 3) / 4) * ((h + 3) / 4) * 16 * depth;
    case PF_PVRTC_RGB2:
    case PF_PVRTC_RGBA2:
        return ((w > 16 ? w : 16) * (h > 8 ? h : 8) * 2 + 7) / 8;
    case PF_PVRTC_RGB4:
    case PF_PVRTC_RGBA4:
        return ((w > 8 ? w : 8) * (h > 8 ? h : 8) * 4 + 7) / 8;
    default:
        return info.compressed ? 0 : w * h * depth * (info.bitsPerPixel / 8);
    }
}

int64_t TextureSize64(int32_t width, int32_t height, int32_t depth, int format, int32_t firstLevel, int32_t count,
                      int type)
{
    int64_t total = 0;
    for (int32_t level = firstLevel; level < firstLevel + count; ++level)
    {
        const int32_t w = Max1(width >> level);
        const int32_t h = Max1(height >> level);
        total += LevelSize64(w, h, 1, format);
        if (w == 1 && h == 1)
            break;
    }
    if (type == TEX_3D || type == TEX_2D_ARRAY)
        total *= depth;
    else if (type == TEX_CUBE_MAP)
        total *= 6;
    return total;
}

const char* const kUseNames[] = {"texture", "thumbnail"};
constexpr int64_t kUseMaxPixels[] = {8192ll * 8192ll, 1024ll * 1024ll};

int ValidUse(int use)
{
    return use == IMAGE_THUMBNAIL ? IMAGE_THUMBNAIL : IMAGE_TEXTURE;
}

// The one check of a picture's size against its use, for containers and decoded images alike.
bool PixelsWithinUse(int64_t pixels, int32_t width, int32_t height, int use, const char* name)
{
    use = ValidUse(use);
    if (pixels <= kUseMaxPixels[use])
        return true;
    gLog.Warning("Image '%s' claims %d x %d pixels (%lld in all), more than the %lld a %s may have", name, width,
                 height, static_cast<long long>(pixels), static_cast<long long>(kUseMaxPixels[use]), kUseNames[use]);
    return false;
}

// Shared checks of every container: sane sizes, the use's pixel cap, at least one level and no more levels
// than the chain has.
bool CheckDescription(TextureData& data, const char* name, int use)
{
    if (data.format == PF_NONE)
        return false;
    if (data.width < 1 || data.height < 1 || data.width > kMaxTextureSide || data.height > kMaxTextureSide)
    {
        gLog.Warning("Texture '%s' has an invalid size (%d x %d)", name, data.width, data.height);
        return false;
    }
    if ((data.type == TEX_3D || data.type == TEX_2D_ARRAY) && (data.depth < 1 || data.depth > kMaxLayers))
    {
        gLog.Warning("Texture '%s' has an invalid layer count (%d)", name, data.depth);
        return false;
    }
    // A face or layer at a time: a container's levels are its file's bytes, already within the file's cap.
    if (!PixelsWithinUse(static_cast<int64_t>(data.width) * data.height, data.width, data.height, use, name))
        return false;
    // Only 3D and array textures have layers; a stray depth field of any other file means nothing.
    if (data.type != TEX_3D && data.type != TEX_2D_ARRAY && (data.depth < 0 || data.depth > 1))
        data.depth = 0;
    if (data.mipCount < 1)
        data.mipCount = 1;
    const int32_t fullChain = MipCountForSize(data.width, data.height, 0);
    if (data.mipCount > fullChain)
        data.mipCount = fullChain;
    return true;
}

// Fills the description from a DDS header (128 bytes, plus the extended 20 when present). Returns the
// header size, 0 when refused.
int32_t ReadDdsHeader(TextureData& data, const uint8_t* header, int32_t available, const char* name, int use)
{
    if (available < kDdsHeaderSize || !IsFourCC(header, "DDS "))
        return 0;
    const uint32_t flags = Zek::ReadLE32(header + 8);
    data.height = static_cast<int32_t>(Zek::ReadLE32(header + 12));
    data.width = static_cast<int32_t>(Zek::ReadLE32(header + 16));
    data.depth = static_cast<int32_t>(Zek::ReadLE32(header + 24));
    data.mipCount = (flags & 0x20000) ? static_cast<int32_t>(Zek::ReadLE32(header + 28)) : 1;
    data.type = TEX_2D;
    data.flag = 0;
    data.format = PF_NONE;
    const uint32_t pfFlags = Zek::ReadLE32(header + 80);
    const uint8_t* fourCC = header + 84;
    const uint32_t caps2 = Zek::ReadLE32(header + 112);
    int32_t size = kDdsHeaderSize;

    if (caps2 & 0x200)
    {
        if ((caps2 & 0xFC00) != 0xFC00)
            return 0;
        data.type = TEX_CUBE_MAP;
    }
    if (pfFlags & 0x4)
    {
        if (IsFourCC(fourCC, "DXT1"))
            data.format = PF_DXT1;
        else if (IsFourCC(fourCC, "DXT3"))
            data.format = PF_DXT3;
        else if (IsFourCC(fourCC, "DXT5") || IsFourCC(fourCC, "xGxR"))
            data.format = PF_DXT5;
        else if (IsFourCC(fourCC, "DX10"))
        {
            if (available < kDdsHeaderSize + kDdsDx10Size)
                return 0;
            const uint8_t* ext = header + kDdsHeaderSize;
            const uint32_t dxgi = Zek::ReadLE32(ext);
            const uint32_t dimension = Zek::ReadLE32(ext + 4);
            const uint32_t misc = Zek::ReadLE32(ext + 8);
            const uint32_t arraySize = Zek::ReadLE32(ext + 12);
            size += kDdsDx10Size;
            gLog.Warning("Newer dds format. Not fully implemented yet");
            if (dimension == 3)
            {
                if (misc & 0x4)
                    return 0;
                if (arraySize >= 2)
                {
                    data.type = TEX_2D_ARRAY;
                    // An array's layers are counted in the extended header; the main header's depth
                    // field is 0 or 1 for arrays.
                    data.depth = arraySize > static_cast<uint32_t>(kMaxLayers) ? kMaxLayers + 1
                                                                               : static_cast<int32_t>(arraySize);
                }
                else
                {
                    data.type = TEX_2D;
                }
            }
            else if (dimension == 4)
            {
                data.type = TEX_3D;
            }
            else
            {
                return 0;
            }
            data.format = dxgi == 67 ? PF_RGB9E5 : PF_NONE;
        }
    }
    else if (pfFlags == 0x41)
    {
        data.format = PF_BGRA;
    }
    if (!CheckDescription(data, name, use))
        return 0;
    return size;
}

// Fills the description from a PVR 3 header; returns the header size including the metadata, 0 when
// refused (the metadata itself is not needed here).
int32_t ReadPvrHeader(TextureData& data, const uint8_t* header, int32_t available, const char* name, int use)
{
    if (available < kPvrHeaderSize || Zek::ReadLE32(header) != kPvrVersion)
        return 0;
    const uint64_t pixelFormat = Zek::ReadLE64(header + 8);
    switch (pixelFormat)
    {
    case 0:
        data.format = PF_PVRTC_RGB2;
        break;
    case 1:
        data.format = PF_PVRTC_RGBA2;
        break;
    case 2:
        data.format = PF_PVRTC_RGB4;
        break;
    case 3:
        data.format = PF_PVRTC_RGBA4;
        break;
    case 6:
        data.format = PF_ETC1;
        break;
    case kPvrFormat4444:
        data.format = PF_4444;
        break;
    default:
        return 0;
    }
    data.height = static_cast<int32_t>(Zek::ReadLE32(header + 24));
    data.width = static_cast<int32_t>(Zek::ReadLE32(header + 28));
    data.depth = static_cast<int32_t>(Zek::ReadLE32(header + 32));
    if (Zek::ReadLE32(header + 36) > 1)
        return 0;
    data.type = Zek::ReadLE32(header + 40) == 1 ? TEX_2D : TEX_CUBE_MAP;
    data.mipCount = static_cast<int32_t>(Zek::ReadLE32(header + 44));
    data.flag = 0;
    const uint32_t metadata = Zek::ReadLE32(header + 48);
    if (!CheckDescription(data, name, use))
        return 0;
    if (metadata > 0x7FFFFFFFu - kPvrHeaderSize)
        return 0;
    return kPvrHeaderSize + static_cast<int32_t>(metadata);
}

void WarnShort(const char* name)
{
    gLog.Warning("Texture file '%s' is shorter than its header claims", name);
}

bool ParseDds(TextureData& data, uint8_t* bytes, int32_t length, bool flip, const char* name, int use)
{
    const int32_t offset = ReadDdsHeader(data, bytes, length, name, use);
    if (offset == 0)
        return false;
    const int64_t size = TextureSize64(data.width, data.height, data.depth, data.format, 0, data.mipCount, data.type);
    if (size > length - offset)
    {
        WarnShort(name);
        return false;
    }
    data.pixels = bytes + offset;
    if (flip && data.format >= PF_DXT1 && data.format <= PF_DXT5)
    {
        if (!Dxt_FlipImage(data.pixels, data.width, data.height, data.mipCount, data.format))
            gLog.Warning("Failed to flip: '%s'\n", name);
    }
    return true;
}

bool ParsePvr(TextureData& data, uint8_t* bytes, int32_t length, const char* name, int use)
{
    const int32_t offset = ReadPvrHeader(data, bytes, length, name, use);
    if (offset == 0)
        return false;
    if (offset > length ||
        TextureSize64(data.width, data.height, data.depth, data.format, 0, data.mipCount, data.type) > length - offset)
    {
        WarnShort(name);
        return false;
    }
    data.pixels = bytes + offset;
    return true;
}

// KTX keeps a 4-byte image size in front of every level and pads levels to 4 bytes. The levels are moved
// together in place, so the description holds tightly packed levels like every other container.
bool ParseKtx(TextureData& data, uint8_t* bytes, int32_t length, const char* name, int use)
{
    if (length < kKtxHeaderSize || bytes[5] != '1' || bytes[6] != '1')
        return false;
    if (Zek::ReadLE32(bytes + 12) != 0x04030201)
        return false;
    const uint32_t internalFormat = Zek::ReadLE32(bytes + 28);
    if (internalFormat == 0x8D64)
        data.format = PF_ETC1;
    else if (internalFormat == 0x8056)
        data.format = PF_4444;
    else
        return false;
    data.width = static_cast<int32_t>(Zek::ReadLE32(bytes + 36));
    data.height = static_cast<int32_t>(Zek::ReadLE32(bytes + 40));
    if (Zek::ReadLE32(bytes + 44) != 0 || Zek::ReadLE32(bytes + 48) != 0 || Zek::ReadLE32(bytes + 52) != 1)
        return false;
    data.mipCount = static_cast<int32_t>(Zek::ReadLE32(bytes + 56));
    data.depth = 0;
    data.type = TEX_2D;
    data.flag = 1;
    if (!CheckDescription(data, name, use))
        return false;
    const uint32_t keyValueBytes = Zek::ReadLE32(bytes + 60);
    if (keyValueBytes > static_cast<uint32_t>(length - kKtxHeaderSize))
    {
        WarnShort(name);
        return false;
    }
    const int64_t start = kKtxHeaderSize + static_cast<int64_t>(keyValueBytes);
    int64_t read = start;
    int64_t write = start;
    for (int32_t level = 0; level < data.mipCount; ++level)
    {
        const int64_t levelSize = LevelSize64(Max1(data.width >> level), Max1(data.height >> level), 1, data.format);
        if (read + 4 > length)
        {
            WarnShort(name);
            return false;
        }
        // Uncompressed rows are padded to 4 bytes in the file; a file written without that padding
        // (tight rows) is read as well.
        const int32_t levelWidth = Max1(data.width >> level);
        const int32_t levelHeight = Max1(data.height >> level);
        const int64_t tightRow =
            PixelFormat_GetInfo(data.format).compressed
                ? 0
                : static_cast<int64_t>(levelWidth) * (PixelFormat_GetInfo(data.format).bitsPerPixel / 8);
        const int64_t paddedRow = (tightRow + 3) & ~int64_t(3);
        const uint32_t imageSize = Zek::ReadLE32(bytes + read);
        const bool padded = tightRow != paddedRow && imageSize == paddedRow * levelHeight;
        if (imageSize != levelSize && !padded)
        {
            gLog.Warning("Texture file '%s': level %d holds %u bytes, expected %lld", name, level, imageSize,
                         static_cast<long long>(levelSize));
            return false;
        }
        read += 4;
        if (static_cast<int64_t>(imageSize) > length - read)
        {
            WarnShort(name);
            return false;
        }
        if (padded)
        {
            for (int32_t row = 0; row < levelHeight; ++row)
                std::memmove(bytes + write + row * tightRow, bytes + read + row * paddedRow,
                             static_cast<size_t>(tightRow));
        }
        else
            std::memmove(bytes + write, bytes + read, static_cast<size_t>(levelSize));
        write += levelSize;
        read += (static_cast<int64_t>(imageSize) + 3) & ~int64_t(3);
    }
    data.pixels = bytes + start;
    return true;
}

int32_t FileKindByMagic(const uint8_t* bytes, int32_t length)
{
    if (length < 4)
        return 0;
    if (IsFourCC(bytes, "DDS "))
        return 1;
    const uint32_t magic = Zek::ReadLE32(bytes);
    if (magic == kPvrVersion)
        return 2;
    if (magic == kKtxMagic)
        return 3;
    return 0;
}

// Exchanges pixel rows inside one block: new row r takes old row order[r].
void ReorderColorRows(uint8_t* block, const int order[4])
{
    uint8_t rows[4];
    std::memcpy(rows, block + 4, 4);
    for (int r = 0; r < 4; ++r)
        block[4 + r] = rows[order[r]];
}

void ReorderBlockRows(uint8_t* block, int format, const int order[4])
{
    if (format == PF_DXT1)
    {
        ReorderColorRows(block, order);
        return;
    }
    if (format == PF_DXT3)
    {
        uint8_t rows[8];
        std::memcpy(rows, block, 8);
        for (int r = 0; r < 4; ++r)
        {
            block[2 * r] = rows[2 * order[r]];
            block[2 * r + 1] = rows[2 * order[r] + 1];
        }
    }
    else
    {
        uint64_t bits = 0;
        for (int i = 0; i < 6; ++i)
            bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
        uint64_t out = 0;
        for (int r = 0; r < 4; ++r)
            out |= ((bits >> (12 * order[r])) & 0xFFF) << (12 * r);
        for (int i = 0; i < 6; ++i)
            block[2 + i] = static_cast<uint8_t>(out >> (8 * i));
    }
    ReorderColorRows(block + 8, order);
}

const char* const kCompressionExtensions[] = {".err", ".dds", ".pvr", "_ad.pvr", ".png"};

Zek::CStrL MapExtension(const char* name, bool ignoreCase)
{
    Zek::CStrL result(name ? name : "");
    const int mode = GetTextureCompressionMode();
    if (mode == TCM_DXT || mode < 0 || mode > 4)
        return result;
    const char* dot = std::strrchr(result.GetBuffer(), '.');
    if (!dot)
        return result;
    const bool match = ignoreCase ? Zek::CStr(dot + 1).CompareNoCase("dds") == 0 : std::strcmp(dot + 1, "dds") == 0;
    if (!match)
        return result;
    result.DropLast(4);
    result.Append(kCompressionExtensions[mode]);
    return result;
}

std::once_flag gStbSetup;

extern "C" void Stb_SetGrowLimit(size_t bytes);
extern "C" int Stb_GrowRefused(void);
extern "C" void Stb_SetAllocLimit(long long bytes);
extern "C" int Stb_AllocRefused(void);
extern "C" int Stb_OutOfMemory(void);

// What stb_image is allowed to decode. Its decoders allocate the whole picture from the header before
// reading any pixel, so the header is checked first: no more pixels than the picture's use allows, and no
// more than the file can describe. Deflate expands a byte to at most 1032, and a 1-bit PNG packs eight
// pixels in a byte; no format of stb_image reaches more pixels per byte of file than that.
constexpr int64_t kMaxPixelsPerFileByte = 1032 * 8;
constexpr int64_t kMinPixelAllowance = 65536;

// A PNG whose chunks do not each lie inside the file is refused before stb_image sees it: it reserves
// the space an IDAT chunk claims (up to 1 GiB) before finding the bytes missing.
bool PngChunksFit(const uint8_t* bytes, int64_t length)
{
    static const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (length < 8 || std::memcmp(bytes, kSignature, 8) != 0)
        return true;  // not a PNG
    int64_t pos = 8;
    while (length - pos >= 12)
    {
        const int64_t chunk = Zek::ReadBE32(bytes + pos);
        if (chunk > length - pos - 12)
            return false;
        if (std::memcmp(bytes + pos + 4, "IEND", 4) == 0)
            return true;
        pos += 12 + chunk;
    }
    return true;  // a cut file: stb_image refuses it without reserving anything
}

// The most bytes stb_image may hold while it decodes a picture of width x height from a file of length bytes:
// a PNG's inflated data is at most 8 bytes a pixel (16-bit RGBA) and a filter byte a row, a little more for
// an interlaced one's seven passes, and stb_image doubles its buffer up to twice that; the image data it
// gathers before inflating is within twice the file. Data that unpacks to more is a bomb, not a picture.
size_t StbGrowLimit(int64_t width, int64_t height, int32_t length)
{
    const int64_t inflated = height * (width * 8 + 1) + 4 * (height + 8);
    return static_cast<size_t>(2 * (inflated + length) + 65536);
}

bool StbImageFits(const uint8_t* bytes, int32_t length, const char* name, int use, size_t* growLimit)
{
    if (!PngChunksFit(bytes, length))
    {
        gLog.Warning("Image '%s' has a chunk larger than the file", name);
        return false;
    }
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(bytes, length, &w, &h, &channels))
        return true;  // no header stb_image knows: it refuses the data itself
    const int64_t pixels = static_cast<int64_t>(w) * h;
    if (!PixelsWithinUse(pixels, w, h, use, name))
        return false;
    int64_t limit = static_cast<int64_t>(length) * kMaxPixelsPerFileByte;
    if (limit < kMinPixelAllowance)
        limit = kMinPixelAllowance;
    if (w <= 0 || h <= 0 || pixels > limit)
    {
        gLog.Warning("Image '%s' claims %d x %d pixels, more than its %d bytes can hold or than is allowed", name, w, h,
                     length);
        return false;
    }
    *growLimit = StbGrowLimit(w, h, length);
    return true;
}

// What stb_image allocates while it decodes, decoder by decoder, from its code: a PNG gathers its image data
// (at most twice the file while the buffer doubles, and the old buffer while it moves), inflates it (a filter
// byte a row; an interlaced picture's passes each in a buffer of their own) and writes the picture, a palette
// picture once more when the palette is expanded; a JPEG keeps each component's samples and, progressive,
// their coefficients (two bytes a sample) beside the output; a GIF its output, its background and its history;
// the others their output, with the file's palette. The file's own bytes are the caller's, charged by it.
// A picture of 16 bits a channel is converted into a new
// 8-bit picture, and an HDR that is not read as floats ("#?RGBE") into an 8-bit one. The slack covers the
// decoders' small tables.
constexpr int64_t kDecodeSlack = 256 * 1024;

enum StbDecoder
{
    DECODER_PNG,
    DECODER_JPEG,
    DECODER_GIF,
    DECODER_HDR,
    DECODER_OTHER,
};

int DecoderOf(const uint8_t* bytes, int32_t length)
{
    static const uint8_t kPng[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (length >= 8 && std::memcmp(bytes, kPng, 8) == 0)
        return DECODER_PNG;
    if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8)
        return DECODER_JPEG;
    if (length >= 4 && std::memcmp(bytes, "GIF8", 4) == 0)
        return DECODER_GIF;
    if (stbi_is_hdr_from_memory(bytes, length))
        return DECODER_HDR;
    return DECODER_OTHER;
}

bool IsRadiance(const uint8_t* bytes, int32_t length)
{
    return length > 10 && std::memcmp(bytes, "#?RADIANCE", 10) == 0;
}

int32_t ByteFormatOf(int channels)
{
    switch (channels)
    {
    case 1:
        return PF_R8;
    case 3:
        return PF_888;
    default:
        return PF_8888;
    }
}

// A decoded image: one level of a 2D texture, in the format the decoder chose.
void SetDecodedImage(TextureData& data, uint8_t* pixels, int32_t width, int32_t height, int32_t format)
{
    data.pixels = pixels;
    data.width = width;
    data.height = height;
    data.depth = 0;
    data.mipCount = 1;
    data.format = static_cast<uint8_t>(format);
    data.type = TEX_2D;
    data.flag = 0;
}

}  // namespace

int64_t TextureData_GpuBytes(const TextureData& data, bool generateMips)
{
    const int32_t mips = generateMips ? MipCountForSize(data.width, data.height, 0) : data.mipCount;
    int64_t total = TextureSize64(data.width, data.height, data.depth, data.format, 0, mips, data.type);
    const PixelFormatInfo& info = PixelFormat_GetInfo(data.format);
    if (!info.compressed && info.channels == 3)
        total = total / 3 * 4;
    return total;
}

bool TextureData_MeanColor(const TextureData& data, float out[4])
{
    const int channels = data.format == PF_8888 ? 4 : data.format == PF_888 ? 3 : data.format == PF_R8 ? 1 : 0;
    const int64_t count = static_cast<int64_t>(data.width) * data.height;
    if (channels == 0 || count <= 0 || !data.pixels)
        return false;
    // Sums of a row at a time stay exact in 64 bits; the picture's whole sum fits a double.
    double sum[4] = {0.0, 0.0, 0.0, 0.0};
    const uint8_t* p = data.pixels;
    for (int32_t y = 0; y < data.height; ++y)
    {
        uint64_t row[4] = {0, 0, 0, 0};
        for (int32_t x = 0; x < data.width; ++x, p += channels)
        {
            for (int c = 0; c < 3; ++c)
                row[c] += p[channels >= 3 ? c : 0];
            row[3] += channels == 4 ? p[3] : 255u;
        }
        for (int c = 0; c < 4; ++c)
            sum[c] += static_cast<double>(row[c]);
    }
    for (int c = 0; c < 4; ++c)
        out[c] = static_cast<float>(sum[c] / (static_cast<double>(count) * 255.0));
    return true;
}

bool Image_GetDecodeCost(const uint8_t* bytes, int32_t length, ImageDecodeCost& cost)
{
    cost = ImageDecodeCost();
    int w = 0, h = 0, channels = 0;
    if (!bytes || length <= 0 || !stbi_info_from_memory(bytes, length, &w, &h, &channels) || w <= 0 || h <= 0 ||
        channels < 1 || channels > 4)
        return false;
    const int decoder = DecoderOf(bytes, length);
    const bool sixteen = decoder != DECODER_HDR && stbi_is_16_bit_from_memory(bytes, length);
    const int64_t pixels = static_cast<int64_t>(w) * h;
    const int64_t file = length;
    // The channels the decoder writes: a palette PNG or a GIF is expanded to RGB(A).
    int64_t written = channels;
    bool palette = false;
    bool interlaced = false;
    if (decoder == DECODER_PNG && length >= 29)
    {
        palette = bytes[25] == 3;
        interlaced = bytes[28] != 0;
        if (palette)
            written = 4;
    }
    if (decoder == DECODER_GIF)
        written = 4;
    const int64_t sampleBytes = decoder == DECODER_HDR ? 4 : (sixteen ? 2 : 1);
    const int64_t output = pixels * written * sampleBytes;

    int64_t peak = 0;
    switch (decoder)
    {
    case DECODER_PNG:
    {
        // The inflated rows (one byte a palette index) and the gathered data while it is inflated.
        const int64_t rowBytes = (static_cast<int64_t>(w) * (palette ? 1 : written) * sampleBytes + 1);
        const int64_t inflated = static_cast<int64_t>(h) * rowBytes + 8 * static_cast<int64_t>(h) + 64;
        const int64_t gathering = 3 * file + inflated;
        int64_t writing = inflated + output + (interlaced ? output / 2 : 0);
        if (palette)
            writing += pixels;
        peak = gathering > writing ? gathering : writing;
        break;
    }
    case DECODER_JPEG:
    {
        // Samples padded to whole 16 x 16 blocks, and a progressive file's coefficients.
        const int64_t padded = (static_cast<int64_t>(w) + 16) * (static_cast<int64_t>(h) + 16) * channels;
        peak = 3 * padded + output;
        break;
    }
    case DECODER_GIF:
        peak = output + pixels * 4 + pixels;
        break;
    case DECODER_HDR:
        peak = output + static_cast<int64_t>(w) * 4;
        break;
    default:
        peak = output + 65536 * 4;
        break;
    }

    const bool radiance = decoder == DECODER_HDR && IsRadiance(bytes, length);
    int64_t kept;
    if (radiance)
    {
        static const int32_t kFloatFormats[] = {PF_NONE, PF_R32F, PF_RG32F, PF_RGB32F, PF_NONE};
        cost.format = kFloatFormats[channels];
        kept = output;
    }
    else
    {
        cost.format = ByteFormatOf(palette ? 3 : static_cast<int>(written));
        kept = pixels * (written == 2 ? 4 : written);
        // Converted to bytes: the 16-bit or float output and its 8-bit copy are held at once.
        if (sampleBytes > 1)
            peak += pixels * written;
        // Grey with alpha is widened to RGBA beside the decoder's picture.
        if (written == 2)
            peak += kept;
    }
    if (cost.format == PF_NONE)
        return false;
    cost.width = w;
    cost.height = h;
    cost.sixteenBit = sixteen;
    cost.pixelBytes = kept;
    cost.peakBytes = peak + kDecodeSlack;
    return true;
}

int64_t Image_MaxPixels(int use)
{
    return kUseMaxPixels[ValidUse(use)];
}

const uint8_t* Image_SkipMipsToFit(const uint8_t* data, int format, int32_t width, int32_t height, int32_t* outWidth,
                                   int32_t* outHeight, int32_t* mipCount, int32_t limit)
{
    const int32_t skip = MipCountForSize(width, height, limit);
    *mipCount -= skip;
    *outWidth = Max1(width >> skip);
    *outHeight = Max1(height >> skip);
    return data + PixelFormat_GetMipChainSize(width, height, format, 0, skip);
}

Zek::CStrL Image_MapCompressedFileName(const char* name)
{
    return MapExtension(name, false);
}

void Image_MapCompressedExtension(Zek::CStringBase& name)
{
    Zek::CStrL mapped = MapExtension(name.GetBuffer(), true);
    name = mapped;
}

bool TextureData_ParseContainer(TextureData& data, uint8_t* bytes, int32_t length, bool flip, const char* name,
                                int use)
{
    if (!name)
        name = "";
    data = TextureData();
    switch (FileKindByMagic(bytes, length))
    {
    case 1:
        return ParseDds(data, bytes, length, flip, name, use);
    case 2:
        return ParsePvr(data, bytes, length, name, use);
    case 3:
        return ParseKtx(data, bytes, length, name, use);
    default:
        return false;
    }
}

namespace
{
thread_local int64_t tDecodes = 0;
}  // namespace

int64_t Image_DecodesOnThisThread()
{
    return tDecodes;
}

bool TextureData_Parse(TextureData& data, Zek::CFile_Memory& file, bool flip, int use, ImageCharge* charge)
{
    ++tDecodes;
    // The memory file owns its bytes; the containers flip or repack them in place.
    uint8_t* bytes = const_cast<uint8_t*>(file.GetData());
    const int32_t length = file.GetSize();
    const Zek::CStrL name(file.GetName());
    if (!bytes || length <= 0)
        return false;
    if (FileKindByMagic(bytes, length) != 0)
        return TextureData_ParseContainer(data, bytes, length, flip, name.GetBuffer(), use);

    data = TextureData();
    int32_t w = 0, h = 0, channels = 0, format = 0;
    uint8_t* pixels =
        Image_DecodeWithStb(bytes, length, &w, &h, &channels, &format, flip, name.GetBuffer(), use, charge);
    if (!pixels)
        return false;
    const int32_t size = PixelFormat_GetLevelSize(w, h, 1, format);
    file.SetData(name.GetBuffer(), pixels, size, Zek::CFile_Memory::OWNED_MALLOC);
    SetDecodedImage(data, pixels, w, h, format);
    return true;
}

int TextureData_ReadHeader(TextureData& data, Zek::CFile& file, int32_t sizeLimit, int32_t* outDataSize)
{
    data = TextureData();
    *outDataSize = 0;
    const Zek::CStrL& path = file.GetResolvedPath().IsEmpty() ? file.GetName() : file.GetResolvedPath();
    const char* name = path.GetBuffer();
    const Zek::CStr extension = GetExtensionLower(name);
    const int32_t fileSize = file.GetSize();
    if (fileSize < 0)
        return TEXSTREAM_FAILED;

    int kind;
    int32_t consumed;
    uint8_t header[kDdsHeaderSize + kDdsDx10Size];
    if (extension == "dds")
    {
        kind = TEXSTREAM_DDS;
        if (file.Read(header, kDdsHeaderSize) != kDdsHeaderSize)
            return TEXSTREAM_FAILED;
        int32_t available = kDdsHeaderSize;
        if ((Zek::ReadLE32(header + 80) & 0x4) && IsFourCC(header + 84, "DX10"))
        {
            if (file.Read(header + kDdsHeaderSize, kDdsDx10Size) != kDdsDx10Size)
                return TEXSTREAM_FAILED;
            available += kDdsDx10Size;
        }
        consumed = ReadDdsHeader(data, header, available, name, IMAGE_TEXTURE);
    }
    else if (extension == "pvr")
    {
        kind = TEXSTREAM_PVR;
        if (file.Read(header, kPvrHeaderSize) != kPvrHeaderSize)
            return TEXSTREAM_FAILED;
        consumed = ReadPvrHeader(data, header, kPvrHeaderSize, name, IMAGE_TEXTURE);
        if (consumed > fileSize)
            consumed = 0;
        if (consumed > kPvrHeaderSize && file.Seek(Zek::SEEK_FROM_CURRENT, consumed - kPvrHeaderSize) < 0)
            return TEXSTREAM_FAILED;
    }
    else
    {
        data.mipCount = 1;
        *outDataSize = fileSize;
        return TEXSTREAM_IMAGE;
    }
    if (consumed == 0)
        return TEXSTREAM_FAILED;

    const int64_t whole = TextureSize64(data.width, data.height, data.depth, data.format, 0, data.mipCount, data.type);
    if (whole > fileSize - consumed)
    {
        WarnShort(name);
        return TEXSTREAM_FAILED;
    }
    const int32_t largest = data.width > data.height ? data.width : data.height;
    if (sizeLimit > 0 && largest > sizeLimit)
    {
        const int32_t skip = MipCountForSize(data.width, data.height, sizeLimit);
        if (skip >= data.mipCount)
            return TEXSTREAM_FAILED;
        const int32_t skipped =
            PixelFormat_GetTextureSize(data.width, data.height, data.depth, data.format, 0, skip, data.type);
        if (file.Seek(Zek::SEEK_FROM_CURRENT, skipped) < 0)
            return TEXSTREAM_FAILED;
        data.mipCount -= skip;
        data.width = Max1(data.width >> skip);
        data.height = Max1(data.height >> skip);
    }
    *outDataSize =
        PixelFormat_GetTextureSize(data.width, data.height, data.depth, data.format, 0, data.mipCount, data.type);
    return kind;
}

bool TextureData_DecodeStreamed(TextureData& data, int kind, const uint8_t* bytes, int32_t length)
{
    if (kind != TEXSTREAM_IMAGE)
        return false;
    int32_t w = 0, h = 0, channels = 0, format = 0;
    uint8_t* pixels = Image_DecodeWithStb(bytes, length, &w, &h, &channels, &format, false, "");
    SetDecodedImage(data, pixels, w, h, format);
    data.ownsPixels = data.pixels ? 1 : 0;
    return true;
}

void Image_InstallStreamSteps()
{
    static_assert(sizeof(TextureData) <= kStreamImageDataSize, "the streamer's image record is too small");
    static_assert(offsetof(TextureData, pixels) == 0, "the streamer expects the pixel pointer first");
    StreamImageSteps steps;
    steps.readHeader = [](void* record, Zek::CFile& file, int sizeLimit, int* outDataSize)
    { return TextureData_ReadHeader(*static_cast<TextureData*>(record), file, sizeLimit, outDataSize); };
    steps.decode = [](void* record, int mode, uint8_t* bytes, int length)
    { return TextureData_DecodeStreamed(*static_cast<TextureData*>(record), mode, bytes, length); };
    gFileStreamer.SetImageSteps(steps);
}

uint8_t* Image_DecodeWithStb(const uint8_t* bytes, int32_t length, int32_t* outWidth, int32_t* outHeight,
                             int32_t* outChannels, int32_t* outFormat, bool flip, const char* name, int use,
                             ImageCharge* charge)
{
    *outWidth = *outHeight = *outChannels = *outFormat = 0;
    if (!bytes || length <= 0)
        return nullptr;
    ++tDecodes;
    std::call_once(gStbSetup, [] { stbi_set_unpremultiply_on_load(1); });
    stbi_set_flip_vertically_on_load_thread(flip ? 1 : 0);
    stbi_convert_iphone_png_to_rgb_thread(1);
    // A file stb_image cannot read the header of is refused by it before anything is inflated.
    size_t growLimit = StbGrowLimit(0, 0, length);
    if (!StbImageFits(bytes, length, name ? name : "", use, &growLimit))
        return nullptr;
    // A course's picture: its share of the budget is taken for the decode's peak, and the decoder held to it.
    ImageDecodeCost cost;
    const bool charged = charge && charge->piece.ofCourse;
    if (charged)
    {
        if (!Image_GetDecodeCost(bytes, length, cost))
            return nullptr;  // no decoder knows it: stb_image would refuse it as well
        char what[96];
        std::snprintf(what, sizeof(what), "a picture of %d x %d decoded as %s%s", cost.width, cost.height,
                      PixelFormat_GetInfo(cost.format).name, cost.sixteenBit ? " from 16 bits a channel" : "");
        if (!charge->charge.Take(charge->piece, cost.peakBytes, what))
            return nullptr;
        Stb_SetAllocLimit(cost.peakBytes);
    }
    else
    {
        Stb_SetAllocLimit(-1);
    }
    Stb_SetGrowLimit(growLimit);
    struct LimitsReset
    {
        ~LimitsReset()
        {
            Stb_SetGrowLimit(static_cast<size_t>(-1));
            Stb_SetAllocLimit(-1);
        }
    } limitsReset;
    // Whatever happens below, a charge ends as what the pixels hold (nothing when there are none).
    struct KeepPixels
    {
        ImageCharge* charge;
        int64_t bytes = 0;
        ~KeepPixels()
        {
            if (charge)
                charge->charge.Keep(bytes);
        }
    } keep{charged ? charge : nullptr};
    auto refusedByBudget = [&]
    {
        if (charged && Stb_AllocRefused())
            gLog.Warning("Image '%s' needs more memory to decode than its header tells (%lld bytes)", name ? name : "",
                         static_cast<long long>(cost.peakBytes));
        else if (Stb_OutOfMemory())
            gLog.Warning("Image '%s' refused: no memory to decode it", name ? name : "");
    };

    int w = 0, h = 0, channels = 0;
    if (length > 10 && std::memcmp(bytes, "#?RADIANCE", 10) == 0)
    {
        float* pixels = stbi_loadf_from_memory(bytes, length, &w, &h, &channels, 0);
        if (!pixels)
        {
            refusedByBudget();
            return nullptr;
        }
        static const int32_t kFloatFormats[] = {0, PF_R32F, PF_RG32F, PF_RGB32F};
        if (channels < 1 || channels > 3)
        {
            stbi_image_free(pixels);
            return nullptr;
        }
        *outWidth = w;
        *outHeight = h;
        *outChannels = channels;
        *outFormat = kFloatFormats[channels];
        keep.bytes = static_cast<int64_t>(w) * h * channels * 4;
        return reinterpret_cast<uint8_t*>(pixels);
    }

    uint8_t* pixels = stbi_load_from_memory(bytes, length, &w, &h, &channels, 0);
    if (!pixels && Stb_GrowRefused())
        gLog.Warning("Image '%s' unpacks to more than the %zu bytes its pixels can need", name ? name : "", growLimit);
    else if (!pixels)
        refusedByBudget();
    if (!pixels)
        return nullptr;
    int32_t format = 0;
    switch (channels)
    {
    case 1:
        format = PF_R8;
        break;
    case 3:
        format = PF_888;
        break;
    case 4:
        format = PF_8888;
        break;
    case 2:
    {
        gLog.Printf("Note: Converting 2 channel png to RGB, '%s'\n", name ? name : "");
        const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
        uint8_t* wide = static_cast<uint8_t*>(std::malloc(count * 4));
        if (!wide)
        {
            gLog.Warning("Image '%s' refused: no memory to widen it to RGBA", name ? name : "");
            stbi_image_free(pixels);
            return nullptr;
        }
        for (size_t i = 0; i < count; ++i)
        {
            const uint8_t grey = pixels[2 * i];
            wide[4 * i] = wide[4 * i + 1] = wide[4 * i + 2] = grey;
            wide[4 * i + 3] = pixels[2 * i + 1];
        }
        stbi_image_free(pixels);
        pixels = wide;
        format = PF_8888;
        channels = 4;
        break;
    }
    default:
        stbi_image_free(pixels);
        return nullptr;
    }
    *outWidth = w;
    *outHeight = h;
    *outChannels = channels;
    *outFormat = format;
    keep.bytes = static_cast<int64_t>(w) * h * channels;
    return pixels;
}

void Dxt_FlipBlocks(uint8_t* data, int32_t width, int32_t height, int format)
{
    const int32_t blocksPerRow = (width + 3) / 4;
    const int32_t blockBytes = format == PF_DXT1 ? 8 : 16;
    const int32_t rowBytes = blocksPerRow * blockBytes;
    static const int kSwap01[4] = {1, 0, 2, 3};
    static const int kReverse[4] = {3, 2, 1, 0};
    if (height < 2 || height == 3)
        return;
    if (height == 2 || height == 4)
    {
        const int* order = height == 2 ? kSwap01 : kReverse;
        for (int32_t b = 0; b < blocksPerRow; ++b)
            ReorderBlockRows(data + b * blockBytes, format, order);
        return;
    }
    const int32_t blockRows = (height + 3) / 4;
    uint8_t temp[16];
    for (int32_t i = 0; i < (height + 3) / 8; ++i)
    {
        uint8_t* top = data + static_cast<size_t>(i) * rowBytes;
        uint8_t* bottom = data + static_cast<size_t>(blockRows - 1 - i) * rowBytes;
        for (int32_t b = 0; b < blocksPerRow; ++b)
        {
            uint8_t* x = top + b * blockBytes;
            uint8_t* y = bottom + b * blockBytes;
            std::memcpy(temp, x, blockBytes);
            std::memcpy(x, y, blockBytes);
            std::memcpy(y, temp, blockBytes);
            ReorderBlockRows(x, format, kReverse);
            ReorderBlockRows(y, format, kReverse);
        }
    }
}

bool Dxt_FlipImage(uint8_t* data, int32_t width, int32_t height, int32_t mipCount, int format)
{
    if (height <= 0 || (height & (height - 1)) != 0)
    {
        gLog.Warning("Trying to flip a DXT compressed image, with non power of two height (%d, %d)", width, height);
        return false;
    }
    for (int32_t level = 0; level < mipCount; ++level)
    {
        Dxt_FlipBlocks(data, width, height, format);
        data += PixelFormat_GetLevelSize(width, height, 1, format);
        width = Max1(width >> 1);
        height = Max1(height >> 1);
    }
    return true;
}

namespace Zek
{

void CImage::Alloc(int fmt, int32_t w, int32_t h)
{
    Free();
    if (w <= 0 || h <= 0)
        return;
    const size_t size = static_cast<size_t>(w) * (PixelFormat_GetInfo(fmt).bitsPerPixel / 8) * static_cast<size_t>(h);
    pixels = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    format = static_cast<uint32_t>(fmt);
    width = w;
    height = h;
    ownsPixels = true;
}

bool CImage::Load(const char* path, bool flip, int use)
{
    Free();
    ImageCharge budget;
    int size = 0;
    const FileKind kind = use == IMAGE_THUMBNAIL ? FILE_KIND_THUMBNAIL : FILE_KIND_TEXTURE;
    // The file's bytes are held while the picture decodes.
    char* file = LoadFileCharged(path, &size, kind, budget.piece, budget.charge, "a picture file");
    if (!file)
        return false;
    int32_t channels = 0, fmt = 0;
    pixels = Image_DecodeWithStb(reinterpret_cast<const uint8_t*>(file), size, &width, &height, &channels, &fmt, flip,
                                 path, use, &budget);
    delete[] file;
    format = static_cast<uint32_t>(fmt);
    ownsPixels = true;
    charge = std::move(budget.charge);
    return pixels != nullptr;
}

bool CImage::SavePng(const char* path, bool flip) const
{
    return Image_SavePngFile(path, pixels, static_cast<int>(format), width, height, flip);
}

void CImage::Free()
{
    charge.Release();
    if (ownsPixels)
        std::free(pixels);
    pixels = nullptr;
    width = height = 0;
    format = PF_NONE;
    ownsPixels = true;
}

}  // namespace Zek
