// The course round's step machine: GameStep, run once per frame, takes the round from its loading through
// the fly-over, each turn and each hole to its end, and Update does the frame's work around it (the web's
// flags, the HUD's buttons for the step, the markers at the pin, the minimap). The round's set-up and resume
// (CourseGameSetup.cpp), its turns (CourseGameTurn.cpp), the player's clicks and questions
// (CourseGameInput.cpp), the rules that end a hole (CourseGameRules.cpp) and the saved game
// (CourseGameSave.cpp) have files of their own, because the machine alone is as long as a file should be.

#include "game/golf/play/CourseGame.h"
#include "game/golf/play/CourseGameInternal.h"

#include "game/golf/ball/GolfBall.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/RingDecal.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/Minimap.h"
#include "game/golf/play/ShotCamera.h"
#include "game/golf/play/StrokeReport.h"
#include "game/golf/play/WebGui.h"

#include "engine/core/Localization.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Batcher.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"

#include <cmath>
#include <cstdio>

using namespace CourseGameInternal;

float gGimme = 3.0f;
int gPinSeed = -1;
int gPlayerOrderCounter = 0;
int gOnlineRoundKind = 0;
int gMulliganAllowance = 4;
CGolfLogicCourseGame* gGolfLogicCourseGame = nullptr;
Zek::CStrL gRoundStatsFolder;

namespace
{
float LandscapeLoadProgress()
{
    return gZoneManager.GetLoadProgress();
}

bool LandscapeFirstZoneReady()
{
    return gZoneManager.GetReadyCount() > 0;
}

bool LandscapeGroundReadyAt(const Zek::Vector3& p)
{
    // Ground outside every zone never gets more detail.
    if (!gZoneManager.FindZone(p.x, p.z, 0))
        return true;
    return gZoneManager.GetSurfaceIndex(Zek::Vector2(p.x, p.z)) >= 0;
}

const CourseGameTerrain kLandscapeTerrain = {LandscapeLoadProgress, LandscapeFirstZoneReady, LandscapeGroundReadyAt};

bool TerrainLoaded()
{
    return gCourseGameTerrain.loadProgress() >= 1.0f;
}

// Whether no ground will ever come under the point: the course is loaded around the camera, and the point lies
// outside every zone it has.
bool NoGroundEverAt(const Zek::Vector3& p)
{
    return TerrainLoaded() && !gZoneManager.FindZone(p.x, p.z, 0);
}

bool GroundReadyUnder(const CPlayerBall* ball)
{
    if (!ball || !gCourseGameTerrain.groundReadyAt)
        return true;
    Zek::Vector3 at, aim;
    ball->GetPositionAndAim(at, aim, true);
    return gCourseGameTerrain.groundReadyAt(at);
}
}  // namespace

