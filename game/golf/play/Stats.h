#pragma once
// Round statistics of the course round: the hint the HUD's two statistics lines show before each stroke,
// taken from the accumulated results file that ships with the content
// ("content_parvane/hv/AllRounds_results.json.json"), and the fairway and green-in-regulation summary
// printed from the shot snapshot log for analysis. Main thread only.

#include "engine/core/Str.h"
#include "game/golf/course/CourseData.h"

class CConsoleVar;

struct HoleStat
{
    int best = 100;  // fewest strokes with which the ball lay on the green
    int strokes = -1;
    uint8_t greenInRegulation = 0;
    uint8_t fairwayHit = 0;
};

extern HoleStat gHoleStats[kCourseHoles];

// The accumulated results file, read within FILE_KIND_STATS_HINTS.
constexpr const char* kRoundStatsResultsFile = "content_parvane/hv/AllRounds_results.json.json";

// The results file's member "stat_<n>_value"; empty when missing (or not a text), "n/a" when the file
// cannot be read. The file (1 MB at most) is read once, on first use, and only its "stat_<n>_value" texts
// are kept; a file that cannot be read is logged once and not read again until RoundStats_Unload, since
// the hint asks before every stroke.
Zek::CStr GetRoundStatText(int n);
// Forgets the results file and a failure to read it (tests, and a content reload).
void RoundStats_Unload();

// Fills the HUD's statistics lines for the distance to the pin (metres) and the lie's kind.
void ShowShotStatsHint(float distance, int lieKind);
// Rebuilds gHoleStats from the roster's snapshot log and prints the summary as timed screen text.
void PrintRoundSummary();

// Run the summary after every recorded stroke.
extern CConsoleVar golf_analyze;
