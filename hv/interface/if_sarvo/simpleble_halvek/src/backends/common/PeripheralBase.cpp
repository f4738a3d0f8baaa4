/*
 * Keeps what advertisements said about one remote device and turns its address into an open,
 * readable GATT connection. connect opens the device and has attempt_connect fill gatt_, the map
 * that write_request and notify search through fetch_characteristic, so both throw a not-found
 * exception until it holds the requested entry. Platform operations go through await_result, which
 * turns a platform failure or a missed deadline into an exception, while a plain unsuccessful
 * status becomes false. The advertised fields that change later are guarded by advertising_mutex_;
 * device_ and gatt_ have no lock.
 */
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/PeripheralBase.h"

#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Exceptions.h"
#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Logging.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/Utils.h"

namespace SimpleBLE
{

using namespace Platform;

// The first advertisement fixes address_ and connectable_ for the life of the object, since both
// are const; the other fields are starting values that update_advertising_data refreshes.
PeripheralBase::PeripheralBase(const AdvertisingData& data)
    : identifier_(data.identifier), address_(data.address), address_type_(data.address_type), rssi_(data.rssi),
      tx_power_(data.tx_power), connectable_(data.connectable), manufacturer_data_(data.manufacturer_data),
      service_data_(data.service_data)
{
}

PeripheralBase::~PeripheralBase()
{
    // Token 0 means no handler was ever registered, because the platform never hands out 0.
    if (connection_status_token_ != 0 && device_)
    {
        device_->RemoveConnectionStatusChanged(connection_status_token_);
    }
    // ValueChanged handlers stay registered: each holds its own copy of its function, so a late
    // notification never touches this object.
}

// Merges under one lock, so a getter on another thread never sees a half-written string or map.
// Signal strength, power, address type and manufacturer data are replaced outright, while the name
// and service data can outlive a record that lacks them.
void PeripheralBase::update_advertising_data(const AdvertisingData& data)
{
    std::lock_guard<std::mutex> lock(advertising_mutex_);
    // An advertisement without a local name must not erase a name learned from an earlier one.
    if (!data.identifier.empty())
    {
        identifier_ = data.identifier;
    }
    rssi_ = data.rssi;
    tx_power_ = data.tx_power;
    address_type_ = data.address_type;
    manufacturer_data_ = data.manufacturer_data;
    // Starting from the new record lets its values win, and the insert then adds only UUIDs it
    // lacks. With A=1, B=2 stored and A=3 received, the result is A=3, B=2.
    std::map<BluetoothUUID, ByteArray> merged = data.service_data;
    merged.insert(service_data_.begin(), service_data_.end());  // insert keeps the record's entries
    service_data_ = std::move(merged);
}

std::string PeripheralBase::identifier()
{
    std::lock_guard<std::mutex> lock(advertising_mutex_);
    return identifier_;
}

int32_t PeripheralBase::address_type()
{
    std::lock_guard<std::mutex> lock(advertising_mutex_);
    return address_type_;
}

int16_t PeripheralBase::rssi()
{
    std::lock_guard<std::mutex> lock(advertising_mutex_);
    return rssi_;
}

int16_t PeripheralBase::tx_power()
{
    std::lock_guard<std::mutex> lock(advertising_mutex_);
    return tx_power_;
}

bool PeripheralBase::is_connectable()
{
    // No lock is needed, as connectable_ is const.
    return connectable_;
}

// Returns a copy made under the lock, so the caller can walk it while the scan thread replaces the
// stored map.
std::map<uint16_t, ByteArray> PeripheralBase::manufacturer_data()
{
    std::lock_guard<std::mutex> lock(advertising_mutex_);
    return manufacturer_data_;
}

std::map<BluetoothUUID, ByteArray> PeripheralBase::service_data()
{
    std::lock_guard<std::mutex> lock(advertising_mutex_);
    return service_data_;
}

// Returns false when there is no platform, the address cannot be opened or the link is not up
// after the attempts. Exceptions from await_result pass through to the caller.
bool PeripheralBase::connect()
{
    Runtime* runtime = CurrentRuntime();
    if (runtime == nullptr)
    {
        return false;
    }
    const uint64_t address = mac_address_from_str(address_);
    device_ = await_result(runtime->FromBluetoothAddressAsync(address));
    if (!device_)
    {
        return false;
    }
    // Only an unsuccessful status uses up an attempt and leads to the next one; an exception
    // leaves the loop and connect at once.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (attempt_connect())
        {
            break;
        }
    }
    // A completed reading does not prove the link still stands, so the device itself is asked
    // before anything is reported.
    if (!is_connected())
    {
        return false;
    }
    // The handler keeps the object alive while it runs and does nothing once the object is gone.
    std::weak_ptr<PeripheralBase> weak = weak_from_this();
    connection_status_token_ = device_->ConnectionStatusChanged(
        [weak]
        {
            if (std::shared_ptr<PeripheralBase> self = weak.lock())
            {
                self->on_connection_status_changed();
            }
        });
    // Runs after the status handler is registered, so a drop that happens during this callback can
    // still be reported. It runs on the thread that called connect.
    on_connected_();
    return true;
}

