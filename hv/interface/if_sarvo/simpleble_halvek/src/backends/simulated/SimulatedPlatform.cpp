/*
 * Keeps a Bluetooth world in memory. Test calls change a table of peripherals keyed by address,
 * and the adapter, watcher, device, service and characteristic objects consult that shared state
 * when they are asked something. Requests are answered at once through Completed or Failed, while
 * advertisements, notifications, stopped events and link drops go through post and run one at a
 * time on the event thread. One platform mutex guards the world and the handler maps; handlers are
 * copied out under it and called after its release, so they may call back in. A second mutex
 * guards the event queue.
 */
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/simulated/SimulatedPlatform.h"

#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/Utils.h"

#include <cstdio>

namespace SimpleBLE::Simulated
{

using namespace Platform;

namespace
{

// Thread-local, so each thread starts at None and a change is seen by the calling thread alone.
// That is why the apartment functions below take no lock.
thread_local ApartmentType tApartment = ApartmentType::None;

// Parses the dashed hexadecimal form of a UUID. Fields that sscanf does not reach stay 0, so
// malformed text gives a partly or wholly zero Guid instead of an error.
Guid guid_from_text(const std::string& text)
{
    Guid guid;
    // The %x conversion writes an unsigned int, so the parts are read into wide temporaries and
    // narrowed afterwards. The widths in the format keep each value within its target field.
    unsigned int d1 = 0, d2 = 0, d3 = 0;
    unsigned int d4[8] = {};
    // For example "0000180d-0000-1000-8000-00805f9b34fb" gives d1 = 0x180d, d2 = 0, d3 = 0x1000
    // and d4 = 80 00 00 80 5f 9b 34 fb.
    std::sscanf(text.c_str(), "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &d1, &d2, &d3, &d4[0], &d4[1], &d4[2], &d4[3],
                &d4[4], &d4[5], &d4[6], &d4[7]);
    guid.data1 = d1;
    guid.data2 = static_cast<uint16_t>(d2);
    guid.data3 = static_cast<uint16_t>(d3);
    for (int i = 0; i < 8; ++i)
    {
        guid.data4[i] = static_cast<uint8_t>(d4[i]);
    }
    return guid;
}

Buffer to_buffer(const ByteArray& bytes)
{
    return Buffer(bytes.begin(), bytes.end());
}

}  // namespace

// ---- platform objects ------------------------------------------------------------------------

class SimAdapter final : public BluetoothAdapter
{
public:
    // Keeps its own copy of the address, so the object still answers after RemoveAdapters has
    // emptied the platform's list.
    explicit SimAdapter(uint64_t address) : address_(address) {}
    uint64_t BluetoothAddress() override { return address_; }

private:
    uint64_t address_;
};

// A watcher whose flag and handler maps are guarded by the platform mutex. The library starts and
// stops it from its own threads, while raise_received and raise_stopped run as tasks of the event
// thread.
class SimWatcher final : public BluetoothLEAdvertisementWatcher
{
public:
    // The platform is held by raw pointer and every call locks its mutex, so the platform must
    // outlive the watcher.
    explicit SimWatcher(SimulatedPlatform* platform) : platform_(platform) {}

    void ScanningMode(BluetoothLEScanningMode mode) override
    {
        std::lock_guard<std::mutex> lock(platform_->mutex());
        mode_ = mode;
    }

    void Start() override
    {
        std::lock_guard<std::mutex> lock(platform_->mutex());
        started_ = true;
    }

    void Stop() override
    {
        // The setting is copied under the lock so that post can be called once the platform mutex
        // is released.
        bool report = false;
        {
            std::lock_guard<std::mutex> lock(platform_->mutex());
            started_ = false;
            report = platform_->watcher_reports_stop();
        }
        if (report)
        {
            // The queued task holds a weak pointer, so it does not keep the watcher alive. If the
            // last owner lets go before the task runs, the event is dropped.
            std::weak_ptr<SimWatcher> weak = self_;
            platform_->post(
                [weak]
                {
                    if (std::shared_ptr<SimWatcher> watcher = weak.lock())
                    {
                        watcher->raise_stopped();
                    }
                });
        }
    }

