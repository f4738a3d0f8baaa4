#pragma once
// What the providers need of the screens, the input and the roster, behind one small interface so that
// the providers do not depend on the game screens. The game installs its implementation at start-up;
// until then (and in tools) a silent stand-in answers: no debug text, no keys, no player, offline, no shot
// awaited.

#include "engine/core/Str.h"

class IShotInputHost
{
public:
    virtual ~IShotInputHost() = default;

    // Shows one formatted line of debug text for that many seconds (main thread).
    virtual void ShowDebugText(float seconds, const char* text) = 0;
    // True while the Control key is held.
    virtual bool IsControlKeyDown() = 0;
    // The roster's current player: false when there is none; otherwise its online game id and the id of
    // its last online stroke.
    virtual bool GetCurrentPlayer(Zek::CStr& gameId, int& onlineStrokeId) = 0;
    // True while the player is logged in to the online service.
    virtual bool IsOnline() = 0;
    // True while the running game would play a shot delivered now: its ball is at rest and its turn takes the
    // shot (or is being readied for it). False with no game running, while a ball is in play and while a shot
    // is scored, a hole or a round is over. A device that must be armed for each swing is armed only then.
    virtual bool IsShotAwaited() = 0;
    // True while the id of the current player's newest stroke is still to come: the report whose answer gives it
    // is on its way to the online service. The stand-in has none coming.
    virtual bool IsStrokeIdComing() { return false; }
};

// Never null: the silent stand-in until ShotInputHost_Set installs another.
extern IShotInputHost* gShotInputHost;

// Installs the host; null reinstalls the silent stand-in.
void ShotInputHost_Set(IShotInputHost* host);

// printf-style helper over gShotInputHost->ShowDebugText.
void ShotInput_DebugText(float seconds, const char* format, ...) __attribute__((format(printf, 2, 3)));