// Walks services, then characteristics, then descriptors, waiting for each query before the next.
// Uncached mode asks the device rather than the system's cache.
bool PeripheralBase::attempt_connect()
{
    // Each attempt starts from an empty map, so entries of an earlier reading do not mix with this
    // one. References obtained from fetch_characteristic end here.
    gatt_.clear();
    const GattDeviceServicesResult services = await_result(device_->GetGattServicesAsync(BluetoothCacheMode::Uncached));
    if (services.Status != GattCommunicationStatus::Success)
    {
        return false;
    }
    for (const std::shared_ptr<GattDeviceService>& service : services.Services)
    {
        ServiceEntry service_entry;
        service_entry.service = service;
        const BluetoothUUID service_uuid = guid_to_uuid(service->Uuid());

        const GattCharacteristicsResult characteristics =
            await_result(service->GetCharacteristicsAsync(BluetoothCacheMode::Uncached));
        if (characteristics.Status != GattCommunicationStatus::Success)
        {
            return false;
        }
        for (const std::shared_ptr<GattCharacteristic>& characteristic : characteristics.Characteristics)
        {
            const BluetoothUUID characteristic_uuid = guid_to_uuid(characteristic->Uuid());
            const GattDescriptorsResult descriptors =
                await_result(characteristic->GetDescriptorsAsync(BluetoothCacheMode::Uncached));
            if (descriptors.Status != GattCommunicationStatus::Success)
            {
                return false;
            }
            CharacteristicEntry characteristic_entry;
            characteristic_entry.characteristic = characteristic;
            for (const std::shared_ptr<GattDescriptor>& descriptor : descriptors.Descriptors)
            {
                characteristic_entry.descriptors.emplace(guid_to_uuid(descriptor->Uuid()), descriptor);
            }
            service_entry.characteristics.emplace(characteristic_uuid, std::move(characteristic_entry));
        }
        // The service is added only after all its characteristics were read, so a failure further
        // down never leaves a half-filled service in gatt_. emplace keeps the first entry when a
        // UUID occurs twice.
        gatt_.emplace(service_uuid, std::move(service_entry));
    }
    return true;
}

bool PeripheralBase::is_connected()
{
    // device_ is null until connect has opened the address, which counts as not connected.
    return device_ && device_->ConnectionStatus() == BluetoothConnectionStatus::Connected;
}

// The returned reference points into gatt_, so callers can change the stored token and handler. It
// stays valid until the map is cleared by the next attempt_connect.
PeripheralBase::CharacteristicEntry& PeripheralBase::fetch_characteristic(const BluetoothUUID& service,
                                                                          const BluetoothUUID& characteristic)
{
    auto service_it = gatt_.find(service);
    if (service_it == gatt_.end())
    {
        throw Exception::ServiceNotFound(service);
    }
    auto characteristic_it = service_it->second.characteristics.find(characteristic);
    if (characteristic_it == service_it->second.characteristics.end())
    {
        throw Exception::CharacteristicNotFound(characteristic);
    }
    return characteristic_it->second;
}

bool PeripheralBase::write_request(const BluetoothUUID& service, const BluetoothUUID& characteristic,
                                   const ByteArray& data)
{
    CharacteristicEntry& entry = fetch_characteristic(service, characteristic);
    // A characteristic without the Write bit is refused before anything is sent. Properties 0x0A
    // contain 0x08 and pass; 0x04, write without response, does not.
    if ((entry.characteristic->CharacteristicProperties() & GattCharacteristicProperties::Write) == 0)
    {
        return false;
    }
    const Buffer buffer = bytes_to_buffer(data);
    const GattCommunicationStatus status =
        await_result(entry.characteristic->WriteValueAsync(buffer, GattWriteOption::WriteWithResponse));
    return status == GattCommunicationStatus::Success;
}

// Keeps at most one handler per entry: a second call replaces the first callback. False means
// either that the Notify bit is missing or that the device did not accept the subscription.
bool PeripheralBase::notify(const BluetoothUUID& service, const BluetoothUUID& characteristic,
                            std::function<void(ByteArray payload)> callback)
{
    CharacteristicEntry& entry = fetch_characteristic(service, characteristic);
    if ((entry.characteristic->CharacteristicProperties() & GattCharacteristicProperties::Notify) == 0)
    {
        return false;
    }

    // Subscription step.
    if (entry.value_changed_token != 0)
    {
        SIMPLEBLE_LOG_WARN("_subscribe", "A notification for the given characteristic is already in progress. "
                                         "Swapping callbacks.");
        // The old handler goes first; otherwise both callbacks would receive each later value.
        // Resetting the token to 0 marks the entry as having no handler until the new one is in
        // place.
        entry.characteristic->RemoveValueChanged(entry.value_changed_token);
        entry.value_changed_token = 0;
    }
    entry.value_changed = [callback = std::move(callback)](const Buffer& value)
    {
        const ByteArray payload = buffer_to_bytes(value);
        callback(payload);
    };
    // The platform receives its own copy, so the handler does not depend on the entry in gatt_
    // staying alive.
    std::function<void(const Buffer&)> handler_copy = entry.value_changed;
    entry.value_changed_token = entry.characteristic->ValueChanged(std::move(handler_copy));

    // The handler is registered before the descriptor write turns notifications on, so a value
    // sent right afterwards already finds it.
    const GattCommunicationStatus status =
        await_result(entry.characteristic->WriteClientCharacteristicConfigurationDescriptorWithResultAsync(
            GattClientCharacteristicConfigurationDescriptorValue::Notify));
    return status == GattCommunicationStatus::Success;
}

// Called for every status change, but only a disconnected device is reported. The local shared
// pointer keeps the device object alive throughout the check and the callback.
void PeripheralBase::on_connection_status_changed()
{
    std::shared_ptr<BluetoothLEDevice> device = device_;
    if (device && device->ConnectionStatus() == BluetoothConnectionStatus::Disconnected)
    {
        on_disconnected_();
    }
}

}  // namespace SimpleBLE
