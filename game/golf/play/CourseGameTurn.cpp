// The course round's turns: which steps take a shot, the turn's panels and set-up, the wait for its shot
// (with the concession, the mulligan asked of the HUD, the companion or the game service, the top view and
// the score card), the ball in play, what follows the shot, the mulligan itself and a player dropped. Apart
// from the step machine (CourseGame.cpp), which calls them at its steps.

#include "game/golf/play/CourseGame.h"
#include "game/golf/play/CourseGameInternal.h"

#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/GreenGrid.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/Minimap.h"
#include "game/golf/play/ShotCamera.h"
#include "game/golf/play/StrokeReport.h"
#include "game/golf/play/WebGui.h"

#include "game/shotinput/DataProvider.h"

#include "engine/core/Localization.h"

using namespace CourseGameInternal;

namespace
{
// The round's allowance leaves the player whose shot a mulligan would take back one more.
bool MulliganAllowed(const MulliganStroke& stroke)
{
    const int limit = MulliganLimit(gMulliganAllowance);
    return limit < 0 || (limit > 0 && gPlayerRoster.mPlayers[stroke.player].mulligans < limit);
}
}  // namespace

bool CGolfLogicCourseGame::ShotWaiting() const
{
    return gDataProvider && gDataProvider->HasQueuedShot();
}

ShotIntake CGolfLogicCourseGame::GetShotIntake(ShotRefusal& reason) const
{
    const bool roundOver = mHole >= 19;
    switch (mStep)
    {
    case CGSTEP_BALL_IN_PLAY:
    case CGSTEP_WATER_DROP:
    case CGSTEP_OUT_OF_BOUNDS:
        reason = SHOTREFUSED_IN_PLAY;
        return SHOT_REFUSED;
    case CGSTEP_SHOT_OVER:
    case CGSTEP_SCORE:
    case CGSTEP_REVIEW:
    case CGSTEP_AFTER_SHOT:
    case CGSTEP_HOLE_SCORE_SHOWN:
    case CGSTEP_PUTT_COUNT_SHOWN:
        reason = SHOTREFUSED_SCORING;
        return SHOT_REFUSED;
    case CGSTEP_CONCEDED:
        reason = SHOTREFUSED_CONCEDED;
        return SHOT_REFUSED;
    case CGSTEP_MULLIGAN:
        // Swung by the player whose turn it was: the shot taken back is played again by its own player.
        reason = SHOTREFUSED_MULLIGAN;
        return SHOT_REFUSED;
    case CGSTEP_BETWEEN_HOLES:
    case CGSTEP_WAIT_WEB:
        reason = roundOver ? SHOTREFUSED_ROUND_OVER : SHOTREFUSED_HOLE_OVER;
        return SHOT_REFUSED;
    case CGSTEP_ROUND_OVER:
    case CGSTEP_IDLE:
    case CGSTEP_LEAVE:
    case CGSTEP_LEFT:
    case CGSTEP_SCORECARD_END:
        reason = SHOTREFUSED_ROUND_OVER;
        return SHOT_REFUSED;
    case CGSTEP_RULE_PHASE:
        // The match rule's phase after a hole: its result, then the next hole or the end.
        if (gGolfGameMode && gGolfGameMode->mKind == GAMEKIND_MATCH &&
            static_cast<const CGolfGameModeMatch*>(gGolfGameMode)->mPhase != 0)
        {
            reason = SHOTREFUSED_HOLE_OVER;
            return SHOT_REFUSED;
        }
        return SHOT_TAKEN;
    default:
        // The round's loading, the fly-over, the turn's set-up, the hole's introduction and the side trips
        // of the turn (top view, score card) hold the shot for the turn, whose wait plays it.
        return SHOT_TAKEN;
    }
}

