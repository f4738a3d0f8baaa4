#pragma once
// Values the game screens and the application shell share: the start-up flags of the command line, the
// version text, the name tables the screens index with stored settings, the game log, and the seam to the
// active shot-data provider (the shell installs the real providers, tests their own).
//
// Main thread only.

#include "engine/core/Log.h"
#include "engine/core/Str.h"

#include <cstdint>

class CCamera;

// Start-up flags, false at start, set by the program entry from the command line before the engine starts.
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

// The game log ("Game_Log_<stamp>.txt" in the user's "Logs" folder), opened by the start-up; the states and
// game modes write their transitions into it. Drops every line until opened.
extern Zek::CLog gGameLog;
// The game's camera "Game Camera", made by the start-up (null before and after); the game state renders with
// it and the loading state streams the course around it.
extern CCamera* gGameCamera;
// The last status code the current game state took from the provider (the kill-box display shows it).
extern int gLastProviderStatus;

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

// Never null: a silent stand-in (no provider, no status) until GameProviders_Set installs others. The shell
// installs the real providers at start.
extern IGameProviders* gGameProviders;
// Null reinstalls the silent stand-in.
void GameProviders_Set(IGameProviders* providers);
