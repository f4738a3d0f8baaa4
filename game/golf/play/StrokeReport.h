#pragma once
// Reporting strokes of an online round to the game service: a pending stroke with the launch data when
// the ball is struck, finalized with the result when it has come to rest; the mulligan request that
// cancels a finalized stroke; and the result lines of the arcade and closest-to-the-pin games. Nothing is
// sent unless the player is logged in online.
//
// No report holds up the frame: each is queued, and StrokeReports_Update (every frame) hands the queue to
// the service one report at a time, in the order the game made them, each exactly once, and applies the
// answers as they come on later frames: the ids the service gives are stored with their player, a failed
// report shows the HUD's error panel, and the running golf logic takes the outcome (input blocked, the
// mulligan granted or refused).
//
// A finalize names the stroke its own create made (the player's newest create): when it is queued before
// that create's answer came, it waits for it and is sent with the id the answer gives. When the create
// failed (no answer in time, "success" not true, or no id), the finalize is not sent at all, since it has
// no stroke of its own to name: it fails with the create's kind, and the stroke the service may have
// created late stays pending there. Only a finalize of a stroke created before the round (a resumed one)
// names the player's pending stroke id.
//
// The queue holds kMaxQueuedReports reports at most (a report waits at most the client's time-out, so it
// fills only when the service stays unreachable while the game goes on). A report made while it is full is
// not sent: a stroke report fails at once as "server not reached" (the panel, input blocked), a mulligan is
// refused, a result line is dropped; each is logged. When the round ends (StrokeReports_Detach) its reports
// still go out in order, finalizes with the ids their creates get, and their answers reach no player, HUD
// or golf logic; a service change (GolfOnline_Set) or the program's end drops what was not sent.
//
// The service client lives with the online side, above the golf play; the golf play reaches it through
// IGolfOnline, which the online side installs. Main thread only.

#include <map>

#include "engine/core/Str.h"
#include "engine/core/Vector.h"
#include "game/golf/course/CourseSurface.h"

struct ShotSnapshot;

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
    // Sends one request with the bearer token and waits for it; true when an answer was read into
    // response. The default has no service and reads nothing.
    virtual bool Request(const char* path, const char* body, Zek::CStr& response, const char* token, int verb)
    {
        (void)path;
        (void)body;
        (void)token;
        (void)verb;
        response.Clear();
        return false;
    }
    // Hands one request with the bearer token to the service and returns its ticket (above 0) at once;
    // the service sends its requests in the order they were handed over. The default, for a service that
    // answers at once, sends it through Request now and keeps the answer for TakeAnswer.
    virtual int Send(const char* path, const char* body, const char* token, int verb);
    // A ticket's outcome, given once: -1 while under way, 1 when an answer was read into response, 0 when
    // none came.
    virtual int TakeAnswer(int ticket, Zek::CStr& response);
    // Called once per frame with the frame time: asks the service's health when it is due.
    virtual void CheckHealth(float seconds) { (void)seconds; }
    // The last health check found the service working. The default, without a service, is healthy.
    virtual bool IsHealthy() const { return true; }

private:
    struct Kept
    {
        int result = 0;
        Zek::CStr response;
    };
    std::map<int, Kept> mKept;  // the default Send's answers until taken
    int mLastTicket = 0;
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

    // Results: the report's number in the queue (0 when nothing was queued); whether its answer came
    // within the call (a service that answers at once); then whether it failed (input must be blocked and
    // the shot-data panel closed), with the kind shown (1 no answer, 3 unsuccessful, 4 unknown answer). A
    // report whose answer comes later gives the same as a StrokeReportOutcome. A picked-up hole's finalize
    // zeroes the carry.
    int report = 0;
    bool answered = false;
    bool failed = false;
    int errorKind = -1;
    bool carryCleared = false;
};

// pending true: creates the pending stroke (POST); false: finalizes it (PATCH). Does nothing offline or
// without a snapshot or current player.
void ReportStroke(bool pending, StrokeReportContext& context);

// The stroke a mulligan takes back: the newest shot of the round, whoever played it. The log holds a
// snapshot from the start of every turn, so the newest shot was played from the snapshot before the
// newest, by that snapshot's current player, and the newest snapshot holds the id the service gave its
// stroke. The mulligan restores the snapshot before the newest, and the service is told to cancel that
// player's stroke with his token; with one player this is his own last shot. There is no such stroke with
// fewer than two snapshots, when the two belong to different holes (a hole's first turn: the shot before
// was played out on the hole before), when the player had holed out already (the snapshot taken after a
// holed ball), or when the player is no longer in the newest snapshot or has left the round since (dropped).
struct MulliganStroke
{
    int snapshot = -1;        // the snapshot the mulligan restores (the one before the newest)
    int entry = -1;           // the player's entry in it
    int newestEntry = -1;     // the player's entry in the newest snapshot
    int player = -1;          // the player's index in the roster
    int strokeId = -1;        // the id of the stroke taken back, as the newest snapshot holds it
    int strokeIdBefore = -1;  // the player's stroke id before that shot
    int holedPlayer = -1;     // when there is none because the newest shot was holed: who holed it
};
bool FindMulliganStroke(MulliganStroke& stroke);
// The roster index of a snapshot's entry: the player it names, or for an entry that names none, the player
// at its place among those not dropped now; -1 when there is none.
int SnapshotEntryPlayer(const ShotSnapshot& snapshot, int entry);

// Asks the service to cancel the stroke FindMulliganStroke names, with its player's token: queues the
// request and returns its number, 0 when there is no stroke to name (or only an older stroke of that
// player: the service gave the shot taken back no id) or the queue is full (refused then; each logged).
// The request names the stroke the game takes back or it is not sent: asked while the shot's finalize is
// on its way, it waits for that finalize and takes the id a successful answer gives; a finalize that fails,
// times out or names no stroke leaves it unsent and refused (logged). Its outcome is granted only when the
// service answered with "success" true first; without an answer the mulligan is refused (and logged), since
// the service may never have seen it.
int RequestMulligan();

enum StrokeReportKind
{
    REPORT_CREATE = 0,
    REPORT_FINALIZE = 1,
    REPORT_MULLIGAN = 2,
    REPORT_RESULT_LINE = 3,
};

// A report that has had its answer.
struct StrokeReportOutcome
{
    int report = 0;
    int kind = REPORT_CREATE;
    bool failed = false;  // a stroke report failed (the HUD shows errorKind)
    int errorKind = -1;
    bool granted = false;  // a mulligan the service granted
};

// Reports queued or under way at most.
constexpr int kMaxQueuedReports = 32;

// Queues a request whose answer is of no interest (the result lines): sent in turn with the reports.
void StrokeReports_Post(const char* path, const char* token);
// Hands the next reports to the service and applies the answers that came; every frame.
void StrokeReports_Update();
// Takes the outcome of the report (0: the oldest outcome); false when there is none.
bool StrokeReports_TakeOutcome(StrokeReportOutcome& outcome, int report = 0);
// A mulligan's answer: -1 while under way, 1 granted, 0 refused (or no longer on its way).
int StrokeReports_MulliganAnswer(int report);
// Nothing is queued or under way.
bool StrokeReports_IsIdle();
// The round that made the reports ends: they are still sent, in order, but their answers no longer
// reach players, HUD or golf logic, and outcomes not taken go.
void StrokeReports_Detach();

// The service's codes of a lie (-1 surface: the tee shot, 10) and of a club index.
int GetOnlineSurfaceCode(const SurfaceInfo& lie);
int GetOnlineClubCode(int club);
