// The Bluetooth LE access layer against the simulated platform.

#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Adapter.h"
#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Exceptions.h"
#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Logging.h"
#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Peripheral.h"
#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/SafeCallback.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/AdapterBase.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/PeripheralBase.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/Utils.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/simulated/SimulatedPlatform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using namespace SimpleBLE;
using SimpleBLE::Simulated::AdvertisementSpec;
using SimpleBLE::Simulated::CharacteristicSpec;
using SimpleBLE::Simulated::ServiceSpec;
namespace Props = SimpleBLE::Platform::GattCharacteristicProperties;

namespace
{

// These tests run the Bluetooth LE layer against a simulated platform that stands in for the
// radio, the adapters and one peripheral. The first group checks the shared pieces: callback
// holder, conversions, exception texts and waiting for asynchronous results. The rest use a
// fixture that installs the simulated world as the runtime, and then follow the usual path of
// scan, found peripheral, connect, write or notify, and link loss. Events are queued in the world,
// so a test calls Flush before it looks at what the callbacks recorded.
const uint64_t kAddress = 0xa1b2c3d4e5f6;
// All these UUIDs are short identifiers set into the standard Bluetooth base UUID, so 0x180d
// becomes 0000180d followed by the fixed tail. They are in lower case because lookups compare the
// text exactly.
const std::string kService = "0000180d-0000-1000-8000-00805f9b34fb";
const std::string kOtherService = "0000180f-0000-1000-8000-00805f9b34fb";
const std::string kNotifyChar = "00002a37-0000-1000-8000-00805f9b34fb";
const std::string kWriteChar = "00002a39-0000-1000-8000-00805f9b34fb";
const std::string kWriteNoResponseChar = "00002a3a-0000-1000-8000-00805f9b34fb";
const std::string kIndicateChar = "00002a3b-0000-1000-8000-00805f9b34fb";
const std::string kBatteryChar = "00002a19-0000-1000-8000-00805f9b34fb";
const std::string kCccd = "00002902-0000-1000-8000-00805f9b34fb";

// Lets a test see which back-end object a handle refers to.
struct PeripheralProbe : Peripheral
{
    explicit PeripheralProbe(const Peripheral& peripheral) : Peripheral(peripheral) {}
    // The pointer is borrowed: it stays good only while some handle still holds the back-end.
    PeripheralBase* backend() const { return internal_.get(); }
};

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Keeps just the two log arguments that the tests compare; level, module, file and line vary too
// much to be worth checking.
struct LogRecord
{
    std::string function;
    std::string message;
};

// Each test gets a fresh world with the radio on, one adapter and one peripheral of two services.
// Setting up and taking down mirror each other: the runtime is installed before anything uses it
// and removed last.
class SimpleBLETest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come first, since every adapter call in the tests goes through the installed
        // runtime.
        Platform::SetRuntime(&world);
        world.SetBluetoothRadio(true, true);
        world.AddAdapter("adapter-0", "hci0", 0x001122334455);
        // The characteristics differ in their properties on purpose: a write request needs Write
        // and a notify needs Notify, so the ones with only WriteWithoutResponse or Indicate serve
        // as the refused cases.
        world.AddPeripheral(kAddress,
                            {ServiceSpec{kService,
                                         {CharacteristicSpec{kNotifyChar, Props::Notify, {kCccd}},
                                          CharacteristicSpec{kWriteChar, Props::Write | Props::Read, {}},
                                          CharacteristicSpec{kWriteNoResponseChar, Props::WriteWithoutResponse, {}},
                                          CharacteristicSpec{kIndicateChar, Props::Indicate, {kCccd}}}},
                             ServiceSpec{kOtherService, {CharacteristicSpec{kBatteryChar, Props::Read, {}}}}});
        // The logger outlives the fixture and this callback captures the fixture, so TearDown has
        // to take it out again.
        Logging::Logger::get()->set_callback(
            [this](Logging::Level, const std::string&, const std::string&, uint32_t, const std::string& function,
                   const std::string& message)
            {
                std::lock_guard<std::mutex> lock(logMutex);
                logs.push_back({function, message});
            });
    }

    void TearDown() override
    {
        // The order matters. The adapter goes while the runtime is still there, Flush then lets
        // queued events finish while the fixture can still take their log lines, and only after
        // that are the log callback and the runtime removed.
        adapter = Adapter();
        world.Flush();
        Logging::Logger::get()->set_callback(nullptr);
        Platform::SetRuntime(nullptr);
    }

    Adapter FirstAdapter()
    {
        std::vector<Adapter> adapters = Adapter::get_adapters();
        if (adapters.empty())
        {
            // ASSERT macros work only in functions returning void, so a missing adapter is
            // reported by a throw, which fails the running test.
            throw std::runtime_error("no adapter");
        }
        return adapters.front();
    }

    AdvertisementSpec Advert(const std::string& name) const
    {
        // Fields other than address and name keep their defaults; tests add records, UUIDs or TX
        // power to the returned object.
        AdvertisementSpec advert;
        advert.address = kAddress;
        advert.local_name = name;
        return advert;
    }

    // Scans until the peripheral was found and returns its handle.
    Peripheral Discover()
    {
        // The adapter is kept in the fixture, not in a local, so that it outlives this call. The
        // scan is left running as well.
        adapter = FirstAdapter();
        std::vector<Peripheral> found;
        // The callback writes to a local vector, so it must be cleared before this function
        // returns.
        adapter.set_callback_on_scan_found([&found](Peripheral peripheral) { found.push_back(peripheral); });
        adapter.scan_start();
        world.Advertise(Advert("Sensor"), false);
        // Without the flush the vector could still be empty when it is read below.
        world.Flush();
        adapter.set_callback_on_scan_found(nullptr);
        // When nothing was found the caller gets an uninitialized handle, on which connect gives
        // false.
        return found.empty() ? Peripheral() : found.front();
    }

    std::vector<LogRecord> Logs()
    {
        // Returns a copy taken under the lock, so callers can look through it while further
        // messages arrive.
        std::lock_guard<std::mutex> lock(logMutex);
        return logs;
    }

    // Declared before the adapter, so it is destroyed after it: members go in reverse order of
    // declaration.
    Simulated::SimulatedPlatform world;
    Adapter adapter;
    std::mutex logMutex;
    std::vector<LogRecord> logs;
};

