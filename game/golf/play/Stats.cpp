#include "game/golf/play/Stats.h"

#include <cjson/cJSON.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "engine/core/ConsoleVar.h"
#include "engine/core/DebugText.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "game/golf/play/GameMode.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/PlayerRoster.h"

CConsoleVar golf_analyze("golf_analyze", false);

HoleStat gHoleStats[kCourseHoles];

namespace
{
const char* const kResultsFile = kRoundStatsResultsFile;

enum class ResultsState
{
    NotRead,
    Read,
    Unreadable,  // remembered: the file is not read again on every shot
};
ResultsState gResultsState = ResultsState::NotRead;
// The texts of the file's "stat_<n>_value" members by n, the first of a name (in any letter case) where the
// file repeats one; the rest of the file is not kept.
std::unordered_map<int, Zek::CStr> gResults;

// n when the member's name is "stat_<n>_value" as the hint asks for it (ignoring case, as a member lookup
// does), else false.
bool StatMemberNumber(const char* name, int& n)
{
    if (!name || std::strlen(name) < 6)
        return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(name + 5, &end, 10);
    if (end == name + 5 || errno != 0 || value < INT_MIN || value > INT_MAX)
        return false;
    Zek::CStr canonical;
    canonical.Format("stat_%ld_value", value);
    if (canonical.CompareNoCase(name) != 0)
        return false;
    n = static_cast<int>(value);
    return true;
}

void ReadResults()
{
    gResultsState = ResultsState::Unreadable;
    cJSON* tree = Json_LoadFile(kResultsFile, Zek::FILE_KIND_STATS_HINTS);
    if (!tree)
    {
        gLog.Warning("\"%s\" could not be read; the statistics hints show n/a", kResultsFile);
        return;
    }
    if (!cJSON_IsObject(tree))
    {
        gLog.Warning("\"%s\" is no JSON object; the statistics hints show n/a", kResultsFile);
        cJSON_Delete(tree);
        return;
    }
    for (const cJSON* member = tree->child; member; member = member->next)
    {
        int n = 0;
        if (!StatMemberNumber(member->string, n) || gResults.count(n))
            continue;
        // A member that is no text shows empty, as a missing one.
        gResults.emplace(n, Zek::CStr(cJSON_IsString(member) && member->valuestring ? member->valuestring : ""));
    }
    cJSON_Delete(tree);
    gResultsState = ResultsState::Read;
}

struct Band
{
    float above;  // the band holds distances above this
    int low, high, member;
};

// 25-yard steps in whole metres; the first band starts at 30 m but is titled from 27.
const Band kApproachBands[] = {
    {229.0f, 229, 251, 22}, {206.0f, 206, 229, 23}, {183.0f, 183, 206, 24}, {160.0f, 160, 183, 26},
    {137.0f, 137, 160, 27}, {114.0f, 114, 137, 28}, {91.0f, 91, 114, 30},   {69.0f, 69, 91, 31},
    {46.0f, 46, 69, 32},    {-1.0f, 27, 46, 162},
};
}  // namespace

Zek::CStr GetRoundStatText(int n)
{
    if (gResultsState == ResultsState::NotRead)
        ReadResults();
    if (gResultsState != ResultsState::Read)
        return Zek::CStr("n/a");
    const auto found = gResults.find(n);
    return found != gResults.end() ? found->second : Zek::CStr("");
}

void RoundStats_Unload()
{
    gResults.clear();
    gResultsState = ResultsState::NotRead;
}

namespace
{
// A hint's value as the HUD shows it: one the results do not hold (no member, or no file to read) is not
// known and reads "-" as every unknown value of the HUD does.
Zek::CStr HintValue(int n)
{
    Zek::CStr text = GetRoundStatText(n);
    if (text.IsEmpty() || text == "n/a")
        text = "-";
    return text;
}
}  // namespace

