#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/bluez/BluezPlatform.h"

#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/bluez/BluezObjects.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/Utils.h"

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace SimpleBLE::Bluez {

using namespace Platform;

namespace {

// Every bus call is bounded like every platform operation the layer waits for.
constexpr uint64_t kCallTimeoutUsec = 10'000'000;

// A D-Bus error as the platform's failure: the negative errno that sd-bus maps the error to, and the
// error's name and text.
Error ToError(const sd_bus_error* error, int fallback)
{
    int code = fallback;
    std::string text = std::strerror(fallback < 0 ? -fallback : fallback);
    if (error != nullptr && sd_bus_error_is_set(error)) {
        code = -sd_bus_error_get_errno(error);
        text = std::string(error->name) + ": " + (error->message != nullptr ? error->message : "");
    }
    return Error(code, from_utf8(text));
}

bool ErrorIs(const sd_bus_error* error, const char* name)
{
    return error != nullptr && sd_bus_error_has_name(error, name);
}

GattCommunicationStatus StatusOf(const sd_bus_error* error)
{
    if (error == nullptr) {
        return GattCommunicationStatus::Success;
    }
    if (ErrorIs(error, "org.bluez.Error.NotPermitted") || ErrorIs(error, "org.bluez.Error.NotAuthorized")) {
        return GattCommunicationStatus::AccessDenied;
    }
    if (ErrorIs(error, "org.bluez.Error.NotConnected") || ErrorIs(error, SD_BUS_ERROR_NO_REPLY) ||
        ErrorIs(error, SD_BUS_ERROR_UNKNOWN_OBJECT) || ErrorIs(error, SD_BUS_ERROR_DISCONNECTED) ||
        ErrorIs(error, SD_BUS_ERROR_SERVICE_UNKNOWN)) {
        return GattCommunicationStatus::Unreachable;
    }
    return GattCommunicationStatus::ProtocolError;
}

// A platform operation finished later by the bus thread.
template <typename T>
class PendingOperation final : public AsyncOperation<T>
{
public:
    AsyncStatus Status() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return status_;
    }

    void Completed(std::function<void()> handler) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (status_ == AsyncStatus::Started) {
                handler_ = std::move(handler);
                return;
            }
        }
        if (handler) {
            handler();
        }
    }

    T GetResults() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (status_ == AsyncStatus::Started) {
            throw Error(kErrorIllegalMethodCall, u"The Bluetooth operation has not completed.");
        }
        if (failure_) {
            throw *failure_;
        }
        return value_;
    }

    void Complete(T value)
    {
        Finish(AsyncStatus::Completed, std::move(value), std::nullopt);
    }

    void Fail(const Error& error)
    {
        Finish(AsyncStatus::Error, T{}, error);
    }

private:
    void Finish(AsyncStatus status, T value, std::optional<Error> failure)
    {
        std::function<void()> handler;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (status_ != AsyncStatus::Started) {
                return;
            }
            status_ = status;
            value_ = std::move(value);
            failure_ = std::move(failure);
            handler.swap(handler_);
        }
        if (handler) {
            handler();
        }
    }

    std::mutex mutex_;
    AsyncStatus status_ = AsyncStatus::Started;
    T value_{};
    std::optional<Error> failure_;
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

// ---- reading BlueZ's messages ------------------------------------------------------------------

// Reads one variant; values of shapes BlueZ's used properties never take are skipped (known false).
int ReadVariant(sd_bus_message* m, PropertyValue& out, bool& known)
{
    const char* contents = nullptr;
    int r = sd_bus_message_peek_type(m, nullptr, &contents);
    if (r <= 0 || contents == nullptr) {
        return r < 0 ? r : -EBADMSG;
    }
    const std::string signature = contents;
    r = sd_bus_message_enter_container(m, 'v', contents);
    if (r < 0) {
        return r;
    }
    known = true;
    if (signature == "b") {
        int value = 0;
        r = sd_bus_message_read_basic(m, 'b', &value);
        out = value != 0;
    } else if (signature == "y") {
        uint8_t value = 0;
        r = sd_bus_message_read_basic(m, 'y', &value);
        out = int64_t(value);
    } else if (signature == "n") {
        int16_t value = 0;
        r = sd_bus_message_read_basic(m, 'n', &value);
        out = int64_t(value);
    } else if (signature == "q") {
        uint16_t value = 0;
        r = sd_bus_message_read_basic(m, 'q', &value);
        out = int64_t(value);
    } else if (signature == "i") {
        int32_t value = 0;
        r = sd_bus_message_read_basic(m, 'i', &value);
        out = int64_t(value);
    } else if (signature == "u") {
        uint32_t value = 0;
        r = sd_bus_message_read_basic(m, 'u', &value);
        out = int64_t(value);
    } else if (signature == "x") {
        int64_t value = 0;
        r = sd_bus_message_read_basic(m, 'x', &value);
        out = value;
    } else if (signature == "s" || signature == "o") {
        const char* value = nullptr;
        r = sd_bus_message_read_basic(m, signature[0], &value);
        out = std::string(value != nullptr ? value : "");
    } else if (signature == "as" || signature == "ao") {
        std::vector<std::string> values;
        r = sd_bus_message_enter_container(m, 'a', signature.c_str() + 1);
        const char* value = nullptr;
        while (r >= 0 && (r = sd_bus_message_read_basic(m, signature[1], &value)) > 0) {
            values.emplace_back(value);
        }
        if (r >= 0) {
            r = sd_bus_message_exit_container(m);
        }
        out = std::move(values);
    } else if (signature == "ay") {
        const void* data = nullptr;
        size_t size = 0;
        r = sd_bus_message_read_array(m, 'y', &data, &size);
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        out = ByteVector(bytes, bytes + (r >= 0 ? size : 0));
    } else if (signature == "a{qv}" || signature == "a{sv}") {
        const bool byCompany = signature[2] == 'q';
        std::map<uint16_t, ByteVector> companies;
        std::map<std::string, ByteVector> uuids;
        const std::string entry = signature.substr(2, 2);
        r = sd_bus_message_enter_container(m, 'a', signature.c_str() + 1);
        while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', entry.c_str())) > 0) {
            uint16_t company = 0;
            const char* uuid = nullptr;
            r = byCompany ? sd_bus_message_read_basic(m, 'q', &company) : sd_bus_message_read_basic(m, 's', &uuid);
            PropertyValue inner;
            bool innerKnown = false;
            if (r >= 0) {
                r = ReadVariant(m, inner, innerKnown);
            }
            if (r >= 0 && innerKnown && std::holds_alternative<ByteVector>(inner)) {
                if (byCompany) {
                    companies[company] = std::get<ByteVector>(inner);
                } else {
                    uuids[uuid != nullptr ? uuid : ""] = std::get<ByteVector>(inner);
                }
            }
            if (r >= 0) {
                r = sd_bus_message_exit_container(m);
            }
        }
        if (r >= 0) {
            r = sd_bus_message_exit_container(m);
        }
        if (byCompany) {
            out = std::move(companies);
        } else {
            out = std::move(uuids);
        }
    } else {
        known = false;
        r = sd_bus_message_skip(m, signature.c_str());
    }
    if (r < 0) {
        return r;
    }
    return sd_bus_message_exit_container(m);
}

