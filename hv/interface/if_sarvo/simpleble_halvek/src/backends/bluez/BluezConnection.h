#pragma once
// The BlueZ back-end's connection: the thread that owns the sd-bus connection and runs its event loop
// (every D-Bus call is made there), BlueZ's object tree as mirrored there from its signals, the states
// of the platform objects that are made on it (watchers, devices, characteristics, with their
// handlers), and the thread that delivers the platform's events to those handlers.

#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/bluez/BluezObjects.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/Platform.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/Utils.h"

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace SimpleBLE::Bluez
{

// Every bus call is bounded like every platform operation the layer waits for.
constexpr uint64_t kCallTimeoutUsec = 10'000'000;

// A D-Bus error as the platform's failure: the negative errno that sd-bus maps the error to, and the
// error's name and text; fallback when no error is set.
Platform::Error ToError(const sd_bus_error* error, int fallback);
bool ErrorIs(const sd_bus_error* error, const char* name);
// The GATT status a D-Bus error stands for; Success for none.
Platform::GattCommunicationStatus StatusOf(const sd_bus_error* error);

// A platform operation finished later by the bus thread.
template <typename T>
class PendingOperation final : public Platform::AsyncOperation<T>
{
public:
    Platform::AsyncStatus Status() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return status_;
    }

    void Completed(std::function<void()> handler) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (status_ == Platform::AsyncStatus::Started)
            {
                handler_ = std::move(handler);
                return;
            }
        }
        if (handler)
        {
            handler();
        }
    }

    T GetResults() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (status_ == Platform::AsyncStatus::Started)
        {
            throw Platform::Error(Platform::kErrorIllegalMethodCall, u"The Bluetooth operation has not completed.");
        }
        if (failure_)
        {
            throw *failure_;
        }
        return value_;
    }

    void Complete(T value) { Finish(Platform::AsyncStatus::Completed, std::move(value), std::nullopt); }

    void Fail(const Platform::Error& error) { Finish(Platform::AsyncStatus::Error, T{}, error); }

private:
    void Finish(Platform::AsyncStatus status, T value, std::optional<Platform::Error> failure)
    {
        std::function<void()> handler;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (status_ != Platform::AsyncStatus::Started)
            {
                return;
            }
            status_ = status;
            value_ = std::move(value);
            failure_ = std::move(failure);
            handler.swap(handler_);
        }
        if (handler)
        {
            handler();
        }
    }

    std::mutex mutex_;
    Platform::AsyncStatus status_ = Platform::AsyncStatus::Started;
    T value_{};
    std::optional<Platform::Error> failure_;
    std::function<void()> handler_;
};

template <typename T>
std::shared_ptr<PendingOperation<T>> Pending()
{
    return std::make_shared<PendingOperation<T>>();
}

// Waits for an operation the way the layer does, but lets the platform's own error through.
template <typename T>
T Wait(const std::shared_ptr<PendingOperation<T>>& operation)
{
    auto done = std::make_shared<CompletionEvent>();
    operation->Completed([done] { done->set(); });
    done->wait_for(kAwaitTimeout);
    return operation->GetResults();
}

using ReplyHandler = std::function<void(sd_bus_message* reply, const sd_bus_error* error)>;

class BluezConnection
{
public:
    struct WatcherState
    {
        std::string adapter_path;
        bool started = false;
        std::map<Platform::EventToken, std::function<void(const Platform::AdvertisementReceivedEventArgs&)>> received;
        std::map<Platform::EventToken, std::function<void()>> stopped;
    };

    struct DeviceState
    {
        std::string path;
        std::map<Platform::EventToken, std::function<void()>> status_changed;
    };

    struct CharacteristicState
    {
        std::string path;
        std::map<Platform::EventToken, std::function<void(const Platform::Buffer&)>> value_changed;
    };

    ~BluezConnection();

    // Starts the bus thread and waits until it has the tree; false with the reason when it could not.
    bool Start(std::string& why);
    // Ends the bus thread, failing the calls still in flight, then the event thread.
    void Stop();

