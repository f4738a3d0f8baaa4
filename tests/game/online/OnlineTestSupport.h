#pragma once
// What the frames after a request would do, for tests that drive no frames: let every request handed to
// the service client end, then let the golf side take the answers and hand over the reports that were
// waiting for them, until nothing is left on its way.

#include <chrono>

#include "game/golf/play/StrokeReport.h"
#include "game/online/OnlineClient.h"

// True when everything ended within timeoutMs.
inline bool SettleOnline(int timeoutMs = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0 || !gOnlineClient.WaitIdle(int(left)))
            return false;
        StrokeReports_Update();
        if (StrokeReports_IsIdle() && gOnlineClient.WaitIdle(0))
            return true;
    }
}

// One health check as a frame makes it, then the frame that reads its answer: true when an answer was read.
inline bool CheckHealthAndSettle(float seconds)
{
    if (gOnlineClient.CheckHealth(seconds))
        return true;
    gOnlineClient.WaitIdle(30000);
    return gOnlineClient.CheckHealth(0.0f);
}
