// IF_Sarvo: the plug-in through which the Sarvo launch monitor (sensor KX7, over Bluetooth LE) and an
// optional serial trigger sensor reach the game. The game binds the exports below by name and hands
// over two callbacks; it calls every export on its main thread.
//
// No exception leaves an export: the Bluetooth layer throws, and each export catches and logs.

#include "game/shotinput/PluginContract.h"
#include "hv/interface/if_sarvo/KX7Device.h"
#include "hv/interface/if_sarvo/KX7Shot.h"
#include "hv/interface/if_sarvo/SarvoLog.h"
#include "hv/interface/if_sarvo/SerialTrigger.h"
#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Adapter.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/bluez/BluezPlatform.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/simulated/SimulatedPlatform.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

// C linkage keeps the names unmangled so that they can be looked up by name, and default
// visibility exports them even when the library is built with hidden symbols.
#define SARVO_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

// The access layer runs on BlueZ when the system bus has it; without it there is no platform at all
// and the game shows "Bluetooth missing". Tests that ask for the simulated platform through
// IF_Sarvo_SimulatedBluetooth get it instead, from the next Init on. Both are defined before the
// plug-in state so that they are destroyed after the device.
SimpleBLE::Simulated::SimulatedPlatform gSimulatedBluetooth;
std::unique_ptr<SimpleBLE::Bluez::BluezPlatform> gBluez;
// Read only by SelectBluetooth, so a change has no effect on a platform already in use.
bool gUseSimulatedBluetooth = false;

// Status codes of kind-0 status messages.
constexpr int kStatusInitOrBusy = 4;
constexpr int kStatusUpAndRunning = 5;
constexpr int kStatusScanning = 6;
constexpr int kStatusBluetoothLost = 7;
constexpr int kStatusHardwareFound = 8;

// The plug-in's whole state between calls. The setters fill it, Init and DeInit create and destroy
// the device in it, and Update compares the device with the last reported values to decide which
// messages to send.
struct SarvoPlugin
{
    ShotCallback shotCallback = nullptr;
    StatusCallback statusCallback = nullptr;
    char logPath[1024] = "";
    std::unique_ptr<CKX7Device> device;
    KX7State lastReportedState = KX7_INIT;
    // Starts true so that a radio missing from the beginning is reported as a loss.
    bool lastBluetoothReady = true;
    bool putting = false;
    int clubIndex = kDefaultClubIndex;
    ShotLaunchData testShot{};
    CSerialTrigger serialPort;
    std::string serialDevice = kDefaultTriggerDevice;
    // Azimuth of the latest trigger, passed to the conversion of the next monitor shot. It counts
    // only while triggerSeen is set.
    float triggerAzimuth = 0.0f;
    bool triggerSeen = false;
};

SarvoPlugin gSarvo;

// Runs an export's body and turns an exception into a log line. The body stops where it threw, and
// what it changed before that stays changed.
template <typename Body>
void Guarded(const char* exportName, Body&& body)
{
    try
    {
        body();
    }
    catch (const std::exception& error)
    {
        PrintMessage("Error in %s: %s\n", exportName, error.what());
    }
    catch (...)
    {
        PrintMessage("Unknown error in %s\n", exportName);
    }
}

// Several device states share one code: the hardware-found state and both acknowledgement waits
// give 8. Update reports each change of state, so the game can receive 8 several times in a row.
int StatusCodeForState(KX7State state)
{
    switch (state)
    {
    case KX7_SCANNING:
        return kStatusScanning;
    case KX7_HARDWARE_FOUND:
    case KX7_WAIT_SYNC_ACK:
    case KX7_WAIT_INFO_ACK:
        return kStatusHardwareFound;
    case KX7_UP_AND_RUNNING:
        return kStatusUpAndRunning;
    default:
        return kStatusInitOrBusy;
    }
}

void SendStatus(int code)
{
    if (gSarvo.statusCallback == nullptr)
    {
        return;
    }
    // The message lives on this stack frame, so its pointer is good only until the callback
    // returns.
    StatusMessage message{};
    message.kind = STATUS_MESSAGE_CODE;
    message.value = code;
    gSarvo.statusCallback(&message);
}