bool CGolfLogicCourseGame::ComputeMulliganPossible() const
{
    // The page's request is taken by the turn's wait for its shot, and held for it from the moment the turn
    // is chosen (the page is told whose turn it is then, and asks at once): through the ball's placing, the
    // turn's set-up, the hole's introduction, the match rule's word and the turn's side trips. Not while the
    // service is asked for a mulligan already, nor while a held stroke waits to be replayed.
    bool turnWaits = false;
    switch (mStep)
    {
    case CGSTEP_PLACE_BALL:
    case CGSTEP_TURN_SETUP:
    case CGSTEP_HOLE_INTRO:
    case CGSTEP_RULE_WAIT:
    case CGSTEP_WAIT_SHOT:
    case CGSTEP_SCORECARD:
    case CGSTEP_TOPVIEW_UP:
    case CGSTEP_TOPVIEW_DOWN:
        turnWaits = true;
        break;
    case CGSTEP_RULE_PHASE:
        turnWaits = !gGolfGameMode || gGolfGameMode->mKind != GAMEKIND_MATCH ||
                    static_cast<const CGolfGameModeMatch*>(gGolfGameMode)->mPhase == 0;
        break;
    default:
        break;
    }
    if (!turnWaits || mMulliganReport != 0 || mPendingReplay != 0 || !CGolfLogic::ComputeMulliganPossible())
        return false;
    // The page is offered what the HUD's button offers: a mulligan within the round's allowance.
    MulliganStroke stroke;
    return FindMulliganStroke(stroke) && MulliganAllowed(stroke);
}

bool CGolfLogicCourseGame::StrokeInPlay() const
{
    // From the launch (or the concession's report) to the finalize the score step makes.
    switch (mStep)
    {
    case CGSTEP_BALL_IN_PLAY:
    case CGSTEP_WATER_DROP:
    case CGSTEP_OUT_OF_BOUNDS:
    case CGSTEP_SHOT_OVER:
    case CGSTEP_SCORE:
    case CGSTEP_HOLE_SCORE_SHOWN:
    case CGSTEP_PUTT_COUNT_SHOWN:
        return true;
    default:
        return false;
    }
}

void CGolfLogicCourseGame::BeginTurnPanels(const CGolfPlayer* previous, int previousHole)
{
    const CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    mTurnHole = mHole;
    // A turn ended by a concession or a mulligan, not by a flight, left its club and aim frames up.
    if (mShotPhaseShown > 1)
        ShowShotPhase(1);
    if (player != previous || mHole != previousHole)
        gGolfHud->ClearShotData();
    // The lie panel reads the turn's ball from the turn's first frame, not the last ball's lie until the turn's
    // set-up has the ground under this one.
    if (player && player->ball)
    {
        Zek::Vector3 lie, aim;
        player->ball->GetPositionAndAim(lie, aim, false);
        if (player->strokes == 0)
            gGolfHud->ShowTeeSurface();
        else
            gGolfHud->ShowSurface(Course_GetSurfaceName(lie));
    }
}

bool CGolfLogicCourseGame::ShotBeforeResume(bool found, const MulliganStroke& stroke) const
{
    const Zek::TArray<ShotSnapshot>& log = gPlayerRoster.mSnapshots;
    // Online a mulligan cancels the shot's stroke at the service, whose id a saved round does not keep.
    if (found)
        return log[stroke.snapshot].fromSavedRound && gGolfOnline->IsLoggedIn();
    // On the resumed hole, with a shot struck on it and nothing in the log but the turn's own snapshot, the hole's
    // newest shot was played before the resume. Strokes without a shot (a concession's) are none to take back.
    return stroke.holedPlayer < 0 && mResumedHole == mHole && log.Count() < 2 && ShooterOnHole() != kNoShooter;
}

int CGolfLogicCourseGame::ShooterOnHole() const
{
    int shooter = kNoShooter;
    for (int i = 0; i < gPlayerRoster.mPlayers.Count(); ++i)
    {
        const CGolfPlayer& player = gPlayerRoster.mPlayers[i];
        if (player.dropped || player.holeShots <= 0)
            continue;
        if (shooter != kNoShooter)
            return kShootersMany;
        shooter = i;
    }
    return shooter;
}

