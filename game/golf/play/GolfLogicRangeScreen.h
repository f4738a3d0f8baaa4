#pragma once
// The range screen as the range mode sees it: the top-view map of the practice ground with its target
// and tee markers, the traces of the shots and the near/mid/far statistics. The screens draw it; the range
// feeds it and reads back which marker the player picked. gRangeScreen is never null: the silent screen
// draws nothing and finds no marker. The recording screen keeps the calls for tests. Main thread only.

#include "engine/core/Array.h"
#include "engine/core/Str.h"
#include "engine/core/Vector.h"

class CGolfBall;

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
    // Draws the view and its markers over the game GUI; the range calls it from its overlay while the
    // statistics page is closed.
    virtual void Draw() = 0;
    // A shot was launched: a new trace follows the ball (not owned) while it flies.
    virtual void AddTrace(CGolfBall* ball) = 0;
    virtual void RemoveTrace(int n) = 0;
    // Deletes the traces and resets the statistics texts.
    virtual void ShowStats() = 0;
    virtual void UpdateStats(const Zek::Vector3& rest, float distanceToTarget) = 0;
    // The marker under the window point (pixels from the bottom-left corner, as the input and the GUI give
    // them), or -1; isTee tells a tee marker from a target.
    virtual int HitTestTarget(int x, int y, bool& isTee) = 0;
    // The view is laid out for choosing (the overview of the last Refresh).
    virtual bool IsTargetViewOpen() const = 0;
    // What the range writes below, as a practice area starts: nothing of an earlier area's choice or layout.
    void ResetChoice()
    {
        mVisible = false;
        mStatsPageOpen = false;
        mStartOffset = mFirstFlag = mSpacing = 0.0f;
        mSelection = -1;
        mNumTees = 6;
        mNumPins = 3;
        mCenterPole = 0;
    }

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
    void Draw() override {}
    void AddTrace(CGolfBall*) override {}
    void RemoveTrace(int) override {}
    void ShowStats() override {}
    void UpdateStats(const Zek::Vector3&, float) override {}
    int HitTestTarget(int, int, bool& isTee) override
    {
        isTee = false;
        return -1;
    }
    bool IsTargetViewOpen() const override { return false; }
};

// Records every call as "Name arg ..." (floats with two decimals; AddTrace with "ball" or "none"); the hit
// test answers mHit / mHitTee.
class CRangeScreenRecorder : public CRangeScreen
{
public:
    void Init(Zek::CGui* gui, const char* viewFrame) override;
    void Shutdown() override;
    void Update(float) override {}
    void Refresh(int kind, bool overview, bool reuseLast) override;
    void Draw() override;
    void AddTrace(CGolfBall* ball) override;
    void RemoveTrace(int n) override;
    void ShowStats() override;
    void UpdateStats(const Zek::Vector3& rest, float distanceToTarget) override;
    int HitTestTarget(int x, int y, bool& isTee) override;
    bool IsTargetViewOpen() const override { return mOverview; }

    int Count(const char* prefix) const;

    Zek::TArray<Zek::CStr> mCalls;
    int mHit = -1;
    bool mHitTee = false;
    bool mOverview = false;  // the overview of the last Refresh that did not reuse the last one
};

extern CRangeScreen* gRangeScreen;
// Installs the range screen; null reinstalls the silent one.
void RangeScreen_Set(CRangeScreen* screen);
