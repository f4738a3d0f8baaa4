#pragma once
// Short sounds (clicks, ball hits, cup and crowd sounds): the thin layer between the game and the audio
// back-end. OpenAL Soft mixes on its own thread and places the 3D listener; libsndfile decodes WAV,
// Ogg Vorbis, FLAC and MP3 files that are loaded whole into memory. The resource factory caches sounds
// by name and is the only caller of Sound_Load and Sound_Release; game code plays them here.
// Everything here is called from the main thread, but Sound_Decode.

#include "engine/core/Resource.h"

namespace Zek
{
struct Matrix4;
}

struct SoundWave;

// A sound resource: its name and reference count (managed by the resource factory) and the decoded
// wave it owns.
class CSound : public Resource
{
public:
    SoundWave* mSource = nullptr;
};

// Opens the default audio device. False when there is no device or the back-end fails to start; the game
// then runs silent, while loading sounds still works.
bool Sound_Init();
// Stops every playing sound and closes the device.
void Sound_Shutdown();
// Places the 3D listener: position = translation, at = Z axis, up = Y axis of the transform.
void Sound_UpdateListener(const Zek::Matrix4& transform);

// Reads the file through the file system and decodes it. Null for a missing or undecodable file, or for a
// course's sound whose samples pass what is left of the course's budget (CourseBudget.h; the samples are
// counted twice, for the device's copy). Sound_Finish of Sound_Decode.
CSound* Sound_Load(const char* name);
// The file read and decoded: any thread (the resource loader's worker reads a course's sound ahead of its
// first request). Null as Sound_Load. A decoded wave not handed to Sound_Finish goes with Sound_DeleteDecoded.
SoundWave* Sound_Decode(const char* name);
// The sound resource of a decoded wave (taken over), named; null for a null wave. Main thread.
CSound* Sound_Finish(SoundWave* wave, const char* name);
void Sound_DeleteDecoded(SoundWave* wave);
// Deletes the sound and its wave and clears the pointer; nothing for a null pointer.
void Sound_Release(CSound** sound);
// The sound's wave, or null for a null sound.
SoundWave* Sound_GetSource(CSound* sound);

// Plays the sound at the volume, centred, not paused. Returns the voice handle, or -1 when the sound is
// null or has no wave (or nothing could be played).
int Sound_Play(CSound* sound, float volume);
// The same as a background sound: never panned, full volume on both sides.
int Sound_PlayBackground(CSound* sound, float volume);