    // Runs task on the bus thread; false once that thread has ended.
    bool Post(std::function<void()> task);
    // Runs an operation's bus work; when the bus thread has ended the operation fails at once.
    template <typename T>
    void PostOperation(const std::shared_ptr<PendingOperation<T>>& operation, std::function<void()> task)
    {
        if (!Post(std::move(task)))
        {
            operation->Fail(Platform::Error(Platform::kErrorCanceled, u"The Bluetooth connection is closed."));
        }
    }
    // Bus thread only: one asynchronous call to BlueZ; done runs on the bus thread with the reply or
    // the error.
    void CallAsync(const std::string& path, const char* interface, const char* member,
                   const std::function<int(sd_bus_message*)>& append, ReplyHandler done,
                   uint64_t timeout_usec = kCallTimeoutUsec);
    // Bus thread only: runs task once after usec.
    void AddTimer(uint64_t usec, std::function<void()> task);
    // Bus thread only: calls done(true) once the device's services are resolved, done(false) when its link
    // drops or after the call timeout.
    void WaitForServices(const std::string& device_path, std::function<void(bool)> done);

    Platform::EventToken NextToken() { return ++last_token_; }
    // Hands the watcher's stopped event to its handlers.
    void RaiseStopped(int64_t watcher_id);

    // Guards the tree and the states below; never held while a handler runs.
    std::mutex mutex;
    ObjectTree tree;
    std::map<int64_t, WatcherState> watchers;
    std::map<int64_t, DeviceState> devices;
    std::map<int64_t, CharacteristicState> characteristics;
    int64_t NextId() { return ++last_id_; }

private:
    struct ServiceWaiter
    {
        std::function<void(bool)> done;
    };

    void RunBus();
    bool OpenBus(std::string& why);
    void RunEvents();
    void Deliver(std::function<void()> event);
    void RunPosted();

    static int OnSignal(sd_bus_message* m, void* userdata, sd_bus_error* error);
    void HandleSignal(sd_bus_message* m);
    void HandleOwnerChange(const std::string& owner);
    void ApplyAdded(const std::string& path, InterfaceMap interfaces);
    void ApplyRemoved(const std::string& path, const std::vector<std::string>& interfaces);
    void ApplyChanged(const std::string& path, const std::string& interface, const PropertyMap& changed,
                      const std::vector<std::string>& invalidated);

    // With the mutex held: events for the watchers of the adapter above device_path, and for a dropped
    // link of the device at device_path.
    void CollectAdvertisement(const std::string& device_path, std::vector<std::function<void()>>& events);
    void CollectLinkChange(const std::string& device_path, bool connected, std::vector<std::function<void()>>& events);
    void CollectWatcherStop(WatcherState& watcher, std::vector<std::function<void()>>& events);
    void FinishServiceWaiters(const std::string& device_path, bool resolved);

    std::atomic<int64_t> last_id_{0};
    std::atomic<Platform::EventToken> last_token_{0};

    // Bus thread.
    std::thread bus_thread_;
    sd_bus* bus_ = nullptr;
    sd_event* event_ = nullptr;
    int wake_fd_ = -1;
    std::string owner_;  // BlueZ's unique name: signals from anyone else are ignored
    bool closing_ = false;
    std::map<std::string, std::vector<std::shared_ptr<ServiceWaiter>>> service_waiters_;
    std::map<sd_event_source*, std::function<void()>> timers_;

    std::mutex posted_mutex_;
    std::deque<std::function<void()>> posted_;
    bool bus_running_ = false;
    // Start-up hand-over, under posted_mutex_: 0 while opening, 1 running, -1 failed with start_why_.
    std::condition_variable start_cv_;
    int start_state_ = 0;
    std::string start_why_;

    // Event thread.
    std::thread events_thread_;
    std::mutex events_mutex_;
    std::condition_variable events_cv_;
    std::deque<std::function<void()>> events_;
    bool events_stop_ = false;
};

}  // namespace SimpleBLE::Bluez