    EventToken Received(std::function<void(const AdvertisementReceivedEventArgs&)> handler) override
    {
        std::lock_guard<std::mutex> lock(platform_->mutex());
        // Tokens come from one platform-wide counter and only grow, so the map calls its handlers
        // in the order they were registered.
        const EventToken token = platform_->next_token();
        received_[token] = std::move(handler);
        return token;
    }

    void RemoveReceived(EventToken token) override
    {
        std::lock_guard<std::mutex> lock(platform_->mutex());
        // An unknown token erases nothing. An event that has already copied its handlers can still
        // call this one after the removal.
        received_.erase(token);
    }

    EventToken Stopped(std::function<void()> handler) override
    {
        std::lock_guard<std::mutex> lock(platform_->mutex());
        const EventToken token = platform_->next_token();
        stopped_[token] = std::move(handler);
        return token;
    }

    void RemoveStopped(EventToken token) override
    {
        std::lock_guard<std::mutex> lock(platform_->mutex());
        stopped_.erase(token);
    }

    // Called on the event thread.
    void raise_received(const AdvertisementReceivedEventArgs& args, bool late)
    {
        std::vector<std::function<void(const AdvertisementReceivedEventArgs&)>> handlers;
        {
            std::lock_guard<std::mutex> lock(platform_->mutex());
            // The flag is tested at delivery, not when the advertisement was posted, so one queued
            // before Stop is dropped if Stop gets there first. With late set it passes anyway:
            // after Stop, Advertise(ad, true) still reaches the handlers and Advertise(ad, false)
            // does not.
            if (!started_ && !late)
            {
                return;
            }
            for (auto& entry : received_)
            {
                handlers.push_back(entry.second);
            }
        }
        // Called without the mutex, because a handler may stop the watcher or remove itself, and
        // both lock the same non-recursive mutex. An exception leaves the loop and is counted in
        // run_events.
        for (auto& handler : handlers)
        {
            handler(args);
        }
    }

    // Works like raise_received but does not look at started_, so a watcher that was started again
    // in the meantime still reports the earlier stop.
    void raise_stopped()
    {
        std::vector<std::function<void()>> handlers;
        {
            std::lock_guard<std::mutex> lock(platform_->mutex());
            for (auto& entry : stopped_)
            {
                handlers.push_back(entry.second);
            }
        }
        for (auto& handler : handlers)
        {
            handler();
        }
    }

    // Set by CreateAdvertisementWatcher right after construction. Stop needs it to post the
    // stopped event; it is weak because a shared pointer to itself would keep the watcher alive
    // forever.
    std::weak_ptr<SimWatcher> self_;

private:
    SimulatedPlatform* platform_;
    BluetoothLEScanningMode mode_ = BluetoothLEScanningMode::Passive;
    bool started_ = false;
    std::map<EventToken, std::function<void(const AdvertisementReceivedEventArgs&)>> received_;
    std::map<EventToken, std::function<void()>> stopped_;
};

class SimDescriptor final : public GattDescriptor
{
public:
    // The text is parsed once here, and Uuid hands out the stored result.
    explicit SimDescriptor(const BluetoothUUID& uuid) : uuid_(guid_from_text(uuid)) {}
    Guid Uuid() override { return uuid_; }

private:
    Guid uuid_;
};

// One characteristic as seen through one device object. The subscription flag and the handlers
// belong to this object, so two devices opened for the same address subscribe independently, while
// the link, the refusals and the recorded writes are shared in PeripheralState.
class SimCharacteristic final : public GattCharacteristic
{
public:
    SimCharacteristic(SimulatedPlatform* platform, uint64_t address, const BluetoothUUID& service,
                      const CharacteristicSpec& spec)
        : platform_(platform), address_(address), service_(service), spec_(spec)
    {
        for (const BluetoothUUID& uuid : spec.descriptors)
        {
            descriptors_.push_back(std::make_shared<SimDescriptor>(uuid));
        }
    }

    Guid Uuid() override { return guid_from_text(spec_.uuid); }
    uint32_t CharacteristicProperties() override { return spec_.properties; }

    Async<GattDescriptorsResult> GetDescriptorsAsync(BluetoothCacheMode) override
    {
        // Answers from the list built in the constructor, whatever the state of the link, and so
        // needs no lock.
        GattDescriptorsResult result;
        result.Status = GattCommunicationStatus::Success;
        result.Descriptors = descriptors_;
        return Completed(result);
    }

