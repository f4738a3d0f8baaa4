/*
 * Holds the one Runtime pointer shared by the whole layer, and builds platform errors.
 */
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/Platform.h"

#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/Utils.h"

#include <atomic>

namespace SimpleBLE::Platform
{

namespace
{
std::atomic<Runtime*> gRuntime{nullptr};
}

Error::Error(int32_t code, const String& message) : std::runtime_error(to_utf8(message)), code_(code), message_(message)
{
}

Runtime* CurrentRuntime()
{
    return gRuntime.load();
}

void SetRuntime(Runtime* runtime)
{
    // Stored before the reset, so an initialize_winrt that follows the reset sees the new
    // platform.
    gRuntime.store(runtime);
    reset_winrt_initialization();
}

}  // namespace SimpleBLE::Platform
