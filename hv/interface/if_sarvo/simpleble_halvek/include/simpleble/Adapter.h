#pragma once
// A handle on one local Bluetooth adapter. Copies share the back-end; a default-made handle is empty.

#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Peripheral.h"
#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Types.h"

#include <functional>
#include <memory>
#include <vector>

namespace SimpleBLE
{

class AdapterBase;

class Adapter
{
public:
    Adapter() = default;
    virtual ~Adapter() = default;

    // True when a Bluetooth radio is switched on.
    static bool bluetooth_enabled();
    // One handle per adapter the system lists, in its order.
    static std::vector<Adapter> get_adapters();

    bool initialized() const;

    // The members below throw Exception::NotInitialized on an empty handle.
    std::string identifier();
    BluetoothAddress address();

    // Do nothing (and fire nothing) while no Bluetooth radio is on.
    void scan_start();
    // Returns once the scan stopped, or after one second.
    void scan_stop();

    // An empty function clears the slot.
    void set_callback_on_scan_start(std::function<void()> on_scan_start);
    void set_callback_on_scan_stop(std::function<void()> on_scan_stop);
    // Called once per device per scan, on the platform's thread.
    void set_callback_on_scan_found(std::function<void(Peripheral)> on_scan_found);

protected:
    AdapterBase* internal();

    std::shared_ptr<AdapterBase> internal_;
};

// Makes handles from back-end objects; get_adapters returns them as plain Adapter values.
class AdapterBuilder : public Adapter
{
public:
    explicit AdapterBuilder(std::shared_ptr<AdapterBase> internal);
};

}  // namespace SimpleBLE
