#pragma once
// Reads an MPEG program stream (the ".mpg" files the GUI plays) and gathers the payload of its first
// video stream into one elementary stream; audio and every other stream are skipped.

#include <cstddef>
#include <cstdint>
#include <vector>

enum MpegSystemKind
{
    MPEG_SYSTEM_UNKNOWN = 0,
    MPEG_SYSTEM_1 = 1,
    MPEG_SYSTEM_2 = 2
};

struct MpegDemuxResult
{
    int systemKind = MPEG_SYSTEM_UNKNOWN;  // from the first pack header
    int packets = 0;                       // packets of the video stream
    int skippedPackets = 0;                // audio, padding and other streams
    std::vector<uint8_t> video;            // the video elementary stream
};

// False when the data holds no pack header or no video payload; a truncated packet ends the scan and
// keeps what came before it.
bool MpegDemux_Read(const uint8_t* data, size_t size, MpegDemuxResult& out);