void CGolfLogicCourseGame::TurnSetup()
{
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    if (gGolfGameMode)
        PrepareTurn(gGolfGameMode);
    gGolfHud->UpdateCurrentScore(false);
    gGolfHud->mShotDataShown = false;

    // The panel names the player whose shot a mulligan would take back (FindMulliganStroke): the newest shot
    // of the hole, whoever's turn it is now. Where there is none to take back the button is off and says why:
    // a holed shot stands ("Holed out", for the player who holed it); the shot's player has used the round's
    // allowance ("None left"); a shot played before the round was resumed stands when the resume could not carry
    // what taking it back needs ("Shot before resume"); otherwise (nobody has struck a shot on the hole, a
    // hole's first turn, a concession) there is no shot to take back, and it names nobody, since no player's
    // stroke is at stake. A round without mulligans shows nothing.
    const int limit = MulliganLimit(gMulliganAllowance);
    MulliganStroke stroke;
    const bool found = FindMulliganStroke(stroke);
    const bool beforeResume = ShotBeforeResume(found, stroke);
    if (!found || beforeResume)
    {
        mMulliganOffered = false;
        // What holds now comes first: the shot's player has no mulligan left, whenever his shot was played. A shot
        // from before the resume is his when he alone has a shot on the hole (a holed one stands anyway).
        int who = found ? stroke.player : -1;
        if (!found && beforeResume)
            who = ShooterOnHole();
        const CGolfPlayer* shooter = who >= 0 ? &gPlayerRoster.mPlayers[who] : nullptr;
        if (limit == 0)
            gGolfHud->ShowMulligans(0, "");
        else if (stroke.holedPlayer >= 0)
            gGolfHud->ShowMulligans(-1, gPlayerRoster.mPlayers[stroke.holedPlayer].name.GetBuffer());
        else if (shooter && !shooter->holeDone && limit > 0 && shooter->mulligans >= limit)
            gGolfHud->ShowMulligans(0, shooter->name.GetBuffer());
        else if (beforeResume)
        {
            gGolfHud->ShowMulligans(kMulligansBeforeResume, "");
            gLog.Printf("Mulligan: the last shot of hole %d was played before the round was resumed, which could "
                        "not keep what taking it back needs\n",
                        mHole);
        }
        else
            gGolfHud->ShowMulligans(kMulligansNoShot, "");
    }
    else
    {
        const CGolfPlayer& who = gPlayerRoster.mPlayers[stroke.player];
        const int left = limit > 0 ? limit - who.mulligans : 0;
        mMulliganOffered = MulliganAllowed(stroke);
        gGolfHud->ShowMulligans(left, who.name.GetBuffer());
    }
    PlaceCourseFlags(false);

    if (NoStrokesYet() || mResumed)
    {
        mResumed = false;
        SetStep(CGSTEP_HOLE_INTRO);
        if (mPendingReplay == 0)
            HoleMessage();
        mGreenView = false;
        gGolfHud->SetGreenViewChecked(false);
    }
    else
    {
        if (player)
            Message(Localization_Literal(player->name.GetBuffer()).GetBuffer());
        SetStep(gGolfGameMode && gGolfGameMode->StartHole() ? CGSTEP_RULE_WAIT : CGSTEP_WAIT_SHOT);
        if (mDistanceToPin < 36.576f)
        {
            mGreenView = true;
            gGolfHud->SetGreenViewChecked(true);
        }
    }
    if (mStep != CGSTEP_HOLE_INTRO)
        mShotCutFlyover = false;
    gGolfHud->mFarPin = mDistanceToPin > 200.0f;
    gMinimap->mRedraw = true;
}

