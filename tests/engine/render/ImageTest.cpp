// Texture containers (DDS, KTX 1.1, PVR 3) parsed from headers built in memory, including truncated and
// hostile ones; the DXT flip; the streamer's two steps; stb_image decoding; and the PNG writer, whose
// output is read back through stb_image and libpng.

#include "engine/render/Image.h"
#include "engine/core/ByteOrder.h"
#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/render/Texture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Mutate.h"
#include "tests/support/FlatPng.h"
#include "tests/support/MemoryLimit.h"
#include "tests/support/Scratch.h"

#include <png.h>
#include <stb/stb_image.h>

// The writer of the package that gives us stb_image, for the formats the game reads and has no writer of.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// Writes a little-endian number at the offset and lengthens the buffer with zeros when it is too
// short. Called with the buffer's own size as the offset it appends, which is how the level sizes
// of KTX files are written.
void Put32(Bytes& b, size_t offset, uint32_t v)
{
    if (b.size() < offset + 4)
        b.resize(offset + 4);
    Zek::WriteLE32(b.data() + offset, v);
}

// Copies exactly four characters without a terminator, so the text must have at least four. "DDS "
// counts its trailing space.
void PutText(Bytes& b, size_t offset, const char* text)
{
    if (b.size() < offset + 4)
        b.resize(offset + 4);
    std::memcpy(b.data() + offset, text, 4);
}

// Appends a rising sequence that wraps after 255. The value of a byte thus tells its place in the
// data, which lets a test see where a parser's pointer has landed.
void Fill(Bytes& b, size_t count, uint8_t start)
{
    for (size_t i = 0; i < count; ++i)
        b.push_back(static_cast<uint8_t>(start + i));
}

// Header fields for MakeDds. The defaults describe an 8 x 8 DXT1 picture with one level, four
// blocks of 8 bytes or 32 bytes of data, so a test sets just the fields it is about.
struct Dds
{
    uint32_t width = 8, height = 8, depth = 0, mips = 1, pfFlags = 4, caps2 = 0;
    const char* fourCC = "DXT1";
    bool dx10 = false;
    uint32_t dxgi = 67, dimension = 3, misc = 0, arraySize = 1;
};

// Builds the header from the fields and appends as many data bytes as the caller asks for. The two
// are independent, so a header can claim more than the file holds.
Bytes MakeDds(const Dds& d, size_t dataBytes)
{
    Bytes b(128, 0);
    PutText(b, 0, "DDS ");
    Put32(b, 4, 124);
    // The bit 0x20000 goes with a mip count other than 1.
    Put32(b, 8, 0x1007 | (d.mips != 1 ? 0x20000 : 0));
    Put32(b, 12, d.height);
    Put32(b, 16, d.width);
    Put32(b, 24, d.depth);
    Put32(b, 28, d.mips);
    Put32(b, 80, d.pfFlags);
    PutText(b, 84, d.fourCC);
    Put32(b, 112, d.caps2);
    if (d.dx10)
    {
        // The extended header adds five fields of 4 bytes behind the first 128, so the pixels
        // start at 148. Each write lengthens the buffer, which is why the last field is written
        // although it is zero.
        Put32(b, 128, d.dxgi);
        Put32(b, 132, d.dimension);
        Put32(b, 136, d.misc);
        Put32(b, 140, d.arraySize);
        Put32(b, 144, 0);
    }
    Fill(b, dataBytes, 1);
    return b;
}

// Fields for KtxHeader. The default format is the one the tests expect to be parsed as PF_ETC1,
// and an 8 x 8 level of it has 32 bytes.
struct Ktx
{
    uint32_t format = 0x8D64, width = 8, height = 8, depth = 0, array = 0, faces = 1, mips = 1, keyValue = 0;
    uint32_t endianness = 0x04030201;
};

Bytes KtxHeader(const Ktx& k)
{
    static const uint8_t kIdentifier[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
    // Starts with the 12 identifier bytes and grows as the fields are written. Fields that are not
    // set, such as those between 16 and 27, become zero through that growth.
    Bytes b(kIdentifier, kIdentifier + 12);
    Put32(b, 12, k.endianness);
    Put32(b, 28, k.format);
    Put32(b, 36, k.width);
    Put32(b, 40, k.height);
    Put32(b, 44, k.depth);
    Put32(b, 48, k.array);
    Put32(b, 52, k.faces);
    Put32(b, 56, k.mips);
    Put32(b, 60, k.keyValue);
    // The key-value block is filled with 0x77, so that a parser which did not skip it would read
    // this as a level size and fail.
    b.resize(64 + k.keyValue, 0x77);
    return b;
}

// A level: its image size, its bytes, and the padding to 4 bytes.
void AppendKtxLevel(Bytes& b, uint32_t size, uint8_t start)
{
    // The size field holds the unpadded size. A level of 2 bytes therefore takes 4 + 2 + 2 = 8
    // bytes in the file. Padding is counted from the start of the file, so the key-value length
    // must be a multiple of 4 for it to match the level's own.
    Put32(b, b.size(), size);
    Fill(b, size, start);
    while (b.size() % 4)
        b.push_back(0xEE);
}

// Fields for MakePvr. The default is an 8 x 8 picture in format 3, which the tests expect to be
// PF_PVRTC_RGBA4: half a byte for each pixel, 32 bytes in all.
struct Pvr
{
    uint64_t format = 3;
    uint32_t width = 8, height = 8, depth = 1, surfaces = 1, faces = 1, mips = 1, metadata = 0;
};

Bytes MakePvr(const Pvr& p, size_t dataBytes)
{
    Bytes b(52, 0);
    Put32(b, 0, 0x03525650);
    // The 64-bit format is written as two halves, the low one first.
    Put32(b, 8, static_cast<uint32_t>(p.format));
    Put32(b, 12, static_cast<uint32_t>(p.format >> 32));
    Put32(b, 24, p.height);
    Put32(b, 28, p.width);
    Put32(b, 32, p.depth);
    Put32(b, 36, p.surfaces);
    Put32(b, 40, p.faces);
    Put32(b, 44, p.mips);
    Put32(b, 48, p.metadata);
    // Metadata lies between the 52-byte header and the pixels. It is filled with 0x55 and the
    // pixels start with 3, so the first pixel byte shows whether the metadata was skipped.
    b.resize(52 + p.metadata, 0x55);
    Fill(b, dataBytes, 3);
    return b;
}

// Parses a copy sized exactly to the bytes, so that ASan sees any read past the end.
bool ParseExact(const Bytes& bytes, TextureData& data, std::vector<uint8_t>& storage, bool flip = false)
{
    // A successful parse leaves data.pixels pointing into storage, so storage has to outlive data.
    // The parser works on this copy and may move bytes in it, while the caller's bytes stay as
    // they were for the next call.
    storage.assign(bytes.begin(), bytes.end());
    return TextureData_ParseContainer(data, storage.data(), static_cast<int32_t>(storage.size()), flip, "test");
}

// Captures the log and sets the texture compression mode for each test. The mode is global, so it
// is set to DXT before a test and back to none after it, also when the test has changed it.
class ImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mLog.Start();
        SetTextureCompressionMode(TCM_DXT);
    }
    void TearDown() override
    {
        mLog.Stop();
        SetTextureCompressionMode(TCM_NONE);
    }
    std::string LogText() const { return mLog.Text(); }
    LogCapture mLog;
};

// ---------------------------------------------------------------------------------------------------------
// DDS

