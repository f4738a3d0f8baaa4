#pragma once
// The application shell's shared values: the start-up flags from the command line, the version text,
// the name tables that the game screens index with stored settings, and the helpers of the program
// entry (command line, window size, the window-procedure hook). main.cpp runs the entry itself.

#include "engine/core/Str.h"

#include <cstdint>

struct GameSettings;

// Start-up flags, false at start, set by the program entry from the command line before Engine_Init.
extern bool gDebugStaging;       // "debugstaging": the online lobby talks to the staging service
extern bool gForceTestProvider;  // "pc": the keyboard/mouse test provider whatever the stored hardware
extern bool gShowSarvoOption;    // "sarvo": set after the command line in any case, so always on
extern bool gDebugLogs;          // "debuglog": the online service writes its extra logs
extern bool gLegacyStart;        // "legacy": start at the splash screen instead of the online lobby

extern const char* const gVersionText;  // "34442.1.8"

extern const Zek::CStr gBallTypeNames[4];   // by "DefaultBallType"
extern const Zek::CStr gClubSetNames[4];    // by "DefaultClubSet"
extern const Zek::CStr gShotShapeNames[5];  // by "DefaultShotShape"
extern const Zek::CStr gImpactNames[9];     // by club-face impact -4..+4, plus 4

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
