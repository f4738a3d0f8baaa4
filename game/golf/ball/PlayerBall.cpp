/*
 * Takes the player's ball through a shot as a small state machine. Shoot turns a shot record into
 * a world velocity and spins and starts the simulation. Each Update then reads the ball's samples
 * to derive carry, roll start, apex and sounds, and ends the shot at rest or in water; it does not
 * step the ball itself. Lie and aim must be set before Shoot, which reads both, and Park makes the
 * ball's final position the next lie.
 */
#include "game/golf/ball/PlayerBall.h"

#include "engine/core/FrameTime.h"
#include "engine/core/MathUtil.h"
#include "engine/core/Sound.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/render/Batcher.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"
#include "game/golf/ball/BallPath.h"
#include "game/golf/ball/BallTrace.h"
#include "game/golf/ball/GolfBall.h"
#include "game/golf/course/GolfContent.h"
#include "game/golf/ball/GolfServices.h"
#include "game/shotinput/ShotData.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// A change made during a flight has no effect until the next simulated launch copies it.
float gMasterDrag = 1.0f;

CConsoleVar shot_use_backspin("shot_use_backspin", true);
CConsoleVar shot_use_sidespin("shot_use_sidespin", true);
CConsoleVar ball_debug("ball_debug", false);

namespace
{

// Called from every Update, so switching the trace setting takes effect even in mid-flight.
void ShowPath(CGolfBall* ball)
{
    CBallPath* path = ball ? ball->GetPath() : nullptr;
    if (path && path->GetEntity())
        path->GetEntity()->SetActive(gGolfSettings->ShowShotTrace());
}

}  // namespace

CPlayerBall::CPlayerBall()
{
    mState = PLAYERBALL_IDLE;
    mShot = nullptr;
    mGolfBall = new CGolfBall();
    mGolfBall->Create("GolfBall", kGolfBallMesh, Zek::Color(0, 0, 255, 255), 0.01f);
    gScene.AddEntity(mGolfBall->GetRoot(), Entity::INSERT_BACK);
    ShowPath(mGolfBall);
    if (golf_newphysics.GetBool())
        mGolfBall->SetCurrentModel(true);

    mTraceEntity = new Entity("Trace");
    mTraceEntity->SetFlag(Entity::FLAG_COLLIDE, false);
    mTraceEntity->SetFlag(Entity::FLAG_DYNAMIC, false);
    mTraceEntity->SetFlag(Entity::FLAG_DYNAMIC, true);
    mTrace = new CBallTrace();
    mTraceEntity->AddComponent(mTrace);
    mTrace->ball = mGolfBall;
    gScene.AddEntity(mTraceEntity, Entity::INSERT_BACK);

    // Needs the ball created above, because it moves the ball as well as the lie.
    SetLiePosition(Zek::Vector3(0.0f, 0.0f, 0.0f));
    mProcessedSamples = 0;
    mAimDirection = Zek::Vector3(1.0f, 0.0f, 0.0f);
    mInWater = false;
    mApex = 0.0f;
}

CPlayerBall::~CPlayerBall()
{
    // The trace component holds a raw pointer to the ball, so its entity is deleted before the
    // ball.
    if (mTraceEntity)
        mTraceEntity->Delete();
    mTraceEntity = nullptr;
    mTrace = nullptr;
    delete mGolfBall;
    mGolfBall = nullptr;
}

void CPlayerBall::Shoot(CShotData* record, const Zek::Vector3& forward, const Zek::Vector3& right)
{
    mState = PLAYERBALL_FLYING;
    mCarry = 0.0f;
    mRolled = false;
    mApex = 0.0f;
    mRightRef = Zek::Normalized(Zek::Vector3(right.x, 0.0f, right.z));
    mForwardRef = forward;

    const Zek::Vector3 up(0.0f, 1.0f, 0.0f);
    // Flattened so that launch angles are measured from the horizontal; the aim direction
    // therefore needs a non-zero x or z. The frame's Z axis is the aim, Y is up and X is aim cross
    // up: an aim of +X gives an X axis of +Z.
    const Zek::Vector3 aim = Zek::Normalized(Zek::Vector3(mAimDirection.x, 0.0f, mAimDirection.z));
    mAimFrame = Zek::Matrix4::FromAxes(aim.Cross(up), up, aim, Zek::Vector3(0.0f, 0.0f, 0.0f));

    // A record that brings its own trajectory is not simulated: the ball stays at its lie and the next
    // update finds it at rest.
    if (record && record->GetNumKeys() == 0)
        LaunchFromShot(record);
    mShot = record;
    if (record)
        record->ball = mGolfBall;
    mProcessedSamples = 0;
}

