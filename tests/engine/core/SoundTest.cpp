#include "engine/core/Sound.h"

#include "engine/core/Matrix4.h"

#include "tests/support/Scratch.h"

#include <AL/al.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Writes a quarter second of a 440 Hz tone in the given format; false when libsndfile cannot write it.
bool WriteTone(const std::string& path, int format, int channels)
{
    SF_INFO info = {};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    const int frames = 11025;
    std::vector<short> pcm(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            pcm[static_cast<size_t>(i * channels + c)] =
                static_cast<short>(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / 44100.0));
    const sf_count_t written = sf_writef_short(f, pcm.data(), frames);
    sf_close(f);
    return written == frames;
}

bool WriteBytes(const std::string& path, const char* text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fputs(text, f);
    std::fclose(f);
    return true;
}

class SoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No sound card on the test machines: OpenAL Soft's null back-end mixes into nothing.
        setenv("ALSOFT_DRIVERS", "null", 1);
        mInit = Sound_Init();
    }
    void TearDown() override { Sound_Shutdown(); }

    ScratchDir mDir{"zel_sound_"};
    bool mInit = false;
};

TEST_F(SoundTest, InitOpensTheNullDevice)
{
    EXPECT_TRUE(mInit);
}

struct FormatCase
{
    const char* file;
    int format;
    int channels;
};

TEST_F(SoundTest, LoadsEveryFormatFromMemoryAndPlays)
{
    const FormatCase cases[] = {
        {"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},   {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2},
        {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1}, {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2},
        {"tone6.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6},
    };
    ASSERT_TRUE(mInit);
    for (const FormatCase& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string path = mDir.File(c.file);
        ASSERT_TRUE(WriteTone(path, c.format, c.channels)) << sf_strerror(nullptr);
        CSound* sound = Sound_Load(path.c_str());
        ASSERT_NE(sound, nullptr);
        EXPECT_STREQ(sound->GetName().GetBuffer(), path.c_str());
        EXPECT_NE(Sound_GetSource(sound), nullptr);
        EXPECT_GE(Sound_Play(sound, 0.5f), 0);
        EXPECT_GE(Sound_PlayBackground(sound, 1.0f), 0);
        // Releasing a sound that is still playing stops its voices first.
        Sound_Release(&sound);
        EXPECT_EQ(sound, nullptr);
    }
}

TEST_F(SoundTest, NullAndUnloadableSounds)
{
    EXPECT_EQ(Sound_Play(nullptr, 1.0f), -1);
    EXPECT_EQ(Sound_PlayBackground(nullptr, 1.0f), -1);
    EXPECT_EQ(Sound_GetSource(nullptr), nullptr);

    const std::string text = mDir.File("notes.wav");
    ASSERT_TRUE(WriteBytes(text, "these are not the samples you are looking for\n"));
    EXPECT_EQ(Sound_Load(text.c_str()), nullptr);
    const std::string empty = mDir.File("empty.ogg");
    ASSERT_TRUE(WriteBytes(empty, ""));
    EXPECT_EQ(Sound_Load(empty.c_str()), nullptr);
    EXPECT_EQ(Sound_Load(mDir.File("missing.wav").c_str()), nullptr);

    CSound* none = nullptr;
    Sound_Release(&none);
    EXPECT_EQ(none, nullptr);
    Sound_Release(nullptr);
}

TEST_F(SoundTest, LoadsWithoutDeviceAndPlaysAfterItOpens)
{
    Sound_Shutdown();
    const std::string path = mDir.File("click.wav");
    ASSERT_TRUE(WriteTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1));
    CSound* sound = Sound_Load(path.c_str());
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(Sound_Play(sound, 1.0f), -1);

    ASSERT_TRUE(Sound_Init());
    const int first = Sound_Play(sound, 1.0f);
    const int second = Sound_Play(sound, 1.0f);
    EXPECT_GE(first, 0);
    EXPECT_GE(second, 0);
    EXPECT_NE(first, second);
    // Closing the device under a live sound keeps the sound usable.
    Sound_Shutdown();
    ASSERT_TRUE(Sound_Init());
    EXPECT_GE(Sound_Play(sound, 1.0f), 0);
    Sound_Release(&sound);
}

TEST_F(SoundTest, ManyPlaysReuseVoices)
{
    ASSERT_TRUE(mInit);
    const std::string path = mDir.File("hit.wav");
    ASSERT_TRUE(WriteTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1));
    CSound* sound = Sound_Load(path.c_str());
    ASSERT_NE(sound, nullptr);
    for (int i = 0; i < 100; ++i)
        ASSERT_GE(Sound_Play(sound, 0.1f), 0) << i;
    Sound_Release(&sound);
}

TEST_F(SoundTest, ListenerFollowsTheTransform)
{
    ASSERT_TRUE(mInit);
    Zek::Matrix4 m = Zek::Matrix4::IdentityMatrix;
    Sound_UpdateListener(m);
    float pos[3] = {9, 9, 9};
    float orient[6] = {9, 9, 9, 9, 9, 9};
    alGetListenerfv(AL_POSITION, pos);
    alGetListenerfv(AL_ORIENTATION, orient);
    EXPECT_FLOAT_EQ(pos[0], 0.0f);
    EXPECT_FLOAT_EQ(pos[1], 0.0f);
    EXPECT_FLOAT_EQ(pos[2], 0.0f);
    const float identity[6] = {0, 0, 1, 0, 1, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(orient[i], identity[i]) << i;

    // A listener at (1, 2, 3) turned a quarter about +Y: its Z axis is +X.
    m.m[0] = 0.0f;
    m.m[2] = -1.0f;
    m.m[8] = 1.0f;
    m.m[10] = 0.0f;
    m.m[12] = 1.0f;
    m.m[13] = 2.0f;
    m.m[14] = 3.0f;
    Sound_UpdateListener(m);
    alGetListenerfv(AL_POSITION, pos);
    alGetListenerfv(AL_ORIENTATION, orient);
    EXPECT_FLOAT_EQ(pos[0], 1.0f);
    EXPECT_FLOAT_EQ(pos[1], 2.0f);
    EXPECT_FLOAT_EQ(pos[2], 3.0f);
    const float turned[6] = {1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(orient[i], turned[i]) << i;
}
}  // namespace
