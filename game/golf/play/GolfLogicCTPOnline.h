#pragma once
// Closest to the pin for several online players on one hole (game mode 1 while the player is logged in to
// the online service). Players take turns round by round, one shot each per round, the player with the
// fewest shots first; when everybody has used all tries the best distances enter the hole's top lists and
// the web page is told that the round is complete. An interrupted game resumes from each player's shots and
// best so far, and a stroke reported but not finished is replayed. Every stroke is reported online.

#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/GolfLogicCTP.h"

class CConsoleVar;

// Set from the console to a player index: the next frame shows that player in the web page's HUD.
extern CConsoleVar ctponline_SetUUID;

// The contest's cycle.
enum CtpOnlineStep
{
    CTPOSTEP_START = 0,
    CTPOSTEP_NEXT_TURN = 1,
    CTPOSTEP_ANNOUNCE = 2,
    CTPOSTEP_ANNOUNCE_PAUSE = 3,
    CTPOSTEP_WAIT_SHOT = 4,
    CTPOSTEP_REPLAY = 5,
    CTPOSTEP_FLIGHT = 6,
    CTPOSTEP_RESULT = 7,
    CTPOSTEP_PAUSE = 8,
    CTPOSTEP_REVIEW = 9,
    CTPOSTEP_FINAL = 10,
    CTPOSTEP_IDLE = 11,
};

// One online player of the contest, in setup order.
struct OnlinePlayerId
{
    // The best a player has before a measured shot: the lobby sends it when a player has none, and it
    // sorts after every real distance.
    static constexpr float kNoResult = 10000.0f;

    Zek::CStr name;
    Zek::CStr uuid;    // the player's id at the game service
    Zek::CStr gameid;  // the player's id in the online round
    int shotsTaken = 0;
    float best = kNoResult;  // metres to the pin

    // No measured shot yet: the lobby's marker, or -1, or anything beyond it.
    bool HasResult() const { return best >= 0.0f && best < kNoResult; }

    // Starts a local (offline) session of a game: the game id as given, the uuid today's date and the name
    // the date and time (hours and minutes with ':').
    void NewLocalSession(const Zek::CStr& gameId);
};

// The local player's identity (the range gives it the game id "range").
extern OnlinePlayerId gLocalPlayerId;

class CGolfLogicCTPOnline : public CGolfLogic
{
public:
    CGolfLogicCTPOnline();
    ~CGolfLogicCTPOnline() override;

    void Init(const char* courseFile, void* ballComponent, Zek::CGui* gameGui, const char* setup, bool resume) override;
    void Exit() override;
    void Update(float dt) override;
    void OnGuiEvent(const char* frameName, int eventType) override;
    bool OnInput(const InputEvent& event) override;
    void DrawHud() override;
    void GameStep(float dt) override;
    ShotIntake GetShotIntake(ShotRefusal& reason) const override;
    // From the launch to the result's finalize.
    bool StrokeInPlay() const override { return mStep == CTPOSTEP_FLIGHT || mStep == CTPOSTEP_RESULT; }

    void Setup(const char* setup);
    // Starts a turn: the record with the fewest shots (the nearer best first among equals after the first
    // round) goes next. False when no record can take a turn (no players, or every count at 100 or more).
    bool SelectNextPlayer();
    void SetStep(int step)
    {
        mStep = step;
        mStepTimer = 0.0f;
    }
    int GetStep() const { return mStep; }
    // The record of the player on turn; null before the first turn and without players.
    OnlinePlayerId* GetCurrentRecord()
    {
        return mCurrent >= 0 && mCurrent < mPlayers.Count() ? &mPlayers[mCurrent] : nullptr;
    }
    // Metres from the ball as it lies now to the pin.
    float MeasureShot() const;

    Zek::TArray<OnlinePlayerId> mPlayers;
    int mCurrent = -1;  // index into mPlayers
    int mRound = -1;
    bool mRoundBanner = true;
    int mTeeColour = TEE_YELLOW;
    int mTries = 3;
    Zek::CStrL mCourseText;
    Zek::CStrL mListKey;
    float mHitPower = 0.0f;
    float mStepTimer = 0.0f;
    bool mLastInWater = false;
    Zek::Vector3 mTeedAt{0.0f, 0.0f, 0.0f};
    Entity* mFlagMarker = nullptr;

private:
    void ClearTrace();
    void ShowPlayerInWebHud(const OnlinePlayerId& record);
    void CheckConsoleUuid();
    void TeeUp();
    void Announce();
    void WaitForShot();
    void Flight();
    void Result();
    void EndReview();
    void Final();
    void FlightCamera();

    int mStep = CTPOSTEP_START;
    int mStage = 0;                   // what the current step has shown so far
    CtpResultMessage mResultMessage;  // the shot's result, then the player's best
    bool mMessageCleared = false;
    float mPendingAim = 0.0f;  // heading of the replayed stroke, degrees
    int mPendingStrokeId = -1;
};
