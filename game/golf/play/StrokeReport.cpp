#include "game/golf/play/StrokeReport.h"

#include <algorithm>
#include <chrono>
#include <cjson/cJSON.h>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/UniqueId.h"
#include "engine/landscape/LandscapeSurface.h"
#include "engine/landscape/ZoneManager.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/StrokeAnswer.h"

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

// The further attempts the reports of one round may still make between them, and what the budget is when full.
struct RetryBudget
{
    int left = 0;
    int full = 0;
};

std::shared_ptr<RetryBudget> NewBudget(int retries)
{
    auto budget = std::make_shared<RetryBudget>();
    budget->left = budget->full = retries;
    return budget;
}

// A report on its way: queued by the game, handed to the service in turn (again when an attempt brought no
// answer), applied when the service's word on it is known.
struct QueuedReport
{
    int number = 0;
    int kind = REPORT_CREATE;
    int roundId = 0;
    int player = -1;   // the player's index in the roster; -1 for none
    Zek::CStr gameId;  // the player's token, which also tells that the roster still holds him
    Zek::CStrL path;   // create and result line: as sent; the others are made when first sent, then kept
    std::string body;
    Zek::CStr key;     // the report's own name, which every attempt of it carries; empty for a result line
    int verb = ONLINE_POST;
    int strokeId = -1;        // finalize: the pending stroke; mulligan: the stroke to cancel (sent only when known)
    int beforeStrokeId = -1;  // mulligan: the player's stroke before the shot taken back, which it must not name
    int namedBy = 0;          // the earlier report whose answer gives strokeId, while that answer is awaited
    bool takenUp = false;     // finalize: of a pending stroke no create of this round made (a resumed round's)
    int unsentKind = -1;      // its stroke was never created (finalize: the kind shown) or named (mulligan): unsent
    Zek::CStrL unsentWhy;     // a finalize's: what its create's answer held that named no stroke
    bool attached = true;     // its answer still reaches players, HUD and golf logic
    int ticket = 0;           // the attempt under way; 0 when none
    int attempts = 0;         // attempts handed to the service
    int unreached = 0;        // attempts in a row that reached no service
    int losts = 0;            // attempts that may have reached the service and whose answers never came
    int stoodIn = 0;          // attempts in a row answered in the service's place after they may have reached it
    bool lost = false;        // an attempt may have reached the service, and its answer never came
    double firstAt = -1.0;    // the clock when it was first handed over
    double sentAt = 0.0;      // when the attempt under way was handed over
    double retryAt = 0.0;     // when the next attempt may go
    Zek::CStr service;        // the address of the service in use when it was queued (or first sent, if none was)
    std::shared_ptr<RetryBudget> budget;  // its round's
};


// What a player's newest create of the attached round came to: the stroke his next finalize closes.
struct CreateRecord
{
    int player = -1;
    Zek::CStr gameId;
    int report = 0;         // the create's number
    bool answered = false;  // the service's word on it is known
    int strokeId = -1;      // the stroke it created; -1 when the service named none
    int errorKind = -1;     // how it failed; -1 when it did not
    Zek::CStrL why;         // when it named no stroke: what its answer held, for its finalize's line
    bool closed = false;    // its finalize has been made
};

// A pending stroke the game knows in a round whose reports are on their way: every one a create's answer named,
// and a resumed round's as its finalize is made; whose it is, the finalize made of it and how that settled. A create
// refused when asked again names its own stroke only by an id that is none of these (OwnerOf); a pending stroke is
// finalized once, also by a round that took it up again while the round before was still finalizing it.
struct KnownPending
{
    Zek::CStr service;  // the service's address: another service's ids are of its own
    int roundId = 0;
    int id = -1;
    int player = -1;
    Zek::CStr gameId;
    int finalize = 0;   // the finalize made of it: its report, -1 for one the queue refused; 0 while none is made
    int settled = -1;   // that finalize: -1 on its way, 1 done, 0 failed
    int strokeId = -1;  // the stroke it made, when done and named
};
// The finalized ones kept at most (a long range session makes one a shot); the open ones, one a player, are kept
// whatever their number. A round that had to let one go can no longer tell an id it does not know from one it
// forgot (gForgotten).
constexpr int kMaxKnownFinalized = 4096;

// The service and round of a known stroke.
struct KnownRound
{
    Zek::CStr service;
    int roundId = 0;
};

std::deque<QueuedReport> gReports;
std::deque<StrokeReportOutcome> gOutcomes;
std::deque<CreateRecord> gCreates;
std::deque<KnownPending> gKnownPending;
std::vector<KnownRound> gForgotten;  // rounds some of whose finalized strokes were let go
int gLastReport = 0;
int gWaitMs = kReportWaitMs;
int gRoundRetries = kRoundRetryBudget;
// The budget of the running round, which every report it makes shares, also once the round has ended.
std::shared_ptr<RetryBudget> gRoundBudget = NewBudget(kRoundRetryBudget);

CreateRecord* CreateOf(int player, const Zek::CStr& gameId)
{
    for (CreateRecord& c : gCreates)
        if (c.player == player && c.gameId == gameId)
            return &c;
    return nullptr;
}

int RosterIndex(const CGolfPlayer* p)
{
    const int count = gPlayerRoster.mPlayers.Count();
    if (!p || count == 0 || p < &gPlayerRoster.mPlayers[0] || p >= &gPlayerRoster.mPlayers[0] + count)
        return -1;
    return int(p - &gPlayerRoster.mPlayers[0]);
}

// The report's player while the round that made it goes on.
CGolfPlayer* PlayerOf(const QueuedReport& r)
{
    if (!r.attached || r.player < 0 || r.player >= gPlayerRoster.mPlayers.Count())
        return nullptr;
    CGolfPlayer& p = gPlayerRoster.mPlayers[r.player];
    return p.gameId == r.gameId ? &p : nullptr;
}

