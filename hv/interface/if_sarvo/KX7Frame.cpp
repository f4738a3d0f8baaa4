/*
 * Converts between values and the 20-byte frames exchanged with the KX7 sensor, and supplies the
 * texts for logging them. A frame is an S, a type byte, 16 payload bytes, an E and a checksum,
 * with numbers stored low byte first on any host. The builders start from MakeFrame, and those
 * that fill in fields afterwards must renew the checksum. Received data has to pass CheckFrame
 * before the readers are used, since they don't test any length.
 */
#include "hv/interface/if_sarvo/KX7Frame.h"

#include "hv/interface/if_sarvo/SarvoLog.h"

#include <cstdio>
#include <cstring>

// Low byte first: 34 12 gives 0x1234, or 4660. Reading byte by byte also works at odd offsets.
uint16_t ReadU16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// Takes the same 16 bits as two's complement, so ff ff is read as 65535 and becomes -1.
int16_t ReadI16(const uint8_t* bytes)
{
    return static_cast<int16_t>(ReadU16(bytes));
}

// Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 as an int
// would reach the sign bit. memcpy then moves the bits without breaking the aliasing rules: 00 00
// 80 3f gives 0x3f800000, which is 1.0.
float ReadF32(const uint8_t* bytes)
{
    const uint32_t bits =
        uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void WriteU16(uint8_t* bytes, uint16_t value)
{
    bytes[0] = static_cast<uint8_t>(value & 0xff);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

void WriteF32(uint8_t* bytes, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    for (int i = 0; i < 4; ++i)
    {
        bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    }
}

// The negated sum makes the 20 bytes of a frame add up to 0 modulo 256. With S (0x53), E (0x45)
// and zeros elsewhere the sum is 0x98 and the checksum 0x68.
uint8_t FrameChecksum(const uint8_t* bytes)
{
    uint8_t sum = 0;
    for (size_t i = 0; i < kFrameSize - 1; ++i)
    {
        sum = static_cast<uint8_t>(sum + bytes[i]);
    }
    return static_cast<uint8_t>(-sum);
}

// A payload must have 16 readable bytes; null skips the copy. The checksum comes last because it
// covers the bytes before it, including the E.
KX7Frame MakeFrame(uint8_t type, const uint8_t* payload)
{
    KX7Frame frame;
    frame.bytes[0] = 'S';
    frame.bytes[1] = type;
    if (payload != nullptr)
    {
        std::memcpy(frame.bytes + 2, payload, 16);
    }
    frame.bytes[18] = 'E';
    frame.bytes[19] = FrameChecksum(frame.bytes);
    return frame;
}

// The length comes first because the later tests read up to byte 19. The first test that fails
// decides the result.
FrameError CheckFrame(const uint8_t* data, size_t size)
{
    if (size != kFrameSize)
    {
        return FrameError::Length;
    }
    if (data[0] != 'S')
    {
        return FrameError::Start;
    }
    if (data[18] != 'E')
    {
        return FrameError::End;
    }
    if (data[19] != FrameChecksum(data))
    {
        return FrameError::Checksum;
    }
    return FrameError::None;
}

const char* FrameErrorText(FrameError error)
{
    switch (error)
    {
    case FrameError::None:
        return "good";
    case FrameError::Length:
        return "wrong length";
    case FrameError::Start:
        return "wrong start byte";
    case FrameError::End:
        return "wrong end byte";
    case FrameError::Checksum:
        return "wrong checksum";
    }
    return "unknown";
}

const char* FrameTypeName(uint8_t type)
{
    switch (type)
    {
    case kFrameSync:
        return "SYNC";
    case kFrameInfo:
        return "INFO";
    case kFrameShotData:
        return "SHOTDATA";
    case kFrameSettings11:
        return "SETTINGS_1_1";
    case kFrameSettings12:
        return "SETTINGS_1_2";
    case kFrameSettings21:
        return "SETTINGS_2_1";
    case kFrameSettings22:
        return "SETTINGS_2_2";
    default:
        return "UNKNOWN";
    }
}

std::string FrameHex(const uint8_t* data, size_t size)
{
    std::string text;
    // Two digits and the terminator. The padding in %02x keeps two characters per byte, so 5
    // becomes 05.
    char digits[3];
    for (size_t i = 0; i < size; ++i)
    {
        std::snprintf(digits, sizeof(digits), "%02x", data[i]);
        text += digits;
    }
    return text;
}

KX7Frame BuildSyncFrame(const std::tm& localTime)
{
    uint8_t payload[16] = {};
    // std::tm counts years from 1900 and months from 0, so tm_year 125 and tm_mon 0 are sent as
    // 2025 and 1.
    WriteU16(payload, static_cast<uint16_t>(localTime.tm_year + 1900));
    payload[2] = static_cast<uint8_t>(localTime.tm_mon + 1);
    payload[3] = static_cast<uint8_t>(localTime.tm_mday);
    payload[4] = static_cast<uint8_t>(localTime.tm_hour);
    payload[5] = static_cast<uint8_t>(localTime.tm_min);
    payload[6] = static_cast<uint8_t>(localTime.tm_sec);
    return MakeFrame(kFrameSync, payload);
}

KX7Frame BuildInfoFrame()
{
    return MakeFrame(kFrameInfo);
}

KX7Frame BuildAckFrame(uint8_t type)
{
    uint8_t payload[16] = {};
    payload[0] = 1;
    return MakeFrame(type, payload);
}

// The id and part land in bytes 2 to 4 of the frame, the same places where the shot data frame
// carries them.
KX7Frame BuildShotAckFrame(uint16_t shotId, uint8_t part)
{
    uint8_t payload[16] = {};
    WriteU16(payload, shotId);
    payload[2] = part;
    return MakeFrame(kFrameShotData, payload);
}

// The flag byte announces which fields carry a value, and unflagged fields aren't written. The
// bits don't follow the byte order: 0x80 belongs to byte 3, 0x01 to byte 4.
KX7Frame BuildSettings11Frame(const KX7Settings& settings)
{
    KX7Frame frame = MakeFrame(kFrameSettings11);
    uint8_t* b = frame.bytes;
    b[2] = settings.flags;
    if (settings.flags & 0x80)
    {
        b[3] = settings.carryOrTotal;
    }
    if (settings.flags & 0x01)
    {
        b[4] = settings.mode;
    }
    if (settings.flags & 0x02)
    {
        b[5] = settings.units;
    }
    if (settings.flags & 0x04)
    {
        WriteF32(b + 6, settings.teeHeight);
    }
    if (settings.flags & 0x08)
    {
        WriteF32(b + 10, settings.distanceToBall);
    }
    if (settings.flags & 0x10)
    {
        b[14] = settings.targetDistance;
    }
    if (settings.flags & 0x20)
    {
        b[15] = settings.clubCode;
    }
    if (settings.flags & 0x40)
    {
        // Sent in tenths, so 105 stands for 10.5. It fills bytes 16 and 17, the last ones before
        // the end mark.
        WriteU16(b + 16, settings.loftTimes10);
    }
    // MakeFrame computed its checksum before the fields were filled in, so it no longer fits once
    // one of them has changed the sum.
    b[19] = FrameChecksum(b);
    return frame;
}

// Works like BuildSettings11Frame with its own layout: the two floats take bytes 5 to 12, and
// bytes 15 to 17 aren't written.
KX7Frame BuildSettings12Frame(const KX7Settings2& settings)
{
    KX7Frame frame = MakeFrame(kFrameSettings12);
    uint8_t* b = frame.bytes;
    b[2] = settings.flags;
    if (settings.flags & 0x01)
    {
        b[3] = settings.language;
    }
    if (settings.flags & 0x02)
    {
        b[4] = settings.volume;
    }
    if (settings.flags & 0x04)
    {
        WriteF32(b + 5, settings.value3);
    }
    if (settings.flags & 0x08)
    {
        WriteF32(b + 9, settings.value4);
    }
    if (settings.flags & 0x10)
    {
        b[13] = settings.value5;
    }
    if (settings.flags & 0x20)
    {
        b[14] = settings.value6;
    }
    b[19] = FrameChecksum(b);
    return frame;
}

// Reads the layout that BuildSettings11Frame writes, but copies fields whether flagged or not.
// Users of the result must look at flags first, as Print does.
KX7Settings ReadSettingsFrame(const uint8_t* b)
{
    KX7Settings settings;
    settings.flags = b[2];
    settings.carryOrTotal = b[3];
    settings.mode = b[4];
    settings.units = b[5];
    settings.teeHeight = ReadF32(b + 6);
    settings.distanceToBall = ReadF32(b + 10);
    settings.targetDistance = b[14];
    settings.clubCode = b[15];
    settings.loftTimes10 = ReadU16(b + 16);
    return settings;
}

void KX7Settings::Print() const
{
    PrintMessage("{\n");
    if (flags & 0x01)
    {
        PrintMessage(" Mode: %s\n", mode != 0 ? "Target" : "Practise");
    }
    if (flags & 0x02)
    {
        const char* name = UnitsName(units);
        // UnitsName gives null for an unknown code, which must not reach a %s.
        if (name != nullptr)
        {
            PrintMessage(" <distance, speed, height> = %s\n", name);
        }
        else
        {
            PrintMessage(" <distance, speed, height> = UNKNOWN\n");
        }
    }
    if (flags & 0x04)
    {
        PrintMessage(" Tee height: %.3f\n", teeHeight);
    }
    if (flags & 0x08)
    {
        PrintMessage(" Distance to ball: %.3f\n", distanceToBall);
    }
    if (flags & 0x10)
    {
        PrintMessage(" Target distance: %d\n", targetDistance);
    }
    if (flags & 0x20)
    {
        PrintMessage(" Club: %s (%d)\n", ClubCodeName(clubCode), clubCode);
    }
    if (flags & 0x40)
    {
        PrintMessage(" Loft angle: %.1f\n", loftTimes10 / 10.0);
    }
    if (flags & 0x80)
    {
        PrintMessage(" Carry or Total: %s\n", carryOrTotal != 0 ? "Total" : "Carry");
    }
    PrintMessage("}\n");
}

// Several indexes share a code: 5, 6 and 7 all give 5, so an index can't be recovered from its
// code. An index outside 0 to 24 gives 17, which ClubCodeName shows as I9.
int ClubCodeForIndex(int clubIndex)
{
    static const int kCodes[25] = {0,  1,  1,  2,  3,  5,  5,  5,  6,  7,  8,  11, 11,
                                   11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 0};
    if (clubIndex < 0 || clubIndex > 24)
    {
        return 17;
    }
    return kCodes[clubIndex];
}

// Unlike UnitsName, this returns a text for codes out of range too, so Print can pass the result
// on without a test.
const char* ClubCodeName(int code)
{
    static const char* const kNames[22] = {"W1", "W3", "W4", "W5", "W6", "W7", "U3", "U4", "U5", "U6", "U7",
                                           "I3", "I4", "I5", "I6", "I7", "I8", "I9", "PW", "GW", "SW", "LW"};
    if (code < 0 || code > 21)
    {
        return "Unknown club";
    }
    return kNames[code];
}

const char* UnitsName(int code)
{
    static const char* const kNames[6] = {"<yd, mph, ft>", "<yd, m/s, ft>", "<m, m/s, ft>",
                                          "<m, mph, ft>",  "<m, m/s, m>",   "<m, mph, m>"};
    if (code < 0 || code > 5)
    {
        return nullptr;
    }
    return kNames[code];
}
