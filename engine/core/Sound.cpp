#include "engine/core/Sound.h"

#include "engine/core/CourseBudget.h"
#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Matrix4.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

// A decoded sound: 16-bit interleaved samples, kept in memory so that a sound loaded while the device is
// closed can still be played once it opens. The OpenAL buffer is made at the first play.
struct SoundWave
{
    std::vector<short> samples;
    int channels = 0;
    int rate = 0;
    ALuint buffer = 0;
    SoundWave* prev = nullptr;
    SoundWave* next = nullptr;
    // A course's sound: its samples and the device's copy of them take their share of the course's budget.
    Zek::CoursePiece piece;
    Zek::CourseCharge charge;
};

namespace
{
// Voices are OpenAL sources made on demand up to this many; when all are busy the oldest one is taken.
constexpr int kMaxVoices = 32;

struct Voice
{
    ALuint source = 0;
    SoundWave* wave = nullptr;
    unsigned serial = 0;
};

ALCdevice* gSoundDevice = nullptr;
ALCcontext* gSoundContext = nullptr;
Voice gVoices[kMaxVoices];
int gVoiceCount = 0;
unsigned gPlaySerial = 0;
// Every live wave, so that their OpenAL buffers can be deleted when the device closes before them.
SoundWave* gWaves = nullptr;

void LinkWave(SoundWave* wave)
{
    wave->next = gWaves;
    if (gWaves)
        gWaves->prev = wave;
    gWaves = wave;
}

void UnlinkWave(SoundWave* wave)
{
    if (wave->prev)
        wave->prev->next = wave->next;
    else
        gWaves = wave->next;
    if (wave->next)
        wave->next->prev = wave->prev;
    wave->prev = wave->next = nullptr;
}

// libsndfile reads the file image through these callbacks.
struct MemoryReader
{
    const unsigned char* data;
    sf_count_t size;
    sf_count_t pos;
};

sf_count_t MemGetLength(void* user)
{
    return static_cast<MemoryReader*>(user)->size;
}

sf_count_t MemSeek(sf_count_t offset, int whence, void* user)
{
    MemoryReader* r = static_cast<MemoryReader*>(user);
    sf_count_t pos = offset;
    if (whence == SEEK_CUR)
        pos = r->pos + offset;
    else if (whence == SEEK_END)
        pos = r->size + offset;
    if (pos < 0 || pos > r->size)
        return -1;
    r->pos = pos;
    return pos;
}

sf_count_t MemRead(void* ptr, sf_count_t count, void* user)
{
    MemoryReader* r = static_cast<MemoryReader*>(user);
    sf_count_t left = r->size - r->pos;
    if (count > left)
        count = left;
    if (count > 0)
        memcpy(ptr, r->data + r->pos, static_cast<size_t>(count));
    r->pos += count;
    return count;
}

sf_count_t MemWrite(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t MemTell(void* user)
{
    return static_cast<MemoryReader*>(user)->pos;
}

// Ceilings no sound of the game comes near: ten minutes of 48 kHz stereo, and channel counts beyond any
// surround layout. A header may claim anything, so they bound what is allocated for it.
constexpr int64_t kMaxSoundSamples = 10ll * 60 * 48000 * 2;
constexpr int kMaxSoundChannels = 64;
// Before decoding, room for what the file can plausibly hold: a claimed length is trusted only up to a
// few samples per byte of the file; longer sounds still load, growing as they decode.
constexpr int64_t kReserveSamplesPerByte = 4;

// A sample held twice: once here, once in the device's buffer made at the first play.
constexpr int64_t kHeldBytesPerSample = 2 * static_cast<int64_t>(sizeof(short));

// Room for `samples` more samples, taken from the course's budget first (the vector grows by half as much
// again as it holds, and the old storage is held while it moves).
bool ReserveSamples(SoundWave& wave, size_t samples)
{
    if (wave.samples.capacity() >= samples)
        return true;
    const int64_t grown = static_cast<int64_t>(samples) * kHeldBytesPerSample;
    if (!wave.charge.Take(wave.piece, grown + static_cast<int64_t>(wave.samples.capacity()) * 2 - wave.charge.Bytes(),
                          "a sound's samples"))
        return false;
    wave.samples.reserve(samples);
    wave.charge.Keep(grown);
    return true;
}

bool DecodeWaveSamples(SNDFILE* file, const SF_INFO& info, int size, SoundWave& wave, const char* name)
{
    const int inChannels = info.channels;
    const int outChannels = inChannels > 2 ? 2 : inChannels;
    std::vector<short> frameBlock(static_cast<size_t>(1024) * inChannels);
    int64_t claimed = static_cast<int64_t>(size) * kReserveSamplesPerByte;
    if (claimed > kMaxSoundSamples)
        claimed = kMaxSoundSamples;
    if (info.frames < claimed / outChannels)
        claimed = static_cast<int64_t>(info.frames) * outChannels;
    if (!ReserveSamples(wave, static_cast<size_t>(claimed)))
        return false;
    for (;;)
    {
        sf_count_t got = sf_readf_short(file, frameBlock.data(), 1024);
        if (got <= 0)
            break;
        if (static_cast<int64_t>(wave.samples.size()) + got * outChannels > kMaxSoundSamples)
        {
            gLog.Warning("Sound '%s' is longer than %lld samples, not loaded", name,
                         static_cast<long long>(kMaxSoundSamples));
            return false;
        }
        const size_t needed = wave.samples.size() + static_cast<size_t>(got * outChannels);
        if (needed > wave.samples.capacity() &&
            !ReserveSamples(wave, std::max(needed, wave.samples.capacity() + wave.samples.capacity() / 2)))
            return false;
        for (sf_count_t f = 0; f < got; ++f)
            for (int c = 0; c < outChannels; ++c)
                wave.samples.push_back(frameBlock[static_cast<size_t>(f * inChannels + c)]);
    }
    wave.channels = outChannels;
    wave.rate = info.samplerate;
    return !wave.samples.empty();
}

// Decodes a whole file image. Files with more than two channels keep their first two (OpenAL plays mono
// and stereo buffers).
bool DecodeWave(const unsigned char* data, int size, SoundWave& wave, const char* name)
{
    SF_VIRTUAL_IO io = {MemGetLength, MemSeek, MemRead, MemWrite, MemTell};
    MemoryReader reader = {data, size, 0};
    SF_INFO info;
    memset(&info, 0, sizeof(info));
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &reader);
    if (!file)
    {
        gLog.Warning("Sound '%s' is not a sound file libsndfile can read", name);
        return false;
    }
    bool ok = info.channels > 0 && info.channels <= kMaxSoundChannels && info.samplerate > 0 && info.frames > 0;
    if (!ok)
        gLog.Warning("Sound '%s' has an unusable format (%d channels, %d Hz, %lld frames)", name, info.channels,
                     info.samplerate, static_cast<long long>(info.frames));
    else if (info.frames > kMaxSoundSamples / (info.channels > 2 ? 2 : info.channels))
    {
        gLog.Warning("Sound '%s' claims %lld frames, more than allowed", name, static_cast<long long>(info.frames));
        ok = false;
    }
    else
    {
        // Nothing thrown while decoding (an allocation that fails) may leave the loader.
        try
        {
            ok = DecodeWaveSamples(file, info, size, wave, name);
        }
        catch (const std::exception& e)
        {
            gLog.Warning("Sound '%s' could not be decoded: %s", name, e.what());
            ok = false;
        }
        if (!ok)
            std::vector<short>().swap(wave.samples);
    }
    sf_close(file);
    return ok;
}

bool EnsureBuffer(SoundWave* wave)
{
    if (wave->buffer)
        return true;
    alGetError();
    alGenBuffers(1, &wave->buffer);
    if (alGetError() != AL_NO_ERROR)
    {
        wave->buffer = 0;
        return false;
    }
    const ALenum format = wave->channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    alBufferData(wave->buffer, format, wave->samples.data(), static_cast<ALsizei>(wave->samples.size() * sizeof(short)),
                 wave->rate);
    if (alGetError() != AL_NO_ERROR)
    {
        alDeleteBuffers(1, &wave->buffer);
        wave->buffer = 0;
        return false;
    }
    return true;
}

bool IsVoiceBusy(const Voice& v)
{
    ALint state = AL_STOPPED;
    alGetSourcei(v.source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING || state == AL_PAUSED;
}

// A free voice, a new one, or (all busy) the one started longest ago.
Voice* TakeVoice()
{
    Voice* oldest = nullptr;
    for (int i = 0; i < gVoiceCount; ++i)
    {
        Voice& v = gVoices[i];
        if (!IsVoiceBusy(v))
            return &v;
        if (!oldest || v.serial < oldest->serial)
            oldest = &v;
    }
    if (gVoiceCount < kMaxVoices)
    {
        Voice& v = gVoices[gVoiceCount];
        alGetError();
        alGenSources(1, &v.source);
        if (alGetError() == AL_NO_ERROR)
        {
            ++gVoiceCount;
            return &v;
        }
        v.source = 0;
    }
    if (oldest)
        alSourceStop(oldest->source);
    return oldest;
}

void StopVoicesOf(SoundWave* wave)
{
    for (int i = 0; i < gVoiceCount; ++i)
    {
        if (gVoices[i].wave != wave)
            continue;
        alSourceStop(gVoices[i].source);
        alSourcei(gVoices[i].source, AL_BUFFER, 0);
        gVoices[i].wave = nullptr;
    }
}

int PlayWave(CSound* sound, float volume, bool background)
{
    if (!sound || !sound->mSource)
        return -1;
    if (!gSoundContext)
        return -1;
    SoundWave* wave = sound->mSource;
    if (!EnsureBuffer(wave))
        return -1;
    Voice* voice = TakeVoice();
    if (!voice)
        return -1;
    const ALuint s = voice->source;
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, static_cast<ALint>(wave->buffer));
    alSourcef(s, AL_GAIN, volume);
    alSourcef(s, AL_PITCH, 1.0f);
    alSourcei(s, AL_LOOPING, AL_FALSE);
    // Both kinds are centred on the listener: relative to it at its own position, so neither the
    // listener's placement nor its orientation pans them.
    alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(s, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(s, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    if (alIsExtensionPresent("AL_SOFT_source_spatialize"))
        alSourcei(s, AL_SOURCE_SPATIALIZE_SOFT, background ? AL_FALSE : AL_AUTO_SOFT);
    alGetError();
    alSourcePlay(s);
    if (alGetError() != AL_NO_ERROR)
        return -1;
    voice->wave = wave;
    voice->serial = ++gPlaySerial;
    // The handle names the voice slot and the play, so a later play in the same slot differs.
    const int slot = static_cast<int>(voice - gVoices);
    return static_cast<int>(((voice->serial & 0xFFFFFu) << 8) | static_cast<unsigned>(slot));
}

void DeleteWaveBuffer(SoundWave* wave)
{
    if (!wave->buffer)
        return;
    StopVoicesOf(wave);
    alDeleteBuffers(1, &wave->buffer);
    wave->buffer = 0;
}
}  // namespace

bool Sound_Init()
{
    gLog.Write("\n--------- SOUND INIT ---------\n", 0);
    if (gSoundContext)
        return true;
    gSoundDevice = alcOpenDevice(nullptr);
    if (!gSoundDevice)
        return false;
    gSoundContext = alcCreateContext(gSoundDevice, nullptr);
    if (!gSoundContext || !alcMakeContextCurrent(gSoundContext))
    {
        if (gSoundContext)
            alcDestroyContext(gSoundContext);
        alcCloseDevice(gSoundDevice);
        gSoundContext = nullptr;
        gSoundDevice = nullptr;
        return false;
    }
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    return true;
}

void Sound_Shutdown()
{
    if (!gSoundContext)
        return;
    for (int i = 0; i < gVoiceCount; ++i)
    {
        alSourceStop(gVoices[i].source);
        alSourcei(gVoices[i].source, AL_BUFFER, 0);
        alDeleteSources(1, &gVoices[i].source);
        gVoices[i] = Voice();
    }
    gVoiceCount = 0;
    // Sounds still alive keep their samples; their buffers are made again if the device reopens.
    for (SoundWave* w = gWaves; w; w = w->next)
        DeleteWaveBuffer(w);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(gSoundContext);
    alcCloseDevice(gSoundDevice);
    gSoundContext = nullptr;
    gSoundDevice = nullptr;
}

void Sound_UpdateListener(const Zek::Matrix4& transform)
{
    if (!gSoundContext)
        return;
    const float* m = transform.m;
    const float orientation[6] = {m[8], m[9], m[10], m[4], m[5], m[6]};
    alListener3f(AL_POSITION, m[12], m[13], m[14]);
    alListenerfv(AL_ORIENTATION, orientation);
    alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
}

SoundWave* Sound_Decode(const char* name)
{
    SoundWave* wave = new SoundWave;
    // The file's bytes are held while they decode. The sound is decoded whole into memory: a long ambient loop
    // of a course holds a few MB.
    Zek::CourseCharge fileCharge;
    int size = 0;
    unsigned char* data = reinterpret_cast<unsigned char*>(
        Zek::LoadFileCharged(name, &size, Zek::FILE_KIND_SOUND, wave->piece, fileCharge, "a sound file"));
    if (!data)
    {
        delete wave;
        return nullptr;
    }
    const bool ok = size > 0 && DecodeWave(data, size, *wave, name);
    delete[] data;
    if (!ok)
    {
        delete wave;
        return nullptr;
    }
    return wave;
}

CSound* Sound_Finish(SoundWave* wave, const char* name)
{
    if (!wave)
        return nullptr;
    LinkWave(wave);
    CSound* sound = new CSound;
    sound->SetName(name);
    sound->mSource = wave;
    return sound;
}

void Sound_DeleteDecoded(SoundWave* wave)
{
    delete wave;
}

CSound* Sound_Load(const char* name)
{
    return Sound_Finish(Sound_Decode(name), name);
}

void Sound_Release(CSound** sound)
{
    if (!sound || !*sound)
        return;
    if (SoundWave* wave = (*sound)->mSource)
    {
        if (gSoundContext)
            DeleteWaveBuffer(wave);
        UnlinkWave(wave);
        delete wave;
    }
    delete *sound;
    *sound = nullptr;
}

SoundWave* Sound_GetSource(CSound* sound)
{
    return sound ? sound->mSource : nullptr;
}

int Sound_Play(CSound* sound, float volume)
{
    return PlayWave(sound, volume, false);
}

int Sound_PlayBackground(CSound* sound, float volume)
{
    return PlayWave(sound, volume, true);
}
