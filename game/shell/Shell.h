#pragma once
// The helpers of the program entry (command line, window size, the window-procedure hook) and its names.
// main.cpp runs the entry itself. The start-up flags the command line sets, the version text and the name
// tables live with the game screens (game/screens/GameGlobals.h).

#include "game/screens/GameGlobals.h"

#include "engine/core/Str.h"

#include <cstdint>

struct GameSettings;

extern const char* const kSingleInstanceName;  // "UlmarGolf"
extern const char* const kWindowTitle;         // "ZoviRare"

// Splits the command line at every '-', strips trailing blanks from each piece and sets the flag of
// each piece that equals one of the five words exactly; then sets gShowSarvoOption.
void Shell_ParseCommandLine(const char* commandLine);
// Joins the program's arguments with blanks into the one command line the parser reads.
Zek::CStrL Shell_JoinArguments(int argc, char** argv);

// The window flags and size from the settings and the desktop size. Windowed: a stored size above 0
// and within the desktop stands; otherwise 1920 by 1080, written back into the settings.
void Shell_ChooseWindow(GameSettings& settings, int desktopWidth, int desktopHeight, unsigned& flags, int& width,
                        int& height);

// The game window's procedure: data blocks (message 0x4A, from the window's listener in PlatformShell.h)
// go to the provider's window handler (the ball-flight provider takes them while it is the active one)
// and answer 0; everything else goes to the previous procedure.
intptr_t WndProcHook(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
