#pragma once
// The fixed table of the 25 clubs, the players' club bags and the score term of a hole.
//
// A club is always named by its index 0..24 into gClubTable; 24 is the putter. The table and the bags are
// filled once at start-up by ClubTable_Build; only the online lobby refills bags afterwards. Main thread
// only.

#include "engine/core/Str.h"

constexpr int kClubCount = 25;
constexpr int kClubDriver = 0;
constexpr int kClubPutter = 24;
constexpr int kClubBagSize = 14;
constexpr int kClubBagCount = 4;

struct ClubInfo
{
    int id;              // the row's index 0..24
    char name[16];       // shown to the player; "$$Putter" is a localisation key
    float spin;          // typical back spin, rpm
    float ballSpeed;     // typical ball speed, mph
    float launch;        // typical launch angle, degrees
    float distances[5];  // typical distances of the five distance tables; -1 is skipped by the club choice
    float launchMin;     // lowest accepted launch angle; 0 with launchMax 0 when the club has no range
    float launchMax;     // highest accepted launch angle
    float loft;          // degrees
    float smash;         // smash factor
    float tableSmash;    // second smash factor, for estimating club speed from ball speed
    float tableLaunch;   // reference launch angle of that estimate, degrees

    // False for clubs without an accepted launch range (both bounds 0).
    bool HasLaunchRange() const { return launchMin != 0.0f || launchMax != 0.0f; }
};

struct ClubBag
{
    int count;
    const ClubInfo* clubs[kClubBagSize];  // in bag order
};

extern ClubInfo gClubTable[kClubCount];
// The game service's club codes, in table order.
extern const int gClubOnlineCodes[kClubCount];
// One bag per player slot 0..3.
extern ClubBag gClubBags[kClubBagCount];

// Fills gClubTable and gives each of the bags the standard 14 clubs (kClubBagCount bags).
void ClubTable_Build(ClubBag* bags);

// True for a club index that addresses a row of gClubTable.
inline bool ClubTable_IsValidIndex(int club)
{
    return club >= 0 && club < kClubCount;
}

// The row of a club index; null (and a warning in the log) for an index outside 0..24.
const ClubInfo* ClubTable_Get(int club);

// The club whose typical distance names a distance table: the 7-iron.
constexpr int kClubSevenIron = 17;
// A distance table as the player reads it wherever it is chosen: the 7-iron by its name in the table and its
// distance in that table (clamped to 0..4), whole metres or yards ("I 7: 134 m", "I 7: 147 yd").
Zek::CStr ClubTable_DistanceText(int table, bool metric);

// Fills the bag with the rows whose online codes are among the n codes, in table order; a code given
// twice adds its club twice, a code that names no club adds nothing; at most 14 clubs.
void ClubBag_FromOnlineCodes(ClubBag& bag, const int* codes, int n);

// The score term of a hole: "HIO", "Par", "Bogey", "Birdie", ... or the difference and " over".
Zek::CStr ScoreTermText(int strokes, int par);

// The launch check of a shot against the club's accepted range.
enum LaunchCheckResult
{
    LAUNCH_IN_RANGE = 0,
    LAUNCH_BELOW_MIN = 1,
    LAUNCH_ABOVE_MAX = 2,
};

// A club without a range accepts every angle, so it never reports "Above Max" or "Below Min".
LaunchCheckResult ClubInfo_CheckLaunch(const ClubInfo& club, float launchAngle);
// "In range", "Below Min" or "Above Max".
const char* LaunchCheck_Text(LaunchCheckResult result);
