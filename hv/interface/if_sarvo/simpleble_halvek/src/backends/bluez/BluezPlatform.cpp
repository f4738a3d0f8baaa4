/*
 * Implements the platform's Bluetooth interfaces on top of BluezConnection, with D-Bus object
 * paths as the identity of adapters, devices, services and characteristics. Plain queries read the
 * mirrored tree under the connection's mutex and answer without a bus call. Work that needs BlueZ
 * is posted to the bus thread, which makes the call and finishes a pending operation from the
 * reply. Watchers, devices and characteristics register a state under an id; their handlers live
 * there, and the destructors erase it. Registering takes the mutex, so these objects must be
 * created while it is not held.
 */
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/bluez/BluezPlatform.h"

#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/bluez/BluezConnection.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/bluez/BluezObjects.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/Utils.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <mutex>
#include <optional>

namespace SimpleBLE::Bluez
{

using namespace Platform;

namespace
{

// "/org/bluez/hci0" gives "hci0". A path without a slash comes back whole, and one that ends in a
// slash gives an empty text.
std::string LastPathElement(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// ---- platform objects ----------------------------------------------------------------------------

namespace
{

// Keeps the address as it was when the adapter was looked up; later changes in the tree do not
// reach it.
class BluezAdapter final : public BluetoothAdapter
{
public:
    explicit BluezAdapter(uint64_t address) : address_(address) {}
    uint64_t BluetoothAddress() override { return address_; }

private:
    uint64_t address_;
};

// One scan on one adapter. The started flag and the handlers are in the connection's watchers map
// under id_. The posted tasks and reply handlers capture the connection and the id or path, not
// this, so a late reply does no harm to a watcher that is gone.
class BluezWatcher final : public BluetoothLEAdvertisementWatcher
{
public:
    // The id is taken through the member because the parameter has been moved from by then. This
    // relies on connection_ being declared before id_, since members are initialised in
    // declaration order.
    BluezWatcher(std::shared_ptr<BluezConnection> connection, std::string adapter_path)
        : connection_(std::move(connection)), adapter_path_(std::move(adapter_path)), id_(connection_->NextId())
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        // operator[] creates the entry, with started false. The path ties it to the adapter whose
        // advertisements the watcher takes.
        connection_->watchers[id_].adapter_path = adapter_path_;
    }

    ~BluezWatcher() override
    {
        bool started = false;
        {
            std::lock_guard<std::mutex> lock(connection_->mutex);
            auto it = connection_->watchers.find(id_);
            // The flag is read before the entry is erased, and the lock ends before anything is
            // posted.
            started = it != connection_->watchers.end() && it->second.started;
            connection_->watchers.erase(id_);
        }
        // BlueZ keeps one discovery per client: a watcher dropped while scanning ends its discovery so
        // that the next watcher can start one.
        if (started)
        {
            // The task can run after this object is destroyed, so it owns copies of the shared
            // pointer and the path. The destructor does not wait for BlueZ's answer.
            std::shared_ptr<BluezConnection> connection = connection_;
            const std::string path = adapter_path_;
            connection->Post(
                [connection, path] {
                    connection->CallAsync(path, kAdapterInterface, "StopDiscovery", {},
                                          [](sd_bus_message*, const sd_bus_error*) {});
                });
        }
    }

    // BlueZ's LE discovery always scans actively.
    void ScanningMode(BluetoothLEScanningMode) override {}

    // Blocks until both calls are answered: SetDiscoveryFilter first, then StartDiscovery from its
    // reply. Wait throws the platform error when either fails, when the connection is closed, or
    // when the operation is still unfinished at the end of the wait.
    void Start() override
    {
        auto operation = Pending<bool>();
        std::shared_ptr<BluezConnection> connection = connection_;
        const std::string path = adapter_path_;
        const int64_t id = id_;
        connection->PostOperation(
            operation,
            [connection, operation, path, id]
            {
                // The filter is set before the scan starts so that discovery covers only LE
                // devices. The append writes a dictionary with one entry, "Transport" with the
                // string "le".
                connection->CallAsync(
                    path, kAdapterInterface, "SetDiscoveryFilter",
                    [](sd_bus_message* m) { return sd_bus_message_append(m, "a{sv}", 1, "Transport", "s", "le"); },
                    [connection, operation, path, id](sd_bus_message*, const sd_bus_error* error)
                    {
                        if (error != nullptr)
                        {
                            operation->Fail(ToError(error, -EIO));
                            return;
                        }
                        connection->CallAsync(path, kAdapterInterface, "StartDiscovery", {},
                                              [connection, operation, id](sd_bus_message*, const sd_bus_error* error)
                                              {
                                                  // A discovery this client already runs counts as started.
                                                  if (error != nullptr && !ErrorIs(error, "org.bluez.Error.InProgress"))
                                                  {
                                                      operation->Fail(ToError(error, -EIO));
                                                      return;
                                                  }
                                                  {
                                                      std::lock_guard<std::mutex> lock(connection->mutex);
                                                      auto it = connection->watchers.find(id);
                                                      // The watcher may have been destroyed while the
                                                      // calls were under way. With find, a late reply
                                                      // cannot create an entry for an id that no longer
                                                      // has an owner.
                                                      if (it != connection->watchers.end())
                                                      {
                                                          it->second.started = true;
                                                      }
                                                  }
                                                  // The flag is set before this, so once Start
                                                  // returns, Stop and the destructor can rely on it.
                                                  // The lock is released first because Complete runs
                                                  // the operation's handler on this thread.
                                                  operation->Complete(true);
                                              });
                    });
            });
        Wait(operation);
    }

    // Waits for BlueZ's answer when this watcher was scanning. Otherwise the operation completes
    // at once, without a bus call and without raising the stopped event here.
    void Stop() override
    {
        auto operation = Pending<bool>();
        std::shared_ptr<BluezConnection> connection = connection_;
        const std::string path = adapter_path_;
        const int64_t id = id_;
        connection->PostOperation(operation,
                                  [connection, operation, path, id]
                                  {
                                      bool started = false;
                                      {
                                          std::lock_guard<std::mutex> lock(connection->mutex);
                                          auto it = connection->watchers.find(id);
                                          if (it != connection->watchers.end() && it->second.started)
                                          {
                                              started = true;
                                              // Cleared before the call instead of in its reply,
                                              // so a second Stop or the destructor does not send
                                              // another StopDiscovery in the meantime.
                                              it->second.started = false;
                                          }
                                      }
                                      if (!started)
                                      {
                                          operation->Complete(true);
                                          return;
                                      }
                                      connection->CallAsync(
                                          path, kAdapterInterface, "StopDiscovery", {},
                                          [connection, operation, id](sd_bus_message*, const sd_bus_error*)
                                          {
                                              // Whatever BlueZ answers, this watcher takes no more advertisements.
                                              connection->RaiseStopped(id);
                                              // Completes even when BlueZ reports an error, so a
                                              // refused StopDiscovery does not make Stop throw.
                                              // The stopped event has been handed on by then.
                                              operation->Complete(true);
                                          });
                                  });
        Wait(operation);
    }

    // The handler stays in the shared state until it is removed or the watcher is destroyed.
    // Tokens come from one counter for the whole connection, starting at 1, so two watchers do not
    // get the same one.
    EventToken Received(std::function<void(const AdvertisementReceivedEventArgs&)> handler) override
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        const EventToken token = connection_->NextToken();
        connection_->watchers[id_].received[token] = std::move(handler);
        return token;
    }

    // Erasing by key means that a token which is unknown or already removed changes nothing.
    void RemoveReceived(EventToken token) override
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        connection_->watchers[id_].received.erase(token);
    }

