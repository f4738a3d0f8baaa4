#pragma once
// Puts the shell's global systems back the way a test program starts with them.

#include "game/screens/Settings.h"

// The game's settings at their defaults.
inline void TestReset_GameSettings()
{
    gSettings = GameSettings();
}