// a{sv}
int ReadProperties(sd_bus_message* m, PropertyMap& properties)
{
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* name = nullptr;
        r = sd_bus_message_read_basic(m, 's', &name);
        PropertyValue value;
        bool known = false;
        if (r >= 0) {
            r = ReadVariant(m, value, known);
        }
        if (r >= 0 && known) {
            properties[name] = std::move(value);
        }
        if (r >= 0) {
            r = sd_bus_message_exit_container(m);
        }
    }
    return r < 0 ? r : sd_bus_message_exit_container(m);
}

// a{sa{sv}}
int ReadInterfaces(sd_bus_message* m, InterfaceMap& interfaces)
{
    int r = sd_bus_message_enter_container(m, 'a', "{sa{sv}}");
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sa{sv}")) > 0) {
        const char* name = nullptr;
        r = sd_bus_message_read_basic(m, 's', &name);
        PropertyMap properties;
        if (r >= 0) {
            r = ReadProperties(m, properties);
        }
        if (r >= 0) {
            interfaces[name] = std::move(properties);
            r = sd_bus_message_exit_container(m);
        }
    }
    return r < 0 ? r : sd_bus_message_exit_container(m);
}

// as
int ReadStrings(sd_bus_message* m, std::vector<std::string>& values)
{
    int r = sd_bus_message_enter_container(m, 'a', "s");
    const char* value = nullptr;
    while (r >= 0 && (r = sd_bus_message_read_basic(m, 's', &value)) > 0) {
        values.emplace_back(value);
    }
    return r < 0 ? r : sd_bus_message_exit_container(m);
}

// a{oa{sa{sv}}}
int ReadManagedObjects(sd_bus_message* m, ObjectTree& tree)
{
    int r = sd_bus_message_enter_container(m, 'a', "{oa{sa{sv}}}");
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "oa{sa{sv}}")) > 0) {
        const char* path = nullptr;
        r = sd_bus_message_read_basic(m, 'o', &path);
        InterfaceMap interfaces;
        if (r >= 0) {
            r = ReadInterfaces(m, interfaces);
        }
        if (r >= 0) {
            tree[path] = std::move(interfaces);
            r = sd_bus_message_exit_container(m);
        }
    }
    return r < 0 ? r : sd_bus_message_exit_container(m);
}