void ShowShotStatsHint(float d, int lieKind)
{
    gGolfHud->ShowShotStats(0, "", "");
    gGolfHud->ShowShotStats(1, "", "");

    if (d < 50.0f && lieKind == SURFACE_GREEN)
    {
        const int n = d > 20.0f ? 225 : d > 15.0f ? 226 : d > 10.0f ? 228 : d > 5.0f ? 230 : d > 3.0f ? 231 : -1;
        gGolfHud->ShowShotStats(1, "Green Make perc", HintValue(n).GetBuffer());
        return;
    }
    if (d < 30.0f)
    {
        const int n = d > 18.0f ? 174 : d > 9.0f ? 175 : d > 0.0f ? 176 : -1;
        gGolfHud->ShowShotStats(0, "< 30 m Score", HintValue(n).GetBuffer());
        return;
    }
    const CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    if (player && player->strokes > 0)
    {
        for (const Band& band : kApproachBands)
        {
            if (d > band.above)
            {
                Zek::CStr title;
                title.Format("Avg prox in Range %d - %d", band.low, band.high);
                gGolfHud->ShowShotStats(0, title.GetBuffer(), HintValue(band.member).GetBuffer());
                return;
            }
        }
    }
    const int hole = gGolfTurnHost->GetCurrentHole();
    const bool par3 = hole >= 1 && hole <= kCourseHoles && gCourse.mHoles[hole - 1].par == 3;
    if (par3)
        gGolfHud->ShowShotStats(0, "Par 3 Tee stats", "You hit green 60%");
    else
        gGolfHud->ShowShotStats(0, "Tee stats", "You hit fairway 85%");
}

void PrintRoundSummary()
{
    for (HoleStat& h : gHoleStats)
        h = HoleStat();
    AddDebugTextTimed(5.0f, "---------------");

    for (int s = 0; s < gPlayerRoster.mSnapshots.Count(); ++s)
    {
        const ShotSnapshot& snapshot = gPlayerRoster.mSnapshots[s];
        if (snapshot.entries.Count() == 0 || snapshot.hole < 1 || snapshot.hole > kCourseHoles)
            continue;
        const ShotSnapshotEntry& e = snapshot.entries[0];
        HoleStat& h = gHoleStats[snapshot.hole - 1];
        bool onFairway = false, onGreen = false;
        if (e.surface >= 0)
        {
            const SurfaceInfo info = Course_GetSurfaceInfo(e.surface);
            onFairway = info.kind == SURFACE_FAIRWAY;
            onGreen = info.kind == SURFACE_GREEN;
        }
        if (e.strokes == 1)
            h.fairwayHit = onFairway ? 1 : 0;
        if (onGreen)
        {
            const int n = e.strokes - (e.reason == STROKE_REASON_GIMME ? 2 : 0);
            h.best = n < h.best ? n : h.best;
        }
        if (e.inHole)
        {
            if (h.best <= gCourse.mHoles[snapshot.hole - 1].par - 2)
                h.greenInRegulation = 1;
            h.strokes = e.strokes;
        }
    }

    for (int k = 0; k < kCourseHoles; ++k)
    {
        if (gHoleStats[k].fairwayHit && gCourse.mHoles[k].par > 3)
            AddDebugTextTimed(5.0f, "Fw Hit at %d", k + 1);
        if (gHoleStats[k].greenInRegulation)
            AddDebugTextTimed(5.0f, "GIR at %d", k + 1);
    }
    AddDebugTextTimed(5.0f, "               ");

    int hitSum = 0, hitCount = 0, missSum = 0, missCount = 0;
    for (int k = 0; k < kCourseHoles; ++k)
    {
        if (gCourse.mHoles[k].par != 4 || gHoleStats[k].strokes == -1)
            continue;
        if (gHoleStats[k].fairwayHit)
        {
            hitSum += gHoleStats[k].strokes;
            ++hitCount;
        }
        else
        {
            missSum += gHoleStats[k].strokes;
            ++missCount;
        }
    }
    AddDebugTextTimed(5.0f, "Avg Par 4 FW hit: %.2f", hitCount ? double(hitSum) / hitCount : -1.0);
    AddDebugTextTimed(5.0f, "Avg Par 4 FW miss: %.2f", missCount ? double(missSum) / missCount : -1.0);
    AddDebugTextTimed(5.0f, "---------------");
}
