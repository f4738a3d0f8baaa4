#pragma once
// A handle on one remote device reported by a scan. Copies share the back-end; a default-made
// handle is empty.

#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Types.h"

#include <functional>
#include <memory>

namespace SimpleBLE
{

class PeripheralBase;

class Peripheral
{
public:
    Peripheral() = default;
    virtual ~Peripheral() = default;

    bool initialized() const;

    // Throws Exception::NotInitialized on an empty handle.
    std::string identifier();
    // An empty function clears the slot. Throws Exception::NotInitialized on an empty handle.
    void set_callback_on_disconnected(std::function<void()> on_disconnected);

    // The members below give false on an empty handle.
    // Opens the device and reads its GATT database; true when the link is up afterwards.
    bool connect();
    bool is_connected();
    // A write with response; false when not connected. Throws ServiceNotFound or
    // CharacteristicNotFound for UUIDs the device does not have.
    bool write_request(const BluetoothUUID& service, const BluetoothUUID& characteristic, const ByteArray& data);
    // Subscribes to notifications; a second call on the same characteristic replaces the function.
    bool notify(const BluetoothUUID& service, const BluetoothUUID& characteristic,
                std::function<void(ByteArray payload)> callback);

protected:
    PeripheralBase* internal();

    std::shared_ptr<PeripheralBase> internal_;
};

class PeripheralBuilder : public Peripheral
{
public:
    explicit PeripheralBuilder(std::shared_ptr<PeripheralBase> internal);
};

}  // namespace SimpleBLE