// The player's newest create: report 0 for one the queue refused (failed as never sent).
void RecordCreate(int player, const Zek::CStr& gameId, int report)
{
    if (player < 0)
        return;
    CreateRecord* create = CreateOf(player, gameId);
    if (!create)
    {
        gCreates.emplace_back();
        create = &gCreates.back();
    }
    *create = CreateRecord();
    create->player = player;
    create->gameId = gameId;
    create->report = report;
    if (report == 0)
    {
        create->answered = true;
        create->errorKind = 1;
    }
}

template <typename A, typename B>
bool SameRound(const A& a, const B& b)
{
    return a.roundId == b.roundId && a.service == b.service;
}

// The known pending stroke id of the report's round, service and player; null when the game does not know it.
KnownPending* KnownOf(const QueuedReport& r, int id)
{
    for (KnownPending& k : gKnownPending)
        if (SameRound(k, r) && k.id == id && k.player == r.player && k.gameId == r.gameId)
            return &k;
    return nullptr;
}

// The player's pending stroke id is known, with the finalize made of it (0 none yet); the first finalize made of it
// stays its finalize, unless a create names the id anew (made: a pending stroke of its own by an id given again).
void KnowPending(const QueuedReport& r, int id, int finalize, bool made = false)
{
    if (id < 0)
        return;
    if (KnownPending* found = KnownOf(r, id))
    {
        if (made)
        {
            found->settled = -1;
            found->strokeId = -1;
        }
        if (found->finalize == 0 || made)
            found->finalize = finalize;
        return;
    }
    KnownPending k;
    k.service = r.service;
    k.roundId = r.roundId;
    k.id = id;
    k.player = r.player;
    k.gameId = r.gameId;
    k.finalize = finalize;
    gKnownPending.push_back(k);
    int finalized = 0;
    for (const KnownPending& each : gKnownPending)
        finalized += each.finalize != 0 ? 1 : 0;
    if (finalized <= kMaxKnownFinalized)
        return;
    // The oldest finalized stroke goes (history, where an open one is in use); its round is told it forgot one.
    for (auto it = gKnownPending.begin(); it != gKnownPending.end(); ++it)
        if (it->finalize != 0)
        {
            if (std::none_of(gForgotten.begin(), gForgotten.end(),
                             [&](const KnownRound& f) { return SameRound(f, *it); }))
                gForgotten.push_back(KnownRound{it->service, it->roundId});
            gKnownPending.erase(it);
            return;
        }
}

bool IsQueued(int number)
{
    for (const QueuedReport& r : gReports)
        if (r.number == number)
            return true;
    return false;
}

// Queues the report; 0 when the queue is full and it is refused.
int Queue(QueuedReport& r)
{
    if (int(gReports.size()) >= kMaxQueuedReports)
    {
        gLog.Warning("Online: report %s refused: %d reports are still on their way to the game service",
                     r.path.GetBuffer(), kMaxQueuedReports);
        return 0;
    }
    r.number = gLastReport = gLastReport == 0x7fffffff ? 1 : gLastReport + 1;
    // A report the service is asked to act on is named once, here: its attempts are the same request.
    if (r.kind != REPORT_RESULT_LINE)
        r.key = Zek::UniqueId::NewText128().GetBuffer();
    r.service = gGolfOnline->ServiceAddress();
    r.budget = gRoundBudget;
    gReports.push_back(r);
    // The strokes known of rounds no report is on its way for any more are of no use.
    if (r.roundId != 0 && !gKnownPending.empty() && !SameRound(gKnownPending.front(), r))
    {
        std::vector<KnownRound> rounds;
        for (const QueuedReport& q : gReports)
            if (std::none_of(rounds.begin(), rounds.end(), [&](const KnownRound& o) { return SameRound(o, q); }))
                rounds.push_back(KnownRound{q.service, q.roundId});
        const auto gone = [&](const auto& k)
        { return std::none_of(rounds.begin(), rounds.end(), [&](const KnownRound& o) { return SameRound(o, k); }); };
        std::erase_if(gKnownPending, gone);
        std::erase_if(gForgotten, gone);
    }
    return r.number;
}

// The stroke a finalize closed, by the id its answer gave (-1: none, the finalize failed or named none): to the
// player and every snapshot that were keyed to this finalize, and to the mulligans waiting for it. Keys, not
// ids, say which: another finalize of the player's may be on its way beside this one.
void NameStroke(const QueuedReport& finalize, int id)
{
    if (CGolfPlayer* p = PlayerOf(finalize))
        if (p->strokeReport == finalize.number)
        {
            p->onlineStrokeId = id;
            p->strokeReport = 0;
        }
    if (!finalize.attached)
        return;
    for (int i = 0; i < gPlayerRoster.mSnapshots.Count(); ++i)
        for (int j = 0; j < gPlayerRoster.mSnapshots[i].entries.Count(); ++j)
        {
            ShotSnapshotEntry& e = gPlayerRoster.mSnapshots[i].entries[j];
            if (e.strokeReport == finalize.number)
            {
                e.strokeId = id;
                e.strokeReport = 0;
            }
        }
    for (QueuedReport& later : gReports)
        if (later.kind == REPORT_MULLIGAN && later.namedBy == finalize.number)
        {
            later.namedBy = 0;
            later.strokeId = id;
        }
}

// The player a report was made for, for the log: his name while his round goes on.
Zek::CStr WhoOf(const QueuedReport& r)
{
    Zek::CStr who;
    if (const CGolfPlayer* p = PlayerOf(r))
        who = p->name;
    else
        who.Format("player %d of a round that has ended", r.player + 1);
    return who;
}

// How much of what stood at data.id a line shows.
constexpr int kSeenShown = 32;

