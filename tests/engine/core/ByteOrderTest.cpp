// The fixed byte orders of the file formats, whatever the machine's own, and the bounds of the cursor.

#include "engine/core/ByteOrder.h"

#include <gtest/gtest.h>

using namespace Zek;

TEST(ByteOrder, ValuesRoundTripInTheirOrder)
{
    uint8_t b[8] = {};
    WriteLE32(b, 0x11223344u);
    EXPECT_EQ(b[0], 0x44);
    EXPECT_EQ(b[3], 0x11);
    EXPECT_EQ(ReadLE32(b), 0x11223344u);
    // The buffer holds 44 33 22 11, so its first two bytes read low byte first give 0x3344.
    EXPECT_EQ(ReadLE16(b), 0x3344);
    WriteBE32(b, 0x11223344u);
    EXPECT_EQ(b[0], 0x11);
    EXPECT_EQ(ReadBE32(b), 0x11223344u);
    // The bytes are now 11 22 33 44, so the low half starts at offset 2.
    EXPECT_EQ(ReadBE16(b + 2), 0x3344);
    WriteLE64(b, 0x0102030405060708ull);
    EXPECT_EQ(b[0], 0x08);
    EXPECT_EQ(ReadLE64(b), 0x0102030405060708ull);
    WriteLEI32(b, -2);
    EXPECT_EQ(ReadLEI32(b), -2);
    // -2 is stored as FE FF FF FF.
    EXPECT_EQ(b[3], 0xFF);
    WriteLEF32(b, 1.5f);
    EXPECT_EQ(ReadLE32(b), 0x3FC00000u);
    EXPECT_EQ(ReadLEF32(b), 1.5f);
    WriteLE16(b, 0xBEEF);
    EXPECT_EQ(b[0], 0xEF);
    EXPECT_EQ(ReadLE16(b), 0xBEEF);
}

TEST(ByteOrder, CursorRefusesToReadPastTheEnd)
{
    const uint8_t data[6] = {1, 0, 0, 0, 2, 0};
    ByteCursor in(data, sizeof(data));
    int32_t v = 0;
    ASSERT_TRUE(in.ReadI32(v));
    EXPECT_EQ(v, 1);
    uint32_t u = 7;
    // Two bytes are left, too few for this read. It fails without touching u or the position, so
    // the 16-bit read after it still gets them.
    EXPECT_FALSE(in.ReadU32(u));
    EXPECT_EQ(u, 7u);
    EXPECT_EQ(in.pos, 4);
    uint16_t s = 0;
    EXPECT_TRUE(in.ReadU16(s));
    EXPECT_EQ(s, 2);
    EXPECT_FALSE(in.Has(1));
    EXPECT_FALSE(in.Skip(1));
    EXPECT_FALSE(in.Has(-1));
    // A negative size counts as no data.
    ByteCursor negative(data, -5);
    EXPECT_EQ(negative.Left(), 0);
}
