#pragma once
// The course round (game mode 0): stroke play, match play or scramble for one or more players, with
// gimmes, mulligans, concessions, penalty drops, dropping a player, hole fly-overs, the top view, the
// score card and the end of the round. Its heart is GameStep, a numbered state machine driven once per
// frame; the round is saved after every shot ("lastgame.xml") and its statistics are written when it ends.

#include "game/golf/play/GameMode.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/SavedGame.h"

class RingDecal;

class CGolfGameMode;
struct MulliganStroke;

// The course game's states.
enum CourseGameStep
{
    CGSTEP_START = 0,
    CGSTEP_LOAD = 1,
    CGSTEP_ZONES = 2,
    CGSTEP_FLYOVER_SETUP = 3,
    CGSTEP_FLYOVER_LOAD = 4,
    CGSTEP_FLYOVER = 5,
    CGSTEP_NEXT_PLAYER = 6,
    CGSTEP_HOLE_INTRO = 7,
    CGSTEP_TOPVIEW_UP = 8,
    CGSTEP_TOPVIEW_DOWN = 9,
    CGSTEP_SCORECARD = 10,
    CGSTEP_PLACE_BALL = 11,
    CGSTEP_TURN_SETUP = 12,
    CGSTEP_WAIT_SHOT = 13,
    CGSTEP_REPLAY = 14,
    CGSTEP_RULE_WAIT = 15,
    CGSTEP_CONCEDED = 16,
    CGSTEP_MULLIGAN = 17,
    CGSTEP_BALL_IN_PLAY = 18,
    CGSTEP_WATER_DROP = 19,
    CGSTEP_OUT_OF_BOUNDS = 20,
    CGSTEP_SHOT_OVER = 21,
    CGSTEP_SCORE = 22,
    CGSTEP_REVIEW = 23,
    CGSTEP_AFTER_SHOT = 24,
    CGSTEP_HOLE_SCORE_SHOWN = 26,
    CGSTEP_PUTT_COUNT_SHOWN = 27,
    CGSTEP_BETWEEN_HOLES = 28,
    CGSTEP_WAIT_WEB = 29,
    CGSTEP_ROUND_OVER = 30,
    CGSTEP_IDLE = 31,
    CGSTEP_LEAVE = 32,
    CGSTEP_LEFT = 33,
    CGSTEP_SCORECARD_END = 34,
    CGSTEP_RULE_PHASE = 35,
};

// Globals of the round.
extern float gGimme;  // feet; 99 counts the putts, 0 holes any ball at rest on the green, -1 none
extern int gPinSeed;
extern int gPlayerOrderCounter;
extern int gOnlineRoundKind;
extern int gMulliganAllowance;  // the options screen's index: 0 none, 1 one, 2 three, 3 ten, 4 unlimited

// How far the terrain around the camera has loaded (1 when done) and whether the first zone is ready; the
// landscape answers by default. A test without terrain installs answers that are always ready.
struct CourseGameTerrain
{
    float (*loadProgress)();
    bool (*firstZoneReady)();
    // Whether the ground at a point has its full detail (its surfaces); null: always.
    bool (*groundReadyAt)(const Zek::Vector3& position);
};
extern CourseGameTerrain gCourseGameTerrain;
void CourseGame_SetTerrain(const CourseGameTerrain* terrain);  // null: the landscape's answers

class CGolfLogicCourseGame;
// The running course game (the game state sets it while GameMode 0 runs); null otherwise.
extern CGolfLogicCourseGame* gGolfLogicCourseGame;

// Where the statistics files go: the common application-data folder's "Halvek/DEZozi/Stats/" unless set.
extern Zek::CStrL gRoundStatsFolder;

class CGolfLogicCourseGame : public CGolfLogic
{
public:
    CGolfLogicCourseGame();
    ~CGolfLogicCourseGame() override;
    bool MulliganUnderWay() const override { return mMulliganReport != 0; }

    // setup: the setup XML (a path, or the text itself when it starts with '<'); with resume, the saved
    // game's text (empty: the one kept from the last save).
    void Init(const char* courseFile, void* ballComponent, Zek::CGui* gameGui, const char* setup, bool resume) override;
    void Exit() override;
    void Update(float dt) override;
    void OnGuiEvent(const char* frameName, int eventType) override;
    void OnRemoteCommand(const char* name, const char* value) override;
    void GameStep(float dt) override;
    bool ComputeMulliganPossible() const override;
    ShotIntake GetShotIntake(ShotRefusal& reason) const override;
    bool StrokeInPlay() const override;

    // Web thread: both only raise a flag the main thread takes at its next frame.
    void RequestSkipFlyover() { mWebSkipFlyover.store(true); }
    void RequestProceed() { mWebProceedFlag.store(true); }

    void Setup(const char* setup, bool resume);
    // The rules end the round with the step after it (a match decided before its last hole).
    void SetGameStepFromRules(int step) override;
    void SetStep(int step)
    {
        mStep = step;
        mStepTimer = 0.0f;
    }
    int GetStep() const { return mStep; }
    bool IsRoundInView() const override { return mRoundInView; }
    bool EndHoleCheck();
    void PickUp(bool conceded);
    void Mulligan();
    void ApplyGimme(int& putts, bool& onGreen);
    int HazardUnderBall();
    bool FindWaterDrop(Zek::Vector3& point);
    void WaterDrop();
    void DropPlayer(int index);
    bool NoStrokesYet() const;
    void SaveGameState(bool useLive);
    void WriteSavedGame();
    bool WriteRoundStatsFile();