// Whose stroke an id a create's answer names is, of the pending strokes the game knows in the report's round.
int OwnerOf(const QueuedReport& r, int id)
{
    for (const KnownPending& k : gKnownPending)
        if (SameRound(k, r) && k.id == id)
            return k.player == r.player && k.gameId == r.gameId ? STROKE_PLAYERS_EARLIER
                   : k.finalize != 0                            ? STROKE_OTHERS_FINALIZED
                                                                : STROKE_OTHER_PLAYERS;
    // The pending strokes a resumed round began with, whose finalize has not been made yet.
    if (r.attached)
        for (int i = 0; i < gPlayerRoster.mPlayers.Count(); ++i)
            if (gPlayerRoster.mPlayers[i].pendingStrokeId == id)
                return i == r.player ? STROKE_PLAYERS_EARLIER : STROKE_OTHER_PLAYERS;
    if (std::any_of(gForgotten.begin(), gForgotten.end(), [&](const KnownRound& f) { return SameRound(f, r); }))
        return STROKE_FORGOTTEN;
    return STROKE_UNKNOWN;
}

const char* OwnerText(int owner)
{
    switch (owner)
    {
    case STROKE_PLAYERS_EARLIER:
        return "a stroke of the player's before this one";
    case STROKE_OTHER_PLAYERS:
        return "another player's pending stroke";
    case STROKE_FORGOTTEN:
        return "perhaps one of the round's strokes that the game no longer keeps";
    default:
        return "a stroke of another player's that the game has finalized";
    }
}

// Why a create left its finalize nothing to name, in the words the finalize's line gives the operator.
Zek::CStrL CreateFailure(const StrokeAnswerFacts& f, const StrokeAnswerVerdict& v)
{
    Zek::CStrL why;
    if (v.why == WHY_DONE_WITHOUT_ID)
        why.Format("the game service's answer to its create (HTTP %ld, \"success\": true) named no stroke id the game "
                   "can read at data.id (found %s)",
                   f.status, Zek::LogQuote(f.body.seen.GetBuffer(), kSeenShown).GetBuffer());
    else if (v.errorKind == 1)
        why = "its create never reached the game service";
    else if (v.errorKind == 3)
        why.Format("the game service refused its create (HTTP %ld)", f.status);
    else if (v.errorKind == kReportKeptEarlierTry)
        why.Format("the game service kept an earlier try of its create and named no stroke of its own (HTTP %ld, "
                   "data.id %s)",
                   f.status, Zek::LogQuote(f.body.seen.GetBuffer(), kSeenShown).GetBuffer());
    else
        why.Format("the game service's word on its create is not known (HTTP %ld)", f.status);
    return why;
}

// The one line the verdict on a report is worth, beside the failure's own ("failed (kind n)").
void LogVerdict(const QueuedReport& r, const StrokeAnswerFacts& f, const StrokeAnswerVerdict& v)
{
    const char* path = r.path.GetBuffer();
    if (r.kind == REPORT_MULLIGAN)
    {
        switch (v.why)
        {
        case WHY_GONE_AFTER_LOST:
            gLog.Warning("Mulligan of stroke %d granted: the game service no longer holds the stroke (HTTP %ld) when "
                         "asked again after an answer was lost, so that attempt cancelled it",
                         r.strokeId, f.status);
            break;
        case WHY_NOT_THERE:
            gLog.Printf("Mulligan refused by the game service: it holds no stroke %d to cancel (HTTP %ld)\n",
                        r.strokeId, f.status);
            break;
        case WHY_REFUSED:
            gLog.Printf("Mulligan refused by the game service (HTTP %ld)\n", f.status);
            break;
        case WHY_REFUSED_AFTER_LOST:
            gLog.Warning("Mulligan of stroke %d not settled: the game service refused it when asked again after an "
                         "answer was lost, and may have cancelled the stroke then; the game keeps it",
                         r.strokeId);
            break;
        case WHY_NO_WORD:
            gLog.Warning("Mulligan of stroke %d not settled: the game service never answered, and it may have "
                         "cancelled the stroke, which the game keeps",
                         r.strokeId);
            break;
        default:
            break;
        }
        return;
    }
    const Zek::CStr who = WhoOf(r);
    switch (v.why)
    {
    case WHY_DONE_WITHOUT_ID:
        gLog.Warning("Stroke report %s of round %d for %s: the game service said \"success\": true (HTTP %ld) but "
                     "named no stroke id the game can read at data.id (found %s); %s",
                     path, r.roundId, who.GetBuffer(), f.status,
                     Zek::LogQuote(f.body.seen.GetBuffer(), kSeenShown).GetBuffer(),
                     r.kind == REPORT_CREATE ? "its finalize cannot be sent" : "its shot cannot be taken back");
        break;
    case WHY_REFUSED:
        gLog.Warning("Stroke report %s of round %d for %s refused by the game service (HTTP %ld)", path, r.roundId,
                     who.GetBuffer(), f.status);
        break;
    case WHY_NOT_THERE:
        gLog.Warning("Stroke report %s of round %d for %s refused: the game service holds no pending stroke %d to "
                     "finalize (HTTP %ld)",
                     path, r.roundId, who.GetBuffer(), r.strokeId, f.status);
        break;
    case WHY_GONE_AFTER_LOST:
        gLog.Warning("Stroke report %s of round %d for %s: the game service no longer holds the pending stroke "
                     "(HTTP %ld), which the try whose answer was lost finalized; its stroke id is not known, so its "
                     "shot cannot be taken back",
                     path, r.roundId, who.GetBuffer(), f.status);
        break;
    case WHY_KEPT_NAMED:
        gLog.Warning("Stroke report %s of round %d for %s: the game service kept stroke %d from an earlier try of "
                     "this stroke (HTTP %ld); that is its stroke",
                     path, r.roundId, who.GetBuffer(), v.strokeId, f.status);
        break;
    case WHY_KEPT_NAMES_KNOWN:
        gLog.Warning("Stroke report %s of round %d for %s not settled: the game service names stroke %d, %s, as "
                     "the one it keeps pending (HTTP %ld); the earlier try of this stroke is not named",
                     path, r.roundId, who.GetBuffer(), f.body.value, OwnerText(f.owner), f.status);
        break;
    case WHY_KEPT_UNNAMED:
        gLog.Warning("Stroke report %s of round %d for %s not settled: the game service kept an earlier try of "
                     "this stroke and did not name it (HTTP %ld, data.id %s)",
                     path, r.roundId, who.GetBuffer(), f.status,
                     Zek::LogQuote(f.body.seen.GetBuffer(), kSeenShown).GetBuffer());
        break;
    case WHY_REFUSED_AFTER_LOST:
        gLog.Warning("Stroke report %s of round %d for %s not settled: the game service refused it when sent again "
                     "after an answer was lost (HTTP %ld), and may hold the stroke from that attempt",
                     path, r.roundId, who.GetBuffer(), f.status);
        break;
    default:
        break;
    }
}

