// The frame around every UDP datagram between the client and the camera sensor:
// 0xAA 0x55, a check byte (0xEF XOR every payload byte), the payload length as 16 bits little-endian,
// then the payload, an ASCII text without terminating NUL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trlk
{

constexpr int kUdpHeadSize = 5;
constexpr int kUdpMaxPayload = 250;
constexpr int kUdpReceiveBuffer = 255;

uint8_t UdpCheckByte(const uint8_t* payload, int size);

// The whole frame for text; empty when text is null, length <= 0 or length > kUdpMaxPayload.
std::vector<uint8_t> EncodeUdpFrame(const char* text, int length);

enum class UdpFrameStatus
{
    Ok,
    TooShort,
    BadHead0,
    BadHead1,
    BadLength,
    BadCheck
};

struct UdpFrameResult
{
    UdpFrameStatus status = UdpFrameStatus::TooShort;
    int length = 0;             // the payload length field as sent (signed)
    uint8_t head = 0;           // the offending head byte for BadHead0 / BadHead1
    uint8_t check = 0;          // received check byte
    uint8_t computedCheck = 0;  // check byte over the received payload
    std::string text;           // the payload up to its first NUL byte (Ok only)
};

// Checks one received datagram. A length field that is negative or runs past the received bytes is
// BadLength: the check byte is only ever computed over bytes that actually arrived.
UdpFrameResult DecodeUdpFrame(const uint8_t* data, int size);

}  // namespace trlk
