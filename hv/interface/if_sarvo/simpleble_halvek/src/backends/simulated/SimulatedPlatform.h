/*
 * One object plays both sides: the library talks to it as the Runtime, and tests steer it as the
 * World. Both work on the same peripherals map, so a setting made by a test shows up in the next
 * answer the library gets. World state and the event queue have separate mutexes, and the
 * simulated platform objects reach the former through the small set of public helpers. These
 * objects hold plain pointers back, so the platform has to live longest.
 */
#pragma once
// The simulated Bluetooth platform: implements the platform operations over a simulated world and
// delivers the platform's events on one event thread of its own.

#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/Platform.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/simulated/SimulatedBluetooth.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace SimpleBLE::Simulated
{

// Forward declarations are enough here, since the class stores only weak pointers to these types.
class SimWatcher;
class SimDevice;

class SimulatedPlatform final : public Platform::Runtime, public World
{
public:
    SimulatedPlatform();
    ~SimulatedPlatform() override;

    // Platform::Runtime
    Platform::Async<std::vector<Platform::Radio>> GetRadiosAsync() override;
    Platform::Async<std::vector<Platform::String>> FindAllAdaptersAsync() override;
    Platform::Async<std::shared_ptr<Platform::BluetoothAdapter>>
    BluetoothAdapterFromIdAsync(const Platform::String& id) override;
    Platform::Async<Platform::String> DeviceNameFromIdAsync(const Platform::String& id) override;
    std::shared_ptr<Platform::BluetoothLEAdvertisementWatcher>
    CreateAdvertisementWatcher(const Platform::String& adapter_id) override;
    Platform::Async<std::shared_ptr<Platform::BluetoothLEDevice>> FromBluetoothAddressAsync(uint64_t address) override;
    Platform::ApartmentType GetApartmentType() override;
    void Uninitialize() override;
    void InitializeMultithreaded() override;

    // World
    void SetBluetoothRadio(bool present, bool on) override;
    void AddAdapter(const std::string& id, const std::string& name, uint64_t address) override;
    void RemoveAdapters() override;
    void AddPeripheral(uint64_t address, const std::vector<ServiceSpec>& services) override;
    void SetReachable(uint64_t address, bool reachable) override;
    void SetServicesRefused(uint64_t address, bool refused) override;
    void SetCharacteristicsRefused(uint64_t address, int service_index) override;
    void SetWritesRefused(uint64_t address, bool refused) override;
    void SetSubscriptionsRefused(uint64_t address, bool refused) override;
    void SetWatcherReportsStop(bool reports) override;
    void SetWriteHandler(uint64_t address, std::function<void(const WriteRecord&)> handler) override;
    void Advertise(const AdvertisementSpec& advertisement, bool late) override;
    void Notify(uint64_t address, const BluetoothUUID& service, const BluetoothUUID& characteristic,
                const ByteArray& data) override;
    void DropLink(uint64_t address) override;
    void Flush() override;
    std::vector<WriteRecord> Writes(uint64_t address) override;
    bool Linked(uint64_t address) override;
    int FailedHandlers() override;
    void SetThreadApartment(Platform::ApartmentType type) override;
    Platform::ApartmentType ThreadApartment() override;
    void Reset() override;

    // Used by the simulated platform objects.
    struct PeripheralState
    {
        // Copied into each device when it is opened; existing devices keep the list they were
        // built from.
        std::vector<ServiceSpec> services;
        bool reachable = true;
        // Set by GetGattServicesAsync and cleared by DropLink. Writes, subscriptions and
        // notifications need it to be true.
        bool linked = false;
        bool services_refused = false;
        // Index into services, or -1 for none.
        int characteristics_refused = -1;
        bool writes_refused = false;
        bool subscriptions_refused = false;
        std::function<void(const WriteRecord&)> write_handler;
        // Accepted writes in order of arrival, kept until Reset.
        std::vector<WriteRecord> writes;
        // Weak, so that opening a device does not tie its lifetime to the platform's.
        std::vector<std::weak_ptr<SimDevice>> devices;
    };

    // For the platform objects, whose own state is guarded by this same mutex. It is not
    // recursive, so code holding it must not call the public World or Runtime functions that lock
    // it.
    std::mutex& mutex() { return mutex_; }
    // Null when the address is unknown; call with the mutex held.
    PeripheralState* peripheral(uint64_t address);
    bool watcher_reports_stop();
    void post(std::function<void()> task);
    // Atomic, so it needs no lock of its own. The first token is 1, which leaves 0 free of any
    // registration.
    Platform::EventToken next_token() { return ++last_token_; }

private:
    struct AdapterInfo
    {
        std::string id;
        std::string name;
        uint64_t address = 0;
    };

    void run_events();

    // Guards the world below and the handler maps and flags of the platform objects.
    std::mutex mutex_;
    std::vector<Platform::Radio> radios_;
    std::vector<AdapterInfo> adapters_;
    std::map<uint64_t, PeripheralState> peripherals_;
    std::vector<std::weak_ptr<SimWatcher>> watchers_;
    bool watcher_reports_stop_ = true;
    std::atomic<Platform::EventToken> last_token_{0};

    // Guards the queue, its flags and the failure count. It is released while a task runs, so a
    // task can take either mutex.
    std::mutex events_mutex_;
    std::condition_variable events_cv_;
    std::deque<std::function<void()>> events_;
    // True from taking a task off the queue until it has finished; Flush needs it because the
    // queue is already empty while the last task runs.
    bool events_busy_ = false;
    bool events_stop_ = false;
    int failed_handlers_ = 0;
    // Keep this member last. Members are initialized in declaration order and the thread starts at
    // once in run_events, so the queue, mutexes and flags must exist before it.
    std::thread events_thread_;
};

}  // namespace SimpleBLE::Simulated
