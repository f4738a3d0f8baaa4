#include "game/golf/play/StrokeReport.h"

#include <algorithm>
#include <cjson/cJSON.h>
#include <cmath>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/landscape/LandscapeSurface.h"
#include "engine/landscape/ZoneManager.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/PlayerRoster.h"

namespace
{
IGolfOnline gOffline;

const int kClubCodes[25] = {10, 19, 20, 21, 30, 31, 32,  29,  33,  34,  35,  38, 39,
                            40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 131, 140};

float Distance(const Zek::Vector3& a, const Zek::Vector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Metres in whole centimetres, truncated.
int Centimetres(float metres)
{
    return int(metres * 100.0f);
}

Zek::CStr Coordinates(const Zek::Vector3& p)
{
    Zek::CStr text;
    text.Format("%.1f,%.1f,%.1f", p.x, p.y, p.z);
    return text;
}

int SurfaceCodeAt(const Zek::Vector3& position, bool inWater)
{
    if (inWater)
        return 60;
    const LandscapeSurface* surface = gZoneManager.GetSurface(position);
    return surface ? GetOnlineSurfaceCode(Course_GetSurfaceInfo(surface->index)) : 10;
}
}  // namespace

IGolfOnline* gGolfOnline = &gOffline;

void GolfOnline_Set(IGolfOnline* online)
{
    gGolfOnline = online ? online : &gOffline;
}

int GetOnlineSurfaceCode(const SurfaceInfo& lie)
{
    if (lie.lie == LIE_WATER || lie.lie == LIE_UNPLAYABLE || lie.lie == LIE_OUT)
        return 60;
    switch (lie.kind)
    {
    case SURFACE_TEE:
        return 10;
    case SURFACE_OTHER:
    case 2:
    case SURFACE_RANGE:
        return 20;
    case SURFACE_GREEN:
        return 30;
    case SURFACE_BUNKER:
        return 40;
    case SURFACE_FAIRWAY:
        return 50;
    default:
        return 60;
    }
}

int GetOnlineClubCode(int club)
{
    return club >= 0 && club < 25 ? kClubCodes[club] : 0;
}

void ReportStroke(bool pending, StrokeReportContext& ctx)
{
    ctx.failed = false;
    ctx.errorKind = -1;
    ctx.carryCleared = false;
    if (!gGolfOnline->IsLoggedIn())
        return;
    CGolfPlayer* p = gPlayerRoster.GetCurrentPlayer();
    if (!p || gPlayerRoster.mSnapshots.Count() == 0)
        return;
    const ShotSnapshot& s = gPlayerRoster.mSnapshots[gPlayerRoster.mSnapshots.Count() - 1];
    if (s.currentIndex < 0 || s.currentIndex >= s.entries.Count())
    {
        gLog.Warning("Stroke report skipped: the newest snapshot has no entry %d", s.currentIndex);
        return;
    }
    const ShotSnapshotEntry& e = s.entries[s.currentIndex];

    Zek::Vector3 pin(0.0f, 0.0f, 0.0f);
    gCourse.GetTeeAndPin(s.hole, nullptr, p->tee, nullptr, &pin);
    const float distanceBefore = Distance(e.position, pin);
    const int surfaceBefore = e.surface == -1 ? 10 : GetOnlineSurfaceCode(Course_GetSurfaceInfo(e.surface));
    const int surfaceAfter = SurfaceCodeAt(ctx.ballPosition, ctx.ballInWater);

    const bool closestToPin = ctx.gameMode == 1;
    int n = e.inHole ? e.strokes : p->strokes;
    const int reason = e.inHole ? e.reason : p->strokeReason;
    if (closestToPin)
        n = 1;
    int count = closestToPin ? 1 : n - p->reportedStrokes;
    if (reason == STROKE_REASON_PICKED_UP)
    {
        if (!pending)
        {
            count = p->reportedStrokes - p->strokesBeforePickup;
            if (count == 0)
                count = 1;
            gGolfHud->mTotalDistance = 0.0f;
            ctx.ballCarry = 0.0f;
            ctx.carryCleared = true;
        }
        else
            p->reportedStrokes = n;
    }
    if (!pending)
        p->reportedStrokes = e.inHole ? 0 : n;

    const int roundId = gGolfOnline->GetRoundId();
    Zek::CStr path;
    if (pending)
        path.Format("/v1/rounds/%d/pending-strokes", roundId);
    else
        path.Format("/v1/rounds/%d/pending-strokes/%d/finalize", roundId, p->pendingStrokeId);

    const CShotData& shot = gGolfHud->GetLastShot();
    cJSON* root = cJSON_CreateObject();
    cJSON* data = cJSON_AddObjectToObject(root, "data");
    cJSON_AddNumberToObject(data, "hole_id", s.onlineHoleId);
    cJSON* pre = cJSON_AddObjectToObject(data, "preconditions");
    cJSON_AddStringToObject(pre, "coordinates", Coordinates(e.position).GetBuffer());
    cJSON_AddNumberToObject(pre, "surface_type", surfaceBefore);
    cJSON_AddNumberToObject(pre, "distance_to_hole",
                            Centimetres(ctx.gameMode == 3 ? ctx.distanceToPin : distanceBefore));
    cJSON* stroke = cJSON_AddObjectToObject(data, "stroke_data");
    cJSON_AddNumberToObject(stroke, "club_speed", shot.launch.clubSpeed);
    cJSON_AddNumberToObject(stroke, "ball_speed", shot.launch.ballSpeed);
    cJSON_AddNumberToObject(stroke, "launch_angle", std::clamp(shot.launch.launchAngle, 0.0f, 60.0f));
    cJSON_AddNumberToObject(stroke, "azimuth", shot.launch.azimuth);
    cJSON_AddNumberToObject(stroke, "back_spin", int(shot.launch.backSpin));
    cJSON_AddNumberToObject(stroke, "side_spin", int(shot.launch.sideSpin));
    cJSON_AddNumberToObject(stroke, "club", GetOnlineClubCode(ctx.club));
    cJSON_AddNumberToObject(stroke, "aim_at_launch", ctx.aimHeading);
    cJSON_AddNumberToObject(stroke, "club_path_deg", shot.club.clubPath);
    cJSON_AddNumberToObject(stroke, "club_face_angle_deg", shot.club.faceAngle);
    cJSON_AddNumberToObject(stroke, "club_attack_deg", shot.club.attackAngle);
    // Sent as the club-data block holds it, unscaled: that is the value the service and its peers read.
    cJSON_AddNumberToObject(stroke, "club_centeredness_mm", shot.club.faceOffset);
    if (!pending)
    {
        cJSON* result = cJSON_AddObjectToObject(data, "stroke_result");
        const float total = closestToPin ? ctx.distanceFromTee : gGolfHud->mTotalDistance;
        const float toHole = closestToPin ? gGolfHud->mTotalDistance : ctx.distanceToPin;
        cJSON_AddNumberToObject(result, "total_distance", Centimetres(total));
        cJSON_AddNumberToObject(result, "distance_to_hole", Centimetres(toHole));
        cJSON_AddBoolToObject(result, "hole_completed", reason == STROKE_REASON_PICKED_UP || e.inHole);
        cJSON_AddNumberToObject(result, "ball_max_height", 0);
        cJSON_AddNumberToObject(result, "carry_distance", int(ctx.ballCarry));
        cJSON_AddNumberToObject(result, "surface_type", surfaceAfter);
        cJSON_AddStringToObject(result, "coordinates", Coordinates(ctx.ballPosition).GetBuffer());
        cJSON_AddNumberToObject(result, "num_strokes", count);
        if (reason != 0)
            cJSON_AddNumberToObject(result, "num_stroke_reason", reason * 10);
    }
    char* body = cJSON_PrintUnformatted(root);
    cJSON_Delete(root);

    Zek::CStr response;
    const bool answered = gGolfOnline->Request(path.GetBuffer(), body ? body : "", response, p->gameId.GetBuffer(),
                                               pending ? ONLINE_POST : ONLINE_PATCH);
    cJSON_free(body);

    int kind = answered ? 4 : 1;
    if (answered)
    {
        cJSON* answer = cJSON_Parse(response.GetBuffer());
        for (const cJSON* m = answer ? answer->child : nullptr; m; m = m->next)
        {
            if (m->string && strcmp(m->string, "success") == 0)
                kind = cJSON_IsTrue(m) ? -1 : 3;
            else if (m->string && strcmp(m->string, "data") == 0 && m->child && m->child->string &&
                     strcmp(m->child->string, "id") == 0 && cJSON_IsNumber(m->child))
            {
                (pending ? p->pendingStrokeId : p->onlineStrokeId) = m->child->valueint;
            }
        }
        cJSON_Delete(answer);
    }
    if (kind != -1)
    {
        gLog.Warning("Stroke report %s failed (kind %d)", path.GetBuffer(), kind);
        gGolfHud->ShowOnlineError(true, kind);
        ctx.failed = true;
        ctx.errorKind = kind;
    }
}

bool RequestMulligan()
{
    CGolfPlayer* p = gPlayerRoster.GetCurrentPlayer();
    if (!p || gPlayerRoster.mSnapshots.Count() == 0)
        return false;
    ShotSnapshot& s = gPlayerRoster.mSnapshots[gPlayerRoster.mSnapshots.Count() - 1];
    if (s.currentIndex < 0 || s.currentIndex >= s.entries.Count())
        return false;
    ShotSnapshotEntry& e = s.entries[s.currentIndex];
    e.strokeId = std::max(e.strokeId, 0);

    Zek::CStr path;
    path.Format("/v1/rounds/%d/strokes/%d/mulligan ", gGolfOnline->GetRoundId(), e.strokeId);
    Zek::CStr response;
    if (!gGolfOnline->Request(path.GetBuffer(), "", response, p->gameId.GetBuffer(), ONLINE_PATCH))
    {
        gLog.Warning("Mulligan refused: the game service did not answer");
        return false;
    }
    cJSON* answer = cJSON_Parse(response.GetBuffer());
    const cJSON* first = answer ? answer->child : nullptr;
    const bool granted = first && first->string && strcmp(first->string, "success") == 0 && cJSON_IsTrue(first);
    cJSON_Delete(answer);
    if (!granted)
        gLog.Printf("Mulligan refused by the game service\n");
    return granted;
}
