/*
 * Holds the course and camera services that the ball code calls through, pointing at file-local
 * objects until others are installed, and hands settings straight to GolfSettings_Set. The setters
 * store the raw pointer, so an installed object must stay alive until it is replaced.
 */
#include "game/golf/ball/GolfServices.h"

namespace
{

class CDefaultCourseInfo : public IGolfCourseInfo
{
public:
    int GetSurfaceKind(const Zek::Vector3&) override { return 0; }
    CSound* GetSurfaceSound(GolfSurfaceSound) override { return nullptr; }
};

class CDefaultShotCameraGameInfo : public IShotCameraGameInfo
{
public:
    float GetDistanceToPin(const CPlayerBall*) override { return -1.0f; }
    bool IsCurrentPlayerLeftHanded() override { return false; }
};

CDefaultCourseInfo gDefaultCourseInfo;
CDefaultShotCameraGameInfo gDefaultShotCameraGameInfo;

}  // namespace

// Initialised from fixed addresses, so both pointers are usable before the first setter call.
IGolfCourseInfo* gGolfCourseInfo = &gDefaultCourseInfo;
IShotCameraGameInfo* gShotCameraGameInfo = &gDefaultShotCameraGameInfo;

void GolfServices_SetSettings(IGolfSettings* settings)
{
    GolfSettings_Set(settings);
}

void GolfServices_SetCourseInfo(IGolfCourseInfo* info)
{
    gGolfCourseInfo = info ? info : &gDefaultCourseInfo;
}

void GolfServices_SetShotCameraGameInfo(IShotCameraGameInfo* info)
{
    gShotCameraGameInfo = info ? info : &gDefaultShotCameraGameInfo;
}