std::string LastPathElement(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// ---- the connection: bus thread, mirrored tree, event thread --------------------------------------

using ReplyHandler = std::function<void(sd_bus_message* reply, const sd_bus_error* error)>;

class BluezConnection : public std::enable_shared_from_this<BluezConnection>
{
public:
    struct WatcherState
    {
        std::string adapter_path;
        bool started = false;
        std::map<EventToken, std::function<void(const AdvertisementReceivedEventArgs&)>> received;
        std::map<EventToken, std::function<void()>> stopped;
    };

    struct DeviceState
    {
        std::string path;
        std::map<EventToken, std::function<void()>> status_changed;
    };

    struct CharacteristicState
    {
        std::string path;
        std::map<EventToken, std::function<void(const Buffer&)>> value_changed;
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
        if (!Post(std::move(task))) {
            operation->Fail(Error(kErrorCanceled, u"The Bluetooth connection is closed."));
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

    EventToken NextToken() { return ++last_token_; }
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
    std::atomic<EventToken> last_token_{0};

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

// The handler of one call in flight. A call that never got its reply (the bus closed first) fails when
// the bus drops it, so that nobody waits for it longer than needed.
struct CallSlot
{
    ReplyHandler done;
    bool answered = false;

    ~CallSlot()
    {
        if (!answered && done) {
            sd_bus_error error = SD_BUS_ERROR_NULL;
            sd_bus_error_set(&error, SD_BUS_ERROR_DISCONNECTED, "The Bluetooth connection is closed.");
            done(nullptr, &error);
            sd_bus_error_free(&error);
        }
    }
};

namespace {

int OnReply(sd_bus_message* m, void* userdata, sd_bus_error* /*error*/)
{
    CallSlot* call = static_cast<CallSlot*>(userdata);
    call->answered = true;
    if (sd_bus_message_is_method_error(m, nullptr)) {
        call->done(nullptr, sd_bus_message_get_error(m));
    } else {
        call->done(m, nullptr);
    }
    return 0;
}

}  // namespace

BluezConnection::~BluezConnection()
{
    Stop();
}

bool BluezConnection::Start(std::string& why)
{
    events_thread_ = std::thread([this] { RunEvents(); });
    bus_thread_ = std::thread([this] { RunBus(); });
    std::unique_lock<std::mutex> lock(posted_mutex_);
    start_cv_.wait(lock, [this] { return start_state_ != 0; });
    why = start_why_;
    return start_state_ > 0;
}

void BluezConnection::Stop()
{
    if (bus_thread_.joinable()) {
        Post([this] { sd_event_exit(event_, 0); });
        bus_thread_.join();
    }
    if (events_thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(events_mutex_);
            events_stop_ = true;
        }
        events_cv_.notify_all();
        events_thread_.join();
    }
}

bool BluezConnection::Post(std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(posted_mutex_);
    if (!bus_running_) {
        return false;
    }
    posted_.push_back(std::move(task));
    // Written under the lock: the bus thread closes the descriptor only after it stopped taking tasks.
    const uint64_t one = 1;
    if (write(wake_fd_, &one, sizeof(one)) < 0) {
        // The counter is already non-zero (EAGAIN): the loop wakes anyway.
    }
    return true;
}

void BluezConnection::RunPosted()
{
    uint64_t count = 0;
    if (read(wake_fd_, &count, sizeof(count)) < 0) {
        // Nothing to read: another wake-up took the count.
    }
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(posted_mutex_);
        tasks.swap(posted_);
    }
    for (std::function<void()>& task : tasks) {
        task();
    }
}

bool BluezConnection::OpenBus(std::string& why)
{
    int r = sd_bus_open_system(&bus_);
    if (r < 0) {
        why = std::string("no system bus (") + std::strerror(-r) + ")";
        return false;
    }
    sd_bus_set_method_call_timeout(bus_, kCallTimeoutUsec);
    r = sd_event_new(&event_);
    if (r >= 0) {
        r = sd_bus_attach_event(bus_, event_, SD_EVENT_PRIORITY_NORMAL);
    }
    wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (r >= 0 && wake_fd_ < 0) {
        r = -errno;
    }
    if (r >= 0) {
        r = sd_event_add_io(
            event_, nullptr, wake_fd_, EPOLLIN,
            [](sd_event_source*, int, uint32_t, void* userdata) {
                static_cast<BluezConnection*>(userdata)->RunPosted();
                return 0;
            },
            this);
    }
    if (r < 0) {
        why = std::string("cannot run the bus loop (") + std::strerror(-r) + ")";
        return false;
    }

    // The signals are subscribed before the tree is read, so that no change falls in between. The
    // senders are checked in HandleSignal.
    const char* const matches[] = {
        "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
        "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.bluez'",
        "type='signal',path='/',interface='org.freedesktop.DBus.ObjectManager',member='InterfacesAdded'",
        "type='signal',path='/',interface='org.freedesktop.DBus.ObjectManager',member='InterfacesRemoved'",
        "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
        "path_namespace='/org/bluez'",
        "type='signal',path='/org/freedesktop/DBus/Local',interface='org.freedesktop.DBus.Local',"
        "member='Disconnected'",
    };
    for (const char* match : matches) {
        r = sd_bus_add_match(bus_, nullptr, match, &BluezConnection::OnSignal, this);
        if (r < 0) {
            why = std::string("cannot subscribe to BlueZ's signals (") + std::strerror(-r) + ")";
            return false;
        }
    }

    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    r = sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetNameOwner", &error, &reply, "s", kService);
    const char* owner = nullptr;
    if (r >= 0) {
        r = sd_bus_message_read(reply, "s", &owner);
    }
    if (r < 0) {
        why = "no BlueZ service (org.bluez) on the system bus";
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        return false;
    }
    owner_ = owner;
    sd_bus_message_unref(reply);
    reply = nullptr;

    r = sd_bus_call_method(bus_, kService, "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", &error,
                           &reply, "");
    ObjectTree objects;
    if (r >= 0) {
        r = ReadManagedObjects(reply, objects);
    }
    sd_bus_message_unref(reply);
    if (r < 0) {
        why = std::string("cannot read BlueZ's objects (") +
              (sd_bus_error_is_set(&error) ? error.name : std::strerror(-r)) + ")";
        sd_bus_error_free(&error);
        return false;
    }
    for (auto& [path, interfaces] : objects) {
        ApplyAdded(path, std::move(interfaces));
    }
    return true;
}

void BluezConnection::RunBus()
{
    std::string why;
    const bool opened = OpenBus(why);
    {
        std::lock_guard<std::mutex> lock(posted_mutex_);
        start_state_ = opened ? 1 : -1;
        start_why_ = why;
        bus_running_ = opened;
    }
    start_cv_.notify_all();
    if (opened) {
        sd_event_loop(event_);
    }

    // Closing: tasks that came too late fail their operations, and so do the calls and waits in flight.
    std::deque<std::function<void()>> leftover;
    {
        std::lock_guard<std::mutex> lock(posted_mutex_);
        bus_running_ = false;
        leftover.swap(posted_);
    }
    closing_ = true;
    for (std::function<void()>& task : leftover) {
        task();
    }
    std::map<std::string, std::vector<std::shared_ptr<ServiceWaiter>>> waiters;
    waiters.swap(service_waiters_);
    for (auto& [path, list] : waiters) {
        for (const std::shared_ptr<ServiceWaiter>& waiter : list) {
            waiter->done(false);
        }
    }
    for (auto& [source, task] : timers_) {
        sd_event_source_unref(source);
    }
    timers_.clear();
    if (bus_ != nullptr) {
        bus_ = sd_bus_flush_close_unref(bus_);
    }
    if (event_ != nullptr) {
        event_ = sd_event_unref(event_);
    }
    if (wake_fd_ >= 0) {
        close(wake_fd_);
        wake_fd_ = -1;
    }
}

void BluezConnection::RunEvents()
{
    std::unique_lock<std::mutex> lock(events_mutex_);
    for (;;) {
        events_cv_.wait(lock, [this] { return events_stop_ || !events_.empty(); });
        if (events_.empty()) {
            return;
        }
        std::function<void()> event = std::move(events_.front());
        events_.pop_front();
        lock.unlock();
        try {
            event();
        } catch (...) {
            // A handler's failure ends that one event; the next is handled normally.
        }
        event = nullptr;
        lock.lock();
    }
}

void BluezConnection::Deliver(std::function<void()> event)
{
    {
        std::lock_guard<std::mutex> lock(events_mutex_);
        events_.push_back(std::move(event));
    }
    events_cv_.notify_all();
}

void BluezConnection::CallAsync(const std::string& path, const char* interface, const char* member,
                                const std::function<int(sd_bus_message*)>& append, ReplyHandler done,
                                uint64_t timeout_usec)
{
    int r = -ENOTCONN;
    if (!closing_ && bus_ != nullptr) {
        sd_bus_message* m = nullptr;
        r = sd_bus_message_new_method_call(bus_, &m, kService, path.c_str(), interface, member);
        if (r >= 0 && append) {
            r = append(m);
        }
        CallSlot* call = new CallSlot{std::move(done)};
        sd_bus_slot* slot = nullptr;
        if (r >= 0) {
            r = sd_bus_call_async(bus_, &slot, m, &OnReply, call, timeout_usec);
        }
        sd_bus_message_unref(m);
        if (r >= 0) {
            // The bus owns the slot from here; dropping it (after the reply, or on close) frees the call.
            sd_bus_slot_set_destroy_callback(slot, [](void* userdata) { delete static_cast<CallSlot*>(userdata); });
            sd_bus_slot_set_floating(slot, 1);
            sd_bus_slot_unref(slot);
            return;
        }
        done = std::move(call->done);
        call->answered = true;
        delete call;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_error_set_errno(&error, r);
    done(nullptr, &error);
    sd_bus_error_free(&error);
}

void BluezConnection::AddTimer(uint64_t usec, std::function<void()> task)
{
    sd_event_source* source = nullptr;
    const int r = sd_event_add_time_relative(
        event_, &source, CLOCK_MONOTONIC, usec, 0,
        [](sd_event_source* fired, uint64_t, void* userdata) {
            BluezConnection* self = static_cast<BluezConnection*>(userdata);
            auto it = self->timers_.find(fired);
            if (it != self->timers_.end()) {
                std::function<void()> task = std::move(it->second);
                self->timers_.erase(it);
                sd_event_source_unref(fired);
                task();
            }
            return 0;
        },
        this);
    if (r >= 0) {
        timers_.emplace(source, std::move(task));
    }
}

void BluezConnection::WaitForServices(const std::string& device_path, std::function<void(bool)> done)
{
    auto waiter = std::make_shared<ServiceWaiter>(ServiceWaiter{std::move(done)});
    service_waiters_[device_path].push_back(waiter);
    std::weak_ptr<ServiceWaiter> weak = waiter;
    AddTimer(kCallTimeoutUsec, [this, device_path, weak] {
        std::shared_ptr<ServiceWaiter> late = weak.lock();
        auto it = service_waiters_.find(device_path);
        if (!late || it == service_waiters_.end()) {
            return;
        }
        auto& list = it->second;
        for (auto entry = list.begin(); entry != list.end(); ++entry) {
            if (*entry == late) {
                list.erase(entry);
                late->done(false);
                return;
            }
        }
    });
}

void BluezConnection::FinishServiceWaiters(const std::string& device_path, bool resolved)
{
    auto it = service_waiters_.find(device_path);
    if (it == service_waiters_.end()) {
        return;
    }
    std::vector<std::shared_ptr<ServiceWaiter>> list = std::move(it->second);
    service_waiters_.erase(it);
    for (const std::shared_ptr<ServiceWaiter>& waiter : list) {
        waiter->done(resolved);
    }
}

int BluezConnection::OnSignal(sd_bus_message* m, void* userdata, sd_bus_error* /*error*/)
{
    static_cast<BluezConnection*>(userdata)->HandleSignal(m);
    return 0;
}

void BluezConnection::HandleSignal(sd_bus_message* m)
{
    const std::string interface = sd_bus_message_get_interface(m) != nullptr ? sd_bus_message_get_interface(m) : "";
    const std::string member = sd_bus_message_get_member(m) != nullptr ? sd_bus_message_get_member(m) : "";
    const char* sender = sd_bus_message_get_sender(m);
    const char* path = sd_bus_message_get_path(m);

    // The bus daemon refuses this interface from peers: only sd-bus itself raises it.
    if (interface == "org.freedesktop.DBus.Local") {
        if (member == "Disconnected") {
            HandleOwnerChange("");  // the bus went away, and BlueZ's objects with it
        }
        return;
    }
    if (interface == "org.freedesktop.DBus") {
        const char* name = nullptr;
        const char* before = nullptr;
        const char* now = nullptr;
        if (sender != nullptr && std::strcmp(sender, "org.freedesktop.DBus") == 0 &&
            sd_bus_message_read(m, "sss", &name, &before, &now) >= 0 && std::strcmp(name, kService) == 0) {
            HandleOwnerChange(now);
        }
        return;
    }
    // Only BlueZ itself speaks for BlueZ's objects.
    if (owner_.empty() || sender == nullptr || owner_ != sender || path == nullptr) {
        return;
    }
    if (member == "InterfacesAdded") {
        const char* object = nullptr;
        InterfaceMap interfaces;
        if (sd_bus_message_read_basic(m, 'o', &object) >= 0 && ReadInterfaces(m, interfaces) >= 0) {
            ApplyAdded(object, std::move(interfaces));
        }
    } else if (member == "InterfacesRemoved") {
        const char* object = nullptr;
        std::vector<std::string> interfaces;
        if (sd_bus_message_read_basic(m, 'o', &object) >= 0 && ReadStrings(m, interfaces) >= 0) {
            ApplyRemoved(object, interfaces);
        }
    } else if (member == "PropertiesChanged") {
        const char* changed_interface = nullptr;
        PropertyMap changed;
        std::vector<std::string> invalidated;
        if (sd_bus_message_read_basic(m, 's', &changed_interface) >= 0 && ReadProperties(m, changed) >= 0 &&
            ReadStrings(m, invalidated) >= 0) {
            ApplyChanged(path, changed_interface, changed, invalidated);
        }
    }
}

void BluezConnection::HandleOwnerChange(const std::string& owner)
{
    if (!owner_.empty()) {
        std::vector<std::pair<std::string, std::vector<std::string>>> objects;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const auto& [path, interfaces] : tree) {
                std::vector<std::string> names;
                for (const auto& entry : interfaces) {
                    names.push_back(entry.first);
                }
                objects.emplace_back(path, std::move(names));
            }
        }
        for (const auto& [path, names] : objects) {
            ApplyRemoved(path, names);
        }
    }
    owner_ = owner;
    if (owner_.empty()) {
        return;
    }
    // BlueZ came back: read its objects again.
    CallAsync("/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", {},
              [this](sd_bus_message* reply, const sd_bus_error* error) {
                  ObjectTree objects;
                  if (error != nullptr || ReadManagedObjects(reply, objects) < 0) {
                      return;
                  }
                  for (auto& [path, interfaces] : objects) {
                      ApplyAdded(path, std::move(interfaces));
                  }
              });
}

void BluezConnection::ApplyAdded(const std::string& path, InterfaceMap interfaces)
{
    std::vector<std::function<void()>> events;
    {
        std::lock_guard<std::mutex> lock(mutex);
        InterfaceMap& object = tree[path];
        bool device_added = false;
        for (auto& [name, properties] : interfaces) {
            if (name.rfind("org.bluez.", 0) != 0) {
                continue;
            }
            PropertyMap& target = object[name];
            for (auto& [property, value] : properties) {
                target[property] = std::move(value);
            }
            device_added = device_added || name == kDeviceInterface;
        }
        if (object.empty()) {
            tree.erase(path);
        }
        if (device_added) {
            CollectAdvertisement(path, events);
        }
    }
    for (std::function<void()>& event : events) {
        Deliver(std::move(event));
    }
}

void BluezConnection::ApplyRemoved(const std::string& path, const std::vector<std::string>& interfaces)
{
    std::vector<std::function<void()>> events;
    bool device_gone = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto object = tree.find(path);
        if (object == tree.end()) {
            return;
        }
        bool was_connected = false;
        for (const std::string& name : interfaces) {
            if (name == kAdapterInterface) {
                for (auto& [id, watcher] : watchers) {
                    if (watcher.started && watcher.adapter_path == path) {
                        CollectWatcherStop(watcher, events);
                    }
                }
            } else if (name == kDeviceInterface) {
                auto device = object->second.find(name);
                if (device != object->second.end()) {
                    was_connected = GetBool(device->second, "Connected").value_or(false);
                    device_gone = true;
                }
            }
            object->second.erase(name);
        }
        if (object->second.empty()) {
            tree.erase(object);
        }
        if (device_gone && was_connected) {
            CollectLinkChange(path, false, events);
        }
    }
    if (device_gone) {
        FinishServiceWaiters(path, false);
    }
    for (std::function<void()>& event : events) {
        Deliver(std::move(event));
    }
}

