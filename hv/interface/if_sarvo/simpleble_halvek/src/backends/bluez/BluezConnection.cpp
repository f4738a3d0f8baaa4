/*
 * Keeps a live copy of BlueZ's D-Bus objects and turns their changes into handler calls, using two
 * threads. The bus thread owns the sd-bus connection and its event loop: it runs posted tasks,
 * sends asynchronous calls and applies signals to the tree. Each change collects its events under
 * the shared mutex and delivers them after releasing it. The events thread then runs them one at a
 * time, so a slow handler does not hold up the bus. Post accepts work only after a successful
 * start, and Stop ends the bus thread before the events thread.
 */
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/bluez/BluezConnection.h"

#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/bluez/BluezMessages.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace SimpleBLE::Bluez
{

using namespace Platform;

// A D-Bus error as the platform's failure: the negative errno that sd-bus maps the error to, and the
// error's name and text.
Error ToError(const sd_bus_error* error, int fallback)
{
    int code = fallback;
    // strerror wants a positive number, so either sign of fallback is accepted here: -107 and 107
    // both give the text for ENOTCONN on Linux. An error that is set replaces both code and text
    // below.
    std::string text = std::strerror(fallback < 0 ? -fallback : fallback);
    if (error != nullptr && sd_bus_error_is_set(error))
    {
        code = -sd_bus_error_get_errno(error);
        text = std::string(error->name) + ": " + (error->message != nullptr ? error->message : "");
    }
    return Error(code, from_utf8(text));
}

bool ErrorIs(const sd_bus_error* error, const char* name)
{
    return error != nullptr && sd_bus_error_has_name(error, name);
}

// Maps a call's error to a GATT status. A null error is success, and a name not listed here, such
// as org.bluez.Error.Failed, ends up as ProtocolError. The Disconnected error that ~CallSlot makes
// up counts as Unreachable.
GattCommunicationStatus StatusOf(const sd_bus_error* error)
{
    if (error == nullptr)
    {
        return GattCommunicationStatus::Success;
    }
    if (ErrorIs(error, "org.bluez.Error.NotPermitted") || ErrorIs(error, "org.bluez.Error.NotAuthorized"))
    {
        return GattCommunicationStatus::AccessDenied;
    }
    if (ErrorIs(error, "org.bluez.Error.NotConnected") || ErrorIs(error, SD_BUS_ERROR_NO_REPLY) ||
        ErrorIs(error, SD_BUS_ERROR_UNKNOWN_OBJECT) || ErrorIs(error, SD_BUS_ERROR_DISCONNECTED) ||
        ErrorIs(error, SD_BUS_ERROR_SERVICE_UNKNOWN))
    {
        return GattCommunicationStatus::Unreachable;
    }
    return GattCommunicationStatus::ProtocolError;
}

// The handler of one call in flight. A call that never got its reply (the bus closed first) fails when
// the bus drops it, so that nobody waits for it longer than needed.
struct CallSlot
{
    ReplyHandler done;
    bool answered = false;

    ~CallSlot()
    {
        // Runs when the slot is dropped. The answered flag keeps done to one call: it is set when
        // a reply came or when CallAsync reports the failure itself.
        if (!answered && done)
        {
            sd_bus_error error = SD_BUS_ERROR_NULL;
            sd_bus_error_set(&error, SD_BUS_ERROR_DISCONNECTED, "The Bluetooth connection is closed.");
            done(nullptr, &error);
            sd_bus_error_free(&error);
        }
    }
};

namespace
{

int OnReply(sd_bus_message* m, void* userdata, sd_bus_error* /*error*/)
{
    CallSlot* call = static_cast<CallSlot*>(userdata);
    // Set before the handler runs, so that the destructor, which follows when the bus drops the
    // slot, does not report a second result.
    call->answered = true;
    if (sd_bus_message_is_method_error(m, nullptr))
    {
        // The error belongs to the message m, so a handler that needs it later must copy it.
        call->done(nullptr, sd_bus_message_get_error(m));
    }
    else
    {
        call->done(m, nullptr);
    }
    return 0;
}

}  // namespace

BluezConnection::~BluezConnection()
{
    Stop();
}

// Blocks until the bus thread has either opened the bus and read the object tree or failed. On
// failure both threads still have to be joined, which Stop or the destructor does.
bool BluezConnection::Start(std::string& why)
{
    events_thread_ = std::thread([this] { RunEvents(); });
    bus_thread_ = std::thread([this] { RunBus(); });
    std::unique_lock<std::mutex> lock(posted_mutex_);
    // start_state_ is 0 while opening, 1 after success and -1 after failure.
    start_cv_.wait(lock, [this] { return start_state_ != 0; });
    why = start_why_;
    return start_state_ > 0;
}

// Must not run on the bus or the events thread, since a thread cannot join itself. A second call
// finds nothing joinable and does nothing.
void BluezConnection::Stop()
{
    if (bus_thread_.joinable())
    {
        // The loop is ended from its own thread because sd-event objects are not thread-safe. If
        // the bus never opened, Post refuses the task and the thread is already on its way out.
        Post([this] { sd_event_exit(event_, 0); });
        bus_thread_.join();
    }
    if (events_thread_.joinable())
    {
        {
            // The bus thread is finished by now, so the events it delivered while closing are
            // already queued and still get handled before the join returns.
            std::lock_guard<std::mutex> lock(events_mutex_);
            events_stop_ = true;
        }
        events_cv_.notify_all();
        events_thread_.join();
    }
}

// Hands a task to the bus thread from any thread. True means that the task will run, at the latest
// while the bus closes; false means that it was dropped without being called, so the caller must
// report the failure.
bool BluezConnection::Post(std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(posted_mutex_);
    if (!bus_running_)
    {
        return false;
    }
    posted_.push_back(std::move(task));
    // Written under the lock: the bus thread closes the descriptor only after it stopped taking tasks.
    const uint64_t one = 1;
    if (write(wake_fd_, &one, sizeof(one)) < 0)
    {
        // The counter is already non-zero (EAGAIN): the loop wakes anyway.
    }
    return true;
}

void BluezConnection::RunPosted()
{
    uint64_t count = 0;
    // The counter is reset before the queue is taken. In the reverse order, a task posted between
    // the two steps would have its wake-up swallowed and would sit in the queue until the next
    // Post. Three quick posts may need just one read: the whole queue is taken at once.
    if (read(wake_fd_, &count, sizeof(count)) < 0)
    {
        // Nothing to read: another wake-up took the count.
    }
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(posted_mutex_);
        // Swapped out so that the tasks run without the lock and may call Post themselves; such a
        // task runs in a later round of the loop.
        tasks.swap(posted_);
    }
    for (std::function<void()>& task : tasks)
    {
        task();
    }
}

