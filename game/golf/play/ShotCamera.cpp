/*
 * Steers the game camera around one ball with two poses: a chase behind the aim, and a follow view
 * at eye height. DesiredPose works out from the ball where a pose should stand and look; each
 * Update eases the kept position and direction towards that and puts them on the camera's entity
 * through LookAt, while a Reset jumps there at once. Init comes before SetBall, and
 * gShotCameraGameInfo and gGolfSettings must be set by then, since giving the ball already resets
 * the follow pose, which asks both.
 */
#include "game/golf/play/ShotCamera.h"

#include "engine/landscape/ZoneManager.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"
#include "game/golf/ball/GolfServices.h"
#include "game/golf/ball/PlayerBall.h"

#include <algorithm>
#include <cmath>

CConsoleVar golf_cam_pos_behind("golf_cam_pos_behind", 8.0f, 1.0f, -1.0f);
CConsoleVar golf_cam_pos_offset_ground("golf_cam_pos_offset_ground", 2.0f, 1.0f, -1.0f);
CConsoleVar golf_cam_pos_factor("golf_cam_pos_factor", 3.0f, 1.0f, -1.0f);
CConsoleVar golf_cam_dir_factor("golf_cam_dir_factor", 1.0f, 1.0f, -1.0f);
CConsoleVar cam_static_eye_height("cam_static_eye_height", 1.6f, 1.0f, -1.0f);
CConsoleVar cam_static_diff_y_limit("cam_static_diff_y_limit", 0.3f, 1.0f, -1.0f);

CShotCamera gShotCamera;

namespace
{

constexpr float kNearPin = 27.0f;
const Zek::Vector3 kUp(0.0f, 1.0f, 0.0f);

}  // namespace

float ShotCamera_GroundHeight(const Zek::Vector3& point, const Zek::Vector3& ball, const CPlayerBall* player)
{
    float ground = point.y;
    const float under = gZoneManager.GetHeightRaw(point.XZ());
    // A raw height of -1 is not taken as ground; the point's own height then stands in for it.
    if (under != -1.0f)
        ground = under;
    if (player)
        ground = std::max(ground, player->GetWaterLevel());
    // Counts the ball's ground too, so a camera downhill behind the ball is not set below it:
    // ground 3 under the point and 5 under the ball gives 5.
    ground = std::max(ground, gZoneManager.GetHeightRaw(ball.XZ()));
    return ground;
}

// ---------------------------------------------------------------------------------------------------
// Chase

void ChaseCamera::DesiredPose(Zek::Vector3& p, Zek::Vector3& d) const
{
    Zek::Vector3 b, a;
    ball->GetPositionAndAim(b, a, false);
    p = b - a * golf_cam_pos_behind.GetFloat();
    const float ground = ShotCamera_GroundHeight(p, b, ball);
    const float least = ground + golf_cam_pos_offset_ground.GetFloat();
    if (p.y < least)
        p.y = least;
    // Look along the aim and as far down as the camera now stands above the ball.
    d = a;
    // Uses the kept position, not the p just found, so the look tilts as the camera really moves.
    // Standing 8 behind and 2 above the ball gives y = -2 / 8.25, about -0.24.
    d.y = -Zek::Normalized(position - b).y;
}

void ChaseCamera::Reset(int kind)
{
    if (kind == 2)
    {
        // Kind 2 starts at the ball and lets Update draw the camera back from it. A second one in
        // a row changes nothing, so a move under way is not restarted.
        if (lastResetKind != 2)
        {
            Zek::Vector3 b, a;
            ball->GetPositionAndAim(b, a, false);
            position = ball->GetPosition();
            direction = a;
            timer = 0.0f;
        }
    }
    else
    {
        DesiredPose(position, direction);
        // The look direction depends on where the camera stands: once more from the new place.
        Zek::Vector3 p;
        DesiredPose(p, direction);
        timer = 0.0f;
    }
    lastResetKind = kind;
}

void ChaseCamera::Update(float dt)
{
    timer += dt;
    Zek::Vector3 p, d;
    DesiredPose(p, d);
    const float ramp = std::clamp(timer / 0.8f, 0.0f, 1.0f);
    // Starts gently: the rate is 0.2 at first, 0.325 after 0.4 s and 1.2 from 0.8 s on.
    const float rate = ramp * ramp * ramp + 0.2f;
    position += (p - position) * (rate * dt * golf_cam_pos_factor.GetFloat());
    direction += (d - direction) * (dt * golf_cam_dir_factor.GetFloat());
}

// ---------------------------------------------------------------------------------------------------
// Follow

