// The PNG writer: the chunks are assembled here; zlib supplies the deflate stream and the CRC-32.

#include "engine/render/Image.h"

#include "engine/core/ByteOrder.h"
#include "engine/core/Log.h"

#include <zlib.h>

#include <cstring>

namespace
{

constexpr uint8_t kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// Grows the array by the given size and copies into the new space. The early return lets
// AppendChunk pass a null pointer with size 0, as it does for IEND, without handing null to
// memcpy.
void AppendBytes(Zek::TPodArray<uint8_t>& out, const void* data, size_t size)
{
    if (size == 0)
        return;
    std::memcpy(out.Append(static_cast<int32_t>(size)), data, size);
}

// Length, type, data and the CRC-32 of type and data.
void AppendChunk(Zek::TPodArray<uint8_t>& out, const char* type, const uint8_t* data, size_t size)
{
    // The length counts the data alone, so an empty IEND still takes 12 bytes: 4 of length, 4 of
    // type and 4 of CRC.
    uint8_t word[4];
    Zek::WriteBE32(word, static_cast<uint32_t>(size));
    AppendBytes(out, word, 4);
    AppendBytes(out, type, 4);
    AppendBytes(out, data, size);
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
    // zlib's crc32 returns its start value when given a null buffer, which would throw away the
    // sum over the type. Skipping the call for an empty chunk keeps it.
    if (size > 0)
        crc = crc32(crc, data, static_cast<uInt>(size));
    Zek::WriteBE32(word, static_cast<uint32_t>(crc));
    AppendBytes(out, word, 4);
}

}  // namespace

// Expects rows packed without padding. Since nothing is appended before the last step, each
// failure leaves the output empty.
bool Image_EncodePng(const uint8_t* pixels, int format, int32_t width, int32_t height, bool flip,
                     Zek::TPodArray<uint8_t>& out)
{
    out.Clear();
    const PixelFormatInfo& info = PixelFormat_GetInfo(format);
    if (!pixels || width < 1 || height < 1 || width > 65535 || height > 65535)
    {
        gLog.Warning("Cannot save a %d x %d image as PNG", width, height);
        return false;
    }

    int channels = info.channels;
    int bitDepth = 0;
    // Depth floats have no direct PNG form here, so they go out as 8-bit RGB with three equal
    // samples.
    const bool depthFloat = format == PF_D32F;
    if (depthFloat)
    {
        channels = 3;
        bitDepth = 8;
    }
    else if (!info.compressed && channels >= 1 && channels <= 4 && info.bitsPerPixel % channels == 0)
    {
        // Bits per channel must come out even: 64 bits over 4 channels give 16, while 16 bits over
        // 3 leave a remainder, keep the depth at 0 and are refused below.
        bitDepth = info.bitsPerPixel / channels;
    }
    if (bitDepth != 8 && bitDepth != 16)
    {
        gLog.Warning("Cannot save pixel format %s as PNG", info.name);
        return false;
    }

    const size_t sourceRowBytes = static_cast<size_t>(width) * (info.bitsPerPixel / 8);
    // This differs from the source row for depth floats: 4 bytes are read per pixel but 3 written.
    const size_t rowBytes = static_cast<size_t>(width) * channels * (bitDepth / 8);
    // Each row carries one leading filter byte, so a 4 x 2 RGBA8 image needs (16 + 1) * 2 = 34
    // bytes.
    const size_t rawSize = (rowBytes + 1) * static_cast<size_t>(height);
    // The 1 GiB cap keeps both this size and the slightly larger compressBound result inside the
    // int32_t counts used by the arrays.
    if (rawSize > (size_t(1) << 30))
    {
        gLog.Warning("Cannot save a %d x %d image as PNG", width, height);
        return false;
    }
    Zek::TPodArray<uint8_t> raw;
    raw.SetCount(static_cast<int32_t>(rawSize), true);
    uint8_t* dst = raw.GetData();
    for (int32_t y = 0; y < height; ++y)
    {
        const int32_t sourceRow = flip ? height - 1 - y : y;
        const uint8_t* src = pixels + sourceRowBytes * static_cast<size_t>(sourceRow);
        *dst++ = 0;  // filter type: none
        if (depthFloat)
        {
            for (int32_t x = 0; x < width; ++x)
            {
                float v;
                std::memcpy(&v, src + 4 * x, 4);
                // The cast truncates, so 0.5 gives 127.5 and is stored as 127.
                const uint8_t grey = static_cast<uint8_t>(static_cast<int32_t>(v * 255.0f));
                dst[0] = dst[1] = dst[2] = grey;
                dst += 3;
            }
        }
        else if (bitDepth == 16)
        {
            // PNG samples are big-endian.
            for (size_t i = 0; i < rowBytes; i += 2)
            {
                dst[i] = src[i + 1];
                dst[i + 1] = src[i];
            }
            dst += rowBytes;
        }
        else
        {
            std::memcpy(dst, src, rowBytes);
            dst += rowBytes;
        }
    }

    // Goes in as the buffer's capacity and comes back from compress2 as the real stream length,
    // which is why IDAT uses it instead of the array's count.
    uLongf packedSize = compressBound(static_cast<uLong>(rawSize));
    Zek::TPodArray<uint8_t> packed;
    packed.SetCount(static_cast<int32_t>(packedSize), true);
    if (compress2(packed.GetData(), &packedSize, raw.GetData(), static_cast<uLong>(rawSize), 6) != Z_OK)
    {
        gLog.Warning("PNG compression failed");
        return false;
    }

    // Indexed by channel count: 1 is grey, 2 grey with alpha, 3 RGB and 4 RGBA. Entry 0 is filler,
    // as the checks above leave at least one channel.
    static const uint8_t kColorTypes[5] = {0, 0, 4, 2, 6};
    uint8_t ihdr[13];
    Zek::WriteBE32(ihdr, static_cast<uint32_t>(width));
    Zek::WriteBE32(ihdr + 4, static_cast<uint32_t>(height));
    ihdr[8] = static_cast<uint8_t>(bitDepth);
    ihdr[9] = kColorTypes[channels];
    ihdr[10] = 0;  // deflate
    ihdr[11] = 0;  // adaptive filtering, every row "none"
    ihdr[12] = 0;  // no interlace

    // PNG fixes this order: the signature, then IHDR ahead of the image data, and IEND last.
    AppendBytes(out, kPngSignature, sizeof(kPngSignature));
    AppendChunk(out, "IHDR", ihdr, sizeof(ihdr));
    AppendChunk(out, "IDAT", packed.GetData(), packedSize);
    AppendChunk(out, "IEND", nullptr, 0);
    return true;
}

// The image is encoded in memory first, so a failed encode returns before the path is touched.
bool Image_SavePngFile(const char* path, const uint8_t* pixels, int format, int32_t width, int32_t height, bool flip)
{
    Zek::TPodArray<uint8_t> png;
    if (!Image_EncodePng(pixels, format, width, height, flip, png))
        return false;
    return Zek::SaveFile(path, png.GetData(), png.Count());
}
