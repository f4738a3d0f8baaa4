#pragma once
// The target game (game mode 5): a party game of points at the pin for up to ten local players on the
// game state's own GUI. Each shot scores 0 to 10 points by how close the ball stops to the pin; the
// players take turns hole by hole over holes 1 to 3 and the standings show the points. Three kinds:
// elimination (a ball in the water puts the player out), points (water costs nothing) and practice (one
// hole, no scoring, no end). Two rings on the ground around the pin show the scoring zone.
//
// The GUI may be missing (or lack frames): every frame is looked up by name when it is used, and a
// missing one is skipped. Main thread only.

#include "game/golf/play/GolfLogic.h"

#include <cstdint>

class RingDecal;

namespace Zek
{
class CGuiFrame;
}  // namespace Zek

enum TargetGameType
{
    TARGET_NONE = -1,
    TARGET_ELIMINATION = 1,  // "Button1"
    TARGET_POINTS = 2,       // "Button2"
    TARGET_PRACTICE = 3,     // "Button3"
};

constexpr int kTargetMaxPlayers = 10;
constexpr int kTargetLastHole = 3;
constexpr int kTargetPracticeHole = 11;
// Sizes of the two rings: metres across.
constexpr float kTargetInnerRing = 0.5f;
constexpr float kTargetOuterRing = 2.0f;

struct TargetPlayer
{
    Zek::CStr name{"not set"};
    int points = 0;
    int shots = 0;
    uint8_t inGame = 1;
};

// The points of a ball at rest that far from the pin (horizontal metres): floor((2 - d) x 5) in 0..10.
int TargetGame_Points(float distance);

class CGolfLogicArcade2 : public CGolfLogic
{
public:
    CGolfLogicArcade2();
    ~CGolfLogicArcade2() override;

    void Init(const char* courseFile, void* ballComponent, Zek::CGui* gameGui, const char* setup, bool resume) override;
    void Exit() override;
    void Update(float dt) override;
    void OnGuiEvent(const char* frameName, int eventType) override;
    bool OnInput(const InputEvent& event) override;
    void DrawHud() override {}
    void GameStep(float dt) override;
    ShotIntake GetShotIntake(ShotRefusal& reason) const override;
    bool FindShotNoticeFrames(Zek::CGuiFrame*& panel, Zek::CGuiFrame*& text) override;

    void PlaceBall(bool drop);
    void ScoreShot();
    // A new player from the name; an empty name or a full list adds nobody.
    void AddPlayer(const char* name);
    void SetStep(int step)
    {
        mStep = step;
        mStepTimer = 0.0f;
    }
    int GetStep() const { return mStep; }

    // The standings text: the players by points, most first, equal points in entry order.
    Zek::CStrL StandingsText(bool final) const;
    // The texts of "ListLeft" and "ListRight".
    Zek::CStrL InGameText() const;
    Zek::CStrL OutText() const;

    Zek::CGui* mGui = nullptr;
    Zek::TArray<TargetPlayer> mPlayers;
    int mCurrent = 0;
    int mGameType = TARGET_NONE;
    bool mStart = false;
    bool mRightHand = true;
    RingDecal* mRings[2] = {nullptr, nullptr};  // inner (blue) and outer (red)
    Entity* mFlagMarker = nullptr;
    float mStepTimer = 0.0f;
    float mHitPower = 0.0f;
    // Kept every frame: ball to pin, pin height minus ball height, ball to pin over the ground.
    float mPinDistance = 0.0f;
    float mHeightDifference = 0.0f;
    float mHorizontalDistance = 0.0f;
    Zek::Vector3 mPin{0.0f, 0.0f, 0.0f};

private:
    Zek::CGuiFrame* Frame(const char* name) const;
    void SetText(const char* name, const char* text) const;
    void Show(const char* name, bool visible) const;
    void SendHand();
    void RefreshPlayerList();
    void RefreshLists();
    void ShowPoints();
    void ShowStandings(bool show, bool final);
    void ShowClubName();
    void NextTurn();
    void UpdateDistances();
    void UpdateRings(float dt);
    void UpdateMarker();
    bool CurrentPin(Zek::Vector3& pin) const;
    TargetPlayer* CurrentPlayer();
    void ClearTrace();

    int mStep = 0;
};
