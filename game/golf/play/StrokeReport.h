#pragma once
// Reporting strokes of an online round to the game service: a pending stroke with the launch data when
// the ball is struck, finalized with the result when it has come to rest; the mulligan request that
// cancels a finalized stroke; and the result lines of the arcade and closest-to-the-pin games. Nothing is
// sent unless the player is logged in online.
//
// No report holds up the frame: each is queued, and StrokeReports_Update (every frame) hands the queue to
// the service one report at a time, in the order the game made them, and applies the answers as they come on
// later frames: the ids the service gives are stored with their player, and the running golf logic takes the
// outcome (a failure to show, the mulligan granted or refused).
//
// The queue is where every report learns what the service did with it, and a report leaves it only once that
// is known, so that the service's record of the round's strokes is the game's score card whenever the answers
// come:
// - Only the service's own word decides it (the client's judge, Online_JudgeAnswer: a 502, 503 or 504 page of a
//   load balancer or proxy in its place, a 429, a redirect, a body that is not the service's JSON object with
//   its "success", is no word of the service's). Such a word, however late it comes, decides it: an attempt waits
//   kReportWaitMs for its answer, on a connection of its own (the client's report lane), and the round shows
//   the player "Server connection lost, retrying..." (StrokeReports_Trouble) once one has waited
//   kReportSlowSeconds.
// - An attempt that reached no service (no connection could be made: the service is down or restarting; or a
//   proxy answered 503 in its place, or a gateway 429) did nothing there: it is sent again as it was, after a
//   pause that grows from 1 to 15 seconds (or the one the proxy's Retry-After asks for, 15 seconds at most),
//   while the round shows "Shot report fail, server not reached"; that goes as soon as an attempt is answered.
//   Only a service gone for kReportGiveUpSeconds makes it a failure of its own.
// - An attempt that may have reached the service without its word coming back is asked again in the very same
//   form: the same path naming the same stroke, the same body, so that the service cannot take it for another
//   stroke. So is one the connection of which broke after the request went out, or whose wait ran out (after
//   kReportMaxAttempts of these the report is settled), and one that something answered in the service's place
//   after it may have passed the request on (a 502, which a proxy also answers when the service closed the
//   connection after reading the request; a 504, a 500 without the service's body, a redirect, a page that is
//   not JSON or JSON without "success"): that one is paced and bounded as one that reached no service. Every
//   attempt of a report also carries the report's own name (the "Idempotency-Key" header), so that a service
//   that keeps the names it has seen answers an attempt made again as the one it carried out. A report the
//   service says "success" to is done. One it refuses after such an attempt may have been done by that attempt:
//   - a mulligan refused because the stroke is not there (404, 409 or 410, whatever the page) was carried out:
//     the stroke it names is one the service created and finalized for the player, so only the lost attempt
//     can have cancelled it. Granted. (Refused so at its first attempt, nothing was carried out: refused.)
//   - a finalize refused so was carried out too (its pending stroke was made for it): done, its id unknown.
//     (Refused so at its first attempt, nothing was carried out: refused.)
//   - a create refused with the pending stroke the service keeps named ("data" "id") made that stroke: it is
//     this stroke, unless the game knows that stroke as another (a stroke of the player's before this one, another
//     player's pending stroke, or one the game has finalized). Refused with 409 and no id, or naming a stroke the
//     game knows, the service keeps that try pending and the game cannot name it: a failure of its own
//     (kReportKeptEarlierTry), told and logged with the round, the player and the path.
//   Any other refusal after such an attempt is a failure told on screen and in the log (kind 4), never taken as
//   either. A report settled without the service's word after such an attempt is told the same way.
// What an answer means is decided in one place (StrokeAnswer_Judge, StrokeAnswer.h), which reads the answer's
// "success" and "data" "id" by their names wherever they stand. No attempt of a report goes later than
// kReportGiveUpSeconds after its first.
// - The attempts beyond each report's first are bounded for the round as a whole, not only per report: the
//   reports a round makes (those still going out after it ended included) make kRoundRetryBudget further
//   attempts at most between them while the service says nothing; past that, a report that brings no word of
//   the service's is settled at once as it stands (a failure told, logged). The service's word on any of them
//   ends the outage and gives the budget back whole, so that a short blip late in a round is ridden out after a
//   long outage early in it, while a service never reached cannot make the game send without end.
//
// Leaving a round while a stroke is under way (the ball still flying, or played out and not yet reported)
// finishes it at the service: the game mode plays the ball out at once and reports it as its own steps would
// (CGolfLogic::FinishStrokeOnLeaving), before the round's reports are detached; they go on after it.
//
// A finalize names the stroke its own create made (the player's newest create): when it is queued before
// that create's answer came, it is sent with the id that answer gives. When the create failed, the finalize
// is not sent at all, since it has no stroke of its own to name: it fails with the create's kind. Only a
// finalize of a stroke created before the round (a resumed one) names the player's pending stroke id. In the
// same way a stroke's id is keyed to the finalize that will name it: the player and every snapshot recorded
// while that finalize is on its way hold its number (strokeReport), and its answer gives them the id (or
// none, when it fails), whatever other reports of the player are on their way beside it.
//
// The queue holds kMaxQueuedReports reports at most. A report made while it is full is not sent: a stroke
// report fails at once as "server not reached", a mulligan is refused, a result line is dropped; each is
// logged. When the round ends (StrokeReports_Detach) its reports still go out in order, finalizes with the ids
// their creates get, and their answers reach no player, HUD or golf logic. The program's end gives the reports
// still open kShutdownDrainSeconds in all to go out and be answered (StrokeReports_Drain); a service change
// (GolfOnline_Set) or the program's end then drops what is left, a line for each with its path, and so does a
// connection to another service address (the lobby's page chose another region): a report goes only to the
// service in use when it was made, and settles as one that brought no answer (logged).
//
// The service client lives with the online side, above the golf play; the golf play reaches it through
// IGolfOnline, which the online side installs. Main thread only.

