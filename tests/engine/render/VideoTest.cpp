// Video playback without a GL: the frame ring between the decoder thread and the updates (with a fake
// decoder), the program-stream demuxer and the MPEG-1 decoder on a small fixture.

#include "engine/render/Video.h"
#include "engine/render/MpegDecoder.h"
#include "engine/render/MpegDemux.h"

#include "engine/core/Log.h"

#include "tests/support/Mutate.h"
#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace
{

// A picture is 16 × 16 (one macroblock); each frame's bytes all hold its number in the pass.
class FakeDecoder : public VideoDecoder
{
public:
    FakeDecoder(int frames, std::atomic<int>* decoded, double fps = 10.0)
        : mFrames(frames), mFps(fps), mDecoded(decoded)
    {
    }
    int Width() const override { return 16; }
    int Height() const override { return 16; }
    int LumaWidth() const override { return 16; }
    int LumaHeight() const override { return 16; }
    int ChromaWidth() const override { return 8; }
    int ChromaHeight() const override { return 8; }
    double FrameRate() const override { return mFps; }
    bool DecodeFrame(uint8_t* out, double* time) override
    {
        if (mNext == mFrames)
        {
            mNext = 0;  // loops: the next pass starts again
            return false;
        }
        std::memset(out, mNext & 0xFF, static_cast<size_t>(FrameSize()));
        *time = mNext / mFps;
        ++mNext;
        mDecoded->fetch_add(1);
        return true;
    }
    bool HasEnded() const override { return false; }
    void Rewind() override { mNext = 0; }
    void SetLoop(bool) override {}

private:
    int mFrames;
    double mFps;
    int mNext = 0;
    std::atomic<int>* mDecoded;
};

// Waits until the decoder thread has put n entries into the ring.
bool WaitQueued(const Video& v, int n)
{
    return WaitFor([&] { return v.GetRing().Queued() >= n; }, std::chrono::seconds(10), std::chrono::milliseconds(5));
}

// One update as the video system runs it; returns the frame number shown, or -1.
int Update(Video& v, float dt)
{
    const uint8_t* frame = v.TakeDueFrame(dt);
    const int shown = frame ? frame[0] : -1;
    v.FinishUpdate(dt);
    return shown;
}

TEST(VideoRingTest, DecoderFillsSevenSlotsAndWaits)
{
    std::atomic<int> decoded{0};
    Video v;
    ASSERT_TRUE(v.LoadDecoder("fake", std::make_unique<FakeDecoder>(20, &decoded)));
    EXPECT_TRUE(v.IsPlaying());
    ASSERT_TRUE(WaitQueued(v, 7));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(decoded.load(), 7);  // the full ring keeps one slot free
    EXPECT_EQ(v.GetRing().Queued(), 7);
    v.Unload();
    EXPECT_FALSE(v.IsPlaying());
}

TEST(VideoRingTest, ShowsTheNewestDueFrameAndConsumesTheOthers)
{
    std::atomic<int> decoded{0};
    Video v;
    ASSERT_TRUE(v.LoadDecoder("fake", std::make_unique<FakeDecoder>(20, &decoded)));
    ASSERT_TRUE(WaitQueued(v, 7));
    EXPECT_EQ(Update(v, 0.25f), -1);  // frame 0 (time 0) is not below clock 0
    // Clock 0.25: frames 0, 1 and 2 are due; 2 is shown.
    EXPECT_EQ(Update(v, 0.1f), 2);
    ASSERT_TRUE(WaitQueued(v, 7));
    EXPECT_EQ(Update(v, 0.0001f), 3);  // clock 0.35
    v.Unload();
}

TEST(VideoRingTest, EngineRateAgainstVideoRate)
{
    // A 25 fps video: at 60 updates per second every frame is shown once and stays up for two or three
    // updates; at 10 per second every second or third frame is shown.
    const struct
    {
        float dt;
        int minGap, maxGap;  // updates between shows (60 Hz) or frames between shown frames (10 Hz)
        bool byFrames;
    } cases[] = {{1.0f / 60.0f, 2, 3, false}, {0.1f, 2, 3, true}};
    for (const auto& c : cases)
    {
        std::atomic<int> decoded{0};
        Video v;
        ASSERT_TRUE(v.LoadDecoder("fake", std::make_unique<FakeDecoder>(250, &decoded, 25.0)));
        int lastUpdate = -1, lastFrame = -1;
        for (int i = 0; i < 40; ++i)
        {
            ASSERT_TRUE(WaitQueued(v, 7));
            const int shown = Update(v, c.dt);
            if (shown < 0)
                continue;
            if (lastFrame >= 0)
            {
                const int gap = c.byFrames ? shown - lastFrame : i - lastUpdate;
                EXPECT_GE(gap, c.minGap) << i;
                EXPECT_LE(gap, c.maxGap) << i;
                if (!c.byFrames)
                {
                    EXPECT_EQ(shown, lastFrame + 1);
                }
            }
            lastUpdate = i;
            lastFrame = shown;
        }
        EXPECT_GT(lastFrame, 3);
        v.Unload();
    }
}

TEST(VideoRingTest, EndMarkRestartsTheClockOfALoopingVideo)
{
    std::atomic<int> decoded{0};
    Video v;
    ASSERT_TRUE(v.LoadDecoder("fake", std::make_unique<FakeDecoder>(3, &decoded)));
    ASSERT_TRUE(WaitQueued(v, 7));  // 0, 1, 2, end, 0, 1, 2
    Update(v, 1.0f);
    // Frames 0..2 are due, then the end mark: clock 0 and no time added; the next pass waits.
    EXPECT_EQ(Update(v, 0.5f), 2);
    EXPECT_FLOAT_EQ(v.GetClock(), 0.0f);
    EXPECT_TRUE(v.IsPlaying());
    // The next pass's first frame is due once a later update has advanced the clock.
    EXPECT_EQ(Update(v, 0.05f), -1);
    EXPECT_EQ(Update(v, 0.0f), 0);
    v.Unload();
}

// A video still playing when a program ends (its decoder thread logs what it cannot show) is stopped before the
// globals made before it are destroyed, the log among them.
struct PlayingWitness
{
    Video* video = nullptr;
    ~PlayingWitness()
    {
        if (video)
            std::fprintf(stderr, video->IsPlaying() ? "the decoder still runs\n" : "the decoder ended first\n");
    }
};
PlayingWitness gPlayingWitness;

TEST(VideoRingTest, AVideoStillPlayingWhenTheProgramEndsIsStoppedBeforeTheGlobals)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static std::atomic<int> decoded{0};
            Video* v = new Video();  // never destroyed, as a video a program never unloaded
            if (!v->LoadDecoder("fake", std::make_unique<FakeDecoder>(3, &decoded)) || !v->IsPlaying())
                std::_Exit(2);
            gPlayingWitness.video = v;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "the decoder ended first");
}

