/*
 * Decides whose turn it is and how holes are scored under stroke, match and scramble rules. A
 * mode's SelectNextPlayer waits until the balls are idle, picks a player and hands him the turn,
 * which places his ball through the turn host; PrepareTurn then sets up club, lie, grid and shot
 * input for him. UpdateHoleScores turns strokes into results for the holes before the current one,
 * and the match reads those results to name winners, so it must run first. The match also has two
 * timed phases, before a shot and after a hole, which its Update drives from frame to frame.
 * Modes, roster and course are globals shared with the round's step machine.
 */
#include "game/golf/play/GameMode.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/ConsoleVar.h"
#include "engine/core/Localization.h"
#include "engine/landscape/ZoneManager.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/course/CourseSettings.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/course/GreenGrid.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/Stats.h"
#include "game/golf/play/WebGui.h"
#include "game/shotinput/DataProvider.h"

// Read by the round's wait for a shot, which then asks the data provider for a test shot once the
// wait has lasted 3 seconds.
CConsoleVar debug_golf_shots_auto("debug_golf_shots_auto", false);
CConsoleVar caddie_suggest("caddie_suggest", false);
CConsoleVar debug_carry_roll("debug_carry_roll", false);
CConsoleVar debug_gimmecircle("debug_gimmecircle", false);

// Can be null, so the round's code tests it before use.
CGolfGameMode* gGolfGameMode = nullptr;

