/*
 * Turns RGBA pictures into DDS files with a full mip chain, and also writes PNGs and raw byte
 * buffers. Both DDS entry points go through SaveDds, which halves the picture down to 1x1, writes
 * the header, then cuts each level into 4x4 blocks and compresses them in order, largest level
 * first. The whole file is assembled in memory and reaches the disk in one SaveBytes call. With
 * alpha, each level's alpha is adjusted before the next level is made from it.
 */
#include "tools/coursegen/CourseImages.h"

#include "engine/render/Image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace CourseGen
{

namespace
{
// Rounds each 0..255 channel to the nearest of 32 or 64 steps; adding 127 before the division does
// the rounding. For example 128 gives (128 * 31 + 127) / 255 = 16 in five bits.
uint16_t To565(const int c[3])
{
    return static_cast<uint16_t>(((c[0] * 31 + 127) / 255) << 11 | ((c[1] * 63 + 127) / 255) << 5 |
                                 ((c[2] * 31 + 127) / 255));
}

// Copies the top bits of each channel into the freed low bits, so that full intensity comes back
// as full: 31 becomes 248 | 7 = 255, where a plain shift would stop at 248.
void From565(uint16_t v, int c[3])
{
    const int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    c[0] = (r << 3) | (r >> 2);
    c[1] = (g << 2) | (g >> 4);
    c[2] = (b << 3) | (b >> 2);
}

// Writes the low byte first whatever the host's byte order, as DDS expects.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
}  // namespace

Rgba Downsample(const Rgba& src)
{
    // Halving rounds down but never below 1, so an odd last column or row is dropped: a width of 5
    // becomes 2 and reads columns 0 to 3.
    Rgba dst(src.width > 1 ? src.width / 2 : 1, src.height > 1 ? src.height / 2 : 1);
    for (int y = 0; y < dst.height; ++y)
    {
        for (int x = 0; x < dst.width; ++x)
        {
            const int x0 = src.width > 1 ? 2 * x : 0, y0 = src.height > 1 ? 2 * y : 0;
            // A side that is already 1 has no second texel, so the same one is read twice and the
            // average still divides by four.
            const int x1 = src.width > 1 ? x0 + 1 : 0, y1 = src.height > 1 ? y0 + 1 : 0;
            for (int c = 0; c < 4; ++c)
            {
                const int sum = src.At(x0, y0)[c] + src.At(x1, y0)[c] + src.At(x0, y1)[c] + src.At(x1, y1)[c];
                dst.At(x, y)[c] = static_cast<uint8_t>((sum + 2) / 4);
            }
        }
    }
    return dst;
}

void EncodeDxt1Block(const uint8_t rgba[64], uint8_t out[8])
{
    // Endpoints at the ends of the block's colour box, the simple fit that suits smooth ground colours.
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    // Only the three colour channels are read; the alpha byte of each texel is ignored here.
    for (int p = 0; p < 16; ++p)
        for (int c = 0; c < 3; ++c)
        {
            lo[c] = rgba[p * 4 + c] < lo[c] ? rgba[p * 4 + c] : lo[c];
            hi[c] = rgba[p * 4 + c] > hi[c] ? rgba[p * 4 + c] : hi[c];
        }
    uint16_t c0 = To565(hi), c1 = To565(lo);
    uint32_t indices = 0;
    if (c0 < c1)
        std::swap(c0, c1);
    // DXT1 reads c0 > c1 as the four-colour mode, which the palette below assumes. With equal
    // endpoints the indices stay 0, so each texel takes c0 and the other mode's black entry is
    // never chosen.
    if (c0 != c1)
    {
        int e0[3], e1[3];
        // The palette is built from the endpoints as they decode after 565 rounding, so the errors
        // are measured against the colours a decoder will show.
        From565(c0, e0);
        From565(c1, e1);
        int palette[4][3];
        for (int c = 0; c < 3; ++c)
        {
            palette[0][c] = e0[c];
            palette[1][c] = e1[c];
            palette[2][c] = (2 * e0[c] + e1[c]) / 3;
            palette[3][c] = (e0[c] + 2 * e1[c]) / 3;
        }
        for (int p = 0; p < 16; ++p)
        {
            int best = 0, bestError = 1 << 30;
            for (int k = 0; k < 4; ++k)
            {
                int error = 0;
                for (int c = 0; c < 3; ++c)
                {
                    const int d = rgba[p * 4 + c] - palette[k][c];
                    error += d * d;
                }
                // The strict comparison keeps the lower index on a tie.
                if (error < bestError)
                {
                    bestError = error;
                    best = k;
                }
            }
            // Two bits per texel, with texel 0 in the lowest bits.
            indices |= static_cast<uint32_t>(best) << (2 * p);
        }
    }
    out[0] = static_cast<uint8_t>(c0);
    out[1] = static_cast<uint8_t>(c0 >> 8);
    out[2] = static_cast<uint8_t>(c1);
    out[3] = static_cast<uint8_t>(c1 >> 8);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<uint8_t>(indices >> (8 * i));
}

namespace
{

// The DXT5 alpha half of a block: the two extreme alphas and eight steps between them.
void EncodeDxt5AlphaBlock(const uint8_t rgba[64], uint8_t out[8])
{
    int hi = 0, lo = 255;
    for (int i = 0; i < 16; ++i)
    {
        hi = std::max<int>(hi, rgba[i * 4 + 3]);
        lo = std::min<int>(lo, rgba[i * 4 + 3]);
    }
    out[0] = static_cast<uint8_t>(hi);
    out[1] = static_cast<uint8_t>(lo);
    // Entry 0 is hi, entry 1 is lo, and entries 2 to 7 blend from hi towards lo: 140 and 0 give
    // 120, 100, 80, 60, 40, 20. Storing the larger alpha first is what selects this eight-value
    // mode in DXT5.
    int palette[8] = {hi, lo};
    for (int k = 1; k < 7; ++k)
        palette[k + 1] = ((7 - k) * hi + k * lo) / 7;
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i)
    {
        const int a = rgba[i * 4 + 3];
        int best = 0;
        for (int k = 1; k < 8; ++k)
            if (std::abs(palette[k] - a) < std::abs(palette[best] - a))
                best = k;
        // Sixteen indices of three bits fill 48 bits, the six bytes written below.
        bits |= static_cast<uint64_t>(hi == lo ? 0 : best) << (3 * i);
    }
    for (int i = 0; i < 6; ++i)
        out[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// The share of texels that pass an alpha test at one half when their alpha is scaled.
double AlphaCoverage(const Rgba& image, double scale)
{
    size_t passing = 0;
    for (size_t i = 3; i < image.pixels.size(); i += 4)
        passing += image.pixels[i] * scale >= 127.5;
    return static_cast<double>(passing) / static_cast<double>(image.pixels.size() / 4);
}

// Averaged alpha thins out alpha-tested leaves in the smaller mips until they vanish at a distance; each
// level's alpha is scaled so that as many texels pass the test as in the full picture.
void KeepAlphaCoverage(const Rgba& top, Rgba& level)
{
    const double wanted = AlphaCoverage(top, 1.0);
    double lo = 1.0, hi = 16.0;
    // Alpha is only ever raised; a level that already passes often enough is left alone.
    if (AlphaCoverage(level, lo) >= wanted)
        return;
    // Bisects the scale between 1 and 16. lo always falls short of the wanted share, while hi has
    // reached it or is still the limit of 16, which is why hi is the one applied.
    for (int step = 0; step < 20; ++step)
    {
        const double mid = 0.5 * (lo + hi);
        (AlphaCoverage(level, mid) < wanted ? lo : hi) = mid;
    }
    for (size_t i = 3; i < level.pixels.size(); i += 4)
        level.pixels[i] = static_cast<uint8_t>(std::min(255.0, level.pixels[i] * hi));
}

bool SaveDds(const std::string& path, const Rgba& image, bool withAlpha)
{
    std::vector<Rgba> levels{image};
    while (levels.back().width > 1 || levels.back().height > 1)
    {
        // Each level comes from the one before, including any alpha scaling done there, while the
        // coverage target is always taken from the full picture. An 8x2 image gives 8x2, 4x1, 2x1
        // and 1x1.
        levels.push_back(Downsample(levels.back()));
        if (withAlpha)
            KeepAlphaCoverage(image, levels.back());
    }

    std::vector<uint8_t> out;
    out.insert(out.end(), {'D', 'D', 'S', ' '});
    const int blockBytes = withAlpha ? 16 : 8;
    // Partial blocks count as whole ones: a 5x5 image needs 2 * 2 blocks, 32 bytes in DXT1 or 64
    // in DXT5.
    const uint32_t topSize = static_cast<uint32_t>(((image.width + 3) / 4) * ((image.height + 3) / 4) * blockBytes);
    // The header size leaves out the four magic bytes. The fields that follow are positional, with
    // height before width, so the zero runs must keep their lengths for the total to stay at 124.
    PutU32(out, 124);
    PutU32(out, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000);  // caps, size, format, mips, linear size
    PutU32(out, static_cast<uint32_t>(image.height));
    PutU32(out, static_cast<uint32_t>(image.width));
    PutU32(out, topSize);
    PutU32(out, 0);
    PutU32(out, static_cast<uint32_t>(levels.size()));
    for (int i = 0; i < 11; ++i)
        PutU32(out, 0);
    PutU32(out, 32);
    PutU32(out, 0x4);  // four-character code
    out.insert(out.end(), {'D', 'X', 'T', static_cast<uint8_t>(withAlpha ? '5' : '1')});
    for (int i = 0; i < 5; ++i)
        PutU32(out, 0);
    PutU32(out, 0x1000 | 0x400000 | 0x8);  // texture, mip map, complex
    for (int i = 0; i < 4; ++i)
        PutU32(out, 0);

    for (const Rgba& level : levels)
    {
        for (int by = 0; by < (level.height + 3) / 4; ++by)
        {
            for (int bx = 0; bx < (level.width + 3) / 4; ++bx)
            {
                uint8_t block[64];
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 4; ++x)
                    {
                        // Past the right or bottom edge the last column or row is repeated, so
                        // padding adds no foreign colours to the block's range. A 1x1 level
                        // becomes sixteen copies of its texel.
                        const int sx = bx * 4 + x < level.width ? bx * 4 + x : level.width - 1;
                        const int sy = by * 4 + y < level.height ? by * 4 + y : level.height - 1;
                        std::memcpy(&block[(y * 4 + x) * 4], level.At(sx, sy), 4);
                    }
                uint8_t encoded[8];
                if (withAlpha)
                {
                    // In DXT5 the alpha half comes before the colour half, so this order is part
                    // of the format.
                    EncodeDxt5AlphaBlock(block, encoded);
                    out.insert(out.end(), encoded, encoded + 8);
                }
                EncodeDxt1Block(block, encoded);
                out.insert(out.end(), encoded, encoded + 8);
            }
        }
    }
    return SaveBytes(path, out.data(), out.size());
}

}  // namespace

bool SaveDxt1Dds(const std::string& path, const Rgba& image)
{
    return SaveDds(path, image, false);
}

bool SaveDxt5Dds(const std::string& path, const Rgba& image)
{
    return SaveDds(path, image, true);
}

bool SavePng(const std::string& path, const Rgba& image)
{
    return Image_SavePngFile(path.c_str(), image.pixels.data(), PF_8888, image.width, image.height, false);
}

bool SaveBytes(const std::string& path, const void* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose stands first so that it runs even after a short write. Its result counts too, since
    // buffered data may only fail to reach the disk at that point.
    return std::fclose(f) == 0 && ok;
}

}  // namespace CourseGen
