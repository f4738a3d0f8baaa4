/*
 * Checks the framing of the UDP text protocol by encoding texts, damaging single bytes and
 * decoding the result. A frame is two fixed head bytes, a check byte, a little-endian 16-bit
 * length and the payload. Decoding reports a status for the fault it finds and otherwise returns
 * the text, so the tests compare the status before they rely on the text.
 */
#include "trelink/UdpFrame.h"

#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cstring>

// Keeps the library's log file of a test run out of the user's Documents folder.
static const std::string& gDocumentsFolder = ScratchEnvFolder("XDG_DOCUMENTS_DIR", "trelink-test-documents-");

using namespace trlk;

namespace
{

// Passes the size explicitly, so a NUL inside the string is framed like any other character.
std::vector<uint8_t> Frame(const std::string& text)
{
    return EncodeUdpFrame(text.data(), static_cast<int>(text.size()));
}

UdpFrameResult Decode(const std::vector<uint8_t>& bytes)
{
    return DecodeUdpFrame(bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace

TEST(TrelinkUdpFrame, HeartbeatHasTheSensorsExactBytes)
{
    // The check byte starts at 0xEF and is XORed with the payload: 0x4F, 0x4B, 0x0D and 0x0A
    // together give 0x03, and 0xEF ^ 0x03 is 0xEC. The length bytes 04 00 do not enter into it.
    const std::vector<uint8_t> expected = {0xAA, 0x55, 0xEC, 0x04, 0x00, 0x4F, 0x4B, 0x0D, 0x0A};
    EXPECT_EQ(Frame("OK\r\n"), expected);
}

TEST(TrelinkUdpFrame, RoundTripKeepsTheText)
{
    for (const std::string& text :
         std::vector<std::string>{"OK\r\n", "Data1:incline:12.5,azimuth:-1.5,speed:60.0\r\n", std::string(250, 'x')})
    {
        const UdpFrameResult result = Decode(Frame(text));
        ASSERT_EQ(result.status, UdpFrameStatus::Ok) << text;
        EXPECT_EQ(result.text, text);
        EXPECT_EQ(result.length, static_cast<int>(text.size()));
    }
}

TEST(TrelinkUdpFrame, EncodeRefusesNoTextAndOverlongText)
{
    EXPECT_TRUE(EncodeUdpFrame(nullptr, 4).empty());
    EXPECT_TRUE(EncodeUdpFrame("OK", 0).empty());
    EXPECT_TRUE(EncodeUdpFrame("OK", -1).empty());
    const std::string tooLong(251, 'x');
    EXPECT_TRUE(Frame(tooLong).empty());
    // 250 is the longest payload accepted; with the five bytes in front of it the frame is 255
    // bytes long.
    EXPECT_EQ(Frame(std::string(250, 'x')).size(), 255u);
}

TEST(TrelinkUdpFrame, BadDatagramsAreDropped)
{
    const std::vector<uint8_t> good = Frame("OK\r\n");
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        UdpFrameStatus status;
    };
    // Replaces one byte of a valid frame without recomputing the check, so each case differs from
    // a good frame in a single place.
    auto with = [&](size_t index, uint8_t value)
    {
        std::vector<uint8_t> bytes = good;
        bytes[index] = value;
        return bytes;
    };
    // The length cases claim 5 bytes where 4 follow, and 0x8004, which is negative as a signed
    // 16-bit number. Both must be refused before the payload is read by that length.
    const Case cases[] = {
        {"four bytes", {0xAA, 0x55, 0xEF, 0x00}, UdpFrameStatus::TooShort},
        {"empty", {}, UdpFrameStatus::TooShort},
        {"head 0", with(0, 0xAB), UdpFrameStatus::BadHead0},
        {"head 1", with(1, 0x54), UdpFrameStatus::BadHead1},
        {"check one bit off", with(2, good[2] ^ 0x01), UdpFrameStatus::BadCheck},
        {"payload one bit off", with(6, good[6] ^ 0x10), UdpFrameStatus::BadCheck},
        {"length past the data", with(3, 0x05), UdpFrameStatus::BadLength},
        {"negative length", with(4, 0x80), UdpFrameStatus::BadLength},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.bytes).status, c.status) << c.name;
}

TEST(TrelinkUdpFrame, CheckErrorReportsBothCheckBytes)
{
    std::vector<uint8_t> bytes = Frame("OK\r\n");
    bytes[2] ^= 0x01;
    const UdpFrameResult result = Decode(bytes);
    EXPECT_EQ(result.check, 0xED);
    EXPECT_EQ(result.computedCheck, 0xEC);
}

TEST(TrelinkUdpFrame, EmptyPayloadIsValidWithTheStartCheck)
{
    // With no payload to XOR in, the check byte keeps its start value 0xEF.
    const std::vector<uint8_t> bytes = {0xAA, 0x55, 0xEF, 0x00, 0x00};
    const UdpFrameResult result = Decode(bytes);
    EXPECT_EQ(result.status, UdpFrameStatus::Ok);
    EXPECT_EQ(result.text, "");
}

TEST(TrelinkUdpFrame, NulInPayloadIsCheckedButEndsTheText)
{
    // The length 9 must be given, because the constructor would otherwise stop at the NUL after
    // "OK". The check runs over all nine bytes while the returned text ends after two.
    const std::string payload("OK\0Enable", 9);
    const std::vector<uint8_t> bytes = EncodeUdpFrame(payload.data(), static_cast<int>(payload.size()));
    const UdpFrameResult result = Decode(bytes);
    ASSERT_EQ(result.status, UdpFrameStatus::Ok);
    EXPECT_EQ(result.length, 9);
    EXPECT_EQ(result.text, "OK");
}

TEST(TrelinkUdpFrame, TrailingBytesAfterThePayloadAreIgnored)
{
    std::vector<uint8_t> bytes = Frame("OK\r\n");
    bytes.push_back(0);
    bytes.push_back(0);
    const UdpFrameResult result = Decode(bytes);
    ASSERT_EQ(result.status, UdpFrameStatus::Ok);
    EXPECT_EQ(result.text, "OK\r\n");
}
