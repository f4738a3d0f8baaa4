#pragma once
// Builds ".qpk" archive images in memory for tests and benchmarks.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <lz4.h>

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
