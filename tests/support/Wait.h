#pragma once
// Polling waits for tests that watch another process or thread: the condition is asked every 50 ms until
// it holds or the time is up, and once more at the end.

#include <chrono>
#include <thread>

template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end)
    {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pred();
}