TEST(VideoRingTest, NonLoopingVideoStopsOnItsLastFrameAndRewinds)
{
    std::atomic<int> decoded{0};
    Video v;
    ASSERT_TRUE(v.LoadDecoder("fake", std::make_unique<FakeDecoder>(3, &decoded)));
    v.SetLoop(false);
    ASSERT_TRUE(WaitQueued(v, 4));
    Update(v, 1.0f);
    EXPECT_EQ(Update(v, 0.5f), 2);
    EXPECT_FALSE(v.IsPlaying());
    EXPECT_EQ(v.GetRing().Queued(), 0);
    EXPECT_FLOAT_EQ(v.GetClock(), 0.0f);
    // Stopped and rewound: a new start decodes from the first frame.
    v.Start();
    ASSERT_TRUE(WaitQueued(v, 1));
    Update(v, 0.01f);
    EXPECT_EQ(Update(v, 0.01f), 0);
    v.Stop();
    v.Stop();  // a second stop changes nothing
    EXPECT_FALSE(v.IsPlaying());
}

TEST(VideoRingTest, ManyUpdatesAgainstTheDecoderThread)
{
    // Runs the two threads against each other (the ThreadSanitizer build checks the hand-over).
    std::atomic<int> decoded{0};
    Video v;
    ASSERT_TRUE(v.LoadDecoder("fake", std::make_unique<FakeDecoder>(5, &decoded)));
    int shows = 0;
    bool whole = true;
    for (int i = 0; i < 300; ++i)
    {
        float dt = 0.05f;
        const uint8_t* frame = v.TakeDueFrame(dt);
        if (frame)
        {
            // The upload: the decoder thread must keep out of this buffer until FinishUpdate.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            for (int b = 0; b < v.GetFrameSize(); ++b)
                whole = whole && frame[b] == frame[0];
            whole = whole && frame[0] < 5;
            ++shows;
        }
        v.FinishUpdate(dt);
        std::this_thread::sleep_for(std::chrono::microseconds(700));
    }
    EXPECT_TRUE(whole);
    EXPECT_GT(shows, 10);
    EXPECT_GT(decoded.load(), 5);
    v.Unload();
}

