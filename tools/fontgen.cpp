// fontgen <font.ttf> <pixel height> <out.fnt>: rasterises the printable ASCII and Latin-1 characters of
// a TrueType font into one page and writes a bitmap-font descriptor in XML form (".fnt") beside the page
// image (the same name with ".png": white, coverage in alpha).

#include <stb/stb_truetype.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Each character becomes one record that passes through every stage of main: the packer gives it a
// place in the page, the rasteriser draws its coverage there, and the descriptor writes out the
// same numbers. The page image goes through WritePng, which builds the PNG from chunks over zlib.
// The offsets are in pixels from the pen position and the top of the line, so placing, drawing and
// descriptor must all use one scale and one base.
struct Glyph
{
    int code;
    int x, y, w, h;
    int xoffset, yoffset, xadvance;
};

// Returns an empty vector when the file cannot be opened, so a caller sees a missing file and an
// empty one alike.
std::vector<unsigned char> ReadFile(const char* path)
{
    std::vector<unsigned char> data;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return data;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        data.insert(data.end(), buffer, buffer + n);
    std::fclose(f);
    return data;
}

// Most significant byte first, the order PNG requires for its integers: 256 becomes 0, 0, 1, 0.
void PutU32(std::vector<unsigned char>& out, uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v >> 24));
    out.push_back(static_cast<unsigned char>(v >> 16));
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

void PutChunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& body)
{
    PutU32(out, static_cast<uint32_t>(body.size()));
    // The length written above counts the body alone, while the checksum covers type and body.
    // Marking the start here keeps the length out of the CRC.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    PutU32(out, static_cast<uint32_t>(crc));
}

