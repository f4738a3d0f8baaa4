// The interface plug-in provider with the project's own IF_Sarvo plug-in, found in an "Interfaces" folder
// of the test's own, driving a simulated KX7 sensor on the plug-in's simulated Bluetooth platform.
#include "engine/core/Xml.h"
#include "game/shotinput/DataProvider_Dynamic.h"
#include "game/shotinput/ShotInputSettings.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/simulated/SimulatedBluetooth.h"
#include "tests/game/shotinput/ShotInputTestSupport.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using shotinput_test::RecordingHost;
using shotinput_test::ScratchFolder;
using shotinput_test::TakeStatuses;
using shotinput_test::WriteWholeFile;
using SimpleBLE::ByteArray;
using SimpleBLE::Simulated::AdvertisementSpec;
using SimpleBLE::Simulated::CharacteristicSpec;
using SimpleBLE::Simulated::ServiceSpec;
using SimpleBLE::Simulated::World;
using SimpleBLE::Simulated::WriteRecord;

// The simulated peripheral is registered with this service and its two characteristics, and Send
// must name the same service and notify characteristic to reach the plug-in.
const char* const kService = "30300001-7a41-92c3-5e08-d1b64f2a9c37";
const char* const kWriteChar = "30300002-7a41-92c3-5e08-d1b64f2a9c37";
const char* const kNotifyChar = "30300003-7a41-92c3-5e08-d1b64f2a9c37";
const uint64_t kSensorAddress = 0x0c8b95a1b2c3;

// 'S', type, payload at bytes 2-17, 'E', checksum.
ByteArray SensorFrame(char type, std::vector<uint8_t> bytes)
{
    // Shorter input is padded with zeros and longer input is cut, so the fixed bytes at 0, 1, 18
    // and 19 exist and overwrite whatever the caller had there.
    bytes.resize(20, 0);
    bytes[0] = 'S';
    bytes[1] = static_cast<uint8_t>(type);
    bytes[18] = 'E';
    uint8_t sum = 0;
    for (int i = 0; i < 19; ++i)
        sum = static_cast<uint8_t>(sum + bytes[i]);
    // The last byte makes all twenty add up to 0 modulo 256. An empty 't' frame sums to 0x53 +
    // 0x74 + 0x45 = 0x10c, kept as 0x0c, so its checksum is 0xf4.
    bytes[19] = static_cast<uint8_t>(-sum);
    return ByteArray(bytes.begin(), bytes.end());
}

void PutF32(std::vector<uint8_t>& bytes, size_t offset, float value)
{
    // The offsets in use, such as 5 and 13, are not aligned for a float, so the bytes are copied
    // rather than written through a float pointer.
    std::memcpy(bytes.data() + offset, &value, 4);
}

// The five notifications of one shot: 50 m/s, 35 m/s club speed, 20 degrees, 7000 rpm, 0.5 degrees right.
std::vector<ByteArray> ShotFrames(uint16_t id)
{
    std::vector<ByteArray> frames;
    for (int part = 1; part <= 5; ++part)
    {
        std::vector<uint8_t> b(20, 0);
        // The id is sent low byte first, so 2 becomes 02 00; each part repeats it, followed by its
        // own part number.
        b[2] = static_cast<uint8_t>(id & 0xff);
        b[3] = static_cast<uint8_t>(id >> 8);
        b[4] = static_cast<uint8_t>(part);
        switch (part)
        {
        case 1:
            b[5] = 26, b[6] = 12, b[7] = 13, b[8] = 14, b[9] = 30, b[10] = 5;
            b[12] = 13;
            PutF32(b, 13, 27.0f);
            break;
        case 2:
            PutF32(b, 5, 1013.0f);
            PutF32(b, 9, 21.5f);
            // The ball speed travels in part 2 and the launch angle in part 3, so a complete
            // record exists only once the parts are joined. A float at offset 13 ends at byte 16,
            // still inside the payload.
            PutF32(b, 13, 50.0f);
            break;
        case 3:
            PutF32(b, 5, 35.0f);
            PutF32(b, 9, 20.0f);
            PutF32(b, 13, 150.0f);
            break;
        case 4:
            PutF32(b, 5, 165.0f);
            PutF32(b, 9, 25.0f);
            PutF32(b, 13, 7000.0f);
            break;
        case 5:
            PutF32(b, 5, 0.5f);
            b[13] = 0x10, b[15] = 0x20, b[17] = 3;
            break;
        default:
            break;
        }
        frames.push_back(SensorFrame('s', b));
    }
    return frames;
}