// Applies how a report settled to its player, the snapshots and the reports waiting for it, and hands the outcome
// to the running golf logic. errorKind -1: done, strokeId the stroke it names (-1 none); createWhy: why a create
// left its finalize nothing to name.
void Apply(const QueuedReport& r, int errorKind, int strokeId, int mulligan, const Zek::CStrL& createWhy)
{
    StrokeReportOutcome outcome;
    outcome.report = r.number;
    outcome.kind = r.kind;
    if (r.kind == REPORT_RESULT_LINE)
        return;
    if (r.kind == REPORT_MULLIGAN)
    {
        outcome.mulligan = mulligan;
        if (mulligan == MULLIGAN_UNKNOWN)
        {
            outcome.failed = true;
            outcome.errorKind = 4;
        }
        if (r.attached)
            gOutcomes.push_back(outcome);
        return;
    }
    if (r.kind == REPORT_CREATE)
    {
        // The stroke counts as created only when the service said so and named it; otherwise the finalize has no
        // stroke of its own to name, and it must not name an earlier one.
        const int created = errorKind == -1 ? strokeId : -1;
        const int failedKind = errorKind != -1 ? errorKind : 4;
        if (CGolfPlayer* p = PlayerOf(r))
            p->pendingStrokeId = created;
        int finalize = 0;
        for (QueuedReport& later : gReports)
            if (later.kind == REPORT_FINALIZE && later.namedBy == r.number)
            {
                finalize = later.number;
                later.namedBy = 0;
                later.strokeId = created;
                if (created < 0)
                {
                    later.unsentKind = failedKind;
                    later.unsentWhy = createWhy;
                }
            }
        CreateRecord* record = nullptr;
        for (CreateRecord& c : gCreates)
            if (c.report == r.number)
                record = &c;
        if (record)
        {
            record->answered = true;
            record->strokeId = created;
            record->errorKind = created < 0 ? failedKind : -1;
            record->why = createWhy;
        }
        // A record another create of the player's replaced had its finalize made before it; a finalize made and not
        // queued is one the queue refused.
        KnowPending(r, created, finalize != 0 ? finalize : !record || record->closed ? -1 : 0, true);
    }
    else
    {
        // A finalize the service did not take names no stroke of the round: a mulligan of its shot must not
        // cancel the stroke it names, and one waiting for it is refused rather than name another.
        NameStroke(r, errorKind == -1 ? strokeId : -1);
        for (KnownPending& k : gKnownPending)
            if (k.finalize == r.number && SameRound(k, r))
            {
                k.settled = errorKind == -1 ? 1 : 0;
                k.strokeId = errorKind == -1 ? strokeId : -1;
            }
    }
    if (errorKind != -1)
    {
        gLog.Warning("Stroke report %s failed (kind %d)", r.path.GetBuffer(), errorKind);
        outcome.failed = true;
        outcome.errorKind = errorKind;
    }
    if (r.attached)
        gOutcomes.push_back(outcome);
}

// The report settles as the verdict on what came back says.
void Settle(const QueuedReport& r, const StrokeAnswerFacts& f, const StrokeAnswerVerdict& v)
{
    LogVerdict(r, f, v);
    const bool noStroke = r.kind == REPORT_CREATE && (v.errorKind != -1 || v.strokeId < 0);
    Apply(r, v.errorKind, v.strokeId, v.mulligan, noStroke ? CreateFailure(f, v) : Zek::CStrL());
}

// The report settles without a word of the service's (the game stopped asking, or the service changed).
void SettleWithoutWord(const QueuedReport& r)
{
    StrokeAnswerFacts f;
    f.kind = r.kind;
    f.lost = r.lost;
    f.last = true;
    Settle(r, f, StrokeAnswer_Judge(f));
}

// A report that never went: settled with the kind its cause gives (a mulligan refused).
void SettleUnsent(const QueuedReport& r, int kind)
{
    Apply(r, r.kind == REPORT_MULLIGAN ? -1 : kind, -1, MULLIGAN_REFUSED, Zek::CStrL());
}

// The pause before the next attempt of a report whose last attempts (n in a row) brought no word of the service's
// and came back at once: 1, 2, 4, 8, then 15 seconds; or the pause the one that answered in the service's place
// asked for (Retry-After), at most 15 seconds.
double RetryPause(int n, double asked)
{
    if (asked > 0.0)
        return asked < kMaxRetryPause ? asked : kMaxRetryPause;
    const double pause = n >= 5 ? kMaxRetryPause : double(1 << (n > 0 ? n - 1 : 0));
    return pause < kMaxRetryPause ? pause : kMaxRetryPause;
}