    // Records the write and passes it to the test's handler before returning. The result is
    // Unreachable without a link, ProtocolError when writes are refused and Success otherwise; the
    // write option makes no difference.
    Async<GattCommunicationStatus> WriteValueAsync(const Buffer& value, GattWriteOption) override
    {
        WriteRecord record{service_, spec_.uuid, ByteArray(value.begin(), value.end())};
        std::function<void(const WriteRecord&)> handler;
        bool refused = false;
        {
            std::lock_guard<std::mutex> lock(platform_->mutex());
            SimulatedPlatform::PeripheralState* state = platform_->peripheral(address_);
            if (state == nullptr || !state->linked)
            {
                return Completed(GattCommunicationStatus::Unreachable);
            }
            refused = state->writes_refused;
            // A refused write leaves no trace: it is neither recorded nor shown to the handler.
            if (!refused)
            {
                state->writes.push_back(record);
                // The handler is copied so that it can run after the lock is released. Under the
                // lock, a handler calling Writes or SetWritesRefused would deadlock.
                handler = state->write_handler;
            }
        }
        if (refused)
        {
            return Completed(GattCommunicationStatus::ProtocolError);
        }
        if (handler)
        {
            // The record is already in the list at this point, so a handler that calls Writes
            // finds it as part of the result.
            handler(record);
        }
        return Completed(GattCommunicationStatus::Success);
    }

    Async<GattCommunicationStatus> WriteClientCharacteristicConfigurationDescriptorWithResultAsync(
        GattClientCharacteristicConfigurationDescriptorValue value) override
    {
        std::lock_guard<std::mutex> lock(platform_->mutex());
        SimulatedPlatform::PeripheralState* state = platform_->peripheral(address_);
        if (state == nullptr || !state->linked)
        {
            return Completed(GattCommunicationStatus::Unreachable);
        }
        if (state->subscriptions_refused)
        {
            return Completed(GattCommunicationStatus::ProtocolError);
        }
        // Only Notify switches delivery on; any other value switches it off. The earlier returns
        // leave the flag as it was, so a refused request does not change an existing subscription.
        notifying_ = value == GattClientCharacteristicConfigurationDescriptorValue::Notify;
        return Completed(GattCommunicationStatus::Success);
    }

    EventToken ValueChanged(std::function<void(const Buffer&)> handler) override
    {
        std::lock_guard<std::mutex> lock(platform_->mutex());
        const EventToken token = platform_->next_token();
        // Registering is only half of a subscription: subscribers returns the handler only while
        // notifying_ is set by the configuration write above. The two may be done in either order.
        value_changed_[token] = std::move(handler);
        return token;
    }

    void RemoveValueChanged(EventToken token) override
    {
        std::lock_guard<std::mutex> lock(platform_->mutex());
        value_changed_.erase(token);
    }

    // With the platform mutex held.
    bool matches(const BluetoothUUID& service, const BluetoothUUID& characteristic) const
    {
        // Compares the UUIDs as they were given and not the parsed Guid values, so Notify should
        // use the same spelling as the ServiceSpec.
        return service == service_ && characteristic == spec_.uuid;
    }
    // Clears the flag but keeps the handlers registered. A new configuration write is enough to
    // resume delivery.
    void end_subscription() { notifying_ = false; }
    std::vector<std::function<void(const Buffer&)>> subscribers() const
    {
        std::vector<std::function<void(const Buffer&)>> handlers;
        // Without a subscription the list stays empty, and Notify then has nothing to call for
        // this characteristic.
        if (notifying_)
        {
            for (auto& entry : value_changed_)
            {
                handlers.push_back(entry.second);
            }
        }
        return handlers;
    }

private:
    SimulatedPlatform* platform_;
    uint64_t address_;
    BluetoothUUID service_;
    CharacteristicSpec spec_;
    std::vector<std::shared_ptr<GattDescriptor>> descriptors_;
    bool notifying_ = false;
    std::map<EventToken, std::function<void(const Buffer&)>> value_changed_;
};

// One service of a device object. It remembers its position in the peripheral's service list,
// because SetCharacteristicsRefused picks a service by index and not by UUID.
class SimService final : public GattDeviceService
{
public:
    SimService(SimulatedPlatform* platform, uint64_t address, size_t index, const ServiceSpec& spec)
        : platform_(platform), address_(address), index_(index), uuid_(spec.uuid)
    {
        for (const CharacteristicSpec& characteristic : spec.characteristics)
        {
            // The characteristics are built once, so repeated queries return the same objects and
            // their subscriptions and handlers are kept.
            characteristics_.push_back(
                std::make_shared<SimCharacteristic>(platform, address, spec.uuid, characteristic));
        }
    }

