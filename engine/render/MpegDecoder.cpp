/*
 * Decodes an MPEG-1 program stream picture by picture with libmpeg2. Open demuxes it into mVideo,
 * parses as far as the first sequence header for sizes and frame rate, then restarts so that
 * DecodeFrame begins at the first picture. The decoder gets the whole stream as one buffer, so
 * mFed distinguishes its first request for input from the second, which means the end. Copying
 * relies on the sizes taken in Open, so NextPicture ends the stream when a later header differs.
 */
#include "engine/render/MpegDecoder.h"

#include "engine/render/MpegDemux.h"

#include "engine/core/Log.h"

extern "C"
{
#include <mpeg2dec/mpeg2.h>
}

#include <algorithm>
#include <cstring>

namespace
{

// Ceiling of a picture's coded size: 2048 x 2048, above any video the game plays.
constexpr int64_t kMaxVideoPixels = 2048 * 2048;

// For v >= 0 and step > 0: RoundUp(250, 16) is 265 / 16 * 16 = 256.
int RoundUp(int v, int step)
{
    return (v + step - 1) / step * step;
}

// Packs the rows by dropping the source's padding beyond `width`. Rows the source does not have
// are zeroed, so they hold nothing from an earlier picture.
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

// Replaces the decoder and clears the per-pass state, but keeps mVideo, mLoop and mWarnedSequence,
// so a looping stream logs its size change once. If mpeg2_init fails, mDecoder is null and
// DecodeFrame returns false.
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
    // libmpeg2 keeps pointers into the buffer it is given, so mVideo must not be resized once it
    // has been fed.
    mVideo = std::move(demux.video);
    // A sequence end code makes the decoder hand out its last picture.
    const uint8_t endCode[4] = {0, 0, 1, 0xB7};
    mVideo.insert(mVideo.end(), endCode, endCode + 4);

    Restart();
    if (!mDecoder)
        return false;
    const mpeg2_info_t* info = mpeg2_info(mDecoder);
    const mpeg2_sequence_t* seq = nullptr;
    // Usually the first step asks for input and a later one reports the sequence. A second request
    // means the stream holds no header; the guard bounds the search in any case.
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
    // The video's ring holds eight pictures; a header may claim up to 4095 x 4095.
    if (static_cast<int64_t>(seq->width) * seq->height > kMaxVideoPixels)
    {
        gLog.Warning("Video picture of %u x %u is larger than allowed", seq->picture_width, seq->picture_height);
        return false;
    }
    mWidth = static_cast<int>(seq->picture_width);
    mHeight = static_cast<int>(seq->picture_height);
    // A 320 x 250 picture gets a 320 x 256 luma plane and two 160 x 128 chroma planes.
    mLumaWidth = RoundUp(mWidth, 16);
    mLumaHeight = RoundUp(mHeight, 16);
    mChromaWidth = mLumaWidth / 2;
    mChromaHeight = mLumaHeight / 2;
    mCodedWidth = static_cast<int>(seq->width);
    mCodedHeight = static_cast<int>(seq->height);
    mCodedChromaWidth = static_cast<int>(seq->chroma_width);
    mCodedChromaHeight = static_cast<int>(seq->chroma_height);
    // The period is in ticks of a 27 MHz clock: 1080000 gives 25 pictures a second.
    mFrameRate = 27000000.0 / static_cast<double>(seq->frame_period);
    // `seq` belongs to the decoder closed here, so its fields had to be copied first.
    Restart();
    return mDecoder != nullptr;
}

// Compares what the plane copies depend on. The frame period is left out: times keep the rate read
// in Open.
bool MpegDecoder::SequenceMatches(const mpeg2_sequence_t* seq) const
{
    return seq && !(seq->flags & SEQ_FLAG_MPEG2) && static_cast<int>(seq->picture_width) == mWidth &&
           static_cast<int>(seq->picture_height) == mHeight && static_cast<int>(seq->width) == mCodedWidth &&
           static_cast<int>(seq->height) == mCodedHeight && static_cast<int>(seq->chroma_width) == mCodedChromaWidth &&
           static_cast<int>(seq->chroma_height) == mCodedChromaHeight;
}

// Needs a non-null mDecoder. The planes belong to the decoder and are to be copied before the next
// parse. Parse steps that complete no picture for display just continue the loop.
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
        case STATE_SEQUENCE:
        case STATE_SEQUENCE_REPEATED:
        case STATE_SEQUENCE_MODIFIED:
            // The decoder reallocates its pictures for a sequence of another size; the planes and strides
            // known from the first sequence would then point past them. Such a stream ends here.
            if (!SequenceMatches(info->sequence))
            {
                if (!mWarnedSequence)
                    gLog.Warning("Video stream changes its picture size or kind; playback stops there");
                mWarnedSequence = true;
                return false;
            }
            break;
        case STATE_SLICE:
        case STATE_END:
        case STATE_INVALID_END:
            // A picture that was never decoded (a broken stream can end before one) has no planes.
            if (info->display_fbuf && info->display_fbuf->buf[0] && info->display_fbuf->buf[1] &&
                info->display_fbuf->buf[2])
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

// `out` must hold FrameSize() bytes. A looping stream returns false once at the wrap and the next
// call delivers the first picture; otherwise false repeats until Rewind.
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
    const int codedHeight = mCodedHeight;
    const int codedChromaHeight = mCodedChromaHeight;
    uint8_t* y = out;
    uint8_t* cr = y + static_cast<size_t>(mLumaWidth) * static_cast<size_t>(mLumaHeight);
    uint8_t* cb = cr + static_cast<size_t>(mChromaWidth) * static_cast<size_t>(mChromaHeight);
    CopyPlane(y, mLumaWidth, mLumaHeight, planes[0], mCodedWidth, codedHeight);
    // libmpeg2 orders its planes Y, Cb, Cr while the output wants Cr before Cb, hence index 2
    // before 1.
    CopyPlane(cr, mChromaWidth, mChromaHeight, planes[2], mCodedChromaWidth, codedChromaHeight);
    CopyPlane(cb, mChromaWidth, mChromaHeight, planes[1], mCodedChromaWidth, codedChromaHeight);
    // The time comes from the picture count, not from stamps in the stream: picture 50 at 25 a
    // second is at 2.0.
    if (time)
        *time = static_cast<double>(mFrameIndex) / mFrameRate;
    ++mFrameIndex;
    return true;
}

void MpegDecoder::Rewind()
{
    Restart();
}