    // Stopped handlers have a map of their own, so a token from here must go to RemoveStopped;
    // RemoveReceived would not find it.
    EventToken Stopped(std::function<void()> handler) override
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        const EventToken token = connection_->NextToken();
        connection_->watchers[id_].stopped[token] = std::move(handler);
        return token;
    }

    void RemoveStopped(EventToken token) override
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        connection_->watchers[id_].stopped.erase(token);
    }

private:
    std::shared_ptr<BluezConnection> connection_;
    const std::string adapter_path_;
    const int64_t id_;
};

// Holds only the UUID, neither a path nor the connection, so it does not depend on the descriptor
// staying in the tree.
class BluezDescriptor final : public GattDescriptor
{
public:
    explicit BluezDescriptor(Guid uuid) : uuid_(uuid) {}
    Guid Uuid() override { return uuid_; }

private:
    Guid uuid_;
};

// A characteristic as the tree described it when the object was made: UUID and property bits are
// fixed then. The path addresses the D-Bus calls and the id finds the handlers. Two objects for
// the same path have separate ids, so each keeps its own handlers.
class BluezCharacteristic final : public GattCharacteristic
{
public:
    BluezCharacteristic(std::shared_ptr<BluezConnection> connection, std::string path, Guid uuid, uint32_t properties)
        : connection_(std::move(connection)), path_(std::move(path)), uuid_(uuid), properties_(properties),
          id_(connection_->NextId())
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        // Pairs this object's handlers with the D-Bus path whose value changes they are meant for.
        connection_->characteristics[id_].path = path_;
    }

    ~BluezCharacteristic() override
    {
        // The map is shared with the bus thread, so the entry is erased under the mutex.
        std::lock_guard<std::mutex> lock(connection_->mutex);
        connection_->characteristics.erase(id_);
    }

    Guid Uuid() override { return uuid_; }
    uint32_t CharacteristicProperties() override { return properties_; }

    // Answered from the tree, so the cache mode makes no difference. A descriptor belongs to this
    // characteristic when its path lies below it, as ".../char000b/desc000d" does below
    // ".../char000b". One with an unreadable UUID is left out.
    Async<GattDescriptorsResult> GetDescriptorsAsync(BluetoothCacheMode) override
    {
        GattDescriptorsResult result;
        std::lock_guard<std::mutex> lock(connection_->mutex);
        // When BlueZ has dropped the characteristic, the result says so in its status and the
        // operation still completes, so callers have to check Status.
        result.Status = connection_->tree.count(path_) != 0 ? GattCommunicationStatus::Success
                                                            : GattCommunicationStatus::Unreachable;
        for (const auto& [path, interfaces] : connection_->tree)
        {
            const PropertyMap* descriptor = FindInterface(connection_->tree, path, kGattDescriptorInterface);
            if (descriptor == nullptr || !IsBelow(path, path_))
            {
                continue;
            }
            if (const std::optional<Guid> uuid = ParseUuid(GetString(*descriptor, "UUID").value_or("")))
            {
                // Can be created with the mutex held because a descriptor does not register itself
                // with the connection.
                result.Descriptors.push_back(std::make_shared<BluezDescriptor>(*uuid));
            }
        }
        return Completed(result);
    }

    // The task captures its own copy of value, since the caller's buffer may be gone when the bus
    // thread runs it. A D-Bus error becomes a GATT status in a completed operation; a closed
    // connection makes the operation fail instead.
    Async<GattCommunicationStatus> WriteValueAsync(const Buffer& value, GattWriteOption option) override
    {
        auto operation = Pending<GattCommunicationStatus>();
        std::shared_ptr<BluezConnection> connection = connection_;
        const std::string path = path_;
        const char* type = option == GattWriteOption::WriteWithResponse ? "request" : "command";
        connection->PostOperation(
            operation,
            [connection, operation, path, value, type]
            {
                // The append function refers to the task's copy of value, so it must run before
                // this task ends and may not be kept for later.
                connection->CallAsync(
                    path, kGattCharacteristicInterface, "WriteValue",
                    [&value, type](sd_bus_message* m)
                    {
                        // WriteValue takes the bytes first and the options dictionary second, so
                        // the two appends must stay in this order. The "type" option tells BlueZ
                        // which kind of write to use: "request" waits for the device's response,
                        // "command" does not.
                        int r = sd_bus_message_append_array(m, 'y', value.data(), value.size());
                        return r < 0 ? r : sd_bus_message_append(m, "a{sv}", 1, "type", "s", type);
                    },
                    [operation](sd_bus_message*, const sd_bus_error* error) { operation->Complete(StatusOf(error)); });
            });
        return operation;
    }

    // BlueZ writes the configuration descriptor itself, so the value only chooses between two
    // methods: None gives StopNotify and any other value gives StartNotify.
    Async<GattCommunicationStatus> WriteClientCharacteristicConfigurationDescriptorWithResultAsync(
        GattClientCharacteristicConfigurationDescriptorValue value) override
    {
        auto operation = Pending<GattCommunicationStatus>();
        std::shared_ptr<BluezConnection> connection = connection_;
        const std::string path = path_;
        // Both names are string literals, so the pointer is still valid when the posted task uses
        // it.
        const char* method =
            value == GattClientCharacteristicConfigurationDescriptorValue::None ? "StopNotify" : "StartNotify";
        connection->PostOperation(
            operation,
            [connection, operation, path, method]
            {
                connection->CallAsync(path, kGattCharacteristicInterface, method, {},
                                      [connection, operation, path](sd_bus_message*, const sd_bus_error* error)
                                      {
                                          // BlueZ refuses a second StartNotify of the same client while the first still holds.
                                          if (error != nullptr && ErrorIs(error, "org.bluez.Error.InProgress"))
                                          {
                                              // The lock covers only the look at the tree and ends
                                              // with this block, before Complete runs the
                                              // operation's handler.
                                              std::lock_guard<std::mutex> lock(connection->mutex);
                                              const PropertyMap* properties =
                                                  FindInterface(connection->tree, path, kGattCharacteristicInterface);
                                              if (properties != nullptr &&
                                                  GetBool(*properties, "Notifying").value_or(false))
                                              {
                                                  // Clearing the local pointer makes StatusOf report
                                                  // Success: notifications are already on, which is
                                                  // what was asked for. While Notifying is false the
                                                  // error stands, because nothing shows yet that the
                                                  // earlier request worked.
                                                  error = nullptr;
                                              }
                                          }
                                          operation->Complete(StatusOf(error));
                                      });
            });
        return operation;
    }

    // Only registers the handler. BlueZ sends values after StartNotify, which the configuration
    // write above asks for.
    EventToken ValueChanged(std::function<void(const Buffer&)> handler) override
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        const EventToken token = connection_->NextToken();
        connection_->characteristics[id_].value_changed[token] = std::move(handler);
        return token;
    }

    void RemoveValueChanged(EventToken token) override
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        connection_->characteristics[id_].value_changed.erase(token);
    }

