#pragma once
// Builds ".qpk" archive images in memory for tests and benchmarks.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <lz4.h>
#include <unistd.h>

#include "engine/core/ByteOrder.h"
#include "engine/core/Qpk.h"

struct QpkTestEntry
{
    QpkTestEntry() = default;
    QpkTestEntry(std::string entryName, std::string entryData, bool packedAsLz4 = false)
        : name(std::move(entryName)), data(std::move(entryData)), packed(packedAsLz4)
    {
    }

    std::string name;
    std::string data;
    bool packed = false;
    // A block made beforehand (Lz4RunBlock), stored as the entry's packed data, with the size it unpacks to;
    // data is then not used.
    std::string block;
    uint32_t unpacked = 0;
};

namespace qpk_detail
{
// LZ4's length encoding: 15 in the token's half, then bytes of 255 and a last one below.
inline void AppendLength(std::string& out, size_t extra)
{
    for (; extra >= 255; extra -= 255)
        out += static_cast<char>(255);
    out += static_cast<char>(extra);
}
}  // namespace qpk_detail

// One raw LZ4 block that unpacks to head, `run` bytes of `fill` and tail, written directly rather than by
// compressing: a block of a gigabyte's run costs megabytes and no gigabyte. head must not be empty and run
// must be at least 17.
inline std::string Lz4RunBlock(const std::string& head, size_t run, char fill, const std::string& tail)
{
    // The format's end: the last 12 bytes or more are literals (the fill makes up a short tail).
    const size_t endFill = tail.size() < 12 ? 12 - tail.size() : 0;
    const size_t literals = head.size() + 1;
    const size_t match = run - 1 - endFill;  // copies of the one fill byte before it (offset 1)
    std::string block;
    block.reserve(run / 255 + head.size() + tail.size() + 32);
    block += static_cast<char>(((literals >= 15 ? 15 : literals) << 4) | (match - 4 >= 15 ? 15 : match - 4));
    if (literals >= 15)
        qpk_detail::AppendLength(block, literals - 15);
    block += head;
    block += fill;
    block += '\x01';
    block += '\0';
    if (match - 4 >= 15)
        qpk_detail::AppendLength(block, match - 4 - 15);
    const size_t last = endFill + tail.size();
    block += static_cast<char>((last >= 15 ? 15 : last) << 4);
    if (last >= 15)
        qpk_detail::AppendLength(block, last - 15);
    block += std::string(endFill, fill);
    block += tail;
    return block;
}

// Header, directory, then each entry's data in order. Packed entries hold one raw LZ4 block.
inline std::vector<uint8_t> BuildQpk(const std::vector<QpkTestEntry>& entries, uint32_t version = 1)
{
    std::vector<std::string> stored;
    for (const QpkTestEntry& e : entries)
    {
        if (!e.block.empty())
        {
            stored.push_back(e.block);
            continue;
        }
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
        record.entry.unpackedSize =
            entries[i].block.empty() ? static_cast<uint32_t>(entries[i].data.size()) : entries[i].unpacked;
        record.entry.packedSize = static_cast<uint32_t>(stored[i].size());
        Zek::Qpk_WriteRecord(image.data() + Zek::kQpkHeaderSize + i * Zek::kQpkRecordSize, record);
        image.insert(image.end(), stored[i].begin(), stored[i].end());
    }
    return image;
}

// The name of filler record i: "f", its number and 'x' up to length characters (at least 8, at most 191).
inline std::string QpkFillerName(uint32_t i, size_t length)
{
    char number[16];
    snprintf(number, sizeof(number), "f%07u", i);
    std::string name(number);
    if (name.size() < length)
        name.append(length - name.size(), 'x');
    return name;
}

// Writes an archive of the entries with filler records around them: fillerBefore records in the directory
// before the entries' own and fillerAfter after them, each an entry of 0 bytes named QpkFillerName(i,
// nameLength), those after with names of nameLengthAfter when it is given. The directory is streamed to the
// file, so millions of records cost no memory here. False when the file could not be written.
inline bool WriteQpkWithFiller(const char* path, const std::vector<QpkTestEntry>& entries, uint32_t fillerBefore,
                               uint32_t fillerAfter, size_t nameLength, size_t nameLengthAfter = 0)
{
    // The entries' own image gives their records and data; its data is moved behind the whole directory.
    const std::vector<uint8_t> own = BuildQpk(entries);
    const size_t ownDirectory = Zek::kQpkHeaderSize + entries.size() * Zek::kQpkRecordSize;
    const uint64_t count = uint64_t(fillerBefore) + fillerAfter + entries.size();
    const uint64_t dataStart = Zek::kQpkHeaderSize + count * Zek::kQpkRecordSize;
    const uint64_t shift = dataStart - ownDirectory;
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    std::vector<uint8_t> buffer;
    buffer.reserve(1 << 20);
    bool ok = true;
    auto flush = [&](bool always)
    {
        if (!always && buffer.size() < (1u << 20) - Zek::kQpkRecordSize)
            return;
        ok = ok && fwrite(buffer.data(), 1, buffer.size(), f) == buffer.size();
        buffer.clear();
    };
    uint8_t header[Zek::kQpkHeaderSize];
    Zek::Qpk_WriteHeader(header, Zek::QpkHeader{{'Q', 'P', 'K', 0}, 1, static_cast<uint32_t>(count), {0, 0}});
    buffer.insert(buffer.end(), header, header + Zek::kQpkHeaderSize);
    auto filler = [&](uint32_t i)
    {
        Zek::QpkDirEntry record{};
        const size_t length = i >= fillerBefore && nameLengthAfter ? nameLengthAfter : nameLength;
        snprintf(record.name, sizeof(record.name), "%s", QpkFillerName(i, length).c_str());
        record.entry.dataOffset = static_cast<uint32_t>(dataStart);
        const size_t at = buffer.size();
        buffer.resize(at + Zek::kQpkRecordSize);
        Zek::Qpk_WriteRecord(buffer.data() + at, record);
        flush(false);
    };
    for (uint32_t i = 0; i < fillerBefore; ++i)
        filler(i);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const size_t at = buffer.size();
        buffer.insert(buffer.end(), own.begin() + Zek::kQpkHeaderSize + i * Zek::kQpkRecordSize,
                      own.begin() + Zek::kQpkHeaderSize + (i + 1) * Zek::kQpkRecordSize);
        Zek::WriteLE32(buffer.data() + at + Zek::kQpkNameSize,
                       static_cast<uint32_t>(Zek::ReadLE32(buffer.data() + at + Zek::kQpkNameSize) + shift));
        flush(false);
    }
    for (uint32_t i = 0; i < fillerAfter; ++i)
        filler(fillerBefore + i);
    flush(true);
    ok = ok && fwrite(own.data() + ownDirectory, 1, own.size() - ownDirectory, f) == own.size() - ownDirectory;
    return fclose(f) == 0 && ok;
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