// ---- shared pieces --------------------------------------------------------------------------

TEST(BleSafeCallbackTest, LoadUnloadAndCall)
{
    // A holder without a function can be called and does nothing, so callers need no check of
    // their own.
    jxr::safe_callback<void(int)> holder;
    int seen = 0;
    holder(1);  // not loaded: nothing happens
    holder.load([&seen](int value) { seen = value; });
    holder(2);
    EXPECT_EQ(seen, 2);

    holder.load(nullptr);  // an empty function leaves the old one in place
    holder(3);
    EXPECT_EQ(seen, 3);

    holder.unload();
    holder(4);
    EXPECT_EQ(seen, 3);
}

TEST(BleSafeCallbackTest, ThrowingCallbackReleasesTheLockAndStaysLoaded)
{
    jxr::safe_callback<void()> holder;
    holder.load([] { throw std::runtime_error("callback failed"); });
    EXPECT_THROW(holder(), std::runtime_error);
    EXPECT_TRUE(holder.is_loaded());
    // The second throw also shows that a failing callback is not unloaded by its own exception.
    EXPECT_THROW(holder(), std::runtime_error);  // would deadlock if the mutex were still held
}

TEST(BleConversionTest, AddressesRoundTrip)
{
    EXPECT_EQ(mac_address_to_str(0xa1b2c3d4e5f6), "a1:b2:c3:d4:e5:f6");
    EXPECT_EQ(mac_address_from_str("a1:b2:c3:d4:e5:f6"), 0xa1b2c3d4e5f6u);
    // Only the low 48 bits make up the address: the leading ffff is cut off and the final 1
    // remains.
    EXPECT_EQ(mac_address_to_str(0xffff000000000001), "00:00:00:00:00:01");
    EXPECT_EQ(mac_address_from_str(""), 0u);
    EXPECT_EQ(mac_address_from_str("a1:b2"), 0xa1b200000000u);  // missing pairs read as 0
}

