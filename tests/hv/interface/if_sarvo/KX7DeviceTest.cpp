// The device object's state machine and frame handling on the simulated platform, with a test clock.

#include "hv/interface/if_sarvo/KX7Device.h"
#include "hv/interface/if_sarvo/KX7Frame.h"
#include "hv/interface/if_sarvo/SarvoLog.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/simulated/SimulatedPlatform.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using SimpleBLE::ByteArray;
using SimpleBLE::Simulated::AdvertisementSpec;
using SimpleBLE::Simulated::CharacteristicSpec;
using SimpleBLE::Simulated::ServiceSpec;

namespace
{

// The one peripheral that SetUp gives a KX7 service; Advertise aside, the fixture helpers that
// touch a peripheral all use this address.
const uint64_t kSensor = 0x0c8b95a1b2c3;
// Seconds, written only by SetUp and StepAt, so time stands still between steps however long a
// test really runs.
double gNow = 0.0;

double TestClock()
{
    return gNow;
}

// The length is passed explicitly because payloads here contain zero bytes, which would end the
// data early if it were taken as a C string.
ByteArray Bytes(const KX7Frame& frame)
{
    return ByteArray(reinterpret_cast<const char*>(frame.bytes), kFrameSize);
}

// The id goes in low byte first, so id 0x0102 gives payload bytes 02 01, followed by the part
// number. The other 13 bytes stay zero, because these tests look only at how parts are ordered and
// acknowledged.
ByteArray ShotPart(uint16_t id, uint8_t part)
{
    uint8_t payload[16] = {};
    payload[0] = static_cast<uint8_t>(id);
    payload[1] = static_cast<uint8_t>(id >> 8);
    payload[2] = part;
    return Bytes(MakeFrame(kFrameShotData, payload));
}

// Each test drives the device from two sides: StepAt moves the clock and runs one step of the
// state machine, while Advertise and Receive inject radio events through the simulated platform.
// The outcome is read from the device's state, the log file and the frames written to the sensor.
class KX7DeviceTest : public ::testing::Test
{
protected:
    // The order matters: the simulated runtime, the log and the test clock are all in place before
    // the device is constructed and reset, so nothing it does there reaches a real radio or real
    // time.
    void SetUp() override
    {
        SimpleBLE::Platform::SetRuntime(&world);
        world.SetBluetoothRadio(true, true);
        world.AddAdapter("adapter-0", "hci0", 0x001a7dda7113);
        world.AddPeripheral(kSensor, {ServiceSpec{kKX7Service,
                                                  {CharacteristicSpec{kKX7WriteCharacteristic, 0x08, {}},
                                                   CharacteristicSpec{kKX7NotifyCharacteristic, 0x10, {}}}}});
        logPath = scratch.File("device.log");
        SarvoLog_Start(logPath);
        SarvoClock_SetSource(TestClock);
        gNow = 0.0;
        device = std::make_unique<CKX7Device>();
        device->Reset();
    }

    // The device goes first, while the platform and clock it uses are still installed; the flush
    // then drains what is pending before both are unhooked. The world itself is a fixture member
    // and outlives this function.
    void TearDown() override
    {
        device.reset();
        world.Flush();
        SarvoClock_SetSource(nullptr);
        SimpleBLE::Platform::SetRuntime(nullptr);
    }

    // Takes an absolute time, not an increment, and runs exactly one step. The step's result and
    // shot data are dropped, so a test that needs them calls Step itself.
    void StepAt(double seconds)
    {
        gNow = seconds;
        KX7ShotData shot;
        device->Step(shot);
    }

    void Advertise(uint64_t address, const std::string& name)
    {
        AdvertisementSpec advert;
        advert.address = address;
        advert.local_name = name;
        world.Advertise(advert, false);
        // Callers check the state right after this returns, so the event has to be delivered by
        // then.
        world.Flush();
    }

    // A failed ASSERT in this helper returns from the helper only; the calling test carries on.
    void ToHardwareFound()
    {
        StepAt(0.0);
        ASSERT_EQ(device->State(), KX7_SCANNING);
        Advertise(kSensor, "KX7");
        ASSERT_EQ(device->State(), KX7_HARDWARE_FOUND);
    }

    void ToSyncing()
    {
        ToHardwareFound();
        // The first step connects and the second subscribes and enters KX7_SYNCING. No time has to
        // pass between them.
        StepAt(0.0);
        StepAt(0.0);
        ASSERT_EQ(device->State(), KX7_SYNCING);
    }

