#pragma once
// The offline contests on one hole (game mode 1 while the player is not logged in online): closest to the
// pin, where the smallest distance from the pin wins, and long drive, where the longest distance from the
// tee wins. A contest is a fixed number of tries by one signed-in player; its best result enters the
// hole's top lists of today and of all time.

#include "game/golf/play/GolfLogic.h"

// The contest's cycle.
enum CtpStep
{
    CTPSTEP_NEW = 0,
    CTPSTEP_SIGN_IN = 1,
    CTPSTEP_TEE_UP = 2,
    CTPSTEP_WAIT_SHOT = 3,
    CTPSTEP_REPLAY = 4,
    CTPSTEP_FLIGHT = 5,
    CTPSTEP_RESULT = 6,
    CTPSTEP_PAUSE = 7,
    CTPSTEP_REVIEW = 8,
    CTPSTEP_CONTEST_RESULT = 9,
    CTPSTEP_IDLE = 10,
};

// The key of a contest's top lists: the course text with "_" appended, cut at its last '.', then the hole
// number ("courses/x/Course.xml" and hole 1 give "courses/x/Course1"; "x" and hole 1 give "x_1").
Zek::CStrL Ctp_TopListKey(const char* course, int hole);
// The tee a setup's "Par3tee" names: red, black or white; no name or another is yellow.
int Ctp_TeeFromName(const char* name);
// The setup's "hole" with its "hole_id" given to the course; a contest needs a hole to tee up on, so
// anything outside 1..18 plays hole 1 with a warning naming the contest.
int Ctp_ReadHole(const Zek::CXmlNode& info, const char* contest);

// What both contests read first from their setup: the roster (its first player current when the setup names
// none, whose ball the contest plays) and the "info" element's course, whose name the course record shows,
// its hole (Ctp_ReadHole, the warning naming the contest) and its tee (Ctp_TeeFromName), given to the current
// player. The setup is parsed into doc, which the contest keeps while it reads on from root and info.
struct CtpSetup
{
    CGolfPlayer* player = nullptr;
    const Zek::CXmlNode* root = nullptr;  // null without a setup
    const Zek::CXmlNode* info = nullptr;  // never null: an empty node when the setup has no "info"
    Zek::CStrL course;
    int tee = TEE_YELLOW;
};
CtpSetup Ctp_ReadSetup(CGolfLogic& contest, const char* setup, const char* name, Zek::CXmlDocument& doc);
// The stroke a setup's "pending" element holds (sent to the game service and never finished), to be played
// again: its record (valid, shot id 1, the element's launch, speed and side-spin factors 1) becomes the
// contest's pending shot, the ball is aimed as it was at the launch and the replay is due. Returns the aim's
// heading in degrees.
float Ctp_ReadPendingStroke(CGolfLogic& contest, const Zek::CXmlNode& pending);

// A contest's result in the HUD's message place ("12 ft 4 in.", "Best result: 164 yd"), kept in metres
// while it shows so that it reads in the player's unit when that changes meanwhile.
struct CtpResultMessage
{
    // caption: a text before the value ("Best result:") or empty; metres below 0: no result ("-").
    void Show(const char* caption, float metres, bool longDrive, bool onGreen);
    // Called every frame while the message stands: shows it again when it reads otherwise now.
    void Follow();
    Zek::CStr Text() const;

    Zek::CStr caption;
    float metres = -1.0f;
    bool longDrive = false;
    bool onGreen = false;
    Zek::CStr shown;
};

class CGolfLogicCTP : public CGolfLogic
{
public:
    CGolfLogicCTP();
    ~CGolfLogicCTP() override;

    void Init(const char* courseFile, void* ballComponent, Zek::CGui* gameGui, const char* setup, bool resume) override;
    void Exit() override;
    void Update(float dt) override;
    void OnGuiEvent(const char* frameName, int eventType) override;
    bool OnInput(const InputEvent& event) override;
    void DrawHud() override;
    void OnRemoteCommand(const char* name, const char* value) override;
    void GameStep(float dt) override;
    ShotIntake GetShotIntake(ShotRefusal& reason) const override;

    void Setup(const char* setup);
    void SetStep(int step)
    {
        mStep = step;
        mStepTimer = 0.0f;
    }
    int GetStep() const { return mStep; }
    // The measured value of the ball as it lies now: metres from the pin, or from the tee in a long drive.
    float MeasureShot() const;
    // Takes a measured value: true when it became the contest's best.
    bool OfferResult(float value);

    static constexpr int kMinTries = 1;
    static constexpr int kMaxTries = 99;

    int mTries = 3;
    int mTeeColour = TEE_YELLOW;
    Zek::CStr mPlayerName;
    bool mClosest = false;
    int mShotsTaken = 0;
    float mBest = -1.0f;  // -1: no result yet
    int mResumeShots = 0;
    Zek::CStrL mCourseText;
    Zek::CStrL mListKind;
    Zek::CStrL mListKey;
    float mHitPower = 0.0f;
    float mStepTimer = 0.0f;
    bool mLastInWater = false;
    Zek::Vector3 mTeedAt{0.0f, 0.0f, 0.0f};
    Entity* mFlagMarker = nullptr;
    Zek::CGui* mGameGui = nullptr;  // the game screen's GUI: its focus tells where Return was typed

private:
    void ClearTrace();
    void SignIn(const Zek::CStr& name, bool setTee);
    void Result();
    void EndReview();
    void ContestResult();
    void FlightCamera();

    int mStep = CTPSTEP_NEW;
    int mContestStage = 0;            // 0 nothing shown yet, 2 the best or the no-result text
    CtpResultMessage mResultMessage;  // the shot's result, then the contest's best
    bool mNameBoxFocused = false;     // the sign-in name box had the focus last frame
    float mPendingAim = 0.0f;         // heading of the replayed stroke, degrees
};
