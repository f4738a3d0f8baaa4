#pragma once
// Hands the engine's game states their GUI documents: a state with a ".gui"
// file creates, loads, updates, draws and deletes a CGui, and the state manager
// offers every input event first to the current state's document. Called once
// at start-up by whoever runs game states with GUI files; until then states
// have no document.

void Gui_InstallStateHooks();