bool IsBluetoothReady()
{
    // Has its own catch so that a radio error counts as "not ready". If it reached Guarded
    // instead, Update would stop before sending the loss message and reading the serial port.
    try
    {
        // True also proves that the device exists; GetStatus relies on this when it uses the
        // device without a test of its own.
        return SimpleBLE::Adapter::bluetooth_enabled() && gSarvo.device && gSarvo.device->HasAdapter();
    }
    catch (const std::exception& error)
    {
        PrintMessage("Bluetooth error while checking the radio: %s\n", error.what());
        return false;
    }
}

void DeliverShot(const ShotLaunchData& launch)
{
    // The callback gets a pointer to a copy, not to the caller's data, which for a test shot is
    // the plug-in's own state.
    const ShotLaunchData launchCopy = launch;
    const ShotClubData club{};
    if (gSarvo.shotCallback != nullptr)
    {
        gSarvo.shotCallback(&launchCopy, &club);
    }
    char line[256];
    std::snprintf(
        line, sizeof(line), "Launched: bs: %.1fms, cs %.1fms, v: %.1fdeg, h: %.1fdeg, bs: %.1frpm, ss: %.1frpm\n",
        launch.ballSpeed, launch.clubSpeed, launch.launchAngle, launch.azimuth, launch.backSpin, launch.sideSpin);
    DebugOutput(line);
}

// A club index is a decimal number within the club table; anything else is refused.
bool ParseClubIndex(const char* text, int& clubIndex)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // The range is tested before narrowing: where long has 64 bits, 4294967297 would otherwise
    // turn into club index 1. An empty text leaves end at text and is refused.
    if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX)
    {
        return false;
    }
    // Written before the table check, so the output can hold a refused index. Callers must pass a
    // temporary and use it only when the result is true.
    clubIndex = static_cast<int>(value);
    return IsClubIndex(clubIndex);
}

void ReadSerial()
{
    if (!gSarvo.serialPort.IsOpen())
    {
        return;
    }
    for (const std::string& line : gSarvo.serialPort.ReadLines())
    {
        int speed = 0;
        int direction = 0;
        if (ParseTriggerLine(line, speed, direction))
        {
            // A trigger is delivered at once as a shot of its own, and its azimuth is kept for the
            // next monitor shot. When several triggers come first, the last one counts.
            const ShotLaunchData launch = TriggerShot(speed, direction);
            DeliverShot(launch);
            gSarvo.triggerAzimuth = launch.azimuth;
            gSarvo.triggerSeen = true;
        }
        // "OK" and the level readings carry nothing the plug-in uses.
    }
}

// With the device gone, so that nothing still uses the platform being replaced.
void SelectBluetooth()
{
    // The access layer must let go of the old platform before the next line destroys it.
    SimpleBLE::Platform::SetRuntime(nullptr);
    gBluez.reset();
    if (gUseSimulatedBluetooth)
    {
        SimpleBLE::Platform::SetRuntime(&gSimulatedBluetooth);
        return;
    }
    std::string why;
    gBluez = SimpleBLE::Bluez::BluezPlatform::Connect(why);
    // The runtime stays null here, so Init still goes on to create the device, and the radio check
    // decides what the game is told.
    if (!gBluez)
    {
        PrintMessage("Bluetooth not available: %s\n", why.c_str());
        return;
    }
    SimpleBLE::Platform::SetRuntime(gBluez.get());
}

void OpenSerial()
{
    // A port still open from an earlier connection stays in use.
    if (gSarvo.serialPort.IsOpen())
    {
        return;
    }
    // The path is read only here, so a "serialdevice" value set while the port is open waits until
    // the port has been closed and opened again.
    gSarvo.serialPort.Open(gSarvo.serialDevice);
}

}  // namespace

SARVO_EXPORT const char* Manufacturer()
{
    return "Zentrica";
}

SARVO_EXPORT const char* ProductName()
{
    return "Sarvo 1.2";
}

// Either pointer may be null when the caller wants only one of the two numbers; ProductVersion
// works the same way.
SARVO_EXPORT void Version(int* major, int* minor)
{
    if (major != nullptr)
    {
        *major = 1;
    }
    if (minor != nullptr)
    {
        *minor = 0;
    }
}