    Guid Uuid() override { return guid_from_text(uuid_); }

    Async<GattCharacteristicsResult> GetCharacteristicsAsync(BluetoothCacheMode) override
    {
        GattCharacteristicsResult result;
        std::lock_guard<std::mutex> lock(platform_->mutex());
        SimulatedPlatform::PeripheralState* state = platform_->peripheral(address_);
        // The link is checked before the refusal, so a service of a dropped peripheral reports
        // Unreachable even when its characteristics are also refused.
        if (state == nullptr || !state->linked)
        {
            result.Status = GattCommunicationStatus::Unreachable;
        }
        else if (state->characteristics_refused == int(index_))
        {
            // With characteristics_refused = 1 the second service ends here and the others
            // succeed. The default of -1 matches no index, since indexes start at 0; the cast to
            // int keeps that comparison signed.
            result.Status = GattCommunicationStatus::ProtocolError;
        }
        else
        {
            result.Status = GattCommunicationStatus::Success;
            result.Characteristics.assign(characteristics_.begin(), characteristics_.end());
        }
        return Completed(result);
    }

    const std::vector<std::shared_ptr<SimCharacteristic>>& characteristics() const { return characteristics_; }

private:
    SimulatedPlatform* platform_;
    uint64_t address_;
    size_t index_;
    BluetoothUUID uuid_;
    std::vector<std::shared_ptr<SimCharacteristic>> characteristics_;
};

// One opened device with its own tree of services and characteristics, built from the specs at
// construction. A later AddPeripheral for the address does not change the tree of a device that
// already exists.
class SimDevice final : public BluetoothLEDevice
{
public:
    SimDevice(SimulatedPlatform* platform, uint64_t address, const std::vector<ServiceSpec>& services)
        : platform_(platform), address_(address)
    {
        for (size_t i = 0; i < services.size(); ++i)
        {
            // The loop index becomes the service's index_, which must follow the order of the
            // specs for the refusal by index to hit the intended service.
            services_.push_back(std::make_shared<SimService>(platform, address, i, services[i]));
        }
    }

    BluetoothConnectionStatus ConnectionStatus() override
    {
        // The status is read from the shared link flag, so device objects for one address agree.
        // An address removed by Reset reads as Disconnected.
        std::lock_guard<std::mutex> lock(platform_->mutex());
        SimulatedPlatform::PeripheralState* state = platform_->peripheral(address_);
        return state != nullptr && state->linked ? BluetoothConnectionStatus::Connected
                                                 : BluetoothConnectionStatus::Disconnected;
    }

    // The cache mode is ignored and the prebuilt services are returned. Bringing the link up
    // raises no status event; those are posted by DropLink.
    Async<GattDeviceServicesResult> GetGattServicesAsync(BluetoothCacheMode) override
    {
        GattDeviceServicesResult result;
        std::lock_guard<std::mutex> lock(platform_->mutex());
        SimulatedPlatform::PeripheralState* state = platform_->peripheral(address_);
        // Returns before the link flag is touched, so a failed attempt neither raises a link nor
        // ends one that is already up.
        if (state == nullptr || !state->reachable)
        {
            result.Status = GattCommunicationStatus::Unreachable;
            return Completed(result);
        }
        // Asking for the services brings the link up.
        state->linked = true;
        // Must stay after the flag is set, so that ConnectionStatus reads Connected although the
        // listing was refused.
        if (state->services_refused)
        {
            result.Status = GattCommunicationStatus::ProtocolError;
            return Completed(result);
        }
        result.Status = GattCommunicationStatus::Success;
        result.Services.assign(services_.begin(), services_.end());
        return Completed(result);
    }

