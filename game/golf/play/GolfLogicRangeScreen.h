#pragma once
// The range screen as the range mode sees it: the top-view map of the practice ground with its target
// and tee markers, the traces of the shots and the near/mid/far statistics. The screens draw it; the range
// feeds it and reads back which marker the player picked. gRangeScreen is never null: the silent screen
// draws nothing and finds no marker. The recording screen keeps the calls for tests. Main thread only.

#include "engine/core/Array.h"
#include "engine/core/Str.h"
#include "engine/core/Vector.h"

namespace Zek
{
class CGui;
}

class CRangeScreen
{
public:
    virtual ~CRangeScreen() = default;
    virtual void Init(Zek::CGui* gui, const char* viewFrame) = 0;
    virtual void Shutdown() = 0;
    virtual void Update(float dt) = 0;
    // kind: 0 driving range, 1 chipping green, 2 putting green.
    virtual void Refresh(int kind, bool overview, bool reuseLast) = 0;
    virtual void AddTrace() = 0;
    virtual void RemoveTrace(int n) = 0;
    // Deletes the traces and resets the statistics texts.
    virtual void ShowStats() = 0;
    virtual void UpdateStats(const Zek::Vector3& rest, float distanceToTarget) = 0;
    // The marker under the screen point, or -1; isTee tells a tee marker from a target.
    virtual int HitTestTarget(const Zek::Vector2& point, bool& isTee) = 0;
    virtual void UpdateTeeOffsetButtons() = 0;

    // Written by the range.
    bool mVisible = false;
    bool mStatsPageOpen = false;
    float mStartOffset = 0.0f;
    float mFirstFlag = 0.0f;
    float mSpacing = 0.0f;
    int mSelection = -1;  // -1 none, 0 tee
    int mNumTees = 6;
    int mNumPins = 3;
    int mCenterPole = 0;
};

class CRangeScreenSilent : public CRangeScreen
{
public:
    void Init(Zek::CGui*, const char*) override {}
    void Shutdown() override {}
    void Update(float) override {}
    void Refresh(int, bool, bool) override {}
    void AddTrace() override {}
    void RemoveTrace(int) override {}
    void ShowStats() override {}
    void UpdateStats(const Zek::Vector3&, float) override {}
    int HitTestTarget(const Zek::Vector2&, bool& isTee) override
    {
        isTee = false;
        return -1;
    }
    void UpdateTeeOffsetButtons() override {}
};

// Records every call as "Name arg ..." (floats with two decimals); the hit test answers mHit / mHitTee.
class CRangeScreenRecorder : public CRangeScreen
{
public:
    void Init(Zek::CGui* gui, const char* viewFrame) override;
    void Shutdown() override;
    void Update(float) override {}
    void Refresh(int kind, bool overview, bool reuseLast) override;
    void AddTrace() override;
    void RemoveTrace(int n) override;
    void ShowStats() override;
    void UpdateStats(const Zek::Vector3& rest, float distanceToTarget) override;
    int HitTestTarget(const Zek::Vector2& point, bool& isTee) override;
    void UpdateTeeOffsetButtons() override {}

    int Count(const char* prefix) const;

    Zek::TArray<Zek::CStr> mCalls;
    int mHit = -1;
    bool mHitTee = false;
};

extern CRangeScreen* gRangeScreen;
// Installs the range screen; null reinstalls the silent one.
void RangeScreen_Set(CRangeScreen* screen);