SARVO_EXPORT void ProductVersion(int* major, int* minor)
{
    if (major != nullptr)
    {
        *major = 3;
    }
    if (minor != nullptr)
    {
        *minor = 1;
    }
}

SARVO_EXPORT void SetShotCallback(ShotCallback callback)
{
    // Null turns delivery off, as DeliverShot tests for it. Init and DeInit leave both callbacks
    // in place.
    gSarvo.shotCallback = callback;
}

SARVO_EXPORT void SetStatusCallback(StatusCallback callback)
{
    gSarvo.statusCallback = callback;
}

SARVO_EXPORT void SetWritePath(const char* folder)
{
    if (folder == nullptr)
    {
        return;
    }
    // The file name is joined on directly, so the folder must end with a separator: "logs/" gives
    // "logs/kx7.log", but "logs" gives "logskx7.log". Init reads the path when it starts the log,
    // so this call must come first.
    std::snprintf(gSarvo.logPath, sizeof(gSarvo.logPath), "%skx7.log", folder);
}

SARVO_EXPORT void Init()
{
    Guarded("Init",
            []
            {
                if (gSarvo.logPath[0] == '\0')
                {
                    std::snprintf(gSarvo.logPath, sizeof(gSarvo.logPath), "kx7.log");
                }
                SarvoLog_Start(gSarvo.logPath);
                gSarvo.testShot = ShotLaunchData{};
                // The old device goes before the platform is replaced, and the new one is made
                // only after the platform is in place. A second Init therefore starts again with a
                // new device. If a step throws, the device stays null and Update does nothing.
                gSarvo.device.reset();
                SelectBluetooth();
                gSarvo.device = std::make_unique<CKX7Device>();
                SarvoClock_Start();
                PrintMessage("KX7 (Sarvo) created\n");
                gSarvo.device->Reset();
                // Matches the state reported at start-up, so the first status message comes when
                // the device reports a state other than KX7_INIT.
                gSarvo.lastReportedState = KX7_INIT;
            });
}

SARVO_EXPORT void DeInit()
{
    Guarded("DeInit",
            []
            {
                // The device is destroyed first because it may still use the platform. The runtime
                // pointer is cleared next, and only then is the platform itself freed.
                gSarvo.device.reset();
                SimpleBLE::Platform::SetRuntime(nullptr);
                gBluez.reset();
                // The game unloads the library a second later: give the port back now.
                gSarvo.serialPort.Close();
            });
}

// One step of the plug-in, which the game must call regularly: shots, state changes, radio loss
// and serial lines are all noticed here. The device moves on first, so a state it has just reached
// is reported in the same call.
SARVO_EXPORT void Update(float /*dt*/)
{
    Guarded("Update",
            []
            {
                if (!gSarvo.device)
                {
                    return;
                }
                KX7ShotData shot;
                if (gSarvo.device->Step(shot))
                {
                    const ShotLaunchData launch =
                        ConvertShot(shot, gSarvo.clubIndex, gSarvo.triggerSeen, gSarvo.triggerAzimuth);
                    // A trigger belongs to one shot only; left set, its azimuth would also go into
                    // the conversion of later swings.
                    gSarvo.triggerSeen = false;
                    DeliverShot(launch);
                }

                const KX7State state = gSarvo.device->State();
                if (state != gSarvo.lastReportedState)
                {
                    SendStatus(StatusCodeForState(state));
                    if (state == KX7_UP_AND_RUNNING)
                    {
                        // The serial port is opened only once the monitor is running, so no
                        // trigger is read before that.
                        OpenSerial();
                    }
                    // Arms the loss message again: if the radio is not ready when the state
                    // changes, the test below sends the loss after the state code.
                    gSarvo.lastBluetoothReady = true;
                    gSarvo.lastReportedState = state;
                }

                const bool ready = IsBluetoothReady();
                // Only the step from ready to not ready is reported. With no state change, the
                // series ready, lost, lost, ready, lost sends two messages; the return of the
                // radio sends none.
                if (ready != gSarvo.lastBluetoothReady && !ready)
                {
                    SendStatus(kStatusBluetoothLost);
                }
                gSarvo.lastBluetoothReady = ready;

                // Comes after the device step, so a trigger read now can affect a monitor shot
                // from the next call at the earliest.
                ReadSerial();
            });
}

