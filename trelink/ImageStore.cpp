/*
 * Gathers an image that arrives in chunks into one reusable buffer. BeginImage fixes the expected
 * byte count, AppendChunk fills the buffer in order until that count is reached, and Snapshot
 * reports the result. One mutex guards the shared state.
 */
#include "trelink/ImageStore.h"

#include <cstring>

namespace trlk
{

int CImageStore::BytesPerPixel(int pixelType)
{
    switch (pixelType)
    {
    case 1:
        return 2;
    case 2:
        return 3;
    default:
        return 1;
    }
}

bool CImageStore::BeginImage(int pixelType, int width, int height, int count)
{
    const int64_t size =
        (width > 0 && height > 0 && count > 0) ? int64_t(width) * height * BytesPerPixel(pixelType) * count : 0;
    std::lock_guard<std::mutex> lock(mMutex);
    mReceived = 0;
    mReady = false;
    if (size <= 0 || size > kMaxImageBytes)
    {
        // A size of zero makes AppendChunk refuse data until a valid BeginImage.
        mByteSize = 0;
        return false;
    }
    mPixelType = pixelType;
    mWidth = width;
    mHeight = height;
    mCount = count;
    // The buffer only grows; smaller images reuse it.
    if (size > mCapacity)
    {
        mBuffer = std::make_unique<uint8_t[]>(static_cast<size_t>(size));
        mCapacity = size;
    }
    mByteSize = static_cast<int>(size);
    return true;
}

ChunkResult CImageStore::AppendChunk(const uint8_t* data, int size)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // A refused chunk copies nothing and leaves the progress unchanged.
    if (mByteSize <= 0 || mReady || size < 0 || mReceived + size > mByteSize)
        return ChunkResult::Overflow;
    if (size == 0)
        return ChunkResult::Appended;
    std::memcpy(mBuffer.get() + mReceived, data, static_cast<size_t>(size));
    mReceived += size;
    if (mReceived < mByteSize)
        return ChunkResult::Appended;
    mReady = true;
    return ChunkResult::Completed;
}

// The byte count stays full, so further data still needs a new BeginImage.
void CImageStore::ClearReady()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mReady = false;
}

ImageInfo CImageStore::Snapshot() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // The pointer is the store's own buffer, not a copy.
    return {mReady, mWidth, mHeight, mCount, mPixelType, mByteSize, mBuffer.get()};
}

int64_t CImageStore::BytesReceived() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mReceived;
}

}  // namespace trlk