#include <map>

#include "engine/core/Str.h"
#include "engine/core/Vector.h"
#include "game/golf/course/CourseSurface.h"

struct ShotSnapshot;
struct CGolfPlayer;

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
    // Hands one stroke report with the bearer token to the service, to wait waitMs for its answer (0: the
    // client's usual time-out), and returns its ticket (above 0) at once; the service sends its requests in the
    // order they were handed over. key, when given, is the report's own name, which every attempt of it carries
    // (the "Idempotency-Key" header): a service may take an attempt with a key it has seen for the one it
    // carried out. The default, for a service that answers at once, sends it through Request now and keeps the
    // answer for TakeAnswer.
    virtual int Send(const char* path, const char* body, const char* token, int verb, int waitMs, const char* key);
    // A ticket's outcome, given once: -1 while under way, 1 when an answer was read into response, 0 when
    // none came; then reached tells whether the request may have reached the service all the same (it went
    // out before the exchange broke off). The default's requests that read nothing reached nothing.
    virtual int TakeAnswer(int ticket, Zek::CStr& response, bool* reached);
    // Of the answer TakeAnswer gave last: its HTTP status (0 when none came: the exchange broke off, ran out of
    // time or reached no service), and when it was no word of the service's, the pause in seconds it asked for
    // before the next attempt (Retry-After; 0 for none). The default's answers come from no server.
    virtual long LastStatus() const { return 0; }
    virtual double LastRetryAfter() const { return 0.0; }
    // Waits up to ms for the requests handed over so far to end (the program's end gives its reports a while).
    virtual void WaitForAnswers(int ms) { (void)ms; }
    // Seconds on the clock the reports' pauses and waits are counted on (never going back).
    virtual double Now() const;
    // The address of the service the requests go to now. A report goes to the service in use when it was made,
    // and to no other: its round id and its player's token are that service's.
    virtual Zek::CStr ServiceAddress() const { return Zek::CStr(); }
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
    int strokeReport = 0;     // the finalize whose answer will name it, while that is on its way
    int strokeIdBefore = -1;  // the player's stroke id before that shot
    int strokeReportBefore = 0;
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
// on its way, it waits for that finalize and takes the id its answer gives; a finalize that fails or names
// no stroke leaves it unsent and refused (logged). Its outcome (StrokeReports_MulliganAnswer) is granted
// when the service answered with "success" true, or when, asked again after an attempt whose answer was
// lost, it refused because the stroke is no longer there (that attempt cancelled it); refused when it answered
// otherwise; unknown when its answer never came, or when it refused the request asked again for another
// reason (that attempt may have cancelled the stroke): then the game keeps the shot and tells the player.
int RequestMulligan();
// Whether a mulligan of that stroke can name it at the service: its id has come, or the finalize that will give
// it is on its way (the request then waits for it). The page's offer and the HUD's ask the same.
bool MulliganCanNameStroke(const MulliganStroke& stroke);