// The KX7 sensor: answers the plug-in's SYNC and INFO requests when the test lets it.
class SimulatedKX7
{
public:
    void Attach(World* world)
    {
        mWorld = world;
        // The handler keeps a pointer to this object, so the sensor has to outlive any write made
        // to the simulated world.
        mWorld->SetWriteHandler(kSensorAddress,
                                [this](const WriteRecord& write)
                                {
                                    std::lock_guard<std::mutex> lock(mLock);
                                    // The request type is read from byte 1, so a shorter write is
                                    // ignored.
                                    if (write.data.size() < 2)
                                        return;
                                    std::vector<uint8_t> b(20, 0);
                                    // A request is answered with a frame of its own type, and
                                    // other types get no answer. The reply is only stored here;
                                    // the test decides when it goes out.
                                    if (write.data[1] == 't')
                                    {
                                        // The 13 characters fill bytes 4 to 16 without a
                                        // terminator; the zero left in byte 17 ends the text.
                                        std::memcpy(b.data() + 4, "KX7A000123456", 13);
                                        mPending.push_back(SensorFrame('t', b));
                                    }
                                    else if (write.data[1] == 'd')
                                    {
                                        b[4] = 7;
                                        b[6] = 0x66;
                                        b[8] = 0xc9;
                                        b[12] = 88;
                                        mPending.push_back(SensorFrame('d', b));
                                    }
                                });
    }
    // Sends the replies stored so far. The list is swapped out under the lock and sent after its
    // release, because a notification may make the plug-in write again, and the write handler
    // would then wait for a lock already held. Requests that arrive meanwhile stay for the next
    // call.
    void Answer()
    {
        std::vector<ByteArray> answers;
        {
            std::lock_guard<std::mutex> lock(mLock);
            answers.swap(mPending);
        }
        for (const ByteArray& answer : answers)
            Send(answer);
    }
    void Send(const ByteArray& frame)
    {
        mWorld->Notify(kSensorAddress, kService, kNotifyChar, frame);
        mWorld->Flush();
    }

private:
    World* mWorld = nullptr;
    std::mutex mLock;
    std::vector<ByteArray> mPending;
};

// A working folder of the test's own with an "Interfaces" folder in it; the current directory while the
// fixture lives.
class InterfacesFolder
{
public:
    explicit InterfacesFolder(const ScratchFolder& scratch) : mPath(scratch.Path() + "cwd")
    {
        mkdir(mPath.c_str(), 0700);
        mkdir((mPath + "/Interfaces").c_str(), 0700);
        char previous[4096];
        // The old directory has to be read before chdir; if it cannot be read, the root takes its
        // place.
        mPrevious = getcwd(previous, sizeof(previous)) ? previous : "/";
        // EXPECT is used because a fatal assertion returns from the function, which a constructor
        // does not allow.
        EXPECT_EQ(chdir(mPath.c_str()), 0);
    }
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    ~InterfacesFolder() { EXPECT_EQ(chdir(mPrevious.c_str()), 0); }
    void Link(const char* name, const char* target)
    {
        // A relative target would be resolved from inside the Interfaces folder, not from the
        // directory the test was started in, so the target should be an absolute path.
        EXPECT_EQ(symlink(target, (mPath + "/Interfaces/" + name).c_str()), 0);
    }
    std::string Path(const char* name) const { return mPath + "/Interfaces/" + name; }

private:
    std::string mPath;
    std::string mPrevious;
};

class DynamicProvider : public ::testing::Test
{
protected:
    // The folder is built from the scratch path, so scratch must be declared first. Destruction
    // runs the other way round, and the working directory is left before scratch goes.
    ScratchFolder scratch;
    InterfacesFolder folder{scratch};
    RecordingHost host;
};
}  // namespace