private:
    std::shared_ptr<BluezConnection> connection_;
    const std::string path_;
    const Guid uuid_;
    const uint32_t properties_;
    const int64_t id_;
};

// Raises no events and so has no id and no entry in the connection. That is why ServicesOf may
// create it while holding the mutex, unlike a characteristic or a device.
class BluezService final : public GattDeviceService
{
public:
    BluezService(std::shared_ptr<BluezConnection> connection, std::string path, Guid uuid)
        : connection_(std::move(connection)), path_(std::move(path)), uuid_(uuid)
    {
    }

    Guid Uuid() override { return uuid_; }

    Async<GattCharacteristicsResult> GetCharacteristicsAsync(BluetoothCacheMode) override
    {
        GattCharacteristicsResult result;
        // Holds copies of what the tree says, because the bus thread may change the tree as soon
        // as the lock is released.
        struct Found
        {
            std::string path;
            Guid uuid;
            uint32_t properties;
        };
        std::vector<Found> found;
        {
            std::lock_guard<std::mutex> lock(connection_->mutex);
            result.Status = connection_->tree.count(path_) != 0 ? GattCommunicationStatus::Success
                                                                : GattCommunicationStatus::Unreachable;
            for (const auto& [path, interfaces] : connection_->tree)
            {
                const PropertyMap* characteristic =
                    FindInterface(connection_->tree, path, kGattCharacteristicInterface);
                // IsBelow accepts any depth, so descriptor paths match as well; the missing
                // characteristic interface is what rules them out.
                if (characteristic == nullptr || !IsBelow(path, path_))
                {
                    continue;
                }
                if (const std::optional<Guid> uuid = ParseUuid(GetString(*characteristic, "UUID").value_or("")))
                {
                    // Flags that are missing give an empty list and so no property bits; the
                    // characteristic is still listed.
                    found.push_back(
                        Found{path, *uuid, CharacteristicPropertyBits(GetStrings(*characteristic, "Flags"))});
                }
            }
        }
        // Made without the lock: a characteristic object registers itself under it.
        for (const Found& entry : found)
        {
            result.Characteristics.push_back(
                std::make_shared<BluezCharacteristic>(connection_, entry.path, entry.uuid, entry.properties));
        }
        return Completed(result);
    }

private:
    std::shared_ptr<BluezConnection> connection_;
    const std::string path_;
    const Guid uuid_;
};

