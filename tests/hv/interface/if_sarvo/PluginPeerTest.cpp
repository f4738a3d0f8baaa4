// The built plug-in, loaded from the run folder's "Interfaces" the way the game loads it, driving a
// simulated KX7 sensor on the plug-in's simulated Bluetooth platform and a trigger sensor on a pty.

#include "game/shotinput/PluginContract.h"
#include "game/shotinput/ShotBlocks.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/simulated/SimulatedBluetooth.h"
#include "tests/hv/interface/if_sarvo/KX7SensorFrames.h"
#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using SimpleBLE::ByteArray;
using namespace KX7SensorFrames;
using SimpleBLE::Simulated::AdvertisementSpec;
using SimpleBLE::Simulated::CharacteristicSpec;
using SimpleBLE::Simulated::ServiceSpec;
using SimpleBLE::Simulated::World;
using SimpleBLE::Simulated::WriteRecord;

// The plug-in looks its service up by this UUID: AccessLayerErrorsStayInsideThePlugin expects the
// same text in the log when the service is missing.
const char* const kService = "30300001-7a41-92c3-5e08-d1b64f2a9c37";
const char* const kWriteChar = "30300002-7a41-92c3-5e08-d1b64f2a9c37";
const char* const kNotifyChar = "30300003-7a41-92c3-5e08-d1b64f2a9c37";
const uint64_t kSensorAddress = 0x0c8b95a1b2c3;
const uint64_t kPhoneAddress = 0x665544332211;

// ---- what the game sees ---------------------------------------------------------------------

std::mutex gRecordMutex;
// Kept as raw bytes, so that a test can compare a whole block at once, flags included. The
// callbacks are plain functions without a user pointer, so what they record has to live at
// namespace scope; SetUp empties it for each test.
std::vector<std::array<uint8_t, 36>> gLaunches;
std::vector<std::array<uint8_t, 40>> gClubs;
std::vector<int> gStatusCodes;

// Copies both blocks during the call, so nothing depends on how long the plug-in keeps them. The
// two vectors grow together, and one index names the same shot in both.
void OnShot(const ShotLaunchData* launch, const ShotClubData* club)
{
    std::lock_guard<std::mutex> lock(gRecordMutex);
    std::array<uint8_t, 36> launchBytes;
    std::array<uint8_t, 40> clubBytes;
    std::memcpy(launchBytes.data(), launch, 36);
    std::memcpy(clubBytes.data(), club, 40);
    gLaunches.push_back(launchBytes);
    gClubs.push_back(clubBytes);
}

void OnStatus(const StatusMessage* message)
{
    std::lock_guard<std::mutex> lock(gRecordMutex);
    EXPECT_EQ(message->kind, STATUS_MESSAGE_CODE);
    gStatusCodes.push_back(message->value);
}

// Returns a copy taken under the lock. Don't call it with gRecordMutex held, as that mutex is not
// recursive. An index past the end throws std::out_of_range from at().
ShotLaunchData LaunchAt(size_t index)
{
    std::lock_guard<std::mutex> lock(gRecordMutex);
    ShotLaunchData launch;
    std::memcpy(&launch, gLaunches.at(index).data(), 36);
    return launch;
}

