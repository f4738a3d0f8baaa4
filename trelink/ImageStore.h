// The camera image of the last shot, assembled from the image channel's chunks and read by the game.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace trlk
{

struct ImageInfo
{
    bool ready = false;
    int width = 0;
    int height = 0;
    int count = 0;
    int pixelType = 0;
    int byteSize = 0;
    const uint8_t* buffer = nullptr;
};

enum class ChunkResult
{
    Appended,
    Completed,
    Overflow
};

class CImageStore
{
public:
    // Largest image accepted from the sensor; an acknowledgement beyond it is refused.
    static constexpr int64_t kMaxImageBytes = 256 * 1024 * 1024;

    static int BytesPerPixel(int pixelType);

    // Starts a new image. The buffer is replaced only when the new image does not fit the old one.
    // False (and no image expected) when the sizes are not positive or the image would be too large.
    bool BeginImage(int pixelType, int width, int height, int count);
    // Appends the next bytes. The image is complete once every byte has arrived; a chunk that would run past
    // the end is dropped and does not complete it.
    ChunkResult AppendChunk(const uint8_t* data, int size);
    // A new shot begins: the previous image no longer counts as ready.
    void ClearReady();

    ImageInfo Snapshot() const;
    int64_t BytesReceived() const;

private:
    mutable std::mutex mMutex;
    bool mReady = false;
    int mWidth = 0;
    int mHeight = 0;
    int mPixelType = 0;
    int mCount = 0;
    int mByteSize = 0;
    int64_t mCapacity = 0;
    int64_t mReceived = 0;
    std::unique_ptr<uint8_t[]> mBuffer;
};

}  // namespace trlk
