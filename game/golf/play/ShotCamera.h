#pragma once
// The game camera while a player plays: the chase behaviour (mode 0) hangs behind the ball before and
// during the shot, the follow behaviour (mode 1) stands close to the ball at eye height; any other mode
// leaves the camera to other code (fly-overs, fixed views). One global, gShotCamera; the running game mode
// gives it the game camera at start-up, the ball to watch at every turn, and switches its mode as the shot
// proceeds. Until a ball and a camera are given its update does nothing. Main thread only.
#include "engine/core/ConsoleVar.h"
#include "engine/core/Vector.h"

class CCamera;
class CPlayerBall;

extern CConsoleVar golf_cam_pos_behind;
extern CConsoleVar golf_cam_pos_offset_ground;
extern CConsoleVar golf_cam_pos_factor;
extern CConsoleVar golf_cam_dir_factor;
extern CConsoleVar cam_static_eye_height;
extern CConsoleVar cam_static_diff_y_limit;

// The higher of the terrain under the point and under the ball, and the water under the ball; the point's
// own height where there is no terrain under it.
float ShotCamera_GroundHeight(const Zek::Vector3& point, const Zek::Vector3& ball, const CPlayerBall* player);

struct ChaseCamera
{
    CPlayerBall* ball = nullptr;
    Zek::Vector3 position{0.0f, 0.0f, 0.0f};
    Zek::Vector3 direction{0.0f, 0.0f, -1.0f};
    int lastResetKind = -1;
    float timer = 0.0f;

    void DesiredPose(Zek::Vector3& position, Zek::Vector3& direction) const;
    void Reset(int kind);
    void Update(float dt);
};

struct FollowCamera
{
    float lift = 0.0f;
    uint8_t fixedDirection = 0;
    Zek::Vector3 direction{0.0f, 0.0f, -1.0f};  // the fixed one
    CPlayerBall* ball = nullptr;
    Zek::Vector3 position{0.0f, 0.0f, 0.0f};
    Zek::Vector3 look{0.0f, 0.0f, -1.0f};

    void DesiredPose(Zek::Vector3& position, Zek::Vector3& direction) const;
    void Reset();
};

class CShotCamera
{
public:
    enum
    {
        MODE_CHASE = 0,
        MODE_FOLLOW = 1,
    };

    CShotCamera() = default;
    ~CShotCamera();
    CShotCamera(const CShotCamera&) = delete;
    CShotCamera& operator=(const CShotCamera&) = delete;

    // Stores the camera and makes new behaviours.
    void Init(CCamera* camera);
    // Deletes the behaviours (a game mode's exit).
    void Shutdown();
    void Update(float dt);
    void SetMode(int mode, int force);
    void SetBall(CPlayerBall* ball);
    Zek::Vector3 GetPosition() const;
    // Fix the follow camera above the ball's rest position looking along the direction, until SetMode.
    void SetFollowLift(float metres);
    void SetFollowDirection(const Zek::Vector3& direction);

    int GetMode() const { return mMode; }
    // The camera the shot camera moves (null before Init).
    CCamera* GetCamera() const { return mCamera; }
    const ChaseCamera* GetChase() const { return mChase; }
    const FollowCamera* GetFollow() const { return mFollow; }

private:
    void UpdateFollow(float dt);
    void LookAt(const Zek::Vector3& eye, const Zek::Vector3& target);

    int mMode = MODE_CHASE;
    FollowCamera* mFollow = nullptr;
    ChaseCamera* mChase = nullptr;
    CCamera* mCamera = nullptr;
};

extern CShotCamera gShotCamera;