SARVO_EXPORT void GetStatus(int* status)
{
    if (status == nullptr)
    {
        return;
    }
    Guarded("GetStatus",
            [status]
            {
                // This test comes first because it also covers a device that was not created; the
                // switch below needs one.
                if (!IsBluetoothReady())
                {
                    *status = -1;
                    return;
                }
                switch (gSarvo.device->State())
                {
                case KX7_UP_AND_RUNNING:
                    *status = 1;
                    break;
                case KX7_SCANNING:
                    *status = 2;
                    break;
                // The remaining states, start-up and the handshake among them, all read as 0.
                default:
                    *status = 0;
                    break;
                }
            });
}

// Stores a named text setting. The result is 1 for null arguments, unknown names and every setting
// except "sensorlimit", which returns its own number, so "5" gives 5.
SARVO_EXPORT int SetStr(const char* name, const char* value)
{
    if (name == nullptr || value == nullptr)
    {
        return 1;
    }
    int result = 1;
    Guarded("SetStr",
            [name, value, &result]
            {
                if (std::strcmp(name, "putting") == 0)
                {
                    // Only the exact text "1" switches putting on; any other value switches it
                    // off.
                    gSarvo.putting = std::strcmp(value, "1") == 0;
                }
                else if (std::strcmp(name, "club") == 0)
                {
                    int clubIndex = 0;
                    if (!ParseClubIndex(value, clubIndex))
                    {
                        PrintMessage("Club index \"%.32s\" is not in the club table, ignored\n", value);
                        return;
                    }
                    // Stored even when no device can be told, because shot conversion and test
                    // shots use the index as well.
                    gSarvo.clubIndex = clubIndex;
                    if (gSarvo.device && IsBluetoothReady())
                    {
                        KX7Settings settings;
                        settings.flags = 0x20;
                        settings.clubCode = static_cast<uint8_t>(ClubCodeForIndex(clubIndex));
                        gSarvo.device->SendFrame(BuildSettings11Frame(settings));
                    }
                }
                else if (std::strcmp(name, "sensorlimit") == 0)
                {
                    result = std::atoi(value);
                }
                else if (std::strcmp(name, "serialdevice") == 0)
                {
                    gSarvo.serialDevice = value;
                }
            });
    return result;
}

// Builds a test shot piece by piece: the angle, azimuth and side spin are only stored, and "shot"
// then completes and delivers it. They must therefore be set before "shot" is sent.
SARVO_EXPORT void SetFloat(const char* name, float value)
{
    if (name == nullptr)
    {
        return;
    }
    Guarded("SetFloat",
            [name, value]
            {
                if (std::strcmp(name, "angle") == 0)
                {
                    gSarvo.testShot.launchAngle = value;
                }
                else if (std::strcmp(name, "azimuth") == 0)
                {
                    gSarvo.testShot.azimuth = value;
                }
                else if (std::strcmp(name, "sidespin") == 0)
                {
                    // The value is a share of 3000 rpm: 0.5 gives 1500, and a negative value spins
                    // the ball the other way.
                    gSarvo.testShot.sideSpin = value * 3000.0f;
                }
                else if (std::strcmp(name, "shot") == 0)
                {
                    ApplyTestShot(gSarvo.testShot, gSarvo.clubIndex, gSarvo.putting, value);
                    // Takes the same path as a measured shot, so the game's callback is exercised
                    // without any hardware.
                    DeliverShot(gSarvo.testShot);
                }
            });
}

// Test hook: switches the plug-in to the simulated Bluetooth world from the next Init on, and hands
// that world to the test.
SARVO_EXPORT SimpleBLE::Simulated::World* IF_Sarvo_SimulatedBluetooth()
{
    // No export sets this back, so the simulated platform stays chosen for as long as the library
    // is loaded.
    gUseSimulatedBluetooth = true;
    // The object is static and remains the plug-in's; the test must not delete it or use it after
    // the library is unloaded.
    return &gSimulatedBluetooth;
}
