/*
 * Fills the game's launch block from three sources: a full sensor shot, a trigger-sensor reading
 * and a scaled test shot. The first two return a new block that starts zeroed, while the test shot
 * overwrites fields of the caller's record. The club table supplies the test values and stands in
 * for an unusable launch angle. No state changes between calls, so their order does not matter.
 */
#include "hv/interface/if_sarvo/KX7Shot.h"

#include "engine/core/Units.h"

namespace
{

// The same ball speeds, back spins and launch angles as the game's own club table.
const ClubRow kClubTable[kClubCount] = {
    {"Driver", 167, 2700, 11}, {"FW 2", 162, 3200, 11},  {"FW 3", 158, 3700, 10}, {"FW 4", 155, 4000, 10},
    {"FW 5", 152, 4350, 10},   {"FW 7", 146, 5000, 14},  {"FW 9", 140, 5500, 16}, {"FW 11", 134, 6000, 18},
    {"H 2", 146, 4450, 10},    {"H 3", 146, 4450, 10},   {"H 4", 146, 4450, 10},  {"I 1", 152, 3800, 9},
    {"I 2", 146, 4200, 10},    {"I 3", 142, 4630, 10.5}, {"I 4", 137, 4830, 11},  {"I 5", 132, 5360, 12},
    {"I 6", 127, 6230, 14},    {"I 7", 120, 7100, 16.5}, {"I 8", 115, 8000, 18},  {"I 9", 109, 8700, 20.5},
    {"PW", 102, 9300, 24.5},   {"GW", 96, 9600, 26},     {"SW", 90, 10000, 28},   {"LW", 84, 10000, 29},
    {"Putter", 15, 0, 0},
};

}  // namespace

bool IsClubIndex(int clubIndex)
{
    return clubIndex >= 0 && clubIndex < kClubCount;
}

const ClubRow& ClubTableRow(int clubIndex)
{
    // Keeps lookups inside the table: -1 or 25 reads row 15, "I 5".
    return kClubTable[IsClubIndex(clubIndex) ? clubIndex : kDefaultClubIndex];
}

ShotLaunchData ConvertShot(const KX7ShotData& shot, int clubIndex, bool triggerSeen, float triggerAzimuth)
{
    ShotLaunchData launch{};
    launch.ballSpeed = shot.ballSpeed;
    launch.speedFactor = 1.0f;
    launch.clubSpeed = shot.clubSpeed;
    launch.launchAngle = shot.launchAngle;
    if (shot.launchAngle > kMaxMeasuredLaunchAngle)
    {
        launch.launchAngle = ClubTableRow(clubIndex).launchAngle;
        launch.launchAngleEstimated = 1;
    }
    launch.azimuth = shot.launchDirection;
    launch.backSpin = shot.spin;
    // Without a trigger shot there is no second direction to compare, so the spin is zero; 2.5
    // against 2.0 degrees gives 500.
    launch.sideSpin = triggerSeen ? (shot.launchDirection - triggerAzimuth) * 1000.0f : 0.0f;
    launch.sideSpinFactor = 1.0f;
    return launch;
}

void ApplyTestShot(ShotLaunchData& record, int clubIndex, bool putting, float scale)
{
    const ClubRow& row = ClubTableRow(clubIndex);
    record.speedFactor = 1.0f;
    record.sideSpinFactor = 1.0f;
    record.ballSpeed = row.ballSpeedMph * kMphToMetresPerSecond * scale;
    record.launchAngle = row.launchAngle;
    record.backSpin = row.backSpin * scale;
    record.clubSpeed = record.ballSpeed * 0.6f;
    if (putting)
    {
        // Comes after the club speed is derived, so the extra 2 m/s is neither scaled nor carried
        // into it.
        record.ballSpeed += 2.0f;
        record.launchAngle = 1.0f;
        record.backSpin = 0.0f;
    }
}

ShotLaunchData TriggerShot(int speed, int direction)
{
    ShotLaunchData launch{};
    launch.ballSpeed = speed / 100.0f;
    launch.clubSpeed = launch.ballSpeed;
    // 500 is the zero direction: 620 gives 1.2 degrees, 380 gives -1.2.
    launch.azimuth = direction / 100.0f - 5.0f;
    launch.speedFactor = 1.0f;
    launch.sideSpinFactor = 1.0f;
    return launch;
}
