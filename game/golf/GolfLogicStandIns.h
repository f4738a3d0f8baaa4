/*
 * Keeps the state of the players, their balls, the course holes and the game mode in plain memory,
 * reached through a few globals. The roster owns its players' balls and marks the current player
 * by array index, while the course functions take hole numbers from 1 to 18 and subtract one to
 * reach the array. The ball computes no flight: its position is whatever was last set as its lie.
 * Holes start without a par, and GetTeeAndPin refuses them until one is set.
 */
#pragma once
// TEMPORARY: the smallest stand-ins for the player's ball, the roster, the course record and the rule
// object until their own modules are merged; deleted then.

#include "engine/core/Array.h"
#include "engine/core/Str.h"
#include "engine/core/Vector.h"
#include "game/golf/GolfLogic.h"

class CShotData;

// Holds a lie, an aim, a state number and a shot pointer. Shooting changes the state and the shot
// but not the lie, so position and landing point stay equal until SetLiePosition is called.
class CPlayerBall
{
public:
    // Stores the pointer without taking ownership, so the shot must live for as long as GetShot
    // may be used.
    void Shoot(CShotData* shot, const Zek::Vector3&, const Zek::Vector3&)
    {
        mShot = shot;
        mState = 3;
    }
    void Update(float) {}
    Zek::Vector3 GetPosition() const { return mLie; }
    void GetPositionAndAim(Zek::Vector3& position, Zek::Vector3& aim, bool) const
    {
        position = mLie;
        aim = mAim;
    }
    void SetLiePosition(const Zek::Vector3& p) { mLie = p; }
    void Park() { mState = 0; }
    void SetVisible(bool) {}
    int GetState() const { return mState; }
    void SetState(int s) { mState = s; }
    float GetCarry() const { return 0.0f; }
    Zek::Vector3 GetLandingPoint() const { return mLie; }
    float GetApex() const { return 0.0f; }
    Zek::Vector3 GetAimDirection() const { return mAim; }
    void SetAimDirection(const Zek::Vector3& a) { mAim = a; }
    CShotData* GetShot() const { return mShot; }
    const Zek::TArray<Zek::Vector3>& GetFlightPoints() const { return mFlight; }
    Zek::Vector3 GetVelocity() const { return Zek::Vector3(0.0f, 0.0f, 0.0f); }
    // Leaves the ball in the same state number as Shoot does; Park is what returns it to 0.
    void StopSimulation() { mState = 3; }
    void ClearPath() {}
    void DrawDebug() {}

    Zek::Vector3 mLie = Zek::Vector3(0.0f, 0.0f, 0.0f);
    Zek::Vector3 mAim = Zek::Vector3(1.0f, 0.0f, 0.0f);
    int mState = 0;
    CShotData* mShot = nullptr;
    Zek::TArray<Zek::Vector3> mFlight;
};

struct CGolfPlayer
{
    Zek::CStr mName;
    Zek::CStr mUuid;
    Zek::CStr mGameId;
    int mIndex = 0;
    // A plain pointer that the player does not delete. Copying a player shares the ball, so only
    // the roster's entries may be treated as its owners.
    CPlayerBall* mBall = nullptr;
    int mStrokes = 0;
    int mStrokesBeforePickUp = 0;
    bool mHoleDone = false;
    int mHoleStrokes[18] = {};
    int mHoleResults[18] = {};
    int mMulligans = 0;
    // Indexes CourseHole::tees; the default 1 is the yellow tee in the order CPlayerRoster::Load
    // uses.
    int mTee = 1;
    bool mLeftHanded = false;
    int mClubDist = -1;
    bool mDropped = false;
    int mStrokeReason = 0;
    int mReportedStrokes = 0;
    int mStrokeId = -1;
    int mPendingStrokeId = -1;
};

class CPlayerRoster
{
public:
    // Returns a pointer into mPlayers, or null when mCurrent is -1 or past the end. Do not keep it
    // across Load, Clear or an Add.
    CGolfPlayer* GetCurrentPlayer()
    {
        return mCurrent >= 0 && mCurrent < mPlayers.Count() ? &mPlayers[mCurrent] : nullptr;
    }
    // Finds the index by pointer subtraction, so p must be an element of mPlayers: &mPlayers[2]
    // gives 2. A copy of a player, or mScramble, lies outside the array and has no valid index.
    // Null selects nobody.
    void SetCurrentPlayer(CGolfPlayer* p) { mCurrent = p ? static_cast<int>(p - &mPlayers[0]) : -1; }
    bool Load(const char* text);
    void Clear()
    {
        // The balls go first, because clearing the array drops the pointers to them and
        // CGolfPlayer has no destructor to free them.
        for (int i = 0; i < mPlayers.Count(); ++i)
            delete mPlayers[i].mBall;
        mPlayers.Clear();
        mSnapshots.Clear();
        mTeeOrder.Clear();
        mCurrent = -1;
    }
    Zek::TArray<CGolfPlayer> mPlayers;
    CGolfPlayer mScramble;
    Zek::TArray<ShotSnapshot> mSnapshots;
    // Holds indices into mPlayers; Load fills it in the order of the file.
    Zek::TArray<int> mTeeOrder;
    int mCurrent = -1;
};
extern CPlayerRoster gPlayerRoster;