std::vector<uint8_t> ReadFixture(const char* name)
{
    std::ifstream in(std::string(ZEL_RENDER_TEST_DATA) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(MpegTest, DemuxerKeepsVideoAndSkipsAudio)
{
    const std::vector<uint8_t> file = ReadFixture("red_40x24.mpg");
    ASSERT_FALSE(file.empty());
    MpegDemuxResult r;
    ASSERT_TRUE(MpegDemux_Read(file.data(), file.size(), r));
    EXPECT_EQ(r.systemKind, MPEG_SYSTEM_1);
    EXPECT_GT(r.packets, 0);
    EXPECT_GT(r.skippedPackets, 0);  // the audio stream
    ASSERT_GE(r.video.size(), 4u);
    const uint8_t sequenceHeader[4] = {0, 0, 1, 0xB3};
    EXPECT_EQ(std::memcmp(r.video.data(), sequenceHeader, 4), 0);

    // Truncated or foreign data is refused without reading past its end.
    EXPECT_FALSE(MpegDemux_Read(file.data(), 20, r));
    const uint8_t junk[7] = {0, 0, 1, 0xE0, 0xFF, 0xFF, 0};
    EXPECT_FALSE(MpegDemux_Read(junk, sizeof(junk), r));
}

TEST(MpegTest, DecodesTheFixtureFrameCountAndSizes)
{
    const std::vector<uint8_t> file = ReadFixture("red_40x24.mpg");
    MpegDecoder d;
    ASSERT_TRUE(d.Open(file.data(), file.size()));
    EXPECT_EQ(d.Width(), 40);
    EXPECT_EQ(d.Height(), 24);
    EXPECT_EQ(d.LumaWidth(), 48);  // whole macroblocks
    EXPECT_EQ(d.LumaHeight(), 32);
    EXPECT_EQ(d.ChromaWidth(), 24);
    EXPECT_EQ(d.ChromaHeight(), 16);
    EXPECT_NEAR(d.FrameRate(), 25.0, 1e-6);
    std::vector<uint8_t> frame(static_cast<size_t>(d.FrameSize()));
    d.SetLoop(false);
    int frames = 0;
    double time = 0.0, lastTime = -1.0;
    while (frames < 100 && d.DecodeFrame(frame.data(), &time))
    {
        EXPECT_GT(time, lastTime);
        lastTime = time;
        ++frames;
    }
    EXPECT_EQ(frames, 8);
    EXPECT_TRUE(d.HasEnded());
    // Studio-range red: Y 81, Cr 240, Cb 90 (within the encoder's rounding).
    EXPECT_NEAR(frame[0], 81, 3);
    EXPECT_NEAR(frame[48 * 32], 240, 3);
    EXPECT_NEAR(frame[48 * 32 + 24 * 16], 90, 3);
    d.Rewind();
    EXPECT_FALSE(d.HasEnded());
    ASSERT_TRUE(d.DecodeFrame(frame.data(), &time));
    EXPECT_DOUBLE_EQ(time, 0.0);
}

TEST(MpegTest, LoopingDecoderRewindsAtTheEnd)
{
    const std::vector<uint8_t> file = ReadFixture("red_40x24.mpg");
    MpegDecoder d;
    ASSERT_TRUE(d.Open(file.data(), file.size()));
    std::vector<uint8_t> frame(static_cast<size_t>(d.FrameSize()));
    double time = 0.0;
    int frames = 0;
    while (frames < 100 && d.DecodeFrame(frame.data(), &time))
        ++frames;
    EXPECT_EQ(frames, 8);
    EXPECT_FALSE(d.HasEnded());
    EXPECT_TRUE(d.DecodeFrame(frame.data(), &time));
    EXPECT_DOUBLE_EQ(time, 0.0);
}

TEST(MpegTest, RefusesStreamsThatAreNotMpeg1)
{
    const std::vector<uint8_t> mpeg2 = ReadFixture("mpeg2_32x16.mpg");
    ASSERT_FALSE(mpeg2.empty());
    MpegDecoder d;
    EXPECT_FALSE(d.Open(mpeg2.data(), mpeg2.size()));
    const uint8_t text[] = "this is not a video";
    MpegDecoder e;
    EXPECT_FALSE(e.Open(text, sizeof(text)));
    Video v;
    EXPECT_FALSE(v.Load("/nonexistent/video.mpg"));
    EXPECT_FALSE(v.Load((std::string(ZEL_RENDER_TEST_DATA) + "/mpeg2_32x16.mpg").c_str()));
    EXPECT_FALSE(v.IsPlaying());
}

TEST(MpegTest, VideoPlaysTheFixtureThroughItsRing)
{
    Video v;
    ASSERT_TRUE(v.Load((std::string(ZEL_RENDER_TEST_DATA) + "/red_40x24.mpg").c_str()));
    EXPECT_EQ(v.GetFrameSize(), 48 * 32 + 2 * 24 * 16);
    ASSERT_TRUE(WaitQueued(v, 7));
    Update(v, 0.1f);
    float dt = 0.1f;
    const uint8_t* frame = v.TakeDueFrame(dt);
    ASSERT_NE(frame, nullptr);
    EXPECT_NEAR(frame[0], 81, 3);
    v.FinishUpdate(dt);
    v.Unload();
    EXPECT_EQ(v.GetName().Length(), 0);
}

}  // namespace

namespace
{

// The fixture with its sequence header saying another picture size.
std::vector<uint8_t> WithPictureSize(std::vector<uint8_t> file, unsigned width, unsigned height)
{
    const uint8_t code[4] = {0, 0, 1, 0xB3};
    for (size_t i = 0; i + 8 <= file.size(); ++i)
        if (std::memcmp(&file[i], code, 4) == 0)
        {
            const uint32_t v = (width << 12) | height;
            file[i + 4] = static_cast<uint8_t>(v >> 16);
            file[i + 5] = static_cast<uint8_t>(v >> 8);
            file[i + 6] = static_cast<uint8_t>(v);
            break;
        }
    return file;
}

// The fixture followed by a copy of itself whose sequence says a smaller picture: the decoder swaps its
// pictures for the new size mid-stream, and copying them with the first size read past their end.
std::vector<uint8_t> SizeChangingStream()
{
    std::vector<uint8_t> first = ReadFixture("red_40x24.mpg");
    const uint8_t end[4] = {0, 0, 1, 0xB9};
    for (size_t i = 0; i + 4 <= first.size(); ++i)
        if (std::memcmp(&first[i], end, 4) == 0)
        {
            first.resize(i);
            break;
        }
    const std::vector<uint8_t> second = WithPictureSize(first, 16, 16);
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

int DecodeAll(MpegDecoder& d, int limit)
{
    std::vector<uint8_t> frame(static_cast<size_t>(d.FrameSize()));
    double time = 0.0;
    int frames = 0;
    while (frames < limit && d.DecodeFrame(frame.data(), &time))
        ++frames;
    return frames;
}

}  // namespace

TEST(MpegTest, StreamsThatChangeSizeOrClaimHugePicturesStopWithALogLine)
{
    ScratchDir dir("zel_mpeg_");
    const std::string log = dir.File("video.log");
    gLog.Open(log.c_str());
    const std::vector<uint8_t> changing = SizeChangingStream();
    MpegDecoder d;
    ASSERT_TRUE(d.Open(changing.data(), changing.size()));
    d.SetLoop(false);
    EXPECT_EQ(DecodeAll(d, 100), 8);  // the first part plays, the rest is not read
    EXPECT_TRUE(d.HasEnded());
    // Looping plays the first part again and again, with one log line.
    d.Rewind();
    d.SetLoop(true);
    EXPECT_GE(DecodeAll(d, 30), 8);

    const std::vector<uint8_t> huge = WithPictureSize(ReadFixture("red_40x24.mpg"), 4095, 4095);
    MpegDecoder e;
    EXPECT_FALSE(e.Open(huge.data(), huge.size()));
    gLog.Open("/dev/null");
    const std::string text = ReadWholeFile(log);
    EXPECT_NE(text.find("Video stream changes its picture size or kind; playback stops there"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("changes its picture size", text.find("changes its picture size") + 1), std::string::npos)
        << text;
    EXPECT_NE(text.find("Video picture of 4095 x 4095 is larger than allowed"), std::string::npos) << text;
}

// Mutations of the fixture and of the size-changing stream (fixed seed): each opens and decodes, or is
// refused, without touching memory outside the decoder's pictures.
TEST(MpegTest, FuzzMutatedStreamsDecodeOrAreRefused)
{
    const std::vector<uint8_t> seeds[] = {ReadFixture("red_40x24.mpg"), SizeChangingStream()};
    gLog.Open("/dev/null");
    zeltest::Mutator mutator(1993, {std::string("\0\0\1\xB3", 4), std::string("\0\0\1\x00", 4),
                                    std::string("\0\0\1\xB7", 4), std::string("\0\0\1\xE0", 4),
                                    std::string("\0\0\1\xBA", 4), std::string("\0\0\1\x01", 4)});
    int opened = 0;
    for (const std::vector<uint8_t>& seed : seeds)
        for (int i = 0; i < zeltest::FuzzCount(250); ++i)
        {
            const std::vector<uint8_t> bytes = mutator.Mutate(seed);
            MpegDecoder d;
            if (!d.Open(bytes.data(), bytes.size()))
                continue;
            ++opened;
            d.SetLoop(i % 2 == 0);
            DecodeAll(d, 20);
        }
    EXPECT_GT(opened, 0);
}
