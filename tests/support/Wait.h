#pragma once
// Polling waits for tests that watch another process or thread: the condition is asked every 50 ms until
// it holds or the time is up, and once more at the end.

#include <chrono>
#include <thread>

// A wait's time is a net for a hang, never a judgement of how long the awaited takes: a sanitizer build runs
// the code several times slower (its own -O0 build, and the sanitizer's checks), so its nets are wider by as
// much (the suite's time-outs likewise, cmake/ZelTesting.cmake).
#if defined(__SANITIZE_THREAD__)
constexpr int kWaitScale = 5;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int kWaitScale = 3;
#else
constexpr int kWaitScale = 1;
#endif

// The deadline of a wait of `timeout` for a loop that does more than ask (clicks, photographs, documents asked
// of a game): as wide as WaitFor's, so that a sanitizer build's slower game meets the same net.
template <class Rep, class Period>
std::chrono::steady_clock::time_point WaitDeadline(std::chrono::duration<Rep, Period> timeout)
{
    return std::chrono::steady_clock::now() + timeout * kWaitScale;
}

template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout * kWaitScale;
    while (std::chrono::steady_clock::now() < end)
    {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pred();
}