TEST(BleConversionTest, GuidsAndTexts)
{
    // The three number fields print as hex with the highest digit first, while the eight tail
    // bytes print in array order, split two and six: 5e08, then d1b64f2a9c37.
    Platform::Guid guid;
    guid.data1 = 0x30300001;
    guid.data2 = 0x7a41;
    guid.data3 = 0x92c3;
    const uint8_t tail[8] = {0x5e, 0x08, 0xd1, 0xb6, 0x4f, 0x2a, 0x9c, 0x37};
    std::copy(tail, tail + 8, guid.data4);
    EXPECT_EQ(guid_to_uuid(guid), "30300001-7a41-92c3-5e08-d1b64f2a9c37");

    EXPECT_EQ(to_utf8(u""), "");
    // One, two and three byte forms in one text: ASCII stays as it is, U+00E9 becomes c3 a9 and
    // U+20AC becomes e2 82 ac.
    EXPECT_EQ(to_utf8(u"KX7 \u00e9\u20ac"), "KX7 \xc3\xa9\xe2\x82\xac");
    // A surrogate pair is joined to one code point before encoding: d83d de00 is U+1F600, which
    // takes four bytes.
    EXPECT_EQ(to_utf8(std::u16string{0xd83d, 0xde00}), "\xf0\x9f\x98\x80");
    // A high surrogate without its partner turns into the replacement character U+FFFD, and the
    // letter after it is kept. The expected literal is split because the hex escape would
    // otherwise take in the "a" as another digit.
    EXPECT_EQ(to_utf8(std::u16string{0xd83d, u'a'}), "\xef\xbf\xbd"
                                                     "a");
    EXPECT_EQ(from_utf8("KX7 \xc3\xa9\xf0\x9f\x98\x80"),
              (std::u16string{u'K', u'X', u'7', u' ', 0xe9, 0xd83d, 0xde00}));

    // The length is given because the first byte is zero and would end a plain C string at once.
    const ByteArray bytes("\x00\x01\xff", 3);
    EXPECT_EQ(buffer_to_bytes(bytes_to_buffer(bytes)), bytes);
}

TEST(BleExceptionTest, Texts)
{
    // The texts are compared to the letter, including that the service text ends with a full stop
    // and the characteristic text does not.
    EXPECT_STREQ(Exception::NotInitialized().what(), "Object has not been initialized.");
    EXPECT_STREQ(Exception::ServiceNotFound("u").what(), "Service with UUID u not found.");
    EXPECT_STREQ(Exception::CharacteristicNotFound("u").what(), "Characteristic with UUID u not found");
    // The code is printed as a signed 32-bit number: 0x800704c7 reads as -2147023673.
    EXPECT_STREQ(Exception::WinRTException(-2147023673, "Cancelled").what(),
                 "WinRT Exception. Error code -2147023673: Cancelled");
}

// An operation that never completes.
class PendingOperation : public Platform::AsyncOperation<int>
{
public:
    Platform::AsyncStatus Status() override { return Platform::AsyncStatus::Started; }
    // The handler is stored and never called, so a waiter gets no wake-up from this operation.
    void Completed(std::function<void()> handler) override { handler_ = std::move(handler); }
    int GetResults() override
    {
        throw Platform::Error(Platform::kErrorIllegalMethodCall, u"A method was called at an unexpected time.");
    }

private:
    std::function<void()> handler_;
};

// Is complete from the start and calls the handler from inside Completed, so the waiter must cope
// with being told before that call returns. The failure comes out of GetResults as a standard
// exception, not as a platform error.
class ThrowingOperation : public Platform::AsyncOperation<int>
{
public:
    Platform::AsyncStatus Status() override { return Platform::AsyncStatus::Completed; }
    void Completed(std::function<void()> handler) override { handler(); }
    int GetResults() override { throw std::out_of_range("index out of range"); }
};