    EventToken ConnectionStatusChanged(std::function<void()> handler) override
    {
        std::lock_guard<std::mutex> lock(platform_->mutex());
        const EventToken token = platform_->next_token();
        status_changed_[token] = std::move(handler);
        return token;
    }

    void RemoveConnectionStatusChanged(EventToken token) override
    {
        std::lock_guard<std::mutex> lock(platform_->mutex());
        status_changed_.erase(token);
    }

    // With the platform mutex held.
    std::vector<std::function<void()>> status_handlers() const
    {
        std::vector<std::function<void()>> handlers;
        for (auto& entry : status_changed_)
        {
            handlers.push_back(entry.second);
        }
        return handlers;
    }
    // The vector is filled in the constructor and not changed afterwards, so handing out a
    // reference is enough for the walks in Notify and DropLink.
    const std::vector<std::shared_ptr<SimService>>& services() const { return services_; }

private:
    SimulatedPlatform* platform_;
    uint64_t address_;
    std::vector<std::shared_ptr<SimService>> services_;
    std::map<EventToken, std::function<void()>> status_changed_;
};

// ---- the platform ----------------------------------------------------------------------------

SimulatedPlatform::SimulatedPlatform() : events_thread_([this] { run_events(); }) {}

// Stops the event thread after it has delivered what is still queued. It must not run on the event
// thread itself, which cannot join itself.
SimulatedPlatform::~SimulatedPlatform()
{
    {
        // The flag is set under the queue's mutex so that the thread cannot miss it between
        // testing its condition and going to sleep.
        std::lock_guard<std::mutex> lock(events_mutex_);
        events_stop_ = true;
    }
    events_cv_.notify_all();
    events_thread_.join();
}

// Appends a task for the event thread; tasks run in the order posted. A running task may call this
// too, and its new task waits behind those already queued.
void SimulatedPlatform::post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(events_mutex_);
        events_.push_back(std::move(task));
    }
    // The event thread and callers of Flush wait on the same condition variable. Waking just one
    // could pick a Flush caller and leave the task waiting.
    events_cv_.notify_all();
}

// Body of the event thread. The queue's mutex is held except while a task runs and is destroyed,
// so tasks are free to call post.
void SimulatedPlatform::run_events()
{
    std::unique_lock<std::mutex> lock(events_mutex_);
    for (;;)
    {
        events_cv_.wait(lock, [this] { return events_stop_ || !events_.empty(); });
        // Reached with an empty queue only when stopping. With tasks left, the loop goes on even
        // after events_stop_ is set, so the queue drains first.
        if (events_.empty())
        {
            return;  // stopping, nothing left to deliver
        }
        std::function<void()> task = std::move(events_.front());
        events_.pop_front();
        // Set before the unlock. Otherwise Flush could see an empty queue while the last task is
        // still running and return too early.
        events_busy_ = true;
        lock.unlock();
        bool failed = false;
        try
        {
            task();
        }
        catch (...)
        {
            // A handler's failure goes back to the platform, which carries on with the next event.
            failed = true;
        }
        // Destroys the task's captures while the queue's mutex is free, since a captured object's
        // destructor might post. It also means they are gone before Flush can return.
        task = nullptr;
        lock.lock();
        events_busy_ = false;
        if (failed)
        {
            // Counts once per task. One advertisement going to several handlers is a single task,
            // so it adds at most 1.
            ++failed_handlers_;
        }
        // Wakes callers of Flush, which wait for the queue to be empty and the thread to be idle.
        events_cv_.notify_all();
    }
}

// Must not be called from a task, because events_busy_ stays true until that task returns. The
// caller must not hold the platform mutex either, since queued tasks may need it to finish.
void SimulatedPlatform::Flush()
{
    std::unique_lock<std::mutex> lock(events_mutex_);
    events_cv_.wait(lock, [this] { return events_.empty() && !events_busy_; });
}

int SimulatedPlatform::FailedHandlers()
{
    // The counter belongs to the queue's mutex, not the platform mutex. Calling Flush first makes
    // sure that failures of earlier events are included.
    std::lock_guard<std::mutex> lock(events_mutex_);
    return failed_handlers_;
}

Async<std::vector<Radio>> SimulatedPlatform::GetRadiosAsync()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return Completed(radios_);
}

