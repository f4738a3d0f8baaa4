#pragma once
// The platform operations the access layer is built on, named after the Windows Runtime Bluetooth
// APIs they stand for. A platform back-end (BlueZ over D-Bus, or the simulated one in tests) implements
// them; the layer's logic (handles, maps, callback holders, conversions) only calls through this interface.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace SimpleBLE::Platform
{

using String = std::u16string;        // the platform's wide text (UTF-16)
using Buffer = std::vector<uint8_t>;  // the platform's byte buffer
using EventToken = int64_t;           // 0 is never handed out

struct Guid
{
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
};

// A failure of a platform call: a failure code and the platform's message.
class Error : public std::runtime_error
{
public:
    Error(int32_t code, const String& message);
    int32_t code() const { return code_; }
    const String& message() const { return message_; }

private:
    int32_t code_;
    String message_;
};

// Failure codes the back-ends use.
constexpr int32_t kErrorIllegalMethodCall = static_cast<int32_t>(0x8000000E);  // results taken too early
constexpr int32_t kErrorDeviceNotAvailable = static_cast<int32_t>(0x800710DF);
constexpr int32_t kErrorCanceled = static_cast<int32_t>(0x800704C7);

enum class AsyncStatus
{
    Started,
    Completed,
    Canceled,
    Error
};

// A running platform operation.
template <typename T>
class AsyncOperation
{
public:
    virtual ~AsyncOperation() = default;
    virtual AsyncStatus Status() = 0;
    // Sets the one completion handler; it may run on any thread, at once when already done.
    virtual void Completed(std::function<void()> handler) = 0;
    // The result; throws Error when the operation failed, was cancelled or has not completed.
    virtual T GetResults() = 0;
};

template <typename T>
using Async = std::shared_ptr<AsyncOperation<T>>;

// An operation that has already completed with a value or with a failure.
template <typename T>
class FinishedOperation : public AsyncOperation<T>
{
public:
    explicit FinishedOperation(T value) : value_(std::move(value)) {}
    FinishedOperation(int32_t code, String message) : failure_(Error(code, std::move(message))) {}

    AsyncStatus Status() override { return failure_ ? AsyncStatus::Error : AsyncStatus::Completed; }
    void Completed(std::function<void()> handler) override
    {
        if (handler)
        {
            handler();
        }
    }
    T GetResults() override
    {
        if (failure_)
        {
            throw *failure_;
        }
        return value_;
    }

private:
    T value_{};
    std::optional<Error> failure_;
};

template <typename T>
Async<T> Completed(T value)
{
    return std::make_shared<FinishedOperation<T>>(std::move(value));
}

template <typename T>
Async<T> Failed(int32_t code, String message)
{
    return std::make_shared<FinishedOperation<T>>(code, std::move(message));
}

enum class RadioKind
{
    Other,
    WiFi,
    MobileBroadband,
    Bluetooth,
    FM
};
enum class RadioState
{
    Unknown,
    On,
    Off,
    Disabled
};

struct Radio
{
    RadioKind kind = RadioKind::Other;
    RadioState state = RadioState::Unknown;
};

enum class ApartmentType
{
    None,
    SingleThreaded,
    MainSingleThreaded,
    MultiThreaded
};

enum class GattCommunicationStatus
{
    Success,
    Unreachable,
    ProtocolError,
    AccessDenied
};
enum class BluetoothConnectionStatus
{
    Disconnected,
    Connected
};
enum class BluetoothCacheMode
{
    Cached,
    Uncached
};
enum class GattWriteOption
{
    WriteWithResponse,
    WriteWithoutResponse
};
enum class GattClientCharacteristicConfigurationDescriptorValue
{
    None,
    Notify,
    Indicate
};
enum class BluetoothLEScanningMode
{
    Passive,
    Active
};

// GattCharacteristicProperties bits.
namespace GattCharacteristicProperties
{
constexpr uint32_t Read = 0x02;
constexpr uint32_t WriteWithoutResponse = 0x04;
constexpr uint32_t Write = 0x08;
constexpr uint32_t Notify = 0x10;
constexpr uint32_t Indicate = 0x20;
}  // namespace GattCharacteristicProperties

// BluetoothLEAdvertisementDataTypes used for service data.
constexpr uint8_t kServiceData16BitUuids = 0x16;
constexpr uint8_t kServiceData32BitUuids = 0x20;
constexpr uint8_t kServiceData128BitUuids = 0x21;

struct ManufacturerDataEntry
{
    uint16_t CompanyId = 0;
    Buffer Data;
};

struct DataSection
{
    uint8_t DataType = 0;
    Buffer Data;
};

// The received-event arguments of the advertisement watcher with their Advertisement.
struct AdvertisementReceivedEventArgs
{
    uint64_t BluetoothAddress = 0;
    int32_t BluetoothAddressType = 0;
    int16_t RawSignalStrengthInDBm = 0;
    bool IsConnectable = false;
    std::optional<int16_t> TransmitPowerLevelInDBm;
    String LocalName;
    std::vector<ManufacturerDataEntry> ManufacturerData;
    std::vector<DataSection> DataSections;
    std::vector<Guid> ServiceUuids;
};

class GattDescriptor
{
public:
    virtual ~GattDescriptor() = default;
    virtual Guid Uuid() = 0;
};

struct GattDescriptorsResult
{
    GattCommunicationStatus Status = GattCommunicationStatus::Unreachable;
    std::vector<std::shared_ptr<GattDescriptor>> Descriptors;
};

class GattCharacteristic
{
public:
    virtual ~GattCharacteristic() = default;
    virtual Guid Uuid() = 0;
    virtual uint32_t CharacteristicProperties() = 0;
    virtual Async<GattDescriptorsResult> GetDescriptorsAsync(BluetoothCacheMode mode) = 0;
    virtual Async<GattCommunicationStatus> WriteValueAsync(const Buffer& value, GattWriteOption option) = 0;
    // The GattWriteResult's Status.
    virtual Async<GattCommunicationStatus> WriteClientCharacteristicConfigurationDescriptorWithResultAsync(
        GattClientCharacteristicConfigurationDescriptorValue value) = 0;
    // The handler gets the event arguments' CharacteristicValue.
    virtual EventToken ValueChanged(std::function<void(const Buffer&)> handler) = 0;
    virtual void RemoveValueChanged(EventToken token) = 0;
};

struct GattCharacteristicsResult
{
    GattCommunicationStatus Status = GattCommunicationStatus::Unreachable;
    std::vector<std::shared_ptr<GattCharacteristic>> Characteristics;
};

class GattDeviceService
{
public:
    virtual ~GattDeviceService() = default;
    virtual Guid Uuid() = 0;
    virtual Async<GattCharacteristicsResult> GetCharacteristicsAsync(BluetoothCacheMode mode) = 0;
};

struct GattDeviceServicesResult
{
    GattCommunicationStatus Status = GattCommunicationStatus::Unreachable;
    std::vector<std::shared_ptr<GattDeviceService>> Services;
};

class BluetoothLEDevice
{
public:
    virtual ~BluetoothLEDevice() = default;
    virtual BluetoothConnectionStatus ConnectionStatus() = 0;
    virtual Async<GattDeviceServicesResult> GetGattServicesAsync(BluetoothCacheMode mode) = 0;
    virtual EventToken ConnectionStatusChanged(std::function<void()> handler) = 0;
    virtual void RemoveConnectionStatusChanged(EventToken token) = 0;
};

class BluetoothLEAdvertisementWatcher
{
public:
    virtual ~BluetoothLEAdvertisementWatcher() = default;
    virtual void ScanningMode(BluetoothLEScanningMode mode) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual EventToken Received(std::function<void(const AdvertisementReceivedEventArgs&)> handler) = 0;
    virtual void RemoveReceived(EventToken token) = 0;
    virtual EventToken Stopped(std::function<void()> handler) = 0;
    virtual void RemoveStopped(EventToken token) = 0;
};

class BluetoothAdapter
{
public:
    virtual ~BluetoothAdapter() = default;
    virtual uint64_t BluetoothAddress() = 0;
};

// The platform's entry points.
class Runtime
{
public:
    virtual ~Runtime() = default;

    // Radio.GetRadiosAsync
    virtual Async<std::vector<Radio>> GetRadiosAsync() = 0;
    // DeviceInformation.FindAllAsync with BluetoothAdapter.GetDeviceSelector: the devices' Ids.
    virtual Async<std::vector<String>> FindAllAdaptersAsync() = 0;
    // BluetoothAdapter.FromIdAsync; may complete with null.
    virtual Async<std::shared_ptr<BluetoothAdapter>> BluetoothAdapterFromIdAsync(const String& id) = 0;
    // DeviceInformation.CreateFromIdAsync, its Name.
    virtual Async<String> DeviceNameFromIdAsync(const String& id) = 0;
    // The advertisement watcher, on the adapter with that id where the platform has more than one.
    virtual std::shared_ptr<BluetoothLEAdvertisementWatcher> CreateAdvertisementWatcher(const String& adapter_id) = 0;
    // BluetoothLEDevice.FromBluetoothAddressAsync; null when the address cannot be opened.
    virtual Async<std::shared_ptr<BluetoothLEDevice>> FromBluetoothAddressAsync(uint64_t address) = 0;

    // The calling thread's apartment (CoGetApartmentType), RoUninitialize, RoInitialize(MTA).
    virtual ApartmentType GetApartmentType() = 0;
    virtual void Uninitialize() = 0;
    virtual void InitializeMultithreaded() = 0;
};

// The platform the layer calls; null means no Bluetooth stack at all (no radio, no adapter).
Runtime* CurrentRuntime();
// Installs the platform; also makes the next initialize_winrt set up the apartment again.
void SetRuntime(Runtime* runtime);

}  // namespace SimpleBLE::Platform
