/*
 * Plays the BlueZ service for tests on a private dbus-daemon, with adapters, devices and GATT
 * objects served under the name org.bluez. One thread runs the event loop and alone touches the
 * bus connection, the nodes and the records; calls from a test are handed to it through Run, which
 * waits for the result. D-Bus calls from the client arrive on the same thread in the static
 * handlers, which change a Node, reply and emit signals. The bus must be listening before a
 * FakeBluez is built on its address. A device is registered silently, announced by its first
 * Advertise, and given its GATT objects on its first connection.
 */
#include "tests/hv/interface/if_sarvo/FakeBluez.h"
#include "tests/support/Wait.h"

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <future>

// POSIX leaves it to the program to declare this. It is handed to the daemon so that the child
// gets the environment of the test.
extern char** environ;

// ---- the private bus ---------------------------------------------------------------------------------

PrivateBus::PrivateBus()
{
    const std::string socket = folder_.File("bus");
    // The policy lets any client own any name, which the fake needs in order to take org.bluez,
    // and the socket lies in this object's own folder, so buses of parallel tests do not meet.
    const std::string config = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                               "<busconfig>\n"
                               "  <type>session</type>\n"
                               "  <listen>unix:path=" +
                               socket +
                               "</listen>\n"
                               "  <auth>EXTERNAL</auth>\n"
                               "  <policy context=\"default\">\n"
                               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                               "    <allow eavesdrop=\"true\"/>\n"
                               "    <allow own=\"*\"/>\n"
                               "  </policy>\n"
                               "</busconfig>\n";
    const std::string config_path = folder_.WriteText("bus.conf", config.c_str());

    const std::string config_argument = "--config-file=" + config_path;
    // With --nofork the daemon stays the direct child, so pid_ is the process that the destructor
    // stops and reaps. The const_casts only suit the signature, as the spawn call does not change
    // the strings.
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(config_argument.c_str()),
                    const_cast<char*>("--nofork"),    const_cast<char*>("--nopidfile"),
                    const_cast<char*>("--nosyslog"),  nullptr};
    // The call returns an error number and not -1, so any value other than 0 is a failure. The pid
    // is then reset, as its content is not specified.
    if (posix_spawnp(&pid_, "dbus-daemon", nullptr, nullptr, argv, environ) != 0)
    {
        pid_ = -1;
        return;
    }
    // The socket file appears before the daemon listens on it: wait until a connection is taken.
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::snprintf(where.sun_path, sizeof(where.sun_path), "%s", socket.c_str());
    const bool listening = WaitFor(
        [&]
        {
            // Each try uses a new socket, because the state of a socket after a failed connect is
            // unspecified.
            const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const bool taken =
                probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&where), sizeof(where)) == 0;
            if (probe >= 0)
            {
                close(probe);
            }
            return taken;
        },
        std::chrono::seconds(5), std::chrono::milliseconds(10));
    // If the daemon never answers, the address is left unset for the caller to notice. The pid is
    // kept, so the destructor still ends the process.
    if (listening)
    {
        address_ = "unix:path=" + socket;
    }
}