Async<std::vector<String>> SimulatedPlatform::FindAllAdaptersAsync()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Ids are listed in the order the adapters were added; with no adapters the call completes
    // with an empty list.
    std::vector<String> ids;
    for (const AdapterInfo& adapter : adapters_)
    {
        ids.push_back(from_utf8(adapter.id));
    }
    return Completed(ids);
}

Async<std::shared_ptr<BluetoothAdapter>> SimulatedPlatform::BluetoothAdapterFromIdAsync(const String& id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const AdapterInfo& adapter : adapters_)
    {
        // Ids are stored as UTF-8 and compared in that form. If two adapters share an id, the
        // first one added is found.
        if (adapter.id == to_utf8(id))
        {
            return Completed<std::shared_ptr<BluetoothAdapter>>(std::make_shared<SimAdapter>(adapter.address));
        }
    }
    // An unknown id completes with a null adapter, whereas DeviceNameFromIdAsync answers the same
    // case with a failure.
    return Completed<std::shared_ptr<BluetoothAdapter>>(nullptr);
}

Async<String> SimulatedPlatform::DeviceNameFromIdAsync(const String& id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const AdapterInfo& adapter : adapters_)
    {
        if (adapter.id == to_utf8(id))
        {
            return Completed(from_utf8(adapter.name));
        }
    }
    // An unknown id is an error here, so a caller can tell it from an adapter whose name is empty.
    return Failed<String>(kErrorDeviceNotAvailable, u"The device is not available.");
}

// The adapter id is not used: a watcher hears advertisements whichever adapter it was created for.
std::shared_ptr<BluetoothLEAdvertisementWatcher>
SimulatedPlatform::CreateAdvertisementWatcher(const String& /*adapter_id*/)
{
    auto watcher = std::make_shared<SimWatcher>(this);
    // Has to be done before the watcher is handed out, because Stop reads self_ to post its event.
    watcher->self_ = watcher;
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a weak pointer is kept, so the caller owns the watcher and dropping it ends the
    // deliveries.
    watchers_.push_back(watcher);
    return watcher;
}

// Opens a peripheral without linking it; the link comes up with the first successful contact in
// GetGattServicesAsync. An unknown address completes with null.
Async<std::shared_ptr<BluetoothLEDevice>> SimulatedPlatform::FromBluetoothAddressAsync(uint64_t address)
{
    std::lock_guard<std::mutex> lock(mutex_);
    PeripheralState* state = peripheral(address);
    if (state == nullptr)
    {
        return Completed<std::shared_ptr<BluetoothLEDevice>>(nullptr);
    }
    // Each call makes a separate device with its own handlers and subscriptions. The constructors
    // below it take no lock, which is why this can run with the mutex held.
    auto device = std::make_shared<SimDevice>(this, address, state->services);
    // The weak entry lets Notify and DropLink reach the device without keeping it alive.
    state->devices.push_back(device);
    return Completed<std::shared_ptr<BluetoothLEDevice>>(device);
}

ApartmentType SimulatedPlatform::GetApartmentType()
{
    return tApartment;
}

void SimulatedPlatform::Uninitialize()
{
    tApartment = ApartmentType::None;
}

void SimulatedPlatform::InitializeMultithreaded()
{
    // A thread that is already in an apartment keeps it, so a type set through SetThreadApartment
    // survives this call until Uninitialize.
    if (tApartment == ApartmentType::None)
    {
        tApartment = ApartmentType::MultiThreaded;
    }
}

void SimulatedPlatform::SetThreadApartment(ApartmentType type)
{
    // Replaces the type unconditionally, unlike InitializeMultithreaded, so a test can put its
    // thread into the state it wants.
    tApartment = type;
}

ApartmentType SimulatedPlatform::ThreadApartment()
{
    return tApartment;
}

void SimulatedPlatform::SetBluetoothRadio(bool present, bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    radios_.clear();
    // A WiFi radio is listed in each case, so a caller has to look at the kind. With present =
    // true and on = false the list is WiFi On, Bluetooth Off; with present = false it is WiFi
    // alone and on is ignored.
    radios_.push_back(Radio{RadioKind::WiFi, RadioState::On});
    if (present)
    {
        radios_.push_back(Radio{RadioKind::Bluetooth, on ? RadioState::On : RadioState::Off});
    }
}

