#pragma once
// The object behind a Peripheral handle: one remote device heard by an adapter's scan. It keeps what
// the advertisements said, opens the device by its address, reads its GATT database, writes with
// response, subscribes to notifications and reports a dropped link.

#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/SafeCallback.h"
#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Types.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/Platform.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace SimpleBLE
{

class PeripheralBase : public std::enable_shared_from_this<PeripheralBase>
{
public:
    explicit PeripheralBase(const AdvertisingData& data);
    virtual ~PeripheralBase();

    PeripheralBase(const PeripheralBase&) = delete;
    PeripheralBase& operator=(const PeripheralBase&) = delete;

    // Applies a later advertisement of the same address.
    void update_advertising_data(const AdvertisingData& data);

    std::string identifier();
    BluetoothAddress address() const { return address_; }
    int32_t address_type();
    int16_t rssi();
    int16_t tx_power();
    bool is_connectable();
    std::map<uint16_t, ByteArray> manufacturer_data();
    std::map<BluetoothUUID, ByteArray> service_data();

    // Must not run while other threads use this peripheral.
    bool connect();
    bool is_connected();
    bool write_request(const BluetoothUUID& service, const BluetoothUUID& characteristic, const ByteArray& data);
    bool notify(const BluetoothUUID& service, const BluetoothUUID& characteristic,
                std::function<void(ByteArray payload)> callback);

    jxr::safe_callback<void()>& callback_on_connected() { return on_connected_; }
    jxr::safe_callback<void()>& callback_on_disconnected() { return on_disconnected_; }

private:
    struct CharacteristicEntry
    {
        std::shared_ptr<Platform::GattCharacteristic> characteristic;
        Platform::EventToken value_changed_token = 0;
        std::function<void(const Platform::Buffer&)> value_changed;
        std::map<BluetoothUUID, std::shared_ptr<Platform::GattDescriptor>> descriptors;
    };

    struct ServiceEntry
    {
        std::shared_ptr<Platform::GattDeviceService> service;
        std::map<BluetoothUUID, CharacteristicEntry> characteristics;
    };

    // One reading of the whole GATT database; false on the first status that is not success.
    bool attempt_connect();
    CharacteristicEntry& fetch_characteristic(const BluetoothUUID& service, const BluetoothUUID& characteristic);
    void on_connection_status_changed();

    std::shared_ptr<Platform::BluetoothLEDevice> device_;
    std::string identifier_;
    const BluetoothAddress address_;
    int32_t address_type_;
    int16_t rssi_;
    int16_t tx_power_;
    const bool connectable_;
    Platform::EventToken connection_status_token_ = 0;
    std::map<BluetoothUUID, ServiceEntry> gatt_;
    jxr::safe_callback<void()> on_connected_;
    jxr::safe_callback<void()> on_disconnected_;
    std::map<uint16_t, ByteArray> manufacturer_data_;
    std::map<BluetoothUUID, ByteArray> service_data_;
    // Guards the advertised fields, which the scan thread refreshes while others read them.
    std::mutex advertising_mutex_;
};

}  // namespace SimpleBLE
