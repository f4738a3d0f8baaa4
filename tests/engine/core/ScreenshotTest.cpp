/*
 * Writes a tiny two-colour image through Screenshot_WritePng, then reads the file back and takes
 * it apart without a PNG library. The chunks are walked in file order, their checksums verified
 * and the IDAT data collected, and zlib unpacks it so that single pixel bytes can be checked. A
 * second test covers arguments and paths that must be refused.
 */
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <zlib.h>

namespace
{

// PNG integers are big-endian. The uint8_t cast stops bytes of 0x80 and above from being
// sign-extended.
uint32_t U32(const std::string& s, size_t p)
{
    return (uint32_t(uint8_t(s[p])) << 24) | (uint32_t(uint8_t(s[p + 1])) << 16) | (uint32_t(uint8_t(s[p + 2])) << 8) |
           uint32_t(uint8_t(s[p + 3]));
}

TEST(Screenshot, WritesAPngWhoseRowsComeBackFlipped)
{
    const int w = 3, h = 2;
    // Bottom row red, top row blue, as OpenGL reads them.
    std::vector<uint8_t> rows = {255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255};
    // mkdtemp overwrites the X characters in place, so this must be a writable array.
    char folder[] = "/tmp/zel_shot_testXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // Nothing has created "sub" yet, so the writer has to.
    const std::string path = std::string(folder) + "/sub/shot.png";
    ASSERT_TRUE(Screenshot_WritePng(path.c_str(), w, h, rows.data(), true));

    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string file = ss.str();
    ASSERT_GT(file.size(), 8u);
    EXPECT_EQ(file.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    std::string idat;
    bool sawEnd = false;
    for (size_t p = 8; p + 12 <= file.size();)
    {
        const uint32_t length = U32(file, p);
        const std::string type = file.substr(p + 4, 4);
        // The checksum covers the type and the data, but not the length field.
        EXPECT_EQ(U32(file, p + 8 + length), crc32(0, reinterpret_cast<const Bytef*>(file.data() + p + 4), length + 4))
            << type;
        if (type == "IHDR")
        {
            EXPECT_EQ(U32(file, p + 8), 3u);
            EXPECT_EQ(U32(file, p + 12), 2u);
            EXPECT_EQ(file[p + 16], 8);
            EXPECT_EQ(file[p + 17], 2);
        }
        if (type == "IDAT")
            idat += file.substr(p + 8, length);
        sawEnd |= type == "IEND";
        // Length, type and checksum take 4 bytes each.
        p += 12 + length;
    }
    EXPECT_TRUE(sawEnd);
    std::vector<uint8_t> raw(64);
    uLongf size = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()), Z_OK);
    // One filter byte precedes each row: (3 * 3 + 1) * 2 = 20 bytes.
    ASSERT_EQ(size, uLongf((w * 3 + 1) * h));
    EXPECT_EQ(raw[0], 0);   // no filter
    EXPECT_EQ(raw[3], 255); // first file row: blue (the top)
    EXPECT_EQ(raw[w * 3 + 2], 255); // second file row (after its filter byte): red
    std::remove(path.c_str());
}

TEST(Screenshot, RefusesWhatCannotBeWritten)
{
    const uint8_t pixel[3] = {1, 2, 3};
    EXPECT_FALSE(Screenshot_WritePng("/proc/zel_cannot/shot.png", 1, 1, pixel, false));
    EXPECT_FALSE(Screenshot_WritePng("/tmp/x.png", 0, 1, pixel, false));
    EXPECT_FALSE(Screenshot_WritePng(nullptr, 1, 1, pixel, false));
}

} // namespace