// The device's services as the tree has them, in path order (BlueZ numbers them by handle).
GattDeviceServicesResult ServicesOf(const std::shared_ptr<BluezConnection>& connection, const std::string& device_path)
{
    GattDeviceServicesResult result;
    // Success holds even for an empty list, because this is called only after the device's
    // services have been reported as resolved.
    result.Status = GattCommunicationStatus::Success;
    std::lock_guard<std::mutex> lock(connection->mutex);
    for (const auto& [path, interfaces] : connection->tree)
    {
        const PropertyMap* service = FindInterface(connection->tree, path, kGattServiceInterface);
        if (service == nullptr || !IsBelow(path, device_path))
        {
            continue;
        }
        if (const std::optional<Guid> uuid = ParseUuid(GetString(*service, "UUID").value_or("")))
        {
            result.Services.push_back(std::make_shared<BluezService>(connection, path, *uuid));
        }
    }
    return result;
}

// A handle on one device object in the tree. Its entry in the connection holds the handlers for
// link changes. Destroying the handle removes that entry and leaves the link itself as it is.
class BluezDevice final : public BluetoothLEDevice
{
public:
    BluezDevice(std::shared_ptr<BluezConnection> connection, std::string path)
        : connection_(std::move(connection)), path_(std::move(path)), id_(connection_->NextId())
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        // The path ties the handlers to the device whose link changes they should hear about.
        connection_->devices[id_].path = path_;
    }

    ~BluezDevice() override
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        connection_->devices.erase(id_);
    }

    // Takes the state from the mirrored tree without asking BlueZ. A device that is no longer in
    // the tree, or has no Connected property, counts as disconnected.
    BluetoothConnectionStatus ConnectionStatus() override
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        const PropertyMap* device = FindInterface(connection_->tree, path_, kDeviceInterface);
        return device != nullptr && GetBool(*device, "Connected").value_or(false)
                   ? BluetoothConnectionStatus::Connected
                   : BluetoothConnectionStatus::Disconnected;
    }

    // Brings the link up when it is down (the way the platform's service listing does), then waits until
    // BlueZ has resolved the device's services.
    Async<GattDeviceServicesResult> GetGattServicesAsync(BluetoothCacheMode) override
    {
        auto operation = Pending<GattDeviceServicesResult>();
        std::shared_ptr<BluezConnection> connection = connection_;
        const std::string path = path_;
        connection->PostOperation(
            operation,
            [connection, operation, path]
            {
                // Every branch below ends in finish, which completes the operation. It must be
                // called with the mutex released, because ServicesOf locks it again.
                auto finish = [connection, operation, path](bool resolved)
                {
                    if (resolved)
                    {
                        operation->Complete(ServicesOf(connection, path));
                    }
                    else
                    {
                        GattDeviceServicesResult unreachable;
                        unreachable.Status = GattCommunicationStatus::Unreachable;
                        // An unreachable device is a completed result with that status, not a
                        // failed operation, so the caller sees a status instead of an exception.
                        operation->Complete(unreachable);
                    }
                };
                // The flags are copied out so that the lock is gone before any branch runs.
                // Connected true with ServicesResolved false leads to waiting, while Connected
                // false leads to Connect whatever ServicesResolved says.
                bool present = false;
                bool connected = false;
                bool resolved = false;
                {
                    std::lock_guard<std::mutex> lock(connection->mutex);
                    if (const PropertyMap* device = FindInterface(connection->tree, path, kDeviceInterface))
                    {
                        present = true;
                        connected = GetBool(*device, "Connected").value_or(false);
                        resolved = GetBool(*device, "ServicesResolved").value_or(false);
                    }
                }
                if (!present)
                {
                    // Without a device object in the tree there is nothing to call Connect on.
                    finish(false);
                }
                else if (connected && resolved)
                {
                    finish(true);
                }
                else if (connected)
                {
                    // The link is already up, so no Connect is needed. finish gets true once the
                    // services are resolved, or false when the link drops or the time runs out.
                    connection->WaitForServices(path, finish);
                }
                else
                {
                    connection->CallAsync(
                        path, kDeviceInterface, "Connect", {},
                        [connection, path, finish](sd_bus_message*, const sd_bus_error* error)
                        {
                            // AlreadyConnected means that the link came up in the meantime, which
                            // serves as well as a successful Connect.
                            if (error != nullptr && !ErrorIs(error, "org.bluez.Error.AlreadyConnected"))
                            {
                                finish(false);
                                return;
                            }
                            // The flags read before the call are out of date by now, because
                            // signals may have changed the tree while Connect was under way.
                            // Reading both again lets the operation finish at once when the
                            // services are already resolved.
                            bool resolved_now = false;
                            {
                                std::lock_guard<std::mutex> lock(connection->mutex);
                                if (const PropertyMap* device = FindInterface(connection->tree, path, kDeviceInterface))
                                {
                                    resolved_now = GetBool(*device, "Connected").value_or(false) &&
                                                   GetBool(*device, "ServicesResolved").value_or(false);
                                }
                            }
                            if (resolved_now)
                            {
                                finish(true);
                            }
                            else
                            {
                                connection->WaitForServices(path, finish);
                            }
                        });
                }
            });
        return operation;
    }

    // The handler gets no arguments and can ask ConnectionStatus for the new state; that takes the
    // mutex, which is not held while handlers run.
    EventToken ConnectionStatusChanged(std::function<void()> handler) override
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        const EventToken token = connection_->NextToken();
        connection_->devices[id_].status_changed[token] = std::move(handler);
        return token;
    }

    void RemoveConnectionStatusChanged(EventToken token) override
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        connection_->devices[id_].status_changed.erase(token);
    }