void BluezConnection::ApplyChanged(const std::string& path, const std::string& interface, const PropertyMap& changed,
                                   const std::vector<std::string>& invalidated)
{
    std::vector<std::function<void()>> events;
    std::optional<bool> services_resolved;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto object = tree.find(path);
        if (object == tree.end()) {
            return;
        }
        auto found = object->second.find(interface);
        if (found == object->second.end()) {
            return;
        }
        PropertyMap& properties = found->second;
        const bool was_connected = GetBool(properties, "Connected").value_or(false);
        for (const auto& [name, value] : changed) {
            properties[name] = value;
        }
        for (const std::string& name : invalidated) {
            properties.erase(name);
        }

        if (interface == kDeviceInterface) {
            bool advertised = false;
            for (const auto& entry : changed) {
                advertised = advertised || IsAdvertisedProperty(entry.first);
            }
            if (advertised) {
                CollectAdvertisement(path, events);
            }
            const bool connected = GetBool(properties, "Connected").value_or(false);
            if (connected != was_connected) {
                CollectLinkChange(path, connected, events);
                if (!connected) {
                    services_resolved = false;
                }
            }
            if (connected && changed.count("ServicesResolved") != 0 &&
                GetBool(properties, "ServicesResolved").value_or(false)) {
                services_resolved = true;
            }
        } else if (interface == kAdapterInterface) {
            if (changed.count("Powered") != 0 && !GetBool(properties, "Powered").value_or(false)) {
                for (auto& [id, watcher] : watchers) {
                    if (watcher.started && watcher.adapter_path == path) {
                        CollectWatcherStop(watcher, events);
                    }
                }
            }
        } else if (interface == kGattCharacteristicInterface) {
            auto value = changed.find("Value");
            if (value != changed.end() && std::holds_alternative<ByteVector>(value->second)) {
                const Buffer bytes = std::get<ByteVector>(value->second);
                for (auto& [id, characteristic] : characteristics) {
                    if (characteristic.path != path) {
                        continue;
                    }
                    for (auto& [token, handler] : characteristic.value_changed) {
                        events.push_back([handler = handler, bytes] { handler(bytes); });
                    }
                }
            }
        }
    }
    if (services_resolved) {
        FinishServiceWaiters(path, *services_resolved);
    }
    for (std::function<void()>& event : events) {
        Deliver(std::move(event));
    }
}