// The report at the front can go no further: its stroke was never created or named. Settled as unsent.
bool SettleUnsendable(QueuedReport& r)
{
    if (r.kind == REPORT_MULLIGAN && !r.attached && r.attempts == 0)
    {
        // The round that asked has ended: none would take its shot back, and the service must keep the stroke
        // the game kept.
        gLog.Warning("Mulligan not asked: its round ended before it could be sent");
        const QueuedReport done = r;
        gReports.pop_front();
        SettleUnsent(done, 1);
        return true;
    }
    if (r.kind == REPORT_MULLIGAN &&
        (r.unsentKind != -1 || r.namedBy != 0 || r.strokeId < 0 || r.strokeId == r.beforeStrokeId))
    {
        // The shot's finalize gave its stroke no id: the request would name another stroke (the one before
        // the shot, which the game keeps, or none at all), and the service would cancel what it must not.
        gLog.Warning("Mulligan refused: the game service gave the shot taken back no stroke id to cancel (%s)",
                     r.strokeId < 0 ? "none" : "only the stroke before it");
        const QueuedReport done = r;
        gReports.pop_front();
        SettleUnsent(done, 1);
        return true;
    }
    const KnownPending* known = r.takenUp && r.attempts == 0 ? KnownOf(r, r.strokeId) : nullptr;
    if (known && known->finalize > 0 && known->finalize != r.number && known->settled == 1)
    {
        // The round before this one (left while it finalized the stroke) finalized it, and this round took the
        // stroke up again as pending: the service holds it finalized, and would refuse it a second time.
        gLog.Warning("Stroke report %s not sent: the game service has finalized pending stroke %d already (an earlier "
                     "finalize of it, made before the round was taken up again, named stroke %d)",
                     r.path.GetBuffer(), r.strokeId, known->strokeId);
        const QueuedReport done = r;
        const int stroke = known->strokeId;
        gReports.pop_front();
        Apply(done, -1, stroke, MULLIGAN_REFUSED, Zek::CStrL());
        return true;
    }
    if (r.kind == REPORT_FINALIZE && (r.unsentKind != -1 || r.namedBy != 0))
    {
        // Its create failed or named no stroke: there is nothing of its own to finalize. It fails as its
        // create did; the stroke the service may hold stays pending there. The line says what the create's
        // answer held, where the operator looks for the fault.
        gLog.Warning("Stroke report %s not sent: %s", r.path.GetBuffer(),
                     r.unsentWhy.IsEmpty() ? "its stroke was never created at the game service"
                                           : r.unsentWhy.GetBuffer());
        const QueuedReport done = r;
        gReports.pop_front();
        SettleUnsent(done, done.unsentKind == -1 ? 4 : done.unsentKind);
        return true;
    }
    return false;
}
}  // namespace

IGolfOnline* gGolfOnline = &gOffline;

void GolfOnline_Set(IGolfOnline* online)
{
    if ((online ? online : &gOffline) == gGolfOnline)
        return;
    // What was handed to the earlier service is its own: its answers could no longer be asked for.
    for (const QueuedReport& r : gReports)
        gLog.Warning("Online report %s left %s: %s", r.path.GetBuffer(),
                     r.attempts == 0 ? "unsent" : "without the game service's word",
                     online ? "the game service changed" : "the game is ending");
    gReports.clear();
    gOutcomes.clear();
    gCreates.clear();
    gKnownPending.clear();
    gForgotten.clear();
    gRoundBudget = NewBudget(gRoundRetries);
    gGolfOnline = online ? online : &gOffline;
}

int IGolfOnline::Send(const char* path, const char* body, const char* token, int verb, int waitMs, const char* key)
{
    (void)waitMs;
    (void)key;
    mLastTicket = mLastTicket == 0x7fffffff ? 1 : mLastTicket + 1;
    Kept& kept = mKept[mLastTicket];
    kept.result = Request(path, body, kept.response, token, verb) ? 1 : 0;
    return mLastTicket;
}

int IGolfOnline::TakeAnswer(int ticket, Zek::CStr& response, bool* reached)
{
    if (reached)
        *reached = false;
    const auto found = mKept.find(ticket);
    if (found == mKept.end())
    {
        response.Clear();
        return -1;
    }
    const int result = found->second.result;
    response = found->second.response;
    mKept.erase(found);
    return result;
}

double IGolfOnline::Now() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void StrokeReports_SetWaitMs(int waitMs)
{
    gWaitMs = waitMs > 0 ? waitMs : kReportWaitMs;
}

void StrokeReports_Post(const char* path, const char* token)
{
    QueuedReport r;
    r.kind = REPORT_RESULT_LINE;
    r.path = path ? path : "";
    r.attached = false;
    if (token)
        r.gameId = token;
    Queue(r);
}

