#pragma once
// Puts the shell's global systems back the way a test program starts with them.

#include "game/screens/Settings.h"

// The game's settings at their defaults, and the cap of the course files' kind that one of them sets.
inline void TestReset_GameSettings()
{
    gSettings = GameSettings();
    Settings_SetCourseXmlMaxMB(gSettings.CourseXmlMaxMB);
}