// Runs on the bus thread before the loop starts, so the calls here may block. It returns early on
// failure without cleaning up: RunBus releases whatever was opened.
bool BluezConnection::OpenBus(std::string& why)
{
    int r = sd_bus_open_system(&bus_);
    if (r < 0)
    {
        why = std::string("no system bus (") + std::strerror(-r) + ")";
        return false;
    }
    // Applies to calls that give no timeout of their own, including the blocking ones below.
    sd_bus_set_method_call_timeout(bus_, kCallTimeoutUsec);
    r = sd_event_new(&event_);
    if (r >= 0)
    {
        r = sd_bus_attach_event(bus_, event_, SD_EVENT_PRIORITY_NORMAL);
    }
    wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (r >= 0 && wake_fd_ < 0)
    {
        r = -errno;
    }
    if (r >= 0)
    {
        // No source pointer is kept, so the loop owns this source and frees it together with
        // itself.
        r = sd_event_add_io(
            event_, nullptr, wake_fd_, EPOLLIN,
            [](sd_event_source*, int, uint32_t, void* userdata)
            {
                static_cast<BluezConnection*>(userdata)->RunPosted();
                return 0;
            },
            this);
    }
    if (r < 0)
    {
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
    for (const char* match : matches)
    {
        // Signals that arrive during the remaining blocking calls are queued by sd-bus and reach
        // OnSignal once the loop runs, after the tree has been filled.
        r = sd_bus_add_match(bus_, nullptr, match, &BluezConnection::OnSignal, this);
        if (r < 0)
        {
            why = std::string("cannot subscribe to BlueZ's signals (") + std::strerror(-r) + ")";
            return false;
        }
    }

    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // Asks for the unique name behind org.bluez, for example :1.7. Signals carry the unique name
    // as their sender, so HandleSignal could not compare them with the well-known name.
    r = sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetNameOwner", &error, &reply, "s", kService);
    const char* owner = nullptr;
    if (r >= 0)
    {
        r = sd_bus_message_read(reply, "s", &owner);
    }
    if (r < 0)
    {
        why = "no BlueZ service (org.bluez) on the system bus";
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        return false;
    }
    // Copied before the unref, because owner points into the reply.
    owner_ = owner;
    sd_bus_message_unref(reply);
    // Cleared so that the unref after the next call does nothing if that call yields no reply.
    reply = nullptr;

    r = sd_bus_call_method(bus_, kService, "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", &error,
                           &reply, "");
    ObjectTree objects;
    if (r >= 0)
    {
        r = ReadManagedObjects(reply, objects);
    }
    sd_bus_message_unref(reply);
    if (r < 0)
    {
        why = std::string("cannot read BlueZ's objects (") +
              (sd_bus_error_is_set(&error) ? error.name : std::strerror(-r)) + ")";
        sd_bus_error_free(&error);
        return false;
    }
    for (auto& [path, interfaces] : objects)
    {
        ApplyAdded(path, std::move(interfaces));
    }
    return true;
}

void BluezConnection::RunBus()
{
    std::string why;
    const bool opened = OpenBus(why);
    {
        // Result and running flag change together under the lock, so Post already works when Start
        // returns true.
        std::lock_guard<std::mutex> lock(posted_mutex_);
        start_state_ = opened ? 1 : -1;
        start_why_ = why;
        bus_running_ = opened;
    }
    start_cv_.notify_all();
    if (opened)
    {
        // Blocks until sd_event_exit is called, normally by the task that Stop posts.
        sd_event_loop(event_);
    }

    // Closing: tasks that came too late fail their operations, and so do the calls and waits in flight.
    std::deque<std::function<void()>> leftover;
    {
        std::lock_guard<std::mutex> lock(posted_mutex_);
        // The flag falls in the same locked step that takes the queue. A task is therefore either
        // in leftover or refused by Post, and none is lost in between.
        bus_running_ = false;
        leftover.swap(posted_);
    }
    // Set before the leftover tasks run: their CallAsync calls then fail at once with ENOTCONN
    // instead of being queued on a bus that is about to close.
    closing_ = true;
    for (std::function<void()>& task : leftover)
    {
        task();
    }
    std::map<std::string, std::vector<std::shared_ptr<ServiceWaiter>>> waiters;
    // Taken out of the member first, so a done handler that touches service_waiters_ cannot
    // disturb the iteration.
    waiters.swap(service_waiters_);
    for (auto& [path, list] : waiters)
    {
        for (const std::shared_ptr<ServiceWaiter>& waiter : list)
        {
            waiter->done(false);
        }
    }
    for (auto& [source, task] : timers_)
    {
        // The timers' tasks are dropped without running; the waiters they guard were answered just
        // above.
        sd_event_source_unref(source);
    }
    timers_.clear();
    if (bus_ != nullptr)
    {
        // Sends what is still queued, then closes. Freeing the bus drops the slots of unanswered
        // calls, and ~CallSlot reports each of them as disconnected.
        bus_ = sd_bus_flush_close_unref(bus_);
    }
    if (event_ != nullptr)
    {
        event_ = sd_event_unref(event_);
    }
    if (wake_fd_ >= 0)
    {
        // Closed after the loop is released, because the loop's wake-up source watches this
        // descriptor.
        close(wake_fd_);
        wake_fd_ = -1;
    }
}

void BluezConnection::RunEvents()
{
    std::unique_lock<std::mutex> lock(events_mutex_);
    for (;;)
    {
        events_cv_.wait(lock, [this] { return events_stop_ || !events_.empty(); });
        // The wait ends with an empty queue only when events_stop_ is set, so a stop request still
        // lets the queued events run first.
        if (events_.empty())
        {
            return;
        }
        std::function<void()> event = std::move(events_.front());
        events_.pop_front();
        // Unlocked while the handler runs, so the bus thread can go on delivering and the handler
        // may cause new events.
        lock.unlock();
        try
        {
            event();
        }
        catch (...)
        {
            // A handler's failure ends that one event; the next is handled normally.
        }
        // Destroys the handler and what it captured before the lock is taken again, since a
        // captured object's destructor could run arbitrary code.
        event = nullptr;
        lock.lock();
    }
}

// Queues an event for the events thread. Events run in the order of delivery and never overlap.
void BluezConnection::Deliver(std::function<void()> event)
{
    {
        std::lock_guard<std::mutex> lock(events_mutex_);
        events_.push_back(std::move(event));
    }
    events_cv_.notify_all();
}

// Sends a method call to BlueZ; it belongs on the bus thread, because it uses bus_ and closing_
// without a lock. The done handler is called once: with the reply, with the bus's error, or, if
// the call could not be sent, before this function returns. Callers must therefore be ready for
// done to run inside the call.
void BluezConnection::CallAsync(const std::string& path, const char* interface, const char* member,
                                const std::function<int(sd_bus_message*)>& append, ReplyHandler done,
                                uint64_t timeout_usec)
{
    // This value stands if the bus is closing or gone, so done then gets an ENOTCONN error.
    int r = -ENOTCONN;
    if (!closing_ && bus_ != nullptr)
    {
        sd_bus_message* m = nullptr;
        r = sd_bus_message_new_method_call(bus_, &m, kService, path.c_str(), interface, member);
        if (r >= 0 && append)
        {
            r = append(m);
        }
        // Created even if building the message failed, so that one path below takes done back for
        // every failure.
        CallSlot* call = new CallSlot{std::move(done)};
        sd_bus_slot* slot = nullptr;
        if (r >= 0)
        {
            r = sd_bus_call_async(bus_, &slot, m, &OnReply, call, timeout_usec);
        }
        sd_bus_message_unref(m);
        if (r >= 0)
        {
            // The bus owns the slot from here; dropping it (after the reply, or on close) frees the call.
            sd_bus_slot_set_destroy_callback(slot, [](void* userdata) { delete static_cast<CallSlot*>(userdata); });
            // Without floating, dropping the last reference would cancel the call. A floating slot
            // lives until its reply has been handled or the bus is freed.
            sd_bus_slot_set_floating(slot, 1);
            sd_bus_slot_unref(slot);
            return;
        }
        // Takes the handler back to report the real error, and marks the call as answered so that
        // its destructor stays silent.
        done = std::move(call->done);
        call->answered = true;
        delete call;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_error_set_errno(&error, r);
    done(nullptr, &error);
    sd_bus_error_free(&error);
}

// Runs a task once on the bus thread after the given delay. It must be called on that thread,
// since timers_ has no lock. The accuracy of 0 selects sd-event's default slack, so the task may
// run a little late but not early.
void BluezConnection::AddTimer(uint64_t usec, std::function<void()> task)
{
    sd_event_source* source = nullptr;
    const int r = sd_event_add_time_relative(
        event_, &source, CLOCK_MONOTONIC, usec, 0,
        [](sd_event_source* fired, uint64_t, void* userdata)
        {
            BluezConnection* self = static_cast<BluezConnection*>(userdata);
            auto it = self->timers_.find(fired);
            if (it != self->timers_.end())
            {
                // The entry is removed before the task runs, so the task may add timers of its own
                // without disturbing this one.
                std::function<void()> task = std::move(it->second);
                self->timers_.erase(it);
                sd_event_source_unref(fired);
                task();
            }
            return 0;
        },
        this);
    if (r >= 0)
    {
        // The map holds the reference to the source. The timer cannot fire before this line,
        // because the loop runs on this same thread.
        timers_.emplace(source, std::move(task));
    }
}

// Calls done(true) when a later signal reports the device's services as resolved, and done(false)
// on lost link, removed device, timeout or closing bus. The current state is not examined here: a
// device that is already resolved sends no new change and would run into the timeout.
void BluezConnection::WaitForServices(const std::string& device_path, std::function<void(bool)> done)
{
    auto waiter = std::make_shared<ServiceWaiter>(ServiceWaiter{std::move(done)});
    service_waiters_[device_path].push_back(waiter);
    std::weak_ptr<ServiceWaiter> weak = waiter;
    AddTimer(kCallTimeoutUsec,
             [this, device_path, weak]
             {
                 // The list holds the lasting reference, so a waiter that was already answered is
                 // gone and the lock gives null. The late timer then does nothing.
                 std::shared_ptr<ServiceWaiter> late = weak.lock();
                 auto it = service_waiters_.find(device_path);
                 if (!late || it == service_waiters_.end())
                 {
                     return;
                 }
                 auto& list = it->second;
                 for (auto entry = list.begin(); entry != list.end(); ++entry)
                 {
                     if (*entry == late)
                     {
                         // Taken off the list before done runs, so no other path can answer it
                         // again. The loop returns right after, as done may have changed the list.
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
    if (it == service_waiters_.end())
    {
        return;
    }
    // Moved out and erased first, so a done handler may wait for the same device again. The
    // handlers run directly on the bus thread, which is why callers release the mutex before this.
    std::vector<std::shared_ptr<ServiceWaiter>> list = std::move(it->second);
    service_waiters_.erase(it);
    for (const std::shared_ptr<ServiceWaiter>& waiter : list)
    {
        waiter->done(resolved);
    }
}

int BluezConnection::OnSignal(sd_bus_message* m, void* userdata, sd_bus_error* /*error*/)
{
    static_cast<BluezConnection*>(userdata)->HandleSignal(m);
    // Zero tells sd-bus that other handlers may still see the message.
    return 0;
}

void BluezConnection::HandleSignal(sd_bus_message* m)
{
    // A missing field becomes an empty string, since building a std::string from null is
    // undefined.
    const std::string interface = sd_bus_message_get_interface(m) != nullptr ? sd_bus_message_get_interface(m) : "";
    const std::string member = sd_bus_message_get_member(m) != nullptr ? sd_bus_message_get_member(m) : "";
    const char* sender = sd_bus_message_get_sender(m);
    const char* path = sd_bus_message_get_path(m);

    // The bus daemon refuses this interface from peers: only sd-bus itself raises it.
    if (interface == "org.freedesktop.DBus.Local")
    {
        if (member == "Disconnected")
        {
            // An empty owner makes HandleOwnerChange remove the whole tree without asking for a
            // new one.
            HandleOwnerChange("");  // the bus went away, and BlueZ's objects with it
        }
        return;
    }
    if (interface == "org.freedesktop.DBus")
    {
        const char* name = nullptr;
        const char* before = nullptr;
        const char* now = nullptr;
        if (sender != nullptr && std::strcmp(sender, "org.freedesktop.DBus") == 0 &&
            sd_bus_message_read(m, "sss", &name, &before, &now) >= 0 && std::strcmp(name, kService) == 0)
        {
            // The new owner is empty when BlueZ has left the bus. The values "org.bluez", ":1.7",
            // "" therefore clear the tree, while "org.bluez", "", ":1.9" start a new read.
            HandleOwnerChange(now);
        }
        return;
    }
    // Only BlueZ itself speaks for BlueZ's objects.
    if (owner_.empty() || sender == nullptr || owner_ != sender || path == nullptr)
    {
        return;
    }
    if (member == "InterfacesAdded")
    {
        const char* object = nullptr;
        InterfaceMap interfaces;
        // Applied only if the whole body could be read, so a malformed signal leaves the tree
        // unchanged.
        if (sd_bus_message_read_basic(m, 'o', &object) >= 0 && ReadInterfaces(m, interfaces) >= 0)
        {
            ApplyAdded(object, std::move(interfaces));
        }
    }
    else if (member == "InterfacesRemoved")
    {
        const char* object = nullptr;
        std::vector<std::string> interfaces;
        if (sd_bus_message_read_basic(m, 'o', &object) >= 0 && ReadStrings(m, interfaces) >= 0)
        {
            ApplyRemoved(object, interfaces);
        }
    }
    else if (member == "PropertiesChanged")
    {
        const char* changed_interface = nullptr;
        PropertyMap changed;
        std::vector<std::string> invalidated;
        if (sd_bus_message_read_basic(m, 's', &changed_interface) >= 0 && ReadProperties(m, changed) >= 0 &&
            ReadStrings(m, invalidated) >= 0)
        {
            ApplyChanged(path, changed_interface, changed, invalidated);
        }
    }
}

void BluezConnection::HandleOwnerChange(const std::string& owner)
{
    if (!owner_.empty())
    {
        // Names are copied first because ApplyRemoved locks the same non-recursive mutex and edits
        // the tree. Going through it also stops the watchers, reports lost links and fails the
        // waiters, as if BlueZ had removed each object itself.
        std::vector<std::pair<std::string, std::vector<std::string>>> objects;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const auto& [path, interfaces] : tree)
            {
                std::vector<std::string> names;
                for (const auto& entry : interfaces)
                {
                    names.push_back(entry.first);
                }
                objects.emplace_back(path, std::move(names));
            }
        }
        for (const auto& [path, names] : objects)
        {
            ApplyRemoved(path, names);
        }
    }
    // Set before the objects are requested, so signals from the new owner are accepted while the
    // reply is under way; ApplyAdded merges both.
    owner_ = owner;
    if (owner_.empty())
    {
        return;
    }
    // BlueZ came back: read its objects again.
    CallAsync("/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", {},
              [this](sd_bus_message* reply, const sd_bus_error* error)
              {
                  ObjectTree objects;
                  // If the read fails, the tree is filled only by later InterfacesAdded signals.
                  if (error != nullptr || ReadManagedObjects(reply, objects) < 0)
                  {
                      return;
                  }
                  for (auto& [path, interfaces] : objects)
                  {
                      ApplyAdded(path, std::move(interfaces));
                  }
              });
}

void BluezConnection::ApplyAdded(const std::string& path, InterfaceMap interfaces)
{
    // Events are collected under the lock and delivered after it, so the mutex is never held
    // together with events_mutex_. The other Apply methods do the same.
    std::vector<std::function<void()>> events;
    {
        std::lock_guard<std::mutex> lock(mutex);
        InterfaceMap& object = tree[path];
        bool device_added = false;
        for (auto& [name, properties] : interfaces)
        {
            // With position 0, rfind tests only the start of the name. Interfaces outside
            // org.bluez are not stored.
            if (name.rfind("org.bluez.", 0) != 0)
            {
                continue;
            }
            PropertyMap& target = object[name];
            for (auto& [property, value] : properties)
            {
                target[property] = std::move(value);
            }
            device_added = device_added || name == kDeviceInterface;
        }
        if (object.empty())
        {
            // The lookup above created the entry. An object with only foreign interfaces, such as
            // org.freedesktop.DBus.Properties, would otherwise remain as an empty one.
            tree.erase(path);
        }
        if (device_added)
        {
            // The properties a new device object arrives with count as its first advertisement.
            CollectAdvertisement(path, events);
        }
    }
    for (std::function<void()>& event : events)
    {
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
        if (object == tree.end())
        {
            return;
        }
        bool was_connected = false;
        for (const std::string& name : interfaces)
        {
            if (name == kAdapterInterface)
            {
                for (auto& [id, watcher] : watchers)
                {
                    if (watcher.started && watcher.adapter_path == path)
                    {
                        CollectWatcherStop(watcher, events);
                    }
                }
            }
            else if (name == kDeviceInterface)
            {
                auto device = object->second.find(name);
                if (device != object->second.end())
                {
                    // Read before the interface is erased below, since afterwards the link state
                    // is lost.
                    was_connected = GetBool(device->second, "Connected").value_or(false);
                    device_gone = true;
                }
            }
            object->second.erase(name);
        }
        if (object->second.empty())
        {
            tree.erase(object);
        }
        if (device_gone && was_connected)
        {
            CollectLinkChange(path, false, events);
        }
    }
    if (device_gone)
    {
        // Waiters fail even if the device was not connected, because a removed object can no
        // longer report its services.
        FinishServiceWaiters(path, false);
    }
    for (std::function<void()>& event : events)
    {
        Deliver(std::move(event));
    }
}

void BluezConnection::ApplyChanged(const std::string& path, const std::string& interface, const PropertyMap& changed,
                                   const std::vector<std::string>& invalidated)
{
    std::vector<std::function<void()>> events;
    // Empty means that this signal says nothing to the waiters; otherwise it holds the result they
    // get.
    std::optional<bool> services_resolved;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto object = tree.find(path);
        if (object == tree.end())
        {
            // Changes to an object or interface that is not in the tree are ignored.
            return;
        }
        auto found = object->second.find(interface);
        if (found == object->second.end())
        {
            return;
        }
        PropertyMap& properties = found->second;
        // Taken before the merge, so that only a real transition counts: Connected=true reported
        // twice raises one link event.
        const bool was_connected = GetBool(properties, "Connected").value_or(false);
        for (const auto& [name, value] : changed)
        {
            properties[name] = value;
        }
        for (const std::string& name : invalidated)
        {
            // An invalidated property has an unknown value, so it is removed. An invalidated
            // Connected therefore reads as false and counts as a lost link.
            properties.erase(name);
        }

        if (interface == kDeviceInterface)
        {
            bool advertised = false;
            for (const auto& entry : changed)
            {
                advertised = advertised || IsAdvertisedProperty(entry.first);
            }
            if (advertised)
            {
                CollectAdvertisement(path, events);
            }
            const bool connected = GetBool(properties, "Connected").value_or(false);
            if (connected != was_connected)
            {
                CollectLinkChange(path, connected, events);
                if (!connected)
                {
                    // Waiting on is pointless without a link, so the waiters get their failure now
                    // rather than at the timeout.
                    services_resolved = false;
                }
            }
            if (connected && changed.count("ServicesResolved") != 0 &&
                GetBool(properties, "ServicesResolved").value_or(false))
            {
                // The connection state comes from the merged properties, so a signal carrying both
                // Connected and ServicesResolved also ends the wait.
                services_resolved = true;
            }
        }
        else if (interface == kAdapterInterface)
        {
            if (changed.count("Powered") != 0 && !GetBool(properties, "Powered").value_or(false))
            {
                for (auto& [id, watcher] : watchers)
                {
                    if (watcher.started && watcher.adapter_path == path)
                    {
                        // Scanning ends with the adapter's power, so its watchers are stopped just
                        // as if the adapter had been removed.
                        CollectWatcherStop(watcher, events);
                    }
                }
            }
        }
        else if (interface == kGattCharacteristicInterface)
        {
            auto value = changed.find("Value");
            if (value != changed.end() && std::holds_alternative<ByteVector>(value->second))
            {
                const Buffer bytes = std::get<ByteVector>(value->second);
                for (auto& [id, characteristic] : characteristics)
                {
                    if (characteristic.path != path)
                    {
                        continue;
                    }
                    for (auto& [token, handler] : characteristic.value_changed)
                    {
                        // The event carries its own copies of handler and bytes. It can therefore
                        // still run after the subscription has been cleared.
                        events.push_back([handler = handler, bytes] { handler(bytes); });
                    }
                }
            }
        }
    }
    if (services_resolved)
    {
        FinishServiceWaiters(path, *services_resolved);
    }
    for (std::function<void()>& event : events)
    {
        Deliver(std::move(event));
    }
}

// Queues a received event for each handler of the started watchers on this device's adapter. The
// caller holds the mutex, because tree and watchers are read here.
void BluezConnection::CollectAdvertisement(const std::string& device_path, std::vector<std::function<void()>>& events)
{
    const PropertyMap* device = FindInterface(tree, device_path, kDeviceInterface);
    if (device == nullptr)
    {
        return;
    }
    const std::optional<AdvertisementReceivedEventArgs> args = AdvertisementFromDevice(*device);
    if (!args)
    {
        // A device whose properties yield no advertisement raises nothing.
        return;
    }
    for (auto& [id, watcher] : watchers)
    {
        // BlueZ places devices under their adapter: /org/bluez/hci0/dev_X belongs to a watcher on
        // /org/bluez/hci0, not to one on hci1.
        if (!watcher.started || !IsBelow(device_path, watcher.adapter_path))
        {
            continue;
        }
        for (auto& [token, handler] : watcher.received)
        {
            events.push_back([handler = handler, args = *args] { handler(args); });
        }
    }
}

void BluezConnection::CollectLinkChange(const std::string& device_path, bool connected,
                                        std::vector<std::function<void()>>& events)
{
    for (auto& [id, device] : devices)
    {
        if (device.path != device_path)
        {
            continue;
        }
        for (auto& [token, handler] : device.status_changed)
        {
            // The handlers get no argument, so they have to look up the new link state themselves.
            events.push_back(handler);
        }
    }
    if (!connected)
    {
        // Subscriptions end with the link; a new link subscribes again on new characteristic objects.
        for (auto& [id, characteristic] : characteristics)
        {
            if (IsBelow(characteristic.path, device_path))
            {
                characteristic.value_changed.clear();
            }
        }
    }
}

// Clears started along with queuing the events, so a second cause finds nothing to stop: an
// adapter that is powered off and then removed gives one stopped event per handler. The caller
// holds the mutex.
void BluezConnection::CollectWatcherStop(WatcherState& watcher, std::vector<std::function<void()>>& events)
{
    watcher.started = false;
    for (auto& [token, handler] : watcher.stopped)
    {
        events.push_back(handler);
    }
}

// Reports a stop to one watcher's handlers without changing its started flag. An unknown id, such
// as that of a watcher already removed, is ignored.
void BluezConnection::RaiseStopped(int64_t watcher_id)
{
    std::vector<std::function<void()>> events;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = watchers.find(watcher_id);
        if (it == watchers.end())
        {
            return;
        }
        for (auto& [token, handler] : it->second.stopped)
        {
            events.push_back(handler);
        }
    }
    for (std::function<void()>& event : events)
    {
        Deliver(std::move(event));
    }
}

}  // namespace SimpleBLE::Bluez