private:
    std::shared_ptr<BluezConnection> connection_;
    const std::string path_;
    const int64_t id_;
};

}  // namespace

// ---- the platform ----------------------------------------------------------------------------------

std::unique_ptr<BluezPlatform> BluezPlatform::Connect(std::string& why)
{
    // Shared because each watcher, device, service and characteristic keeps a reference and may
    // outlive the platform object.
    auto connection = std::make_shared<BluezConnection>();
    if (!connection->Start(why))
    {
        // Start can report a failure from the bus thread it has already launched, so the threads
        // are ended before the connection is dropped. The caller finds the reason in why.
        connection->Stop();
        return nullptr;
    }
    return std::unique_ptr<BluezPlatform>(new BluezPlatform(std::move(connection)));
}

BluezPlatform::BluezPlatform(std::shared_ptr<BluezConnection> connection) : connection_(std::move(connection)) {}

// Objects that are still in use keep the connection alive, so its threads are stopped here
// explicitly and not left to the last reference. Operations those objects begin later fail as
// canceled, because Post refuses their tasks.
BluezPlatform::~BluezPlatform()
{
    connection_->Stop();
}

// Each adapter in the tree counts as one Bluetooth radio. An adapter without a Powered property is
// reported as off.
Async<std::vector<Radio>> BluezPlatform::GetRadiosAsync()
{
    std::vector<Radio> radios;
    std::lock_guard<std::mutex> lock(connection_->mutex);
    for (const auto& [path, interfaces] : connection_->tree)
    {
        if (const PropertyMap* adapter = FindInterface(connection_->tree, path, kAdapterInterface))
        {
            const bool powered = GetBool(*adapter, "Powered").value_or(false);
            radios.push_back(Radio{RadioKind::Bluetooth, powered ? RadioState::On : RadioState::Off});
        }
    }
    return Completed(radios);
}