void SimulatedPlatform::AddAdapter(const std::string& id, const std::string& name, uint64_t address)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Appends without looking for duplicates; lookups by id stop at the first match.
    adapters_.push_back(AdapterInfo{id, name, address});
}

void SimulatedPlatform::RemoveAdapters()
{
    std::lock_guard<std::mutex> lock(mutex_);
    adapters_.clear();
}

void SimulatedPlatform::AddPeripheral(uint64_t address, const std::vector<ServiceSpec>& services)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Creates the entry with default settings if needed. For a known address only the services are
    // replaced; the link, refusals, recorded writes and open devices stay.
    peripherals_[address].services = services;
}

// Looks up without creating an entry. Map nodes do not move, so the pointer survives later
// additions, but Reset invalidates it; use it only while the mutex is held.
SimulatedPlatform::PeripheralState* SimulatedPlatform::peripheral(uint64_t address)
{
    auto it = peripherals_.find(address);
    return it == peripherals_.end() ? nullptr : &it->second;
}

// Takes no lock itself, because SimWatcher::Stop calls it with the mutex already held and a second
// lock would deadlock.
bool SimulatedPlatform::watcher_reports_stop()
{
    return watcher_reports_stop_;
}

void SimulatedPlatform::SetReachable(uint64_t address, bool reachable)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // An unknown address is silently ignored, here and in the other setters for a peripheral, so
    // AddPeripheral must come first. A link that is already up stays up.
    if (PeripheralState* state = peripheral(address))
    {
        state->reachable = reachable;
    }
}

void SimulatedPlatform::SetServicesRefused(uint64_t address, bool refused)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (PeripheralState* state = peripheral(address))
    {
        state->services_refused = refused;
    }
}

void SimulatedPlatform::SetCharacteristicsRefused(uint64_t address, int service_index)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (PeripheralState* state = peripheral(address))
    {
        // The index is a position in the list given to AddPeripheral. Only one service can be
        // refused at a time; a new call replaces the earlier choice.
        state->characteristics_refused = service_index;
    }
}

void SimulatedPlatform::SetWritesRefused(uint64_t address, bool refused)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (PeripheralState* state = peripheral(address))
    {
        // Applies to writes made from now on; those already recorded are kept.
        state->writes_refused = refused;
    }
}

void SimulatedPlatform::SetSubscriptionsRefused(uint64_t address, bool refused)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (PeripheralState* state = peripheral(address))
    {
        // While set, switching notifications off is refused as well. Subscriptions that are
        // already on continue to deliver.
        state->subscriptions_refused = refused;
    }
}

void SimulatedPlatform::SetWatcherReportsStop(bool reports)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Read at the moment of Stop, so a change does not affect stopped events that are already
    // queued.
    watcher_reports_stop_ = reports;
}

void SimulatedPlatform::SetWriteHandler(uint64_t address, std::function<void(const WriteRecord&)> handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (PeripheralState* state = peripheral(address))
    {
        // Replaces the previous handler; an empty function turns the callback off, and writes are
        // still recorded.
        state->write_handler = std::move(handler);
    }
}

void SimulatedPlatform::Advertise(const AdvertisementSpec& advertisement, bool late)
{
    // The event is built in full on the caller's thread and copied into the task, so the caller
    // may change or drop its spec right away.
    AdvertisementReceivedEventArgs args;
    args.BluetoothAddress = advertisement.address;
    args.BluetoothAddressType = advertisement.address_type;
    args.RawSignalStrengthInDBm = advertisement.rssi;
    args.IsConnectable = advertisement.connectable;
    args.TransmitPowerLevelInDBm = advertisement.tx_power;
    args.LocalName = from_utf8(advertisement.local_name);
    for (const auto& [company, data] : advertisement.manufacturer_data)
    {
        args.ManufacturerData.push_back(ManufacturerDataEntry{company, to_buffer(data)});
    }
    for (const auto& [type, data] : advertisement.data_sections)
    {
        args.DataSections.push_back(DataSection{type, to_buffer(data)});
    }
    for (const BluetoothUUID& uuid : advertisement.service_uuids)
    {
        args.ServiceUuids.push_back(guid_from_text(uuid));
    }

    // The list is copied when posting, so a watcher created later does not get this event. Whether
    // a listed watcher is started is decided at delivery.
    std::vector<std::weak_ptr<SimWatcher>> watchers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        watchers = watchers_;
    }
    post(
        [watchers, args, late]
        {
            for (const std::weak_ptr<SimWatcher>& weak : watchers)
            {
                // Holding the shared pointer keeps the watcher alive until its handlers have
                // returned.
                if (std::shared_ptr<SimWatcher> watcher = weak.lock())
                {
                    watcher->raise_received(args, late);
                }
            }
        });
}

