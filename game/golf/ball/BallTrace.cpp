/*
 * Draws the newest samples of a ball as debug lines, with BallTrace_SegmentAlpha fading each by
 * age and speed. It keeps no history of its own and reads the ball's samples at every Submit.
 */
#include "game/golf/ball/BallTrace.h"

#include "engine/core/Color.h"
#include "engine/render/Batcher.h"
#include "game/golf/ball/GolfBall.h"

#include <algorithm>

ZEK_POOLED_CLASS_POOL(CBallTrace, 0, Zek::TPool<CBallTrace>::kDefaultGrowth);

CBallTrace::CBallTrace()
{
    drawFlags &= ~(DRAW_CAST_DYN_SHADOWS | DRAW_RECV_DYN_SHADOWS | DRAW_REFLECTION);
}

void CBallTrace::UpdateWorldBounds()
{
    worldBounds = Zek::AABB(Zek::Vector3(-10000.0f, -10000.0f, -10000.0f), Zek::Vector3(10000.0f, 10000.0f, 10000.0f));
}

int BallTrace_SegmentAlpha(int n, int i, float speed)
{
    // The newest segment, i = n - 2, gets 162; at n - i = 42 it is 2, and beyond that 0.
    int alpha = std::clamp(170 - 4 * (n - i), 0, 255);
    // Below 10 m/s the alpha shrinks in proportion: 162 at 5 m/s becomes 81.
    if (speed < 10.0f)
        alpha = static_cast<int>(static_cast<float>(alpha) * speed * 0.1f);
    return alpha;
}

int CBallTrace::Submit(CCamera*)
{
    if (!ball)
        return 0;
    const Zek::TArray<BallSample>& samples = ball->GetSamples();
    const int n = samples.Count();
    int drawn = 0;
    DebugDraw_SelectLineBuffer(true);
    // Only the newest 42 segments can be visible; older ones have faded to nothing.
    for (int i = std::max(0, n - 43); i + 1 < n; ++i)
    {
        const int alpha = BallTrace_SegmentAlpha(n, i, samples[i].velocity.Length());
        if (alpha <= 0)
            continue;
        DebugDraw_Line(samples[i].position, samples[i + 1].position,
                       Zek::Color(255, 255, 255, static_cast<uint8_t>(alpha)));
        ++drawn;
    }
    // The early return comes before the selection, so it is always undone.
    DebugDraw_SelectLineBuffer(false);
    return drawn;
}