    // The saved game's text as last written or resumed.
    const Zek::CStrL& GetSavedGameText() const { return mSavedGame; }
    // Off: no "lastgame.xml" is written (the benchmark's comparison rounds).
    bool mWriteSavedGame = true;

    bool mConcedeClicked = false;
    bool mMulliganClicked = false;
    int mMulliganReport = 0;  // the web's mulligan request on its way to the service, 0 when none
    // The turn's set-up found a shot to take back within the round's allowance (the HUD's "Mulligan").
    bool mMulliganOffered = false;
    bool mScorecardClicked = false;
    float mStepTimer = 0.0f;
    bool mHoleFinished = false;
    Entity* mFlagMarker = nullptr;
    // The gimme ring around the hole.
    RingDecal* mRingDecal = nullptr;

private:
    // The HUD's round flags for the step: concede, mulligan, score card, hole score, flag panel.
    void ShowRoundButtons(int step);
    // Whether the round takes the answer to the question now: the turn's questions (concede, mulligan, drop
    // the player) only while the turn waits for its shot; the others (leaving the round, the match rule's
    // own) at any step.
    bool TakesAnswer(const char* kind) const;
    // Closes the open question of the turn once the round no longer takes its answer.
    void CloseUnansweredQuestion();
    // GameStep's stretches of the round, each taking the states named.
    void StepRoundStart();         // start, load, zones
    void StepFlyover(float dt);    // the fly-over's set-up, its ground and the flight itself
    void StepTurnBegin();          // next player, place ball, turn set-up, hole intro, rule wait
    void StepSideTrip(float dt);   // the top view up and down, the score card
    void StepWaitShot();           // the wait for the shot, a pending stroke's replay
    void StepConcedeOrMulligan();  // conceded, mulligan
    void StepShot();               // ball in play, water drop, out of bounds, shot over
    void StepScore();              // score, review, after the shot, the hole score and the putt count shown
    void StepNextHoleOrEnd();      // between holes, the page's go-ahead, round over, leave, the card at the end
    void StepRulePhase();          // the rule object's own phase
    void TurnSetup();
    // The round is over: its final card in front, nothing left to swing at (the step after the round).
    void ShowRoundOver();
    // The green view off, its box cleared, as a new hole begins.
    void ResetGreenView();
    void WaitForShot();
    void BallInPlay();
    void AfterShot();
    void SetupFromText(const char* text);
    void ResumeFromText();
    void HoleMessage();
    int CurrentPar() const;
    void HideHoledBall();
    // The flag marker stands at the pin facing the camera; the cup sits in the ground there, the gimme
    // ring turns around it.
    void PlaceMarkersAtPin(float dt);
    // The gimme ring of the round's gimme distance, shown.
    void CreateGimmeRing();
    // Leaves the fly-over for the turn: the shot camera behind the ball, the HUD back.
    void EndFlyover();
    // A left click (pressed in this frame, released or not) asks to skip the hole's fly-over.
    void SkipFlyoverOnClick();
    // The HUD's shot phase, kept to be lowered where a turn begins.
    void ShowShotPhase(int phase);
    // A turn begins (the rules named its player): its panels show that player on that hole from its first
    // frame. Nothing is offered to aim or swing with until the turn awaits its shot (the last turn's club and
    // aim would stand under the new name meanwhile: a concession's turn keeps its aim frames up), the lie is
    // the new ball's, and the shot of another player or another hole is not shown as this turn's.
    void BeginTurnPanels(const CGolfPlayer* previous, int previousHole);
    // A shot waits in the provider's queue.
    bool ShotWaiting() const;

    int mStep = 0;
    int mHazard = 0;
    bool mCourseInfoRead = false;  // the setup's course file gave the course's name and location
    Zek::CStrL mSavedGame;
    std::atomic<bool> mWebSkipFlyover{false};
    std::atomic<bool> mWebProceedFlag{false};
    // A shot came during the fly-over: the turn is set up and the shot played without the hole's intro.
    bool mShotCutFlyover = false;
    // The first hole's view (its fly-over, or the tee of a resumed round) is in place.
    bool mRoundInView = false;
    int mShotPhaseShown = 0;
    // Whether the hole's newest shot (the one found, or none found) was played before the round was resumed and
    // cannot be taken back: the resume did not carry the state before it (an older file, a round the service
    // resumed, a shot before the one the file keeps), or online, its stroke's id.
    bool ShotBeforeResume(bool found, const MulliganStroke& stroke) const;
    // The one player (roster index) with a shot struck on the hole; kNoShooter when nobody has one, kShootersMany
    // when more than one has.
    static constexpr int kNoShooter = -1;
    static constexpr int kShootersMany = -2;
    int ShooterOnHole() const;
    // The hole of the last turn begun.
    int mTurnHole = 0;
    // The hole a resumed round came back to (0: not resumed). The log holds at most the snapshot of its newest
    // shot from before the resume: a shot before that one cannot be taken back.
    int mResumedHole = 0;
    // The players (roster indices) whose ball a resume puts on their tee of the hole once the course is loaded:
    // the saved round or the service gave no lie of theirs that the game can read.
    Zek::TArray<int> mTeedOnResume;
    // Puts those balls, and the ball of every player without a stroke on the hole, on their player's tee.
    void TeeUpBallsWithoutLie();
    // At a turn whose ball waits for ground: a ball off the course's ground goes on its player's tee, with a line.
    void TeeUpBallWithoutGround();
};
