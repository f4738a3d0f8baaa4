#pragma once
// The game's side of the engine hooks (GameHooks.h): start-up, frame, input, quit and shutdown of the
// game, and the choice of the one active shot-data provider.
//
// The scene, the particles, the game screens and the GUI are separate subsystems, reached through
// IGameScene (the scene wiring by default), IGameParticles (the scene's particle effects by default) and
// IGameScreens, which the program entry installs (game/screens' Screens_Get with the online lobby added,
// OnlineWiring_Screens) before the engine starts.
// Without it a silent stand-in does nothing and Game_Init logs once which parts are missing; the thirteen
// game states are then placeholders that only clear the screen to a colour of their own (tests use them).
// Game_Init hands the states their GUI documents (engine/gui's state hooks).
// The shot-data providers are reached through IGameProviders (game/screens/GameGlobals.h), by default the
// real providers (ShotInputWiring.h); tests install their own. IGameScreens is the screens' own seam
// (game/screens/Screens.h).

#include "game/screens/GameGlobals.h"
#include "game/screens/Screens.h"

#include "engine/core/Log.h"
#include "engine/framework/GameHooks.h"

#include <cstdint>

class CState;
struct GameSettings;

// Installs the providers the game talks to (gGameProviders); null reinstalls the real ones, which are in
// place from the program's start.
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

// Never null: the scene wiring, the particle wiring, and a silent stand-in until the screens install theirs.
extern IGameScene* gGameScene;
extern IGameParticles* gGameParticles;
extern IGameScreens* gGameScreens;
// Null reinstalls the default.
void Game_SetScene(IGameScene* scene);
void Game_SetParticles(IGameParticles* particles);
void Game_SetScreens(IGameScreens* screens);

// The game setting that picks the newer Sarvo model; on at start-up, not stored.
extern bool gSarvoNewerModel;

// Steps of Game_Init that choose and start the provider: fixes the hardware type in the settings
// (what Settings_Save stores), creates and starts the provider and sets "port" and "foamball". An
// unknown type falls back to the test provider with a warning; so does a type whose provider cannot be
// made. Returns the type in use.
int Game_StartProvider(GameSettings& settings, bool forceTestProvider, bool companionProgramPresent);

// Creates the thirteen states, sets their fades and adds them to gStateManager in order.
void Game_CreateStates();
