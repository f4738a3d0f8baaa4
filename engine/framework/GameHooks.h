#pragma once
// The six plain functions through which the engine calls the game. The game defines them (the shell's
// Game.cpp); there is no virtual game interface.

struct InputEvent;

// At the end of Engine_Init, with its game argument; false fails the start-up.
bool Game_Init(void* argument);
// Every frame after the engine systems (also with dt 0 from the window's resize callback).
void Game_Update(float dt);
// Every frame, first thing of Engine_EndFrame.
void Game_Render();
// Every input event the engine keys did not use up; true when the game used it.
bool Game_OnInput(const InputEvent& event);
// When the window is asked to close; false keeps the program running.
bool Game_MayQuit();
// First thing of Engine_Shutdown.
void Game_Shutdown();
