/*
 * Plays MPEG-1 streams into textures: a thread per playing video decodes into a ring of frame
 * buffers, while the main thread picks the due frame, uploads its three planes and draws them
 * through a colour-converting shader. VideoSystem::Update drives each playing video in a fixed
 * order: TakeDueFrame, ShowFrame if a frame came back, then FinishUpdate, which frees the slots
 * read. Load leads through LoadDecoder to Start. Unload goes through Stop, which joins the thread
 * before the decoder, ring or buffers are touched.
 */
#include "engine/render/Video.h"

#include "engine/render/Batcher.h"
#include "engine/render/Material.h"
#include "engine/render/MpegDecoder.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

#include "engine/core/ExitStops.h"
#include "engine/core/File.h"
#include "engine/core/Log.h"

#include <chrono>

// The negated v turns the picture upright and relies on the planes being created with WRAP_REPEAT:
// at y = 0.25, v is -0.25, which samples row position 0.75.
const char* const VideoSystem::kVertexSource =
    "attribute vec2 a_position; varying vec2 uv; void main() { uv = vec2(a_position.x, -a_position.y); "
    "gl_Position = vec4((a_position * 2.0 - 1.0), 0.0, 1.0); }";
// Expects video-range input with Cb in samp1 and Cr in samp2. Black, Y 16 with both chromas at
// 128, gives red 0.0731 + 0.8011 - 0.8708, about 0.003.
const char* const VideoSystem::kFragmentSource =
    "uniform sampler2D samp0; uniform sampler2D samp1; uniform sampler2D samp2; varying vec2 uv; void main() { "
    "vec3 ycbcr = vec3(texture2D(samp0, uv).r, texture2D(samp1, uv).r, texture2D(samp2, uv).r); "
    "gl_FragColor.r = dot(ycbcr, vec3(1.16438, 0.0, 1.59603)) - 0.87079; "
    "gl_FragColor.g = dot(ycbcr, vec3(1.16438, -0.39176, -0.81297)) + 0.52959; "
    "gl_FragColor.b = dot(ycbcr, vec3(1.16438, 2.01723, 0.0)) - 1.08139; gl_FragColor.a = 1.0; }";

// ---- Video ----

Video::~Video()
{
    Unload();
}

bool Video::Load(const char* fileName)
{
    Unload();
    int size = 0;
    // The whole video is kept in memory while it plays.
    char* data = Zek::LoadFile(fileName, &size, Zek::FILE_STORAGE_NEW, Zek::FILE_KIND_VIDEO);
    if (!data)
        return false;
    std::unique_ptr<MpegDecoder> decoder(new MpegDecoder());
    if (!decoder->Open(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(size)))
    {
        gLog.Warning("Not an MPEG-1 video: %s", fileName);
        // The member does not hold the buffer yet, so this failure path frees it directly.
        delete[] data;
        return false;
    }
    // From here the video owns the buffer, and LoadDecoder frees it if it turns the decoder down.
    mFileData = data;
    return LoadDecoder(fileName, std::move(decoder));
}

// Call it on an unloaded video, because the frame store and plane pointers are overwritten without
// releasing earlier ones.
bool Video::LoadDecoder(const char* name, std::unique_ptr<VideoDecoder> decoder)
{
    if (!decoder || decoder->Width() <= 0 || decoder->Height() <= 0 || decoder->FrameSize() <= 0)
    {
        // Unload returns early when there is no decoder, so the file data has to be freed here.
        delete[] mFileData;
        mFileData = nullptr;
        return false;
    }
    SetName(name);
    mDecoder = std::move(decoder);
    if (gRenderer)
    {
        mTarget.Init("Video", mDecoder->Width(), mDecoder->Height());
        mTarget.CreateAttachment(0, PF_888, FILTER_LINEAR, WRAP_CLAMP);
    }
    mDecoder->SetLoop(true);
    mFrameSize = mDecoder->FrameSize();
    // One allocation holds all the ring's buffers, slot i starting at i * mFrameSize. With frames
    // of 152064 bytes it takes 1216512.
    mFrameStore = new uint8_t[static_cast<size_t>(mFrameSize) * VideoFrameRing::kSlots];
    if (gRenderer)
    {
        mPlanes[0] = gRenderer->CreateTexture2D("mpeg_y", mDecoder->LumaWidth(), mDecoder->LumaHeight(), PF_R8,
                                                FILTER_DEFAULT, WRAP_REPEAT, nullptr);
        mPlanes[1] = gRenderer->CreateTexture2D("mpeg_cr", mDecoder->ChromaWidth(), mDecoder->ChromaHeight(), PF_R8,
                                                FILTER_DEFAULT, WRAP_REPEAT, nullptr);
        mPlanes[2] = gRenderer->CreateTexture2D("mpeg_cb", mDecoder->ChromaWidth(), mDecoder->ChromaHeight(), PF_R8,
                                                FILTER_DEFAULT, WRAP_REPEAT, nullptr);
    }
    Start();
    return true;
}

