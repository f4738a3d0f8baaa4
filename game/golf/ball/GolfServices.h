#pragma once
// What the ball, its presentation and the shot camera need of the game above them (the settings file, the
// course's surface table and sounds, the running game mode and its players), behind small interfaces
// that the game installs at start-up. Until then silent stand-ins answer with the settings' first-start
// values, surface kind 0, no sounds, no pin and a right-handed player.
//
// Every global below is never null; passing null to its setter reinstalls the stand-in. Main thread only.
#include "engine/core/Vector.h"
#include "game/golf/course/CourseSettings.h"

class CSound;
class CPlayerBall;

// The course's surface sounds of the player ball.
enum GolfSurfaceSound
{
    GOLFSOUND_ROUGH = 0,
    GOLFSOUND_FAIRWAY = 1,
    GOLFSOUND_SAND = 2,
    GOLFSOUND_TREE = 3,
    GOLFSOUND_WATER = 4,
    GOLFSOUND_COUNT = 5,
};

// The loaded course as the player ball sees it.
class IGolfCourseInfo
{
public:
    virtual ~IGolfCourseInfo() = default;
    // The golf kind of the surface under the point (1 green or fringe, 3 bunker, 4 tee, 5 fairway, 6 range,
    // 0 other).
    virtual int GetSurfaceKind(const Zek::Vector3& position) = 0;
    // The course's loaded surface sound, or null.
    virtual CSound* GetSurfaceSound(GolfSurfaceSound which) = 0;
};

// What the shot camera reads of the running game mode and its players.
class IShotCameraGameInfo
{
public:
    virtual ~IShotCameraGameInfo() = default;
    // The running game mode's distance from the ball's rest position to the pin, metres; negative without
    // a pin.
    virtual float GetDistanceToPin(const CPlayerBall* ball) = 0;
    // True when the current player plays left-handed.
    virtual bool IsCurrentPlayerLeftHanded() = 0;
};

extern IGolfCourseInfo* gGolfCourseInfo;
extern IShotCameraGameInfo* gShotCameraGameInfo;

void GolfServices_SetSettings(IGolfSettings* settings);
void GolfServices_SetCourseInfo(IGolfCourseInfo* info);
void GolfServices_SetShotCameraGameInfo(IShotCameraGameInfo* info);