void StrokeReports_Update()
{
    while (!gReports.empty())
    {
        QueuedReport& r = gReports.front();
        if (r.ticket == 0)
        {
            if (SettleUnsendable(r))
                continue;
            const double now = gGolfOnline->Now();
            if (r.attempts > 0 && now < r.retryAt)
                return;
            if (r.attempts > 0 && now - r.firstAt >= kReportGiveUpSeconds)
            {
                // No attempt of a report goes later than its give-up time after its first: the service keeps a
                // report's key that long, and no longer has to.
                gLog.Warning("Online report %s: %s", r.path.GetBuffer(),
                             r.lost ? "no answer came after the last attempt"
                                    : "the game service was not reached in time");
                const QueuedReport done = r;
                gReports.pop_front();
                SettleWithoutWord(done);
                continue;
            }
            if (!r.service.IsEmpty() && !(r.service == gGolfOnline->ServiceAddress()))
            {
                // The game has connected to another service since: the report's round id and token are not its.
                gLog.Warning("Online report %s not sent: it was made for the game service at %s, and the game "
                             "uses another now",
                             r.path.GetBuffer(), r.service.GetBuffer());
                const QueuedReport done = r;
                gReports.pop_front();
                SettleWithoutWord(done);
                continue;
            }
            // The path is made once: every later attempt is the same request, naming the same stroke.
            if (r.attempts == 0 && r.kind == REPORT_FINALIZE)
                r.path.Format("/v1/rounds/%d/pending-strokes/%d/finalize", r.roundId, r.strokeId);
            else if (r.attempts == 0 && r.kind == REPORT_MULLIGAN)
                r.path.Format("/v1/rounds/%d/strokes/%d/mulligan ", r.roundId, r.strokeId);
            if (r.firstAt < 0.0)
                r.firstAt = now;
            const char* token = r.kind == REPORT_RESULT_LINE && r.gameId.IsEmpty() ? nullptr : r.gameId.GetBuffer();
            // A result line's answer is of no interest: it waits the client's usual time.
            r.ticket = gGolfOnline->Send(r.path.GetBuffer(), r.body.c_str(), token, r.verb,
                                         r.kind == REPORT_RESULT_LINE ? 0 : gWaitMs,
                                         r.key.IsEmpty() ? nullptr : r.key.GetBuffer());
            r.sentAt = now;
            if (r.service.IsEmpty())
                r.service = gGolfOnline->ServiceAddress();
            ++r.attempts;
        }
        Zek::CStr response;
        bool reached = false;
        // The client gives 1 only for the service's own word: no answer, and a page something else sent in
        // its place, are 0, with whether the service may have carried the request out all the same.
        const int result = r.ticket > 0 ? gGolfOnline->TakeAnswer(r.ticket, response, &reached) : 0;
        if (result < 0)
            return;
        r.ticket = 0;
        const double now = gGolfOnline->Now();
        const long status = gGolfOnline->LastStatus();
        // A result line is sent once: nothing of the round waits on it, and its answer is of no interest.
        if (r.kind == REPORT_RESULT_LINE)
        {
            if (result != 1)
                gLog.Warning("Online report %s: not answered; it is not sent again", r.path.GetBuffer());
            gReports.pop_front();
            continue;
        }
        // What the attempt brought back, and the one judgement of what it means.
        StrokeAnswerFacts facts;
        facts.kind = r.kind;
        facts.came = result == 1 ? CAME_WORD : status != 0 ? CAME_STAND_IN : CAME_NOTHING;
        facts.reached = reached;
        facts.status = status;
        facts.body = StrokeAnswer_Read(response.GetBuffer());
        facts.lost = r.lost;
        facts.owner = facts.body.id == ID_READ ? OwnerOf(r, facts.body.value) : STROKE_UNKNOWN;
        StrokeAnswerVerdict verdict = StrokeAnswer_Judge(facts);
        // The service's word ends whatever outage the round's reports met: they may make their further attempts
        // anew. A service never reached gives none back.
        if (verdict.serviceWord)
            r.budget->left = r.budget->full;
        if (verdict.step != VERDICT_SETTLED)
        {
            // Something answered in the service's place (a proxy's page, a gateway's JSON, a redirect): at once, and
            // costing the service nothing. Otherwise no answer came at all (the exchange broke off or ran out of
            // time).
            const bool inItsPlace = facts.came == CAME_STAND_IN;
            const bool mayHaveActed = verdict.step == VERDICT_ASK_AGAIN;
            const double asked = inItsPlace ? gGolfOnline->LastRetryAfter() : 0.0;
            if (mayHaveActed && !inItsPlace)
                ++r.losts;
            // Asked again within the report's own bounds and the round's budget; settled as it stands otherwise. An
            // attempt whose answer never came counts towards kReportMaxAttempts (each waits its whole time); one
            // answered in the service's place, like one that reached no service, goes on until kReportGiveUpSeconds
            // (and no attempt goes after that: StrokeReports_Update's send).
            const bool again =
                mayHaveActed && !inItsPlace ? r.losts < kReportMaxAttempts : now - r.firstAt < kReportGiveUpSeconds;
            if (again && r.budget->left <= 0)
                gLog.Warning("Online report %s is not sent again: its round's reports have made the %d further "
                             "attempts a round may make",
                             r.path.GetBuffer(), r.budget->full);
            else if (again && mayHaveActed)
            {
                // It may have been carried out: the same request again, which the service cannot take for another.
                --r.budget->left;
                r.lost = true;
                r.unreached = 0;
                r.stoodIn = inItsPlace ? r.stoodIn + 1 : 0;
                const double pause = inItsPlace ? RetryPause(r.stoodIn, asked) : 1.0;
                r.retryAt = now + pause;
                if (!inItsPlace)
                    gLog.Warning("Online report %s of round %d for %s: no answer came, though it may have reached the "
                                 "game service; asked again as it was",
                                 r.path.GetBuffer(), r.roundId, WhoOf(r).GetBuffer());
                else if (r.stoodIn == 1 || r.stoodIn % 10 == 0)
                    gLog.Warning("Online report %s of round %d for %s: a stand-in for the game service answered after "
                                 "the request may have reached it (attempt %d); asked again as it was in %.0f s",
                                 r.path.GetBuffer(), r.roundId, WhoOf(r).GetBuffer(), r.attempts, pause);
                return;
            }
            else if (again)
            {
                // It did nothing at the service: sent again once the pause is over.
                --r.budget->left;
                ++r.unreached;
                r.stoodIn = 0;
                const double pause = RetryPause(r.unreached, asked);
                r.retryAt = now + pause;
                if (r.unreached == 1 || r.unreached % 10 == 0)
                    gLog.Warning("Online report %s of round %d for %s was not carried out by the game service "
                                 "(attempt %d); sent again in %.0f s",
                                 r.path.GetBuffer(), r.roundId, WhoOf(r).GetBuffer(), r.attempts, pause);
                return;
            }
            gLog.Warning("Online report %s: %s", r.path.GetBuffer(),
                         mayHaveActed ? "no answer came after the last attempt"
                                      : "the game service was not reached in time");
            r.lost = r.lost || mayHaveActed;
            facts.lost = r.lost;
            facts.last = true;
            verdict = StrokeAnswer_Judge(facts);
        }
        // A report asked again that the service's word settles: the line that ends its story in the log.
        if (verdict.serviceWord && r.attempts > 1)
            gLog.Printf("Online report %s of round %d for %s: the game service answered attempt %d (HTTP %ld)\n",
                        r.path.GetBuffer(), r.roundId, WhoOf(r).GetBuffer(), r.attempts, status);
        const QueuedReport done = r;
        gReports.pop_front();
        Settle(done, facts, verdict);
    }
}

