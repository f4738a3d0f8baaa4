#pragma once
// MPEG-1 video playback. A Video decodes on a thread of its own into a ring of 8 frame buffers; once per
// engine frame the video system ("Video") takes the frame that is due by the video's clock, uploads its
// planes into "mpeg_y", "mpeg_cr" and "mpeg_cb" and converts them with the program "mpeg_ycrcb" into the
// render target "Video", whose colour texture the GUI draws. Videos play when loaded and loop by default.
//
// Threads: loading, showing, stopping and deleting run on the main thread. While a video plays its
// decoder thread owns the decoder and writes ring slot head; the main thread reads slots from tail.

#include "engine/core/Resource.h"
#include "engine/render/ResourceFactory.h"

#include "engine/core/Array.h"
#include "engine/core/System.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class Material;
class Program;
class Texture;
class VideoDecoder;

// Decoded frames waiting to be shown. head is written only by the decoder thread, tail only by the main
// thread; a slot's entry and frame buffer are written before head passes it (release) and read after
// head is loaded (acquire). Full at 7 queued, so one slot is always free.
struct VideoFrameRing
{
    static constexpr int kSlots = 8;
    struct Entry
    {
        float time;     // seconds from the start of the pass; -1: end of a pass
        uint8_t* data;  // the slot's frame buffer; null for the end mark
    };

    Entry entries[kSlots] = {};
    std::atomic<int32_t> head{0};
    std::atomic<int32_t> tail{0};

    int32_t Queued() const { return (head.load(std::memory_order_acquire) - tail.load(std::memory_order_acquire)) & 7; }
    bool IsFull() const { return Queued() >= kSlots - 1; }
};

class Video : public Resource
{
public:
    Video() = default;
    ~Video();
    Video(const Video&) = delete;
    Video& operator=(const Video&) = delete;

    // Reads the file, opens the decoder, creates the target and the plane textures, starts playing.
    // False (nothing kept) for an unreadable file or one that is not an MPEG-1 program stream with video.
    bool Load(const char* fileName);
    // The same over a decoder already opened, without GL objects when the renderer is not running.
    bool LoadDecoder(const char* name, std::unique_ptr<VideoDecoder> decoder);
    void Unload();
    void Start();
    void Stop();
    void SetLoop(bool loop) { mLoop = loop; }
    bool IsPlaying() const { return mPlaying.load(); }
    bool IsLooping() const { return mLoop; }

    // One update in two halves, around the upload of the frame returned by TakeDueFrame: the scan of the
    // due entries (the clock restarts at an end mark, which also sets dt to 0), then FinishUpdate hands the
    // consumed slots back, advances the clock and stops a finished video.
    const uint8_t* TakeDueFrame(float& dt);
    void FinishUpdate(float dt);

    float GetClock() const { return mClock; }
    int32_t GetFrameSize() const { return mFrameSize; }
    const VideoDecoder* GetDecoder() const { return mDecoder.get(); }
    RenderTarget& GetTarget() { return mTarget; }
    Texture* GetPlaneTexture(int plane) const { return mPlanes[plane]; }  // 0 Y, 1 Cr, 2 Cb
    const VideoFrameRing& GetRing() const { return mRing; }

private:
    static void DecoderThread(Video* video);

    std::atomic<bool> mPlaying{false};
    bool mLoop = true;
    std::unique_ptr<VideoDecoder> mDecoder;
    char* mFileData = nullptr;
    Texture* mPlanes[3] = {};
    RenderTarget mTarget;
    int32_t mFrameSize = 0;
    uint8_t* mFrameStore = nullptr;
    VideoFrameRing mRing;
    float mClock = 0.0f;
    std::thread mThread;
    // Written by the decoder thread after each decode: the decoder reported the end of the stream.
    std::atomic<bool> mEnded{false};
    // Read position of the current update; tail catches up after the shown frame's upload.
    int32_t mScanTail = 0;
};

class VideoSystem : public Zek::System
{
public:
    VideoSystem() = default;
    ~VideoSystem() override;

    // Builds the YCbCr material and its program "mpeg_ycrcb".
    bool Init() override;
    // Shows the due frame of every playing video.
    void Update(float dt) override;

    Video* CreateVideo(const char* fileName);
    void DestroyVideo(Video** video);

    const Zek::TPodArray<Video*>& GetVideos() const { return mVideos; }
    Material* GetMaterial() const { return mMaterial; }

    static const char* const kVertexSource;
    static const char* const kFragmentSource;

private:
    void ShowFrame(Video* video, const uint8_t* frame);

    Zek::TPodArray<Video*> mVideos;
    Material* mMaterial = nullptr;
    Program* mProgram = nullptr;
};