TEST(BleAwaitTest, ResultsFailuresAndTimeOut)
{
    EXPECT_EQ(await_result(Platform::Completed(42)), 42);

    // A platform error must arrive as the WinRT class with code and message kept, so the text is
    // checked and not just the type.
    try
    {
        await_result(Platform::Failed<int>(Platform::kErrorCanceled, u"Cancelled"));
        FAIL() << "no exception";
    }
    catch (const Exception::WinRTException& error)
    {
        EXPECT_STREQ(error.what(), "WinRT Exception. Error code -2147023673: Cancelled");
    }

    // The operation never completes: without its time-out the wait would not return (the case's time-out).
    EXPECT_THROW(await_result<int>(std::make_shared<PendingOperation>(), std::chrono::milliseconds(50)),
                 Exception::WinRTException);

    try
    {
        await_result<int>(std::make_shared<ThrowingOperation>());
        FAIL() << "no exception";
    }
    catch (const Exception::WinRTException&)
    {
        FAIL() << "wrong class";
    }
    catch (const Exception::BaseException& error)
    {
        EXPECT_STREQ(error.what(), "index out of range");
    }
}

TEST_F(SimpleBLETest, InitializeLeavesASingleThreadedApartmentOnce)
{
    // placeholder
    world.SetThreadApartment(Platform::ApartmentType::SingleThreaded);
    initialize_winrt();
    EXPECT_EQ(world.ThreadApartment(), Platform::ApartmentType::MultiThreaded);
    ASSERT_EQ(Logs().size(), 1u);
    EXPECT_EQ(Logs()[0].function, "initialize_winrt");
    EXPECT_EQ(Logs()[0].message, "Single-threaded apartment detected, uninitializing.");

    // A different single-threaded kind makes a second action visible, through a changed apartment
    // or through another log line.
    world.SetThreadApartment(Platform::ApartmentType::MainSingleThreaded);
    initialize_winrt();  // only the first call acts
    EXPECT_EQ(world.ThreadApartment(), Platform::ApartmentType::MainSingleThreaded);
    EXPECT_EQ(Logs().size(), 1u);
}

// ---- adapters and scans ---------------------------------------------------------------------

TEST_F(SimpleBLETest, RadioAndAdapterListing)
{
    EXPECT_TRUE(Adapter::bluetooth_enabled());
    // Both flags must be true for Bluetooth to count as enabled; either of the other two settings
    // tried here gives false.
    world.SetBluetoothRadio(true, false);
    EXPECT_FALSE(Adapter::bluetooth_enabled());
    world.SetBluetoothRadio(false, false);
    EXPECT_FALSE(Adapter::bluetooth_enabled());

    world.SetBluetoothRadio(true, true);
    // The enabled state follows the radio alone: with the adapter list empty it is still true.
    world.RemoveAdapters();
    EXPECT_TRUE(Adapter::get_adapters().empty());
    EXPECT_TRUE(Adapter::bluetooth_enabled());

    world.AddAdapter("adapter-0", "hci0", 0x001122334455);
    world.AddAdapter("adapter-1", "hci1", 0x0000000000ab);
    std::vector<Adapter> adapters = Adapter::get_adapters();
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[0].identifier(), "hci0");
    EXPECT_EQ(adapters[0].address(), "00:11:22:33:44:55");
    EXPECT_EQ(adapters[1].identifier(), "hci1");
}

TEST_F(SimpleBLETest, EmptyAdapterThrowsNotInitialized)
{
    // With the radio off a scan on a real adapter quietly does nothing, so this shows that the
    // check for an empty handle comes before the radio check.
    world.SetBluetoothRadio(false, false);
    Adapter empty;
    EXPECT_FALSE(empty.initialized());
    EXPECT_THROW(empty.scan_start(), Exception::NotInitialized);
    EXPECT_THROW(empty.scan_stop(), Exception::NotInitialized);
    EXPECT_THROW(empty.identifier(), Exception::NotInitialized);
    EXPECT_THROW(empty.set_callback_on_scan_found(nullptr), Exception::NotInitialized);
}

TEST_F(SimpleBLETest, ScanWithRadioOffDoesNothing)
{
    adapter = FirstAdapter();
    int starts = 0;
    // The start callback is the evidence: it must stay silent for the refused scan and run once
    // for the scan after the radio is back.
    adapter.set_callback_on_scan_start([&starts] { ++starts; });
    world.SetBluetoothRadio(true, false);
    adapter.scan_start();
    EXPECT_EQ(starts, 0);
    world.SetBluetoothRadio(true, true);
    adapter.scan_start();
    EXPECT_EQ(starts, 1);
}