// The KX7 sensor: answers SYNC and INFO requests when the test lets it (so that every state the
// plug-in passes through is seen by an Update).
class SimulatedKX7
{
public:
    // The handler keeps this, so the object must outlive any write the world may still pass on.
    // Answers are queued here and sent by Answer, which lets a test run an Update between a
    // request and its reply.
    void Attach(World* world)
    {
        world_ = world;
        world_->SetWriteHandler(kSensorAddress,
                                [this](const WriteRecord& write)
                                {
                                    std::lock_guard<std::mutex> lock(mutex_);
                                    if (write.data.size() < 2)
                                    {
                                        return;
                                    }
                                    if (write.data[1] == 't')
                                    {
                                        std::vector<uint8_t> b(20, 0);
                                        // 13 characters without a terminator, in bytes 4 to 16;
                                        // the log shows them as the serial number.
                                        std::memcpy(b.data() + 4, "KX7A000123456", 13);
                                        pending_.push_back(SensorFrame('t', b));
                                    }
                                    else if (write.data[1] == 'd')
                                    {
                                        std::vector<uint8_t> b(20, 0);
                                        b[4] = 7;                    // model
                                        // Versions are hundredths, low byte first: 0x0066 is 102
                                        // and shows as 1.02, 0x00c9 is 201 for 2.01, and 0x012d is
                                        // 301 for 3.01.
                                        b[6] = 0x66, b[7] = 0x00;    // MCU 1.02
                                        b[8] = 0xc9, b[9] = 0x00;    // BLE 2.01
                                        b[12] = 88;                  // battery
                                        b[13] = 4;                   // stored shots
                                        b[15] = 0x2d, b[16] = 0x01;  // voice 3.01
                                        pending_.push_back(SensorFrame('d', b));
                                    }
                                });
    }

    void Answer()
    {
        std::vector<ByteArray> answers;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Takes the queue under the lock and sends without it. A write the plug-in makes in
            // response would enter the handler, which locks the same mutex; an answer queued that
            // way waits for the next Answer.
            answers.swap(pending_);
        }
        for (const ByteArray& answer : answers)
        {
            Send(answer);
        }
    }

    void Send(const ByteArray& frame)
    {
        world_->Notify(kSensorAddress, kService, kNotifyChar, frame);
        // Tests read the written frames and the log right after Send, so the notification must
        // have been handled before it returns.
        world_->Flush();
    }

private:
    World* world_ = nullptr;
    std::mutex mutex_;
    std::vector<ByteArray> pending_;
};

// ---- the plug-in as the game binds it --------------------------------------------------------

class PluginPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The path is relative, so the test has to run from the folder that holds Interfaces.
        // RTLD_NOW makes an unresolved symbol fail here instead of at a later call.
        handle = dlopen("Interfaces/IF_Sarvo.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        Bind(Version, "Version");
        Bind(ProductName, "ProductName");
        Bind(Manufacturer, "Manufacturer");
        Bind(ProductVersion, "ProductVersion");
        Bind(Init, "Init");
        Bind(DeInit, "DeInit");
        Bind(Update, "Update");
        Bind(GetStatus, "GetStatus");
        Bind(SetWritePath, "SetWritePath");
        Bind(SetStr, "SetStr");
        Bind(SetFloat, "SetFloat");
        Bind(SetShotCallback, "SetShotCallback");
        Bind(SetStatusCallback, "SetStatusCallback");
        Bind(SimulatedBluetooth, "IF_Sarvo_SimulatedBluetooth");

        // The world is fetched through the plug-in's own export, so that plug-in and test act on
        // the same one. It is set up in full here, before a test calls Init.
        world = SimulatedBluetooth();
        world->Reset();
        world->SetBluetoothRadio(true, true);
        world->AddAdapter("adapter-0", "hci0", 0x001a7dda7113);
        world->AddPeripheral(
            kSensorAddress,
            {ServiceSpec{kService,
                         {CharacteristicSpec{kWriteChar, 0x08, {}},
                          CharacteristicSpec{kNotifyChar, 0x10, {"00002902-0000-1000-8000-00805f9b34fb"}}}}});
        world->AddPeripheral(kPhoneAddress, {});
        sensor.Attach(world);

        {
            std::lock_guard<std::mutex> lock(gRecordMutex);
            gLaunches.clear();
            gClubs.clear();
            gStatusCodes.clear();
        }
        SetShotCallback(OnShot);
        SetStatusCallback(OnStatus);
        // Handed over with the closing slash; LogText then finds kx7.log directly in the folder.
        SetWritePath((writeFolder + "/").c_str());
        SetStr("putting", "0");
        // Before the sensor is up, a club is remembered for converting shots but not sent:
        // ScanningToUpAndRunning counts three written frames, and none of them carries it.
        SetStr("club", "15");
    }

    void TearDown() override
    {
        if (handle == nullptr)
        {
            return;
        }
        // The plug-in is shut down before its world is reset, and dlclose comes last because the
        // world pointer and the bound functions must not be used after it. Some tests have called
        // DeInit already, so it has to bear a second call.
        DeInit();
        world->Reset();
        dlclose(handle);
    }

    template <typename Fn>
    void Bind(Fn& fn, const char* name)
    {
        fn = reinterpret_cast<Fn>(dlsym(handle, name));
        ASSERT_NE(fn, nullptr) << name;
    }

    std::vector<int> TakeStatusCodes()
    {
        std::lock_guard<std::mutex> lock(gRecordMutex);
        std::vector<int> codes;
        // Empties the record, so each check covers just the codes since the last one.
        codes.swap(gStatusCodes);
        return codes;
    }

    size_t ShotCount()
    {
        std::lock_guard<std::mutex> lock(gRecordMutex);
        return gLaunches.size();
    }

    int Status()
    {
        // 99 is no status the tests expect, so it shows when GetStatus leaves the value alone.
        int status = 99;
        GetStatus(&status);
        return status;
    }

    void Advertise(uint64_t address, const std::string& name)
    {
        AdvertisementSpec advert;
        advert.address = address;
        advert.local_name = name;
        world->Advertise(advert, false);
        world->Flush();
    }

    // From Init to UpAndRunning: one Update per step, the sensor answering between Updates.
    std::vector<int> BringUp()
    {
        // Needs Init before it. The phone has to advertise ahead of the sensor: the scan ends once
        // the sensor is found, and a later advertisement would not be logged as a foreign device.
        Update(0.016f);  // Init -> Scanning
        Advertise(kPhoneAddress, "Phone");
        Advertise(kSensorAddress, "KX7-0123");  // found: the scan stops (about a second)
        Update(0.016f);                         // Hardware Found -> Connected
        Update(0.016f);                         // Connected -> Syncing
        Update(0.016f);                         // Syncing -> Wait_SyncAck
        sensor.Answer();                        // -> Info
        Update(0.016f);                         // Info -> Wait_InfoAck
        sensor.Answer();                        // -> UpAndRunning
        // Tells the game about UpAndRunning. The six Updates give one code each: 6, 4, 4, 8, 8, 5.
        Update(0.016f);
        return TakeStatusCodes();
    }

    // Sends the parts in the order the plug-in insists on, without an Update; the caller has to
    // run one before the shot is counted.
    void SendShot(const ShotValues& shot)
    {
        for (int part = 1; part <= 5; ++part)
        {
            sensor.Send(ShotPart(shot, part));
        }
    }

    std::vector<std::string> WrittenFrames()
    {
        std::vector<std::string> frames;
        // The list starts with the SYNC frame, so tests index from the front for start-up frames
        // and from the back for later ones.
        for (const WriteRecord& write : world->Writes(kSensorAddress))
        {
            frames.push_back(Hex(write.data));
        }
        return frames;
    }

    std::string LogText() { return ReadWholeFile(writeFolder + "/kx7.log"); }

    void* handle = nullptr;
    PluginVersionFn Version = nullptr;
    PluginProductNameFn ProductName = nullptr;
    PluginManufacturerFn Manufacturer = nullptr;
    PluginProductVersionFn ProductVersion = nullptr;
    PluginInitFn Init = nullptr;
    PluginDeInitFn DeInit = nullptr;
    PluginUpdateFn Update = nullptr;
    PluginGetStatusFn GetStatus = nullptr;
    PluginSetWritePathFn SetWritePath = nullptr;
    PluginSetStrFn SetStr = nullptr;
    PluginSetFloatFn SetFloat = nullptr;
    PluginSetShotCallbackFn SetShotCallback = nullptr;
    PluginSetStatusCallbackFn SetStatusCallback = nullptr;
    World* (*SimulatedBluetooth)() = nullptr;

    World* world = nullptr;
    SimulatedKX7 sensor;
    ScratchDir scratch{"sarvo-peer-"};
    // Must stay below scratch: members are initialised in order of declaration, and this one reads
    // that one's path.
    std::string writeFolder = scratch.Path();
};