// An adapter's id is its object path as a platform string, and the methods that take an id turn it
// back with to_utf8. The ids come in path order, so hci0 is listed before hci1.
Async<std::vector<String>> BluezPlatform::FindAllAdaptersAsync()
{
    std::vector<String> ids;
    std::lock_guard<std::mutex> lock(connection_->mutex);
    for (const auto& [path, interfaces] : connection_->tree)
    {
        if (interfaces.count(kAdapterInterface) != 0)
        {
            ids.push_back(from_utf8(path));
        }
    }
    return Completed(ids);
}

Async<std::shared_ptr<BluetoothAdapter>> BluezPlatform::BluetoothAdapterFromIdAsync(const String& id)
{
    std::lock_guard<std::mutex> lock(connection_->mutex);
    const PropertyMap* adapter = FindInterface(connection_->tree, to_utf8(id), kAdapterInterface);
    if (adapter == nullptr)
    {
        // An unknown id completes with a null adapter, so callers must test the pointer.
        return Completed<std::shared_ptr<BluetoothAdapter>>(nullptr);
    }
    // An adapter whose address is missing or malformed is still returned, with the address 0.
    const uint64_t address = ParseAddress(GetString(*adapter, "Address").value_or("")).value_or(0);
    return Completed<std::shared_ptr<BluetoothAdapter>>(std::make_shared<BluezAdapter>(address));
}