void Video::Unload()
{
    // mDecoder marks a loaded video: without one there is nothing to release, and a second call
    // does nothing.
    if (!mDecoder)
        return;
    // Must come first: it joins the thread that writes the frame store and uses the decoder, then
    // rewinds the decoder, which must still exist.
    Stop();
    mDecoder.reset();
    delete[] mFrameStore;
    mFrameStore = nullptr;
    delete[] mFileData;
    mFileData = nullptr;
    if (gRenderer)
    {
        mTarget.Release(true);
        for (Texture*& t : mPlanes)
            if (t)
                gRenderer->DestroyTexture(t);
    }
    for (Texture*& t : mPlanes)
        t = nullptr;
    SetName("");
}

void Video::Start()
{
    if (mPlaying.load() || !mDecoder)
        return;
    // Set before the thread starts, since DecoderThread leaves its loop as soon as it reads false.
    mPlaying.store(true);
    mThread = std::thread(DecoderThread, this);
    // Its decoder logs what it cannot show: a program that ends with the video playing stops it first.
    Zek::ExitStop_KeepStop(this);
}

void Video::Stop()
{
    if (!mPlaying.load())
        return;
    // The thread tests this flag between frames, so the join below can wait for a decode in
    // progress or a 20 ms sleep.
    mPlaying.store(false);
    if (mThread.joinable())
        mThread.join();
    Zek::ExitStop_Forget(this);
    mClock = 0.0f;
    // With the thread joined, both ring ends and the decoder can be reset without a race. Frames
    // still queued are dropped, and the next Start begins at the first frame.
    mRing.head.store(0);
    mRing.tail.store(0);
    mScanTail = 0;
    mDecoder->Rewind();
    mEnded.store(false);
}

void Video::DecoderThread(Video* video)
{
    VideoFrameRing& ring = video->mRing;
    while (video->mPlaying.load())
    {
        if (ring.IsFull())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        // Relaxed is enough because this thread is the sole writer of head while it runs.
        const int32_t head = ring.head.load(std::memory_order_relaxed);
        uint8_t* buffer = video->mFrameStore + static_cast<size_t>(head) * static_cast<size_t>(video->mFrameSize);
        double time = 0.0;
        if (video->mDecoder->DecodeFrame(buffer, &time))
            ring.entries[head] = VideoFrameRing::Entry{static_cast<float>(time), buffer};
        else
            ring.entries[head] = VideoFrameRing::Entry{-1.0f, nullptr};
        video->mEnded.store(video->mDecoder->HasEnded());
        // Publishes the slot, so its entry and pixels must be complete by now. The index wraps
        // from 7 to 0.
        ring.head.store((head + 1) & 7, std::memory_order_release);
    }
}

// Skips to the latest due frame: with the clock at 0.10 and frames at 0.00, 0.04, 0.08 and 0.12,
// it returns 0.08 and leaves 0.12 queued. The pointer leads into the ring, so it must be used
// before FinishUpdate. Null means no new frame is due.
const uint8_t* Video::TakeDueFrame(float& dt)
{
    const uint8_t* show = nullptr;
    int32_t r = mRing.tail.load(std::memory_order_relaxed);
    const int32_t head = mRing.head.load(std::memory_order_acquire);
    while (r != head)
    {
        const VideoFrameRing::Entry& e = mRing.entries[r];
        if (!e.data)
        {
            r = (r + 1) & 7;
            // Times of the next pass start from zero again. Zeroing dt as well keeps FinishUpdate
            // from moving the clock past that start.
            mClock = 0.0f;
            dt = 0.0f;
            if (mLoop)
                continue;
            // The end mark counts as consumed, and the zero dt makes FinishUpdate stop the video.
            break;
        }
        if (e.time < mClock)
        {
            show = e.data;
            r = (r + 1) & 7;
            continue;
        }
        break;
    }
    // tail stays put for now, so the decoder thread cannot overwrite the returned frame during the
    // upload.
    mScanTail = r;
    return show;
}

