#pragma once
// The KX7 sensor's 20-byte frames: 'S', a type letter, 16 payload bytes, 'E' and a checksum that makes
// all 20 bytes add up to 0 modulo 256. Multi-byte values are little-endian.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

constexpr size_t kFrameSize = 20;

struct KX7Frame
{
    uint8_t bytes[kFrameSize] = {};
};

// Frame type letters.
constexpr uint8_t kFrameSync = 't';
constexpr uint8_t kFrameInfo = 'd';
constexpr uint8_t kFrameShotData = 's';
constexpr uint8_t kFrameSettings11 = 'o';
constexpr uint8_t kFrameSettings12 = 'n';
constexpr uint8_t kFrameSettings21 = 'O';
constexpr uint8_t kFrameSettings22 = 'N';

// A frame of the type with the payload (16 bytes; null for all zero), framed and checksummed.
KX7Frame MakeFrame(uint8_t type, const uint8_t* payload = nullptr);
// The checksum byte for the first 19 bytes.
uint8_t FrameChecksum(const uint8_t* bytes);

enum class FrameError
{
    None,
    Length,
    Start,
    End,
    Checksum
};
// Checks a received frame's length, start and end bytes and checksum.
FrameError CheckFrame(const uint8_t* data, size_t size);
const char* FrameErrorText(FrameError error);

// "SYNC", "INFO", ...; "UNKNOWN" for other letters.
const char* FrameTypeName(uint8_t type);
// "%02x" per byte.
std::string FrameHex(const uint8_t* data, size_t size);

KX7Frame BuildSyncFrame(const std::tm& localTime);
KX7Frame BuildInfoFrame();
// 'S', the letter, byte 2 = 1, zeros, 'E', checksum.
KX7Frame BuildAckFrame(uint8_t type);
// The acknowledgement of one SHOTDATA part.
KX7Frame BuildShotAckFrame(uint16_t shotId, uint8_t part);

// Settings record of SETTINGS_1_1 (sent) and SETTINGS_2_1 (received); flags say which fields are valid.
struct KX7Settings
{
    uint8_t flags = 0;
    uint8_t units = 0;           // 0x02, byte 5
    uint8_t carryOrTotal = 0;    // 0x80, byte 3
    uint8_t mode = 0;            // 0x01, byte 4
    float teeHeight = 0;         // 0x04, bytes 6-9
    float distanceToBall = 0;    // 0x08, bytes 10-13
    uint8_t targetDistance = 0;  // 0x10, byte 14
    uint8_t clubCode = 0;        // 0x20, byte 15
    uint16_t loftTimes10 = 0;    // 0x40, bytes 16-17

    // Logs the fields whose flag bits are set.
    void Print() const;
};

// The record carried by SETTINGS_1_2.
struct KX7Settings2
{
    uint8_t flags = 0;
    uint8_t language = 0;  // 0x01, byte 3
    uint8_t volume = 0;    // 0x02, byte 4
    float value3 = 0;      // 0x04, bytes 5-8
    float value4 = 0;      // 0x08, bytes 9-12
    uint8_t value5 = 0;    // 0x10, byte 13
    uint8_t value6 = 0;    // 0x20, byte 14
};

// Builders copy only the fields whose flag bits are set.
KX7Frame BuildSettings11Frame(const KX7Settings& settings);
KX7Frame BuildSettings12Frame(const KX7Settings2& settings);
// Reads every field of a SETTINGS_2_1 frame (20 bytes).
KX7Settings ReadSettingsFrame(const uint8_t* frame);

// The sensor's club code for a game club index (0-24; any other index gives 17, "I9").
int ClubCodeForIndex(int clubIndex);
// "W1" ... "LW"; "Unknown club" for other codes.
const char* ClubCodeName(int code);
// "<yd, mph, ft>" ...; null for unknown codes.
const char* UnitsName(int code);

uint16_t ReadU16(const uint8_t* bytes);
int16_t ReadI16(const uint8_t* bytes);
float ReadF32(const uint8_t* bytes);
void WriteU16(uint8_t* bytes, uint16_t value);
void WriteF32(uint8_t* bytes, float value);
