/*
 * Wraps a text payload in a datagram frame and unwraps a received one. Both directions use the
 * same check-byte routine, so a frame built here passes the check here. Decoding tests head,
 * length and check in that order and stops at the first failure, so text is filled only on
 * success.
 */
#include "trelink/UdpFrame.h"

#include <cstring>

namespace trlk
{

uint8_t UdpCheckByte(const uint8_t* payload, int size)
{
    // The seed makes an empty payload check as 0xEF; a single byte 0x41 gives 0xAE.
    uint8_t check = 0xEF;
    for (int i = 0; i < size; ++i)
        check ^= payload[i];
    return check;
}

std::vector<uint8_t> EncodeUdpFrame(const char* text, int length)
{
    if (!text || length <= 0 || length > kUdpMaxPayload)
        return {};
    const auto* payload = reinterpret_cast<const uint8_t*>(text);
    std::vector<uint8_t> frame(static_cast<size_t>(kUdpHeadSize + length));
    frame[0] = 0xAA;
    frame[1] = 0x55;
    frame[2] = UdpCheckByte(payload, length);
    frame[3] = static_cast<uint8_t>(length & 0xFF);
    frame[4] = static_cast<uint8_t>((length >> 8) & 0xFF);
    std::memcpy(frame.data() + kUdpHeadSize, payload, static_cast<size_t>(length));
    return frame;
}

UdpFrameResult DecodeUdpFrame(const uint8_t* data, int size)
{
    UdpFrameResult result;
    result.length = size;
    // Status keeps its default, TooShort, and length holds the datagram size because no length
    // field was read.
    if (size < kUdpHeadSize)
        return result;
    if (data[0] != 0xAA)
    {
        result.status = UdpFrameStatus::BadHead0;
        result.head = data[0];
        return result;
    }
    if (data[1] != 0x55)
    {
        result.status = UdpFrameStatus::BadHead1;
        result.head = data[1];
        return result;
    }
    // The field is signed: bytes FF FF give -1, which the next test rejects. Extra bytes after the
    // payload are accepted.
    const int length = static_cast<int16_t>(static_cast<uint16_t>(data[3] | (data[4] << 8)));
    result.length = length;
    if (length < 0 || length > size - kUdpHeadSize)
    {
        result.status = UdpFrameStatus::BadLength;
        return result;
    }
    const uint8_t* payload = data + kUdpHeadSize;
    result.check = data[2];
    result.computedCheck = UdpCheckByte(payload, length);
    if (result.check != result.computedCheck)
    {
        result.status = UdpFrameStatus::BadCheck;
        return result;
    }
    const void* nul = std::memchr(payload, 0, static_cast<size_t>(length));
    const size_t textLength =
        nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - payload) : static_cast<size_t>(length);
    result.text.assign(reinterpret_cast<const char*>(payload), textLength);
    result.status = UdpFrameStatus::Ok;
    return result;
}

}  // namespace trlk
