#include "engine/render/MpegDecoder.h"

#include "engine/render/MpegDemux.h"

extern "C"
{
#include <mpeg2dec/mpeg2.h>
}

#include <algorithm>
#include <cstring>

namespace
{

int RoundUp(int v, int step)
{
    return (v + step - 1) / step * step;
}

void CopyPlane(uint8_t* dst, int width, int height, const uint8_t* src, int stride, int srcHeight)
{
    const int w = std::min(width, stride);
    for (int row = 0; row < height; ++row)
    {
        uint8_t* d = dst + static_cast<size_t>(row) * static_cast<size_t>(width);
        if (row < srcHeight)
            std::memcpy(d, src + static_cast<size_t>(row) * static_cast<size_t>(stride), static_cast<size_t>(w));
        else
            std::memset(d, 0, static_cast<size_t>(width));
    }
}

}  // namespace

MpegDecoder::~MpegDecoder()
{
    if (mDecoder)
        mpeg2_close(mDecoder);
}

void MpegDecoder::Restart()
{
    if (mDecoder)
        mpeg2_close(mDecoder);
    mDecoder = mpeg2_init();
    mFed = false;
    mFrameIndex = 0;
    mEnded = false;
}

bool MpegDecoder::Open(const uint8_t* data, size_t size)
{
    MpegDemuxResult demux;
    if (!MpegDemux_Read(data, size, demux) || demux.systemKind != MPEG_SYSTEM_1)
        return false;
    mVideo = std::move(demux.video);
    // A sequence end code makes the decoder hand out its last picture.
    const uint8_t endCode[4] = {0, 0, 1, 0xB7};
    mVideo.insert(mVideo.end(), endCode, endCode + 4);

    Restart();
    if (!mDecoder)
        return false;
    const mpeg2_info_t* info = mpeg2_info(mDecoder);
    const mpeg2_sequence_t* seq = nullptr;
    for (int guard = 0; guard < 64 && !seq; ++guard)
    {
        const mpeg2_state_t state = mpeg2_parse(mDecoder);
        if (state == STATE_BUFFER)
        {
            if (mFed)
                break;
            mpeg2_buffer(mDecoder, mVideo.data(), mVideo.data() + mVideo.size());
            mFed = true;
        }
        else if (state == STATE_SEQUENCE)
        {
            seq = info->sequence;
        }
    }
    if (!seq || (seq->flags & SEQ_FLAG_MPEG2) || seq->picture_width == 0 || seq->picture_height == 0 ||
        seq->frame_period == 0)
        return false;
    mWidth = static_cast<int>(seq->picture_width);
    mHeight = static_cast<int>(seq->picture_height);
    mLumaWidth = RoundUp(mWidth, 16);
    mLumaHeight = RoundUp(mHeight, 16);
    mChromaWidth = mLumaWidth / 2;
    mChromaHeight = mLumaHeight / 2;
    mCodedWidth = static_cast<int>(seq->width);
    mCodedChromaWidth = static_cast<int>(seq->chroma_width);
    mFrameRate = 27000000.0 / static_cast<double>(seq->frame_period);
    Restart();
    return mDecoder != nullptr;
}

bool MpegDecoder::NextPicture(const uint8_t* const** planes)
{
    const mpeg2_info_t* info = mpeg2_info(mDecoder);
    for (;;)
    {
        const mpeg2_state_t state = mpeg2_parse(mDecoder);
        switch (state)
        {
        case STATE_BUFFER:
            if (mFed)
                return false;
            mpeg2_buffer(mDecoder, mVideo.data(), mVideo.data() + mVideo.size());
            mFed = true;
            break;
        case STATE_SLICE:
        case STATE_END:
        case STATE_INVALID_END:
            if (info->display_fbuf)
            {
                *planes = info->display_fbuf->buf;
                return true;
            }
            break;
        default:
            break;
        }
    }
}

bool MpegDecoder::DecodeFrame(uint8_t* out, double* time)
{
    if (mEnded || !mDecoder)
        return false;
    const uint8_t* const* planes = nullptr;
    if (!NextPicture(&planes))
    {
        if (mLoop)
            Rewind();
        else
            mEnded = true;
        return false;
    }
    const mpeg2_info_t* info = mpeg2_info(mDecoder);
    const int codedHeight = info->sequence ? static_cast<int>(info->sequence->height) : mLumaHeight;
    const int codedChromaHeight = info->sequence ? static_cast<int>(info->sequence->chroma_height) : mChromaHeight;
    uint8_t* y = out;
    uint8_t* cr = y + static_cast<size_t>(mLumaWidth) * static_cast<size_t>(mLumaHeight);
    uint8_t* cb = cr + static_cast<size_t>(mChromaWidth) * static_cast<size_t>(mChromaHeight);
    CopyPlane(y, mLumaWidth, mLumaHeight, planes[0], mCodedWidth, codedHeight);
    CopyPlane(cr, mChromaWidth, mChromaHeight, planes[2], mCodedChromaWidth, codedChromaHeight);
    CopyPlane(cb, mChromaWidth, mChromaHeight, planes[1], mCodedChromaWidth, codedChromaHeight);
    if (time)
        *time = static_cast<double>(mFrameIndex) / mFrameRate;
    ++mFrameIndex;
    return true;
}

void MpegDecoder::Rewind()
{
    Restart();
}
