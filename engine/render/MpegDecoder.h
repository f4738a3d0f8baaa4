#pragma once
// Video decoders behind one interface: the video's decoder thread asks for the next picture, written
// straight into a ring slot as the Y plane, then the Cr plane, then the Cb plane (rows packed). The MPEG-1
// decoder reads a program stream held in memory (the caller keeps the buffer) with libmpeg2.

#include <cstddef>
#include <cstdint>
#include <vector>

struct mpeg2dec_s;
struct mpeg2_sequence_s;
typedef struct mpeg2_sequence_s mpeg2_sequence_t;

class VideoDecoder
{
public:
    virtual ~VideoDecoder() = default;
    // Picture size, and plane sizes rounded up to whole macroblocks (16 × 16 luma, 8 × 8 chroma).
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual int LumaWidth() const = 0;
    virtual int LumaHeight() const = 0;
    virtual int ChromaWidth() const = 0;
    virtual int ChromaHeight() const = 0;
    virtual double FrameRate() const = 0;
    // Writes the next picture (frame size bytes) and its time from the start of the pass; false at the end
    // of the stream, where a looping decoder has rewound itself.
    virtual bool DecodeFrame(uint8_t* out, double* time) = 0;
    // True once the stream ended without looping.
    virtual bool HasEnded() const = 0;
    // Back to the first picture; times restart at 0.
    virtual void Rewind() = 0;
    virtual void SetLoop(bool loop) = 0;

    int FrameSize() const { return LumaWidth() * LumaHeight() + 2 * ChromaWidth() * ChromaHeight(); }
};

class MpegDecoder : public VideoDecoder
{
public:
    MpegDecoder() = default;
    ~MpegDecoder() override;
    MpegDecoder(const MpegDecoder&) = delete;
    MpegDecoder& operator=(const MpegDecoder&) = delete;

    // False for data that is not an MPEG-1 program stream with a decodable video sequence.
    bool Open(const uint8_t* data, size_t size);

    int Width() const override { return mWidth; }
    int Height() const override { return mHeight; }
    int LumaWidth() const override { return mLumaWidth; }
    int LumaHeight() const override { return mLumaHeight; }
    int ChromaWidth() const override { return mChromaWidth; }
    int ChromaHeight() const override { return mChromaHeight; }
    double FrameRate() const override { return mFrameRate; }
    bool DecodeFrame(uint8_t* out, double* time) override;
    bool HasEnded() const override { return mEnded; }
    void Rewind() override;
    void SetLoop(bool loop) override { mLoop = loop; }

private:
    // The next decoded picture's planes, or false at the end of the stream.
    bool NextPicture(const uint8_t* const** planes);
    void Restart();
    // True for a sequence header that keeps the sizes and kind the stream was opened with.
    bool SequenceMatches(const mpeg2_sequence_t* seq) const;

    std::vector<uint8_t> mVideo;  // the video elementary stream, with a sequence end code appended
    mpeg2dec_s* mDecoder = nullptr;
    int mWidth = 0, mHeight = 0;
    int mLumaWidth = 0, mLumaHeight = 0, mChromaWidth = 0, mChromaHeight = 0;
    int mCodedWidth = 0, mCodedChromaWidth = 0;    // row strides of the decoder's planes
    int mCodedHeight = 0, mCodedChromaHeight = 0;  // rows of the decoder's planes
    double mFrameRate = 25.0;
    int64_t mFrameIndex = 0;
    bool mLoop = true;
    bool mEnded = false;
    bool mFed = false;
    bool mWarnedSequence = false;
};