void FollowCamera::DesiredPose(Zek::Vector3& p, Zek::Vector3& d) const
{
    Zek::Vector3 b, a;
    ball->GetPositionAndAim(b, a, false);
    if (ball->GetState() == PLAYERBALL_IN_WATER)
    {
        p = ball->GetWaterPoint() + Zek::Vector3(0.0f, 2.0f, 0.0f);
        d = a;
        return;
    }
    const float toPin = gShotCameraGameInfo->GetDistanceToPin(ball);
    // A negative distance counts as not near.
    const bool nearPin = toPin >= 0.0f && toPin < kNearPin;
    // The aim is flattened, so its slope does not change how far behind the ball the camera
    // stands.
    const Zek::Vector3 h = Zek::Normalized(Zek::Vector3(a.x, 0.0f, a.z));
    const bool fromBall = gGolfSettings->ViewFromBall() && !nearPin;
    p = b - h * (fromBall ? 1.0f : 4.0f);
    p.y = ShotCamera_GroundHeight(p, b, ball) + cam_static_eye_height.GetFloat();
    d = h;
    if (!fromBall && p.y > b.y)
    {
        Zek::Vector3 v = p - b;
        // Caps the downward look: 4 behind and 1.6 above, the limit of 0.3 gives a y of about
        // -0.07 instead of -0.37, which leaves the ball below the middle of the view.
        v.y = std::min(v.y, cam_static_diff_y_limit.GetFloat());
        d = -Zek::Normalized(v);
    }
}

void FollowCamera::Reset()
{
    DesiredPose(position, look);
}

// ---------------------------------------------------------------------------------------------------
// CShotCamera

CShotCamera::~CShotCamera()
{
    Shutdown();
}

void CShotCamera::Init(CCamera* camera)
{
    // Frees the poses of an earlier Init. The new ones have no ball until SetBall; the camera
    // itself is only borrowed.
    Shutdown();
    mCamera = camera;
    mFollow = new FollowCamera();
    mChase = new ChaseCamera();
}

void CShotCamera::Shutdown()
{
    delete mFollow;
    delete mChase;
    mFollow = nullptr;
    mChase = nullptr;
}

void CShotCamera::LookAt(const Zek::Vector3& eye, const Zek::Vector3& target)
{
    if (mCamera && mCamera->GetEntity())
        mCamera->GetEntity()->SetLookAt(eye, target, kUp);
}

void CShotCamera::Update(float dt)
{
    // Nothing to follow before the game mode names a ball.
    if (!mChase || !mFollow || !mChase->ball || !mFollow->ball)
        return;
    if (mMode == MODE_FOLLOW)
    {
        UpdateFollow(dt);
    }
    else if (mMode == MODE_CHASE)
    {
        mChase->Update(dt);
        LookAt(mChase->position, mChase->position + mChase->direction);
    }
}

void CShotCamera::UpdateFollow(float dt)
{
    FollowCamera& f = *mFollow;
    Zek::Vector3 p, d;
    if (f.fixedDirection)
    {
        d = f.direction;
        p = f.ball->GetPosition() + Zek::Vector3(0.0f, f.lift, 0.0f);
    }
    else
    {
        f.DesiredPose(p, d);
    }
    f.position += (p - f.position) * (dt * 5.0f);
    f.look += (d - f.look) * (dt * 5.0f);
    const Zek::Vector3 target = f.position + f.look;
    LookAt(f.position, target);

    const float offset = gShotCameraGameInfo->IsCurrentPlayerLeftHanded() ? gGolfSettings->OffsetScreenLeft()
                                                                          : gGolfSettings->OffsetScreen();
    // An offset of 0.5 gives 0.36, so the look point belongs at 0.86 of the screen's width.
    const float s = offset * 0.36f / 0.5f;
    if (s == 0.0f || f.fixedDirection || !mCamera || !gRenderer)
        return;
    // Turn the camera so that the look point shows at the horizontal screen position 0.5 + s.
    const Zek::Matrix4 m = mCamera->GetViewProjection();
    const Zek::Vector4 unit = gRenderer->ProjectToUnit(m, target);
    Zek::Vector3 w;
    if (!gRenderer->UnprojectUnit(Zek::Vector3(0.5f + s, 0.5f, unit.z), m, w))
        return;
    // w is the point now seen at the wanted place, at the target's depth. Aiming as far to the
    // other side of the target moves the target there.
    LookAt(f.position, target + (target - w));
}

void CShotCamera::SetMode(int mode, int force)
{
    // Drops a fixed direction even when the mode stays the same, so SetFollowDirection has to come
    // after SetMode.
    if (mFollow)
        mFollow->fixedDirection = 0;
    // A change of mode resets the new pose at least with kind 1; the same mode with force 0 keeps
    // its pose gliding.
    if (mode != mMode && force == 0)
        force = 1;
    mMode = mode;
    if (force == 0)
        return;
    if (mode != MODE_CHASE)
    {
        if (mFollow && mFollow->ball)
            mFollow->Reset();
    }
    else if (mChase && mChase->ball)
    {
        mChase->Reset(force);
    }
}

void CShotCamera::SetBall(CPlayerBall* ball)
{
    if (!mChase || !mFollow || !ball)
        return;
    mChase->ball = ball;
    mFollow->ball = ball;
    mFollow->Reset();
    // Kind 0 also clears the memory of a kind 2, so the next kind 2 starts from the new ball.
    mChase->Reset(0);
}

Zek::Vector3 CShotCamera::GetPosition() const
{
    if (mCamera && mCamera->GetEntity())
        return mCamera->GetEntity()->GetWorldPosition();
    return Zek::Vector3(0.0f, 0.0f, 0.0f);
}

void CShotCamera::SetFollowLift(float metres)
{
    if (mFollow)
        mFollow->lift = metres;
}

void CShotCamera::SetFollowDirection(const Zek::Vector3& direction)
{
    if (!mFollow)
        return;
    mFollow->direction = direction;
    mFollow->fixedDirection = 1;
}
