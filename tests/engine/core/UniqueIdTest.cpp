/*
 * Checks that a 64-bit id survives the trip through 16 lower-case hex digits, that a default id is
 * zero, and that short, empty or null text parses to the null id.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/UniqueId.h"

using namespace Zek;

TEST(UniqueId, HexRoundTrip)
{
    const UniqueId id(0x0123456789abcdefull);
    // Room for 16 digits and the terminator, which ToHex leaves out of its result.
    char text[17];
    EXPECT_EQ(id.ToHex(text), 16);
    EXPECT_STREQ(text, "0123456789abcdef");
    EXPECT_EQ(UniqueId::FromHex("0123456789abcdef"), id);
    EXPECT_STREQ(id.ToString().GetBuffer(), "0123456789abcdef");
    EXPECT_EQ(UniqueId::FromHex("ffffffffffffffff").value, ~0ull);
}

TEST(UniqueId, NullAndGenerate)
{
    EXPECT_EQ(UniqueId().value, 0u);
    EXPECT_TRUE(UniqueId::Null.IsNull());
    // Two draws of 64 random bits coinciding would point at a broken source.
    EXPECT_NE(UniqueId::Generate(), UniqueId::Generate());
}

TEST(UniqueId, ShortTextGivesNull)
{
    EXPECT_TRUE(UniqueId::FromHex("0123").IsNull());
    EXPECT_TRUE(UniqueId::FromHex("").IsNull());
    EXPECT_TRUE(UniqueId::FromHex(nullptr).IsNull());
}
