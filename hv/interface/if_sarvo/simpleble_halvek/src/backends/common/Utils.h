#pragma once
// What stands between the access layer and the platform: apartment set-up, waiting for a platform
// operation, and the conversions of addresses, UUIDs, texts and buffers.

#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Exceptions.h"
#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Types.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/Platform.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace SimpleBLE
{

// How long one platform operation may take before the layer gives up on it.
constexpr std::chrono::milliseconds kAwaitTimeout{10000};

// Enters the multi-threaded apartment, leaving a single-threaded one first; only the first call
// after the platform was installed does anything.
void initialize_winrt();
// Makes the next initialize_winrt act again (a new platform was installed).
void reset_winrt_initialization();

// "%02x:%02x:%02x:%02x:%02x:%02x" of the low 48 bits, most significant first.
BluetoothAddress mac_address_to_str(uint64_t address);
// The reverse; pairs that cannot be read count as 0.
uint64_t mac_address_from_str(const BluetoothAddress& text);
// The usual lower-case text form of a GUID, 36 characters.
BluetoothUUID guid_to_uuid(const Platform::Guid& guid);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string to_utf8(const Platform::String& text);
// UTF-8 to UTF-16, for texts the layer hands to the platform.
Platform::String from_utf8(const std::string& text);
ByteArray buffer_to_bytes(const Platform::Buffer& buffer);
Platform::Buffer bytes_to_buffer(const ByteArray& bytes);

// A manual-reset event, signalled by a completion handler that may outlive the waiter.
class CompletionEvent
{
public:
    void set();
    // True when signalled within the timeout.
    bool wait_for(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable signalled_;
    bool set_ = false;
};

// Waits for a platform operation (at most timeout) and returns its result. A platform failure,
// including an operation still running at the deadline, throws Exception::WinRTException; any other
// standard error throws Exception::BaseException with its text.
template <typename T>
T await_result(const Platform::Async<T>& operation, std::chrono::milliseconds timeout = kAwaitTimeout)
{
    try
    {
        if (!operation)
        {
            throw Platform::Error(Platform::kErrorIllegalMethodCall, u"The platform returned no operation.");
        }
        if (operation->Status() == Platform::AsyncStatus::Started)
        {
            auto done = std::make_shared<CompletionEvent>();
            operation->Completed([done] { done->set(); });
            done->wait_for(timeout);
        }
        return operation->GetResults();
    }
    catch (const Platform::Error& error)
    {
        throw Exception::WinRTException(error.code(), to_utf8(error.message()));
    }
    catch (const Exception::BaseException&)
    {
        throw;
    }
    catch (const std::exception& error)
    {
        throw Exception::BaseException(error.what());
    }
}

}  // namespace SimpleBLE