void CPlayerBall::LaunchFromShot(CShotData* record)
{
    gDragFactor = gMasterDrag;
    mFlightPoints.Clear();
    // An invalid record leaves the ball unlaunched although the state is already flying; Update
    // then puts a ball that is not flying at rest.
    if (!record || !record->valid)
        return;
    const ShotLaunchData& l = record->launch;
    const float launch = l.launchAngle * Zek::kPi / 180.0f;
    const float azimuth = l.azimuth * Zek::kPi / 180.0f;
    // Unit direction in the aim frame. A launch angle of 30 degrees at azimuth 0 gives (0, 0.5,
    // 0.866), so a speed of 60 with factor 1 becomes 30 upward and about 52 along the aim.
    const Zek::Vector3 d(std::cos(launch) * std::sin(azimuth), std::sin(launch), std::cos(launch) * std::cos(azimuth));
    Zek::Vector3 v = (mAimFrame.GetAxisX() * d.x + mAimFrame.GetAxisY() * d.y + mAimFrame.GetAxisZ() * d.z) *
                     (l.ballSpeed * l.speedFactor);

    const bool useBack = shot_use_backspin.GetBool();
    const bool useSide = shot_use_sidespin.GetBool();
    // Revolutions per minute to rad/s for the current model: 3000 becomes about 314. The legacy
    // call below converts the same value to revolutions per second, about 50.
    const float back = useBack ? 2.0f * Zek::kPi * l.backSpin / 60.0f : 0.0f;
    const float side = useSide ? 2.0f * Zek::kPi * l.sideSpin / 60.0f * l.sideSpinFactor : 0.0f;

    if (mLieClass == kLieClassRough && gGolfSettings->RoughReduction())
    {
        std::srand(GetFrameNumber());
        // The remainder is 0 to 4, so the ball keeps 90 to 94 percent of its speed. Seeding with
        // the frame number makes the draw depend on the frame alone. If the bunker case also
        // holds, the two factors multiply.
        v *= static_cast<float>(90 + std::rand() % 5) / 100.0f;
    }
    if (mLieKind == kLieKindBunker)
    {
        std::srand(GetFrameNumber());
        v *= 0.8f;
    }

    if (golf_newphysics.GetBool())
        mGolfBall->Launch(mLiePosition, v, back, side);
    else
        mGolfBall->LaunchLegacy(mLiePosition, v, useBack ? l.backSpin * 0.016666f : 0.0f,
                                useSide ? l.sideSpin * 0.016666f * l.sideSpinFactor : 0.0f);
}

void CPlayerBall::Update(float)
{
    ShowPath(mGolfBall);
    const Zek::TArray<BallSample>& samples = mGolfBall->GetSamples();
    const Zek::Vector3 p = mGolfBall->GetPosition();
    // Waits until two samples have been counted, so i starts at 1 or more and samples[i - 1]
    // exists.
    if (mProcessedSamples > 1)
    {
        for (int i = mProcessedSamples - 1; i < samples.Count(); ++i)
        {
            switch (samples[i].contactKind)
            {
            case SAMPLE_BOUNCE:
                // Zero means not landed yet, so later bounces leave carry and landing point alone.
                // Carry is the straight line from the lie to the shown position, height difference
                // included.
                if (mCarry == 0.0f)
                {
                    mCarry = (p - mLiePosition).Length();
                    mLandingPoint = p;
                }
                // Loudness comes from the sample before the bounce, which holds the speed of
                // arrival rather than of rebound.
                PlayImpactSound(gGolfCourseInfo->GetSurfaceKind(p), samples[i - 1].velocity.LengthSquared());
                break;
            case SAMPLE_ROLL:
                if (!mRolled)
                {
                    mRollPoint = p;
                    mRolled = true;
                }
                break;
            case SAMPLE_OBJECT:
                Sound_Play(gGolfCourseInfo->GetSurfaceSound(GOLFSOUND_TREE), 1.0f);
                break;
            default:
                break;
            }
            mApex = std::max(mApex, p.y - mLiePosition.y);
        }
    }
    mProcessedSamples = samples.Count();

    // Limits the change to a ball in play: EnterWater also stops the ball, and without this test
    // the next update would turn its water state into at rest.
    const bool inPlay = mState == PLAYERBALL_FLYING || mState == PLAYERBALL_IN_PLAY;
    if (!mGolfBall->IsFlying() && inPlay)
        mState = PLAYERBALL_AT_REST;

    if (mShot)
    {
        if (mState == PLAYERBALL_FLYING || mState == PLAYERBALL_IN_PLAY)
        {
            // A ball that stays in play (a time scale of 0 holds it) must not grow the list without end.
            if (mFlightPoints.Count() < kMaxFlightPoints)
                mFlightPoints.Add(p);
        }
        // The higher of the local water and the sea counts. EnterWater changes the state, so the
        // splash plays once per shot.
        const float w = std::max(GetWaterLevel(), gLandscapeSettings.GetSeaLevel());
        if (w > p.y && (mState == PLAYERBALL_FLYING || mState == PLAYERBALL_IN_PLAY))
        {
            EnterWater(w);
            Sound_Play(gGolfCourseInfo->GetSurfaceSound(GOLFSOUND_WATER), 1.0f);
        }
    }
}

