#pragma once
// The scene wired into the game: gScene starts with the game (no physics step is given) and shuts down
// with it, and the game's camera "Game Camera" (72 degrees across, near 1, far 4000, the renderer's
// aspect) lives from start-up to shutdown. They are the default IGameScene of Game.cpp; the particle
// effects' type ("ParticleFX") is the default IGameParticles.

// The game's camera gGameCamera lives with the screens (game/screens/GameGlobals.h).
#include "game/screens/GameGlobals.h"

bool Game_SceneInit();
void Game_SceneShutdown();
void Game_CreateGameCamera();
void Game_DeleteGameCamera();
// Registers "ParticleFX" in the component registry with count effects ready in its pool.
bool Game_RegisterParticleFX(int count);
