// Ports and the timer scale of the sensor link. The defaults are the sensor's; tests point the link at
// loopback peers and shorten the watchdog timers.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace trlk
{

struct LinkSettings
{
    std::atomic<int> localUdpPort{9913};
    std::atomic<int> sensorUdpPort{8813};
    std::atomic<int> imagePort{5299};
    std::atomic<int> timerPercent{100};

    // A protocol time scaled by the timer percentage, at least 1 ms.
    uint32_t Ms(uint32_t ms) const
    {
        return std::max<uint32_t>(1, static_cast<uint32_t>(uint64_t(ms) * uint32_t(timerPercent.load()) / 100));
    }
};

}  // namespace trlk