TEST_F(DynamicProvider, WithoutPluginsNothingIsBound)
{
    CDataProvider_Dynamic provider;
    // An empty folder is no failure: Init succeeds, and the lack of a plug-in shows only in the
    // status and the text.
    EXPECT_TRUE(provider.Init());
    EXPECT_EQ(TakeStatuses(provider), std::vector<int>{3});
    EXPECT_TRUE(provider.GetInterfaces().IsEmpty());
    EXPECT_EQ(provider.SelectInterface("Sarvo 1.2"), -1);
    Zek::CStr text;
    int state = 0, b = 0, c = 0;
    provider.GetStatusText(text, state, b, c);
    // The text names the product that was asked for just above, although the selection failed.
    EXPECT_STREQ(text.GetBuffer(), "Missing DLL for Sarvo 1.2");
    EXPECT_EQ(state, 3);

    // A parameter still sets the club and makes a waiting shot stale.
    provider.ReplaceShot(new CShotData());
    EXPECT_TRUE(provider.SetParam("club", "12"));
    EXPECT_EQ(provider.GetClubIndex(), 12);
    EXPECT_EQ(provider.TakeShot(), nullptr);
    // Optional exports answer their defaults.
    EXPECT_EQ(provider.NumberOfInterfaces(0), 0);
    EXPECT_TRUE(provider.HasInterfaceOption(0, "x"));
    int width = 0, height = 0;
    // A null picture does not mean the sizes are untouched: the zeros passed in come back as 640
    // by 480.
    EXPECT_EQ(provider.GetFrameBuffer(0, 0, &width, &height), nullptr);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
}