bool StrokeReports_TakeOutcome(StrokeReportOutcome& outcome, int report)
{
    for (auto it = gOutcomes.begin(); it != gOutcomes.end(); ++it)
        if (report ? it->report == report : it->kind != REPORT_MULLIGAN)
        {
            outcome = *it;
            gOutcomes.erase(it);
            return true;
        }
    return false;
}

int StrokeReports_MulliganAnswer(int report)
{
    StrokeReportOutcome outcome;
    if (StrokeReports_TakeOutcome(outcome, report))
        return outcome.mulligan;
    return IsQueued(report) ? MULLIGAN_WAITING : MULLIGAN_REFUSED;
}

bool StrokeReports_IsIdle()
{
    return gReports.empty();
}

int StrokeReports_Queued()
{
    return int(gReports.size());
}

bool StrokeReports_IsSettled()
{
    for (const QueuedReport& r : gReports)
        if (r.attached)
            return false;
    return true;
}

int StrokeReports_Trouble()
{
    if (StrokeReports_IsSettled())
        return REPORTS_FINE;
    // The report ahead holds up every one behind it.
    const QueuedReport& r = gReports.front();
    if (r.unreached > 0)
        return REPORTS_UNREACHED;
    if (r.lost || (r.ticket != 0 && gGolfOnline->Now() - r.sentAt >= kReportSlowSeconds))
        return REPORTS_SLOW;
    return REPORTS_FINE;
}

void StrokeReports_Detach()
{
    for (QueuedReport& r : gReports)
        r.attached = false;
    gOutcomes.clear();
    gCreates.clear();
    // The next round's reports share a budget of their own; these keep the one of the round that made them.
    gRoundBudget = NewBudget(gRoundRetries);
}

void StrokeReports_SetRoundBudget(int retries)
{
    gRoundRetries = retries > 0 ? retries : kRoundRetryBudget;
    gRoundBudget = NewBudget(gRoundRetries);
}

bool StrokeReports_Drain(double seconds)
{
    // On the wall clock: the client's may be a test's, standing still.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;)
    {
        StrokeReports_Update();
        const auto now = std::chrono::steady_clock::now();
        if (gReports.empty() || now >= end)
            break;
        const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()) + 1;
        // An attempt under way: its answer is waited for; a pause before the next: slept out in steps.
        if (gReports.front().ticket != 0)
            gGolfOnline->WaitForAnswers(std::min(left, 50));
        else
            SleepMs(std::min(left, 20));
    }
    return gReports.empty();
}

bool StrokeReports_StrokeOpen(const CGolfPlayer& player)
{
    const CreateRecord* create = CreateOf(RosterIndex(&player), player.gameId);
    // Created before the round (a resumed one's), and not finalized since: the resumed round is online only
    // while the player is logged in (an offline round keeps a pending stroke of its own to replay).
    if (!create)
        return player.pendingStrokeId >= 0 && gGolfOnline->IsLoggedIn();
    // A create the service refused, or whose stroke the game cannot name, left nothing a finalize could close.
    return !create->closed && (!create->answered || create->strokeId >= 0);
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
    CGolfPlayer* p = gPlayerRoster.GetCurrentPlayer();
    // A stroke begun at the service is finished there even when the player has just left online play (the
    // page's way out logs him out before the round ends): its round was online when it began.
    if (!gGolfOnline->IsLoggedIn() && (pending || !p || !StrokeReports_StrokeOpen(*p)))
        return;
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
    const int player = RosterIndex(p);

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

    QueuedReport r;
    r.kind = pending ? REPORT_CREATE : REPORT_FINALIZE;
    r.roundId = roundId;
    r.player = player;
    r.gameId = p->gameId;
    r.body = body ? body : "";
    r.verb = pending ? ONLINE_POST : ONLINE_PATCH;
    cJSON_free(body);
    if (pending)
        r.path.Format("/v1/rounds/%d/pending-strokes", roundId);
    else
    {
        // The finalize closes the stroke its own create made, whatever the answers of other strokes: it
        // waits for that create's answer when it is still on its way, and is not sent when the create
        // failed. A stroke created before this round (a resumed one) is the player's pending stroke.
        CreateRecord* create = CreateOf(player, p->gameId);
        if (create && !create->answered)
            r.namedBy = create->report;
        else
        {
            r.strokeId = create ? create->strokeId : p->pendingStrokeId;
            r.takenUp = !create;
            if (r.strokeId < 0)
            {
                r.unsentKind = create && create->errorKind != -1 ? create->errorKind : 4;
                if (create)
                    r.unsentWhy = create->why;
            }
        }
        // The stroke has its finalize: nothing of it is left open, whatever that finalize's fate.
        if (create)
            create->closed = true;
        else
            p->pendingStrokeId = -1;

        // For the log until it is sent.
        if (r.namedBy != 0)
            r.path.Format("/v1/rounds/%d/pending-strokes/<stroke of report %d>/finalize", roundId, r.namedBy);
        else if (r.strokeId >= 0)
            r.path.Format("/v1/rounds/%d/pending-strokes/%d/finalize", roundId, r.strokeId);
        else
            r.path.Format("/v1/rounds/%d/pending-strokes/<none>/finalize", roundId);
    }
    ctx.report = Queue(r);
    if (!pending)
    {
        // The pending stroke it closes has its finalize: this one, unless one was made of it already.
        if (r.strokeId >= 0)
        {
            r.service = gGolfOnline->ServiceAddress();
            KnowPending(r, r.strokeId, ctx.report != 0 ? ctx.report : -1);
        }
        // The player's stroke from now on is the one this finalize names: its answer gives him (and every
        // snapshot recorded meanwhile) the id. One the queue refused names none.
        p->strokeReport = ctx.report;
        if (ctx.report == 0)
            p->onlineStrokeId = -1;
    }
    if (ctx.report == 0)
    {
        // The service could not get the report: it fails as one that never reached it. A refused create
        // leaves its stroke's finalize nothing to name.
        if (pending)
        {
            RecordCreate(player, p->gameId, 0);
            p->pendingStrokeId = -1;
        }
        gLog.Warning("Stroke report %s failed (kind %d)", r.path.GetBuffer(), 1);
        ctx.answered = true;
        ctx.failed = true;
        ctx.errorKind = 1;
        return;
    }
    if (pending)
        RecordCreate(player, p->gameId, ctx.report);
    StrokeReports_Update();
    StrokeReportOutcome outcome;
    if (StrokeReports_TakeOutcome(outcome, ctx.report))
    {
        ctx.answered = true;
        ctx.failed = outcome.failed;
        ctx.errorKind = outcome.errorKind;
    }
}

