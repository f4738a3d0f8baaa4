/*
 * Holds three global service pointers and the setters that replace them. Each pointer starts at a
 * built-in default object with neutral answers, and the setters turn null back into that default,
 * so they never store null.
 */
#include "game/golf/GolfServices.h"

namespace
{

class CDefaultSettings : public IGolfSettings
{
public:
    bool ShowShotTrace() override { return true; }
    bool RoughReduction() override { return true; }
    bool ViewFromBall() override { return false; }
    float OffsetScreen() override { return 0.0f; }
    float OffsetScreenLeft() override { return 0.0f; }
};

class CDefaultCourseInfo : public IGolfCourseInfo
{
public:
    int GetSurfaceKind(const Zek::Vector3&) override { return 0; }
    CSound* GetSurfaceSound(GolfSurfaceSound) override { return nullptr; }
};

class CDefaultShotCameraGameInfo : public IShotCameraGameInfo
{
public:
    // Negative, which a real distance cannot be, so a caller can tell it from an answer.
    float GetDistanceToPin(const CPlayerBall*) override { return -1.0f; }
    bool IsCurrentPlayerLeftHanded() override { return false; }
};

CDefaultSettings gDefaultSettings;
CDefaultCourseInfo gDefaultCourseInfo;
CDefaultShotCameraGameInfo gDefaultShotCameraGameInfo;

}  // namespace

IGolfSettings* gGolfSettings = &gDefaultSettings;
IGolfCourseInfo* gGolfCourseInfo = &gDefaultCourseInfo;
IShotCameraGameInfo* gShotCameraGameInfo = &gDefaultShotCameraGameInfo;

void GolfServices_SetSettings(IGolfSettings* settings)
{
    // Only the pointer is kept and nothing here deletes it: the object must outlive its use, or be
    // replaced by passing null first.
    gGolfSettings = settings ? settings : &gDefaultSettings;
}

void GolfServices_SetCourseInfo(IGolfCourseInfo* info)
{
    gGolfCourseInfo = info ? info : &gDefaultCourseInfo;
}

void GolfServices_SetShotCameraGameInfo(IShotCameraGameInfo* info)
{
    gShotCameraGameInfo = info ? info : &gDefaultShotCameraGameInfo;
}