// What the service decided on a mulligan request.
enum MulliganAnswer
{
    MULLIGAN_WAITING = -1,  // still on its way
    MULLIGAN_REFUSED = 0,
    MULLIGAN_GRANTED = 1,
    MULLIGAN_UNKNOWN = 2,  // the service's decision could not be learnt
};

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
    bool failed = false;  // the report failed for good (the HUD shows errorKind)
    int errorKind = -1;
    int mulligan = MULLIGAN_REFUSED;  // a mulligan's answer
};

// The failure kind of a create the service refused when asked again because the try whose answer was lost made
// its stroke, which it keeps pending without naming it (besides 1 not reached, 3 refused, 4 unknown).
constexpr int kReportKeptEarlierTry = 5;

// Reports queued or under way at most: a hole's worth of every player's reports while the service is away.
constexpr int kMaxQueuedReports = 512;
// How long an attempt waits for its answer.
constexpr int kReportWaitMs = 120000;
// The longest pause between two attempts of a report, seconds (a stand-in's Retry-After is held to it too).
constexpr double kMaxRetryPause = 15.0;
// From this wait on the round shows that it waits for the service.
constexpr double kReportSlowSeconds = 5.0;
// Attempts of a report that may have reached the service and whose answers never came back.
constexpr int kReportMaxAttempts = 3;
// A report that reaches no service for this long fails ("server not reached").
constexpr double kReportGiveUpSeconds = 600.0;
// The attempts beyond their first that the reports of one round may make between them while the service says
// nothing: at the longest pause between attempts (15 s), an hour of a service away.
constexpr int kRoundRetryBudget = 256;
// How long the program's end waits, in all, for the reports still open to be sent and answered.
constexpr double kShutdownDrainSeconds = 3.0;

// Queues a request whose answer is of no interest (the result lines): sent in turn with the reports.
void StrokeReports_Post(const char* path, const char* token);
// Hands the next reports to the service and applies the answers that came; every frame.
void StrokeReports_Update();
// Takes the outcome of the report (0: the oldest outcome); false when there is none.
bool StrokeReports_TakeOutcome(StrokeReportOutcome& outcome, int report = 0);
// A mulligan's answer (MulliganAnswer): waiting while under way; refused when no longer on its way.
int StrokeReports_MulliganAnswer(int report);
// Nothing is queued or under way.
bool StrokeReports_IsIdle();
// How many reports are queued or under way.
int StrokeReports_Queued();
// No report of the running round is queued or under way: the service has decided on each (or the game has
// told the player what it could not learn).
bool StrokeReports_IsSettled();
// Why the running round waits for the service, if it does: the report ahead reached no service and waits to
// be sent again (REPORTS_UNREACHED); or its answer is overdue, or it is being asked again (REPORTS_SLOW).
enum ReportTrouble
{
    REPORTS_FINE = 0,
    REPORTS_UNREACHED = 1,
    REPORTS_SLOW = 2,
};
int StrokeReports_Trouble();
// The wait of each attempt for its answer (tests shorten it); 0 restores kReportWaitMs.
void StrokeReports_SetWaitMs(int waitMs);
// The round that made the reports ends: they are still sent, in order, but their answers no longer
// reach players, HUD or golf logic, and outcomes not taken go. The reports made after it share a new budget.
void StrokeReports_Detach();
// Hands the reports still open to the service and applies their answers for up to seconds of the wall clock (the
// program's end, once its rounds have ended); true when none is left.
bool StrokeReports_Drain(double seconds);
// The further attempts a round's reports may make between them (tests lower it); 0 restores kRoundRetryBudget.
// Holds from the next round on (the one running too).
void StrokeReports_SetRoundBudget(int retries);
// The player's stroke is open at the service: created (or on its way to be) by this round, or, while he is logged
// in, created before it (a resumed round's pending stroke); and not finalized since.
bool StrokeReports_StrokeOpen(const CGolfPlayer& player);

// The service's codes of a lie (-1 surface: the tee shot, 10) and of a club index.
int GetOnlineSurfaceCode(const SurfaceInfo& lie);
int GetOnlineClubCode(int club);
