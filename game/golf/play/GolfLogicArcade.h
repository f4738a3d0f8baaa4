#pragma once
// Arcade skill games (game mode 4): putting, chipping, a par-3 hole or a drive at a target, played over
// three rounds by the arcade players. Each shot is measured by its distance to the hole; a player's round
// result is the best shot of the round and the smallest sum of round results wins. A single player also
// plays against the hole's top lists of today and of all time.

#include "game/golf/play/GolfLogic.h"

// The arcade players, shown by the screens and kept across games: names and totals (metres), parallel.
extern Zek::TArray<Zek::CStr> gArcadePlayerNames;
extern Zek::TArray<float> gArcadeTotals;
// The round counter (0 before the first round) and the shots each player has in a round.
extern int gArcadeRound;
extern int gArcadeShotsPerRound;
constexpr int kArcadeRounds = 3;

enum ArcadeKind
{
    ARCADE_PUTTING = 0,
    ARCADE_CHIPPING = 1,
    ARCADE_PAR3 = 2,
    ARCADE_DRIVER = 3,
};

// The setup XML's "info" as the arcade reads it.
struct ArcadeSetup
{
    Zek::CStr course{"coursename"};
    int hole = -1;
    int holes[3] = {-1, -1, -1};
    int mode = -1;
    Zek::CStr par3Tee;
    Zek::CStr type;

    // Reads the "info" element of the setup text; without one every field keeps its default.
    void Read(const char* setup);
};

class CGolfLogicArcade : public CGolfLogic
{
public:
    CGolfLogicArcade();
    ~CGolfLogicArcade() override;

    void Init(const char* courseFile, void* ballComponent, Zek::CGui* gameGui, const char* setup, bool resume) override;
    void Exit() override;
    void Update(float dt) override;
    void OnGuiEvent(const char* frameName, int eventType) override;
    bool OnInput(const InputEvent& event) override;
    void DrawHud() override;
    void DrawUnderPage() override;
    void GameStep(float dt) override;
    ShotIntake GetShotIntake(ShotRefusal& reason) const override;
    // The results between two rounds are no end: the rounds still to come would be lost.
    bool LeavingLosesPlay() const override;

    void Setup(const char* setup);
    void PlaceBall(bool drop);
    void SetStep(int step)
    {
        mStep = step;
        mStepTimer = 0.0f;
    }
    int GetStep() const { return mStep; }
    // The current player's distance to the hole as the arcade measures it (metres).
    float GetMeasuredDistance() const { return mMeasured; }

    int mKind = -1;
    const char* mNoun = "Shot";
    Zek::TArray<int> mHoles;
    int mNextPlayer = 0;
    int mShots = 0;
    float mBest = -1.0f;
    Zek::TArray<float> mLegResults;
    float mStepTimer = 0.0f;
    float mHitPower = 0.0f;
    bool mHoled = false;
    int mTargetIndex = 0;
    Zek::Vector3 mTee{0.0f, 0.0f, 0.0f};
    Zek::Vector3 mTarget{0.0f, 0.0f, 0.0f};
    Zek::CStr mCourseText;

private:
    void SignIn(const Zek::CStr& name);
    void ShotResult();
    const char* CurrentPlayerName() const;
    void EndShot();
    void EndGame(bool clearTotals);
    void ClearTrace();
    void ShowRoundMessage();
    void ShowFinalPlace();
    float& CurrentTotal();
    int PlayerCount() const { return gArcadePlayerNames.Count(); }

    int mStep = 0;
    float mMeasured = 0.0f;
    Zek::CGui* mGameGui = nullptr;  // the game screen's GUI: its focus tells where Return was typed
    bool mNameBoxFocused = false;   // the sign-in name box had the focus last frame
};
