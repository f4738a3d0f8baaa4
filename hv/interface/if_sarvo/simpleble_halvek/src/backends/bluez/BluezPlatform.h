#pragma once
// The platform operations over BlueZ, Linux's Bluetooth stack, reached on the system D-Bus through
// sd-bus. One thread of its own owns the bus connection and runs its event loop: every D-Bus call is
// made there, and BlueZ's object tree (adapters, devices, GATT services, characteristics and
// descriptors with their properties) is mirrored there from its signals. A second thread delivers the
// platform's events (advertisements, stopped scans, link changes, notifications) to the layer's
// handlers, so that a handler may itself make platform calls that wait for the bus thread.
//
// The system bus is found the way every D-Bus client finds it: at DBUS_SYSTEM_BUS_ADDRESS when set,
// else at the standard socket.

#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/Platform.h"

#include <memory>
#include <string>

namespace SimpleBLE::Bluez
{

class BluezConnection;

class BluezPlatform final : public Platform::Runtime
{
public:
    // Null, with the reason in why, when there is no system bus or no BlueZ service on it.
    static std::unique_ptr<BluezPlatform> Connect(std::string& why);
    // Ends both threads; platform objects still held elsewhere fail their later calls.
    ~BluezPlatform() override;

    BluezPlatform(const BluezPlatform&) = delete;
    BluezPlatform& operator=(const BluezPlatform&) = delete;

    // One radio per adapter, on when the adapter is powered.
    Platform::Async<std::vector<Platform::Radio>> GetRadiosAsync() override;
    // The adapters' object paths, in path order.
    Platform::Async<std::vector<Platform::String>> FindAllAdaptersAsync() override;
    Platform::Async<std::shared_ptr<Platform::BluetoothAdapter>>
    BluetoothAdapterFromIdAsync(const Platform::String& id) override;
    // The adapter's interface name ("hci0").
    Platform::Async<Platform::String> DeviceNameFromIdAsync(const Platform::String& id) override;
    // Active LE discovery on the adapter; each change of a device's advertised properties while it runs
    // is reported as a received advertisement.
    std::shared_ptr<Platform::BluetoothLEAdvertisementWatcher>
    CreateAdvertisementWatcher(const Platform::String& adapter_id) override;
    Platform::Async<std::shared_ptr<Platform::BluetoothLEDevice>> FromBluetoothAddressAsync(uint64_t address) override;
    // There are no apartments: the calls below change nothing.
    Platform::ApartmentType GetApartmentType() override;
    void Uninitialize() override;
    void InitializeMultithreaded() override;

private:
    explicit BluezPlatform(std::shared_ptr<BluezConnection> connection);

    std::shared_ptr<BluezConnection> connection_;
};

}  // namespace SimpleBLE::Bluez