TEST_F(SimpleBLETest, FoundOncePerScanThenUpdated)
{
    adapter = FirstAdapter();
    std::vector<Peripheral> found;
    int stops = 0;
    adapter.set_callback_on_scan_found([&found](Peripheral peripheral) { found.push_back(peripheral); });
    adapter.set_callback_on_scan_stop([&stops] { ++stops; });
    adapter.scan_start();
    // Two advertisements of one address within a scan must give a single found call.
    world.Advertise(Advert("Sensor"), false);
    world.Advertise(Advert("Sensor"), false);
    world.Flush();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].identifier(), "Sensor");

    adapter.scan_stop();
    world.Flush();
    EXPECT_EQ(stops, 1);
    world.Advertise(Advert("Sensor"), true);  // delivered late, after the stop: ignored
    world.Flush();
    EXPECT_EQ(found.size(), 1u);

    // A new scan forgets what was already reported, so the same device is announced again.
    adapter.scan_start();
    world.Advertise(Advert("Sensor"), false);
    world.Flush();
    ASSERT_EQ(found.size(), 2u);
    // The second scan hands out the same back-end object, so handles from the first scan go on
    // receiving updates.
    EXPECT_EQ(PeripheralProbe(found[0]).backend(), PeripheralProbe(found[1]).backend());
}

TEST_F(SimpleBLETest, AdvertisementRecords)
{
    adapter = FirstAdapter();
    std::vector<Peripheral> found;
    adapter.set_callback_on_scan_found([&found](Peripheral peripheral) { found.push_back(peripheral); });
    adapter.scan_start();

    AdvertisementSpec advert = Advert("Sensor");
    // For a repeated company number the last entry wins, here "second", the opposite of the rule
    // for repeated service data below.
    advert.manufacturer_data = {{0x004c, "first"}, {0x004c, "second"}, {0x0001, ByteArray("\x00", 1)}};
    // Each service section starts with its UUID in little-endian order and the rest is data. Type
    // 0x16 has two UUID bytes, so 0d 18 01 gives 180d with data 01; type 0x20 has four, so 0f 18
    // 00 00 07 gives 180f with 07; type 0x21 has sixteen, which leaves no data here.
    advert.data_sections = {
        {0x16, ByteArray("\x0d\x18\x01", 3)},
        {0x20, ByteArray("\x0f\x18\x00\x00\x07", 5)},
        {0x21, ByteArray("\x37\x9c\x2a\x4f\xb6\xd1\x08\x5e\xc3\x92\x41\x7a\x01\x00\x30\x30", 16)},
        {0x16, ByteArray("\x0d\x18\x02", 3)},  // a repeated UUID keeps its first data
        {0x09, ByteArray("ignored")},
    };
    // UUIDs that are merely listed get an empty entry unless data is already there: 180d keeps its
    // 01, while fe59 appears with an empty value.
    advert.service_uuids = {"0000180d-0000-1000-8000-00805f9b34fb", "0000fe59-0000-1000-8000-00805f9b34fb"};
    world.Advertise(advert, false);
    world.Flush();
    ASSERT_EQ(found.size(), 1u);
    PeripheralBase* base = PeripheralProbe(found[0]).backend();
    // The value reported when the advertisement gave no TX power, the lowest 16-bit number.
    EXPECT_EQ(base->tx_power(), -32768);
    EXPECT_EQ(base->address(), "a1:b2:c3:d4:e5:f6");
    EXPECT_EQ(base->manufacturer_data().at(0x004c), "second");

    // The whole map is compared, so an entry made from the 0x09 section would fail the test too.
    const std::map<BluetoothUUID, ByteArray> expected = {
        {"0000180d-0000-1000-8000-00805f9b34fb", "\x01"},
        {"0000180f-0000-1000-8000-00805f9b34fb", "\x07"},
        {"30300001-7a41-92c3-5e08-d1b64f2a9c37", ""},
        {"0000fe59-0000-1000-8000-00805f9b34fb", ""},
    };
    EXPECT_EQ(base->service_data(), expected);

    // A later advertisement: empty name keeps the old one, earlier service data stays, TX power is new.
    AdvertisementSpec later = Advert("");
    later.tx_power = -4;
    later.data_sections = {{0x16, ByteArray("\x0d\x18\x09", 3)}};
    world.Advertise(later, false);
    world.Flush();
    EXPECT_EQ(found[0].identifier(), "Sensor");
    EXPECT_EQ(base->tx_power(), -4);
    // The first-data rule holds only within one advertisement: a later one replaces 01 with 09.
    EXPECT_EQ(base->service_data().at("0000180d-0000-1000-8000-00805f9b34fb"), "\x09");
    EXPECT_EQ(base->service_data().count("0000fe59-0000-1000-8000-00805f9b34fb"), 1u);

    world.Advertise(Advert("Sensor 2"), false);
    world.Flush();
    EXPECT_EQ(found[0].identifier(), "Sensor 2");
}

