#pragma once
// The object behind an Adapter handle: one local adapter with its advertisement watcher. It keeps one
// PeripheralBase per remote address for its whole life and reports devices to the scan callbacks:
// found the first time an address is heard in a scan, updated for every later advertisement.

#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Peripheral.h"
#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/SafeCallback.h"
#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Types.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/PeripheralBase.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/Platform.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace SimpleBLE
{

class AdapterBase : public std::enable_shared_from_this<AdapterBase>
{
public:
    // One back-end per adapter the platform lists; throws on any platform failure.
    static std::vector<std::shared_ptr<AdapterBase>> get_adapters();
    // Opens the adapter with the platform device id; throws on any platform failure.
    static std::shared_ptr<AdapterBase> create(const std::string& device_id);

    virtual ~AdapterBase();

    AdapterBase(const AdapterBase&) = delete;
    AdapterBase& operator=(const AdapterBase&) = delete;

    std::string identifier() const { return identifier_; }
    BluetoothAddress address();

    void scan_start();
    // Waits at most one second for the watcher's stopped event.
    void scan_stop();
    bool scanning() const { return scanning_; }

    jxr::safe_callback<void()>& callback_on_scan_start() { return on_scan_start_; }
    jxr::safe_callback<void()>& callback_on_scan_stop() { return on_scan_stop_; }
    jxr::safe_callback<void(Peripheral)>& callback_on_scan_updated() { return on_scan_updated_; }
    jxr::safe_callback<void(Peripheral)>& callback_on_scan_found() { return on_scan_found_; }

private:
    AdapterBase(std::shared_ptr<Platform::BluetoothAdapter> adapter, std::string identifier,
                std::shared_ptr<Platform::BluetoothLEAdvertisementWatcher> watcher);

    void on_advertisement(const Platform::AdvertisementReceivedEventArgs& args);
    void on_watcher_stopped();
    void scan_received(const AdvertisingData& data);

    std::shared_ptr<Platform::BluetoothAdapter> adapter_;
    const std::string identifier_;
    std::shared_ptr<Platform::BluetoothLEAdvertisementWatcher> watcher_;
    Platform::EventToken received_token_ = 0;
    Platform::EventToken stopped_token_ = 0;
    std::atomic_bool scanning_{false};
    std::condition_variable scan_stop_cv_;
    std::mutex scan_stop_mutex_;
    std::mutex scan_lock_;
    std::map<BluetoothAddress, std::shared_ptr<PeripheralBase>> peripherals_;
    std::map<BluetoothAddress, std::shared_ptr<PeripheralBase>> seen_peripherals_;
    jxr::safe_callback<void()> on_scan_start_;
    jxr::safe_callback<void()> on_scan_stop_;
    jxr::safe_callback<void(Peripheral)> on_scan_updated_;
    jxr::safe_callback<void(Peripheral)> on_scan_found_;
};

// Turns one received advertisement into a record; throws on a malformed service data section.
AdvertisingData read_advertisement(const Platform::AdvertisementReceivedEventArgs& args);

}  // namespace SimpleBLE
