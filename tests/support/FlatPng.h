#pragma once
// A PNG of one flat grey, as large as a test likes in pixels and a few KB on the disc: the rows are deflated
// one at a time (zlib), so a picture of 8192 x 8192 costs no 64 MB to write. The picture a decompression
// bomb shows. Link zlib ("z").

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <utility>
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

// Deflates rows of one flat row (its filter byte first) into the picture's IDAT chunk, then ends it with IEND:
// each run gives a row's length in bytes (the filter byte included) and how many rows of it follow. False
// when zlib fails.
inline bool PutFlatRows(std::vector<uint8_t>& png, const std::vector<uint8_t>& row,
                        const std::vector<std::pair<size_t, uint64_t>>& runs)
{
    z_stream z;
    std::memset(&z, 0, sizeof(z));
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    std::vector<uint8_t> idat;
    uint8_t out[16384];
    size_t run = 0;
    uint64_t y = 0;
    for (;;)
    {
        while (run < runs.size() && y == runs[run].second)
            ++run, y = 0;
        const bool last = run == runs.size();
        ++y;
        z.next_in = last ? nullptr : const_cast<uint8_t*>(row.data());
        z.avail_in = last ? 0 : static_cast<uInt>(runs[run].first);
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
            return false;
        }
        if (last)
            break;
    }
    deflateEnd(&z);
    Chunk(png, "IDAT", idat);
    Chunk(png, "IEND", {});
    return true;
}
}  // namespace flatpng_detail

// An 8-bit greyscale PNG of width x height pixels, every one of the given grey, interlaced (Adam7) or not;
// rowsPast more rows of data follow the picture's own (a bomb: a small header over data that unpacks to far
// more). Empty when zlib fails.
inline std::vector<uint8_t> FlatPngOf(uint32_t width, uint32_t height, uint8_t grey, uint64_t rowsPast,
                                      bool interlaced)
{
    using namespace flatpng_detail;
    std::vector<uint8_t> png = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<uint8_t> header;
    PutBE32(header, width);
    PutBE32(header, height);
    // 8 bits, greyscale, deflate, no filter, interlace
    header.insert(header.end(), {8, 0, 0, 0, static_cast<uint8_t>(interlaced ? 1 : 0)});
    Chunk(png, "IHDR", header);

    // The rows in the data's order, as their widths: Adam7's seven passes, or the picture's rows.
    std::vector<std::pair<uint32_t, uint64_t>> runs;  // width, rows of it
    if (interlaced)
    {
        static const uint32_t x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
        static const uint32_t dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
        for (int p = 0; p < 7; ++p)
            if (width > x0[p] && height > y0[p])
                runs.push_back({(width - x0[p] + dx[p] - 1) / dx[p], (height - y0[p] + dy[p] - 1) / dy[p]});
    }
    else
        runs.push_back({width, height});
    runs.push_back({width, rowsPast});

    std::vector<uint8_t> row(static_cast<size_t>(width) + 1, grey);
    row[0] = 0;  // filter type: none
    std::vector<std::pair<size_t, uint64_t>> rows;
    for (const auto& r : runs)
        rows.push_back({static_cast<size_t>(r.first) + 1, r.second});
    if (!PutFlatRows(png, row, rows))
        return {};
    return png;
}

inline std::vector<uint8_t> FlatPng(uint32_t width, uint32_t height, uint8_t grey = 0)
{
    return FlatPngOf(width, height, grey, 0, false);
}

// A flat PNG of any channel count (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA) and 8 or 16 bits a channel, every
// sample the given value: the picture each decoded format of a course's textures comes from. Empty when zlib
// fails.
inline std::vector<uint8_t> FlatPicturePng(uint32_t width, uint32_t height, int channels, int bits, uint8_t value)
{
    using namespace flatpng_detail;
    static const uint8_t kColourType[5] = {0, 0, 4, 2, 6};
    std::vector<uint8_t> png = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<uint8_t> header;
    PutBE32(header, width);
    PutBE32(header, height);
    header.insert(header.end(), {static_cast<uint8_t>(bits), kColourType[channels], 0, 0, 0});
    Chunk(png, "IHDR", header);
    std::vector<uint8_t> row(static_cast<size_t>(width) * channels * (bits / 8) + 1, value);
    row[0] = 0;  // filter type: none
    if (!PutFlatRows(png, row, {{row.size(), height}}))
        return {};
    return png;
}
