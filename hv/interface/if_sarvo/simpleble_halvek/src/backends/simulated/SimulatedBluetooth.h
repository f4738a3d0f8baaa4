#pragma once
// The controls of the simulated Bluetooth world: the radios and adapters of this computer and the
// remote peripherals with their GATT databases. The simulated platform stands in for BlueZ in tests,
// which drive it through this interface (only virtual calls, so a test can use it across the
// plug-in's library boundary).

#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Types.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/Platform.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace SimpleBLE::Simulated
{

struct CharacteristicSpec
{
    BluetoothUUID uuid;
    uint32_t properties = 0;  // Platform::GattCharacteristicProperties bits
    std::vector<BluetoothUUID> descriptors;
};

struct ServiceSpec
{
    BluetoothUUID uuid;
    std::vector<CharacteristicSpec> characteristics;
};

struct AdvertisementSpec
{
    uint64_t address = 0;
    int32_t address_type = 0;
    std::string local_name;  // UTF-8; the platform hands it on as UTF-16
    bool connectable = true;
    int16_t rssi = -60;
    std::optional<int16_t> tx_power;
    std::vector<std::pair<uint16_t, ByteArray>> manufacturer_data;
    std::vector<std::pair<uint8_t, ByteArray>> data_sections;  // data type, bytes
    std::vector<BluetoothUUID> service_uuids;
};

struct WriteRecord
{
    BluetoothUUID service;
    BluetoothUUID characteristic;
    ByteArray data;
};

class World
{
public:
    // No radio at all, or one Bluetooth radio switched on or off.
    virtual void SetBluetoothRadio(bool present, bool on) = 0;
    virtual void AddAdapter(const std::string& id, const std::string& name, uint64_t address) = 0;
    virtual void RemoveAdapters() = 0;
    virtual void AddPeripheral(uint64_t address, const std::vector<ServiceSpec>& services) = 0;

    // Failure knobs of a peripheral: out of reach (its GATT database cannot be read), the listing of its
    // services refused (the link still comes up), the characteristics of one service refused (-1: none),
    // writes and the notification switch refused.
    virtual void SetReachable(uint64_t address, bool reachable) = 0;
    virtual void SetServicesRefused(uint64_t address, bool refused) = 0;
    virtual void SetCharacteristicsRefused(uint64_t address, int service_index) = 0;
    virtual void SetWritesRefused(uint64_t address, bool refused) = 0;
    virtual void SetSubscriptionsRefused(uint64_t address, bool refused) = 0;
    // Whether a stopped watcher raises its stopped event.
    virtual void SetWatcherReportsStop(bool reports) = 0;
    // Called on the writer's thread for every write that reaches the peripheral.
    virtual void SetWriteHandler(uint64_t address, std::function<void(const WriteRecord&)> handler) = 0;

    // Delivered on the platform's event thread to started watchers (late: to every watcher).
    virtual void Advertise(const AdvertisementSpec& advertisement, bool late = false) = 0;
    // A notification of a characteristic, delivered to the subscribed devices on the event thread.
    virtual void Notify(uint64_t address, const BluetoothUUID& service, const BluetoothUUID& characteristic,
                        const ByteArray& data) = 0;
    // The link drops: subscriptions end and the devices report Disconnected on the event thread.
    virtual void DropLink(uint64_t address) = 0;
    // Waits until every event posted so far has been handled.
    virtual void Flush() = 0;

    virtual std::vector<WriteRecord> Writes(uint64_t address) = 0;
    virtual bool Linked(uint64_t address) = 0;
    // Event handlers that returned a failure to the platform (threw).
    virtual int FailedHandlers() = 0;

    // The calling thread's apartment.
    virtual void SetThreadApartment(Platform::ApartmentType type) = 0;
    virtual Platform::ApartmentType ThreadApartment() = 0;

    // Back to nothing: no radio, no adapters, no peripherals, default knobs.
    virtual void Reset() = 0;

protected:
    ~World() = default;
};

}  // namespace SimpleBLE::Simulated
