#pragma once
// Fixed byte orders of file formats, independent of the machine's own: little-endian for the engine's
// containers (archives, meshes, texture headers, GLB), big-endian for the few formats that are (PNG
// chunks, MPEG system packets). Plus a cursor that reads little-endian values from a byte range and
// refuses to step past its end, for headers that are not yet known to be whole.

#include <cstdint>
#include <cstring>

namespace Zek
{

inline uint16_t ReadLE16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t ReadLE32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t ReadLE64(const uint8_t* p)
{
    return static_cast<uint64_t>(ReadLE32(p)) | (static_cast<uint64_t>(ReadLE32(p + 4)) << 32);
}

inline int32_t ReadLEI32(const uint8_t* p)
{
    return static_cast<int32_t>(ReadLE32(p));
}

inline float ReadLEF32(const uint8_t* p)
{
    const uint32_t bits = ReadLE32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

inline void WriteLE16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void WriteLE32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline void WriteLE64(uint8_t* p, uint64_t v)
{
    WriteLE32(p, static_cast<uint32_t>(v));
    WriteLE32(p + 4, static_cast<uint32_t>(v >> 32));
}

inline void WriteLEI32(uint8_t* p, int32_t v)
{
    WriteLE32(p, static_cast<uint32_t>(v));
}

inline void WriteLEF32(uint8_t* p, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    WriteLE32(p, bits);
}

inline uint16_t ReadBE16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline uint32_t ReadBE32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline void WriteBE32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Reads little-endian values from [data, data + size). A read that would pass the end fails, leaves the
// output and the position as they were, and the cursor stays usable.
struct ByteCursor
{
    const uint8_t* data = nullptr;
    int64_t size = 0;
    int64_t pos = 0;

    ByteCursor(const uint8_t* d, int64_t s) : data(d), size(s < 0 ? 0 : s) {}

    int64_t Left() const { return size - pos; }
    bool Has(int64_t n) const { return n >= 0 && size - pos >= n; }
    bool Skip(int64_t n)
    {
        if (!Has(n))
            return false;
        pos += n;
        return true;
    }
    bool Read(void* out, int64_t n)
    {
        if (!Has(n))
            return false;
        if (n > 0)
            std::memcpy(out, data + pos, static_cast<size_t>(n));
        pos += n;
        return true;
    }
    bool ReadU16(uint16_t& v)
    {
        if (!Has(2))
            return false;
        v = ReadLE16(data + pos);
        pos += 2;
        return true;
    }
    bool ReadU32(uint32_t& v)
    {
        if (!Has(4))
            return false;
        v = ReadLE32(data + pos);
        pos += 4;
        return true;
    }
    bool ReadI32(int32_t& v)
    {
        if (!Has(4))
            return false;
        v = ReadLEI32(data + pos);
        pos += 4;
        return true;
    }
    bool ReadF32(float& v)
    {
        if (!Has(4))
            return false;
        v = ReadLEF32(data + pos);
        pos += 4;
        return true;
    }
};

}  // namespace Zek