namespace
{
IGolfTurnHost gDefaultTurnHost;

// The players' mulligan counts as the last SelectNextPlayer saw them; kept for the whole run.
Zek::TArray<int> gSeenMulligans;

float Distance(const Zek::Vector3& a, const Zek::Vector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Holes are numbered from 1 and the array from 0: hole 5 gives 4. A number outside the course, as
// after the last hole, gives -1, which callers must test before indexing.
int CurrentHoleIndex()
{
    const int hole = gGolfTurnHost->GetCurrentHole();
    return (hole >= 1 && hole <= kCourseHoles) ? hole - 1 : -1;
}

// Takes an index outside the course and answers false, so loops and look-ups need no range test of
// their own.
bool HolePlayed(int index)
{
    return index >= 0 && index < kCourseHoles && gCourse.mHoles[index].Played != 0;
}
}  // namespace

// Starts at the default host and goes back to it when null is set, so the code here calls through
// it without a null test.
IGolfTurnHost* gGolfTurnHost = &gDefaultTurnHost;

void GolfTurnHost_Set(IGolfTurnHost* host)
{
    gGolfTurnHost = host ? host : &gDefaultTurnHost;
}

// Null or an unknown type gives stroke play, so the result is not null. The caller owns the new
// mode.
CGolfGameMode* GolfGameMode_Create(const char* gameType)
{
    const Zek::CStr type(gameType ? gameType : "");
    if (type == "match")
        return new CGolfGameModeMatch();
    if (type == "scramble")
        return new CGolfGameModeScramble();
    return new CGolfGameMode(GAMEKIND_STROKE);
}

void CGolfGameMode::Update(float dt)
{
    mTimer += dt;
}

namespace
{
// Whether a player's mulligan count changed since the last choice of a player (a shot was taken back).
bool MulligansChanged()
{
    CPlayerRoster& roster = gPlayerRoster;
    const int count = roster.GetPlayerCount();
    bool mulliganChanged = false;
    // On the first call, or when the number of players changed, the old counts can't be compared
    // with the new: they are only recorded and no change is reported.
    if (gSeenMulligans.Count() != count)
    {
        gSeenMulligans.SetCount(count);
        for (int k = 0; k < count; ++k)
            gSeenMulligans[k] = roster.GetPlayer(k).mulligans;
    }
    else
    {
        for (int k = 0; k < count; ++k)
        {
            // The loop doesn't stop at the first change, because each player's count must be
            // recorded. Recording uses the change up: a second call straight after reports none.
            mulliganChanged = mulliganChanged || gSeenMulligans[k] != roster.GetPlayer(k).mulligans;
            gSeenMulligans[k] = roster.GetPlayer(k).mulligans;
        }
    }
    return mulliganChanged;
}

bool AnyBallInPlay()
{
    for (int k = 0; k < gPlayerRoster.GetPlayerCount(); ++k)
        if (gGolfTurnHost->GetBallState(gPlayerRoster.GetPlayer(k)) != 0)
            return true;
    return false;
}

// The turn goes to the player: his ball becomes the current one and is placed for the shot; next (or null) is
// the player the HUD names as the one after him.
void GiveTurn(CGolfPlayer* player, CGolfPlayer* next, bool mulliganChanged)
{
    CPlayerRoster& roster = gPlayerRoster;
    // PlaceBall is told no player, so the player and his ball become current before it is called.
    // A player who keeps the turn has his ball placed again only before his first stroke, after a
    // mulligan moved it back, or with fewer than two snapshots in the log.
    if (player != roster.GetCurrentPlayer())
    {
        roster.SetCurrentPlayer(player);
        gGolfTurnHost->SetCurrentBall(*player);
        gGolfTurnHost->PlaceBall();
    }
    else if (player->strokes == 0 || mulliganChanged || roster.mSnapshots.Count() < 2)
        gGolfTurnHost->PlaceBall();

    // The uuid comes from the set-up, which the online lobby fills from the service: it goes into the
    // page as a string literal, never as script.
    Zek::CStr call;
    call.Format("window.showPlayerInHUD(%s)", WebGui_JsString(player->uuid.GetBuffer()).GetBuffer());
    gWebGui->QueueJsCall(call.GetBuffer());

    roster.mNext = next;
    gGolfTurnHost->SetCameraToCurrentBall();
    gGolfHud->UpdateCurrentScore(false);
}

}  // namespace

// Spreads the hitter's result over the side. It reads the current player, so it must run before
// the turn passes on; running it twice does no harm, since the second time there are no added
// strokes.
void ScrambleSide_Settle()
{
    CPlayerRoster& roster = gPlayerRoster;
    const CGolfPlayer* hitter = roster.GetCurrentPlayer();
    if (!hitter)
        return;
    CGolfPlayer& side = roster.mScramble;
    // Taken before the side's count is overwritten: side 3 and hitter 4 credit him with 1 stroke.
    // A mulligan must therefore put the side's strokes back with the players', or this difference
    // would go negative.
    const int added = hitter->strokes - side.strokes;
    side.strokes = hitter->strokes;
    side.holeDone = hitter->holeDone;
    const CGolfPlayer ball = *hitter;
    for (int k = 0; k < roster.GetPlayerCount(); ++k)
    {
        CGolfPlayer& p = roster.GetPlayer(k);
        // Comes before the test for dropped players, so a hitter who has just left still gets the
        // share he played.
        if (&p == hitter)
            p.sideShare += added;
        if (p.dropped)
            continue;
        p.strokes = ball.strokes;
        p.holeDone = ball.holeDone;
        p.strokeReason = ball.strokeReason;
        p.reportedStrokes = ball.reportedStrokes;
        p.strokesBeforePickup = ball.strokesBeforePickup;
    }
}

namespace
{
// The first player still in the round from index k on, going round; -1 when everybody has left.
int PlayerInRoundFrom(int k)
{
    const int count = gPlayerRoster.GetPlayerCount();
    for (int step = 0; step < count; ++step)
    {
        // Wraps in both directions: with 4 players, 4 gives 0 and -1 gives 3. An empty roster
        // never gets here, so there is no division by zero.
        const int at = ((k + step) % count + count) % count;
        if (!gPlayerRoster.GetPlayer(at).dropped)
            return at;
    }
    return -1;
}
}  // namespace

// A roster index that may point at a player who has left; SelectNextPlayer moves it on to one
// still in the round. A mulligan sets it back to the player whose shot is taken back.
int gScrambleHitter = 0;

// The player farthest from the pin plays, and those yet to tee off go first, in tee order. False
// means a ball is still in play and the caller must ask again; true with an empty roster means
// there was nobody to choose.
bool CGolfGameMode::SelectNextPlayer()
{
    CPlayerRoster& roster = gPlayerRoster;
    const int count = roster.GetPlayerCount();
    const bool mulliganChanged = MulligansChanged();
    if (count == 0)
        return true;
    if (AnyBallInPlay())
        return false;

    roster.mNext = nullptr;
    // Without a tee and pin for the hole these values stand: player 0 gets the turn and the HUD is
    // given no next player.
    int chosen = 0;
    int next = -1;
    Zek::Vector3 tee, aim, pin;
    if (gCourse.GetTeeAndPin(gGolfTurnHost->GetCurrentHole(), &tee, TEE_YELLOW, &aim, &pin))
    {
        // A position outside the tee order gives -1, which matches no player: those yet to tee off
        // then rank equally and the lowest index goes first.
        const int teeUp = roster.mTeeOrderPos >= 0 && roster.mTeeOrderPos < roster.mTeeOrder.Count()
                              ? roster.mTeeOrder[roster.mTeeOrderPos]
                              : -1;
        const int teeAfter = roster.mTeeOrderPos + 1 >= 0 && roster.mTeeOrderPos + 1 < roster.mTeeOrder.Count()
                                 ? roster.mTeeOrder[roster.mTeeOrderPos + 1]
                                 : -1;
        auto distanceOf = [&](int k, float doneValue, int teeFirst)
        {
            CGolfPlayer& p = roster.GetPlayer(k);
            // Also marks the hole done for a player who left, so that tests of holeDone elsewhere
            // don't wait for him.
            if (p.dropped)
                p.holeDone = 1;
            if (p.holeDone)
                return doneValue;
            if (p.strokes == 0)
                return k == teeFirst ? 999.0f : 990.0f;
            Zek::Vector3 position, direction;
            gGolfTurnHost->GetBallPositionAndAim(p, position, direction, false);
            return Distance(position, pin);
        };

        float best = -1.0f;
        for (int k = 0; k < count; ++k)
        {
            const float d = distanceOf(k, 0.0f, teeUp);
            // Only a greater distance replaces the choice, so a tie stays with the lower index.
            // Players who have holed out count 0, still above the starting -1: when all are done,
            // the first one in the round is chosen.
            if ((k == 0 || d > best) && !roster.GetPlayer(k).dropped)
            {
                best = d;
                chosen = k;
            }
        }
        best = -1.0f;
        for (int k = 0; k < count; ++k)
        {
            if (k == chosen)
                continue;
            // Here a finished player counts -1, which can't beat the starting -1, so he is never
            // named as next. With tee order 2, 0, 1 at its first place, player 2 is chosen above
            // and player 0, now at 999, comes next.
            const float d = distanceOf(k, -1.0f, teeAfter);
            if (d > best && !roster.GetPlayer(k).dropped)
            {
                best = d;
                next = k;
            }
        }
    }

    GiveTurn(&roster.GetPlayer(chosen), next >= 0 ? &roster.GetPlayer(next) : nullptr, mulliganChanged);
    return true;
}

void CGolfGameMode::UpdateHoleScores()
{
    // The hole before the current one has index current - 2: on hole 5 the loop fills 0 to 3, and
    // the hole being played keeps its old result. A result is strokes against par, so 5 on a par 4
    // gives 1.
    const int current = gGolfTurnHost->GetCurrentHole();
    for (int k = 0; k < gPlayerRoster.GetPlayerCount(); ++k)
    {
        CGolfPlayer& p = gPlayerRoster.GetPlayer(k);
        // A hole the round leaves out has no score: its no strokes are not a hole played under par.
        for (int j = 0; j <= current - 2 && j < kCourseHoles; ++j)
            p.holeResults[j] = HolePlayed(j) ? p.holeStrokes[j] - gCourse.mHoles[j].par : 0;
    }
}

bool CGolfGameModeScramble::SelectNextPlayer()
{
    CPlayerRoster& roster = gPlayerRoster;
    const bool mulliganChanged = MulligansChanged();
    if (roster.GetPlayerCount() == 0)
        return true;
    if (AnyBallInPlay())
        return false;
    // Settled before GiveTurn makes another player current, or the hitter's strokes would be read
    // from the wrong player.
    ScrambleSide_Settle();
    // The hitter's turn, or the next player's still in the round when he has left it.
    const int hitter = PlayerInRoundFrom(gScrambleHitter);
    // Everybody has left: the choice counts as made, but no turn is given.
    if (hitter < 0)
        return true;
    gScrambleHitter = hitter;
    const int next = PlayerInRoundFrom(hitter + 1);
    // A player left alone finds himself when looking for the next one, so the HUD is given none.
    GiveTurn(&roster.GetPlayer(hitter), next >= 0 && next != hitter ? &roster.GetPlayer(next) : nullptr,
             mulliganChanged);
    return true;
}

void CGolfGameModeScramble::UpdateHoleScores()
{
    CGolfGameMode::UpdateHoleScores();
    // Every player's strokes on a hole are the side's ball's (a resumed round gives every player the side's
    // row): the first player still in the round holds them.
    const int current = gGolfTurnHost->GetCurrentHole();
    const int first = PlayerInRoundFrom(0);
    const CGolfPlayer& holder = gPlayerRoster.GetPlayer(first >= 0 ? first : 0);
    CGolfPlayer& side = gPlayerRoster.mScramble;
    // Runs over the whole course, not just the finished holes, so that results of holes not yet
    // reached are cleared to 0.
    for (int j = 0; j < kCourseHoles; ++j)
    {
        int strokes = j <= current - 2 && HolePlayed(j) ? holder.holeStrokes[j] : 0;
        // A side that picked up counts par + 5, as stroke play does (its players count 99), which the saved
        // round's card also reads back.
        const int par = gCourse.mHoles[j].par;
        // On a par 4 a side that picked up goes from 99 to 9 strokes, a result of 5. A hole with
        // no par set keeps its count.
        if (strokes > par + 5 && par > 0)
            strokes = par + 5;
        side.holeStrokes[j] = strokes;
        // No strokes means no score, not a hole played par under par.
        side.holeResults[j] = strokes > 0 ? strokes - par : 0;
    }
}

bool CGolfGameModeScramble::CheckHoleDecided()
{
    // The side's ball holed (or picked up) in the hitter's turn holes every player.
    ScrambleSide_Settle();
    // The side has no opponent to beat, so no hole is decided before its ball is done.
    return false;
}

void CGolfGameModeMatch::UpdateHoleScores()
{
    if (gPlayerRoster.GetPlayerCount() < 2)
        return;
    CGolfPlayer& a = gPlayerRoster.GetPlayer(0);
    CGolfPlayer& b = gPlayerRoster.GetPlayer(1);
    const int current = gGolfTurnHost->GetCurrentHole();
    for (int j = 0; j <= current - 2 && j < kCourseHoles; ++j)
    {
        // The lower count wins the hole: 1 for the winner, -1 for the loser, 0 for both when
        // halved or when neither has strokes. IsMatchDecided relies on these values adding up to
        // the lead.
        const int r = a.holeStrokes[j] < b.holeStrokes[j] ? 1 : a.holeStrokes[j] > b.holeStrokes[j] ? -1 : 0;
        a.holeResults[j] = r;
        b.holeResults[j] = -r;
    }
}

// Called at the set-up of a turn, not just once a hole. True makes the round hold the shot until
// phase 0 of Update releases it.
bool CGolfGameModeMatch::StartHole()
{
    gGolfTurnHost->SetGameStep(COURSESTEP_RULES);
    mPhase = 0;
    mTimer = 0.0f;
    return true;
}

// Expects the hole number to have moved on and the results to be updated, since the winner is
// looked up on the hole before the current one. True tells the round that the match takes over
// from here.
bool CGolfGameModeMatch::EndHole()
{
    gGolfTurnHost->SetGameStep(COURSESTEP_RULES);
    mPhase = 1;
    mTimer = 0.0f;
    Zek::CStr winner;
    if (GetLastHoleWinner(winner))
    {
        Zek::CStr text;
        text.Format("%s wins hole", Localization_Literal(winner.GetBuffer()).GetBuffer());
        gGolfHud->ShowMessage(text.GetBuffer(), HUDMSG_TEXT);
    }
    else
        gGolfHud->ShowMessage("Hole halved", HUDMSG_TEXT);
    return true;
}

void CGolfGameModeMatch::Update(float dt)
{
    CGolfGameMode::Update(dt);
    if (gPlayerRoster.GetPlayerCount() < 2)
    {
        // A match needs two players; with fewer the hole just goes on.
        gGolfTurnHost->SetGameStep(COURSESTEP_TAKE_SHOT);
        return;
    }
    CGolfPlayer& a = gPlayerRoster.GetPlayer(0);
    CGolfPlayer& b = gPlayerRoster.GetPlayer(1);
    if (mPhase == 0)
    {
        // Just one player has finished, so the other is told what he needs. The hole is still open
        // here only if he can at least halve it.
        if ((a.holeDone != 0) != (b.holeDone != 0))
        {
            const CGolfPlayer& done = a.holeDone ? a : b;
            const CGolfPlayer& other = a.holeDone ? b : a;
            // Done in 5 with the other on 2 gives 3: holing in 2 more makes 4 and wins, hence d -
            // 1. On 3 the next stroke wins; on 4 it makes 5 and halves.
            const int d = done.strokes - other.strokes;
            Zek::CStr text;
            if (d >= 3)
                text.Format("%d strokes to win hole", d - 1);
            else if (d == 2)
                text = "To win hole";
            else
                text = "To halve hole";
            gGolfHud->ShowMessage(text.GetBuffer(), HUDMSG_TEXT);
            // The message is held for 3 seconds before the shot is allowed. When both are still
            // playing there is no such wait.
            if (mTimer > 3.0f)
                gGolfTurnHost->SetGameStep(COURSESTEP_TAKE_SHOT);
        }
        else
        {
            gGolfTurnHost->SetGameStep(COURSESTEP_TAKE_SHOT);
            const CGolfPlayer* current = gPlayerRoster.GetCurrentPlayer();
            gGolfHud->ShowMessage(current ? Localization_Literal(current->name.GetBuffer()).GetBuffer() : "", HUDMSG_TEXT);
        }
        return;
    }

    // Leaves the hole's result on screen for 3 seconds before the match is judged.
    if (mTimer <= 3.0f)
        return;
    Zek::CStr winner;
    bool allSquare = false;
    if (IsMatchDecided(winner, allSquare))
    {
        Zek::CStr text;
        if (allSquare)
            text = "Match ends all square";
        else
            text.Format("%s wins match", Localization_Literal(winner.GetBuffer()).GetBuffer());
        gGolfHud->ShowMessage(text.GetBuffer(), HUDMSG_TEXT);
        gGolfHud->UpdateCurrentScore(false);
        // A question the player asked ("Leave the round?") is answered first: the match's own would take its
        // place, and a "Yes" meant for leaving would play the remaining holes.
        const char* asked = gGolfHud->GetConfirmKind();
        // The timer has run since EndHole, so the match result shows for about 5 seconds, from 3
        // to 8.
        if (mTimer > 8.0f && !(asked && asked[0]))
        {
            gGolfTurnHost->SetGameStep(COURSESTEP_MATCH_OVER);
            bool morePlayed = false;
            // Starts at the hole about to be played: going on is offered only when the match was
            // won with holes to spare.
            for (int j = gGolfTurnHost->GetCurrentHole() - 1; j < kCourseHoles; ++j)
                morePlayed = morePlayed || HolePlayed(j);
            if (morePlayed)
                gGolfHud->ShowConfirm("continuematch");
        }
    }
    else
    {
        gGolfTurnHost->SetCameraMode(1, true);
        gGolfTurnHost->SetGameStep(COURSESTEP_AIM);
        gGolfHud->ShowMessage(nullptr, HUDMSG_TEXT);
    }
}

bool CGolfGameModeMatch::CheckHoleDecided()
{
    if (gPlayerRoster.GetPlayerCount() < 2)
        return false;
    CGolfPlayer& a = gPlayerRoster.GetPlayer(0);
    CGolfPlayer& b = gPlayerRoster.GetPlayer(1);
    if ((a.holeDone != 0) == (b.holeDone != 0))
        return false;
    const CGolfPlayer& done = a.holeDone ? a : b;
    CGolfPlayer& other = a.holeDone ? b : a;
    const int f = done.strokes;
    const int p = other.strokes;
    // The other needs at least one more stroke, so his best is p + 1. Done in 4 against 4 played,
    // he can make 5 at best and has lost; against 3 he could still halve, and play goes on.
    if (f < p + 1)
    {
        // A count high enough to lose to the finished player's, yet different from the 99 tested
        // below.
        other.strokes = 98;
        other.holeDone = 1;
        return true;
    }
    // 99 is the count of a player who picked up. The test above failed, so the other has at most
    // 98: he finishes with the strokes he has and wins with the lower count.
    if (f == 99)
    {
        other.holeDone = 1;
        return true;
    }
    return false;
}

bool CGolfGameModeMatch::GetLastHoleWinner(Zek::CStr& winner) const
{
    if (gPlayerRoster.GetPlayerCount() < 2)
        return false;
    // Steps back over holes the round leaves out to the last one played. A halved hole returns
    // false and leaves winner untouched.
    for (int j = gGolfTurnHost->GetCurrentHole() - 2; j >= 0; --j)
    {
        if (!HolePlayed(j))
            continue;
        const CGolfPlayer& a = gPlayerRoster.GetPlayer(0);
        const CGolfPlayer& b = gPlayerRoster.GetPlayer(1);
        if (a.holeResults[j] == 1)
            winner = a.name;
        else if (b.holeResults[j] == 1)
            winner = b.name;
        else
            return false;
        return true;
    }
    return false;
}

bool CGolfGameModeMatch::IsMatchDecided(Zek::CStr& winner, bool& allSquare) const
{
    allSquare = false;
    if (gPlayerRoster.GetPlayerCount() < 2)
        return false;
    const int current = gGolfTurnHost->GetCurrentHole();
    // Positive when player 0 is ahead, negative when player 1 is.
    int lead = 0;
    for (int j = 0; j <= current - 2 && j < kCourseHoles; ++j)
        lead += gPlayerRoster.GetPlayer(0).holeResults[j];
    int remaining = 0;
    for (int j = current - 1; j < kCourseHoles; ++j)
        remaining += HolePlayed(j) ? 1 : 0;
    // Must come before the next test, where 0 remaining against a lead of 0 would count as
    // undecided and the match would never end.
    if (remaining == 0 && lead == 0)
    {
        allSquare = true;
        return true;
    }
    // A lead equal to the holes left can still be levelled: 3 up with 3 to play goes on, 3 up with
    // 2 to play is won.
    if (remaining >= std::abs(lead))
        return false;
    winner = gPlayerRoster.GetPlayer(lead > 0 ? 0 : 1).name;
    return true;
}

// Works on the current player, so the turn must have been given first; with no current player it
// does nothing. The ball's position read at the start serves for the lie, the club, the grid and
// the stance.
void PrepareTurn(CGolfGameMode* rules)
{
    (void)rules;
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    if (!player)
        return;
    Zek::Vector3 position, aim;
    gGolfTurnHost->GetBallPositionAndAim(*player, position, aim, false);
    gGolfTurnHost->SetBallVisible(*player, true);

    const SurfaceInfo lie = Course_GetSurfaceName(position);
    gGolfTurnHost->SetBallLie(*player, lie);

    if (gDataProvider)
    {
        gDataProvider->SetParam(Zek::CStr("user_name"), player->name);
        // The hand is told by the parameter's name alone; its value is empty.
        gDataProvider->SetParam(Zek::CStr(player->leftHanded ? "hand_left" : "hand_right"), Zek::CStr(""));
    }

    const int hole = CurrentHoleIndex();
    // With no valid hole the pin falls back to the origin, which keeps -1 from being used as an
    // index.
    const Zek::Vector3 pin = hole >= 0 ? gCourse.mHoles[hole].pin : Zek::Vector3(0.0f, 0.0f, 0.0f);
    const float d = Distance(position, pin);
    // A player's own table ("clubdist") wins over the one the settings name.
    gGolfTurnHost->SelectClubForDistance(d, player->clubDistTable);
    gGolfTurnHost->SetPuttingMode(lie.kind == SURFACE_GREEN);

    if (gGreenGrid)
    {
        // The setting shows the grid only within 40 of the pin, the debug variable at any
        // distance. Build is called when hidden too, so that a grid from the turn before doesn't
        // stay up.
        const bool visible = (gGolfSettings->ShowGrid() && d < 40.0f) || golf_GridDebug.GetBool();
        gGreenGrid->Build(visible, pin, position, false);
    }

    gGolfHud->ShowSurface(lie);
    // The pin is solid only for shots from off the green.
    gCourse.SetPinCollision(lie.kind != SURFACE_GREEN);

    if (gDataProvider)
    {
        // Starts as level ground, pointing straight up, before the terrain is asked for the slope
        // under the ball.
        Zek::Vector3 normal(0.0f, 1.0f, 0.0f);
        gZoneManager.GetHeight(position, &normal, -1.0f);
        // Values and names are paired by index, so both arrays and the loop's 7 must change
        // together.
        const float values[7] = {normal.x, normal.y, normal.z, aim.x, aim.y, aim.z, 0.0f};
        static const char* const kNames[7] = {"stance_nrm_x", "stance_nrm_y", "stance_nrm_z", "stance_dir_x",
                                              "stance_dir_y", "stance_dir_z", "stance_done"};
        for (int i = 0; i < 7; ++i)
            gDataProvider->SetFloatParam(Zek::CStr(kNames[i]), &values[i]);
    }

    ShowShotStatsHint(d, lie.kind);
}