void CGolfLogicCourseGame::WaitForShot()
{
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    ShowShotPhase(2);
    if (player)
        player->strokeReason = STROKE_REASON_NONE;
    if (mPendingReplay == 1)
    {
        SetStep(CGSTEP_REPLAY);
        return;
    }
    // While the service is asked for a mulligan the turn is held for its answer: a concession waits for it.
    if ((mConcedeClicked || mConcedeRequest) && !mTopView && mMulliganReport == 0)
    {
        mConcedeRequest = false;
        PickUp(true);
        Message("$$Conceded");
        // The turn is over without a flight: nothing is left to aim or swing with while the concession is
        // told, the hole ends or the turn goes on.
        ShowShotPhase(1);
        SetStep(CGSTEP_CONCEDED);
        return;
    }
    if (mMulliganClicked && !mMulliganRequest && !mMulliganOffered)
    {
        // The companion's "MULLIGAN" asks without the button: the turn's offer decides as the button's would.
        gLog.Printf("Mulligan refused: no shot of this hole to take back within the round's allowance\n");
        mMulliganClicked = false;
    }
    // Online the service keeps the round's strokes: a mulligan from the HUD or the companion is asked of it
    // as the page's is, so that the stroke the game takes back is cancelled there too.
    if (mMulliganClicked && gGolfOnline->IsLoggedIn())
        mMulliganRequest = true;
    if (mMulliganClicked || mMulliganRequest)
    {
        bool allowed = true;
        if (mMulliganRequest)
        {
            // The service's answer comes on a later frame, however late: the turn waits for it, as it would for
            // a shot, and the page that asked is told it then.
            if (mMulliganReport == 0)
                mMulliganReport = RequestMulligan();
            const int answer = mMulliganReport ? StrokeReports_MulliganAnswer(mMulliganReport) : MULLIGAN_REFUSED;
            if (answer == MULLIGAN_WAITING)
                return;
            allowed = answer == MULLIGAN_GRANTED;
            mMulliganReport = 0;
            DecideWebMulligans(answer);
            // The service may have cancelled the stroke the game keeps: a failure the player is shown.
            if (answer == MULLIGAN_UNKNOWN)
                ApplyReportOutcome(true, 4);
        }
        mMulliganRequest = false;
        if (allowed)
        {
            Message("Mulligan");
            ShowShotPhase(1);
            SetStep(CGSTEP_MULLIGAN);
            return;
        }
    }
    if (mTopView)
    {
        gGolfHud->ShowMessage(nullptr, HUDMSG_TEXT);
        SetStep(CGSTEP_TOPVIEW_UP);
        mTopViewHeight = 0.0f;
        // The follow camera carries the view up, whatever camera the turn was left with: after a turn
        // change that is still the last flight's chase (or fixed) camera, which knows no lift.
        gShotCamera.SetMode(1, 0);
        if (mBall)
        {
            Zek::Vector3 aim = mBall->GetAimDirection();
            aim.y = 0.0f;
            gShotCamera.SetFollowDirection(aim);
        }
        return;
    }
    if (mScorecardClicked)
    {
        gGolfHud->mScorecardShown = true;
        SetStep(CGSTEP_SCORECARD);
        return;
    }
    if (mStepTimer >= 3.0f)
    {
        if (debug_golf_shots_auto.GetBool() && gDataProvider)
            gDataProvider->AutoTestShot(mDistanceToPin,
                                        mBall && Course_GetSurfaceName(mBall->GetPosition()).kind == SURFACE_BUNKER);
        const bool queued = gDataProvider && gDataProvider->HasQueuedShot();
        if (queued)
            gGolfHud->ShowMessage(nullptr, HUDMSG_TEXT);
        TakeShot(true, false);
        if (mBall && mBall->GetState() != kBallIdle)
        {
            if (!(gGolfLogicSettings.CamModeFollow && gGolfLogicSettings.CamModeHybrid))
                gShotCamera.SetMode(3, 0);
            mInputBlocked = false;
            gGolfHud->mShotDataShown = false;
            gGolfHud->mScorecardShown = false;
            gMinimap->mRedraw = false;
            if (gGreenGrid)
                gGreenGrid->Build(false, Zek::Vector3(0.0f, 0.0f, 0.0f), Zek::Vector3(0.0f, 0.0f, 0.0f), false);
            ShowShotPhase(1);
            if (mPendingReplay == 2)
                mPendingReplay = 0;
            else
                ReportStroke(true);
            SetStep(CGSTEP_BALL_IN_PLAY);
            return;
        }
    }
}

