#pragma once
// One player's ball as the game sees it: it owns a CGolfBall and its trace, knows where the ball lies
// between shots and where the player aims, turns a shot record into a launch, and follows the flight each
// frame (where the ball first landed and first rolled, how high it flew, the impact sounds, rest or water).
//
// States: 0 idle, 1 flying, 2 in play (treated like 1; nothing sets it), 3 at rest after a shot, 4 in water.
// The game mode returns the ball to 0 with Park or moves it with SetLiePosition. Main thread only.
#include "engine/core/Array.h"
#include "engine/core/Color.h"
#include "engine/core/ConsoleVar.h"
#include "engine/core/Matrix4.h"
#include "engine/core/Vector.h"

class CBallTrace;
class CGolfBall;
class CShotData;
class Entity;

// The round's air-drag factor (1.0 at sea level); the running game sets it, every launch copies it.
extern float gMasterDrag;

extern CConsoleVar shot_use_backspin;
extern CConsoleVar shot_use_sidespin;
extern CConsoleVar ball_debug;

enum PlayerBallState
{
    PLAYERBALL_IDLE = 0,
    PLAYERBALL_FLYING = 1,
    PLAYERBALL_IN_PLAY = 2,
    PLAYERBALL_AT_REST = 3,
    PLAYERBALL_IN_WATER = 4,
};

// The lie's golf classes (the course's surface table): kind 3 bunker; lie class 2 rough.
constexpr int kLieKindBunker = 3;
constexpr int kLieClassRough = 2;

class CPlayerBall
{
public:
    // The flight points of one shot are kept up to this many (one is added per frame in play).
    static constexpr int kMaxFlightPoints = 4096;

    CPlayerBall();
    ~CPlayerBall();
    CPlayerBall(const CPlayerBall&) = delete;
    CPlayerBall& operator=(const CPlayerBall&) = delete;

    // Starts a shot; the golf logic passes (0, 0, -1) and (1, 0, 0) as the references.
    void Shoot(CShotData* record, const Zek::Vector3& forward, const Zek::Vector3& right);
    void LaunchFromShot(CShotData* record);
    // Per-frame bookkeeping, after the scene has stepped the ball.
    void Update(float dt);

    Zek::Vector3 GetPosition() const { return mLiePosition; }
    void GetPositionAndAim(Zek::Vector3& position, Zek::Vector3& aim, bool live) const;
    void SetLiePosition(const Zek::Vector3& position);
    void Park();
    void EnterWater(float waterLevel);
    float GetWaterLevel() const;
    void SetVisible(bool active);
    // Swaps in another ball, which the trace then draws; returns the previous one.
    CGolfBall* SetGolfBall(CGolfBall* ball);
    void SetColour(const Zek::Color& colour) { mColour = colour; }
    void DrawDebug() const;
    void PlayImpactSound(int kind, float squaredSpeed) const;

    // The lie's golf kind and lie class, stored by the game mode when the ball has come to rest.
    void SetLieSurface(int kind, int lieClass)
    {
        mLieKind = kind;
        mLieClass = lieClass;
    }
    int GetLieKind() const { return mLieKind; }
    void SetAimDirection(const Zek::Vector3& aim) { mAimDirection = aim; }
    Zek::Vector3 GetAimDirection() const { return mAimDirection; }

    CGolfBall* GetGolfBall() const { return mGolfBall; }
    CShotData* GetShot() const { return mShot; }
    Entity* GetTraceEntity() const { return mTraceEntity; }
    CBallTrace* GetTrace() const { return mTrace; }
    int GetState() const { return mState; }
    void SetState(int state) { mState = state; }
    float GetCarry() const { return mCarry; }
    Zek::Vector3 GetLandingPoint() const { return mLandingPoint; }
    bool HasRolled() const { return mRolled; }
    Zek::Vector3 GetRollPoint() const { return mRollPoint; }
    Zek::Vector3 GetWaterPoint() const { return mWaterPoint; }
    bool IsInWater() const { return mInWater; }
    float GetApex() const { return mApex; }
    const Zek::TArray<Zek::Vector3>& GetFlightPoints() const { return mFlightPoints; }
    const Zek::Matrix4& GetAimFrame() const { return mAimFrame; }
    Zek::Color GetColour() const { return mColour; }

private:
    Zek::Vector3 mForwardRef{0.0f, 0.0f, -1.0f};
    Zek::Vector3 mRightRef{1.0f, 0.0f, 0.0f};
    Zek::Vector3 mLiePosition{0.0f, 0.0f, 0.0f};
    Zek::Matrix4 mAimFrame{Zek::kIdentity};
    int mProcessedSamples = 0;
    CGolfBall* mGolfBall = nullptr;
    int mLieKind = 0;
    int mLieClass = 0;
    CShotData* mShot = nullptr;
    CBallTrace* mTrace = nullptr;
    Entity* mTraceEntity = nullptr;
    int mState = PLAYERBALL_IDLE;
    Zek::Vector3 mWaterPoint{0.0f, 0.0f, 0.0f};
    Zek::Vector3 mAimDirection{1.0f, 0.0f, 0.0f};
    float mCarry = 0.0f;
    Zek::Vector3 mLandingPoint{0.0f, 0.0f, 0.0f};
    bool mRolled = false;
    Zek::Vector3 mRollPoint{0.0f, 0.0f, 0.0f};
    Zek::TArray<Zek::Vector3> mFlightPoints;
    Zek::Color mColour{255, 255, 255, 255};
    bool mInWater = false;
    float mApex = 0.0f;
};

// The live position of the ball that flies the record (the origin before a ball took it).
Zek::Vector3 ShotData_GetBallPosition(const CShotData& record);