void SimulatedPlatform::Notify(uint64_t address, const BluetoothUUID& service, const BluetoothUUID& characteristic,
                               const ByteArray& data)
{
    // Link and subscriptions are looked up when the task runs. If DropLink is called before that,
    // the notification is lost.
    post(
        [this, address, service, characteristic, data]
        {
            std::vector<std::function<void(const Buffer&)>> handlers;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                PeripheralState* state = peripheral(address);
                if (state == nullptr || !state->linked)
                {
                    return;
                }
                // Devices that no longer exist leave expired entries behind, which are passed
                // over.
                for (const std::weak_ptr<SimDevice>& weak : state->devices)
                {
                    std::shared_ptr<SimDevice> device = weak.lock();
                    if (!device)
                    {
                        continue;
                    }
                    for (const auto& gatt_service : device->services())
                    {
                        for (const auto& gatt_characteristic : gatt_service->characteristics())
                        {
                            if (gatt_characteristic->matches(service, characteristic))
                            {
                                for (auto& handler : gatt_characteristic->subscribers())
                                {
                                    // Handlers from all matching devices are collected first and
                                    // called after the lock ends, so they can write to the
                                    // peripheral or unsubscribe.
                                    handlers.push_back(std::move(handler));
                                }
                            }
                        }
                    }
                }
            }
            const Buffer value = to_buffer(data);
            for (auto& handler : handlers)
            {
                handler(value);
            }
        });
}

// Clears the link and the subscriptions at once on the caller's thread and queues only the status
// events. A handler that asks for ConnectionStatus therefore finds the new state, unless the link
// has come up again.
void SimulatedPlatform::DropLink(uint64_t address)
{
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        PeripheralState* state = peripheral(address);
        if (state == nullptr)
        {
            return;
        }
        state->linked = false;
        for (const std::weak_ptr<SimDevice>& weak : state->devices)
        {
            if (std::shared_ptr<SimDevice> device = weak.lock())
            {
                for (const auto& gatt_service : device->services())
                {
                    for (const auto& gatt_characteristic : gatt_service->characteristics())
                    {
                        gatt_characteristic->end_subscription();
                    }
                }
                for (auto& handler : device->status_handlers())
                {
                    handlers.push_back(std::move(handler));
                }
            }
        }
    }
    for (auto& handler : handlers)
    {
        // Each handler is a task of its own, so one that throws does not keep the others from
        // running and each failure is counted separately.
        post(handler);
    }
}

std::vector<WriteRecord> SimulatedPlatform::Writes(uint64_t address)
{
    std::lock_guard<std::mutex> lock(mutex_);
    PeripheralState* state = peripheral(address);
    // Returns a copy, so the caller can read it while further writes arrive. An unknown address
    // gives an empty list.
    return state == nullptr ? std::vector<WriteRecord>{} : state->writes;
}

bool SimulatedPlatform::Linked(uint64_t address)
{
    std::lock_guard<std::mutex> lock(mutex_);
    PeripheralState* state = peripheral(address);
    return state != nullptr && state->linked;
}

void SimulatedPlatform::Reset()
{
    // Runs before the lock is taken, because queued tasks need the platform mutex and Flush would
    // otherwise wait forever. For the same reason as Flush, Reset must not be called from a task.
    Flush();
    std::lock_guard<std::mutex> lock(mutex_);
    radios_.clear();
    adapters_.clear();
    // The refusals, write handlers and recorded writes go with the entries. Device objects still
    // held by a caller stay usable but find no state, so they report Disconnected or Unreachable.
    peripherals_.clear();
    watchers_.clear();
    watcher_reports_stop_ = true;
}

}  // namespace SimpleBLE::Simulated
