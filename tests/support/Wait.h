#pragma once
// Polling waits for tests that watch another process or thread: the condition is asked every 50 ms (or the
// step given) until it holds or the time is up, and once more at the end.
//
// Every net a test casts against a hang is asked of this header, in one of four forms: WaitFor (a condition),
// WaitDeadline (a loop that does more than ask), WaitMs (a call that takes its time-out as a number: a poll, the
// service client's wait, a time-out handed to the code under test) and WaitNet (the same as a duration). The
// layout test fails on a deadline made by hand, a time widened by hand and a wait that counts turns instead.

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

// The net of a wait of `timeout` in this build.
template <class Rep, class Period>
constexpr std::chrono::duration<Rep, Period> WaitNet(std::chrono::duration<Rep, Period> timeout)
{
    return timeout * kWaitScale;
}

// The same in whole milliseconds, for a call that takes its time-out as a number.
constexpr int WaitMs(std::chrono::milliseconds timeout)
{
    return static_cast<int>(WaitNet(timeout).count());
}

// The deadline of a wait of `timeout` for a loop that does more than ask (clicks, photographs, documents asked
// of a game, frames run): as wide as WaitFor's, so that a sanitizer build's slower game meets the same net.
template <class Rep, class Period>
std::chrono::steady_clock::time_point WaitDeadline(std::chrono::duration<Rep, Period> timeout)
{
    return std::chrono::steady_clock::now() + WaitNet(timeout);
}

// What is left until a deadline of WaitDeadline's, in whole milliseconds (0 once it has passed): for a call
// inside such a loop that takes its time-out as a number.
inline int WaitLeftMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// True once pred holds, asked every step (a frame of the code under test, where each ask runs one) until the
// net of `timeout` has passed.
template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds timeout,
             std::chrono::microseconds step = std::chrono::milliseconds(50))
{
    const auto end = WaitDeadline(timeout);
    while (std::chrono::steady_clock::now() < end)
    {
        if (pred())
            return true;
        std::this_thread::sleep_for(step);
    }
    return pred();
}