void BluezConnection::CollectAdvertisement(const std::string& device_path, std::vector<std::function<void()>>& events)
{
    const PropertyMap* device = FindInterface(tree, device_path, kDeviceInterface);
    if (device == nullptr) {
        return;
    }
    const std::optional<AdvertisementReceivedEventArgs> args = AdvertisementFromDevice(*device);
    if (!args) {
        return;
    }
    for (auto& [id, watcher] : watchers) {
        if (!watcher.started || !IsBelow(device_path, watcher.adapter_path)) {
            continue;
        }
        for (auto& [token, handler] : watcher.received) {
            events.push_back([handler = handler, args = *args] { handler(args); });
        }
    }
}

void BluezConnection::CollectLinkChange(const std::string& device_path, bool connected,
                                        std::vector<std::function<void()>>& events)
{
    for (auto& [id, device] : devices) {
        if (device.path != device_path) {
            continue;
        }
        for (auto& [token, handler] : device.status_changed) {
            events.push_back(handler);
        }
    }
    if (!connected) {
        // Subscriptions end with the link; a new link subscribes again on new characteristic objects.
        for (auto& [id, characteristic] : characteristics) {
            if (IsBelow(characteristic.path, device_path)) {
                characteristic.value_changed.clear();
            }
        }
    }
}

void BluezConnection::CollectWatcherStop(WatcherState& watcher, std::vector<std::function<void()>>& events)
{
    watcher.started = false;
    for (auto& [token, handler] : watcher.stopped) {
        events.push_back(handler);
    }
}

void BluezConnection::RaiseStopped(int64_t watcher_id)
{
    std::vector<std::function<void()>> events;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = watchers.find(watcher_id);
        if (it == watchers.end()) {
            return;
        }
        for (auto& [token, handler] : it->second.stopped) {
            events.push_back(handler);
        }
    }
    for (std::function<void()>& event : events) {
        Deliver(std::move(event));
    }
}

// ---- platform objects ----------------------------------------------------------------------------

