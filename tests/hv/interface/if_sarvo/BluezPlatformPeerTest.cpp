// The access layer on its BlueZ back-end, without the plug-in: a private dbus-daemon carries a
// stand-in BlueZ service, and the back-end finds it through DBUS_SYSTEM_BUS_ADDRESS.

#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Adapter.h"
#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Exceptions.h"
#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Peripheral.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/bluez/BluezPlatform.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/Platform.h"
#include "tests/hv/interface/if_sarvo/FakeBluez.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

const char* const kService = "30300001-7a41-92c3-5e08-d1b64f2a9c37";
const char* const kWriteChar = "30300002-7a41-92c3-5e08-d1b64f2a9c37";
const char* const kNotifyChar = "30300003-7a41-92c3-5e08-d1b64f2a9c37";
// FakeBluez looks devices up by this exact text, so each call must use the upper-case spelling
// given to AddDevice.
const char* const kSensor = "0C:8B:95:A1:B2:C3";

// Exposes which back-end object a handle holds.
struct PeripheralProbe : SimpleBLE::Peripheral
{
    explicit PeripheralProbe(const SimpleBLE::Peripheral& peripheral) : SimpleBLE::Peripheral(peripheral) {}
    // The pointer serves only for comparing identity. It owns nothing, so it must not be used to
    // reach the object.
    const void* Base() const { return internal_.get(); }
};

// What the layer's callbacks reported, from the back-end's event thread.
struct Seen
{
    // Guards all the fields below, which the event thread writes and the test thread reads.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<SimpleBLE::Peripheral> found;
    int updated = 0;
    int stopped = 0;
    int disconnected = 0;
    std::vector<std::string> payloads;

    // The predicate runs with the mutex held, so it may read the fields directly but must not call
    // Record or lock the mutex again. The result is false if the condition still does not hold at
    // the deadline.
    template <typename Predicate>
    bool WaitFor(Predicate predicate)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_until(lock, WaitDeadline(std::chrono::seconds(5)), [&] { return predicate(*this); });
    }

    template <typename Change>
    void Record(Change change)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            change(*this);
        }
        // Notifying after the inner block has released the mutex lets the woken test thread take
        // it at once.
        changed.notify_all();
    }
};

// Each test gets its own bus, BlueZ service and platform, built in that order because each one
// connects to the one before. The callbacks write into seen from the event thread and the tests
// wait on it with WaitFor.
class BluezPlatformPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bus = std::make_unique<PrivateBus>();
        ASSERT_FALSE(bus->Address().empty()) << "dbus-daemon did not start";
        // The variable must be set before Connect below, because the address of the system bus is
        // taken from it when the connection is made.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus->Address().c_str(), 1);
        bluez = std::make_unique<FakeBluez>(bus->Address());
        ASSERT_TRUE(bluez->Ready());
        bluez->AddAdapter("hci0", "00:1A:7D:DA:71:13");
        // One characteristic only takes writes and the other only notifies, which gives the tests
        // a refusal in both directions. The device stays unannounced until Advertise is called.
        bluez->AddDevice("hci0", kSensor,
                         {FakeService{kService,
                                      {FakeCharacteristic{kWriteChar, {"write"}, {}},
                                       FakeCharacteristic{kNotifyChar, {"notify"}, {}}}}},
                         0x0d42, "\x07");

        std::string why;
        platform = SimpleBLE::Bluez::BluezPlatform::Connect(why);
        ASSERT_NE(platform, nullptr) << why;
        SimpleBLE::Platform::SetRuntime(platform.get());
    }

    // Takes things down in reverse: the adapter handle goes before the runtime is unset, the
    // platform closes while its bus is still up, and the bus ends last because both sides are
    // connected to it.
    void TearDown() override
    {
        adapter = SimpleBLE::Adapter();
        SimpleBLE::Platform::SetRuntime(nullptr);
        platform.reset();
        bluez.reset();
        bus.reset();
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    // A failed ASSERT only leaves this method, not the test, so tests that call it directly wrap
    // it in ASSERT_NO_FATAL_FAILURE.
    void StartScan()
    {
        ASSERT_TRUE(SimpleBLE::Adapter::bluetooth_enabled());
        std::vector<SimpleBLE::Adapter> adapters = SimpleBLE::Adapter::get_adapters();
        ASSERT_EQ(adapters.size(), 1u);
        adapter = adapters.front();
        EXPECT_EQ(adapter.identifier(), "hci0");
        EXPECT_EQ(adapter.address(), "00:1a:7d:da:71:13");
        // Both callbacks are in place before scan_start, so the first event of the scan can't be
        // missed.
        adapter.set_callback_on_scan_found([this](SimpleBLE::Peripheral peripheral)
                                           { seen.Record([&](Seen& s) { s.found.push_back(peripheral); }); });
        adapter.set_callback_on_scan_stop([this] { seen.Record([](Seen& s) { s.stopped++; }); });
        adapter.scan_start();
    }

    // Scans until the sensor is found and connects to it.
    SimpleBLE::Peripheral ConnectSensor()
    {
        // This method returns a value, where ASSERT macros do not compile, so the checks here are
        // EXPECTs and the code carries on after a failure.
        StartScan();
        bluez->Advertise(kSensor, "KX7-0123");
        EXPECT_TRUE(seen.WaitFor([](Seen& s) { return s.found.size() == 1; }));
        SimpleBLE::Peripheral sensor;
        {
            std::lock_guard<std::mutex> lock(seen.mutex);
            // If nothing was found, at() throws and ends the test with an error, where [] would
            // read past the end of the vector.
            sensor = seen.found.at(0);
        }
        adapter.scan_stop();
        // Set before connecting, so that a link lost right after the connect is counted too.
        sensor.set_callback_on_disconnected([this] { seen.Record([](Seen& s) { s.disconnected++; }); });
        EXPECT_TRUE(sensor.connect());
        return sensor;
    }

    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<FakeBluez> bluez;
    std::unique_ptr<SimpleBLE::Bluez::BluezPlatform> platform;
    SimpleBLE::Adapter adapter;
    Seen seen;
};

