/*
 * Walks a program stream by its start codes and appends the payload of one video stream to a byte
 * vector. The first recognised pack header fixes the system kind, which decides how packet headers
 * are parsed, so packets ahead of it are skipped. Packets are jumped by their length field, which
 * keeps start codes inside a payload from being taken for system ones.
 */
#include "engine/render/MpegDemux.h"

#include "engine/core/ByteOrder.h"

namespace
{

constexpr uint8_t kPackStart = 0xBA;
constexpr uint8_t kSystemHeader = 0xBB;
constexpr uint8_t kProgramEnd = 0xB9;

bool IsStartCode(const uint8_t* p, size_t left)
{
    return left >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 1;
}

// Bytes of the MPEG-1 packet header before the payload (stuffing, buffer size, time stamps), or -1.
int Mpeg1PayloadOffset(const uint8_t* p, size_t length)
{
    size_t i = 0;
    while (i < length && p[i] == 0xFF && i < 16)
        ++i;
    // Leading bits 01 mark a two-byte buffer size field.
    if (i < length && (p[i] & 0xC0) == 0x40)
        i += 2;
    if (i >= length)
        return -1;
    // Leading bits 0010 mean one time stamp (5 bytes), 0011 two (10 bytes), and 0x0F none. Two
    // stuffing bytes, a buffer field and one stamp give 2 + 2 + 5 = 9.
    if ((p[i] & 0xF0) == 0x20)
        i += 5;
    else if ((p[i] & 0xF0) == 0x30)
        i += 10;
    else if (p[i] == 0x0F)
        i += 1;
    else
        return -1;
    return i <= length ? static_cast<int>(i) : -1;
}

// The MPEG-2 form: two flag bytes and a header length.
int Mpeg2PayloadOffset(const uint8_t* p, size_t length)
{
    if (length < 3 || (p[0] & 0xC0) != 0x80)
        return -1;
    // The third byte counts the header bytes that follow it: a value of 5 puts the payload at 8.
    const size_t offset = 3u + p[2];
    return offset <= length ? static_cast<int>(offset) : -1;
}

}  // namespace

bool MpegDemux_Read(const uint8_t* data, size_t size, MpegDemuxResult& out)
{
    out = MpegDemuxResult();
    if (!data)
        return false;
    int videoStream = -1;
    size_t pos = 0;
    while (pos + 4 <= size)
    {
        if (!IsStartCode(data + pos, size - pos))
        {
            ++pos;  // resynchronise on the next start code
            continue;
        }
        const uint8_t code = data[pos + 3];
        if (code == kProgramEnd)
            break;
        if (code == kPackStart)
        {
            if (pos + 5 > size)
                break;
            const uint8_t marker = data[pos + 4];
            if ((marker & 0xF0) == 0x20)
            {
                if (out.systemKind == MPEG_SYSTEM_UNKNOWN)
                    out.systemKind = MPEG_SYSTEM_1;
                pos += 12;
            }
            else if ((marker & 0xC0) == 0x40)
            {
                if (out.systemKind == MPEG_SYSTEM_UNKNOWN)
                    out.systemKind = MPEG_SYSTEM_2;
                if (pos + 14 > size)
                    break;
                // The low three bits of the last fixed byte count stuffing bytes, so the header
                // takes 14 to 21 bytes.
                pos += 14 + (data[pos + 13] & 0x07);
            }
            else
            {
                pos += 4;
            }
            continue;
        }
        if (code < kSystemHeader)
        {
            pos += 4;  // not a system-level start code
            continue;
        }
        // The system header and every packet carry a 16-bit length.
        if (pos + 6 > size)
            break;
        const size_t length = Zek::ReadBE16(data + pos + 4);
        const uint8_t* body = data + pos + 6;
        if (pos + 6 + length > size)
            break;
        // Moved on before the packet is examined, so each `continue` below lands on the next one;
        // `body` still points at this one.
        pos += 6 + length;
        if (code == kSystemHeader)
            continue;
        const bool isVideo = code >= 0xE0 && code <= 0xEF;
        if (!isVideo || (videoStream >= 0 && code != videoStream) || out.systemKind == MPEG_SYSTEM_UNKNOWN)
        {
            ++out.skippedPackets;
            continue;
        }
        const int offset =
            out.systemKind == MPEG_SYSTEM_1 ? Mpeg1PayloadOffset(body, length) : Mpeg2PayloadOffset(body, length);
        if (offset < 0)
        {
            ++out.skippedPackets;
            continue;
        }
        // The stream is chosen only once a packet header has parsed, so a malformed packet cannot
        // claim the choice.
        videoStream = code;
        ++out.packets;
        out.video.insert(out.video.end(), body + offset, body + length);
    }
    return out.systemKind != MPEG_SYSTEM_UNKNOWN && !out.video.empty();
}
