#pragma once
// Puts the shot input's global systems back the way a test program starts with them.

#include "game/shotinput/ProviderFiles.h"
#include "game/shotinput/ShotInputSettings.h"

// The shot input's settings at their defaults.
inline void TestReset_ShotInputSettings()
{
    gShotInputSettings = ShotInputSettings();
}

// The provider log writes to "/dev/null".
inline void TestReset_ProviderLog()
{
    gProviderLog.Open("/dev/null");
}
