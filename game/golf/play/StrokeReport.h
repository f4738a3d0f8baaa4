#pragma once
// Reporting strokes of an online round to the game service: a pending stroke with the launch data when
// the ball is struck, finalized with the result when it has come to rest; and the mulligan request that
// cancels a finalized stroke. Nothing is sent unless the player is logged in online.
//
// The service client lives with the online side, above the golf play; the golf play reaches it through
// IGolfOnline, which the online side installs. Main thread only (a request blocks until its answer).

#include "engine/core/Str.h"
#include "engine/core/Vector.h"
#include "game/golf/course/CourseSurface.h"

// Request verbs of the service client.
enum OnlineVerb
{
    ONLINE_POST = 0,
    ONLINE_GET = 1,
    ONLINE_PATCH = 2,
};

class IGolfOnline
{
public:
    virtual ~IGolfOnline() = default;
    // The player is logged in to the online service.
    virtual bool IsLoggedIn() const { return false; }
    // The player leaves online play (the online closest-to-the-pin error button).
    virtual void LogOut() {}
    // The online round's id.
    virtual int GetRoundId() const { return 0; }
    // Sends one request with the bearer token; true when an answer was read into response. The default
    // has no service and reads nothing.
    virtual bool Request(const char* path, const char* body, Zek::CStr& response, const char* token, int verb)
    {
        (void)path;
        (void)body;
        (void)token;
        (void)verb;
        response.Clear();
        return false;
    }
    // Called once per frame with the frame time: asks the service's health when it is due.
    virtual void CheckHealth(float seconds) { (void)seconds; }
    // The last health check found the service working. The default, without a service, is healthy.
    virtual bool IsHealthy() const { return true; }
};

// Never null: offline until GolfOnline_Set installs the service client.
extern IGolfOnline* gGolfOnline;
void GolfOnline_Set(IGolfOnline* online);

// What the running golf logic knows of the stroke beyond the roster's snapshot, player and the HUD.
struct StrokeReportContext
{
    int gameMode = 0;                             // 0 course, 1 closest to the pin, 3 range
    Zek::Vector3 ballPosition{0.0f, 0.0f, 0.0f};  // live position of the current ball
    bool ballInWater = false;
    float ballCarry = 0.0f;        // metres
    float aimHeading = 0.0f;       // heading of the ball's aim direction, degrees
    int club = 0;                  // current club index
    float distanceToPin = 0.0f;    // the logic's, metres
    float distanceFromTee = 0.0f;  // the logic's, metres

    // Results: the report failed (input must be blocked and the shot-data panel closed), with the kind
    // shown (1 no answer, 3 unsuccessful, 4 unknown answer); a picked-up hole's finalize zeroes the carry.
    bool failed = false;
    int errorKind = -1;
    bool carryCleared = false;
};

// pending true: creates the pending stroke (POST); false: finalizes it (PATCH). Does nothing offline or
// without a snapshot or current player.
void ReportStroke(bool pending, StrokeReportContext& context);

// Asks the service to cancel the newest snapshot's stroke of the current player. True only when the
// service answered with "success" true; without an answer the mulligan is refused (and logged), since
// the service may never have seen it.
bool RequestMulligan();

// The service's codes of a lie (-1 surface: the tee shot, 10) and of a club index.
int GetOnlineSurfaceCode(const SurfaceInfo& lie);
int GetOnlineClubCode(int club);
