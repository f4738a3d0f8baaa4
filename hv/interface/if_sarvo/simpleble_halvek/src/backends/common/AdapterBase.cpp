/*
 * Turns the platform's adapters and advertisement events into AdapterBase objects and peripheral
 * callbacks. get_adapters asks the installed runtime for ids and create opens each one, then hooks
 * the watcher's two events to the new object. During a scan each advertisement is decoded by
 * read_advertisement and passed to scan_received, which updates the cached peripheral and reports
 * it as found or updated. The received and stopped handlers both hold scan_lock_ through their
 * callbacks, so found, updated and stop callbacks of one adapter run one at a time.
 */
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/AdapterBase.h"

#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Exceptions.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/Utils.h"

#include <chrono>
#include <cstdio>

namespace SimpleBLE
{

using namespace Platform;

namespace
{

// "Bluetooth Base UUID" tail of the 16- and 32-bit forms.
const char* const kBaseUuidTail = "-0000-1000-8000-00805f9b34fb";

// Writes the bytes in the order the indices give, two lowercase digits each. Indices are not
// checked here, so callers test the size first.
std::string hex_bytes(const Buffer& bytes, std::initializer_list<size_t> order)
{
    std::string text;
    char digits[3];
    for (size_t index : order)
    {
        std::snprintf(digits, sizeof(digits), "%02x", bytes[index]);
        text += digits;
    }
    return text;
}

Runtime& runtime()
{
    Runtime* runtime = CurrentRuntime();
    if (runtime == nullptr)
    {
        throw Exception::BaseException("No Bluetooth platform is installed.");
    }
    return *runtime;
}

}  // namespace

// A section too short for its UUID throws, which abandons the whole advertisement: scan_received
// is then not reached and no peripheral changes.
AdvertisingData read_advertisement(const AdvertisementReceivedEventArgs& args)
{
    AdvertisingData data;
    data.address = mac_address_to_str(args.BluetoothAddress);
    data.address_type = args.BluetoothAddressType;
    data.identifier = to_utf8(args.LocalName);
    data.connectable = args.IsConnectable;
    data.rssi = args.RawSignalStrengthInDBm;
    // The lowest int16_t value marks a transmit power that was not advertised.
    data.tx_power = args.TransmitPowerLevelInDBm ? *args.TransmitPowerLevelInDBm : int16_t(-32768);

    for (const ManufacturerDataEntry& entry : args.ManufacturerData)
    {
        // A repeated company id overwrites the earlier entry, unlike service data below.
        data.manufacturer_data[entry.CompanyId] = buffer_to_bytes(entry.Data);
    }

    for (const DataSection& section : args.DataSections)
    {
        const Buffer& bytes = section.Data;
        std::string uuid;
        size_t uuid_size = 0;
        switch (section.DataType)
        {
        case kServiceData16BitUuids:
            uuid_size = 2;
            if (bytes.size() < uuid_size)
            {
                throw Exception::BaseException("Service data section shorter than its UUID.");
            }
            // The UUID is sent low byte first, so the indices run backwards: bytes 0f 18 give
            // "0000180f" plus the tail.
            uuid = "0000" + hex_bytes(bytes, {1, 0}) + kBaseUuidTail;
            break;
        case kServiceData32BitUuids:
            uuid_size = 4;
            if (bytes.size() < uuid_size)
            {
                throw Exception::BaseException("Service data section shorter than its UUID.");
            }
            uuid = hex_bytes(bytes, {3, 2, 1, 0}) + kBaseUuidTail;
            break;
        case kServiceData128BitUuids:
            uuid_size = 16;
            if (bytes.size() < uuid_size)
            {
                throw Exception::BaseException("Service data section shorter than its UUID.");
            }
            uuid = hex_bytes(bytes, {15, 14, 13, 12}) + "-" + hex_bytes(bytes, {11, 10}) + "-" +
                   hex_bytes(bytes, {9, 8}) + "-" + hex_bytes(bytes, {7, 6}) + "-" +
                   hex_bytes(bytes, {5, 4, 3, 2, 1, 0});
            break;
        default:
            // Skips the emplace below, since other section types carry no service data.
            continue;
        }
        // The first section of a UUID wins.
        data.service_data.emplace(uuid, ByteArray(bytes.begin() + long(uuid_size), bytes.end()));
    }

    for (const Guid& guid : args.ServiceUuids)
    {
        // A service that is only listed gets an empty payload; emplace leaves data already read
        // from a section in place.
        data.service_data.emplace(guid_to_uuid(guid), ByteArray());
    }
    return data;
}

std::vector<std::shared_ptr<AdapterBase>> AdapterBase::get_adapters()
{
    initialize_winrt();
    std::vector<std::shared_ptr<AdapterBase>> adapters;
    // Without a runtime the list is empty, whereas create would throw through runtime().
    if (CurrentRuntime() == nullptr)
    {
        return adapters;
    }
    const std::vector<String> ids = await_result(runtime().FindAllAdaptersAsync());
    for (const String& id : ids)
    {
        adapters.push_back(create(to_utf8(id)));
    }
    return adapters;
}

std::shared_ptr<AdapterBase> AdapterBase::create(const std::string& device_id)
{
    Runtime& platform = runtime();
    const String id = from_utf8(device_id);
    std::shared_ptr<BluetoothAdapter> adapter = await_result(platform.BluetoothAdapterFromIdAsync(id));
    if (!adapter)
    {
        throw Exception::WinRTException(kErrorDeviceNotAvailable, "The adapter could not be opened.");
    }
    const std::string name = to_utf8(await_result(platform.DeviceNameFromIdAsync(id)));
    std::shared_ptr<BluetoothLEAdvertisementWatcher> watcher = platform.CreateAdvertisementWatcher(id);

    // The handlers are attached only after construction because the weak pointer they capture
    // needs an owning shared_ptr.
    std::shared_ptr<AdapterBase> self(new AdapterBase(adapter, name, watcher));
    // The handlers keep the object alive while they run and do nothing once it is gone.
    std::weak_ptr<AdapterBase> weak = self;
    self->stopped_token_ = watcher->Stopped(
        [weak]
        {
            if (std::shared_ptr<AdapterBase> strong = weak.lock())
            {
                strong->on_watcher_stopped();
            }
        });
    self->received_token_ = watcher->Received(
        [weak](const AdvertisementReceivedEventArgs& args)
        {
            if (std::shared_ptr<AdapterBase> strong = weak.lock())
            {
                strong->on_advertisement(args);
            }
        });
    return self;
}

AdapterBase::AdapterBase(std::shared_ptr<BluetoothAdapter> adapter, std::string identifier,
                         std::shared_ptr<BluetoothLEAdvertisementWatcher> watcher)
    : adapter_(std::move(adapter)), identifier_(std::move(identifier)), watcher_(std::move(watcher))
{
}

AdapterBase::~AdapterBase()
{
    // Zero means the handler was never registered, as when create throws between the two
    // registrations.
    if (received_token_ != 0)
    {
        watcher_->RemoveReceived(received_token_);
    }
    if (stopped_token_ != 0)
    {
        watcher_->RemoveStopped(stopped_token_);
    }
}

BluetoothAddress AdapterBase::address()
{
    return mac_address_to_str(adapter_->BluetoothAddress());
}

void AdapterBase::scan_start()
{
    {
        std::lock_guard<std::mutex> lock(scan_lock_);
        // Only the per-scan record is cleared. peripherals_ survives, so a device seen in an
        // earlier scan is reported as found again with the same PeripheralBase.
        seen_peripherals_.clear();
    }
    watcher_->ScanningMode(BluetoothLEScanningMode::Active);
    // Set before Start, because on_advertisement drops whatever arrives while the flag is false.
    scanning_ = true;
    watcher_->Start();
    on_scan_start_();
}

// Waits at most one second for the stopped event and returns either way, so scanning_ may still be
// true afterwards. Advertisements arriving during the wait are still reported.
void AdapterBase::scan_stop()
{
    watcher_->Stop();
    std::unique_lock<std::mutex> lock(scan_stop_mutex_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    scan_stop_cv_.wait_until(lock, deadline, [this] { return !scanning_; });
    // The scan-stop callback comes from the stopped handler, not from here.
}

void AdapterBase::on_watcher_stopped()
{
    std::lock_guard<std::mutex> lock(scan_lock_);
    {
        // Taking the waiter's mutex here means a waiting scan_stop cannot miss the wake-up.
        std::lock_guard<std::mutex> stop_lock(scan_stop_mutex_);
        scanning_ = false;
    }
    // Waiters are woken before the callback runs, so scan_stop can return while on_scan_stop_ is
    // still executing.
    scan_stop_cv_.notify_all();
    on_scan_stop_();
}

void AdapterBase::on_advertisement(const AdvertisementReceivedEventArgs& args)
{
    std::lock_guard<std::mutex> lock(scan_lock_);
    if (!scanning_)
    {
        return;
    }
    scan_received(read_advertisement(args));
}

// Expects scan_lock_ to be held by the caller, as it guards seen_peripherals_.
void AdapterBase::scan_received(const AdvertisingData& data)
{
    auto it = peripherals_.find(data.address);
    if (it == peripherals_.end())
    {
        it = peripherals_.emplace(data.address, std::make_shared<PeripheralBase>(data)).first;
    }
    // Runs for new and known peripherals alike, and before the callbacks, so that their handle
    // already shows this advertisement.
    it->second->update_advertising_data(data);
    PeripheralBuilder handle(it->second);

    if (seen_peripherals_.count(data.address) != 0)
    {
        on_scan_updated_(handle);
    }
    else
    {
        seen_peripherals_.emplace(data.address, it->second);
        on_scan_found_(handle);
    }
}

}  // namespace SimpleBLE