TEST_F(SimpleBLETest, MalformedServiceDataDropsTheAdvertisement)
{
    adapter = FirstAdapter();
    int found = 0;
    adapter.set_callback_on_scan_found([&found](Peripheral) { ++found; });
    adapter.scan_start();
    AdvertisementSpec advert = Advert("Sensor");
    // A section of this type needs sixteen bytes for the UUID alone, so fifteen cannot be read.
    advert.data_sections = {{0x21, ByteArray(15, '\x01')}};
    // The count is taken beforehand and compared as a difference, so that only this
    // advertisement's failure is measured.
    const int failures = world.FailedHandlers();
    world.Advertise(advert, false);
    world.Flush();
    EXPECT_EQ(found, 0);
    EXPECT_EQ(world.FailedHandlers(), failures + 1);

    world.Advertise(Advert("Sensor"), false);  // the next event is handled normally
    world.Flush();
    EXPECT_EQ(found, 1);
}

TEST_F(SimpleBLETest, ScanStopInsideFoundCallbackWaitsOneSecond)
{
    adapter = FirstAdapter();
    // Starts below zero so that a found callback that never ran fails the duration check.
    std::atomic<double> stopSeconds{-1.0};
    std::atomic_bool stopCallbackDuringFound{false};
    std::atomic_bool inFound{false};
    // Remembers whether a stop report ever came while the found callback was still running; once
    // set, the flag stays set.
    adapter.set_callback_on_scan_stop([&] { stopCallbackDuringFound = stopCallbackDuringFound || inFound; });
    Adapter* scanning = &adapter;
    adapter.set_callback_on_scan_found(
        [&, scanning](Peripheral)
        {
            inFound = true;
            const auto start = std::chrono::steady_clock::now();
            scanning->scan_stop();
            stopSeconds = SecondsSince(start);
            inFound = false;
        });
    adapter.scan_start();
    world.Advertise(Advert("Sensor"), false);
    world.Flush();
    // It waited out its one-second bound for the stopped event (which waits behind the callback) and came
    // back: a stop that waited for the event would never return (the case's time-out).
    EXPECT_GE(stopSeconds.load(), 0.9);
    EXPECT_FALSE(stopCallbackDuringFound.load());
}

TEST_F(SimpleBLETest, ScanStopWithoutStoppedEventReturnsAfterOneSecond)
{
    adapter = FirstAdapter();
    // With the stopped event held back, only the time bound inside scan_stop can end the wait. The
    // check uses 0.9 rather than 1.0 to leave room for timer slack.
    world.SetWatcherReportsStop(false);
    adapter.scan_start();
    const auto start = std::chrono::steady_clock::now();
    adapter.scan_stop();
    EXPECT_GE(SecondsSince(start), 0.9);

    // With the watcher's report the stop returns at the report (how soon is the benchmark's, bench/hv), which
    // tells the scan's end once.
    world.SetWatcherReportsStop(true);
    // The counter is attached after the first scan has ended, so it counts the second scan alone.
    std::atomic<int> stops{0};
    adapter.set_callback_on_scan_stop([&] { ++stops; });
    adapter.scan_start();
    adapter.scan_stop();
    // Lets a possible second report come in before the count is checked.
    world.Flush();
    EXPECT_EQ(stops.load(), 1);
}

