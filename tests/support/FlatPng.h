#pragma once
// A PNG of one flat grey, as large as a test likes in pixels and a few KB on the disc: the rows are deflated
// one at a time (zlib), so a picture of 8192 x 8192 costs no 64 MB to write. The picture a decompression
// bomb shows. Link zlib ("z").

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace flatpng_detail
{
inline void PutBE32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

inline void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    PutBE32(out, static_cast<uint32_t>(data.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(4 + data.size()));
    PutBE32(out, static_cast<uint32_t>(crc));
}
}  // namespace flatpng_detail

// An 8-bit greyscale PNG of width x height pixels, every one of the given grey. Empty when zlib fails.
inline std::vector<uint8_t> FlatPng(uint32_t width, uint32_t height, uint8_t grey = 0)
{
    using namespace flatpng_detail;
    std::vector<uint8_t> png = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<uint8_t> header;
    PutBE32(header, width);
    PutBE32(header, height);
    header.insert(header.end(), {8, 0, 0, 0, 0});  // 8 bits, greyscale, deflate, no filter, no interlace
    Chunk(png, "IHDR", header);

    z_stream z;
    std::memset(&z, 0, sizeof(z));
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    std::vector<uint8_t> row(static_cast<size_t>(width) + 1, grey);
    row[0] = 0;  // filter type: none
    std::vector<uint8_t> idat;
    uint8_t out[16384];
    for (uint32_t y = 0; y <= height; ++y)
    {
        const bool last = y == height;
        z.next_in = last ? nullptr : row.data();
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        int result;
        do
        {
            z.next_out = out;
            z.avail_out = sizeof(out);
            result = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            idat.insert(idat.end(), out, out + (sizeof(out) - z.avail_out));
        } while (z.avail_out == 0 || (last && result != Z_STREAM_END));
        if (result == Z_STREAM_ERROR)
        {
            deflateEnd(&z);
            return {};
        }
    }
    deflateEnd(&z);
    Chunk(png, "IDAT", idat);
    Chunk(png, "IEND", {});
    return png;
}
