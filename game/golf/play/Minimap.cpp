/*
 * Routes the golf play's map calls through one global pointer that falls back to a silent object,
 * and gives tests a recorder that writes each call down as text, in call order.
 */
#include "game/golf/play/Minimap.h"

namespace
{
CMinimapSilent gSilentMinimap;
}

CMinimap* gMinimap = &gSilentMinimap;

void Minimap_Set(CMinimap* minimap)
{
    // Null puts the silent map back, so callers of gMinimap need no check.
    gMinimap = minimap ? minimap : &gSilentMinimap;
}

void CMinimapRecorder::Init(Zek::CGui*, const char* frame)
{
    Zek::CStr line;
    line.Format("Init %s", frame ? frame : "(null)");
    mCalls.Add(line);
}

void CMinimapRecorder::Shutdown()
{
    mCalls.Add(Zek::CStr("Shutdown"));
}

void CMinimapRecorder::Update(float, bool ballMoving, const Zek::Vector3& ballPosition, float headingDegrees, bool flag)
{
    Zek::CStr line;
    line.Format("Update %d %.2f %.2f %.2f %.2f %d", ballMoving ? 1 : 0, ballPosition.x, ballPosition.y, ballPosition.z,
                headingDegrees, flag ? 1 : 0);
    mCalls.Add(line);
    mLastBall = ballPosition;
}

void CMinimapRecorder::Draw()
{
    mCalls.Add(Zek::CStr("Draw"));
}
