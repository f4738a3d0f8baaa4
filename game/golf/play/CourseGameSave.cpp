// The course round kept: the shot's snapshot and the saved game ("lastgame.xml") after every shot, and the
// round's statistics file at its end. Apart from the step machine (CourseGame.cpp) because what is written
// must be read again by a resumed round and by the statistics.

#include "game/golf/play/CourseGame.h"
#include "game/golf/play/CourseGameInternal.h"

#include "game/golf/ball/PlayerBall.h"
#include "game/golf/play/StrokeReport.h"

#include "engine/core/FileWriter.h"
#include "engine/core/Platform.h"

#include <memory>

using namespace CourseGameInternal;

namespace
{
// Keeps in the saved round the snapshot a mulligan at the next turn goes back to, so that a resumed round
// takes the hole's newest shot back as the round would have. At a turn's start (turnBegun) the newest snapshot
// is the turn's own, and the shot before it was struck from the one before; after a holed ball (its hole's
// score shown) the newest is the one the next turn's mulligan finds before its own. Only of the hole saved: a
// shot of another hole is none a mulligan takes back, and a round over is not resumed. savedIndex: each roster
// player's index among the saved ones, -1 for a player who left the round.
void SaveShotBefore(SavedGame& game, const Zek::TArray<int>& savedIndex, bool turnBegun)
{
    const Zek::TArray<ShotSnapshot>& log = gPlayerRoster.mSnapshots;
    const int at = log.Count() - (turnBegun ? 2 : 1);
    if (at < 0 || log[at].hole != game.hole || game.hole > kSavedGameHoles)
        return;
    const ShotSnapshot& before = log[at];
    // Each entry's saved player: nobody joins a round, and those who left since are not saved.
    Zek::TArray<int> entryPlayer;
    for (int n = 0; n < before.entries.Count(); ++n)
    {
        const int player = SnapshotEntryPlayer(before, n);
        entryPlayer.Add(player >= 0 && player < savedIndex.Count() ? savedIndex[player] : -1);
    }
    game.before.Take(before, entryPlayer, game.players.Count());
}
}  // namespace

void CGolfLogicCourseGame::SaveGameState(bool useLive)
{
    // A scramble's ball holed in the hitter's turn is every player's before the shot is recorded.
    if (gGolfGameMode && gGolfGameMode->mKind == GAMEKIND_SCRAMBLE)
        ScrambleSide_Settle();
    RecordShotSnapshot(useLive);
    WriteSavedGame();
}