TEST_F(PluginPeerTest, IdentityExports)
{
    EXPECT_STREQ(Manufacturer(), "Zentrica");
    EXPECT_STREQ(ProductName(), "Sarvo 1.2");
    int major = 0, minor = 0;
    Version(&major, &minor);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 0);
    ProductVersion(&major, &minor);
    EXPECT_EQ(major, 3);
    EXPECT_EQ(minor, 1);
    // The optional exports of the contract are absent.
    for (const char* name : {"WinProc", "GetStr", "NumberOfInterfaces", "GetInterface", "GetInterfaceOption",
                             "HasInterfaceOption", "SetInterfaceValue", "GetClubData", "GetFrameBuffer", "GetSrcInfo"})
    {
        EXPECT_EQ(dlsym(handle, name), nullptr) << name;
    }
    // The plug-in's own code is not exported.
    EXPECT_EQ(dlsym(handle, "PrintMessage"), nullptr);
    // This is the mangled form of PrintMessage(const char*, ...), for C++ linkage; the plain name
    // above covers C linkage.
    EXPECT_EQ(dlsym(handle, "_Z12PrintMessagePKcz"), nullptr);
}

TEST_F(PluginPeerTest, ScanningToUpAndRunning)
{
    Init();
    EXPECT_EQ(Status(), -1);  // no adapter chosen yet
    EXPECT_EQ(BringUp(), (std::vector<int>{6, 4, 4, 8, 8, 5}));
    EXPECT_EQ(Status(), 1);

    const std::vector<std::string> frames = WrittenFrames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].substr(0, 4), "5374");  // SYNC with the local time
    EXPECT_EQ(frames[1], "5364" + std::string(32, '0') + "4504");
    EXPECT_EQ(frames[2], "536e3000000000000000000000020100000045c7");

    const std::string log = LogText();
    // rfind with position 0 matches at the very start or not at all, so this checks that the log
    // begins with these lines.
    EXPECT_EQ(log.rfind("KX7 Log started\nKX7 (Sarvo) created\nKX7 Reset\n", 0), 0u) << log;
    EXPECT_NE(log.find("Found 1 bluetooth adapters on this computer:\n 0: hci0 [00:1a:7d:da:71:13]\n"),
              std::string::npos);
    EXPECT_NE(log.find("Non KX7 device found Phone\n"), std::string::npos);
    EXPECT_NE(log.find("Found KX7\n"), std::string::npos);
    EXPECT_NE(log.find("KX7:\n S/N: KX7A000123456\n Model: 7\n MCU Firmware: 1.02\n BLE Firmware: 2.01\n"
                       " Voice data: 3.01\n Battery: 88\n Num shots stored: 4\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("State change: UpAndRunning\n"), std::string::npos);

    // A second INFO answer changes nothing visible.
    sensor.Send(SensorFrame('d', std::vector<uint8_t>(20, 0)));
    Update(0.016f);
    EXPECT_TRUE(TakeStatusCodes().empty());
    // Still the three start-up frames: the settings frame that follows INFO is not sent a second
    // time.
    EXPECT_EQ(WrittenFrames().size(), 3u);
}

TEST_F(PluginPeerTest, FivePartShotReachesTheGame)
{
    Init();
    ASSERT_EQ(BringUp().back(), 5);
    EXPECT_EQ(SetStr("club", "15"), 1);
    // Once the sensor is up, a new club is sent from inside SetStr, with no Update between.
    EXPECT_EQ(WrittenFrames().back(), "536f200000000000000000000000000d000045cc");

    const ShotValues shot{0x1234, 70.0f, 47.5f, 12.5f, 3100.0f, 31.0f, -1.5f, 2.0f};
    for (int part = 1; part <= 4; ++part)
    {
        sensor.Send(ShotPart(shot, part));
    }
    Update(0.016f);
    EXPECT_EQ(ShotCount(), 0u);
    sensor.Send(ShotPart(shot, 5));
    Update(0.016f);
    ASSERT_EQ(ShotCount(), 1u);

    std::array<uint8_t, 36> expected{};
    // The order is ball speed, speed factor, club speed, launch angle, azimuth, back spin, side
    // spin and side spin factor. Eight floats fill 32 of the 36 bytes; the last four stay zero
    // because nothing was estimated.
    const float fields[8] = {70.0f, 1.0f, 47.5f, 12.5f, -1.5f, 3100.0f, 0.0f, 1.0f};
    std::memcpy(expected.data(), fields, sizeof(fields));  // little-endian floats at 0..28, flags zero
    {
        std::lock_guard<std::mutex> lock(gRecordMutex);
        EXPECT_EQ(gLaunches[0], expected);
        EXPECT_EQ(gClubs[0], (std::array<uint8_t, 40>{}));
    }

    // Every part was acknowledged with the shot id and its number.
    const std::vector<std::string> frames = WrittenFrames();
    ASSERT_GE(frames.size(), 5u);
    for (int part = 1; part <= 5; ++part)
    {
        // With nine frames written, three at start-up, one for the club and five acknowledgements,
        // part 1 is at index 4 and part 5 at index 8.
        const std::string ack = frames[frames.size() - 5 + part - 1];
        EXPECT_EQ(ack.substr(0, 10), "537334120" + std::to_string(part)) << ack;
    }
    EXPECT_EQ(frames.back(), "53733412050000000000000000000000000045aa");

    // The shot is handed over once.
    Update(0.016f);
    EXPECT_EQ(ShotCount(), 1u);
}

TEST_F(PluginPeerTest, BadFramesAreDroppedAndPartsMustComeInOrder)
{
    Init();
    ASSERT_EQ(BringUp().back(), 5);
    const size_t framesBefore = WrittenFrames().size();
    // 100.5 degrees lies above the usable limit, so this shot also shows the club's angle taking
    // its place.
    const ShotValues shot{7, 60.0f, 40.0f, 100.5f, 5000.0f, 20.0f, 1.0f, 0.0f};

    ByteArray corrupt = ShotPart(shot, 1);
    // Changes just the checksum byte, so length, start and end are still right and the log must
    // name the checksum.
    corrupt[19] = static_cast<char>(corrupt[19] ^ 0x55);
    sensor.Send(corrupt);
    sensor.Send(ShotPart(shot, 1).substr(0, 12));
    EXPECT_EQ(WrittenFrames().size(), framesBefore);  // nothing acknowledged
    const std::string log = LogText();
    EXPECT_NE(log.find("Frame dropped: wrong checksum\n"), std::string::npos);
    EXPECT_NE(log.find("Frame dropped: wrong length\n"), std::string::npos);

    // Part 4 missing: part 5 is ignored and no shot comes until 4 and 5 arrive.
    sensor.Send(ShotPart(shot, 1));
    sensor.Send(ShotPart(shot, 2));
    sensor.Send(ShotPart(shot, 2));  // repeated: ignored
    sensor.Send(ShotPart(shot, 3));
    sensor.Send(ShotPart(shot, 5));
    Update(0.016f);
    EXPECT_EQ(ShotCount(), 0u);
    // One acknowledgement each for parts 1, 2 and 3; the repeated 2 and the early 5 got none.
    EXPECT_EQ(WrittenFrames().size(), framesBefore + 3);
    sensor.Send(ShotPart(shot, 4));
    // Part 5 has to be sent again, since the early one was not kept.
    sensor.Send(ShotPart(shot, 5));
    Update(0.016f);
    ASSERT_EQ(ShotCount(), 1u);
    const ShotLaunchData launch = LaunchAt(0);
    EXPECT_FLOAT_EQ(launch.launchAngle, 12.0f);  // club 15's angle replaces the unusable 100.5
    EXPECT_EQ(launch.launchAngleEstimated, 1);
}

TEST_F(PluginPeerTest, LostConnectionIsReportedAndRecovered)
{
    Init();
    ASSERT_EQ(BringUp().back(), 5);
    world->DropLink(kSensorAddress);
    world->Flush();
    Update(0.016f);  // ResetRequest -> Init
    // Taking the codes here also clears them, so the BringUp below returns just its own six and
    // can be compared with a first start.
    EXPECT_EQ(TakeStatusCodes(), std::vector<int>{4});
    EXPECT_NE(LogText().find("KX7 was disconnected\nState change: ResetRequest\n"), std::string::npos);

    EXPECT_EQ(BringUp(), (std::vector<int>{6, 4, 4, 8, 8, 5}));
    SendShot(ShotValues{2, 50.0f, 35.0f, 20.0f, 7000.0f, 25.0f, 0.5f, 0.0f});
    Update(0.016f);
    ASSERT_EQ(ShotCount(), 1u);
    EXPECT_FLOAT_EQ(LaunchAt(0).ballSpeed, 50.0f);
}

TEST_F(PluginPeerTest, TriggerSensorOnSerialPort)
{
    // The test holds the master end of a pseudo-terminal and gives the plug-in the other end by
    // name, as its serial port. The name is set before Init, well ahead of the moment the port is
    // opened.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    SetStr("serialdevice", ptsname(master));

    Init();
    ASSERT_EQ(BringUp().back(), 5);  // the port opens with UpAndRunning
    // Half a line must be held back until its end arrives. The short sleep gives these bytes time
    // to reach the port, so that a count of zero means something.
    ASSERT_EQ(write(master, "TRIG", 4), 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Update(0.016f);
    EXPECT_EQ(ShotCount(), 0u);
    const char rest[] = "GER 2500 700\r\n";
    ASSERT_EQ(write(master, rest, sizeof(rest) - 1), ssize_t(sizeof(rest) - 1));
    // The rest of the line arrives in its own time, so Update is repeated until the shot comes or
    // five seconds have passed.
    WaitFor(
        [&]
        {
            Update(0.016f);
            return ShotCount() > 0;
        },
        std::chrono::seconds(5), std::chrono::milliseconds(5));
    ASSERT_EQ(ShotCount(), 1u);
    EXPECT_FLOAT_EQ(LaunchAt(0).ballSpeed, 25.0f);
    EXPECT_FLOAT_EQ(LaunchAt(0).clubSpeed, 25.0f);
    EXPECT_FLOAT_EQ(LaunchAt(0).azimuth, 2.0f);

    SendShot(ShotValues{3, 60.0f, 40.0f, 14.0f, 4000.0f, 20.0f, 3.5f, 0.0f});
    Update(0.016f);
    SendShot(ShotValues{4, 60.0f, 40.0f, 14.0f, 4000.0f, 20.0f, 3.5f, 0.0f});
    Update(0.016f);
    ASSERT_EQ(ShotCount(), 3u);
    // The trigger's direction goes into the next sensor shot and is then used up: the two shots
    // differ just in their id, yet the first has a side spin of 1500 and the second 0.
    EXPECT_FLOAT_EQ(LaunchAt(1).sideSpin, 1500.0f);
    EXPECT_FLOAT_EQ(LaunchAt(2).sideSpin, 0.0f);

    // Shuts the plug-in down before the test's end of the pty goes away. TearDown then calls
    // DeInit again.
    DeInit();
    close(master);
}

TEST_F(PluginPeerTest, ParametersAndTestShots)
{
    // Test shots need no device and no sensor.
    SetStr("club", "0");
    // The callback runs inside SetFloat, so the shot is there without Init or Update.
    SetFloat("shot", 1.0f);
    ASSERT_EQ(ShotCount(), 1u);
    EXPECT_NEAR(LaunchAt(0).ballSpeed, 74.65568f, 1e-4);
    EXPECT_FLOAT_EQ(LaunchAt(0).backSpin, 2700.0f);

    struct PuttingCase
    {
        const char* value;
        bool putting;
    };
    for (const PuttingCase& c : {PuttingCase{"1", true}, PuttingCase{"0", false}, PuttingCase{"11", false},
                                 PuttingCase{"", false}, PuttingCase{" 1", false}})
    {
        SetStr("putting", c.value);
        SetFloat("shot", 1.0f);
        const ShotLaunchData launch = LaunchAt(ShotCount() - 1);
        // Of these texts just the exact 1 turns putting on; 11 and a 1 after a space count as off.
        // The last case leaves it off for the checks below.
        EXPECT_FLOAT_EQ(launch.launchAngle, c.putting ? 1.0f : 11.0f) << "\"" << c.value << "\"";
    }

    EXPECT_EQ(SetStr("sensorlimit", "25"), 25);
    SetFloat("azimuth", -2.0f);
    SetFloat("sidespin", 0.5f);
    // Does not reach the test shot: its back spin is the table's 2700 times the scale of 2, so
    // 5400.
    SetFloat("backspin", 9999.0f);
    SetFloat("unknown", 1.0f);
    const size_t before = ShotCount();
    SetFloat("shot", 2.0f);
    ASSERT_EQ(ShotCount(), before + 1);
    const ShotLaunchData scaled = LaunchAt(before);
    EXPECT_NEAR(scaled.ballSpeed, 2 * 74.65568f, 1e-3);
    EXPECT_FLOAT_EQ(scaled.backSpin, 5400.0f);
    EXPECT_FLOAT_EQ(scaled.azimuth, -2.0f);
    // A side spin setting of 0.5 becomes 1500. Neither it nor the azimuth is multiplied by the
    // shot's scale.
    EXPECT_FLOAT_EQ(scaled.sideSpin, 1500.0f);

    // A club outside the table is refused: the driver stays.
    for (const char* refused : {"25", "-1", "999999999999", "driver"})
    {
        // One past the end, below zero, too large for a 32-bit integer, and no number at all.
        SetStr("club", refused);
    }
    SetFloat("shot", 1.0f);
    EXPECT_NEAR(LaunchAt(ShotCount() - 1).ballSpeed, 74.65568f, 1e-4);
    EXPECT_TRUE(TakeStatusCodes().empty());
}

TEST_F(PluginPeerTest, RadioSwitchedOff)
{
    world->SetBluetoothRadio(true, false);
    Init();
    // The state stays Init, as last reported, so no state message; readiness starts out true, so its
    // loss is reported once.
    Update(0.016f);
    Update(0.016f);
    // Two Updates but one code: the loss is told when it happens, not on each frame.
    EXPECT_EQ(TakeStatusCodes(), std::vector<int>{7});
    EXPECT_EQ(Status(), -1);
    EXPECT_NE(LogText().find("Bluetooth seems disabled on this computer\n"), std::string::npos);

    world->SetBluetoothRadio(true, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // the device retries every 2 seconds
    Update(0.016f);
    EXPECT_EQ(TakeStatusCodes(), std::vector<int>{6});
    EXPECT_EQ(Status(), 2);

    world->SetBluetoothRadio(true, false);
    Update(0.016f);
    Update(0.016f);
    // 7 comes once more because the radio had been back in between.
    EXPECT_EQ(TakeStatusCodes(), std::vector<int>{7});
    EXPECT_EQ(Status(), -1);
}

TEST_F(PluginPeerTest, AccessLayerErrorsStayInsideThePlugin)
{
    // A KX7 without the sensor's service: subscribing throws inside the layer.
    world->AddPeripheral(kSensorAddress, {});
    Init();
    Update(0.016f);
    // The bare name is enough to be taken for the sensor; BringUp uses one with a suffix.
    Advertise(kSensorAddress, "KX7");
    Update(0.016f);  // connects
    Update(0.016f);  // subscription fails with ServiceNotFound
    // These are the first three codes of a normal start. The failure shows in the log, and no
    // exception reaches the caller of Update.
    EXPECT_EQ(TakeStatusCodes(), (std::vector<int>{6, 4, 4}));
    EXPECT_NE(LogText().find("Bluetooth error in state Connected: Service with UUID "
                             "30300001-7a41-92c3-5e08-d1b64f2a9c37 not found.\n"),
              std::string::npos)
        << LogText();

    // Calls without a device do nothing.
    DeInit();
    Update(0.016f);
    EXPECT_EQ(Status(), -1);
    // The club is still accepted, with 1 returned, though there is no device to send it to.
    EXPECT_EQ(SetStr("club", "3"), 1);
}

}  // namespace