    // Used after ToSyncing, once the device has subscribed. Frames are handled on arrival: a sync
    // frame moves the state to KX7_INFO without a step in between.
    void Receive(const ByteArray& frame)
    {
        world.Notify(kSensor, kKX7Service, kKX7NotifyCharacteristic, frame);
        world.Flush();
    }

    // Reads the file afresh on each call, so a stored result is a snapshot that lacks later lines.
    std::string Log() { return ReadWholeFile(logPath); }

    // Returned as hex text, oldest first, so that frames compare directly with FrameHex of an
    // expected frame and print legibly on failure.
    std::vector<std::string> Writes()
    {
        std::vector<std::string> frames;
        for (const auto& write : world.Writes(kSensor))
        {
            frames.push_back(FrameHex(reinterpret_cast<const uint8_t*>(write.data.data()), write.data.size()));
        }
        return frames;
    }

    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        // The search resumes one character after each match, so overlapping matches count too:
        // "aa" occurs twice in "aaa".
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        {
            ++count;
        }
        return count;
    }

    SimpleBLE::Simulated::SimulatedPlatform world;
    std::unique_ptr<CKX7Device> device;
    ScratchDir scratch{"sarvo-device-"};
    std::string logPath;
};

// The prefix is case-sensitive and must stand at the very start of the name.
TEST_F(KX7DeviceTest, OnlyNamesStartingWithKX7AreTaken)
{
    StepAt(0.0);
    ASSERT_EQ(device->State(), KX7_SCANNING);
    uint64_t address = 0x100;
    for (const char* name : {"KX", "kx7abc", "", "XKX7", "Kx7"})
    {
        world.AddPeripheral(address, {});
        Advertise(address++, name);
    }
    EXPECT_EQ(device->State(), KX7_SCANNING);
    const std::string log = Log();
    // The newline makes the empty name a real check; without it, that text would match the line of
    // any other rejected name.
    for (const char* line : {"Non KX7 device found KX\n", "Non KX7 device found kx7abc\n", "Non KX7 device found \n",
                             "Non KX7 device found XKX7\n", "Non KX7 device found Kx7\n"})
    {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    Advertise(kSensor, "KX7 Sarvo 0042");
    EXPECT_EQ(device->State(), KX7_HARDWARE_FOUND);
    EXPECT_NE(Log().find("Found KX7\nState change: Hardware Found\nScan stopped.\n"), std::string::npos) << Log();
}

TEST_F(KX7DeviceTest, FailedConnectionIsRetriedTwoSecondsLater)
{
    world.SetReachable(kSensor, false);
    ToHardwareFound();
    // First attempt. The wait runs from the latest failure: 12.5 is 2.5 seconds after this one,
    // and 14.6 is 2.1 seconds after the second.
    StepAt(10.0);
    StepAt(11.0);  // within the 2 seconds: nothing
    EXPECT_EQ(Count(Log(), "Connecting... Failed.\n"), 1u);
    StepAt(12.5);
    EXPECT_EQ(Count(Log(), "Connecting... Failed.\n"), 2u);
    EXPECT_EQ(device->State(), KX7_HARDWARE_FOUND);

    world.SetReachable(kSensor, true);
    StepAt(14.6);
    EXPECT_EQ(device->State(), KX7_CONNECTED);
    StepAt(14.6);  // a state change acts at the very next step
    EXPECT_EQ(device->State(), KX7_SYNCING);
    EXPECT_NE(Log().find("Subscribing to notifications on [30300001-7a41-92c3-5e08-d1b64f2a9c37 - "
                         "30300003-7a41-92c3-5e08-d1b64f2a9c37] ... Succeded\n"),
              std::string::npos);
}

// The limit counts from entering the current state, here at 2.0, not from the start of the
// connection.
TEST_F(KX7DeviceTest, SensorThatNeverAnswersInfoIsResetAfter45Seconds)
{
    ToSyncing();
    StepAt(1.0);
    ASSERT_EQ(device->State(), KX7_WAIT_SYNC_ACK);
    Receive(Bytes(MakeFrame(kFrameSync)));
    ASSERT_EQ(device->State(), KX7_INFO);
    StepAt(2.0);
    ASSERT_EQ(device->State(), KX7_WAIT_INFO_ACK);
    StepAt(46.0);  // 44 seconds in the state
    EXPECT_EQ(device->State(), KX7_WAIT_INFO_ACK);
    StepAt(48.0);  // 46 seconds
    EXPECT_EQ(device->State(), KX7_INIT);
    StepAt(48.0);
    EXPECT_EQ(device->State(), KX7_SCANNING);
    EXPECT_EQ(Count(Log(), "KX7 Reset\n"), 2u);
}

TEST_F(KX7DeviceTest, ScanningTimesOut)
{
    StepAt(0.0);
    StepAt(44.0);
    EXPECT_EQ(device->State(), KX7_SCANNING);
    // Scanning began at 0.0, so this is past the 45 seconds that 44.0 was still within.
    StepAt(46.5);
    EXPECT_EQ(device->State(), KX7_INIT);
}

TEST_F(KX7DeviceTest, SettingsFramesAreAcknowledgedAndLogged)
{
    ToSyncing();
    uint8_t payload[16] = {};
    payload[0] = 0xff;              // every field valid
    payload[1] = 1;                 // total
    payload[2] = 1;                 // target mode
    payload[3] = 4;                 // units <m, m/s, m>
    WriteF32(payload + 4, 0.025f);  // tee height
    WriteF32(payload + 8, 1.5f);    // distance to ball
    payload[12] = 150;              // target distance
    payload[13] = 13;               // club I5
    WriteU16(payload + 14, 275);    // loft 27.5
    Receive(Bytes(MakeFrame(kFrameSettings21, payload)));
    EXPECT_NE(Log().find("{\n Mode: Target\n <distance, speed, height> = <m, m/s, m>\n Tee height: 0.025\n"
                         " Distance to ball: 1.500\n Target distance: 150\n Club: I5 (13)\n Loft angle: 27.5\n"
                         " Carry or Total: Total\n}\n"),
              std::string::npos)
        << Log();

    for (uint8_t language : {0, 1, 2, 7})
    {
        // Two valid fields: language, then volume.
        uint8_t settings2[16] = {0x03, language, 9};
        Receive(Bytes(MakeFrame(kFrameSettings22, settings2)));
    }
    const std::string log = Log();
    EXPECT_NE(log.find("{\n Language: Eng\n Volume: 9\n}\n"), std::string::npos);
    EXPECT_NE(log.find(" Language: Kor\n"), std::string::npos);
    // Both 2 and 7 are logged as Jap, hence two matches.
    EXPECT_EQ(Count(log, " Language: Jap\n"), 2u);

    const std::vector<std::string> writes = Writes();
    // One acknowledgement for the first settings frame and four for the language frames. ToSyncing
    // stops before any sync frame is sent, so nothing else is in the list.
    ASSERT_EQ(writes.size(), 5u);
    EXPECT_EQ(writes[0], FrameHex(BuildAckFrame('O').bytes, kFrameSize));
    EXPECT_EQ(writes[1], FrameHex(BuildAckFrame('N').bytes, kFrameSize));
}

TEST_F(KX7DeviceTest, NewShotIdRestartsTheAssembly)
{
    ToSyncing();
    Receive(ShotPart(1, 1));
    Receive(ShotPart(1, 2));
    Receive(ShotPart(2, 2));  // a new id with part 2: ignored until its part 1
    Receive(ShotPart(2, 1));  // a new id with part 1 mid-shot restarts
    Receive(ShotPart(2, 2));
    const std::vector<std::string> writes = Writes();
    // Four entries for five received parts: the early part 2 of shot 2 gets no acknowledgement.
    const std::vector<std::string> expected = {
        FrameHex(BuildShotAckFrame(1, 1).bytes, kFrameSize), FrameHex(BuildShotAckFrame(1, 2).bytes, kFrameSize),
        FrameHex(BuildShotAckFrame(2, 1).bytes, kFrameSize), FrameHex(BuildShotAckFrame(2, 2).bytes, kFrameSize)};
    EXPECT_EQ(writes, expected);

    // Parts above 5 that follow in order are acknowledged unread; the shot waits for UpAndRunning.
    for (uint8_t part = 3; part <= 6; ++part)
    {
        Receive(ShotPart(2, part));
    }
    // Four from above plus one each for parts 3 to 6.
    EXPECT_EQ(Writes().size(), 8u);
    KX7ShotData shot;
    EXPECT_FALSE(device->Step(shot));
}

}  // namespace
