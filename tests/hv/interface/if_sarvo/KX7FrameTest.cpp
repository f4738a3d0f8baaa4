/*
 * Pins the 20-byte KX7 frame layout from both sides. Frames from the builders are compared as hex
 * text with fixed strings, and fixed strings are turned back into bytes for CheckFrame and
 * ReadSettingsFrame. Two local helpers convert between bytes and hex, so byte n of a frame sits at
 * characters 2n and 2n+1. The club, frame type and units lookups are checked at their edges too.
 */
#include "hv/interface/if_sarvo/KX7Frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

std::string Hex(const KX7Frame& frame)
{
    return FrameHex(frame.bytes, kFrameSize);
}

// Takes two digits at a time: an odd last digit is left out, and an empty string gives an empty
// vector. std::stoi throws when a pair holds no number.
std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
    {
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Frames whose bytes are fixed by the sensor's protocol.
TEST(KX7FrameTest, GoldenFramesEncodeExactly)
{
    // The last byte makes all twenty add up to 0 modulo 256: 0x53 + 0x64 + 0x45 is 0xfc, which
    // leaves 0x04.
    EXPECT_EQ(Hex(BuildInfoFrame()), "5364" + std::string(32, '0') + "4504");

    KX7Settings club;
    club.flags = 0x20;
    club.clubCode = static_cast<uint8_t>(ClubCodeForIndex(15));
    EXPECT_EQ(Hex(BuildSettings11Frame(club)), "536f200000000000000000000000000d000045cc");

    KX7Settings2 after_info;
    after_info.flags = 0x30;
    after_info.value5 = 2;
    after_info.value6 = 1;
    EXPECT_EQ(Hex(BuildSettings12Frame(after_info)), "536e3000000000000000000000020100000045c7");

    // The shot id goes out low byte first, so 0x1234 is written as 34 12; the part number follows
    // it.
    EXPECT_EQ(Hex(BuildShotAckFrame(0x1234, 3)), "53733412030000000000000000000000000045ac");
    EXPECT_EQ(Hex(BuildAckFrame('O')), "534f010000000000000000000000000000004518");
}

TEST(KX7FrameTest, GoldenFramesDecodeAsGood)
{
    for (const char* hex : {"53640000000000000000000000000000000045"
                            "04",
                            "536f200000000000000000000000000d000045cc", "536e3000000000000000000000020100000045c7",
                            "53733412030000000000000000000000000045ac"})
    {
        const std::vector<uint8_t> bytes = FromHex(hex);
        EXPECT_EQ(CheckFrame(bytes.data(), bytes.size()), FrameError::None) << hex;
    }
    const std::vector<uint8_t> settings = FromHex("536f200000000000000000000000000d000045cc");
    EXPECT_EQ(ReadSettingsFrame(settings.data()).clubCode, 13);
    EXPECT_STREQ(ClubCodeName(13), "I5");
}

TEST(KX7FrameTest, SyncFrameCarriesLocalTime)
{
    std::tm time{};
    time.tm_year = 2026 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 13;
    time.tm_hour = 14;
    time.tm_min = 5;
    time.tm_sec = 59;
    // A tm counts years from 1900 and months from 0, but the frame holds the real numbers: 2026 as
    // ea 07 and December as 0c.
    const KX7Frame frame = BuildSyncFrame(time);
    EXPECT_EQ(Hex(frame).substr(0, 18), "5374ea070c0d0e053b");
    EXPECT_EQ(CheckFrame(frame.bytes, kFrameSize), FrameError::None);
}

TEST(KX7FrameTest, BadFramesAreRecognised)
{
    const std::vector<uint8_t> good = FromHex("53733412030000000000000000000000000045ac");
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        FrameError expected;
    };
    std::vector<uint8_t> bad_checksum = good;
    bad_checksum[19] ^= 0x01;
    std::vector<uint8_t> bad_payload = good;
    bad_payload[7] = 0x40;  // a changed payload byte breaks the sum
    std::vector<uint8_t> bad_start = good;
    bad_start[0] = 'T';
    // With the sum recomputed, the start byte is the one thing wrong, so the result can't be put
    // down to the checksum.
    bad_start[19] = FrameChecksum(bad_start.data());
    std::vector<uint8_t> bad_end = good;
    bad_end[18] = 'F';
    bad_end[19] = FrameChecksum(bad_end.data());
    const std::vector<Case> cases = {
        {"short", std::vector<uint8_t>(good.begin(), good.begin() + 19), FrameError::Length},
        {"empty", {}, FrameError::Length},
        {"long",
         [&]
         {
             auto b = good;
             b.push_back(0);
             return b;
         }(),
         FrameError::Length},
        {"checksum", bad_checksum, FrameError::Checksum},
        {"payload", bad_payload, FrameError::Checksum},
        {"start", bad_start, FrameError::Start},
        {"end", bad_end, FrameError::End},
    };
    for (const Case& c : cases)
    {
        // The empty vector may hand over a null pointer with size 0, so the length must be judged
        // before a byte is read.
        EXPECT_EQ(CheckFrame(c.bytes.data(), c.bytes.size()), c.expected) << c.name;
    }
}

TEST(KX7FrameTest, SettingsBuilderCopiesOnlyFlaggedFields)
{
    KX7Settings settings;
    settings.flags = 0x40 | 0x04;
    settings.units = 3;          // not flagged: stays zero
    settings.clubCode = 9;       // not flagged
    settings.teeHeight = 1.0f;   // 0000803f
    settings.loftTimes10 = 105;  // 6900
    const KX7Frame frame = BuildSettings11Frame(settings);
    // 36 characters are the 18 bytes before the end mark and the checksum, which CheckFrame covers
    // below. 105 is 0x0069, sent as 69 00.
    EXPECT_EQ(Hex(frame).substr(0, 36), "536f44000000"
                                        "0000803f"
                                        "00000000"
                                        "0000"
                                        "6900");
    EXPECT_EQ(CheckFrame(frame.bytes, kFrameSize), FrameError::None);

    const KX7Settings read = ReadSettingsFrame(frame.bytes);
    EXPECT_FLOAT_EQ(read.teeHeight, 1.0f);
    EXPECT_EQ(read.loftTimes10, 105);
    EXPECT_EQ(read.units, 0);
}

TEST(KX7FrameTest, ClubCodesFollowTheSensorTable)
{
    // Several indices share a code, such as 5, 6 and 7 with code 5, so a code can't be turned back
    // into one index. Codes 4, 9 and 10 do not occur.
    const int expected[25] = {0, 1, 1, 2, 3, 5, 5, 5, 6, 7, 8, 11, 11, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 0};
    for (int index = 0; index < 25; ++index)
    {
        EXPECT_EQ(ClubCodeForIndex(index), expected[index]) << index;
    }
    // Out of range on either side falls back to 17, which is also the code of index 19.
    EXPECT_EQ(ClubCodeForIndex(-1), 17);
    EXPECT_EQ(ClubCodeForIndex(25), 17);
    EXPECT_STREQ(ClubCodeName(0), "W1");
    EXPECT_STREQ(ClubCodeName(21), "LW");
    EXPECT_STREQ(ClubCodeName(22), "Unknown club");
    EXPECT_STREQ(FrameTypeName('N'), "SETTINGS_2_2");
    EXPECT_STREQ(FrameTypeName('x'), "UNKNOWN");
    // Unlike the name lookups above, this gives null for a value it doesn't know, so test the
    // result before printing it.
    EXPECT_EQ(UnitsName(6), nullptr);
}

}  // namespace