namespace {

class BluezAdapter final : public BluetoothAdapter
{
public:
    explicit BluezAdapter(uint64_t address) : address_(address) {}
    uint64_t BluetoothAddress() override { return address_; }

private:
    uint64_t address_;
};

class BluezWatcher final : public BluetoothLEAdvertisementWatcher
{
public:
    BluezWatcher(std::shared_ptr<BluezConnection> connection, std::string adapter_path)
        : connection_(std::move(connection)), adapter_path_(std::move(adapter_path)), id_(connection_->NextId())
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        connection_->watchers[id_].adapter_path = adapter_path_;
    }

    ~BluezWatcher() override
    {
        bool started = false;
        {
            std::lock_guard<std::mutex> lock(connection_->mutex);
            auto it = connection_->watchers.find(id_);
            started = it != connection_->watchers.end() && it->second.started;
            connection_->watchers.erase(id_);
        }
        // BlueZ keeps one discovery per client: a watcher dropped while scanning ends its discovery so
        // that the next watcher can start one.
        if (started) {
            std::shared_ptr<BluezConnection> connection = connection_;
            const std::string path = adapter_path_;
            connection->Post([connection, path] {
                connection->CallAsync(path, kAdapterInterface, "StopDiscovery", {},
                                      [](sd_bus_message*, const sd_bus_error*) {});
            });
        }
    }

    // BlueZ's LE discovery always scans actively.
    void ScanningMode(BluetoothLEScanningMode) override {}

    void Start() override
    {
        auto operation = Pending<bool>();
        std::shared_ptr<BluezConnection> connection = connection_;
        const std::string path = adapter_path_;
        const int64_t id = id_;
        connection->PostOperation(operation, [connection, operation, path, id] {
            connection->CallAsync(
                path, kAdapterInterface, "SetDiscoveryFilter",
                [](sd_bus_message* m) { return sd_bus_message_append(m, "a{sv}", 1, "Transport", "s", "le"); },
                [connection, operation, path, id](sd_bus_message*, const sd_bus_error* error) {
                    if (error != nullptr) {
                        operation->Fail(ToError(error, -EIO));
                        return;
                    }
                    connection->CallAsync(
                        path, kAdapterInterface, "StartDiscovery", {},
                        [connection, operation, id](sd_bus_message*, const sd_bus_error* error) {
                            // A discovery this client already runs counts as started.
                            if (error != nullptr && !ErrorIs(error, "org.bluez.Error.InProgress")) {
                                operation->Fail(ToError(error, -EIO));
                                return;
                            }
                            {
                                std::lock_guard<std::mutex> lock(connection->mutex);
                                auto it = connection->watchers.find(id);
                                if (it != connection->watchers.end()) {
                                    it->second.started = true;
                                }
                            }
                            operation->Complete(true);
                        });
                });
        });
        Wait(operation);
    }

    void Stop() override
    {
        auto operation = Pending<bool>();
        std::shared_ptr<BluezConnection> connection = connection_;
        const std::string path = adapter_path_;
        const int64_t id = id_;
        connection->PostOperation(operation, [connection, operation, path, id] {
            bool started = false;
            {
                std::lock_guard<std::mutex> lock(connection->mutex);
                auto it = connection->watchers.find(id);
                if (it != connection->watchers.end() && it->second.started) {
                    started = true;
                    it->second.started = false;
                }
            }
            if (!started) {
                operation->Complete(true);
                return;
            }
            connection->CallAsync(path, kAdapterInterface, "StopDiscovery", {},
                                  [connection, operation, id](sd_bus_message*, const sd_bus_error*) {
                                      // Whatever BlueZ answers, this watcher takes no more advertisements.
                                      connection->RaiseStopped(id);
                                      operation->Complete(true);
                                  });
        });
        Wait(operation);
    }

    EventToken Received(std::function<void(const AdvertisementReceivedEventArgs&)> handler) override
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        const EventToken token = connection_->NextToken();
        connection_->watchers[id_].received[token] = std::move(handler);
        return token;
    }

    void RemoveReceived(EventToken token) override
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        connection_->watchers[id_].received.erase(token);
    }

    EventToken Stopped(std::function<void()> handler) override
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        const EventToken token = connection_->NextToken();
        connection_->watchers[id_].stopped[token] = std::move(handler);
        return token;
    }

    void RemoveStopped(EventToken token) override
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        connection_->watchers[id_].stopped.erase(token);
    }

private:
    std::shared_ptr<BluezConnection> connection_;
    const std::string adapter_path_;
    const int64_t id_;
};

class BluezDescriptor final : public GattDescriptor
{
public:
    explicit BluezDescriptor(Guid uuid) : uuid_(uuid) {}
    Guid Uuid() override { return uuid_; }

private:
    Guid uuid_;
};