TEST_F(DynamicProvider, SarvoPluginIsProbedSelectedAndDeliversASimulatedShot)
{
    folder.Link("IF_Sarvo.so", IF_SARVO_PATH);
    // This file has a plug-in's ending but cannot be loaded. It must appear in the list as an
    // error entry, which is why two entries are expected.
    WriteWholeFile(folder.Path("Broken.so"), "not a library");
    // The attribute c12 holds the factor for club 12, which the test selects further down and
    // finds again in the shot.
    WriteWholeFile(scratch.Path() + "tweak_sv_v2.xml", "<tweak c12=\"1.25\"/>");

    // The simulated world lives in the plug-in: set it up before the provider binds and initialises it.
    void* plugin = dlopen("Interfaces/IF_Sarvo.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin, nullptr) << dlerror();
    // A library that is already loaded is not loaded a second time; its use count only rises. The
    // provider therefore works with the same simulated world that is prepared through this handle.
    auto simulated = reinterpret_cast<World* (*)()>(dlsym(plugin, "IF_Sarvo_SimulatedBluetooth"));
    ASSERT_NE(simulated, nullptr);
    World* world = simulated();
    world->Reset();
    world->SetBluetoothRadio(true, true);
    world->AddAdapter("adapter-0", "hci0", 0x001a7dda7113);
    world->AddPeripheral(
        kSensorAddress,
        {ServiceSpec{kService,
                     {CharacteristicSpec{kWriteChar, 0x08, {}},
                      CharacteristicSpec{kNotifyChar, 0x10, {"00002902-0000-1000-8000-00805f9b34fb"}}}}});
    SimulatedKX7 sensor;
    sensor.Attach(world);

    {
        // The inner block destroys the provider while the plug-in is still loaded and before the
        // world is reset.
        CDataProvider_Dynamic provider;
        ASSERT_TRUE(provider.Init());
        const auto& list = provider.GetInterfaces();
        ASSERT_EQ(list.Count(), 2);
        // The entry is found by its error flag, so the check does not depend on its place; -1
        // remains if both entries failed.
        int sarvo = -1;
        for (int i = 0; i < list.Count(); ++i)
        {
            if (list[i].error)
            {
                EXPECT_STREQ(list[i].productName.GetBuffer(), "Error: Broken.so");
                continue;
            }
            sarvo = i;
            EXPECT_STREQ(list[i].path.GetBuffer(), "Interfaces/IF_Sarvo.so");
            EXPECT_STREQ(list[i].productName.GetBuffer(), "Sarvo 1.2");
            EXPECT_STREQ(list[i].version.GetBuffer(), "3 . 1");
        }
        ASSERT_GE(sarvo, 0);
        // The product name has to match including its number, so 1.1 does not select the 1.2
        // plug-in.
        EXPECT_EQ(provider.SelectInterface("Sarvo 1.1"), -1);
        EXPECT_EQ(provider.SelectInterface("Sarvo 1.2"), sarvo);
        EXPECT_EQ(provider.GetSelectedIndex(), sarvo);
        provider.SetParam("club", "12");
        // The codes reported so far are discarded, so the list compared below starts with the
        // first Update.
        TakeStatuses(provider);

        // From scanning to up and running, one Update per step, the sensor answering in between.
        provider.Update(0.016f);
        AdvertisementSpec advert;
        advert.address = kSensorAddress;
        advert.local_name = "KX7-0123";
        world->Advertise(advert, false);
        world->Flush();
        for (int step = 0; step < 3; ++step)
            provider.Update(0.016f);
        // Only requests already written are answered, so an Update has to run between the two
        // calls for the plug-in to take the first reply and go on.
        sensor.Answer();
        provider.Update(0.016f);
        sensor.Answer();
        provider.Update(0.016f);
        // Six Updates ran since the statuses were emptied: one, then three, then one after each
        // answer. The six codes are compared in order and end with 5, the running state.
        EXPECT_EQ(TakeStatuses(provider), (std::vector<int>{6, 4, 4, 8, 8, 5}));
        Zek::CStr text;
        int state = 0, b = 0, c = 0;
        provider.GetStatusText(text, state, b, c);
        EXPECT_STREQ(text.GetBuffer(), "Sarvo , $$Unitconnected");

        for (const ByteArray& frame : ShotFrames(2))
            sensor.Send(frame);
        EXPECT_EQ(provider.TakeShot(), nullptr) << "handed over inside Update only";
        provider.Update(0.016f);
        std::unique_ptr<CShotData> shot(provider.TakeShot());
        ASSERT_TRUE(shot);
        EXPECT_EQ(shot->valid, 1);
        // The sensor numbered this shot 2; the record carries the provider's own count, which
        // starts at 0.
        EXPECT_EQ(shot->shotId, 0);
        EXPECT_FLOAT_EQ(shot->launch.ballSpeed, 50.0f);
        EXPECT_FLOAT_EQ(shot->launch.launchAngle, 20.0f);
        EXPECT_FLOAT_EQ(shot->launch.speedFactor, 1.25f) << "the SV factor of club 12";
        EXPECT_EQ(provider.TakeShot(), nullptr);

        // Online, the factor is 1.0; a test shot goes through the plug-in as well.
        host.online = true;
        provider.TestShot(1.0f);
        shot.reset(provider.TakeShot());
        ASSERT_TRUE(shot);
        // Club 12 is still selected, so the 1.25 from the file would appear here if being online
        // did not override it.
        EXPECT_FLOAT_EQ(shot->launch.speedFactor, 1.0f);
        EXPECT_EQ(shot->shotId, 1);
    }
    // The world lives inside the plug-in, so it must be reset before dlclose; after that the
    // pointer may no longer be used.
    world->Reset();
    dlclose(plugin);
}

TEST_F(DynamicProvider, PluginWithoutInitIsBoundAndItsThreadIsHandedOver)
{
    folder.Link("IF_Fake.so", FAKE_PLUGIN_PATH);
    void* plugin = dlopen("Interfaces/IF_Fake.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin, nullptr) << dlerror();
    auto writePathCalls = reinterpret_cast<int (*)()>(dlsym(plugin, "FakeWritePathCalls"));
    ASSERT_NE(writePathCalls, nullptr);
    {
        CDataProvider_Dynamic provider;
        provider.Init();
        ASSERT_EQ(provider.GetInterfaces().Count(), 1);
        EXPECT_STREQ(provider.GetInterfaces()[0].version.GetBuffer(), "2 . 5");
        EXPECT_EQ(provider.SelectInterface("Fake 1.0"), 0);
        EXPECT_EQ(writePathCalls(), 0) << "no Init export: neither SetWritePath nor Init";
        TakeStatuses(provider);

        // The plug-in's own thread reports while the game runs frames.
        const float speed = 33.0f;
        // The value is passed on to the plug-in, whose thread reports it back: the 33 set here is
        // the ball speed expected below.
        provider.SetFloatParam("async", &speed);
        std::unique_ptr<CShotData> shot;
        std::vector<int> statuses;
        // When the thread reports is not known, and the shot and the status may arrive in
        // different frames. Frames are therefore run every 2 ms until both are there, for at most
        // 10 seconds.
        WaitFor(
            [&]
            {
                provider.Update(0.016f);
                // Once a shot is held, it is not asked for again; a later null result would
                // otherwise free it.
                if (!shot)
                    shot.reset(provider.TakeShot());
                for (int code : TakeStatuses(provider))
                    statuses.push_back(code);
                return shot && !statuses.empty();
            },
            std::chrono::seconds(10), std::chrono::milliseconds(2));
        ASSERT_TRUE(shot);
        EXPECT_FLOAT_EQ(shot->launch.ballSpeed, 33.0f);
        EXPECT_FLOAT_EQ(shot->launch.speedFactor, 1.0f) << "the provider's factor, not the plug-in's";
        EXPECT_EQ(shot->club.faceContact, 2);
        EXPECT_EQ(statuses, std::vector<int>{5});
        // The wait ends on the shot and the status alone, so one more frame is run before the text
        // is looked for.
        provider.Update(0.016f);
        const auto texts = host.Texts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), "State 1 hello"), texts.end());
    }
    dlclose(plugin);
}