PrivateBus::~PrivateBus()
{
    // The guard matters: kill with a pid of -1 would signal every process the user may signal.
    // Waiting afterwards leaves no zombie and lets the daemon finish before its folder goes.
    if (pid_ > 0)
    {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

// ---- the stand-in BlueZ ------------------------------------------------------------------------------

namespace
{

// The values index kInterfaces, so the two lists must keep the same order.
enum Kind
{
    kAdapter,
    kDevice,
    kService,
    kCharacteristic,
    kDescriptor,
};

const char* const kInterfaces[] = {"org.bluez.Adapter1", "org.bluez.Device1", "org.bluez.GattService1",
                                   "org.bluez.GattCharacteristic1", "org.bluez.GattDescriptor1"};

}  // namespace

// One D-Bus object of any kind; which fields count depends on kind. sd-bus holds the node's
// address as userdata, so a node must not move while its slot is registered, which is why the map
// holds it by pointer.
struct FakeBluez::Node
{
    // The way back from a static handler, which gets only the node, to the fake.
    FakeBluez* fake = nullptr;
    std::string path;
    int kind = kAdapter;
    std::string parent;  // the adapter of a device, the device of a service, ...
    // Holds the registration of the interface on the bus. Releasing it takes the interface off the
    // path.
    sd_bus_slot* slot = nullptr;

    // Adapter.
    bool powered = true;
    bool discovering = false;
    // Adapter and device.
    std::string address;
    std::string name;
    // Device.
    int16_t rssi = -60;
    bool connected = false;
    bool resolved = false;
    // Stays true after the link drops, so a second connection uses the same GATT objects and paths
    // and does not add them twice.
    bool gatt_added = false;
    std::vector<std::string> uuids;
    // Goes out only together with manufacturer bytes; with none, the ManufacturerData property is
    // an empty map.
    uint16_t company = 0;
    std::string manufacturer;
    // Services, characteristics and descriptors.
    std::string uuid;
    std::vector<std::string> flags;
    std::string value;
    bool notifying = false;
};

// The method handlers reach the stand-in's private parts through this.
struct FakeBluezAccess
{
    using Node = FakeBluez::Node;

    // Builds the null-terminated pointer list that sd-bus expects. The pointers are borrowed from
    // values, which must live until the append has copied the texts. An empty vector leaves only
    // the null and gives an empty array.
    static int AppendStrings(sd_bus_message* reply, const std::vector<std::string>& values)
    {
        std::vector<char*> list;
        for (const std::string& value : values)
        {
            list.push_back(const_cast<char*>(value.c_str()));
        }
        list.push_back(nullptr);
        return sd_bus_message_append_strv(reply, list.data());
    }

    // Serves all properties of all kinds. sd-bus calls it for reads, for announcements and for
    // change signals, so each of them shows the fields as they are at that moment. What it appends
    // must match the signature in the vtable, and a negative result makes the read fail.
    static int GetProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                           void* userdata, sd_bus_error*)
    {
        Node* n = static_cast<Node*>(userdata);
        const std::string p = property;
        if (p == "Address")
        {
            return sd_bus_message_append(reply, "s", n->address.c_str());
        }
        if (p == "AddressType")
        {
            return sd_bus_message_append(reply, "s", "public");
        }
        if (p == "Name")
        {
            return sd_bus_message_append(reply, "s", n->name.c_str());
        }
        if (p == "Powered")
        {
            // The type "b" takes an int from the variable arguments, hence the cast here and at
            // the other flags.
            return sd_bus_message_append(reply, "b", int(n->powered));
        }
        if (p == "Discovering")
        {
            return sd_bus_message_append(reply, "b", int(n->discovering));
        }
        if (p == "RSSI")
        {
            return sd_bus_message_append(reply, "n", n->rssi);
        }
        if (p == "Connected")
        {
            return sd_bus_message_append(reply, "b", int(n->connected));
        }
        if (p == "ServicesResolved")
        {
            return sd_bus_message_append(reply, "b", int(n->resolved));
        }
        // Four names for one field: the vtable of each kind offers only the name that fits its
        // parent.
        if (p == "Adapter" || p == "Device" || p == "Service" || p == "Characteristic")
        {
            return sd_bus_message_append(reply, "o", n->parent.c_str());
        }
        if (p == "UUIDs")
        {
            return AppendStrings(reply, n->uuids);
        }
        if (p == "Flags")
        {
            return AppendStrings(reply, n->flags);
        }
        // Writes a map from company number to a variant holding bytes. Company 0x0d42 with the
        // single byte 7 becomes one entry, 0x0d42 to [7]. The first failing step skips the rest
        // and its error is returned.
        if (p == "ManufacturerData")
        {
            int r = sd_bus_message_open_container(reply, 'a', "{qv}");
            if (r >= 0 && !n->manufacturer.empty())
            {
                r = sd_bus_message_open_container(reply, 'e', "qv");
                if (r >= 0)
                {
                    r = sd_bus_message_append(reply, "q", n->company);
                }
                if (r >= 0)
                {
                    r = sd_bus_message_open_container(reply, 'v', "ay");
                }
                if (r >= 0)
                {
                    r = sd_bus_message_append_array(reply, 'y', n->manufacturer.data(), n->manufacturer.size());
                }
                if (r >= 0)
                {
                    // Containers close from the inside out: first the variant, then the map entry,
                    // and the array in the return below.
                    r = sd_bus_message_close_container(reply);
                }
                if (r >= 0)
                {
                    r = sd_bus_message_close_container(reply);
                }
            }
            return r < 0 ? r : sd_bus_message_close_container(reply);
        }
        if (p == "UUID")
        {
            return sd_bus_message_append(reply, "s", n->uuid.c_str());
        }
        if (p == "Primary")
        {
            return sd_bus_message_append(reply, "b", 1);
        }
        if (p == "Value")
        {
            return sd_bus_message_append_array(reply, 'y', n->value.data(), n->value.size());
        }
        if (p == "Notifying")
        {
            return sd_bus_message_append(reply, "b", int(n->notifying));
        }
        return -EINVAL;
    }

    // Reads the filter map and keeps only Transport, which DiscoveryTransport hands to the tests.
    static int OnSetDiscoveryFilter(sd_bus_message* m, void* userdata, sd_bus_error*)
    {
        Node* n = static_cast<Node*>(userdata);
        int r = sd_bus_message_enter_container(m, 'a', "{sv}");
        // Entering an entry gives 1 while there is one, 0 at the end of the array and a negative
        // value on error. The loop therefore ends with r at 0 after a good read, and the check
        // below sees only real errors.
        while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sv")) > 0)
        {
            const char* key = nullptr;
            r = sd_bus_message_read(m, "s", &key);
            if (r >= 0 && std::string(key) == "Transport")
            {
                const char* transport = nullptr;
                r = sd_bus_message_read(m, "v", "s", &transport);
                if (r >= 0)
                {
                    n->fake->transport_ = transport;
                }
            }
            else if (r >= 0)
            {
                // A value that is not needed must still be consumed, because sd-bus refuses to
                // leave a container that has unread content.
                r = sd_bus_message_skip(m, "v");
            }
            if (r >= 0)
            {
                r = sd_bus_message_exit_container(m);
            }
        }
        if (r < 0)
        {
            return r;
        }
        return sd_bus_reply_method_return(m, "");
    }

    // A second start while discovery runs gets the InProgress error and changes nothing. Setting
    // the error yields a negative value, which sd-bus turns into the error reply.
    static int OnStartDiscovery(sd_bus_message* m, void* userdata, sd_bus_error* error)
    {
        Node* n = static_cast<Node*>(userdata);
        if (n->discovering)
        {
            return sd_bus_error_set(error, "org.bluez.Error.InProgress", "Operation already in progress");
        }
        n->discovering = true;
        // The reply is queued before the signal, so the client sees its call answered first and
        // the change of Discovering after it.
        const int r = sd_bus_reply_method_return(m, "");
        n->fake->EmitChanged(n, kInterfaces[kAdapter], {"Discovering"});
        return r;
    }

    static int OnStopDiscovery(sd_bus_message* m, void* userdata, sd_bus_error* error)
    {
        Node* n = static_cast<Node*>(userdata);
        // Each stop needs a start before it; otherwise the call fails and no signal is sent.
        if (!n->discovering)
        {
            return sd_bus_error_set(error, "org.bluez.Error.Failed", "No discovery started");
        }
        n->discovering = false;
        const int r = sd_bus_reply_method_return(m, "");
        n->fake->EmitChanged(n, kInterfaces[kAdapter], {"Discovering"});
        return r;
    }

    static int OnConnect(sd_bus_message* m, void* userdata, sd_bus_error*)
    {
        Node* n = static_cast<Node*>(userdata);
        // Counts the calls of the Connect method, including one for a device that is already
        // connected.
        n->fake->connects_[n->address]++;
        // Like BlueZ, the answer comes with the link; the services are resolved afterwards.
        const int r = sd_bus_reply_method_return(m, "");
        n->fake->ConnectDevice(n);
        return r;
    }

    static int OnDisconnect(sd_bus_message* m, void* userdata, sd_bus_error*)
    {
        Node* n = static_cast<Node*>(userdata);
        const int r = sd_bus_reply_method_return(m, "");
        // DropLink goes through Run, which executes the task directly here because handlers run on
        // the loop thread.
        n->fake->DropLink(n->address);
        return r;
    }

    static int OnWriteValue(sd_bus_message* m, void* userdata, sd_bus_error*)
    {
        Node* n = static_cast<Node*>(userdata);
        const void* data = nullptr;
        size_t size = 0;
        int r = sd_bus_message_read_array(m, 'y', &data, &size);
        FakeWrite write;
        write.characteristic = n->uuid;
        if (r >= 0)
        {
            // Copied with its length, because the pointer leads into the message and the bytes may
            // include zeros.
            write.data.assign(static_cast<const char*>(data), size);
            r = sd_bus_message_enter_container(m, 'a', "{sv}");
        }
        // The same walk over an options map as in OnSetDiscoveryFilter, here keeping only the
        // "type" option. Without that option, write.type keeps its initial value.
        while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sv")) > 0)
        {
            const char* key = nullptr;
            r = sd_bus_message_read(m, "s", &key);
            if (r >= 0 && std::string(key) == "type")
            {
                const char* type = nullptr;
                r = sd_bus_message_read(m, "v", "s", &type);
                if (r >= 0)
                {
                    write.type = type;
                }
            }
            else if (r >= 0)
            {
                r = sd_bus_message_skip(m, "v");
            }
            if (r >= 0)
            {
                r = sd_bus_message_exit_container(m);
            }
        }
        if (r < 0)
        {
            return r;
        }
        // The device's address: the characteristic sits below service below device.
        const Node* service = n->fake->nodes_.at(n->parent).get();
        // Nodes are found by path, and each knows its parent's path: from
        // .../dev_X/service000a/char000b the first lookup gives .../dev_X/service000a and the
        // second gives .../dev_X, which holds the address.
        const std::string address = n->fake->nodes_.at(service->parent)->address;
        // Recorded before the reply goes out, so a client whose write has been answered finds it
        // in Writes.
        n->fake->writes_[address].push_back(write);
        r = sd_bus_reply_method_return(m, "");
        // The handler runs on the loop thread after the reply is queued. It may call Notify or
        // DropLink, which then run at once, but it must not wait for the client, because nothing
        // is dispatched until it returns.
        if (n->fake->write_handler_)
        {
            n->fake->write_handler_(address, write);
        }
        return r;
    }

    static int OnStartNotify(sd_bus_message* m, void* userdata, sd_bus_error*)
    {
        Node* n = static_cast<Node*>(userdata);
        // NotifyNow sends values only while this is set, so a client gets nothing before
        // StartNotify.
        n->notifying = true;
        const int r = sd_bus_reply_method_return(m, "");
        n->fake->EmitChanged(n, kInterfaces[kCharacteristic], {"Notifying"});
        return r;
    }

    static int OnStopNotify(sd_bus_message* m, void* userdata, sd_bus_error*)
    {
        Node* n = static_cast<Node*>(userdata);
        n->notifying = false;
        const int r = sd_bus_reply_method_return(m, "");
        n->fake->EmitChanged(n, kInterfaces[kCharacteristic], {"Notifying"});
        return r;
    }

    // The tables are static because sd-bus keeps a pointer to them and does not copy them. A
    // property that is passed to EmitChanged must carry the emits-change flag here, or sd-bus
    // refuses to send the signal.
    static const sd_bus_vtable* Vtable(int kind)
    {
        static const sd_bus_vtable adapter[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_PROPERTY("Address", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
            SD_BUS_PROPERTY("Name", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
            SD_BUS_PROPERTY("Powered", "b", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
            SD_BUS_PROPERTY("Discovering", "b", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
            SD_BUS_METHOD("SetDiscoveryFilter", "a{sv}", "", OnSetDiscoveryFilter, 0),
            SD_BUS_METHOD("StartDiscovery", "", "", OnStartDiscovery, 0),
            SD_BUS_METHOD("StopDiscovery", "", "", OnStopDiscovery, 0),
            SD_BUS_VTABLE_END,
        };
        // Each signature must agree with what GetProperty appends for that name: "n" for the
        // 16-bit RSSI, "a{qv}" for the manufacturer map, "o" for the adapter's path.
        static const sd_bus_vtable device[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_PROPERTY("Address", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
            SD_BUS_PROPERTY("AddressType", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
            SD_BUS_PROPERTY("Name", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
            SD_BUS_PROPERTY("RSSI", "n", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
            SD_BUS_PROPERTY("UUIDs", "as", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
            SD_BUS_PROPERTY("ManufacturerData", "a{qv}", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
            SD_BUS_PROPERTY("Connected", "b", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
            SD_BUS_PROPERTY("ServicesResolved", "b", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
            SD_BUS_PROPERTY("Adapter", "o", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
            SD_BUS_METHOD("Connect", "", "", OnConnect, 0),
            SD_BUS_METHOD("Disconnect", "", "", OnDisconnect, 0),
            SD_BUS_VTABLE_END,
        };
        static const sd_bus_vtable service[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_PROPERTY("UUID", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
            SD_BUS_PROPERTY("Device", "o", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
            SD_BUS_PROPERTY("Primary", "b", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
            SD_BUS_VTABLE_END,
        };
        // WriteValue takes the bytes first and the options map second, the order in which
        // OnWriteValue reads them.
        static const sd_bus_vtable characteristic[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_PROPERTY("UUID", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
            SD_BUS_PROPERTY("Service", "o", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
            SD_BUS_PROPERTY("Flags", "as", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
            SD_BUS_PROPERTY("Value", "ay", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
            SD_BUS_PROPERTY("Notifying", "b", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
            SD_BUS_METHOD("WriteValue", "aya{sv}", "", OnWriteValue, 0),
            SD_BUS_METHOD("StartNotify", "", "", OnStartNotify, 0),
            SD_BUS_METHOD("StopNotify", "", "", OnStopNotify, 0),
            SD_BUS_VTABLE_END,
        };
        static const sd_bus_vtable descriptor[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_PROPERTY("UUID", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
            SD_BUS_PROPERTY("Characteristic", "o", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
            SD_BUS_VTABLE_END,
        };
        switch (kind)
        {
        case kAdapter:
            return adapter;
        case kDevice:
            return device;
        case kService:
            return service;
        case kCharacteristic:
            return characteristic;
        default:
            return descriptor;
        }
    }
};

// The connection is opened on the thread that later serves it, and the constructor waits until
// that has worked or failed. The object must stay where it is, since the thread and the nodes hold
// its address.
FakeBluez::FakeBluez(const std::string& address)
{
    std::promise<bool> started;
    std::future<bool> ready = started.get_future();
    thread_ = std::thread(
        [this, address, &started]
        {
            loop_id_ = std::this_thread::get_id();
            // Each step runs only if the ones before it succeeded, so r ends up with the first
            // error.
            int r = sd_bus_new(&bus_);
            if (r >= 0)
            {
                r = sd_bus_set_address(bus_, address.c_str());
            }
            if (r >= 0)
            {
                // Makes sd-bus greet the daemon and get a unique name, without which no name could
                // be requested.
                r = sd_bus_set_bus_client(bus_, 1);
            }
            if (r >= 0)
            {
                r = sd_bus_start(bus_);
            }
            if (r >= 0)
            {
                // Lets clients list all objects with one call. The signals for added and removed
                // objects need such a manager above their path as well.
                r = sd_bus_add_object_manager(bus_, nullptr, "/");
            }
            if (r >= 0)
            {
                // With no flags the request fails if another client already owns the name, and the
                // fake then reports that it is not ready.
                r = sd_bus_request_name(bus_, "org.bluez", 0);
            }
            if (r >= 0)
            {
                r = sd_event_new(&event_);
            }
            if (r >= 0)
            {
                r = sd_bus_attach_event(bus_, event_, SD_EVENT_PRIORITY_NORMAL);
            }
            // Other threads wake the loop through this descriptor. It does not block, so reading
            // it with nothing pending returns at once.
            wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (r >= 0 && wake_fd_ >= 0)
            {
                // No source pointer is kept, so the loop itself owns the source and frees it at
                // the end.
                r = sd_event_add_io(
                    event_, nullptr, wake_fd_, EPOLLIN,
                    [](sd_event_source*, int, uint32_t, void* userdata)
                    {
                        static_cast<FakeBluez*>(userdata)->RunPosted();
                        return 0;
                    },
                    this);
            }
            const bool ok = r >= 0 && wake_fd_ >= 0;
            // Sent on success and on failure alike, because the constructor is blocked until a
            // value comes.
            started.set_value(ok);
            if (ok)
            {
                sd_event_loop(event_);
            }
            // The slots go before the connection they are registered on, and all of it happens on
            // the loop thread after the loop has ended.
            for (auto& [path, node] : nodes_)
            {
                sd_bus_slot_unref(node->slot);
            }
            nodes_.clear();
            if (bus_ != nullptr)
            {
                // Flushing first sends the replies and signals that are still queued.
                bus_ = sd_bus_flush_close_unref(bus_);
            }
            if (event_ != nullptr)
            {
                event_ = sd_event_unref(event_);
            }
        });
    ready_ = ready.get();
}

FakeBluez::~FakeBluez()
{
    // If the start failed, no loop is running: a posted task would never be run and Run would wait
    // forever. The thread ends by itself in that case and only needs the join.
    if (ready_)
    {
        // Ending the loop is posted like any other task, because an event loop may only be used
        // from its own thread.
        Run([this] { sd_event_exit(event_, 0); });
    }
    thread_.join();
    if (wake_fd_ >= 0)
    {
        close(wake_fd_);
    }
}

// Runs a task on the loop thread and returns when it is done, so callers may capture their locals
// by reference. From another thread it needs a running loop, that is, a fake that is ready.
void FakeBluez::Run(const std::function<void()>& task)
{
    // On the loop thread the task must run directly: posting it and waiting would block the one
    // thread that could run it.
    if (std::this_thread::get_id() == loop_id_)
    {
        task();
        return;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    {
        std::lock_guard<std::mutex> lock(posted_mutex_);
        posted_.push_back(
            [&task, &done]
            {
                task();
                done.set_value();
            });
        // An eventfd takes writes of exactly eight bytes, hence the 64-bit type.
        const uint64_t one = 1;
        if (write(wake_fd_, &one, sizeof(one)) < 0)
        {
            // Already signalled.
        }
    }
    // Waits after the lock is released, because RunPosted needs that mutex to fetch the task.
    finished.wait();
}

void FakeBluez::RunPosted()
{
    // Reading sets the counter back to zero; otherwise the descriptor would stay readable and the
    // loop would call this again without end. It comes before the tasks are fetched, so a task
    // posted after the swap signals anew and is not missed.
    uint64_t count = 0;
    if (read(wake_fd_, &count, sizeof(count)) < 0)
    {
        // Nothing pending.
    }
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(posted_mutex_);
        // The list is taken over under the lock and run without it, so other threads can post
        // while tasks run.
        tasks.swap(posted_);
    }
    for (auto& task : tasks)
    {
        task();
    }
}

// Registers an object but does not announce it. Callers fill in the fields first and then emit the
// added signal, because that signal carries the property values of that moment. The pointer
// returned is borrowed from nodes_. Call it on the loop thread.
FakeBluez::Node* FakeBluez::AddNode(const std::string& path, int kind)
{
    auto node = std::make_unique<Node>();
    node->fake = this;
    node->path = path;
    node->kind = kind;
    // Taken before the move empties the local pointer; the node itself stays at this address.
    Node* raw = node.get();
    nodes_[path] = std::move(node);
    sd_bus_add_object_vtable(bus_, &raw->slot, path.c_str(), kInterfaces[kind], FakeBluezAccess::Vtable(kind), raw);
    return raw;
}

void FakeBluez::RemoveNode(const std::string& path)
{
    auto it = nodes_.find(path);
    if (it == nodes_.end())
    {
        return;
    }
    // The order matters: the signal lists the interfaces still registered on the path, so it goes
    // before the slot is released, and the node is freed last because the registration points to
    // it. An unknown path is ignored.
    sd_bus_emit_object_removed(bus_, path.c_str());
    sd_bus_slot_unref(it->second->slot);
    nodes_.erase(it);
}

// Only names are passed. sd-bus fetches the values through GetProperty, so the fields must be set
// before the call. The vector is taken by value because the closing null is added to it.
void FakeBluez::EmitChanged(Node* node, const char* interface, std::vector<const char*> properties)
{
    properties.push_back(nullptr);
    sd_bus_emit_properties_changed_strv(bus_, node->path.c_str(), interface, const_cast<char**>(properties.data()));
}

// Compares the address as exact text, upper and lower case included, and gives nullptr for an
// unknown one.
FakeBluez::Node* FakeBluez::DeviceNode(const std::string& address)
{
    for (auto& [path, node] : nodes_)
    {
        if (node->kind == kDevice && node->address == address)
        {
            return node.get();
        }
    }
    return nullptr;
}

void FakeBluez::AddAdapter(const std::string& name, const std::string& address)
{
    Run(
        [this, name, address]
        {
            Node* adapter = AddNode("/org/bluez/" + name, kAdapter);
            adapter->address = address;
            adapter->name = "stand-in";
            // Announced only now, so that the signal already carries the address and name set
            // above.
            sd_bus_emit_object_added(bus_, adapter->path.c_str());
        });
}

void FakeBluez::RemoveAdapter(const std::string& name)
{
    Run(
        [this, name]
        {
            const std::string path = "/org/bluez/" + name;
            // Deepest objects first: a path sorts after its parent.
            std::vector<std::string> paths;
            for (auto& [object, node] : nodes_)
            {
                // The added slash keeps the removal of hci0 from taking hci01 with it. The paths
                // are collected first because RemoveNode erases from the map being walked.
                if (object == path || object.rfind(path + "/", 0) == 0)
                {
                    paths.push_back(object);
                }
            }
            for (auto it = paths.rbegin(); it != paths.rend(); ++it)
            {
                RemoveNode(*it);
            }
        });
}

void FakeBluez::AddDevice(const std::string& adapter, const std::string& address,
                          const std::vector<FakeService>& services, uint16_t company,
                          const std::string& manufacturer_data)
{
    Run(
        [this, adapter, address, services, company, manufacturer_data]
        {
            std::string element = "dev_";
            for (char c : address)
            {
                // Gives 0C:8B:95:A1:B2:C3 the path element dev_0C_8B_95_A1_B2_C3. The cast is
                // needed because toupper is undefined for negative characters.
                element += c == ':' ? '_' : char(std::toupper(static_cast<unsigned char>(c)));
            }
            // Registered now, announced when it first advertises.
            Node* device = AddNode("/org/bluez/" + adapter + "/" + element, kDevice);
            device->address = address;
            device->parent = "/org/bluez/" + adapter;
            device->company = company;
            device->manufacturer = manufacturer_data;
            // An RSSI of 0 marks a device that has not been announced; Advertise tests for it and
            // sets only -60 or -61.
            device->rssi = 0;
            for (const FakeService& service : services)
            {
                device->uuids.push_back(service.uuid);
            }
            // Kept aside until the first connection, when ConnectDevice builds the GATT objects
            // from it.
            device_services_[address] = services;
        });
}

// The first call for a device announces its object and later calls report changed properties, so a
// client has to handle both forms. An unknown address is ignored.
void FakeBluez::Advertise(const std::string& address, const std::string& name)
{
    Run(
        [this, address, name]
        {
            Node* device = DeviceNode(address);
            if (device == nullptr)
            {
                return;
            }
            device->name = name;
            if (device->rssi == 0)
            {
                device->rssi = -60;
                sd_bus_emit_object_added(bus_, device->path.c_str());
                return;
            }
            // Alternates so that each report has a new value: the calls give -60, -61, -60 and so
            // on.
            device->rssi = device->rssi == -60 ? -61 : -60;
            EmitChanged(device, kInterfaces[kDevice], {"RSSI", "Name"});
        });
}

// Signals go out in a fixed order: Connected, then the GATT objects one by one, then
// ServicesResolved. A client that waits for the last one finds all the objects present. It must
// run on the loop thread.
void FakeBluez::ConnectDevice(Node* device)
{
    device->connected = true;
    EmitChanged(device, kInterfaces[kDevice], {"Connected"});
    if (!device->gatt_added)
    {
        device->gatt_added = true;
        // One counter numbers services, characteristics and descriptors alike, so no two share a
        // number. A service with two characteristics gives service000a, char000b and char000c.
        int handle = 0x000a;
        char element[32];
        for (const FakeService& service : device_services_[device->address])
        {
            std::snprintf(element, sizeof(element), "/service%04x", handle++);
            Node* service_node = AddNode(device->path + element, kService);
            service_node->uuid = service.uuid;
            service_node->parent = device->path;
            // A parent is announced before its children, and each object after its fields are set.
            sd_bus_emit_object_added(bus_, service_node->path.c_str());
            for (const FakeCharacteristic& characteristic : service.characteristics)
            {
                std::snprintf(element, sizeof(element), "/char%04x", handle++);
                Node* characteristic_node = AddNode(service_node->path + element, kCharacteristic);
                characteristic_node->uuid = characteristic.uuid;
                characteristic_node->parent = service_node->path;
                characteristic_node->flags = characteristic.flags;
                sd_bus_emit_object_added(bus_, characteristic_node->path.c_str());
                for (const std::string& descriptor : characteristic.descriptors)
                {
                    std::snprintf(element, sizeof(element), "/desc%04x", handle++);
                    Node* descriptor_node = AddNode(characteristic_node->path + element, kDescriptor);
                    descriptor_node->uuid = descriptor;
                    descriptor_node->parent = characteristic_node->path;
                    sd_bus_emit_object_added(bus_, descriptor_node->path.c_str());
                }
            }
        }
    }
    device->resolved = true;
    EmitChanged(device, kInterfaces[kDevice], {"ServicesResolved"});
}

void FakeBluez::Notify(const std::string& address, const std::string& characteristic, const std::string& data)
{
    Run([this, address, characteristic, data] { NotifyNow(address, characteristic, data); });
}

// Must run on the loop thread. Nothing is sent if the device is unknown or not connected, or if
// the characteristic is not notifying, so a value sent too early is lost and not queued.
void FakeBluez::NotifyNow(const std::string& address, const std::string& characteristic, const std::string& data)
{
    Node* device = DeviceNode(address);
    if (device == nullptr || !device->connected)
    {
        return;
    }
    for (auto& [path, node] : nodes_)
    {
        // The path check limits the search to this device, since another one may have a
        // characteristic with the same UUID.
        if (node->kind == kCharacteristic && node->uuid == characteristic && node->notifying &&
            path.rfind(device->path + "/", 0) == 0)
        {
            // Stored first, because the signal reads it back through GetProperty.
            node->value = data;
            EmitChanged(node.get(), kInterfaces[kCharacteristic], {"Value"});
        }
    }
}

// Does nothing for a link that is already down, so one drop gives one signal. The GATT objects
// stay on the bus for the next connection.
void FakeBluez::DropLink(const std::string& address)
{
    Run(
        [this, address]
        {
            Node* device = DeviceNode(address);
            if (device == nullptr || !device->connected)
            {
                return;
            }
            for (auto& [path, node] : nodes_)
            {
                if (node->kind == kCharacteristic && path.rfind(device->path + "/", 0) == 0)
                {
                    // Cleared without a signal of its own: the client learns of the lost link
                    // below and has to call StartNotify again after connecting.
                    node->notifying = false;
                }
            }
            device->connected = false;
            device->resolved = false;
            EmitChanged(device, kInterfaces[kDevice], {"Connected", "ServicesResolved"});
        });
}

void FakeBluez::SetWriteHandler(std::function<void(const std::string&, const FakeWrite&)> handler)
{
    // Swapped on the loop thread, so it can't change while OnWriteValue is calling it. An empty
    // function turns the handler off.
    Run([this, &handler] { write_handler_ = std::move(handler); });
}

std::vector<FakeWrite> FakeBluez::Writes(const std::string& address)
{
    std::vector<FakeWrite> writes;
    // Returns a copy made on the loop thread. An address without writes gives an empty list.
    Run([this, &writes, &address] { writes = writes_[address]; });
    return writes;
}

std::string FakeBluez::DiscoveryTransport()
{
    std::string transport;
    Run([this, &transport] { transport = transport_; });
    return transport;
}

bool FakeBluez::Discovering(const std::string& adapter)
{
    bool discovering = false;
    Run(
        [this, &discovering, &adapter]
        {
            auto it = nodes_.find("/org/bluez/" + adapter);
            // An adapter that was never added or has been removed counts as not discovering.
            discovering = it != nodes_.end() && it->second->discovering;
        });
    return discovering;
}

int FakeBluez::Connects(const std::string& address)
{
    int count = 0;
    // Gives 0 for an address that has had no Connect call. The count runs on over dropped links,
    // so a reconnect makes it 2.
    Run([this, &count, &address] { count = connects_[address]; });
    return count;
}
