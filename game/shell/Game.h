#pragma once
// The game's side of the engine hooks (GameHooks.h): start-up, frame, input, quit and shutdown of the
// game, and the choice of the one active shot-data provider.
//
// The scene, the particles, the game screens and the GUI are separate subsystems, reached through
// IGameScene (the scene wiring by default), IGameParticles (the scene's particle effects by default) and
// IGameScreens, installed once at start-up.
// Until then silent stand-ins do nothing and Game_Init logs once which parts are missing; without the
// screens the thirteen game states are placeholders that only clear the screen to a colour of their own.
// The shot-data providers are reached through IGameProviders, by default the real providers
// (ShotInputWiring.h); tests install their own.

#include "engine/framework/GameHooks.h"
#include "engine/core/Log.h"

#include <cstdint>

class CState;
struct GameSettings;

// The active shot-data provider (game/shotinput's gDataProvider).
class IGameProviders
{
public:
    virtual ~IGameProviders() = default;

    // Makes the provider of a hardware type (0..7) the active one; false when none could be made.
    virtual bool Create(int hardwareType) = 0;
    virtual bool Init() = 0;
    virtual void DeInit() = 0;
    virtual void Update(float dt) = 0;
    virtual void SetParam(const char* name, const char* value) = 0;
    // The plug-in provider: binds the interface library with this product name.
    virtual void SelectInterface(const char* productName) = 0;
    // The companion-program provider: whether it reported the second platform.
    virtual bool SecondPlatformReported() = 0;
    // Deletes the active provider.
    virtual void Destroy() = 0;
    // The ball-flight provider's handler of data-block window messages.
    virtual intptr_t WindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
    // Takes the oldest status code of the active provider into lastStatus, answering code 8 with
    // "reset"; false (lastStatus unchanged) when none is queued. The current game state calls it once
    // a frame.
    virtual bool TakeStatus(int& lastStatus) = 0;
};

// Never null: the real providers until Game_SetProviders installs others.
extern IGameProviders* gGameProviders;
// Installs the providers the game talks to; null reinstalls the real ones.
void Game_SetProviders(IGameProviders* providers);

// The scene's part of start-up and shutdown; by default the scene of engine/scene (SceneWiring.h).
class IGameScene
{
public:
    virtual ~IGameScene() = default;

    // False fails Game_Init.
    virtual bool Init() = 0;
    virtual void Shutdown() = 0;
    // "Game Camera", 72 degrees, 1..4000.
    virtual void CreateGameCamera() = 0;
    virtual void DeleteGameCamera() = 0;
};

// The particle effects' component type.
class IGameParticles
{
public:
    virtual ~IGameParticles() = default;

    virtual bool RegisterParticleFXType(int count) = 0;
};

// The game screens' part: the user id, the click sound, the course catalogue and the game states.
class IGameScreens
{
public:
    virtual ~IGameScreens() = default;

    virtual void LoadUserId() = 0;
    virtual void AcquireClickSound(const char* path) = 0;
    virtual void ReleaseClickSound() = 0;
    virtual void ScanCourses(int a, int b) = 0;
    // Makes the state of the given class; null gives a placeholder state.
    virtual CState* CreateState(const char* className, const char* name, const char* guiFile) = 0;
};

// Never null: the scene wiring, the particle wiring, and a silent stand-in until the screens install theirs.
extern IGameScene* gGameScene;
extern IGameParticles* gGameParticles;
extern IGameScreens* gGameScreens;
// Null reinstalls the default.
void Game_SetScene(IGameScene* scene);
void Game_SetParticles(IGameParticles* particles);
void Game_SetScreens(IGameScreens* screens);

extern Zek::CLog gGameLog;
// The last status code the current game state took from the provider (the kill-box display shows it).
extern int gLastProviderStatus;
// The game setting that picks the newer Sarvo model; on at start-up, not stored.
extern bool gSarvoNewerModel;

// Steps of Game_Init that choose and start the provider: fixes the hardware type in the settings
// (what Settings_Save stores), creates and starts the provider and sets "port" and "foamball". An
// unknown type falls back to the test provider with a warning; so does a type whose provider cannot be
// made. Returns the type in use.
int Game_StartProvider(GameSettings& settings, bool forceTestProvider, bool companionProgramPresent);

// Creates the thirteen states, sets their fades and adds them to gStateManager in order.
void Game_CreateStates();
