// The built plug-in, loaded from the run folder's "Interfaces" the way the game loads it, on its BlueZ
// back-end: a private dbus-daemon started by the test carries a stand-in BlueZ service with an adapter
// and a KX7 sensor. The plug-in finds that bus through DBUS_SYSTEM_BUS_ADDRESS, which the test sets, so
// the machine's own system bus is never touched.

#include "game/shotinput/PluginContract.h"
#include "game/shotinput/ShotBlocks.h"
#include "tests/hv/interface/if_sarvo/FakeBluez.h"
#include "tests/hv/interface/if_sarvo/KX7SensorFrames.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using namespace KX7SensorFrames;

const char* const kService = "30300001-7a41-92c3-5e08-d1b64f2a9c37";
const char* const kWriteChar = "30300002-7a41-92c3-5e08-d1b64f2a9c37";
const char* const kNotifyChar = "30300003-7a41-92c3-5e08-d1b64f2a9c37";
const char* const kSensor = "0C:8B:95:A1:B2:C3";
const char* const kPhone = "66:55:44:33:22:11";

std::mutex gRecordMutex;
std::vector<ShotLaunchData> gLaunches;
std::vector<int> gStatusCodes;

void OnShot(const ShotLaunchData* launch, const ShotClubData* /*club*/)
{
    std::lock_guard<std::mutex> lock(gRecordMutex);
    gLaunches.push_back(*launch);
}

void OnStatus(const StatusMessage* message)
{
    std::lock_guard<std::mutex> lock(gRecordMutex);
    gStatusCodes.push_back(message->value);
}

class PluginBluezPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bus = std::make_unique<PrivateBus>();
        ASSERT_FALSE(bus->Address().empty()) << "dbus-daemon did not start";
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus->Address().c_str(), 1);
        bluez = std::make_unique<FakeBluez>(bus->Address());
        ASSERT_TRUE(bluez->Ready());
        bluez->AddAdapter("hci0", "00:1A:7D:DA:71:13");
        bluez->AddDevice(
            "hci0", kSensor,
            {FakeService{kService,
                         {FakeCharacteristic{kWriteChar, {"write"}, {}},
                          FakeCharacteristic{kNotifyChar, {"notify"}, {"00002902-0000-1000-8000-00805f9b34fb"}}}}},
            0x0d42, std::string("\x01\x00\x07", 3));
        bluez->AddDevice("hci0", kPhone, {}, 0, "");
        // The sensor answers SYNC and INFO at once, from the stand-in's thread.
        FakeBluez* service = bluez.get();
        bluez->SetWriteHandler(
            [service](const std::string& address, const FakeWrite& write)
            {
                if (address != kSensor || write.data.size() < 2)
                {
                    return;
                }
                if (write.data[1] == 't')
                {
                    std::vector<uint8_t> b(20, 0);
                    std::memcpy(b.data() + 4, "KX7A000123456", 13);
                    service->Notify(kSensor, kNotifyChar, SensorFrame('t', b));
                }
                else if (write.data[1] == 'd')
                {
                    std::vector<uint8_t> b(20, 0);
                    b[4] = 7;
                    b[6] = 0x66;
                    b[8] = 0xc9;
                    b[12] = 88;
                    b[13] = 4;
                    b[15] = 0x2d, b[16] = 0x01;
                    service->Notify(kSensor, kNotifyChar, SensorFrame('d', b));
                }
            });

        ASSERT_NO_FATAL_FAILURE(Load());
    }

    // Loads the plug-in and hands it the callbacks and its folder, the way the game does.
    void Load()
    {
        handle = dlopen("Interfaces/IF_Sarvo.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        Bind(Init, "Init");
        Bind(DeInit, "DeInit");
        Bind(Update, "Update");
        Bind(GetStatus, "GetStatus");
        Bind(SetWritePath, "SetWritePath");
        Bind(SetStr, "SetStr");
        Bind(SetShotCallback, "SetShotCallback");
        Bind(SetStatusCallback, "SetStatusCallback");
        {
            std::lock_guard<std::mutex> lock(gRecordMutex);
            gLaunches.clear();
            gStatusCodes.clear();
        }
        SetShotCallback(OnShot);
        SetStatusCallback(OnStatus);
        SetWritePath((folder.Path() + "/").c_str());
        logPath = folder.File("kx7.log");
    }

    void Unload()
    {
        if (handle != nullptr)
        {
            DeInit();
            EXPECT_EQ(dlclose(handle), 0);
            handle = nullptr;
        }
    }

    void TearDown() override
    {
        Unload();
        bluez.reset();
        bus.reset();
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    template <typename Fn>
    void Bind(Fn& fn, const char* name)
    {
        fn = reinterpret_cast<Fn>(dlsym(handle, name));
        ASSERT_NE(fn, nullptr) << name;
    }

    // Runs the game's frames until done holds, at most for the given seconds.
    bool UpdateUntil(const std::function<bool()>& done, double seconds = 10.0)
    {
        const auto deadline = WaitDeadline(std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0)));
        while (std::chrono::steady_clock::now() < deadline)
        {
            Update(0.016f);
            if (done())
            {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    int Status()
    {
        int status = 99;
        GetStatus(&status);
        return status;
    }

    std::vector<int> StatusCodes()
    {
        std::lock_guard<std::mutex> lock(gRecordMutex);
        return gStatusCodes;
    }
    // The status message last sent to the game, 0 before any.
    int LastStatusCode()
    {
        std::lock_guard<std::mutex> lock(gRecordMutex);
        return gStatusCodes.empty() ? 0 : gStatusCodes.back();
    }

    size_t ShotCount()
    {
        std::lock_guard<std::mutex> lock(gRecordMutex);
        return gLaunches.size();
    }

    std::string LogText() { return ReadWholeFile(logPath); }
    bool LogHas(const std::string& text) { return LogText().find(text) != std::string::npos; }

    std::vector<std::string> SensorFrames()
    {
        std::vector<std::string> frames;
        for (const FakeWrite& write : bluez->Writes(kSensor))
        {
            EXPECT_EQ(write.characteristic, kWriteChar);
            EXPECT_EQ(write.type, "request");  // every frame is a write with response
            frames.push_back(Hex(write.data));
        }
        return frames;
    }

    void SendShot(const ShotValues& shot)
    {
        for (int part = 1; part <= 5; ++part)
        {
            bluez->Notify(kSensor, kNotifyChar, ShotPart(shot, part));
        }
    }

    // From Init to UpAndRunning: the scan hears a phone and the sensor. The sensor's answers move the device on
    // the bus's thread, where the polled status sees them at once; the game hears of it in the status message of
    // the next Update. Up is when both say so.
    void BringUp()
    {
        ASSERT_TRUE(UpdateUntil([this] { return Status() == 2; })) << LogText();
        bluez->Advertise(kPhone, "Phone");
        bluez->Advertise(kSensor, "KX7-0123");
        ASSERT_TRUE(UpdateUntil([this] { return Status() == 1 && LastStatusCode() == 5; }, 20.0)) << LogText();
    }

    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<FakeBluez> bluez;
    ScratchDir folder{"sarvo-bluez-"};
    std::string logPath;

    void* handle = nullptr;
    PluginInitFn Init = nullptr;
    PluginDeInitFn DeInit = nullptr;
    PluginUpdateFn Update = nullptr;
    PluginGetStatusFn GetStatus = nullptr;
    PluginSetWritePathFn SetWritePath = nullptr;
    PluginSetStrFn SetStr = nullptr;
    PluginSetShotCallbackFn SetShotCallback = nullptr;
    PluginSetStatusCallbackFn SetStatusCallback = nullptr;
};

TEST_F(PluginBluezPeerTest, ScanConnectSettingsAndShot)
{
    Init();
    ASSERT_NO_FATAL_FAILURE(BringUp());
    EXPECT_EQ(bluez->DiscoveryTransport(), "le");
    EXPECT_FALSE(bluez->Discovering("hci0"));  // the scan stopped when the sensor was found
    EXPECT_EQ(bluez->Connects(kSensor), 1);
    EXPECT_EQ(StatusCodes().front(), 6);
    EXPECT_EQ(StatusCodes().back(), 5);

    // The scan's end is told by BlueZ on the bus's thread, whenever it comes beside the connection's steps.
    ASSERT_TRUE(UpdateUntil([this] { return LogHas("Scan stopped.\n"); })) << LogText();
    const std::string log = LogText();
    EXPECT_NE(log.find("Found 1 bluetooth adapters on this computer:\n 0: hci0 [00:1a:7d:da:71:13]\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Scan started.\n"), std::string::npos);
    EXPECT_NE(log.find("Non KX7 device found Phone\n"), std::string::npos);
    EXPECT_NE(log.find("Found KX7\n"), std::string::npos);
    EXPECT_NE(log.find("Scan stopped.\n"), std::string::npos);
    EXPECT_NE(log.find("KX7:\n S/N: KX7A000123456\n Model: 7\n MCU Firmware: 1.02\n BLE Firmware: 2.01\n"),
              std::string::npos)
        << log;
    // Every state from the connection on, in order.
    size_t at = 0;
    for (const char* state : {"Hardware Found", "Connected", "Syncing", "Info", "UpAndRunning"})
    {
        at = log.find(std::string("State change: ") + state + "\n", at);
        ASSERT_NE(at, std::string::npos) << state << "\n" << log;
    }

    // SYNC, INFO, then the settings frames: the one after INFO and the club's.
    EXPECT_EQ(SetStr("club", "15"), 1);
    const std::vector<std::string> frames = SensorFrames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].substr(0, 4), "5374");
    EXPECT_EQ(frames[1], "5364" + std::string(32, '0') + "4504");
    EXPECT_EQ(frames[2], "536e3000000000000000000000020100000045c7");
    EXPECT_EQ(frames[3], "536f200000000000000000000000000d000045cc");

    const ShotValues shot{0x1234, 70.0f, 47.5f, 12.5f, 3100.0f, 31.0f, -1.5f, 2.0f};
    SendShot(shot);
    ASSERT_TRUE(UpdateUntil([this] { return ShotCount() == 1; })) << LogText();
    {
        std::lock_guard<std::mutex> lock(gRecordMutex);
        EXPECT_FLOAT_EQ(gLaunches[0].ballSpeed, 70.0f);
        EXPECT_FLOAT_EQ(gLaunches[0].clubSpeed, 47.5f);
        EXPECT_FLOAT_EQ(gLaunches[0].launchAngle, 12.5f);
        EXPECT_FLOAT_EQ(gLaunches[0].azimuth, -1.5f);
        EXPECT_FLOAT_EQ(gLaunches[0].backSpin, 3100.0f);
    }
    // Each part was acknowledged with the shot id and its number (the last acknowledgement may still be
    // on its way when the shot is handed over).
    ASSERT_TRUE(UpdateUntil([this] { return bluez->Writes(kSensor).size() == 9; }));
    const std::vector<std::string> acks = SensorFrames();
    ASSERT_EQ(acks.size(), 9u);
    for (int part = 1; part <= 5; ++part)
    {
        EXPECT_EQ(acks[3 + part].substr(0, 10), "537334120" + std::to_string(part));
    }
}