void Video::FinishUpdate(float dt)
{
    // The consumed slots (the shown one included) go back to the decoder only now, after the upload.
    mRing.tail.store(mScanTail, std::memory_order_release);
    mClock += dt;
    if (mEnded.load() || (dt == 0.0f && !mLoop))
        Stop();
}

// ---- Video system ----

VideoSystem::~VideoSystem()
{
    // Deleting a video joins its decoder thread and releases its GL objects.
    for (Video* v : mVideos)
        delete v;
    mVideos.Clear();
    if (mProgram && gRenderer)
        gRenderer->DestroyProgram(mProgram);
    if (mMaterial)
        Material_Destroy(mMaterial);
}

bool VideoSystem::Init()
{
    // Running without a renderer is a success: videos still decode and keep time, and ShowFrame
    // draws nothing.
    if (!gRenderer)
        return true;
    mMaterial = Material_Create();
    mProgram = gRenderer->CreateProgram("mpeg_ycrcb", kVertexSource, kFragmentSource, "", "", 0);
    RenderState state;
    state.depthTest = false;
    state.depthWrite = false;
    if (mMaterial)
    {
        mMaterial->program = mProgram;
        mMaterial->renderStateId = gRenderer->GetRenderStateId(state);
    }
    return true;
}

void VideoSystem::Update(float dt)
{
    for (Video* video : mVideos)
    {
        if (!video->IsPlaying())
            continue;
        // A copy for each video, because TakeDueFrame zeroes it at an end mark and the other
        // videos must still advance by the full dt.
        float frameDt = dt;
        const uint8_t* frame = video->TakeDueFrame(frameDt);
        if (frame)
            ShowFrame(video, frame);
        video->FinishUpdate(frameDt);
    }
}

// The frame holds the planes back to back: luma, then Cr, then Cb, each tightly packed at the
// decoder's plane sizes.
void VideoSystem::ShowFrame(Video* video, const uint8_t* frame)
{
    if (!gRenderer || !mMaterial || !mProgram)
        return;
    const VideoDecoder* d = video->GetDecoder();
    const size_t lumaBytes = static_cast<size_t>(d->LumaWidth()) * static_cast<size_t>(d->LumaHeight());
    const size_t chromaBytes = static_cast<size_t>(d->ChromaWidth()) * static_cast<size_t>(d->ChromaHeight());
    Texture* y = video->GetPlaneTexture(0);
    Texture* cr = video->GetPlaneTexture(1);
    Texture* cb = video->GetPlaneTexture(2);
    gRenderer->UpdateTexture(y, frame, 0, 0, d->LumaWidth(), d->LumaHeight(), 0, PF_R8, 0);
    gRenderer->UpdateTexture(cr, frame + lumaBytes, 0, 0, d->ChromaWidth(), d->ChromaHeight(), 0, PF_R8, 0);
    gRenderer->UpdateTexture(cb, frame + lumaBytes + chromaBytes, 0, 0, d->ChromaWidth(), d->ChromaHeight(), 0, PF_R8,
                             0);

    // Viewport and frame buffer are remembered here and put back after the quad, so later drawing
    // is not sent into the video's target.
    const ViewportRect previousViewport = gRenderer->GetViewport();
    FrameBuffer* previous = gRenderer->BindFrameBuffer(video->GetTarget().frameBuffer, true);
    gRenderer->BindMaterial(mMaterial);
    gRenderer->BindTexture(0, y);
    // The shader takes Cb before Cr, the reverse of the order in the frame and in the plane
    // textures.
    gRenderer->BindTexture(1, cb);
    gRenderer->BindTexture(2, cr);
    Draw2D_QuadNow(0.0f, 0.0f, 1.0f, 1.0f, Zek::Color(255, 255, 255, 255));
    gRenderer->BindFrameBuffer(previous, true);
    gRenderer->SetViewport(previousViewport);
}

Video* VideoSystem::CreateVideo(const char* fileName)
{
    Video* video = new Video();
    if (!video->Load(fileName))
    {
        delete video;
        return nullptr;
    }
    // The system owns the video from here and deletes it in DestroyVideo or its own destructor.
    mVideos.Add(video);
    return video;
}

void VideoSystem::DestroyVideo(Video** video)
{
    // A pointer that is not in the list is left alone, so one already destroyed through another
    // variable is not deleted twice.
    if (!video || !*video || mVideos.IndexOf(*video) < 0)
        return;
    mVideos.RemoveValue(*video);
    delete *video;
    *video = nullptr;
}
