#pragma once
// One shot as the KX7 sensor reports it in five SHOTDATA parts, the plug-in's club table, and the
// conversion of shots and test shots into the game's launch block.

#include "game/shotinput/ShotBlocks.h"

#include <cstdint>

struct KX7ShotData
{
    int32_t shotId = -1;
    int32_t lastPart = 0;       // number of the last shot frame taken, 0-5
    float ballSpeed = 0;        // m/s, frame 2
    float launchAngle = 0;      // degrees, frame 3
    float launchDirection = 0;  // degrees, frame 5
    float spin = 0;             // rpm, frame 4
    float apex = 0;             // m, frame 4
    float tilt = 0;             // degrees, frame 5
    float pressure = 0;         // frame 2
    float temperature = 0;      // frame 2
    float clubSpeed = 0;        // m/s, frame 3
    float loft = 0;             // degrees, frame 1
    int32_t club = 0;           // frame 1
    int32_t mode = 0;           // frame 1
};

struct ClubRow
{
    const char* name;
    float ballSpeedMph;
    float backSpin;     // rpm
    float launchAngle;  // degrees
};

constexpr int kClubCount = 25;
constexpr int kDefaultClubIndex = 15;

bool IsClubIndex(int clubIndex);
// The row of a club index; an index outside the table gives the default club's row.
const ClubRow& ClubTableRow(int clubIndex);

// A measured launch angle above this is not usable; the club table's value replaces it.
constexpr float kMaxMeasuredLaunchAngle = 100.0f;

// The launch block of a sensor shot. A trigger shot since the last sensor shot shapes the side spin.
ShotLaunchData ConvertShot(const KX7ShotData& shot, int clubIndex, bool triggerSeen, float triggerAzimuth);

// Fills the test-shot record for SetFloat("shot", scale); azimuth and side spin stay as set.
void ApplyTestShot(ShotLaunchData& record, int clubIndex, bool putting, float scale);

// The launch block of a trigger-sensor shot: speed in hundredths of m/s, direction in hundredths of a
// degree offset by 5 degrees.
ShotLaunchData TriggerShot(int speed, int direction);