void CGolfLogicCourseGame::BallInPlay()
{
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    if (!mBall || !player)
        return;
    TakeShot(true, false);
    const int state = mBall->GetState();
    if (state == kBallFlying || state == kBallInPlay)
    {
        const bool onGreen = Course_GetSurfaceName(mBall->GetPosition()).kind == SURFACE_GREEN;
        const bool near = onGreen && mLieToPin < 10.0f;
        const bool close = mLieToPin < 27.0f;
        const bool hybrid = gGolfLogicSettings.CamModeHybrid;
        if (near || hybrid || !gGolfLogicSettings.CamModeFollow)
        {
            if (near)
                gShotCamera.SetMode(3, 0);
            else if (close && hybrid)
                gShotCamera.SetMode(0, 0);
            else if (mStepTimer >= 1.0f && hybrid)
                gShotCamera.SetMode(0, 2);
            else
                gShotCamera.SetMode(3, 0);
        }
        else
            gShotCamera.SetMode(0, 0);
        gGolfHud->ShowLengthInfo(false);
        gGolfHud->ShowApex(mBall->GetApex());
        CheckBallHoled();
    }
    else if (state == kBallInWater)
    {
        mHazard = HazardUnderBall();
        SetStep(mHazard == 2 ? CGSTEP_OUT_OF_BOUNDS : CGSTEP_WATER_DROP);
        Message("$$Water");
        if (player->strokes >= CurrentPar() + 5)
            PickUp(false);
        HideHoledBall();
    }
    else if (state == kBallAtRest)
    {
        int putts = -1;
        bool onGreen = false;
        if (!player->holeDone)
            ApplyGimme(putts, onGreen);
        if (player->holeDone)
        {
            const int hardware = gGolfLogicSettings.Hardware;
            Zek::CStr text = ScoreTermText(player ? player->strokes : 0, CurrentPar());
            if ((hardware != HARDWARE_SARVO && hardware != HARDWARE_KORMLUND) || putts == -1)
            {
                if (gGimme == 99.0f && putts >= 1 && putts <= 3)
                {
                    static const char* const kPutts[] = {", 1 putt", ", 2 putts", ", 3 putts"};
                    text += kPutts[putts - 1];
                }
                Message(text.GetBuffer());
                SetStep(CGSTEP_HOLE_SCORE_SHOWN);
            }
            else
            {
                static const char* const kSarvo[] = {"$$Sarvo1putt", "$$Sarvo2putt", "$$Sarvo3putt"};
                Message(onGreen && putts >= 1 && putts <= 3 ? kSarvo[putts - 1] : "$$Sarvo3shot");
                SetStep(CGSTEP_PUTT_COUNT_SHOWN);
            }
        }
        else
        {
            mHazard = HazardUnderBall();
            if (mHazard == 3)
            {
                Message("$$Water");
                SetStep(CGSTEP_WATER_DROP);
            }
            else if (mHazard == 1 || mHazard == 2)
                SetStep(CGSTEP_OUT_OF_BOUNDS);
            else
                SetStep(CGSTEP_SHOT_OVER);
        }
        if (mBall->GetCarry() > 0.0f)
            gGolfHud->ShowBallCarry(mBall->GetCarry());
    }
}

void CGolfLogicCourseGame::AfterShot()
{
    gGolfHud->mShotDataShown = false;
    if (mBall)
    {
        ClearPath(mBall);
        mBall->Park();
    }
    // The hole's strokes are the service's before the round moves on: the page reads its record at the hole's
    // end. The queue shows the player what it waits for (a report that cannot reach the service, or an answer
    // that is overdue).
    if (mHoleFinished && gGolfOnline->IsLoggedIn() && !StrokeReports_IsSettled())
        return;
    if (mHoleFinished && gGolfGameMode && gGolfGameMode->EndHole())
    {
        if (mStep != CGSTEP_RULE_PHASE)
            SetStep(CGSTEP_BETWEEN_HOLES);
        return;
    }
    const bool webRound = gOnlineRoundKind == 2 && gWebGui->GetCurrentGameAddress()[0] != 0;
    if (mHole == 19)
    {
        if (gGolfOnline->IsLoggedIn())
        {
            if (webRound)
            {
                SetStep(CGSTEP_WAIT_WEB);
                gGolfHud->WebReload();
            }
            else
                SetStep(CGSTEP_LEAVE);
        }
        else
            ShowRoundOver();
        SaveGameState(false);
        WriteRoundStatsFile();
    }
    else if (mHoleFinished)
    {
        if (webRound)
        {
            SetStep(CGSTEP_WAIT_WEB);
            gGolfHud->WebReload();
        }
        else
            SetStep(CGSTEP_BETWEEN_HOLES);
    }
    else if (!mBall || mBall->GetState() == kBallIdle)
        SetStep(CGSTEP_NEXT_PLAYER);
}

