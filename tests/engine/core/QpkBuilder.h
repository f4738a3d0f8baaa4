#pragma once
// Builds ".qpk" archive images in memory for tests and benchmarks.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <lz4.h>
#include <unistd.h>

#include "engine/core/ByteOrder.h"
#include "engine/core/Qpk.h"

struct QpkTestEntry
{
    std::string name;
    std::string data;
    bool packed = false;
};

// Header, directory, then each entry's data in order. Packed entries hold one raw LZ4 block.
inline std::vector<uint8_t> BuildQpk(const std::vector<QpkTestEntry>& entries, uint32_t version = 1)
{
    std::vector<std::string> stored;
    for (const QpkTestEntry& e : entries)
    {
        if (!e.packed)
        {
            stored.push_back(e.data);
            continue;
        }
        std::string block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(e.data.size()))), '\0');
        const int n = LZ4_compress_default(e.data.data(), &block[0], static_cast<int>(e.data.size()),
                                           static_cast<int>(block.size()));
        block.resize(static_cast<size_t>(n));
        stored.push_back(block);
    }

    const size_t directoryEnd = Zek::kQpkHeaderSize + entries.size() * Zek::kQpkRecordSize;
    std::vector<uint8_t> image(directoryEnd);
    Zek::QpkHeader header{{'Q', 'P', 'K', 0}, version, static_cast<uint32_t>(entries.size()), {0, 0}};
    Zek::Qpk_WriteHeader(image.data(), header);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        Zek::QpkDirEntry record{};
        snprintf(record.name, sizeof(record.name), "%s", entries[i].name.c_str());
        record.entry.dataOffset = static_cast<uint32_t>(image.size());
        record.entry.unpackedSize = static_cast<uint32_t>(entries[i].data.size());
        record.entry.packedSize = static_cast<uint32_t>(stored[i].size());
        Zek::Qpk_WriteRecord(image.data() + Zek::kQpkHeaderSize + i * Zek::kQpkRecordSize, record);
        image.insert(image.end(), stored[i].begin(), stored[i].end());
    }
    return image;
}

inline bool WriteBytes(const char* path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    const bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

// Reads or patches a little-endian word of an image.
inline uint32_t Peek32(const std::vector<uint8_t>& image, size_t at)
{
    return Zek::ReadLE32(image.data() + at);
}

inline void Poke32(std::vector<uint8_t>& image, size_t at, uint32_t value)
{
    Zek::WriteLE32(image.data() + at, value);
}

// Field offsets inside directory record i.
inline size_t QpkRecordField(size_t i, size_t field)
{
    return Zek::kQpkHeaderSize + i * Zek::kQpkRecordSize + Zek::kQpkNameSize + field;
}
constexpr size_t kQpkFieldOffset = 0;
constexpr size_t kQpkFieldUnpacked = 8;
constexpr size_t kQpkFieldPacked = 12;

// Writes an archive whose one packed entry claims the most its block can decode to, 255 times the block's
// packed size: the block is a hole of zeros (no room on the disc) that decodes to nothing, so only the entry's
// sizes count. A reader with a cap must refuse the entry from them without unpacking it. Returns the size the
// entry claims, 0 when the file could not be written.
inline uint32_t WriteClaimingQpk(const char* path, const char* name, uint32_t packedSize)
{
    std::vector<uint8_t> image = BuildQpk({{name, "placeholder", true}});
    const uint32_t unpacked = packedSize * 255u;
    Poke32(image, QpkRecordField(0, kQpkFieldUnpacked), unpacked);
    Poke32(image, QpkRecordField(0, kQpkFieldPacked), packedSize);
    image.resize(Peek32(image, QpkRecordField(0, kQpkFieldOffset)));
    if (!WriteBytes(path, image) || truncate(path, static_cast<off_t>(image.size() + packedSize)) != 0)
        return 0;
    return unpacked;
}
