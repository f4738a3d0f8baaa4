/*
 * Builds 20-byte frames in a byte vector and returns them as a ByteArray. ShotPart lays out the
 * payload for one part of a shot and passes it to SensorFrame, which adds the framing bytes and
 * the checksum; other answers are made by calling SensorFrame directly. Hex turns a frame into
 * text for comparing.
 */
#pragma once
// KX7 frames as the sensor sends them (answers and the five parts of a shot), for the plug-in's peer
// tests on either Bluetooth platform.

#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Types.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace KX7SensorFrames
{

// Writes the low byte first whatever the host's byte order: 27.0f is 0x41d80000 and becomes 00 00
// d8 41. The vector must already reach offset + 4.
inline void PutF32(std::vector<uint8_t>& bytes, size_t offset, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i)
    {
        bytes[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
}

// 'S', type, payload at bytes 2-17, 'E', checksum.
inline SimpleBLE::ByteArray SensorFrame(char type, std::vector<uint8_t> bytes)
{
    // Shorter input is padded and longer input cut. Bytes 0, 1, 18 and 19 are overwritten whatever
    // the caller put there.
    bytes.resize(20, 0);
    bytes[0] = 'S';
    bytes[1] = static_cast<uint8_t>(type);
    bytes[18] = 'E';
    uint8_t sum = 0;
    for (int i = 0; i < 19; ++i)
    {
        sum = static_cast<uint8_t>(sum + bytes[i]);
    }
    bytes[19] = static_cast<uint8_t>(-sum);
    return SimpleBLE::ByteArray(bytes.begin(), bytes.end());
}

// Tests fill this by position, so reordering the floats would change their shots without a compile
// error.
struct ShotValues
{
    uint16_t id;
    float ballSpeed, clubSpeed, launchAngle, spin, apex, launchDirection, tilt;
};

inline SimpleBLE::ByteArray ShotPart(const ShotValues& shot, int part)
{
    std::vector<uint8_t> b(20, 0);
    b[2] = static_cast<uint8_t>(shot.id & 0xff);
    b[3] = static_cast<uint8_t>(shot.id >> 8);
    b[4] = static_cast<uint8_t>(part);
    switch (part)
    {
    case 1:
        b[5] = 26, b[6] = 12, b[7] = 13, b[8] = 14, b[9] = 30, b[10] = 5;  // date and time
        b[11] = 0, b[12] = 13;                                             // mode, club
        PutF32(b, 13, 27.0f);                                              // loft
        break;
    case 2:
        PutF32(b, 5, 1013.0f);
        PutF32(b, 9, 21.5f);
        PutF32(b, 13, shot.ballSpeed);
        break;
    case 3:
        PutF32(b, 5, shot.clubSpeed);
        PutF32(b, 9, shot.launchAngle);
        PutF32(b, 13, 150.0f);  // carry
        break;
    case 4:
        PutF32(b, 5, 165.0f);  // total
        PutF32(b, 9, shot.apex);
        PutF32(b, 13, shot.spin);
        break;
    case 5:
        PutF32(b, 5, shot.launchDirection);
        PutF32(b, 9, shot.tilt);
        b[13] = 0x10, b[15] = 0x20, b[17] = 3;
        break;
    // Another part number still gives a well-formed frame, holding just the id and that number.
    default:
        break;
    }
    return SensorFrame('s', b);
}

inline std::string Hex(const SimpleBLE::ByteArray& bytes)
{
    std::string text;
    char digits[3];
    // unsigned char keeps a byte such as 0xac from sign-extending to ffffffac, which the
    // three-byte buffer would cut to ff.
    for (unsigned char byte : bytes)
    {
        std::snprintf(digits, sizeof(digits), "%02x", byte);
        text += digits;
    }
    return text;
}

}  // namespace KX7SensorFrames