TEST_F(BluezPlatformPeerTest, FoundOncePerScanThenUpdated)
{
    ASSERT_NO_FATAL_FAILURE(StartScan());
    EXPECT_EQ(bluez->DiscoveryTransport(), "le");
    EXPECT_TRUE(bluez->Discovering("hci0"));
    // The first call announces the device object and the second only changes its RSSI, yet both
    // belong to one scan and should give one found report.
    bluez->Advertise(kSensor, "KX7-0123");
    bluez->Advertise(kSensor, "KX7-0123");
    ASSERT_TRUE(seen.WaitFor([](Seen& s) { return s.found.size() == 1; }));
    const void* first = nullptr;
    {
        std::lock_guard<std::mutex> lock(seen.mutex);
        EXPECT_EQ(seen.found[0].identifier(), "KX7-0123");
        first = PeripheralProbe(seen.found[0]).Base();
    }

    adapter.scan_stop();
    ASSERT_TRUE(seen.WaitFor([](Seen& s) { return s.stopped == 1; }));
    EXPECT_FALSE(bluez->Discovering("hci0"));
    // Heard while no scan runs: nothing reported.
    bluez->Advertise(kSensor, "KX7-0123");

    // A new scan reports the device as found again, on the same back-end object.
    adapter.scan_start();
    // The device object was announced in the first scan, so the fake now sends only a change of
    // RSSI and Name. The found report of the new scan must come from that change.
    bluez->Advertise(kSensor, "KX7-renamed");
    ASSERT_TRUE(seen.WaitFor([](Seen& s) { return s.found.size() == 2; }));
    // The lock is held to the end of the test because the two checks read found directly.
    std::lock_guard<std::mutex> lock(seen.mutex);
    EXPECT_EQ(PeripheralProbe(seen.found[1]).Base(), first);
    EXPECT_EQ(seen.found[1].identifier(), "KX7-renamed");
}

TEST_F(BluezPlatformPeerTest, ScanStopInsideTheFoundCallback)
{
    ASSERT_NO_FATAL_FAILURE(StartScan());
    std::atomic<double> waited{0.0};
    // Replaces the callback that StartScan set, so found stays empty in this test. The updated
    // counter serves as the mark that this callback has finished.
    adapter.set_callback_on_scan_found(
        [this, &waited](SimpleBLE::Peripheral)
        {
            const auto start = std::chrono::steady_clock::now();
            adapter.scan_stop();
            waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            seen.Record([](Seen& s) { s.updated++; });
        });
    bluez->Advertise(kSensor, "KX7");
    ASSERT_TRUE(seen.WaitFor([](Seen& s) { return s.updated == 1 && s.stopped == 1; }));
    // The stopped event waits behind the callback, so scan_stop ran into its one-second bound and came back.
    EXPECT_GE(waited.load(), 0.9);
}

