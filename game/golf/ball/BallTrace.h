#pragma once
// A thin white line behind the player's ball: the last stretch of its sampled path, brightest at the
// ball and fading out over the last 42 steps and on slow stretches. Drawn with the engine's 3D debug lines
// while the scene renders; it shows whatever the ball's sample history holds, so it follows a flight,
// stays on the last shot and restarts with the next launch. Main thread only.
#include "engine/scene/Drawable.h"

class CGolfBall;

class CBallTrace : public Drawable
{
    ZEL_COMPONENT_TYPE(CBallTrace, Drawable)
    ZEK_POOLED_CLASS(CBallTrace)

public:
    CBallTrace();
    // Never culled: the trace may reach anywhere the ball flew.
    void UpdateWorldBounds() override;
    int Submit(CCamera* camera) override;

    CGolfBall* ball = nullptr;
};

// The alpha of the segment from sample i to i + 1 of n samples, the older sample moving at that speed.
int BallTrace_SegmentAlpha(int n, int i, float speed);
