#pragma once
// The game's side of the engine hooks (GameHooks.h): start-up, frame, input, quit and shutdown of the
// game, and the choice of the one active shot-data provider.
//
// The scene, the game screens and the GUI are separate subsystems; the game reaches them through
// gGameSeams, whose entries may be null until they are wired in (each null entry is skipped; Game_Init
// logs once which ones are missing). Without a state factory the thirteen game states are placeholders
// that only clear the screen to a colour of their own. The shot-data providers are reached through
// gProviderSeam, whose entries are the real providers (ShotInputWiring.h); tests put their own in.

#include "engine/core/GameHooks.h"
#include "engine/core/Log.h"

#include <cstdint>

class CState;
struct GameSettings;

// The active shot-data provider (game/shotinput's gDataProvider), reached through plain functions. A null
// entry is skipped.
struct ProviderSeam
{
    // Makes the provider of a hardware type (0..7) the active one; false when none could be made.
    bool (*create)(int hardwareType);
    bool (*init)();
    void (*deInit)();
    void (*update)(float dt);
    void (*setParam)(const char* name, const char* value);
    // The plug-in provider: binds the interface library with this product name.
    void (*selectInterface)(const char* productName);
    // The companion-program provider: whether it reported the second platform.
    bool (*secondPlatformReported)();
    // Deletes the active provider.
    void (*destroy)();
    // The ball-flight provider's handler of data-block window messages.
    intptr_t (*windowProc)(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
};
extern ProviderSeam gProviderSeam;

struct GameSeams
{
    bool (*sceneInit)();  // false fails Game_Init
    void (*sceneShutdown)();
    void (*createGameCamera)();  // "Game Camera", 72 degrees, 1..4000
    void (*deleteGameCamera)();
    void (*loadUserId)();
    void (*releaseClickSound)();
    void (*acquireClickSound)(const char* path);
    bool (*registerParticleFXType)(int count);
    void (*scanCourses)(int a, int b);
    // Makes the state of the given class; null gives a placeholder state.
    CState* (*createState)(const char* className, const char* name, const char* guiFile);
};
extern GameSeams gGameSeams;

extern Zek::CLog gGameLog;
// The game setting that picks the newer Sarvo model; on at start-up, not stored.
extern bool gSarvoNewerModel;

// Steps of Game_Init that choose and start the provider: fixes the hardware type in the settings
// (what Settings_Save stores), creates and starts the provider and sets "port" and "foamball". An
// unknown type falls back to the test provider with a warning; so does a type whose provider cannot be
// made. Returns the type in use.
int Game_StartProvider(GameSettings& settings, bool forceTestProvider, bool companionProgramPresent);

// Creates the thirteen states, sets their fades and adds them to gStateManager in order.
void Game_CreateStates();
