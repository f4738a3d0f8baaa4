#pragma once
// A private D-Bus for a test, and a stand-in BlueZ service on it. The bus is Debian's dbus-daemon with a
// session-type configuration in a scratch folder, so nothing touches the machine's system bus; the
// stand-in owns "org.bluez" there and exports what the BlueZ back-end reads: adapters
// (org.bluez.Adapter1 with discovery), devices (org.bluez.Device1 with their advertised properties and
// their link) and, once a device is connected, its GATT services, characteristics and descriptors,
// which answer writes and send notifications through "Value" changes.

#include "tests/support/Scratch.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sd_bus;
struct sd_event;

class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // "unix:path=..."; empty when the daemon did not come up.
    const std::string& Address() const { return address_; }

private:
    ScratchDir folder_{"sarvo-bus-"};
    pid_t pid_ = -1;
    std::string address_;
};

struct FakeCharacteristic
{
    std::string uuid;
    std::vector<std::string> flags;  // BlueZ's "Flags": "write", "notify", ...
    std::vector<std::string> descriptors;
};

struct FakeService
{
    std::string uuid;
    std::vector<FakeCharacteristic> characteristics;
};

struct FakeWrite
{
    std::string characteristic;  // UUID
    std::string data;
    std::string type;  // the "type" option: "request" for a write with response
};

class FakeBluez
{
public:
    // Connects to the bus at address and takes the name "org.bluez"; Ready tells whether that worked.
    explicit FakeBluez(const std::string& address);
    ~FakeBluez();
    FakeBluez(const FakeBluez&) = delete;
    FakeBluez& operator=(const FakeBluez&) = delete;

    bool Ready() const { return ready_; }

    // The test-facing calls below run on the stand-in's own thread and return when done (when called
    // from a write handler, which already runs there, they run at once).
    void AddAdapter(const std::string& name, const std::string& address);
    // The adapter goes away with all its devices (InterfacesRemoved), as when it is unplugged.
    void RemoveAdapter(const std::string& name);
    // A device the adapter can connect to; it shows up only when it advertises.
    void AddDevice(const std::string& adapter, const std::string& address, const std::vector<FakeService>& services,
                   uint16_t company, const std::string& manufacturer_data);
    // The device is heard: the first time its object appears, later its RSSI (and name) change.
    void Advertise(const std::string& address, const std::string& name);
    // A notification: the characteristic's "Value" changes, when it is notifying and the link is up.
    void Notify(const std::string& address, const std::string& characteristic, const std::string& data);
    // The link drops: "Connected" and "ServicesResolved" turn false and the notifications end.
    void DropLink(const std::string& address);

    // Called on the stand-in's thread after each write was answered.
    void SetWriteHandler(std::function<void(const std::string& address, const FakeWrite& write)> handler);
    std::vector<FakeWrite> Writes(const std::string& address);
    // The "Transport" of the last discovery filter, and whether the adapter is discovering.
    std::string DiscoveryTransport();
    bool Discovering(const std::string& adapter);
    int Connects(const std::string& address);

    struct Node;

private:
    void Run(const std::function<void()>& task);
    void Loop();
    void RunPosted();
    Node* DeviceNode(const std::string& address);
    Node* AddNode(const std::string& path, int kind);
    void RemoveNode(const std::string& path);
    void EmitChanged(Node* node, const char* interface, std::vector<const char*> properties);
    void ConnectDevice(Node* device);
    void NotifyNow(const std::string& address, const std::string& characteristic, const std::string& data);

    friend struct FakeBluezAccess;

    sd_bus* bus_ = nullptr;
    sd_event* event_ = nullptr;
    int wake_fd_ = -1;
    bool ready_ = false;
    std::thread thread_;
    std::thread::id loop_id_;

    std::mutex posted_mutex_;
    std::vector<std::function<void()>> posted_;
    bool stopping_ = false;

    // The stand-in's thread only.
    std::map<std::string, std::unique_ptr<Node>> nodes_;  // by object path
    std::map<std::string, std::vector<FakeService>> device_services_;
    std::map<std::string, std::vector<FakeWrite>> writes_;
    std::map<std::string, int> connects_;
    std::string transport_;
    std::function<void(const std::string&, const FakeWrite&)> write_handler_;
};
