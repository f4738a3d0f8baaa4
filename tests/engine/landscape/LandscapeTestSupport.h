#pragma once
// Helpers of the landscape tests: the zone manager started once per test program, zones placed by hand
// with full-resolution heights, and packets that stand for completed zone-file reads.

#include "engine/core/FileStreamer.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Image.h"
#include "engine/render/ResourceFactory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Starts the zone manager (and with it the file streamer) the first time, and leaves no zone behind.
inline void FreshZoneManager()
{
    static bool started = false;
    if (!started)
    {
        SetTextureCompressionMode(TCM_DXT);
        gZoneManager.Init(1024, 512);
        started = true;
    }
    gZoneManager.UnloadCourse();
}

// A free zone record made ready at the key with the given bits, with a full-resolution block when asked.
inline TerrainZone* PlaceZone(const Zek::Vector2i& key, uint32_t bits, bool hires)
{
    ZoneStorage& st = gZoneManager.Storage();
    for (TerrainZone& z : st.zones)
    {
        if (z.state != ZONESTATE_FREE)
            continue;
        z.gridKey = key;
        z.origin = Zek::Vector2(key.x * 512.0f, key.y * 512.0f);
        z.state = ZONESTATE_READY;
        z.levelBits = bits;
        z.wantedBits = bits;
        st.zoneMap.Insert(key, &z);
        if (hires && !z.AcquireHires())
            return nullptr;
        return &z;
    }
    return nullptr;
}

// A packet as the streamer hands back a completed plain read.
struct FakeRead
{
    CStreamPacket packet;
    std::vector<uint8_t> bytes;

    FakeRead(const char* path, TerrainZone* zone, int status, std::vector<uint8_t> data, uint8_t* destination = nullptr)
        : bytes(std::move(data))
    {
        packet.mPath = path;
        packet.mTarget = zone;
        packet.mStatus = status;
        packet.mFileSize = static_cast<int>(bytes.size());
        if (destination)
        {
            std::memcpy(destination, bytes.data(), bytes.size());
            packet.mDestination = destination;
        }
        else
        {
            packet.mHeapBlock = bytes.data();
        }
    }
    ~FakeRead() { packet.mHeapBlock = nullptr; }
};

// A packet of a completed image read with the given shape (pixels from the caller).
inline void SetFakeImage(CStreamPacket& p, const uint8_t* pixels, int width, int height, int mips, int format)
{
    TextureData d;
    d.pixels = const_cast<uint8_t*>(pixels);
    d.width = width;
    d.height = height;
    d.mipCount = mips;
    d.format = static_cast<uint8_t>(format);
    std::memcpy(p.mImageData, &d, sizeof(d));
    p.mImage = true;
    p.mStatus = pixels ? STREAM_DONE : STREAM_NOT_FOUND;
}