void CGolfLogicCourseGame::WriteSavedGame()
{
    SavedGame game;
    game.course = gCourse.mCourseName;
    game.type = gGolfGameMode ? gGolfGameMode->mKind : 0;
    // The hole after the last names a round that is over, as it does once its last hole is played.
    const bool over = mStep == CGSTEP_ROUND_OVER || mStep == CGSTEP_SCORECARD_END;
    game.hole = over ? kSavedGameHoles + 1 : mHole;
    game.par = CurrentPar();
    game.gimme = gGimme;
    game.pinSeed = gCourse.mPinSeed;
    // The round goes on with the mulligans it was started with, whatever the options say when it resumes.
    game.hasMulliganLimit = true;
    game.mulliganLimit = MulliganLimit(gMulliganAllowance);
    for (int h = 1; h <= 18; ++h)
        game.played[h - 1] = IsHolePlayed(h);
    const bool scramble = game.type == SAVEDGAME_SCRAMBLE;
    const CGolfPlayer* current = gPlayerRoster.GetCurrentPlayer();
    // A scramble's side keeps its ball's strokes and the next hitter itself: the shares of players who left
    // the round are not saved, and a penalty counts in the share of the player who took it.
    const int count = gPlayerRoster.mPlayers.Count();
    int hitter = -1;
    for (int step = 0; scramble && step < count && hitter < 0; ++step)
    {
        const int at = ((gScrambleHitter + step) % count + count) % count;
        if (!gPlayerRoster.mPlayers[at].dropped)
            hitter = at;
    }
    if (scramble)
        game.sideStrokes = gPlayerRoster.mScramble.strokes;
    game.counter = gPlayerOrderCounter;
    // The ball flies with the round's drag after a resume too, whichever mode ran before it.
    game.hasMasterDrag = true;
    game.masterDrag = gMasterDrag;
    // Each roster player's index among the saved ones (-1: left the round, not saved).
    Zek::TArray<int> savedIndex;
    for (int i = 0, saved = 0; i < count; ++i)
        savedIndex.Add(gPlayerRoster.mPlayers[i].dropped ? -1 : saved++);
    const Zek::TArray<int>& order = gPlayerRoster.mTeeOrder;
    for (int k = 0; k < order.Count(); ++k)
        if (order[k] >= 0 && order[k] < count && savedIndex[order[k]] >= 0)
            game.teeOrder.Add(savedIndex[order[k]]);
    for (int i = 0; i < count; ++i)
    {
        const CGolfPlayer& player = gPlayerRoster.mPlayers[i];
        if (player.dropped)
            continue;
        if (i == hitter)
            game.hitter = game.players.Count();
        SavedGamePlayer& s = game.players[game.players.Add(SavedGamePlayer())];
        s.name = player.name;
        s.tee = player.tee;
        s.next = &player == current;
        // A scramble's players keep their shares of the side's strokes.
        s.shots = scramble ? player.sideShare : player.strokes;
        s.inHole = player.holeDone;
        s.pos = player.ball ? player.ball->GetPosition() : Zek::Vector3(0.0f, 0.0f, 0.0f);
        s.mulligans = player.mulligans;
        s.leftHanded = player.leftHanded;
        s.clubDist = player.clubDistTable;
        s.holeShots = player.holeShots;
        const CGolfPlayer& card = scramble ? gPlayerRoster.mScramble : player;
        for (int k = 0; k < kSavedGameHoles; ++k)
        {
            s.holeScores[k] = card.holeResults[k];
            s.strokes[k] = card.holeStrokes[k];
        }
    }
    SaveShotBefore(game, savedIndex, mStep == CGSTEP_NEXT_PLAYER);
    SavedGame_ToText(game, mSavedGame);
    if (mWriteSavedGame)
        SavedGame_WriteFile(mSavedGame);
}

bool CGolfLogicCourseGame::WriteRoundStatsFile()
{
    Zek::TArray<RoundStatsShot> shots;
    const Zek::TArray<ShotSnapshot>& log = gPlayerRoster.mSnapshots;
    const CGolfPlayer* current = gPlayerRoster.GetCurrentPlayer();
    for (int i = 0; i < log.Count(); ++i)
    {
        const ShotSnapshot& snapshot = log[i];
        // A resumed round's statistics start at the resume: the state read back with it is the file's, not a
        // shot of this round's.
        if (snapshot.entries.Count() == 0 || snapshot.fromSavedRound)
            continue;
        const ShotSnapshotEntry& entry = snapshot.entries[0];
        RoundStatsShot& shot = shots[shots.Add(RoundStatsShot())];
        shot.hole = snapshot.hole;
        shot.shotNumber = entry.strokes;
        shot.club = entry.club;
        shot.surface = entry.surface == -1 ? Zek::CStr("Tee") : Course_GetSurfaceInfo(entry.surface).name;
        Zek::Vector3 tee(0.0f, 0.0f, 0.0f), aim(0.0f, 0.0f, 0.0f), pin(0.0f, 0.0f, 0.0f);
        if (gCourse.GetTeeAndPin(snapshot.hole, &tee, current ? current->tee : 1, &aim, &pin))
            shot.distance = Distance(entry.position, pin);
        shot.carry = entry.carryPosition;
        shot.pos = entry.position;
        shot.aim = entry.aim;
        shot.inHole = entry.inHole;
        shot.reason = entry.reason;
    }
    // The folder is made, a free name found and the file written off the frame.
    const Zek::CStrL given = gRoundStatsFolder;
    const Zek::CStr date = RoundStats_DateText();
    auto written = std::make_shared<bool>(false);
    gFileWriter.Queue(
        [given, date, shots, written]
        {
            const Zek::CStrL folder = given.IsEmpty() ? GetAppDataFolder(false, "Halvek\\DEZozi\\Stats\\") : given;
            *written = RoundStats_Write(folder.GetBuffer(), date.GetBuffer(), shots, nullptr);
        });
    return gFileWriter.IsRunning() || *written;
}
