/*
 * Holds the pointer through which the range reaches its screen, and the screen that records
 * instead of drawing. A recorded call becomes one text in mCalls, in call order, which Count
 * searches by prefix. Answers to the range come from fields: the hit test's are set from outside,
 * the overview comes from Refresh.
 */
#include "game/golf/play/GolfLogicRangeScreen.h"

#include <cstdio>
#include <cstring>

namespace
{
CRangeScreenSilent gSilentRangeScreen;
}

CRangeScreen* gRangeScreen = &gSilentRangeScreen;

void RangeScreen_Set(CRangeScreen* screen)
{
    // The screen is not owned: the one replaced is not deleted, and the new one must outlive its
    // time here.
    gRangeScreen = screen ? screen : &gSilentRangeScreen;
}

void CRangeScreenRecorder::Init(Zek::CGui*, const char* viewFrame)
{
    char line[128];
    std::snprintf(line, sizeof(line), "Init %s", viewFrame ? viewFrame : "(null)");
    mCalls.Add(Zek::CStr(line));
    mOverview = false;
}

void CRangeScreenRecorder::Shutdown()
{
    mCalls.Add(Zek::CStr("Shutdown"));
}

void CRangeScreenRecorder::Refresh(int kind, bool overview, bool reuseLast)
{
    char line[64];
    std::snprintf(line, sizeof(line), "Refresh %d %d %d", kind, overview ? 1 : 0, reuseLast ? 1 : 0);
    mCalls.Add(Zek::CStr(line));
    // A reusing call is recorded with the overview it was given, but leaves mOverview as it was.
    if (!reuseLast)
        mOverview = overview;
}

void CRangeScreenRecorder::Draw()
{
    mCalls.Add(Zek::CStr("Draw"));
}

void CRangeScreenRecorder::AddTrace(CGolfBall* ball)
{
    mCalls.Add(Zek::CStr(ball ? "AddTrace ball" : "AddTrace none"));
}

void CRangeScreenRecorder::RemoveTrace(int n)
{
    char line[32];
    std::snprintf(line, sizeof(line), "RemoveTrace %d", n);
    mCalls.Add(Zek::CStr(line));
}

void CRangeScreenRecorder::ShowStats()
{
    mCalls.Add(Zek::CStr("ShowStats"));
}

void CRangeScreenRecorder::UpdateStats(const Zek::Vector3&, float distanceToTarget)
{
    char line[64];
    std::snprintf(line, sizeof(line), "UpdateStats %.2f", distanceToTarget);
    mCalls.Add(Zek::CStr(line));
}

int CRangeScreenRecorder::HitTestTarget(int x, int y, bool& isTee)
{
    char line[48];
    std::snprintf(line, sizeof(line), "HitTestTarget %d %d", x, y);
    mCalls.Add(Zek::CStr(line));
    isTee = mHitTee;
    return mHit;
}

// Matches beginnings only, so "RemoveTrace 1" also counts "RemoveTrace 12".
int CRangeScreenRecorder::Count(const char* prefix) const
{
    int n = 0;
    for (int i = 0; i < mCalls.Count(); ++i)
        n += std::strncmp(mCalls[i].GetBuffer(), prefix, std::strlen(prefix)) == 0 ? 1 : 0;
    return n;
}