void CGolfLogicCourseGame::Mulligan()
{
    // The newest shot is taken back, the one the service is told to cancel (FindMulliganStroke).
    MulliganStroke stroke;
    if (!FindMulliganStroke(stroke))
    {
        gLog.Printf("Mulligan: no shot of this hole to take back\n");
        return;
    }
    Zek::TArray<ShotSnapshot>& log = gPlayerRoster.mSnapshots;
    Zek::TArray<CGolfPlayer>& players = gPlayerRoster.mPlayers;
    const bool scramble = gGolfGameMode && gGolfGameMode->mKind == GAMEKIND_SCRAMBLE;
    // The hitter goes back to the player whose shot is taken back: back by 2 from the turn after his, back
    // by 1 when no turn came after it (the round's last shot).
    if (scramble)
        gScrambleHitter = stroke.player;
    const ShotSnapshot before = log[stroke.snapshot];
    log.RemoveAtShift(log.Count() - 1);
    log.RemoveAtShift(log.Count() - 1);
    mHole = before.hole;
    gPlayerOrderCounter = before.counter;
    ++players[stroke.player].mulligans;
    // His stroke at the service is the one before the shot again: the turn's snapshot records it (or the
    // finalize still on its way that will name it), and a mulligan asked again before the shot is replayed
    // must name it, not the stroke just cancelled.
    players[stroke.player].onlineStrokeId = stroke.strokeIdBefore;
    players[stroke.player].strokeReport = stroke.strokeReportBefore;
    // Each entry goes back to the player it was taken of: a player dropped since then must not shift the
    // others' entries onto the wrong players.
    for (int n = 0; n < before.entries.Count(); ++n)
    {
        const ShotSnapshotEntry& entry = before.entries[n];
        const int index = SnapshotEntryPlayer(before, n);
        if (index < 0)
            continue;
        CGolfPlayer& player = players[index];
        player.holeDone = entry.inHole;
        player.strokes = entry.strokes;
        player.holeShots = entry.shots;
        player.sideShare = entry.sideShare;
        player.reportedStrokes = entry.reportedStrokes;
        if (scramble)
            gPlayerRoster.mScramble.strokes = entry.strokes;
        if (player.ball)
        {
            if (scramble)
                player.ball->Park();
            player.ball->SetLiePosition(entry.position);
        }
    }
    if (gGolfGameMode)
        gGolfGameMode->UpdateHoleScores();
}

void CGolfLogicCourseGame::DropPlayer(int index)
{
    if (index < 0 || index >= gPlayerRoster.mPlayers.Count())
    {
        gLog.Warning("No player %d to drop", index);
        return;
    }
    // The turn is held for the service's answer to a mulligan: a drop would move it on, and the answer, which
    // may cancel a stroke at the service, would then find no turn to take the shot back.
    if (mMulliganReport != 0)
    {
        gLog.Printf("No player is dropped while the game service decides a mulligan\n");
        return;
    }
    CGolfPlayer& player = gPlayerRoster.mPlayers[index];
    player.dropped = true;
    gGolfHud->mScorecardShown = false;
    if (&player == gPlayerRoster.GetCurrentPlayer())
    {
        // The turn ends as a shot's would, and the hole with it when nobody is left on it: without the check
        // a finished hole's word would end a hole not yet played, or a player who has holed out would be
        // given the turn the dropped player leaves.
        mHoleFinished = EndHoleCheck();
        SetStep(CGSTEP_AFTER_SHOT);
    }
    else
    {
        // A scramble's hitter keeps his turn: the rotation passes over the player who left.
        if (gGolfGameMode && gGolfGameMode->mKind != GAMEKIND_SCRAMBLE)
            gGolfGameMode->SelectNextPlayer();
        SetStep(CGSTEP_WAIT_SHOT);
        // No turn ends to save the round: it is saved now, or a resume would bring the player back.
        WriteSavedGame();
    }
}
