/*
 * Holds the fixed club data and the small rules built on it. ClubTable_Build copies the constant
 * rows into gClubTable and can fill the bags, whose entries point into that table; it has to run
 * before the lookups and texts give useful results. A club's index is its row number, and the
 * online codes and the standard bag rely on that same order. The other functions turn distances,
 * scores and launch checks into short texts.
 */
#include "game/shotinput/ClubTable.h"

#include "engine/core/Log.h"

#include <cstring>

ClubInfo gClubTable[kClubCount];
ClubBag gClubBags[kClubBagCount];

// One code per row of the club table, in the same order: index 0 is the Driver with 10, index 17
// the I 7 with 80, index 24 the putter with 140. Moving a row means moving its code too.
const int gClubOnlineCodes[kClubCount] = {
    10, 19, 20, 21, 30, 31, 32, 29, 33, 34, 35, 38, 39, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 131, 140,
};

namespace
{
// One row of constant data; the fields follow the order of the initialisers below, so a new field
// has to be placed in both.
struct ClubRow
{
    const char* name;
    float spin, ballSpeed, launch;
    float distances[5];
    float launchMin, launchMax;
    float loft, smash, tableSmash, tableLaunch;
};

// clang-format off
const ClubRow kRows[kClubCount] = {
    {"Driver",   2700, 167, 11,   {225, 240, 260, 280, 305},  0, 18, 12,   1.49f,  1.487f, 10.4f},
    {"FW 2",     3200, 162, 11,   {200, 210, 225, 250, 275},  0,  0,  8,   1.485f, 1.47f,   9.1f},
    {"FW 3",     3700, 158, 10,   {175, 190, 210, 230, 255},  0, 19, 10,   1.475f, 1.47f,   9.3f},
    {"FW 4",     4000, 155, 10,   {170, 185, 205, 225, 245},  0,  0, 11,   1.47f,  1.47f,   9.5f},
    {"FW 5",     4350, 152, 10,   {160, 175, 195, 214, 235},  0, 20, 12,   1.46f,  1.47f,   9.7f},
    {"FW 7",     5000, 146, 14,   {150, 165, 185, 200, 225},  0,  0, 14,   1.45f,  1.46f,  11.0f},
    {"FW 9",     5500, 140, 16,   {125, 145, 160, 180, 200},  0,  0, 16,   1.44f,  1.45f,  12.0f},
    {"FW 11",    6000, 134, 18,   {110, 125, 140, 160, 180},  0,  0, 18,   1.43f,  1.45f,  13.0f},
    {"H 2",      4450, 146, 10,   {152, 168, 187, 206, 227},  0,  0, 12,   1.45f,  1.46f,  10.2f},
    {"H 3",      4450, 146, 10,   {152, 168, 187, 206, 227},  0,  0, 14,   1.45f,  1.46f,  10.2f},
    {"H 4",      4450, 146, 10,   {152, 168, 187, 206, 227},  0,  0, 16,   1.45f,  1.46f,  10.2f},
    {"I 1",      3800, 152,  9,   {165, 180, 200, 220, 240},  0,  0, 11.5f, 1.45f, 1.46f,  10.0f},
    {"I 2",      4200, 146, 10,   {155, 170, 190, 210, 230},  0,  0, 13,   1.44f,  1.46f,  10.0f},
    {"I 3",      4630, 142, 10.5f, {144, 160, 178, 198, 221}, 2, 20, 14.5f, 1.43f, 1.45f,  10.3f},
    {"I 4",      4830, 137, 11,   {134, 150, 167, 187, 209},  4, 25, 16,   1.42f,  1.42f,  10.8f},
    {"I 5",      5360, 132, 12,   {124, 140, 156, 176, 197},  7, 28, 17.5f, 1.41f, 1.41f,  11.9f},
    {"I 6",      6230, 127, 14,   {114, 130, 145, 165, 185},  9, 31, 19,   1.39f,  1.38f,  14.0f},
    {"I 7",      7100, 120, 16.5f, {104, 120, 134, 153, 173}, 12, 34, 20.5f, 1.37f, 1.34f, 16.1f},
    {"I 8",      8000, 115, 18,   {94, 110, 123, 141, 161},  14, 37, 22,   1.35f,  1.32f,  17.8f},
    {"I 9",      8700, 109, 20.5f, {84, 100, 112, 129, 149},  17, 40, 25,   1.315f, 1.29f,  20.0f},
    {"PW",       9300, 102, 24.5f, {74, 90, 101, 117, 137},   19, 90, 28,   1.28f,  1.24f,  23.7f},
    {"GW",       9600,  96, 26,   {67, 82, 90, 103, 126},    22, 90, 32.5f, 1.22f, 1.24f,  23.7f},
    {"SW",      10000,  90, 28,   {60, 75, 80, 90, 115},      0,  0, 37,   1.15f,  1.24f,  23.7f},
    {"LW",      10000,  84, 29,   {50, 65, 70, 80, 105},     24, 90, 40,   1.0f,   1.24f,  23.7f},
    {"$$Putter",    0,  15,  0,   {0, 0, 0, 0, 0},            0,  0,  0,   1.0f,   1.0f,    1.0f},
};
// clang-format on

// Driver, FW 3, FW 5, I 4 to I 9, PW, GW, SW, LW, putter.
const int kStandardBag[kClubBagSize] = {0, 2, 4, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
}  // namespace

// Can be run again: the entries are overwritten in place, so pointers from bags into gClubTable
// stay valid. Null for bags builds just the table; otherwise bags must have room for kClubBagCount
// entries.
void ClubTable_Build(ClubBag* bags)
{
    for (int i = 0; i < kClubCount; ++i)
    {
        const ClubRow& row = kRows[i];
        ClubInfo& club = gClubTable[i];
        // The entry is cleared first, and the copy below leaves the last byte of the name
        // untouched, so the name stays terminated even if it is cut.
        club = ClubInfo{};
        club.id = i;
        std::strncpy(club.name, row.name, sizeof(club.name) - 1);
        club.spin = row.spin;
        club.ballSpeed = row.ballSpeed;
        club.launch = row.launch;
        for (int d = 0; d < 5; ++d)
            club.distances[d] = row.distances[d];
        club.launchMin = row.launchMin;
        club.launchMax = row.launchMax;
        club.loft = row.loft;
        club.smash = row.smash;
        club.tableSmash = row.tableSmash;
        club.tableLaunch = row.tableLaunch;
    }
    if (!bags)
        return;
    for (int b = 0; b < kClubBagCount; ++b)
    {
        bags[b] = ClubBag{};
        for (int i = 0; i < kClubBagSize; ++i)
            bags[b].clubs[i] = &gClubTable[kStandardBag[i]];
        bags[b].count = kClubBagSize;
    }
}

// Returns a pointer into gClubTable, not a copy. An index out of range is logged and gives null,
// which the caller has to handle.
const ClubInfo* ClubTable_Get(int club)
{
    if (ClubTable_IsValidIndex(club))
        return &gClubTable[club];
    gLog.Warning("Club index %d is outside 0..%d", club, kClubCount - 1);
    return nullptr;
}

// The bag is emptied first, so null codes give an empty bag. The outer loop runs over the table,
// so the clubs come out in table order whatever the order of the codes: 140, 10, 80 gives Driver,
// I 7, putter. Unknown codes are ignored.
void ClubBag_FromOnlineCodes(ClubBag& bag, const int* codes, int n)
{
    bag = ClubBag{};
    if (!codes)
        return;
    for (int row = 0; row < kClubCount; ++row)
    {
        for (int i = 0; i < n; ++i)
        {
            if (codes[i] != gClubOnlineCodes[row])
                continue;
            // A full bag takes no more clubs, so the ones latest in the table are left out. A code
            // listed twice adds its club twice.
            if (bag.count < kClubBagSize)
                bag.clubs[bag.count++] = &gClubTable[row];
        }
    }
}

// Describes a distance table by what the seven iron reaches in it. Table 2 gives 134, shown as "I
// 7: 134 m", or as "I 7: 147 yd" after 134 * 1.0936 = 146.5 is rounded.
Zek::CStr ClubTable_DistanceText(int table, bool metric)
{
    constexpr float kYardsPerMetre = 1.0936f;
    const ClubInfo& club = gClubTable[kClubSevenIron];
    // The table number is clamped to the five columns: -1 reads column 0 and 9 reads column 4.
    const float metres = club.distances[table < 0 ? 0 : table > 4 ? 4 : table];
    Zek::CStr text;
    text.Format("%s: %.0f %s", club.name, metric ? metres : metres * kYardsPerMetre, metric ? "m" : "yd");
    return text;
}

Zek::CStr ScoreTermText(int strokes, int par)
{
    // Tested before par is looked at, because one stroke on a par 3 would otherwise come out as
    // -2, "Eagle".
    if (strokes == 1)
        return Zek::CStr("HIO");
    switch (strokes - par)
    {
    case 0:
        return Zek::CStr("Par");
    case 1:
        return Zek::CStr("Bogey");
    case 2:
        return Zek::CStr("D. Bogey");
    case 3:
        return Zek::CStr("T. Bogey");
    case 4:
        return Zek::CStr("Q. Bogey");
    case -1:
        return Zek::CStr("Birdie");
    case -2:
        return Zek::CStr("Eagle");
    case -3:
        return Zek::CStr("D. Eagle");
    default:
        break;
    }
    // Scores from five over par upwards are written as a number: 9 strokes on a par 4 gives "5
    // over".
    Zek::CStr text(strokes - par);
    text += " over";
    return text;
}

LaunchCheckResult ClubInfo_CheckLaunch(const ClubInfo& club, float launchAngle)
{
    if (!club.HasLaunchRange())
        return LAUNCH_IN_RANGE;
    if (club.launchMin > launchAngle)
        return LAUNCH_BELOW_MIN;
    if (launchAngle > club.launchMax)
        return LAUNCH_ABOVE_MAX;
    return LAUNCH_IN_RANGE;
}

// Returns string literals, so the caller must not free them; any value other than the two failures
// reads as "In range".
const char* LaunchCheck_Text(LaunchCheckResult result)
{
    switch (result)
    {
    case LAUNCH_BELOW_MIN:
        return "Below Min";
    case LAUNCH_ABOVE_MAX:
        return "Above Max";
    default:
        return "In range";
    }
}