// Plug-ins are listed in name order, whatever order the file system keeps, so the first of two with the
// same product name is the same on every machine.
TEST_F(DynamicProvider, PluginsAreListedInNameOrder)
{
    // The links are created out of order, and all of them lead to the same library. All eight
    // entries therefore share one product name, and selecting it must give index 0, which is
    // IF_a.so.
    const char* names[] = {"IF_f.so", "IF_b.so", "IF_d.so", "IF_a.so", "IF_e.so", "IF_c.so", "IF_h.so", "IF_g.so"};
    for (const char* name : names)
        folder.Link(name, FAKE_PLUGIN_PATH);
    CDataProvider_Dynamic provider;
    provider.Init();
    const auto& list = provider.GetInterfaces();
    ASSERT_EQ(list.Count(), 8);
    std::vector<std::string> paths;
    for (int i = 0; i < list.Count(); ++i)
        paths.emplace_back(list[i].path.GetBuffer());
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
    EXPECT_EQ(paths.front(), "Interfaces/IF_a.so");
    EXPECT_EQ(provider.SelectInterface("Fake 1.0"), 0);
}

// The trigger's serial device is a game setting, given to the plug-in when it is selected.
TEST_F(DynamicProvider, SelectedPluginIsToldTheSerialDevice)
{
    folder.Link("IF_Fake.so", FAKE_PLUGIN_PATH);
    void* plugin = dlopen("Interfaces/IF_Fake.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin, nullptr) << dlerror();
    auto calls = reinterpret_cast<const char* (*)()>(dlsym(plugin, "FakeSetStrCalls"));
    ASSERT_NE(calls, nullptr);

    Zek::CXmlDocument document;
    Zek::CXmlNode* root = document.Parse(Zek::CStrL("<settings PluginSerialDevice=\"/dev/ttyUSB7\"/>"));
    ASSERT_NE(root, nullptr);
    // The settings go into the global gShotInputSettings, and they must be there before the
    // selection, since that is when the plug-in is told the device.
    ShotInputSettings_Read(root);
    {
        CDataProvider_Dynamic provider;
        provider.Init();
        ASSERT_EQ(provider.SelectInterface("Fake 1.0"), 0);
        // The record is searched rather than compared whole, as the selection may pass on other
        // values too. The closing semicolon keeps a longer device name from matching.
        EXPECT_NE(std::string(calls()).find("serialdevice=/dev/ttyUSB7;"), std::string::npos) << calls();
    }
    // Default settings are put back both to check the default device with a new provider and to
    // leave nothing behind for later tests.
    gShotInputSettings = ShotInputSettings();
    {
        CDataProvider_Dynamic provider;
        provider.Init();
        ASSERT_EQ(provider.SelectInterface("Fake 1.0"), 0);
        EXPECT_NE(std::string(calls()).find("serialdevice=/dev/ttyS3;"), std::string::npos) << calls();
    }
    dlclose(plugin);
}