int SnapshotEntryPlayer(const ShotSnapshot& s, int entry)
{
    const int count = gPlayerRoster.mPlayers.Count();
    if (entry < 0 || entry >= s.entries.Count())
        return -1;
    const int named = s.entries[entry].player;
    if (named >= 0)
        return named < count ? named : -1;
    for (int i = 0, n = 0; i < count; ++i)
    {
        if (gPlayerRoster.mPlayers[i].dropped)
            continue;
        if (n++ == entry)
            return i;
    }
    return -1;
}

bool FindMulliganStroke(MulliganStroke& stroke)
{
    stroke = MulliganStroke();
    const Zek::TArray<ShotSnapshot>& log = gPlayerRoster.mSnapshots;
    if (log.Count() < 2)
        return false;
    const ShotSnapshot& before = log[log.Count() - 2];
    const ShotSnapshot& newest = log[log.Count() - 1];
    if (before.hole != newest.hole || before.currentIndex < 0 || before.currentIndex >= before.entries.Count())
        return false;
    const ShotSnapshotEntry& from = before.entries[before.currentIndex];
    const int player = SnapshotEntryPlayer(before, before.currentIndex);
    // A holed shot stands, and a player who left the round has no turn to play the shot again.
    if (from.inHole || player < 0 || gPlayerRoster.mPlayers[player].dropped)
    {
        stroke.holedPlayer = from.inHole ? player : -1;
        return false;
    }
    for (int j = 0; j < newest.entries.Count(); ++j)
    {
        if (SnapshotEntryPlayer(newest, j) != player)
            continue;
        // Only a shot is taken back: between two snapshots without one (a turn handed on, a concession) nothing
        // was played, and the strokes a concession counts are no shot to play again.
        if (newest.entries[j].shots <= from.shots)
            return false;
        stroke.snapshot = log.Count() - 2;
        stroke.entry = before.currentIndex;
        stroke.newestEntry = j;
        stroke.player = player;
        stroke.strokeId = newest.entries[j].strokeId;
        stroke.strokeReport = newest.entries[j].strokeReport;
        stroke.strokeIdBefore = from.strokeId;
        stroke.strokeReportBefore = from.strokeReport;
        return true;
    }
    return false;
}

namespace
{
enum StrokeNaming
{
    NAMED_NONE = 0,
    NAMED_KNOWN = 1,   // its id has come
    NAMED_COMING = 2,  // the finalize on its way will give it
};

// How a mulligan would name the shot's stroke at the service: by its id, or by the finalize on its way that will
// give the id. The id the player held before the shot names his stroke before it (or none, before his first):
// the service would cancel a stroke the game keeps. A finalize that gave no id names none.
int NamingOf(const MulliganStroke& stroke)
{
    if (stroke.strokeReport == 0 && stroke.strokeId >= 0 &&
        (stroke.strokeReportBefore != 0 || stroke.strokeId != stroke.strokeIdBefore))
        return NAMED_KNOWN;
    if (stroke.strokeReport != 0 && stroke.strokeReport != stroke.strokeReportBefore && IsQueued(stroke.strokeReport))
        return NAMED_COMING;
    return NAMED_NONE;
}
}  // namespace

bool MulliganCanNameStroke(const MulliganStroke& stroke)
{
    return NamingOf(stroke) != NAMED_NONE;
}

int RequestMulligan()
{
    MulliganStroke stroke;
    if (!FindMulliganStroke(stroke))
    {
        gLog.Printf("Mulligan refused: no shot of this hole to take back\n");
        return 0;
    }
    CGolfPlayer& p = gPlayerRoster.mPlayers[stroke.player];
    const int named = NamingOf(stroke);
    const bool known = named == NAMED_KNOWN;
    if (named == NAMED_NONE)
    {
        gLog.Warning("Mulligan refused: the game service gave %s's last stroke no id to cancel",
                     p.name.GetBuffer());
        return 0;
    }

    QueuedReport r;
    r.kind = REPORT_MULLIGAN;
    r.roundId = gGolfOnline->GetRoundId();
    r.player = stroke.player;
    r.gameId = p.gameId;
    r.verb = ONLINE_PATCH;
    r.strokeId = known ? stroke.strokeId : -1;
    r.namedBy = known ? 0 : stroke.strokeReport;
    r.beforeStrokeId = stroke.strokeReportBefore == 0 ? stroke.strokeIdBefore : -1;
    // For the log until it is sent: the finalize on its way gives the stroke.
    if (known)
        r.path.Format("/v1/rounds/%d/strokes/%d/mulligan ", r.roundId, r.strokeId);
    else
        r.path.Format("/v1/rounds/%d/strokes/<stroke of report %d>/mulligan ", r.roundId, r.namedBy);
    const int number = Queue(r);
    if (number == 0)
        return 0;
    StrokeReports_Update();
    return number;
}