TEST_F(PluginBluezPeerTest, DroppedLinkIsReportedAndRecovered)
{
    Init();
    ASSERT_NO_FATAL_FAILURE(BringUp());
    bluez->DropLink(kSensor);
    ASSERT_TRUE(UpdateUntil([this] { return Status() == 2; })) << LogText();
    EXPECT_TRUE(LogHas("KX7 was disconnected\nState change: ResetRequest\n")) << LogText();

    // The sensor advertises again: a new connection, and shots flow again.
    bluez->Advertise(kSensor, "KX7-0123");
    ASSERT_TRUE(UpdateUntil([this] { return Status() == 1; }, 20.0)) << LogText();
    EXPECT_EQ(bluez->Connects(kSensor), 2);
    SendShot(ShotValues{2, 50.0f, 35.0f, 20.0f, 7000.0f, 25.0f, 0.5f, 0.0f});
    ASSERT_TRUE(UpdateUntil([this] { return ShotCount() == 1; })) << LogText();
    std::lock_guard<std::mutex> lock(gRecordMutex);
    EXPECT_FLOAT_EQ(gLaunches[0].ballSpeed, 50.0f);
}

TEST_F(PluginBluezPeerTest, TriggerPortOpensOnceTheSensorIsUp)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    SetStr("serialdevice", ptsname(master));
    Init();
    ASSERT_NO_FATAL_FAILURE(BringUp());
    const char line[] = "TRIGGER 2500 700\r\n";
    ASSERT_EQ(write(master, line, sizeof(line) - 1), ssize_t(sizeof(line) - 1));
    EXPECT_TRUE(UpdateUntil([this] { return ShotCount() == 1; })) << LogText();
    {
        std::lock_guard<std::mutex> lock(gRecordMutex);
        ASSERT_EQ(gLaunches.size(), 1u);
        EXPECT_FLOAT_EQ(gLaunches[0].ballSpeed, 25.0f);
    }
    Unload();
    close(master);
}

TEST_F(PluginBluezPeerTest, AdapterRemovedMidScanEndsTheScan)
{
    Init();
    ASSERT_TRUE(UpdateUntil([this] { return Status() == 2; })) << LogText();
    bluez->RemoveAdapter("hci0");
    ASSERT_TRUE(UpdateUntil([this] { return LogHas("Scan stopped.\n"); })) << LogText();
    // With no adapter left there is no radio: the game is told Bluetooth is gone.
    ASSERT_TRUE(UpdateUntil([this] { return !StatusCodes().empty() && StatusCodes().back() == 7; })) << LogText();
    EXPECT_EQ(Status(), -1);
    // The sensor's advertisements no longer reach a scan.
    bluez->Advertise(kSensor, "KX7-0123");
    UpdateUntil([] { return false; }, 0.3);
    EXPECT_FALSE(LogHas("Found KX7\n"));
}

TEST_F(PluginBluezPeerTest, NoBluezMeansBluetoothMissing)
{
    struct Case
    {
        const char* name;
        bool bus;
        const char* reason;
    };
    for (const Case& c : {Case{"no BlueZ on the bus", true, "no BlueZ service (org.bluez) on the system bus"},
                          Case{"no bus at all", false, "no system bus"}})
    {
        SCOPED_TRACE(c.name);
        bluez.reset();
        if (!c.bus)
        {
            setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + folder.Path() + "/no-bus").c_str(), 1);
        }
        if (handle == nullptr)
        {
            ASSERT_NO_FATAL_FAILURE(Load());
        }
        Init();
        Update(0.016f);
        Update(0.016f);
        EXPECT_EQ(StatusCodes(), std::vector<int>{7});
        EXPECT_EQ(Status(), -1);
        EXPECT_TRUE(LogHas(std::string("Bluetooth not available: ") + c.reason)) << LogText();
        EXPECT_TRUE(LogHas("Bluetooth seems disabled on this computer\n"));
        Unload();
    }
}

}  // namespace
