#pragma once
// What the flight table and the flight benchmark share: one flat terrain zone with full-resolution heights
// under a single surface of the shared physics table, and a shot flown to rest through the real player
// ball, frame by frame as the game does it (the scene's ball update, then the player ball's bookkeeping).
#include "engine/core/MathUtil.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/LandscapeSurface.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Image.h"
#include "engine/render/ResourceFactory.h"
#include "game/golf/ball/GolfBall.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/shotinput/ShotData.h"

#include <algorithm>
#include <cmath>

namespace FlightRig
{

constexpr float kGround = 10.0f;
constexpr float kFrame = 1.0f / 60.0f;
// The lie: near the west edge of zone (0, 0), aiming east along +x over 480 m of ground.
inline Zek::Vector3 Lie()
{
    return Zek::Vector3(20.2f, kGround + kBallRadius, 256.1f);
}

// Zone (0, 0) flat at 10 m, every sample on one surface that takes the shared physics entry `globalIdx`.
inline bool MakeGround(int globalIdx)
{
    static bool started = false;
    if (!started)
    {
        SetTextureCompressionMode(TCM_DXT);
        gZoneManager.Init(1024, 512);
        started = true;
    }
    gZoneManager.UnloadCourse();
    Surface_LoadGlobalPhysics(kGlobalPhysicsPath);
    gLandscapeSettings.heightScale = 256.0f;  // one metre per raw unit
    gLandscapeSettings.seaLevel = -1000.0f;
    gLandscapeSettings.surfaces.Clear();
    LandscapeSurface& s = gLandscapeSettings.surfaces.Add();
    s.name = "fairway";
    s.globalSurfaceIdx = globalIdx;

    ZoneStorage& st = gZoneManager.Storage();
    for (TerrainZone& z : st.zones)
    {
        if (z.state != ZONESTATE_FREE)
            continue;
        z.gridKey = Zek::Vector2i(0, 0);
        z.origin = Zek::Vector2(0.0f, 0.0f);
        z.state = ZONESTATE_READY;
        z.levelBits = ZONE_LEVEL1;
        z.wantedBits = ZONE_LEVEL1;
        st.zoneMap.Insert(z.gridKey, &z);
        if (!z.AcquireHires())
            return false;
        for (uint16_t& h : z.hires->heights)
            h = static_cast<uint16_t>(kGround);
        std::fill(std::begin(z.hires->surfaceMask), std::end(z.hires->surfaceMask), uint8_t(0));
        return true;
    }
    return false;
}

struct Result
{
    float carry = 0.0f;
    float apex = 0.0f;
    float landAngle = 0.0f;  // degrees below the horizontal just before the first bounce
    float total = 0.0f;
    int frames = 0;
};

inline CShotData MakeShot(float speedMph, float launchDeg, float backRpm, float sideRpm)
{
    CShotData shot;
    shot.valid = 1;
    shot.launch.ballSpeed = speedMph * 0.44704f;
    shot.launch.launchAngle = launchDeg;
    shot.launch.azimuth = 0.0f;
    shot.launch.backSpin = backRpm;
    shot.launch.sideSpin = sideRpm;
    return shot;
}

// Flies the shot from the lie until the ball is no longer in play (at most a minute of frames).
inline Result Fly(CPlayerBall& ball, CShotData& shot)
{
    Result r;
    ball.SetLiePosition(Lie());
    ball.SetAimDirection(Zek::Vector3(1.0f, 0.0f, 0.0f));
    ball.Shoot(&shot, Zek::Vector3(0.0f, 0.0f, -1.0f), Zek::Vector3(1.0f, 0.0f, 0.0f));
    while (ball.GetState() == PLAYERBALL_FLYING && r.frames < 3600)
    {
        ball.GetGolfBall()->UpdateFrame(kFrame);
        ball.Update(kFrame);
        ++r.frames;
    }
    const Zek::TArray<BallSample>& samples = ball.GetGolfBall()->GetSamples();
    for (int i = 1; i < samples.Count(); ++i)
    {
        if (samples[i].contactKind != SAMPLE_BOUNCE)
            continue;
        const Zek::Vector3 v = samples[i - 1].velocity;
        r.landAngle = std::atan2(-v.y, std::sqrt(v.x * v.x + v.z * v.z)) * 180.0f / Zek::kPi;
        break;
    }
    r.carry = ball.GetCarry();
    r.apex = ball.GetApex();
    r.total = (ball.GetGolfBall()->GetPosition() - Lie()).Length();
    return r;
}

}  // namespace FlightRig