// Before a shot the lie is returned unless live is set; from Shoot until Park it is the ball's own
// position.
void CPlayerBall::GetPositionAndAim(Zek::Vector3& position, Zek::Vector3& aim, bool live) const
{
    aim = mAimDirection;
    position = (mState != PLAYERBALL_IDLE || live) ? mGolfBall->GetPosition() : mLiePosition;
}

void CPlayerBall::SetLiePosition(const Zek::Vector3& position)
{
    mLiePosition = position;
    mGolfBall->SetPosition(position);
}

// The reverse of SetLiePosition: here the lie follows the ball.
void CPlayerBall::Park()
{
    mState = PLAYERBALL_IDLE;
    mLiePosition = mGolfBall->GetPosition();
    mInWater = false;
}

void CPlayerBall::EnterWater(float waterLevel)
{
    const Zek::Vector3 p = mGolfBall->GetPosition();
    mWaterPoint = Zek::Vector3(p.x, waterLevel, p.z);
    mState = PLAYERBALL_IN_WATER;
    mGolfBall->Stop();
    mGolfBall->ResetPath();
    mInWater = true;
}

float CPlayerBall::GetWaterLevel() const
{
    if (!mShot || !mShot->ball)
        return 0.0f;
    return gScene.GetWaterLevel(mShot->ball->GetPosition());
}

void CPlayerBall::SetVisible(bool active)
{
    mGolfBall->SetVisible(active);
}

// Ownership swaps: the destructor will delete the new ball, and the caller receives the old one.
// The new ball must not be null, since Update uses it unchecked.
CGolfBall* CPlayerBall::SetGolfBall(CGolfBall* ball)
{
    CGolfBall* previous = mGolfBall;
    mGolfBall = ball;
    if (mTrace)
        mTrace->ball = ball;
    return previous;
}

void CPlayerBall::PlayImpactSound(int kind, float squaredSpeed) const
{
    // Volume grows with the square of speed: 10 m/s gives 100 / 500 = 0.2, and it is full from
    // about 22.4 m/s. Kinds 4 and 6 reach the default case and stay silent.
    const float volume = std::min(squaredSpeed / 500.0f, 1.0f);
    switch (kind)
    {
    case 0:
    case 2:
        Sound_Play(gGolfCourseInfo->GetSurfaceSound(GOLFSOUND_ROUGH), volume);
        break;
    case 1:
    case 5:
        Sound_Play(gGolfCourseInfo->GetSurfaceSound(GOLFSOUND_FAIRWAY), volume);
        break;
    case 3:
        Sound_Play(gGolfCourseInfo->GetSurfaceSound(GOLFSOUND_SAND), volume);
        break;
    default:
        break;
    }
}

void CPlayerBall::DrawDebug() const
{
    if (!ball_debug.GetBool())
        return;
    const Zek::TArray<BallSample>& s = mGolfBall->GetSamples();
    for (int i = 0; i + 1 < s.Count(); ++i)
    {
        const Zek::Vector3& p = s[i].position;
        // The first sample has no predecessor to supply an arrival velocity, so it gets no bounce
        // lines.
        if (i > 0 && s[i].contactKind == SAMPLE_BOUNCE)
        {
            DebugDraw_Line(p, p - s[i - 1].velocity * 0.2f, Zek::Color(255, 0, 0, 255));
            DebugDraw_Line(p, p + s[i].impulse * 60.0f, Zek::Color(255, 255, 0, 255));
            DebugDraw_Line(p, p + Zek::Vector3(0.0f, 1.0f, 0.0f), Zek::Color(0, 0, 255, 255));
            DebugDraw_Line(p, s[i - 1].position + s[i].velocity * 0.1f, Zek::Color(0, 255, 0, 255));
        }
        DebugDraw_Line(p, s[i + 1].position, Zek::Color(128, 128, 128, 255));
    }
}

// Gives the origin for a record that has no ball; Shoot is what attaches one.
Zek::Vector3 ShotData_GetBallPosition(const CShotData& record)
{
    return record.ball ? record.ball->GetPosition() : Zek::Vector3(0.0f, 0.0f, 0.0f);
}
