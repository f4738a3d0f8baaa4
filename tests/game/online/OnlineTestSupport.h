#pragma once
// What the frames after a request would do, for tests that drive no frames: let every request handed to
// the service client end, then let the golf side take the answers and hand over the reports that were
// waiting for them, until nothing is left on its way.

#include <chrono>

#include "game/golf/play/StrokeReport.h"
#include "game/online/JsBridge.h"
#include "game/online/OnlineClient.h"
#include "game/online/OnlineStore.h"
#include "tests/support/Wait.h"

// The online session as a fresh program has it: no requests, no login, no health known or asked, no game
// identifier, no page's calls.
inline void TestReset_OnlineSession()
{
    gOnlineClient.Reset();
    gOnlineStore = COnlineStore();
    gOnlineGolfLink.mLoggedIn = false;
    gHealthChecksOn = false;
    gOnlineHealthy = false;
    gGameIdentifier.Clear();
    JsBridge_Reset();
}

// True when everything ended within timeoutMs.
inline bool SettleOnline(int timeoutMs = 30000)
{
    const auto end = WaitDeadline(std::chrono::milliseconds(timeoutMs));
    for (;;)
    {
        const int left = WaitLeftMs(end);
        if (left <= 0 || !gOnlineClient.WaitIdle(left))
            return false;
        StrokeReports_Update();
        if (StrokeReports_IsIdle() && gOnlineClient.WaitIdle(0))
            return true;
    }
}

// The health check's clock, the test's own while this lives: it stands still until the test moves it, so that
// minutes of checks run without waiting for them.
class TestOnlineClock
{
public:
    TestOnlineClock()
    {
        sNow = 1000.0;
        OnlineClient_SetClock(&Read);
    }
    ~TestOnlineClock() { OnlineClient_SetClock(nullptr); }
    TestOnlineClock(const TestOnlineClock&) = delete;
    TestOnlineClock& operator=(const TestOnlineClock&) = delete;

    void Advance(double seconds) { sNow += seconds; }
    double Now() const { return sNow; }

private:
    static double Read() { return sNow; }
    static inline double sNow = 0.0;
};

// One health check as a frame makes it, then the frame that reads its answer: true when an answer was read.
inline bool CheckHealthAndSettle(float seconds)
{
    if (gOnlineClient.CheckHealth(seconds))
        return true;
    gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(30)));
    return gOnlineClient.CheckHealth(0.0f);
}