TEST_F(ImageTest, DdsAcceptedHeaders)
{
    // Each case has exactly as many data bytes as its header calls for, so a size computed too
    // large would be refused here.
    struct Case
    {
        const char* what;
        Dds dds;
        size_t data;
        int format, type, depth, mips;
    };
    Dds dxt1;
    Dds xgxr;
    xgxr.fourCC = "xGxR";
    Dds mips;
    // The levels are 8, 4, 2 and 1 pixels wide. The last two still take a whole block of 4 x 4
    // pixels, hence 32 + 8 + 8 + 8 = 56 bytes.
    mips.mips = 4;
    Dds tooManyMips;
    tooManyMips.mips = 99;  // more than an 8 x 8 chain has: clamped to the chain
    Dds bgra;
    bgra.width = bgra.height = 4;
    bgra.pfFlags = 0x41;
    // The mask 0xFC00 sets six bits, one for each face. The data is six times the 32 bytes of one
    // face.
    Dds cube;
    cube.caps2 = 0x200 | 0xFC00;
    // A layer of 2 x 2 pixels at 4 bytes each takes 16 bytes, so three layers take 48.
    Dds dx10Array;
    dx10Array.dx10 = true;
    dx10Array.fourCC = "DX10";
    dx10Array.width = dx10Array.height = 2;
    dx10Array.arraySize = 3;
    // Copied from the array and turned into a volume. The number of slices now comes from the
    // depth field of the first header and not from the layer count.
    Dds dx10Volume = dx10Array;
    dx10Volume.dimension = 4;
    dx10Volume.depth = 2;
    dx10Volume.arraySize = 1;
    const Case cases[] = {
        {"DXT1", dxt1, 32, PF_DXT1, TEX_2D, 0, 1},
        {"xGxR is DXT5", xgxr, 64, PF_DXT5, TEX_2D, 0, 1},
        {"mip chain", mips, 32 + 8 + 8 + 8, PF_DXT1, TEX_2D, 0, 4},
        {"mip count clamped", tooManyMips, 32 + 8 + 8 + 8, PF_DXT1, TEX_2D, 0, 4},
        {"BGRA", bgra, 64, PF_BGRA, TEX_2D, 0, 1},
        {"cube", cube, 32 * 6, PF_DXT1, TEX_CUBE_MAP, 0, 1},
        {"DX10 array layers from the extended header", dx10Array, 16 * 3, PF_RGB9E5, TEX_2D_ARRAY, 3, 1},
        {"DX10 volume", dx10Volume, 16 * 2, PF_RGB9E5, TEX_3D, 2, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> storage;
        TextureData data;
        ASSERT_TRUE(ParseExact(MakeDds(c.dds, c.data), data, storage));
        EXPECT_EQ(data.format, c.format);
        EXPECT_EQ(data.type, c.type);
        EXPECT_EQ(data.mipCount, c.mips);
        // The expected depth is compared just for volumes and arrays. The other cases carry a 0
        // that is not checked.
        if (c.type == TEX_3D || c.type == TEX_2D_ARRAY)
        {
            EXPECT_EQ(data.depth, c.depth);
        }
        // The pixels are used where they lie, behind the 128-byte header or, with the extended
        // one, at 148.
        EXPECT_EQ(data.pixels, storage.data() + (c.dds.dx10 ? 148 : 128));
    }
}

TEST_F(ImageTest, DdsRefusedHeaders)
{
    struct Case
    {
        const char* what;
        Dds dds;
        size_t data;
    };
    // The data given for this header is 40 bytes, enough for the first two levels but not for the
    // chain.
    Dds shortData;
    shortData.mips = 4;  // 56 bytes claimed
    // 0x7C00 sets five of the six face bits. There is data for six faces, so the refusal comes
    // from the missing bit.
    Dds fiveFaces;
    fiveFaces.caps2 = 0x200 | 0x7C00;
    Dds unknownCode;
    unknownCode.fourCC = "ATI2";
    // The header still contains the code DXT1, but without flag 4 that code must not be used.
    Dds noFormat;
    noFormat.pfFlags = 0x40;
    Dds zeroWidth;
    zeroWidth.width = 0;
    // Read as signed 32-bit numbers, this width is -1 and the height below is the most negative
    // value. Both have to be refused before a size is computed from them.
    Dds hugeWidth;
    hugeWidth.width = 0xFFFFFFFF;
    Dds hugeHeight;
    hugeHeight.height = 0x80000000;
    // The following cases are copies of one another: each takes the previous one, puts its odd
    // field back to a usable value and spoils another. Their order therefore matters, and a change
    // to one reaches those copied from it.
    Dds dx10Cube;
    dx10Cube.dx10 = true;
    dx10Cube.fourCC = "DX10";
    dx10Cube.misc = 4;
    Dds dx10Texture1D = dx10Cube;
    dx10Texture1D.misc = 0;
    dx10Texture1D.dimension = 2;
    Dds dx10OtherFormat = dx10Texture1D;
    dx10OtherFormat.dimension = 3;
    dx10OtherFormat.dxgi = 71;
    Dds dx10ManyLayers = dx10OtherFormat;
    dx10ManyLayers.dxgi = 67;
    // A layer of 8 x 8 pixels has 256 bytes, and multiplied by this count the total no longer fits
    // in 32 bits.
    dx10ManyLayers.arraySize = 0xFFFFFFFF;
    Dds volumeWithoutDepth = dx10ManyLayers;
    volumeWithoutDepth.arraySize = 1;
    volumeWithoutDepth.dimension = 4;
    volumeWithoutDepth.depth = 0;
    // A layer of 2 x 2 pixels has 16 bytes. The 48 bytes supplied are enough for three of the four
    // layers.
    Dds arrayShort = dx10ManyLayers;
    arrayShort.width = arrayShort.height = 2;
    arrayShort.arraySize = 4;  // 64 bytes claimed
    // Most of the extended-header cases come with 512 bytes, more than the 256 of one 8 x 8 layer,
    // so a lack of data does not explain their refusal.
    const Case cases[] = {
        {"data shorter than the mip chain", shortData, 40},
        {"no data at all", Dds(), 0},
        {"cube with five faces", fiveFaces, 32 * 6},
        {"unknown four-character code", unknownCode, 32},
        {"no format", noFormat, 32},
        {"zero width", zeroWidth, 32},
        {"huge width", hugeWidth, 32},
        {"huge height", hugeHeight, 32},
        {"DX10 cube", dx10Cube, 512},
        {"DX10 1D", dx10Texture1D, 512},
        {"DX10 other DXGI format", dx10OtherFormat, 512},
        {"DX10 absurd layer count", dx10ManyLayers, 512},
        {"DX10 volume without depth", volumeWithoutDepth, 512},
        {"DX10 array shorter than its layers", arrayShort, 48},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> storage;
        TextureData data;
        EXPECT_FALSE(ParseExact(MakeDds(c.dds, c.data), data, storage));
    }
    // A header cut short, with and without the extended part.
    Dds dx10 = dx10ManyLayers;
    dx10.arraySize = 1;
    // The lengths leave the bare signature, a part of the header, and a header that lacks its last
    // byte.
    for (size_t length : {4u, 100u, 127u})
    {
        Bytes b = MakeDds(Dds(), 32);
        b.resize(length);
        std::vector<uint8_t> storage;
        TextureData data;
        EXPECT_FALSE(ParseExact(b, data, storage)) << length;
    }
    Bytes b = MakeDds(dx10, 0);
    // The layer count is stored at 140, so the file now ends just in front of it, after the first
    // 128 bytes have been read in full.
    b.resize(140);
    std::vector<uint8_t> storage;
    TextureData data;
    EXPECT_FALSE(ParseExact(b, data, storage));
    EXPECT_NE(LogText().find("shorter than its header claims"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------------------
// KTX

TEST_F(ImageTest, KtxLevelsArePackedWithoutTheirSizeFields)
{
    Ktx k;
    k.mips = 3;  // 8x8, 4x4, 2x2 ETC1: 32, 8, 8 bytes
    k.keyValue = 12;
    Bytes b = KtxHeader(k);
    AppendKtxLevel(b, 32, 10);
    AppendKtxLevel(b, 8, 100);
    AppendKtxLevel(b, 8, 200);
    std::vector<uint8_t> storage;
    TextureData data;
    // Parsing closes the gaps that the size fields leave. The first level lies at 80 in the file,
    // behind 64 + 12 bytes and its size field, and is expected at 76 afterwards.
    ASSERT_TRUE(ParseExact(b, data, storage));
    EXPECT_EQ(data.format, PF_ETC1);
    EXPECT_EQ(data.flag, 1);
    EXPECT_EQ(data.mipCount, 3);
    EXPECT_EQ(data.pixels, storage.data() + 64 + 12);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(data.pixels[i], 10 + i);
    for (int i = 0; i < 8; ++i)
    {
        // The second level follows directly at 32 and the third at 40, with no size field between
        // them. The start values 10, 100 and 200 tell the levels apart.
        ASSERT_EQ(data.pixels[32 + i], 100 + i);
        ASSERT_EQ(data.pixels[40 + i], 200 + i);
    }
}

TEST_F(ImageTest, KtxPaddedLevelsOf4444)
{
    // The format takes 2 bytes a pixel, so the 2 x 1 level has 4 bytes and needs no padding, while
    // the 1 x 1 level has 2 and does.
    Ktx k;
    k.format = 0x8056;
    k.width = 2;
    k.height = 1;
    k.mips = 2;  // 4 bytes, then 2 bytes with 2 bytes of padding
    Bytes b = KtxHeader(k);
    AppendKtxLevel(b, 4, 1);
    AppendKtxLevel(b, 2, 50);
    std::vector<uint8_t> storage;
    TextureData data;
    ASSERT_TRUE(ParseExact(b, data, storage));
    EXPECT_EQ(data.format, PF_4444);
    // The padding bytes 0xEE must not appear among the packed pixels.
    const uint8_t expected[6] = {1, 2, 3, 4, 50, 51};
    EXPECT_EQ(std::memcmp(data.pixels, expected, 6), 0);
    // The last level's padding may be missing at the end of the file.
    b.resize(b.size() - 2);
    // The file now has 78 bytes where the padded one had 80, and the pixels themselves are
    // complete.
    EXPECT_TRUE(ParseExact(b, data, storage));
}

// Uncompressed rows are padded to 4 bytes in the file, as the format requires: a 3 x 2 "4444" level has
// rows of 6 bytes stored in 8, and its 1 x 1 level a row of 2 stored in 4. The rows come out packed.
TEST_F(ImageTest, KtxRowPaddingOfUncompressedLevelsIsDropped)
{
    Ktx k;
    k.format = 0x8056;
    k.width = 3;
    k.height = 2;
    k.mips = 2;
    Bytes b = KtxHeader(k);
    // Two rows of 8 stored bytes. Here the size field counts the row padding, which is why the
    // level is built by hand and not with AppendKtxLevel.
    Put32(b, b.size(), 16);
    for (uint8_t row = 0; row < 2; ++row)
    {
        Fill(b, 6, static_cast<uint8_t>(10 * (row + 1)));
        b.push_back(0xEE);
        b.push_back(0xEE);
    }
    Put32(b, b.size(), 4);
    Fill(b, 2, 90);
    b.push_back(0xEE);
    b.push_back(0xEE);
    std::vector<uint8_t> storage;
    TextureData data;
    ASSERT_TRUE(ParseExact(b, data, storage));
    EXPECT_EQ(data.format, PF_4444);
    EXPECT_EQ(data.width, 3);
    EXPECT_EQ(data.mipCount, 2);
    // Two rows of 6 bytes and one of 2 make 14. The row starts 10, 20 and 90 show that each row
    // was moved up against the one before it.
    const uint8_t expected[14] = {10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24, 25, 90, 91};
    EXPECT_EQ(std::memcmp(data.pixels, expected, sizeof(expected)), 0);

    // A padded size that the level's rows do not make is still refused.
    Bytes wrong = KtxHeader(k);
    AppendKtxLevel(wrong, 20, 0);
    AppendKtxLevel(wrong, 4, 0);
    EXPECT_FALSE(ParseExact(wrong, data, storage));
}

TEST_F(ImageTest, KtxRefusedHeaders)
{
    // With levelsWritten at 0 just the size field is written and no data follows it. Otherwise one
    // level of firstSize bytes is appended, whatever the header says about the number of levels.
    struct Case
    {
        const char* what;
        Ktx ktx;
        int levelsWritten;
        uint32_t firstSize;
    };
    Ktx bigEndian;
    // The byte order mark of the other cases, reversed.
    bigEndian.endianness = 0x01020304;
    Ktx unknown;
    unknown.format = 0x1908;
    Ktx depth;
    depth.depth = 1;
    Ktx array;
    array.array = 2;
    Ktx cube;
    cube.faces = 6;
    Ktx twoLevels;
    twoLevels.mips = 2;
    Ktx zeroHeight;
    zeroHeight.height = 0;
    // The size 0x7FFFFFF0 is close to the largest signed 32-bit number: added to the 68 bytes in
    // front of the data it would pass that limit, so a plain sum of offset and size is not a
    // usable check.
    const Case cases[] = {
        {"opposite endianness", bigEndian, 1, 32},
        {"unknown internal format", unknown, 1, 32},
        {"depth", depth, 1, 32},
        {"array", array, 1, 32},
        {"cube", cube, 1, 32},
        {"level missing", twoLevels, 1, 32},
        {"image size differs from the level", Ktx(), 1, 16},
        {"image size beyond the file", Ktx(), 0, 0x7FFFFFF0},
        {"1D texture", zeroHeight, 1, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Bytes b = KtxHeader(c.ktx);
        if (c.levelsWritten)
            AppendKtxLevel(b, c.firstSize, 0);
        else
            Put32(b, b.size(), c.firstSize);
        std::vector<uint8_t> storage;
        TextureData data;
        EXPECT_FALSE(ParseExact(b, data, storage));
    }
    // Key-value bytes that run past the end, and a header cut short.
    Bytes b = KtxHeader(Ktx());
    // The block claimed is 0xFFFFFFF0 bytes long. Added to the 64 bytes of the header in 32 bits
    // it would wrap round to 48, which lies inside the file.
    Put32(b, 60, 0xFFFFFFF0);
    std::vector<uint8_t> storage;
    TextureData data;
    EXPECT_FALSE(ParseExact(b, data, storage));
    b = KtxHeader(Ktx());
    // The header now ends after the width, in front of the height at 40.
    b.resize(40);
    EXPECT_FALSE(ParseExact(b, data, storage));
}

// ---------------------------------------------------------------------------------------------------------
// PVR

TEST_F(ImageTest, PvrHeaders)
{
    struct Case
    {
        const char* what;
        Pvr pvr;
        size_t data;
        bool ok;
        int format, type;
    };
    // The defaults as they are. The same header is used again with 31 bytes of data, one too few.
    Pvr rgba4;
    Pvr withMeta;
    withMeta.metadata = 20;
    Pvr etc1;
    etc1.format = 6;
    Pvr f4444;
    // The low half holds the letters r, g, b, a in file order and the high half a 4 for each of
    // them. A picture of 2 x 2 pixels at 2 bytes each has 8 bytes.
    f4444.format = 0x0404040461626772ull;
    f4444.width = f4444.height = 2;
    // A cube has six faces of 32 bytes. The case with five faces of data must be refused although
    // its header is the same.
    Pvr cube;
    cube.faces = 6;
    Pvr surfaces;
    surfaces.surfaces = 2;
    Pvr unknown;
    unknown.format = 7;
    Pvr hugeMeta;
    hugeMeta.metadata = 0xFFFFFFF0;
    // The side is 1048576 pixels, far more than the 32 bytes of data can fill.
    Pvr hugeSide;
    hugeSide.width = 1u << 20;
    const Case cases[] = {
        {"PVRTC RGBA 4 bpp", rgba4, 32, true, PF_PVRTC_RGBA4, TEX_2D},
        {"metadata skipped", withMeta, 32, true, PF_PVRTC_RGBA4, TEX_2D},
        {"ETC1", etc1, 32, true, PF_ETC1, TEX_2D},
        {"4444", f4444, 8, true, PF_4444, TEX_2D},
        {"cube", cube, 32 * 6, true, PF_PVRTC_RGBA4, TEX_CUBE_MAP},
        {"cube short of faces", cube, 32 * 5, false, 0, 0},
        {"data short", rgba4, 31, false, 0, 0},
        {"two surfaces", surfaces, 64, false, 0, 0},
        {"unknown format", unknown, 32, false, 0, 0},
        {"huge side", hugeSide, 32, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> storage;
        TextureData data;
        const Bytes b = MakePvr(c.pvr, c.data);
        ASSERT_EQ(ParseExact(b, data, storage), c.ok);
        // For refused files the fields of data are not looked at, so their expected format and
        // type are just placeholders.
        if (!c.ok)
            continue;
        EXPECT_EQ(data.format, c.format);
        EXPECT_EQ(data.type, c.type);
        EXPECT_EQ(data.pixels, storage.data() + 52 + c.pvr.metadata);
        EXPECT_EQ(data.pixels[0], 3);
    }
    // Metadata that claims more than the file: only the header is given, with its size field.
    Bytes b(52, 0);
    // Written field by field because MakePvr would allocate the metadata that it announces, here
    // nearly 4 GiB. In 32 bits 52 + 0xFFFFFFF0 would wrap to 36, an offset inside the header.
    Put32(b, 0, 0x03525650);
    Put32(b, 8, 3);
    Put32(b, 24, 8);
    Put32(b, 28, 8);
    Put32(b, 36, 1);
    Put32(b, 40, 1);
    Put32(b, 44, 1);
    Put32(b, 48, 0xFFFFFFF0);
    std::vector<uint8_t> storage;
    TextureData data;
    EXPECT_FALSE(ParseExact(b, data, storage));
}

// Every prefix of a valid file, and headers with bytes overwritten at random (fixed seed): parsing never
// reads outside the bytes it is given (checked under AddressSanitizer) and a cut file is refused.
TEST_F(ImageTest, CutAndScrambledContainersAreHandledSafely)
{
    Dds dx10;
    dx10.dx10 = true;
    dx10.fourCC = "DX10";
    dx10.width = dx10.height = 4;
    dx10.arraySize = 2;
    Dds mips;
    mips.mips = 4;
    Ktx k;
    k.mips = 2;
    k.keyValue = 8;
    Bytes ktx = KtxHeader(k);
    AppendKtxLevel(ktx, 32, 1);
    AppendKtxLevel(ktx, 8, 2);
    // One file for each kind of header, with the extended DDS as the fourth. Each has exactly the
    // data it needs: 56 bytes for the mip chain, 128 for two layers of 4 x 4 pixels.
    const Bytes files[] = {MakeDds(mips, 56), MakeDds(dx10, 64 * 2), ktx, MakePvr(Pvr(), 32)};
    uint32_t seed = 12345;
    auto next = [&seed]
    {
        // A linear congruential generator that relies on unsigned wrap-around. Its low bits repeat
        // after short periods, so the lowest eight are dropped before the value is used.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const Bytes& file : files)
    {
        std::vector<uint8_t> storage;
        TextureData data;
        // Makes sure that the uncut file is accepted, as the refusals below would otherwise say
        // nothing about the cutting.
        ASSERT_TRUE(ParseExact(file, data, storage));
        // The lengths run from the empty file up to four bytes short of the whole one.
        for (size_t length = 0; length + 4 <= file.size(); ++length)
        {
            const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
            EXPECT_FALSE(ParseExact(cut, data, storage)) << length;
        }
        for (int round = 0; round < 3000; ++round)
        {
            Bytes scrambled = file;
            const int changes = 1 + static_cast<int>(next() % 4);
            // One to four bytes are overwritten, all within the first 160, which covers the
            // headers and at most a little of the data.
            for (int c = 0; c < changes; ++c)
                scrambled[next() % std::min<size_t>(scrambled.size(), 160)] = static_cast<uint8_t>(next());
            // About half of the rounds also cut the file at a random length, from nothing to the
            // full size.
            if (next() % 2)
                scrambled.resize(next() % (scrambled.size() + 1));
            // A scrambled file may still be valid, so acceptance is no error. What counts is that
            // the size computed from the accepted header fits behind data.pixels.
            if (ParseExact(scrambled, data, storage))
            {
                // Whatever was accepted lies inside the bytes.
                const int64_t size = PixelFormat_GetTextureSize(data.width, data.height, data.depth, data.format, 0,
                                                                data.mipCount, data.type);
                ASSERT_GE(data.pixels, storage.data());
                ASSERT_LE(data.pixels + size, storage.data() + storage.size());
            }
        }
        // The shared mutator: inserted and removed runs, numbers at their limits, copied blocks.
        zeltest::Mutator mutator(static_cast<uint32_t>(file.size()));
        // The mutator is seeded with the size of the file. The four files differ in size, so each
        // gets a sequence of its own that is the same on every run.
        for (int round = 0; round < zeltest::FuzzCount(1500); ++round)
        {
            if (ParseExact(mutator.Mutate(file), data, storage))
            {
                const int64_t size = PixelFormat_GetTextureSize(data.width, data.height, data.depth, data.format, 0,
                                                                data.mipCount, data.type);
                ASSERT_GE(data.pixels, storage.data());
                ASSERT_LE(data.pixels + size, storage.data() + storage.size());
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// DXT flip

TEST_F(ImageTest, DxtFlipMovesBlockRowsAndReordersRowsInside)
{
    // 4 x 8 DXT1: two blocks on top of each other; rows (index bytes) 0..3 of the top, 4..7 of the bottom.
    uint8_t dxt1[16] = {0xA0, 0xA1, 0xA2, 0xA3, 0, 1, 2, 3, 0xB0, 0xB1, 0xB2, 0xB3, 4, 5, 6, 7};
    // A DXT1 block is 4 bytes of colours followed by one index byte for each row. A full flip
    // swaps the two blocks, colours included, and reverses the index bytes: 4, 5, 6, 7 becomes 7,
    // 6, 5, 4 in the upper place.
    ASSERT_TRUE(Dxt_FlipImage(dxt1, 4, 8, 1, PF_DXT1));
    const uint8_t expected1[16] = {0xB0, 0xB1, 0xB2, 0xB3, 7, 6, 5, 4, 0xA0, 0xA1, 0xA2, 0xA3, 3, 2, 1, 0};
    EXPECT_EQ(std::memcmp(dxt1, expected1, 16), 0);

    // 4 x 2 DXT3: rows 0 and 1 exchanged in the alpha rows and the colour rows.
    uint8_t dxt3[16] = {1, 2, 3, 4, 5, 6, 7, 8, 0xC0, 0xC1, 0xC2, 0xC3, 10, 11, 12, 13};
    // With a height of 2 just the first two rows of the block belong to the picture, so rows 2 and
    // 3 stay. A row of alpha has 2 bytes, so the pairs 1, 2 and 3, 4 change places, while a colour
    // row has one.
    Dxt_FlipBlocks(dxt3, 4, 2, PF_DXT3);
    const uint8_t expected3[16] = {3, 4, 1, 2, 5, 6, 7, 8, 0xC0, 0xC1, 0xC2, 0xC3, 11, 10, 12, 13};
    EXPECT_EQ(std::memcmp(dxt3, expected3, 16), 0);

    // 4 x 4 DXT5: the four 12-bit alpha index rows reversed; the alpha end points stay.
    uint8_t dxt5[16] = {0xE0, 0xE1};
    // DXT5 stores 16 alpha indices of 3 bits, 12 bits to a row. The rows therefore do not start on
    // byte boundaries, and the test builds and reads them as one 48-bit number behind the two end
    // points.
    const uint64_t rows = 0x111ull | 0x222ull << 12 | 0x333ull << 24 | 0x444ull << 36;
    for (int i = 0; i < 6; ++i)
        dxt5[2 + i] = static_cast<uint8_t>(rows >> (8 * i));
    dxt5[12] = 1, dxt5[13] = 2, dxt5[14] = 3, dxt5[15] = 4;
    Dxt_FlipBlocks(dxt5, 4, 4, PF_DXT5);
    uint64_t flipped = 0;
    for (int i = 0; i < 6; ++i)
        flipped |= static_cast<uint64_t>(dxt5[2 + i]) << (8 * i);
    EXPECT_EQ(flipped, 0x444ull | 0x333ull << 12 | 0x222ull << 24 | 0x111ull << 36);
    EXPECT_EQ(dxt5[0], 0xE0);
    // The colour rows in bytes 12 to 15 are reversed as well, from 1, 2, 3, 4 to 4, 3, 2, 1.
    EXPECT_EQ(dxt5[12], 4);
    EXPECT_EQ(dxt5[15], 1);
}

TEST_F(ImageTest, DxtFlipRefusesNonPowerOfTwoHeights)
{
    // 256 x 100 pixels are 64 x 25 blocks of 8 bytes.
    std::vector<uint8_t> data(64 * 25 * 8, 0x5A);
    const std::vector<uint8_t> before = data;
    EXPECT_FALSE(Dxt_FlipImage(data.data(), 256, 100, 1, PF_DXT1));
    // A refused flip must leave the data alone, so that the picture can still be used unflipped.
    EXPECT_EQ(data, before);
    EXPECT_NE(LogText().find("Trying to flip a DXT compressed image, with non power of two height (256, 100)"),
              std::string::npos);
    // A DDS of that size still loads, with the flip's warning.
    Dds d;
    d.width = 256;
    d.height = 100;
    std::vector<uint8_t> storage;
    TextureData td;
    EXPECT_TRUE(ParseExact(MakeDds(d, 64 * 25 * 8), td, storage, true));
    EXPECT_NE(LogText().find("Failed to flip: 'test'"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------------------
// Name mapping

TEST_F(ImageTest, CompressedFileNames)
{
    // One name under one mode, with the result of each mapping function: exact is for the one that
    // compares the extension as written, anyCase for the one that ignores its case.
    struct Case
    {
        int mode;
        const char* name;
        const char* exact;
        const char* anyCase;
    };
    // The two functions differ in the .DDS case alone. Extensions other than dds, and names
    // without any, pass through unchanged, and the ETC1 mode lengthens the name by "_ad" as well
    // as changing its extension.
    const Case cases[] = {
        {TCM_DXT, "a/b.dds", "a/b.dds", "a/b.dds"},
        {TCM_NONE, "a/b.dds", "a/b.err", "a/b.err"},
        {TCM_PVRTC, "a/b.dds", "a/b.pvr", "a/b.pvr"},
        {TCM_ETC1, "a/b.dds", "a/b_ad.pvr", "a/b_ad.pvr"},
        {TCM_ETC1, "a/b.DDS", "a/b.DDS", "a/b_ad.pvr"},
        {TCM_ETC1, "a/b.png", "a/b.png", "a/b.png"},
        {TCM_ETC1, "noextension", "noextension", "noextension"},
    };
    for (const Case& c : cases)
    {
        SetTextureCompressionMode(c.mode);
        EXPECT_STREQ(Image_MapCompressedFileName(c.name).GetBuffer(), c.exact) << c.mode << " " << c.name;
        Zek::CStrL s(c.name);
        // Changes the string in place, unlike the first function, which returns its result.
        Image_MapCompressedExtension(s);
        EXPECT_STREQ(s.GetBuffer(), c.anyCase) << c.mode << " " << c.name;
    }
}

// ---------------------------------------------------------------------------------------------------------
// PNG writer, read back through stb_image and libpng

struct PngImage
{
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    std::vector<uint8_t> rows;  // samples as stored (16-bit ones big-endian)
};

// A read cursor over bytes in memory, handed to libpng as its input.
struct PngReadState
{
    const uint8_t* data;
    size_t size, position;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* s = static_cast<PngReadState*>(png_get_io_ptr(png));
    // png_error does not return: it jumps to the point set with setjmp in the caller, so the copy
    // below is reached only when enough bytes are left.
    if (s->position + length > s->size)
        png_error(png, "read past the end");
    std::memcpy(out, s->data + s->position, length);
    s->position += length;
}

bool DecodeWithLibpng(const Zek::TPodArray<uint8_t>& file, PngImage& image)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngReadState state{file.GetData(), static_cast<size_t>(file.Count()), 0};
    // The errors libpng raises while reading arrive here as a second return from setjmp. The read
    // structures are freed and the file counts as unreadable.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &state, ReadFromMemory);
    png_read_info(png, info);
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    image.bitDepth = png_get_bit_depth(png, info);
    image.colorType = png_get_color_type(png, info);
    // No conversions are requested, so the rows come out as the file stores them: no padding
    // between rows and 16-bit samples with the high byte first.
    const size_t rowBytes = png_get_rowbytes(png, info);
    image.rows.assign(rowBytes * image.height, 0);
    std::vector<png_bytep> rows(image.height);
    // png_read_image wants one pointer for each row, here into a single block, so that the result
    // can be compared as a whole.
    for (uint32_t y = 0; y < image.height; ++y)
        rows[y] = image.rows.data() + rowBytes * y;
    png_read_image(png, rows.data());
    // Reads on to the end of the file, so an error behind the last row also makes the decoding
    // fail.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    // Since 37 is odd, 256 bytes in a row are all different: 11, 48, 85 and so on. Exchanged rows
    // or channels therefore change the result.
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 37 + 11);
    return v;
}

TEST_F(ImageTest, PngRoundTrip8Bit)
{
    struct Case
    {
        int format;
        int channels;
        int colorType;
        bool flip;
    };
    // The third number is PNG's colour type: 0 for grey, 2 for RGB, 4 for grey with alpha and 6
    // for RGBA.
    const Case cases[] = {
        {PF_888, 3, 2, false}, {PF_888, 3, 2, true}, {PF_8888, 4, 6, false}, {PF_R8, 1, 0, true}, {PF_RG8, 2, 4, false},
    };
    const int w = 5, h = 3;  // odd row length: no row padding may creep in
    for (const Case& c : cases)
    {
        SCOPED_TRACE(PixelFormat_GetInfo(c.format).name);
        const std::vector<uint8_t> pixels = Pattern(static_cast<size_t>(w * h * c.channels));
        Zek::TPodArray<uint8_t> png;
        ASSERT_TRUE(Image_EncodePng(pixels.data(), c.format, w, h, c.flip, png));
        std::vector<uint8_t> expected(pixels);
        // The expected rows are the source rows in reverse order, with the pixels within a row
        // left as they are.
        if (c.flip)
        {
            for (int y = 0; y < h; ++y)
                std::memcpy(&expected[static_cast<size_t>(y * w * c.channels)],
                            &pixels[static_cast<size_t>((h - 1 - y) * w * c.channels)],
                            static_cast<size_t>(w * c.channels));
        }

        PngImage lib;
        ASSERT_TRUE(DecodeWithLibpng(png, lib));
        EXPECT_EQ(lib.width, static_cast<uint32_t>(w));
        EXPECT_EQ(lib.height, static_cast<uint32_t>(h));
        EXPECT_EQ(lib.bitDepth, 8);
        EXPECT_EQ(lib.colorType, c.colorType);
        EXPECT_EQ(lib.rows, expected);

        int sw = 0, sh = 0, sc = 0;
        // The last argument 0 asks stb_image for as many channels as the file has, so sc shows
        // what was really stored.
        uint8_t* decoded = stbi_load_from_memory(png.GetData(), png.Count(), &sw, &sh, &sc, 0);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(sc, c.channels);
        EXPECT_EQ(std::vector<uint8_t>(decoded, decoded + expected.size()), expected);
        stbi_image_free(decoded);
    }
}

TEST_F(ImageTest, PngRoundTrip16Bit)
{
    struct Case
    {
        int format;
        int channels;
        int colorType;
    };
    // The 16F formats are written bit for bit as 16-bit samples and not converted to numbers, so
    // the check compares raw values for all five formats.
    const Case cases[] = {{PF_R16, 1, 0}, {PF_RG16F, 2, 4}, {PF_RGB16F, 3, 2}, {PF_RGBA16F, 4, 6}, {PF_R16UI, 1, 0}};
    const int w = 3, h = 2;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(PixelFormat_GetInfo(c.format).name);
        const size_t samples = static_cast<size_t>(w * h * c.channels);
        std::vector<uint16_t> pixels(samples);
        // The two bytes of a sample differ, so exchanging them would show. The first is 0x0102 and
        // the second 0x0204 + 0x8000 = 0x8204, which also covers the top bit.
        for (size_t i = 0; i < samples; ++i)
            pixels[i] = static_cast<uint16_t>(0x0102 * (i + 1) + 0x8000 * (i % 2));
        Zek::TPodArray<uint8_t> png;
        ASSERT_TRUE(Image_EncodePng(reinterpret_cast<const uint8_t*>(pixels.data()), c.format, w, h, false, png));

        PngImage lib;
        ASSERT_TRUE(DecodeWithLibpng(png, lib));
        EXPECT_EQ(lib.bitDepth, 16);
        EXPECT_EQ(lib.colorType, c.colorType);
        ASSERT_EQ(lib.rows.size(), samples * 2);
        for (size_t i = 0; i < samples; ++i)
            ASSERT_EQ(lib.rows[2 * i] << 8 | lib.rows[2 * i + 1], pixels[i]) << i;  // high byte first

        int sw = 0, sh = 0, sc = 0;
        uint16_t* decoded = stbi_load_16_from_memory(png.GetData(), png.Count(), &sw, &sh, &sc, 0);
        ASSERT_NE(decoded, nullptr);
        // stb_image returns the samples in the machine's own byte order, so they can be compared
        // with the source directly.
        EXPECT_EQ(std::vector<uint16_t>(decoded, decoded + samples), pixels);
        stbi_image_free(decoded);
    }
}

TEST_F(ImageTest, PngOfDepthFloatIsGreyTruecolour)
{
    const float depth[2] = {0.5f, 1.0f};
    Zek::TPodArray<uint8_t> png;
    ASSERT_TRUE(Image_EncodePng(reinterpret_cast<const uint8_t*>(depth), PF_D32F, 2, 1, false, png));
    PngImage lib;
    ASSERT_TRUE(DecodeWithLibpng(png, lib));
    EXPECT_EQ(lib.bitDepth, 8);
    EXPECT_EQ(lib.colorType, 2);
    // 0.5 x 255 is 127.5, which is cut to 127, and 1.0 gives 255. The value is repeated in all
    // three channels.
    const std::vector<uint8_t> expected = {127, 127, 127, 255, 255, 255};
    EXPECT_EQ(lib.rows, expected);
}

TEST_F(ImageTest, PngRefusesFormatsAndSizesItCannotHold)
{
    const std::vector<uint8_t> pixels(64 * 4 * 4, 1);
    // The list mixes packed, compressed, signed integer and 32-bit float formats, with 99 added as
    // a number of no format. The 1024 source bytes are enough for 4 x 4 pixels at up to 64 bytes
    // each.
    for (int format : std::initializer_list<int>{PF_565, PF_4444, PF_DXT1, PF_ETC1, PF_RGBA16I, PF_R32F, PF_RGB32F,
                                                 PF_RGB9E5, PF_NONE, 99})
    {
        Zek::TPodArray<uint8_t> png;
        EXPECT_FALSE(Image_EncodePng(pixels.data(), format, 4, 4, false, png)) << format;
        // A refusal must not leave part of a file in the output.
        EXPECT_EQ(png.Count(), 0);
    }
    Zek::TPodArray<uint8_t> png;
    EXPECT_FALSE(Image_EncodePng(pixels.data(), PF_R8, 0, 4, false, png));
    // The source is far smaller than 65536 pixels, so the size has to be refused before any pixel
    // is read.
    EXPECT_FALSE(Image_EncodePng(pixels.data(), PF_R8, 65536, 1, false, png));
    EXPECT_FALSE(Image_EncodePng(nullptr, PF_R8, 4, 4, false, png));
    ScratchDir scratch("zel_image_png_");
    EXPECT_FALSE(Image_SavePngFile(scratch.File("never_written.png").c_str(), pixels.data(), PF_565, 4, 4, false));
}

// ---------------------------------------------------------------------------------------------------------
// stb_image decoding and the memory-file parse

TEST_F(ImageTest, DecodeWidensGreyAlphaAndFlips)
{
    // 2 x 2 grey+alpha, encoded by our writer, decoded as "8888" with the grey copied into r, g, b.
    const uint8_t greyAlpha[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    Zek::TPodArray<uint8_t> png;
    ASSERT_TRUE(Image_EncodePng(greyAlpha, PF_RG8, 2, 2, false, png));
    int32_t w, h, channels, format;
    // Two channels are widened to four: the pair 50, 60 becomes 50, 50, 50, 60. The reported
    // channel count is that of the result, not of the file.
    uint8_t* pixels = Image_DecodeWithStb(png.GetData(), png.Count(), &w, &h, &channels, &format, true, "ga.png");
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(format, PF_8888);
    EXPECT_EQ(channels, 4);
    // Flipped: the bottom row first.
    const uint8_t expected[16] = {50, 50, 50, 60, 70, 70, 70, 80, 10, 10, 10, 20, 30, 30, 30, 40};
    EXPECT_EQ(std::memcmp(pixels, expected, 16), 0);
    // The caller owns the decoded pixels and releases them with std::free, as the tests below do
    // too.
    std::free(pixels);
    EXPECT_NE(LogText().find("Note: Converting 2 channel png to RGB, 'ga.png'"), std::string::npos);
}

TEST_F(ImageTest, DecodeRadianceAsFloats)
{
    // 2 x 1 flat RGBE pixels: (1, 0.5, 0.25) and (0, 0, 0).
    std::string hdr = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n";
    // The fourth byte is a shared exponent with a bias of 128, and the colour bytes are fractions
    // of 256. With 129 each colour is its byte x 2 / 256, so 128, 64 and 32 become 1, 0.5 and
    // 0.25. An exponent of 0 means black.
    const uint8_t rgbe[8] = {128, 64, 32, 129, 0, 0, 0, 0};
    hdr.append(reinterpret_cast<const char*>(rgbe), 8);
    int32_t w, h, channels, format;
    uint8_t* pixels =
        Image_DecodeWithStb(reinterpret_cast<const uint8_t*>(hdr.data()), static_cast<int32_t>(hdr.size()), &w, &h,
                            &channels, &format, false, "sky.hdr");
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(format, PF_RGB32F);
    EXPECT_EQ(w, 2);
    // PF_RGB32F has three floats a pixel behind a pointer to bytes, hence the cast.
    const float* f = reinterpret_cast<const float*>(pixels);
    EXPECT_FLOAT_EQ(f[0], 1.0f);
    EXPECT_FLOAT_EQ(f[1], 0.5f);
    EXPECT_FLOAT_EQ(f[2], 0.25f);
    std::free(pixels);
}

TEST_F(ImageTest, DecodeRefusesGarbage)
{
    const uint8_t junk[32] = {1, 2, 3};
    int32_t w, h, channels, format;
    EXPECT_EQ(Image_DecodeWithStb(junk, sizeof(junk), &w, &h, &channels, &format, false, "junk"), nullptr);
    // A length of zero has to be refused as well, whatever the pointer refers to.
    EXPECT_EQ(Image_DecodeWithStb(junk, 0, &w, &h, &channels, &format, false, "junk"), nullptr);
    // A truncated PNG.
    const uint8_t rgb[12] = {};
    Zek::TPodArray<uint8_t> png;
    ASSERT_TRUE(Image_EncodePng(rgb, PF_888, 2, 2, false, png));
    // Half of the file still has its signature and header, so the refusal has to come from the
    // missing picture data.
    EXPECT_EQ(Image_DecodeWithStb(png.GetData(), png.Count() / 2, &w, &h, &channels, &format, false, "cut"), nullptr);
}

// A TGA header with the picture size of its own choosing: tga, 18 bytes of header saying 20000 x 20000 at
// 32 bits, run-length coded, and a few bytes of runs.
Bytes HugeTga()
{
    Bytes b(18, 0);
    b[2] = 10;  // run-length truecolour
    // TGA stores sizes with the low byte first: 20000 is 0x4E20, written as 0x20 and 0x4E.
    b[12] = 20000 & 0xFF;
    b[13] = 20000 >> 8;
    b[14] = 20000 & 0xFF;
    b[15] = 20000 >> 8;
    b[16] = 32;
    b[17] = 8;
    // The filler starts at 0xFF - 18 = 0xED and falls by one a byte. These values have their top
    // bit set, which marks a run: 0xED would repeat a pixel 110 times.
    while (b.size() < 50)
        b.push_back(static_cast<uint8_t>(0xFF - b.size()));
    return b;
}

// An uncompressed or run-length TGA of w x h 24-bit pixels.
Bytes SmallTga(bool rle, int w, int h)
{
    Bytes b(18, 0);
    b[2] = rle ? 10 : 2;
    // Just the low byte of each side is written, so w and h have to stay below 256.
    b[12] = static_cast<uint8_t>(w);
    b[14] = static_cast<uint8_t>(h);
    b[16] = 24;
    for (int i = 0; i < w * h; ++i)
    {
        // Run-length coding puts a packet byte in front of each pixel, which makes 4 bytes a pixel
        // where the plain form has 3.
        if (rle)
            b.push_back(0);  // a raw packet of one pixel
        b.push_back(static_cast<uint8_t>(i));
        b.push_back(static_cast<uint8_t>(2 * i));
        b.push_back(static_cast<uint8_t>(3 * i));
    }
    return b;
}

// Two inputs that once cost gigabytes: a 50-byte TGA whose header claims 20000 x 20000 pixels (1.6 GB,
// ten seconds and more of decoding), and a PNG whose IDAT chunk claims 1 GiB. Both are refused at once
// with a log line, before stb_image reserves anything.
TEST_F(ImageTest, HeadersClaimingMoreThanTheFileHoldsAreRefused)
{
    const Bytes tga = HugeTga();
    ASSERT_EQ(tga.size(), 50u);
    const uint8_t rgb[12] = {};
    Zek::TPodArray<uint8_t> encoded;
    ASSERT_TRUE(Image_EncodePng(rgb, PF_888, 2, 2, false, encoded));
    Bytes png(encoded.GetData(), encoded.GetData() + encoded.Count());
    // A chunk in front of the picture's own data: IDAT, 1 GiB, and only a few bytes of it present.
    const uint8_t idat[16] = {0x40, 0, 0, 0, 'I', 'D', 'A', 'T', 1, 2, 3, 4, 5, 6, 7, 8};
    // The signature has 8 bytes and the header chunk 25: length, name, 13 bytes of data and a
    // checksum. Offset 33 is thus the first place where another chunk may stand.
    png.insert(png.begin() + 33, idat, idat + sizeof(idat));

    int32_t w, h, channels, format;
    EXPECT_EQ(Image_DecodeWithStb(tga.data(), static_cast<int32_t>(tga.size()), &w, &h, &channels, &format, false,
                                  "huge.tga"),
              nullptr);
    EXPECT_EQ(Image_DecodeWithStb(png.data(), static_cast<int32_t>(png.size()), &w, &h, &channels, &format, false,
                                  "claim.png"),
              nullptr);
    // Refused from their headers: the lines name what the headers claim.
    EXPECT_NE(LogText().find("Image 'huge.tga' claims 20000 x 20000 pixels"), std::string::npos) << LogText();
    EXPECT_NE(LogText().find("Image 'claim.png' has a chunk larger than the file"), std::string::npos) << LogText();

    // Small genuine pictures of both kinds still decode.
    for (bool rle : {false, true})
    {
        // Shows that the checks on claimed sizes do not refuse an honest file, for either way of
        // storing the pixels.
        const Bytes small = SmallTga(rle, 3, 2);
        uint8_t* pixels = Image_DecodeWithStb(small.data(), static_cast<int32_t>(small.size()), &w, &h, &channels,
                                              &format, false, "small.tga");
        ASSERT_NE(pixels, nullptr) << rle;
        EXPECT_EQ(w * h, 6);
        std::free(pixels);
    }
}

// Mutated PNG and TGA files (fixed seed) decode or are refused: nothing is read outside the data and no
// picture comes out larger than the file can describe.
TEST_F(ImageTest, FuzzMutatedPngAndTgaDecodeOrAreRefused)
{
    uint8_t pixels[4 * 4 * 4];
    for (size_t i = 0; i < sizeof(pixels); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7);
    std::vector<Bytes> seeds;
    // The casts give the list a single element type.
    for (int format : {int(PF_888), int(PF_8888), int(PF_RG8), int(PF_R8)})
    {
        Zek::TPodArray<uint8_t> png;
        ASSERT_TRUE(Image_EncodePng(pixels, format, 4, 4, false, png));
        seeds.emplace_back(png.GetData(), png.GetData() + png.Count());
    }
    seeds.push_back(SmallTga(false, 4, 4));
    seeds.push_back(SmallTga(true, 4, 4));
    seeds.push_back(HugeTga());
    // The chunk names are handed to the mutator as words, next to the fixed seed.
    zeltest::Mutator mutator(1234, {"IDAT", "IHDR", "IEND", "PLTE", "tRNS"});
    int decoded = 0;
    for (const Bytes& seed : seeds)
        for (int i = 0; i < zeltest::FuzzCount(500); ++i)
        {
            const Bytes bytes = mutator.Mutate(seed);
            int32_t w = 0, h = 0, channels = 0, format = 0;
            uint8_t* out = Image_DecodeWithStb(bytes.data(), static_cast<int32_t>(bytes.size()), &w, &h, &channels,
                                               &format, i % 2 == 0, "fuzz");
            // A refusal is a valid outcome for a changed file, so just the accepted ones are
            // checked further.
            if (!out)
                continue;
            ++decoded;
            // The limit grows with the file but is never below 65536 pixels. A file of 50 bytes
            // may give 50 x 8256 = 412800. The product is formed in 64 bits so that it cannot
            // overflow.
            EXPECT_LE(static_cast<int64_t>(w) * h, std::max<int64_t>(65536, static_cast<int64_t>(bytes.size()) * 8256));
            std::free(out);
        }
    // Without this the test would also pass if every input were refused.
    EXPECT_GT(decoded, 0);
}

TEST_F(ImageTest, ParseMemoryFileTakesOverDecodedPixels)
{
    const uint8_t rgb[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Zek::TPodArray<uint8_t> png;
    ASSERT_TRUE(Image_EncodePng(rgb, PF_888, 2, 2, false, png));
    // Allocated with new[] because the file is told below that it owns the block and has to
    // release it that way.
    uint8_t* copy = new uint8_t[static_cast<size_t>(png.Count())];
    std::memcpy(copy, png.GetData(), static_cast<size_t>(png.Count()));
    Zek::CFile_Memory file;
    file.SetData("pic.png", copy, png.Count(), Zek::CFile_Memory::OWNED_NEW);
    TextureData data;
    ASSERT_TRUE(TextureData_Parse(data, file, false));
    EXPECT_EQ(data.format, PF_888);
    EXPECT_EQ(data.mipCount, 1);
    // The decoded pixels have replaced the PNG bytes as the file's contents, and its size is now
    // that of 2 x 2 x 3 bytes. The pixels belong to the file: data.pixels is valid while the file
    // holds them and must not be freed on its own.
    EXPECT_EQ(data.pixels, file.GetData());
    EXPECT_EQ(file.GetSize(), 12);
    EXPECT_EQ(std::memcmp(data.pixels, rgb, 12), 0);
    EXPECT_STREQ(file.GetName().GetBuffer(), "pic.png");
}

// ---------------------------------------------------------------------------------------------------------
// Pixels by use

// Pictures written with stb_image's own writer, for the formats the game reads that we have no writer of.
Bytes StbWritten(const char* kind, int w, int h)
{
    std::vector<uint8_t> grey(static_cast<size_t>(w) * static_cast<size_t>(h), 90);
    Bytes out;
    // stb's writer may hand over the file in several pieces, so each call appends to what is
    // already there.
    auto take = [](void* context, void* data, int size)
    {
        auto* bytes = static_cast<Bytes*>(context);
        bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    if (std::strcmp(kind, "jpeg") == 0)
        stbi_write_jpg_to_func(take, &out, w, h, 1, grey.data(), 50);
    else if (std::strcmp(kind, "bmp") == 0)
        stbi_write_bmp_to_func(take, &out, w, h, 1, grey.data());
    else if (std::strcmp(kind, "tga") == 0)
        stbi_write_tga_to_func(take, &out, w, h, 1, grey.data());
    else
    {
        // Kinds other than the three named above end up here and give a Radiance file, which is
        // written from floats.
        std::vector<float> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0.5f);
        stbi_write_hdr_to_func(take, &out, w, h, 3, rgb.data());
    }
    return out;
}

Bytes KtxOf(uint32_t w, uint32_t h)
{
    Ktx k;
    k.width = w;
    k.height = h;
    Bytes b = KtxHeader(k);
    // Sides are rounded up to whole blocks of 4 pixels. A picture of 1024 x 1025 has 256 x 257
    // blocks of 8 bytes, so one extra row of pixels costs a full row of blocks.
    AppendKtxLevel(b, ((w + 3) / 4) * ((h + 3) / 4) * 8, 1);
    return b;
}

Bytes DdsOf(uint32_t w, uint32_t h)
{
    Dds d;
    d.width = w;
    d.height = h;
    // The first factor is widened to size_t, so the product for large pictures is computed at that
    // width.
    return MakeDds(d, static_cast<size_t>((w + 3) / 4) * ((h + 3) / 4) * 8);
}

Bytes PvrOf(uint32_t w, uint32_t h)
{
    Pvr p;
    p.width = w;
    p.height = h;
    // At 4 bits a pixel, two pixels share a byte.
    return MakePvr(p, static_cast<size_t>(w) * h / 2);
}

// Every kind of picture the game reads, for each use, at the use's cap and one row of pixels over it: at the
// cap it is read, over it refused from its header, with a line naming it, its size and the use's cap. The
// texture's rows over the cap take no time: nothing is decoded. (An 8192 x 8192 PNG of 261 KB admitted as a
// thumbnail cost 5.6 s and 515 MB.)
TEST_F(ImageTest, EachKindOfPictureIsReadAtItsUsesCapAndRefusedOneRowOver)
{
    // The caps count pixels and not sides: 1048576 for a thumbnail and 67108864 for a texture. The
    // cases below use the square that meets each cap exactly.
    EXPECT_EQ(Image_MaxPixels(IMAGE_THUMBNAIL), 1024 * 1024);
    EXPECT_EQ(Image_MaxPixels(IMAGE_TEXTURE), 8192 * 8192);
    struct Case
    {
        const char* kind;
        int use;
        // A plain function pointer. Lambdas without captures convert to it, and the test compares
        // it with DdsOf to recognise the DDS cases.
        Bytes (*make)(uint32_t w, uint32_t h);
        uint32_t side;  // the square at the cap; one row more is over it
    };
    const Case cases[] = {
        {"png", IMAGE_THUMBNAIL, [](uint32_t w, uint32_t h) { return FlatPng(w, h); }, 1024},
        {"jpeg", IMAGE_THUMBNAIL, [](uint32_t w, uint32_t h) { return StbWritten("jpeg", int(w), int(h)); }, 1024},
        {"bmp", IMAGE_THUMBNAIL, [](uint32_t w, uint32_t h) { return StbWritten("bmp", int(w), int(h)); }, 1024},
        {"tga", IMAGE_THUMBNAIL, [](uint32_t w, uint32_t h) { return StbWritten("tga", int(w), int(h)); }, 1024},
        {"hdr", IMAGE_THUMBNAIL, [](uint32_t w, uint32_t h) { return StbWritten("hdr", int(w), int(h)); }, 1024},
        {"dds", IMAGE_THUMBNAIL, DdsOf, 1024},
        {"ktx", IMAGE_THUMBNAIL, KtxOf, 1024},
        {"pvr", IMAGE_THUMBNAIL, PvrOf, 1024},
        {"png", IMAGE_TEXTURE, [](uint32_t w, uint32_t h) { return FlatPng(w, h); }, 8192},
        {"dds", IMAGE_TEXTURE, DdsOf, 8192},
    };
    for (const Case& c : cases)
    {
        for (bool over : {false, true})
        {
            // One more row is the smallest step over the cap at this width: 1024 x 1025 is 1049600
            // pixels, 1024 more than a thumbnail may have.
            const uint32_t w = c.side, h = c.side + (over ? 1 : 0);
            const std::string name = std::string(c.kind) + "_" + std::to_string(w) + "x" + std::to_string(h);
            SCOPED_TRACE(name + (c.use == IMAGE_THUMBNAIL ? " as a thumbnail" : " as a texture"));
            // A DDS one row over is refused from its header: the data is not needed to say so.
            Bytes bytes = over && c.make == DdsOf ? MakeDds([&] { Dds d; d.width = w; d.height = h; return d; }(), 0)
                                                  : c.make(w, h);
            ASSERT_FALSE(bytes.empty());
            Zek::CFile_Memory file;
            // The vector keeps its bytes and the file must not free them, so the vector has to
            // outlive the file, as its earlier declaration ensures.
            file.SetData(name.c_str(), bytes.data(), static_cast<int>(bytes.size()), Zek::CFile_Memory::NOT_OWNED);
            TextureData data;
            // Started again for each case, so that the text searched below is about this picture.
            mLog.Start();
            const bool read = TextureData_Parse(data, file, false, c.use);
            EXPECT_EQ(read, !over) << LogText();
            if (read)
            {
                EXPECT_EQ(data.width, int32_t(w));
                EXPECT_EQ(data.height, int32_t(h));
            }
            const std::string line = "Image '" + name + "' claims " + std::to_string(w) + " x " + std::to_string(h) +
                                     " pixels (" + std::to_string(int64_t(w) * h) + " in all), more than the " +
                                     std::to_string(Image_MaxPixels(c.use)) + " a " +
                                     (c.use == IMAGE_THUMBNAIL ? "thumbnail" : "texture") + " may have";
            // Checked both ways: the line has to appear for a refused picture and must be absent
            // for one that was read. For the first case it reads "claims 1024 x 1025 pixels
            // (1049600 in all), more than the 1048576 a thumbnail may have".
            EXPECT_EQ(LogText().find(line) != std::string::npos, over) << LogText();
        }
    }
}

// A PNG's data is inflated no further than its header's pixels can need: a small header over data that
// unpacks to far more (a few KB of file) is refused with a line before the memory is taken, as a thumbnail
// or a texture. Interlaced pictures, whose data is a little more than the rows', are read at the cap, and a
// few stray rows past the picture are tolerated as stb_image always did. (A 1 x 1 thumbnail whose 8 MB of
// data unpacked to 2 GB was decoded after taking the 2 GB.)
TEST_F(ImageTest, PngDataUnpacksNoFurtherThanItsPixelsNeed)
{
    // rowsPast is the number of rows packed into the data beyond those the header announces, and
    // read says whether the picture should still be decoded.
    struct Case
    {
        uint32_t side;
        uint64_t rowsPast;
        bool interlaced;
        int use;
        bool read;
    };
    // The first six cases hold at most two stray rows and are read. The others add 4194304 rows to
    // a picture of one pixel, or 65536 rows to one of 1024 x 1024, and are refused with and
    // without interlacing.
    const Case cases[] = {
        {1, 0, false, IMAGE_THUMBNAIL, true},
        {1, 0, true, IMAGE_THUMBNAIL, true},
        {5, 0, true, IMAGE_THUMBNAIL, true},
        {1024, 0, true, IMAGE_THUMBNAIL, true},
        {1024, 0, true, IMAGE_TEXTURE, true},
        {64, 2, false, IMAGE_THUMBNAIL, true},
        {1, 4u << 20, false, IMAGE_THUMBNAIL, false},
        {1, 4u << 20, true, IMAGE_TEXTURE, false},
        {1024, 64u << 10, false, IMAGE_THUMBNAIL, false},
        {1024, 64u << 10, true, IMAGE_TEXTURE, false},
    };
    for (const Case& c : cases)
    {
        const std::string name = "bomb_" + std::to_string(c.side) + "_" + std::to_string(c.rowsPast) +
                                 (c.interlaced ? "_interlaced" : "") + ".png";
        SCOPED_TRACE(name + (c.use == IMAGE_THUMBNAIL ? " as a thumbnail" : " as a texture"));
        const Bytes png = FlatPngOf(c.side, c.side, 77, c.rowsPast, c.interlaced);
        ASSERT_FALSE(png.empty());
        // The files themselves stay below 512 KB, so the length of a file gives no hint of how far
        // its data unpacks.
        ASSERT_LT(png.size(), 512u << 10);
        mLog.Start();
        int32_t w = 0, h = 0, channels = 0, format = 0;
        uint8_t* pixels = Image_DecodeWithStb(png.data(), static_cast<int32_t>(png.size()), &w, &h, &channels, &format,
                                              false, name.c_str(), c.use);
        EXPECT_EQ(pixels != nullptr, c.read) << LogText();
        if (pixels)
        {
            EXPECT_EQ(w, int32_t(c.side));
            // The last pixel is checked, since it is right only if the decoding ran to the end of
            // the picture. The index counts one byte a pixel.
            EXPECT_EQ(pixels[int64_t(w) * h - 1], 77);
        }
        // Also reached after a refusal, where the pointer is null and std::free does nothing.
        std::free(pixels);
        const std::string line = "Image '" + name + "' unpacks to more than the ";
        EXPECT_EQ(LogText().find(line) != std::string::npos, !c.read) << LogText();
    }
}

// With memory short (32 MB more than the test's own), a texture at its cap cannot be decoded: the decoder
// is refused its memory, the picture is refused and the game goes on to decode the next one.
TEST_F(ImageTest, UnderAMemoryLimitADecodeIsRefusedAndTheNextOneRead)
{
    if (!MemoryLimitWorks())
        GTEST_SKIP() << "a sanitizer's shadow memory takes the address space";
    // Both files are made before the limit is set, so the memory that building them takes does not
    // count against it.
    const Bytes big = FlatPng(8192, 8192);
    const Bytes small = FlatPng(64, 64, 200);
    // The decoded picture needs 8192 x 8192 bytes, or 64 MB, twice the 32 MB allowed. A status of
    // 0 means that the function ran to its end under the limit and returned true.
    const int status = RunWithMemoryLimit(32 << 20,
                                          [&]
                                          {
                                              int32_t w, h, channels, format;
                                              uint8_t* pixels =
                                                  Image_DecodeWithStb(big.data(), int32_t(big.size()), &w, &h,
                                                                      &channels, &format, false, "big.png");
                                              // If the large picture can be decoded the limit had
                                              // no effect, and that counts as a failure.
                                              if (pixels)
                                                  return false;
                                              pixels = Image_DecodeWithStb(small.data(), int32_t(small.size()), &w, &h,
                                                                           &channels, &format, false, "small.png");
                                              // The value 200 was chosen when the small file was
                                              // built, so it shows that the pixels are really
                                              // those of the second picture.
                                              const bool ok = pixels && w == 64 && pixels[0] == 200;
                                              std::free(pixels);
                                              return ok;
                                          });
    EXPECT_EQ(status, 0);
}

// ---------------------------------------------------------------------------------------------------------
// Streamer steps

class ImageStreamTest : public ImageTest
{
protected:
    std::string Write(const char* name, const Bytes& bytes) { return mScratch.Write(name, bytes); }
    ScratchDir mScratch{"zel_image_stream_"};
};

TEST_F(ImageStreamTest, ReadHeaderSkipsLevelsAboveTheLimit)
{
    Dds d;
    d.width = d.height = 16;
    d.mips = 5;  // 128 + 32 + 8 + 8 + 8 bytes
    const std::string path = Write("a.dds", MakeDds(d, 184));
    Zek::CFile file;
    ASSERT_TRUE(file.OpenForRead(path.c_str()));
    TextureData data;
    int32_t size = 0;
    // The third argument limits the side of the largest level. The 16 x 16 level is above 8, so
    // the picture is reported as 8 x 8 with the four levels that remain.
    EXPECT_EQ(TextureData_ReadHeader(data, file, 8, &size), TEXSTREAM_DDS);
    EXPECT_EQ(data.width, 8);
    EXPECT_EQ(data.mipCount, 4);
    EXPECT_EQ(size, 32 + 8 + 8 + 8);
    uint8_t first = 0;
    // The file is left standing at the first level that is wanted, 128 bytes into the data, so the
    // caller can read the reported size from there without seeking. The data starts at 1, so this
    // byte is 129.
    ASSERT_EQ(file.Read(&first, 1), 1);
    EXPECT_EQ(first, static_cast<uint8_t>(1 + 128));  // the first byte of the 8 x 8 level
}

TEST_F(ImageStreamTest, ReadHeaderRefusesShortAndHostileFiles)
{
    Dds d;
    d.mips = 4;
    Bytes cut = MakeDds(d, 0);
    // A header of 128 bytes cut to 60, with no pixels at all.
    cut.resize(60);
    Bytes pvr = MakePvr(Pvr(), 32);
    // Patched in after the file was built, so the claim is larger than the file. Added to the 52
    // bytes of the header it would pass the largest signed 32-bit number.
    Put32(pvr, 48, 0x7FFFFFF0);
    // Two files lack pixels, one lacks part of its header and one has a metadata size that cannot
    // be true. For all four the first step must report failure, before anyone reserves memory for
    // the size.
    const std::pair<const char*, Bytes> files[] = {
        {"short.dds", MakeDds(d, 40)},
        {"cut.dds", cut},
        {"meta.pvr", pvr},
        {"short.pvr", MakePvr(Pvr(), 16)},
    };
    for (const auto& f : files)
    {
        const std::string path = Write(f.first, f.second);
        Zek::CFile file;
        ASSERT_TRUE(file.OpenForRead(path.c_str()));
        TextureData data;
        int32_t size = 0;
        EXPECT_EQ(TextureData_ReadHeader(data, file, 0, &size), TEXSTREAM_FAILED) << f.first;
    }
}

TEST_F(ImageStreamTest, OtherImagesAreReadWholeAndDecodedInTheSecondStep)
{
    const uint8_t rgba[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Zek::TPodArray<uint8_t> png;
    ASSERT_TRUE(Image_EncodePng(rgba, PF_8888, 2, 2, false, png));
    const std::string path = Write("p.PNG", Bytes(png.begin(), png.end()));
    Zek::CFile file;
    ASSERT_TRUE(file.OpenForRead(path.c_str()));
    TextureData data;
    int32_t size = 0;
    // For files that need decoding, the first step just reports how many bytes to read, here the
    // whole file. No pixels exist until the second step. The upper-case extension is accepted too.
    ASSERT_EQ(TextureData_ReadHeader(data, file, 0, &size), TEXSTREAM_IMAGE);
    EXPECT_EQ(size, png.Count());
    // The caller passes in the bytes it has read. Here the encoded data still in memory takes
    // their place.
    EXPECT_TRUE(TextureData_DecodeStreamed(data, TEXSTREAM_IMAGE, png.GetData(), png.Count()));
    ASSERT_NE(data.pixels, nullptr);
    EXPECT_EQ(data.format, PF_8888);
    EXPECT_EQ(std::memcmp(data.pixels, rgba, 16), 0);
    // These pixels were allocated by the decoding step and belong to the caller.
    std::free(data.pixels);
    TextureData other;
    // A container has nothing to decode in the second step, so that kind is refused whatever the
    // bytes are.
    EXPECT_FALSE(TextureData_DecodeStreamed(other, TEXSTREAM_DDS, png.GetData(), png.Count()));
}

// ---------------------------------------------------------------------------------------------------------
// CImage

TEST_F(ImageStreamTest, CImageSavesAndLoadsPng)
{
    Zek::CImage image;
    image.Alloc(PF_888, 3, 2);
    ASSERT_NE(image.pixels, nullptr);
    // Three by two pixels with 3 bytes each make 18. The values run from 0 to 170, all different.
    for (int i = 0; i < 18; ++i)
        image.pixels[i] = static_cast<uint8_t>(i * 10);
    const std::string path = mScratch.File("cimage.png");
    ASSERT_TRUE(image.SavePng(path.c_str(), false));
    Zek::CImage loaded;
    ASSERT_TRUE(loaded.Load(path.c_str(), false));
    EXPECT_EQ(loaded.width, 3);
    EXPECT_EQ(loaded.height, 2);
    EXPECT_EQ(loaded.format, static_cast<uint32_t>(PF_888));
    EXPECT_EQ(std::memcmp(loaded.pixels, image.pixels, 18), 0);
    loaded.Free();
    // Free also resets the pointer and the size, so the same object can be used for another Load.
    EXPECT_EQ(loaded.pixels, nullptr);
    EXPECT_EQ(loaded.width, 0);
    EXPECT_FALSE(loaded.Load(mScratch.File("none.png").c_str(), false));
}

}  // namespace