// An 8-bit RGBA PNG: white pixels with the coverage as alpha.
bool WritePng(const std::string& path, const std::vector<unsigned char>& coverage, int width, int height)
{
    std::vector<unsigned char> raw;
    raw.reserve(static_cast<size_t>(height) * (1 + static_cast<size_t>(width) * 4));
    for (int y = 0; y < height; ++y)
    {
        // Each PNG row starts with its own filter byte, hence the 1 + width * 4 bytes per row
        // reserved above.
        raw.push_back(0);  // no filter
        for (int x = 0; x < width; ++x)
        {
            const unsigned char a =
                coverage[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            raw.insert(raw.end(), {255, 255, 255, a});
        }
    }
    // compress2 takes the buffer's capacity in packedSize and replaces it with the bytes actually
    // used. The resize below is needed so that the IDAT length and CRC cover only real data.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> header;
    PutU32(header, static_cast<uint32_t>(width));
    PutU32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose comes first so that the file is closed even after a short write, and a failure while
    // flushing still counts.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: fontgen <font.ttf> <pixel height> <out.fnt>\n");
        return 2;
    }
    const std::vector<unsigned char> ttf = ReadFile(argv[1]);
    const float pixels = static_cast<float>(std::atof(argv[2]));
    stbtt_fontinfo info;
    // The order matters: the data is handed to stb only once it is known not to be empty. Text
    // that is not a number makes atof return 0 and is refused here too. info keeps pointing into
    // ttf, so ttf must stay alive and unchanged until the last glyph and kerning query.
    if (ttf.empty() || pixels <= 0.0f || !stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0)))
    {
        std::fprintf(stderr, "fontgen: cannot read the font %s\n", argv[1]);
        return 1;
    }
    const float scale = stbtt_ScaleForPixelHeight(&info, pixels);
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
    const int base = static_cast<int>(std::lround(ascent * scale));
    // descent is negative below the baseline, so subtracting it adds its depth. With ascent 1500,
    // descent -500, no gap and 32 pixels, the scale is 0.016, base is 24 and lineHeight is 32.
    const int lineHeight = static_cast<int>(std::lround((ascent - descent + lineGap) * scale));

    std::vector<int> codes;
    for (int c = 32; c < 127; ++c)
        codes.push_back(c);
    for (int c = 160; c < 256; ++c)
        codes.push_back(c);

    // Shelf packing, one pixel apart, into a page 256 wide and as high as needed (a power of two).
    const int width = 256;
    std::vector<Glyph> glyphs;
    int penX = 1, penY = 1, shelf = 0;
    for (int code : codes)
    {
        // Index 0 means the font has no glyph for the code. The space is kept regardless, since
        // text needs its advance.
        if (stbtt_FindGlyphIndex(&info, code) == 0 && code != 32)
            continue;
        int x0, y0, x1, y1, advance, lsb;
        stbtt_GetCodepointBitmapBox(&info, code, scale, scale, &x0, &y0, &x1, &y1);
        stbtt_GetCodepointHMetrics(&info, code, &advance, &lsb);
        // The box is relative to the baseline with y running down, so y0 is usually negative; base
        // + y0 turns it into a distance from the line's top. With base 24 and y0 -18, yoffset is
        // 6.
        Glyph g{code, 0, 0, x1 - x0, y1 - y0, x0, base + y0, static_cast<int>(std::lround(advance * scale))};
        // The extra pixel keeps a gap at the right edge: at penX 240 a glyph 15 wide still fits,
        // one 16 wide starts a new shelf.
        if (penX + g.w + 1 > width)
        {
            penX = 1;
            penY += shelf + 1;
            shelf = 0;
        }
        g.x = penX;
        g.y = penY;
        penX += g.w + 1;
        shelf = g.h > shelf ? g.h : shelf;
        glyphs.push_back(g);
    }
    int height = 16;
    // The last shelf was never added to penY, so its height is counted here. With penY 100 and
    // shelf 30 the need is 131, and the height becomes 256.
    while (height < penY + shelf + 1)
        height *= 2;
    std::vector<unsigned char> page(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    // Drawing waits until the height is final, because the page is allocated once. Glyphs without
    // pixels, such as the space, keep their record but draw nothing.
    for (const Glyph& g : glyphs)
        if (g.w > 0 && g.h > 0)
            stbtt_MakeCodepointBitmap(&info, &page[static_cast<size_t>(g.y) * width + static_cast<size_t>(g.x)], g.w,
                                      g.h, width, scale, scale, g.code);

    const std::string fntPath = argv[3];
    const size_t dot = fntPath.find_last_of('.');
    const std::string pngPath = (dot == std::string::npos ? fntPath : fntPath.substr(0, dot)) + ".png";
    const size_t slash = pngPath.find_last_of('/');
    // The descriptor names the page without its folder: "out/ui.fnt" writes "out/ui.png" and
    // refers to "ui.png".
    const std::string pngName = slash == std::string::npos ? pngPath : pngPath.substr(slash + 1);
    if (!WritePng(pngPath, page, width, height))
    {
        std::fprintf(stderr, "fontgen: cannot write %s\n", pngPath.c_str());
        return 1;
    }

    std::string xml = "<?xml version=\"1.0\"?>\n<font>\n";
    char line[256];
    std::snprintf(line, sizeof(line), "  <info face=\"generated\" size=\"%d\"/>\n", static_cast<int>(pixels));
    xml += line;
    std::snprintf(line, sizeof(line),
                  "  <common lineHeight=\"%d\" base=\"%d\" scaleW=\"%d\" scaleH=\"%d\" pages=\"1\" packed=\"0\"/>\n",
                  lineHeight, base, width, height);
    xml += line;
    std::snprintf(line, sizeof(line), "  <pages>\n    <page id=\"0\" file=\"%s\"/>\n  </pages>\n", pngName.c_str());
    xml += line;
    std::snprintf(line, sizeof(line), "  <chars count=\"%zu\">\n", glyphs.size());
    xml += line;
    for (const Glyph& g : glyphs)
    {
        std::snprintf(line, sizeof(line),
                      "    <char id=\"%d\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" xoffset=\"%d\" yoffset=\"%d\" "
                      "xadvance=\"%d\" page=\"0\" chnl=\"15\"/>\n",
                      g.code, g.x, g.y, g.w, g.h, g.xoffset, g.yoffset, g.xadvance);
        xml += line;
    }
    xml += "  </chars>\n";
    // Collected apart because the count attribute has to precede the entries.
    std::string kernings;
    int kerningCount = 0;
    for (const Glyph& a : glyphs)
        for (const Glyph& b : glyphs)
        {
            // Every ordered pair is asked, as kerning depends on which character comes first.
            // Amounts that round to zero are dropped: at scale 0.016, -30 units give -0.48 and
            // vanish, -40 give -1.
            const int amount =
                static_cast<int>(std::lround(stbtt_GetCodepointKernAdvance(&info, a.code, b.code) * scale));
            if (amount != 0)
            {
                std::snprintf(line, sizeof(line), "    <kerning first=\"%d\" second=\"%d\" amount=\"%d\"/>\n", a.code,
                              b.code, amount);
                kernings += line;
                ++kerningCount;
            }
        }
    if (kerningCount > 0)
    {
        std::snprintf(line, sizeof(line), "  <kernings count=\"%d\">\n", kerningCount);
        xml += line + kernings + "  </kernings>\n";
    }
    xml += "</font>\n";
    FILE* f = std::fopen(fntPath.c_str(), "wb");
    if (!f || std::fwrite(xml.data(), 1, xml.size(), f) != xml.size())
    {
        std::fprintf(stderr, "fontgen: cannot write %s\n", fntPath.c_str());
        if (f)
            std::fclose(f);
        return 1;
    }
    std::fclose(f);
    return 0;
}