class BluezCharacteristic final : public GattCharacteristic
{
public:
    BluezCharacteristic(std::shared_ptr<BluezConnection> connection, std::string path, Guid uuid, uint32_t properties)
        : connection_(std::move(connection)), path_(std::move(path)), uuid_(uuid), properties_(properties),
          id_(connection_->NextId())
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        connection_->characteristics[id_].path = path_;
    }

    ~BluezCharacteristic() override
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        connection_->characteristics.erase(id_);
    }

    Guid Uuid() override { return uuid_; }
    uint32_t CharacteristicProperties() override { return properties_; }

    Async<GattDescriptorsResult> GetDescriptorsAsync(BluetoothCacheMode) override
    {
        GattDescriptorsResult result;
        std::lock_guard<std::mutex> lock(connection_->mutex);
        result.Status = connection_->tree.count(path_) != 0 ? GattCommunicationStatus::Success
                                                            : GattCommunicationStatus::Unreachable;
        for (const auto& [path, interfaces] : connection_->tree) {
            const PropertyMap* descriptor = FindInterface(connection_->tree, path, kGattDescriptorInterface);
            if (descriptor == nullptr || !IsBelow(path, path_)) {
                continue;
            }
            if (const std::optional<Guid> uuid = ParseUuid(GetString(*descriptor, "UUID").value_or(""))) {
                result.Descriptors.push_back(std::make_shared<BluezDescriptor>(*uuid));
            }
        }
        return Completed(result);
    }

    Async<GattCommunicationStatus> WriteValueAsync(const Buffer& value, GattWriteOption option) override
    {
        auto operation = Pending<GattCommunicationStatus>();
        std::shared_ptr<BluezConnection> connection = connection_;
        const std::string path = path_;
        const char* type = option == GattWriteOption::WriteWithResponse ? "request" : "command";
        connection->PostOperation(operation, [connection, operation, path, value, type] {
            connection->CallAsync(
                path, kGattCharacteristicInterface, "WriteValue",
                [&value, type](sd_bus_message* m) {
                    int r = sd_bus_message_append_array(m, 'y', value.data(), value.size());
                    return r < 0 ? r : sd_bus_message_append(m, "a{sv}", 1, "type", "s", type);
                },
                [operation](sd_bus_message*, const sd_bus_error* error) { operation->Complete(StatusOf(error)); });
        });
        return operation;
    }

    Async<GattCommunicationStatus> WriteClientCharacteristicConfigurationDescriptorWithResultAsync(
        GattClientCharacteristicConfigurationDescriptorValue value) override
    {
        auto operation = Pending<GattCommunicationStatus>();
        std::shared_ptr<BluezConnection> connection = connection_;
        const std::string path = path_;
        const char* method =
            value == GattClientCharacteristicConfigurationDescriptorValue::None ? "StopNotify" : "StartNotify";
        connection->PostOperation(operation, [connection, operation, path, method] {
            connection->CallAsync(
                path, kGattCharacteristicInterface, method, {},
                [connection, operation, path](sd_bus_message*, const sd_bus_error* error) {
                    // BlueZ refuses a second StartNotify of the same client while the first still holds.
                    if (error != nullptr && ErrorIs(error, "org.bluez.Error.InProgress")) {
                        std::lock_guard<std::mutex> lock(connection->mutex);
                        const PropertyMap* properties =
                            FindInterface(connection->tree, path, kGattCharacteristicInterface);
                        if (properties != nullptr && GetBool(*properties, "Notifying").value_or(false)) {
                            error = nullptr;
                        }
                    }
                    operation->Complete(StatusOf(error));
                });
        });
        return operation;
    }

    EventToken ValueChanged(std::function<void(const Buffer&)> handler) override
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        const EventToken token = connection_->NextToken();
        connection_->characteristics[id_].value_changed[token] = std::move(handler);
        return token;
    }

    void RemoveValueChanged(EventToken token) override
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        connection_->characteristics[id_].value_changed.erase(token);
    }

private:
    std::shared_ptr<BluezConnection> connection_;
    const std::string path_;
    const Guid uuid_;
    const uint32_t properties_;
    const int64_t id_;
};

class BluezService final : public GattDeviceService
{
public:
    BluezService(std::shared_ptr<BluezConnection> connection, std::string path, Guid uuid)
        : connection_(std::move(connection)), path_(std::move(path)), uuid_(uuid)
    {
    }

    Guid Uuid() override { return uuid_; }

    Async<GattCharacteristicsResult> GetCharacteristicsAsync(BluetoothCacheMode) override
    {
        GattCharacteristicsResult result;
        struct Found
        {
            std::string path;
            Guid uuid;
            uint32_t properties;
        };
        std::vector<Found> found;
        {
            std::lock_guard<std::mutex> lock(connection_->mutex);
            result.Status = connection_->tree.count(path_) != 0 ? GattCommunicationStatus::Success
                                                                : GattCommunicationStatus::Unreachable;
            for (const auto& [path, interfaces] : connection_->tree) {
                const PropertyMap* characteristic =
                    FindInterface(connection_->tree, path, kGattCharacteristicInterface);
                if (characteristic == nullptr || !IsBelow(path, path_)) {
                    continue;
                }
                if (const std::optional<Guid> uuid = ParseUuid(GetString(*characteristic, "UUID").value_or(""))) {
                    found.push_back(
                        Found{path, *uuid, CharacteristicPropertyBits(GetStrings(*characteristic, "Flags"))});
                }
            }
        }
        // Made without the lock: a characteristic object registers itself under it.
        for (const Found& entry : found) {
            result.Characteristics.push_back(
                std::make_shared<BluezCharacteristic>(connection_, entry.path, entry.uuid, entry.properties));
        }
        return Completed(result);
    }

private:
    std::shared_ptr<BluezConnection> connection_;
    const std::string path_;
    const Guid uuid_;
};

// The device's services as the tree has them, in path order (BlueZ numbers them by handle).
GattDeviceServicesResult ServicesOf(const std::shared_ptr<BluezConnection>& connection, const std::string& device_path)
{
    GattDeviceServicesResult result;
    result.Status = GattCommunicationStatus::Success;
    std::lock_guard<std::mutex> lock(connection->mutex);
    for (const auto& [path, interfaces] : connection->tree) {
        const PropertyMap* service = FindInterface(connection->tree, path, kGattServiceInterface);
        if (service == nullptr || !IsBelow(path, device_path)) {
            continue;
        }
        if (const std::optional<Guid> uuid = ParseUuid(GetString(*service, "UUID").value_or(""))) {
            result.Services.push_back(std::make_shared<BluezService>(connection, path, *uuid));
        }
    }
    return result;
}