struct CourseHole
{
    // A negative par marks a hole without data.
    int par = -1;
    int value = -1;
    int number = -1;
    Zek::Vector3 tees[4];
    Zek::Vector3 aim;
    Zek::Vector3 pin;
    bool played = true;
    int onlineId = 1;
};

class CourseData
{
public:
    void LoadCourseXml(const char*, bool) {}
    bool LoadObjectsList() { return true; }
    // Leaves the three outputs untouched when it returns false, so callers must test the result
    // before using them.
    bool GetTeeAndPin(int hole, Zek::Vector3& tee, int slot, Zek::Vector3& aim, Zek::Vector3& pin) const
    {
        if (hole < 1 || hole > 18 || holes[hole - 1].par < 0)
            return false;
        const CourseHole& h = holes[hole - 1];
        // The mask keeps any slot within the four tees: 5 reads tee 1 and -1 reads tee 3.
        tee = h.tees[slot & 3];
        aim = h.aim;
        pin = h.pin;
        return true;
    }
    void Unload() {}
    Zek::CStr mCourseName;
    // Takes a hole number from 1 to 18 and does not check it.
    CourseHole& Hole(int h) { return holes[h - 1]; }
    CourseHole holes[18];
};
extern CourseData gCourse;

class CGolfGameMode
{
public:
    explicit CGolfGameMode(int kind = 0) : mKind(kind) {}
    // Virtual so that a derived mode can be deleted through a base pointer such as gGolfGameMode.
    virtual ~CGolfGameMode() = default;
    virtual void Update(float dt) { mTimer += dt; }
    virtual bool SelectNextPlayer() { return true; }
    virtual void UpdateHoleScores() {}
    virtual bool StartHole() { return false; }
    virtual bool EndHole() { return false; }
    virtual bool CheckHoleDecided() { return false; }
    int mKind = 0;
    float mTimer = 0.0f;
};
class CGolfGameModeMatch : public CGolfGameMode
{
public:
    CGolfGameModeMatch() : CGolfGameMode(1) {}
};
extern CGolfGameMode* gGolfGameMode;
inline void PrepareTurn(CGolfGameMode*) {}

// The result -1 covers both a number outside 1 to 18 and a hole whose par was not set.
inline int Course_GetPar(int hole)
{
    return hole >= 1 && hole <= 18 ? gCourse.holes[hole - 1].par : -1;
}
// Returns 0 for a number out of range, which differs from the default id of 1 that a valid hole
// starts with.
inline int Course_GetOnlineHoleId(int hole)
{
    return hole >= 1 && hole <= 18 ? gCourse.holes[hole - 1].onlineId : 0;
}

inline bool Course_IsHolePlayed(int hole)
{
    return hole >= 1 && hole <= 18 && gCourse.holes[hole - 1].played;
}
// The hole must be from 1 to 18; unlike the getters above, this indexes the array directly. Both
// values are replaced together, so pass the existing id to keep it.
inline void Course_SetHolePlayed(int hole, bool played, int onlineId)
{
    gCourse.holes[hole - 1].played = played;
    gCourse.holes[hole - 1].onlineId = onlineId;
}
CPlayerBall* Roster_NewBall(int index);
void GolfLogic_SetGreenSpeed(int speed);
extern bool gOnlineLoggedIn;
extern bool gGreenGridVisible;
Zek::CStr HoleScoreTextOf(const CGolfPlayer* player, int par);
float Scene_GetWaterLevel(const Zek::Vector3& p);
bool StrokeReport_RequestMulligan(int roundId, int strokeId, CGolfPlayer& player);
void ShotCamera_SetBall(CPlayerBall* ball);
void ShotCamera_SetMode(int mode, int option);
void ShotCamera_Reset(int mode, int option);
void ShotCamera_SetTopViewHeight(float height);
void ShotCamera_LookAlongAim(float distance);
Zek::Vector3 ShotCamera_GetPosition();
void ShotCamera_Place(const Zek::Vector3& position, const Zek::Vector3& direction);
