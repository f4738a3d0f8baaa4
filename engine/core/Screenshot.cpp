/*
 * Packs a block of RGB pixels into a complete PNG in memory, then writes it out in one go. The
 * rows are gathered and deflated first, and PutChunk then frames the header, the pixel data and
 * the end mark. The target path is touched only after compression has succeeded.
 */
#include "Screenshot.h"

#include "Platform.h"

#include <cstdio>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace
{
// Most significant byte first, as PNG stores its integers: 0x01020304 goes out as 1, 2, 3, 4.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size)
{
    PutU32(out, static_cast<uint32_t>(size));
    // The checksum covers the type letters and the data but not the length, so the start is taken
    // after the length is in.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size)
        out.insert(out.end(), data, data + size);
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(size + 4));
    PutU32(out, static_cast<uint32_t>(crc));
}
} // namespace

bool Screenshot_WritePng(const char* path, int width, int height, const uint8_t* rows, bool flipVertically)
{
    if (!path || !rows || width < 1 || height < 1)
        return false;
    const size_t stride = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> raw;
    raw.reserve((stride + 1) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
    {
        // Flipped with height 3, y 0 reads row 2 and y 2 reads row 0.
        const int source = flipVertically ? height - 1 - y : y;
        raw.push_back(0); // no filter
        const uint8_t* row = rows + stride * static_cast<size_t>(source);
        raw.insert(raw.end(), row, row + stride);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    // packedSize goes in as the buffer's room and comes back as the bytes used; only those go into
    // IDAT.
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
        return false;

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t header[13];
    const uint32_t w = static_cast<uint32_t>(width);
    const uint32_t h = static_cast<uint32_t>(height);
    const uint8_t ihdr[13] = {static_cast<uint8_t>(w >> 24), static_cast<uint8_t>(w >> 16), static_cast<uint8_t>(w >> 8),
                              static_cast<uint8_t>(w),       static_cast<uint8_t>(h >> 24), static_cast<uint8_t>(h >> 16),
                              static_cast<uint8_t>(h >> 8),  static_cast<uint8_t>(h),       8, 2, 0, 0, 0};
    std::memcpy(header, ihdr, sizeof(header));
    PutChunk(file, "IHDR", header, sizeof(header));
    PutChunk(file, "IDAT", packed.data(), packedSize);
    PutChunk(file, "IEND", nullptr, 0);

    CreateFolders(path);
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose stands first so that the file is closed even after a short write; an error on closing
    // counts as failure too.
    return std::fclose(f) == 0 && written;
}