// ---- peripherals ----------------------------------------------------------------------------

TEST_F(SimpleBLETest, EmptyPeripheral)
{
    // An empty handle has two kinds of answer: connection, write and notify calls give false,
    // while the identifier and setting the disconnect callback throw.
    Peripheral empty;
    EXPECT_FALSE(empty.initialized());
    EXPECT_FALSE(empty.connect());
    EXPECT_FALSE(empty.is_connected());
    EXPECT_FALSE(empty.write_request(kService, kWriteChar, "x"));
    bool called = false;
    EXPECT_FALSE(empty.notify(kService, kNotifyChar, [&called](ByteArray) { called = true; }));
    EXPECT_THROW(empty.identifier(), Exception::NotInitialized);
    EXPECT_THROW(empty.set_callback_on_disconnected([] {}), Exception::NotInitialized);
    EXPECT_FALSE(called);
}

TEST_F(SimpleBLETest, NotConnectedGivesFalse)
{
    Peripheral peripheral = Discover();
    ASSERT_TRUE(peripheral.initialized());
    bool called = false;
    EXPECT_FALSE(peripheral.is_connected());
    EXPECT_FALSE(peripheral.notify(kService, kNotifyChar, [&called](ByteArray) { called = true; }));
    EXPECT_FALSE(peripheral.write_request(kService, kWriteChar, "x"));
    // The peripheral sends although the subscription was refused, which shows that the refused
    // callback was not kept anywhere.
    world.Notify(kAddress, kService, kNotifyChar, "payload");
    world.Flush();
    EXPECT_FALSE(called);
    EXPECT_TRUE(world.Writes(kAddress).empty());
}

TEST_F(SimpleBLETest, ConnectWriteNotifyAndDisconnect)
{
    Peripheral peripheral = Discover();
    int disconnects = 0;
    peripheral.set_callback_on_disconnected([&disconnects] { ++disconnects; });
    ASSERT_TRUE(peripheral.connect());
    EXPECT_TRUE(peripheral.is_connected());

    // The zero in the middle checks that the data goes by its length and is not cut like a C
    // string.
    EXPECT_TRUE(peripheral.write_request(kService, kWriteChar, ByteArray("\x53\x00\x45", 3)));
    EXPECT_TRUE(peripheral.write_request(kService, kWriteChar, ByteArray()));  // zero bytes are written too
    // A characteristic without the Write property gives false instead of an exception, and nothing
    // is sent: the record below holds just the two earlier writes.
    EXPECT_FALSE(peripheral.write_request(kService, kWriteNoResponseChar, "x"));
    const std::vector<Simulated::WriteRecord> writes = world.Writes(kAddress);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].data, ByteArray("\x53\x00\x45", 3));
    EXPECT_EQ(writes[0].characteristic, kWriteChar);
    EXPECT_EQ(writes[1].data, ByteArray());

    world.SetWritesRefused(kAddress, true);
    EXPECT_FALSE(peripheral.write_request(kService, kWriteChar, "x"));

    std::vector<ByteArray> first;
    std::vector<ByteArray> second;
    ASSERT_TRUE(peripheral.notify(kService, kNotifyChar, [&first](ByteArray data) { first.push_back(data); }));
    world.Notify(kAddress, kService, kNotifyChar, ByteArray("\x01\x00", 2));
    // The first payload must be delivered before the callback is swapped, or it could reach the
    // second one.
    world.Flush();
    ASSERT_TRUE(peripheral.notify(kService, kNotifyChar, [&second](ByteArray data) { second.push_back(data); }));
    world.Notify(kAddress, kService, kNotifyChar, "later");
    world.Flush();
    EXPECT_EQ(first, std::vector<ByteArray>{ByteArray("\x01\x00", 2)});
    EXPECT_EQ(second, std::vector<ByteArray>{"later"});
    const std::vector<LogRecord> records = Logs();
    // Exactly one record: the first subscription is silent and only the swap is logged.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].function, "_subscribe");
    EXPECT_EQ(records[0].message,
              "A notification for the given characteristic is already in progress. Swapping callbacks.");

    // Indicate alone is not enough for notify, even though this characteristic has the same
    // descriptor as the notifying one.
    EXPECT_FALSE(peripheral.notify(kService, kIndicateChar, [](ByteArray) {}));

    world.DropLink(kAddress);
    world.Flush();
    EXPECT_EQ(disconnects, 1);
    EXPECT_FALSE(peripheral.is_connected());
    EXPECT_FALSE(peripheral.write_request(kService, kWriteChar, "x"));
}