class BluezDevice final : public BluetoothLEDevice
{
public:
    BluezDevice(std::shared_ptr<BluezConnection> connection, std::string path)
        : connection_(std::move(connection)), path_(std::move(path)), id_(connection_->NextId())
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        connection_->devices[id_].path = path_;
    }

    ~BluezDevice() override
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        connection_->devices.erase(id_);
    }

    BluetoothConnectionStatus ConnectionStatus() override
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        const PropertyMap* device = FindInterface(connection_->tree, path_, kDeviceInterface);
        return device != nullptr && GetBool(*device, "Connected").value_or(false)
                   ? BluetoothConnectionStatus::Connected
                   : BluetoothConnectionStatus::Disconnected;
    }

    // Brings the link up when it is down (the way the platform's service listing does), then waits until
    // BlueZ has resolved the device's services.
    Async<GattDeviceServicesResult> GetGattServicesAsync(BluetoothCacheMode) override
    {
        auto operation = Pending<GattDeviceServicesResult>();
        std::shared_ptr<BluezConnection> connection = connection_;
        const std::string path = path_;
        connection->PostOperation(operation, [connection, operation, path] {
            auto finish = [connection, operation, path](bool resolved) {
                if (resolved) {
                    operation->Complete(ServicesOf(connection, path));
                } else {
                    GattDeviceServicesResult unreachable;
                    unreachable.Status = GattCommunicationStatus::Unreachable;
                    operation->Complete(unreachable);
                }
            };
            bool present = false;
            bool connected = false;
            bool resolved = false;
            {
                std::lock_guard<std::mutex> lock(connection->mutex);
                if (const PropertyMap* device = FindInterface(connection->tree, path, kDeviceInterface)) {
                    present = true;
                    connected = GetBool(*device, "Connected").value_or(false);
                    resolved = GetBool(*device, "ServicesResolved").value_or(false);
                }
            }
            if (!present) {
                finish(false);
            } else if (connected && resolved) {
                finish(true);
            } else if (connected) {
                connection->WaitForServices(path, finish);
            } else {
                connection->CallAsync(
                    path, kDeviceInterface, "Connect", {},
                    [connection, path, finish](sd_bus_message*, const sd_bus_error* error) {
                        if (error != nullptr && !ErrorIs(error, "org.bluez.Error.AlreadyConnected")) {
                            finish(false);
                            return;
                        }
                        bool resolved_now = false;
                        {
                            std::lock_guard<std::mutex> lock(connection->mutex);
                            if (const PropertyMap* device = FindInterface(connection->tree, path, kDeviceInterface)) {
                                resolved_now = GetBool(*device, "Connected").value_or(false) &&
                                               GetBool(*device, "ServicesResolved").value_or(false);
                            }
                        }
                        if (resolved_now) {
                            finish(true);
                        } else {
                            connection->WaitForServices(path, finish);
                        }
                    });
            }
        });
        return operation;
    }

    EventToken ConnectionStatusChanged(std::function<void()> handler) override
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        const EventToken token = connection_->NextToken();
        connection_->devices[id_].status_changed[token] = std::move(handler);
        return token;
    }

    void RemoveConnectionStatusChanged(EventToken token) override
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        connection_->devices[id_].status_changed.erase(token);
    }

private:
    std::shared_ptr<BluezConnection> connection_;
    const std::string path_;
    const int64_t id_;
};

}  // namespace

// ---- the platform ----------------------------------------------------------------------------------

std::unique_ptr<BluezPlatform> BluezPlatform::Connect(std::string& why)
{
    auto connection = std::make_shared<BluezConnection>();
    if (!connection->Start(why)) {
        connection->Stop();
        return nullptr;
    }
    return std::unique_ptr<BluezPlatform>(new BluezPlatform(std::move(connection)));
}

BluezPlatform::BluezPlatform(std::shared_ptr<BluezConnection> connection) : connection_(std::move(connection)) {}

BluezPlatform::~BluezPlatform()
{
    connection_->Stop();
}

Async<std::vector<Radio>> BluezPlatform::GetRadiosAsync()
{
    std::vector<Radio> radios;
    std::lock_guard<std::mutex> lock(connection_->mutex);
    for (const auto& [path, interfaces] : connection_->tree) {
        if (const PropertyMap* adapter = FindInterface(connection_->tree, path, kAdapterInterface)) {
            const bool powered = GetBool(*adapter, "Powered").value_or(false);
            radios.push_back(Radio{RadioKind::Bluetooth, powered ? RadioState::On : RadioState::Off});
        }
    }
    return Completed(radios);
}

Async<std::vector<String>> BluezPlatform::FindAllAdaptersAsync()
{
    std::vector<String> ids;
    std::lock_guard<std::mutex> lock(connection_->mutex);
    for (const auto& [path, interfaces] : connection_->tree) {
        if (interfaces.count(kAdapterInterface) != 0) {
            ids.push_back(from_utf8(path));
        }
    }
    return Completed(ids);
}

Async<std::shared_ptr<BluetoothAdapter>> BluezPlatform::BluetoothAdapterFromIdAsync(const String& id)
{
    std::lock_guard<std::mutex> lock(connection_->mutex);
    const PropertyMap* adapter = FindInterface(connection_->tree, to_utf8(id), kAdapterInterface);
    if (adapter == nullptr) {
        return Completed<std::shared_ptr<BluetoothAdapter>>(nullptr);
    }
    const uint64_t address = ParseAddress(GetString(*adapter, "Address").value_or("")).value_or(0);
    return Completed<std::shared_ptr<BluetoothAdapter>>(std::make_shared<BluezAdapter>(address));
}

Async<String> BluezPlatform::DeviceNameFromIdAsync(const String& id)
{
    const std::string path = to_utf8(id);
    std::lock_guard<std::mutex> lock(connection_->mutex);
    if (FindInterface(connection_->tree, path, kAdapterInterface) == nullptr) {
        return Failed<String>(kErrorDeviceNotAvailable, u"The device is not available.");
    }
    return Completed(from_utf8(LastPathElement(path)));
}

std::shared_ptr<BluetoothLEAdvertisementWatcher> BluezPlatform::CreateAdvertisementWatcher(const String& adapter_id)
{
    return std::make_shared<BluezWatcher>(connection_, to_utf8(adapter_id));
}

Async<std::shared_ptr<BluetoothLEDevice>> BluezPlatform::FromBluetoothAddressAsync(uint64_t address)
{
    std::string found;
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        for (const auto& [path, interfaces] : connection_->tree) {
            const PropertyMap* device = FindInterface(connection_->tree, path, kDeviceInterface);
            if (device != nullptr && ParseAddress(GetString(*device, "Address").value_or("")) == address) {
                found = path;
                break;
            }
        }
    }
    if (found.empty()) {
        return Completed<std::shared_ptr<BluetoothLEDevice>>(nullptr);
    }
    // Made without the lock: the device object registers itself under it.
    return Completed<std::shared_ptr<BluetoothLEDevice>>(std::make_shared<BluezDevice>(connection_, found));
}

ApartmentType BluezPlatform::GetApartmentType()
{
    return ApartmentType::None;
}

void BluezPlatform::Uninitialize() {}

void BluezPlatform::InitializeMultithreaded() {}

}  // namespace SimpleBLE::Bluez