// The name is the last part of the path, such as "hci0", not the adapter's Name property. Unlike
// the adapter lookup above, an id that is not in the tree gives a failed operation.
Async<String> BluezPlatform::DeviceNameFromIdAsync(const String& id)
{
    const std::string path = to_utf8(id);
    std::lock_guard<std::mutex> lock(connection_->mutex);
    if (FindInterface(connection_->tree, path, kAdapterInterface) == nullptr)
    {
        return Failed<String>(kErrorDeviceNotAvailable, u"The device is not available.");
    }
    return Completed(from_utf8(LastPathElement(path)));
}

// The id is not looked up here. If BlueZ has no such adapter, the error appears when Start makes
// its first call.
std::shared_ptr<BluetoothLEAdvertisementWatcher> BluezPlatform::CreateAdvertisementWatcher(const String& adapter_id)
{
    return std::make_shared<BluezWatcher>(connection_, to_utf8(adapter_id));
}

// Finds only devices that are in BlueZ's tree already; no scan or connection is started. If two
// adapters know the same address, the first in path order is taken, so one below hci0 comes before
// one below hci1.
Async<std::shared_ptr<BluetoothLEDevice>> BluezPlatform::FromBluetoothAddressAsync(uint64_t address)
{
    std::string found;
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        for (const auto& [path, interfaces] : connection_->tree)
        {
            const PropertyMap* device = FindInterface(connection_->tree, path, kDeviceInterface);
            // ParseAddress gives an optional, and an empty one equals no number. A device with an
            // unreadable address is therefore not matched, not even by a search for 0.
            if (device != nullptr && ParseAddress(GetString(*device, "Address").value_or("")) == address)
            {
                found = path;
                break;
            }
        }
    }
    if (found.empty())
    {
        // An address that BlueZ does not know completes with a null device, which callers must
        // test for.
        return Completed<std::shared_ptr<BluetoothLEDevice>>(nullptr);
    }
    // Made without the lock: the device object registers itself under it.
    return Completed<std::shared_ptr<BluetoothLEDevice>>(std::make_shared<BluezDevice>(connection_, found));
}

// Apartments belong to COM on Windows. With none to set up or leave here, the two functions below
// have nothing to do.
ApartmentType BluezPlatform::GetApartmentType()
{
    return ApartmentType::None;
}

void BluezPlatform::Uninitialize() {}

void BluezPlatform::InitializeMultithreaded() {}

}  // namespace SimpleBLE::Bluez