TEST_F(SimpleBLETest, UnknownUuidsThrow)
{
    Peripheral peripheral = Discover();
    // The connection is needed here, since without a link these calls give false before any UUID
    // is looked up.
    ASSERT_TRUE(peripheral.connect());
    const std::string missing = "0000ffff-0000-1000-8000-00805f9b34fb";
    try
    {
        peripheral.write_request(missing, kWriteChar, "x");
        FAIL() << "no exception";
    }
    catch (const Exception::ServiceNotFound& error)
    {
        EXPECT_EQ(std::string(error.what()), "Service with UUID " + missing + " not found.");
    }
    try
    {
        // The service exists this time, so the lookup gets past it and fails at the
        // characteristic.
        peripheral.notify(kService, missing, [](ByteArray) {});
        FAIL() << "no exception";
    }
    catch (const Exception::CharacteristicNotFound& error)
    {
        EXPECT_EQ(std::string(error.what()), "Characteristic with UUID " + missing + " not found");
    }
    // UUIDs are compared as given: upper case does not match.
    EXPECT_THROW(peripheral.write_request("0000180D-0000-1000-8000-00805F9B34FB", kWriteChar, "x"),
                 Exception::ServiceNotFound);
}

TEST_F(SimpleBLETest, ConnectFollowsTheLinkStatus)
{
    Peripheral peripheral = Discover();
    // Every reading of the database is refused, but the link is up: still connected.
    world.SetServicesRefused(kAddress, true);
    EXPECT_TRUE(peripheral.connect());
    // The connection came up without any known services, so even a UUID that the device has is not
    // found.
    EXPECT_THROW(peripheral.write_request(kService, kWriteChar, "x"), Exception::ServiceNotFound);

    // Out of reach: not connected, and no status handler registered (no disconnect callback later).
    world.SetServicesRefused(kAddress, false);
    // Ends the link from the first connect and lets its events run out before the counter is
    // attached, so that this drop is not counted.
    world.DropLink(kAddress);
    world.Flush();
    world.SetReachable(kAddress, false);
    int disconnects = 0;
    peripheral.set_callback_on_disconnected([&disconnects] { ++disconnects; });
    EXPECT_FALSE(peripheral.connect());
    world.DropLink(kAddress);
    world.Flush();
    EXPECT_EQ(disconnects, 0);
}

TEST_F(SimpleBLETest, FailedCharacteristicsKeepEarlierServices)
{
    Peripheral peripheral = Discover();
    // The number picks the service whose characteristics are refused, counted from zero: 1 is the
    // second one, so the first stays usable and connect still succeeds.
    world.SetCharacteristicsRefused(kAddress, 1);
    EXPECT_TRUE(peripheral.connect());
    EXPECT_TRUE(peripheral.write_request(kService, kWriteChar, "x"));
    EXPECT_THROW(peripheral.write_request(kOtherService, kBatteryChar, "x"), Exception::ServiceNotFound);
}

TEST_F(SimpleBLETest, HandlesOutliveTheAdapter)
{
    Peripheral peripheral = Discover();
    adapter = Adapter();  // the adapter back-end goes; the peripheral handle keeps its back-end
    // An advertisement that arrives after the adapter is gone must be harmless to the peripheral,
    // which still has its name and can connect.
    world.Advertise(Advert("Sensor"), true);
    world.Flush();
    EXPECT_EQ(peripheral.identifier(), "Sensor");
    EXPECT_TRUE(peripheral.connect());
}

}  // namespace