namespace CourseGameInternal
{
void ClearPath(CPlayerBall* ball)
{
    if (ball && ball->GetGolfBall())
        ball->GetGolfBall()->ResetPath();
}

bool BallMoving(const CPlayerBall* ball)
{
    return ball && (ball->GetState() == kBallFlying || ball->GetState() == kBallInPlay);
}

float Distance(const Zek::Vector3& a, const Zek::Vector3& b)
{
    const Zek::Vector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

int MulliganLimit(int allowance)
{
    return SavedGame_MulliganLimit(allowance);  // -1 unlimited
}

void Message(const char* text)
{
    gGolfHud->ShowMessage(text, HUDMSG_TEXT);
}

bool IsHolePlayed(int hole)
{
    return hole >= 1 && hole <= kCourseHoles && gCourse.mHoles[hole - 1].Played;
}
}  // namespace CourseGameInternal

CourseGameTerrain gCourseGameTerrain = kLandscapeTerrain;

void CourseGame_SetTerrain(const CourseGameTerrain* terrain)
{
    gCourseGameTerrain = terrain ? *terrain : kLandscapeTerrain;
}

CGolfLogicCourseGame::CGolfLogicCourseGame() = default;

CGolfLogicCourseGame::~CGolfLogicCourseGame() = default;

int CGolfLogicCourseGame::CurrentPar() const
{
    return Course_GetPar(mHole - 1);
}

// What the HUD lets the player use at this step, whether it shows the score of the hole just finished (the
// round has moved on to the next hole by then) and the flag panel.
void CGolfLogicCourseGame::ShowRoundButtons(int step)
{
    gGolfHud->mCanConcede = step == CGSTEP_WAIT_SHOT && TakesAnswer("concede");
    // A player leaves a round under way, at his turn: the round over has nobody left to drop.
    gGolfHud->mCanDropPlayer = step == CGSTEP_WAIT_SHOT && TakesAnswer("dropplayer");
    // The turn's offer stands while the turn waits for its shot: a mulligan asked for during a flight or
    // between turns would have no step to take its answer.
    gGolfHud->mMulliganAllowed = mMulliganOffered && step == CGSTEP_WAIT_SHOT && TakesAnswer("mulligan");
    // The steps that take a click on "Scorecard": it opens the card while a shot is awaited and closes it again.
    gGolfHud->mCanShowScorecard = step == CGSTEP_WAIT_SHOT || step == CGSTEP_SCORECARD || step == CGSTEP_ROUND_OVER ||
                                  step == CGSTEP_SCORECARD_END;
    gGolfHud->mShowHoleScore = step == CGSTEP_BETWEEN_HOLES;
    if (step == CGSTEP_LEFT)
        gGolfHud->mRoundOver = false;
    // The height to the pin shows above the flag while the player aims, as in the other game modes.
    gGolfHud->mFlagInfo = step == CGSTEP_WAIT_SHOT;
}

void CGolfLogicCourseGame::Update(float dt)
{
    if (mWebSkipFlyover.exchange(false))
        mSkipFlyover = true;
    if (mWebProceedFlag.exchange(false))
        mWebProceed = true;
    CGolfLogic::Update(dt);
    GameStep(dt);
    CloseUnansweredQuestion();
    if (mStep != CGSTEP_START && mStep != CGSTEP_LOAD && mStep != CGSTEP_ZONES && mStep != CGSTEP_FLYOVER_SETUP &&
        mStep != CGSTEP_FLYOVER_LOAD)
        mRoundInView = true;
    ShowRoundButtons(mStep);
    mConcedeClicked = false;
    mMulliganClicked = false;
    mScorecardClicked = false;
    mPanelDismissed = false;
    if (mHitHeld)
        mMeterValue = 1.0f;
    if (mHole >= 1 && mHole <= kCourseHoles)
        PlaceMarkersAtPin(dt);
    if (mBall)
    {
        Zek::Vector3 live, aim;
        mBall->GetPositionAndAim(live, aim, true);
        gMinimap->Update(dt, BallMoving(mBall), live, HeadingDegrees(aim), mBall->GetState() == kBallAtRest);
    }
    gGolfHud->ShowHitPercent(mMeterValue);
    // A putt shows no path.
    if (mPutting)
        ClearPath(mBall);
    SettleShots();
    // The page hears of the turn (SelectNextPlayer) while the frame runs and asks at once, before the next
    // frame's steps: the answer it gets is the one for the step the frame has left the round in.
    PublishMulliganAnswer();
}

void CGolfLogicCourseGame::TeeUpBallWithoutGround()
{
    // A lie off the course's ground (a saved round edited by hand) would hold the turn for ever: the ball goes on
    // its player's tee, as a lie the resume cannot read does.
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    if (!mBall || !player || player->strokes == 0 || !NoGroundEverAt(mBall->GetPosition()))
        return;
    Zek::Vector3 tee(0.0f, 0.0f, 0.0f), aim(0.0f, 0.0f, 0.0f), pin(0.0f, 0.0f, 0.0f);
    if (!gCourse.GetTeeAndPin(mHole, &tee, player->tee, &aim, &pin) || NoGroundEverAt(tee))
        return;
    const Zek::Vector3 at = mBall->GetPosition();
    gLog.Warning("%s's ball at (%.3f %.3f %.3f) has no ground of the course under it: it is put on the tee",
                 Zek::LogQuote(player->name.GetBuffer(), 40).GetBuffer(), at.x, at.y, at.z);
    mBall->SetLiePosition(tee);
}

void CGolfLogicCourseGame::PlaceMarkersAtPin(float dt)
{
    const Zek::Vector3 pin = gCourse.mHoles[mHole - 1].pin;
    const float ground = gZoneManager.GetHeight(pin, nullptr, pin.y);
    if (mFlagMarker)
    {
        const Zek::Vector3 camera = gGolfCamera && gGolfCamera->entity ? gGolfCamera->entity->GetWorldPosition() : pin;
        Zek::Vector3 toCamera = camera - pin;
        toCamera.y = 0.0f;
        mFlagMarker->SetLookAt(pin, pin - toCamera, Zek::Vector3(0.0f, 1.0f, 0.0f));
        mFlagMarker->SetActive(Distance(camera, pin) > 30.0f && gGolfLogicSettings.ShowFlagmarker);
    }
    if (mCup)
        mCup->SetWorldPosition(Zek::Vector3(pin.x, ground + 0.01f, pin.z));
    if (mRingDecal)
    {
        mRingDecal->SetPosition(Zek::Vector3(pin.x, ground, pin.z));
        mRingDecal->Update(dt);
    }
    if (debug_gimmecircle.GetBool())
    {
        const float r = gGimme == 99.0f ? 3.048f : gGimme * kFeet;
        const int segments = 32;
        for (int i = 0; i < segments; ++i)
        {
            const float a0 = 2.0f * Zek::kPi * static_cast<float>(i) / segments;
            const float a1 = 2.0f * Zek::kPi * static_cast<float>(i + 1) / segments;
            DebugDraw_Line(Zek::Vector3(pin.x + r * std::cos(a0), ground + 0.02f, pin.z + r * std::sin(a0)),
                           Zek::Vector3(pin.x + r * std::cos(a1), ground + 0.02f, pin.z + r * std::sin(a1)),
                           Zek::Color(255, 0, 0, 255));
        }
    }
}

void CGolfLogicCourseGame::CreateGimmeRing()
{
    delete mRingDecal;
    mRingDecal = new RingDecal("DecalRedRing");
    mRingDecal->SetRadius(gGimme == 99.0f ? 3.048f : gGimme * kFeet);
    // No gimme distance (0, or -1 for none) has no ring to show: a flat decal would be drawn unscaled.
    mRingDecal->Show(mRingDecal->GetRadius() > 0.0f);
}

void CGolfLogicCourseGame::HoleMessage()
{
    char text[32];
    std::snprintf(text, sizeof(text), "$$Hole %d", mHole);
    Message(text);
}

void CGolfLogicCourseGame::HideHoledBall()
{
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    if (player && player->holeDone && mBall)
        mBall->SetVisible(false);
}

// The states go to one function for each stretch of the round they belong to, in the order a hole passes them.
void CGolfLogicCourseGame::GameStep(float dt)
{
    switch (mStep)
    {
    case CGSTEP_START:
    case CGSTEP_LOAD:
    case CGSTEP_ZONES:
        StepRoundStart();
        break;
    case CGSTEP_FLYOVER_SETUP:
    case CGSTEP_FLYOVER_LOAD:
    case CGSTEP_FLYOVER:
        StepFlyover(dt);
        break;
    case CGSTEP_NEXT_PLAYER:
    case CGSTEP_HOLE_INTRO:
    case CGSTEP_PLACE_BALL:
    case CGSTEP_TURN_SETUP:
    case CGSTEP_RULE_WAIT:
        StepTurnBegin();
        break;
    case CGSTEP_TOPVIEW_UP:
    case CGSTEP_TOPVIEW_DOWN:
    case CGSTEP_SCORECARD:
        StepSideTrip(dt);
        break;
    case CGSTEP_WAIT_SHOT:
    case CGSTEP_REPLAY:
        StepWaitShot();
        break;
    case CGSTEP_CONCEDED:
    case CGSTEP_MULLIGAN:
        StepConcedeOrMulligan();
        break;
    case CGSTEP_BALL_IN_PLAY:
    case CGSTEP_WATER_DROP:
    case CGSTEP_OUT_OF_BOUNDS:
    case CGSTEP_SHOT_OVER:
        StepShot();
        break;
    case CGSTEP_SCORE:
    case CGSTEP_REVIEW:
    case CGSTEP_AFTER_SHOT:
    case CGSTEP_HOLE_SCORE_SHOWN:
    case CGSTEP_PUTT_COUNT_SHOWN:
        StepScore();
        break;
    case CGSTEP_BETWEEN_HOLES:
    case CGSTEP_WAIT_WEB:
    case CGSTEP_ROUND_OVER:
    case CGSTEP_LEAVE:
    case CGSTEP_SCORECARD_END:
        StepNextHoleOrEnd();
        break;
    case CGSTEP_RULE_PHASE:
        StepRulePhase();
        break;
    default:  // CGSTEP_IDLE, CGSTEP_LEFT: the round waits for the game state to leave it
        break;
    }
    mStepTimer += GetElapsed();
}

void CGolfLogicCourseGame::StepRoundStart()
{
    switch (mStep)
    {
    case CGSTEP_START:
        gShotCamera.SetMode(2, 0);
        if (gGolfGameMode)
            gGolfGameMode->SelectNextPlayer();
        ShowShotPhase(0);
        if (mPendingReplay == 1)
        {
            mInputBlocked = true;
            Message("Replaying your stroke");
        }
        SetStep(CGSTEP_LOAD);
        break;
    case CGSTEP_LOAD:
        if (TerrainLoaded())
            SetStep(CGSTEP_ZONES);
        break;
    case CGSTEP_ZONES:
        if (gCourseGameTerrain.firstZoneReady())
        {
            if (mResumed || mPendingReplay == 1)
            {
                gShotCamera.SetMode(1, 0);
                mSkipFlyover = false;
                gGolfHud->WebShowHud();
                SetStep(CGSTEP_NEXT_PLAYER);
            }
            else
                SetStep(CGSTEP_FLYOVER_SETUP);
        }
        break;
    }
}

void CGolfLogicCourseGame::StepFlyover(float dt)
{
    switch (mStep)
    {
    case CGSTEP_FLYOVER_SETUP:
        SkipFlyoverOnClick();
        ShowShotPhase(0);
        gShotCamera.SetMode(2, 0);
        mFlyoverTime = 0.0f;
        BuildFlyoverPath();
        UpdateFlyover(0.0f);
        SetStep(CGSTEP_FLYOVER_LOAD);
        break;
    case CGSTEP_FLYOVER_LOAD:
        SkipFlyoverOnClick();
        // The player does not wait for the view of a hole he has already played into: a shot ends the
        // fly-over and is played from the tee as soon as the ball is there.
        if (ShotWaiting())
        {
            mShotCutFlyover = true;
            EndFlyover();
            break;
        }
        if (TerrainLoaded())
            SetStep(CGSTEP_FLYOVER);
        break;
    case CGSTEP_FLYOVER:
        if (ShotWaiting())
        {
            mShotCutFlyover = true;
            EndFlyover();
            break;
        }
        SkipFlyoverOnClick();
        if (mFlyoverTime == 0.0f)
        {
            PlaceCourseFlags(false);
            UpdateFlyover(0.0f);
            mFlyoverTime = 0.0001f;
        }
        else if (UpdateFlyover(dt) || mSkipFlyover)
        {
            EndFlyover();
            break;
        }
        break;
    }
}

void CGolfLogicCourseGame::StepTurnBegin()
{
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    switch (mStep)
    {
    case CGSTEP_NEXT_PLAYER:
    {
        // The page's concession or mulligan belongs to the turn it was asked in: one that came while the
        // ball flew, or after, would act on the next player's turn.
        if (mConcedeRequest || mMulliganRequest)
            gLog.Printf("The page's %s request is dropped: it came after the turn's shot\n",
                        mConcedeRequest ? "concede" : "mulligan");
        if (mMulliganRequest)
            DecideWebMulligans(MULLIGAN_REFUSED);
        mConcedeRequest = mMulliganRequest = false;
        if (gGolfGameMode)
            gGolfGameMode->SelectNextPlayer();
        const CGolfPlayer* previous = player;
        player = gPlayerRoster.GetCurrentPlayer();
        mBall = player ? player->ball : mBall;
        SaveGameState(false);
        if (gPlayerRoster.mPlayers.Count() > 1 && player && player->strokes == 0)
            ++gPlayerOrderCounter;
        if (gGolfGameMode && gGolfGameMode->mKind == GAMEKIND_SCRAMBLE)
            ++gScrambleHitter;
        // Every turn swings from a meter at rest.
        mMeterState = 0;
        mMeterValue = mMeterPower = mMeterSide = 0.0f;
        mMeterTrigger = false;
        BeginTurnPanels(previous, mTurnHole);
        SetStep(CGSTEP_PLACE_BALL);
        break;
    }
    case CGSTEP_HOLE_INTRO:
    {
        // A shot that cut the fly-over is played at once, as one that ends the top view is; so is a shot that
        // comes while the hole is introduced: the turn is ready and the player has swung.
        const bool shot = mShotCutFlyover || ShotWaiting();
        if (mStepTimer >= 3.0f || shot)
        {
            if (mPendingReplay == 0 && player)
                Message(Localization_Literal(player->name.GetBuffer()).GetBuffer());
            SetStep(CGSTEP_WAIT_SHOT);
            if (shot)
                mStepTimer = 3.0f;
            mShotCutFlyover = false;
            break;
        }
        break;
    }
    case CGSTEP_PLACE_BALL:
        if (PlaceBallForShot())
            SetStep(CGSTEP_TURN_SETUP);
        else
            TeeUpBallWithoutGround();
        break;
    case CGSTEP_TURN_SETUP:
        // The turn reads the lie (a driver only from a tee), so it waits for the ground under the ball, however
        // long that takes on a busy machine: the camera follows the ball, so that ground always streams in
        // (ground outside every zone counts as there at once).
        if (TerrainLoaded() && GroundReadyUnder(mBall))
        {
            TurnSetup();
            break;
        }
        break;
    case CGSTEP_RULE_WAIT:
        if (mStepTimer >= 1.0f)
            gGolfHud->ShowMessage(nullptr, HUDMSG_TEXT);
        if (mStepTimer >= 5.0f || (gGolfGameMode && !gGolfGameMode->StartHole()))
        {
            SetStep(CGSTEP_WAIT_SHOT);
            break;
        }
        break;
    }
}

void CGolfLogicCourseGame::StepSideTrip(float dt)
{
    switch (mStep)
    {
    case CGSTEP_TOPVIEW_UP:
        if (ShotWaiting())
        {
            mTopView = false;
            SetStep(CGSTEP_WAIT_SHOT);
            mStepTimer = 3.0f;
            break;
        }
        if (!mTopView)
        {
            SetStep(CGSTEP_TOPVIEW_DOWN);
            break;
        }
        mTopViewHeight = std::fmin(mTopViewHeight + 15.0f * dt, 20.0f);
        gShotCamera.SetFollowLift(mTopViewHeight);
        break;
    case CGSTEP_TOPVIEW_DOWN:
        mTopViewHeight -= 20.0f * dt;
        if (mTopViewHeight < 0.0f)
        {
            gShotCamera.SetMode(1, 0);
            mTopViewHeight = 0.0f;
            SetStep(CGSTEP_WAIT_SHOT);
            mStepTimer = 1.0f;
            break;
        }
        gShotCamera.SetFollowLift(mTopViewHeight);
        break;
    case CGSTEP_SCORECARD:
        // A shot closes the card and is played, as one that comes over the top view is.
        if (mScorecardClicked || ShotWaiting())
        {
            gGolfHud->mScorecardShown = false;
            const bool shot = !mScorecardClicked;
            SetStep(CGSTEP_WAIT_SHOT);
            if (shot)
                mStepTimer = 3.0f;
            break;
        }
        break;
    }
}

void CGolfLogicCourseGame::StepWaitShot()
{
    switch (mStep)
    {
    case CGSTEP_WAIT_SHOT:
        WaitForShot();
        break;
    case CGSTEP_REPLAY:
        RequeuePendingShot();
        mPendingReplay = 2;
        SetStep(CGSTEP_WAIT_SHOT);
        mStepTimer = 3.0f;
        break;
    }
}

void CGolfLogicCourseGame::StepConcedeOrMulligan()
{
    switch (mStep)
    {
    case CGSTEP_CONCEDED:
        if (mStepTimer >= 3.0f)
        {
            ReportStroke(true);
            gGolfHud->ShowMessage(nullptr, HUDMSG_TEXT);
            gMinimap->mRedraw = false;
            SetStep(CGSTEP_SHOT_OVER);
            break;
        }
        break;
    case CGSTEP_MULLIGAN:
        Mulligan();
        // The shot taken back leaves the panels with it: they read "-" until the shot played again. A round
        // that had ended on it goes on.
        gGolfHud->ClearShotData();
        gGolfHud->mRoundOver = false;
        gGolfHud->UpdateCurrentScore(false);
        SetStep(CGSTEP_NEXT_PLAYER);
        break;
    }
}

void CGolfLogicCourseGame::StepShot()
{
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    switch (mStep)
    {
    case CGSTEP_BALL_IN_PLAY:
        BallInPlay();
        break;
    case CGSTEP_WATER_DROP:
        if (mStepTimer >= 5.0f)
        {
            WaterDrop();
            break;
        }
        break;
    case CGSTEP_OUT_OF_BOUNDS:
        if (mHazard == 2)
            Message("OB");
        if (mStepTimer >= 5.0f && mBall && player)
        {
            const Zek::Vector3 lie = mBall->GetPosition();
            ClearPath(mBall);
            mBall->Park();
            mBall->SetLiePosition(lie);
            ++player->strokes;
            player->strokeReason = mHazard == 2 ? STROKE_REASON_OUT : STROKE_REASON_UNPLAYABLE;
            gGolfHud->ShowMessage(nullptr, HUDMSG_TEXT);
            SetStep(CGSTEP_SHOT_OVER);
            break;
        }
        break;
    case CGSTEP_SHOT_OVER:
        if (mBall && player && mBall->GetState() == kBallInWater)
        {
            mBall->SetState(kBallAtRest);
            ++player->strokes;
            player->strokeReason = STROKE_REASON_WATER;
        }
        if (mStepTimer >= 1.0f || (mBall && mBall->GetState() == kBallIdle))
        {
            // The shot's length, lie to rest: the stroke report sends it whether or not the panel shows it.
            gGolfHud->mTotalDistance = mShotDistance;
            if (mBall && mBall->GetState() == kBallIdle)
                gGolfHud->mShotDataShown = false;
            else if (gGolfLogicSettings.ShowShotData > 0)
            {
                gGolfHud->mShotDataShown = true;
                ReportEndOfShotOffset();
                gGolfHud->ShowTotalDistance(gGolfHud->mTotalDistance, mBall ? mBall->GetCarry() : 0.0f, mDistanceToPin);
            }
            SetStep(CGSTEP_SCORE);
            break;
        }
        break;
    }
}

void CGolfLogicCourseGame::StepScore()
{
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    switch (mStep)
    {
    case CGSTEP_SCORE:
        mHoleFinished = EndHoleCheck();
        gGolfHud->UpdateCurrentScore(mHoleFinished);
        ReportStroke(false);
        SetStep(CGSTEP_REVIEW);
        break;
    case CGSTEP_REVIEW:
    {
        const int show = gGolfLogicSettings.ShowShotData;
        if (mPanelDismissed || (mBall && mBall->GetState() == kBallIdle) || show == 0 ||
            (show == 1 && mStepTimer > 5.0f) || (show == 2 && mStepTimer > 10.0f) || mInputBlocked)
        {
            SetStep(CGSTEP_AFTER_SHOT);
            break;
        }
        break;
    }
    case CGSTEP_AFTER_SHOT:
        AfterShot();
        break;
    case CGSTEP_HOLE_SCORE_SHOWN:
        if (mStepTimer >= 2.0f)
        {
            gGolfHud->ShowMessage(nullptr, HUDMSG_TEXT);
            SaveGameState(true);
            SetStep(CGSTEP_SHOT_OVER);
            break;
        }
        break;
    case CGSTEP_PUTT_COUNT_SHOWN:
        if (mStepTimer >= 4.0f)
        {
            Message(ScoreTermText(player ? player->strokes : 0, CurrentPar()).GetBuffer());
            SetStep(CGSTEP_HOLE_SCORE_SHOWN);
            break;
        }
        break;
    }
}

void CGolfLogicCourseGame::StepNextHoleOrEnd()
{
    switch (mStep)
    {
    case CGSTEP_BETWEEN_HOLES:
        if (mStepTimer >= 5.0f)
        {
            if (mHole == 19)
            {
                SaveGameState(false);
                ShowRoundOver();
            }
            else
            {
                gGolfHud->mShotDataShown = false;
                gGolfHud->mScorecardShown = false;
                Message("");
                ResetGreenView();
                SetStep(CGSTEP_FLYOVER_SETUP);
            }
            break;
        }
        break;
    case CGSTEP_WAIT_WEB:
        if (mWebProceed)
        {
            mWebProceed = false;
            if (mHole == 19)
            {
                mExitRequested = true;
                gWebGui->SendCommand(WEBGUI_ROUND_COMPLETED);
            }
            else
            {
                gGolfHud->mScorecardShown = false;
                Message("");
                ResetGreenView();
                gGolfHud->WebShowHud();
                SetStep(CGSTEP_FLYOVER_SETUP);
                break;
            }
        }
        break;
    case CGSTEP_ROUND_OVER:
        if (mMulliganClicked)
        {
            // The round ended on a holed ball, and a holed ball stands: there is nothing to take back.
            MulliganStroke stroke;
            if (FindMulliganStroke(stroke))
            {
                gGolfHud->mScorecardShown = false;
                Message("Mulligan");
                SetStep(CGSTEP_MULLIGAN);
                break;
            }
            gLog.Printf("Mulligan refused: the round is over and its last shot was holed\n");
        }
        // The round ends with its final card open: the first click closes it, as every click on an open card
        // does; the next opens it again.
        if (mScorecardClicked && gGolfHud->mScorecardShown)
        {
            gGolfHud->mScorecardShown = false;
            break;
        }
        if (mScorecardClicked)
        {
            gGolfHud->mScorecardShown = true;
            SetStep(CGSTEP_SCORECARD_END);
            break;
        }
        break;
    case CGSTEP_LEAVE:
        if (mStepTimer >= 3.0f)
        {
            mExitRequested = true;
            gWebGui->SendCommand(WEBGUI_ROUND_COMPLETED);
            SetStep(CGSTEP_LEFT);
            break;
        }
        break;
    case CGSTEP_SCORECARD_END:
        if (mScorecardClicked)
        {
            gGolfHud->mScorecardShown = false;
            SetStep(CGSTEP_ROUND_OVER);
            break;
        }
        break;
    }
}

void CGolfLogicCourseGame::StepRulePhase()
{
    switch (mStep)
    {
    case CGSTEP_RULE_PHASE:
        // The match's words are read by the player: their seconds are the wall clock's, as the round's waits.
        if (gGolfGameMode)
            gGolfGameMode->Update(GetElapsed());
        break;
    }
}

void CGolfLogicCourseGame::ResetGreenView()
{
    // A view chosen for one hole is not carried to the next tee: the next hole starts in the usual view, and
    // its box shows so from the fly-over on.
    mGreenView = false;
    gGolfHud->SetGreenViewChecked(false);
    gGolfHud->ClearFocus();
}

void CGolfLogicCourseGame::SkipFlyoverOnClick()
{
    // A click from the fly-over's set-up on ends it as soon as it runs: frames are slow while the hole's
    // ground comes in, and the click of such a frame would be gone by the next.
    if (Input_WasButtonPressed(0))
        mSkipFlyover = true;
}

void CGolfLogicCourseGame::ShowShotPhase(int phase)
{
    mShotPhaseShown = phase;
    gGolfHud->SetShotPhase(phase);
}

void CGolfLogicCourseGame::EndFlyover()
{
    gShotCamera.SetMode(1, 0);
    mSkipFlyover = false;
    gGolfHud->WebShowHud();
    SetStep(CGSTEP_NEXT_PLAYER);
}
