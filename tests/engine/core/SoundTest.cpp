#include "engine/core/Sound.h"

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Matrix4.h"

#include "tests/engine/core/QpkBuilder.h"
#include "tests/support/Mutate.h"
#include "tests/support/Scratch.h"

#include <AL/al.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

// libsndfile does not clear the Vorbis decoder's set-up when it gives up on a damaged Ogg stream, so
// the fuzz cases leave libvorbis's own blocks behind; a leak of the library, not of the loader.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:vorbis_info_init\n";
}

namespace
{
// The largest single allocation through operator new in this test program: a header's claim must not
// turn into a reservation of gigabytes.
std::atomic<size_t> gLargestNew{0};
}  // namespace

// Every form of the replaceable operators is replaced, malloc and free underneath: a form left to the
// library (the nothrow or the array one) would hand out a block that the replaced delete frees, a mismatch
// the address sanitizer reports (and the compiler cannot tell that the pairs match).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace
{
void* NoteAndAllocate(size_t size) noexcept
{
    size_t seen = gLargestNew.load();
    while (size > seen && !gLargestNew.compare_exchange_weak(seen, size))
    {
    }
    return std::malloc(size ? size : 1);
}
}  // namespace

void* operator new(size_t size)
{
    if (void* p = NoteAndAllocate(size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](size_t size)
{
    if (void* p = NoteAndAllocate(size))
        return p;
    throw std::bad_alloc();
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return NoteAndAllocate(size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return NoteAndAllocate(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

namespace
{
// Writes a quarter second of a 440 Hz tone in the given format; false when libsndfile cannot write it.
bool WriteTone(const std::string& path, int format, int channels, int frames = 11025)
{
    SF_INFO info = {};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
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

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    const std::string text = ReadWholeFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

void SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The CRC of an Ogg page (polynomial 0x04C11DB7, MSB first, no reflection), over the page with its CRC
// field zeroed.
uint32_t OggCrc(const uint8_t* data, size_t size)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= static_cast<uint32_t>(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Sets the granule position (the sample count so far) of the file's last page, with a valid CRC.
void SetLastOggGranule(std::vector<uint8_t>& ogg, uint64_t granule)
{
    size_t page = 0;
    for (size_t i = 0; i + 4 <= ogg.size(); ++i)
        if (std::memcmp(&ogg[i], "OggS", 4) == 0)
            page = i;
    ASSERT_GE(ogg.size(), page + 27);
    const size_t segments = ogg[page + 26];
    size_t length = 27 + segments;
    for (size_t k = 0; k < segments; ++k)
        length += ogg[page + 27 + k];
    ASSERT_LE(page + length, ogg.size());
    for (int i = 0; i < 8; ++i)
        ogg[page + 6 + i] = static_cast<uint8_t>(granule >> (8 * i));
    std::memset(&ogg[page + 22], 0, 4);
    const uint32_t crc = OggCrc(&ogg[page], length);
    for (int i = 0; i < 4; ++i)
        ogg[page + 22 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

// A FLAC stream header may claim up to 2^36 samples. A billion of them once reserved 2 GB before a
// sample was read, and the largest count made the reservation throw out of the loader (an abort). Both
// are refused with a log line, and nothing large is allocated.
TEST_F(SoundTest, HeadersClaimingHugeLengthsAreRefused)
{
    const std::string seedPath = mDir.File("seed.flac");
    ASSERT_TRUE(WriteTone(seedPath, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 4410));
    const std::vector<uint8_t> seed = ReadBytes(seedPath);
    ASSERT_GE(seed.size(), 26u);
    ASSERT_EQ(std::memcmp(seed.data(), "fLaC", 4), 0);
    const std::string log = mDir.File("sound.log");
    gLog.Open(log.c_str());
    for (const uint64_t claimed : {uint64_t(0x40000000), (uint64_t(1) << 36) - 1})
    {
        SCOPED_TRACE(claimed);
        // The stream header's 36-bit sample count: low 4 bits of byte 21 and bytes 22 to 25.
        std::vector<uint8_t> bytes = seed;
        bytes[21] = static_cast<uint8_t>((bytes[21] & 0xF0) | (claimed >> 32));
        for (int i = 0; i < 4; ++i)
            bytes[22 + i] = static_cast<uint8_t>(claimed >> (24 - 8 * i));
        const std::string path = mDir.File(("huge" + std::to_string(claimed) + ".flac").c_str());
        SaveBytes(path, bytes);
        gLargestNew = 0;
        CSound* sound = Sound_Load(path.c_str());
        EXPECT_EQ(sound, nullptr);
        Sound_Release(&sound);
        EXPECT_LT(gLargestNew.load(), size_t(64) << 20);
        EXPECT_NE(ReadWholeFile(log).find("Sound '" + path + "' claims " + std::to_string(claimed) + " frames"),
                  std::string::npos)
            << ReadWholeFile(log);
    }

    // An Ogg Vorbis file whose last page claims 2^62 samples: libsndfile counts the pages itself, so the
    // sound loads with its real length and nothing large is reserved.
    const std::string ogg = mDir.File("huge.ogg");
    ASSERT_TRUE(WriteTone(ogg, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 4410));
    std::vector<uint8_t> bytes = ReadBytes(ogg);
    ASSERT_NO_FATAL_FAILURE(SetLastOggGranule(bytes, 0x3FFFFFFFFFFFFFFFull));
    SaveBytes(ogg, bytes);
    gLargestNew = 0;
    CSound* sound = Sound_Load(ogg.c_str());
    Sound_Release(&sound);
    EXPECT_LT(gLargestNew.load(), size_t(64) << 20);
    gLog.Open("/dev/null");
}

// Mutations of short WAV, Ogg Vorbis and FLAC files (fixed seed): each loads or is refused, never
// allocates beyond the ceiling, and a good file loads afterwards.
TEST_F(SoundTest, FuzzMutatedFilesLoadOrAreRefused)
{
    const struct
    {
        const char* file;
        int format;
        int channels;
        int mutations;
    } seeds[] = {{"seed.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 600},
                 {"seed.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 300},
                 {"seed.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 400}};
    const std::string path = mDir.File("fuzz.snd");
    gLog.Open(mDir.File("fuzz.log").c_str());
    zeltest::Mutator mutator(44100);
    size_t largest = 0;
    for (const auto& seed : seeds)
    {
        const std::string seedPath = mDir.File(seed.file);
        ASSERT_TRUE(WriteTone(seedPath, seed.format, seed.channels, 441));
        const std::vector<uint8_t> good = ReadBytes(seedPath);
        for (int i = 0; i < zeltest::FuzzCount(seed.mutations); ++i)
        {
            SaveBytes(path, mutator.Mutate(good));
            gLargestNew = 0;
            CSound* sound = Sound_Load(path.c_str());
            Sound_Release(&sound);
            largest = std::max(largest, gLargestNew.load());
        }
        CSound* sound = Sound_Load(seedPath.c_str());
        EXPECT_NE(sound, nullptr) << seed.file;
        Sound_Release(&sound);
    }
    gLog.Open("/dev/null");
    EXPECT_LT(largest, size_t(64) << 20);
}
}  // namespace

// A sound is read within a sound's cap (64 MB, six minutes of 48 kHz stereo stored raw): a file or archive
// entry one byte larger is refused by its size before a byte of it is read or unpacked, with a line.
TEST_F(SoundTest, ASoundBeyondItsCapIsRefusedUnread)
{
    const int64_t cap = Zek::FileKind_GetCap(Zek::FILE_KIND_SOUND).maxBytes;
    ASSERT_EQ(cap, int64_t(64) << 20);
    const std::string loose = mDir.File("long.wav");
    ASSERT_TRUE(WriteBytes(loose, ""));
    ASSERT_EQ(truncate(loose.c_str(), static_cast<off_t>(cap + 1)), 0);
    QpkTestEntry packed;
    packed.name = "long.ogg";
    packed.block = Lz4RunBlock("OggS", static_cast<size_t>(cap + 1 - 4), '\0', "");
    packed.unpacked = static_cast<uint32_t>(cap + 1);
    const std::string archive = mDir.File("sounds.qpk");
    ASSERT_TRUE(::WriteBytes(archive.c_str(), BuildQpk({packed})));
    Zek::AddSearchPath(archive.c_str());
    const std::string log = mDir.File("sound.log");
    gLog.Open(log.c_str());
    EXPECT_EQ(Sound_Load(loose.c_str()), nullptr);
    EXPECT_EQ(Sound_Load("long.ogg"), nullptr);
    gLog.Open("/dev/null");
    Zek::RemoveSearchPath(archive.c_str());
    const std::string more = std::to_string(cap + 1) + " bytes, more than the " + std::to_string(cap) + " a sound may take";
    EXPECT_NE(ReadWholeFile(log).find("File '" + loose + "' refused: " + std::to_string(cap + 1) +
                                      " bytes, more than the " + std::to_string(cap) +
                                      " a file of its kind may hold (sound)"),
              std::string::npos)
        << ReadWholeFile(log);
    EXPECT_NE(ReadWholeFile(log).find("Refused 'long.ogg' in archive '" + archive + "': it holds " + more),
              std::string::npos)
        << ReadWholeFile(log);
}