TEST_F(BluezPlatformPeerTest, WritesNotificationsAndTheDroppedLink)
{
    SimpleBLE::Peripheral sensor = ConnectSensor();
    ASSERT_TRUE(sensor.is_connected());
    EXPECT_EQ(bluez->Connects(kSensor), 1);

    // The length is passed along because the text holds a zero byte, at which a plain literal
    // would be cut to one byte.
    EXPECT_TRUE(sensor.write_request(kService, kWriteChar, std::string("\x53\x00\x01", 3)));
    EXPECT_TRUE(sensor.write_request(kService, kWriteChar, ""));
    // The notifying characteristic takes no writes: refused without reaching the device.
    EXPECT_FALSE(sensor.write_request(kService, kNotifyChar, "x"));
    const std::vector<FakeWrite> writes = bluez->Writes(kSensor);
    // Three writes were tried and two arrived, which shows that the refused one never left the
    // back-end.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].data, std::string("\x53\x00\x01", 3));
    EXPECT_EQ(writes[0].type, "request");
    EXPECT_EQ(writes[1].data, "");

    try
    {
        // kWriteChar exists, but under another service. The error must name the service, so the
        // service is looked up first.
        sensor.write_request("0000180f-0000-1000-8000-00805f9b34fb", kWriteChar, "x");
        ADD_FAILURE() << "no exception";
    }
    catch (const SimpleBLE::Exception::ServiceNotFound& error)
    {
        EXPECT_STREQ(error.what(), "Service with UUID 0000180f-0000-1000-8000-00805f9b34fb not found.");
    }
    EXPECT_THROW(sensor.notify(kService, "00002a19-0000-1000-8000-00805f9b34fb", [](SimpleBLE::ByteArray) {}),
                 SimpleBLE::Exception::CharacteristicNotFound);
    // Here the characteristic exists but has no notify flag, so the answer is false, not an
    // exception as for an unknown one.
    EXPECT_FALSE(sensor.notify(kService, kWriteChar, [](SimpleBLE::ByteArray) {}));

    // A second subscription replaces the first.
    std::atomic<int> first{0};
    ASSERT_TRUE(sensor.notify(kService, kNotifyChar, [&first](SimpleBLE::ByteArray) { first++; }));
    ASSERT_TRUE(sensor.notify(kService, kNotifyChar,
                              [this](SimpleBLE::ByteArray payload)
                              { seen.Record([&](Seen& s) { s.payloads.push_back(payload); }); }));
    bluez->Notify(kSensor, kNotifyChar, std::string("\x00\x01\x02", 3));
    bluez->Notify(kSensor, kNotifyChar, "second");
    ASSERT_TRUE(seen.WaitFor([](Seen& s) { return s.payloads.size() == 2; }));
    // Checked only after both payloads have arrived, because by then a first callback that was
    // still subscribed would have run.
    EXPECT_EQ(first.load(), 0);
    {
        std::lock_guard<std::mutex> lock(seen.mutex);
        EXPECT_EQ(seen.payloads[0], std::string("\x00\x01\x02", 3));
        EXPECT_EQ(seen.payloads[1], "second");
    }

    bluez->DropLink(kSensor);
    ASSERT_TRUE(seen.WaitFor([](Seen& s) { return s.disconnected == 1; }));
    EXPECT_FALSE(sensor.is_connected());
    EXPECT_FALSE(sensor.write_request(kService, kWriteChar, "late"));
    // The count is still two, so the late write was refused without reaching the device.
    EXPECT_EQ(bluez->Writes(kSensor).size(), 2u);

    // A new connection brings the link and the subscription back.
    ASSERT_TRUE(sensor.connect());
    EXPECT_EQ(bluez->Connects(kSensor), 2);
    // DropLink clears the notifying flag in the fake, and the fake sends no values while it is
    // clear. The third payload can therefore only arrive if notify subscribes again.
    ASSERT_TRUE(sensor.notify(kService, kNotifyChar,
                              [this](SimpleBLE::ByteArray payload)
                              { seen.Record([&](Seen& s) { s.payloads.push_back(payload); }); }));
    bluez->Notify(kSensor, kNotifyChar, "third");
    // The two payloads from before the drop are still in the list, so the new one makes three.
    ASSERT_TRUE(seen.WaitFor([](Seen& s) { return s.payloads.size() == 3; }));
}

// The fake removes the adapter object without first reporting Discovering as false, so the stopped
// report has to come from the removal itself.
TEST_F(BluezPlatformPeerTest, AdapterRemovedMidScan)
{
    ASSERT_NO_FATAL_FAILURE(StartScan());
    bluez->RemoveAdapter("hci0");
    ASSERT_TRUE(seen.WaitFor([](Seen& s) { return s.stopped == 1; }));
    EXPECT_FALSE(SimpleBLE::Adapter::bluetooth_enabled());
    EXPECT_TRUE(SimpleBLE::Adapter::get_adapters().empty());
    // The stopped scan needs no further stop.
    adapter.scan_stop();
}

}  // namespace
